// A lab that withholds one answer of the order's run (it acted, then keeps
// quiet): the attempt ends on the set time-out, the next one goes on, and the
// lab holds every file once and whole, the description under its final name
// once (one rename), one finished order - also when the lost answer was the
// registration's, which the repeat finds again instead of opening a second
// one; the rows are the customer's German words, without addresses or the
// library's messages.
#include "transfer_fixture.h"

#include "business/order/uauftragpositionbild.h"
#include "business/order/uauftraguploadposition.h"
#include "business/settings/uapplicationsettings.h"
#include "business/settings/usystemsettings.h"
#include "business/transfer/uauftraghttpsender.h"
#include "business/transfer/uauftragsender.h"

#include <QJsonArray>
#include <QJsonObject>

namespace tst_sender_withheld {

using namespace pelvaro;
using namespace pelvaro::test;

namespace {

constexpr int kTimeout = 1500;  // ms, the station's "httptimeout"

struct WithheldCase
{
    const char *name;
    char transport;
    QJsonObject fault;  // the lab's switch, applied once
    bool registration = false;  // the registration's answer is withheld, not a file's
};

class WithheldAnswer : public TransferTest, public ::testing::WithParamInterface<WithheldCase>
{
};

TEST_P(WithheldAnswer, TheAttemptEndsOnTheTimeOutAndTheRetryBringsOneWholeOrder)
{
    const WithheldCase &c = GetParam();
    TApplicationSettings::Instance().SystemSettings().HttpTimeout = kTimeout;
    AddBild(QStringLiteral("0001-bild.jpg"), 120, 90);
    AddBild(QStringLiteral("0002-bild.jpg"), 120, 90);
    auto sender = NewSender(c.transport);
    QJsonObject fault = c.fault;
    fault.insert("times", 1);
    fault.insert("seconds", 4 * kTimeout / 1000.0);
    s_lab->control({{"fault", fault}});
    RunSender(*sender);
    s_lab->clearFaults();

    ASSERT_TRUE(sender->Sent()) << m_texts.join('\n').toStdString() << "\n" << LogText().right(3000).toStdString();
    if (!c.registration) {
        EXPECT_GE(Count(TAuftragSender::ssAttemptFailed), 1) << "the withheld answer ended an attempt";
        EXPECT_GE(Count(TAuftragSender::ssRetry), 1);
    }
    EXPECT_TRUE(LogText().contains(QStringLiteral("time-out"))) << LogText().right(3000).toStdString();
    const QStringList registered = c.registration ? QStringList{"prepare", "prepare"} : QStringList{"prepare"};
    EXPECT_EQ(Modes(), registered + QStringList({"start", "finish"})) << "one order at the lab, finished once";
    const QString nr = sender->AuftragNr();
    const QJsonObject orders =
        s_lab->control({{"order", QJsonObject{}}}).value("order").toObject().value("orders").toObject();
    EXPECT_EQ(orders.keys(), QStringList{nr}) << "no second registration left unfinished at the lab";
    EXPECT_EQ(LabOrder(nr).value("state").toString(), QStringLiteral("finished"));
    for (const auto &p : sender->UploadPositionen())
        EXPECT_TRUE(SameFile(labFile(nr, p->TargetName), p->GetLocalFileName())) << p->TargetName.toStdString();
    if (c.transport == 'F') {
        int renames = 0;
        for (const QJsonObject &e : FtpJournal("RNTO"))
            renames += e.value("path").toString() == nr + QStringLiteral(".dsc") ? 1 : 0;
        EXPECT_EQ(renames, 1) << "the lab sees the description appear once";
        EXPECT_FALSE(labFiles(nr).contains(nr + QStringLiteral(".tmp"))) << labFiles(nr).join(' ').toStdString();
    }
    for (std::size_t i = 0; i < m_codes.size(); ++i) {
        if (m_codes[i] == TAuftragSender::ssConnect)
            continue;  // the row that names the server to reach
        const QString &row = m_texts[qsizetype(i)];
        EXPECT_FALSE(row.contains(QStringLiteral("ftp://")) || row.contains(QStringLiteral("http://"))
                     || row.contains(QStringLiteral("127.0.0.1")) || row.contains(QStringLiteral("time-out")))
            << row.toStdString();
    }
}

QJsonObject FtpWithhold(const char *command, const char *reply = nullptr)
{
    QJsonObject match{{"command", command}};
    if (reply)
        match.insert("reply", reply);
    return {{"server", "ftp"}, {"kind", "withhold"}, {"match", match}};
}

const WithheldCase kCases[] = {
    {"FtpLogin", 'F', FtpWithhold("PASS")},
    {"FtpPassive", 'F', FtpWithhold("EPSV")},
    {"FtpStore", 'F', FtpWithhold("STOR")},
    {"FtpEndOfUpload", 'F', FtpWithhold("STOR", "226")},
    {"FtpRename", 'F', FtpWithhold("RNTO")},
    {"HttpFile", 'H', QJsonObject{{"server", 0}, {"kind", "hold"}, {"route", "upload"}}},
    {"HttpRegistration", 'H',
     QJsonObject{{"server", 0}, {"kind", "hold"}, {"route", "order"}, {"match", QJsonObject{{"mode", "prepare"}}}},
     true},
    {"FtpRegistration", 'F',
     QJsonObject{{"server", 0}, {"kind", "hold"}, {"route", "order"}, {"match", QJsonObject{{"mode", "prepare"}}}},
     true},
};

INSTANTIATE_TEST_SUITE_P(Answers, WithheldAnswer, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<WithheldCase> &info) { return std::string(info.param.name); });

// The lab registers the order, but its answers to every "prepare" of the run
// are lost, so the run fails without a number; the run that continues it asks
// again under the same registration, and the lab holds one order, finished once.
TEST_F(TransferTest, ARegistrationNeverHeardOfIsTheOneTheContinuingRunGets)
{
    TApplicationSettings::Instance().SystemSettings().HttpTimeout = kTimeout;
    AddBild(QStringLiteral("0001-bild.jpg"), 120, 90);
    auto first = NewSender('H');
    s_lab->control({{"fault", QJsonObject{{"server", "all"}, {"kind", "hold"}, {"route", "order"},
                                          {"match", QJsonObject{{"mode", "prepare"}}},
                                          {"seconds", 4 * kTimeout / 1000.0}}}});
    RunSender(*first);
    s_lab->clearFaults();
    ASSERT_TRUE(first->Failed());
    ASSERT_TRUE(first->AuftragNr().isEmpty());

    auto second = std::make_unique<TAuftragHttpSender>(*first, TAuftragSender::TContinue{});
    RunSender(*second);
    ASSERT_TRUE(second->Sent()) << m_texts.join('\n').toStdString();
    const QStringList modes = Modes();
    EXPECT_EQ(modes.count(QStringLiteral("prepare")), 4) << "the first server, the fallback's two, the continuing run";
    EXPECT_EQ(modes.mid(4), (QStringList{"start", "finish"}));
    const QJsonObject orders =
        s_lab->control({{"order", QJsonObject{}}}).value("order").toObject().value("orders").toObject();
    EXPECT_EQ(orders.keys(), QStringList{second->AuftragNr()}) << "one registration at the lab";
    EXPECT_EQ(LabOrder(second->AuftragNr()).value("state").toString(), QStringLiteral("finished"));
}

// The lab took the first picture whole but its answer was lost: the next
// attempt asks the lab (its listing, the check request) before it sends the
// picture again, and sends it once.
class AnswerLostOnce : public TransferTest, public ::testing::WithParamInterface<char>
{
};

TEST_P(AnswerLostOnce, TheLabIsAskedBeforeThePictureIsSentAgain)
{
    TApplicationSettings::Instance().SystemSettings().HttpTimeout = kTimeout;
    AddBild(QStringLiteral("0001-bild.jpg"), 120, 90);
    AddBild(QStringLiteral("0002-bild.jpg"), 120, 90);
    auto sender = NewSender(GetParam());
    QJsonObject fault = GetParam() == 'F' ? FtpWithhold("STOR", "226")
                                          : QJsonObject{{"server", 0}, {"kind", "hold"}, {"route", "upload"}};
    fault.insert("times", 1);
    fault.insert("seconds", 4 * kTimeout / 1000.0);
    s_lab->control({{"fault", fault}});
    RunSender(*sender);
    s_lab->clearFaults();

    ASSERT_TRUE(sender->Sent()) << m_texts.join('\n').toStdString() << "\n" << LogText().right(3000).toStdString();
    EXPECT_GE(Count(TAuftragSender::ssAttemptFailed), 1) << "the lost answer ended an attempt";
    const QString first = sender->UploadPositionen().front()->TargetName;
    int sent = 0;
    if (GetParam() == 'F') {
        for (const QJsonObject &e : FtpJournal("STOR"))
            sent += e.value("path").toString().endsWith(first) ? 1 : 0;
    } else {
        for (const QJsonObject &e : Journal("upload"))
            sent += e.value("stored").toObject().value("name").toString() == first ? 1 : 0;
    }
    EXPECT_EQ(sent, 1) << "the picture the lab held whole went once";
    EXPECT_TRUE(LogText().contains(first + QStringLiteral(" is on the server whole already")))
        << LogText().right(3000).toStdString();
    const QString nr = sender->AuftragNr();
    for (const auto &p : sender->UploadPositionen())
        EXPECT_TRUE(SameFile(labFile(nr, p->TargetName), p->GetLocalFileName())) << p->TargetName.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Transports, AnswerLostOnce, ::testing::Values('F', 'H'),
                         [](const ::testing::TestParamInfo<char> &info) {
                             return std::string(info.param == 'F' ? "Ftp" : "Http");
                         });

// A lab that takes the picture but never confirms it, nor answers the
// question whether it holds it: after four attempts the order stops in the
// words of a silent lab, not as a cancel nobody made.
TEST_F(TransferTest, ALabThatNeverConfirmsAPictureStopsInTheWordsOfASilentLab)
{
    TApplicationSettings::Instance().SystemSettings().HttpTimeout = kTimeout;
    AddBild(QStringLiteral("0001-bild.jpg"), 120, 90);
    auto sender = NewSender('H');
    s_lab->control({{"fault", QJsonObject{{"server", 0}, {"kind", "hold"}, {"route", "upload"}, {"times", 20},
                                          {"seconds", 4 * kTimeout / 1000.0}}}});
    RunSender(*sender);
    s_lab->clearFaults();

    ASSERT_TRUE(sender->Failed());
    EXPECT_TRUE(sender->LabSilent());
    EXPECT_EQ(Count(TAuftragSender::ssAborted), 0) << m_texts.join('\n').toStdString();
    EXPECT_EQ(Count(TAuftragSender::ssRetry), 3);
    ASSERT_FALSE(m_texts.isEmpty());
    EXPECT_EQ(m_texts.last(), TAuftragSender::LabUnconfirmedText());
    EXPECT_FALSE(m_texts.contains(QStringLiteral("Der Vorgang wurde abgebrochen.")));
}

class LoginTest : public TransferTest
{
protected:
    void TearDown() override
    {
        TAuftragSender::SetStatusHook(nullptr);
        TransferTest::TearDown();
    }
};

// A lab that withholds its answer to the login at every attempt: the order
// stops in the customer's words, with nothing of the address or the library.
TEST_F(LoginTest, ALabSilentAtEveryLoginStopsInTheCustomersWords)
{
    TApplicationSettings::Instance().SystemSettings().HttpTimeout = kTimeout;
    AddBild(QStringLiteral("0001-bild.jpg"), 120, 90);
    auto sender = NewSender('F');
    QJsonObject fault = FtpWithhold("PASS");
    fault.insert("seconds", 4 * kTimeout / 1000.0);
    s_lab->control({{"fault", fault}});
    RunSender(*sender);
    s_lab->clearFaults();

    ASSERT_TRUE(sender->Failed());
    EXPECT_TRUE(sender->LabSilent());
    EXPECT_FALSE(sender->RefusedByLab());
    EXPECT_EQ(Count(TAuftragSender::ssRetry), 3);
    ASSERT_FALSE(m_texts.isEmpty());
    EXPECT_EQ(m_texts.last(), TAuftragSender::LabSilentText());
    EXPECT_EQ(FtpJournal("PASS").size(), 4) << "four attempts, as for the other stalls";
}

// The lab issues a new session password while the order uploads; the
// connection then breaks and the station logs in again: the refused password
// is renewed once and the upload goes on under the same order. When the lab
// refuses the renewed one as well, the order stops with the lab's word (the
// order is kept), not as if the customer had cancelled.
TEST_F(LoginTest, AStalePasswordAfterAWorkingLoginIsRenewedOnceAndTheUploadGoesOn)
{
    for (const bool refusedForGood : {false, true}) {
        SCOPED_TRACE(refusedForGood ? "the renewed password is refused too" : "the renewed password works");
        TearDown();
        SetUp();
        m_codes.clear();
        m_texts.clear();
        for (int i = 1; i <= 3; ++i)
            AddBild(QStringLiteral("000%1-bild.jpg").arg(i), 120, 90);
        auto sender = NewSender('F');
        int transfers = 0;
        TAuftragSender::SetStatusHook([&](TAuftragSender *s, std::uint8_t code, const QString &) {
            if (code == TAuftragSender::ssTransfer && ++transfers == 2) {
                s_lab->control({{"ftp", QJsonObject{{"renew", QJsonArray{s->AuftragNr()}}}}});
                s_lab->control({{"fault", QJsonObject{{"server", "ftp"}, {"kind", "drop"}, {"after_bytes", 100},
                                                      {"times", 1}}}});
            } else if (code == TAuftragSender::ssAttemptFailed && refusedForGood) {
                s_lab->setFtpFault("wrongkey");
            }
        });
        RunSender(*sender);
        TAuftragSender::SetStatusHook(nullptr);
        s_lab->clearFaults();

        QStringList fetches;
        for (const QJsonObject &r : Journal("prepareftp"))
            fetches << (r.value("params").toObject().value("action").toString().isEmpty() ? "fetch" : "stop");
        EXPECT_EQ(Count(TAuftragSender::ssAborted), 0) << m_texts.join('\n').toStdString();
        if (refusedForGood) {
            ASSERT_TRUE(sender->Failed());
            EXPECT_TRUE(sender->RefusedByLab());
            EXPECT_EQ(m_texts.last(), TAuftragSender::LabRefusedText()) << m_texts.join('\n').toStdString();
            EXPECT_EQ(fetches, (QStringList{"fetch", "fetch"})) << "one new password for the refusal, no loop";
            EXPECT_EQ(Modes(), (QStringList{"prepare", "start"}));
        } else {
            ASSERT_TRUE(sender->Sent()) << m_texts.join('\n').toStdString();
            EXPECT_EQ(fetches, (QStringList{"fetch", "fetch", "stop"})) << "the stale password renewed once";
            EXPECT_EQ(Modes(), (QStringList{"prepare", "start", "finish"})) << "one order at the lab";
            const QString nr = sender->AuftragNr();
            for (const auto &p : sender->UploadPositionen())
                EXPECT_TRUE(SameFile(labFile(nr, p->TargetName), p->GetLocalFileName())) << p->TargetName.toStdString();
        }
    }
}

} // namespace

} // namespace tst_sender_withheld
