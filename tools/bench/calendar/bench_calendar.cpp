// Calendar print files at 300 dpi on an A3 landscape page (4961 x 3508):
//  - BM_Grid/ours: one month grid (weekday header, 6 rows of 7 cells with day
//    number, holiday name, calendar week, a rect border with a fill) drawn by
//    the calendar renderer in print mode; BM_Grid/peer: QPainter drawing the
//    same texts, lines and fills straight onto an image of the same size.
//  - BM_Pages/ours: 13 pages (background, a 12 MP photo, the month grid)
//    through the page renderer into JPEG print files; BM_Pages/peer: convert
//    composing the same background, photo (resized) and grid piece per page.
//
//   build/tools/bench/calendar/bench_calendar

#include "gui/skin/uskinfonts.h"
#include "plugin/common/model/upluginprojektpagelayout.h"
#include "plugin/common/render/upluginprojektpagelayoutprocessor.h"
#include "plugin/common/text/ulayouteditortextrenderer.h"
#include "plugin/kalender/model/ukalenderapplicationsettings.h"
#include "plugin/kalender/model/ukalenderpluginsettings.h"
#include "plugin/kalender/model/ukalenderprojektdefinition.h"
#include "plugin/kalender/render/ukalenderlayouteditorkalenderrenderer.h"
#include "plugin/kalender/render/ukalenderprojektpagelayoutprocessorkalender.h"

#include <QFile>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <cmath>

