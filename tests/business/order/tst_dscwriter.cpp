// The order description file: golden files byte for byte, the header table,
// the closing lines, failures, and the zipped form.
#include "business/settings/tst_settingssupport.h"

#include "business/settings/uapplicationsettings.h"
#include "business/order/uauftrag.h"
#include "business/order/uauftragdscwriter.h"
#include "business/order/uauftragdscwriterkiosk.h"
#include "business/order/uauftragpositionbild.h"
#include "business/order/uauftraguploadposition.h"
#include "business/settings/uhaendler.h"
#include "business/settings/ukioskapplicationsettings.h"
#include "business/catalogue/uoberflaeche.h"
#include "business/settings/uusersettings.h"
#include "system/text/uansitext.h"
#include "system/ukeys.h"
#include "system/files/uziparchive.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace tst_dscwriter {

using namespace pelvaro;

namespace {

// A missing file gives a marker text instead of an empty array, so it cannot pass for an empty
// file and is easy to spot in a failed comparison.
QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    return f.readAll();
}

// Filled from brace lists, so changing the field order breaks the calls. With an empty dsc the
// line text falls back to bezeichnung. oberflaeche is a plain pointer that AddBild hands on to the
// line.
struct BildSpec
{
    int anzahl;
    QString artikelNr;
    QString bezeichnung;
    QString dsc;
    QString codes;
    double preis;
    const TOberflaeche *oberflaeche;
};

// An order with its upload files, as the order finishing hands them over.
class DscOrder
{
public:
    TAuftrag auftrag;
    // The uploads refer to lines owned by auftrag. Declared after it, they are destroyed first.
    std::vector<std::unique_ptr<TAuftragUploadPosition>> uploads;

    // Several lines may name the same uploadIndex and then share one file. Missing uploads are
    // created up to that index, so index 1 on an empty list makes 1-bild1.jpg and 2-bild2.jpg.
    TAuftragPositionBild *AddBild(const BildSpec &s, int uploadIndex)
    {
        auto line = std::make_unique<TAuftragPositionBild>();
        line->Anzahl = s.anzahl;
        line->ArtikelNr = s.artikelNr;
        line->Bezeichnung = s.bezeichnung;
        line->Dsc = s.dsc;
        line->AuspraegungCodes = s.codes;
        line->Preis = s.preis;
        line->Oberflaeche = s.oberflaeche;
        TAuftragPositionBild *raw = auftrag.AddPosition(std::move(line));
        while (int(uploads.size()) <= uploadIndex) {
            auto upload = std::make_unique<TAuftragUploadPosition>();
            upload->TargetName = QStringLiteral("%1-bild%1.jpg").arg(uploads.size() + 1);
            uploads.push_back(std::move(upload));
        }
        uploads[std::size_t(uploadIndex)]->AddBildPosition(raw);
        return raw;
    }

    // Adds a line of the base type, which belongs to no upload. The tests use it for article 999,
    // where a negative price means a deduction.
    TAuftragPosition *AddPlain(const QString &nr, const QString &name, double preis, int anzahl = 1)
    {
        auto line = std::make_unique<TAuftragPosition>();
        line->ArtikelNr = nr;
        line->Bezeichnung = name;
        line->Preis = preis;
        line->Anzahl = anzahl;
        return auftrag.AddPosition(std::move(line));
    }

    void Write(const QString &auftragNr, const QString &file, bool zip = false)
    {
        WriteAuftragDsc(auftrag, auftragNr, auftrag.GetBildPositionen(), uploads, file, zip);
    }
};

class DscWriterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The order of these steps matters: the station's data is in place before the settings
        // object is created, and the dealer number is set on that object. Creating the kiosk
        // settings also selects the writer class.
        m_station.putDemo();
        TApplicationSettings::CreateInstance<TKioskApplicationSettings>();
        SetDealer(42);
    }

    // Changes the shared settings instance, so the value holds until the next SetUp puts 42 back.
    static void SetDealer(int id) { TApplicationSettings::Instance().UserSettings().Haendler().Id = id; }

    QString File(const QString &name = QStringLiteral("auftrag.dsc")) const { return m_station.scratch() + u'/' + name; }

    test::TestStation m_station;
};

