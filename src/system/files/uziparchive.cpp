/*
 * Reads and writes zip files through libzip and reports failures as EZipError. TZipArchive lists
 * the entries once on opening and marks links and unacceptable names; Read and ExtractTo look an
 * entry up in that list, check its declared size against the limits and pump its data out.
 * TZipWriter works on a temporary file beside the target. AddBytes and AddFile just hand libzip a
 * source, whose data is read when Commit closes the archive. Commit then renames the temporary
 * file over the target, so a writer destroyed without Commit leaves the target as it was.
 */
#include "uziparchive.h"

#include "system/files/ufiletools.h"
#include "system/uplatform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

namespace pelvaro {

// Named, not file-local: the archive's and the writer's private parts hold it.
struct TZipCloser
{
    // Discarding closes the archive without writing its pending changes. A writer's archive is
    // therefore written by Commit alone, which releases the handle before closing it.
    void operator()(zip_t *z) const
    {
        if (z)
            zip_discard(z);
    }
};
using TZipHandle = std::unique_ptr<zip_t, TZipCloser>;

namespace {

using ZipHandle = TZipHandle;

struct ZipFileCloser
{
    void operator()(zip_file_t *f) const
    {
        if (f)
            zip_fclose(f);
    }
};
using ZipFileHandle = std::unique_ptr<zip_file_t, ZipFileCloser>;

// The result is a temporary at most call sites, so constData() may be used only within the same
// expression.
QByteArray nativePath(const QString &path)
{
    return QFile::encodeName(path);
}

QString zipErrorText(int code)
{
    // For the bare code zip_open gives when there is no archive to ask. For system errors libzip
    // takes the current errno as well, so this should run before another call changes it.
    zip_error_t err;
    zip_error_init_with_code(&err, code);
    const QString text = QString::fromUtf8(zip_error_strerror(&err));
    zip_error_fini(&err);
    return text;
}

QString archiveErrorText(zip_t *z)
{
    return QString::fromUtf8(zip_strerror(z));
}

int archiveErrorCode(zip_t *z)
{
    return zip_error_code_zip(zip_get_error(z));
}

QByteArray passwordBytes(const QString &password)
{
    return password.toUtf8();
}

bool isLinkEntry(zip_t *z, zip_uint64_t index)
{
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(z, index, 0, &opsys, &attributes) != 0)
        return false;
    if (opsys != ZIP_OPSYS_UNIX)
        return false;
    // Unix archivers keep the file mode in the upper 16 bits. Attributes of 0xA1FF0000 give mode
    // 0xA1FF, whose type bits 0xA000 are S_IFLNK, so the entry is a link.
    return ((attributes >> 16) & S_IFMT) == S_IFLNK;
}

// Flushes a file (or folder) to disk; errors are reported to the caller.
bool syncPath(const QString &path, bool directory)
{
    const int fd = ::open(nativePath(path).constData(), directory ? (O_RDONLY | O_DIRECTORY) : O_RDONLY);
    if (fd < 0)
        return false;
    // Some file systems cannot flush a folder and answer EINVAL; for a folder that counts as
    // success, for a file it does not.
    const bool ok = ::fsync(fd) == 0 || (directory && errno == EINVAL);
    ::close(fd);
    return ok;
}

// The data of one entry for the engine, read from memory or from a file. It
// reports the entry's time as its own modification time: the engine derives the
// check byte of the traditional encryption from the source's time, while the
// entry header carries the time set on the entry, and a reader compares the two.
// With a source of another time (a file's, or the real clock against the
// station's clock) the entry could not be decrypted again.
struct EntrySource
{
    // Used when file is empty. The source holds its own QByteArray, so the bytes last until libzip
    // reads them in Commit.
    QByteArray data;
    QString file; // read from here when set
    time_t mtime = 0;
    std::unique_ptr<QFile> open;
    // The read position in data; a source with a file uses the QFile's own position instead.
    zip_uint64_t pos = 0;
    zip_error_t error{};
    std::function<void()> onFirstOpen; // told once, when the engine starts the entry

    // Keeps errno beside the libzip code, so that the error text can name the system's reason.
    // libzip takes -1 as failure and then asks for the details with ZIP_SOURCE_ERROR.
    static zip_int64_t fail(EntrySource *s, int code)
    {
        zip_error_set(&s->error, code, errno);
        return -1;
    }

