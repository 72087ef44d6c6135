// The overview screen on the demo station against the test lab: prices,
// savings line and voucher figures, every answer of the voucher check, the
// checks before Next and when the order must go to the disc burner.
#include "demostation.h"

#include "app/kiosk/gui/ufraauftraguebersichtkiosk.h"
#include "app/kiosk/gui/ufrakioskpages.h"
#include "app/kiosk/gui/ufraauftragfinishburncd.h"
#include "business/catalogue/uartikelkatalog.h"
#include "business/catalogue/uartikelrepository.h"
#include "business/order/uauftrag.h"
#include "business/order/uauftragpositionbild.h"
#include "business/order/uauftragstatistik.h"
#include "business/order/uauftragstatistikmodel.h"
#include "business/settings/ukioskapplicationsettings.h"
#include "business/settings/ukioskusersettings.h"
#include "business/settings/usystemsettings.h"
#include "gui/skin/ukiosklook.h"
#include "gui/skin/uskinguipaintbox.h"
#include "gui/skin/skindriver.h"
#include "business/voucherlab.h"
#include "gui/skin/windowlook.h"
#include "gui/ufrmvirtualkeyboard.h"
#include "gui/utouchscrolling.h"
#include "system/text/unumbers.h"
#include "system/uexception.h"

#include <QHeaderView>
#include <QComboBox>
#include <QJsonArray>
#include <QLineEdit>
#include <QTableView>

#include <QScrollBar>
#include <QScroller>
#include <QMouseEvent>

#include <gtest/gtest.h>

namespace tst_overview {

using namespace pelvaro;
using namespace pelvaro::test;

namespace {

// Fixture for the overview tests. open() walks the station to the overview the way a customer
// does, and the helpers then act on whatever page is current. Voucher warnings and runs of the
// picture cutter are caught by hooks and counted here, so a test reads them as plain lists and
// numbers instead of meeting a dialog.
class Overview : public DemoStationTest
{
protected:
    // The lab runs once for the whole suite and is shared by its tests; what differs from test to
    // test, the vouchers on offer, is set anew in SetUp().
    static void SetUpTestSuite() { VoucherLab::Start(3); }
    static void TearDownTestSuite() { VoucherLab::Stop(); }

    // The base fixture comes first; the station itself is not started here but in open(), so a
    // test can choose the window size and the order's lines.
    void SetUp() override
    {
        DemoStationTest::SetUp();
        // Each voucher is cut to one branch of the check: WERT50 is worth more than a small order,
        // WERT5 is the plain case, MIN100 asks for an order of 100, NURPOSTER credits article 150
        // only, and PROZENTGRP gives 10 percent on article group 11 only.
        VoucherLab::Offer({{"WERT50", QJsonObject{{"value", 50}, {"minvalue", 0}, {"system", true}}},
                           {"WERT5", QJsonObject{{"value", 5}, {"minvalue", 0}}},
                           {"MIN100", QJsonObject{{"value", 5}, {"minvalue", 100}}},
                           {"NURPOSTER", QJsonObject{{"value", 5}, {"article", "150"}}},
                           {"PROZENTGRP", QJsonObject{{"value", 10}, {"type", "percent"}, {"system", true}, {"articlegroup", "11"}}}},
                          {{"percent_share", true}});
        // The kind tells the warnings apart without their text: the tests below see 0 for a
        // voucher removed because the order is under its minimum and 2 for one that credits
        // nothing when the customer presses Next.
        TFraAuftragUebersicht::SetGutscheinWarningHook([this](const QString &text, int kind) {
            m_warnings << text;
            m_warningKinds << kind;
        });
        // The lines' files are filled with the letter x and hold no picture to cut, so the cutter
        // is replaced by a counter; a test can then tell whether Next ran it and how often.
        TFraAuftragUebersicht::SetImageCutterRunner([this](TAuftrag &) { ++m_cuts; });
    }

    // Both hooks are static and their lambdas hold this fixture's pointer. They have to be taken
    // out before the fixture is gone, or the next call of a hook would write into a dead object.
    void TearDown() override
    {
        TFraAuftragUebersicht::SetGutscheinWarningHook(nullptr);
        TFraAuftragUebersicht::SetImageCutterRunner(nullptr);
        DemoStationTest::TearDown();
    }

    // The demo station with the lab's servers, on the overview with the order's lines.
    TFraAuftragUebersichtKiosk &open(const std::vector<std::pair<const char *, int>> &lines = {{"110", 5}},
                                     int width = 0, int height = 0)
    {
        // Only a width above 0 picks the window size; with the default of 0 the height is ignored
        // and the station starts in its usual size.
        TFrmMain &main = width > 0 ? startAt(width, height) : start();
        VoucherLab::UseServers();
        TApplicationSettings::Instance().UserSettings().Haendler().Id = 42;
        // Has to be set before the first press() or addLine(), since both reach the page and the
        // order through it.
        m_main = &main;
        // press() looks for the button on the page that is current at that moment, so each press
        // is followed by settle(); without it the next name would be sought on the page just left.
        EXPECT_TRUE(press(QStringLiteral("btnTarrmek")));
        settle();
        EXPECT_TRUE(press(QStringLiteral("btnDrive1")));
        settle();
        for (const auto &[number, anzahl] : lines)
            addLine(number, anzahl);
        // The lines went straight into the order, so the cart is left by calling its Next handler
        // instead of pressing a button. This also works for an empty order, which several tests
        // open and fill later.
        main.FraAuftragWarenkorb->OnNext(main.FraAuftragWarenkorb);
        settle();
        // An EXPECT and not an ASSERT: gtest's ASSERT macros return without a value and cannot
        // stand in a function that returns a reference.
        EXPECT_EQ(main.CurrentPage(), main.FraAuftragUebersicht);
        return *main.FraAuftragUebersicht;
    }

    // Adds one picture line with a real file behind it. The order owns the line afterwards; the
    // returned pointer is only for looking at it and must not be used after the positions are
    // cleared. Nothing is announced here: on an open page the caller follows up with
    // NotifyChanged() or ShowTask().
    TAuftragPositionBild *addLine(const char *number, int anzahl)
    {
        auto line = std::make_unique<TAuftragPositionBild>();
        line->SetArtikel(TArtikelKatalog::Aktuell()->FindArtikel(QLatin1String(number)));
        line->Anzahl = anzahl;
        // A small file in the working folder, so the order's size can be counted.
        const QString name = QStringLiteral("bild%1.jpg").arg(++m_files);
        // The running number gives every line a file of its own, 2048 bytes long, even when two
        // lines carry the same article. The size tests build on this: two lines make 4 KB.
        m_dir->write(QStringLiteral("bilder/") + name, QByteArray(2048, 'x'));
        line->Directory = m_dir->file(QStringLiteral("bilder"));
        line->Filename = name;
        // The file already lies in its place, so the line is entered as one whose copying is done.
        line->CopyState = TAuftragPositionBild::CopyCopied;
        return m_main->Auftrag()->AddPosition(std::move(line));
    }

