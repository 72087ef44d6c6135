#pragma once

// The station's one-time test whether the image library converts Adobe RGB
// pictures: the picture decoded and converted with the program folder's sRGB
// profile. The callers store the answer in the user settings.

#include <QString>

namespace pelvaro {

// Whether the file decodes and converts; a failure is logged with its reason,
// the silent abort passes through.
bool AdobeRgbConversionWorks(const QString &filePath);

} // namespace pelvaro
