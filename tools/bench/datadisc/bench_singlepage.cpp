// A single page put into a photo book of 100 pages (51 spreads) whose every
// side holds a picture: the insertion on page 1 moves every later side on by
// one, so every picture but the last is pasted onto its next side as a working
// copy of its own. The peer is what a shell does with the same pictures: cp of
// them into one folder. Warm cache on both sides.
//
// SINGLEPAGE_BENCH_MB chooses the pictures' size (default 4 MB).
//
//   build/tools/bench/datadisc/bench_singlepage
#include "plugin/common/engine/upluginapplicationsettings.h"
#include "plugin/common/model/upluginprojektdefinition.h"
#include "plugin/common/model/upluginprojektpagelayout.h"
#include "plugin/common/model/upluginprojektpagelayoutarea.h"
#include "plugin/common/projekt/upluginprojektpagelayoutapplycontroller.h"
#include "plugin/fotobuch/ufotobuchapplicationsettings.h"
#include "plugin/fotobuch/upluginprojektpagelayoutinsertcontroller.h"
#include "system/files/ufiletools.h"
#include "system/uplatform.h"
#include "system/ukeys.h"
#include "support/testsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

using namespace pelvaro;

namespace bench_singlepage {

constexpr int kLayouts = 51; // 100 pages: the first page, 49 spreads, the last page

struct SinglePageRoot : TFotobuchApplicationSettings
{
    friend class TApplicationSettings;
};

// A station in a scratch folder with the staged photo book's files, a
// definition of spreads with one picture a page, and the 100 pictures.
struct SinglePageStation
{
    QTemporaryDir scratch;
    std::unique_ptr<test::EnvGuard> keys, xdg;
    TPluginProjektDefinition definition;
    QStringList pictures;

    SinglePageStation()
    {
        const QString staged = test::programDir();
        const QString program = scratch.filePath(QStringLiteral("station"));
        QDir().mkpath(program);
        keys = std::make_unique<test::EnvGuard>("PELVARO_KEYS_FILE", staged + QStringLiteral("/keys.ini"));
        xdg = std::make_unique<test::EnvGuard>("XDG_DATA_HOME", scratch.filePath(QStringLiteral("data")));
        Keys::ReloadForTests();
        Platform::SetProgramFilePathOverride(program + QStringLiteral("/pelvaro"));
        // The plug-in's folder (its temp folder takes the working copies) in the scratch place.
        const QString plugin = scratch.filePath(QStringLiteral("plugins/fotobuch"));
        QDir().mkpath(plugin);
        QFile::copy(staged + QStringLiteral("/plugins/fotobuch/system.zip"), plugin + QStringLiteral("/system.zip"));
        TPluginApplicationSettings::SetPluginDirectoryOverride(plugin + u'/');
        QDir().mkpath(Platform::HomeDir());
        for (const char *file : {"user.zip", "system.zip", "version.zip"})
            QFile::copy(staged + u'/' + QLatin1String(file), Platform::HomeDir() + u'/' + QLatin1String(file));
        TApplicationSettings::CreateInstance<SinglePageRoot>();

        definition.Id = QStringLiteral("inhalt");
        definition.ProduktKategorie = QStringLiteral("inhalt");
        definition.Width = 2480;
        definition.Height = 3508;
        definition.Sided = TPluginProjektPageLayoutSideMode::smDouble;
        definition.DefaultLayout.FirstPageId = QStringLiteral("e1");
        definition.DefaultLayout.AnyPageId = QStringLiteral("e1");
        auto layout = std::make_unique<TPluginProjektPageLayout>();
        layout->Id = QStringLiteral("e1");
        layout->SetSided(TPluginProjektPageLayoutSideMode::smSingle);
        for (const auto &s : layout->Sides)
            s->Enabled = true;
        auto area = std::make_unique<TPluginProjektPageLayoutImageArea>();
        area->Left = 100, area->Top = 100, area->Width = 2280, area->Height = 3308;
        layout->AddArea(std::move(area), true);
        definition.PageLayouts.push_back(std::move(layout));

        bool ok = false;
        const int mb = qEnvironmentVariableIntValue("SINGLEPAGE_BENCH_MB", &ok);
        QByteArray bytes(int((ok && mb > 0 ? mb : 4) * 1000 * 1000), '\0');
        QRandomGenerator random(11);
        const QString card = scratch.filePath(QStringLiteral("card"));
        QDir().mkpath(card);
        for (int i = 0; i < 2 * kLayouts - 2; ++i) {
            random.fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
            const QString path = card + QStringLiteral("/IMG_%1.JPG").arg(i + 1, 4, 10, QChar(u'0'));
            QFile f(path);
            f.open(QIODevice::WriteOnly);
            f.write(bytes);
            pictures << path;
        }
    }

