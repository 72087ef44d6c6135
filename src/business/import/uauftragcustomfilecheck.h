#pragma once

// The rules an image file meets before the order screen adds it as a picture
// line: the length of its copy's name, its Adobe RGB colour space (with the
// station's one-time test of the conversion) and its resolution for the chosen
// article. The check gives verdicts; the screen asks the customer about them.

#include "business/imaging/uimagevalidator.h"
#include "system/files/ucheckedfilecopy.h"

#include <QString>
#include <cstdint>
#include <exception>
#include <optional>

namespace pelvaro {

class TArtikel;

struct TAuftragCustomFileVerdict
{
    // The copy's path (temp folder, "/", name) would pass 254 characters, or its
    // numbered name what the file system takes: the file is not added. Nothing
    // else is set then; the file has not been read.
    bool NameTooLong = false;
    // The file's digest from its one read, and its place in the batch read
    // ahead (-1: read by the check).
    TFileDigest Digest;
    int AheadIndex = -1;
    // The file carries an Adobe RGB profile that the station does not convert
    // (its test failed or the conversion is switched off): the customer decides.
    bool AdobeRgbUnconverted = false;
    // The picture's size in pixels and its verdict for the article
    // (TImageValidator::TResult; Fine for no article or one without a size),
    // with the least size for the format in portrait orientation.
    int Width = 0;
    int Height = 0;
    std::uint8_t Resolution = TImageValidator::Fine;
    int MinWidth = 0;
    int MinHeight = 0;
    // What reading the picture's size raised (a file the image library cannot
    // read): the screen raises it after the Adobe RGB question, where the add
    // stops; no resolution verdict then.
    std::exception_ptr SizeError;
};

class TAuftragCustomFileCheck
{
public:
    // Where the lines' copies go.
    QString TempDirectory;
    // The order's lines still to be copied: the new line's copy is numbered after them.
    int Pending = 0;
    // The batch's files read ahead; without it the check reads the file itself.
    TFileDigestAhead *Ahead = nullptr;
    // The resolution limits; the system settings' when not given.
    std::optional<TImageCheckLimits> Limits;

    // The verdicts for the file folder/name added with the article (none: null).
    // Runs the Adobe RGB conversion test first when a file needs it and the
    // station has not tested yet. Raises what reading the file's bytes raises.
    TAuftragCustomFileVerdict Check(const QString &folder, const QString &name, const TArtikel *article) const;

    // Whether the copy of name in tempDirectory, numbered number, is too long.
    static bool IsNameTooLong(const QString &tempDirectory, const QString &name, int number);
    // Decodes the file and converts it with the program folder's sRGB profile;
    // the result is stored in the user settings ("user.zip" saved). True when
    // it passed.
    static bool TestAdobeRgbConversion(const QString &filePath);
};

} // namespace pelvaro
