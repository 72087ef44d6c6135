/*
 * Keeps the settings archives in the home folder complete and readable, with the set beside the
 * program as the source. Execute is the whole sequence: stop if an archive cannot be read for a
 * reason other than damage, move damaged ones aside, install what is missing or changed, and
 * commit. While it runs, m_copies collects the copies passed to Install, so their targets change
 * only at the commit. A setup.txt beside the program that differs from the home copy allows
 * existing files to be replaced.
 */
#include "uapplicationsettingfilechecker.h"

#include "system/uplatform.h"

#include "business/settings/usettings.h"
#include "system/uexception.h"
#include "system/ukeys.h"
#include "system/files/ufiletools.h"
#include "system/ulogfile.h"
#include "system/files/uziparchive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

#include <pugixml.hpp>

namespace pelvaro {

namespace {
const QString kClass = QStringLiteral("TApplicationSettingFileChecker");
const QString kUser = QStringLiteral("user.zip");
const QString kArticles = QStringLiteral("artikelstamm.zip");
const QString kSetup = QStringLiteral("setup.txt");

// The kind of line end does not matter: "a\r\nb\r\n" gives "a" and "b". A file that cannot be
// opened gives the same empty list as an empty one.
QStringList readLines(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QString text = QString::fromUtf8(f.readAll());
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QStringList lines = text.split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Counts the commits that had something to write.
std::atomic<int> g_flushPasses{0};

// Has to be called straight after the failing system call, before another one changes errno.
QString lastError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}
} // namespace

// Copies into the home directory that reach the disk together. Each file is
// written under a temporary name beside its target; Commit flushes them all in
// one pass (the kernel writes them out at once and the file system commits its
// journal once, where a flush per file waits for each in turn) and then
// renames each over its target. After a crash every target is the file it was
// or the whole new one; temporaries not committed are removed.
class TApplicationSettingFileChecker::TInstallCopies
{
public:
    // Clears up what Commit did not finish. Commit sets fd to -1 and empties temp as it goes, so
    // nothing is closed twice and no renamed file is looked for.
    ~TInstallCopies()
    {
        for (Entry &e : m_entries) {
            if (e.fd >= 0)
                ::close(e.fd);
            if (!e.temp.isEmpty())
                ::unlink(QFile::encodeName(e.temp).constData());
        }
    }

    bool Holds(const QString &target) const
    {
        for (const Entry &e : m_entries)
            if (e.target == target)
                return true;
        return false;
    }

