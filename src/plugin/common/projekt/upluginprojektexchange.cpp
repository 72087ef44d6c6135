/*
 * Exports saved projects and combinations to a password-protected zip archive, imports such
 * archives into the save folder, and gives the projects of an unpacked folder new ids and names.
 * Import first examines the archive and gathers the reasons against it in Flags and Refusal.
 * Unless CheckOnly is set, it then extracts into a staging folder inside save and moves the parts
 * in by renames, project folders before environment files; a failure takes back what was moved.
 * Export reports a lack of space through Flags alone, other failures by exception.
 */
#include "upluginprojektexchange.h"

#include "plugin/common/engine/upluginapplicationsettings.h"
#include "plugin/common/model/upluginprojektdefinition.h"
#include "plugin/common/model/upluginprojektenvironment.h"
#include "plugin/common/model/upluginprojektpagelayout.h"
#include "plugin/common/model/upluginprojektpagelayoutarea.h"
#include "plugin/common/projekt/upluginprojektenvironmentcrawler.h"
#include "plugin/common/projekt/upluginprojektfiles.h"
#include "plugin/common/projekt/upluginprojektpaths.h"
#include "plugin/common/projekt/upluginprojektpending.h"
#include "plugin/common/projekt/upluginprojektsavecontroller.h"
#include "system/files/ufiletools.h"
#include "system/files/uziparchive.h"
#include "system/platform/ufreespace.h"
#include "system/uplatform.h"
#include "system/uexception.h"
#include "system/ukeys.h"
#include "system/ulogfile.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QThread>
#include <pugixml.hpp>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pelvaro {

namespace {

using PluginProjektPaths::Join;

// Free space for the user on the file system of path (its nearest existing folder); unknown: none asked.
std::optional<std::uint64_t> FreeBytesFor(const QString &path)
{
    // The target usually doesn't exist yet, so the path is climbed until a folder does: for
    // /a/b/c/x.zip with only /a present, /a/b/c and /a/b are passed by and /a is asked. At the
    // root the parent equals the folder, which ends the climb.
    QFileInfo info(path);
    QString folder = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
    while (!folder.isEmpty() && !QFileInfo(folder).isDir()) {
        const QString parent = QFileInfo(folder).path();
        if (parent == folder)
            break;
        folder = parent;
    }
    return Services::FreeDiskBytes(folder);
}

// A leading dot is kept for working folders inside save, such as ".import.saving", so a project
// may not have one.
bool IsProjectFolderName(const QString &name)
{
    return TPluginProjektDefinition::IsPlainFolderName(name) && !name.startsWith(u'.');
}

// An environment file of an archive may only name project folders that the
// archive brings itself: a name like "." or "..", a path, or another project's
// folder would make the imported environment point outside its own projects.
bool EnvironmentFitsArchive(const TZipArchive &archive, const QString &entry, const QSet<QString> &parts)
{
    QByteArray bytes;
    try {
        bytes = archive.Read(entry);
    } catch (const EZipError &) {
        return false;
    }
    // Checked before parsing, so the XML parser doesn't build a tree from an oversized file.
    if (bytes.size() > TPluginProjektEnvironment::kMaxFileBytes)
        return false;
    pugi::xml_document doc;
    if (!doc.load_buffer(bytes.constData(), static_cast<std::size_t>(bytes.size())))
        return false;
    // Only the saveDir attributes of the direct children are compared. In pugixml a missing
    // "projects" node yields an empty range, so the loop is then simply passed by.
    for (const pugi::xml_node project : doc.document_element().child("projects").children()) {
        if (project.type() != pugi::node_element)
            continue;
        const QString saveDir = QString::fromUtf8(project.attribute("saveDir").value());
        // A project without a saveDir names no folder, so there is nothing to compare with the
        // archive.
        if (saveDir.isEmpty())
            continue;
        if (!IsProjectFolderName(saveDir) || !parts.contains(saveDir)) {
            LogWarning(Format("Environment %s names the folder '%s' that the archive does not hold", entry, saveDir));
            return false;
        }
    }
    return true;
}

} // namespace

