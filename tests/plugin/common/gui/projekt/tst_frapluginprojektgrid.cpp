// The saved-project list of the load dialog: single projects and
// combinations, what is shown in which mode, open and grey marks, the
// category filter, sorting and the tile texts.

#include "plugin/common/plugincommonsupport.h"
#include "plugin/common/projekt/projektsupport.h"

#include "plugin/common/gui/projekt/ufrapluginprojektgrid.h"
#include "plugin/common/model/upluginproduktkategorie.h"
#include "plugin/common/model/upluginprojektdefinition.h"
#include "plugin/common/model/upluginprojektpagelayout.h"
#include "plugin/common/projekt/upluginprojektcrawler.h"
#include "plugin/common/projekt/upluginprojektsavecontroller.h"
#include "system/files/ufiletools.h"

#include <QDir>
#include <QFile>
#include <QFont>
#include <gtest/gtest.h>

namespace tst_frapluginprojektgrid {

using namespace pelvaro;
using namespace pelvaro::test;

namespace {

// Checks how TPluginProjektGridModel turns a save folder into tiles. The fixture writes real
// project folders and combination files into a scratch directory, with chosen ages and page
// counts, and Grid() gives a model pointed at that folder. A test sets marks, filter or order,
// calls LoadGrid and reads the tiles by position, so the expected order is part of every check.
// The categories live in the fixture and the model gets their addresses, so the Station must
// outlive the grid.
struct Station
{
    TemplateKeys keys;
    ScratchDir dir;
    // Built from dir.path(), so dir has to stay declared above it: members are initialised in
    // order of declaration.
    ProjektWork work{dir.path()};
    TPluginProduktKategorie kat, u, i, buch, weg;

