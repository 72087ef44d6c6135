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
// Replaces target with a copy of source through a temporary name beside it.
void CopyReplace(const QString &source, const QString &target);
// Writes bytes as the new file path (never replacing one), without a flush of
// its own: for files of a staging folder that is flushed as a whole. Raises
// "<path>: <system error>" and removes what it began.
void WriteNew(const QString &path, const QByteArray &bytes);
// Flushes the file system that holds the folder (every file written to it so
// far, the folder's own with them), then the folder itself.
void SyncFolder(const QString &path);

} // namespace pelvaro::PluginProjektFiles
