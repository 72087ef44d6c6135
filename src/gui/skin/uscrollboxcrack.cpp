#include "uscrollboxcrack.h"

#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>

namespace pelvaro {

TScrollboxBackgroundPainter::TScrollboxBackgroundPainter(TScrollboxCrack *scrollBox) : m_scrollBox(scrollBox) {}

void TScrollboxBackgroundPainter::SetBitmap(const QImage &bitmap)
{
    m_bitmap = bitmap.copy();
}

void TScrollboxBackgroundPainter::PaintOn(QPaintDevice *device)
{
    QPainter canvas(device);
    Paint(canvas);
}

void TScrollboxBackgroundPainter::Paint(QPainter &canvas)
{
    if (m_bitmap.width() == 0 && m_bitmap.height() == 0)
        return;
    // The viewport's own coordinates: its origin is the visible area's top-left,
    // whatever the scroll position.
    canvas.drawImage(QPoint(0, 0), m_bitmap);
}

void TScrollboxBackgroundPainter::RepaintBackground()
{
    m_scrollBox->viewport()->update();
}

TScrollboxCrack::TScrollboxCrack(QWidget *parent) : QScrollArea(parent)
{
    setFocusPolicy(Qt::StrongFocus);
}

TScrollboxCrack::~TScrollboxCrack() = default;

void TScrollboxCrack::SetIsBackgroundErasing(bool erasing)
{
    m_isBackgroundErasing = erasing;
    viewport()->setAutoFillBackground(erasing);
    viewport()->setAttribute(Qt::WA_NoSystemBackground, !erasing);
    KeepContentTransparent();
}

void TScrollboxCrack::KeepContentTransparent()
{
    // The scrolled widget normally fills itself; over a background picture, or
    // when nothing may be erased, it must let the viewport show through.
    if (widget() && (m_painter || !m_isBackgroundErasing) && widget()->autoFillBackground())
        widget()->setAutoFillBackground(false);
}

TScrollboxBackgroundPainter &TScrollboxCrack::Painter()
{
    if (!m_painter)
        m_painter = std::make_unique<TScrollboxBackgroundPainter>(this);
    return *m_painter;
}

QImage TScrollboxCrack::BackgroundBitmap()
{
    return Painter().Bitmap();
}

void TScrollboxCrack::SetBackgroundBitmap(const QImage &bitmap)
{
    Painter().SetBitmap(bitmap);
    KeepContentTransparent();
    RepaintBackground();
}

void TScrollboxCrack::RepaintBackground()
{
    if (m_painter)
        m_painter->RepaintBackground();
}

bool TScrollboxCrack::event(QEvent *e)
{
    // The box wants every key: Tab and Backtab would otherwise move the focus.
    if (e->type() == QEvent::KeyPress) {
        auto *ke = static_cast<QKeyEvent *>(e);
        if (ke->key() == Qt::Key_Tab || ke->key() == Qt::Key_Backtab) {
            keyPressEvent(ke);
            return true;
        }
    }
    return QScrollArea::event(e);
}

void TScrollboxCrack::keyPressEvent(QKeyEvent *e)
{
    // Only the box's own event runs; arrow keys do not scroll by themselves.
    int key = e->key();
    if (OnKeyDown)
        OnKeyDown(this, key, Qt::NoModifier);
    e->accept();
}

bool TScrollboxCrack::viewportEvent(QEvent *e)
{
    if (e->type() == QEvent::Paint)
        KeepContentTransparent();
    if (e->type() == QEvent::Paint && m_painter) {
        // With erasing on, the viewport has filled its background already.
        m_painter->PaintOn(viewport());
        return true;
    }
    return QScrollArea::viewportEvent(e);
}

void TScrollboxCrack::scrollContentsBy(int dx, int dy)
{
    if (dy != 0)
        RepaintBackground();
    QScrollArea::scrollContentsBy(dx, dy);
}

} // namespace pelvaro
