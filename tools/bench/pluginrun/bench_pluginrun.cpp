// How long a customer waits after tapping "Kalender" until the wizard is on
// screen: the station's runner loads the staged calendar plug-in, hands it its
// values and calls Run2; the plug-in creates its settings root over the
// station's archives, reads its catalogue and shows its wizard. Measured until
// the wizard's first paint (then it is left with "Abbrechen").
// Peers: the station itself in its own process reading the same archives
// (settings, the plug-in's catalogue, the article master) and applying the
// wizard's first skin page (its layout from the plug-in's skin, its picture
// decoded anew by the station's skin code) at the wizard's size until it is
// painted; and the same with the plug-in's library loaded and unloaded again
// (without running it), the part of the run no page can do without.
// The station in the scratch folder has its fonts registered and its image
// library set up, as before any run, and each case gets one untimed round
// first.
//
//   QT_QPA_PLATFORM=offscreen build/tools/bench/pluginrun/bench_pluginrun
//       --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true

#include "support/testsupport.h"

#include "business/catalogue/uartikelkatalog.h"
#include "business/settings/uhaendler.h"
#include "business/order/uauftrag.h"
#include "business/plugin/uplugininfo.h"
#include "business/plugin/upluginsettings.h"
#include "business/settings/uapplicationsettings.h"
#include "business/settings/ukioskapplicationsettings.h"
#include "gui/plugin/upluginrunner.h"
#include "gui/skin/uskinguicontrols.h"
#include "gui/skin/uskinfonts.h"
#include "gui/skin/uskinguipaintbox.h"
#include "gui/skin/uskincontroller.h"
#include "gui/skin/uskinimagecache.h"
#include "gui/skin/uskinlayout.h"
#include "gui/skin/uskinpage.h"
#include "system/files/uziparchive.h"
#include "system/image/uimagelibrary.h"
#include "system/uplatform.h"
#include "system/uexception.h"
#include "system/ukeys.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLibrary>
#include <QPainter>
#include <QTimer>
#include <QWidget>
#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <memory>
#include <stdexcept>
#include <string>

using namespace pelvaro;
using namespace pelvaro::test;

namespace {

QSize g_wizardSize(1024, 768);

void CopyTree(const QString &from, const QString &to)
{
    QDir().mkpath(to);
    const QDir dir(from);
    for (const QFileInfo &entry : dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
        if (entry.isDir())
            CopyTree(entry.absoluteFilePath(), to + u'/' + entry.fileName());
        else
            QFile::copy(entry.absoluteFilePath(), to + u'/' + entry.fileName());
    }
}

// A station in a scratch folder with the staged program's files and keys.
struct Station
{
    ScratchDir dir;
    std::unique_ptr<EnvGuard> keys, xdg, lock;
    QString program;
    TPluginInfo info;
    // The layout of the wizard's first page (the catalogue's category skin).
    QString firstPage = QStringLiteral("layout_produktkategorie_kalender.xml");

