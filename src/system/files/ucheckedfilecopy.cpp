#include "ucheckedfilecopy.h"

#include "system/uexception.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/evp.h>
#include <xxhash.h>

namespace pelvaro {

namespace {

constexpr size_t kChunk = 1024 * 1024;

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// A descriptor closed at the end of its scope.
struct Fd
{
    int fd = -1;
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// One read buffer a thread, kept between files.
char *buffer()
{
    thread_local std::unique_ptr<char[]> chunk(new char[kChunk]);
    return chunk.get();
}

class TMd5
{
public:
    TMd5() : m_ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free)
    {
        if (!m_ctx || EVP_DigestInit_ex(m_ctx.get(), EVP_md5(), nullptr) != 1)
            throw EInOutError(QStringLiteral("MD5 is not available"));
    }
    void Add(const char *data, size_t size) { EVP_DigestUpdate(m_ctx.get(), data, size); }
    QString Hex()
    {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        EVP_DigestFinal_ex(m_ctx.get(), digest, &length);
        return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(digest), int(length)).toHex().toUpper());
    }

private:
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> m_ctx;
};

class TFingerprint
{
public:
    TFingerprint() : m_state(XXH3_createState(), &XXH3_freeState)
    {
        if (!m_state || XXH3_128bits_reset(m_state.get()) != XXH_OK)
            throw EInOutError(QStringLiteral("No memory for a fingerprint"));
    }
    void Add(const char *data, size_t size) { XXH3_128bits_update(m_state.get(), data, size); }
    QByteArray Bytes()
    {
        XXH128_canonical_t canonical;
        XXH128_canonicalFromHash(&canonical, XXH3_128bits_digest(m_state.get()));
        return QByteArray(reinterpret_cast<const char *>(canonical.digest), int(sizeof(canonical.digest)));
    }

private:
    std::unique_ptr<XXH3_state_t, decltype(&XXH3_freeState)> m_state;
};

int openSource(const QString &path, unsigned options)
{
    const int flags = O_RDONLY | O_CLOEXEC | ((options & TCheckedFileCopy::NoFollow) ? O_NOFOLLOW : 0);
    const int fd = ::open(QFile::encodeName(path).constData(), flags);
    if (fd < 0)
        throw EInOutError(QStringLiteral("Cannot open %1: %2").arg(path, errnoText(errno)));
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    return fd;
}

// Reads up to one chunk; 0 at the end, -1 (errno set) on failure.
ssize_t readChunk(int fd, char *into)
{
    for (;;) {
        const ssize_t got = ::read(fd, into, kChunk);
        if (got >= 0 || errno != EINTR)
            return got;
    }
}

} // namespace

QString TCheckedFileCopy::MismatchText()
{
    return QStringLiteral("Die Kopie stimmt nicht mit dem Original überein.");
}

TFileDigest TCheckedFileCopy::Digest(const QString &path, unsigned options)
{
    bool unused = false;
    return Digest(path, options, QByteArray(), unused);
}

TFileDigest TCheckedFileCopy::Digest(const QString &path, unsigned options, const QByteArray &marker,
                                     bool &markerFound)
{
    markerFound = false;
    Fd in;
    in.fd = openSource(path, options);
    TMd5 md5;
    TFingerprint fingerprint;
    char *data = buffer();
    const size_t m = size_t(marker.size());
    // The last m - 1 bytes before this chunk, for a marker split between two.
    QByteArray carry;
    for (;;) {
        const ssize_t got = readChunk(in.fd, data);
        if (got < 0)
            throw EInOutError(QStringLiteral("Cannot read %1: %2").arg(path, errnoText(errno)));
        if (got == 0)
            break;
        const size_t n = size_t(got);
        md5.Add(data, n);
        fingerprint.Add(data, n);
        if (m == 0 || markerFound)
            continue;
        if (!carry.isEmpty()) {
            const QByteArray joint = carry + QByteArray::fromRawData(data, int(std::min(n, m - 1)));
            markerFound = joint.contains(marker);
        }
        if (!markerFound)
            markerFound = ::memmem(data, n, marker.constData(), m) != nullptr;
        if (n >= m - 1)
            carry = QByteArray(data + n - (m - 1), int(m - 1));
        else
            carry = (carry + QByteArray::fromRawData(data, int(n))).right(int(m - 1));
    }
    return TFileDigest{md5.Hex(), fingerprint.Bytes()};
}

