// The CUPS direct printer: routing by print size, waiting while a queue is full,
// copies, and the private scheduler's captured jobs.
#include "cupsd_fixture.h"
#include "printing_fixture.h"

#include "business/printing/uauftragprinterwindows.h"
#include "business/printing/uprinterservice.h"

#include <QCryptographicHash>
#include <QImage>

namespace tst_directprinters {

using namespace pelvaro;
using namespace pelvaro::test;

// Prints small orders through TAuftragPrinterWindows and checks the status codes, jobs and waits
// that come out. Picture writes a file into the work folder, Line adds an order line that names it
// and sets its print size, and Run collects the codes. The print size picks an entry in
// DirektDruck.Printers, and that entry's name picks the queue. Sleeping is replaced by a recorder,
// so waiting takes no real time and m_onSleep can change the queue in the middle of a wait.
class DirectPrinterTest : public PrintingTest
{
protected:
    void SetUp() override
    {
        PrintingTest::SetUp();
        // The recorder notes the wait before it calls m_onSleep, so the hook sees a count that
        // already includes the current sleep. It holds this, which is why TearDown takes it out
        // again.
        Services::SetSleeper([this](int ms) {
            m_sleeps.push_back(ms);
            if (m_onSleep)
                m_onSleep();
        });
        auto &dd = User().DirektDruck;
        dd.Printers.clear();
        // One entry names its printer by description and the other by queue name in lower case, so
        // routing has to cope with both: Fotodrucker A gives Foto_A, foto_b gives Foto_B.
        dd.Printers.emplace_back(QStringLiteral("10x15"), QStringLiteral("Fotodrucker A"));
        dd.Printers.emplace_back(QStringLiteral("13x18"), QStringLiteral("foto_b"));
        dd.Count = 0;
        dd.Retries = 3;
        dd.Interval = 2;
    }
    void TearDown() override
    {
        Services::SetSleeper(nullptr);
        PrintingTest::TearDown();
    }

    // A picture file of the given size, one colour.
    QString Picture(const QString &name, int w, int h)
    {
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(QColor(200, 40, 40));
        const QString path = WorkDir() + u'/' + name;
        image.save(path, "JPG");
        return path;
    }

    TAuftragPositionBild *Line(TAuftrag &a, const QString &file, int breite, int hoehe, int anzahl = 1)
    {
        TAuftragPositionBild *line = AddBild(a, QStringLiteral("1000"), anzahl, 1, file);
        line->Breite = breite;
        line->Hoehe = hoehe;
        return line;
    }

    std::vector<int> Run(TAuftragPrinterWindows &printer)
    {
        std::vector<int> codes;
        printer.OnStatus = [&codes](TAuftragPrinterAbstract &p) { codes.push_back(p.Status); };
        printer.Print();
        return codes;
    }

    static QByteArray Hash(const QString &file)
    {
        QFile f(file);
        f.open(QIODevice::ReadOnly);
        return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Md5);
    }

    std::vector<int> m_sleeps;
    std::function<void()> m_onSleep;
};

// The copies a job of the private scheduler was sent with (asked by IPP).
int JobCopies(int jobId)
{
    ipp_t *request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, "ipp://localhost/");
    ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", jobId);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "copies");
    // cupsDoRequest frees the request itself, so just the response is left to delete. Without a
    // response the result stays -1, and a response that lacks the attribute counts as one copy.
    ipp_t *response = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/");
    int copies = -1;
    if (response) {
        if (ipp_attribute_t *attr = ippFindAttribute(response, "copies", IPP_TAG_INTEGER))
            copies = ippGetInteger(attr, 0);
        else
            copies = 1;
        ippDelete(response);
    }
    return copies;
}

TEST_F(DirectPrinterTest, AFullQueueIsWaitedForUntilItHasRoom)
{
    User().DirektDruck.Count = 2;
    // Eight answers of 2 reach the limit of 2 and the ninth, 1, is below it. With 3 retries they
    // make two rounds: three answers give code 3 and a sleep, the fourth gives code 4 without one.
    // The ninth gives 5, and 7, 6, 8 follow.
    m_printers->JobCounts = {2, 2, 2, 2, 2, 2, 2, 2, 1};
    TAuftrag a;
    Picture("a.jpg", 600, 400);
    Line(a, "a.jpg", 10, 15);
    TAuftragPrinterWindows printer;
    printer.AppendPosition(a.GetBildPositionen().front());
    EXPECT_EQ(Run(printer), (std::vector<int>{0, 3, 3, 3, 4, 3, 3, 3, 4, 5, 7, 6, 8}));
    EXPECT_EQ(m_sleeps, std::vector<int>(6, 2000));

    // "count" 0: the queue is not asked, nothing waits
    User().DirektDruck.Count = 0;
    m_printers->JobCountCalls = 0;
    TAuftragPrinterWindows again;
    again.AppendPosition(a.GetBildPositionen().front());
    EXPECT_EQ(Run(again), (std::vector<int>{0, 7, 6, 8}));
    EXPECT_EQ(m_printers->JobCountCalls, 0);
}

