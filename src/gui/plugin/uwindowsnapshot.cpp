#include "uwindowsnapshot.h"

#include "system/ulogfile.h"

#include <QApplication>
#include <QWidget>

namespace pelvaro {

void TWindowSnapshot::Take()
{
    m_before.clear();
    for (QWidget *w : QApplication::topLevelWidgets())
        m_before << w;
}

int TWindowSnapshot::DeleteNewWindows(const std::function<QString(QWidget *)> &logLine)
{
    QList<QPointer<QWidget>> windows;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (!m_before.contains(w))
            windows << w;
    int deleted = 0;
    // Deleting one window may take others with it: the guarded pointers skip those.
    for (const QPointer<QWidget> &w : windows) {
        if (!w)
            continue;
        LogWarning(logLine(w.data()));
        delete w.data();
        ++deleted;
    }
    return deleted;
}

} // namespace pelvaro