    ::testing::AssertionResult press(const QString &name)
    {
        // The page is fetched anew for each press and not remembered, so the same helper serves
        // the cart, the overview and the drive choice.
        TFraAuftragTask *page = m_main->CurrentPage();
        return TSkinDriver(page).Press(name);
    }

    // The grid's rows as "text|unit|count|total".
    QStringList gridRows(TFraAuftragUebersicht &page) const
    {
        // Takes the text as the customer reads it, with decimal comma. An empty cell leaves
        // nothing between its bars: the savings line, which has neither unit price nor count,
        // reads "Sie haben gespart|||-0,03".
        QStringList rows;
        const QAbstractItemModel *m = page.grdUebersicht->model();
        for (int r = 0; r < m->rowCount(); ++r)
            rows << QStringList{m->index(r, TAuftragStatistikTabelle::ARTIKEL).data().toString(),
                                m->index(r, TAuftragStatistikTabelle::PREIS).data().toString(),
                                m->index(r, TAuftragStatistikTabelle::ANZAHL).data().toString(),
                                m->index(r, TAuftragStatistikTabelle::PREISGESAMT).data().toString()}
                        .join(u'|');
        return rows;
    }

    // Adds a voucher the customer's way, through the field and the button, so the whole check
    // against the lab runs. The ASSERT leaves only this helper when it fails; the test goes on, so
    // callers check the outcome on the order themselves.
    void addVoucher(TFraAuftragUebersicht &page, const QString &code)
    {
        page.edtGutschein->setText(code);
        ASSERT_TRUE(press(QStringLiteral("btnBonAdd")));
        settle();
    }

