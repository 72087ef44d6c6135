// A calendar saved and opened again with the station's project storage and the
// demo template: start month, holiday sets and the calendar areas come back;
// pages on an older template's layout ids come back on the new ones. The
// landscape template's row of days holds each month centred.

#include "kalendertestsupport.h"
#include "plugin/common/model/upluginproduktkategorie.h"
#include "plugin/common/projekt/upluginprojektloadcontroller.h"
#include "plugin/common/projekt/upluginprojektsavecontroller.h"
#include "plugin/kalender/gui/ufrakalenderkonfiguration.h"
#include "plugin/kalender/model/ukalenderapplicationsettings.h"
#include "plugin/kalender/model/ukalenderprojektdefinition.h"
#include "plugin/kalender/model/ukalenderprojektpagelayoutkalenderarea.h"
#include "plugin/kalender/model/ukalenderprojektpagelayoutupgradecontroller.h"
#include "plugin/kalender/render/ukalenderlayouteditorkalenderrenderer.h"
#include "plugin/common/text/ulayouteditortextrenderer.h"
#include "support/testsupport.h"
#include "system/files/ufiletools.h"
#include "system/ukeys.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace tst_kalenderprojekt {

namespace kalenderprojekt_tst {

using namespace pelvaro;
using TArea = TKalenderProjektPageLayoutKalenderArea;

// Gives each test a scratch folder for saving and loading, the test key file and a fixed holiday
// source. TearDown takes the global parts back, because they would otherwise outlive the fixture.
class KalenderProjekt : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The variable has to be set before ReloadForTests, which reads the keys anew. TearDown
        // keeps the same order: it drops the guard first and then reloads.
        keys = std::make_unique<test::EnvGuard>("PELVARO_KEYS_FILE", test::programDir() + QStringLiteral("/keys.ini"));
        Keys::ReloadForTests();
        kalendertest::LoadHolidays(settings, kalendertest::HolidayXml());
        // This hands out the address of a fixture member, so TearDown must reset it to null before
        // settings is destroyed.
        TKalenderApplicationSettings::SetHolidaySourceForTests(&settings, QStringLiteral("AT"));
        root = work.path();
        TFileTools::AddDeletableRoot(root);
        // Savers and Loader build their paths from the same root, so what a test saves under
        // "save" is what it opens again.
        QDir().mkpath(root + QStringLiteral("/save"));
        QDir().mkpath(root + QStringLiteral("/temp/wand"));
        category.Id = QStringLiteral("wandkalender");
        category.Template = QStringLiteral("wand-a4");
    }
    void TearDown() override
    {
        TFileTools::RemoveDeletableRoot(root);
        TKalenderApplicationSettings::SetHolidaySourceForTests(nullptr);
        keys.reset();
        Keys::ReloadForTests();
    }
    QString Templates() const { return test::programDir() + QStringLiteral("/plugins/kalender/vorlagen"); }

    // A new calendar of 13 pages from the demo template, dated from the start.
    std::vector<std::unique_ptr<TPluginProjektPageLayout>> NewCalendar(TKalenderProjektDefinition &definition,
                                                                       const QDate &start)
    {
        definition.Load(Templates() + QStringLiteral("/wand-a4"), false);
        definition.StartDate = start;
        std::vector<std::unique_ptr<TPluginProjektPageLayout>> pages;
        for (int i = 0; i < 13; ++i) {
            // Page 0 is the cover on layout A10; pages 1 to 12 are the months, all on E10.
            const TPluginProjektPageLayout *source =
                definition.FindPageLayout(i == 0 ? QStringLiteral("A10") : QStringLiteral("E10"));
            // An ASSERT macro cannot be used here, since it returns without a value and this
            // helper returns the pages.
            EXPECT_NE(source, nullptr);
            // Create makes the new page and Assign fills it from the template's layout, so dating
            // or editing a page leaves the definition's own layout as loaded.
            auto page = source->Create();
            page->Assign(*source);
            TFraKalenderKonfiguration::DatePageLayout(*page, i, start);
            pages.push_back(std::move(page));
        }
        return pages;
    }

    std::unique_ptr<TPluginProjektLoadController> Loader()
    {
        auto loader = std::make_unique<TPluginProjektLoadController>();
        loader->TemplateDir = Templates();
        loader->SaveDir = root + QStringLiteral("/save");
        loader->ImageTargetDir = root + QStringLiteral("/temp/wand");
        loader->WorkingRootDir = root + u'/';
        // The loader keeps a pointer to the fixture's member, so it must not be used after the
        // fixture is gone.
        loader->DefinitionClass = &kind;
        // Supplies the controller for pages whose layout ids the template no longer has; the test
        // with the renamed layouts depends on it.
        loader->UpgradeControllerClass = [] { return std::make_unique<TKalenderProjektPageLayoutUpgradeController>(); };
        return loader;
    }

    std::unique_ptr<test::EnvGuard> keys;
    TKalenderPluginSettings settings;
    test::ScratchDir work;
    QString root;
    TPluginProduktKategorie category;
    const TKalenderProjektDefinition kind;
};

