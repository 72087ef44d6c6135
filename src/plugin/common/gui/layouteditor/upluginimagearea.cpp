/*
 * Holds one picture inside a layout area in canvas pixels, which are the model's print pixels
 * divided by ZoomDivisor. LoadFromModel divides positions and sizes on the way in, the editing
 * methods change ImageRect and DisplayedSize, and SaveToModel multiplies them back and writes the
 * preview file. FrameRect is derived from ImageRect, so code that sets ImageRect has to end with
 * SyncFrame. Whether the image mouse handler is present decides the behaviour: with it the picture
 * moves inside a fixed window, without it the area takes the size of its picture. DrawContent
 * keeps a scaled copy of the picture between paints.
 */
#include "plugin/common/gui/layouteditor/upluginimagearea.h"

#include "gui/umessagedlg.h"
#include "plugin/common/borders/uimageborderrenderer.h"
#include "plugin/common/borders/uimageborderrepository.h"
#include "plugin/common/engine/upluginapplicationsettings.h"
#include "plugin/common/geometry/upluginimageareaautosizer.h"
#include "plugin/common/gui/layouteditor/ulayoutareageometry.h"
#include "plugin/common/gui/layouteditor/ulayouteditorimageactions.h"
#include "plugin/common/render/upluginprojektpagelayoutprocessorarea.h"
#include "system/text/unumbers.h"
#include "system/uexception.h"
#include "system/ulogfile.h"

#include <QFileInfo>
#include <QPainter>
#include <QTransform>
#include <algorithm>
#include <cmath>

