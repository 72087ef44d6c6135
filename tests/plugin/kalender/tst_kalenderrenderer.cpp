// Month grids, titles, texts and borders of the calendar renderer, and the
// print files of calendar areas.

#include "kalendertestsupport.h"
#include "plugin/common/render/upluginprojektpagelayoutprocessor.h"
#include "plugin/common/render/upluginprojektpagelayoutprocessorarea.h"
#include "plugin/common/text/ulayouteditortextrenderer.h"
#include "plugin/kalender/model/ukalenderapplicationsettings.h"
#include "plugin/kalender/model/ukalenderprojektdefinition.h"
#include "plugin/kalender/render/ukalenderlayouteditorkalenderrenderer.h"
#include "plugin/kalender/render/ukalenderprojektpagelayoutprocessorkalender.h"
#include "gui/skin/uskinfonts.h"
#include "support/testsupport.h"
#include "system/uexception.h"

#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace tst_kalenderrenderer {

namespace kalenderrenderer_tst {

using namespace pelvaro;
using TArea = TKalenderProjektPageLayoutKalenderArea;
using TBorder = TKalenderProjektPageLayoutKalenderBorder;

// Colours are written with red in the lowest byte: 0x000080 is the dark red that the tests later
// expect as QColor(0x80, 0, 0).
TKalenderProjektPageLayoutKalenderFont Font(TColor color, int size = 40)
{
    TKalenderProjektPageLayoutKalenderFont font;
    font.Name = QStringLiteral("Arial");
    font.Size = size;
    font.Color = color;
    return font;
}

// A month grid of 7 columns: day numbers top left, weeks on Mondays top right.
TArea MonthGrid(const QDate &month, bool fullWeek = true, bool emptyCells = true)
{
    TArea area;
    area.Width = 7 * 300;
    // Six rows of 200 are the most a month can need, for instance when a month of 31 days begins
    // on a Saturday. The further 100 leave room for the header row that one test adds.
    area.Height = 6 * 200 + 100;
    area.Rowcols = 7;
    area.FullWeek = fullWeek;
    // This decides whether days of the neighbouring months are drawn; their places in the grid are
    // kept either way.
    area.EmptyCellBorder = emptyCells;
    area.JahrMonat = month;
    area.Cell.Width = 300;
    area.Cell.Height = 200;
    area.Cell.Day.Present = true;
    area.Cell.Day.Origin.X = 10;
    area.Cell.Day.Font = Font(clBlack);
    area.Cell.Day.HolidayFont = Font(0x000080);
    area.Cell.Day.InactiveFont = Font(0x909090); // light, yet not like the white behind it
    area.Cell.CalWeek.Present = true;
    // Day 1 is Monday, so a week number appears once in each row.
    area.Cell.CalWeek.DayOfWeek = 1;
    // Taken from the top right corner of the text, 290 leaves 10 of the cell's 300 free, the same
    // margin the day number has on the left.
    area.Cell.CalWeek.Origin.X = 290;
    area.Cell.CalWeek.Origin.Type = TKalenderProjektPageLayoutKalenderCellTextOrigin::TType::otTopRight;
    area.Cell.CalWeek.Font = Font(0x808080, 20);
    return area;
}

// Most tests do not look at pixels but at what the renderer reports: OnCellDrawn gives each cell's
// index, date and rectangle, OnTextDrawn each text with its final colour. The hooks must be set
// before Render is called.
class KalenderRenderer : public kalendertest::TDrawingFixture
{
protected:
    // The renderer comes from the caller, so its hooks and state are the test's own. The bitmap's
    // size is the area's divided by the scale, rounded down.
    QImage Render(const TArea &area, TKalenderLayoutEditorKalenderRenderer &renderer, int scale = 1)
    {
        QImage bitmap(area.Width / scale, area.Height / scale, QImage::Format_RGB32);
        // A new QImage has undefined pixels, and the text colour depends on what lies behind the
        // text, so the background has to be set first.
        bitmap.fill(TLayoutEditorTextRenderer::GetTransparentColor());
        renderer.Execute(area, &definition, bitmap, scale);
        return bitmap;
    }
};

// 1 July 2008 is a Tuesday, so one June day comes before it, and three August days fill the last
// week: 1 + 31 + 3 = 35 cells.
TEST_F(KalenderRenderer, July2008GridPositions)
{
    for (const bool emptyCells : {true, false}) {
        std::map<int, QDate> cells;
        TKalenderLayoutEditorKalenderRenderer renderer;
        // Indexes start at 1 and run row by row. Index 32 gives i = 31, which is column 3 and row
        // 4, so its rectangle begins at (900, 800).
        renderer.OnCellDrawn = [&](int index, const QDate &date, bool, const QRect &rect) {
            cells[index] = date;
            const int i = index - 1;
            EXPECT_EQ(rect, QRect(i % 7 * 300, i / 7 * 200, 300, 200)) << index;
        };
        Render(MonthGrid(QDate(2008, 7, 1), true, emptyCells), renderer);
        // The count is asked before the lookup, because operator[] on a map would insert a missing
        // index and spoil the size checks below.
        EXPECT_EQ(cells.count(2), 1u);
        EXPECT_EQ(cells[2], QDate(2008, 7, 2 - 1)); // 1 July at index 2
        EXPECT_EQ(cells.at(32), QDate(2008, 7, 31));
        if (emptyCells) {
            ASSERT_EQ(cells.size(), 35u);
            EXPECT_EQ(cells.at(1), QDate(2008, 6, 30));
            EXPECT_EQ(cells.at(35), QDate(2008, 8, 3));
        } else {
            ASSERT_EQ(cells.size(), 31u); // June and August keep their places but are not drawn
            EXPECT_EQ(cells.count(1), 0u);
            // The map is sorted, so its last key is the highest index drawn: 31 July stays at 32
            // although index 1 is left out.
            EXPECT_EQ(cells.rbegin()->first, 32);
        }
    }

    // a month beginning on a Monday and one followed by a Monday's 1st: no extra cells
    const struct { QDate month; int first; int count; } edges[] = {
        {QDate(2008, 9, 1), 1, 35},  // 1 September 2008 is a Monday; 1 October a Wednesday
        {QDate(2008, 11, 1), 1, 35}, // Saturday 1st, 1 December is a Monday: 5 leading, none after
        {QDate(2009, 2, 1), 1, 28},  // Sunday 1st: 6 leading; 1 March a Sunday: 1..1 trailing
    };
    for (const auto &e : edges) {
        std::map<int, QDate> cells;
        TKalenderLayoutEditorKalenderRenderer renderer;
        renderer.OnCellDrawn = [&](int index, const QDate &date, bool, const QRect &) { cells[index] = date; };
        Render(MonthGrid(e.month), renderer);
        // Going back by the weekday less one finds the Monday of the first week: Saturday 1
        // November 2008 has weekday 6, so the grid begins 5 days earlier, on 27 October.
        const QDate firstShown = e.month.addDays(1 - e.month.dayOfWeek());
        EXPECT_EQ(cells.begin()->second, firstShown) << qPrintable(e.month.toString());
        EXPECT_EQ(cells.rbegin()->second.dayOfWeek(), 7) << qPrintable(e.month.toString());
        // The grid consists of whole weeks, from that Monday to a Sunday.
        EXPECT_EQ(static_cast<int>(cells.size()) % 7, 0) << qPrintable(e.month.toString());
    }
}

// February's 28 days stand in a row made for 31, so centring must leave equal space on both sides
// instead of starting at the left edge.
TEST_F(KalenderRenderer, OneCentredRowOfDays)
{
    TArea area;
    area.Width = 3100;
    area.Height = 100;
    area.Rowcols = 31;
    area.JahrMonat = QDate(2009, 2, 1);
    area.Cell.Width = 100;
    area.Cell.Height = 100;
    area.Cell.Alignment = TKalenderProjektPageLayoutKalenderCell::TAlignment::caHorizCenter;
    area.Cell.Day.Present = true;
    area.Cell.Day.Font = Font(clBlack);
    for (const int scale : {1, 2, 4}) {
        QList<QRect> rects;
        TKalenderLayoutEditorKalenderRenderer renderer;
        renderer.OnCellDrawn = [&](int, const QDate &, bool, const QRect &rect) { rects << rect; };
        Render(area, renderer, scale);
        // Fatal, since first() and last() must not be called on an empty list.
        ASSERT_EQ(rects.size(), 28);
        // The cell is rounded first and then multiplied, as 28 separately rounded cells would be.
        // Rounding the row's total width instead could differ by several pixels.
        const int cw = static_cast<int>(std::nearbyint(100.0 / scale));
        // The width is divided as integers, like the bitmap's in Render. Scale 1 gives 1550 - 1400
        // = 150; scale 4 gives 387.5 - 350 = 37.5, which nearbyint rounds to the even 38.
        const int x0 = static_cast<int>(std::nearbyint(3100 / scale / 2.0 - 28 * cw / 2.0));
        EXPECT_EQ(rects.first().left(), x0) << scale;
        // QRect::right() is the last column inside the rectangle, hence the 1 added.
        EXPECT_EQ(rects.last().right() + 1, x0 + 28 * cw) << scale;
    }
}

// Python's isocalendar serves as an independent reference for each Monday from 2008 to 2028, which
// includes years of 53 weeks. The test needs python3 on the path.
TEST_F(KalenderRenderer, WeeksAgreeWithIso8601)
{
    QProcess python;
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import datetime\n"
                                 "d = datetime.date(2008, 1, 1)\n"
                                 "while d.year <= 2028:\n"
                                 "    if d.weekday() == 0: print(d.isoformat(), d.isocalendar()[1])\n"
                                 "    d += datetime.timedelta(days=1)\n")});
    // -1 waits without a time limit. The result is also false when the program could not be
    // started.
    ASSERT_TRUE(python.waitForFinished(-1));
    std::map<QDate, int> expected;
    for (const QByteArray &line : python.readAllStandardOutput().split('\n')) {
        // The empty piece after the last line break does not split in two and is skipped.
        const QList<QByteArray> parts = line.trimmed().split(' ');
        if (parts.size() == 2)
            expected[QDate::fromString(QString::fromLatin1(parts[0]), Qt::ISODate)] = parts[1].toInt();
    }
    // The 21 years hold 1095 Mondays. Without this check a script that printed nothing would be
    // noticed only as a confusing difference at the end.
    ASSERT_GT(expected.size(), 1000u);

    std::map<QDate, int> drawn;
    TKalenderLayoutEditorKalenderRenderer renderer;
    QDate current;
    // A cell is reported before its texts, so the date remembered here tells the text hook which
    // day a week number belongs to.
    renderer.OnCellDrawn = [&](int, const QDate &date, bool, const QRect &) { current = date; };
    renderer.OnTextDrawn = [&](const QString &text, const QRect &, const QColor &) {
        // The grid of January 2008 begins on Monday 31 December 2007, which the reference does not
        // list, so years outside the range are dropped. A Monday shown in two months' grids is
        // stored under one key.
        if (text.startsWith(QLatin1String("KW ")) && current.year() >= 2008 && current.year() <= 2028)
            drawn[current] = text.mid(3).toInt();
    };
    for (QDate month(2008, 1, 1); month.year() <= 2028; month = month.addMonths(1)) {
        TArea area = MonthGrid(month);
        // Without day numbers the week numbers are what is left to draw, which keeps the 252
        // months quick.
        area.Cell.Day.Present = false;
        QImage bitmap(70, 60, QImage::Format_RGB32); // the drawing is clipped; the texts are what counts
        renderer.Execute(area, &definition, bitmap, 30);
    }
    EXPECT_EQ(drawn, expected);
}

