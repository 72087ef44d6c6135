// The dye-sublimation printer against the simulated printer: sheets, places,
// turning, parameter bytes, contrast table, waiting, failures and printing the rest.
#include "printing_fixture.h"

#include "business/printing/uauftragprintermitsubishi.h"
#include "business/printing/ucpusblibrary.h"

#include <QCryptographicHash>
#include <QImage>

namespace tst_mitsubishi {

using namespace pelvaro;
using namespace pelvaro::test;

// Two of these colours differ by at least 170 in some channel, so Near, which allows less than 40,
// cannot take one for another.
const QColor kRed(220, 30, 30), kGreen(30, 200, 30), kBlue(30, 30, 220), kWhite(255, 255, 255);

// Prints orders through TAuftragPrinterMitsubishi against a simulated USB library that keeps its
// sheets as files. Picture and Line build the order, Print runs it, and Sheet and Near look at the
// pixels that came out. The simulated printer lives for a whole test, so its sheet numbers and the
// results scripted into it carry over from one Print to the next.
class MitsubishiTest : public PrintingTest
{
protected:
    void SetUp() override
    {
        PrintingTest::SetUp();
        auto sim = std::make_unique<TSimulatedCpUsbPrinter>(m_station.scratch() + QStringLiteral("/sheets"));
        m_sim = sim.get();
        Services::SetCpUsbLibrary(std::move(sim));
        Services::SetSleeper([this](int ms) { m_sleeps.push_back(ms); });
        User().DirektDruck.Retries = 2;
        User().DirektDruck.Interval = 1;
    }
    void TearDown() override
    {
        Services::SetSleeper(nullptr);
        Services::SetCpUsbLibrary(nullptr);
        // Takes the table away even when a test stops early; left behind, it could be sent along
        // with the sheets of a later test.
        QFile::remove(TApplicationSettings::GetApplicationDirectory() + "/contrasttable.cpd");
        PrintingTest::TearDown();
    }

    // A landscape picture in one colour, or a portrait one whose top half is red
    // and bottom half blue.
    QString Picture(const QString &name, const QColor &colour, bool portraitTwoColours = false)
    {
        QImage image = portraitTwoColours ? QImage(400, 600, QImage::Format_RGB32) : QImage(600, 400, QImage::Format_RGB32);
        image.fill(colour);
        if (portraitTwoColours)
            for (int y = 0; y < 300; ++y)
                for (int x = 0; x < 400; ++x)
                    image.setPixelColor(x, y, kRed);
        const QString path = WorkDir() + u'/' + name;
        image.save(path, "PNG");
        return path;
    }

    TAuftragPositionBild *Line(TAuftrag &a, const QString &file, int breite, int hoehe, int anzahl = 1,
                               const QString &artikel = QStringLiteral("1000"))
    {
        TAuftragPositionBild *line = AddBild(a, artikel, anzahl, 1, file);
        line->Breite = breite;
        line->Hoehe = hoehe;
        return line;
    }

    int Print(TAuftrag &a, TDirektDruckJournal *journal = nullptr, std::vector<int> *codes = nullptr,
              std::function<void(TAuftragPrinterAbstract &)> extra = {})
    {
        // A new printer is built per call, so two runs are linked just by the journal and the
        // simulated printer. Its text is kept in m_lastText because the printer is gone
        // afterwards. Codes are appended, so a caller that reuses the vector clears it first.
        TAuftragPrinterMitsubishi printer;
        printer.Journal = journal;
        for (TAuftragPositionBild *b : a.GetBildPositionen())
            printer.AppendPosition(b);
        printer.OnStatus = [&](TAuftragPrinterAbstract &p) {
            if (codes)
                codes->push_back(p.Status);
            // Runs after the code is noted, so a status whose handler throws is still in the list.
            if (extra)
                extra(p);
        };
        printer.Print();
        m_lastText = printer.StatusText;
        return printer.Status;
    }

    QImage Sheet(int n) const { return QImage(m_sim->SheetFile(n)); }