TEST_F(KalenderProjekt, SavedAndOpenedAgain)
{
    TKalenderProjektDefinition definition;
    auto pages = NewCalendar(definition, QDate(2026, 4, 1));
    // Neither set is the "AT" registered in SetUp, so finding these two after loading, in this
    // order, shows that the saved choice was read and not a default.
    definition.AddHolidaySet(settings.GetFeiertagset(QStringLiteral("DE"), false));
    definition.AddHolidaySet(settings.GetFeiertagset(QStringLiteral("AT-Salzburg"), false));
    // The cast is unchecked and relies on the last area of an E10 page being a calendar area. The
    // font size is changed on this one page to show that area settings are read from the saved
    // project.
    auto *grid = static_cast<TArea *>(pages[5]->Areas.back().get());
    grid->Cell.Day.Font.Size = 70;

    TPluginProjektSaveController saver;
    saver.SaveDir = root + QStringLiteral("/save");
    saver.WorkingRootDir = root + u'/';
    saver.Execute(definition, &category, pages, QStringLiteral("20260401120000"), QStringLiteral("Mein Kalender"));

    auto loader = Loader();
    TKalenderProjektDefinition opened;
    loader->Execute(QStringLiteral("20260401120000"), opened, {&category});
    EXPECT_EQ(opened.StartDate, QDate(2026, 4, 1));
    QStringList ids;
    for (const auto *set : opened.HolidaySets)
        ids << set->Id;
    EXPECT_EQ(ids, (QStringList{"DE", "AT-Salzburg"}));
    // The saved pages already use ids that the template knows, so no upgrade may be reported.
    EXPECT_FALSE(opened.UpgradedOnLoad);
    ASSERT_EQ(loader->PageLayouts.size(), 13u);
    int areas = 0;
    for (const auto &page : loader->PageLayouts)
        for (const auto &area : page->Areas)
            areas += dynamic_cast<TArea *>(area.get()) ? 1 : 0;
    EXPECT_GE(areas, 13);
    const auto *reopened = dynamic_cast<TArea *>(loader->PageLayouts[5]->Areas.back().get());
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(reopened->Cell.Day.Font.Size, 70);
    // the design step dates the pages again from the saved start
    for (int i = 0; i < 13; ++i)
        TFraKalenderKonfiguration::DatePageLayout(*loader->PageLayouts[static_cast<std::size_t>(i)], i, opened.StartDate);
    // Page 1 is the start month, so page 5 lies four months after April 2026, which is August.
    // PageNumber then holds the month, 8, and not the page's position.
    EXPECT_EQ(reopened->JahrMonat, QDate(2026, 8, 1));
    EXPECT_EQ(loader->PageLayouts[5]->PageNumber, 8);
}

TEST_F(KalenderProjekt, AnOlderProjectsLayoutsAreRenamedWithTheNotice)
{
    TKalenderProjektDefinition definition;
    auto pages = NewCalendar(definition, QDate(2027, 1, 1));
    TPluginProjektSaveController saver;
    saver.SaveDir = root + QStringLiteral("/save");
    saver.WorkingRootDir = root + u'/';
    saver.Execute(definition, &category, pages, QStringLiteral("20270101120000"), QStringLiteral("Alt"));
    // as an older template named them: the month pages on "A4H02"
    const QString folder = root + QStringLiteral("/save/20270101120000");
    // The two patterns match 01.xml to 12.xml only; everything else in the folder stays as it was
    // saved.
    for (const QString &name : QDir(folder).entryList({QStringLiteral("0[1-9].xml"), QStringLiteral("1[0-2].xml")})) {
        QFile file(folder + u'/' + name);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QByteArray xml = file.readAll();
        file.close();
        // The quotes belong to the search text, so only complete values equal to E10 are replaced,
        // not longer ids that contain it.
        xml.replace("\"E10\"", "\"A4H02\"");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(xml);
    }
    auto loader = Loader();
    TKalenderProjektDefinition opened;
    loader->Execute(QStringLiteral("20270101120000"), opened, {&category});
    EXPECT_TRUE(opened.UpgradedOnLoad);
    ASSERT_EQ(loader->PageLayouts.size(), 13u);
    // The id is held by the page and again by its side, and both must be renamed.
    EXPECT_EQ(loader->PageLayouts[3]->Id, QStringLiteral("E10"));
    EXPECT_EQ(loader->PageLayouts[3]->Sides[0]->LayoutId, QStringLiteral("E10"));
    // The "AT" source from SetUp must not be filled in for a project saved without sets.
    EXPECT_TRUE(opened.HolidaySets.isEmpty()); // the project had saved its (empty) choice
}

