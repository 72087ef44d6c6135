/*
 * Renders the text typed in the tool's dialog, first as a preview and at the end into the picture,
 * both through RenderText. SetArea comes before Start: it builds the preview at the frame's size,
 * and Start picks the first font size from the preview's height. A change in the dialog or a
 * release of the mouse renders the preview again and asks for a repaint.
 */
#include "uimageeditortextinputcontroller.h"

#include "ufrmimageeditortextinput.h"

#include "system/image/uimagelibrary.h"

#include <QFontMetrics>
#include <QPainter>
#include <cmath>

namespace pelvaro {

namespace {

// Points to pixels at 96 dots per inch.
int PointsToPixels(int points)
{
    return static_cast<int>(std::lround(points * 96.0 / 72.0));
}

QFont SizedFont(QFont font, int points)
{
    // 12 points give 16 pixels. Qt refuses a pixel size of 0, so 0 points, which FitFontSize can
    // return, still give a font of one pixel.
    font.setPixelSize(std::max(1, PointsToPixels(points)));
    return font;
}

} // namespace

TImageEditorTextInputController::TImageEditorTextInputController() : m_dialog(new TFrmImageEditorTextInput) {}

TImageEditorTextInputController::~TImageEditorTextInputController()
{
    delete m_dialog.data();
}

std::unique_ptr<TImageEditorEffectInputController> TImageEditorTextInputController::Create()
{
    return std::make_unique<TImageEditorTextInputController>();
}

QFont TImageEditorTextInputController::MakeFont() const
{
    QFont font(m_dialog->GetFontName());
    font.setStyle(m_dialog->GetFontStyle());
    font.setBold(m_dialog->GetFontBold());
    return SizedFont(font, m_dialog->GetFontSize());
}

int TImageEditorTextInputController::FitFontSize(const QFont &font, int height)
{
    // Counting down makes the first match the largest size; a line exactly as high as the frame is
    // already too big.
    for (int points = 200; points > 0; --points) {
        if (QFontMetrics(SizedFont(font, points)).height() < height)
            return points;
    }
    return 0;
}

void TImageEditorTextInputController::SetArea(const TImageRect &area, bool moving)
{
    CheckArea(area);
    // A move keeps the frame's size, so the preview stays valid and only the position is stored. A
    // resize needs a new bitmap, at least 1 x 1 because a QImage with a zero side is null.
    if (!moving) {
        const TImageRect a = Normalized(area);
        m_preview = QImage(std::max(1, a.Width()), std::max(1, a.Height()), QImage::Format_RGB888);
        RenderText(m_preview.rect(), m_preview, true, true);
    }
    m_area = area;
}

void TImageEditorTextInputController::Start(QWidget *editor, ImageLibrary::TDecodedImage &image)
{
    CheckArea(m_area);
    m_image = &image;
    m_dialog->OnChange = [this] { Rerender(); };
    m_dialog->SelectFontSize(FitFontSize(MakeFont(), m_preview.height()));
    ShowDialog(m_dialog, editor);
    m_dialog->FocusText();
}

void TImageEditorTextInputController::Rerender()
{
    if (!m_preview.isNull())
        RenderText(m_preview.rect(), m_preview, true, true);
    Repaint();
}

void TImageEditorTextInputController::AreaReleased()
{
    // Focus comes first because the caret is drawn only while the text has it.
    m_dialog->FocusText();
    Rerender();
}

void TImageEditorTextInputController::DrawPreview(const QRect &rect, QImage &bitmap)
{
    if (m_preview.isNull() || rect.isEmpty())
        return;
    QPainter p(&bitmap);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(rect.normalized(), m_preview);
}

void TImageEditorTextInputController::Cancel()
{
    CloseByEditor(m_dialog);
}

void TImageEditorTextInputController::RenderText(const QRect &rect, QImage &bitmap, bool caret, bool whiteBackground) const
{
    QPainter p(&bitmap);
    if (whiteBackground)
        p.fillRect(bitmap.rect(), Qt::white);
    p.setBrush(Qt::NoBrush);
    const QFont font = MakeFont();
    p.setFont(font);
    p.setPen(m_dialog->GetColor());
    const QFontMetrics fm(font);
    const int h = fm.height();
    const int W = rect.width();
    const int H = rect.height();
    const QStringList lines = m_dialog->GetLines();
    const int count = m_dialog->GetLineCount();
    for (int i = 0; i < count; ++i) {
        QString text = i < lines.size() ? lines.at(i) : QString();
        if (caret && i == count - 1 && m_dialog->IsTextFocused())
            text += QLatin1Char('_');
        const int w = fm.horizontalAdvance(text);
        int x = 0, y = 0, cx = 0, cy = 0;
        qreal angle = 0;
        switch (m_dialog->Direction()) {
        case TFrmImageEditorTextInput::BottomUp:
            // Turned by -90 degrees, a line runs up from the bottom edge and the lines stack to
            // the right: with h = 20 they start at x = 0, 20, 40.
            x = i * h;
            y = H;
            angle = -90;
            break;
        case TFrmImageEditorTextInput::TopDown:
            // Turned by 90 degrees, a line's cell lies to the left of x, so the clip begins one
            // line height before it: with W = 300 and h = 20 the first line turns about x = 300
            // and is clipped from 280.
            x = W - i * h;
            y = 0;
            cx = x - h;
            angle = 90;
            break;
        default:
            y = i * h;
            if (m_dialog->Alignment() == TFrmImageEditorTextInput::AlignRight)
                x = W - w;
            else if (m_dialog->Alignment() == TFrmImageEditorTextInput::AlignCenter)
                x = static_cast<int>(std::lround(W / 2.0 - w / 2.0));
            // A centred or right-aligned line wider than the frame would start outside it
            // (right-aligned, W = 100 and w = 140 give -40); it starts at 0 and is cut at the
            // right.
            x = std::max(x, 0);
            cx = x;
            cy = y;
        }
        // The text's cell starts at (x, y); turned text turns about that point.
        p.save();
        p.setClipRect(QRect(QPoint(rect.left() + cx, rect.top() + cy), rect.bottomRight()));
        p.translate(rect.left() + x, rect.top() + y);
        p.rotate(angle);
        p.drawText(0, fm.ascent(), text);
        p.restore();
    }
}

void TImageEditorTextInputController::Apply()
{
    if (!m_image)
        return;
    QImage pixels = m_image->ToImage();
    const TImageRect a = Normalized(m_area);
    // The rectangle is in picture pixels and the font has a pixel size, so the letters come out as
    // large as in the preview.
    RenderText(QRect(a.Left, a.Top, a.Width(), a.Height()), pixels, false, false);
    const QString name = m_image->FileName();
    m_image->SetPixels(pixels);
    m_image->SetFileName(name);
}

} // namespace pelvaro
