#pragma once

// The editor area of an image area: the customer's image at screen scale
// inside the area, panned and sized by the image handler, fitted or filled
// automatically, turned in quarter turns. TPluginImageBackgroundArea is a
// full-page background image that takes no press.

#include "plugin/common/gui/layouteditor/upluginlayoutarea.h"

namespace pelvaro {

class TPluginImageArea : public TPluginLayoutArea
{
public:
    TPluginImageArea(TPluginProjektPageLayoutArea *modelArea, const TAreaRect &bounds, const TAreaRect &pageRect,
                     QPoint margin, int rotationDegrees, int zoomDivisor);

    QString ClassName() const override { return QStringLiteral("TPluginImageArea"); }
    TAreaRect GetImageBounds() const override { return ImageRect; }
    void SetImageBounds(const TAreaRect &rect) override;
    void SetBounds(const TAreaRect &rect, bool moveContent) override;
    void LoadFromModel(TPluginProjektPageLayoutArea &modelArea) override;
    void Clear() override;
    void SaveToModel() override;

    bool HasImage() const { return !FileName.isEmpty(); }
    QString GetFileName() const { return FileName; }
    TPluginProjektPageLayoutImageArea *GetModel() const;
    // Loads a new image (turned 0) and fits it with the auto-size mode; raises "%s.InitImage".
    void InitImage(const QString &fileName, const QString &originalFileName, const QString &previewFileName);
    void RotateImage(int degrees);
    void CenterImage();
    void SyncFrame();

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
    QString FileName;
    bool AdvancedMode = false;

protected:
    void DrawContent(QImage &work, bool selected, unsigned drawFlags) override;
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
