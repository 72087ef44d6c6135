#pragma once

// The information text the autofill writes under an image: its file name, its
// EXIF comment and its capture date ("dd.mm.yyyy hh:nn:ss"), joined by ", ".

#include <QString>

namespace pelvaro {

enum TAutofillImageTextInfo { aitFilename = 1, aitExifComment = 2, aitExifCaptureDate = 4 };

QString GetAutofillImageInfoString(const QString &fileName, int imageTextInfos);

} // namespace pelvaro
