/*
 * Builds a throwaway installation on disk and points the process at it through environment
 * variables, a program path override and the working directory; the destructor undoes these.
 * Settings are stored as password-protected zip files, so the keys file has to be loaded before
 * any of them is written, and changing it means writing them again. Each rewrite of the home
 * folder's "system.zip" ends by building a new settings root. Plug-ins are then copied below the
 * program's "plugins" folder, either as a fixture library with a generated description or as a
 * complete staged folder.
 */
#include "pluginstation.h"

#include "business/settings/uapplicationsettings.h"
#include "business/settings/ukioskapplicationsettings.h"
#include "business/settings/usettings.h"
#include "system/files/uziparchive.h"
#include "system/platform/uinstancemutex.h"
#include "system/uplatform.h"
#include "system/ukeys.h"
#include "system/ulogfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace pelvaro::test {

namespace {
// A file that cannot be opened gives an empty array, the same as an empty file.
QByteArray Source(const QString &name)
{
    QFile f(sourceDir() + QStringLiteral("/data/settings/") + name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

PluginStation::PluginStation(const QByteArray &pluginVersions)
{
    m_program = m_dir.file(QStringLiteral("station"));
    QDir().mkpath(m_program + QStringLiteral("/plugins"));
    m_dir.write(QStringLiteral("station/pelvaro"), "program");
    m_dir.write(QStringLiteral("keys.ini"), "[Keys]\nSettingsPassword=fixture-pass\nExportPassword=export\n"
                                            "FtpSessionKey=ftp\nHttpCheckKey=check\nCardReplySuffix=card\n");
    // The guards are kept in a member so that the redirections last as long as the station.
    m_env.push_back(std::make_unique<EnvGuard>("XDG_DATA_HOME", m_dir.file(QStringLiteral("data"))));
    m_env.push_back(std::make_unique<EnvGuard>("PELVARO_KEYS_FILE", m_dir.file(QStringLiteral("keys.ini"))));
    m_env.push_back(std::make_unique<EnvGuard>("PELVARO_REGISTRY_FILE", m_dir.file(QStringLiteral("registry.ini"))));
    m_env.push_back(std::make_unique<EnvGuard>("PELVARO_LOCK_DIR", m_dir.file(QStringLiteral("locks"))));
    m_env.push_back(std::make_unique<EnvGuard>("PELVARO_FIXTURE_JOURNAL", m_dir.file(QStringLiteral("journal.txt"))));
    // Has to follow both the writing of keys.ini and the guard that names it, and precede the
    // first writeSettings, which packs with the password of the loaded keys.
    Keys::ReloadForTests();
    Platform::SetProgramFilePathOverride(m_program + QStringLiteral("/pelvaro"));
    m_oldCwd = QDir::currentPath();
    QDir::setCurrent(m_program);
    QDir().mkpath(homeDir());
    writeSettings(homeDir() + QStringLiteral("/user.zip"), Source(QStringLiteral("user.xml")));
    writeSettings(homeDir() + QStringLiteral("/version.zip"), Source(QStringLiteral("version.xml")));
    // Comes last because it also creates the settings root, which needs the home folder and the
    // other two archives in place.
    setPluginVersions(pluginVersions);
}

PluginStation::~PluginStation()
{
    // The root goes first, while paths, keys and variables still describe the scratch station.
    if (TApplicationSettings::HasInstance())
        TApplicationSettings::FreeInstance();
    // Leaves the scratch folder before m_dir, the first member and so the last destroyed, goes
    // away.
    QDir::setCurrent(m_oldCwd);
    Platform::SetProgramFilePathOverride(QString());
    // Cleared by hand because members are destroyed only after this body; otherwise the reload
    // below would still run with the fixture's variables.
    m_env.clear();
    Keys::ReloadForTests();
}

QString PluginStation::homeDir() const
{
    return m_dir.file(QStringLiteral("data/station"));
}

QString PluginStation::fixtureLibrary(const QString &variant)
{
    return QStringLiteral(PELVARO_FIXTURE_PROGRAM_DIR "/plugins/") + variant + u'/' + variant + QStringLiteral(".so");
}

// Description files already written below "plugins" are not packed again, so change the keys
// before installing plug-ins, as installDemo does.
void PluginStation::useKeysFile(const QString &keysFile)
{
    const QString keys = m_dir.file(QStringLiteral("keys.ini"));
    // QFile::copy refuses to overwrite. The path stays the same, so the environment variable needs
    // no change.
    QFile::remove(keys);
    QFile::copy(keysFile, keys);
    Keys::ReloadForTests();
    writeSettings(homeDir() + QStringLiteral("/user.zip"), Source(QStringLiteral("user.xml")));
    writeSettings(homeDir() + QStringLiteral("/version.zip"), Source(QStringLiteral("version.xml")));
    setPluginVersions(m_pluginVersions);
}

void PluginStation::setPluginVersions(const QByteArray &pluginVersions)
{
    m_pluginVersions = pluginVersions;
    QByteArray xml = Source(QStringLiteral("system.xml"));
    const qsizetype from = xml.indexOf("<pluginversions>");
    const qsizetype to = xml.indexOf("</pluginversions>");
    // Replaces the opening tag and the old content but keeps the closing tag. With
    // "<pluginversions>old</pluginversions>", from is 0 and to is 19, so 19 bytes are swapped.
    // Without both tags the template stays as it is.
    if (from >= 0 && to > from)
        xml.replace(from, to - from, "<pluginversions>" + pluginVersions);
    // Swaps only the text between the first match of the opening tag and the next closing tag. For
    // "<plugindownload>x</plugindownload>", a is 0 and b is 17, so one byte at 16 is replaced. The
    // value goes in unescaped and must already be valid XML text.
    const auto replaceElement = [&xml](const QByteArray &open, const QByteArray &close, const QString &value) {
        const qsizetype a = xml.indexOf(open);
        const qsizetype b = xml.indexOf(close, a);
        if (a >= 0 && b > a)
            xml.replace(a + open.size(), b - a - open.size(), value.toUtf8());
    };
    // The URL alone decides: with an empty one the host is ignored too.
    if (!m_downloadUrl.isEmpty()) {
        replaceElement("<plugindownload>", "</plugindownload>", m_downloadUrl);
        // The opening tag is matched byte for byte, attributes included, so the template has to
        // spell it exactly like this.
        replaceElement("<server id=\"1\" ftpport=\"18021\">", "</server>", QStringLiteral("kiosk:demo@") + m_serverHost);
    }
    writeSettings(homeDir() + QStringLiteral("/system.zip"), xml);
    createRoot();
}

void PluginStation::setPluginDownload(const QString &host, const QString &url)
{
    m_serverHost = host;
    m_downloadUrl = url;
}

QString PluginStation::installerProgram()
{
    return pelvaro::test::programDir() + QStringLiteral("/pelvaro-plugininstall");
}

void PluginStation::createRoot()
{
    if (TApplicationSettings::HasInstance())
        TApplicationSettings::FreeInstance();
    TApplicationSettings::CreateInstance<TKioskApplicationSettings>();
}

QString PluginStation::install(const QString &variant, const QString &id, const QString &version, const QString &name)
{
    const QString folder = pluginsDir() + u'/' + id;
    QDir().mkpath(folder);
    const QString target = folder + u'/' + id + QStringLiteral(".so");
    // Lets a test install another variant under the same id, since QFile::copy does not replace an
    // existing file.
    QFile::remove(target);
    QFile::copy(fixtureLibrary(variant), target);
    writeDescription(folder, id, version, name.isEmpty() ? id : name);
    return folder;
}

namespace {
// Copies a folder with its files and sub-folders (links are not followed).
bool CopyTree(const QString &from, const QString &to)
{
    // An existing target folder is accepted, so the copy merges into it; a failure further on
    // leaves what was copied so far.
    if (!QDir().mkpath(to))
        return false;
    const QDir source(from);
    for (const QFileInfo &entry :
         source.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks)) {
        const QString target = to + u'/' + entry.fileName();
        if (entry.isDir()) {
            if (!CopyTree(entry.filePath(), target))
                return false;
        } else {
            QFile::remove(target);
            if (!QFile::copy(entry.filePath(), target))
                return false;
        }
    }
    return true;
}
} // namespace

QString PluginStation::installDemo(const QString &id, const QByteArray &articleMaster)
{
    // Comes first so that both archives written below are packed with the staged program's
    // password.
    useKeysFile(pelvaro::test::programDir() + QStringLiteral("/keys.ini"));
    const QString folder = installStaged(id);
    QFile source(sourceDir() + QStringLiteral("/data/plugins/") + id + QStringLiteral("/system.xml"));
    if (folder.isEmpty() || !source.open(QIODevice::ReadOnly))
        return QString();
    // Replaces the "system.zip" that installStaged has just copied.
    writeSettings(folder + QStringLiteral("/system.zip"), source.readAll());
    writeSettings(homeDir() + QStringLiteral("/artikelstamm.zip"), articleMaster);
    return folder + u'/' + id + QStringLiteral(".so");
}

QString PluginStation::installStaged(const QString &id, const QString &stageProgramDir)
{
    const QString stage = stageProgramDir.isEmpty() ? pelvaro::test::programDir() : stageProgramDir;
    const QString staged = stage + QStringLiteral("/plugins/") + id;
    // The library decides whether the id counts as staged; a folder without it is not copied.
    if (!QFileInfo(staged + u'/' + id + QStringLiteral(".so")).isFile())
        return QString();
    const QString folder = pluginsDir() + u'/' + id;
    if (!CopyTree(staged, folder))
        return QString();
    const QString fonts = stage + QStringLiteral("/fonts");
    // Fonts are optional: a missing folder is no failure, but a failed copy is.
    if (QFileInfo(fonts).isDir() && !CopyTree(fonts, m_program + QStringLiteral("/fonts")))
        return QString();
    return folder;
}

void PluginStation::writeDescription(const QString &folder, const QString &id, const QString &version,
                                     const QString &name)
{
    // The texts are inserted unescaped, so id, version and name must not contain XML markup
    // characters.
    const QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plugin version=\"" + version.toUtf8()
                           + "\">\n  <id>" + id.toUtf8() + "</id>\n  <name>" + name.toUtf8()
                           + "</name>\n  <description>Beschreibung von " + name.toUtf8()
                           + "</description>\n  <productcategories/>\n"
                           // the calendar's description lists its holiday sets (none here)
                           + "  <holidays><sets/></holidays>\n</plugin>\n";
    writeSettings(folder + QStringLiteral("/system.zip"), xml);
}

void PluginStation::writeSettings(const QString &path, const QByteArray &xml) const
{
    QFile::remove(path);
    // The entry name is derived from the archive's file name, and readSettings derives it the same
    // way.
    WriteZipEntry(path, TSettings::EntryNameFor(QFileInfo(path).fileName()), xml, TSettings::GetZipPassword(), false);
}

// Uses the password of the keys loaded now, so the archive must have been packed under the same
// keys.
QByteArray PluginStation::readSettings(const QString &path) const
{
    return ReadZipEntry(path, TSettings::EntryNameFor(QFileInfo(path).fileName()), TSettings::GetZipPassword());
}

QStringList PluginStation::journal() const
{
    QFile f(m_dir.file(QStringLiteral("journal.txt")));
    // No file means no calls were recorded, which is also the state clearJournal leaves.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

void PluginStation::clearJournal() const
{
    QFile::remove(m_dir.file(QStringLiteral("journal.txt")));
}

QString PluginStation::logText() const
{
    QFile f(TLogFile::Instance().GetFileName());
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace pelvaro::test