// The first half checks which font a day gets, the second how a colour is replaced when it stands
// out too little from its background.
TEST_F(KalenderRenderer, FontsByDayAndContrast)
{
    TArea area = MonthGrid(QDate(2008, 10, 1));
    // A text such as "KW 40" is no number and would land among the holiday names below.
    area.Cell.CalWeek.Present = false;
    area.Cell.HolidayName.Present = true;
    area.Cell.HolidayName.Origin.Y = 150;
    area.Cell.HolidayName.Font = Font(0x000080, 12);
    std::map<QString, QColor> colours; // day text of the cell -> colour
    QList<QString> names;
    QDate current;
    TKalenderLayoutEditorKalenderRenderer renderer;
    renderer.OnCellDrawn = [&](int, const QDate &date, bool, const QRect &) { current = date; };
    renderer.OnTextDrawn = [&](const QString &text, const QRect &, const QColor &color) {
        // toInt returns 0 for a text that is not a number, so day numbers go to the colours and
        // the rest to the names. Day numbers begin at 1, so 0 is free for this.
        if (text.toInt() > 0)
            colours[current.toString(Qt::ISODate)] = color;
        else
            names << text;
    };
    Render(area, renderer);
    EXPECT_EQ(colours["2008-10-01"], QColor(Qt::black));
    EXPECT_EQ(colours["2008-10-05"], QColor(0x80, 0, 0));        // a Sunday: holiday font
    EXPECT_EQ(colours["2008-10-26"], QColor(0x80, 0, 0));        // Nationalfeiertag (a Sunday too)
    EXPECT_EQ(colours["2008-10-03"], QColor(Qt::black));         // a German holiday, not active
    EXPECT_EQ(colours["2008-09-29"], QColor(0x90, 0x90, 0x90));  // September: inactive font
    // 2 November 2008 is a Sunday, yet the inactive font wins over the holiday font outside the
    // month.
    EXPECT_EQ(colours["2008-11-02"], QColor(0x90, 0x90, 0x90));
    // Sundays without an entry print an empty name: only the listed holiday shows
    EXPECT_EQ(names, QList<QString>{QStringLiteral("Nationalfeiertag")});

    // the text's colour against what lies behind it
    const struct { QColor text, back, drawn; } cases[] = {
        {QColor(0, 0, 0), QColor(0, 0, 0), QColor(Qt::white)},
        {QColor(220, 220, 220), QColor(200, 200, 200), QColor(Qt::black)},
        {QColor(160, 160, 160), QColor(200, 200, 200), QColor(160, 160, 160)},
        {QColor(255, 255, 255), QColor(250, 250, 250), QColor(Qt::black)},
        {QColor(0, 0, 200), QColor(0, 0, 255), QColor(Qt::white)}, // blue does not count
    };
    // A text 20 levels from its background is replaced and one 40 levels away is kept. The
    // replacement is black on a light background and white on a dark one; a strong blue counts as
    // dark.
    for (const auto &c : cases) {
        TArea title;
        title.Width = 1000;
        title.Height = 200;
        title.JahrMonat = QDate(2009, 1, 1);
        // This packs the colour with red in the lowest byte: QColor(0, 0, 200) becomes 0xC80000.
        title.Color = static_cast<TColor>(c.back.red() | c.back.green() << 8 | c.back.blue() << 16);
        title.Title.Present = true;
        title.Title.Font = Font(static_cast<TColor>(c.text.red() | c.text.green() << 8 | c.text.blue() << 16));
        // It stays an invalid colour if no text is drawn, so a missing title fails the comparison
        // as well.
        QColor got;
        TKalenderLayoutEditorKalenderRenderer r;
        r.OnTextDrawn = [&](const QString &, const QRect &, const QColor &color) { got = color; };
        Render(title, r);
        EXPECT_EQ(got, c.drawn) << qPrintable(c.text.name() + " on " + c.back.name());
    }
}

