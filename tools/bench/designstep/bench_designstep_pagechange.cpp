// A page change in the design step itself: a photo book of 48 pages (25
// spreads, four 3000 x 2000 photos a side) open in the real frame on the photo
// book's skin at 1920 x 1080, the customer tapping "btnPageNext": the strip's
// picture of the spread left, the spread written back, the next one loaded
// through the layout editor controller, the buttons' states, the paint box
// painted. The peer is the plainest Qt way to show the same: the eight pictures
// read with QImageReader from the same ".preview" files the canvas reads, one
// smooth QPainter composite of the spread, and two smooth scalings of the
// spread left for the strip. Both sides
// start warm (every page seen once, the pictures' ".preview" files at the
// canvas's size, as the canvas leaves them for imported pictures).
// Time is wall time per change; paint_ms the part from the tap until the paint
// box is painted; peak RSS is the process's peak so far (run one side alone
// with --benchmark_filter for its own figure).
//
//   build/tools/bench/designstep/bench_designstep_pagechange

#include "gui/skin/uskincontroller.h"
#include "gui/skin/uskinguipaintbox.h"
#include "gui/skin/uskinlayout.h"
#include "plugin/common/engine/upluginapplicationsettings.h"
#include "plugin/common/engine/upluginkonfigurationwizarddata.h"
#include "plugin/common/gui/konfiguration/ufrapluginkonfiguration.h"
#include "plugin/common/gui/layouteditor/ufralayouteditor.h"
#include "plugin/common/gui/layouteditor/upluginimagepreviewloader.h"
#include "plugin/common/model/upluginproduktkategorie.h"
#include "plugin/common/model/upluginprojektdefinition.h"
#include "plugin/common/model/upluginprojektpagelayout.h"
#include "plugin/common/model/upluginprojektpagelayoutarea.h"
#include "system/platform/uscreenresolution.h"
#include "engine/pluginenginesupport.h"
#include "support/testsupport.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <sys/resource.h>

using namespace pelvaro;

namespace bench_designstep_pagechange {

constexpr int kPages = 48; // 25 spreads
constexpr int kPhotos = 16;
constexpr int kPerSide = 4;
constexpr int kZoom = 6; // 6000 print pixels a spread wide: 1000 on the screen (the editor's place is 1076 wide)

long PeakKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Area i of a side: 2 x 2 photos of 1300 x 850 print pixels on a 3000 x 2000 page.
QRect StepArea(int i)
{
    return QRect(150 + (i % 2) * 1400, 100 + (i / 2) * 950, 1300, 850);
}

struct StepRoot : TPluginApplicationSettings
{
    friend class TApplicationSettings;
};

struct Photos
{
    QTemporaryDir dir;
    QStringList files;

    Photos()
    {
        QRandomGenerator random(11);
        for (int i = 0; i < kPhotos; ++i) {
            QImage photo(3000, 2000, QImage::Format_RGB32);
            for (int y = 0; y < photo.height(); ++y) {
                auto *line = reinterpret_cast<QRgb *>(photo.scanLine(y));
                for (int x = 0; x < photo.width(); ++x) {
                    const int n = static_cast<int>(random.bounded(10u));
                    line[x] = qRgb((x / 30 + i * 15 + n) & 255, (y / 20 + n) & 255, ((x + y) / 50 + n) & 255);
                }
            }
            files << dir.filePath(QStringLiteral("photo%1.jpg").arg(i));
            photo.save(files.back(), "JPEG", 90);
            // As an imported picture has it: its ".preview" beside it (brought
            // to the canvas's size at the first load).
            photo.scaled(TPluginImagePreviewLoader::TargetSize(photo.size(), kZoom, true), Qt::IgnoreAspectRatio,
                         Qt::SmoothTransformation)
                .save(dir.filePath(QStringLiteral("photo%1.preview.jpg").arg(i)), "JPEG", 90);
        }
    }
    static Photos &Get()
    {
        static Photos p;
        return p;
    }
};

// The station, a photo book template of one layout with four picture areas a
// side, and the step with the book open.
struct Step
{
    test::PluginTestStation station;
    TPluginProduktKategorie category;
    TPluginKonfigurationWizardData data;
    std::unique_ptr<TFraPluginKonfiguration> frame;

