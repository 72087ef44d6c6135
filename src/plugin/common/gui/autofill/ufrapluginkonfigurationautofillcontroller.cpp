/*
 * Runs the autofill from the dialog to the finished pages: it gathers the source pictures, offers
 * only what the pages can take, builds page layouts for the chosen pictures and imports each
 * picture into its area. Execute sets the order, as each step leaves members for the next:
 * ShowDialog stores Parameters and ChosenSourceFiles, Build turns them into Results, and
 * ImportImages fills the pages in Results. The caller's page count is changed between dialog and
 * Build, because Build copies the pages it is given. A cancelled dialog ends the run before
 * anything is built. FittingLayout is shared by dialog and Build, so the slots promised and the
 * slots filled follow the same choice.
 */
#include "plugin/common/gui/autofill/ufrapluginkonfigurationautofillcontroller.h"

#include "business/imaging/uexplorerexifcache.h"
#include "gui/uguivalidator.h"
#include "gui/umessagedlg.h"
#include "plugin/common/gui/autofill/ufrmpluginautofilldlg.h"
#include "plugin/common/autofill/upluginautofillimageinfo.h"
#include "plugin/common/autofill/upluginautofillimagenumbers.h"
#include "plugin/common/autofill/upluginautofillimageselector.h"
#include "plugin/common/autofill/upluginautofillpagelayoutcopypreparator.h"
#include "plugin/common/autofill/upluginautofillpagelayoutsidebuilder.h"
#include "plugin/common/autofill/upluginrichtextformatter.h"
#include "plugin/common/gui/ufrapluginkonfigurationbackgroundrenderer.h"
#include "plugin/common/backgrounds/upluginprojektpagelayoutbackgroundcustomizer.h"
#include "plugin/common/engine/upluginapplicationsettings.h"
#include "plugin/common/geometry/upluginimageareaautosizer.h"
#include "plugin/common/gui/ufrmpluginstatus.h"
#include "plugin/common/gui/upluginkonfigurationwizardseitenprovider.h"
#include "plugin/common/model/upluginexplorerselectedfiles.h"
#include "plugin/common/model/upluginkatalogsettings.h"
#include "plugin/common/model/upluginprojektdefinition.h"
#include "plugin/common/model/upluginprojektpagelayout.h"
#include "plugin/common/projekt/upluginprojektpagelayoutiterator.h"
#include "plugin/common/projekt/upluginprojektpaths.h"
#include "plugin/common/projekt/upluginprojektworkingimages.h"
#include "plugin/common/render/upluginprojektpagelayoutprocessorarea.h"
#include "business/settings/upluginsusersettings.h"
#include "business/settings/uusersettings.h"
#include "system/image/uimagelibrary.h"
#include "system/image/uimagepixels.h"
#include "system/image/uimagewhole.h"
#include "system/image/uimageresolutionreader.h"
#include "system/uexception.h"
#include "system/ulogfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QImage>
#include <QSaveFile>
#include <algorithm>

