#pragma once

// Draws a calendar area into a bitmap: its title, an optional row of weekday
// headers and the cells of its month with day numbers, weekday names, holiday
// names, calendar weeks and cell borders. The layout editor draws it over the
// page on screen, the print path at print size, the settings dialog in its
// preview.
//
// Lengths of the model are print pixels; drawn at scale n (one bitmap pixel
// for n print pixels) a length L becomes Round(L / n), halves to even, a line
// Ceil(Thick / n) pixels. Texts are laid out at 96 dpi in the bundled fonts.
// In print mode nothing is smoothed and translucent fills become the key
// colour RGB(254, 254, 254), so no printed pixel is a blend with it.
// Month and weekday names are German, whatever the process locale.

#include "plugin/kalender/model/ukalenderprojektpagelayoutkalenderarea.h"

#include <QColor>
#include <QDate>
#include <QImage>
#include <QRect>
#include <QFont>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class QPainter;

namespace pelvaro {

class TKalenderProjektDefinition;

namespace KalenderTexts {
// "Januar" ... "Dezember" for 1..12.
QString LongMonthName(int month);
// "Jan", "Feb", "Mrz", ... "Dez" for 1..12.
QString ShortMonthName(int month);
// "Mo" ... "So" for 1..7 (Monday..Sunday).
QString ShortDayName(int day);
} // namespace KalenderTexts

// What a cell's text is drawn with.
class TKalenderProjektPageLayoutKalenderFontPicker
{
public:
    explicit TKalenderProjektPageLayoutKalenderFontPicker(const TKalenderProjektDefinition *definition)
        : Definition(definition)
    {
    }
    // A date outside the month: the inactive font (defined or not); a holiday,
    // or a header cell of Sunday: the holiday font when defined; else the normal one.
    const TKalenderProjektPageLayoutKalenderFont &GetFont(const TKalenderProjektPageLayoutKalenderCellText &text,
                                                          int weekday, const QDate &date, const QDate &month) const;
    // A Sunday or a holiday of the definition's sets; never without a date or a definition.
    bool IsHoliday(const QDate &date) const;

    const TKalenderProjektDefinition *Definition;
};

class TKalenderLayoutEditorKalenderCellBorderRenderer
{
public:
    explicit TKalenderLayoutEditorKalenderCellBorderRenderer(bool printMode) : PrintMode(printMode) {}
    // The visible borders that apply to the cell's date, in list order.
    void DrawBorders(const std::vector<TKalenderProjektPageLayoutKalenderBorder> &borders, int scale,
                     QPainter &painter, const QRect &cell, const QDate &date);
    void DrawBorder(const TKalenderProjektPageLayoutKalenderBorder &border, int scale, QPainter &painter,
                    const QRect &cell);

    bool PrintMode;
    bool RectDrawn = false;
    QColor LastBackColor;
};

class TKalenderLayoutEditorKalenderRenderer
{
public:
    QString ClassName() const { return QStringLiteral("TKalenderLayoutEditorKalenderRenderer"); }

    // Draws into a 32-bit bitmap; pixels where nothing is drawn keep their
    // content. Failures become "%s.Execute".
    void Execute(const TKalenderProjektPageLayoutKalenderArea &area, const TKalenderProjektDefinition *definition,
                 QImage &bitmap, int scale);
    // The same on a 24-bit bitmap, through a 32-bit copy.
    void RenderToBitmap(const TKalenderProjektPageLayoutKalenderArea &area,
                        const TKalenderProjektDefinition *definition, QImage &bitmap, int scale);

    // The font a text is drawn with at a scale, and where it stands in rect.
    static QFont TextFont(const TKalenderProjektPageLayoutKalenderFont &font, int scale, bool printMode);
    static QRect TextPlace(const QString &text, const TKalenderProjektPageLayoutKalenderCellTextOrigin &origin,
                           const QRect &rect, const QFont &font, int scale);
    // The largest size in steps of 5 (up to kLargestOfferedSize) at which each
    // of the texts, drawn from origin in a box of the given print size, stands
    // whole in the box's height (and width, across) at each of the scales; 0
    // when not even 5 does.
    static constexpr int kLargestOfferedSize = 999 * 5;
    static int LargestFittingSize(const TKalenderProjektPageLayoutKalenderFont &font,
                                  const TKalenderProjektPageLayoutKalenderCellTextOrigin &origin, QSize box,
                                  const QStringList &texts, const std::vector<int> &scales, bool across);

    // White for a dark reference (R + 2G below 384), else black.
    static QColor GetContrastColor(const QColor &reference);
    // The title's text for the month.
    static QString TitleText(TKalenderProjektPageLayoutKalenderTitle::TContent content, const QDate &month);

    bool PrintMode = false;
    // Tests: told of every cell drawn (index from 1, date or null, header scope).
    std::function<void(int index, const QDate &date, bool header, const QRect &rect)> OnCellDrawn;
    // Tests: told of every text drawn, with its place and colour.
    std::function<void(const QString &text, const QRect &rect, const QColor &color)> OnTextDrawn;

private:
    void DrawCell(QPainter &painter, int index, int headerHeight, int weekday, const QDate &date, bool header,
                  const TKalenderProjektPageLayoutKalenderCell &cell);
    void DrawText(QPainter &painter, const QString &text, const TKalenderProjektPageLayoutKalenderCellTextOrigin &origin,
                  const QRect &rect, const QColor &reference, const TKalenderProjektPageLayoutKalenderFont &font);
    bool IsHoliday(const QDate &date) const;

    const TKalenderProjektPageLayoutKalenderArea *m_area = nullptr;
    const TKalenderProjektDefinition *m_definition = nullptr;
    int m_scale = 1;
    int m_width = 0;
};

} // namespace pelvaro
