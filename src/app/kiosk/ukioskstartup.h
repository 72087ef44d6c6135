#pragma once

// The program block of the station: decides whether the station may start,
// prepares registry, settings and working directory, runs the daily settings
// update, opens the main window and runs the message loop.

#include "ustartupoptions.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <thread>

class QApplication;

namespace pelvaro {

class TFrmMain;
class TFrmVirtualKeyboard;
struct TOnlineUpdateEnvironment;

class TKioskStartup
{
public:
    TKioskStartup();
    ~TKioskStartup();

    // Every step up to the start line in the log; false when the station must
    // end (the reason was shown already).
    bool Prepare();
    // Shows the main window (full screen, or the "-resolution" size).
    void ShowMainWindow();
    // Prepare, show, message loop; returns the process exit code.
    int Run(QApplication &app);
    // Around the message loop: the run marker, the stop signals and the
    // watchdog (system/platform/ustationwatch.h, business/workdir/ustationrecovery.h);
    // EndWatchedRun after a normal end of the loop only.
    void BeginWatchedRun();
    void EndWatchedRun();
    // A stop from outside (SIGTERM, SIGINT, SIGHUP; a second one changes
    // nothing): asks nobody. The marker notes the stop, a running design
    // plug-in is asked to stop (its design stays for its card, as after an
    // abnormal end), every event loop ends, and the station ends normally;
    // when it has not ended kStopSeconds later it is ended (a normal end too).
    static void StopFromOutside();
    static constexpr int kStopSeconds = 8;

    static bool CreateInstanceMutex(const QString &name);
    bool RepairRegistry();
    bool CheckAndLoadSettings();
    // Loads a system settings archive the way the settings root would; raises when it cannot.
    static void LoadSystemSettingsFile(const QString &archive);
    // When system.zip fails to load and its latest ".bak" loads, moves the failed
    // file aside (".defect") and puts the backup in its place. True when it did.
    static bool RestoreSystemSettingsBackup();
    bool CheckWorkingDirectory();
    static bool OnlineUpdateDue();
    static void RunOnlineUpdate();
    static TOnlineUpdateEnvironment OnlineUpdateEnvironment();
    // The services that read the settings: password check, help, skin resolution.
    static void InstallServices();
    // PELVARO_SIMULATED_PRINTERS=<folder>: every print becomes a PDF file there.
    static void InstallSimulatedPrinters();

    // The command line to read instead of the process's own (parameters 1..n).
    void SetArguments(const QStringList &parameters) { m_arguments = parameters; m_ownArguments = true; }
    const TStartupOptions &Options() const { return m_options; }
    TFrmMain *MainWindow() const;
    TFrmVirtualKeyboard *Keyboard() const;

private:
    TStartupOptions m_options;
    QStringList m_arguments;
    bool m_ownArguments = false;
    bool m_ending = false; // the main window asked the application to end
    bool m_servicesInstalled = false; // the screen size is read from this start's settings
    std::unique_ptr<TFrmMain> m_mainWindow;
    std::unique_ptr<TFrmVirtualKeyboard> m_keyboard;
    std::thread m_registryRepair; // the folder values, written beside the start-up
};

} // namespace pelvaro
