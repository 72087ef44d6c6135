#pragma once

// What the station keeps of a run that ended abnormally (a crash, a hang the
// watchdog ended, a kill).
//
// A run writes a marker into the home directory when its message loop starts
// and removes it at a normal end. A start that finds the marker knows the last
// run did not end normally: before the start-up empties the working folder's
// temp folder (the order in progress: its pictures and the print files taken
// into the cart), the folder's content is moved whole into a dated folder
// "<working directory>/recovered/<yyyy-MM-dd_HHmmss>", where the dealer finds it
// (the configuration opens the working folder) and the support request lists
// it. The archive cleaning removes such folders after the archive's days.
// Restoring the order into the cart is not done.

#include <QDate>
#include <QString>

namespace pelvaro {

class TStationRecovery
{
public:
    // "<home>/station.running".
    static QString MarkerPath();
    static bool LastRunEndedAbnormally();
    // Written when the message loop starts (a safe write: temporary name, renamed).
    static void MarkRunning();
    // Removed at a normal end.
    static void MarkEnded();

    // "<working directory>/recovered".
    static QString RecoveredRoot();
    // Moves the working folder's temp folder content aside into a new dated
    // folder below RecoveredRoot; returns that folder, empty when there was
    // nothing to keep. Files are renamed, never copied and deleted, unless the
    // temp folder lies on another file system than the working folder; a file
    // that cannot be kept leaves the temp folder as it is (raises).
    static QString KeepOrderFilesAside(const QDateTime &now);
    // Runs at start: when the marker is there, keeps the files aside and logs
    // what ended and where the files went. Never raises: when the files could
    // not be kept aside, TempMustStay holds for this run.
    static void RecoverAfterAbnormalEnd();
    // The temp folder holds files of the last run that could not be kept
    // aside: the start-up's clean-up leaves it as it is.
    static bool TempMustStay();

    // Removes the dated folders below root (RecoveredRoot) older than keepDays
    // days by their name's date; nothing when keepDays <= 0.
    static void CleanOld(const QString &root, int keepDays, const QDate &today);
};

} // namespace pelvaro
