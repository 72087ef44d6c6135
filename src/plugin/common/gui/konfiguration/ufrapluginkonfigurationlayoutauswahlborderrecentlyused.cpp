/*
 * Keeps the last border as a copy of its own, with value and colour, and reports each change
 * through OnChange. Between BeginReplay and EndReplay an Update is ignored, so repeating a choice
 * does not record it anew.
 */
#include "ufrapluginkonfigurationlayoutauswahlborderrecentlyused.h"

#include "plugin/common/borders/uimageborder.h"
#include "system/uexception.h"

namespace pelvaro {

TFraPluginKonfigurationLayoutAuswahlBorderRecentlyUsed::TFraPluginKonfigurationLayoutAuswahlBorderRecentlyUsed() = default;
TFraPluginKonfigurationLayoutAuswahlBorderRecentlyUsed::~TFraPluginKonfigurationLayoutAuswahlBorderRecentlyUsed() = default;

void TFraPluginKonfigurationLayoutAuswahlBorderRecentlyUsed::Update(const TImageBorder *border,
                                                                    const QString &parameterValue, TColor colour)
{
    PELVARO_TRY
    {
        if (Replaying)
            return;
        m_border = border ? std::make_unique<TImageBorder>(*border) : nullptr;
        Border = m_border.get();
        ParameterValue = parameterValue;
        Color = colour;
        if (OnChange)
            OnChange();
    }
    PELVARO_RETHROW("%s.Update", QStringLiteral("TFraPluginKonfigurationLayoutAuswahlBorderRecentlyUsed"))
}

void TFraPluginKonfigurationLayoutAuswahlBorderRecentlyUsed::Clear()
{
    // The public pointer goes first, as it points into the copy released next, and HasBorder reads
    // it.
    Border = nullptr;
    m_border.reset();
    if (OnChange)
        OnChange();
}

} // namespace pelvaro
