/*
 * Turns a text area's rich text into a cached bitmap and paints that bitmap, or a placeholder,
 * into the editor. Text comes in from the model through LoadFromModel and reaches SetText, where
 * the bitmap is built; BoundsChanged sends the same text through it again, because the bitmap has
 * the size of Bounds. DrawContent just reads the result, and SaveToModel copies text, alignment
 * and attributes back. While Loading is set, SetText neither reports a change nor lets a rendering
 * error out.
 */
#include "plugin/common/gui/layouteditor/uplugintextarea.h"

#include "plugin/common/gui/layouteditor/ulayoutareageometry.h"
#include "plugin/common/text/ulayouteditortextrenderer.h"

#include "system/uexception.h"
#include "system/ulogfile.h"

#include <QPainter>

namespace pelvaro {

using namespace layoutgeometry;


TPluginTextArea::TPluginTextArea(TPluginProjektPageLayoutArea *modelArea, const TAreaRect &bounds,
                                 const TAreaRect &pageRect, QPoint margin, int rotationDegrees, int zoomDivisor)
    : TPluginLayoutArea(modelArea, bounds, pageRect, margin, rotationDegrees, zoomDivisor)
{
    if (auto *model = GetModel()) {
        DefaultTextSize = model->DefaultTextSize;
        const int alignment = static_cast<int>(model->DefaultTextAlignment);
        // An alignment outside 0 to 2 falls back to 0, so a model value of 3 or -1 cannot reach
        // DefaultAlignment.
        DefaultAlignment = alignment >= 0 && alignment <= 2 ? static_cast<std::uint8_t>(alignment) : 0;
    }
    Placeholder.NormalColor = QColor(0xFF, 0xFF, 0xAA);    // $00AAFFFF
    Placeholder.HighlightColor = QColor(0xFF, 0xFF, 0xC8); // $00C8FFFF
    Placeholder.Alpha = 200;
    // Without the flag, SetText would call Changed while the object is still being constructed.
    Loading = true;
    SetText(QString());
    Loading = false;
}

TPluginProjektPageLayoutTextArea *TPluginTextArea::GetModel() const
{
    // Null when ModelArea is null or of another type, so callers have to test the result.
    return dynamic_cast<TPluginProjektPageLayoutTextArea *>(ModelArea);
}

void TPluginTextArea::SetText(const QString &rtfText)
{
    RtfText = rtfText;
    // Dropped first, so that empty text, empty bounds and a failed rendering all end with a null
    // bitmap, which DrawContent answers with the placeholder.
    TextBitmap = QImage();
    if (!RtfText.isEmpty() && !IsEmpty(Bounds)) {
        const QSize size(Width(Bounds), Height(Bounds));
        QImage rendered(size, QImage::Format_RGB888);
        TLayoutEditorTextRenderer renderer;
        renderer.BackgroundColor = TLayoutEditorTextRenderer::GetTransparentColor();
        renderer.VerticalAlignment = static_cast<int>(VerticalAlignment);
        try {
            // The image has the size of the area on screen, the layout size is multiplied by the
            // zoom divisor: an area of 200 x 100 with divisor 4 is laid out as 800 x 400.
            renderer.Execute(RtfText, rendered, size.width() * ZoomDivisor, size.height() * ZoomDivisor);
        } catch (const std::exception &e) {
            if (!Loading)
                throw;
            // A page with a text that cannot be read still opens: the text is
            // kept as it is and the area shows its placeholder.
            LogError(Format("%s.SetText: %s", ClassName(), ExceptionChainText(e)));
            return;
        }
        QImage keyed = rendered.convertToFormat(QImage::Format_ARGB32);
        // Pixels of exactly 254, 254, 254 become transparent, while pure white (255) stays opaque.
        // The comparison masks out alpha, which is 255 everywhere after the conversion from
        // RGB888.
        const QRgb key = qRgb(254, 254, 254);
        for (int y = 0; y < keyed.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(keyed.scanLine(y));
            for (int x = 0; x < keyed.width(); ++x)
                if ((line[x] & 0xFFFFFF) == (key & 0xFFFFFF))
                    line[x] = 0;
        }
        TextBitmap = keyed.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    if (!Loading)
        Changed(false);
}

void TPluginTextArea::BoundsChanged(const TAreaRect &, const TAreaRect &)
{
    SetText(RtfText);
}

void TPluginTextArea::LoadFromModel(TPluginProjektPageLayoutArea &modelArea)
{
    auto *model = dynamic_cast<TPluginProjektPageLayoutTextArea *>(&modelArea);
    if (!model)
        return;
    Loading = true;
    // Must be set before SetText, which hands it to the renderer.
    VerticalAlignment = model->AlignmentVertical;
    SetText(model->Text);
    TextAttributes.Assign(model->TextAttributes);
    Loading = false;
}

void TPluginTextArea::Clear()
{
    RtfText.clear();
    TextBitmap = QImage();
}

void TPluginTextArea::SaveToModel()
{
    auto *model = GetModel();
    if (!model)
        return;
    model->Text = RtfText;
    model->AlignmentVertical = VerticalAlignment;
    model->TextAttributes.Assign(TextAttributes);
}

void TPluginTextArea::DrawContent(QImage &work, bool selected, unsigned drawFlags)
{
    const TAreaRect local{0, 0, work.width(), work.height()};
    if (!TextBitmap.isNull()) {
        QPainter p(&work);
        p.drawImage(0, 0, TextBitmap);
        return;
    }
    if (drawFlags & dfContentOnly)
        return;
    Placeholder.Paint(work, local, (drawFlags & dfEditing) && selected, true);
    // Text that could not be rendered gets the placeholder without the caption, since the caption
    // invites the user to insert text that is already there.
    if (!HasText())
        DrawPlaceholderCaption(work, local, QStringLiteral("Text mit Doppelklick einfügen"), {9});
}

} // namespace pelvaro
