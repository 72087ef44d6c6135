// The sender against a lab that misbehaves: server choice, refused and slow
// servers, broken transfers, files missing after the check, cancels, and
// continuing a failed run. Nothing may be lost or sent twice.
#include "transfer_fixture.h"

#include "business/order/uauftragpositionbild.h"
#include "business/order/uauftraguploadposition.h"
#include "business/order/uzahlungsart.h"
#include "business/settings/uapplicationsettings.h"
#include "business/settings/usystemsettings.h"
#include "business/settings/uusersettings.h"
#include "business/transfer/uauftragftpsender.h"
#include "business/transfer/uauftraghttpsender.h"
#include "business/transfer/uauftragsender.h"
#include "business/transfer/uauftragsenderstatushandler.h"
#include "business/transfer/ukreditkartenvalidator.h"
#include "system/urandomservice.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonArray>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace tst_sender_faults {

using namespace pelvaro;
using namespace pelvaro::test;

namespace {

// Helpers shared by the fault tests: pictures to send, a sender that carries on from an earlier
// one, and counts of what reached the lab. Counting arrivals at the lab as well as statuses
// reveals a file sent twice, since a second arrival adds a second journal entry.
class SenderFaultTest : public TransferTest
{
protected:
    // The new sender takes over from previous through the TContinue constructor, whatever
    // transport previous used. Unlike NewSender, this leaves the Protocol setting as it is.
    std::unique_ptr<TAuftragSender> Continue(const TAuftragSender &previous, char transport)
    {
        if (transport == 'F')
            return std::make_unique<TAuftragFtpSender>(previous, TAuftragSender::TContinue{});
        return std::make_unique<TAuftragHttpSender>(previous, TAuftragSender::TContinue{});
    }
    void AddImages(int n)
    {
        // Local names are padded, as in 0002-bild.jpg, while the lab stores them with the order's
        // own numbering, as in 2-bild.jpg; tests that hide or remove a file use the second form.
        for (int i = 1; i <= n; ++i)
            AddBild(QStringLiteral("%1-bild.jpg").arg(i, 4, 10, QLatin1Char('0')), 120, 90);
    }
    // Image files that arrived completely, per transport.
    int ImagesReceived(char transport) const
    {
        int n = 0;
        if (transport == 'F') {
            // Other transferred files are left out by their ending. The comparison heeds case, so
            // a .JPG is not counted.
            for (const QJsonObject &e : FtpJournal("FTP-RECEIVED"))
                n += e.value("path").toString().endsWith(".jpg") ? 1 : 0;
        } else {
            for (const QJsonObject &e : Journal("upload"))
                n += e.value("stored").toObject().value("name").toString().endsWith(".jpg") ? 1 : 0;
        }
        return n;
    }
    void ExpectAllImagesAtTheLab(const TAuftragSender &sender)
    {
        // Compares bytes under the lab's name for the file, so a cut or mixed-up file fails as
        // well as a missing one. EXPECT goes on after a mismatch and reports the others too.
        for (const auto &p : sender.UploadPositionen())
            EXPECT_TRUE(SameFile(labFile(sender.AuftragNr(), p->TargetName), p->GetLocalFileName()))
                << p->TargetName.toStdString();
    }
};

// The parameter is 'F' or 'H', as NewSender takes it. This is a test suite of its own, so it
// starts its own lab process.
class SenderFaultPerTransport : public SenderFaultTest, public ::testing::WithParamInterface<char>
{
};

// Server 0 refuses connections, so the sender draws once among the two servers left, which the
// recorded range 2 proves. Ids count from 1 and the lab's numbers from 0: Id 2 in the sender and
// server 1 in the journal are the same server.
TEST_F(SenderFaultTest, FirstServerRefusedTheRandomFallbackRegistersTheOrder)
{
    UseServers(3);
    s_lab->setFault(0, "refused");
    std::vector<int> ranges;
    Services::SetRandomSource([&](int range) {
        ranges.push_back(range);
        return 1;  // the second of the servers left
    });
    AddImages(1);
    auto sender = NewSender('F');
    RunSender(*sender);
    ASSERT_TRUE(sender->Sent()) << sender->StatusText().toStdString();
    EXPECT_EQ(ranges, (std::vector<int>{2}));
    EXPECT_EQ(sender->UploadServer()->Id, 2);
    EXPECT_EQ(sender->AuftragServer()->Id, 2);
    const QList<QJsonObject> orders = Journal("order");
    ASSERT_EQ(orders.size(), 3);
    for (const QJsonObject &r : orders)
        EXPECT_EQ(r.value("server").toInt(), 1) << "every order request goes to the server taken";
    s_lab->setFault(0, "none");
}

TEST_F(SenderFaultTest, LoadDecidesWhichServerTakesTheFiles)
{
    struct Case
    {
        int load0, load1;
        int uploadServer;  // 0: none
    };
    // A load of 90 still gets files and 91 does not: 90/10 stays with Id 1 although the second
    // server is far less loaded, 91/90 moves on to Id 2, and 91/91 leaves none.
    const Case cases[] = {{90, 10, 1}, {91, 90, 2}, {91, 91, 0}};
    for (const Case &c : cases) {
        // Gives each case a fresh order, fresh settings and its own block of order numbers; the
        // first TearDown undoes the SetUp that the framework ran.
        TearDown();
        SetUp();
        s_lab->control({{"order", QJsonObject{{"servers", QJsonArray{1, 2}},
                                              {"load", QJsonObject{{"0", c.load0}, {"1", c.load1}}}}}});
        AddImages(1);
        auto sender = NewSender('H');
        RunSender(*sender);
        if (c.uploadServer == 0) {
            EXPECT_TRUE(sender->Failed());
            EXPECT_EQ(sender->StatusCode(), TAuftragSender::ssError);
            EXPECT_EQ(sender->StatusText(), "Es konnte kein Server gefunden werden");
            EXPECT_EQ(Modes(), QStringList{"prepare"}) << "no random fallback once the first server answered";
        } else {
            ASSERT_TRUE(sender->Sent()) << sender->StatusText().toStdString();
            EXPECT_EQ(sender->UploadServer()->Id, c.uploadServer);
        }
    }
}

TEST_F(SenderFaultTest, NoServersAFailedStartAndAPrepareRefusal)
{
    AddImages(1);
    // Without configured servers the run must fail before any order call reaches the lab.
    TApplicationSettings::Instance().SystemSettings().Servers.clear();
    auto none = NewSender('H');
    RunSender(*none);
    EXPECT_EQ(none->StatusCode(), TAuftragSender::ssError);
    EXPECT_TRUE(Modes().isEmpty());

    UseServers(2);
    s_lab->control({{"order", QJsonObject{{"status", QJsonObject{{"start", "FAILED"}}}}}});
    auto failedStart = NewSender('H');
    RunSender(*failedStart);
    EXPECT_TRUE(failedStart->Sent()) << "a failing start is only logged";
    EXPECT_TRUE(LogText().contains("Auftrag konnte nicht eingebucht werden: Server responded"));

    // The null for start lifts the failure set above, so that prepare alone is refused.
    s_lab->control({{"order", QJsonObject{{"status", QJsonObject{{"start", QJsonValue()}, {"prepare", "FAILED"}}}}}});
    auto refused = NewSender('H');
    RunSender(*refused);
    EXPECT_EQ(refused->StatusText(), "Fehler beim Aktualisieren der verfügbaren Server.");
}

TEST_P(SenderFaultPerTransport, AFinishHeldPastTheTimeOutIsSentAgainByTheContinuingSender)
{
    // A reference into the live settings: the checkpoint handler below changes the value while the
    // sender is running.
    int &timeout = TApplicationSettings::Instance().SystemSettings().HttpTimeout;
    const int usual = timeout;
    AddImages(2);
    // Holds one finish call for 5 seconds and no other request, since match narrows the fault to
    // that mode and times to a single use.
    s_lab->control({{"fault", QJsonObject{{"server", 0}, {"kind", "hold"}, {"seconds", 5}, {"times", 1},
                                          {"route", "order"}, {"match", QJsonObject{{"mode", "finish"}}}}}});
    auto first = NewSender(GetParam());
    // Only the finish waits in vain: its time-out alone is short.
    first->OnCheckpoint = [&timeout](TAuftragSender *, const TAuftragSenderCheckpoint &cp) {
        // Shortened at this stage and not earlier, so prepare, start and the uploads keep the
        // usual 3000 and a slow upload cannot fail the run instead.
        if (cp.Stage == TAuftragSenderCheckpoint::stFinishing)
            timeout = 500;
    };
    // Called directly, because RunSender would replace the checkpoint handler.
    first->Run();
    timeout = usual;
    ASSERT_TRUE(first->Failed());
    EXPECT_EQ(first->StatusCode(), TAuftragSender::ssError);
    // the lab acted (on a loaded machine perhaps after the station gave up waiting)
    EXPECT_TRUE(WaitUntil([&] { return LabOrder(first->AuftragNr()).value("state").toString() == "finished"; }))
        << "the lab did not act";
    s_lab->control({{"fault", QJsonObject{{"server", 0}, {"kind", "none"}}}});

    m_codes.clear();
    auto second = Continue(*first, GetParam());
    RunSender(*second);
    ASSERT_TRUE(second->Sent()) << second->StatusText().toStdString();
    EXPECT_EQ(second->AuftragNr(), first->AuftragNr());
    EXPECT_EQ(m_codes.front(), TAuftragSender::ssContinued);
    EXPECT_EQ(Count(TAuftragSender::ssTransfer), 0) << "no image is sent again";
    // Two finishes but one prepare and one start: the second run repeats the unanswered step under
    // the same registration and must not register anew.
    EXPECT_EQ(Modes(), (QStringList{"prepare", "start", "finish", "finish"}));
    EXPECT_EQ(ImagesReceived(GetParam()), 2);
    ExpectAllImagesAtTheLab(*second);
}

// Three runs of one order: the first is cancelled after a file, the second reaches no server, the
// third completes it. The failed second run has to hand on number and last index unchanged, or the
// third would lose track of the order and of the files already sent.
TEST_P(SenderFaultPerTransport, ARegistrationThatFailsKeepsTheNumberOfTheOrderItContinues)
{
    AddImages(3);
    auto first = NewSender(GetParam());
    first->OnCheckpoint = [](TAuftragSender *s, const TAuftragSenderCheckpoint &cp) {
        if (cp.Stage == TAuftragSenderCheckpoint::stFileSent)
            s->Cancel();
    };
    first->Run();
    ASSERT_TRUE(first->Failed());
    // the lab is out of reach: the continuing run registers anew and fails
    s_lab->setFaultAll("refused");
    auto second = Continue(*first, GetParam());
    RunSender(*second);
    ASSERT_TRUE(second->Failed());
    EXPECT_EQ(second->AuftragNr(), first->AuftragNr());
    EXPECT_EQ(second->LastIndex(), first->LastIndex());
    s_lab->clearFaults();

    auto third = Continue(*second, GetParam());
    RunSender(*third);
    ASSERT_TRUE(third->Sent()) << third->StatusText().toStdString();
    EXPECT_EQ(third->AuftragNr(), first->AuftragNr());
    // The refused calls of the second run did not reach the journal, so this list covers the first
    // and third runs together.
    EXPECT_EQ(Modes(), (QStringList{"prepare", "start", "finish"}));
    EXPECT_EQ(ImagesReceived(GetParam()), 3);
}

// The continued run asks the server which files it holds. When that list cannot be had, it relies
// on its own LastIndex and sends what follows it.
TEST_F(SenderFaultTest, AContinuedRunWhoseServerCannotListItsFilesSendsTheRestAsBefore)
{
    AddImages(3);
    auto first = NewSender('H');
    first->OnCheckpoint = [](TAuftragSender *s, const TAuftragSenderCheckpoint &cp) {
        if (cp.Stage == TAuftragSenderCheckpoint::stFileSent)
            s->Cancel();
    };
    first->Run();
    ASSERT_TRUE(first->Failed());
    // LastIndex counts from 0: after a cancel at the first file it is 0, so sent is 1 and two of
    // the three transfers remain.
    const int sent = first->LastIndex() + 1;
    // the list asked for before sending fails; the check after the files works
    s_lab->control({{"fault", QJsonObject{{"server", 0}, {"kind", "http500"}, {"times", 1}, {"route", "upload"},
                                          {"match", QJsonObject{{"action", "check"}}}}}});
    m_codes.clear();
    auto second = Continue(*first, 'H');
    RunSender(*second);
    ASSERT_TRUE(second->Sent()) << second->StatusText().toStdString();
    EXPECT_EQ(Count(TAuftragSender::ssTransfer), 3 - sent);
    EXPECT_TRUE(LogText().contains("Liste der Dateien auf dem Server nicht verfügbar"));
    EXPECT_EQ(ImagesReceived('H'), 3);
    ExpectAllImagesAtTheLab(*second);
}

// The first run sends both files and fails at finish. The server then reports a load of 95, above
// the 90 at which it still gets new files, yet the second run has none to send. It must therefore
// finish there under the old number instead of looking for another server.
TEST_P(SenderFaultPerTransport, AWholeOrderIsFinishedAlsoWhenItsServerTakesNoMoreFiles)
{
    AddImages(2);
    s_lab->control({{"fault", QJsonObject{{"server", 0}, {"kind", "http500"}, {"times", 1}, {"route", "order"},
                                          {"match", QJsonObject{{"mode", "finish"}}}}}});
    auto first = NewSender(GetParam());
    RunSender(*first);
    ASSERT_TRUE(first->Failed());
    EXPECT_EQ(first->Stage(), TAuftragSenderCheckpoint::stFinishing);
    s_lab->control({{"order", QJsonObject{{"load", QJsonObject{{"0", 95}}}}}});

    m_codes.clear();
    auto second = Continue(*first, GetParam());
    RunSender(*second);
    // Set back before the assertions, since a failing ASSERT leaves the test at once.
    s_lab->control({{"order", QJsonObject{{"load", QJsonObject{{"0", 10}}}}}});
    ASSERT_TRUE(second->Sent()) << second->StatusText().toStdString();
    EXPECT_EQ(second->AuftragNr(), first->AuftragNr());
    EXPECT_EQ(Count(TAuftragSender::ssTransfer), 0);
    EXPECT_EQ(Modes(), (QStringList{"prepare", "start", "finish", "finish"}));
    EXPECT_EQ(ImagesReceived(GetParam()), 2);
}

TEST_P(SenderFaultPerTransport, ABrokenTransferIsTriedAgain)
{
    AddImages(2);
    // By FTP the files go to the lab's FTP server and not to the upload route, so the fault has to
    // sit there; it cuts the connection after 1000 bytes.
    if (GetParam() == 'F')
        s_lab->control({{"fault", QJsonObject{{"server", "ftp"}, {"kind", "drop"}, {"after_bytes", 1000}, {"times", 1}}}});
    else
        s_lab->control({{"fault", QJsonObject{{"server", 0}, {"kind", "drop"}, {"times", 1}, {"route", "upload"}}}});
    auto sender = NewSender(GetParam());
    RunSender(*sender);
    ASSERT_TRUE(sender->Sent()) << sender->StatusText().toStdString();
    EXPECT_EQ(Count(TAuftragSender::ssAttemptFailed), 1);
    EXPECT_EQ(Count(TAuftragSender::ssRetry), 1);
    // Whatever the broken transfer left behind must have been replaced or completed, as the bytes
    // are compared.
    ExpectAllImagesAtTheLab(*sender);
    s_lab->setFtpFault("none");
}

TEST_P(SenderFaultPerTransport, FilesMissingAfterTheCheckAreSentOnceMore)
{
    AddImages(3);
    // The 1 hides the file from a single check, so the check after the resend finds it.
    s_lab->control({{"upload", QJsonObject{{"hide", QJsonObject{{"2-bild.jpg", 1}}}}}});
    if (GetParam() == 'F')
        TApplicationSettings::Instance().UserSettings().Internet().UploadVerification = 1;
    auto sender = NewSender(GetParam());
    // the FTP listing is the server's own: drop the file there instead
    if (GetParam() == 'F') {
        sender->OnCheckpoint = [&](TAuftragSender *s, const TAuftragSenderCheckpoint &cp) {
            // LastIndex 2 is the third and last file: everything has arrived by then and the check
            // is still to come, so the file vanishes between the two.
            if (cp.Stage == TAuftragSenderCheckpoint::stFileSent && cp.LastIndex == 2)
                QFile::remove(labFile(s->AuftragNr(), "2-bild.jpg"));
        };
        sender->OnStatus = [this](TAuftragSender *s) { m_codes.push_back(s->StatusCode()); };
        sender->Run();
    } else {
        RunSender(*sender);
    }
    ASSERT_TRUE(sender->Sent()) << sender->StatusText().toStdString();
    EXPECT_EQ(Count(TAuftragSender::ssResend), 1);
    // Three files and one resend; a sender that repeated the whole order would show 6.
    EXPECT_EQ(Count(TAuftragSender::ssTransfer), 4);
    ExpectAllImagesAtTheLab(*sender);
    s_lab->control({{"upload", QJsonObject{{"hide", QJsonObject{{"2-bild.jpg", 0}}}}}});
}

TEST_F(SenderFaultTest, AFileStillMissingAfterTheResendEndsTheRunAsAborted)
{
    AddImages(2);
    // With -1 the file stays hidden after the resend too, unlike the 1 in the test above.
    s_lab->control({{"upload", QJsonObject{{"hide", QJsonObject{{"1-bild.jpg", -1}}}}}});
    auto sender = NewSender('H');
    RunSender(*sender);
    EXPECT_TRUE(sender->Failed());
    EXPECT_FALSE(sender->Sent());
    EXPECT_EQ(Count(TAuftragSender::ssMissing), 1);
    // An incomplete order ends as aborted and without a finish call, so the lab is not told that
    // the order is whole.
    EXPECT_EQ(sender->StatusCode(), TAuftragSender::ssAborted);
    EXPECT_EQ(Modes(), (QStringList{"prepare", "start"})) << "no finish";
    s_lab->control({{"upload", QJsonObject{{"hide", QJsonObject{{"1-bild.jpg", 0}}}}}});
}

// A cancel during a transfer leaves a clean file boundary: five files count as sent, and the sixth
// is sent from its beginning by the next run.
TEST_P(SenderFaultPerTransport, CancelInAFileThenContinuingAfterFileFiveOfTen)
{
    AddImages(10);
    auto first = NewSender(GetParam());
    first->OnCheckpoint = [&](TAuftragSender *s, const TAuftragSenderCheckpoint &cp) {
        if (cp.Stage == TAuftragSenderCheckpoint::stFileSent && cp.LastIndex == 4)
            s->Cancel();  // while file 6 is on its way
    };
    first->OnStatus = [this](TAuftragSender *s) { m_codes.push_back(s->StatusCode()); };
    first->Run();
    EXPECT_TRUE(first->Failed());
    EXPECT_EQ(first->StatusCode(), TAuftragSender::ssAborted);
    EXPECT_EQ(Count(TAuftragSender::ssError), 0) << "a cancel is never an error";
    EXPECT_EQ(first->LastIndex(), 4);
    // The lab notes a file in its journal beside its answer, not before it.
    EXPECT_TRUE(WaitUntil([&] { return ImagesReceived(GetParam()) >= 5; }, 10000));
    // The wait above accepts more than five; this check catches a sixth file that got through.
    EXPECT_EQ(ImagesReceived(GetParam()), 5);
    TAuftragSenderStatusHandler handler;
    handler.Fill(*first);
    EXPECT_EQ(handler.Text, "Der Vorgang wurde abgebrochen.");

    m_codes.clear();
    auto second = Continue(*first, GetParam() == 'F' ? 'H' : 'F');  // also across transports
    RunSender(*second);
    ASSERT_TRUE(second->Sent()) << second->StatusText().toStdString();
    EXPECT_EQ(Count(TAuftragSender::ssTransfer), 5) << "files 6 to 10";
    EXPECT_EQ(Modes(), (QStringList{"prepare", "start", "finish"}));
    // ImagesReceived counts a single transport and this order went by two, so the lab's folder is
    // compared instead.
    ExpectAllImagesAtTheLab(*second);
}

TEST_F(SenderFaultTest, ACheckpointContinuesAfterARestartAndCancelOrderRemovesAFailedOne)
{
    AddImages(4);
    std::optional<TAuftragSenderCheckpoint> stored;
    {
        // The first sender is destroyed at the end of this block, so the resumed one has just the
        // order and the stored checkpoint, as after a restart.
        auto first = NewSender('F');
        first->OnCheckpoint = [&](TAuftragSender *s, const TAuftragSenderCheckpoint &cp) {
            // Each checkpoint passes through XML and replaces the one before, so stored ends as
            // the last one reported before the run stopped.
            stored = TAuftragSenderCheckpoint::FromXml(cp.ToXml());
            if (cp.LastIndex == 1)
                s->Cancel();
        };
        first->Run();
        ASSERT_TRUE(first->Failed());
    }
    ASSERT_TRUE(stored.has_value());
    // Index 1 is the second of four files, which leaves two transfers for the resumed run.
    EXPECT_EQ(stored->LastIndex, 1);
    TAuftragFtpSender resumed(*m_auftrag, *stored);
    RunSender(resumed);
    ASSERT_TRUE(resumed.Sent()) << resumed.StatusText().toStdString();
    EXPECT_EQ(resumed.AuftragNr(), stored->AuftragNr);
    EXPECT_EQ(Count(TAuftragSender::ssTransfer), 2);
    EXPECT_EQ(Journal("prepareftp").size(), 3) << "password fetched again after the restart, session stopped once";
    ExpectAllImagesAtTheLab(resumed);
    EXPECT_THROW(resumed.CancelOrder(), Exception) << "a sent order stays";

    // a failed run left at the lab is removed
    s_lab->control({{"upload", QJsonObject{{"status", "FAILED"}}}});
    auto failed = NewSender('H');
    RunSender(*failed);
    ASSERT_TRUE(failed->Failed());
    // Kept before CancelOrder, which empties the sender's own number.
    const QString nr = failed->AuftragNr();
    failed->CancelOrder();
    EXPECT_EQ(LabOrder(nr).value("state").toString(), "cancelled");
    EXPECT_TRUE(m_auftrag->AuftragId.isEmpty());
    EXPECT_TRUE(failed->AuftragNr().isEmpty());
}

// start() runs the sender on its own thread, while its handlers are to be called on the thread
// that created it. That thread must handle events for this, hence loop.exec() and not a plain
// wait().
TEST_F(SenderFaultTest, ARunOnItsOwnThreadReportsOnTheCreatingThread)
{
    AddImages(3);
    auto sender = NewSender('F');
    const QThread *ui = QThread::currentThread();
    bool elsewhere = false;
    sender->OnStatus = [&](TAuftragSender *s) {
        elsewhere |= QThread::currentThread() != ui;
        m_codes.push_back(s->StatusCode());
    };
    sender->OnProgress = [&](TAuftragSender *) { elsewhere |= QThread::currentThread() != ui; };
    QEventLoop loop;
    QObject::connect(sender.get(), &QThread::finished, &loop, &QEventLoop::quit);
    sender->start();
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    loop.exec();
    ASSERT_TRUE(sender->isFinished());
    EXPECT_TRUE(sender->Sent()) << sender->StatusText().toStdString();
    EXPECT_FALSE(elsewhere);
    EXPECT_EQ(m_codes.back(), TAuftragSender::ssDone);
}

// The screen's thread is busy (it handles no event) while the sender runs: the
// sender still goes through every file to the end, and afterwards the rows
// arrive in order, none lost, each with its own code and text.
TEST_F(SenderFaultTest, ABusyScreenDoesNotHoldTheSender)
{
    AddImages(3);
    auto sender = NewSender('F');
    // Guards reached and reachedTexts, which the hook fills from the sender's side while this
    // thread waits for them.
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::uint8_t> reached;
    QStringList reachedTexts;
    // The hook sees each status as the sender reaches it, without an event loop, and so gives the
    // list that the later OnStatus rows are compared with. It is set for the class and not for one
    // sender, so it must be taken out again.
    TAuftragSender::SetStatusHook([&](TAuftragSender *, std::uint8_t code, const QString &text) {
        std::lock_guard guard(lock);
        reached.push_back(code);
        reachedTexts << text;
        changed.notify_all();
    });
    // whatever happens, the run ends before the sender goes
    const auto end = qScopeGuard([&] {
        TAuftragSender::SetStatusHook(nullptr);
        sender->Cancel();
        while (!sender->isFinished())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    });
    sender->OnStatus = [this](TAuftragSender *s) {
        m_codes.push_back(s->StatusCode());
        m_texts << s->StatusText();
    };
    sender->start();
    {
        std::unique_lock guard(lock);
        const bool done = changed.wait_for(guard, std::chrono::seconds(30), [&] {
            return !reached.empty() && (reached.back() == TAuftragSender::ssDone || reached.back() == TAuftragSender::ssError);
        });
        ASSERT_TRUE(done) << "the sender waits for the screen after " << reached.size() << " rows";
    }
    // Neither this wait nor the one above handles Qt events, which plays the busy screen. Once the
    // thread has ended, reached is no longer written and can be read without the lock.
    ASSERT_TRUE(sender->wait(60000));
    EXPECT_TRUE(m_codes.empty()) << "no row was handed while the screen was busy";
    ASSERT_TRUE(sender->Sent()) << sender->StatusText().toStdString();
    EXPECT_GE(std::count(reached.begin(), reached.end(), TAuftragSender::ssTransfer), 3);
    QCoreApplication::processEvents();
    EXPECT_EQ(m_codes, reached);
    EXPECT_EQ(m_texts, reachedTexts);
}

TEST_F(SenderFaultTest, CardPaymentKeys)
{
    // The lab member is sent to the lab's card control as it stands, wrongKey puts a fault on all
    // servers instead, and error is the status text expected at the end.
    struct Case
    {
        const char *name;
        QJsonObject lab;
        bool wrongKey;
        const char *error;  // empty: accepted
    };
    const Case cases[] = {
        {"confirmed", QJsonObject{}, false, ""},
        {"upper-case reply key", QJsonObject{{"upper", true}}, false, ""},
        {"no key", QJsonObject{{"omit", QJsonArray{"key"}}}, false,
         "Beim Überprüfen der Kreditkartendaten ist ein Fehler aufgetreten."},
        {"wrong key", QJsonObject{}, true, "Die Kreditkarteninformationen sind ungültig."},
    };
    for (const Case &c : cases) {
        // SetUp sends the card control its neutral values and builds a new order, so no case sees
        // the omit or upper of the one before.
        TearDown();
        SetUp();
        AddImages(1);
        m_auftrag->SetZahlungsArt(std::make_unique<TZahlungsArtKreditKarte>());
        s_lab->control({{"card", c.lab}});
        if (c.wrongKey)
            s_lab->setFaultAll("wrongkey");
        auto sender = NewSender('H');
        RunSender(*sender);
        if (*c.error) {
            EXPECT_EQ(sender->StatusText(), QString::fromUtf8(c.error)) << c.name;
            // A rejected card must stop the run before any picture is uploaded.
            EXPECT_EQ(ImagesReceived('H'), 0) << c.name;
        } else {
            EXPECT_TRUE(sender->Sent()) << c.name << ": " << sender->StatusText().toStdString();
            // The payment id ends up in the order's own payment object; the cast is needed to
            // reach it there.
            auto *card = dynamic_cast<const TZahlungsArtKreditKarte *>(&m_auftrag->ZahlungsArt());
            ASSERT_NE(card, nullptr);
            EXPECT_EQ(card->Id, "PAY-" + sender->AuftragNr()) << c.name;
            EXPECT_EQ(m_codes[1], TAuftragSender::ssCardCheck);
        }
        s_lab->setFaultAll("none");
    }
}

// The local files' numbers are not the lab's: the order numbers its files
// anew. Every row of both runs of a resumed order (the screens show them, the
// printed record repeats them) names each file as the lab stores it.
TEST_P(SenderFaultPerTransport, TheRowsOfAResumedOrderNameTheFilesAsTheLabGetsThem)
{
    // The prefixes are neither 1 to 3 nor in order, so a row that shows a local name stands out:
    // 99-BIG_0001.JPG has to be named 1-BIG_0001.JPG.
    for (const char *name : {"99-BIG_0001.JPG", "11-IMG_0001.JPG", "12-IMG_0002.JPG"})
        AddBild(QString::fromLatin1(name), 120, 90);
    auto first = NewSender(GetParam());
    QStringList rows;
    // Shared by both runs, so rows holds the whole history of the order across the resume.
    const auto collect = [&rows](TAuftragSender *s) {
        TAuftragSenderStatusHandler handler;
        handler.Fill(*s);
        rows << handler.Text;
    };
    first->OnStatus = collect;
    first->OnCheckpoint = [](TAuftragSender *s, const TAuftragSenderCheckpoint &cp) {
        if (cp.Stage == TAuftragSenderCheckpoint::stFileSent)
            s->Cancel();
    };
    first->Run();
    ASSERT_TRUE(first->Failed());
    auto second = Continue(*first, GetParam());
    second->OnStatus = collect;
    second->Run();
    ASSERT_TRUE(second->Sent()) << second->StatusText().toStdString();

    QStringList named;  // the files the rows name
    for (const QString &row : rows)
        for (const char *pattern : {"^Bild (.+) übertragen$", "^Bild (.+) für Upload optimieren$"})
            if (const QRegularExpressionMatch m = QRegularExpression(QString::fromUtf8(pattern)).match(row); m.hasMatch())
                named << m.captured(1);
    // Without a single match the loop below would check nothing and pass.
    ASSERT_FALSE(named.isEmpty()) << rows.join('\n').toStdString();
    QStringList atTheLab = labFiles(second->AuftragNr());
    for (const QString &file : named)
        EXPECT_TRUE(atTheLab.contains(file)) << file.toStdString() << " is not at the lab: " << atTheLab.join(' ').toStdString();
    // and each picture had its row under that name
    for (const QString &target : {QStringLiteral("1-BIG_0001.JPG"), QStringLiteral("2-IMG_0001.JPG"),
                                  QStringLiteral("3-IMG_0002.JPG")}) {
        EXPECT_TRUE(atTheLab.contains(target)) << target.toStdString();
        EXPECT_TRUE(rows.contains(QStringLiteral("Bild %1 übertragen").arg(target))) << rows.join('\n').toStdString();
    }
    ExpectAllImagesAtTheLab(*second);
}

// The suffix Ftp or Http replaces the default index in the test names, so a filter can pick one
// transport.
INSTANTIATE_TEST_SUITE_P(Transports, SenderFaultPerTransport, ::testing::Values('F', 'H'),
                         [](const ::testing::TestParamInfo<char> &i) { return i.param == 'F' ? "Ftp" : "Http"; });

} // namespace