namespace bench_calendar {

using namespace pelvaro;

constexpr int kPageW = 4961;
constexpr int kPageH = 3508;
// Leaves 300 pixels free on the left and right (4961 - 300 - 4361 = 300) and starts 100 pixels
// below the photo, which ends at 200 + 1600 = 1800.
const QRect kGrid(300, 1900, 4361, 1500);
const QRect kPhoto(300, 200, 4361, 1600);
// The cell sizes fill kGrid exactly: 7 x 623 = 4361 across, and 120 for the header plus 6 x 230 =
// 1500 down. Change one of these numbers only together with the others.
constexpr int kCellW = 623;
constexpr int kCellH = 230;
constexpr int kHeaderH = 120;

QTemporaryDir &Folder()
{
    static QTemporaryDir dir;
    return dir;
}

void Fonts()
{
    // The static makes the fonts load once per process, however many benchmarks call this.
    // PELVARO_PROGRAM_DIR has to be a string literal, as it is joined with "/fonts" at compile
    // time.
    static const int fonts = TSkinFonts::Initialize(QStringLiteral(PELVARO_PROGRAM_DIR "/fonts"));
    (void)fonts;
}

// Parses the holidays on the first call and also installs them as the application's holiday
// source. The settings are static because their address is handed over there and has to stay valid
// afterwards. Set(0) is the Austrian set, the only one in the XML, and its four days lie in May
// 2027, the month of the grid benchmarks.
const TKalenderPluginSettings &Holidays()
{
    static TKalenderPluginSettings settings;
    static bool loaded = false;
    if (!loaded) {
        pugi::xml_document doc;
        doc.load_string(R"(<p><holidays><sets><set id="AT" title="Österreich" countryDefault="AT"/></sets><year>
            <holiday date="01.05.2027" sets="AT">Staatsfeiertag</holiday>
            <holiday date="06.05.2027" sets="AT">Christi Himmelfahrt</holiday>
            <holiday date="17.05.2027" sets="AT">Pfingstmontag</holiday>
            <holiday date="27.05.2027" sets="AT">Fronleichnam</holiday></year></holidays></p>)");
        settings.LoadHolidays(doc.document_element());
        TKalenderApplicationSettings::SetHolidaySourceForTests(&settings, QStringLiteral("AT"));
        loaded = true;
    }
    return settings;
}

TKalenderProjektPageLayoutKalenderFont Font(int size, TColor color)
{
    TKalenderProjektPageLayoutKalenderFont font;
    font.Name = QStringLiteral("Arial");
    font.Size = size;
    font.Color = color;
    return font;
}

// Describes the month grid for the calendar renderer. BM_Grid_peer repeats these offsets, point
// sizes and colours by hand, so a change here needs the same change there, or the two sides no
// longer draw the same picture.
TKalenderProjektPageLayoutKalenderArea GridArea(const QDate &month)
{
    TKalenderProjektPageLayoutKalenderArea area;
    area.Left = kGrid.x();
    area.Top = kGrid.y();
    area.Width = kGrid.width();
    area.Height = kGrid.height();
    area.Rowcols = 7;
    area.FullWeek = true;
    area.JahrMonat = month;
    area.WeekDayHeader.Width = kCellW;
    area.WeekDayHeader.Height = kHeaderH;
    area.WeekDayHeader.Weekday.Present = true;
    area.WeekDayHeader.Weekday.Scope = TKalenderProjektPageLayoutKalenderCellText::TScope::csHeader;
    area.WeekDayHeader.Weekday.Origin.Type = TKalenderProjektPageLayoutKalenderCellTextOrigin::TType::otHorizCenter;
    area.WeekDayHeader.Weekday.Origin.Y = 20;
    area.WeekDayHeader.Weekday.Font = Font(30, clBlack);
    auto &cell = area.Cell;
    cell.Width = kCellW;
    cell.Height = kCellH;
    cell.Day.Present = true;
    cell.Day.Origin.X = 20;
    cell.Day.Origin.Y = 10;
    cell.Day.Font = Font(42, clBlack);
    // TColor keeps red in the lowest byte: 0x000080 is a dark red, which the peer writes as
    // QColor(0x80, 0, 0).
    cell.Day.HolidayFont = Font(42, 0x000080);
    cell.Day.InactiveFont = Font(42, 0x909090);
    cell.HolidayName.Present = true;
    cell.HolidayName.Origin.X = 20;
    // The lower edge of the name, 10 pixels above the bottom of the 230 pixel cell. The peer gets
    // there by subtracting the font's descent from 220.
    cell.HolidayName.Origin.Y = 220;
    cell.HolidayName.Origin.Type = TKalenderProjektPageLayoutKalenderCellTextOrigin::TType::otBottomLeft;
    cell.HolidayName.Font = Font(14, 0x000080);
    cell.CalWeek.Present = true;
    // Only Monday cells carry the week number, so it appears once per row.
    cell.CalWeek.DayOfWeek = 1;
    cell.CalWeek.Origin.X = 600;
    cell.CalWeek.Origin.Y = 12;
    cell.CalWeek.Origin.Type = TKalenderProjektPageLayoutKalenderCellTextOrigin::TType::otTopRight;
    cell.CalWeek.Font = Font(12, 0x808080);
    TKalenderProjektPageLayoutKalenderBorder rect;
    rect.Style = TKalenderProjektPageLayoutKalenderBorder::TStyle::bsRect;
    rect.Visible = true;
    rect.Left = 4;
    rect.Top = 4;
    // Four pixels stay free on every side: 623 - 8 = 615 wide and 230 - 8 = 222 high.
    rect.Width = kCellW - 8;
    rect.Height = kCellH - 8;
    rect.Thick = 3;
    rect.Color = 0x808080;
    // Blue, green, red from the highest byte down, so this is the peer's QColor(0xE6, 0xEF, 0xF4).
    rect.BackColor = 0xF4EFE6;
    cell.Borders = {rect};
    return area;
}

void BM_Grid_ours(benchmark::State &state)
{
    // Fonts, holidays and the area description are ready before the loop; a round times only the
    // creation, filling and drawing of the bitmap.
    Fonts();
    TKalenderProjektDefinition definition;
    definition.AddHolidaySet(Holidays().Set(0));
    const auto area = GridArea(QDate(2027, 5, 1));
    for (auto _ : state) {
        QImage bitmap(area.Width, area.Height, QImage::Format_RGB32);
        // The background is the text renderer's key colour for "transparent" rather than white.
        // Filling it is part of the measured time, as it is in the peer.
        bitmap.fill(TLayoutEditorTextRenderer::GetTransparentColor());
        TKalenderLayoutEditorKalenderRenderer renderer;
        renderer.PrintMode = true;
        renderer.Execute(area, &definition, bitmap, 1);
        benchmark::DoNotOptimize(bitmap.constBits());
    }
}
BENCHMARK(BM_Grid_ours)->Unit(benchmark::kMillisecond);

// The same drawing written straight in QPainter: header names, 35 cells with a
// filled rectangle of three outlines, the day, the holiday name and the week.
void BM_Grid_peer(benchmark::State &state)
{
    Fonts();
    const QDate month(2027, 5, 1);
    const auto font = [](int points, bool bold) {
        QFont f(TSkinFonts::Substitute(QStringLiteral("Arial")));
        // Converts points to pixels at 96 dpi, rounded because setPixelSize takes whole numbers:
        // 42 points give 56 pixels, and 14 points give 18.67, so 19.
        f.setPixelSize(static_cast<int>(std::lround(points * 96.0 / 72.0)));
        f.setBold(bold);
        f.setStyleStrategy(QFont::NoAntialias);
        return f;
    };
    const QFont header = font(30, false), day = font(42, false), small = font(14, false), week = font(12, false);
    static const char *const names[] = {"Mo", "Di", "Mi", "Do", "Fr", "Sa", "So"};
    for (auto _ : state) {
        QImage bitmap(kGrid.width(), kGrid.height(), QImage::Format_RGB32);
        bitmap.fill(QColor(254, 254, 254));
        QPainter p(&bitmap);
        p.setRenderHint(QPainter::TextAntialiasing, false);
        p.setFont(header);
        p.setPen(Qt::black);
        for (int w = 0; w < 7; ++w)
            p.drawText(QRect(w * kCellW, 20, kCellW, kHeaderH), Qt::AlignHCenter | Qt::AlignTop, QString::fromLatin1(names[w]));
        // Goes back to the Monday on or before the first of the month. 1 May 2027 is a Saturday
        // (day 6), so 1 - 6 = -5 days leads to 26 April.
        const QDate first = month.addDays(1 - month.dayOfWeek());
        for (int i = 0; i < 35; ++i) {
            const QDate d = first.addDays(i);
            // Column from the remainder, row from the quotient: 1 May is i = 5 and lands at x = 5
            // x 623 = 3115, y = 120.
            const QRect cell((i % 7) * kCellW, kHeaderH + (i / 7) * kCellH, kCellW, kCellH);
            // Filled before the outlines are drawn, since the innermost outline runs over the edge
            // of this area and would otherwise be partly covered.
            p.fillRect(cell.adjusted(6, 6, -6, -6), QColor(0xE6, 0xEF, 0xF4));
            p.setPen(QColor(0x80, 0x80, 0x80));
            // Three outlines one pixel wide, at insets 4, 5 and 6, stand for the single border of
            // thickness 3 in GridArea.
            for (int k = 0; k < 3; ++k)
                p.drawRect(cell.adjusted(4 + k, 4 + k, -4 - k, -4 - k));
            // The month is tested first, so a Sunday belonging to a neighbouring month would be
            // grey, not red.
            p.setPen(d.month() != month.month() ? QColor(0x90, 0x90, 0x90)
                                                : d.dayOfWeek() == 7 ? QColor(0x80, 0, 0) : QColor(Qt::black));
            p.setFont(day);
            // drawText takes the baseline when given a point; adding the ascent makes the offset
            // 10 the top of the text.
            p.drawText(cell.topLeft() + QPoint(20, 10 + QFontMetrics(day).ascent()), QString::number(d.day()));
            const TKalenderFeiertag *holiday = Holidays().FindHoliday({Holidays().Set(0)}, d);
            // Null on days without a holiday, which is the case for most cells.
            if (holiday) {
                p.setFont(small);
                p.setPen(QColor(0x80, 0, 0));
                p.drawText(cell.topLeft() + QPoint(20, 220 - QFontMetrics(small).descent()), holiday->Name);
            }
            if (d.dayOfWeek() == 1) {
                p.setFont(week);
                p.setPen(QColor(0x80, 0x80, 0x80));
                // weekNumber() counts ISO weeks, which begin on Monday; the first row, from 26
                // April 2027, is KW 17.
                const QString text = QStringLiteral("KW %1").arg(d.weekNumber());
                // Subtracting the text's width puts its right edge at 600, matching the top right
                // origin in GridArea.
                p.drawText(cell.topLeft() + QPoint(600 - QFontMetrics(week).horizontalAdvance(text),
                                                   12 + QFontMetrics(week).ascent()), text);
            }
        }
        // The painter has to finish before the pixels are read.
        p.end();
        benchmark::DoNotOptimize(bitmap.constBits());
    }
}
BENCHMARK(BM_Grid_peer)->Unit(benchmark::kMillisecond);

// The background (a quarter of the page, as the templates draw them) and a 12 MP photo.
struct Sources
{
    QString background, photo, grid;
    Sources()
    {
        background = Folder().filePath(QStringLiteral("bg.jpg"));
        // 4961 / 4 and 3508 / 4 give 1240 x 877 in whole numbers. The proportions are therefore
        // not quite the page's, and the peer stretches the picture to the exact page size with
        // "!".
        QImage bg(kPageW / 4, kPageH / 4, QImage::Format_RGB32);
        bg.fill(QColor(0xF4, 0xEF, 0xE6));
        bg.save(background, "JPEG", 90);
        photo = Folder().filePath(QStringLiteral("photo.jpg"));
        // 4243 x 2828 is 11,999,204 pixels, close to 3:2.
        QImage image(4243, 2828, QImage::Format_RGB32);
        // The fixed seed yields the same noise, and so the same picture, in every run.
        QRandomGenerator random(12);
        for (int y = 0; y < image.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                const int n = static_cast<int>(random.bounded(12u));
                // One noise value for all three channels gives grey grain. At this size a channel
                // reaches at most 176 + 11 = 187, so the mask with 255 never wraps a value; a much
                // larger picture would show jumps in the gradient.
                line[x] = qRgb((x / 24 + n) & 255, (y / 16 + n) & 255, ((x + y) / 40 + n) & 255);
            }
        }
        image.save(photo, "JPEG", 92);
        // the grid piece the peer composes: the calendar itself, transparent where the key colour is
        grid = Folder().filePath(QStringLiteral("grid.png"));
        TKalenderProjektDefinition definition;
        definition.AddHolidaySet(Holidays().Set(0));
        // The piece needs an alpha channel, and PNG to keep it, so that the peer's background
        // shows through between the drawn parts.
        QImage piece(kGrid.width(), kGrid.height(), QImage::Format_ARGB32);
        piece.fill(Qt::transparent);
        TKalenderLayoutEditorKalenderRenderer renderer;
        renderer.PrintMode = true;
        // The peer puts this one May grid on all of its pages. It is drawn here once and untimed,
        // whereas BM_Pages_ours draws a different month on each page within the measured time.
        auto area = GridArea(QDate(2027, 5, 1));
        renderer.Execute(area, &definition, piece, 1);
        piece.save(grid, "PNG");
    }
    // The pictures are made on the first call. Both page benchmarks call this ahead of their
    // loops, which keeps the encoding out of the measured time.
    static Sources &Get()
    {
        static Sources s;
        return s;
    }
};

