/*
 * Turns an order into a paged confirmation in two steps: SetAuftrag fills the report's fields with
 * the customer, the totals and the statistics rows, and Render paints those fields band by band at
 * a running y position. The band methods that return a value return the y at which the next band
 * starts, and the height methods let Render break the page before a band is drawn. Render sets
 * width, height and scale first, since U, Mm and Font calculate with the scale. The A4 layout also
 * builds 12-digit barcode texts and leaves out a barcode whose text fails the check.
 */
#include "urptauftragsbestaetigung.h"

#include "uean13.h"
#include "business/catalogue/uartikel.h"
#include "business/catalogue/uartikelkatalog.h"
#include "business/catalogue/uartikelstaffelpreis.h"
#include "business/catalogue/uoberflaeche.h"
#include "business/catalogue/uproduktlinie.h"
#include "business/order/uauftrag.h"
#include "business/order/uauftragpositionbild.h"
#include "system/uplatform.h"
#include "system/text/unumbers.h"
#include "system/uexception.h"
#include "system/ulogfile.h"

#include <QPagedPaintDevice>
#include <QPainter>
#include <QPrinter>

#include <cmath>

namespace pelvaro {

namespace {

constexpr double kRowHeight = 24;     // layout units (1/96 inch)
// A4 rows with an article barcode use this height. DetailHeight reserves it and DrawDetail fits
// the symbol into it, so both depend on the same constant.
constexpr double kBarcodeRowHeight = 64;

// Pads but never cuts: "42" at width 4 with '0' gives "0042", while "12345" comes back unchanged.
// The barcode builders rely on this, because a part that is too long makes the whole text longer
// than 12 digits and Checked then rejects it.
QString PadLeft(const QString &text, int width, QChar fill)
{
    return text.size() >= width ? text : QString(width - text.size(), fill) + text;
}

QString PadRight(const QString &text, int width, QChar fill)
{
    return text.size() >= width ? text : text + QString(width - text.size(), fill);
}

// A barcode text that is not exactly 12 digits would fail or encode another
// number: it is left off with a warning.
QString Checked(const QString &text, const char *which)
{
    // An empty text means that no barcode is wanted, so it passes without a warning.
    if (text.isEmpty() || TEan13::IsValidInput(text))
        return text;
    LogWarning(Format("Barcode %s '%s' hat nicht genau 12 Ziffern und wird nicht gedruckt", QString::fromLatin1(which),
                      text));
    return QString();
}

// A row without a count gives an empty cell instead of "0". GetArtikelBarcode also reads the empty
// text and takes it as one piece.
QString AnzahlText(const TAuftragStatistikZeile &row)
{
    return row.Anzahl ? QString::number(*row.Anzahl) : QString();
}

QString PreisText(const TAuftragStatistikZeile &row)
{
    return row.Preis ? TRptAuftragsBestaetigung::FormatBetrag(*row.Preis) : QString();
}

} // namespace

TRptAuftragsBestaetigung::~TRptAuftragsBestaetigung() = default;

QString TRptAuftragsBestaetigung::FormatBetrag(double value)
{
    // The chop relies on the formatted text ending in a space and the euro sign, one QChar each:
    // "1.234,50 €" becomes "1.234,50".
    QString text = Numbers::FormatEuro(value);
    text.chop(2); // " €"
    return text;
}

QFont TRptAuftragsBestaetigung::Font(double points, bool bold, bool italic, bool fixed) const
{
    QFont f(fixed ? QStringLiteral("Liberation Mono") : QStringLiteral("Liberation Sans"));
    // The hint steers Qt to a similar typeface when the Liberation fonts are not installed.
    f.setStyleHint(fixed ? QFont::Monospace : QFont::SansSerif);
    // points at 96 layout units an inch, whatever the device
    f.setPixelSize(std::max(1, int(std::lround(points * 96.0 / 72.0 * m_scale))));
    f.setBold(bold);
    f.setItalic(italic);
    return f;
}

void TRptAuftragsBestaetigung::SetAuftrag(const TAuftrag &auftrag)
{
    const TKunde &k = auftrag.Kunde();
    KundeName = k.Name;
    KundeStrasse = k.Street;
    // With country, zip and city all empty, this leaves just the two separators, "- ", which the
    // next check turns into an empty line.
    KundeOrt = k.Country + u'-' + k.Zip + u' ' + k.City;
    if (KundeOrt == QLatin1String("- "))
        KundeOrt.clear();
    // The time is read once, so the printed date and a number made from the time belong to the
    // same moment.
    const QDateTime now = Services::Now();
    AuftragsDatum = now.date().toString(QStringLiteral("dd.MM.yyyy"));
    // The order id comes first, then the archive id; with neither, the current time as 14 digits
    // serves as the number.
    AuftragsNummer = !auftrag.AuftragId.isEmpty() ? auftrag.AuftragId
        : !auftrag.ArchivId.isEmpty()            ? auftrag.ArchivId
                                                 : now.toString(QStringLiteral("yyyyMMddHHmmss"));
    const std::vector<TAuftragPositionBild *> bilder = auftrag.GetBildPositionen();
    // One picture with a promotional price is enough. The flag makes the A4 summary print its note
    // and reserve more height for it.
    PreisHint = std::any_of(bilder.begin(), bilder.end(), [](const TAuftragPositionBild *b) { return b->PreisAktion; });
    // Without pictures front() would be undefined. The field then keeps its value, which is "Matt"
    // on a new report.
    if (!bilder.empty())
        Oberflaeche = bilder.front()->Oberflaeche->GetBezeichnung();
    TAuftragStatistik statistik(auftrag, false, true, nullptr);
    statistik.AddGesamtZeile();
    GesamtAnzahl = statistik.GesamtAnzahl();
    GesamtBetrag = statistik.GesamtBetrag();
    // The rows go into the report's own vector, because the statistics object ends with this
    // method while Render needs them later.
    Zeilen = statistik.Tabelle().Rows();
}

// Takes the paper from the layout's own PageSize and Margins: A4 with 10 mm margins leaves 190 mm
// of width, the receipt 74 mm. Render reads width and height from the device, so these settings
// must be in place by then.
void TRptAuftragsBestaetigung::PreparePrinter(QPrinter &printer) const
{
    printer.setPageSize(PageSize());
    printer.setPageOrientation(QPageLayout::Portrait);
    printer.setPageMargins(Margins(), QPageLayout::Millimeter);
}

void TRptAuftragsBestaetigung::Render(QPainter &p, QPagedPaintDevice &device)
{
    m_width = device.width();
    m_height = device.height();
    // Device units per 1/96 inch: at 600 dpi this is 6.25, and a row of 24 units becomes 150
    // device units high. It has to be set before the first band is drawn.
    m_scale = device.logicalDpiY() / 96.0;
    m_pages = 1;
    // Bands must end above this line, which is also where the footer starts. A layout with a
    // footer height of 0 can use the full page.
    const double bottom = m_height - FooterHeight();
    double y = DrawTitle(p, 0);
    y = DrawColumnHeader(p, y);
    // Closes the current page: its footer has to be painted before newPage(), since nothing can be
    // added to a page afterwards. A failed page change throws, so that the remaining rows are not
    // painted over the finished page.
    const auto newPage = [&] {
        DrawFooter(p, bottom);
        if (!device.newPage())
            throw Exception(QStringLiteral("Druckseite konnte nicht angelegt werden"));
        ++m_pages;
    };
    for (const TAuftragStatistikZeile &row : Zeilen) {
        const double h = DetailHeight(row);
        // The test comes before drawing, so a row is never split by a normal page break. After a
        // break the row is drawn without a second test, which means that a row higher than a page
        // cannot cause endless new pages.
        if (y + h > bottom && y > 0) {
            newPage();
            y = DrawColumnHeader(p, 0);
        }
        DrawDetail(p, y, row);
        y += h;
    }
    // The summary stays in one piece. If it moves to a page of its own, it starts at the top
    // without a column header, as no rows follow.
    if (y + SummaryHeight() > bottom) {
        newPage();
        y = 0;
    }
    DrawSummary(p, y);
    DrawFooter(p, bottom);
}

// --- A4 -----------------------------------------------------------------------

void TRptAuftragsBestaetigungKiosk::SetAuftrag(const TAuftrag &auftrag)
{
    // The base class fills the common fields first. Footer texts are emptied here, so a caller who
    // wants a footer sets it after this call.
    TRptAuftragsBestaetigung::SetAuftrag(auftrag);
    Footer1.clear();
    Footer2.clear();
    // Both summary barcodes are fixed at this point, so a later change to Barcode does not reach
    // them. The article barcodes are different: they are built from Barcode while the rows are
    // drawn.
    BarCodePos = Barcode.Summary ? GetPositionsBarcode(auftrag, Barcode) : QString();
    BarCodeGesamt = Barcode.Summary ? GetTotalBarcode(auftrag, Barcode) : QString();
}

// Builds prefix, article number and quantity, four digits each. Prefix "12", article "57" and
// quantity 3 give "1200", "0057" and "0003", together "120000570003". The prefix is filled with
// zeros on the right, the other two on the left.
QString TRptAuftragsBestaetigungKiosk::GetPositionsBarcode(const TAuftrag &auftrag,
                                                           const TKioskBarcodeUserSettings &barcode)
{
    if (!barcode.Summary)
        return QString();
    const TArtikelKatalogPtr katalog = TArtikelKatalog::Aktuell();
    if (!katalog)
        return QString();
    const TArtikel *artikel = nullptr;
    std::int64_t number = 0;
    // Other product lines count the volumes of the order under the CD article. Direct print adds
    // up its picture positions instead.
    if (auftrag.ProduktLinie().Id != TProduktLinie::IdDirektDruck()) {
        if (auftrag.Volumes <= 0)
            return QString();
        artikel = &katalog->GetCdArtikel();
        number = auftrag.Volumes;
    } else {
        artikel = &katalog->GetDirektDruckArtikel();
        // A position with the double article counts twice: 3 single prints and 2 doubles give 3 +
        // 2 * 2 = 7. When the catalogue has no number for it, nothing is doubled, because
        // otherwise positions without an article number would match the empty text.
        const QString doppel = katalog->GetDirektDruckDoppelArtikel().Number;
        for (const TAuftragPositionBild *b : auftrag.GetBildPositionen())
            number += (!doppel.isEmpty() && b->ArtikelNr == doppel) ? 2 * b->Anzahl : b->Anzahl;
    }
    if (!artikel || artikel->Number.isEmpty())
        return QString();
    const QString text = PadRight(barcode.Prefix, 4, u'0') + PadLeft(artikel->Number, 4, u'0')
        + PadLeft(QString::number(number).left(4), 4, u'0');
    return Checked(text, "positions");
}

QString TRptAuftragsBestaetigungKiosk::GetTotalBarcode(const TAuftrag &auftrag, const TKioskBarcodeUserSettings &barcode)
{
    if (!barcode.Summary)
        return QString();
    // Rounding is needed because the product can fall just below the whole cent: 19.99 * 100.0 is
    // 1998.9999999999998 in a double, and a plain cast would give 1998.
    const std::int64_t cents = Numbers::RoundHalfEven(auftrag.GetGesamtbetrag() * 100.0);
    // Two, six and four digits make up the 12: order "1234" with 12.50 euros gives "27", "001234"
    // and "1250". Amounts from 100.00 euros have five or more digits, so the text becomes too long
    // and Checked leaves the barcode off.
    const QString text = QStringLiteral("27") + PadLeft(auftrag.AuftragId, 6, u'0') + PadLeft(QString::number(cents), 4, u'0');
    return Checked(text, "total");
}

// Joins the article's barcode and the row's count, with zeros between them up to 12 digits: an
// 8-digit barcode and a count of 3 end in "0003". DetailHeight and DrawDetail both call this, so
// for the same row and settings the reserved height matches what is drawn.
QString TRptAuftragsBestaetigungKiosk::GetArtikelBarcode(const TAuftragStatistikZeile &row,
                                                         const TKioskBarcodeUserSettings &barcode)
{
    if (!barcode.Position || row.ArtikelNo.isEmpty())
        return QString();
    const TArtikelKatalogPtr katalog = TArtikelKatalog::Aktuell();
    if (!katalog)
        return QString();
    const TArtikel &artikel = katalog->FindArtikel(row.ArtikelNo);
    if (artikel.IsEmpty() || artikel.Barcode.isEmpty())
        return QString();
    QString anzahl = AnzahlText(row);
    if (anzahl.isEmpty())
        anzahl = QStringLiteral("1");
    QString base = artikel.Barcode;
    // The graduated price that applies to this count can bring its own barcode, which then
    // replaces the article's. Without one the article's barcode stays.
    if (const TArtikelStaffelPreis *staffel = artikel.FindStaffelPreis(static_cast<std::int32_t>(anzahl.toInt())))
        if (!staffel->Barcode.isEmpty())
            base = staffel->Barcode;
    // The width left for the count is 12 minus the length of the base. If the base already fills
    // it, the count is still appended and Checked rejects the longer text.
    return Checked(base + PadLeft(anzahl, int(12 - base.size()), u'0'), "article");
}

double TRptAuftragsBestaetigungKiosk::DrawTitle(QPainter &p, double y)
{
    if (!Logo.isNull()) {
        const double h = Mm(25);
        // The logo is 25 mm high with its proportions kept, unless it would be wider than the
        // page. An image of 400 x 100 pixels becomes 100 mm wide; one of 4000 x 100 is limited to
        // 190 mm and only 4.75 mm high, yet y still moves on by the full 27 mm.
        const double w = std::min(m_width, h * Logo.width() / Logo.height());
        p.drawImage(QRectF((m_width - w) / 2, y, w, w * Logo.height() / Logo.width()), Logo);
        y += h + Mm(2);
    }
    p.setPen(QPen(Qt::black, Mm(0.3)));
    p.drawLine(QPointF(0, y), QPointF(m_width, y));
    y += Mm(4);
    // The barcodes on the right start level with the title on the left, so this y is kept for
    // them.
    const double top = y;
    p.setFont(Font(20, true));
    p.drawText(QRectF(0, y, m_width * 0.6, U(36)), Qt::AlignLeft | Qt::AlignVCenter, Titel);
    y += U(40);
    p.setFont(Font(14));
    for (const QString &line : {KundeName, KundeStrasse, KundeOrt}) {
        p.drawText(QRectF(0, y, m_width * 0.6, U(26)), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += U(26);
    }
    y += U(8);
    p.setFont(Font(11));
    const std::pair<QString, QString> facts[] = {{QStringLiteral("Auftragsdatum:"), AuftragsDatum},
                                                 {QStringLiteral("Auftragsnummer:"), AuftragsNummer},
                                                 {QStringLiteral("Oberfläche:"), Oberflaeche}};
    for (const auto &[label, value] : facts) {
        p.drawText(QRectF(0, y, Mm(40), U(22)), Qt::AlignLeft | Qt::AlignVCenter, label);
        p.drawText(QRectF(Mm(40), y, m_width * 0.6 - Mm(40), U(22)), Qt::AlignLeft | Qt::AlignVCenter, value);
        y += U(22);
    }
    double by = top;
    for (const QString &code : {BarCodeGesamt, BarCodePos}) {
        // A missing barcode takes no space, so the positions barcode moves up when there is no
        // total barcode.
        if (code.isEmpty())
            continue;
        TEan13::Draw(p, QRectF(m_width - Mm(50), by, Mm(50), Mm(22)), code);
        by += Mm(26);
    }
    // The next band must clear both columns. The text column is 192 units or 50.8 mm high, two
    // barcodes take 52 mm, so with both present the barcodes decide.
    return std::max(y, by) + Mm(6);
}

// The column positions here are repeated in DrawDetail and DrawSummary and have to be changed
// together. The 4 mm between price and count are left free for the asterisk.
double TRptAuftragsBestaetigungKiosk::DrawColumnHeader(QPainter &p, double y)
{
    p.setFont(Font(10, true, false, true));
    p.setPen(Qt::black);
    p.drawText(QRectF(0, y, Mm(80), U(24)), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Format"));
    p.drawText(QRectF(Mm(80), y, Mm(25), U(24)), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("Preis"));
    p.drawText(QRectF(Mm(109), y, Mm(16), U(24)), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("Anzahl"));
    p.drawText(QRectF(Mm(125), y, Mm(25), U(24)), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("Gesamt"));
    p.setPen(QPen(Qt::black, Mm(0.2)));
    p.drawLine(QPointF(0, y + U(24)), QPointF(m_width, y + U(24)));
    return y + U(28);
}

double TRptAuftragsBestaetigungKiosk::DetailHeight(const TAuftragStatistikZeile &row) const
{
    return U(GetArtikelBarcode(row, Barcode).isEmpty() ? kRowHeight : kBarcodeRowHeight);
}

void TRptAuftragsBestaetigungKiosk::DrawDetail(QPainter &p, double y, const TAuftragStatistikZeile &row)
{
    const QString code = GetArtikelBarcode(row, Barcode);
    const double h = U(kRowHeight);
    p.setPen(Qt::black);
    // Rows of category "9" are printed in bold.
    p.setFont(Font(10, row.Kategorie == QLatin1String("9")));
    p.drawText(QRectF(0, y, Mm(80), h), Qt::AlignLeft | Qt::AlignVCenter, row.Artikel);
    p.drawText(QRectF(Mm(80), y, Mm(25), h), Qt::AlignRight | Qt::AlignVCenter, PreisText(row));
    // A row whose flag has no value is treated like one without a promotional price.
    if (row.PreisAktion.value_or(false))
        p.drawText(QRectF(Mm(105), y, Mm(4), h), Qt::AlignCenter, QStringLiteral("*"));
    p.drawText(QRectF(Mm(109), y, Mm(16), h), Qt::AlignRight | Qt::AlignVCenter, AnzahlText(row));
    p.drawText(QRectF(Mm(125), y, Mm(25), h), Qt::AlignRight | Qt::AlignVCenter, FormatBetrag(row.PreisGesamt));
    // The symbol is 60 units high and starts 2 units down, which leaves 2 units free above and
    // below in a 64-unit row. The texts stay in the upper 24 units.
    if (!code.isEmpty())
        TEan13::Draw(p, QRectF(Mm(152), y + U(2), m_width - Mm(152), U(kBarcodeRowHeight - 4)), code);
}

double TRptAuftragsBestaetigungKiosk::SummaryHeight() const
{
    // With the note 70 units are needed, because its text box runs from 36 to 66; the totals alone
    // end at 30.
    return U(PreisHint ? 70 : 40);
}

void TRptAuftragsBestaetigungKiosk::DrawSummary(QPainter &p, double y)
{
    p.setPen(QPen(Qt::black, Mm(0.2)));
    p.drawLine(QPointF(0, y + U(2)), QPointF(m_width, y + U(2)));
    p.setFont(Font(11, true));
    p.drawText(QRectF(Mm(105), y + U(6), Mm(20), U(24)), Qt::AlignRight | Qt::AlignVCenter, QString::number(GesamtAnzahl));
    p.drawText(QRectF(Mm(125), y + U(6), Mm(25), U(24)), Qt::AlignRight | Qt::AlignVCenter, FormatBetrag(GesamtBetrag));
    if (PreisHint) {
        p.setFont(Font(8));
        p.drawText(QRectF(0, y + U(36), m_width, U(30)), Qt::AlignLeft | Qt::TextWordWrap,
                   QStringLiteral("*Für diesen Artikel gilt ein Aktionspreis. Dieser wird in der Position "
                                  "\"Sie haben gespart\" berücksichtigt."));
    }
}

double TRptAuftragsBestaetigungKiosk::FooterHeight() const
{
    // Covers the two footer lines, which DrawFooter places from 4 to 20 and from 20 to 36 units.
    return U(40);
}

void TRptAuftragsBestaetigungKiosk::DrawFooter(QPainter &p, double y)
{
    p.setFont(Font(9));
    p.setPen(Qt::black);
    p.drawText(QRectF(0, y + U(4), m_width, U(16)), Qt::AlignCenter, Footer1);
    p.drawText(QRectF(0, y + U(20), m_width, U(16)), Qt::AlignCenter, Footer2);
}

// --- receipt ------------------------------------------------------------------

void TRptAuftragsbestaetigungBonKiosk::SetAuftrag(const TAuftrag &auftrag)
{
    TRptAuftragsBestaetigung::SetAuftrag(auftrag);
    Footer1.clear();
    Footer2.clear();
}

double TRptAuftragsbestaetigungBonKiosk::DrawTitle(QPainter &p, double y)
{
    p.setPen(Qt::black);
    p.setFont(Font(12, false, true));
    p.drawText(QRectF(0, y, m_width, U(24)), Qt::AlignCenter, Titel);
    y += U(28);
    p.setFont(Font(9));
    for (const QString &line : {KundeName, KundeStrasse, KundeOrt}) {
        p.drawText(QRectF(0, y, m_width, U(16)), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += U(16);
    }
    y += U(6);
    const std::pair<QString, QString> facts[] = {{QStringLiteral("Auftragsdatum:"), AuftragsDatum},
                                                 {QStringLiteral("Auftragsnummer:"), AuftragsNummer},
                                                 {QStringLiteral("Oberfläche:"), Oberflaeche}};
    for (const auto &[label, value] : facts) {
        p.drawText(QRectF(0, y, m_width * 0.45, U(16)), Qt::AlignLeft | Qt::AlignVCenter, label);
        p.drawText(QRectF(m_width * 0.45, y, m_width * 0.55, U(16)), Qt::AlignLeft | Qt::AlignVCenter, value);
        y += U(16);
    }
    return y + U(8);
}

// Receipt columns are shares of the printable width: 0.42, 0.2, 0.12 and 0.26 add up to 1.
// DrawDetail uses the same shares, so a change belongs in both.
double TRptAuftragsbestaetigungBonKiosk::DrawColumnHeader(QPainter &p, double y)
{
    p.setFont(Font(8, true));
    p.setPen(Qt::black);
    p.drawText(QRectF(0, y, m_width * 0.42, U(16)), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Format"));
    p.drawText(QRectF(m_width * 0.42, y, m_width * 0.2, U(16)), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("Preis"));
    p.drawText(QRectF(m_width * 0.62, y, m_width * 0.12, U(16)), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("Anz"));
    p.drawText(QRectF(m_width * 0.74, y, m_width * 0.26, U(16)), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("Gesamt"));
    return y + U(18);
}

double TRptAuftragsbestaetigungBonKiosk::DetailHeight(const TAuftragStatistikZeile &) const
{
    return U(16);
}

// Sets no pen and paints with the black one from DrawColumnHeader, which Render calls before the
// first row of each page that has rows.
void TRptAuftragsbestaetigungBonKiosk::DrawDetail(QPainter &p, double y, const TAuftragStatistikZeile &row)
{
    p.setFont(Font(8, row.Kategorie == QLatin1String("9")));
    const double h = U(16);
    p.drawText(QRectF(0, y, m_width * 0.42, h), Qt::AlignLeft | Qt::AlignVCenter, row.Artikel);
    p.drawText(QRectF(m_width * 0.42, y, m_width * 0.2, h), Qt::AlignRight | Qt::AlignVCenter, PreisText(row));
    p.drawText(QRectF(m_width * 0.62, y, m_width * 0.12, h), Qt::AlignRight | Qt::AlignVCenter, AnzahlText(row));
    p.drawText(QRectF(m_width * 0.74, y, m_width * 0.26, h), Qt::AlignRight | Qt::AlignVCenter,
               FormatBetrag(row.PreisGesamt));
}

double TRptAuftragsbestaetigungBonKiosk::SummaryHeight() const
{
    // The line at 2 units and the totals from 4 to 20 units fit into this height.
    return U(22);
}

void TRptAuftragsbestaetigungBonKiosk::DrawSummary(QPainter &p, double y)
{
    p.setPen(QPen(Qt::black, Mm(0.2)));
    p.drawLine(QPointF(0, y + U(2)), QPointF(m_width, y + U(2)));
    p.setFont(Font(9, true));
    p.drawText(QRectF(m_width * 0.5, y + U(4), m_width * 0.24, U(16)), Qt::AlignRight | Qt::AlignVCenter,
               QString::number(GesamtAnzahl));
    p.drawText(QRectF(m_width * 0.74, y + U(4), m_width * 0.26, U(16)), Qt::AlignRight | Qt::AlignVCenter,
               FormatBetrag(GesamtBetrag));
}

} // namespace pelvaro
