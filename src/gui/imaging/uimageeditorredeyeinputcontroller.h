#pragma once

// The red-eye tool: corrects red pixels inside the ellipse inscribed in the
// crop frame. The preview works on the cut-out area only; the picture itself
// changes once, when the dialog is confirmed.

#include "ufrmimageeditorredeye.h"
#include "uimageeditoreffectinputcontroller.h"

#include <QImage>
#include <QPointer>

namespace pelvaro {

class TImageEditorRedEyeInputController : public TImageEditorEffectInputController
{
public:
    TImageEditorRedEyeInputController();
    ~TImageEditorRedEyeInputController() override;
    static std::unique_ptr<TImageEditorEffectInputController> Create();

    void Start(QWidget *editor, ImageLibrary::TDecodedImage &image) override;
    void SetArea(const TImageRect &area, bool moving) override;
    void DrawPreview(const QRect &rect, QImage &bitmap) override;
    void AreaReleased() override {}
    void Cancel() override;

    TFrmImageEditorRedEye *Dialog() const { return m_dialog; }
    const QImage &CorrectedArea() const { return m_corrected; }

protected:
    void Apply() override;

private:
    void CutArea();
    void Preview();

    QImage m_cutOut;
    QImage m_corrected;
    TImageRect m_area;
    ImageLibrary::TDecodedImage *m_image = nullptr;
    // The picture's pixels, read once per tool: the picture does not change
    // while the tool is active (any change ends it).
    QImage m_pixels;
    QPointer<TFrmImageEditorRedEye> m_dialog;
};

} // namespace pelvaro
