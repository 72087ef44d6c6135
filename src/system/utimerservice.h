#pragma once

// Injectable user-interface timers.
//
// Code that waits for a delay on the user-interface thread (toolbars that slide
// after a pause, delayed previews) asks Services::CreateTimer for a timer instead
// of using QTimer directly. The real backend is a QTimer; TSimulatedTimers
// replaces it in tests with timers on a virtual clock that only moves when the
// test advances it, so no test waits for a real delay.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace pelvaro {

// A repeating timer: after Start it calls its handler every Interval milliseconds
// until Stop. Destroying a timer stops it.
class ITimer
{
public:
    virtual ~ITimer();
    virtual void Start(int intervalMs) = 0; // (re)starts with the given interval
    virtual void Start() = 0;               // (re)starts with the current interval
    virtual void Stop() = 0;
    virtual bool IsActive() const = 0;
    virtual int Interval() const = 0;
    virtual void SetInterval(int intervalMs) = 0; // a running timer restarts
    virtual void SetOnTimer(std::function<void()> handler) = 0;
};

// The dynamic property (true) of a QTimer held inside an object of the
// station's (the real backend's timers): its holder frees it, nobody else may.
inline constexpr char kHeldTimerProperty[] = "pelvaroHeldTimer";

namespace Services {
// A new stopped timer of the current backend.
std::unique_ptr<ITimer> CreateTimer();
// Replaces the backend; nullptr restores real QTimers.
void SetTimerFactory(std::function<std::unique_ptr<ITimer>()> factory);
} // namespace Services

// Simulated backend: while an instance lives, Services::CreateTimer returns timers
// that run on its virtual clock. Advance moves the clock and fires every timer that
// falls due, in time order (timers created or stopped by a handler are honoured).
class TSimulatedTimers
{
public:
    TSimulatedTimers();
    ~TSimulatedTimers();
    TSimulatedTimers(const TSimulatedTimers &) = delete;
    TSimulatedTimers &operator=(const TSimulatedTimers &) = delete;

    void Advance(int milliseconds);
    std::int64_t Now() const { return m_now; }
    int ActiveCount() const;

    class Timer;

private:
    friend class Timer;
    std::int64_t m_now = 0;
    std::uint64_t m_sequence = 0;
    std::vector<Timer *> m_timers;
};

} // namespace pelvaro
