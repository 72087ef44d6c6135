#pragma once

// The program block of the station: decides whether the station may start,
// prepares settings, registry and working directory, runs the daily settings
// update, opens the main window and runs the message loop.

#include "ustartupoptions.h"

#include <QString>
#include <memory>

class QApplication;
class QWidget;

namespace pelvaro {

class TKioskStartup
{
public:
    TKioskStartup();
    ~TKioskStartup();

    // Runs every step; returns the process exit code.
    int Run(QApplication &app);

    static bool CreateInstanceMutex(const QString &name);
    bool RepairRegistry();
    bool CheckAndLoadSettings();
    bool CheckWorkingDirectory();
    void RunOnlineUpdate();

    const TStartupOptions &Options() const { return m_options; }

private:
    TStartupOptions m_options;
    std::unique_ptr<QWidget> m_mainWindow;
    std::unique_ptr<QWidget> m_keyboard;
};

} // namespace pelvaro
