#pragma once

// File system calls handed to the kernel in batches through one io_uring
// ring: opening, reading and closing the page files and pictures of a project
// then takes a few system calls instead of some for every file, and the
// flushes of a saved project's files run side by side. Only calls the kernel
// completes in place are put in a batch (open by name in a folder, read from
// the start, flush, close); the caller still looks at each open file itself.
// Where the kernel offers no ring (too old, switched off, refused in a
// container) Available() is false and the caller makes its calls one by one.

#include <memory>

namespace pelvaro {

class TPluginProjektFileBatch
{
public:
    TPluginProjektFileBatch();
    // Closes what is still queued for closing.
    ~TPluginProjektFileBatch();
    TPluginProjektFileBatch(const TPluginProjektFileBatch &) = delete;
    TPluginProjektFileBatch &operator=(const TPluginProjektFileBatch &) = delete;

    bool Available() const;

    // Queued until Run; *result then holds the descriptor or -errno. The name
    // (in the file system's encoding) must stay valid until Run returns.
    void Open(int folder, const char *name, int flags, int *result);
    // Up to size bytes from the start of the file (a pipe: as they come)
    // into buffer; *result then holds the bytes read or -errno.
    void Read(int fd, void *buffer, unsigned size, int *result);
    // The file's data and size flushed to the disk (fdatasync); *result then
    // holds 0 or -errno. Flushes of one run go to the disk together.
    void Flush(int fd, int *result);
    // The name (no folder) removed from the folder (unlinkat); *result then
    // holds 0 or -errno. Where the ring cannot remove names it is removed at
    // once. The removals of one run go on side by side: a file's last name
    // takes the longest, freeing its blocks.
    void Remove(int folder, const char *name, int *result);
    // Closed at the next Run (or when the batch goes).
    void Close(int fd);
    // Hands over what is queued and waits until all of it is done. The calls
    // of one run are independent of each other (a file's read and its close go
    // in two runs). Whatever the ring fails to take is done one call at a
    // time, with the same results.
    void Run();
    int Queued() const;

    // Off: no ring is set up (Available() false), as on a kernel without one.
    static void SetEnabled(bool enabled);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace pelvaro