    // Null until open() has run; press() and addLine() must not be called before that.
    TFrmMain *m_main = nullptr;
    // Filled together with m_warningKinds by the same hook, so equal indexes in the two lists
    // belong to the same warning.
    QStringList m_warnings;
    QList<int> m_warningKinds;
    int m_cuts = 0;
    // Counts on through the whole test and is not set back when the order is cleared, so no file
    // name comes twice.
    int m_files = 0;
};

TEST_F(Overview, GridEqualsTheTotalsAndTheSavingsLineFollowsThePromotion)
{
    // 110: 10 % off every 10th piece at 0.29 -> 11 pieces earn one discounted piece.
    TFraAuftragUebersichtKiosk &page = open({{"110", 11}});
    TAuftrag &order = *m_main->Auftrag();
    // The savings line is an ordinary position of the order under article number 1003; it is found
    // by that number here and in the tests below.
    const TAuftragPosition *savings = order.FindPositionByArtikelNr("1003");
    ASSERT_NE(savings, nullptr);
    EXPECT_EQ(savings->Bezeichnung, "Sie haben gespart");
    EXPECT_NEAR(savings->Preis, -0.03, 1e-12); // 0.029 rounded to cents

    // A second set of totals is worked out from the same order and compared with the grid row by
    // row. The total row has to be added by hand, or the row counts would differ by one.
    TAuftragStatistik totals(order, false, true, nullptr);
    totals.AddGesamtZeile();
    const auto rows = totals.Tabelle().Rows();
    const QAbstractItemModel *m = page.grdUebersicht->model();
    ASSERT_EQ(m->rowCount(), static_cast<int>(rows.size()));
    for (int r = 0; r < m->rowCount(); ++r) {
        EXPECT_EQ(m->index(r, TAuftragStatistikTabelle::ARTIKEL).data().toString(), rows[r].Artikel);
        // The edit role gives the number itself; the display text is rounded to cents and could
        // not be compared this closely.
        EXPECT_NEAR(m->index(r, TAuftragStatistikTabelle::PREISGESAMT).data(Qt::EditRole).toDouble(), rows[r].PreisGesamt, 1e-9);
    }
    EXPECT_TRUE(gridRows(page).contains("Sie haben gespart|||-0,03")) << gridRows(page).join('\n').toStdString();

    // Hints: over the promotion price and over the savings row.
    int kind = 0;
    // The prints were the only line put into the order and stand first in the grid, so their
    // promotion price is in row 0.
    const int priceRow = 0;
    // HintAt() takes a point, so the cell's place on screen is worked out first and its centre
    // asked. Kind 1 is the hint on a promotion price, kind 2 the one on the savings row.
    const QRect priceCell = page.grdUebersicht->visualRect(m->index(priceRow, TAuftragStatistikTabelle::PREIS));
    EXPECT_TRUE(page.HintAt(priceCell.center(), &kind).startsWith("Für diesen Artikel gilt ein Aktionspreis."));
    EXPECT_EQ(kind, 1);
    // The savings row is found by its category, not its position, because where it stands depends
    // on the other rows.
    int savingsRow = -1;
    for (int r = 0; r < m->rowCount(); ++r)
        if (m->index(r, TAuftragStatistikTabelle::KATEGORIE).data().toString() == "4")
            savingsRow = r;
    ASSERT_GE(savingsRow, 0);
    const QString hint =
        page.HintAt(page.grdUebersicht->visualRect(m->index(savingsRow, TAuftragStatistikTabelle::ARTIKEL)).center(), &kind);
    EXPECT_EQ(kind, 2);
    EXPECT_TRUE(hint.contains("1x 10% auf EUR 0,29  für den Artikel Bild 10x15 matt")) << hint.toStdString();

    // The last promotion-earning line goes: the savings line goes with it.
    dynamic_cast<TAuftragPositionBild *>(order.GetPosition(0))->Anzahl = 9;
    // The count was written straight into the field, which tells nobody; only this call makes the
    // order work out its savings again. Nine pieces are one short of the ten that earn a discount,
    // so the line has to disappear.
    order.NotifyChanged();
    settle();
    EXPECT_EQ(order.FindPositionByArtikelNr("1003"), nullptr);
    for (const QString &row : gridRows(page))
        EXPECT_FALSE(row.startsWith("Sie haben gespart"));
}

TEST_F(Overview, AVoucherWorthMoreThanTheOrderNeverTakesTheTotalBelowZero)
{
    // Nine pieces are one short of the promotion, so there is no savings line yet, and at 0.29
    // each they come to 2.61, far below the voucher's 50.
    TFraAuftragUebersichtKiosk &page = open({{"110", 9}});
    TAuftrag &order = *m_main->Auftrag();
    addVoucher(page, "WERT50");
    ASSERT_TRUE(order.HasGutschein());
    EXPECT_NEAR(order.GetGesamtbetrag(), 0, 1e-9);
    // Now a promotion appears: the savings line changes what the voucher may take.
    for (int i = 0; i < 3; ++i) {
        // Adds three, then four, then five pieces of article 120, which earn a saving from the
        // first round on. The negative savings line and the voucher both pull the total down, so
        // the voucher's share has to shrink by as much as the saving takes.
        addLine("120", 3 + i);
        order.NotifyChanged();
        settle();
        ASSERT_NE(order.FindPositionByArtikelNr("1003"), nullptr);
        // The small tolerance lets rounding in floating point pass, but not a missing cent. The
        // next line is the stricter one: the voucher still covers everything, so the total is
        // exactly nothing.
        EXPECT_GE(order.GetGesamtbetrag(), -1e-9) << i;
        EXPECT_NEAR(order.GetGesamtbetrag(), 0, 1e-9) << i;
    }
}

TEST_F(Overview, FirstServerRefusedGivesALimitedConfirmation)
{
    TFraAuftragUebersichtKiosk &page = open();
    // Only the first server turns the request away; another one still answers. That is why the
    // voucher is accepted, but with a reservation in the message and in the grid.
    VoucherLab::Lab().setFault(0, "refused");
    addVoucher(page, "WERT5");
    EXPECT_TRUE(m_main->Auftrag()->HasGutschein());
    EXPECT_EQ(m_messages.last(), "Die Gültigkeit des Gutscheins konnte nur begrenzt überprüft werden, da der "
                                 "Hauptserver momentan nicht verfügbar ist.");
    bool found = false;
    for (const QString &row : gridRows(page))
        found = found || row.startsWith("Gutschein (ohne Gewähr)|");
    EXPECT_TRUE(found) << gridRows(page).join('\n').toStdString();
    // An accepted code is taken out of the field. Left there it would count as typed but not
    // added, and Next would refuse to go on.
    EXPECT_TRUE(page.edtGutschein->text().isEmpty());
}

TEST_F(Overview, PercentGroupVoucherIsCheckedTwiceAndTheSecondAnswerCounts)
{
    // 5 x 0.29 prints and one poster at 12.50: the whole order, then the group's base.
    TFraAuftragUebersichtKiosk &page = open({{"110", 5}, {"150", 1}});
    // Empties the lab's list of requests, so that exactly those of this one voucher are counted
    // below.
    VoucherLab::Lab().clearJournal();
    addVoucher(page, "PROZENTGRP");
    // The requests come in the order they were sent: index 0 is the check over the whole order,
    // index 1 the one over the articles the voucher applies to.
    const QList<QJsonObject> requests = VoucherLab::Lab().journalFor("bon");
    ASSERT_EQ(requests.size(), 2);
    const QString first = requests[0].value("params").toObject().value("gesamtbetrag").toString();
    const QString second = requests[1].value("params").toObject().value("gesamtbetrag").toString();
    // With prints and a poster in the order the two amounts must differ; were they equal, the test
    // could not tell which answer was used.
    EXPECT_NE(first, second);
    const TGutschein &g = m_main->Auftrag()->Gutschein();
    ASSERT_TRUE(g.HasCode());
    // The lab answers 10 % of what it was sent: the second answer counts.
    EXPECT_NEAR(g.Value, Numbers::StrToFloat(second) / 10, 1e-6);
    // What is credited equals what the server granted: the order is large enough that nothing has
    // to be cut off.
    EXPECT_NEAR(g.Betrag, g.Value, 1e-9);
    // Unchanged order: shown again, the voucher is not asked again.
    VoucherLab::Lab().clearJournal();
    // Shows the page again in both ways, through the cart's Next and directly. Neither may send a
    // request while the amount is the one already checked.
    m_main->FraAuftragWarenkorb->OnNext(m_main->FraAuftragWarenkorb);
    page.ShowTask();
    EXPECT_TRUE(VoucherLab::Lab().journalFor("bon").isEmpty());
    // A change of at least 0.001: asked again.
    addLine("150", 1);
    m_main->Auftrag()->NotifyChanged();
    settle();
    // A second poster at 12.50 is far beyond the threshold, so the kept answer no longer holds and
    // the servers must be asked.
    EXPECT_FALSE(VoucherLab::Lab().journalFor("bon").isEmpty());
}

TEST_F(Overview, EveryAnswerOfTheCheck)
{
    struct Case
    {
        const char *status; // forced status, or a fault with "fault:"
        // Compared as the start of the last message, so a text followed by technical details
        // passes too. Empty means that no message at all may appear.
        const char *message;
        bool kept;
    };
    // The case that keeps its voucher stands last on purpose. The loop never removes a voucher, so
    // after it a refused case would still find one on the order.
    const Case cases[] = {
        {"user not found", "Benutzer nicht gefunden.", false},
        {"bon not found", "Der Gutschein konnte nicht gefunden werden", false},
        {"bon out of time", "Der Gutschein ist abgelaufen.", false},
        {"bon used", "Der Gutschein wurde bereits verwendet.", false},
        {"anything", "", false},
        {"fault:notxml", "Ungültige Antwort des Servers. Bitte versuchen Sie es nochmals.", false},
        {"fault:http500", "Beim überprüfen des Gutscheins ist ein Fehler aufgetreten:", false},
        {"ok", "", true},
    };
    TFraAuftragUebersichtKiosk &page = open();
    TAuftrag &order = *m_main->Auftrag();
    // Every refusal is measured against this amount: a voucher turned down must leave no trace in
    // the total.
    const double before = order.GetGesamtbetrag();
    for (const Case &c : cases) {
        const QString status = QLatin1String(c.status);
        // The lab keeps what it was told, so the fault of the case before has to go first;
        // otherwise "ok" would still meet the HTTP error.
        VoucherLab::Lab().clearFaults();
        if (status.startsWith("fault:")) {
            // A null status takes back the one forced by an earlier case, so that nothing but the
            // fault decides the answer.
            VoucherLab::Lab().control({{"bon", QJsonObject{{"force_status", QJsonValue()}}}});
            // Cuts off the six characters of "fault:", so "fault:http500" becomes "http500". All
            // servers get the fault; if only one had it, another could still give a good answer.
            VoucherLab::Lab().setFaultAll(status.mid(6));
        } else {
            VoucherLab::Lab().control({{"bon", QJsonObject{{"force_status", status}}}});
        }
        // Emptied before each case, because the refused ones look at the last message and would
        // accept one left over from the case before.
        m_messages.clear();
        addVoucher(page, "WERT5");
        EXPECT_EQ(order.HasGutschein(), c.kept) << c.status;
        if (*c.message) {
            ASSERT_FALSE(m_messages.isEmpty()) << c.status;
            EXPECT_TRUE(m_messages.last().startsWith(QString::fromUtf8(c.message))) << c.status << ": " << m_messages.join('|').toStdString();
        } else {
            EXPECT_TRUE(m_messages.isEmpty()) << c.status << m_messages.join('|').toStdString();
        }
        if (!c.kept) {
            EXPECT_NEAR(order.GetGesamtbetrag(), before, 1e-9) << c.status;
        }
    }
}

TEST_F(Overview, MinimumAndUnusedVouchers)
{
    TFraAuftragUebersichtKiosk &page = open({{"110", 5}});
    TAuftrag &order = *m_main->Auftrag();
    // Five prints at 0.29 are 1.45, nowhere near the 100 this voucher asks for.
    addVoucher(page, "MIN100"); // below its minimum: removed with the explanation
    EXPECT_FALSE(order.HasGutschein());
    ASSERT_EQ(m_warnings.size(), 1);
    EXPECT_EQ(m_warningKinds[0], 0);
    EXPECT_TRUE(m_warnings[0].contains("mindestens EUR 100,00 betragen.")) << m_warnings[0].toStdString();

    // The order holds no article 150, so the voucher finds nothing to credit. Unlike one below its
    // minimum it is not removed and gives no warning when added, hence the count of warnings stays
    // at 1.
    addVoucher(page, "NURPOSTER"); // credits nothing: stays and blocks Next
    EXPECT_TRUE(order.HasGutschein());
    EXPECT_EQ(m_warnings.size(), 1);
    // Name and a fitting surface are filled in first, so that the voucher is the only thing left
    // for Next to object to.
    page.edtKundeName->setText("Kunde");
    page.cbxOberflaeche->setCurrentIndex(0);
    EXPECT_THROW(page.Next(), EAbort); // the warning, and the page stays
    settle();
    EXPECT_EQ(m_main->CurrentPage(), m_main->FraAuftragUebersicht);
    ASSERT_EQ(m_warnings.size(), 2);
    EXPECT_EQ(m_warningKinds[1], 2);
    EXPECT_TRUE(m_warnings[1].startsWith("Der ausgewählte Gutschein wird nicht genützt."));
    // Removed, the order goes on.
    ASSERT_TRUE(press(QStringLiteral("btnBonDelete")));
    EXPECT_FALSE(order.HasGutschein());
}

TEST_F(Overview, PresetsTheSurfaceTheOrderAllows)
{
    // The articles of the order, the surface showing before the page is shown again, and the one
    // expected afterwards.
    struct Case
    {
        std::vector<const char *> articles;
        int shownBefore; // 0 "Matt", 1 "Glanz"
        const char *preset;
    };
    const Case cases[] = {
        {{"110", "113"}, 1, "Matt"},   // matt-only articles: never "Glanz"
        {{"210"}, 0, "Glanz"},         // gloss-only
        {{"110"}, 0, "Matt"},          // a fitting choice stays
        {{"110", "210"}, 1, "Glanz"},  // the lines disagree: the check at "Weiter" says which
        {{"110", "210"}, 0, "Matt"},
    };
    TFraAuftragUebersichtKiosk &page = open({});
    for (const Case &c : cases) {
        m_main->Auftrag()->ClearPositionen();
        for (const char *number : c.articles)
            addLine(number, 1);
        // The earlier choice is set before ShowTask(), because the preset is worked out when the
        // page is shown. Starting from the surface that does not fit proves that the page changes
        // it; starting from a fitting one, that it leaves it alone.
        page.cbxOberflaeche->setCurrentIndex(c.shownBefore);
        page.ShowTask();
        EXPECT_EQ(page.cbxOberflaeche->currentText().toStdString(), c.preset) << c.articles.size() << c.shownBefore;
    }
    // With "Matt" preset, the matt-only order goes on without a word on surfaces.
    m_main->Auftrag()->ClearPositionen();
    addLine("110", 2);
    // Set to "Glanz" so that ShowTask() really has something to put right; Next then has to pass
    // without the customer touching the box.
    page.cbxOberflaeche->setCurrentIndex(1);
    page.ShowTask();
    page.edtKundeName->setText("Erika");
    m_messages.clear();
    EXPECT_NO_THROW(page.Next());
    EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join('|').toStdString();
}

// A surface the order cannot go in is refused with what the customer can do
// that the station takes: the one surface every line can have, or, when the
// lines need different ones, the lines of which side to remove. Each way out
// taken leads on.
TEST_F(Overview, ASurfaceRefusalNamesAWayOutThatTheStationTakes)
{
    struct Case
    {
        std::vector<const char *> articles; // in the order they were added
        int chosen;                         // 0 "Matt", 1 "Glanz"
        const char *said;                   // empty: no refusal
    };
    // In the long texts the matt side is named first, whichever surface was chosen, and within a
    // side the articles follow their order in the cart: 150 was added before 110, so the poster
    // comes before the print. The first sentence names an article the chosen surface does not fit.
    const Case cases[] = {
        {{"110", "113"}, 1, "Artikel Bild 10x15 matt kann nur in Matt bestellt werden.\n"
                            "Bitte wählen Sie die Oberfläche Matt."},
        {{"210"}, 0, "Artikel Bild 10x15 glanz kann nur in Glanz bestellt werden.\n"
                     "Bitte wählen Sie die Oberfläche Glanz."},
        {{"110", "210"}, 1, "Artikel Bild 10x15 matt kann nur in Matt bestellt werden.\n"
                            "Keine Oberfläche passt zu allen Bildern dieses Auftrags: Bild 10x15 matt gibt es nur in "
                            "Matt, Bild 10x15 glanz nur in Glanz.\nBitte entfernen Sie die Bilder mit Bild 10x15 matt "
                            "oder die Bilder mit Bild 10x15 glanz aus Ihrem Auftrag."},
        {{"210", "150", "110"}, 0, "Artikel Bild 10x15 glanz kann nur in Glanz bestellt werden.\n"
                                   "Keine Oberfläche passt zu allen Bildern dieses Auftrags: Poster 50x75, Bild 10x15 "
                                   "matt gibt es nur in Matt, Bild 10x15 glanz nur in Glanz.\nBitte entfernen Sie die "
                                   "Bilder mit Poster 50x75, Bild 10x15 matt oder die Bilder mit Bild 10x15 glanz aus "
                                   "Ihrem Auftrag."},
        {{"110", "150"}, 0, ""},
    };
    TFraAuftragUebersichtKiosk &page = open({});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.said);
        m_main->Auftrag()->ClearPositionen();
        for (const char *number : c.articles)
            addLine(number, 1);
        // The check is asked directly with order and surface, without going through the page, so
        // each text can be compared in full, an empty one meaning that the surface is accepted.
        const TOberflaeche *chosen = c.chosen == 0 ? TOberflaeche::Matt() : TOberflaeche::Glanz();
        EXPECT_EQ(TFraAuftragUebersicht::SurfaceRefusal(*m_main->Auftrag(), chosen).toStdString(), c.said);
    }
    // The ways out, taken on the page: the surface named, or the lines of one side removed.
    m_main->Auftrag()->ClearPositionen();
    addLine("210", 2);
    page.ShowTask();
    page.edtKundeName->setText("Erika");
    page.cbxOberflaeche->setCurrentIndex(0);
    // The gloss-only print with "Matt" chosen is held back; choosing the surface the message names
    // must be enough to get on, with nothing else changed in between.
    EXPECT_THROW(page.Next(), EAbort);
    page.cbxOberflaeche->setCurrentIndex(1);
    EXPECT_NO_THROW(page.Next());
    EXPECT_NE(m_main->CurrentPage(), m_main->FraAuftragUebersicht);
}

