#pragma once

// Zip archives: reading and writing entries, with traditional PKZIP
// ("ZipCrypto") encryption when a password is given.
//
// Writing goes through a temporary file in the archive's folder that is flushed
// to disk and renamed over the old archive, so a crash leaves either the old or
// the new archive, never half of one.
//
// Archives come from outside (settings, templates, orders, plug-in packages), so
// entry names are checked before anything is extracted: absolute names, "..",
// drive letters and links are refused; "\" and "/" both separate folders.

#include "system/uexception.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

namespace pelvaro {

// Any failure of the zip engine (damaged archive, wrong password, unsafe name).
class EZipError : public Exception
{
public:
    // What went wrong, so callers can tell damage from what is not damage: only a
    // Damaged archive may be replaced; the others leave every file as it is.
    enum Kind {
        Damaged,        // not a zip, inconsistent, bad data or CRC, an entry above its declared size
        WrongPassword,  // no or a wrong password for an encrypted entry
        NotEncrypted,   // an entry without encryption where a password is expected
        Unreadable,     // the file cannot be opened or read (permission, I/O)
        Missing,        // the archive or the entry does not exist
        Unsafe,         // an entry name or kind refused for untrusted archives
        TooLarge,       // an entry above the size or expansion-ratio limits
        Other
    };
    EZipError(QString message, int code = 0);
    EZipError(QString message, Kind kind, int code = 0)
        : Exception(std::move(message)), m_code(code), m_kind(kind) {}
    QString ClassName() const override { return QStringLiteral("EZipError"); }
    // The zip engine's error code, 0 when the failure is our own check.
    int Code() const { return m_code; }
    Kind ErrorKind() const { return m_kind; }

private:
    int m_code;
    Kind m_kind;
};

// Limits on what an archive from outside may make us read. An entry whose
// declared size passes them is still cut off when it expands beyond that size.
struct TZipLimits
{
    std::int64_t MaxEntryBytes = 4LL * 1024 * 1024 * 1024;  // any one entry
    std::int64_t MaxReadBytes = 256LL * 1024 * 1024;        // an entry read into memory
    std::int64_t MaxRatio = 250;                            // expanded : compressed ...
    std::int64_t RatioFloor = 16LL * 1024 * 1024;           // ... for entries above this size
    std::int64_t MaxEntries = 100000;
    // An extraction of the whole archive: all entries together, by size and by
    // ratio to the archive's packed bytes (for totals above RatioFloor).
    std::int64_t MaxTotalBytes = 4LL * 1024 * 1024 * 1024;
};

struct TZipEntryInfo
{
    QString name;            // with "/" as separator
    std::int64_t size = 0;   // uncompressed bytes
    std::int64_t compressedSize = 0;
    QDateTime modified;      // local time, as stored
    bool encrypted = false;
    bool isDirectory = false;
    bool isLink = false;
    bool safe = true;        // name and kind pass the checks for untrusted archives
};

// Read access to an existing archive.
class TZipArchive
{
public:
    // Opens the archive; raises EZipError when it is missing or not a readable zip.
    // With a password every entry read must be encrypted (NotEncrypted otherwise).
    explicit TZipArchive(const QString &path, const QString &password = QString(),
                         const TZipLimits &limits = TZipLimits());
    ~TZipArchive();
    TZipArchive(const TZipArchive &) = delete;
    TZipArchive &operator=(const TZipArchive &) = delete;

    QString Path() const;
    QList<TZipEntryInfo> Entries() const;
    // Exact (case-sensitive) name, either separator; -1 when absent.
    int IndexOf(const QString &name) const;
    bool Contains(const QString &name) const { return IndexOf(name) >= 0; }

    // The whole entry; raises EZipError when it is absent, unsafe, above the
    // limits, or cannot be decrypted or decompressed (wrong password, damaged data).
    QByteArray Read(const QString &name) const;
    // Streams one entry into a file (written through a temporary name).
    void ExtractTo(const QString &name, const QString &targetFile) const;
    // Extracts every entry below targetDir. Refuses the whole archive, before
    // writing anything, when any entry is unsafe.
    void ExtractAll(const QString &targetDir) const;

    // "a\b/c" -> "a/b/c".
    static QString NormalizeEntryName(const QString &name);
    // False for the empty name, absolute names, drive letters, ".." parts and NUL.
    static bool IsSafeEntryName(const QString &name);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// Creates or changes an archive. Nothing reaches the archive's path before
// Commit; without Commit the temporary file is removed again.
class TZipWriter
{
public:
    // keepExisting: start from the entries of the archive at path (when it exists;
    // a damaged one raises). Otherwise the archive is written from scratch.
    explicit TZipWriter(const QString &path, const QString &password = QString(), bool keepExisting = true);
    ~TZipWriter();
    TZipWriter(const TZipWriter &) = delete;
    TZipWriter &operator=(const TZipWriter &) = delete;

    // Adds or replaces an entry (same name, either separator). A null time means
    // now (the injectable clock). Entries get the DOS attribute "archive".
    void AddBytes(const QString &name, const QByteArray &data, const QDateTime &modified = QDateTime());
    void AddFile(const QString &name, const QString &sourceFile, const QDateTime &modified = QDateTime());
    bool Remove(const QString &name);
    // Called during Commit each time the engine starts writing an entry added
    // after this call (with the name it was added under), on the calling thread.
    void SetEntryStartedHandler(std::function<void(const QString &name)> handler);
    // Writes, flushes and renames the archive into place. Raises EZipError.
    void Commit();
    // Off: Commit renames the archive into place without flushing it or its
    // folder, for a folder its writer flushes as a whole before anyone reads it.
    void SetFlush(bool flush);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// Shorthands for the common one-entry cases.
QByteArray ReadZipEntry(const QString &archive, const QString &entry, const QString &password = QString(),
                        const TZipLimits &limits = TZipLimits());
void WriteZipEntry(const QString &archive, const QString &entry, const QByteArray &data,
                   const QString &password = QString(), bool keepExisting = true);

} // namespace pelvaro