namespace pelvaro {

using Numbers::RoundHalfEven;
using namespace layoutgeometry;

namespace {
const QString kQualityWarning =
    QStringLiteral("Das Bild kann nicht weiter vergrößert werden, da ansonsten die Qualität beeinträchtigt wird.");

// Right and Bottom lie one past the last pixel, while QRect::right() names the last pixel itself,
// so they are built from the size: x 10 with width 100 gives Right 110, not 109.
TAreaRect FromQRect(const QRect &r)
{
    return {r.x(), r.y(), r.x() + r.width(), r.y() + r.height()};
}

// The words wrapped into the area, centred, as large as fit (18 px down to 8).
void DrawRefusal(QImage &work, const QString &text)
{
    QPainter p(&work);
    p.setPen(QColor(0x9C, 0x00, 0x06));
    // A shorter side of 40 pixels or more leaves a margin of 6, a smaller one only 1, so a 20 x 20
    // area still has 18 x 18 for the words.
    const int margin = std::min(work.width(), work.height()) >= 40 ? 6 : 1;
    const QRect room = QRect(QPoint(0, 0), work.size()).adjusted(margin, margin, -margin, -margin);
    if (room.isEmpty())
        return;
    QFont font = p.font();
    font.setBold(true);
    // The first size whose wrapped text lies inside the room wins. If even 8 px is too large, the
    // text is drawn at 8 px all the same.
    for (int px = 18; px >= 8; --px) {
        font.setPixelSize(px);
        p.setFont(font);
        if (room.contains(p.boundingRect(room, Qt::AlignCenter | Qt::TextWordWrap, text)))
            break;
    }
    p.drawText(room, Qt::AlignCenter | Qt::TextWordWrap, text);
}
} // namespace

int TPluginImageArea::MaxMegapixels()
{
    try {
        return TImageSizeMegaPixelLimiter::SettingMaxMegapixels(
            &TPluginApplicationSettings::Instance().GetSystemSettings());
    } catch (const std::exception &) {
        // If the settings cannot be had, the limit is asked for without them, so sizing a picture
        // does not fail over it.
        return TImageSizeMegaPixelLimiter::SettingMaxMegapixels(nullptr);
    }
}

TPluginImageArea::TPluginImageArea(TPluginProjektPageLayoutArea *modelArea, const TAreaRect &bounds,
                                   const TAreaRect &pageRect, QPoint margin, int rotationDegrees, int zoomDivisor)
    : TPluginLayoutArea(modelArea, bounds, pageRect, margin, rotationDegrees, zoomDivisor), PreviewLoader(zoomDivisor)
{
    Placeholder.NormalColor = QColor(0x80, 0x80, 0x80);
    Placeholder.HighlightColor = QColor(0xE6, 0xE6, 0xE6);
}

TPluginProjektPageLayoutImageArea *TPluginImageArea::GetModel() const
{
    // Gives nullptr when the model area is of another type; SaveToModel then writes nothing.
    return dynamic_cast<TPluginProjektPageLayoutImageArea *>(ModelArea);
}

// --- geometry ------------------------------------------------------------------------

void TPluginImageArea::SetImageBounds(const TAreaRect &rect)
{
    ImageRect = rect;
    // The picture is shown at the size of its rectangle: a later fit of the
    // area to its picture (a press in expert mode) takes this size, not the
    // one before an undo.
    if (!(rect == TAreaRect{}))
        DisplayedSize = QSize(rect.Right - rect.Left, rect.Bottom - rect.Top);
    SyncFrame();
}

void TPluginImageArea::SetBounds(const TAreaRect &rect, bool moveContent)
{
    // Taken before the base class changes Bounds, as the shifts below are measured from it. Each
    // edge of the picture follows the same edge of the area: a move by 10 shifts both sides by 10
    // and keeps the width, while pulling only the right edge by 20 widens the picture rectangle by
    // 20.
    const TAreaRect old = Bounds;
    TPluginLayoutArea::SetBounds(rect, moveContent);
    if (HasImage() && moveContent) {
        ImageRect.Left += rect.Left - old.Left;
        ImageRect.Top += rect.Top - old.Top;
        ImageRect.Right += rect.Right - old.Right;
        ImageRect.Bottom += rect.Bottom - old.Bottom;
    }
    SyncFrame();
}

void TPluginImageArea::SyncFrame()
{
    // The frame stands one pixel further left and up than the picture: {10, 10, 110, 60} gives {9,
    // 9, 110, 60}. ResizeImageAtEdge takes this pixel off again. No picture means an empty frame,
    // which DrawContent does not draw.
    FrameRect = ImageRect;
    FrameRect.Left -= 1;
    FrameRect.Top -= 1;
    if (ImageRect == TAreaRect{})
        FrameRect = {};
}

void TPluginImageArea::CenterImage()
{
    // A picture larger than the area gets a negative offset: in an area from 0 to 100, a width of
    // 140 starts at 50 - 70 = -20. The frame is left to the caller.
    const int left = Bounds.Left + Width(Bounds) / 2 - DisplayedSize.width() / 2;
    const int top = Bounds.Top + Height(Bounds) / 2 - DisplayedSize.height() / 2;
    ImageRect = FromSize(left, top, DisplayedSize.width(), DisplayedSize.height());
}

void TPluginImageArea::FitAreaToImage()
{
    // The picture sets the size here, so it must not be shifted along with the area.
    SetBounds(ImageRect, false);
}

// Sets ImageRect and DisplayedSize from the area and OriginalSize, and leaves SyncFrame to the
// caller. Returns 0 when no limit was met, 1 for the enlargement limit and 2 for the megapixel
// limit; 1 wins if both apply. BoundsChanged picks its warning by this number.
int TPluginImageArea::AutoSize(TAutoSizeMode mode, bool ignoreMaxEnlargement, bool center)
{
    TPluginImageAreaAutoSizer sizer;
    sizer.MaxEnlargement = MaxEnlargement;
    sizer.ScaleDivisor = ZoomDivisor;
    sizer.Center = center;
    sizer.Limiter.MaxMegapixels = MaxMegapixels();
    sizer.Execute(mode, ToQRect(Bounds), TImageSize(OriginalSize.width(), OriginalSize.height()), ignoreMaxEnlargement);
    ImageRect = FromQRect(sizer.ResultRect);
    DisplayedSize = sizer.ResultRect.size();
    if (sizer.LimitedByEnlargement)
        return 1;
    return sizer.LimitedByMegapixels ? 2 : 0;
}

// The side with the larger relative change decides, and the height does so on a tie. From 200 x
// 100 to 220 x 150 the width changes by 0.1 and the height by 0.5, so the height counts; it grew,
// hence asmFillWindow. A shrinking side gives asmFitToWindow.
TAutoSizeMode TPluginImageArea::ChooseAutoSizeMode(const TAreaRect &oldBounds, const TAreaRect &newBounds)
{
    const auto change = [](int before, int after) {
        // A side that was 0 has no relative change; -1 keeps it from winning against a real one,
        // which is at least 0.
        return before == 0 ? -1.0 : std::fabs(static_cast<double>(after - before)) / before;
    };
    const double cw = change(Width(oldBounds), Width(newBounds));
    const double ch = change(Height(oldBounds), Height(newBounds));
    const bool widthDecides = cw > ch;
    const int before = widthDecides ? Width(oldBounds) : Height(oldBounds);
    const int after = widthDecides ? Width(newBounds) : Height(newBounds);
    return after > before ? TAutoSizeMode::asmFillWindow : TAutoSizeMode::asmFitToWindow;
}

void TPluginImageArea::BoundsChanged(const TAreaRect &oldBounds, const TAreaRect &newBounds)
{
    // Without a picture only the border has to follow the new size.
    if (!HasImage() || Image.isNull()) {
        SetBorder(Border);
        return;
    }
    if (HasImageMouseHandler()) {
        // The area is a window here: it keeps the bounds it was given, and the picture is fitted
        // and centred in it.
        AutoSize(AutoSizeMode, false, true);
    } else {
        const int limited = AutoSize(ChooseAutoSizeMode(oldBounds, newBounds), false, false);
        SetBounds(ImageRect, false);
        // Taking the picture's size may have carried the area off the page; then it goes back to
        // its old bounds and the picture's edges go along.
        if (!RectsOverlap(Bounds, PageRect))
            SetBounds(oldBounds, true);
        if (limited == 1)
            MessageDlg(kQualityWarning, TMsgDlgType::Warning, mbOK);
        else if (limited == 2)
            MessageDlg(Format("Das Bild kann nicht weiter vergrößert werden, da die Verarbeitung von Bildern mit "
                              "mehr als %d Megapixel nicht unterstützt wird.",
                              MaxMegapixels()),
                       TMsgDlgType::Warning, mbOK);
    }
    SyncFrame();
    // Passing the area's own border is enough: SetBorder draws the bitmaps again when their size
    // no longer matches the area.
    SetBorder(Border);
}

void TPluginImageArea::AdjustToContent()
{
    // A press on the area in expert mode leaves its picture as the customer
    // sees it and as it prints: its place, size and crop. Fitting the area to
    // the whole picture here would show a cropped picture at its full size
    // over the page at a mere tap, with no step to take it back. The area and
    // its picture move together all the same, and a resize fits the area to
    // its picture (BoundsChanged), a step of its own.
}

bool TPluginImageArea::HasImageMouseHandler() const
{
    return FindMouseHandler<TPluginLayoutAreaImageMouseHandler>() != nullptr;
}

TPluginLayoutAreaAbstractMouseHandler *TPluginImageArea::GetMainMouseHandler() const
{
    // The image handler goes first where both are present, so that a gesture on the area works on
    // the picture.
    if (auto *image = FindMouseHandler<TPluginLayoutAreaImageMouseHandler>())
        return image;
    return FindMouseHandler<TPluginLayoutAreaMouseHandler>();
}

void TPluginImageArea::SetAdvancedMode(bool active)
{
    TPluginLayoutArea::SetAdvancedMode(active);
    AdvancedMode = active;
    // With separation the image handler is there whether or not the mode is active. Without it the
    // handler goes in advanced mode, making area and picture one, and comes back when the mode
    // ends.
    if (AdvancedModeSettings().ImageAreaSeparation) {
        AddMouseHandler<TPluginLayoutAreaImageMouseHandler>(false);
    } else if (active) {
        AutoSizeMode = AdvancedModeSettings().AutoSizeMode;
        RemoveMouseHandler<TPluginLayoutAreaImageMouseHandler>();
    } else {
        AddMouseHandler<TPluginLayoutAreaImageMouseHandler>(true);
    }
}

bool TPluginImageArea::CanSelect() const
{
    // Without the image handler, area and picture are handled as one, which holds only while their
    // sizes agree: a 100 x 100 area showing a 150 x 100 picture cannot be selected.
    if (!HasImageMouseHandler() && HasImage() &&
        QSize(Width(Bounds), Height(Bounds)) != DisplayedSize)
        return false;
    return true;
}

bool TPluginImageArea::IsPanning() const
{
    auto *handler = dynamic_cast<TPluginLayoutAreaImageMouseHandler *>(ActiveHandler);
    return handler && handler->State == 1;
}

// --- content ---------------------------------------------------------------------------

QImage TPluginImageArea::LoadImage(const QString &fileName, const QString &previewFileName, int rotation)
{
    // The loader keeps its own copies of both values, so they are brought up to date before each
    // load.
    PreviewLoader.ZoomDivisor = ZoomDivisor;
    PreviewLoader.UsePreview = UsePreview;
    return PreviewLoader.Execute(fileName, previewFileName, rotation);
}

void TPluginImageArea::LoadFullImage()
{
    if (!m_reduced)
        return;
    // Cleared before the load, so that a file that cannot be read is not tried again at every
    // paint.
    m_reduced = false;
    try {
        Image = LoadImage(FileName, m_previewFileName, ImageRotation);
    } catch (const std::exception &e) {
        // The reduced picture stays on the screen.
        LogError(Format("%s.LoadFullImage(%s): %s", ClassName(), FileName, ExceptionChainText(e)));
    }
}

TPreviewPicture TPluginImageArea::ReadPicture(const TPluginProjektPageLayoutImageArea &model,
                                              TPictureRecycler *recycler) const
{
    // Works with a loader of its own and changes no member, so a picture can be read first and
    // handed to the second LoadFromModel later.
    TPluginImagePreviewLoader loader(ZoomDivisor);
    loader.UsePreview = UsePreview;
    // As Draw shows it: the displayed size and one pixel to the right and bottom.
    const int z = ZoomDivisor > 0 ? ZoomDivisor : 1;
    // A print size of 800 x 600 at divisor 4 gives 200 x 150, asked for as 201 x 151. DrawContent
    // draws at exactly this size, so the scaled picture needs no second scaling.
    const QSize displayed(model.ImageSize.Width() / z, model.ImageSize.Height() / z);
    const QSize shown = displayed.isEmpty() ? QSize() : displayed + QSize(1, 1);
    return loader.Load(model.FileName, model.GetPreviewFilename(), model.ImageRotation, shown, recycler);
}

void TPluginImageArea::LoadFromModel(TPluginProjektPageLayoutArea &modelArea)
{
    auto *model = dynamic_cast<TPluginProjektPageLayoutImageArea *>(&modelArea);
    if (!model)
        return;
    TPreviewPicture picture;
    // The failure is carried over as a value, so that the second LoadFromModel handles it the same
    // way for a picture read here and for one read beforehand.
    std::exception_ptr error;
    if (!model->FileName.isEmpty()) {
        try {
            picture = ReadPicture(*model);
        } catch (const std::exception &) {
            error = std::current_exception();
        }
    }
    LoadFromModel(modelArea, std::move(picture), error);
}

void TPluginImageArea::LoadFromModel(TPluginProjektPageLayoutArea &modelArea, TPreviewPicture picture,
                                     std::exception_ptr error)
{
    auto *model = dynamic_cast<TPluginProjektPageLayoutImageArea *>(&modelArea);
    if (!model)
        return;
    // While this is set, SetBorder sends no Changed, so filling the area from the model does not
    // count as an edit.
    Loading = true;
    const int z = ZoomDivisor > 0 ? ZoomDivisor : 1;
    const int scale = TPluginImagePreviewLoader::ScaleFactor(z, UsePreview);
    if (error) {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception &e) {
            // The area keeps the file name (the page loses nothing) and shows its placeholder.
            LogError(Format("%s.LoadFromModel(%s): %s", ClassName(), model->FileName, ExceptionChainText(e)));
            // and shows in it why the print would refuse the picture (a lack
            // of memory says nothing about the picture: then no words)
            Refusal = IsOutOfResources(e) ? QString() : PictureUnusableText(model->FileName, 0, e);
        }
        picture = TPreviewPicture();
    } else {
        Refusal.clear();
    }
    // Asked before the next line moves the pixels out of the picture.
    m_reduced = picture.Reduced();
    Image = std::move(picture.Image);
    m_previewFileName = model->GetPreviewFilename();
    FileName = model->FileName;
    OriginalFileName = model->FileNameOriginal;
    ImageRotation = model->ImageRotation;
    Correction = model->Correction;
    DisplayedSize = QSize(model->ImageSize.Width() / z, model->ImageSize.Height() / z);
    // The size a picture has at full scale on the canvas is the base for the enlargement limit:
    // 4000 x 3000 at scale 4 gives 1000 x 750. With no picture, or a side that divides down to 0,
    // the displayed size stands in.
    if (!Image.isNull() && picture.Size.width() / scale != 0 && picture.Size.height() / scale != 0)
        OriginalSize = QSize(picture.Size.width() / scale, picture.Size.height() / scale);
    else
        OriginalSize = DisplayedSize;
    // The model holds the offset from the area's corner in print pixels: ImageLeft -40 at divisor
    // 4 in an area starting at 100 gives 90.
    ImageRect = FromSize(model->ImageLeft / z + Bounds.Left, model->ImageTop / z + Bounds.Top, DisplayedSize.width(),
                         DisplayedSize.height());
    // A picture wholly outside its area could not be seen or grasped, so it is centred.
    if (!RectsOverlap(ImageRect, Bounds))
        CenterImage();
    SyncFrame();
    // The picture scaled to the shown size while it was read, kept as Draw's own.
    m_scaled = Image.isNull() ? QImage() : std::move(picture.Shown);
    // Ties the scaled copy to this Image, so it must come after Image is set; otherwise
    // DrawContent would take the copy for an old one and scale again.
    m_scaledFrom = m_scaled.isNull() ? 0 : Image.cacheKey();
    if (model->Border.HasBorder())
        SetBorder(model->Border);
    m_previewStale = false;
    Loading = false;
}

