/*
 * Restarts a timer of QuietMs at the start, at each report and at each firing, and calls back when
 * a whole interval brought neither a report nor a changed activity count. Arm stores the count
 * along with the restart, so the timer function compares with the value of that moment. Reported
 * has no effect before Start or after Stop.
 */
#include "usenderquietwatch.h"

#include "system/ulogfile.h"
#include "system/uexception.h"
#include "system/utimerservice.h"

namespace pelvaro {

TSenderQuietWatch::TSenderQuietWatch(std::function<void()> onQuiet) : m_onQuiet(std::move(onQuiet)) {}

TSenderQuietWatch::~TSenderQuietWatch() = default;

void TSenderQuietWatch::Start(std::function<std::uint64_t()> activity)
{
    m_activity = std::move(activity);
    m_quietSpell = false;
    m_timer = Services::CreateTimer();
    m_timer->SetOnTimer([this] {
        if (!m_running) {
            m_timer->Stop();
            return;
        }
        // With 1000 stored and 1500 read, bytes moved; if it is still 1500 at the next firing, the
        // quiet spell begins.
        if (m_activity && m_activity() != m_seen) {
            // the bytes moved meanwhile: no silence
            m_quietSpell = false;
            Arm();
            return;
        }
        const bool spellBegins = !m_quietSpell;
        m_quietSpell = true;
        // watched on: bytes that move again end the spell
        Arm();
        if (!spellBegins)
            return;  // once per quiet spell
        LogInfo(Format("No report from the order sender for %d ms; waiting for the server", QuietMs));
        if (m_onQuiet)
            m_onQuiet();
    });
    m_running = true;
    Arm();
}

void TSenderQuietWatch::Arm()
{
    if (m_activity)
        m_seen = m_activity();
    m_timer->Start(QuietMs);
}

void TSenderQuietWatch::Reported()
{
    if (!m_running || !m_timer)
        return;
    m_quietSpell = false;
    Arm();
}

void TSenderQuietWatch::Stop()
{
    m_running = false;
    m_quietSpell = false;
    if (m_timer)
        m_timer->Stop();
}

} // namespace pelvaro
