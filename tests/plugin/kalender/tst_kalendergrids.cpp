// Three month grids drawn for print against stored references (ImageMagick's
// "compare -metric AE" counts the differing pixels; it must find none). Set
// PELVARO_WRITE_CALENDAR_REFERENCES=1 to write new references after a wanted
// change of the drawing, and look at them before committing.

#include "kalendertestsupport.h"
#include "gui/skin/uskinfonts.h"
#include "plugin/common/text/ulayouteditortextrenderer.h"
#include "plugin/kalender/model/ukalenderapplicationsettings.h"
#include "plugin/kalender/model/ukalenderprojektdefinition.h"
#include "plugin/kalender/render/ukalenderlayouteditorkalenderrenderer.h"
#include "plugin/kalender/gui/ufrakalenderareacustomizeframes.h"
#include "plugin/kalender/gui/ufrmkalenderareacustomizedlg.h"
#include "plugin/kalender/model/ukalenderprojektpagelayoutkalenderarea.h"
#include "plugin/common/gui/layouteditor/ufralayouteditorpainters.h"
#include "support/testsupport.h"
#include "system/platform/uscreenresolution.h"
#include "system/ukeys.h"

#include <QDir>

#include <algorithm>
#include <cstdlib>
#include <QProcess>
#include <QSpinBox>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace tst_kalendergrids {

