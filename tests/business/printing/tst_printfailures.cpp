// Printing that fails says why: the printer, the step and the cause, never an
// empty message; and a failed job leaves no file behind.
#include "cupsd_fixture.h"
#include "printing_fixture.h"

#include "business/printing/uauftragprinterwindows.h"
#include "business/printing/uauftragsbestaetigungsprinterkiosk.h"
#include "business/printing/uprinterservice.h"
#include "system/uexception.h"

#include <QImage>
#include <QPrinter>

#include <cups/cups.h>
#include <stdexcept>

namespace tst_printfailures {

using namespace pelvaro;
using namespace pelvaro::test;

// The simulated printers, but each job's output goes to a file that cannot be
// created: the printer does not start.
class UnwritableOutput : public TSimulatedPrinterService
{
public:
    UnwritableOutput(const QString &folder, QString output)
        : TSimulatedPrinterService(folder), m_output(std::move(output))
    {
    }
    std::unique_ptr<QPrinter> CreatePrinter(const QString &queue) override
    {
        std::unique_ptr<QPrinter> printer = TSimulatedPrinterService::CreatePrinter(queue);
        // This has to come after the base call, since it overrides the file that the simulated
        // service chose for the job.
        printer->setOutputFileName(m_output);
        return printer;
    }

private:
    QString m_output;
};

// Sets up an order with one line for the receipt and helps to look at what a failed print leaves
// behind. The confirmation fails by exception, which ConfirmationFailure turns into text; the
// direct printer puts its reason into its status instead. Files lists hidden files too, so
// unfinished output in the Jobs folder counts as well.
class PrintFailureTest : public PrintingTest
{
protected:
    void SetUp() override
    {
        PrintingTest::SetUp();
        User().Auftragsbestaetigung.Copies = 1;
        User().Auftragsbestaetigung.Format = 1; // the receipt: no logo needed
        AddBild(m_order, QStringLiteral("110"), 2, 0.29);
    }

    QString Jobs() const { return m_station.scratch() + QStringLiteral("/jobs"); }

    // Every file in the folder, hidden ones too.
    static QStringList Files(const QString &folder)
    {
        return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }

    // The confirmation's message, empty when it printed.
    QString ConfirmationFailure() const
    {
        // A print that succeeds gives an empty string, which contains none of the expected parts,
        // so an unexpected success fails the test too.
        try {
            TAuftragsBestaetigungsPrinterKiosk::Print(m_order);
        } catch (const std::exception &e) {
            return PrintFailureText(e);
        }
        return QString();
    }

