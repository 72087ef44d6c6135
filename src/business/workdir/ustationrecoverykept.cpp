// The kept designs: a design in progress kept aside for its card, recorded in
// "<home>/station.kept" so the offer outlives the run that kept it, offered
// to its plug-in and handed back as the plug-in's temp folder.

#include "ustationrecovery.h"
#include "ustationrecoveryprivate.h"

#include "uautosavepictures.h"
#include "business/settings/uapplicationsettings.h"
#include "business/settings/upluginsusersettings.h"
#include "business/settings/uusersettings.h"
#include "system/files/ufiletools.h"
#include "system/uexception.h"
#include "system/ulogfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace pelvaro {

using namespace StationRecoveryPrivate;

namespace StationRecoveryPrivate {

QMap<QString, QStringList> s_keptDesigns;
QMap<QString, QStringList> s_keptOutOfReach;

// The kept designs outlive the run that kept them aside: their customer may
// come back after the station was stopped or ended, or after another crash.
// One line a design: "<id in lower case>\t<folder>", each plug-in's newest
// first (a safe write, removed when empty).
QString KeptDesignsPath()
{
    return TApplicationSettings::GetHomeDir() + QStringLiteral("/station.kept");
}

bool WriteKeptDesigns()
{
    QByteArray text;
    QStringList ids = s_keptDesigns.keys() + s_keptOutOfReach.keys();
    ids.removeDuplicates();
    ids.sort();
    for (const QString &id : std::as_const(ids))
        for (const QString &folder : s_keptDesigns.value(id) + s_keptOutOfReach.value(id))
            text += id.toUtf8() + '\t' + folder.toUtf8() + '\n';
    return WriteRecord(KeptDesignsPath(), text, QStringLiteral("kept designs"));
}

QString RecordText(const QByteArray &bytes)
{
    constexpr int kShown = 160;
    QString text;
    for (int i = 0; i < bytes.size() && i < kShown; ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c >= 0x20 && c < 0x7f && c != '\\')
            text += QChar(c);
        else
            text += QStringLiteral("\\x%1").arg(c, 2, 16, QChar(u'0'));
    }
    if (bytes.size() > kShown)
        text += QStringLiteral("... (%1 bytes)").arg(bytes.size());
    return text;
}

QString PluginTempOf(const QString &id)
{
    if (!TApplicationSettings::HasInstance())
        return QString();
    const TPluginsUserSettings &plugins = TApplicationSettings::Instance().UserSettings().Plugins;
    for (int i = 0; i < plugins.Count(); ++i)
        if (plugins.Entry(i)->Id.toLower() == id)
            return CleanFolder(plugins.Entry(i)->WorkingDirectory.GetTempDirectory());
    return QString();
}

TKeptPlace KeptPlaceOf(const QString &id, const QString &folder)
{
    if (id.isEmpty() || folder.isEmpty() || !QDir::isAbsolutePath(folder) || folder != QDir::cleanPath(folder))
        return TKeptPlace::None;
    const QString root = RecoveredRootClean();
    if (!root.isEmpty() && folder.startsWith(root + u'/')) {
        const QStringList parts = folder.mid(root.size() + 1).split(u'/');
        if (parts.size() == 4 && IsStamp(parts[0]) && parts[1] == u"plugins"
            && parts[2].compare(FolderName(id), Qt::CaseInsensitive) == 0 && parts[3] == u"temp")
            return TKeptPlace::Dated;
        return TKeptPlace::None;
    }
    const QString temp = PluginTempOf(id);
    const QString prefix = temp + QStringLiteral(".kept-");
    if (!temp.isEmpty() && folder.startsWith(prefix) && IsStamp(folder.mid(prefix.size())))
        return TKeptPlace::SetAside;
    return TKeptPlace::None;
}

bool IsKeptFolderOnDisk(const QString &id, const QString &folder, QString *why)
{
    const auto refuse = [why](const QString &reason) {
        if (why)
            *why = reason;
        return false;
    };
    const TKeptPlace place = KeptPlaceOf(id, folder);
    if (place == TKeptPlace::None)
        return refuse(QStringLiteral("not a folder the station keeps this plug-in's design in"));
    const QFileInfo info(folder);
    if (info.isSymLink() || !info.isDir())
        return refuse(QStringLiteral("not a folder"));
    // Its real path is the path itself below the real path of the folder the
    // station made it in: no link on the way leads elsewhere.
    const QString base = place == TKeptPlace::Dated ? RecoveredRootClean() : QFileInfo(folder).path();
    const QString realBase = QFileInfo(base).canonicalFilePath();
    if (realBase.isEmpty() || info.canonicalFilePath() != realBase + folder.mid(base.size()))
        return refuse(QStringLiteral("its path leads elsewhere"));
    return true;
}

