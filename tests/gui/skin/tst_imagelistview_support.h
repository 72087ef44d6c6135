#pragma once

// Tiles and helpers for the list-view tests.

#include "gui/skin/uimagelistview.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

namespace pelvaro::test {

// A tile that sets its own selection when pressed, as the real tiles do:
// Ctrl toggles, otherwise it becomes selected.
class TestTile : public QWidget, public IImageListViewTile
{
public:
    TestTile(int w, int h, int id) : m_id(id)
    {
        resize(w, h);
        setObjectName(QStringLiteral("tile%1").arg(id));
    }
    bool GetSelected() const override { return m_selected; }
    void SetSelected(bool selected) override { m_selected = selected; }
    int Id() const { return m_id; }

protected:
    void mousePressEvent(QMouseEvent *e) override
    {
        if (e->button() == Qt::LeftButton)
            m_selected = e->modifiers().testFlag(Qt::ControlModifier) ? !m_selected : true;
        e->ignore();
    }

private:
    bool m_selected = false;
    int m_id;
};

inline void sendMouse(QWidget *w, QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons,
                      Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QMouseEvent e(type, QPointF(pos), QPointF(w->mapToGlobal(pos)), button, buttons, modifiers);
    QApplication::sendEvent(w, &e);
}

// A full left click on the middle of a widget with the given keys held.
inline void click(QWidget *w, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    const QPoint mid = w->rect().center();
    sendMouse(w, QEvent::MouseButtonPress, mid, Qt::LeftButton, Qt::LeftButton, modifiers);
    sendMouse(w, QEvent::MouseButtonRelease, mid, Qt::LeftButton, Qt::NoButton, modifiers);
}

} // namespace pelvaro::test
