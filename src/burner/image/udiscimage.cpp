/*
 * Builds the folder tree of a disc and turns it into the blocks that precede the file data of a
 * session. Adding, renaming and importing fill the tree; LayoutImage then settles the names, sizes
 * and addresses, and WriteImageHeader turns those numbers into bytes, so it has to run after the
 * layout and before the tree changes again. File contents don't pass through here: NewFiles lists
 * the sources in the order in which the layout gave them addresses. m_dirs and m_files own the
 * entries, while the other lists, the indexes and the callers hold plain pointers that ClearImage
 * makes invalid.
 */
#include "udiscimage.h"
#include "burner/ubyteorder.h"

#include "uisonames.h"
#include "usessionsource.h"

#include "system/uplatform.h"

#include <QFileInfo>
#include <QSet>
#include <algorithm>
#include <cstring>
#include <set>

namespace pelvaro {

using namespace byteorder;

namespace {

// A directory record stores the length in 32 bits, so a new file has to stay below this size.
constexpr qint64 FourGiB = qint64(1) << 32;
constexpr int MinimumImageBlocks = 300;
// File data starts at this block or later, counted from the start of the disc, so it matters only
// for a session that begins near block 0.
constexpr quint32 MinimumFirstFileBlock = 150;
constexpr int MaxImportDepth = 64;
// Joliet names a 255-byte record can hold (files carry ";1").
constexpr int MaxRecordJolietFile = 108;
// With 110 characters a record has 33 + 220 + 1 = 254 bytes; one more would make 256, which its
// one-byte length can't hold. Files reach the same limit at 108 because ";1" adds two characters.
constexpr int MaxRecordJolietDir = 110;

void PutBoth16(char *p, quint16 v)
{
    PutLE16(p, v);
    PutBE16(p + 2, v);
}
void PutBoth32(char *p, quint32 v)
{
    PutLE32(p, v);
    PutBE32(p + 4, v);
}

quint32 BlocksOf(qint64 bytes)
{
    // Rounds up: 2,048 bytes take one block, 2,049 take two and 0 take none.
    return quint32((bytes + DiscBlockSize - 1) / DiscBlockSize);
}

void PadToBlock(QByteArray &out)
{
    const qsizetype rest = out.size() % DiscBlockSize;
    if (rest)
        out.append(DiscBlockSize - rest, '\0');
}

// An identifier field of a volume descriptor: upper-case ASCII padded with blanks.
void PutAText(char *p, int size, const QString &text)
{
    std::memset(p, ' ', size);
    const QString upper = text.toUpper();
    for (int i = 0; i < size && i < upper.size(); ++i) {
        const char16_t u = upper.at(i).unicode();
        p[i] = (u >= 0x20 && u < 0x7f) ? char(u) : '_';
    }
}

// The same field of the Joliet descriptor: big-endian UCS-2 of the text as given,
// padded with blanks; an odd last byte stays zero.
void PutJText(char *p, int size, const QString &text)
{
    const QString safe = TIsoNames::JolietSafe(text);
    for (int i = 0; i + 1 < size; i += 2) {
        const char16_t u = i / 2 < safe.size() ? safe.at(i / 2).unicode() : u' ';
        p[i] = char(u >> 8);
        p[i + 1] = char(u & 0xff);
    }
}

// ISO 9660 directory order: name part, then extension, each compared as if padded
// with blanks (code units of the identifier's own encoding).
template <typename Unit>
int CompareIdentifiers(const std::basic_string<Unit> &a, const std::basic_string<Unit> &b, bool files)
{
    // Splits at the first dot, and only when files are compared; in a folder name the dot is an
    // ordinary character. The split changes the order: "A.TXT" comes before "A-B.TXT", because the
    // name "A" is padded with a blank that is lower than "-", while a plain comparison would put
    // "-" before ".".
    auto split = [files](const std::basic_string<Unit> &s) {
        const size_t dot = files ? s.find(Unit('.')) : std::basic_string<Unit>::npos;
        if (dot == std::basic_string<Unit>::npos)
            return std::pair(s, std::basic_string<Unit>());
        return std::pair(s.substr(0, dot), s.substr(dot + 1));
    };
    auto comparePadded = [](const std::basic_string<Unit> &x, const std::basic_string<Unit> &y) {
        const size_t n = std::max(x.size(), y.size());
        for (size_t i = 0; i < n; ++i) {
            const auto cx = i < x.size() ? x[i] : Unit(' ');
            const auto cy = i < y.size() ? y[i] : Unit(' ');
            if (cx != cy)
                return cx < cy ? -1 : 1;
        }
        return 0;
    };
    const auto [na, ea] = split(a);
    const auto [nb, eb] = split(b);
    if (const int c = comparePadded(na, nb))
        return c;
    return comparePadded(ea, eb);
}

std::string IsoKey(const QString &name)
{
    return name.toLatin1().toStdString();
}
std::u16string JolietKey(const QString &name)
{
    return name.toStdU16String();
}

// Makes the key under which m_dirIndex holds a folder: "/docs//Readme/" becomes "\DOCS\README".
// AddDirEntry builds its paths in the same form, and the two have to stay alike or FindDir misses
// existing folders.
QString NormalisedPath(const QString &path)
{
    QString p = path;
    p.replace(u'/', u'\\');
    const QStringList parts = p.split(u'\\', Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return QStringLiteral("\\");
    QString out;
    for (const QString &part : parts)
        out += u'\\' + TIsoNames::JolietSafe(part).toUpper();
    return out;
}

} // namespace

// Starts with a cleared image, so the root exists from the beginning and m_root can be used
// without a null check.
TDiscImage::TDiscImage()
{
    ClearImage(65535, 8191);
}

TDiscImage::~TDiscImage() = default;

void TDiscImage::Message(const QString &text, int level) const
{
    if (OnMessage)
        OnMessage(text, level);
}

void TDiscImage::ClearImage(int maxFiles, int maxDirs)
{
    m_files.clear();
    m_dirs.clear();
    m_dirOrder.clear();
    m_pathOrder.clear();
    m_fileOrder.clear();
    m_dirIndex.clear();
    m_stream = QByteArray();
    m_firstBlocks = QByteArray();
    m_maxFiles = maxFiles;
    m_maxDirs = maxDirs;
    // The zone is kept in quarter hours, the unit of the directory records: two hours east of UTC
    // are 7,200 / 900 = 8. It is read once here, so the dates of one image share one offset.
    m_zone = Services::Now().toLocalTime().offsetFromUtc() / 900;
    m_start = m_firstFileBlock = m_volumeEnd = 0;
    auto root = std::make_unique<TDEntry>();
    root->Path = QStringLiteral("\\");
    root->Level = 1;
    root->Number = 1;
    // The root is its own parent. The ".." record and the path table entry of the root then come
    // out right without a special case.
    root->Parent = root.get();
    m_root = root.get();
    m_dirOrder.push_back(m_root);
    m_dirIndex.insert(root->Path, m_root);
    m_dirs.push_back(std::move(root));
}

TDEntry *TDiscImage::FindDir(const QString &path) const
{
    return m_dirIndex.value(NormalisedPath(path), nullptr);
}

// Walks down from the root and creates the parts that don't exist yet. An empty path gives the
// root. On failure the result is null, but the folders created before the failing part stay.
TDEntry *TDiscImage::CreateDir(const QString &path)
{
    QString p = path;
    p.replace(u'/', u'\\');
    TDEntry *dir = m_root;
    for (const QString &part : p.split(u'\\', Qt::SkipEmptyParts)) {
        dir = AddDir(dir, part);
        if (!dir)
            return nullptr;
    }
    return dir;
}

TDEntry *TDiscImage::AddDir(TDEntry *parent, const QString &name)
{
    return AddDirEntry(parent, name, Services::Now(), 0);
}

// A folder consists of two linked objects: the TDEntry with its children and a TFEntry that is its
// record in the parent. An existing folder of that name is returned unchanged, with its old date
// and attributes; null means a bad name or a full image.
TDEntry *TDiscImage::AddDirEntry(TDEntry *parent, const QString &name, const QDateTime &date, quint32 attributes,
                                 bool imported)
{
    if (!parent)
        return nullptr;
    QString n = name;
    while (n.startsWith(u'\\'))
        n.remove(0, 1);
    while (n.endsWith(u'\\'))
        n.chop(1);
    if (n.isEmpty())
        return parent;
    QString joliet = TIsoNames::JolietSafe(n);
    if (joliet.size() > TIsoNames::MaxJolietName) {
        if (!imported) {
            Message(QStringLiteral(">>> NAME EXCEEDS %1 CHARACTERS: %2").arg(TIsoNames::MaxJolietName).arg(n), 3);
            return nullptr;
        }
        // A name from a disc is cut instead of refused, so that its record fits. Two long names
        // that agree in their first 110 characters thus end up as one folder.
        joliet = joliet.left(MaxRecordJolietDir);
    }
    const QString path = (parent == m_root ? QString() : parent->Path) + u'\\' + joliet.toUpper();
    // Looked up before the limits are checked, so a full image still finds the folders it has.
    if (TDEntry *existing = m_dirIndex.value(path, nullptr))
        return existing;
    if (GetDirCount() >= m_maxDirs) {
        Message(QStringLiteral(">>> MAXIMUM DIRECTORIES CAN BE %1").arg(m_maxDirs), 3);
        // Lets ImportSessionFiles tell a full image from an entry that was turned down for another
        // reason.
        m_capacityHit = true;
        return nullptr;
    }
    // The record of a folder takes a place in m_files too, so folders use up the file limit as
    // well.
    if (GetFileCount() >= m_maxFiles) {
        Message(QStringLiteral(">>> MAXIMUM FILES CAN BE %1").arg(m_maxFiles), 3);
        m_capacityHit = true;
        return nullptr;
    }
    auto dir = std::make_unique<TDEntry>();
    dir->IsoName = TIsoNames::DirectoryName(n);
    dir->JolietName = joliet;
    dir->Path = path;
    dir->Parent = parent;
    TFEntry *record = NewFEntry(parent);
    record->IsoName = dir->IsoName;
    record->JolietName = joliet;
    record->Date = date.isValid() ? date : Services::Now();
    record->Attributes = FileAttrDirectory | (attributes & FileAttrHidden);
    record->Directory = dir.get();
    record->Imported = imported;
    parent->ByName.insert(joliet.toUpper(), record);
    // A count and not a flag, because equal ISO names are allowed within a folder until
    // MakeIsoNamesUnique runs.
    parent->IsoNameUse[record->IsoName] += 1;
    dir->Record = record;
    TDEntry *result = dir.get();
    m_dirIndex.insert(path, result);
    m_dirOrder.push_back(result);
    m_dirs.push_back(std::move(dir));
    return result;
}

// Registers the entry with its folder and in m_fileOrder, and gives ownership to m_files. The
// plain pointers stay valid while that vector grows, because it moves the owning pointers and not
// the entries.
TFEntry *TDiscImage::NewFEntry(TDEntry *owner)
{
    auto entry = std::make_unique<TFEntry>();
    entry->Owner = owner;
    TFEntry *result = entry.get();
    owner->Children.push_back(result);
    m_fileOrder.push_back(result);
    m_files.push_back(std::move(entry));
    return result;
}

TFEntry *TDiscImage::FindEntry(TDEntry *dir, const QString &jolietName) const
{
    return dir->ByName.value(jolietName.toUpper(), nullptr);
}

// Adds a file or, with ReplaceFile, takes over the entry of the same name. Null means that nothing
// was added: the entry was skipped, too long, too large, over the limit or already there. Imported
// files have no source path and bring the address of their data along.
TFEntry *TDiscImage::AddFile(TDEntry *dir, TFileFindData data, const QString &sourcePath, bool imported,
                             quint32 address)
{
    if (!dir || (!imported && sourcePath.isEmpty()))
        return nullptr;
    // A name without a dot gets one at its end, "README" becoming "README.", so that the name and
    // extension of a file are separated in both trees.
    auto withDot = [](QString name) {
        name = TIsoNames::JolietSafe(name);
        if (!name.contains(u'.'))
            name += u'.';
        return name;
    };
    QString longName = withDot(data.LongName);
    auto taken = [dir](const QString &n) { return dir->IsoNameUse.value(n) > 0; };
    QString shortName = data.ShortName.isEmpty() ? TIsoNames::ShortAlias(longName, taken) : data.ShortName;
    QDateTime date = data.Date.isValid() ? data.Date : Services::Now();
    bool skip = !imported && longName.size() > TIsoNames::MaxJolietName;
    // The handler runs before anything is stored, and skip already stands at true for a new file
    // with an overlong name. The dot, the name length, the size and the date are checked after it.
    if (OnAddFile)
        OnAddFile(sourcePath, longName, shortName, date, data.Attributes, data.Size, skip);
    if (skip) {
        if (!imported && longName.size() > TIsoNames::MaxJolietName)
            Message(QStringLiteral(">>> NAME EXCEEDS %1 CHARACTERS: %2").arg(TIsoNames::MaxJolietName).arg(longName),
                    3);
        return nullptr;
    }
    longName = withDot(longName);
    if (longName.size() > TIsoNames::MaxJolietName) {
        if (!imported) {
            Message(QStringLiteral(">>> NAME EXCEEDS %1 CHARACTERS: %2").arg(TIsoNames::MaxJolietName).arg(longName),
                    3);
            return nullptr;
        }
        longName = longName.left(MaxRecordJolietFile);
    }
    if (!imported && data.Size >= FourGiB) {
        Message(QStringLiteral(">>> FILE OF 4 GB OR MORE: %1").arg(sourcePath), 3);
        return nullptr;
    }
    shortName = shortName.toUpper();
    if (shortName.isEmpty() || shortName.size() > TIsoNames::MaxIsoName)
        shortName = TIsoNames::ShortAlias(longName, taken);
    if (!date.isValid())
        date = Services::Now();

    // A folder of the same name is not replaced, whatever ReplaceFile says. A replaced file keeps
    // its entry and with it its place in m_fileOrder, so it needs no free slot. Its old names have
    // to leave both tables before they are overwritten, since they are the keys.
    TFEntry *entry = FindEntry(dir, longName);
    if (entry) {
        if (entry->Directory || !ReplaceFile)
            return nullptr;
        dir->IsoNameUse[entry->IsoName] -= 1;
        dir->ByName.remove(entry->JolietName.toUpper());
    } else {
        if (GetFileCount() >= m_maxFiles) {
            Message(QStringLiteral(">>> MAXIMUM FILES CAN BE %1").arg(m_maxFiles), 3);
            m_capacityHit = true;
            return nullptr;
        }
        entry = NewFEntry(dir);
    }
    entry->IsoName = shortName;
    entry->JolietName = longName;
    entry->IsoSize = entry->JolietSize = data.Size;
    entry->Attributes = data.Attributes & ~FileAttrDirectory;
    entry->Date = date;
    entry->SourcePath = imported ? QString() : sourcePath;
    entry->Imported = imported;
    // The field has two meanings: for an imported file it is the block on the disc, for a new one
    // LayoutImage later sets it relative to m_firstFileBlock. WriteDirectory tells them apart by
    // Imported.
    entry->IsoLocation = entry->JolietLocation = imported ? address : 0;
    dir->IsoNameUse[shortName] += 1;
    dir->ByName.insert(longName.toUpper(), entry);
    return entry;
}

// Returns 1 when the file was added, 0 for an unknown destination, -1 when the source is not an
// existing file and -2 when AddFile turned it down. With savePath the folders of the source are
// rebuilt in the image and destDir is ignored.
int TDiscImage::InsertFile(const QString &destDir, const QString &sourcePath, bool savePath)
{
    const QFileInfo info(sourcePath);
    TDEntry *dir = nullptr;
    if (savePath)
        dir = (info.exists() && info.isFile()) ? CreateDir(info.absolutePath()) : m_root;
    else
        dir = FindDir(destDir);
    if (!dir) {
        Message(QStringLiteral("INVALID DESTINATION PATH"), 4);
        return 0;
    }
    if (!info.exists() || !info.isFile())
        return -1;
    TFileFindData data;
    data.LongName = info.fileName();
    data.Date = info.lastModified();
    data.Size = info.size();
    return AddFile(dir, data, info.absoluteFilePath()) ? 1 : -2;
}

bool TDiscImage::RenameFile(const QString &dirPath, const QString &fileName, const QString &newLongName,
                            const QString &newShortName)
{
    TDEntry *dir = FindDir(dirPath);
    if (!dir)
        return false;
    TFEntry *entry = FindEntry(dir, TIsoNames::JolietSafe(fileName));
    if (!entry || entry->Directory)
        return false;
    const QString longName = TIsoNames::JolietSafe(newLongName);
    if (longName.isEmpty())
        return false;
    if (longName.size() > TIsoNames::MaxJolietName) {
        Message(QStringLiteral(">>> NAME EXCEEDS %1 CHARACTERS: %2").arg(TIsoNames::MaxJolietName).arg(newLongName), 3);
        return false;
    }
    // Two entries of one name would both be listed in the Joliet tree.
    if (TFEntry *other = FindEntry(dir, longName); other && other != entry)
        return false;
    // The ISO name: the one asked for when it is an identifier of up to 13
    // characters (the layout makes equal ones unique), else the 8.3 alias of the
    // new long name, its extension kept. Both names change together or neither does.
    const auto taken = [dir, entry](const QString &name) {
        // The entry's present name is about to be given up, so its own use doesn't count as taken.
        int use = dir->IsoNameUse.value(name);
        if (name == entry->IsoName)
            --use;
        return use > 0;
    };
    const auto identifier = [](const QString &name) {
        if (name.isEmpty() || name.size() > TIsoNames::MaxIsoName)
            return false;
        for (QChar c : name) {
            const char16_t u = c.unicode();
            if (!((u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' || u == '.'))
                return false;
        }
        return true;
    };
    // Without a short name the long one is tried: "Report.txt" gives "REPORT.TXT", which passes,
    // while "my file.txt" fails on the blank and gets an alias.
    QString shortName = (newShortName.isEmpty() ? newLongName : newShortName).toUpper();
    if (!identifier(shortName))
        shortName = TIsoNames::ShortAlias(longName, taken);
    // The key is taken out while JolietName still has the old value; the same goes for the count
    // of the ISO name below.
    dir->ByName.remove(entry->JolietName.toUpper());
    entry->JolietName = longName;
    dir->ByName.insert(longName.toUpper(), entry);
    dir->IsoNameUse[entry->IsoName] -= 1;
    entry->IsoName = shortName;
    dir->IsoNameUse[entry->IsoName] += 1;
    return true;
}

int TDiscImage::GetDirCount() const
{
    // The root is in m_dirs but doesn't count as a folder of the image.
    return int(m_dirs.size()) - 1;
}

int TDiscImage::GetFileCount() const
{
    return int(m_files.size());
}

// Counts from the start of the session to the end of the last file. With WritePostGap a short
// image is raised to the minimum: a session from block 0 to 180 reports 300.
qint64 TDiscImage::GetImageBlocks() const
{
    const qint64 blocks = qint64(m_volumeEnd) - qint64(m_start);
    return (WritePostGap && blocks < MinimumImageBlocks) ? MinimumImageBlocks : blocks;
}

// Decides which files have data to be written. NewFiles, LayoutImage and WriteDirectory share this
// test; if one of them judged differently, the addresses in the records would no longer match the
// data.
static bool IsNewData(const TFEntry *e)
{
    return !e->Directory && !e->Imported && e->IsoSize > 0 && !e->SourcePath.isEmpty();
}

std::vector<TImageSourceFile> TDiscImage::NewFiles() const
{
    std::vector<TImageSourceFile> out;
    // The order of m_fileOrder is also the order in which LayoutImage hands out addresses, so the
    // data has to be written in the order of this list, with each file filled up to a whole block.
    for (const TFEntry *e : m_fileOrder) {
        if (IsNewData(e))
            out.push_back({e->SourcePath, e->IsoSize});
    }
    return out;
}

// ---------------------------------------------------------------------------
// Layout

void TDiscImage::MakeIsoNamesUnique()
{
    // The first child with a name keeps it and later ones get a numbered tail. Names already
    // unique stay as they are, so a repeated layout changes nothing.
    for (TDEntry *dir : m_dirOrder) {
        QHash<QString, int> natural;
        for (const TFEntry *e : dir->Children)
            natural[e->IsoName] += 1;
        QSet<QString> assigned;
        for (TFEntry *e : dir->Children) {
            if (!assigned.contains(e->IsoName)) {
                assigned.insert(e->IsoName);
                continue;
            }
            QString candidate;
            for (int n = 1;; ++n) {
                candidate = TIsoNames::WithTail(e->IsoName, n, !e->Directory);
                // A candidate must also differ from the names the children came with. Otherwise it
                // could take the name of a later child, which would then have to give way although
                // it was unique.
                if (!assigned.contains(candidate) && !natural.contains(candidate))
                    break;
            }
            e->IsoName = candidate;
            // The folder has its own copy of the name. Directory records use the one in the entry
            // and the path table uses this one, so both change together.
            if (e->Directory)
                e->Directory->IsoName = candidate;
            assigned.insert(candidate);
        }
        dir->IsoNameUse.clear();
        for (const TFEntry *e : dir->Children)
            dir->IsoNameUse[e->IsoName] += 1;
    }
}

// Numbers the folders level by level for the path tables: the list grows while the loop runs
// through it. A root with folders A and B gives 1, 2 and 3, and a folder inside A gets 4. A parent
// thus has a lower number than its children, and both tables share the numbers.
void TDiscImage::NumberDirectories()
{
    m_pathOrder.clear();
    m_pathOrder.push_back(m_root);
    for (size_t i = 0; i < m_pathOrder.size(); ++i) {
        TDEntry *dir = m_pathOrder[i];
        dir->Number = int(i) + 1;
        std::vector<TDEntry *> subs;
        for (const TFEntry *e : dir->Children) {
            if (e->Directory)
                subs.push_back(e->Directory);
        }
        std::sort(subs.begin(), subs.end(), [](const TDEntry *a, const TDEntry *b) {
            return CompareIdentifiers(IsoKey(a->IsoName), IsoKey(b->IsoName), false) < 0;
        });
        m_pathOrder.insert(m_pathOrder.end(), subs.begin(), subs.end());
    }
}

QByteArray TDiscImage::IsoIdentifier(const TFEntry *e) const
{
    QByteArray id = e->IsoName.toLatin1();
    if (!e->Directory)
        id += ";1";
    return id;
}

QByteArray TDiscImage::JolietIdentifier(const TFEntry *e) const
{
    return TIsoNames::ToUcs2BE(e->Directory ? e->JolietName : e->JolietName + QStringLiteral(";1"));
}

std::vector<const TFEntry *> TDiscImage::SortedEntries(const TDEntry *dir, bool joliet) const
{
    std::vector<const TFEntry *> entries(dir->Children.begin(), dir->Children.end());
    std::stable_sort(entries.begin(), entries.end(), [joliet](const TFEntry *a, const TFEntry *b) {
        // The dot separates an extension as soon as one of the two is a file; two folders are
        // compared by their whole names.
        const bool files = !a->Directory || !b->Directory;
        if (joliet)
            return CompareIdentifiers(JolietKey(a->JolietName), JolietKey(b->JolietName), files) < 0;
        return CompareIdentifiers(IsoKey(a->IsoName), IsoKey(b->IsoName), files) < 0;
    });
    return entries;
}

// A record has 33 fixed bytes and an even length: an identifier of 5 bytes makes 38, one of 8
// makes 41 and a padding byte, 42.
static int RecordLength(int identifierLength)
{
    return 33 + identifierLength + ((identifierLength % 2 == 0) ? 1 : 0);
}

qint64 TDiscImage::DirectoryExtentSize(const TDEntry *dir, bool joliet) const
{
    qint64 offset = 68; // "." and ".."
    for (const TFEntry *e : dir->Children) {
        const int length = RecordLength(int((joliet ? JolietIdentifier(e) : IsoIdentifier(e)).size()));
        // A record may not cross a block boundary. At offset 2,030 a record of 42 bytes would end
        // at 2,072, so it moves to 2,048 and the directory needs a second block.
        if (offset % DiscBlockSize + length > DiscBlockSize)
            offset = (offset / DiscBlockSize + 1) * DiscBlockSize;
        offset += length;
    }
    return qint64(BlocksOf(offset)) * DiscBlockSize;
}

// Has to give the same size as WritePathTable produces, since the addresses of everything behind
// the tables depend on it. The root has a one-byte identifier and takes 10 bytes; "DOCS" takes 12
// in the ISO table and 16 in the Joliet table.
static quint32 PathTableSize(const std::vector<TDEntry *> &order, bool joliet)
{
    quint32 size = 0;
    for (const TDEntry *dir : order) {
        const int idLength = dir->Level == 1 ? 1
                                             : int(joliet ? dir->JolietName.size() * 2 : dir->IsoName.toLatin1().size());
        size += 8 + idLength + (idLength % 2);
    }
    return size;
}

// Fixes the addresses in the order in which the areas lie on the disc. The import comes first
// because it adds entries, and the names are made unique before sizes are taken, since their
// length goes into the records. A failed import makes the result false, but the layout is still
// carried out.
bool TDiscImage::LayoutImage(quint32 start, ISessionSource *source, TDEntry *importDir)
{
    m_layoutTime = Services::Now();
    m_start = start;
    m_capacityHit = false;
    bool ok = true;
    if (ImportSession != 0 && source)
        ok = ImportSessionFiles(source, importDir ? importDir : m_root);
    MakeIsoNamesUnique();
    NumberDirectories();

    // Behind 16 system blocks come the primary descriptor, the Joliet one if wanted and the
    // terminator: a session at block 0 with Joliet has its first path table at block 19.
    quint32 next = start + 16 + 1 + (JolietFileSystem ? 1 : 0) + 1;
    // Each table is stored twice, first with the low byte first and then with the high byte first,
    // so its blocks are counted twice.
    m_isoPathSize = PathTableSize(m_pathOrder, false);
    m_isoPathL = next;
    next += BlocksOf(m_isoPathSize);
    m_isoPathM = next;
    next += BlocksOf(m_isoPathSize);
    m_jolietPathSize = m_jolietPathL = m_jolietPathM = 0;
    if (JolietFileSystem) {
        m_jolietPathSize = PathTableSize(m_pathOrder, true);
        m_jolietPathL = next;
        next += BlocksOf(m_jolietPathSize);
        m_jolietPathM = next;
        next += BlocksOf(m_jolietPathSize);
    }
    m_isoDirArea = next;
    quint32 relative = 0;
    for (TDEntry *dir : m_dirOrder) {
        dir->IsoSize = DirectoryExtentSize(dir, false);
        // Relative to m_isoDirArea, which is added when the records are written. The Joliet
        // locations work the same way with m_jolietDirArea.
        dir->IsoLocation = relative;
        relative += BlocksOf(dir->IsoSize);
    }
    next += relative;
    m_jolietDirArea = next;
    if (JolietFileSystem) {
        relative = 0;
        for (TDEntry *dir : m_dirOrder) {
            dir->JolietSize = DirectoryExtentSize(dir, true);
            dir->JolietLocation = relative;
            relative += BlocksOf(dir->JolietSize);
        }
        next += relative;
    }
    // If the directories end earlier, WriteImageHeader fills the blocks up to this one with zeros.
    m_firstFileBlock = std::max(next, MinimumFirstFileBlock);

    quint64 fileBlocks = 0;
    // Folder records copy the extent of their folder, and new files are lined up without gaps.
    // Files of 5,000, 0 and 2,048 bytes take 3, 0 and 1 blocks, so the third starts at relative
    // block 3 and the sum is 4. Imported files are left alone, since their data stays where it is
    // on the disc.
    for (TFEntry *e : m_fileOrder) {
        if (TDEntry *dir = e->Directory) {
            e->IsoSize = dir->IsoSize;
            e->JolietSize = dir->JolietSize;
            e->IsoLocation = dir->IsoLocation;
            e->JolietLocation = dir->JolietLocation;
        } else if (!e->Imported) {
            if (IsNewData(e)) {
                e->IsoLocation = e->JolietLocation = quint32(fileBlocks);
                fileBlocks += BlocksOf(e->IsoSize);
            } else {
                e->IsoLocation = e->JolietLocation = 0;
            }
        }
    }
    // The sum is kept in 64 bits and capped here, so a huge image can't wrap round to a small end
    // address.
    m_volumeEnd = quint32(std::min<quint64>(m_firstFileBlock + fileBlocks, 0xffffffffu));
    return ok;
}

// ---------------------------------------------------------------------------
// Writing the file-system area

QByteArray TDiscImage::DirectoryRecord(const QByteArray &identifier, quint32 extent, quint32 length,
                                       const QDateTime &date, quint8 flags) const
{
    QByteArray r(RecordLength(int(identifier.size())), '\0');
    char *p = r.data();
    p[0] = char(r.size());
    PutBoth32(p + 2, extent);
    PutBoth32(p + 10, length);
    // The time is converted to the offset that goes into byte 24, so that the two agree whatever
    // zone the date came with.
    const QDateTime local = (date.isValid() ? date : m_layoutTime).toOffsetFromUtc(m_zone * 900);
    // One byte counts the years from 1900, so dates outside 1900 to 2155 are moved to the nearest
    // end.
    p[18] = char(std::clamp(local.date().year() - 1900, 0, 255));
    p[19] = char(local.date().month());
    p[20] = char(local.date().day());
    p[21] = char(local.time().hour());
    p[22] = char(local.time().minute());
    p[23] = char(local.time().second());
    p[24] = char(qint8(m_zone));
    p[25] = char(flags);
    PutBoth16(p + 28, 1);
    p[32] = char(identifier.size());
    std::memcpy(p + 33, identifier.constData(), identifier.size());
    return r;
}

void TDiscImage::WriteDirectory(QByteArray &out, const TDEntry *dir, bool joliet) const
{
    const qsizetype begin = out.size();
    // Turns the relative locations of the layout into disc addresses, in the tree that is being
    // written.
    auto extentOf = [&](const TDEntry *d) {
        return joliet ? m_jolietDirArea + d->JolietLocation : m_isoDirArea + d->IsoLocation;
    };
    auto sizeOf = [&](const TDEntry *d) { return quint32(joliet ? d->JolietSize : d->IsoSize); };
    // Blocks are counted from the start of this directory, not of the stream. A record that
    // doesn't fit into the rest of a block leaves that rest zero and starts the next one.
    auto put = [&](const QByteArray &record) {
        const qsizetype used = (out.size() - begin) % DiscBlockSize;
        if (used + record.size() > DiscBlockSize)
            out.append(DiscBlockSize - used, '\0');
        out.append(record);
    };
    // The identifiers 0 and 1 stand for the directory itself and its parent; ImportSessionFiles
    // skips them by the same values.
    put(DirectoryRecord(QByteArray(1, '\0'), extentOf(dir), sizeOf(dir), m_layoutTime, 2));
    put(DirectoryRecord(QByteArray(1, '\1'), extentOf(dir->Parent), sizeOf(dir->Parent), m_layoutTime, 2));
    for (const TFEntry *e : SortedEntries(dir, joliet)) {
        const QByteArray id = joliet ? JolietIdentifier(e) : IsoIdentifier(e);
        const quint8 hidden = (e->Attributes & FileAttrHidden) ? 1 : 0;
        if (e->Directory) {
            put(DirectoryRecord(id, extentOf(e->Directory), sizeOf(e->Directory), e->Date, quint8(2 | hidden)));
            continue;
        }
        // An imported file has a disc address already, and a new one is counted from
        // m_firstFileBlock. A file without data points to block 0 with length 0.
        quint32 extent = 0;
        if (e->Imported)
            extent = e->IsoLocation;
        else if (IsNewData(e))
            extent = m_firstFileBlock + e->IsoLocation;
        put(DirectoryRecord(id, extent, quint32(e->IsoSize), e->Date, hidden));
    }
    const qint64 size = joliet ? dir->JolietSize : dir->IsoSize;
    out.append(begin + size - out.size(), '\0');
}

// Writes one of the up to four tables, in the order of m_pathOrder. The parent numbers are
// positions in that order, so NumberDirectories must have run on the same tree.
void TDiscImage::WritePathTable(QByteArray &out, bool joliet, bool bigEndian) const
{
    const qsizetype begin = out.size();
    for (const TDEntry *dir : m_pathOrder) {
        const QByteArray id = dir->Level == 1 ? QByteArray(1, '\0')
                                              : (joliet ? TIsoNames::ToUcs2BE(dir->JolietName) : dir->IsoName.toLatin1());
        QByteArray r(8 + id.size() + id.size() % 2, '\0');
        char *p = r.data();
        p[0] = char(id.size());
        const quint32 extent = joliet ? m_jolietDirArea + dir->JolietLocation : m_isoDirArea + dir->IsoLocation;
        const quint16 parent = quint16(dir->Parent->Number);
        if (bigEndian) {
            PutBE32(p + 2, extent);
            PutBE16(p + 6, parent);
        } else {
            PutLE32(p + 2, extent);
            PutLE16(p + 6, parent);
        }
        std::memcpy(p + 8, id.constData(), id.size());
        out.append(r);
    }
    Q_ASSERT(out.size() - begin == (joliet ? m_jolietPathSize : m_isoPathSize));
    // The tables follow each other in the stream, and the layout gave each of them whole blocks.
    PadToBlock(out);
}

// Gives the 17 bytes that the descriptor copies: 14 digits for date and time, two for the
// hundredths and a zero byte. 457 milliseconds become "45".
static QByteArray VolumeDate(const QDateTime &date, int zone)
{
    QByteArray d = date.toOffsetFromUtc(zone * 900).toString(QStringLiteral("yyyyMMddhhmmss")).toLatin1();
    d += QByteArray::number(date.time().msec() / 10).rightJustified(2, '0');
    d += '\0';
    return d;
}

void TDiscImage::WriteVolumeDescriptor(QByteArray &out, bool joliet) const
{
    QByteArray vd(DiscBlockSize, '\0');
    char *p = vd.data();
    p[0] = char(joliet ? 2 : 1);
    std::memcpy(p + 1, "CD001", 5);
    p[6] = 1;
    // Both descriptors have the same fields at the same offsets, so the kind of text is chosen
    // once here.
    auto text = joliet ? PutJText : PutAText;
    text(p + 8, 32, IdSystem);
    text(p + 40, 32, IdVolume);
    // This is the end address counted from block 0 of the disc, not the length of the session;
    // FindPreviousVolumeSize hands it on as the next start.
    PutBoth32(p + 80, m_volumeEnd);
    // The escape sequence marks the Joliet descriptor only: readers that find it in
    // the primary descriptor decode its ISO names as UCS-2.
    if (joliet) {
        p[88] = 0x25;
        p[89] = 0x2f;
        p[90] = 0x40;
    }
    PutBoth16(p + 120, 1);
    PutBoth16(p + 124, 1);
    PutBoth16(p + 128, DiscBlockSize);
    PutBoth32(p + 132, joliet ? m_jolietPathSize : m_isoPathSize);
    PutLE32(p + 140, joliet ? m_jolietPathL : m_isoPathL);
    PutBE32(p + 148, joliet ? m_jolietPathM : m_isoPathM);
    // The root record, with a zero recording date.
    char *r = p + 156;
    r[0] = 34;
    PutBoth32(r + 2, joliet ? m_jolietDirArea + m_root->JolietLocation : m_isoDirArea + m_root->IsoLocation);
    PutBoth32(r + 10, quint32(joliet ? m_root->JolietSize : m_root->IsoSize));
    r[25] = 2;
    PutBoth16(r + 28, 1);
    r[32] = 1;
    text(p + 190, 128, IdVolumeSet);
    text(p + 318, 128, IdPublisher);
    text(p + 446, 128, IdPreparer);
    text(p + 574, 128, IdApplication);
    // These three fields are 37 bytes wide. The Joliet text uses 36, which is 18 whole characters.
    text(p + 702, joliet ? 36 : 37, FileCopyright);
    text(p + 739, joliet ? 36 : 37, FileAbstract);
    text(p + 776, joliet ? 36 : 37, FileBibliographic);
    // A date that isn't set falls back to the time of the layout, which is the same for both
    // descriptors.
    const QDateTime created = DateCreation.isValid() ? DateCreation : m_layoutTime;
    const QDateTime modified = DateModification.isValid() ? DateModification : m_layoutTime;
    std::memcpy(p + 813, VolumeDate(created, m_zone).constData(), 17);
    std::memcpy(p + 830, VolumeDate(modified, m_zone).constData(), 17);
    std::memset(p + 847, '0', 16);
    std::memset(p + 864, '0', 16);
    p[881] = 1;
    std::memset(p + 1024, ' ', 8);
    out.append(vd);
}

// Fills m_stream with everything from the start of the session up to the first file block. It
// computes no addresses of its own: the parts have to be appended in the order LayoutImage
// assumed, because the descriptors and records already refer to them.
void TDiscImage::WriteImageHeader()
{
    m_stream = QByteArray();
    m_stream.reserve(qsizetype(m_firstFileBlock - m_start) * DiscBlockSize);
    m_stream.append(16 * DiscBlockSize, '\0');
    WriteVolumeDescriptor(m_stream, false);
    if (JolietFileSystem)
        WriteVolumeDescriptor(m_stream, true);
    QByteArray terminator(DiscBlockSize, '\0');
    terminator[0] = char(0xff);
    std::memcpy(terminator.data() + 1, "CD001", 5);
    terminator[6] = 1;
    m_stream.append(terminator);
    // A copy of the blocks so far, taken before the tables follow, and filled with 0xff to 32
    // blocks. With Joliet, 19 blocks or 38,912 bytes are used and 26,624 bytes are filler.
    m_firstBlocks = m_stream;
    m_firstBlocks.append(65536 - m_firstBlocks.size(), char(0xff));

    WritePathTable(m_stream, false, false);
    WritePathTable(m_stream, false, true);
    if (JolietFileSystem) {
        WritePathTable(m_stream, true, false);
        WritePathTable(m_stream, true, true);
    }
    Q_ASSERT(m_stream.size() == qsizetype(m_isoDirArea - m_start) * DiscBlockSize);
    // The directories go out in the order of m_dirOrder, as the layout numbered their blocks, and
    // not in the sorted order of the path tables.
    for (const TDEntry *dir : m_dirOrder)
        WriteDirectory(m_stream, dir, false);
    if (JolietFileSystem) {
        for (const TDEntry *dir : m_dirOrder)
            WriteDirectory(m_stream, dir, true);
    }
    m_stream.append(qsizetype(m_firstFileBlock - m_start) * DiscBlockSize - m_stream.size(), '\0');
}

// ---------------------------------------------------------------------------
// Taking over a session

namespace {

// The limits and the memory of one import: where the track lies and which directory extents were
// already read.
struct ImportWalk
{
    ISessionSource *source = nullptr;
    bool joliet = false;
    quint32 trackStart = 0;
    quint32 trackEnd = 0;
    QSet<quint32> visited;
};

// Reads six bytes of a record's date. An impossible one gives an invalid date, which AddFile and
// AddDirEntry replace with the current time.
QDateTime RecordDate(const char *p, int zoneMinutes)
{
    const QDate d{1900 + int(quint8(p[0])), int(quint8(p[1])), int(quint8(p[2]))};
    const QTime t{int(quint8(p[3])), int(quint8(p[4])), int(quint8(p[5]))};
    if (!d.isValid() || !t.isValid())
        return QDateTime();
    return QDateTime(d, t, Qt::OffsetFromUTC, zoneMinutes * 60);
}

} // namespace

// Adds the tree of a closed session below the given folder. The files keep the addresses of their
// data, so only the directories are written again. A disc without a closed session is no error and
// leaves the image as it is.
bool TDiscImage::ImportSessionFiles(ISessionSource *source, TDEntry *into)
{
    const int count = source->ClosedSessionCount();
    if (count <= 0)
        return true;
    int session = ImportSession;
    // Negative numbers, 255 and above, and numbers beyond the last session all mean the last one:
    // 7 on a disc with three sessions becomes 3.
    if (session < 0 || session >= 255 || session > count)
        session = count;
    Message(QStringLiteral(">>> IMPORTING SESSION # %1").arg(session), 1);
    quint32 start = 0;
    quint32 size = 0;
    if (!source->SessionTrack(session, start, size)) {
        Message(QStringLiteral(">>> ERROR IMPORTING SESSION # %1").arg(session), 4);
        return false;
    }
    char block[DiscBlockSize];
    const char *rootRecord = nullptr;
    QByteArray descriptor;
    bool joliet = false;
    // The first pass looks for a Joliet descriptor, which has the long names, and the second
    // settles for the primary one. A terminator ends a pass early.
    for (int pass = 0; pass < 2 && !rootRecord; ++pass) {
        for (quint32 b = 16; b <= 36 && b < size; ++b) {
            if (!source->ReadBlock(start + b, block)) {
                Message(QStringLiteral(">>> ERROR IMPORTING SESSION # %1").arg(session), 4);
                return false;
            }
            if (std::memcmp(block + 1, "CD001", 5) != 0)
                continue;
            const quint8 type = quint8(block[0]);
            if (type == 255)
                break;
            const bool isJoliet = type == 2 && block[88] == 0x25 && block[89] == 0x2f
                                  && (block[90] == 0x40 || block[90] == 0x43 || block[90] == 0x45);
            if ((pass == 0 && isJoliet) || (pass == 1 && type == 1)) {
                // The block buffer is used again for the directories, so the descriptor is copied;
                // rootRecord points into the copy.
                descriptor = QByteArray(block, DiscBlockSize);
                rootRecord = descriptor.constData() + 156;
                joliet = isJoliet;
                break;
            }
        }
    }
    if (!rootRecord) {
        Message(QStringLiteral(">>> ERROR IMPORTING SESSION %1 (ISO IMAGE NOT FOUND)").arg(session), 4);
        return false;
    }
    ImportWalk walk;
    walk.source = source;
    walk.joliet = joliet;
    walk.trackStart = start;
    walk.trackEnd = start + size;
    const quint32 rootExtent = LE32(rootRecord + 2);
    const quint32 rootLength = LE32(rootRecord + 10);
    QString error;
    // The directories still to read, depth first; each extent is read once.
    struct Pending
    {
        TDEntry *dir;
        quint32 extent;
        quint32 length;
        int depth;
    };
    std::vector<Pending> pending{{into, rootExtent, rootLength, 0}};
    while (!pending.empty() && error.isEmpty()) {
        const Pending job = pending.back();
        pending.pop_back();
        const quint32 blocks = BlocksOf(job.length);
        if (job.depth > MaxImportDepth) {
            error = QStringLiteral("DIRECTORY TREE TOO DEEP");
            break;
        }
        // Only the end is checked, because an extent may lie before the start of the session, in
        // an older one. The sum is made in 64 bits, as two large values from the disc could wrap
        // round in 32.
        if (job.length == 0 || blocks > size || qint64(job.extent) + blocks > qint64(walk.trackEnd)) {
            error = QStringLiteral("DIRECTORY OUTSIDE THE SESSION AT BLOCK %1").arg(job.extent);
            break;
        }
        // A damaged or circular tree would otherwise be read without end.
        if (walk.visited.contains(job.extent)) {
            error = QStringLiteral("DIRECTORY LOOP AT BLOCK %1").arg(job.extent);
            break;
        }
        walk.visited.insert(job.extent);
        for (quint32 b = 0; b < blocks && error.isEmpty(); ++b) {
            if (!source->ReadBlock(job.extent + b, block)) {
                error = QStringLiteral("CAN'T READ BLOCK %1").arg(job.extent + b);
                break;
            }
            // The last block may be used in part: a directory of 3,000 bytes has a limit of 2,048
            // in its first block and 952 in its second.
            const int limit = int(std::min<qint64>(DiscBlockSize, qint64(job.length) - qint64(b) * DiscBlockSize));
            int offset = 0;
            while (offset + 33 < limit) {
                const int length = quint8(block[offset]);
                // A length of 0 means that the rest of this block is empty. Only the inner loop
                // ends, as more records may follow in the next block.
                if (length == 0 || offset + length > limit)
                    break;
                const char *r = block + offset;
                // Moved on before the record is examined, so that the continue statements below
                // can't stay on the same record.
                offset += length;
                const int idLength = quint8(r[32]);
                if (length < 33 + idLength) {
                    error = QStringLiteral("DAMAGED DIRECTORY RECORD AT BLOCK %1").arg(job.extent + b);
                    break;
                }
                if (idLength == 1 && (r[33] == 0 || r[33] == 1))
                    continue; // "." and ".."
                QString name = joliet ? TIsoNames::FromUcs2BE(r + 33, idLength)
                                      : QString::fromLatin1(r + 33, idLength);
                // The version number is cut off because IsoIdentifier and JolietIdentifier append
                // ";1" again.
                if (const qsizetype semicolon = name.indexOf(u';'); semicolon >= 0)
                    name.truncate(semicolon);
                if (name.isEmpty())
                    continue;
                const quint32 extent = LE32(r + 2);
                const quint32 dataLength = LE32(r + 10);
                const quint8 flags = quint8(r[25]);
                QDateTime date = RecordDate(r + 18, m_zone * 15);
                const quint32 attributes = (flags & 1) ? FileAttrHidden : 0;
                if (flags & 2) {
                    // A folder that exists in the image already is returned by this call, so the
                    // content of both comes together in one.
                    TDEntry *sub = AddDirEntry(job.dir, name, date, attributes, true);
                    if (!sub) {
                        error = QStringLiteral("DIRECTORY NOT TAKEN OVER: %1").arg(name);
                        break;
                    }
                    pending.push_back({sub, extent, dataLength, job.depth + 1});
                    continue;
                }
                // Empty files are exempt, since their extent points to no data and may be any
                // number.
                if (dataLength > 0 && qint64(extent) + BlocksOf(dataLength) > qint64(walk.trackEnd)) {
                    error = QStringLiteral("FILE OUTSIDE THE SESSION: %1").arg(name);
                    break;
                }
                TFileFindData data;
                data.LongName = name;
                data.ShortName = TIsoNames::DirectoryName(name);
                data.Date = date;
                data.Attributes = attributes;
                data.Size = dataLength;
                // A null result alone doesn't stop the import: with ReplaceFile off, a file
                // already in the folder wins over the one on the disc. Running out of room does
                // stop it, as the session would be incomplete.
                AddFile(job.dir, data, QString(), true, dataLength > 0 ? extent : 0);
                if (m_capacityHit) {
                    error = QStringLiteral("FILE NOT TAKEN OVER: %1").arg(name);
                    break;
                }
            }
        }
    }
    if (!error.isEmpty()) {
        // What was taken over before the error stays in the tree, and LayoutImage passes the false
        // on to its caller.
        Message(QStringLiteral(">>> ERROR IMPORTING SESSION # %1: %2").arg(session).arg(error), 4);
        return false;
    }
    return true;
}

} // namespace pelvaro
