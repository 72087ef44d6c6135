#pragma once

// The bytes of an open file from an offset on, read by offset in blocks, for
// the whole-picture checks that walk a file's structure (uimagewhole.h).

#include <QByteArray>

#include <algorithm>
#include <cerrno>

#include <unistd.h>

namespace pelvaro::ImageLibrary {

class TWholeReader
{
public:
    TWholeReader(int fd, qint64 offset) : m_fd(fd), m_offset(offset) {}

    // The next byte, or -1 at the end of the file (or when it cannot be read).
    int Next()
    {
        if (m_at >= m_block.size() && !Fill())
            return -1;
        return uchar(m_block[m_at++]);
    }
    // Passes over n bytes; false when the file ends first.
    bool Skip(qint64 n)
    {
        while (n > 0) {
            if (m_at >= m_block.size() && !Fill())
                return false;
            const qint64 step = std::min<qint64>(n, m_block.size() - m_at);
            m_at += step;
            n -= step;
        }
        return true;
    }
    // The offset of the next byte in the file.
    qint64 Offset() const { return m_offset - (m_block.size() - m_at); }

private:
    bool Fill()
    {
        constexpr qsizetype kBlock = 64 * 1024;
        m_block.resize(kBlock);
        ssize_t got = 0;
        do {
            got = ::pread(m_fd, m_block.data(), size_t(kBlock), off_t(m_offset));
        } while (got < 0 && errno == EINTR);
        m_block.resize(got > 0 ? qsizetype(got) : 0);
        m_at = 0;
        m_offset += m_block.size();
        return !m_block.isEmpty();
    }

    int m_fd;
    qint64 m_offset;
    QByteArray m_block;
    qsizetype m_at = 0;
};

} // namespace pelvaro::ImageLibrary
