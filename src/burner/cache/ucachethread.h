#pragma once

// The read-ahead cache of a burn: reads everything the burn writes, in disc order,
// into a bounded queue of blocks ahead of the writer: the file-system area, every
// new file of the image (each starting on a 2,048-byte boundary, its last block
// filled with zeros), then zeros up to the minimum image size. The queue and its
// counters change only under the burner's lock; both sides block on a condition
// instead of polling.

#include "burner/image/udiscimage.h"

#include <QByteArray>
#include <QRecursiveMutex>
#include <QString>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <vector>

namespace pelvaro {

class TCacheThread : public QThread
{
public:
    static constexpr int CdBlockSize = 55296;   // 27 disc blocks
    static constexpr int DvdBlockSize = 65536;  // 32 disc blocks
    static constexpr qint64 MinimumImageBytes = 614400;

    // ImageBytes: the image without the minimum; Stream: its file-system area;
    // Files: the new files in disc order. Call start() to run it.
    TCacheThread(qint64 cacheSize, QRecursiveMutex *lock, int blockSize, bool writePostGap, qint64 imageBytes,
                 QByteArray stream, std::vector<TImageSourceFile> files);
    // Aborts and waits for the thread.
    ~TCacheThread() override;

    // Writer side: moves the next block into Buffer (room for DvdBlockSize bytes).
    // Its length; 0 when everything was delivered or the cache ended (aborted, an
    // error text); -1 when no block is ready yet.
    int Take(char *buffer);
    // The same without a copy: the next block's own buffer (room for DvdBlockSize
    // bytes) with its length in Length (0 or -1 as above, the buffer then null).
    // Hand it back with Recycle once it is written.
    std::unique_ptr<char[]> TakeBuffer(int &length);
    void Recycle(std::unique_ptr<char[]> buffer);
    // Blocks until a block is ready, the cache ended, or TimeoutMs passed.
    void WaitForBlock(int timeoutMs);
    // Blocks until the queue is full, everything was read, or the cache ended.
    void WaitUntilFull();
    // Ends the thread from every wait; the error text becomes "OPERATION ABORTED BY
    // USER" unless it holds one already.
    void Abort();

    bool IsFull() const { return m_full; }
    bool IsDone() const { return m_done; }
    bool IsAborted() const { return m_abort; }
    int BlockSize() const { return m_blockSize; }
    qint64 QueueLimit() const { return m_limit; }
    QString ErrorText() const;
    QString CurrentFile() const;

protected:
    void run() override;

private:
    struct Block
    {
        std::unique_ptr<char[]> data;
        int length = 0;
    };
    // Queues the carry area as a block, waiting while the queue is full. False on abort.
    bool QueueCarry();
    // How many blocks wake a waiting side: the writer when so many are queued, the
    // reader when so many are free.
    qint64 Batch() const;
    void Fail(const QString &text);
    void Finish();

    QRecursiveMutex *m_lock;
    std::condition_variable_any m_changed;
    const int m_blockSize;
    const qint64 m_limit;
    const bool m_pad;
    const qint64 m_imageBytes;
    QByteArray m_stream;
    const std::vector<TImageSourceFile> m_files;

    std::deque<Block> m_queue;
    // Buffers the writer has emptied, taken again as the next carry area: a block
    // moves into the queue without a copy or a new allocation.
    std::vector<std::unique_ptr<char[]>> m_spare;
    std::unique_ptr<char[]> m_carry;
    int m_carryLength = 0;
    qint64 m_remaining = 0;                 // bytes still to deliver
    qint64 m_queued = 0;                    // bytes in the queue
    QString m_error;
    QString m_currentFile;
    std::atomic<bool> m_abort{false};
    std::atomic<bool> m_full{false};
    std::atomic<bool> m_done{false};
    bool m_writerWaiting = false;           // under the lock
    bool m_readerWaiting = false;
};

} // namespace pelvaro
