// The start after a run: what it keeps aside of the last run's files (the
// order in progress, the design plug-ins' folders) and what it empties.

#include "ustationrecovery.h"
#include "ustationrecoveryprivate.h"

#include "uautosavepictures.h"
#include "business/settings/uapplicationsettings.h"
#include "business/settings/upluginsusersettings.h"
#include "business/settings/uusersettings.h"
#include "system/files/ufiletools.h"
#include "system/uplatform.h"
#include "system/uexception.h"
#include "system/ulogfile.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace pelvaro {

using namespace StationRecoveryPrivate;

namespace StationRecoveryPrivate {

// Empties each design plug-in's temp folder, but those that must stay.
void EmptyPluginTemps()
{
    if (!TApplicationSettings::HasInstance())
        return;
    const TPluginsUserSettings &plugins = TApplicationSettings::Instance().UserSettings().Plugins;
    for (int i = 0; i < plugins.Count(); ++i) {
        if (s_pluginTempMustStay.contains(plugins.Entry(i)->Id.toLower()))
            continue;
        const QString temp = CleanFolder(plugins.Entry(i)->WorkingDirectory.GetTempDirectory());
        const QFileInfo info(temp);
        if (temp.isEmpty() || !info.isDir() || info.isSymLink() || IsEmptyFolder(temp))
            continue;
        TFileTools::AddDeletableRoot(temp);
        if (TFileTools::ClearDirectory(temp))
            LogInfo(QStringLiteral("Emptied the plug-in folder ") + temp);
        else
            LogWarning(QStringLiteral("Could not empty ") + temp);
    }
}


std::function<void(const QString &)> s_stepHook;

void Step(const QString &step)
{
    if (s_stepHook)
        s_stepHook(step);
}

// Runs move with the kept design (folder, empty for none) in the record
// first, and the move itself noted as under way: a crash during the move
// leaves records that name it, and the next start finishes the move
// (CompleteInterruptedKeeps). When a record cannot be written nothing is
// moved (raises): a move no record names would be a design nobody finds.
// When the move fails the offer is as before.
void KeepRecordedFirst(const QString &id, const QString &folder, const std::function<void()> &move)
{
    if (folder.isEmpty()) {
        move();
        return;
    }
    const QStringList before = s_keptDesigns.value(id);
    const auto putBack = [&] {
        if (before.isEmpty())
            s_keptDesigns.remove(id);
        else
            s_keptDesigns[id] = before;
    };
    KeepDesign(id, folder);
    if (!WriteKeptDesigns() || !WriteKeeping(id, folder)) {
        putBack();
        throw EInOutError(Format("The design of plug-in %s is not moved to %s: its record was not written", id,
                                 folder));
    }
    try {
        Step(QStringLiteral("design recorded"));
        move();
        Step(QStringLiteral("design moved"));
    } catch (...) {
        putBack();
        RemoveKeeping();
        throw;
    }
    RemoveKeeping();
}

// The moves a crash cut short: the record of the move under way names a kept
// design whose folder is not there, and the plug-in's temp folder still holds
// a design, which no plug-in can have touched since. It goes where the record
// says. A kept-designs line whose folder is gone and which no move under way
// names is an old one (its folder removed): nothing goes there.
void CompleteInterruptedKeeps(const QList<TKeptEntry> &entries)
{
    const QList<TKeptEntry> underWay = ReadKeeping();
    for (const TKeptEntry &entry : entries) {
        const bool wasUnderWay = std::any_of(underWay.begin(), underWay.end(), [&entry](const TKeptEntry &moving) {
            return moving.id == entry.id && moving.folder == entry.folder;
        });
        const QString temp = PluginTempOf(entry.id);
        const QFileInfo info(temp);
        if (!wasUnderWay || temp.isEmpty() || !info.isDir() || info.isSymLink()
            || AutosavePictures::ProjectAutosaves(temp).isEmpty()
            || KeptPlaceOf(entry.id, entry.folder) != TKeptPlace::Dated) {
            LogInfo(Format("The design of plug-in %s kept in %s is gone", entry.id, entry.folder));
            continue;
        }
        try {
            MoveFolder(temp, entry.folder);
            KeepDesign(entry.id, entry.folder);
            LogWarning(Format("The files of plug-in %s with a design in progress were kept in %s, as the record "
                              "named before the last run ended",
                              entry.id, entry.folder));
        } catch (const std::exception &e) {
            // It stays where it is, neither emptied nor anyone's, until a
            // start keeps it aside.
            s_pluginTempMustStay.insert(entry.id);
            LogError(Format("The design of plug-in %s was not moved to %s, %s stays as it is: %s", entry.id,
                            entry.folder, temp, ExceptionMessage(e)));
        }
    }
    // Finished or found stale: no later start goes by it again.
    if (QFileInfo::exists(KeepingPath()))
        RemoveKeeping();
}

// What a start set aside beside the temp folders when it could not record
// that they must stay ("<folder>.kept-<stamp>") goes where a start keeps such
// files: the order's into a dated folder below "recovered" for the dealer, a
// plug-in's with it, its design then offered to its card as any kept one;
// the archive clean-up removes them after the archive's days. One that cannot
// go stays where it is, for a later start.
void KeepSetAsideFolders(const QDateTime &now)
{
    if (!TApplicationSettings::HasInstance())
        return;
    const QString root = TStationRecovery::RecoveredRoot();
    const auto stampTime = [&now](const QString &folder) {
        const QDateTime time = QDateTime::fromString(folder.section(QStringLiteral(".kept-"), -1).left(17),
                                                     kStampFormat);
        return time.isValid() ? time : now;
    };
    // The folders one start set aside go into one dated folder, as that
    // start would have kept them.
    QMap<QString, QString> datedByStamp;
    const auto keep = [&](const QString &folder, const QString &id, const QString &name) {
        try {
            TFileTools::ForceDirectories(root);
            const QString stamp = folder.section(QStringLiteral(".kept-"), -1);
            const QString below = id.isEmpty() ? QStringLiteral("/temp") : QStringLiteral("/plugins/") + name + QStringLiteral("/temp");
            QString dated = datedByStamp.value(stamp);
            if (dated.isEmpty() || QFileInfo::exists(dated + below) || QFileInfo(dated + below).isSymLink())
                dated = NewDatedFolder(root, stampTime(folder));
            datedByStamp.insert(stamp, dated);
            const QString target = CleanFolder(dated + below);
            const bool design = !id.isEmpty() && !AutosavePictures::ProjectAutosaves(folder).isEmpty();
            KeepRecordedFirst(id, design ? target : QString(), [&] { MoveFolderAway(folder, target); });
            LogWarning(Format("The files set aside in %s%s were kept in %s", folder,
                              design ? QStringLiteral(" with a design in progress") : QString(), target));
        } catch (const std::exception &e) {
            LogError(Format("The files set aside in %s stay there: %s", folder, ExceptionMessage(e)));
        }
    };
    for (const QString &folder : SetAsideFolders(TApplicationSettings::Instance().GetTempDirectory()))
        keep(folder, QString(), QString());
    const TPluginsUserSettings &plugins = TApplicationSettings::Instance().UserSettings().Plugins;
    for (int i = 0; i < plugins.Count(); ++i)
        for (const QString &folder : SetAsideFolders(plugins.Entry(i)->WorkingDirectory.GetTempDirectory()))
            keep(folder, plugins.Entry(i)->Id.toLower(), FolderName(plugins.Entry(i)->Id));
}

} // namespace StationRecoveryPrivate

