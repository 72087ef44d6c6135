/*
 * Reads a burn's data ahead of the writer. The thread fills one carry area from the file-system
 * area, the files and the padding, and QueueCarry moves it into the queue whenever it is full. The
 * writer takes blocks from the front and hands the emptied buffers back as later carry areas. One
 * condition variable serves both directions, so each waiter checks its own condition again after
 * waking. An end of any kind sets m_done; only the error text tells a failure from a complete
 * read.
 */
#include "ucachethread.h"

#include "ustreamex.h"

#include "system/uexception.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>

namespace pelvaro {

// The block size is held between 2,048 and 65,536 and rounded down to whole disc blocks: 5,000
// becomes 4,096, while 55,296 stays. The limit is at least 2 because the queue fills to m_limit -
// 1 and must have room for one block.
TCacheThread::TCacheThread(qint64 cacheSize, QRecursiveMutex *lock, int blockSize, bool writePostGap,
                           qint64 imageBytes, QByteArray stream, std::vector<TImageSourceFile> files)
    : m_lock(lock),
      m_blockSize(std::clamp(blockSize, 2048, int(DvdBlockSize)) / 2048 * 2048),
      m_limit(std::max<qint64>(2, cacheSize / m_blockSize)),
      m_pad(writePostGap && imageBytes < MinimumImageBytes),
      m_imageBytes(imageBytes),
      m_stream(std::move(stream)),
      m_files(std::move(files)),
      m_carry(new char[DvdBlockSize])
{
    m_remaining = imageBytes + (m_pad ? MinimumImageBytes - imageBytes : 0);
}

TCacheThread::~TCacheThread()
{
    // Abort comes first: a thread waiting for room in the queue would otherwise keep wait() from
    // returning. The lock belongs to the caller and must outlive this object.
    Abort();
    wait();
}

QString TCacheThread::ErrorText() const
{
    std::lock_guard guard(*m_lock);
    return m_error;
}

QString TCacheThread::CurrentFile() const
{
    std::lock_guard guard(*m_lock);
    return m_currentFile;
}

void TCacheThread::Abort()
{
    // Taken although m_abort is atomic: a waiter between its check and its sleep would otherwise
    // miss the wake-up.
    std::lock_guard guard(*m_lock);
    m_abort = true;
    m_changed.notify_all();
}

int TCacheThread::Take(char *buffer)
{
    int length = 0;
    std::unique_ptr<char[]> block = TakeBuffer(length);
    if (length > 0) {
        std::memcpy(buffer, block.get(), size_t(length));
        Recycle(std::move(block));
    }
    return length;
}

std::unique_ptr<char[]> TCacheThread::TakeBuffer(int &length)
{
    std::lock_guard guard(*m_lock);
    if (m_queue.empty()) {
        // Blocks still queued are handed out before an end is reported; -1 tells the writer to
        // wait and ask again.
        length = (m_done || m_abort) ? 0 : -1;
        return nullptr;
    }
    Block block = std::move(m_queue.front());
    m_queue.pop_front();
    m_queued -= block.length;
    m_remaining -= block.length;
    // Ends the count at exactly 0, even when the blocks delivered do not add up to the announced
    // image size.
    if (m_done && m_queue.empty())
        m_remaining = 0;
    // The reader waiting for room is woken once a batch of blocks is free, not for
    // every block.
    if (m_readerWaiting && qint64(m_queue.size()) <= m_limit - 1 - Batch())
        m_changed.notify_all();
    length = block.length;
    return std::move(block.data);
}

void TCacheThread::Recycle(std::unique_ptr<char[]> buffer)
{
    // A null buffer, as TakeBuffer returns with length 0 or -1, may be passed in.
    if (!buffer)
        return;
    std::lock_guard guard(*m_lock);
    // As many spares as the queue can hold are kept; the cache thread takes them
    // as its next carry areas.
    if (qint64(m_spare.size()) < m_limit)
        m_spare.push_back(std::move(buffer));
}

qint64 TCacheThread::Batch() const
{
    // A quarter of the limit, between 1 and 16: limit 2 gives 1, 40 gives 10, 100 gives 16.
    return std::clamp<qint64>(m_limit / 4, 1, 16);
}

// The caller must not hold the lock: the wait releases one level of the recursive mutex, and the
// thread could not queue anything. After a timeout fewer blocks than a batch may be ready, and
// they can be taken.
void TCacheThread::WaitForBlock(int timeoutMs)
{
    // Wakes for a batch of blocks (or the end): one wake-up per block would cost
    // more than the copy when the writer is as fast as the reader.
    std::unique_lock guard(*m_lock);
    m_writerWaiting = true;
    m_changed.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                       [this] { return qint64(m_queue.size()) >= Batch() || m_done || m_abort; });
    m_writerWaiting = false;
}

void TCacheThread::WaitUntilFull()
{
    std::unique_lock guard(*m_lock);
    // m_full is not reset when blocks are taken, so after the first filling this returns at once.
    m_changed.wait(guard, [this] { return m_full || m_done || m_abort; });
}