TFrmPluginProjektLoadActionController::TFrmPluginProjektLoadActionController(
    QStringList openProjectIds, QStringList openEnvironmentFiles, std::vector<const TPluginProduktKategorie *> categories)
    : m_openProjectIds(std::move(openProjectIds)),
      m_openEnvironmentFiles(std::move(openEnvironmentFiles)),
      m_categories(std::move(categories))
{
}

TFrmPluginProjektLoadActionController::~TFrmPluginProjektLoadActionController() = default;

// A SaveDir set beforehand wins; the settings are asked only while it is empty, and the answer is
// kept.
QString TFrmPluginProjektLoadActionController::GetSaveDir()
{
    if (SaveDir.isEmpty())
        SaveDir = TPluginApplicationSettings::Instance().GetSaveDirectory();
    return SaveDir;
}

TPluginProjektEnvironmentCrawler &TFrmPluginProjektLoadActionController::EnvironmentCrawler()
{
    // The crawl runs on first use and its result is kept, so environment files that appear in save
    // later are not seen while this crawler exists. SaveDir therefore has to be set before the
    // first call.
    if (!m_crawler) {
        m_crawler = std::make_unique<TPluginProjektEnvironmentCrawler>(m_categories);
        m_crawler->Execute(GetSaveDir());
    }
    return *m_crawler;
}

