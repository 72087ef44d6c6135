#pragma once

// What the units of TStationRecovery share and nobody else uses: the state
// of this start (what must stay, the kept designs on offer), the records'
// reading and writing, and the moves of folders. Each unit holds one subject:
//   ustationrecovery.cpp          the start: keeping the last run's files aside
//   ustationrecoverymarker.cpp    the run marker (how the last run ended)
//   ustationrecoverymuststay.cpp  the record of folders that must stay, and
//                                 setting a folder aside beside itself
//   ustationrecoverykept.cpp      the kept designs: their record, their offer
//                                 and their hand-back
//   ustationrecoveryfolders.cpp   moving folders, the records' safe write and
//                                 the archive clean-up of kept folders

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

namespace pelvaro::StationRecoveryPrivate {

// ---- Folders (ustationrecoveryfolders.cpp)

// "<working directory>/recovered" in its clean form; empty without settings.
QString RecoveredRootClean();
// The stamp a dated or set-aside folder's name carries ("2026-12-17_023512",
// with "-2" and so on for a second folder of the same second).
bool IsStamp(const QString &text);
// The folders set aside beside folder ("<folder>.kept-<stamp>"), real folders only.
QStringList SetAsideFolders(const QString &folder);

// The stamp of a dated folder below "recovered" and of a folder set aside.
inline const QString kStampFormat = QStringLiteral("yyyy-MM-dd_HHmmss");

// A folder for the stamp that does not exist yet ("..._023512", "..._023512-2", ...).
QString NewDatedFolder(const QString &root, const QDateTime &now);
// One rename; false with the errno in error.
bool RenamePath(const QString &from, const QString &to, int &error);
// Moves a folder to target (which must not exist) by one rename; across file
// systems copies it there and the source stays. True when it was renamed.
// Raises when it can be neither.
bool RenameOrCopy(const QString &from, const QString &target);
// Moves a folder whole to target (which must not exist; its parent is
// created): one rename, or across file systems a copy and the folder emptied.
// An empty folder stays at the old place. Raises when it cannot be moved.
void MoveFolder(const QString &from, const QString &target);
// Moves a folder whole to target, leaving nothing at the old place: one
// rename, or across file systems a copy and the old folder removed. Raises
// when it cannot be moved.
void MoveFolderAway(const QString &from, const QString &target);
bool IsEmptyFolder(const QString &folder);
// The path in its clean form; empty stays empty.
QString CleanFolder(const QString &folder);
// A plug-in id as one plain folder name.
QString FolderName(const QString &id);
// Writes one of the station's records (a safe write: a temporary name in the
// same folder, flushed, renamed over the old one), or removes it when text is
// empty. False (logged, naming what) when it was not written.
bool WriteRecord(const QString &path, const QByteArray &text, const QString &what);

// ---- The run marker (ustationrecoverymarker.cpp)

enum class TLastEnd { Normal, Abnormal, Stopped };
TLastEnd LastEnd();

// ---- What must stay (ustationrecoverymuststay.cpp)

// The temp folder holds files no start could keep aside yet.
extern bool s_tempMustStay;
// By plug-in id in lower case: temp folders that could not be kept aside.
extern QSet<QString> s_pluginTempMustStay;
// Some folder must stay but its record could not be written.
extern bool s_mustStayUnrecorded;

// The entries of the must-stay record: "temp" (the order's temp folder) and
// "plugin <id>" (a plug-in's, id in lower case).
inline const QString kTempEntry = QStringLiteral("temp");
inline const QString kPluginEntry = QStringLiteral("plugin ");
// What the record names; "*" when it is there and cannot be read.
QSet<QString> ReadMustStay();
// Records what could not be kept aside, or removes the record when everything
// was. False (logged) when the record could not be written.
bool WriteMustStay();
// Writes the record; when it cannot be written, each folder that must stay is
// set aside beside itself, and what still stays keeps the run marker at a
// normal end (MarkEnded), so the next start tries again.
void RecordMustStay();

// ---- The kept designs (ustationrecoverykept.cpp)

// By plug-in id in lower case, newest first: the kept designs that may still
// be handed back.
extern QMap<QString, QStringList> s_keptDesigns;
// The same for those the record names whose folder this start could not look
// at (the folder above it was not there as a folder, or could not be read):
// not offered, but kept in the record for a later start.
extern QMap<QString, QStringList> s_keptOutOfReach;
// "<home>/station.kept".
QString KeptDesignsPath();
// Writes the record of kept designs. False (logged) when it was not written:
// the designs stay offered for this run and stay for the dealer in any case.
bool WriteKeptDesigns();

// One design the record names.
struct TKeptEntry
{
    QString id; // in lower case
    QString folder;
};
// What the record holds, each line checked.
struct TKeptRecord
{
    bool readable = true;                 // false: there but unreadable
    QMap<QString, QStringList> offered;   // holds a design and may be handed back
    QMap<QString, QStringList> outOfReach; // cannot be looked at now
    QList<TKeptEntry> notThere;           // its folder is not there (yet)
};
// Reads the record line by line, whatever the line ending: only a folder the
// station keeps a plug-in's design in (KeptFolderOf) counts, at most
// TStationRecovery::kKeptDesignsPerPlugin a plug-in; anything else is logged
// (shown escaped and cut short) and dropped.
TKeptRecord ReadKeptDesigns();
// A design kept aside: offered in the order of its keeping (newest first);
// of a plug-in's kept designs the oldest beyond the bound are no longer
// offered (their folders stay).
void KeepDesign(const QString &id, const QString &folder);
// Takes a folder out of the offer (and out of the record at its next write).
void DropKeptDesign(const QString &id, const QString &folder);

// The move of a kept design under way: "<home>/station.keeping", one line
// "<id in lower case>\t<folder>", written (safely) before the move starts and
// removed once it is done. Only a folder this record names is one a start may
// finish a move into: a line of the kept designs alone whose folder is gone
// is an old entry (its folder removed by the clean-up or the dealer).
QString KeepingPath();
// Records the move under way; false (logged) when it was not written.
bool WriteKeeping(const QString &id, const QString &folder);
// The moves under way the record names; empty when there is none or it cannot be read.
QList<TKeptEntry> ReadKeeping();
// Removes the record of a move under way (false, logged, when it stays).
bool RemoveKeeping();
// Forgets every kept design at or below folder (removed by the clean-up):
// out of the offer and out of both records.
void ForgetKeptBelow(const QString &folder);

// Where the station keeps the design of plug-in id (lower case) aside:
//   Dated    "<recovered>/<stamp>/plugins/<id's folder name>/temp"
//   SetAside "<the plug-in's temp folder>.kept-<stamp>"
// None for any other folder: a dated folder, its "plugins", another plug-in's
// folder, a folder outside.
enum class TKeptPlace { None, Dated, SetAside };
TKeptPlace KeptPlaceOf(const QString &id, const QString &folder);
// The folder is such a place, and is there as itself: a real folder whose
// path passes through no link. why tells otherwise.
bool IsKeptFolderOnDisk(const QString &id, const QString &folder, QString *why = nullptr);
// The plug-in's temp folder in its clean form (id in lower case); empty when
// the station knows no such plug-in.
QString PluginTempOf(const QString &id);
// Text read from a record, for the log: printable ASCII as it is, every other
// byte as \xNN, at most a line's worth.
QString RecordText(const QByteArray &bytes);

} // namespace pelvaro::StationRecoveryPrivate
