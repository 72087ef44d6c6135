#pragma once

// Writing a project into <SaveDir>/<id>: "config.zip" with the working
// definition and one "NN.xml" per page layout, with copies of its images.
//
// A save never touches the project it replaces until the new one is whole: it
// writes into a staging folder beside it (".<id>.saving"), flushes that folder's
// files together, then exchanges the two folders in one step (renameat2
// RENAME_EXCHANGE), flushes the projects folder and deletes the old content.
// The working copies of the pictures (temp, below the working root) are linked
// into the staging folder rather than copied: nothing writes a working copy in
// place, so the link keeps the picture as it was saved. Where the file system cannot exchange, the old folder
// is first renamed to ".<id>.old"; a crash between the two renames is undone by
// the next save or load (RecoverFolders). A failed image copy fails the save and
// keeps the old project. Folders starting with "." are the station's own: the
// project list and the clean-ups pass them by.

#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace pelvaro {

class TPluginProduktKategorie;
class TPluginProjektDefinition;
class TPluginProjektPageLayout;

class TPluginProjektPageLayoutSaveController
{
public:
    QString ClassName() const { return QStringLiteral("TPluginProjektPageLayoutSaveController"); }

    // Writes a copy of the layout as NN.xml into folder; with CopyImages the
    // images of its image areas (locations media and temp) are copied there and
    // the copy names them StoredDir\<name> (location save). Two different images
    // of one name get free names ("name_2.jpg"); one image used twice is copied
    // once. A failed copy raises "Error copying file %s to %s: %s".
    void Execute(const TPluginProjektPageLayout &layout, const QString &folder, int pageNumber);

    QString WorkingRootDir;
    bool CopyImages = true;
    // The stored form of the project folder, relative to the working root
    // ("save\<id>"); folder's own path relative to WorkingRootDir when empty.
    QString StoredDir;
    // Source path -> name taken in the folder, shared by the pages of one save.
    std::map<QString, QString> *TakenNames = nullptr;
    // The names of TakenNames, kept beside it by the pages of one save (built
    // from TakenNames when absent).
    QSet<QString> *UsedNames = nullptr;
    // The folder is a save's staging folder, flushed as a whole before it is
    // swapped in: the page file is written without a flush of its own.
    bool Staged = false;
};

class TPluginProjektSaveController
{
public:
    using TProgressProc = std::function<void(int percent)>;

    QString ClassName() const { return QStringLiteral("TPluginProjektSaveController"); }

    // Writes the project under id (empty: the current local time
    // "yyyymmddhhnnss") with the name as its description and the category's id;
    // sets the definition's saved info (name, id, now). Errors: "%s.Execute".
    void Execute(TPluginProjektDefinition &definition, const TPluginProduktKategorie *category,
                 const std::vector<std::unique_ptr<TPluginProjektPageLayout>> &layouts, const QString &id,
                 const QString &name, const TProgressProc &progress = {});

    // Puts back projects a save interrupted between its two renames and deletes
    // staging folders that were never completed.
    static void RecoverFolders(const QString &saveDir);
    // The same for the one project id alone (its two leftover names looked at,
    // the folder not listed).
    static void RecoverFolders(const QString &saveDir, const QString &id);
    // <saveDir>/<id> is missing and a save cut off between its two renames
    // left the whole previous content as ".<id>.old" (holding its
    // "config.zip"): the folder the next save or load puts back.
    static bool HasInterruptedOld(const QString &saveDir, const QString &id);
    // Puts such a ".<id>.old" back as <id> in one rename; deletes nothing (a
    // staging folder beside it stays for RecoverFolders). False where there
    // was nothing to put back or the rename failed.
    static bool RestoreInterruptedOld(const QString &saveDir, const QString &id);
    // Puts the complete folder source in place of <saveDir>/<id> in one step
    // (the old content is deleted afterwards); source must be on the same file system.
    static void MoveIntoPlace(const QString &saveDir, const QString &source, const QString &id);
    static QString StagingName(const QString &id) { return u'.' + id + QStringLiteral(".saving"); }
    static QString OldName(const QString &id) { return u'.' + id + QStringLiteral(".old"); }

    QString SaveDir;
    QString WorkingRootDir;
    bool CopyImages = true;
    // The project's preview picture, saved with the rest as "preview.jpg"
    // (none when empty or missing).
    QString PreviewFile;
    // Called with the staging folder once the pages are written there, before
    // its files are flushed and it is swapped in: what it adds goes into place
    // with the pages. An exception fails the save and keeps the old project.
    std::function<void(const QString &staging)> BeforeSwap;

    // For tests: every swap takes the two renames of a file system that cannot
    // exchange two folders, and BetweenRenames (when set) is called between them.
    static inline bool TwoRenames = false;
    static inline std::function<void()> BetweenRenames;

private:
    // Completes or deletes the leftover folders named (in name order).
    static void RecoverLeftovers(const QString &saveDir, const QStringList &leftovers);
};

} // namespace pelvaro
