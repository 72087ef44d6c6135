#pragma once

// Drives plain Qt windows by object name as a user would: press a button or a
// menu item (failing when it is hidden or disabled), drag on a widget, read a
// label.

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QMouseEvent>
#include <QLabel>
#include <QPoint>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

namespace pelvaro::test {

class TQtDriver
{
public:
    explicit TQtDriver(QWidget *window) : m_window(window) {}

    // A button must be visible and enabled; a menu item enabled.
    bool Press(const QString &name)
    {
        if (auto *button = m_window->findChild<QAbstractButton *>(name)) {
            EXPECT_TRUE(button->isVisible()) << name.toStdString() << " is hidden";
            EXPECT_TRUE(button->isEnabled()) << name.toStdString() << " is disabled";
            if (!button->isVisible() || !button->isEnabled())
                return false;
            button->click();
            return true;
        }
        if (auto *action = m_window->findChild<QAction *>(name)) {
            EXPECT_TRUE(action->isEnabled()) << name.toStdString() << " is disabled";
            if (!action->isEnabled())
                return false;
            action->trigger();
            return true;
        }
        ADD_FAILURE() << "no control " << name.toStdString();
        return false;
    }

    bool IsEnabled(const QString &name) const
    {
        if (auto *b = m_window->findChild<QAbstractButton *>(name))
            return b->isEnabled();
        if (auto *a = m_window->findChild<QAction *>(name))
            return a->isEnabled();
        return false;
    }

    // Press at from, move there in steps, release at to.
    void Drag(const QString &name, QPoint from, QPoint to, int steps = 4, Qt::MouseButton button = Qt::LeftButton)
    {
        auto *w = m_window->findChild<QWidget *>(name);
        ASSERT_NE(w, nullptr) << name.toStdString();
        QTest::mousePress(w, button, Qt::NoModifier, from);
        for (int i = 1; i <= steps; ++i) {
            const QPoint p = from + (to - from) * i / steps;
            QMouseEvent move(QEvent::MouseMove, p, w->mapToGlobal(p), Qt::NoButton, button, Qt::NoModifier);
            QApplication::sendEvent(w, &move);
        }
        QTest::mouseRelease(w, button, Qt::NoModifier, to);
    }

    QString Text(const QString &name) const
    {
        if (auto *l = m_window->findChild<QLabel *>(name))
            return l->text();
        if (auto *b = m_window->findChild<QAbstractButton *>(name))
            return b->text();
        ADD_FAILURE() << "no label " << name.toStdString();
        return {};
    }

private:
    QWidget *m_window;
};

} // namespace pelvaro::test
