/*
 * Turns a choice in the layout, background, own template and border lists into a change of the
 * editor's pages, with undo steps, wait cursor and progress window. Lists, commands, style
 * selector and skin have to be assigned before Initialize, which connects their callbacks; the
 * editor is connected by its own setter. The applying methods save the canvas into the page model
 * before they change it, and remember the customer's choice for a later repeat. Style and tab
 * state steer each other: the own templates' style belongs to "layoutUser", the other styles to
 * "layout".
 */
#include "ufrapluginkonfigurationlayoutauswahlcontroller.h"

#include "gui/skin/uskinguicontrols.h"
#include "gui/skin/uskinguipaintbox.h"
#include "gui/skin/uskintabcontrol.h"
#include "gui/skin/uskintabcontrolfactory.h"
#include "gui/uguivalidator.h"
#include "gui/umessagedlg.h"
#include "plugin/common/borders/uimageborder.h"
#include "plugin/common/borders/uimageborderrepository.h"
#include "plugin/common/gui/konfiguration/ufrapluginkonfigurationlayoutauswahlborderpreview.h"
#include "plugin/common/gui/konfiguration/ufrapluginkonfigurationlayoutauswahlborderrecentlyused.h"
#include "plugin/common/gui/konfiguration/ufrapluginkonfigurationlayoutauswahlrecentlyused.h"
#include "plugin/common/gui/konfiguration/ufrapluginkonfigurationlayoutcommandcontroller.h"
#include "plugin/common/gui/konfiguration/ufrapluginpagelayoutauswahllst.h"
#include "plugin/common/gui/konfiguration/ufrapluginpagelayoutbackgroundauswahllst.h"
#include "plugin/common/gui/konfiguration/ufrapluginpagelayoutborderauswahllst.h"
#include "plugin/common/gui/konfiguration/ufrapluginpagelayoutusertemplateauswahllst.h"
#include "plugin/common/gui/konfiguration/ulayoutauswahleditor.h"
#include "plugin/common/gui/layouteditor/ulayouteditoraction.h"
#include "plugin/common/gui/ufraimagepreview.h"
#include "plugin/common/gui/ufrapluginkonfigurationstyleauswahlcontroller.h"
#include "plugin/common/gui/ufrmpluginstatus.h"
#include "plugin/common/model/upluginproduktkategorie.h"
#include "plugin/common/model/upluginpagekinds.h"
#include "plugin/common/model/upluginprojektdefinition.h"
#include "plugin/common/model/upluginprojektpagelayout.h"
#include "plugin/common/model/upluginprojektusertemplate.h"
#include "system/ucursorsetter.h"
#include "system/uexception.h"
#include "system/uexceptionhandler.h"

#include <cmath>

