#include "ustationrecovery.h"

#include "uautosavepictures.h"
#include "business/settings/uapplicationsettings.h"
#include "business/settings/upluginsusersettings.h"
#include "business/settings/uusersettings.h"
#include "system/files/ufiletools.h"
#include "system/uplatform.h"
#include "system/uexception.h"
#include "system/ulogfile.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSaveFile>
#include <QSet>
#include <QStringList>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace pelvaro {

namespace {

const QString kStampFormat = QStringLiteral("yyyy-MM-dd_HHmmss");

// A folder for the stamp that does not exist yet ("..._023512", "..._023512-2", ...).
QString NewDatedFolder(const QString &root, const QDateTime &now)
{
    const QString base = root + u'/' + now.toString(kStampFormat);
    QString folder = base;
    for (int n = 2; QFileInfo::exists(folder) || QFileInfo(folder).isSymLink(); ++n)
        folder = base + u'-' + QString::number(n);
    return folder;
}

bool RenamePath(const QString &from, const QString &to, int &error)
{
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return true;
    error = errno;
    return false;
}

// Copies a folder tree (files and folders; links are not followed and not copied).
void CopyTree(const QString &from, const QString &to)
{
    TFileTools::ForceDirectories(to);
    QDirIterator it(from, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo item = it.fileInfo();
        const QString target = to + u'/' + QDir(from).relativeFilePath(item.filePath());
        if (item.isSymLink())
            continue;
        if (item.isDir())
            TFileTools::ForceDirectories(target);
        else
            TFileTools::CopyFile(item.filePath(), target, true);
    }
}

// Moves a folder to target (which must not exist) by one rename; across file
// systems copies it there and the source stays. True when it was renamed.
// Raises when it can be neither.
bool RenameOrCopy(const QString &from, const QString &target)
{
    int error = 0;
    if (RenamePath(from, target, error))
        return true;
    if (error != EXDEV && error != EBUSY)
        throw EInOutError(
            QStringLiteral("%1 not moved to %2: %3").arg(from, target, QString::fromLocal8Bit(std::strerror(error))));
    CopyTree(from, target);
    return false;
}

bool IsEmptyFolder(const QString &folder)
{
    return QDir(folder).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

QString CleanFolder(const QString &folder)
{
    return folder.isEmpty() ? QString() : QDir::cleanPath(folder);
}

bool s_tempMustStay = false;
QString s_mustStayPath;
// By plug-in id in lower case: temp folders that could not be kept aside, and
// the kept ones holding an autosave that may still be handed back.
QSet<QString> s_pluginTempMustStay;
QMap<QString, QStringList> s_keptDesigns; // newest first

// The marker's line of a stop from outside.
const QByteArray kStoppedKey = "stopped=";

// The entries of the must-stay record: "temp" (the order's temp folder) and
// "plugin <id>" (a plug-in's, id in lower case).
const QString kTempEntry = QStringLiteral("temp");
const QString kPluginEntry = QStringLiteral("plugin ");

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
        entries.insert(QStringLiteral("*"));
        return entries;
    }
    for (const QByteArray &line : file.read(64 * 1024).split('\n')) {
        const QString entry = QString::fromUtf8(line).trimmed();
        if (entry == kTempEntry || (entry.startsWith(kPluginEntry) && entry.size() > kPluginEntry.size()))
            entries.insert(entry);
    }
    return entries;
}

// Records what could not be kept aside (a safe write), or removes the record
// when everything was. False (logged) when the record could not be written.
bool WriteMustStay()
{
    const QString path = TStationRecovery::MustStayPath();
    QStringList entries;
    if (s_tempMustStay)
        entries << kTempEntry;
    for (const QString &id : std::as_const(s_pluginTempMustStay))
        entries << kPluginEntry + id;
    entries.sort();
    try {
        if (entries.isEmpty()) {
            if ((QFileInfo::exists(path) || QFileInfo(path).isSymLink()) && !QFile::remove(path))
                throw EInOutError(QStringLiteral("not removed"));
            return true;
        }
        QSaveFile file(path);
        const QByteArray text = entries.join(u'\n').toUtf8() + '\n';
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
            throw EInOutError(file.errorString());
        return true;
    } catch (const std::exception &e) {
        LogError(Format("The record of folders that must stay (%s) was not written: %s", path, ExceptionMessage(e)));
        return false;
    }
}

// Some folder must stay but its record could not be written.
bool s_mustStayUnrecorded = false;

