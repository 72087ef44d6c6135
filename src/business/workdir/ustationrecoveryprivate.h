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
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

namespace pelvaro::StationRecoveryPrivate {

// ---- Folders (ustationrecoveryfolders.cpp)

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
// "<home>/station.kept".
QString KeptDesignsPath();
// Writes the record of kept designs. False (logged) when it was not written:
// the designs stay offered for this run and stay for the dealer in any case.
bool WriteKeptDesigns();
// What the record names and still holds a design, at most
// TStationRecovery::kKeptDesignsPerPlugin a plug-in. readable: false when the
// record is there but cannot be read.
QMap<QString, QStringList> ReadKeptDesigns(bool &readable);
// A design kept aside: offered first from now on; of a plug-in's kept designs
// the oldest beyond the bound are no longer offered (their folders stay).
void KeepDesign(const QString &id, const QString &folder);

} // namespace pelvaro::StationRecoveryPrivate