TEST_F(Overview, TheLinesBelowTheFoldComeIntoViewByASwipe)
{
    TFraAuftragUebersichtKiosk &page =
        open({{"110", 5}, {"113", 2}, {"120", 4}, {"150", 1}, {"210", 3}, {"110", 1}, {"113", 1}, {"150", 2}}, 1024, 768);
    settle();
    EXPECT_TRUE(HasTouchScrolling(page.grdUebersicht)) << "a swipe scrolls the totals";
    const QAbstractItemModel *m = page.grdUebersicht->model();
    // With 12 rows, for example, the total is row 11 and this is row 10. The total is left out
    // because the grid shows it in a pinned row that does not scroll.
    const int lastLine = m->rowCount() - 2; // the row above the total
    page.grdUebersicht->verticalScrollBar()->setValue(page.grdUebersicht->verticalScrollBar()->maximum());
    settle();
    const QRect cell = page.grdUebersicht->visualRect(m->index(lastLine, TAuftragStatistikTabelle::PREISGESAMT));
    // The cell has to lie in the viewport whole; a last line cut at the lower edge does not count
    // as reached.
    EXPECT_TRUE(page.grdUebersicht->viewport()->rect().contains(cell))
        << "the last line lies within the table's reach";
}

// At 1024 the fee lies below the table's fold: a finger pressed on the table,
// drawn upwards in steps 16 ms apart (the events' own timestamps) and lifted,
// delivered through the window to whatever lies under it, brings the fee's line
// into view, and the swipe chooses nothing.
TEST_F(Overview, TheFeeBelowTheFoldIsReachedByAFingersSwipe)
{
    TFraAuftragUebersichtKiosk &page =
        open({{"110", 5}, {"113", 2}, {"120", 4}, {"150", 1}, {"210", 3}, {"110", 1}, {"113", 1}, {"150", 2}}, 1024, 768);
    settle();
    QTableView *grid = page.grdUebersicht;
    const QAbstractItemModel *m = grid->model();
    int fee = -1;
    for (int r = 0; r < m->rowCount(); ++r)
        if (m->index(r, TAuftragStatistikTabelle::ARTIKEL).data().toString() == QStringLiteral("Grundgebühr"))
            fee = r;
    ASSERT_GE(fee, 0) << gridRows(page).join('\n').toStdString();
    // True only when the whole cell of the fee's amount is visible. The test for an empty
    // rectangle comes first, as a cell that is not laid out has no place to compare.
    const auto feeInView = [&] {
        const QRect cell = grid->visualRect(m->index(fee, TAuftragStatistikTabelle::PREISGESAMT));
        return !cell.isEmpty() && grid->viewport()->rect().contains(cell);
    };
    // Makes sure the swipe has something to do; if the fee were visible from the start, the test
    // would pass without any scrolling.
    ASSERT_FALSE(feeInView()) << "at 1024 the fee lies below the fold";
    const int selectedBefore = grid->selectionModel() ? int(grid->selectionModel()->selectedIndexes().size()) : 0;

    QWidget *window = m_main;
    QWidget *viewport = grid->viewport();
    // The finger starts at three quarters of the table's height and rises by half of it, so it
    // ends at one quarter and stays on the table. At a height of 400 it goes from 300 to 100 in
    // eight steps of 25.
    const QPoint from = viewport->mapTo(window, QPoint(viewport->width() / 2, viewport->height() * 3 / 4));
    const int rise = viewport->height() / 2;
    QWidget *grabber = nullptr;  // the widget the press landed on takes the moves and the release
    ulong stamp = 1000000;
    // Sends one mouse event to the widget that took the press, in that widget's own coordinates,
    // which are worked out anew for every step from the position in the window.
    const auto finger = [&](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        if (!grabber) {
            grabber = window->childAt(at);
            ASSERT_NE(grabber, nullptr);
        }
        const QPoint local = grabber->mapFrom(window, at);
        // Qt's rule for mouse events: a move names no button as its cause but lists the ones held
        // down, while a release names the left button and lists none.
        QMouseEvent event(type, QPointF(local), QPointF(window->mapToGlobal(at)),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
        // The scroller works out its speed from the events' times. Setting them by hand gives the
        // same swipe on a slow machine as on a fast one.
        event.setTimestamp(stamp);
        stamp += 16;
        QApplication::sendEvent(grabber, &event);
        QApplication::processEvents();
    };
    finger(QEvent::MouseButtonPress, from, Qt::LeftButton);
    ASSERT_TRUE(viewport->isAncestorOf(grabber) || grabber == viewport) << "the finger lands on the table";
    // Multiplied before dividing, so that rounding does not add up and the eighth step ends
    // exactly at the full rise, where the release follows.
    for (int i = 1; i <= 8; ++i)
        finger(QEvent::MouseMove, from - QPoint(0, rise * i / 8), Qt::LeftButton);
    finger(QEvent::MouseButtonRelease, from - QPoint(0, rise), Qt::NoButton);
    // The table glides on after the finger left it, and comes to rest.
    QScroller *scroller = QScroller::scroller(viewport);
    // Both conditions are needed: the fee may pass through the view while the table is still
    // gliding, and only its place at rest counts.
    EXPECT_TRUE(WaitFor([&] { return scroller->state() == QScroller::Inactive && feeInView(); }, 10000))
        << "scrolled to " << grid->verticalScrollBar()->value() << " of " << grid->verticalScrollBar()->maximum();
    EXPECT_EQ(grid->selectionModel() ? int(grid->selectionModel()->selectedIndexes().size()) : 0, selectedBefore)
        << "the swipe chose nothing";
}

TEST_F(Overview, AnUnchangedOrderShowsTheSameTotalsAtEveryVisit)
{
    TFraAuftragUebersichtKiosk &page = open({{"110", 3}, {"150", 1}});
    const std::string first = gridRows(page).join(u'\n').toStdString();
    const double total = m_main->Auftrag()->GetGesamtbetrag();
    // Leaves for the cart and comes back twice. Anything added to the order at each visit, such as
    // a second fee or savings line, would show in the rows or in the total.
    for (int visit = 0; visit < 2; ++visit) {
        ASSERT_TRUE(press(QStringLiteral("btnPrevious")));
        settle();
        ASSERT_EQ(m_main->CurrentPage(), m_main->FraAuftragWarenkorb);
        m_main->FraAuftragWarenkorb->OnNext(m_main->FraAuftragWarenkorb);
        settle();
        ASSERT_EQ(m_main->CurrentPage(), m_main->FraAuftragUebersicht);
        EXPECT_EQ(gridRows(page).join(u'\n').toStdString(), first) << visit;
        EXPECT_NEAR(m_main->Auftrag()->GetGesamtbetrag(), total, 1e-9) << visit;
    }
    // The customer's country was never asked for: none was written into the order.
    EXPECT_TRUE(m_main->Auftrag()->Kunde().Country.isEmpty());
}

TEST_F(Overview, ANarrowTotalsGridWrapsArticleNamesInsteadOfCuttingThem)
{
    TFraAuftragUebersichtKiosk &page = open({{"110", 3}, {"150", 1}});
    QTableView *grid = page.grdUebersicht;
    grid->resize(420, grid->height());
    settle();
    EXPECT_EQ(grid->textElideMode(), Qt::ElideNone);
    const QAbstractItemModel *m = grid->model();
    bool wrapped = false;
    // The room a name really has: the column less the padding on both sides and a few pixels of
    // reserve.
    const int width = grid->columnWidth(TAuftragStatistikTabelle::ARTIKEL) - 2 * KioskLook::SpaceXs - 4;
    const QFontMetrics fm(grid->font());
    QStringList names;
    for (int r = 0; r < m->rowCount(); ++r) {
        const QModelIndex cell = m->index(r, TAuftragStatistikTabelle::ARTIKEL);
        const QString text = cell.data().toString();
        names << text;
        // Asks the font how high the name becomes when wrapped at this width; the huge height of
        // the rectangle only keeps it from limiting the result. More than one line's height means
        // that the name wraps.
        const int needed = fm.boundingRect(QRect(0, 0, width, 100000), Qt::TextWordWrap, text).height();
        wrapped = wrapped || needed > fm.height();
        // The total stands in the grid's pinned row.
        const QTableView *shows = grid->isRowHidden(r) ? grid->findChild<QTableView *>(QStringLiteral("grdUebersichtGesamt")) : grid;
        ASSERT_NE(shows, nullptr);
        // The row must be at least as high as the wrapped name, measured in the view that shows
        // the row: for the total that is the pinned one, because the grid itself hides it.
        EXPECT_GE(shows->rowHeight(r), needed) << text.toStdString();
        // A word cannot wrap: each one fits the column ("Grundgebühr" beside the totals).
        for (const QString &word : text.split(u' ', Qt::SkipEmptyParts))
            EXPECT_LE(fm.horizontalAdvance(word), width) << word.toStdString() << " is cut";
    }
    // Guards the test itself: with a grid wide enough for every name the checks above would hold
    // without proving anything.
    EXPECT_TRUE(wrapped) << "no name needed two lines: the grid is not narrow enough to show anything";
    EXPECT_TRUE(names.contains(QStringLiteral("Grundgebühr"))) << names.join(u'|').toStdString();
    // The headers keep their captions whole.
    QHeaderView *header = grid->horizontalHeader();
    const QFontMetrics hm(header->font());
    for (int c = 0; c < m->columnCount(); ++c) {
        if (grid->isColumnHidden(c))
            continue;
        const QString caption = m->headerData(c, Qt::Horizontal).toString();
        // Captions are not wrapped, so each one has to fit on one line between the paddings of its
        // section.
        EXPECT_LE(hm.horizontalAdvance(caption), header->sectionSize(c) - 2 * KioskLook::SpaceXs)
            << caption.toStdString() << " is cut";
    }
}

TEST_F(Overview, TheTotalIsInViewWithFourLinesAtEveryResolution)
{
    for (const QSize screen : {QSize(1920, 1080), QSize(1366, 768), QSize(1280, 1024), QSize(1024, 768)}) {
        SCOPED_TRACE(std::to_string(screen.width()) + "x" + std::to_string(screen.height()));
        // The window size is fixed when the station starts, so each resolution gets a station of
        // its own; the one before is stopped at the end of the loop.
        TFraAuftragUebersichtKiosk &page =
            open({{"110", 5}, {"113", 2}, {"120", 4}, {"150", 1}}, screen.width(), screen.height());
        settle();
        const QAbstractItemModel *m = page.grdUebersicht->model();
        const int last = m->rowCount() - 1;
        // Four lines and the total make at least five rows, so the last index is 4 or more.
        ASSERT_GE(last, 4);
        EXPECT_TRUE(m->index(last, TAuftragStatistikTabelle::ARTIKEL).data().toString().startsWith(u"Gesamt"))
            << m->index(last, TAuftragStatistikTabelle::ARTIKEL).data().toString().toStdString();
        // A view on the page shows the total's row whole, inside the window.
        const QRect window(QPoint(0, 0), m_main->size());
        bool shown = false;
        QStringList seen;
        // Several views can share the grid's model, and the total may stand in another one than
        // the grid. So all of them are searched, and one that shows the row whole is enough.
        QList<QTableView *> views = page.findChildren<QTableView *>();
        for (QTableView *view : views) {
            // Collects what every view looked like, only for the failure message, since a bare
            // "not shown" would not tell which edge cut the row.
            seen << QStringLiteral("%1 visible=%2 hidden=%3").arg(view->objectName()).arg(view->isVisible()).arg(view->isRowHidden(last));
            if (view->model() != m || !view->isVisible() || view->isRowHidden(last))
                continue;
            for (int c : {int(TAuftragStatistikTabelle::ARTIKEL), int(TAuftragStatistikTabelle::PREISGESAMT)}) {
                const QRect cell = view->visualRect(m->index(last, c));
                const QRect onWindow(view->viewport()->mapTo(m_main, cell.topLeft()), cell.size());
                seen << QStringLiteral("cell %1,%2 %3x%4 port %5x%6 window %7,%8").arg(cell.x()).arg(cell.y()).arg(cell.width()).arg(cell.height()).arg(view->viewport()->width()).arg(view->viewport()->height()).arg(onWindow.x()).arg(onWindow.y());
                // Set anew for each of the two cells; the loop breaks at the first one out of
                // view, so true at the end means that both name and amount are visible.
                shown = !cell.isEmpty() && window.contains(onWindow);
                // Whole inside every widget that holds it (a child is cut at its parent's edges).
                for (QWidget *w = view->viewport(); shown && w && w != m_main; w = w->parentWidget())
                    shown = QRect(w->mapTo(m_main, QPoint(0, 0)), w->size()).contains(onWindow);
                if (!shown)
                    break;
            }
            if (shown)
                break;
        }
        EXPECT_TRUE(shown) << "the total is out of view: " << seen.join(QStringLiteral("; ")).toStdString();
        // Has to come before the next open(), which starts a station again.
        stopStation();
    }
}

TEST_F(Overview, EveryRowReadsOnItsBackground)
{
    // The lines, the total and a voucher that does not apply (its row in the
    // warning colour): each stands out from what lies behind it.
    TFraAuftragUebersichtKiosk &page = open({{"110", 5}});
    // The first voucher is removed for its minimum and leaves the way free; the second credits
    // nothing but stays on the order, and it is its warning row that the contrast check needs to
    // find.
    addVoucher(page, "MIN100");
    addVoucher(page, "NURPOSTER");
    ASSERT_TRUE(m_main->Auftrag()->HasGutschein());
    settle();
    const QStringList faults = ItemViewContrastFaults(page.grdUebersicht);
    EXPECT_TRUE(faults.isEmpty()) << faults.join('\n').toStdString();
}

TEST_F(Overview, ChecksBeforeNext)
{
    TFraAuftragUebersichtKiosk &page = open({{"110", 2}});
    TAuftrag &order = *m_main->Auftrag();
    // The matt-only article presets "Matt"; the customer picks "Glanz" anyway.
    EXPECT_EQ(page.cbxOberflaeche->currentText(), "Matt");
    // Each obstacle is put up alone and cleared before the next one, so the last message belongs
    // to the check being tested.
    page.cbxOberflaeche->setCurrentIndex(1);
    EXPECT_THROW(page.Next(), EAbort);
    EXPECT_EQ(m_messages.last().toStdString(),
              "Artikel Bild 10x15 matt kann nur in Matt bestellt werden.\nBitte wählen Sie die Oberfläche Matt.");
    page.cbxOberflaeche->setCurrentIndex(0);
    // Only a name is needed at the station.
    page.edtKundeName->clear();
    EXPECT_THROW(page.Next(), EAbort);
    EXPECT_EQ(m_messages.last(), "Bitte geben Sie Ihren Namen ein.");
    page.edtKundeName->setText("Erika");
    // A typed code that was not added.
    page.edtGutschein->setText("ABCDEF");
    EXPECT_THROW(page.Next(), EAbort);
    EXPECT_EQ(m_messages.last(), "Der Gutschein wurde noch nicht hinzugefügt.");
    page.edtGutschein->clear();
    // Taken after the refused attempts, so the comparison at the end counts only the one press
    // that goes through.
    const int cuts = m_cuts;
    ASSERT_TRUE(press(QStringLiteral("btnNext")));
    settle();
    EXPECT_NE(m_main->CurrentPage(), m_main->FraAuftragUebersicht);
    // The name typed on the page and the surface chosen there reach the order and its pictures
    // only by a Next that succeeds; these lines check both.
    EXPECT_EQ(order.Kunde().Name, "Erika");
    EXPECT_EQ(order.GetBildPositionen()[0]->Oberflaeche, TOberflaeche::Matt());
    EXPECT_EQ(m_cuts, cuts + 1); // the demo switches the 2:3 cut on
}

// The keyboard is a window of its own: it leaves with the page, also when the
// page is left without "Weiter" or "Zurück" (a new order from the first screen).
TEST_F(Overview, TheKeyboardLeavesWithThePage)
{
    TFraAuftragUebersichtKiosk &page = open();
    // The keyboard is offered only at touch stations; without this setting the rest of the test
    // would have no keyboard to look at.
    ASSERT_TRUE(TKioskApplicationSettings::Instance().GetUserSettings().TouchScreen) << "the demo is a touch station";
    // Called directly instead of moving the focus, which in a test depends on the window being
    // active.
    page.edtKundeNameEnter();
    settle();
    ASSERT_NE(page.Keyboard(), nullptr);
    ASSERT_TRUE(page.Keyboard()->isVisible());
    m_main->ShowFirstScreen();
    settle();
    EXPECT_EQ(m_main->CurrentPage(), m_main->FraAuftragProduktLinie);
    // The keyboard object lives on after the page has been left and is only hidden, so it can
    // still be asked here.
    EXPECT_FALSE(page.Keyboard()->isVisible());
}

// The system settings' upload size limit: an order above it is refused at
// Next (the upload only), at or under it goes on.
TEST_F(Overview, UploadSizeLimit)
{
    TFraAuftragUebersichtKiosk &page = open({});
    TKioskUserSettings &user = TKioskApplicationSettings::Instance().GetUserSettings();
    // Sets up a direct upload and switches off the other influences on the outcome: no limit that
    // would send the order to the disc, and no shrinking of pictures, so that the file's size
    // counts as it is.
    user.Transportmedia = TUserSettings::tmInternet;
    user.UploadDirect = true;
    user.UploadLimit = 0;
    user.Internet().ImageUploadOptimization = false;
    TAuftragPositionBild *line = addLine("110", 1);
    // Replaces the line's small file with one of exactly 3 MB, which lets the cases below stand
    // right under, at and over the limit.
    m_dir->write(QStringLiteral("bilder/") + line->Filename, QByteArray(3 * 1024 * 1024, 'x'));
    page.cbxOberflaeche->setCurrentIndex(0);
    page.edtKundeName->setText("Erika");
    struct Case { std::int64_t limit; TUserSettings::TransportMedia medium; bool refused; };
    const Case cases[] = {
        {0, TUserSettings::tmInternet, false},  // no limit
        {4, TUserSettings::tmInternet, false},  // under
        {3, TUserSettings::tmInternet, false},  // at
        {2, TUserSettings::tmInternet, true},   // over
        {2, TUserSettings::tmDisc, false},      // burned, not uploaded
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.limit);
        TApplicationSettings::Instance().SystemSettings().UploadSizeLimit = c.limit;
        user.Transportmedia = c.medium;
        m_messages.clear();
        if (c.refused) {
            // The check is called without Next itself, so the page stays and the same order can
            // run through all the cases.
            EXPECT_THROW(page.CheckBeforeNext(), EAbort);
            EXPECT_EQ(m_messages, QStringList{QStringLiteral("Es können nur Aufträge bis zu einer Größe von 2,00 MB "
                                                             "upgeloadet werden.\r\nDer aktuelle Auftrag hat 3,00 MB.")});
        } else {
            EXPECT_NO_THROW(page.CheckBeforeNext());
            EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join('\n').toStdString();
        }
    }
    // From 1024 MB on, both sizes in GB.
    EXPECT_EQ(TFraAuftragUebersicht::UploadSizeMessage(1536, 2048),
              QStringLiteral("Es können nur Aufträge bis zu einer Größe von 1,50 GB upgeloadet werden.\r\n"
                             "Der aktuelle Auftrag hat 2,00 GB."));
    // The limit alone decides the unit: 1023 is below 1024, so both sizes stay in MB although the
    // order's 1500 would be more than a GB.
    EXPECT_EQ(TFraAuftragUebersicht::UploadSizeMessage(1023, 1500),
              QStringLiteral("Es können nur Aufträge bis zu einer Größe von 1.023,00 MB upgeloadet werden.\r\n"
                             "Der aktuelle Auftrag hat 1500,00 MB."));
}