void BM_Pages_ours(benchmark::State &state)
{
    Fonts();
    Sources &sources = Sources::Get();
    TKalenderProjektDefinition definition;
    definition.Width = kPageW;
    definition.Height = kPageH;
    definition.Dpi = 300;
    definition.AddHolidaySet(Holidays().Set(0));
    TKalenderProjektPageLayoutProcessorKalender::Register();
    std::vector<std::unique_ptr<TKalenderProjektPageLayout>> pages;
    // The page descriptions are built once, before the loop; the rounds only render them.
    for (int i = 0; i < 13; ++i) {
        auto page = std::make_unique<TKalenderProjektPageLayout>();
        page->Id = QStringLiteral("E10");
        // Background.FileName below is a bare name; the file it means is the bg.jpg that Sources
        // wrote into this folder.
        page->Directory = Folder().path() + u'/';
        page->Sides[0]->Enabled = true;
        page->Sides[0]->LayoutId = page->Id;
        page->Sides[0]->Background.Id = QStringLiteral("bg");
        page->Sides[0]->Background.FileName = QStringLiteral("bg.jpg");
        auto image = std::make_unique<TPluginProjektPageLayoutImageArea>();
        image->Left = kPhoto.x();
        image->Top = kPhoto.y();
        image->Width = kPhoto.width();
        image->Height = kPhoto.height();
        image->FileName = sources.photo;
        // Scales the photo to the full width of its area at 3:2, which is higher than the area:
        // 4361 x 2 / 3 = 2907 against 1600.
        image->ImageSize = TImageSize(kPhoto.width(), kPhoto.width() * 2 / 3);
        // Centres the surplus height: -(2907 - 1600) / 2 = -653 in whole numbers, leaving 654
        // pixels to be cut at the bottom. This is the same crop as the peer's "^" with a centred
        // -extent.
        image->ImageTop = -(image->ImageSize.Height() - kPhoto.height()) / 2;
        page->AddArea(std::move(image), false);
        // January 2027 to January 2028, one month per page. The grid is added after the photo, the
        // order in which the peer composes them too.
        page->AddArea(std::make_unique<TKalenderProjektPageLayoutKalenderArea>(GridArea(QDate(2027, 1, 1).addMonths(i))), false);
        pages.push_back(std::move(page));
    }
    for (auto _ : state) {
        // Creating the output folder and the context is not timed; a new folder each round means
        // no earlier print files are in the way.
        state.PauseTiming();
        QTemporaryDir cut;
        TPluginProjektRenderContext context;
        context.CutDirectory = cut.path();
        context.ResizeProcessor = TImageResizeProcessor::StretchBlt;
        state.ResumeTiming();
        for (int i = 0; i < 13; ++i) {
            TPluginProjektPageLayoutRenderer renderer(context);
            // Pages count from 1, the vector from 0.
            renderer.PageCounter = i + 1;
            renderer.Execute(definition, *pages[static_cast<std::size_t>(i)], QStringLiteral("KAL2"), 1);
        }
    }
}
// One iteration is the whole set of 13 pages, so divide the reported time by 13 for a single page.
BENCHMARK(BM_Pages_ours)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_Pages_peer(benchmark::State &state)
{
    Sources &sources = Sources::Get();
    for (auto _ : state) {
        QTemporaryDir out;
        for (int i = 0; i < 13; ++i) {
            QProcess p;
            // Started without a shell, so the parentheses and "^" need no escaping. The
            // parentheses confine the photo's resize and crop to the photo. Gravity then has to go
            // from center to northwest, because the -geometry offsets are measured from the
            // gravity point and are meant to count from the page's top left corner, as kPhoto and
            // kGrid do.
            p.start(QStringLiteral("/usr/bin/convert"),
                    {sources.background, QStringLiteral("-resize"), QStringLiteral("%1x%2!").arg(kPageW).arg(kPageH),
                     QStringLiteral("("), sources.photo, QStringLiteral("-resize"),
                     QStringLiteral("%1x%2^").arg(kPhoto.width()).arg(kPhoto.height()), QStringLiteral("-gravity"),
                     QStringLiteral("center"), QStringLiteral("-extent"),
                     QStringLiteral("%1x%2").arg(kPhoto.width()).arg(kPhoto.height()), QStringLiteral(")"),
                     QStringLiteral("-gravity"), QStringLiteral("northwest"), QStringLiteral("-geometry"),
                     QStringLiteral("+%1+%2").arg(kPhoto.x()).arg(kPhoto.y()), QStringLiteral("-composite"),
                     sources.grid, QStringLiteral("-geometry"), QStringLiteral("+%1+%2").arg(kGrid.x()).arg(kGrid.y()),
                     QStringLiteral("-composite"), QStringLiteral("-density"), QStringLiteral("300"),
                     QStringLiteral("-quality"), QStringLiteral("90"), out.filePath(QStringLiteral("page%1.jpg").arg(i))});
            // Waits without a time limit, so the pages are converted one after another, each by
            // its own process whose start-up is part of the measured time.
            p.waitForFinished(-1);
            if (p.exitCode() != 0)
                state.SkipWithError("convert failed");
        }
    }
}
BENCHMARK(BM_Pages_peer)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace bench_calendar