bool TCacheThread::QueueCarry()
{
    std::unique_lock guard(*m_lock);
    // With limit 40 the thread stops at 39 queued blocks and is woken at 29, once a batch of 10 is
    // free. The loop checks again after every wake-up, since the condition is shared.
    while (qint64(m_queue.size()) >= m_limit - 1 && !m_abort) {
        m_full = true;
        m_changed.notify_all();
        m_readerWaiting = true;
        m_changed.wait(guard);
        m_readerWaiting = false;
    }
    if (m_abort)
        return false;
    Block block;
    block.data = std::move(m_carry);
    block.length = m_carryLength;
    m_queue.push_back(std::move(block));
    // Moving the carry area out leaves it null, so a replacement is needed before the thread
    // copies again. Its size is DvdBlockSize whatever the block size, as TakeBuffer promises.
    if (!m_spare.empty()) {
        m_carry = std::move(m_spare.back());
        m_spare.pop_back();
    } else {
        m_carry.reset(new char[DvdBlockSize]);
    }
    m_queued += m_carryLength;
    m_carryLength = 0;
    const bool wasFull = m_full;
    if (qint64(m_queue.size()) >= m_limit - 1)
        m_full = true;
    // The first filling wakes WaitUntilFull; after that only a writer known to be waiting is
    // notified, and only for a whole batch.
    if ((m_full && !wasFull) || (m_writerWaiting && qint64(m_queue.size()) >= Batch()))
        m_changed.notify_all();
    return true;
}

void TCacheThread::Fail(const QString &text)
{
    std::lock_guard guard(*m_lock);
    // The first text is kept. Clearing the queue makes the writer see the end on its next take
    // instead of writing the blocks that were left.
    if (m_error.isEmpty())
        m_error = text;
    m_queue.clear();
    m_queued = 0;
    m_done = true;
    m_changed.notify_all();
}

void TCacheThread::Finish()
{
    std::lock_guard guard(*m_lock);
    // A small image can end before the queue ever fills, so IsFull must become true here as well.
    m_full = true;
    m_done = true;
    m_changed.notify_all();
}

void TCacheThread::run()
{
    const QString aborted = QStringLiteral("OPERATION ABORTED BY USER");
    // The file-system area.
    qint64 offset = 0;
    // A last partial piece stays in the carry area and the first file follows it directly. No
    // zeros are added in between, so this area must itself end on a 2,048-byte boundary.
    while (offset < m_stream.size()) {
        const int piece = int(std::min<qint64>(m_blockSize - m_carryLength, m_stream.size() - offset));
        std::memcpy(m_carry.get() + m_carryLength, m_stream.constData() + offset, size_t(piece));
        m_carryLength += piece;
        offset += piece;
        if (m_carryLength == m_blockSize && !QueueCarry())
            return Fail(aborted);
    }
    m_stream = QByteArray();

    // The new files, each from a 2,048-byte boundary.
    for (const TImageSourceFile &file : m_files) {
        if (m_abort)
            return Fail(aborted);
        {
            std::lock_guard guard(*m_lock);
            m_currentFile = file.Path;
        }
        std::unique_ptr<TFileStreamEx> stream;
        try {
            stream = std::make_unique<TFileStreamEx>(file.Path, O_RDONLY);
        } catch (const std::exception &) {
            return Fail(QStringLiteral("CAN'T OPEN FILE \"%1\" OR FILE IS IN USES BY OTHER SOFTWARE").arg(file.Path));
        }
        const QString cantRead = QStringLiteral("CAN'T READ FILE \"%1\"").arg(file.Path);
        struct stat info;
        // Exactly file.Size bytes are laid out for the file, so one that has grown or shrunk, or
        // is no regular file, ends the cache before any of it is read.
        if (::fstat(stream->Handle(), &info) != 0 || !S_ISREG(info.st_mode) || qint64(info.st_size) != file.Size)
            return Fail(cantRead);
        qint64 left = file.Size;
        while (left > 0) {
            // A full carry area goes out before the next read, so want is at least 1.
            if (m_carryLength == m_blockSize && !QueueCarry())
                return Fail(aborted);
            const int want = int(std::min<qint64>(left, m_blockSize - m_carryLength));
            int got = 0;
            while (got < want) {
                const qint64 n = stream->Read(m_carry.get() + m_carryLength + got, want - got);
                // Read gives 0 both at the end of the file and on an error; either way bytes are
                // missing.
                if (n <= 0)
                    return Fail(cantRead);
                got += int(n);
            }
            m_carryLength += want;
            left -= want;
            if (m_abort)
                return Fail(aborted);
        }
        // A file of 3,000 bytes leaves a tail of 952 and gets 1,096 zeros. They fit, because the
        // block size is a multiple of 2,048. An empty file adds nothing.
        const int tail = m_carryLength % 2048;
        if (tail) {
            std::memset(m_carry.get() + m_carryLength, 0, size_t(2048 - tail));
            m_carryLength += 2048 - tail;
        }
        if (m_carryLength == m_blockSize && !QueueCarry())
            return Fail(aborted);
    }
    // The last block may be shorter than the block size. It must go out before the padding, which
    // starts again at the front of the carry area.
    if (m_carryLength > 0 && !QueueCarry())
        return Fail(aborted);

    // Zeros up to the minimum image size.
    if (m_pad) {
        // An image of 409,600 bytes needs 204,800 zeros: three blocks of 65,536 and one of 8,192.
        qint64 zeros = MinimumImageBytes - m_imageBytes;
        while (zeros > 0) {
            const int piece = int(std::min<qint64>(zeros, m_blockSize));
            // Cleared for every block, because the carry area may be a recycled buffer with old
            // data in it.
            std::memset(m_carry.get(), 0, size_t(piece));
            m_carryLength = piece;
            zeros -= piece;
            if (!QueueCarry())
                return Fail(aborted);
        }
    }
    Finish();
}

} // namespace pelvaro