    TAuftrag m_order;
};

TEST_F(PrintFailureTest, AConfirmationThatCannotBeWrittenNamesThePrinterAndTheCause)
{
    struct Case
    {
        const char *name;
        // Runs after the loop has installed a fresh simulated printer, so a case may spoil that
        // one or put its own service in its place.
        std::function<void()> spoil;
        QStringList expected; // parts of the message
    };
    const QString blocker = m_station.scratch() + QStringLiteral("/blocker");
    const std::vector<Case> cases = {
        {"the printer's folder has become a file",
         [&] {
             // The folder has to go first, or no file could take its name.
             QDir(Jobs()).removeRecursively();
             QFile f(Jobs());
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
         },
         {"Drucker Buero", "Ablageordner", Jobs(), QString::fromLocal8Bit(std::strerror(ENOTDIR))}},
        {"the printer's folder lies under a file",
         [&] {
             QFile f(blocker);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             // The job folder would lie below a plain file, so it cannot be created and the system
             // reports ENOTDIR.
             auto service = std::make_unique<TSimulatedPrinterService>(blocker + QStringLiteral("/jobs"));
             service->QueueList = {{QStringLiteral("Buero"), QStringLiteral("Büro Laser"), true}};
             Services::SetPrinterService(std::move(service));
         },
         {"Drucker Buero", "Ablageordner", blocker, QString::fromLocal8Bit(std::strerror(ENOTDIR))}},
        {"the output file's folder is missing",
         [&] {
             // Here the job folder itself is usable, but the output path leads into a folder that
             // the test does not create, hence ENOENT and not ENOTDIR.
             auto service = std::make_unique<UnwritableOutput>(Jobs(), m_station.scratch() + "/gone/beleg.pdf");
             service->QueueList = {{QStringLiteral("Buero"), QStringLiteral("Büro Laser"), true}};
             Services::SetPrinterService(std::move(service));
         },
         {"Drucker Buero kann nicht drucken", "gone/beleg.pdf", QString::fromLocal8Bit(std::strerror(ENOENT))}},
        {"the printer refuses",
         [&] { m_printers->Failure = QStringLiteral("Drucker Buero: kein Papier"); },
         {"Drucker Buero: kein Papier"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh simulated printer as the default queue for each case.
        QFile::remove(Jobs());
        // Both names may still hold a file from an earlier case, which would block the folders of
        // the next one.
        QFile::remove(blocker);
        auto service = std::make_unique<TSimulatedPrinterService>(Jobs());
        service->QueueList = {{QStringLiteral("Buero"), QStringLiteral("Büro Laser"), true}};
        // The last case sets Failure through m_printers, so the pointer has to follow the service
        // of the current case and not stay on one already replaced.
        m_printers = service.get();
        Services::SetPrinterService(std::move(service));
        c.spoil();
        const QString message = ConfirmationFailure();
        for (const QString &part : c.expected)
            EXPECT_TRUE(message.contains(part)) << message.toStdString() << " lacks " << part.toStdString();
        // nothing half-written is left where the jobs go
        if (QFileInfo(Jobs()).isDir()) {
            EXPECT_EQ(Files(Jobs()), QStringList());
        }
    }
}

TEST_F(PrintFailureTest, TwoStationsPrintingIntoOneFolderNeverShareAFile)
{
    // Two services on the same folder (two stations of the demo), each counting
    // its own jobs from 1.
    auto first = std::make_unique<TSimulatedPrinterService>(Jobs());
    TSimulatedPrinterService second(Jobs());
    for (TSimulatedPrinterService *s : {first.get(), &second})
        s->QueueList = {{QStringLiteral("Buero"), QStringLiteral("Büro Laser"), true}};
    // The move below empties first, so the plain pointer is taken before it; Services holds the
    // object from then on.
    TSimulatedPrinterService *firstService = first.get();
    Services::SetPrinterService(std::move(first));

    // Both jobs are under way at once; the second one ends first.
    std::unique_ptr<QPrinter> a = firstService->CreatePrinter(QStringLiteral("Buero"));
    std::unique_ptr<QPrinter> b = second.CreatePrinter(QStringLiteral("Buero"));
    // Both jobs are open in one folder at this point, so their working files must differ before
    // either has its final name.
    EXPECT_NE(a->outputFileName(), b->outputFileName());
    for (QPrinter *p : {b.get(), a.get()}) {
        // The painter has to end before JobEnded is called below, because the PDF is not complete
        // until then.
        QPainter painter;
        ASSERT_TRUE(painter.begin(p));
        painter.drawText(100, 100, p == a.get() ? QStringLiteral("erste") : QStringLiteral("zweite"));
        ASSERT_TRUE(painter.end());
    }
    // Until a job ends its file is not among the printed ones.
    EXPECT_TRUE(QDir(Jobs()).entryList({QStringLiteral("*.pdf")}, QDir::Files).isEmpty());
    second.JobEnded(*b);
    firstService->JobEnded(*a);
    // The number goes by the order in which the jobs end, not by the order of creation: b ended
    // first and is Buero-1, a is Buero-2. The list includes hidden files, so it also shows that no
    // working file is left.
    EXPECT_EQ(Files(Jobs()), (QStringList{"Buero-1.pdf", "Buero-2.pdf"}));
    EXPECT_EQ(second.Jobs.back().File, Jobs() + QStringLiteral("/Buero-1.pdf"));
    EXPECT_EQ(firstService->Jobs.back().File, Jobs() + QStringLiteral("/Buero-2.pdf"));
    EXPECT_TRUE(PdfText(second.Jobs.back().File).contains("zweite"));
    EXPECT_TRUE(PdfText(firstService->Jobs.back().File).contains("erste"));

    // A job that never ends leaves nothing once its printer service goes.
    std::unique_ptr<QPrinter> open = second.CreatePrinter(QStringLiteral("Buero"));
    {
        QPainter painter(open.get());
        painter.drawText(100, 100, QStringLiteral("halb"));
    }
    // Two finished files and the output of the open job, whose painter has ended but whose job has
    // not.
    EXPECT_EQ(Files(Jobs()).size(), 3);
    {
        // Leaving the block destroys painter, printer and service in that order, so the painter
        // ends while its printer still exists. The service then takes its own unfinished file away
        // but not the one that belongs to second, so the count is 3 again.
        TSimulatedPrinterService gone(Jobs());
        std::unique_ptr<QPrinter> p = gone.CreatePrinter(QStringLiteral("Buero"));
        QPainter painter(p.get());
        painter.drawText(100, 100, QStringLiteral("halb"));
    }
    EXPECT_EQ(Files(Jobs()).size(), 3) << Files(Jobs()).join(u' ').toStdString();
    // Ending the job as failed removes its file at once, while the service lives on.
    second.JobFailed(*open);
    EXPECT_EQ(Files(Jobs()), (QStringList{"Buero-1.pdf", "Buero-2.pdf"}));
}

TEST_F(PrintFailureTest, ADirectPrinterThatCannotStartShowsWhyInItsStatus)
{
    QImage picture(60, 40, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(WorkDir() + QStringLiteral("/bild.jpg"), "JPG"));
    auto &dd = User().DirektDruck;
    dd.Printers.clear();
    dd.Printers.emplace_back(QStringLiteral("10x15"), QStringLiteral("Fotodrucker A"));
    // With a Count of 0 the queue is not asked how many jobs it holds, so nothing waits before the
    // printer is created.
    dd.Count = 0;
    auto service = std::make_unique<UnwritableOutput>(Jobs(), m_station.scratch() + "/gone/bild.pdf");
    // The queue is not the default one, so it has to be found by its description, Fotodrucker A;
    // the status text then uses its queue name, Foto_A.
    service->QueueList = {{QStringLiteral("Foto_A"), QStringLiteral("Fotodrucker A"), false}};
    Services::SetPrinterService(std::move(service));
    TAuftragPositionBild *line = m_order.GetBildPositionen().front();
    line->Breite = 10;
    line->Hoehe = 15;
    TAuftragPrinterWindows printer;
    printer.AppendPosition(line);
    // The failure does not leave Print as an exception; it ends in stFailed with the reason in
    // StatusText.
    printer.Print();
    EXPECT_EQ(printer.Status, TAuftragPrinterAbstract::stFailed);
    EXPECT_TRUE(printer.StatusText.startsWith(QStringLiteral("Drucker Foto_A kann nicht drucken: ")))
        << printer.StatusText.toStdString();
    EXPECT_TRUE(printer.StatusText.contains(QString::fromLocal8Bit(std::strerror(ENOENT))))
        << printer.StatusText.toStdString();
    EXPECT_EQ(Files(Jobs()), QStringList());
}

// Failures that carry no text of their own still get a reason.
TEST(PrintFailureText, NeverEmpty)
{
    struct Case
    {
        const char *name;
        std::function<void()> raise;
        QString expected;
    };
    // A text that is empty or just blanks counts as missing, and the name of the exception type
    // stands in for it. An inner cause goes after the outer text, as in "Druck: Papierstau", or
    // stands alone where the outer text is empty.
    const std::vector<Case> cases = {
        {"own text", [] { throw Exception(QStringLiteral("kein Papier")); }, QStringLiteral("kein Papier")},
        {"own exception without text", [] { throw Exception(QString()); },
         QStringLiteral("Unbekannter Fehler (Exception ohne Meldung)")},
        {"library exception without text", [] { throw std::runtime_error(""); },
         QStringLiteral("Unbekannter Fehler (std::runtime_error ohne Meldung)")},
        {"blank text", [] { throw Exception(QStringLiteral("  ")); },
         QStringLiteral("Unbekannter Fehler (Exception ohne Meldung)")},
        {"outer text empty, cause inside",
         [] { throw ApplicationException(QString(), Exception(QStringLiteral("Papierstau"))); },
         QStringLiteral("Papierstau")},
        {"outer text and cause",
         [] { throw ApplicationException(QStringLiteral("Druck"), Exception(QStringLiteral("Papierstau"))); },
         QStringLiteral("Druck: Papierstau")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.raise();
            ADD_FAILURE() << "nothing raised";
        } catch (const std::exception &e) {
            // The exception is caught by reference, so its real type and its inner cause are still
            // there for PrintFailureText to read.
            EXPECT_EQ(PrintFailureText(e), c.expected);
        }
    }
}

// The printing library's last error: its text, else its code; nothing for a success.
TEST(CupsLibraryError, TextElseCode)
{
    struct Case
    {
        int status;
        const char *text;
        QString expected;
    };
    // A success gives no text, even where the library supplies one. Null, empty and blank texts
    // count as missing; the code is then shown with four hex digits, 0x0406 for not found and
    // 0x0500 for an internal error, while the negative value stays decimal.
    const std::vector<Case> cases = {
        {IPP_STATUS_OK, "successful-ok", QString()},
        {IPP_STATUS_OK_EVENTS_COMPLETE, "", QString()},
        {IPP_STATUS_ERROR_NOT_FOUND, "The printer or class does not exist.", "The printer or class does not exist."},
        {IPP_STATUS_ERROR_NOT_FOUND, "", QStringLiteral("CUPS-Status 0x0406")},
        {IPP_STATUS_ERROR_INTERNAL, nullptr, QStringLiteral("CUPS-Status 0x0500")},
        {-1, " ", QStringLiteral("CUPS-Status -1")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.status);
        EXPECT_EQ(TCupsPrinterService::LibraryError(c.status, c.text), c.expected);
    }
}

TEST_F(PrintFailureTest, AQueueCupsDoesNotKnowIsNamedWithTheReason)
{
    Services::SetPrinterService(std::make_unique<TCupsPrinterService>());
    PrivateCupsd cupsd;
    ASSERT_TRUE(cupsd.Ready());
    // The scheduler knows one queue, so Foto_X fails because that name is unknown and not because
    // there are no queues.
    ASSERT_TRUE(cupsd.AddQueue("Foto_A", "Fotodrucker A"));
    try {
        Services::Printers().CreatePrinter(QStringLiteral("Foto_X"));
        ADD_FAILURE() << "an unknown queue gave a printer";
    } catch (const std::exception &e) {
        const QString message = PrintFailureText(e);
        EXPECT_TRUE(message.startsWith(QStringLiteral("Drucker Foto_X ist nicht verfügbar: "))) << message.toStdString();
        // The wording of the reason is left open, but more than five characters have to follow the
        // fixed beginning; a message that stopped at the colon would still pass the check above.
        EXPECT_GT(message.size(), QStringLiteral("Drucker Foto_X ist nicht verfügbar: ").size() + 5) << message.toStdString();
    }
}

}  // namespace tst_printfailures
