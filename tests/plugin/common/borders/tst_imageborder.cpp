/*
 * Covers image borders from the catalogue on disk to the finished pixels. The first tests pack
 * small XML catalogues into password-protected archives and check how the repository loads, looks
 * up, reloads and keeps its borders. The later ones write tiny pictures whose names carry a size
 * or a position, then check which file the finder picks, how the mask creator assembles and
 * colours eight elements, and how the renderers choose between elements, pictures and nothing. PNG
 * keeps pixels exactly, so colours are compared without tolerance.
 */
#include "plugin/common/borders/uimageborderrenderer.h"
#include "plugin/common/borders/uimageborderrepository.h"

#include "plugin/common/model/upluginprojektpagelayoutarea.h"
#include "plugin/common/plugincommonsupport.h"
#include "system/ukeys.h"
#include "system/uexception.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <utime.h>

namespace tst_imageborder {

using namespace pelvaro;
using namespace pelvaro::test;

namespace {

// Packs the catalogue XML into <folder>/config.zip with the zip tool.
void WriteCatalogue(const ScratchDir &dir, const QString &folder, const QByteArray &xml)
{
    // The ASSERT macros in this helper end the helper but not the calling test, which goes on and
    // fails at its own checks if no archive was written.
    QDir().mkpath(dir.file(folder));
    QFile f(dir.file(folder + "/config.xml"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(xml);
    f.close();
    // The zip tool updates an archive that already exists, so the old one is removed to make a
    // second call for the same folder start afresh.
    QFile::remove(dir.file(folder + "/config.zip"));
    // The tool runs inside the folder, so the entry is stored as plain config.xml without a path.
    ASSERT_EQ(RunTool("zip", {"-q", "-P", kTemplatePassword, "config.zip", "config.xml"}, nullptr, dir.file(folder)), 0);
    // Without the plain XML beside it, the archive is the sole source the repository can read
    // from.
    QFile::remove(dir.file(folder + "/config.xml"));
}

// Mixes accepted and rejected entries. Element names in capitals, set in place of sets, and a
// value element named w are accepted; an element that is not a border and an id that climbs out of
// the folder are not. The XML declaration follows the opening bracket directly because nothing may
// stand before it.
const QByteArray kCatalogue = R"(<?xml version="1.0"?>
<x version="7">
  <borders>
    <border id="Gold" title="Gold" sets="a, b" defaultColor="clRed" colorSupport="False" colorMode="multiply"
            drawing="dmCombined" renderAsImage="True">
      <parameter name="Farbe" defaultValue="A">
        <values><v id="A" title="Erste"/><w id="B" title="Zweite"/></values>
      </parameter>
    </border>
    <BORDER id="Silber" set="solo"/>
    <other id="NotABorder"/>
    <border id="../outside" title="Escapes"/>
  </borders>
</x>)";

// Googletest builds a new fixture for each test, so every catalogue starts in an empty folder with
// the template keys in place.
class BorderCatalogueTest : public testing::Test
{
protected:
    TemplateKeys m_keys;
    ScratchDir m_dir;
};

TEST_F(BorderCatalogueTest, ReadsBordersAndTheirParameters)
{
    WriteCatalogue(m_dir, "borders", kCatalogue);
    // Gold gets a folder and Silber does not. Both are listed as borders, but availability further
    // down also depends on the folder.
    QDir().mkpath(m_dir.file("borders/Gold"));
    TImageBorderRepository repo(m_dir.file("borders"));
    repo.Load();
    EXPECT_EQ(repo.Version, QStringLiteral("7"));
    const auto &borders = repo.GetBorders(true);
    ASSERT_EQ(borders.size(), 2u) << "other elements and ids that leave the folder are not borders";

    // Ids are found ignoring case. The second argument chooses what an unknown id does: true
    // returns null, false throws, as the Kupfer checks below show.
    const TImageBorder *gold = repo.GetBorder("gold", false);
    ASSERT_TRUE(gold);
    EXPECT_EQ(gold->Title, QStringLiteral("Gold"));
    EXPECT_EQ(gold->Sets, (QStringList{"a", "b"}));
    EXPECT_TRUE(gold->BelongsToSet("B"));
    EXPECT_EQ(gold->DefaultColor, 0x0000FF);
    EXPECT_FALSE(gold->ColorSupport);
    EXPECT_EQ(gold->ColorMode, TImageBorderColorMode::cmMultiply);
    EXPECT_EQ(gold->DrawingMode, TImageBorderDrawingMode::dmCombined);
    EXPECT_TRUE(gold->RenderAsImage);
    EXPECT_EQ(gold->GetPath(), m_dir.file("borders/Gold"));
    ASSERT_TRUE(gold->HasParameter());
    EXPECT_EQ(gold->Parameter.DefaultValue, QStringLiteral("A"));
    // Both entries count although their elements are named v and w.
    ASSERT_EQ(gold->Parameter.Values.size(), 2u);
    EXPECT_EQ(gold->Parameter.Values[1].Title, QStringLiteral("Zweite"));
    EXPECT_TRUE(gold->Parameter.HasValue("A"));
    EXPECT_FALSE(gold->Parameter.HasValue("a")) << "values are compared exactly";
    EXPECT_THROW(gold->Parameter.GetValue("a", false), Exception);

    const TImageBorder *silver = repo.GetBorder("Silber", false);
    ASSERT_TRUE(silver);
    EXPECT_EQ(silver->Sets, QStringList{"solo"});
    // Silber states none of these attributes, so these lines pin the defaults: colour support on,
    // overlay drawing and no default colour.
    EXPECT_TRUE(silver->ColorSupport);
    EXPECT_EQ(silver->DrawingMode, TImageBorderDrawingMode::dmOverlay);
    EXPECT_EQ(silver->DefaultColor, clNone);

    EXPECT_TRUE(repo.IsBorderAvailable("GOLD", "B"));
    // An empty value asks for the border without a parameter choice and is accepted, while the
    // unknown value C makes the same border unavailable.
    EXPECT_TRUE(repo.IsBorderAvailable("gold", ""));
    EXPECT_FALSE(repo.IsBorderAvailable("gold", "C"));
    EXPECT_FALSE(repo.IsBorderAvailable("Silber", "")) << "its folder is missing";
    EXPECT_FALSE(repo.IsBorderAvailable("Kupfer", ""));
    EXPECT_EQ(repo.GetBorder("Kupfer", true), nullptr);
    try {
        repo.GetBorder("Kupfer", false);
        FAIL();
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("TImageBorderRepository.GetBorder: Border Kupfer not found"));
    }
    // The repository can read catalogues but refuses to write them.
    EXPECT_THROW(repo.Save(), Exception);
}

// Each case damages the catalogue in a different way and expects Load to throw. The theme border
// is added beforehand, so the test can tell entries from the file, which must vanish, from added
// ones, which must survive.
TEST_F(BorderCatalogueTest, LoadErrorsLeaveNoBordersButKeepThemeBorders)
{
    struct Case
    {
        const char *name;
        QByteArray xml;
        const char *inChain;
    };
    const Case cases[] = {
        {"drawing", R"(<x><borders><border id="A" drawing="dmFancy"/></borders></x>)",
         "Invalid value 'dmFancy' for border DrawingMode"},
        {"boolean", R"(<x><borders><border id="A" colorSupport="vielleicht"/></borders></x>)", "vielleicht"},
        {"xml", "<x><borders><border id=", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        WriteCatalogue(dir, "borders", c.xml);
        TImageBorderRepository repo(dir.file("borders"));
        auto theme = std::make_unique<TImageBorder>();
        theme->Id = QStringLiteral("Theme");
        repo.AddBorder(std::move(theme));
        try {
            repo.Load();
            FAIL() << "a damaged catalogue was read";
        } catch (const std::exception &e) {
            // The reason may sit in a nested exception, so the text of the whole chain is searched
            // and not just the outermost message.
            EXPECT_TRUE(ChainText(e).contains(QString::fromLatin1(c.inChain))) << ChainText(e).toStdString();
        }
        // The count of one means that border A, read before or during the error, has not been left
        // half loaded beside the theme border.
        ASSERT_EQ(repo.GetBorders(true).size(), 1u);
        EXPECT_EQ(repo.GetBorders(true).front()->Id, QStringLiteral("Theme"));
        // asked again, the damaged file is not read once more (and raises nothing)
        EXPECT_EQ(repo.GetBorders().size(), 1u);
    }
}

TEST_F(BorderCatalogueTest, ReloadsWhenTheFileChangesAndKeepsThemeBorders)
{
    WriteCatalogue(m_dir, "borders", R"(<x><borders><border id="Eins"/></borders></x>)");
    TImageBorderRepository repo(m_dir.file("borders"));
    repo.Load();
    auto theme = std::make_unique<TImageBorder>();
    theme->Id = QStringLiteral("Thema");
    repo.AddBorder(std::move(theme));
    // One border comes from the file and one was added, which is the state the following steps
    // change.
    ASSERT_EQ(repo.GetBorders().size(), 2u);

    WriteCatalogue(m_dir, "borders", R"(<x><borders><border id="Zwei"/><border id="Drei"/></borders></x>)");
    // a date of its own, whatever the file system's resolution
    struct utimbuf times{1000000000, 1000000000};
    // Sets the date of the archive to a fixed moment far from the first one. Two archives written
    // within the same clock tick could otherwise share a date, and the change would go unnoticed.
    ASSERT_EQ(utime(QFile::encodeName(m_dir.file("borders/config.zip")).constData(), &times), 0);
    // Passing true returns the list as it stands, still Eins and Thema, even though the file has
    // changed.
    EXPECT_EQ(repo.GetBorders(true).size(), 2u) << "no reload asked";
    // Without the argument the changed file is noticed and read again: Zwei and Drei replace Eins,
    // and Thema is kept, which gives three.
    const auto &now = repo.GetBorders();
    ASSERT_EQ(now.size(), 3u);
    EXPECT_TRUE(repo.GetBorder("thema", true));
    EXPECT_TRUE(repo.GetBorder("drei", true));
    EXPECT_FALSE(repo.GetBorder("eins", true));

    // Removes just the added theme border; the two from the file remain.
    repo.RemoveAddedBorders();
    EXPECT_EQ(repo.GetBorders().size(), 2u);
    EXPECT_FALSE(repo.GetBorder("thema", true));

    // the file gone: no borders of its own
    QFile::remove(m_dir.file("borders/config.zip"));
    EXPECT_TRUE(repo.GetBorders().empty());
}

TEST_F(BorderCatalogueTest, ThemeFolderIsReadInto)
{
    WriteCatalogue(m_dir, "theme/borders", R"(<x><borders><border id="Blume"/></borders></x>)");
    TImageBorderRepository repo(m_dir.file("borders"));
    repo.Load(); // no file: empty
    EXPECT_TRUE(repo.GetBorders(true).empty());
    // Reads a second folder into the same repository. The border remembers the folder it came
    // from, while the repository keeps its own directory, reported with a trailing slash.
    repo.LoadFromDirectory(m_dir.file("theme/borders"));
    const TImageBorder *flower = repo.GetBorder("Blume", false);
    EXPECT_EQ(flower->GetPath(), m_dir.file("theme/borders/Blume"));
    EXPECT_EQ(repo.GetDirectory(), m_dir.file("borders") + "/");
}

TEST(DemoBorders, TheStagedCatalogueIsReadable)
{
    EnvGuard keys("PELVARO_KEYS_FILE", sourceDir() + "/data/settings/keys.ini");
    // The keys have to be read again after the variable is set and before Load opens the archive
    // with them.
    Keys::ReloadForTests();
    TImageBorderRepository repo(programDir() + "/borders");
    repo.Load();
    const auto &borders = repo.GetBorders(true);
    EXPECT_EQ(borders.size(), 4u);
    // Every staged border needs its own folder and a rahmen.png inside it, not just an entry in
    // the catalogue.
    for (const auto &b : borders) {
        EXPECT_TRUE(repo.IsBorderAvailable(b->Id, "")) << b->Id.toStdString();
        EXPECT_TRUE(QFile::exists(b->GetPath() + "/rahmen.png")) << b->Id.toStdString();
    }
    EXPECT_TRUE(repo.IsBorderAvailable("weiss", "breit"));
    Keys::ReloadForTests();
}

// --- pictures --------------------------------------------------------------

void SavePicture(const QString &path, int w, int h, QRgb fill)
{
    // ARGB32 stores colour and alpha separately, without premultiplying, so a half-transparent
    // fill comes back from the PNG with the same values.
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(fill);
    ASSERT_TRUE(image.save(path, "PNG"));
}

// One search: the files in the folder, the size and parameter value asked for, and the name that
// should win.
struct FinderCase
{
    const char *name;
    QStringList files;
    int w, h;
    const char *value;
    const char *expected; // empty: nothing fits
};

class ResolutionFinderTest : public testing::TestWithParam<FinderCase>
{
};

TEST_P(ResolutionFinderTest, PicksTheBestFile)
{
    const FinderCase c = GetParam();
    ScratchDir dir;
    // The files hold a single letter, so the choice can rest on nothing but their names.
    for (const QString &f : c.files)
        dir.write(f, "x");
    // The first file of a case decides which kind is searched for; an empty list would count as a
    // mask.
    TImageBorderResolutionFileFinder finder(c.files.value(0).startsWith("overlay")
                                                ? TImageBorderResolutionFileType::rftOverlay
                                                : TImageBorderResolutionFileType::rftMask);
    finder.Execute(c.w, c.h, dir.path(), QString::fromLatin1(c.value));
    const QString expected = QString::fromLatin1(c.expected);
    EXPECT_EQ(finder.ResultFilename, expected.isEmpty() ? QString() : dir.file(expected));
}

// The cases fix the order of the rules. 1000 x 1500 has the ratio 0.667, which 1200 x 1800 shares
// and 1500 x 1500 does not. A file for the requested value wins even at 900 x 1500, with a ratio
// of 0.6 and too narrow, over a general file of the right shape. A file for another value is left
// out even when its size fits exactly.
INSTANTIATE_TEST_SUITE_P(
    Cases, ResolutionFinderTest,
    testing::Values(
        FinderCase{"aspect", {"mask_1500x1500.png", "mask_1200x1800.png"}, 1000, 1500, "", "mask_1200x1800.png"},
        FinderCase{"value", {"mask_1200x1800.png", "mask_red_900x1500.png"}, 1000, 1500, "red", "mask_red_900x1500.png"},
        FinderCase{"valueIgnoringCase", {"mask_RED_900x1500.png", "mask_1000x1500.png"}, 1000, 1500, "red",
                   "mask_RED_900x1500.png"},
        FinderCase{"otherValueLeftOut", {"mask_blue_1000x1500.png", "mask_2000x3000.png"}, 1000, 1500, "red",
                   "mask_2000x3000.png"},
        FinderCase{"largerBeforeSmaller", {"mask_800x1200.png", "mask_3000x4500.png", "mask_1200x1800.png"}, 1000,
                   1500, "", "mask_1200x1800.png"},
        FinderCase{"exactFirst", {"mask_1200x1800.png", "mask_1000x1500.png"}, 1000, 1500, "", "mask_1000x1500.png"},
        // files at least as large come first, each group by ascending d: the smallest of smaller ones
        FinderCase{"smallerOnly", {"mask_400x600.png", "mask_800x1200.png"}, 1000, 1500, "", "mask_400x600.png"},
        FinderCase{"otherKind", {"overlay_1000x1500.png", "mask_10x10.png"}, 1000, 1500, "", "overlay_1000x1500.png"},
        FinderCase{"none", {"rahmen.png"}, 1000, 1500, "", ""}));

// A name with the mask prefix but no readable size stops the search with an error; the file is not
// skipped.
TEST(ResolutionFinder, ABadSizeInANameIsAnError)
{
    ScratchDir dir;
    dir.write("mask_big.png", "x");
    TImageBorderResolutionFileFinder finder(TImageBorderResolutionFileType::rftMask);
    try {
        finder.Execute(100, 100, dir.path(), "");
        FAIL();
    } catch (const std::exception &e) {
        EXPECT_TRUE(ChainText(e).contains("FromFilename")) << ChainText(e).toStdString();
    }
}

// Eight elements: corners 10 x 10 in their own colours, edges 4 long.
void WriteElements(const ScratchDir &dir, const QString &suffix, QRgb corner)
{
    for (const char *c : {"lo", "ro", "lu", "ru"})
        SavePicture(dir.file(QString::fromLatin1(c) + suffix + ".png"), 10, 10, corner);
    // The edges are 3, 5, 2 and 6 pixels thick and differ in colour, so a swapped or misplaced
    // edge shows up in the pixel checks.
    SavePicture(dir.file("o" + suffix + ".png"), 4, 3, qRgba(0, 200, 0, 255));
    SavePicture(dir.file("u" + suffix + ".png"), 4, 5, qRgba(0, 0, 200, 255));
    SavePicture(dir.file("l" + suffix + ".png"), 2, 4, qRgba(200, 200, 0, 255));
    SavePicture(dir.file("r" + suffix + ".png"), 6, 4, qRgba(0, 200, 200, 255));
}

TEST(BorderMaskCreator, CornersAndTiledEdges)
{
    ScratchDir dir;
    WriteElements(dir, "", qRgba(200, 0, 0, 255));
    TImageBorderMaskCreator creator;
    // The size leaves a remainder in both directions. Between the corners the top has 37 - 20 = 17
    // pixels, so tiles start at 10, 14, 18, 22 and 26 and the last is cut to one column. The sides
    // have 29 - 20 = 9 pixels, with tiles at 10, 14 and 18, so row 18 tests the cut there.
    creator.Execute(37, 29, dir.path(), "", false, TImageBorderColorMode::cmTransparent, Qt::black);
    const QImage &r = creator.Result;
    ASSERT_EQ(r.size(), QSize(37, 29));
    EXPECT_EQ(r.pixel(0, 0), qRgba(200, 0, 0, 255));
    EXPECT_EQ(r.pixel(36, 28), qRgba(200, 0, 0, 255));
    EXPECT_EQ(r.pixel(27, 0), qRgba(200, 0, 0, 255)) << "the top right corner starts at 37 - 10";
    EXPECT_EQ(r.pixel(26, 0), qRgba(0, 200, 0, 255)) << "the last top tile is cut there";
    EXPECT_EQ(r.pixel(26, 2), qRgba(0, 200, 0, 255));
    EXPECT_EQ(qAlpha(r.pixel(26, 3)), 0);
    // The bottom tile is 5 high, so its edge starts at row 29 - 5 = 24, not at row 19 where the
    // corners begin.
    EXPECT_EQ(r.pixel(10, 24), qRgba(0, 0, 200, 255)) << "the bottom edge is as high as its tile";
    EXPECT_EQ(r.pixel(1, 18), qRgba(200, 200, 0, 255));
    EXPECT_EQ(qAlpha(r.pixel(2, 18)), 0);
    EXPECT_EQ(r.pixel(31, 18), qRgba(0, 200, 200, 255)) << "the right edge stands at 37 - 6";
    EXPECT_EQ(qAlpha(r.pixel(18, 14)), 0) << "the middle stays transparent";
}

TEST(BorderMaskCreator, ParameterSetOrPlainSet)
{
    ScratchDir dir;
    WriteElements(dir, "", qRgba(200, 0, 0, 255));
    WriteElements(dir, "_gold", qRgba(250, 200, 0, 255));
    TImageBorderMaskCreator creator;
    creator.Execute(30, 30, dir.path(), "gold", false, TImageBorderColorMode::cmTransparent, Qt::black);
    // The corner colour tells the two sets apart: the gold one is used when the value has its own
    // elements.
    EXPECT_EQ(creator.Result.pixel(0, 0), qRgba(250, 200, 0, 255));
    // no top-left element for red: the plain set
    creator.Execute(30, 30, dir.path(), "red", false, TImageBorderColorMode::cmTransparent, Qt::black);
    EXPECT_EQ(creator.Result.pixel(0, 0), qRgba(200, 0, 0, 255));
    // a value that names another folder is not used in a file name
    creator.Execute(30, 30, dir.path(), "../x", false, TImageBorderColorMode::cmTransparent, Qt::black);
    EXPECT_EQ(creator.Result.pixel(0, 0), qRgba(200, 0, 0, 255));
    EXPECT_TRUE(TImageBorderMaskCreator::HasElements(dir.path(), "red"));
    // The plain top left corner decides for a value without elements of its own. Once it is gone,
    // red has nothing to fall back on, while gold still has its own corner.
    QFile::remove(dir.file("lo.png"));
    EXPECT_FALSE(TImageBorderMaskCreator::HasElements(dir.path(), "red"));
    EXPECT_TRUE(TImageBorderMaskCreator::HasElements(dir.path(), "gold"));
    // The plain set still has u.png, yet it is not borrowed: an incomplete set is an error, not a
    // mixture of two sets.
    QFile::remove(dir.file("u_gold.png"));
    EXPECT_THROW(creator.Execute(30, 30, dir.path(), "gold", false, TImageBorderColorMode::cmTransparent, Qt::black),
                 Exception);
}

TEST(BorderMaskCreator, ColourModes)
{
    ScratchDir dir;
    for (const char *c : {"lo", "ro", "lu", "ru", "o", "u", "l", "r"})
        SavePicture(dir.file(QString::fromLatin1(c) + ".png"), 10, 10, qRgba(100, 100, 100, 128));
    // Replaces the top edge written by the loop with a fully transparent one, to show that
    // colouring does not make such pixels visible.
    SavePicture(dir.file("o.png"), 10, 10, qRgba(100, 100, 100, 0));
    TImageBorderMaskCreator creator;
    // multiply with white: the grey level stays, opaque; fully transparent pixels stay
    creator.Execute(40, 40, dir.path(), "", true, TImageBorderColorMode::cmMultiply, Qt::white);
    // The alpha of 128 becomes 255, and 100 x 255 / 255 leaves the grey at 100. With red below,
    // green and blue are multiplied by 0 and drop out.
    EXPECT_EQ(creator.Result.pixel(0, 0), qRgba(100, 100, 100, 255));
    // Column 15 lies between the two 10-pixel corners of a 40-pixel image, so it belongs to the
    // transparent top edge.
    EXPECT_EQ(qAlpha(creator.Result.pixel(15, 0)), 0);
    // multiply with red: red scaled by the grey level
    creator.Execute(40, 40, dir.path(), "", true, TImageBorderColorMode::cmMultiply, QColor(255, 0, 0));
    EXPECT_EQ(creator.Result.pixel(0, 0), qRgba(100, 0, 0, 255));
    // transparent: the colour replaced, the alpha kept
    creator.Execute(40, 40, dir.path(), "", true, TImageBorderColorMode::cmTransparent, QColor(0, 0, 255));
    EXPECT_EQ(creator.Result.pixel(0, 0), qRgba(0, 0, 255, 128));
    // not coloured
    creator.Execute(40, 40, dir.path(), "", false, TImageBorderColorMode::cmTransparent, QColor(0, 0, 255));
    EXPECT_EQ(creator.Result.pixel(0, 0), qRgba(100, 100, 100, 128));
}

// Walks one border through the states its folder can be in: empty, with an overlay picture, with a
// full set of elements, and with a broken set. The steps build on each other, because files stay
// in the folder from one to the next.
TEST(BorderRenderers, PicturesStretchedOrNothing)
{
    ScratchDir dir;
    QDir().mkpath(dir.file("b/Ring"));
    TImageBorder border;
    border.Id = QStringLiteral("Ring");
    border.BaseDirectory = dir.file("b") + "/";
    TPluginProjektPageLayoutAreaBorder area;
    area.Id = border.Id;

    QImage bitmap(200, 100, QImage::Format_ARGB32);
    // The alpha of 77 matches neither expected result, so a renderer that left the bitmap
    // untouched would be noticed.
    bitmap.fill(qRgba(1, 2, 3, 77));
    TLayoutEditorBorderRenderer().Execute(area, border, bitmap);
    EXPECT_EQ(qAlpha(bitmap.pixel(50, 50)), 0) << "no overlay picture: no border";
    bitmap.fill(qRgba(1, 2, 3, 77));
    TLayoutEditorBorderMaskRenderer().Execute(area, border, bitmap);
    EXPECT_EQ(bitmap.pixel(50, 50), qRgba(1, 2, 3, 255)) << "no mask picture: the image stays whole";

    // a 20 x 10 overlay, left half opaque red: stretched over 200 x 100
    QImage overlay(20, 10, QImage::Format_ARGB32);
    overlay.fill(Qt::transparent);
    QPainter(&overlay).fillRect(0, 0, 10, 10, Qt::red);
    overlay.save(dir.file("b/Ring/overlay_20x10.png"));
    TLayoutEditorBorderRenderer().Execute(area, border, bitmap);
    // The stretch is tenfold, so column 20 comes from column 2 in the red half and column 180 from
    // column 18 in the transparent half.
    EXPECT_EQ(bitmap.pixel(20, 50), qRgba(255, 0, 0, 255));
    EXPECT_EQ(qAlpha(bitmap.pixel(180, 50)), 0);

    // elements win over pictures, built at the size asked for and stretched
    for (const char *c : {"lo", "ro", "lu", "ru", "o", "u", "l", "r"})
        SavePicture(dir.file(QString("b/Ring/") + c + ".png"), 5, 5, qRgba(255, 255, 255, 255));
    area.Color = 0x00FF00; // green as TColor
    border.ColorSupport = true;
    // The border is built at 40 x 20 and enlarged five times to 200 x 100. The centre at 100, 50
    // comes from 20, 10, which lies inside the 5-pixel frame and stays transparent.
    TLayoutEditorBorderRenderer().Execute(area, border, bitmap, 40, 20);
    EXPECT_EQ(bitmap.pixel(0, 0), qRgba(0, 255, 0, 255));
    EXPECT_EQ(bitmap.pixel(20, 20), qRgba(0, 255, 0, 255)) << "the 5-pixel corner of 40 x 20 is 25 pixels here";
    EXPECT_EQ(qAlpha(bitmap.pixel(100, 50)), 0);

    // a broken element set fails, wrapped
    QFile::remove(dir.file("b/Ring/ru.png"));
    try {
        TLayoutEditorBorderRenderer().Execute(area, border, bitmap);
        FAIL();
    } catch (const std::exception &e) {
        EXPECT_TRUE(ChainText(e).contains("TLayoutEditorBorderRenderer.BuildFromElements"));
    }
}


TEST(BorderMaskCreator, LabNamesMatchIgnoringCase)
{
    // the lab named its files on a system that does not tell case apart
    ScratchDir dir;
    QDir().mkpath(dir.file("b/GOLD"));
    for (const char *c : {"LO", "Ro", "lu", "RU", "O", "u", "L", "r"})
        SavePicture(dir.file(QString("b/GOLD/") + c + ".PNG"), 5, 5, qRgba(10, 20, 30, 255));
    SavePicture(dir.file("b/GOLD/Lo_Breit.png"), 5, 5, qRgba(200, 20, 30, 255));
    TImageBorder border;
    border.Id = QStringLiteral("Gold");
    border.BaseDirectory = dir.file("b") + "/";
    // The path carries the spelling found on disk, not that of the Id, so it also works where the
    // file system tells case apart.
    EXPECT_EQ(border.GetPath(), dir.file("b/GOLD"));
    EXPECT_TRUE(TImageBorderMaskCreator::HasElements(border.GetPath(), ""));
    TImageBorderMaskCreator creator;
    creator.Execute(20, 20, border.GetPath(), "", false, TImageBorderColorMode::cmTransparent, Qt::black);
    // The colour shows that the plain LO.PNG was taken and not Lo_Breit.png, which belongs to the
    // value breit.
    EXPECT_EQ(creator.Result.pixel(0, 0), qRgba(10, 20, 30, 255));
    EXPECT_TRUE(TImageBorderMaskCreator::HasElements(border.GetPath(), "breit"));
}

} // namespace

}  // namespace tst_imageborder
