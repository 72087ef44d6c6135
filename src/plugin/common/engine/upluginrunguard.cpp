#include "upluginrunguard.h"

#include "plugin/common/engine/upluginapplicationsettings.h"
#include "plugin/common/engine/upluginwindows.h"
#include "system/platform/umediaevents.h"
#include "system/ulogfile.h"
#include "system/uexception.h"
#include "system/uexceptionhandler.h"
#include "system/utimerservice.h"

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
    // The run's own thread: only what it makes is the run's. Objects of other
    // threads (the host's workers) may be freed there at any moment.
    Qt::HANDLE runThread = nullptr;
    bool active = false;
};

Tracker &T()
{
    static Tracker tracker;
    return tracker;
}

void OnAdd(QObject *object)
{
    // currentThreadId allocates nothing and makes no object (the hook runs
    // inside QObject's constructor, on any thread).
    if (QThread::currentThreadId() == T().runThread) {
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
    {
        QMutexLocker lock(&t.mutex);
        t.created.clear();
        t.runThread = QThread::currentThreadId();
    }
    t.previousAdd = reinterpret_cast<ObjectCallback>(qtHookData[kAddQObject]);
    t.previousRemove = reinterpret_cast<ObjectCallback>(qtHookData[kRemoveQObject]);
    qtHookData[kAddQObject] = reinterpret_cast<quintptr>(&OnAdd);
    qtHookData[kRemoveQObject] = reinterpret_cast<quintptr>(&OnRemove);
    t.active = true;
}

// Ends the tracking and hands back what the run made that is alive and still
// belongs to its thread, as guarded pointers that pick (select) accepted. They
// are taken while the hooks are still in: an object that another thread frees
// meanwhile waits in its destructor's hook for the lock, so none is read after
// it is gone.
template <class Pick>
QList<QPointer<QObject>> StopTracking(Pick pick)
{
    Tracker &t = T();
    if (!t.active)
        return {};
    QList<QPointer<QObject>> alive;
    {
        QMutexLocker lock(&t.mutex);
        const QThread *own = QThread::currentThread();
        for (QObject *object : std::as_const(t.created))
            if (object->thread() == own && pick(object))
                alive << QPointer<QObject>(object);
        t.created.clear();
        t.runThread = nullptr;
    }
    // Put back only what is ours; a hook installed after ours stays its owner's.
    if (qtHookData[kAddQObject] == reinterpret_cast<quintptr>(&OnAdd))
        qtHookData[kAddQObject] = reinterpret_cast<quintptr>(t.previousAdd);
    if (qtHookData[kRemoveQObject] == reinterpret_cast<quintptr>(&OnRemove))
        qtHookData[kRemoveQObject] = reinterpret_cast<quintptr>(t.previousRemove);
    t.active = false;
    return alive;
}

// A delayed call's hidden timer (Qt's own, whatever it calls), or a timer of
// nobody's. A timer held inside an object (the station's timer service keeps
// its QTimer as a member) is its holder's to free, even when the holder was
// made during the run: the host may have made it in a call of the run's.
bool IsLeftTimer(QObject *object)
{
    if (qstrcmp(object->metaObject()->className(), "QSingleShotTimer") == 0)
        return true;
    return !object->parent() && qobject_cast<QTimer *>(object)
        && !object->property(kHeldTimerProperty).toBool();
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
    const QList<QPointer<QObject>> timers = StopTracking(&IsLeftTimer);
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
