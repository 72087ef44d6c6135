#pragma once

// What the configuration pages ask of other parts of the station, in one
// place: the article importer, the touch file and folder chooser, moving or
// changing the working directory, writing the article master. Tests replace
// single entries (a scripted chooser, a failing write).

#include "business/workdir/uapplicationworkingdirectorychanger.h"

#include <QString>
#include <functional>
#include <optional>
#include <vector>

class QWidget;

namespace pelvaro {

class TArtikelGruppe;
class TArtikelKatalog;
class TArtikelList;
class TWorkingDirectoryUserSettings;

struct TConfigServices
{
    // Replaces both lists by the file's articles and groups, keeping the dealer's
    // values; raises and leaves both lists as they were on any failure.
    std::function<void(const QString &fileName, TArtikelList &articles, std::vector<TArtikelGruppe> &groups)>
        importArtikel;
    // One existing file with one of the extensions (".xml"), or nothing.
    std::function<std::optional<QString>(QWidget *parent, const QString &startDir, const QStringList &extensions)>
        chooseFile;
    // One folder (a new one may be made), or nothing.
    std::function<std::optional<QString>(QWidget *parent, const QString &startDir)> chooseFolder;
    // Moves (mdMove) or changes to the target; progress in percent. On ceNone the
    // user settings in memory name the new folder (the caller saves them).
    std::function<TApplicationWorkingDirectoryChangeError(std::uint8_t mode, const TWorkingDirectoryUserSettings &target,
                                                          const std::function<void(int percent)> &progress)>
        changeWorkingDirectory;
    // Writes the catalogue into "artikelstamm.zip" (everything else in the file stays).
    std::function<void(const TArtikelKatalog &katalog)> writeArtikelKatalog;

    // The services in force (the station's own unless a test set others).
    static TConfigServices &Current();
    // Installs others; an empty entry keeps the station's own. Reset() restores all.
    static void Set(TConfigServices services);
    static void Reset();
    static TConfigServices Defaults();
};

} // namespace pelvaro

namespace pelvaro {

// Runs work on a thread of its own while the dialog keeps painting (events but
// user input are processed), then raises what the work raised.
void RunOffUiThread(const std::function<void()> &work);

} // namespace pelvaro