namespace {

// With passive mode off, the client names a port and the server opens the data connection back to
// it. After that run, an FTP proxy of an unsupported type must end the next run as an error whose
// text gives the type number.
TEST_F(SenderFaultTest, ActiveFtpAndTheProxyKindsTheClientCannotSpeak)
{
    TInternetUserSettings &internet = TApplicationSettings::Instance().UserSettings().Internet();
    internet.PassiveFtp = false;
    AddImages(2);
    auto active = NewSender('F');
    RunSender(*active);
    ASSERT_TRUE(active->Sent()) << active->StatusText().toStdString();
    ExpectAllImagesAtTheLab(*active);
    bool port = false;
    for (const QJsonValue &v : s_lab->journal()) {
        const QString method = v.toObject().value("method").toString();
        // Either command announces the client's port; EPRT is the extended form of PORT, so both
        // are accepted.
        port |= method == "PORT" || method == "EPRT";
    }
    EXPECT_TRUE(port) << "the server connected back";

    // a proxy kind the client cannot speak is refused, nothing is sent
    internet.FtpProxyActive = true;
    internet.FtpProxy.Type = 6;  // user/host/firewall id
    internet.FtpProxy.Host = QStringLiteral("127.0.0.1");
    m_auftrag = std::make_unique<TAuftrag>();
    AddImages(1);
    auto refused = NewSender('F');
    RunSender(*refused);
    EXPECT_EQ(refused->StatusCode(), TAuftragSender::ssError);
    EXPECT_TRUE(refused->StatusText().contains("FTP proxy type 6 is not supported")) << refused->StatusText().toStdString();
}

} // namespace

}  // namespace tst_sender_faults
