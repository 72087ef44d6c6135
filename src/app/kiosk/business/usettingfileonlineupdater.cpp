/*
 * Brings a settings file from a server into the home directory by way of the update directory.
 * Execute downloads it, makes a zip archive of it if it came as plain XML, lets Validate try the
 * archive, and only then installs or extracts. Both kinds of download thus end as one archive
 * under the requested file name, holding an XML entry of the same base name. When a step raises,
 * both working files are removed and the exception goes on to the caller.
 */
#include "usettingfileonlineupdater.h"

#include "business/settings/usettings.h"
#include "system/files/ufiletools.h"
#include "system/net/uhttpclient.h"
#include "system/ulogfile.h"
#include "system/files/uziparchive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <pugixml.hpp>

namespace pelvaro {

namespace {
const QString kClass = QStringLiteral("TSettingFileOnlineUpdater");

QString withExtension(const QString &fileName, const QString &ext)
{
    // Only the last suffix is replaced and a leading path is dropped: "a.b.zip" with ".xml" gives
    // "a.b.xml".
    const QFileInfo fi(fileName);
    return fi.completeBaseName() + ext;
}
} // namespace

TSettingFileOnlineUpdater::TSettingFileOnlineUpdater(const QString &updateDirectory, const QString &homeDirectory,
                                                     std::function<void(THttpClient &)> configureHttp)
    : m_updateDir(updateDirectory), m_homeDir(homeDirectory), m_configureHttp(std::move(configureHttp))
{
}

void TSettingFileOnlineUpdater::Execute(const QString &fileName, const QString &url, bool asZip)
{
    // Also the path ExtractXml writes to, which is why a successful run with Extract set leaves
    // this file in place.
    const QString download = QDir(m_updateDir).filePath(withExtension(fileName, QStringLiteral(".xml")));
    const QString archive = QDir(m_updateDir).filePath(fileName);
    PELVARO_TRY
    {
        try {
            TFileTools::ForceDirectories(m_updateDir);
            LogInfo(QStringLiteral("Aktualisieren von ") + fileName);
            // The parameter is added with "&", so url must already contain a query part.
            const QString requestUrl = asZip ? url + QStringLiteral("&zip=1") : url;
            // Leftovers of an earlier run must go first: QFile::rename does not overwrite, so an
            // old archive would make the rename below fail.
            QFile::remove(download);
            QFile::remove(archive);
            THttpClient http;
            // Optional: without it the client runs with the defaults of THttpConfig.
            if (m_configureHttp)
                m_configureHttp(http);
            http.GetToFile(requestUrl, download);
            if (asZip) {
                // A zip is also downloaded under the .xml name and gets its real name only once it
                // has arrived completely.
                if (!QFile::rename(download, archive))
                    throw EInOutError(Format("Cannot rename %s to %s", download, archive));
                TestFile(archive);
            } else {
                QFile file(download);
                if (!file.open(QIODevice::ReadOnly))
                    throw EInOutError(Format("%s: %s", download, file.errorString()));
                const QByteArray bytes = file.readAll();
                pugi::xml_document doc;
                const auto parsed = doc.load_buffer(bytes.constData(), size_t(bytes.size()));
                // Well-formed XML is not enough: a page with the root "html", sent in place of the
                // data, is refused here.
                if (!parsed || QString::fromUtf8(doc.document_element().name()) != QStringLiteral("settings"))
                    throw Exception(QStringLiteral("Ungültige Updatedatei für ") + fileName);
                // The entry must carry the file's base name with ".xml", because ExtractXml looks
                // it up by that name.
                WriteZipEntry(archive, withExtension(fileName, QStringLiteral(".xml")), bytes,
                              TSettings::GetZipPassword(), false);
            }
            if (Validate) {
                try {
                    Validate(archive);
                } catch (const std::exception &e) {
                    // The new text names the settings file and states that nothing was installed;
                    // the original exception is passed along with it.
                    throw ApplicationException(Format("%s cannot be loaded and is not installed", fileName), e);
                }
            }
            if (Install)
                InstallFile(fileName);
            if (Extract)
                ExtractXml(fileName);
        } catch (...) {
            // Removes whatever the failed step left, whether or not the rename had happened;
            // removing a file that is absent does no harm.
            QFile::remove(download);
            QFile::remove(archive);
            throw;
        }
        if (!Extract)
            QFile::remove(download);
        QFile::remove(archive);
    }
    PELVARO_RETHROW("%s.Execute", kClass)
}

void TSettingFileOnlineUpdater::InstallFile(const QString &fileName)
{
    const QString target = QDir(m_homeDir).filePath(fileName);
    const QString backup = TFileTools::FreeBackupName(target, QStringLiteral(".bak"));
    const QString source = QDir(m_updateDir).filePath(fileName);
    LogDebug(QStringLiteral("Checking for old .zip.bak-file"));
    LogDebug(QStringLiteral("Making backup of current file"));
    // On a first installation there is no current file and so nothing to back up.
    if (QFileInfo::exists(target))
        TFileTools::CopyFile(target, backup, true); // written whole under a name of its own
    // The new file is written beside and renamed over the current one.
    TFileTools::CopyFile(source, target, false);
    QFile::remove(source);
}

void TSettingFileOnlineUpdater::TestFile(const QString &zipPath)
{
    // The expected entry follows from the archive's own name: "lab.zip" must contain "lab.xml".
    const QString entry = withExtension(QFileInfo(zipPath).fileName(), QStringLiteral(".xml"));
    QByteArray bytes;
    try {
        TZipArchive zip(zipPath, TSettings::GetZipPassword(), TSettings::ZipLimits());
        if (!zip.Contains(entry))
            throw Exception(Format("File %s does not exist in zip", entry));
        try {
            bytes = zip.Read(entry);
        } catch (const EZipError &e) {
            // Raised as a plain Exception, so the outer EZipError handler does not catch it again
            // and report a read error as a corrupt archive.
            throw Exception(Format("Error %d unzipping file %s", e.Code(), zipPath));
        }
    } catch (const EZipError &e) {
        throw Exception(Format("Downloaded zipfile %s is corrupt: %s", zipPath, e.Message()));
    }
    // An entry without content is treated like a missing one.
    if (bytes.isEmpty())
        throw Exception(Format("File %s does not exist in zip", entry));
    pugi::xml_document doc;
    try {
        // Only whether parsing succeeds matters; the document is dropped when the method returns.
        TSettings::ParseDocument(doc, bytes);
    } catch (const std::exception &) {
        throw ApplicationException(Format("%s.TestFile: Error loading xml File %s", kClass, entry));
    }
}

void TSettingFileOnlineUpdater::ExtractXml(const QString &fileName)
{
    const QString entry = withExtension(fileName, QStringLiteral(".xml"));
    TZipArchive zip(QDir(m_updateDir).filePath(fileName), TSettings::GetZipPassword());
    zip.ExtractTo(entry, QDir(m_updateDir).filePath(entry));
}

} // namespace pelvaro
