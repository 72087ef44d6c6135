/*
 * Reads, writes, copies and scales the rectangles of a page layout, along with the picture or text
 * each one holds. Loading takes one walk over an element's children: a subclass lists the common
 * names first and its own after them, LoadCommonPart takes the first five nodes, and the subclass
 * reads the rest by index. A missing required value or one out of range throws partway, so members
 * read before it have already changed. Optional values that are absent mostly leave the member
 * alone, so loading into a fresh area gives the defaults. Saving writes the same names and words
 * back.
 */
#include "upluginprojektpagelayoutarea.h"

#include "plugin/common/model/upluginvaluetext.h"
#include "urtfcodec.h"
#include "system/image/uimagelibrary.h"
#include "system/uexception.h"

#include <cstring>
#include <iterator>
#include <pugixml.hpp>
#include <string_view>

namespace pelvaro {

namespace V = PluginValueText;

namespace {

// Kept out of line and marked cold so that building the message does not weigh on ReadCoordinate,
// which runs for every coordinate of every area.
[[noreturn]] __attribute__((noinline, cold)) void ThrowCoordinateOutOfRange(const char *text, const char *name)
{
    constexpr int limit = TPluginProjektPageLayoutArea::kMaxCoordinate;
    throw Exception(Format("Value %s of %s is out of range (%d..%d)", QString::fromUtf8(text), QString::fromUtf8(name),
                           -limit, limit));
}

// The rotation dialogs give angles of at most a whole turn either way.
constexpr int kMaxRotation = 360;

// Both ends are allowed, so -65536 and 65536 pass and 65537 throws. Negative values pass for
// widths and heights too, as the same check serves all of them.
int ReadCoordinate(const char *text, const char *name)
{
    const int v = V::Inline::ReadInt(text);
    if (v < -TPluginProjektPageLayoutArea::kMaxCoordinate || v > TPluginProjektPageLayoutArea::kMaxCoordinate)
        ThrowCoordinateOutOfRange(text, name);
    return v;
}

// A required coordinate among the children found in one walk.
int ReadCoordinate(const pugi::xml_node &parent, const pugi::xml_node &found, const char *name)
{
    // RequireRaw gets the parent as well as the child found, and the name, so an absent element is
    // dealt with there, before any number is read.
    return ReadCoordinate(V::RequireRaw(parent, found, name), name);
}

// A factor below 1 counts as 1, which keeps a zero factor from dividing by zero. The division cuts
// toward zero: 7 by 4 gives 1, and -7 by 4 gives -1.
int Divide(int value, int factor)
{
    return value / (factor < 1 ? 1 : factor);
}

// Every text and CDATA piece of the element, joined: the rich text as it stands.
// A layout file's parser keeps a leading text as the element's own value.
QString AllText(const pugi::xml_node &node)
{
    // The element's own value comes before its children in the document, so it has to be the first
    // piece when it is not empty.
    const char *first = *node.value() ? node.value() : nullptr;
    QByteArray bytes;
    // With the pieces "ab", "cd" and "ef", first becomes "ab"; the second piece starts bytes with
    // "ab" and makes it "abcd", and the third makes it "abcdef". Comments and child elements are
    // skipped.
    for (pugi::xml_node child = node.first_child(); V::Exists(child); child = child.next_sibling()) {
        const pugi::xml_node_type type = child.type();
        if (type != pugi::node_pcdata && type != pugi::node_cdata)
            continue;
        if (!first) {
            first = child.value();
            continue;
        }
        // The first piece is copied late, when a second one turns up, so a text in one piece needs
        // no byte buffer.
        if (bytes.isEmpty())
            bytes = first;
        bytes += child.value();
    }
    // One piece (the common case) is converted as it stands.
    if (bytes.isEmpty())
        return first ? QString::fromUtf8(first) : QString();
    // Converting after the join decodes the UTF-8 once over the whole text instead of piece by
    // piece.
    return QString::fromUtf8(bytes);
}

// "left", "right", "center" in any case: 0, 1, 2.
int ReadAreaAlignment(const char *text)
{
    // Gives the same numbers as StringToAlignment but compares the raw bytes, so a QString is made
    // just for the error message. Both must change together.
    if (V::Inline::SameWord(text, "left"))
        return 0;
    if (V::Inline::SameWord(text, "right"))
        return 1;
    if (V::Inline::SameWord(text, "center"))
        return 2;
    throw Exception(Format("Invalid value %s for alignment", QString::fromUtf8(text)));
}

// The common attributes, and the image area's type found in the same walk.
constexpr std::string_view kAreaAttributes[] = {"pageOfInterest", "rotation", "ownerside", "type"};
// These indexes must keep the order of kAreaAttributes, because LoadCommonPart picks each found
// attribute by its position; the last entry is the array size.
enum { kAreaPageOfInterest, kAreaRotation, kAreaOwnerSide, kAreaType, kAreaAttributeCount };
// Indexes of the common elements among the children found.
enum { kAreaLeft, kAreaTop, kAreaWidth, kAreaHeight, kAreaColor };

} // namespace

TPluginProjektPageLayoutArea::~TPluginProjektPageLayoutArea() = default;

// Serves a subclass that has no elements of its own. The image and text areas override it and call
// LoadCommonPart directly, so their children are walked once and not twice.
void TPluginProjektPageLayoutArea::LoadFromXml(const pugi::xml_node &node)
{
    pugi::xml_node found[kCommonElementCount];
    V::FindChildren(node, kCommonElements, kCommonElementCount, found);
    LoadCommonPart(node, found);
}

// found must hold at least kCommonElementCount nodes in the order of kCommonElements; a longer
// array is fine, as entries past the fifth are not looked at here.
void TPluginProjektPageLayoutArea::LoadCommonPart(const pugi::xml_node &node, const pugi::xml_node *found,
                                                  const char **type)
{
    const char *attributes[kAreaAttributeCount];
    V::FindAttributes(node, kAreaAttributes, kAreaAttributeCount, attributes);
    if (type)
        *type = attributes[kAreaType] ? attributes[kAreaType] : "";
    // An absent attribute is a null pointer, turned into "" so the word comparisons can run.
    // Absent and unknown words then both end as poiAny, replacing any earlier value.
    const char *poi = attributes[kAreaPageOfInterest] ? attributes[kAreaPageOfInterest] : "";
    if (V::Inline::SameWord(poi, "first"))
        PageOfInterest = TPageOfInterest::poiFirst;
    else if (V::Inline::SameWord(poi, "last"))
        PageOfInterest = TPageOfInterest::poiLast;
    else
        PageOfInterest = TPageOfInterest::poiAny;
    // Unlike the page of interest, an absent rotation leaves the member unchanged. SaveToXml omits
    // a rotation of 0, which a fresh area has anyway.
    if (attributes[kAreaRotation])
        Rotation = V::ReadIntInRange(QString::fromUtf8(attributes[kAreaRotation]), "rotation", -kMaxRotation,
                                     kMaxRotation);
    // The four coordinates are required and read in this order, so with several bad ones the
    // message names the first.
    Left = ReadCoordinate(node, found[kAreaLeft], "left");
    Top = ReadCoordinate(node, found[kAreaTop], "top");
    Width = ReadCoordinate(node, found[kAreaWidth], "width");
    Height = ReadCoordinate(node, found[kAreaHeight], "height");
    // Without the element Color stays as it was, white in a fresh area; that is the one colour
    // SaveToXml leaves out.
    if (const char *color = V::OptionalRaw(found[kAreaColor]))
        Color = V::ReadColor(color);
    // Handled like the page of interest: absent or unknown words give stSingle.
    const char *side = attributes[kAreaOwnerSide] ? attributes[kAreaOwnerSide] : "";
    if (V::Inline::SameWord(side, "left"))
        OwnerSide = TPluginProjektPageLayoutSideType::stLeft;
    else if (V::Inline::SameWord(side, "right"))
        OwnerSide = TPluginProjektPageLayoutSideType::stRight;
    else
        OwnerSide = TPluginProjektPageLayoutSideType::stSingle;
}

void TPluginProjektPageLayoutArea::SaveToXml(const pugi::xml_node &node) const
{
    // Indexed by the number of the enum value, so the words must stand in the order poiAny,
    // poiFirst, poiLast, and a new value needs a word here and a branch in LoadCommonPart.
    static const char *const poi[] = {"any", "first", "last"};
    V::SetAttribute(node, "pageOfInterest", QString::fromUtf8(poi[static_cast<int>(PageOfInterest)]));
    if (Rotation != 0)
        V::SetAttribute(node, "rotation", V::WriteInt(Rotation));
    V::AddText(node, "left", V::WriteInt(Left));
    V::AddText(node, "top", V::WriteInt(Top));
    V::AddText(node, "width", V::WriteInt(Width));
    V::AddText(node, "height", V::WriteInt(Height));
    if (Color != clWhite)
        V::AddText(node, "color", V::WriteColor(Color));
    // The order must follow the numbers of TPluginProjektPageLayoutSideType, which index this
    // array.
    static const char *const sides[] = {"single", "left", "right"};
    V::SetAttribute(node, "ownerside", QString::fromUtf8(sides[static_cast<int>(OwnerSide)]));
}

// OnChange is not copied, so each area keeps its own listener. The members are set directly, so
// that listener is not called either.
void TPluginProjektPageLayoutArea::Assign(const TPluginProjektPageLayoutArea &s)
{
    PageOfInterest = s.PageOfInterest;
    Rotation = s.Rotation;
    ListIndex = s.ListIndex;
    Left = s.Left;
    Top = s.Top;
    Height = s.Height;
    Width = s.Width;
    Color = s.Color;
    OwnerSide = s.OwnerSide;
}

// The listener runs after the new value is in place, and also when the value is the same as
// before. No range is checked here; that happens on loading.
void TPluginProjektPageLayoutArea::SetLeft(int value)
{
    Left = value;
    if (OnChange)
        OnChange(*this);
}

void TPluginProjektPageLayoutArea::SetTop(int value)
{
    Top = value;
    if (OnChange)
        OnChange(*this);
}

// Right and Bottom are edges, not sizes: Left 10 and Width 15 give Right 25. With divide false the
// factor is ignored.
TAreaRect TPluginProjektPageLayoutArea::GetRect(bool divide, int factor) const
{
    TAreaRect r{Left, Top, Left + Width, Top + Height};
    return divide ? DivideRect(r, factor) : r;
}

// Scales a divided rectangle back up. What the division cut off is not recovered: Left 10 divided
// by 4 is 2, and comes back as 8. OnChange runs for Left and for Top before Width and Height are
// set, so a listener still sees the old size.
void TPluginProjektPageLayoutArea::SetRect(const TAreaRect &rect, int factor)
{
    SetLeft(factor * rect.Left);
    SetTop(factor * rect.Top);
    Width = factor * (rect.Right - rect.Left);
    Height = factor * (rect.Bottom - rect.Top);
}

// The edges are divided, not the sizes, so two areas that touch still touch afterwards. Left 10
// and Right 25 by 4 become 2 and 6, a width of 4, where 15 by 4 alone would give 3.
TAreaRect TPluginProjektPageLayoutArea::DivideRect(const TAreaRect &r, int factor)
{
    return {Divide(r.Left, factor), Divide(r.Top, factor), Divide(r.Right, factor), Divide(r.Bottom, factor)};
}

void TPluginProjektPageLayoutArea::Transpose()
{
    // Both values are saved first because SetLeft overwrites Left before SetTop needs it. The
    // listener is called twice, and the first time Left and Top both hold the old top; Width and
    // Height are exchanged after both calls.
    const int left = Left;
    const int top = Top;
    SetLeft(top);
    SetTop(left);
    std::swap(Width, Height);
}

// --- border and text attributes ----------------------------------------------

TPluginProjektPageLayoutAreaBorder TPluginProjektPageLayoutAreaBorder::CreateWithId(const QString &id, TColor color)
{
    TPluginProjektPageLayoutAreaBorder b;
    b.Id = id;
    b.Color = color;
    return b;
}

// Id and Parameter are compared exactly, case included.
bool TPluginProjektPageLayoutAreaBorder::IsEqual(const TPluginProjektPageLayoutAreaBorder &o) const
{
    return Id == o.Id && Color == o.Color && Parameter == o.Parameter;
}

// The empty Id is what makes HasBorder false; the colour plays no part in that.
void TPluginProjektPageLayoutAreaBorder::Clear()
{
    Id.clear();
    Parameter.clear();
    Color = clNone;
}

void TPluginProjektPageLayoutAreaBorder::LoadFromXml(const pugi::xml_node &node)
{
    static constexpr std::string_view names[] = {"id", "color", "parameter"};
    pugi::xml_node found[std::size(names)];
    V::FindChildren(node, names, std::size(names), found);
    Id = V::SharedText(V::RequireRaw(node, found[0], "id"));
    Color = V::ReadColor(V::RequireRaw(node, found[1], "color"));
    // Cleared first so that a border loaded a second time does not keep a parameter the new
    // element lacks.
    Parameter.clear();
    if (const char *parameter = V::OptionalRaw(found[2]))
        Parameter = V::SharedText(parameter);
}

// Id and colour are written in every case because LoadFromXml requires them; callers here check
// HasBorder before they add the element.
void TPluginProjektPageLayoutAreaBorder::SaveToXml(const pugi::xml_node &node) const
{
    V::AddText(node, "id", Id);
    V::AddText(node, "color", V::WriteColor(Color));
    if (!Parameter.isEmpty())
        V::AddText(node, "parameter", Parameter);
}

namespace {
// One table serves both directions, so a style added here is read and written alike. Its order is
// the order of the words in the saved text.
constexpr struct { unsigned bit; const char *word; } kStyleWords[] = {
    {fsBold, "bold"}, {fsItalic, "italic"}, {fsUnderline, "underline"}, {fsStrikeOut, "strikeout"}};
}

// Style 5 is bold (1) and underline (4), giving "bold,underline"; 0 gives an empty text.
QString TPluginProjektPageLayoutAreaTextAttributes::StyleToString(unsigned style)
{
    QStringList words;
    for (const auto &w : kStyleWords)
        if (style & w.bit)
            words << QString::fromUtf8(w.word);
    return words.join(u',');
}

// "Bold,other,italic" gives 1 | 2 = 3. Pieces are not trimmed, so in "bold, italic" the second
// piece starts with a space and adds nothing. Repeated words set the same bit again.
unsigned TPluginProjektPageLayoutAreaTextAttributes::StringToStyle(const QString &text)
{
    unsigned style = 0;
    for (const QString &piece : text.split(u','))
        for (const auto &w : kStyleWords)
            if (piece.compare(QLatin1String(w.word), Qt::CaseInsensitive) == 0)
                style |= w.bit;
    return style;
}

namespace {

// The style text read from its bytes: pieces between "," that equal a word in
// any case. Texts beyond ASCII go the QString way (their case folding).
unsigned ReadAreaStyle(const char *text)
{
    // A byte of 0x80 or more belongs to a UTF-8 character beyond ASCII, and one is enough to hand
    // over the whole text.
    for (const char *p = text; *p; ++p)
        if (static_cast<unsigned char>(*p) >= 0x80)
            return TPluginProjektPageLayoutAreaTextAttributes::StringToStyle(QString::fromUtf8(text));
    unsigned style = 0;
    // For "bold,Italic" the first piece has length 4 and sets 1, then piece moves past the comma;
    // the second has no comma after it, takes length 6 from strlen, sets 2, and 3 is returned. An
    // empty text is one piece of length 0 and returns 0.
    for (const char *piece = text;;) {
        const char *end = std::strchr(piece, ',');
        const std::size_t length = end ? static_cast<std::size_t>(end - piece) : std::strlen(piece);
        // The lengths must agree first, as qstrnicmp compares just the given number of characters:
        // "bol" would otherwise match "bold".
        for (const auto &w : kStyleWords)
            if (std::strlen(w.word) == length && qstrnicmp(piece, w.word, length) == 0)
                style |= w.bit;
        if (!end)
            return style;
        piece = end + 1;
    }
}

} // namespace

void TPluginProjektPageLayoutAreaTextAttributes::LoadFromXml(const pugi::xml_node &node)
{
    static constexpr std::string_view names[] = {"font", "color", "size", "style"};
    pugi::xml_node found[std::size(names)];
    V::FindChildren(node, names, std::size(names), found);
    // All four elements are required. The indexes follow names, not the order of reading, so size
    // is found[2] and colour found[1].
    Font = V::SharedText(V::RequireRaw(node, found[0], "font"));
    Size = V::Inline::ReadInt(V::RequireRaw(node, found[2], "size"));
    Color = V::ReadColor(V::RequireRaw(node, found[1], "color"));
    Style = ReadAreaStyle(V::RequireRaw(node, found[3], "style"));
}

// Writes all four even when some are empty or 0, since LoadFromXml accepts no element with one of
// them absent.
void TPluginProjektPageLayoutAreaTextAttributes::SaveToXml(const pugi::xml_node &node) const
{
    V::AddText(node, "font", Font);
    V::AddText(node, "color", V::WriteColor(Color));
    V::AddText(node, "size", V::WriteInt(Size));
    V::AddText(node, "style", StyleToString(Style));
}

// --- image area --------------------------------------------------------------

std::unique_ptr<TPluginProjektPageLayoutArea> TPluginProjektPageLayoutImageArea::Create() const
{
    return std::make_unique<TPluginProjektPageLayoutImageArea>();
}

void TPluginProjektPageLayoutImageArea::LoadFromXml(const pugi::xml_node &node)
{
    // The common elements first, then the image area's own in the order they are written.
    static constexpr std::string_view names[] = {kCommonElements[0], kCommonElements[1], kCommonElements[2],
                                                 kCommonElements[3], kCommonElements[4], "border",
                                                 "backgroundSideMode", "image"};
    // The five common names are listed by hand above, so this stops the build when kCommonElements
    // grows and names was not extended with it.
    static_assert(kCommonElementCount == 5);
    // Starts at 5, the position of "border" in names; the entries after it must keep the order of
    // names.
    enum { eBorder = kCommonElementCount, eBackgroundSideMode, eImage };
    pugi::xml_node found[std::size(names)];
    V::FindChildren(node, names, std::size(names), found);
    const char *type = "";
    LoadCommonPart(node, found, &type);
    // Any type other than "background", or none, makes a normal area, whatever it was before.
    AreaType = V::Inline::SameWord(type, "background") ? TImageAreaType::iatBackground : TImageAreaType::iatNormal;
    if (const char *mode = V::OptionalRaw(found[eBackgroundSideMode]))
        BackgroundSideMode = V::Inline::SameWord(mode, "double") ? TPluginProjektPageLayoutSideMode::smDouble
                                                         : TPluginProjektPageLayoutSideMode::smSingle;
    // The image element may be absent, but once there it must have a file name, location,
    // rotation, place and size; the original name and the correction are optional.
    if (const pugi::xml_node image = found[eImage]; V::Exists(image)) {
        static constexpr std::string_view imageNames[] = {"filename", "filenameOriginal", "location", "rotation",
                                                          "correction", "left",           "top",      "width",
                                                          "height"};
        enum { iFileName, iFileNameOriginal, iLocation, iRotation, iCorrection, iLeft, iTop, iWidth, iHeight };
        pugi::xml_node in[std::size(imageNames)];
        V::FindChildren(image, imageNames, std::size(imageNames), in);
        FileName = V::SharedText(V::RequireRaw(image, in[iFileName], "filename"));
        if (const char *original = V::OptionalRaw(in[iFileNameOriginal]))
            FileNameOriginal = V::SharedText(original);
        static const char *const locations[] = {"media", "temp", "save", "usertemplate"};
        const char *location = V::RequireRaw(image, in[iLocation], "location");
        // The index is both the word's place in locations and the number of the TImageLocation
        // value. A word that matches none leaves Location unchanged.
        for (int i = 0; i < 4; ++i)
            if (V::SameWord(location, locations[i]))
                Location = static_cast<TImageLocation>(i);
        if (const char *correction = V::OptionalRaw(in[iCorrection]))
            Correction = V::ReadBool(correction);
        // Turns add up in the editor; a full turn changes nothing. A picture
        // is turned in quarter turns only: any other angle could not be printed.
        const char *rotation = V::RequireRaw(image, in[iRotation], "rotation");
        // 450 passes, as 450 % 90 is 0, and is stored as 450 % 360 = 90. The sign survives, so -90
        // stays -90 and the result lies between -270 and 270. 45 throws.
        const int turn = V::Inline::ReadInt(rotation);
        if (turn % 90 != 0)
            throw Exception(Format("Value %s of rotation is out of range (quarter turns: a multiple of 90)",
                                   QString::fromUtf8(rotation)));
        ImageRotation = turn % 360;
        ImageLeft = ReadCoordinate(image, in[iLeft], "left");
        ImageTop = ReadCoordinate(image, in[iTop], "top");
        const int width = ReadCoordinate(image, in[iWidth], "width");
        const int height = ReadCoordinate(image, in[iHeight], "height");
        // The picture is made at the size it is shown at: one the image library
        // would refuse at the finish, or shown at no pixel (it would be left
        // out of the print unseen), is refused here. An image element without
        // a picture keeps whatever size it says.
        const ImageLibrary::Limits limits = ImageLibrary::ResourceLimits();
        // Without a file name, sides below 1 are checked as 1, so 0 x 0 goes in as 1 x 1; the
        // upper limits still apply. With a file name the sides are checked as read.
        const bool shown = !FileName.isEmpty();
        if (!ImageLibrary::WithinLimits(shown ? width : std::max(width, 1), shown ? height : std::max(height, 1)))
            throw Exception(Format("Value %dx%d of the picture's size is out of range (1 to %d a side, at most %d pixels)",
                                   width, height, static_cast<long long>(limits.maxWidth),
                                   static_cast<long long>(limits.maxAreaPixels)));
        ImageSize.SetWidth(width);
        ImageSize.SetHeight(height);
    }
    if (const pugi::xml_node border = found[eBorder]; V::Exists(border))
        Border.LoadFromXml(border);
}

void TPluginProjektPageLayoutImageArea::SaveToXml(const pugi::xml_node &node) const
{
    TPluginProjektPageLayoutArea::SaveToXml(node);
    // The border does not depend on a picture, so it is written before the file name is tested.
    // AddText with an empty text makes the element that Border then fills.
    if (Border.HasBorder())
        Border.SaveToXml(V::AddText(node, "border", QString()));
    // The type, the side mode and the image element are written only together with a file name.
    if (FileName.isEmpty())
        return;
    if (IsBackground()) {
        V::SetAttribute(node, "type", QStringLiteral("background"));
        V::AddText(node, "backgroundSideMode", BackgroundSideMode == TPluginProjektPageLayoutSideMode::smDouble
                                                   ? QStringLiteral("double")
                                                   : QStringLiteral("single"));
    }
    // Must list the same words in the same order as the array in LoadFromXml, whose loop also
    // counts to 4; a new location changes all of these.
    static const char *const locations[] = {"media", "temp", "save", "usertemplate"};
    pugi::xml_node image = V::AddText(node, "image", QString());
    V::AddText(image, "filename", FileName);
    V::AddText(image, "filenameOriginal", FileNameOriginal);
    V::AddText(image, "location", QString::fromUtf8(locations[static_cast<int>(Location)]));
    V::AddText(image, "rotation", V::WriteInt(ImageRotation));
    V::AddText(image, "correction", V::WriteBool(Correction));
    V::AddText(image, "left", V::WriteInt(ImageLeft));
    V::AddText(image, "top", V::WriteInt(ImageTop));
    V::AddText(image, "width", V::WriteInt(ImageSize.Width()));
    V::AddText(image, "height", V::WriteInt(ImageSize.Height()));
}

void TPluginProjektPageLayoutImageArea::Assign(const TPluginProjektPageLayoutArea &source)
{
    // The cast to a reference throws before anything is copied, so an area of the wrong class
    // leaves this one unchanged.
    const auto &s = dynamic_cast<const TPluginProjektPageLayoutImageArea &>(source);
    TPluginProjektPageLayoutArea::Assign(s);
    FileName = s.FileName;
    Location = s.Location;
    ImageRotation = s.ImageRotation;
    ImageSize = s.ImageSize;
    ImageLeft = s.ImageLeft;
    ImageTop = s.ImageTop;
    Correction = s.Correction;
    AreaType = s.AreaType;
    FileNameOriginal = s.FileNameOriginal;
    Border = s.Border;
    BackgroundSideMode = s.BackgroundSideMode;
}

// Takes over the picture with its placing and the border. The rectangle, page of interest, area
// type and side mode remain those of the receiving area, which is the difference from Assign.
void TPluginProjektPageLayoutImageArea::AssignContent(const TPluginProjektPageLayoutArea &source)
{
    const auto &s = dynamic_cast<const TPluginProjektPageLayoutImageArea &>(source);
    FileName = s.FileName;
    FileNameOriginal = s.FileNameOriginal;
    Location = s.Location;
    ImageLeft = s.ImageLeft;
    ImageTop = s.ImageTop;
    ImageRotation = s.ImageRotation;
    Correction = s.Correction;
    ImageSize = s.ImageSize;
    Border = s.Border;
}

// The area's own rectangle, type and side mode stay, so the emptied area can take another picture.
void TPluginProjektPageLayoutImageArea::ClearContent()
{
    FileName.clear();
    Location = TImageLocation::ilMedia;
    ImageLeft = 0;
    ImageTop = 0;
    ImageRotation = 0;
    ImageSize = TImageSize();
}

QString TPluginProjektPageLayoutImageArea::GetPreviewFilename() const
{
    // Both kinds of slash count as separators. lastIndexOf gives -1 when there is none.
    const int slash = std::max(FileName.lastIndexOf(u'/'), FileName.lastIndexOf(u'\\'));
    const int dot = FileName.lastIndexOf(u'.');
    // A dot before the last slash belongs to a folder: "dir.v2/pic" has dot 3 and slash 6 and
    // becomes "dir.v2/pic.preview". A plain "pic" has -1 for both and ends here too.
    if (dot <= slash)
        return FileName + QStringLiteral(".preview");
    // For "a/b.jpg" the dot is at 3, so "a/b" and ".jpg" go around the insert and give
    // "a/b.preview.jpg".
    return FileName.left(dot) + QStringLiteral(".preview") + FileName.mid(dot);
}

// --- text area ---------------------------------------------------------------

std::unique_ptr<TPluginProjektPageLayoutArea> TPluginProjektPageLayoutTextArea::Create() const
{
    return std::make_unique<TPluginProjektPageLayoutTextArea>();
}

// The vertical alignment is written with these words too, by number: top is "left", bottom is
// "right" and middle is "center".
QString TPluginProjektPageLayoutTextArea::AlignmentToString(int alignment)
{
    if (alignment == 0)
        return QStringLiteral("left");
    if (alignment == 1)
        return QStringLiteral("right");
    return QStringLiteral("center");
}

int TPluginProjektPageLayoutTextArea::StringToAlignment(const QString &text)
{
    if (text.compare(QLatin1String("left"), Qt::CaseInsensitive) == 0)
        return 0;
    if (text.compare(QLatin1String("right"), Qt::CaseInsensitive) == 0)
        return 1;
    if (text.compare(QLatin1String("center"), Qt::CaseInsensitive) == 0)
        return 2;
    throw Exception(Format("Invalid value %s for alignment", text));
}

void TPluginProjektPageLayoutTextArea::LoadFromXml(const pugi::xml_node &node)
{
    // The common elements first, then the text area's own.
    static constexpr std::string_view names[] = {kCommonElements[0], kCommonElements[1], kCommonElements[2],
                                                 kCommonElements[3], kCommonElements[4], "text",
                                                 "defaultTextSize",  "defaultTextAlignment",
                                                 "alignmentVertical", "textAttributes"};
    // Guards the hand-written list of common names, as in the image area: eText and the indexes
    // after it count from the fifth position.
    static_assert(kCommonElementCount == 5);
    enum { eText = kCommonElementCount, eDefaultTextSize, eDefaultTextAlignment, eAlignmentVertical, eTextAttributes };
    pugi::xml_node found[std::size(names)];
    V::FindChildren(node, names, std::size(names), found);
    LoadCommonPart(node, found);
    if (const pugi::xml_node text = found[eText]; V::Exists(text)) {
        // The limits are checked on the joined text, as no single piece shows the full length.
        // Without a text element Text stays as it was.
        Text = AllText(text);
        // what the finish could not read is refused with the page
        RtfCodec::CheckLimits(Text);
    }
    // An absent size keeps the earlier value, 18 in a fresh area.
    if (const char *size = V::OptionalRaw(found[eDefaultTextSize]))
        DefaultTextSize = V::Inline::ReadInt(size);
    if (const char *alignment = V::OptionalRaw(found[eDefaultTextAlignment]))
        DefaultTextAlignment = static_cast<TTextAlignment>(ReadAreaAlignment(alignment));
    // The same reader serves both alignments because TTextAlignment and TVerticalAlignment number
    // their values 0, 1, 2 in matching order; renumbering either changes what files mean.
    if (const char *alignment = V::OptionalRaw(found[eAlignmentVertical]))
        AlignmentVertical = static_cast<TVerticalAlignment>(ReadAreaAlignment(alignment));
    if (const pugi::xml_node attributes = found[eTextAttributes]; V::Exists(attributes))
        TextAttributes.LoadFromXml(attributes);
}

void TPluginProjektPageLayoutTextArea::SaveToXml(const pugi::xml_node &node) const
{
    TPluginProjektPageLayoutArea::SaveToXml(node);
    // Written even when empty, unlike the size and the text attributes.
    V::AddText(node, "text", Text);
    if (DefaultTextSize != 0)
        V::AddText(node, "defaultTextSize", V::WriteInt(DefaultTextSize));
    V::AddText(node, "defaultTextAlignment", AlignmentToString(static_cast<int>(DefaultTextAlignment)));
    V::AddText(node, "alignmentVertical", AlignmentToString(static_cast<int>(AlignmentVertical)));
    // The element is left out when nothing is set, and LoadFromXml then does not touch
    // TextAttributes.
    if (TextAttributes.HasAttributes())
        TextAttributes.SaveToXml(V::AddText(node, "textAttributes", QString()));
}

void TPluginProjektPageLayoutTextArea::Assign(const TPluginProjektPageLayoutArea &source)
{
    const auto &s = dynamic_cast<const TPluginProjektPageLayoutTextArea &>(source);
    TPluginProjektPageLayoutArea::Assign(s);
    Text = s.Text;
    DefaultTextSize = s.DefaultTextSize;
    DefaultTextAlignment = s.DefaultTextAlignment;
    AlignmentVertical = s.AlignmentVertical;
    TextAttributes = s.TextAttributes;
}

// Text and vertical alignment move over; the default size, the default alignment and the text
// attributes stay with the receiving area.
void TPluginProjektPageLayoutTextArea::AssignContent(const TPluginProjektPageLayoutArea &source)
{
    const auto &s = dynamic_cast<const TPluginProjektPageLayoutTextArea &>(source);
    Text = s.Text;
    AlignmentVertical = s.AlignmentVertical;
}

// Resets just the two members that AssignContent copies, so the area's defaults still apply to a
// new text.
void TPluginProjektPageLayoutTextArea::ClearContent()
{
    Text.clear();
    AlignmentVertical = TVerticalAlignment::vaTop;
}

} // namespace pelvaro
