#include "runguardhost.h"

namespace pelvaro::test::runguardhost {

void DelayedCall(QObject &context, int ms, int &fired)
{
    QTimer::singleShot(ms, &context, [&fired] { ++fired; });
}

std::unique_ptr<QTimer> OwnTimer()
{
    return std::make_unique<QTimer>();
}

} // namespace pelvaro::test::runguardhost
