/*
 * Presents an image file as a medium with sessions by turning session and block numbers into file
 * positions. A failed open shows only later, as a session count of 0 and false from the other
 * calls.
 */
#include "usessionsource.h"

namespace pelvaro {

TImageFileSessionSource::TImageFileSessionSource(const QString &path, QList<quint32> sessionStarts)
    : m_file(path), m_starts(std::move(sessionStarts))
{
    m_file.open(QIODevice::ReadOnly);
}

int TImageFileSessionSource::ClosedSessionCount()
{
    return m_file.isOpen() ? int(m_starts.size()) : 0;
}

bool TImageFileSessionSource::SessionTrack(int session, quint32 &start, quint32 &size)
{
    if (!m_file.isOpen() || session < 1 || session > m_starts.size())
        return false;
    start = m_starts.at(session - 1);
    // With starts 0 and 1000 in a file of 1500 blocks, session 1 has 1000 blocks and session 2 has
    // 500.
    const qint64 end = session < m_starts.size() ? qint64(m_starts.at(session)) : m_file.size() / 2048;
    if (end <= qint64(start))
        return false;
    size = quint32(end - start);
    return true;
}

bool TImageFileSessionSource::ReadBlock(quint32 block, char *buffer)
{
    if (!m_file.isOpen() || !m_file.seek(qint64(block) * 2048))
        return false;
    return m_file.read(buffer, 2048) == 2048;
}

} // namespace pelvaro
