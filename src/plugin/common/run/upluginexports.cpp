/*
 * Keeps what the station passes in one module-wide state object and turns it into plug-in runs.
 * The plug-in data, resolution, resize mode and country are read when the first run initialises
 * the plug-in, so they must be set before it. The browse drive, browse folder and callbacks are
 * passed to a new engine at each run. Run and Run2 share that path and differ in how they deliver
 * the lines and report errors. Failures inside a run travel as exceptions and become status codes
 * only in the exports.
 */
#include "upluginexports.h"

#include "business/settings/upluginsusersettings.h"
#include "plugin/common/engine/upluginapplicationsettings.h"
#include "plugin/common/engine/upluginerrorbox.h"
#include "plugin/common/engine/upluginrunguard.h"
#include "plugin/common/engine/upluginwindows.h"
#include "plugin/common/engine/uressourcelimitwarner.h"
#include "plugin/common/model/upluginkatalogsettings.h"
#include "plugin/common/position/upluginauftragposition.h"
#include "plugin/common/position/upluginpositionexport.h"
#include "plugin/common/run/exportkit/upluginexportkit.h"
#include "plugin/common/run/upluginengine.h"
#include "system/files/ufiletools.h"
#include "system/uplatform.h"
#include "system/uexception.h"
#include "system/ulogfile.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QPixmap>

#include <cstdlib>
#include <cstring>

