// The design step's commands: leafing through the pages and adding pages at
// the end, the page count, the page clipboard, custom background and border,
// autofill, a picture dropped onto the canvas, the previews, undo and the
// expert mode with its three switches.

#include "ufrapluginkonfiguration.h"

#include "gui/skin/uskincontroller.h"
#include "gui/skin/uskinguipaintbox.h"
#include "gui/uguivalidator.h"
#include "gui/umessagedlg.h"
#include "plugin/common/engine/upluginapplicationsettings.h"
#include "plugin/common/gui/layouteditor/ufralayouteditor.h"
#include "plugin/common/gui/layouteditor/ulayouteditorlayoutchange.h"
#include "plugin/common/gui/ufrapluginkonfigurationpagelst.h"
#include "plugin/common/gui/ufrapluginkonfigurationseitenanzahlauswahlcontroller.h"
#include "plugin/common/gui/ufrmpluginkonfigurationpageinsertdlg.h"
#include "plugin/common/gui/upluginkonfigurationwizardseitenprovider.h"
#include "plugin/common/model/upluginexplorerselectedfiles.h"
#include "plugin/common/model/upluginpagekinds.h"
#include "plugin/common/model/upluginprojektdefinition.h"
#include "plugin/common/model/upluginprojektpagelayout.h"
#include "plugin/common/gui/autofill/ufrapluginkonfigurationautofillcontroller.h"
#include "plugin/common/gui/backgrounds/ufrapluginkonfigurationbackgroundcontroller.h"
#include "plugin/common/gui/backgrounds/ufrapluginkonfigurationbackgroundcustomcontroller.h"
#include "plugin/common/gui/borders/ufrapluginkonfigurationbordercontroller.h"
#include "plugin/common/gui/layouteditor/upluginimagearea.h"
#include "plugin/common/model/upluginprojektpagelayoutarea.h"
#include "plugin/common/engine/upluginkonfigurationwizarddata.h"
#include "plugin/common/gui/ufrmpluginstatus.h"
#include "plugin/common/gui/konfiguration/ufrapluginkonfigurationpreview.h"
#include "plugin/common/projekt/upluginprojektpagelayoutclipboardcopycontroller.h"
#include "plugin/common/projekt/upluginprojektpagelayoutclipboardpastecontroller.h"
#include "plugin/common/gui/projekt/ufrmpluginwizardsavecontroller.h"
#include "system/ucursorsetter.h"
#include "system/uexception.h"
#include "system/uexceptionhandler.h"
#include "system/ulogfile.h"

#include <QScopeGuard>
#include <cmath>