// A folder that must stay, when no record says so: renamed beside itself
// ("<folder>.kept-<stamp>", one rename in the same folder), where no start
// empties it, and an empty folder made in its place. False when it stays.
bool KeepBeside(const QString &folder, const QDateTime &now)
{
    const QString path = CleanFolder(folder);
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isDir() || info.isSymLink())
        return false;
    const QString base = path + QStringLiteral(".kept-") + now.toString(kStampFormat);
    QString target = base;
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
    try {
        TFileTools::ForceDirectories(path);
    } catch (const std::exception &e) {
        LogError(Format("%s not made anew: %s", path, ExceptionMessage(e)));
    }
    return true;
}

// Writes the record; when it cannot be written, each folder that must stay
// is set aside beside itself, and what still stays keeps the run marker at
// a normal end (MarkEnded), so the next start tries again.
void RecordMustStay()
{
    if (WriteMustStay()) {
        s_mustStayUnrecorded = false;
        return;
    }
    const QDateTime now = Services::Now();
    if (s_tempMustStay && TApplicationSettings::HasInstance()
        && KeepBeside(TApplicationSettings::Instance().GetTempDirectory(), now))
        s_tempMustStay = false;
    if (!s_pluginTempMustStay.isEmpty() && TApplicationSettings::HasInstance()) {
        const TPluginsUserSettings &plugins = TApplicationSettings::Instance().UserSettings().Plugins;
        for (int i = 0; i < plugins.Count(); ++i) {
            const QString id = plugins.Entry(i)->Id.toLower();
            if (s_pluginTempMustStay.contains(id) && !s_keptDesigns.contains(id)
                && KeepBeside(plugins.Entry(i)->WorkingDirectory.GetTempDirectory(), now))
                s_pluginTempMustStay.remove(id);
        }
    }
    s_mustStayUnrecorded = s_tempMustStay || !s_pluginTempMustStay.isEmpty();
}

// The kept designs outlive the run that kept them aside: their customer may
// come back after the station was stopped or ended, or after another crash.
// "<home>/station.kept", one line a design: "<id in lower case>\t<folder>",
// each plug-in's newest first (a safe write, removed when empty).
QString KeptDesignsPath()
{
    return TApplicationSettings::GetHomeDir() + QStringLiteral("/station.kept");
}

// A kept folder still holds a design (the dealer or the archive clean-up may
// have removed it since).
bool HoldsKeptDesign(const QString &folder)
{
    const QFileInfo info(folder);
    return info.isDir() && !info.isSymLink() && !AutosavePictures::ProjectAutosaves(folder).isEmpty();
}

// Writes the record of kept designs. False (logged) when it was not written:
// the designs stay offered for this run and stay for the dealer in any case.
bool WriteKeptDesigns()
{
    const QString path = KeptDesignsPath();
    QByteArray text;
    for (auto it = s_keptDesigns.cbegin(); it != s_keptDesigns.cend(); ++it)
        for (const QString &folder : it.value())
            text += it.key().toUtf8() + '\t' + folder.toUtf8() + '\n';
    try {
        if (text.isEmpty()) {
            if ((QFileInfo::exists(path) || QFileInfo(path).isSymLink()) && !QFile::remove(path))
                throw EInOutError(QStringLiteral("not removed"));
            return true;
        }
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
            throw EInOutError(file.errorString());
        return true;
    } catch (const std::exception &e) {
        LogError(Format("The record of kept designs (%s) was not written: %s", path, ExceptionMessage(e)));
        return false;
    }
}

// What the record names and still holds a design, at most
// TStationRecovery::kKeptDesignsPerPlugin a plug-in. readable: false when the
// record is there but cannot be read.
QMap<QString, QStringList> ReadKeptDesigns(bool &readable)
{
    QMap<QString, QStringList> designs;
    readable = true;
    QFile file(KeptDesignsPath());
    if (!file.exists())
        return designs;
    if (!file.open(QIODevice::ReadOnly)) {
        readable = false;
        LogError(Format("%s cannot be read (%s); the designs it names stay for the dealer", file.fileName(),
                        file.errorString()));
        return designs;
    }
    for (const QByteArray &line : file.read(256 * 1024).split('\n')) {
        const int tab = line.indexOf('\t');
        if (tab <= 0)
            continue;
        const QString id = QString::fromUtf8(line.left(tab)).trimmed().toLower();
        const QString folder = QDir::cleanPath(QString::fromUtf8(line.mid(tab + 1)));
        QStringList &list = designs[id];
        if (list.size() >= TStationRecovery::kKeptDesignsPerPlugin || list.contains(folder))
            continue;
        if (HoldsKeptDesign(folder))
            list << folder;
        else
            LogInfo(Format("The design of plug-in %s kept in %s is gone", id, folder));
        if (list.isEmpty())
            designs.remove(id);
    }
    return designs;
}

enum class TLastEnd { Normal, Abnormal, Stopped };

