// The upload screens through their skin controls against the test lab: rows and
// lab number for HTTP and FTP, the order secured (archive, queue, record) before
// the lab hears of it and out of the queue after; no server: the settings hint
// and a new registration on Next; cancel and continue under the same number; a
// transport change removes the old order; simulation sends nothing; the
// estimate's number format; an archive that cannot be written sends nothing.
#include "labstation.h"

#include "app/kiosk/gui/ufraauftragfinishupload.h"
#include "business/printing/uprinterservice.h"
#include "business/records/uauftragarchivcrawler.h"
#include "business/records/uauftragimporter.h"
#include "business/settings/ukioskapplicationsettings.h"
#include "business/transfer/uauftragsender.h"
#include "business/transfer/uauftraguploadrecord.h"
#include "business/transfer/uauftraguploadstore.h"
#include "gui/skin/skindriver.h"
#include "gui/transfer/usenderquietwatch.h"
#include "gui/ufrastatusgrid.h"
#include "system/utimerservice.h"

#include <QFileInfo>
#include <QJsonArray>

namespace tst_uploadscreen {

using namespace pelvaro;
using namespace pelvaro::test;

namespace {

class UploadScreen : public LabStationTest
{
protected:
    void SetUp() override
    {
        LabStationTest::SetUp();
        auto printers = std::make_unique<TSimulatedPrinterService>(m_dir->file("jobs"));
        printers->QueueList = {{"Buero", "Büro", true}};
        Services::SetPrinterService(std::move(printers));
        TKioskApplicationSettings::Instance().GetUserSettings().Auftragsbestaetigung.Copies = 1;
        TKioskApplicationSettings::Instance().GetUserSettings().Archiv.Active = true;
        AddPictures(m_order, 7, 4);
        m_page = std::make_unique<TFraAuftragFinishUploadKiosk>();
        m_page->resize(1366, 768);
        m_page->LoadSkin();
        m_page->SetAuftrag(&m_order);
        m_page->OnNext = [this](TFraAuftragTask *) { ++m_nexts; };
        m_page->OnPrevious = [this](TFraAuftragTask *) { ++m_previous; };
        QObject::connect(m_page.get(), &TFraAuftragFinishUpload::RunEnded, [this] { ++m_runs; });
        m_page->show();
    }
    void TearDown() override
    {
        m_page.reset();
        Services::SetPrinterService(nullptr);
        LabStationTest::TearDown();
    }
    QStringList Rows() const
    {
        QStringList rows;
        for (int i = 0; i < m_page->grdStatus->RowCount(); ++i)
            rows << m_page->grdStatus->RowAt(i).beschreibung;
        return rows;
    }
    bool ErrorRow(const QString &text) const
    {
        for (int i = 0; i < m_page->grdStatus->RowCount(); ++i)
            if (m_page->grdStatus->RowAt(i).beschreibung == text)
                return m_page->grdStatus->RowAt(i).status == 1;
        return false;
    }
    // Waits for the end of the current run.
    void WaitRun()
    {
        const int before = m_runs;
        ASSERT_TRUE(WaitFor([&] { return m_runs > before; })) << Rows().join('\n').toStdString();
    }
    TAuftrag m_order;
    std::unique_ptr<TFraAuftragFinishUploadKiosk> m_page;
    int m_nexts = 0;
    int m_previous = 0;
    int m_runs = 0;
};

TEST_F(UploadScreen, TheOrderGoesOverHttpAndFtpAndTheResultShowsTheLabNumber)
{
    for (const TInternetUserSettingsProtocol protocol : {ipHttp, ipFtp}) {
        SCOPED_TRACE(protocol == ipHttp ? "http" : "ftp");
        TApplicationSettings::Instance().UserSettings().Internet().Protocol = protocol;
        TAuftrag order;
        AddPictures(order, protocol == ipHttp ? 11 : 12, 3);
        m_page->SetAuftrag(&order);
        TSimulatedTimers timers;
        m_nexts = 0;
        // archive ids are seconds: the two orders archive at different times
        Services::SetClock([protocol] { return QDateTime(QDate(2026, 12, 14), QTime(11, protocol == ipHttp ? 1 : 2, 0)); });
        m_page->ShowTask();
        Services::SetClock(nullptr);
        // secured before anything went: archived, queued, record waiting or further
        ASSERT_FALSE(order.ArchivId.isEmpty());
        EXPECT_TRUE(QFileInfo::exists(TAuftragUploadRecord::FileName(archiv(), order.ArchivId)));
        WaitRun();
        const QStringList rows = Rows();
        EXPECT_TRUE(rows[0].startsWith("Geschätzte Datenmenge ")) << rows[0].toStdString();
        EXPECT_TRUE(rows.contains(protocol == ipHttp ? "Übertragung mit Http starten" : "Übertragung mit Ftp starten"));
        EXPECT_TRUE(rows.contains("Auftrag archivieren.")) << rows.join('\n').toStdString();
        EXPECT_EQ(m_nexts, 0) << "Next follows only after a second";
        timers.Advance(1000);
        EXPECT_EQ(m_nexts, 1);
        EXPECT_EQ(TAuftragQueue().GetCount(), 0);
        // the archive carries the lab's number; the record says finished
        TAuftragArchivCrawler crawler(archiv());
        crawler.Find(order.ArchivId);
        TAuftrag archived;
        TAuftragImporter().Import(crawler.FileName, archived, {}, false);
        EXPECT_EQ(archived.AuftragId, order.AuftragId);
        EXPECT_EQ(TAuftragUploadRecord::Load(TAuftragUploadRecord::FileName(archiv(), order.ArchivId))->State,
                  TAuftragUploadRecord::rsFinished);
        const QByteArray record = [&] {
            QFile f(TAuftragUploadRecord::FileName(archiv(), order.ArchivId));
            f.open(QIODevice::ReadOnly);
            return f.readAll();
        }();
        EXPECT_FALSE(record.contains(m_lab->ftpPassword().toUtf8())) << "no password in the record";

        TFraAuftragFinishUpload2Kiosk result;
        result.resize(1366, 768);
        result.LoadSkin();
        result.SetAuftrag(&order);
        result.ShowTask();
        TSkinDriver driver(&result);
        EXPECT_EQ(driver.LabelCaption("lblAuftragsNrCaption"), "Ihre Auftragsnummer lautet");
        EXPECT_EQ(driver.LabelCaption("lblAuftragsNr"), order.AuftragId);
        EXPECT_FALSE(order.AuftragId.isEmpty());
        m_page->SetAuftrag(&m_order);
    }
    EXPECT_EQ(OrderRequests("prepare"), 2);
    EXPECT_EQ(OrderRequests("finish"), 2);
    EXPECT_TRUE(m_errors.isEmpty()) << m_errors.join('\n').toStdString();
}

TEST_F(UploadScreen, WithoutServerTheHintShowsAndNextRegistersAgain)
{
    m_lab->setFaultAll("refused");
    m_page->ShowTask();
    WaitRun();
    EXPECT_TRUE(ErrorRow("Bitte überprüfen Sie Ihre Interneteinstellungen (Menü Konfiguration - Internet)."))
        << Rows().join('\n').toStdString();
    TSkinDriver driver(m_page.get());
    EXPECT_EQ(driver.ButtonState("btnNext"), "normal");
    EXPECT_EQ(driver.ButtonState("btnCancel"), "hidden");
    EXPECT_EQ(TAuftragQueue().GetCount(), 1) << "the order waits in the queue";

    m_lab->clearFaults();
    TSimulatedTimers timers;
    ASSERT_TRUE(driver.Press("btnNext"));
    WaitRun();
    EXPECT_EQ(OrderRequests("prepare"), 1);
    EXPECT_EQ(OrderRequests("finish"), 1);
    timers.Advance(1000);
    EXPECT_EQ(m_nexts, 1);
    EXPECT_EQ(TAuftragQueue().GetCount(), 0);
}

// A lab that answers one byte at a time: after the quiet time the screen says it
// waits for the server, once, and Cancel (still shown) ends the run.
TEST_F(UploadScreen, ASilentServerShowsTheWaitAndCancelEndsIt)
{
    m_lab->control({{"fault", QJsonObject{{"server", 0}, {"kind", "trickle"}, {"route", "order"}, {"seconds", 0.2}}}});
    TSimulatedTimers timers;
    m_page->ShowTask();
    ASSERT_TRUE(WaitFor([&] { return !m_lab->journalFor("order").isEmpty(); }));
    QApplication::processEvents();
    EXPECT_FALSE(Rows().contains(TSenderQuietWatch::WaitText()));
    timers.Advance(TSenderQuietWatch::QuietMs);
    EXPECT_EQ(Rows().last(), TSenderQuietWatch::WaitText());
    timers.Advance(TSenderQuietWatch::QuietMs);
    EXPECT_EQ(Rows().count(TSenderQuietWatch::WaitText()), 1);
    TSkinDriver driver(m_page.get());
    EXPECT_EQ(driver.ButtonState("btnCancel"), "normal");
    m_page->btnCancelClick();
    WaitRun();
    EXPECT_EQ(m_page->Sender()->StatusCode(), TAuftragSender::ssAborted);
    EXPECT_EQ(m_nexts, 0);
    EXPECT_EQ(TAuftragQueue().GetCount(), 1) << "the order waits in the queue";
    m_lab->clearFaults();
}

TEST_F(UploadScreen, CancelInTheThirdFileThenNextGoesOnUnderTheSameNumber)
{
    m_page->ShowTask();
    int transfers = 0;
    // the third file's transfer begins: the user cancels
    const auto status = m_page->Sender()->OnStatus;
    m_page->Sender()->OnStatus = [&, status](TAuftragSender *s) {
        status(s);
        if (s->StatusCode() == TAuftragSender::ssTransfer && ++transfers == 3)
            m_page->btnCancelClick();
    };
    WaitRun();
    EXPECT_EQ(m_page->Sender()->StatusCode(), TAuftragSender::ssAborted);
    const QString number = m_order.AuftragId;
    TSkinDriver driver(m_page.get());
    EXPECT_EQ(driver.ButtonState("btnNext"), "normal");
    EXPECT_EQ(driver.ButtonState("btnPrevious"), "normal");

    ASSERT_TRUE(driver.Press("btnNext"));
    WaitRun();
    EXPECT_TRUE(m_page->Sender()->Sent()) << Rows().join('\n').toStdString();
    EXPECT_EQ(m_order.AuftragId, number);
    EXPECT_TRUE(Rows().contains("Auftrag " + number + " fortsetzen"));
    EXPECT_EQ(OrderRequests("prepare"), 1);
    // every file stored once
    QMap<QString, int> stored;
    for (const QJsonObject &r : m_lab->journalFor("upload"))
        if (r.contains("stored"))
            ++stored[r.value("stored").toObject().value("name").toString()];
    EXPECT_GE(stored.size(), 4);
    for (auto it = stored.begin(); it != stored.end(); ++it)
        EXPECT_EQ(it.value(), 1) << it.key().toStdString();
}

TEST_F(UploadScreen, ARenewedFtpPasswordIsFetchedAgainAndNextEndsTheSameOrder)
{
    TApplicationSettings::Instance().UserSettings().Internet().Protocol = ipFtp;
    m_page->ShowTask();
    int transfers = 0;
    const auto status = m_page->Sender()->OnStatus;
    m_page->Sender()->OnStatus = [&, status](TAuftragSender *s) {
        status(s);
        if (s->StatusCode() == TAuftragSender::ssTransfer && ++transfers == 2)
            m_page->btnCancelClick();
    };
    WaitRun();
    ASSERT_EQ(m_page->Sender()->StatusCode(), TAuftragSender::ssAborted);
    const QString number = m_order.AuftragId;
    // meanwhile the lab issued a new password for the order's session
    m_lab->control({{"ftp", QJsonObject{{"renew", QJsonArray{number}}}}});

    TSkinDriver driver(m_page.get());
    ASSERT_TRUE(driver.Press("btnNext"));
    WaitRun();
    EXPECT_TRUE(m_page->Sender()->Sent()) << Rows().join('\n').toStdString();
    EXPECT_EQ(m_order.AuftragId, number);
    EXPECT_EQ(OrderRequests("prepare"), 1) << "one order at the lab";
    EXPECT_EQ(OrderRequests("finish"), 1);
    int fetches = 0;
    for (const QJsonObject &r : m_lab->journalFor("prepareftp"))
        fetches += r.value("params").toObject().value("action").toString().isEmpty() ? 1 : 0;
    EXPECT_EQ(fetches, 2) << "the first password, then the renewed one";
}

TEST_F(UploadScreen, ATransportChangeRemovesTheOldOrderAndPreviousHandsTheOrderBack)
{
    m_lab->control({{"fault", QJsonObject{{"server", 0}, {"kind", "http500"}, {"route", "upload"}}}});
    m_page->ShowTask();
    WaitRun();
    const QString first = m_page->Sender()->AuftragNr();
    ASSERT_FALSE(first.isEmpty());
    m_lab->clearFaults();
    m_lab->setFtpFault("refused");
    TApplicationSettings::Instance().UserSettings().Internet().Protocol = ipFtp;
    TSkinDriver driver(m_page.get());
    ASSERT_TRUE(driver.Press("btnNext"));
    WaitRun();
    EXPECT_EQ(OrderRequests("cancel"), 1);
    EXPECT_EQ(OrderRequests("prepare"), 2);
    EXPECT_TRUE(m_page->Sender()->Failed());

    // Previous hands the order back: no copy is sent later
    const QString id = m_order.ArchivId;
    ASSERT_TRUE(driver.Press("btnPrevious"));
    EXPECT_EQ(m_messages.last(), "Wenn Sie fortfahren wird der aktuelle Upload abgebrochen. Wollen Sie fortfahren?");
    EXPECT_EQ(m_previous, 1);
    EXPECT_EQ(TAuftragQueue().GetCount(), 0);
    EXPECT_FALSE(QFileInfo::exists(archiv() + "/" + id));
    EXPECT_TRUE(m_order.ArchivId.isEmpty());
}

TEST_F(UploadScreen, ClosingAfterAFailureKeepsTheOrderQueued)
{
    m_lab->control({{"fault", QJsonObject{{"server", 0}, {"kind", "http500"}, {"route", "upload"}}}});
    m_page->ShowTask();
    WaitRun();
    bool canClose = true;
    m_page->CloseQuery(nullptr, canClose);
    EXPECT_TRUE(canClose);
    EXPECT_EQ(OrderRequests("cancel"), 1);
    EXPECT_EQ(TAuftragQueue().Ids(), QStringList{m_order.ArchivId});
    const auto record = TAuftragUploadRecord::Load(TAuftragUploadRecord::FileName(archiv(), m_order.ArchivId));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->State, TAuftragUploadRecord::rsWaiting);
    EXPECT_FALSE(record->Checkpoint) << "registered anew from the queue";
    EXPECT_TRUE(logText().contains("stays in the upload queue"));
}

TEST_F(UploadScreen, AnArchiveThatCannotBeWrittenSendsNothingAndNextRetries)
{
    // tests run as root, so a folder's mode does not stop writing: a file stands in the way
    QDir(archiv()).removeRecursively();
    m_dir->write("archiv", "not a folder");
    m_page->ShowTask();
    settle();
    EXPECT_EQ(m_page->Sender(), nullptr);
    EXPECT_TRUE(m_lab->journalFor("order").isEmpty());
    TSkinDriver driver(m_page.get());
    EXPECT_EQ(driver.ButtonState("btnNext"), "normal");
    EXPECT_EQ(TAuftragQueue().GetCount(), 0);

    QFile::remove(archiv());
    ASSERT_TRUE(driver.Press("btnNext"));
    WaitRun();
    EXPECT_TRUE(m_page->Sender()->Sent());
}

TEST_F(UploadScreen, SimulationSendsNothingAndMovesOn)
{
    TKioskApplicationSettings::Instance().FinishSimulation = true;
    TSimulatedTimers timers;
    m_page->ShowTask();
    EXPECT_EQ(Rows().last(), "FinishSimulation aktiv");
    timers.Advance(2700);
    EXPECT_EQ(Rows().last(), "Simulating Uploading 9");
    EXPECT_EQ(m_nexts, 0);
    timers.Advance(300);
    EXPECT_EQ(Rows().last(), "Simulating Uploading 10");
    EXPECT_EQ(m_nexts, 1);
    EXPECT_TRUE(m_lab->journal().isEmpty());
    EXPECT_EQ(TAuftragQueue().GetCount(), 0);
    TKioskApplicationSettings::Instance().FinishSimulation = false;
}

TEST(UploadEstimate, MegabytesInTheStationsNumberFormat)
{
    const std::pair<std::int64_t, const char *> cases[] = {
        {123456, "Geschätzte Datenmenge 123,46 MB"},
        {0, "Geschätzte Datenmenge 0,00 MB"},
        {1234567, "Geschätzte Datenmenge 1.234,57 MB"},
    };
    for (const auto &[kb, text] : cases)
        EXPECT_EQ(TFraAuftragFinishUpload::EstimateText(kb).toStdString(), text);
}

} // namespace

}  // namespace tst_uploadscreen
