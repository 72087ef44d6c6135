/*
 * Runs command-line image tools as child processes and turns their output into values a test can
 * compare. RunTool waits for a program and hands back its standard output, failing the test on an
 * error unless the caller asks for the exit code. CompareAE starts its own process because its
 * result comes on standard error, and Sha256 needs no tool.
 */
#include "imagingtools.h"

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

namespace pelvaro::test {

QByteArray RunTool(const QString &program, const QStringList &arguments, int *exitCode)
{
    QProcess p;
    p.start(program, arguments);
    const bool finished = p.waitForStarted(-1) && p.waitForFinished(-1);
    const QByteArray out = p.readAllStandardOutput();
    // A caller that passes exitCode judges the result itself: no check fails here, and -1 stands
    // for a program that did not start or crashed.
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
    // [0] picks the first image, so a file with several still gives one size, such as 1800x1200.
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
    p.waitForFinished(-1);
    // compare writes the count on standard error and exits with 1 when they differ.
    bool ok = false;
    // Only the first word counts: "12 (0.5)" gives 12. Empty output or an error message is no
    // number, which fails the test and returns -1.
    const long long n = QString::fromUtf8(p.readAllStandardError()).trimmed().split(u' ').value(0).toLongLong(&ok);
    EXPECT_TRUE(ok) << "compare " << a.toStdString() << " " << b.toStdString();
    return ok ? n : -1;
}

void MakePhoto(const QString &file, int width, int height, int seed)
{
    Convert({QStringLiteral("-seed"), QString::number(seed), QStringLiteral("-size"),
             QStringLiteral("%1x%2").arg(width).arg(height), QStringLiteral("plasma:fractal"),
             QStringLiteral("-profile"), QString::fromLatin1(kIccSrgb), file});
    // exiv2 changes the file in place, so the picture must have been written before.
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

} // namespace pelvaro::test