namespace pelvaro {

// Cancelling the dialog gives 0, and both callers, InsertPages and ChangePageCount, take a result
// of 0 or less as "leave the pages alone". A replacement has to keep to that.
std::function<int(int preset)> TFraPluginKonfiguration::AskPageCount = [](int preset) {
    TFrmPluginKonfigurationPageInsertDlg dialog;
    dialog.SetTitle(QStringLiteral("Seitenanzahl ändern"));
    dialog.SetCount(preset);
    return dialog.exec() == QDialog::Accepted ? dialog.GetCount() : 0;
};

// Call it after the page in m_pages has been changed directly, as the paste, border and background
// commands do. Anything still pending on the canvas must have gone through SaveToLayout before
// that change, because the canvas is emptied here and not read.
void TFraPluginKonfiguration::ReloadShownPage()
{
    // The page was changed under the canvas (committed before): its areas are
    // built anew, nothing is taken from the old ones.
    const int shown = m_shownPage;
    if (!m_editor || shown < 0)
        return;
    // Setting the index to -1 first means that no page counts as shown while the canvas is
    // emptied. ShowPage then starts afresh instead of meeting the index it is asked for.
    // btnAutofillClick uses the same order.
    m_shownPage = -1;
    m_editor->Reset();
    ShowPage(shown);
}

void TFraPluginKonfiguration::SetDefaultServices()
{
    // The defaults lead back into this class's own methods. The form comes in as a parameter and
    // is not captured, so a replacement gets the same access. The click handlers test a slot
    // before calling it, and an empty slot turns the command off.
    Services.CopyPage = [](TFraPluginKonfiguration &f) { f.CopyShownPage(); };
    Services.PastePage = [](TFraPluginKonfiguration &f) { f.PasteOnShownPage(); };
    Services.Autofill = [](TFraPluginKonfiguration &f) { return f.RunAutofill(); };
    Services.ShowFullscreenPreview = [](TFraPluginKonfiguration &f, const QStringList &captions) {
        f.ShowFullscreenPreview(captions);
    };
    Services.SaveProjekt = [](TFraPluginKonfiguration &f, bool explicitSave) { f.SaveThroughWizard(explicitSave); };
    Services.ChangeBorder = [](TFraPluginKonfiguration &f) { return f.RunBorderController(); };
    // currentPageOnly is handed through by reference: ChangeCustomBackground reads it after the
    // call to decide whether the change may go onto the canvas's undo list.
    Services.ChangeCustomBackground = [](TFraPluginKonfiguration &f, bool showDialog, bool toFollowingPages,
                                         const QString &file, bool doubleSided, bool &currentPageOnly) {
        return f.RunBackgroundCustomController(showDialog, toFollowingPages, file, doubleSided, currentPageOnly);
    };
}

// These three stay empty by default. A controller's own ShowModal is replaced only when one of
// them is set, so setting one answers that dialog without opening it.
std::function<bool(TFrmPluginBorderCustomizeDlg &)> TFraPluginKonfiguration::ShowBorderDialog;
std::function<bool(TFrmPluginBackgroundCustomizeDlg &)> TFraPluginKonfiguration::ShowBackgroundDialog;
std::function<bool(TFrmPluginAutofillDlg &)> TFraPluginKonfiguration::ShowAutofillDialog;

TFraLayoutEditor *TFraPluginKonfiguration::BufferEditor()
{
    // The editor controller's hidden canvas: it and these commands each load,
    // render and empty it in one go.
    TFraLayoutEditor *buffer = m_editorController->Buffer();
    // The hidden canvas gets the same bounds as the visible one. If there is no visible canvas
    // yet, or its bounds are empty, the panel's geometry stands in. The result can be null, which
    // is why the callers check it again before Reset.
    if (buffer) {
        QRect place = m_editor ? m_editor->GetBoundsRect() : QRect();
        if (place.isEmpty())
            place = pnlLayoutEditor->geometry();
        buffer->SetBounds(place.left(), place.top(), place.width(), place.height());
    }
    return buffer;
}

std::function<void(TFrmPluginKonfigurationBackgroundIncompatibleDlg &)> TFraPluginKonfiguration::ShowIncompatiblePages;

// Puts a template's background on pages without a custom dialog of its own. It returns the mode
// the controller ended with, or 0 if no page is shown or nothing was applied, and a caller can
// read 0 as "no change".
int TFraPluginKonfiguration::ApplyTemplateBackground(const TPluginProjektPageLayout &templateLayout,
                                                     const TPluginProjektPageLayoutBackground &background,
                                                     TPluginProjektPageLayoutSideType side, int mode)
{
    if (m_shownPage < 0)
        return 0;
    TFraLayoutEditor *buffer = BufferEditor();
    const auto release = qScopeGuard([buffer] {
        if (buffer)
            buffer->Reset();
    });
    TFraPluginKonfigurationBackgroundController controller(*m_definition, m_pages, m_shownPage, side, buffer);
    // The index is copied so that the callback compares with the page shown at the start. That
    // page is left out here, and its thumbnail and canvas are not refreshed by this method.
    const int shown = m_shownPage;
    controller.OnPageDone = [this, shown](TFraLayoutEditor *, int index) {
        if (index != shown)
            UpdateEditorThumbnail(index);
    };
    if (ShowIncompatiblePages)
        controller.ShowModal = ShowIncompatiblePages;
    controller.Execute(templateLayout, background, mode);
    if (controller.LastMode != 0)
        UpdateUsedFiles();
    return controller.LastMode;
}

// The border command without its dialog: the caller has already settled area, border, colour and
// target. The result is the target the controller worked on, or -1 if no page is shown.
int TFraPluginKonfiguration::ApplyImageBorder(TPluginProjektPageLayoutImageArea *area,
                                              TPluginProjektPageLayoutSideType side, const QString &borderId,
                                              const QString &parameterValue, TColor colour, int target)
{
    if (m_shownPage < 0)
        return -1;
    TFraLayoutEditor *buffer = BufferEditor();
    const auto release = qScopeGuard([buffer] {
        if (buffer)
            buffer->Reset();
    });
    TFraPluginKonfigurationBorderController border(m_project ? m_project->Category : nullptr, *m_definition, m_pages,
                                                   m_shownPage, side, area, buffer);
    const int shown = m_shownPage;
    border.OnPageDone = [this, shown](TFraLayoutEditor *, int index) {
        if (index != shown)
            UpdateEditorThumbnail(index);
    };
    border.BorderId = borderId;
    border.ParameterValue = parameterValue;
    border.Color = colour;
    // An empty border id is the request to take the border away, so there is no separate parameter
    // for removing.
    border.Remove = borderId.isEmpty();
    border.Target = target;
    border.Execute();
    return border.LastTarget;
}

// Runs the border dialog and applies the choice. The result does not mean success: it says whether
// the change stayed within what the canvas's undo can take back. A cancel therefore has to leave
// by exception, since false would be read as "further pages were changed".
bool TFraPluginKonfiguration::RunBorderController()
{
    TFraLayoutEditor *editor = GetActiveLayoutEditor();
    // The selected picture area, never a background one.
    TPluginProjektPageLayoutImageArea *area = nullptr;
    if (editor) {
        TPluginImageArea *selected = editor->GetSelectedImageArea();
        // Two checks keep backgrounds out: the type of the canvas area and then the flag of its
        // model area. If either one matches, or the model area is of another type, area stays null
        // and the controller gets no selected picture.
        if (selected && !dynamic_cast<TPluginImageBackgroundArea *>(selected))
            area = dynamic_cast<TPluginProjektPageLayoutImageArea *>(selected->ModelArea);
        if (area && area->IsBackground())
            area = nullptr;
    }
    TFraLayoutEditor *buffer = BufferEditor();
    // The hidden canvas lets go of the pages it rendered.
    const auto release = qScopeGuard([buffer] {
        if (buffer)
            buffer->Reset();
    });
    TFraPluginKonfigurationBorderController border(
        m_project ? m_project->Category : nullptr, *m_definition, m_pages, m_shownPage,
        editor ? editor->ActiveSide() : TPluginProjektPageLayoutSideType::stSingle, area, buffer);
    // The page shown is skipped because btnBorderCustomClick reloads it and renews its thumbnail
    // once the controller is done.
    const int shown = m_shownPage;
    border.OnPageDone = [this, shown](TFraLayoutEditor *, int index) {
        if (index != shown)
            UpdateEditorThumbnail(index);
    };
    if (ShowBorderDialog)
        border.ShowModal = ShowBorderDialog;
    // btnBorderCustomClick catches this silently, and its scope guard discards the undo step.
    // Neither the page nor the remembered border has been touched at this point.
    if (!border.ShowDialog(window()))
        throw EAbort(QStringLiteral("Border cancelled"));
    // The choice is remembered before it is applied. Removing a border is not remembered, so the
    // last real border remains the one on record.
    if (!border.Remove && Services.RememberBorder)
        Services.RememberBorder(border.BorderId, border.ParameterValue, border.Color);
    border.Execute();
    // The selected area or the page shown can be taken back with the canvas's undo.
    return border.LastTarget < TFraPluginKonfigurationBorderController::btRemaining;
}

// Sets up the background controller from either the dialog or a picture of the file list. On false
// nothing is written to currentPageOnly, so the caller must look at the result first.
bool TFraPluginKonfiguration::RunBackgroundCustomController(bool showDialog, bool toFollowingPages, const QString &file,
                                                            bool doubleSided, bool &currentPageOnly)
{
    TFraLayoutEditor *editor = GetActiveLayoutEditor();
    TFraLayoutEditor *buffer = BufferEditor();
    const auto release = qScopeGuard([buffer] {
        if (buffer)
            buffer->Reset();
    });
    TFraPluginKonfigurationBackgroundCustomController background(
        *m_definition, m_pages, m_shownPage, editor ? editor->ActiveSide() : TPluginProjektPageLayoutSideType::stSingle,
        buffer, m_usedFiles.get());
    // Without a file, target and sidedness are not preset here. With one they come from the
    // arguments: target 0 is this page alone, 1 is this page and the following ones.
    if (!file.isEmpty()) {
        // A picture of the file list: on this page (or onwards), as a page or
        // a spread background as the menu entry said.
        background.SetTarget(toFollowingPages ? 1 : 0);
        background.SetSided(doubleSided ? 1 : 0);
    }
    // The form's own browse folder is the starting value. The file browser, if connected, may
    // replace it with the folder it is showing.
    QString folder = m_browseDir;
    if (Services.BrowserFiles) {
        QStringList files;
        QSet<QString> marked;
        Services.BrowserFiles(folder, files, marked);
    }
    background.LastFolder = folder;
    background.ImageFile = file;
    background.ShowDialog = showDialog;
    background.ThumbnailSize = QSize(120, 120);
    // OnOpenImage takes the two flags as effect, then saved, the reverse of this callback's
    // parameters. Both are bool, so swapping them would still compile.
    if (OnOpenImage)
        background.OnImageEdit = [this](const QString &edited, const QString &, bool &saved, bool &effect) {
            OnOpenImage(edited, false, effect, saved);
        };
    const int shown = m_shownPage;
    background.OnPageDone = [this, shown](TFraLayoutEditor *, int index) {
        if (index != shown)
            UpdateEditorThumbnail(index);
    };
    if (ShowBackgroundDialog)
        background.ShowModal = ShowBackgroundDialog;
    if (!background.Execute())
        return false;
    // Target 0 means that just the page shown was changed. For other targets the caller discards
    // its undo step, which covers one page only.
    currentPageOnly = background.LastTarget == 0;
    return true;
}

std::function<bool(bool, const QString &, QString &, bool &)> TFraPluginKonfiguration::AskSaveName;

// Without a project or wizard data there is nothing to save under, and the call ends silently.
// AskSaveName, if set, answers the name question in place of the controller's own.
void TFraPluginKonfiguration::SaveThroughWizard(bool saveAs)
{
    if (!m_project || !WizardData)
        return;
    // Every part of the product under one name, the environment file after
    // them; a part already saved keeps its folder.
    TFrmPluginWizardSaveController controller(*WizardData, m_project);
    if (AskSaveName)
        controller.AskName = AskSaveName;
    controller.Execute(*m_definition, m_pages, saveAs, m_changes.get());
}

void TFraPluginKonfiguration::SaveProjektClick()
{
    if (!m_project || m_definition->Id.isEmpty())
        return;
    try {
        // The EAbort handler stands before the general one so that a cancelled name question is
        // not reported as an error. Both ways end in UpdateControlState.
        SaveProjekt(true);
    } catch (const EAbort &) {
        // the name question was cancelled
    } catch (const std::exception &e) {
        LogException(Format("%s.SaveProjekt", ClassName()), e);
        if (TPluginApplicationSettings::HasInstance())
            TPluginApplicationSettings::Instance().HandleException(QStringLiteral("Fehler beim Speichern des Projekts."),
                                                                   e, 0, true);
    }
    UpdateControlState();
}

std::function<void(TFrmPluginKonfigurationPreview &)> TFraPluginKonfiguration::ShowPreviewModal =
    [](TFrmPluginKonfigurationPreview &preview) { preview.exec(); };

// Shows the pages from the model, not from the canvas. Callers must therefore have run
// SaveToLayout, as btnPreviewFullscreenClick does, or the latest edits are missing.
void TFraPluginKonfiguration::ShowFullscreenPreview(const QStringList &captions)
{
    TFrmPluginKonfigurationPreview preview(window());
    preview.setWindowTitle(QStringLiteral("Vorschau"));
    preview.SetDefinition(m_definition.get());
    // Plain pointers without ownership. They stay valid because the preview is a local object and
    // m_pages keeps the layouts while it runs. If no page is shown, the preview opens at index 0.
    std::vector<TPluginProjektPageLayout *> pages;
    for (const auto &p : m_pages)
        pages.push_back(p.get());
    preview.SetPages(pages, std::max(0, m_shownPage));
    preview.GetPageCaptions() = captions;
    preview.SetShortcuts();
    if (ShowPreviewModal)
        ShowPreviewModal(preview);
}

void TFraPluginKonfiguration::CopyShownPage()
{
    TFraLayoutEditor *editor = GetActiveLayoutEditor();
    if (!editor)
        return;
    // The copy is made from the page's layout, so pending changes on the canvas have to be written
    // into it first.
    editor->SaveToLayout();
    auto copy = NewPageLayout();
    // With Shift the pictures and texts come along, else only the backgrounds.
    TPluginProjektPageLayoutClipboardCopyController(*copy).Execute(*m_pages[std::size_t(m_shownPage)], false);
    // The clipboard owns a layout of its own. Later changes to the page it came from, or deleting
    // that page, do not affect it. A new copy replaces the previous one.
    m_clipboardPage = std::move(copy);
    // The side matters for double-sided products only: the paste is told which half the copy was
    // made from. Otherwise stSingle is recorded whatever the canvas reports.
    m_clipboardSide = m_definition->Sided == TPluginProjektPageLayoutSideMode::smDouble ? editor->ActiveSide()
                                                                                         : TPluginProjektPageLayoutSideType::stSingle;
}

void TFraPluginKonfiguration::PasteOnShownPage()
{
    TFraLayoutEditor *editor = GetActiveLayoutEditor();
    if (!editor || !m_clipboardPage)
        return;
    editor->SaveToLayout();
    // The undo step is created after the canvas is saved and before the paste touches the layout.
    // Created any later, it would be handed a page that is already changed.
    auto undo = CreateLayoutChangeUndo(0);
    const int shown = m_shownPage;
    TPluginProjektPageLayoutClipboardPasteController paste(*m_definition, m_clipboardSide, *m_clipboardPage);
    paste.Execute(*m_pages[std::size_t(shown)], editor->ActiveSide(), shown, LayoutCount());
    // The paste works on the model alone. The layout is brought up to date first and the canvas
    // rebuilt from it afterwards. Only then does the undo step go to the canvas, so the Reset
    // inside the reload comes before it.
    UpdatePageLayout(*m_pages[std::size_t(shown)]);
    ReloadShownPage();
    FinishLayoutChangeUndo(std::move(undo), true);
}

// Collects what the autofill needs into one run and applies the resulting layouts. The canvas is
// not refreshed here: btnAutofillClick does that after a true result and must have saved the
// canvas beforehand.
bool TFraPluginKonfiguration::RunAutofill()
{
    TFraPluginKonfigurationAutofillController autofill;
    if (ShowAutofillDialog)
        autofill.ShowModal = ShowAutofillDialog;
    TFrmPluginStatus status(this);
    TPluginAutofillRun run;
    run.Definition = m_definition.get();
    run.Pages = &m_pages;
    run.PageIndex = std::max(0, m_shownPage);
    run.Side = GetActiveLayoutEditor() ? m_editor->ActiveSide() : TPluginProjektPageLayoutSideType::stSingle;
    if (Services.BrowserFiles)
        Services.BrowserFiles(run.Source.Folder, run.Source.FileNames, run.Source.Marked);
    run.UsedFiles = m_usedFiles.get();
    run.Provider = m_provider.get();
    run.Status = &status;
    run.Parent = this;
    run.PageTakesLayoutInStyle = [this](const TPluginProjektPageLayout &layout, int page) {
        return PageKinds().PageTakesLayoutInStyle(WorkingDefinition(), layout, page, SelectedStyleId());
    };
    // The autofill may need another number of pages. A refusal, for instance the customer keeping
    // designed pages, becomes an EAbort that ends the whole run, and btnAutofillClick swallows it
    // without a message.
    run.ChangePageCount = [this](int pages) {
        LogInfo(QStringLiteral("Changing page count"));
        if (!ChangePageCount(pages)) {
            LogInfo(QStringLiteral("Autofill cancelled due to page changing."));
            throw EAbort(QStringLiteral("Autofill cancelled"));
        }
    };
    if (!autofill.Execute(run))
        return false;
    status.SetStatus(QStringLiteral("Seiten erzeugen"));
    LogInfo(QStringLiteral("Autofill - Applying page layouts"));
    // The page layouts are replaced only after Execute has succeeded, so a cancelled dialog never
    // gets this far.
    ApplyNewPageLayouts(autofill.LayoutCopies);
    return true;
}

void TFraPluginKonfiguration::btnPagePreviousClick()
{
    GoToRelativePage(-1);
}

// Up to the second-to-last page this simply moves on. On the last page the same button offers to
// extend the product.
void TFraPluginKonfiguration::btnPageNextClick()
{
    if (m_shownPage < LayoutCount() - 1) {
        GoToRelativePage(1);
        return;
    }
    if (!m_project)
        return;
    // A provider without a list of counts sets no upper limit here. Otherwise at least one more
    // layout must fit, and the limit is compared in layouts, not in pages.
    TGuiValidator::Validate(m_provider->Counts().empty() || LayoutCount() < m_provider->GetLayoutsMax(), nullptr,
                            TMsgDlgType::Warning,
                            QStringLiteral("Sie haben die maximale Seitenanzahl für dieses Produkt erreicht. Es können "
                                           "keine weiteren Seiten eingefügt werden."));
    // Products with fixed sizes cannot grow by single pages. The new size goes through the page
    // count selection, while the other products insert pages directly.
    if (m_provider->Discrete()) {
        // The next product above the pages the customer has now (a photo
        // book's 13 spreads are 24 pages, not 26).
        int next = 0;
        if (!m_provider->GetNextPageCount(m_provider->LayoutsToPages(LayoutCount()), next))
            return;
        if (MessageDlg(Format("Wollen Sie das Produkt auf %d Seiten erweitern?", next), TMsgDlgType::Confirmation,
                       mbYes | mbNo)
            == mrYes)
            m_pageCount->SelectPageCount(next);
        return;
    }
    if (MessageDlg(QStringLiteral("Wollen Sie neue Seiten hinzufügen?"), TMsgDlgType::Confirmation, mbYes | mbNo)
        == mrYes)
        InsertPages(false, false, 1, true);
}

// The second parameter is ignored. With askForCount the passed count is just the preset of the
// question, and an answer of 0 or less leaves everything unchanged.
void TFraPluginKonfiguration::InsertPages(bool insertRight, bool, int count, bool askForCount)
{
    if (count <= 0 || !m_project)
        return;
    if (askForCount) {
        const int asked = AskPageCount ? AskPageCount(count) : count;
        if (asked <= 0)
            return;
        count = asked;
    }
    // New pages start from the definition's default layout. If that id is not found the first page
    // layout is used, and if the definition has none the new pages stay without a template.
    const TPluginProjektPageLayout *any = m_definition->FindPageLayout(m_definition->DefaultLayout.AnyPageId);
    if (!any && !m_definition->PageLayouts.empty())
        any = m_definition->PageLayouts.front().get();
    const bool doublePage = m_definition->GetSidesPerPage() == 2;
    const int L = LayoutCount();
    // After the second-to-last page, or at the end before a back cover.
    const int at = insertRight || doublePage ? std::max(0, L - 1) : L;
    const int shown = m_shownPage;
    // The canvas lets go of its page before the vector changes, because the insertion shifts the
    // indexes from at onwards and m_shownPage would point to another page.
    ShowPage(-1);
    for (int i = 0; i < count; ++i) {
        m_pages.insert(m_pages.begin() + at + i, NewPageLayout());
        if (any)
            ApplyTemplateLayout(*any, *m_pages[std::size_t(at + i)], at + i);
        UpdatePageLayout(*m_pages[std::size_t(at + i)]);
    }
    // Page numbers count from 1 and follow the order in the vector, so they are renewed after the
    // insertion. The page list is then rebuilt from scratch, since its entries go by index too.
    for (int i = 0; i < LayoutCount(); ++i)
        m_pages[std::size_t(i)]->PageNumber = i + 1;
    FraPageLst->Clear();
    for (int i = 0; i < LayoutCount(); ++i)
        UpdateEditorThumbnail(i);
    UpdatePageCaptions();
    FraPageLst->lstImages->ArrangePositions();
    // Keeps the same page in view: with at = 12 and two new pages, a shown index of 12 becomes 14,
    // while 5 stays 5. If no page was shown, -1 is raised to 0 below.
    const int target = shown >= at ? shown + count : shown;
    ShowPage(std::max(0, target));
    FraPageLst->SelectPage(std::max(0, target));
    UpdatePageCountSelection();
    UpdateControlState();
}

// The count is given in pages, and 0 means that the customer is asked. The result is true only if
// pages were really added or removed, so an unchanged count gives false.
bool TFraPluginKonfiguration::ChangePageCount(int count)
{
    // Runs on every way out, including a failed check or a refused deletion, so that the count
    // selection goes back to the number of pages that really exist.
    const auto always = qScopeGuard([this] {
        UpdatePageCountSelection();
        UpdateControlState();
    });
    const bool doublePage = m_definition->GetSidesPerPage() == 2;
    if (count == 0) {
        const int preset = doublePage ? m_provider->LayoutsToPages(LayoutCount()) : LayoutCount();
        count = AskPageCount ? AskPageCount(preset) : 0;
        if (count <= 0)
            return false;
    }
    // Pages into layouts: 25 pages give 14 spreads, 24 give 13.
    if (doublePage)
        count = static_cast<int>(std::ceil((count + 2) / 2.0));
    TGuiValidator::Validate(m_provider->Counts().empty() || count >= m_provider->GetLayoutsMin(), nullptr,
                            TMsgDlgType::Warning,
                            Format("Die minimale Seitenanzahl für das Produkt beträgt %d.", m_provider->GetPagesMin()));
    const int L = LayoutCount();
    const int i = m_shownPage;
    bool result = false;
    if (count > L) {
        // Moves to the second-to-last page before inserting: with 13 layouts and index 3 shown the
        // step is +8, to index 11. The new pages then go in at index 12, behind it and before the
        // last page.
        if (i != L - 2 && L >= 2)
            GoToRelativePage(L - 2 - i);
        InsertPages(true, false, count - L, false);
        result = true;
    } else if (count < L) {
        result = DeleteTrailingPages(count);
    }
    // Returns to the page shown at the start, limited to what still exists: index 12 becomes 9 if
    // ten layouts are left, and -1 becomes 0.
    const int target = std::min(std::max(0, i), LayoutCount() - 1);
    if (target != m_shownPage) {
        UpdateEditorThumbnail(-1);
        ShowPage(target);
    }
    FraPageLst->SelectPage(target);
    if (lstDirectories->isVisible())
        lstDirectories->setFocus();
    else if (lstFiles->isVisible())
        lstFiles->setFocus();
    return result;
}

// Cuts the project down to n layouts. It refuses an n below 1 or not smaller than the present
// number, and returns false without a change if the customer wants to keep designed pages.
bool TFraPluginKonfiguration::DeleteTrailingPages(int n)
{
    const int L = LayoutCount();
    if (n >= L || n < 1)
        return false;
    const bool doublePage = m_definition->GetSidesPerPage() == 2;
    // A double-sided product's last page, its back cover, always stays.
    const int first = doublePage ? n - 1 : n;
    const int last = doublePage ? L - 2 : L - 1;
    // HasContent below looks at the layouts, so something just placed on the canvas must be
    // written back first or it would be deleted without a question.
    if (GetActiveLayoutEditor())
        m_editor->SaveToLayout();
    // The first page with content is enough to ask. One answer covers the whole range, and nothing
    // has been deleted up to this point.
    for (int k = last; k >= first; --k)
        if (m_pages[std::size_t(k)]->HasContent()) {
            if (MessageDlg(QStringLiteral("Mindestens eine der Seiten wurde bereits gestaltet. \r\nWollen Sie diese "
                                          "trotzdem löschen?"),
                           TMsgDlgType::Confirmation, mbYes | mbNo)
                != mrYes)
                return false;
            break;
        }
    setUpdatesEnabled(false);
    const auto unlock = qScopeGuard([this] { setUpdatesEnabled(true); });
    // A page about to be deleted must be off the canvas before its layout is destroyed.
    // m_shownPage is then negative, which the end of the method uses as the sign to show another
    // page.
    if (m_shownPage >= first && m_shownPage <= last)
        ShowPage(-1);
    const int shown = m_shownPage;
    // Goes from back to front so that the indexes still to come stay valid. The page list and the
    // vector lose the same index in each step and remain in line.
    for (int k = last; k >= first; --k) {
        FraPageLst->DeletePage(k);
        m_pages.erase(m_pages.begin() + k);
    }
    for (int k = 0; k < LayoutCount(); ++k)
        m_pages[std::size_t(k)]->PageNumber = k + 1;
    // Only the back cover can lie behind the deleted range. Its layout stays the same object, so
    // the canvas keeps it and just the index moves: 13 becomes 11 when two pages are gone.
    if (shown > last)
        m_shownPage = shown - (last - first + 1);
    UpdatePageCaptions();
    UpdateUsedFiles();
    if (m_shownPage < 0) {
        ShowPage(LayoutCount() - 1);
        FraPageLst->SelectPage(LayoutCount() - 1);
    }
    return true;
}

void TFraPluginKonfiguration::btnPageCopyClick()
{
    if (!Services.CopyPage)
        return;
    Services.CopyPage(*this);
    // This flag is what enables btnPageInsertClick. PasteOnShownPage checks for a stored layout as
    // well, because CopyShownPage stores nothing without an active canvas.
    m_pageCopied = true;
    UpdateControlState();
}

void TFraPluginKonfiguration::btnPageInsertClick()
{
    if (!Services.PastePage || !m_pageCopied)
        return;
    Services.PastePage(*this);
    UpdateUsedFiles();
    UpdateEditorThumbnail(-1);
    UpdateControlState();
}

void TFraPluginKonfiguration::btnPreviewClick()
{
    if (TFraLayoutEditor *editor = GetActiveLayoutEditor(); editor && isVisible())
        editor->SetPreviewMode(!editor->PreviewMode);
    UpdateControlState();
}

void TFraPluginKonfiguration::btnPreviewFullscreenClick()
{
    // The preview reads the layouts in m_pages, so the canvas has to be written back before they
    // are handed over.
    if (GetActiveLayoutEditor())
        m_editor->SaveToLayout();
    SavePreviewImage();
    const ICursorSetterPtr busy = TCursorSetter::Create(Qt::WaitCursor);
    QStringList captions;
    FraPageLst->GetPageCaptions(captions);
    if (Services.ShowFullscreenPreview)
        Services.ShowFullscreenPreview(*this, captions);
}

// Takes back the last step on the canvas, including layout changes handed over by
// FinishLayoutChangeUndo. The thumbnail has to follow, as the page looks different afterwards.
void TFraPluginKonfiguration::btnLayoutEditorUndoClick()
{
    if (TFraLayoutEditor *editor = GetActiveLayoutEditor()) {
        editor->Undo();
        UpdateEditorThumbnail(-1);
    }
    UpdateControlState();
}

void TFraPluginKonfiguration::btnExplorerShowUsedFilesClick()
{
    // Without IsHidingUsedFiles the files count as not hidden, so the click then asks for hiding
    // them.
    if (Services.SetHideUsedFiles)
        Services.SetHideUsedFiles(!(Services.IsHidingUsedFiles && Services.IsHidingUsedFiles()));
    UpdateControlState();
}

void TFraPluginKonfiguration::btnAdvancedModeClick()
{
    TSkinGuiPaintbox *box = PaintBox();
    // Several parts of the surface change below. The guard pairs EndUpdate with this call even if
    // one of the steps throws.
    box->BeginUpdate();
    const auto done = qScopeGuard([box] { box->EndUpdate(); });
    SaveAdvancedModeSettings();
    TPluginsUserSettingsAdvancedMode &mode = GetAdvancedModeSettings();
    if (m_editor)
        m_editor->ToggleAdvancedMode(mode.ImageAreaSeparation);
    mode.Active = !mode.Active;
    // The grid switches are masked, not cleared: leaving the expert mode passes false for both,
    // while GridVisible and GridActive keep their values and take effect again on the next switch
    // to it.
    if (m_editor)
        m_editor->SetRasterOptions(mode.Active && mode.GridVisible, mode.Active && mode.GridActive);
    // The variables are set before the expressions are evaluated, otherwise the skin would be
    // worked out with the old mode.
    UpdateSkinVariables();
    if (SkinController())
        SkinController()->UpdateExpressions();
    UpdateControlState();
}

void TFraPluginKonfiguration::ToggleImageAreaSeparation()
{
    SaveAdvancedModeSettings();
    TPluginsUserSettingsAdvancedMode &mode = GetAdvancedModeSettings();
    mode.ImageAreaSeparation = !mode.ImageAreaSeparation;
    if (TFraLayoutEditor *editor = GetActiveLayoutEditor())
        editor->SetImageAreaSeparation(mode.ImageAreaSeparation);
    UpdateControlState();
}

void TFraPluginKonfiguration::ToggleRasterAlign()
{
    SaveAdvancedModeSettings();
    TPluginsUserSettingsAdvancedMode &mode = GetAdvancedModeSettings();
    mode.GridActive = !mode.GridActive;
    // SetRasterOptions takes display and alignment as a pair, so the unchanged GridVisible is
    // passed along. ToggleRasterDisplay does the same the other way round.
    if (m_editor)
        m_editor->SetRasterOptions(mode.GridVisible, mode.GridActive);
    UpdateControlState();
}

void TFraPluginKonfiguration::ToggleRasterDisplay()
{
    SaveAdvancedModeSettings();
    TPluginsUserSettingsAdvancedMode &mode = GetAdvancedModeSettings();
    mode.GridVisible = !mode.GridVisible;
    if (m_editor)
        m_editor->SetRasterOptions(mode.GridVisible, mode.GridActive);
    UpdateControlState();
}

// Callers create the step after SaveToLayout and before changing the page. Without an active
// canvas it is null, which FinishLayoutChangeUndo accepts. The step is given plain pointers to
// page, definition and canvas and does not own them.
std::unique_ptr<TLayoutEditorActionLayoutChange> TFraPluginKonfiguration::CreateLayoutChangeUndo(int kind)
{
    TFraLayoutEditor *editor = GetActiveLayoutEditor();
    if (!editor)
        return nullptr;
    return std::make_unique<TLayoutEditorActionLayoutChange>(
        kind,
        [this](TLayoutEditorActionLayoutChange &) {
            // The callback brings what lies outside the canvas back in line: the page's thumbnail
            // and, if connected, the layout choice.
            UpdateEditorThumbnail(-1);
            if (Services.SyncLayoutChoice)
                Services.SyncLayoutChoice(*this);
        },
        m_pages[std::size_t(m_shownPage)].get(), m_definition.get(), editor);
}

// Takes over the undo step and settles it one way or the other: the canvas's undo list gets it, or
// it is discarded. The caller's pointer is empty afterwards.
void TFraPluginKonfiguration::FinishLayoutChangeUndo(std::unique_ptr<TLayoutEditorActionLayoutChange> undo,
                                                     bool currentPageOnly)
{
    if (!undo)
        return;
    // Only a change of the page shown can be taken back with the canvas's undo.
    if (currentPageOnly && GetActiveLayoutEditor()) {
        m_editor->AddUndoAction(std::move(undo));
        return;
    }
    undo->Discard();
}

void TFraPluginKonfiguration::btnBackgroundCustomClick(const QString &file, bool doubleSided)
{
    // Without a file the dialog opens. With a file from the list the picture is applied directly,
    // to this page only.
    const bool done = ChangeCustomBackground(file.isEmpty(), false, file, doubleSided);
    if (Services.CustomBackgroundDone)
        Services.CustomBackgroundDone(done);
}

void TFraPluginKonfiguration::mnuFilesPopup()
{
    const QStringList selected = Services.SelectedFiles ? Services.SelectedFiles() : QStringList();
    mnuFilesImageAsBackground->setVisible(!selected.isEmpty());
    // The double-sided entry needs a selection and a double-sided product. Without a selection
    // both entries are hidden.
    mnuFilesImageAsBackgroundDoubleSided->setVisible(
        !selected.isEmpty() && m_definition->Sided == TPluginProjektPageLayoutSideMode::smDouble);
}

// Returns true only when the background was changed and the canvas rebuilt. A cancel, a refusal by
// the service and a reported error all give false.
bool TFraPluginKonfiguration::ChangeCustomBackground(bool showDialog, bool toFollowingPages, const QString &file,
                                                     bool doubleSided)
{
    bool done = false;
    if (!Services.ChangeCustomBackground || !m_project)
        return done;
    std::unique_ptr<TLayoutEditorActionLayoutChange> undo;
    // Covers each exit that still holds the undo step: a cancel, an error or a false result. After
    // the move into FinishLayoutChangeUndo the pointer is null and the guard does nothing.
    const auto dropUndo = qScopeGuard([&undo] {
        if (undo)
            undo->Discard();
    });
    try {
        if (GetActiveLayoutEditor())
            m_editor->SaveToLayout();
        const int shown = m_shownPage;
        undo = CreateLayoutChangeUndo(1);
        bool currentPageOnly = true;
        if (!Services.ChangeCustomBackground(*this, showDialog, toFollowingPages, file, doubleSided, currentPageOnly))
            return done;
        ReloadShownPage();
        UpdateEditorThumbnail(shown);
        UpdateUsedFiles();
        FinishLayoutChangeUndo(std::move(undo), currentPageOnly);
        done = true;
    } catch (const EAbort &) {
    } catch (const std::exception &e) {
        LogException(Format("%s.ChangeCustomBackground", ClassName()), e);
        if (TPluginApplicationSettings::HasInstance())
            TPluginApplicationSettings::Instance().HandleException(QStringLiteral("Fehler beim Ändern des Hintergrund."),
                                                                   e, 0, true);
    }
    UpdateControlState();
    return done;
}

void TFraPluginKonfiguration::btnBorderCustomClick()
{
    if (!Services.ChangeBorder || !m_project)
        return;
    std::unique_ptr<TLayoutEditorActionLayoutChange> undo;
    const auto dropUndo = qScopeGuard([&undo] {
        if (undo)
            undo->Discard();
    });
    try {
        // The wait cursor belongs to the try block, so it is released before a handler below shows
        // its message.
        const ICursorSetterPtr busy = TCursorSetter::Create(Qt::WaitCursor);
        if (GetActiveLayoutEditor())
            m_editor->SaveToLayout();
        const int shown = m_shownPage;
        undo = CreateLayoutChangeUndo(4);
        // Tells whether the canvas's undo can cover the change, not whether a border was set. A
        // cancelled dialog arrives as EAbort and skips the reload below.
        const bool currentPageOnly = Services.ChangeBorder(*this);
        ReloadShownPage();
        UpdateEditorThumbnail(shown);
        FinishLayoutChangeUndo(std::move(undo), currentPageOnly);
    } catch (const EAbort &) {
    } catch (const std::exception &e) {
        LogException(Format("%s.btnBorderCustomClick", ClassName()), e);
        if (TPluginApplicationSettings::HasInstance())
            TPluginApplicationSettings::Instance().HandleException(
                QStringLiteral("Fehler beim Ändern der Rahmeneinstellungen."), e, 0, true);
    }
    UpdateControlState();
}

void TFraPluginKonfiguration::btnAutofillClick()
{
    if (!Services.Autofill || !m_project)
        return;
    // The autofill may have changed the number of pages before it was cancelled or failed, so the
    // count selection is renewed on these exits too.
    const auto always = qScopeGuard([this] { UpdatePageCountSelection(); });
    try {
        const ICursorSetterPtr busy = TCursorSetter::Create(Qt::WaitCursor);
        if (GetActiveLayoutEditor())
            m_editor->SaveToLayout();
        const int shown = std::max(0, m_shownPage);
        if (!Services.Autofill(*this))
            return;
        UpdateUsedFiles();
        // The autofill may have left fewer pages than before. If index 9 was shown and eight pages
        // exist now, index 7 is shown.
        const int target = std::min(shown, LayoutCount() - 1);
        // The pages are new: the canvas lets go of the old ones without saving.
        m_shownPage = -1;
        m_editor->Reset();
        for (int i = 0; i < LayoutCount(); ++i)
            UpdateEditorThumbnail(i);
        ShowPage(target);
        FraPageLst->SelectPage(target);
        LogInfo(QStringLiteral("Autofill - done"));
    } catch (const EAbort &) {
    } catch (const std::exception &e) {
        LogException(Format("%s.btnAutofillClick", ClassName()), e);
        if (TPluginApplicationSettings::HasInstance())
            TPluginApplicationSettings::Instance().HandleException(
                QStringLiteral("Es ist ein Fehler beim Autofill aufgetreten."), e, 0, true);
        // A failed run may have stopped halfway through its work, so the list of used files is
        // renewed here as it is after success.
        UpdateUsedFiles();
    }
    UpdateControlState();
}

// Accepts the drag only while the topmost answer of the paint box for this point is the canvas
// itself and a page is active on it.
bool TFraPluginKonfiguration::EditorFileDragOver(QPoint paintBoxPoint) const
{
    return m_editor && GetActiveLayoutEditor() && PaintBox()
           && PaintBox()->ControlAtPos(paintBoxPoint.x(), paintBoxPoint.y()) == m_editor;
}

// Places the first file only, even if several are dropped. The result is true only when the
// picture has really been added, and errors are reported here and not passed on.
bool TFraPluginKonfiguration::EditorFileDrop(const QStringList &files, QPoint paintBoxPoint)
{
    if (files.isEmpty() || !GetActiveLayoutEditor() || !Services.AddImage || !m_project)
        return false;
    try {
        // The drop point is given in paint box coordinates, but AddImage expects it relative to
        // the canvas.
        const QPoint point = PaintBox()->ClientToControl(paintBoxPoint.x(), paintBoxPoint.y(), m_editor);
        const QString working = Services.AddImage(*this, files.first(), point);
        if (working.isEmpty())
            return false;
        // The used files are recorded as a pair of the dropped file and the working file that
        // AddImage returned. An empty working name means nothing was placed, so nothing is
        // recorded then.
        m_usedFiles->Add(files.first(), working);
        UpdateUsedFiles();
        UpdateEditorThumbnail(-1);
        UpdateControlState();
        return true;
    } catch (const EAbort &) {
    } catch (const std::exception &e) {
        LogException(Format("%s.EditorFileDrop", ClassName()), e);
        if (TPluginApplicationSettings::HasInstance())
            TPluginApplicationSettings::Instance().HandleException(QStringLiteral("Fehler beim Importieren des Bildes."),
                                                                   e, 0, true);
    }
    return false;
}

} // namespace pelvaro
