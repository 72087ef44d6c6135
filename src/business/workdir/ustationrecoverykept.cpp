// The kept designs: a design in progress kept aside for its card, recorded in
// "<home>/station.kept" so the offer outlives the run that kept it, offered
// to its plug-in and handed back as the plug-in's temp folder.

#include "ustationrecovery.h"
#include "ustationrecoveryprivate.h"

#include "uautosavepictures.h"
#include "business/settings/uapplicationsettings.h"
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

// A kept folder still holds a design (the dealer or the archive clean-up may
// have removed it since).
bool HoldsKeptDesign(const QString &folder)
{
    const QFileInfo info(folder);
    return info.isDir() && !info.isSymLink() && !AutosavePictures::ProjectAutosaves(folder).isEmpty();
}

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
    for (auto it = s_keptDesigns.cbegin(); it != s_keptDesigns.cend(); ++it)
        for (const QString &folder : it.value())
            text += it.key().toUtf8() + '\t' + folder.toUtf8() + '\n';
    return WriteRecord(KeptDesignsPath(), text, QStringLiteral("kept designs"));
}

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

void KeepDesign(const QString &id, const QString &folder)
{
    QStringList &list = s_keptDesigns[id];
    list.removeAll(folder);
    list.prepend(folder);
    while (list.size() > TStationRecovery::kKeptDesignsPerPlugin)
        LogInfo(Format("The design of plug-in %s stays in %s for the dealer; newer ones are offered", id,
                       list.takeLast()));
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

} // namespace pelvaro
