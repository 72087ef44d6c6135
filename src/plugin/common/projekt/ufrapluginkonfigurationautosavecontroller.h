#pragma once

// The autosave of the open project: a copy in <work>/temp/<category>/autosave
// (images not copied, they stay in the category's temp folder) and, for a
// product combination, its environment file in <work>/temp/autosave, written
// at most once per interval, or whenever forced. Besides the page changes that
// ask for it, a timer asks once the interval has passed, so long work on one
// page is kept; while a dialog or a finger holds the page it asks again each
// second until they let go. The pages and their record of pictures go into
// place in one step: a kill at any moment leaves the previous autosave or the
// new one, each with its record. At the end of a normal run Reset removes
// every autosave.

#include "plugin/common/engine/upluginprogress.h"

#include <QDateTime>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QWidget;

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
    // not touched. Errors: "%s.Execute" (after a forced save the interval then
    // runs from the previous autosave again; after a timed one from this try).
    void Execute(const TPluginProjektDefinition &definition,
                 const std::vector<std::unique_ptr<TPluginProjektPageLayout>> &layouts,
                 TPluginKonfigurationWizardData &wizardData, const TPluginKonfigurationWizardProjectData &projectData,
                 bool forced);

    // Restarts the interval and deletes <temp>/autosave and every folder named
    // "autosave" (any case) below the temp folder; the rest of temp stays.
    // Errors: "%s.Reset".
    void Reset();

    // Every TickMs, once the interval has passed since the last autosave
    // (IsDue; before the first one, since the timer started), tick is called when mayRun answers true (by default: IsIdle);
    // otherwise it is asked again every RetryMs until it does. The caller runs
    // the not-forced Execute. A failing tick is logged and asked again once
    // the interval has passed since it failed.
    void StartTimer(std::function<void()> tick, std::function<bool()> mayRun = {});
    void StopTimer();
    bool IsDue() const;
    // No dialog or popup open above page's window (the window running modally
    // itself counts as none) and no mouse button held (no finger on the screen).
    static bool IsIdle(const QWidget *page = nullptr);
    static constexpr int TickMs = 10 * 1000;
    static constexpr int RetryMs = 1000;

    // Points of a save that tests stop at (a hook that kills or throws):
    // asStaged: the new pages and their record written beside the old
    // autosave; asSwapped: the new autosave in place; asEnvironment: the
    // combination's environment file written.
    enum TStep { asStaged, asSwapped, asEnvironment };
    static inline std::function<void(TStep)> OnStep;

    // Makes the display of a save's progress (the wizard's status window); none when empty.
    TPluginProgressFactory ProgressWindow;

    int Interval() const { return m_interval; }
    QDateTime LastAutoSave() const { return m_lastAutoSave; }

private:
    int m_interval;
    QDateTime m_lastAutoSave;
    QDateTime m_timerStarted;
    QDateTime m_tickFailed;
    std::unique_ptr<ITimer> m_timer;
};

} // namespace pelvaro
