// A data-disc order of many large pictures: the wizard's import (every picture
// copied into the plug-in's temp folder, the status window shown and the
// screen kept painting) and the order lines' export (every copy moved under
// its encoded name into the export folder), next to what the shell does with
// the same files: cp into one folder, then mv into another.
//
// The figure asked for is 1,000 files of 8 MB; MORVENA_BENCH_FILES and
// MORVENA_BENCH_MB choose others (default 1000 and 8). Warm cache on both sides.
//
//   QT_QPA_PLATFORM=offscreen build/tools/bench/datadisc/bench_datadisc
#include "business/settings/uapplicationsettings.h"
#include "gui/umessagedlg.h"
#include "plugin/common/position/upluginauftragposition.h"
#include "plugin/morvena/ufrmwizard.h"
#include "plugin/morvena/umorvenaapplicationsettings.h"
#include "plugin/morvena/uplugin.h"
#include "system/files/ufiletools.h"
#include "system/uplatform.h"
#include "system/ukeys.h"

#include <QComboBox>
#include <QFileInfo>
#include <QPushButton>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace pelvaro;

namespace {

const QString kProgramDir = QStringLiteral(PELVARO_BENCH_PROGRAM_DIR);

int EnvInt(const char *name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok && value > 0 ? value : fallback;
}

// MORVENA_BENCH_CARD names a folder that keeps the pictures between runs (so
// that runs of ours and of the peer can alternate without writing them anew).
struct Card
{
    QTemporaryDir dir;
    QStringList files;
    Card()
    {
        const int count = EnvInt("MORVENA_BENCH_FILES", 1000);
        const qint64 size = qint64(EnvInt("MORVENA_BENCH_MB", 8)) * 1000 * 1000;
        const QString kept = qEnvironmentVariable("MORVENA_BENCH_CARD");
        const QString folder = kept.isEmpty() ? dir.filePath(QStringLiteral("card")) : kept;
        QRandomGenerator random(7);
        QByteArray bytes;
        QDir().mkpath(folder);
        for (int i = 0; i < count; ++i) {
            const QString path = folder + QStringLiteral("/IMG_%1.JPG").arg(i + 1, 4, 10, QChar(u'0'));
            files << path;
            if (QFileInfo(path).size() == size)
                continue;
            if (bytes.isEmpty())
                bytes.resize(int(size));
            random.fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
            QFile f(path);
            f.open(QIODevice::WriteOnly);
            f.write(bytes);
        }
    }
    static Card &Get()
    {
        static Card card;
        return card;
    }
};

// The plug-in's settings root over the staged program's files, its own folder in a scratch place.
struct Station
{
    QTemporaryDir dir;
    Station()
    {
        qputenv("XDG_DATA_HOME", dir.filePath(QStringLiteral("data")).toUtf8());
        qputenv("PELVARO_LOCK_DIR", dir.filePath(QStringLiteral("locks")).toUtf8());
        qputenv("PELVARO_REGISTRY_FILE", dir.filePath(QStringLiteral("registry.ini")).toUtf8());
        Keys::ReloadForTests();
        Platform::SetProgramFilePathOverride(kProgramDir + QStringLiteral("/pelvaro"));
        const QString home = Platform::HomeDir();
        QDir().mkpath(home);
        for (const char *name : {"user.zip", "system.zip", "version.zip", "artikelstamm.zip"})
            QFile::copy(kProgramDir + u'/' + QLatin1String(name), home + u'/' + QLatin1String(name));
        const QString plugin = dir.filePath(QStringLiteral("plugins/morvena"));
        QDir().mkpath(plugin);
        for (const char *name : {"system.zip", "zlt.jpg"})
            QFile::copy(kProgramDir + QStringLiteral("/plugins/morvena/") + QLatin1String(name),
                        plugin + u'/' + QLatin1String(name));
        TMorvenaApplicationSettings::SetPluginDirOverride(plugin);
        TApplicationSettings::CreateInstance<TMorvenaApplicationSettings>();
        SetMessageDlgHandler([](const QString &, TMsgDlgType, TMsgDlgButtons) { return int(mrOk); });
    }
    static Station &Get()
    {
        static Station station;
        return station;
    }
};

// The station's path: positions of every picture, "Importieren" (copies into
// temp, the status window), then the order lines (moves into the export folder).
void BM_WizardImportAndExport(benchmark::State &state)
{
    Card &card = Card::Get();
    Station::Get();
    TMorvenaApplicationSettings &settings = TMorvenaApplicationSettings::Instance();
    for (auto _ : state) {
        state.PauseTiming();
        TFileTools::ForceDirectories(settings.GetTempDir());
        TFileTools::ClearDirectory(settings.GetTempDir());
        auto wizard = std::make_unique<TFrmWizard>(nullptr);
        wizard->Initialize();
        wizard->show();
        wizard->cbxFormat->setCurrentIndex(1);
        wizard->cbxOberflaeche->setCurrentIndex(0);
        wizard->txtAnzahl->setText(QStringLiteral("1"));
        for (const QString &file : card.files)
            wizard->AddPosition(file);
        state.ResumeTiming();

        wizard->btnImport->click();
        TPlugin plugin;
        TPluginAuftragPositionList lines;
        plugin.CreatePositions(wizard->Positions(), lines, QStringLiteral("Bench"));
        benchmark::DoNotOptimize(lines.size());

        state.PauseTiming();
        if (lines.size() != std::size_t(card.files.size()) + 1)
            state.SkipWithError("not every picture became a line");
        wizard.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * qint64(card.files.size()) * QFileInfo(card.files.first()).size());
}
BENCHMARK(BM_WizardImportAndExport)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The peer: cp of every picture into one folder, mv of them into another.
void BM_CpThenMv(benchmark::State &state)
{
    Card &card = Card::Get();
    QTemporaryDir work;
    const QString copies = work.filePath(QStringLiteral("temp"));
    const QString moved = work.filePath(QStringLiteral("export"));
    for (auto _ : state) {
        state.PauseTiming();
        QDir(copies).removeRecursively();
        QDir(moved).removeRecursively();
        QDir().mkpath(copies);
        QDir().mkpath(moved);
        QStringList cpArgs = card.files;
        cpArgs << copies;
        QStringList mvArgs;
        for (const QString &file : card.files)
            mvArgs << copies + u'/' + QFileInfo(file).fileName();
        mvArgs << moved;
        state.ResumeTiming();

        QProcess::execute(QStringLiteral("cp"), cpArgs);
        QProcess::execute(QStringLiteral("mv"), mvArgs);
    }
    state.SetBytesProcessed(state.iterations() * qint64(card.files.size()) * QFileInfo(card.files.first()).size());
}
BENCHMARK(BM_CpThenMv)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
