/*
 * Makes thumbnails from a loaded picture, from a file, or from the small JPEG stored in a file's
 * EXIF block. ReadExifTags lists the tags of three directories as text lines, and
 * ReadExifThumbnail finds the stored JPEG through TagValue. MakeThumbFromFile tries that route if
 * asked and turns to LoadPicture when it yields a null image; an exception on either way ends the
 * call. CalcThumbRect then places the picture, PrepareBitmap lays the background and DrawGraphic
 * paints, in that order, since PrepareBitmap replaces the bitmap. No state is kept between calls.
 */
#include "uimagethumbnailer.h"

#include "system/image/uimagelibrary.h"
#include "system/image/uimagepixels.h"
#include "system/image/uimagewhole.h"
#include "system/uexception.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QPainter>

#include <optional>

namespace pelvaro {

namespace {

// An APP1 segment holds at most 65535 bytes after its marker.
constexpr qint64 kExifSegmentMax = 4 + 65535;

// Reads numbers in the block's byte order and answers nullopt for a number that reaches past
// m_end. It holds only a reference, so the byte array must outlive it, and end must not exceed the
// array's size: Inside tests against end alone.
class TExifBytes
{
public:
    TExifBytes(const QByteArray &bytes, qint64 end, bool bigEndian) : m_b(bytes), m_end(end), m_big(bigEndian) {}
    bool Inside(qint64 at, qint64 length) const { return at >= 0 && length >= 0 && at + length <= m_end; }
    std::optional<quint32> U16(qint64 at) const
    {
        if (!Inside(at, 2))
            return std::nullopt;
        const quint32 a = quint8(m_b.at(at)), b = quint8(m_b.at(at + 1));
        return m_big ? (a << 8 | b) : (b << 8 | a);
    }
    std::optional<quint32> U32(qint64 at) const
    {
        // The byte order also decides which half comes first: 00 00 00 08 big-endian and 08 00 00
        // 00 little-endian both give 8.
        const auto lo = U16(m_big ? at + 2 : at), hi = U16(m_big ? at : at + 2);
        if (!lo || !hi)
            return std::nullopt;
        return (*hi << 16) | *lo;
    }
    qint64 End() const { return m_end; }
    QByteArray Bytes(qint64 at, qint64 length) const { return Inside(at, length) ? m_b.mid(at, length) : QByteArray(); }

private:
    const QByteArray &m_b;
    qint64 m_end;
    bool m_big;
};

// Offsets in the EXIF data count from here: 2 bytes start marker, 2 segment marker, 2 length and 6
// for "Exif" with two zeros come before.
constexpr qint64 kTiffBase = 12;

// Reads one directory; returns the offset that follows its last entry.
quint32 readDirectory(const TExifBytes &r, quint32 offset, QStringList &tags, quint32 *exifOffset)
{
    // Offset 0 stands for no directory; the caller passes it when the Exif or thumbnail directory
    // is absent.
    if (offset == 0)
        return 0;
    const qint64 pos = kTiffBase + qint64(offset);
    const auto count = r.U16(pos);
    if (!count)
        return 0;
    // With the segment ending at 200 and the directory at 20, at most (200 - 20 - 2) / 12 = 14
    // entries are read, however large the count.
    quint32 n = *count;
    // A count that runs past the segment is cut to the entries that lie inside it.
    n = quint32(qMin<qint64>(n, qMax<qint64>(0, (r.End() - pos - 2) / 12)));
    for (quint32 i = 0; i < n; ++i) {
        const qint64 e = pos + 2 + qint64(i) * 12;
        const quint32 tag = r.U16(e).value_or(0);
        const quint32 type = r.U16(e + 2).value_or(0);
        const quint32 cnt = r.U32(e + 4).value_or(0);
        const quint32 value = r.U32(e + 8).value_or(0);
        if (tag == 0x8769) {
            if (exifOffset)
                *exifOffset = value;
            continue;
        }
        QString text;
        if (type == 2) {
            // Up to 4 characters sit in the entry itself, longer text at the offset. Control
            // characters, a closing zero among them, are dropped.
            const QByteArray raw = cnt > 4 ? r.Bytes(kTiffBase + qint64(value), cnt) : r.Bytes(e + 8, cnt);
            for (const char c : raw)
                if (quint8(c) > 31)
                    text += QChar::fromLatin1(c);
        } else if (type == 3) {
            const qint64 from = cnt > 2 ? kTiffBase + qint64(value) : e + 8;
            // Tested before the loop, so a huge count from the file yields an empty text instead
            // of a long run. Three values of 8 become "8,8,8".
            if (r.Inside(from, qint64(cnt) * 2)) {
                QStringList values;
                for (quint32 k = 0; k < cnt; ++k)
                    values << QString::number(r.U16(from + qint64(k) * 2).value_or(0));
                text = values.join(u',');
            }
        } else if (type == 4 && cnt == 1) {
            text = QString::number(value);
        }
        // Types not handled above are listed with an empty value. Both texts go in with one arg
        // call, so a "%1" inside a text from the file is not replaced. Tag 0x103 with 6 gives
        // "$103=6".
        tags << QStringLiteral("$%1=%2").arg(QString::number(tag, 16).toUpper(), text);
    }
    return r.U32(pos + 2 + qint64(n) * 12).value_or(0);
}

} // namespace

bool TImageThumbnailer::IsJpegName(const QString &fileName)
{
    const QString ext = QFileInfo(fileName).suffix().toLower();
    return ext == QLatin1String("jpg") || ext == QLatin1String("jpeg") || ext == QLatin1String("jif");
}

bool TImageThumbnailer::IsMetafileName(const QString &fileName)
{
    const QString ext = QFileInfo(fileName).suffix().toLower();
    return ext == QLatin1String("wmf") || ext == QLatin1String("emf");
}

QString TImageThumbnailer::TagValue(const QStringList &tags, const QString &name)
{
    // The "=" keeps "$10" from matching "$103=6". The first match wins, so a tag of the main
    // directory comes before the same tag of the thumbnail's.
    const QString prefix = name + u'=';
    for (const QString &t : tags)
        if (t.startsWith(prefix, Qt::CaseInsensitive))
            return t.mid(prefix.size());
    return QString();
}

bool TImageThumbnailer::ReadExifTags(const QByteArray &bytes, QStringList &tags)
{
    tags.clear();
    // 12 bytes up to the TIFF header and its own 8; the fixed positions read below rely on them.
    if (bytes.size() < 20)
        return false;
    const auto u8 = [&](int i) { return quint8(bytes.at(i)); };
    if (u8(0) != 0xFF || u8(1) != 0xD8 || u8(2) != 0xFF || (u8(3) != 0xE1 && u8(3) != 0xE0))
        return false;
    if (bytes.mid(6, 4) != "Exif" || u8(10) != 0 || u8(11) != 0)
        return false;
    // Everything read below must lie inside the segment.
    const qint64 length = (qint64(u8(4)) << 8) | u8(5);
    // The length counts its own two bytes, which start at 4: a length of 1000 ends the segment at
    // 1004, or earlier when fewer bytes were read.
    const qint64 end = qMin<qint64>(bytes.size(), 4 + length);
    const bool big = bytes.mid(12, 2) == "MM";
    const TExifBytes r(bytes, end, big);
    const quint32 first = r.U32(kTiffBase + 4).value_or(0);
    quint32 exifOffset = 0;
    // The main directory leads to the other two: its 0x8769 entry to the Exif directory, its
    // closing offset to the thumbnail's. Each is read once, so offsets that point in a circle
    // cannot loop.
    const quint32 thumbs = readDirectory(r, first, tags, &exifOffset);
    readDirectory(r, exifOffset, tags, nullptr);
    readDirectory(r, thumbs, tags, nullptr);
    return true;
}

bool TImageThumbnailer::ReadExifTags(QIODevice &stream, QStringList &tags)
{
    stream.seek(0);
    const QByteArray head = stream.read(kExifSegmentMax);
    stream.seek(0);
    return ReadExifTags(head, tags);
}

void TImageThumbnailer::CheckPicture(const QString &fileName)
{
    QFile file;
    ImageLibrary::OpenRegularFile(fileName, file);
    const QByteArray head = file.read(kExifSegmentMax);
    const qint64 bytes = file.size();
    ImageLibrary::WeighDecode(file.handle(), head, bytes, fileName);
    ImageLibrary::CheckDataBeforeDecode(file.handle(), head, bytes, fileName);
}

QImage TImageThumbnailer::ReadExifThumbnail(const QString &fileName, QStringList &tags, const QSize &reach,
                                            TPictureCheck check)
{
    // Customer files: a FIFO or a device is refused without waiting on it.
    QFile file;
    ImageLibrary::OpenRegularFile(fileName, file);
    const QByteArray head = file.read(kExifSegmentMax);
    if (!ReadExifTags(head, tags))
        return {};
    // A missing compression tag is accepted; a value other than 6 means the thumbnail is not
    // stored as JPEG.
    const QString compression = TagValue(tags, QStringLiteral("$103"));
    if (!compression.isEmpty() && compression != QLatin1String("6"))
        return {};
    const qint64 offset = TagValue(tags, QStringLiteral("$201")).toLongLong();
    const qint64 length = TagValue(tags, QStringLiteral("$202")).toLongLong();
    if (offset <= 0 || length <= 0)
        return {};
    // ReadExifTags accepted the head, so bytes 4 and 5 exist. Offset 500 and length 8000 need the
    // segment to reach 12 + 500 + 8000 = 8512.
    const qint64 end = qMin<qint64>(head.size(), 4 + ((qint64(quint8(head.at(4))) << 8) | quint8(head.at(5))));
    if (kTiffBase + offset + length > end)
        return {};
    QImage thumb;
    if (!thumb.loadFromData(head.mid(kTiffBase + offset, length), "jpeg"))
        return {};
    // One side that reaches is enough: 160 x 120 serves a reach of 150 x 150 but not one of 200 x
    // 200.
    if (reach.isValid() && thumb.width() < reach.width() && thumb.height() < reach.height())
        return {};
    // The thumbnail stands for the picture only when the picture itself is
    // one the station takes: weighed as every read weighs it, and its data
    // checked as every read checks it before a decoder that fills in what
    // is missing (a card pulled while the camera wrote leaves the EXIF block
    // whole and the picture cut short). Raises what those reads raise.
    const qint64 bytes = file.size();
    ImageLibrary::WeighDecode(file.handle(), head, bytes, fileName);
    if (check == TPictureCheck::Now)
        ImageLibrary::CheckDataBeforeDecode(file.handle(), head, bytes, fileName);
    return thumb;
}

int TImageThumbnailer::JpegScaleDenominator(int width, int height, int maxWidth, int maxHeight, int maxDenominator)
{
    const auto scaled = [](int v, int s) { return (v + s - 1) / s; };
    int s = 1;
    // Doubles until the picture fits the box, then takes one step back. 300 x 200 for 100 x 100
    // fits at 4 (75 x 50), so 2 is returned; 4000 x 3000 for 90 x 90 stops at 8 and returns the
    // limit 4.
    while (s < 2 * maxDenominator && (scaled(width, s) > maxWidth || scaled(height, s) > maxHeight))
        s *= 2;
    if (s > 1)
        s /= 2;
    return qMin(s, maxDenominator);
}

QImage TImageThumbnailer::LoadPicture(const QString &fileName, int maxWidth, int maxHeight, QSize &fullSize)
{
    if (IsMetafileName(fileName))
        throw Exception(QStringLiteral("No decoder for metafiles: %1").arg(fileName));
    // through the image library's one read of a customer's picture for a
    // screen: weighed from its header first (what the print refuses as too
    // large gets no thumbnail, what it admits gets one), refused where its
    // data is cut short or damaged, at the smallest size its decoder makes
    // that still covers the box
    return ImageLibrary::ReadScreenPicture(fileName, QSize(maxWidth, maxHeight), &fullSize);
}

QRect TImageThumbnailer::CalcThumbRect(int w, int h, int maxW, int maxH, bool centre, bool enlarge)
{
    int left = 0, top = 0, right = 0, bottom = 0;
    if (w > 0 && h > 0) {
        int height;
        if (w > maxW || h > maxH || enlarge) {
            // The full height is tried first, then the width corrects it: 400 x 300 in 90 x 90
            // would be 120 wide, so it becomes 90 x 67; centred, its top is 11. The 64-bit product
            // keeps large sides from overflowing.
            right = int(qint64(w) * maxH / h);
            if (right > maxW) {
                right = maxW;
                height = int(qint64(h) * maxW / w);
            } else {
                height = maxH;
            }
        } else {
            right = w;
            height = h;
        }
        bottom = height;
        if (centre) {
            left = (maxW - right) / 2;
            top = (maxH - height) / 2;
            right += left;
            bottom += top;
        }
    }
    // Keeps a side from vanishing: 1000 x 1 uncentred in 90 x 90 computes height 0 and gets 2. An
    // empty picture size ends as 2 x 2.
    if (right <= 1)
        right = 2;
    if (bottom <= 1)
        bottom = 2;
    return QRect(left, top, right - left, bottom - top);
}

void TImageThumbnailer::PrepareBitmap(QImage &bitmap, int width, int height, const QColor &colour)
{
    // A side of 0 would make a null image, which cannot be painted on.
    bitmap = QImage(qMax(1, width), qMax(1, height), QImage::Format_RGB32);
    bitmap.fill(colour);
}

void TImageThumbnailer::DrawGraphic(const QImage &graphic, QImage &bitmap, const QRect &rect, bool smooth)
{
    if (graphic.isNull() || rect.isEmpty())
        return;
    const QImage scaled = graphic.size() == rect.size()
        ? graphic
        : graphic.scaled(rect.size(), Qt::IgnoreAspectRatio, smooth ? Qt::SmoothTransformation : Qt::FastTransformation);
    QPainter painter(&bitmap);
    // Replaces the background instead of blending, so transparent parts of a picture do not show
    // the background colour.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(rect.topLeft(), scaled);
}

bool TImageThumbnailer::MakeThumbFromBitmap(const QImage &source, QImage *target, int maxWidth, int maxHeight,
                                            bool centre, const QColor &background, bool enlarge, bool smooth)
{
    if (!target || source.isNull())
        return false;
    const QRect r = CalcThumbRect(source.width(), source.height(), maxWidth, maxHeight, centre, enlarge);
    // Uncentred, the bitmap shrinks to the drawn part: 90 x 67 for 400 x 300 in 90 x 90.
    if (centre)
        PrepareBitmap(*target, maxWidth, maxHeight, background);
    else
        PrepareBitmap(*target, r.x() + r.width(), r.y() + r.height(), background);
    DrawGraphic(source, *target, r, smooth);
    return true;
}

bool TImageThumbnailer::MakeThumbFromFile(const QString &fileName, QImage *bitmap, int maxWidth, int maxHeight,
                                          bool centre, const QColor &background, bool enlarge, bool smooth,
                                          bool useExifThumbnail, int &width, int &height)
{
    PELVARO_TRY
    {
        if (!bitmap)
            return false;
        QImage picture;
        QSize drawSize;
        if (useExifThumbnail && IsJpegName(fileName)) {
            QStringList tags;
            picture = ReadExifThumbnail(fileName, tags);
            if (!picture.isNull()) {
                // A missing tag leaves the caller's value in place, which then counts in drawSize
                // below.
                const auto number = [&](const QString &tag, int &out) {
                    const QString v = TagValue(tags, tag);
                    if (!v.isEmpty())
                        out = v.toInt();
                };
                number(QStringLiteral("$A002"), width);
                number(QStringLiteral("$A003"), height);
                // Without the image's size in the EXIF data the thumbnail's own
                // proportions place it.
                drawSize = width > 0 && height > 0 ? QSize(width, height) : picture.size();
            }
        }
        if (picture.isNull()) {
            QSize full;
            picture = LoadPicture(fileName, maxWidth, maxHeight, full);
            width = full.width();
            height = full.height();
            drawSize = full;
        }
        if (picture.isNull())
            return false;
        const QRect r = CalcThumbRect(drawSize.width(), drawSize.height(), maxWidth, maxHeight, centre, enlarge);
        if (centre)
            PrepareBitmap(*bitmap, maxWidth, maxHeight, background);
        else
            PrepareBitmap(*bitmap, r.x() + r.width(), r.y() + r.height(), background);
        DrawGraphic(picture, *bitmap, r, smooth);
        return true;
    }
    PELVARO_RETHROW("%s.MakeThumbFromFile", QStringLiteral("TImageThumbnailer"))
}

} // namespace pelvaro
