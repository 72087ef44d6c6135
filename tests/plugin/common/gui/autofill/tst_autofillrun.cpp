// The autofill run: layouts chosen and applied to copies of the pages, the
// images imported into the copies, the pages' own layouts kept where asked.

#include "autofillflowsupport.h"

#include "plugin/common/gui/autofill/ufrapluginkonfigurationautofillcontroller.h"
#include "plugin/common/autofill/upluginautofillpagelayoutcopypreparator.h"
#include "plugin/common/autofill/upluginautofillpagelayoutcreator.h"
#include "plugin/common/model/upluginexplorerselectedfiles.h"
#include "plugin/common/model/upluginprojektdefinition.h"
#include "plugin/common/model/upluginprojektpagelayout.h"
#include "plugin/common/projekt/upluginprojektpagelayoutapplycontroller.h"
#include "plugin/common/projekt/upluginprojektpagelayoutiterator.h"
#include "plugin/common/gui/autofill/ufrapluginautofillfillparameters.h"
#include "plugin/common/gui/autofill/ufrapluginautofillfillparametersextended.h"
#include "plugin/common/gui/autofill/ufrmpluginautofilldlg.h"
#include "plugin/common/gui/upluginkonfigurationwizardseitenprovider.h"
#include "plugin/common/model/upluginkatalogsettings.h"
#include "plugin/common/model/upluginproduktkategorie.h"
#include "gui/umessagedlg.h"
#include "support/testsupport.h"
#include "system/uexception.h"
#include "system/urandomservice.h"

#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <gtest/gtest.h>
#include <map>
#include <tuple>

namespace pelvaro::test {

namespace tst_autofillrun_local {

using ST = TPluginProjektPageLayoutSideType;

// Fixture for the fill runs. Each test gets a scratch folder for the source pictures, another for
// the working copies, and a controller that is set up but has not run. The tests that fill through
// Build keep one order: CollectSourceFiles, point ChosenSourceFiles at the list, set Parameters,
// Build, then ImportImages. Build plans on LayoutCopies, whose indexes match those of the pages
// passed in, and Results points into these copies; ImportImages then fills the areas in Results.
// Tests that loop over arrangements mostly make a controller of their own, so that no state
// carries over.
class AutofillRun : public ::testing::Test
{
protected:
    // Sets paths and the prefix only. The target directory is not created here, and
    // ThePagesOwnLayoutsWithoutTheirPictures relies on that when it checks that preparing layouts
    // writes nothing below temp/fb.
    void SetUp() override
    {
        // Every random draw yields 0, so a layout picked at random is the same on each run and the
        // expected counts and file names can be fixed.
        Services::SetRandomSource([](int) { return 0; });
        source.Folder = media.path();
        controller.ImageTargetDir = work.file(QStringLiteral("temp/fb"));
        controller.ImportPrefix = QStringLiteral("FBU");
        controller.TempDir = work.file(QStringLiteral("temp"));
    }
    // The random source is held outside the fixture, so it has to be taken back here; otherwise
    // later tests in the same process would go on drawing zeros.
    void TearDown() override { Services::SetRandomSource(nullptr); }

    // Every page side of the copies with its layout and the source names of its images.
    QStringList Filled() const
    {
        // One line per result, in the order of the results, such as "QQ img_00.jpg,img_01.jpg". An
        // area without an original name gives an empty entry, so its comma still shows that the
        // slot exists. Serves both as an expected value and as the text printed when a check
        // fails.
        QStringList lines;
        for (const auto &result : controller.Results) {
            QStringList names;
            for (auto *area : TFraPluginKonfigurationAutofillController::GetSideImageAreas(*result->Page, result->Side))
                names << QFileInfo(area->FileNameOriginal).fileName();
            lines << result->Page->GetSide(result->Side)->LayoutId + u' ' + names.join(u',');
        }
        return lines;
    }