    Station()
    {
        kat.Id = "kat";
        kat.Title = "Fotobuch";
        kat.Template = "tpl";
        u = kat;
        u.Id = "u";
        u.Title = "Umschlag";
        u.Standalone = false;
        // Copied after Standalone was cleared, so the inside is a mere part as well and keeps the
        // template of kat.
        i = u;
        i.Id = "i";
        i.Title = "Inhalt";
        buch.Id = "buch";
        buch.Title = "Buch";
        buch.Contains = QStringList{"u", "i"};
        // Grid() leaves this category out of its list, so x1 "Fremd" appears in no expected list,
        // not even with all categories shown.
        weg = kat;
        weg.Id = "weg";
        // The last number is the age in days. Newest first this gives Apfel (1), zebra (3), the
        // inside i1 (4) and the cover u1 (5), which the sorting test relies on.
        Save("s1", &kat, "zebra", 3, -3);
        Save("s2", &kat, "Apfel", 1, -1);
        Save("u1", &u, "Reise - Umschlag", 1, -5);
        Save("i1", &i, "Reise - Inhalt", 4, -4);
        Save("x1", &weg, "Fremd", 1, -1);
        // A folder whose config.zip does not load: it must be reported through OnLoadError and get
        // no tile.
        ProjektWork::WriteImage(work.Save() + "/kaputt/config.zip", 0);
        Env("a.env", "Reise", "u1", "i1");
        // Shares the cover u1 with a.env and names a folder that is never saved, so this
        // combination has a lost part.
        Env("b.env", "Zweite", "u1", "verloren");
    }
    void Save(const QString &id, const TPluginProduktKategorie *category, const QString &name, int pages, int days)
    {
        std::vector<std::unique_ptr<TPluginProjektPageLayout>> layouts;
        for (int n = 0; n < pages; ++n)
            layouts.push_back(ProjektWork::Page("", ProjektWork::SingleSide()));
        auto definition = work.LoadTemplate();
        TPluginProjektSaveController saver;
        saver.SaveDir = work.Save();
        saver.WorkingRootDir = work.Work();
        saver.Execute(*definition, category, layouts, id, name);
        // Dated last, because writing files into the folder would set its time to now again.
        TFileTools::SetFileDate(work.Save() + "/" + id, QDateTime::currentDateTime().addDays(days));
    }
    void Env(const QString &file, const QByteArray &name, const QByteArray &cover, const QByteArray &inner) const
    {
        QFile f(work.Save() + "/" + file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<projectEnvironment><description>" + name + "</description><produktKategorie>buch</produktKategorie>"
                "<projects><project produktKategorie=\"u\" saveDir=\"" + cover + "\"/><project produktKategorie=\"i\" saveDir=\""
                + inner + "\"/></projects></projectEnvironment>");
    }
    std::unique_ptr<TPluginProjektGridModel> Grid() const
    {
        auto grid = std::make_unique<TPluginProjektGridModel>();
        grid->SaveDir = work.Save();
        grid->Categories = {&buch, &kat, &u, &i};
        return grid;
    }
};

QStringList Names(const TPluginProjektGridModel &grid)
{
    QStringList names;
    for (int n = 0; n < grid.Count(); ++n)
        names << grid.Tile(n).Name;
    return names;
}

} // namespace

TEST(FraPluginProjektGrid, CombinationsAndSingleProjectsAsEachModeShowsThem)
{
    Station s;
    auto grid = s.Grid();
    QStringList errors;
    grid->OnLoadError = [&](const TPluginProjektSaveEntry &entry) { errors << entry.Id; };
    grid->OpenEnvironmentFiles = {"a.env"};
    // u1 belongs to both combinations, but only a.env is named as open, so the mark must go by the
    // file and not by the part.
    grid->OpenProjectIds = {"s2", "u1"};
    grid->LoadGrid(true, false, false);
    EXPECT_EQ(errors, QStringList{"kaputt"});
    // Combinations cover their parts; one whose part is gone still shows.
    ASSERT_EQ(Names(*grid), (QStringList{"Apfel", "Reise", "zebra", "Zweite"})); // names ignore case
    const TPluginProjektGridTile &reise = grid->Tile(1);
    EXPECT_EQ(reise.Kind, TPluginProjektGridTile::tkCombination);
    EXPECT_EQ(reise.Id, "u1");
    EXPECT_EQ(reise.EnvironmentFile, "a.env");
    // The four pages are those of the inside; the cover's single page is not added to make five.
    EXPECT_EQ(reise.KategorieText(), "Buch (4 S.)");
    EXPECT_EQ(reise.SourceText(), "a*");
    EXPECT_EQ(reise.Size, TFileTools::GetDirectorySize(s.work.Save() + "/u1") + TFileTools::GetDirectorySize(s.work.Save() + "/i1"));
    EXPECT_EQ(reise.State, TPluginProjektGridTile::tsOpen);
    const QStringList shown = grid->data(grid->index(1), Qt::DisplayRole).toString().split(u'\n');
    ASSERT_EQ(shown.size(), 5);
    EXPECT_EQ(shown[0], "Reise");
    EXPECT_EQ(shown[1], "Buch (4 S.)");
    EXPECT_EQ(shown[2], "Größe: " + reise.SizeText());
    EXPECT_TRUE(shown[4].startsWith("Geändert: "));
    EXPECT_TRUE(grid->data(grid->index(1), Qt::FontRole).value<QFont>().bold());
    EXPECT_FALSE(grid->data(grid->index(3), Qt::FontRole).value<QFont>().bold());
    EXPECT_EQ(grid->Tile(3).State, 0); // u1 is open, but not as that combination
    EXPECT_EQ(grid->Tile(0).State, TPluginProjektGridTile::tsOpen);
    EXPECT_EQ(grid->Tile(0).SourceText(), "s2");

    // One display mode: the settings to load with, then the names expected and those among them
    // expected in grey.
    struct Row
    {
        bool single, subProjects, allCategories;
        QStringList filter;
        QStringList names;
        QStringList grey;
    };
    // Single mode hides the parts; with sub-projects they join as two grey "Reise", their category
    // suffix dropped, while showing all categories lists them without grey. In combination mode
    // the sub-project switch changes nothing. The filter goes by category id: "kat" leaves the two
    // single projects, "buch" the two combinations.
    const std::vector<Row> rows = {
        {true, false, false, {}, {"Apfel", "zebra"}, {}},
        {true, true, false, {}, {"Apfel", "Reise", "Reise", "zebra"}, {"Reise", "Reise"}},
        {true, false, true, {}, {"Apfel", "Reise", "Reise", "zebra"}, {}},
        {false, false, false, {"kat"}, {"Apfel", "zebra"}, {}},
        {false, true, false, {}, {"Apfel", "Reise", "zebra", "Zweite"}, {}},
        {false, false, false, {"buch"}, {"Reise", "Zweite"}, {}},
    };
    // The rows share one grid, so each round sets both the switch and the filter anew; otherwise a
    // row would inherit the settings of the one before.
    for (const Row &row : rows) {
        grid->ShowAllCategories = row.allCategories;
        grid->KategorieFilter = row.filter;
        grid->LoadGrid(false, row.single, row.subProjects);
        EXPECT_EQ(Names(*grid), row.names) << row.single << row.subProjects << row.allCategories;
        QStringList grey;
        // State holds flags, and u1 is also listed as open, so the grey bit is tested by itself
        // and not by comparing the whole value.
        for (int n = 0; n < grid->Count(); ++n)
            if (grid->Tile(n).State & TPluginProjektGridTile::tsGrey)
                grey << grid->Tile(n).Name;
        EXPECT_EQ(grey, row.grey);
    }
}

TEST(FraPluginProjektGrid, SortsByNameOrNewestDateAndWritesGermanTexts)
{
    Station s;
    auto grid = s.Grid();
    grid->LoadGrid(true, true, false);
    EXPECT_EQ(Names(*grid), (QStringList{"Apfel", "zebra"}));
    // By date the order is the same as by name here; the two parts added below, 4 and 5 days old,
    // tell the two orders apart.
    grid->Sort(TPluginProjektGridModel::soModified);
    EXPECT_EQ(Names(*grid), (QStringList{"Apfel", "zebra"}));
    grid->ShowAllCategories = true;
    grid->LoadGrid(false, true, false);
    grid->Sort(TPluginProjektGridModel::soModified);
    EXPECT_EQ(Names(*grid), (QStringList{"Apfel", "zebra", "Reise", "Reise"}));
    // The inside is 4 days old and the cover 5, so the inside comes first of the two "Reise".
    EXPECT_EQ(grid->Tile(2).KategorieTitle, "Inhalt");

    TPluginProjektGridTile tile;
    // Sizes are cut down to whole megabytes: 1572864 bytes are 1.5 MB and show as 1, and one byte
    // less than a megabyte shows as 0. The LL keeps 5000 * 1024 * 1024 from overflowing an int.
    for (auto [bytes, text] : {std::pair<qint64, const char *>{1572864, "1 MB"}, {1048575, "0 MB"},
                               {5000LL * 1024 * 1024, "5.000 MB"}}) {
        tile.Size = bytes;
        EXPECT_EQ(tile.SizeText(), text) << bytes;
    }
    EXPECT_EQ(TPluginProjektGridTile::DateText(QDateTime(QDate(2026, 3, 7), QTime(9, 5))), "07.03.2026 09:05");
}

TEST(FraPluginProjektGrid, TilesShowTheProjectsPreviewOrSaySoWhenThereIsNone)
{
    Station s;
    QImage preview(300, 200, QImage::Format_RGB32);
    preview.fill(QColor(200, 30, 30));
    ASSERT_TRUE(preview.save(s.work.Save() + "/s1/preview.jpg", "JPEG"));
    auto grid = s.Grid();
    grid->LoadGrid(true, true, false);
    ASSERT_EQ(Names(*grid), (QStringList{"Apfel", "zebra"}));
    const QImage own = grid->data(grid->index(1), Qt::DecorationRole).value<QImage>();
    ASSERT_EQ(own.size(), QSize(90, 90));
    const QColor centre = own.pixelColor(45, 45);
    // Wide bounds, since JPEG is lossy and scaling blends pixels: the red need not come back as
    // exactly 200, 30, 30.
    EXPECT_GT(centre.red(), 150);
    EXPECT_LT(centre.green(), 80);
    const QImage none = grid->data(grid->index(0), Qt::DecorationRole).value<QImage>();
    ASSERT_EQ(none.size(), QSize(90, 90));
    bool dark = false;
    // Looks for one dark pixel in the band where the words stand, rows 25 to 44, because the exact
    // glyphs depend on the font. Both loops stop at the first hit.
    for (int x = 0; x < 90 && !dark; ++x)
        for (int y = 25; y < 45 && !dark; ++y)
            dark = none.pixelColor(x, y).lightness() < 100;
    EXPECT_TRUE(dark) << "the words \"Keine Vorschau\"";
}

}  // namespace tst_frapluginprojektgrid
