/*
 * Maps the skin commands of the sort, view and sort menu buttons to callbacks, and the stored
 * settings back to the buttons' looks. ExecuteCommand passes the loop index to the callback, so a
 * name's place in its table is also its order or display number. UpdateCommandStates has to be
 * called after a settings change, as executing a command touches no button here.
 */
#include "ufrapluginkonfigurationexplorercommandcontroller.h"

#include "business/settings/upluginsusersettings.h"
#include "system/uexception.h"

namespace pelvaro {

namespace {
QString DirectionWord(std::uint8_t direction)
{
    return direction == 1 ? QStringLiteral("descending") : QStringLiteral("ascending");
}
} // namespace

void TFraPluginKonfigurationExplorerCommandController::ExecuteCommand(TSkinControlCommandRepository *,
                                                                      const QString &command, const QStringList &)
{
    PELVARO_TRY
    {
        for (std::uint8_t order = 0; order < 3; ++order)
            DispatchCommand(command, QLatin1String(kSortCommands[order]), [this, order](TFraPluginCommandDispatcher *) {
                if (OnSortOrder)
                    OnSortOrder(order, true);
            });
        for (std::uint8_t display = 0; display < 4; ++display)
            DispatchCommand(command, QLatin1String(kDisplayCommands[display]),
                            [this, display](TFraPluginCommandDispatcher *) {
                                if (OnDisplay)
                                    OnDisplay(display);
                            });
        DispatchCommand(command, QLatin1String(kSortMenuCommand), [this](TFraPluginCommandDispatcher *) {
            if (OnSortMenu)
                OnSortMenu();
        });
    }
    PELVARO_RETHROW("%s.CommandClick: %s", ClassName(), command)
}

void TFraPluginKonfigurationExplorerCommandController::UpdateCommandStates(const TPluginsUserSettingsExplorer &settings)
{
    for (std::uint8_t order = 0; order < 3; ++order) {
        QString state;
        if (order == settings.Sorting) {
            // Kept for the time this order is no longer current: order 0 at direction 1 shows
            // "descendingActive", and after a switch to order 1 it shows "descendingInactive".
            m_directions[order] = settings.SortDirection;
            state = DirectionWord(settings.SortDirection) + QStringLiteral("Active");
        } else {
            // The directions start at zero, so an order that was not current yet reads
            // "ascendingInactive".
            state = DirectionWord(m_directions[order]) + QStringLiteral("Inactive");
        }
        m_states[order] = state;
        SetCommandCustomState(QLatin1String(kSortCommands[order]), state);
    }
    for (std::uint8_t display = 0; display < 4; ++display)
        SetCommandChecked(QLatin1String(kDisplayCommands[display]), settings.Display == display);
}

} // namespace pelvaro
