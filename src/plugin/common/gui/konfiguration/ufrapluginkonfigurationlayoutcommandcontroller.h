#pragma once

// The skin commands of the choice lists: apply the selected layout, background
// or own template (to the current page or onward), repeat the last choice,
// next/previous layout, and the border commands. Names are matched without
// regard to case; a button the skin hides stays hidden.

#include "plugin/common/gui/ufraplugincommanddispatcher.h"

#include <QMap>

namespace pelvaro {

class TFraPluginKonfigurationLayoutAuswahlRecentlyUsed;
class TFraPluginKonfigurationLayoutAuswahlBorderRecentlyUsed;
class TFraPluginPageLayoutAuswahlLst;
class TFraPluginPageLayoutBackgroundAuswahlLst;
class TFraPluginPageLayoutUserTemplateAuswahlLst;
class TFraPluginPageLayoutBorderAuswahlLst;

namespace LayoutAuswahlCommands {
inline const QString ApplySelected = QStringLiteral("layoutbackground.applySelected");
inline const QString ApplyForRemainingPages = QStringLiteral("layoutbackground.applyForRemainingPages");
inline const QString ApplyRecent = QStringLiteral("layoutbackground.applyRecent");
inline const QString ApplyNext = QStringLiteral("layout.applyNext");
inline const QString ApplyPrevious = QStringLiteral("layout.applyPrevious");
inline const QString BorderApplySelected = QStringLiteral("border.applySelected");
inline const QString BorderApplyForCurrentPage = QStringLiteral("border.applyForCurrentPage");
inline const QString BorderApplyForRemainingPages = QStringLiteral("border.applyForRemainingPages");
inline const QString BorderApplyRecent = QStringLiteral("border.applyRecent");
} // namespace LayoutAuswahlCommands

// What the enabled states are computed from.
struct TLayoutAuswahlCommandSources
{
    const TFraPluginKonfigurationLayoutAuswahlRecentlyUsed *recentlyUsed = nullptr;
    const TFraPluginKonfigurationLayoutAuswahlBorderRecentlyUsed *borderRecentlyUsed = nullptr;
    const TFraPluginPageLayoutAuswahlLst *layoutList = nullptr;
    const TFraPluginPageLayoutBackgroundAuswahlLst *backgroundList = nullptr;
    const TFraPluginPageLayoutUserTemplateAuswahlLst *userTemplateList = nullptr;
    const TFraPluginPageLayoutBorderAuswahlLst *borderList = nullptr;
};

class TFraPluginKonfigurationLayoutCommandController : public TFraPluginCommandDispatcher
{
public:
    using TNotify = TFraPluginCommandDispatcher::TNotify;
    QString ClassName() const override { return QStringLiteral("TFraPluginKonfigurationLayoutCommandController"); }
    // Errors other than the silent abort are raised as "%s.CommandClick: %s".
    void ExecuteCommand(TSkinControlCommandRepository *sender, const QString &command,
                        const QStringList &parameters) override;
    void ExecuteCommand(const QString &command) { ExecuteCommand(nullptr, command, {}); }

    // Whether each command can run now.
    static QMap<QString, bool> EnabledStates(const TLayoutAuswahlCommandSources &sources);
    void UpdateCommandStates(const TLayoutAuswahlCommandSources &sources);

    TNotify OnApplySelected;
    TNotify OnApplySelectedForRemainingPages;
    TNotify OnApplyRecent;
    TNotify OnApplyNextLayout;
    TNotify OnApplyPreviousLayout;
    TNotify OnApplySelectedBorder;
    TNotify OnApplySelectedBorderForCurrentPage;
    TNotify OnApplySelectedBorderForRemainingPages;
    TNotify OnBorderApplyRecent;
};

} // namespace pelvaro
