/*
 * Switches the station and its plug-ins to a new working directory, either by renaming it in the
 * settings or by moving the saved files along. Execute first settles a leftover journal, then runs
 * Check, gathers the plug-ins and, for a move, deletes temporary folders, writes a journal and
 * hands the "save" folders to the content mover. The mover calls back once the copies are flushed,
 * and the settings are switched and saved inside that callback, before the sources go.
 * FinishInterruptedMove reads the same journal later and compares its texts with the settings to
 * choose between completing and undoing. Both paths therefore depend on the order journal, copy,
 * save, delete.
 */
#include "uapplicationworkingdirectorychanger.h"

#include "uapplicationworkingdirectorycontentmover.h"
#include "business/plugin/uplugininfocrawler.h"
#include "business/plugin/upluginsettings.h"
#include "business/settings/uapplicationsettings.h"
#include "business/settings/upluginsusersettings.h"
#include "business/settings/uusersettings.h"
#include "business/settings/uworkingdirectory.h"
#include "system/ulogfile.h"
#include "system/files/ufiletools.h"
#include "system/platform/udrive.h"
#include "system/uplatform.h"
#include "system/uexception.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <pugixml.hpp>

#include <algorithm>
#include <optional>
#include <sstream>

#include <sys/stat.h>
#include <unistd.h>