    // The colour in the middle of a rectangle of the sheet (a small average).
    static bool Near(const QImage &sheet, int x, int y, const QColor &expected)
    {
        // Reads the one pixel at (x, y); its channels may be up to 39 off.
        const QColor c = sheet.pixelColor(x, y);
        return std::abs(c.red() - expected.red()) < 40 && std::abs(c.green() - expected.green()) < 40
            && std::abs(c.blue() - expected.blue()) < 40;
    }

    TSimulatedCpUsbPrinter *m_sim = nullptr;
    std::vector<int> m_sleeps;
    QString m_lastText;
};

TEST_F(MitsubishiTest, SheetsAndPlaces)
{
    Picture("r.png", kRed);
    Picture("g.png", kGreen);
    Picture("b.png", kBlue);
    struct Case
    {
        const char *name;
        std::function<void(TAuftrag &)> fill;
        std::vector<QSize> sheets;
        std::vector<std::vector<QColor>> colours; // per sheet: top place, bottom place (10x15) or middle
    };
    const std::vector<Case> cases = {
        {"three 10x15", [this](TAuftrag &a) {
             // Two 10x15 prints share a sheet: red and green fill the first, blue goes to the top
             // of the second and its bottom place stays white.
             Line(a, "r.png", 10, 15);
             Line(a, "g.png", 10, 15);
             Line(a, "b.png", 10, 15);
         }, {{2152, 3146}, {2152, 3146}}, {{kRed, kGreen}, {kBlue, kWhite}}},
        {"one 10x15 twice", [this](TAuftrag &a) { Line(a, "g.png", 10, 15, 2); }, {{2152, 3146}}, {{kGreen, kGreen}}},
        {"10x15 and 15x20", [this](TAuftrag &a) {
             // The 15x20 line comes first in the order, yet the sheet with the 10x15 print is
             // expected first: sheets need not follow the order of the lines.
             Line(a, "b.png", 15, 20, 1, "1001");
             Line(a, "r.png", 10, 15);
         }, {{2152, 3146}, {2152, 2792}}, {{kRed, kWhite}, {kBlue}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The sheet count runs on through the cases: after the first case it is 2, so the second
        // case's sheet is number 3.
        const int before = m_sim->Sheets();
        TAuftrag a;
        c.fill(a);
        ASSERT_EQ(Print(a), TAuftragPrinterAbstract::stDone) << m_lastText.toStdString();
        ASSERT_EQ(m_sim->Sheets() - before, int(c.sheets.size()));
        for (std::size_t i = 0; i < c.sheets.size(); ++i) {
            const QImage sheet = Sheet(before + int(i) + 1);
            EXPECT_EQ(sheet.size(), c.sheets[i]);
            // Two colours mean a sheet with two places, tested at (1079, 706) and (1079, 2165).
            // One colour means a full sheet, tested at its middle: 2152 / 2 = 1076 and 2792 / 2 =
            // 1396.
            if (c.colours[i].size() == 2) {
                EXPECT_TRUE(Near(sheet, 42 + 1037, 10 + 696, c.colours[i][0]));
                EXPECT_TRUE(Near(sheet, 42 + 1037, 1469 + 696, c.colours[i][1]));
                EXPECT_TRUE(Near(sheet, 10, 1440, kWhite)); // margins stay white
            } else {
                EXPECT_TRUE(Near(sheet, 1076, 1396, c.colours[i][0]));
            }
        }
    }
}

TEST_F(MitsubishiTest, APortraitPictureIsTurnedIntoTheLandscapePlace)
{
    const QString file = Picture("hoch.png", kBlue, true);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray before = f.readAll();
    f.close();
    TAuftrag a;
    Line(a, "hoch.png", 10, 15);
    ASSERT_EQ(Print(a), TAuftragPrinterAbstract::stDone) << m_lastText.toStdString();
    const QImage sheet = Sheet(1);
    // turned by -90 degrees: the picture's top (red) comes to the left
    EXPECT_TRUE(Near(sheet, 42 + 300, 10 + 696, kRed));
    EXPECT_TRUE(Near(sheet, 42 + 1700, 10 + 696, kBlue));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before); // the working file is not cropped
}

TEST_F(MitsubishiTest, ParameterRecordAndContrastTable)
{
    Picture("r.png", kRed);
    // Sixteen leading bytes that must not reach the printer, then 768 bytes in a pattern that
    // repeats after 251. Byte 256 of it therefore holds 5 and not 0, so swapped blocks or a
    // shifted start show up.
    QByteArray cpd(16, 'h');
    for (int i = 0; i < 768; ++i)
        cpd.append(char(i % 251));
    QFile table(TApplicationSettings::GetApplicationDirectory() + "/contrasttable.cpd");
    ASSERT_TRUE(table.open(QIODevice::WriteOnly));
    table.write(cpd);
    table.close();
    TAuftrag a;
    Line(a, "r.png", 10, 15);
    ASSERT_EQ(Print(a), TAuftragPrinterAbstract::stDone) << m_lastText.toStdString();
    QFile param(m_station.scratch() + "/sheets/sheet-1.param");
    ASSERT_TRUE(param.open(QIODevice::ReadOnly));
    const QByteArray p = param.readAll();
    // The sizes are little-endian: 6808 is 0x0868 = 2152 and 4a0c is 0x0c4a = 3146, the width and
    // height of a sheet for two 10x15 prints. The whole record is 48 bytes long.
    const QByteArray expected = QByteArray::fromHex("f1040000" "00000000" "6808" "4a0c" "0000" "0100" "0000")
        + QByteArray(6, '\0') + QByteArray::fromHex("0000" "0100" "0100" "0000" "0000" "0000" "0000" "0100" "0000"
                                                    "0000" "0000")
        + QByteArray(2, '\0');
    EXPECT_EQ(p.toHex(), expected.toHex());
    QFile sent(m_station.scratch() + "/sheets/sheet-1.cpd");
    ASSERT_TRUE(sent.open(QIODevice::ReadOnly));
    EXPECT_EQ(sent.readAll(), cpd.mid(16));

    // Without the file the next sheet goes out with no table, so a new print must not reuse the
    // one read before.
    table.remove();
    TAuftrag b;
    Line(b, "r.png", 15, 20, 1, "1001");
    ASSERT_EQ(Print(b), TAuftragPrinterAbstract::stDone);
    EXPECT_FALSE(QFileInfo::exists(m_station.scratch() + "/sheets/sheet-2.cpd"));
    QFile param2(m_station.scratch() + "/sheets/sheet-2.param");
    ASSERT_TRUE(param2.open(QIODevice::ReadOnly));
    const QByteArray p2 = param2.readAll();
    EXPECT_EQ(p2.mid(8, 4).toHex(), QByteArray("6808e80a")); // 2152 x 2792
    // At this offset the record of the sheet with two places has 0100.
    EXPECT_EQ(p2.mid(28, 2).toHex(), QByteArray("0000"));    // one picture a sheet
    EXPECT_TRUE(QDir(TApplicationSettings::Instance().GetTempDirectory()).entryList({"*.bmp"}).isEmpty());
}

TEST_F(MitsubishiTest, NotReadyWaitsAndAnAbortEndsIt)
{
    Picture("r.png", kRed);
    TAuftrag a;
    Line(a, "r.png", 10, 15);
    // Four answers other than 0 cost four sleeps of one second, and with 2 retries they bring a
    // single busy report.
    m_sim->NotReady = {7, 7, 7, 7, 0};
    std::vector<int> codes;
    EXPECT_EQ(Print(a, nullptr, &codes), TAuftragPrinterAbstract::stDone);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), TAuftragPrinterAbstract::stBusy), 1);
    EXPECT_EQ(m_sleeps, std::vector<int>(4, 1000));

    // the busy dialog's cancel raises the silent abort inside the status report
    m_sim->NotReady = std::vector<std::uint32_t>(50, 7);
    codes.clear();
    const int status = Print(a, nullptr, &codes, [](TAuftragPrinterAbstract &p) {
        if (p.Status == TAuftragPrinterAbstract::stBusy)
            throw EAbort(QStringLiteral("waiting aborted"));
    });
    EXPECT_EQ(status, TAuftragPrinterAbstract::stAborted);
    EXPECT_EQ(m_sim->Sheets(), 1);
}