    ScratchDir media;
    ScratchDir work;
    // SetUp gives only the folder. Each test lists the file names itself, relative to that folder,
    // so other files lying in the folder do not take part.
    TPluginAutofillImageSource source;
    TFraPluginKonfigurationAutofillController controller;
};

} // namespace tst_autofillrun_local
using namespace tst_autofillrun_local;

// The whole path from folder to working copies: 40 readable pictures and one broken file are
// planned onto the 24 editable sides of 13 spreads (2 * 13 - 2), and one working name is taken
// beforehand.
TEST_F(AutofillRun, FillsA24PageBookFromAFolder)
{
    auto definition = AutofillBook();
    auto pages = AutofillPages(*definition, 13);
    source.FileNames = AutofillFolder(media.path(), 40);
    // The 41st file starts as a copy of a real picture and is then cut to 20 bytes. It is listed
    // and planned like the others, must end up in UnreadableFiles, and must not cost any of the 40
    // good pictures its place.
    QFile::copy(media.file(QStringLiteral("img_00.jpg")), media.file(QStringLiteral("zz_kaputt.jpg")));
    QFile::resize(media.file(QStringLiteral("zz_kaputt.jpg")), 20);
    source.FileNames << QStringLiteral("zz_kaputt.jpg");
    controller.CollectSourceFiles(source, TFraPluginKonfigurationAutofillController::skAll, nullptr,
                                  controller.AllSourceFiles);
    // ChosenSourceFiles is a pointer to the controller's own list, not a second list. The list
    // therefore has to be filled and to stay in place until the run is over.
    controller.ChosenSourceFiles = &controller.AllSourceFiles;

    // What the dialog computes for 41 images on 24 pages from page 1.
    TPluginAutofillFillFigures figures;
    figures.ImageCount = 41;
    figures.PagesCount = 24;
    figures.StartPage = 1;
    // The largest number of pictures a page that the dialog would offer for this book.
    figures.LastImageNumber = 2;
    // Recalculate derives the adjusted values from the fields set above, so it has to come after
    // them and before the two adjusted values are read into the parameters.
    figures.Recalculate();
    controller.Parameters.PagesCount = 24;
    controller.Parameters.AdjustedRemainingPages = figures.AdjustedRemainingPages;
    controller.Parameters.AdjustedImageCount = figures.AdjustedImageCount;
    controller.Parameters.ImageAsBackground = false;
    // Stops here if the plan does not take all 41 files, because the counts expected further down
    // all start from that number.
    ASSERT_EQ(figures.AdjustedImageCount, 41);

    // A picture imported before holds the second working name.
    QDir().mkpath(controller.ImageTargetDir);
    // Occupies FBU_00001.jpg before the run. The import must step over that name and not overwrite
    // the file, which is checked below with the set of expected names.
    QFile::copy(media.file(QStringLiteral("img_00.jpg")), controller.ImageTargetDir + QStringLiteral("/FBU_00001.jpg"));
    // Starts on the right side of spread 0, since the left side of the first spread is not a page
    // of the book.
    controller.Build(*definition, nullptr, pages, 0, ST::stRight);
    TPluginExplorerSelectedFiles used;
    controller.ImportImages(*definition, &used, nullptr);

    // The list holds full paths, unlike AdobeRgbFiles, which keeps just the file name.
    EXPECT_EQ(controller.UnreadableFiles, QStringList{media.file(QStringLiteral("zz_kaputt.jpg"))});
    EXPECT_EQ(controller.LayoutCopies.size(), 13u);
    // The upper bound is the 24 editable sides. The lower bound comes from two pictures a side at
    // most: 40 / 2 = 20 sides are needed at least.
    EXPECT_LE(controller.Results.size(), 24u);
    EXPECT_GE(controller.Results.size(), 20u);
    // Every readable image once, each in a working copy of its own.
    QSet<QString> originals;
    QSet<QString> copies;
    int placed = 0;
    for (const auto &result : controller.Results)
        for (auto *area : TFraPluginKonfigurationAutofillController::GetSideImageAreas(*result->Page, result->Side)) {
            // An unfilled slot is no failure in itself, as the plan counted a file that cannot be
            // imported. The totals after the loop decide whether enough was placed.
            if (area->FileName.isEmpty())
                continue;
            ++placed;
            originals << QFileInfo(area->FileNameOriginal).fileName();
            // Collected as a set, so two areas sharing one working copy would show up as fewer
            // than 40 entries.
            copies << area->FileName;
            EXPECT_TRUE(QFileInfo(area->FileName).isFile()) << area->FileName.toStdString();
            EXPECT_EQ(area->Location, TImageLocation::ilTemp);
            // The picture covers or fits its area, never beyond both.
            EXPECT_TRUE(area->ImageSize.Width() == area->Width || area->ImageSize.Height() == area->Height)
                << Filled().join(u'\n').toStdString();
        }
    // 41 planned files less the broken one. Together with the 40 distinct originals below, this
    // shows that no picture was placed twice.
    EXPECT_EQ(placed, 40) << Filled().join(u'\n').toStdString();
    EXPECT_EQ(originals.size(), 40);
    EXPECT_EQ(copies.size(), 40);
    // The copies take the free working names from the first on, around the one taken.
    QSet<QString> names;
    for (const QString &copy : copies)
        names << QFileInfo(copy).fileName();
    // FBU_00000.jpg plus the numbers 2 to 40 make 1 + 39 = 40 names. Number 1 is missing because
    // of the file put there before the run, and the broken picture leaves no gap in the numbers.
    QSet<QString> expected{QStringLiteral("FBU_00000.jpg")};
    for (int i = 2; i <= 40; ++i)
        expected << QStringLiteral("FBU_%1.jpg").arg(i, 5, 10, QLatin1Char('0'));
    EXPECT_EQ(names, expected);
    EXPECT_EQ(used.Count(), 40);
    // The project itself is untouched until the design step takes the copies.
    for (const auto &page : pages)
        for (const auto &area : page->Areas)
            EXPECT_FALSE(area->HasContent());
    // The first page's left side and the last page's right side stay empty.
    EXPECT_TRUE(TFraPluginKonfigurationAutofillController::GetSideImageAreas(*controller.LayoutCopies.front(), ST::stLeft)
                    .isEmpty());
}

// Runs the layout creator alone, without the controller, on six mappings for four sides. The
// mappings are dealt out in order along the iterator, and the fifth and sixth find no side and
// must vanish without an error or an extra result.
TEST_F(AutofillRun, SurplusMappingsAreDropped)
{
    auto definition = AutofillBook();
    auto pages = AutofillPages(*definition, 3); // four editable sides
    std::vector<std::unique_ptr<TPluginAutofillPageLayoutSideFilenames>> mappings;
    for (int i = 0; i < 6; ++i) {
        auto mapping = std::make_unique<TPluginAutofillPageLayoutSideFilenames>();
        // Even numbers get the one-picture layout "H1", odd ones the two-picture layout "QQ". The
        // alternation makes a skipped or swapped mapping visible in the expected list.
        mapping->Layout = definition->FindPageLayout(i % 2 ? "QQ" : "H1");
        mapping->FileNames = QStringList{QStringLiteral("bild%1.jpg").arg(i)};
        mappings.push_back(std::move(mapping));
    }
    // The iterator is given the pages themselves, not copies, so the creator changes them
    // directly. That is why the results can be found in "pages" again below.
    TPluginProjektPageLayoutIterator iterator(*definition, pages, 0, -1);
    TPluginAutofillPageLayoutCreator creator;
    TPluginAutofillPageLayoutResults results;
    creator.Execute(*definition, mappings, results, iterator);
    // Must stop the test on failure, because the loop below reads four results by index.
    ASSERT_EQ(results.size(), 4u);
    // Each entry reads page index, side number and layout. Side 1 is the left and 2 the right, so
    // the order is 0 right, 1 left, 1 right, 2 left; the outer sides of the first and the last
    // spread are passed over.
    const QStringList expected{"0:2 H1", "1:1 QQ", "1:2 H1", "2:1 QQ"};
    for (int i = 0; i < 4; ++i) {
        const auto &r = *results[static_cast<size_t>(i)];
        // Finds the page by its address. A result pointing to a page outside the list would give
        // index 3, which matches no expected entry, so the comparison fails and nothing is read
        // out of range.
        const int index = static_cast<int>(std::find_if(pages.begin(), pages.end(),
                                                        [&r](const auto &p) { return p.get() == r.Page; })
                                           - pages.begin());
        EXPECT_EQ(QString::number(index) + u':' + QString::number(static_cast<int>(r.Side)) + u' '
                      + r.Page->GetSide(r.Side)->LayoutId,
                  expected[i]);
    }
    // Each side got its layout's areas; the other side of a spread kept its own.
    EXPECT_EQ(TFraPluginKonfigurationAutofillController::GetSideImageAreas(*pages[1], ST::stLeft).size(), 2);
    EXPECT_EQ(TFraPluginKonfigurationAutofillController::GetSideImageAreas(*pages[0], ST::stRight).size(), 1);
}

// ImportImage on a single area: how it sizes, turns and centres a landscape picture in a portrait
// area, depending on the rotate argument and on the AlwaysWindowFilling setting.
TEST_F(AutofillRun, AnImageMeetsItsArea)
{
    // A landscape picture (800 x 600) into the portrait area of "H1" (400 x 600).
    struct Case
    {
        const char *name;
        bool rotate;
        bool always;
        int rotation;
        int width, height;
    };
    // Whole: the smaller factor counts, min(400/800, 600/600) = 0.5, giving 400 x 300. Turned: the
    // picture is 600 x 800 and the larger factor counts, max(400/600, 600/800) = 0.75, giving 450
    // x 600. Filling unturned: max(0.5, 1) = 1, giving 800 x 600.
    const Case cases[] = {
        {"fitted whole", false, false, 0, 400, 300},
        {"turned and filling", true, false, 90, 450, 600},
        {"filling on the setting", false, true, 0, 800, 600},
    };
    const QString picture = AutofillJpeg(media.file(QStringLiteral("quer.jpg")), 800, 600);
    auto definition = AutofillBook();
    for (const Case &c : cases) {
        // New pages for every case, since the import writes file name, size, position and rotation
        // into the area and the next case must not start from these values.
        auto page = AutofillPages(*definition, 3, "H1");
        TPluginProjektPageLayoutImageArea &area =
            *TFraPluginKonfigurationAutofillController::GetSideImageAreas(*page[1], ST::stLeft).front();
        // The controller is shared by the cases, so the setting is written each time and not only
        // where it is true.
        controller.AlwaysWindowFilling = c.always;
        const QString imported = controller.ImportImage(picture, *page[1], 0, false, c.rotate, *definition, area);
        // The return value and the area must name the same working copy, while FileNameOriginal
        // goes on naming the source picture.
        EXPECT_EQ(area.FileName, imported) << c.name;
        EXPECT_EQ(area.FileNameOriginal, picture) << c.name;
        EXPECT_EQ(area.ImageRotation, c.rotation) << c.name;
        EXPECT_EQ(area.ImageSize.Width(), c.width) << c.name;
        EXPECT_EQ(area.ImageSize.Height(), c.height) << c.name;
        // Centred on the middle of the 400 wide area. Widths of 400, 450 and 800 give 0, -25 and
        // -200; a negative value means that the picture overhangs the area on both sides.
        EXPECT_EQ(area.ImageLeft, 200 - c.width / 2) << c.name;
    }
}

// Builds the results by hand and calls ImportImages without Build, so the areas filled are those
// of the pages themselves. Covers two extras of the import: the file name written into a text
// area, and the first picture of a side taken as its background.
TEST_F(AutofillRun, NamesAsTextAndImagesAsBackground)
{
    auto definition = AutofillBook(true, true);
    auto pages = AutofillPages(*definition, 3, "QT");
    AutofillJpeg(media.file(QStringLiteral("a_hoch.jpg")), 30, 40);
    // The braces in the name are there on purpose: they are control characters in RTF, so the text
    // area has to escape them.
    AutofillJpeg(media.file(QStringLiteral("b_quer{1}.jpg")), 40, 30);
    source.FileNames = QStringList{QStringLiteral("a_hoch.jpg"), QStringLiteral("b_quer{1}.jpg")};
    controller.CollectSourceFiles(source, TFraPluginKonfigurationAutofillController::skAll, nullptr,
                                  controller.AllSourceFiles);

    // A page of "QT" gets a name under its image.
    TPluginAutofillPageLayoutResult text;
    // Page is a plain pointer into the vector of pages, which must stay alive until the import is
    // done. Copying the result into Results below copies this pointer, not the page.
    text.Page = pages[1].get();
    text.Side = ST::stLeft;
    text.FileNames = QStringList{media.file(QStringLiteral("b_quer{1}.jpg"))};
    // A page of "BG": the first image becomes its background.
    TPluginProjektPageLayoutApplyController().Execute(*definition->FindPageLayout("BG"), *definition,
                                                      TPluginProjektApplyMode::amReplace, *pages[1], {ST::stRight}, 0);
    TPluginAutofillPageLayoutResult background;
    background.Page = pages[1].get();
    background.Side = ST::stRight;
    // The order matters: the first name becomes the background and the second goes into the side's
    // picture slot. Swapped, the checks on the right side would fail.
    background.FileNames = QStringList{media.file(QStringLiteral("b_quer{1}.jpg")), media.file(QStringLiteral("a_hoch.jpg"))};
    controller.Results.push_back(std::make_unique<TPluginAutofillPageLayoutResult>(text));
    controller.Results.push_back(std::make_unique<TPluginAutofillPageLayoutResult>(background));
    // With this value the import is expected to write the picture's file name into the side's text
    // area.
    controller.Parameters.ImageTextInfos = 1;
    controller.Parameters.ImageAsBackground = true;

    // The background renderer needs a picture that fills the page at print size.
    AutofillJpeg(media.file(QStringLiteral("b_quer{1}.jpg")), 1100, 800);
    TPluginExplorerSelectedFiles used;
    controller.ImportImages(*definition, &used, nullptr);

    // Index 1 because the picture area comes first on the left side and the text below it second.
    // The cast yields null if the area there is of another type, which the next check catches.
    auto *textArea = dynamic_cast<TPluginProjektPageLayoutTextArea *>(
        pages[1]->GetAreasOfSides({ST::stLeft}).at(1));
    ASSERT_NE(textArea, nullptr);
    EXPECT_TRUE(textArea->Text.startsWith("{\\rtf1")) << textArea->Text.toStdString();
    // An unescaped brace would open or close an RTF group and the name would lose characters when
    // shown. In the text itself the expected name is b_quer\{1\}.jpg.
    EXPECT_TRUE(textArea->Text.contains("b_quer\\{1\\}.jpg")) << textArea->Text.toStdString();
    EXPECT_EQ(textArea->AlignmentVertical, TVerticalAlignment::vaMiddle);

    const auto right = pages[1]->GetAreasOfSides({ST::stRight});
    // The background stands at the front of the side's areas, before the picture slot.
    auto *bgArea = dynamic_cast<TPluginProjektPageLayoutImageArea *>(right.at(0));
    ASSERT_NE(bgArea, nullptr);
    EXPECT_TRUE(bgArea->IsBackground());
    EXPECT_TRUE(QFileInfo(bgArea->FileName).isFile());
    const auto images = TFraPluginKonfigurationAutofillController::GetSideImageAreas(*pages[1], ST::stRight);
    // GetSideImageAreas leaves the background out: the side now holds two image areas, but only
    // the slot with the second picture is returned. GetAreasOfSides, used above, returns both.
    ASSERT_EQ(images.size(), 1);
    EXPECT_EQ(images[0]->FileNameOriginal, media.file(QStringLiteral("a_hoch.jpg")));
    // One on the left side, one as the background and one in the slot of the right side. The count
    // goes by placements, since b_quer{1}.jpg is imported twice and just two different pictures
    // are involved.
    EXPECT_EQ(used.Count(), 3);
}

// With afaCurrent the layout of the side where the run starts is carried on to the sides after it,
// and the pictures go in by folder order.
TEST_F(AutofillRun, CurrentLayoutIsKeptForTheFollowingPages)
{
    auto definition = AutofillBook();
    auto pages = AutofillPages(*definition, 4, "QQ");
    source.FileNames = AutofillFolder(media.path(), 4);
    controller.CollectSourceFiles(source, TFraPluginKonfigurationAutofillController::skAll, nullptr,
                                  controller.AllSourceFiles);
    controller.ChosenSourceFiles = &controller.AllSourceFiles;
    controller.Parameters.Arrangement = TAutoFillArrangement::afaCurrent;
    controller.Parameters.PagesCount = 6;
    // Two sides of the two-slot layout "QQ" take exactly the four pictures. The run has to end
    // after spread 1, although the book has sides left after it.
    controller.Parameters.AdjustedRemainingPages = 2;
    controller.Parameters.AdjustedImageCount = 4;
    controller.Parameters.ImageAsBackground = false;
    controller.Build(*definition, nullptr, pages, 1, ST::stLeft);
    // Both optional arguments are null here: the import also works without a list of used files to
    // keep up to date.
    controller.ImportImages(*definition, nullptr, nullptr);
    EXPECT_EQ(Filled(), (QStringList{"QQ img_00.jpg,img_01.jpg", "QQ img_02.jpg,img_03.jpg"}));
    // Start index 1 leads to copy 1: Build copies all the pages, not just those from the start on,
    // so the indexes of both lists agree.
    EXPECT_EQ(controller.Results[0]->Page, controller.LayoutCopies[1].get());
    EXPECT_EQ(controller.Results[0]->Side, ST::stLeft);
    EXPECT_EQ(controller.Results[1]->Side, ST::stRight);
}

// First the preparator alone, which turns the pages' own layouts into layouts that can be applied
// anew, without their pictures but with their backgrounds. Then two builds on the same pages, to
// show that a side's background is neither lost nor doubled.
TEST_F(AutofillRun, ThePagesOwnLayoutsWithoutTheirPictures)
{
    auto definition = AutofillBook();
    auto pages = AutofillPages(*definition, 3, "HH");
    for (auto *area : TFraPluginKonfigurationAutofillController::GetSideImageAreas(*pages[1], ST::stLeft))
        area->FileName = AutofillJpeg(media.file(QStringLiteral("alt.jpg")), 30, 40);
    // The left page's own background picture.
    auto background = std::make_unique<TPluginProjektPageLayoutImageArea>();
    background->AreaType = TImageAreaType::iatBackground;
    background->Width = 1000;
    background->Height = 700;
    // The area spans no side by itself; OwnerSide ties it to the left page, so that only that
    // page's prepared layout may take it along.
    background->OwnerSide = ST::stLeft;
    background->FileName = AutofillJpeg(media.file(QStringLiteral("hintergrund.jpg")), 100, 70);
    // Ownership passes to the page, and "background" is null from here on.
    pages[1]->AddArea(std::move(background), false);
    TPluginAutofillPageLayoutCopyPreparator preparator;
    preparator.Prepare(*definition, pages, 0, ST::stRight, false);
    ASSERT_EQ(preparator.PreparedLayouts.size(), 4u); // 0 right, 1 left, 1 right, 2 left
    for (const auto &layout : preparator.PreparedLayouts) {
        EXPECT_EQ(layout->Id, "HH");
        // Each side is brought to the form of a single page. A layout taken from a left side can
        // then be applied to a right side too, which is why the areas are looked up under
        // stSingle.
        EXPECT_EQ(layout->GetSided(), TPluginProjektPageLayoutSideMode::smSingle);
        const auto areas = TFraPluginKonfigurationAutofillController::GetSideImageAreas(*layout, ST::stSingle);
        ASSERT_EQ(areas.size(), 2);
        // Checked for right sides too, whose areas lie further right on the spread: their offset
        // has to be taken off again, or the layout would be shifted twice when applied.
        EXPECT_EQ(areas[0]->Left, 50); // back at the single page's place
        EXPECT_FALSE(areas[0]->HasContent());
    }
    // The background stays with the left page's layout, naming its own file: nothing is copied yet.
    const auto &left = *preparator.PreparedLayouts[1];
    // Index 1 is the left side of spread 1, the one given the background. It has to be the first
    // of the layout's areas, ahead of the two picture slots.
    auto *kept = dynamic_cast<TPluginProjektPageLayoutImageArea *>(left.Areas.front().get());
    ASSERT_NE(kept, nullptr);
    EXPECT_TRUE(kept->IsBackground());
    EXPECT_EQ(kept->FileName, media.file(QStringLiteral("hintergrund.jpg")));
    EXPECT_FALSE(QFileInfo::exists(work.file(QStringLiteral("temp/fb"))));

    // Filling the current page again: one background, a copy of its own. (A
    // page holding pictures would keep them: they go first.)
    for (auto *area : TFraPluginKonfigurationAutofillController::GetSideImageAreas(*pages[1], ST::stLeft))
        area->FileName.clear();
    source.FileNames = AutofillFolder(media.path(), 2);
    controller.CollectSourceFiles(source, TFraPluginKonfigurationAutofillController::skAll, nullptr,
                                  controller.AllSourceFiles);
    controller.ChosenSourceFiles = &controller.AllSourceFiles;
    // One side with two slots and two pictures: the build touches the left side of spread 1 and
    // nothing else.
    controller.Parameters.AdjustedRemainingPages = 1;
    controller.Parameters.AdjustedImageCount = 2;
    controller.Parameters.ImageAsBackground = false;
    // The current page's layout pasted again (its background copied), or the pages' own layouts
    // applied (the page keeps its own background): one background either way.
    struct Case
    {
        TAutoFillArrangement arrangement;
        QString file;
    } cases[] = {{TAutoFillArrangement::afaCurrent, "FBU_00000.jpg"}, {TAutoFillArrangement::afaExisting, "hintergrund.jpg"}};
    for (const Case &c : cases) {
        controller.Parameters.Arrangement = c.arrangement;
        // The second case runs on the same controller and the same pages. Build must therefore
        // start from new copies each time; leftovers of the first case would show as a second
        // background.
        controller.Build(*definition, nullptr, pages, 1, ST::stLeft);
        ASSERT_FALSE(controller.Results.empty());
        int backgrounds = 0;
        // Asks for all areas of the side, because GetSideImageAreas would leave out the very
        // backgrounds to be counted.
        for (auto *area : controller.LayoutCopies[1]->GetAreasOfSides({ST::stLeft}))
            if (auto *image = dynamic_cast<TPluginProjektPageLayoutImageArea *>(area); image && image->IsBackground()) {
                ++backgrounds;
                // Build alone already makes the background's copy, as ImportImages is not called
                // here. The pasted layout brings FBU_00000.jpg, the first free working name; with
                // the page's own layout the file stays hintergrund.jpg.
                EXPECT_EQ(QFileInfo(image->FileName).fileName(), c.file);
            }
        EXPECT_EQ(backgrounds, 1) << static_cast<int>(c.arrangement);
    }

    // With the last argument true just the side asked for is prepared. The right side of spread 1
    // gives one layout, where false would go on to the left side of spread 2. The list is also
    // replaced, not extended: it held four layouts before.
    preparator.Prepare(*definition, pages, 1, ST::stRight, true);
    EXPECT_EQ(preparator.PreparedLayouts.size(), 1u);
}

namespace {

// A photo book of 24 to 96 pages, typed in.
TPluginKonfigurationWizardSeitenProvider RunProvider()
{
    TPluginProduktKategorie category;
    category.Id = QStringLiteral("fb");
    // Sized before the loop takes addresses of its elements. Adding products one by one could move
    // them and leave the pointers dangling.
    std::vector<TPluginProdukt> products(2);
    products[0].PagesPreFilled = 24;
    products[1].PagesPreFilled = 96;
    std::vector<const TPluginProdukt *> pointers;
    for (auto &p : products) {
        p.Category = category.Id;
        p.PageFilling = false;
        pointers.push_back(&p);
    }
    TPluginKonfigurationWizardSeitenProvider provider;
    provider.Build(category, category, pointers, 2, QString());
    return provider;
}

} // namespace

// Runs Execute, the entry that asks with the dialog, changes the page count and fills in one go.
// The dialog is driven by the ShowModal callback, so no event loop and no user is needed.
TEST_F(AutofillRun, TheDesignStepsEntryAsksThenFills)
{
    auto definition = AutofillBook();
    auto pages = AutofillPages(*definition, 13);
    const auto provider = RunProvider();
    source.FileNames = AutofillFolder(media.path(), 8);
    TPluginExplorerSelectedFiles used;
    TPluginAutofillRun run;
    run.Definition = definition.get();
    run.Pages = &pages;
    run.PageIndex = 2;
    // Spread 2, left side, is page 4: spread 0 has page 1 on its right, spread 1 has pages 2 and
    // 3. The dialog must offer this page as the start.
    run.Side = ST::stLeft;
    run.Source = source;
    run.UsedFiles = &used;
    run.Provider = &provider;
    int changed = 0;
    // Only records the number. The list of pages keeps its 13 spreads, so the run fills the pages
    // at hand while the wish for 26 is still reported.
    run.ChangePageCount = [&changed](int count) { changed = count; };
    int startPage = 0;
    controller.ShowModal = [&startPage](TFrmPluginAutofillDlg &dlg) {
        dlg.show();
        startPage = dlg.StartPage();
        // Two pages more than the 24 there are, and within the 24 to 96 of the provider, so that
        // the dialog accepts the number and the page count really has to change.
        dlg.FillFrame()->edtPages->setText(QStringLiteral("26"));
        dlg.Start();
        // Start closes the dialog as accepted when its entries are valid. Passing on the result
        // lets a refused entry end the run and fail the check on Execute.
        return dlg.result() == QDialog::Accepted;
    };
    ASSERT_TRUE(controller.Execute(run));
    EXPECT_EQ(startPage, 4); // the left side of the third spread
    EXPECT_EQ(changed, 26);
    EXPECT_EQ(controller.GetPageCount(), 26);
    EXPECT_EQ(used.Count(), 8);
    ASSERT_FALSE(controller.Results.empty());
    // The first result lies on copy 2, left side: the run begins at the page the dialog showed and
    // not at the start of the book.
    EXPECT_EQ(controller.Results.front()->Page, controller.LayoutCopies[2].get());
    EXPECT_EQ(controller.Results.front()->Side, ST::stLeft);
}

// A run that stops while it brings the pictures in (a stop, a picture that
// cannot be read) leaves its pages unapplied: none of its pictures stays
// marked as used, while what was used before stays so.
TEST_F(AutofillRun, AStoppedRunLeavesNoPictureMarkedAsUsed)
{
    // Both kinds of interruption go through the same steps: EAbort for a stop and Exception for a
    // failed import. The controller and the scratch folders are shared by the two passes.
    for (const bool abort : {true, false}) {
        SCOPED_TRACE(abort ? "stopped" : "failed");
        auto definition = AutofillBook();
        auto pages = AutofillPages(*definition, 13);
        const auto provider = RunProvider();
        source.FileNames = AutofillFolder(media.path(), 8);
        TPluginExplorerSelectedFiles used;
        // An entry from before the run. It tells taking back the run's own marks apart from
        // clearing the whole list, as this one has to survive.
        used.Add(QStringLiteral("/karte/eigenes.jpg"), QStringLiteral("EIGEN0001.jpg"));
        TPluginAutofillRun run;
        run.Definition = definition.get();
        run.Pages = &pages;
        run.PageIndex = 2;
        run.Side = ST::stLeft;
        run.Source = source;
        run.UsedFiles = &used;
        run.Provider = &provider;
        run.ChangePageCount = [](int) {};
        controller.ShowModal = [](TFrmPluginAutofillDlg &dlg) {
            dlg.show();
            dlg.Start();
            return dlg.result() == QDialog::Accepted;
        };
        int imported = 0;
        // Stands in for the real import. Calls 1 to 3 make a copy and return its path, so there
        // are marks to take back; call 4 throws in the middle of the run.
        controller.ImportFile = [&imported, abort](const QString &file, const QString &targetDir, const QString &prefix,
                                                   bool &) {
            if (++imported == 4) {
                if (abort)
                    throw EAbort(QStringLiteral("stopped"));
                throw Exception(QStringLiteral("unreadable"));
            }
            const QString target = QStringLiteral("%1/%2%3.jpg").arg(targetDir, prefix).arg(imported, 4, 10, QChar(u'0'));
            QDir().mkpath(targetDir);
            // QFile::copy refuses to replace an existing file. The second pass counts from 1 again
            // and meets the names left by the first, so the old file has to go first.
            QFile::remove(target);
            EXPECT_TRUE(QFile::copy(file, target)) << file.toStdString() << " " << target.toStdString();
            return target;
        };
        if (abort)
            EXPECT_THROW(controller.Execute(run), EAbort);
        else
            EXPECT_THROW(controller.Execute(run), std::exception);
        // Proves that the run got as far as the throwing call. Without it, an exception from an
        // earlier step would let the test pass with nothing marked at all.
        EXPECT_GE(imported, 4);
        ASSERT_EQ(used.Count(), 1);
        EXPECT_EQ(used.Item(0)->FileName, QStringLiteral("EIGEN0001.jpg"));
        // The callback refers to "imported", which ends with this pass, so it must not stay in the
        // shared controller.
        controller.ImportFile = nullptr;
    }
}

// Two ways in which a run cannot start. Each must show its one message, skip the dialog and leave
// the page count at 0; "silently" means without a dialog and without an exception.
TEST_F(AutofillRun, NothingToFillEndsSilently)
{
    struct Case
    {
        const char *name;
        bool autofillIds;
        bool folder;
        QString message;
    };
    const Case cases[] = {
        {"no layouts for autofill", false, true, "Es sind keine Layouts für die Autofillfunktion vorhanden."},
        {"no folder chosen", true, false, "Bitte wählen Sie zuerst ein Verzeichnis aus."},
    };
    const auto provider = RunProvider();
    for (const Case &c : cases) {
        QStringList messages;
        // Collects the texts and answers OK at once, so no message window waits for a click. The
        // text is compared word for word, since the customer reads it.
        SetMessageDlgHandler([&messages](const QString &text, TMsgDlgType, TMsgDlgButtons) {
            messages << text;
            return static_cast<int>(mrOk);
        });
        auto definition = AutofillBook();
        // Layouts are offered for autofill through their AutofillId. With every one emptied the
        // layouts still exist, but none can be chosen.
        if (!c.autofillIds)
            for (auto &layout : definition->PageLayouts)
                layout->AutofillId.clear();
        auto pages = AutofillPages(*definition, 13);
        TPluginAutofillRun run;
        run.Definition = definition.get();
        run.Pages = &pages;
        run.Source.Folder = c.folder ? media.path() : QString();
        run.Provider = &provider;
        bool asked = false;
        TFraPluginKonfigurationAutofillController fresh;
        // Assigns and returns true in one go: had the dialog been asked, it would count as
        // accepted and Execute would go on, so both checks below would notice.
        fresh.ShowModal = [&asked](TFrmPluginAutofillDlg &) { return asked = true; };
        EXPECT_FALSE(fresh.Execute(run)) << c.name;
        EXPECT_FALSE(asked) << c.name;
        EXPECT_EQ(messages, QStringList{c.message}) << c.name;
        EXPECT_EQ(fresh.GetPageCount(), 0) << c.name;
        // The handler is global and refers to the local "messages". It has to be removed before
        // the pass ends; the checks above are EXPECTs, so this line is reached even if one fails.
        SetMessageDlgHandler(nullptr);
    }
}

TEST(AutofillAdobeRgb, SummaryNamesEachPicture)
{
    // Every name gets a line of its own, with a blank line before and after the list. The \r\n
    // line ends are part of the expected text.
    EXPECT_EQ(TFraPluginKonfigurationAutofillController::AdobeRgbMessage({"a.jpg", "b.jpg"}),
              "Die folgenden Bilder wurden im AdobeRGB Farbraum aufgenommen: \r\n\r\na.jpg\r\nb.jpg\r\n\r\n"
              "Durch den Import sind die Farben möglicherweise verfälscht worden.\r\n"
              "Tipp: Sie können die Bilder mit einer Bildbearbeitung in sRGB umwandeln.");
    TFraPluginKonfigurationAutofillController controller;
    // Takes a full path but keeps the name alone, as the summary is meant to list names without
    // folders.
    controller.AdobeRgbDetected("/media/karte/DCIM/a.jpg");
    EXPECT_EQ(controller.AdobeRgbFiles, QStringList{"a.jpg"});
}

namespace {

// A run over the source's pictures with the dialog's figures for them on that
// many pages from the first on, as it opens with that arrangement (a fixed
// number is the largest number offered): the pages filled from the first on,
// the pictures imported.
void RunAsTheDialogOpens(TFraPluginKonfigurationAutofillController &run, const TPluginAutofillImageSource &source,
                         const TPluginProjektDefinition &definition,
                         std::vector<std::unique_ptr<TPluginProjektPageLayout>> &pageLayouts, int pages, int offered,
                         TAutoFillArrangement arrangement, ST side = ST::stSingle)
{
    run.CollectSourceFiles(source, TFraPluginKonfigurationAutofillController::skAll, nullptr, run.AllSourceFiles);
    // Points into "run" itself, so the controller must not be moved or copied between here and the
    // end of the import.
    run.ChosenSourceFiles = &run.AllSourceFiles;
    TPluginAutofillFillFigures figures;
    figures.ImageCount = static_cast<int>(source.FileNames.size());
    figures.PagesCount = pages;
    figures.StartPage = 1;
    figures.Arrangement = arrangement;
    figures.LastImageNumber = offered;
    // The fixed count is set just for afaFixed and stays 0 otherwise, so the other arrangements
    // cannot be steered by a left-over number.
    figures.FixedImageCount = arrangement == TAutoFillArrangement::afaFixed ? offered : 0;
    figures.Recalculate();
    run.Parameters.Arrangement = arrangement;
    run.Parameters.FixedImageCount = figures.FixedImageCount;
    run.Parameters.PagesCount = pages;
    run.Parameters.AdjustedRemainingPages = figures.AdjustedRemainingPages;
    // Planned number of pictures, taken from the figures and not from the folder: with more
    // pictures than the pages can take it may be smaller than the number of files.
    run.Parameters.AdjustedImageCount = figures.AdjustedImageCount;
    run.Parameters.ImageAsBackground = false;
    // Begins at page 0. Calendars use stSingle; a book has to pass stRight, because its first
    // spread has no left page.
    run.Build(definition, nullptr, pageLayouts, 0, side);
    run.ImportImages(definition, nullptr, nullptr);
}

// A run on a calendar-like product: the cover takes "C", the months the others.
void CalendarRun(TFraPluginKonfigurationAutofillController &run, const ScratchDir &work)
{
    run.ImageTargetDir = work.file(QStringLiteral("temp/kal"));
    run.ImportPrefix = QStringLiteral("KAL");
    run.TempDir = work.file(QStringLiteral("temp"));
    // True if both halves agree: "C" on page 0 and any other layout on any other page. "C" on page
    // 3 gives true == false and is refused, as is a month's layout on page 0.
    run.PageTakesLayoutInStyle = [](const TPluginProjektPageLayout &layout, int page) {
        return (layout.Id == QLatin1String("C")) == (page == 0);
    };
}

} // namespace

// With at least as many pictures as the pages have picture slots, every page
// gets its pictures with the dialog's figures as they come: also where the
// template offers more pictures a page than the pages take (a calendar whose
// months take one picture while two are offered), and with the pages' own
// layouts kept.
TEST_F(AutofillRun, EnoughPicturesFillEveryPage)
{
    using A = TAutoFillArrangement;
    // Each row has at least as many pictures as slots, e.g. 27 pictures for 13 * 2 = 26. The hard
    // rows are those whose plan runs short: 20 / 13 is planned as 1.6 a page, and 20 / 1.6 = 12.5
    // pages, so page 13 would go without a picture if the plan were followed to the letter.
    struct Row
    {
        int pictures, pages, slotsPerLayout;
        int offered; // the largest number of pictures a page the dialog offers
        A arrangement;
    } rows[] = {
        {20, 13, 1, 2, A::afaRandom}, // 1.6 a page planned, 12.5 pages
        {13, 13, 1, 1, A::afaRandom},
        {14, 13, 1, 2, A::afaRandom},
        {26, 13, 2, 2, A::afaRandom},
        {27, 13, 2, 3, A::afaRandom},
        {40, 13, 3, 4, A::afaRandom},
        {155, 100, 1, 2, A::afaRandom}, // 1.6 a page planned, 97 pages
        {20, 13, 1, 2, A::afaExisting},
        {30, 12, 2, 1, A::afaExisting}, // one a page offered, two slots a page
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(testing::Message() << row.pictures << " pictures, " << row.pages << " pages of "
                                        << row.slotsPerLayout << ", arrangement " << static_cast<int>(row.arrangement));
        auto definition = AutofillCalendar(row.slotsPerLayout);
        auto pages = AutofillCalendarPages(*definition, row.pages);
        ScratchDir folder;
        source.Folder = folder.path();
        source.FileNames = AutofillFolder(folder.path(), row.pictures);
        TFraPluginKonfigurationAutofillController run;
        CalendarRun(run, work);
        // The dialog's figures from the cover on, as it opens.
        RunAsTheDialogOpens(run, source, *definition, pages, row.pages, row.offered, row.arrangement);

        ASSERT_EQ(run.LayoutCopies.size(), std::size_t(row.pages));
        QStringList empty;
        QSet<QString> placed;
        for (int i = 0; i < row.pages; ++i) {
            const auto areas = TFraPluginKonfigurationAutofillController::GetSideImageAreas(
                *run.LayoutCopies[std::size_t(i)], ST::stSingle);
            // Every page, the cover included, must keep the slot count of the row. A layout with
            // more slots, as the offered number may suggest, would be wrong here.
            EXPECT_EQ(areas.size(), row.slotsPerLayout) << "page " << i;
            for (auto *area : areas) {
                if (area->FileName.isEmpty())
                    empty << QString::number(i);
                else
                    placed << area->FileNameOriginal;
            }
        }
        EXPECT_EQ(empty, QStringList()) << "pages with an empty slot";
        // Distinct originals equal to the number of slots means that every slot is filled and none
        // repeats a picture. Pictures beyond that number are left over: 30 pictures on 12 * 2
        // slots leave 6.
        EXPECT_EQ(placed.size(), row.pages * row.slotsPerLayout) << "each picture once";
        EXPECT_EQ(run.LayoutCopies[0]->GetSide(ST::stSingle)->LayoutId, "C");
    }
}

// A page holding pictures the customer placed keeps them exactly where they
// are, and its layout; its other slots take pictures like every other page.
// Over layouts of one to four slots and every arrangement, with and without
// the customer's pictures, with the dialog's figures as it opens: no slot
// stays empty while a picture is left, no picture is left while a slot is
// empty, and no picture is used twice.
TEST_F(AutofillRun, NoSlotStaysEmptyWhileAPictureIsLeft)
{
    using A = TAutoFillArrangement;
    // 13 pages with one to four slots make 13, 26, 39 or 52 slots. Against 13 and 33 pictures this
    // gives runs with a surplus, an exact fit and a shortage.
    constexpr int kPages = 13;
    struct Placed
    {
        int page;
        int slot; // -1: the last one
        int picture;
    };
    struct Customer
    {
        const char *what;
        std::vector<Placed> placed;
    };
    const Customer customers[] = {
        {"no picture placed", {}},
        {"a picture on page 3", {{2, 0, 5}}},
        {"pictures on the cover and in the last slot of page 6", {{0, 0, 0}, {5, -1, 9}}},
    };
    // The folders of 13 and 33 pictures, small ones.
    std::map<int, std::unique_ptr<ScratchDir>> folders;
    std::map<int, QStringList> names;
    for (int count : {13, 33}) {
        folders[count] = std::make_unique<ScratchDir>();
        names[count] = AutofillFolder(folders[count]->path(), count, 160);
    }
    // Lies outside the picture folders, so a kept slot can be told from one filled anew by its
    // FileName alone.
    const QString customersFile = AutofillJpeg(work.file(QStringLiteral("kunde.jpg")), 40, 30);
    for (int slotCount = 1; slotCount <= 4; ++slotCount)
        for (A arrangement : {A::afaRandom, A::afaFixed, A::afaCurrent, A::afaExisting})
            for (const Customer &customer : customers)
                for (int pictures : {13, 33}) {
                    SCOPED_TRACE(testing::Message() << slotCount << " slots a page, arrangement "
                                                    << static_cast<int>(arrangement) << ", " << customer.what << ", "
                                                    << pictures << " pictures");
                    auto definition = AutofillCalendar(slotCount);
                    auto pages = AutofillCalendarPages(*definition, kPages);
                    const QString folder = folders[pictures]->path();
                    // The customer's pictures, from the same folder.
                    std::map<std::pair<int, int>, QString> placed;
                    int emptyBefore = kPages * slotCount;
                    for (const Placed &p : customer.placed) {
                        const auto areas = TFraPluginKonfigurationAutofillController::GetSideImageAreas(
                            *pages[std::size_t(p.page)], ST::stSingle);
                        // -1 becomes the last slot of whatever layout is tested: index 3 with four
                        // slots, index 0 with one.
                        const int slot = p.slot < 0 ? static_cast<int>(areas.size()) - 1 : p.slot;
                        areas[slot]->FileName = customersFile;
                        // The original points into the folder of the run, so the run has to
                        // recognise the picture as already used even though the page shows another
                        // file.
                        areas[slot]->FileNameOriginal = folder + u'/' + names[pictures][p.picture];
                        placed[{p.page, slot}] = areas[slot]->FileNameOriginal;
                        --emptyBefore;
                    }
                    QSet<QString> customersPictures;
                    for (const auto &[where, original] : placed)
                        customersPictures << original;
                    // Pictures not yet on any page. With 33 pictures and two placed 31 are left,
                    // facing 39 - 2 = 37 empty slots at three slots a page: all 31 must be placed
                    // and slots may stay empty.
                    const int pool = pictures - static_cast<int>(customersPictures.size());

                    TFraPluginKonfigurationAutofillController run;
                    CalendarRun(run, work);
                    TPluginAutofillImageSource folderSource;
                    folderSource.Folder = folder;
                    folderSource.FileNames = names[pictures];
                    RunAsTheDialogOpens(run, folderSource, *definition, pages, kPages, slotCount, arrangement);

                    ASSERT_EQ(run.LayoutCopies.size(), std::size_t(kPages));
                    QStringList empty;
                    QMap<QString, int> uses;
                    for (int i = 0; i < kPages; ++i) {
                        const TPluginProjektPageLayout &page = *run.LayoutCopies[std::size_t(i)];
                        const auto areas = TFraPluginKonfigurationAutofillController::GetSideImageAreas(page, ST::stSingle);
                        ASSERT_EQ(areas.size(), slotCount) << "page " << i;
                        bool customers = false;
                        for (int k = 0; k < areas.size(); ++k) {
                            const auto kept = placed.find({i, k});
                            if (kept != placed.end()) {
                                customers = true;
                                EXPECT_EQ(areas[k]->FileName, customersFile) << "page " << i << " slot " << k;
                                EXPECT_EQ(areas[k]->FileNameOriginal, kept->second) << "page " << i << " slot " << k;
                            } else if (areas[k]->FileName.isEmpty()) {
                                empty << QStringLiteral("%1/%2").arg(i).arg(k);
                            } else {
                                ++uses[areas[k]->FileNameOriginal];
                            }
                        }
                        // Compared with the page before the run and not with a fixed name, as the
                        // cover and the months carry different layouts.
                        if (customers) {
                            EXPECT_EQ(page.GetSide(ST::stSingle)->LayoutId, pages[std::size_t(i)]->GetSide(ST::stSingle)->LayoutId)
                                << "page " << i << " keeps its layout";
                        }
                    }
                    // Starts at the free pictures and goes down for each one found on a page. The
                    // customer's pictures are not in this number, so seeing one again must not
                    // lower it.
                    int unplaced = pool;
                    for (auto it = uses.cbegin(); it != uses.cend(); ++it) {
                        EXPECT_EQ(it.value(), 1) << QFileInfo(it.key()).fileName().toStdString() << " placed once";
                        if (!customersPictures.contains(it.key()))
                            --unplaced;
                        else
                            EXPECT_LT(pool, emptyBefore) << "the customer's picture again while others are left";
                    }
                    // Exactly one side can run out. If the pictures suffice, no slot may be empty;
                    // if they do not, no picture may be left. An equal number counts as
                    // sufficient, as with 11 free pictures for 11 slots.
                    if (pool >= emptyBefore) {
                        EXPECT_EQ(empty, QStringList()) << "slots left empty while pictures are left";
                    } else {
                        EXPECT_EQ(unplaced, 0) << "pictures left while slots are empty: " << empty.join(u' ').toStdString();
                    }
                }
}

// The same in a photo book: 13 spreads of two-picture pages, 60 pictures, the
// customer's picture in the first slot of page 3. Its page keeps it and its
// layout, every other slot takes a picture, none twice.
TEST_F(AutofillRun, ABookPageHoldingTheCustomersPictureFillsItsOtherSlot)
{
    using A = TAutoFillArrangement;
    constexpr int kSpreads = 13;
    // 24 pages: each spread has two sides, less the left of the first and the right of the last.
    constexpr int kSides = 2 * kSpreads - 2;
    // 60 pictures against 24 * 2 = 48 slots, so there is a surplus in every arrangement and no
    // reason to repeat the customer's picture.
    const QStringList names = AutofillFolder(media.path(), 60, 160);
    const QString customersFile = AutofillJpeg(work.file(QStringLiteral("kunde.jpg")), 40, 30);
    const QString customersOriginal = media.file(names[5]);
    for (A arrangement : {A::afaRandom, A::afaFixed, A::afaCurrent, A::afaExisting}) {
        SCOPED_TRACE(testing::Message() << "arrangement " << static_cast<int>(arrangement));
        auto definition = AutofillBook();
        auto pages = AutofillPages(*definition, kSpreads, "QQ");
        // Page 3: the right side of the second spread.
        auto *mine = TFraPluginKonfigurationAutofillController::GetSideImageAreas(*pages[1], ST::stRight).first();
        mine->FileName = customersFile;
        // Names the sixth picture of the folder, so the run finds it among its own source files
        // and has to pass over it.
        mine->FileNameOriginal = customersOriginal;

        TFraPluginKonfigurationAutofillController run;
        run.ImageTargetDir = work.file(QStringLiteral("temp/fb"));
        run.ImportPrefix = QStringLiteral("FBU");
        run.TempDir = work.file(QStringLiteral("temp"));
        source.FileNames = names;
        RunAsTheDialogOpens(run, source, *definition, pages, kSides, 2, arrangement, ST::stRight);

        ASSERT_EQ(run.LayoutCopies.size(), std::size_t(kSpreads));
        QStringList empty;
        QSet<QString> used;
        int filled = 0;
        for (int i = 0; i < kSpreads; ++i)
            for (ST side : {ST::stLeft, ST::stRight}) {
                const TPluginProjektPageLayout &page = *run.LayoutCopies[std::size_t(i)];
                // Skips the left side of the first spread and the right side of the last, which
                // are no pages of the book; their slots would otherwise be reported as empty.
                if (!page.GetSide(side)->Enabled)
                    continue;
                const auto areas = TFraPluginKonfigurationAutofillController::GetSideImageAreas(page, side);
                for (int k = 0; k < areas.size(); ++k) {
                    // The customer's slot is checked here and then left out of the counts, so
                    // "filled" and "used" speak of the run's own work alone.
                    if (i == 1 && side == ST::stRight && k == 0) {
                        EXPECT_EQ(areas[k]->FileName, customersFile);
                        EXPECT_EQ(areas[k]->FileNameOriginal, customersOriginal);
                        continue;
                    }
                    if (areas[k]->FileName.isEmpty()) {
                        empty << QStringLiteral("%1%2/%3").arg(i).arg(side == ST::stLeft ? u'L' : u'R').arg(k);
                        continue;
                    }
                    ++filled;
                    used << areas[k]->FileNameOriginal;
                }
            }
        EXPECT_EQ(run.LayoutCopies[1]->GetSide(ST::stRight)->LayoutId, QStringLiteral("QQ")) << "page 3 keeps its layout";
        EXPECT_EQ(empty, QStringList()) << "slots left empty while pictures are left";
        // 2 * 24 - 1 = 47 slots: all of the book's slots but the one the customer filled.
        EXPECT_EQ(filled, 2 * kSides - 1) << "every other slot of the book's pages";
        EXPECT_EQ(used.size(), filled) << "a picture placed twice";
        EXPECT_FALSE(used.contains(customersOriginal)) << "the customer's picture again while others are left";
    }
}

// Months offering a one-picture and a two-picture layout, a cover taking one:
// with the dialog's figures as it opens, every page gets a picture where the
// pictures allow one each, and every picture a slot where the slots allow,
// whether the one-picture layout suits the pictures or not.
TEST_F(AutofillRun, EveryMonthGetsAPictureWhenThePicturesAllow)
{
    constexpr int kPages = 13;
    // Two templates that differ in their one-picture layout. Together with the folders of mixed
    // and of landscape pictures, each case of a fitting and a non-fitting single slot comes up.
    const QStringList layouts[] = {{"Q", "QQ"}, {"H", "QQ"}};
    for (const QStringList &months : layouts)
        for (bool landscapeOnly : {false, true})
            for (int pictures : {13, 20, 24}) {
                SCOPED_TRACE(testing::Message() << "months " << months.join(u'/').toStdString() << ", " << pictures
                                                << (landscapeOnly ? " landscape pictures" : " pictures of both kinds"));
                auto definition = AutofillCalendar(QStringLiteral("H"), months);
                auto pages = AutofillCalendarPages(*definition, kPages);
                ScratchDir folder;
                source.Folder = folder.path();
                source.FileNames = AutofillFolder(folder.path(), pictures, 160);
                // Replaces the files under their old names. This has to happen before the run
                // collects them, as the matching goes by the pictures' shape.
                if (landscapeOnly)
                    for (const QString &name : source.FileNames)
                        AutofillJpeg(folder.file(name), 160, 120);
                TFraPluginKonfigurationAutofillController run;
                CalendarRun(run, work);
                RunAsTheDialogOpens(run, source, *definition, pages, kPages, 2, TAutoFillArrangement::afaRandom);

                ASSERT_EQ(run.LayoutCopies.size(), std::size_t(kPages));
                QStringList without;
                QSet<QString> placed;
                int slotsFilled = 0;
                for (int i = 0; i < kPages; ++i) {
                    const TPluginProjektPageLayout &page = *run.LayoutCopies[std::size_t(i)];
                    EXPECT_EQ(page.GetSide(ST::stSingle)->LayoutId == QLatin1String("C"), i == 0) << "page " << i;
                    int filled = 0;
                    for (auto *area : TFraPluginKonfigurationAutofillController::GetSideImageAreas(page, ST::stSingle))
                        if (!area->FileName.isEmpty()) {
                            ++filled;
                            placed << area->FileNameOriginal;
                        }
                    if (filled == 0)
                        without << QString::number(i);
                    slotsFilled += filled;
                }
                EXPECT_EQ(without, QStringList()) << "pages without a picture";
                // The number of filled slots alone could hide a picture used twice. With as many
                // distinct originals in the next check, each picture has exactly one slot.
                EXPECT_EQ(slotsFilled, pictures) << "every picture placed";
                EXPECT_EQ(placed.size(), pictures) << "each once";
            }
}

// A page that may not take the layout the matching chose gets a fitting one:
// the same slots, else as many slots, else any that fits.
TEST(AutofillFit, APageGetsALayoutItMayTake)
{
    TPluginProjektDefinition definition;
    // "m1" and "x1" share the letters "Q" but differ in style, "m2" has two slots, and "cover" has
    // one slot with another letter. This is enough to reach each step of the choice.
    for (auto [id, letters, style] : {std::tuple{"cover", "H", "a"}, std::tuple{"m1", "Q", "a"},
                                    std::tuple{"m2", "QQ", "a"}, std::tuple{"x1", "Q", "b"}}) {
        auto layout = std::make_unique<TPluginProjektPageLayout>();
        layout->Id = QString::fromLatin1(id);
        layout->AutofillId = QString::fromLatin1(letters);
        layout->StyleId = QString::fromLatin1(style);
        definition.PageLayouts.push_back(std::move(layout));
    }
    TFraPluginKonfigurationAutofillController controller;
    const auto layout = [&definition](const char *id) { return definition.FindPageLayout(QString::fromLatin1(id)); };
    // page 0 takes the cover only, the others the layouts of style "a" but the cover
    controller.PageTakesLayoutInStyle = [](const TPluginProjektPageLayout &l, int page) {
        return page == 0 ? l.Id == QLatin1String("cover") : l.StyleId == QLatin1String("a") && l.Id != QLatin1String("cover");
    };
    struct Case
    {
        const char *chosen;
        int page;
        const char *expected;
    };
    // "x1" on page 3 is refused for its style, and "m1" has the same "Q". "cover" on page 2 finds
    // no other "H", so the equal number of slots decides for "m1" over "m2". "m2" on page 0 finds
    // neither and takes what fits, "cover".
    for (const Case &c : {Case{"m1", 3, "m1"}, Case{"x1", 3, "m1"}, Case{"m2", 0, "cover"}, Case{"cover", 2, "m1"},
                          Case{"cover", 0, "cover"}}) {
        SCOPED_TRACE(std::string(c.chosen) + " on " + std::to_string(c.page));
        EXPECT_EQ(controller.FittingLayout(definition, *layout(c.chosen), c.page)->Id, QString::fromLatin1(c.expected));
    }
    // a page's own layout brought back by the preparator is judged by its template
    TPluginProjektPageLayout own;
    // Only the Id is set; letters and style stay empty, as the match has to get them from the
    // definition's layout of that name.
    own.Id = QStringLiteral("x1");
    EXPECT_EQ(controller.FittingLayout(definition, own, 3)->Id, QStringLiteral("m1"));
    controller.PageTakesLayoutInStyle = nullptr;
    EXPECT_EQ(controller.FittingLayout(definition, *layout("x1"), 0)->Id, QStringLiteral("x1")) << "without a rule all fit";
}

} // namespace pelvaro::test

