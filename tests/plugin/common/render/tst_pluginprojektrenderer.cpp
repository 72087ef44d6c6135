/*
 * Drives the project renderer with small synthetic books and inspects what lands in the cut
 * folder. The shared fixture builds layouts out of two-coloured pictures and text areas, runs a
 * render under a constant job number, and hands back the file list, whose names, order, sizes and
 * pixels the tests then compare. The LocalRendering flag of the definition picks between one
 * composed page per side and separate pieces per area, and several tests run both ways. Layouts,
 * borders and context are fixture state, so a test that renders more than once clears the layouts
 * or the cut folder in between, because equal projects give equal file names. Other tests feed
 * broken pictures, excessive sizes, starved memory or a stop, and expect an exception with a
 * telling message instead of pages.
 */
#include "plugin/common/render/upluginprojektrenderer.h"

#include "plugin/common/borders/uimageborderrepository.h"
#include "plugin/common/plugincommonsupport.h"
#include "plugin/common/render/ulayoutcutter.h"
#include "plugin/common/render/upluginprojektpagelayoutbackgroundcomposer.h"
#include "plugin/common/text/ulayouteditortextrenderer.h"
#include "gui/skin/uskinfonts.h"
#include "system/image/uimagelibrary.h"
#include "system/uexception.h"
#include "system/uworkstop.h"
#include "support/picturefixtures.h"
#include "support/testsupport.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <iostream>
#include <thread>
#include <sys/stat.h>
#include <tuple>

namespace tst_pluginprojektrenderer {

using namespace pelvaro;
using namespace pelvaro::test;
using ST = TPluginProjektPageLayoutSideType;
using SM = TPluginProjektPageLayoutSideMode;

namespace {

// The size \fs96 counts half points, so the letters are 48 points high. The tests that count black
// or dark pixels of a text area ask for more than 100 of them, which a much smaller text might not
// reach.
const QString kText = QStringLiteral("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs96 Hallo\\par}");

// Googletest builds a new object for each test, so the scratch folder, layouts, borders and
// recorded progress start fresh. Within one test they persist from render to render, and the test
// itself has to clear what must not carry over.
class ProjectRenderTest : public testing::Test
{
protected:
    // Runs once per suite, before its first test, so the fonts are there when a text area is
    // drawn. RenderStop inherits it as a suite of its own, so one process can call Initialize
    // twice.
    static void SetUpTestSuite() { TSkinFonts::Initialize(programDir() + QStringLiteral("/fonts")); }

    // Sets a 600 x 400 page and a cut folder that is named here but not created. The tests that
    // bypass the renderer make that folder themselves. Borders is a pointer to the member, so
    // borders a test adds later are seen through the context without setting it again.
    void SetUp() override
    {
        m_definition.Id = QStringLiteral("A4Q");
        m_definition.Width = 600;
        m_definition.Height = 400;
        m_context.CutDirectory = m_dir.file("work/temp/cut");
        m_context.Borders = &m_borders;
    }

    // Writes a picture with one colour left of column w / 2 and the other from there on, so a test
    // can tell from a pixel which part of the source it came from. With an odd width the right
    // part gets the extra column: 5 gives 2 and 3. Just the lower-case suffix "png" selects PNG;
    // other names give JPEG, whose colours come back slightly changed, so tests on them compare
    // with a tolerance.
    QString Picture(const QString &name, int w, int h, QRgb left, QRgb right) const
    {
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(left);
        // The painter is a temporary that ends with this statement, so its drawing is finished
        // before the image is saved.
        QPainter(&image).fillRect(w / 2, 0, w - w / 2, h, right);
        const QString path = m_dir.file(name);
        EXPECT_TRUE(image.save(path, QFileInfo(name).suffix() == "png" ? "PNG" : "JPEG", 100));
        return path;
    }

    // The definition has one Sided value, so the mode of the latest call wins for the whole
    // project; don't mix modes in one test. The returned reference points to a heap object and
    // survives further calls, but not m_layouts.clear().
    TPluginProjektPageLayout &AddLayout(const QString &id, SM mode = SM::smSingle)
    {
        auto layout = std::make_unique<TPluginProjektPageLayout>();
        layout->Id = id;
        // The tests set a side's background as a bare file name such as "bg.jpg" and write that
        // picture to the scratch folder. This directory is what connects the two.
        layout->Directory = m_dir.path();
        layout->PageWidth = m_definition.Width;
        // The mode is set before the loop below, so that the loop prepares the sides this mode
        // gives.
        layout->SetSided(mode);
        m_definition.Sided = mode;
        for (const auto &side : layout->Sides) {
            side->Enabled = true;
            side->LayoutId = id;
            side->Background.Id = QStringLiteral("bg1");
        }
        m_layouts.push_back(std::move(layout));
        return *m_layouts.back();
    }

    // Places a picture area: rect is the window on the page, image the picture's offset relative
    // to that window and its displayed size. A window 100 wide with image (-100, 0, 200, 100) thus
    // shows columns 100 to 199 of a picture displayed 200 wide. On a spread x runs across both
    // pages, so 600 is the left edge of the right page. An empty file name with QRect() makes an
    // area without a picture, its image size 0 x 0.
    static TPluginProjektPageLayoutImageArea &AddImage(TPluginProjektPageLayout &layout, const QRect &rect,
                                                       const QString &file, const QRect &image)
    {
        auto area = std::make_unique<TPluginProjektPageLayoutImageArea>();
        area->Left = rect.x();
        area->Top = rect.y();
        area->Width = rect.width();
        area->Height = rect.height();
        area->FileName = file;
        area->ImageLeft = image.x();
        area->ImageTop = image.y();
        area->ImageSize = TImageSize(image.width(), image.height());
        // The layout takes ownership of the area. The cast relies on AddArea returning the object
        // just handed in; the reference is good as long as the layout lives.
        return static_cast<TPluginProjektPageLayoutImageArea &>(*layout.AddArea(std::move(area), true));
    }

    // Places a text area with the constant text kText, using the same page coordinates and
    // ownership as AddImage. On a spread an x of 640 lies 40 pixels into the right page.
    static TPluginProjektPageLayoutTextArea &AddText(TPluginProjektPageLayout &layout, const QRect &rect)
    {
        auto area = std::make_unique<TPluginProjektPageLayoutTextArea>();
        area->Left = rect.x();
        area->Top = rect.y();
        area->Width = rect.width();
        area->Height = rect.height();
        area->Text = kText;
        return static_cast<TPluginProjektPageLayoutTextArea &>(*layout.AddArea(std::move(area), true));
    }

    // Renders the current definition and layouts with a new renderer. The job number is fixed at
    // 7, which is why the expected names hold 007 and why a second call on the same layouts
    // produces the same names. A target of 0 means no filling up: two single layouts then give two
    // pages. Progress reports are appended to m_progress, which is not emptied between calls.
    QStringList Render(int target = 0)
    {
        TPluginProjektRenderer renderer(m_context);
        renderer.NextJobNumber = [] { return 7; };
        renderer.ExportPrefix = QStringLiteral("ABC");
        renderer.TargetPageCount = target;
        renderer.OnProgress = [this](int kind, const QList<int> &values) { m_progress.push_back({kind, values}); };
        QStringList files;
        try {
            renderer.Execute(m_definition, m_layouts, files);
        } catch (const std::exception &e) {
            // The text of the whole exception chain is kept for TearDown. The bare throw below
            // passes on the original object, so callers can still catch by its concrete type.
            m_lastError = ChainText(e);
            throw;
        }
        return files;
    }

    // Many tests provoke an exception on purpose, so the stored text is printed just when the test
    // has failed as well. Passing tests stay quiet.
    void TearDown() override
    {
        if (HasFailure() && !m_lastError.isEmpty())
            std::cerr << "last render error: " << m_lastError.toStdString() << "\n";
    }

    // Drops the folder, which differs with the scratch directory, and keeps the order, since the
    // order of delivery is part of what the tests compare.
    static QStringList Names(const QStringList &files)
    {
        QStringList names;
        for (const QString &f : files)
            names << QFileInfo(f).fileName();
        return names;
    }