    Station()
    {
        const QString staged = programDir();
        program = dir.file(QStringLiteral("station"));
        QDir().mkpath(program);
        QFile(program + QStringLiteral("/pelvaro")).open(QIODevice::WriteOnly);
        for (const char *file : {"keys.ini", "artikelstamm.zip", "dealer.zip"})
            QFile::copy(staged + u'/' + QLatin1String(file), program + u'/' + QLatin1String(file));
        CopyTree(staged + QStringLiteral("/plugins/kalender"), program + QStringLiteral("/plugins/kalender"));
        CopyTree(staged + QStringLiteral("/fonts"), program + QStringLiteral("/fonts"));
        keys = std::make_unique<EnvGuard>("PELVARO_KEYS_FILE", program + QStringLiteral("/keys.ini"));
        xdg = std::make_unique<EnvGuard>("XDG_DATA_HOME", dir.file(QStringLiteral("data")));
        lock = std::make_unique<EnvGuard>("PELVARO_LOCK_DIR", dir.file(QStringLiteral("locks")));
        QDir().mkpath(dir.file(QStringLiteral("data")));
        Keys::ReloadForTests();
        Platform::SetProgramFilePathOverride(program + QStringLiteral("/pelvaro"));
        QDir().mkpath(Platform::HomeDir());
        for (const char *file : {"user.zip", "system.zip", "version.zip"})
            QFile::copy(staged + u'/' + QLatin1String(file), Platform::HomeDir() + u'/' + QLatin1String(file));
        TApplicationSettings::CreateInstance<TKioskApplicationSettings>();
        // The station has the bundled fonts registered before any plug-in runs,
        // and its image library set up (its first plug-in run does so at the
        // latest, before the library is loaded; the library's copy then keeps it).
        TSkinFonts::Initialize(program + QStringLiteral("/fonts"));
        InitImageLibrary();
        info.DllPath = program + QStringLiteral("/plugins/kalender/kalender.so");
        info.Load();
    }
    ~Station()
    {
        TApplicationSettings::FreeInstance();
        Platform::SetProgramFilePathOverride(QString());
    }
};

std::unique_ptr<Station> g_station;

qint64 RunUntilWizardShows(const Station &s, std::string &error);
void ReadTheArchives(const Station &s);
void ReadAndPaintThePage(const Station &s);

Station *station(benchmark::State &state)
{
    static std::string error;
    if (!g_station && error.empty()) {
        try {
            g_station = std::make_unique<Station>();
            qAddPostRoutine([] { g_station.reset(); });
            // Each case meets the process as a station that has run: one
            // untimed round of each first. (The first round of large pictures
            // leaves the allocator's thresholds raised; the cases measured
            // before it would pay the system's page faults alone.)
            if (RunUntilWizardShows(*g_station, error) < 0)
                error = "the first run failed: " + error;
            ReadTheArchives(*g_station);
            ReadAndPaintThePage(*g_station);
        } catch (const std::exception &e) {
            error = std::string("station could not be made: ") + e.what();
        }
        if (!error.empty())
            g_station.reset();
    }
    if (!g_station)
        state.SkipWithError(error.c_str());
    return g_station.get();
}

// Notes the first paint of the plug-in's wizard and leaves it. Any other
// dialog (a message the run shows instead, over the wizard or without it) is
// noted with its texts and closed, so the run always ends.
class WizardWatch : public QObject
{
public:
    QElapsedTimer clock;
    qint64 shownNs = -1;
    QString unexpected;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto *dialog = qobject_cast<QDialog *>(watched);
            if (dialog && dialog->isWindow()
                && dialog->objectName().compare(QLatin1String("FrmPluginWizard"), Qt::CaseInsensitive) != 0) {
                QStringList texts;
                for (const QLabel *label : dialog->findChildren<QLabel *>())
                    if (!label->text().isEmpty())
                        texts << label->text();
                unexpected += dialog->objectName() + QStringLiteral(": ") + texts.join(u' ') + u'\n';
                QTimer::singleShot(0, dialog, [dialog] { dialog->reject(); });
            }
        }
        // The wizard's window is "FrmPluginWizard"; what paints first may be
        // the window or the step that covers it.
        if (shownNs < 0 && event->type() == QEvent::Paint && watched->isWidgetType()
            && static_cast<QWidget *>(watched)->window()->objectName().compare(QLatin1String("FrmPluginWizard"),
                                                                                Qt::CaseInsensitive)
                == 0) {
            shownNs = clock.nsecsElapsed();
            QWidget *window = static_cast<QWidget *>(watched)->window();
            g_wizardSize = window->size();
            // Left as "Abbrechen" leaves it: the dialog rejected (nothing was changed, nothing is asked).
            QTimer::singleShot(0, window, [window] {
                if (auto *quit = window->findChild<QAbstractButton *>(QStringLiteral("btnQuit")))
                    quit->click();
                else if (auto *dialog = qobject_cast<QDialog *>(window))
                    dialog->reject();
                else
                    window->close();
            });
        }
        return false;
    }
};

// One run of the plug-in from the tap until its wizard's first paint, left
// with "Abbrechen": the nanoseconds until that paint, or -1 and the reason.
qint64 RunUntilWizardShows(const Station &s, std::string &error)
{
    WizardWatch watch;
    qApp->installEventFilter(&watch);
    TAuftrag order;
    TPluginRunner runner;
    watch.clock.start();
    // However the run goes, it ends: after a minute every window is closed.
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, [&watch] {
        watch.unexpected += QStringLiteral("no end after a minute\n");
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *dialog = qobject_cast<QDialog *>(w); dialog && dialog->isVisible())
                dialog->reject();
    });
    deadline.start(60000);
    try {
        runner.Execute(s.info, QString(), order);
    } catch (const std::exception &e) {
        qApp->removeEventFilter(&watch);
        error = e.what();
        return -1;
    }
    qApp->removeEventFilter(&watch);
    if (!watch.unexpected.isEmpty()) {
        error = "the run showed another dialog: " + watch.unexpected.toStdString();
        return -1;
    }
    if (watch.shownNs < 0)
        error = "the wizard never showed";
    return watch.shownNs;
}

void BM_PluginRun2UntilWizardShows(benchmark::State &state)
{
    Station *s = station(state);
    if (!s)
        return;
    for (auto _ : state) {
        static std::string error;
        const qint64 shownNs = RunUntilWizardShows(*s, error);
        if (shownNs < 0) {
            state.SkipWithError(error.c_str());
            break;
        }
        state.SetIterationTime(static_cast<double>(shownNs) / 1e9);
    }
}
BENCHMARK(BM_PluginRun2UntilWizardShows)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

