#pragma once

// The areas of a page layout: rectangles in print pixels for a customer's image,
// a text, or (in products) something of their own. A text area keeps its rich
// text exactly as read: the layout editor's codec reads and writes it.

#include "system/ucolor.h"
#include "plugin/common/model/upluginprojekttypes.h"
#include "system/image/uimagesize.h"

#include <QString>
#include <cstddef>
#include <functional>
#include <iterator>
#include <memory>
#include <string_view>

namespace pugi {
class xml_node;
}

namespace pelvaro {

enum class TPageOfInterest { poiAny = 0, poiFirst = 1, poiLast = 2 };

// left, top, right, bottom.
struct TAreaRect
{
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    bool operator==(const TAreaRect &) const = default;
};

class TPluginProjektPageLayoutArea
{
public:
    TPluginProjektPageLayoutArea() = default;
    virtual ~TPluginProjektPageLayoutArea();

    virtual QString ClassName() const = 0;
    // A fresh area of the same class.
    virtual std::unique_ptr<TPluginProjektPageLayoutArea> Create() const = 0;
    virtual void LoadFromXml(const pugi::xml_node &node);
    virtual void SaveToXml(const pugi::xml_node &node) const;
    // Areas of another class raise std::bad_cast.
    virtual void Assign(const TPluginProjektPageLayoutArea &source);
    virtual void AssignContent(const TPluginProjektPageLayoutArea &source) = 0;
    virtual void ClearContent() = 0;
    virtual bool HasContent() const { return false; }

    void SetLeft(int value);
    void SetTop(int value);
    TAreaRect GetRect(bool divide, int factor) const;
    void SetRect(const TAreaRect &rect, int factor);
    static TAreaRect DivideRect(const TAreaRect &rect, int factor);
    // Left and top, width and height exchanged (portrait layouts are stored so).
    void Transpose();

    // Coordinates an area may have: two pages of the largest page size, so sums
    // and differences of them never overflow.
    static constexpr int kMaxCoordinate = 65536;

    int Height = 0;
    int Left = 0;
    int Width = 0;
    int Top = 0;
    int ListIndex = 0;
    TPageOfInterest PageOfInterest = TPageOfInterest::poiAny;
    int Rotation = 0;
    TPluginProjektPageLayoutSideType OwnerSide = TPluginProjektPageLayoutSideType::stSingle;
    std::function<void(TPluginProjektPageLayoutArea &)> OnChange;
    TColor Color = clWhite;

protected:
    // The element names of the common part, in the order LoadCommonPart takes
    // them; a subclass finds them with its own in one walk over the children.
    static constexpr std::string_view kCommonElements[] = {"left", "top", "width", "height", "color"};
    static constexpr std::size_t kCommonElementCount = std::size(kCommonElements);
    // The common part from its attributes and the children found for kCommonElements;
    // type, when given, becomes the text of the attribute "type" ("" when absent).
    void LoadCommonPart(const pugi::xml_node &node, const pugi::xml_node *found, const char **type = nullptr);
};

class TPluginProjektPageLayoutAreaBorder
{
public:
    TPluginProjektPageLayoutAreaBorder() = default;
    static TPluginProjektPageLayoutAreaBorder CreateWithId(const QString &id, TColor color);
    void Assign(const TPluginProjektPageLayoutAreaBorder &other) { *this = other; }
    bool IsEqual(const TPluginProjektPageLayoutAreaBorder &other) const;
    bool HasBorder() const { return !Id.isEmpty(); }
    void Clear();
    void LoadFromXml(const pugi::xml_node &node);
    void SaveToXml(const pugi::xml_node &node) const;

    QString Id;
    TColor Color = 0;
    QString Parameter;
};

enum TFontStyle : unsigned { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };

class TPluginProjektPageLayoutAreaTextAttributes
{
public:
    void Assign(const TPluginProjektPageLayoutAreaTextAttributes &other) { *this = other; }
    // Font, size, colour or style set; a black colour alone counts as nothing.
    bool HasAttributes() const { return !Font.isEmpty() || Size != 0 || Color != 0 || Style != 0; }
    void LoadFromXml(const pugi::xml_node &node);
    void SaveToXml(const pugi::xml_node &node) const;
    // "bold,italic,underline,strikeout" for the members present, in this order.
    static QString StyleToString(unsigned style);
    // Pieces between "," that equal a word in any case; others add nothing.
    static unsigned StringToStyle(const QString &text);

    int Size = 0;
    QString Font;
    TColor Color = 0;
    unsigned Style = 0; // TFontStyle bits
};

enum class TImageLocation { ilMedia = 0, ilTemp = 1, ilSave = 2, ilUserTemplate = 3 };
enum class TImageAreaType { iatNormal = 0, iatBackground = 1 };

class TPluginProjektPageLayoutImageArea : public TPluginProjektPageLayoutArea
{
public:
    TPluginProjektPageLayoutImageArea() = default;
    QString ClassName() const override { return QStringLiteral("TPluginProjektPageLayoutImageArea"); }
    std::unique_ptr<TPluginProjektPageLayoutArea> Create() const override;
    void LoadFromXml(const pugi::xml_node &node) override;
    void SaveToXml(const pugi::xml_node &node) const override;
    void Assign(const TPluginProjektPageLayoutArea &source) override;
    void AssignContent(const TPluginProjektPageLayoutArea &source) override;
    void ClearContent() override;
    bool HasContent() const override { return !FileName.isEmpty() || Border.HasBorder(); }
    bool IsBackground() const { return AreaType == TImageAreaType::iatBackground; }
    // FileName with ".preview" before its extension.
    QString GetPreviewFilename() const;

    QString FileName;
    TImageLocation Location = TImageLocation::ilMedia;
    int ImageRotation = 0;
    TImageSize ImageSize;
    int ImageLeft = 0;
    int ImageTop = 0;
    bool Correction = true;
    TImageAreaType AreaType = TImageAreaType::iatNormal;
    QString FileNameOriginal;
    TPluginProjektPageLayoutAreaBorder Border;
    TPluginProjektPageLayoutSideMode BackgroundSideMode = TPluginProjektPageLayoutSideMode::smSingle;
};

enum class TTextAlignment { taLeft = 0, taRight = 1, taCenter = 2 };
enum class TVerticalAlignment { vaTop = 0, vaBottom = 1, vaMiddle = 2 };

class TPluginProjektPageLayoutTextArea : public TPluginProjektPageLayoutArea
{
public:
    TPluginProjektPageLayoutTextArea() = default;
    QString ClassName() const override { return QStringLiteral("TPluginProjektPageLayoutTextArea"); }
    std::unique_ptr<TPluginProjektPageLayoutArea> Create() const override;
    void LoadFromXml(const pugi::xml_node &node) override;
    void SaveToXml(const pugi::xml_node &node) const override;
    void Assign(const TPluginProjektPageLayoutArea &source) override;
    void AssignContent(const TPluginProjektPageLayoutArea &source) override;
    void ClearContent() override;
    bool HasContent() const override { return !Text.isEmpty(); }

    // 0 "left", 1 "right", anything else "center".
    static QString AlignmentToString(int alignment);
    // "left", "right", "center" in any case; raises "Invalid value %s for alignment".
    static int StringToAlignment(const QString &text);

    QString Text; // rich text, kept as read
    int DefaultTextSize = 18;
    TTextAlignment DefaultTextAlignment = TTextAlignment::taLeft;
    TVerticalAlignment AlignmentVertical = TVerticalAlignment::vaTop;
    TPluginProjektPageLayoutAreaTextAttributes TextAttributes;
};

} // namespace pelvaro
