/*
 * Packs the result of one stat call into a text that callers can compare for equality. Any failure
 * of stat gives "0", not only a missing file.
 */
#include "ufilestamp.h"

#include <QFile>

#include <sys/stat.h>

namespace pelvaro {

QString FileStamp(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return QStringLiteral("0");
    // The nanoseconds are padded to nine digits: 5 s and 42 ns give "5.000000042".
    return QStringLiteral("%1.%2:%3:%4")
        .arg(static_cast<qint64>(st.st_mtim.tv_sec))
        .arg(static_cast<qint64>(st.st_mtim.tv_nsec), 9, 10, QLatin1Char('0'))
        .arg(static_cast<qint64>(st.st_size))
        .arg(static_cast<quint64>(st.st_ino));
}

} // namespace pelvaro
