#pragma once

// The modal window "Bildbetrachtung": one image file fitted into the window,
// with its pixel size, file size and zoom in the status bar. The image editor
// derives from it and hooks in through DrawOverlay and ImageChanged.
//
// A picture larger than the window is first shown from a copy decoded straight
// to the size shown (JPEG's DCT scaling); the picture in full is decoded when
// something needs it (Image(): an edit, a zoom past the copy), or ahead in the
// background where the window says so (the editor). After an edit the copy
// on screen is again taken at the size shown; the picture in full is read
// whole only by those that save it.

#include "uimagetoolicons.h"

#include "business/imaging/uimagecutter.h"
#include "gui/skin/ukiosklook.h"
#include "system/image/uimagelibrary.h"

#include <QDialog>
#include <QFuture>
#include <QImage>
#include <exception>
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
    // The picture in full; while it is still being decoded this waits for it
    // (busy cursor) and raises the library's error if the decode failed.
    ImageLibrary::TDecodedImage &Image();
    // Whether the picture in full is at hand (not only the copy on screen).
    bool IsFullyDecoded() const { return !m_image.IsEmpty(); }
    // How the picture is decoded in full (the image library's Read); a test
    // puts in a slower one. Runs on a worker thread.
    using TFullDecoder = std::function<ImageLibrary::TDecodedImage(const QString &)>;
    static void SetFullDecoder(TFullDecoder decoder);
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
    // Whether there is a picture (in full or its copy on screen).
    bool HasPicture() const { return !m_image.IsEmpty() || m_awaitingFull; }
    // A tool button in the kiosk look: picture and caption, coloured by its role.
    QToolButton *AddToolButton(const QString &name, const QString &caption, const QString &hint,
                               TImageToolIcon icon, KioskLook::TColourRole role = KioskLook::TColourRole::Action);
    // The look of the screen the window fills.
    const KioskLook::TScreenLook &Look() const { return *m_look; }
    void showEvent(QShowEvent *event) override;

    bool m_relayoutPending = false;
    // Decode the picture in full in the background as soon as its copy shows.
    bool m_decodeAhead = false;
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
    struct TDecodeResult
    {
        ImageLibrary::TDecodedImage image;
        std::exception_ptr error;
    };
    // The size the picture is shown at (fitted, at the zoom).
    QSize FittedSize(int width, int height) const;
    bool SrgbConversionDue() const;
    // Shows a copy decoded to the size shown; false where that gains nothing
    // or Qt cannot read the file (the library then reads and reports).
    bool LoadScreenCopy();
    // Raises the customer's words for a picture the viewer cannot show (the
    // reason logged); a lack of memory as it came. Called in a handler.
    [[noreturn]] void RefusePicture(const std::exception &e) const;
    static std::shared_ptr<TDecodeResult> DecodeFull(const TFullDecoder &decoder, const QString &fileName);

    const KioskLook::TScreenLook *m_look = nullptr;
    QImage m_display; // the picture's pixels, kept while the picture stays
    bool m_displayIsScreenCopy = false; // m_display is at the size shown, not the picture's own
    bool m_awaitingFull = false;        // the picture in full is still to be taken
    QFuture<std::shared_ptr<TDecodeResult>> m_pending;
    std::unique_ptr<ITimer> m_sizeTimer;
};

} // namespace pelvaro
