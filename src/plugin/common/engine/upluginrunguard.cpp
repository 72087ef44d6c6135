#include "upluginrunguard.h"

#include "plugin/common/engine/upluginapplicationsettings.h"
#include "plugin/common/engine/upluginwindows.h"
#include "system/platform/umediaevents.h"
#include "system/ulogfile.h"
#include "system/uexception.h"
#include "system/uexceptionhandler.h"
#include "system/utimerservice.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QMutex>
#include <QPointer>
#include <QSet>
#include <QThread>
#include <QTimer>

#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <dlfcn.h>
#include <execinfo.h>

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

// The load address of the module this code is in (the plug-in's library).
const void *OwnModule()
{
    static const void *base = [] {
        Dl_info info{};
        return dladdr(reinterpret_cast<const void *>(&OwnModule), &info) ? static_cast<const void *>(info.dli_fbase)
                                                                        : nullptr;
    }();
    return base;
}

// What a module of the process is to the run: the plug-in's own (this code's),
// the system's (a library in Qt's folder or below it: Qt and its plug-ins,
// glib, the C and C++ libraries), or the station's (the program, its own
// libraries). Worked out once per module, on the run's thread only.
enum class TModule { Own, System, Station };

TModule ModuleOf(const Dl_info &info)
{
    static std::unordered_map<const void *, TModule> known;
    static const std::string systemFolder = [] {
        Dl_info qt{};
        if (!dladdr(reinterpret_cast<const void *>(&QObject::staticMetaObject), &qt) || !qt.dli_fname)
            return std::string();
        char *real = realpath(qt.dli_fname, nullptr);
        std::string folder = real ? real : qt.dli_fname;
        std::free(real);
        return folder.substr(0, folder.rfind('/') + 1);
    }();
    const auto found = known.find(info.dli_fbase);
    if (found != known.end())
        return found->second;
    TModule kind = TModule::Station;
    if (info.dli_fbase == OwnModule()) {
        kind = TModule::Own;
    } else if (info.dli_fname && !systemFolder.empty()) {
        char *real = realpath(info.dli_fname, nullptr);
        if (real && std::strncmp(real, systemFolder.c_str(), systemFolder.size()) == 0)
            kind = TModule::System;
        std::free(real);
    }
    known.emplace(info.dli_fbase, kind);
    return kind;
}

// Whether the code that asked Qt for the object being made is the plug-in's:
// below the hook's own frames, the first frame outside the system's libraries
// lies in this module. The station's code that runs during a run (a call of
// the run's into the station, a handler of its own) makes its objects for
// itself. A frame that cannot be placed, or none: the plug-in's.
bool MadeByOwnCode()
{
    void *frames[32];
    const int n = backtrace(frames, 32);
    bool inHook = true;
    for (int i = 0; i < n; ++i) {
        Dl_info info{};
        if (!dladdr(frames[i], &info) || !info.dli_fbase)
            return true;
        const TModule module = ModuleOf(info);
        if (inHook && module == TModule::Own)
            continue;
        inHook = false;
        if (module == TModule::System)
            continue;
        return module == TModule::Own;
    }
    return true;
}

void OnAdd(QObject *object)
{
    // currentThreadId allocates nothing and makes no object (the hook runs
    // inside QObject's constructor, on any thread). The parent is set by now:
    // only an object without one, or a delayed call's timer (a child of the
    // event dispatcher), can be a timer the run leaves; whose code made it is
    // asked for those only.
    if (QThread::currentThreadId() == T().runThread) {
        const QObject *parent = object->parent();
        const bool mayBeLeftTimer = !parent || parent == QAbstractEventDispatcher::instance();
        if (!mayBeLeftTimer || MadeByOwnCode()) {
            QMutexLocker lock(&T().mutex);
            T().created.insert(object);
        }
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
