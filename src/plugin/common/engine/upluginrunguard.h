#pragma once

// Makes sure a run of a plug-in leaves nothing of its code behind in the host's
// application: while it lives it notes every object its own thread creates
// (what the station's workers make and free is theirs). At Finish it runs the
// calls posted without a delay and the deferred deletes, and deals with the
// timers the run left, which would otherwise fire into the unloaded library:
// it frees only what is the plug-in's beyond doubt, a delayed single-shot
// call's hidden timer whose call is the plug-in's code (the station's delayed
// calls stay and fire); a timer of nobody's that the plug-in's code made (or
// whose maker the stack cannot place) is stopped and left, as it may be a
// member of another object; so is a timer the plug-in's code made on an
// object of the station's, which stays its owner's; a timer held inside an
// object, as the timer service's are, stays its holder's. It deletes windows the run's code left
// open (the station's own stay), and takes out the plug-in's event filters,
// fonts and media hub. While it lives, the
// run's scroll bars and drop-down rows are finger-sized. The windows are the
// installed plug-in windows' (upluginwindows.h); without them it looks after
// timers, the input block and the media hub only.

#include <memory>

namespace pelvaro {

class IPluginRunWindows;

class TPluginRunGuard
{
public:
    TPluginRunGuard();
    ~TPluginRunGuard();
    TPluginRunGuard(const TPluginRunGuard &) = delete;
    TPluginRunGuard &operator=(const TPluginRunGuard &) = delete;

    // Idempotent; the destructor calls it.
    void Finish();
    // What the last Finish deleted (timers and windows), for the log and tests.
    int LeftoversDeleted() const { return m_deleted; }
    // The timers it stopped and left (not surely the plug-in's alone).
    int LeftoversStopped() const { return m_stopped; }

private:
    std::unique_ptr<IPluginRunWindows> m_windows;
    bool m_finished = false;
    int m_deleted = 0;
    int m_stopped = 0;
};

} // namespace pelvaro
