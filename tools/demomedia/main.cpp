// demomedia <exiftool> <folder>: writes the demo card into <folder>: DCIM/100DEMO
// with twelve camera pictures (EXIF capture dates and thumbnails, no JFIF
// segment, as cameras write them) and a text file beside them.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QProcess>

#include <cstdio>

// Rebuilds the target folder from nothing on each run. The loop draws every picture, saves it with
// a small thumbnail beside it, and adds that picture's metadata options to one shared argument
// list. A single exiftool run then works through the list, after which the thumbnails and the
// argument file are deleted and the text file is written. The exit code is 2 for a wrong call and
// 1 when a picture, the argument file or the exiftool run fails.
int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: demomedia <exiftool> <folder>\n");
        return 2;
    }
    const QString exiftool = args.at(1);
    QDir root(args.at(2));
    // Everything already in the given folder is deleted, so it must not hold anything worth
    // keeping.
    root.removeRecursively();
    const QString folder = root.filePath(QStringLiteral("DCIM/100DEMO"));
    QDir().mkpath(folder);
    const QColor colours[] = {QColor(30, 95, 153), QColor(47, 125, 50), QColor(194, 84, 0), QColor(106, 27, 154)};
    QStringList exifArgs;
    for (int i = 1; i <= 12; ++i) {
        // Pictures 4, 8 and 12 are upright, 1200 x 1600; the others are 1600 x 1200.
        const bool portrait = i % 4 == 0;
        QImage image(portrait ? 1200 : 1600, portrait ? 1600 : 1200, QImage::Format_RGB32);
        QPainter p(&image);
        QLinearGradient g(0, 0, image.width(), image.height());
        g.setColorAt(0, colours[i % 4].lighter(150));
        g.setColorAt(1, colours[i % 4].darker(160));
        p.fillRect(image.rect(), g);
        p.setPen(Qt::white);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(180);
        p.setFont(font);
        p.drawText(image.rect(), Qt::AlignCenter, QStringLiteral("Demo %1").arg(i));
        // The painter has to let go of the image before it is saved and scaled below.
        p.end();
        const QString name = QStringLiteral("IMG_%1.JPG").arg(i, 4, 10, QChar(u'0'));
        const QString path = QDir(folder).filePath(name);
        const QString thumb = QDir(folder).filePath(QStringLiteral(".thumb%1.jpg").arg(i));
        // The ratio is kept, so a landscape thumbnail is 160 x 120 and an upright one 90 x 120.
        if (!image.save(path, "JPEG", 88) || !image.scaled(160, 120, Qt::KeepAspectRatio, Qt::SmoothTransformation).save(thumb, "JPEG", 80)) {
            std::fprintf(stderr, "demomedia: cannot write %s\n", qPrintable(path));
            return 1;
        }
        // "-execute" closes the options of one picture, so one process handles all twelve. The
        // date varies with i: picture 1 gets 13 May 10:30:05, picture 12 gets 12 May 21:30:05.
        exifArgs << QStringLiteral("-q") << QStringLiteral("-overwrite_original") << QStringLiteral("-JFIF:all=")
                 << QStringLiteral("-Make=Pelvaro") << QStringLiteral("-Model=Demo")
                 << QStringLiteral("-DateTimeOriginal=2024:05:%1 %2:30:05").arg(12 + i % 3).arg(9 + i, 2, 10, QChar(u'0'))
                 << QStringLiteral("-ExifImageWidth=%1").arg(image.width())
                 << QStringLiteral("-ExifImageHeight=%1").arg(image.height())
                 << QStringLiteral("-ThumbnailImage<=") + thumb << path << QStringLiteral("-execute");
    }
    QFile argFile(root.filePath(QStringLiteral(".exiftool-args")));
    // An argument file holds one argument per line, so paths with spaces need no quoting.
    if (!argFile.open(QIODevice::WriteOnly) || argFile.write(exifArgs.join(u'\n').toUtf8() + '\n') < 0)
        return 1;
    argFile.close();
    const int rc = QProcess::execute(exiftool, {QStringLiteral("-@"), argFile.fileName()});
    argFile.remove();
    // The thumbnails' names begin with a dot, so they are listed only with QDir::Hidden.
    for (const QString &t : QDir(folder).entryList({QStringLiteral(".thumb*")}, QDir::Files | QDir::Hidden))
        QFile::remove(QDir(folder).filePath(t));
    if (rc != 0) {
        std::fprintf(stderr, "demomedia: exiftool failed (%d)\n", rc);
        return 1;
    }
    QFile text(root.filePath(QStringLiteral("LIESMICH.TXT")));
    if (text.open(QIODevice::WriteOnly))
        text.write("Demo-Speicherkarte der Station.\r\n");
    return 0;
}
