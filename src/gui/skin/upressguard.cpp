#include "upressguard.h"

#include "ufingertime.h"

#include "system/uplatform.h"
#include "system/ulogfile.h"

#include <QCoreApplication>
#include <QEvent>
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
// When the screen came on screen, on the clock of the display's stamps.
const char *const kOnScreenAt = "pelvaroScreenOnScreenAt";
// The display's own stamp of the last press that went through before the
// screen was shown, whatever clock the display keeps.
const char *const kOpeningStamp = "pelvaroScreenOpeningStamp";

// The display's stamp of the last press that went through (0: none yet).
quint64 g_lastPressStamp = 0;

// Guards started before the last Reset no longer count.
qint64 g_serial = 0;
qint64 g_resetSerial = 0;

std::int64_t NowTick()
{
    return Services::Now().toMSecsSinceEpoch();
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
    const qint64 mono = TFingerTime::Now();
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
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::TouchBegin: {
            if (!watched->isWidgetType())
                break;
            // Only the window system's own presses carry the display's stamps.
            const auto *input = static_cast<QInputEvent *>(event);
            const quint64 stamp = event->spontaneous() ? input->timestamp() : 0;
            if (TPressGuard::Ignores(watched, TFingerTime::Of(*input), stamp))
                return true;
            if (stamp != 0)
                g_lastPressStamp = stamp;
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
    screen->setProperty(kOnScreenAt, QVariant::fromValue<qint64>(TFingerTime::Now()));
    screen->setProperty(kOpeningStamp, QVariant::fromValue<qulonglong>(g_lastPressStamp));
    if (!g_awaitingPaint.contains(screen))
        g_awaitingPaint.append(screen);
}

bool TPressGuard::Ignores(const QObject *receiver, std::optional<qint64> pressedAt, quint64 pressStamp)
{
    const std::int64_t now = NowTick();
    for (const QObject *o = receiver; o; o = o->parent()) {
        const QVariant tick = o->property(kShownTick);
        if (!tick.isValid())
            continue;
        if (o->property(kShownSerial).toLongLong() <= g_resetSerial)
            continue;
        // Handled within the guard: pressed within it, or before the screen
        // came. A clock that went back never locks a screen.
        const std::int64_t elapsed = now - tick.toLongLong();
        if (elapsed >= 0 && elapsed < NewScreenMs) {
            LogDebug(QStringLiteral("Press ignored: the screen has been shown for %1 ms").arg(elapsed));
            return true;
        }
        // Handled later, but pressed before the screen came on screen or in
        // its first moments there: the finger meant the screen before it, or
        // pressed again where it had just pressed (the second tap of a double tap).
        if (pressedAt) {
            const qint64 since = *pressedAt - o->property(kOnScreenAt).toLongLong();
            if (since < NewScreenMs) {
                LogDebug(QStringLiteral("Press ignored: pressed %1 ms after the screen came on screen").arg(since));
                return true;
            }
        }
        // Whatever clock the display keeps: the screen came after the last
        // press that went through before it, so a press the display stamped
        // less than the guard after that one was pressed less than the guard
        // after the screen came, or before it (a double tap's second press).
        const quint64 opening = o->property(kOpeningStamp).toULongLong();
        if (pressStamp != 0 && opening != 0) {
            const qint64 after = qint64(qint32(quint32(pressStamp) - quint32(opening)));
            if (after >= 0 && after < NewScreenMs) {
                LogDebug(QStringLiteral("Press ignored: pressed %1 ms after the press before the screen").arg(after));
                return true;
            }
        }
    }
    return false;
}

bool TPressGuard::AwaitsPaint(const QWidget *screen)
{
    if (!screen)
        return false;
    const qint64 mono = TFingerTime::Now();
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
