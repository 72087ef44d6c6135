#pragma once

// The sRGB colour profile that pictures saved in Adobe RGB are converted into:
// "srgb.icm" in the program folder, its name compared ignoring case.

#include <QString>

namespace pelvaro::ImageLibrary {

class TDecodedImage;

// The profile's path in the folder; empty when the folder holds none.
QString FindSrgbProfile(const QString &folder);

// Converts the picture with the colour profile in the file. Raises EInOutError
// ("Cannot open file ...") when the file cannot be read, and what the library
// raises when the conversion fails; the picture stays as it was then.
void ApplyProfileFile(TDecodedImage &image, const QString &profilePath);

// Converts the picture into sRGB with the folder's profile (a folder without
// one: the error names "<folder>/srgb.icm").
void ConvertToSrgb(TDecodedImage &image, const QString &folder);

} // namespace pelvaro::ImageLibrary
