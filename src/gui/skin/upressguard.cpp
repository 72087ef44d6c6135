#include "upressguard.h"

#include "system/uplatform.h"
#include "system/ulogfile.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QInputEvent>
#include <QList>
#include <QPaintEvent>
#include <QPointer>
#include <QVariant>
#include <QWidget>

namespace pelvaro {

namespace {

const char *const kShownTick = "pelvaroScreenShownTick";
const char *const kShownSerial = "pelvaroScreenShownSerial";
const char *const kOpeningStamp = "pelvaroScreenOpeningStamp";
const char *const kOnScreenAt = "pelvaroScreenOnScreenAt";

// The window system's time stamp of the last press that went through, and when
// (monotonic, real time) it went through. A screen shown while that press is
// still being handled was opened by it.
quint64 g_lastPressStamp = 0;
QElapsedTimer g_lastPressSeen;
constexpr qint64 kOpenedByPressMs = 1000;

// Guards started before the last Reset no longer count.
qint64 g_serial = 0;
qint64 g_resetSerial = 0;

std::int64_t NowTick()
{
    return Services::Now().toMSecsSinceEpoch();
}

// The program's monotonic clock (ms), for comparing with the display's stamps.
qint64 MonoNow()
{
    static QElapsedTimer timer;
    if (!timer.isValid())
        timer.start();
    return timer.elapsed();
}

// The display's clock on the program's: the smallest difference between the
// moment an event arrived and its stamp seen so far (the event that came
// quickest). A difference a second larger (the display's clock restarted or
// jumped) starts the estimate anew.
bool g_offsetValid = false;
qint64 g_offset = 0;

void SeeStamp(quint64 stamp)
{
    if (stamp == 0)
        return;
    const qint64 offset = MonoNow() - qint64(stamp);
    if (!g_offsetValid || offset < g_offset || offset > g_offset + 1000) {
        g_offset = offset;
        g_offsetValid = true;
    }
}

// Only a real display's stamps tell when a finger pressed; the offscreen and
// minimal platforms stamp events they make up.
bool DisplayStampsArePressTimes()
{
    static const bool real = QGuiApplication::platformName() != QLatin1String("offscreen")
        && QGuiApplication::platformName() != QLatin1String("minimal");
    return real;
}

// Screens shown but not yet painted: their guard starts anew at their first
// whole paint, the moment the customer can see them.
QList<QPointer<QWidget>> g_awaitingPaint;
constexpr qint64 kPaintWaitMs = 2000;

void SeePaint(QObject *watched, const QPaintEvent *paint)
{
    if (g_awaitingPaint.isEmpty() || !watched->isWidgetType())
        return;
    auto *widget = static_cast<QWidget *>(watched);
    const qint64 mono = MonoNow();
    for (qsizetype i = g_awaitingPaint.size() - 1; i >= 0; --i) {
        QWidget *screen = g_awaitingPaint[i];
        if (!screen || mono - screen->property(kOnScreenAt).toLongLong() > kPaintWaitMs) {
            g_awaitingPaint.removeAt(i);
            continue;
        }
        // The screen itself or the part that fills it (its skin), painted whole.
        if ((widget != screen && !screen->isAncestorOf(widget)) || widget->width() * 2 < screen->width()
            || widget->height() * 2 < screen->height() || !paint->rect().contains(widget->rect()))
            continue;
        screen->setProperty(kShownTick, QVariant::fromValue<qint64>(NowTick()));
        screen->setProperty(kOnScreenAt, QVariant::fromValue<qint64>(mono));
        g_awaitingPaint.removeAt(i);
    }
}

// Drops presses for guarded screens before any widget sees them.
class TPressGuardFilter : public QObject
{
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::Paint:
            SeePaint(watched, static_cast<QPaintEvent *>(event));
            break;
        case QEvent::MouseButtonRelease:
        case QEvent::MouseMove:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
            if (event->spontaneous() && watched->isWindowType())
                SeeStamp(static_cast<QInputEvent *>(event)->timestamp());
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::TouchBegin:
        {
            if (!watched->isWidgetType())
                break;
            // Only the window system's own presses carry time stamps of the
            // display; events made up by the program itself carry none.
            const auto *input = static_cast<QInputEvent *>(event);
            const quint64 stamp = event->spontaneous() ? input->timestamp() : 0;
            SeeStamp(stamp);
            if (TPressGuard::Ignores(watched, stamp))
                return true;
            if (stamp != 0) {
                g_lastPressStamp = stamp;
                g_lastPressSeen.start();
            }
            break;
        }
        default:
            break;
        }
        return false;
    }
};

