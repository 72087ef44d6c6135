#pragma once

// Asks the customer whether to go on with an image that is too small for an
// article's print format or loses quality in it.

#include <QString>
#include <cstdint>

namespace pelvaro {

class TArtikel;

class TImageSizeCheckerDlg
{
public:
    // Where the check happens.
    enum TContext : int { AddImage = 0, ChangeFormat = 1, EditorCrop = 2 };
    // What the caller does next.
    enum TAnswer : std::uint8_t { Continue = 0, Skip = 1, Abort = 2 };

    // Image size in pixels (or the crop's size in the editor). An article without
    // a size continues without a question. The file name is shown as it is.
    static std::uint8_t Check(int imageWidth, int imageHeight, const QString &fileName, int context,
                              const TArtikel &article);
    // The question for a verdict of TImageValidator made already (minWidth and
    // minHeight as it gives them, in portrait orientation).
    static std::uint8_t Ask(std::uint8_t verdict, int minWidth, int minHeight, int imageWidth, int imageHeight,
                            const QString &fileName, int context, const TArtikel &article);
};

} // namespace pelvaro
