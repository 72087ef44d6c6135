/*
 * Keeps a list of picture paths and sizes in each autosave folder and later uses it to decide
 * whether a medium still holds those pictures. Write makes the list and Read parses it back for
 * MediumHolds and Relocate. Pictures are matched across drives by their path below the drive's
 * root, which MediumRelative works out, together with the size. Relocate rewrites the lists for
 * the medium in use, so it must run before a list is read and passed to IndexRecord and Follow.
 * Nothing is held in memory between calls; the files on disk are the only state.
 */
#include "uautosavepictures.h"

#include "system/platform/udrivemap.h"
#include "system/platform/umounttable.h"
#include "system/uexception.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QSet>

#include <algorithm>
#include <optional>

namespace pelvaro::AutosavePictures {

namespace {

// One line a picture: its size, a tab, its path (UTF-8).
constexpr char kSeparator = '\t';

// Expects path to be cleaned already and compares case-sensitively. A folder is not below itself.
bool IsBelow(const QString &path, const QString &folder)
{
    // An empty folder would otherwise become "/" below and match every absolute path.
    if (folder.isEmpty())
        return false;
    QString f = QDir::cleanPath(folder);
    // The closing slash keeps "/data/pic" from matching "/data/pictures/a.jpg". The root folder
    // already ends in one, and a second would match nothing.
    if (!f.endsWith(u'/'))
        f += u'/';
    return path.startsWith(f);
}

// A picture's path below the root of the mapped drive that holds it; empty
// when no drive holds it.
QString MediumRelative(const QString &path)
{
    const std::optional<TDriveMapping> drive = TDriveMap::FindHolding(path);
    if (!drive)
        return QString();
    // With a drive mounted at /media/card, /media/card/DCIM/1.jpg gives DCIM/1.jpg.
    const QString relative =
        QDir(TMountTable::CleanPath(drive->mountPoint)).relativeFilePath(QDir::cleanPath(path));
    // "." is the drive's root itself, "../" leads out of the drive, and an absolute result means
    // no relative path exists; none of these names a picture on the medium.
    if (relative.isEmpty() || relative == u"." || relative.startsWith(QStringLiteral("../"))
        || QDir::isAbsolutePath(relative))
        return QString();
    return relative;
}

// An empty list still writes a file, which Read accepts as a record without pictures; that differs
// from having no record.
void WriteRecord(const QString &autosaveFolder, const std::vector<TPicture> &pictures)
{
    QByteArray text;
    for (const TPicture &picture : pictures)
        text += QByteArray::number(picture.size) + kSeparator + picture.path.toUtf8() + '\n';
    QSaveFile record(autosaveFolder + u'/' + RecordName());
    // The commit comes last and only after a complete write, so a failure leaves the previous
    // record in place.
    if (!record.open(QIODevice::WriteOnly) || record.write(text) != text.size() || !record.commit())
        throw EInOutError(Format("%s not written: %s", record.fileName(), record.errorString()));
}

// Names are compared one by one because a direct lookup would miss "Config.zip" on a
// case-sensitive file system.
bool HoldsConfig(const QString &folder)
{
    for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
        if (name.compare(QStringLiteral("config.zip"), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace

QString RecordName()
{
    return QStringLiteral("pictures.lst");
}

void Write(const QString &autosaveFolder, const QStringList &originals, const QStringList &excludedFolders,
           const std::vector<TPicture> &vouched)
{
    std::vector<TPicture> pictures;
    // seen holds the paths asked for, recorded the paths written: two different originals can lead
    // to the same earlier entry, which must appear once.
    QSet<QString> seen, recorded;
    // The record before, by path and by path on its medium: after a recovery
    // on another reader (or with the card taken out since) the pages still
    // name a picture where it was first found.
    QHash<QString, const TPicture *> byPath, byRelative;
    // The hashes point into vouched, which outlives them here. When two pictures share a relative
    // path, the first one is kept.
    for (const TPicture &picture : vouched) {
        byPath.insert(QDir::cleanPath(picture.path), &picture);
        const QString relative = MediumRelative(picture.path);
        if (!relative.isEmpty() && !byRelative.contains(relative))
            byRelative.insert(relative, &picture);
    }
    const auto add = [&](const QString &path, qint64 size) {
        if (!recorded.contains(path)) {
            recorded.insert(path);
            pictures.push_back({path, size});
        }
    };
    for (const QString &original : originals) {
        if (original.isEmpty())
            continue;
        const QString path = QDir::cleanPath(original);
        // A newline would break the rule of one line a picture; paths with a tab, the separator,
        // are left out too.
        if (seen.contains(path) || path.contains(u'\n') || path.contains(u'\t'))
            continue;
        seen.insert(path);
        if (std::any_of(excludedFolders.begin(), excludedFolders.end(),
                        [&path](const QString &folder) { return IsBelow(path, folder); }))
            continue;
        // The earlier entry is taken with its recorded size and without a look at the disk, so it
        // survives while the card is out.
        if (const TPicture *before = byPath.value(path)) {
            add(before->path, before->size);
            continue;
        }
        // If the record names /media/b/DCIM/1.jpg and a page still says /media/a/DCIM/1.jpg, both
        // give DCIM/1.jpg and the record's path is written.
        const QString relative = MediumRelative(path);
        if (const TPicture *moved = relative.isEmpty() ? nullptr : byRelative.value(relative)) {
            add(moved->path, moved->size);
            continue;
        }
        const QFileInfo file(path);
        if (file.isFile())
            add(path, file.size());
    }
    WriteRecord(autosaveFolder, pictures);
}

// Use pictures only after true: when a damaged line ends the reading, the lines before it are
// already in the list.
bool Read(const QString &autosaveFolder, std::vector<TPicture> &pictures)
{
    pictures.clear();
    QFile record(autosaveFolder + u'/' + RecordName());
    if (!record.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = record.readAll();
    if (record.error() != QFileDevice::NoError)
        return false;
    for (const QByteArray &line : text.split('\n')) {
        if (line.isEmpty())
            continue;
        const qsizetype tab = line.indexOf(kSeparator);
        bool ok = false;
        // A line without a tab (-1) or without a size before it (0) leaves ok false and fails the
        // whole record.
        const qint64 size = tab > 0 ? line.left(tab).toLongLong(&ok) : 0;
        if (!ok || size < 0)
            return false; // damaged: nothing is vouched for
        pictures.push_back({QString::fromUtf8(line.mid(tab + 1)), size});
    }
    return true;
}

bool IsAutosaveFolderName(const QString &name)
{
    return name.compare(QStringLiteral("autosave"), Qt::CaseInsensitive) == 0
        || name.compare(QStringLiteral(".autosave.old"), Qt::CaseInsensitive) == 0;
}

// Stops at the first match and, unlike ProjectAutosaves, does not ask for config.zip.
bool HoldsAutosave(const QString &folder)
{
    QDirIterator it(folder, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        if (IsAutosaveFolderName(it.fileName()))
            return true;
    }
    return false;
}

QStringList ProjectAutosaves(const QString &temp)
{
    QStringList found;
    if (temp.isEmpty() || !QFileInfo(temp).isDir())
        return found;
    QDirIterator it(temp, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString dir = it.next();
        if (IsAutosaveFolderName(it.fileName()) && HoldsConfig(dir))
            found << dir;
    }
    // The iterator promises no order; sorting makes the first refusal in MediumHolds repeatable.
    found.sort();
    return found;
}

// One unreadable record or one missing picture refuses the medium for all autosaves together. why
// is left untouched on success.
bool MediumHolds(const QString &temp, const QString &mediumRoot, QString *why)
{
    const auto refuse = [why](const QString &reason) {
        if (why)
            *why = reason;
        return false;
    };
    if (mediumRoot.isEmpty() || !QFileInfo(mediumRoot).isDir())
        return refuse(QStringLiteral("no medium in use"));
    const QStringList autosaves = ProjectAutosaves(temp);
    if (autosaves.isEmpty())
        return refuse(QStringLiteral("no autosave"));
    const QString root = QDir::cleanPath(mediumRoot);
    int checked = 0;
    for (const QString &autosave : autosaves) {
        std::vector<TPicture> pictures;
        if (!Read(autosave, pictures))
            return refuse(Format("%s has no record of its pictures", autosave));
        for (const TPicture &picture : pictures) {
            // Only a medium's pictures tell the customer; the drive that held
            // the original gives its path on the medium.
            const QString relative = MediumRelative(picture.path);
            if (relative.isEmpty())
                continue;
            // A picture recorded as /media/a/DCIM/1.jpg with 2048 bytes must, for root /media/b,
            // be a 2048-byte file at /media/b/DCIM/1.jpg.
            const QFileInfo onMedium(root + u'/' + relative);
            if (!onMedium.isFile() || onMedium.size() != picture.size)
                return refuse(Format("the medium does not hold %s (%d bytes)", relative, picture.size));
            ++checked;
        }
    }
    // Without this, records that are empty or name only pictures off any mapped drive would fit
    // every medium.
    if (checked == 0)
        return refuse(QStringLiteral("the autosave names no picture of a medium"));
    return true;
}

// Stores positions rather than pointers, so the index stays valid when it is copied or moved. The
// first of two equal paths wins.
TRecordIndex IndexRecord(std::vector<TPicture> record)
{
    TRecordIndex index;
    index.pictures = std::move(record);
    for (qsizetype i = 0; i < qsizetype(index.pictures.size()); ++i) {
        const QString path = QDir::cleanPath(index.pictures[size_t(i)].path);
        if (!index.byPath.contains(path))
            index.byPath.insert(path, i);
        const QString relative = MediumRelative(path);
        if (!relative.isEmpty() && !index.byRelative.contains(relative))
            index.byRelative.insert(relative, i);
    }
    return index;
}

// Once the record names the picture its answer is final: a missing file or another size gives an
// empty result, with no fallback to the original path.
QString Follow(const QString &original, const TRecordIndex &record)
{
    if (original.isEmpty())
        return QString();
    const QString path = QDir::cleanPath(original);
    const auto held = [&record](qsizetype i) {
        const TPicture &picture = record.pictures[size_t(i)];
        const QFileInfo file(picture.path);
        return file.isFile() && file.size() == picture.size ? QDir::cleanPath(picture.path) : QString();
    };
    if (const auto it = record.byPath.constFind(path); it != record.byPath.cend())
        return held(*it);
    const QString relative = MediumRelative(path);
    if (const auto it = relative.isEmpty() ? record.byRelative.cend() : record.byRelative.constFind(relative);
        it != record.byRelative.cend())
        return held(*it);
    // No size is known for an unrecorded picture, so being a file is enough.
    return QFileInfo(path).isFile() ? path : QString();
}

// Pictures not found on this medium keep their old path, so a record can end up partly moved. If a
// write raises, records handled earlier stay rewritten.
int Relocate(const QString &temp, const QString &mediumRoot)
{
    if (mediumRoot.isEmpty() || !QFileInfo(mediumRoot).isDir())
        return 0;
    const QString root = QDir::cleanPath(mediumRoot);
    int moved = 0;
    for (const QString &autosave : ProjectAutosaves(temp)) {
        std::vector<TPicture> pictures;
        if (!Read(autosave, pictures))
            continue;
        int here = 0;
        for (TPicture &picture : pictures) {
            const QString relative = MediumRelative(picture.path);
            if (relative.isEmpty())
                continue;
            const QString now = root + u'/' + relative;
            const QFileInfo onMedium(now);
            // An entry already naming this medium is not counted, so repeating the call writes
            // nothing and returns 0.
            if (now == QDir::cleanPath(picture.path) || !onMedium.isFile() || onMedium.size() != picture.size)
                continue;
            picture.path = now;
            ++here;
        }
        if (here > 0) {
            WriteRecord(autosave, pictures);
            moved += here;
        }
    }
    return moved;
}

} // namespace pelvaro::AutosavePictures