    void Add(const QString &source, const QString &target)
    {
        try {
            QFile in(source);
            if (!in.open(QIODevice::ReadOnly))
                throw EInOutError(Format("%s: %s", source, in.errorString()));
            // The source is read in full before the temporary is created, so an unreadable source
            // leaves nothing behind in the home folder.
            const QByteArray bytes = in.readAll();
            if (in.error() != QFileDevice::NoError)
                throw EInOutError(Format("%s: %s", source, in.errorString()));
            Entry &e = m_entries.emplace_back();
            e.target = target;
            // One station runs at a time: a temporary of the same name is what
            // a crash left behind, and goes.
            const QString temp = target + QStringLiteral(".install");
            const QByteArray name = QFile::encodeName(temp);
            // O_EXCL makes open fail on an existing name instead of writing into that file. Only
            // for this failure is the old file removed and the open tried once more.
            e.fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (e.fd < 0 && errno == EEXIST && ::unlink(name.constData()) == 0)
                e.fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (e.fd < 0)
                throw EInOutError(Format("%s: %s", temp, lastError()));
            // Set only once the file has been created here; the destructor would otherwise delete
            // one that this object did not make.
            e.temp = temp;
            for (qsizetype done = 0; done < bytes.size();) {
                // write may take fewer bytes than asked, so the loop goes on from done. A call
                // interrupted by a signal is simply repeated.
                const ssize_t n = ::write(e.fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    throw EInOutError(Format("%s: %s", target, lastError()));
                done += n;
            }
        } catch (const std::exception &e) {
            throw CreateFmt("%s.CopyFile(%s,%s)", e, kClass, source, target);
        }
    }

    void Commit()
    {
        if (m_entries.empty())
            return;
        // This only starts the writing of each whole file. Its result is not needed, because
        // fdatasync below waits for the data and reports errors.
        for (const Entry &e : m_entries)
            ::sync_file_range(e.fd, 0, 0, SYNC_FILE_RANGE_WRITE);
        for (Entry &e : m_entries) {
            if (::fdatasync(e.fd) != 0)
                throw EInOutError(Format("%s: %s", e.target, lastError()));
            ::close(e.fd);
            e.fd = -1;
        }
        ++g_flushPasses;
        // Renaming begins only when all files are flushed, so an error before this point leaves
        // every target as it was. The order is that of the Add calls.
        for (Entry &e : m_entries) {
            if (::rename(QFile::encodeName(e.temp).constData(), QFile::encodeName(e.target).constData()) != 0)
                throw EInOutError(Format("%s: %s", e.target, lastError()));
            e.temp.clear();
        }
        m_entries.clear();
    }

private:
    // Has no destructor of its own, because the vector moves entries when it grows and their
    // descriptors must stay open.
    struct Entry
    {
        QString temp;
        QString target;
        int fd = -1;
    };
    std::vector<Entry> m_entries;
};

// user.zip is essential but never overwritten, so it is installed only where it is missing.
// update.zip is checked in the home folder only, as nothing here installs it.
TApplicationSettingFileChecker::TApplicationSettingFileChecker(bool withDealerFile)
{
    m_essential = {QStringLiteral("system.zip"), kUser, QStringLiteral("version.zip")};
    m_neverOverwrite = {kUser};
    if (withDealerFile)
        m_optional << QStringLiteral("dealer.zip");
    m_optional << kArticles;
    m_runtime = {QStringLiteral("update.zip")};
}

TApplicationSettingFileChecker::~TApplicationSettingFileChecker() = default;

int TApplicationSettingFileChecker::FlushPasses()
{
    return g_flushPasses.load();
}

// During Execute the copy is only collected; at other times it is committed on the spot.
void TApplicationSettingFileChecker::Install(const QString &source, const QString &target)
{
    if (m_copies) {
        m_copies->Add(source, target);
        return;
    }
    TInstallCopies copies;
    copies.Add(source, target);
    copies.Commit();
}

QString TApplicationSettingFileChecker::ProgramFolder()
{
    // The installed archives sit beside the program, whatever folder the
    // station was started from.
    return Platform::ProgramDir();
}

QString TApplicationSettingFileChecker::HomeFolder()
{
    return TSettings::DirectoryFor(true);
}

QString TApplicationSettingFileChecker::Path(const QString &folder, const QString &file) const
{
    if (folder.isEmpty())
        return QDir::current().filePath(file);
    return QDir(folder).filePath(file);
}

// Goes through the whole list even after the first gap, so the log names each missing file. A copy
// waiting in m_copies counts as present, since its target does not appear before the commit.
bool TApplicationSettingFileChecker::FilesMissing(const QString &folder, const QStringList &list) const
{
    bool missing = false;
    for (const QString &file : list) {
        const QString path = Path(folder, file);
        if (QFileInfo(path).isFile() || (m_copies && m_copies->Holds(path)))
            continue;
        if (!missing)
            LogDebug(QStringLiteral("Checking directory '") + folder + u'\'');
        missing = true;
        LogDebug(Format("File '%s' is missing", path));
    }
    return missing;
}

void TApplicationSettingFileChecker::KeepEditedArticles(const QString &target)
{
    // The dealer edits and imports articles; the saved article master is then
    // newer than the installation that put it there. Such a file is kept.
    const QString home = Path(target, kArticles);
    if (!QFileInfo(home).isFile())
        return;
    const QFileInfo mark(Path(target, kSetup));
    const QByteArray source = readAll(Path(ProgramFolder(), kArticles));
    const bool edited = !mark.exists() || QFileInfo(home).lastModified() > mark.lastModified();
    // Content equal to the program's copy needs no backup. If that copy cannot be read, the
    // comparison is with empty content.
    if (!edited || readAll(home) == source)
        return;
    const QString backup = TFileTools::FreeBackupName(home, QStringLiteral(".bak"));
    // Copied at once and not through m_copies, so the backup exists before the original goes.
    TFileTools::CopyFile(home, backup, true);
    m_articleBackup = backup;
    LogWarning(Format("Keeping the edited article master as %s", backup));
}

// With overwrite false only absent files are installed; with true existing ones are replaced too,
// except those in m_neverOverwrite.
void TApplicationSettingFileChecker::InstallFiles(const QString &source, const QString &target, bool overwrite,
                                                  const QStringList &list)
{
    TFileTools::ForceDirectories(target.isEmpty() ? QDir::currentPath() : target);
    for (const QString &file : list) {
        const QString to = Path(target, file);
        if (QFileInfo::exists(to)) {
            if (!overwrite || m_neverOverwrite.contains(file))
                continue;
            if (file == kArticles)
                KeepEditedArticles(target);
        }
        Install(Path(source, file), to);
    }
}

void TApplicationSettingFileChecker::RemoveFiles(const QString &folder, const QStringList &list)
{
    for (const QString &file : list) {
        const QString path = Path(folder, file);
        if (!QFileInfo::exists(path))
            continue;
        if (file == kArticles)
            KeepEditedArticles(folder);
        TFileTools::DeleteFile(path);
    }
}

// Without setup.txt beside the program nothing counts as changed. If only the home copy is absent,
// its list is empty, and a program file with any line in it counts as changed.
bool TApplicationSettingFileChecker::SetupChanged() const
{
    const QString source = Path(ProgramFolder(), kSetup);
    if (!QFileInfo(source).isFile())
        return false;
    return readLines(source) != readLines(Path(HomeFolder(), kSetup));
}

// Once this copy is in place SetupChanged reports false, so Execute adds it last. If the commit
// stops before it, the old file remains and the next start sees the change again.
void TApplicationSettingFileChecker::CopySetupFile()
{
    const QString source = Path(ProgramFolder(), kSetup);
    if (QFileInfo(source).isFile())
        Install(source, Path(HomeFolder(), kSetup));
}

void TApplicationSettingFileChecker::RemoveTrashedFiles(const QString &folder, const QStringList &list,
                                                        const QString &kind)
{
    PELVARO_TRY
    {
        LogDebug(Format("Checking for trashed %s zip files to be removed", kind));
        for (const QString &file : list) {
            const QString path = Path(folder, file);
            if (!QFileInfo(path).isFile())
                continue;
            QString why;
            int step = 0;
            const TZipState state = CheckSettingsZip(path, why, step);
            if (state == TZipState::Valid)
                continue;
            // Execute has already returned 3 for such archives, so within it this stops only for
            // one whose state changed since.
            if (state == TZipState::Refused)
                throw EInOutError(Format("%s cannot be read and stays as it is: %s", path, why));
            LogError(Format("Error in zip file %s @Debugfortschritt: %d", path, step));
            LogError(why);
            LogWarning(QStringLiteral("Deleting defect zip file after check ") + path);
            // Moved aside rather than deleted: the dealer's own settings and an
            // edited article master must survive for a look by the support.
            const QString defect = TFileTools::FreeBackupName(path, QStringLiteral(".defect"));
            if (!QFile::rename(path, defect))
                throw EInOutError(Format("Cannot move %s to %s", path, defect));
            if (file == kUser)
                m_defectUserSettings = defect;
        }
    }
    PELVARO_RETHROW("%s.RemoveTrashedFiles", kClass)
}

// Opens the archive, reads its entry and parses it. step tells the log how far that got: 0 while
// opening, 1 with the archive open, 2 with the entry read, 4 from parsing on; a missing entry
// therefore reports 1. Damaged lets RemoveTrashedFiles move the file aside, Refused means that it
// stays untouched.
TApplicationSettingFileChecker::TZipState
TApplicationSettingFileChecker::CheckSettingsZip(const QString &fileName, QString &why, int &step) const
{
    step = 0;
    try {
        TZipArchive zip(fileName, TSettings::GetZipPassword(), TSettings::ZipLimits());
        const QString entry = TSettings::EntryNameFor(QFileInfo(fileName).fileName());
        step = 1;
        if (!zip.Contains(entry))
            throw Exception(Format("%s not found in zipfile %s", entry, fileName));
        const QByteArray bytes = zip.Read(entry);
        step = 2;
        pugi::xml_document doc;
        step = 4;  // loading the stream (3) and parsing it (4) are one call here
        TSettings::ParseDocument(doc, bytes);
        return TZipState::Valid;
    } catch (const EKeysError &e) {
        // A problem with the keys does not show that the archive is damaged, so the file must
        // stay.
        why = e.Message();
        return TZipState::Refused;
    } catch (const EZipError &e) {
        why = e.Message();
        switch (e.ErrorKind()) {
        case EZipError::Damaged:
        case EZipError::TooLarge:
        case EZipError::Unsafe:
        case EZipError::Missing:  // the entry (the file itself was found)
            return TZipState::Damaged;
        // The remaining kinds are not taken as proof of damage.
        default:
            return TZipState::Refused;
        }
    } catch (const std::exception &e) {
        // Also reached by the exception for a missing entry above and by content that fails to
        // parse.
        why = ExceptionMessage(e);
        return TZipState::Damaged;
    }
}

// Damaged and refused archives both give false. The file stays where it is, and the reason goes to
// the log.
bool TApplicationSettingFileChecker::IsValidSettingsZip(const QString &fileName) const
{
    QString why;
    int step = 0;
    if (CheckSettingsZip(fileName, why, step) == TZipState::Valid)
        return true;
    LogError(Format("Error in zip file %s @Debugfortschritt: %d", fileName, step));
    LogError(why);
    return false;
}

// Execute calls this after the commit, so update.zip goes only once the new files are in place.
void TApplicationSettingFileChecker::ScheduleUpdate()
{
    const QString path = Path(HomeFolder(), QStringLiteral("update.zip"));
    if (QFileInfo::exists(path)) {
        LogInfo(QStringLiteral("Scheduling update"));
        TFileTools::DeleteFile(path);
    }
}

// Returns 0 when the essential archives are in place, 1 when some are missing beside the program,
// 2 when some are still missing in the home folder after the installation, and 3 when an archive
// is refused, with the reason in m_refused. Result 1 skips the installation and leaves damaged
// essential archives where they are, as there is no full set to replace them.
quint8 TApplicationSettingFileChecker::Execute()
{
    PELVARO_TRY
    {
        LogDebug(QStringLiteral("Current dir '") + QDir::currentPath() + u'\'');
        const QString program = ProgramFolder();
        const QString home = HomeFolder();
        // Everything installed below reaches the disk in one pass at the end.
        m_copies = std::make_unique<TInstallCopies>();
        struct Drop
        {
            std::unique_ptr<TInstallCopies> &copies;
            // Runs on each way out, early return and exception included. Copies not committed go
            // with their temporaries, and later Install calls commit by themselves again.
            ~Drop() { copies.reset(); }
        } drop{m_copies};
        const bool missingLocally = FilesMissing(program, m_essential);
        // Nothing is touched while any archive cannot be read for a reason that
        // is not damage (keys, password, permission): the start stops instead.
        for (const QString &file : m_essential + m_optional + m_runtime) {
            const QString path = Path(home, file);
            QString why;
            int step = 0;
            if (QFileInfo(path).isFile() && CheckSettingsZip(path, why, step) == TZipState::Refused) {
                LogError(Format("Settings file %s cannot be read, no file is changed: %s", path, why));
                m_refused = Format("%s: %s", path, why);
                return 3;
            }
        }
        if (!missingLocally)
            RemoveTrashedFiles(home, m_essential, QStringLiteral("essential"));
        RemoveTrashedFiles(home, m_optional, QStringLiteral("optional"));
        RemoveTrashedFiles(home, m_runtime, QStringLiteral("created"));
        const bool setupChanged = SetupChanged();
        quint8 result = missingLocally ? 1 : 0;
        bool installed = false;
        if (!missingLocally && (FilesMissing(home, m_essential) || setupChanged)) {
            LogInfo(QStringLiteral("Installing system config and distribution files"));
            // Existing files are replaced only for a changed setup.txt; a run that just fills gaps
            // leaves them alone.
            InstallFiles(program, home, setupChanged, m_essential);
            installed = true;
            // A gap can remain when a folder bears the name of an archive, because InstallFiles
            // skips an existing name unless it overwrites.
            if (FilesMissing(home, m_essential))
                result = 2;
        }
        if (result == 0 && (setupChanged || installed)) {
            // One optional archive missing beside the program is enough to remove the whole
            // optional set from the home folder. If dealer.zip is expected but absent there,
            // artikelstamm.zip goes as well, after an edited one has been backed up.
            if (FilesMissing(program, m_optional)) {
                LogInfo(QStringLiteral("Removing dealer and article files"));
                RemoveFiles(home, m_optional);
            } else {
                LogInfo(QStringLiteral("Installing dealer and article files"));
                InstallFiles(program, home, setupChanged, m_optional);
            }
        }
        if (result == 0 && installed)
            CopySetupFile();
        m_copies->Commit();
        if (result == 0 && installed)
            ScheduleUpdate();
        return result;
    }
    PELVARO_RETHROW("%s.Execute", kClass)
}

} // namespace pelvaro
