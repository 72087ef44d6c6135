#pragma once

// The whole station for the benchmarks that drive its screens: the start-up of
// the staged demo program in this process, from an empty scratch home (settings
// installed from the program folder), every question answered with OK.

#include "app/kiosk/gui/ufraauftragcustomkiosk.h"
#include "app/kiosk/gui/ufraauftragproduktlinie.h"
#include "app/kiosk/ufrmmain.h"
#include "app/kiosk/ukioskstartup.h"
#include "business/order/uauftrag.h"
#include "business/order/uauftragpositionbild.h"
#include "business/settings/uapplicationsettings.h"
#include "gui/pricing/ufraartikelbrowser.h"
#include "gui/umessagedlg.h"
#include "system/platform/uinstancemutex.h"
#include "system/uplatform.h"
#include "system/ukeys.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

namespace pelvaro::bench {

struct DemoKiosk
{
    QTemporaryDir home;
    std::unique_ptr<TKioskStartup> startup;

    explicit DemoKiosk(const QString &programDir)
    {
        qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
        qputenv("PELVARO_LOCK_DIR", home.filePath(QStringLiteral("locks")).toUtf8());
        qputenv("PELVARO_REGISTRY_FILE", home.filePath(QStringLiteral("registry.ini")).toUtf8());
        qputenv("PELVARO_UNATTENDED", "1");
        Keys::ReloadForTests();
        Platform::SetProgramFilePathOverride(programDir + QStringLiteral("/pelvaro"));
        QDir::setCurrent(programDir);
        SetMessageDlgHandler([](const QString &, TMsgDlgType, TMsgDlgButtons) { return int(mrOk); });
    }
    ~DemoKiosk()
    {
        startup.reset();
        TInstanceMutex::ReleaseForTests(QStringLiteral("Pelvaro"));
        TInstanceMutex::ReleaseForTests(QStringLiteral("TessavoOrvanel"));
        if (TApplicationSettings::HasInstance())
            TApplicationSettings::FreeInstance();
    }
    // Start-up until the first screen is shown at 1920x1080; null when it did not come.
    TFrmMain *Start()
    {
        startup = std::make_unique<TKioskStartup>();
        if (!startup->Prepare())
            return nullptr;
        TFrmMain *main = startup->MainWindow();
        main->resize(1920, 1080);
        main->show();
        QElapsedTimer t;
        t.start();
        // The first screen appears on the window's first activation.
        while (!main->CurrentPage() && t.elapsed() < 5000)
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        return main->CurrentPage() ? main : nullptr;
    }
};

// The order screen of the prints' product line for drive E, shown in the whole
// window with the given article chosen, as a customer reaches it; null when
// the catalogue has no such article.
inline TFraAuftragCustomKiosk *ShowOrderScreen(TFrmMain &main, const QString &article)
{
    main.FraAuftragProduktLinie->ChooseLine(QStringLiteral("P"));
    main.CreatePages(); // built once the first screen painted; the benchmark goes on at once
    TFraAuftragCustomKiosk &page = *main.FraAuftragCustom;
    if (TFraAuftragTask *shown = main.CurrentPage())
        shown->HideTask();
    page.setGeometry(main.rect());
    page.SetDriveLetter(u'E');
    page.ShowTask();
    QApplication::processEvents();
    return page.FraArtikelBrowser1->SelectArtikel(article) ? &page : nullptr;
}

// Each round: the demo station started afresh, its order screen shown with
// article 210, and the files added as "add all" adds them, timed from the
// add until it returns (and, with `settle`, until the events it left are
// processed: the strip shown). Every file must become a copied line.
inline void AddFilesOnTheOrderScreen(benchmark::State &state, const QString &programDir, const QStringList &files,
                                     bool settle)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto station = std::make_unique<DemoKiosk>(programDir);
        TFrmMain *main = station->Start();
        if (!main) {
            state.SkipWithError("the station did not start");
            break;
        }
        TFraAuftragCustomKiosk *page = ShowOrderScreen(*main, QStringLiteral("210"));
        if (!page) {
            state.SkipWithError("no article 210");
            break;
        }
        state.ResumeTiming();
        page->AddFiles(files);
        if (settle)
            QApplication::processEvents();
        state.PauseTiming();
        const std::vector<TAuftragPositionBild *> lines = main->Auftrag()->GetBildPositionen();
        const bool copied = lines.size() == size_t(files.size())
                            && lines.back()->CopyState == TAuftragPositionBild::CopyCopied;
        station.reset();
        state.ResumeTiming();
        if (!copied) {
            state.SkipWithError("not every file became a copied line");
            break;
        }
    }
}

} // namespace pelvaro::bench
