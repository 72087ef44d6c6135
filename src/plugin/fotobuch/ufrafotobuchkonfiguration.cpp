/*
 * Lets the customer insert, delete and move the pages of a photo book from the page menu, the
 * skin's buttons or by dragging in the page strip. These actions run inside Guarded, so a failed
 * check can leave a handler from any depth. They work on WorkspacePages() and start from the page
 * being shown. The usual path closes that page with ShowPage(-1), changes the vector, renumbers
 * the pages and shows one again; thumbnails, captions and button states follow. DeletePage and
 * MovePage refuse the first and the last page.
 */
#include "ufrafotobuchkonfiguration.h"

#include "plugin/common/gui/konfiguration/ufrapluginpagelayoutauswahllstbase.h"
#include "plugin/common/gui/ufraimagepreview.h"

#include "ufotobuchapplicationsettings.h"
#include "upluginprojektpagelayoutinsertcontroller.h"
#include "gui/skin/uskinguicontrols.h"
#include "gui/skin/uskinguipaintbox.h"
#include "gui/uguivalidator.h"
#include "gui/umessagedlg.h"
#include "plugin/common/engine/upluginapplicationsettings.h"
#include "plugin/common/gui/layouteditor/ufralayouteditor.h"
#include "plugin/common/gui/ufrapluginkonfigurationpagelst.h"
#include "plugin/common/gui/ufrmpluginkonfigurationpageinsertdlg.h"
#include "plugin/common/gui/ufrmpluginstatus.h"
#include "plugin/common/gui/upluginkonfigurationwizardseitenprovider.h"
#include "plugin/common/model/upluginprojektdefinition.h"
#include "plugin/common/model/upluginprojektpagelayout.h"
#include "plugin/common/projekt/upluginprojektpagelayoutapplycontroller.h"
#include "system/ucursorsetter.h"
#include "system/uexception.h"
#include "system/uexceptionhandler.h"
#include "system/ulogfile.h"

#include <QAction>
#include <QMenu>
#include <QScopeGuard>
#include <climits>
#include <cmath>