namespace pelvaro::PluginExports {

namespace {

struct Module
{
    TModuleState state;
    PluginExportKit::TImageCallbacks images;
    PelvaroPreislisteCallback preisliste = nullptr;
    void *preislisteContext = nullptr;
    QIcon icon;
    // The engine of the run going on, for StopRun.
    TPluginEngine *running = nullptr;
    // StopRun came during this run, perhaps before its engine was made.
    bool stopped = false;
};

// The state is built on first use, so a setter called before any run finds it ready. Resetting
// assigns a new value to the same object, so references to it stay valid.
Module &M()
{
    static Module module;
    return module;
}

const PluginExportKit::TPluginLoadLock g_pluginLock;

using PluginExportKit::Text;

// The copy comes from malloc because FreeString releases it with free. The extra byte holds the
// terminating zero that QByteArray keeps behind its data: "äb" is three bytes in UTF-8, so four
// are allocated and copied. Null when malloc fails.
char *Duplicate(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    char *copy = static_cast<char *>(std::malloc(static_cast<std::size_t>(bytes.size()) + 1));
    if (copy)
        std::memcpy(copy, bytes.constData(), static_cast<std::size_t>(bytes.size()) + 1);
    return copy;
}

// Runs fn and returns its status, or the error status if it throws. Building the log line can
// itself throw, and an exception leaving a noexcept function would end the process, hence the
// inner try. Something thrown that is no std::exception gives the error status without a log line.
template <typename F>
PelvaroStatus Guarded(const char *name, F &&fn) noexcept
{
    try {
        return fn();
    } catch (const std::exception &e) {
        try {
            LogError(QStringLiteral("Error in %1: %2").arg(QLatin1String(name), ExceptionMessage(e)));
        } catch (...) {
        }
    } catch (...) {
    }
    return PELVARO_STATUS_ERROR;
}

// A run shows its boxes in the product's windows; without them it does not
// start (nobody would see its questions and errors).
bool HasWindows(const TDesignPluginProduct &product)
{
    if (!PluginWindows() && product.UseWindows)
        product.UseWindows();
    // Asked again because UseWindows may be missing or may have installed nothing.
    if (PluginWindows())
        return true;
    LogError(QStringLiteral("Run refused: the %1 plug-in has no windows to show its boxes in").arg(product.Name));
    return false;
}

// Puts a German message in front of the failure and passes the original exception along as its
// cause.
void CreateTempDirectory(const QString &folder)
{
    try {
        TFileTools::ForceDirectories(folder);
    } catch (const std::exception &e) {
        throw ApplicationException(QStringLiteral("Fehler beim Anlegen des Temp Verzeichnisses."), e);
    }
}

// Runs before the first engine is made. Any step may throw; Initialised is still false then, so
// the next run repeats the whole set-up.
void InitializePlugin(const TDesignPluginProduct &product)
{
    Module &m = M();
    try {
        // First of all: the log and the settings files are the station's.
        PluginExportKit::AdoptProgramFolder(TPluginApplicationSettings::GetPluginDirectory());
        LogInfo(QStringLiteral("Initializing %1 Plugin").arg(product.Name));
        LogMemoryStatus();
        TPluginKatalogSettings::SetPluginData(m.state.PluginData);
        InstallPluginErrorDialog();
        // An earlier attempt that failed halfway can have left a settings root behind; it is
        // dropped so that CreateSettings starts without one.
        if (TApplicationSettings::HasInstance())
            TApplicationSettings::FreeInstance();
        TPluginApplicationSettings &root = product.CreateSettings();
        TPluginConcreteUserSettings *entry = root.GetPluginUserSettings();
        LogInfo(QStringLiteral("WorkingDirectory: ") + entry->WorkingDirectory.GetDirectory());
        m.icon = LoadApplicationIcon();
        // An empty value means the station set none, and the root keeps its own. The same holds
        // for the resize mode and the country below.
        if (!m.state.Resolution.isEmpty())
            root.ScreenResolution.SetAsString(m.state.Resolution);
        if (!m.state.ResizeMode.isEmpty())
            root.SetImageResizeMode(m.state.ResizeMode);
        if (!m.state.Country.isEmpty() && product.ApplyCountry)
            product.ApplyCountry(m.state.Country);
        if (product.Initialize)
            product.Initialize();
        // Set last, so that only a complete set-up counts.
        m.state.Initialised = true;
    } catch (const std::exception &e) {
        LogError(QStringLiteral("Error in Initialize :") + ExceptionMessage(e));
        throw;
    }
}

// One run: the lines of the finished wizard.
void RunLines(const TDesignPluginProduct &product, TPluginAuftragPositionList &lines)
{
    Module &m = M();
    try {
        if (!m.state.Initialised)
            InitializePlugin(product);
        LogInfo(QStringLiteral("Running %1 Plugin").arg(product.Name));
        plugin::TRessourceLimitWarner().Execute(plugin::TRessourceWarningType::wtStartup);
        TPluginApplicationSettings &root = TPluginApplicationSettings::Instance();
        // Done on each run, not just at initialisation, so a folder removed since the last run
        // exists again.
        CreateTempDirectory(root.GetTempDirectory());

        TPluginEngine engine;
        TPluginKatalogSettings &katalog = root.PluginSettings();
        TPluginKonfigurationWizardDefinition &definition = engine.WizardDefinition();
        // The definition receives the catalogue's pointers, so the settings root must outlive the
        // engine's use of them.
        for (const TPluginProdukt *p : katalog.GetProdukte())
            definition.Products.push_back(p);
        for (const TPluginProduktKategorie *c : katalog.GetProduktKategorien())
            definition.Categories.push_back(c);
        definition.SaveQuestion = product.SaveQuestion;
        definition.DesignFrameClass = product.DesignFrameClass;
        engine.BrowseDrive = PluginExportKit::DriveLetter(m.state.BrowseDrive);
        engine.BrowseDir = m.state.BrowseDir;
        engine.WizardIcon = m.icon;
        engine.Callbacks.EditImage = m.images.EditImage();
        engine.Callbacks.ViewImage = m.images.ViewImage();
        if (m.preisliste) {
            // Reads the callback from the module at the time of the call, so the registration must
            // stay in place until the run ends. The text lives only for the duration of the call;
            // a station that needs it longer must copy it.
            engine.Callbacks.Preisliste = [](const QString &numbers) {
                const QByteArray text = numbers.toUtf8();
                M().preisliste(M().preislisteContext, text.constData());
            };
        }
        // Clears the engine pointer and the stop flag however the run ends, by return or
        // exception. It is declared after the engine and so destroyed before it, which keeps
        // StopRun from reaching an engine that is gone.
        struct Running
        {
            TPluginEngine *&slot;
            bool &stopped;
            ~Running()
            {
                slot = nullptr;
                stopped = false;
            }
        } running{m.running, m.stopped};
        // The engine is published before the flag is tested, while StopRun sets the flag before it
        // looks for the engine. A stop that comes during set-up is therefore passed on here.
        m.running = &engine;
        if (m.stopped)
            engine.Stop();
        engine.Execute(lines);
        // Lets GetBrowseDir report the folder and the next run start there. If Execute throws,
        // this line and AfterRun are skipped and the earlier folder stays.
        m.state.BrowseDir = engine.BrowseDir;
        if (product.AfterRun)
            product.AfterRun(engine);
    } catch (const EAbort &) {
        // An abort is no error: it passes on without an error line, and Run and Run2 answer it
        // with the abort status.
        throw;
    } catch (const std::exception &e) {
        LogError(QStringLiteral("Error in Run: ") + ExceptionMessage(e));
        throw;
    }
}

} // namespace

const TModuleState &State()
{
    return M().state;
}

void ResetForTests()
{
    M() = Module();
}

QIcon LoadApplicationIcon()
{
    const QString file = Platform::ProgramDir() + QStringLiteral("/mzq.ico");
    if (QFile::exists(file)) {
        LogDebug(QStringLiteral("Loading Icon from file"));
        return QIcon(file);
    }
    LogDebug(QStringLiteral("Loading Icon from ressource"));
    // QPixmap needs a running QGuiApplication, so the built-in icon cannot be made before one
    // exists. The 20-pixel square starts at 6, leaving a 6-pixel margin on each side of the 32.
    QPixmap pixmap(32, 32);
    pixmap.fill(QColor(0x1f, 0x5f, 0x9f));
    QPainter painter(&pixmap);
    painter.setPen(Qt::white);
    painter.setBrush(QColor(0xf0, 0xa0, 0x30));
    painter.drawRoundedRect(6, 6, 20, 20, 4, 4);
    // Ends painting before the pixmap is copied into the icon.
    painter.end();
    return QIcon(pixmap);
}

// Takes the figures from Linux's /proc/meminfo, which are in kB. Where the file cannot be opened,
// all three values are logged as 0.
void LogMemoryStatus()
{
    QFile meminfo(QStringLiteral("/proc/meminfo"));
    qint64 totalKb = 0, availKb = 0;
    if (meminfo.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : meminfo.readAll().split('\n')) {
            // simplified() reduces the padding between name and number to one blank, so the number
            // is the second part.
            const QList<QByteArray> parts = line.simplified().split(' ');
            if (parts.size() < 2)
                continue;
            if (parts[0] == "MemTotal:")
                totalKb = parts[1].toLongLong();
            else if (parts[0] == "MemAvailable:")
                availKb = parts[1].toLongLong();
        }
    }
    // Whole-number arithmetic, with a zero total kept out of the division. With 8000000 kB in
    // total and 2000000 available the load is 100 - 25 = 75, logged with 7812 and 1953 MB.
    const qint64 load = totalKb > 0 ? 100 - availKb * 100 / totalKb : 0;
    LogInfo(QStringLiteral("Memory Total %1, Avail %2, Load %3%").arg(totalKb / 1024).arg(availKb / 1024).arg(load));
}

