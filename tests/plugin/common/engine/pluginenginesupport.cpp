/*
 * Sets up a throwaway station for plugin tests: its own key file, data folder, program folder and
 * plugin folder, all inside a scratch directory. The constructor redirects the environment and the
 * platform overrides first and asks for the home folder last; the destructor undoes this. In
 * between, tests store settings as password-protected archives and read them back. The overrides
 * are process-wide, so two stations must not be alive at the same time.
 */
#include "pluginenginesupport.h"

#include "business/settings/uapplicationsettings.h"
#include "plugin/common/engine/upluginapplicationsettings.h"
#include "system/files/uziparchive.h"
#include "system/uplatform.h"
#include "system/ukeys.h"

#include <QDir>
#include <QFile>

namespace pelvaro::test {

namespace {
QByteArray DemoSource(const QString &name)
{
    QFile f(sourceDir() + QStringLiteral("/data/settings/") + name + QStringLiteral(".xml"));
    // A source that cannot be opened gives an empty array, so putDemo would store an empty entry
    // without reporting it.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

PluginTestStation::PluginTestStation(const QString &id) : m_id(id)
{
    // The settings password must be the one put and stored use, or the code under test could not
    // open the archives.
    const QByteArray ini = "[Keys]\nSettingsPassword=" + kEngineSettingsPassword.toUtf8()
        + "\nExportPassword=x\nFtpSessionKey=f\nHttpCheckKey=h\nCardReplySuffix=c\nSupportSessionKey=s\n";
    m_keys = std::make_unique<EnvGuard>("PELVARO_KEYS_FILE", m_dir.write(QStringLiteral("keys.ini"), ini));
    Keys::ReloadForTests();
    m_xdg = std::make_unique<EnvGuard>("XDG_DATA_HOME", m_dir.file(QStringLiteral("appdata")));
    QDir().mkpath(m_dir.file(QStringLiteral("appdata")));
    m_programDir = m_dir.file(QStringLiteral("app/bin"));
    // Ends with a slash because putPluginSystem appends the file name directly.
    m_pluginDir = m_programDir + QStringLiteral("/plugins/") + id + u'/';
    QDir().mkpath(m_pluginDir);
    Platform::SetProgramFilePathOverride(m_programDir + QStringLiteral("/pelvaro"));
    Platform::ResetNoHomeDirModeForTests();
    TPluginApplicationSettings::SetPluginDirectoryOverride(m_pluginDir);
    m_home = Platform::HomeDir();
    QDir().mkpath(m_home);
}

PluginTestStation::~PluginTestStation()
{
    // The settings instance goes first, while the paths it was created with still apply.
    TApplicationSettings::FreeInstance();
    TPluginApplicationSettings::SetPluginDirectoryOverride(QString());
    Platform::SetProgramFilePathOverride(QString());
    Platform::ResetNoHomeDirModeForTests();
    m_xdg.reset();
    // Restores the variable before the keys are read again; in the other order the keys of this
    // station would remain loaded.
    m_keys.reset();
    Keys::ReloadForTests();
}

void PluginTestStation::put(const QString &name, const QByteArray &xml) const
{
    // Archive and entry share the name, so user becomes user.zip with user.xml inside; stored
    // relies on the same rule.
    WriteZipEntry(m_home + u'/' + name + QStringLiteral(".zip"), name + QStringLiteral(".xml"), xml,
                  kEngineSettingsPassword, false);
}

QByteArray PluginTestStation::stored(const QString &name) const
{
    return ReadZipEntry(m_home + u'/' + name + QStringLiteral(".zip"), name + QStringLiteral(".xml"),
                        kEngineSettingsPassword);
}

void PluginTestStation::putDemo() const
{
    for (const char *name : {"user", "system", "version"})
        put(QString::fromLatin1(name), DemoSource(QString::fromLatin1(name)));
    putPluginSystem(PluginSystemXml(m_id));
}

void PluginTestStation::putPluginSystem(const QByteArray &xml) const
{
    WriteZipEntry(m_pluginDir + QStringLiteral("system.zip"), QStringLiteral("system.xml"), xml,
                  kEngineSettingsPassword, false);
}

QByteArray PluginSystemXml(const QString &id, const QByteArray &inner)
{
    // The id and the inner XML are inserted without escaping, so the caller must pass text that is
    // valid inside an element.
    return "<?xml version=\"1.0\"?>\n<plugin version=\"2.1.0.0\">\n  <id>" + id.toUtf8()
        + "</id>\n  <name>Test</name>\n  <description>Test</description>\n" + inner + "</plugin>\n";
}

} // namespace pelvaro::test
