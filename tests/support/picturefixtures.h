#pragma once

// Small picture files made in memory for the tests of broken and hostile
// pictures: written by libjpeg itself or byte by byte, no tool needed.

#include <QByteArray>
#include <QList>

namespace pelvaro::test {

// A sequential colour JPEG (Y, Cb, Cr) that gives each component a scan of
// its own, as libjpeg writes it with a scan script: w x h pixels, the left
// half red, the right half blue.
QByteArray ScanPerComponentJpeg(int width, int height);
// Where each of the file's scans starts (its start-of-scan marker).
QList<qsizetype> ScanStarts(const QByteArray &jpeg);
// A GIF of 35 bytes whose one-pixel picture lies on a logical screen of
// width x height pixels.
QByteArray OnePixelGifOnScreen(int width, int height);

} // namespace pelvaro::test
