#pragma once

// "Alle Seite&n ändern": the calendar areas of the edited page copied to every
// other page, kind by kind (year title, month title, grid), each page's areas
// keeping their own colour and place in the list. The design step then gives
// every page its own month again.

#include <QString>

#include <vector>

namespace pelvaro {

class TKalenderProjektPageLayoutKalenderArea;
class TPluginProjektPageLayout;

class TKalenderCustomizePageLayoutApplier
{
public:
    enum class TAreaKind { akYear, akMonth, akGrid };

    QString ClassName() const { return QStringLiteral("TKalenderCustomizePageLayoutApplier"); }
    static TAreaKind GetAreaKind(const TKalenderProjektPageLayoutKalenderArea &area);
    // Failures become "%s.Execute".
    void Execute(const TPluginProjektPageLayout &source, const std::vector<TPluginProjektPageLayout *> &pages);
};

} // namespace pelvaro
