// The order file "auftrag.xml": round trips, the reader's defaults and errors,
// and a file written by another program.
#include "records_fixture.h"

#include "business/records/uauftragxmlreader.h"
#include "business/records/uauftragxmlwriter.h"
#include "business/order/uzahlungsart.h"
#include "business/catalogue/uoberflaeche.h"

#include <pugixml.hpp>

namespace tst_orderfile {

using namespace pelvaro;
using namespace pelvaro::test;

// Checks the XML form of an order from three sides: what the writer produces, what the reader
// accepts or refuses, and whether a write followed by a read gives back the same values. The tests
// go through one file path in the scratch folder, which is overwritten from case to case. Orders
// to be read come from the writer, from a text template that the tests patch, or from a Python
// script. Reader failures arrive as exceptions and are turned into text for comparison.
class OrderFileTest : public RecordsTest
{
protected:
    QString File() const { return m_station.scratch() + QStringLiteral("/auftrag.xml"); }

    void WriteText(const QByteArray &xml) const
    {
        // Opening with WriteOnly empties the file first, so a short text leaves no tail of a
        // longer earlier one. The destructor closes the file on return, which puts the text on
        // disk before the reader opens it.
        QFile f(File());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(xml);
    }

    // Reads File() into a fresh order; the error text, empty on success.
    QString ReadError(TAuftrag &auftrag) const
    {
        // The order belongs to the caller, so a test can inspect its fields after the call as well
        // as the returned text.
        try {
            TAuftragXmlReader().Read(auftrag, File());
        } catch (const std::exception &e) {
            return ChainText(e);
        }
        return QString();
    }
};

// One order for the round trip: fill runs after the common fields are set and can override them,
// and check runs on the order that was read back, after the common checks.
struct RoundTripCase
{
    const char *name;
    std::function<void(TAuftrag &)> fill;
    std::function<void(const TAuftrag &)> check;
};

// Builds the text of a small readable order. The positions go inside their element, extra goes in
// just before it, and root names both the opening and the closing tag, so a changed root is still
// well-formed XML. Some tests patch the result with replace(), which does nothing when the search
// text is not found: a change to the spelling here must be repeated there, or those cases would
// read an unpatched order.
QByteArray MinimalOrder(const QByteArray &positionen, const QByteArray &extra = QByteArray(),
                        const QByteArray &root = "auftrag")
{
    return "<?xml version=\"1.0\"?>\n<" + root + " version=\"1\" id=\"77\"><archivid>20260101120000</archivid>"
           "<kunde><name>A</name><strasse>B</strasse><land>DE</land><plz>1</plz><ort>C</ort><email>e</email></kunde>"
           "<cdonly>False</cdonly><produktlinie>M</produktlinie><zahlungsart typ=\"none\"/>"
        + extra + "<positionen>" + positionen + "</positionen></" + root + ">";
}

TEST_F(OrderFileTest, WriteThenReadGivesBackEveryField)
{
    const std::vector<RoundTripCase> cases = {
        {"picture line with every field",
         [this](TAuftrag &a) {
             TAuftragPositionBild *b = AddBild(a, "IMG_0001.JPG", 3, 2.5);
             // Differs from the price of 2.5 because a missing base price is read as the price;
             // equal values would hide a lost element.
             b->PreisBasis = 3.1;
             b->Text = "Text";
             b->Dsc = "10X15M";
             b->FilenameOriginal = "DSC 1.jpg";
             // Neither surface is Matt, the reader's default for a missing element, so a surface
             // that gets lost on the way fails the check.
             b->Oberflaeche = TOberflaeche::Glanz();
             b->OberflaecheSupported = TOberflaeche::Keine();
             b->Breite = 1800;
             b->Hoehe = 1200;
             b->Checksum = "0123456789ABCDEF0123456789ABCDEF";
             b->AuspraegungCodes = "KM weiss";
             b->ArtikelSeitePositionCnt = 24;
             b->PreisAktion = true;
             b->SystemPosition = true;
             b->PositionId = 5;
             b->ParentId = 4;
             // The line's product line P differs from the order's M set in the loop, so a mix-up
             // of the two levels would show.
             b->SetProduktLinie(*FixtureKatalog()->FindProduktLinie("P"));
         },
         [](const TAuftrag &a) {
             ASSERT_EQ(a.PositionCount(), 1);
             const auto *b = dynamic_cast<const TAuftragPositionBild *>(a.GetPosition(0));
             ASSERT_NE(b, nullptr);
             EXPECT_EQ(b->Anzahl, 3);
             EXPECT_DOUBLE_EQ(b->Preis, 2.5);
             EXPECT_DOUBLE_EQ(b->PreisBasis, 3.1);
             EXPECT_EQ(b->Text, "Text");
             EXPECT_EQ(b->Dsc, "10X15M");
             EXPECT_EQ(b->Filename, "IMG_0001.JPG");
             EXPECT_EQ(b->FilenameOriginal, "DSC 1.jpg");
             EXPECT_EQ(b->Oberflaeche, TOberflaeche::Glanz());
             EXPECT_EQ(b->OberflaecheSupported, TOberflaeche::Keine());
             EXPECT_EQ(b->Breite, 1800);
             EXPECT_EQ(b->Hoehe, 1200);
             EXPECT_EQ(b->Checksum, "0123456789ABCDEF0123456789ABCDEF");
             EXPECT_EQ(b->AuspraegungCodes, "KM weiss");
             EXPECT_EQ(b->ArtikelSeitePositionCnt, 24);
             EXPECT_TRUE(b->PreisAktion);
             EXPECT_TRUE(b->SystemPosition);
             EXPECT_EQ(b->PositionId, 5);
             EXPECT_EQ(b->ParentId, 4);
             EXPECT_EQ(b->ProduktLinie().Id, "P");
             // The fill step does not set this state itself; a picture that comes from an order
             // file must be marked as copied.
             EXPECT_EQ(b->CopyState, TAuftragPositionBild::CopyCopied);
         }},
        {"plain line and picture line keep their kinds and order",
         [this](TAuftrag &a) {
             // A negative price is valid for a line, unlike a negative voucher amount, which the
             // reader refuses.
             AddPlain(a, "999", -5);
             AddBild(a, "b.jpg");
         },
         [](const TAuftrag &a) {
             ASSERT_EQ(a.PositionCount(), 2);
             EXPECT_EQ(dynamic_cast<const TAuftragPositionBild *>(a.GetPosition(0)), nullptr);
             const auto *plain = dynamic_cast<const TAuftragPosition *>(a.GetPosition(0));
             ASSERT_NE(plain, nullptr);
             EXPECT_EQ(plain->ArtikelNr, "999");
             EXPECT_DOUBLE_EQ(plain->Preis, -5);
             EXPECT_NE(dynamic_cast<const TAuftragPositionBild *>(a.GetPosition(1)), nullptr);
         }},
        {"page count 0 stays 0",
         [this](TAuftrag &a) { AddBild(a, "c.jpg"); },
         [](const TAuftrag &a) {
             // The writer leaves the page count element out when the count is 0, so this rests on
             // the reader's default.
             EXPECT_EQ(dynamic_cast<const TAuftragPositionBild *>(a.GetPosition(0))->ArtikelSeitePositionCnt, 0);
         }},
        {"credit card",
         [](TAuftrag &a) {
             auto card = std::make_unique<TZahlungsArtKreditKarte>();
             card->Id = "REF-1";
             // The order takes ownership of the payment object; card is empty after the move.
             a.SetZahlungsArt(std::move(card));
         },
         [](const TAuftrag &a) {
             const auto *card = dynamic_cast<const TZahlungsArtKreditKarte *>(&a.ZahlungsArt());
             ASSERT_NE(card, nullptr);
             EXPECT_EQ(card->Id, "REF-1");
         }},
        {"bank collection",
         [](TAuftrag &a) {
             auto bank = std::make_unique<TZahlungsArtBankeinzug>();
             bank->Blz = "37040044";
             // The leading zero must survive, so the account number has to be handled as text and
             // not as a number.
             bank->KontoNr = "0532013000";
             a.SetZahlungsArt(std::move(bank));
         },
         [](const TAuftrag &a) {
             const auto *bank = dynamic_cast<const TZahlungsArtBankeinzug *>(&a.ZahlungsArt());
             ASSERT_NE(bank, nullptr);
             EXPECT_EQ(bank->Blz, "37040044");
             EXPECT_EQ(bank->KontoNr, "0532013000");
         }},
        {"invoice",
         [](TAuftrag &a) { a.SetZahlungsArt(std::make_unique<TZahlungsArtRechnung>()); },
         [](const TAuftrag &a) { EXPECT_NE(dynamic_cast<const TZahlungsArtRechnung *>(&a.ZahlungsArt()), nullptr); }},
        {"percent voucher",
         [](TAuftrag &a) {
             TGutschein &g = a.Gutschein();
             g.Code = "PROZENT10";
             g.Value = 10;
             g.MinValue = 2.5;
             // The three flags are true here, while the amount voucher below expects Percent and
             // Used to be false. Together the cases show that these two are really carried over
             // and not fixed to one value.
             g.Percent = true;
             g.System = true;
             g.Used = true;
             g.Article = "110";
             g.ArticleGroup = "10";
         },
         [](const TAuftrag &a) {
             const TGutschein &g = a.Gutschein();
             EXPECT_EQ(g.Code, "PROZENT10");
             EXPECT_DOUBLE_EQ(g.Value, 10);
             EXPECT_DOUBLE_EQ(g.MinValue, 2.5);
             EXPECT_TRUE(g.Percent);
             EXPECT_TRUE(g.System);
             EXPECT_TRUE(g.Used);
             EXPECT_EQ(g.Article, "110");
             EXPECT_EQ(g.ArticleGroup, "10");
         }},
        {"amount voucher",
         [](TAuftrag &a) {
             a.Gutschein().Code = "WERT5";
             // 0.19 has no exact binary form. The check allows a difference of only a few last
             // binary digits, so the written text must not round the amount noticeably.
             a.Gutschein().Value = 0.19;
         },
         [](const TAuftrag &a) {
             EXPECT_EQ(a.Gutschein().Code, "WERT5");
             EXPECT_DOUBLE_EQ(a.Gutschein().Value, 0.19);
             EXPECT_FALSE(a.Gutschein().Percent);
             EXPECT_FALSE(a.Gutschein().Used);
         }},
        {"no voucher",
         [](TAuftrag &) {},
         [](const TAuftrag &a) { EXPECT_FALSE(a.HasGutschein()); }},
    };
    for (const RoundTripCase &c : cases) {
        SCOPED_TRACE(c.name);
        TAuftrag written;
        FillCustomer(written);
        written.AuftragId = "4711";
        written.ArchivId = "20260314101530";
        // The value is \123,\124 once C++ has resolved the escapes; backslashes and comma must
        // come back unchanged.
        written.ExportMediumDirectory = "\\123,\\124";
        written.CdOnly = true;
        written.SetProduktLinie(*FixtureKatalog()->FindProduktLinie("M"));
        // Runs after the common fields and before the write, so whatever a case adds or overrides
        // reaches the file.
        c.fill(written);
        TAuftragXmlWriter().Write(written, File());

        // A fresh order, so a field the reader fails to set shows its initial value and not the
        // written one.
        TAuftrag read;
        TAuftragXmlReader().Read(read, File());
        EXPECT_EQ(read.AuftragId, "4711");
        EXPECT_EQ(read.ArchivId, "20260314101530");
        EXPECT_EQ(read.ExportMediumDirectory, "\\123,\\124");
        EXPECT_TRUE(read.CdOnly);
        EXPECT_EQ(read.ProduktLinie().Id, "M");
        EXPECT_EQ(read.Kunde().Name, "Erika Meier");
        EXPECT_EQ(read.Kunde().Street, "Hauptstraße 5");
        EXPECT_EQ(read.Kunde().Country, "DE");
        EXPECT_EQ(read.Kunde().Zip, "50667");
        EXPECT_EQ(read.Kunde().City, "Köln");
        EXPECT_EQ(read.Kunde().Email, "erika@example.org");
        // Compared with the written order instead of a fixed word, so cases that set no payment
        // also check that the default type survives.
        EXPECT_EQ(read.ZahlungsArt().TypeWord(), written.ZahlungsArt().TypeWord());
        c.check(read);
    }
}

// Looks at the file with a plain XML parser. A round trip alone would still pass if writer and
// reader agreed on a wrong format.
TEST_F(OrderFileTest, WrittenFormOfValues)
{
    TAuftrag a;
    FillCustomer(a);
    AddPlain(a, "999", 2.5);
    TAuftragPositionBild *b = AddBild(a, "x.jpg", 1, 12);
    b->ArtikelSeitePositionCnt = 0;
    TAuftragXmlWriter().Write(a, File());

    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_file(File().toUtf8().constData()));
    const pugi::xml_node root = doc.child("auftrag");
    EXPECT_STREQ(root.attribute("version").value(), "1");
    EXPECT_STREQ(root.child_value("cdonly"), "False");
    // An order without a voucher has no voucher element at all, not an empty one.
    EXPECT_FALSE(root.child("gutschein"));
    const pugi::xml_node plain = root.child("positionen").first_child();
    EXPECT_STREQ(plain.attribute("bild").value(), "False");
    // Amounts use a decimal comma and no padding: 2.5 becomes "2,5", and 12 further down becomes
    // "12".
    EXPECT_STREQ(plain.child_value("preis"), "2,5");
    std::vector<std::string> names;
    // Collects the child names in file order. The comparison fixes both their sequence and the
    // fact that a plain line has none of the picture elements.
    for (pugi::xml_node c = plain.first_child(); c; c = c.next_sibling())
        names.push_back(c.name());
    EXPECT_EQ(names, (std::vector<std::string>{"artikelnr", "bezeichnung", "text", "dsc", "preis", "preisbasis",
                                               "anzahl"}));
    // The second line added, because lines are written in the order of the order's list.
    const pugi::xml_node picture = plain.next_sibling();
    EXPECT_STREQ(picture.attribute("bild").value(), "True");
    EXPECT_STREQ(picture.child_value("preis"), "12");
    EXPECT_STREQ(picture.child_value("oberflaeche"), "-1");
    EXPECT_FALSE(picture.child("artikelSeitePositionCnt"));
    EXPECT_STREQ(picture.child_value("preisaktion"), "False");
}

