#pragma once

// Copies the content of pairs of folders (source -> target) and deletes the
// sources afterwards; the working-directory move uses it.
//
// The sizes are counted first and the move is refused, changing nothing, when
// the target's free space is below 1.1 times the sum. Files are copied in a
// worker thread (the calling thread keeps its event loop turning and receives
// the progress); each file goes to a temporary name and is renamed into place,
// links are copied as links (never followed), file modes and modification times
// are kept. Everything copied is flushed to disk before OnCopied runs, and the
// sources are deleted only after OnCopied returned without error.
//
// A pair whose source and target overlap (the same folder in another spelling,
// through a link, or one inside the other) is refused before anything is read.

#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

namespace pelvaro {

struct TApplicationWorkingDirectory
{
    QString Source;
    QString Target;
};

struct TApplicationWorkingDirectoryChangeDataFile
{
    QString SourceDirectory;
    QString TargetDirectory;
    QString Name;        // relative to the source directory, with sub-folders
    std::int64_t Size = 0;
    bool Link = false;   // a symbolic link, copied as a link
    bool Folder = false; // a folder (made even when empty)
};

class TApplicationWorkingDirectoryContentMover
{
public:
    TApplicationWorkingDirectoryContentMover();
    ~TApplicationWorkingDirectoryContentMover();

    // Raises when the two overlap, or overlap a pair added before.
    void AddDirectory(const QString &source, const QString &target);
    // True when the space was too short and nothing was copied. Errors raise
    // "<class>.Execute" (copy errors inside "<class>.CopyFiles"); files copied
    // so far stay in the target and the sources stay as they were.
    bool Execute();

    // Percent of files started (n / count x 100 rounded, n from 1), on the calling thread.
    std::function<void(TApplicationWorkingDirectoryContentMover &sender, int percent)> OnProgress;
    // After every file is copied and flushed, before any source is deleted. An
    // error raised here keeps every source.
    std::function<void()> OnCopied;

    const std::vector<TApplicationWorkingDirectory> &Directories() const { return m_directories; }
    const std::vector<TApplicationWorkingDirectoryChangeDataFile> &Files() const { return m_files; }
    std::int64_t TotalSize() const { return m_totalSize; }

    // Every file, link and folder below a folder (links never followed), in name order.
    static std::vector<TApplicationWorkingDirectoryChangeDataFile> CollectFiles(const QString &source,
                                                                                const QString &target);

protected:
    void CopyFiles();

private:
    std::vector<TApplicationWorkingDirectory> m_directories;
    std::vector<TApplicationWorkingDirectoryChangeDataFile> m_files;
    std::int64_t m_totalSize = 0;
};

} // namespace pelvaro