TFileDigest TCheckedFileCopy::Copy(const QString &source, const QString &target, const TFileDigest &expected,
                                   unsigned options)
{
    Fd in;
    in.fd = openSource(source, options);
    const QString folder = QFileInfo(target).absolutePath();
    QByteArray written; // the name the bytes go to
    Fd out;
    if (options & InPlace) {
        written = QFile::encodeName(target);
        out.fd = ::open(written.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    } else {
        // A short temporary name: the target's own may already be as long as a
        // file name can be.
        written = QFile::encodeName(folder + QStringLiteral("/.copy-XXXXXX"));
        out.fd = ::mkostemp(written.data(), O_CLOEXEC);
    }
    if (out.fd < 0)
        throw EInOutError(QStringLiteral("Cannot create a file in %1: %2").arg(folder, errnoText(errno)));
    const auto fail = [&](const QString &what) {
        ::close(out.fd);
        out.fd = -1;
        ::unlink(written.constData());
        throw EInOutError(what);
    };

    // With a fingerprint to compare against, the MD5 is known already.
    const bool checkFingerprint = !expected.Fingerprint.isEmpty();
    std::unique_ptr<TMd5> md5;
    if (!checkFingerprint)
        md5 = std::make_unique<TMd5>();
    TFingerprint fingerprint;
    char *data = buffer();
    for (;;) {
        const ssize_t got = readChunk(in.fd, data);
        if (got < 0)
            fail(QStringLiteral("Cannot read %1: %2").arg(source, errnoText(errno)));
        if (got == 0)
            break;
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(out.fd, data + done, size_t(got - done));
            if (put < 0) {
                if (errno == EINTR)
                    continue;
                fail(QStringLiteral("Cannot write %1: %2").arg(target, errnoText(errno)));
            }
            done += put;
        }
        // What went to the copy is what is hashed.
        if (md5)
            md5->Add(data, size_t(got));
        fingerprint.Add(data, size_t(got));
    }
    TFileDigest copied;
    copied.Fingerprint = fingerprint.Bytes();
    copied.Md5 = md5 ? md5->Hex() : expected.Md5;
    const bool equal = checkFingerprint ? copied.Fingerprint == expected.Fingerprint
                                        : expected.Md5.isEmpty() || expected.Md5.compare(copied.Md5, Qt::CaseInsensitive) == 0;
    if (!equal)
        fail(MismatchText());
    // The copy belongs to the station now and may be changed by it.
    ::fchmod(out.fd, S_IRUSR | S_IWUSR | S_IRGRP | S_IROTH);
    if (options & StartWriteback)
        ::sync_file_range(out.fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    const int closed = ::close(out.fd);
    out.fd = -1;
    if (closed != 0) {
        const int error = errno;
        ::unlink(written.constData());
        throw EInOutError(QStringLiteral("Cannot write %1: %2").arg(target, errnoText(error)));
    }
    if (!(options & InPlace) && ::rename(written.constData(), QFile::encodeName(target).constData()) != 0) {
        const int error = errno;
        ::unlink(written.constData());
        throw EInOutError(QStringLiteral("Cannot rename %1 to %2: %3")
                              .arg(QFile::decodeName(written), target, errnoText(error)));
    }
    return copied;
}

void TCheckedFileCopy::FlushFileSystem(const QString &path)
{
    Fd fd;
    fd.fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd.fd < 0 || ::syncfs(fd.fd) != 0)
        throw EInOutError(QStringLiteral("Cannot flush %1: %2").arg(path, errnoText(errno)));
}

void TCheckedFileCopy::FlushDirectory(const QString &path)
{
    Fd fd;
    fd.fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd.fd < 0 || ::fsync(fd.fd) != 0)
        throw EInOutError(QStringLiteral("Cannot flush %1: %2").arg(path, errnoText(errno)));
}

} // namespace pelvaro
