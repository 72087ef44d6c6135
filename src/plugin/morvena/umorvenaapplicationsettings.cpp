/*
 * Derives the plug-in's paths from one folder, the one holding the loaded library, and numbers
 * orders from a counter in the dealer's settings. Initialize has to run first, because it loads
 * the description whose id finds the plug-in's entry. NextOrderNumber gets that entry through
 * GetPluginUserSettings, which creates it on first use, and falls back to a counter file while the
 * entry still holds 0. The folder override is shared by the whole library, so changing it moves
 * every path computed afterwards.
 */
#include "umorvenaapplicationsettings.h"

#include "business/settings/upluginsusersettings.h"
#include "business/settings/usystemsettings.h"
#include "business/settings/uusersettings.h"
#include "business/settings/uversionsettings.h"
#include "system/files/ufiletools.h"
#include "system/uplatform.h"
#include "system/text/unumbers.h"
#include "system/uexception.h"
#include "system/ulogfile.h"
#include "umorvenapluginsettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>
#include <limits>

namespace pelvaro {

namespace {

QString g_pluginDirOverride;

QString withoutSlash(QString path)
{
    // Stops at one character so that the root "/" survives: "/a//" becomes "/a", and "///" becomes
    // "/".
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return path;
}

} // namespace

TMorvenaApplicationSettings::TMorvenaApplicationSettings() = default;

// The temp folder stays a deletable root: the guard's list belongs to this
// library's copy of the file tools, which the unload frees (possibly before
// this root), so nothing here may touch it then.
TMorvenaApplicationSettings::~TMorvenaApplicationSettings() = default;

void TMorvenaApplicationSettings::Initialize()
{
    TApplicationSettings::Initialize();
    auto settings = std::make_unique<TMorvenaPluginSettings>();
    // Loaded into a local first: if reading throws, the member is left as it was.
    settings->LoadFromDirectory(GetPluginDir());
    m_pluginSettings = std::move(settings);
    // The run empties its temp and export folders, which lie in the program folder.
    TFileTools::AddDeletableRoot(GetTempDir());
}

std::unique_ptr<TUserSettings> TMorvenaApplicationSettings::UserSettingsClass() const
{
    return std::make_unique<TUserSettings>();
}

std::unique_ptr<TSystemSettings> TMorvenaApplicationSettings::SystemSettingsClass() const
{
    return std::make_unique<TSystemSettings>();
}

std::unique_ptr<TVersionSettings> TMorvenaApplicationSettings::VersionSettingsClass() const
{
    return std::make_unique<TVersionSettings>();
}

TApplicationSettings::TAuftragDscWriterFactory TMorvenaApplicationSettings::GetAuftragDscWriterClass() const
{
    throw Exception(QStringLiteral("TMorvenaApplicationSettings Unsupported Method GetAuftragDscWriterClass"));
}

TMorvenaApplicationSettings &TMorvenaApplicationSettings::Instance()
{
    // The base hands out whichever root is registered, so its type is checked at run time before
    // plug-in members are used.
    auto *typed = dynamic_cast<TMorvenaApplicationSettings *>(&TApplicationSettings::Instance());
    if (!typed)
        throw Exception(QStringLiteral("Invalid class typecast"));
    return *typed;
}

QString TMorvenaApplicationSettings::GetPluginDir()
{
    if (!g_pluginDirOverride.isEmpty())
        return g_pluginDirOverride;
    Dl_info info{};
    // The address of a function compiled into this library makes dladdr report the library's own
    // file, not the host program's.
    if (dladdr(reinterpret_cast<void *>(&TMorvenaApplicationSettings::SetPluginDirOverride), &info) == 0 ||
        !info.dli_fname)
        return QString();
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
}

void TMorvenaApplicationSettings::SetPluginDirOverride(const QString &folder)
{
    // Slashes are cut because callers append "/temp" and the like directly.
    g_pluginDirOverride = folder.isEmpty() ? QString() : withoutSlash(folder);
}

QString TMorvenaApplicationSettings::GetTempDir() const
{
    return GetPluginDir() + QStringLiteral("/temp");
}

QString TMorvenaApplicationSettings::GetExportDir() const
{
    return GetTempDir() + QStringLiteral("/export");
}

QString TMorvenaApplicationSettings::GetHeaderImageFile() const
{
    return GetPluginDir() + QStringLiteral("/zlt.jpg");
}

TPluginConcreteUserSettings *TMorvenaApplicationSettings::GetPluginUserSettings()
{
    TUserSettings &user = UserSettings();
    const QString id = m_pluginSettings->Id;
    // An existing entry is returned untouched, without a save.
    if (TPluginConcreteUserSettings *entry = user.Plugins.FindPluginSetting(id))
        return entry;
    auto created = std::make_unique<TPluginConcreteUserSettings>();
    created->Id = id;
    // Filled in before Add and Save, so the stored entry already has its directory.
    InitWorkingDirectory(*created);
    TPluginConcreteUserSettings *entry = user.Plugins.Add(std::move(created));
    user.Save();
    return entry;
}

void TMorvenaApplicationSettings::InitWorkingDirectory(TPluginConcreteUserSettings &entry)
{
    QString text = UserSettings().WorkingDirectory.Text();
    // Backslashes go first, so the check for a closing separator needs to know only one kind:
    // "D:\data\" gives "D:/data/plugins/morvena".
    text.replace(u'\\', u'/');
    if (!text.endsWith(u'/'))
        text += u'/';
    entry.WorkingDirectory.SetText(text + QStringLiteral("plugins/morvena"));
    LogInfo(Format("Initialized WorkingDirectory to %s", entry.WorkingDirectory.GetDirectory()));
}

int TMorvenaApplicationSettings::NextOrderNumber()
{
    TPluginConcreteUserSettings &entry = *GetPluginUserSettings();
    std::int64_t current = entry.LastProjectNumber;
    // With 0 in the entry and 41 in the file, the first call returns 42; the next starts from the
    // entry's 42 and no longer reads the file.
    if (current == 0) {
        QFile dat(GetPluginDir() + QStringLiteral("/morvena.dat"));
        if (dat.exists()) {
            if (!dat.open(QIODevice::ReadOnly))
                throw EInOutError(Format("Cannot open %s: %s", dat.fileName(), dat.errorString()));
            current = Numbers::StrToInt(QString::fromUtf8(dat.readLine(64)).trimmed());
        }
    }
    // The largest int is refused because adding one would not fit; 2147483646 is the last value
    // accepted.
    if (current < 0 || current >= std::numeric_limits<int>::max())
        throw EConvertError(Format("'%s' is not a valid order number", QString::number(current)));
    // Changed in memory only; the save in GetPluginUserSettings happens earlier and only for a new
    // entry.
    entry.LastProjectNumber = static_cast<int>(current + 1);
    return entry.LastProjectNumber;
}

} // namespace pelvaro