namespace pelvaro::test {

// From a page whose picture areas all hold the customer's pictures (the last
// month, a card's inside): "aktuelles" and "bestehendes Layout" are not
// offered where nothing after it is left to fill, the counts offered are those
// of its layouts, and a run that keeps layouts anyway fills nothing and stops
// with no error.
TEST_F(AutofillRun, AFilledLastPageOffersNothingItCannotFill)
{
    using A = TAutoFillArrangement;
    auto definition = AutofillCalendar(QStringLiteral("H"), {QStringLiteral("Q"), QStringLiteral("QQ")});
    auto pages = AutofillCalendarPages(*definition, 13);
    const QString customersFile = AutofillJpeg(work.file(QStringLiteral("kunde.jpg")), 40, 30);
    // Fills every slot of the last page, so a run starting there has neither a slot on the page
    // nor a page after it.
    for (auto *area : TFraPluginKonfigurationAutofillController::GetSideImageAreas(*pages[12], ST::stSingle)) {
        area->FileName = customersFile;
        area->FileNameOriginal = customersFile;
    }
    source.FileNames = AutofillFolder(media.path(), 6);
    const auto provider = RunProvider();
    struct Shown
    {
        // From page 12 nothing is left to fill. From page 11 there are free slots on that page, so
        // both choices have to be offered: the full page behind it does not block them.
        int page;
        bool current, existing;
    } rows[] = {{12, false, false}, {11, true, true}};
    for (const Shown &row : rows) {
        SCOPED_TRACE(testing::Message() << "from page " << row.page);
        TFraPluginKonfigurationAutofillController run;
        CalendarRun(run, work);
        // Preset to true, so that for the last page a dialog that was not shown cannot pass for
        // one with both buttons disabled. For page 11 the list of counts, empty at first, gives
        // the same proof.
        bool current = true;
        bool existing = true;
        QStringList counts;
        run.ShowModal = [&](TFrmPluginAutofillDlg &dlg) {
            dlg.show();
            current = dlg.ExtendedFrame()->rbLayoutCurrent->isEnabled();
            existing = dlg.ExtendedFrame()->rbLayoutExisting->isEnabled();
            for (int i = 0; i < dlg.ExtendedFrame()->cbxImagePerPageCount->count(); ++i)
                counts << dlg.ExtendedFrame()->cbxImagePerPageCount->itemText(i);
            // Reads the dialog as it opens and then cancels, hence the expected false from
            // ShowDialog; nothing is built.
            return false;
        };
        EXPECT_FALSE(run.ShowDialog(*definition, pages, row.page, ST::stSingle, source, nullptr, provider));
        EXPECT_EQ(current, row.current);
        EXPECT_EQ(existing, row.existing);
        EXPECT_EQ(counts, QStringList({QStringLiteral("1"), QStringLiteral("2")})) << "the months' counts, not the cover's";
    }
    for (A arrangement : {A::afaCurrent, A::afaExisting, A::afaFixed}) {
        SCOPED_TRACE(static_cast<int>(arrangement));
        TFraPluginKonfigurationAutofillController run;
        CalendarRun(run, work);
        run.CollectSourceFiles(source, TFraPluginKonfigurationAutofillController::skAll, nullptr, run.AllSourceFiles);
        run.ChosenSourceFiles = &run.AllSourceFiles;
        run.Parameters.Arrangement = arrangement;
        run.Parameters.FixedImageCount = 2;
        run.Parameters.PagesCount = 13;
        // Figures set by hand, since the dialog does not offer this state: one page remains, and
        // no picture is planned for it.
        run.Parameters.AdjustedRemainingPages = 1;
        run.Parameters.AdjustedImageCount = 0;
        run.Parameters.ImageAsBackground = false;
        ASSERT_NO_THROW(run.Build(*definition, nullptr, pages, 12, ST::stSingle));
        ASSERT_NO_THROW(run.ImportImages(*definition, nullptr, nullptr));
        // No result means no side was filled, yet the copies are there all the same: the page is
        // read from LayoutCopies below with the customer's picture in it.
        EXPECT_TRUE(run.Results.empty());
        const auto areas = TFraPluginKonfigurationAutofillController::GetSideImageAreas(*run.LayoutCopies[12], ST::stSingle);
        ASSERT_FALSE(areas.isEmpty());
        EXPECT_EQ(areas.first()->FileName, customersFile) << "the customer's picture stays";
    }
}

} // namespace pelvaro::test

