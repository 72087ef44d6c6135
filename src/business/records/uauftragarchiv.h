#pragma once

// What the classes of the order archive share: where the archive and the temp
// folder lie, the archive password, and the list of data-disc files that an
// archived whole-disc order carries beside its order file.
//
// Layout: <archive directory>/<archive id>/<archive id>.zip holding the image
// files of the picture lines by bare name, the data-disc files of a whole-disc
// order below "cdfiles/<n>/" with their list "cdfiles.xml", and "auftrag.xml"
// as the last entry; every entry encrypted with the order archive password.

#include <QString>
#include <QStringList>

namespace pelvaro {

namespace TAuftragArchiv {

inline QString OrderFileName() { return QStringLiteral("auftrag.xml"); }
inline QString CdFileListName() { return QStringLiteral("cdfiles.xml"); }
inline QString CdFileFolder() { return QStringLiteral("cdfiles/"); }

// The settings' "archiv" directory with "%homedir%"/"%appdir%" resolved and a
// trailing separator; empty when the settings name none.
QString ConfiguredDirectory();
// The working directory's temp folder (trailing separator).
QString TempDirectory();
QString Password();

// Folder names directly below the archive directory, in name order (raises the
// file list's "Directory %s does not exist" when it is missing).
QStringList ListFolders(const QString &archivDirectory);
// "<dir>/<folder>/<folder>.zip".
QString ZipPathOf(const QString &archivDirectory, const QString &folder);
// Percent of k out of n, rounded to the nearest integer.
int Percent(qint64 k, qint64 n);

} // namespace TAuftragArchiv

} // namespace pelvaro
