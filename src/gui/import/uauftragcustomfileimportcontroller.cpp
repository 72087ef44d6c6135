/*
 * Runs the file import of an order behind a status window and afterwards stores thumbnails for its
 * system lines. Execute hands the temp folder and the known digests to an importer, shows its
 * progress and turns its list of errors into one warning and an exception. Only a run without
 * errors goes on to SaveSystemThumbnails. The public fields are read during Execute, so they have
 * to be set before it.
 */
#include "uauftragcustomfileimportcontroller.h"

#include "business/import/uauftragpositionfileimporter.h"
#include "business/order/uauftrag.h"
#include "business/order/uauftragpositionbild.h"
#include "business/settings/uapplicationsettings.h"
#include "gui/ufrmstatus.h"
#include "gui/umessagedlg.h"
#include "system/files/ufiletools.h"
#include "system/uexception.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <cmath>

namespace pelvaro {

IAuftragImportTiles::~IAuftragImportTiles() = default;

TAuftragCustomFileImportController::TAuftragCustomFileImportController(QWidget *statusParent)
    : m_status(std::make_unique<TFrmStatus>(statusParent))
{
    m_status->hide();
}

// Defaulted here and not in the header, because deleting the status window through the unique_ptr
// needs the complete type, which the header only declares.
TAuftragCustomFileImportController::~TAuftragCustomFileImportController() = default;

void TAuftragCustomFileImportController::Execute(IAuftragImportTiles *tiles, TAuftrag &order, int progressStart)
{
    const int waiting = TAuftragPositionFileImporter::GetPendingCount(order);
    // With nothing waiting the whole run is left out, the thumbnails of system lines included.
    if (waiting == 0)
        return;
    m_progressStart = progressStart;
    m_statusShown = false;
    TAuftragPositionFileImporter importer;
    importer.TempDirectory = TempDirectory;
    for (auto known = KnownDigests.cbegin(); known != KnownDigests.cend(); ++known)
        importer.AddKnownDigest(known.key(), known.value());
    // Hides the status window on every way out, also when ReportErrors or the thumbnails throw.
    struct Hide
    {
        TFrmStatus *status;
        ~Hide() { status->hide(); }
    } hide{m_status.get()};
    // A single file is imported without a window; the progress calls below then work on the hidden
    // one.
    if (waiting > 1) {
        m_status->SetTitle(QStringLiteral("Dateien importieren"));
        m_status->SetStatusText(QString());
        m_status->SetProgress(progressStart);
        m_status->show();
        // repaint draws at once. The import blocks the event loop, so a queued update would not
        // show in time.
        m_status->repaint();
        m_statusShown = true;
    }
    importer.OnProgress = [this](TAuftragPositionFileImporter *i) {
        m_status->SetStatusText(i->CurrentFileName());
        // The importer's own 0 to 100 percent is fitted into what progressStart leaves over: with
        // a start of 70 and the importer at 50 the bar shows 70 + 0.5 * 30 = 85.
        m_status->SetProgress(m_progressStart
                              + int(std::nearbyint(i->Progress() / 100.0 * (100 - m_progressStart))));
        m_status->repaint();
    };
    TAuftragFilenameNummernkreis &counter =
        Counter ? *Counter : TApplicationSettings::Instance().AuftragFilenameNummernkreis;
    importer.Execute(order, counter);

    if (!importer.Errors().empty()) {
        // The guard above would hide the window only after the warning has been answered, so it is
        // hidden here first.
        m_status->hide();
        ReportErrors(importer.Errors());
    }

    m_status->SetStatusText(QStringLiteral("Thumbnails speichern"));
    const QString temp = TempDirectory.isEmpty() ? TApplicationSettings::Instance().GetTempDirectory() : TempDirectory;
    SaveSystemThumbnails(tiles, temp);
}

void TAuftragCustomFileImportController::ReportErrors(const std::vector<TAuftragPositionFileImportError> &errors)
{
    QStringList lines;
    for (const TAuftragPositionFileImportError &e : errors)
        lines << (e.Reason.isEmpty() ? e.FileName : e.FileName + QStringLiteral(" (") + e.Reason + u')');
    MessageDlg(QStringLiteral("Die folgende benötigte Datei(en) sind nicht mehr vorhanden. Bitte stellen Sie "
                              "sicher, dass diese wieder zur Verfügung stehen bevor Sie fortfahren.\r\n\r\n")
                   + lines.join(QStringLiteral("\r\n")),
               TMsgDlgType::Warning, mbOK);
    throw EAbort(QStringLiteral("Some Files were missing"));
}

void TAuftragCustomFileImportController::SaveSystemThumbnails(IAuftragImportTiles *tiles, const QString &tempFolder)
{
    if (!tiles)
        return;
    const QString folder = QDir(tempFolder).filePath(QStringLiteral("thumbs")) + u'/';
    for (int i = 0; i < tiles->ImportTileCount(); ++i) {
        const TAuftragPositionBild *line = tiles->ImportTileLine(i);
        if (!line || !line->SystemPosition)
            continue;
        if (!QFileInfo(folder).isDir()) {
            try {
                // A failure is not passed on from here, because the check that follows decides: if
                // the folder exists by then all is well, otherwise one exception names it.
                TFileTools::ForceDirectories(folder);
            } catch (const std::exception &) {
            }
            if (!QFileInfo(folder).isDir())
                throw Exception(Format("Could not create directory %s", folder));
        }
        const QString name = QFileInfo(line->Filename).completeBaseName() + QStringLiteral(".jpg");
        // QSaveFile replaces the target only on commit, so a failed write leaves no half-written
        // thumbnail under the final name.
        QSaveFile file(folder + name);
        // JPEG has no transparency, so the picture is brought to plain RGB first.
        const QImage picture = tiles->ImportTilePicture(i).convertToFormat(QImage::Format_RGB888);
        if (!file.open(QIODevice::WriteOnly) || !picture.save(&file, "JPEG") || !file.commit())
            throw EInOutError(Format("Cannot save thumbnail %s: %s", folder + name, file.errorString()));
    }
}

} // namespace pelvaro
