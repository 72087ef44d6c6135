#include "uinstancemutex.h"

#include "system/ulogfile.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QHash>
#include <QMutex>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pelvaro {

namespace {
QMutex g_lockMutex;
QHash<QString, int> g_held; // lock file -> open descriptor

// Opens (creating it with mode 0666 when missing) the lock file; -1 on failure.
int OpenLockFile(const QString &file)
{
    QDir().mkpath(QFileInfo(file).absolutePath());
    const QByteArray path = QFile::encodeName(file);
    // An existing file is opened without O_CREAT: systems that protect files in
    // sticky folders refuse O_CREAT on a file another user left there, which
    // would keep every other user's station from ever starting again.
    int fd = -1;
    for (int attempt = 0; attempt < 3 && fd < 0; ++attempt) {
        fd = ::open(path.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
        if (fd >= 0 || errno != ENOENT)
            break;
        const mode_t old = ::umask(0);
        fd = ::open(path.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        ::umask(old);
        if (fd < 0 && errno != EEXIST)
            break; // EEXIST: another copy created it just now; open that one
    }
    return fd;
}

bool TryLock(int fd, int operation)
{
    int rc;
    do {
        rc = ::flock(fd, operation | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    return rc == 0;
}
} // namespace

QString TInstanceMutex::LockDir()
{
    const QString env = qEnvironmentVariable("PELVARO_LOCK_DIR");
    return env.isEmpty() ? QDir::tempPath() : env;
}

QString TInstanceMutex::LockFileName(const QString &name)
{
    QString safe = name;
    for (QChar &c : safe)
        if (!(c.isLetterOrNumber() || c == u'-' || c == u'_' || c == u'.'))
            c = u'_';
    return QDir(LockDir()).filePath(safe + QStringLiteral(".lock"));
}

bool TInstanceMutex::CreateInstanceMutex(const QString &name)
{
    const QString file = LockFileName(name);
    QMutexLocker locker(&g_lockMutex);
    if (g_held.contains(file))
        return false; // this process holds it already: the name "existed"
    const int fd = OpenLockFile(file);
    if (fd < 0)
        return false;
    if (!TryLock(fd, LOCK_EX)) {
        ::close(fd);
        return false;
    }
    g_held.insert(file, fd);
    return true;
}

void TInstanceMutex::ReleaseForTests(const QString &name)
{
    const QString file = LockFileName(name);
    QMutexLocker locker(&g_lockMutex);
    const auto it = g_held.find(file);
    if (it == g_held.end())
        return;
    ::flock(it.value(), LOCK_UN);
    ::close(it.value());
    g_held.erase(it);
}

TSharedInstanceLock::TSharedInstanceLock(const QString &name)
{
    const QString file = TInstanceMutex::LockFileName(name);
    const int fd = OpenLockFile(file);
    if (fd < 0) {
        const int error = errno;
        LogWarning(QStringLiteral("Shared lock %1 not taken: %2").arg(file, QString::fromLocal8Bit(::strerror(error))));
        return;
    }
    if (!TryLock(fd, LOCK_SH)) {
        const int error = errno;
        ::close(fd);
        LogWarning(QStringLiteral("Shared lock %1 not taken: %2").arg(file, QString::fromLocal8Bit(::strerror(error))));
        return;
    }
    m_fd = fd;
}

TSharedInstanceLock::~TSharedInstanceLock()
{
    if (m_fd >= 0)
        ::close(m_fd); // closing the only descriptor of the open file releases the lock
}

} // namespace pelvaro
