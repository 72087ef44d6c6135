#include "ukioskstartup.h"

#include "ukioskregistrypatcher.h"
#include "gui/ufrmvirtualkeyboard.h"
#include "gui/umessagedlg.h"
#include "system/pelvaro_version.h"
#include "system/uexception.h"
#include "system/ufiletools.h"
#include "system/uinstancemutex.h"
#include "system/ulogfile.h"
#include "system/uplatform.h"

#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QMainWindow>

namespace pelvaro {

TKioskStartup::TKioskStartup() = default;
TKioskStartup::~TKioskStartup() = default;

bool TKioskStartup::CreateInstanceMutex(const QString &name)
{
    return TInstanceMutex::CreateInstanceMutex(name);
}

bool TKioskStartup::RepairRegistry()
{
    try {
        TKioskRegistryPatcher patcher;
        patcher.Execute();
        return true;
    } catch (const std::exception &e) {
        MessageDlg(ExceptionMessage(e), TMsgDlgType::Warning, mbOK);
        return false;
    }
}

bool TKioskStartup::CheckAndLoadSettings()
{
    TFileTools::ForceDirectories(Platform::HomeDir());
    return true;
}

bool TKioskStartup::CheckWorkingDirectory()
{
    return true;
}

void TKioskStartup::RunOnlineUpdate() {}

int TKioskStartup::Run(QApplication &app)
{
    QApplication::setApplicationName(QStringLiteral("Pelvaro"));
    QApplication::setApplicationDisplayName(QStringLiteral("Pelvaro"));

    if (!CreateInstanceMutex(QStringLiteral("Pelvaro")) || !CreateInstanceMutex(QStringLiteral("TessavoOrvanel"))) {
        MessageDlg(QStringLiteral("Das Programm läuft bereits."), TMsgDlgType::Warning, mbOK);
        return 0;
    }

    TLogFile::Instance().CleanUp();

    m_options = TStartupOptions::Parse(QApplication::arguments().mid(1));
    if (m_options.debug)
        TLogFile::Instance().SetDebugEnabled(true);

    if (!m_options.skipRegistry && !RepairRegistry())
        return 0;

    if (!CheckAndLoadSettings())
        return 0;
    if (!CheckWorkingDirectory())
        return 0;

    auto *window = new QMainWindow;
    window->setWindowTitle(QStringLiteral("Pelvaro"));
    auto *label = new QLabel(QStringLiteral("Pelvaro"), window);
    label->setAlignment(Qt::AlignCenter);
    window->setCentralWidget(label);
    m_mainWindow.reset(window);
    window->showMaximized();

    m_keyboard = std::make_unique<TFrmVirtualKeyboard>();

    const QFileInfo program(Platform::ProgramFilePath());
    LogInfo(QStringLiteral("Starting Pelvaro ") + TFileTools::GetFileVersion(program.filePath()) + u'('
            + QLocale::system().toString(program.lastModified(), QLocale::ShortFormat) + u')');
    return app.exec();
}

} // namespace pelvaro
