#pragma once

// Changes the station's working directory (the old content stays where it is)
// or moves it (the saved data of the station and of every installed plug-in go
// along). The working-directory page of the configuration is the caller.
//
// Directories are compared as canonical paths (links and "//", "." and ".."
// resolved, then folder by folder), so another spelling or a link of the
// current folder counts as the current folder, and /work2 is not inside /work.
//
// A move never leaves "user.zip" naming an emptied folder: once every file is
// copied and flushed, the user settings name the new folders and are saved
// (SaveSettings), and only then are the old folders deleted. A crash at any
// step leaves "user.zip" pointing at a folder that holds every saved file whole.
//
// While a move runs, "workdirmove.xml" beside "user.zip" names its folders.
// When it is found later (the station died mid-move), FinishInterruptedMove
// completes what "user.zip" says: a move that already names the new folder
// deletes the old copies once the new folder holds every file; one that still
// names the old folder takes back what it had copied (only files equal to
// their source, and the temporary ".moving" files). Either way one complete
// folder remains, and the log says what was done. The next start and the next
// move call it.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <vector>

namespace pelvaro {

class TUserSettings;
class TWorkingDirectoryUserSettings;

enum TApplicationWorkingDirectoryChangeError : std::uint8_t {
    ceNone,
    ceDirectoryNotChanged,
    ceCustomDirectoryWithSystemName,
    ceDirectoryUnderExisting,
    ceDirectoryErrorCreating,
    ceDirectorySourceNotExists,
    ceNotEnoughSpace,
    ceRemoveableDrive,
};

// "ceNone", "ceDirectoryNotChanged", ...
QString ChangeErrorName(TApplicationWorkingDirectoryChangeError error);

// One installed plug-in during a change: its id, the working directory it moves
// from (resolved; empty when it has nothing to move) and the text of its new one.
struct TApplicationWorkingDirectoryChangePlugin
{
    QString Id;
    QString Source;
    QString Target;
};

class TApplicationWorkingDirectoryChanger
{
public:
    enum Mode : std::uint8_t { mdChange = 0, mdMove = 1 };

    // Works on these user settings (their working directory and plug-in entries).
    explicit TApplicationWorkingDirectoryChanger(TUserSettings &userSettings);
    ~TApplicationWorkingDirectoryChanger();

    // Checks, then changes or moves. True when done and the user settings name
    // the new directory; false with Error() set otherwise. In move mode the
    // settings are saved before the old folders are deleted; the caller saves
    // them after a change as well. Copying runs in a worker thread while the
    // calling thread keeps its event loop turning. Errors raise "<class>.Execute".
    bool Execute(std::uint8_t mode, const TWorkingDirectoryUserSettings &target);
    TApplicationWorkingDirectoryChangeError Error() const { return m_error; }

    // Percent of files started while moving (on the calling thread).
    std::function<void(TApplicationWorkingDirectoryChanger &sender, int percent)> OnProgress;
    // Writes the user settings; by default their Save().
    std::function<void()> SaveSettings;
    // Named steps of a move, for the log and for tests that stop a move there:
    // "removed temp", "copied", "saved", "sources deleted", "done".
    std::function<void(const QString &step)> OnStep;

    const std::vector<TApplicationWorkingDirectoryChangePlugin> &Plugins() const { return m_plugins; }

    // The first error of the checks (ceNone when all pass; the new directory
    // is then created).
    static TApplicationWorkingDirectoryChangeError Check(std::uint8_t mode,
                                                         const TWorkingDirectoryUserSettings &current,
                                                         const TWorkingDirectoryUserSettings &target);

    // What an interrupted move left: finished or undone as above. Returns the
    // line written to the log, empty when there was nothing to do.
    static QString FinishInterruptedMove(TUserSettings &userSettings);
    // "workdirmove.xml" beside the user settings' file.
    static QString MoveJournalFile(const TUserSettings &userSettings);

    // The path with links of its existing part resolved and "//", "." and ".."
    // taken out; a part that does not exist yet is kept as written.
    static QString CanonicalPath(const QString &path);
    // Folder by folder on canonical paths: a equals b, or lies inside b.
    static bool IsSame(const QString &a, const QString &b);
    static bool IsInside(const QString &inner, const QString &outer);
    // Two folders of which one is the other or lies inside the other.
    static bool Overlap(const QString &a, const QString &b);

protected:
    void CollectPlugins();
    void RemoveDirectories();
    // False when the target has too little space (Error() is then ceNotEnoughSpace).
    bool MoveContent();
    static void RemoveOldDirectory(const QString &directory);
    void ApplyPluginDirectories();

private:
    static QStringList Components(const QString &path);
    void Step(const QString &step);

    TUserSettings &m_userSettings;
    std::uint8_t m_mode = mdChange;
    QString m_currentText;
    QString m_targetText;
    QString m_currentDir; // resolved, with trailing separator
    TApplicationWorkingDirectoryChangeError m_error = ceNone;
    std::vector<TApplicationWorkingDirectoryChangePlugin> m_plugins;
    bool m_applied = false;
};

} // namespace pelvaro