TEST_F(DirectPrinterTest, NoPrinterForASizeStopsAfterTheLinesBefore)
{
    TAuftrag a;
    Picture("a.jpg", 600, 400);
    Line(a, "a.jpg", 10, 15, 3);
    Line(a, "a.jpg", 20, 30);
    Line(a, "a.jpg", 10, 15);
    TAuftragPrinterWindows printer;
    for (TAuftragPositionBild *b : a.GetBildPositionen())
        printer.AppendPosition(b);
    // The first line prints (0, 7, 6), the 20x30 line finds no entry (1) and the run ends with 9.
    // The third line could print but is not reached, which leaves one job.
    EXPECT_EQ(Run(printer), (std::vector<int>{0, 7, 6, 1, 9}));
    EXPECT_EQ(printer.StatusText, QString());
    ASSERT_EQ(m_printers->Jobs.size(), 1u);
    EXPECT_EQ(m_printers->Jobs[0].Copies, 3); // quantity 3 is one job of three copies

    // Now the size has an entry, but its name matches no queue: code 2 takes the place of code 1.
    User().DirektDruck.Printers.emplace_back(QStringLiteral("20x30"), QStringLiteral("Kein Drucker"));
    TAuftragPrinterWindows missing;
    missing.AppendPosition(a.GetBildPositionen()[1]);
    std::vector<int> codes = Run(missing);
    EXPECT_EQ(codes, (std::vector<int>{2, 9}));
}

TEST_F(DirectPrinterTest, PrivateCupsdRoutesBySizeAndWaitsForADisabledQueue)
{
    Services::SetPrinterService(std::make_unique<TCupsPrinterService>());
    PrivateCupsd cupsd;
    ASSERT_TRUE(cupsd.Ready());
    ASSERT_TRUE(cupsd.AddQueue("Foto_A", "Fotodrucker A"));
    ASSERT_TRUE(cupsd.AddQueue("Foto_B", "Fotodrucker B"));
    // A queue is found by its description or its name, whatever the case of the letters; an
    // unknown name gives an empty string.
    EXPECT_EQ(Services::Printers().FindQueue("fotodrucker a"), "Foto_A");
    EXPECT_EQ(Services::Printers().FindQueue("FOTO_B"), "Foto_B");
    EXPECT_EQ(Services::Printers().FindQueue("Foto C"), QString());

    TAuftrag a;
    const QString landscape = Picture("quer.jpg", 900, 600);
    const QString portrait = Picture("hoch.jpg", 500, 700);
    const QByteArray before = Hash(landscape) + Hash(portrait);
    Line(a, "quer.jpg", 10, 15, 3);
    Line(a, "hoch.jpg", 13, 18);
    TAuftragPrinterWindows printer;
    QStringList selected;
    for (TAuftragPositionBild *b : a.GetBildPositionen())
        printer.AppendPosition(b);
    printer.OnStatus = [&selected](TAuftragPrinterAbstract &p) {
        if (p.Status == TAuftragPrinterAbstract::stPrinterSelected)
            selected << p.StatusText;
    };
    printer.Print();
    ASSERT_EQ(printer.Status, TAuftragPrinterAbstract::stDone) << printer.StatusText.toStdString();
    EXPECT_EQ(selected, (QStringList{"Foto_A", "Foto_B"}));
    const QStringList docs = cupsd.JobDocuments();
    ASSERT_EQ(docs.size(), 2) << cupsd.Log().toStdString();
    const double ratios[] = {1.0, 1.0};
    (void)ratios;
    for (int i = 0; i < 2; ++i) {
        QFile doc(docs[i]);
        ASSERT_TRUE(doc.open(QIODevice::ReadOnly));
        EXPECT_TRUE(doc.read(4) == "%PDF") << docs[i].toStdString();
        QByteArray info;
        ASSERT_TRUE(PrintingTest::Run("pdfinfo", {docs[i]}, &info));
        // pdfinfo prints a line such as "Page size: 425 x 283 pts": the text after the label and
        // before " pts" splits at " x " into width 425 and height 283.
        const QStringList size = QString::fromUtf8(info).section("Page size:", 1).trimmed().section(" pts", 0, 0).split(" x ");
        ASSERT_EQ(size.size(), 2) << info.constData();
        const bool wide = size[0].toDouble() > size[1].toDouble();
        EXPECT_EQ(wide, i == 0) << info.constData(); // the page turns with the picture
    }
    // The ids 1 and 2 hold because these are the first jobs this scheduler receives. Quantity 3
    // travels as the copies attribute of one job, not as three documents.
    EXPECT_EQ(JobCopies(1), 3);
    EXPECT_EQ(JobCopies(2), 1);
    EXPECT_EQ(Hash(landscape) + Hash(portrait), before); // the working files stay as they were

    // a disabled queue holding two jobs: 3, 3, 3, 4, 3 ... until it is enabled again
    ASSERT_TRUE(cupsd.AddQueue("Foto_C", "Fotodrucker C", false));
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(cupsd.Tool("lp", {"-d", "Foto_C", landscape}));
    User().DirektDruck.Printers.emplace_back(QStringLiteral("15x20"), QStringLiteral("Foto_C"));
    User().DirektDruck.Count = 2;
    TAuftrag c;
    Line(c, "quer.jpg", 15, 20);
    TAuftragPrinterWindows waiting;
    waiting.AppendPosition(c.GetBildPositionen().front());
    // The earlier prints ran with Count 0 and did not sleep, so the count starts at zero here.
    // Three sleeps belong to the first round, so the fifth falls in the middle of the second.
    m_onSleep = [&] {
        if (m_sleeps.size() == 5)
            cupsd.Tool("cupsenable", {"Foto_C"});
    };
    std::vector<int> codes;
    waiting.OnStatus = [&codes](TAuftragPrinterAbstract &p) { codes.push_back(p.Status); };
    waiting.Print();
    ASSERT_GE(codes.size(), 8u);
    // How many polls pass before the held jobs have drained can vary, so the test compares the
    // fixed start and the fixed end and leaves the middle open.
    EXPECT_EQ(std::vector<int>(codes.begin(), codes.begin() + 6), (std::vector<int>{0, 3, 3, 3, 4, 3}));
    const std::vector<int> tail(codes.end() - 4, codes.end());
    EXPECT_EQ(tail, (std::vector<int>{5, 7, 6, 8}));
    EXPECT_GE(waiting.Status, 0);
}

}  // namespace tst_directprinters
