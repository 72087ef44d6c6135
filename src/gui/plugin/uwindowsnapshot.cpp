#include "uwindowsnapshot.h"

#include "system/ulogfile.h"

#include <QApplication>
#include <QWidget>

#include <dlfcn.h>

namespace pelvaro {

void TWindowSnapshot::Take()
{
    m_before.clear();
    for (QWidget *w : QApplication::topLevelWidgets())
        m_before << w;
}

int TWindowSnapshot::DeleteNewWindows(const std::function<QString(QWidget *)> &logLine,
                                      const std::function<bool(QWidget *)> &keep)
{
    QList<QPointer<QWidget>> windows;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (!m_before.contains(w) && !(keep && keep(w)))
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

const void *TWindowSnapshot::ModuleOf(const void *address)
{
    Dl_info info{};
    return address && dladdr(address, &info) != 0 ? info.dli_fbase : nullptr;
}

bool TWindowSnapshot::ClassFromElsewhere(const QObject *object, const void *moduleBase)
{
    // The class's virtual table lies in the module that holds its code.
    const void *table = *reinterpret_cast<void *const *>(object);
    const void *module = ModuleOf(table);
    if (!module || !moduleBase || module == moduleBase)
        return false;
    // A plain Qt window (a dialog, a menu) belongs to whoever made it: it
    // counts as the module's own.
    for (const void *qt : {ModuleOf(&QObject::staticMetaObject), ModuleOf(&QGuiApplication::staticMetaObject),
                           ModuleOf(&QWidget::staticMetaObject)})
        if (module == qt)
            return false;
    return true;
}

} // namespace pelvaro
