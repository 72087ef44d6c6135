#pragma once

// Deletes archived orders older than "keepdays" days that are not waiting in
// the upload queue. Only an archive whose order file was read is ever deleted:
// a folder without zip or with an unreadable archive is logged and kept.

#include <QString>
#include <functional>

namespace pelvaro {

class TAuftragArchivCleaner
{
public:
    using TProgressCallback = std::function<void(TAuftragArchivCleaner &sender)>;

    // Percent 0-100.
    int Progress = 0;

    // With the "archiv" settings of the user settings; nothing to do unless
    // archiving is active, "keepdays" is not 0 and the directory exists. A folder
    // that cannot be deleted ends the cleaning with a silent abort.
    void Clean(TProgressCallback progress = {});
    // The same with explicit settings (tools, tests).
    void Clean(bool active, int keepDays, const QString &archivDirectory, TProgressCallback progress = {});
};

} // namespace pelvaro
