#pragma once

// Turns a choice made in one of the design step's choice lists, in the skin's
// tab control "tabLayout", in the canvas's menu or by a tile dropped on the
// canvas into a change of the open project: template layouts, backgrounds,
// own templates and borders, to the current page, to every page or to it and
// every following page; one undo step when the change stays on the current
// page; a progress window for long runs; the last choice for "Letzte Auswahl
// wiederholen"; the style combo and the lists kept in step with the page shown.
//
// The design step makes one with the frame, gives it its lists, style
// controller, definition, skin, command controller and category through the
// setters, calls Initialize once, and hands it the editing side of every
// workspace (SetLayoutEditorController). Nothing here is owned but the two
// last-choice holders, the border preview and a progress window while it shows.

#include "gui/skin/uskinvalues.h"
#include "plugin/common/gui/layouteditor/upagesofinterest.h"
#include "plugin/common/gui/konfiguration/upluginpagelayouttemplateiterator.h"

#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

class QObject;

namespace pelvaro {

class ILayoutAuswahlEditor;
class TFraPluginKonfigurationLayoutAuswahlBorderPreview;
class TFraPluginKonfigurationLayoutAuswahlBorderRecentlyUsed;
class TFraPluginKonfigurationLayoutAuswahlRecentlyUsed;
class TFraPluginKonfigurationLayoutCommandController;
class TFraPluginKonfigurationStyleAuswahlController;
class TFraPluginPageLayoutAuswahlLst;
class TFraPluginPageLayoutAuswahlLstBase;
class TFraPluginPageLayoutBackgroundAuswahlLst;
class TFraPluginPageLayoutBorderAuswahlLst;
class TFraPluginPageLayoutUserTemplateAuswahlLst;
class TFrmPluginStatus;
class TImageBorder;
class TImageBorderRepository;
class TPluginPageKinds;
class TPluginProduktKategorie;
class TPluginProjektDefinition;
class TPluginProjektPageLayout;
class TPluginProjektPageLayoutBackground;
class TPluginProjektUserTemplate;
class TSkinController;
class TSkinGuiPaintbox;
class TSkinTabControl;

class TFraPluginKonfigurationLayoutAuswahlController
{
public:
    static constexpr const char *TabControlName = "tabLayout";
    static constexpr const char *UserTemplateStyleId = "UT";

    TFraPluginKonfigurationLayoutAuswahlController();
    ~TFraPluginKonfigurationLayoutAuswahlController();
    TFraPluginKonfigurationLayoutAuswahlController(const TFraPluginKonfigurationLayoutAuswahlController &) = delete;
    TFraPluginKonfigurationLayoutAuswahlController &operator=(const TFraPluginKonfigurationLayoutAuswahlController &) =
        delete;

    QString ClassName() const { return QStringLiteral("TFraPluginKonfigurationLayoutAuswahlController"); }

    // What the design step gives (none owned).
    void SetLists(TFraPluginPageLayoutAuswahlLst *layouts, TFraPluginPageLayoutBackgroundAuswahlLst *backgrounds,
                  TFraPluginPageLayoutUserTemplateAuswahlLst *userTemplates, TFraPluginPageLayoutBorderAuswahlLst *borders);
    void SetStyleController(TFraPluginKonfigurationStyleAuswahlController *styles) { m_styles = styles; }
    void SetDefinition(TPluginProjektDefinition *definition) { m_definition = definition; }
    void SetSkinController(TSkinController *skin) { m_skin = skin; }
    void SetPaintBox(TSkinGuiPaintbox *paintBox) { m_paintBox = paintBox; }
    void SetCommandController(TFraPluginKonfigurationLayoutCommandController *commands) { m_commands = commands; }
    void SetProductCategory(const TPluginProduktKategorie *category) { m_category = category; }
    // The border catalogue; the process-wide one unless set.
    void SetBorderRepository(TImageBorderRepository *repository) { m_borders = repository; }
    // Without a skin controller (or besides it): the tab control to follow.
    void SetTabControl(TSkinTabControl *tabControl);

    // Wires the lists, holders, commands, the style combo and the tab control.
    void Initialize();
    // Follows the skin's "tabLayout" again (after every skin load).
    void RebindTabControl();
    void SetLayoutEditorController(ILayoutAuswahlEditor *editor);
    ILayoutAuswahlEditor *LayoutEditorController() const { return m_editor; }

    void ApplyLayout(const TPluginProjektPageLayout &templateLayout, const TPluginProjektPageLayoutSideTypes &sides,
                     TPagesOfInterest pages, int flags);
    void ApplyBackground(const TPluginProjektPageLayout &templateLayout,
                         const TPluginProjektPageLayoutBackground &background, bool toFollowingPages);
    void ApplyUserTemplate(const TPluginProjektUserTemplate &userTemplate, bool toFollowingPages);
    void ApplyBorder(const TImageBorder &border, const QString &parameterValue, TColor colour, TBorderTarget target);
    void ApplyProgress(int done, int total);

