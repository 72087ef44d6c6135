/*
 * Collects the environment files of product combinations and migrates the older form to the newer.
 * Both crawlers gather paths and hand them to Add, which loads them, notes failures and drops
 * duplicates, so they differ in the files they look for. The migrator crawls the old files and the
 * projects of the same save folder, writes a fresh file for each environment worth keeping, and
 * deletes the old files only after the new ones are written. NeedsMigration merely looks for file
 * names and loads nothing.
 */
#include "upluginprojektenvironmentcrawler.h"

#include "plugin/common/engine/upluginapplicationsettings.h"
#include "plugin/common/model/upluginprojektenvironment.h"
#include "plugin/common/projekt/upluginprojektcrawler.h"
#include "plugin/common/projekt/upluginprojektpaths.h"
#include "system/files/ufiletools.h"
#include "system/uplatform.h"
#include "system/uexception.h"
#include "system/ulogfile.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

namespace pelvaro {

namespace {

const QString kOldName = QStringLiteral("produktkombination.env");

bool IsOldName(const QString &name) { return name.compare(kOldName, Qt::CaseInsensitive) == 0; }

} // namespace

TPluginProjektEnvironmentCrawler::TPluginProjektEnvironmentCrawler(
    std::vector<const TPluginProduktKategorie *> categories)
    : m_categories(std::move(categories))
{
}

TPluginProjektEnvironmentCrawler::~TPluginProjektEnvironmentCrawler() = default;

// Loads into a local object first, so a file that fails to load doesn't enter Environments. Among
// equal environments the first one added wins; both Execute methods pass sorted paths, so the
// winner doesn't depend on the order in which the file system lists them.
void TPluginProjektEnvironmentCrawler::Add(const QString &path)
{
    auto environment = std::make_unique<TPluginProjektEnvironment>(m_categories);
    try {
        environment->Load(path);
    } catch (const std::exception &e) {
        LogWarning(Format("Environment %s not read: %s", path, ExceptionChainText(e)));
        Refused.emplace_back(QFileInfo(path).fileName(), ExceptionMessage(e));
        return;
    }
    for (const auto &listed : Environments)
        if (listed->Equals(*environment))
            return;
    Environments.push_back(std::move(environment));
}

void TPluginProjektEnvironmentCrawler::Execute(const QString &folder)
{
    Environments.clear();
    Refused.clear();
    if (!QFileInfo(folder).isDir())
        return;
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden, QDir::Name);
    for (const QFileInfo &file : files) {
        if (file.suffix().compare(QLatin1String("env"), Qt::CaseInsensitive) == 0 && !IsOldName(file.fileName()))
            Add(file.absoluteFilePath());
    }
}

// The crawler keeps ownership, and the pointer is valid until the next Execute. The comparison is
// case-sensitive.
TPluginProjektEnvironment *TPluginProjektEnvironmentCrawler::FindEnvironment(const QString &fileName) const
{
    for (const auto &environment : Environments)
        if (environment->FileName == fileName)
            return environment.get();
    return nullptr;
}

// Hides the base method instead of overriding it, as Execute is not virtual: called through a base
// reference, the search for the newer files would run.
void TPluginProjektEnvironmentOldCrawler::Execute(const QString &folder)
{
    Environments.clear();
    if (!QFileInfo(folder).isDir())
        return;
    QStringList found;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (IsOldName(it.fileName()))
            found << path;
    }
    found.sort();
    for (const QString &path : found)
        Add(path);
}

TPluginProjektEnvironmentMigrator::TPluginProjektEnvironmentMigrator(
    std::vector<const TPluginProduktKategorie *> categories, const QString &saveDir)
    : m_categories(std::move(categories)),
      m_saveDir(saveDir.isEmpty() ? TPluginApplicationSettings::Instance().GetSaveDirectory() : saveDir)
{
}

bool TPluginProjektEnvironmentMigrator::NeedsMigration(const QString &saveDir)
{
    if (!QFileInfo(saveDir).isDir())
        return false;
    const QFileInfoList dirs = QDir(saveDir).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QFileInfo &dir : dirs) {
        if (!TFileTools::FindFileIgnoringCase(dir.absoluteFilePath(), kOldName).isEmpty())
            return true;
    }
    return false;
}

