// The voucher check and redemption against the test lab: fallback order, the
// request the lab sees, every status with its message, broken replies and
// unreachable servers.
#include "business/catalogue_fixture.h"
#include "business/settings/tst_settingssupport.h"

#include "business/settings/uapplicationsettings.h"
#include "business/order/uauftrag.h"
#include "business/order/uauftragpositionbild.h"
#include "business/order/uauftragstatistik.h"
#include "business/order/ugutschein.h"
#include "business/settings/ukioskapplicationsettings.h"
#include "business/settings/usystemsettings.h"
#include "business/settings/uusersettings.h"
#include "business/settings/uversionsettings.h"
#include "business/voucherlab.h"
#include "system/ulogfile.h"
#include "system/urandomservice.h"
#include "support/testsupport.h"

#include <QFile>
#include <QJsonArray>

#include <gtest/gtest.h>

namespace tst_voucher {

using namespace pelvaro;
using pelvaro::test::LabOptions;
using pelvaro::test::LabProcess;
using pelvaro::test::VoucherLab;

namespace {

// The whole suite shares one lab, and SetUp gives each test the same start: two vouchers on offer,
// settings with dealer 42, three servers, and server 0 refusing connections. A test therefore
// begins on the fallback path, and one that needs the first server to answer must lift that fault
// itself. Server indexes count from 0, in setFault as well as in the journal.
class VoucherTest : public ::testing::Test
{
protected:
    // Four is the largest number of servers that a test here uses; SetUp narrows it to three.
    static void SetUpTestSuite() { VoucherLab::Start(4); }
    static void TearDownTestSuite() { VoucherLab::Stop(); }

    void SetUp() override
    {
        // WERT50 has its minimum below its value, so a total between 20 and 50 shows the cap.
        // PROZENT fills the further fields, so that reading them can be checked.
        VoucherLab::Offer({{"WERT50", QJsonObject{{"value", 50}, {"minvalue", 20}}},
                           {"PROZENT", QJsonObject{{"value", 12.5},
                                                   {"minvalue", 0},
                                                   {"type", "percent"},
                                                   {"system", true},
                                                   {"article", "110"},
                                                   {"articlegroup", "10"}}}});
        m_station.putDemo();
        TApplicationSettings::CreateInstance<TKioskApplicationSettings>();
        TApplicationSettings::Instance().UserSettings().Haendler().Id = 42;
        UseServers(3);
        VoucherLab::Lab().setFault(0, "refused");
    }

    // The fallback test installs a source that captures a local list by reference. Left in place,
    // it would write to a destroyed list when a later test draws a server.
    void TearDown() override { Services::SetRandomSource(nullptr); }

    static void UseServers(int n) { VoucherLab::UseServers(n); }

    static QList<QJsonObject> BonRequests() { return VoucherLab::Lab().journalFor("bon"); }

