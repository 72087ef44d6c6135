/*
 * Passes clicks on the list's sort and view commands to the page's handlers and turns the settings
 * back into button states. The buttons follow when UpdateStates is given the new settings.
 * TExplorerSorting edits those settings, and its Apply then says whether the list has to sort
 * again. Each of the two classes keeps its own memory of directions.
 */
#include "ufraauftragcustomexplorercommandcontroller.h"

#include "business/settings/upluginsusersettings.h"
#include "system/uexception.h"

namespace pelvaro {

namespace {
QString directionWord(std::uint8_t direction)
{
    return direction == 1 ? QStringLiteral("descending") : QStringLiteral("ascending");
}
// The index is the view number handed to SetView and compared with settings.Display, so the order
// of the names matters.
const char *kViewCommands[4] = {"lstFiles.displayThumbsSmall", "lstFiles.displayThumbsMedium",
                                "lstFiles.displayThumbsLarge", "lstFiles.displayDetails"};
} // namespace

TFraAuftragCustomExplorerCommandController::TFraAuftragCustomExplorerCommandController() = default;

void TFraAuftragCustomExplorerCommandController::CommandClick(QObject *, const QString &command, const QStringList &)
{
    PELVARO_TRY
    {
        for (std::uint8_t order = 0; order < 3; ++order)
            HandleCommand(command, QLatin1String(kSortCommands[order]), [this, order](TFraCommandDispatcher *) {
                if (SetSortOrder)
                    SetSortOrder(order, true);
            });
        // Details first, then small, medium, large, as the commands are offered.
        for (const std::uint8_t view : {std::uint8_t(3), std::uint8_t(0), std::uint8_t(1), std::uint8_t(2)})
            HandleCommand(command, QLatin1String(kViewCommands[view]), [this, view](TFraCommandDispatcher *) {
                if (SetView)
                    SetView(view);
            });
    }
    PELVARO_RETHROW("%s.CommandClick: %s", ClassName(), command)
}

void TFraAuftragCustomExplorerCommandController::UpdateStates(const TPluginsUserSettingsExplorer &settings)
{
    for (std::uint8_t order = 0; order < 3; ++order) {
        QString state;
        if (order == settings.Sorting) {
            // Refreshed for the current order alone. Order 1 descending, then order 0 ascending
            // gives "ascendingActive", "descendingInactive", "ascendingInactive".
            m_directions[order] = settings.SortDirection;
            state = directionWord(settings.SortDirection) + QStringLiteral("Active");
        } else {
            state = directionWord(m_directions[order]) + QStringLiteral("Inactive");
        }
        m_states[order] = state;
        SetCommandCustomState(QLatin1String(kSortCommands[order]), state);
    }
    for (std::uint8_t view = 0; view < 4; ++view)
        SetCommandChecked(QLatin1String(kViewCommands[view]), settings.Display == view);
}

void TExplorerSorting::SetSortOrder(TPluginsUserSettingsExplorer &settings, std::uint8_t order, bool toggle)
{
    if (order > 2)
        return;
    // Saved before Sorting changes, so a switch back finds it; Sorting itself must be 0 to 2. From
    // order 0 descending, a toggle to order 2 stores 1 for order 0 and takes order 2's stored
    // direction; toggling back brings descending again.
    m_directions[settings.Sorting] = settings.SortDirection;
    if (toggle) {
        if (order == settings.Sorting)
            settings.SortDirection = settings.SortDirection == 1 ? 0 : 1;
        else
            settings.SortDirection = m_directions[order];
    }
    settings.Sorting = order;
}

void TExplorerSorting::SetSortDirection(TPluginsUserSettingsExplorer &settings, std::uint8_t direction)
{
    settings.SortDirection = direction == 1 ? 1 : 0;
}

bool TExplorerSorting::Apply(const TPluginsUserSettingsExplorer &settings)
{
    bool changed = false;
    // m_appliedOrder starts at -1, so the first call reports a change. A flip is noticed below
    // because SetSortOrder stored the direction from before it.
    if (m_appliedOrder != settings.Sorting) {
        m_appliedOrder = settings.Sorting;
        changed = true;
    }
    if (m_directions[settings.Sorting] != settings.SortDirection) {
        m_directions[settings.Sorting] = settings.SortDirection;
        changed = true;
    }
    return changed;
}

} // namespace pelvaro
