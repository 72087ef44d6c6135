#pragma once

// The names the project-templates folder ("vorlagen.prj") reserves, and the test
// that a package id from the catalogue is a plain folder name inside it.

#include <QString>

namespace pelvaro::TemplateFolder {

inline QString CatalogueFile() { return QStringLiteral("config.zip"); }
inline QString PreviewFolder() { return QStringLiteral("preview"); }
inline QString DownloadFile() { return QStringLiteral("template.zip"); }
inline QString BackupSuffix() { return QStringLiteral(".bak"); }
// Downloads are unpacked below this folder before they replace what is installed.
inline QString StagingFolder() { return QStringLiteral(".staging"); }

// True for a folder name that a package may have: not empty, no separator,
// no leading dot, no control character, not a backup (".bak"), and none of the
// catalogue's own names ("preview", "config.zip", "template.zip").
bool IsPackageName(const QString &name);
// True for the backup and staging folders the downloads leave, which never count as packages.
bool IsBackupOrStaging(const QString &name);
// True for a version of whole numbers separated by dots ("1.10", "2").
bool IsVersionText(const QString &version);
// A relative path of plain names below the folder ("preview/a.jpg"); "\" counts as "/".
bool IsSafeRelativePath(const QString &path);

} // namespace pelvaro::TemplateFolder
