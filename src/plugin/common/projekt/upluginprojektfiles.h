#pragma once

// File copies of project storage. A save writes into its own staging folder,
// which nobody reads before it is swapped in, so its copies need no temporary
// names of their own: the kernel copies them (copy_file_range, no user-space
// buffer), their writing begins as they are closed, and the file system is
// flushed once, before the swap.

#include <QByteArray>
#include <QString>

namespace pelvaro::PluginProjektFiles {

// Copies source to the new file target (never replacing one). Raises
// "<source> -> <target>: <system error>" (a full disk or a file-size limit
// included) and removes what it began.
void CopyNew(const QString &source, const QString &target);
// CopyNew for a working copy, which nothing flushes soon: its writing is left
// to the kernel's own time (a save that takes it flushes what is left then),
// so a run of imports is not held up by the disk.
void CopyWorking(const QString &source, const QString &target);
// Gives the regular file source the second name target on the same file
// system (never replacing a file). A project's working pictures are never
// written in place (every writer goes through a new file and a rename), so
// the new name keeps the picture as a copy would, without writing it again.
// False where no link can be made (a link or no regular file at source,
// another file system, one without links, the link limit): the caller copies.
// Raises "<source> -> <target>: <system error>" on any other failure.
bool LinkNew(const QString &source, const QString &target);
// A working copy (a file inside the non-empty workingRoot) gets a second name
// where the file system allows one; anything else, and a working copy that
// cannot be linked, is copied (CopyNew).
void KeepNew(const QString &source, const QString &target, const QString &workingRoot);
// Replaces target with a copy of source through a temporary name beside it.
void CopyReplace(const QString &source, const QString &target);
// Writes bytes as the new file path (never replacing one), without a flush of
// its own: for files of a staging folder that is flushed as a whole. Raises
// "<path>: <system error>" and removes what it began.
void WriteNew(const QString &path, const QByteArray &bytes);
// Flushes the file system that holds the folder (every file written to it so
// far, the folder's own with them), then the folder itself.
void SyncFolder(const QString &path);
// Flushes the folder itself (the names made, renamed or removed in it), not
// the files in it. Raises "Could not flush <path>: <system error>".
void FlushFolder(const QString &path);
// Flushes the files directly in the folder (their data and sizes, linked ones
// included), then the folder itself, and nothing else of the file system: the
// flushes are handed to the kernel together, so the file system commits them
// in a few journal commits rather than one each.
void SyncFolderFiles(const QString &path);
// Deletes the folder (one of the station's own, see TFileTools::IsDeletable)
// with everything in it: its files are removed side by side, anything else
// (a sub-folder) through TFileTools::DeleteDirectory. False when something stays.
bool RemoveFolder(const QString &path);

} // namespace pelvaro::PluginProjektFiles
