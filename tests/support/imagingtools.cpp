#include "imagingtools.h"

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

// jpeglib.h needs the standard types first.
#include <jpeglib.h>

namespace pelvaro::test {

QByteArray RunTool(const QString &program, const QStringList &arguments, int *exitCode)
{
    QProcess p;
    p.start(program, arguments);
    const bool finished = p.waitForStarted(10000) && p.waitForFinished(60000);
    const QByteArray out = p.readAllStandardOutput();
    if (exitCode) {
        *exitCode = finished && p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        return out;
    }
    EXPECT_TRUE(finished && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
        << program.toStdString() << " " << arguments.join(u' ').toStdString() << ": "
        << p.readAllStandardError().toStdString();
    return out;
}

QString IdentifySize(const QString &file)
{
    return QString::fromUtf8(Identify({QStringLiteral("-format"), QStringLiteral("%wx%h"), file + QStringLiteral("[0]")}));
}

long long CompareAE(const QString &a, const QString &b, int fuzzPercent)
{
    QProcess p;
    QStringList args{QStringLiteral("-metric"), QStringLiteral("AE")};
    if (fuzzPercent > 0)
        args << QStringLiteral("-fuzz") << QString::number(fuzzPercent) + u'%';
    args << a << b << QStringLiteral("null:");
    p.start(QStringLiteral("/usr/bin/compare"), args);
    p.waitForFinished(60000);
    // compare writes the count on standard error and exits with 1 when they differ.
    bool ok = false;
    const long long n = QString::fromUtf8(p.readAllStandardError()).trimmed().split(u' ').value(0).toLongLong(&ok);
    EXPECT_TRUE(ok) << "compare " << a.toStdString() << " " << b.toStdString();
    return ok ? n : -1;
}

void MakePhoto(const QString &file, int width, int height, int seed)
{
    Convert({QStringLiteral("-seed"), QString::number(seed), QStringLiteral("-size"),
             QStringLiteral("%1x%2").arg(width).arg(height), QStringLiteral("plasma:fractal"),
             QStringLiteral("-profile"), QString::fromLatin1(kIccSrgb), file});
    RunTool(QStringLiteral("exiv2"),
            {QStringLiteral("-M"), QStringLiteral("set Exif.Image.Make Pelvaro Optics"), QStringLiteral("-M"),
             QStringLiteral("set Exif.Image.Model Probe 7"), QStringLiteral("-M"),
             QStringLiteral("set Exif.Photo.DateTimeOriginal 2026:03:04 05:06:07"), file});
}

QByteArray Sha256(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(&f);
    return h.result().toHex();
}

QByteArray ScanPerComponentJpeg(int width, int height)
{
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char *memory = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &memory, &size);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 90, TRUE);
    // Each component in a scan of its own, all of its coefficients at once:
    // a sequential file, not a progressive one.
    jpeg_scan_info scans[3];
    for (int c = 0; c < 3; ++c) {
        scans[c].comps_in_scan = 1;
        scans[c].component_index[0] = c;
        scans[c].Ss = 0;
        scans[c].Se = 63;
        scans[c].Ah = 0;
        scans[c].Al = 0;
    }
    info.scan_info = scans;
    info.num_scans = 3;
    jpeg_start_compress(&info, TRUE);
    std::vector<unsigned char> row(size_t(width) * 3);
    for (int x = 0; x < width; ++x) {
        const bool left = x < width / 2;
        row[size_t(x) * 3] = left ? 220 : 20;
        row[size_t(x) * 3 + 1] = 20;
        row[size_t(x) * 3 + 2] = left ? 20 : 220;
    }
    while (info.next_scanline < info.image_height) {
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    const QByteArray bytes(reinterpret_cast<const char *>(memory), qsizetype(size));
    std::free(memory);
    return bytes;
}

QList<qsizetype> ScanStarts(const QByteArray &jpeg)
{
    QList<qsizetype> starts;
    for (qsizetype at = jpeg.indexOf(QByteArray("\xff\xda", 2)); at >= 0;
         at = jpeg.indexOf(QByteArray("\xff\xda", 2), at + 2))
        starts << at;
    return starts;
}

QByteArray OnePixelGifOnScreen(int width, int height)
{
    QByteArray gif("GIF89a");
    const auto word = [&gif](int value) {
        gif += char(value & 0xff);
        gif += char((value >> 8) & 0xff);
    };
    word(width);
    word(height);
    gif += QByteArray("\x80\x00\x00", 3);                 // a global table of two colours
    gif += QByteArray("\xff\x00\x00\x00\x00\xff", 6);     // red, blue
    gif += QByteArray("\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00", 10); // the picture: 1x1 at 0,0
    gif += QByteArray("\x02\x02\x44\x01\x00", 5);          // its LZW data: one pixel
    gif += ';';
    return gif;
}

} // namespace pelvaro::test