TEST_F(Overview, MustBurn)
{
    // The settings that decide together whether the order has to go to a disc, and the answer
    // expected from them.
    struct Case
    {
        TUserSettings::TransportMedia medium;
        bool cdOnly;
        bool direct;
        bool queue;
        int limitKB;
        bool burn;
    };
    // The disc as medium or an order marked for disc only always burns. For the internet one open
    // way is enough, direct or by the queue; with neither the order is burned. A limit of 0 means
    // none, and the directory needs no upload at all, so it does not burn even with both ways
    // shut.
    const Case cases[] = {
        {TUserSettings::tmDisc, false, true, false, 0, true},
        {TUserSettings::tmInternet, true, true, false, 0, true},
        {TUserSettings::tmInternet, false, false, false, 0, true},
        {TUserSettings::tmInternet, false, true, false, 0, false},
        {TUserSettings::tmInternet, false, false, true, 0, false},
        {TUserSettings::tmInternet, false, true, false, 1000000, false},
        {TUserSettings::tmDirectory, false, false, false, 0, false},
    };
    TFraAuftragUebersichtKiosk &page = open({});
    TKioskUserSettings &user = TKioskApplicationSettings::Instance().GetUserSettings();
    for (const Case &c : cases) {
        user.Transportmedia = c.medium;
        user.UploadDirect = c.direct;
        user.UploadQueue = c.queue;
        user.UploadLimit = c.limitKB;
        m_main->Auftrag()->CdOnly = c.cdOnly;
        EXPECT_EQ(page.MustBurn(), c.burn) << int(c.medium) << c.cdOnly << c.direct << c.queue << c.limitKB;
    }
    // An order beyond the limit: Next goes to the burner and the medium stays as it was.
    m_main->Auftrag()->CdOnly = false;
    user.Transportmedia = TUserSettings::tmInternet;
    user.UploadDirect = true;
    user.UploadLimit = 0;
    page.ShowTask();
    // The extra button offers the disc to a customer whose order would be uploaded. With the disc
    // as medium the ordinary Next already leads to the burner, so the button is hidden.
    EXPECT_EQ(TSkinDriver(&page).ButtonState("btnNextBurn"), "normal");
    user.Transportmedia = TUserSettings::tmDisc;
    page.ShowTask();
    EXPECT_EQ(TSkinDriver(&page).ButtonState("btnNextBurn"), "hidden");
    // The last case of the table left the queue switched off, so without the direct upload the
    // internet has no way left and Next must go to the burner.
    user.Transportmedia = TUserSettings::tmInternet;
    user.UploadDirect = false;
    page.edtKundeName->setText("Erika");
    page.Next();
    settle();
    EXPECT_EQ(m_main->CurrentPage(), m_main->FraAuftragFinishBurnCd);
    // Burning is a way out for this one order; the station's setting must not be changed by it, or
    // the orders after it would be burned too.
    EXPECT_EQ(user.Transportmedia, TUserSettings::tmInternet);
}

