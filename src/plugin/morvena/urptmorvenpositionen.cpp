/*
 * Sums an order's positions into rows and paints them as an A4 report. Fill stores the name, date
 * and rows that the output methods read, so it has to run first; without it a page shows only
 * title and captions. PaintReport does the whole layout: Print runs it on a paged device, Pages on
 * pictures. SaveToPdf and PrintOnDefaultPrinter go through Print, while Preview shows the result
 * of Pages and prints through PrintOnDefaultPrinter.
 */
#include "urptmorvenpositionen.h"

#include "business/printing/uprinterservice.h"
#include "gui/ukioskdialog.h"
#include "gui/umessagedlg.h"
#include "gui/utouchscrolling.h"
#include "system/uplatform.h"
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
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <map>
#include <tuple>

namespace pelvaro {

namespace {

// Millimetres of the page in the painter's device units.
double Mm(const QPaintDevice &device, double mm)
{
    // Only the vertical resolution is used, also for horizontal measures, so a device needs the
    // same resolution both ways. At 300 dpi, 10 mm give about 118 units.
    return mm / 25.4 * device.logicalDpiY();
}

// The texts' heights on paper: 16 pt title, 12 pt rows.
constexpr double kTitleMm = 16 * 0.3528;
constexpr double kBodyMm = 12 * 0.3528;
constexpr double kPageMm = 297;
// Text on screen is readable from this pixel size.
constexpr int kReadablePx = 18;

// A blank page picture of that height whose resolution makes it an A4 page.
QImage BlankPage(int pageHeight)
{
    // A4's sides stand at 1 to the square root of 2: a height of 1262 gives a width of 892.
    QImage page(qRound(pageHeight / 1.4142), pageHeight, QImage::Format_RGB32);
    // A new QImage's pixels are uninitialised, and the report paints no background of its own.
    page.fill(Qt::white);
    page.setDotsPerMeterX(qRound(page.width() / 0.210));
    page.setDotsPerMeterY(qRound(page.height() / 0.297));
    return page;
}

// Paints the report onto a painter whose device is an A4 page (or a picture of
// one); calls newPage between pages. False when a new page could not be begun.
template <typename NewPage>
bool PaintReport(QPainter &p, const QPaintDevice &device, const TRptMorvenPositionen &report, NewPage newPage)
{
    const double margin = Mm(device, 10);
    // The margin is kept here, so the device has to offer the whole sheet; margins of its own
    // would add to these 10 mm.
    const double width = device.width() - 2 * margin;
    const double bottom = device.height() - margin;
    QFont title(QStringLiteral("Tahoma"));
    // Pixel sizes tie the text to the same units as the layout. The cast cuts the fraction off: at
    // 300 dpi the title gets 66 and the rows 50.
    title.setPixelSize(static_cast<int>(Mm(device, kTitleMm)));
    QFont body(QStringLiteral("Tahoma"));
    body.setPixelSize(static_cast<int>(Mm(device, kBodyMm)));
    QFont bold = body;
    bold.setBold(true);

    // Left edges as shares of the width: on 190 mm they lie at 0, 41.8, 83.6 and 110.2 mm, and the
    // file name gets the remaining 79.8 mm.
    const double col[] = {0, width * 0.22, width * 0.44, width * 0.58};
    const double lineHeight = Mm(device, 7);
    // Moves y below the rule and leaves the bold font set, so the caller has to set the body font
    // again before painting rows.
    auto header = [&](double &y) {
        p.setFont(bold);
        const char *const captions[] = {"Format", "Oberfläche", "Anzahl", "Dateiname"};
        for (int i = 0; i < 4; ++i) {
            // The 2 mm taken off keep a column's text from touching the next, above all the
            // right-aligned count beside the file name.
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
    const double titleHeight = Mm(device, 9);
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
        // A page is begun only when a row is waiting for it, so no empty page follows the last
        // row. With rows of 7 mm ending at 287 mm, the first page starts them at 45.5 mm and holds
        // 34; later pages start at 18.5 mm and hold 38.
        if (y + lineHeight > bottom) {
            if (!newPage())
                return false;
            y = margin;
            header(y);
            p.setFont(body);
        }
        const QString texts[] = {row.Format, row.Oberflaeche, QString::number(row.Anzahl), row.Dateiname};
        for (int i = 0; i < 4; ++i) {
            const QRectF cell(margin + col[i], y, (i < 3 ? col[i + 1] - col[i] : width - col[i]) - Mm(device, 2),
                              lineHeight);
            // Shortened in the middle, so a long file name keeps its beginning and its extension.
            const QString shown = p.fontMetrics().elidedText(texts[i], Qt::ElideMiddle, static_cast<int>(cell.width()));
            p.drawText(cell, (i == 2 ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter, shown);
        }
        y += lineHeight;
    }
    return true;
}

} // namespace

// Replaces any earlier content. The positions and their Oberflaeche are dereferenced unchecked, so
// neither may be null.
void TRptMorvenPositionen::Fill(const QString &orderName,
                                const std::vector<std::unique_ptr<TMorvenPosition>> &positions)
{
    m_name = orderName;
    // The time is taken once here, so every later print, PDF or preview of this content carries
    // the same date.
    m_date = QLocale::c().toString(Services::Now(), QStringLiteral("dd.MM.yyyy hh:mm"));
    std::map<std::tuple<QString, QString, QString>, int> sums;
    for (const auto &position : positions) {
        // The folder is not part of the key: a/1.jpg with 2 and b/1.jpg with 3, alike in format
        // and surface, become one row with 5. The map's order also sorts the rows.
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
    // The page layout has to stand before the painter begins, because PaintReport measures the
    // device. It stays changed on the caller's device.
    device.setPageSize(QPageSize(QPageSize::A4));
    device.setPageOrientation(QPageLayout::Portrait);
    device.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    QPainter painter;
    if (!painter.begin(&device))
        return false;
    // The result is kept instead of returned at once, so the painter is also ended after a page
    // that could not be begun.
    const bool painted = PaintReport(painter, device, *this, [&] { return device.newPage(); });
    // A printer hands the job over when the painter ends.
    const bool ended = painter.end();
    return painted && ended;
}

void TRptMorvenPositionen::SaveToPdf(const QString &fileName) const
{
    // Nothing appears under fileName until commit; an exception before it discards the temporary
    // file and leaves an existing PDF as it was.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw EInOutError(Format("Cannot write %s: %s", fileName, file.errorString()));
    {
        // The writer lives in a block of its own so that it is gone before commit closes the file
        // it writes to.
        QPdfWriter writer(&file);
        writer.setResolution(300);
        writer.setTitle(Title());
        if (!Print(writer))
            throw EInOutError(Format("Cannot paint %s", fileName));
    }
    if (!file.commit())
        throw EInOutError(Format("Cannot write %s: %s", fileName, file.errorString()));
}

int TRptMorvenPositionen::BodyPixelSize(int pageHeight)
{
    const QImage page = BlankPage(pageHeight);
    // Has to cut off the fraction just as PaintReport does for the body font, or PreviewPageHeight
    // would judge another size than the one painted.
    return static_cast<int>(Mm(page, kBodyMm));
}

int TRptMorvenPositionen::PreviewPageHeight(int areaHeight, int touch, int gap)
{
    // The largest of three wins. Readable text needs 18 * 297 / 4.2336, cut to 1262. With touch 60
    // and gap 10, an area of 1080 leaves 780, so 1262 is taken; an area of 1920 leaves 1620, which
    // is taken.
    int height = std::max({400, areaHeight - 4 * touch - 6 * gap, int(kReadablePx * kPageMm / kBodyMm)});
    // Rounding of the picture's resolution may cost a pixel: the first height
    // that gives readable text.
    while (BodyPixelSize(height) < kReadablePx)
        ++height;
    return height;
}

void TRptMorvenPositionen::PrintOnDefaultPrinter() const
{
    IPrinterService &printers = Services::Printers();
    const QString queue = printers.DefaultQueue();
    if (queue.isEmpty())
        throw Exception(QStringLiteral("Es ist kein Drucker eingerichtet."));
    std::unique_ptr<QPrinter> printer = printers.CreatePrinter(queue);
    if (!printer)
        throw Exception(Format("Drucker %s ist nicht verfügbar.", queue));
    if (!Print(*printer)) {
        // The reason is asked for before JobFailed is told, while the printer is still as the
        // failed print left it.
        const QString reason = printers.FailureReasonText(*printer);
        printers.JobFailed(*printer);
        throw Exception(Format("Drucker %s kann nicht drucken: %s", queue, reason));
    }
    printers.JobEnded(*printer);
}

std::vector<QImage> TRptMorvenPositionen::Pages(int pageHeight) const
{
    const auto blank = [pageHeight] { return BlankPage(pageHeight); };
    // The measures come from a page of their own: the list of pages grows
    // while the report is painted.
    const QImage measure = blank();
    std::vector<QImage> pages{blank()};
    QPainter painter(&pages.back());
    PaintReport(painter, measure, *this, [&] {
        // The painter has to let go of its picture first: push_back may move the pictures in
        // memory while it still points at one.
        painter.end();
        pages.push_back(blank());
        return painter.begin(&pages.back());
    });
    painter.end();
    return pages;
}

void TRptMorvenPositionen::Preview(QWidget *parent) const
{
    TKioskDialog dialog(parent, Title());
    dialog.setObjectName(QStringLiteral("frmAuftragsprotokoll"));
    const QRect area = TKioskDialog::AreaFor(&dialog);

    // Each page as a picture fitting the screen's height, paged through with
    // the buttons below it; every page prints.
    const int touch = qMax(dialog.Look().minTouch, int(TKioskDialog::MinButtonHeight));
    const int pageHeight = PreviewPageHeight(area.height(), touch, dialog.Look().gap);
    const std::vector<QImage> pages = Pages(pageHeight);
    auto *picture = new QLabel;
    picture->setObjectName(QStringLiteral("imgSeite"));
    picture->setAlignment(Qt::AlignCenter);
    auto *scroll = new QScrollArea;
    scroll->setWidget(picture);
    scroll->setWidgetResizable(true);
    scroll->setAlignment(Qt::AlignCenter);
    // A page whose text is readable may be taller than the screen: a finger pulls it.
    EnableTouchScrolling(scroll);
    dialog.Body()->addWidget(scroll, 1);
    auto *paging = new QHBoxLayout;
    auto *previous = new QPushButton(QStringLiteral("Vorherige Seite"));
    previous->setObjectName(QStringLiteral("btnVorherigeSeite"));
    auto *next = new QPushButton(QStringLiteral("Nächste Seite"));
    next->setObjectName(QStringLiteral("btnNaechsteSeite"));
    auto *pageLabel = new QLabel;
    pageLabel->setObjectName(QStringLiteral("lblSeite"));
    pageLabel->setAlignment(Qt::AlignCenter);
    paging->addWidget(previous);
    paging->addWidget(pageLabel, 1);
    paging->addWidget(next);
    dialog.Body()->addLayout(paging);
    int shown = 0;
    // Clamps the index, so shown stays a valid page; Pages returns at least one, even for a report
    // without rows.
    const auto show = [&](int index) {
        shown = qBound(0, index, int(pages.size()) - 1);
        picture->setPixmap(QPixmap::fromImage(pages[std::size_t(shown)]));
        pageLabel->setText(QStringLiteral("Seite %1 von %2").arg(shown + 1).arg(pages.size()));
        previous->setEnabled(shown > 0);
        next->setEnabled(shown + 1 < int(pages.size()));
    };
    // The handlers refer to local variables of this method, which is sound only because exec
    // blocks until the dialog closes.
    QObject::connect(previous, &QPushButton::clicked, &dialog, [&] { show(shown - 1); });
    QObject::connect(next, &QPushButton::clicked, &dialog, [&] { show(shown + 1); });
    show(0);
    QPushButton *print = dialog.AddButton(QStringLiteral("Drucken"), KioskLook::TColourRole::Primary,
                                          QStringLiteral("btnDrucken"));
    QPushButton *close = dialog.AddButton(QStringLiteral("Schließen"), KioskLook::TColourRole::Neutral,
                                          QStringLiteral("btnSchliessen"));
    dialog.EvenButtonWidths();
    QObject::connect(close, &QPushButton::clicked, &dialog, &QDialog::reject);
    // Paints the report anew at the printer's own resolution, not from the preview's pictures.
    // Exceptions have to be caught here, as they must not pass through Qt's event loop; after a
    // failure the dialog stays open for another try.
    QObject::connect(print, &QPushButton::clicked, &dialog, [this, &dialog] {
        try {
            PrintOnDefaultPrinter();
            dialog.accept();
        } catch (const std::exception &e) {
            LogError(QStringLiteral("Protocol not printed: ") + ExceptionMessage(e));
            MessageDlg(QStringLiteral("Das Auftragsprotokoll konnte nicht gedruckt werden.\r\n") + ExceptionMessage(e),
                       TMsgDlgType::Error, mbOK);
        }
    });
    // The page's whole width in view beside the finger-wide scroll bar it
    // needs when it is taller than the screen (its date stands at the right).
    scroll->verticalScrollBar()->ensurePolished();
    const int bar = std::max(scroll->verticalScrollBar()->sizeHint().width(), touch);
    // A page 892 wide with a bar of 60 and a frame of 1 asks for 954, but no more than the area
    // leaves inside the dialog's frame and spacing.
    scroll->setMinimumWidth(qMin(pages.front().width() + bar + 2 * scroll->frameWidth(),
                                 area.width() - 2 * (TKioskDialog::FrameWidth + KioskLook::SpaceM)));
    // Comes after the minimum width is set, since the size hint depends on it.
    dialog.resize(qMin(area.width(), dialog.minimumSizeHint().width()), area.height());
    dialog.exec();
}

} // namespace pelvaro
