#pragma once

// Which customer a design plug-in's autosave belongs to, as far as the station
// can tell: the pictures it was made from. Each autosave of a project keeps a
// record "pictures.lst" beside its pages: the customer's original files its
// image areas name, each with its size. After the station ended abnormally the
// autosave is offered only when the medium now in use holds those pictures:
// the same relative path below the medium's root (the mapped drive that held
// the original) and the same size.

#include <QHash>
#include <QString>
#include <QStringList>
#include <vector>

namespace pelvaro::AutosavePictures {

// "pictures.lst".
QString RecordName();

struct TPicture
{
    QString path; // the original file as the image area names it
    qint64 size = 0;
};

// Writes the record into an autosave folder (temporary name, renamed): every
// distinct original that lies below none of the excluded folders (the
// plug-in's own pictures: its folder, its working folder), as the record
// before (vouched: the autosave's record read before it was saved anew) names
// it, by its path or by its path on the medium of its drive; otherwise when it
// is a regular file now, with its size. So the record follows the pictures
// to the medium a recovery found them on. Raises EInOutError when it cannot
// be written.
void Write(const QString &autosaveFolder, const QStringList &originals, const QStringList &excludedFolders,
           const std::vector<TPicture> &vouched = {});

// Reads a record; false when the folder has none or it cannot be read.
bool Read(const QString &autosaveFolder, std::vector<TPicture> &pictures);

// An autosave folder's name: "autosave", or ".autosave.old", the previous
// autosave an interrupted save left under its old name (any case).
bool IsAutosaveFolderName(const QString &name);
// True when such a folder lies anywhere below folder (links not followed).
bool HoldsAutosave(const QString &folder);

// The project autosaves below a plug-in's temp folder: autosave folders that
// hold "config.zip".
QStringList ProjectAutosaves(const QString &temp);

// True when every project autosave below temp has a record and the medium
// whose root is mediumRoot holds each recorded picture of a medium (an
// original below a mapped drive's root) by relative path and size, and there
// is at least one such picture. why names the first reason for false.
bool MediumHolds(const QString &temp, const QString &mediumRoot, QString *why = nullptr);

// A record made ready for Follow: each picture's place on its medium is worked out once.
struct TRecordIndex
{
    std::vector<TPicture> pictures;
    QHash<QString, qsizetype> byPath, byRelative; // clean path, path on its medium -> picture
};
TRecordIndex IndexRecord(std::vector<TPicture> record);
// Where a picture a page names as its original is now, by the record of its
// autosave (read after Relocate, which moves the record to the medium the
// pictures were found on): the record's path of that picture (the same path,
// or the same path below the root of the drive that holds each) when a file
// of the recorded size lies there; for a picture the record does not name,
// the original itself when it is a file. Empty when it is nowhere.
QString Follow(const QString &original, const TRecordIndex &record);

// A design handed back for the medium whose root is mediumRoot: each record
// below temp names the pictures of a medium at their path on this one (where
// the file is there with the recorded size). Returns how many moved; raises
// EInOutError when a record cannot be written.
int Relocate(const QString &temp, const QString &mediumRoot);

} // namespace pelvaro::AutosavePictures
