#pragma once

// Moving projects between stations: the export of a project or of a product
// combination (its projects and its environment file) into a zip archive whose
// every entry is encrypted with the export password, the import of such an
// archive into <work>/save, and the import of a lab's project template as new
// projects.
//
// Archives come from outside: the check run flags (8) unsafe names, links,
// unencrypted entries, entries outside a project folder other than environment
// files, and expansion beyond the zip limits; an import extracts into a
// staging folder and swaps each project in only when the whole archive was
// read, so a broken archive changes nothing in <work>/save.

#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

namespace pelvaro {

class TPluginProduktKategorie;
class TPluginProjektDefinition;
class TPluginProjektEnvironmentCrawler;

class TFrmPluginProjektLoadActionController
{
public:
    enum TFlag : int { lfNoDiskSpace = 2, lfProjectExists = 4, lfIncompatible = 8 };

    TFrmPluginProjektLoadActionController(QStringList openProjectIds, QStringList openEnvironmentFiles,
                                          std::vector<const TPluginProduktKategorie *> categories);
    virtual ~TFrmPluginProjektLoadActionController();
    virtual QString ClassName() const = 0;

    bool HasFlag(TFlag flag) const { return (Flags & flag) != 0; }

    // <work>/save; the settings root's when empty at first use.
    QString SaveDir;
    int Flags = 0;
    std::function<void(int percent)> OnProgress;

protected:
    QString GetSaveDir();
    TPluginProjektEnvironmentCrawler &EnvironmentCrawler();

    QStringList m_openProjectIds;
    QStringList m_openEnvironmentFiles;
    std::vector<const TPluginProduktKategorie *> m_categories;
    std::unique_ptr<TPluginProjektEnvironmentCrawler> m_crawler;
};

class TFrmPluginProjektLoadExportController : public TFrmPluginProjektLoadActionController
{
public:
    using TFrmPluginProjektLoadActionController::TFrmPluginProjektLoadActionController;
    QString ClassName() const override { return QStringLiteral("TFrmPluginProjektLoadExportController"); }

    // The target is written under a temporary name and renamed, so an existing
    // file stays until the new archive is whole. Too little space: flag 2,
    // nothing written. Errors: "%s.ExportEnvironment" / "%s.ExportProject".
    void ExportEnvironment(const QString &environmentFileName, const QString &targetFile);
    void ExportProject(const QString &projektId, const QString &targetFile);

private:
    void Export(const QStringList &folders, const QString &environmentFile, const QString &targetFile);
};

class TFrmPluginProjektLoadImportController : public TFrmPluginProjektLoadActionController
{
public:
    using TFrmPluginProjektLoadActionController::TFrmPluginProjektLoadActionController;
    QString ClassName() const override { return QStringLiteral("TFrmPluginProjektLoadImportController"); }

    // Why an archive is refused, for the customer's message (the log keeps the detail).
    enum TRefusal {
        rfNone,
        rfNoDiskSpace,    // flag 2
        rfProjectExists,  // flag 4: a project of the archive is saved here already
        rfNotAProject,    // flag 8: no archive of this program (not a zip, other password, foreign entries)
        rfDamaged,        // flag 8: an archive of this program, damaged
        rfTooLarge,       // flag 8: expands beyond what an import takes
    };

    // An import never replaces or changes anything saved. Check only: sets
    // flags 2, 4 and 8 and the refusal. Otherwise any of them raises; the
    // archive's projects go into save under their names and its environment
    // files under theirs, or, where such a file exists already, under a new
    // name of the same form (RenamedEntries). A combination's folders are
    // noted as pending until its environment file is in place.
    // Errors: "%s.ImportEnvironment".
    void ImportEnvironment(const QString &archiveFile);

    TRefusal Refusal = rfNone;
    // The customer's words for the refusal ("" for none).
    static QString RefusalText(TRefusal refusal);

    bool CheckOnly = false;
    // The project folders and environment files of the last archive.
    QStringList FolderParts;
    QStringList RootEntries;
    // Environment file of the archive -> the name it gets in save, where that differs.
    QMap<QString, QString> RenamedEntries;

    // For tests: called after each folder or file is moved into save.
    static inline std::function<void()> AfterMoveIn;

private:
    void Refuse(TRefusal refusal);
};

class TPluginProjektImportAsNewController
{
public:
    explicit TPluginProjektImportAsNewController(std::vector<const TPluginProduktKategorie *> categories);
    QString ClassName() const { return QStringLiteral("TPluginProjektImportAsNewController"); }

    // Gives every project folder of folder a new id and name and ties them to
    // the environment file renamed after the first new id. Errors: "%s.Execute".
    void Execute(const QString &folder);
    QString GetEnvironmentFileName() const { return m_environmentFileName; }
    QString FirstNewProjectId() const { return m_firstNewId; }

    // Definitions are read as this one's class (nullptr: the base class).
    const TPluginProjektDefinition *DefinitionClass = nullptr;

private:
    // Returns the new id; the new name in *name.
    QString RenameProjectDirectory(const QString &folder, const QString &oldId, QString *name);

    std::vector<const TPluginProduktKategorie *> m_categories;
    QString m_environmentFileName;
    QString m_firstNewId;
};

} // namespace pelvaro
