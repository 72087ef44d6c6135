/*
 * Removes leftovers from the save directory: project folders without files, and environment files
 * whose projects no longer have a folder there. Both passes do nothing when the directory is
 * missing, and a deletion that fails raises an exception and ends the pass. Removing the empty
 * folders first lets the second pass also catch the environments that pointed only to them.
 */
#include "upluginprojektcleaner.h"

#include "plugin/common/engine/upluginapplicationsettings.h"
#include "plugin/common/model/upluginprojektenvironment.h"
#include "system/files/ufiletools.h"
#include "system/uplatform.h"
#include "system/uexception.h"
#include "system/ulogfile.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QSet>

namespace pelvaro {

void TPluginProjektEmptyCleaner::Execute()
{
    PELVARO_TRY
    {
        const QString save = TPluginApplicationSettings::Instance().GetSaveDirectory();
        if (!QFileInfo(save).isDir())
            return;
        const QFileInfoList folders = QDir(save).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
        for (const QFileInfo &folder : folders) {
            // Dot folders are a save in progress (or its leftover, which the next save removes).
            if (folder.isSymLink() || folder.fileName().startsWith(u'.'))
                continue;
            // Only files directly in the folder count, so one holding nothing but subfolders is
            // taken as empty. Hidden and system entries are listed too and keep the folder.
            if (!QDir(folder.absoluteFilePath()).entryList(QDir::Files | QDir::Hidden | QDir::System).isEmpty())
                continue;
            LogWarning(QStringLiteral("Deleting empty project ") + folder.fileName());
            if (!TFileTools::DeleteDirectory(folder.absoluteFilePath()))
                throw Exception(Format("DelProjects: could not delete %s", folder.absoluteFilePath()));
        }
    }
    PELVARO_RETHROW("%s.Execute", ClassName())
}

void TPluginUnnamedProjectCleaner::Execute(const std::vector<const TPluginProduktKategorie *> &categories)
{
    PELVARO_TRY
    {
        const QString save = TPluginApplicationSettings::Instance().GetSaveDirectory();
        if (!QFileInfo(save).isDir())
            return;
        const QFileInfoList files = QDir(save).entryInfoList({QStringLiteral("*.env")}, QDir::Files | QDir::Hidden);
        for (const QFileInfo &file : files) {
            // A new object for each file, so projects read from one never count for the next.
            TPluginProjektEnvironment environment(categories);
            try {
                environment.Load(file.absoluteFilePath());
            } catch (const std::exception &e) {
                // One that cannot be read is left alone: it may be a newer one.
                LogWarning(Format("Environment %s not read: %s", file.fileName(), ExceptionMessage(e)));
                continue;
            }
            // One existing folder is enough to keep the file; an environment without projects
            // stays unused and is deleted.
            bool used = false;
            // The test for an empty name matters: save plus nothing is the save directory itself,
            // which exists and would mark the file as used. The name is appended directly, so save
            // must end with a separator.
            for (const auto &project : environment.Projects)
                if (!project->SaveDirName.isEmpty() && QFileInfo(save + project->SaveDirName).isDir())
                    used = true;
            if (!used && !TFileTools::DeleteFile(file.absoluteFilePath()))
                throw Exception(Format("Could not delete %s", file.absoluteFilePath()));
        }
    }
    PELVARO_RETHROW("%s.Execute", ClassName())
}

} // namespace pelvaro
