#pragma once

// The station edition's part of "user.zip": configuration password, the
// station's dealer, source drives, order confirmation with barcodes, direct
// printing, product-line switches, order archive, upload mode, voucher and
// touch-screen switches, and the online-update state. Older files are brought
// up to date in dated steps when they are loaded.

#include "ukiosksystemsettings.h"
#include "unotifyeventlist.h"
#include "uusersettings.h"

#include <QDateTime>
#include <memory>
#include <vector>

namespace pelvaro {

class TKioskInternetUserSettings : public TInternetUserSettings
{
public:
    QString ClassName() const override { return QStringLiteral("TKioskInternetUserSettings"); }
    void Load(const pugi::xml_node &internet) override;
    void Save(const pugi::xml_node &internet) override;

    bool OnlineUpdateActive = false;
    QDateTime OnlineUpdateTimestamp; // null = never
};

class TDriveConfig
{
public:
    QString Name; // drive or folder path
    TDriveType DriveType;
    void Assign(const TDriveConfig &other) { *this = other; }
    // Copies the given type; nullptr leaves the current one.
    void SetDriveType(const TDriveType *type)
    {
        if (type)
            DriveType.Assign(*type);
    }
};

struct TKioskDirektDruckPrinter
{
    TKioskDirektDruckPrinter(QString format, QString printerName)
        : Format(std::move(format)), PrinterName(std::move(printerName))
    {
    }
    QString Format; // "<w>x<h>"
    QString PrinterName;
};

class TKioskDirektDruckUserSettings
{
public:
    bool Active = false;
    // The direct-print code as a salted hash (see PasswordHash); compare with CheckCode.
    QString Code;
    std::vector<TKioskDirektDruckPrinter> Printers;
    int Interval = 0;
    int Retries = 0;
    int Count = 0;

    // The last entry whose format equals ignoring case, or nullptr.
    const TKioskDirektDruckPrinter *FindPrinter(const QString &format) const;
    // Replaces printerName by the printer of "<width>x<height>" when one is set.
    void GetPrinterName(int width, int height, QString &printerName) const;
    void SetCode(const QString &plain);
    bool CheckCode(const QString &entered) const;
};

struct TKioskBarcodeUserSettings
{
    bool Position = false;
    QString Prefix;
    bool Summary = false;
};

struct TKioskAuftragsbestaetigungSettings
{
    int Copies = 0;
    std::uint8_t Format = 0; // 0 A4 sheet, 1 receipt 8 cm wide ("BON8")
};

struct TKioskAuftragArchivSettings
{
    bool Active = false;
    int KeepDays = 0;
    QString Directory;
};

class TKioskUserSettings : public TUserSettings
{
public:
    TKioskUserSettings();
    ~TKioskUserSettings() override;

    QString ClassName() const override { return QStringLiteral("TKioskUserSettings"); }
    void LoadFromXml(pugi::xml_document &doc) override;
    void SaveToXml(pugi::xml_document &doc) override;
    void Upgrade(pugi::xml_document &doc, bool &changed) override;
    std::unique_ptr<TInternetUserSettings> CreateInternetUserSettings() const override;
    QString GetSenderCountry() const override { return QStringLiteral("AT"); }

    // Each drive gets a copy of the system's drive type of its type id, or the
    // empty drive type when the system does not know it.
    void UpdateDriveTypes(const TKioskSystemSettings &system);
    bool HasDriveConfig(QChar driveLetter) const;
    TKioskInternetUserSettings &GetInternetUserSettings() const;
    void SaveDirektDruckPrinters(const pugi::xml_node &printers) const;

    // The configuration password. Stored as a salted hash; an older file's plain
    // value is hashed when the file is loaded and written back at once.
    bool HasPassword() const { return !Password.isEmpty(); }
    // True without a password, or when the entered text matches.
    bool CheckPassword(const QString &entered) const;
    void SetPassword(const QString &plain);

    std::vector<TDriveConfig> Drives;
    QString Password; // the stored hash
    TNotifyEventList DriveListeners;
    TKioskDirektDruckUserSettings DirektDruck;
    bool UploadDirect = false;
    int UploadLimit = 0;
    bool Vouchers = false;
    bool UploadQueue = false;
    TKioskBarcodeUserSettings Barcode;
    TKioskAuftragsbestaetigungSettings Auftragsbestaetigung;
    TKioskAuftragArchivSettings Archiv;
    bool TarrowinActive = false;
    bool TarrmekActive = false;
    bool TouchScreen = false;

    // The dated upgrade steps, oldest first (for tests and the log).
    static QStringList UpgradeSteps();
};

} // namespace pelvaro