// What one skin page of the wizard costs the station: the layout of the
// wizard's first page read from the plug-in's skin and applied by the
// station's own skin code to a page of the wizard's size (its pictures decoded
// anew, as a new run of the plug-in does: nothing is kept from the last
// iteration), shown and painted. The buttons the layout places by name (the
// categories', which the plug-in's step makes) are plain buttons here; the
// product list and its preview are not made.
void AddNamedControls(TSkinGuiPaintbox *paintbox, const TSkinNode &node)
{
    if (node.Name.compare(QLatin1String("control"), Qt::CaseInsensitive) == 0
        && !node.Attribute(QStringLiteral("name")).isEmpty()) {
        auto *button = new TSkinGuiButton();
        button->Name = node.Attribute(QStringLiteral("name"));
        paintbox->AddControl(button, true);
    }
    for (const auto &child : node.Children)
        AddNamedControls(paintbox, *child);
}

void ReadAndPaintThePage(const Station &s)
{
    SkinImageCache::Clear();
    const int decoded = SkinImageCache::DecodeCount();
    QWidget page;
    SkinPage::PrepareLook(&page);
    page.resize(g_wizardSize);
    TSkinGuiPaintbox *paintbox = SkinPage::CreatePaintBox(&page);
    const QString skinDir = s.program + QStringLiteral("/plugins/kalender/skin/");
    AddNamedControls(paintbox, *TSkinLayoutReader::ReadFile(skinDir + s.firstPage));
    TSkinController skin;
    skin.SetLayoutDirectory(skinDir);
    skin.ApplySkin(&page, s.firstPage);
    skin.SwapIn();
    paintbox->setGeometry(page.rect());
    paintbox->Draw();
    if (SkinImageCache::DecodeCount() == decoded)
        throw std::runtime_error("the first page decoded no picture");
    bool painted = false;
    struct PaintSeen : QObject
    {
        bool *seen;
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (e->type() == QEvent::Paint)
                *seen = true;
            return false;
        }
    } seen;
    seen.seen = &painted;
    paintbox->installEventFilter(&seen);
    page.show();
    QElapsedTimer deadline;
    deadline.start();
    while (!painted && deadline.elapsed() < 10000)
        QCoreApplication::processEvents();
    paintbox->removeEventFilter(&seen);
    skin.ClearSkin();
    if (!painted)
        throw std::runtime_error("the page never painted");
}

// An error's whole chain of messages.
std::string Chain(const std::exception &e)
{
    std::string text = e.what();
    if (const auto *chain = dynamic_cast<const ApplicationException *>(&e))
        for (const ApplicationExceptionEntry &inner : chain->InnerMessages())
            text += ": " + inner.message.toStdString();
    return text;
}

// The station reading the same archives as the run (settings, the plug-in's
// catalogue, the article master).
void ReadTheArchives(const Station &s)
{
    TApplicationSettings::FreeInstance();
    TApplicationSettings::CreateInstance<TKioskApplicationSettings>();
    TPluginSettings catalogue;
    catalogue.LoadFromDirectory(s.program + QStringLiteral("/plugins/kalender/"));
    const QByteArray master = ReadZipEntry(s.program + QStringLiteral("/artikelstamm.zip"),
                                           QStringLiteral("artikelstamm.xml"), Keys::SettingsPassword());
    pugi::xml_document doc;
    doc.load_buffer(master.constData(), static_cast<size_t>(master.size()));
    auto katalog = TArtikelKatalog::LoadFromXml(doc.document_element(), THaendler(), nullptr);
    benchmark::DoNotOptimize(katalog);
}

// The peers' rounds: the archives read and the page painted, the plug-in's
// library loaded first (and unloaded after the round) when withLibrary.
void ReadAndPaint(benchmark::State &state, bool withLibrary)
{
    Station *s = station(state);
    if (!s)
        return;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        QLibrary library(s->info.DllPath);
        try {
            if (withLibrary && !library.load())
                throw std::runtime_error("the plug-in's library does not load: " + library.errorString().toStdString());
            ReadTheArchives(*s);
            ReadAndPaintThePage(*s);
        } catch (const std::exception &e) {
            static std::string message;
            message = Chain(e);
            state.SkipWithError(message.c_str());
            break;
        }
        state.SetIterationTime(static_cast<double>(clock.nsecsElapsed()) / 1e9);
        if (withLibrary)
            library.unload();
    }
}

// The station reading the same archives and painting one skin page (the
// wizard's first) of the wizard's size.
void BM_PeerStationReadsAndPaintsAPage(benchmark::State &state)
{
    ReadAndPaint(state, false);
}
BENCHMARK(BM_PeerStationReadsAndPaintsAPage)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

// The same, and the plug-in's library loaded (its code mapped, relocated and
// its static objects made) and unloaded again without running it.
void BM_PeerLoadLibraryReadsAndPaintsAPage(benchmark::State &state)
{
    ReadAndPaint(state, true);
}
BENCHMARK(BM_PeerLoadLibraryReadsAndPaintsAPage)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

} // namespace
