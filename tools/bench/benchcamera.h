#pragma once

// Camera pictures for the thumbnail, file-list and layout editor benchmarks:
// 12 MP JPEGs unless another size is given (gradients with fine noise, so each
// file is as big as a camera's), made once per process in a temporary folder
// "DCIM/100DEMO".
//
// With an EXIF block the files look as a camera writes them: the JPEG starts
// with an APP1 "Exif" segment that holds the capture date, the pixel size and a
// 160 x 120 JPEG thumbnail. Without it they look like pictures saved by an
// editor that dropped the EXIF data.

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QStringList>
#include <QTemporaryDir>
#include <QtEndian>

namespace pelvaro::bench {

class CameraPictures
{
public:
    QTemporaryDir dir;
    QString folder;
    QStringList files;

    CameraPictures(int count, bool exif, quint32 seed, QSize size = QSize(4000, 3000))
    {
        folder = dir.filePath(QStringLiteral("DCIM/100DEMO"));
        QDir().mkpath(folder);
        const QImage picture = Picture(seed, size);
        QByteArray jpeg;
        {
            QBuffer buffer(&jpeg);
            buffer.open(QIODevice::WriteOnly);
            picture.save(&buffer, "JPEG", 90);
        }
        // Everything after the encoder's SOI and JFIF segment: the picture itself.
        const int app0 = 4 + ((quint8(jpeg.at(4)) << 8) | quint8(jpeg.at(5)));
        const QByteArray body = jpeg.mid(app0);
        QByteArray thumb;
        if (exif) {
            QBuffer buffer(&thumb);
            buffer.open(QIODevice::WriteOnly);
            picture.scaled(160, 120, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).save(&buffer, "JPEG", 85);
        }
        for (int i = 1; i <= count; ++i) {
            const QString path = folder + QStringLiteral("/IMG_%1.JPG").arg(i, 4, 10, QChar(u'0'));
            QFile f(path);
            f.open(QIODevice::WriteOnly);
            f.write(QByteArray::fromHex("ffd8"));
            if (exif) {
                // Capture dates one minute apart, the newest first, so the capture
                // date order is the reverse of the name order.
                const QString date = QStringLiteral("2024:05:01 %1:%2:00")
                                         .arg(10 + (count - i) / 60, 2, 10, QChar(u'0'))
                                         .arg((count - i) % 60, 2, 10, QChar(u'0'));
                f.write(ExifSegment(date.toLatin1(), picture.size(), thumb));
            } else {
                f.write(jpeg.mid(2, app0 - 2));
            }
            f.write(body);
            files << path;
        }
    }

private:
    static QImage Picture(quint32 seed, QSize size)
    {
        QImage image(size, QImage::Format_RGB32);
        QPainter p(&image);
        QLinearGradient g(0, 0, size.width(), size.height());
        g.setColorAt(0, QColor(40, 90, 160));
        g.setColorAt(1, QColor(220, 180, 90));
        p.fillRect(image.rect(), g);
        p.end();
        QRandomGenerator random(seed);
        for (int y = 0; y < image.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                const int n = int(random.bounded(24)) - 12;
                const QRgb c = line[x];
                line[x] = qRgb(qBound(0, qRed(c) + n, 255), qBound(0, qGreen(c) + n, 255), qBound(0, qBlue(c) + n, 255));
            }
        }
        return image;
    }

    // APP1 "Exif" with a little-endian TIFF block: IFD0 pointing at the EXIF
    // directory (capture date, pixel size) and IFD1 describing the thumbnail.
    static QByteArray ExifSegment(const QByteArray &date, const QSize &size, const QByteArray &thumb)
    {
        QByteArray tiff;
        const auto u16 = [&tiff](quint16 v) { tiff.append(char(v & 0xff)).append(char(v >> 8)); };
        const auto u32 = [&](quint32 v) { u16(quint16(v & 0xffff)); u16(quint16(v >> 16)); };
        const auto entry = [&](quint16 tag, quint16 type, quint32 count, quint32 value) {
            u16(tag); u16(type); u32(count);
            if (type == 3 && count == 1) { u16(quint16(value)); u16(0); } else { u32(value); }
        };
        constexpr quint32 ifd0 = 8, exifIfd = ifd0 + 2 + 12 + 4, ifd1 = exifIfd + 2 + 3 * 12 + 4;
        constexpr quint32 dateAt = ifd1 + 2 + 3 * 12 + 4, thumbAt = dateAt + 20;
        tiff.append("II*", 3).append('\0');
        u32(ifd0);
        u16(1); entry(0x8769, 4, 1, exifIfd); u32(ifd1);
        u16(3);
        entry(0x9003, 2, 20, dateAt);
        entry(0xA002, 4, 1, quint32(size.width()));
        entry(0xA003, 4, 1, quint32(size.height()));
        u32(0);
        u16(3);
        entry(0x0103, 3, 1, 6);
        entry(0x0201, 4, 1, thumbAt);
        entry(0x0202, 4, 1, quint32(thumb.size()));
        u32(0);
        tiff.append(date.left(19)).append('\0');
        tiff.append(thumb);
        QByteArray segment = QByteArray::fromHex("ffe1");
        const quint16 length = quint16(2 + 6 + tiff.size());
        segment.append(char(length >> 8)).append(char(length & 0xff));
        segment.append("Exif\0\0", 6).append(tiff);
        return segment;
    }
};

} // namespace pelvaro::bench