TLastEnd LastEnd()
{
    QFile marker(TStationRecovery::MarkerPath());
    if (!marker.exists())
        return TLastEnd::Normal;
    if (marker.open(QIODevice::ReadOnly))
        for (const QByteArray &line : marker.read(4096).split('\n'))
            if (line.startsWith(kStoppedKey))
                return TLastEnd::Stopped;
    return TLastEnd::Abnormal;
}

// A plug-in id as one plain folder name.
QString FolderName(const QString &id)
{
    QString name;
    for (const QChar c : id)
        name += c.isLetterOrNumber() || c == u'-' || c == u'_' || c == u'.' ? c : QChar(u'_');
    if (name.isEmpty() || name == u"." || name == u"..")
        name = QStringLiteral("_");
    return name;
}

// Moves a folder whole to target (which must not exist; its parent is
// created): one rename, or across file systems a copy and the folder emptied.
// An empty folder stays at the old place. Raises when it cannot be moved.
void MoveFolder(const QString &from, const QString &target)
{
    TFileTools::ForceDirectories(QFileInfo(target).path());
    if (RenameOrCopy(from, target)) {
        TFileTools::ForceDirectories(from);
        return;
    }
    TFileTools::AddDeletableRoot(from);
    if (!TFileTools::ClearDirectory(from))
        throw EInOutError(QStringLiteral("%1 copied to %2 but not emptied").arg(from, target));
}

// A design kept aside: offered first from now on; of a plug-in's kept designs
// the oldest beyond the bound are no longer offered (their folders stay).
void KeepDesign(const QString &id, const QString &folder)
{
    QStringList &list = s_keptDesigns[id];
    list.removeAll(folder);
    list.prepend(folder);
    while (list.size() > TStationRecovery::kKeptDesignsPerPlugin)
        LogInfo(Format("The design of plug-in %s stays in %s for the dealer; newer ones are offered", id,
                       list.takeLast()));
}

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

} // namespace

bool TStationRecovery::TempMustStay()
{
    return s_tempMustStay;
}

bool TStationRecovery::PluginTempMustStay(const QString &pluginId)
{
    return s_pluginTempMustStay.contains(pluginId.toLower());
}

QString TStationRecovery::MarkerPath()
{
    return TApplicationSettings::GetHomeDir() + QStringLiteral("/station.running");
}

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

bool TStationRecovery::LastRunEndedAbnormally()
{
    return LastEnd() == TLastEnd::Abnormal;
}

bool TStationRecovery::LastRunStoppedFromOutside()
{
    return LastEnd() == TLastEnd::Stopped;
}

void TStationRecovery::MarkRunning()
{
    try {
        QSaveFile file(MarkerPath());
        if (!file.open(QIODevice::WriteOnly))
            throw EInOutError(file.errorString());
        const QByteArray text = "pid=" + QByteArray::number(static_cast<qint64>(::getpid())) + "\nstarted="
            + QDateTime::currentDateTime().toString(Qt::ISODate).toLatin1() + '\n';
        if (file.write(text) != text.size() || !file.commit())
            throw EInOutError(file.errorString());
    } catch (const std::exception &e) {
        LogError(QStringLiteral("Run marker not written (%1): %2").arg(MarkerPath(), ExceptionMessage(e)));
    }
}

void TStationRecovery::MarkStopped()
{
    const QString path = MarkerPath();
    try {
        QByteArray text;
        QFile old(path);
        if (old.open(QIODevice::ReadOnly))
            text = old.read(4096);
        old.close();
        if (!text.isEmpty() && !text.endsWith('\n'))
            text += '\n';
        text += kStoppedKey + QDateTime::currentDateTime().toString(Qt::ISODate).toLatin1() + '\n';
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
            throw EInOutError(file.errorString());
    } catch (const std::exception &e) {
        LogError(QStringLiteral("Stop not noted in the run marker (%1): %2").arg(path, ExceptionMessage(e)));
    }
}

