#pragma once

// The skin-drawn controls: pictures cut out of an image map, buttons whose look
// follows their state, framed panels drawn from eight image parts, text labels,
// and the small bitmap helpers they share.

#include "uskinguicontrol.h"
#include "uskinvalues.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <memory>
#include <vector>

class QImageReader;

namespace pelvaro {

class TSkinGuiImage : public TSkinGuiControl, public IImageMapControl
{
public:
    QString ClassName() const override { return QStringLiteral("TSkinGuiImage"); }
    bool CanDraw() const override;
    void Draw(QPainter &target, void *aspect) override;
    void SwapOut() override;

    QRect GetSourceRect() const override { return SourceRect; }
    void SetSourceRect(const QRect &rect) override { SourceRect = rect; }
    void SetBitmap(const QImage &bitmap) override { Bitmap = bitmap; }

    QImage Bitmap;    // shared with the image map; null while the page is hidden
    QRect SourceRect; // the part of Bitmap the control shows
};

enum class TSkinGuiButtonStateTyp : std::uint8_t {
    bsUndefined = 0,
    bsDisabled = 1,
    bsHighlighted = 2,
    bsChecked = 3,
    bsCustom = 4,
    bsCustomHighlighted = 5,
};

QString SkinButtonStateName(TSkinGuiButtonStateTyp state);

class TSkinGuiButtonStateImage
{
public:
    TSkinGuiButtonStateImage(TSkinGuiButtonStateTyp state, const QRect &sourceRect)
        : SourceRect(sourceRect), StateType(state)
    {
    }
    static std::unique_ptr<TSkinGuiButtonStateImage> Create(TSkinGuiButtonStateTyp state, const QRect &sourceRect)
    {
        return std::make_unique<TSkinGuiButtonStateImage>(state, sourceRect);
    }
    static std::unique_ptr<TSkinGuiButtonStateImage> CreateCustom(const QString &name, TSkinGuiButtonStateTyp state,
                                                                  const QRect &sourceRect)
    {
        auto s = std::make_unique<TSkinGuiButtonStateImage>(state, sourceRect);
        s->CustomStateName = name;
        return s;
    }

    QRect SourceRect;
    TSkinGuiButtonStateTyp StateType;
    QString CustomStateName;
};

class TSkinGuiButton : public TSkinGuiImage
{
public:
    TSkinGuiButton();
    QString ClassName() const override { return QStringLiteral("TSkinGuiButton"); }
    bool CanDraw() const override;
    void Draw(QPainter &target, void *aspect) override;
    void MouseEnter() override;
    void MouseLeave() override;

    void AddStateImage(std::unique_ptr<TSkinGuiButtonStateImage> image);
    const TSkinGuiButtonStateImage *FindStateImage(TSkinGuiButtonStateTyp state) const;
    const TSkinGuiButtonStateImage *FindCustomStateImage(TSkinGuiButtonStateTyp state, const QString &name) const;
    bool HasStateImage(TSkinGuiButtonStateTyp state) const { return FindStateImage(state) != nullptr; }
    bool HasCustomStateImage(TSkinGuiButtonStateTyp state, const QString &name) const
    {
        return FindCustomStateImage(state, name) != nullptr;
    }
    const std::vector<std::unique_ptr<TSkinGuiButtonStateImage>> &StateImages() const { return m_stateImages; }

    void SetChecked(bool checked);
    void SetHighlighted(bool highlighted);
    void SetCustomState(const QString &state);
    bool IsChecked() const { return Checked; }
    bool IsHighlighted() const { return Highlighted; }
    const QString &GetCustomState() const { return CustomState; }

    int RoundX = 0;
    int RoundY = 0;
    int FrameWidth = 0;
    TColor FrameColor = clBlack;
    bool ShowHighlightFrame = true;
    QString UserText;

private:
    bool Highlighted = false;
    bool Checked = false;
    QString CustomState;
    std::vector<std::unique_ptr<TSkinGuiButtonStateImage>> m_stateImages;
};

class TSkinGuiStylePanelImage
{
public:
    QRect Bounds;     // relative to the panel's top-left corner
    QRect SourceRect; // in the panel's bitmap
};

class TSkinGuiStylePanelBorderLine
{
public:
    int Width = 0;
    TColor Color = clNone;
};

class TSkinGuiStylePanel : public TSkinGuiControl, public IImageMapControl
{
public:
    TSkinGuiStylePanel();
    QString ClassName() const override { return QStringLiteral("TSkinGuiStylePanel"); }
    void Draw(QPainter &target, void *aspect) override;
    void SwapOut() override;

    TSkinGuiStylePanelImage *AddImage(int x, int y, int width, int height);
    const std::vector<std::unique_ptr<TSkinGuiStylePanelImage>> &Images() const { return m_images; }

    QRect GetSourceRect() const override { return ImgTopLeft; }
    void SetSourceRect(const QRect &rect) override; // raises: a panel has eight parts
    void SetBitmap(const QImage &bitmap) override { Bitmap = bitmap; }

    bool HasImageFrame() const;