    void InitializeNewProject();
    void Refresh();
    void SyncStyle(const TPluginProjektPageLayout &page, TPluginProjektPageLayoutSideType side);
    void StyleChanged();
    void TabStateChanging(TSkinTabControl *tabControl, const QString &stateId, bool &allow);
    void TabStateActivated();
    void LayoutEditorDrop(QObject *canvas, QObject *source, int x, int y);
    void LayoutBackgroundRecentlyUsedClick();
    void BorderRecentlyUsedClick();
    void Reset();
    void UserTemplateSaved(const TPluginProjektUserTemplate &userTemplate);
    void FilterLayout(const TPluginProjektPageLayout &layout, bool &accept) const;
    void FilterUserTemplate(const TPluginProjektUserTemplate &userTemplate, bool &accept) const;
    void CheckLayoutAllowed(const TPluginProjektPageLayout &layout);
    void ApplySelected();
    void ApplySelectedForRemainingPages();
    void ApplyNextLayout();
    void ApplyPreviousLayout();
    void ApplySelectedBorder();
    void ApplySelectedBorderForCurrentPage();
    void ApplySelectedBorderForRemainingPages();
    void CustomBackgroundClick(bool toFollowingPages);
    void CustomBackgroundApplied();
    void CustomBackgroundFailed();
    void RememberBorder(const QString &borderId, const QString &parameterValue, TColor colour);
    void BorderPreviewChange(int action, const TImageBorder *border);
    void UpdateControlState();

    TFraPluginKonfigurationLayoutAuswahlRecentlyUsed &RecentlyUsed() const { return *m_recentlyUsed; }
    TFraPluginKonfigurationLayoutAuswahlBorderRecentlyUsed &BorderRecentlyUsed() const { return *m_borderRecentlyUsed; }
    TFraPluginKonfigurationLayoutAuswahlBorderPreview &BorderPreview() const { return *m_borderPreview; }
    // The progress window while a long change runs, else nullptr.
    TFrmPluginStatus *StatusWindow() const { return m_status.get(); }
    TSkinTabControl *TabControl() const { return m_tabControl; }

    // An automatic choice goes to every page while no page holds anything of the customer's.
    bool ApplyToAllPagesWhileEmpty = false;
    // The product's page kinds and the page shown (-1: none): the list offers
    // the page shown the layouts its kind takes only (a calendar's cover takes
    // cover layouts only). Unset: every one.
    const TPluginPageKinds *PageKinds = nullptr;
    std::function<int()> ShownPage;
    std::function<void()> OnLayoutApplied;
    std::function<void()> OnChanged;
    // (show dialog, to following pages, file name, done)
    std::function<void(bool showDialog, bool toFollowingPages, const QString &fileName, bool &done)> OnCustomBackground;

private:
    const TPluginProjektPageLayout *ShownTemplateLayout() const;
    // Whether a side of the page shown cannot be edited (a book's first and
    // last page): it takes no double-page layout.
    bool ShownPageHasLockedSide() const;
    // Whether the page shown takes the layout by its kind (PageKinds::PageTakesLayout).
    bool OfShownPagesKind(const TPluginProjektPageLayout &layout) const;
    // The layout list marks the layout the page shown carries.
    void MarkShownLayout();
    QString SelectedStyleId() const;
    // Fills the layout list again when the page shown is offered other layouts.
    void RefillLayoutsForShownPage();
    TImageBorderRepository &Borders() const;
    void ShowStatus(const QString &title);
    void LockPaintBox();
    void UnlockPaintBox();
    void SetStateButtonVisible(const QString &stateId, bool visible);
    void WireList(TFraPluginPageLayoutAuswahlLstBase *list);

    bool m_backgroundBusy = false;
    QPointer<TFraPluginPageLayoutAuswahlLst> m_layoutList;
    QPointer<TFraPluginPageLayoutBackgroundAuswahlLst> m_backgroundList;
    QPointer<TFraPluginPageLayoutUserTemplateAuswahlLst> m_userTemplateList;
    QPointer<TFraPluginPageLayoutBorderAuswahlLst> m_borderList;
    TFraPluginKonfigurationStyleAuswahlController *m_styles = nullptr;
    ILayoutAuswahlEditor *m_editor = nullptr;
    TPluginProjektDefinition *m_definition = nullptr;
    TSkinController *m_skin = nullptr;
    TSkinTabControl *m_tabControl = nullptr;
    std::unique_ptr<TFrmPluginStatus> m_status;
    TFraPluginKonfigurationLayoutCommandController *m_commands = nullptr;
    std::unique_ptr<TFraPluginKonfigurationLayoutAuswahlRecentlyUsed> m_recentlyUsed;
    std::unique_ptr<TFraPluginKonfigurationLayoutAuswahlBorderRecentlyUsed> m_borderRecentlyUsed;
    std::unique_ptr<TFraPluginKonfigurationLayoutAuswahlBorderPreview> m_borderPreview;
    TSkinGuiPaintbox *m_paintBox = nullptr;
    const TPluginProduktKategorie *m_category = nullptr;
    TImageBorderRepository *m_borders = nullptr;
};

} // namespace pelvaro
