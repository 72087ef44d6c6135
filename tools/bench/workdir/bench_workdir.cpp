// Moving a working directory's saved data to another folder on the same disk:
// the station's content mover (size count, free-space check, copy through
// temporary names in a worker thread, flush, delete the source) against the
// shell's `cp -a` then `rm -rf` (with and without `sync -f` before the delete,
// which the mover does), and counting the size against `du -sb`.
//
//   PELVARO_BENCH_WORKDIR_MB=2000 PELVARO_BENCH_WORKDIR_FILES=5000 build/tools/bench/workdir/bench_workdir
//
// The data lie in a scratch folder below the current directory (2 GB twice at
// most while a move runs); each move goes back and forth between two folders.
#include "business/workdir/uapplicationworkingdirectorycontentmover.h"
#include "system/files/ufiletools.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace pelvaro;

namespace {

std::int64_t EnvNumber(const char *name, std::int64_t fallback)
{
    const QByteArray value = qgetenv(name);
    bool ok = false;
    const std::int64_t n = value.toLongLong(&ok);
    return ok && n > 0 ? n : fallback;
}

struct Data
{
    QTemporaryDir root{QDir::current().filePath(QStringLiteral("bench-workdir-XXXXXX"))};
    QString a = root.filePath(QStringLiteral("a"));
    QString b = root.filePath(QStringLiteral("b"));
    bool inA = true;
    std::int64_t bytes = 0;
    int files = 0;

    Data()
    {
        TFileTools::AddDeletableRoot(root.path());
        const std::int64_t total = EnvNumber("PELVARO_BENCH_WORKDIR_MB", 2000) * 1000 * 1000;
        files = int(EnvNumber("PELVARO_BENCH_WORKDIR_FILES", 5000));
        const std::int64_t each = total / files;
        QRandomGenerator random(7);
        QByteArray block(int(std::min<std::int64_t>(each, 1 << 20)), Qt::Uninitialized);
        random.fillRange(reinterpret_cast<quint32 *>(block.data()), block.size() / 4);
        for (int i = 0; i < files; ++i) {
            // Projects of 50 files in folders of their own, as the design screens save them.
            const QString folder = QStringLiteral("%1/projekt%2").arg(a).arg(i / 50);
            if (i % 50 == 0)
                QDir().mkpath(folder);
            QFile f(QStringLiteral("%1/seite%2.jpg").arg(folder).arg(i));
            f.open(QIODevice::WriteOnly);
            for (std::int64_t left = each; left > 0; left -= block.size())
                f.write(block.constData(), std::min<std::int64_t>(left, block.size()));
            block[i % block.size()] = char(i); // no two files alike
            bytes += each;
        }
    }
    static Data &Get()
    {
        static Data d;
        return d;
    }
    QString From() const { return inA ? a : b; }
    QString To() const { return inA ? b : a; }
};

void Run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(-1);
    if (p.exitCode() != 0)
        qFatal("%s failed", qPrintable(program));
}

void Count(benchmark::State &state, const Data &d)
{
    state.counters["files"] = d.files;
    state.counters["MB"] = double(d.bytes) / 1e6;
    state.SetBytesProcessed(state.iterations() * d.bytes);
}

void BM_ContentMover(benchmark::State &state)
{
    Data &d = Data::Get();
    for (auto _ : state) {
        TApplicationWorkingDirectoryContentMover mover;
        mover.AddDirectory(d.From(), d.To());
        if (mover.Execute())
            state.SkipWithError("not enough space");
        d.inA = !d.inA;
    }
    Count(state, d);
}

void BM_CpARmRf(benchmark::State &state)
{
    Data &d = Data::Get();
    const bool sync = state.range(0) != 0;
    for (auto _ : state) {
        Run(QStringLiteral("cp"), {QStringLiteral("-a"), d.From(), d.To()});
        if (sync)
            Run(QStringLiteral("sync"), {QStringLiteral("-f"), d.To()});
        Run(QStringLiteral("rm"), {QStringLiteral("-rf"), d.From()});
        d.inA = !d.inA;
    }
    Count(state, d);
}

void BM_SizeCount(benchmark::State &state)
{
    Data &d = Data::Get();
    for (auto _ : state) {
        std::int64_t sum = 0;
        for (const auto &f : TApplicationWorkingDirectoryContentMover::CollectFiles(d.From(), d.To()))
            sum += f.Size;
        benchmark::DoNotOptimize(sum);
    }
    state.counters["files"] = d.files;
}

void BM_DuSb(benchmark::State &state)
{
    Data &d = Data::Get();
    for (auto _ : state)
        Run(QStringLiteral("du"), {QStringLiteral("-sb"), d.From()});
    state.counters["files"] = d.files;
}

} // namespace

BENCHMARK(BM_ContentMover)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_CpARmRf)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_SizeCount)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DuSb)->Unit(benchmark::kMillisecond)->UseRealTime();