    Step()
    {
        station.putDemo();
        TApplicationSettings::CreateInstance<StepRoot>();
        SkinEnvironment::SetScreenResolutionProvider([] { return TScreenResolution::CreateSize(1920, 1080); });
        TSkinController::SetSkinDirectory(test::programDir() + QStringLiteral("/plugins/fotobuch/skin"));
        const QString folder = TPluginApplicationSettings::Instance().GetTemplateDirectory() + QStringLiteral("/buch");
        QDir().mkpath(folder);
        TPluginProjektDefinition def;
        def.Id = QStringLiteral("buch");
        def.Name = QStringLiteral("Fotobuch");
        def.Width = 3000;
        def.Height = 2000;
        def.Sided = TPluginProjektPageLayoutSideMode::smDouble;
        def.DefaultLayout.FirstPageId = QStringLiteral("vier");
        def.DefaultLayout.AnyPageId = QStringLiteral("vier");
        def.Directory = folder;
        def.PreviewRatios.emplace_back(QStringLiteral("1920x1080"), kZoom);
        def.SaveToDirectory(folder, false);
        TPluginProjektPageLayout layout;
        layout.Id = QStringLiteral("vier");
        layout.PageNumber = 1;
        layout.SetSided(TPluginProjektPageLayoutSideMode::smSingle);
        for (const auto &s : layout.Sides)
            s->Enabled = true;
        for (int i = 0; i < kPerSide; ++i) {
            auto area = std::make_unique<TPluginProjektPageLayoutImageArea>();
            const QRect r = StepArea(i);
            area->Left = r.x(), area->Top = r.y(), area->Width = r.width(), area->Height = r.height();
            layout.AddArea(std::move(area), true);
        }
        layout.Save(folder);
        category.Id = QStringLiteral("buch");
        category.Title = QStringLiteral("Fotobuch");
        category.Template = QStringLiteral("buch");

        data.ChosenKategorie = &category;
        TPluginKonfigurationWizardProjectData *project = data.AddProject(&category);
        project->PageCount = kPages;
        QDir().mkpath(project->GetTempDir());
        frame = std::make_unique<TFraPluginKonfiguration>();
        frame->setGeometry(0, 0, 1920, 1080);
        frame->WizardData = &data;
        frame->Initialize();
        frame->InitializeNewProjekt(*project);
        frame->Activate();
        frame->show();
        // The customer's photos on every page, in turn.
        const Photos &photos = Photos::Get();
        frame->ShowPage(-1);
        int n = 0;
        for (const auto &page : frame->WorkspacePages())
            for (const auto &area : page->Areas)
                if (auto *image = dynamic_cast<TPluginProjektPageLayoutImageArea *>(area.get())) {
                    image->FileName = photos.files[n++ % kPhotos];
                    image->ImageSize = TImageSize(1300, 867);
                    image->ImageTop = -8;
                }
        // Warm: every page seen once.
        for (int i = 0; i < frame->LayoutCount(); ++i) {
            frame->ShowPage(i);
            frame->UpdateEditorThumbnail(i);
        }
        frame->ShowPage(0);
        frame->PaintBox()->repaint();
    }
    ~Step()
    {
        frame.reset();
        SkinEnvironment::SetScreenResolutionProvider(nullptr);
        TSkinController::SetSkinDirectory(QString());
    }

    // The next spread as the step's "btnPageNext" shows it; nanoseconds until painted.
    qint64 NextPage()
    {
        QElapsedTimer shown;
        shown.start();
        frame->btnPageNextClick();
        frame->PaintBox()->repaint();
        return shown.nsecsElapsed();
    }
};

void BM_OursStepPageChange(benchmark::State &state)
{
    Step step;
    qint64 paintNs = 0;
    for (auto _ : state) {
        if (step.frame->ShownPage() >= step.frame->LayoutCount() - 1) {
            state.PauseTiming();
            step.frame->ShowPage(0);
            state.ResumeTiming();
        }
        paintNs += step.NextPage();
    }
    state.counters["paint_ms"] = paintNs / 1e6 / static_cast<double>(state.iterations());
    state.counters["peak_rss_MiB"] = PeakKb() / 1024.0;
    TFraLayoutEditor *canvas = step.frame->GetActiveLayoutEditor();
    if (!canvas || canvas->AreaCount() < kPerSide)
        state.SkipWithError("the spread was not shown");
}

void BM_PeerStepPageChange(benchmark::State &state)
{
    const Photos &photos = Photos::Get();
    // The canvas's zoom: the spread (6000 x 2000 print pixels) at the step's preview factor.
    const double zoom = kZoom;
    // The same files the canvas reads: each picture's ".preview" (twice the screen's scale).
    QStringList previews;
    for (const QString &f : photos.files)
        previews << QString(f).replace(QStringLiteral(".jpg"), QStringLiteral(".preview.jpg"));
    QImage screen(1076, 738, QImage::Format_RGB32); // the editor's place at 1920 x 1080
    const QSize spreadSize(qRound(6000 / zoom), qRound(2000 / zoom));
    const QRect page((screen.width() - spreadSize.width()) / 2, (screen.height() - spreadSize.height()) / 2, spreadSize.width(),
                     spreadSize.height());
    QImage thumb, preview;
    int spread = 0, n = 0;
    qint64 paintNs = 0;
    for (auto _ : state) {
        QElapsedTimer shown;
        shown.start();
        const QImage left = screen.copy(page);
        thumb = left.scaled(43, 43, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        preview = left.scaled(200, 200, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        benchmark::DoNotOptimize(thumb.constBits());
        spread = (spread + 1) % 25;
        QPainter p(&screen);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.fillRect(screen.rect(), Qt::white);
        for (int side = 0; side < 2; ++side)
            for (int i = 0; i < kPerSide; ++i) {
                QImageReader reader(previews[n++ % kPhotos]);
                const QImage image = reader.read();
                const QRect r = StepArea(i).translated(side * 3000, 0);
                const QRect target(page.x() + qRound(r.x() / zoom), page.y() + qRound(r.y() / zoom),
                                   qRound(r.width() / zoom), qRound(r.height() / zoom));
                p.save();
                p.setClipRect(target);
                p.drawImage(QRect(target.topLeft() - QPoint(0, 2), image.size() / 2), image);
                p.restore();
            }
        p.end();
        paintNs += shown.nsecsElapsed();
    }
    state.counters["paint_ms"] = paintNs / 1e6 / static_cast<double>(state.iterations());
    state.counters["peak_rss_MiB"] = PeakKb() / 1024.0;
}

} // namespace bench_designstep_pagechange

BENCHMARK(bench_designstep_pagechange::BM_PeerStepPageChange)
    ->Name("StepPageChange/Peer")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(48);
BENCHMARK(bench_designstep_pagechange::BM_OursStepPageChange)
    ->Name("StepPageChange/Ours")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(48);
