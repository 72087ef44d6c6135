// What the image boundary decides without the image library: the kind of a
// file from its first bytes, opening customer files, the station's limits.
// Linked into the program itself (the library's own units are in the image
// module, uimagemodule.h).
#include "uimagelibrary.h"
#include "uimagewhole.h"

#include "system/uexception.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <mutex>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pelvaro::ImageLibrary {

namespace {

constexpr qint64 kMiB = 1024 * 1024;
const Limits kLimits{
    512 * kMiB,      // pixel cache in memory
    1024 * kMiB,     // memory-mapped pixel cache
    // Every pixel cache the library keeps in a file (mapped or not) counts
    // against this: all of its temporary files together. The memory the
    // finish lets the pictures it holds whole take at once (uimagewhole.h:
    // three of the largest the station admits, a larger one refused from its
    // header), so that those pictures and the copies made of them (their
    // colours converted, resized) fit with the memory beside it; pictures
    // read whole side by side never fill the disk: a read beyond it fails for
    // want of resources (a cut is then made again alone), its file removed.
    kPictureMemoryBytes, // pixel cache in temporary files
    32768,           // width
    32768,           // height
    256 * 1000000LL, // pixels of one image
    2,               // the library's own threads; our pools do the parallel work
};

} // namespace

namespace {

// The prefix of every process's private folder of the image library, in the
// system's temporary folder.
const QString kPolicyFolderPrefix = QStringLiteral("pelvaro-imagelib-");
// In it: the file the process holds locked while it runs (the kernel lets go
// of the lock when the process ends, however it ends), and the folder the
// library writes its temporary files to (pixels it does not hold in memory,
// "magick-*").
const QString kOwnerFile = QStringLiteral("owner");
const QString kPixelFolder = QStringLiteral("pixels");

} // namespace

void RemoveEndedProcessesFolders()
{
    const QDir temp(QDir::tempPath());
    const QStringList folders = temp.entryList({kPolicyFolderPrefix + u'*'}, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QString &name : folders) {
        const QString folder = temp.filePath(name);
        const int owner = ::open(QFile::encodeName(folder + u'/' + kOwnerFile).constData(),
                                 O_RDWR | O_NOFOLLOW | O_CLOEXEC);
        if (owner < 0)
            continue; // a folder being made, or not one of ours
        if (::flock(owner, LOCK_EX | LOCK_NB) == 0) {
            QDir pixels(folder + u'/' + kPixelFolder);
            const QFileInfoList files = pixels.entryInfoList({QStringLiteral("magick-*")},
                                                             QDir::Files | QDir::Hidden | QDir::System);
            for (const QFileInfo &file : files)
                if (!file.isSymLink())
                    QFile::remove(file.absoluteFilePath());
            QDir(folder).rmdir(kPixelFolder);
            QFile::remove(folder + QStringLiteral("/policy.xml"));
            QFile::remove(folder + u'/' + kOwnerFile);
            QDir(folder).rmdir(folder);
        }
        ::close(owner);
    }
}

