#pragma once

// Warns the customer (and the log) before an action that writes large files
// into the plug-in's temp folder when the file system holding it has less free
// space than the action is reckoned to need. The warning never stops the action.
// (The station has a warner of this name of its own; this is the plug-ins'.)

#include <QString>
#include <QVariant>
#include <QVariantList>
#include <cstdint>
#include <functional>

namespace pelvaro::plugin {

enum class TRessourceWarningType { wtStartup, wtLoadProject, wtRenderProject };

class TRessourceLimitWarner
{
public:
    QString ClassName() const { return QStringLiteral("TRessourceLimitWarner"); }

    // The action's figures: none at start-up; the project's size in MB when
    // loading; the project's name and its page count when rendering. Logs the
    // free and needed space; warns when less is free. Errors: "%s.Execute".
    void Execute(TRessourceWarningType type, const QVariantList &values = {});
    // 1000 MB at start-up, twice the project's size to load it, 3 MB a page to
    // render. Errors: "%s.CalcRequiredSpaceInMB(AType %d)".
    std::int64_t CalcRequiredSpaceInMB(TRessourceWarningType type, const QVariantList &values) const;

    static QString TypeName(TRessourceWarningType type);

    // Around the warning dialog (a caller that blocked input releases it here).
    std::function<void()> OnBeforeWarning;
    std::function<void()> OnAfterWarning;
};

} // namespace pelvaro::plugin
