// The order confirmation: texts, barcodes and the receipt, read back from PDF.
#include "printing_fixture.h"

#include "business/printing/uauftragsbestaetigungsprinterkiosk.h"
#include "business/printing/uean13.h"
#include "business/printing/urptauftragsbestaetigung.h"
#include "system/ulogfile.h"

#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>

namespace tst_confirmation {

using namespace pelvaro;
using namespace pelvaro::test;

class ConfirmationTest : public PrintingTest
{
protected:
    void SetUp() override
    {
        // Has to come first, because User() needs the settings instance created there.
        PrintingTest::SetUp();
        User().Auftragsbestaetigung.Copies = 1;
        User().Auftragsbestaetigung.Format = 0;
        User().Barcode.Summary = true;
        User().Barcode.Position = true;
        User().Barcode.Prefix = QStringLiteral("12");
        // the logo lies in the program folder, not in the current directory
        const QString skin = TApplicationSettings::GetApplicationDirectory() + QStringLiteral("/skin");
        QDir().mkpath(skin);
        QImage logo(300, 60, QImage::Format_RGB32);
        logo.fill(Qt::darkBlue);
        // Written anew for each test, as the program folder is not the scratch folder and one test
        // deletes the logo.
        logo.save(skin + QStringLiteral("/logo_lieferschein.jpg"));
    }

    // The direct-print order of the barcode examples: 3 + 3 + 2 x 2 = 10 prints, 12,34 €.
    void DirectPrintOrder(TAuftrag &a)
    {
        a.Kunde().Name = QStringLiteral("Erika Meier");
        a.Kunde().Street = QStringLiteral("Ring 1");
        a.Kunde().Country = QStringLiteral("AT");
        a.Kunde().Zip = QStringLiteral("1010");
        a.Kunde().City = QStringLiteral("Wien");
        a.AuftragId = QStringLiteral("4711");
        // The product line is looked up in the current catalogue, so this works only after SetUp
        // has installed it.
        a.SetProduktLinie(*TArtikelKatalog::Aktuell()->FindProduktLinie(QStringLiteral("D")));
        AddBild(a, QStringLiteral("1000"), 3, 1);
        AddBild(a, QStringLiteral("1000"), 3, 1);
        AddBild(a, QStringLiteral("1001"), 2, 3.17);
    }