    // The book: every editable side shows the next picture.
    std::vector<std::unique_ptr<TPluginProjektPageLayout>> Book() const
    {
        std::vector<std::unique_ptr<TPluginProjektPageLayout>> pages;
        int next = 0;
        for (int i = 0; i < kLayouts; ++i) {
            auto page = std::make_unique<TPluginProjektPageLayout>();
            TPluginProjektPageLayoutApplyController().Execute(
                *definition.PageLayouts.front(), definition, TPluginProjektApplyMode::amReplace, *page,
                {TPluginProjektPageLayoutSideType::stLeft, TPluginProjektPageLayoutSideType::stRight},
                TPluginProjektPageLayoutApplyController::GetDisabledSide(i, kLayouts));
            page->PageNumber = i + 1;
            for (const auto &side : page->Sides) {
                if (!side->Enabled)
                    continue;
                for (TPluginProjektPageLayoutArea *a : page->GetAreasOfSides({side->SideType}))
                    if (auto *picture = dynamic_cast<TPluginProjektPageLayoutImageArea *>(a))
                        picture->FileName = pictures[next++ % pictures.size()];
            }
            pages.push_back(std::move(page));
        }
        return pages;
    }

    static SinglePageStation &Get();
};

// The settings root and the scratch folder go while the application and the
// file tools' list of deletable folders are still there: left to the exit
// handlers, the root's destructor reached that list after it was destroyed.
std::unique_ptr<SinglePageStation> g_station;

SinglePageStation &SinglePageStation::Get()
{
    if (!g_station) {
        g_station = std::make_unique<SinglePageStation>();
        qAddPostRoutine([] {
            TApplicationSettings::FreeInstance();
            g_station.reset();
        });
    }
    return *g_station;
}

void BM_SinglePageInto100PageBook(benchmark::State &state)
{
    SinglePageStation &station = SinglePageStation::Get();
    const QString temp = TPluginApplicationSettings::Instance().GetTempSubDirectory(QStringLiteral("inhalt"));
    for (auto _ : state) {
        state.PauseTiming();
        TFileTools::ForceDirectories(temp);
        TFileTools::ClearDirectory(temp);
        auto pages = station.Book();
        state.ResumeTiming();

        TPluginProjektPageLayoutInsertController().Execute(station.definition, pages, 1,
                                                           TPluginProjektPageLayoutSideType::stLeft, kLayouts);

        state.PauseTiming();
        const qsizetype copied = QDir(temp).entryList(QDir::Files).size();
        // Every picture but the first page's and the last side's moved on.
        if (copied != station.pictures.size() - 2) {
            state.SkipWithError(qPrintable(QStringLiteral("%1 of %2 pictures moved on into %3")
                                               .arg(copied)
                                               .arg(station.pictures.size() - 2)
                                               .arg(temp)));
            break;
        }
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SinglePageInto100PageBook)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The peer: cp of the pictures the insertion copies into one folder.
void BM_CpOfThePictures(benchmark::State &state)
{
    SinglePageStation &station = SinglePageStation::Get();
    QTemporaryDir work;
    const QString copies = work.filePath(QStringLiteral("copies"));
    for (auto _ : state) {
        state.PauseTiming();
        QDir(copies).removeRecursively();
        QDir().mkpath(copies);
        QStringList args = station.pictures.mid(1, station.pictures.size() - 2);
        args << copies;
        state.ResumeTiming();
        QProcess::execute(QStringLiteral("cp"), args);
    }
}
BENCHMARK(BM_CpOfThePictures)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace bench_singlepage
