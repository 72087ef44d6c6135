#pragma once

// New project folders of a product combination that are whole only once the
// environment file naming them is in place. A save as new or an import of a
// combination puts several folders into <work>/save one after the other and
// the environment file last; cut off in between (a crash, a kill, a failed
// part), the folders already there would stay without an environment file,
// never listed and never removed.
//
// Before the first such folder appears, its name and those of the others go
// into a pending list beside them (".pending-<unique>", flushed); once the
// environment file is in place the list is removed. The next start of the
// plug-in (CleanUp) removes every listed folder that no environment file in
// <work>/save names, then the list; a folder an environment file names (a save
// tried again, an import that got as far as its environment file) stays.

#include <QString>
#include <QStringList>

namespace pelvaro {

class TPluginProjektPendingFolders
{
public:
    explicit TPluginProjektPendingFolders(QString saveDir);
    // An unfinished list stays for the next start's clean-up.
    ~TPluginProjektPendingFolders() = default;
    TPluginProjektPendingFolders(const TPluginProjektPendingFolders &) = delete;
    TPluginProjektPendingFolders &operator=(const TPluginProjektPendingFolders &) = delete;

    // Notes folder names (plain names directly in save) before they appear;
    // the list is written and flushed before this returns. Raises on failure.
    void Add(const QStringList &folders);
    // The environment file naming the folders is in place: the list goes.
    void Done();
    // A failed save or import took back what it had put in: the list names only
    // the folders it could not take back (none: the list goes). A listed name
    // whose move failed may be somebody else's folder and must not stay listed;
    // a list that cannot be rewritten therefore goes. Never raises.
    void Narrow(const QStringList &stillThere);

    QString ListFile() const { return m_listFile; }

    // At the plug-in's start, before anything reads <work>/save: removes the
    // leftovers of an interrupted save or import (the folders of every pending
    // list that no environment file names, an import's staging folder) and
    // logs what it removed. Never raises; what cannot be removed is logged and
    // stays listed for the next start, the rest leaves the list.
    static void CleanUp(const QString &saveDir);

    static constexpr const char *kListPrefix = ".pending-";

private:
    QString m_saveDir;
    QString m_listFile;
    QStringList m_folders;
};

} // namespace pelvaro