    // Expects exactly one new job, whatever its number of copies, and returns the path of its PDF.
    // The check does not stop the test, so an empty path is returned if there is no job at all.
    QString PrintOne(const TAuftrag &a)
    {
        const std::size_t before = m_printers->Jobs.size();
        TAuftragsBestaetigungsPrinterKiosk::Print(a);
        EXPECT_EQ(m_printers->Jobs.size(), before + 1);
        return m_printers->Jobs.empty() ? QString() : m_printers->Jobs.back().File;
    }
};

TEST_F(ConfirmationTest, BarcodeTextsOfTheExamples)
{
    TAuftrag a;
    DirectPrintOrder(a);
    EXPECT_DOUBLE_EQ(a.GetGesamtbetrag(), 12.34);
    // The text reads as prefix 12, article 1000 in six digits (001000) and 10 prints in four
    // (0010).
    EXPECT_EQ(TRptAuftragsBestaetigungKiosk::GetPositionsBarcode(a, User().Barcode), "120010000010");
    // Here 27 is followed by order 4711 in six digits (004711) and 12.34 euro as 1234 cents. Four
    // digits for the cents are the reason for the limit of 100 euro.
    EXPECT_EQ(TRptAuftragsBestaetigungKiosk::GetTotalBarcode(a, User().Barcode), "270047111234");
    // The digits are weighted 1 and 3 in turn: 3 from the odd places plus 3 x 2 from the even ones
    // gives 9, and 1 fills it up to 10.
    EXPECT_EQ(TEan13::WithCheckDigit("120010000010"), "1200100000101");
    EXPECT_EQ(TEan13::WithCheckDigit("270047111234"), "2700471112346");

    struct Case
    {
        const char *name;
        std::function<void(TAuftrag &, TKioskBarcodeUserSettings &)> change;
        QString positions, total;
    };
    // An empty string means that no barcode is printed. The added picture makes 11 prints and
    // 123.45 euro, which no longer fits the total. Prefix 12345 would make 15 digits and affects
    // only the positions, while a letter in the order id affects only the total. The disc order
    // counts 2 discs of article 900, giving 12, 000900 and 0002.
    const std::vector<Case> cases = {
        {"summary off", [](TAuftrag &, TKioskBarcodeUserSettings &b) { b.Summary = false; }, "", ""},
        {"total of 100 euro or more", [this](TAuftrag &x, TKioskBarcodeUserSettings &) { AddBild(x, "1000", 1, 111.11); },
         "120010000011", ""},
        {"long prefix", [](TAuftrag &, TKioskBarcodeUserSettings &b) { b.Prefix = "12345"; }, "", "270047111234"},
        {"letter in the order id", [](TAuftrag &x, TKioskBarcodeUserSettings &) { x.AuftragId = "47A1"; },
         "120010000010", ""},
        {"disc order", [](TAuftrag &x, TKioskBarcodeUserSettings &) {
             x.SetProduktLinie(*TArtikelKatalog::Aktuell()->FindProduktLinie("M"));
             x.Volumes = 2;
         }, "120009000002", "270047111234"},
        {"no discs, no direct print", [](TAuftrag &x, TKioskBarcodeUserSettings &) {
             x.SetProduktLinie(*TArtikelKatalog::Aktuell()->FindProduktLinie("M"));
         }, "", "270047111234"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TAuftrag x;
        DirectPrintOrder(x);
        // Works on a copy, so that one case's change to the settings does not reach the next.
        TKioskBarcodeUserSettings b = User().Barcode;
        c.change(x, b);
        EXPECT_EQ(TRptAuftragsBestaetigungKiosk::GetPositionsBarcode(x, b), c.positions);
        EXPECT_EQ(TRptAuftragsBestaetigungKiosk::GetTotalBarcode(x, b), c.total);
    }
}

TEST_F(ConfirmationTest, A4SheetShowsTextsAndReadableBarcodes)
{
    TAuftrag a;
    DirectPrintOrder(a);
    a.Kunde().Name = QStringLiteral("Jörg Müller");
    TAuftrag b;
    DirectPrintOrder(b);
    // One line at a promotion price is enough to bring up the footnote that the first sheet must
    // not have.
    b.GetBildPositionen().front()->PreisAktion = true;
    // 2 x 617.25 makes 1234.50. The row's barcode is 40000110 from the catalogue, the count as
    // 0002 and the check digit 6. The positions barcode now counts 12 prints.
    AddBild(b, QStringLiteral("110"), 2, 617.25); // 1.234,50 and an article barcode

    const QString pdf = PrintOne(a);
    const QString text = PdfText(pdf);
    for (const char *expected : {"Auftragsbestätigung", "Jörg Müller", "Ring 1", "AT-1010 Wien", "Auftragsdatum:",
                                 "14.03.2026", "Auftragsnummer:", "4711", "Oberfläche:", "Glanz", "Format", "Preis",
                                 "Anzahl", "Gesamt", "12,34"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << text.toStdString();
    EXPECT_FALSE(text.contains("Aktionspreis"));
    EXPECT_EQ(Barcodes(pdf), (QStringList{"1200100000101", "2700471112346"}));

    const QString pdf2 = PrintOne(b);
    const QString text2 = PdfText(pdf2);
    EXPECT_TRUE(text2.contains("1.234,50")) << text2.toStdString();
    EXPECT_TRUE(text2.contains("*Für diesen Artikel gilt ein Aktionspreis.")) << text2.toStdString();
    // the total is beyond 100 euro: no total barcode; the picture row carries its own
    EXPECT_EQ(Barcodes(pdf2), (QStringList{"1200100000125", "4000011000026"}));
    EXPECT_TRUE(TLogFile::Instance().GetFileName().size() > 0);
}

TEST_F(ConfirmationTest, OrderNumberFallsBackToArchiveIdThenTheTime)
{
    TAuftrag a;
    DirectPrintOrder(a);
    a.AuftragId.clear();
    a.ArchivId = QStringLiteral("20260101080000");
    EXPECT_TRUE(PdfText(PrintOne(a)).contains("20260101080000"));
    a.ArchivId.clear();
    // With both numbers empty, the fixture's clock supplies the number: 14 March 2026, 10:15:30.
    EXPECT_TRUE(PdfText(PrintOne(a)).contains("20260314101530"));
}

TEST_F(ConfirmationTest, ReceiptIs80MillimetresWideWithoutBarcodes)
{
    User().Auftragsbestaetigung.Format = 1;
    TAuftrag a;
    DirectPrintOrder(a);
    const QString pdf = PrintOne(a);
    const QString text = PdfText(pdf);
    // The capital B matters: the title of the A4 sheet, "Auftragsbestätigung", would not match.
    EXPECT_TRUE(text.contains("Bestätigung"));
    EXPECT_TRUE(text.contains("Anz"));
    // Both barcode settings are still on from SetUp, so it is the receipt format that leaves them
    // out.
    EXPECT_TRUE(Barcodes(pdf).isEmpty());
    QByteArray info;
    ASSERT_TRUE(Run("pdfinfo", {pdf}, &info));
    // pdfinfo gives points: 80 mm / 25.4 x 72 is about 226.8, and the height of about 841.9 is the
    // 297 mm of A4. The pattern allows for rounding either way.
    EXPECT_TRUE(QString::fromUtf8(info).contains(QRegularExpression("Page size: +22[67](\\.\\d+)? x 84[12]"))) << info.constData();
}

TEST_F(ConfirmationTest, NoCopiesPrintsNothingAndAMissingLogoFails)
{
    User().Auftragsbestaetigung.Copies = 0;
    TAuftrag a;
    DirectPrintOrder(a);
    // Called directly, because PrintOne would expect a new job.
    TAuftragsBestaetigungsPrinterKiosk::Print(a);
    EXPECT_TRUE(m_printers->Jobs.empty());

    User().Auftragsbestaetigung.Copies = 2;
    PrintOne(a);
    // Two copies are one job with a count of 2, not two jobs.
    EXPECT_EQ(m_printers->Jobs.back().Copies, 2);
    QFile::remove(TApplicationSettings::GetApplicationDirectory() + QStringLiteral("/skin/logo_lieferschein.jpg"));
    EXPECT_ANY_THROW(TAuftragsBestaetigungsPrinterKiosk::Print(a));
}

TEST_F(ConfirmationTest, LongTablesBreakPagesAndRepeatTheHeader)
{
    TRptAuftragsBestaetigungKiosk report;
    // The rows are put straight into the report after an empty order is set, so the table length
    // does not depend on order statistics.
    report.SetAuftrag(TAuftrag());
    for (int i = 0; i < 80; ++i) {
        TAuftragStatistikZeile row;
        row.Kategorie = "1";
        row.ArtikelNo = "130";
        row.Artikel = QStringLiteral("Zeile %1").arg(i + 1);
        row.Anzahl = 1;
        row.PreisGesamt = 1;
        report.Zeilen.push_back(row);
    }
    const QString pdf = m_station.scratch() + "/long.pdf";
    {
        // The block ends before the PDF is read: the painter, declared last, is destroyed first
        // and finishes the drawing, then the writer goes. Page size and margins are set before the
        // painter starts so that they apply to the first page.
        QPdfWriter writer(pdf);
        writer.setPageSize(report.PageSize());
        writer.setPageMargins(report.Margins(), QPageLayout::Millimeter);
        QPainter painter(&writer);
        report.Render(painter, writer);
    }
    EXPECT_GE(report.PageCount(), 2);
    const QString text = PdfText(pdf);
    // Each page must carry the column header exactly once; PageCount is read only after Render.
    EXPECT_EQ(text.count("Anzahl"), report.PageCount());
    // The character after the 1 is checked because "Zeile 1" alone would also match "Zeile 10".
    EXPECT_TRUE(text.contains("Zeile 1 ") || text.contains("Zeile 1\n"));
    EXPECT_TRUE(text.contains("Zeile 80"));
}

}  // namespace tst_confirmation
