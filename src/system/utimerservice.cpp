/*
 * Hands out repeating timers from a replaceable factory: a QTimer wrapper by default, or timers on
 * a virtual clock while a TSimulatedTimers has its factory set. A simulated timer enters itself in
 * its owner's list and holds a due time and a sequence number. Advance picks the earliest due
 * timer again and again, moves the clock to it and calls its handler. The list holds bare
 * pointers, so a timer takes itself out when destroyed, and the owner detaches those that outlive
 * it.
 */
#include "utimerservice.h"

#include <QTimer>
#include <algorithm>
#include <limits>

namespace pelvaro {

ITimer::~ITimer() = default;

namespace {

class TQtTimer final : public ITimer
{
public:
    TQtTimer()
    {
        m_timer.setSingleShot(false);
        // A member of this object: whoever cleans up after others leaves it be.
        m_timer.setProperty(kHeldTimerProperty, true);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto handler = m_handler; // the handler may destroy this timer
            if (handler)
                handler();
        });
    }
    void Start(int intervalMs) override { m_timer.start(std::max(0, intervalMs)); }
    void Start() override { m_timer.start(); }
    void Stop() override { m_timer.stop(); }
    bool IsActive() const override { return m_timer.isActive(); }
    int Interval() const override { return m_timer.interval(); }
    void SetInterval(int intervalMs) override { m_timer.setInterval(std::max(0, intervalMs)); }
    void SetOnTimer(std::function<void()> handler) override { m_handler = std::move(handler); }

private:
    QTimer m_timer;
    std::function<void()> m_handler;
};

std::function<std::unique_ptr<ITimer>()> &timerFactory()
{
    static std::function<std::unique_ptr<ITimer>()> factory;
    return factory;
}

} // namespace

namespace Services {

std::unique_ptr<ITimer> CreateTimer()
{
    if (timerFactory())
        return timerFactory()();
    return std::make_unique<TQtTimer>();
}

void SetTimerFactory(std::function<std::unique_ptr<ITimer>()> factory)
{
    timerFactory() = std::move(factory);
}

} // namespace Services

class TSimulatedTimers::Timer final : public ITimer
{
public:
    explicit Timer(TSimulatedTimers *owner) : m_owner(owner) { m_owner->m_timers.push_back(this); }
    ~Timer() override
    {
        if (!m_owner)
            return;
        auto &list = m_owner->m_timers;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
    void Start(int intervalMs) override
    {
        m_interval = std::max(0, intervalMs);
        Start();
    }
    void Start() override
    {
        if (!m_owner)
            return; // the simulation has ended: the timer never fires again
        m_active = true;
        m_due = m_owner->m_now + m_interval;
        // A fresh number on each start puts this timer behind others already due at the same
        // instant.
        m_order = ++m_owner->m_sequence;
    }
    void Stop() override { m_active = false; }
    bool IsActive() const override { return m_active; }
    int Interval() const override { return m_interval; }
    void SetInterval(int intervalMs) override
    {
        m_interval = std::max(0, intervalMs);
        // The new interval counts from now; time already waited is dropped.
        if (m_active)
            Start();
    }
    void SetOnTimer(std::function<void()> handler) override { m_handler = std::move(handler); }

    TSimulatedTimers *m_owner;
    std::function<void()> m_handler;
    int m_interval = 1000;
    bool m_active = false;
    std::int64_t m_due = 0;
    std::uint64_t m_order = 0;
};

TSimulatedTimers::TSimulatedTimers()
{
    Services::SetTimerFactory([this]() -> std::unique_ptr<ITimer> { return std::make_unique<Timer>(this); });
}

TSimulatedTimers::~TSimulatedTimers()
{
    // The factory captured this object's address, so it has to go before the object does.
    Services::SetTimerFactory(nullptr);
    // Timers that outlive the simulation stay inert.
    for (Timer *t : m_timers) {
        // Without an owner, the timer's destructor leaves the destroyed list alone and Start does
        // nothing.
        t->m_owner = nullptr;
        t->m_active = false;
    }
}

int TSimulatedTimers::ActiveCount() const
{
    return static_cast<int>(std::count_if(m_timers.begin(), m_timers.end(), [](const Timer *t) { return t->m_active; }));
}

// A timer started at 0 with interval 100 fires at 100 and 200 during Advance(250); the clock then
// stands at 250 and the next firing is due at 300.
void TSimulatedTimers::Advance(int milliseconds)
{
    const std::int64_t target = m_now + std::max(0, milliseconds);
    for (;;) {
        Timer *next = nullptr;
        // Searched anew after each firing, because a handler may create, destroy, start or stop
        // timers and so change the list.
        for (Timer *t : m_timers) {
            if (!t->m_active || t->m_due > target)
                continue;
            if (!next || t->m_due < next->m_due || (t->m_due == next->m_due && t->m_order < next->m_order))
                next = t;
        }
        if (!next)
            break;
        m_now = next->m_due;
        // A zero interval would fire forever within one instant; treat it as 1 ms.
        next->m_due = m_now + std::max(1, next->m_interval);
        // Rescheduled before the handler runs, so a Stop or Start in it has the last word and next
        // is not touched after the call.
        next->m_order = ++m_sequence;
        auto handler = next->m_handler; // the handler may destroy its own timer
        if (handler)
            handler();
    }
    m_now = target;
}

} // namespace pelvaro
