#pragma once

// The canvas half of what the layout choice controller asks of the editing
// side, answered by the visible layout editor canvas: the page shown, its
// active side, the selected picture and the border its area shows, page-wide
// undo records (TLayoutEditorActionLayoutChange) and tiles dropped on it. The
// design step derives from it and answers the page half (page changes, own
// templates, backgrounds, borders) through its layout editor controller.

#include "plugin/common/gui/konfiguration/ulayoutauswahleditor.h"

namespace pelvaro {

class TFraLayoutEditor;

class TLayoutAuswahlCanvasEditor : public ILayoutAuswahlEditor
{
public:
    // The visible canvas (not owned); its drops of tiles reach OnDrop.
    explicit TLayoutAuswahlCanvasEditor(TFraLayoutEditor *canvas);
    ~TLayoutAuswahlCanvasEditor() override;

    TFraLayoutEditor *Canvas() const { return m_canvas; }

    void SaveToLayout() override;
    TPluginProjektPageLayout *GetShownPageLayout() const override;
    TPluginProjektPageLayoutSideType GetActiveSide() const override;
    void SetActiveSide(TPluginProjektPageLayoutSideType side) override;
    void LoadShownPage() override;
    void Repaint() override;
    TPluginProjektPageLayoutImageArea *GetSelectedImageArea() const override;
    void SelectModelArea(TPluginProjektPageLayoutImageArea *area) override;
    TPluginProjektPageLayoutAreaBorder GetShownBorder(const TPluginProjektPageLayoutImageArea *area) const override;
    void SetShownBorder(const TPluginProjektPageLayoutImageArea *area,
                        const TPluginProjektPageLayoutAreaBorder &border) override;
    std::unique_ptr<TLayoutEditorActionExternal> CreatePageUndo(int kind, std::function<void()> onUndone) override;
    void AddUndoAction(std::unique_ptr<TLayoutEditorActionExternal> action) override;

private:
    TFraLayoutEditor *m_canvas;
};

} // namespace pelvaro
