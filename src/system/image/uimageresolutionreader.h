#pragma once

// The pixel size of an image file. TIFF files over 10,000,000 bytes are measured
// from their EXIF data when those hold a size. Otherwise the header is read
// directly (libjpeg's and libpng's own header reads, Qt's reader for BMP, libtiff
// for TIFF; the kind named by the first bytes); what those do not answer within
// the limits (GIF, other kinds, damaged or too large pictures) goes to the image
// library, whose answer and errors stand.

#include <QString>

namespace pelvaro {

class TImageResolutionReader
{
public:
    TImageResolutionReader() = default;

    // Sets width and height to the pixel size of the file. Raises EInOutError when
    // the file cannot be opened and EImageLibraryError (reason and description on
    // two lines) when the image library cannot read it or its kind is not accepted.
    void Read(const QString &fileName);
    // The same on a regular file the caller opened for reading (and closes);
    // fileName names it in messages and for what is read by name.
    void Read(const QString &fileName, int fd);

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    // True when the last Read took the size from the EXIF data.
    bool SizeFromExif() const { return m_fromExif; }

    static constexpr long long kExifSizeThreshold = 10000000;

private:
    int m_height = 0;
    int m_width = 0;
    bool m_fromExif = false;
};

} // namespace pelvaro
