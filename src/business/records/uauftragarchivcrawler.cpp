/*
 * Looks an order up in two passes over one folder listing: a cheap comparison of folder names,
 * then, if none matches, an import of each zip to compare the order number inside. The result
 * stays in FileName, which is cleared first, so an empty name after Find means nothing matched.
 */
#include "uauftragarchivcrawler.h"

#include "uauftragarchiv.h"
#include "uauftragimporter.h"
#include "business/order/uauftrag.h"
#include "system/uexception.h"
#include "system/ulogfile.h"

#include <QFileInfo>

namespace pelvaro {

TAuftragArchivCrawler::TAuftragArchivCrawler(QString archivDirectory)
    : m_archivDirectory(std::move(archivDirectory))
{
}

void TAuftragArchivCrawler::Find(const QString &id, TProgressCallback progress)
{
    FileName.clear();
    Progress = 0;
    const QString dir = m_archivDirectory.isEmpty() ? TAuftragArchiv::ConfiguredDirectory() : m_archivDirectory;
    const QStringList folders = TAuftragArchiv::ListFolders(dir);
    for (const QString &folder : folders) {
        if (folder.compare(id, Qt::CaseInsensitive) == 0) {
            FileName = TAuftragArchiv::ZipPathOf(dir, folder);
            return;
        }
    }
    const qsizetype count = folders.size();
    for (qsizetype k = 0; k < count; ++k) {
        const QString zipPath = TAuftragArchiv::ZipPathOf(dir, folders.at(k));
        if (QFileInfo(zipPath).isFile()) {
            try {
                TAuftrag auftrag;
                TAuftragImporter().Import(zipPath, auftrag, {}, false);
                // An empty id must not match an order that has no number itself.
                if (!id.isEmpty() && auftrag.AuftragId == id) {
                    FileName = zipPath;
                    return;
                }
            } catch (const EAbort &) {
                // Rethrown ahead of the general handler, which would log the abort as a bad
                // archive and go on.
                throw;
            } catch (const std::exception &e) {
                LogError(Format("Archive %s skipped: %s", zipPath, ExceptionMessage(e)));
            }
        }
        Progress = TAuftragArchiv::Percent(k + 1, count);
        if (progress)
            progress(*this);
    }
}

} // namespace pelvaro
