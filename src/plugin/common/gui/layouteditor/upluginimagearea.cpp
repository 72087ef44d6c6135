#include "plugin/common/gui/layouteditor/upluginimagearea.h"

#include "plugin/common/gui/layouteditor/ufralayouteditorpainters.h"
#include "plugin/common/gui/layouteditor/ulayoutareageometry.h"

#include <QPainter>

namespace pelvaro {

using namespace layoutgeometry;

TPluginImageArea::TPluginImageArea(TPluginProjektPageLayoutArea *modelArea, const TAreaRect &bounds,
                                   const TAreaRect &pageRect, QPoint margin, int rotationDegrees, int zoomDivisor)
    : TPluginLayoutArea(modelArea, bounds, pageRect, margin, rotationDegrees, zoomDivisor)
{
    Placeholder.NormalColor = QColor(0x80, 0x80, 0x80);
    Placeholder.HighlightColor = QColor(0xE6, 0xE6, 0xE6);
}

TPluginProjektPageLayoutImageArea *TPluginImageArea::GetModel() const
{
    return dynamic_cast<TPluginProjektPageLayoutImageArea *>(ModelArea);
}

void TPluginImageArea::SetImageBounds(const TAreaRect &rect)
{
    ImageRect = rect;
    SyncFrame();
}

void TPluginImageArea::SetBounds(const TAreaRect &rect, bool moveContent)
{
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
    FrameRect = ImageRect;
    if (!(ImageRect == TAreaRect{})) {
        FrameRect.Left -= 1;
        FrameRect.Top -= 1;
    }
}

void TPluginImageArea::CenterImage()
{
    const int left = Bounds.Left + Width(Bounds) / 2 - DisplayedSize.width() / 2;
    const int top = Bounds.Top + Height(Bounds) / 2 - DisplayedSize.height() / 2;
    ImageRect = FromSize(left, top, DisplayedSize.width(), DisplayedSize.height());
}

void TPluginImageArea::InitImage(const QString &fileName, const QString &originalFileName, const QString &)
{
    Image = ReadScreenPicture(fileName);
    FileName = fileName;
    OriginalFileName = originalFileName;
    ImageRotation = 0;
    DisplayedSize = Image.size();
    OriginalSize = DisplayedSize;
    CenterImage();
    SyncFrame();
    Changed(false);
}

void TPluginImageArea::RotateImage(int degrees)
{
    if (!HasImage())
        return;
    ImageRotation += degrees;
}

void TPluginImageArea::LoadFromModel(TPluginProjektPageLayoutArea &modelArea)
{
    auto *model = dynamic_cast<TPluginProjektPageLayoutImageArea *>(&modelArea);
    if (!model)
        return;
    Loading = true;
    FileName = model->FileName;
    OriginalFileName = model->FileNameOriginal;
    ImageRotation = model->ImageRotation;
    Correction = model->Correction;
    const int z = ZoomDivisor > 0 ? ZoomDivisor : 1;
    DisplayedSize = QSize(model->ImageSize.Width() / z, model->ImageSize.Height() / z);
    OriginalSize = DisplayedSize;
    ImageRect = FromSize(model->ImageLeft / z + Bounds.Left, model->ImageTop / z + Bounds.Top, DisplayedSize.width(),
                         DisplayedSize.height());
    if (!RectsOverlap(ImageRect, Bounds))
        CenterImage();
    SyncFrame();
    Border = model->Border;
    Loading = false;
}

void TPluginImageArea::Clear()
{
    Image = QImage();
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
    if (model->ImageSize.Width() / z != DisplayedSize.width())
        model->ImageSize.SetWidth(DisplayedSize.width() * z);
    if (model->ImageSize.Height() / z != DisplayedSize.height())
        model->ImageSize.SetHeight(DisplayedSize.height() * z);
    model->ImageRotation = ImageRotation;
    model->Correction = Correction;
    model->Border = Border;
}

void TPluginImageArea::DrawContent(QImage &work, bool selected, unsigned drawFlags)
{
    const TAreaRect local{0, 0, work.width(), work.height()};
    if (!(drawFlags & dfContentOnly) && !(ImageRect == Bounds))
        Placeholder.Paint(work, local, (drawFlags & dfEditing) && selected, true);
    if (HasImage() && !Image.isNull()) {
        QPainter p(&work);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const TAreaRect r = ToAreaRect(ImageRect);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(QRect(r.Left, r.Top, Width(r) + 1, Height(r) + 1), Image);
    }
    if (!HasImage() && !(drawFlags & dfContentOnly))
        DrawPlaceholderCaption(work, local, QStringLiteral("Bild mit Drag & Drop hier ablegen"), {9, 21});
}

} // namespace pelvaro