// The filter this copy of the unit installed. A plug-in carries a copy of its
// own; its filter goes when the plug-in is unloaded (the holder's destructor runs
// then), the station's with the application object.
struct TFilterHolder
{
    QPointer<TPressGuardFilter> filter;
    ~TFilterHolder() { delete filter.data(); }
};

TFilterHolder &Holder()
{
    static TFilterHolder holder;
    return holder;
}

void InstallFilter()
{
    if (Holder().filter || !QCoreApplication::instance())
        return;
    auto *filter = new TPressGuardFilter;
    filter->setObjectName(QStringLiteral("pelvaroPressGuard"));
    filter->setParent(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(filter);
    Holder().filter = filter;
}

} // namespace

void TPressGuard::ScreenShown(QWidget *screen)
{
    if (!screen)
        return;
    InstallFilter();
    screen->setProperty(kShownTick, QVariant::fromValue<qint64>(NowTick()));
    screen->setProperty(kShownSerial, QVariant::fromValue<qint64>(++g_serial));
    const bool openedByPress = g_lastPressStamp != 0 && g_lastPressSeen.isValid()
        && g_lastPressSeen.elapsed() < kOpenedByPressMs;
    screen->setProperty(kOpeningStamp, QVariant::fromValue<qulonglong>(openedByPress ? g_lastPressStamp : 0));
    screen->setProperty(kOnScreenAt, QVariant::fromValue<qint64>(MonoNow()));
    if (!g_awaitingPaint.contains(screen))
        g_awaitingPaint.append(screen);
}

bool TPressGuard::Ignores(const QObject *receiver, quint64 pressStamp)
{
    const std::int64_t now = NowTick();
    for (const QObject *o = receiver; o; o = o->parent()) {
        const QVariant tick = o->property(kShownTick);
        if (!tick.isValid())
            continue;
        if (o->property(kShownSerial).toLongLong() <= g_resetSerial)
            continue;
        const std::int64_t elapsed = now - tick.toLongLong();
        // A clock that went back never locks a screen.
        if (elapsed >= 0 && elapsed < NewScreenMs) {
            LogDebug(QStringLiteral("Press ignored: the screen has been shown for %1 ms").arg(elapsed));
            return true;
        }
        // A press the finger made before the screen was on screen, or in its
        // first moments there, is dropped however late it is handed over: the
        // display's stamp tells when it was pressed.
        if (pressStamp != 0 && g_offsetValid && DisplayStampsArePressTimes()) {
            const qint64 onScreen = o->property(kOnScreenAt).toLongLong();
            const qint64 pressed = qint64(pressStamp) + g_offset;
            if (MonoNow() - onScreen < kPaintWaitMs + NewScreenMs && pressed < onScreen + NewScreenMs) {
                LogDebug(QStringLiteral("Press ignored: pressed %1 ms after the screen came on screen")
                             .arg(pressed - onScreen));
                return true;
            }
        }
        // A busy display hands the second tap of a double tap over late, when
        // the screen its first tap opened has been up for a while already. The
        // display's own time stamps still tell how far apart the finger pressed.
        const quint64 opening = o->property(kOpeningStamp).toULongLong();
        if (pressStamp != 0 && opening != 0 && pressStamp >= opening
            && pressStamp - opening < quint64(NewScreenMs)) {
            LogDebug(QStringLiteral("Press ignored: pressed %1 ms after the press that opened the screen")
                         .arg(pressStamp - opening));
            return true;
        }
    }
    return false;
}

bool TPressGuard::AwaitsPaint(const QWidget *screen)
{
    if (!screen)
        return false;
    const qint64 mono = MonoNow();
    for (const QPointer<QWidget> &waiting : g_awaitingPaint)
        if (waiting == screen && mono - screen->property(kOnScreenAt).toLongLong() <= kPaintWaitMs)
            return true;
    return false;
}

void TPressGuard::RemoveFilter()
{
    delete Holder().filter.data();
}

void TPressGuard::Reset()
{
    g_resetSerial = g_serial;
}

} // namespace pelvaro
