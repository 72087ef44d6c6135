/*
 * Prints picture lines one after another, each as its own job on the print queue set up for its
 * size. For each line Print calls SelectPrinter, then WaitForPrinter, then PrintFile; the last two
 * work on the queue name the first leaves in m_queue, so the order matters. Failures end the whole
 * run and reach the caller only as a status.
 */
#include "uauftragprinterwindows.h"

#include "uprinterservice.h"
#include "business/order/uauftragpositionbild.h"
#include "business/settings/ukioskusersettings.h"
#include "system/uplatform.h"
#include "system/uexception.h"
#include "system/ulogfile.h"

#include <QPainter>
#include <QPrinter>

#include <cmath>

namespace pelvaro {

void TAuftragPrinterWindows::Print()
{
    try {
        for (TAuftragPositionBild *line : Positions) {
            // Only the copies still due are printed: 5 ordered and 2 noted leave 3. They go out as
            // one job, so they are noted together and only once PrintFile has returned.
            const int done = Journal ? Journal->Printed(*line) : 0;
            const int copies = line->Anzahl - done;
            if (copies <= 0)
                continue;
            SelectPrinter(line->Breite, line->Hoehe);
            WaitForPrinter();
            PrintFile(line->GetFileName(), copies);
            if (Journal)
                Journal->AddPrinted(*line, copies);
        }
        SetStatus(stDone);
    } catch (const std::exception &e) {
        HandleException(e);
    }
    // Reached after success and failure alike, since HandleException does not raise; no queue
    // stays selected between runs.
    LogInfo(QStringLiteral("Printer wieder zurücksetzen"));
    m_queue.clear();
}

void TAuftragPrinterWindows::SelectPrinter(int width, int height)
{
    QString name;
    Settings().GetPrinterName(width, height, name);
    if (name.isEmpty()) {
        // The specific status is set before the abort, because Print's handler then adds its own
        // final status.
        SetStatus(stNoPrinter, QStringLiteral("%1x%2").arg(width).arg(height));
        throw EAbort(QStringLiteral("No printer for format specified"));
    }
    const QString queue = Services::Printers().FindQueue(name);
    if (queue.isEmpty()) {
        SetStatus(stPrinterNotFound, name);
        throw EAbort(QStringLiteral("Printer not found"));
    }
    m_queue = queue;
    SetStatus(stPrinterSelected, queue);
}

int TAuftragPrinterWindows::GetJobCount()
{
    return Services::Printers().JobCount(m_queue);
}

// Waits while the queue holds Count jobs or more; a Count of 0 turns waiting off. There is no
// overall time limit, so the wait ends when the queue shrinks or something raises.
void TAuftragPrinterWindows::WaitForPrinter()
{
    const TKioskDirektDruckUserSettings &settings = Settings();
    if (settings.Count == 0)
        return;
    int tries = 0;
    try {
        for (int jobs = GetJobCount(); jobs >= settings.Count; jobs = GetJobCount()) {
            ++tries;
            // With Retries = 3, three passes report waiting and sleep; the fourth reports busy,
            // restarts the count and asks for the job count again at once.
            if (tries > settings.Retries) {
                SetStatus(stBusy);
                tries = 0;
                continue;
            }
            SetStatus(stWaiting, QString::number(jobs));
            Services::Sleep(settings.Interval * 1000);
        }
    } catch (...) {
        // The ready status closes the wait on failure too, before the exception goes on to Print.
        SetStatus(stReady);
        throw;
    }
    SetStatus(stReady);
}

void TAuftragPrinterWindows::PrintFile(const QString &imageFile, int copies)
{
    LogInfo(QStringLiteral("PrintFile: ") + imageFile);
    SetStatus(stPrintImage, imageFile);
    const QSize size = PictureSize(imageFile);
    std::unique_ptr<QPrinter> printer = Services::Printers().CreatePrinter(m_queue);
    // The orientation must be set before the page size is read, because it swaps the printer's
    // width and height. A square picture is printed in landscape.
    printer->setPageOrientation(size.width() < size.height() ? QPageLayout::Portrait : QPageLayout::Landscape);
    const int pageWidth = printer->width();
    const int pageHeight = printer->height();
    LogInfo(Format("Bild vor Seitenverhältnis: %d, %d", size.width(), size.height()));
    LogInfo(Format("Seite: %d, %d", pageWidth, pageHeight));
    const QImage image = FitImageToPage(imageFile, pageWidth, pageHeight);
    LogInfo(Format("Bild nach Seitenverhältnis: %d, %d", image.width(), image.height()));
    int drawWidth = pageWidth;
    int drawHeight = pageHeight;
    // The crop matches the page only to two decimals, so the remaining difference is taken off one
    // side instead of stretching the picture. On a page of 1000 x 1500 a picture of 1000 x 1505 is
    // drawn 997 wide and 1500 high.
    if (double(image.height()) / image.width() > double(pageHeight) / pageWidth)
        drawWidth = int(std::lround(double(pageHeight) * image.width() / image.height()));
    else
        drawHeight = int(std::lround(double(pageWidth) * image.height() / image.width()));
    LogInfo(Format("Bild auf Seite: %d, %d", drawWidth, drawHeight));
    // The copy count must be set before painter.begin opens the job.
    printer->setCopyCount(copies);
    IPrinterService &printers = Services::Printers();
    try {
        QPainter painter;
        if (!painter.begin(printer.get()))
            throw Exception(Format("Drucker %s kann nicht drucken: %s", m_queue, printers.FailureReasonText(*printer)));
        DrawBitmap(painter, QRect(0, 0, drawWidth, drawHeight), image.convertToFormat(QImage::Format_RGB888));
        // Ended explicitly, because the destructor of the painter could not report that the job
        // failed.
        if (!painter.end())
            throw Exception(Format("Druckauftrag auf %s fehlgeschlagen: %s", m_queue, printers.FailureReasonText(*printer)));
        printers.JobEnded(*printer);
    } catch (...) {
        printers.JobFailed(*printer);
        throw;
    }
}

void TAuftragPrinterWindows::DrawBitmap(QPainter &canvas, const QRect &rect, const QImage &bitmap)
{
    canvas.drawImage(rect, bitmap, bitmap.rect());
}

} // namespace pelvaro
