/*
 * Scans one folder through a single descriptor, stopping at the first entry the callback accepts
 * and closing the folder before the result goes back.
 */
#include "ufolderentries.h"

#include <QFile>
#include <QString>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace pelvaro {

bool AnyFolderEntry(const QString &folder, const std::function<bool(int dirFd, const char *name)> &match)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    DIR *dir = ::fdopendir(fd);
    // Only a failed fdopendir leaves the descriptor to be closed here; otherwise closedir closes
    // it.
    if (!dir) {
        ::close(fd);
        return false;
    }
    bool found = false;
    while (const dirent *e = ::readdir(dir)) {
        if (match(::dirfd(dir), e->d_name)) {
            found = true;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

} // namespace pelvaro
