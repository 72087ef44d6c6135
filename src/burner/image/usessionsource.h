#pragma once

// Where the image builder reads the sessions already on a medium from: the drive
// (through the recorder) or, for tools and tests, an image file of a medium.

#include <QFile>
#include <QList>
#include <QString>

namespace pelvaro {

class ISessionSource
{
public:
    virtual ~ISessionSource() = default;
    // Number of closed sessions on the medium; 0 when there is none or it cannot be read.
    virtual int ClosedSessionCount() = 0;
    // Start block and size in blocks of the track of session N (1 = first).
    virtual bool SessionTrack(int session, quint32 &start, quint32 &size) = 0;
    // Reads one 2,048-byte block.
    virtual bool ReadBlock(quint32 block, char *buffer) = 0;
};

// A medium kept in a file: block N of the medium at byte N * 2,048. The sessions
// start at the given blocks; each track runs to the next session's start (or the
// file's end).
class TImageFileSessionSource : public ISessionSource
{
public:
    TImageFileSessionSource(const QString &path, QList<quint32> sessionStarts);

    int ClosedSessionCount() override;
    bool SessionTrack(int session, quint32 &start, quint32 &size) override;
    bool ReadBlock(quint32 block, char *buffer) override;

private:
    QFile m_file;
    QList<quint32> m_starts;
};

} // namespace pelvaro
