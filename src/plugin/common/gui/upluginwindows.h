#pragma once

// The host's windows a plug-in's framework shows and looks after: its notices
// are the station's touch message box; a run's windows are noted at its start,
// and what its code left is deleted at its end.

namespace pelvaro {

// Installs these windows for the framework, unless a test installed others.
// Every product names it as its TDesignPluginProduct::UseWindows.
void UsePluginWindows();

} // namespace pelvaro
