#include "ufingertime.h"

#include <QCursor>
#include <QGuiApplication>
#include <QInputEvent>
#include <QPointer>

#include <chrono>

namespace pelvaro {

namespace {

// Event loop turns after the display's answer: the window system's events it
// read are handed to the program within the next turn or two.
constexpr int kTurns = 3;

// Differences of two stamps as the display writes them (32 bits, wrapping).
qint64 Since(quint64 later, quint64 earlier)
{
    return qint64(qint32(quint32(later) - quint32(earlier)));
}

void Turn(QPointer<QObject> context, std::function<void()> then, int left)
{
    if (!context)
        return;
    if (left <= 0) {
        then();
        return;
    }
    QObject *target = context.data();
    QMetaObject::invokeMethod(
        target, [context, then = std::move(then), left]() mutable { Turn(context, std::move(then), left - 1); },
        Qt::QueuedConnection);
}

} // namespace

qint64 TFingerTime::Now()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::optional<qint64> TFingerTime::OfStamp(quint64 stamp)
{
    if (stamp == 0)
        return std::nullopt;
    const qint64 now = Now();
    const qint64 age = Since(quint64(now), stamp);
    // A few milliseconds ahead: the display's clock may read a little later
    // than ours when the event comes at once.
    if (age < -20 || age > TrustMs)
        return std::nullopt;
    return now - age;
}

std::optional<qint64> TFingerTime::Of(const QInputEvent &event)
{
    return OfStamp(event.timestamp());
}

quint64 TFingerTime::StampFor(qint64 moment)
{
    return quint64(quint32(moment));
}

void TFingerTime::AfterPendingInput(QObject *context, std::function<void()> then)
{
    if (!context || !then)
        return;
    // The display answers a question about the pointer after every event it
    // sent before; the program has read them when the answer is in.
    if (QGuiApplication::instance())
        (void)QCursor::pos();
    Turn(QPointer<QObject>(context), std::move(then), kTurns);
}

} // namespace pelvaro
