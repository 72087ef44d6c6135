/*
 * Writes a project into a hidden staging folder and exchanges it with the project folder only when
 * it is complete. The page controller stores one page together with its pictures; the project
 * controller runs it for each page with shared name tables, so a picture used on several pages is
 * stored once. All files are flushed before the exchange, and the save folder after it. Where the
 * file system cannot exchange two folders, two renames do it, and the recover methods put right
 * what an interruption between them leaves.
 */
#include "upluginprojektsavecontroller.h"

#include "business/settings/usettings.h"
#include "plugin/common/model/upluginproduktkategorie.h"
#include "plugin/common/model/upluginprojektdefinition.h"
#include "plugin/common/model/upluginprojektpagelayout.h"
#include "plugin/common/model/upluginprojektpagelayoutarea.h"
#include "plugin/common/projekt/upluginprojektfiles.h"
#include "plugin/common/projekt/upluginprojektpaths.h"
#include "system/files/ufiletools.h"
#include "system/uplatform.h"
#include "system/uexception.h"
#include "system/ulogfile.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <cerrno>
#include <cmath>
#include <dirent.h>
#include <cstring>
#include <fcntl.h>
#include <pugixml.hpp>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pelvaro {

namespace {

QString SystemError(int code) { return QString::fromLocal8Bit(std::strerror(code)); }

// The flags decide what happens to an existing target: RENAME_NOREPLACE fails on it,
// RENAME_EXCHANGE swaps the two in one step. After false the callers read errno, so nothing may
// come in between.
bool Rename(const QString &from, const QString &to, unsigned flags)
{
    return ::renameat2(AT_FDCWD, QFile::encodeName(from).constData(), AT_FDCWD, QFile::encodeName(to).constData(),
                       flags)
        == 0;
}

// A failure is only logged, so a leftover that cannot be deleted does not turn a finished save
// into a failed one.
void DeleteLeftover(const QString &folder)
{
    if (QFileInfo::exists(folder) && !PluginProjektFiles::RemoveFolder(folder))
        LogWarning(Format("Could not delete %s", folder));
}

// Puts the complete staging folder in place of the project folder.
void SwapIntoPlace(const QString &saveDir, const QString &staging, const QString &folder, const QString &id)
{
    if (!QFileInfo(folder).isDir()) {
        // Without a project folder nothing has to be kept, so one rename is enough. A plain rename
        // is tried only where the flag or the call itself is not supported; other errors, such as
        // a target that has appeared meanwhile, are raised.
        if (!Rename(staging, folder, RENAME_NOREPLACE)
            && !((errno == EINVAL || errno == ENOSYS) && ::rename(QFile::encodeName(staging).constData(),
                                                                   QFile::encodeName(folder).constData())
                                                             == 0))
            throw Exception(Format("Could not rename %s to %s: %s", staging, folder, SystemError(errno)));
        PluginProjektFiles::FlushFolder(saveDir);
        return;
    }
    // The project name exists at every moment of the exchange. Afterwards the staging name holds
    // the old content, which is why that name is deleted.
    if (!TPluginProjektSaveController::TwoRenames && Rename(staging, folder, RENAME_EXCHANGE)) {
        PluginProjektFiles::FlushFolder(saveDir);
        DeleteLeftover(staging); // the old content now
        return;
    }
    // errno still comes from the failed exchange. Only codes for a missing feature lead on to the
    // two renames; a real error such as a lack of rights ends the save.
    if (!TPluginProjektSaveController::TwoRenames && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        throw Exception(Format("Could not exchange %s and %s: %s", staging, folder, SystemError(errno)));
    // No exchange on this file system: two renames; RecoverFolders completes them.
    const QString old = PluginProjektPaths::Join(saveDir, TPluginProjektSaveController::OldName(id));
    // An old folder left by an earlier save would make the following rename fail, since that one
    // replaces nothing.
    DeleteLeftover(old);
    if (!Rename(folder, old, RENAME_NOREPLACE))
        throw Exception(Format("Could not rename %s to %s: %s", folder, old, SystemError(errno)));
    if (TPluginProjektSaveController::BetweenRenames)
        TPluginProjektSaveController::BetweenRenames();
    if (!Rename(staging, folder, RENAME_NOREPLACE)) {
        // The code is kept because the rename that puts the old content back may overwrite errno,
        // and the message must give the first reason.
        const int code = errno;
        Rename(old, folder, RENAME_NOREPLACE);
        throw Exception(Format("Could not rename %s to %s: %s", staging, folder, SystemError(code)));
    }
    // The new name is flushed before the old content is deleted, so a power cut in between does
    // not cost both.
    PluginProjektFiles::FlushFolder(saveDir);
    DeleteLeftover(old);
}

// The save writes these two names into the project folder itself, so a customer's picture called
// "Preview.jpg" has to be stored under another name.
bool IsReservedName(const QString &name)
{
    return name.compare(QLatin1String("config.zip"), Qt::CaseInsensitive) == 0
        || name.compare(QLatin1String("preview.jpg"), Qt::CaseInsensitive) == 0;
}

} // namespace

void TPluginProjektPageLayoutSaveController::Execute(const TPluginProjektPageLayout &layout, const QString &folder,
                                                     int pageNumber)
{
    if (WorkingRootDir.isEmpty())
        throw Exception(QStringLiteral("Required property WorkingRootDir not set"));
    // Names and locations are changed on a copy, so the layout being edited keeps naming its
    // working files.
    std::unique_ptr<TPluginProjektPageLayout> copy = layout.Create();
    copy->Assign(layout);
    if (CopyImages) {
        std::map<QString, QString> ownNames;
        // Keyed by the resolved source path, with the name in the project folder as value. Without
        // a table from the caller, pictures are shared within this page only.
        std::map<QString, QString> &taken = TakenNames ? *TakenNames : ownNames;
        QSet<QString> ownUsed;
        // With a shared name table but no shared set, the names already given away are gathered
        // from the table.
        if (!UsedNames)
            for (const auto &entry : taken)
                ownUsed.insert(entry.second);
        QSet<QString> &used = UsedNames ? *UsedNames : ownUsed;
        QString stored = StoredDir;
        // Working root "/work" and folder "/work/save/42" give "save\42". A staged save has to set
        // StoredDir, since folder is then the staging folder and its name does not last.
        if (stored.isEmpty())
            stored = QDir(WorkingRootDir).relativeFilePath(folder).replace(u'/', u'\\');
        for (auto &area : copy->Areas) {
            auto *image = dynamic_cast<TPluginProjektPageLayoutImageArea *>(area.get());
            if (!image || image->FileName.isEmpty())
                continue;
            // The locations are compared by their numeric order, so whatever comes after ilTemp is
            // refused before any file is touched.
            if (static_cast<int>(image->Location) > static_cast<int>(TImageLocation::ilTemp))
                throw Exception(Format("Invalid FileLocation for image %s: %d", image->FileName,
                                       static_cast<int>(image->Location)));
            const QString source = PluginProjektPaths::Resolve(WorkingRootDir, image->FileName);
            auto known = taken.find(source);
            QString name;
            if (known != taken.end()) {
                name = known->second;
            } else {
                const QString own = PluginProjektPaths::FileNameOf(image->FileName);
                const QFileInfo parts(own);
                const QString suffix = parts.suffix().isEmpty() ? QString() : u'.' + parts.suffix();
                // Only the last extension is split off: "a.tar.gz" gives the base "a.tar" and the
                // suffix ".gz".
                const QString base = suffix.isEmpty() ? own : own.left(own.size() - suffix.size());
                name = own;
                // A second source called "photo.jpg" becomes "photo_2.jpg", a third "photo_3.jpg".
                // The folder is asked as well, because it may hold files that no table knows.
                for (int n = 2; used.contains(name) || IsReservedName(name)
                                || QFileInfo::exists(PluginProjektPaths::Join(folder, name));
                     ++n)
                    name = base + u'_' + QString::number(n) + suffix;
                const QString target = PluginProjektPaths::Join(folder, name);
                // A working copy gets a second name; a customer's own file is copied.
                const QString workingRoot = image->Location == TImageLocation::ilTemp ? WorkingRootDir : QString();
                try {
                    PluginProjektFiles::KeepNew(source, target, workingRoot);
                } catch (const std::exception &e) {
                    throw Exception(Format("Error copying file %s to %s: %s", image->FileName, target,
                                           ExceptionChainText(e)));
                }
                const QString preview = PluginProjektPaths::PreviewNameOf(source);
                if (QFileInfo::exists(preview)) {
                    try {
                        // The preview's name comes from the target, so it follows a renamed
                        // picture: "photo_2.jpg" goes with "photo_2.preview.jpg". A picture
                        // without its preview is still stored, so a failure here is only logged.
                        PluginProjektFiles::KeepNew(preview, PluginProjektPaths::PreviewNameOf(target), workingRoot);
                    } catch (const std::exception &e) {
                        LogWarning(Format("Preview %s not copied: %s", preview, ExceptionChainText(e)));
                    }
                }
                // Noted only after the picture has been stored, so a failed copy never leaves a
                // name that later pages would use.
                taken.emplace(source, name);
                used.insert(name);
            }
            // The path names the final project folder even while the file still lies in the
            // staging folder.
            image->FileName = stored + u'\\' + name;
            image->Location = TImageLocation::ilSave;
        }
    }
    copy->PageNumber = pageNumber;
    if (!Staged) {
        copy->Save(folder);
        return;
    }
    // The form Save writes, without its flush.
    pugi::xml_document doc;
    doc.append_child(pugi::node_declaration).append_attribute("version").set_value("1.0");
    copy->SaveToXml(doc.append_child("pagelayout"));
    // The flush is left to the project save, which syncs the whole staging folder once before the
    // swap.
    PluginProjektFiles::WriteNew(PluginProjektPaths::Join(folder, TPluginProjektPageLayout::PageFileName(pageNumber)),
                                 TSettings::SerializeDocument(doc));
}

// Area sizes and the id are checked before anything is written. On a failure the staging folder
// goes and the error is passed on; the Saved fields are set only after the swap has succeeded.
void TPluginProjektSaveController::Execute(TPluginProjektDefinition &definition,
                                           const TPluginProduktKategorie *category,
                                           const std::vector<std::unique_ptr<TPluginProjektPageLayout>> &layouts,
                                           const QString &id, const QString &name, const TProgressProc &progress)
{
    PELVARO_TRY
    {
        if (SaveDir.isEmpty())
            throw Exception(QStringLiteral("Required property SaveDir not set"));
        // A page the project's load would refuse is never written: the save
        // fails (and says why) before anything of the saved project changes.
        for (const auto &layout : layouts)
            layout->CheckAreaSizes(definition.Width, definition.Height);
        const QString useId = id.isEmpty() ? Services::Now().toString(QStringLiteral("yyyyMMddHHmmss")) : id;
        if (!TPluginProjektDefinition::IsPlainFolderName(useId) || useId.startsWith(u'.'))
            throw Exception(Format("Invalid project id %s", useId));
        TFileTools::ForceDirectories(SaveDir);
        RecoverFolders(SaveDir);
        const QString folder = PluginProjektPaths::Join(SaveDir, useId);
        const QString staging = PluginProjektPaths::Join(SaveDir, StagingName(useId));
        TFileTools::ForceDirectories(staging);
        try {
            // Set before SaveToDirectory, so that the definition is written with its new name and
            // category.
            definition.Description = name;
            definition.ProduktKategorie = category ? category->Id : QString();
            definition.SaveToDirectory(staging, false, false);
            std::map<QString, QString> taken;
            QSet<QString> used;
            QString stored;
            // Taken from the final folder, not from staging, because the pages must name their
            // pictures where they will be after the swap.
            if (!WorkingRootDir.isEmpty())
                stored = QDir(WorkingRootDir).relativeFilePath(folder).replace(u'/', u'\\');
            const int count = static_cast<int>(layouts.size());
            for (int i = 0; i < count; ++i) {
                TPluginProjektPageLayoutSaveController page;
                page.WorkingRootDir = WorkingRootDir;
                page.CopyImages = CopyImages;
                page.StoredDir = stored;
                page.TakenNames = &taken;
                page.UsedNames = &used;
                page.Staged = true;
                page.Execute(*layouts[static_cast<size_t>(i)], staging, i);
                // Progress is the rounded share of finished pages: three pages report 33, 67 and
                // 100.
                if (progress)
                    progress(static_cast<int>(std::nearbyint((i + 1) * 100.0 / count)));
            }
            if (!PreviewFile.isEmpty() && QFileInfo::exists(PreviewFile)) {
                PluginProjektFiles::KeepNew(PreviewFile, PluginProjektPaths::Join(staging, QStringLiteral("preview.jpg")),
                                            WorkingRootDir);
            }
            // The last point at which files can be added: they are still flushed and swapped in
            // with the rest, and an exception here drops the whole staging folder.
            if (BeforeSwap)
                BeforeSwap(staging);
            // Must come before the swap, or the project name could lead to content that has not
            // reached the disk.
            PluginProjektFiles::SyncFolderFiles(staging);
            SwapIntoPlace(SaveDir, staging, folder, useId);
        } catch (...) {
            DeleteLeftover(staging);
            throw;
        }
        definition.Saved.SavedName = name;
        definition.Saved.SaveId = useId;
        definition.Saved.SaveTime = Services::Now();
    }
    PELVARO_RETHROW("%s.Execute", ClassName())
}

// source has to be complete and on the same file system, since it is renamed and not copied. Its
// files are not flushed here; only the entry in the save folder is.
void TPluginProjektSaveController::MoveIntoPlace(const QString &saveDir, const QString &source, const QString &id)
{
    SwapIntoPlace(saveDir, source, PluginProjektPaths::Join(saveDir, id), id);
}

void TPluginProjektSaveController::RecoverFolders(const QString &saveDir)
{
    // Only hidden folders of an interrupted save matter; the names are read in
    // one pass and only theirs are looked at closer (a temp folder used as the
    // save folder holds a project's pictures beside them).
    QStringList leftovers;
    // A save folder that cannot be opened gives an empty list, so there is nothing to recover and
    // no error.
    if (DIR *dir = ::opendir(QFile::encodeName(saveDir).constData())) {
        while (const dirent *entry = ::readdir(dir)) {
            const char *name = entry->d_name;
            if (name[0] != '.' || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
                continue;
            const size_t length = std::strlen(name);
            const auto endsWith = [name, length](const char *tail) {
                const size_t n = std::strlen(tail);
                return length >= n && std::memcmp(name + length - n, tail, n) == 0;
            };
            if (!endsWith(".saving") && !endsWith(".old"))
                continue;
            struct stat st;
            // Links are not followed, so only a real folder in the save folder itself is taken as
            // a leftover.
            if (::fstatat(::dirfd(dir), name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode))
                leftovers << QFile::decodeName(name);
        }
        ::closedir(dir);
    }
    // Sorting makes the order independent of the directory's own, and ".42.old" comes before
    // ".42.saving".
    leftovers.sort();
    RecoverLeftovers(saveDir, leftovers);
}

// Two direct look-ups replace the pass over the whole folder when the id is known; the old content
// again comes first.
void TPluginProjektSaveController::RecoverFolders(const QString &saveDir, const QString &id)
{
    QStringList leftovers;
    const QByteArray folder = QFile::encodeName(saveDir);
    for (const QString &name : {OldName(id), StagingName(id)}) {
        struct stat st;
        if (::lstat((folder + '/' + QFile::encodeName(name)).constData(), &st) == 0 && S_ISDIR(st.st_mode))
            leftovers << name;
    }
    RecoverLeftovers(saveDir, leftovers);
}

bool TPluginProjektSaveController::HasInterruptedOld(const QString &saveDir, const QString &id)
{
    const QByteArray folder = QFile::encodeName(saveDir) + '/';
    const QByteArray old = folder + QFile::encodeName(OldName(id));
    struct stat st;
    if (::lstat(old.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    // Only ENOENT proves the project folder missing. With any other error its state is unknown,
    // and the old content is not offered.
    if (::lstat((folder + QFile::encodeName(id)).constData(), &st) == 0 || errno != ENOENT)
        return false;
    // The old content was a whole project: its settings are the first file a
    // save writes and the last thing a deletion of it would leave.
    return ::lstat((old + "/config.zip").constData(), &st) == 0 && S_ISREG(st.st_mode);
}

bool TPluginProjektSaveController::RestoreInterruptedOld(const QString &saveDir, const QString &id)
{
    if (!HasInterruptedOld(saveDir, id))
        return false;
    const QString folder = PluginProjektPaths::Join(saveDir, id);
    // The state may have changed since the check, so the rename replaces nothing and a folder that
    // has appeared meanwhile stays.
    if (!Rename(PluginProjektPaths::Join(saveDir, OldName(id)), folder, RENAME_NOREPLACE)) {
        LogWarning(Format("Could not rename %s to %s: %s", OldName(id), folder, SystemError(errno)));
        return false;
    }
    try {
        // The rename has already taken effect, so a failed flush is logged and the result is still
        // true.
        PluginProjektFiles::FlushFolder(saveDir);
    } catch (const std::exception &e) {
        LogWarning(ExceptionChainText(e));
    }
    return true;
}

// A staging folder is dropped, since nothing shows that it was complete. An old folder goes back
// under its project name if that name is free; otherwise the project is in place and the old
// content is deleted.
void TPluginProjektSaveController::RecoverLeftovers(const QString &saveDir, const QStringList &leftovers)
{
    for (const QString &name : leftovers) {
        const QString path = PluginProjektPaths::Join(saveDir, name);
        if (name.endsWith(QLatin1String(".saving"))) {
            DeleteLeftover(path);
        } else {
            // Cuts the leading dot and ".old", five characters together: ".42.old" has 7, so 2 are
            // taken and "42" remains.
            const QString id = name.mid(1, name.size() - 5);
            const QString folder = PluginProjektPaths::Join(saveDir, id);
            if (!id.isEmpty() && !QFileInfo::exists(folder))
                Rename(path, folder, RENAME_NOREPLACE);
            else
                DeleteLeftover(path);
        }
    }
}

} // namespace pelvaro
