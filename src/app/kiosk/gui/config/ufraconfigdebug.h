#pragma once

// The troubleshooting tab: detailed logging, opening today's log file and the
// support request.

#include <QWidget>

class QCheckBox;
class QPushButton;

namespace pelvaro {

class TKioskUserSettings;

class TFraConfigDebug : public QWidget
{
    Q_OBJECT
public:
    explicit TFraConfigDebug(QWidget *parent = nullptr);

    void LoadSettings(const TKioskUserSettings &settings);
    void SaveSettings(TKioskUserSettings &settings) const;
    void ValidateSettings() {}
    void UpdateControlState() {}
    // After the settings were written: debug logging follows the box (logging
    // switched on by the command line stays on when both are off).
    void ApplyLogging(bool wasOn) const;

    void btnLogdateiOeffnenClick();
    void btnSupportanfrageClick();

    QCheckBox *chkDebugLog = nullptr;
    QPushButton *btnLogdateiOeffnen = nullptr;
    QPushButton *btnSupportanfrage = nullptr;
};

} // namespace pelvaro
