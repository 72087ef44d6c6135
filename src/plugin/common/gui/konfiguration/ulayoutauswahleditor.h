#pragma once

// What the layout choice controller needs of the design step's editing side:
// the visible canvas (the page shown, its active side, its selected picture,
// undo), the layout editor controller (pages, layout changes, own templates,
// thumbnails) and the background and border controllers. The design step
// gives the controller one object that answers these for the workspace it
// built; tests give a fake.

#include "gui/skin/uskinvalues.h"
#include "plugin/common/gui/layouteditor/upagesofinterest.h"
#include "plugin/common/gui/konfiguration/upluginpagelayouttemplateiterator.h"
#include "plugin/common/model/upluginprojekttypes.h"

#include <QString>
#include <functional>
#include <memory>

class QObject;

namespace pelvaro {

class TLayoutEditorActionExternal;
class TPluginProjektPageLayout;
class TPluginProjektPageLayoutAreaBorder;
class TPluginProjektPageLayoutBackground;
class TPluginProjektPageLayoutImageArea;
class TPluginProjektUserTemplate;

// Progress of a change over several pages: pages done, pages in all.
using TLayoutAuswahlProgress = std::function<void(int done, int total)>;

class ILayoutAuswahlEditor
{
public:
    virtual ~ILayoutAuswahlEditor() = default;

    // The visible canvas.
    virtual void SaveToLayout() = 0;
    // The page shown; nullptr while none is.
    virtual TPluginProjektPageLayout *GetShownPageLayout() const = 0;
    virtual TPluginProjektPageLayoutSideType GetActiveSide() const = 0;
    virtual void SetActiveSide(TPluginProjektPageLayoutSideType side) = 0;
    // Reads the page shown again from the model.
    virtual void LoadShownPage() = 0;
    virtual void Repaint() = 0;
    // The model area of the selected picture area; nullptr when none is selected.
    virtual TPluginProjektPageLayoutImageArea *GetSelectedImageArea() const = 0;
    virtual void SelectModelArea(TPluginProjektPageLayoutImageArea *area) = 0;
    // The border the canvas shows on the area of that model area, and a new one
    // for it (the model keeps its own).
    virtual TPluginProjektPageLayoutAreaBorder GetShownBorder(const TPluginProjektPageLayoutImageArea *area) const = 0;
    virtual void SetShownBorder(const TPluginProjektPageLayoutImageArea *area,
                                const TPluginProjektPageLayoutAreaBorder &border) = 0;
    // A page-wide undo record of the kind for the page shown (a copy of it);
    // onUndone runs after it was undone.
    virtual std::unique_ptr<TLayoutEditorActionExternal> CreatePageUndo(int kind, std::function<void()> onUndone) = 0;
    virtual void AddUndoAction(std::unique_ptr<TLayoutEditorActionExternal> action) = 0;

    // The pages.
    virtual int GetCurrentPageIndex() const = 0;
    virtual int GetPageCount() const = 0;
    virtual bool IsProjectEmpty() const = 0;
    virtual void ShowPage(int index) = 0;
    virtual void ChangeLayout(const TPluginProjektPageLayout &templateLayout,
                              const TPluginProjektPageLayoutSideTypes &sides,
                              TPluginProjektPageLayoutSideType activeSide, TPagesOfInterest pages, bool keepContent,
                              const TLayoutAuswahlProgress &progress) = 0;
    virtual void UpdateEditorThumbnails(int fromIndex) = 0;
    virtual void InsertUserTemplate(const TPluginProjektUserTemplate &userTemplate, bool toFollowingPages,
                                    const TLayoutAuswahlProgress &progress) = 0;
    // The background of the template layout on the side of the current page
    // (mode 1) or of it and every following page (mode 2); answers the mode
    // that was done in the end (0 nothing).
    virtual int ApplyTemplateBackground(const TPluginProjektPageLayout &templateLayout,
                                        const TPluginProjektPageLayoutBackground &background,
                                        TPluginProjektPageLayoutSideType side, int mode) = 0;
    // A border on the area (target 0), the current page (1) or it and every
    // following page (2); answers the target that was done in the end.
    virtual int ApplyImageBorder(TPluginProjektPageLayoutImageArea *area, TPluginProjektPageLayoutSideType side,
                                 const QString &borderId, const QString &parameterValue, TColor colour,
                                 TBorderTarget target) = 0;

    // Set by the controller: a tile dropped on the canvas, a page saved as own
    // template, "Letzte Auswahl wiederholen" of the canvas's menu.
    std::function<void(QObject *source, int x, int y)> OnDrop;
    std::function<void(const TPluginProjektUserTemplate &)> OnUserTemplateSaved;
    std::function<void()> OnApplyRecentLayout;
};

} // namespace pelvaro
