/*
 * Maps the names of the choice lists' skin commands to the handlers set by the owner, and works
 * out from the lists and the two last-choice holders which commands can run. ExecuteCommand
 * carries a command out; UpdateCommandStates passes the result of the static EnabledStates on to
 * the skin. No state of its own is kept between calls, so UpdateCommandStates has to be called
 * again after a list or holder changes.
 */
#include "ufrapluginkonfigurationlayoutcommandcontroller.h"

#include "plugin/common/gui/konfiguration/ufrapluginkonfigurationlayoutauswahlborderrecentlyused.h"
#include "plugin/common/gui/konfiguration/ufrapluginkonfigurationlayoutauswahlrecentlyused.h"
#include "plugin/common/gui/konfiguration/ufrapluginpagelayoutauswahllst.h"
#include "plugin/common/gui/konfiguration/ufrapluginpagelayoutbackgroundauswahllst.h"
#include "plugin/common/gui/konfiguration/ufrapluginpagelayoutborderauswahllst.h"
#include "plugin/common/gui/konfiguration/ufrapluginpagelayoutusertemplateauswahllst.h"
#include "system/uexception.h"

namespace pelvaro {

void TFraPluginKonfigurationLayoutCommandController::ExecuteCommand(TSkinControlCommandRepository *,
                                                                    const QString &command, const QStringList &)
{
    using namespace LayoutAuswahlCommands;
    try {
        // The table holds pointers to the handler members, so the handler used is the one set at
        // the time of the call. A new command needs a row here and an entry in EnabledStates.
        const std::pair<const QString *, TNotify *> order[] = {
            {&ApplySelected, &OnApplySelected},
            {&ApplyForRemainingPages, &OnApplySelectedForRemainingPages},
            {&ApplyRecent, &OnApplyRecent},
            {&ApplyNext, &OnApplyNextLayout},
            {&ApplyPrevious, &OnApplyPreviousLayout},
            {&BorderApplySelected, &OnApplySelectedBorder},
            {&BorderApplyForCurrentPage, &OnApplySelectedBorderForCurrentPage},
            {&BorderApplyForRemainingPages, &OnApplySelectedBorderForRemainingPages},
            {&BorderApplyRecent, &OnBorderApplyRecent},
        };
        for (const auto &[name, handler] : order)
            DispatchCommand(command, *name, *handler);
    } catch (const EAbort &) {
        // Caught ahead of the general case so that a silent abort goes on unwrapped and is not
        // turned into an error message.
        throw;
    } catch (const std::exception &e) {
        throw CreateFmt("%s.CommandClick: %s", e, ClassName(), command);
    }
}

// A source that is null counts as having nothing to offer, so its commands come out disabled
// instead of failing.
QMap<QString, bool> TFraPluginKonfigurationLayoutCommandController::EnabledStates(
    const TLayoutAuswahlCommandSources &s)
{
    using namespace LayoutAuswahlCommands;
    const bool layoutShown = s.layoutList && s.layoutList->isVisible();
    const bool userTemplatesShown = s.userTemplateList && s.userTemplateList->isVisible();
    // One shown list with a selection is enough. A selection in a list that is not visible does
    // not count: with the background list shown and nothing picked there, a layout still selected
    // in the hidden layout list leaves choice false.
    const bool choice = (layoutShown && s.layoutList->GetSelectedLayout())
                        || (s.backgroundList && s.backgroundList->isVisible() && s.backgroundList->SelectedTile())
                        || (userTemplatesShown && s.userTemplateList->SelectedTile());
    const bool border = s.borderList && s.borderList->isVisible() && s.borderList->GetSelectedBorder();
    // Next and previous need a shown layout or own template list but no selection, and the two
    // repeat commands depend on the holders alone, whichever list is shown.
    return {
        {ApplySelected, choice},
        {ApplyForRemainingPages, choice},
        {ApplyRecent, s.recentlyUsed && s.recentlyUsed->HasAny()},
        {ApplyNext, layoutShown || userTemplatesShown},
        {ApplyPrevious, layoutShown || userTemplatesShown},
        {BorderApplySelected, border},
        {BorderApplyForCurrentPage, border},
        {BorderApplyForRemainingPages, border},
        {BorderApplyRecent, s.borderRecentlyUsed && s.borderRecentlyUsed->HasBorder()},
    };
}

void TFraPluginKonfigurationLayoutCommandController::UpdateCommandStates(const TLayoutAuswahlCommandSources &sources)
{
    using namespace LayoutAuswahlCommands;
    // The commands that act on a selection. The other four, next, previous and the two repeats,
    // are set whatever their present state is.
    static const QStringList keepHidden{ApplySelected, ApplyForRemainingPages, BorderApplySelected,
                                        BorderApplyForCurrentPage, BorderApplyForRemainingPages};
    constexpr int hidden = 3;
    const QMap<QString, bool> states = EnabledStates(sources);
    for (auto it = states.cbegin(); it != states.cend(); ++it) {
        // Enabling or disabling would overwrite the hidden state, so a hidden button of this group
        // is passed over.
        if (keepHidden.contains(it.key()) && GetCommandState(it.key()) == hidden)
            continue;
        SetCommandEnabled(it.key(), it.value());
    }
}

} // namespace pelvaro
