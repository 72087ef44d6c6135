/*
 * Prints an order confirmation on the default printer. The station settings choose the report and
 * the number of copies; the report then prepares the printer and draws itself through a painter.
 * Every failure is raised to the caller, and once painting has been attempted the printer service
 * is told as well.
 */
#include "uauftragsbestaetigungsprinterkiosk.h"

#include "uprinterservice.h"
#include "urptauftragsbestaetigung.h"
#include "business/settings/uapplicationsettings.h"
#include "business/settings/ukioskusersettings.h"
#include "system/image/uimagepixels.h"
#include "system/uexception.h"

#include <QDir>
#include <QPainter>
#include <QPrinter>

namespace pelvaro {

void TAuftragsBestaetigungsPrinterKiosk::Print(const TAuftrag &auftrag)
{
    const auto *user = dynamic_cast<const TKioskUserSettings *>(&TApplicationSettings::Instance().UserSettings());
    if (!user)
        throw Exception(QStringLiteral("No station settings for the order confirmation"));
    const TKioskAuftragsbestaetigungSettings &settings = user->Auftragsbestaetigung;
    // Returns before a report is built or a printer is looked up, so zero copies need neither logo
    // nor default printer.
    if (settings.Copies <= 0)
        return;

    std::unique_ptr<TRptAuftragsBestaetigung> report;
    if (settings.Format == 1) {
        report = std::make_unique<TRptAuftragsbestaetigungBonKiosk>();
    } else {
        auto a4 = std::make_unique<TRptAuftragsBestaetigungKiosk>();
        a4->Barcode = user->Barcode;
        const QString logo = QDir(TApplicationSettings::GetApplicationDirectory())
                                 .filePath(QStringLiteral("skin/logo_lieferschein.jpg"));
        // An unreadable logo stops the A4 confirmation; the message is extended with the path.
        try {
            a4->Logo = ImageLibrary::ReadPicturePixels(logo);
        } catch (const std::exception &e) {
            throw Exception(Format("Logo %s kann nicht gelesen werden: %s", logo, ExceptionMessage(e)));
        }
        report = std::move(a4);
    }
    // The order is set last, after the barcode setting and logo are in place.
    report->SetAuftrag(auftrag);

    IPrinterService &printers = Services::Printers();
    const QString queue = printers.DefaultQueue();
    if (queue.isEmpty())
        throw Exception(QStringLiteral("Es ist kein Standarddrucker eingerichtet."));
    std::unique_ptr<QPrinter> printer = printers.CreatePrinter(queue);
    // Runs before the painter begins, since page settings must be fixed by then. A document name
    // set by the report is kept; the default fills in only an empty one.
    report->PreparePrinter(*printer);
    printer->setDocName(printer->docName().isEmpty() ? QStringLiteral("Auftragsbestätigung") : printer->docName());
    printer->setCopyCount(settings.Copies);
    try {
        QPainter painter;
        if (!painter.begin(printer.get()))
            throw Exception(Format("Drucker %s kann nicht drucken: %s", queue, printers.FailureReasonText(*printer)));
        try {
            report->Render(painter, *printer);
        } catch (...) {
            // Aborting before end keeps a partly drawn confirmation from being finished as a
            // normal job. The rethrown exception then reaches the outer handler, which reports the
            // failure to the printer service.
            printer->abort();
            painter.end();
            throw;
        }
        if (!painter.end())
            throw Exception(Format("Druckauftrag auf %s fehlgeschlagen: %s", queue, printers.FailureReasonText(*printer)));
        // Still inside the try, so an exception from here is also reported through JobFailed.
        printers.JobEnded(*printer);
    } catch (...) {
        printers.JobFailed(*printer);
        throw;
    }
}

} // namespace pelvaro