namespace kalendergrids_tst {

using namespace pelvaro;
using TArea = TKalenderProjektPageLayoutKalenderArea;

// Colours here carry red in the lowest byte: 0x000080 is a dark red and 0x909090 a grey. Styles
// are bit flags, and 0 means plain.
TKalenderProjektPageLayoutKalenderFont GridFont(int size, TColor color, unsigned styles = 0)
{
    TKalenderProjektPageLayoutKalenderFont font;
    font.Name = QStringLiteral("Arial");
    font.Size = size;
    font.Color = color;
    font.Styles = styles;
    return font;
}

// A week grid with a header row, day numbers, holiday names, weeks on Mondays,
// a rect border with a translucent fill and a line at the end of each week.
TArea WeekGrid(const QDate &month)
{
    // Left and Top aren't set, because the reference bitmap is exactly as large as the area and
    // holds nothing else.
    TArea area;
    // Seven columns of 100 fill the width of 700. In height the header row of 40 and six week rows
    // of 78 make 508, which fits into 520. Larger cells would need a larger area.
    area.Width = 700;
    area.Height = 520;
    area.Rowcols = 7;
    area.FullWeek = true;
    area.JahrMonat = month;
    area.Color = 0x00E6EFF4;
    area.WeekDayHeader.Width = 100;
    // The same width as the day cells below, so each weekday name stands over its column.
    area.WeekDayHeader.Height = 40;
    // Present is set by hand, because here no XML element is read that would set it.
    area.WeekDayHeader.Weekday.Present = true;
    area.WeekDayHeader.Weekday.Scope = TKalenderProjektPageLayoutKalenderCellText::TScope::csHeader;
    area.WeekDayHeader.Weekday.Origin.Type = TKalenderProjektPageLayoutKalenderCellTextOrigin::TType::otHorizCenter;
    area.WeekDayHeader.Weekday.Origin.Y = 8;
    area.WeekDayHeader.Weekday.Font = GridFont(14, clBlack, fsBold);
    area.WeekDayHeader.Weekday.HolidayFont = GridFont(14, 0x000080, fsBold);
    auto &cell = area.Cell;
    cell.Width = 100;
    cell.Height = 78;
    cell.Day.Present = true;
    cell.Day.Origin.X = 8;
    cell.Day.Origin.Y = 4;
    cell.Day.Font = GridFont(20, clBlack);
    cell.Day.HolidayFont = GridFont(20, 0x000080, fsBold);
    cell.Day.InactiveFont = GridFont(20, 0x909090);
    cell.HolidayName.Present = true;
    cell.HolidayName.Origin.X = 6;
    // With a bottom left origin this is the text's lower edge: 74 in a cell 78 high leaves 4 below
    // the name.
    cell.HolidayName.Origin.Y = 74;
    cell.HolidayName.Origin.Type = TKalenderProjektPageLayoutKalenderCellTextOrigin::TType::otBottomLeft;
    cell.HolidayName.Font = GridFont(6, 0x000080);
    cell.CalWeek.Present = true;
    cell.CalWeek.DayOfWeek = 1;
    // With a top right origin this is the text's right edge, 6 in from the end of a cell 100 wide.
    cell.CalWeek.Origin.X = 94;
    cell.CalWeek.Origin.Y = 6;
    cell.CalWeek.Origin.Type = TKalenderProjektPageLayoutKalenderCellTextOrigin::TType::otTopRight;
    cell.CalWeek.Font = GridFont(6, 0x808080);
    TKalenderProjektPageLayoutKalenderBorder rect;
    rect.Style = TKalenderProjektPageLayoutKalenderBorder::TStyle::bsRect;
    rect.Visible = true;
    // 2 from the left and top with a size of 96 by 74 leaves the same 2 on the right and below in
    // a cell of 100 by 78.
    rect.Left = 2;
    rect.Top = 2;
    rect.Width = 96;
    rect.Height = 74;
    rect.Thick = 2;
    rect.Color = 0x808080;
    rect.BackColor = clWhite;
    rect.BackAlpha = 128;
    TKalenderProjektPageLayoutKalenderBorder week;
    week.Visible = true;
    week.Context = TKalenderProjektPageLayoutKalenderBorder::TContext::bcEndOfWeek;
    // Columns of a cell 100 wide run from 0 to 99, so this line stands on the last one and runs
    // down the whole cell height of 78.
    week.Left = 99;
    week.Width = 1;
    week.Height = 78;
    week.Thick = 1;
    week.Color = 0x0000C0;
    cell.Borders = {rect, week};
    return area;
}

// One centred row of 31 cells.
TArea DayRow(const QDate &month)
{
    TArea area;
    // 31 cells of 40 take 1240 of the 1300. The remaining 60 give the centring something to do; at
    // a width of 1240 it would show no effect.
    area.Width = 1300;
    area.Height = 80;
    area.Rowcols = 31;
    area.JahrMonat = month;
    area.Title.Present = true;
    area.Title.Content = TKalenderProjektPageLayoutKalenderTitle::TContent::tcMonthYear;
    area.Title.Origin.Type = TKalenderProjektPageLayoutKalenderCellTextOrigin::TType::otHorizCenter;
    area.Title.Font = GridFont(16, clBlack, fsBold);
    area.Cell.Width = 40;
    area.Cell.Height = 80; // below the title, which shares the area's top
    area.Cell.Alignment = TKalenderProjektPageLayoutKalenderCell::TAlignment::caHorizCenter;
    area.Cell.Day.Present = true;
    area.Cell.Day.Origin.Type = TKalenderProjektPageLayoutKalenderCellTextOrigin::TType::otHorizCenter;
    area.Cell.Day.Origin.Y = 30;
    area.Cell.Day.Font = GridFont(12, clBlack);
    area.Cell.Day.HolidayFont = GridFont(12, 0x0000C0);
    area.Cell.Weekday.Present = true;
    area.Cell.Weekday.Origin.Type = TKalenderProjektPageLayoutKalenderCellTextOrigin::TType::otHorizCenter;
    area.Cell.Weekday.Origin.Y = 56;
    TKalenderProjektPageLayoutKalenderBorder line;
    // A height of 0 makes the line horizontal, and a width of 40 equals the cell's, so the lines
    // of neighbouring cells join into one. At 28 it lies between the title above and the day
    // number, which begins at 30.
    line.Visible = true;
    line.Left = 0;
    line.Top = 28;
    line.Width = 40;
    line.Height = 0;
    line.Color = 0x808080;
    area.Cell.Borders = {line};
    area.Cell.Weekday.Font = GridFont(8, 0x606060);
    return area;
}

// A cell drawn, for a failure's message.
QString CellText(int index, const QDate &date, const QRect &cell)
{
    // An invalid date gives an empty text, so a cell without a day shows as empty brackets.
    return QStringLiteral("cell %1 (%2) at %3,%4 %5x%6")
        .arg(index)
        .arg(date.toString(Qt::ISODate))
        .arg(cell.x())
        .arg(cell.y())
        .arg(cell.width())
        .arg(cell.height());
}

// Two definitions are in play in these tests. The shipped templates supply the layouts and areas,
// while the drawing itself gets the fixture's own definition, whose holidays are fixed by the test
// and don't depend on a template.
class KalenderGrids : public kalendertest::TDrawingFixture
{
protected:
    // The shipped templates of the staged program folder, each loaded as the
    // station loads it.
    std::vector<std::pair<QString, std::unique_ptr<TKalenderProjektDefinition>>> ShippedTemplates() const
    {
        // The vector owns the definitions. Callers loop over the returned temporary, which the
        // range-for keeps alive to its end, so pointers to layouts and areas must not be kept
        // beyond the loop.
        std::vector<std::pair<QString, std::unique_ptr<TKalenderProjektDefinition>>> shipped;
        const QString templates = test::programDir() + QStringLiteral("/plugins/kalender/vorlagen");
        // A missing folder gives an empty list and no error. Loops over the result would then
        // check nothing and pass, which is why the tests end with a minimum count. Without the
        // filter, "." and ".." would be loaded as templates too.
        for (const QString &folder : QDir(templates).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            auto definition = std::make_unique<TKalenderProjektDefinition>();
            {
                // The variable has to be set before the reload below, since that is when the key
                // file is read anew. The block limits the guard to the loading of this template.
                test::EnvGuard programKeys("PELVARO_KEYS_FILE", test::programDir() + QStringLiteral("/keys.ini"));
                Keys::ReloadForTests();
                definition->Load(templates + u'/' + folder, false);
            }
            // The guard is gone by now, so this reload drops the program folder's keys again.
            // Without it they would stay in force for whatever runs next.
            Keys::ReloadForTests();
            shipped.emplace_back(folder, std::move(definition));
        }
        return shipped;
    }

