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
    EZipError(QString message, int code = 0) : Exception(std::move(message)), m_code(code) {}
    QString ClassName() const override { return QStringLiteral("EZipError"); }
    // The zip engine's error code, 0 when the failure is our own check.
    int Code() const { return m_code; }

private:
    int m_code;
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
    explicit TZipArchive(const QString &path, const QString &password = QString());
    ~TZipArchive();
    TZipArchive(const TZipArchive &) = delete;
    TZipArchive &operator=(const TZipArchive &) = delete;

    QString Path() const;
    QList<TZipEntryInfo> Entries() const;
    // Exact (case-sensitive) name, either separator; -1 when absent.
    int IndexOf(const QString &name) const;
    bool Contains(const QString &name) const { return IndexOf(name) >= 0; }

    // The whole entry; raises EZipError when it is absent, unsafe, or cannot be
    // decrypted or decompressed (wrong password, damaged data).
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

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// Shorthands for the common one-entry cases.
QByteArray ReadZipEntry(const QString &archive, const QString &entry, const QString &password = QString());
void WriteZipEntry(const QString &archive, const QString &entry, const QByteArray &data,
                   const QString &password = QString(), bool keepExisting = true);

} // namespace pelvaro
