#pragma once

// Bringing back the work of an interrupted run: the autosave copies that the
// design step keeps below the temp folder (each part's project in
// <temp>/<category>/autosave, a combination's environment file in
// <temp>/autosave) rebuild the wizard data and its projects. Restored projects
// count as changed, so closing the wizard asks to save them.

#include <QString>

namespace pelvaro {

class TPluginKonfigurationWizardData;
class TPluginKonfigurationWizardProjectData;

class TFrmPluginWizardAutoRecoverController
{
public:
    QString ClassName() const { return QStringLiteral("TFrmPluginWizardAutoRecoverController"); }

    // Some file below the temp folder lies in a folder named "autosave" (any case).
    static bool HasAutosave();
    // Recovers; errors raise "%s.Execute".
    void Execute(TPluginKonfigurationWizardData &data, TPluginKonfigurationWizardProjectData *current);

    // Steps of Execute.
    void InitializeProjectEnvironment(TPluginKonfigurationWizardData &data);
    // The last ".env" file (any case) directly in the folder, in name order.
    static bool FindEnvironmentFile(const QString &folder, QString &file);
    void RecoverProject(TPluginKonfigurationWizardProjectData &project, const TPluginKonfigurationWizardData &data);
};

} // namespace pelvaro
