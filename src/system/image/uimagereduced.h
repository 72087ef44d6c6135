#pragma once

// Pictures for thumbnails, decoded at the smallest size that serves.
//
// A thumbnail shows a picture in a box of a few hundred pixels: decoding a
// large picture whole to shrink it afterwards costs its full memory and time.
// Here a TIFF is read through libtiff a strip, a tile or a row at a time and
// averaged down by a whole factor while it comes, from the file's own reduced
// page where it carries one (a pyramid of sub-directories or following
// directories marked as reduced images) that still covers the box; only the
// rows of one strip or tile band and one row of sums are held beside the
// result. A PNG is read through libpng a row at a time and averaged down the
// same way (an interlaced one, whose rows are whole only after its last pass,
// is not). Other kinds, interlaced PNGs and TIFF layouts libtiff cannot give
// as colours are decoded by the library and reduced as the screen reduces them.

#include <QImage>
#include <QSize>
#include <QString>

namespace pelvaro::ImageLibrary {

// The first picture of the file as 32-bit RGB (0xffRRGGBB), reduced by a
// whole factor to the smallest size whose picture still covers the picture
// fitted into the box (never enlarged); fullSize receives the picture's own
// size. The memory it takes is bounded by a band of a few megabytes beside
// the result, whatever the picture's size. Raises EImageLibraryError when the
// file is no picture of an accepted kind, outside the limits, or its data
// cannot be read; EInOutError when the file cannot be opened.
QImage ReadReduced(const QString &path, const QSize &box, QSize &fullSize);

// The whole factor ReadReduced reduces a picture of that size by for the box
// (at least 1).
int ReductionFactor(const QSize &picture, const QSize &box);

// How many pictures ReadReduced took from a file's own reduced page, and how
// many it read through the library instead of libtiff, in this process.
int ReducedPagesTaken();
int ReducedThroughLibrary();

} // namespace pelvaro::ImageLibrary
