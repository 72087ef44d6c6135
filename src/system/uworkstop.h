#pragma once

// A stop for long picture work (decoding, scaling, composing and encoding a
// print file): whoever starts such work on a thread sets a scope with the
// question "stopped?"; the work asks it every band of rows and ends with
// EAbort once the answer is yes, leaving no file of its own behind. Work a
// thread hands to other threads takes the caller's stop along (Current()).

#include <atomic>
#include <functional>

namespace pelvaro {

class TWorkStop
{
public:
    explicit TWorkStop(std::function<bool()> stopped) : m_stopped(std::move(stopped)) {}
    TWorkStop(const TWorkStop &) = delete;
    TWorkStop &operator=(const TWorkStop &) = delete;

    // Asks the question; once it answered yes, yes without asking again.
    // Safe from any thread (the question must be too).
    bool Stopped() const;
    // Raises EAbort when stopped.
    void Check() const;

    // The stop of the calling thread's work; nullptr: none.
    static const TWorkStop *Current();

    // Sets the calling thread's stop for its lifetime (nullptr: none), and
    // puts the one before back.
    class TScope
    {
    public:
        explicit TScope(const TWorkStop *stop);
        ~TScope();
        TScope(const TScope &) = delete;
        TScope &operator=(const TScope &) = delete;

    private:
        const TWorkStop *m_before;
    };

private:
    std::function<bool()> m_stopped;
    mutable std::atomic<bool> m_seen{false};
};

// Whether the calling thread's work is stopped (false without a stop).
bool WorkStopped();
// Raises EAbort when the calling thread's work is stopped.
void CheckWorkStop();

} // namespace pelvaro
