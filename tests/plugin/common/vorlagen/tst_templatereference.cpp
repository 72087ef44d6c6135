// Before a package is deleted: the saved projects that use its layouts and
// borders, and whether another installed package brings them too.

#include "plugin/common/vorlagen/upluginprojektdefinitionthemereference.h"
#include "plugin/common/vorlagen/upluginprojekttemplatecrawler.h"
#include "system/files/uziparchive.h"
#include "templatetestsupport.h"

#include <QFile>
#include <gtest/gtest.h>

namespace tst_templatereference {

using namespace pelvaro;
using namespace pelvaro::test;

namespace {

// The id doubles as the name, and areas and backgrounds stay empty, so packageLayout("W1") yields
// a portrait layout that differs from another only by its id.
QByteArray packageLayout(const QString &id)
{
    return QStringLiteral("<pagelayout id=\"%1\" name=\"%1\" vieworientation=\"portrait\"><areas/><backgrounds/>"
                          "</pagelayout>").arg(id).toUtf8();
}

// One use of one element, copied out of the analyzer so a test can compare plain values.
struct Row { QString project; int page; QString element; };

// Flattens the result to one row per reference, grouped by element in the order of UsedElements().
// An element used on two pages gives two rows, one without references gives none.
std::vector<Row> rows(const TPluginProjektDefinitionThemeReferenceAnalyzer &a)
{
    std::vector<Row> out;
    for (const TThemeElementDefined *e : a.UsedElements()) {
        // IsBorder() decides which subclass the static_cast may name, because layouts and borders
        // keep their ids in different fields.
        const QString name = e->IsBorder() ? static_cast<const TThemeBorderDefined *>(e)->BorderId
                                           : static_cast<const TThemeLayoutDefined *>(e)->LayoutId;
        for (const auto &r : e->References)
            out.push_back({r.Folder, r.PageIndex, name});
    }
    return out;
}

} // namespace

TEST(TemplateReference, FindsLayoutAndBorderUseWithTheirPages)
{
    TemplateKeysFile keys;
    ScratchDir dir;
    dir.write("vorlagen.prj/winter/wand-a4/w1.xml", packageLayout("W1"));
    dir.write("vorlagen.prj/winter/wand-a4/w2.xml", packageLayout("W2"));
    // The border exists only as an empty folder, and its folder name is the id expected below.
    QDir().mkpath(dir.file("vorlagen.prj/winter/borders/Eis"));
    WriteSavedProject(dir, "a-doppel", true, {"X|Y", "X|Y", "X|Y", "X|W1"}, "Eis");
    WriteSavedProject(dir, "b-einzeln", false, {"Z", "W2"});
    // This project uses only "Z", which the package does not bring, so it must add no row to the
    // three expected ones.
    WriteSavedProject(dir, "c-fremd", false, {"Z"});

    TPluginProjektTemplateCrawler crawler;
    crawler.Execute(dir.file("vorlagen.prj"));
    TPluginProjektDefinitionThemeReferenceAnalyzer analyzer(dir.file("vorlagen.prj"), dir.file("save"));
    QList<int> percents;
    // Has to be set before Execute, since the percentages are collected while the analysis runs.
    analyzer.OnProgress = [&](int, int percent) { percents << percent; };
    analyzer.Execute(*crawler.GetTemplateEntry("winter", false));
    EXPECT_TRUE(analyzer.HasReferences());
    const std::vector<Row> found = rows(analyzer);
    // An ASSERT stops the test here on a wrong count, before found[2] could read past the end.
    ASSERT_EQ(found.size(), 3u);
    // the right side of page layout 3 of a double-sided project is page 7
    EXPECT_EQ(found[0].project, "a-doppel");
    EXPECT_EQ(found[0].page, 7);
    EXPECT_EQ(found[0].element, "W1");
    EXPECT_EQ(found[1].project, "b-einzeln");
    EXPECT_EQ(found[1].page, 1);
    EXPECT_EQ(found[1].element, "W2");
    // Rows follow the element, not the project: the border comes after both layouts, although
    // "a-doppel" already had the first row.
    EXPECT_EQ(found[2].project, "a-doppel");
    EXPECT_EQ(found[2].page, 7);
    EXPECT_EQ(found[2].element, "Eis");
    EXPECT_EQ(percents.first(), 0);
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
}

TEST(TemplateReference, EmptySideLayoutUsesTheTemplatesFirstLayout)
{
    TemplateKeysFile keys;
    ScratchDir dir;
    dir.write("vorlagen.prj/winter/wand-a4/w1.xml", packageLayout("W1"));
    // The only side names no layout, yet it has to count as a use of W1, the one layout in the
    // template.
    WriteSavedProject(dir, "p", false, {""});
    TPluginProjektTemplateCrawler crawler;
    crawler.Execute(dir.file("vorlagen.prj"));
    TPluginProjektDefinitionThemeReferenceAnalyzer analyzer(dir.file("vorlagen.prj"), dir.file("save"));
    analyzer.Execute(*crawler.GetTemplateEntry("winter", false));
    ASSERT_EQ(rows(analyzer).size(), 1u);
    EXPECT_EQ(rows(analyzer)[0].element, "W1");
}

// Another package may bring the used elements; the package's own backup never does.
TEST(TemplateReference, OnlyOtherPackagesProvideUsedElements)
{
    TemplateKeysFile keys;
    ScratchDir dir;
    dir.write("vorlagen.prj/winter/wand-a4/w1.xml", packageLayout("W1"));
    dir.write("vorlagen.prj/winter/wand-a4/w2.xml", packageLayout("W2"));
    dir.write("vorlagen.prj/winter.bak/wand-a4/w1.xml", packageLayout("W1"));
    dir.write("vorlagen.prj/winter.bak/wand-a4/w2.xml", packageLayout("W2"));
    WriteSavedProject(dir, "p", false, {"W1", "W2"});

    // Each otherLayouts entry is "path=id" below the package "zweite"; missing lists the ids in
    // the order the checker must return them, as QStringList compares by position.
    struct Case { const char *what; QStringList otherLayouts; QStringList missing; };
    const Case cases[] = {
        {"only the backup", {}, {"W1", "W2"}},
        {"another package has one", {"wand-a4/a.xml=W2"}, {"W1"}},
        {"same id in another template", {"andere/a.xml=W1"}, {"W1", "W2"}},
        {"another package has both", {"wand-a4/a.xml=W2", "wand-a4/b.xml=W1"}, {}},
    };
    for (const Case &c : cases) {
        // The scratch folder outlives each pass. Without this, the W2 file of the second case
        // would still be there in the third, and W2 would no longer be missing.
        QDir(dir.file("vorlagen.prj/zweite")).removeRecursively();
        // "wand-a4/a.xml=W2" splits at the equals sign into the file to write and the layout id
        // put in it.
        for (const QString &l : c.otherLayouts)
            dir.write("vorlagen.prj/zweite/" + l.section(u'=', 0, 0), packageLayout(l.section(u'=', 1)));
        // A new crawl for each case, because the packages on disk have just changed.
        TPluginProjektTemplateCrawler crawler;
        crawler.Execute(dir.file("vorlagen.prj"));
        TPluginProjektTemplateEntry &package = *crawler.GetTemplateEntry("winter", false);
        TPluginProjektDefinitionThemeReferenceAnalyzer analyzer(dir.file("vorlagen.prj"), dir.file("save"));
        analyzer.Execute(package);
        TPluginProjektDefinitionThemeReferenceRedundancyChecker checker;
        // The crawler also holds "winter" itself, so the package is passed along to keep its own
        // layouts from counting as provided elsewhere.
        checker.Execute(analyzer.UsedElements(), package, crawler);
        QStringList missing;
        // The cast needs no IsBorder() check here because no project in this test uses a border.
        for (const TThemeElementDefined *e : checker.MissingElsewhere())
            missing << static_cast<const TThemeLayoutDefined *>(e)->LayoutId;
        EXPECT_EQ(missing, c.missing) << c.what;
        EXPECT_EQ(checker.AllProvided(), c.missing.isEmpty()) << c.what;
    }
}

TEST(TemplateReference, UnreadableSavedProjectFailsTheAnalysis)
{
    TemplateKeysFile keys;
    ScratchDir dir;
    dir.write("vorlagen.prj/winter/wand-a4/w1.xml", packageLayout("W1"));
    // Plain text under the name of the project's archive, so that opening it as a zip fails.
    dir.write("save/kaputt/config.zip", "no zip");
    TPluginProjektTemplateCrawler crawler;
    crawler.Execute(dir.file("vorlagen.prj"));
    TPluginProjektDefinitionThemeReferenceAnalyzer analyzer(dir.file("vorlagen.prj"), dir.file("save"));
    try {
        analyzer.Execute(*crawler.GetTemplateEntry("winter", false));
        // Reached only if Execute returns normally, which would mean the unreadable project was
        // passed over in silence.
        ADD_FAILURE();
    } catch (const Exception &e) {
        // An exception alone is not enough: its text must also carry this progress marker, so a
        // failure without it does not pass.
        EXPECT_TRUE(ChainText(e).contains("DebugFortschritt 3")) << ChainText(e).toStdString();
    }
}

}  // namespace tst_templatereference
