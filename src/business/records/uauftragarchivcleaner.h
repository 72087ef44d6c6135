#pragma once

// Deletes archived orders older than "keepdays" days that are not waiting in
// the upload queue. Only an archive whose order file was read is ever deleted:
// a folder without zip or with an unreadable archive is logged and kept.

#include <QDate>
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
    // The "archiv" settings Clean() uses: archiving active, days kept and the
    // archive directory (empty when none is configured).
    static void UserSettings(bool &active, int &keepDays, QString &archivDirectory);
    // The same with explicit settings (tools, tests, a worker thread that must
    // not read the settings).
    // today: the day the days are counted back from (invalid: the clock's).
    void Clean(bool active, int keepDays, const QString &archivDirectory, TProgressCallback progress = {},
               QDate today = QDate());
};

} // namespace pelvaro
