#pragma once

// Bringing saved work into the wizard: opening a project or a combination
// (through its environment file), inserting a project as one part of the open
// combination, opening a project generated from a downloaded project template,
// and the import/export variant of the project dialog. It works out what the
// choice means for the wizard data, checks the disk space, loads every affected
// project, reports what could not be taken over and opens the right project in
// the design step. One controller serves one command.
//
// What goes wrong leaves the customer's work where it can be: a project whose
// files cannot be read is refused before the open project is closed; a failed
// insert starts only the part it replaced anew; a project template is unpacked
// into the temp folder and read from there, so the save folder never holds it.

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

namespace pelvaro {

class TFraPluginKonfiguration;
class TFrmPluginStatus;
class TPluginKonfigurationWizardData;
class TPluginKonfigurationWizardDefinition;
class TPluginKonfigurationWizardProjectData;
class TPluginProduktKategorie;
class TPluginProjektDefinition;
class TPluginProjektLoadMessage;
class TPluginProjektPageLayout;

class TFrmPluginWizardLoadController
{
public:
    enum TLoadMode { lmSingle = 0, lmInsert = 1, lmEnvironment = 2 };

    // What the project dialog is given and what the customer chose in it.
    struct TDialogSetup
    {
        bool ImportExport = false;
        bool InsertMode = false;
        bool SingleProjectsAtStart = false;
        bool ShowAllCategories = false;
        QStringList OpenProjectIds;
        QString OpenEnvironmentFile;
        QString TemplateCategory;
        QStringList KategorieFilter;
        std::vector<const TPluginProduktKategorie *> Categories;
    };
    struct TDialogChoice
    {
        QString ProjectName; // an environment file name or a project folder name
        QString TemplateId;  // set when a project template was chosen
        bool VerifyImages = false;
        bool TemplatesChanged = false; // templates were installed or deleted in the dialog
    };

    explicit TFrmPluginWizardLoadController(const TPluginKonfigurationWizardDefinition &definition);
    ~TFrmPluginWizardLoadController();
    QString ClassName() const { return QStringLiteral("TFrmPluginWizardLoadController"); }

    // Runs the command; true when a project was opened. A cancel ends with
    // false; other errors raise "%s.Execute: error at debuglevel %d".
    bool Execute(TFraPluginKonfiguration &design, TPluginKonfigurationWizardData &data);

    // Steps of Execute.
    bool ShowLoadDialog(TFraPluginKonfiguration &design, TPluginKonfigurationWizardData &data, TDialogChoice &choice);
    static bool IsEnvironmentFile(const QString &projectName);
    // The category of a saved project and its saved name (cached per controller).
    const TPluginProduktKategorie *GetProjectCategory(const QString &projectName, QString *savedName = nullptr);
    TLoadMode DetermineLoadMode(const QString &projectName, bool designVisible, const TPluginKonfigurationWizardData &data);
    bool CanOpenProject(const QString &projectName, const TPluginKonfigurationWizardData &data);
    // The project's size in whole MB (environment: its existing project folders).
    qint64 ProjectSizeMB(const QString &projectName);
    void CheckDiskSpace(const QString &projectName);
    void InitializeProjectEnvironment(const QString &projectName, TPluginKonfigurationWizardData &data);
    bool Load(const QString &projectName, TPluginKonfigurationWizardData &data, TFrmPluginStatus *status,
              TFraPluginKonfiguration &design, bool verifyImages);
    // The page-count note for the loaded project, empty when its count fits.
    QString SeitenanzahlText(const TPluginKonfigurationWizardData &data, const TPluginProjektDefinition &definition,
                             const TPluginProduktKategorie &category, int layouts) const;
    void CheckSeitenanzahl(const TPluginKonfigurationWizardData &data, const TPluginProjektDefinition &definition,
                           const TPluginProduktKategorie &category, int layouts);
    // The load report: header with the count and the category's title, then one
    // line per message, each followed by an empty line.
    QString LoadMessagesText(const QString &title,
                             const std::vector<std::unique_ptr<TPluginProjektLoadMessage>> &messages) const;
    void HandleLoadMessages(const QString &title,
                            const std::vector<std::unique_ptr<TPluginProjektLoadMessage>> &messages);
    // Unpacks the template's projects under new ids into the work folder
    // (TemplateWorkDir), from which this command then reads them; the name of
    // the project or environment file to open.
    QString ImportProjektFromTemplate(const QString &templateId);
    // The installed theme packages' borders join the border catalogue again
    // (those of removed packages go). Errors: "%s.DecorateThemeBorders".
    void DecorateThemeBorders();
    // Removes the unpacked template after the load (never raises).
    void RemoveTemplateSaveDirs(const QString &projectName);
    // "load.ctl" in the temp folder.
    static QString TemplateWorkDir();
    const TPluginProduktKategorie *GetProduktKategorieOfInterest(const QString &projectName,
                                                                 const TPluginKonfigurationWizardData &data);

    // Set by the wizard before Execute.
    bool ImportExport = false;
    bool Insert = false;
    QString TemplateCategory;

    TLoadMode LoadMode = lmSingle;
    bool FromTemplate = false;
    // After a failed Execute: whether the design step still shows the open
    // project (nothing had been closed yet, or a failed insert was mended).
    bool DesignStepKept = false;
    // The open project was closed for the chosen one (its temp folder
    // emptied): from here on the command finishes, and only then is the
    // design what a stop may keep.
    bool Committed = false;
    // True once the station is being stopped: the command then ends before it
    // closes the open project (a stop's autosave keeps that one), and shows no
    // note. Empty: never.
    std::function<bool()> Stopped;
    // Called once the open project is closed, before the chosen one loads
    // (tests stop there).
    std::function<void()> AfterClose;
    QString SaveDir;

    // Shows the project dialog (default: "Projekt öffnen" or the import/export
    // dialog); true on OK.
    std::function<bool(const TDialogSetup &setup, TDialogChoice &choice)> ShowDialog;
    // Shows a note in the warning form of the error window, captioned
    // (default: the error window, sized to the text, without details).
    std::function<void(const QString &caption, const QString &text)> ShowNote;

private:
    struct TCacheEntry
    {
        QString SaveDirName;
        QString Name;
        const TPluginProduktKategorie *Category = nullptr;
    };
    // Every page file and config.zip of the projects this command opens can be read.
    void CheckProjectFiles(const QString &projectName, const TPluginKonfigurationWizardData &data) const;
    void LoadProject(const TPluginKonfigurationWizardData &data, TPluginKonfigurationWizardProjectData &project,
                     TFrmPluginStatus *status, bool verifyImages);
    // A failed insert: the replaced part starts anew from its template.
    void RestartPart(TPluginKonfigurationWizardProjectData &project, TFraPluginKonfiguration &design);

    const TPluginKonfigurationWizardDefinition &m_definition;
    std::vector<TCacheEntry> m_cache;
    // The folder the chosen projects are read from: the save folder, or the
    // unpacked template's.
    QString ProjectsDir() const { return m_projectsDir.isEmpty() ? SaveDir : m_projectsDir; }
    QString m_projectsDir;
    int m_debugLevel = 0;
};

} // namespace pelvaro
