#pragma once

// The last border the customer chose, with its parameter value (may be empty)
// and colour (may be clNone), for "Letzte Auswahl wiederholen" of the border
// list. Clear forgets the border and keeps the other two.

#include "gui/skin/uskinvalues.h"

#include <QString>
#include <functional>
#include <memory>

namespace pelvaro {

class TImageBorder;

class TFraPluginKonfigurationLayoutAuswahlBorderRecentlyUsed
{
public:
    void Update(const TImageBorder *border, const QString &parameterValue, TColor colour);
    void Clear();
    bool HasBorder() const { return Border != nullptr; }
    void BeginReplay() { Replaying = true; }
    void EndReplay() { Replaying = false; }

    TFraPluginKonfigurationLayoutAuswahlBorderRecentlyUsed();
    ~TFraPluginKonfigurationLayoutAuswahlBorderRecentlyUsed();

    // A copy of its own: the catalogue is read again when its file changes.
    const TImageBorder *Border = nullptr;
    QString ParameterValue;
    TColor Color = clNone;
    bool Replaying = false;
    std::function<void()> OnChange;

private:
    std::unique_ptr<TImageBorder> m_border;
};

} // namespace pelvaro
