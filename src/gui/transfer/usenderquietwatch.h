#pragma once

// Watches a running order sender for silence. A request to a server that
// answers slowly or not at all runs until its own deadline (minutes); the
// screens say meanwhile that the station waits for the server. Start when the
// sender starts, Reported at each of its reports, Stop at its end: after
// QuietMs without a report OnQuiet runs once, and the next report arms the
// watch again. The timer comes from Services::CreateTimer when Start runs.

#include <QString>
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

    void Start();
    void Reported();
    void Stop();

private:
    std::function<void()> m_onQuiet;
    std::unique_ptr<ITimer> m_timer;
    bool m_running = false;
};

} // namespace pelvaro
