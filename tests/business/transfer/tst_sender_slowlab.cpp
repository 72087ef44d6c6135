// The sender against a slow lab: bytes that keep leaving the station slowly
// are no silence (the file arrives once, the order ends), a lab that really
// falls silent ends the attempt after the set time-out, in both transports;
// and an FTP session whose password the lab renewed meanwhile logs in again
// with a new password of the same order.
#include "transfer_fixture.h"

#include "business/order/uauftragpositionbild.h"
#include "business/order/uauftraguploadposition.h"
#include "business/settings/uapplicationsettings.h"
#include "business/settings/usystemsettings.h"
#include "business/settings/uusersettings.h"
#include "business/transfer/uauftragftpsender.h"
#include "business/transfer/uauftraghttpsender.h"
#include "business/transfer/uauftragsender.h"

#include <QFileInfo>
#include <QJsonArray>

#include <set>

namespace tst_sender_slowlab {

using namespace pelvaro;
using namespace pelvaro::test;

namespace {

constexpr double kRate = 32 * 1024;  // bytes a second the slow lab reads

class SlowLabTest : public TransferTest
{
protected:
    // How often the lab stored a file of that name completely.
    int Arrivals(char transport, const QString &name) const
    {
        int n = 0;
        if (transport == 'F') {
            for (const QJsonObject &e : FtpJournal("FTP-RECEIVED"))
                n += e.value("path").toString() == name ? 1 : 0;
        } else {
            for (const QJsonObject &e : Journal("upload"))
                n += e.value("stored").toObject().value("name").toString() == name ? 1 : 0;
        }
        return n;
    }
    // The lab's fault for the next upload of an image (the first upload request
    // or FTP store of the run).
    void FaultOnTheImage(char transport, const QString &kind, double seconds)
    {
        QJsonObject fault{{"kind", kind}, {"times", 1}, {"seconds", seconds}, {"rate", kRate}};
        if (transport == 'F') {
            fault.insert("server", "ftp");
        } else {
            fault.insert("server", 0);
            fault.insert("route", "upload");
        }
        s_lab->control({{"fault", fault}});
    }
};

TEST_F(SlowLabTest, BytesThatKeepMovingAreNoSilenceButASilentLabEndsTheAttemptInTheSetTime)
{
    struct Case
    {
        const char *name;
        char transport;
        bool moving;  // the lab reads the image slowly; else it holds its reply for 4 s
        int timeout;  // ms, the station's "httptimeout"
    };
    // The time-out holds for every request of the run: seconds, so that only the
    // held reply outlasts it. The FTP server serves nothing while it holds a
    // reply: a later attempt goes through once the hold is over.
    const Case cases[] = {
        {"HTTP, the image read slowly", 'H', true, 2000},
        {"FTP, the image read slowly", 'F', true, 2000},
        {"HTTP, the reply to the image held", 'H', false, 2000},
        {"FTP, the reply to the image held", 'F', false, 2000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        m_codes.clear();
        TApplicationSettings::Instance().SystemSettings().HttpTimeout = c.timeout;
        // a noisy picture of some 200 KB: at the slow lab's rate its bytes keep
        // leaving for several times the time-out, most of them after the whole
        // file was handed to the socket
        const TAuftragPositionBild *line = AddBild(QStringLiteral("0001-bild.jpg"), 800, 600);
        const QString local = line->Directory + line->Filename;
        ASSERT_GT(QFileInfo(local).size(), qint64(3 * kRate * c.timeout / 1000)) << "the file is large enough";
        auto sender = NewSender(c.transport);
        const QString image = sender->UploadPositionen().front()->TargetName;
        FaultOnTheImage(c.transport, c.moving ? QStringLiteral("slow") : QStringLiteral("hold"), c.moving ? 2.0 : 4.0);

        int lastProgress = -1;
        bool progressBackwards = false;
        std::set<int> imageProgress;  // the values shown while the image is on its way
        sender->OnProgress = [&](TAuftragSender *s) {
            progressBackwards = progressBackwards || (s->Progress() < lastProgress && s->Progress() != 0);
            lastProgress = s->Progress();
            if (s->StatusCode() == TAuftragSender::ssTransfer)
                imageProgress.insert(s->Progress());
        };
        RunSender(*sender);
        s_lab->clearFaults();

        ASSERT_TRUE(sender->Sent()) << sender->StatusText().toStdString();
        EXPECT_EQ(Modes(), (QStringList{"prepare", "start", "finish"})) << "one order, finished once";
        const QString timedOut = QStringLiteral("time-out: no answer within %1 ms").arg(c.timeout);
        if (c.moving) {
            EXPECT_EQ(Count(TAuftragSender::ssAttemptFailed), 0);
            EXPECT_EQ(Count(TAuftragSender::ssRetry), 0);
            EXPECT_EQ(Arrivals(c.transport, image), 1) << "the lab holds the image once";
            EXPECT_FALSE(LogText().contains(QStringLiteral("time-out"))) << LogText().right(2500).toStdString();
            // handed to the socket, the file would be "through" in a few jumps of
            // 64 KiB; what has left it grows with the lab's reading
            EXPECT_GE(imageProgress.size(), 10u) << "the progress follows the bytes that left";
        } else {
            // the lab stored the image but never answered: the attempt ends after
            // the set time-out and the next one sends it again
            EXPECT_GE(Count(TAuftragSender::ssAttemptFailed), 1);
            EXPECT_TRUE(LogText().contains(timedOut)) << LogText().right(3000).toStdString();
            EXPECT_GE(Arrivals(c.transport, image), 1);
        }
        EXPECT_FALSE(progressBackwards) << "the progress of a file only grows within an attempt";
        EXPECT_TRUE(SameFile(labFile(sender->AuftragNr(), image), local));
    }
}

TEST_F(SlowLabTest, ARenewedFtpSessionPasswordIsFetchedAgainOnceForTheSameOrder)
{
    struct Case
    {
        const char *name;
        bool refusedForGood;  // every login fails, also with the new password
    };
    const Case cases[] = {{"the lab renewed the password", false}, {"the lab refuses every login", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        m_codes.clear();
        AddBild(QStringLiteral("0001-bild.jpg"), 120, 90);
        AddBild(QStringLiteral("0002-bild.jpg"), 120, 90);
        auto first = std::make_unique<TAuftragFtpSender>(*m_auftrag);
        first->OnCheckpoint = [](TAuftragSender *s, const TAuftragSenderCheckpoint &cp) {
            if (cp.Stage == TAuftragSenderCheckpoint::stFileSent)
                s->Cancel();
        };
        first->Run();
        ASSERT_TRUE(first->Failed());
        const QString nr = first->AuftragNr();
        s_lab->control({{"ftp", QJsonObject{{"renew", QJsonArray{nr}}}}});
        if (c.refusedForGood)
            s_lab->setFtpFault("wrongkey");

        auto second = std::make_unique<TAuftragFtpSender>(*first, TAuftragSender::TContinue{});
        RunSender(*second);
        s_lab->clearFaults();

        QStringList fetches;
        for (const QJsonObject &r : Journal("prepareftp"))
            fetches << (r.value("params").toObject().value("action").toString().isEmpty() ? "fetch" : "stop");
        const QString log = LogText();
        EXPECT_TRUE(log.contains(QStringLiteral("Reusing prepared ftp session for auftrag ") + nr));
        EXPECT_TRUE(log.contains(QStringLiteral("Asking for a new password of the ftp session for auftrag ") + nr));
        EXPECT_EQ(second->AuftragNr(), nr);
        if (c.refusedForGood) {
            EXPECT_TRUE(second->Failed());
            EXPECT_EQ(fetches, (QStringList{"fetch", "fetch"})) << "one new password, not a loop";
            EXPECT_EQ(Modes(), (QStringList{"prepare", "start"}));
        } else {
            ASSERT_TRUE(second->Sent()) << second->StatusText().toStdString();
            EXPECT_EQ(fetches, (QStringList{"fetch", "fetch", "stop"}));
            EXPECT_EQ(Modes(), (QStringList{"prepare", "start", "finish"})) << "one order at the lab";
            for (const auto &p : second->UploadPositionen())
                EXPECT_TRUE(SameFile(labFile(nr, p->TargetName), p->GetLocalFileName())) << p->TargetName.toStdString();
        }
    }
}

} // namespace

} // namespace tst_sender_slowlab
