/*
 * Lists files or folders by name relative to a base: the constructor runs the scan, and
 * ScanDirectory calls itself for sub-folders, all appending to one list.
 */
#include "ufilelist.h"

#include "system/uexception.h"

#include <QDir>
#include <QFileInfo>

namespace pelvaro {

TFileList::TFileList(const QString &baseFolder, Kind kind, bool recursive, FolderCallback onFolder)
    : m_kind(kind), m_base(baseFolder), m_recursive(recursive), m_onFolder(std::move(onFolder))
{
    if (!m_base.endsWith(u'/'))
        m_base += u'/';
    ScanDirectory(QString());
}

void TFileList::ScanDirectory(const QString &relativeFolder)
{
    QString folder = m_base + relativeFolder;
    if (!folder.endsWith(u'/'))
        folder += u'/';
    const QFileInfo fi(folder);
    if (!fi.isDir())
        throw Exception(QStringLiteral("Directory ") + folder + QStringLiteral(" does not exist"));
    // Runs before the folder is read, so entries the callback creates or removes here count in the
    // listing.
    if (m_onFolder)
        m_onFolder(*this, folder);

    QDir dir(folder);
    // Unsorted: items come in whatever order the file system gives them.
    const auto entries = dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDir::NoSort);
    const QString prefix = relativeFolder.isEmpty() ? QString() : (relativeFolder.endsWith(u'/') ? relativeFolder : relativeFolder + u'/');
    for (const QFileInfo &e : entries) {
        if (e.isSymLink() || e.fileName().startsWith(u'.'))
            continue;
        const QString rel = prefix + e.fileName();
        if (e.isDir()) {
            // Only a search for files descends; Kind::Folders yields a single level, even with
            // recursive set.
            if (m_kind == Kind::Files && m_recursive)
                ScanDirectory(rel);
            if (m_kind == Kind::Folders)
                m_items << rel;
        } else if (e.isFile() && m_kind == Kind::Files) {
            m_items << rel;
        }
    }
}

} // namespace pelvaro
