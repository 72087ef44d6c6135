#pragma once

// The host's windows as the framework below the plug-ins' gui reaches them: a
// box the customer taps away, and the care of the windows a run opens. The
// plug-ins' gui makes the real ones (gui/upluginwindows.h); every product hands
// them in (TDesignPluginProduct::UseWindows), and a run does not start without
// them, so no box of a run goes unseen.

#include <QString>
#include <memory>

namespace pelvaro {

enum class TPluginNoticeKind { Warning, Error };

// The host's windows during one run, from its start to its end. Going, it
// takes back what the run set on the application: its finger-sized controls,
// its press guard and its fonts.
class IPluginRunWindows
{
public:
    virtual ~IPluginRunWindows() = default;
    // Deletes the top-level windows the run's code opened and left (the
    // station's own stay); returns how many it deleted.
    virtual int DeleteLeftWindows() = 0;
};

class IPluginWindows
{
public:
    virtual ~IPluginWindows() = default;
    // A box with the text and an OK button; returns when the customer tapped it.
    virtual void ShowNotice(const QString &text, TPluginNoticeKind kind) = 0;
    // Notes the windows open now and holds the run's controls to the touch size.
    virtual std::unique_ptr<IPluginRunWindows> BeginRun() = 0;
};

// Installs the windows; nullptr removes them.
void SetPluginWindows(std::unique_ptr<IPluginWindows> windows);
// The installed windows, or nullptr.
IPluginWindows *PluginWindows();
// Shows the notice in the installed windows. Without them the text goes to the
// log as an error that nobody saw.
void ShowPluginNotice(const QString &text, TPluginNoticeKind kind);

} // namespace pelvaro
