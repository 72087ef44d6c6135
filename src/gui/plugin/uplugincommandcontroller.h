#pragma once

// The cart page's four plug-in commands: "plugin.run", "plugin.install",
// "plugin.update" and "plugin.forceUpdate", and the rules that show, hide,
// enable and disable their buttons.

#include "gui/ufracommanddispatcher.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace pelvaro {

class TPluginInfo;
class TSkinCommand;
struct TSystemSettingsPlugin;

class TPluginCommandController : public TFraCommandDispatcher
{
public:
    QString ClassName() const override { return QStringLiteral("TPluginCommandController"); }

    // Offers the click to the run, install, update and forceUpdate handlers in
    // that order; a click while one is handled is ignored. Errors are raised as
    // "TPluginCommandController.CommandClick: <command>" around the cause.
    void CommandClick(QObject *sender, const QString &command, const QStringList &parameters) override;

    // The page's commands whose name begins with "plugin.".
    std::vector<TSkinCommand *> GetPluginCommands() const;
    void UpdateCommandState(const TSkinCommand &command, const TPluginInfo *installed, bool updatesAllowed,
                            const TSystemSettingsPlugin *entry);
    void UpdateInternalCommandState(const TSkinCommand &command);

    THandlerWithParams OnRun;
    THandlerWithParams OnInstall;
    THandlerWithParams OnUpdate;
    THandlerWithParams OnForceUpdate;

    bool Busy() const { return m_busy; }

private:
    bool m_busy = false;
};

} // namespace pelvaro
