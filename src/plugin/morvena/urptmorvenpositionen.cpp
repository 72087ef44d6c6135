#include "urptmorvenpositionen.h"

#include "business/printing/uprinterservice.h"
#include "gui/ukioskdialog.h"
#include "gui/umessagedlg.h"
#include "system/platform/uplatform.h"
#include "system/uexception.h"
#include "system/ulogfile.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollArea>
#include <QVBoxLayout>

#include <map>
#include <tuple>

namespace pelvaro {

namespace {

// Millimetres of the page in the painter's device units.
double Mm(const QPaintDevice &device, double mm)
{
    return mm / 25.4 * device.logicalDpiY();
}

// Paints the report onto a painter whose device is an A4 page (or a picture of
// one); calls newPage between pages.
template <typename NewPage>
void PaintReport(QPainter &p, const QPaintDevice &device, const TRptMorvenPositionen &report, NewPage newPage)
{
    const double margin = Mm(device, 10);
    const double width = device.width() - 2 * margin;
    const double bottom = device.height() - margin;
    QFont title(QStringLiteral("Tahoma"));
    title.setPixelSize(static_cast<int>(Mm(device, 14 * 0.3528)));
    QFont body(QStringLiteral("Tahoma"));
    body.setPixelSize(static_cast<int>(Mm(device, 10 * 0.3528)));
    QFont bold = body;
    bold.setBold(true);

    const double col[] = {0, width * 0.22, width * 0.44, width * 0.58};
    const double lineHeight = Mm(device, 6);
    auto header = [&](double &y) {
        p.setFont(bold);
        const char *const captions[] = {"Format", "Oberfläche", "Anzahl", "Dateiname"};
        for (int i = 0; i < 4; ++i) {
            const QRectF cell(margin + col[i], y, (i < 3 ? col[i + 1] - col[i] : width - col[i]) - Mm(device, 2),
                              lineHeight);
            p.drawText(cell, (i == 2 ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter,
                       QString::fromUtf8(captions[i]));
        }
        y += lineHeight;
        p.drawLine(QPointF(margin, y), QPointF(margin + width, y));
        y += Mm(device, 1.5);
    };

    double y = margin;
    p.setFont(title);
    const double titleHeight = Mm(device, 8);
    p.drawText(QRectF(margin, y, width, titleHeight), Qt::AlignLeft | Qt::AlignVCenter, TRptMorvenPositionen::Title());
    y += titleHeight * 1.5;
    p.drawText(QRectF(margin, y, width * 0.6, titleHeight), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Auftrag: ") + report.AuftragName());
    p.drawText(QRectF(margin + width * 0.6, y, width * 0.4, titleHeight), Qt::AlignRight | Qt::AlignVCenter,
               QStringLiteral("Datum: ") + report.Datum());
    y += titleHeight * 1.5;
    header(y);
    p.setFont(body);
    for (const TRptMorvenPositionen::Row &row : report.Rows()) {
        if (y + lineHeight > bottom) {
            if (!newPage())
                return;
            y = margin;
            header(y);
            p.setFont(body);
        }
        const QString texts[] = {row.Format, row.Oberflaeche, QString::number(row.Anzahl), row.Dateiname};
        for (int i = 0; i < 4; ++i) {
            const QRectF cell(margin + col[i], y, (i < 3 ? col[i + 1] - col[i] : width - col[i]) - Mm(device, 2),
                              lineHeight);
            const QString shown = p.fontMetrics().elidedText(texts[i], Qt::ElideMiddle, static_cast<int>(cell.width()));
            p.drawText(cell, (i == 2 ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter, shown);
        }
        y += lineHeight;
    }
}

} // namespace

void TRptMorvenPositionen::Fill(const QString &orderName,
                                const std::vector<std::unique_ptr<TMorvenPosition>> &positions)
{
    m_name = orderName;
    m_date = QLocale::c().toString(Services::Now(), QStringLiteral("dd.MM.yyyy hh:mm"));
    std::map<std::tuple<QString, QString, QString>, int> sums;
    for (const auto &position : positions) {
        const auto key = std::make_tuple(position->FormatName, position->Oberflaeche->GetCaption(),
                                         QFileInfo(position->SourcePath).fileName());
        sums[key] += position->Anzahl;
    }
    m_rows.clear();
    for (const auto &[key, count] : sums)
        m_rows.push_back(Row{std::get<0>(key), std::get<1>(key), count, std::get<2>(key)});
}

bool TRptMorvenPositionen::Print(QPagedPaintDevice &device) const
{
    device.setPageSize(QPageSize(QPageSize::A4));
    device.setPageOrientation(QPageLayout::Portrait);
    device.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    QPainter painter;
    if (!painter.begin(&device))
        return false;
    PaintReport(painter, device, *this, [&] { return device.newPage(); });
    painter.end();
    return true;
}

void TRptMorvenPositionen::SaveToPdf(const QString &fileName) const
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw EInOutError(Format("Cannot write %s: %s", fileName, file.errorString()));
    {
        QPdfWriter writer(&file);
        writer.setResolution(300);
        writer.setTitle(Title());
        if (!Print(writer))
            throw EInOutError(Format("Cannot paint %s", fileName));
    }
    if (!file.commit())
        throw EInOutError(Format("Cannot write %s: %s", fileName, file.errorString()));
}

void TRptMorvenPositionen::Preview(QWidget *parent) const
{
    TKioskDialog dialog(parent, Title());
    dialog.setObjectName(QStringLiteral("frmAuftragsprotokoll"));
    const QRect area = TKioskDialog::AreaFor(&dialog);

    // The first page as a picture fitting the screen's height; every page prints.
    const int pageHeight = qMax(400, area.height() - 3 * dialog.Look().minTouch - 4 * dialog.Look().gap);
    QImage page(qRound(pageHeight / 1.4142), pageHeight, QImage::Format_RGB32);
    page.fill(Qt::white);
    page.setDotsPerMeterX(qRound(page.width() / 0.210));
    page.setDotsPerMeterY(qRound(page.height() / 0.297));
    {
        QPainter painter(&page);
        PaintReport(painter, page, *this, [] { return false; });
    }
    auto *picture = new QLabel;
    picture->setObjectName(QStringLiteral("imgSeite"));
    picture->setPixmap(QPixmap::fromImage(page));
    auto *scroll = new QScrollArea;
    scroll->setWidget(picture);
    scroll->setAlignment(Qt::AlignCenter);
    dialog.Body()->addWidget(scroll);
    QPushButton *print = dialog.AddButton(QStringLiteral("Drucken"), KioskLook::TColourRole::Primary,
                                          QStringLiteral("btnDrucken"));
    QPushButton *close = dialog.AddButton(QStringLiteral("Schließen"), KioskLook::TColourRole::Neutral,
                                          QStringLiteral("btnSchliessen"));
    dialog.EvenButtonWidths();
    QObject::connect(close, &QPushButton::clicked, &dialog, &QDialog::reject);
    QObject::connect(print, &QPushButton::clicked, &dialog, [this, &dialog] {
        try {
            IPrinterService &printers = Services::Printers();
            std::unique_ptr<QPrinter> printer = printers.CreatePrinter(printers.DefaultQueue());
            if (!printer || !Print(*printer))
                throw Exception(QStringLiteral("Printer not ready"));
            printers.JobEnded(*printer);
            dialog.accept();
        } catch (const std::exception &e) {
            LogError(QStringLiteral("Protocol not printed: ") + ExceptionMessage(e));
            MessageDlg(QStringLiteral("Das Auftragsprotokoll konnte nicht gedruckt werden.\r\n") + ExceptionMessage(e),
                       TMsgDlgType::Error, mbOK);
        }
    });
    dialog.resize(qMin(area.width(), page.width() + 6 * dialog.Look().gap), area.height());
    dialog.exec();
}

} // namespace pelvaro