TEST_F(MitsubishiTest, FailuresAndPrintingOnlyTheRest)
{
    Picture("r.png", kRed);
    Picture("g.png", kGreen);
    Picture("b.png", kBlue);
    TAuftrag a;
    Line(a, "r.png", 10, 15, 2);
    Line(a, "g.png", 10, 15, 2);
    Line(a, "b.png", 10, 15, 1);
    TDirektDruckJournal journal;
    // The order needs three sheets: red twice, green twice, blue alone. The first send succeeds
    // and the second returns 5, so the journal has red but not green; the failed sheet does not
    // count in Sheets().
    m_sim->SendResults = {0, 5};
    EXPECT_EQ(Print(a, &journal), TAuftragPrinterAbstract::stFailed);
    EXPECT_EQ(m_lastText, "Error after printing 5");
    EXPECT_EQ(m_sim->Sheets(), 1);
    // The same journal makes this run skip the red sheet, so it adds two sheets to the one already
    // there.
    EXPECT_EQ(Print(a, &journal), TAuftragPrinterAbstract::stDone);
    ASSERT_EQ(m_sim->Sheets(), 3); // the rest: green twice, then blue alone
    EXPECT_TRUE(Near(Sheet(2), 1000, 700, kGreen));
    EXPECT_TRUE(Near(Sheet(2), 1000, 2100, kGreen));
    EXPECT_TRUE(Near(Sheet(3), 1000, 700, kBlue));
    EXPECT_TRUE(Near(Sheet(3), 1000, 2100, kWhite));

    struct Case
    {
        const char *name;
        std::function<void()> script;
        int breite, hoehe;
        QString text;
    };
    // The scripts change one simulated printer and build on each other, so their order matters:
    // the second case brings the printer back, the third restores type 17 and the fourth clears
    // the parameter error. The code 2147483650 is above 2147483647, so the text has to show it as
    // an unsigned 32-bit number. The last case shows that 15x10 is not taken for 10x15.
    for (const Case &c : std::vector<Case>{
             {"no printer", [this] { m_sim->PrinterCount = 0; }, 10, 15, "Error 2147483650 checking printer"},
             {"other printer", [this] { m_sim->PrinterCount = 1; m_sim->PrinterType = 18; }, 10, 15,
              "Unsupported printer id 18"},
             {"parameters refused", [this] { m_sim->PrinterType = 17; m_sim->ParameterResult = 3; }, 10, 15,
              "Error 3 setting print parameters"},
             {"15x10", [this] { m_sim->ParameterResult = 0; }, 15, 10, "Unsupported format for mitsubishi printer 15,10"},
         }) {
        SCOPED_TRACE(c.name);
        c.script();
        TAuftrag x;
        Line(x, "r.png", c.breite, c.hoehe);
        EXPECT_EQ(Print(x), TAuftragPrinterAbstract::stFailed);
        EXPECT_EQ(m_lastText, c.text);
    }
}

