/*
 * Wraps read, write, seek and truncate of a POSIX descriptor. THandleStreamEx works on a
 * descriptor it is given and leaves it open, while TFileStreamEx opens its own and closes it.
 */
#include "ustreamex.h"

#include "system/uexception.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace pelvaro {

qint64 TStreamEx::GetSize()
{
    // The position is put back afterwards. A descriptor that cannot seek, such as a pipe, gives
    // -1.
    const qint64 position = Seek(0, FromCurrent);
    const qint64 size = Seek(0, FromEnd);
    Seek(position, FromBeginning);
    return size;
}

void THandleStreamEx::SetSize(qint64 newSize)
{
    // Seeking first leaves the position at the new end and refuses a negative size before the file
    // is touched.
    if (Seek(newSize, FromBeginning) < 0 || ::ftruncate(m_handle, off_t(newSize)) != 0)
        throw EInOutError(QStringLiteral("Cannot set the file size: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
}

qint64 THandleStreamEx::Read(void *buffer, qint64 count)
{
    ssize_t n;
    do {
        n = ::read(m_handle, buffer, size_t(count));
    } while (n < 0 && errno == EINTR);
    // An error looks like the end of the file here; callers that know the expected size must
    // compare it.
    return n < 0 ? 0 : qint64(n);
}

qint64 THandleStreamEx::Write(const void *buffer, qint64 count)
{
    ssize_t n;
    do {
        n = ::write(m_handle, buffer, size_t(count));
    } while (n < 0 && errno == EINTR);
    return n < 0 ? 0 : qint64(n);
}

qint64 THandleStreamEx::Seek(qint64 offset, int origin)
{
    // Any other origin value counts as FromBeginning.
    const int whence = origin == FromCurrent ? SEEK_CUR : origin == FromEnd ? SEEK_END : SEEK_SET;
    return qint64(::lseek(m_handle, off_t(offset), whence));
}

TFileStreamEx::TFileStreamEx(const QString &fileName, int mode)
    : THandleStreamEx(-1)
{
    const QByteArray path = QFile::encodeName(fileName);
    if (mode == fmCreate)
        m_handle = ::open(path.constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    else
        m_handle = ::open(path.constData(), mode | O_CLOEXEC);
    if (m_handle < 0)
        throw EInOutError(QStringLiteral("Cannot open file \"%1\": %2")
                              .arg(fileName, QString::fromLocal8Bit(std::strerror(errno))));
}

TFileStreamEx::~TFileStreamEx()
{
    if (m_handle >= 0)
        ::close(m_handle);
}

} // namespace pelvaro
