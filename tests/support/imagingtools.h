#pragma once

// Test peers for picture files: ImageMagick's own command-line tools and exiv2,
// run as separate processes on files the tests make.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace pelvaro::test {

// Runs a tool and returns its standard output; an exit code other than 0 (or a
// tool that does not start) fails the calling test with the tool's error output.
QByteArray RunTool(const QString &program, const QStringList &arguments, int *exitCode = nullptr);
inline QByteArray Convert(const QStringList &arguments) { return RunTool(QStringLiteral("/usr/bin/convert"), arguments); }
inline QByteArray Identify(const QStringList &arguments) { return RunTool(QStringLiteral("/usr/bin/identify"), arguments); }

// "<width>x<height>" of a file, read by identify (first frame).
QString IdentifySize(const QString &file);
// Absolute error count of two pictures (compare -metric AE), with a fuzz in percent.
long long CompareAE(const QString &a, const QString &b, int fuzzPercent = 0);
// A photo-like picture (seeded plasma) with the sRGB profile of icc-profiles-free
// and camera EXIF (make, model, capture time) written by exiv2.
void MakePhoto(const QString &file, int width, int height, int seed = 7);
QByteArray Sha256(const QString &file);

inline const char *kIccSrgb = "/usr/share/color/icc/sRGB.icc";

} // namespace pelvaro::test
