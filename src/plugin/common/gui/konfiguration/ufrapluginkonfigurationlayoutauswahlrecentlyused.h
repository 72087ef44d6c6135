#pragma once

// The last layout, background, layout with background, own template or custom
// background the customer chose, for "Letzte Auswahl wiederholen". At most one
// kind is held; a repeat (Replaying) leaves it unchanged.

#include <functional>
#include <memory>

namespace pelvaro {

class TPluginProjektPageLayout;
class TPluginProjektPageLayoutBackground;
class TPluginProjektUserTemplate;

class TFraPluginKonfigurationLayoutAuswahlRecentlyUsed
{
public:
    // Kinds of Update.
    static constexpr int KindLayout = 0;
    static constexpr int KindBackground = 1;
    static constexpr int KindBackgroundOfLayout = 2;
    static constexpr int KindUserTemplate = 3;

    // Layout: 0 takes a template layout; 1 a background alone; 2 a background
    // of the held layout; 3 an own template. Raises "%s.Update" wrapped.
    void Update(int kind, const void *object);
    void SetCustomBackground(bool on);
    void Clear();
    bool HasLayout() const { return Layout != nullptr; }
    bool HasBackground() const { return Background != nullptr; }
    bool HasUserTemplate() const { return UserTemplate != nullptr; }
    bool HasAny() const { return HasLayout() || HasBackground() || HasUserTemplate() || CustomBackground; }
    void BeginReplay() { Replaying = true; }
    void EndReplay() { Replaying = false; }

    TFraPluginKonfigurationLayoutAuswahlRecentlyUsed();
    ~TFraPluginKonfigurationLayoutAuswahlRecentlyUsed();

    // Objects of the working definition (not owned; Clear when it goes).
    const TPluginProjektPageLayout *Layout = nullptr;
    const TPluginProjektPageLayoutBackground *Background = nullptr;
    // A copy of its own: the list's tiles come and go.
    const TPluginProjektUserTemplate *UserTemplate = nullptr;
    bool CustomBackground = false;
    bool Replaying = false;
    std::function<void()> OnChange;

private:
    std::unique_ptr<TPluginProjektUserTemplate> m_userTemplate;
};

} // namespace pelvaro
