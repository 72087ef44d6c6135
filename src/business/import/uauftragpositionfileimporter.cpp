#include "uauftragpositionfileimporter.h"

#include "business/order/uauftrag.h"
#include "business/order/uauftragfilenamenummernkreis.h"
#include "business/order/uauftragpositionbild.h"
#include "business/settings/uapplicationsettings.h"
#include "system/files/ufiletools.h"
#include "system/uexception.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <memory>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/evp.h>

namespace pelvaro {

namespace {

constexpr qint64 kChunk = 1024 * 1024;

QString withSlash(QString folder)
{
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return folder;
}

QString fullPath(const QString &directory, const QString &fileName)
{
    return withSlash(directory.isEmpty() ? QStringLiteral(".") : directory) + fileName;
}

// A regular file, the link itself not followed.
bool isPlainFile(const QString &path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Closes a descriptor at the end of its scope.
struct Fd
{
    int fd = -1;
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

TAuftragPositionFileImporter::TAuftragPositionFileImporter() = default;
TAuftragPositionFileImporter::~TAuftragPositionFileImporter() = default;

int TAuftragPositionFileImporter::GetPendingCount(const TAuftrag &order)
{
    int n = 0;
    for (const TAuftragPositionBild *line : order.GetBildPositionen())
        if (line->CopyState == TAuftragPositionBild::CopyOnMedium)
            ++n;
    return n;
}

bool TAuftragPositionFileImporter::IsNameAllowed(const QString &fileName)
{
    return !fileName.isEmpty() && QFile::encodeName(fileName).size() <= 255;
}

QString TAuftragPositionFileImporter::TargetFolder() const
{
    return withSlash(TempDirectory.isEmpty() ? TApplicationSettings::Instance().GetTempDirectory() : TempDirectory);
}

void TAuftragPositionFileImporter::Progress(int k, int n)
{
    m_progress = n > 0 ? int(qint64(k) * 100 / n) : 0;
}

namespace {
// OpenSSL's MD5: the checksum costs less than reading the file.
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
} // namespace

QString TAuftragPositionFileImporter::FileChecksum(const QString &path)
{
    Fd in;
    in.fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (in.fd < 0)
        throw EInOutError(QStringLiteral("Cannot open %1: %2").arg(path, errnoText(errno)));
    TMd5 md5;
    QByteArray buffer(int(kChunk), Qt::Uninitialized);
    for (;;) {
        const ssize_t got = ::read(in.fd, buffer.data(), size_t(buffer.size()));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw EInOutError(QStringLiteral("Cannot read %1: %2").arg(path, errnoText(errno)));
        if (got == 0)
            break;
        md5.Add(buffer.constData(), size_t(got));
    }
    return md5.Hex();
}

QString TAuftragPositionFileImporter::CopyWithChecksum(const QString &source, const QString &target)
{
    Fd in;
    in.fd = ::open(QFile::encodeName(source).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (in.fd < 0)
        throw EInOutError(QStringLiteral("Cannot open %1: %2").arg(source, errnoText(errno)));
    // A short temporary name: the target's own name may already be as long as
    // a file name can be.
    QByteArray pattern = QFile::encodeName(QFileInfo(target).absolutePath() + QStringLiteral("/.import-XXXXXX"));
    Fd out;
    out.fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (out.fd < 0)
        throw EInOutError(QStringLiteral("Cannot create a file in %1: %2")
                              .arg(QFileInfo(target).absolutePath(), errnoText(errno)));
    const QString temp = QFile::decodeName(pattern);
    const auto fail = [&](const QString &what, int error) {
        ::close(out.fd);
        out.fd = -1;
        ::unlink(QFile::encodeName(temp).constData());
        throw EInOutError(QStringLiteral("%1: %2").arg(what, errnoText(error)));
    };
    TMd5 md5;
    QByteArray buffer(int(kChunk), Qt::Uninitialized);
    for (;;) {
        const ssize_t got = ::read(in.fd, buffer.data(), size_t(buffer.size()));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            fail(QStringLiteral("Cannot read %1").arg(source), errno);
        }
        if (got == 0)
            break;
        md5.Add(buffer.constData(), size_t(got));
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(out.fd, buffer.constData() + done, size_t(got - done));
            if (put < 0) {
                if (errno == EINTR)
                    continue;
                fail(QStringLiteral("Cannot write %1").arg(target), errno);
            }
            done += put;
        }
    }
    // The copy may be changed by the station (it is the order's file now).
    ::fchmod(out.fd, S_IRUSR | S_IWUSR | S_IRGRP | S_IROTH);
    if (::close(out.fd) != 0) {
        out.fd = -1;
        const int error = errno;
        ::unlink(QFile::encodeName(temp).constData());
        throw EInOutError(QStringLiteral("Cannot write %1: %2").arg(target, errnoText(error)));
    }
    out.fd = -1;
    if (::rename(QFile::encodeName(temp).constData(), QFile::encodeName(target).constData()) != 0) {
        const int error = errno;
        ::unlink(QFile::encodeName(temp).constData());
        throw EInOutError(QStringLiteral("Cannot rename %1 to %2: %3").arg(temp, target, errnoText(error)));
    }
    return md5.Hex();
}

bool TAuftragPositionFileImporter::CopyLine(const QString &source, const QString &folder, const QString &fileName,
                                            TAuftragFilenameNummernkreis &counter, const QString &checksum,
                                            QString &newName, QString &copiedChecksum)
{
    // The name with the number the counter gives next must fit the file system.
    if (!IsNameAllowed(QString::number(counter.Value() + 1) + u'-' + fileName)) {
        m_errors.emplace_back(TAuftragPositionFileImportError::NameTooLong, source,
                              QStringLiteral("Der Dateiname ist zu lang."));
        return false;
    }
    const int number = counter.Next();
    newName = QString::number(number) + u'-' + fileName;
    if (!QFileInfo(folder).isDir()) {
        try {
            TFileTools::ForceDirectories(folder);
        } catch (const std::exception &) {
        }
        if (!QFileInfo(folder).isDir())
            throw Exception(Format("Directory %s does not exist", folder));
    }
    const QString target = folder + newName;
    try {
        copiedChecksum = CopyWithChecksum(source, target);
    } catch (const std::exception &e) {
        m_errors.emplace_back(TAuftragPositionFileImportError::CopyFailed, source, ExceptionMessage(e));
        return false;
    }
    if (!checksum.isEmpty() && checksum.compare(copiedChecksum, Qt::CaseInsensitive) != 0) {
        QFile::remove(target);
        m_errors.emplace_back(TAuftragPositionFileImportError::CopyFailed, source,
                              QStringLiteral("Die Kopie stimmt nicht mit dem Original überein."));
        return false;
    }
    return true;
}

void TAuftragPositionFileImporter::Execute(TAuftrag &order, TAuftragFilenameNummernkreis &counter)
{
    m_progress = 0;
    m_currentFileName.clear();
    const QString folder = TargetFolder();
    const auto fire = [this] {
        if (OnProgress)
            OnProgress(this);
    };

    const std::vector<TAuftragPositionBild *> pictures = order.GetBildPositionen();
    const int n = int(pictures.size());
    for (int k = 1; k <= n; ++k) {
        TAuftragPositionBild *line = pictures[size_t(k - 1)];
        Progress(k, n);
        if (line->CopyState != TAuftragPositionBild::CopyOnMedium) {
            fire();
            continue;
        }
        const QString source = fullPath(line->Directory, line->Filename);
        if (!isPlainFile(source)) {
            m_errors.emplace_back(TAuftragPositionFileImportError::FileMissing, source);
            continue;
        }
        m_currentFileName = line->Filename;
        fire();
        QString newName, copied;
        if (!CopyLine(source, folder, line->Filename, counter, line->Checksum, newName, copied))
            continue;
        line->Directory = folder;
        line->Filename = newName;
        if (line->Checksum.isEmpty())
            line->Checksum = copied;
        line->CopyState = TAuftragPositionBild::CopyCopied;
    }

    std::vector<TAuftragPositionCdFile *> files;
    for (const auto &entry : order.Positionen())
        if (auto *file = dynamic_cast<TAuftragPositionCdFile *>(entry.get()))
            files.push_back(file);
    const int m = int(files.size());
    m_progress = 0;
    for (int k = 1; k <= m; ++k) {
        TAuftragPositionCdFile *line = files[size_t(k - 1)];
        Progress(k, m);
        if (line->Copied) {
            fire();
            continue;
        }
        const QString source = fullPath(line->Directory, line->FileName);
        if (!isPlainFile(source)) {
            m_errors.emplace_back(TAuftragPositionFileImportError::FileMissing, source);
            continue;
        }
        m_currentFileName = line->FileName;
        fire();
        QString newName, copied;
        if (!CopyLine(source, folder, line->FileName, counter, QString(), newName, copied))
            continue;
        line->Directory = folder;
        line->FileName = newName;
        line->Copied = true;
    }
}

} // namespace pelvaro
