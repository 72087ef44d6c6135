/*
 * Reports the free bytes for a path, through a replaceable query held in mutex-guarded
 * process-wide state.
 */
#include "ufreespace.h"

#include <QFile>
#include <QMutex>

#include <sys/statvfs.h>

namespace pelvaro {

namespace {
QMutex g_freeSpaceMutex;
std::function<std::optional<std::uint64_t>(const QString &)> g_query;

std::optional<std::uint64_t> realFreeBytes(const QString &path)
{
    struct statvfs st {};
    if (path.isEmpty() || ::statvfs(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    // Both factors are widened first: 2000000 blocks of 4096 bytes are 8192000000 bytes, more than
    // 32 bits hold.
    return std::uint64_t(st.f_bavail) * std::uint64_t(st.f_frsize);
}
} // namespace

std::optional<std::uint64_t> Services::FreeDiskBytes(const QString &path)
{
    std::function<std::optional<std::uint64_t>(const QString &)> query;
    {
        QMutexLocker lock(&g_freeSpaceMutex);
        // Calling a copy outside the lock lets a query replace itself without deadlock.
        query = g_query;
    }
    return query ? query(path) : realFreeBytes(path);
}

void Services::SetFreeSpaceQuery(std::function<std::optional<std::uint64_t>(const QString &)> query)
{
    QMutexLocker lock(&g_freeSpaceMutex);
    g_query = std::move(query);
}

} // namespace pelvaro
