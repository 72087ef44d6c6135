/*
 * Turns an order in memory into one zip in a folder of its own. Export picks a free id, puts it on
 * the order, has TAuftragXmlWriter serialise the order, gathers the image and data-disc entries in
 * a list and then streams that list into the zip. The id has to be on the order before
 * serialising, since the order file carries it. The flags createdFolder and wroteZip record how
 * far the run got, and the catch block undoes just those steps.
 */
#include "uauftragexporter.h"

#include "uauftragarchiv.h"
#include "uauftragcdfilelist.h"
#include "uauftragxmlwriter.h"
#include "business/order/uauftrag.h"
#include "business/order/uauftragpositionbild.h"
#include "system/files/ufiletools.h"
#include "system/files/uziparchive.h"
#include "system/uplatform.h"
#include "system/uexception.h"
#include "system/ulogfile.h"

#include <QDir>
#include <QFileInfo>

#include <exception>
#include <map>

namespace pelvaro {

// The id has a fixed width of 14 digits with the largest unit first, so sorting ids as text sorts
// them by time.
QString TAuftragExporter::CreateArchivId()
{
    return Services::Now().toString(QStringLiteral("yyyyMMddHHmmss"));
}

void TAuftragExporter::Export(TAuftrag &auftrag, const QString &archivDirectory, bool withImages,
                              TProgressCallback progress)
{
    if (!auftrag.ArchivId.isEmpty())
        throw Exception(QStringLiteral("Auftrag already has ArchivId ") + auftrag.ArchivId);
    Progress = 0;
    m_archivDirectory = archivDirectory;
    m_progress = std::move(progress);

    const QString previousId = auftrag.ArchivId;
    QString base = archivDirectory;
    if (!base.endsWith(u'/'))
        base += u'/';
    // Two orders archived in one second (a kept copy and the order after it)
    // each get a folder of their own: the next free second names the later one.
    QString id = CreateArchivId();
    // If the folder ending in 120000 is taken, the next try is 120001, then 120002. The clock is
    // read again on each pass, so the offset counts from the current second. After 3600 tries the
    // last id stands, and the test for an existing zip below still stops an overwrite.
    for (int later = 1; QFileInfo::exists(base + id) && later <= 3600; ++later)
        id = Services::Now().addSecs(later).toString(QStringLiteral("yyyyMMddHHmmss"));
    const QString folder = base + id;
    const QString zipPath = folder + u'/' + id + QStringLiteral(".zip");
    bool createdFolder = false;
    bool wroteZip = false;

    try {
        auftrag.ArchivId = id;
        if (!QFileInfo(folder).isDir()) {
            if (!QDir().mkpath(folder))
                throw Exception(Format("Directory %s konnte nicht angelegt werden.", folder));
            createdFolder = true;
        }
        // Serialised before the zip is opened, so an order that cannot be written fails with at
        // most an empty folder to clean up.
        const QByteArray orderFile = TAuftragXmlWriter().ToBytes(auftrag);
        if (QFileInfo::exists(zipPath))
            throw Exception(Format("Datei %s existiert bereits.", zipPath));

        // The files to add, in order, by entry name.
        struct Item
        {
            QString entry;
            QString source; // empty: bytes
            QByteArray bytes;
        };
        std::vector<Item> items;
        if (withImages) {
            std::map<QString, QString> byName;
            for (const TAuftragPositionBild *bild : auftrag.GetBildPositionen()) {
                const QString source = bild->GetFileName();
                // Pictures are keyed by entry name. Two lines with a.jpg from the same path give
                // one entry; a.jpg from two different paths raises, because the archive can hold
                // only one of them under that name.
                const auto found = byName.find(bild->Filename);
                if (found != byName.end()) {
                    if (QFileInfo(found->second).absoluteFilePath() != QFileInfo(source).absoluteFilePath())
                        throw Exception(Format("Two different image files are named %s", bild->Filename));
                    continue; // one file serving several lines is stored once

                }
                byName.emplace(bild->Filename, source);
                items.push_back({bild->Filename, source, {}});
            }
            if (auftrag.CdOnly) {
                TAuftragCdFileList cdFiles;
                cdFiles.Collect(auftrag);
                for (const TAuftragCdFileList::Entry &e : cdFiles.Entries())
                    items.push_back({e.entry, e.source, {}});
                if (!cdFiles.Entries().empty())
                    items.push_back({TAuftragArchiv::CdFileListName(), QString(), cdFiles.ToBytes()});
            }
        }
        items.push_back({TAuftragArchiv::OrderFileName(), QString(), orderFile});

        TZipWriter zip(zipPath, TAuftragArchiv::Password(), false);
        std::exception_ptr callbackError;
        int position = 0;
        zip.SetEntryStartedHandler([&](const QString &) {
            ++position;
            Progress = position;
            // An exception from the callback is parked here instead of passing through the zip
            // writer. The remaining entries are still added, without further callbacks, and the
            // exception is raised again after the commit.
            if (m_progress && !callbackError) {
                try {
                    m_progress(*this);
                } catch (...) {
                    callbackError = std::current_exception();
                }
            }
        });
        for (const Item &item : items) {
            if (item.source.isEmpty())
                zip.AddBytes(item.entry, item.bytes);
            else
                zip.AddFile(item.entry, item.source);
        }
        zip.Commit();
        // Set only after the commit, so a zip that was already there and caused the failure above
        // is not deleted by the cleanup.
        wroteZip = true;
        if (callbackError)
            std::rethrow_exception(callbackError);
    } catch (...) {
        // The zip writer is already destroyed here, as leaving the try block ends its lifetime.
        // The file has to go first, because rmdir only removes an empty folder.
        if (wroteZip)
            QFile::remove(zipPath);
        if (createdFolder)
            QDir().rmdir(folder); // only when nothing else is in it
        auftrag.ArchivId = previousId;
        throw;
    }
}

} // namespace pelvaro