TEST_F(KalenderRenderer, TitlesAndNames)
{
    using TContent = TKalenderProjektPageLayoutKalenderTitle::TContent;
    // A calendar runs for twelve months from its start, so one starting in January names a single
    // year, and one starting in July 2008 reaches into 2009 and names both.
    const struct { TContent content; QDate month; const char *text; } cases[] = {
        {TContent::tcYear, QDate(2009, 1, 1), "2009"},
        {TContent::tcYear, QDate(2008, 7, 1), "2008 / 2009"},
        {TContent::tcMonth, QDate(2009, 3, 1), "März"},
        {TContent::tcMonthYear, QDate(2009, 12, 1), "Dezember 2009"},
    };
    // TitleText is static and needs neither a bitmap nor an area. It returns the bare text; the
    // blanks are added when the title is drawn.
    for (const auto &c : cases)
        EXPECT_EQ(TKalenderLayoutEditorKalenderRenderer::TitleText(c.content, c.month), QString::fromUtf8(c.text));
    QStringList shortNames;
    for (int m = 1; m <= 12; ++m)
        shortNames << KalenderTexts::ShortMonthName(m);
    // The names are fixed German ones, with "Mrz" for March, and must not follow the locale of the
    // machine.
    EXPECT_EQ(shortNames.join(u','), QStringLiteral("Jan,Feb,Mrz,Apr,Mai,Jun,Jul,Aug,Sep,Okt,Nov,Dez"));
    EXPECT_EQ(KalenderTexts::LongMonthName(1), QStringLiteral("Januar"));
    EXPECT_EQ(KalenderTexts::ShortDayName(7), QStringLiteral("So"));

    // a title is drawn with a blank before and after
    TArea area;
    area.Width = 1200;
    area.Height = 200;
    area.JahrMonat = QDate(2008, 7, 1);
    area.Title.Present = true;
    area.Title.Font = Font(clBlack);
    QStringList texts;
    TKalenderLayoutEditorKalenderRenderer renderer;
    renderer.OnTextDrawn = [&](const QString &text, const QRect &, const QColor &) { texts << text; };
    Render(area, renderer);
    EXPECT_EQ(texts, QStringList{QStringLiteral(" 2008 / 2009 ")});

    // header cells: weekday names, Sunday with the holiday font
    TArea grid = MonthGrid(QDate(2008, 7, 1));
    grid.WeekDayHeader.Width = 300;
    grid.WeekDayHeader.Height = 100;
    grid.WeekDayHeader.Weekday.Present = true;
    // The scope makes this a text for the header row; the day cells below keep their numbers.
    grid.WeekDayHeader.Weekday.Scope = TKalenderProjektPageLayoutKalenderCellText::TScope::csHeader;
    grid.WeekDayHeader.Weekday.Font = Font(clBlack);
    // Pure red, unlike any other colour in this grid, so that the "!" added below marks exactly
    // the texts drawn in the holiday font.
    grid.WeekDayHeader.Weekday.HolidayFont = Font(0x0000FF);
    QStringList headers;
    QList<QRect> rects;
    TKalenderLayoutEditorKalenderRenderer headerRenderer;
    headerRenderer.OnCellDrawn = [&](int, const QDate &, bool header, const QRect &rect) {
        // Header cells are reported through the same hook, so they are left out here to make the
        // first rectangle that of a day.
        if (!header)
            rects << rect;
    };
    headerRenderer.OnTextDrawn = [&](const QString &text, const QRect &, const QColor &color) {
        // Two characters that do not begin with a digit are a weekday name. This excludes day
        // numbers such as "31" as well as week texts, which are longer.
        if (text.size() == 2 && !text[0].isDigit())
            headers << text + (color == QColor(255, 0, 0) ? QStringLiteral("!") : QString());
    };
    Render(grid, headerRenderer);
    EXPECT_EQ(headers.join(u','), QStringLiteral("Mo,Di,Mi,Do,Fr,Sa,So!"));
    EXPECT_EQ(rects.first().top(), 100); // the day cells start below the header
}

