#pragma once

// The image of a disc session: a tree of directories and files (the files stay on
// the hard disk), the session already on the medium taken over, laid out as one
// ISO 9660 volume with a Joliet supplementary volume that continues that session.
// The layout yields the file-system area as bytes and the list of new files with
// their blocks, which the write cache reads in disc order.

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace pelvaro {

class ISessionSource;
struct TFEntry;

constexpr int DiscBlockSize = 2048;

// One directory of the image.
struct TDEntry
{
    QString IsoName;
    QString JolietName;
    QString Path;                     // "\" for the root, else "\NAME\NAME" from the Joliet names, upper case
    TDEntry *Parent = nullptr;        // the root is its own parent
    std::vector<TFEntry *> Children;  // in the order they were added
    TFEntry *Record = nullptr;        // its record in the parent's list; none for the root
    qint64 IsoSize = 0;
    qint64 JolietSize = 0;
    quint32 IsoLocation = 0;          // from the start of the ISO directory area
    quint32 JolietLocation = 0;       // from the start of the Joliet directory area
    int Level = 0;                    // 1 for the root
    int Number = 0;                   // number in the path tables (root 1)
    QHash<QString, TFEntry *> ByName; // upper-case Joliet name -> entry
    QHash<QString, int> IsoNameUse;   // ISO names in use -> how many entries carry each
};

// One file, or the record of a directory in its parent's list.
struct TFEntry
{
    QString IsoName;                  // without ";1"
    QString JolietName;
    QString SourcePath;               // empty for directories and taken-over files
    bool Imported = false;            // lies on the disc already; its address is fixed
    QDateTime Date;
    qint64 IsoSize = 0;
    qint64 JolietSize = 0;
    quint32 IsoLocation = 0;          // new files: from the first file block; taken over: absolute
    quint32 JolietLocation = 0;
    quint32 Attributes = 0;           // FileAttrDirectory, FileAttrHidden
    TDEntry *Directory = nullptr;     // for a directory's record
    TDEntry *Owner = nullptr;         // the directory that lists it
};

constexpr quint32 FileAttrHidden = 0x02;
constexpr quint32 FileAttrDirectory = 0x10;

// A file of the new session as the write cache reads it.
struct TImageSourceFile
{
    QString Path;
    qint64 Size = 0;
};

// What a file brings into the image (from the hard disk or from a taken-over session).
struct TFileFindData
{
    QString LongName;
    QString ShortName;                // empty: made from the long name
    QDateTime Date;
    quint32 Attributes = 0;
    qint64 Size = 0;
};

class TDiscImage
{
public:
    // Level: 0 command errors, 1 progress notes, 3 image limits, 4 image and import errors.
    using MessageHandler = std::function<void(const QString &text, int level)>;
    using AddFileHandler = std::function<void(const QString &fullPath, QString &longFileName,
                                              QString &shortFileName, QDateTime &dateTime, quint32 attributes,
                                              qint64 fileSize, bool &skip)>;

    TDiscImage();
    ~TDiscImage();
    TDiscImage(const TDiscImage &) = delete;
    TDiscImage &operator=(const TDiscImage &) = delete;

    // Identifiers and dates of the volume descriptors; unset dates are written as the layout's time.
    QString IdVolume, IdSystem, IdVolumeSet, IdPublisher, IdPreparer, IdApplication;
    QString FileCopyright, FileAbstract, FileBibliographic;
    QDateTime DateCreation, DateModification, DateEffective, DateExpiration;

    int ImportSession = 0;            // 0 none, 1-254 that session, 255 or -1 the last
    bool ReplaceFile = false;
    bool JolietFileSystem = true;
    bool WritePostGap = true;
    AddFileHandler OnAddFile;
    MessageHandler OnMessage;

    void ClearImage(int maxFiles, int maxDirs);
    TDEntry *Root() const { return m_root; }

    // The directory with that path ("\A\B"; "\" or "" is the root), created with its parents.
    TDEntry *CreateDir(const QString &path);
    TDEntry *FindDir(const QString &path) const;
    // A directory below Parent; an existing one of that name is returned.
    TDEntry *AddDir(TDEntry *parent, const QString &name);
    TDEntry *AddDirEntry(TDEntry *parent, const QString &name, const QDateTime &date, quint32 attributes,
                         bool imported = false);
    // A file into Dir; Imported fixes it at Address. Null when it was not added.
    TFEntry *AddFile(TDEntry *dir, TFileFindData data, const QString &sourcePath, bool imported = false,
                     quint32 address = 0);

    // 1 added, 0 unknown destination, -1 no such file, -2 the image refused it
    // (name, capacity, a file of 4 GiB or more, a duplicate without ReplaceFile).
    int InsertFile(const QString &destDir, const QString &sourcePath, bool savePath);
    bool RenameFile(const QString &dirPath, const QString &fileName, const QString &newLongName,
                    const QString &newShortName);
    int GetDirCount() const;   // without the root
    int GetFileCount() const;  // file entries and directories' records

    // Lays the image out from start block Start; takes over the chosen session from
    // Source first (into ImportDir, the root when null). False on an import error.
    bool LayoutImage(quint32 start, ISessionSource *source = nullptr, TDEntry *importDir = nullptr);
    // The file-system area of the last layout (system area to the first file block).
    void WriteImageHeader();
    const QByteArray &Stream() const { return m_stream; }
    QByteArray TakeStream() { return std::exchange(m_stream, QByteArray()); }
    // The system area and the volume descriptors, filled up with FFh to 64 KiB.
    const QByteArray &FirstBlocksCopy() const { return m_firstBlocks; }

    quint32 StartAddress() const { return m_start; }
    quint32 FirstFileBlock() const { return m_firstFileBlock; }
    quint32 VolumeSpaceSize() const { return m_volumeEnd; }
    // Blocks the burn writes, at least 300 with WritePostGap.
    qint64 GetImageBlocks() const;
    // Bytes of the image without the minimum.
    qint64 ImageBytes() const { return qint64(m_volumeEnd - m_start) * DiscBlockSize; }
    // The new files in disc order.
    std::vector<TImageSourceFile> NewFiles() const;
    const std::vector<TFEntry *> &Files() const { return m_fileOrder; }
    const std::vector<TDEntry *> &Directories() const { return m_dirOrder; }

private:
    void Message(const QString &text, int level) const;
    TFEntry *NewFEntry(TDEntry *owner);
    TFEntry *FindEntry(TDEntry *dir, const QString &jolietName) const;
    bool ImportSessionFiles(ISessionSource *source, TDEntry *into);
    void MakeIsoNamesUnique();
    void NumberDirectories();
    void WriteVolumeDescriptor(QByteArray &out, bool joliet) const;
    void WritePathTable(QByteArray &out, bool joliet, bool bigEndian) const;
    void WriteDirectory(QByteArray &out, const TDEntry *dir, bool joliet) const;
    QByteArray DirectoryRecord(const QByteArray &identifier, quint32 extent, quint32 length, const QDateTime &date,
                               quint8 flags) const;
    std::vector<const TFEntry *> SortedEntries(const TDEntry *dir, bool joliet) const;
    qint64 DirectoryExtentSize(const TDEntry *dir, bool joliet) const;
    QByteArray IsoIdentifier(const TFEntry *e) const;
    QByteArray JolietIdentifier(const TFEntry *e) const;

    std::vector<std::unique_ptr<TDEntry>> m_dirs;
    std::vector<std::unique_ptr<TFEntry>> m_files;
    std::vector<TDEntry *> m_dirOrder;     // creation order, root first
    std::vector<TDEntry *> m_pathOrder;    // path table order
    std::vector<TFEntry *> m_fileOrder;    // order added
    TDEntry *m_root = nullptr;
    QHash<QString, TDEntry *> m_dirIndex;  // Path -> directory
    bool m_capacityHit = false;
    int m_maxFiles = 65535;
    int m_maxDirs = 8191;
    int m_zone = 0;                        // offset from UTC in 15-minute units

    QDateTime m_layoutTime;
    quint32 m_start = 0;
    quint32 m_isoPathL = 0, m_isoPathM = 0, m_jolietPathL = 0, m_jolietPathM = 0;
    quint32 m_isoPathSize = 0, m_jolietPathSize = 0;
    quint32 m_isoDirArea = 0, m_jolietDirArea = 0;
    quint32 m_firstFileBlock = 0;
    quint32 m_volumeEnd = 0;
    QByteArray m_stream;
    QByteArray m_firstBlocks;
};

} // namespace pelvaro