void TPluginImageArea::InitImage(const QString &fileName, const QString &originalFileName,
                                 const QString &previewFileName)
{
    try {
        // Read into a local first: if the load throws, the area still has its old picture and
        // names.
        QImage loaded = LoadImage(fileName, previewFileName, 0);
        const int scale = TPluginImagePreviewLoader::ScaleFactor(ZoomDivisor, UsePreview);
        Image = std::move(loaded);
        m_reduced = false;
        Refusal.clear();
        FileName = fileName;
        OriginalFileName = originalFileName;
        ImageRotation = 0;
        // A side smaller than the scale would divide down to 0, such as 3 / 4; one pixel is the
        // least, as later sizing divides by these values.
        DisplayedSize = QSize(std::max(Image.width() / scale, 1), std::max(Image.height() / scale, 1));
        OriginalSize = DisplayedSize;
        AutoSize(AutoSizeMode, false, true);
        SyncFrame();
        if (AdvancedMode && !AdvancedModeSettings().ImageAreaSeparation)
            SetBounds(ImageRect, false);
        SetBorder(Border);
        // Makes the next SaveToModel write a new preview even if a file with that name exists.
        m_previewStale = true;
        Changed(false);
    } catch (const std::exception &e) {
        throw ApplicationException(Format("%s.InitImage", ClassName()), e);
    }
}