    static zip_int64_t callback(void *userdata, void *out, zip_uint64_t len, zip_source_cmd_t cmd)
    {
        auto *s = static_cast<EntrySource *>(userdata);
        switch (cmd) {
        case ZIP_SOURCE_OPEN:
            // libzip may open a source more than once, so each opening starts again from the first
            // byte.
            s->pos = 0;
            if (s->onFirstOpen) {
                // The handler is moved out and cleared before it is called, so a later opening
                // does not report the entry a second time.
                const std::function<void()> told = std::move(s->onFirstOpen);
                s->onFirstOpen = nullptr;
                told();
            }
            if (!s->file.isEmpty()) {
                // The file is opened no earlier than this, so it must still exist when the archive
                // is committed, and what it contains then is what gets stored.
                s->open = std::make_unique<QFile>(s->file);
                if (!s->open->open(QIODevice::ReadOnly))
                    return fail(s, ZIP_ER_OPEN);
            }
            return 0;
        case ZIP_SOURCE_READ: {
            if (s->open) {
                const qint64 n = s->open->read(static_cast<char *>(out), static_cast<qint64>(len));
                return n < 0 ? fail(s, ZIP_ER_READ) : static_cast<zip_int64_t>(n);
            }
            const auto size = static_cast<zip_uint64_t>(s->data.size());
            // The inner minimum keeps the unsigned subtraction from wrapping if pos were past the
            // end. With 100 bytes, pos 90 and len 64 this gives 10; the next call gives 0, which
            // tells libzip that the data has ended.
            const zip_uint64_t n = std::min(len, size - std::min(s->pos, size));
            std::memcpy(out, s->data.constData() + s->pos, static_cast<std::size_t>(n));
            s->pos += n;
            return static_cast<zip_int64_t>(n);
        }
        case ZIP_SOURCE_CLOSE:
            s->open.reset();
            return 0;
        case ZIP_SOURCE_STAT: {
            if (len < sizeof(zip_stat_t))
                return fail(s, ZIP_ER_INVAL);
            auto *st = static_cast<zip_stat_t *>(out);
            zip_stat_init(st);
            // A file's size is asked afresh at each call, not remembered from the time of AddFile.
            st->size = s->file.isEmpty() ? static_cast<zip_uint64_t>(s->data.size())
                                         : static_cast<zip_uint64_t>(QFileInfo(s->file).size());
            st->mtime = s->mtime;
            // libzip ignores the fields not flagged here, so a time without its flag would not
            // reach the encryption's check byte.
            st->valid |= ZIP_STAT_SIZE | ZIP_STAT_MTIME;
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&s->error, out, len);
        case ZIP_SOURCE_FREE:
            // libzip owns the source once zip_source_function has succeeded, and this is where it
            // gives it up. s must not be touched after the delete.
            zip_error_fini(&s->error);
            delete s;
            return 0;
        case ZIP_SOURCE_SUPPORTS:
            // The list must end with -1. Seeking is not offered, so libzip reads the data from
            // front to back.
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                                  ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
        default:
            return fail(s, ZIP_ER_OPNOTSUPP);
        }
    }
};

// An empty archive: just the end-of-central-directory record.
QByteArray emptyZip()
{
    // All counts, sizes and offsets stay zero, which means no entries and no comment. Commit
    // compares the bytes written with this length of 22.
    QByteArray b(22, '\0');
    b[0] = 'P';
    b[1] = 'K';
    b[2] = 5;
    b[3] = 6;
    return b;
}

// Sorts libzip's codes into the kinds a caller can act on. pump relies on the Damaged group to
// decide when a failure in an encrypted entry may come from a wrong password, so moving a code
// changes that too.
EZipError::Kind kindOfCode(int code)
{
    switch (code) {
    case ZIP_ER_NOZIP:
    case ZIP_ER_INCONS:
    case ZIP_ER_CRC:
    case ZIP_ER_ZLIB:
    case ZIP_ER_COMPRESSED_DATA:
    case ZIP_ER_EOF:
    case ZIP_ER_COMPNOTSUPP:
    case ZIP_ER_ENCRNOTSUPP:
    case ZIP_ER_MULTIDISK:
        return EZipError::Damaged;
    case ZIP_ER_NOPASSWD:
    case ZIP_ER_WRONGPASSWD:
        return EZipError::WrongPassword;
    case ZIP_ER_OPEN:
    case ZIP_ER_READ:
    case ZIP_ER_SEEK:
    case ZIP_ER_TELL:
        return EZipError::Unreadable;
    case ZIP_ER_NOENT:
        return EZipError::Missing;
    default:
        return EZipError::Other;
    }
}

QString sizeText(std::int64_t bytes)
{
    // 1572864 bytes become "1.5 MiB".
    return QStringLiteral("%1 MiB").arg(double(bytes) / (1024.0 * 1024.0), 0, 'f', 1);
}

} // namespace

