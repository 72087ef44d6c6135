#pragma once

// A finger on a strip of order-line tiles: taps and double taps at a tile's
// place in the strip (scrolled into view first), as the customer makes them.

#include "gui/cart/ufraauftragposition.h"
#include "gui/skin/uimagelistview.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPoint>
#include <QWidget>

namespace pelvaro::test {

inline void SendStripMouse(QWidget *w, QEvent::Type type, QPoint pos, Qt::MouseButtons buttons,
                           Qt::KeyboardModifiers modifiers)
{
    QMouseEvent e(type, QPointF(pos), QPointF(w->mapToGlobal(pos)), Qt::LeftButton, buttons, modifiers);
    QApplication::sendEvent(w, &e);
}

// Where a finger touches the tile at index, in the strip's content: the
// tile's middle, or offset from its top left corner.
inline QPoint StripTilePoint(TImageListView *strip, int index, QPoint offset = QPoint(-1, -1))
{
    strip->EnsureItemVisible(index);
    const QRect cell = strip->ItemRect(index);
    return offset.x() < 0 ? cell.center() : cell.topLeft() + offset;
}

inline void TapStripTile(TImageListView *strip, int index, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                         QPoint offset = QPoint(-1, -1))
{
    const QPoint at = StripTilePoint(strip, index, offset);
    SendStripMouse(strip->Content(), QEvent::MouseButtonPress, at, Qt::LeftButton, modifiers);
    SendStripMouse(strip->Content(), QEvent::MouseButtonRelease, at, Qt::NoButton, modifiers);
}

inline void DoubleTapStripTile(TImageListView *strip, int index)
{
    const QPoint at = StripTilePoint(strip, index);
    QWidget *content = strip->Content();
    SendStripMouse(content, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::NoModifier);
    SendStripMouse(content, QEvent::MouseButtonRelease, at, Qt::NoButton, Qt::NoModifier);
    SendStripMouse(content, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::NoModifier);
    SendStripMouse(content, QEvent::MouseButtonDblClick, at, Qt::LeftButton, Qt::NoModifier);
    SendStripMouse(content, QEvent::MouseButtonRelease, at, Qt::NoButton, Qt::NoModifier);
}

// The indexes of the selected tiles, "0,2" style.
inline QString SelectedStripTileIndexes(const TImageListView *strip)
{
    QStringList indexes;
    for (int i = 0; i < strip->ItemCount(); ++i)
        if (strip->IsItemSelected(i))
            indexes << QString::number(i);
    return indexes.join(u',');
}

} // namespace pelvaro::test
