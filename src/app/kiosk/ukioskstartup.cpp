#include "ukioskstartup.h"

#include "system/platform/umediaevents.h"

#include "uapplicationsettingfilechecker.h"
#include "ufrmmain.h"
#include "ukioskregistrypatcher.h"
#include "gui/ufrmkioskonlineupdate.h"
#include "business/records/uauftragarchiv.h"
#include "business/settings/uapplicationsettings.h"
#include "business/catalogue/uartikelrepository.h"
#include "business/settings/uhaendler.h"
#include "business/catalogue/uhaendlerrepository.h"
#include "business/settings/ukioskapplicationsettings.h"
#include "business/settings/ukiosksystemsettings.h"
#include "business/settings/ukioskusersettings.h"
#include "business/settings/usystemsettings.h"
#include "business/settings/uversionsettings.h"
#include "business/workdir/uapplicationworkingdirectorychanger.h"
#include "gui/skin/uskinfonts.h"
#include "gui/skin/uskinguipaintbox.h"
#include "gui/skin/uskinlayout.h"
#include "gui/ufrmconfigpasswortdlg.h"
#include "gui/ufrmhelp.h"
#include "gui/ufrmvirtualkeyboard.h"
#include "gui/plugin/upluginrunner.h"
#include "gui/umessagedlg.h"
#include "business/printing/uprinterservice.h"
#include "system/platform/uopenurl.h"
#include "system/uexception.h"
#include "system/uexceptionhandler.h"
#include "system/files/ufiletools.h"
#include "system/net/uhttpclient.h"
#include "system/platform/uinstancemutex.h"
#include "system/ulogfile.h"
#include "system/uplatform.h"
#include "system/platform/ustationwatch.h"
#include "business/workdir/ustationrecovery.h"

#include <QApplication>
#include <QProxyStyle>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QScreen>

#include <system_error>

