#include "upressguard.h"

#include "system/platform/uplatform.h"
#include "system/ulogfile.h"

#include <QCoreApplication>
#include <QEvent>
#include <QVariant>
#include <QWidget>

namespace pelvaro {

namespace {

const char *const kShownTick = "pelvaroScreenShownTick";
const char *const kShownSerial = "pelvaroScreenShownSerial";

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
            if (watched->isWidgetType() && TPressGuard::Ignores(watched)) {
                LogDebug(QStringLiteral("Press ignored: the screen has just been shown"));
                return true;
            }
            break;
        default:
            break;
        }
        return false;
    }
};

void InstallFilter()
{
    static TPressGuardFilter *filter = nullptr;
    if (filter || !QCoreApplication::instance())
        return;
    filter = new TPressGuardFilter;
    filter->setParent(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(filter);
}

} // namespace

void TPressGuard::ScreenShown(QWidget *screen)
{
    if (!screen)
        return;
    InstallFilter();
    screen->setProperty(kShownTick, QVariant::fromValue<qint64>(NowTick()));
    screen->setProperty(kShownSerial, QVariant::fromValue<qint64>(++g_serial));
}

bool TPressGuard::Ignores(const QObject *receiver)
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
    }
    return false;
}

void TPressGuard::Reset()
{
    g_resetSerial = g_serial;
}

} // namespace pelvaro