// Texts at the far ends of what a page may give (their places and the largest
// font) are drawn, clipped to the area, on the canvas's scales and in print.
TEST_F(KalenderRenderer, TextsAtTheFarEndsOfTheirRange)
{
    using TType = TKalenderProjektPageLayoutKalenderCellTextOrigin::TType;
    // Both signs, three anchor types and two scales make 12 drawings.
    for (const int far : {-65536, 65536})
        for (const TType type : {TType::otTopLeft, TType::otBottomRight, TType::otHorizCenter})
            for (const int scale : {1, 6}) {
                // May 2027 begins on a Saturday and ends on a Monday, so it takes six rows, the
                // largest grid there is.
                TArea area = MonthGrid(QDate(2027, 5, 1));
                area.Title.Present = true;
                area.Title.Origin.X = far;
                // The title's Y has the opposite sign of its X, which sends it to other corners
                // than the day numbers, where both have the same sign.
                area.Title.Origin.Y = -far;
                area.Title.Origin.Type = type;
                // The largest font is used at the reduced scale; at full scale 600 is enough.
                area.Title.Font = Font(clBlack, scale == 1 ? 600 : 65536);
                area.Cell.Day.Origin.X = far;
                area.Cell.Day.Origin.Y = far;
                area.Cell.Day.Origin.Type = type;
                int texts = 0;
                TKalenderLayoutEditorKalenderRenderer renderer;
                renderer.OnTextDrawn = [&](const QString &, const QRect &, const QColor &) { ++texts; };
                const QImage drawn = Render(area, renderer, scale);
                // The month has 31 days, so more than 31 reports mean that neither the title nor
                // the days were dropped for lying outside.
                EXPECT_GT(texts, 31) << far << " at scale " << scale;
                EXPECT_FALSE(drawn.isNull());
            }
}