namespace pelvaro {

namespace {

const QString kNoPageSelected = QStringLiteral("Es ist keine Seite ausgewählt.");

// Callers rely on a failed check not returning: right after it they index or dereference the
// values it tested.
void FotobuchCheck(bool condition, const QString &message)
{
    TGuiValidator::Validate(condition, nullptr, TMsgDlgType::Warning, message);
}

} // namespace

// A cancelled dialog gives 0, which InsertPages takes as the sign to stop before anything has
// changed.
std::function<int(int preset)> TFraFotobuchKonfiguration::AskInsertCount = [](int preset) {
    TFrmPluginKonfigurationPageInsertDlg dialog;
    dialog.SetTitle(QStringLiteral("Seiten einfügen"));
    dialog.SetCount(preset);
    return dialog.exec() == QDialog::Accepted ? dialog.GetCount() : 0;
};

TFraFotobuchKonfiguration::TFraFotobuchKonfiguration(QWidget *owner) : TFraPluginKonfiguration(owner)
{
    SetPageMenuEnabled(true);
    // New pages take the layout chosen in the layout list, else the book's layout for any page.
    SelectedLayout = [this]() -> const TPluginProjektPageLayout * {
        // The list is looked up at each call, not once in the constructor. A list of another class
        // or one without a selected tile gives null, which sends LayoutForNewPages on to its
        // fallbacks.
        const auto *list = qobject_cast<const TFraPluginPageLayoutAuswahlLstBase *>(FraLayoutLst);
        TFraImagePreview *tile = list ? list->SelectedTile() : nullptr;
        return tile ? tile->DataAs<TPluginProjektPageLayout>() : nullptr;
    };
    // The name is captured as a bare pointer, so it must be a string literal or something else
    // that outlives the connection. Guarded puts it into the log entry.
    const auto wire = [this](QAction *action, const char *name, void (TFraFotobuchKonfiguration::*handler)()) {
        connect(action, &QAction::triggered, this, [this, name, handler] { Guarded(name, [this, handler] { (this->*handler)(); }); });
    };
    wire(FraPageLst->mnuPageMoveLeft, "btnPageMoveLeftClick", &TFraFotobuchKonfiguration::btnPageMoveLeftClick);
    wire(FraPageLst->mnuPageMoveRight, "btnPageMoveRightClick", &TFraFotobuchKonfiguration::btnPageMoveRightClick);
    wire(FraPageLst->mnuPageAddLeft, "btnPageAddLeftClick", &TFraFotobuchKonfiguration::btnPageAddLeftClick);
    wire(FraPageLst->mnuPageAddRight, "btnPageAddRightClick", &TFraFotobuchKonfiguration::btnPageAddRightClick);
    wire(FraPageLst->mnuPageAddSide, "InsertSinglePage", &TFraFotobuchKonfiguration::InsertSinglePage);
    wire(FraPageLst->mnuPageDelete, "btnPageDeleteClick", &TFraFotobuchKonfiguration::btnPageDeleteClick);
    FraPageLst->OnPageMove = [this](int from, int to) { Guarded("PageDragged", [=, this] { PageDragged(from, to); }); };
}

// Qt does not support exceptions that leave a slot, so the handlers end here. EAbort is caught
// first and stays silent; other standard exceptions are logged under the handler's name and shown
// if the settings root exists. Scope guards inside the action have already run by then.
void TFraFotobuchKonfiguration::Guarded(const char *name, const std::function<void()> &action)
{
    try {
        action();
    } catch (const EAbort &) {
        // a check told the customer, or the customer said No
    } catch (const std::exception &e) {
        LogException(Format("%s.%s", ClassName(), QString::fromLatin1(name)), e);
        if (TPluginApplicationSettings::HasInstance())
            TPluginApplicationSettings::Instance().HandleException(QStringLiteral("Es ist ein Fehler aufgetreten."), e,
                                                                   0, true);
    }
}

void TFraFotobuchKonfiguration::SetPageMenuEnabled(bool enabled)
{
    m_pageMenuEnabled = enabled;
    // The list and its viewport are separate widgets with their own coordinates, so each gets a
    // connection that maps the position from the widget that sent it.
    QWidget *targets[] = {FraPageLst->lstImages, FraPageLst->lstImages->viewport()};
    for (QWidget *target : targets) {
        // Dropping the old connection first keeps repeated calls with true from opening the menu
        // several times for one click.
        disconnect(target, &QWidget::customContextMenuRequested, this, nullptr);
        target->setContextMenuPolicy(enabled ? Qt::CustomContextMenu : Qt::DefaultContextMenu);
        if (enabled)
            connect(target, &QWidget::customContextMenuRequested, this,
                    [this, target](const QPoint &at) { FraPageLst->PopupPageMenu(target->mapToGlobal(at)); });
    }
}

void TFraFotobuchKonfiguration::CreateSkinControls()
{
    TFraPluginKonfiguration::CreateSkinControls();
    const struct { const char *name; void (TFraFotobuchKonfiguration::*handler)(); } buttons[] = {
        {"btnPageAddLeft", &TFraFotobuchKonfiguration::btnPageAddLeftClick},
        {"btnPageAddRight", &TFraFotobuchKonfiguration::btnPageAddRightClick},
        {"btnPageDelete", &TFraFotobuchKonfiguration::btnPageDeleteClick},
        {"btnPageMoveLeft", &TFraFotobuchKonfiguration::btnPageMoveLeftClick},
        {"btnPageMoveRight", &TFraFotobuchKonfiguration::btnPageMoveRightClick},
    };
    for (const auto &b : buttons) {
        // Name and handler are copied out because b refers to an element of a local array that is
        // gone by the time a button is clicked.
        const char *name = b.name;
        const auto handler = b.handler;
        m_pageButtons.push_back(AddSkinButton(QString::fromLatin1(name), [this, name, handler](TSkinGuiControl *) {
            Guarded(name, [this, handler] { (this->*handler)(); });
        }));
    }
}

void TFraFotobuchKonfiguration::UpdateSkinVariables()
{
    TFraPluginKonfiguration::UpdateSkinVariables();
    // The skin shows the book's page buttons.
    if (TSkinController *skin = SkinController())
        skin->Variables.append(QStringLiteral("PAGEOPERATIONS=on"));
}

TPluginKatalogSettings *TFraFotobuchKonfiguration::GetPluginSettings()
{
    return TPluginApplicationSettings::HasInstance() ? &TPluginApplicationSettings::Instance().PluginSettings()
                                                     : nullptr;
}

// Sheet names from the definition win over computed numbers. In a double-sided book the first and
// the last layout hold one numbered page and those between hold two: five layouts read "Seite 1",
// "Seite 2,3", "Seite 4,5", "Seite 6,7" and "Seite 8". A single layout is the first and the last
// at once and reads "Seite 1", because index 0 is tested first.
QString TFraFotobuchKonfiguration::PageCaption(int index, int layoutCount, bool doubleSided, const QStringList &sheets)
{
    if (index < sheets.size())
        return sheets[index];
    if (!doubleSided)
        return Format("Seite %d", index + 1);
    if (index == 0)
        return QStringLiteral("Seite 1");
    if (index == layoutCount - 1)
        return Format("Seite %d", 2 * index);
    return Format("Seite %d,%d", 2 * index, 2 * index + 1);
}

void TFraFotobuchKonfiguration::UpdatePageCaptions()
{
    const TPluginProjektDefinition &definition = WorkingDefinition();
    const bool doubleSided = definition.GetSidesPerPage() == 2;
    // The count comes from the strip, not from the workspace, so the strip has to be filled before
    // captions are set.
    const int n = FraPageLst->PageCount();
    for (int i = 0; i < n; ++i)
        FraPageLst->SetPageCaption(i, PageCaption(i, n, doubleSided, definition.Sheets));
}

void TFraFotobuchKonfiguration::UpdateControlState()
{
    TFraPluginKonfiguration::UpdateControlState();
    if (!PaintBox())
        return;
    const int c = ShownPage();
    const int n = LayoutCount();
    const auto enable = [this](const char *name, bool enabled) {
        const QString wanted = QString::fromLatin1(name);
        TSkinGuiButton *button = SkinButton(wanted);
        // A button created by this frame takes precedence over one that SkinButton finds under the
        // same name.
        for (TSkinGuiButton *b : m_pageButtons)
            if (b->Name.compare(wanted, Qt::CaseInsensitive) == 0)
                button = b;
        if (button)
            button->SetEnabled(enabled);
    };
    // On the last page "Seite" offers more pages, as long as the product has
    // more (a cover of one page has none to offer).
    enable("btnPageNext", CurrentProject() != nullptr && (c < n - 1 || n < LayoutsMax()));
    // The ranges mirror the checks in MovePage. With six pages, indexes 2 to 4 can move left and 1
    // to 3 can move right, so neither index 0 nor index 5 is ever a target.
    enable("btnPageMoveLeft", 1 < c && c < n - 1);
    enable("btnPageMoveRight", 0 < c && c < n - 2);
    enable("btnPageDelete", 0 < c && c < n - 1);
    enable("btnPageAddLeft", c > 0);
    enable("btnPageAddRight", c < n - 1);
}

// A provider without counts sets no upper limit. INT_MAX then keeps the comparisons with the page
// count valid without a special case.
int TFraFotobuchKonfiguration::LayoutsMax() const
{
    return PageProvider().Counts().empty() ? INT_MAX : PageProvider().GetLayoutsMax();
}

// Without counts the minimum is one page, so the last remaining page still cannot be deleted.
int TFraFotobuchKonfiguration::LayoutsMin() const
{
    return PageProvider().Counts().empty() ? 1 : PageProvider().GetLayoutsMin();
}

// Tries the chosen layout, then the definition's layout for any page, then its first layout. The
// result is null only if none of these exists, and callers have to test for that; the pointer is
// borrowed, not owned.
const TPluginProjektPageLayout *TFraFotobuchKonfiguration::LayoutForNewPages() const
{
    if (SelectedLayout)
        if (const TPluginProjektPageLayout *chosen = SelectedLayout())
            return chosen;
    const TPluginProjektDefinition &definition = WorkingDefinition();
    if (const TPluginProjektPageLayout *any = definition.FindPageLayout(definition.DefaultLayout.AnyPageId))
        return any;
    return definition.PageLayouts.empty() ? nullptr : definition.PageLayouts.front().get();
}

// The page must already stand at its final index, since the disabled side is worked out from the
// index and the current page count. The layout is applied in replace mode to the sides the
// definition has.
void TFraFotobuchKonfiguration::ApplyLayoutToPage(const TPluginProjektPageLayout &layout, int index)
{
    const TPluginProjektDefinition &definition = WorkingDefinition();
    TPluginProjektSideSet sides;
    for (TPluginProjektPageLayoutSideType type : GetSideTypes(definition.Sided))
        sides.insert(type);
    TPluginProjektPageLayout &page = *WorkspacePages()[std::size_t(index)];
    TPluginProjektPageLayoutApplyController apply;
    apply.Execute(layout, definition, TPluginProjektApplyMode::amReplace, page, sides,
                  TPluginProjektPageLayoutApplyController::GetDisabledSide(index, LayoutCount()));
    page.PageNumber = index + 1;
    UpdatePageLayout(page);
}

// Rebuilds the whole strip after the vector has changed. Pages are numbered before their
// thumbnails are drawn, and captions come after the thumbnails because UpdatePageCaptions counts
// the strip's entries.
void TFraFotobuchKonfiguration::RefreshPageStrip()
{
    auto &pages = WorkspacePages();
    for (int i = 0; i < LayoutCount(); ++i)
        pages[std::size_t(i)]->PageNumber = i + 1;
    FraPageLst->Clear();
    for (int i = 0; i < LayoutCount(); ++i)
        UpdateEditorThumbnail(i);
    UpdatePageCaptions();
    FraPageLst->lstImages->ArrangePositions();
    FraPageLst->SelectPage(ShownPage());
}

// --- inserting ---

void TFraFotobuchKonfiguration::btnPageAddLeftClick()
{
    InsertPages(false, PageProvider().Discrete(), 1, false);
}

void TFraFotobuchKonfiguration::btnPageAddRightClick()
{
    InsertPages(true, PageProvider().Discrete(), 1, false);
}

// Inserts up to count pages beside the shown one and gives each the layout for new pages. With
// fixedPageCount every insertion also drops a page near the end, so the total stays the same;
// otherwise the book grows.
void TFraFotobuchKonfiguration::InsertPages(bool insertRight, bool fixedPageCount, int count, bool askForCount)
{
    if (!CurrentProject())
        return;
    const TPluginProjektPageLayout *layout = LayoutForNewPages();
    FotobuchCheck(layout != nullptr, QStringLiteral("Bitte wählen Sie ein Layout für die neue Seite aus."));
    if (askForCount) {
        count = AskInsertCount ? AskInsertCount(count) : count;
        if (count <= 0)
            return;
    }
    TFrmPluginStatus status(this);
    bool locked = false;
    // Runs on every way out from here on, including a failed check inside InsertPage. Painting is
    // switched back on only if the loop had switched it off.
    const auto always = qScopeGuard([this, &locked] {
        if (locked)
            setUpdatesEnabled(true);
        UpdatePageCountSelection();
    });
    status.ShowStatus(QStringLiteral("Seiten einfügen"), QString());
    bool maximumReached = false;
    // The wish is cut to the room that is left: with 30 pages, a maximum of 32 and a count of 5,
    // two pages are inserted and the notice follows at the end.
    if (count + LayoutCount() > LayoutsMax()) {
        count = LayoutsMax() - LayoutCount();
        maximumReached = true;
    }
    const int sidesPerPage = WorkingDefinition().GetSidesPerPage();
    for (int k = 0; k < count; ++k) {
        status.SetProgress(static_cast<int>(std::lround(100.0 * k / count)));
        if (!locked) {
            setUpdatesEnabled(false);
            locked = true;
        }
        if (fixedPageCount) {
            // Edits still held by the open editor must reach the page first, or HasContent could
            // take a page just filled for an empty one.
            if (TFraLayoutEditor *editor = GetActiveLayoutEditor())
                editor->SaveToLayout();
            // This is the page InsertPage will drop. With ten layouts it is index 8 for two sides
            // per page, which spares the last layout, and index 9 for one side. Answering No ends
            // the loop but keeps the pages inserted so far.
            const int dropped = LayoutCount() - sidesPerPage;
            if (dropped >= 0 && WorkspacePages()[std::size_t(dropped)]->HasContent()
                && MessageDlg(Format("Es sind keine weiteren leeren Seiten am Produktende vorhanden.\r\nWollen Sie "
                                     "fortfahren und den Inhalt der letzten %s verwerfen?",
                                     sidesPerPage == 2 ? QStringLiteral("Doppelseite") : QStringLiteral("Seite")),
                              TMsgDlgType::Confirmation, mbYes | mbNo)
                       != mrYes)
                break;
        }
        InsertPage(insertRight, fixedPageCount);
        const int inserted = ShownPage();
        ApplyLayoutToPage(*layout, inserted);
        // InsertPage showed the page before its layout was applied, so it is closed and opened
        // again to bring up the new content.
        ShowPage(-1);
        ShowPage(inserted);
        UpdateEditorThumbnail(inserted);
        FraPageLst->SelectPage(inserted);
        // The inserted page is now the shown one, so later pages go to its right. Three pages
        // inserted to the left of index 4 land at 4, 5 and 6, and the old page 4 ends up at 7.
        insertRight = true;
    }
    UpdateUsedFiles();
    UpdateControlState();
    if (maximumReached)
        MessageDlg(QStringLiteral("Sie haben die maximale Seitenanzahl für dieses Produkt erreicht. Es können keine "
                                  "weiteren Seiten eingefügt werden."),
                   TMsgDlgType::Warning, mbOK);
}

// Puts one empty page before or after the shown one and leaves it shown, which is how callers
// learn its index. All checks come before the first change, so a refused insertion leaves the book
// as it was.
void TFraFotobuchKonfiguration::InsertPage(bool insertRight, bool fixedPageCount)
{
    const int c = ShownPage();
    FotobuchCheck(c >= 0, kNoPageSelected);
    const int p = c + (insertRight ? 1 : 0);
    const int last = LayoutCount() - 1;
    const int sidesPerPage = WorkingDefinition().GetSidesPerPage();
    FotobuchCheck(p > 0, QStringLiteral("Es kann keine Seite vor die erste eingefügt werden."));
    // Only a single-sided book with a free page count may take a page at last + 1, which appends
    // it.
    if (sidesPerPage == 2 || fixedPageCount)
        FotobuchCheck(p <= last, QStringLiteral("Es kann keine Seite hinter der letzten eingefügt werden."));
    // From this index on, the new page would itself be the one dropped or would stand behind it.
    if (fixedPageCount)
        FotobuchCheck(p <= LayoutCount() - sidesPerPage,
                      QStringLiteral("Es kann keine Seite statt der letzten Seite eingefügt werden.\r\nWenn Sie weitere "
                                     "Seiten hinzufügen wollen, wählen Sie diese im Menü Eigenschaften aus."));
    // No page may be open while the vector changes, as inserting and erasing shift the indexes.
    ShowPage(-1);
    auto &pages = WorkspacePages();
    auto fresh = NewPageLayout();
    fresh->PageWidth = WorkingDefinition().Width;
    pages.insert(pages.begin() + p, std::move(fresh));
    // The count is read after the insertion. Ten layouts have become eleven, so with two sides per
    // page index 9 goes, which was index 8 before; with one side it is index 10, the former last
    // page.
    if (fixedPageCount)
        pages.erase(pages.begin() + (LayoutCount() - sidesPerPage));
    ShowPage(p);
    RefreshPageStrip();
}

// --- deleting ---

void TFraFotobuchKonfiguration::btnPageDeleteClick()
{
    // A discrete page count passes even at the minimum, because the deleted page is replaced
    // further down.
    FotobuchCheck(LayoutCount() > LayoutsMin() || PageProvider().Discrete(),
                  QStringLiteral("Sie haben die minimale Seitenanzahl für dieses Produkt erreicht. Sie können keine "
                                 "weiteren Seiten löschen."));
    const int c = ShownPage();
    ShowPage(-1);
    bool locked = false;
    bool deleted = false;
    // Covers a failed check as well as a No to the question, since both leave DeletePage by
    // exception before deleted is set. The page is shown again before painting resumes.
    const auto always = qScopeGuard([this, &locked, &deleted, c] {
        // A refused deletion shows the page again.
        if (!deleted && c >= 0 && c < LayoutCount())
            ShowPage(c);
        if (locked)
            setUpdatesEnabled(true);
    });
    DeletePage(c);
    deleted = true;
    // DeletePage has switched painting back on when it returned, so it is switched off again for
    // the rebuild.
    setUpdatesEnabled(false);
    locked = true;
    if (PageProvider().Discrete()) {
        // The count stays one the product allows: a fresh page before the last.
        ShowPage(LayoutCount() - 1);
        // Inserting to the left of the shown last page puts the new one just before it. Of 20
        // pages 19 are left after the deletion; the page goes in at index 18, the last one moves
        // to 19 and the count is 20 again. DeletePage needs at least three pages, so this index is
        // never 0.
        InsertPage(false, false);
        if (const TPluginProjektPageLayout *layout = LayoutForNewPages()) {
            const int inserted = ShownPage();
            ApplyLayoutToPage(*layout, inserted);
            ShowPage(-1);
            UpdateEditorThumbnail(inserted);
        }
        ShowPage(std::min(c, LayoutCount() - 1));
    }
    RefreshPageStrip();
    UpdatePageCountSelection();
    UpdateUsedFiles();
    UpdateControlState();
}

void TFraFotobuchKonfiguration::DeletePage(int index)
{
    FotobuchCheck(index >= 0 && index < LayoutCount(), kNoPageSelected);
    FotobuchCheck(index > 0, QStringLiteral("Die erste Seite kann nicht gelöscht werden."));
    FotobuchCheck(index < LayoutCount() - 1, QStringLiteral("Die letzte Seite kann nicht gelöscht werden."));
    // A No leaves by EAbort instead of a plain return, so that the caller does not go on as if the
    // page were gone. Guarded then drops it without a message.
    if (MessageDlg(QStringLiteral("Wollen Sie diese Seite wirklich löschen?"), TMsgDlgType::Confirmation, mbYes | mbNo)
        != mrYes)
        throw EAbort(QStringLiteral("aborted"));
    setUpdatesEnabled(false);
    const auto unlock = qScopeGuard([this] { setUpdatesEnabled(true); });
    ShowPage(-1);
    // The strip's entry and the page are removed at the same index, which keeps both in step.
    FraPageLst->DeletePage(index);
    auto &pages = WorkspacePages();
    pages.erase(pages.begin() + index);
    for (int i = 0; i < LayoutCount(); ++i)
        pages[std::size_t(i)]->PageNumber = i + 1;
    // The page that followed the deleted one has moved up to this index and is shown next.
    ShowPage(std::min(index, LayoutCount() - 1));
}

// --- moving ---

void TFraFotobuchKonfiguration::btnPageMoveLeftClick()
{
    MovePages(false, 1);
}

void TFraFotobuchKonfiguration::btnPageMoveRightClick()
{
    MovePages(true, 1);
}

void TFraFotobuchKonfiguration::PageDragged(int from, int to)
{
    if (from == to)
        return;
    // MovePage moves the shown page, so the dragged one has to be shown first if it was not.
    if (ShownPage() != from) {
        UpdateEditorThumbnail(-1);
        ShowPage(from);
    }
    // Dragging from index 3 to 6 becomes a move to the right by 3, from 6 to 3 one to the left by
    // 3.
    MovePages(to > from, std::abs(to - from));
}

void TFraFotobuchKonfiguration::MovePages(bool right, int distance)
{
    // A refused move leaves here by exception, and the refreshes below are skipped because nothing
    // has changed.
    MovePage(right, distance);
    UpdatePageCaptions();
    FraPageLst->SelectPage(ShownPage());
    UpdateControlState();
}

void TFraFotobuchKonfiguration::MovePage(bool right, int distance)
{
    const int c = ShownPage();
    const int last = LayoutCount() - 1;
    // The target is the index the page will have after the move, and it must lie strictly between
    // the first and the last page.
    const int t = right ? c + distance : c - distance;
    FotobuchCheck(c >= 0, kNoPageSelected);
    FotobuchCheck(distance != 0, QStringLiteral("Es wurde kein Ziel angegeben"));
    FotobuchCheck(c > 0, QStringLiteral("Die erste Seite kann nicht verschoben werden."));
    FotobuchCheck(c < last, QStringLiteral("Die letzte Seite kann nicht verschoben werden."));
    FotobuchCheck(t > 0, QStringLiteral("Es kann keine Seite vor die erste verschoben werden."));
    FotobuchCheck(t < last, QStringLiteral("Es kann keine Seite hinter die letzte verschoben werden."));
    setUpdatesEnabled(false);
    const auto unlock = qScopeGuard([this] { setUpdatesEnabled(true); });
    ShowPage(-1);
    auto &pages = WorkspacePages();
    auto moved = std::move(pages[std::size_t(c)]);
    pages.erase(pages.begin() + c);
    // No correction for the removed element is needed. Moving index 3 to 5 lets the pages at 4 and
    // 5 slide to 3 and 4, and the moved page goes in at 5; to the left the pages between slide up
    // instead.
    pages.insert(pages.begin() + t, std::move(moved));
    for (int i = 0; i < LayoutCount(); ++i)
        pages[std::size_t(i)]->PageNumber = i + 1;
    ShowPage(t);
    // Pages outside the range from old to new index keep their place, so their thumbnails stay
    // valid.
    for (int i = std::min(c, t); i <= std::max(c, t); ++i)
        UpdateEditorThumbnail(i);
}

// --- a single page ---

void TFraFotobuchKonfiguration::InsertSinglePage()
{
    const int c = ShownPage();
    FotobuchCheck(c >= 0, kNoPageSelected);
    const TPluginProjektDefinition &definition = WorkingDefinition();
    auto &pages = WorkspacePages();
    const TPluginProjektPageLayoutSide *first = pages[std::size_t(c)]->GetSide(GetFirstSideType(definition.Sided));
    // The layout is found through the id stored in the page's first side. A missing side or an
    // unknown id gives null and lets the insertion go ahead; only a known double-page layout stops
    // it.
    const TPluginProjektPageLayout *templateLayout = first ? definition.FindPageLayout(first->LayoutId) : nullptr;
    FotobuchCheck(!templateLayout || templateLayout->GetSided() != TPluginProjektPageLayoutSideMode::smDouble,
                  QStringLiteral("In ein Doppelseitenlayout kann keine Einzelseite eingefügt werden."));
    // As in InsertPages, open edits are written back before the last page is tested for content.
    if (TFraLayoutEditor *editor = GetActiveLayoutEditor())
        editor->SaveToLayout();
    if (pages.back()->HasContent()
        && MessageDlg(QStringLiteral("In dem Projekt sind keine weiteren leeren Seiten am Ende vorhanden.\r\nWollen Sie "
                                     "fortfahren und die letzte Seite verwerfen?"),
                      TMsgDlgType::Confirmation, mbYes | mbNo)
               != mrYes)
        return;
    const ICursorSetterPtr busy = TCursorSetter::Create(Qt::WaitCursor);
    TFrmPluginStatus status(this);
    status.ShowStatus(QStringLiteral("Seiten einfügen"), QString());
    TFraLayoutEditor *editor = GetActiveLayoutEditor();
    // The active side has to be read while the editor still shows the page, before ShowPage(-1)
    // closes it. Without an editor the first side is used.
    const TPluginProjektPageLayoutSideType side =
        editor ? editor->ActiveSide() : GetFirstSideType(definition.Sided);
    ShowPage(-1);
    // Brings the page back and refreshes the buttons even if the insertion raises an exception.
    const auto showAgain = qScopeGuard([this, c] {
        ShowPage(c);
        FraPageLst->SelectPage(c);
        UpdateControlState();
    });
    TPluginProjektPageLayoutInsertController().Execute(definition, pages, c, side, LayoutsMax());
    status.SetStatus(QStringLiteral("Vorschau aktualisieren"));
    ShowPage(c);
    UpdateUsedFiles();
    // Pages before the insertion point are not redrawn; from there to the end the content may have
    // shifted.
    for (int i = c; i < LayoutCount(); ++i)
        UpdateEditorThumbnail(i);
}

void TFraFotobuchKonfiguration::PageCountChanged(int count)
{
    ChangePageCount(count);
}

} // namespace pelvaro
