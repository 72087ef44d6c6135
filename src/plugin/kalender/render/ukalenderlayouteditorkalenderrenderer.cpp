/*
 * Draws a calendar area into an image whose size is the print size divided by scale: first the
 * title, then a grid of weekday names and days. Execute keeps the area, definition, scale and
 * width in members that the drawing methods read, so those methods depend on it having run. Cells
 * are numbered from 1, row by row, and the number alone decides a cell's place. In a cell, borders
 * come before texts, since a filled rectangle would cover them and its colour decides whether a
 * text's colour is readable. Drawing and the search for the largest font size share the same font
 * and placement methods.
 */
#include "ukalenderlayouteditorkalenderrenderer.h"

#include "plugin/common/text/ulayouteditortextrenderer.h"
#include "plugin/kalender/model/ukalenderapplicationsettings.h"
#include "plugin/kalender/model/ukalenderpluginsettings.h"
#include "plugin/kalender/model/ukalenderprojektdefinition.h"
#include "gui/skin/uskinfonts.h"
#include "gui/skin/uskinguicontrols.h"
#include "system/text/unumbers.h"
#include "system/uexception.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QRegion>

#include <algorithm>
#include <cmath>

namespace pelvaro {

namespace {

using TCellText = TKalenderProjektPageLayoutKalenderCellText;
using TOriginType = TKalenderProjektPageLayoutKalenderCellTextOrigin::TType;

int Scaled(int length, int scale)
{
    // Rounds to the nearest pixel, halves to the even number: 5 at scale 2 gives 2, 7 gives 4. The
    // scale must not be 0, which callers see to by checking it or by raising it to 1.
    return static_cast<int>(Numbers::RoundHalfEven(static_cast<double>(length) / scale));
}

int RoundHalf(double value)
{
    return static_cast<int>(Numbers::RoundHalfEven(value));
}

QColor Rgb(TColor color)
{
    return SkinValues::ToQColor(color);
}

// Where a band of n pixels starting at `start` begins so that it ends at
// `last` at the latest: moved back by what it would run over, as long as it
// then still begins at `first` or later; a band wider than that stays.
int KeptWithin(int start, int n, int first, int last)
{
    // A band of 3 pixels from 10 covers 10 to 12; with last 11 it runs over by 1 and moves to 9.
    // If first is 10 it has no room and stays at 10.
    const int over = start + n - 1 - last;
    if (over <= 0 || start - over < first)
        return start;
    return start - over;
}

} // namespace

// --- names --------------------------------------------------------------------------

namespace KalenderTexts {

// The names are fixed German words, independent of the system's language. UTF-16 text is used here
// because of the "ä" in "März"; the short names are plain ASCII. A month outside 1..12 gives an
// empty string.
QString LongMonthName(int month)
{
    static const char16_t *const names[] = {u"Januar", u"Februar", u"März", u"April", u"Mai", u"Juni",
                                           u"Juli", u"August", u"September", u"Oktober", u"November", u"Dezember"};
    return month >= 1 && month <= 12 ? QString::fromUtf16(names[month - 1]) : QString();
}

QString ShortMonthName(int month)
{
    static const char *const names[] = {"Jan", "Feb", "Mrz", "Apr", "Mai", "Jun",
                                        "Jul", "Aug", "Sep", "Okt", "Nov", "Dez"};
    return month >= 1 && month <= 12 ? QString::fromLatin1(names[month - 1]) : QString();
}

// Days count as in QDate::dayOfWeek, from 1 for Monday to 7 for Sunday; other numbers give an
// empty string.
QString ShortDayName(int day)
{
    static const char *const names[] = {"Mo", "Di", "Mi", "Do", "Fr", "Sa", "So"};
    return day >= 1 && day <= 7 ? QString::fromLatin1(names[day - 1]) : QString();
}

} // namespace KalenderTexts

// --- font picker ---------------------------------------------------------------------

bool TKalenderProjektPageLayoutKalenderFontPicker::IsHoliday(const QDate &date) const
{
    // Without a definition no date is a holiday, not even a Sunday.
    if (!date.isValid() || !Definition)
        return false;
    // A Sunday counts without asking the holiday sets.
    return date.dayOfWeek() == 7
        || TKalenderApplicationSettings::HolidaySettings().IsHoliday(Definition->HolidaySets, date);
}

const TKalenderProjektPageLayoutKalenderFont &
TKalenderProjektPageLayoutKalenderFontPicker::GetFont(const TCellText &text, int weekday, const QDate &date,
                                                       const QDate &month) const
{
    // This test comes first, so a holiday outside the month shown gets the inactive font as well.
    // The month is its first day, and one month on less one day is its last: 1.2.2008 gives
    // 29.2.2008. The font returned may be undefined; DrawCell then leaves the text out.
    if (date.isValid() && month.isValid()
        && (date < month || date > month.addMonths(1).addDays(-1)))
        return text.InactiveFont;
    // Weekday names have no date, so for them the column number tells that it is Sunday.
    if (IsHoliday(date) || (!date.isValid() && weekday == 7))
        return text.HolidayFont.IsDefined() ? text.HolidayFont : text.Font;
    return text.Font;
}

// --- cell borders ------------------------------------------------------------------------

void TKalenderLayoutEditorKalenderCellBorderRenderer::DrawBorders(
    const std::vector<TKalenderProjektPageLayoutKalenderBorder> &borders, int scale, QPainter &painter,
    const QRect &cell, const QDate &date)
{
    using TContext = TKalenderProjektPageLayoutKalenderBorder::TContext;
    for (const auto &border : borders) {
        if (!border.Visible)
            continue;
        // Cells without a date, those of the weekday names, get only the borders for all cells.
        // The other two contexts look at the cell's own date: a Sunday, or the last day of its
        // month, also when that month is the neighbouring one.
        const bool applies = border.Context == TContext::bcAll
            || (border.Context == TContext::bcEndOfWeek && date.isValid() && date.dayOfWeek() == 7)
            || (border.Context == TContext::bcEndOfMonth && date.isValid() && date.day() == date.daysInMonth());
        if (!applies)
            continue;
        DrawBorder(border, scale, painter, cell);
        if (border.Style == TKalenderProjektPageLayoutKalenderBorder::TStyle::bsRect) {
            RectDrawn = true;
            LastBackColor = Rgb(border.BackColor);
        }
    }
}

void TKalenderLayoutEditorKalenderCellBorderRenderer::DrawBorder(const TKalenderProjektPageLayoutKalenderBorder &border,
                                                                 int scale, QPainter &painter, const QRect &cell)
{
    // Saved and restored so that the clip and the render settings do not reach the next border or
    // the texts.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    // The clip reaches one pixel beyond the cell on each side, so a line on the edge shared with
    // the neighbour can still be drawn.
    painter.setClipRect(cell.adjusted(-1, -1, 1, 1));
    // Rounded up so that a thin line does not vanish in a small preview: thickness 1 at scale 10
    // is 0.1 and gives 1 pixel. Only thickness 0 gives no line.
    const int n = static_cast<int>(std::ceil(static_cast<double>(border.Thick) / scale));
    const int l = Scaled(border.Left, scale);
    const int t = Scaled(border.Top, scale);
    // These are end points, not sizes, and the QRect built from two corners includes both: a width
    // of 100 at scale 10 covers 11 pixels, and a width of 0 still covers one.
    const int r = l + Scaled(border.Width, scale);
    const int b = t + Scaled(border.Height, scale);
    const int x0 = cell.left();
    const int y0 = cell.top();
    const QColor color = Rgb(border.Color);
    if (border.Style == TKalenderProjektPageLayoutKalenderBorder::TStyle::bsRect) {
        QColor fill = Rgb(border.BackColor);
        // In print a translucent fill is not blended: any alpha but 255 is replaced by the one
        // transparent colour. On the screen the alpha is used, limited to 0..255 because loading
        // does not limit it.
        if (border.BackAlpha != 255) {
            if (PrintMode)
                fill = TLayoutEditorTextRenderer::GetTransparentColor();
            else
                fill.setAlpha(std::clamp(border.BackAlpha, 0, 255));
        }
        // The n outlines step one pixel inwards each: together they are the band
        // of depth n inside the outer rectangle, drawn as one shape; the fill
        // covers the rectangle inside the innermost outline.
        const QRect outer = QRect(QPoint(x0 + l, y0 + t), QPoint(x0 + r, y0 + b)).normalized();
        // The fill reaches under the innermost outline, so no gap can show between them. With n =
        // 3 an outer width of 20 gives a fill of 16 and a hole of 14, and the band then paints
        // over the outermost pixels of the fill.
        const int inner = std::max(n - 1, 0);
        const QRect area = outer.adjusted(inner, inner, -inner, -inner);
        if (area.isValid()) {
            // In print the fill replaces the pixels below it instead of mixing with them; the
            // normal mode has to be back before the outline is drawn.
            if (PrintMode)
                painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.fillRect(area, fill);
            painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        }
        if (n > 0) {
            QRegion band(outer);
            const QRect hole = outer.adjusted(n, n, -n, -n);
            // When the outline is too thick to leave a hole, the whole rectangle takes the
            // outline's colour.
            if (hole.isValid())
                band -= QRegion(hole);
            for (const QRect &part : band)
                painter.fillRect(part, color);
        }
    } else if (n > 0 && border.Width >= border.Height) {
        // n horizontal lines, one below the other; a line that would run past
        // the last row it may draw on (one beyond the cell, where the next week
        // begins; the area's own bottom edge under the last week) moves up by
        // as much when the cell has room for it, so it keeps its thickness in
        // every week
        const int top = KeptWithin(y0 + t, n, cell.top(), std::min(cell.bottom() + 1, painter.device()->height() - 1));
        // Which way a line runs follows from its longer extent, equal ones counting as horizontal.
        // Only the width is used for its length, and the thickness comes from n, not from Height.
        // A negative width is turned round by normalized.
        painter.fillRect(QRect(QPoint(x0 + l, top), QPoint(x0 + r, top + n - 1)).normalized(), color);
    } else if (n > 0) {
        // n vertical lines side by side, kept within the cell likewise
        const int left = KeptWithin(x0 + l, n, cell.left(), std::min(cell.right() + 1, painter.device()->width() - 1));
        // Reached when Height is greater than Width; here Height gives the length.
        painter.fillRect(QRect(QPoint(left, y0 + t), QPoint(left + n - 1, y0 + b)).normalized(), color);
    }
    painter.restore();
}

// --- renderer ------------------------------------------------------------------------------

QColor TKalenderLayoutEditorKalenderRenderer::GetContrastColor(const QColor &reference)
{
    // Brightness is judged by red plus twice green, and blue does not count: yellow gives 765 and
    // so black text, pure blue 0 and so white. A grey of 127 gives 381 and white, a grey of 128
    // gives 384 and black.
    return reference.red() + 2 * reference.green() < 384 ? QColor(Qt::white) : QColor(Qt::black);
}

QString TKalenderLayoutEditorKalenderRenderer::TitleText(TKalenderProjektPageLayoutKalenderTitle::TContent content,
                                                         const QDate &month)
{
    using TContent = TKalenderProjektPageLayoutKalenderTitle::TContent;
    if (!month.isValid())
        return QString();
    switch (content) {
    case TContent::tcMonth:
        return KalenderTexts::LongMonthName(month.month());
    case TContent::tcMonthYear:
        return KalenderTexts::LongMonthName(month.month()) + u' ' + QString::number(month.year());
    case TContent::tcYear:
        break;
    }
    // Twelve months from January stay within one year, so January 2008 gives "2008"; from any
    // other month they run into the next, so March 2008 gives "2008 / 2009".
    const QString year = QString::number(month.year()).rightJustified(4, u'0');
    if (month.month() == 1)
        return year;
    return year + QStringLiteral(" / ") + QString::number(month.year() + 1).rightJustified(4, u'0');
}

bool TKalenderLayoutEditorKalenderRenderer::IsHoliday(const QDate &date) const
{
    // Asks the font picker, so a holiday's name and its font follow the same rule.
    return TKalenderProjektPageLayoutKalenderFontPicker(m_definition).IsHoliday(date);
}

void TKalenderLayoutEditorKalenderRenderer::Execute(const TKalenderProjektPageLayoutKalenderArea &area,
                                                    const TKalenderProjektDefinition *definition, QImage &bitmap,
                                                    int scale)
{
    // The scale and the number of columns are checked before anything is painted, as DrawCell
    // divides by both. The title is drawn without regard to the cells; an area without a month
    // gets no grid.
    PELVARO_TRY
    {
        if (scale < 1)
            throw Exception(Format("Scale %d is not a divisor", scale));
        static const int fonts = TSkinFonts::Initialize();
        (void)fonts;
        m_area = &area;
        m_definition = definition;
        m_scale = scale;
        m_width = bitmap.width();
        const bool cells = area.Cell.HasSize() || area.WeekDayHeader.HasSize();
        if (cells && area.Rowcols <= 0)
            throw Exception(Format("Rowcols %d: a calendar with cells needs at least one cell a row", area.Rowcols));
        const QDate month = area.JahrMonat;
        QPainter painter(&bitmap);
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setRenderHint(QPainter::TextAntialiasing, !PrintMode);

        if (area.Title.Present) {
            // The spaces count in the text's width, so they keep a title a little away from the
            // point it is aligned to.
            const QString text = u' ' + TitleText(area.Title.Content, month) + u' ';
            DrawText(painter, text, area.Title.Origin, QRect(0, 0, bitmap.width(), bitmap.height()), Rgb(area.Color),
                     area.Title.Font);
        }
        if (!month.isValid())
            return;

        int headerHeight = 0;
        if (area.WeekDayHeader.HasSize() && area.FullWeek && area.Rowcols == 7) {
            // Only with full weeks and seven columns does a column stand for one weekday. These
            // cells take numbers 1 to 7 at height 0, and their height, still in print pixels, then
            // moves the day grid down.
            for (int w = 1; w <= 7; ++w)
                DrawCell(painter, w, 0, w, QDate(), true, area.WeekDayHeader);
            headerHeight = area.WeekDayHeader.Height;
        }
        if (!area.Cell.HasSize())
            return;
        int i = 1;
        if (area.FullWeek && area.Rowcols == 7
            && area.Cell.Weekday.Scope == TCellText::TScope::csHeader) {
            // Here the names take the first row of the day grid itself: i goes on to 8, so the
            // days start in the second row.
            for (int w = 1; w <= 7; ++w)
                DrawCell(painter, i++, headerHeight, w, QDate(), true, area.Cell);
        }
        if (area.FullWeek) {
            // Starts on the Monday of the week that holds the 1st. 1.1.2008 is a Tuesday, so one
            // cell, 31.12.2007, comes before it; a month that starts on a Monday gets none.
            for (QDate d = month.addDays(1 - month.dayOfWeek()); d < month; d = d.addDays(1)) {
                if (area.EmptyCellBorder)
                    DrawCell(painter, i, headerHeight, d.dayOfWeek(), d, false, area.Cell);
                // The number moves on even when the cell is not drawn, otherwise the 1st would
                // slip out of its weekday's column.
                ++i;
            }
        }
        const QDate next = month.addMonths(1);
        for (QDate d = month; d < next; d = d.addDays(1))
            DrawCell(painter, i++, headerHeight, d.dayOfWeek(), d, false, area.Cell);
        if (area.FullWeek && area.EmptyCellBorder && next.dayOfWeek() != 1) {
            // Fills the last week up to Sunday: after January 2008 the next month starts on a
            // Friday, which gives 1.2. to 3.2. When it starts on a Monday the last week is already
            // full, and without the test above a whole extra week would follow.
            const QDate sunday = next.addDays(7 - next.dayOfWeek());
            for (QDate d = next; d <= sunday; d = d.addDays(1))
                DrawCell(painter, i++, headerHeight, d.dayOfWeek(), d, false, area.Cell);
        }
    }
    PELVARO_RETHROW("%s.Execute", ClassName())
}

void TKalenderLayoutEditorKalenderRenderer::RenderToBitmap(const TKalenderProjektPageLayoutKalenderArea &area,
                                                           const TKalenderProjektDefinition *definition,
                                                           QImage &bitmap, int scale)
{
    // Drawing happens on an RGB32 copy that replaces the bitmap only at the end, in the bitmap's
    // former format. If Execute raises, the bitmap stays as it was.
    QImage work = bitmap.convertToFormat(QImage::Format_RGB32);
    Execute(area, definition, work, scale);
    bitmap = work.convertToFormat(bitmap.format());
}

void TKalenderLayoutEditorKalenderRenderer::DrawCell(QPainter &painter, int index, int headerHeight, int weekday,
                                                     const QDate &date, bool header,
                                                     const TKalenderProjektPageLayoutKalenderCell &cell)
{
    const TKalenderProjektPageLayoutKalenderArea &area = *m_area;
    // Cell 9 of a grid with 7 columns is in row 1, column 1, both counted from 0.
    const int row = (index - 1) / area.Rowcols;
    const int column = (index - 1) % area.Rowcols;
    // Every edge of the grid is its place in print pixels scaled down on its
    // own (never rounded up), so the cells' roundings do not add up: a grid
    // that fits its area in print fits the area's bitmap at every scale.
    const auto edge = [this](qint64 print) { return static_cast<int>(print / m_scale); };
    int x0 = 0;
    if (cell.Alignment == TKalenderProjektPageLayoutKalenderCell::TAlignment::caHorizCenter) {
        // A row that could hold more cells than the month has days is centred by the days: with 31
        // columns and 29 days of 30 pixels in a bitmap 1000 wide at scale 1, the row is 870 wide
        // and starts at 65.
        const int n = std::min(area.JahrMonat.daysInMonth(), area.Rowcols);
        x0 = RoundHalf(m_width / 2.0 - edge(qint64(n) * cell.Width) / 2.0);
    }
    // The right edge is computed as the next column's left edge, so neighbours meet without gap or
    // overlap while their widths may differ by a pixel: a width of 25 at scale 10 puts the edges
    // at 0, 2, 5 and 7. The products are taken in 64 bits so that large lengths do not overflow.
    const int left = x0 + edge(qint64(column) * cell.Width);
    const int right = x0 + edge(qint64(column + 1) * cell.Width);
    const int top = edge(headerHeight + qint64(row) * cell.Height);
    const int bottom = edge(headerHeight + qint64(row + 1) * cell.Height);
    const QRect rect(left, top, right - left, bottom - top);
    if (OnCellDrawn)
        OnCellDrawn(index, date, header, rect);

    QColor reference = Rgb(area.Color);
    // A new border renderer for each cell, so a rectangle drawn in one cell does not count in the
    // next.
    TKalenderLayoutEditorKalenderCellBorderRenderer borders(PrintMode);
    borders.DrawBorders(cell.Borders, m_scale, painter, rect, date);
    if (borders.RectDrawn)
        reference = borders.LastBackColor;

    const TKalenderProjektPageLayoutKalenderFontPicker picker(m_definition);
    const QDate &month = area.JahrMonat;
    // Gives the font to draw with, or null when the text is absent, belongs to the other kind of
    // cell, or has no defined font for this day. The pointer leads into the area itself, not to a
    // temporary.
    auto drawable = [&](const TCellText &text) -> const TKalenderProjektPageLayoutKalenderFont * {
        if (!text.Present || (text.Scope == TCellText::TScope::csHeader) != header)
            return nullptr;
        const TKalenderProjektPageLayoutKalenderFont &font = picker.GetFont(text, weekday, date, month);
        return font.IsDefined() ? &font : nullptr;
    };
    if (const auto *font = drawable(cell.Weekday))
        DrawText(painter, KalenderTexts::ShortDayName(weekday), cell.Weekday.Origin, rect, reference, *font);
    if (date.isValid())
        if (const auto *font = drawable(cell.Day))
            DrawText(painter, QString::number(date.day()), cell.Day.Origin, rect, reference, *font);
    // Sundays pass this test too, also those no set has a name for; an empty name is then skipped
    // by DrawText.
    if (date.isValid() && IsHoliday(date))
        if (const auto *font = drawable(cell.HolidayName)) {
            QString name;
            if (m_definition)
                TKalenderApplicationSettings::HolidaySettings().GetHolidayName(m_definition->HolidaySets, name, date);
            DrawText(painter, name, cell.HolidayName.Origin, rect, reference, *font);
        }
    // DayOfWeek 0 puts the week on every day, 1 only on Mondays. The number is the ISO week, so
    // 31.12.2007 already shows "KW 1".
    if (date.isValid() && (cell.CalWeek.DayOfWeek == 0 || cell.CalWeek.DayOfWeek == weekday))
        if (const auto *font = drawable(cell.CalWeek))
            DrawText(painter, QStringLiteral("KW %1").arg(date.weekNumber()), cell.CalWeek.Origin, rect, reference,
                     *font);
}

QFont TKalenderLayoutEditorKalenderRenderer::TextFont(const TKalenderProjektPageLayoutKalenderFont &font, int scale,
                                                      bool printMode)
{
    static const int fonts = TSkinFonts::Initialize();
    (void)fonts;
    // Rounded twice, first to whole points, then to pixels: size 100 at scale 10 is 10 points,
    // 13.3 pixels and so 13. The pixel size is kept at 1 or more because QFont does not accept 0.
    const int points = Scaled(font.Size, std::max(scale, 1));
    QFont qfont(TSkinFonts::Substitute(font.Name));
    // points at 96 dpi, whatever the bitmap's density
    qfont.setPixelSize(std::max(1, RoundHalf(points * 96.0 / 72.0)));
    qfont.setBold(font.Styles & fsBold);
    qfont.setItalic(font.Styles & fsItalic);
    qfont.setUnderline(font.Styles & fsUnderline);
    qfont.setStyleStrategy(printMode ? QFont::NoAntialias : QFont::PreferAntialias);
    qfont.setHintingPreference(QFont::PreferNoHinting);
    return qfont;
}

QRect TKalenderLayoutEditorKalenderRenderer::TextPlace(const QString &text,
                                                       const TKalenderProjektPageLayoutKalenderCellTextOrigin &origin,
                                                       const QRect &rect, const QFont &font, int scale)
{
    // The origin is measured from the top-left corner of rect for every type; the type says which
    // corner of the text lies on it. A text of 30 by 12 with a bottom-right origin at 100, 50 and
    // scale 1 starts at 70, 38. Centred text ignores X but still uses Y.
    const QFontMetrics metrics(font);
    const int tw = metrics.horizontalAdvance(text);
    const int th = metrics.height();
    const int x = Scaled(origin.X, std::max(scale, 1));
    const int y = Scaled(origin.Y, std::max(scale, 1));
    QPoint at;
    switch (origin.Type) {
    case TOriginType::otTopLeft: at = QPoint(x, y); break;
    case TOriginType::otTopRight: at = QPoint(x - tw, y); break;
    case TOriginType::otHorizCenter: at = QPoint(RoundHalf(rect.width() / 2.0 - tw / 2.0), y); break;
    case TOriginType::otBottomLeft: at = QPoint(x, y - th); break;
    case TOriginType::otBottomRight: at = QPoint(x - tw, y - th); break;
    }
    return QRect(rect.topLeft() + at, QSize(tw, th));
}

// Gives the largest offered size at which the texts stay inside the box at every given scale, or 0
// when even the smallest does not fit. The width is checked only with across set. With no texts,
// or no scale of 1 or more, nothing can fail and the last size tried is returned.
int TKalenderLayoutEditorKalenderRenderer::LargestFittingSize(
    const TKalenderProjektPageLayoutKalenderFont &font, const TKalenderProjektPageLayoutKalenderCellTextOrigin &origin,
    QSize box, const QStringList &texts, const std::vector<int> &scales, bool across)
{
    // Down, every text of a font is as high as the next: one of them tells.
    const QStringList measured = across || texts.isEmpty() ? texts : QStringList{texts.front()};
    const auto fits = [&](int size) {
        TKalenderProjektPageLayoutKalenderFont sized = font;
        sized.Size = size;
        for (const int scale : scales) {
            if (scale < 1)
                continue;
            // the smallest the box comes out at this scale (its edges are
            // scaled down each on its own)
            const QRect rect(0, 0, box.width() / scale, box.height() / scale);
            // Scale 1 is measured with the print font, the others with the screen font, since the
            // two differ in smoothing.
            const QFont qfont = TextFont(sized, scale, scale == 1);
            for (const QString &text : measured) {
                const QRect place = TextPlace(text, origin, rect, qfont, scale);
                // Compared by sums, so a text exactly as high as the box still fits.
                if (place.top() < rect.top() || place.top() + place.height() > rect.top() + rect.height())
                    return false;
                if (across && (place.left() < rect.left() || place.left() + place.width() > rect.left() + rect.width()))
                    return false;
            }
            // The pixels each text covers may reach a row beyond the font's
            // height at some sizes (a descender, an accent): every text whole.
            const QFontMetrics metrics(qfont);
            for (const QString &text : texts) {
                const QRect place = TextPlace(text, origin, rect, qfont, scale);
                // The bounding rectangle is relative to the baseline, so the ascent is added to
                // bring it to the place's top edge.
                const QRect ink = metrics.boundingRect(text).translated(place.left(), place.top() + metrics.ascent());
                if (ink.top() < rect.top() || ink.bottom() > rect.bottom())
                    return false;
                if (across && (ink.left() < rect.left() || ink.right() > rect.right()))
                    return false;
            }
        }
        return true;
    };
    // Sizes as the settings dialog offers them: steps of 5.
    int fitting = 0;
    // Stops at the first size that fails; larger ones are not tried.
    for (int size = 5; size <= kLargestOfferedSize && fits(size); size += 5)
        fitting = size;
    return fitting;
}

void TKalenderLayoutEditorKalenderRenderer::DrawText(QPainter &painter, const QString &text,
                                                     const TKalenderProjektPageLayoutKalenderCellTextOrigin &origin,
                                                     const QRect &rect, const QColor &reference,
                                                     const TKalenderProjektPageLayoutKalenderFont &font)
{
    // A size that rounds to 0 points is left out rather than drawn one pixel high: size 4 at scale
    // 10 gives nothing.
    const int points = Scaled(font.Size, m_scale);
    if (text.isEmpty() || points <= 0)
        return;
    const QFont qfont = TextFont(font, m_scale, PrintMode);

    QColor color = Rgb(font.Color);
    // A colour too close to the ground gives way to black or white, whichever stands out.
    if (TGraphicTools::IsSimilarColor(color, reference, 128))
        color = GetContrastColor(reference);

    const QRect place = TextPlace(text, origin, rect, qfont, m_scale);
    if (OnTextDrawn)
        OnTextDrawn(text, place, color);
    painter.save();
    // The clip keeps the text inside its cell or area, while TextDontClip lets strokes that reach
    // beyond the measured place still show.
    painter.setClipRect(rect);
    painter.setFont(qfont);
    painter.setPen(color);
    painter.drawText(place, Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, text);
    painter.restore();
}

} // namespace pelvaro
