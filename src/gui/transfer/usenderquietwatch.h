#pragma once

// Watches a running order sender for silence. A request to a server that
// answers slowly or not at all runs until its own limits end it; the screens
// say meanwhile that the station waits for the server. Start when the sender
// starts, Reported at each of its reports, Stop at its end: after QuietMs
// without a report and without any movement of the bytes (the activity count
// given to Start, e.g. TAuftragSender::Activity: a large file on a slow line
// may stay at one percentage for longer than QuietMs) OnQuiet runs, once per
// quiet spell: the next report or movement ends the spell. The timer comes from
// Services::CreateTimer when Start runs.

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

namespace pelvaro {

class ITimer;

class TSenderQuietWatch
{
public:
    static constexpr int QuietMs = 5000;
    // The row the screens add when OnQuiet runs.
    static QString WaitText() { return QStringLiteral("Warte auf Antwort des Servers ..."); }

    explicit TSenderQuietWatch(std::function<void()> onQuiet);
    ~TSenderQuietWatch();

    // activity: read on the watch's thread; a count that grows while bytes
    // move (none: only reports count).
    void Start(std::function<std::uint64_t()> activity = {});
    void Reported();
    void Stop();

private:
    void Arm();

    std::function<void()> m_onQuiet;
    std::function<std::uint64_t()> m_activity;
    std::uint64_t m_seen = 0;  // the activity count when the watch was armed
    bool m_quietSpell = false; // OnQuiet ran; nothing was reported or moved since
    std::unique_ptr<ITimer> m_timer;
    bool m_running = false;
};

} // namespace pelvaro
