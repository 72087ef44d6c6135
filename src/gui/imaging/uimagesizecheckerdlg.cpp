/*
 * Turns an image's size and an article's print format into one of three answers: go on, leave this
 * image out, or end the action. Check lets a validator judge the size and passes its verdict to
 * Ask, which also serves callers that hold a verdict already. Ask picks the wording and the
 * buttons by verdict and context and maps the pressed button to the answer. No state is kept
 * between calls.
 */
#include "uimagesizecheckerdlg.h"

#include "business/catalogue/uartikel.h"
#include "business/imaging/uimagevalidator.h"
#include "gui/umessagedlg.h"
#include "system/uexception.h"

#include <utility>

namespace pelvaro {

std::uint8_t TImageSizeCheckerDlg::Check(int imageWidth, int imageHeight, const QString &fileName, int context,
                                         const TArtikel &article)
{
    if (!article.HasSize())
        return Continue;
    TImageValidator validator;
    const std::uint8_t verdict = validator.Validate(imageWidth, imageHeight, article.Width, article.Height);
    // The validator object that made the verdict also supplies the minimum sizes named in the
    // message.
    return Ask(verdict, validator.MinWidth(), validator.MinHeight(), imageWidth, imageHeight, fileName, context,
               article);
}

std::uint8_t TImageSizeCheckerDlg::Ask(std::uint8_t verdict, int minWidth, int minHeight, int imageWidth,
                                       int imageHeight, const QString &fileName, int context, const TArtikel &article)
{
    if (verdict == TImageValidator::Fine)
        return Continue;

    // The customer's file name is never part of a format text: a name with
    // "%s" or "%d" in it shows as it is.
    if (verdict == TImageValidator::TooSmall) {
        // The minimum comes in portrait orientation, so it is turned for a landscape image to make
        // both figures comparable: for an image of 800x500 a minimum of 600x900 is shown as
        // 900x600. A square image keeps the portrait order. Only the text is affected, the verdict
        // is already made.
        if (imageWidth > imageHeight)
            std::swap(minWidth, minHeight);
        // A crop below the minimum leaves no choice: the box has only OK, and the answer is Skip
        // however it closes.
        if (context == EditorCrop) {
            MessageDlg(Format("Der gewählte Ausschnitt ist für das Format %s zu klein.\r\nDie Mindestgröße beträgt: "
                              "%dx%d \r\nGröße Ausschnitt: %dx%d ",
                              article.Name, minWidth, minHeight, imageWidth, imageHeight),
                       TMsgDlgType::Warning, mbOK);
            return Skip;
        }
        const QString text = QStringLiteral("Das Bild ") + fileName
            + Format(" ist für das Format %s zu klein.\r\nDie Mindestgröße beträgt: %dx%d \r\nGröße Bild: %dx%d ",
                     article.Name, minWidth, minHeight, imageWidth, imageHeight);
        // OK gives up this one image, and any other result ends the whole action. Continue cannot
        // come out of a TooSmall verdict.
        return MessageDlg(text, TMsgDlgType::Warning, mbOK | mbCancel) == mrOk ? Skip : Abort;
    }

    // Any verdict other than Fine and TooSmall ends up here and is treated as a loss of quality,
    // which the customer may accept.
    if (context == EditorCrop) {
        const int answer = MessageDlg(Format("Die Auflösung des markierten Ausschnitts führt bei dem Format %s zu "
                                             "Qualitätsverlusten. Wollen Sie das Bild trotzdem ausschneiden?",
                                             article.Name),
                                      TMsgDlgType::Information, mbYes | mbNo);
        // The editor's question has no Cancel, so whatever is not Yes becomes Skip and a crop does
        // not lead to Abort.
        return answer == mrYes ? Continue : Skip;
    }
    const QString question = context == ChangeFormat ? QStringLiteral("Wollen Sie das Format trotzdem ändern?")
                                                     : QStringLiteral("Wollen Sie das Bild trotzdem bestellen?");
    const QString text = QStringLiteral("Die Auflösung des Bildes ") + fileName
        + Format(" führt bei dem Format %s zu Qualitätsverlusten. ", article.Name) + question;
    switch (MessageDlg(text, TMsgDlgType::Information, mbYes | mbNo | mbCancel)) {
    case mrYes: return Continue;
    case mrNo: return Skip;
    // Cancel lands here, as does any result that is neither Yes nor No.
    default: return Abort;
    }
}

} // namespace pelvaro
