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
#include <optional>
#include <utility>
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
    // Of those made without a parent: the ones whose maker the stack placed
    // in the station's code (a timer the station keeps runs on).
    QSet<QObject *> madeByStation;
    // Of those made without a parent or with one the run did not make (the
    // station's): the ones the plug-in's code made, or whose maker the stack
    // could not place. Such a timer on a station object is its owner's to
    // free, but would fire into the unloaded library.
    QSet<QObject *> madeByPlugin;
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
// itself. The frames above the hook's (the unwinder's own: the C library's,
// a sanitizer's) do not count. A frame that cannot be placed, or none: the
// plug-in's (in doubt; the guard then only stops what it made).
bool MadeByOwnCode()
{
    void *frames[32];
    const int n = backtrace(frames, 32);
    enum { Unwinder, Hook, Callers } part = Unwinder;
    for (int i = 0; i < n; ++i) {
        Dl_info info{};
        if (!dladdr(frames[i], &info) || !info.dli_fbase)
            return true;
        const TModule module = ModuleOf(info);
        if (part == Unwinder) {
            if (module != TModule::Own)
                continue;
            part = Hook;
        }
        if (part == Hook) {
            if (module == TModule::Own)
                continue;
            part = Callers;
        }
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
    // only an object without one can be a timer of nobody's; whose code made
    // it is asked for those only. A delayed call's timer (a child of the
    // event dispatcher) is told by the code it calls (DelayedCallOwner).
    if (QThread::currentThreadId() == T().runThread) {
        // An object whose parent the run made goes with that parent; a
        // delayed call's timer (the event dispatcher's child) is told by its
        // call. Only for the others is the stack asked: few objects of a run
        // are made straight on a station object.
        QObject *parent = object->parent();
        bool ask = !parent;
        if (parent && parent != QAbstractEventDispatcher::instance()) {
            QMutexLocker lock(&T().mutex);
            ask = !T().created.contains(parent);
        }
        const bool plugin = ask && MadeByOwnCode();
        QMutexLocker lock(&T().mutex);
        T().created.insert(object);
        if (ask && !plugin && !parent)
            T().madeByStation.insert(object);
        if (plugin)
            T().madeByPlugin.insert(object);
    }
    if (T().previousAdd)
        T().previousAdd(object);
}

void OnRemove(QObject *object)
{
    {
        QMutexLocker lock(&T().mutex);
        T().created.remove(object);
        T().madeByStation.remove(object);
        T().madeByPlugin.remove(object);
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
        t.madeByStation.clear();
        t.madeByPlugin.clear();
        t.runThread = QThread::currentThreadId();
    }
    t.previousAdd = reinterpret_cast<ObjectCallback>(qtHookData[kAddQObject]);
    t.previousRemove = reinterpret_cast<ObjectCallback>(qtHookData[kRemoveQObject]);
    qtHookData[kAddQObject] = reinterpret_cast<quintptr>(&OnAdd);
    qtHookData[kRemoveQObject] = reinterpret_cast<quintptr>(&OnRemove);
    t.active = true;
}

// Whose code made an object of the run, as far as the stack told.
enum class TMaker { Unasked, Station, Plugin };

// Ends the tracking and hands back what the run made that is alive and still
// belongs to its thread, as guarded pointers with what pick (object, maker)
// decided, where that is not nothing. They are taken while the hooks are
// still in: an object that another thread frees meanwhile waits in its
// destructor's hook for the lock, so none is read after it is gone.
template <class Pick>
auto StopTracking(Pick pick)
{
    using TDecision = decltype(pick(nullptr, TMaker::Unasked));
    QList<std::pair<QPointer<QObject>, TDecision>> alive;
    Tracker &t = T();
    if (!t.active)
        return alive;
    {
        QMutexLocker lock(&t.mutex);
        const QThread *own = QThread::currentThread();
        for (QObject *object : std::as_const(t.created)) {
            if (object->thread() != own)
                continue;
            const TMaker maker = t.madeByStation.contains(object) ? TMaker::Station
                : t.madeByPlugin.contains(object)                 ? TMaker::Plugin
                                                                  : TMaker::Unasked;
            const TDecision decision = pick(object, maker);
            if (decision != TDecision{})
                alive.append({QPointer<QObject>(object), decision});
        }
        t.created.clear();
        t.madeByStation.clear();
        t.madeByPlugin.clear();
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

// A delayed call's hidden timer as QtCore 6 lays it out: the timer's id, the
// context given (if any) and the call. Read only once a probe of our own
// (CheckLayout) showed these fields where this says they are.
struct TDelayedCallView : QObject
{
    int timerId;
    bool hasContext;
    QPointer<const QObject> context;
    QtPrivate::QSlotObjectBase *call;
};
struct TCallView
{
    QAtomicInt references;
    void (*code)(int, QtPrivate::QSlotObjectBase *, QObject *, void **, bool *);
};

bool IsDelayedCall(const QObject *object)
{
    return qstrcmp(object->metaObject()->className(), "QSingleShotTimer") == 0;
}

// The module the code of a delayed call's hidden timer lies in: its call's
// code (a lambda's or a member function's, made where the call was asked
// for; with hidden visibility each module has its own). Empty when it cannot
// be told beyond doubt: no call object (a call by name), a timer that does not
// look as the probe did.
std::optional<TModule> DelayedCallOwner(QObject *object, bool layoutKnown)
{
    if (!layoutKnown)
        return std::nullopt;
    const auto *view = static_cast<const TDelayedCallView *>(object);
    const QList<QAbstractEventDispatcher::TimerInfo> timers =
        QAbstractEventDispatcher::instance() ? QAbstractEventDispatcher::instance()->registeredTimers(object)
                                             : QList<QAbstractEventDispatcher::TimerInfo>();
    if (timers.size() != 1 || timers.front().timerId != view->timerId || !view->call)
        return std::nullopt;
    const auto *call = reinterpret_cast<const TCallView *>(view->call);
    const int references = call->references.loadRelaxed();
    Dl_info info{};
    if (references < 1 || references > 2 || !call->code
        || !dladdr(reinterpret_cast<const void *>(call->code), &info) || !info.dli_fbase)
        return std::nullopt;
    return ModuleOf(info);
}

// Whether the view above fits this QtCore: a delayed call of our own, on a
// context of our own, read back through it.
bool CheckLayout()
{
    static const bool known = [] {
        QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
        if (!dispatcher)
            return false;
        QObject context;
        const QObjectList before = dispatcher->children();
        QTimer::singleShot(24 * 60 * 60 * 1000, &context, [] {});
        QObject *probe = nullptr;
        for (QObject *child : dispatcher->children())
            if (!before.contains(child) && IsDelayedCall(child))
                probe = child;
        if (!probe)
            return false;
        const auto *view = static_cast<const TDelayedCallView *>(probe);
        bool fits = view->hasContext && view->context.data() == &context;
        const QList<QAbstractEventDispatcher::TimerInfo> timers = dispatcher->registeredTimers(probe);
        fits = fits && timers.size() == 1 && timers.front().timerId == view->timerId && view->call;
        if (fits) {
            Dl_info info{};
            const auto *call = reinterpret_cast<const TCallView *>(view->call);
            fits = call->references.loadRelaxed() == 1 && call->code
                && dladdr(reinterpret_cast<const void *>(call->code), &info) && info.dli_fbase == OwnModule();
        }
        delete probe;
        if (!fits)
            LogWarning(QStringLiteral("The run guard cannot read the delayed calls of this Qt; those a run leaves "
                                      "are stopped, not deleted"));
        return fits;
    }();
    return known;
}

// What Finish does with an object the run left.
enum class TLeft { Stays, Stop, Delete };

// Whether the object runs a timer: a QTimer, or one it started itself.
bool RunsTimer(QObject *object)
{
    if (qobject_cast<QTimer *>(object))
        return true;
    QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    return dispatcher && !dispatcher->registeredTimers(object).isEmpty();
}

// A delayed call's hidden timer whose call is the plug-in's code goes; one
// whose call is the station's (or Qt's) stays and fires. In doubt it is
// stopped and stays. Nothing else is ever deleted here: a timer of nobody's
// may be a member of another object, one with a parent is its parent's. A
// timer of nobody's is stopped when the plug-in's code made it, or when the
// stack could not place its maker; a timer on an object the run did not make
// (the station's) is stopped when the plug-in's code made it (or the stack
// could not tell) and stays its owner's. A timer held inside an object (the
// station's timer service keeps its QTimer as a member) is its holder's.
TLeft WhatOf(QObject *object, TMaker maker, bool layoutKnown)
{
    if (IsDelayedCall(object)) {
        if (object->parent() != QAbstractEventDispatcher::instance())
            return TLeft::Stop; // moved to another thread's context: not ours to free
        const std::optional<TModule> owner = DelayedCallOwner(object, layoutKnown);
        if (!owner)
            return TLeft::Stop;
        return *owner == TModule::Own ? TLeft::Delete : TLeft::Stays;
    }
    if (maker == TMaker::Station || object->property(kHeldTimerProperty).toBool())
        return TLeft::Stays;
    if (object->parent())
        return maker == TMaker::Plugin && RunsTimer(object) ? TLeft::Stop : TLeft::Stays;
    return qobject_cast<QTimer *>(object) ? TLeft::Stop : TLeft::Stays;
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
    m_stopped = 0;
    // A delayed call without a context and without a delay is a call posted
    // to the thread (no timer): made during the run, it runs now, while its
    // code is still there, not after the run.
    for (int round = 0; round < 4; ++round)
        QCoreApplication::sendPostedEvents(QThread::currentThread(), QEvent::MetaCall);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // Windows the run's code opened and left.
    if (m_windows)
        m_deleted += m_windows->DeleteLeftWindows();

    // Timers created during the run and still there would fire into the
    // unloaded library.
    const bool layoutKnown = CheckLayout();
    const auto timers = StopTracking(
        [layoutKnown](QObject *object, TMaker maker) { return WhatOf(object, maker, layoutKnown); });
    for (const auto &[timer, decision] : timers) {
        if (!timer)
            continue;
        const QString what = Format("%s (%s)", timer->objectName(), QString::fromLatin1(timer->metaObject()->className()));
        if (decision == TLeft::Delete && WhatOf(timer.data(), TMaker::Unasked, layoutKnown) == TLeft::Delete) {
            LogDebug(Format("Run left timer %s; deleted", what));
            delete timer.data();
            ++m_deleted;
        } else if (auto *plain = qobject_cast<QTimer *>(timer.data())) {
            // Not surely the plug-in's alone: it stays, but never fires again.
            if (plain->isActive()) {
                LogDebug(Format("Run left timer %s; stopped", what));
                plain->stop();
                ++m_stopped;
            }
        } else if (QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
                   dispatcher && !dispatcher->registeredTimers(timer.data()).isEmpty()) {
            LogDebug(Format("Run left timer %s; stopped", what));
            dispatcher->unregisterTimers(timer.data());
            ++m_stopped;
        }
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