TKeptRecord ReadKeptDesigns()
{
    TKeptRecord record;
    QFile file(KeptDesignsPath());
    if (!file.exists())
        return record;
    if (!file.open(QIODevice::ReadOnly)) {
        record.readable = false;
        LogError(Format("%s cannot be read (%s); the designs it names stay for the dealer", file.fileName(),
                        file.errorString()));
        return record;
    }
    QSet<QString> seen;
    QMap<QString, int> counts;
    for (QByteArray line : file.read(256 * 1024).split('\n')) {
        // A line of another system's ending, or a space a hand left, is the same line.
        while (line.endsWith('\r') || line.endsWith(' '))
            line.chop(1);
        if (line.isEmpty())
            continue;
        const int tab = line.indexOf('\t');
        const QString id = tab > 0 ? QString::fromUtf8(line.left(tab)).trimmed().toLower() : QString();
        const QString folder = tab > 0 ? QString::fromUtf8(line.mid(tab + 1)) : QString();
        if (KeptPlaceOf(id, folder) == TKeptPlace::None) {
            LogWarning(Format("%s names no kept design in the line \"%s\"; the line is dropped", file.fileName(),
                              RecordText(line)));
            continue;
        }
        if (seen.contains(folder))
            continue;
        seen.insert(folder);
        if (counts.value(id) >= TStationRecovery::kKeptDesignsPerPlugin) {
            LogInfo(Format("The design of plug-in %s stays in %s for the dealer; newer ones are offered", id, folder));
            continue;
        }
        QString why;
        const QFileInfo info(folder);
        if (IsKeptFolderOnDisk(id, folder, &why)) {
            if (!info.isReadable()) {
                LogWarning(Format("The design of plug-in %s kept in %s cannot be read now; it stays recorded", id,
                                  folder));
                record.outOfReach[id] << folder;
            } else if (AutosavePictures::ProjectAutosaves(folder).isEmpty()) {
                LogInfo(Format("The design of plug-in %s kept in %s is gone", id, folder));
                continue;
            } else {
                record.offered[id] << folder;
            }
            counts[id] += 1;
            continue;
        }
        if (info.exists() || info.isSymLink()) {
            LogWarning(Format("The design of plug-in %s is not offered from %s: %s", id, folder, why));
            continue;
        }
        // Not there: truly gone only when the folder it lies in is there to
        // say so; "recovered" briefly not a folder (a share not mounted, a
        // dealer's copy in progress) is no reason to forget a design.
        const QString base = KeptPlaceOf(id, folder) == TKeptPlace::Dated ? RecoveredRootClean() : info.path();
        const QFileInfo baseInfo(base);
        if (!baseInfo.isDir() || !baseInfo.isReadable() || !baseInfo.isExecutable()) {
            LogWarning(Format("The design of plug-in %s kept in %s cannot be looked at now (%s is no folder to "
                              "read); it stays recorded",
                              id, folder, base));
            record.outOfReach[id] << folder;
            counts[id] += 1;
            continue;
        }
        record.notThere << TKeptEntry{id, folder};
        counts[id] += 1;
    }
    return record;
}

namespace {

// The time a kept folder was kept by its stamp, for the order of the offer.
QString StampOf(const QString &id, const QString &folder)
{
    switch (KeptPlaceOf(id, folder)) {
    case TKeptPlace::Dated:
        return folder.mid(RecoveredRootClean().size() + 1).section(u'/', 0, 0);
    case TKeptPlace::SetAside:
        return folder.section(QStringLiteral(".kept-"), -1);
    case TKeptPlace::None:
        break;
    }
    return QString();
}

} // namespace

void KeepDesign(const QString &id, const QString &folder)
{
    QStringList &list = s_keptDesigns[id];
    list.removeAll(folder);
    const QString stamp = StampOf(id, folder);
    qsizetype at = 0;
    while (at < list.size() && StampOf(id, list[at]) > stamp)
        ++at;
    list.insert(at, folder);
    while (list.size() > TStationRecovery::kKeptDesignsPerPlugin)
        LogInfo(Format("The design of plug-in %s stays in %s for the dealer; newer ones are offered", id,
                       list.takeLast()));
}

