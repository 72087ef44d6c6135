#pragma once

// The free-space service of the whole process: how many bytes the calling user
// may still write on the file system that holds a path. Drives and the
// free-space warnings ask through it, so tests script the answer.

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

namespace pelvaro {

namespace Services {
// statvfs: f_bavail × f_frsize (what an unprivileged user may use); nothing when
// the file system cannot be asked (no such path, no medium, no permission).
std::optional<std::uint64_t> FreeDiskBytes(const QString &path);
// Replaces the query; nullptr restores the real one.
void SetFreeSpaceQuery(std::function<std::optional<std::uint64_t>(const QString &path)> query);
} // namespace Services

} // namespace pelvaro
