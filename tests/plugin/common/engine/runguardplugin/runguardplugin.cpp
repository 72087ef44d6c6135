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
    QObject::connect(&holder->member, &QTimer::timeout, holder.get(), [&fired] { ++fired; });
    holder->member.start(ms);
    return holder;
}

} // namespace pelvaro::test::runguardplugin
