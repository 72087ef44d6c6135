/*
 * Reads the parts of a calendar area from XML and writes them back. The area lets its base class
 * work first, then passes child elements down: to the title, the day cell and the weekday header,
 * from a cell to its texts and borders, and from a text or title to its origin and fonts. Optional
 * values that are missing mostly keep what the member already held, so loading expects a freshly
 * made object. Whether an optional part is written again depends on its own state: a text or title
 * on Present, a cell on its size, an extra font on its name.
 */
#include "ukalenderprojektpagelayoutkalenderarea.h"

#include "plugin/common/model/upluginvaluetext.h"
#include "system/text/unumbers.h"
#include "system/uexception.h"

#include <pugixml.hpp>

namespace pelvaro {

namespace V = PluginValueText;

namespace {

using TOrigin = TKalenderProjektPageLayoutKalenderCellTextOrigin;
using TBorder = TKalenderProjektPageLayoutKalenderBorder;
using TCellText = TKalenderProjektPageLayoutKalenderCellText;
using TCell = TKalenderProjektPageLayoutKalenderCell;
using TTitle = TKalenderProjektPageLayoutKalenderTitle;

// An attribute that is there and not empty.
bool HasValue(const pugi::xml_node &node, const char *name)
{
    // An attribute with empty text counts as missing, so x="" leaves the caller's value alone
    // instead of failing as a number.
    const pugi::xml_attribute a = node.attribute(name);
    return a && *a.value() != '\0';
}

// Letter case does not count, so "TopRight" in a file matches "topright". The word must be
// Latin-1.
bool SameText(const QString &text, const char *word)
{
    return text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

// Raises EConvertError both for text that does not parse and for a parse without a valid date, so
// an unreadable month never passes for "no month yet".
QDate ReadDate(const QString &text)
{
    bool ok = false;
    const QDate date = Numbers::ParseDate(text, &ok);
    if (!ok || !date.isValid())
        throw EConvertError(Format("'%s' is not a valid date", text));
    return date;
}

// The reverse of the word chain in the origin's Load: a new type needs its word in both, or it
// comes back as top-left. The switch has no default, so a compiler that warns about unhandled
// enumerators can point out a missing one.
const char *OriginTypeName(TOrigin::TType type)
{
    switch (type) {
    case TOrigin::TType::otTopRight: return "topright";
    case TOrigin::TType::otHorizCenter: return "horizcenter";
    case TOrigin::TType::otBottomLeft: return "bottomleft";
    case TOrigin::TType::otBottomRight: return "bottomright";
    case TOrigin::TType::otTopLeft: break;
    }
    return "topleft";
}

// Lengths of a cell or border, a border's thickness, a text's origin and its
// font size, in print pixels: the same bound as an area's coordinates, so that
// no value can make drawing a cell take long or leave the range of an int.
constexpr int kMaxLength = TPluginProjektPageLayoutArea::kMaxCoordinate;

// The caller sets the lower bound: sizes pass 0, while a border's offsets and extents pass
// -kMaxLength because they may point left or up.
int RequireLength(const pugi::xml_node &node, const char *name, int min)
{
    return V::ReadIntInRange(QString::fromUtf8(V::RequireRaw(node, name)), name, min, kMaxLength);
}

// Without the element, value stays as it is; a border without "thick" therefore keeps the
// thickness of 1 it was created with.
void OptionalLength(const pugi::xml_node &node, const char *name, int min, int &value)
{
    QString text;
    if (V::OptionalText(node, name, text))
        value = V::ReadIntInRange(text, name, min, kMaxLength);
}

// A missing child is no error: the text's Load is not called, Present stays false, and neither
// Save nor the renderer then touches the text.
void LoadOptionalText(const pugi::xml_node &node, const char *name, TCellText &text)
{
    if (const pugi::xml_node child = node.child(name))
        text.Load(child);
}

} // namespace

// --- origin -------------------------------------------------------------------------

void TOrigin::Load(const pugi::xml_node &node)
{
    // X and Y keep their values when the attribute is missing or empty, but Type is set on every
    // load: a missing or unknown word gives top-left.
    PELVARO_TRY
    {
        // a text's place in its cell or area, bounded like the cell's lengths
        if (HasValue(node, "x"))
            X = V::ReadIntInRange(QString::fromUtf8(node.attribute("x").value()), "x", -kMaxLength, kMaxLength);
        if (HasValue(node, "y"))
            Y = V::ReadIntInRange(QString::fromUtf8(node.attribute("y").value()), "y", -kMaxLength, kMaxLength);
        const QString type = V::Attribute(node, "type");
        if (SameText(type, "topright"))
            Type = TType::otTopRight;
        else if (SameText(type, "horizcenter"))
            Type = TType::otHorizCenter;
        else if (SameText(type, "bottomleft"))
            Type = TType::otBottomLeft;
        else if (SameText(type, "bottomright"))
            Type = TType::otBottomRight;
        else
            Type = TType::otTopLeft;
    }
    PELVARO_RETHROW("%s.Load", ClassName())
}

void TOrigin::Save(const pugi::xml_node &node) const
{
    // All three attributes are written even when they hold their defaults, so an origin element is
    // complete without knowing the defaults.
    PELVARO_TRY
    {
        V::SetAttribute(node, "x", V::WriteInt(X));
        V::SetAttribute(node, "y", V::WriteInt(Y));
        V::SetAttribute(node, "type", QString::fromLatin1(OriginTypeName(Type)));
    }
    PELVARO_RETHROW("%s.Save", ClassName())
}

// --- font -----------------------------------------------------------------------------

void TKalenderProjektPageLayoutKalenderFont::Load(const pugi::xml_node &node)
{
    // Styles is cleared before the optional element is looked at, so a font without "styles" is
    // plain even if the object held bits before. The three tests are independent and their bits
    // add up: "bold,underline" sets two of them.
    PELVARO_TRY
    {
        Name = V::RequireText(node, "name");
        Size = RequireLength(node, "size", 0);
        Color = V::RequireColor(node, "color");
        Styles = 0;
        QString styles;
        if (V::OptionalText(node, "styles", styles)) {
            if (styles.contains(QLatin1String("bold")))
                Styles |= fsBold;
            if (styles.contains(QLatin1String("italic")))
                Styles |= fsItalic;
            if (styles.contains(QLatin1String("underline")))
                Styles |= fsUnderline;
        }
    }
    PELVARO_RETHROW("%s.Load", ClassName())
}

void TKalenderProjektPageLayoutKalenderFont::Save(const pugi::xml_node &node) const
{
    // The style words come out in the order bold, italic, underline, whatever order the file had.
    // Load depends neither on the order nor on the separator.
    PELVARO_TRY
    {
        V::AddText(node, "name", Name);
        V::AddText(node, "size", V::WriteInt(Size));
        V::AddText(node, "color", V::WriteColor(Color));
        QStringList styles;
        if (Styles & fsBold)
            styles << QStringLiteral("bold");
        if (Styles & fsItalic)
            styles << QStringLiteral("italic");
        if (Styles & fsUnderline)
            styles << QStringLiteral("underline");
        V::AddText(node, "styles", styles.join(u','));
    }
    PELVARO_RETHROW("%s.Save", ClassName())
}

// --- cell text --------------------------------------------------------------------------

void TCellText::Load(const pugi::xml_node &node)
{
    // Origin and normal font are required, the other two fonts are not, and their absence means
    // different things when drawing: without a holiday font the normal one is used, without an
    // inactive font the text is left out on days outside the month. Any scope other than "header"
    // counts as body. Present is set last, so a load that fails half way does not mark the text as
    // there.
    PELVARO_TRY
    {
        if (HasValue(node, "scope"))
            Scope = SameText(V::Attribute(node, "scope"), "header") ? TScope::csHeader : TScope::csBody;
        DayOfWeek = HasValue(node, "dayOfWeek") ? V::ReadInt(node.attribute("dayOfWeek").value()) : 0;
        Origin.Load(V::RequireChild(node, "origin"));
        Font.Load(V::RequireChild(node, "font"));
        if (const pugi::xml_node holiday = node.child("fontholiday"))
            HolidayFont.Load(holiday);
        if (const pugi::xml_node inactive = node.child("fontinactive"))
            InactiveFont.Load(inactive);
        Present = true;
    }
    PELVARO_RETHROW("%s.Load", ClassName())
}

void TCellText::Save(const pugi::xml_node &node) const
{
    // A dayOfWeek of 0 is left out, which Load reads back as 0. The node is copied before each
    // append_child because that method is not const; the copy is only a handle to the same
    // element, so the child lands in the right place.
    PELVARO_TRY
    {
        V::SetAttribute(node, "scope", Scope == TScope::csHeader ? QStringLiteral("header") : QStringLiteral("body"));
        if (DayOfWeek != 0)
            V::SetAttribute(node, "dayOfWeek", V::WriteInt(DayOfWeek));
        Origin.Save(pugi::xml_node(node).append_child("origin"));
        Font.Save(pugi::xml_node(node).append_child("font"));
        if (HolidayFont.IsDefined())
            HolidayFont.Save(pugi::xml_node(node).append_child("fontholiday"));
        if (InactiveFont.IsDefined())
            InactiveFont.Save(pugi::xml_node(node).append_child("fontinactive"));
    }
    PELVARO_RETHROW("%s.Save", ClassName())
}

// --- border -----------------------------------------------------------------------------

void TBorder::Load(const pugi::xml_node &node)
{
    // Unknown words fall back to a line and to the context "all". Visible stays false unless the
    // attribute turns it on, and such a border is neither drawn nor saved. BackAlpha is taken as
    // it stands; the renderer limits it to 0..255 when it blends the fill.
    PELVARO_TRY
    {
        Style = SameText(V::Attribute(node, "style"), "rect") ? TStyle::bsRect : TStyle::bsLine;
        const QString context = V::Attribute(node, "context");
        if (SameText(context, "endOfWeek"))
            Context = TContext::bcEndOfWeek;
        else if (SameText(context, "endOfMonth"))
            Context = TContext::bcEndOfMonth;
        else
            Context = TContext::bcAll;
        if (HasValue(node, "visible"))
            Visible = V::ReadBool(node.attribute("visible").value());
        Left = RequireLength(node, "left", -kMaxLength);
        Top = RequireLength(node, "top", -kMaxLength);
        Width = RequireLength(node, "width", -kMaxLength);
        Height = RequireLength(node, "height", -kMaxLength);
        OptionalLength(node, "thick", 0, Thick);
        Color = V::RequireColor(node, "color");
        V::OptionalInt(node, "backalpha", BackAlpha);
        QString back;
        if (V::OptionalText(node, "backcolor", back) && !back.isEmpty())
            BackColor = V::ReadColor(back);
    }
    PELVARO_RETHROW("%s.Load", ClassName())
}

void TBorder::Save(const pugi::xml_node &node) const
{
    // The context "all" is written as no attribute, since Load falls back to it. Thickness and the
    // background values are written for lines too, although only rectangles use a background.
    PELVARO_TRY
    {
        V::SetAttribute(node, "style", Style == TStyle::bsRect ? QStringLiteral("rect") : QStringLiteral("line"));
        if (Context == TContext::bcEndOfWeek)
            V::SetAttribute(node, "context", QStringLiteral("endOfWeek"));
        else if (Context == TContext::bcEndOfMonth)
            V::SetAttribute(node, "context", QStringLiteral("endOfMonth"));
        V::SetAttribute(node, "visible", V::WriteBool(Visible));
        V::AddText(node, "left", V::WriteInt(Left));
        V::AddText(node, "top", V::WriteInt(Top));
        V::AddText(node, "width", V::WriteInt(Width));
        V::AddText(node, "height", V::WriteInt(Height));
        V::AddText(node, "thick", V::WriteInt(Thick));
        V::AddText(node, "color", V::WriteColor(Color));
        V::AddText(node, "backcolor", V::WriteColor(BackColor));
        V::AddText(node, "backalpha", V::WriteInt(BackAlpha));
    }
    PELVARO_RETHROW("%s.Save", ClassName())
}

// --- cell ---------------------------------------------------------------------------------

void TCell::Load(const pugi::xml_node &node)
{
    // A cell element must give both width and height. Both may be 0, but HasSize is then false and
    // the area neither draws nor saves the cell. Borders are emptied first, so loading again does
    // not pile them up, whereas a text whose element is missing keeps what it held.
    PELVARO_TRY
    {
        if (HasValue(node, "alignment"))
            Alignment = SameText(V::Attribute(node, "alignment"), "horizcenter") ? TAlignment::caHorizCenter
                                                                                 : TAlignment::caLeft;
        Width = RequireLength(node, "width", 0);
        Height = RequireLength(node, "height", 0);
        LoadOptionalText(node, "weekday", Weekday);
        LoadOptionalText(node, "day", Day);
        LoadOptionalText(node, "holidayname", HolidayName);
        LoadOptionalText(node, "calweek", CalWeek);
        Borders.clear();
        V::ForEachEntry(node, "cell", 10000, V::TEntryKind::Elements, [this](const pugi::xml_node &n) {
            // The other elements of a cell, such as width or weekday, are read above by name and
            // passed over here.
            if (!V::SameWord(n.name(), "border"))
                return;
            // Each border is read into a local object first, so one that fails to load does not
            // end up half filled in the list.
            TBorder border;
            border.Load(n);
            // The order in the file matters: borders are drawn front to back, later ones paint
            // over earlier ones, and the last rectangle drawn sets the ground colour against which
            // the cell's texts are checked.
            Borders.push_back(border);
        });
    }
    PELVARO_RETHROW("%s.Load", ClassName())
}

void TCell::Save(const pugi::xml_node &node) const
{
    // Texts are written in a fixed order and before the borders, whatever the order in the file
    // was. Invisible borders are dropped, so they are gone after the next load; the renderer skips
    // them as well. The borders that remain keep their order.
    PELVARO_TRY
    {
        V::SetAttribute(node, "alignment", Alignment == TAlignment::caHorizCenter ? QStringLiteral("horizcenter")
                                                                                 : QStringLiteral("left"));
        V::AddText(node, "width", V::WriteInt(Width));
        V::AddText(node, "height", V::WriteInt(Height));
        const std::pair<const char *, const TCellText *> texts[] = {
            {"weekday", &Weekday}, {"day", &Day}, {"holidayname", &HolidayName}, {"calweek", &CalWeek}};
        for (const auto &[name, text] : texts)
            if (text->Present)
                text->Save(pugi::xml_node(node).append_child(name));
        for (const TBorder &border : Borders)
            if (border.Visible)
                border.Save(pugi::xml_node(node).append_child("border"));
    }
    PELVARO_RETHROW("%s.Save", ClassName())
}

// --- title ----------------------------------------------------------------------------------

void TTitle::Load(const pugi::xml_node &node)
{
    // A missing or unknown content means the year. Origin and font are required once there is a
    // title element, and Present is set only after both have loaded.
    PELVARO_TRY
    {
        const QString content = V::Attribute(node, "content");
        if (SameText(content, "month"))
            Content = TContent::tcMonth;
        else if (SameText(content, "monthyear"))
            Content = TContent::tcMonthYear;
        else
            Content = TContent::tcYear;
        Origin.Load(V::RequireChild(node, "origin"));
        Font.Load(V::RequireChild(node, "font"));
        Present = true;
    }
    PELVARO_RETHROW("%s.Load", ClassName())
}

void TTitle::Save(const pugi::xml_node &node) const
{
    // The content is written in every case, also for the year that Load would fall back to.
    PELVARO_TRY
    {
        V::SetAttribute(node, "content", Content == TContent::tcMonth       ? QStringLiteral("month")
                                         : Content == TContent::tcMonthYear ? QStringLiteral("monthyear")
                                                                            : QStringLiteral("year"));
        Origin.Save(pugi::xml_node(node).append_child("origin"));
        Font.Save(pugi::xml_node(node).append_child("font"));
    }
    PELVARO_RETHROW("%s.Save", ClassName())
}

// --- area -------------------------------------------------------------------------------------

std::unique_ptr<TPluginProjektPageLayoutArea> TKalenderProjektPageLayoutKalenderArea::Create() const
{
    // Gives a new area with default values, not a copy of this one; the caller owns it and fills
    // it with Assign or LoadFromXml.
    return std::make_unique<TKalenderProjektPageLayoutKalenderArea>();
}

void TKalenderProjektPageLayoutKalenderArea::LoadFromXml(const pugi::xml_node &node)
{
    // The base part is read first, then the calendar's own values, none of which is required: an
    // area without them has Rowcols 0, FullWeek false and EmptyCellBorder true. Rowcols is not
    // checked here; the renderer refuses an area that has cells but fewer than one column. "cell"
    // and "weekDayHeader" are read by the same class, one for the days and one for the row of
    // weekday names.
    PELVARO_TRY
    {
        TPluginProjektPageLayoutArea::LoadFromXml(node);
        QString text;
        if (V::OptionalText(node, "jahrmonat", text))
            JahrMonat = ReadDate(text);
        V::OptionalInt(node, "rowcols", Rowcols);
        V::OptionalBool(node, "fullweek", FullWeek);
        V::OptionalBool(node, "emptycellborder", EmptyCellBorder);
        if (const pugi::xml_node title = node.child("title"))
            Title.Load(title);
        if (const pugi::xml_node cell = node.child("cell"))
            Cell.Load(cell);
        if (const pugi::xml_node header = node.child("weekDayHeader"))
            WeekDayHeader.Load(header);
    }
    PELVARO_RETHROW("%s.Load", ClassName())
}

void TKalenderProjektPageLayoutKalenderArea::SaveToXml(const pugi::xml_node &node) const
{
    // Parts that are not there leave no element, so Load finds them missing again. One nonzero
    // length is enough for a cell to be written: 10 by 0 is kept, 0 by 0 is dropped together with
    // its texts and borders. A null month is left out rather than written as an empty date.
    PELVARO_TRY
    {
        TPluginProjektPageLayoutArea::SaveToXml(node);
        V::AddText(node, "rowcols", V::WriteInt(Rowcols));
        V::AddText(node, "fullweek", V::WriteBool(FullWeek));
        V::AddText(node, "emptycellborder", V::WriteBool(EmptyCellBorder));
        if (JahrMonat.isValid())
            V::AddText(node, "jahrmonat", Numbers::FormatDate(JahrMonat));
        if (Title.Present)
            Title.Save(pugi::xml_node(node).append_child("title"));
        if (Cell.HasSize())
            Cell.Save(pugi::xml_node(node).append_child("cell"));
        if (WeekDayHeader.HasSize())
            WeekDayHeader.Save(pugi::xml_node(node).append_child("weekDayHeader"));
    }
    PELVARO_RETHROW("%s.Save", ClassName())
}

void TKalenderProjektPageLayoutKalenderArea::Assign(const TPluginProjektPageLayoutArea &source)
{
    // The base part must be copied here, as the lines below cover only what this class adds.
    TPluginProjektPageLayoutArea::Assign(source);
    // The cast is to a reference, so a source that is no calendar area raises std::bad_cast
    // instead of giving a null pointer. The base values have been copied by then.
    const auto &s = dynamic_cast<const TKalenderProjektPageLayoutKalenderArea &>(source);
    Rowcols = s.Rowcols;
    FullWeek = s.FullWeek;
    EmptyCellBorder = s.EmptyCellBorder;
    JahrMonat = s.JahrMonat;
    // Title and cells are copied by value with their texts, fonts and borders, so later changes to
    // the copy do not reach the source. A new member of the area needs its own line here, or
    // copies taken from a template lose it.
    Title = s.Title;
    Cell = s.Cell;
    WeekDayHeader = s.WeekDayHeader;
}

void TKalenderProjektPageLayoutKalenderArea::AssignContent(const TPluginProjektPageLayoutArea &)
{
    // The source is not looked at: every call raises, also when it is another calendar area.
    throw Exception(Format("%s.AssignContent: method not supported", ClassName()));
}

} // namespace pelvaro
