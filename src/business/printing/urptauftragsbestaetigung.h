#pragma once

// The order confirmation as a banded layout painted with QPainter: a title band
// on the first page, the column header on every page, one detail band per row of
// the order statistics (with page breaks), the summary after the last row and a
// page footer on every page. TRptAuftragsBestaetigungKiosk is the A4 sheet with
// logo and EAN-13 barcodes, TRptAuftragsbestaetigungBonKiosk the 80 mm receipt.

#include "business/order/uauftragstatistik.h"
#include "business/settings/ukioskusersettings.h"

#include <QImage>
#include <QMarginsF>
#include <QPageSize>
#include <QString>
#include <vector>

class QPainter;
class QPagedPaintDevice;
class QPrinter;

namespace pelvaro {

class TAuftrag;

class TRptAuftragsBestaetigung
{
public:
    virtual ~TRptAuftragsBestaetigung();

    // Fills the report from the order.
    virtual void SetAuftrag(const TAuftrag &auftrag);
    // Page size and margins of the layout (set on the printer before painting).
    virtual QPageSize PageSize() const = 0;
    virtual QMarginsF Margins() const = 0;
    void PreparePrinter(QPrinter &printer) const;
    // Paints every page onto the device (the painter is active on it).
    void Render(QPainter &painter, QPagedPaintDevice &device);
    int PageCount() const { return m_pages; }

    // What the bands show.
    QString Titel = QStringLiteral("Auftragsbestätigung");
    QString KundeName, KundeStrasse, KundeOrt;
    QString AuftragsDatum;
    QString AuftragsNummer;
    QString Oberflaeche = QStringLiteral("Matt");
    bool PreisHint = false;
    std::int32_t GesamtAnzahl = 0;
    double GesamtBetrag = 0;
    std::vector<TAuftragStatistikZeile> Zeilen;
    QString Footer1 = QStringLiteral(" "), Footer2 = QStringLiteral(" ");

    // ",0.00": thousands separator and two decimals ("1.234,50").
    static QString FormatBetrag(double value);

protected:
    // Layout units are 1/96 inch; these convert to the device.
    double U(double units) const { return units * m_scale; }
    double Mm(double mm) const { return mm * m_scale * 96.0 / 25.4; }
    QFont Font(double points, bool bold = false, bool italic = false, bool fixed = false) const;

    virtual double DrawTitle(QPainter &p, double y) = 0;
    virtual double DrawColumnHeader(QPainter &p, double y) = 0;
    virtual double DetailHeight(const TAuftragStatistikZeile &row) const = 0;
    virtual void DrawDetail(QPainter &p, double y, const TAuftragStatistikZeile &row) = 0;
    virtual double SummaryHeight() const = 0;
    virtual void DrawSummary(QPainter &p, double y) = 0;
    virtual double FooterHeight() const { return 0; }
    virtual void DrawFooter(QPainter &, double) {}

    double m_width = 0;  // printable width in device units
    double m_height = 0; // printable height
    double m_scale = 1;  // device units per layout unit

private:
    int m_pages = 0;
};

class TRptAuftragsBestaetigungKiosk : public TRptAuftragsBestaetigung
{
public:
    void SetAuftrag(const TAuftrag &auftrag) override;
    QPageSize PageSize() const override { return QPageSize(QPageSize::A4); }
    QMarginsF Margins() const override { return QMarginsF(10, 10, 10, 10); }

    // Barcode texts; empty when there is none. Texts that are not exactly 12
    // digits are left off with a warning in the log.
    static QString GetPositionsBarcode(const TAuftrag &auftrag, const TKioskBarcodeUserSettings &barcode);
    static QString GetTotalBarcode(const TAuftrag &auftrag, const TKioskBarcodeUserSettings &barcode);
    static QString GetArtikelBarcode(const TAuftragStatistikZeile &row, const TKioskBarcodeUserSettings &barcode);

    QImage Logo;
    QString BarCodePos, BarCodeGesamt;
    // The barcode settings ("summary", "position", "prefix"); set before SetAuftrag.
    TKioskBarcodeUserSettings Barcode;

protected:
    double DrawTitle(QPainter &p, double y) override;
    double DrawColumnHeader(QPainter &p, double y) override;
    double DetailHeight(const TAuftragStatistikZeile &row) const override;
    void DrawDetail(QPainter &p, double y, const TAuftragStatistikZeile &row) override;
    double SummaryHeight() const override;
    void DrawSummary(QPainter &p, double y) override;
    double FooterHeight() const override;
    void DrawFooter(QPainter &p, double y) override;

};

class TRptAuftragsbestaetigungBonKiosk : public TRptAuftragsBestaetigung
{
public:
    TRptAuftragsbestaetigungBonKiosk() { Titel = QStringLiteral("Bestätigung"); }
    void SetAuftrag(const TAuftrag &auftrag) override;
    QPageSize PageSize() const override { return QPageSize(QSizeF(80, 297), QPageSize::Millimeter, QString(), QPageSize::ExactMatch); }
    QMarginsF Margins() const override { return QMarginsF(3, 3, 3, 3); }

protected:
    double DrawTitle(QPainter &p, double y) override;
    double DrawColumnHeader(QPainter &p, double y) override;
    double DetailHeight(const TAuftragStatistikZeile &row) const override;
    void DrawDetail(QPainter &p, double y, const TAuftragStatistikZeile &row) override;
    double SummaryHeight() const override;
    void DrawSummary(QPainter &p, double y) override;
};

} // namespace pelvaro
