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
#include "support/testsupport.h"

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace tst_kalendergrids {

namespace kalendergrids_tst {

using namespace pelvaro;
using TArea = TKalenderProjektPageLayoutKalenderArea;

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
    TArea area;
    area.Width = 700;
    area.Height = 520;
    area.Rowcols = 7;
    area.FullWeek = true;
    area.JahrMonat = month;
    area.Color = 0x00E6EFF4;
    area.WeekDayHeader.Width = 100;
    area.WeekDayHeader.Height = 40;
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
    cell.HolidayName.Origin.Y = 74;
    cell.HolidayName.Origin.Type = TKalenderProjektPageLayoutKalenderCellTextOrigin::TType::otBottomLeft;
    cell.HolidayName.Font = GridFont(6, 0x000080);
    cell.CalWeek.Present = true;
    cell.CalWeek.DayOfWeek = 1;
    cell.CalWeek.Origin.X = 94;
    cell.CalWeek.Origin.Y = 6;
    cell.CalWeek.Origin.Type = TKalenderProjektPageLayoutKalenderCellTextOrigin::TType::otTopRight;
    cell.CalWeek.Font = GridFont(6, 0x808080);
    TKalenderProjektPageLayoutKalenderBorder rect;
    rect.Style = TKalenderProjektPageLayoutKalenderBorder::TStyle::bsRect;
    rect.Visible = true;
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

class KalenderGrids : public kalendertest::TDrawingFixture
{
};

TEST_F(KalenderGrids, PrintGridsMatchTheirReferences)
{
    const struct { const char *name; TArea area; } grids[] = {
        {"juli2008.png", WeekGrid(QDate(2008, 7, 1))},
        {"dezember2008.png", WeekGrid(QDate(2008, 12, 1))},
        {"februar2009.png", DayRow(QDate(2009, 2, 1))},
    };
    const QString references = test::sourceDir() + QStringLiteral("/tests/plugin/kalender/data/");
    const bool write = qEnvironmentVariableIntValue("PELVARO_WRITE_CALENDAR_REFERENCES") == 1;
    QTemporaryDir out;
    for (const auto &g : grids) {
        QImage bitmap(g.area.Width, g.area.Height, QImage::Format_RGB888);
        bitmap.fill(TLayoutEditorTextRenderer::GetTransparentColor());
        TKalenderLayoutEditorKalenderRenderer renderer;
        renderer.PrintMode = true;
        renderer.RenderToBitmap(g.area, &definition, bitmap, 1);
        const QString drawn = out.filePath(QString::fromLatin1(g.name));
        ASSERT_TRUE(bitmap.save(drawn, "PNG"));
        const QString reference = references + QString::fromLatin1(g.name);
        if (write) {
            ASSERT_TRUE(bitmap.save(reference, "PNG"));
        }
        QProcess compare;
        compare.start(QStringLiteral("compare"),
                      {QStringLiteral("-metric"), QStringLiteral("AE"), reference, drawn, QStringLiteral("null:")});
        ASSERT_TRUE(compare.waitForFinished(60000));
        EXPECT_EQ(QString::fromUtf8(compare.readAllStandardError()).trimmed(), QStringLiteral("0")) << g.name;
    }
}

} // namespace kalendergrids_tst

}  // namespace tst_kalendergrids
