/*
 * Paints the picture, button, panel and label controls, and loads, saves and edits the pictures
 * they are cut from. A setter such as SetChecked or SetCaption only stores its value and calls
 * Invalidate; the painting happens later in Draw, which reads the stored state. Picture controls
 * hold one Bitmap and select parts of it by source rectangles, so a button's states or a panel's
 * frame pieces need no pictures of their own. The loaders return premultiplied ARGB, which suits
 * painting, while the functions that edit alpha first convert to straight ARGB and leave the
 * picture in that format.
 */
#include "uskinguicontrols.h"

#include "system/image/uimagelibrary.h"
#include "system/text/unumbers.h"
#include "system/uexception.h"

#include <png.h>

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QPen>
#include <QSaveFile>
#include <QSysInfo>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cmath>

namespace pelvaro {

QString SkinButtonStateName(TSkinGuiButtonStateTyp state)
{
    switch (state) {
    case TSkinGuiButtonStateTyp::bsDisabled: return QStringLiteral("bsDisabled");
    case TSkinGuiButtonStateTyp::bsHighlighted: return QStringLiteral("bsHighlighted");
    case TSkinGuiButtonStateTyp::bsChecked: return QStringLiteral("bsChecked");
    case TSkinGuiButtonStateTyp::bsCustom: return QStringLiteral("bsCustom");
    case TSkinGuiButtonStateTyp::bsCustomHighlighted: return QStringLiteral("bsCustomHighlighted");
    default: return QStringLiteral("bsUndefined");
    }
}

// ---------------------------------------------------------------- images

bool TSkinGuiImage::CanDraw() const
{
    return TSkinGuiControl::CanDraw() && !Bitmap.isNull();
}

void TSkinGuiImage::Draw(QPainter &target, void *)
{
    PELVARO_TRY
    {
        TGraphicTools::DrawBlended(target, GetBoundsRect(), Bitmap, SourceRect);
    }
    PELVARO_RETHROW("%s.Draw(Control %s)", ClassName(), Name)
}

void TSkinGuiImage::SwapOut()
{
    Bitmap = QImage();
}

// ---------------------------------------------------------------- buttons

TSkinGuiButton::TSkinGuiButton() = default;

bool TSkinGuiButton::CanDraw() const
{
    // A disabled button without a bsDisabled picture counts as not drawable, rather than appearing
    // in its normal look.
    return TSkinGuiImage::CanDraw() && (Enabled || HasStateImage(TSkinGuiButtonStateTyp::bsDisabled));
}

void TSkinGuiButton::AddStateImage(std::unique_ptr<TSkinGuiButtonStateImage> image)
{
    m_stateImages.push_back(std::move(image));
}

const TSkinGuiButtonStateImage *TSkinGuiButton::FindStateImage(TSkinGuiButtonStateTyp state) const
{
    // With two entries of the same state the one added first wins.
    for (const auto &s : m_stateImages)
        if (s->StateType == state)
            return s.get();
    return nullptr;
}

const TSkinGuiButtonStateImage *TSkinGuiButton::FindCustomStateImage(TSkinGuiButtonStateTyp state,
                                                                     const QString &name) const
{
    // Names match whatever their case, so a state set as "ACTIVE" finds a picture named "active".
    for (const auto &s : m_stateImages)
        if (s->StateType == state && s->CustomStateName.compare(name, Qt::CaseInsensitive) == 0)
            return s.get();
    return nullptr;
}

void TSkinGuiButton::SetChecked(bool checked)
{
    if (checked == Checked)
        return;
    Checked = checked;
    Invalidate(false);
}

void TSkinGuiButton::SetHighlighted(bool highlighted)
{
    if (highlighted == Highlighted)
        return;
    Highlighted = highlighted;
    Invalidate(false);
}

void TSkinGuiButton::SetCustomState(const QString &state)
{
    if (state == CustomState)
        return;
    CustomState = state;
    Invalidate(false);
}

void TSkinGuiButton::MouseEnter()
{
    // The flag is set before the base method runs, so an OnMouseEnter handler already finds the
    // button highlighted.
    SetHighlighted(true);
    TSkinGuiControl::MouseEnter();
}

void TSkinGuiButton::MouseLeave()
{
    SetHighlighted(false);
    TSkinGuiControl::MouseLeave();
}

// Paints in layers from the same Bitmap, each over the one before: base, highlight, then disabled.
// For the base a bsChecked picture goes before the custom state's, and the button's own SourceRect
// is the fallback; a checked button without a bsChecked picture therefore still shows its custom
// state.
void TSkinGuiButton::Draw(QPainter &target, void *)
{
    PELVARO_TRY
    {
        const QRect dest = GetBoundsRect();
        using S = TSkinGuiButtonStateTyp;
        // 1. base layer
        const TSkinGuiButtonStateImage *base = nullptr;
        if (Checked)
            base = FindStateImage(S::bsChecked);
        if (!base && !CustomState.isEmpty())
            base = FindCustomStateImage(S::bsCustom, CustomState);
        TGraphicTools::DrawBlended(target, dest, Bitmap, base ? base->SourceRect : SourceRect);
        // 2. highlight layer
        const TSkinGuiButtonStateImage *highlight = nullptr;
        if (Highlighted && Enabled) {
            if (!CustomState.isEmpty())
                highlight = FindCustomStateImage(S::bsCustomHighlighted, CustomState);
            // A custom state without a highlight picture of its own falls back to the general one.
            if (!highlight)
                highlight = FindStateImage(S::bsHighlighted);
            if (highlight)
                TGraphicTools::DrawBlended(target, dest, Bitmap, highlight->SourceRect);
        }
        // 3. disabled layer
        if (!Enabled)
            if (const auto *d = FindStateImage(S::bsDisabled))
                TGraphicTools::DrawBlended(target, dest, Bitmap, d->SourceRect);
        // 4. drawn highlight frame when there is no highlight picture
        if (Highlighted && Enabled && ShowHighlightFrame && !FindStateImage(S::bsHighlighted) && FrameWidth > 0) {
            const int w = FrameWidth;
            const double half = w / 2.0;
            target.save();
            target.setRenderHint(QPainter::Antialiasing, true);
            QPen pen(SkinValues::ToQColor(FrameColor));
            pen.setWidth(w);
            pen.setJoinStyle(Qt::MiterJoin);
            target.setPen(pen);
            target.setBrush(Qt::NoBrush);
            // A pen paints half its width on either side of the path. Moving the path in by that
            // half keeps the frame inside the control: with a width of 3 it runs 1.5 pixels in,
            // and the stroke covers exactly the outer 3.
            const QRectF r(Left + half, Top + half, Width - w, Height - w);
            // RoundX and RoundY are the full width and height of the corner ellipse, while Qt
            // wants radii: 8 becomes 4.
            if (RoundX > 0 || RoundY > 0)
                target.drawRoundedRect(r, RoundX / 2.0, RoundY / 2.0);
            else
                target.drawRect(r);
            target.restore();
        }
    }
    PELVARO_RETHROW("%s.Draw(Control %s)", ClassName(), Name)
}

// ---------------------------------------------------------------- style panels

TSkinGuiStylePanel::TSkinGuiStylePanel() = default;

bool TSkinGuiStylePanel::HasImageFrame() const
{
    // ImgLeft alone decides. A panel that sets it needs the other three edges as well, because
    // DrawLine raises for an edge whose length along its line is 0.
    return !TGraphicTools::IsZeroRect(ImgLeft);
}

// Position and size are relative to the panel, and Draw moves them by Left and Top. The panel owns
// the entry; the returned pointer stays valid while more are added, since the vector holds
// pointers and not the entries themselves. The caller still has to set SourceRect, as an empty one
// paints nothing.
TSkinGuiStylePanelImage *TSkinGuiStylePanel::AddImage(int x, int y, int width, int height)
{
    auto img = std::make_unique<TSkinGuiStylePanelImage>();
    img->Bounds = QRect(x, y, width, height);
    m_images.push_back(std::move(img));
    return m_images.back().get();
}

void TSkinGuiStylePanel::SetSourceRect(const QRect &)
{
    throw Exception(Format("%s.SetImagePosition not supported", ClassName()));
}

void TSkinGuiStylePanel::SwapOut()
{
    // Drops this control's hold on the pixels; QImage shares its data, so the memory is freed once
    // no other copy uses it.
    Bitmap = QImage();
}

// Tiles an edge picture from start up to, but not including, end; fixed is the coordinate that
// stays the same, y for a horizontal edge and x for a vertical one. The last tile is cut to fit:
// from 8 to 92 with a step of 10 the last one starts at 88 and is 4 long. A null clip means that
// the whole line is drawn.
void TSkinGuiStylePanel::DrawLine(QPainter &p, const QRect &source, int start, int end, int fixed, bool horizontal,
                                  const QRect &clip)
{
    PELVARO_TRY
    {
        const int step = horizontal ? source.width() : source.height();
        if (step <= 0)
            throw Exception(Format("%s.DrawLine: delta must not be 0", ClassName()));
        int pos = start;
        int stop = end;
        if (!clip.isNull()) {
            // Only the pieces that reach into the clip: the others would be drawn
            // and thrown away.
            const int across = horizontal ? source.height() : source.width();
            // QRect's right and bottom are the last pixels inside, so 1 is added to get an end
            // that is itself outside.
            const int clipFixedFrom = horizontal ? clip.top() : clip.left();
            const int clipFixedTo = horizontal ? clip.bottom() + 1 : clip.right() + 1;
            if (fixed >= clipFixedTo || fixed + across <= clipFixedFrom)
                return;
            const int clipFrom = horizontal ? clip.left() : clip.top();
            const int clipTo = horizontal ? clip.right() + 1 : clip.bottom() + 1;
            // Skips whole tiles only, so the pattern keeps its phase and a partial redraw meets
            // the pixels already there. With start 5, step 10 and a clip from 37, the integer
            // division gives 3 tiles and pos becomes 35, the tile that contains 37.
            if (clipFrom > pos)
                pos += (clipFrom - pos) / step * step;
            stop = std::min(end, clipTo);
        }
        do {
            // Measured against end and not stop: the tile at the clip's edge is drawn whole and
            // the painter cuts it. The loop body runs at least once, so the lower bound of 0
            // matters when the corners leave no room between them.
            const int length = std::max(0, std::min(step, end - pos));
            if (length > 0) {
                if (horizontal)
                    p.drawImage(QPoint(pos, fixed), Bitmap, QRect(source.x(), source.y(), length, source.height()));
                else
                    p.drawImage(QPoint(fixed, pos), Bitmap, QRect(source.x(), source.y(), source.width(), length));
            }
            pos += step;
        } while (pos < stop);
    }
    PELVARO_RETHROW("%s.DrawLine", ClassName())
}

// Paints from back to front: background fill, then either the picture frame or the plain border
// line, then the added images. If the Bitmap is gone, a panel with a picture frame falls back to
// its border line, provided that has a colour.
void TSkinGuiStylePanel::Draw(QPainter &target, void *)
{
    PELVARO_TRY
    {
        const int L = Left, T = Top, R = Left + Width, B = Top + Height;
        // A partial redraw clips to its rectangle: frame pieces outside it are skipped.
        const QRect clip = target.hasClipping() ? target.clipBoundingRect().toAlignedRect() : QRect();
        const auto corner = [&](const QPoint &at, const QRect &source) {
            if (clip.isNull() || QRect(at, source.size()).intersects(clip))
                target.drawImage(at, Bitmap, source);
        };
        if (!SkinValues::IsNoColor(Color))
            target.fillRect(GetBoundsRect(), SkinValues::ToQColor(Color));
        if (HasImageFrame() && !Bitmap.isNull()) {
            // R and B lie just past the panel, so a corner 8 wide on a panel from 0 to 100 starts
            // at 92 and ends on the last column, 99. Corners are drawn at their own size, and the
            // edges below fill what lies between them.
            corner(QPoint(L, T), ImgTopLeft);
            corner(QPoint(R - ImgTopRight.width(), T), ImgTopRight);
            corner(QPoint(L, B - ImgBottomLeft.height()), ImgBottomLeft);
            corner(QPoint(R - ImgBottomRight.width(), B - ImgBottomRight.height()), ImgBottomRight);
            DrawLine(target, ImgTop, L + ImgTopLeft.width(), R - ImgTopRight.width(), T, true, clip);
            DrawLine(target, ImgBottom, L + ImgBottomLeft.width(), R - ImgBottomRight.width(), B - ImgBottom.height(), true,
                     clip);
            DrawLine(target, ImgLeft, T + ImgTopLeft.height(), B - ImgBottomLeft.height(), L, false, clip);
            DrawLine(target, ImgRight, T + ImgTopRight.height(), B - ImgBottomRight.height(), R - ImgRight.width(), false,
                     clip);
        } else if (!SkinValues::IsNoColor(BorderLine.Color)) {
            // Only the outline: the inside keeps what the fill above (or the
            // controls beneath) left there.
            const int w = std::max(1, BorderLine.Width);
            target.save();
            QPen pen(SkinValues::ToQColor(BorderLine.Color));
            pen.setWidth(w);
            pen.setJoinStyle(Qt::MiterJoin);
            target.setPen(pen);
            target.setBrush(Qt::NoBrush);
            const double half = w / 2.0;
            // Moved in by half the pen width so the line stays within the panel's bounds; a width
            // below 1 has been raised to 1.
            target.drawRect(QRectF(L + half, T + half, Width - w, Height - w));
            target.restore();
        }
        if (!Bitmap.isNull()) {
            for (const auto &img : m_images) {
                const QRect at = img->Bounds.translated(L, T);
                if (clip.isNull() || at.intersects(clip))
                    TGraphicTools::DrawBlended(target, at, Bitmap, img->SourceRect);
            }
        }
    }
    PELVARO_RETHROW("%s.Draw(Control %s)", ClassName(), Name)
}

// ---------------------------------------------------------------- labels

TSkinGuiLabel::TSkinGuiLabel() = default;

void TSkinGuiLabel::SetCaption(const QString &caption)
{
    if (caption == Caption)
        return;
    Caption = caption;
    Invalidate(false);
}

void TSkinGuiLabel::SetColor(TColor color)
{
    // ParentColor has to be cleared as well, because Draw fills the background only when it is
    // off. The colour and font setters just store their values, which show at the next redraw.
    Color = color;
    ParentColor = false;
}

void TSkinGuiLabel::SetFontName(const QString &name)
{
    FontName = name;
}

void TSkinGuiLabel::SetFontSize(int points)
{
    FontSize = points;
}

void TSkinGuiLabel::SetFontBold(bool bold)
{
    FontBold = bold;
}

// Turns points into pixels at 96 dpi: 9 points give 12 pixels, and 8 give 10.67, rounded to 11.
// The sign is ignored, so -9 also gives 12, and a size of 0 becomes 1 because Qt accepts only
// pixel sizes above 0.
QFont TSkinGuiLabel::MakeFont() const
{
    QFont f(FontName);
    // Fixed 96 dpi, so a layout looks the same on every monitor.
    f.setPixelSize(std::max(1, static_cast<int>(std::lround(std::abs(FontSize) * 96.0 / 72.0))));
    f.setBold(FontBold);
    return f;
}

// Text that does not fit is cut at the label's rectangle. That clip is intersected with the one
// already set, since replacing it would let a partial redraw paint outside its area; restore
// brings back the painter's former clip, font and pen.
void TSkinGuiLabel::Draw(QPainter &target, void *)
{
    PELVARO_TRY
    {
        const QRect r = GetBoundsRect();
        if (!Transparent && !ParentColor && !SkinValues::IsNoColor(Color))
            target.fillRect(r, SkinValues::ToQColor(Color));
        int flags = Qt::AlignTop | Qt::TextExpandTabs;
        switch (Alignment) {
        case TSkinAlignment::Right: flags |= Qt::AlignRight; break;
        case TSkinAlignment::Center: flags |= Qt::AlignHCenter; break;
        default: flags |= Qt::AlignLeft; break;
        }
        flags |= WordWrap ? Qt::TextWordWrap : Qt::TextSingleLine;
        target.save();
        target.setFont(MakeFont());
        target.setClipRect(r, Qt::IntersectClip);
        if (!Enabled) {
            // Disabled text looks engraved: a light copy one pixel down and to the right, then the
            // dark text over it. The order matters, as the light copy would otherwise cover parts
            // of the dark one.
            target.setPen(SkinValues::ToQColor(clBtnHighlight));
            target.drawText(r.translated(1, 1), flags, Caption);
            target.setPen(SkinValues::ToQColor(clBtnShadow));
            target.drawText(r, flags, Caption);
        } else {
            target.setPen(SkinValues::ToQColor(FontColor));
            target.drawText(r, flags, Caption);
        }
        target.restore();
    }
    PELVARO_RETHROW("%s.Draw(Control %s)", ClassName(), Name)
}

// ---------------------------------------------------------------- graphic tools

void TGraphicTools::OpenPicture(QImageReader &reader, const QString &fileName)
{
    reader.setFileName(fileName);
    QByteArray head;
    QFile file(fileName);
    if (file.open(QIODevice::ReadOnly))
        head = file.read(32);
    // The content decides and not the file's extension, so a PNG named ".jpg" is still read as a
    // PNG. When the first 32 bytes name no known format, or the file cannot be opened, the format
    // is empty and Qt's own detection is left on.
    const QByteArray format = PictureFormat(head);
    reader.setFormat(format);
    reader.setAutoDetectImageFormat(format.isEmpty());
}

QByteArray TGraphicTools::PictureFormat(const QByteArray &head)
{
    switch (ImageLibrary::SniffFormat(head)) {
    case TImageFormat::Png: return "png";
    case TImageFormat::Jpeg: return "jpeg";
    case TImageFormat::Bmp: return "bmp";
    case TImageFormat::Gif: return "gif";
    case TImageFormat::Tiff: return "tiff";
    case TImageFormat::Unknown: break;
    }
    return QByteArray();
}

namespace {
// A reader of a file that must be a PNG: only the PNG decoder is asked.
void openPng(QImageReader &reader, const QString &fileName)
{
    reader.setFileName(fileName);
    reader.setFormat("png");
    reader.setAutoDetectImageFormat(false);
}
} // namespace

QImage TGraphicTools::LoadPngToBitmap32(const QString &fileName, TransparencyMode &mode)
{
    QImageReader reader;
    openPng(reader, fileName);
    QImage img = reader.read();
    if (img.isNull())
        throw EInOutError(Format("PNG %s could not be read: %s", fileName, reader.errorString()));
    // Set only once the picture has been read; when reading fails, the caller's mode keeps its old
    // value.
    mode = tmNone;
    if (img.hasAlphaChannel()) {
        const QImage argb = img.convertToFormat(QImage::Format_ARGB32);
        bool anyTransparent = false;
        bool partial = false;
        for (int y = 0; y < argb.height() && !partial; ++y) {
            const auto *line = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
            for (int x = 0; x < argb.width(); ++x) {
                const int a = qAlpha(line[x]);
                // Alpha values of 0 and 255 alone give tmBit, while a single value between them,
                // such as 128, gives tmPartial and ends the search. An alpha channel that is 255
                // throughout still counts as tmNone.
                if (a != 255) {
                    anyTransparent = true;
                    if (a != 0) {
                        partial = true;
                        break;
                    }
                }
            }
        }
        mode = partial ? tmPartial : (anyTransparent ? tmBit : tmNone);
    }
    return img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QImage TGraphicTools::LoadPng(const QString &fileName)
{
    // The same picture as LoadPngToBitmap32 without judging its transparency,
    // converted where it lies: a skin map of 1200 x 2664 is 12 MB decoded, and
    // a converted copy beside it would double that while the page is built.
    QImageReader reader;
    openPng(reader, fileName);
    QImage img = reader.read();
    if (img.isNull())
        throw EInOutError(Format("PNG %s could not be read: %s", fileName, reader.errorString()));
    img.convertTo(QImage::Format_ARGB32_Premultiplied);
    return img;
}

QImage TGraphicTools::LoadBitmap32(const QString &fileName)
{
    if (QFileInfo(fileName).suffix().compare(QLatin1String("png"), Qt::CaseInsensitive) == 0)
        return LoadPng(fileName);
    QImageReader reader;
    OpenPicture(reader, fileName);
    QImage img = reader.read();
    if (img.isNull())
        throw EInOutError(Format("Picture %s could not be read: %s", fileName, reader.errorString()));
    // Going through RGB32 drops any alpha, so pictures other than PNG come out fully opaque; a
    // GIF's transparent pixels do too.
    return img.convertToFormat(QImage::Format_RGB32).convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

namespace {

// Owns what ReadPngTop opens, so each of its early returns and its exception release the file and
// the libpng structures. It also carries the error text from the callback to the place that
// raises.
struct TPngTopReader
{
    FILE *file = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;
    QImage image;
    char message[200] = {};

    ~TPngTopReader()
    {
        if (png)
            png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        if (file)
            std::fclose(file);
    }
    static void Error(png_structp png, png_const_charp text)
    {
        // The pointer is the one given to png_create_read_struct. The text is copied, cut to 199
        // characters if longer, because it may not outlive the jump.
        auto *self = static_cast<TPngTopReader *>(png_get_error_ptr(png));
        std::snprintf(self->message, sizeof self->message, "%s", text);
        // libpng requires that an error handler does not return, so control goes back to the
        // setjmp in ReadPngTop.
        png_longjmp(png, 1);
    }
    static void Warning(png_structp, png_const_charp) {}
};

// Decodes the first rows of an 8-bit RGB or RGBA PNG that is not interlaced and
// has no transparent colour and no colour space of its own: libpng gives such rows as they lie in the file, so
// reading stops once the rows are there. Anything else (and rows covering most
// of the picture) returns a null picture and the whole file is decoded instead.
// Raises when the file is damaged within the rows read.
QImage ReadPngTop(const QString &fileName, int rows, bool &complete)
{
    // The rows are written as the bytes blue, green, red, alpha, which form Qt's 32-bit pixel
    // value only on a little-endian machine.
    if constexpr (QSysInfo::ByteOrder != QSysInfo::LittleEndian)
        return {};
    TPngTopReader r;
    r.file = std::fopen(QFile::encodeName(fileName).constData(), "rb");
    if (!r.file)
        return {};
    r.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &r, &TPngTopReader::Error, &TPngTopReader::Warning);
    if (!r.png)
        return {};
    r.info = png_create_info_struct(r.png);
    if (!r.info)
        return {};
    // Reached a second time when libpng reports an error. The picture being filled is a member of
    // r, which was created before this point, so the jump passes over no object that needs its
    // destructor, and the exception then cleans up as usual.
    if (setjmp(png_jmpbuf(r.png)))
        throw EInOutError(Format("PNG %s could not be read: %s", fileName, QString::fromLocal8Bit(r.message)));
    png_init_io(r.png, r.file);
    png_read_info(r.png, r.info);
    const png_uint_32 width = png_get_image_width(r.png, r.info);
    const png_uint_32 height = png_get_image_height(r.png, r.info);
    const int colorType = png_get_color_type(r.png, r.info);
    if (png_get_bit_depth(r.png, r.info) != 8 || png_get_interlace_type(r.png, r.info) != PNG_INTERLACE_NONE
        || (colorType != PNG_COLOR_TYPE_RGB && colorType != PNG_COLOR_TYPE_RGB_ALPHA)
        || png_get_valid(r.png, r.info, PNG_INFO_tRNS) || width == 0 || height == 0 || width > 32768)
        return {};
    // A colour space the whole decode would attach to the picture.
    if (png_get_valid(r.png, r.info, PNG_INFO_gAMA | PNG_INFO_cHRM | PNG_INFO_iCCP | PNG_INFO_sRGB))
        return {};
    // From three quarters of the height on, the whole file is decoded instead: of 1000 rows, 749
    // are still read on their own, but 750 are not.
    if (rows <= 0 || static_cast<png_uint_32>(rows) * 4 >= height * 3)
        return {};
    // Brings both colour types to four bytes per pixel in Qt's order; RGB rows get 0xff as their
    // fourth byte. The calls must come before png_read_update_info, which makes the row size below
    // reflect them.
    png_set_bgr(r.png);
    if (colorType == PNG_COLOR_TYPE_RGB)
        png_set_filler(r.png, 0xff, PNG_FILLER_AFTER);
    png_read_update_info(r.png, r.info);
    // png_read_row writes this many bytes without knowing the size of the target, so a different
    // row size must never reach the scan lines.
    if (png_get_rowbytes(r.png, r.info) != width * 4)
        return {};
    r.image = QImage(static_cast<int>(width), rows,
                     colorType == PNG_COLOR_TYPE_RGB ? QImage::Format_RGB32 : QImage::Format_ARGB32);
    if (r.image.isNull())
        return {};
    for (int y = 0; y < rows; ++y)
        png_read_row(r.png, r.image.scanLine(y), nullptr);
    png_uint_32 xRes = 0;
    png_uint_32 yRes = 0;
    int unit = 0;
    // The pHYs chunk stands before the pixel data in a PNG, so the resolution is known although
    // reading stops early. Only values per metre can be taken over as they are.
    if (png_get_pHYs(r.png, r.info, &xRes, &yRes, &unit) && unit == PNG_RESOLUTION_METER) {
        r.image.setDotsPerMeterX(static_cast<int>(xRes));
        r.image.setDotsPerMeterY(static_cast<int>(yRes));
    }
    // Written only on success. When a null picture is returned, the caller's value is untouched
    // and LoadBitmap32Top sets it.
    complete = false;
    QImage image = std::move(r.image);
    image.convertTo(QImage::Format_ARGB32_Premultiplied);
    return image;
}

} // namespace

// Check complete before using the result: false means the picture has just the requested rows, and
// source rectangles further down need the whole file. A PNG found damaged while its top is read
// raises at once, without a second attempt through the full decode.
QImage TGraphicTools::LoadBitmap32Top(const QString &fileName, int rows, bool &complete)
{
    if (QFileInfo(fileName).suffix().compare(QLatin1String("png"), Qt::CaseInsensitive) == 0) {
        QImage top = ReadPngTop(fileName, rows, complete);
        if (!top.isNull())
            return top;
    }
    complete = true;
    return LoadBitmap32(fileName);
}

void TGraphicTools::DrawBlended(QPainter &p, const QRect &dest, const QImage &source, const QRect &sourceRect)
{
    if (source.isNull() || dest.isEmpty() || sourceRect.isEmpty())
        return;
    // Equal sizes are copied pixel for pixel. Otherwise the part is scaled smoothly, and the
    // painter's hint is put back afterwards so that later drawing is not affected.
    if (dest.size() == sourceRect.size()) {
        p.drawImage(dest.topLeft(), source, sourceRect);
        return;
    }
    const bool smooth = p.testRenderHint(QPainter::SmoothPixmapTransform);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    p.drawImage(dest, source, sourceRect);
    p.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
}

namespace {
// With straight alpha the top byte can be changed on its own. In premultiplied form
// half-transparent red is 0x80800000, and raising its alpha would give 0xFF800000, a dark red; the
// straight 0x80FF0000 becomes 0xFFFF0000 as wanted.
void toStraightArgb(QImage &image)
{
    if (image.format() != QImage::Format_ARGB32)
        image = image.convertToFormat(QImage::Format_ARGB32);
}
} // namespace

bool TGraphicTools::IsSimilarColor(const QColor &color1, const QColor &color2, int step)
{
    // Each channel is divided by step and rounded, and the results must be equal. The colours thus
    // fall into bands, and it is not their distance that counts: with step 10, 16 and 24 both give
    // 2 and are similar, while 14 and 16 give 1 and 2 and are not. A step below 1 acts as 1.
    const double divisor = step < 1 ? 1.0 : static_cast<double>(step);
    const QRgb a = color1.rgb();
    const QRgb b = color2.rgb();
    const auto same = [divisor](int x, int y) {
        return Numbers::RoundHalfEven(x / divisor) == Numbers::RoundHalfEven(y / divisor);
    };
    return same(qRed(a), qRed(b)) && same(qGreen(a), qGreen(b)) && same(qBlue(a), qBlue(b));
}

void TGraphicTools::SaveToPngWithAlpha(const QImage &bitmap, const QString &fileName)
{
    QImage image = bitmap;
    toStraightArgb(image);
    QSaveFile out(fileName);
    // QSaveFile writes to a temporary file and replaces the target only at commit, so a failed
    // save leaves an existing file as it was. The checks run from left to right, and a null
    // picture raises before anything is opened.
    if (image.isNull() || !out.open(QIODevice::WriteOnly) || !image.save(&out, "PNG") || !out.commit())
        throw EInOutError(Format("%s.SaveToPngWithAlpha: %s could not be written (%s)", QStringLiteral("TGraphicTools"),
                                 fileName, image.isNull() ? QStringLiteral("no bitmap") : out.errorString()));
}

// Sets each target pixel to opaque black where the source has the given colour, and leaves the
// others alone. The target is cut or extended to the source's size first, so both can be walked
// with the same coordinates.
void TGraphicTools::MakeColorOpaque(QImage &target, const QImage &source, const QColor &color)
{
    if (target.isNull() || source.isNull())
        throw Exception(Format("%s.MakeColorOpaque: bitmap missing", QStringLiteral("TGraphicTools")));
    toStraightArgb(target);
    if (target.size() != source.size())
        target = target.copy(0, 0, source.width(), source.height()); // new parts transparent
    QImage src = source;
    toStraightArgb(src);
    // Alpha is masked off here and in the comparison, so a transparent source pixel of the same
    // colour matches too.
    const QRgb rgb = color.rgb() & RGB_MASK;
    for (int y = 0; y < src.height(); ++y) {
        const auto *in = reinterpret_cast<const QRgb *>(src.constScanLine(y));
        auto *out = reinterpret_cast<QRgb *>(target.scanLine(y));
        for (int x = 0; x < src.width(); ++x) {
            if ((in[x] & RGB_MASK) == rgb)
                out[x] = 0xFF000000u;
        }
    }
}

void TGraphicTools::SetAlpha(QImage &bitmap, const QRect &rect, int alpha, int outside)
{
    if (bitmap.isNull())
        return;
    toStraightArgb(bitmap);
    const QRgb a = static_cast<QRgb>(std::clamp(alpha, 0, 255)) << 24;
    for (int y = 0; y < bitmap.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(bitmap.scanLine(y));
        for (int x = 0; x < bitmap.width(); ++x) {
            // An outside of 1 changes the pixels beyond the rectangle; any other value changes
            // those within it. The colour bits are kept, and alpha has been limited to 0 to 255,
            // so 300 acts as 255.
            if (PtInRectInclusive(x, y, rect) != (outside == 1))
                line[x] = (line[x] & RGB_MASK) | a;
        }
    }
}

void TGraphicTools::ResetAlpha(QImage &bitmap, const QRect &rect, const QImage &alphaMask)
{
    // The mask is read at the same coordinates as the bitmap, so the sizes must agree. Two null
    // pictures pass this test and return below, whereas a null bitmap with a real mask raises.
    if (bitmap.size() != alphaMask.size())
        throw Exception(Format("%s.ResetAlpha: Width %d or Height %d different to Alphamask (%d,%d)",
                               QStringLiteral("TGraphicTools"), bitmap.width(), bitmap.height(), alphaMask.width(),
                               alphaMask.height()));
    if (bitmap.isNull())
        return;
    toStraightArgb(bitmap);
    QImage mask = alphaMask;
    toStraightArgb(mask);
    const int top = std::max(rect.top(), 0);
    // The far edges count as inside, limited to the bitmap: with left 10 and width 5, columns 10
    // to 15 take the mask's alpha. A rectangle entirely outside the bitmap leaves the loops
    // nothing to do.
    const int bottom = std::min(rect.top() + rect.height(), bitmap.height() - 1);
    const int left = std::max(rect.left(), 0);
    const int right = std::min(rect.left() + rect.width(), bitmap.width() - 1);
    for (int y = top; y <= bottom; ++y) {
        const auto *m = reinterpret_cast<const QRgb *>(mask.constScanLine(y));
        auto *line = reinterpret_cast<QRgb *>(bitmap.scanLine(y));
        for (int x = left; x <= right; ++x)
            line[x] = (line[x] & RGB_MASK) | (m[x] & 0xFF000000u);
    }
}

} // namespace pelvaro
