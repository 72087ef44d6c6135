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
#include "gui/skin/uskinguipaintbox.h"
#include "gui/skin/skindriver.h"
#include "business/voucherlab.h"
#include "gui/skin/windowlook.h"
#include "system/text/unumbers.h"
#include "system/uexception.h"

#include <QComboBox>
#include <QJsonArray>
#include <QLineEdit>
#include <QTableView>

#include <gtest/gtest.h>

using namespace pelvaro;
using namespace pelvaro::test;

namespace {

class Overview : public DemoStationTest
{
protected:
    static void SetUpTestSuite() { VoucherLab::Start(3); }
    static void TearDownTestSuite() { VoucherLab::Stop(); }

    void SetUp() override
    {
        DemoStationTest::SetUp();
        VoucherLab::Offer({{"WERT50", QJsonObject{{"value", 50}, {"minvalue", 0}, {"system", true}}},
                           {"WERT5", QJsonObject{{"value", 5}, {"minvalue", 0}}},
                           {"MIN100", QJsonObject{{"value", 5}, {"minvalue", 100}}},
                           {"NURPOSTER", QJsonObject{{"value", 5}, {"article", "150"}}},
                           {"PROZENTGRP", QJsonObject{{"value", 10}, {"type", "percent"}, {"system", true}, {"articlegroup", "11"}}}},
                          {{"percent_share", true}});
        TFraAuftragUebersicht::SetGutscheinWarningHook([this](const QString &text, int kind) {
            m_warnings << text;
            m_warningKinds << kind;
        });
        TFraAuftragUebersicht::SetImageCutterRunner([this](TAuftrag &) { ++m_cuts; });
    }

    void TearDown() override
    {
        TFraAuftragUebersicht::SetGutscheinWarningHook(nullptr);
        TFraAuftragUebersicht::SetImageCutterRunner(nullptr);
        DemoStationTest::TearDown();
    }

    // The demo station with the lab's servers, on the overview with the order's lines.
    TFraAuftragUebersichtKiosk &open(const std::vector<std::pair<const char *, int>> &lines = {{"110", 5}})
    {
        TFrmMain &main = start();
        VoucherLab::UseServers();
        TApplicationSettings::Instance().UserSettings().Haendler().Id = 42;
        m_main = &main;
        EXPECT_TRUE(press(QStringLiteral("btnTarrmek")));
        settle();
        EXPECT_TRUE(press(QStringLiteral("btnDrive1")));
        settle();
        for (const auto &[number, anzahl] : lines)
            addLine(number, anzahl);
        main.FraAuftragWarenkorb->OnNext(main.FraAuftragWarenkorb);
        settle();
        EXPECT_EQ(main.CurrentPage(), main.FraAuftragUebersicht);
        return *main.FraAuftragUebersicht;
    }

    TAuftragPositionBild *addLine(const char *number, int anzahl)
    {
        auto line = std::make_unique<TAuftragPositionBild>();
        line->SetArtikel(TArtikelKatalog::Aktuell()->FindArtikel(QLatin1String(number)));
        line->Anzahl = anzahl;
        // A small file in the working folder, so the order's size can be counted.
        const QString name = QStringLiteral("bild%1.jpg").arg(++m_files);
        m_dir->write(QStringLiteral("bilder/") + name, QByteArray(2048, 'x'));
        line->Directory = m_dir->file(QStringLiteral("bilder"));
        line->Filename = name;
        line->CopyState = TAuftragPositionBild::CopyCopied;
        return m_main->Auftrag()->AddPosition(std::move(line));
    }

    ::testing::AssertionResult press(const QString &name)
    {
        TFraAuftragTask *page = m_main->CurrentPage();
        return TSkinDriver(page).Press(name);
    }

