/*
 * Builds the one settings root of the process, ties it into program-wide hooks and undoes those
 * ties when it is destroyed. CreateInstance runs Initialize on the new object before SetInstance
 * publishes it, so code called during Initialize cannot yet reach that object through Instance.
 * Initialize fills the three settings objects first, because the print resolution hook and the
 * working directory step read from them. The temp and update directories and the HTTP set-up read
 * the same objects and so need a finished Initialize, while the static path and version getters
 * work without a root.
 */
#include "uapplicationsettings.h"

#include "usystemsettings.h"
#include "uusersettings.h"
#include "uversionsettings.h"
#include "system/platform/uapplicationsystemanalyzer.h"
#include "system/uexception.h"
#include "system/uexceptionhandler.h"
#include "system/files/ufiletools.h"
#include "system/net/uhttpclient.h"
#include "system/image/uimagesize.h"
#include "system/ukeys.h"
#include "system/ulogfile.h"
#include "system/uplatform.h"

#include <QGuiApplication>
#include <QScreen>
#include <mutex>


namespace pelvaro {

namespace {
std::unique_ptr<TApplicationSettings> g_instance;
// The root whose AppException is installed as the application-wide handler.
const TApplicationSettings *g_appHandlerOwner = nullptr;
} // namespace

// No virtual factory may be called here: during construction the call would end in the base
// version, which throws. Initialize does that work once the object is complete.
TApplicationSettings::TApplicationSettings() = default;

TApplicationSettings::~TApplicationSettings()
{
    // The provider holds a raw pointer to the system settings. The destructor body runs before the
    // members are destroyed, so the hook is gone before its target.
    if (m_dpiProviderSet)
        TImageSize::SetPrintDpiProvider(nullptr);
    // The handler captured this object, so it must not outlive it. If a newer root has installed
    // its own handler in the meantime, the owner differs and that handler stays.
    if (g_appHandlerOwner == this) {
        SetApplicationExceptionHandler(nullptr);
        g_appHandlerOwner = nullptr;
    }
}

void TApplicationSettings::SetInstance(std::unique_ptr<TApplicationSettings> instance)
{
    // The assignment takes ownership and destroys a root that was held before.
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

void TApplicationSettings::Initialize()
{
    // Each file is read as it is created; a failure propagates and no root exists.
    m_userSettings = UserSettingsClass();
    m_userSettings->AfterConstruction();
    m_systemSettings = SystemSettingsClass();
    m_systemSettings->AfterConstruction();
    m_versionSettings = VersionSettingsClass();
    m_versionSettings->AfterConstruction();

    // Exceptions escaping an event handler go through this root from now on.
    SetApplicationExceptionHandler([this](const std::exception &e) { AppException(e); });
    g_appHandlerOwner = this;

    // The cast gives null when there is no application object or only a console one.
    // ScreenResolution then keeps its default, as it does when no primary screen exists.
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        if (QScreen *screen = app->primaryScreen())
            ScreenResolution.SetSize(screen->size().width(), screen->size().height());
    }

    OsType = static_cast<std::uint8_t>(TApplicationSystemAnalyzer().GetOsType());
    {
        // The print resolution of the image sizes comes from the system settings.
        TSystemSettings *system = m_systemSettings.get();
        // Dpi is read at each call, not copied now, so a later change of the field takes effect. A
        // value of 0 or below gives the default resolution.
        TImageSize::SetPrintDpiProvider(
            [system] { return system->Dpi > 0 ? system->Dpi : TImageSize::kDefaultPrintDpi; });
        m_dpiProviderSet = true;
    }

    // The delete guard may clean inside the station's own folders.
    try {
        TFileTools::AddDeletableRoot(GetHomeDir());
    } catch (const std::exception &) {
    }
    // This step needs the user settings loaded above. A failure is logged and start-up goes on
    // without this folder on the list.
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
    // The namespace prefix is needed: the bare name would find this member again and recurse
    // without end.
    pelvaro::HandleException(message, e, kind, details);
}

void TApplicationSettings::AppException(const std::exception &e)
{
    // The call is virtual, so an edition that overrides HandleException also receives the
    // exceptions that reach the application-wide handler.
    HandleException(QString(), e, 0, true);
}

void TApplicationSettings::LogException(const QString &message, const std::exception &e) noexcept
{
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
    // The program file does not change under the running program: its version
    // record is read once (per program path, which tests may point elsewhere).
    static std::mutex mutex;
    static QString path;
    static QString version;
    const QString program = Platform::ProgramFilePath();
    std::lock_guard lock(mutex);
    // An empty program path is looked up on every call. Without the second test it would equal the
    // initial empty path, and the version would be returned without ever having been read.
    if (path != program || program.isEmpty()) {
        version = TFileTools::GetFileVersion(program);
        path = program;
    }
    // The returned copy is made while the lock is still held, so another thread cannot change the
    // text during copying.
    return version;
}

QString TApplicationSettings::GetAuftragExportPassword()
{
    return Keys::ExportPassword();
}

TFormatSettings TApplicationSettings::FormatSettings()
{
    return TFormatSettings();
}

THttpClient &TApplicationSettings::ConfigureHttp(THttpClient &client) const
{
    client.SetTimeouts(SystemSettings().HttpTimeout);  // 0 or below: the client's default
    const TInternetUserSettings &internet = UserSettings().Internet();
    // A client may be configured more than once, so an inactive proxy is cleared explicitly;
    // otherwise one set by an earlier call would remain.
    if (internet.HttpProxyActive)
        client.SetProxy(internet.HttpProxy);
    else
        client.ClearProxy();
    return client;
}

std::unique_ptr<THttpClient> TApplicationSettings::ConfigureHttp() const
{
    auto client = std::make_unique<THttpClient>();
    ConfigureHttp(*client);
    return client;
}

void TApplicationSettings::DoProgress(int state, int value)
{
    // Calling an empty std::function throws, so progress without a listener is dropped here.
    if (OnProgress)
        OnProgress(this, state, value);
}

void TApplicationSettings::DisableScreenSaver() {}

} // namespace pelvaro
