/*
 * Puts a cursor on Qt's override stack and takes it off when the guard is destroyed. A guard
 * pushes at most one entry and later SetCursor calls change it, so one restore is enough.
 */
#include "ucursorsetter.h"

#include <QCursor>
#include <QGuiApplication>

namespace pelvaro {

namespace {
bool haveGui()
{
    return qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr;
}
} // namespace

ICursorSetterPtr TCursorSetter::Create(Qt::CursorShape cursor)
{
    std::shared_ptr<TCursorSetter> guard(new TCursorSetter());
    guard->SetCursor(cursor);
    return guard;
}

void TCursorSetter::SetCursor(Qt::CursorShape cursor)
{
    if (!haveGui())
        return;
    const QCursor *current = QGuiApplication::overrideCursor();
    m_hadPrevious = current != nullptr;
    m_previous = current ? current->shape() : Qt::ArrowCursor;
    if (m_pushed) {
        QGuiApplication::changeOverrideCursor(QCursor(cursor));
    } else {
        QGuiApplication::setOverrideCursor(QCursor(cursor));
        m_pushed = true;
    }
}

TCursorSetter::~TCursorSetter()
{
    // The application object may be gone by now, so it is looked up again.
    if (m_pushed && haveGui())
        QGuiApplication::restoreOverrideCursor();
}

} // namespace pelvaro