// The setters must come after this call: on a module already initialised it discards the values
// and callbacks held so far.
std::uint32_t GetPluginInterfaceVersion()
{
    // The station asks first after every load. A module already initialised
    // then is one whose unload left it mapped: the new load starts as a fresh
    // one, its settings root (description file, catalogue, counters) read anew.
    if (M().state.Initialised) {
        // A failure here is swallowed, because the state must be reset in any case and the result
        // is a version with no room for an error.
        try {
            LogInfo(QStringLiteral("Plugin still loaded from an earlier run; starting anew"));
            if (TApplicationSettings::HasInstance())
                TApplicationSettings::FreeInstance();
        } catch (...) {
        }
        M() = Module();
    }
    return PELVARO_PLUGIN_INTERFACE_VERSION;
}

PelvaroStatus SetBrowseDrive(std::uint32_t letter)
{
    M().state.BrowseDrive = letter;
    return PELVARO_STATUS_OK;
}

PelvaroStatus SetBrowseInitialDir(const char *dir)
{
    return Guarded("SetBrowseInitialDir", [&] {
        M().state.BrowseDir = Text(dir);
        return PELVARO_STATUS_OK;
    });
}

// The caller owns the copy and releases it with FreeString. An empty folder is reported as null,
// and a null dir is accepted.
PelvaroStatus GetBrowseDir(char **dir)
{
    return Guarded("GetBrowseDir", [&] {
        if (dir)
            *dir = M().state.BrowseDir.isEmpty() ? nullptr : Duplicate(M().state.BrowseDir);
        return PELVARO_STATUS_OK;
    });
}