// Returns without an exception when the disk is too full, so a caller must look at lfNoDiskSpace
// in Flags to know whether a file was written. The flag is only added here; ExportEnvironment and
// ExportProject clear Flags first.
void TFrmPluginProjektLoadExportController::Export(const QStringList &folders, const QString &environmentFile,
                                                   const QString &targetFile)
{
    const QString save = GetSaveDir();
    // Adds up the unpacked sizes. Compression usually needs less, so the check leans towards
    // refusing.
    qint64 required = 0;
    for (const QString &folder : folders)
        required += TFileTools::GetDirectorySize(Join(save, folder));
    if (!environmentFile.isEmpty())
        required += QFileInfo(Join(save, environmentFile)).size();
    const std::optional<std::uint64_t> free = FreeBytesFor(targetFile);
    if (free && static_cast<qint64>(*free) < required) {
        LogWarning(Format("Only %d available. %d required", static_cast<long long>(*free), required));
        Flags |= lfNoDiskSpace;
        return;
    }
    try {
        // Written beside the target and renamed over it: an old file stays until then.
        TZipWriter writer(targetFile, Keys::ExportPassword(), false);
        // The list is complete before the first file is packed, because the progress needs the
        // total count.
        QList<QPair<QString, QString>> files; // entry name, file
        for (const QString &folder : folders) {
            QDirIterator it(Join(save, folder), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
            QStringList found;
            while (it.hasNext())
                found << it.next();
            // The iterator promises no order; sorting gives the archive the same order of entries
            // each time.
            found.sort();
            // The entry name starts with the project folder: "pages/1.jpg" in the project
            // "20240305143000" becomes "20240305143000/pages/1.jpg". The import takes the part
            // before the first slash as the project's folder, so this layout has to stay in step
            // with it.
            for (const QString &file : found)
                files.append({folder + u'/' + QDir(Join(save, folder)).relativeFilePath(file), file});
        }
        if (!environmentFile.isEmpty())
            files.append({environmentFile, Join(save, environmentFile)});
        int done = 0;
        const auto count = files.size();
        writer.SetEntryStartedHandler([this, &done, count](const QString &) {
            ++done;
            // Reported as an entry starts: with 8 files the third gives 3 * 100 / 8 = 37.5,
            // rounded to 38. The 100 therefore comes when the last file begins, before Commit.
            if (OnProgress)
                OnProgress(static_cast<int>(std::nearbyint(done * 100.0 / static_cast<double>(count))));
        });
        for (const auto &file : files)
            writer.AddFile(file.first, file.second);
        writer.Commit();
    } catch (const EZipError &e) {
        throw Exception(Format("Error zipping export file %s: %s, Code (%d)", targetFile, e.Message(), e.Code()));
    }
}

// The environment must be one the crawler listed: a file it could not read, or dropped as equal to
// another, is not found here either.
void TFrmPluginProjektLoadExportController::ExportEnvironment(const QString &environmentFileName,
                                                              const QString &targetFile)
{
    PELVARO_TRY
    {
        Flags = 0;
        TPluginProjektEnvironment *environment = EnvironmentCrawler().FindEnvironment(environmentFileName);
        if (!environment || !TPluginProjektDefinition::IsPlainFolderName(environmentFileName))
            throw Exception(Format("Environment %s not found", environmentFileName));
        QStringList folders;
        for (const auto &project : environment->Projects) {
            if (IsProjectFolderName(project->SaveDirName) && QFileInfo(Join(GetSaveDir(), project->SaveDirName)).isDir())
                folders << project->SaveDirName;
        }
        Export(folders, environmentFileName, targetFile);
    }
    PELVARO_RETHROW("%s.ExportEnvironment", ClassName())
}

// Passes no environment file, so the archive has nothing beside the project folder and the import
// treats it as a single project without pending entries.
void TFrmPluginProjektLoadExportController::ExportProject(const QString &projektId, const QString &targetFile)
{
    PELVARO_TRY
    {
        Flags = 0;
        const QString folder = Join(GetSaveDir(), projektId);
        if (!IsProjectFolderName(projektId) || !QFileInfo(folder).isDir())
            throw Exception(Format("Directory %s does not exist", folder));
        Export({projektId}, QString(), targetFile);
    }
    PELVARO_RETHROW("%s.ExportProject", ClassName())
}

QString TFrmPluginProjektLoadImportController::RefusalText(TRefusal refusal)
{
    switch (refusal) {
    case rfNone: return QString();
    case rfNoDiskSpace:
        return QStringLiteral("Es ist zu wenig Platz auf der Festplatte zur Verfügung. Daher kann das Projekt nicht "
                              "importiert werden.");
    case rfProjectExists:
        return QStringLiteral("Das Projekt ist bereits vorhanden. Es wird nicht noch einmal importiert; das "
                              "gespeicherte Projekt bleibt unverändert.");
    case rfNotAProject:
        return QStringLiteral("Die Datei ist kein Projekt dieses Programms und kann daher nicht importiert werden.");
    case rfDamaged:
        return QStringLiteral("Die Datei ist beschädigt und kann daher nicht importiert werden.");
    case rfTooLarge:
        return QStringLiteral("Die Datei enthält mehr Daten, als importiert werden können. Daher kann das Projekt "
                              "nicht importiert werden.");
    }
    // Reached only by a value outside the enum, as each named one returns above.
    return QString();
}

// Flags gather each reason while Refusal keeps the one of highest rank, so the order of the calls
// doesn't matter. Example: rfProjectExists (2), then rfTooLarge (3), then rfNoDiskSpace (1) leaves
// three flags set and Refusal at rfTooLarge. Three of the reasons share lfIncompatible, so only
// Refusal tells them apart.
void TFrmPluginProjektLoadImportController::Refuse(TRefusal refusal)
{
    // The most telling reason wins: what the file is before whether it fits.
    switch (refusal) {
    case rfNoDiskSpace: Flags |= lfNoDiskSpace; break;
    case rfProjectExists: Flags |= lfProjectExists; break;
    case rfNotAProject:
    case rfDamaged:
    case rfTooLarge: Flags |= lfIncompatible; break;
    case rfNone: return;
    }
    // The ranks are spelled out here, so the order of the enum's values carries no meaning.
    const auto rank = [](TRefusal r) {
        switch (r) {
        case rfNotAProject: return 5;
        case rfDamaged: return 4;
        case rfTooLarge: return 3;
        case rfProjectExists: return 2;
        case rfNoDiskSpace: return 1;
        case rfNone: return 0;
        }
        return 0;
    };
    if (rank(refusal) > rank(Refusal))
        Refusal = refusal;
}

// Once the archive is open, a refusal is only recorded and the checks go on, so that a CheckOnly
// caller gets Flags, Refusal, FolderParts and RenamedEntries from one run. Without CheckOnly the
// recorded flags turn into exceptions after the last check, before anything is extracted. The save
// folder itself is created in both modes.
void TFrmPluginProjektLoadImportController::ImportEnvironment(const QString &archiveFile)
{
    PELVARO_TRY
    {
        Flags = 0;
        Refusal = rfNone;
        FolderParts.clear();
        RootEntries.clear();
        RenamedEntries.clear();
        const QString save = GetSaveDir();
        TFileTools::ForceDirectories(save);
        const TZipLimits limits;
        std::unique_ptr<TZipArchive> archive;
        try {
            archive = std::make_unique<TZipArchive>(archiveFile, Keys::ExportPassword(), limits);
        } catch (const EZipError &e) {
            // A damaged or foreign archive is refused with its reason; a file
            // that cannot be read is reported as what it is.
            const EZipError::Kind kind = e.ErrorKind();
            if (kind == EZipError::Damaged || kind == EZipError::Unsafe || kind == EZipError::TooLarge
                || kind == EZipError::WrongPassword || kind == EZipError::NotEncrypted) {
                LogWarning(Format("Import file %s refused: %s", archiveFile, e.Message()));
                // A damaged file that does not even begin as a zip archive is none.
                QFile head(archiveFile);
                const bool zip = head.open(QIODevice::ReadOnly) && head.read(2) == QByteArrayLiteral("PK");
                // A wrong password, missing encryption and unsafe content all end as
                // rfNotAProject, as does a damaged file without the zip signature.
                Refuse(kind == EZipError::TooLarge          ? rfTooLarge
                       : kind == EZipError::Damaged && zip ? rfDamaged
                                                           : rfNotAProject);
                // A CheckOnly caller reads the outcome from Flags and Refusal. The method has to
                // end here in any case, as archive is still null and is used right below.
                if (CheckOnly)
                    return;
                throw Exception(Format("zip may contain incompatible data: %s", e.Message()));
            }
            throw Exception(Format("Error unzipping import file %s: %s, Code (%d)", archiveFile, e.Message(), e.Code()));
        }
        const QList<TZipEntryInfo> entries = archive->Entries();
        qint64 total = 0;
        qint64 packed = 0;
        if (entries.size() > limits.MaxEntries) {
            LogWarning(Format("Import file %s refused: %d entries", archiveFile, static_cast<int>(entries.size())));
            Refuse(rfTooLarge);
        }
        QSet<QString> parts;
        for (const TZipEntryInfo &entry : entries) {
            total += entry.size;
            packed += entry.compressedSize;
            // Directory entries may be unencrypted, as they carry no file data; a file entry must
            // be encrypted. The entry is still examined further after a refusal, so a second one
            // can only raise the rank.
            if (!entry.safe || entry.isLink || (!entry.encrypted && !entry.isDirectory)) {
                LogWarning(Format("Import file %s refused: entry %s is %s", archiveFile, entry.name,
                                  !entry.safe    ? QStringLiteral("unsafe")
                                  : entry.isLink ? QStringLiteral("a link")
                                                 : QStringLiteral("not encrypted")));
                Refuse(rfNotAProject);
            } else if (entry.size > limits.MaxEntryBytes
                       || (entry.size > limits.RatioFloor && entry.size > entry.compressedSize * limits.MaxRatio)) {
                // The ratio counts only above RatioFloor, since small uniform files can shrink
                // very strongly. If MaxRatio were 100, an entry packed to 1 MB could unpack to 100
                // MB at most.
                LogWarning(Format("Import file %s refused: entry %s expands too far", archiveFile, entry.name));
                Refuse(rfTooLarge);
            }
            if (entry.isDirectory)
                continue;
            const QString name = TZipArchive::NormalizeEntryName(entry.name);
            const qsizetype slash = name.indexOf(u'/');
            if (slash < 0) {
                // Only environment files belong beside the projects.
                if (QFileInfo(name).suffix().compare(QLatin1String("env"), Qt::CaseInsensitive) != 0
                    || !TPluginProjektDefinition::IsPlainFolderName(name)) {
                    LogWarning(Format("Import file %s refused: %s outside a project folder", archiveFile, name));
                    Refuse(rfNotAProject);
                }
                // A refused name is listed too, but with lfIncompatible set it is neither read nor
                // extracted.
                RootEntries << name;
            } else {
                // For "20240305143000/pages/1.jpg" the part is "20240305143000". FolderParts keeps
                // each part once in archive order; the set serves the lookups here and in
                // EnvironmentFitsArchive.
                const QString part = name.left(slash);
                if (!IsProjectFolderName(part)) {
                    LogWarning(Format("Import file %s refused: folder %s", archiveFile, part));
                    Refuse(rfNotAProject);
                } else if (!parts.contains(part)) {
                    parts.insert(part);
                    FolderParts << part;
                }
            }
        }
        if (total > limits.MaxTotalBytes || (total > limits.RatioFloor && total > packed * limits.MaxRatio)) {
            // Catches archives whose entries each stay within the limit but are too large
            // together, or expand too far as a whole.
            LogWarning(Format("Import file %s refused: expands to %d bytes", archiveFile, total));
            Refuse(rfTooLarge);
        }
        // The password is tried on the smallest entry: an archive of another
        // password is none of this program's, whatever its names say.
        if (!HasFlag(lfIncompatible)) {
            const TZipEntryInfo *smallest = nullptr;
            for (const TZipEntryInfo &entry : entries)
                if (!entry.isDirectory && (!smallest || entry.size < smallest->size))
                    smallest = &entry;
            if (smallest) {
                try {
                    // The content is thrown away; what counts is whether reading throws. Errors
                    // other than damage or excess size, such as a wrong password, make the file no
                    // project of this program.
                    archive->Read(smallest->name);
                } catch (const EZipError &e) {
                    LogWarning(Format("Import file %s refused: %s", archiveFile, e.Message()));
                    Refuse(e.ErrorKind() == EZipError::Damaged ? rfDamaged
                           : e.ErrorKind() == EZipError::TooLarge ? rfTooLarge
                                                                  : rfNotAProject);
                }
            }
        }
        if (!HasFlag(lfIncompatible))
            for (const QString &name : std::as_const(RootEntries))
                if (!EnvironmentFitsArchive(*archive, name, parts)) {
                    LogWarning(Format("Import file %s refused: environment %s does not fit the archive", archiveFile, name));
                    Refuse(rfNotAProject);
                }
        const std::optional<std::uint64_t> free = FreeBytesFor(save);
        if (free && static_cast<qint64>(*free) < total) {
            // The unpacked size is needed once only: staging lies inside save, so moving the parts
            // in is a rename and copies nothing.
            LogWarning(Format("Only %d available. %d required", static_cast<long long>(*free), total));
            Refuse(rfNoDiskSpace);
        }
        // Nothing saved is ever replaced: a project of the same folder is saved already.
        for (const QString &part : std::as_const(FolderParts))
            if (QFileInfo::exists(Join(save, part)) || QFileInfo(Join(save, part)).isSymLink()) {
                // The link test is needed besides exists(), which follows links and answers false
                // for one whose target is gone, though its name is taken.
                LogWarning(Format("Import file %s refused: project %s exists already", archiveFile, part));
                Refuse(rfProjectExists);
            }
        // An environment file of a name that exists gets a new one of the same
        // form ("<stamp>.env", the next free second after its own stamp).
        QSet<QString> taken;
        for (const QString &name : std::as_const(RootEntries)) {
            // Compared in lower case, so "A.env" and "a.env" of one archive get different names:
            // the first keeps its own, the second finds it in taken and is renamed.
            if (!QFileInfo::exists(Join(save, name)) && !taken.contains(name.toLower())) {
                taken.insert(name.toLower());
                continue;
            }
            const QString base = QFileInfo(name).completeBaseName();
            QDateTime stamp = QDateTime::fromString(base, QStringLiteral("yyyyMMddHHmmss"));
            // A name that is no time stamp has no second to count on from, so the current time is
            // used.
            if (!stamp.isValid())
                stamp = Services::Now();
            QString renamed;
            for (int i = 1; i <= 100000 && renamed.isEmpty(); ++i) {
                // With 20240305143000.env taken, 20240305143001.env is tried first, then
                // 20240305143002.env, up to 100000 seconds (nearly 28 hours) later. Names of the
                // archive's other environment files are passed over as well, even if the loop
                // hasn't come to them yet, so a renamed file can't take the name another one is to
                // keep.
                const QString candidate = stamp.addSecs(i).toString(QStringLiteral("yyyyMMddHHmmss")) + QStringLiteral(".env");
                if (!QFileInfo::exists(Join(save, candidate)) && !taken.contains(candidate.toLower())
                    && !RootEntries.contains(candidate, Qt::CaseInsensitive))
                    renamed = candidate;
            }
            if (renamed.isEmpty())
                throw Exception(Format("No free name for environment %s", name));
            taken.insert(renamed.toLower());
            // Looked up again when the files are moved in; a name without an entry there stays as
            // it is.
            RenamedEntries.insert(name, renamed);
            LogInfo(Format("Environment %s of import file %s exists already; imported as %s", name, archiveFile, renamed));
        }
        if (CheckOnly)
            return;
        if (HasFlag(lfIncompatible))
            throw Exception(QStringLiteral("zip may contain incompatible data"));
        if (HasFlag(lfProjectExists))
            throw Exception(QStringLiteral("a project of the archive exists already"));
        if (HasFlag(lfNoDiskSpace))
            throw Exception(QStringLiteral("not enough memory for importing"));

        // Everything is read into a staging folder first; only a whole archive changes save.
        TPluginProjektSaveController::RecoverFolders(save);
        const QString staging = Join(save, QStringLiteral(".import.saving"));
        if (QFileInfo::exists(staging) && !TFileTools::DeleteDirectory(staging))
            throw Exception(Format("Could not delete %s", staging));
        TFileTools::ForceDirectories(staging);
        // A combination's folders are pending until its environment file is in
        // place: cut off before, the next start of the plug-in removes them.
        TPluginProjektPendingFolders pending(save);
        QStringList moved;
        try {
            // The inner try only gives zip errors a text with file and code; the outer catch
            // undoes the moves for whatever was thrown.
            try {
                archive->ExtractAll(staging);
            } catch (const EZipError &e) {
                throw Exception(
                    Format("Error unzipping import file %s: %s, Code (%d)", archiveFile, e.Message(), e.Code()));
            }
            if (OnProgress)
                OnProgress(50);
            // Everything extracted reaches the disk before anything is moved in:
            // one flush of the file system (a flush per file costs a journal
            // commit and a disk cache flush each).
            PluginProjektFiles::SyncFolder(staging);
            // Has to come before the first move: a folder moved in unlisted would stay behind if
            // the run were cut off. A single project needs no listing, as one rename brings it in
            // whole.
            if (!RootEntries.isEmpty())
                pending.Add(FolderParts);
            // Each move is one rename that never replaces anything.
            const auto moveIn = [&](const QString &from, const QString &to) {
                // The result is an errno value, 0 on success. Not replacing also covers a project
                // of that name that appeared in save after the check above.
                if (const int error = TFileTools::RenameNoReplace(Join(staging, from), Join(save, to)))
                    throw Exception(Format("Could not move %s to %s: %s", from, to,
                                           QString::fromLocal8Bit(std::strerror(error))));
                // Noted only after the rename succeeded and under the final name, so the rollback
                // removes just what this import brought in, including renamed environment files.
                moved << to;
                if (AfterMoveIn)
                    AfterMoveIn();
            };
            // Folders go before environment files, so an environment file doesn't stand in save
            // while projects of its archive are still to come.
            for (const QString &part : std::as_const(FolderParts))
                moveIn(part, part);
            for (const QString &name : std::as_const(RootEntries))
                moveIn(name, RenamedEntries.value(name, name));
            // The renames reach the disk before the pending list is closed; the other way round, a
            // power cut could leave moved parts with no list to clear them by.
            PluginProjektFiles::SyncFolder(save);
            pending.Done();
        } catch (...) {
            // What this import put into save goes again; nothing else is touched,
            // and the pending list keeps only what could not be taken back.
            QStringList stillThere;
            // A part that can't be removed is collected instead of thrown, so the remaining ones
            // are still taken back and the caller gets the original exception.
            for (const QString &name : std::as_const(moved)) {
                const QString path = Join(save, name);
                if (!(QFileInfo(path).isDir() ? PluginProjektFiles::RemoveFolder(path) : QFile::remove(path)))
                    stillThere << name;
            }
            pending.Narrow(stillThere);
            // The result is not looked at: a staging folder left behind is deleted at the start of
            // the next import.
            TFileTools::DeleteDirectory(staging);
            throw;
        }
        TFileTools::DeleteDirectory(staging);
        if (OnProgress)
            OnProgress(100);
    }
    PELVARO_RETHROW("%s.ImportEnvironment", ClassName())
}

TPluginProjektImportAsNewController::TPluginProjektImportAsNewController(
    std::vector<const TPluginProduktKategorie *> categories)
    : m_categories(std::move(categories))
{
}

// Gives one unpacked project a new id and a new name. The folder is renamed first, then the pages
// and the definition are written into it under its new path; a failure after the rename leaves the
// folder with its new id. The new description goes out through name, which must not be null.
QString TPluginProjektImportAsNewController::RenameProjectDirectory(const QString &folder, const QString &oldId,
                                                                   QString *name)
{
    // Declared before the try block, because the error text and the return value need it as well.
    QString newId;
    PELVARO_TRY
    {
        newId = Services::Now().toString(QStringLiteral("yyyyMMddHHmmss"));
        while (QFileInfo::exists(Join(folder, newId))) {
            // The id has a resolution of one second, so projects handled in quick succession would
            // get the same one. The loop waits for the clock to reach a free stamp and blocks the
            // calling thread meanwhile, normally for up to a second per project.
            QThread::msleep(100);
            newId = Services::Now().toString(QStringLiteral("yyyyMMddHHmmss"));
        }
        if (!QDir().rename(Join(folder, oldId), Join(folder, newId)))
            throw Exception(Format("Could not rename %s to %s", Join(folder, oldId), Join(folder, newId)));
        const QString target = Join(folder, newId);
        const TPluginProjektDefinition base;
        std::unique_ptr<TPluginProjektDefinition> definition = (DefinitionClass ? *DefinitionClass : base).Create();
        definition->Load(target, false);
        definition->Description = TPluginProjektDefinition::GetNewProjectName();
        for (size_t i = 0; i < definition->PageLayouts.size(); ++i) {
            TPluginProjektPageLayout &layout = *definition->PageLayouts[i];
            for (auto &area : layout.Areas) {
                if (auto *image = dynamic_cast<TPluginProjektPageLayoutImageArea *>(area.get())) {
                    // Image paths may contain the project's folder name. With the new id
                    // 20240305143000, "save/20240101120000/a.jpg" becomes
                    // "save/20240305143000/a.jpg"; only the first occurrence is replaced, and a
                    // path without the old id stays as it is.
                    const qsizetype at = image->FileName.indexOf(oldId);
                    if (at >= 0)
                        image->FileName.replace(at, oldId.size(), newId);
                }
            }
            // Pages are numbered from 0 by their position before saving, so the stored number
            // agrees with the index whatever was loaded.
            layout.PageNumber = static_cast<int>(i);
            layout.Save(target);
        }
        definition->SaveToDirectory(target, false);
        *name = definition->Description;
    }
    PELVARO_RETHROW("%s.RenameProjectDirectory(%s,%s)", ClassName(), oldId, newId)
    return newId;
}

// Works in place on the given folder. With an environment file, projects and folders must match
// one to one; without one, at most one project folder is allowed. The counts are compared before
// the first rename, so a refusal for them leaves the folder unchanged.
void TPluginProjektImportAsNewController::Execute(const QString &folder)
{
    PELVARO_TRY
    {
        m_environmentFileName.clear();
        m_firstNewId.clear();
        std::unique_ptr<TPluginProjektEnvironment> environment;
        QString environmentPath;
        PELVARO_TRY
        {
            const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden, QDir::Name);
            for (const QFileInfo &file : files) {
                if (file.suffix() != QLatin1String("env"))
                    continue;
                // With two environment files it would be unclear which one describes the folders,
                // so the second ends the run.
                if (environment)
                    throw Exception(Format("Directory %s contains more than one environmentfile", folder));
                environment = std::make_unique<TPluginProjektEnvironment>(m_categories);
                environment->Load(file.absoluteFilePath());
                environmentPath = file.absoluteFilePath();
            }
        }
        PELVARO_RETHROW("%s.FindEnvironment", ClassName())
        QStringList dirs = QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
        dirs.erase(std::remove_if(dirs.begin(), dirs.end(), [](const QString &d) { return d.startsWith(u'.'); }),
                   dirs.end());
        if (environment && static_cast<qsizetype>(environment->Projects.size()) != dirs.size())
            throw Exception(Format("Environment file %s contains different count of projects (%d) than directory (%d)",
                                   environment->FileName, static_cast<int>(environment->Projects.size()),
                                   static_cast<int>(dirs.size())));
        if (!environment && dirs.size() > 1)
            throw Exception(QStringLiteral("Project having more than one project and no environment is not allowed"));
        for (const QString &dir : dirs) {
            TPluginProjektEnvironmentProject *project = nullptr;
            if (environment) {
                // Looked up before the rename, while the environment still holds the old folder
                // name. As the counts are equal, finding each folder here also means that no
                // project of the environment lacks one.
                project = environment->FindProject(dir);
                if (!project)
                    throw Exception(Format("Project %s not contained by environment", dir));
            }
            QString name;
            const QString newId = RenameProjectDirectory(folder, dir, &name);
            // The first project's new id also becomes the name of the environment file.
            if (m_firstNewId.isEmpty())
                m_firstNewId = newId;
            if (project) {
                project->SaveDirName = newId;
                // Overwritten on each pass, so the name given to the last folder remains.
                environment->Description = name;
            }
        }
        if (environment) {
            const QString path = Join(folder, m_firstNewId + QStringLiteral(".env"));
            // The new file is written before the old one is deleted, so the folder isn't left
            // without an environment file. If both paths are equal, Save has already replaced the
            // old file, and deleting it would remove the new one.
            environment->Save(path);
            if (path != environmentPath)
                TFileTools::DeleteFile(environmentPath);
            m_environmentFileName = QFileInfo(path).fileName();
        }
    }
    PELVARO_RETHROW("%s.Execute", ClassName())
}

} // namespace pelvaro