void TPluginImageArea::SwapImage(TPluginImageArea &other)
{
    try {
        // Kept aside because InitImage on the other area overwrites its names. Both pictures are
        // loaded anew, so they start unrotated and freshly fitted; if the other area was empty,
        // this one ends up empty.
        const QString otherFile = other.FileName;
        const QString otherOriginal = other.OriginalFileName;
        const bool otherHad = other.HasImage();
        other.InitImage(FileName, OriginalFileName, QString());
        if (otherHad)
            InitImage(otherFile, otherOriginal, QString());
        else
            Clear();
    } catch (const std::exception &e) {
        throw ApplicationException(Format("%s.SwapImage", ClassName()), e);
    }
}

void TPluginImageArea::Clear()
{
    // Border and Bounds stay, so the emptied area keeps its place and look. Listeners hear of it
    // through OnImageChange, not Changed.
    Image = QImage();
    m_reduced = false;
    Refusal.clear();
    FileName.clear();
    OriginalFileName.clear();
    Correction = true;
    ImageRotation = 0;
    DisplayedSize = QSize();
    OriginalSize = QSize();
    ImageRect = {};
    FrameRect = {};
    if (OnImageChange)
        OnImageChange(*this);
}

void TPluginImageArea::FitImage(TAutoSizeMode mode)
{
    // A picture already fitted so gets no step.
    const TAreaRect before = ImageRect;
    // The mode is kept, so later fits by InitImage or RotateImage use it too. The enlargement
    // limit is ignored in this one, as the second argument says.
    AutoSizeMode = mode;
    AutoSize(mode, true, true);
    SyncFrame();
    if (UndoContainer && !(ImageRect == before))
        UndoContainer->Add(std::make_unique<TLayoutEditorActionAreaImageBounds>(5, before, this));
    Changed(false);
}