// Only stored here; after initialisation a new value has no effect until the module starts anew.
PelvaroStatus SetScreenResolution(const char *resolution)
{
    return Guarded("SetScreenResolution", [&] {
        M().state.Resolution = Text(resolution);
        return PELVARO_STATUS_OK;
    });
}

PelvaroStatus SetImageResizeMode(const char *mode)
{
    return Guarded("SetImageResizeMode", [&] {
        M().state.ResizeMode = Text(mode);
        return PELVARO_STATUS_OK;
    });
}

// Acts on the log at once and is not part of the module's state, so resetting that state does not
// undo it.
PelvaroStatus SetDebugLogging(std::int32_t enabled)
{
    return Guarded("SetDebugLogging", [&] {
        TLogFile::Instance().SetDebugEnabled(enabled != 0);
        return PELVARO_STATUS_OK;
    });
}

PelvaroStatus SetPluginData(const char *data)
{
    return Guarded("SetPluginData", [&] {
        M().state.PluginData = Text(data);
        return PELVARO_STATUS_OK;
    });
}

PelvaroStatus SetCountry(const char *country)
{
    return Guarded("SetCountry", [&] {
        M().state.Country = Text(country);
        return PELVARO_STATUS_OK;
    });
}

PelvaroStatus RegisterImageViewerCallback2(PelvaroEditImageCallback callback, void *context)
{
    return M().images.RegisterEdit(callback, context);
}

PelvaroStatus RegisterImageViewerReadOnlyCallback(PelvaroViewImageCallback callback, void *context)
{
    return M().images.RegisterView(callback, context);
}

// The context is handed back unchanged with each call. A null callback unregisters: the next run
// then leaves the engine's price list hook empty.
PelvaroStatus RegisterPreislisteCallback(PelvaroPreislisteCallback callback, void *context)
{
    M().preisliste = callback;
    M().preislisteContext = context;
    return PELVARO_STATUS_OK;
}

// Shows no error box of its own, unlike Run2; RunLines has already logged the failure. The sink
// gets lines only after a run that ended without an exception, and its hand-over decides the
// status.
PelvaroStatus Run(const TDesignPluginProduct &product, PelvaroPositionSink sink, void *context)
{
    try {
        if (!HasWindows(product))
            return PELVARO_STATUS_ERROR;
        TPluginRunGuard guard;
        TPluginAuftragPositionList lines;
        try {
            RunLines(product, lines);
        } catch (const EAbort &) {
            return PELVARO_STATUS_ABORT;
        } catch (const std::exception &) {
            return PELVARO_STATUS_ERROR;
        }
        guard.Finish();
        return PluginExportKit::HandToSink(lines, sink, context);
    } catch (...) {
        return PELVARO_STATUS_ERROR;
    }
}

// The XML is built before the guard is finished, so a failing conversion still counts as a failed
// run. The result is written only on success and must be released with FreeString.
PelvaroStatus Run2(const TDesignPluginProduct &product, char **result)
{
    try {
        if (!HasWindows(product))
            return PELVARO_STATUS_ERROR;
        TPluginRunGuard guard;
        try {
            TPluginAuftragPositionList lines;
            RunLines(product, lines);
            const QString xml = PluginPositionExport::ToXml(lines);
            guard.Finish();
            if (result)
                *result = Duplicate(xml);
            return PELVARO_STATUS_OK;
        } catch (const EAbort &) {
            return PELVARO_STATUS_ABORT;
        } catch (const std::exception &e) {
            const QString message = PluginExportKit::ChainMessage(e);
            LogError(QStringLiteral("Error in Run2: ") + message);
            // The customer reads the German lines; the whole chain is in the log.
            ShowPluginNotice(CustomerRunMessage(e), TPluginNoticeKind::Error);
            return PELVARO_STATUS_ERROR;
        }
    } catch (...) {
        return PELVARO_STATUS_ERROR;
    }
}

PelvaroStatus StopRun()
{
    return Guarded("StopRun", [] {
        // A stop while the run is being set up reaches its engine once it is made.
        M().stopped = true;
        if (TPluginEngine *engine = M().running)
            engine->Stop();
        return PELVARO_STATUS_OK;
    });
}

// Memory must be released by the library that allocated it, since the station may use another C
// runtime. Null is allowed.
void FreeString(char *text)
{
    std::free(text);
}

} // namespace pelvaro::PluginExports
