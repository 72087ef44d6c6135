#pragma once

// The modal window "Bildbetrachtung": one image file fitted into the window,
// with its pixel size, file size and zoom in the status bar. The image editor
// derives from it and hooks in through DrawOverlay and ImageChanged.

#include "uimagetoolicons.h"

#include "business/imaging/uimagecutter.h"
#include "gui/skin/ukiosklook.h"
#include "system/image/uimagelibrary.h"

#include <QDialog>
#include <QImage>
#include <functional>
#include <memory>

class QLabel;
class QStatusBar;
class QToolBar;
class QToolButton;

namespace pelvaro {

class ITimer;

// The image windows' style sheet on a screen: the kiosk palette, tool buttons
// coloured by their "kioskRole" property, menus with rows a finger hits.
QString ImageWindowStyleSheet(const KioskLook::TScreenLook &look);
QString KioskRoleName(KioskLook::TColourRole role);
class TScrollboxCrack;

// The paint box inside the scroll box: its painting and mouse go to the window.
class TImagePaintBox : public QWidget
{
    Q_OBJECT
public:
    explicit TImagePaintBox(QWidget *parent = nullptr);
    std::function<void(QPainter &)> OnPaint;
    std::function<void(QMouseEvent *)> OnMouseDown;
    std::function<void(QMouseEvent *)> OnMouseMove;
    std::function<void(QMouseEvent *)> OnMouseUp;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
};

class TFrmImageViewer : public QDialog
{
    Q_OBJECT
public:
    explicit TFrmImageViewer(QWidget *parent = nullptr);
    ~TFrmImageViewer() override;

    // Loads the file (converted to sRGB where due), fits it and shows the window
    // modally; raises the library's or the file's error before showing anything.
    virtual int Execute(const QString &fileName);

    // The steps of Execute, for callers and tests that show the window themselves.
    void Load(const QString &fileName);
    void ConvertToSrgb();
    void SizePaintBox();
    void LayoutImage();
    void Relayout(bool imageChanged);
    void Paint(bool full);
    void UpdateStatusBar();
    double ZoomFactor() const { return m_zoom / 100.0; }

    // The end of a window-size change: zoom 100, refit.
    void EndOfSizeChange();

    int Zoom() const { return m_zoom; }
    const TImageRect &ImageRect() const { return m_imageRect; }
    const QImage &ScaledImage() const { return m_scaled; }
    const QImage &BackBuffer() const { return m_backBuffer; }
    ImageLibrary::TDecodedImage &Image() { return m_image; }
    int ImageWidth() const { return m_imageWidth; }
    int ImageHeight() const { return m_imageHeight; }
    QString FileName() const { return m_fileName; }

    QToolBar *ToolBar1 = nullptr;
    QToolButton *btnClose = nullptr;
    TScrollboxCrack *scbMain = nullptr;
    TImagePaintBox *PaintBox1 = nullptr;
    QStatusBar *StatusBar = nullptr;
    QLabel *Panels[4] = {};

protected:
    virtual void DrawOverlay(QImage &backBuffer) {}
    virtual void ImageChanged(bool changed) {}

    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    // Replaces the picture and drops the display copy made from the old one.
    void SetImage(ImageLibrary::TDecodedImage image);
    // The picture was changed in place: its size is read again.
    void PictureChanged();
    void SetZoom(int zoom) { m_zoom = zoom; }
    // A tool button in the kiosk look: picture and caption, coloured by its role.
    QToolButton *AddToolButton(const QString &name, const QString &caption, const QString &hint,
                               TImageToolIcon icon, KioskLook::TColourRole role = KioskLook::TColourRole::Action);
    // The look of the screen the window fills.
    const KioskLook::TScreenLook &Look() const { return *m_look; }
    void showEvent(QShowEvent *event) override;

    bool m_relayoutPending = false;
    int m_zoom = 100;
    ImageLibrary::TDecodedImage m_image;
    QString m_fileName;
    int m_imageWidth = 0;
    int m_imageHeight = 0;
    TImageRect m_imageRect;
    QImage m_scaled;
    QImage m_backBuffer;

    // Fills the owner's window (the station's screen) and gives every tool
    // button the width of the widest.
    void FillScreen();

private:
    const KioskLook::TScreenLook *m_look = nullptr;
    QImage m_display; // the picture's pixels, kept while the picture stays
    std::unique_ptr<ITimer> m_sizeTimer;
};

} // namespace pelvaro