    // Print, the settings dialog's preview and the template's factors at every screen.
    static std::vector<int> Scales(const TKalenderProjektDefinition &shipped)
    {
        // 1 is print and 2 the settings dialog's preview; the rest comes from the template. The
        // same factor may occur more than once, which only repeats a drawing.
        std::vector<int> scales{1, 2};
        for (const auto &ratio : shipped.PreviewRatios)
            for (const int f : {ratio.Factor, ratio.FullScreenFactor})
                if (f > 0)
                    scales.push_back(f);
        // No value in the list is below 1, because factors of 0 or less were left out. Callers
        // rely on that when they divide the area's size by a scale.
        return scales;
    }
};

TEST_F(KalenderGrids, PrintGridsMatchTheirReferences)
{
    // December 2008 contains the fixture's Austrian holiday of the 25th. February 2009 has 28 days
    // for a row of 31 cells.
    const struct { const char *name; TArea area; } grids[] = {
        {"juli2008.png", WeekGrid(QDate(2008, 7, 1))},
        {"dezember2008.png", WeekGrid(QDate(2008, 12, 1))},
        {"februar2009.png", DayRow(QDate(2009, 2, 1))},
    };
    const QString references = test::sourceDir() + QStringLiteral("/tests/plugin/kalender/data/");
    // An unset variable or one that is no number reads as 0, so only the value 1 overwrites the
    // references.
    const bool write = qEnvironmentVariableIntValue("PELVARO_WRITE_CALENDAR_REFERENCES") == 1;
    QTemporaryDir out;
    for (const auto &g : grids) {
        // One pixel for each unit of the area, to go with the scale of 1 passed to the renderer.
        QImage bitmap(g.area.Width, g.area.Height, QImage::Format_RGB888);
        // A new QImage has undefined content. Pixels the renderer leaves alone would otherwise
        // differ from run to run and spoil the comparison.
        bitmap.fill(TLayoutEditorTextRenderer::GetTransparentColor());
        TKalenderLayoutEditorKalenderRenderer renderer;
        renderer.PrintMode = true;
        renderer.RenderToBitmap(g.area, &definition, bitmap, 1);
        const QString drawn = out.filePath(QString::fromLatin1(g.name));
        ASSERT_TRUE(bitmap.save(drawn, "PNG"));
        const QString reference = references + QString::fromLatin1(g.name);
        // After writing, the comparison below still runs, now against the file just saved. A
        // passing run in this mode therefore says nothing about the drawing.
        if (write) {
            ASSERT_TRUE(bitmap.save(reference, "PNG"));
        }
        QProcess compare;
        // AE counts the pixels that differ, and null: throws away the difference picture, as only
        // the number is wanted.
        compare.start(QStringLiteral("compare"),
                      {QStringLiteral("-metric"), QStringLiteral("AE"), reference, drawn, QStringLiteral("null:")});
        // No time limit. If the compare program can't be started the call returns false, so a
        // machine without ImageMagick fails this test and doesn't skip it.
        ASSERT_TRUE(compare.waitForFinished(-1));
        // The count arrives on the error channel, and so do error messages. A missing reference
        // thus fails here too, with the program's message shown in place of a number.
        EXPECT_EQ(QString::fromUtf8(compare.readAllStandardError()).trimmed(), QStringLiteral("0")) << g.name;
    }
}

// Every cell of every month of the shipped templates' month grids lies whole
// inside its area: on the canvas at each station screen (the area's bitmap is
// its print rectangle divided by the screen's factor, as the editor places
// it), in the full-screen preview, in the settings dialog's preview and in the
// print file. Six years hold every kind of month: six-row months (May 2027:
// Saturday the 1st, 31 days) and four-row Februaries.
TEST_F(KalenderGrids, EveryDayOfEveryMonthLiesWholeInItsArea)
{
    // One place a grid is drawn to: a name for the messages, the divisor from print units to
    // pixels, the bitmap's size and whether the renderer works in print mode.
    struct TTarget
    {
        QString what;
        int scale;
        QSize bitmap;
        bool print;
    };
    const QString templates = test::programDir() + QStringLiteral("/plugins/kalender/vorlagen");
    const QStringList folders = QDir(templates).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_GE(folders.size(), 2) << templates.toStdString();
    int grids = 0;
    for (const QString &folder : folders) {
        TKalenderProjektDefinition shipped;
        {
            test::EnvGuard programKeys("PELVARO_KEYS_FILE", test::programDir() + QStringLiteral("/keys.ini"));
            Keys::ReloadForTests();
            shipped.Load(templates + u'/' + folder, false);
        }
        Keys::ReloadForTests();
        for (const auto &layout : shipped.PageLayouts)
            for (const auto &a : layout->Areas) {
                const auto *grid = dynamic_cast<const TArea *>(a.get());
                // A layout also holds areas of other classes, and calendar areas may have no
                // cells, for instance those with only a title. Neither has a grid to check.
                if (!grid || !grid->Cell.HasSize())
                    continue;
                ++grids;
                std::vector<TTarget> targets{{QStringLiteral("print file"), 1, QSize(grid->Width, grid->Height), true},
                                             {QStringLiteral("settings preview"), 2,
                                              QSize(grid->Width / 2, grid->Height / 2), false}};
                for (const QSize screen : {QSize(1920, 1080), QSize(1366, 768), QSize(1280, 1024), QSize(1024, 768)})
                    for (const bool fullScreen : {false, true}) {
                        const int f = shipped.GetPreviewFactor(TScreenResolution::CreateSize(screen.width(), screen.height()),
                                                               fullScreen);
                        // The bitmap's size is the distance between the scaled edges, so it
                        // includes whatever rounding the area's placement brings. Dividing the
                        // width by the factor could give another size.
                        const TAreaRect r = grid->GetRect(true, f);
                        targets.push_back({QStringLiteral("%1x%2%3").arg(screen.width()).arg(screen.height())
                                               .arg(fullScreen ? QStringLiteral(" full screen") : QString()),
                                           f, QSize(r.Right - r.Left, r.Bottom - r.Top), false});
                    }
                // Two fixed targets and four screens in two modes make ten, and January 2026 to
                // December 2031 are 72 months, so one grid is drawn 720 times.
                for (const TTarget &target : targets)
                    for (QDate month(2026, 1, 1); month.year() < 2032; month = month.addMonths(1)) {
                        // The template's area is const and shared by all rounds. Only the copy
                        // gets the month.
                        TArea area;
                        area.Assign(*grid);
                        area.JahrMonat = month;
                        QImage bitmap(target.bitmap, QImage::Format_RGB32);
                        bitmap.fill(Qt::white);
                        QStringList outside;
                        int days = 0;
                        TKalenderLayoutEditorKalenderRenderer renderer;
                        renderer.PrintMode = target.print;
                        // The renderer reports each cell it draws with its rectangle in bitmap
                        // pixels. The captures are by reference, which holds because the drawing
                        // ends before these variables do.
                        renderer.OnCellDrawn = [&](int index, const QDate &date, bool, const QRect &cell) {
                            // Blank cells and days of the neighbouring months aren't counted,
                            // though they too must lie inside. Comparing the count with the length
                            // of the month finds a missing day as well as one drawn twice.
                            days += date.isValid() && date.month() == month.month() ? 1 : 0;
                            if (!bitmap.rect().contains(cell))
                                outside << CellText(index, date, cell);
                        };
                        renderer.Execute(area, &definition, bitmap, target.scale);
                        EXPECT_EQ(days, month.daysInMonth());
                        // Compared with an empty list and not by its size, so a failure prints the
                        // cells that stick out.
                        EXPECT_EQ(outside, QStringList())
                            << folder.toStdString() << '/' << layout->Id.toStdString() << ' '
                            << month.toString(QStringLiteral("MMM yyyy")).toStdString() << " on the "
                            << target.what.toStdString() << " (scale " << target.scale << ", " << bitmap.width()
                            << "x" << bitmap.height() << ")";
                    }
            }
    }
    // Guards against a run that found no grids and therefore checked nothing.
    EXPECT_GE(grids, 4) << "the month grids of the shipped templates";
}

// The frame a template lays over its pages never covers a cell: every cell of
// every month (six years: six-row months and four-row Februaries) lies in the
// frame's opening, where the overlay lets the page through, and on the page.
TEST_F(KalenderGrids, EveryCellOfEveryMonthLiesInTheFramesOpening)
{
    int framed = 0;
    for (const auto &[folder, shipped] : ShippedTemplates())
        for (const auto &layout : shipped->PageLayouts) {
            TFraLayoutEditorBackgroundCreator creator;
            // Page coordinates are divided by this wherever an overlay pixel is looked up below,
            // so both must change together.
            constexpr int z = 4; // the overlay pictures' own scale
            creator.Execute(*layout, z, shipped->Width, shipped->Height);
            const QImage overlay = creator.OverlayBitmap;
            // A null overlay means the layout has no frame. Its cells are then only tested against
            // the edges of the page.
            framed += overlay.isNull() ? 0 : 1;
            for (const auto &a : layout->Areas) {
                const auto *grid = dynamic_cast<const TArea *>(a.get());
                if (!grid || !grid->Cell.HasSize())
                    continue;
                for (QDate month(2026, 1, 1); month.year() < 2032; month = month.addMonths(1)) {
                    TArea area;
                    area.Assign(*grid);
                    area.JahrMonat = month;
                    // Left unfilled, because this test looks at the reported rectangles and reads
                    // no pixel of the drawing.
                    QImage bitmap(area.Width, area.Height, QImage::Format_RGB32);
                    QStringList covered;
                    TKalenderLayoutEditorKalenderRenderer renderer;
                    renderer.PrintMode = true;
                    renderer.OnCellDrawn = [&](int index, const QDate &date, bool, const QRect &cell) {
                        // The renderer reports cells relative to the area, while the overlay
                        // covers the page. The area's position has to be added before the two can
                        // be compared.
                        const QRect onPage = cell.translated(area.Left, area.Top);
                        bool hidden = !QRect(0, 0, shipped->Width, shipped->Height).contains(onPage);
                        if (!overlay.isNull()) {
                            // every overlay pixel the cell touches, at the overlay's scale
                            const int x0 = onPage.left() / z, y0 = onPage.top() / z;
                            // The right and lower ends are rounded up and excluded from the loops.
                            // A cell from 150 with a width of 311 ends at 461, so x runs from 37
                            // to 115 and includes the overlay pixel that stands for 460 to 463.
                            // Rounding down would miss that partly touched pixel.
                            const int x1 = (onPage.left() + onPage.width() + z - 1) / z;
                            const int y1 = (onPage.top() + onPage.height() + z - 1) / z;
                            // The search stops at the first covered pixel. Any alpha other than 0
                            // counts as covering, even a faint shadow, and so does a place beyond
                            // the overlay's edge.
                            for (int y = y0; y < y1 && !hidden; ++y)
                                for (int x = x0; x < x1 && !hidden; ++x)
                                    hidden = !overlay.rect().contains(x, y) || qAlpha(overlay.pixel(x, y)) != 0;
                        }
                        if (hidden)
                            covered << CellText(index, date, onPage);
                    };
                    renderer.Execute(area, &definition, bitmap, 1);
                    EXPECT_EQ(covered, QStringList()) << folder.toStdString() << '/' << layout->Id.toStdString()
                                                      << ' ' << month.toString(Qt::ISODate).toStdString();
                }
            }
        }
    EXPECT_GE(framed, 2) << "layouts with a frame over their pages";
}

// The label a cover's background carries (dark grey letters on its light
// gradient) stands whole in the opening of the frame laid over the page, so
// the frame cuts none of it.
TEST_F(KalenderGrids, TheCoversLabelLiesWholeInTheFramesOpening)
{
    int labelled = 0;
    for (const auto &[folder, shipped] : ShippedTemplates())
        for (const auto &layout : shipped->PageLayouts) {
            TFraLayoutEditorBackgroundCreator creator;
            constexpr int z = 4; // the overlay pictures' own scale
            creator.Execute(*layout, z, shipped->Width, shipped->Height);
            // Both pictures come from one run at one scale, so the same x and y mean the same spot
            // of the page in each.
            const QImage page = creator.PageBitmap;
            const QImage overlay = creator.OverlayBitmap;
            if (overlay.isNull() || page.isNull())
                continue;
            int letters = 0;
            QStringList covered;
            for (int y = 0; y < page.height(); ++y)
                for (int x = 0; x < page.width(); ++x) {
                    const QRgb p = page.pixel(x, y);
                    // Dark means the brightest channel is below 110, grey that red and green are
                    // each less than 30 away from blue. A pixel of 80, 78, 75 is a letter; one of
                    // 100, 60, 60 isn't, as red and blue are 40 apart.
                    const bool grey = std::max({qRed(p), qGreen(p), qBlue(p)}) < 110
                                      && std::abs(qRed(p) - qBlue(p)) < 30 && std::abs(qGreen(p) - qBlue(p)) < 30;
                    if (!grey)
                        continue;
                    ++letters;
                    // At most five positions are noted. A label wholly under the frame would
                    // otherwise fill the message with thousands of entries.
                    if (!overlay.rect().contains(x, y) || qAlpha(overlay.pixel(x, y)) != 0)
                        if (covered.size() < 5)
                            covered << QStringLiteral("%1,%2").arg(x).arg(y);
                }
            // A page with 20 or fewer such pixels doesn't count as labelled, but the pixels it has
            // are still checked below.
            labelled += letters > 20 ? 1 : 0;
            EXPECT_EQ(covered, QStringList()) << folder.toStdString() << '/' << layout->Id.toStdString() << ": "
                                              << letters << " letter pixels";
        }
    EXPECT_GE(labelled, 1) << "a framed cover with its label";
}

// Every heading of the shipped templates at the largest size "Kalender
// Einstellungen" offers for it stands whole in its area, every month of six
// years, in print, in the dialog's preview and on the page at every screen;
// and the template's own size is among those offered.
// Every line of every cell of the shipped month grids keeps its thickness in
// print, in each week of a six-week month, the last one at the area's bottom
// edge too.
TEST_F(KalenderGrids, EveryCellLineKeepsItsThicknessInPrintInEveryWeek)
{
    using TBorder = TKalenderProjektPageLayoutKalenderBorder;
    int lines = 0;
    for (const auto &[folder, shipped] : ShippedTemplates())
        for (const auto &layout : shipped->PageLayouts)
            for (const auto &a : layout->Areas) {
                const auto *grid = dynamic_cast<const TArea *>(a.get());
                if (!grid || !grid->Cell.HasSize())
                    continue;
                // Adds template and layout to every failure raised inside this round, so the
                // single checks needn't repeat them.
                SCOPED_TRACE(folder.toStdString() + '/' + layout->Id.toStdString());
                TArea area;
                area.Assign(*grid);
                area.JahrMonat = QDate(2027, 5, 1); // six weeks: Saturday the 1st, 31 days
                QImage bitmap(area.Width, area.Height, QImage::Format_RGB888);
                bitmap.fill(TLayoutEditorTextRenderer::GetTransparentColor());
                std::vector<QRect> cells;
                TKalenderLayoutEditorKalenderRenderer renderer;
                renderer.PrintMode = true;
                // Keeps the rectangles of cells that carry a date. Header cells and blank ones are
                // left out, since the lines measured below are those of the day cells.
                renderer.OnCellDrawn = [&cells](int, const QDate &date, bool header, const QRect &rect) {
                    if (!header && date.isValid())
                        cells.push_back(rect);
                };
                renderer.RenderToBitmap(area, &definition, bitmap, 1);
                // 28 is the length of the shortest month. With too few cells the loops below would
                // measure next to nothing, so the test stops here.
                ASSERT_GE(cells.size(), 28u);
                for (const TBorder &border : area.Cell.Borders) {
                    // Leaves only visible, horizontal lines that belong to every cell. Those for
                    // the end of a week or month appear in some cells only, and an upright line
                    // can't be measured by counting rows in one column.
                    if (!border.Visible || border.Style != TBorder::TStyle::bsLine || border.Context != TBorder::TContext::bcAll
                        || border.Width < border.Height || border.Thick < 1)
                        continue;
                    ++lines;
                    // The border's colour has red in the lowest byte and blue in the third, so
                    // it's taken apart by hand: 0x000080 becomes red 128, green 0, blue 0.
                    const QColor colour(0xFF & border.Color, 0xFF & (border.Color >> 8), 0xFF & (border.Color >> 16));
                    for (const QRect &cell : cells) {
                        // Measures in the middle of the line, away from its ends, where upright
                        // borders may cross. The smaller of the two widths keeps the column inside
                        // the cell if the line is longer than the cell.
                        const int x = cell.left() + border.Left + std::min(border.Width, cell.width()) / 2;
                        int rows = 0;
                        // Looks from one thickness above the line's position to one below. For a
                        // line at 158 with thickness 3 these are the seven rows 155 to 161, of
                        // which exactly 3 must have its colour. Rows beyond the bitmap don't
                        // count, so a line cut off by the area's lower edge comes out too thin.
                        for (int y = cell.top() + border.Top - border.Thick; y <= cell.top() + border.Top + border.Thick; ++y)
                            rows += y >= 0 && y < bitmap.height() && bitmap.pixelColor(x, y) == colour;
                        EXPECT_EQ(rows, border.Thick) << "the line of the cell at " << cell.x() << "," << cell.y();
                    }
                }
            }
    EXPECT_GE(lines, 1) << "the shipped grids draw lines";
}

// Takes the upper limit from the settings dialog itself and then draws with it. The test so ties
// together two computations, the dialog's choice of sizes and the renderer's placing of the text,
// and fails if either changes alone.
TEST_F(KalenderGrids, EveryHeadingAtTheLargestSizeOfferedLiesWholeInItsArea)
{
    using TContent = TKalenderProjektPageLayoutKalenderTitle::TContent;
    int headings = 0;
    for (const auto &[folder, shipped] : ShippedTemplates())
        for (const auto &layout : shipped->PageLayouts)
            for (const auto &a : layout->Areas) {
                const auto *titled = dynamic_cast<const TArea *>(a.get());
                if (!titled || !titled->Title.Present)
                    continue;
                ++headings;
                SCOPED_TRACE(folder.toStdString() + '/' + layout->Id.toStdString());
                TKalenderProjektPageLayout page;
                // A page holding nothing but a copy of this heading's area, so the limit the
                // dialog finds belongs to this area.
                page.AddArea(std::make_unique<TArea>(*titled), false);
                // The cast holds because the only area of the page was added as a TArea one line
                // above. The month is the one also given to Prepare.
                static_cast<TArea &>(*page.Areas[0]).JahrMonat = QDate(2027, 1, 1);
                TFrmKalenderAreaCustomizeDlg dialog;
                dialog.SetPreviewDivisor(2);
                dialog.Prepare(*shipped, page, QDate(2027, 1, 1));
                // The dialog has one frame for year titles and one for the others. Asking the
                // wrong one would give the limit of a heading this page doesn't have.
                TFraKalenderAreaCustomizeTitle *frame =
                    titled->Title.Content == TContent::tcYear ? dialog.FraJahr : dialog.FraMonat;
                // The frame counts in units five times as large as those of the stored font size:
                // an offered 12 stands for a size of 60.
                const int largest = frame->FraFont->LargestOffered() * 5;
                EXPECT_GE(largest, titled->Title.Font.Size) << "the template's own size is offered";
                // 999 times 5 is 4995. A limit that high would not stem from the heading's room in
                // its area.
                EXPECT_LT(largest, 999 * 5) << "the sizes offered end where the heading would be cut";
                TArea area;
                area.Assign(*titled);
                area.Title.Font.Size = largest;
                // A size that fits in print can still fail at a smaller scale, where positions and
                // glyph sizes are rounded to whole pixels, so every scale is drawn.
                for (const int scale : Scales(*shipped))
                    for (QDate month(2026, 1, 1); month.year() < 2032; month = month.addMonths(1)) {
                        area.JahrMonat = month;
                        QImage bitmap(area.Width / scale, area.Height / scale, QImage::Format_RGB32);
                        QStringList cut;
                        TKalenderLayoutEditorKalenderRenderer renderer;
                        renderer.PrintMode = scale == 1;
                        // Reports each text with the rectangle it takes. The test is against the
                        // bitmap of the area's own size, also during the second drawing below.
                        renderer.OnTextDrawn = [&](const QString &text, const QRect &place, const QColor &) {
                            if (!bitmap.rect().contains(place))
                                cut << QStringLiteral("\"%1\" at %2,%3 %4x%5 in %6x%7")
                                           .arg(text.trimmed())
                                           .arg(place.x())
                                           .arg(place.y())
                                           .arg(place.width())
                                           .arg(place.height())
                                           .arg(bitmap.width())
                                           .arg(bitmap.height());
                        };
                        renderer.Execute(area, &definition, bitmap, scale);
                        EXPECT_EQ(cut, QStringList()) << "size " << largest << ", scale " << scale;
                        // and its ink too (a descender drawn a row lower than
                        // the font's descent): drawn into a taller bitmap,
                        // nothing lies below the area's last row
                        QImage tall(bitmap.width(), bitmap.height() + 40, QImage::Format_RGB32);
                        // White is the colour the count below treats as empty, so the two have to
                        // agree.
                        tall.fill(Qt::white);
                        // The same area and scale, now with 40 spare rows below. Ink past the
                        // area's last row becomes visible there, where the first bitmap simply cut
                        // it off. Texts reported again no longer matter, as the list was checked
                        // before.
                        renderer.Execute(area, &definition, tall, scale);
                        int inkBelow = 0;
                        for (int y = bitmap.height(); y < tall.height(); ++y)
                            for (int x = 0; x < tall.width(); ++x)
                                inkBelow += tall.pixel(x, y) != qRgb(255, 255, 255);
                        EXPECT_EQ(inkBelow, 0) << month.toString(QStringLiteral("MMMM yyyy")).toStdString() << ", size "
                                               << largest << ", scale " << scale;
                    }
            }
    EXPECT_GE(headings, 6) << "the headings of the shipped templates";
}

} // namespace kalendergrids_tst

}  // namespace tst_kalendergrids