TEST_F(DscWriterTest, TheSettingsNameTheStationsWriter)
{
    TAuftrag auftrag;
    const auto factory = TApplicationSettings::Instance().GetAuftragDscWriterClass();
    ASSERT_TRUE(factory);
    EXPECT_EQ(factory(auftrag)->ClassName(), "TAuftragDscWriterKiosk");
}

TEST_F(DscWriterTest, GoldenFileByteForByte)
{
    DscOrder o;
    o.auftrag.Kunde().Name = QStringLiteral("Erika Müller");
    o.auftrag.Kunde().Street = QStringLiteral("Hauptstraße 5");
    o.auftrag.Kunde().Zip = QStringLiteral("50667");
    o.auftrag.Kunde().City = QStringLiteral("Köln");
    o.auftrag.Kunde().Email = QStringLiteral("erika@example.org");
    o.AddBild({2, "7", "Bild 10x15 glanz", "10X15G", "", 0.19, TOberflaeche::Glanz()}, 0);
    // a dsc text of 28 characters with a correction code: cut at 30 without a mark
    o.AddBild({1, "1000", "Poster", "Poster 30x45 Premium Seidenm", "KM", 1234.5, TOberflaeche::Matt()}, 1);
    // KO becomes OHNE autom. Korr. and the joined text is cut at 30 characters, 15 from the name
    // and 15 from the rest, so weiss is lost. The line shares the upload file of the first
    // picture.
    o.AddBild({3, "110", "Bild 10x15 matt", "", "KO weiss", 0.29, TOberflaeche::Matt()}, 0);
    o.AddPlain("999", "Freitext", -5);
    // The voucher and the free-text line of -5 both become deductions at the end of the file, the
    // voucher first, with their amounts written without a sign.
    o.auftrag.Gutschein().Code = "WERT50";
    o.auftrag.Gutschein().Betrag = 30;

    o.Write("4711", File());

    // These are code page 1252 bytes, with FC for ü and DF for ß. The literal is split after \xDF
    // because the following e would count as another hex digit. The order number is padded to six
    // characters, and O0 matches the first picture, which is Glanz, although the second is Matt.
    const QByteArray expected =
        "4711   erika@example.org \"KIOSK\" V1.0 O0\r\n"
        "Filiale:0042\r\n"
        "Name: Erika M\xFCller\r\n"
        "Strasse: Hauptstra\xDF" "e 5\r\n"
        "PLZ: 50667\r\n"
        "Ort: K\xF6ln\r\n"
        "2, 007 10X15G                         EUR   0.19, 1-bild1.jpg\r\n"
        "1, 1000 Poster 30x45 Premium Seidenm M EUR1234.50, 2-bild2.jpg\r\n"
        "3, 110 Bild 10x15 matt OHNE autom. Ko EUR   0.29, 1-bild1.jpg\r\n"
        "1, 999 abz.Wertbon                   EUR  30.00, \r\n"
        "1, 999 abz.Wertbon                   EUR   5.00, \r\n";
    EXPECT_EQ(ReadAll(File()), expected);
}

