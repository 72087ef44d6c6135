#pragma once

// The station's own settings file "user.zip": how orders leave the station,
// the internet transfer set-up with its proxies, the disc recorder, the
// directory export, the Adobe RGB test result, the working directory, the
// plug-ins' settings and two switches. The edition adds its own elements.

#include "unotifyeventlist.h"
#include "upluginsusersettings.h"
#include "usettings.h"
#include "uworkingdirectory.h"
#include "system/net/uhttpclient.h"

#include <QString>
#include <cstdint>
#include <memory>

namespace pelvaro {

class THaendler;

enum TInternetUserSettingsProtocol : std::uint8_t { ipFtp = 0, ipHttp = 1 };

// The FTP client's proxy: type 0-9 in the client library's order (none,
// USER user@site, SITE site, OPEN site, USER user@proxy, transparent,
// user/host/firewall id, Novell BorderManager, HTTP proxy with FTP, custom).
struct TFtpProxySettings
{
    int Type = 0;
    QString Host;
    int Port = 0;
    QString UserName;
    QString Password;
};

class TInternetUserSettings
{
public:
    TInternetUserSettings() = default;
    virtual ~TInternetUserSettings() = default;
    virtual QString ClassName() const { return QStringLiteral("TInternetUserSettings"); }

    // Reads and writes the "internet" element; every child is required.
    virtual void Load(const pugi::xml_node &internet);
    virtual void Save(const pugi::xml_node &internet);

    TInternetUserSettingsProtocol Protocol = ipHttp;
    bool FtpProxyActive = false;
    TFtpProxySettings FtpProxy;
    bool HttpProxyActive = false;
    THttpProxy HttpProxy; // copied into HTTP clients by ConfigureHttp
    bool PassiveFtp = false;
    bool ImageUploadOptimization = false;
    std::uint8_t UploadVerification = 0; // 0 none, 1 existence, 2 file size
};

struct TRecorderUserSettings
{
    QString Name;
    bool TestWrite = false;
    std::int64_t MediaSize = 0;
    bool UseExternalAspi = false;
    void LoadFromXml(const pugi::xml_node &root);
    void SaveToXml(const pugi::xml_node &root) const;
};

enum TDirectoryExportDirectorySelection : std::uint8_t { dsOrderData = 0, dsUserDefined = 1, dsAutomatic = 2 };

struct TDirectoryExportUserSettings
{
    QString Directory;
    bool ImageUploadOptimization = false;
    bool Encryption = false;
    TDirectoryExportDirectorySelection DirectorySelection = dsOrderData;
    void LoadFromXml(const pugi::xml_node &root);
    void SaveToXml(const pugi::xml_node &root) const;
};

struct TAdobeRgbUserSettings
{
    bool HasTested = false;
    bool Passed = false;
    bool Deactivated = false;
    bool IsActive() const { return HasTested && Passed && !Deactivated; }
    void LoadFromXml(const pugi::xml_node &root);
    void SaveToXml(const pugi::xml_node &root) const;
};

class TUserSettings : public TSettings
{
public:
    enum TransportMedia : std::uint8_t { tmDisc = 0, tmInternet = 1, tmDirectory = 2 };

    TUserSettings();
    ~TUserSettings() override;

    QString ClassName() const override { return QStringLiteral("TUserSettings"); }
    QString FileName() const override { return StaticFileName(); }
    static QString StaticFileName() { return QStringLiteral("user.zip"); }
    bool StoredInHomeDir() const override { return true; }
    void LoadFromXml(pugi::xml_document &doc) override;
    void SaveToXml(pugi::xml_document &doc) override;

    // The class of the internet part; the edition returns its own.
    virtual std::unique_ptr<TInternetUserSettings> CreateInternetUserSettings() const;
    // The mail address the voucher and card checks send: "notavailable".
    virtual QString GetUserMail() const { return QStringLiteral("notavailable"); }
    // Base: raises "%s.GetSenderCountry: not supported".
    virtual QString GetSenderCountry() const;

    // Reads the file again (a plug-in may have saved it).
    void Reload() { Load(); }
    // Copies the dealer (or clears it) and notifies the dealer listeners.
    void SetHaendler(const THaendler *dealer);

    TransportMedia Transportmedia = tmDisc;
    THaendler &Haendler() const { return *m_haendler; }
    TNotifyEventList HaendlerListeners;
    TRecorderUserSettings Recorder;
    TDirectoryExportUserSettings DirectoryExport;
    bool ForceTermination = false;
    TWorkingDirectoryUserSettings WorkingDirectory;
    TPluginsUserSettings Plugins;
    bool DebugLog = false;
    TAdobeRgbUserSettings AdobeRgb;
    // Created on first use through CreateInternetUserSettings.
    TInternetUserSettings &Internet() const;

private:
    std::unique_ptr<THaendler> m_haendler;
    mutable std::unique_ptr<TInternetUserSettings> m_internet;
};

} // namespace pelvaro
