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

    // Paints every page onto the device (the preview or a printer); raises when
    // the device cannot be drawn on or does not take the pages.
    void Paint(QPagedPaintDevice &device, const QDateTime &printed = QDateTime::currentDateTime()) const;

private:
    std::vector<TRow> m_rows;
};

} // namespace pelvaro
