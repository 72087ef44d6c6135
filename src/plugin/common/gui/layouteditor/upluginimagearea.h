#pragma once

// The editor area of an image area: the customer's image at screen scale
// inside the area, panned and sized by the image handler, fitted or filled
// automatically within the enlargement and megapixel limits, turned in quarter
// turns, and written back to the model with its preview file.
// TPluginImageBackgroundArea is a full-page background image that takes no press.

#include "plugin/common/gui/layouteditor/upluginimagepreviewloader.h"
#include "plugin/common/gui/layouteditor/upluginlayoutarea.h"
#include "plugin/common/gui/layouteditor/upluginlayoutareaimagemousehandler.h"

namespace pelvaro {

class TPluginImageArea : public TPluginLayoutArea, public IPluginLayoutAreaImageMouseHandlerParent
{
public:
    TPluginImageArea(TPluginProjektPageLayoutArea *modelArea, const TAreaRect &bounds, const TAreaRect &pageRect,
                     QPoint margin, int rotationDegrees, int zoomDivisor);

    QString ClassName() const override { return QStringLiteral("TPluginImageArea"); }
    TAreaRect GetImageBounds() const override { return ImageRect; }
    void SetImageBounds(const TAreaRect &rect) override;
    void SetBounds(const TAreaRect &rect, bool moveContent) override;
    void BoundsChanged(const TAreaRect &oldBounds, const TAreaRect &newBounds) override;
    void AdjustToContent() override;
    TPluginLayoutAreaAbstractMouseHandler *GetMainMouseHandler() const override;
    void SetAdvancedMode(bool active) override;
    void LoadFromModel(TPluginProjektPageLayoutArea &modelArea) override;
    // The picture LoadFromModel shows for model, read without changing the area:
    // a canvas reads those of a page side by side. A fitting preview is read only
    // as large as the picture is shown (the whole preview comes when the area
    // needs it: shown larger, turned or saved).
    TPreviewPicture ReadPicture(const TPluginProjektPageLayoutImageArea &model,
                                TPictureRecycler *recycler = nullptr) const;
    // LoadFromModel with the picture read before; an error reading it is logged here.
    void LoadFromModel(TPluginProjektPageLayoutArea &modelArea, TPreviewPicture picture, std::exception_ptr error);
    void Clear() override;
    bool CanSelect() const override;
    void SaveToModel() override;

    // IPluginLayoutAreaImageMouseHandlerParent
    bool HasImage() const override { return !FileName.isEmpty(); }
    TAreaRect GetImageRect() const override { return ImageRect; }
    TAreaRect GetFrameRect() const override { return FrameRect; }
    void SetFrameRect(const TAreaRect &rect) override { FrameRect = rect; }
    void SetImageRect(const TAreaRect &rect) override { ImageRect = rect; }
    void ResizeImageAtEdge(std::uint8_t edge) override;
    void CenterImage() override;
    void SyncFrame() override;

    // Loads a new image (turned 0) and fits it with the auto-size mode; raises "%s.InitImage".
    void InitImage(const QString &fileName, const QString &originalFileName, const QString &previewFileName);
    // Exchanges the images of the two areas (the other one empty: the image moves).
    void SwapImage(TPluginImageArea &other);
    // 1 when the enlargement limit acted, 2 the megapixel limit, else 0.
    int AutoSize(TAutoSizeMode mode, bool ignoreMaxEnlargement, bool center);
    void FitImage(TAutoSizeMode mode);
    void AlignImage(int mode);
    void RotateImage(int degrees);
    void FitAreaToImage();
    static TAutoSizeMode ChooseAutoSizeMode(const TAreaRect &oldBounds, const TAreaRect &newBounds);
    // Renders the border's overlay (and mask) at the area's size when the border
    // or the size changed.
    void SetBorder(const TPluginProjektPageLayoutAreaBorder &border);
    bool BorderBitmapsFit() const;
    QString GetFileName() const { return FileName; }
    bool IsPanning() const;
    bool HasImageMouseHandler() const;
    TAreaRect GetImageRectInArea() const { return ToAreaRect(ImageRect); }
    TPluginProjektPageLayoutImageArea *GetModel() const;
    // The station's megapixel limit ("resizemegapixelmax", 40 when absent).
    static int MaxMegapixels();

    TAreaRect FrameRect;
    TAutoSizeMode AutoSizeMode = TAutoSizeMode::asmFillWindow;
    double MaxEnlargement = 2.5;
    bool UsePreview = true;
    bool SmoothDraw = false;
    QString OriginalFileName;
    bool Correction = true;
    TPluginProjektPageLayoutAreaBorder Border;
    int ImageRotation = 0;
    TAreaRect ImageRect;
    QSize DisplayedSize;
    QSize OriginalSize;
    QImage Image;
    QImage BorderOverlay;
    QImage BorderMask;
    QString FileName;
    // The customer's words for a picture the area holds but the station
    // refuses (too large, missing or damaged), as the print names it; shown in
    // the area in place of the picture. Empty when the picture is shown or none is held.
    QString Refusal;
    bool AdvancedMode = false;
    TPluginImagePreviewLoader PreviewLoader;

protected:
    void DrawContent(QImage &work, bool selected, unsigned drawFlags) override;

private:
    QImage LoadImage(const QString &fileName, const QString &previewFileName, int rotation);
    // A picture read reduced is read again at its full size.
    void LoadFullImage();
    bool m_previewStale = false;
    bool m_reduced = false;
    QString m_previewFileName; // of the picture read reduced
    QImage m_scaled;
    qint64 m_scaledFrom = 0;
};

class TPluginImageBackgroundArea : public TPluginImageArea
{
public:
    using TPluginImageArea::TPluginImageArea;
    QString ClassName() const override { return QStringLiteral("TPluginImageBackgroundArea"); }
    bool CanEditContent() const override { return false; }
    bool CanRotate() const override { return false; }
    void MouseDown(int, int, TShiftState) override {}
    void MouseMove(int, int, TShiftState) override {}
    void MouseUp(int, int, TShiftState) override {}
    void MoveBy(int, int) override {}
    void EndMove() override {}
};

} // namespace pelvaro
