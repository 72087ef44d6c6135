/*
 * Swallows presses and releases of the Alt key for widgets whose window is the form, through an
 * event filter on the whole application; other keys pass on.
 */
#include "uformshortcuthelper.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>

namespace pelvaro {

TFormShortcutHelper::TFormShortcutHelper(QWidget *form) : QObject(form), m_form(form)
{
    // Every key of the form's widgets passes here first.
    qApp->installEventFilter(this);
}

TFormShortcutHelper::~TFormShortcutHelper()
{
    // A form that outlives the application object has nothing to remove the filter from.
    if (qApp)
        qApp->removeEventFilter(this);
}

bool TFormShortcutHelper::eventFilter(QObject *watched, QEvent *event)
{
    if ((event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) && watched->isWidgetType()) {
        auto *w = static_cast<QWidget *>(watched);
        if (w->window() == m_form && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Alt)
            return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace pelvaro
