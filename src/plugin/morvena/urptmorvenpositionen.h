#pragma once

// The order protocol of a data-disc order: an A4 portrait report with 10 mm
// margins, titled "Auftragsprotokoll Sammelbestellung": the order name and the date on
// top, then one row per format, surface and file name with the summed count,
// sorted by these three. Painted with QPainter on any paged device (a printer
// of the station, a PDF); the preview is a kiosk window that pages through
// the report, with "Drucken".

#include "umorvenposition.h"

#include <QDateTime>
#include <QImage>
#include <QString>
#include <memory>
#include <vector>

class QPagedPaintDevice;
class QWidget;

namespace pelvaro {

class TRptMorvenPositionen
{
public:
    struct Row
    {
        QString Format;
        QString Oberflaeche;
        int Anzahl = 0;
        QString Dateiname;
    };

    static QString Title() { return QStringLiteral("Auftragsprotokoll Sammelbestellung"); }

    void Fill(const QString &orderName, const std::vector<std::unique_ptr<TMorvenPosition>> &positions);
    const std::vector<Row> &Rows() const { return m_rows; }
    QString AuftragName() const { return m_name; }
    QString Datum() const { return m_date; }

    // Paints every page; false when the device cannot be painted on, a page
    // cannot be begun or the job cannot be handed over.
    bool Print(QPagedPaintDevice &device) const;
    // Writes the report as a PDF file (through a temporary name).
    void SaveToPdf(const QString &fileName) const;
    // The pages as pictures of this height (A4's proportions).
    std::vector<QImage> Pages(int pageHeight) const;
    // The pixel size of the rows' text on a page picture of that height.
    static int BodyPixelSize(int pageHeight);
    // The height of the preview's page pictures in a window area of that
    // height: the whole page when its text is readable so, else as tall as
    // readable text needs (the page then scrolls).
    static int PreviewPageHeight(int areaHeight, int touch, int gap);
    // Prints every page on the station's default printer; raises with the
    // customer's message when there is none or the job fails.
    void PrintOnDefaultPrinter() const;
    // The modal preview, paged through with "Vorherige Seite" and "Nächste
    // Seite", with "Drucken" (the station's default printer) and "Schließen".
    void Preview(QWidget *parent) const;

private:
    QString m_name;
    QString m_date;
    std::vector<Row> m_rows;
};

} // namespace pelvaro
