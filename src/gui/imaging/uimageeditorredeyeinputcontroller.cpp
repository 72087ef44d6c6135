/*
 * Previews and applies red-eye removal for the framed part of a picture while the tool's dialog is
 * open. SetArea stores the frame and must come before Start, which takes the picture and cuts the
 * frame out of it. After that a new frame cuts again, and a slider change filters a fresh copy of
 * the cut-out. Confirming the dialog writes the last filtered copy back.
 */
#include "uimageeditorredeyeinputcontroller.h"

#include "ufrmimageeditorredeye.h"
#include "uimagefilter.h"

#include "system/image/uimagelibrary.h"

#include <QPainter>
#include <QSlider>

namespace pelvaro {

TImageEditorRedEyeInputController::TImageEditorRedEyeInputController() : m_dialog(new TFrmImageEditorRedEye) {}

TImageEditorRedEyeInputController::~TImageEditorRedEyeInputController()
{
    // ShowDialog can make the dialog a child of the editor, which may have deleted it already; the
    // QPointer is then null and the delete does nothing.
    delete m_dialog.data();
}

std::unique_ptr<TImageEditorEffectInputController> TImageEditorRedEyeInputController::Create()
{
    return std::make_unique<TImageEditorRedEyeInputController>();
}

void TImageEditorRedEyeInputController::CutArea()
{
    if (m_pixels.isNull())
        m_pixels = m_image->ToImage();
    const TImageRect a = Normalized(m_area);
    // Outside the picture the cut-out stays black; nothing there is written back.
    m_cutOut = m_pixels.copy(a.Left, a.Top, a.Width(), a.Height());
    m_corrected = m_cutOut.copy();
}

void TImageEditorRedEyeInputController::SetArea(const TImageRect &area, bool)
{
    CheckArea(area);
    m_area = area;
    if (m_image)
        CutArea();
    Preview();
}

void TImageEditorRedEyeInputController::Start(QWidget *editor, ImageLibrary::TDecodedImage &image)
{
    CheckArea(m_area);
    m_image = &image;
    CutArea();
    m_dialog->OnChange = [this] { Preview(); };
    ShowDialog(m_dialog, editor);
    Preview();
}

void TImageEditorRedEyeInputController::Preview()
{
    // Starts from the untouched cut-out each time, so corrections from earlier slider positions do
    // not add up.
    m_corrected = m_cutOut.copy();
    if (!m_corrected.isNull())
        TImageFilter::RedEye(m_corrected, m_dialog->TrackBar1->value());
    Repaint();
}

void TImageEditorRedEyeInputController::DrawPreview(const QRect &rect, QImage &bitmap)
{
    if (m_corrected.isNull() || rect.isEmpty())
        return;
    QPainter p(&bitmap);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // One pixel is trimmed from each side, so 40 x 30 shows its inner 38 x 28; a cut-out too small
    // for that is shown whole.
    const QRect inner = m_corrected.rect().adjusted(1, 1, -1, -1);
    p.drawImage(rect.normalized(), m_corrected, inner.isEmpty() ? m_corrected.rect() : inner);
    p.setBrush(Qt::NoBrush);
    p.setPen(Qt::red);
    p.drawEllipse(rect.normalized());
}

void TImageEditorRedEyeInputController::Cancel()
{
    CloseByEditor(m_dialog);
}

void TImageEditorRedEyeInputController::Apply()
{
    if (!m_image || m_corrected.isNull())
        return;
    QImage pixels = m_pixels.isNull() ? m_image->ToImage() : m_pixels;
    {
        QPainter p(&pixels);
        const TImageRect a = Normalized(m_area);
        p.drawImage(a.Left, a.Top, m_corrected);
    }
    const QString name = m_image->FileName();
    m_image->SetPixels(pixels);
    m_image->SetFileName(name);
    // The cached pixels are out of date now; a later CutArea reads the changed picture.
    m_pixels = QImage();
}

} // namespace pelvaro
