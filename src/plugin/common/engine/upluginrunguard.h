#pragma once

// Makes sure a run of a plug-in leaves nothing of its code behind in the host's
// application: while it lives it notes every object its own thread creates
// (what the station's workers make and free is theirs; a timer or another
// object without a parent only when the plug-in's own code asked for it, not
// the host's code running during the run); at
// Finish it runs the deferred deletes, stops and deletes timers the run left
// (also the hidden ones of a delayed single-shot call, which would otherwise
// fire into the unloaded library; a timer held inside an object, as the timer
// service's are, stays its holder's), deletes
// windows the run's code left open (the station's own stay), and takes out
// the plug-in's event filters, fonts and media hub. While it lives, the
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

private:
    std::unique_ptr<IPluginRunWindows> m_windows;
    bool m_finished = false;
    int m_deleted = 0;
};

} // namespace pelvaro