TEST_F(Overview, AnOrderTooLargeForTheUploadSaysWhyItGoesToADisc)
{
    // Two files of 2 KB against a limit of 1 KB: the customer is told before the burn page.
    TFraAuftragUebersichtKiosk &page = open({{"110", 1}, {"110", 1}});
    TKioskUserSettings &user = TKioskApplicationSettings::Instance().GetUserSettings();
    user.Transportmedia = TUserSettings::tmInternet;
    user.UploadDirect = true;
    // This limit counts in KB and sends the order to the disc, unlike the system settings' limit
    // in MB, which refuses it.
    user.UploadLimit = 1;
    page.edtKundeName->setText("Erika");
    m_messages.clear();
    ASSERT_TRUE(press(QStringLiteral("btnNext")));
    settle();
    EXPECT_EQ(m_main->CurrentPage(), m_main->FraAuftragFinishBurnCd);
    ASSERT_EQ(m_messages.size(), 1) << m_messages.join('|').toStdString();
    // Both sizes are shown in MB with two decimals: 1 KB is about 0.001 MB and the two files about
    // 0.004 MB, so each reads 0,00.
    EXPECT_EQ(m_messages[0], "Es können nur Aufträge bis zu einer Größe von 0,00 MB upgeloadet werden.\n"
                             "Der aktuelle Auftrag hat 0,00 MB.");
    // Within the limit, or the disc chosen by the customer: no word on it.
    m_main->FraAuftragFinishBurnCd->OnPrevious(m_main->FraAuftragFinishBurnCd);
    settle();
    ASSERT_EQ(m_main->CurrentPage(), m_main->FraAuftragUebersicht);
    m_messages.clear();
    // The customer's own choice of the disc. The order is still over the limit, but nothing needs
    // explaining, so no message may come.
    page.NextBurn();
    settle();
    EXPECT_EQ(m_main->CurrentPage(), m_main->FraAuftragFinishBurnCd);
    EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join('|').toStdString();

    struct Case { double limitMB, orderMB; const char *text; };
    // Both sizes come in MB and turn into GB once the limit reaches 1024: 3584 / 1024 is 3.50,
    // 1500000 / 1024 is 1464.84 and 2000000 / 1024 is 1953.125, shown as 1953,13. The lines are
    // parted by a plain line feed here, while the message of TFraAuftragUebersicht has a carriage
    // return before it.
    const Case cases[] = {
        {50, 0.68, "Es können nur Aufträge bis zu einer Größe von 50,00 MB upgeloadet werden.\nDer aktuelle Auftrag hat 0,68 MB."},
        {2048, 3584, "Es können nur Aufträge bis zu einer Größe von 2,00 GB upgeloadet werden.\nDer aktuelle Auftrag hat 3,50 GB."},
        {1500000, 2000000, "Es können nur Aufträge bis zu einer Größe von 1.464,84 GB upgeloadet werden.\nDer aktuelle Auftrag hat 1953,13 GB."},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TFraAuftragUebersichtKiosk::UploadSizeMessage(c.limitMB, c.orderMB).toStdString(), c.text);
}

} // namespace

}  // namespace tst_overview
