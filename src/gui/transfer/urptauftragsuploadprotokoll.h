#pragma once

// The upload protocol of the queue dialog: an A4 sheet with the title
// "Uploadprotokoll", "KIOSK - Aufträge", the time of printing, the number of
// orders and one row per uploaded order (running number, archive id, the lab's
// order number), painted with QPainter.

#include <QDateTime>
#include <QString>
#include <vector>

class QPainter;
class QPagedPaintDevice;

namespace pelvaro {

class TAuftrag;

class TRptAuftragsUploadProtokoll
{
public:
    struct TRow
    {
        QString ArchivId;
        QString AuftragNr;
    };

    void Fill(const std::vector<const TAuftrag *> &auftraege);
    const std::vector<TRow> &Rows() const { return m_rows; }

    // Paints every page onto the device (a PDF writer or a printer).
    void Paint(QPagedPaintDevice &device, const QDateTime &printed = QDateTime::currentDateTime()) const;
    // Writes the protocol as a PDF file (through a temporary name).
    void SavePdf(const QString &fileName) const;

private:
    std::vector<TRow> m_rows;
};

} // namespace pelvaro
