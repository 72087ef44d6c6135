/*
 * Shows a report on screen and prints it on the default queue, using one paint callback for both.
 * The preview calls the callback through paintRequested with its own printer, while Print obtains
 * a fresh one from the printer service. Execute runs the dialog, or a handler set for the whole
 * process in its place.
 */
#include "ufrmreportpreview.h"

#include "business/printing/uprinterservice.h"
#include "gui/umessagedlg.h"
#include "system/uexception.h"
#include "system/uexceptionhandler.h"
#include "system/ulogfile.h"

#include <QMutex>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace pelvaro {

namespace {
// Guards g_handler, which is shared by all previews.
QMutex g_mutex;
std::function<int(TFrmReportPreview &)> g_handler;
} // namespace

TFrmReportPreview::TFrmReportPreview(QWidget *parent, const QString &title, TPaint paint)
    : TKioskDialog(parent, title), m_paint(std::move(paint))
{
    setObjectName(QStringLiteral("FrmReportPreview"));
    m_previewPrinter = std::make_unique<QPrinter>(QPrinter::ScreenResolution);
    m_previewPrinter->setOutputFormat(QPrinter::PdfFormat);
    m_preview = new QPrintPreviewWidget(m_previewPrinter.get(), this);
    m_preview->setObjectName(QStringLiteral("Preview"));
    m_preview->setZoomMode(QPrintPreviewWidget::FitToWidth);
    connect(m_preview, &QPrintPreviewWidget::paintRequested, this, [this](QPrinter *printer) {
        // An exception must not travel out of a slot through Qt's signal code, and m_paint may
        // throw.
        RunGuarded([&] {
            if (m_paint)
                m_paint(*printer);
        });
    });
    Body()->addWidget(m_preview, 1);
    btnPrint = AddButton(QStringLiteral("Drucken"), KioskLook::TColourRole::Primary, QStringLiteral("btnPrint"));
    btnClose = AddButton(QStringLiteral("Schließen"), KioskLook::TColourRole::Danger, QStringLiteral("btnClose"));
    EvenButtonWidths();
    // The dialog closes after a successful print; after a failure it stays open for another try.
    connect(btnPrint, &QPushButton::clicked, this, [this] {
        if (Print())
            accept();
    });
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    // This makes the widget request the pages, so the signal has to be connected before.
    m_preview->updatePreview();
}

TFrmReportPreview::~TFrmReportPreview() = default;

void TFrmReportPreview::showEvent(QShowEvent *event)
{
    const QRect area = AreaFor(this);
    resize(std::min(1200, area.width() - 2 * KioskLook::SpaceL), area.height() - 2 * KioskLook::SpaceL);
    TKioskDialog::showEvent(event);
}

int TFrmReportPreview::PageCount() const
{
    return m_preview->pageCount();
}

bool TFrmReportPreview::Print()
{
    // Declared outside the try so that the log line can name the queue; it is still empty if the
    // failure came before one was found.
    QString queue;
    try {
        IPrinterService &printers = Services::Printers();
        queue = printers.DefaultQueue();
        if (queue.isEmpty())
            throw Exception(QStringLiteral("Es ist kein Standarddrucker eingerichtet."));
        std::unique_ptr<QPrinter> printer = printers.CreatePrinter(queue);
        try {
            m_paint(*printer);
            printers.JobEnded(*printer);
        } catch (...) {
            // Reports the failed job while the printer still exists, then passes the exception on
            // to the outer catch for the log and the message.
            printers.JobFailed(*printer);
            throw;
        }
        LogInfo(Format("Report \"%s\" printed on %s", Title(), queue));
        return true;
    } catch (const std::exception &e) {
        const QString reason = PrintFailureText(e);
        LogError(Format("Report \"%s\" not printed%s: %s", Title(),
                        queue.isEmpty() ? QString() : QStringLiteral(" on ") + queue, reason));
        MessageDlg(QStringLiteral("Der Druck ist fehlgeschlagen:\n") + reason, TMsgDlgType::Error, mbOK);
        return false;
    }
}

int TFrmReportPreview::Execute()
{
    std::function<int(TFrmReportPreview &)> handler;
    {
        QMutexLocker lock(&g_mutex);
        // Copied under the lock and called after its release, so a handler may itself call
        // SetHandler without a deadlock.
        handler = g_handler;
    }
    if (handler)
        return handler(*this);
    return exec();
}

// An empty function brings back the normal exec in Execute.
void TFrmReportPreview::SetHandler(std::function<int(TFrmReportPreview &)> handler)
{
    QMutexLocker lock(&g_mutex);
    g_handler = std::move(handler);
}

} // namespace pelvaro
