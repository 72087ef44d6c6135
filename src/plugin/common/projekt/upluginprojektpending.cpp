/*
 * Keeps a list of project folders on disk for as long as they lack their environment file, and
 * clears up after a run that was cut off. Add writes the list before the folders appear, then
 * either Done removes it or Narrow reduces it to what is still there. CleanUp works on lists of
 * earlier runs: it first collects the folders the environment files name and removes only listed
 * folders outside that set. When that set cannot be completed, no listed folder is touched.
 */
#include "upluginprojektpending.h"

#include "plugin/common/model/upluginprojektdefinition.h"
#include "plugin/common/model/upluginprojektenvironment.h"
#include "plugin/common/projekt/upluginprojektfiles.h"
#include "plugin/common/projekt/upluginprojektpaths.h"
#include "plugin/common/projekt/upluginprojektsavecontroller.h"
#include "system/files/ufiletools.h"
#include "system/uexception.h"
#include "system/ulogfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QUuid>
#include <pugixml.hpp>

namespace pelvaro {

namespace {

using PluginProjektPaths::Join;

bool PendingIsFolderName(const QString &name)
{
    // Names with a leading dot are refused, so a list can never name a staging folder or another
    // pending list.
    return TPluginProjektDefinition::IsPlainFolderName(name) && !name.startsWith(u'.');
}

// The folder names every environment file of save lists; false when one of
// them cannot be read (then nothing may be taken as unlisted).
bool PendingListedFolders(const QString &saveDir, QSet<QString> *listed)
{
    // One unreadable file settles the result, but the loop goes on so that each further one is
    // logged too.
    bool whole = true;
    const QFileInfoList files = QDir(saveDir).entryInfoList(QDir::Files | QDir::Hidden, QDir::Name);
    for (const QFileInfo &file : files) {
        if (file.suffix().compare(QLatin1String("env"), Qt::CaseInsensitive) != 0)
            continue;
        if (file.size() > TPluginProjektEnvironment::kMaxFileBytes) {
            LogWarning(Format("Environment %s is too large to be read", file.fileName()));
            whole = false;
            continue;
        }
        pugi::xml_document doc;
        if (!doc.load_file(QFile::encodeName(file.absoluteFilePath()).constData())) {
            LogWarning(Format("Environment %s could not be read", file.fileName()));
            whole = false;
            continue;
        }
        // A missing projects element yields an empty range in pugixml, so such a file adds no
        // names and still counts as read.
        for (const pugi::xml_node project : doc.document_element().child("projects").children("project"))
            listed->insert(QString::fromUtf8(project.attribute("saveDir").value()));
    }
    return whole;
}

// A list from now on naming only folders (none: it goes). A list that cannot
// be rewritten goes too: it must never name a folder that is gone, whose name
// a later save or import may take.
void PendingRewriteList(const QString &list, const QStringList &folders)
{
    // A failed write falls through to the removal below, the same way an empty list takes.
    if (!folders.isEmpty()) {
        try {
            TFileTools::WriteFileAtomic(list, (folders.join(u'\n') + u'\n').toUtf8());
            return;
        } catch (const std::exception &e) {
            LogWarning(Format("Pending list %s could not be narrowed, it goes: %s; left unlisted: %s", list,
                              ExceptionMessage(e), folders.join(QStringLiteral(", "))));
        }
    }
    if (!QFile::remove(list) && QFileInfo::exists(list))
        LogWarning(Format("Could not delete %s", list));
}

} // namespace

TPluginProjektPendingFolders::TPluginProjektPendingFolders(QString saveDir) : m_saveDir(std::move(saveDir)) {}

void TPluginProjektPendingFolders::Add(const QStringList &folders)
{
    if (folders.isEmpty())
        return;
    for (const QString &folder : folders) {
        if (!PendingIsFolderName(folder))
            throw Exception(Format("%s is no project folder name", folder));
        // A name added again, as when a save is retried on the same object, is kept once.
        if (!m_folders.contains(folder))
            m_folders << folder;
    }
    const bool first = m_listFile.isEmpty();
    if (first)
        TFileTools::ForceDirectories(m_saveDir); // the first save of all makes it
    // 13 characters of the UUID are its first eight hex digits, a dash and four more. The name is
    // made once, so later calls rewrite the same list.
    if (first)
        m_listFile = Join(m_saveDir, QString::fromLatin1(kListPrefix)
                                         + QUuid::createUuid().toString(QUuid::WithoutBraces).left(13));
    // The whole list is written each time: adding "a" and later "b" leaves both names in it.
    TFileTools::WriteFileAtomic(m_listFile, (m_folders.join(u'\n') + u'\n').toUtf8());
    if (first)
        PluginProjektFiles::FlushFolder(m_saveDir);
}

// A failed flush is only logged and the list goes all the same. Clearing the members lets the next
// Add start a list under a new name.
void TPluginProjektPendingFolders::Done()
{
    if (m_listFile.isEmpty())
        return;
    // The environment file reaches the disk before the list goes (a list that
    // stays removes nothing an environment file names).
    try {
        PluginProjektFiles::FlushFolder(m_saveDir);
    } catch (const std::exception &e) {
        LogWarning(ExceptionMessage(e));
    }
    if (!QFile::remove(m_listFile))
        LogWarning(Format("Could not delete %s", m_listFile));
    m_listFile.clear();
    m_folders.clear();
}

void TPluginProjektPendingFolders::Narrow(const QStringList &stillThere)
{
    if (m_listFile.isEmpty())
        return;
    // Only names already listed can be kept: with a, b, c listed and b, d still there, b alone
    // remains.
    QStringList kept;
    for (const QString &folder : std::as_const(m_folders))
        if (stillThere.contains(folder))
            kept << folder;
    PendingRewriteList(m_listFile, kept);
    m_folders = kept;
    if (kept.isEmpty())
        m_listFile.clear();
}

// Staging leftovers are settled first, so a project whose old content is put back stands under its
// own name again before the lists are read.
void TPluginProjektPendingFolders::CleanUp(const QString &saveDir)
{
    try {
        if (!QFileInfo(saveDir).isDir())
            return;
        // Saves and imports cut off in their staging folders.
        TPluginProjektSaveController::RecoverFolders(saveDir);
        const QString staging = Join(saveDir, QStringLiteral(".import.saving"));
        if (QFileInfo(staging).isDir() && !QFileInfo(staging).isSymLink()) {
            LogWarning(QStringLiteral("Removing the staging folder of an interrupted import"));
            if (!PluginProjektFiles::RemoveFolder(staging))
                LogWarning(Format("Could not delete %s", staging));
        }
        const QStringList lists =
            QDir(saveDir).entryList({QString::fromLatin1(kListPrefix) + u'*'}, QDir::Files | QDir::Hidden, QDir::Name);
        if (lists.isEmpty())
            return;
        QSet<QString> listed;
        if (!PendingListedFolders(saveDir, &listed)) {
            LogWarning(QStringLiteral("Leftovers of an interrupted save or import stay: an environment file could not be read"));
            return;
        }
        for (const QString &name : lists) {
            const QString list = Join(saveDir, name);
            QFile file(list);
            if (!file.open(QIODevice::ReadOnly)) {
                LogWarning(Format("Could not read %s", list));
                continue;
            }
            const QStringList folders = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
            file.close();
            // What could not be removed stays listed for the next start; the rest leaves the list.
            QStringList left;
            for (const QString &folder : folders) {
                // Such a name just leaves the list: either it is no folder name or an environment
                // file has claimed it, and the folder is not touched.
                if (!PendingIsFolderName(folder) || listed.contains(folder))
                    continue;
                const QString path = Join(saveDir, folder);
                const QFileInfo info(path);
                // exists() follows links, so a link with a missing target is noticed only by the
                // second test.
                if (!info.exists() && !info.isSymLink())
                    continue;
                LogWarning(Format("Removing project %s of an interrupted save or import: no environment file names it",
                                  folder));
                // A link is removed as a link, without descending into the folder it points to.
                const bool removed = info.isDir() && !info.isSymLink() ? PluginProjektFiles::RemoveFolder(path)
                                                                       : QFile::remove(path);
                if (!removed) {
                    LogWarning(Format("Could not delete %s", path));
                    left << folder;
                }
            }
            // A list with no names in it has left equal to folders, so the empty test is what
            // removes it. If nothing could be deleted the list is unchanged and is not rewritten.
            if (left.isEmpty() || left != folders)
                PendingRewriteList(list, left);
        }
    } catch (const std::exception &e) {
        // The plug-in's start goes on whatever happened here; lists not dealt with yet are found
        // again next time.
        LogWarning(QStringLiteral("Leftovers of an interrupted save or import not removed: ") + ExceptionMessage(e));
    }
}

} // namespace pelvaro
