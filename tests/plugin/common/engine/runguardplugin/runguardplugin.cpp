/*
 * Starts running timers that differ in who owns them: Qt itself, the caller, a holder object or
 * the object passed as owner. They count through a reference to fired, so that counter must live
 * until the timer has fired or been destroyed.
 */
#include "runguardplugin.h"

namespace pelvaro::test::runguardplugin {

void DelayedCall(int ms, int &fired)
{
    QTimer::singleShot(ms, [&fired] { ++fired; });
}

void DelayedCallOn(QObject &context, int ms, int &fired)
{
    QTimer::singleShot(ms, &context, [&fired] { ++fired; });
}

QTimer *LooseTimer(int ms, int &fired)
{
    auto *timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [&fired] { ++fired; });
    timer->start(ms);
    return timer;
}

std::unique_ptr<THolder> Holder(int ms, int &fired)
{
    auto holder = std::make_unique<THolder>();
    // The holder is the connection's context and also contains the timer, so both go together.
    QObject::connect(&holder->member, &QTimer::timeout, holder.get(), [&fired] { ++fired; });
    holder->member.start(ms);
    return holder;
}

QTimer *TimerOn(QObject &owner, int ms, int &fired)
{
    auto *timer = new QTimer(&owner);
    QObject::connect(timer, &QTimer::timeout, [&fired] { ++fired; });
    timer->start(ms);
    return timer;
}

QTimer *TimerMovedOnto(QObject &owner, int ms, int &fired)
{
    auto *timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [&fired] { ++fired; });
    timer->setParent(&owner);
    timer->start(ms);
    return timer;
}

namespace {

class TTicker : public QObject
{
public:
    TTicker(QObject &owner, int &fired) : QObject(&owner), m_fired(fired) {}

protected:
    // startTimer makes no QTimer object: Qt delivers the ticks to this handler until the ticker is
    // destroyed.
    void timerEvent(QTimerEvent *) override { ++m_fired; }

private:
    int &m_fired;
};

} // namespace

QObject *TickerOn(QObject &owner, int ms, int &fired)
{
    auto *ticker = new TTicker(owner, fired);
    ticker->startTimer(ms);
    return ticker;
}

} // namespace pelvaro::test::runguardplugin