void TPluginImageArea::AlignImage(int mode)
{
    // 0 to 3 align to the left, right, top and bottom edge, 4 centres vertically and 5
    // horizontally.
    if (mode < 0 || mode > 5)
        throw ApplicationException(Format("%s.ActionFromAlignmode", ClassName()));
    int dx = 0, dy = 0;
    switch (mode) {
    case 0: dx = Bounds.Left - ImageRect.Left; break;
    case 1: dx = Bounds.Right - ImageRect.Right; break;
    case 2: dy = Bounds.Top - ImageRect.Top; break;
    case 3: dy = Bounds.Bottom - ImageRect.Bottom; break;
    case 4:
        // Halves round to the even number: a picture 61 high in an area from 0 to 100 goes to 50 -
        // 30.5 = 19.5, hence 20.
        dy = Bounds.Top + static_cast<int>(RoundHalfEven(Height(Bounds) / 2.0 - Height(ImageRect) / 2.0)) -
             ImageRect.Top;
        break;
    default:
        dx = Bounds.Left + static_cast<int>(RoundHalfEven(Width(Bounds) / 2.0 - Width(ImageRect) / 2.0)) -
             ImageRect.Left;
        break;
    }
    // A picture already aligned so gets no step.
    if (UndoContainer && (dx != 0 || dy != 0))
        UndoContainer->Add(std::make_unique<TLayoutEditorActionAreaImageBounds>(mode <= 3 ? 4 : 3, ImageRect, this));
    ImageRect = Offset(ImageRect, dx, dy);
    SyncFrame();
    Changed(false);
}

