#pragma once

// A customer's picture opened for the image library's decoder, and the owners
// of what the library hands out, shared by the units that call into the
// library's decoding (uimagelibrary.cpp, uimageresize.cpp) and by nothing
// else.

#include "system/image/udecodedimageprivate.h"
#include "system/image/uimagelibrary.h"
#include "system/image/uimagewhole.h"

#include <QByteArray>
#include <QString>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include <Magick++.h>

namespace pelvaro::ImageLibrary {

// Clears the upper halves of the vector registers before the library's code
// runs on this thread. Code built for AVX that returns with them in use (some
// of what paints text on the user-interface thread does) makes every SSE
// instruction after it pay a transition penalty until they are cleared: the
// library's swirl took three times its processor time in the editor after its
// status window had been painted once.
inline void CleanVectorUnit()
{
#if defined(__x86_64__) || defined(__i386__)
    static const bool avx = __builtin_cpu_supports("avx");
    if (avx)
        asm volatile("vzeroupper" ::: "memory");
#endif
}

// Every call into the library starts by making one of these.
struct ExceptionInfoOwner
{
    MagickCore::ExceptionInfo *info = MagickCore::AcquireExceptionInfo();
    ExceptionInfoOwner() { CleanVectorUnit(); }
    ~ExceptionInfoOwner() { MagickCore::DestroyExceptionInfo(info); }
};

struct ImageInfoOwner
{
    MagickCore::ImageInfo *info = MagickCore::CloneImageInfo(nullptr);
    ~ImageInfoOwner() { MagickCore::DestroyImageInfo(info); }
};

struct ImageOwner
{
    MagickCore::Image *image = nullptr;
    ~ImageOwner()
    {
        if (image)
            MagickCore::DestroyImageList(image);
    }
};

struct FdOwner
{
    int fd = -1;
    ~FdOwner()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

inline const char *coderOf(TImageFormat format)
{
    switch (format) {
    case TImageFormat::Jpeg: return "JPEG";
    case TImageFormat::Png: return "PNG";
    case TImageFormat::Tiff: return "TIFF";
    case TImageFormat::Bmp: return "BMP";
    case TImageFormat::Gif: return "GIF";
    case TImageFormat::Unknown: break;
    }
    return nullptr;
}

// A customer file opened for the decoder: the kind is judged on the bytes of
// the open file, and the library reads that very file through /proc, so its
// name (with brackets, percent signs or a leading "@") is never interpreted.
class Source
{
public:
    explicit Source(const QString &path) : m_path(path)
    {
        m_fd.fd = OpenRegularFile(path);
        unsigned char head[32];
        ssize_t got = 0;
        do {
            got = ::pread(m_fd.fd, head, sizeof head, 0);
        } while (got < 0 && errno == EINTR);
        if (got < 0)
            throw EInOutError(
                Format("File %s could not be read: %s", path, QString::fromLocal8Bit(std::strerror(errno))));
        m_format = SniffFormat(
            QByteArray(reinterpret_cast<const char *>(head), static_cast<qsizetype>(got)));
        m_coder = coderOf(m_format);
        if (!m_coder)
            throw EImageLibraryError(
                Format("Unsupported image format\nFile %s is not a JPEG, PNG, TIFF, BMP or GIF image", path));
        m_procPath = "/proc/self/fd/" + QByteArray::number(m_fd.fd);
    }

    TImageFormat Kind() const { return m_format; }
    // Weighs the picture's decode from its header before its data is read
    // (WeighDecode): one beyond the limits or beyond the largest
    // picture the station admits is refused without being decoded.
    void Weigh() const
    {
        qint64 size = 0;
        const QByteArray head = Head(size);
        WeighDecode(m_fd.fd, head, size, m_path);
        // libpng gives a palette PNG's indices beyond its palette as black and
        // says nothing, where other decoders make other colours of them: such
        // a picture is refused before any decoder reads it
        if (IsPalettePng(head) && !m_paletteChecked) {
            CheckPngWhole(m_fd.fd, head, m_path);
            m_paletteChecked = true;
        }
    }
    // The data of the kinds whose readers fill in what is missing, checked
    // before the library reads them (ImageLibrary::CheckDataBeforeDecode).
    void CheckData() const
    {
        if (m_paletteChecked)
            return;
        qint64 size = 0;
        const QByteArray head = Head(size);
        CheckDataBeforeDecode(m_fd.fd, head, size, m_path);
    }
    // The open file (read by offset only: its position stays at the start).
    int Fd() const { return m_fd.fd; }

    // Names the decoder and the open file in the read request.
    void Describe(MagickCore::ImageInfo *info) const
    {
        const QByteArray source = QByteArray(m_coder) + ':' + m_procPath;
        if (source.size() >= static_cast<qsizetype>(sizeof info->filename))
            throw EImageLibraryError(Format("Path too long\n%s", m_path));
        std::memcpy(info->filename, source.constData(), static_cast<size_t>(source.size()) + 1);
        info->affirm = MagickCore::MagickTrue;
        // The first frame only: a GIF of thousands of frames or a TIFF of
        // thousands of directories is not read beyond its first picture.
        info->scene = 0;
        info->number_scenes = 1;
    }

    // The library reports a decoder's trouble partly in the image's own
    // exception: the worse of the two counts. Warnings (below the error
    // threshold) are ignored; errors raise with the library's reason and
    // description, naming the file rather than the descriptor.
    void RaiseOnError(const MagickCore::ExceptionInfo *ex, const MagickCore::Image *image) const
    {
        const MagickCore::ExceptionInfo *worst = ex;
        if (image && image->exception.severity > worst->severity)
            worst = &image->exception;
        if (worst->severity < MagickCore::ErrorException && image)
            return;
        auto text = [&](const char *s) {
            QString t = QString::fromLocal8Bit(s ? s : "");
            return t.replace(QString::fromLatin1(m_procPath), m_path);
        };
        QString reason = text(worst->reason);
        QString description = text(worst->description);
        if (reason.isEmpty())
            reason = Format("Image %s could not be read", m_path);
        if (description.isEmpty())
            description = m_path;
        RaiseLibraryError(worst->severity, reason + u'\n' + description);
    }

private:
    // The file's first bytes, for the header checks, and its size.
    QByteArray Head(qint64 &size) const
    {
        struct stat st {};
        if (::fstat(m_fd.fd, &st) != 0)
            throw EInOutError(
                Format("File %s could not be read: %s", m_path, QString::fromLocal8Bit(std::strerror(errno))));
        QByteArray head(64, '\0');
        ssize_t got = 0;
        do {
            got = ::pread(m_fd.fd, head.data(), size_t(head.size()), 0);
        } while (got < 0 && errno == EINTR);
        head.resize(got > 0 ? qsizetype(got) : 0);
        size = qint64(st.st_size);
        return head;
    }

    QString m_path;
    FdOwner m_fd;
    TImageFormat m_format = TImageFormat::Unknown;
    const char *m_coder = nullptr;
    QByteArray m_procPath;
    mutable bool m_paletteChecked = false; // a palette PNG read whole by Weigh
};

// The source's first frame, its pixels decoded or (ping) only what its header
// says; a picture without size is refused.
void ReadFirstFrame(const Source &source, const QString &path, bool ping, ImageOwner &frame);

// The library's header read of a JPEG that libjpeg decodes as the library
// does (8-bit grey or RGB, no transparency); false for any other and for a
// header the library refuses.
bool DirectJpegHeader(const Source &source, const QString &path, ImageOwner &header, bool &grey);

} // namespace pelvaro::ImageLibrary
