#pragma once

// The root of all settings and the program-wide service object. One instance
// per process (the station creates its edition, a plug-in its own descendant),
// created once at start-up with CreateInstance<T>(). It creates and owns the
// user, system and version settings through factories an edition overrides,
// and answers where things live, how HTTP clients are set up, and which
// formats the files use.

#include "uauftragfilenamenummernkreis.h"
#include "system/platform/uscreenresolution.h"

#include <QString>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>

namespace pelvaro {

class TUserSettings;
class TSystemSettings;
class TVersionSettings;
class TAuftragDscWriter;
class TAuftrag;
class THttpClient;

// The number and date format of the files and requests.
struct TFormatSettings
{
    QChar ThousandSeparator = u'.';
    QChar DecimalSeparator = u',';
    QString ShortDateFormat = QStringLiteral("dd.mm.yyyy");
    QChar DateSeparator = u'.';
    QChar TimeSeparator = u':';
    QString ShortTimeFormat = QStringLiteral("hh:nn:ss");
};

class TApplicationSettings
{
public:
    virtual ~TApplicationSettings();
    TApplicationSettings(const TApplicationSettings &) = delete;
    TApplicationSettings &operator=(const TApplicationSettings &) = delete;

    // Creates the instance of class T (construction, then Initialize, which reads
    // the three settings files) and keeps it. A failure leaves no instance.
    // Descendants keep their constructor protected and befriend this class.
    template <class T>
    static T &CreateInstance()
    {
        std::unique_ptr<T> created(new T());
        static_cast<TApplicationSettings *>(created.get())->Initialize();
        T &ref = *created;
        SetInstance(std::move(created));
        return ref;
    }
    // Raises "TApplicationSettings.Instance: Not yet initialized".
    static TApplicationSettings &Instance();
    static bool HasInstance();
    // Frees the instance (program end; tests).
    static void FreeInstance();

    virtual QString ClassName() const { return QStringLiteral("TApplicationSettings"); }

    // The class factories; the base raises "Unsupported method: TApplicationSettings.<x>Class".
    virtual std::unique_ptr<TUserSettings> UserSettingsClass() const;
    virtual std::unique_ptr<TSystemSettings> SystemSettingsClass() const;
    virtual std::unique_ptr<TVersionSettings> VersionSettingsClass() const;

    // The home directory without trailing separator (see Platform::HomeDir).
    static QString GetHomeDir();

    // The writer of the order description file. Empty until the order files
    // provide one; callers then fall back to their default writer.
    using TAuftragDscWriterFactory = std::function<std::unique_ptr<TAuftragDscWriter>(TAuftrag &order)>;
    virtual TAuftragDscWriterFactory GetAuftragDscWriterClass() const;

    // Log dump, then the error dialog (kind 1 warning, else error).
    virtual void HandleException(const QString &message, const std::exception &e, int kind, bool details);
    // The application-wide handler: empty message, kind 0, details offered.
    void AppException(const std::exception &e);
    // "Exception dump begin" ... "Exception dump end" at level Error; never raises.
    static void LogException(const QString &message, const std::exception &e) noexcept;

    // The working directory's "temp" and "update" folders, with trailing separator.
    QString GetTempDirectory() const;
    QString GetUpdateDirectory() const;
    static QString GetArtikelDirectory();
    static QString GetApplicationDirectory();
    static QString GetFileVersion();
    // The password of the order archives (from the keys file).
    static QString GetAuftragExportPassword();
    static TFormatSettings FormatSettings();

    // Time-outs from the system settings (0 means 5000 ms), the proxy from the user
    // settings when it is active (else none).
    THttpClient &ConfigureHttp(THttpClient &client) const;
    // The same on a new client, which the caller owns.
    std::unique_ptr<THttpClient> ConfigureHttp() const;

    // state 0 begun, 1 progress (value in percent), 2 ended.
    using TProgressEvent = std::function<void(TApplicationSettings *sender, int state, int value)>;
    TProgressEvent OnProgress;
    void DoProgress(int state, int value);

    // Window ghosting does not exist here; kept so callers read alike.
    void DisableGhosting() {}
    // The screen saver belongs to the desktop session; nothing to switch here.
    void DisableScreenSaver();

    bool FinishSimulation = false;
    TScreenResolution ScreenResolution;
    TAuftragFilenameNummernkreis AuftragFilenameNummernkreis;
    std::uint8_t OsType = 0;

    TUserSettings &UserSettings() const { return *m_userSettings; }
    TSystemSettings &SystemSettings() const { return *m_systemSettings; }
    TVersionSettings &VersionSettings() const { return *m_versionSettings; }

protected:
    TApplicationSettings();
    // The construction steps that need the virtual factories.
    virtual void Initialize();

private:
    static void SetInstance(std::unique_ptr<TApplicationSettings> instance);

    std::unique_ptr<TUserSettings> m_userSettings;
    std::unique_ptr<TSystemSettings> m_systemSettings;
    std::unique_ptr<TVersionSettings> m_versionSettings;
    bool m_dpiProviderSet = false;
};

} // namespace pelvaro
