#include "upluginprojektpagelayoutarea.h"

#include "plugin/common/model/upluginvaluetext.h"
#include "system/uexception.h"

#include <pugixml.hpp>

namespace pelvaro {

namespace V = PluginValueText;

namespace {

int ReadCoordinate(const pugi::xml_node &node, const char *name)
{
    const char *text = V::RequireRaw(node, name);
    const int v = V::ReadInt(text);
    if (v < -TPluginProjektPageLayoutArea::kMaxCoordinate || v > TPluginProjektPageLayoutArea::kMaxCoordinate)
        throw Exception(Format("Value %s of %s is out of range (%d..%d)", QString::fromUtf8(text), QString::fromUtf8(name),
                               -TPluginProjektPageLayoutArea::kMaxCoordinate,
                               TPluginProjektPageLayoutArea::kMaxCoordinate));
    return v;
}

int Divide(int value, int factor)
{
    return value / (factor < 1 ? 1 : factor);
}

// Every text and CDATA piece of the element, joined: the rich text as it stands.
QString AllText(const pugi::xml_node &node)
{
    QByteArray bytes;
    for (pugi::xml_node child : node.children())
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
            bytes += child.value();
    return QString::fromUtf8(bytes);
}

} // namespace

TPluginProjektPageLayoutArea::~TPluginProjektPageLayoutArea() = default;

void TPluginProjektPageLayoutArea::LoadFromXml(const pugi::xml_node &node)
{
    const char *poi = node.attribute("pageOfInterest").value();
    if (V::SameWord(poi, "first"))
        PageOfInterest = TPageOfInterest::poiFirst;
    else if (V::SameWord(poi, "last"))
        PageOfInterest = TPageOfInterest::poiLast;
    else
        PageOfInterest = TPageOfInterest::poiAny;
    if (const pugi::xml_attribute rotation = node.attribute("rotation"))
        Rotation = V::ReadInt(rotation.value());
    Left = ReadCoordinate(node, "left");
    Top = ReadCoordinate(node, "top");
    Width = ReadCoordinate(node, "width");
    Height = ReadCoordinate(node, "height");
    V::OptionalColor(node, "color", Color);
    const char *side = node.attribute("ownerside").value();
    if (V::SameWord(side, "left"))
        OwnerSide = TPluginProjektPageLayoutSideType::stLeft;
    else if (V::SameWord(side, "right"))
        OwnerSide = TPluginProjektPageLayoutSideType::stRight;
    else
        OwnerSide = TPluginProjektPageLayoutSideType::stSingle;
}

void TPluginProjektPageLayoutArea::SaveToXml(const pugi::xml_node &node) const
{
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
    static const char *const sides[] = {"single", "left", "right"};
    V::SetAttribute(node, "ownerside", QString::fromUtf8(sides[static_cast<int>(OwnerSide)]));
}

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

TAreaRect TPluginProjektPageLayoutArea::GetRect(bool divide, int factor) const
{
    TAreaRect r{Left, Top, Left + Width, Top + Height};
    return divide ? DivideRect(r, factor) : r;
}

void TPluginProjektPageLayoutArea::SetRect(const TAreaRect &rect, int factor)
{
    SetLeft(factor * rect.Left);
    SetTop(factor * rect.Top);
    Width = factor * (rect.Right - rect.Left);
    Height = factor * (rect.Bottom - rect.Top);
}

TAreaRect TPluginProjektPageLayoutArea::DivideRect(const TAreaRect &r, int factor)
{
    return {Divide(r.Left, factor), Divide(r.Top, factor), Divide(r.Right, factor), Divide(r.Bottom, factor)};
}

void TPluginProjektPageLayoutArea::Transpose()
{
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

bool TPluginProjektPageLayoutAreaBorder::IsEqual(const TPluginProjektPageLayoutAreaBorder &o) const
{
    return Id == o.Id && Color == o.Color && Parameter == o.Parameter;
}

void TPluginProjektPageLayoutAreaBorder::Clear()
{
    Id.clear();
    Parameter.clear();
    Color = clNone;
}

void TPluginProjektPageLayoutAreaBorder::LoadFromXml(const pugi::xml_node &node)
{
    Id = V::RequireText(node, "id");
    Color = V::RequireColor(node, "color");
    Parameter.clear();
    V::OptionalText(node, "parameter", Parameter);
}

void TPluginProjektPageLayoutAreaBorder::SaveToXml(const pugi::xml_node &node) const
{
    V::AddText(node, "id", Id);
    V::AddText(node, "color", V::WriteColor(Color));
    if (!Parameter.isEmpty())
        V::AddText(node, "parameter", Parameter);
}

namespace {
constexpr struct { unsigned bit; const char *word; } kStyleWords[] = {
    {fsBold, "bold"}, {fsItalic, "italic"}, {fsUnderline, "underline"}, {fsStrikeOut, "strikeout"}};
}

QString TPluginProjektPageLayoutAreaTextAttributes::StyleToString(unsigned style)
{
    QStringList words;
    for (const auto &w : kStyleWords)
        if (style & w.bit)
            words << QString::fromUtf8(w.word);
    return words.join(u',');
}

unsigned TPluginProjektPageLayoutAreaTextAttributes::StringToStyle(const QString &text)
{
    unsigned style = 0;
    for (const QString &piece : text.split(u','))
        for (const auto &w : kStyleWords)
            if (piece.compare(QLatin1String(w.word), Qt::CaseInsensitive) == 0)
                style |= w.bit;
    return style;
}

void TPluginProjektPageLayoutAreaTextAttributes::LoadFromXml(const pugi::xml_node &node)
{
    Font = V::RequireText(node, "font");
    Size = V::RequireInt(node, "size");
    Color = V::RequireColor(node, "color");
    Style = StringToStyle(V::RequireText(node, "style"));
}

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
    TPluginProjektPageLayoutArea::LoadFromXml(node);
    AreaType = V::SameWord(node.attribute("type").value(), "background") ? TImageAreaType::iatBackground
                                                                         : TImageAreaType::iatNormal;
    if (const pugi::xml_node mode = node.child("backgroundSideMode"))
        BackgroundSideMode = V::SameWord(mode.text().get(), "double") ? TPluginProjektPageLayoutSideMode::smDouble
                                                                      : TPluginProjektPageLayoutSideMode::smSingle;
    if (pugi::xml_node image = node.child("image")) {
        FileName = V::RequireText(image, "filename");
        V::OptionalText(image, "filenameOriginal", FileNameOriginal);
        static const char *const locations[] = {"media", "temp", "save", "usertemplate"};
        const char *location = V::RequireRaw(image, "location");
        for (int i = 0; i < 4; ++i)
            if (V::SameWord(location, locations[i]))
                Location = static_cast<TImageLocation>(i);
        V::OptionalBool(image, "correction", Correction);
        ImageRotation = V::RequireInt(image, "rotation");
        ImageLeft = ReadCoordinate(image, "left");
        ImageTop = ReadCoordinate(image, "top");
        ImageSize.SetWidth(ReadCoordinate(image, "width"));
        ImageSize.SetHeight(ReadCoordinate(image, "height"));
    }
    if (pugi::xml_node border = node.child("border"))
        Border.LoadFromXml(border);
}

void TPluginProjektPageLayoutImageArea::SaveToXml(const pugi::xml_node &node) const
{
    TPluginProjektPageLayoutArea::SaveToXml(node);
    if (Border.HasBorder())
        Border.SaveToXml(V::AddText(node, "border", QString()));
    if (FileName.isEmpty())
        return;
    if (IsBackground()) {
        V::SetAttribute(node, "type", QStringLiteral("background"));
        V::AddText(node, "backgroundSideMode", BackgroundSideMode == TPluginProjektPageLayoutSideMode::smDouble
                                                   ? QStringLiteral("double")
                                                   : QStringLiteral("single"));
    }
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
    const int slash = std::max(FileName.lastIndexOf(u'/'), FileName.lastIndexOf(u'\\'));
    const int dot = FileName.lastIndexOf(u'.');
    if (dot <= slash)
        return FileName + QStringLiteral(".preview");
    return FileName.left(dot) + QStringLiteral(".preview") + FileName.mid(dot);
}

// --- text area ---------------------------------------------------------------

std::unique_ptr<TPluginProjektPageLayoutArea> TPluginProjektPageLayoutTextArea::Create() const
{
    return std::make_unique<TPluginProjektPageLayoutTextArea>();
}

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
    TPluginProjektPageLayoutArea::LoadFromXml(node);
    if (pugi::xml_node text = node.child("text"))
        Text = AllText(text);
    V::OptionalInt(node, "defaultTextSize", DefaultTextSize);
    QString text;
    if (V::OptionalText(node, "defaultTextAlignment", text))
        DefaultTextAlignment = static_cast<TTextAlignment>(StringToAlignment(text));
    if (V::OptionalText(node, "alignmentVertical", text))
        AlignmentVertical = static_cast<TVerticalAlignment>(StringToAlignment(text));
    if (pugi::xml_node attributes = node.child("textAttributes"))
        TextAttributes.LoadFromXml(attributes);
}

void TPluginProjektPageLayoutTextArea::SaveToXml(const pugi::xml_node &node) const
{
    TPluginProjektPageLayoutArea::SaveToXml(node);
    V::AddText(node, "text", Text);
    if (DefaultTextSize != 0)
        V::AddText(node, "defaultTextSize", V::WriteInt(DefaultTextSize));
    V::AddText(node, "defaultTextAlignment", AlignmentToString(static_cast<int>(DefaultTextAlignment)));
    V::AddText(node, "alignmentVertical", AlignmentToString(static_cast<int>(AlignmentVertical)));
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

void TPluginProjektPageLayoutTextArea::AssignContent(const TPluginProjektPageLayoutArea &source)
{
    const auto &s = dynamic_cast<const TPluginProjektPageLayoutTextArea &>(source);
    Text = s.Text;
    AlignmentVertical = s.AlignmentVertical;
}

void TPluginProjektPageLayoutTextArea::ClearContent()
{
    Text.clear();
    AlignmentVertical = TVerticalAlignment::vaTop;
}

} // namespace pelvaro
