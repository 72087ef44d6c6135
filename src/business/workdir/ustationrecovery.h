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
//
// The design plug-ins' temp folders (their working pictures and the autosave
// of a design in progress) go the same way, each whole into
// "<dated folder>/plugins/<id>/temp": the station cannot tell who stands
// before it now. Such a folder that holds an autosave is handed back to its
// plug-in only for a run on a medium that holds the autosave's pictures
// (AutosavePictures::MediumHolds) and only until an order in which a plug-in
// ran ends (ForgetKeptDesigns); otherwise it stays for the dealer and no
// customer sees it. The kept designs are recorded in "<home>/station.kept"
// (the newest kKeptDesignsPerPlugin of each plug-in), so a stop from outside,
// a normal end or another crash before the card comes back does not end the
// offer.
//
// A folder that cannot be kept aside stays where it is, and is noted in
// "<home>/station.muststay": every later start tries again, after a normal end
// too, and until one succeeds the folder is neither emptied nor anyone's. When
// that record cannot be written, the folder is renamed beside itself
// ("<folder>.kept-<stamp>"), where no start empties it; when that fails too,
// the run's normal end leaves the marker, so the next start tries again as
// after an abnormal end.
//
// A stop from outside (SIGTERM, a shutdown) ends the station normally but
// notes itself in the marker (MarkStopped): the next start keeps the order in
// progress and the design plug-ins' folders aside as after an abnormal end, so
// the dealer finds the order and a design in progress waits for its own card.

#include <QDate>
#include <QString>
#include <QStringList>

#include <functional>

namespace pelvaro {

class TStationRecovery
{
public:
    // "<home>/station.running".
    static QString MarkerPath();
    // "<home>/station.muststay": the folders no start could keep aside yet.
    static QString MustStayPath();
    // Another place for that record (tests: one that cannot be written); empty
    // restores the home's.
    static void SetMustStayPath(const QString &path);
    // The marker is there and names no stop from outside.
    static bool LastRunEndedAbnormally();
    // The marker is there and names a stop from outside.
    static bool LastRunStoppedFromOutside();
    // Written when the message loop starts (a safe write: temporary name, renamed).
    static void MarkRunning();
    // A stop from outside: the marker names it and stays at the end.
    static void MarkStopped();
    // Removed at a normal end; kept while folders must stay that no record
    // names (it could not be written).
    static void MarkEnded();

    // "<working directory>/recovered".
    static QString RecoveredRoot();
    // Moves the working folder's temp folder content aside into a new dated
    // folder below RecoveredRoot; returns that folder, empty when there was
    // nothing to keep. Files are renamed, never copied and deleted, unless the
    // temp folder lies on another file system than the working folder; a file
    // that cannot be kept leaves the temp folder as it is (raises).
    static QString KeepOrderFilesAside(const QDateTime &now);
    // Moves each design plug-in's temp folder that holds anything whole into
    // "<folder>/plugins/<id>/temp" (folder: the dated folder of this end,
    // created when empty); the plug-ins whose folder holds an autosave become
    // kept designs. which (by id in lower case) limits it to some plug-ins.
    // Raises for the first folder that cannot be kept aside after trying all
    // (those stay where they are, and PluginTempMustStay holds).
    static QString KeepPluginFilesAside(const QDateTime &now, QString folder,
                                        const std::function<bool(const QString &id)> &which = {});
    // Runs at start: when the marker is there, keeps the files aside and logs
    // what ended and where the files went; so too for the folders an earlier
    // start could not keep aside. Never raises: when the files could not be
    // kept aside, TempMustStay (PluginTempMustStay) holds, and the must-stay
    // record keeps it for later starts. After a normal end it empties the
    // other design plug-ins' temp folders: a design a run kept for its
    // customer's next try is no one's once the station has ended. The kept
    // designs of earlier starts come from their record, whatever ended the
    // runs since.
    static void RecoverAfterAbnormalEnd();
    // The temp folder holds files of an abnormally ended run that no start
    // could keep aside yet: the start-up's clean-up leaves it as it is.
    static bool TempMustStay();
    // The same for a plug-in's temp folder (by the plug-in's id). While such a
    // folder holds an autosave, the plug-in runs only on a medium that holds
    // the autosave's pictures (TPluginRunner refuses it otherwise).
    static bool PluginTempMustStay(const QString &pluginId);

    // How many kept designs of one plug-in are offered; older ones stay for
    // the dealer only.
    static constexpr int kKeptDesignsPerPlugin = 3;
    // The plug-in's temp folders kept aside (at this start or an earlier one)
    // that hold an autosave and may still be handed back, newest first.
    static QStringList KeptDesigns(const QString &pluginId);
    // The newest of them; empty when there is none.
    static QString KeptDesign(const QString &pluginId);
    // Hands a kept design back (kept: one of KeptDesigns, empty for the
    // newest): its folder becomes the plug-in's temp folder again (one
    // rename), which must be empty or missing, and no later start offers it.
    // False (logged) when it stays aside.
    static bool ReturnKeptDesign(const QString &pluginId, const QString &temp, QString kept = {});
    // A new customer: the kept designs stay aside for the dealer and are no
    // longer handed back, by this run or a later one.
    static void ForgetKeptDesigns();

    // Tests: called at each step of keeping a design aside ("design recorded":
    // the record names its new folder; "design moved": the folder is there),
    // so a test can end the process at that point. Empty: none.
    static void SetStepHook(std::function<void(const QString &step)> hook);

    // Removes the dated folders below root (RecoveredRoot) older than keepDays
    // days by their name's date; nothing when keepDays <= 0.
    static void CleanOld(const QString &root, int keepDays, const QDate &today);
};

} // namespace pelvaro
