// The whole-picture check of a JPEG (uimagewhole.h): the size from its
// header, then every scan decoded by libjpeg with handlers of its own.
#include "uimagewhole.h"

#include "uimagelibrary.h"
#include "ujpegfile.h"

namespace pelvaro::ImageLibrary {

namespace {
// The memory the check's decode may take (a progressive picture's coefficients).
constexpr long long kJpegCheckBytes = 1024LL * 1024 * 1024;
} // namespace

QSize CheckJpegWhole(int fd, const QByteArray &head, const QString &path)
{
    const QSize size = JpegFile::HeaderSize(fd, head);
    if (!size.isValid())
        throw EImageLibraryError(Format("Image has no size\n%s: its JPEG header cannot be read", path));
    CheckDimensions(size.width(), size.height(), path);
    JpegFile::CheckData(fd, path, kJpegCheckBytes);
    return size;
}

} // namespace pelvaro::ImageLibrary
