#pragma once

// File copies of project storage. A save writes into its own staging folder,
// which nobody reads before it is swapped in, so its copies need no temporary
// names of their own: the kernel copies them (copy_file_range, no user-space
// buffer) and each file is flushed once, with the folder, before the swap.

#include <QString>

namespace pelvaro::PluginProjektFiles {

// Copies source to the new file target (never replacing one). Raises
// "<source> -> <target>: <system error>" (a full disk or a file-size limit
// included) and removes what it began.
void CopyNew(const QString &source, const QString &target);
// Replaces target with a copy of source through a temporary name beside it.
void CopyReplace(const QString &source, const QString &target);
// Flushes every file directly in the folder, then the folder itself.
void SyncFolder(const QString &path);

} // namespace pelvaro::PluginProjektFiles
