#pragma once

// Small streams with 64-bit positions on file descriptors, through which the
// write cache reads the source files of a burn.

#include <QString>
#include <QtGlobal>

namespace pelvaro {

class TStreamEx
{
public:
    enum Origin { FromBeginning = 0, FromCurrent = 1, FromEnd = 2 };

    virtual ~TStreamEx() = default;
    virtual void SetSize(qint64 newSize) {}
    // Bytes read or written; 0 on failure.
    virtual qint64 Read(void *buffer, qint64 count) = 0;
    virtual qint64 Write(const void *buffer, qint64 count) = 0;
    // The new position, -1 on failure.
    virtual qint64 Seek(qint64 offset, int origin) = 0;
    // The size, found by seeking to the end and back.
    qint64 GetSize();
};

class THandleStreamEx : public TStreamEx
{
public:
    explicit THandleStreamEx(int handle) : m_handle(handle) {}
    int Handle() const { return m_handle; }

    // Sets the end of the file at NewSize; raises EInOutError when that fails.
    void SetSize(qint64 newSize) override;
    qint64 Read(void *buffer, qint64 count) override;
    qint64 Write(const void *buffer, qint64 count) override;
    qint64 Seek(qint64 offset, int origin) override;

protected:
    int m_handle = -1;
};

class TFileStreamEx : public THandleStreamEx
{
public:
    static constexpr int fmCreate = 0xFFFF;

    // fmCreate creates (or empties) the file; any other mode is passed to open(2)
    // (O_RDONLY, O_RDWR, ...). Raises EInOutError when the file cannot be opened.
    TFileStreamEx(const QString &fileName, int mode);
    ~TFileStreamEx() override;
    TFileStreamEx(const TFileStreamEx &) = delete;
    TFileStreamEx &operator=(const TFileStreamEx &) = delete;
};

} // namespace pelvaro
