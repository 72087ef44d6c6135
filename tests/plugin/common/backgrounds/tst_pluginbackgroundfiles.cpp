/*
 * Runs the background checker over template layouts and compares the files it reports as missing
 * with an expected list. A scratch folder holds a few real files, a table of cases names present
 * and absent ones, and every case gets a fresh layout and checker, so no result carries over to
 * the next. The comparison is exact, which makes the order of the entries and the absence of
 * duplicates part of the expectation.
 */
#include "plugin/common/backgrounds/upluginprojektpagelayoutimagepruefer.h"
#include "plugin/common/model/upluginprojektdefinition.h"
#include "plugin/common/model/upluginprojektpagelayout.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

namespace tst_pluginbackgroundfiles {

using namespace pelvaro;

namespace {

struct SideFiles
{
    QString id;
    QString file;
    QString overlay;
};

// A template layout in the folder whose sides name the given files.
std::unique_ptr<TPluginProjektPageLayout> Layout(const QString &folder, bool doubleSided, bool perPage,
                                                 const QList<SideFiles> &sides)
{
    auto layout = std::make_unique<TPluginProjektPageLayout>();
    layout->Id = QStringLiteral("vorlage");
    layout->Directory = folder;
    layout->FilenamePageExt = perPage;
    if (doubleSided)
        layout->SetSided(TPluginProjektPageLayoutSideMode::smDouble);
    // Runs after SetSided because the bound is the number of sides the layout has by then. Entries
    // beyond that number are dropped without an error.
    for (int i = 0; i < sides.size() && i < static_cast<int>(layout->Sides.size()); ++i) {
        auto &background = layout->Sides[i]->Background;
        background.Id = sides[i].id;
        background.FileName = sides[i].file;
        background.FilenameOverlay = sides[i].overlay;
    }
    return layout;
}

} // namespace

TEST(BackgroundFiles, MissingTemplateFilesAreListedOnce)
{
    test::ScratchDir dir;
    // One byte of text is enough here, as the cases depend on file names and not on picture
    // content.
    dir.write("bg.jpg", "x");
    dir.write("Rand.PNG", "x"); // found ignoring case
    dir.write("seite_00.jpg", "x");
    dir.write("seite_01.jpg", "x");
    TPluginProjektDefinition definition;
    struct Case
    {
        const char *what;
        bool doubleSided;
        bool perPage;
        QList<SideFiles> sides;
        bool singlePage;
        int pageCount;
        // Expected entries in order. For an empty file name the entry is a message with the
        // background Id instead of a name.
        QStringList missing;
    } cases[] = {
        {"present", false, false, {{"b1", "bg.jpg", "rand.png"}}, true, 1, {}},
        {"missing file and overlay", false, false, {{"b1", "fehlt.jpg", "auch.png"}}, true, 1, {"fehlt.jpg", "auch.png"}},
        {"no file name", false, false, {{"b7", "", ""}}, true, 1,
         {"Background filename not specified, Invalid Background b7"}},
        {"right side of a spread", true, false, {{"l", "bg.jpg", ""}, {"r", "rechts.jpg", ""}}, true, 1, {"rechts.jpg"}},
        {"both sides name the same missing file", true, false, {{"l", "weg.jpg", ""}, {"r", "weg.jpg", ""}}, true, 1,
         {"weg.jpg"}},
        // files named per page exist for pages 0 and 1 only
        {"per page, one page", false, true, {{"s", "seite.jpg", ""}}, true, 1, {}},
        {"per page, every page", false, true, {{"s", "seite.jpg", ""}}, false, 3, {"seite.jpg"}},
        {"per page, pages that exist", false, true, {{"s", "seite.jpg", ""}}, false, 2, {}},
    };
    // In the per-page cases the layout names seite.jpg while the folder holds seite_00.jpg and
    // seite_01.jpg. Three pages would also need seite_02.jpg, and the checker then reports the
    // plain name seite.jpg.
    for (const auto &c : cases) {
        const auto layout = Layout(dir.path(), c.doubleSided, c.perPage, c.sides);
        TPluginProjektpageLayoutImagePruefer checker;
        checker.Execute(*layout, definition, c.singlePage, c.pageCount);
        EXPECT_EQ(checker.MissingFiles, c.missing) << c.what;
    }
}

}  // namespace tst_pluginbackgroundfiles