    // Members are built in the order they are declared: the initializer of m_borders calls
    // m_dir.file(), so m_dir has to stay above it.
    ScratchDir m_dir;
    TPluginProjektDefinition m_definition;
    std::vector<std::unique_ptr<TPluginProjektPageLayout>> m_layouts;
    TImageBorderRepository m_borders{m_dir.file("noborders")};
    TPluginProjektRenderContext m_context;
    // Kind and values of each progress report, in the order they arrived during Render().
    std::vector<std::pair<int, QList<int>>> m_progress;
    QString m_lastError;
};

// Calls BuildFileName directly, without rendering. The arguments are layout id, background id,
// page, index, x, y, rotation, a flag and the extension. In the first case page 3 becomes 03, x
// 120 becomes P0120, y -40 becomes N0040 and the rotation -15 becomes N15, with P and N as signs.
// The flag false appends _NC, and the empty project tag leaves no gap.
TEST_F(ProjectRenderTest, FileNamesCarryEveryField)
{
    TPluginProjektPageLayoutCutter cutter(m_context, nullptr);
    cutter.Definition = &m_definition;
    cutter.ExportPrefix = QStringLiteral("ABC");
    cutter.JobNumber = 7;
    const QString cut = m_context.CutDirectory + "/";
    EXPECT_EQ(cutter.BuildFileName("L02", "bg1", 3, 2, 120, -40, -15, false, ".jpg"),
              cut + "ABC_007_A4Q_03_L02_bg1_2_P0120N0040N15_NC.jpg");
    // Padding is a minimum width, not a limit: 7 becomes 007 but 1234 stays whole, and page 123
    // keeps its three digits.
    cutter.JobNumber = 1234;
    cutter.ProjectTag = QStringLiteral("202701");
    EXPECT_EQ(cutter.BuildFileName("L02", "bg1", 123, 0, 0, 0, 90, true, ".png"),
              cut + "ABC_1234_A4Q_123_L02_bg1_0_P0000P0000P90_202701.png");
    // A rotation of 0 drops out of the name, so the position part ends after y. With both present,
    // the project tag comes before _NC.
    EXPECT_EQ(cutter.BuildFileName("L", "b", 1, 0, -1, -1, 0, false, ".jpg"),
              cut + "ABC_1234_A4Q_01_L_b_0_N0001N0001_202701_NC.jpg");
    // ids and tags from projects never name another folder
    for (const QString &bad : {QStringLiteral("../x"), QStringLiteral("a/b"), QStringLiteral("a\\b")}) {
        EXPECT_THROW(cutter.BuildFileName(bad, "bg1", 1, 0, 0, 0, 0, true, ".jpg"), Exception);
        cutter.ProjectTag = bad;
        EXPECT_THROW(cutter.BuildFileName("L", "bg1", 1, 0, 0, 0, 0, true, ".jpg"), Exception);
        // The tag is emptied so that the next round's first check fails because of the layout id
        // and not because of the bad tag left over from this round.
        cutter.ProjectTag.clear();
    }
}

// Renders as pieces: one JPEG for the photo, one PNG for the text, and for the layout without
// areas a placeholder of 1 x 1 pixel at position -1, -1. The index after the background id starts
// at 0 on each side.
TEST_F(ProjectRenderTest, CutterDeliversPiecesAndEmptySides)
{
    const QString photo = Picture("photo.jpg", 300, 200, qRgb(250, 0, 0), qRgb(0, 0, 250));
    TPluginProjektPageLayout &first = AddLayout("L01");
    // The picture is shown at its own 300 x 200 size, shifted by 50 and 25, so columns 50 to 249
    // are visible. Its colour change at column 150 falls on column 100 of the piece, which makes
    // column 10 red and column 190 blue below.
    auto &image = AddImage(first, QRect(50, 40, 200, 100), photo, QRect(-50, -25, 300, 200));
    image.Correction = false;
    AddText(first, QRect(300, 200, 250, 150));
    AddLayout("L02");
    const QStringList files = Render();
    // The photo's name ends in _NC because its Correction was switched off above. The text piece,
    // whose area keeps the default, has no such mark.
    ASSERT_EQ(Names(files), (QStringList{"ABC_007_A4Q_01_L01_bg1_0_P0050P0040_NC.jpg",
                                          "ABC_007_A4Q_01_L01_bg1_1_P0300P0200.png",
                                          "ABC_007_A4Q_02_L02_bg1_0_N0001N0001.jpg"}));
    EXPECT_EQ(ImageLibrary::PingSize(files[0]), QSize(200, 100));
    EXPECT_EQ(ImageLibrary::PingSize(files[2]), QSize(1, 1));
    // the text: RGB on the key colour, no alpha, at the area's size
    const QImage text(files[1]);
    EXPECT_EQ(text.size(), QSize(250, 150));
    EXPECT_FALSE(text.hasAlphaChannel());
    // The bottom right corner lies away from the letters and shows the key colour, 254 in each
    // channel, which is one step off pure white.
    EXPECT_EQ(text.pixel(249, 149), qRgb(254, 254, 254));
    int black = 0;
    for (int y = 0; y < text.height(); ++y)
        for (int x = 0; x < text.width(); ++x)
            black += (text.pixel(x, y) & 0xffffff) == 0;
    EXPECT_GT(black, 100);
    // the cut piece: the visible middle of the picture (left red, right blue)
    const QImage piece(files[0]);
    EXPECT_GT(qRed(piece.pixel(10, 50)), 200);
    EXPECT_GT(qBlue(piece.pixel(190, 50)), 200);
    // progress over the whole project
    ASSERT_FALSE(m_progress.empty());
    EXPECT_EQ(m_progress.front(), (std::pair<int, QList<int>>{0, {1, 2, 1}}));
}

// Renders the side as one composed page. The background is 1200 x 800 and has to come down to the
// 600 x 400 of the definition, with both pictures and the text drawn on top of it.
TEST_F(ProjectRenderTest, RendererComposesEachSideAtTheDefinitionsSize)
{
    m_definition.LocalRendering = true;
    Picture("bg.jpg", 1200, 800, qRgb(0, 160, 0), qRgb(0, 160, 0));
    const QString photo = Picture("photo.png", 200, 100, qRgb(250, 0, 0), qRgb(0, 0, 250));
    TPluginProjektPageLayout &layout = AddLayout("L01");
    layout.Sides[0]->Background.FileName = QStringLiteral("bg.jpg");
    // two areas show one picture: the left area its red half, the right one its blue half
    AddImage(layout, QRect(20, 20, 100, 100), photo, QRect(0, 0, 200, 100));
    AddImage(layout, QRect(200, 20, 100, 100), photo, QRect(-100, 0, 200, 100)).Correction = false;
    AddText(layout, QRect(20, 200, 300, 150));
    const QStringList files = Render();
    ASSERT_EQ(Names(files), QStringList{"ABC_007_A4Q_01_L01_bg1_0_P0000P0000_NC.jpg"});
    const QImage page(files[0]);
    ASSERT_EQ(page.size(), QSize(600, 400)) << "the definition's size, not the background's";
    // The page is a JPEG, so colours are compared with a tolerance of less than 40 per channel,
    // far below the distance between the red, green and blue in use here.
    const auto near = [](QRgb p, QRgb q) {
        return std::abs(qRed(p) - qRed(q)) < 40 && std::abs(qGreen(p) - qGreen(q)) < 40 && std::abs(qBlue(p) - qBlue(q)) < 40;
    };
    EXPECT_TRUE(near(page.pixel(70, 70), qRgb(250, 0, 0)));
    EXPECT_TRUE(near(page.pixel(250, 70), qRgb(0, 0, 250))) << "each area has its own piece";
    EXPECT_TRUE(near(page.pixel(500, 300), qRgb(0, 160, 0)));
    // text on the key colour: the background shows around the letters, no white box
    EXPECT_TRUE(near(page.pixel(300, 330), qRgb(0, 160, 0)));
    // The background's green of 160 has a qGray of 80, so the limit of 40 counts letters and not
    // background. The two pictures end at row 119 and stay outside the scanned rows.
    int dark = 0;
    for (int y = 200; y < 350; ++y)
        for (int x = 20; x < 320; ++x)
            dark += qGray(page.pixel(x, y)) < 40;
    EXPECT_GT(dark, 100);
}

// The station stops while the pages are computed (the progress raises the
// silent abort): no page starts after it, the pages under way end, none is
// left in the cut folder, and the abort reaches the caller as it is.
TEST_F(ProjectRenderTest, AStopInTheProgressEndsTheRenderAndLeavesNoPage)
{
    m_definition.LocalRendering = true;
    Picture("bg.jpg", 1200, 800, qRgb(0, 160, 0), qRgb(0, 160, 0));
    const QString photo = Picture("photo.png", 200, 100, qRgb(250, 0, 0), qRgb(0, 0, 250));
    for (int i = 0; i < 12; ++i) {
        // Pads the number to two digits, giving the ids L01 to L12.
        TPluginProjektPageLayout &layout = AddLayout(QStringLiteral("L%1").arg(i + 1, 2, 10, QChar(u'0')));
        layout.Sides[0]->Background.FileName = QStringLiteral("bg.jpg");
        AddImage(layout, QRect(20, 20, 100, 100), photo, QRect(0, 0, 200, 100));
    }
    TPluginProjektRenderer renderer(m_context);
    renderer.NextJobNumber = [] { return 7; };
    renderer.ExportPrefix = QStringLiteral("ABC");
    renderer.MaxPagesInFlight = 2;
    int reports = 0;
    renderer.OnProgress = [&reports](int, const QList<int> &) {
        ++reports;
        throw EAbort(QStringLiteral("Stopped from outside"));
    };
    QStringList files;
    EXPECT_THROW(renderer.Execute(m_definition, m_layouts, files), EAbort);
    // The callback must not be called again once it has thrown, and the caller's list must stay
    // empty although pages had been started.
    EXPECT_EQ(reports, 1);
    EXPECT_TRUE(files.isEmpty());
    // Hidden entries and folders are listed too, so working files with a leading dot would be
    // noticed. A cut folder that does not exist also yields an empty list.
    EXPECT_TRUE(QDir(m_context.CutDirectory).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
}

// Both sides name the same 1200 x 400 picture, red up to column 599 and blue from 600. Each page
// is 600 wide and has to take its own half without scaling.
TEST_F(ProjectRenderTest, RendererTakesItsHalfOfASpreadBackground)
{
    m_definition.LocalRendering = true;
    Picture("spread.jpg", 1200, 400, qRgb(250, 0, 0), qRgb(0, 0, 250));
    TPluginProjektPageLayout &layout = AddLayout("L01", SM::smDouble);
    for (const auto &side : layout.Sides)
        side->Background.FileName = QStringLiteral("spread.jpg");
    const QStringList files = Render();
    ASSERT_EQ(files.size(), 2);
    const QImage left(files[0]), right(files[1]);
    EXPECT_EQ(left.size(), QSize(600, 400));
    // Both points are chosen near the fold. If the whole picture were squeezed onto a page, column
    // 550 would come from source column 1100 and be blue, and column 50 of the right page would
    // come from column 100 and be red.
    EXPECT_GT(qRed(left.pixel(550, 200)), 200) << "the left half only";
    EXPECT_GT(qBlue(right.pixel(50, 200)), 200);
    // The second file has page number 02 with the same layout id, since the number counts sides
    // and not layouts.
    EXPECT_TRUE(Names(files)[1].startsWith("ABC_007_A4Q_02_L01"));
}

// A target above the number of existing pages repeats the layouts until the count is reached. One
// spread with target 5 gives two full rounds and one further page, so the last spread is left half
// used. Target 0 renders the two layouts as they are.
TEST_F(ProjectRenderTest, FillingStopsAtThePageCount)
{
    struct Case
    {
        SM mode;
        int layouts;
        int target;
        int files;
    };
    for (const Case c : {Case{SM::smSingle, 2, 4, 4}, Case{SM::smDouble, 1, 5, 5}, Case{SM::smDouble, 1, 6, 6},
                         Case{SM::smSingle, 2, 0, 2}}) {
        // Both the layouts and the folder are reset per case: names repeat from case to case, and
        // the check at the end counts the files in the folder.
        m_layouts.clear();
        QDir(m_context.CutDirectory).removeRecursively();
        for (int i = 0; i < c.layouts; ++i)
            AddLayout(QStringLiteral("L%1").arg(i), c.mode);
        const QStringList files = Render(c.target);
        EXPECT_EQ(files.size(), c.files) << c.target;
        // The page number in the last name must equal the count, for example _05_ for five files,
        // so the numbering runs on through the repeated rounds.
        EXPECT_TRUE(Names(files).last().contains(QStringLiteral("_%1_").arg(c.files, 2, 10, QLatin1Char('0'))))
            << Names(files).join(' ').toStdString();
        for (const QString &f : files)
            EXPECT_TRUE(QFile::exists(f));
        EXPECT_EQ(QDir(m_context.CutDirectory).entryList(QDir::Files).size(), c.files) << "no page beyond the count";
    }
}

// Covers a mask border in both render modes, together with an area whose border id is not in the
// catalogue. The border's pictures lie in a folder named after its id below BaseDirectory, with
// the pixel size in the file name.
TEST_F(ProjectRenderTest, BordersMasksAndMissingBorders)
{
    // a border of the catalogue that cuts the image into its middle
    const QString folder = m_dir.file("borders/Rund");
    QDir().mkpath(folder);
    QImage mask(100, 100, QImage::Format_ARGB32);
    mask.fill(Qt::transparent);
    // Opaque from 25 to 74 of 100. Stretched to the 200 x 200 area the opening runs from about 50
    // to 149, so the point (100, 100) shows the photo and (10, 10) the background.
    QPainter(&mask).fillRect(25, 25, 50, 50, Qt::white);
    mask.save(folder + "/mask_100x100.png");
    auto border = std::make_unique<TImageBorder>();
    border->Id = QStringLiteral("Rund");
    border->BaseDirectory = m_dir.file("borders") + "/";
    border->DrawingMode = TImageBorderDrawingMode::dmImageMask;
    // The repository takes ownership. The context already points to this repository, so the border
    // is available to the renders below.
    m_borders.AddBorder(std::move(border));

    m_definition.LocalRendering = true;
    Picture("bg.jpg", 600, 400, qRgb(0, 160, 0), qRgb(0, 160, 0));
    const QString photo = Picture("photo.jpg", 200, 200, qRgb(250, 0, 0), qRgb(250, 0, 0));
    TPluginProjektPageLayout &layout = AddLayout("L01");
    layout.Sides[0]->Background.FileName = QStringLiteral("bg.jpg");
    // The catalogue holds "Rund" and the area asks for "rund": the lookup has to ignore case,
    // otherwise the mask would not be applied and the corner would be red.
    AddImage(layout, QRect(0, 0, 200, 200), photo, QRect(0, 0, 200, 200)).Border.Id = QStringLiteral("rund");
    // an empty area whose border the catalogue lacks costs its border, not the order
    auto &lost = AddImage(layout, QRect(300, 0, 100, 100), QString(), QRect());
    lost.Border.Id = QStringLiteral("Verschollen");
    const QStringList files = Render();
    ASSERT_EQ(files.size(), 1);
    const QImage page(files[0]);
    EXPECT_GT(qRed(page.pixel(100, 100)), 200) << "inside the mask";
    EXPECT_GT(qGreen(page.pixel(10, 10)), 120) << "outside the mask the background shows";
    EXPECT_LT(qRed(page.pixel(10, 10)), 60);

    // the page cutter delivers the mask before the image
    m_definition.LocalRendering = false;
    const QStringList pieces = Render();
    ASSERT_EQ(pieces.size(), 2);
    EXPECT_TRUE(pieces[0].endsWith(".msk"));
    EXPECT_TRUE(pieces[1].endsWith(".jpg"));
}

// Each spread has two background areas, one per page, showing pictures of their own. Halves of
// equal size are delivered as one joined picture under the left page, and the right page gets the
// 1 x 1 placeholder.
TEST_F(ProjectRenderTest, SpreadBackgroundsJoinOnceAndComeFromTheCache)
{
    const QString left = Picture("left.jpg", 300, 200, qRgb(250, 0, 0), qRgb(250, 0, 0));
    const QString right = Picture("right.jpg", 300, 200, qRgb(0, 0, 250), qRgb(0, 0, 250));
    const QString small = Picture("small.jpg", 200, 200, qRgb(0, 0, 250), qRgb(0, 0, 250));
    const auto addSpread = [&](const QString &second) {
        TPluginProjektPageLayout &layout = AddLayout(QStringLiteral("S%1").arg(m_layouts.size()), SM::smDouble);
        auto &a = AddImage(layout, QRect(0, 0, 600, 400), left, QRect(0, 0, 600, 400));
        // Area type and side mode are set before UpdateAreaOwnerSide is called, so that the call
        // sees the area as the background it is going to be. The second area starts at x 600 and
        // belongs to the right page.
        a.AreaType = TImageAreaType::iatBackground;
        a.BackgroundSideMode = SM::smDouble;
        auto &b = AddImage(layout, QRect(600, 0, 600, 400), second, QRect(0, 0, 600, 400));
        b.AreaType = TImageAreaType::iatBackground;
        b.BackgroundSideMode = SM::smDouble;
        layout.UpdateAreaOwnerSide(a);
        layout.UpdateAreaOwnerSide(b);
    };
    for (int i = 0; i < 3; ++i)
        addSpread(right);
    addSpread(small); // halves of different sizes stay apart
    TPluginProjektRenderer renderer(m_context);
    renderer.NextJobNumber = [] { return 7; };
    renderer.ExportPrefix = QStringLiteral("ABC");
    QStringList files;
    renderer.Execute(m_definition, m_layouts, files);
    const QStringList names = Names(files);
    ASSERT_EQ(names.size(), 3 * 2 + 2) << names.join(' ').toStdString();
    // The joined file has the resolution of the sources, 300 + 300 by 200, and not the 1200 x 400
    // at which the spread shows them. Spread i owns the files 2 * i and 2 * i + 1, so the unjoined
    // one follows at 6 and 7.
    for (int i = 0; i < 3; ++i) {
        // the joined spread with the left page, the right page empty
        EXPECT_EQ(ImageLibrary::PingSize(files[2 * i]), QSize(600, 200));
        EXPECT_TRUE(names[2 * i + 1].contains("N0001N0001")) << names[2 * i + 1].toStdString();
    }
    // The fourth spread pairs 300 x 200 with 200 x 200. Each page gets its own file in the size of
    // its source.
    EXPECT_EQ(ImageLibrary::PingSize(files[6]), QSize(300, 200));
    EXPECT_EQ(ImageLibrary::PingSize(files[7]), QSize(200, 200));
    const QImage joined(files[0]);
    EXPECT_GT(qRed(joined.pixel(10, 100)), 200);
    EXPECT_GT(qBlue(joined.pixel(590, 100)), 200);
}

// Pages on workers share a render's decoded backgrounds: a picture asked for
// by several at once is read once, and a picture that cannot be read fails
// every side asking for it and is not kept (read again once it is whole).
TEST(BackgroundPixelCacheTest, APictureAskedForAtOnceIsReadOnceAndAFailedReadIsNotKept)
{
    ScratchDir dir;
    QImage picture(400, 300, QImage::Format_RGB32);
    picture.fill(qRgb(10, 120, 200));
    const QString file = dir.file("bg.png");
    ASSERT_TRUE(picture.save(file, "PNG"));
    TBackgroundPixelCache cache;
    constexpr int kSides = 6;
    // Sized before the threads start. Each thread writes its own element and the vector does not
    // grow, so no lock is needed, and the results are read after the joins.
    std::vector<QImage> got(kSides);
    std::atomic<int> ready{0};
    std::vector<std::thread> sides;
    for (int i = 0; i < kSides; ++i)
        sides.emplace_back([&, i] {
            ++ready;
            // Spins until the last thread has arrived, so that the six requests overlap. Without
            // it the first thread could be finished before the others ask, and waiting on a
            // running read would go untested.
            while (ready < kSides) {
            }
            got[static_cast<size_t>(i)] = cache.Get(file);
        });
    for (auto &side : sides)
        side.join();
    EXPECT_EQ(cache.Hits(), kSides - 1);
    for (const QImage &image : got)
        EXPECT_EQ(image.convertToFormat(QImage::Format_RGB32), picture);

    // The blank after \xe0 is needed: a hex escape takes in as many hex digits as follow, so a "b"
    // right behind it would become part of the escape.
    const QString broken = dir.write("broken.jpg", "\xff\xd8\xff\xe0 broken");
    // The second attempt has to throw as well. A cache that kept the failed read would return an
    // empty picture here or count a hit.
    for (int i = 0; i < 2; ++i)
        EXPECT_ANY_THROW(cache.Get(broken));
    // Writes a good picture to the same path. It must be read anew, so the hit count stays at 5.
    // The size alone is compared, because JPEG does not keep exact pixels.
    ASSERT_TRUE(picture.save(broken, "JPEG", 100));
    EXPECT_EQ(cache.Get(broken).size(), picture.size());
    EXPECT_EQ(cache.Hits(), kSides - 1);
}

// A spread picture on composed pages is drawn with its own pixels, the same
// on every page that shows it; one that cannot be read stops the print files
// naming it.
TEST_F(ProjectRenderTest, AComposedSpreadBackgroundKeepsItsPixelsAndNamesABrokenPicture)
{
    m_definition.LocalRendering = true;
    const QString spread = Picture("spread.png", 600, 400, qRgb(200, 30, 30), qRgb(30, 30, 200));
    Picture("bg.png", 600, 400, qRgb(230, 220, 200), qRgb(230, 220, 200));
    const auto addSpreads = [&](const QString &picture) {
        m_layouts.clear();
        for (int s = 0; s < 2; ++s) {
            TPluginProjektPageLayout &layout = AddLayout(QStringLiteral("S%1").arg(s), SM::smDouble);
            for (const auto &side : layout.Sides)
                side->Background.FileName = QStringLiteral("bg.png");
            // One background area per page, at x 0 and at x 600. Both show the whole picture, so
            // the four pages of the two spreads must look the same.
            for (int page = 0; page < 2; ++page) {
                auto &bg = AddImage(layout, QRect(page * 600, 0, 600, 400), picture, QRect(0, 0, 600, 400));
                bg.AreaType = TImageAreaType::iatBackground;
                bg.BackgroundSideMode = SM::smDouble;
            }
        }
    };
    addSpreads(spread);
    const QStringList files = Render();
    ASSERT_EQ(files.size(), 4);
    // Both sides of the comparison are brought to one pixel format, so that a difference in the
    // stored format does not count as a difference in the picture.
    const QImage expected = QImage(spread).convertToFormat(QImage::Format_RGB32);
    for (const QString &f : files)
        EXPECT_EQ(QImage(f).convertToFormat(QImage::Format_RGB32), expected) << f.toStdString();

    // The first render's files are cleared before the second set of layouts, which would use the
    // same names.
    QDir(m_context.CutDirectory).removeRecursively();
    addSpreads(m_dir.write("broken.png", "\x89PNG\r\n\x1a\n broken"));
    try {
        Render();
        ADD_FAILURE() << "a broken spread picture gave pages";
    } catch (const std::exception &e) {
        EXPECT_TRUE(ChainText(e).contains(QStringLiteral("Das Bild \"broken.png\""))) << ChainText(e).toStdString();
    }
}

// A frame's picture taken from the render's cache gives the frame piece it
// gives read from its file (scaled, its partly transparent pixels kept), and
// is read once for the pages that show it.
TEST_F(ProjectRenderTest, AFrameFromTheRendersPictureCacheIsTheFrameReadFromItsFile)
{
    QDir().mkpath(m_dir.file("frames/Soft"));
    QImage overlay(30, 20, QImage::Format_ARGB32);
    for (int y = 0; y < overlay.height(); ++y)
        for (int x = 0; x < overlay.width(); ++x)
            overlay.setPixel(x, y, qRgba(x * 8, y * 12, 90, (x * y * 7) % 256));
    ASSERT_TRUE(overlay.save(m_dir.file("frames/Soft/overlay_30x20.png")));
    auto border = std::make_unique<TImageBorder>();
    border->Id = QStringLiteral("Soft");
    border->BaseDirectory = m_dir.file("frames/");
    border->ColorSupport = false;
    m_borders.AddBorder(std::move(border));
    TPluginProjektPageLayout &layout = AddLayout("L01");
    auto &area = AddImage(layout, QRect(10, 10, 60, 40), Picture("p.jpg", 60, 40, qRgb(9, 9, 9), qRgb(9, 9, 9)),
                          QRect(0, 0, 60, 40));
    area.Border.Id = QStringLiteral("Soft");
    // The renderer is not involved here, so the test creates the cut folder itself.
    ASSERT_TRUE(QDir().mkpath(m_context.CutDirectory));
    TBackgroundPixelCache cache;
    QImage pieces[3];
    for (int i = 0; i < 3; ++i) {
        // A copy, so the changed settings stay out of the fixture's context. The cache lives
        // outside the loop because the second and third pass share it.
        TPluginProjektRenderContext context = m_context;
        context.PiecesInMemory = true;
        context.Backgrounds = i > 0 ? &cache : nullptr;
        ASSERT_TRUE(TPluginProjektPageLayoutProcessorBorder::Accept(area, context));
        TPluginProjektPageLayoutProcessorBorder processor(context, m_definition, layout);
        TLayoutCutter cutter;
        processor.Execute(area, false, layout.Sides[0]->Background, cutter);
        // With PiecesInMemory set, the test picks up the piece from the cutter's Pixels and needs
        // no file.
        pieces[i] = cutter.Pixels;
    }
    // Checks the size first, because three empty images would also be equal to each other.
    ASSERT_EQ(pieces[0].size(), QSize(60, 40));
    EXPECT_EQ(pieces[1], pieces[0]);
    EXPECT_EQ(pieces[2], pieces[0]);
    EXPECT_EQ(cache.Hits(), 1);
}

// Calls the composer the way a render of many equal spreads would. Compose widens the area it is
// given to cover both pages, 600 + 600 = 1200, and points it to the joined file. That is why a
// copy is passed and the layout's own area stays unchanged.
TEST_F(ProjectRenderTest, ComposerCachesByContent)
{
    const QString left = Picture("l.jpg", 300, 200, qRgb(250, 0, 0), qRgb(250, 0, 0));
    const QString right = Picture("r.jpg", 300, 200, qRgb(0, 0, 250), qRgb(0, 0, 250));
    QDir().mkpath(m_context.CutDirectory);
    TPluginProjektPageLayout &layout = AddLayout("S", SM::smDouble);
    auto &a = AddImage(layout, QRect(0, 0, 600, 400), left, QRect(0, 0, 600, 400));
    auto &b = AddImage(layout, QRect(600, 0, 600, 400), right, QRect(0, 0, 600, 400));
    for (auto *area : {&a, &b}) {
        area->AreaType = TImageAreaType::iatBackground;
        area->BackgroundSideMode = SM::smDouble;
        layout.UpdateAreaOwnerSide(*area);
    }
    TPluginProjektPageLayoutBackgroundComposer composer(m_context);
    for (int i = 0; i < 12; ++i) {
        TPluginProjektPageLayoutImageArea copy;
        copy.Assign(a);
        composer.Compose(copy, ST::stLeft, layout);
        EXPECT_EQ(copy.Width, 1200);
        EXPECT_EQ(copy.ImageSize.Width(), 1200);
        EXPECT_TRUE(QFile::exists(copy.FileName));
        // After the removal the next round needs a file again, yet Joins must stay at 1. So the
        // composer has to keep the joined picture itself and not just a path to it.
        QFile::remove(copy.FileName); // the cutter moves it away
    }
    EXPECT_EQ(composer.Joins, 1);
    // The right half is now contained in the left one's file and is marked by its address, so that
    // it is not delivered a second time.
    EXPECT_TRUE(composer.IsConsumed(&b));
    // both halves with correction off: not joined
    a.Correction = b.Correction = false;
    // A new composer, since the first one already counts b as consumed. With correction off on
    // both halves the copy keeps its width of 600.
    TPluginProjektPageLayoutBackgroundComposer other(m_context);
    TPluginProjektPageLayoutImageArea copy;
    copy.Assign(a);
    other.Compose(copy, ST::stLeft, layout);
    EXPECT_EQ(copy.Width, 600);
    EXPECT_FALSE(other.IsConsumed(&b));
}

// A picture that went missing or broke after it was placed stops the print
// files with a message naming it: no page goes out with a blank area.
TEST_F(ProjectRenderTest, APictureBrokenAfterPlacingStopsThePrintFilesNamingIt)
{
    QFile whole(Picture("whole.jpg", 100, 100, qRgb(200, 0, 0), qRgb(0, 0, 200)));
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray jpeg = whole.readAll();
    QFile png(Picture("whole.png", 100, 100, qRgb(200, 0, 0), qRgb(0, 0, 200)));
    ASSERT_TRUE(png.open(QIODevice::ReadOnly));
    const QByteArray pngBytes = png.readAll();
    // Opening a named pipe for reading blocks until somebody writes to it. The render has to
    // recognise that this is no regular file before opening it, otherwise the test would hang
    // here.
    const QString fifo = m_dir.file("fifo.jpg");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // A PNG's signature and header chunk take 33 bytes, so the cuts at 40 and 60 leave the picture
    // size readable. Reading the size alone does not detect these files; the pixels have to be
    // decoded. The name gone.jpg is a path where no file is written.
    const struct { const char *name; QString path; } cases[] = {
        {"gone.jpg", m_dir.file("gone.jpg")},
        {"fifo.jpg", fifo},
        {"empty.jpg", m_dir.write("empty.jpg", QByteArray())},
        {"broken.jpg", m_dir.write("broken.jpg", "\xff\xd8\xff\xe0 broken")},
        // the header of a 100x100 picture, its pixel data gone
        {"cut.png", m_dir.write("cut.png", pngBytes.left(60))},
        {"lying.png", m_dir.write("lying.png", pngBytes.left(40) + QByteArray(200, 'x'))},
        {"cut.jpg", m_dir.write("cut.jpg", jpeg.left(200))},
    };
    for (const auto &c : cases) {
        m_layouts.clear();
        TPluginProjektPageLayout &layout = AddLayout("L01");
        // The good picture comes first, so the failure arises on a page that already has something
        // to show.
        AddImage(layout, QRect(0, 0, 100, 100), Picture("good.jpg", 100, 100, qRgb(0, 200, 0), qRgb(0, 200, 0)),
                 QRect(0, 0, 100, 100));
        AddImage(layout, QRect(100, 0, 100, 100), c.path, QRect(0, 0, 100, 100));
        try {
            Render();
            ADD_FAILURE() << c.name << " gave a page";
        } catch (const std::exception &e) {
            EXPECT_TRUE(ChainText(e).contains(QStringLiteral("Das Bild \"%1\"").arg(QLatin1String(c.name))))
                << ChainText(e).toStdString();
        }
    }
}

TEST_F(ProjectRenderTest, AFullFolderFails)
{
    // the cut folder cannot be made: the render fails, naming the step
    m_layouts.clear();
    AddLayout("L01");
    m_dir.write("blocked", "a file where the folder would be");
    // The parent of this path is a regular file, so creating the folder fails whatever rights the
    // user has. Withdrawn write permission would not stop a test that runs as root.
    m_context.CutDirectory = m_dir.file("blocked/cut");
    try {
        Render();
        FAIL() << "rendered into a folder that cannot exist";
    } catch (const std::exception &e) {
        EXPECT_TRUE(ChainText(e).contains("TPluginProjektRenderer.Execute")) << ChainText(e).toStdString();
    }
}


// A text area far beyond what a print file may be is refused by the image
// limits before its pixels are made; the message names the limit.
TEST_F(ProjectRenderTest, ATextAreaBeyondTheImageLimitsIsRefusedBeforeItIsDrawn)
{
    // The two sizes are large in different ways: 20000 x 20000 is 400 million pixels, about 1.6 GB
    // at four bytes each, while 65536 x 10 is just 655,360 pixels but extreme in width. Both must
    // be refused with the same message.
    for (const QSize size : {QSize(20000, 20000), QSize(65536, 10)}) {
        m_layouts.clear();
        TPluginProjektPageLayout &layout = AddLayout("L01");
        AddText(layout, QRect(QPoint(0, 0), size));
        try {
            Render();
            ADD_FAILURE() << size.width() << "x" << size.height() << " was drawn";
        } catch (const std::exception &e) {
            EXPECT_TRUE(ChainText(e).contains("Image too large")) << ChainText(e).toStdString();
        }
    }
}

// A picture that cannot get the image library's memory (its limits are the
// whole process's, shared by the workers) fails the render, composed or cut:
// the order never goes out with a page short of its picture.
TEST_F(ProjectRenderTest, APictureWithoutMemoryFailsTheRender)
{
    const QString photo = Picture("photo.jpg", 300, 200, qRgb(250, 0, 0), qRgb(0, 0, 250));
    // The shortage is a switch for the whole process, so it is tied to a scope. The destructor
    // turns it off at the end of each round, also when an unexpected exception leaves the loop,
    // and later tests are not affected.
    struct Starved
    {
        Starved() { ImageLibrary::StarveForTests(true); }
        ~Starved() { ImageLibrary::StarveForTests(false); }
    };
    for (const bool composed : {true, false}) {
        m_layouts.clear();
        QDir(m_context.CutDirectory).removeRecursively();
        m_definition.LocalRendering = composed;
        TPluginProjektPageLayout &layout = AddLayout("L01");
        AddImage(layout, QRect(10, 10, 300, 200), photo, QRect(0, 0, 300, 200));
        // Declared after the photo and the layout are made, so the shortage applies to the render
        // alone.
        const Starved starved;
        try {
            Render();
            ADD_FAILURE() << "rendered without the picture's memory: " << composed;
        } catch (const ApplicationException &e) {
            EXPECT_TRUE(e.HasExceptionClass(QStringLiteral("EImageLibraryResourceError"))) << ChainText(e).toStdString();
        }
    }
    QDir(m_context.CutDirectory).removeRecursively();
    // The last round left the pieces mode switched on, so the one area gives one file.
    EXPECT_EQ(Render().size(), 1) << "the same project renders with the memory back";
}

// Uses the border pictures from the source tree. The combined border contributes a mask before its
// photo and an overlay after it, delivered as the pair .ovm and .ovj. The plain overlay border
// contributes one PNG, although its area has no photo.
TEST_F(ProjectRenderTest, DemoBordersYieldTheirPiecesInOrder)
{
    // the demo catalogue's pictures, the borders described as config.xml does
    const QString frames = sourceDir() + "/data/borders/frames/";
    const auto add = [this, &frames](const char *id, TImageBorderDrawingMode mode, bool jpeg) {
        auto border = std::make_unique<TImageBorder>();
        border->Id = QString::fromLatin1(id);
        border->BaseDirectory = frames;
        border->DrawingMode = mode;
        border->RenderAsImage = jpeg;
        border->ColorSupport = false;
        m_borders.AddBorder(std::move(border));
    };
    add("Vignette", TImageBorderDrawingMode::dmCombined, true);
    add("Gold", TImageBorderDrawingMode::dmOverlay, false);
    const QString photo = Picture("photo.jpg", 240, 180, qRgb(200, 200, 200), qRgb(200, 200, 200));
    TPluginProjektPageLayout &layout = AddLayout("L01");
    AddImage(layout, QRect(0, 0, 240, 180), photo, QRect(0, 0, 240, 180)).Border.Id = QStringLiteral("vignette");
    AddImage(layout, QRect(300, 0, 200, 150), QString(), QRect()).Border.Id = QStringLiteral("Gold");
    // a JPEG border's number is free for both of its names
    QDir().mkpath(m_context.CutDirectory);
    // Occupies the .ovj name of number 0 while the .ovm name is still free. The render has to move
    // on to a number where both are free, because the pair belongs together. The folder must exist
    // first, or this file could not be created.
    QFile(m_context.CutFile("plugin_border0.ovj")).open(QIODevice::WriteOnly);
    const QStringList files = Render();
    QStringList ext;
    for (const QString &f : files)
        ext << QFileInfo(f).suffix();
    EXPECT_EQ(ext, (QStringList{"msk", "jpg", "ovm", "ovj", "png"}));
    for (const QString &f : files)
        EXPECT_TRUE(QFileInfo(f).fileName().startsWith("ABC_007_A4Q_01_L01_bg1_")) << f.toStdString();
    const QImage mask(files[0]);
    EXPECT_TRUE(mask.hasAlphaChannel());
    // Near the corner the mask is fully transparent, and in the centre of the 240 x 180 area, at
    // (120, 90), it is fully opaque.
    EXPECT_EQ(qAlpha(mask.pixel(2, 2)), 0);
    EXPECT_EQ(qAlpha(mask.pixel(120, 90)), 255);
    // The extension .ovj does not tell the format, so the content of the file is examined.
    EXPECT_EQ(ImageLibrary::SniffFileFormat(files[3]), TImageFormat::Jpeg) << "the overlay as JPEG";
    const QImage overlay(files[4]);
    EXPECT_EQ(overlay.size(), QSize(200, 150));
    EXPECT_TRUE(overlay.hasAlphaChannel());
    EXPECT_EQ(qAlpha(overlay.pixel(100, 75)), 0) << "the middle of the frame is open";
    EXPECT_EQ(qAlpha(overlay.pixel(1, 1)), 255);
}


// The density identify reads, in pixels per inch ("x y"), or "" when it cannot.
QString DensityOf(const QString &file)
{
    QByteArray out;
    if (RunTool("identify", {"-units", "PixelsPerInch", "-format", "%x %y", file}, &out) != 0)
        return QString();
    QStringList values;
    // Rounds to two decimals, since formats that store whole pixels per metre cannot hold each
    // density exactly: 72 per inch is kept as 2835 per metre and reads back as 72.01.
    for (const QString &v : QString::fromLatin1(out).split(u' ', Qt::SkipEmptyParts))
        values << QString::number(qRound(v.toDouble() * 100) / 100.0);
    return values.join(u' ');
}

// Returns the bytes from the JPEG's start-of-scan marker to the end, which is the compressed
// picture without the headers. Two files that differ just in their density entries give equal
// results, whereas a re-encoded picture would normally differ.
QByteArray ScanOf(const QString &file)
{
    QFile f(file);
    const QByteArray bytes = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    return bytes.mid(bytes.indexOf(QByteArray("\xFF\xDA", 2)));
}

TEST_F(ProjectRenderTest, EveryPrintFileSaysThePrintResolution)
{
    // sources at 72 dpi, the camera's EXIF saying so as well
    m_definition.Dpi = 254;
    const QString photo = Picture("photo.jpg", 240, 180, qRgb(250, 0, 0), qRgb(0, 0, 250));
    const QString background = Picture("bg.jpg", 600, 400, qRgb(0, 160, 0), qRgb(0, 160, 0));
    const QString left = Picture("left.jpg", 300, 200, qRgb(250, 0, 0), qRgb(250, 0, 0));
    const QString right = Picture("right.jpg", 300, 200, qRgb(0, 0, 250), qRgb(0, 0, 250));
    // Sets 72 in both places where a JPEG can state its density, the JFIF header and the EXIF
    // data. If one were left as it was in an output file, a reader might take the old value from
    // there.
    ASSERT_EQ(RunTool("exiftool", {"-q", "-overwrite_original", "-Make=Probe", "-XResolution=72", "-YResolution=72",
                                   "-ResolutionUnit=inches", "-JFIF:XResolution=72", "-JFIF:YResolution=72", photo,
                                   background, left, right}),
              0);
    ASSERT_EQ(DensityOf(photo), "72 72");
    const QString frames = sourceDir() + "/data/borders/frames/";
    for (const auto &[id, mode, jpeg] : {std::tuple{"Vignette", TImageBorderDrawingMode::dmCombined, true},
                                         std::tuple{"Gold", TImageBorderDrawingMode::dmOverlay, false}}) {
        auto border = std::make_unique<TImageBorder>();
        border->Id = QString::fromLatin1(id);
        border->BaseDirectory = frames;
        border->DrawingMode = mode;
        border->RenderAsImage = jpeg;
        border->ColorSupport = false;
        m_borders.AddBorder(std::move(border));
    }
    struct Case
    {
        const char *what;
        TImageResizeProcessor method;
        bool composed;
    };
    // (every resize method's pieces: tst_layoutcutter)
    const Case cases[] = {
        {"pieces", TImageResizeProcessor::ImageMagick, false},
        {"composed pages", TImageResizeProcessor::StretchBlt, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        m_layouts.clear();
        QDir(m_context.CutDirectory).removeRecursively();
        m_context.ResizeProcessor = c.method;
        m_definition.LocalRendering = c.composed;
        TPluginProjektPageLayout &page = AddLayout("L01");
        auto &bg = AddImage(page, QRect(0, 0, 600, 400), background, QRect(0, 0, 600, 400));
        bg.AreaType = TImageAreaType::iatBackground;
        AddImage(page, QRect(20, 20, 240, 180), photo, QRect(0, 0, 240, 180)).Border.Id = QStringLiteral("Vignette");
        AddImage(page, QRect(300, 20, 200, 150), QString(), QRect()).Border.Id = QStringLiteral("Gold");
        AddText(page, QRect(300, 200, 250, 150));
        // The single layout is used again for the second page, so the density is also checked on
        // files that come from filling up.
        const QStringList files = Render(2); // and a page to fill
        QStringList kinds;
        for (const QString &file : files) {
            kinds << QFileInfo(file).suffix();
            EXPECT_EQ(DensityOf(file), "254 254") << QFileInfo(file).fileName().toStdString();
        }
        if (!c.composed) {
            // The first page in order: the background, then mask, photo and the overlay pair of
            // the vignette, the gold frame, and the text. That makes seven, and what follows
            // belongs to the filled page.
            EXPECT_EQ(kinds.mid(0, 7), (QStringList{"jpg", "msk", "jpg", "ovm", "ovj", "png", "png"}));
            EXPECT_GT(kinds.size(), 7);
            // The background is shown at its own 600 x 400 size, so there is nothing to scale and
            // its compressed data can be carried over unchanged while the density in the headers
            // is replaced.
            EXPECT_EQ(ScanOf(files[0]), ScanOf(background)) << "the template background is copied, not re-encoded";
        }
    }

    // the two halves of a spread background joined into one picture
    m_layouts.clear();
    QDir(m_context.CutDirectory).removeRecursively();
    m_definition.LocalRendering = false;
    TPluginProjektPageLayout &spread = AddLayout("S01", SM::smDouble);
    auto &a = AddImage(spread, QRect(0, 0, 600, 400), left, QRect(0, 0, 600, 400));
    auto &b = AddImage(spread, QRect(600, 0, 600, 400), right, QRect(0, 0, 600, 400));
    for (auto *area : {&a, &b}) {
        area->AreaType = TImageAreaType::iatBackground;
        area->BackgroundSideMode = SM::smDouble;
        spread.UpdateAreaOwnerSide(*area);
    }
    const QStringList files = Render();
    // The joined picture and the placeholder for the right page. Both have to state the density,
    // even the one of a single pixel.
    ASSERT_EQ(files.size(), 2);
    EXPECT_EQ(ImageLibrary::PingSize(files[0]), QSize(600, 200)) << "joined";
    for (const QString &file : files)
        EXPECT_EQ(DensityOf(file), "254 254") << QFileInfo(file).fileName().toStdString();
}

// Renders the same area with three resize methods and lets identify read the result. The callback
// gives 77 for names ending in .jpg and 90 otherwise, so a method that asked with another name, or
// not at all, would show another quality.
TEST_F(ProjectRenderTest, EveryMethodWritesAtTheQualityOfItsExtension)
{
    m_context.Quality = [](const QString &fileName) { return fileName.endsWith(".jpg") ? 77 : 90; };
    const QString photo = Picture("photo.jpg", 900, 600, qRgb(250, 0, 0), qRgb(0, 0, 250));
    for (const auto method : {TImageResizeProcessor::ImageMagick, TImageResizeProcessor::StretchBlt,
                              TImageResizeProcessor::Bitmap32}) {
        m_layouts.clear();
        QDir(m_context.CutDirectory).removeRecursively();
        m_context.ResizeProcessor = method;
        TPluginProjektPageLayout &layout = AddLayout("L01");
        AddImage(layout, QRect(10, 10, 300, 200), photo, QRect(0, 0, 300, 200));
        const QStringList files = Render();
        ASSERT_EQ(files.size(), 1);
        QByteArray out;
        ASSERT_EQ(RunTool("identify", {"-format", "%w %h %Q %[channels]", files[0]}, &out), 0);
        // The 900 x 600 photo is shown at 300 x 200 in a window of the same size, so the piece
        // measures 300 x 200. The channel list must be plain srgb, without alpha.
        EXPECT_EQ(QString::fromLatin1(out).trimmed(), QStringLiteral("300 200 77 srgb")) << static_cast<int>(method);
    }
}


// Builds the page a second time with ImageMagick's command line and compares the two. The sources
// are PNG and so is the page, so JPEG losses do not blur the comparison.
TEST_F(ProjectRenderTest, AComposedSideMatchesTheSamePageMadeWithTheLibraryTool)
{
    m_definition.LocalRendering = true;
    m_context.Quality = [](const QString &) { return 98; };
    // a smooth photo and a background of another size than the page
    QImage photo(640, 480, QImage::Format_RGB32);
    for (int y = 0; y < photo.height(); ++y)
        for (int x = 0; x < photo.width(); ++x)
            photo.setPixel(x, y, qRgb(x * 255 / 639, y * 255 / 479, 120));
    const QString photoFile = m_dir.file("photo.png");
    ASSERT_TRUE(photo.save(photoFile, "PNG"));
    QImage background(300, 200, QImage::Format_RGB32);
    background.fill(qRgb(30, 140, 60));
    ASSERT_TRUE(background.save(m_dir.file("bg.png"), "PNG"));
    TPluginProjektPageLayout &layout = AddLayout("L01");
    layout.Sides[0]->Background.FileName = QStringLiteral("bg.png");
    // the photo enlarged to 500 x 375, shifted so its middle shows in a 300 x 250 area at (150, 100)
    AddImage(layout, QRect(150, 100, 300, 250), photoFile, QRect(-100, -60, 500, 375));
    const QStringList files = Render();
    ASSERT_EQ(files.size(), 1);
    ASSERT_TRUE(files[0].endsWith(".png"));
    const QString tool = m_dir.file("tool.png");
    // The exclamation mark forces the exact size regardless of proportions, and +repage drops the
    // offset that the crop leaves behind, which would otherwise shift the picture when it is
    // composited.
    ASSERT_EQ(RunTool("/usr/bin/convert",
                      {m_dir.file("bg.png"), "-filter", "Triangle", "-resize", "600x400!", "(", photoFile, "-filter",
                       "Lanczos", "-resize", "500x375!", "-crop", "300x250+100+60", "+repage", ")", "-geometry",
                       "+150+100", "-composite", tool}),
              0);
    QByteArray out;
    // The exit code is not checked, because compare also returns a non-zero code when the pictures
    // merely differ. Identical pictures give "inf"; output that is no number converts to 0 and
    // fails the limit of 45.
    RunTool("/usr/bin/compare", {"-metric", "PSNR", files[0], tool, m_dir.file("diff.png")}, &out);
    const QString text = QString::fromLatin1(out).trimmed();
    EXPECT_TRUE(text == "inf" || text.toDouble() > 45) << text.toStdString();
}

// A book of spreads (a photo reaching over the fold, a text, a spread
// background on every other spread) gives the same print files, the same
// names in the same order with the same pixels, on every run: one layout at
// a time or several on workers, composed or cut; the cut folder holds the
// listed files (composed: and nothing else).
TEST_F(ProjectRenderTest, TheSameProjectGivesTheSamePrintFilesEveryRun)
{
    Picture("bg.jpg", 600, 400, qRgb(230, 220, 200), qRgb(230, 220, 200));
    const QString spread = Picture("spread.jpg", 600, 400, qRgb(200, 210, 240), qRgb(180, 190, 230));
    const QString photo = Picture("photo.jpg", 900, 300, qRgb(250, 20, 20), qRgb(20, 20, 250));
    for (int s = 0; s < 6; ++s) {
        TPluginProjektPageLayout &layout = AddLayout(QStringLiteral("S%1").arg(s), SM::smDouble);
        for (const auto &side : layout.Sides)
            side->Background.FileName = QStringLiteral("bg.jpg");
        // Spreads 1, 3 and 5 get the background areas, so pages with and without them alternate.
        if (s % 2 == 1)
            for (int page = 0; page < 2; ++page) {
                auto &bg = AddImage(layout, QRect(page * 600, 0, 600, 400), spread, QRect(0, 0, 600, 400));
                bg.AreaType = TImageAreaType::iatBackground;
                bg.BackgroundSideMode = SM::smDouble;
            }
        // The window covers columns 400 to 799 and so crosses the fold at 600. The shift of 20
        // pixels per spread makes the pages distinguishable, so swapped pages would be found. At
        // the largest shift, 100, the 600 wide picture still fills the window of 400.
        AddImage(layout, QRect(400, 50, 400, 200), photo, QRect(-20 * s, 0, 600, 200));
        AddText(layout, QRect(40, 300, 300, 80));
        AddText(layout, QRect(640, 300, 300, 80));
    }
    struct Case
    {
        bool composed;
        int inFlight;
    };
    // The result of the first case, composed one layout at a time. The case with four in flight is
    // compared with it, so the first case has to stay in front.
    QList<QByteArray> oneAtATime;
    QStringList oneAtATimeNames;
    for (const Case c : {Case{true, 1}, Case{true, 4}, Case{false, 0}}) {
        m_definition.LocalRendering = c.composed;
        QList<QByteArray> first;
        QStringList firstNames;
        for (int run = 0; run < 2; ++run) {
            QDir(m_context.CutDirectory).removeRecursively();
            TPluginProjektRenderer renderer(m_context);
            renderer.NextJobNumber = [] { return 7; };
            renderer.ExportPrefix = QStringLiteral("ABC");
            renderer.MaxPagesInFlight = c.inFlight;
            int lastElement = 0;
            // Becomes false and stays false once a report goes backwards or exceeds the total. For
            // kind 0 the first value is the current element and the second the total.
            bool rising = true;
            renderer.OnProgress = [&](int kind, const QList<int> &values) {
                if (kind == 0) {
                    rising = rising && values[0] >= lastElement && values[0] <= values[1];
                    lastElement = values[0];
                }
            };
            QStringList files;
            renderer.Execute(m_definition, m_layouts, files);
            if (c.composed) { // (the cutter counts each side's areas from 1, a layout at a time)
                EXPECT_TRUE(rising) << "progress only goes forward, up to the total";
            }
            // Hidden files and folders are included, so leftover working files would show up in
            // the comparison for composed pages.
            QStringList onDisk = QDir(m_context.CutDirectory).entryList(QDir::Files | QDir::Hidden | QDir::AllDirs
                                                                        | QDir::NoDotAndDotDot);
            QStringList names = Names(files);
            // Six spreads of two pages make 12 composed files. For pieces no fixed number is
            // expected here.
            EXPECT_EQ(names.size(), c.composed ? 12 : names.size());
            // A sorted copy for the comparison with the folder. The list names keeps the delivery
            // order, which has to be the same in both runs.
            QStringList sorted = names;
            sorted.sort();
            onDisk.sort();
            if (c.composed) {
                EXPECT_EQ(onDisk, sorted) << "the listed files, no piece left over";
            }
            for (const QString &name : sorted)
                EXPECT_TRUE(onDisk.contains(name)) << name.toStdString();
            QList<QByteArray> pixels;
            for (const QString &f : files) {
                const QImage image(f);
                // This constructor copies the bytes, so they remain valid after the image is gone.
                pixels << QByteArray(reinterpret_cast<const char *>(image.constBits()), image.sizeInBytes());
            }
            if (run == 0) {
                first = pixels;
                firstNames = names;
            } else {
                EXPECT_EQ(names, firstNames) << c.composed << " " << c.inFlight;
                // Compared inside EXPECT_TRUE, so a mismatch reports the short text and not the
                // bytes of whole pages.
                EXPECT_TRUE(pixels == first) << "the same pixels: " << c.composed << " " << c.inFlight;
            }
        }
        if (c.composed && c.inFlight == 1) {
            oneAtATime = first;
            oneAtATimeNames = firstNames;
        } else if (c.composed) {
            EXPECT_EQ(firstNames, oneAtATimeNames);
            EXPECT_TRUE(first == oneAtATime) << "the workers' pages are those of one layout at a time";
        }
    }
}

// A picture cut short (or emptied) after it was placed, in an area, as a
// background area, as the page's own background or as a half of a spread's
// background, stops the print files with the message naming it and its page
// (counted from 1): every method, composed or cut, takes it whole or not at
// all, and the pages made before it go with the failed render.
TEST_F(ProjectRenderTest, APictureCutShortAfterPlacingStopsEveryWayNamingItsPage)
{
    QFile whole(Picture("whole.jpg", 300, 300, qRgb(200, 0, 0), qRgb(0, 0, 200)));
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray jpeg = whole.readAll();
    QImage bmpImage(300, 300, QImage::Format_RGB32);
    bmpImage.fill(qRgb(10, 200, 10));
    QByteArray bmp;
    {
        QBuffer buffer(&bmp);
        ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
        ASSERT_TRUE(bmpImage.save(&buffer, "BMP"));
    }
    // a JPEG whose frame header says it is twice as high as its data
    QByteArray tall = jpeg;
    // Finds the baseline frame header. After the two marker bytes come two bytes of length and one
    // of precision, so the height sits at offsets 5 and 6, high byte first. Here 300 becomes 600,
    // stored as 02 58. The casts to uchar keep bytes above 127 from turning negative.
    const qsizetype frame = tall.indexOf(QByteArray("\xff\xc0", 2));
    ASSERT_GT(frame, 0);
    const int height = (uchar(tall[frame + 5]) << 8 | uchar(tall[frame + 6])) * 2;
    tall[frame + 5] = char(height >> 8);
    tall[frame + 6] = char(height & 0xff);
    QFile pngFile(Picture("whole.png", 300, 300, qRgb(200, 0, 0), qRgb(0, 0, 200)));
    ASSERT_TRUE(pngFile.open(QIODevice::ReadOnly));
    const QByteArray png = pngFile.readAll();
    // a JPEG with a scan of its own for each component (Y, Cb, Cr)
    const QByteArray scans = test::ScanPerComponentJpeg(300, 300);
    const QList<qsizetype> scanStarts = test::ScanStarts(scans);
    ASSERT_EQ(scanStarts.size(), 3);
    // a PNG whose data no longer matches its checksum, and one whose header
    // says more rows than its data holds (the header's checksum made anew)
    QByteArray pngChanged = png;
    const qsizetype data = pngChanged.indexOf("IDAT");
    ASSERT_GT(data, 0);
    // The four letters of the chunk type are followed by the data, so data + 8 is its fifth byte.
    // The exclusive or with a non-zero value is certain to change it, while the checksum at the
    // chunk's end stays as it was.
    pngChanged[data + 8] = char(pngChanged[data + 8] ^ 0x55);
    const QByteArray pngTall = test::PngWithHeight(png, 600);
    // Some of these files end early, others have their full length but contradict themselves. The
    // last two stop exactly between scans: the first has brightness alone and the second lacks one
    // colour component, so a tolerant decoder could still return a full-sized picture from them.
    const struct { const char *name; QByteArray bytes; } pictures[] = {
        {"tall.jpg", tall},
        {"third.png", png.left(png.size() / 3)},
        {"changed.png", pngChanged},
        {"tall.png", pngTall},
        {"third.jpg", jpeg.left(jpeg.size() / 3)},
        {"nearly.jpg", jpeg.left(jpeg.size() - 40)},
        {"empty.jpg", QByteArray()},
        {"short23.jpg", jpeg.left(23)},
        {"short33.jpg", jpeg.left(33)},
        {"third.bmp", bmp.left(bmp.size() / 3)},
        {"scans-before-2nd.jpg", scans.left(scanStarts[1])},
        {"scans-before-3rd.jpg", scans.left(scanStarts[2])},
    };
    // Where the picture is: an area's, a background area's (page 3 of three
    // pages), the page's background (page 3), the right half of the second
    // spread's background (page 4 of two spreads).
    enum class Where { Area, BackgroundArea, PageBackground, SpreadHalf };
    const struct { const char *way; bool composed; TImageResizeProcessor method; Where where; } ways[] = {
        {"cut, imagemagick", false, TImageResizeProcessor::ImageMagick, Where::Area},
        {"cut, stretchblt", false, TImageResizeProcessor::StretchBlt, Where::Area},
        {"cut, bitmap32", false, TImageResizeProcessor::Bitmap32, Where::Area},
        {"cut background", false, TImageResizeProcessor::ImageMagick, Where::BackgroundArea},
        {"cut page background", false, TImageResizeProcessor::ImageMagick, Where::PageBackground},
        {"cut spread half", false, TImageResizeProcessor::ImageMagick, Where::SpreadHalf},
        {"composed", true, TImageResizeProcessor::StretchBlt, Where::Area},
        {"composed, imagemagick", true, TImageResizeProcessor::ImageMagick, Where::Area},
        {"composed background", true, TImageResizeProcessor::ImageMagick, Where::BackgroundArea},
        {"composed page background", true, TImageResizeProcessor::ImageMagick, Where::PageBackground},
        {"composed spread half", true, TImageResizeProcessor::ImageMagick, Where::SpreadHalf},
    };
    const QString good = Picture("good.jpg", 300, 300, qRgb(0, 200, 0), qRgb(0, 200, 0));
    Picture("bg.jpg", 600, 400, qRgb(230, 220, 200), qRgb(230, 220, 200));
    for (const auto &w : ways) {
        for (const auto &p : pictures) {
            SCOPED_TRACE(std::string(w.way) + " " + p.name);
            // Called in each round, so that nothing remembered about pictures from an earlier
            // round can decide this one.
            ForgetPicturesFoundWhole();
            QDir(m_context.CutDirectory).removeRecursively();
            m_definition.LocalRendering = w.composed;
            m_context.ResizeProcessor = w.method;
            const QString broken = m_dir.write(p.name, p.bytes);
            m_layouts.clear();
            int page = 3;
            if (w.where == Where::SpreadHalf) {
                // The second spread's right half is page 4: two pages of the first spread, then
                // the left and the right one of the second.
                page = 4;
                for (int spread = 1; spread <= 2; ++spread) {
                    TPluginProjektPageLayout &layout = AddLayout(QStringLiteral("S%1").arg(spread), SM::smDouble);
                    for (const auto &side : layout.Sides)
                        side->Background.FileName = QStringLiteral("bg.jpg");
                    for (int half = 0; half < 2; ++half) {
                        auto &area = AddImage(layout, QRect(half * 600, 0, 600, 400),
                                              spread == 2 && half == 1 ? broken : good, QRect(0, 0, 600, 400));
                        area.AreaType = TImageAreaType::iatBackground;
                        area.BackgroundSideMode = SM::smDouble;
                        layout.UpdateAreaOwnerSide(area);
                    }
                }
            } else {
                for (int n = 1; n <= 3; ++n) {
                    TPluginProjektPageLayout &layout = AddLayout(QStringLiteral("L%1").arg(n));
                    // The damaged picture is on the last of three pages, so good pages come before
                    // it and have to disappear with the failed render.
                    const bool here = n == 3;
                    layout.Sides.front()->Background.FileName
                        = here && w.where == Where::PageBackground ? QLatin1String(p.name) : QStringLiteral("bg.jpg");
                    const bool inArea = here && (w.where == Where::Area || w.where == Where::BackgroundArea);
                    auto &area = AddImage(layout, QRect(0, 0, 300, 300), inArea ? broken : good, QRect(0, 0, 300, 300));
                    // Applies to the three pages alike, so in this case the good pictures are
                    // background areas as well.
                    if (w.where == Where::BackgroundArea)
                        area.AreaType = TImageAreaType::iatBackground;
                }
            }
            try {
                Render();
                ADD_FAILURE() << "a picture cut short gave pages";
            } catch (const std::exception &e) {
                const QString text = ChainText(e);
                EXPECT_TRUE(text.contains(QStringLiteral("Das Bild \"%1\" auf Seite %2 kann nicht gedruckt werden")
                                              .arg(QLatin1String(p.name))
                                              .arg(page)))
                    << text.toStdString();
            }
            // The pattern matches the export prefix, so this looks for print files under their
            // final names.
            const QStringList left = QDir(m_context.CutDirectory).entryList({QStringLiteral("ABC_*")}, QDir::Files);
            EXPECT_TRUE(left.isEmpty()) << left.join(u' ').toStdString();
        }
    }
}

// The same book whole, with the pictures above in their whole form, gives
// its pages in every way: what refuses the broken ones is no refusal of
// every picture (the JPEG with a scan a component among them, in its colours).
TEST_F(ProjectRenderTest, WholePicturesGoThroughEveryWay)
{
    const QString scans = m_dir.write("scans.jpg", test::ScanPerComponentJpeg(300, 300));
    Picture("bg.jpg", 600, 400, qRgb(230, 220, 200), qRgb(230, 220, 200));
    for (const bool composed : {false, true}) {
        for (const auto method : {TImageResizeProcessor::ImageMagick, TImageResizeProcessor::StretchBlt}) {
            SCOPED_TRACE(std::string(composed ? "composed " : "cut ") + (method == TImageResizeProcessor::ImageMagick ? "imagemagick" : "stretchblt"));
            ForgetPicturesFoundWhole();
            QDir(m_context.CutDirectory).removeRecursively();
            m_definition.LocalRendering = composed;
            m_context.ResizeProcessor = method;
            m_layouts.clear();
            TPluginProjektPageLayout &layout = AddLayout("L1");
            layout.Sides.front()->Background.FileName = QStringLiteral("bg.jpg");
            AddImage(layout, QRect(0, 0, 300, 300), scans, QRect(0, 0, 300, 300));
            const QStringList files = Render();
            ASSERT_EQ(files.size(), 1);
            // The area lies at the origin of the page, so the same pixel coordinates are right for
            // the 300 x 300 piece and for the composed page.
            const QImage piece(files[0]);
            // the left half red, the right half blue, not grey
            EXPECT_GT(qRed(piece.pixel(40, 150)), 150);
            EXPECT_LT(qGreen(piece.pixel(40, 150)), 90);
            EXPECT_GT(qBlue(piece.pixel(260, 150)), 150);
        }
    }
}

// What a layout asks of an intact picture and cannot be made (a turn that is
// no quarter turn, a size beyond the image library's) fails the render
// without blaming the picture.
TEST_F(ProjectRenderTest, WhatALayoutAsksOfAnIntactPictureIsNotBlamedOnIt)
{
    const QString good = Picture("good.jpg", 100, 100, qRgb(0, 200, 0), qRgb(0, 200, 0));
    // Neither 359 nor -361 is a multiple of 90, and both are one degree away from a full turn, so
    // rounding to the nearest quarter would let them through. In the third case the window stays
    // 100 x 100 and just the displayed picture is too wide.
    const struct { const char *name; int rotation; QSize size; const char *reason; } cases[] = {
        {"turned 359", 359, QSize(100, 100), "not in quarter turns"},
        {"turned -361", -361, QSize(100, 100), "not in quarter turns"},
        {"shown 40000 wide", 0, QSize(40000, 100), "Image too large"},
    };
    for (const bool composed : {false, true}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (composed ? " composed" : " cut"));
            m_definition.LocalRendering = composed;
            m_layouts.clear();
            TPluginProjektPageLayout &layout = AddLayout("L01");
            auto &area = AddImage(layout, QRect(0, 0, 100, 100), good, QRect(QPoint(0, 0), c.size));
            area.ImageRotation = c.rotation;
            try {
                Render();
                ADD_FAILURE() << "rendered";
            } catch (const std::exception &e) {
                const QString text = ChainText(e);
                EXPECT_TRUE(text.contains(QLatin1String(c.reason))) << text.toStdString();
                EXPECT_FALSE(text.contains(QStringLiteral("Das Bild"))) << text.toStdString();
            }
        }
    }
}

// The station stops while a large picture is scaled, composed or written:
// the page under way ends at its next band of rows, the render raises the
// stop itself (no failure of the render), and no file of it, whole or half
// written, stays in the cut folder. A full render says how often the work
// asks and what the page costs; the stop is then raised at a share of those
// questions, and what the render spends after it is a small part of the page.
struct TRenderStop
{
    const char *name;
    bool composed; // composed on the station, or cut into pieces for the lab
    int percent;   // of the full render's questions, when the stop is raised
};

// Googletest finds this through the parameter's namespace. Without it, a failure would print the
// struct as raw bytes.
void PrintTo(const TRenderStop &c, std::ostream *os)
{
    *os << c.name;
}

class RenderStop : public ProjectRenderTest, public testing::WithParamInterface<TRenderStop>
{
};

// The names become part of the test names, so they must be unique and consist of letters, digits
// or underscores.
const TRenderStop kRenderStops[] = {
    {"ComposedAtOnce", true, 0},
    {"ComposedHalfWay", true, 50},
    {"ComposedNearTheEnd", true, 90},
    {"CutAtOnce", false, 0},
    {"CutHalfWay", false, 50},
    {"CutNearTheEnd", false, 90},
};

// Renders the page twice. The first run is undisturbed and yields the number of stop questions and
// the processor time; the second is stopped after a share of those questions. The tests on the
// outcome cover the exception type, the time spent afterwards and the emptiness of list and
// folder.
TEST_P(RenderStop, ThePageUnderWayEndsWithinABandOfRows)
{
    const TRenderStop &c = GetParam();
    m_definition.LocalRendering = c.composed;
    m_definition.Width = 2400;
    m_definition.Height = 1600;
    constexpr int kSourceRows = 2700;
    const QString photo = Picture("large.jpg", 4000, kSourceRows, qRgb(250, 0, 0), qRgb(0, 0, 250));
    TPluginProjektPageLayout &layout = AddLayout("L01");
    // Scaled to 2420 x 1634 and shifted by 10, the photo still reaches past the right and lower
    // edges of the 2400 x 1600 area, so the page is covered completely.
    AddImage(layout, QRect(0, 0, 2400, 1600), photo, QRect(-10, -10, 2420, 1634));
    AddText(layout, QRect(100, 100, 800, 300));

    std::atomic<int> asked{0};
    // With this start value the first render is not stopped.
    std::atomic<int> stopAt{INT_MAX};
    std::atomic<qint64> stoppedAtMs{-1};
    ProcessorClock clock;
    // Counts the question, then answers yes from number stopAt on. Each further yes overwrites
    // stoppedAtMs, so the time measured later runs from the latest such answer. The counters are
    // atomic because pages may be computed on several threads.
    const TWorkStop stop([&] {
        const int n = ++asked;
        if (n < stopAt.load())
            return false;
        stoppedAtMs = clock.elapsedMs();
        return true;
    });
    // Makes the stop effective for the renders below. The stop object is declared first and so
    // outlives the scope that points to it.
    const TWorkStop::TScope scope(&stop);
    // Takes the list by reference, so that its content can be examined after the render has
    // thrown, which Render() with its return value does not allow.
    const auto render = [&](QStringList &files) {
        TPluginProjektRenderer renderer(m_context);
        renderer.NextJobNumber = [] { return 7; };
        renderer.ExportPrefix = QStringLiteral("ABC");
        renderer.Execute(m_definition, m_layouts, files);
    };
    const auto left = [&] {
        return QDir(m_context.CutDirectory).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    };

    QStringList whole;
    clock.restart();
    render(whole);
    const qint64 fullMs = clock.elapsedMs();
    const int questions = asked.load();
    // One composed page, or two pieces: the photo and the text.
    ASSERT_EQ(whole.size(), c.composed ? 1 : 2);
    // the picture's decode alone asks once every band of rows
    EXPECT_GE(questions, kSourceRows / 16) << "asked " << questions << " times";
    // The second render has to start with an empty folder, since left() counts whatever lies
    // there.
    QDir(m_context.CutDirectory).removeRecursively();

    // The counter is reset before the limit is lowered. In the opposite order, the count of the
    // first run could already lie above the new limit.
    asked = 0;
    // With 400 questions, 50 percent stops at number 200. For 0 percent the lower bound of 1
    // applies, which is the very first question.
    stopAt = std::max(1, questions * c.percent / 100);
    QStringList files;
    clock.restart();
    EXPECT_THROW(render(files), EAbort) << "the stop, not a failure of the render";
    const qint64 endMs = clock.elapsedMs();
    // The value -1 means that no question reached the limit; the time difference below would then
    // be meaningless.
    ASSERT_GE(stoppedAtMs.load(), 0) << "the stop was never asked";
    const qint64 afterMs = endMs - stoppedAtMs.load();
    // Allows a fifth of the full run, but at least 20 ms so that short runs are not judged on
    // noise: a full run of 500 ms allows 100 ms, one of 60 ms allows 20 ms.
    EXPECT_LE(afterMs, std::max<qint64>(fullMs / 5, 20))
        << "processor time after the stop " << afterMs << " ms of a full page's " << fullMs << " ms";
    EXPECT_TRUE(files.isEmpty());
    EXPECT_TRUE(left().isEmpty()) << left().join(u' ').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cases, RenderStop, testing::ValuesIn(kRenderStops),
                         [](const testing::TestParamInfo<TRenderStop> &info) { return std::string(info.param.name); });

} // namespace

}  // namespace tst_pluginprojektrenderer