void TPluginImageArea::RotateImage(int degrees)
{
    if (!HasImage() || Image.isNull())
        return;
    // Has to come before ImageRotation changes: the load is given that rotation, and with the new
    // value the transform below would turn the picture a second time.
    LoadFullImage();
    ImageRotation += degrees;
    Image = Image.transformed(QTransform().rotate(degrees));
    const int scale = TPluginImagePreviewLoader::ScaleFactor(ZoomDivisor, UsePreview);
    DisplayedSize = QSize(std::max(Image.width() / scale, 1), std::max(Image.height() / scale, 1));
    OriginalSize = DisplayedSize;
    // Only an odd number of quarter turns exchanges the sides: 90, 270 and -90 do, 180 does not.
    // Bounds {100, 100, 300, 200} have the centre (200, 150) and become {150, 50, 250, 250}.
    if (AdvancedMode && !AdvancedModeSettings().ImageAreaSeparation && (degrees / 90) % 2 != 0) {
        // The area turns with its image: width and height exchanged about its centre.
        const int cx = (Bounds.Left + Bounds.Right) / 2;
        const int cy = (Bounds.Top + Bounds.Bottom) / 2;
        const int w = Width(Bounds), h = Height(Bounds);
        SetBounds({cx - h / 2, cy - w / 2, cx - h / 2 + h, cy - w / 2 + w}, false);
    }
    AutoSize(AutoSizeMode, false, true);
    SyncFrame();
    m_previewStale = true;
    Changed(false);
}

// Turns a frame dragged at one edge into a new picture size in the old proportions. Edges are 1
// left, 2 top, 3 right and 4 bottom. FrameRect already holds the dragged position while ImageRect
// still holds the old one. Pulling the right edge of a 200 x 100 picture at left 10 to 310 gives
// width 300 and height 150.
void TPluginImageArea::ResizeImageAtEdge(std::uint8_t edge)
{
    const TAreaRect f = FrameRect;
    TAreaRect i = ImageRect;
    const QSize d = DisplayedSize;
    const QSize o = OriginalSize;
    // Both sides are divisors below.
    if (d.width() <= 0 || d.height() <= 0)
        return;
    TImageSizeMegaPixelLimiter limiter;
    limiter.MaxMegapixels = MaxMegapixels();
    const QString megaWarning = Format("Das Bild kann nicht weiter vergrößert werden, da es bereits die maximale "
                                       "Größe von %d Megapixel hat.",
                                       limiter.MaxMegapixels);
    int w = 0, h = 0;
    if (edge == 1 || edge == 3) {
        // Shrinking ends at 50 pixels on the dragged side, while a picture already smaller than
        // that can still be enlarged.
        if (Width(f) < Width(i) && Width(f) < 50)
            return;
        // The frame stands one pixel left of and above the image.
        w = edge == 1 ? i.Right - (f.Left + 1) : f.Right - i.Left;
        if (w > MaxEnlargement * o.width()) {
            MessageDlg(kQualityWarning, TMsgDlgType::Warning, mbOK);
            w = static_cast<int>(std::trunc(MaxEnlargement * o.width()));
        }
        h = static_cast<int>(RoundHalfEven(static_cast<double>(w) / d.width() * d.height()));
    } else if (edge == 2 || edge == 4) {
        if (Height(f) < Height(i) && Height(f) < 50)
            return;
        h = edge == 2 ? i.Bottom - (f.Top + 1) : f.Bottom - i.Top;
        if (h > MaxEnlargement * o.height()) {
            MessageDlg(kQualityWarning, TMsgDlgType::Warning, mbOK);
            h = static_cast<int>(RoundHalfEven(MaxEnlargement * o.height()));
        }
        w = static_cast<int>(RoundHalfEven(static_cast<double>(h) / d.height() * d.width()));
    } else {
        return;
    }
    // Checked after the enlargement limit, on the size that limit has left; the divisor goes along
    // because w and h are canvas pixels.
    limiter.Check(w, h, ZoomDivisor);
    if (limiter.Limited) {
        MessageDlg(megaWarning, TMsgDlgType::Warning, mbOK);
        w = limiter.LimitedWidth;
        h = limiter.LimitedHeight;
    }
    // A very flat picture can round to nothing: 300 x 1 drawn in to a width of 50 gives a height
    // of 0.17, hence 0.
    w = std::max(w, 1);
    h = std::max(h, 1);
    // The edge opposite the dragged one stays in place. In the other direction the picture grows
    // or shrinks from its top (edges 1 and 3) or its left side (2 and 4).
    if (edge == 1)
        i = {i.Right - w, i.Top, i.Right, i.Top + h};
    else if (edge == 3)
        i = {i.Left, i.Top, i.Left + w, i.Top + h};
    else if (edge == 2)
        i = {i.Left, i.Bottom - h, i.Left + w, i.Bottom};
    else
        i = {i.Left, i.Top, i.Left + w, i.Top + h};
    ImageRect = i;
    DisplayedSize = QSize(w, h);
    SyncFrame();
    Changed(false);
}