void DropKeptDesign(const QString &id, const QString &folder)
{
    for (QMap<QString, QStringList> *designs : {&s_keptDesigns, &s_keptOutOfReach}) {
        auto it = designs->find(id);
        if (it == designs->end())
            continue;
        it->removeAll(folder);
        if (it->isEmpty())
            designs->erase(it);
    }
}

QString KeepingPath()
{
    return TApplicationSettings::GetHomeDir() + QStringLiteral("/station.keeping");
}

bool WriteKeeping(const QString &id, const QString &folder)
{
    return WriteRecord(KeepingPath(), id.toUtf8() + '\t' + folder.toUtf8() + '\n',
                       QStringLiteral("the kept design being moved"));
}

QList<TKeptEntry> ReadKeeping()
{
    QList<TKeptEntry> entries;
    QFile file(KeepingPath());
    if (!file.exists())
        return entries;
    if (!file.open(QIODevice::ReadOnly)) {
        LogError(Format("%s cannot be read (%s); no kept design's move is finished", file.fileName(),
                        file.errorString()));
        return entries;
    }
    for (QByteArray line : file.read(64 * 1024).split('\n')) {
        while (line.endsWith('\r') || line.endsWith(' '))
            line.chop(1);
        const int tab = line.indexOf('\t');
        if (tab <= 0)
            continue;
        const QString id = QString::fromUtf8(line.left(tab)).trimmed().toLower();
        const QString folder = QString::fromUtf8(line.mid(tab + 1));
        if (KeptPlaceOf(id, folder) == TKeptPlace::Dated)
            entries << TKeptEntry{id, folder};
        else
            LogWarning(Format("%s names no kept design in the line \"%s\"; the line is dropped", file.fileName(),
                              RecordText(line)));
    }
    return entries;
}

bool RemoveKeeping()
{
    return WriteRecord(KeepingPath(), QByteArray(), QStringLiteral("the kept design being moved"));
}

void ForgetKeptBelow(const QString &folder)
{
    const QString gone = CleanFolder(folder);
    if (gone.isEmpty())
        return;
    const auto below = [&gone](const QString &path) {
        return path == gone || path.startsWith(gone + u'/');
    };
    for (QMap<QString, QStringList> *designs : {&s_keptDesigns, &s_keptOutOfReach}) {
        for (auto it = designs->begin(); it != designs->end();) {
            it->removeIf(below);
            it = it->isEmpty() ? designs->erase(it) : std::next(it);
        }
    }
    // The records as they are on disk: a line of a design not on offer now
    // (another start's, one beyond the bound) goes with its folder too.
    for (const auto &[path, what] : {std::pair{KeptDesignsPath(), QStringLiteral("kept designs")},
                                     std::pair{KeepingPath(), QStringLiteral("the kept design being moved")}}) {
        QFile file(path);
        if (!file.exists() || !file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = file.read(256 * 1024);
        file.close();
        QByteArray kept;
        bool dropped = false;
        for (const QByteArray &line : text.split('\n')) {
            QByteArray bare = line;
            while (bare.endsWith('\r') || bare.endsWith(' '))
                bare.chop(1);
            if (bare.isEmpty())
                continue;
            const int tab = bare.indexOf('\t');
            if (tab > 0 && below(QString::fromUtf8(bare.mid(tab + 1)))) {
                LogInfo(Format("The design kept in %s is removed; %s no longer names it",
                               QString::fromUtf8(bare.mid(tab + 1)), path));
                dropped = true;
                continue;
            }
            kept += line + '\n';
        }
        if (dropped)
            WriteRecord(path, kept, what);
    }
}

} // namespace StationRecoveryPrivate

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
    const QString id = pluginId.toLower();
    // Only a folder the station kept this plug-in's design in becomes its temp
    // folder: what the plug-in empties there (a customer's "Nein") is then
    // that design and nothing of the dealer's.
    QString why;
    if (!IsKeptFolderOnDisk(id, kept, &why)) {
        LogError(Format("The design of plug-in %s is not handed back from %s: %s", pluginId, kept, why));
        DropKeptDesign(id, kept);
        WriteKeptDesigns();
        return false;
    }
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
    DropKeptDesign(id, kept);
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
    s_keptOutOfReach.clear();
    // Nor offered by a later start.
    WriteKeptDesigns();
}

} // namespace pelvaro
