#pragma once

// Which pictures TDecodedImage::ReadResized scales while they are decoded,
// asked before they are read (the finish's memory budget counts the others
// whole). In the image units: plug-ins and tools link them.

#include <QString>

namespace pelvaro::ImageLibrary {

// Whether TDecodedImage::ReadResized scales the TIFF at path while libtiff
// decodes it, from its first directory alone: grey or RGB of 8 or 16 bits a
// sample, no transparency or other extra samples, the samples of a pixel
// together, coded losslessly, in strips or in tiles of a bounded size. False
// for any other file and for one libtiff doubts (the picture is then held
// whole, as any other that is not scaled so).
bool TiffScaledWhileDecoding(const QString &path);

} // namespace pelvaro::ImageLibrary
