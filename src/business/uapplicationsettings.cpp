/*
 * Keeps the one settings root of the program and fills it. Initialize obtains the user, system and
 * version settings from three factory methods whose base versions throw, so a derived class has to
 * supply them; it then prepares the screen size, the image helpers and the folders open to
 * deletion. The directory methods and ConfigureHttp read those settings objects, so Initialize has
 * to come first. Code elsewhere reaches the root through Instance, which raises while none is set.
 */
#include "uapplicationsettings.h"

#include "business/usystemsettings.h"
#include "business/uusersettings.h"
#include "business/uversionsettings.h"
#include "system/uexception.h"
#include "system/uexceptionhandler.h"
#include "system/ufiletools.h"
#include "system/ukeys.h"
#include "system/ulogfile.h"
#include "system/uplatform.h"

#include <QGuiApplication>
#include <QScreen>

#if __has_include("system/uimagelibrary.h")
#include "system/uimagelibrary.h"
// Set when the header is found at compile time. The code further down tests these macros, so a
// build without one of the headers still compiles and leaves that step out.
#define PELVARO_HAS_IMAGE_LIBRARY 1
#endif
#if __has_include("system/uapplicationsystemanalyzer.h")
#include "system/uapplicationsystemanalyzer.h"
#define PELVARO_HAS_SYSTEM_ANALYZER 1
#endif
#if __has_include("system/uimagesize.h")
#include "system/uimagesize.h"
#define PELVARO_HAS_IMAGE_SIZE 1
#endif

namespace pelvaro {

namespace {
// Sole owner of the root; null until SetInstance and again after FreeInstance.
std::unique_ptr<TApplicationSettings> g_instance;
} // namespace

QString THttpClientConfig::Describe() const
{
    // The proxy password is left out of the text on purpose of use in messages: only server, port,
    // user and the kind of authentication appear.
    QString text = Format("timeout %d ms, connect timeout %d ms", ReadTimeoutMs, ConnectTimeoutMs);
    if (ProxyActive)
        text += Format(", proxy %s:%d user '%s'%s", ProxyServer, ProxyPort, ProxyUserName,
                       ProxyBasicAuthentication ? QStringLiteral(" (basic authentication)") : QString());
    else
        text += QStringLiteral(", no proxy");
    return text;
}

TApplicationSettings::TApplicationSettings() = default;

TApplicationSettings::~TApplicationSettings()
{
#if defined(PELVARO_HAS_IMAGE_SIZE)
    // The provider holds a plain pointer to this object's system settings and would point to freed
    // memory after them. The flag keeps a root that never installed a provider from removing one.
    if (m_dpiProviderSet)
        TImageSize::SetPrintDpiProvider(nullptr);
#endif
}

void TApplicationSettings::SetInstance(std::unique_ptr<TApplicationSettings> instance)
{
    // A root already set is destroyed here, so references obtained from Instance before this call
    // are no longer valid.
    g_instance = std::move(instance);
}

TApplicationSettings &TApplicationSettings::Instance()
{
    if (!g_instance)
        throw Exception(QStringLiteral("TApplicationSettings.Instance: Not yet initialized"));
    return *g_instance;
}

bool TApplicationSettings::HasInstance()
{
    return static_cast<bool>(g_instance);
}

void TApplicationSettings::FreeInstance()
{
    // Does nothing when no root is set, so it may be called twice.
    g_instance.reset();
}

std::unique_ptr<TUserSettings> TApplicationSettings::UserSettingsClass() const
{
    throw Exception(QStringLiteral("Unsupported method: TApplicationSettings.UserSettingsClass"));
}

std::unique_ptr<TSystemSettings> TApplicationSettings::SystemSettingsClass() const
{
    throw Exception(QStringLiteral("Unsupported method: TApplicationSettings.SystemSettingsClass"));
}

std::unique_ptr<TVersionSettings> TApplicationSettings::VersionSettingsClass() const
{
    throw Exception(QStringLiteral("Unsupported method: TApplicationSettings.VersionSettingsClass"));
}

// Has to be called on the finished object: during the base constructor the calls below would reach
// the throwing base factories and not those of the derived class.
void TApplicationSettings::Initialize()
{
    // Each file is read as it is created; a failure propagates and no root exists.
    m_userSettings = UserSettingsClass();
    m_userSettings->AfterConstruction();
    m_systemSettings = SystemSettingsClass();
    m_systemSettings->AfterConstruction();
    m_versionSettings = VersionSettingsClass();
    m_versionSettings->AfterConstruction();

    // The cast gives null without an application object or with one that has no GUI, and there may
    // be no primary screen; ScreenResolution then keeps its value.
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        if (QScreen *screen = app->primaryScreen())
            ScreenResolution.SetSize(screen->size().width(), screen->size().height());
    }