bool TPluginImageArea::BorderBitmapsFit() const
{
    if (!Border.HasBorder() || BorderOverlay.isNull())
        return false;
    const QSize size(Width(Bounds), Height(Bounds));
    // A missing mask is no mismatch, since SetBorder makes one only for borders that draw a mask.
    return BorderOverlay.size() == size && (BorderMask.isNull() || BorderMask.size() == size);
}

void TPluginImageArea::SetBorder(const TPluginProjektPageLayoutAreaBorder &border)
{
    // The same border is drawn again when the area has changed size. Changed below is sent even if
    // nothing had to be redrawn.
    if (!Border.IsEqual(border) || !BorderBitmapsFit()) {
        Border = border;
        BorderOverlay = QImage();
        BorderMask = QImage();
        const TImageBorder *known = nullptr;
        if (border.HasBorder()) {
            try {
                known = TImageBorderRepository::Instance().GetBorder(border.Id, true);
            } catch (const std::exception &e) {
                LogError(Format("%s.SetBorder(%s): %s", ClassName(), border.Id, ExceptionMessage(e)));
            }
        }
        // A border the catalogue does not know is kept for the page (nothing of the
        // customer's design is dropped) but not drawn.
        const QSize size(Width(Bounds), Height(Bounds));
        if (known && !size.isEmpty()) {
            try {
                BorderOverlay = QImage(size, QImage::Format_ARGB32);
                BorderOverlay.fill(Qt::transparent);
                // The bitmap has canvas size, but the renderer is also told the size times the
                // divisor: 200 pixels at divisor 4 are passed as 800.
                TLayoutEditorBorderRenderer().Execute(border, *known, BorderOverlay, size.width() * ZoomDivisor,
                                                      size.height() * ZoomDivisor);
                if (known->DrawsImageMask()) {
                    BorderMask = QImage(size, QImage::Format_ARGB32);
                    // DrawContent keeps the picture where the mask is opaque, so the mask starts
                    // out keeping everything.
                    BorderMask.fill(Qt::white);
                    TLayoutEditorBorderMaskRenderer().Execute(border, *known, BorderMask);
                }
            } catch (const std::exception &e) {
                LogError(Format("%s.SetBorder(%s): %s", ClassName(), border.Id, ExceptionChainText(e)));
                // A half-drawn border is dropped whole; DrawContent passes over null bitmaps.
                BorderOverlay = QImage();
                BorderMask = QImage();
            }
        }
    }
    if (!Loading)
        Changed(false);
}

void TPluginImageArea::SaveToModel()
{
    auto *model = GetModel();
    if (!model)
        return;
    const int z = ZoomDivisor > 0 ? ZoomDivisor : 1;
    model->FileName = FileName;
    model->FileNameOriginal = OriginalFileName;
    model->ImageLeft = (ImageRect.Left - Bounds.Left) * z;
    model->ImageTop = (ImageRect.Top - Bounds.Top) * z;
    // Written only when the canvas size really differs, so that loading and saving does not wear
    // the print size down: 803 at divisor 4 shows as 200, and writing that back would leave 800.
    if (model->ImageSize.Width() / z != DisplayedSize.width())
        model->ImageSize.SetWidth(DisplayedSize.width() * z);
    if (model->ImageSize.Height() / z != DisplayedSize.height())
        model->ImageSize.SetHeight(DisplayedSize.height() * z);
    // A picture the canvas shows across its whole frame covers the whole frame
    // in print too: the canvas's pixels are the print's divided and rounded
    // (a frame moved on the canvas may come out a pixel larger), which may
    // leave the picture a few print pixels short of an edge. The canvas cannot
    // show less than one of its pixels: a picture that far from an edge covers it.
    if (HasImage() && model->ImageSize.Width() > 0 && model->ImageSize.Height() > 0) {
        // Model Width and Height are read here but not set, so the correction goes by the size the
        // model already holds.
        double grow = 1.0;
        if (ImageRect.Left <= Bounds.Left + 1 && ImageRect.Right >= Bounds.Right - 1) {
            // A small gap on the left is closed first; the growth is then measured from the
            // picture's left side to the frame's right edge.
            model->ImageLeft = std::min(model->ImageLeft, 0);
            grow = std::max(grow, double(model->Width - model->ImageLeft) / model->ImageSize.Width());
        }
        if (ImageRect.Top <= Bounds.Top + 1 && ImageRect.Bottom >= Bounds.Bottom - 1) {
            model->ImageTop = std::min(model->ImageTop, 0);
            grow = std::max(grow, double(model->Height - model->ImageTop) / model->ImageSize.Height());
        }
        // One factor for both sides keeps the proportions, and rounding up leaves no gap: 512 x
        // 400 in a frame 516 wide grows by 1.0078125 to 516 x 404.
        if (grow > 1.0) {
            model->ImageSize.SetWidth(int(std::ceil(model->ImageSize.Width() * grow)));
            model->ImageSize.SetHeight(int(std::ceil(model->ImageSize.Height() * grow)));
        }
    }
    model->ImageRotation = ImageRotation;
    model->Correction = Correction;
    model->Border = Border;
    if (HasImage() && !Image.isNull() && UsePreview) {
        const QString preview = model->GetPreviewFilename();
        if (m_previewStale || !QFileInfo::exists(preview)) {
            // A preview saved from the reduced picture would be too small for later use, so the
            // full one is read first.
            LoadFullImage();
            SavePreviewFile(Image, preview);
            m_previewStale = false;
        }
    }
}

