/*
 * Builds JPEG bytes in memory, either as Qt encodes them or with a hand-made EXIF segment ahead of
 * the picture data. ExifSegment first collects the directory entries, then works out the offsets
 * from their sizes, and only then writes, so the sizes counted and the bytes appended must agree.
 * ExifJpeg joins a start marker, that segment and a solid-colour picture stripped of its own start
 * marker and JFIF segment.
 */
#include "exifjpeg.h"

#include <QBuffer>
#include <QImageWriter>

namespace pelvaro::test {

namespace {

// Appends integers in the chosen byte order: 0x0112 becomes 01 12 when big-endian and 12 01
// otherwise. The two halves of a u32 must swap along with the bytes.
class TiffWriter
{
public:
    explicit TiffWriter(bool big) : m_big(big) {}
    void u16(QByteArray &b, quint32 v) const
    {
        if (m_big) { b.append(char(v >> 8)); b.append(char(v)); }
        else { b.append(char(v)); b.append(char(v >> 8)); }
    }
    void u32(QByteArray &b, quint32 v) const
    {
        if (m_big) { u16(b, v >> 16); u16(b, v & 0xFFFF); }
        else { u16(b, v & 0xFFFF); u16(b, v >> 16); }
    }
    bool m_big;
};

struct Entry
{
    quint16 tag;
    quint16 type;
    quint32 count;
    quint32 value;      // inline value, or offset (filled for data)
    QByteArray data;    // out-of-line data
};

QImage solid(int w, int h, const QColor &c)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(c);
    return img;
}

QByteArray encode(const QImage &img, int quality)
{
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    QImageWriter writer(&buf, "jpeg");
    writer.setQuality(quality);
    writer.write(img);
    return bytes;
}

// The JPEG without SOI and without its APP0 (JFIF) segment.
QByteArray withoutJfif(const QByteArray &jpeg)
{
    // A segment's length counts its own two bytes but not the marker, so the segment ends at 4 +
    // length: a length of 16 gives 20.
    int at = 2;
    if (quint8(jpeg.at(2)) == 0xFF && quint8(jpeg.at(3)) == 0xE0)
        at = 4 + ((quint8(jpeg.at(4)) << 8) | quint8(jpeg.at(5)));
    return jpeg.mid(at);
}

} // namespace

QByteArray PlainJpeg(int width, int height, const QColor &colour, int quality)
{
    return encode(solid(width, height, colour), quality);
}

QByteArray ExifSegment(const ExifJpegRecipe &recipe)
{
    const TiffWriter w(recipe.bigEndian);
    // Directories in the order IFD0, EXIF, IFD1; data after each directory.
    const QByteArray thumb = recipe.thumbnail.isNull() ? QByteArray() : encode(recipe.thumbnail, 80);
    std::vector<Entry> ifd0{{0x010F, 2, quint32(recipe.make.size() + 1), 0, recipe.make + '\0'},
                            {0x0112, 3, 1, 1, {}},
                            {0x8769, 4, 1, 0, {}}};
    std::vector<Entry> exif;
    if (!recipe.dateTimeOriginal.isEmpty())
        exif.push_back({0x9003, 2, quint32(recipe.dateTimeOriginal.size() + 1), 0, recipe.dateTimeOriginal + '\0'});
    if (recipe.exifWidth > 0)
        exif.push_back({0xA002, 4, 1, quint32(recipe.exifWidth), {}});
    if (recipe.exifHeight > 0)
        exif.push_back({0xA003, 3, 1, quint32(recipe.exifHeight), {}});
    std::vector<Entry> ifd1;
    if (!thumb.isEmpty())
        ifd1 = {{0x0103, 3, 1, quint32(recipe.thumbnailCompression), {}},
                {0x0201, 4, 1, 0, {}},
                {0x0202, 4, 1, quint32(thumb.size()), {}}};

    // Must match what writeDir appends: a 2-byte count, 12 bytes per entry, the 4-byte next
    // offset, then the data. With the default recipe IFD0 takes 42 + 15 bytes, so the EXIF
    // directory starts at 8 + 57 = 65.
    const auto dirSize = [](const std::vector<Entry> &d) {
        int size = 2 + int(d.size()) * 12 + 4;
        for (const Entry &e : d)
            size += e.data.size();
        return size;
    };
    const quint32 ifd0At = 8;
    const quint32 exifAt = ifd0At + quint32(dirSize(ifd0));
    const quint32 ifd1At = exifAt + quint32(dirSize(exif));
    const quint32 thumbAt = ifd1At + quint32(ifd1.empty() ? 0 : dirSize(ifd1));
    // The indexes depend on the entry order above: the third entry of IFD0 points to the EXIF
    // directory, the second of IFD1 to the thumbnail.
    ifd0[2].value = exifAt;
    if (!ifd1.empty())
        ifd1[1].value = thumbAt;

    QByteArray tiff = recipe.bigEndian ? QByteArray("MM") : QByteArray("II");
    w.u16(tiff, 42);
    w.u32(tiff, ifd0At);
    const auto writeDir = [&](std::vector<Entry> &d, quint32 at, quint32 next) {
        quint32 dataAt = at + 2 + quint32(d.size()) * 12 + 4;
        w.u16(tiff, quint32(d.size()));
        QByteArray data;
        for (Entry &e : d) {
            w.u16(tiff, e.tag);
            w.u16(tiff, e.type);
            w.u32(tiff, e.count);
            if (!e.data.isEmpty()) {
                w.u32(tiff, dataAt + quint32(data.size()));
                data += e.data;
            } else if (e.type == 3) {
                // A 16-bit value sits in the first two bytes of the four-byte field; written as a
                // big-endian u32, a 1 would be read back as 0.
                w.u16(tiff, e.value);
                w.u16(tiff, 0);
            } else {
                w.u32(tiff, e.value);
            }
        }
        w.u32(tiff, next);
        tiff += data;
    };
    writeDir(ifd0, ifd0At, ifd1.empty() ? 0 : ifd1At);
    writeDir(exif, exifAt, 0);
    if (!ifd1.empty())
        writeDir(ifd1, ifd1At, 0);
    tiff += thumb;

    QByteArray seg("\xFF\xE1", 2);
    // The length covers itself and the six-byte Exif header and has only 16 bits, so the TIFF
    // block can hold at most 65527 bytes.
    const int length = 2 + 6 + tiff.size();
    seg.append(char(length >> 8));
    seg.append(char(length & 0xFF));
    seg += QByteArray("Exif\0\0", 6);
    seg += tiff;
    return seg;
}

QByteArray ExifJpeg(const ExifJpegRecipe &recipe)
{
    return QByteArray("\xFF\xD8", 2) + ExifSegment(recipe) + withoutJfif(PlainJpeg(recipe.width, recipe.height, recipe.colour));
}

} // namespace pelvaro::test