// The new name is the old file's birth time, or its last change where none is recorded: 5 March
// 2024, 14:30:00 gives "20240305143000.env". The old modification date is copied to the new file,
// which would otherwise show the time of the migration.
QString TPluginProjektEnvironmentMigrator::SaveAsNewEnvironment(TPluginProjektEnvironment &environment,
                                                               const QString &projectFolder)
{
    PELVARO_TRY
    {
        const QFileInfo old(
            TFileTools::FindFileIgnoringCase(PluginProjektPaths::Join(m_saveDir, projectFolder), kOldName));
        QDateTime stamp = old.birthTime().isValid() ? old.birthTime() : old.lastModified();
        if (!stamp.isValid())
            stamp = Services::Now();
        QString path;
        for (int i = 0;; ++i) {
            path = PluginProjektPaths::Join(m_saveDir, stamp.toString(QStringLiteral("yyyyMMddHHmmss")) + QStringLiteral(".env"));
            if (!QFileInfo::exists(path))
                break;
            // Gives up after 61 names: the file's own stamp, then the current time plus 0 to 59
            // seconds.
            if (i >= 60)
                throw Exception(Format("No free name for %s", path));
            // Taken: the current time, then the seconds after it.
            stamp = Services::Now().addSecs(i);
        }
        environment.Save(path);
        if (old.lastModified().isValid())
            TFileTools::SetFileDate(path, old.lastModified());
        return path;
    }
    PELVARO_RETHROW("%s.SaveAsNewEnvironment", ClassName())
}

// The paths are collected before the first deletion, so the tree doesn't change under the running
// iterator. The first file that can't be deleted ends the method with an exception.
void TPluginProjektEnvironmentMigrator::DeleteOldEnvironments()
{
    PELVARO_TRY
    {
        LogInfo(QStringLiteral("Deleting old produktkombion.env's"));
        QStringList found;
        QDirIterator it(m_saveDir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (IsOldName(it.fileName()))
                found << path;
        }
        for (const QString &path : found)
            if (!TFileTools::DeleteFile(path))
                throw Exception(Format("Could not delete %s", path));
    }
    PELVARO_RETHROW("%s.DeleteOldEnvironments", ClassName())
}

void TPluginProjektEnvironmentMigrator::Execute()
{
    bool deleting = false;
    NewFiles.clear();
    try {
        LogInfo(QStringLiteral("Beginning Projekt Environment Migration"));
        TPluginProjektEnvironmentOldCrawler old(m_categories);
        old.Execute(m_saveDir);
        TPluginProjektCrawler projects(m_categories);
        projects.Execute(m_saveDir);
        // A project counts as present only when the crawl listed it without an error. One of an
        // unknown category is not in Entries and so counts as missing.
        auto listed = [&projects](const QString &id) {
            const TPluginProjektSaveEntry *entry = id.isEmpty() ? nullptr : projects.Find(id);
            return entry && !entry->HasError();
        };
        TPluginProjektSaveNameExtender names(m_categories);
        for (const auto &environment : old.Environments) {
            bool incomplete = false;
            for (const auto &project : environment->Projects)
                incomplete = incomplete || !listed(project->SaveDirName);
            bool superseded = false;
            // An environment with a missing project is skipped when another of the same category
            // contains its folder. Say the file in folder A names A, B and C, and C is gone: if
            // the file in folder D lists A, B and D, only D's is carried over. An environment
            // whose projects are all present is kept in any case.
            if (incomplete) {
                for (const auto &other : old.Environments)
                    if (other.get() != environment.get() && other->Kategorie == environment->Kategorie
                        && other->ContainsSaveDir(environment->FolderName))
                        superseded = true;
            }
            if (superseded)
                continue;
            TPluginProjektEnvironment fresh(m_categories);
            fresh.Kategorie = environment->Kategorie;
            const TPluginProjektSaveEntry *first = nullptr;
            for (const auto &project : environment->Projects) {
                // Missing projects are carried over as well; the first one present only supplies
                // the description.
                fresh.AddProject(project->Category, project->SaveDirName);
                if (!first && listed(project->SaveDirName))
                    first = projects.Find(project->SaveDirName);
            }
            // Without a readable project there is no name to take the description from, so no new
            // file is written.
            if (!first)
                continue;
            fresh.Description = names.RemoveExtension(first->Name);
            NewFiles << SaveAsNewEnvironment(fresh, environment->FolderName);
        }
        // From here on a failure keeps the new files: some old ones may be gone already, and a
        // rollback would then lose both forms.
        deleting = true;
        DeleteOldEnvironments();
    } catch (const EAbort &) {
        throw;
    } catch (const std::exception &e) {
        LogError(QStringLiteral("Exception while executing migrator."));
        if (!deleting) {
            LogError(QStringLiteral("Trying rollback"));
            LogInfo(QStringLiteral("Rollback migrated environments"));
            // NewFiles is cleared only after the loop: when a file can't be deleted, the list
            // still names the new files and the error speaks of the rollback.
            for (const QString &path : NewFiles)
                if (QFileInfo::exists(path) && !TFileTools::DeleteFile(path))
                    throw CreateFmt("%s.RollbackEnvironments", e, ClassName());
            NewFiles.clear();
            LogError(QStringLiteral("Rollback completed"));
        }
        throw CreateFmt("%s.Execute", e, ClassName());
    }
}

} // namespace pelvaro
