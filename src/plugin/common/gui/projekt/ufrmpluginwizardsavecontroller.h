#pragma once

// Saving what the wizard holds: every project of the chosen product under one
// name (the project being edited, the other parts of a combination that
// changed, and unchanged ones when the combination got a new name), each part
// of a combination as "<name> - <category title>", its preview picture beside
// it, and the combination's environment file written after its parts. The
// storage swaps each project folder in whole and replaces the environment
// file atomically, so a save that dies halfway leaves old or new parts, never
// broken ones.

#include <QDateTime>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace pelvaro {

class TFrmPluginStatus;
class TPluginKonfigurationWizardData;
class TPluginKonfigurationWizardProjectData;
class TPluginProduktKategorie;
class TPluginProjektChangeManager;
class TPluginProjektDefinition;
class TPluginProjektPageLayout;
class TPluginProjektSaveNameExtender;
class TPluginProjektPendingFolders;

class TFrmPluginWizardSaveController
{
public:
    using TPages = std::vector<std::unique_ptr<TPluginProjektPageLayout>>;

    struct TSaveNames
    {
        QString OldName;
        QString NewName;
        bool SaveAsNew = false;
        bool NameChanged = false;
    };

    TFrmPluginWizardSaveController(TPluginKonfigurationWizardData &data, TPluginKonfigurationWizardProjectData *current);
    ~TFrmPluginWizardSaveController();
    QString ClassName() const { return QStringLiteral("TFrmPluginWizardSaveController"); }

    // Saves; a cancelled name question raises the silent abort "Saving aborted".
    void Execute(TPluginProjektDefinition &working, const TPages &layouts, bool saveAs,
                 TPluginProjektChangeManager *changes);

    // Steps of Execute.
    TSaveNames GetSaveNames(bool saveAs, const TPluginProjektDefinition &working);
    // The name the customer entered and whether to save as new.
    std::pair<QString, bool> AskSaveName(bool savedBefore, const QString &proposal);
    // Saves the part with its preview picture (none when empty).
    void SaveProject(TPluginProjektDefinition &definition, const TPages &layouts, TFrmPluginStatus *status, bool asNew,
                     const QString &name, const TPluginProduktKategorie &category, const QString &preview);
    void SaveEnvironment(const QString &newName, bool nameChanged);

    // Image areas that hold an image file.
    static int CountImages(const TPages &layouts);
    // Copies source to a temporary name beside target and renames it over target.
    static void ReplaceFile(const QString &source, const QString &target);

    // Asks the name (default: "Projekt speichern"); false on cancel.
    std::function<bool(bool savedBefore, const QString &proposal, QString &name, bool &saveAsNew)> AskName;

    QDateTime LastSave; // null before the first save
    QString SaveDir;

private:
    TPluginKonfigurationWizardData &m_data;
    TPluginKonfigurationWizardProjectData *m_current;
    std::unique_ptr<TPluginProjektSaveNameExtender> m_extender;
    TPluginProjektPendingFolders *m_pending = nullptr; // during a combination's save
};

} // namespace pelvaro
