#pragma once

// The order archive's dialogs behind the main window's hooks: burning an
// archived order again and cleaning the archive at start.

namespace pelvaro {

struct TMainWindowDialogs;

void InstallArchivDialogs(TMainWindowDialogs &dialogs);

} // namespace pelvaro
