#pragma once

// A calendar area of a page layout: a rectangle in which the station draws a
// month grid, a month title or a year title. All sizes and offsets are print
// pixels of the page, measured from the top-left corner of the enclosing cell
// (or of the area for the title). The pieces read and write themselves inside
// the "kalenderarea" element; what a piece does not hold is not written, so a
// template comes back byte for byte.

#include "plugin/common/model/upluginprojektpagelayoutarea.h"

#include <QDate>
#include <QString>
#include <vector>

namespace pelvaro {

class TKalenderProjektPageLayoutKalenderCellTextOrigin
{
public:
    enum class TType { otTopLeft, otTopRight, otHorizCenter, otBottomLeft, otBottomRight };

    QString ClassName() const { return QStringLiteral("TKalenderProjektPageLayoutKalenderCellTextOrigin"); }
    void Load(const pugi::xml_node &node);
    void Save(const pugi::xml_node &node) const;
    void Assign(const TKalenderProjektPageLayoutKalenderCellTextOrigin &other) { *this = other; }

    int X = 0;
    int Y = 0;
    TType Type = TType::otTopLeft;
};

class TKalenderProjektPageLayoutKalenderFont
{
public:
    QString ClassName() const { return QStringLiteral("TKalenderProjektPageLayoutKalenderFont"); }
    // "name", "size", "color" required, "styles" optional (bold, italic,
    // underline found as parts of the text, letter case counting).
    void Load(const pugi::xml_node &node);
    void Save(const pugi::xml_node &node) const;
    void Assign(const TKalenderProjektPageLayoutKalenderFont &other) { *this = other; }
    bool IsDefined() const { return !Name.isEmpty(); }

    QString Name;
    int Size = 0;      // points at print scale
    TColor Color = clBlack;
    unsigned Styles = 0; // TFontStyle bits: bold, italic, underline
};

class TKalenderProjektPageLayoutKalenderCellText
{
public:
    enum class TScope { csBody, csHeader };

    QString ClassName() const { return QStringLiteral("TKalenderProjektPageLayoutKalenderCellText"); }
    void Load(const pugi::xml_node &node);
    void Save(const pugi::xml_node &node) const;
    void Assign(const TKalenderProjektPageLayoutKalenderCellText &other) { *this = other; }

    bool Present = false;
    TScope Scope = TScope::csBody;
    int DayOfWeek = 0; // 0 every day, 1..7 Monday..Sunday
    TKalenderProjektPageLayoutKalenderCellTextOrigin Origin;
    TKalenderProjektPageLayoutKalenderFont Font;
    TKalenderProjektPageLayoutKalenderFont HolidayFont;
    TKalenderProjektPageLayoutKalenderFont InactiveFont;
};

class TKalenderProjektPageLayoutKalenderBorder
{
public:
    enum class TStyle { bsLine, bsRect };
    enum class TContext { bcAll, bcEndOfWeek, bcEndOfMonth };

    QString ClassName() const { return QStringLiteral("TKalenderProjektPageLayoutKalenderBorder"); }
    void Load(const pugi::xml_node &node);
    void Save(const pugi::xml_node &node) const;
    void Assign(const TKalenderProjektPageLayoutKalenderBorder &other) { *this = other; }

    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
    int Thick = 1;
    TColor Color = clBlack;
    TColor BackColor = clWhite;
    int BackAlpha = 255;
    TStyle Style = TStyle::bsLine;
    bool Visible = false;
    TContext Context = TContext::bcAll;
};

class TKalenderProjektPageLayoutKalenderCell
{
public:
    enum class TAlignment { caLeft, caHorizCenter };

    QString ClassName() const { return QStringLiteral("TKalenderProjektPageLayoutKalenderCell"); }
    void Load(const pugi::xml_node &node);
    void Save(const pugi::xml_node &node) const;
    void Assign(const TKalenderProjektPageLayoutKalenderCell &other) { *this = other; }
    bool HasSize() const { return Width != 0 || Height != 0; }

    int Width = 0;
    int Height = 0;
    TAlignment Alignment = TAlignment::caLeft;
    TKalenderProjektPageLayoutKalenderCellText Day;
    TKalenderProjektPageLayoutKalenderCellText Weekday;
    TKalenderProjektPageLayoutKalenderCellText HolidayName;
    TKalenderProjektPageLayoutKalenderCellText CalWeek;
    std::vector<TKalenderProjektPageLayoutKalenderBorder> Borders;
};

class TKalenderProjektPageLayoutKalenderTitle
{
public:
    enum class TContent { tcYear, tcMonth, tcMonthYear };

    QString ClassName() const { return QStringLiteral("TKalenderProjektPageLayoutKalenderTitle"); }
    void Load(const pugi::xml_node &node);
    void Save(const pugi::xml_node &node) const;
    void Assign(const TKalenderProjektPageLayoutKalenderTitle &other) { *this = other; }

    bool Present = false;
    TContent Content = TContent::tcYear;
    TKalenderProjektPageLayoutKalenderCellTextOrigin Origin;
    TKalenderProjektPageLayoutKalenderFont Font;
};

class TKalenderProjektPageLayoutKalenderArea : public TPluginProjektPageLayoutArea
{
public:
    QString ClassName() const override { return QStringLiteral("TKalenderProjektPageLayoutKalenderArea"); }
    std::unique_ptr<TPluginProjektPageLayoutArea> Create() const override;
    void LoadFromXml(const pugi::xml_node &node) override;
    void SaveToXml(const pugi::xml_node &node) const override;
    void Assign(const TPluginProjektPageLayoutArea &source) override;
    // Calendar areas have no content to hand on: "%s.AssignContent: method not supported".
    void AssignContent(const TPluginProjektPageLayoutArea &source) override;
    void ClearContent() override {}
    bool HasContent() const override { return true; }

    int Rowcols = 0;
    bool FullWeek = false;
    bool EmptyCellBorder = true;
    QDate JahrMonat; // the 1st of the month shown; null: no month yet
    TKalenderProjektPageLayoutKalenderTitle Title;
    TKalenderProjektPageLayoutKalenderCell Cell;
    TKalenderProjektPageLayoutKalenderCell WeekDayHeader;
};

} // namespace pelvaro
