/*
 * Offers the switch for detailed logging, a button that opens the log file and one that opens the
 * support dialog. The checkbox carries the setting between LoadSettings and SaveSettings, and
 * neither of them touches the running log. ApplyLogging does that, comparing the box with the
 * value the setting had before, which the caller has to remember and pass in.
 */
#include "ufraconfigdebug.h"

#include "uconfiglook.h"
#include "app/kiosk/gui/ufrmsupportkioskdlg.h"
#include "business/settings/ukioskusersettings.h"
#include "system/platform/uopenurl.h"
#include "system/ucursorsetter.h"
#include "system/uexceptionhandler.h"
#include "system/ulogfile.h"

#include <QCheckBox>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace pelvaro {

TFraConfigDebug::TFraConfigDebug(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FraConfigDebug"));
    auto *layout = new QVBoxLayout(this);
    chkDebugLog = new QCheckBox;
    chkDebugLog->setObjectName(QStringLiteral("chkDebugLog"));
    // QCheckBox does not break its text over lines, so the box is created without text and the
    // long label goes to WrappedCheckBox.
    layout->addWidget(ConfigLook::WrappedCheckBox(chkDebugLog, QStringLiteral("Detaillierte Protokollierung - aktivieren Sie "
                                                                           "diese Option um im Fehlerfall mehr Informationen "
                                                                           "an unseren Support senden zu können.")));
    btnLogdateiOeffnen = new QPushButton(QStringLiteral("Logdatei öffnen"));
    btnLogdateiOeffnen->setObjectName(QStringLiteral("btnLogdateiOeffnen"));
    btnSupportanfrage = new QPushButton(QStringLiteral("Supportanfrage"));
    btnSupportanfrage->setObjectName(QStringLiteral("btnSupportanfrage"));
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btnLogdateiOeffnen);
    buttons->addWidget(btnSupportanfrage);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    layout->addStretch(1);
    connect(btnLogdateiOeffnen, &QPushButton::clicked, this, [this] { RunGuarded([this] { btnLogdateiOeffnenClick(); }); });
    connect(btnSupportanfrage, &QPushButton::clicked, this, [this] { RunGuarded([this] { btnSupportanfrageClick(); }); });
}

void TFraConfigDebug::LoadSettings(const TKioskUserSettings &settings)
{
    chkDebugLog->setChecked(settings.DebugLog);
}

void TFraConfigDebug::SaveSettings(TKioskUserSettings &settings) const
{
    settings.DebugLog = chkDebugLog->isChecked();
}

void TFraConfigDebug::ApplyLogging(bool wasOn) const
{
    TLogFile &log = TLogFile::Instance();
    // If the setting was on and the box is now clear, logging stops. If the box is ticked, the
    // second test starts logging only when it is not running yet.
    if (wasOn && !chkDebugLog->isChecked())
        log.SetDebugEnabled(false);
    else if (!log.DebugEnabled() && chkDebugLog->isChecked())
        log.SetDebugEnabled(true);
}

void TFraConfigDebug::btnLogdateiOeffnenClick()
{
    const auto cursor = TCursorSetter::Create();
    const QString path = TLogFile::Instance().GetFileName();
    // Logged before the call, so the attempt is on record even if opening fails.
    LogDebug(QStringLiteral("Opening log file ") + path);
    TOpenUrl::Open(QUrl::fromLocalFile(path));
}

void TFraConfigDebug::btnSupportanfrageClick()
{
    TFrmSupportKioskDlg dlg(window());
    dlg.Initialize();
    // exec returns only when the dialog is closed, so the dialog can live on the stack.
    dlg.exec();
}

} // namespace pelvaro