namespace pelvaro {

namespace {

using ST = TPluginProjektPageLayoutSideType;

// Returns null where the application settings cannot be had, so that callers go on with their
// defaults instead of failing.
TPluginApplicationSettings *AutofillRoot()
{
    try {
        return &TPluginApplicationSettings::Instance();
    } catch (const std::exception &) {
        return nullptr;
    }
}

// The name is taken from a temporary area once and kept, as it is compared for every area of a
// page.
const QString &AutofillImageAreaClass()
{
    static const QString name = TPluginProjektPageLayoutImageArea().ClassName();
    return name;
}

QString AutofillBoolText(bool value)
{
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

} // namespace

// The megapixel limit is first asked for without settings and then replaced if the settings are
// there, so it has a value in both cases.
TFraPluginKonfigurationAutofillController::TFraPluginKonfigurationAutofillController()
    : m_exifCache(std::make_unique<TExplorerExifCache>())
{
    MaxMegapixels = TImageSizeMegaPixelLimiter::SettingMaxMegapixels(nullptr);
    if (TPluginApplicationSettings *root = AutofillRoot()) {
        AlwaysWindowFilling = root->PluginSettings().Autofill.AlwaysWindowFilling;
        MaxMegapixels = TImageSizeMegaPixelLimiter::SettingMaxMegapixels(&root->GetSystemSettings());
    }
}

TFraPluginKonfigurationAutofillController::~TFraPluginKonfigurationAutofillController() = default;

// A set ImageTargetDir wins. The fallback needs the application settings and, unlike AutofillRoot,
// does not catch their failure.
QString TFraPluginKonfigurationAutofillController::TargetDir(const TPluginProjektDefinition &definition) const
{
    if (!ImageTargetDir.isEmpty())
        return ImageTargetDir;
    return TPluginApplicationSettings::Instance().GetTempSubDirectory(definition.ProduktKategorie);
}

QString TFraPluginKonfigurationAutofillController::Prefix() const
{
    return ImportPrefix.isEmpty() ? TPluginApplicationSettings::Instance().GetPluginImportPrefix() : ImportPrefix;
}

// --- the run ---------------------------------------------------------------------------

bool TFraPluginKonfigurationAutofillController::Execute(TPluginAutofillRun &run)
{
    // Must be in place before the dialog opens, since ShowDialog already works out with it what
    // the pages take. A run without the function keeps the one set earlier.
    if (run.PageTakesLayoutInStyle)
        PageTakesLayoutInStyle = run.PageTakesLayoutInStyle;
    if (!ShowDialog(*run.Definition, *run.Pages, run.PageIndex, run.Side, run.Source, run.UsedFiles, *run.Provider,
                    run.Parent))
        return false;
    // The dialog counts pages while run.Pages holds layouts, so the layouts are converted before
    // the two are compared. The change has to come before Build, which copies the pages and looks
    // for those to fill; pages added later would be missed.
    const int chosen = GetPageCount();
    const int pages = run.Provider->LayoutsToPages(static_cast<int>(run.Pages->size()));
    if (chosen > 0 && chosen != pages && run.ChangePageCount)
        run.ChangePageCount(chosen);
    if (run.Status) {
        run.Status->ShowStatus(QStringLiteral("Autofill"), QStringLiteral("Layouts erzeugen"));
        // Lets the status window paint before the long work starts, while clicks and keys wait and
        // cannot start anything in between.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    Build(*run.Definition, run.Provider, *run.Pages, run.PageIndex, run.Side);
    if (run.Status)
        run.Status->SetStatus(QStringLiteral("Bilder einfügen"));
    // Imports into the pages in Results. These stay in the controller after Execute returns true.
    ImportImages(*run.Definition, run.UsedFiles, run.Status);
    return true;
}

const TPluginProjektPageLayout *TFraPluginKonfigurationAutofillController::FittingLayout(
    const TPluginProjektDefinition &definition, const TPluginProjektPageLayout &chosen, int pageIndex) const
{
    // a page's own layout brought back by the preparator is judged by its template
    const TPluginProjektPageLayout *templateLayout = definition.FindPageLayout(chosen.Id);
    // The template decides what the page takes and which slots are compared, yet the chosen layout
    // itself is returned when it fits, so what it carries beyond its template is kept.
    const TPluginProjektPageLayout &basis = templateLayout ? *templateLayout : chosen;
    if (!PageTakesLayoutInStyle || PageTakesLayoutInStyle(basis, pageIndex))
        return &chosen;
    // The first fitting layout of the template wins in each class, so the template's order decides
    // between equals. For a chosen layout with three slots the search prefers one with the same
    // AutofillId, then one of the same length, then one with any slots.
    const TPluginProjektPageLayout *sameSlots = nullptr;
    const TPluginProjektPageLayout *sameCount = nullptr;
    const TPluginProjektPageLayout *any = nullptr;
    for (const auto &layout : definition.PageLayouts) {
        if (!PageTakesLayoutInStyle(*layout, pageIndex))
            continue;
        if (!sameSlots && layout->AutofillId == basis.AutofillId)
            sameSlots = layout.get();
        if (!sameCount && layout->AutofillId.size() == basis.AutofillId.size())
            sameCount = layout.get();
        if (!any && !layout->AutofillId.isEmpty())
            any = layout.get();
    }
    // Where the page takes none of them the chosen layout comes back unchanged, so the result is
    // never null. It belongs to the definition or to the caller, who must keep it alive.
    const TPluginProjektPageLayout *fit = sameSlots ? sameSlots : sameCount ? sameCount : any ? any : &chosen;
    return fit;
}

void TFraPluginKonfigurationAutofillController::AutoConfigureImageNumbers(
    const TPluginProjektDefinition &definition, std::vector<TPluginProjektDefinitionAutofillImageNumber> &numbers)
{
    AutoConfigureAutofillImageNumbers(definition, numbers);
    LogDebug(QStringLiteral("AutoConfigured AutofillImageNumbers"));
    for (const auto &number : numbers)
        LogDebug(Format("imageNumber %d, filenameAsTextSupport %s", number.Value, AutofillBoolText(number.FilenameAsText)));
}

// Fills one of the three lists in the order of source.FileNames. Marked pictures are matched by
// name, used ones by their full path; without a list of used files nothing counts as used. The
// Exif cache is a member, so the three passes share it.
void TFraPluginKonfigurationAutofillController::CollectSourceFiles(const TPluginAutofillImageSource &source,
                                                                   TSourceKind kind,
                                                                   const TPluginExplorerSelectedFiles *usedFiles,
                                                                   TPluginAutofillSourceFiles &list)
{
    list.clear();
    for (const QString &name : source.FileNames) {
        const QString path = PluginProjektPaths::Join(source.Folder, name);
        if (kind == skMarked && !source.Marked.contains(name))
            continue;
        if (kind == skNotUsed && usedFiles && usedFiles->ContainsSourceFile(path))
            continue;
        list.push_back(MakeAutofillSourceFile(path, *m_exifCache));
    }
}

// Returns true only when the user starts the run. A cancel and an EAbort both give false and drop
// the dialog; other errors go on to the caller with the class name added.
bool TFraPluginKonfigurationAutofillController::ShowDialog(
    const TPluginProjektDefinition &definition, std::vector<std::unique_ptr<TPluginProjektPageLayout>> &pages,
    int pageIndex, ST side, const TPluginAutofillImageSource &source, const TPluginExplorerSelectedFiles *usedFiles,
    const TPluginKonfigurationWizardSeitenProvider &provider, QWidget *parent)
{
    try {
        // A dialog from an earlier run goes before the lists are collected again, so none is left
        // with pointers to files that CollectSourceFiles frees.
        m_dialog = std::make_unique<TFrmPluginAutofillDlg>(parent);
        std::vector<TPluginProjektDefinitionAutofillImageNumber> numbers;
        AutoConfigureImageNumbers(definition, numbers);
        const QString none = QStringLiteral("Es sind keine Layouts für die Autofillfunktion vorhanden.");
        // Checked even where the template disables shuffling, so a template that yields no numbers
        // at all ends here with the warning.
        TGuiValidator::Validate(!numbers.empty(), nullptr, TMsgDlgType::Warning, none);
        TGuiValidator::Validate(!source.Folder.isEmpty(), nullptr, TMsgDlgType::Warning,
                                QStringLiteral("Bitte wählen Sie zuerst ein Verzeichnis aus."));
        LogInfo(Format("Autofill source folder %s (drivetype %s), containg %d files", source.Folder, source.DriveType,
                       static_cast<int>(source.FileNames.size())));

        CollectSourceFiles(source, skAll, usedFiles, AllSourceFiles);
        CollectSourceFiles(source, skMarked, usedFiles, MarkedSourceFiles);
        CollectSourceFiles(source, skNotUsed, usedFiles, NotUsedSourceFiles);
        LogDebug(QStringLiteral("Gathered file data"));
        // The dialog gets plain pointers. The files stay owned by the three member lists, which
        // must therefore outlive it.
        const auto raw = [](const TPluginAutofillSourceFiles &files) {
            TPluginAutofillSourceList list;
            for (const auto &file : files)
                list.push_back(file.get());
            return list;
        };
        m_dialog->SetSourceFolder(source.Folder);
        m_dialog->SetSourceFiles(raw(AllSourceFiles), raw(MarkedSourceFiles), raw(NotUsedSourceFiles));

        // Without application settings the pictures are sorted by file name.
        int sorting = esFilename;
        if (TPluginApplicationSettings *root = AutofillRoot())
            sorting = root->GetUserSettings().Plugins.Explorer.Sorting;
        m_dialog->SetSortOrder(sorting);

        // What the pages from the page shown on take: the dialog offers the
        // arrangements and counts that fill them and promises what they hold.
        const int sidesPerPage = definition.GetSidesPerPage();
        const bool leftOfSpread = definition.Sided == TPluginProjektPageLayoutSideMode::smDouble && side == ST::stLeft;
        // The number of the first page to fill, counted in sides. With two sides per page, index 3
        // gives 7 for the right side and 6 for the left; with one side per page it gives 4.
        const int startPage = sidesPerPage * pageIndex + (leftOfSpread ? 0 : 1);
        // The index may lie outside the pages, -1 among others, so each access to the shown page
        // below hangs on this flag.
        const bool shownInRange = pageIndex >= 0 && pageIndex < static_cast<int>(pages.size());
        const int currentSlots = shownInRange ? GetSideImageAreas(*pages[static_cast<size_t>(pageIndex)], side).size()
                                              : 0;
        // The shown page's layout where a page may not take it: the fitting one's slots.
        const TPluginProjektPageLayout *shownLayout =
            shownInRange ? definition.FindPageLayout(pages[static_cast<size_t>(pageIndex)]->GetSide(side)->LayoutId)
                         : nullptr;
        // The number of slots the page at an index would offer if it got the shown page's layout.
        // FittingLayout returns the very object passed in when the page takes it, so comparing
        // pointers is enough to tell that the shown page's own count holds.
        const auto slotsAt = [&](int index) {
            if (!shownLayout || !PageTakesLayoutInStyle)
                return currentSlots;
            const TPluginProjektPageLayout *fit = FittingLayout(definition, *shownLayout, index);
            return fit == shownLayout
                ? currentSlots
                : static_cast<int>(TPluginAutofillPageLayoutExistingSideBuilder::GetLayoutAutofillId(*fit).size());
        };
        const TPluginAutofillRoom room = AutofillRoom(definition, pages, std::max(pageIndex, 0), PageTakesLayoutInStyle, slotsAt);
        // The order of the conditions matters: pages is indexed only once shownInRange has held.
        const bool current = shownInRange
            && pages[static_cast<size_t>(pageIndex)]->GetAreaCount(AutofillImageAreaClass(), true) > 0
            && room.CurrentFills(startPage);
        m_dialog->SetCurrentLayoutAllowed(current);
        m_dialog->SetExistingLayoutAllowed(room.OwnFills(startPage));
        m_dialog->SetRoom(room);

        // With shuffling disabled the dialog is given no image numbers.
        if (!definition.AutofillOptions.LayoutShufflingDisabled) {
            // Numbers listed in the template replace the ones worked out from its layouts, so the
            // list can be empty again and is checked once more.
            if (definition.AutofillOptions.HasNumbers()) {
                LogInfo(QStringLiteral("Using imageNumbers defined in template ") + definition.Id);
                numbers = definition.AutofillOptions.Numbers;
            } else {
                LogInfo(QStringLiteral("Using autoconfigured imageNumbers"));
            }
            TGuiValidator::Validate(!numbers.empty(), nullptr, TMsgDlgType::Warning, none);
            // Only the counts of the layouts the pages from the page shown on
            // may take (a classic calendar has no two-picture layout).
            const QList<int> counts = room.CountsFrom(startPage);
            // From 1, 2 and 4 with pages taking 1 and 4, the dialog offers 1 and 4. If the pages
            // name no counts, or none of them is in the list, the whole list stays, so the dialog
            // does not end up without numbers.
            if (!counts.isEmpty()) {
                std::vector<TPluginProjektDefinitionAutofillImageNumber> offered;
                for (const auto &number : numbers)
                    if (counts.contains(number.Value))
                        offered.push_back(number);
                if (offered.size() != numbers.size())
                    LogInfo(Format("Autofill offers the image numbers the pages from page %d take: %d of %d", startPage,
                                   static_cast<int>(offered.size()), static_cast<int>(numbers.size())));
                if (!offered.empty())
                    numbers = offered;
            }
            m_dialog->SetImageNumbers(numbers);
        }

        m_dialog->SetProvider(&provider);
        // With two sides per page 14 layouts make (14 - 1) * 2 = 26 pages; with one side per page
        // they stay 14.
        m_dialog->SetDefaultPageCount((static_cast<int>(pages.size()) - (sidesPerPage - 1)) * sidesPerPage);
        m_dialog->SetStartPage(startPage);

        // ShowModal, when set, takes the place of the dialog's own exec and decides whether the
        // run starts.
        const bool started = ShowModal ? ShowModal(*m_dialog) : m_dialog->exec() == QDialog::Accepted;
        if (!started) {
            // Without the dialog GetPageCount gives 0, so a cancelled run reports no page count.
            m_dialog.reset();
            return false;
        }
        // Copied out once, so Build and ImportImages work with the values as they were when the
        // user started the run.
        Parameters = m_dialog->Parameters();
        const int kind = m_dialog->SourceKind();
        // Points at a member list and does not own it; the next ShowDialog fills those lists anew.
        // Kinds other than 1 and 2 mean all files.
        ChosenSourceFiles = kind == 1 ? &MarkedSourceFiles : kind == 2 ? &NotUsedSourceFiles : &AllSourceFiles;
        const TPluginAutofillParameters &p = Parameters;
        LogInfo(Format("Autofill Parameters (Files %d, SortOrder %s, Arrangement: %s, FixedImageCount %d, "
                       "ImagePerPageLimit %d, PagesCount %d, AdjustedRemainingPages %d, AdjustedImageCount %d, "
                       "ImageAsBackground %s, ImageTextInfos %s, IsSkipTextLayoutAreas %s)",
                       static_cast<int>(ChosenSourceFiles->size()), AutofillSortOrderName(p.SortOrder),
                       AutofillArrangementName(p.Arrangement), p.FixedImageCount, p.ImagePerPageLimit, p.PagesCount,
                       p.AdjustedRemainingPages, p.AdjustedImageCount, AutofillBoolText(p.ImageAsBackground),
                       AutofillBoolText(p.ImageTextInfos != 0), AutofillBoolText(p.IsSkipTextLayoutAreas)));
        // The dialog is kept on purpose: GetPageCount takes its presence as the sign that
        // Parameters are valid.
        return true;
    } catch (const EAbort &) {
        // Must stand before the general handler, which would turn a refused check into an error
        // message.
        m_dialog.reset();
        return false;
    } catch (const std::exception &e) {
        m_dialog.reset();
        throw CreateFmt(QStringLiteral("%s.ShowDialog"), e, ClassName());
    }
}

int TFraPluginKonfigurationAutofillController::GetPageCount() const
{
    return m_dialog ? Parameters.PagesCount : 0;
}

// Keeps the pages as they are before the run. Build takes the background, the pages to fill and
// the pictures already placed from these copies.
void TFraPluginKonfigurationAutofillController::CopyLayouts(const std::vector<std::unique_ptr<TPluginProjektPageLayout>> &pages)
{
    LayoutCopies.clear();
    for (const auto &page : pages) {
        std::unique_ptr<TPluginProjektPageLayout> copy = page->Create();
        copy->Assign(*page);
        LayoutCopies.push_back(std::move(copy));
    }
}

// Takes the background of the page shown, or of the first page for a negative index. An index
// beyond the pages throws through at().
QString TFraPluginKonfigurationAutofillController::GetBackgroundId(
    const std::vector<std::unique_ptr<TPluginProjektPageLayout>> &pages, int pageIndex)
{
    if (pages.empty())
        return QString();
    const TPluginProjektPageLayout &page = *pages.at(static_cast<size_t>(pageIndex < 0 ? 0 : pageIndex));
    const TPluginProjektPageLayoutSide *side = page.Sides.front().get();
    // On a double-sided page whose first side is switched off, the right side is the one that
    // shows a background.
    if (!side->Enabled && page.GetSided() == TPluginProjektPageLayoutSideMode::smDouble)
        side = page.GetSide(ST::stRight);
    return side->Background.Id;
}

// Turns Parameters and ChosenSourceFiles into Results: sorts the files, finds the sides to fill,
// chooses the pictures, matches them to layouts and creates the pages. The pictures themselves are
// imported later by ImportImages; here only the assignment is made.
void TFraPluginKonfigurationAutofillController::Build(const TPluginProjektDefinition &definition,
                                                      const TPluginKonfigurationWizardSeitenProvider *provider,
                                                      std::vector<std::unique_ptr<TPluginProjektPageLayout>> &pages,
                                                      int pageIndex, ST side)
{
    LogInfo(QStringLiteral("Autofill - Building Layouts"));
    Results.clear();
    CopyLayouts(pages);
    const QString backgroundId = GetBackgroundId(LayoutCopies, pageIndex);
    const TPluginAutofillParameters &p = Parameters;
    // The count box keeps its number under every arrangement, so it is passed on only for the
    // fixed one; 0 stands for no fixed count.
    const int fixedCount = p.Arrangement == TAutoFillArrangement::afaFixed ? p.FixedImageCount : 0;

    // Works on copies of the entries, because they are moved and erased below while the member
    // list has to stay whole.
    TPluginAutofillSourceFiles chosen;
    if (ChosenSourceFiles)
        for (const auto &file : *ChosenSourceFiles)
            chosen.push_back(std::make_unique<TPluginAutofillSourceFile>(*file));
    // A stable sort keeps files with the same date in their collected order. Any other sort order
    // leaves the whole list as collected.
    if (p.SortOrder == esFiledate)
        std::stable_sort(chosen.begin(), chosen.end(),
                         [](const auto &a, const auto &b) { return CompareAutofillSourceByFileDate(*a, *b); });
    else if (p.SortOrder == esExifCaptureDate)
        std::stable_sort(chosen.begin(), chosen.end(),
                         [](const auto &a, const auto &b) { return CompareAutofillSourceByCaptureDate(*a, *b); });

    // Without a shown page, index -1, there is no layout to start from, so even these two
    // arrangements build new ones.
    const bool keepLayouts = (p.Arrangement == TAutoFillArrangement::afaCurrent
                              || p.Arrangement == TAutoFillArrangement::afaExisting)
        && pageIndex != -1;
    // The customer's pictures stay where they are: a page side holding
    // pictures keeps its layout and them, the run fills its empty picture
    // areas and passes it by when none is left.
    const std::vector<TPluginAutofillPageToFill> toFill = AutofillPagesToFill(definition, LayoutCopies, std::max(pageIndex, 0));
    const int sides = static_cast<int>(toFill.size());
    TPluginAutofillPageLayoutCopyPreparator preparator;
    preparator.KeepCustomerPictures = true;
    std::unique_ptr<TPluginAutofillPageLayoutSideBuilder> builder;
    if (keepLayouts) {
        // The last argument tells whether the shown page's layout is carried onto the other pages
        // or each page keeps its own.
        preparator.Prepare(definition, pages, pageIndex, side, p.Arrangement == TAutoFillArrangement::afaCurrent);
        builder = std::make_unique<TPluginAutofillPageLayoutExistingSideBuilder>();
    } else {
        builder = std::make_unique<TPluginAutofillPageLayoutSideBuilder>();
    }
    builder->FixedCount = fixedCount;
    builder->MaxPerPage = p.ImagePerPageLimit;
    // Pages that keep their layouts are all filled. Otherwise the dialog's number counts, but no
    // more than there are sides: 10 wanted with 8 sides gives 8.
    builder->PageCount = keepLayouts ? sides : std::min(p.AdjustedRemainingPages, sides);
    builder->PagesAvailable = sides;
    builder->Pages = toFill;
    builder->ImagesAsBackground = p.ImageAsBackground;
    // Any requested information text needs a layout with room for it, so the builder is told
    // whenever one bit is set.
    builder->FilenameAsTextRequired = p.ImageTextInfos != 0;
    builder->NoTextAreaLayouts = p.IsSkipTextLayoutAreas;
    // The matching chooses for each page among the layouts it may take (a
    // calendar's cover a cover, its months month layouts).
    if (PageTakesLayoutInStyle && !keepLayouts)
        builder->LayoutAllowed = PageTakesLayoutInStyle;

    // What the pages to fill take at least: the slots of their own layouts, or
    // the fewest images the pages of the chosen layouts take.
    // "Aktuelles Layout" carries the shown page's layout onto pages that may
    // not take it: such a page gets the fitting layout it takes (see
    // FittingLayout), and its images are counted and chosen for that one.
    QList<const TPluginProjektPageLayout *> existing = preparator.Layouts();
    // existing[i] and toFill[i] belong together only when both lists have the same length, so
    // nothing is replaced otherwise. Sides with KeepsLayout hold the customer's pictures and must
    // not get another layout.
    if (keepLayouts && p.Arrangement == TAutoFillArrangement::afaCurrent && PageTakesLayoutInStyle
        && existing.size() == static_cast<int>(toFill.size()))
        for (int i = 0; i < existing.size(); ++i)
            if (!toFill[static_cast<size_t>(i)].KeepsLayout())
                existing[i] = FittingLayout(definition, *existing[i], toFill[static_cast<size_t>(i)].PageIndex);
    // Has to come after the replacement above, as a fitting layout can have another number of
    // slots than the one it replaces.
    const int slotsToFill = keepLayouts ? ExistingSlots(existing, sides) : builder->FewestImages(definition);
    // Pages that keep their layouts take as many images as their slots hold,
    // whatever average the dialog worked out.
    int imageCount = p.AdjustedImageCount;
    // With 20 images from the dialog, 30 files and 24 slots this gives max(20, min(30, 24)) = 24.
    // With only 10 files it stays 20 and is cut to the files at hand when selecting.
    if (keepLayouts)
        imageCount = std::max(imageCount, std::min(static_cast<int>(chosen.size()), slotsToFill));

    // Pictures already on a page that stays are used again only where the
    // others leave a page without pictures; they come last.
    TPluginAutofillSourceFiles reused;
    // Both sides of the comparison go through cleanPath, so different spellings of separators or
    // dots do not hide a picture already placed.
    const QSet<QString> placed = PlacedPictures();
    // Splits the list without changing the order in either part. erase returns the next element,
    // so the iterator moves on only when nothing was taken out.
    for (auto it = chosen.begin(); it != chosen.end();) {
        if (placed.contains(QDir::cleanPath((*it)->Path))) {
            reused.push_back(std::move(*it));
            it = chosen.erase(it);
        } else {
            ++it;
        }
    }
    TPluginAutofillImageSelector selector;
    selector.Execute(chosen, std::min(imageCount, static_cast<int>(chosen.size())));
    // Fills up to the smaller of wanted images and slots: with 20 wanted, 12 slots, 9 selected and
    // 5 already placed it is min(12 - 9, 5) = 3. It turns negative when more are selected than
    // there are slots; the loop then does nothing and the log shows 0.
    const int reuse = std::min(std::min(imageCount, slotsToFill) - static_cast<int>(selector.SelectedFiles.size()),
                               static_cast<int>(reused.size()));
    for (int i = 0; i < reuse; ++i)
        selector.SelectedFiles.push_back(std::move(reused[static_cast<size_t>(i)]));
    // Moving an entry out leaves an empty pointer behind, so the size still gives the full number
    // for the log.
    if (!reused.empty())
        LogInfo(Format("Autofill: %d of the pictures are on the pages already, %d of them used again",
                       static_cast<int>(reused.size()), std::max(reuse, 0)));

    if (keepLayouts && existing.isEmpty()) {
        // Every picture area from the page shown on holds the customer's picture.
        LogInfo(Format("Autofill: no picture area is left to fill from page %d", pageIndex));
        // Results was cleared at the start and stays empty, so ImportImages has no page to fill.
        return;
    }
    // The existing layouts are passed only when pages keep them; otherwise the builder chooses
    // from the definition.
    builder->Execute(selector.SelectedFiles, definition, keepLayouts ? &existing : nullptr);
    // Kept in a member so that the left-out files can still be asked for after the run.
    UnreadableFiles = builder->UnreadableFiles;
    for (const QString &file : UnreadableFiles)
        LogWarning(Format("Autofill left out %s: it cannot be read", file));

    // Walks over the copies, starting at the same page as the search for pages to fill, so that
    // mappings and pages stay in step.
    TPluginProjektPageLayoutIterator iterator(definition, LayoutCopies, std::max(pageIndex, 0),
                                              provider ? provider->GetLayoutsMax() : -1);
    std::unique_ptr<TPluginAutofillPageLayoutCreator> creator;
    // Only the shown page's layout carried onto others needs the copying creator, and with it the
    // folder and prefix that ImportImage also uses.
    if (p.Arrangement == TAutoFillArrangement::afaCurrent) {
        auto copyCreator = std::make_unique<TPluginAutofillPageLayoutCopyCreator>();
        copyCreator->ImageTargetDir = TargetDir(definition);
        copyCreator->ImportPrefix = Prefix();
        creator = std::move(copyCreator);
    } else {
        creator = std::make_unique<TPluginAutofillPageLayoutCreator>();
    }
    // Every arrangement hands on the background of the page shown, taken from the copies.
    creator->BackgroundId = backgroundId;
    creator->KeepCustomerPictures = true;
    // "Bestehendes Layout" fills each page in the layout the customer gave it,
    // whatever style the page shown has; only layouts the run chose itself, or
    // the shown page's layout carried onto others, are fitted to their page.
    if (PageTakesLayoutInStyle && !(keepLayouts && p.Arrangement == TAutoFillArrangement::afaExisting))
        creator->FitLayout = [this, &definition](const TPluginProjektPageLayout &chosen, int page) {
            return FittingLayout(definition, chosen, page);
        };
    // Joins the builder's mappings with the pages from the iterator and puts the filled-in layouts
    // into Results.
    creator->Execute(definition, builder->Mappings, Results, iterator);
}

// Adds up the slots of the given sides. When there are fewer layouts than sides the last one
// repeats: layouts with 3 and 2 slots on 4 sides give 3 + 2 + 2 + 2 = 9. No layouts give 0.
int TFraPluginKonfigurationAutofillController::ExistingSlots(const QList<const TPluginProjektPageLayout *> &layouts,
                                                             int sides)
{
    int total = 0;
    for (int i = 0; i < sides && !layouts.isEmpty(); ++i)
        total += TPluginAutofillPageLayoutExistingSideBuilder::GetLayoutAutofillId(
                     *layouts[std::min(i, static_cast<int>(layouts.size()) - 1)])
                     .size();
    return total;
}

// The original paths of the pictures on the copied pages, in the form Build compares with. An area
// counts only with both names set: the working file and the file it came from.
QSet<QString> TFraPluginKonfigurationAutofillController::PlacedPictures() const
{
    QSet<QString> placed;
    for (const auto &page : LayoutCopies)
        for (const auto &area : page->Areas)
            if (auto *image = dynamic_cast<const TPluginProjektPageLayoutImageArea *>(area.get());
                image && !image->FileName.isEmpty() && !image->FileNameOriginal.isEmpty())
                placed << QDir::cleanPath(image->FileNameOriginal);
    return placed;
}

// --- filling the pages -----------------------------------------------------------------

QList<TPluginProjektPageLayoutImageArea *> TFraPluginKonfigurationAutofillController::GetSideImageAreas(
    const TPluginProjektPageLayout &page, ST side)
{
    // Keeps the order of page.Areas, which FillResult relies on when it pairs the file names with
    // the areas.
    QList<TPluginProjektPageLayoutImageArea *> areas;
    for (const auto &area : page.Areas) {
        // Compares the exact class name, so areas of derived classes are left out and the
        // static_cast below holds.
        if (area->ClassName() != AutofillImageAreaClass() || area->OwnerSide != side)
            continue;
        auto *image = static_cast<TPluginProjektPageLayoutImageArea *>(area.get());
        if (!image->IsBackground())
            areas << image;
    }
    return areas;
}

// Only the name without its folder is kept, as the list goes straight into the message to the
// user.
void TFraPluginKonfigurationAutofillController::AdobeRgbDetected(const QString &fileName)
{
    AdobeRgbFiles << QFileInfo(fileName).fileName();
}

QString TFraPluginKonfigurationAutofillController::AdobeRgbMessage(const QStringList &fileNames)
{
    const QString crlf = QStringLiteral("\r\n");
    return QStringLiteral("Die folgenden Bilder wurden im AdobeRGB Farbraum aufgenommen: ") + crlf + crlf
        + fileNames.join(crlf) + crlf + crlf
        + QStringLiteral("Durch den Import sind die Farben möglicherweise verfälscht worden.") + crlf
        + QStringLiteral("Tipp: Sie können die Bilder mit einer Bildbearbeitung in sRGB umwandeln.");
}

QString TFraPluginKonfigurationAutofillController::GetImageInfoString(const QString &fileName, int imageTextInfos)
{
    return GetAutofillImageInfoString(fileName, imageTextInfos);
}

// Puts a picture into the target folder under a free name and returns its path. With a counter
// from the caller the search for a free name carries on from there; without one it starts at 0 on
// each call.
QString TFraPluginKonfigurationAutofillController::DefaultImport(const QString &source, const QString &targetDir,
                                                                 const QString &prefix, int *counter)
{
    const QString extension = TPluginApplicationSettings::GetDefaultImageExtension();
    int first = 0;
    int &from = counter ? *counter : first;
    // A picture the finish would refuse (too large to decode, cut short or
    // damaged) is refused here, with the finish's words: a JPEG is weighed and
    // its data read whole before it is copied as it is; the other kinds go
    // through the image library's one reader of customer pictures (weighed
    // first, a TIFF never through Qt's reader) and are written as a JPEG.
    QImage image;
    try {
        // Goes by the file's content, so a JPEG with another extension is still copied without
        // being encoded again.
        if (ImageLibrary::SniffFileFormat(source) == TImageFormat::Jpeg) {
            ImageLibrary::CheckWhole(source);
            return PluginWorkingImages::CopyToFreeName(source, targetDir, prefix, extension, from);
        }
        image = ImageLibrary::ReadPicturePixels(source);
    } catch (const EImageLibraryError &e) {
        // Running out of resources says nothing about the picture itself, so that error passes
        // unchanged and the file is not blamed for it.
        if (ImageLibrary::IsOutOfPictureResources(e))
            throw;
        ThrowPictureUnusable(source, 0, e);
    } catch (const EInOutError &e) {
        ThrowPictureUnusable(source, 0, e);
    }
    const QString target = PluginWorkingImages::NextFreePath(targetDir, prefix, extension, from);
    // QSaveFile replaces the target only on commit, so a failed write leaves no half picture under
    // that name. RGB32 drops the transparency, which JPEG cannot hold.
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly) || !image.convertToFormat(QImage::Format_RGB32).save(&file, "JPEG", 95)
        || !file.commit())
        throw Exception(Format("Image %s could not be written: %s", target, file.errorString()));
    return target;
}

// Brings one picture into the working folder, sizes it for its area and, when asked, writes its
// information text. The area is changed directly and the path of the working copy returned.
// Imports go through ImportFile when set, otherwise through DefaultImport.
QString TFraPluginKonfigurationAutofillController::ImportImage(const QString &fileName, TPluginProjektPageLayout &page,
                                                               int imageTextInfos, bool background, bool rotate,
                                                               const TPluginProjektDefinition &definition,
                                                               TPluginProjektPageLayoutImageArea &area)
{
    PELVARO_TRY
    {
        // 1. Into the working folder.
        bool adobeRgb = false;
        const QString targetDir = TargetDir(definition);
        const QString prefix = Prefix();
        if (m_freeNames != targetDir + u'/' + prefix) {
            // The counter holds for one folder and prefix only; with another pair the free names
            // have to be searched from the start again.
            m_freeNames = targetDir + u'/' + prefix;
            m_freeNameCounter = 0;
        }
        const QString imported = ImportFile ? ImportFile(fileName, targetDir, prefix, adobeRgb)
                                            : DefaultImport(fileName, targetDir, prefix, &m_freeNameCounter);
        if (adobeRgb)
            AdobeRgbDetected(fileName);

        // 2. and 3. How it meets the area.
        TImageResolutionReader reader;
        reader.Read(imported);
        int width = reader.Width();
        int height = reader.Height();
        const bool same = (width > height) == (area.Width > area.Height);
        const TAutoSizeMode mode = same || rotate || background || AlwaysWindowFilling ? TAutoSizeMode::asmFillWindow
                                                                                       : TAutoSizeMode::asmFitToWindow;
        // 4. and 5. The picture in the area, turned to its orientation when asked.
        area.FileName = imported;
        area.FileNameOriginal = fileName;
        area.Location = TImageLocation::ilTemp;
        area.ImageRotation = 0;
        if (rotate && !same) {
            // A 3000 x 2000 picture in a 400 x 600 area is wide against upright, so it is turned
            // by 90 degrees. Width and height are swapped too, since the sizer has to work with
            // the turned picture, 2000 x 3000, which then fills the area.
            area.ImageRotation = 90;
            std::swap(width, height);
        }
        TPluginImageAreaAutoSizer sizer;
        sizer.Limiter.MaxMegapixels = MaxMegapixels;
        sizer.Execute(mode, QRect(0, 0, area.Width, area.Height), TImageSize(width, height), false);
        area.ImageLeft = sizer.ResultRect.x();
        area.ImageTop = sizer.ResultRect.y();
        area.ImageSize = TImageSize(sizer.ResultRect.width(), sizer.ResultRect.height());

        // 6. The information text into the text area right after it.
        if (imageTextInfos != 0) {
            // The text area is found by position, not by a link: it has to be the entry right
            // after the picture area in page.Areas. Changing that order would separate pictures
            // from their texts.
            const auto it = std::find_if(page.Areas.begin(), page.Areas.end(),
                                         [&area](const auto &a) { return a.get() == &area; });
            // A picture area at the end of the list has no follower, and a follower of another
            // kind is left alone.
            if (it != page.Areas.end() && it + 1 != page.Areas.end()) {
                if (auto *text = dynamic_cast<TPluginProjektPageLayoutTextArea *>((it + 1)->get())) {
                    TPluginRichtextFormatter formatter;
                    formatter.BackgroundColor = text->Color;
                    // The text area's own colour, size and font count only when the shown page's
                    // layout was carried over. Every other arrangement takes the side's text
                    // colour and the area's default size.
                    if (text->TextAttributes.HasAttributes() && Parameters.Arrangement == TAutoFillArrangement::afaCurrent) {
                        formatter.FontColor = text->TextAttributes.Color;
                        formatter.FontSize = text->TextAttributes.Size;
                        formatter.FontName = text->TextAttributes.Font;
                    } else {
                        // The colour the canvas writes in on that side.
                        TColor color = 0;
                        // If the side's background cannot be had, the colour stays at 0, which is
                        // black, and the picture is still imported.
                        try {
                            const TPluginProjektPageLayoutBackground &bg = page.GetSide(text->OwnerSide)->Background;
                            color = bg.TextDefaultColor;
                            // Text in the colour of its own box could not be read, so white is
                            // used when the box has the text colour and that is not the side's
                            // usual text background.
                            if (text->Color == bg.TextDefaultColor && text->Color != bg.TextBgColor)
                                color = clWhite;
                        } catch (const std::exception &) {
                        }
                        formatter.FontColor = color;
                        formatter.FontSize = text->DefaultTextSize;
                    }
                    formatter.Alignment = 2;
                    // Scales from 96 dpi to the product's resolution: 300 dpi gives 3.125.
                    formatter.ScaleFactor = definition.Dpi / 96.0;
                    formatter.Format(GetImageInfoString(fileName, imageTextInfos));
                    text->Text = formatter.RichText;
                    text->AlignmentVertical = TVerticalAlignment::vaMiddle;
                }
            }
        }
        return imported;
    }
    PELVARO_RETHROW("%s.ImportImage(Filename %s)", ClassName(), fileName)
}

// Renders the picture as a background file, gives the side a picture background and imports the
// file into the area that makes. No information text is written there. An empty result means the
// side got no picture.
QString TFraPluginKonfigurationAutofillController::ImportBackground(const QString &fileName, ST side,
                                                                    TPluginProjektPageLayout &page, bool rotate,
                                                                    const TPluginProjektDefinition &definition)
{
    try {
        TFraPluginKonfigurationBackgroundFileRenderer renderer;
        renderer.SourceFile = fileName;
        renderer.Interactive = false;
        renderer.TempFolder = TempDir.isEmpty() ? TPluginApplicationSettings::Instance().GetTempDirectory() : TempDir;
        renderer.Execute(false, definition);
        TPluginProjektPageLayoutBackgroundCustomizer customizer(definition);
        customizer.Apply(page, baPicture, side, false);
        // Without an area there is nothing to import into, and the caller gets an empty name.
        if (!customizer.Area1)
            return QString();
        return ImportImage(renderer.File1, page, 0, true, rotate, definition, *customizer.Area1);
    } catch (const EAbort &e) {
        // An abort costs only this background: it is logged and the page's other pictures go on.
        // Other errors end the run.
        LogWarning(Format("Ignoring background image %s due to error: %s", fileName, ExceptionMessage(e)));
        return QString();
    } catch (const std::exception &e) {
        throw CreateFmt(QStringLiteral("%s.ImportBackground(Filename %s)"), e, ClassName(), fileName);
    }
}

// Imports the pictures of one result into its page and notes each one as used. File names and
// areas are paired by position.
void TFraPluginKonfigurationAutofillController::FillResult(const TPluginAutofillPageLayoutResult &result,
                                                           const TPluginProjektDefinition &definition,
                                                           TPluginExplorerSelectedFiles *usedFiles,
                                                           TFrmPluginStatus *status)
{
    TPluginProjektPageLayout &page = *result.Page;
    const TPluginProjektPageLayout *templateLayout = definition.FindPageLayout(page.GetSide(result.Side)->LayoutId);
    const QStringList &names = result.FileNames;
    int offset = 0;
    // One name more than the layout has slots tells that the first is the background: with 3 slots
    // and 4 names, names[0] goes behind the page and names[1] to names[3] go into areas 0 to 2.
    if (!result.KeepsLayout && Parameters.ImageAsBackground && templateLayout && templateLayout->AutofillImageAsBackground
        && names.size() == templateLayout->AutofillId.size() + 1) {
        const QString imported = ImportBackground(names.first(), result.Side, page, Parameters.ImageRotate, definition);
        if (!imported.isEmpty() && usedFiles)
            usedFiles->Add(names.first(), QFileInfo(imported).fileName());
        // Set even when the background could not be imported, so the other pictures keep the slots
        // they were matched to.
        offset = 1;
    }
    // A side keeping the customer's pictures takes the images into its empty areas only.
    const QList<TPluginProjektPageLayoutImageArea *> areas =
        result.KeepsLayout ? AutofillFreeSlots(page, result.Side) : GetSideImageAreas(page, result.Side);
    // Ends with the shorter list: surplus names are not imported and surplus areas stay as they
    // are.
    for (int i = offset; i < names.size() && i - offset < areas.size(); ++i) {
        if (status)
            status->SetStatus(Format("Bild %s einfügen", QFileInfo(names[i]).fileName()));
        // An empty name skips its area but still uses up the position, so the names after it do
        // not shift.
        if (names[i].isEmpty())
            continue;
        const QString imported = ImportImage(names[i], page, Parameters.ImageTextInfos, false, Parameters.ImageRotate,
                                             definition, *areas[i - offset]);
        if (usedFiles)
            usedFiles->Add(names[i], QFileInfo(imported).fileName());
    }
}

// Fills all pages in Results while the user's input is blocked. On any failure the marks this run
// added to usedFiles are taken back, the input is released and the error goes on to the caller.
void TFraPluginKonfigurationAutofillController::ImportImages(const TPluginProjektDefinition &definition,
                                                             TPluginExplorerSelectedFiles *usedFiles,
                                                             TFrmPluginStatus *status)
{
    LogInfo(QStringLiteral("Autofill - Importing images"));
    // Makes the first import start its search for free names from 0, as the folder may have
    // changed since the last run.
    m_freeNames.clear();
    TPluginApplicationSettings *root = AutofillRoot();
    // Events are processed between the pages, so without the block the user could act on a
    // half-filled project. Every way out below has to release it again.
    if (root)
        root->BlockUserInput();
    AdobeRgbFiles.clear();
    // The pages of a run that stops are never applied: what it marked as used
    // goes again, so no picture stays ticked that is on no page.
    QSet<QString> before;
    for (int i = 0; usedFiles && i < usedFiles->Count(); ++i)
        before.insert(usedFiles->Item(i)->FileName);
    const auto forgetRun = [usedFiles, &before] {
        if (!usedFiles)
            return;
        // The names are collected first and removed afterwards, because removing while counting
        // through the list would shift the entries.
        QStringList added;
        for (int i = 0; i < usedFiles->Count(); ++i)
            if (!before.contains(usedFiles->Item(i)->FileName))
                added << usedFiles->Item(i)->FileName;
        for (const QString &name : added)
            usedFiles->Remove(name);
    };
    try {
        const int n = static_cast<int>(Results.size());
        for (int k = 0; k < n; ++k) {
            // Counts the page about to be filled: with 4 pages the bar shows 25 at the first and
            // 100 while the last is still being filled.
            if (status)
                status->SetProgress(AutofillRound((k + 1) * 100.0 / n));
            QCoreApplication::processEvents();
            const TPluginAutofillPageLayoutResult &result = *Results[static_cast<size_t>(k)];
            try {
                FillResult(result, definition, usedFiles, status);
            } catch (const EAbort &) {
                // Passed on as it is; the handler below would turn an abort into an error about
                // the layout.
                throw;
            } catch (const std::exception &e) {
                throw CreateFmt(QStringLiteral("Error filling layout id %s"), e, result.Page->Id);
            }
        }
    } catch (const EAbort &) {
        // The marks are taken back before the input is released, so the user cannot act on
        // pictures still shown as used.
        forgetRun();
        if (root)
            root->UnblockUserInput();
        throw;
    } catch (const std::exception &e) {
        forgetRun();
        if (root)
            root->UnblockUserInput();
        throw CreateFmt(QStringLiteral("Error in %s.ImportImages"), e, ClassName());
    }
    if (root)
        root->UnblockUserInput();
    // One message for the whole run rather than one per picture, and only after the release, since
    // the user has to be able to answer it.
    if (!AdobeRgbFiles.isEmpty())
        MessageDlg(AdobeRgbMessage(AdobeRgbFiles), TMsgDlgType::Warning, mbOK);
}

} // namespace pelvaro
