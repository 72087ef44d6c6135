// The record of the folders no start could keep aside yet
// ("<home>/station.muststay"), and setting such a folder aside beside itself
// when that record cannot be written.

#include "ustationrecovery.h"
#include "ustationrecoveryprivate.h"

#include "business/settings/uapplicationsettings.h"
#include "business/settings/upluginsusersettings.h"
#include "business/settings/uusersettings.h"
#include "system/files/ufiletools.h"
#include "system/uplatform.h"
#include "system/uexception.h"
#include "system/ulogfile.h"

#include <QFile>
#include <QFileInfo>

#include <cstring>

namespace pelvaro {

using namespace StationRecoveryPrivate;

namespace StationRecoveryPrivate {

// These flags live for one run. The record on disk carries the first two over to a later start,
// while s_mustStayUnrecorded makes MarkEnded try the write again and keep the run marker if that
// fails too.
bool s_tempMustStay = false;
QSet<QString> s_pluginTempMustStay;
bool s_mustStayUnrecorded = false;

// Set through SetMustStayPath; while it is empty, MustStayPath gives the file in the home folder.
QString s_mustStayPath;

// A folder that must stay, when no record says so: renamed beside itself
// ("<folder>.kept-<stamp>", one rename in the same folder), where no start
// empties it, and an empty folder made in its place. False when it stays.
bool KeepBeside(const QString &folder, const QDateTime &now)
{
    // The suffix is appended straight to this text, so a trailing slash would put the new name
    // inside the folder instead of beside it.
    const QString path = CleanFolder(folder);
    const QFileInfo info(path);
    // isDir follows links, so a link to a folder needs its own test: renaming it would move the
    // link and leave the files where they are.
    if (path.isEmpty() || !info.isDir() || info.isSymLink())
        return false;
    const QString base = path + QStringLiteral(".kept-") + now.toString(kStampFormat);
    QString target = base;
    // exists() follows links and reports a dangling one as missing, hence the second test. With
    // the plain name taken, the next tries end in "-2", then "-3".
    for (int n = 2; QFileInfo::exists(target) || QFileInfo(target).isSymLink(); ++n)
        target = base + u'-' + QString::number(n);
    int error = 0;
    if (!RenamePath(path, target, error)) {
        LogError(Format("%s must stay and could not be set aside to %s either: %s", path, target,
                        QString::fromLocal8Bit(std::strerror(error))));
        return false;
    }
    LogWarning(Format("%s must stay: without its record it was set aside to %s, where no start empties it", path,
                      target));
    // The files have already moved by now, so failing to make the empty folder is logged and the
    // result stays true.
    try {
        TFileTools::ForceDirectories(path);
    } catch (const std::exception &e) {
        LogError(Format("%s not made anew: %s", path, ExceptionMessage(e)));
    }
    return true;
}

QSet<QString> ReadMustStay()
{
    QSet<QString> entries;
    QFile file(TStationRecovery::MustStayPath());
    if (!file.exists())
        return entries;
    if (!file.open(QIODevice::ReadOnly)) {
        // Unreadable is not nothing: whatever it named stays where it is.
        LogError(Format("%s cannot be read (%s); every temp folder stays as it is", file.fileName(),
                        file.errorString()));
        // No line of the file can yield "*", because the filter below drops it; a caller can
        // therefore tell an unreadable record from a missing one, which gives an empty set.
        entries.insert(QStringLiteral("*"));
        return entries;
    }
    for (const QByteArray &line : file.read(64 * 1024).split('\n')) {
        // Trimming also removes a carriage return: "plugin abc\r" counts as "plugin abc", while
        // "Temp" is dropped because the comparison is case-sensitive.
        const QString entry = QString::fromUtf8(line).trimmed();
        if (entry == kTempEntry || (entry.startsWith(kPluginEntry) && entry.size() > kPluginEntry.size()))
            entries.insert(entry);
    }
    return entries;
}

bool WriteMustStay()
{
    QStringList entries;
    if (s_tempMustStay)
        entries << kTempEntry;
    for (const QString &id : std::as_const(s_pluginTempMustStay))
        entries << kPluginEntry + id;
    // A QSet has no fixed order; sorting gives the same text for the same folders, such as "plugin
    // abc\ntemp\n". With no entries the text is empty and WriteRecord removes the file.
    entries.sort();
    const QByteArray text = entries.isEmpty() ? QByteArray() : entries.join(u'\n').toUtf8() + '\n';
    return WriteRecord(TStationRecovery::MustStayPath(), text, QStringLiteral("folders that must stay"));
}

void RecordMustStay()
{
    if (WriteMustStay()) {
        s_mustStayUnrecorded = false;
        return;
    }
    const QDateTime now = Services::Now();
    // KeepBeside comes last because it moves files, and the flag falls only once the folder has
    // been renamed.
    if (s_tempMustStay && TApplicationSettings::HasInstance()
        && KeepBeside(TApplicationSettings::Instance().GetTempDirectory(), now))
        s_tempMustStay = false;
    if (!s_pluginTempMustStay.isEmpty() && TApplicationSettings::HasInstance()) {
        const TPluginsUserSettings &plugins = TApplicationSettings::Instance().UserSettings().Plugins;
        for (int i = 0; i < plugins.Count(); ++i) {
            const QString id = plugins.Entry(i)->Id.toLower();
            // A plug-in with a design in s_keptDesigns is passed over, so its id stays in the set
            // and counts as unrecorded below.
            if (s_pluginTempMustStay.contains(id) && !s_keptDesigns.contains(id)
                && KeepBeside(plugins.Entry(i)->WorkingDirectory.GetTempDirectory(), now))
                s_pluginTempMustStay.remove(id);
        }
    }
    // Ids the settings do not list were never tried above and also keep this true.
    s_mustStayUnrecorded = s_tempMustStay || !s_pluginTempMustStay.isEmpty();
}

} // namespace StationRecoveryPrivate

QString TStationRecovery::MustStayPath()
{
    if (!s_mustStayPath.isEmpty())
        return s_mustStayPath;
    return TApplicationSettings::GetHomeDir() + QStringLiteral("/station.muststay");
}

void TStationRecovery::SetMustStayPath(const QString &path)
{
    s_mustStayPath = path;
}

bool TStationRecovery::TempMustStay()
{
    return s_tempMustStay;
}

bool TStationRecovery::PluginTempMustStay(const QString &pluginId)
{
    return s_pluginTempMustStay.contains(pluginId.toLower());
}

} // namespace pelvaro
