#pragma once

// The page's layers besides the areas: the page background with its optional
// overlay picture (built once per load), and the painters drawn at every
// redraw: raster, overlay, overlay elements and the spread's fold, disabled
// side and active-side frame.

#include "plugin/common/model/upluginprojektdefinition.h"
#include "plugin/common/model/upluginprojektpagelayoutarea.h"

#include <QImage>
#include <QStringList>
#include <vector>

namespace pelvaro {

class TPluginProjektPageLayout;

// Reads a picture for the screen through Qt's readers: a regular file only, its
// kind from its first bytes, its size checked against the image limits.
QImage ReadScreenPicture(const QString &path, QSize scaledSize = QSize());

class TFraLayoutEditorBackgroundCreator
{
public:
    // pageWidth and pageHeight in print pixels (one page).
    void Execute(const TPluginProjektPageLayout &pageLayout, int zoomDivisor, int pageWidth, int pageHeight);
    // A background scaled to w x h (screen pixels), through the ".%dx%d" cache
    // beside it for strongly reduced large pictures.
    static QImage LoadScaled(const QString &fileName, int w, int h, bool portrait);

    QImage PageBitmap; // one of the right size and format given before Execute is drawn into again
    QImage OverlayBitmap; // null when no side has an overlay
};

class TFraLayoutEditorElementPainter
{
public:
    TFraLayoutEditorElementPainter(const TPluginProjektPageLayout *layout, const TAreaRect &pageRect)
        : m_layout(layout), m_pageRect(pageRect)
    {
    }
    virtual ~TFraLayoutEditorElementPainter() = default;

protected:
    const TPluginProjektPageLayout *m_layout;
    TAreaRect m_pageRect;
};

class TFralayoutEditorRasterPainter : public TFraLayoutEditorElementPainter
{
public:
    using TFraLayoutEditorElementPainter::TFraLayoutEditorElementPainter;
    void Paint(QImage &bitmap, unsigned flags, int step) const;
};

class TFraLayoutEditorOverlayPainter : public TFraLayoutEditorElementPainter
{
public:
    TFraLayoutEditorOverlayPainter(const TPluginProjektPageLayout *layout, const TAreaRect &pageRect, QImage overlay)
        : TFraLayoutEditorElementPainter(layout, pageRect), m_overlay(std::move(overlay))
    {
    }
    void Paint(QImage &bitmap, unsigned flags, const TAreaRect &pageRect) const;

private:
    QImage m_overlay;
};

class TFraLayoutEditorOverlayElementPainter : public TFraLayoutEditorElementPainter
{
public:
    TFraLayoutEditorOverlayElementPainter(const TPluginProjektPageLayout *layout, const TAreaRect &pageRect,
                                          int zoomDivisor, std::vector<TPluginProjektPageOverlayElement> elements)
        : TFraLayoutEditorElementPainter(layout, pageRect), m_zoom(zoomDivisor), m_elements(std::move(elements))
    {
    }
    void Paint(QImage &bitmap, unsigned flags, const TAreaRect &pageRect, const QStringList &skinVariables) const;

private:
    int m_zoom;
    std::vector<TPluginProjektPageOverlayElement> m_elements;
};

class TFraLayoutEditorDoubleSidedPainter
{
public:
    // Raises "%s.Create: PageLayout has to be Double Sided" for a single page.
    TFraLayoutEditorDoubleSidedPainter(const TPluginProjektPageLayout *layout, const TAreaRect &pageRect);
    void Paint(QImage &bitmap, unsigned flags, TPluginProjektPageLayoutSideType activeSide) const;

private:
    const TPluginProjektPageLayout *m_layout;
    TAreaRect m_pageRect;
};

} // namespace pelvaro