void TStationRecovery::MarkEnded()
{
    const QString marker = MarkerPath();
    // A folder that must stay without a record: the marker tells the next
    // start to keep it aside, as after an abnormal end.
    if (s_mustStayUnrecorded && !WriteMustStay()) {
        LogError(QStringLiteral("Run marker kept: folders must stay and their record could not be written"));
        return;
    }
    s_mustStayUnrecorded = false;
    if (QFileInfo::exists(marker) && !QFile::remove(marker))
        LogError(QStringLiteral("Run marker not removed: ") + marker);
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
            const QString target = folder + QStringLiteral("/plugins/") + FolderName(entry->Id) + QStringLiteral("/temp");
            const bool design = !AutosavePictures::ProjectAutosaves(temp).isEmpty();
            MoveFolder(temp, target);
            if (design)
                KeepDesign(id, target);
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
    bool readable = true;
    s_keptDesigns = ReadKeptDesigns(readable);
    // Written at every way out; a record that could not be read is replaced
    // only by designs this start kept.
    const struct TWriteKept {
        const bool readable;
        ~TWriteKept()
        {
            if (readable || !s_keptDesigns.isEmpty())
                WriteKeptDesigns();
        }
    } writeKept{readable};
    // What earlier starts could not keep aside stays marked until a start
    // keeps it aside: a normal end since then does not make it anyone's.
    const QSet<QString> mustStay = ReadMustStay();
    const bool unreadable = mustStay.contains(QStringLiteral("*"));
    const auto pluginMustStay = [&mustStay](const QString &id) { return mustStay.contains(kPluginEntry + id); };
    const TLastEnd end = LastEnd();
    if (end == TLastEnd::Normal && mustStay.isEmpty()) {
        EmptyPluginTemps();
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
    const QDateTime now = Services::Now();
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

QString TStationRecovery::KeptDesign(const QString &pluginId)
{
    const QStringList designs = KeptDesigns(pluginId);
    return designs.isEmpty() ? QString() : designs.front();
}

QStringList TStationRecovery::KeptDesigns(const QString &pluginId)
{
    return s_keptDesigns.value(pluginId.toLower());
}

bool TStationRecovery::ReturnKeptDesign(const QString &pluginId, const QString &temp, QString kept)
{
    if (kept.isEmpty())
        kept = KeptDesign(pluginId);
    if (kept.isEmpty() || temp.isEmpty() || !KeptDesigns(pluginId).contains(kept))
        return false;
    const QString target = QDir::cleanPath(temp);
    const QFileInfo targetInfo(target);
    // A design of this order's own (kept by a run that failed) goes first.
    if (targetInfo.isSymLink() || (targetInfo.exists() && !targetInfo.isDir()) || AutosavePictures::HoldsAutosave(target)) {
        LogWarning(Format("The design of plug-in %s kept in %s stays there: %s holds a design", pluginId, kept, target));
        return false;
    }
    try {
        // What a finished run left there goes, as at the next run's start.
        if (targetInfo.exists()) {
            TFileTools::AddDeletableRoot(target);
            if (!TFileTools::ClearDirectory(target) || !QDir().rmdir(target))
                throw EInOutError(QStringLiteral("%1 not emptied").arg(target));
        }
        TFileTools::ForceDirectories(targetInfo.path());
        // On another file system the dealer's copy stays too.
        RenameOrCopy(kept, target);
    } catch (const std::exception &e) {
        // Half a copy is no design: the plug-in finds an empty folder, and the
        // dealer's copy stays aside.
        if (QFileInfo(target).isDir() && !QFileInfo(target).isSymLink()) {
            TFileTools::AddDeletableRoot(target);
            TFileTools::ClearDirectory(target);
        }
        TFileTools::ForceDirectories(target);
        LogError(Format("The design of plug-in %s kept in %s could not be handed back: %s", pluginId, kept,
                        ExceptionMessage(e)));
        return false;
    }
    const QString id = pluginId.toLower();
    s_keptDesigns[id].removeAll(kept);
    if (s_keptDesigns[id].isEmpty())
        s_keptDesigns.remove(id);
    // Not offered again by a later start: the plug-in holds it now.
    WriteKeptDesigns();
    LogInfo(Format("The design of plug-in %s kept in %s is handed back for recovery", pluginId, kept));
    return true;
}

void TStationRecovery::ForgetKeptDesigns()
{
    for (auto it = s_keptDesigns.cbegin(); it != s_keptDesigns.cend(); ++it)
        for (const QString &folder : it.value())
            LogInfo(Format("The design of plug-in %s stays in %s for the dealer", it.key(), folder));
    s_keptDesigns.clear();
    // Nor offered by a later start.
    WriteKeptDesigns();
}

void TStationRecovery::CleanOld(const QString &root, int keepDays, const QDate &today)
{
    if (keepDays <= 0)
        return;
    if (!QFileInfo(root).isDir())
        return;
    const QDate limit = today.addDays(-keepDays);
    TFileTools::AddDeletableRoot(root);
    for (const QString &name : QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const QDate date = QDate::fromString(name.left(10), QStringLiteral("yyyy-MM-dd"));
        if (!date.isValid() || date >= limit)
            continue;
        LogInfo(QStringLiteral("Removing kept order files ") + name);
        if (!TFileTools::DeleteDirectory(root + u'/' + name))
            LogError(QStringLiteral("Kept order files not removed: ") + name);
    }
}

} // namespace pelvaro