    // A file that can't be opened gives an empty text, so a test looking for an entry fails on its
    // own expectation. The tests that count entries exactly need a log without those of earlier
    // tests.
    static QString LogText()
    {
        QFile f(TLogFile::Instance().GetFileName());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    // The default total of 30 lies between the minimum and the value of WERT50. It is set before
    // Check because the request carries it.
    static TGutschein Voucher(const QString &code, double total = 30)
    {
        TGutschein g;
        g.Code = code;
        g.SetGesamtbetrag(total);
        return g;
    }

    test::TestStation m_station;
};

TEST_F(VoucherTest, FirstServerClosedGivesALimitedConfirmationAndTheTotalsRow)
{
    test::KatalogGuard katalog(test::FixtureKatalog());
    TAuftrag auftrag;
    auto line = std::make_unique<TAuftragPositionBild>();
    line->SetArtikel(test::FixtureKatalog()->FindArtikel("110"));
    // 100 pieces at 0.30 make the 30 that the voucher gets as its total.
    line->Anzahl = 100;
    line->Preis = 0.30;
    auftrag.AddPosition(std::move(line));
    TGutschein &g = auftrag.Gutschein();
    g.Code = "WERT50";
    g.SetGesamtbetrag(30);

    // Server 0 refuses and server 1 confirms. A confirmation from any but the first server is
    // accepted, but only as a limited one.
    EXPECT_EQ(g.Check(), TGutschein::grOkOhneGewaehr);
    EXPECT_EQ(g.Result, TGutschein::grOkOhneGewaehr);
    EXPECT_DOUBLE_EQ(g.Value, 50);
    EXPECT_DOUBLE_EQ(g.MinValue, 20);
    // Setting the total again works out the credit from the value and minimum that the check
    // brought in: 30 reaches the minimum of 20, and the value of 50 is capped at 30.
    g.SetGesamtbetrag(30);
    EXPECT_DOUBLE_EQ(g.Betrag, 30);
    EXPECT_EQ(TGutschein::GetMeldung(g.Result).art, TGutscheinMeldung::Information);

    TAuftragStatistik totals(auftrag, false, true, nullptr, test::FixtureKatalog());
    // Without this flag a table lacking the voucher row would pass, since the expectations in the
    // loop would never run.
    bool found = false;
    for (const TAuftragStatistikZeile &row : totals.Tabelle().Rows()) {
        if (row.Kategorie == "3") {
            found = true;
            EXPECT_EQ(row.Artikel, QStringLiteral("Gutschein (ohne Gewähr)"));
            EXPECT_DOUBLE_EQ(row.PreisGesamt, -30);
        }
    }
    EXPECT_TRUE(found);

    const QList<QJsonObject> requests = BonRequests();
    // The refused server leaves no journal entry, so the only one comes from index 1. ASSERT ends
    // the test here, before requests[0] could read from an empty list.
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].value("server").toInt(), 1);
    EXPECT_EQ(requests[0].value("path").toString(), "/bon");
    QStringList keys;
    // The query is a list of pairs, which keeps the order and would show a name sent twice; the
    // params object can hold a name only once.
    for (const QJsonValue &pair : requests[0].value("query").toArray())
        keys << pair.toArray().at(0).toString();
    EXPECT_EQ(keys, QStringList({"dist", "znr", "hnr", "mail", "code", "mode", "gesamtbetrag"}));
    const QJsonObject params = requests[0].value("params").toObject();
    EXPECT_EQ(params.value("dist").toString(), TApplicationSettings::Instance().VersionSettings().Distribution);
    // Only the length of znr is checked. The hnr is dealer 42 from SetUp, padded with zeros to
    // four digits.
    EXPECT_EQ(params.value("znr").toString().size(), 4);
    EXPECT_EQ(params.value("hnr").toString(), "0042");
    EXPECT_EQ(params.value("mail").toString(), "notavailable");
    EXPECT_EQ(params.value("code").toString(), "WERT50");
    EXPECT_EQ(params.value("mode").toString(), "check");
    EXPECT_EQ(params.value("gesamtbetrag").toString(), "30");