EZipError::EZipError(QString message, int code) : Exception(std::move(message)), m_code(code), m_kind(kindOfCode(code))
{
}

// ---------------------------------------------------------------------------
// Names

QString TZipArchive::NormalizeEntryName(const QString &name)
{
    // Names are compared in this form on both sides, so "a\b" and "a/b" mean the same entry when
    // reading, replacing and removing.
    QString n = name;
    n.replace(u'\\', u'/');
    return n;
}

bool TZipArchive::IsSafeEntryName(const QString &name)
{
    // Checked after the backslashes are turned, so "a\..\b" is refused just like "a/../b".
    const QString n = NormalizeEntryName(name);
    if (n.isEmpty() || n.contains(QChar(0)))
        return false;
    if (n.startsWith(u'/'))
        return false;
    if (n.size() >= 2 && n.at(1) == u':' && n.at(0).isLetter())
        return false;
    // Whole parts are compared, so "a..b/c" passes while "a/../c" does not. The empty last part of
    // a folder name such as "dir/" is accepted.
    const QStringList parts = n.split(u'/');
    for (const QString &part : parts) {
        if (part == QStringLiteral(".."))
            return false;
        if (part.contains(u':'))
            return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Reading

struct TZipArchive::Private
{
    QString path;
    QByteArray password;
    TZipLimits limits;
    ZipHandle zip;
    QList<TZipEntryInfo> entries;
    // Runs parallel to entries: indices[i] is libzip's index of entries[i]. The two numbers differ
    // once the constructor has skipped an entry, so a position in entries must not be passed to
    // libzip.
    QList<zip_uint64_t> indices;

    // Read and ExtractTo both come through here, so an entry marked as not safe is refused by
    // either. If a name occurs twice, the first one is found.
    zip_uint64_t indexOfOrThrow(const QString &name) const
    {
        const QString n = NormalizeEntryName(name);
        for (qsizetype i = 0; i < entries.size(); ++i) {
            if (entries[i].name == n) {
                if (!entries[i].safe)
                    throw EZipError(Format("Unsafe entry %s in zipfile %s refused", n, path), EZipError::Unsafe);
                return indices[i];
            }
        }
        throw EZipError(Format("%s not found in zipfile %s", name, path), ZIP_ER_NOENT);
    }

    // Opens an entry after checking it against the limits; size receives its
    // declared expanded size.
    ZipFileHandle open(zip_uint64_t index, const QString &name, std::int64_t maxBytes, std::int64_t &size,
                       bool &encrypted) const
    {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(zip.get(), index, 0, &st) != 0)
            throw EZipError(Format("Cannot read %s in zipfile %s: %s", name, path, archiveErrorText(zip.get())),
                            archiveErrorCode(zip.get()));
        // An undeclared size counts as 0, and pump then refuses the entry at its first byte, so a
        // missing size does not get round the limit.
        size = (st.valid & ZIP_STAT_SIZE) ? static_cast<std::int64_t>(st.size) : 0;
        const std::int64_t packed = (st.valid & ZIP_STAT_COMP_SIZE) ? static_cast<std::int64_t>(st.comp_size) : 0;
        if (size > maxBytes)
            throw EZipError(Format("%s in zipfile %s expands to %s, more than the %s allowed", name, path,
                                   sizeText(size), sizeText(maxBytes)),
                            EZipError::TooLarge);
        // The maximum avoids a division by zero when the packed size is 0 or not known. The
        // division drops the fraction: 100900 bytes from 1000 count as 100 times, which a limit of
        // 100 still lets through. Sizes up to RatioFloor are exempt, as small repetitive data may
        // pack very tightly.
        if (size > limits.RatioFloor && size / std::max<std::int64_t>(packed, 1) > limits.MaxRatio)
            throw EZipError(Format("%s in zipfile %s expands %d times, more than the %d times allowed", name, path,
                                   static_cast<long long>(size / std::max<std::int64_t>(packed, 1)),
                                   static_cast<long long>(limits.MaxRatio)),
                            EZipError::TooLarge);
        zip_file_t *f = nullptr;
        encrypted = (st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE;
        // A password promises an encrypted entry, so a plain one is an error here and is not
        // quietly read.
        if (!encrypted && !password.isEmpty())
            throw EZipError(Format("%s in zipfile %s is not encrypted", name, path), EZipError::NotEncrypted);
        if (encrypted)
            f = zip_fopen_index_encrypted(zip.get(), index, 0, password.isEmpty() ? "" : password.constData());
        else
            f = zip_fopen_index(zip.get(), index, 0);
        if (!f)
            throw EZipError(Format("Cannot read %s in zipfile %s: %s", name, path, archiveErrorText(zip.get())),
                            archiveErrorCode(zip.get()));
        // From here the handle closes the entry, also when pump or its sink throws.
        return ZipFileHandle(f);
    }

    // Reads the whole open entry through sink; the CRC is checked by the engine at
    // the end. Data beyond the declared size is damage (and would be unbounded).
    template <typename Sink>
    void pump(zip_file_t *f, const QString &name, std::int64_t size, bool encrypted, Sink &&sink) const
    {
        char buffer[64 * 1024];
        std::int64_t total = 0;
        for (;;) {
            const zip_int64_t n = zip_fread(f, buffer, sizeof buffer);
            if (n < 0) {
                // The error belongs to the open entry and not to the archive, so it is asked from
                // f.
                const int code = zip_error_code_zip(zip_file_get_error(f));
                const QString message = Format("Cannot read %s in zipfile %s: %s", name, path,
                                               QString::fromUtf8(zip_file_strerror(f)));
                // The traditional encryption lets one wrong password in 256 past its
                // check byte; what follows is garbage. So bad data in an encrypted
                // entry may be a wrong password, and is never taken for damage alone.
                if (encrypted && kindOfCode(code) == EZipError::Damaged)
                    throw EZipError(message + QStringLiteral(" (wrong password or damaged data)"),
                                    EZipError::WrongPassword, code);
                throw EZipError(message, code);
            }
            if (n == 0)
                break;
            total += n;
            // Checked before the data is passed on, so the sink never gets more than size bytes.
            // This is what makes the limits in open hold for the real data and not just for the
            // declared size.
            if (total > size)
                throw EZipError(Format("%s in zipfile %s expands beyond its declared size", name, path),
                                EZipError::Damaged);
            sink(buffer, n);
        }
    }
};

TZipArchive::TZipArchive(const QString &path, const QString &password, const TZipLimits &limits)
    : d(std::make_unique<Private>())
{
    d->path = path;
    d->password = passwordBytes(password);
    d->limits = limits;
    // Gives a missing file, or a folder in its place, the Missing kind before libzip is asked.
    if (!QFileInfo(path).isFile())
        throw EZipError(Format("Zipfile %s not found", path), ZIP_ER_NOENT);
    int code = 0;
    zip_t *z = zip_open(nativePath(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (!z)
        throw EZipError(Format("Cannot open zipfile %s: %s", path, zipErrorText(code)), code);
    // Handed over at once, so that the exceptions thrown below still close the archive.
    d->zip.reset(z);

    const zip_int64_t count = zip_get_num_entries(z, 0);
    // Checked before the loop, so an archive with too many entries does not first fill the lists.
    if (count > limits.MaxEntries)
        throw EZipError(Format("Zipfile %s holds %d entries, more than the %d allowed", path,
                               static_cast<long long>(count), static_cast<long long>(limits.MaxEntries)),
                        EZipError::TooLarge);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        // An entry without readable details or a name is left out of both lists, and so cannot be
        // found by name.
        if (zip_stat_index(z, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS, &st) != 0 || !(st.valid & ZIP_STAT_NAME))
            continue;
        TZipEntryInfo info;
        const QString raw = QString::fromUtf8(st.name);
        info.name = NormalizeEntryName(raw);
        info.size = (st.valid & ZIP_STAT_SIZE) ? static_cast<std::int64_t>(st.size) : 0;
        info.compressedSize = (st.valid & ZIP_STAT_COMP_SIZE) ? static_cast<std::int64_t>(st.comp_size) : 0;
        if (st.valid & ZIP_STAT_MTIME)
            info.modified = QDateTime::fromSecsSinceEpoch(static_cast<qint64>(st.mtime));
        info.encrypted = (st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE;
        info.isDirectory = info.name.endsWith(u'/');
        info.isLink = isLinkEntry(z, static_cast<zip_uint64_t>(i));
        // The entry is listed with the mark and not refused here, so an archive holding one can
        // still be opened and its other entries read singly. ExtractAll refuses such an archive as
        // a whole.
        info.safe = IsSafeEntryName(info.name) && !info.isLink;
        d->entries << info;
        d->indices << static_cast<zip_uint64_t>(i);
    }
}

TZipArchive::~TZipArchive() = default;

QString TZipArchive::Path() const
{
    return d->path;
}

QList<TZipEntryInfo> TZipArchive::Entries() const
{
    return d->entries;
}

// The result is a position in Entries(), or -1. Unlike Read it also finds entries marked as not
// safe.
int TZipArchive::IndexOf(const QString &name) const
{
    const QString n = NormalizeEntryName(name);
    for (qsizetype i = 0; i < d->entries.size(); ++i)
        if (d->entries[i].name == n)
            return static_cast<int>(i);
    return -1;
}

QByteArray TZipArchive::Read(const QString &name) const
{
    const zip_uint64_t index = d->indexOfOrThrow(name);
    std::int64_t size = 0;
    bool encrypted = false;
    // The whole result is held in memory, so the smaller of the two limits applies; ExtractTo
    // writes as it goes and uses MaxEntryBytes alone.
    ZipFileHandle f = d->open(index, name, std::min(d->limits.MaxReadBytes, d->limits.MaxEntryBytes), size, encrypted);
    QByteArray result;
    // open has already held size to the limit, so a false declaration cannot ask for more memory
    // than that.
    result.reserve(static_cast<qsizetype>(size));
    d->pump(f.get(), name, size, encrypted, [&](const char *data, zip_int64_t n) { result.append(data, static_cast<qsizetype>(n)); });
    return result;
}

void TZipArchive::ExtractTo(const QString &name, const QString &targetFile) const
{
    const zip_uint64_t index = d->indexOfOrThrow(name);
    std::int64_t size = 0;
    bool encrypted = false;
    // Opened before the folder is made, so an entry refused by the limits leaves nothing behind on
    // disk.
    ZipFileHandle f = d->open(index, name, d->limits.MaxEntryBytes, size, encrypted);
    QDir().mkpath(QFileInfo(targetFile).absolutePath());
    // The data goes to a temporary file that replaces the target at commit. If pump throws over a
    // bad checksum or a full disk, an existing target keeps its old content.
    QSaveFile out(targetFile);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw EZipError(Format("Cannot write %s: %s", targetFile, out.errorString()));
    d->pump(f.get(), name, size, encrypted, [&](const char *data, zip_int64_t n) {
        const QString error = TFileTools::WriteAll(out, data, n);
        if (!error.isEmpty())
            throw EZipError(Format("Cannot write %s: %s", targetFile, error));
    });
    if (!out.commit())
        throw EZipError(Format("Cannot write %s: %s", targetFile, out.errorString()));
}

void TZipArchive::ExtractAll(const QString &targetDir) const
{
    // The whole list is gone through before anything is written, so one bad name does not leave
    // half an archive extracted.
    for (const TZipEntryInfo &e : d->entries)
        if (!e.safe)
            throw EZipError(Format("Unsafe entry %s in zipfile %s refused", e.name, d->path), EZipError::Unsafe);
    // Many entries each just below the limits still add up: the declared sizes
    // (which extraction never lets an entry pass) are checked before anything is
    // written.
    std::int64_t total = 0;
    std::int64_t packed = 0;
    for (const TZipEntryInfo &e : d->entries) {
        total += e.size;
        packed += e.compressedSize;
    }
    const TZipLimits &limits = d->limits;
    if (total > limits.MaxTotalBytes)
        throw EZipError(Format("Zipfile %s expands to %s, more than the %s allowed", d->path, sizeText(total),
                               sizeText(limits.MaxTotalBytes)),
                        EZipError::TooLarge);
    // The same test as for a single entry, on the sums. Ten entries of 50 MiB, each packed to 1
    // MiB, count as 500 MiB from 10 MiB, or 50 times.
    if (total > limits.RatioFloor && total / std::max<std::int64_t>(packed, 1) > limits.MaxRatio)
        throw EZipError(Format("Zipfile %s expands %d times, more than the %d times allowed", d->path,
                               static_cast<long long>(total / std::max<std::int64_t>(packed, 1)),
                               static_cast<long long>(limits.MaxRatio)),
                        EZipError::TooLarge);
    const QString base = QDir::cleanPath(targetDir);
    for (const TZipEntryInfo &e : d->entries) {
        // Stays below base because the loop above has refused names that are absolute or have a
        // ".." part.
        const QString target = base + u'/' + e.name;
        if (e.isDirectory) {
            if (!QDir().mkpath(target))
                throw EZipError(Format("Cannot create folder %s", target));
            continue;
        }
        // ExtractTo makes the parent folders itself, so a file may be listed before its folder. If
        // an entry fails, the files extracted before it remain.
        ExtractTo(e.name, target);
    }
}

// ---------------------------------------------------------------------------
// Writing

struct TZipWriter::Private
{
    QString path;
    QString tempPath;
    QByteArray password;
    ZipHandle zip;
    // Set once the rename has succeeded; until then the destructor removes the temporary file.
    bool committed = false;
    bool flush = true;
    std::function<void(const QString &)> entryStarted;
    QString currentName; // the entry whose source is being made

    [[noreturn]] void fail(const QString &what) const
    {
        // Takes the code from the archive's last error, so it must be called before another libzip
        // call replaces that. Without an open archive the code is 0.
        throw EZipError(Format("Error zipping %s: %s", path, what), zip ? archiveErrorCode(zip.get()) : 0);
    }

    zip_int64_t locate(const QString &name) const
    {
        const QString n = TZipArchive::NormalizeEntryName(name);
        const zip_int64_t count = zip_get_num_entries(zip.get(), 0);
        for (zip_int64_t i = 0; i < count; ++i) {
            const char *entry = zip_get_name(zip.get(), static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
            // The count still includes entries deleted in this session, and libzip gives null as
            // their name, so a removed entry is not found again.
            if (entry && TZipArchive::NormalizeEntryName(QString::fromUtf8(entry)) == n)
                return i;
        }
        return -1;
    }

    // A source of the entry's data that reports the entry's time (see EntrySource).
    zip_source_t *source(QByteArray data, const QString &file, const QDateTime &when)
    {
        auto *s = new EntrySource;
        s->data = std::move(data);
        s->file = file;
        s->mtime = static_cast<time_t>(when.toSecsSinceEpoch());
        if (entryStarted) {
            // Handler and name are copied into the source because it is opened during Commit, when
            // currentName already holds the name added last.
            const std::function<void(const QString &)> handler = entryStarted;
            const QString name = currentName;
            s->onFirstOpen = [handler, name] { handler(name); };
        }
        zip_error_init(&s->error);
        zip_source_t *src = zip_source_function(zip.get(), &EntrySource::callback, s);
        // libzip did not take s over, so it is freed here. After success ZIP_SOURCE_FREE does
        // that, and deleting it here as well would free it twice.
        if (!src) {
            zip_error_fini(&s->error);
            delete s;
            fail(archiveErrorText(zip.get()));
        }
        return src;
    }

    // Owns source until the archive has accepted it: each failure up to then frees it, and after
    // zip_file_replace or zip_file_add has succeeded it must not be freed here.
    void add(const QString &name, zip_source_t *source, const QDateTime &when)
    {
        if (!TZipArchive::IsSafeEntryName(name)) {
            zip_source_free(source);
            throw EZipError(Format("Unsafe entry name %s refused", name));
        }
        const QString n = TZipArchive::NormalizeEntryName(name);
        const zip_int64_t old = locate(n);
        zip_int64_t index = -1;
        // An existing entry of that name is replaced in its place, so adding a name twice leaves
        // one entry with the later data.
        if (old >= 0) {
            if (zip_file_replace(zip.get(), static_cast<zip_uint64_t>(old), source, ZIP_FL_ENC_UTF_8) != 0) {
                zip_source_free(source);
                fail(archiveErrorText(zip.get()));
            }
            // A name stored with "\" is written back with "/".
            zip_file_rename(zip.get(), static_cast<zip_uint64_t>(old), n.toUtf8().constData(), ZIP_FL_ENC_UTF_8);
            index = old;
        } else {
            index = zip_file_add(zip.get(), n.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8);
            if (index < 0) {
                zip_source_free(source);
                fail(archiveErrorText(zip.get()));
            }
        }
        const auto idx = static_cast<zip_uint64_t>(index);
        // Must be the same time as the source reports, so both get the same when; otherwise an
        // encrypted entry would fail the reader's check.
        if (zip_file_set_mtime(zip.get(), idx, static_cast<time_t>(when.toSecsSinceEpoch()), 0) != 0)
            fail(archiveErrorText(zip.get()));
        // Marked as DOS attributes, so isLinkEntry does not take an entry written here for a link.
        if (zip_file_set_external_attributes(zip.get(), idx, 0, ZIP_OPSYS_DOS, 0x20) != 0)
            fail(archiveErrorText(zip.get()));
        if (!password.isEmpty()) {
            if (zip_file_set_encryption(zip.get(), idx, ZIP_EM_TRAD_PKWARE, password.constData()) != 0)
                fail(archiveErrorText(zip.get()));
        }
    }

    void removeTemp()
    {
        if (!tempPath.isEmpty())
            QFile::remove(tempPath);
    }
};

TZipWriter::TZipWriter(const QString &path, const QString &password, bool keepExisting) : d(std::make_unique<Private>())
{
    // Made absolute at once, so a later change of the working folder does not move the target.
    d->path = QFileInfo(path).absoluteFilePath();
    d->password = passwordBytes(password);
    const QFileInfo info(d->path);
    if (!info.dir().exists())
        throw EZipError(Format("Error zipping %s: folder does not exist", d->path));

    // A fresh name beside the archive; created exclusively so no one else has it.
    for (int attempt = 0; attempt < 20 && d->tempPath.isEmpty(); ++attempt) {
        // In the target's own folder, and so normally on the same file system, which rename needs
        // in order to replace the target in one step.
        const QString candidate = Format("%s/.%s.%s.tmp", info.absolutePath(), info.fileName(),
                                         QString::number(QRandomGenerator::global()->generate(), 16));
        // O_EXCL makes the call fail if the name exists, and the loop then tries another random
        // one, up to 20 times. The mode 0666 is narrowed by the process's umask.
        const int fd = ::open(nativePath(candidate).constData(), O_WRONLY | O_CREAT | O_EXCL, 0666);
        if (fd >= 0) {
            ::close(fd);
            d->tempPath = candidate;
        }
    }
    if (d->tempPath.isEmpty())
        throw EZipError(Format("Error zipping %s: no temporary file: %s", d->path, QString::fromLocal8Bit(std::strerror(errno))));

    try {
        // The temporary file already exists with no bytes in it; truncating makes libzip start a
        // new archive and not try to read one.
        int flags = ZIP_CREATE | ZIP_TRUNCATE;
        if (keepExisting && info.isFile()) {
            // QFile::copy does not overwrite, so the empty file that reserved the name has to go
            // first.
            QFile::remove(d->tempPath);
            if (!QFile::copy(d->path, d->tempPath))
                throw EZipError(Format("Error zipping %s: cannot copy to a temporary file", d->path));
            // The new archive keeps the old one's permissions.
            QFile::setPermissions(d->tempPath, QFile::permissions(d->path) | QFile::WriteOwner | QFile::ReadOwner);
            // Neither creates nor truncates, so the copied entries stay. If keepExisting is set
            // but there is no archive yet, the flags above apply and a new one is begun.
            flags = ZIP_CHECKCONS;
        }
        int code = 0;
        zip_t *z = zip_open(nativePath(d->tempPath).constData(), flags, &code);
        if (!z)
            throw EZipError(Format("Cannot open zipfile %s: %s", d->path, zipErrorText(code)), code);
        d->zip.reset(z);
    } catch (...) {
        // The destructor does not run for a constructor that throws, so the temporary file is
        // removed here.
        d->removeTemp();
        throw;
    }
}

TZipWriter::~TZipWriter()
{
    // The archive is let go before its file is removed. After Commit the handle is already empty
    // and this does nothing.
    d->zip.reset();
    if (!d->committed)
        d->removeTemp();
}

void TZipWriter::SetEntryStartedHandler(std::function<void(const QString &name)> handler)
{
    // Copied into each source as it is added, so it has to be set before the entries it should
    // report. It is called while Commit runs.
    d->entryStarted = std::move(handler);
}

void TZipWriter::AddBytes(const QString &name, const QByteArray &data, const QDateTime &modified)
{
    // Determined once and given to both the source and the entry; two separate readings of the
    // clock could differ.
    const QDateTime when = modified.isValid() ? modified : Services::Now();
    d->currentName = name;
    d->add(name, d->source(data, QString(), when), when);
}

void TZipWriter::AddFile(const QString &name, const QString &sourceFile, const QDateTime &modified)
{
    // Finds a missing file early, though the file is not read until Commit.
    if (!QFileInfo(sourceFile).isFile())
        d->fail(Format("file %s not found", sourceFile));
    const QDateTime when = modified.isValid() ? modified : Services::Now();
    d->currentName = name;
    d->add(name, d->source(QByteArray(), sourceFile, when), when);
}

bool TZipWriter::Remove(const QString &name)
{
    const zip_int64_t index = d->locate(name);
    if (index < 0)
        return false;
    if (zip_delete(d->zip.get(), static_cast<zip_uint64_t>(index)) != 0)
        d->fail(archiveErrorText(d->zip.get()));
    return true;
}

void TZipWriter::Commit()
{
    if (d->committed || !d->zip)
        throw EZipError(Format("Error zipping %s: archive already written", d->path));
    // zip_close frees the archive when it succeeds, so the handle must no longer own it. When it
    // fails the archive still exists and is discarded below, after its error has been read. Either
    // way the writer cannot be committed again.
    zip_t *z = d->zip.release();
    if (zip_close(z) != 0) {
        const QString text = archiveErrorText(z);
        const int code = archiveErrorCode(z);
        zip_discard(z);
        d->removeTemp();
        throw EZipError(Format("Error zipping %s: %s", d->path, text), code);
    }
    // The engine removes an archive that ends up without entries; write an empty one.
    if (!QFileInfo::exists(d->tempPath)) {
        QFile f(d->tempPath);
        if (!f.open(QIODevice::WriteOnly) || f.write(emptyZip()) != 22)
            throw EZipError(Format("Error zipping %s: %s", d->path, f.errorString()));
    }
    // The data must be on disk before the rename; otherwise a crash could leave the target's name
    // on an incomplete file.
    if (d->flush && !syncPath(d->tempPath, false)) {
        const QString err = QString::fromLocal8Bit(std::strerror(errno));
        d->removeTemp();
        throw EZipError(Format("Error zipping %s: flush failed: %s", d->path, err));
    }
    // Replaces the old archive in one step, so a reader opening the path finds either the old file
    // or the new one.
    if (::rename(nativePath(d->tempPath).constData(), nativePath(d->path).constData()) != 0) {
        const QString err = QString::fromLocal8Bit(std::strerror(errno));
        d->removeTemp();
        throw EZipError(Format("Error zipping %s: rename failed: %s", d->path, err));
    }
    d->committed = true;
    // Makes the rename itself last through a crash. The result is not used, as the new archive is
    // already in place by then.
    if (d->flush)
        syncPath(QFileInfo(d->path).absolutePath(), true);
}

void TZipWriter::SetFlush(bool flush)
{
    d->flush = flush;
}

// ---------------------------------------------------------------------------

QByteArray ReadZipEntry(const QString &archive, const QString &entry, const QString &password,
                        const TZipLimits &limits)
{
    TZipArchive zip(archive, password, limits);
    return zip.Read(entry);
}

void WriteZipEntry(const QString &archive, const QString &entry, const QByteArray &data, const QString &password,
                   bool keepExisting)
{
    // If adding or committing throws, the writer's destructor removes the temporary file and an
    // existing archive is unchanged. Without keepExisting the new archive holds this one entry and
    // replaces all the old ones.
    TZipWriter writer(archive, password, keepExisting);
    writer.AddBytes(entry, data);
    writer.Commit();
}

} // namespace pelvaro