    // The grid's rows as "text|unit|count|total".
    QStringList gridRows(TFraAuftragUebersicht &page) const
    {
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

    void addVoucher(TFraAuftragUebersicht &page, const QString &code)
    {
        page.edtGutschein->setText(code);
        ASSERT_TRUE(press(QStringLiteral("btnBonAdd")));
        settle();
    }

    TFrmMain *m_main = nullptr;
    QStringList m_warnings;
    QList<int> m_warningKinds;
    int m_cuts = 0;
    int m_files = 0;
};

TEST_F(Overview, GridEqualsTheTotalsAndTheSavingsLineFollowsThePromotion)
{
    // 110: 10 % off every 10th piece at 0.29 -> 11 pieces earn one discounted piece.
    TFraAuftragUebersichtKiosk &page = open({{"110", 11}});
    TAuftrag &order = *m_main->Auftrag();
    const TAuftragPosition *savings = order.FindPositionByArtikelNr("1003");
    ASSERT_NE(savings, nullptr);
    EXPECT_EQ(savings->Bezeichnung, "Sie haben gespart");
    EXPECT_NEAR(savings->Preis, -0.03, 1e-12); // 0.029 rounded to cents

    TAuftragStatistik totals(order, false, true, nullptr);
    totals.AddGesamtZeile();
    const auto rows = totals.Tabelle().Rows();
    const QAbstractItemModel *m = page.grdUebersicht->model();
    ASSERT_EQ(m->rowCount(), static_cast<int>(rows.size()));
    for (int r = 0; r < m->rowCount(); ++r) {
        EXPECT_EQ(m->index(r, TAuftragStatistikTabelle::ARTIKEL).data().toString(), rows[r].Artikel);
        EXPECT_NEAR(m->index(r, TAuftragStatistikTabelle::PREISGESAMT).data(Qt::EditRole).toDouble(), rows[r].PreisGesamt, 1e-9);
    }
    EXPECT_TRUE(gridRows(page).contains("Sie haben gespart|||-0,03")) << gridRows(page).join('\n').toStdString();

    // Hints: over the promotion price and over the savings row.
    int kind = 0;
    const int priceRow = 0;
    const QRect priceCell = page.grdUebersicht->visualRect(m->index(priceRow, TAuftragStatistikTabelle::PREIS));
    EXPECT_TRUE(page.HintAt(priceCell.center(), &kind).startsWith("Für diesen Artikel gilt ein Aktionspreis."));
    EXPECT_EQ(kind, 1);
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
    order.NotifyChanged();
    settle();
    EXPECT_EQ(order.FindPositionByArtikelNr("1003"), nullptr);
    for (const QString &row : gridRows(page))
        EXPECT_FALSE(row.startsWith("Sie haben gespart"));
}

TEST_F(Overview, AVoucherWorthMoreThanTheOrderNeverTakesTheTotalBelowZero)
{
    TFraAuftragUebersichtKiosk &page = open({{"110", 9}});
    TAuftrag &order = *m_main->Auftrag();
    addVoucher(page, "WERT50");
    ASSERT_TRUE(order.HasGutschein());
    EXPECT_NEAR(order.GetGesamtbetrag(), 0, 1e-9);
    // Now a promotion appears: the savings line changes what the voucher may take.
    for (int i = 0; i < 3; ++i) {
        addLine("120", 3 + i);
        order.NotifyChanged();
        settle();
        ASSERT_NE(order.FindPositionByArtikelNr("1003"), nullptr);
        EXPECT_GE(order.GetGesamtbetrag(), -1e-9) << i;
        EXPECT_NEAR(order.GetGesamtbetrag(), 0, 1e-9) << i;
    }
}

TEST_F(Overview, FirstServerRefusedGivesALimitedConfirmation)
{
    TFraAuftragUebersichtKiosk &page = open();
    VoucherLab::Lab().setFault(0, "refused");
    addVoucher(page, "WERT5");
    EXPECT_TRUE(m_main->Auftrag()->HasGutschein());
    EXPECT_EQ(m_messages.last(), "Die Gültigkeit des Gutscheins konnte nur begrenzt überprüft werden, da der "
                                 "Hauptserver momentan nicht verfügbar ist.");
    bool found = false;
    for (const QString &row : gridRows(page))
        found = found || row.startsWith("Gutschein (ohne Gewähr)|");
    EXPECT_TRUE(found) << gridRows(page).join('\n').toStdString();
    EXPECT_TRUE(page.edtGutschein->text().isEmpty());
}

TEST_F(Overview, PercentGroupVoucherIsCheckedTwiceAndTheSecondAnswerCounts)
{
    // 5 x 0.29 prints and one poster at 12.50: the whole order, then the group's base.
    TFraAuftragUebersichtKiosk &page = open({{"110", 5}, {"150", 1}});
    VoucherLab::Lab().clearJournal();
    addVoucher(page, "PROZENTGRP");
    const QList<QJsonObject> requests = VoucherLab::Lab().journalFor("bon");
    ASSERT_EQ(requests.size(), 2);
    const QString first = requests[0].value("params").toObject().value("gesamtbetrag").toString();
    const QString second = requests[1].value("params").toObject().value("gesamtbetrag").toString();
    EXPECT_NE(first, second);
    const TGutschein &g = m_main->Auftrag()->Gutschein();
    ASSERT_TRUE(g.HasCode());
    // The lab answers 10 % of what it was sent: the second answer counts.
    EXPECT_NEAR(g.Value, Numbers::StrToFloat(second) / 10, 1e-6);
    EXPECT_NEAR(g.Betrag, g.Value, 1e-9);
    // Unchanged order: shown again, the voucher is not asked again.
    VoucherLab::Lab().clearJournal();
    m_main->FraAuftragWarenkorb->OnNext(m_main->FraAuftragWarenkorb);
    page.ShowTask();
    EXPECT_TRUE(VoucherLab::Lab().journalFor("bon").isEmpty());
    // A change of at least 0.001: asked again.
    addLine("150", 1);
    m_main->Auftrag()->NotifyChanged();
    settle();
    EXPECT_FALSE(VoucherLab::Lab().journalFor("bon").isEmpty());
}

TEST_F(Overview, EveryAnswerOfTheCheck)
{
    struct Case
    {
        const char *status; // forced status, or a fault with "fault:"
        const char *message;
        bool kept;
    };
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
    const double before = order.GetGesamtbetrag();
    for (const Case &c : cases) {
        const QString status = QLatin1String(c.status);
        VoucherLab::Lab().clearFaults();
        if (status.startsWith("fault:")) {
            VoucherLab::Lab().control({{"bon", QJsonObject{{"force_status", QJsonValue()}}}});
            VoucherLab::Lab().setFaultAll(status.mid(6));
        } else {
            VoucherLab::Lab().control({{"bon", QJsonObject{{"force_status", status}}}});
        }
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
    addVoucher(page, "MIN100"); // below its minimum: removed with the explanation
    EXPECT_FALSE(order.HasGutschein());
    ASSERT_EQ(m_warnings.size(), 1);
    EXPECT_EQ(m_warningKinds[0], 0);
    EXPECT_TRUE(m_warnings[0].contains("mindestens EUR 100,00 betragen.")) << m_warnings[0].toStdString();

    addVoucher(page, "NURPOSTER"); // credits nothing: stays and blocks Next
    EXPECT_TRUE(order.HasGutschein());
    EXPECT_EQ(m_warnings.size(), 1);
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

TEST_F(Overview, EveryRowReadsOnItsBackground)
{
    // The lines, the total and a voucher that does not apply (its row in the
    // warning colour): each stands out from what lies behind it.
    TFraAuftragUebersichtKiosk &page = open({{"110", 5}});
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
    // "Glanz" (the preset) with a matt-only article.
    EXPECT_EQ(page.cbxOberflaeche->currentText(), "Glanz");
    EXPECT_THROW(page.Next(), EAbort);
    EXPECT_EQ(m_messages.last().toStdString(), "Artikel Bild 10x15 matt kann nur in Matt bestellt werden.");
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
    const int cuts = m_cuts;
    ASSERT_TRUE(press(QStringLiteral("btnNext")));
    settle();
    EXPECT_NE(m_main->CurrentPage(), m_main->FraAuftragUebersicht);
    EXPECT_EQ(order.Kunde().Name, "Erika");
    EXPECT_EQ(order.GetBildPositionen()[0]->Oberflaeche, TOberflaeche::Matt());
    EXPECT_EQ(m_cuts, cuts + 1); // the demo switches the 2:3 cut on
}

TEST_F(Overview, MustBurn)
{
    struct Case
    {
        TUserSettings::TransportMedia medium;
        bool cdOnly;
        bool direct;
        bool queue;
        int limitKB;
        bool burn;
    };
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
    EXPECT_EQ(TSkinDriver(&page).ButtonState("btnNextBurn"), "normal");
    user.Transportmedia = TUserSettings::tmDisc;
    page.ShowTask();
    EXPECT_EQ(TSkinDriver(&page).ButtonState("btnNextBurn"), "hidden");
    user.Transportmedia = TUserSettings::tmInternet;
    user.UploadDirect = false;
    page.edtKundeName->setText("Erika");
    page.Next();
    settle();
    EXPECT_EQ(m_main->CurrentPage(), m_main->FraAuftragFinishBurnCd);
    EXPECT_EQ(user.Transportmedia, TUserSettings::tmInternet);
}

} // namespace