namespace pelvaro {

namespace {

using AuswahlST = TPluginProjektPageLayoutSideType;

// The comparisons with these ids ignore case, so "LayoutUser" reported by the tab control is
// recognised as well.
const QString kAuswahlStateLayout = QStringLiteral("layout");
const QString kAuswahlStateLayoutUser = QStringLiteral("layoutUser");
const QString kAuswahlStateBackground = QStringLiteral("background");
const QString kAuswahlStateBorder = QStringLiteral("border");

// InitializeNewProject passes this set to name the sides itself; a drop, a command or a repeat
// passes an empty set together with the active side.
TPluginProjektPageLayoutSideTypes auswahlAllSides(TPluginProjektPageLayoutSideMode mode)
{
    TPluginProjektPageLayoutSideTypes sides;
    for (AuswahlST type : GetSideTypes(mode))
        sides.insert(type);
    return sides;
}

// Null when the page has no side of this type; the callers check for it. The side stays owned by
// the page, so the pointer must not be kept across a change of the page.
const TPluginProjektPageLayoutSide *auswahlSideOf(const TPluginProjektPageLayout &page, AuswahlST type)
{
    for (const auto &side : page.Sides)
        if (side->SideType == type)
            return side.get();
    return nullptr;
}

} // namespace

// The records and the preview exist from the start, so Reset and RememberBorder work before
// Initialize; their OnChange is connected there, and until then they refresh no commands.
TFraPluginKonfigurationLayoutAuswahlController::TFraPluginKonfigurationLayoutAuswahlController()
    : m_recentlyUsed(std::make_unique<TFraPluginKonfigurationLayoutAuswahlRecentlyUsed>()),
      m_borderRecentlyUsed(std::make_unique<TFraPluginKonfigurationLayoutAuswahlBorderRecentlyUsed>()),
      m_borderPreview(std::make_unique<TFraPluginKonfigurationLayoutAuswahlBorderPreview>())
{
}

// Takes back callbacks that capture this from the tab control, the lists, the style selector and
// the editor. Those objects must therefore still exist when the controller is destroyed.
TFraPluginKonfigurationLayoutAuswahlController::~TFraPluginKonfigurationLayoutAuswahlController()
{
    if (m_tabControl) {
        m_tabControl->OnStateChanging = nullptr;
        m_tabControl->OnStateActivated = nullptr;
    }
    // The lists may outlive the controller: they report to nobody now.
    for (TFraPluginPageLayoutAuswahlLstBase *list : std::initializer_list<TFraPluginPageLayoutAuswahlLstBase *>{
             m_layoutList, m_backgroundList, m_userTemplateList, m_borderList})
        if (list) {
            list->OnClick = nullptr;
            list->OnRecentlyUsed = nullptr;
            list->OnPopupDismissed = nullptr;
        }
    if (m_layoutList) {
        m_layoutList->OnFilter = nullptr;
        m_layoutList->OnCheck = nullptr;
        m_layoutList->OnApply = nullptr;
    }
    if (m_backgroundList) {
        m_backgroundList->OnApply = nullptr;
        m_backgroundList->OnCustom = nullptr;
    }
    if (m_userTemplateList) {
        m_userTemplateList->OnFilter = nullptr;
        m_userTemplateList->OnApply = nullptr;
    }
    if (m_borderList) {
        m_borderList->OnApply = nullptr;
        m_borderList->OnPreview = nullptr;
    }
    if (m_styles)
        m_styles->OnChange = nullptr;
    if (m_editor) {
        m_editor->OnDrop = nullptr;
        m_editor->OnUserTemplateSaved = nullptr;
        m_editor->OnApplyRecentLayout = nullptr;
    }
}

// Stores the pointers without taking ownership; each may be null. The callbacks are attached by
// Initialize, so a list set after it stays unconnected until Initialize runs again.
void TFraPluginKonfigurationLayoutAuswahlController::SetLists(TFraPluginPageLayoutAuswahlLst *layouts,
                                                              TFraPluginPageLayoutBackgroundAuswahlLst *backgrounds,
                                                              TFraPluginPageLayoutUserTemplateAuswahlLst *userTemplates,
                                                              TFraPluginPageLayoutBorderAuswahlLst *borders)
{
    m_layoutList = layouts;
    m_backgroundList = backgrounds;
    m_userTemplateList = userTemplates;
    m_borderList = borders;
}

// An assigned repository takes precedence over the shared instance.
TImageBorderRepository &TFraPluginKonfigurationLayoutAuswahlController::Borders() const
{
    return m_borders ? *m_borders : TImageBorderRepository::Instance();
}

// A click on a tile refreshes the commands and nothing else; the change of a page comes through
// the list's OnApply.
void TFraPluginKonfigurationLayoutAuswahlController::WireList(TFraPluginPageLayoutAuswahlLstBase *list)
{
    if (!list)
        return;
    list->OnClick = [this](TFraPluginPageLayoutAuswahlLstBase *) { UpdateControlState(); };
}

// Connects what has been assigned so far and skips what is null. Running it again replaces the
// callbacks, it does not add a second set.
void TFraPluginKonfigurationLayoutAuswahlController::Initialize()
{
    RebindTabControl();
    m_recentlyUsed->OnChange = [this] { UpdateControlState(); };
    m_borderRecentlyUsed->OnChange = [this] { UpdateControlState(); };
    // Layouts, backgrounds and own templates share one record of the last choice, hence one
    // handler for the three lists; borders have a record and a handler of their own.
    auto recent = [this](TFraPluginPageLayoutAuswahlLstBase *) { LayoutBackgroundRecentlyUsedClick(); };
    if (m_layoutList) {
        m_layoutList->OnFilter = [this](const TPluginProjektPageLayout &l, bool &accept) { FilterLayout(l, accept); };
        m_layoutList->OnCheck = [this](const TPluginProjektPageLayout &l) {
            try {
                CheckLayoutAllowed(l);
            } catch (const EAbort &) {
                // refused: the mark goes back to what the page carries
                MarkShownLayout();
                // Passed on, because OnCheck has no result: returning normally would look like
                // consent to the list.
                throw;
            }
        };
        m_layoutList->OnApply = [this](const TPluginProjektPageLayout &l, const TPluginProjektPageLayoutSideTypes &s,
                                       TPagesOfInterest p, int f) { ApplyLayout(l, s, p, f); };
        m_layoutList->OnRecentlyUsed = recent;
        // a menu closed without a choice leaves the mark on the page's layout
        m_layoutList->OnPopupDismissed = [this](TFraPluginPageLayoutAuswahlLstBase *) { MarkShownLayout(); };
        WireList(m_layoutList);
    }
    if (m_backgroundList) {
        m_backgroundList->OnApply = [this](const TPluginProjektPageLayout &l, const TPluginProjektPageLayoutBackground &b,
                                           bool onward) { ApplyBackground(l, b, onward); };
        m_backgroundList->OnCustom = [this](bool onward) { CustomBackgroundClick(onward); };
        m_backgroundList->OnRecentlyUsed = recent;
        WireList(m_backgroundList);
    }
    if (m_userTemplateList) {
        m_userTemplateList->OnFilter = [this](const TPluginProjektUserTemplate &t, bool &accept) {
            FilterUserTemplate(t, accept);
        };
        m_userTemplateList->OnApply = [this](const TPluginProjektUserTemplate &t, bool onward) {
            ApplyUserTemplate(t, onward);
        };
        m_userTemplateList->OnRecentlyUsed = recent;
        WireList(m_userTemplateList);
    }
    if (m_borderList) {
        m_borderList->OnApply = [this](const TImageBorder &b, const QString &v, TColor c, TBorderTarget t) {
            ApplyBorder(b, v, c, t);
        };
        m_borderList->OnRecentlyUsed = [this](TFraPluginPageLayoutAuswahlLstBase *) { BorderRecentlyUsedClick(); };
        m_borderList->OnPreview = [this](int action, const TImageBorder *b) { BorderPreviewChange(action, b); };
        WireList(m_borderList);
    }
    // The commands name no list. ApplySelected and its companions find out for themselves which
    // list is visible and has something selected.
    if (m_commands) {
        m_commands->OnApplySelected = [this](TFraPluginCommandDispatcher *) { ApplySelected(); };
        m_commands->OnApplySelectedForRemainingPages = [this](TFraPluginCommandDispatcher *) {
            ApplySelectedForRemainingPages();
        };
        m_commands->OnApplyRecent = [this](TFraPluginCommandDispatcher *) { LayoutBackgroundRecentlyUsedClick(); };
        m_commands->OnApplyNextLayout = [this](TFraPluginCommandDispatcher *) { ApplyNextLayout(); };
        m_commands->OnApplyPreviousLayout = [this](TFraPluginCommandDispatcher *) { ApplyPreviousLayout(); };
        m_commands->OnApplySelectedBorder = [this](TFraPluginCommandDispatcher *) { ApplySelectedBorder(); };
        m_commands->OnApplySelectedBorderForCurrentPage = [this](TFraPluginCommandDispatcher *) {
            ApplySelectedBorderForCurrentPage();
        };
        m_commands->OnApplySelectedBorderForRemainingPages = [this](TFraPluginCommandDispatcher *) {
            ApplySelectedBorderForRemainingPages();
        };
        m_commands->OnBorderApplyRecent = [this](TFraPluginCommandDispatcher *) { BorderRecentlyUsedClick(); };
    }
    if (m_styles)
        m_styles->OnChange = [this] { StyleChanged(); };
}

// OnStateChanging prepares the list and the buttons of the coming state, OnStateActivated
// refreshes the commands. With null the controller works without tabs, as each use of the tab
// control checks the pointer.
void TFraPluginKonfigurationLayoutAuswahlController::SetTabControl(TSkinTabControl *tabControl)
{
    m_tabControl = tabControl;
    if (!m_tabControl)
        return;
    m_tabControl->OnStateChanging = [this](TSkinTabControl *tc, const QString &id, bool &allow) {
        TabStateChanging(tc, id, allow);
    };
    m_tabControl->OnStateActivated = [this](TSkinTabControl *, const QString &) { TabStateActivated(); };
}

// Without a skin the present tab control is kept. With a skin whose lookup yields no
// TSkinControllerTabControl, null is set and the tab handling is off.
void TFraPluginKonfigurationLayoutAuswahlController::RebindTabControl()
{
    if (!m_skin)
        return;
    auto *tab = dynamic_cast<TSkinControllerTabControl *>(m_skin->GetTabControl(QString::fromLatin1(TabControlName), true));
    SetTabControl(tab ? &tab->TabControl() : nullptr);
}

// The editor's callbacks are attached here and not in Initialize, so an editor may be set before
// or after it. While it is null, the applying methods return at once.
void TFraPluginKonfigurationLayoutAuswahlController::SetLayoutEditorController(ILayoutAuswahlEditor *editor)
{
    m_editor = editor;
    if (!m_editor)
        return;
    m_editor->OnDrop = [this](QObject *source, int x, int y) { LayoutEditorDrop(nullptr, source, x, y); };
    m_editor->OnUserTemplateSaved = [this](const TPluginProjektUserTemplate &t) { UserTemplateSaved(t); };
    m_editor->OnApplyRecentLayout = [this] { LayoutBackgroundRecentlyUsedClick(); };
}

// Calls must balance and may nest: ApplyBackground holds the lock while the ApplyLayout it calls
// takes and releases one more.
void TFraPluginKonfigurationLayoutAuswahlController::LockPaintBox()
{
    if (m_paintBox)
        m_paintBox->BeginUpdate();
}

void TFraPluginKonfigurationLayoutAuswahlController::UnlockPaintBox()
{
    if (m_paintBox)
        m_paintBox->EndUpdate();
}

// The window lives as long as m_status: a second call replaces the first window, and ApplyProgress
// reports only while one exists.
void TFraPluginKonfigurationLayoutAuswahlController::ShowStatus(const QString &title)
{
    m_status = std::make_unique<TFrmPluginStatus>();
    m_status->ShowStatus(title, QString());
}

// A change too short for a status window reports nothing, and a total of 0 is turned away before
// the division. Example: 1 of 4 gives 25; 1 of 8 gives 12.5, which std::nearbyint rounds to the
// even 12 in the default rounding mode.
void TFraPluginKonfigurationLayoutAuswahlController::ApplyProgress(int done, int total)
{
    if (!m_status || total <= 0)
        return;
    m_status->SetStatus(Format("Element %d von %d", done, total));
    m_status->SetProgress(static_cast<int>(std::nearbyint(100.0 * done / total)));
}

// The page's side carries just the id of its layout; the definition supplies the template behind
// it, with its style and backgrounds. Null without editor, definition, shown page or a side of the
// active type.
const TPluginProjektPageLayout *TFraPluginKonfigurationLayoutAuswahlController::ShownTemplateLayout() const
{
    if (!m_editor || !m_definition)
        return nullptr;
    const TPluginProjektPageLayout *page = m_editor->GetShownPageLayout();
    const TPluginProjektPageLayoutSide *side = page ? auswahlSideOf(*page, m_editor->GetActiveSide()) : nullptr;
    return side ? m_definition->FindPageLayout(side->LayoutId) : nullptr;
}

QString TFraPluginKonfigurationLayoutAuswahlController::SelectedStyleId() const
{
    const TPluginProduktLayoutStyle *style = m_styles ? m_styles->GetSelectedStyle() : nullptr;
    return style ? style->Id : QString();
}

// Applying a layout from the list, a drop, a command, a repeat or ApplyBackground ends up here.
// The flags decide what goes with it: recording the choice, an undo step, keeping the content,
// refreshing the thumbnails, and whether an error is shown or raised.
void TFraPluginKonfigurationLayoutAuswahlController::ApplyLayout(const TPluginProjektPageLayout &templateLayout,
                                                                 const TPluginProjektPageLayoutSideTypes &sides,
                                                                 TPagesOfInterest pages, int flags)
{
    using namespace LayoutApplyFlags;
    if (!m_editor)
        return;
    // A layout of another kind than the page shown's (a cover's on a month,
    // "Letzte Auswahl wiederholen" included) never reaches it, nor any page
    // from it; chosen for more pages it goes to those of its kind only.
    if ((pages == TPagesOfInterest::poiCurrentPage || pages == TPagesOfInterest::poiAutomatic)
        && !OfShownPagesKind(templateLayout))
        return;
    const ICursorSetterPtr busy = TCursorSetter::Create(Qt::WaitCursor);
    if (pages == TPagesOfInterest::poiAutomatic) {
        // what the customer has just put on the canvas counts as well
        if (ApplyToAllPagesWhileEmpty)
            m_editor->SaveToLayout();
        // The automatic choice is settled before the tests below, which know the explicit values
        // only. With ApplyToAllPagesWhileEmpty set, a project reported as empty gets the layout on
        // all its pages; otherwise the page shown alone gets it.
        pages = ApplyToAllPagesWhileEmpty && m_editor->IsProjectEmpty() ? TPagesOfInterest::poiAll
                                                                        : TPagesOfInterest::poiCurrentPage;
    }
    // Only the current page, and it already has this layout on the side shown: nothing to do.
    if (pages == TPagesOfInterest::poiCurrentPage) {
        const TPluginProjektPageLayout *page = m_editor->GetShownPageLayout();
        const TPluginProjektPageLayoutSide *side = page ? auswahlSideOf(*page, m_editor->GetActiveSide()) : nullptr;
        // An empty id does not count as equal, so a layout without one is applied each time.
        // Leaving here happens before the record and the undo step, both of which stay as they
        // were.
        if (side && !templateLayout.Id.isEmpty() && side->LayoutId == templateLayout.Id)
            return;
    }
    // The record gets the definition's own object, found by its id, and not the reference passed
    // in, whose lifetime is unknown here.
    if ((flags & UserChoice) && m_definition)
        m_recentlyUsed->Update(TFraPluginKonfigurationLayoutAuswahlRecentlyUsed::KindLayout,
                               m_definition->FindPageLayout(templateLayout.Id));
    std::unique_ptr<TLayoutEditorActionExternal> undo;
    try {
        // The order matters: first the canvas goes into the page model, then the undo step is
        // created from that state, then the pages change. Created earlier, the undo step would
        // lack the customer's latest edits.
        m_editor->SaveToLayout();
        LockPaintBox();
        // Undoes the lock and closes the status window on each way out of the try block. As
        // unwinding comes before the handlers, a message box below no longer finds this method's
        // lock or the progress window in place.
        struct Unlock
        {
            TFraPluginKonfigurationLayoutAuswahlController *self;
            ~Unlock()
            {
                self->UnlockPaintBox();
                self->m_status.reset();
            }
        } unlock{this};
        const AuswahlST activeSide = m_editor->GetActiveSide();
        // The window appears when at least two pages follow the one shown. Example with 10 pages,
        // counted from 0: at index 7 the difference is 3 and it opens, at index 8 it is 2 and it
        // does not.
        if ((flags & UserChoice) && pages != TPagesOfInterest::poiCurrentPage
            && m_editor->GetPageCount() - m_editor->GetCurrentPageIndex() > 2)
            ShowStatus(QStringLiteral("Layout ändern"));
        // While ApplyBackground is at work it holds an undo step of its own; a second one would
        // make the customer undo twice for one choice.
        if ((flags & RecordUndo) && !m_backgroundBusy)
            undo = m_editor->CreatePageUndo(0, [this] { Refresh(); });
        m_editor->ChangeLayout(templateLayout, sides, activeSide, pages, (flags & KeepContent) != 0,
                               [this](int done, int total) { ApplyProgress(done, total); });
        if (flags & RefreshThumbs)
            m_editor->UpdateEditorThumbnails(m_editor->GetCurrentPageIndex());
        // The side remembered before the change becomes active again, so that the customer goes on
        // working where the layout was chosen.
        if (flags & UserChoice)
            m_editor->SetActiveSide(activeSide);
        // Handed over after the change has gone through, so a failed one leaves no step in the
        // undo list; the handler below discards it instead.
        if (undo)
            m_editor->AddUndoAction(std::move(undo));
        if (OnLayoutApplied)
            OnLayoutApplied();
    } catch (const EAbort &) {
        throw;
    } catch (const std::exception &e) {
        if (undo)
            undo->Discard();
        const QString text =
            QStringLiteral("Es ist ein Fehler beim Initialisieren des Layouts aufgetreten: \r\n\r\n") + ExceptionMessage(e);
        // Without UserChoice the caller gets the error as an exception with the same text, as
        // InitializeNewProject does, which passes no flags.
        if (!(flags & UserChoice))
            throw Exception(text);
        MessageDlg(text, TMsgDlgType::Error, mbOK);
    }
    // Also reached after an error shown in the message box, since some pages may have been changed
    // by then.
    if (OnChanged)
        OnChanged();
    m_editor->Repaint();
}

// One side with Enabled off is enough. A side the page does not have is skipped and does not count
// as locked.
bool TFraPluginKonfigurationLayoutAuswahlController::ShownPageHasLockedSide() const
{
    const TPluginProjektPageLayout *page = m_editor && m_definition ? m_editor->GetShownPageLayout() : nullptr;
    if (!page)
        return false;
    for (AuswahlST type : GetSideTypes(m_definition->Sided))
        if (const TPluginProjektPageLayoutSide *side = auswahlSideOf(*page, type); side && !side->Enabled)
            return true;
    return false;
}

// The restriction needs PageKinds, ShownPage and a definition; when one is missing, or ShownPage
// returns a negative number, any layout is accepted.
bool TFraPluginKonfigurationLayoutAuswahlController::OfShownPagesKind(const TPluginProjektPageLayout &layout) const
{
    if (!PageKinds || !ShownPage || !m_definition)
        return true;
    const int shown = ShownPage();
    return shown < 0 || PageKinds->PageTakesLayout(*m_definition, layout, shown);
}

// Brings the list's mark back to the layout the page really has, after a refused choice, a closed
// menu or a repeat. When that layout can't be determined, the mark stays where it is and just the
// commands are refreshed.
void TFraPluginKonfigurationLayoutAuswahlController::MarkShownLayout()
{
    if (m_layoutList)
        if (const TPluginProjektPageLayout *shown = ShownTemplateLayout())
            m_layoutList->SelectLayout(shown->Id, false);
    UpdateControlState();
}

// Validate is given the condition that has to hold, hence the negated tests. Two rules are
// checked: no double-page layout while a side is locked, and no other layout on a locked first
// page. Without a page shown there is nothing to refuse.
void TFraPluginKonfigurationLayoutAuswahlController::CheckLayoutAllowed(const TPluginProjektPageLayout &layout)
{
    if (!m_editor || !m_definition)
        return;
    const TPluginProjektPageLayout *page = m_editor->GetShownPageLayout();
    if (!page)
        return;
    if (ShownPageHasLockedSide())
        TGuiValidator::Validate(layout.GetSided() != TPluginProjektPageLayoutSideMode::smDouble, nullptr,
                                TMsgDlgType::Warning,
                                QStringLiteral("Das Doppelseitenlayout kann nicht eingefügt werden, da nur eine "
                                               "Seite bearbeitbar ist."));
    const auto &defaults = m_definition->DefaultLayout;
    // With the lock on and FirstPageId "A", page index 0 takes "A" and refuses "B"; from index 1
    // on both pass.
    TGuiValidator::Validate(!(defaults.FirstPageLocked && layout.Id != defaults.FirstPageId
                              && m_editor->GetCurrentPageIndex() == 0),
                            nullptr, TMsgDlgType::Warning,
                            QStringLiteral("Das Layout auf der ersten Seite kann bei diesem Produkt nicht geändert werden."));
}

// A background belongs to a layout. When the side shown has another one, that layout is put on
// first with its content kept, and the background follows. Both count as one change with one undo
// step, which finish adds or discards.
void TFraPluginKonfigurationLayoutAuswahlController::ApplyBackground(const TPluginProjektPageLayout &templateLayout,
                                                                     const TPluginProjektPageLayoutBackground &background,
                                                                     bool toFollowingPages)
{
    using RU = TFraPluginKonfigurationLayoutAuswahlRecentlyUsed;
    if (!m_editor || !m_definition || !m_editor->GetShownPageLayout())
        return;
    // Keeps the inner ApplyLayout from adding its own undo step. finish has to clear the flag on
    // each way out, or later layout changes would be recorded without undo.
    m_backgroundBusy = true;
    LockPaintBox();
    std::unique_ptr<TLayoutEditorActionExternal> undo;
    int lastMode = 0;
    // The page shown took the background's layout: a change the customer sees
    // even when the background itself was already shown or then refused.
    bool layoutChanged = false;
    // Result 1 of ApplyTemplateBackground keeps the undo step. Result 0 keeps it when the layout
    // changed and the following pages were not meant, and discards it otherwise; other results
    // discard it. Example: the layout was exchanged but the background gave 0 on a single page, so
    // the customer can still undo the layout.
    auto finish = [&] {
        if (undo) {
            if (lastMode == 1 || (lastMode == 0 && layoutChanged && !toFollowingPages)) {
                m_editor->AddUndoAction(std::move(undo));
            } else {
                undo->Discard();
                undo.reset();
            }
        }
        m_editor->Repaint();
        m_backgroundBusy = false;
        UnlockPaintBox();
    };
    try {
        const AuswahlST sideType = m_editor->GetActiveSide();
        const TPluginProjektPageLayoutSide *side = auswahlSideOf(*m_editor->GetShownPageLayout(), sideType);
        if (!side || templateLayout.Id != side->LayoutId) {
            // Kind 0 as in ApplyLayout, because the layout changes too; the other branch uses 2,
            // where the layout stays.
            undo = m_editor->CreatePageUndo(0, [this] { Refresh(); });
            // Copied as text, because ApplyLayout may replace the side the pointer refers to. Page
            // and side are therefore fetched again after the call.
            const QString layoutBefore = side ? side->LayoutId : QString();
            ApplyLayout(templateLayout, {},
                        toFollowingPages ? TPagesOfInterest::poiCurrentAndFollowing : TPagesOfInterest::poiCurrentPage,
                        LayoutApplyFlags::UserChoice | LayoutApplyFlags::KeepContent);
            const TPluginProjektPageLayout *shown = m_editor->GetShownPageLayout();
            const TPluginProjektPageLayoutSide *now = shown ? auswahlSideOf(*shown, sideType) : nullptr;
            // ApplyLayout may return without a change, for a layout of another kind for instance,
            // or show its error itself. The comparison of the ids tells whether the page really
            // took the layout.
            layoutChanged = now && now->LayoutId != layoutBefore;
            const TPluginProjektPageLayout *held = m_definition->FindPageLayout(templateLayout.Id);
            // Layout and background are recorded one after the other, so that a repeat can put on
            // both together. A layout the definition does not know leads to null for the
            // background too.
            m_recentlyUsed->Update(RU::KindLayout, held);
            m_recentlyUsed->Update(RU::KindBackgroundOfLayout, held ? held->FindBackground(background.Id) : nullptr);
        } else {
            undo = m_editor->CreatePageUndo(2, [this] { Refresh(); });
            const TPluginProjektPageLayout *held = m_definition->FindPageLayout(templateLayout.Id);
            m_recentlyUsed->Update(RU::KindBackground, held ? held->FindBackground(background.Id) : nullptr);
        }
        m_editor->SaveToLayout();
        const AuswahlST activeSide = m_editor->GetActiveSide();
        const ICursorSetterPtr busy = TCursorSetter::Create(Qt::WaitCursor);
        lastMode = m_editor->ApplyTemplateBackground(templateLayout, background, activeSide, toFollowingPages ? 2 : 1);
        // The page is loaded again when the background call reports something other than 0. The
        // side was noted before, as it is set once more after the loading.
        if (lastMode != 0)
            m_editor->LoadShownPage();
        m_editor->SetActiveSide(activeSide);
    } catch (...) {
        // Needed for exceptions of any type: the flag and the lock are plain calls here, with no
        // object to release them during unwinding.
        finish();
        throw;
    }
    finish();
}

// Pastes one of the customer's own templates into the page shown or also the following ones.
// Unlike ApplyLayout it shows no message: an error discards the undo step and goes on to the
// caller.
void TFraPluginKonfigurationLayoutAuswahlController::ApplyUserTemplate(const TPluginProjektUserTemplate &userTemplate,
                                                                       bool toFollowingPages)
{
    if (!m_editor)
        return;
    const ICursorSetterPtr busy = TCursorSetter::Create(Qt::WaitCursor);
    const QString styleId = SelectedStyleId();
    // Pasting may change the style; the layout list is not refilled meanwhile.
    if (m_styles)
        m_styles->OnChange = nullptr;
    // Runs on each way out. The former style is selected while OnChange is still empty, so
    // StyleChanged does not refill the layout list; only then is the callback connected again. The
    // flag locked prevents an EndUpdate without its BeginUpdate when SaveToLayout throws first.
    struct Restore
    {
        TFraPluginKonfigurationLayoutAuswahlController *self;
        QString styleId;
        bool locked = false;
        ~Restore()
        {
            if (locked)
                self->UnlockPaintBox();
            if (self->m_styles) {
                self->m_styles->SelectStyle(styleId);
                self->m_styles->OnChange = [s = self] { s->StyleChanged(); };
            }
            self->m_status.reset();
        }
    } restore{this, styleId};
    // Saved before the undo step is created, as in ApplyLayout, so that undoing brings back the
    // latest edits as well.
    m_editor->SaveToLayout();
    const AuswahlST activeSide = m_editor->GetActiveSide();
    LockPaintBox();
    restore.locked = true;
    m_recentlyUsed->Update(TFraPluginKonfigurationLayoutAuswahlRecentlyUsed::KindUserTemplate, &userTemplate);
    std::unique_ptr<TLayoutEditorActionExternal> undo = m_editor->CreatePageUndo(3, [this] { Refresh(); });
    // The same threshold as in ApplyLayout: at least two pages have to follow before a progress
    // window is worth showing.
    if (toFollowingPages && m_editor->GetPageCount() - m_editor->GetCurrentPageIndex() > 2)
        ShowStatus(QStringLiteral("Vorlage einfügen"));
    try {
        m_editor->InsertUserTemplate(userTemplate, toFollowingPages,
                                     [this](int done, int total) { ApplyProgress(done, total); });
    } catch (...) {
        if (undo)
            undo->Discard();
        throw;
    }
    m_editor->SetActiveSide(activeSide);
    if (OnChanged)
        OnChanged();
    if (undo)
        m_editor->AddUndoAction(std::move(undo));
    m_editor->Repaint();
}

// Applies a border to the selected picture, the page or the remaining pages. With btSelectedImage
// a picture must be selected; for the other targets the area may be null. A selected background
// does not count as a picture.
void TFraPluginKonfigurationLayoutAuswahlController::ApplyBorder(const TImageBorder &border,
                                                                 const QString &parameterValue, TColor colour,
                                                                 TBorderTarget target)
{
    if (!m_editor || !m_editor->GetShownPageLayout())
        return;
    TPluginProjektPageLayoutImageArea *area = m_editor->GetSelectedImageArea();
    if (area && area->IsBackground())
        area = nullptr;
    if (!area && target == TBorderTarget::btSelectedImage)
        return;
    std::unique_ptr<TLayoutEditorActionExternal> undo;
    LockPaintBox();
    try {
        m_editor->SaveToLayout();
        const AuswahlST activeSide = m_editor->GetActiveSide();
        undo = m_editor->CreatePageUndo(4, [this] { Refresh(); });
        m_borderRecentlyUsed->Update(&border, parameterValue, colour);
        // Ends a running preview before the border is applied. Otherwise the restore that comes
        // when the finger leaves the list would put the old border over the new one.
        m_borderPreview->Change(2, nullptr, m_editor);
        const ICursorSetterPtr busy = TCursorSetter::Create(Qt::WaitCursor);
        // An empty value and clNone stand for the border's own defaults. The record above keeps
        // them as passed in, so a repeat resolves them again. Example: clNone with a default
        // colour of red applies red, while the record still says clNone.
        const QString value = parameterValue.isEmpty() ? border.Parameter.DefaultValue : parameterValue;
        const TColor shade = colour == clNone ? border.DefaultColor : colour;
        const int lastTarget = m_editor->ApplyImageBorder(area, activeSide, border.Id, value, shade, target);
        // Shows the page again from the model; side and selection are then set once more, so that
        // the customer finds the same picture selected.
        m_editor->ShowPage(m_editor->GetCurrentPageIndex());
        m_editor->SetActiveSide(activeSide);
        if (area)
            m_editor->SelectModelArea(area);
        // Results 0 and 1 keep the undo step, 2 and above discard it.
        if (lastTarget < 2) {
            m_editor->AddUndoAction(std::move(undo));
        } else {
            undo->Discard();
            undo.reset();
        }
    } catch (const EAbort &) {
    } catch (const std::exception &e) {
        if (undo)
            undo->Discard();
        // Errors are reported here and not passed on, and an EAbort ends silently. The method then
        // runs on to the unlock below, which pairs with the lock taken before the try block.
        HandleException(QStringLiteral("Fehler beim Ändern der Rahmeneinstellungen."), e);
    }
    UnlockPaintBox();
}

// Gives a new project its default layouts. Without flags nothing is recorded for a repeat, no undo
// step arises and errors reach the caller. When the list has no layout to select, the pages stay
// as they are.
void TFraPluginKonfigurationLayoutAuswahlController::InitializeNewProject()
{
    if (!m_layoutList || !m_definition)
        return;
    if (m_tabControl)
        m_tabControl->ActivateState(kAuswahlStateLayout);
    m_layoutList->SelectLayout(m_definition->DefaultLayout.AnyPageId, true);
    TPluginProjektPageLayout *selected = m_layoutList->GetSelectedLayout();
    if (!selected)
        return;
    const TPluginProjektPageLayoutSideTypes sides = auswahlAllSides(m_definition->Sided);
    // The layout for all pages comes first; the other way round it would overwrite the first
    // page's own layout.
    ApplyLayout(*selected, sides, TPagesOfInterest::poiAll, 0);
    const QString firstPage = m_definition->DefaultLayout.FirstPageId;
    if (!firstPage.isEmpty()) {
        // Applied to the current page, so the first page has to be the one shown at this moment.
        // If the list does not hold the layout, the page keeps the general one.
        if (TPluginProjektPageLayout *first = m_layoutList->FindLayout(firstPage))
            ApplyLayout(*first, sides, TPagesOfInterest::poiCurrentPage, 0);
        m_layoutList->SelectLayout(firstPage, true);
    }
}

// Brings the controls in line with the page shown, also after an undo. The style comes first
// because the list is filtered by it, and the mark last because its tile has to be in the list by
// then.
void TFraPluginKonfigurationLayoutAuswahlController::Refresh()
{
    const TPluginProjektPageLayout *templateLayout = ShownTemplateLayout();
    if (m_editor && m_editor->GetShownPageLayout())
        SyncStyle(*m_editor->GetShownPageLayout(), m_editor->GetActiveSide());
    RefillLayoutsForShownPage();
    if (m_layoutList && templateLayout)
        m_layoutList->SelectLayout(templateLayout->Id, false);
    // Filled here only while visible; otherwise TabStateChanging fills it when its tab is opened.
    if (m_backgroundList && m_backgroundList->isVisible() && templateLayout)
        m_backgroundList->Fill(*templateLayout);
    if (OnChanged)
        OnChanged();
}

// Compares the layouts the filter lets through with the tiles present, by id and order, and fills
// the list only when they differ. Example: tiles A, B, C and a page with a locked side that rules
// out the double-page layout B: two against three, so it is filled anew. The own templates' style
// leaves the list alone.
void TFraPluginKonfigurationLayoutAuswahlController::RefillLayoutsForShownPage()
{
    if (!m_layoutList || !m_definition || SelectedStyleId() == QLatin1String(UserTemplateStyleId))
        return;
    QList<const TPluginProjektPageLayout *> offered;
    for (const auto &layout : m_definition->PageLayouts) {
        bool accept = true;
        FilterLayout(*layout, accept);
        if (accept)
            offered.append(layout.get());
    }
    // The sizes are compared first, which also keeps the index into offered within range in the
    // loop.
    bool same = offered.size() == m_layoutList->TileCount();
    for (int i = 0; same && i < m_layoutList->TileCount(); ++i)
        same = m_layoutList->Tile(i)->DataAs<TPluginProjektPageLayout>()->Id == offered[i]->Id;
    if (!same)
        m_layoutList->Fill(m_definition->PageLayouts);
}

// The style is looked for in three places: the own templates' style when the side's template is in
// that list, else the style of the side's layout, else the one noted on the page. It is selected
// only when it differs, which spares a needless StyleChanged.
void TFraPluginKonfigurationLayoutAuswahlController::SyncStyle(const TPluginProjektPageLayout &page,
                                                               TPluginProjektPageLayoutSideType sideType)
{
    if (!m_styles)
        return;
    QString wanted = page.StyleId;
    const TPluginProjektPageLayoutSide *side = auswahlSideOf(page, sideType);
    if (side && !side->UserTemplateId.isEmpty() && m_userTemplateList
        && m_userTemplateList->ContainsTemplate(side->UserTemplateId))
        wanted = QString::fromLatin1(UserTemplateStyleId);
    else if (const TPluginProjektPageLayout *t = side && m_definition ? m_definition->FindPageLayout(side->LayoutId) : nullptr)
        wanted = t->StyleId;
    if (SelectedStyleId() != wanted)
        m_styles->SelectStyle(wanted);
}

// Fills the layout list for the new style and switches between "layout" and "layoutUser". The
// switch happens only when the counterpart is active, so a customer on the background or border
// tab stays there.
void TFraPluginKonfigurationLayoutAuswahlController::StyleChanged()
{
    if (!m_styles || !m_styles->GetSelectedStyle())
        return;
    const ICursorSetterPtr busy = TCursorSetter::Create(Qt::WaitCursor);
    const bool own = SelectedStyleId() == QLatin1String(UserTemplateStyleId);
    if (!own) {
        if (m_layoutList && m_definition) {
            m_layoutList->Fill(m_definition->PageLayouts);
            m_layoutList->SelectFirst();
        }
        if (m_tabControl && m_tabControl->GetActiveStateName().compare(kAuswahlStateLayoutUser, Qt::CaseInsensitive) == 0)
            m_tabControl->ActivateState(kAuswahlStateLayout);
    } else if (m_tabControl && m_tabControl->GetActiveStateName().compare(kAuswahlStateLayout, Qt::CaseInsensitive) == 0) {
        m_tabControl->ActivateState(kAuswahlStateLayoutUser);
    }
    UpdateControlState();
}

// States without a button are passed over. The loop goes on after a match, so several states with
// the same id are treated alike.
void TFraPluginKonfigurationLayoutAuswahlController::SetStateButtonVisible(const QString &stateId, bool visible)
{
    if (!m_tabControl)
        return;
    for (const auto &state : m_tabControl->States)
        if (state->Id.compare(stateId, Qt::CaseInsensitive) == 0 && state->Button())
            state->Button()->SetVisible(visible);
}

// Prepares the state about to be shown; the permission parameter is left untouched, so no switch
// is refused here. "layout" and "layoutUser" take turns: the button of the one is shown and the
// other's hidden.
void TFraPluginKonfigurationLayoutAuswahlController::TabStateChanging(TSkinTabControl *, const QString &stateId,
                                                                      bool &)
{
    if (stateId.compare(kAuswahlStateBackground, Qt::CaseInsensitive) == 0) {
        // The backgrounds offered depend on the layout of the page shown, so they are filled at
        // each opening. Without such a layout the list keeps its contents.
        if (const TPluginProjektPageLayout *t = ShownTemplateLayout(); t && m_backgroundList)
            m_backgroundList->Fill(*t);
    } else if (stateId.compare(kAuswahlStateLayout, Qt::CaseInsensitive) == 0) {
        SetStateButtonVisible(kAuswahlStateLayout, true);
        SetStateButtonVisible(kAuswahlStateLayoutUser, false);
    } else if (stateId.compare(kAuswahlStateLayoutUser, Qt::CaseInsensitive) == 0) {
        SetStateButtonVisible(kAuswahlStateLayoutUser, true);
        SetStateButtonVisible(kAuswahlStateLayout, false);
        if (m_userTemplateList)
            m_userTemplateList->Refresh();
    } else if (stateId.compare(kAuswahlStateBorder, Qt::CaseInsensitive) == 0) {
        // Borders are fetched at each opening, narrowed by the category's border set; without a
        // category an empty set name is passed.
        const ICursorSetterPtr busy = TCursorSetter::Create(Qt::WaitCursor);
        if (m_borderList)
            m_borderList->Fill(Borders().GetBorders(), m_category ? m_category->BorderSet : QString());
    }
}

void TFraPluginKonfigurationLayoutAuswahlController::TabStateActivated()
{
    UpdateControlState();
}

// Finds out by the tile's parent list what was dropped; the position plays no part. Other drag
// sources, pictures from the file browser for instance, are no TFraImagePreview and are left
// alone.
void TFraPluginKonfigurationLayoutAuswahlController::LayoutEditorDrop(QObject *, QObject *source, int, int)
{
    auto *tile = qobject_cast<TFraImagePreview *>(source);
    if (!tile)
        return;
    try {
        if (m_layoutList && m_layoutList->isAncestorOf(tile)) {
            // Dropped layouts use the automatic page choice, so in a project still empty they may
            // reach all pages.
            if (auto *layout = tile->DataAs<TPluginProjektPageLayout>())
                ApplyLayout(*layout, {}, TPagesOfInterest::poiAutomatic, LayoutApplyFlags::FromList);
        } else if (m_userTemplateList && m_userTemplateList->isAncestorOf(tile)) {
            if (auto *t = tile->DataAs<TPluginProjektUserTemplate>())
                m_userTemplateList->ApplyTemplate(*t);
        } else if (m_backgroundList && m_backgroundList->isAncestorOf(tile)) {
            if (auto *b = tile->DataAs<TPluginProjektPageLayoutBackground>())
                m_backgroundList->Select(*b, false);
        } else if (m_borderList && m_borderList->isAncestorOf(tile)) {
            if (auto *b = tile->DataAs<TImageBorder>())
                m_borderList->Select(*b, QString(), clNone, TBorderTarget::btSelectedImage);
        }
    } catch (const ApplicationException &e) {
        // An ApplicationException gets the method's name added; exceptions of other types pass
        // unchanged.
        throw CreateFmt("Error in %s.LayoutEditorDrop", e, ClassName());
    }
}

// Repeats the last layout, background, own template or custom background. The order of the
// branches counts, since a layout may be recorded with or without a background. A refusal ends
// silently, other errors are raised with the method's name.
void TFraPluginKonfigurationLayoutAuswahlController::LayoutBackgroundRecentlyUsedClick()
{
    TFraPluginKonfigurationLayoutAuswahlRecentlyUsed &last = *m_recentlyUsed;
    last.BeginReplay();
    // Ends the replay on each way out. An exception leaving a destructor would terminate the
    // program, so an error while marking is logged instead.
    struct End
    {
        TFraPluginKonfigurationLayoutAuswahlController &self;
        TFraPluginKonfigurationLayoutAuswahlRecentlyUsed &last;
        ~End()
        {
            last.EndReplay();
            // done, refused or nothing to do: the list marks what the page carries
            try {
                self.MarkShownLayout();
            } catch (const std::exception &e) {
                LogException(QStringLiteral("MarkShownLayout"), e);
            }
        }
    } end{*this, last};
    try {
        // A repeat does not come through the list's OnCheck, so the same rules are tested here
        // before anything changes.
        if (last.Layout)
            CheckLayoutAllowed(*last.Layout);
        if (last.Layout && !last.Background) {
            ApplyLayout(*last.Layout, {}, TPagesOfInterest::poiAutomatic, LayoutApplyFlags::FromList);
        } else if (last.Layout && last.Background) {
            ApplyBackground(*last.Layout, *last.Background, false);
        } else if (last.Background) {
            const TPluginProjektPageLayout *t = ShownTemplateLayout();
            // The remembered background may come from another layout than the page's, so its id is
            // looked up in the layout shown now.
            const TPluginProjektPageLayoutBackground *b = t ? t->FindBackground(last.Background->Id) : nullptr;
            // The lines below dereference t and b and rely on Validate not returning when the
            // background was not found.
            TGuiValidator::Validate(b != nullptr, nullptr, TMsgDlgType::Warning,
                                    QStringLiteral("Der Hintergrund ist für das Layout auf dieser Seite nicht verfügbar."));
            ApplyBackground(*t, *b, false);
        } else if (last.UserTemplate) {
            ApplyUserTemplate(*last.UserTemplate, false);
        } else if (last.CustomBackground && OnCustomBackground) {
            bool done = false;
            OnCustomBackground(false, false, QString(), done);
        }
    } catch (const EAbort &) {
    } catch (const std::exception &e) {
        throw CreateFmt("%s.LayoutBackgroundRecentlyUsedClick", e, ClassName());
    }
}

// Goes to the selected picture, even when the border was last applied to a whole page. Without a
// recorded border nothing happens.
void TFraPluginKonfigurationLayoutAuswahlController::BorderRecentlyUsedClick()
{
    TFraPluginKonfigurationLayoutAuswahlBorderRecentlyUsed &last = *m_borderRecentlyUsed;
    last.BeginReplay();
    struct End
    {
        TFraPluginKonfigurationLayoutAuswahlBorderRecentlyUsed &last;
        ~End() { last.EndReplay(); }
    } end{last};
    if (last.Border) {
        // A copy for the duration of the call: should the record be cleared or replaced meanwhile,
        // the border in use stays valid.
        const TImageBorder border = *last.Border;
        ApplyBorder(border, last.ParameterValue, last.Color, TBorderTarget::btSelectedImage);
    }
}

// Forgets the last choices of both kinds. Clearing the border record fires OnChange, which
// refreshes the commands once Initialize has run.
void TFraPluginKonfigurationLayoutAuswahlController::Reset()
{
    m_recentlyUsed->Clear();
    m_borderRecentlyUsed->Clear();
}

void TFraPluginKonfigurationLayoutAuswahlController::UserTemplateSaved(const TPluginProjektUserTemplate &userTemplate)
{
    if (m_userTemplateList)
        m_userTemplateList->AddTemplate(userTemplate);
}

// Can turn accept from true to false but not back, so an earlier refusal stands.
// RefillLayoutsForShownPage uses it as well, and its comparison with the tiles holds only if the
// list filters by the same rules.
void TFraPluginKonfigurationLayoutAuswahlController::FilterLayout(const TPluginProjektPageLayout &layout,
                                                                  bool &accept) const
{
    accept = accept && layout.StyleId == SelectedStyleId() && OfShownPagesKind(layout)
        // a double-page layout is offered only where both sides take it
        && !(layout.GetSided() == TPluginProjektPageLayoutSideMode::smDouble && ShownPageHasLockedSide());
}

// Offers the templates made for this very definition; without a definition none is accepted.
void TFraPluginKonfigurationLayoutAuswahlController::FilterUserTemplate(const TPluginProjektUserTemplate &userTemplate,
                                                                        bool &accept) const
{
    accept = accept && m_definition && userTemplate.ProjectTemplate == m_definition->Id;
}

// The first visible list with a selection wins, in the order layouts, backgrounds, own templates.
// A layout uses the automatic page choice, the other two are applied to the current page.
void TFraPluginKonfigurationLayoutAuswahlController::ApplySelected()
{
    if (m_layoutList && m_layoutList->isVisible() && m_layoutList->GetSelectedLayout())
        ApplyLayout(*m_layoutList->GetSelectedLayout(), {}, TPagesOfInterest::poiAutomatic, LayoutApplyFlags::FromList);
    else if (m_backgroundList && m_backgroundList->isVisible() && m_backgroundList->SelectedTile())
        m_backgroundList->Apply(TPagesOfInterest::poiCurrentPage);
    else if (m_userTemplateList && m_userTemplateList->isVisible() && m_userTemplateList->SelectedTile())
        m_userTemplateList->Apply(TPagesOfInterest::poiCurrentPage);
}

// Picks the list as ApplySelected does, but the page choice is fixed: the current and the
// following pages, whether or not the project is still empty.
void TFraPluginKonfigurationLayoutAuswahlController::ApplySelectedForRemainingPages()
{
    if (m_layoutList && m_layoutList->isVisible() && m_layoutList->GetSelectedLayout())
        ApplyLayout(*m_layoutList->GetSelectedLayout(), {}, TPagesOfInterest::poiCurrentAndFollowing,
                    LayoutApplyFlags::FromList);
    else if (m_backgroundList && m_backgroundList->isVisible() && m_backgroundList->SelectedTile())
        m_backgroundList->Apply(TPagesOfInterest::poiCurrentAndFollowing);
    else if (m_userTemplateList && m_userTemplateList->isVisible() && m_userTemplateList->SelectedTile())
        m_userTemplateList->Apply(TPagesOfInterest::poiCurrentAndFollowing);
}

// Saved first, because the list is handed the page model and not the canvas to find the neighbour.
// Direction 0 is the next layout, 1 the previous one.
void TFraPluginKonfigurationLayoutAuswahlController::ApplyNextLayout()
{
    if (!m_editor || !m_layoutList || !m_editor->GetShownPageLayout())
        return;
    m_editor->SaveToLayout();
    m_layoutList->ApplyNeighbour(0, *m_editor->GetShownPageLayout(), m_editor->GetActiveSide());
}

void TFraPluginKonfigurationLayoutAuswahlController::ApplyPreviousLayout()
{
    if (!m_editor || !m_layoutList || !m_editor->GetShownPageLayout())
        return;
    m_editor->SaveToLayout();
    m_layoutList->ApplyNeighbour(1, *m_editor->GetShownPageLayout(), m_editor->GetActiveSide());
}

// The three border commands differ in their target alone. A border selected in a hidden list is
// ignored, so the command can't apply something the customer does not see.
void TFraPluginKonfigurationLayoutAuswahlController::ApplySelectedBorder()
{
    if (m_borderList && m_borderList->isVisible() && m_borderList->GetSelectedBorder())
        m_borderList->Apply(TBorderTarget::btSelectedImage);
}

void TFraPluginKonfigurationLayoutAuswahlController::ApplySelectedBorderForCurrentPage()
{
    if (m_borderList && m_borderList->isVisible() && m_borderList->GetSelectedBorder())
        m_borderList->Apply(TBorderTarget::btCurrentPage);
}

void TFraPluginKonfigurationLayoutAuswahlController::ApplySelectedBorderForRemainingPages()
{
    if (m_borderList && m_borderList->isVisible() && m_borderList->GetSelectedBorder())
        m_borderList->Apply(TBorderTarget::btRemainingPages);
}

// done starts as false, so a host that leaves it untouched counts as a failure, and the record
// then holds no custom background to repeat.
void TFraPluginKonfigurationLayoutAuswahlController::CustomBackgroundClick(bool toFollowingPages)
{
    if (!OnCustomBackground)
        return;
    bool done = false;
    OnCustomBackground(true, toFollowingPages, QString(), done);
    if (done)
        CustomBackgroundApplied();
    else
        CustomBackgroundFailed();
}

void TFraPluginKonfigurationLayoutAuswahlController::CustomBackgroundApplied()
{
    m_recentlyUsed->SetCustomBackground(true);
}

void TFraPluginKonfigurationLayoutAuswahlController::CustomBackgroundFailed()
{
    m_recentlyUsed->SetCustomBackground(false);
}

// An id without a border is allowed: given null, Update records no border but still takes over
// value and colour. During a border replay the call has no effect.
void TFraPluginKonfigurationLayoutAuswahlController::RememberBorder(const QString &borderId,
                                                                    const QString &parameterValue, TColor colour)
{
    m_borderRecentlyUsed->Update(Borders().GetBorder(borderId, false), parameterValue, colour);
}

// Hands over the present editor with each call; Change copes with null by dropping what it had
// saved.
void TFraPluginKonfigurationLayoutAuswahlController::BorderPreviewChange(int action, const TImageBorder *border)
{
    m_borderPreview->Change(action, border, m_editor);
}

// The common refresh after a click, a new record, a tab or a style change. Commands receive both
// records and the four lists, any of which may be null.
void TFraPluginKonfigurationLayoutAuswahlController::UpdateControlState()
{
    PELVARO_TRY
    {
        if (m_commands)
            m_commands->UpdateCommandStates({m_recentlyUsed.get(), m_borderRecentlyUsed.get(), m_layoutList,
                                             m_backgroundList, m_userTemplateList, m_borderList});
        if (m_tabControl && m_styles) {
            // One of the two buttons is visible at a time: with the own templates' style
            // "layoutUser", with another style or none "layout".
            const bool own = SelectedStyleId() == QLatin1String(UserTemplateStyleId);
            SetStateButtonVisible(kAuswahlStateLayout, !own);
            SetStateButtonVisible(kAuswahlStateLayoutUser, own);
        }
    }
    PELVARO_RETHROW("%s.UpdateControlState", ClassName())
}

} // namespace pelvaro
