#include "umorvenaexports.h"

#include "business/printing/uprinterservice.h"
#include "gui/skin/upressguard.h"
#include "gui/skin/uskinfonts.h"
#include "gui/ukioskdialog.h"
#include "gui/umessagedlg.h"
#include "plugin/common/position/upluginauftragposition.h"
#include "plugin/common/position/upluginpositionexport.h"
#include "plugin/common/run/exportkit/upluginexportkit.h"
#include "system/files/ufiletools.h"
#include "gui/ukioskerrordlg.h"
#include "system/uexception.h"
#include "system/ulogfile.h"
#include "umorvenaapplicationsettings.h"
#include "uplugin.h"

#include <QCoreApplication>
#include <QString>
#include <QEvent>

#include <functional>
#include <memory>
#include <optional>

namespace pelvaro::MorvenaExports {

namespace {

struct Module
{
    std::uint32_t browseDrive = 0;
    QString initialDir;
    PluginExportKit::TImageCallbacks images;
    bool initialised = false;
};

Module &M()
{
    static Module module;
    return module;
}

// The demo station prints into a folder (PELVARO_SIMULATED_PRINTERS): this
// library keeps a printer service of its own, which prints there too, on the
// demo's printer.
void InstallSimulatedPrinters()
{
    if (auto service = SimulatedPrintersFromEnvironment())
        Services::SetPrinterService(std::move(service));
}

void InitializePlugin()
{
    PluginExportKit::AdoptProgramFolder(TMorvenaApplicationSettings::GetPluginDir());
    LogInfo(QStringLiteral("Initializing Morvena Plugin"));
    InstallKioskErrorDialog();
    if (TApplicationSettings::HasInstance())
        TApplicationSettings::FreeInstance();
    TApplicationSettings::CreateInstance<TMorvenaApplicationSettings>();
    InstallSimulatedPrinters();
    M().initialised = true;
}

// handOver: gives the lines of an applied order to the host (false: refused).
void RunLines(TPluginAuftragPositionList &lines, std::function<bool(TPluginAuftragPositionList &)> handOver)
{
    Module &m = M();
    try {
        if (!m.initialised)
            InitializePlugin();
        LogInfo(QStringLiteral("Running Morvena Plugin"));
        TMorvenaApplicationSettings &settings = TMorvenaApplicationSettings::Instance();
        try {
            TFileTools::ForceDirectories(settings.GetTempDir());
        } catch (const std::exception &e) {
            LogWarning(ExceptionMessage(e));
        }
        // Finger-sized scroll bars and drop-down rows in the plug-in's windows.
        const TTouchControls touchSized;
        TPlugin plugin;
        plugin.BrowseDrive = PluginExportKit::DriveLetter(m.browseDrive);
        plugin.InitialDir = m.initialDir;
        plugin.EditImage = m.images.EditImage();
        plugin.ViewImage = m.images.ViewImage();
        plugin.HandOver = std::move(handOver);
        plugin.Execute(lines);
    } catch (const std::exception &e) {
        lines.clear();
        const QString message = PluginExportKit::ChainMessage(e);
        LogError(message);
        MessageDlg(QStringLiteral("Fehler beim Starten des Plugins.\r\n\r\n") + message, TMsgDlgType::Error, mbOK);
    }
}

// Nothing of the run may outlive the library: deferred deletes, the press
// filter and the fonts of this copy of the skin code.
void FinishRun()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    TPressGuard::RemoveFilter();
    TSkinFonts::RemoveFonts();
}

} // namespace

std::uint32_t GetPluginInterfaceVersion()
{
    return PELVARO_PLUGIN_INTERFACE_VERSION;
}

PelvaroStatus SetBrowseDrive(std::uint32_t letter)
{
    M().browseDrive = letter;
    return PELVARO_STATUS_OK;
}

PelvaroStatus SetBrowseInitialDir(const char *dir)
{
    try {
        M().initialDir = PluginExportKit::Text(dir);
        return PELVARO_STATUS_OK;
    } catch (...) {
        return PELVARO_STATUS_ERROR;
    }
}

PelvaroStatus RegisterImageViewerCallback2(PelvaroEditImageCallback callback, void *context)
{
    return M().images.RegisterEdit(callback, context);
}

PelvaroStatus RegisterImageViewerReadOnlyCallback(PelvaroViewImageCallback callback, void *context)
{
    return M().images.RegisterView(callback, context);
}

PelvaroStatus Run(PelvaroPositionSink sink, void *context)
{
    try {
        TPluginAuftragPositionList lines;
        // An applied order goes to the station before its protocol is offered;
        // the station's answer is the run's.
        std::optional<PelvaroStatus> handed;
        RunLines(lines, [&](TPluginAuftragPositionList &list) {
            handed = PluginExportKit::HandToSink(list, sink, context);
            return *handed == PELVARO_STATUS_OK;
        });
        FinishRun();
        return handed ? *handed : PluginExportKit::HandToSink(lines, sink, context);
    } catch (...) {
        try {
            FinishRun();
        } catch (...) {
        }
        return PELVARO_STATUS_ERROR;
    }
}

void ResetForTests()
{
    M() = Module();
    if (TApplicationSettings::HasInstance())
        TApplicationSettings::FreeInstance();
}

} // namespace pelvaro::MorvenaExports
