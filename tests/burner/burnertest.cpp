/*
 * Gives the burner tests a clock that moves only when code sleeps through Services, external tools
 * run to their end, and a disc image drained into a plain file. DrainImage takes the recorder's
 * place: a cache thread fills from the image while the caller empties it. DiffFolders rests on
 * RunTool and goes by the tool's exit code.
 */
#include "burnertest.h"

#include "burner/cache/ucachethread.h"
#include "system/uplatform.h"

#include <QFile>
#include <QProcess>
#include <mutex>
#include <vector>

namespace pelvaro::test {

VirtualClock::VirtualClock()
{
    // Both hooks capture this, so the clock must live as long as code may ask for the time; the
    // destructor takes them out again.
    Services::SetClock([this] { return Start().addMSecs(m_elapsed); });
    Services::SetSleeper([this](int ms) { m_elapsed += ms; });
}

VirtualClock::~VirtualClock()
{
    Services::SetClock(nullptr);
    Services::SetSleeper(nullptr);
}

QDateTime VirtualClock::Start()
{
    return QDateTime(QDate(2026, 12, 14), QTime(10, 30, 15), Qt::UTC);
}

ToolResult RunTool(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    ToolResult result;
    // A program that cannot be started ends here with exit code -1, the value a crash gives below.
    if (!process.waitForFinished(-1)) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.raw = process.readAll();
    result.out = QString::fromLocal8Bit(result.raw);
    return result;
}

QString DrainImage(TDiscImage &image, const QString &mediumPath, quint32 start, qint64 *bytes, int blockSize)
{
    image.WriteImageHeader();
    QRecursiveMutex lock;
    TCacheThread cache(4 * 1024 * 1024, &lock, blockSize, image.WritePostGap, image.ImageBytes(), image.TakeStream(),
                       image.NewFiles());
    cache.start(QThread::LowPriority);
    QFile medium(mediumPath);
    if (!medium.open(QIODevice::ReadWrite) || !medium.seek(qint64(start) * DiscBlockSize))
        return QStringLiteral("medium file not writable");
    std::vector<char> buffer(TCacheThread::DvdBlockSize);
    qint64 written = 0;
    for (;;) {
        int n;
        {
            std::lock_guard guard(lock);
            // A positive count is data, zero the end of the stream, a negative one nothing ready
            // yet; the lock is released before that wait.
            n = cache.Take(buffer.data());
        }
        if (n > 0) {
            medium.write(buffer.data(), n);
            written += n;
        } else if (n == 0) {
            break;
        } else {
            cache.WaitForBlock(1000);
        }
    }
    cache.wait();
    if (bytes)
        *bytes = written;
    return cache.ErrorText();
}

QString DiffFolders(const QString &a, const QString &b)
{
    const ToolResult r = RunTool(QStringLiteral("diff"), {QStringLiteral("-r"), a, b});
    return r.exitCode == 0 ? QString() : r.out + QStringLiteral(" (exit %1)").arg(r.exitCode);
}

} // namespace pelvaro::test
