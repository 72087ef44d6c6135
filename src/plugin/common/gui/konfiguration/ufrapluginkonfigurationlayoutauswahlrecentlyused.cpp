/*
 * Keeps the last choice by letting each new one clear the fields it replaces, so that a repeat
 * finds one kind to apply. Update and SetCustomBackground return at once while Replaying is set,
 * which keeps a repeat from recording itself; Clear empties the holder even then. Each of the
 * three ends by calling OnChange, after the fields have their new values.
 */
#include "ufrapluginkonfigurationlayoutauswahlrecentlyused.h"

#include "plugin/common/model/upluginprojektpagelayout.h"
#include "plugin/common/model/upluginprojektusertemplate.h"
#include "system/uexception.h"

namespace pelvaro {

TFraPluginKonfigurationLayoutAuswahlRecentlyUsed::TFraPluginKonfigurationLayoutAuswahlRecentlyUsed() = default;
TFraPluginKonfigurationLayoutAuswahlRecentlyUsed::~TFraPluginKonfigurationLayoutAuswahlRecentlyUsed() = default;

void TFraPluginKonfigurationLayoutAuswahlRecentlyUsed::Update(int kind, const void *object)
{
    PELVARO_TRY
    {
        if (Replaying)
            return;
        switch (kind) {
        case KindLayout:
            Layout = static_cast<const TPluginProjektPageLayout *>(object);
            Background = nullptr;
            UserTemplate = nullptr;
            break;
        case KindBackground:
            Background = static_cast<const TPluginProjektPageLayoutBackground *>(object);
            Layout = nullptr;
            UserTemplate = nullptr;
            break;
        // Layout is left as it is: Update(KindLayout, L) followed by
        // Update(KindBackgroundOfLayout, B) holds both L and B, while KindBackground would have
        // dropped L.
        case KindBackgroundOfLayout:
            Background = static_cast<const TPluginProjektPageLayoutBackground *>(object);
            UserTemplate = nullptr;
            break;
        case KindUserTemplate:
            if (object) {
                auto copy = std::make_unique<TPluginProjektUserTemplate>();
                copy->Assign(*static_cast<const TPluginProjektUserTemplate *>(object));
                m_userTemplate = std::move(copy);
            } else {
                m_userTemplate.reset();
            }
            // Points into the holder's own copy, so it must be set again whenever m_userTemplate
            // is replaced or reset; a null object leaves it null.
            UserTemplate = m_userTemplate.get();
            Layout = nullptr;
            Background = nullptr;
            break;
        default:
            // Raised before CustomBackground and OnChange are reached, so an unknown kind changes
            // nothing.
            throw Exception(Format("Unknown kind %d", kind));
        }
        CustomBackground = false;
        if (OnChange)
            OnChange();
    }
    PELVARO_RETHROW("%s.Update", QStringLiteral("TFraPluginKonfigurationLayoutAuswahlRecentlyUsed"))
}

void TFraPluginKonfigurationLayoutAuswahlRecentlyUsed::SetCustomBackground(bool on)
{
    if (Replaying)
        return;
    // Switching off only drops the flag; a held layout, background or own template stays.
    if (on) {
        Layout = nullptr;
        Background = nullptr;
        UserTemplate = nullptr;
    }
    CustomBackground = on;
    if (OnChange)
        OnChange();
}

void TFraPluginKonfigurationLayoutAuswahlRecentlyUsed::Clear()
{
    Layout = nullptr;
    Background = nullptr;
    UserTemplate = nullptr;
    CustomBackground = false;
    if (OnChange)
        OnChange();
}

} // namespace pelvaro