// A border's right and bottom edges lie at Left + Width and Top + Height and are drawn themselves:
// from 2 with a width of 30 the rectangle reaches pixel 32, so it covers 31 pixels.
TEST_F(KalenderRenderer, BordersAndFills)
{
    TArea area;
    area.Width = 100;
    area.Height = 60;
    area.Rowcols = 7;
    area.JahrMonat = QDate(2008, 6, 1); // a Sunday
    area.Cell.Width = 40;
    area.Cell.Height = 40;
    TBorder rect;
    rect.Style = TBorder::TStyle::bsRect;
    rect.Visible = true;
    rect.Left = 2;
    rect.Top = 2;
    rect.Width = 30;
    rect.Height = 30;
    rect.Thick = 2;
    rect.Color = 0x0000FF; // red
    rect.BackColor = 0x00FF00;
    // Alpha 0 means different things by mode: in print the inside is filled with the key colour,
    // in the editor it is left untouched.
    rect.BackAlpha = 0;
    area.Cell.Borders = {rect};
    const QRgb key = TLayoutEditorTextRenderer::GetTransparentColor().rgb();

    // print scale: two outlines inside each other, the inside filled with the key colour
    TKalenderLayoutEditorKalenderRenderer print;
    print.PrintMode = true;
    QImage bitmap(100, 60, QImage::Format_RGB32);
    // White differs from the key colour, so a filled inside can be told from a pixel that was
    // never touched.
    bitmap.fill(Qt::white);
    print.Execute(area, &definition, bitmap, 1);
    EXPECT_EQ(bitmap.pixel(2, 10), qRgb(255, 0, 0));
    EXPECT_EQ(bitmap.pixel(3, 10), qRgb(255, 0, 0));
    EXPECT_EQ(bitmap.pixel(4, 10), key);
    EXPECT_EQ(bitmap.pixel(31, 10), qRgb(255, 0, 0));
    EXPECT_EQ(bitmap.pixel(32, 10), qRgb(255, 0, 0));
    EXPECT_EQ(bitmap.pixel(33, 10), qRgb(255, 255, 255));

    // editor scale 2: one outline; a fill of alpha 0 leaves what was there
    TKalenderLayoutEditorKalenderRenderer editor;
    QImage half(50, 30, QImage::Format_RGB32);
    half.fill(Qt::white);
    // At scale 2 the left edge moves from 2 to 1 and the thickness shrinks from 2 to 1, so pixel 2
    // already lies inside.
    editor.Execute(area, &definition, half, 2);
    EXPECT_EQ(half.pixel(1, 5), qRgb(255, 0, 0));
    EXPECT_EQ(half.pixel(2, 5), qRgb(255, 255, 255));

    // a vertical line of height 20 from top 5 ends 25 below the cell top
    TBorder line;
    // The style is left at its default, a line. Its height of 20 exceeds its width of 1, which
    // makes it vertical.
    line.Visible = true;
    line.Left = 10;
    line.Top = 5;
    line.Width = 1;
    line.Height = 20;
    line.Color = clBlack;
    area.Cell.Borders = {line};
    // The red rectangle of the first drawing is still in this bitmap and has to be wiped.
    bitmap.fill(Qt::white);
    print.Execute(area, &definition, bitmap, 1);
    EXPECT_EQ(bitmap.pixel(10, 5), qRgb(0, 0, 0));
    EXPECT_EQ(bitmap.pixel(10, 25), qRgb(0, 0, 0));
    EXPECT_EQ(bitmap.pixel(10, 26), qRgb(255, 255, 255));
    EXPECT_EQ(bitmap.pixel(10, 4), qRgb(255, 255, 255));

    // borders for the end of the week: only the Sunday's cell
    line.Context = TBorder::TContext::bcEndOfWeek;
    // The list holds a copy of the border, so a change to line takes effect only once it is
    // assigned again.
    area.Cell.Borders = {line};
    bitmap = QImage(7 * 40, 6 * 40, QImage::Format_RGB32);
    bitmap.fill(Qt::white);
    print.Execute(area, &definition, bitmap, 1);
    EXPECT_EQ(bitmap.pixel(10, 10), qRgb(0, 0, 0));      // 1 June 2008, Sunday, first cell
    EXPECT_EQ(bitmap.pixel(40 + 10, 10), qRgb(255, 255, 255)); // Monday 2 June
}