TEST_F(DscWriterTest, HeaderLines)
{
    struct Case
    {
        const char *nr;
        const char *email;
        const TOberflaeche *surface;  // nullptr: no picture line
        int dealer;
        QByteArray firstTwoLines;
    };
    // Order number and dealer are filled up to six and four places but not cut when longer, as
    // 1234567 and 12345 show. An empty number becomes 999999 and an empty address NOEMAIL. With
    // the surface Keine, or with no picture line at all, the header says O?.
    const Case cases[] = {
        {"4711", "", TOberflaeche::Glanz(), 12, "4711   NOEMAIL \"KIOSK\" V1.0 O0\r\nFiliale:0012\r\n"},
        {"4711", "a@b.de", TOberflaeche::Matt(), 42, "4711   a@b.de \"KIOSK\" V1.0 O1\r\nFiliale:0042\r\n"},
        {"", "", TOberflaeche::Keine(), 7, "999999 NOEMAIL \"KIOSK\" V1.0 O?\r\nFiliale:0007\r\n"},
        {"1234567", "", nullptr, 12345, "1234567 NOEMAIL \"KIOSK\" V1.0 O?\r\nFiliale:12345\r\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.nr);
        SetDealer(c.dealer);
        DscOrder o;
        o.auftrag.Kunde().Email = c.email;
        if (c.surface)
            o.AddBild({1, "110", "Bild", "", "", 0.29, c.surface}, 0);
        o.Write(c.nr, File());
        const QByteArray text = ReadAll(File());
        EXPECT_EQ(text.left(c.firstTwoLines.size()), c.firstTwoLines);
        // empty customer fields leave the labels alone
        EXPECT_TRUE(text.contains("\r\nName: \r\nStrasse: \r\nPLZ: \r\nOrt: \r\n")) << text.constData();
    }
}

TEST_F(DscWriterTest, LineBreaksInTextsCannotAddLines)
{
    DscOrder o;
    // CR and LF each become a space, which gives the two spaces before Filiale. Left in, they
    // would start a line that looks like a second dealer entry.
    o.auftrag.Kunde().Name = QStringLiteral("Erika\r\nFiliale:9999");
    o.auftrag.Kunde().City = QStringLiteral("K\u00F6ln\n");
    o.AddBild({1, "110", "Bild", "Matt\r\n1, 999 x", "", 0.29, TOberflaeche::Matt()}, 0);
    o.Write("4711", File());
    const QList<QByteArray> lines = ReadAll(File()).split('\n');
    ASSERT_EQ(lines.size(), 8);  // six header lines, one picture line, nothing after the last CR LF
    EXPECT_EQ(lines[1], "Filiale:0042\r");
    EXPECT_EQ(lines[2], "Name: Erika  Filiale:9999\r");
    EXPECT_EQ(lines[5], "Ort: K\xF6ln \r");
    EXPECT_TRUE(lines[6].startsWith("1, 110 Matt  1, 999 x "));
}

TEST_F(DscWriterTest, ClosingLinesOfFreeTextAndVoucher)
{
    struct Case
    {
        double preis;
        QByteArray line;
    };
    // The sign selects the label, and zero falls on the side of the deduction. The amount is
    // printed without its sign: -5 becomes 5.00.
    const Case cases[] = {
        {-5, "1, 999 abz.Wertbon                   EUR   5.00, \r\n"},
        {0, "1, 999 abz.Wertbon                   EUR   0.00, \r\n"},
        {7.5, "1, 999 zzgl.Freitext                 EUR   7.50, \r\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.preis);
        DscOrder o;
        o.AddPlain("999", "Freitext", c.preis);
        o.Write("1", File());
        // Ort is the last header line. Including it proves that the closing line follows directly
        // and that nothing comes after it.
        EXPECT_TRUE(ReadAll(File()).endsWith("Ort: \r\n" + c.line));
    }
}

TEST_F(DscWriterTest, LineTextAndCorrectionCodes)
{
    struct Case
    {
        QString dsc, name, codes, expected;
    };
    // KM KO gives both texts, cut at 30 characters after the second autom. In KMKM just the first
    // KM is replaced, and km stays because the match is case-sensitive. The last text is exactly
    // 30 characters long and has no codes, so it passes through unchanged.
    const Case cases[] = {
        {"10X15", "Bild", "", "10X15"},
        {"", "Bild 13x18", "", "Bild 13x18"},
        {"A", "", "KM KO", "A MIT autom. Korr. OHNE autom."},
        {"A", "", "KMKM", "A MIT autom. Korr.KM"},
        {"A", "", "km", "A km"},
        {"Ein Text mit genau dreissig Z.", "", "", "Ein Text mit genau dreissig Z."},
    };
    for (const Case &c : cases) {
        TAuftragPositionBild line;
        line.Dsc = c.dsc;
        line.Bezeichnung = c.name;
        line.AuspraegungCodes = c.codes;
        EXPECT_EQ(TAuftragDscWriter::GetBildText(line), c.expected) << c.codes.toStdString();
    }
}

TEST_F(DscWriterTest, PricesAndArticleNumbers)
{
    TAuftragPositionBild line;
    line.Anzahl = 12;
    line.Dsc = "X";
    struct Case
    {
        QString nr;
        double preis;
        QString expected;
    };
    // The widths are minimums: 7 becomes 007, but 1000 stays and moves the price one place to the
    // right, and 12345.68 takes eight places where seven are reserved. Unlike in the closing
    // lines, a negative price keeps its sign.
    const Case cases[] = {
        {"7", 1234.5, "12, 007 X                              EUR1234.50, t.jpg"},
        {"1000", 0.19, "12, 1000 X                              EUR   0.19, t.jpg"},
        {"45", 12345.678, "12, 045 X                              EUR12345.68, t.jpg"},
        {"45", -2, "12, 045 X                              EUR  -2.00, t.jpg"},
    };
    for (const Case &c : cases) {
        line.ArtikelNr = c.nr;
        line.Preis = c.preis;
        EXPECT_EQ(TAuftragDscWriter::FormatBildPosition(line, "t.jpg"), c.expected);
    }
}

TEST_F(DscWriterTest, ColumnsStayInPlaceForCharactersOutsideTheCodePage)
{
    // The lab reads the lines by column: "EUR" and the price must stay where they
    // are, whatever the catalogue's texts hold.
    struct Case
    {
        QString dsc;
        QByteArray line;
    };
    // An emoji takes two UTF-16 units in a QString but becomes one byte, the question mark.
    // Padding by QString length would come out one short, and cutting the third text at 30 units
    // would split the pair. There 29 letters and one question mark make 30, so B is dropped. The
    // euro sign is part of the code page, as byte 80.
    const Case cases[] = {
        {QString::fromUtf8("Bild \xF0\x9F\x98\x80"), "1, 110 Bild ?                         EUR   0.29, t.jpg"},
        {QString::fromUtf8("\xE2\x82\xAC Preis \xCE\xA9"), "1, 110 \x80 Preis ?                      EUR   0.29, t.jpg"},
        {QString(29, u'A') + QString::fromUtf8("\xF0\x9F\x93\xB7" "B"), "1, 110 " + QByteArray(29, 'A') + "? EUR   0.29, t.jpg"},
    };
    for (const Case &c : cases) {
        TAuftragPositionBild line;
        line.Anzahl = 1;
        line.ArtikelNr = "110";
        line.Dsc = c.dsc;
        line.Preis = 0.29;
        const QByteArray bytes = AnsiText::FromUnicode(TAuftragDscWriter::FormatBildPosition(line, "t.jpg"));
        EXPECT_EQ(bytes, c.line);
        // Seven characters before the text, 30 of text and one space make 38.
        EXPECT_EQ(bytes.indexOf("EUR"), 38);
    }
    const QByteArray closing =
        AnsiText::FromUnicode(TAuftragDscWriter::FormatLine(1, "999", QString::fromUtf8("Gru\xC3\x9F \xF0\x9F\x8E\x81"), 5));
    EXPECT_EQ(closing, "1, 999 Gru\xDF ?                        EUR   5.00, ");
}

TEST_F(DscWriterTest, PictureLineWithoutUploadFileStopsWithTheWrappedMessage)
{
    const QByteArray old = "old description\r\n";
    QFile f(File());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(old);
    f.close();

    DscOrder o;
    o.AddBild({1, "110", "Bild 10x15 matt", "", "", 0.29, TOberflaeche::Matt()}, 0);
    // This line goes into the order but into no upload. The picture before it is valid, so the
    // failure does not come on the first line.
    auto orphan = std::make_unique<TAuftragPositionBild>();
    orphan->ArtikelNr = "111";
    orphan->Bezeichnung = "Bild 10x15 glanz";
    o.auftrag.AddPosition(std::move(orphan));
    // Caught by hand because EXPECT_THROW does not show the message. The outer text names writer,
    // method and line; the cause is the first inner message.
    try {
        o.Write("4711", File(), true);
        FAIL() << "no error";
    } catch (const ApplicationException &e) {
        EXPECT_EQ(e.Message(), "TAuftragDscWriterKiosk.WriteBildPosition: Auftragposition class TAuftragPositionBild, "
                               "ArtikelNr 111, Bezeichnung Bild 10x15 glanz");
        ASSERT_FALSE(e.InnerMessages().empty());
        EXPECT_EQ(e.InnerMessages().front().message, "AuftragPosition was not assigned to UploadPosition");
    }
    // nothing half-written replaces the old file, and no archive is made
    EXPECT_EQ(ReadAll(File()), old);
    EXPECT_FALSE(QFileInfo::exists(File("auftrag.zip")));
}

TEST_F(DscWriterTest, UnwritableTargetIsAnInputOutputError)
{
    DscOrder o;
    o.AddBild({1, "110", "Bild", "", "", 0.29, TOberflaeche::Matt()}, 0);
    // The folder fehlt does not exist, and the writer must not create it.
    const QString target = m_station.scratch() + QStringLiteral("/fehlt/auftrag.dsc");
    EXPECT_THROW(o.Write("4711", target), EInOutError);
    EXPECT_FALSE(QFileInfo::exists(target));
}

TEST_F(DscWriterTest, ZippedFormOpensWithUnzip)
{
    const QString unzip = QStandardPaths::findExecutable("unzip");
    if (unzip.isEmpty()) {
        GTEST_SKIP() << "unzip is not installed";
    }
    DscOrder o;
    o.AddBild({2, "7", "Bild", "10X15G", "", 0.19, TOberflaeche::Glanz()}, 0);
    // Written plain first, as the reference for the bytes in the archive. The zipped call below
    // then removes this plain file.
    o.Write("4711", File());
    const QByteArray plain = ReadAll(File());

    o.Write("4711", File(), true);
    EXPECT_FALSE(QFileInfo::exists(File()));
    EXPECT_FALSE(QFileInfo::exists(File("auftrag.zip.part")));

    QProcess p;
    // The option -P passes the password and -p sends the content to standard output, so nothing is
    // unpacked to disk.
    p.start(unzip, {"-P", TAuftragDscWriter::GetZipPassword(), "-p", File("auftrag.zip"), "auftrag.dsc"});
    ASSERT_TRUE(p.waitForFinished(-1));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().constData();
    EXPECT_EQ(p.readAllStandardOutput(), plain);

    // without the password the tool gets nothing out
    QProcess wrong;
    wrong.start(unzip, {"-P", "wrong", "-p", File("auftrag.zip"), "auftrag.dsc"});
    ASSERT_TRUE(wrong.waitForFinished(-1));
    EXPECT_NE(wrong.readAllStandardOutput(), plain);
}

TEST_F(DscWriterTest, FailedZippingKeepsTheOldArchiveAndThePlainFile)
{
    DscOrder o;
    o.AddBild({1, "110", "Bild", "", "", 0.29, TOberflaeche::Matt()}, 0);
    // Leaves a good archive that the failing call below could damage. Order number and picture
    // lines differ in that second call, so old and new content can be told apart.
    o.Write("1", File(), true);
    const QByteArray oldArchive = ReadAll(File("auftrag.zip"));

    // a keys file without the archive password makes packing fail
    test::ScratchDir keysDir;
    const QString keys = keysDir.write("keys.ini", "[Keys]\nExportPassword=x\n");
    test::EnvGuard env("PELVARO_KEYS_FILE", keys);
    Keys::ReloadForTests();
    o.AddBild({5, "111", "Neu", "", "", 0.35, TOberflaeche::Glanz()}, 1);
    EXPECT_THROW(o.Write("2", File(), true), ApplicationException);
    Keys::ReloadForTests();

    EXPECT_EQ(ReadAll(File("auftrag.zip")), oldArchive);
    // When packing fails, the new description stays on disk unzipped. Its number 2 is padded to
    // six places, followed by a space.
    EXPECT_TRUE(ReadAll(File()).startsWith("2      NOEMAIL"));
    EXPECT_FALSE(QFileInfo::exists(File("auftrag.zip.part")));
}

TEST(AnsiText, CodePage1252)
{
    struct Case
    {
        QString text;
        QByteArray bytes;
    };
    // A character outside the code page becomes one question mark, even the last one, which takes
    // two units in the QString.
    const Case cases[] = {
        {"Müller Straße", "M\xFCller Stra\xDF" "e"},
        {QStringLiteral("5 \u20AC \u201Eja\u201C"), "5 \x80 \x84ja\x93"},
        {QStringLiteral("\u65E5"), "?"},
        {QStringLiteral("\U0001F600x"), "?x"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(AnsiText::FromUnicode(c.text), c.bytes);
        // A question mark no longer tells which character it replaced, so those cases cannot be
        // converted back.
        if (!c.bytes.contains('?')) {
            EXPECT_EQ(AnsiText::ToUnicode(c.bytes), c.text);
        }
    }
}

} // namespace

}  // namespace tst_dscwriter