// --- drawing -----------------------------------------------------------------------------

void TPluginImageArea::DrawContent(QImage &work, bool selected, unsigned drawFlags)
{
    const TAreaRect local{0, 0, work.width(), work.height()};
    const bool contentOnly = drawFlags & dfContentOnly;
    const bool shown = HasImage() && !Image.isNull();
    // An image that could not be read leaves the placeholder visible too.
    const bool covered = shown && ImageRect.Left <= Bounds.Left && ImageRect.Top <= Bounds.Top &&
                         ImageRect.Right >= Bounds.Right && ImageRect.Bottom >= Bounds.Bottom;
    // The placeholder shows around a picture that leaves part of the area free, and is spared when
    // the picture hides it.
    if (!contentOnly && !covered)
        Placeholder.Paint(work, local, (drawFlags & dfEditing) && selected, true);
    if (shown) {
        QPainter p(&work);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const TAreaRect r = ToAreaRect(ImageRect);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        // The scaled picture is kept until the image or its size changes.
        const QSize size(Width(r) + 1, Height(r) + 1);
        // Comes before the test of the scaled copy: a newly loaded Image has another cache key,
        // which makes that copy out of date.
        if (m_reduced && (size.width() > Image.width() || size.height() > Image.height()))
            LoadFullImage(); // shown larger than it was read
        if (m_scaled.size() != size || m_scaledFrom != Image.cacheKey()) {
            m_scaled = Image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            m_scaledFrom = Image.cacheKey();
        }
        p.drawImage(r.Left, r.Top, m_scaled);
        if (!BorderMask.isNull() && BorderMask.size() == work.size()) {
            // The border's mask cuts the image.
            p.save();
            // DestinationIn also clears what was painted before, so without the clip the mask
            // would cut the placeholder beside the picture.
            p.setClipRect(QRect(r.Left, r.Top, size.width(), size.height()));
            p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            p.drawImage(0, 0, BorderMask);
            p.restore();
        }
        if ((drawFlags & dfEditing) && HasImageMouseHandler() && !(FrameRect == TAreaRect{})) {
            p.setCompositionMode(QPainter::CompositionMode_SourceOver);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(Qt::red, 1));
            p.setBrush(Qt::NoBrush);
            const TAreaRect fr = ToAreaRect(FrameRect);
            // Half a pixel puts the one-pixel line on pixel centres, so it stays sharp with
            // antialiasing on.
            p.drawRect(QRectF(fr.Left + 0.5, fr.Top + 0.5, Width(fr), Height(fr)));
        }
    }
    if (!shown && !Refusal.isEmpty() && HasImage()) {
        // a picture held but refused: never an empty area, in the preview neither
        if (contentOnly)
            Placeholder.Paint(work, local, false, true);
        DrawRefusal(work, Refusal);
    } else if (!shown && !contentOnly) {
        DrawPlaceholderCaption(work, local, QStringLiteral("Bild mit Drag & Drop hier ablegen"), {9, 21});
    }
    // Drawn last so that the border lies over picture and placeholder; an overlay of another size
    // is left out rather than stretched.
    if (Border.HasBorder() && !BorderOverlay.isNull() && BorderOverlay.size() == work.size()) {
        QPainter p(&work);
        p.drawImage(0, 0, BorderOverlay);
    }
}

} // namespace pelvaro
