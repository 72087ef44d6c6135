#pragma once

// The density (pixels per inch) an image file says, set in its headers
// without decoding it: the compressed pixels stay byte for byte as they were,
// so a picture copied into a print file loses nothing.

#include <QByteArray>

namespace pelvaro::ImageLibrary {

// Sets the density of the file's bytes in place (dpi 1..65535):
// - JPEG: the JFIF header and the EXIF resolution; a file with neither gets a
//   JFIF header (or, next to an Adobe colour marker, whose meaning a JFIF
//   header would change, a small EXIF block);
// - PNG: the pHYs chunk, added before the pixel data when there is none;
// - TIFF: the first directory's resolution tags;
// - BMP: the header's pixels per metre.
// Returns false, the bytes unchanged, for kinds without a density (GIF), for a
// TIFF without resolution tags and for bytes whose structure is damaged.
bool SetFileDensity(QByteArray &bytes, int dpi);

} // namespace pelvaro::ImageLibrary
