/*
 * Keeps handlers in a vector in which each one occurs at most once, because Attach searches with
 * IndexOf before it appends. Owners must detach their handlers before the list dies.
 */
#include "unotifyeventlist.h"

#include "system/uexception.h"
#include "system/ulogfile.h"

namespace pelvaro {

TNotifyEventList::TNotifyEventList()
{
    // The destructor may log; the log must outlive a list that is a static.
    TLogFile::Prepare();
}

TNotifyEventList::~TNotifyEventList()
{
    if (!m_entries.empty()) {
        const QString text = QString::number(m_entries.size()) + QStringLiteral(" NotifyEvents are connected. ")
            + QStringLiteral("Object cannot be destroyed ");
        // An exception leaving a destructor would end the program, so a failed log call is
        // swallowed.
        try {
            LogError(text);
        } catch (...) {
        }
        Q_ASSERT_X(false, "TNotifyEventList", qPrintable(text));
    }
}

int TNotifyEventList::IndexOf(const TNotifyEvent &handler) const
{
    for (std::size_t i = 0; i < m_entries.size(); ++i)
        if (m_entries[i] == handler)
            return static_cast<int>(i);
    return -1;
}

int TNotifyEventList::Attach(const TNotifyEvent &handler)
{
    if (IndexOf(handler) >= 0)
        throw Exception(QStringLiteral("NotifyEvent already attached"));
    m_entries.push_back(handler);
    return static_cast<int>(m_entries.size()) - 1;
}

void TNotifyEventList::Detach(const TNotifyEvent &handler)
{
    const int index = IndexOf(handler);
    if (index < 0)
        throw Exception(QStringLiteral("NotifyEvent not attached"));
    m_entries.erase(m_entries.begin() + index);
}

void TNotifyEventList::Notify()
{
    NotifySender(this);
}

void TNotifyEventList::NotifySender(void *sender)
{
    // The count taken here leaves out handlers appended during the run.
    const std::size_t count = m_entries.size();
    for (std::size_t i = 0; i < count && i < m_entries.size(); ++i) {
        // The call goes through a copy, which stays valid even if the vector moves its elements.
        const TNotifyEvent handler = m_entries[i];
        handler(sender);
    }
}

} // namespace pelvaro