// The landscape calendar's month page with all days in one row: as many cells
// as the month has days, centred in the area, weekday below each day, Sundays
// and holidays in the holiday colour.
TEST_F(KalenderProjekt, TheLandscapeCalendarsRowOfDaysCentresEachMonth)
{
    TKalenderProjektDefinition definition;
    definition.Load(Templates() + QStringLiteral("/wand-a3"), false);
    definition.AddHolidaySet(settings.GetFeiertagset(QStringLiteral("AT"), false));
    const TPluginProjektPageLayout *layout = definition.FindPageLayout(QStringLiteral("E30"));
    ASSERT_NE(layout, nullptr);
    const TArea *row = nullptr;
    // The row of days is recognised by its 31 columns, not by its position among the areas. If
    // several areas matched, the last would be taken.
    for (const auto &area : layout->Areas)
        if (const auto *kalender = dynamic_cast<const TArea *>(area.get()); kalender && kalender->Rowcols == 31)
            row = kalender;
    ASSERT_NE(row, nullptr);
    const QColor holiday(0x80, 0, 0); // clMaroon
    // The months cover 31, 28 and 30 days. 1 February 2009 counts as a holiday only because it is
    // a Sunday, while 1 September 2008 is an ordinary Monday.
    const struct { QDate month; int days; const char *first; bool firstIsHoliday; } months[] = {
        {QDate(2009, 1, 1), 31, "Do", true}, // Neujahr
        {QDate(2009, 2, 1), 28, "So", true},
        {QDate(2008, 9, 1), 30, "Mo", false},
    };
    for (const auto &m : months) {
        SCOPED_TRACE(m.month.toString(Qt::ISODate).toStdString());
        // Each month works on its own copy, so the template's row stays unchanged and JahrMonat
        // can be set directly.
        TArea area;
        area.Assign(*row);
        area.JahrMonat = m.month;
        // Cell count and centring are checked at both scales. The exact width is checked only at
        // scale 1, as a cell of 144 pixels divided by 5 is not a whole number.
        for (const int scale : {1, 5}) {
            QImage bitmap(area.Width / scale, area.Height / scale, QImage::Format_RGB32);
            bitmap.fill(TLayoutEditorTextRenderer::GetTransparentColor());
            QList<QRect> cells;
            QStringList texts;
            QList<QColor> colours;
            TKalenderLayoutEditorKalenderRenderer renderer;
            // The callbacks collect what is drawn, so the test compares positions and texts
            // instead of pixels. They must be set before Execute, and the lists are new for each
            // scale.
            renderer.OnCellDrawn = [&](int, const QDate &, bool, const QRect &rect) { cells << rect; };
            renderer.OnTextDrawn = [&](const QString &text, const QRect &, const QColor &colour) {
                texts << text;
                colours << colour;
            };
            renderer.Execute(area, &definition, bitmap, scale);
            // This must stop the test on a mismatch, because first() and last() below need a list
            // that is not empty.
            ASSERT_EQ(cells.size(), m.days) << scale;
            // QRect::right() is the last pixel inside the rectangle, hence the 1 added to get the
            // full width.
            const int width = cells.last().right() + 1 - cells.first().left();
            // Compares the left margin with the right one. An odd remainder cannot be halved, for
            // example 5 pixels become 2 and 3, so a difference of 1 is allowed.
            EXPECT_LE(std::abs(cells.first().left() - (bitmap.width() - cells.last().right() - 1)), 1)
                << scale << ": " << cells.first().left() << " + " << width << " in " << bitmap.width();
            if (scale == 1) {
                // Each day takes 144 pixels, so February 2009 is 28 * 144 = 4032 wide and January
                // 4464; a shorter month is not stretched to fill the area.
                EXPECT_EQ(width, m.days * 144);
                // per cell its weekday, then its day
                ASSERT_GE(texts.size(), 2 * m.days);
                EXPECT_EQ(texts[0], QString::fromLatin1(m.first));
                EXPECT_EQ(texts[1], QStringLiteral("1"));
                // Colours run parallel to texts, so index 1 is the colour of the first day's
                // number, not of its weekday.
                EXPECT_EQ(colours[1] == holiday, m.firstIsHoliday);
                // Day d has its weekday at index 2d - 2 and its number at 2d - 1; for 28 days the
                // last number is texts[55].
                EXPECT_EQ(texts[2 * m.days - 1], QString::number(m.days));
            }
        }
    }
}

} // namespace kalenderprojekt_tst

}  // namespace tst_kalenderprojekt
