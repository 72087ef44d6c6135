#pragma once

// The report preview of the station: a framed kiosk dialog that shows the pages
// of a report (drawn by the report's paint function) and prints them through
// the station's printer service on "Drucken". A print that fails, or a station
// without a default printer, is a message on the screen and in the log, and the
// preview stays open; a job handed to the printer closes it.

#include "gui/ukioskdialog.h"

#include <functional>

class QPagedPaintDevice;
class QPrintPreviewWidget;
class QPrinter;
class QPushButton;

namespace pelvaro {

class TFrmReportPreview : public TKioskDialog
{
    Q_OBJECT
public:
    using TPaint = std::function<void(QPagedPaintDevice &device)>;

    TFrmReportPreview(QWidget *parent, const QString &title, TPaint paint);
    ~TFrmReportPreview() override;

    // Shows the preview modally (or hands it to the test handler).
    int Execute();
    // Prints on the default queue of Services::Printers(); true when the job went
    // to the printer. Failures are shown and logged.
    bool Print();
    int PageCount() const;

    // Tests drive the preview instead of a modal loop; nullptr restores exec().
    static void SetHandler(std::function<int(TFrmReportPreview &)> handler);

    QPushButton *btnPrint = nullptr;
    QPushButton *btnClose = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    TPaint m_paint;
    std::unique_ptr<QPrinter> m_previewPrinter;
    QPrintPreviewWidget *m_preview = nullptr;
};

} // namespace pelvaro
