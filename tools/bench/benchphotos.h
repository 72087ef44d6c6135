#pragma once

// An order's worth of photos for the disc benchmarks: 60 files, 233 MB of random
// bytes (as incompressible as JPEG data), made once in a temporary folder.

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QStringList>
#include <QTemporaryDir>
#include <vector>

namespace pelvaro::bench {

struct Photos
{
    QTemporaryDir dir;
    QString folder;
    QStringList files;

    Photos()
    {
        folder = dir.filePath(QStringLiteral("123456"));
        QDir().mkpath(folder);
        QRandomGenerator random(42);
        std::vector<quint32> chunk(256 * 1024);
        const qint64 total = 233LL * 1000 * 1000;
        for (int i = 0; i < 60; ++i) {
            const QString path = folder + QStringLiteral("/IMG_%1.jpg").arg(i + 1, 4, 10, QChar(u'0'));
            QFile f(path);
            f.open(QIODevice::WriteOnly);
            qint64 left = total / 60 + i * 13;
            while (left > 0) {
                random.fillRange(chunk.data(), chunk.size());
                const qint64 n = std::min<qint64>(left, qint64(chunk.size() * 4));
                f.write(reinterpret_cast<const char *>(chunk.data()), n);
                left -= n;
            }
            files << path;
        }
    }

    static Photos &Get()
    {
        static Photos p;
        return p;
    }
};

} // namespace pelvaro::bench
