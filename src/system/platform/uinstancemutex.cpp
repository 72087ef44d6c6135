#include "uinstancemutex.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QHash>
#include <QMutex>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pelvaro {

namespace {
QMutex g_lockMutex;
QHash<QString, int> g_held; // lock file -> open descriptor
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
    if (fd < 0)
        return false;
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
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

} // namespace pelvaro
