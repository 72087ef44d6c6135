/*
 * Deletes archived orders that are older than the configured number of days. The short Clean reads
 * the settings and passes them to the long one, which goes through the archive folders one by one.
 * Each archive is imported to learn its id, and its folder is deleted only if that id lies before
 * the limit and the order is no longer in the queue.
 */
#include "uauftragarchivcleaner.h"

#include "uauftragarchiv.h"
#include "uauftragimporter.h"
#include "uauftragqueue.h"
#include "business/order/uauftrag.h"
#include "business/settings/uapplicationsettings.h"
#include "business/settings/ukioskusersettings.h"
#include "system/files/ufiletools.h"
#include "system/uplatform.h"
#include "system/uexception.h"
#include "system/ulogfile.h"

#include <QDir>
#include <QFileInfo>

namespace pelvaro {

void TAuftragArchivCleaner::UserSettings(bool &active, int &keepDays, QString &archivDirectory)
{
    // The outputs are reset first, so user settings of another type leave cleaning switched off.
    active = false;
    keepDays = 0;
    archivDirectory.clear();
    const auto *user = dynamic_cast<const TKioskUserSettings *>(&TApplicationSettings::Instance().UserSettings());
    if (!user)
        return;
    active = user->Archiv.Active;
    keepDays = user->Archiv.KeepDays;
    if (!user->Archiv.Directory.trimmed().isEmpty())
        archivDirectory = TAuftragArchiv::ConfiguredDirectory();
}

void TAuftragArchivCleaner::Clean(TProgressCallback progress)
{
    bool active = false;
    int keepDays = 0;
    QString dir;
    UserSettings(active, keepDays, dir);
    Clean(active, keepDays, dir, std::move(progress));
}

void TAuftragArchivCleaner::Clean(bool active, int keepDays, const QString &archivDirectory,
                                  TProgressCallback progress, QDate today)
{
    Progress = 0;
    // Zero days means keep everything, not delete everything. The directory test also keeps
    // ListFolders from raising an error for a missing folder.
    if (!active || keepDays == 0 || archivDirectory.isEmpty() || !QFileInfo(archivDirectory).isDir())
        return;
    if (!today.isValid())
        today = Services::Now().date();
    // The limit is midnight at the start of the day: on the 31st with 30 days it is 00:00 on the
    // 1st of that month.
    const QDateTime compare(today.addDays(-keepDays), QTime(0, 0, 0));
    const QString compareText = compare.toString(QStringLiteral("yyyyMMddHHmmss"));
    LogInfo(QStringLiteral("ArchivCleaner CompareDate ") + compareText);

    TAuftragQueue queue;
    const QStringList folders = TAuftragArchiv::ListFolders(archivDirectory);
    // Only this folder's content may go, whatever else the station registered.
    TFileTools::AddDeletableRoot(archivDirectory);
    const qsizetype count = folders.size();
    for (qsizetype k = 0; k < count; ++k) {
        const QString &folder = folders.at(k);
        const QString zipPath = TAuftragArchiv::ZipPathOf(archivDirectory, folder);
        if (!QFileInfo(zipPath).isFile()) {
            LogError(Format("Archiv %s übersprungen: %s fehlt", folder, zipPath));
        } else {
            LogDebug(QStringLiteral("Importieren von Archiv ") + folder);
            TAuftrag auftrag;
            bool read = false;
            try {
                TAuftragImporter().Import(zipPath, auftrag, {}, false);
                read = true;
            } catch (const EAbort &) {
                // An abort ends the whole run, while other errors only skip this archive, which
                // then stays on disk.
                throw;
            } catch (const std::exception &e) {
                LogError(Format("Archiv %s übersprungen: %s", folder, ExceptionMessage(e)));
            }
            // Comparing texts gives the order in time as long as the id has the limit's 14-digit
            // form, from year down to second. An id equal to the limit is kept.
            if (read && auftrag.ArchivId < compareText) {
                if (queue.Contains(auftrag.ArchivId)) {
                    LogWarning(QStringLiteral("Archiv ") + folder
                               + QStringLiteral(" nicht löschen, da noch in der Queue enthalten"));
                } else {
                    LogInfo(QStringLiteral("Löschen von Archiv ") + folder);
                    if (!TFileTools::DeleteDirectory(QDir(archivDirectory).filePath(folder))) {
                        LogError(QStringLiteral("Fehler beim Löschen von ") + folder);
                        // Thrown outside the try block above, so a failed deletion ends the run
                        // and the remaining folders are not touched.
                        throw EAbort(QStringLiteral("Error occured"));
                    }
                }
            }
        }
        // Skipped folders count too, so the value reaches 100 after the last one.
        Progress = TAuftragArchiv::Percent(k + 1, count);
        if (progress)
            progress(*this);
    }
}

} // namespace pelvaro
