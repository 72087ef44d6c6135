/*
 * Unpacks an archive made by the exporter and fills an order from it. Without images the order
 * file goes straight from the zip to TAuftragXmlReader. With images the entry names are checked
 * first, then everything is unpacked, and only then is the order read, its pictures pointed at the
 * temp folder and the data-disc list restored. The order object therefore stays untouched until
 * unpacking has succeeded.
 */
#include "uauftragimporter.h"

#include "uauftragarchiv.h"
#include "uauftragcdfilelist.h"
#include "uauftragxmlreader.h"
#include "business/order/uauftrag.h"
#include "business/order/uauftragpositionbild.h"
#include "system/files/ufiletools.h"
#include "system/files/uziparchive.h"
#include "system/uexception.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

namespace pelvaro {

void TAuftragImporter::Import(const QString &zipPath, TAuftrag &auftrag, TProgressCallback progress, bool withImages)
{
    if (!QFileInfo(zipPath).isFile())
        throw Exception(Format("File %s does not exist", zipPath));
    m_progress = std::move(progress);
    Progress = 0;

    TZipArchive zip(zipPath, TAuftragArchiv::Password());
    const QString orderFile = TAuftragArchiv::OrderFileName();
    if (!withImages) {
        if (!zip.Contains(orderFile))
            throw Exception(QStringLiteral("Auftrag.xml is missing"));
        const QByteArray bytes = zip.Read(orderFile);
        Progress = 100;
        if (m_progress)
            m_progress(*this);
        TAuftragXmlReader().ReadBytes(auftrag, bytes);
        return;
    }

    QString temp = TempDirectory.isEmpty() ? TAuftragArchiv::TempDirectory() : TempDirectory;
    if (!temp.endsWith(u'/'))
        temp += u'/';
    TFileTools::ForceDirectories(temp);

    const QList<TZipEntryInfo> entries = zip.Entries();
    // All names are checked before the first entry is unpacked, so one refused name means that no
    // entry of the archive reaches the disk.
    for (const TZipEntryInfo &e : entries) {
        if (!e.safe)
            throw EZipError(Format("Unsafe entry name %s refused", e.name));
    }
    if (!zip.Contains(orderFile))
        throw Exception(QStringLiteral("Auftrag.xml is missing"));

    const qsizetype n = entries.size();
    const QString tempOrderFile = temp + orderFile;
    // The destructor deletes the unpacked order file however the import ends, by return or by
    // exception. The images stay, since the order refers to them.
    struct RemoveOrderFile
    {
        QString path;
        ~RemoveOrderFile() { QFile::remove(path); }
    } removeOrderFile{tempOrderFile};

    // Maps each name to its last position, as a name can occur more than once. For the entries a,
    // b, a, c both a entries report 3 of 4.
    QHash<QString, qsizetype> lastIndex;
    for (qsizetype i = 0; i < n; ++i)
        lastIndex.insert(entries.at(i).name, i);
    for (qsizetype i = 0; i < n; ++i) {
        const TZipEntryInfo &e = entries.at(i);
        Progress = TAuftragArchiv::Percent(lastIndex.value(e.name) + 1, n);
        if (m_progress)
            m_progress(*this);
        if (e.isDirectory) {
            TFileTools::ForceDirectories(temp + e.name);
            continue;
        }
        const QString target = temp + e.name;
        // An entry may lie in a subfolder that has no directory entry of its own, so its parent is
        // created here.
        TFileTools::ForceDirectories(QFileInfo(target).absolutePath());
        zip.ExtractTo(e.name, target);
    }

    TAuftragXmlReader().Read(auftrag, tempOrderFile);
    for (TAuftragPositionBild *bild : auftrag.GetBildPositionen())
        bild->Directory = temp;
    const QString cdList = TAuftragArchiv::CdFileListName();
    // The list is there only for orders archived with data-disc files; other archives skip this
    // step.
    if (zip.Contains(cdList)) {
        TAuftragCdFileList list;
        list.Parse(zip.Read(cdList));
        list.Restore(auftrag, temp);
        QFile::remove(temp + cdList);
    }
}

} // namespace pelvaro