namespace pelvaro::test {

// "Aktuelles Layout" from a cover of one picture on months that take only a
// two-picture layout: each month gets the layout it takes and two pictures,
// no slot stays empty while pictures wait, and the dialog's promise counts the
// same slots.
TEST_F(AutofillRun, TheShownLayoutCarriedOntoPagesThatTakeAnotherFillsThatOnesSlots)
{
    auto definition = AutofillCalendar(QStringLiteral("H"), {QStringLiteral("QQ")});
    auto pages = AutofillCalendarPages(*definition, 13);
    source.FileNames = AutofillFolder(media.path(), 30, 160);
    TFraPluginKonfigurationAutofillController run;
    CalendarRun(run, work);
    // 30 pictures meet 1 + 12 * 2 = 25 slots. Carrying the cover's one-slot layout on by its count
    // would place 13 pictures and leave half of every month empty.
    RunAsTheDialogOpens(run, source, *definition, pages, 13, 2, TAutoFillArrangement::afaCurrent);
    QStringList empty;
    QSet<QString> placed;
    for (int i = 0; i < 13; ++i) {
        const auto areas = TFraPluginKonfigurationAutofillController::GetSideImageAreas(*run.LayoutCopies[std::size_t(i)],
                                                                                        ST::stSingle);
        // The cover keeps its single slot, while the months must show the two slots of the layout
        // they may take.
        EXPECT_EQ(areas.size(), i == 0 ? 1 : 2) << "page " << i;
        for (int k = 0; k < areas.size(); ++k) {
            if (areas[k]->FileName.isEmpty())
                empty << QStringLiteral("%1/%2").arg(i).arg(k);
            else
                placed << areas[k]->FileNameOriginal;
        }
    }
    EXPECT_EQ(empty, QStringList()) << "slots empty while pictures wait";
    EXPECT_EQ(placed.size(), 25);

    // The dialog counts the months' two slots for "aktuelles Layout".
    const auto provider = RunProvider();
    // A value the dialog cannot promise, so a callback that was not called fails the check at the
    // end.
    int promised = -1;
    TFraPluginKonfigurationAutofillController ask;
    CalendarRun(ask, work);
    ask.ShowModal = [&promised](TFrmPluginAutofillDlg &dlg) {
        dlg.show();
        // click() sends the button's signals as a user's click does, so the dialog works out its
        // numbers anew before the count is read.
        dlg.ExtendedFrame()->rbLayoutCurrent->click();
        promised = dlg.AdjustedImageCount();
        return false;
    };
    auto fresh = AutofillCalendarPages(*definition, 13);
    EXPECT_FALSE(ask.ShowDialog(*definition, fresh, 0, ST::stSingle, source, nullptr, provider));
    // The promise has to equal the 25 pictures placed by the run above. Counting the cover's one
    // slot for all 13 pages would promise 13.
    EXPECT_EQ(promised, 25);
}

} // namespace pelvaro::test
