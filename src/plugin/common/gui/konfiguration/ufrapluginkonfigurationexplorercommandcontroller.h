#pragma once

// The image browser's skin commands in the design step: three sort buttons (a
// second press on the current order turns its direction), four view buttons,
// with the buttons' looks, and "lstFiles.sortMenu", which opens the list's
// "Sortierung" menu where a screen has no room for the sort buttons. A sort
// button shows one of four custom states: "ascending" or "descending" followed
// by "Active" for the current order, by "Inactive" with the direction it had
// last for the others.

#include "plugin/common/gui/ufraplugincommanddispatcher.h"

#include <array>
#include <cstdint>
#include <functional>

namespace pelvaro {

struct TPluginsUserSettingsExplorer;

class TFraPluginKonfigurationExplorerCommandController : public TFraPluginCommandDispatcher
{
public:
    QString ClassName() const override { return QStringLiteral("TFraPluginKonfigurationExplorerCommandController"); }

    static constexpr const char *kSortCommands[3] = {"lstFiles.sortByFilename", "lstFiles.sortByFiledate",
                                                     "lstFiles.sortByExifCaptureDate"};
    // Indexed by the display: small, medium, large thumbnails, details.
    static constexpr const char *kDisplayCommands[4] = {"lstFiles.displayThumbsSmall", "lstFiles.displayThumbsMedium",
                                                        "lstFiles.displayThumbsLarge", "lstFiles.displayDetails"};

    static constexpr const char *kSortMenuCommand = "lstFiles.sortMenu";

    // The browser's handlers, set by its controller.
    std::function<void(std::uint8_t order, bool toggle)> OnSortOrder;
    std::function<void(std::uint8_t display)> OnDisplay;
    std::function<void()> OnSortMenu;

    void ExecuteCommand(TSkinControlCommandRepository *sender, const QString &command,
                        const QStringList &parameters) override;
    void UpdateCommandStates(const TPluginsUserSettingsExplorer &settings);
    // The custom state the last update gave a sort button.
    QString SortState(int order) const { return m_states[size_t(order)]; }

private:
    std::array<std::uint8_t, 3> m_directions{};
    std::array<QString, 3> m_states;
};

} // namespace pelvaro
