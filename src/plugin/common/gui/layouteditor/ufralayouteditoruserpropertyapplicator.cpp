/*
 * Carries the changed entries of a property list over to the selected area of a canvas. Apply
 * notes the area's state, lets ApplyValues change canvas and model, then asks the editor for a
 * budget fault and takes everything back if there is one. ApplyValues collects position and size
 * in m_rect first, so that they reach the canvas in one call.
 */
#include "ufralayouteditoruserpropertyapplicator.h"

#include "plugin/common/gui/layouteditor/ufralayouteditor.h"
#include "plugin/common/gui/layouteditor/ulayouteditoraction.h"
#include "plugin/common/gui/layouteditor/upluginimagearea.h"
#include "plugin/common/gui/layouteditor/upluginprojektpagelayoutpropertydeskriptor.h"

namespace pelvaro {

void TFraLayoutEditorUserPropertyApplicator::Apply(TFraLayoutEditor &editor, int zoomDivisor,
                                                   TPluginProjektPageLayoutPropertyDeskriptor &descriptions)
{
    TPluginLayoutArea *area = editor.SelectedArea();
    if (!area || !area->ModelArea || zoomDivisor <= 0)
        return;
    // Sizes or a turn that leave the page more than its load takes go back.
    TLayoutEditorActionAreaBounds before(2, area->Bounds, area->GetImageBounds(), area);
    // The bounds action is handed only the two rectangles, so the angle is kept separately and put
    // back after the undo.
    const int rotationBefore = area->RotationDegrees;
    ApplyValues(editor, area, zoomDivisor, descriptions);
    if (const std::optional<TAreaBudgetFault> fault = editor.BudgetFault()) {
        before.Undo();
        if (area->RotationDegrees != rotationBefore)
            area->SetRotation(rotationBefore);
        editor.Redraw(dfEditing);
        editor.TellRefused(TFraLayoutEditor::NoRoomToGrow, *fault);
    }
}

void TFraLayoutEditorUserPropertyApplicator::ApplyValues(TFraLayoutEditor &editor, TPluginLayoutArea *area,
                                                         int zoomDivisor,
                                                         TPluginProjektPageLayoutPropertyDeskriptor &descriptions)
{
    TPluginProjektPageLayoutArea *model = area->ModelArea;
    const TAreaRect modelRect{model->Left, model->Top, model->Left + model->Width, model->Top + model->Height};
    m_rect = modelRect;
    for (const auto &d : descriptions.Items()) {
        if (!d->Changed)
            continue;
        bool ok = false;
        const int value = d->Value.toInt(&ok);
        switch (d->PropertyType) {
        case ptAreaLeft:
            if (ok) {
                // Right is computed before Left is overwritten, which keeps the width: 100 to 300
                // with 150 typed becomes 150 to 350. As width entries in turn keep Left, the order
                // of the entries does not matter.
                m_rect.Right = value + (m_rect.Right - m_rect.Left);
                m_rect.Left = value;
            }
            break;
        case ptAreaTop:
            if (ok) {
                m_rect.Bottom = value + (m_rect.Bottom - m_rect.Top);
                m_rect.Top = value;
            }
            break;
        case ptAreaWidth:
            if (ok)
                m_rect.Right = m_rect.Left + value;
            break;
        case ptAreaHeight:
            if (ok)
                m_rect.Bottom = m_rect.Top + value;
            break;
        case ptAreaRotation:
            if (ok)
                editor.SetSelectedAreaRotation(value);
            break;
        case ptImageAutoCorrection:
            if (auto *image = dynamic_cast<TPluginImageArea *>(area))
                image->Correction = d->Value.toString() == QLatin1String("Ein");
            break;
        default:
            break;
        }
    }
    // Without a new position or size the bounds stay untouched; angle and correction were already
    // applied in the loop.
    if (m_rect == modelRect)
        return;
    const TAreaRect reduced = TPluginProjektPageLayoutArea::DivideRect(m_rect, zoomDivisor);
    editor.SetSelectedAreaBounds(reduced);
    // The canvas holds the reduced rectangle; the model keeps what was typed,
    // which the canvas leaves alone on saving as long as the area is not moved
    // again. Where the canvas adjusted the area (an image's aspect ratio kept),
    // the model follows the canvas as after any other change.
    const TAreaRect shown = area->Bounds;
    const TAreaRect page = editor.PageRect;
    // Bounds include the page's offset on the canvas while reduced counts from the page corner, so
    // the offset is taken off before comparing.
    if (!(TAreaRect{shown.Left - page.Left, shown.Top - page.Top, shown.Right - page.Left, shown.Bottom - page.Top} == reduced))
        return;
    model->SetLeft(m_rect.Left);
    model->SetTop(m_rect.Top);
    model->Width = m_rect.Right - m_rect.Left;
    model->Height = m_rect.Bottom - m_rect.Top;
}

} // namespace pelvaro
