#include "plugin/common/text/ulayouteditortextrenderer.h"

#include "gui/skin/uskinfonts.h"
#include "plugin/common/text/urtfcodec.h"
#include "system/uexception.h"

#include <QAbstractTextDocumentLayout>
#include <QImage>
#include <QPainter>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <cmath>

namespace pelvaro {

namespace {

// Layout pixels are 96ths of an inch whatever the screen.
constexpr int kLayoutDpi = 96;
constexpr int kDotsPerMeter = 3780; // 96 dpi

// A device that answers 96 dpi, so points become layout pixels at 96 dpi.
QImage &LayoutDevice()
{
    static QImage device = [] {
        QImage image(1, 1, QImage::Format_RGB32);
        image.setDotsPerMeterX(kDotsPerMeter);
        image.setDotsPerMeterY(kDotsPerMeter);
        return image;
    }();
    return device;
}

void LayOut(const QString &rtf, QTextDocument &document, int width, bool smoothing)
{
    static const int fonts = TSkinFonts::Initialize();
    (void)fonts;
    document.documentLayout()->setPaintDevice(&LayoutDevice());
    document.setDocumentMargin(0);
    QFont base(QStringLiteral("Arial"));
    base.setPointSizeF(12);
    if (!smoothing)
        base.setStyleStrategy(QFont::NoAntialias);
    document.setDefaultFont(base);
    RtfCodec::Read(rtf, document);
    if (!smoothing) {
        QTextCursor all(&document);
        all.select(QTextCursor::Document);
        QTextCharFormat strategy;
        strategy.setFontStyleStrategy(QFont::NoAntialias);
        all.mergeCharFormat(strategy);
    }
    document.setTextWidth(width);
}

void Draw(QTextDocument &document, QImage &target, int width, int height, bool smoothing)
{
    QPainter painter(&target);
    painter.setRenderHint(QPainter::TextAntialiasing, smoothing);
    painter.setRenderHint(QPainter::Antialiasing, smoothing);
    if (width != target.width() || height != target.height())
        painter.scale(static_cast<double>(target.width()) / width, static_cast<double>(target.height()) / height);
    painter.setClipRect(QRectF(0, 0, width, height));
    QAbstractTextDocumentLayout::PaintContext context;
    context.clip = QRectF(0, 0, width, height);
    context.palette.setColor(QPalette::Text, Qt::black);
    document.documentLayout()->draw(&painter, context);
}

} // namespace

int TLayoutEditorTextRenderer::UsedHeight(const QString &rtfText, int width)
{
    QTextDocument document;
    LayOut(rtfText, document, width, false);
    return static_cast<int>(std::lround(document.size().height()));
}

void TLayoutEditorTextRenderer::Execute(const QString &rtfText, QImage &bitmap, int width, int height) const
{
    if (rtfText.isEmpty() || bitmap.isNull())
        return;
    if (width <= 0 || height <= 0) {
        width = bitmap.width();
        height = bitmap.height();
    }
    if (VerticalAlignment < 0 || VerticalAlignment > 2)
        throw Exception(Format("TLayoutEditorTextRenderer.AlignBitmap: nothing to align to %d", VerticalAlignment));

    QTextDocument document;
    LayOut(rtfText, document, width, AllowFontSmoothing);
    bitmap.fill(BackgroundColor);
    if (VerticalAlignment == 0) {
        Draw(document, bitmap, width, height, AllowFontSmoothing);
        return;
    }
    // The text is drawn on the background colour too: the rows copied below
    // carry it behind the text, so the key colour is found around every letter.
    QImage second(bitmap.size(), bitmap.format());
    second.fill(BackgroundColor);
    Draw(document, second, width, height, AllowFontSmoothing);

    const double used = std::min<double>(std::ceil(document.size().height()), height);
    const int cy = std::clamp(static_cast<int>(std::nearbyint(bitmap.height() * used / height)), 0, bitmap.height());
    const int y = VerticalAlignment == 1 ? bitmap.height() - cy
                                         : static_cast<int>(std::nearbyint(bitmap.height() / 2.0 - cy / 2.0));
    QPainter painter(&bitmap);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(QPoint(0, y), second, QRect(0, 0, second.width(), cy));
}

} // namespace pelvaro
