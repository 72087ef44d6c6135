#pragma once

// The file list's skin commands (sort and view) and their button states, and the
// rule by which a sort command changes order and direction.

#include "gui/ufracommanddispatcher.h"

#include <array>
#include <cstdint>
#include <functional>

namespace pelvaro {

struct TPluginsUserSettingsExplorer;

class TFraAuftragCustomExplorerCommandController : public TFraCommandDispatcher
{
public:
    TFraAuftragCustomExplorerCommandController();
    QString ClassName() const override { return QStringLiteral("TFraAuftragCustomExplorerCommandController"); }

    static constexpr const char *kSortCommands[3] = {"lstFiles.sortByFilename", "lstFiles.sortByFiledate",
                                                     "lstFiles.sortByExifCaptureDate"};

    // The page's handlers of the seven commands.
    std::function<void(std::uint8_t order, bool toggle)> SetSortOrder;
    std::function<void(std::uint8_t view)> SetView;

    void CommandClick(QObject *sender, const QString &command, const QStringList &parameters) override;
    // Sort commands show "ascending"/"descending" followed by "Active" for the
    // current order and by "Inactive" with their last direction for the others;
    // view commands are ticked for the current view.
    void UpdateStates(const TPluginsUserSettingsExplorer &settings);
    // The custom state UpdateStates gave a sort command last (for tests and the log).
    QString SortState(int order) const { return m_states[size_t(order)]; }

private:
    std::array<std::uint8_t, 3> m_directions{};
    std::array<QString, 3> m_states;
};

// Sort order and direction of the file list, with the direction each order had last.
class TExplorerSorting
{
public:
    // With toggle: the current order flips its direction, another order takes the
    // direction it had last. Without toggle the direction stays.
    void SetSortOrder(TPluginsUserSettingsExplorer &settings, std::uint8_t order, bool toggle);
    void SetSortDirection(TPluginsUserSettingsExplorer &settings, std::uint8_t direction);
    // Remembers the current direction for the current order; true when the order
    // or that direction changed since the last call (the list sorts again).
    bool Apply(const TPluginsUserSettingsExplorer &settings);

private:
    std::array<std::uint8_t, 3> m_directions{};
    int m_appliedOrder = -1;
};

} // namespace pelvaro
