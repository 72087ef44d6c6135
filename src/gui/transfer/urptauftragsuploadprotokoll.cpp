/*
 * Turns uploaded orders into rows of text and paints them as a paged A4 list. Fill has to come
 * before Paint, which draws whatever rows are held; without any it gives one page with the heading
 * and the number 0. All positions are kept in millimetres and converted to device units on
 * drawing.
 */
#include "urptauftragsuploadprotokoll.h"

#include "business/order/uauftrag.h"
#include "system/uexception.h"

#include <QFont>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>

namespace pelvaro {

void TRptAuftragsUploadProtokoll::Fill(const std::vector<const TAuftrag *> &auftraege)
{
    m_rows.clear();
    // The texts are copied, so the orders need not outlive this call. An AuftragId of 12
    // characters loses its last 2.
    for (const TAuftrag *a : auftraege)
        m_rows.push_back(TRow{a->ArchivId.left(50), a->AuftragId.left(10)});
}

void TRptAuftragsUploadProtokoll::Paint(QPagedPaintDevice &device, const QDateTime &printed) const
{
    device.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(10, 10, 10, 10),
                                     QPageLayout::Millimeter));
    QPainter p;
    if (!p.begin(&device))
        throw Exception(QStringLiteral("The upload protocol cannot be drawn on this device"));
    const QRect page = p.viewport();
    // A4 is 210 mm wide, less two margins of 10 mm. A width of 1900 units gives 10 per millimetre,
    // so y(30) is 300; y serves for columns too.
    const double mm = double(page.width()) / 190.0;
    auto y = [&](double millimetres) { return int(millimetres * mm); };
    const QFont title(QStringLiteral("Tahoma"), 20);
    const QFont text(QStringLiteral("Tahoma"), 10);
    QFont header(QStringLiteral("Courier New"), 10);
    header.setBold(true);
    double at = 0;
    auto heading = [&] {
        p.setFont(title);
        p.drawText(QRect(0, y(at), page.width(), y(10)), Qt::AlignHCenter, QStringLiteral("Uploadprotokoll"));
        p.drawText(QRect(0, y(at + 10), page.width(), y(10)), Qt::AlignHCenter, QStringLiteral("KIOSK - Aufträge"));
        p.setFont(text);
        p.drawText(QPoint(0, y(at + 28)), QStringLiteral("Zeitpunkt:"));
        p.drawText(QPoint(y(40), y(at + 28)), printed.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")));
        p.drawText(QPoint(0, y(at + 34)), QStringLiteral("Anzahl Aufträge:"));
        p.drawText(QPoint(y(40), y(at + 34)), QString::number(m_rows.size()));
        p.setFont(header);
        p.drawText(QPoint(0, y(at + 46)), QStringLiteral("Lfd. Nr."));
        p.drawText(QPoint(y(30), y(at + 46)), QStringLiteral("ArchivId Intern"));
        p.drawText(QPoint(y(100), y(at + 46)), QStringLiteral("AuftragNr Extern"));
        p.drawLine(0, y(at + 48), page.width(), y(at + 48));
        // The rows rely on this font being left set.
        p.setFont(text);
        at += 54;
    };
    heading();
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        // With 277 mm between the margins, rows stand at 54, 60 and so on to 270; the 38th would
        // need 282 and opens a new page.
        if (y(at + 6) > page.height()) {
            device.newPage();
            at = 0;
            heading();
        }
        p.drawText(QPoint(0, y(at)), QString::number(i + 1));
        p.drawText(QPoint(y(30), y(at)), m_rows[i].ArchivId);
        p.drawText(QPoint(y(100), y(at)), m_rows[i].AuftragNr);
        at += 6;
    }
    if (!p.end())
        throw Exception(QStringLiteral("The upload protocol was not taken by the device"));
}

} // namespace pelvaro
