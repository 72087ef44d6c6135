#include "usenderquietwatch.h"

#include "system/ulogfile.h"
#include "system/uexception.h"
#include "system/utimerservice.h"

namespace pelvaro {

TSenderQuietWatch::TSenderQuietWatch(std::function<void()> onQuiet) : m_onQuiet(std::move(onQuiet)) {}

TSenderQuietWatch::~TSenderQuietWatch() = default;

void TSenderQuietWatch::Start()
{
    m_timer = Services::CreateTimer();
    m_timer->SetOnTimer([this] {
        // once per quiet spell
        m_timer->Stop();
        if (!m_running)
            return;
        LogInfo(Format("No report from the order sender for %d ms; waiting for the server", QuietMs));
        if (m_onQuiet)
            m_onQuiet();
    });
    m_running = true;
    m_timer->Start(QuietMs);
}

void TSenderQuietWatch::Reported()
{
    if (m_running && m_timer)
        m_timer->Start(QuietMs);
}

void TSenderQuietWatch::Stop()
{
    m_running = false;
    if (m_timer)
        m_timer->Stop();
}

} // namespace pelvaro