void InstallPolicyFolder()
{
    // The library takes its resource limits as the lowest of what it is told and
    // what its policy files say, and the system's policy file (Debian's caps memory
    // at 256 MiB, sides at 16K, area at 128 MP) would govern. A policy file of our
    // own, found first through MAGICK_CONFIGURE_PATH, makes the station's limits the
    // ones in force. It lives in a private folder for the life of the process.
    // The program calls this at its start, before other threads run: the
    // environment must not change while another thread may read it (the library
    // itself is set up later, on the first image operation, on any thread).
    static std::once_flag once;
    std::call_once(once, [] {
        RemoveEndedProcessesFolders();
        static std::unique_ptr<QTemporaryDir> folder;
        folder = std::make_unique<QTemporaryDir>(QDir::tempPath() + u'/' + kPolicyFolderPrefix
                                                 + QStringLiteral("XXXXXX"));
        if (!folder->isValid())
            return;
        // held for the life of the process (the descriptor stays open)
        const int owner = ::open(QFile::encodeName(folder->filePath(kOwnerFile)).constData(),
                                 O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (owner >= 0)
            (void)::flock(owner, LOCK_EX | LOCK_NB);
        // The library's temporary files go into the folder, removed with it at
        // the process's end, or by the next start after one that was ended.
        const QString pixels = folder->filePath(kPixelFolder);
        const bool pixelFolder = owner >= 0 && QDir().mkdir(pixels);
        const auto bytes = [](qint64 n) { return QByteArray::number(n) + 'B'; };
        QByteArray xml = "<policymap>\n";
        const auto resource = [&](const char *name, const QByteArray &value) {
            xml += QByteArray("  <policy domain=\"resource\" name=\"") + name + "\" value=\"" + value + "\"/>\n";
        };
        resource("memory", bytes(kLimits.memoryBytes));
        resource("map", bytes(kLimits.mapBytes));
        resource("disk", bytes(kLimits.diskBytes));
        resource("width", QByteArray::number(kLimits.maxWidth));
        resource("height", QByteArray::number(kLimits.maxHeight));
        resource("area", QByteArray::number(kLimits.maxAreaPixels));
        resource("thread", QByteArray::number(kLimits.threads));
        if (pixelFolder)
            resource("temporary-path", QFile::encodeName(pixels.toHtmlEscaped()));
        xml += "</policymap>\n";
        QFile f(folder->filePath(QStringLiteral("policy.xml")));
        if (f.open(QIODevice::WriteOnly) && f.write(xml) == xml.size()) {
            f.close();
            qputenv("MAGICK_CONFIGURE_PATH", QFile::encodeName(folder->path()));
            if (pixelFolder)
                qputenv("MAGICK_TEMPORARY_PATH", QFile::encodeName(pixels));
        }
    });
}

TImageFormat SniffFormat(const QByteArray &head)
{
    const auto *b = reinterpret_cast<const unsigned char *>(head.constData());
    const qsizetype n = head.size();
    auto starts = [&](std::initializer_list<unsigned char> sig) {
        if (n < static_cast<qsizetype>(sig.size()))
            return false;
        qsizetype i = 0;
        for (unsigned char c : sig)
            if (b[i++] != c)
                return false;
        return true;
    };
    if (starts({0xFF, 0xD8, 0xFF}))
        return TImageFormat::Jpeg;
    if (starts({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}))
        return TImageFormat::Png;
    if (starts({'I', 'I', 0x2A, 0x00}) || starts({'M', 'M', 0x00, 0x2A}) || starts({'I', 'I', 0x2B, 0x00})
        || starts({'M', 'M', 0x00, 0x2B}))
        return TImageFormat::Tiff;
    if (starts({'G', 'I', 'F', '8', '7', 'a'}) || starts({'G', 'I', 'F', '8', '9', 'a'}))
        return TImageFormat::Gif;
    // "BM", the file size, two reserved words, the pixel offset and a header size
    // of one of the known versions (12, 40, 52, 56, 64, 108, 124).
    if (starts({'B', 'M'}) && n >= 18) {
        const unsigned header = b[14] | (b[15] << 8) | (b[16] << 16) | (static_cast<unsigned>(b[17]) << 24);
        if (header == 12 || header == 40 || header == 52 || header == 56 || header == 64 || header == 108
            || header == 124)
            return TImageFormat::Bmp;
    }
    return TImageFormat::Unknown;
}

int OpenRegularFile(const QString &path)
{
    // Without blocking: a FIFO would wait for a writer for ever.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        throw EInOutError(
            Format("File %s could not be opened: %s", path, QString::fromLocal8Bit(std::strerror(errno))));
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw EInOutError(Format("File %s could not be opened: not a regular file", path));
    }
    // O_NONBLOCK stays: it changes nothing for a regular file.
    return fd;
}

void OpenRegularFile(const QString &path, QFile &file)
{
    const int fd = OpenRegularFile(path);
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw EInOutError(Format("File %s could not be opened: %s", path, file.errorString()));
    }
}

TImageFormat SniffFileFormat(const QString &path)
{
    QFile f;
    OpenRegularFile(path, f);
    return SniffFormat(f.read(32));
}

QString FormatName(TImageFormat format)
{
    switch (format) {
    case TImageFormat::Jpeg: return QStringLiteral("JPEG");
    case TImageFormat::Png: return QStringLiteral("PNG");
    case TImageFormat::Tiff: return QStringLiteral("TIFF");
    case TImageFormat::Bmp: return QStringLiteral("BMP");
    case TImageFormat::Gif: return QStringLiteral("GIF");
    case TImageFormat::Unknown: break;
    }
    return QString();
}

bool WithinLimits(qint64 width, qint64 height)
{
    return width >= 1 && height >= 1 && width <= kLimits.maxWidth && height <= kLimits.maxHeight
        && width * height <= kLimits.maxAreaPixels;
}

void CheckDimensions(qint64 width, qint64 height, const QString &path)
{
    if (width < 1 || height < 1)
        throw EImageLibraryError(Format("Invalid size\n%s is %dx%d pixels: no picture has fewer than one a side", path,
                                        static_cast<long long>(width), static_cast<long long>(height)));
    if (!WithinLimits(width, height))
        throw EImageLibraryError(Format("Image too large\n%s is %dx%d pixels, more than %d a side or %d in all", path,
                                        static_cast<long long>(width), static_cast<long long>(height),
                                        static_cast<long long>(kLimits.maxWidth),
                                        static_cast<long long>(kLimits.maxAreaPixels)));
}

void CheckGifScreen(const QByteArray &head, qint64 fileBytes, const QString &path)
{
    // LZW's longest strings give some 2,600 pixels for a 12-bit code at best.
    constexpr qint64 kPixelsPerByte = 4096;
    constexpr qint64 kAnySize = 1024 * 1024;
    if (head.size() < 10)
        return; // too short for a screen: the reader says what is wrong
    const auto word = [&head](int at) { return qint64(uchar(head[at])) | qint64(uchar(head[at + 1])) << 8; };
    const qint64 width = word(6);
    const qint64 height = word(8);
    if (width * height > std::max(kAnySize, kPixelsPerByte * fileBytes))
        throw EImageLibraryError(Format("Image too large for its data\n%s announces a screen of %dx%d pixels in %d "
                                        "bytes, more than its data can paint",
                                        path, static_cast<long long>(width), static_cast<long long>(height),
                                        static_cast<long long>(fileBytes)));
}

Limits ResourceLimits()
{
    return kLimits;
}

} // namespace pelvaro::ImageLibrary
