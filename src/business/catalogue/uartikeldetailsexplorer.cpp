/*
 * Indexes the files of a folder by article number and answers lookups from that index without
 * searching the disk again. Load has to run first and again after the folder changes; keys and
 * queries are lower-cased, so case does not matter.
 */
#include "uartikeldetailsexplorer.h"

#include "system/files/ufilelist.h"
#include "system/uplatform.h"

#include <QDir>
#include <QFileInfo>

namespace pelvaro {

TArtikelDetailsExplorer::TArtikelDetailsExplorer(QString folder)
    : m_folder(std::move(folder))
{
}

void TArtikelDetailsExplorer::Load()
{
    // Cleared before the folder check, so a missing folder leaves no old entries.
    m_files.clear();
    const QString folder = m_folder.isEmpty() ? Platform::ProgramDir() + QStringLiteral("/artikel") : m_folder;
    if (!QFileInfo(folder).isDir())
        return;
    const TFileList list(folder, TFileList::Kind::Files, true);
    for (const QString &relative : list.Items()) {
        // Only the last suffix is removed: "4711.front.html" is filed under "4711.front".
        const QString key = QFileInfo(relative).completeBaseName().toLower();
        // The first file of a number wins when several carry it.
        if (!key.isEmpty() && !m_files.contains(key))
            m_files.insert(key, QDir(list.BaseFolder()).filePath(relative));
    }
}

bool TArtikelDetailsExplorer::HasDetails(const QString &artikelNr) const
{
    return !artikelNr.isEmpty() && m_files.contains(artikelNr.toLower());
}

QString TArtikelDetailsExplorer::GetDetailsFile(const QString &artikelNr) const
{
    // An unknown number yields an empty string.
    return m_files.value(artikelNr.toLower());
}

} // namespace pelvaro
