#pragma once

#include <functional>

class QString;

namespace pelvaro {

// Walks the entries of a folder (also "." and "..") opened without following a link, until
// `match` returns true for one; `dirFd` is the open folder, for *at calls on `name`.
// False when the folder cannot be opened or no entry matches.
bool AnyFolderEntry(const QString &folder, const std::function<bool(int dirFd, const char *name)> &match);

} // namespace pelvaro
