#include "plugin/common/text/ulayouteditortextrenderer.h"

#include "gui/skin/uskinfonts.h"
#include "plugin/common/model/urtfcodec.h"
#include "system/uexception.h"

#include <QAbstractTextDocumentLayout>
#include <QImage>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextLayout>
#include <QTextDocument>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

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

// An empty document laid out at the width on the 96 dpi device, in the
// default font (without font smoothing, which the text's own formats take
// from it: they never set it). Filled in one edit, it is laid out once.
std::unique_ptr<QTextDocument> NewDocument(int width, bool smoothing)
{
    auto document = std::make_unique<QTextDocument>();
    document->setUndoRedoEnabled(false);
    document->setDocumentMargin(0);
    QFont base(QStringLiteral("Arial"));
    base.setPointSizeF(12);
    if (!smoothing)
        base.setStyleStrategy(QFont::NoAntialias);
    document->setDefaultFont(base);
    document->documentLayout()->setPaintDevice(&LayoutDevice());
    document->setTextWidth(width);
    return document;
}

// The position where the first line that starts at or below the height
// begins, or -1 when every line starts above it.
qsizetype FirstPositionBelow(QTextDocument &document, int height)
{
    QAbstractTextDocumentLayout *layout = document.documentLayout();
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QRectF rect = layout->blockBoundingRect(block);
        if (rect.top() >= height)
            return block.position();
        const QTextLayout *lines = block.layout();
        for (int i = 0; lines && i < lines->lineCount(); ++i) {
            const QTextLine line = lines->lineAt(i);
            if (rect.top() + line.y() >= height)
                return block.position() + line.textStart();
        }
    }
    return -1;
}

void RemoveFrom(QTextDocument &document, qsizetype position)
{
    QTextCursor tail(&document);
    tail.setPosition(static_cast<int>(position));
    tail.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    tail.removeSelectedText();
}

// With a height, lines below it are left out; cut tells whether there were any.
// Lines that start below the area are never drawn, yet reading and laying out
// a long text whole takes minutes: growing beginnings of the text are read
// (each four times the last) until one reaches a line below the height or the
// text ends. The layout only goes as far as it is asked (the lines down to the
// height), and lines above a line that starts in the beginning read are
// broken as in the whole text. Characters without width (zero-width spaces,
// stacked accents) never reach a line below the area: no more than
// RtfCodec::kMaxLaidOutCharacters of a text are read and laid out, with or
// without a height. A long run of them on nothing visible takes seconds to
// lay out however short: the text is read to be drawn, where such a run
// keeps its first RtfCodec::kMostStackedInARow.
std::unique_ptr<QTextDocument> LayOut(const QString &rtf, int width, bool smoothing, int height, bool &cut)
{
    static const int fonts = TSkinFonts::Initialize();
    (void)fonts;
    constexpr qsizetype most = RtfCodec::kMaxLaidOutCharacters;
    cut = false;
    // the text's limits are checked once, not with every beginning read
    RtfCodec::CheckLimits(rtf);
    for (qsizetype keep = height > 0 ? std::min<qsizetype>(16 * 1024, most) : most;;
         keep = std::min(keep * 4, most)) {
        auto document = NewDocument(width, smoothing);
        const bool more = RtfCodec::ReadBeginning(rtf, *document, keep, false, RtfCodec::TReadPurpose::Draw);
        if (height <= 0)
            return document;
        const qsizetype below = FirstPositionBelow(*document, height);
        if (below >= 0) {
            RemoveFrom(*document, below);
            cut = true;
            return document;
        }
        if (!more || keep >= most)
            return document;
    }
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
    bool cut = false;
    const auto document = LayOut(rtfText, width, false, -1, cut);
    return static_cast<int>(std::lround(document->size().height()));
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

    bool cut = false;
    const auto laidOut = LayOut(rtfText, width, AllowFontSmoothing, height, cut);
    QTextDocument &document = *laidOut;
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

    const double used = cut ? height : std::min<double>(std::ceil(document.size().height()), height);
    const int cy = std::clamp(static_cast<int>(std::nearbyint(bitmap.height() * used / height)), 0, bitmap.height());
    const int y = VerticalAlignment == 1 ? bitmap.height() - cy
                                         : static_cast<int>(std::nearbyint(bitmap.height() / 2.0 - cy / 2.0));
    QPainter painter(&bitmap);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(QPoint(0, y), second, QRect(0, 0, second.width(), cy));
}

} // namespace pelvaro