// A border of thickness n is n outlines one pixel apart: drawn as one shape it
// covers exactly their pixels, and a thickness beyond the cell's size fills
// the cell in one step instead of drawing one outline per pixel.
TEST_F(KalenderRenderer, ThickBordersCoverTheirOutlinesInOneShape)
{
    // The test draws each border twice, once with the renderer and once as single outlines with
    // QPainter, and compares the pixels.
    TArea area;
    area.Width = 60;
    area.Height = 50;
    area.Rowcols = 7;
    area.JahrMonat = QDate(2008, 6, 1); // a Sunday: the first cell is drawn at (0, 0)
    area.Cell.Width = 48;
    area.Cell.Height = 40;
    // The lambda changes the shared area, but it replaces the whole border list each time, so no
    // call sees the border of the one before.
    const auto render = [&](const TBorder &border) {
        area.Cell.Borders = {border};
        TKalenderLayoutEditorKalenderRenderer print;
        print.PrintMode = true;
        QImage bitmap(60, 50, QImage::Format_RGB32);
        bitmap.fill(Qt::white);
        print.Execute(area, &definition, bitmap, 1);
        return bitmap;
    };
    // the outlines one by one, clipped like the renderer's
    const auto outlines = [](const TBorder &border, int n) {
        QImage bitmap(60, 50, QImage::Format_RGB32);
        bitmap.fill(Qt::white);
        QPainter painter(&bitmap);
        // The clip covers the 48 x 40 cell and one pixel more on each side: columns -1 to 48 and
        // rows -1 to 40.
        painter.setClipRect(QRect(-1, -1, 50, 42));
        const int l = border.Left, t = border.Top, r = l + border.Width, b = t + border.Height;
        if (border.Style == TBorder::TStyle::bsRect) {
            const int inner = n - 1;
            // The fill goes first and reaches the innermost outline, which is then painted over
            // its rim. A QRect made from two points includes both.
            painter.fillRect(QRect(QPoint(l + inner, t + inner), QPoint(r - inner, b - inner)), QColor(0, 255, 0));
        }
        // A pen of width 0 is cosmetic and draws one pixel wide.
        painter.setPen(QPen(QColor(255, 0, 0), 0));
        for (int k = 0; k < n; ++k) {
            if (border.Style == TBorder::TStyle::bsRect) {
                // Outline k is moved inwards by k on all four sides, so the rectangle's outer size
                // does not grow with the thickness.
                const QPoint points[] = {{l + k, t + k}, {r - k, t + k}, {r - k, b - k}, {l + k, b - k}};
                painter.drawPolygon(points, 4);
            } else if (border.Width >= border.Height) {
                // A line at least as wide as it is high runs horizontally and thickens downwards;
                // the other kind runs vertically and thickens to the right.
                painter.drawLine(l, t + k, r, t + k);
            } else {
                painter.drawLine(l + k, t, l + k, b);
            }
        }
        return bitmap;
    };
    TBorder border;
    border.Visible = true;
    border.Color = 0x0000FF;
    border.BackColor = 0x00FF00;
    border.Left = 3;
    border.Top = 4;
    // The 30 x 20 rectangle runs with each thickness. The 2 x 30 one runs only with 1, because 2 *
    // 2 exceeds 2 + 1. Lines are not limited, so 10 combinations are compared.
    for (const TBorder::TStyle style : {TBorder::TStyle::bsRect, TBorder::TStyle::bsLine})
        for (const QSize size : {QSize(30, 20), QSize(2, 30)})
            for (const int thick : {1, 2, 5}) {
                // outlines past a rectangle's middle would cross and grow outwards again
                if (style == TBorder::TStyle::bsRect && 2 * thick > std::min(size.width(), size.height()) + 1)
                    continue;
                border.Style = style;
                border.Width = size.width();
                border.Height = size.height();
                border.Thick = thick;
                // the first cell with the pixel around it that its drawing may reach
                const QRect first(0, 0, 49, 41);
                // Only the first cell is compared, because the renderer also draws the borders of
                // the other days while the reference draws just one.
                EXPECT_EQ(render(border).copy(first), outlines(border, thick).copy(first))
                    << static_cast<int>(style) << " " << size.width() << "x" << size.height() << " thick " << thick;
            }

    // the largest thickness a page may give, in a rectangle and as a line
    border.Style = TBorder::TStyle::bsRect;
    border.Width = 30;
    border.Height = 20;
    // With outlines meeting in the middle the rectangle is solid red. It still ends at 3 + 30 = 33
    // and 4 + 20 = 24, so pixel 34 stays white.
    border.Thick = 65536;
    QImage filled = render(border);
    for (const QPoint p : {QPoint(3, 4), QPoint(18, 14), QPoint(33, 24)})
        EXPECT_EQ(filled.pixel(p), qRgb(255, 0, 0));
    EXPECT_EQ(filled.pixel(34, 24), qRgb(255, 255, 255));
    border.Style = TBorder::TStyle::bsLine;
    // 30 x 20 makes a horizontal line that thickens downwards until the cell's clip stops it; it
    // does not spread to the left of its start at 3.
    filled = render(border);
    EXPECT_EQ(filled.pixel(3, 40), qRgb(255, 0, 0)); // to the cell's edge and one pixel beyond
    EXPECT_EQ(filled.pixel(3, 41), qRgb(255, 255, 255));
    EXPECT_EQ(filled.pixel(2, 20), qRgb(255, 255, 255));
}

