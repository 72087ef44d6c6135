#pragma once

// The identity of a file as the reloading settings files compare it: modification
// time in nanoseconds, size and inode, so a file replaced within the same second
// is still noticed. "0" when the file does not exist.

#include <QString>

namespace pelvaro {

QString FileStamp(const QString &path);

} // namespace pelvaro