TEST_F(MitsubishiTest, ASheetThatCannotBeWrittenNamesTheFileAndTheCause)
{
    Picture("r.png", kRed);
    // The station's temporary folder has become a file.
    const QString temp = QDir::cleanPath(TApplicationSettings::Instance().GetTempDirectory());
    // The folder has to go before a file can take its name, and its parent has to exist for that
    // file to be created. The cleaned path has no trailing slash, so absolutePath gives the parent
    // and not the folder itself.
    QDir(temp).removeRecursively();
    QDir().mkpath(QFileInfo(temp).absolutePath());
    QFile blocker(temp);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    TAuftrag a;
    Line(a, "r.png", 10, 15);
    EXPECT_EQ(Print(a), TAuftragPrinterAbstract::stFailed);
    // The name of the sheet file is left open, so the test checks the folder at the start and the
    // system's reason at the end. A path that runs through a plain file gives ENOTDIR.
    EXPECT_TRUE(m_lastText.startsWith(QStringLiteral("Cannot write file ") + temp)) << m_lastText.toStdString();
    EXPECT_TRUE(m_lastText.endsWith(QString::fromLocal8Bit(std::strerror(ENOTDIR)))) << m_lastText.toStdString();
    EXPECT_EQ(m_sim->Sheets(), 0);
}

}  // namespace tst_mitsubishi