// Rowcols is the number of columns, so a cell with a size cannot be laid out with 0. The error has
// to name the method it came from.
TEST_F(KalenderRenderer, RowcolsZeroUnderASizedCellFails)
{
    TArea area = MonthGrid(QDate(2008, 7, 1));
    area.Rowcols = 0;
    TKalenderLayoutEditorKalenderRenderer renderer;
    try {
        Render(area, renderer);
        // FAIL() returns from the test rather than throwing, so the catch below does not take it
        // for the expected exception.
        FAIL();
    } catch (const std::exception &e) {
        EXPECT_TRUE(ExceptionChainText(e).startsWith(QLatin1String("TKalenderLayoutEditorKalenderRenderer.Execute")));
    }
    // without cells a title needs none
    area.Cell = TKalenderProjektPageLayoutKalenderCell();
    // The area still has Rowcols 0; with the cell reset to its defaults, the title can be drawn
    // all the same.
    area.Title.Present = true;
    area.Title.Font = Font(clBlack);
    EXPECT_NO_THROW(Render(area, renderer));
}

TEST_F(KalenderRenderer, PrintFilesArePngOnTheExactKeyColour)
{
    // The directory and the print files in it are deleted when the test ends.
    QTemporaryDir cut;
    TPluginProjektRenderContext context;
    context.CutDirectory = cut.path();
    definition.Width = 2480;
    definition.Height = 3508;
    definition.Dpi = 300;
    TKalenderProjektPageLayout layout;
    TArea area = MonthGrid(QDate(2008, 12, 1));
    area.Left = 100;
    area.Top = 200;
    area.Cell.HolidayName.Present = true;
    area.Cell.HolidayName.Origin.Y = 150;
    area.Cell.HolidayName.Font = Font(0x000080, 14);
    TBorder rect;
    rect.Style = TBorder::TStyle::bsRect;
    rect.Visible = true;
    // An edge is drawn at Left + Width, so 298 by 198 from 0 covers 299 by 199 pixels and stays
    // within the 300 by 200 cell.
    rect.Width = 298;
    rect.Height = 198;
    rect.Color = 0x808080;
    rect.BackColor = 0xF4EFE6;
    rect.BackAlpha = 128;
    area.Cell.Borders = {rect};
    // One processor serves both rounds, and the second file must get the number 2 instead of
    // overwriting the first. The cutter, in contrast, is new each time.
    TKalenderProjektPageLayoutProcessorKalender processor(context, definition, layout);
    for (int n = 1; n <= 2; ++n) {
        TLayoutCutter cutter;
        processor.Execute(area, false, TPluginProjektPageLayoutBackground(), cutter);
        const QString file = cut.path() + QStringLiteral("/plugin_kalender%1.png").arg(n);
        EXPECT_EQ(cutter.DestFilename, file);
        EXPECT_TRUE(cutter.Done);
        EXPECT_EQ(cutter.ImageLeft, 100);
        EXPECT_EQ(cutter.ImageTop, 200);
        QFile f(file);
        // Fatal, as the checks of the content mean nothing without the file.
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_TRUE(f.read(8).startsWith("\x89PNG\r\n\x1a\n"));
        f.close();
        QImageReader reader(file);
        const QImage image = reader.read();
        ASSERT_FALSE(image.isNull());
        EXPECT_FALSE(image.hasAlphaChannel());
        EXPECT_EQ(image.size(), QSize(area.Width, area.Height));
        // The file stores whole pixels per metre: 300 dpi become 11811, and 11811 * 0.0254 is just
        // under 300, so the value is rounded and not cut off.
        EXPECT_EQ(std::lround(image.dotsPerMeterX() * 0.0254), 300);
        // nothing is a blend with the key colour: every pixel is one of the colours used
        const QSet<QRgb> allowed = {qRgb(254, 254, 254), qRgb(0, 0, 0), qRgb(0x80, 0, 0), qRgb(0x90, 0x90, 0x90),
                                    qRgb(0x80, 0x80, 0x80), qRgb(255, 255, 255), qRgb(0, 0, 0x80)};
        QSet<QRgb> found;
        // RGB32 pixels read back with full alpha, as qRgb builds them, so the values can be
        // compared directly whatever format the reader chose.
        const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < rgb.height(); ++y)
            for (int x = 0; x < rgb.width(); ++x)
                found.insert(rgb.pixel(x, y));
        for (QRgb c : found)
            EXPECT_TRUE(allowed.contains(c)) << std::hex << c;
        EXPECT_TRUE(found.contains(qRgb(0x80, 0, 0)));    // the holiday's name and the Sundays
        EXPECT_TRUE(found.contains(qRgb(254, 254, 254))); // the translucent fill, in print the key colour
    }
}

