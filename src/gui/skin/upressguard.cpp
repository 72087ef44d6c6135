#include "upressguard.h"

#include "system/platform/uplatform.h"
#include "system/ulogfile.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QInputEvent>
#include <QPointer>
#include <QVariant>
#include <QWidget>

namespace pelvaro {

namespace {

const char *const kShownTick = "pelvaroScreenShownTick";
const char *const kShownSerial = "pelvaroScreenShownSerial";
const char *const kOpeningStamp = "pelvaroScreenOpeningStamp";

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

// Drops presses for guarded screens before any widget sees them.
class TPressGuardFilter : public QObject
{
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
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
            if (TPressGuard::Ignores(watched, stamp)) {
                LogDebug(QStringLiteral("Press ignored: the screen has just been shown"));
                return true;
            }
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
        if (elapsed >= 0 && elapsed < NewScreenMs)
            return true;
        // A busy display hands the second tap of a double tap over late, when
        // the screen its first tap opened has been up for a while already. The
        // display's own time stamps still tell how far apart the finger pressed.
        const quint64 opening = o->property(kOpeningStamp).toULongLong();
        if (pressStamp != 0 && opening != 0 && pressStamp >= opening
            && pressStamp - opening < quint64(NewScreenMs))
            return true;
    }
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
