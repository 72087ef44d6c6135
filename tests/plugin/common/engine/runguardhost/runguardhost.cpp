/*
 * Starts or hands out Qt timers from this module's code. The counting lambdas hold fired by
 * reference, so the counter must outlive the timer; where a context or an owner is given, its
 * destruction ends the counting.
 */
#include "runguardhost.h"

namespace pelvaro::test::runguardhost {

void DelayedCall(QObject &context, int ms, int &fired)
{
    QTimer::singleShot(ms, &context, [&fired] { ++fired; });
}

void DelayedCallNotLast(QObject &context, int ms, int &fired, int &asked)
{
    QTimer::singleShot(ms, &context, [&fired] { ++fired; });
    ++asked;
}

void DelayedCallWithoutContext(int ms, int &fired)
{
    QTimer::singleShot(ms, [&fired] { ++fired; });
}

std::unique_ptr<QTimer> OwnTimer()
{
    return std::make_unique<QTimer>();
}

QTimer *TimerOn(QObject &owner, int ms, int &fired)
{
    auto *timer = new QTimer(&owner);
    QObject::connect(timer, &QTimer::timeout, [&fired] { ++fired; });
    timer->start(ms);
    return timer;
}

} // namespace pelvaro::test::runguardhost
