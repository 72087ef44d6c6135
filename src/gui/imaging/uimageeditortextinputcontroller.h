#pragma once

// The text tool: the customer types text into the crop frame. The preview is
// rendered at the frame's size in image pixels and stretched over the
// displayed picture; on "Text übernehmen" the text is written into the
// picture itself.

#include "ufrmimageeditortextinput.h"
#include "uimageeditoreffectinputcontroller.h"

#include <QFont>
#include <QImage>
#include <QPointer>

namespace pelvaro {

class TImageEditorTextInputController : public TImageEditorEffectInputController
{
public:
    TImageEditorTextInputController();
    ~TImageEditorTextInputController() override;
    static std::unique_ptr<TImageEditorEffectInputController> Create();

    void Start(QWidget *editor, ImageLibrary::TDecodedImage &image) override;
    void SetArea(const TImageRect &area, bool moving) override;
    void DrawPreview(const QRect &rect, QImage &bitmap) override;
    void AreaReleased() override;
    void Cancel() override;

    // The largest size (points, 0..200) at which a line of the font is less
    // than height pixels high; 0 when none is.
    static int FitFontSize(const QFont &font, int height);
    // Writes the dialog's text into rect of the bitmap: on white with the
    // caret "_" for the preview, plain for the picture.
    void RenderText(const QRect &rect, QImage &bitmap, bool caret, bool whiteBackground) const;
    // The dialog's font at its size, in pixels at 96 dots per inch, so the
    // preview and the picture get the same letters.
    QFont MakeFont() const;

    TFrmImageEditorTextInput *Dialog() const { return m_dialog; }
    const QImage &Preview() const { return m_preview; }

protected:
    void Apply() override;

private:
    void Rerender();

    ImageLibrary::TDecodedImage *m_image = nullptr;
    QPointer<TFrmImageEditorTextInput> m_dialog;
    TImageRect m_area;
    QImage m_preview;
};

} // namespace pelvaro
