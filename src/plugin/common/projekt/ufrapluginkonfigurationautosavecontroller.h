#pragma once

// The autosave of the open project: a copy in <work>/temp/<category>/autosave
// (images not copied, they stay in the category's temp folder) and, for a
// product combination, its environment file in <work>/temp/autosave, written
// at most once per interval, or whenever forced. Besides the page changes that
// ask for it, a one-minute tick asks too, so long work on one page is kept.
// At the end of a normal run Reset removes every autosave.

#include "plugin/common/engine/upluginprogress.h"

#include <QDateTime>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace pelvaro {

class ITimer;
class TPluginKonfigurationWizardData;
class TPluginKonfigurationWizardProjectData;
class TPluginProjektDefinition;
class TPluginProjektPageLayout;

class TFraPluginKonfigurationAutoSaveController
{
public:
    // The interval in minutes (0: only forced saves); the engine's clean-up passes 1000.
    explicit TFraPluginKonfigurationAutoSaveController(int intervalMinutes);
    ~TFraPluginKonfigurationAutoSaveController();
    QString ClassName() const { return QStringLiteral("TFraPluginKonfigurationAutoSaveController"); }

    // Writes the autosave when forced or when at least the interval (whole
    // minutes) has passed since the last one. The definition's saved info is
    // not touched. Errors: "%s.Execute" (the interval then runs from the
    // previous autosave again).
    void Execute(const TPluginProjektDefinition &definition,
                 const std::vector<std::unique_ptr<TPluginProjektPageLayout>> &layouts,
                 TPluginKonfigurationWizardData &wizardData, const TPluginKonfigurationWizardProjectData &projectData,
                 bool forced);

    // Restarts the interval and deletes <temp>/autosave and every folder named
    // "autosave" (any case) below the temp folder; the rest of temp stays.
    // Errors: "%s.Reset".
    void Reset();

    // Every minute, while mayRun answers true (by default: no dialog, popup or
    // pressed button), tick is called; the caller runs the not-forced Execute.
    void StartTimer(std::function<void()> tick, std::function<bool()> mayRun = {});
    void StopTimer();
    // No modal dialog or popup open and no mouse button held (no drag under way).
    static bool IsIdle();

    // Makes the display of a save's progress (the wizard's status window); none when empty.
    TPluginProgressFactory ProgressWindow;

    int Interval() const { return m_interval; }
    QDateTime LastAutoSave() const { return m_lastAutoSave; }

private:
    int m_interval;
    QDateTime m_lastAutoSave;
    std::unique_ptr<ITimer> m_timer;
};

} // namespace pelvaro