void TStationRecovery::SetStepHook(std::function<void(const QString &step)> hook)
{
    s_stepHook = std::move(hook);
}

QString TStationRecovery::RecoveredRoot()
{
    if (!TApplicationSettings::HasInstance())
        return QString();
    QString dir = TApplicationSettings::Instance().UserSettings().WorkingDirectory.GetDirectory();
    while (dir.size() > 1 && (dir.endsWith(u'/') || dir.endsWith(u'\\')))
        dir.chop(1);
    return dir + QStringLiteral("/recovered");
}

QString TStationRecovery::KeepOrderFilesAside(const QDateTime &now)
{
    const QString temp = QDir::cleanPath(TApplicationSettings::Instance().GetTempDirectory());
    const QFileInfo tempInfo(temp);
    if (temp.isEmpty() || !tempInfo.isDir() || tempInfo.isSymLink() || IsEmptyFolder(temp))
        return QString();
    const QString root = RecoveredRoot();
    TFileTools::ForceDirectories(root);
    const QString folder = NewDatedFolder(root, now);
    // The temp folder as a whole: one rename, nothing half moved. When it is
    // a file system of its own its content is copied; the start-up's clean-up
    // then empties it as after a normal end.
    TFileTools::ForceDirectories(folder);
    if (RenameOrCopy(temp, folder + QStringLiteral("/temp")))
        TFileTools::ForceDirectories(temp);
    return folder;
}