    EXPECT_TRUE(LogText().contains("Gutschein Validierung failed - " + VoucherLab::Lab().host(0) + ": "));
}

TEST_F(VoucherTest, FirstServerAnsweringConfirmsFully)
{
    // Lifts the fault set in SetUp. With the first server answering, the same kind of check ends
    // in grOk, which needs no message to the customer.
    VoucherLab::Lab().setFault(0, "none");
    TGutschein g = Voucher("PROZENT", 10.5);
    EXPECT_EQ(g.Check(), TGutschein::grOk);
    EXPECT_DOUBLE_EQ(g.Value, 12.5);
    EXPECT_TRUE(g.Percent);
    EXPECT_TRUE(g.System);
    EXPECT_EQ(g.Article, "110");
    EXPECT_EQ(g.ArticleGroup, "10");
    EXPECT_EQ(TGutschein::GetMeldung(g.Result).art, TGutscheinMeldung::Keine);
    // The total is sent with a decimal comma and without padding: 10.5 becomes "10,5", while 30 in
    // the test above stays "30".
    EXPECT_EQ(BonRequests().at(0).value("params").toObject().value("gesamtbetrag").toString(), "10,5");
}

TEST_F(VoucherTest, TheCodeTheCustomerTypedStaysOneParameter)
{
    // Whatever the customer types into the code field cannot add or change
    // parameters of the request: a check must never become a redemption.
    VoucherLab::Lab().setFault(0, "none");
    // Each code breaks a query that is put together without escaping: "&mode=use" would add a
    // second mode, "+" would be read as a space, "%26" as "&", "#" would cut off the rest, and the
    // last one needs an encoding beyond ASCII.
    for (const QString &code : {QStringLiteral("X&mode=use"), QStringLiteral("A B+C%26=#D"), QStringLiteral("Gru\u00DF")}) {
        SCOPED_TRACE(code.toStdString());
        TGutschein g = Voucher(code);
        EXPECT_EQ(g.Check(), TGutschein::grBonNotFound);
        // The journal grows with each round of the loop, so the newest entry is the one that
        // belongs to this code.
        const QJsonObject request = BonRequests().last();
        QStringList keys;
        for (const QJsonValue &pair : request.value("query").toArray())
            keys << pair.toArray().at(0).toString();
        EXPECT_EQ(keys, QStringList({"dist", "znr", "hnr", "mail", "code", "mode", "gesamtbetrag"}));
        const QJsonObject params = request.value("params").toObject();
        EXPECT_EQ(params.value("code").toString(), code);
        EXPECT_EQ(params.value("mode").toString(), "check");
    }
}

TEST_F(VoucherTest, FallbackDrawsOnlyFromTheServersBeforeTheLast)
{
    UseServers(4);
    QList<int> ranges;
    // always the largest index allowed
    Services::SetRandomSource([&](int range) {
        // Recording the range shows how many servers were open to the draw, which the chosen
        // server alone would not tell.
        ranges << range;
        return range - 1;
    });
    TGutschein g = Voucher("WERT50");
    EXPECT_EQ(g.Check(), TGutschein::grOkOhneGewaehr);
    EXPECT_EQ(ranges, QList<int>({2}));  // of the three left: the second or the third server, never the fourth
    ASSERT_EQ(BonRequests().size(), 1);
    // Server 0 has failed and 1, 2 and 3 are left. The draw gets a range of 2 and returns 1, which
    // is the second of those left, index 2.
    EXPECT_EQ(BonRequests()[0].value("server").toInt(), 2);
}

TEST_F(VoucherTest, EveryServerDownIsAClearErrorAndCreditsNothing)
{
    VoucherLab::Lab().setFaultAll("refused");
    // The voucher starts with a code and a total, so the empty code and zero amounts after the
    // error show that the failed check cleared them.
    TGutschein g = Voucher("WERT50");
    try {
        g.Check();
        FAIL() << "no error";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Es konnte kein Server zur Überprüfung des Gutscheins erreicht werden."));
        EXPECT_EQ(TGutschein::GetFehlerMeldung(e),
                  QStringLiteral("Beim überprüfen des Gutscheins ist ein Fehler aufgetreten:\n\n"
                                 "Es konnte kein Server zur Überprüfung des Gutscheins erreicht werden."));
    }
    EXPECT_FALSE(g.HasCode());
    EXPECT_DOUBLE_EQ(g.Betrag, 0);
    EXPECT_DOUBLE_EQ(g.Value, 0);
    // One entry for each of the three servers: none is skipped and none is asked twice before the
    // check gives up.
    EXPECT_EQ(LogText().count("Gutschein Validierung failed"), 3);
}

TEST_F(VoucherTest, EachStatusGivesItsResultAndMessage)
{
    VoucherLab::Lab().setFault(0, "none");
    struct Case
    {
        const char *status;
        // The results are plain numbers, not the names from TGutschein, so renumbering those
        // constants would fail here.
        std::uint8_t result;
        TGutscheinMeldung::Art art;
        QString text;
    };
    // The status is compared with its case: "bon used" gives 6, but "Bon used" counts as unknown
    // and gives 0 without a message.
    const Case cases[] = {
        {"ok", 1, TGutscheinMeldung::Keine, ""},
        {"user not found", 3, TGutscheinMeldung::Fehler, "Benutzer nicht gefunden."},
        {"bon not found", 4, TGutscheinMeldung::Warnung, "Der Gutschein konnte nicht gefunden werden"},
        {"bon out of time", 5, TGutscheinMeldung::Warnung, "Der Gutschein ist abgelaufen."},
        {"bon used", 6, TGutscheinMeldung::Warnung, "Der Gutschein wurde bereits verwendet."},
        {"Bon used", 0, TGutscheinMeldung::Keine, ""},
        {"", 0, TGutscheinMeldung::Keine, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.status);
        // The forced status replaces the lab's own judgement, so WERT50 can stand for every
        // outcome, although it is a valid voucher.
        VoucherLab::Lab().control({{"bon", QJsonObject{{"force_status", c.status}}}});
        TGutschein g = Voucher("WERT50");
        EXPECT_EQ(g.Check(), c.result);
        const TGutscheinMeldung m = TGutschein::GetMeldung(c.result);
        EXPECT_EQ(m.art, c.art);
        EXPECT_EQ(m.text, c.text);
        // only an accepted voucher stays on the order
        EXPECT_EQ(g.HasCode(), c.result == 1);
    }
}

TEST_F(VoucherTest, TheRealStatusesOfTheLab)
{
    VoucherLab::Lab().setFault(0, "none");
    // Adds an expired voucher beside those from SetUp; WERT50 is still accepted below.
    VoucherLab::Lab().control({{"bon", QJsonObject{{"vouchers", QJsonObject{{"ALT", QJsonObject{{"value", 5}, {"expired", true}}}}}}}});
    struct Case
    {
        const char *code;
        std::uint8_t result;
    };
    for (const Case &c : {Case{"NICHTDA", 4}, Case{"ALT", 5}, Case{"WERT50", 1}}) {
        TGutschein g = Voucher(c.code);
        EXPECT_EQ(g.Check(), c.result) << c.code;
    }
    // The list names dealer 7 only, while the station reports 42, so the code accepted a moment
    // ago now fails because of the dealer and not because of the voucher.
    VoucherLab::Lab().control({{"bon", QJsonObject{{"dealers", QJsonArray{7}}}}});
    EXPECT_EQ(Voucher("WERT50").Check(), TGutschein::grUserNotFound);
}

TEST_F(VoucherTest, BrokenRepliesAreClearErrors)
{
    struct Case
    {
        const char *name;
        QJsonObject control;
        QString message;  // part of the raised message
        // Tells whether the error must be an EGutscheinParseError. GetFehlerMeldung turns that
        // type into the request to try again; the conversion errors of single fields are of
        // another type.
        bool parseError;
    };
    // Server 0 still refuses, so the fallback brings the check to server 1, which is why the first
    // case puts its fault there. The others leave the servers alone and spoil one field of WERT50
    // at a time.
    const Case cases[] = {
        {"not xml", {{"fault", QJsonObject{{"server", 1}, {"kind", "notxml"}}}}, "Invalid voucher reply", true},
        {"missing element",
         {{"bon", QJsonObject{{"vouchers", QJsonObject{{"WERT50", QJsonObject{{"value", 50}, {"omit", QJsonArray{"minvalue"}}}}}}}}},
         "element \"minvalue\" is missing", false},
        {"value not a number",
         {{"bon", QJsonObject{{"vouchers", QJsonObject{{"WERT50", QJsonObject{{"value", "fuenfzig"}}}}}}}},
         "'fuenfzig' is not a valid floating point value", false},
        // an endless voucher would credit every order in full
        {"value not finite",
         {{"bon", QJsonObject{{"vouchers", QJsonObject{{"WERT50", QJsonObject{{"value", "inf"}}}}}}}},
         "'inf' is not a valid floating point value", false},
        // a negative value would raise the total: refused like a malformed reply
        {"value negative",
         {{"bon", QJsonObject{{"vouchers", QJsonObject{{"WERT50", QJsonObject{{"value", "-50"}}}}}}}},
         "negative amount", true},
        {"minimum not a number",
         {{"bon", QJsonObject{{"vouchers", QJsonObject{{"WERT50", QJsonObject{{"value", 50}, {"minvalue", "nan"}}}}}}}},
         "'nan' is not a valid floating point value", false},
        {"system flag not a flag",
         {{"bon", QJsonObject{{"vouchers", QJsonObject{{"WERT50", QJsonObject{{"value", 50}, {"system", "nan"}}}}}}}},
         "'nan' is not a valid boolean value", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        VoucherLab::Lab().control(c.control);
        TGutschein g = Voucher("WERT50");
        try {
            g.Check();
            // ADD_FAILURE lets the loop go on, where FAIL would return from the test and skip the
            // cases that follow.
            ADD_FAILURE() << "no error";
        } catch (const Exception &e) {
            EXPECT_TRUE(e.Message().contains(c.message)) << e.Message().toStdString();
            // Catching the base class by reference keeps the real type, so the cast can tell the
            // two kinds of error apart.
            EXPECT_EQ(dynamic_cast<const EGutscheinParseError *>(&e) != nullptr, c.parseError);
            if (c.parseError) {
                EXPECT_EQ(TGutschein::GetFehlerMeldung(e),
                          QStringLiteral("Ungültige Antwort des Servers. Bitte versuchen Sie es nochmals."));
            }
        }
        EXPECT_FALSE(g.HasCode());
        EXPECT_DOUBLE_EQ(g.Betrag, 0);
        EXPECT_EQ(g.Result, 0);
        // The reset lifts the faults, including the one on server 0, so that one must be set again
        // for the next case to start on the fallback path.
        VoucherLab::Lab().control({{"reset", true}});
        VoucherLab::Lab().setFault(0, "refused");
    }
}

TEST_F(VoucherTest, ServerErrorsAndTimeOutsFallBackThenFail)
{
    // This is a reference into the live settings, so assigning to it changes the time-out for the
    // next Check.
    int &timeout = TApplicationSettings::Instance().SystemSettings().HttpTimeout;
    const int usual = timeout;
    // Only the silent servers' case is about the time-out: it alone waits a short one.
    for (const auto &[kind, ms] : {std::pair{"http500", usual}, std::pair{"delay", 300}}) {
        SCOPED_TRACE(kind);
        timeout = ms;
        // With server 0 refused, 1 is the one that the fallback can draw and 2 is the last resort.
        // Both need the fault, or one of them would confirm the voucher.
        VoucherLab::Lab().setFault(1, kind, 60);
        VoucherLab::Lab().setFault(2, kind, 60);
        TGutschein g = Voucher("WERT50");
        EXPECT_THROW(g.Check(), Exception);
        EXPECT_FALSE(g.HasCode());
        // both open servers were asked, each once (a request given up on may reach the journal late)
        EXPECT_TRUE(test::WaitUntil([] { return BonRequests().size() >= 2; }));
        // The wait ends at two or more entries, so this line is what catches a server that was
        // asked twice.
        EXPECT_EQ(BonRequests().size(), 2);
        // The second round expects two entries again, so it relies on the reset emptying the
        // journal as well. It must come after the wait, or a late entry would be counted in the
        // wrong round.
        VoucherLab::Lab().control({{"reset", true}});
        VoucherLab::Lab().setFault(0, "refused");
    }
}

TEST_F(VoucherTest, HttpsServersMustShowATrustedCertificate)
{
    LabOptions options;
    options.servers = 2;
    options.ftp = false;
    options.tls = true;
    // A lab of its own, since the shared one is set up without regard to TLS. It lives until the
    // end of the test, so its servers stay up during the check.
    LabProcess tls(options);
    tls.start();
    TSystemSettings &system = TApplicationSettings::Instance().SystemSettings();
    // The servers of the shared lab must go first; the fallback could otherwise reach one of them
    // and get a valid confirmation.
    system.Servers.clear();
    for (int i = 0; i < 2; ++i) {
        TSystemSettingsServer server;
        server.Host = tls.baseUrl(i);  // "https://127.0.0.1:<port>"
        server.Id = i + 1;
        system.Servers.push_back(server);
    }
    TGutschein g = Voucher("WERT50");
    // the lab's certificate is self-signed: no answer of it may decide about money
    EXPECT_THROW(g.Check(), Exception);
    EXPECT_FALSE(g.HasCode());
    // The connection breaks off during the handshake, so no request with the voucher code gets
    // through. The journal is that of the local lab, because BonRequests reads the shared one.
    EXPECT_TRUE(tls.journalFor("bon").isEmpty());
    // One entry for each of the two servers: the second gets the same refusal as the first.
    EXPECT_EQ(LogText().count("SSL certificate problem"), 2) << LogText().toStdString();
}

TEST_F(VoucherTest, RedeemUsesTheVoucherOnlyWhenTheServerConfirms)
{
    TGutschein g = Voucher("WERT50");
    ASSERT_EQ(g.Check(), TGutschein::grOkOhneGewaehr);
    // Server 0 still refuses, so a redemption may go through a fallback server too. Used is set by
    // Redeem alone; the check before it only confirms.
    g.Redeem();
    EXPECT_TRUE(g.Used);
    EXPECT_EQ(BonRequests().last().value("params").toObject().value("mode").toString(), "use");

    // a second station redeeming the same voucher is refused, visibly
    TGutschein again = Voucher("WERT50");
    // This voucher was never checked, so Redeem must find out from the server by itself that the
    // code is spent.
    try {
        again.Redeem();
        FAIL() << "a refused redemption passed";
    } catch (const Exception &e) {
        EXPECT_TRUE(e.Message().contains("bon used")) << e.Message().toStdString();
    }
    EXPECT_FALSE(again.Used);
    // A refused redemption keeps the code on the voucher, unlike a failed check, which clears it.
    EXPECT_EQ(again.Code, "WERT50");
}

TEST_F(VoucherTest, RedeemFailuresLeaveTheVoucherUnused)
{
    struct Case
    {
        const char *name;
        QJsonObject control;
    };
    // The faults are put on "all" because a single healthy server would be enough for the
    // redemption to succeed.
    const Case cases[] = {
        {"status", {{"bon", QJsonObject{{"force_status", "bon not found"}}}}},
        {"not xml", {{"fault", QJsonObject{{"server", "all"}, {"kind", "notxml"}}}}},
        {"all down", {{"fault", QJsonObject{{"server", "all"}, {"kind", "http500"}}}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        VoucherLab::Lab().control(c.control);
        TGutschein g = Voucher("WERT50");
        EXPECT_THROW(g.Redeem(), Exception);
        EXPECT_FALSE(g.Used);
        // The null value lifts the forced status, which would otherwise decide the next case
        // before its own fault could.
        VoucherLab::Lab().control({{"reset", true}, {"bon", QJsonObject{{"force_status", QJsonValue()}}}});
    }
}

TEST(VoucherAmount, CreditedAmount)
{
    struct Case
    {
        double total, expected;
    };
    // With a value of 50, a total of 60 credits 50 and a total of 30 credits 30. A total of 20
    // equals the minimum and credits 20, so the minimum itself already counts as reached.
    for (const Case &c : {Case{30, 30}, Case{60, 50}, Case{10, 50}, Case{50, 50}, Case{20, 20}}) {
        TGutschein g;
        g.Value = 50;
        g.MinValue = 20;
        g.SetGesamtbetrag(c.total);
        EXPECT_DOUBLE_EQ(g.Betrag, c.expected) << c.total;
    }
}

TEST(VoucherClear, KeepsMinimumUsedFlagAndTotal)
{
    TGutschein g;
    g.Code = "X";
    g.Value = 5;
    g.Betrag = 5;
    g.Result = 2;
    g.MinValue = 20;
    g.Used = true;
    // Assigned directly, because SetGesamtbetrag would also work out Betrag again. Each field gets
    // a value other than its cleared one, so the checks below can tell kept from reset.
    g.Gesamtbetrag = 30;
    g.Article = "110";
    g.ArticleGroup = "10";
    g.System = true;
    g.Percent = true;
    g.Clear();
    EXPECT_FALSE(g.HasCode());
    EXPECT_TRUE(g.Article.isEmpty() && g.ArticleGroup.isEmpty());
    EXPECT_EQ(g.Value + g.Betrag, 0);
    EXPECT_EQ(g.Result, 0);
    EXPECT_FALSE(g.System || g.Percent);
    // These three outlive Clear, so code that uses the object for another voucher still finds the
    // old minimum, and Used stays true.
    EXPECT_DOUBLE_EQ(g.MinValue, 20);
    EXPECT_TRUE(g.Used);
    EXPECT_DOUBLE_EQ(g.Gesamtbetrag, 30);
}

} // namespace

}  // namespace tst_voucher