namespace pelvaro {

TKioskStartup::TKioskStartup() = default;

TKioskStartup::~TKioskStartup()
{
    if (m_registryRepair.joinable())
        m_registryRepair.join();
    // A start that ended early leaves no font worker behind the application.
    TSkinFonts::FinishRegistering();
    m_keyboard.reset();
    m_mainWindow.reset();
    // The settings root may go with this start (a test or benchmark starting
    // the station again): the skin no longer asks it for the screen size.
    if (m_servicesInstalled)
        SkinEnvironment::SetScreenResolutionProvider({});
}

bool TKioskStartup::CreateInstanceMutex(const QString &name)
{
    return TInstanceMutex::CreateInstanceMutex(name);
}

bool TKioskStartup::RepairRegistry()
{
    auto patcher = std::make_shared<TKioskRegistryPatcher>();
    try {
        patcher->PatchImageLibrary();
    } catch (const std::exception &e) {
        MessageDlg(ExceptionMessage(e), TMsgDlgType::Warning, mbOK);
        return false;
    }
    // The values naming the program's folder are for the installer and the
    // shell, not for the first screen: a worker writes them (a flushed file)
    // while the settings are read; the station waits for it before it ends.
    // The same worker reads the program file's version record for the start
    // line (a scan of the whole program file; kept once read).
    const auto patchFolders = [patcher] {
        try {
            patcher->PatchFolders();
        } catch (const std::exception &e) {
            LogError(QStringLiteral("Registry repair: ") + ExceptionMessage(e));
        }
        TApplicationSettings::GetFileVersion();
    };
    if (m_registryRepair.joinable())
        m_registryRepair.join();
    try {
        m_registryRepair = std::thread(patchFolders);
    } catch (const std::system_error &) {
        patchFolders(); // no thread to be had
    }
    return true;
}

bool TKioskStartup::CheckAndLoadSettings()
{
    TFileTools::ForceDirectories(TApplicationSettings::GetHomeDir());
    TApplicationSettingFileChecker checker(false);
    switch (checker.Execute()) {
    case 0:
        break;
    case 1:
        MessageDlg(QStringLiteral("Die Konfigurationsdateien sind nicht vollständig vorhanden. Bitte installieren Sie "
                                  "die Anwendung erneut."),
                   TMsgDlgType::Error, mbOK);
        return false;
    case 2:
        MessageDlg(QStringLiteral("Die Konfigurationsdateien konnten nicht vollständig installiert werden. Bitte "
                                  "installieren Sie die Anwendung erneut."),
                   TMsgDlgType::Error, mbOK);
        return false;
    case 3:
        MessageDlg(QStringLiteral("Eine Konfigurationsdatei kann nicht gelesen werden. Es wurde keine Datei "
                                  "verändert. Bitte prüfen Sie die Schlüsseldatei keys.ini und die Zugriffsrechte.\r\n\r\n")
                       + QDir::toNativeSeparators(checker.RefusedMessage()),
                   TMsgDlgType::Error, mbOK);
        return false;
    default:
        MessageDlg(QStringLiteral("Unbekannter Fehler beim Überprüfen der Konfigurationsdateien."), TMsgDlgType::Error,
                   mbOK);
        return false;
    }
    if (!checker.DefectUserSettings().isEmpty())
        MessageDlg(QStringLiteral("Die Einstellungen dieser Station waren beschädigt und wurden durch die "
                                  "Grundeinstellungen ersetzt. Bitte prüfen Sie die Einstellungen. Die beschädigte "
                                  "Datei wurde als %1 aufbewahrt.")
                       .arg(QDir::toNativeSeparators(checker.DefectUserSettings())),
                   TMsgDlgType::Warning, mbOK);
    try {
        try {
            TApplicationSettings::CreateInstance<TKioskApplicationSettings>();
        } catch (const std::exception &) {
            if (!RestoreSystemSettingsBackup())
                throw;
            TApplicationSettings::CreateInstance<TKioskApplicationSettings>();
        }
        THaendlerRepository::Instance();
        TArtikelRepository::Instance();
    } catch (const std::exception &e) {
        QString text = QStringLiteral("Fehler beim Einlesen der Konfigurationsdateien.\r\n\r\n") + ExceptionMessage(e);
        if (const auto *app = dynamic_cast<const ApplicationException *>(&e)) {
            QStringList chain;
            for (const auto &inner : app->InnerMessages())
                chain << inner.message;
            text += QStringLiteral("\r\n") + chain.join(QStringLiteral("\r\n"));
        }
        MessageDlg(text, TMsgDlgType::Error, mbOK);
        return false;
    }
    return true;
}

void TKioskStartup::LoadSystemSettingsFile(const QString &archive)
{
    TKioskSystemSettings settings;
    settings.SetArchivePathOverride(archive);
    settings.AfterConstruction();
}

bool TKioskStartup::RestoreSystemSettingsBackup()
{
    // An installed update that the station cannot load would stop every start:
    // the copy kept when it was installed takes its place.
    const QString system = QDir(TApplicationSettings::GetHomeDir()).filePath(QStringLiteral("system.zip"));
    const QString backup = TFileTools::LatestBackupName(system, QStringLiteral(".bak"));
    if (backup.isEmpty())
        return false;
    try {
        LoadSystemSettingsFile(system);
        return false;  // the system settings load: the failure lies elsewhere
    } catch (const std::exception &e) {
        LogWarning(QStringLiteral("System settings cannot be loaded: ") + ExceptionMessage(e));
    }
    try {
        LoadSystemSettingsFile(backup);
    } catch (const std::exception &e) {
        LogWarning(Format("The backup %s cannot be loaded either: %s", backup, ExceptionMessage(e)));
        return false;
    }
    const QString defect = TFileTools::FreeBackupName(system, QStringLiteral(".defect"));
    if (!QFile::rename(system, defect))
        return false;
    TFileTools::CopyFile(backup, system, false);
    LogWarning(Format("System settings restored from %s; the file that failed is kept as %s", backup, defect));
    MessageDlg(QStringLiteral("Die Systemeinstellungen konnten nicht geladen werden. Die vorherige Fassung wurde "
                              "wiederhergestellt."),
               TMsgDlgType::Warning, mbOK);
    return true;
}

bool TKioskStartup::CheckWorkingDirectory()
{
    const QString dir = TApplicationSettings::Instance().UserSettings().WorkingDirectory.GetDirectory();
    if (QFileInfo(dir).isDir() || QDir().mkpath(dir))
        return true;
    // OK goes on with the station (the dealer changes the folder in the settings,
    // Ctrl+Shift+F10); Cancel ends it so the cause can be mended.
    return MessageDlg(QStringLiteral("Das Arbeitsverzeichnis %1 ist nicht mehr vorhanden.\r\nDrücken Sie OK um die "
                                     "Verzeichnis Einstellungen zu ändern oder Abbrechen \r\num die Fehlerursache zu "
                                     "beheben.")
                          .arg(QDir::toNativeSeparators(dir)),
                      TMsgDlgType::Warning, mbOK | mbCancel)
        == mrOk;
}

TOnlineUpdateEnvironment TKioskStartup::OnlineUpdateEnvironment()
{
    TKioskApplicationSettings &settings = TKioskApplicationSettings::Instance();
    TOnlineUpdateEnvironment env;
    const TSystemSettings &system = settings.SystemSettings();
    env.serverHost = system.GetFirstServer().Host;
    env.versionPath = system.Urls().Version;
    env.systemPath = system.Urls().System;
    env.fileVersion = TApplicationSettings::GetFileVersion();
    env.distribution = settings.VersionSettings().Distribution;
    env.headOfficeNumber = settings.VersionSettings().Zentrale().Id;
    env.dealerNumber = settings.UserSettings().Haendler().Id;
    env.localSystemVersion = system.Version;
    env.updateDirectory = settings.GetUpdateDirectory();
    env.homeDirectory = TApplicationSettings::GetHomeDir();
    env.configureHttp = [](THttpClient &client) { TApplicationSettings::Instance().ConfigureHttp(client); };
    env.reloadSystemSettings = [] { TApplicationSettings::Instance().SystemSettings().Load(); };
    env.validateSystemSettings = [](const QString &archive) { LoadSystemSettingsFile(archive); };
    env.storeUpdateStamp = [] {
        TKioskApplicationSettings &s = TKioskApplicationSettings::Instance();
        s.GetUserSettings().GetInternetUserSettings().OnlineUpdateTimestamp = Services::Now();
        s.SaveUserSettings();
    };
    return env;
}

bool TKioskStartup::OnlineUpdateDue()
{
    const TKioskInternetUserSettings &internet =
        TKioskApplicationSettings::Instance().GetUserSettings().GetInternetUserSettings();
    if (!internet.OnlineUpdateActive)
        return false;
    const QDateTime today(Services::Now().date(), QTime(0, 0));
    return !internet.OnlineUpdateTimestamp.isValid() || today > internet.OnlineUpdateTimestamp;
}

void TKioskStartup::RunOnlineUpdate()
{
    TFrmKioskOnlineUpdate dialog(
        nullptr, {TOnlineUpdateTask::Connect, TOnlineUpdateTask::Check, TOnlineUpdateTask::SystemSettings},
        [] { return OnlineUpdateEnvironment(); });
    dialog.exec();
}

namespace {

// The station's widget style: buttons a finger presses carry no keyboard
// underlines in their captions ("&OK" shows "OK"; Alt+O still works).
class TKioskStyle : public QProxyStyle
{
public:
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        if (hint == QStyle::SH_UnderlineShortcut)
            return 0;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

} // namespace

void TKioskStartup::InstallServices()
{
    if (!dynamic_cast<TKioskStyle *>(QApplication::style()))
        QApplication::setStyle(new TKioskStyle);
    SkinEnvironment::SetScreenResolutionProvider([] { return TApplicationSettings::Instance().ScreenResolution; });
    TSkinGuiPaintbox::SetTouchScreenSource([] {
        return TApplicationSettings::HasInstance() && TKioskApplicationSettings::Instance().GetUserSettings().TouchScreen;
    });
    TFrmConfigPasswortDlg::SetChecker(
        {[] { return TKioskApplicationSettings::Instance().GetUserSettings().HasPassword(); },
         [](const QString &entry) { return TKioskApplicationSettings::Instance().GetUserSettings().CheckPassword(entry); }});
    TFrmHelp::SetFirstServerHostProvider(
        [] { return TApplicationSettings::Instance().SystemSettings().GetFirstServer().Host; });
    TFrmHelp::SetExternalHelpProvider([] { return TApplicationSettings::Instance().OsType == 4; });
    TOpenUrl::AddOwnFolder(TApplicationSettings::GetHomeDir());
    // The configuration opens the working folder; the queue's protocol and the
    // archive live in these folders too, wherever the dealer put them.
    try {
        TOpenUrl::AddOwnFolder(TApplicationSettings::Instance().UserSettings().WorkingDirectory.GetDirectory());
        const QString archiv = TAuftragArchiv::ConfiguredDirectory();
        if (!archiv.isEmpty())
            TOpenUrl::AddOwnFolder(archiv);
    } catch (const std::exception &e) {
        LogWarning(QStringLiteral("Working or archive folder not opened for the shell: ") + ExceptionMessage(e));
    }
    InstallSimulatedPrinters();
}

void TKioskStartup::InstallSimulatedPrinters()
{
    // A station without printers (the demo) prints into a folder: every job
    // becomes a PDF file there. The confirmation goes to the default queue, the
    // direct prints to the queues the dealer configured.
    std::unique_ptr<TSimulatedPrinterService> service = SimulatedPrintersFromEnvironment();
    if (!service)
        return;
    for (const TKioskDirektDruckPrinter &p :
         TKioskApplicationSettings::Instance().GetUserSettings().DirektDruck.Printers) {
        QString name = p.PrinterName.simplified();
        name.replace(u' ', u'-');
        if (!name.isEmpty())
            service->QueueList.push_back({name, p.PrinterName, false});
    }
    Services::SetPrinterService(std::move(service));
    LogInfo(QStringLiteral("Printers are simulated: every print goes as a PDF file into ")
            + qEnvironmentVariable("PELVARO_SIMULATED_PRINTERS"));
}

bool TKioskStartup::Prepare()
{
    QApplication::setApplicationName(QStringLiteral("Pelvaro"));
    QApplication::setApplicationDisplayName(QStringLiteral("Pelvaro"));

    if (!CreateInstanceMutex(QStringLiteral("Pelvaro")) || !CreateInstanceMutex(QStringLiteral("TessavoOrvanel"))) {
        MessageDlg(QStringLiteral("Das Programm läuft bereits."), TMsgDlgType::Warning, mbOK);
        return false;
    }

    TFrmMain::PrefetchFirstScreen();
    TLogFile::Instance().CleanUp();

    m_options = TStartupOptions::Parse(m_ownArguments ? m_arguments : QApplication::arguments().mid(1));
    if (m_options.debug)
        TLogFile::Instance().SetDebugEnabled(true);

    if (!m_options.skipRegistry && !RepairRegistry())
        return false;
    if (!CheckAndLoadSettings())
        return false;
    TApplicationSettings &settings = TApplicationSettings::Instance();
    settings.FinishSimulation = m_options.finishSimulation;
    if (!m_options.resolution.isEmpty()) {
        settings.ScreenResolution.SetAsString(m_options.resolution);
        LogInfo(QStringLiteral("Overriding Screen Resolution %1").arg(settings.ScreenResolution.GetAsString()));
    }
    InstallServices();
    m_servicesInstalled = true;
    // A move of the working directory that a crash broke off is finished or
    // undone before anything uses the folder.
    RunLogged(QStringLiteral("TKioskStartup.FinishInterruptedMove"),
              [&] { TApplicationWorkingDirectoryChanger::FinishInterruptedMove(settings.UserSettings()); });
    if (!CheckWorkingDirectory())
        return false;
    // After a crash, a hang or a kill the last order's files are kept aside
    // before the first screen's clean-up empties the temp folder.
    TStationRecovery::RecoverAfterAbnormalEnd();
    const bool updateDue = OnlineUpdateDue();

    m_mainWindow = std::make_unique<TFrmMain>();
    try {
        m_mainWindow->FormCreate();
    } catch (const EAbort &) {
        // No dealer number: the message loop ends as soon as it runs, and the
        // window of a station that ends is never shown.
        m_ending = true;
    }
    // The daily online update waits for the first screen, so the station shows
    // itself at once; its modal dialog then holds the first screen until the
    // update ended, before any order starts.
    if (updateDue && !m_ending)
        m_mainWindow->SetAfterFirstScreen([] { RunOnlineUpdate(); });
    m_keyboard = std::make_unique<TFrmVirtualKeyboard>();

    const QFileInfo program(Platform::ProgramFilePath());
    // The supervisor hands on how the last run ended (a kill from outside
    // leaves no line of its own); the station's own children do not inherit it.
    const QString lastEnd = qEnvironmentVariable("PELVARO_LAST_END");
    qunsetenv("PELVARO_LAST_END");
    LogInfo(QStringLiteral("Starting Pelvaro ") + TApplicationSettings::GetFileVersion() + u'('
            + QLocale::system().toString(program.lastModified(), QLocale::ShortFormat) + u')'
            + (lastEnd.isEmpty() ? QString() : QStringLiteral(" after the last run ended by ") + lastEnd));
    return true;
}

void TKioskStartup::ShowMainWindow()
{
    // The pages lay themselves out for the window's size when they are first
    // shown, so the window has its final size before it appears.
    const TScreenResolution &res = TApplicationSettings::Instance().ScreenResolution;
    if (!m_options.resolution.isEmpty() && res.IsAssigned()) {
        m_mainWindow->resize(res.Width(), res.Height());
        m_mainWindow->show();
    } else {
        if (QScreen *screen = QGuiApplication::primaryScreen())
            m_mainWindow->setGeometry(screen->geometry());
        m_mainWindow->showFullScreen();
    }
}

int TKioskStartup::Run(QApplication &app)
{
    // A crash, in the station or in a plug-in it runs, is logged with what ran.
    StationWatch::InstallCrashHandler();
    if (!Prepare())
        return 0;
    if (!m_ending) {
        // Media inserted into the station's drives move the first screens on.
        TMediaEvents::Instance().StartSystemSources();
        ShowMainWindow();
    }
    BeginWatchedRun();
    const int result = app.exec();
    EndWatchedRun();
    return result;
}

void TKioskStartup::BeginWatchedRun()
{
    // From here on an end other than the message loop's marks the run as
    // abnormal: the next start keeps its order files aside.
    TStationRecovery::MarkRunning();
    StationWatch::InstallStopHandler(&StopFromOutside);
    StationWatch::StartWatchdog(StationWatch::ConfiguredWatchdogSeconds());
}

void TKioskStartup::EndWatchedRun()
{
    StationWatch::StopWatchdog();
    StationWatch::NotifySupervisor("STOPPING=1");
    // After a stop from outside the marker names it and stays: the next start
    // keeps a design in progress aside for its card.
    if (StationWatch::StopRequested())
        LogInfo(QStringLiteral("The station ends after a stop from outside"));
    else
        TStationRecovery::MarkEnded();
}

void TKioskStartup::StopFromOutside()
{
    // Noted first: however the rest goes, the next start handles a design in
    // progress as after an abnormal end.
    TStationRecovery::MarkStopped();
    StationWatch::EndWithin(kStopSeconds);
    // A design plug-in's wizard closes without its questions and keeps its autosave.
    TPluginRunner::StopRunning();
    // Every event loop of the thread ends, a box waiting for a tap with it
    // (the host's or a plug-in's), and a loop begun from now on returns at
    // once: no page or dialog is asked whether it may close.
    QCoreApplication::exit(0);
}

TFrmMain *TKioskStartup::MainWindow() const
{
    return m_mainWindow.get();
}

TFrmVirtualKeyboard *TKioskStartup::Keyboard() const
{
    return m_keyboard.get();
}

} // namespace pelvaro