// Each case reads one text and names a part of the expected error. Near misses show the limits:
// the root "Auftrag" passes but "order" does not, a voucher minimum of 0 passes but -0,01 does
// not, and an amount with a decimal point is refused.
TEST_F(OrderFileTest, ReaderDefaultsAndErrors)
{
    struct Case
    {
        const char *name;
        QByteArray xml;
        QString error; // empty: reads
    };
    // The position element is left open on purpose; each case appends its own elements and the
    // closing tag.
    const QByteArray pictureStart = "<position bild=\"True\"><artikelnr>110</artikelnr><bezeichnung>B</bezeichnung>"
                                    "<preis>1,5</preis><anzahl>2</anzahl>";
    const std::vector<Case> cases = {
        {"point in an amount", MinimalOrder(pictureStart + "<filename>a.jpg</filename></position>")
                                   .replace("<preis>1,5</preis>", "<preis>2.5</preis>"),
         "'2.5' is not a valid floating point value"},
        {"root order", MinimalOrder("", "", "order"), "Unexpected file format"},
        {"root Auftrag", MinimalOrder("", "", "Auftrag"), QString()},
        {"unknown payment", MinimalOrder("").replace("typ=\"none\"", "typ=\"Invoice\""), "Invalid payment type 'Invoice'"},
        {"missing archive id", MinimalOrder("").replace("<archivid>20260101120000</archivid>", ""), "archivid"},
        {"surface 2", MinimalOrder(pictureStart + "<filename>a.jpg</filename><oberflaeche>2</oberflaeche></position>"),
         "2 is no valid value"},
        {"boolean yes", MinimalOrder("").replace("<cdonly>False</cdonly>", "<cdonly>yes</cdonly>"),
         "'yes' is not a valid boolean value"},
        {"file name with a folder", MinimalOrder(pictureStart + "<filename>../x.jpg</filename></position>"),
         "Invalid file name '../x.jpg'"},
        {"file name with a backslash", MinimalOrder(pictureStart + "<filename>sub\\x.jpg</filename></position>"),
         "Invalid file name"},
        {"broken XML", "<auftrag><archivid>", "XML parse error"},
        {"voucher", MinimalOrder("", "<gutschein><nr>G1</nr><wert>50,00</wert><betragmin>0</betragmin></gutschein>"),
         QString()},
        {"negative voucher", MinimalOrder("", "<gutschein><nr>G1</nr><wert>-50,00</wert><betragmin>0</betragmin></gutschein>"),
         "Invalid voucher 'G1' in order file: negative amount (wert -50,00, betragmin 0)"},
        {"negative minimum", MinimalOrder("", "<gutschein><nr>G2</nr><wert>5</wert><betragmin>-0,01</betragmin></gutschein>"),
         "negative amount"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WriteText(c.xml);
        TAuftrag a;
        const QString error = ReadError(a);
        // Needs its own branch, because every string contains the empty string and the check below
        // would pass on any error.
        if (c.error.isEmpty()) {
            EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        } else {
            EXPECT_TRUE(error.contains(c.error)) << error.toStdString();
        }
    }
}

TEST_F(OrderFileTest, MissingOptionalElementsReadAsTheirDefaults)
{
    // The first line has bild="1", which must read as true. The second element is called "any" and
    // still counts as a line, so the reader goes by position in the list and not by element name.
    WriteText(MinimalOrder("<position bild=\"1\"><artikelnr>110</artikelnr><bezeichnung>B</bezeichnung>"
                           "<preis>1,5</preis><anzahl>2</anzahl><filename>a.jpg</filename></position>"
                           "<any bild=\"False\"><artikelnr>999</artikelnr><bezeichnung>F</bezeichnung>"
                           "<preis>-1</preis><anzahl>1</anzahl></any>",
                           "<gutschein><nr>G</nr><wert>5</wert><betragmin>0</betragmin><type>gift</type></gutschein>"));
    TAuftrag a;
    ASSERT_EQ(ReadError(a), QString());
    ASSERT_EQ(a.PositionCount(), 2);
    const auto *b = dynamic_cast<const TAuftragPositionBild *>(a.GetPosition(0));
    ASSERT_NE(b, nullptr);
    // With no base price in the file, the price of 1,5 is taken over.
    EXPECT_DOUBLE_EQ(b->PreisBasis, 1.5);
    EXPECT_EQ(b->Oberflaeche, TOberflaeche::Matt());
    EXPECT_EQ(b->OberflaecheSupported, TOberflaeche::Matt());
    EXPECT_EQ(b->Breite, 0);
    EXPECT_TRUE(b->Checksum.isEmpty());
    EXPECT_EQ(a.AuftragId, "77");
    EXPECT_EQ(a.Gutschein().Code, "G");
    // The voucher's type "gift" sets neither of these flags.
    EXPECT_FALSE(a.Gutschein().Percent);
    EXPECT_FALSE(a.Gutschein().System);
}

TEST_F(OrderFileTest, AFileWrittenByAnotherProgramReads)
{
    // The raw string keeps the quotes and line breaks as they are. The script has to start at the
    // left margin, since Python would reject stray indentation. Its output differs from the
    // writer's in details the reader must accept, such as "false" in lower case and an empty order
    // id.
    const QString script = QStringLiteral(R"PY(
import sys
import xml.etree.ElementTree as ET
root = ET.Element("auftrag", version="1", id="")
ET.SubElement(root, "archivid").text = "20250102030405"
k = ET.SubElement(root, "kunde")
for tag, text in [("name", "Jörg Meier"), ("strasse", "Weg 1"), ("land", "AT"), ("plz", "1010"), ("ort", "Wien"), ("email", "")]:
    ET.SubElement(k, tag).text = text
ET.SubElement(root, "cdonly").text = "false"
ET.SubElement(root, "produktlinie").text = "X"
z = ET.SubElement(root, "zahlungsart", typ="creditcard")
ET.SubElement(z, "id").text = "C9"
p = ET.SubElement(ET.SubElement(root, "positionen"), "position", bild="True")
for tag, text in [("artikelnr", "110"), ("bezeichnung", "Bild"), ("preis", "0,29"), ("anzahl", "4"), ("filename", "p.jpg"), ("oberflaeche", "1")]:
    ET.SubElement(p, tag).text = text
ET.ElementTree(root).write(sys.argv[1], encoding="UTF-8", xml_declaration=True)
)PY");
    // File() reaches the script as sys.argv[1]. The test needs python3 on the machine and stops
    // here if the run fails, as there would be no file to read.
    ASSERT_TRUE(Run(QStringLiteral("python3"), {QStringLiteral("-c"), script, File()}));
    TAuftrag a;
    ASSERT_EQ(ReadError(a), QString());
    EXPECT_EQ(a.Kunde().Name, "Jörg Meier");
    EXPECT_TRUE(a.AuftragId.isEmpty());
    EXPECT_TRUE(a.ProduktLinie().Id.isEmpty()); // not in the catalogue: unchanged
    // Must hold before front() is called below, which is undefined on an empty list.
    ASSERT_EQ(a.GetBildCount(), 1);
    const TAuftragPositionBild *b = a.GetBildPositionen().front();
    EXPECT_EQ(b->Anzahl, 4);
    EXPECT_DOUBLE_EQ(b->Preis, 0.29);
    // The script wrote surface 1, which stands for Glanz.
    EXPECT_EQ(b->Oberflaeche, TOberflaeche::Glanz());
}

}  // namespace tst_orderfile
