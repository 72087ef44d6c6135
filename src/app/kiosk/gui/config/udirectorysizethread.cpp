/*
 * Adds up the sizes of the files below one folder on a worker thread. The run method calls
 * GetDirectorySize and hands the outcome back through atomics: either the sum and the done flag,
 * or an error text and the failed flag. A terminated count sets neither flag, so whoever listens
 * for the end of the thread has to test both.
 */
#include "udirectorysizethread.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <memory>
#include <vector>

namespace pelvaro {

namespace {

struct DirCloser
{
    void operator()(DIR *d) const
    {
        if (d)
            closedir(d);
    }
};

} // namespace

TDirectorySizeThread::TDirectorySizeThread(QString directory, QObject *parent)
    : QThread(parent), m_directory(std::move(directory))
{
}

TDirectorySizeThread::~TDirectorySizeThread()
{
    // Both steps are needed: a QThread object must not be destroyed while its thread runs, and
    // without the stop flag the wait would last until the whole tree is counted.
    Terminate();
    wait();
}

std::int64_t TDirectorySizeThread::GetDirectorySize(const QString &directory)
{
    // Walks by descriptors (openat), so a folder renamed or replaced by a link
    // while it is counted is never followed out of the tree.
    const QByteArray path = QFile::encodeName(directory);
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        throw std::runtime_error(std::string("cannot open ") + path.constData() + ": " + std::strerror(errno));
    std::int64_t sum = 0;
    // An explicit stack keeps deep trees off the thread's own stack.
    std::vector<std::unique_ptr<DIR, DirCloser>> stack;
    DIR *root = fdopendir(fd);
    // fdopendir takes over the descriptor only when it succeeds, so a failure has to close it
    // here; after success closedir releases both.
    if (!root) {
        ::close(fd);
        throw std::runtime_error(std::string("cannot list ") + path.constData());
    }
    stack.emplace_back(root);
    while (!stack.empty() && !Terminated()) {
        DIR *dir = stack.back().get();
        errno = 0;
        dirent *entry = readdir(dir);
        if (!entry) {
            stack.pop_back();
            continue;
        }
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        struct stat st {};
        if (fstatat(dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue; // vanished while counting
        // A link counts with the length of its target text, because fstatat did not follow it.
        if (!S_ISDIR(st.st_mode))
            sum += std::int64_t(st.st_size);
        if (S_ISDIR(st.st_mode) && entry->d_name[0] != '.') {
            const int sub = openat(dirfd(dir), entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub < 0)
                continue;
            DIR *subDir = fdopendir(sub);
            if (!subDir) {
                ::close(sub);
                continue;
            }
            stack.emplace_back(subDir);
        }
    }
    return sum;
}

void TDirectorySizeThread::run()
{
    try {
        const std::int64_t sum = GetDirectorySize(m_directory);
        // A stopped count returns a partial sum, which must not be published.
        if (!Terminated()) {
            // The sum is stored before the flag, so whoever sees Done also reads the final number.
            m_result.store(sum);
            m_done.store(true);
        }
    } catch (const std::exception &e) {
        m_error = QString::fromLocal8Bit(e.what());
        m_failed.store(true);
    }
}

} // namespace pelvaro
