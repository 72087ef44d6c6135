#pragma once

// Bringing back the work of an interrupted run: the autosave copies that the
// design step keeps below the temp folder (each part's project in
// <temp>/<category>/autosave, a combination's environment file in
// <temp>/autosave) rebuild the wizard data and its projects. Restored projects
// count as changed, so closing the wizard asks to save them.

#include <QString>
#include <memory>
#include <optional>

namespace pelvaro {

class TPluginKonfigurationWizardData;
class TPluginKonfigurationWizardProjectData;
class TPluginProjektTemplateCache;

class TFrmPluginWizardAutoRecoverController
{
public:
    QString ClassName() const { return QStringLiteral("TFrmPluginWizardAutoRecoverController"); }

    // Some file below the temp folder lies in a folder named "autosave" (any
    // case), or a part's autosave was cut off between its two renames and its
    // whole previous copy waits under the leftover name (".autosave.old" in
    // <temp>/<category>, no "autosave" beside it). A staging copy alone
    // (".autosave.saving") may be half-written and does not count.
    static bool HasAutosave();
    // Puts back each part's autosave that a cut-off save left under the
    // leftover name (one rename each; nothing deleted). The recovery does so
    // for the parts it restores, and for all before it rebuilds a missing
    // environment from the autosaves.
    static void RestoreInterruptedAutosaves(const QString &temp);
    // Recovers; errors raise "%s.Execute".
    void Execute(TPluginKonfigurationWizardData &data, TPluginKonfigurationWizardProjectData *current);

    // Steps of Execute.
    void InitializeProjectEnvironment(TPluginKonfigurationWizardData &data);
    // The last ".env" file (any case) directly in the folder, in name order.
    static bool FindEnvironmentFile(const QString &folder, QString &file);
    void RecoverProject(TPluginKonfigurationWizardProjectData &project, const TPluginKonfigurationWizardData &data);

private:
    // The plug-in's folders, asked of the settings root once for a recovery
    // (each answer works the working directory out anew); a step called on its
    // own asks them itself.
    struct Folders
    {
        QString temp;     // with a "/" at the end
        QString save;     // with a "/" at the end
        QString templates;
        QString projectTemplates;
        QString workingRoot;
    };
    static Folders PluginFolders();
    std::optional<Folders> m_folders;
    // The templates read during one recovery: parts that share a template
    // read it once.
    std::shared_ptr<TPluginProjektTemplateCache> m_templates;
};

} // namespace pelvaro
