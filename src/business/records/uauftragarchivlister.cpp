/*
 * Turns the archive folders into entries, each owning the order imported from its zip. The import
 * runs before the entry is made, so an order that failed halfway is destroyed with its local
 * pointer and never reaches the caller's list.
 */
#include "uauftragarchivlister.h"

#include "uauftragarchiv.h"
#include "uauftragimporter.h"
#include "business/order/uauftrag.h"
#include "system/uexception.h"
#include "system/ulogfile.h"

#include <QFileInfo>

namespace pelvaro {

TAuftragArchivEntry::TAuftragArchivEntry(std::unique_ptr<TAuftrag> auftrag, QString fileName, QDateTime date)
    : m_auftrag(std::move(auftrag))
    , m_fileName(std::move(fileName))
    , m_date(std::move(date))
{
}

// Defined here because the header only forward-declares TAuftrag, and deleting it through
// unique_ptr needs the complete type.
TAuftragArchivEntry::~TAuftragArchivEntry() = default;

TAuftragArchivLister::TAuftragArchivLister(QString archivDirectory)
    : m_archivDirectory(std::move(archivDirectory))
{
}

void TAuftragArchivLister::List(TAuftragArchivEntries &entries)
{
    const QString dir = m_archivDirectory.isEmpty() ? TAuftragArchiv::ConfiguredDirectory() : m_archivDirectory;
    for (const QString &folder : TAuftragArchiv::ListFolders(dir)) {
        const QString zipPath = TAuftragArchiv::ZipPathOf(dir, folder);
        try {
            auto auftrag = std::make_unique<TAuftrag>();
            TAuftragImporter().Import(zipPath, *auftrag, {}, false);
            entries.push_back(std::make_unique<TAuftragArchivEntry>(std::move(auftrag), zipPath,
                                                                    QFileInfo(zipPath).lastModified()));
        } catch (const EAbort &) {
            // An abort ends the whole listing; entries appended up to then stay with the caller.
            throw;
        } catch (const std::exception &e) {
            LogError(Format("Archiv %s übersprungen: %s", folder, ExceptionMessage(e)));
        }
    }
}

} // namespace pelvaro
