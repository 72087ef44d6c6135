#pragma once

// Helpers of the burner tests: a virtual clock, running the ISO tools, and an
// image drained through the write cache into a medium file.

#include "burner/image/udiscimage.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <atomic>

namespace pelvaro::test {

// While it lives, Services::Now starts at a fixed time and Services::Sleep only
// moves it on.
class VirtualClock
{
public:
    VirtualClock();
    ~VirtualClock();
    static QDateTime Start();
    qint64 ElapsedMs() const { return m_elapsed; }

private:
    std::atomic<qint64> m_elapsed{0};
};

struct ToolResult
{
    int exitCode = -1;
    QString out;
    QByteArray raw;
};
ToolResult RunTool(const QString &program, const QStringList &arguments);

// Writes the image's file-system area and drains the cache into the medium file at
// block Start (the file is created when missing and never truncated). The cache's
// error text; Bytes receives the count written.
QString DrainImage(TDiscImage &image, const QString &mediumPath, quint32 start, qint64 *bytes = nullptr,
                   int blockSize = 65536);

// "diff -r" of two folders: empty when they are equal.
QString DiffFolders(const QString &a, const QString &b);

} // namespace pelvaro::test