    QImage Bitmap;
    // The frame parts in the bitmap; there is no centre part.
    QRect ImgBottomLeft;
    QRect ImgBottomRight;
    QRect ImgTopLeft;
    QRect ImgRight;
    QRect ImgTop;
    QRect ImgLeft;
    QRect ImgTopRight;
    QRect ImgBottom;
    TColor Color = clBlack;
    TSkinGuiStylePanelBorderLine BorderLine;

private:
    // Tiles the source along one edge; with a clip only the pieces reaching into it.
    void DrawLine(QPainter &p, const QRect &source, int start, int end, int fixed, bool horizontal,
                  const QRect &clip = QRect());
    std::vector<std::unique_ptr<TSkinGuiStylePanelImage>> m_images;
};

enum class TSkinAlignment : std::uint8_t { Left = 0, Right = 1, Center = 2 };

class TSkinGuiLabel : public TSkinGuiControl
{
public:
    TSkinGuiLabel();
    QString ClassName() const override { return QStringLiteral("TSkinGuiLabel"); }
    void Draw(QPainter &target, void *aspect) override;

    void SetCaption(const QString &caption);
    const QString &GetCaption() const { return Caption; }
    void SetColor(TColor color);
    void SetParentColor(bool parentColor) { ParentColor = parentColor; }
    void SetTransparent(bool transparent) { Transparent = transparent; }
    // Font face and size in points; the size is laid out at a fixed 96 dpi.
    void SetFontName(const QString &name);
    void SetFontSize(int points);
    void SetFontBold(bool bold);
    QFont MakeFont() const;

    QString FontName = QStringLiteral("Arial");
    int FontSize = 10;
    TColor FontColor = clBlack;
    bool FontBold = false;
    TSkinAlignment Alignment = TSkinAlignment::Left;
    bool Transparent = false;
    TColor Color = clBlack;
    bool WordWrap = false;
    // Set for layout labels without a background colour: they draw no fill.
    bool ParentColor = false;

private:
    QString Caption;
};

// Helpers on rectangles and 32-bit bitmaps.
class TGraphicTools
{
public:
    enum TransparencyMode { tmNone = 0, tmBit = 1, tmPartial = 2 };

    // Rectangles here are given as left, top, right, bottom (right/bottom exclusive).
    static bool RectsEqual(const QRect &a, const QRect &b) { return a == b; }
    static bool IsZeroRect(const QRect &r) { return r.x() == 0 && r.y() == 0 && r.width() == 0 && r.height() == 0; }
    // All four edges count as inside.
    static bool PtInRectInclusive(int x, int y, const QRect &r)
    {
        return x >= r.left() && x <= r.left() + r.width() && y >= r.top() && y <= r.top() + r.height();
    }
    // A PNG as a premultiplied 32-bit image with the file's own alpha channel.
    // Raises when the file cannot be read.
    static QImage LoadPngToBitmap32(const QString &fileName, TransparencyMode &mode);
    // Points the reader at a picture file and names the decoder after the
    // file's first bytes (PNG, JPEG, BMP, GIF, TIFF), asking only that one: left
    // to guess, Qt loads every image plug-in of the system to ask each whether it
    // reads the file. A file of none of these kinds is left to Qt's guess.
    static void OpenPicture(QImageReader &reader, const QString &fileName);
    // The decoder's name for a picture that begins with these bytes (at least
    // 18 of them), empty for none of the kinds above.
    static QByteArray PictureFormat(const QByteArray &head);
    static QImage LoadPng(const QString &fileName);
    // Any picture as a premultiplied 32-bit image; PNGs keep their alpha, other
    // formats are opaque.
    static QImage LoadBitmap32(const QString &fileName);
    // The top rows of a picture, the same pixels LoadBitmap32 gives there: a page
    // that uses only the upper part of a large map decodes only that part.
    // complete tells whether the result holds every row of the file. Raises as
    // LoadBitmap32 does.
    static QImage LoadBitmap32Top(const QString &fileName, int rows, bool &complete);
    // Draws source (its part sourceRect) into target rectangle dest, blended by
    // alpha and scaled when the sizes differ.
    static void DrawBlended(QPainter &p, const QRect &dest, const QImage &source, const QRect &sourceRect);

    // The helpers below work on 32-bit pixels with straight (not premultiplied)
    // alpha in the top byte; a bitmap of another format is converted first.
    // Rectangles count all four edges as inside (PtInRectInclusive).

    // True when red, green and blue, each divided by step and rounded (halves
    // to even), agree. Step 128 finds text colours too close to a background.
    static bool IsSimilarColor(const QColor &color1, const QColor &color2, int step);
    // Writes the bitmap as a PNG with its alpha channel, through a temporary
    // name (the old file stays whole). Raises EInOutError on failure.
    static void SaveToPngWithAlpha(const QImage &bitmap, const QString &fileName);
    // Target takes the source's size; every target pixel whose source pixel has
    // the colour's RGB (alpha ignored) becomes opaque black, the others stay.
    // Raises when either bitmap is missing.
    static void MakeColorOpaque(QImage &target, const QImage &source, const QColor &color);
    // Sets the alpha of every pixel inside rect (or, with outside 1, outside
    // it) to alpha clamped to 0..255; the colours stay.
    static void SetAlpha(QImage &bitmap, const QRect &rect, int alpha, int outside);
    // Every pixel inside rect takes the alpha of the mask's pixel at the same
    // place. Raises when bitmap and mask differ in size.
    static void ResetAlpha(QImage &bitmap, const QRect &rect, const QImage &alphaMask);
};

} // namespace pelvaro
