/*
 * Packs an order for the lab into one encrypted zip. Both XML parts are generated before the zip
 * writer is created, so an error in making them comes before any work on the target, and Commit
 * follows once every entry has been added.
 */
#include "uauftragdatenpaket.h"

#include "uauftragarchiv.h"
#include "uauftragxmlwriter.h"
#include "system/files/uziparchive.h"

#include <QDir>
#include <QFileInfo>

namespace pelvaro::TAuftragDatenpaket {

void Write(const TAuftrag &auftrag, const TAuftragUploadXmlWriter::TUploads &uploads, const QString &target,
           const QString &tempDirectory)
{
    const QByteArray orderFile = TAuftragXmlWriter().ToBytes(auftrag);
    const QByteArray fileData = TAuftragUploadXmlWriter().ToBytes(uploads);
    const QString temp = tempDirectory.isEmpty() ? TAuftragArchiv::TempDirectory() : tempDirectory;

    TZipWriter zip(target, TAuftragArchiv::Password(), false);
    zip.AddBytes(TAuftragArchiv::OrderFileName(), orderFile);
    zip.AddBytes(QStringLiteral("filedata.xml"), fileData);
    const QDir thumbs(QDir(temp).filePath(QStringLiteral("thumbs")));
    if (thumbs.exists()) {
        // Takes the files lying directly in the folder, without subfolders or links, sorted by
        // name so that the entry order is stable.
        const QFileInfoList files =
            thumbs.entryInfoList(QDir::Files | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name);
        for (const QFileInfo &file : files)
            zip.AddFile(QStringLiteral("thumbs/") + file.fileName(), file.absoluteFilePath());
    }
    zip.Commit();
}

} // namespace pelvaro::TAuftragDatenpaket
