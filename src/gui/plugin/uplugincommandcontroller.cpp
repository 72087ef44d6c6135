/*
 * Passes a click on a plug-in command to the handlers and decides which plug-in buttons show.
 * CommandClick lets one click through at a time and puts the command's name in front of errors.
 * The update methods work without state of their own: the caller passes the command, the installed
 * plug-in and its settings entry, and they set the matching buttons.
 */
#include "uplugincommandcontroller.h"

#include "business/plugin/uplugininfo.h"
#include "business/plugin/upluginversion.h"
#include "business/settings/usystemsettings.h"
#include "gui/ufraauftragtask.h"
#include "gui/plugin/upluginlibrary.h"
#include "gui/skin/uskincommand.h"
#include "system/uexception.h"

namespace pelvaro {

void TPluginCommandController::CommandClick(QObject *, const QString &command, const QStringList &parameters)
{
    if (m_busy)
        return;
    m_busy = true;
    // Resets the flag on every way out, also when a handler throws; otherwise later clicks would
    // be ignored.
    struct Clear
    {
        bool &flag;
        ~Clear() { flag = false; }
    } clear{m_busy};
    try {
        HandleCommandWithParams(command, QStringLiteral("plugin.run"), OnRun, parameters);
        HandleCommandWithParams(command, QStringLiteral("plugin.install"), OnInstall, parameters);
        HandleCommandWithParams(command, QStringLiteral("plugin.update"), OnUpdate, parameters);
        HandleCommandWithParams(command, QStringLiteral("plugin.forceUpdate"), OnForceUpdate, parameters);
    } catch (const EAbort &) {
        // An abort passes on unwrapped, so this clause must stand before the one for
        // std::exception.
        throw;
    } catch (const EPluginRefused &e) {
        // The customer reads why under the command's own line; the chain stays
        // under Details and in the log.
        throw EPluginRefused(Format("%s.CommandClick: %s", ClassName(), command) + u'\n' + e.PlainText(), e,
                             e.PlainText());
    } catch (const std::exception &e) {
        throw CreateFmt(QStringLiteral("%s.CommandClick: %s"), e, ClassName(), command);
    }
}

std::vector<TSkinCommand *> TPluginCommandController::GetPluginCommands() const
{
    // Only the first task is asked for its commands; without tasks the list is empty.
    if (Tasks().empty())
        return {};
    return Tasks().front()->FindCommands(QStringLiteral("plugin."));
}

void TPluginCommandController::UpdateCommandState(const TSkinCommand &command, const TPluginInfo *installed,
                                                  bool updatesAllowed, const TSystemSettingsPlugin *entry)
{
    const QString &name = command.Command;
    const QStringList &params = command.Parameters;
    if (name == u"plugin.run") {
        SetCommandVisible(name, params, installed != nullptr);
    } else if (name == u"plugin.install") {
        // The enabled state is set only while the button shows, that is, while nothing is
        // installed.
        SetCommandVisible(name, params, installed == nullptr);
        if (!installed)
            SetCommandEnabled(name, params, updatesAllowed);
    } else if (name == u"plugin.update" || name == u"plugin.forceUpdate") {
        // Both pointers may be null; the comparisons below read them only when this holds.
        const bool known = installed && entry;
        const bool allowed = known && updatesAllowed;
        // Versions and builds compare number by number ("1.10" is newer than "1.9").
        const QString version = known ? installed->Settings().Version : QString();
        const bool older = known && PluginVersion::IsLess(version, entry->CurrentVersion);
        const bool belowMin = known && PluginVersion::IsLess(version, entry->MinimumVersion);
        const bool buildBelowMin = known && PluginVersion::IsLess(installed->FileVersion, entry->MinimumBuild);
        // Installed 1.9 with current 1.10 shows the plain update at minimum 1.8 and the forced one
        // at minimum 1.10. A build below its minimum forces the update even when the version is
        // current. A version below the minimum but not older than the current one shows neither
        // button, unless the build is too low.
        if (name == u"plugin.forceUpdate")
            SetCommandVisible(name, params, allowed && ((older && belowMin) || buildBelowMin));
        else
            SetCommandVisible(name, params, allowed && older && !belowMin && !buildBelowMin);
    }
}

// Needs no plug-in or settings entry: run shows, every other command is hidden.
void TPluginCommandController::UpdateInternalCommandState(const TSkinCommand &command)
{
    // Only this command's own buttons: an empty parameter list would reach every
    // button of the command and show the run buttons of plug-ins not installed.
    if (!command.Parameters.isEmpty())
        SetCommandVisible(command.Command, command.Parameters, command.Command == u"plugin.run");
}

} // namespace pelvaro