namespace pelvaro {

QString ChangeErrorName(TApplicationWorkingDirectoryChangeError error)
{
    // Indexed by the enum's value, so the order here must follow the enum. A value past
    // ceRemoveableDrive is shown as its number.
    static const char *names[] = {"ceNone", "ceDirectoryNotChanged", "ceCustomDirectoryWithSystemName",
                                  "ceDirectoryUnderExisting", "ceDirectoryErrorCreating",
                                  "ceDirectorySourceNotExists", "ceNotEnoughSpace", "ceRemoveableDrive"};
    return error <= ceRemoveableDrive ? QString::fromLatin1(names[error]) : QString::number(int(error));
}

// Walks up until something exists, because canonicalFilePath() returns an empty string for a
// missing path. With /link pointing to /data and "new" not yet created, /link/new/a splits into
// "/link" and "/new/a" and becomes /data/new/a.
QString TApplicationWorkingDirectoryChanger::CanonicalPath(const QString &path)
{
    QString cleaned = QDir::cleanPath(QDir(path).absolutePath());
    // The longest existing part is resolved (links included); the rest follows as written.
    QString existing = cleaned;
    QString rest;
    // Ends with existing empty when nothing below the root exists: for /x the slash is at 0, so
    // rest is "/x" and the root is resolved instead. A link with a missing destination counts as
    // not existing and stays as written.
    while (!existing.isEmpty() && !QFileInfo::exists(existing)) {
        const qsizetype slash = existing.lastIndexOf(u'/');
        if (slash < 0)
            break;
        rest = existing.mid(slash) + rest;
        existing = existing.left(slash);
    }
    const QString resolved = QFileInfo(existing.isEmpty() ? QStringLiteral("/") : existing).canonicalFilePath();
    return QDir::cleanPath((resolved.isEmpty() ? existing : resolved) + rest);
}

QStringList TApplicationWorkingDirectoryChanger::Components(const QString &path)
{
    // The root yields an empty list, so any other absolute path counts as inside it.
    return CanonicalPath(path).split(u'/', Qt::SkipEmptyParts);
}

bool TApplicationWorkingDirectoryChanger::IsSame(const QString &a, const QString &b)
{
    return Components(a) == Components(b);
}

bool TApplicationWorkingDirectoryChanger::IsInside(const QString &inner, const QString &outer)
{
    const QStringList in = Components(inner);
    const QStringList out = Components(outer);
    // The size test keeps equal folders out: /a/b/c is inside /a/b (3 parts against 2, the first 2
    // equal), /a/b is not inside itself.
    return in.size() > out.size() && in.mid(0, out.size()) == out;
}

bool TApplicationWorkingDirectoryChanger::Overlap(const QString &a, const QString &b)
{
    return IsSame(a, b) || IsInside(a, b) || IsInside(b, a);
}

// The first failing test decides. Creating the target comes last, so a request refused by an
// earlier test leaves no new folder behind.
TApplicationWorkingDirectoryChangeError TApplicationWorkingDirectoryChanger::Check(
    std::uint8_t mode, const TWorkingDirectoryUserSettings &current, const TWorkingDirectoryUserSettings &target)
{
    const QString from = current.GetDirectory();
    const QString to = target.GetDirectory();
    if (IsSame(from, to))
        return ceDirectoryNotChanged;
    // A folder that has its own kind must be chosen by that kind and not typed as a literal path.
    // The comparison that ignores case also catches spellings which IsSame treats as different
    // folders.
    if (target.GetKind() == TWorkingDirectoryUserSettings::kLiteral) {
        TWorkingDirectoryUserSettings app(TWorkingDirectoryUserSettings::kAppDir);
        TWorkingDirectoryUserSettings home(TWorkingDirectoryUserSettings::kHomeDir);
        if (IsSame(to, app.GetDirectory()) || IsSame(to, home.GetDirectory())
            || to.compare(app.GetDirectory(), Qt::CaseInsensitive) == 0
            || to.compare(home.GetDirectory(), Qt::CaseInsensitive) == 0)
            return ceCustomDirectoryWithSystemName;
    }
    // A plain change may leave a folder that no longer exists; a move needs it as its source.
    if (mode == mdMove && !QFileInfo(from).isDir())
        return ceDirectorySourceNotExists;
    // Just this direction is refused. A target that is a parent of the current folder passes here,
    // and the mover still tests each pair of folders for overlap.
    if (IsInside(to, from))
        return ceDirectoryUnderExisting;
    const TDrive targetDrive = TDrive::FromPath(to);
    const TDrive programDrive = TDrive::FromPath(Platform::ProgramDir());
    // A removable target is accepted when the program runs from the same drive; both letter and
    // root path have to match for that.
    if (targetDrive.IsRemovable()
        && (targetDrive.Letter() != programDrive.Letter() || targetDrive.RootPath() != programDrive.RootPath()))
        return ceRemoveableDrive;
    try {
        TFileTools::ForceDirectories(to);
    } catch (const std::exception &) {
        return ceDirectoryErrorCreating;
    }
    return ceNone;
}

namespace {

// An empty path becomes "/", so joining a name to an empty folder gives a path at the root.
// Callers therefore skip plug-ins with an empty Source before joining.
QString WithSeparator(const QString &path)
{
    return path.endsWith(u'/') || path.endsWith(u'\\') ? path : path + u'/';
}

QString Join(const QString &folder, const QString &name)
{
    return WithSeparator(folder) + name;
}

QString ClassName() { return QStringLiteral("TApplicationWorkingDirectoryChanger"); }

// What a running move writes beside "user.zip" before it copies anything.
struct TMoveJournal
{
    // The directory as the settings spell it. After a restart this text and ToText are compared
    // with the settings to tell how far the move came.
    QString FromText;
    QString ToText;
    QString FromDir; // resolved, with trailing separator
    QString ToDir;
    // The "save" folders exactly as the mover was given them, station and plug-ins alike.
    std::vector<TApplicationWorkingDirectory> Pairs;
};

QByteArray JournalXml(const TMoveJournal &journal)
{
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("workdirmove");
    const auto set = [](pugi::xml_node node, const char *name, const QString &value) {
        // The UTF-8 bytes are a temporary that lives until the end of this statement; pugixml
        // copies the value into the document.
        node.append_attribute(name) = value.toUtf8().constData();
    };
    set(root, "from", journal.FromText);
    set(root, "to", journal.ToText);
    set(root, "fromdir", journal.FromDir);
    set(root, "todir", journal.ToDir);
    for (const TApplicationWorkingDirectory &pair : journal.Pairs) {
        pugi::xml_node node = root.append_child("pair");
        set(node, "source", pair.Source);
        set(node, "target", pair.Target);
    }
    std::ostringstream out;
    doc.save(out, "  ", pugi::format_default, pugi::encoding_utf8);
    return QByteArray::fromStdString(out.str());
}

// Raises when the file is no journal.
TMoveJournal ReadJournal(const QString &file)
{
    QFile f(file);
    // Raised as its own type because the caller treats a file it cannot open differently from a
    // damaged one: the first is left for a later try, the second is put aside.
    if (!f.open(QIODevice::ReadOnly))
        throw EInOutError(Format("%s cannot be read: %s", file, f.errorString()));
    const QByteArray bytes = f.read(1024 * 1024);
    pugi::xml_document doc;
    if (!doc.load_buffer(bytes.constData(), std::size_t(bytes.size())))
        throw Exception(Format("%s is not a well-formed document", file));
    const pugi::xml_node root = doc.child("workdirmove");
    // A missing node or attribute gives an empty string in pugixml, so the fields can be read
    // first and tested together afterwards.
    const auto get = [](const pugi::xml_node &node, const char *name) {
        return QString::fromUtf8(node.attribute(name).value());
    };
    TMoveJournal journal{get(root, "from"), get(root, "to"), get(root, "fromdir"), get(root, "todir"), {}};
    if (!root || journal.FromText.isEmpty() || journal.ToText.isEmpty() || journal.FromDir.isEmpty()
        || journal.ToDir.isEmpty())
        throw Exception(Format("%s is no record of a working directory move", file));
    for (pugi::xml_node node = root.child("pair"); node; node = node.next_sibling("pair")) {
        TApplicationWorkingDirectory pair{get(node, "source"), get(node, "target")};
        // One incomplete pair rejects the whole journal, since an empty folder name would turn
        // into paths at the root when joined.
        if (pair.Source.isEmpty() || pair.Target.isEmpty())
            throw Exception(Format("%s names a folder pair without folders", file));
        journal.Pairs.push_back(pair);
    }
    return journal;
}

// The temporary name a copy writes through (".<name>.moving").
bool IsMovingTemp(const QString &relative)
{
    // Looks at the last part alone: "sub/.a.db.moving" matches, "sub/a.db.moving" does not. The
    // pattern must stay in step with TempName in the content mover, or leftovers would be taken
    // for saved files.
    const QString name = relative.section(u'/', -1);
    return name.startsWith(u'.') && name.endsWith(QStringLiteral(".moving"));
}

// What decides whether two entries are equal. The defaults describe an entry that could not be
// read.
struct TEntryStat
{
    bool exists = false;
    bool link = false;
    bool regular = false;
    std::int64_t size = 0;
    std::int64_t mtimeNs = 0;
    QByteArray linkTarget;
};

// Describes a link itself and not what it points to. Any failure of lstat, not just a missing
// file, comes back as exists == false.
TEntryStat Lstat(const QString &path)
{
    TEntryStat out;
    struct stat st {};
    const QByteArray native = QFile::encodeName(path);
    if (::lstat(native.constData(), &st) != 0)
        return out;
    out.exists = true;
    out.link = S_ISLNK(st.st_mode);
    out.regular = S_ISREG(st.st_mode);
    out.size = st.st_size;
    // Seconds and nanoseconds in one number, so times compare exactly: 5 s and 7 ns give
    // 5000000007.
    out.mtimeNs = std::int64_t(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    if (out.link) {
        char buffer[4096];
        const ssize_t n = ::readlink(native.constData(), buffer, sizeof buffer);
        if (n > 0)
            out.linkTarget = QByteArray(buffer, int(n));
    }
    return out;
}

// True when target holds a whole copy of every file and link below source.
bool HoldsEverything(const QString &source, const QString &target, QString *missing)
{
    for (const auto &f : TApplicationWorkingDirectoryContentMover::CollectFiles(source, target)) {
        // Folders are not compared, so an empty folder missing in the target does not count as a
        // loss. Temporary files are leftovers and no saved data.
        if (f.Folder || IsMovingTemp(f.Name))
            continue;
        const TEntryStat from = Lstat(Join(source, f.Name));
        const TEntryStat to = Lstat(Join(target, f.Name));
        // Files are compared by size, not by content or time. The mover gives a copy its final
        // name after it was written in full, so this finds the files that never got that far.
        const bool whole = to.exists && from.link == to.link
                           && (from.link ? from.linkTarget == to.linkTarget : to.regular && to.size == from.size);
        if (!whole) {
            *missing = f.Name;
            return false;
        }
    }
    return true;
}

// Removes from target what the move had copied there: files and links equal to
// their source (size and time, or the link's text) and the temporary files;
// then the folders left empty, up to the new working directory. tempsOnly: only
// the temporary files.
int TakeBackCopies(const QString &source, const QString &target, const QString &newRoot, bool tempsOnly)
{
    // No target folder means nothing was copied for this pair, and listing it would raise.
    if (!QFileInfo(target).isDir())
        return 0;
    int removed = 0;
    std::vector<QString> folders;
    for (const auto &f : TApplicationWorkingDirectoryContentMover::CollectFiles(target, source)) {
        const QString copy = Join(target, f.Name);
        if (f.Folder) {
            folders.push_back(copy);
            continue;
        }
        bool ours = IsMovingTemp(f.Name);
        if (!ours && !tempsOnly) {
            const TEntryStat to = Lstat(copy);
            const TEntryStat from = Lstat(Join(source, f.Name));
            // The mover gives each copied file the modification time of its source, so an equal
            // size and time mark a copy. A file without a counterpart in the source, or changed
            // since, stays.
            ours = from.exists && from.link == to.link
                   && (from.link ? from.linkTarget == to.linkTarget
                                 : from.regular && to.regular && from.size == to.size && from.mtimeNs == to.mtimeNs);
        }
        if (ours && QFile::remove(copy))
            ++removed;
    }
    // In this mode the target is the folder in use, so its empty folders stay as well.
    if (tempsOnly)
        return removed;
    // A folder's path is longer than its parent's, so sorting by length removes children first.
    // rmdir refuses a folder that still holds something, which keeps foreign files and the folders
    // above them.
    std::sort(folders.begin(), folders.end(), [](const QString &a, const QString &b) { return a.size() > b.size(); });
    for (const QString &folder : folders)
        QDir().rmdir(folder);
    const QString root = QDir::cleanPath(newRoot);
    // Climbs from the target to the new working directory and stops at the first folder that
    // cannot be removed. For target /new/p/save and root /new it tries /new/p/save, /new/p and
    // /new, and nothing above.
    for (QString folder = QDir::cleanPath(target); folder.size() >= root.size() && folder.startsWith(root);
         folder = QFileInfo(folder).path()) {
        if (!QDir().rmdir(folder) || folder == root)
            break;
    }
    return removed;
}

} // namespace

QString TApplicationWorkingDirectoryChanger::MoveJournalFile(const TUserSettings &userSettings)
{
    // Derived from the settings' own path, so the move that writes the journal and the later start
    // that looks for it agree on the place.
    return QFileInfo(userSettings.ArchivePath()).absolutePath() + QStringLiteral("/workdirmove.xml");
}

// The settings decide the direction: they are saved between copying and deleting, so the folder
// they name is the one to keep. An exception while folders are handled leaves the journal in place
// for the next call.
QString TApplicationWorkingDirectoryChanger::FinishInterruptedMove(TUserSettings &userSettings)
{
    const QString file = MoveJournalFile(userSettings);
    if (!QFileInfo::exists(file))
        return QString();
    TMoveJournal journal;
    try {
        journal = ReadJournal(file);
    } catch (const EInOutError &e) {
        // The journal stays where it is and the next call tries again. The result is empty here
        // although a line was logged.
        LogError(QStringLiteral("Interrupted working directory move not looked at: ") + e.Message());
        return QString();
    } catch (const std::exception &e) {
        // Renamed so that the next call does not stumble over it again. Without a readable record
        // neither folder is touched.
        const QString aside = TFileTools::FreeBackupName(file, QStringLiteral(".defect"));
        QFile::rename(file, aside);
        const QString line = Format("Record of an interrupted working directory move is damaged (%s), kept as %s; "
                                    "nothing changed",
                                    ExceptionMessage(e), aside);
        LogWarning(line);
        return line;
    }
    const QString named = userSettings.WorkingDirectory.Text();
    QString line;
    if (named == journal.ToText) {
        // "user.zip" names the new folder: the old copies go once each is whole there.
        TFileTools::AddDeletableRoot(journal.FromDir);
        QStringList kept;
        for (const TApplicationWorkingDirectory &pair : journal.Pairs) {
            // This source was already deleted before the interruption. Listing it would raise and
            // stop the remaining pairs.
            if (!QFileInfo(pair.Source).isDir())
                continue;
            QString missing;
            if (HoldsEverything(pair.Source, pair.Target, &missing)) {
                if (!TFileTools::DeleteDirectory(pair.Source))
                    kept << pair.Source;
            } else {
                kept << pair.Source;
                LogError(Format("%s kept after the interrupted move: %s is not complete in %s", pair.Source, missing,
                                pair.Target));
            }
            // Temporary files alone, because the target is now in use: with a source that was
            // kept, a full take-back would delete the good copies equal to it.
            TakeBackCopies(pair.Source, pair.Target, journal.ToDir, true);
        }
        // Deletes the old folder if no files are left in it, so a source kept above keeps it too.
        RemoveOldDirectory(journal.FromDir);
        line = kept.isEmpty() ? Format("Interrupted move of the working directory from %s to %s finished",
                                       journal.FromText, journal.ToText)
                              : Format("Interrupted move of the working directory from %s to %s finished but for %s",
                                       journal.FromText, journal.ToText, kept.join(QStringLiteral(", ")));
    } else if (named == journal.FromText) {
        // Still the old folder: what was copied to the new one is taken back.
        int removed = 0;
        // The sources are still complete, as deleting starts after the settings were saved.
        // Removing the copies loses nothing.
        for (const TApplicationWorkingDirectory &pair : journal.Pairs)
            removed += TakeBackCopies(pair.Source, pair.Target, journal.ToDir, false);
        line = Format("Interrupted move of the working directory from %s to %s undone (%d copies removed)",
                      journal.FromText, journal.ToText, removed);
    } else {
        // The settings were pointed at a third folder in the meantime, so neither side can be said
        // to be the superseded one.
        line = Format("Interrupted move of the working directory from %s to %s left as it is: the settings name %s",
                      journal.FromText, journal.ToText, named);
    }
    LogWarning(line);
    // Dropped in each of the three cases, also when sources were kept, so a later start does not
    // repeat the work.
    QFile::remove(file);
    return line;
}

TApplicationWorkingDirectoryChanger::TApplicationWorkingDirectoryChanger(TUserSettings &userSettings)
    : m_userSettings(userSettings)
{
    // Holds this object and the settings by reference; the settings must outlive the changer. The
    // caller may replace the function before Execute.
    SaveSettings = [this] { m_userSettings.Save(); };
}

TApplicationWorkingDirectoryChanger::~TApplicationWorkingDirectoryChanger() = default;

// Called on the thread that runs Execute. An exception from the callback ends the move at that
// step and reaches the caller through Execute.
void TApplicationWorkingDirectoryChanger::Step(const QString &step)
{
    if (OnStep)
        OnStep(step);
}

bool TApplicationWorkingDirectoryChanger::Execute(std::uint8_t mode, const TWorkingDirectoryUserSettings &target)
{
    try {
        // The state of an earlier run is reset, so one object can be used for several changes.
        m_mode = mode;
        m_error = ceNone;
        m_applied = false;
        m_plugins.clear();
        m_currentText = m_userSettings.WorkingDirectory.Text();
        m_targetText = target.Text();
        // Comes before the checks and before a new journal is written: the new one has the same
        // file name and would overwrite the record of the older move.
        FinishInterruptedMove(m_userSettings);
        LogInfo(Format("Changing directory from %s to %s", m_currentText, m_targetText));
        m_error = Check(mode, m_userSettings.WorkingDirectory, target);
        if (m_error == ceNone) {
            m_currentDir = m_userSettings.WorkingDirectory.GetDirectory();
            // The station deletes inside its new folder from now on (temp, update).
            TFileTools::AddDeletableRoot(target.GetDirectory());
            // Needs m_currentDir and m_targetText, which are set above.
            CollectPlugins();
            bool moved = true;
            if (mode == mdMove) {
                // Temporary files are removed first because any file left over would make
                // RemoveOldDirectory keep the old folder.
                RemoveDirectories();
                Step(QStringLiteral("removed temp"));
                moved = MoveContent();
                RemoveOldDirectory(m_currentDir);
                // Last step of the move, so a crash before it is still found at the next start. It
                // also goes when space was lacking; nothing was copied then, because the mover
                // tests the space first.
                QFile::remove(MoveJournalFile(m_userSettings));
            }
            if (moved) {
                // A move has already applied the new names in its OnCopied callback. A plain
                // change does it here and leaves the saving to the caller.
                if (!m_applied)
                    ApplyPluginDirectories();
                LogInfo(QStringLiteral("Changing directory completed"));
                Step(QStringLiteral("done"));
                return true;
            }
        }
        LogWarning(Format("DirectoryChange result: %s", ChangeErrorName(m_error)));
        return false;
    } catch (const std::exception &e) {
        throw CreateFmt("%s.Execute", e, ClassName());
    }
}

// Settles for each installed plug-in where its data lies now and where it belongs afterwards.
void TApplicationWorkingDirectoryChanger::CollectPlugins()
{
    TPluginInfoCrawler crawler;
    crawler.Scan();
    for (const auto &info : crawler.Items()) {
        TApplicationWorkingDirectoryChangePlugin plugin;
        plugin.Id = info->Settings().Id;
        const QString relative = info->GetRelativeDirectory();
        if (const TPluginConcreteUserSettings *entry = m_userSettings.Plugins.FindPluginSetting(plugin.Id)) {
            plugin.Source = entry->WorkingDirectory.GetDirectory();
        } else {
            // A plug-in without a settings entry is looked for at its usual place below the
            // station's folder. Without a "save" folder there, Source stays empty: nothing is
            // moved, but the new directory is still entered.
            const QString own = Join(m_currentDir, relative);
            if (QFileInfo(Join(own, QStringLiteral("save"))).isDir())
                plugin.Source = WithSeparator(own);
        }
        // Built from the settings text and not from the resolved directory, because it is written
        // back as settings text. Text /new and relative path p/a give /new/p/a.
        plugin.Target = Join(m_targetText, relative);
        m_plugins.push_back(plugin);
    }
}

void TApplicationWorkingDirectoryChanger::RemoveDirectories()
{
    try {
        LogInfo(QStringLiteral("Deleting tempdirs"));
        for (const QString &sub : {QStringLiteral("temp"), QStringLiteral("update")}) {
            const QString folder = Join(m_currentDir, sub);
            if (QFileInfo(folder).isDir())
                TFileTools::DeleteDirectory(folder);
        }
        for (const TApplicationWorkingDirectoryChangePlugin &plugin : m_plugins) {
            // With an empty Source the join below would name /temp at the root.
            if (plugin.Source.isEmpty())
                continue;
            const QString temp = Join(plugin.Source, QStringLiteral("temp"));
            if (QFileInfo(temp).isDir())
                TFileTools::DeleteDirectory(temp);
        }
    } catch (const std::exception &e) {
        throw CreateFmt("%s.RemoveDirectories", e, ClassName());
    }
}

bool TApplicationWorkingDirectoryChanger::MoveContent()
{
    TApplicationWorkingDirectoryContentMover mover;
    TWorkingDirectoryUserSettings target;
    // A separate settings object resolves the new text, so the user settings keep naming the old
    // folder while files are copied.
    target.SetText(m_targetText);
    const QString save = Join(m_currentDir, QStringLiteral("save"));
    if (QFileInfo(save).isDir()) {
        LogInfo(Format("Prepare files for moving to %s", target.GetSaveDirectory()));
        mover.AddDirectory(save, target.GetSaveDirectory());
    }
    for (const TApplicationWorkingDirectoryChangePlugin &plugin : m_plugins) {
        if (plugin.Source.isEmpty())
            continue;
        const QString source = Join(plugin.Source, QStringLiteral("save"));
        if (!QFileInfo(source).isDir())
            continue;
        TWorkingDirectoryUserSettings pluginTarget;
        pluginTarget.SetText(plugin.Target);
        LogInfo(Format("Prepares files for moving to %s", pluginTarget.GetSaveDirectory()));
        // Raises when folders overlap. That happens before the journal is written, so such a
        // refusal leaves nothing to finish later.
        mover.AddDirectory(source, pluginTarget.GetSaveDirectory());
    }
    // Written before the first copy; a station that dies from here on finds it
    // at its next start (FinishInterruptedMove).
    TMoveJournal journal{m_currentText, m_targetText, m_currentDir, target.GetDirectory(), mover.Directories()};
    TFileTools::WriteFileAtomic(MoveJournalFile(m_userSettings), JournalXml(journal));
    mover.OnProgress = [this](TApplicationWorkingDirectoryContentMover &, int percent) {
        if (OnProgress)
            OnProgress(*this, percent);
    };
    // Every file is in its new place and on disk: the settings name the new
    // folders before a single old file is deleted.
    mover.OnCopied = [this] {
        // The order matters: names are applied, then saved, then this callback returns and the
        // mover starts deleting. If saving raises, the mover's Execute ends with the old folders
        // still in place.
        Step(QStringLiteral("copied"));
        ApplyPluginDirectories();
        if (SaveSettings)
            SaveSettings();
        Step(QStringLiteral("saved"));
    };
    // True means too little space here, not success; other failures arrive as exceptions.
    if (mover.Execute()) {
        m_error = ceNotEnoughSpace;
        return false;
    }
    Step(QStringLiteral("sources deleted"));
    return true;
}

void TApplicationWorkingDirectoryChanger::RemoveOldDirectory(const QString &directory)
{
    if (!QFileInfo(directory).isDir())
        return;
    // Links count as files here, whereas empty folders do not and are deleted together with the
    // directory.
    const std::vector<TApplicationWorkingDirectoryChangeDataFile> left =
        TApplicationWorkingDirectoryContentMover::CollectFiles(directory, QString());
    int files = 0;
    QString first;
    for (const auto &f : left) {
        if (f.Folder)
            continue;
        // The list is sorted by name, so the file named in the log is the first in that order.
        if (files++ == 0)
            first = f.Name;
    }
    if (files == 0) {
        TFileTools::DeleteDirectory(directory);
        LogInfo(Format("Original WorkingDir %s removed", directory));
    } else {
        LogInfo(Format("Original WorkingDir %s not deleted. %d Files remaining (eg. %s).", directory, files,
                       Join(directory, first)));
    }
}

// Changes the settings in memory alone. Every collected plug-in gets its new directory, including
// those with nothing to move.
void TApplicationWorkingDirectoryChanger::ApplyPluginDirectories()
{
    for (const TApplicationWorkingDirectoryChangePlugin &plugin : m_plugins) {
        TPluginConcreteUserSettings *entry = m_userSettings.Plugins.FindPluginSetting(plugin.Id);
        if (!entry) {
            // A plug-in that had no entry gets one, since its directory has to be recorded from
            // now on. The list takes over ownership, and entry points to the stored object.
            auto created = std::make_unique<TPluginConcreteUserSettings>();
            created->Id = plugin.Id;
            entry = m_userSettings.Plugins.Add(std::move(created));
        }
        entry->WorkingDirectory.SetText(plugin.Target);
    }
    m_userSettings.WorkingDirectory.SetText(m_targetText);
    m_applied = true;
}

} // namespace pelvaro
