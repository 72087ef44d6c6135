/*
 * Answers whether work should end, finding the calling thread's stop through a thread-local
 * pointer that nested scopes set and put back.
 */
#include "system/uworkstop.h"

#include "system/uexception.h"

namespace pelvaro {

namespace {

thread_local const TWorkStop *t_current = nullptr;

} // namespace

bool TWorkStop::Stopped() const
{
    if (m_seen.load(std::memory_order_relaxed))
        return true;
    if (!m_stopped || !m_stopped())
        return false;
    // Relaxed order is enough because the flag guards no other data; threads may still ask the
    // question at the same time.
    m_seen.store(true, std::memory_order_relaxed);
    return true;
}

void TWorkStop::Check() const
{
    if (Stopped())
        throw EAbort(QStringLiteral("Stopped from outside"));
}

const TWorkStop *TWorkStop::Current()
{
    return t_current;
}

TWorkStop::TScope::TScope(const TWorkStop *stop) : m_before(t_current)
{
    // Only the address is kept, so the stop must outlive the scope.
    t_current = stop;
}

TWorkStop::TScope::~TScope()
{
    t_current = m_before;
}

bool WorkStopped()
{
    return t_current && t_current->Stopped();
}

void CheckWorkStop()
{
    if (t_current)
        t_current->Check();
}

} // namespace pelvaro
