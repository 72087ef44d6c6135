/*
 * Answers the canvas half of ILayoutAuswahlEditor by passing calls on to a layout editor canvas.
 * Without a canvas, queries give a null or default value and commands do nothing; SaveToLayout,
 * SetActiveSide, LoadShownPage and CreatePageUndo also need a page shown. Drops run the other way,
 * from the canvas through a handler set in the constructor to OnDrop.
 */
#include "ulayoutauswahlcanvaseditor.h"

#include "plugin/common/gui/layouteditor/ufralayouteditor.h"
#include "plugin/common/gui/layouteditor/ulayouteditorlayoutchange.h"
#include "plugin/common/gui/layouteditor/upluginimagearea.h"
#include "plugin/common/gui/layouteditor/upluginlayoutarea.h"
#include "plugin/common/model/upluginprojektpagelayout.h"

namespace pelvaro {

TLayoutAuswahlCanvasEditor::TLayoutAuswahlCanvasEditor(TFraLayoutEditor *canvas) : m_canvas(canvas)
{
    // The canvas has room for one drop handler, so a second editor on the same canvas would
    // replace this one.
    if (m_canvas)
        m_canvas->OnDrop = [this](TFraLayoutEditor &, QObject *source, int x, int y) {
            if (OnDrop)
                OnDrop(source, x, y);
        };
}

// The handler captures this object and must not stay behind after it. The canvas therefore has to
// live at least until here.
TLayoutAuswahlCanvasEditor::~TLayoutAuswahlCanvasEditor()
{
    if (m_canvas)
        m_canvas->OnDrop = nullptr;
}

void TLayoutAuswahlCanvasEditor::SaveToLayout()
{
    if (m_canvas && m_canvas->PageLayout)
        m_canvas->SaveToLayout();
}

TPluginProjektPageLayout *TLayoutAuswahlCanvasEditor::GetShownPageLayout() const
{
    return m_canvas ? m_canvas->PageLayout : nullptr;
}

TPluginProjektPageLayoutSideType TLayoutAuswahlCanvasEditor::GetActiveSide() const
{
    return m_canvas ? m_canvas->ActiveSide() : TPluginProjektPageLayoutSideType::stSingle;
}

void TLayoutAuswahlCanvasEditor::SetActiveSide(TPluginProjektPageLayoutSideType side)
{
    if (m_canvas && m_canvas->PageLayout)
        m_canvas->SetActiveSide(side);
}

void TLayoutAuswahlCanvasEditor::LoadShownPage()
{
    if (m_canvas && m_canvas->PageLayout)
        m_canvas->LoadLayout(m_canvas->PageLayout, m_canvas->Definition, m_canvas->ScreenResolution(), false);
}

void TLayoutAuswahlCanvasEditor::Repaint()
{
    if (m_canvas)
        m_canvas->Redraw(dfEditing);
}

TPluginProjektPageLayoutImageArea *TLayoutAuswahlCanvasEditor::GetSelectedImageArea() const
{
    // The cast gives null when the selected area's model area is of another type.
    TPluginImageArea *area = m_canvas ? m_canvas->GetSelectedImageArea() : nullptr;
    return area ? dynamic_cast<TPluginProjektPageLayoutImageArea *>(area->ModelArea) : nullptr;
}

void TLayoutAuswahlCanvasEditor::SelectModelArea(TPluginProjektPageLayoutImageArea *area)
{
    if (m_canvas && area)
        m_canvas->SelectModelArea(area);
}

TPluginProjektPageLayoutAreaBorder TLayoutAuswahlCanvasEditor::GetShownBorder(
    const TPluginProjektPageLayoutImageArea *area) const
{
    // What the canvas shows comes first, since SetShownBorder may have put a border there that the
    // model does not have. An area the canvas does not find gives its model border, or a default
    // one when area is null.
    if (auto *shown = m_canvas ? dynamic_cast<TPluginImageArea *>(m_canvas->FindArea(area)) : nullptr)
        return shown->Border;
    return area ? area->Border : TPluginProjektPageLayoutAreaBorder();
}

void TLayoutAuswahlCanvasEditor::SetShownBorder(const TPluginProjektPageLayoutImageArea *area,
                                                const TPluginProjektPageLayoutAreaBorder &border)
{
    if (auto *shown = m_canvas ? dynamic_cast<TPluginImageArea *>(m_canvas->FindArea(area)) : nullptr) {
        shown->SetBorder(border);
        m_canvas->Redraw(dfEditing);
    }
}

// Create the record before changing the page, since it keeps the page as it is now, and hand it to
// AddUndoAction. onUndone may be empty; whatever it captures has to live as long as the record.
std::unique_ptr<TLayoutEditorActionExternal> TLayoutAuswahlCanvasEditor::CreatePageUndo(int kind,
                                                                                       std::function<void()> onUndone)
{
    if (!m_canvas || !m_canvas->PageLayout)
        return nullptr;
    return std::make_unique<TLayoutEditorActionLayoutChange>(
        kind,
        [onUndone = std::move(onUndone)](TLayoutEditorActionLayoutChange &) {
            if (onUndone)
                onUndone();
        },
        m_canvas->PageLayout, m_canvas->Definition, m_canvas);
}

void TLayoutAuswahlCanvasEditor::AddUndoAction(std::unique_ptr<TLayoutEditorActionExternal> action)
{
    // Accepts the null that CreatePageUndo returns without a page, so callers can pass its result
    // straight on.
    if (m_canvas && action)
        m_canvas->AddUndoAction(std::move(action));
}

} // namespace pelvaro