    // Image library: its warnings are ignored, only its errors raise.
#if defined(PELVARO_HAS_IMAGE_LIBRARY)
    InitImageLibrary();
#endif
#if defined(PELVARO_HAS_SYSTEM_ANALYZER)
    OsType = static_cast<std::uint8_t>(TApplicationSystemAnalyzer().GetOsType());
#endif
#if defined(PELVARO_HAS_IMAGE_SIZE)
    {
        // The print resolution of the image sizes comes from the system settings.
        TSystemSettings *system = m_systemSettings.get();
        // Dpi is read at each call, so a later change of the setting takes effect at once; zero or
        // a negative value gives the default. The captured pointer is why the destructor takes the
        // provider back.
        TImageSize::SetPrintDpiProvider(
            [system] { return system->Dpi > 0 ? system->Dpi : TImageSize::kDefaultPrintDpi; });
        m_dpiProviderSet = true;
    }
#endif

    // The delete guard may clean inside the station's own folders.
    try {
        TFileTools::AddDeletableRoot(GetHomeDir());
    } catch (const std::exception &) {
    }
    // Each folder has its own try block, so a failure with the home directory does not keep the
    // working directory from being added. An unusable working directory is logged and Initialize
    // still succeeds.
    try {
        TFileTools::AddDeletableRoot(m_userSettings->WorkingDirectory.GetDirectory());
    } catch (const std::exception &e) {
        LogWarning(QStringLiteral("Working directory not usable: ") + ExceptionMessage(e));
    }
}

QString TApplicationSettings::GetHomeDir()
{
    return Platform::HomeDir();
}

TApplicationSettings::TAuftragDscWriterFactory TApplicationSettings::GetAuftragDscWriterClass() const
{
    return {};
}

void TApplicationSettings::HandleException(const QString &message, const std::exception &e, int kind, bool details)
{
    // The namespace must be named: without it the call would find this method again and recurse
    // without end. The same holds for LogException below.
    pelvaro::HandleException(message, e, kind, details);
}

void TApplicationSettings::AppException(const std::exception &e)
{
    HandleException(QString(), e, 0, true);
}

void TApplicationSettings::LogException(const QString &message, const std::exception &e) noexcept
{
    // Nothing may escape from here, since an exception leaving a noexcept function ends the
    // program.
    pelvaro::LogException(message, e);
}

QString TApplicationSettings::GetTempDirectory() const
{
    return UserSettings().WorkingDirectory.GetTempDirectory();
}

QString TApplicationSettings::GetUpdateDirectory() const
{
    return UserSettings().WorkingDirectory.GetUpdateDirectory();
}

QString TApplicationSettings::GetArtikelDirectory()
{
    return Platform::ProgramDir() + QStringLiteral("/artikel");
}

QString TApplicationSettings::GetApplicationDirectory()
{
    return Platform::ProgramDir();
}

QString TApplicationSettings::GetFileVersion()
{
    return TFileTools::GetFileVersion(Platform::ProgramFilePath());
}

QString TApplicationSettings::GetAuftragExportPassword()
{
    return Keys::ExportPassword();
}

TFormatSettings TApplicationSettings::FormatSettings()
{
    return TFormatSettings();
}

// With a client given, its present values are the starting point, so fields not set below survive.
// The result is written back to it and returned as well; without one, a default configuration is
// filled and returned.
THttpClientConfig TApplicationSettings::ConfigureHttp(THttpClientConfig *client) const
{
    THttpClientConfig config = client ? *client : THttpClientConfig();
    // One setting serves both limits: 8000 gives 8000 ms to connect and to read, 0 gives 5000 ms
    // each.
    const int timeout = SystemSettings().HttpTimeout != 0 ? SystemSettings().HttpTimeout : 5000;
    config.ReadTimeoutMs = timeout;
    config.ConnectTimeoutMs = timeout;
    const TInternetUserSettings &internet = UserSettings().Internet();
    if (internet.HttpProxyActive) {
        config.ProxyActive = true;
        config.ProxyServer = internet.HttpProxy.Server;
        config.ProxyPort = internet.HttpProxy.Port;
        config.ProxyUserName = internet.HttpProxy.UserName;
        config.ProxyPassword = internet.HttpProxy.Password;
        config.ProxyBasicAuthentication = internet.HttpProxy.BasicAuthentication;
    } else {
        // The configuration may come from a client that used a proxy before; without clearing, its
        // old server and login would stay in it.
        config.ProxyActive = false;
        config.ProxyServer.clear();
        config.ProxyPort = 0;
        config.ProxyUserName.clear();
        config.ProxyPassword.clear();
        config.ProxyBasicAuthentication = false;
    }
    if (client)
        *client = config;
    return config;
}

void TApplicationSettings::DoProgress(int state, int value)
{
    // The callback is optional; without one the progress report is dropped.
    if (OnProgress)
        OnProgress(this, state, value);
}

void TApplicationSettings::DisableScreenSaver() {}

} // namespace pelvaro
