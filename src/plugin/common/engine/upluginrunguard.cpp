#include "upluginrunguard.h"

#include "plugin/common/engine/upluginapplicationsettings.h"
#include "plugin/common/engine/upluginwindows.h"
#include "system/platform/umediaevents.h"
#include "system/ulogfile.h"
#include "system/uexception.h"
#include "system/uexceptionhandler.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMutex>
#include <QPointer>
#include <QSet>
#include <QThread>
#include <QTimer>

// The object hooks of QtCore (what object inspectors use): slot 3 is called for
// every QObject created, slot 4 for every one destroyed.
extern Q_DECL_IMPORT quintptr qtHookData[];

namespace pelvaro {

namespace {

constexpr int kAddQObject = 3;
constexpr int kRemoveQObject = 4;
using ObjectCallback = void (*)(QObject *);

struct Tracker
{
    QMutex mutex;
    QSet<QObject *> created;
    ObjectCallback previousAdd = nullptr;
    ObjectCallback previousRemove = nullptr;
    bool active = false;
};

Tracker &T()
{
    static Tracker tracker;
    return tracker;
}

void OnAdd(QObject *object)
{
    {
        QMutexLocker lock(&T().mutex);
        T().created.insert(object);
    }
    if (T().previousAdd)
        T().previousAdd(object);
}

void OnRemove(QObject *object)
{
    {
        QMutexLocker lock(&T().mutex);
        T().created.remove(object);
    }
    if (T().previousRemove)
        T().previousRemove(object);
}

void StartTracking()
{
    Tracker &t = T();
    if (t.active)
        return;
    t.created.clear();
    t.previousAdd = reinterpret_cast<ObjectCallback>(qtHookData[kAddQObject]);
    t.previousRemove = reinterpret_cast<ObjectCallback>(qtHookData[kRemoveQObject]);
    qtHookData[kAddQObject] = reinterpret_cast<quintptr>(&OnAdd);
    qtHookData[kRemoveQObject] = reinterpret_cast<quintptr>(&OnRemove);
    t.active = true;
}

QList<QObject *> StopTracking()
{
    Tracker &t = T();
    if (!t.active)
        return {};
    // Put back only what is ours; a hook installed after ours stays its owner's.
    if (qtHookData[kAddQObject] == reinterpret_cast<quintptr>(&OnAdd))
        qtHookData[kAddQObject] = reinterpret_cast<quintptr>(t.previousAdd);
    if (qtHookData[kRemoveQObject] == reinterpret_cast<quintptr>(&OnRemove))
        qtHookData[kRemoveQObject] = reinterpret_cast<quintptr>(t.previousRemove);
    t.active = false;
    QMutexLocker lock(&t.mutex);
    const QList<QObject *> alive = t.created.values();
    t.created.clear();
    return alive;
}

// A delayed call's hidden timer (whatever holds it), or a timer of nobody's.
bool IsLeftTimer(QObject *object)
{
    if (qstrcmp(object->metaObject()->className(), "QSingleShotTimer") == 0)
        return true;
    return !object->parent() && qobject_cast<QTimer *>(object);
}

} // namespace

TPluginRunGuard::TPluginRunGuard()
{
    if (IPluginWindows *windows = PluginWindows())
        m_windows = windows->BeginRun();
    StartTracking();
}

TPluginRunGuard::~TPluginRunGuard()
{
    RunLogged(QStringLiteral("TPluginRunGuard.Finish"), [this] { Finish(); });
}

void TPluginRunGuard::Finish()
{
    if (m_finished)
        return;
    m_finished = true;
    m_deleted = 0;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // Windows the run's code opened and left.
    if (m_windows)
        m_deleted += m_windows->DeleteLeftWindows();

    // Timers created during the run and still there would fire into the
    // unloaded library.
    QList<QPointer<QObject>> timers;
    for (QObject *object : StopTracking())
        if (object->thread() == QThread::currentThread() && IsLeftTimer(object))
            timers << object;
    for (const QPointer<QObject> &timer : timers) {
        if (!timer)
            continue;
        LogDebug(Format("Run left timer %s (%s); deleted", timer->objectName(),
                        QString::fromLatin1(timer->metaObject()->className())));
        delete timer.data();
        ++m_deleted;
    }

    if (TApplicationSettings::HasInstance()) {
        if (auto *root = dynamic_cast<TPluginApplicationSettings *>(&TApplicationSettings::Instance()))
            root->UnblockUserInput();
    }
    // The run's controls, press guard and fonts.
    m_windows.reset();
    // The plug-in's own media hub (its design step's explorer listens to it).
    TMediaEvents::FreeInstance();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace pelvaro