QString TStationRecovery::KeepPluginFilesAside(const QDateTime &now, QString folder,
                                               const std::function<bool(const QString &id)> &which)
{
    if (!TApplicationSettings::HasInstance())
        return folder;
    const TPluginsUserSettings &plugins = TApplicationSettings::Instance().UserSettings().Plugins;
    QString firstError;
    for (int i = 0; i < plugins.Count(); ++i) {
        const TPluginConcreteUserSettings *entry = plugins.Entry(i);
        const QString id = entry->Id.toLower();
        if (which && !which(id))
            continue;
        s_pluginTempMustStay.remove(id);
        const QString temp = CleanFolder(entry->WorkingDirectory.GetTempDirectory());
        const QFileInfo tempInfo(temp);
        if (temp.isEmpty() || !tempInfo.isDir() || tempInfo.isSymLink() || IsEmptyFolder(temp))
            continue;
        try {
            if (folder.isEmpty()) {
                const QString root = RecoveredRoot();
                TFileTools::ForceDirectories(root);
                folder = NewDatedFolder(root, now);
                TFileTools::ForceDirectories(folder);
            }
            const QString target =
                CleanFolder(folder + QStringLiteral("/plugins/") + FolderName(entry->Id) + QStringLiteral("/temp"));
            const bool design = !AutosavePictures::ProjectAutosaves(temp).isEmpty();
            KeepRecordedFirst(id, design ? target : QString(), [&] { MoveFolder(temp, target); });
            LogWarning(Format("The files of plug-in %s%s were kept in %s", entry->Id,
                              design ? QStringLiteral(" with a design in progress") : QString(), target));
        } catch (const std::exception &e) {
            s_pluginTempMustStay.insert(id);
            LogError(Format("The files of plug-in %s could not be kept aside, %s stays as it is: %s", entry->Id, temp,
                            ExceptionMessage(e)));
            if (firstError.isEmpty())
                firstError = ExceptionMessage(e);
        }
    }
    if (!firstError.isEmpty())
        throw EInOutError(firstError);
    return folder;
}

void TStationRecovery::RecoverAfterAbnormalEnd()
{
    s_tempMustStay = false;
    s_pluginTempMustStay.clear();
    s_mustStayUnrecorded = false;
    // The designs earlier starts kept aside for their cards, whatever ended
    // the runs since; this start's own are added below.
    const TKeptRecord record = ReadKeptDesigns();
    s_keptDesigns = record.offered;
    s_keptOutOfReach = record.outOfReach;
    // Written at every way out; a record that could not be read is replaced
    // only by designs this start kept.
    const struct TWriteKept {
        const bool readable;
        ~TWriteKept()
        {
            if (readable || !s_keptDesigns.isEmpty() || !s_keptOutOfReach.isEmpty())
                WriteKeptDesigns();
        }
    } writeKept{record.readable};
    // What earlier starts could not keep aside stays marked until a start
    // keeps it aside: a normal end since then does not make it anyone's.
    const QSet<QString> mustStay = ReadMustStay();
    const bool unreadable = mustStay.contains(QStringLiteral("*"));
    const auto pluginMustStay = [&mustStay](const QString &id) { return mustStay.contains(kPluginEntry + id); };
    const TLastEnd end = LastEnd();
    const QDateTime now = Services::Now();
    if (!unreadable) {
        CompleteInterruptedKeeps(record.notThere);
        KeepSetAsideFolders(now);
    } else {
        for (const TKeptEntry &entry : record.notThere)
            s_keptOutOfReach[entry.id] << entry.folder;
    }
    if (end == TLastEnd::Normal && mustStay.isEmpty()) {
        EmptyPluginTemps();
        if (!s_pluginTempMustStay.isEmpty())
            RecordMustStay();
        return;
    }
    if (unreadable) {
        // Nothing is moved or emptied on a guess; the record stays as it is.
        s_tempMustStay = true;
        if (TApplicationSettings::HasInstance()) {
            const TPluginsUserSettings &plugins = TApplicationSettings::Instance().UserSettings().Plugins;
            for (int i = 0; i < plugins.Count(); ++i)
                s_pluginTempMustStay.insert(plugins.Entry(i)->Id.toLower());
        }
        return;
    }
    if (end == TLastEnd::Stopped)
        LogInfo(QStringLiteral("The last run was stopped from outside; the order and a design in progress are kept "
                               "aside"));
    QString folder;
    // The order's files: after an abnormal end or a stop from outside (a
    // customer mid-order at closing time), or when an earlier start could not
    // keep them aside.
    if (end != TLastEnd::Normal || mustStay.contains(kTempEntry)) {
        const QString what = end == TLastEnd::Abnormal ? QStringLiteral("The last run did not end normally")
                             : end == TLastEnd::Stopped ? QStringLiteral("The last run was stopped from outside")
                                                        : QStringLiteral("An earlier run did not end normally");
        try {
            folder = KeepOrderFilesAside(now);
            if (folder.isEmpty())
                LogWarning(what + QStringLiteral("; it left no order files"));
            else
                LogWarning(what + QStringLiteral("; its order files were kept in ") + folder);
        } catch (const std::exception &e) {
            LogError(what + QStringLiteral("; its order files could not be kept aside, the temp folder stays as it "
                                           "is: ")
                     + ExceptionMessage(e));
            s_tempMustStay = true;
        }
    }
    // The design plug-ins' folders: a design in progress is not offered to
    // whoever opens its plug-in next. After a normal end only those an earlier
    // start could not keep aside; the others are emptied.
    try {
        if (end == TLastEnd::Normal)
            KeepPluginFilesAside(now, folder, pluginMustStay);
        else
            KeepPluginFilesAside(now, folder);
    } catch (const std::exception &) {
        // Logged for each plug-in; those folders stay as they are.
    }
    if (end == TLastEnd::Normal)
        EmptyPluginTemps();
    RecordMustStay();
}

} // namespace pelvaro