TEST_F(KalenderRenderer, ComposedPagesSayThePrintResolution)
{
    QTemporaryDir cut;
    // The area's processor has to be registered before the page is rendered. The mapping outlives
    // the test's own objects, which is why it is reset at the end.
    TKalenderProjektPageLayoutProcessorKalender::Register();
    TPluginProjektRenderContext context;
    context.CutDirectory = cut.path();
    definition.Width = 800;
    definition.Height = 600;
    definition.Dpi = 300;
    TKalenderProjektPageLayout layout;
    layout.Id = QStringLiteral("M1");
    layout.Sides[0]->LayoutId = QStringLiteral("M1");
    layout.Sides[0]->Enabled = true;
    auto area = std::make_unique<TArea>(MonthGrid(QDate(2009, 3, 1)));
    area->Width = 700;
    area->Height = 500;
    // March 2009 begins on a Sunday and needs six rows: 7 * 100 fills the width of 700, and 6 * 80
    // = 480 leaves 20 rows below the cells. The pixel at (699, 499) checked below is the area's
    // last one and lies in that free strip.
    area->Cell.Width = 100;
    area->Cell.Height = 80;
    layout.AddArea(std::move(area), false);
    // without a background the page is the default kind, a JPEG
    TPluginProjektPageLayoutRenderer renderer(context);
    renderer.PageCounter = 1;
    renderer.Execute(definition, layout, QStringLiteral("KAL2"), 7);
    // Fatal, because the file's name is read from element 0 next.
    ASSERT_EQ(renderer.Files.size(), 1);
    QImageReader reader(renderer.Files[0]);
    // The format is asked before read(), while the reader still stands at the start of the image.
    EXPECT_EQ(reader.format(), QByteArray("jpeg"));
    const QImage page = reader.read();
    // JPEG is lossy, so the page colour is tested below with a lightness above 250 and not for
    // exact white.
    ASSERT_FALSE(page.isNull()) << qPrintable(renderer.Files[0]);
    EXPECT_EQ(page.size(), QSize(800, 600));
    EXPECT_EQ(std::lround(page.dotsPerMeterX() * 0.0254), 300);
    EXPECT_EQ(std::lround(page.dotsPerMeterY() * 0.0254), 300);
    // the calendar's key colour shows the page (white) through
    EXPECT_GT(QColor(page.pixel(699, 499)).lightness(), 250);
    ResetProcessorAreaMappings();
}

} // namespace kalenderrenderer_tst

}  // namespace tst_kalenderrenderer
