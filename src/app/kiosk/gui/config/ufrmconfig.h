#pragma once

// "Einstellungen": the dealer's set-up of the station in one modal dialog. It
// edits "user.zip" and the article master on copies: OK checks every page,
// writes both files from the copies and only then lets the station take the new
// values over; a failed OK changes nothing and Cancel drops every edit. Moving
// or changing the working directory (its tab) and what the plug-in and support
// dialogs do are written at once.

#include <QDialog>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTableView;
class QWidget;

namespace pelvaro {

class TAuftrag;
class TDriveConfig;
class TDriveGridAdapter;
class TFraConfigArtikel;
class TFraConfigDebug;
class TFraConfigDirectories;
class TFraConfigDirektDruck;
class TFraConfigInternet;
class TKioskUserSettings;
class TMCDBurner;

class TFrmConfig : public QDialog
{
    Q_OBJECT
public:
    // burner: the burn screen's (device list, compatibility check); may be nullptr.
    TFrmConfig(QWidget *owner, TMCDBurner *burner);
    ~TFrmConfig() override;

    // The order open in the station (may be nullptr); before showing.
    void SetAuftrag(const TAuftrag *auftrag);

    void LoadSettings();
    void UpdateControlState();
    // Raises (Exception for an error, EAbort after a warning) at the first failure.
    void ValidateSettings();
    // Writes the copies, then takes them over; raises with nothing changed.
    void SaveSettings();

    void btnOKClick();
    void btnDriveNewClick();
    void btnDriveDeleteClick();
    void btnUpdateCenterClick();
    void cbxDeviceChange();
    // Appends a drive entry named after the letter with an empty type.
    void AddDrive(const QString &letter);

    const std::vector<TDriveConfig> &DriveList() const;
    TDriveGridAdapter *DriveAdapter() const { return m_driveAdapter; }
    bool PasswordTyped() const { return m_passwordTyped; }

    QTabWidget *pcConfig = nullptr;
    QWidget *tsHaendler = nullptr;
    QWidget *tsArtikel = nullptr;
    QWidget *tsSystem = nullptr;
    QWidget *tsDruck = nullptr;
    QWidget *tsUebertragung = nullptr;
    QWidget *tsVerzeichnis = nullptr;
    QWidget *tsFehlerbehebung = nullptr;
    QWidget *tsInfo = nullptr;

    QLineEdit *edtHaendlerNr = nullptr;
    QLineEdit *edtFiliale = nullptr;
    QLineEdit *edtPasswort = nullptr;
    QLabel *lblWiederholung = nullptr;
    QLineEdit *edtWiederholung = nullptr;

    QTableView *grdDrives = nullptr;
    QPushButton *btnDriveNew = nullptr;
    QPushButton *btnDriveDelete = nullptr;
    QCheckBox *chkDirektDruck = nullptr;
    QCheckBox *chkTarrmek = nullptr;
    QCheckBox *chkTarrowin = nullptr;
    QCheckBox *chkUploadAktiv = nullptr;
    QLineEdit *edtUploadLimit = nullptr;
    QCheckBox *chkUploadQueue = nullptr;
    QCheckBox *chkArchivAktiv = nullptr;
    QLineEdit *edtArchivTage = nullptr;
    QLineEdit *edtArchivVerzeichnis = nullptr;
    QCheckBox *chkGutscheine = nullptr;
    QCheckBox *chkTouchscreen = nullptr;
    QPushButton *btnUpdateCenter = nullptr;

    QComboBox *cbxFormat = nullptr;
    QLineEdit *edtExemplare = nullptr;
    QCheckBox *chkBarcodePositionen = nullptr;
    QCheckBox *chkBarcodeGesamt = nullptr;
    QLineEdit *edtBarcodePrefix = nullptr;

    QRadioButton *rbBrenner = nullptr;
    QRadioButton *rbInternet = nullptr;
    QRadioButton *rbVerzeichnis = nullptr;
    QWidget *grpBrenner = nullptr;
    QWidget *grpInternet = nullptr;
    QWidget *grpVerzeichnis = nullptr;
    QComboBox *cbxDevice = nullptr;
    QCheckBox *chkExtAspi = nullptr;
    QLineEdit *edtExportVerzeichnis = nullptr;
    QCheckBox *chkExportOptimierung = nullptr;
    QCheckBox *chkOnlineUpdate = nullptr;

    QLabel *lblVersion = nullptr;
    QLabel *lblDistribution = nullptr;
    QLabel *lblHomepage = nullptr;

    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;

    TFraConfigArtikel *FraConfigArtikel = nullptr;
    TFraConfigDirektDruck *FraConfigDirektDruck = nullptr;
    TFraConfigInternet *FraConfigInternet = nullptr;
    TFraConfigDirectories *FraConfigDirectories = nullptr;
    TFraConfigDebug *FraConfigDebug = nullptr;

private:
    void BuildHaendler();
    void BuildSystem();
    void BuildDruck();
    void BuildUebertragung();
    void BuildInfo();
    // Writes the controls into a copy of the user settings.
    void SaveInto(TKioskUserSettings &target) const;
    static void Fail(QWidget *control, const QString &message);
    QString DefaultArchivDirectory() const;

    TMCDBurner *m_burner = nullptr;
    const TAuftrag *m_auftrag = nullptr;
    std::unique_ptr<std::vector<TDriveConfig>> m_drives;
    TDriveGridAdapter *m_driveAdapter = nullptr;
    bool m_passwordTyped = false;
    QString m_archivLoaded; // the archive folder as shown after loading
};

} // namespace pelvaro
