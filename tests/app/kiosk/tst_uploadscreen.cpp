// The upload screens through their skin controls against the test lab: rows and
// lab number for HTTP and FTP, the order secured (archive, queue, record) before
// the lab hears of it and out of the queue after; no server: the settings hint
// and a new registration on Next; a lab that refuses the login: its own words
// and no hint; cancel and continue under the same number; a transport change
// removes the old order; simulation sends nothing; the estimate's number
// format; an archive that cannot be written sends nothing; a large picture on a
// slow line.
#include "labstation.h"
#include "system/net/utransferbudget.h"

#include "app/kiosk/gui/ufraauftragfinishupload.h"
#include "app/kiosk/gui/ufraauftraguebersichtkiosk.h"
#include "app/kiosk/ufrmmain.h"
#include "app/kiosk/ukioskstartup.h"
#include "business/printing/uprinterservice.h"
#include "business/records/uauftragarchivcrawler.h"
#include "business/records/uauftragimporter.h"
#include "business/settings/ukioskapplicationsettings.h"
#include "business/order/uauftraguploadposition.h"
#include "business/transfer/uauftragsender.h"
#include "business/transfer/uauftraguploadrecord.h"
#include "business/transfer/uauftraguploadstore.h"
#include "gui/skin/skindriver.h"
#include "gui/transfer/ufrmauftragqueuedlg.h"
#include "gui/transfer/usenderquietwatch.h"
#include "gui/skin/uskinguicontrols.h"
#include "gui/ufrastatusgrid.h"
#include "system/utimerservice.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>

#include <algorithm>
#include <optional>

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
        TAuftragSender::SetStatusHook(nullptr);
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
    // act runs on this (the interface) thread at each status of the senders
    // started from now on, while the sender waits at that step: the test acts
    // at an exact file, wherever the screen's rows are.
    static void AtStatus(std::function<void(std::uint8_t code)> act)
    {
        TAuftragSender::SetStatusHook([act = std::move(act)](TAuftragSender *, std::uint8_t code, const QString &) {
            if (QThread::currentThread() == qApp->thread())
                act(code);
            else
                QMetaObject::invokeMethod(qApp, [&] { act(code); }, Qt::BlockingQueuedConnection);
        });
    }
    // The description of the order as the lab stored it (the order's folder
    // under the lab's files).
    QString LabDescription() const
    {
        QString text;
        const QDir folder(m_lab->ftpRoot() + u'/' + m_order.AuftragId);
        for (const QString &name : folder.entryList({QStringLiteral("*.dsc")}, QDir::Files)) {
            QFile f(folder.filePath(name));
            if (f.open(QIODevice::ReadOnly))
                text += QString::fromLatin1(f.readAll());
        }
        return text;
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

// The lab refuses the order's FTP login (also with the password asked for
// anew): the customer reads what happened and that the order is kept, not a
// hint at the station's settings; the order waits in the queue. A station that
// cannot reach the FTP server at all still gets the hint.
TEST_F(UploadScreen, ALoginTheLabRefusesIsToldInTheCustomersWords)
{
    const QString hint = QStringLiteral("Bitte überprüfen Sie Ihre Interneteinstellungen (Menü Konfiguration - Internet).");
    struct Case
    {
        const char *what;
        const char *ftpFault;
        bool labRefused;
    };
    const Case cases[] = {
        {"the lab refuses every password", "wrongkey", true},
        {"the FTP server cannot be reached", "refused", false},
    };
    TApplicationSettings::Instance().UserSettings().Internet().Protocol = ipFtp;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        m_lab->setFtpFault(QString::fromLatin1(c.ftpFault));
        m_page->ShowTask();
        WaitRun();
        m_lab->setFtpFault("none");
        const QStringList rows = Rows();
        ASSERT_TRUE(m_page->Sender()->Failed());
        EXPECT_EQ(m_page->Sender()->RefusedByLab(), c.labRefused);
        if (c.labRefused) {
            EXPECT_TRUE(ErrorRow(TAuftragSender::LabRefusedText())) << rows.join('\n').toStdString();
            EXPECT_FALSE(rows.contains(hint)) << rows.join('\n').toStdString();
            for (const QString &row : rows)
                EXPECT_FALSE(row.contains("530") || row.contains("ftp://")) << row.toStdString();
        } else {
            EXPECT_TRUE(ErrorRow(hint)) << rows.join('\n').toStdString();
        }
        EXPECT_EQ(TAuftragQueue().Ids(), QStringList{m_order.ArchivId}) << "the order is kept";
        TSkinDriver driver(m_page.get());
        EXPECT_EQ(driver.ButtonState("btnNext"), "normal");
    }
}

// A large picture on a slow line. Its bytes leave for longer than the quiet
// time while the percentage stays: no "Warte auf Antwort" row. Then the line
// falls silent: the attempt is given up after the set time-out and its
// connection is gone before the retry starts. The retry, read slowly too,
// takes far longer than the request limit the sender is set to and brings
// the picture to the lab once and whole.
TEST_F(UploadScreen, ALargePictureOnASlowLineArrivesOnceAndWholeWithoutWaitRowsWhileItsBytesMove)
{
    int &silence = TApplicationSettings::Instance().SystemSettings().HttpTimeout;
    struct Restore
    {
        int &silence;
        const int before = silence;
        ~Restore()
        {
            TAuftragSender::SetRequestDeadline(0);
            TTransferBudget::SetMovingSilence(0);
            silence = before;
        }
    } restore{silence};
    constexpr int kRequestLimit = 1500;  // ms, for the requests after the registration
    constexpr int kStallAfter = 18000;   // bytes the lab reads before the line falls silent
    constexpr double kFirstRate = 3000;  // bytes a second: 6 s until the line falls silent
    constexpr int kSilence = 3000;       // ms: the first attempt's silence ends it
    constexpr int kPatient = 30000;      // ms: the rest waits as a loaded machine needs
    silence = kPatient;

    // a noisy picture: at the first rate one percent of it takes far longer than the quiet time
    TAuftrag order;
    const auto back = qScopeGuard([this] { m_page->SetAuftrag(&m_order); });
    const QString dir = m_dir->file(QStringLiteral("gross"));
    QDir().mkpath(dir);
    QImage image(1700, 1250, QImage::Format_RGB32);
    QRandomGenerator random(90);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = random.generate() | 0xff000000u;
    }
    ASSERT_TRUE(image.save(dir + "/1-gross.jpg", "JPEG", 100));
    const qint64 size = QFileInfo(dir + "/1-gross.jpg").size();
    // what has left when the line falls silent: read by the lab and in its buffers
    ASSERT_GT(size / 100, kStallAfter + 16 * 1024) << "the first attempt stays below one percent";
    auto line = std::make_unique<TAuftragPositionBild>();
    line->Anzahl = 1;
    line->Directory = dir + '/';
    line->Filename = QStringLiteral("1-gross.jpg");
    line->Breite = 10;
    line->Hoehe = 15;
    line->CalcMd5();
    order.AddPosition(std::move(line));
    m_page->SetAuftrag(&order);

    const auto slow = [](double rate, std::optional<int> stallAfter) {
        QJsonObject fault{{"server", 0}, {"kind", "slow"}, {"route", "upload"}, {"times", 1}, {"rate", rate}};
        if (stallAfter) {
            fault.insert("after_bytes", *stallAfter);
            fault.insert("seconds", 5.0);
        }
        return QJsonObject{{"fault", fault}};
    };
    m_lab->control(slow(kFirstRate, kStallAfter));
    AtStatus([&](std::uint8_t code) {
        // the order is registered: the requests of the transfer get the short limit
        // and the first attempt the short silence, its subject
        if (code == TAuftragSender::ssRegistered) {
            TAuftragSender::SetRequestDeadline(kRequestLimit);
            silence = kSilence;
            TTransferBudget::SetMovingSilence(kSilence);  // the body had begun to move
        }
        // the retry is read at some 1 MB a second: a few seconds for the picture;
        // a lab answering late on a busy machine is no fault of the line's
        if (code == TAuftragSender::ssAttemptFailed) {
            m_lab->control(slow(1e6, std::nullopt));
            silence = kPatient;
            TTransferBudget::SetMovingSilence(0);
        }
    });
    m_page->ShowTask();
    const int before = m_runs;
    ASSERT_TRUE(WaitFor([&] { return m_runs > before; }, 120000)) << Rows().join('\n').toStdString();
    const QStringList rows = Rows();
    ASSERT_TRUE(m_page->Sender()->Sent()) << rows.join('\n').toStdString() << "\n" << logText().toStdString();

    // the first attempt's bytes move for seconds at one percentage: no wait row
    // from its start to its end. Outside it a lab that a loaded machine keeps
    // from answering for the quiet time is rightly waited for.
    const qsizetype from = rows.indexOf(QStringLiteral("Bild 1-gross.jpg übertragen"));
    const qsizetype to = rows.indexOf(QStringLiteral("Bei der Übertragung ist ein Fehler aufgetreten."));
    ASSERT_TRUE(from >= 0 && to > from) << rows.join('\n').toStdString();
    EXPECT_FALSE(rows.mid(from, to - from).contains(TSenderQuietWatch::WaitText())) << rows.join('\n').toStdString();
    EXPECT_EQ(rows.count("Bei der Übertragung ist ein Fehler aufgetreten."), 1)
        << rows.join('\n').toStdString() << "\n" << logText().toStdString();
    EXPECT_EQ(rows.count("Neuer Versuch (1)"), 1);
    EXPECT_TRUE(logText().contains(QStringLiteral("time-out: nothing of the request moved for %1 ms").arg(kSilence)))
        << "given up for silence";

    const QString name = m_page->Sender()->UploadPositionen().front()->TargetName;
    QList<QJsonObject> attempts;
    ASSERT_TRUE(WaitFor([&] {
        attempts.clear();
        for (const QJsonObject &r : m_lab->journalFor("upload"))
            if (r.value("fault").toString() == "slow")
                attempts << r;
        return attempts.size() == 2;
    })) << "the given-up attempt and the retry: " << [&] {
        QJsonArray all;
        for (const QJsonObject &r : m_lab->journalFor("upload"))
            all.append(r);
        return QJsonDocument(all).toJson().toStdString();
    }();
    std::sort(attempts.begin(), attempts.end(), [](const QJsonObject &a, const QJsonObject &b) {
        return a.value("started").toDouble() < b.value("started").toDouble();
    });
    EXPECT_EQ(attempts[0].value("status").toString(), "broken");
    const QJsonObject retry = attempts[1];
    EXPECT_EQ(retry.value("open_beside").toInt(), 0) << "the given-up connection was closed before the retry";
    EXPECT_EQ(retry.value("stored").toObject().value("name").toString(), name);
    EXPECT_GT(retry.value("time").toDouble() - retry.value("started").toDouble(), 2.0 * kRequestLimit / 1000)
        << "the retry took well beyond the request limit";
    int stored = 0;
    for (const QJsonObject &r : m_lab->journalFor("upload"))
        stored += r.value("stored").toObject().value("name").toString() == name;
    EXPECT_EQ(stored, 1) << "the picture arrives once";
    QFile sent(dir + "/1-gross.jpg");
    QFile arrived(m_lab->info().value("files_root").toString() + '/' + order.AuftragId + '/' + name);
    ASSERT_TRUE(sent.open(QIODevice::ReadOnly) && arrived.open(QIODevice::ReadOnly));
    EXPECT_TRUE(sent.readAll() == arrived.readAll()) << "whole";
    m_lab->clearFaults();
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
    int transfers = 0;
    // the third file's transfer begins: the user cancels
    AtStatus([&](std::uint8_t code) {
        if (code == TAuftragSender::ssTransfer && ++transfers == 3)
            m_page->btnCancelClick();
    });
    m_page->ShowTask();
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
    int transfers = 0;
    AtStatus([&](std::uint8_t code) {
        if (code == TAuftragSender::ssTransfer && ++transfers == 2)
            m_page->btnCancelClick();
    });
    m_page->ShowTask();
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

// After a refused login the screen says the order stays saved: "Zurück" and
// "Ja" keep it queued, to be registered anew from the queue. When the customer
// sends the same order after all, it goes once: the queued copy does not stay
// beside it.
TEST_F(UploadScreen, AfterARefusedLoginPreviousKeepsTheSavedOrderQueued)
{
    TApplicationSettings::Instance().UserSettings().Internet().Protocol = ipFtp;
    m_lab->setFtpFault("wrongkey");
    m_page->ShowTask();
    WaitRun();
    m_lab->setFtpFault("none");
    ASSERT_TRUE(m_page->Sender()->RefusedByLab()) << Rows().join('\n').toStdString();
    ASSERT_TRUE(ErrorRow(TAuftragSender::LabRefusedText())) << Rows().join('\n').toStdString();
    const QString id = m_order.ArchivId;
    ASSERT_FALSE(id.isEmpty());

    TSkinDriver driver(m_page.get());
    ASSERT_TRUE(driver.Press("btnPrevious"));
    EXPECT_EQ(m_messages.last(), TFraAuftragFinishUpload::KeepQuestion()) << "the question says what \"Ja\" does";
    EXPECT_EQ(m_previous, 1);
    EXPECT_EQ(TAuftragQueue().Ids(), QStringList{id});
    EXPECT_EQ(m_order.ArchivId, id);
    const auto record = TAuftragUploadRecord::Load(TAuftragUploadRecord::FileName(archiv(), id));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->State, TAuftragUploadRecord::rsWaiting);
    EXPECT_FALSE(record->Checkpoint) << "registered anew from the queue";

    // The customer comes back and sends it: one order at the lab, none queued.
    m_page->ShowTask();
    WaitRun();
    EXPECT_FALSE(m_page->Sender()->Failed()) << Rows().join('\n').toStdString();
    EXPECT_EQ(OrderRequests("finish"), 1);
    EXPECT_EQ(TAuftragQueue().GetCount(), 0);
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

// What the customer does after "Zurück" and "Ja" on a failed order decides
// what the lab gets. A login the lab refused (FTP) leaves the saved order
// queued: sent once when the customer sends it (changed or not), withdrawn at
// once when the customer deletes or changes a line it holds, kept for the
// dealer's queue when the customer walks away. Any other failure (here HTTP)
// hands the order back: nothing stays queued.
enum class TAfterBack { SendAgain, ChangeThenSend, DeleteAll, WalkAway };

struct BackCase
{
    const char *name;
    TInternetUserSettingsProtocol protocol;
    TAfterBack action;
    bool queuedAfterAction;  // the saved copy still waits in the queue
    int finishes;            // orders the lab finished in the end
};

class UploadScreenAfterBack : public UploadScreen, public ::testing::WithParamInterface<BackCase>
{
};

TEST_P(UploadScreenAfterBack, TheQueuedCopyFollowsWhatTheCustomerDoes)
{
    const BackCase &c = GetParam();
    const bool ftp = c.protocol == ipFtp;
    TApplicationSettings::Instance().UserSettings().Internet().Protocol = c.protocol;
    if (ftp)
        m_lab->setFtpFault("wrongkey");
    else
        m_lab->control({{"fault", QJsonObject{{"server", 0}, {"kind", "http500"}, {"route", "upload"}}}});
    m_page->ShowTask();
    WaitRun();
    m_lab->setFtpFault("none");
    m_lab->clearFaults();
    ASSERT_TRUE(m_page->Sender()->Failed()) << Rows().join('\n').toStdString();
    ASSERT_EQ(m_page->Sender()->RefusedByLab(), ftp);
    const QString id = m_order.ArchivId;
    ASSERT_FALSE(id.isEmpty());

    TSkinDriver driver(m_page.get());
    ASSERT_TRUE(driver.Press("btnPrevious"));
    EXPECT_EQ(m_messages.last(), ftp ? TFraAuftragFinishUpload::KeepQuestion()
                                     : QStringLiteral("Wenn Sie fortfahren wird der aktuelle Upload abgebrochen. "
                                                      "Wollen Sie fortfahren?"));
    EXPECT_EQ(TAuftragQueue().Ids(), ftp ? QStringList{id} : QStringList{});
    EXPECT_EQ(m_page->LeftQueued(), ftp);

    TAuftragPositionBild *first = m_order.GetBildPositionen().front();
    switch (c.action) {
    case TAfterBack::SendAgain:
        m_page->FollowCustomer();  // the customer looked at the cart and changed nothing
        break;
    case TAfterBack::ChangeThenSend:
        first->Anzahl = 3;
        m_page->FollowCustomer();  // as the cart reports every change of its lines
        break;
    case TAfterBack::DeleteAll:
        m_order.ClearPositionen();
        m_page->FollowCustomer();
        break;
    case TAfterBack::WalkAway:
        m_page->SetAuftrag(nullptr);  // the station starts the next order
        break;
    }
    EXPECT_EQ(TAuftragQueue().GetCount(), c.queuedAfterAction ? 1 : 0);
    EXPECT_EQ(QFileInfo::exists(archiv() + "/" + id), c.queuedAfterAction) << "a withdrawn copy leaves no archive";

    if (c.action == TAfterBack::SendAgain || c.action == TAfterBack::ChangeThenSend) {
        m_page->ShowTask();
        WaitRun();
        EXPECT_TRUE(m_page->Sender()->Sent()) << Rows().join('\n').toStdString();
    } else {
        // the next start: the dealer's queue sends whatever waits there
        TFrmAuftragQueueDlg dlg;
        dlg.btnStartClick();
        ASSERT_TRUE(WaitFor([&] { return !dlg.IsUploading() && dlg.findChild<QPushButton *>("btnStart")->isEnabled(); }));
    }
    EXPECT_EQ(OrderRequests("finish"), c.finishes);
    EXPECT_EQ(TAuftragQueue().GetCount(), 0) << "nothing is left to be sent later";
    if (c.action == TAfterBack::ChangeThenSend) {
        EXPECT_TRUE(LabDescription().contains(QRegularExpression(QStringLiteral("(^|\n)3, "))))
            << "the lab got the order as it is now:\n" << LabDescription().toStdString();
    }
}

const BackCase kBackCases[] = {
    {"FtpSendAgain", ipFtp, TAfterBack::SendAgain, true, 1},
    {"FtpChangeThenSend", ipFtp, TAfterBack::ChangeThenSend, false, 1},
    {"FtpDeleteAll", ipFtp, TAfterBack::DeleteAll, false, 0},
    {"FtpWalkAway", ipFtp, TAfterBack::WalkAway, true, 1},
    {"HttpSendAgain", ipHttp, TAfterBack::SendAgain, false, 1},
    {"HttpChangeThenSend", ipHttp, TAfterBack::ChangeThenSend, false, 1},
    {"HttpDeleteAll", ipHttp, TAfterBack::DeleteAll, false, 0},
    {"HttpWalkAway", ipHttp, TAfterBack::WalkAway, false, 0},
};

INSTANTIATE_TEST_SUITE_P(Actions, UploadScreenAfterBack, ::testing::ValuesIn(kBackCases),
                         [](const ::testing::TestParamInfo<BackCase> &info) { return std::string(info.param.name); });

// The same through the station's screens: the customer walks the road to the
// upload, the lab refuses the login, "Zurück" and "Ja" keep the order; back in
// the cart the customer taps "Alle löschen" and "Ja": the saved copy leaves
// the queue at once, so no later start sends it.
class UploadThroughTheScreens : public LabStationTest
{
};

TEST_F(UploadThroughTheScreens, AllDeletedInTheCartAfterARefusedLoginWithdrawsTheSavedOrder)
{
    TFrmMain &main = *m_startup->MainWindow();
    TKioskApplicationSettings::Instance().GetUserSettings().Archiv.Active = true;
    TApplicationSettings::Instance().UserSettings().Internet().Protocol = ipFtp;
    m_lab->setFtpFault("wrongkey");
    ASSERT_TRUE(PressOnPage(main, QStringLiteral("btnTarrmek")));
    addPicture(main);
    addPicture(main);
    ASSERT_TRUE(PressOnPage(main, QStringLiteral("btnDrive1")));
    ASSERT_EQ(main.CurrentPage(), main.FraAuftragWarenkorb);
    ASSERT_TRUE(PressOnPage(main, QStringLiteral("btnNext")));
    main.FraAuftragUebersicht->edtKundeName->setText(QStringLiteral("Weg"));
    auto *upload = dynamic_cast<TFraAuftragFinishUpload *>(main.FraAuftragFinishUpload);
    ASSERT_NE(upload, nullptr);
    int runs = 0;
    QObject::connect(upload, &TFraAuftragFinishUpload::RunEnded, [&] { ++runs; });
    ASSERT_TRUE(PressOnPage(main, QStringLiteral("btnNext")));
    ASSERT_EQ(main.CurrentPage(), upload);
    ASSERT_TRUE(WaitFor([&] { return runs > 0; }));
    m_lab->setFtpFault("none");
    ASSERT_TRUE(upload->Sender()->RefusedByLab());
    const QString id = main.Auftrag()->ArchivId;
    ASSERT_EQ(TAuftragQueue().Ids(), QStringList{id});

    ASSERT_TRUE(WaitFor([&] { return TSkinDriver(upload).ButtonState("btnPrevious") == "normal"; }));
    ASSERT_TRUE(PressOnPage(main, QStringLiteral("btnPrevious")));
    EXPECT_EQ(m_messages.last(), TFraAuftragFinishUpload::KeepQuestion());
    ASSERT_EQ(main.CurrentPage(), main.FraAuftragUebersicht);
    EXPECT_EQ(TAuftragQueue().Ids(), QStringList{id}) << "kept while the order stays as it is";
    ASSERT_TRUE(PressOnPage(main, QStringLiteral("btnPrevious")));
    ASSERT_EQ(main.CurrentPage(), main.FraAuftragWarenkorb);
    EXPECT_EQ(TAuftragQueue().Ids(), QStringList{id}) << "looking at the cart changes nothing";

    ASSERT_TRUE(PressOnPage(main, QStringLiteral("btnDeleteAll")));
    EXPECT_EQ(m_messages.last(), QStringLiteral("Wollen Sie den Inhalt des Warenkorbs wirklich entfernen?"));
    EXPECT_EQ(main.Auftrag()->PositionCount(), 0);
    EXPECT_EQ(TAuftragQueue().GetCount(), 0) << "the deleted order is not sent later";
    EXPECT_FALSE(QFileInfo::exists(archiv() + "/" + id));
    EXPECT_EQ(OrderRequests("finish"), 0);
}

// The line under the title says where the order stands and what the buttons
// shown then do, at the station's smallest and largest screen: while it goes,
// once it arrived, and at every end a run can have. The text reads whole in its
// place, the status rows begin below it, and a button it names is there to tap
// (one it does not name is not).
using THinweis = TFraAuftragFinishUpload::THinweis;

struct SaysCase
{
    THinweis hinweis;
    int width, height;
};

std::string SaysName(const ::testing::TestParamInfo<SaysCase> &info)
{
    static const char *names[] = {"Uploading", "Sent", "Refused", "Silent", "Unreachable",
                                  "Cancelled", "Failed", "NotSecured", "AfterFailed"};
    return std::string(names[int(info.param.hinweis)]) + "At" + std::to_string(info.param.width) + "x"
        + std::to_string(info.param.height);
}

class UploadScreenSays : public UploadScreen, public ::testing::WithParamInterface<SaysCase>
{
protected:
    struct Seen
    {
        QString caption;
        QString next, previous, cancel;
        QString layout;  // empty when the text reads whole above the rows
    };
    Seen look() const
    {
        TSkinDriver driver(m_page.get());
        Seen seen{driver.LabelCaption("lblHinweis"), driver.ButtonState("btnNext"), driver.ButtonState("btnPrevious"),
                  driver.ButtonState("btnCancel"), {}};
        const TSkinGuiLabel *label = m_page->lblHinweis;
        const QRect place = label->GetBoundsRect();
        const QRect needed = QFontMetrics(label->MakeFont())
                                 .boundingRect(place, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, seen.caption);
        if (!place.contains(needed))
            seen.layout += QStringLiteral("the text needs %1x%2, its place is %3x%4; ")
                               .arg(needed.width()).arg(needed.height()).arg(place.width()).arg(place.height());
        if (!m_page->rect().contains(place))
            seen.layout += QStringLiteral("the text leaves the page; ");
        if (place.intersects(m_page->grdStatus->geometry()))
            seen.layout += QStringLiteral("the rows cover the text; ");
        return seen;
    }
};

TEST_P(UploadScreenSays, WhatHappenedAndWhatTheCustomerCanDo)
{
    const SaysCase c = GetParam();
    // the page laid out for the screen's size
    m_page = std::make_unique<TFraAuftragFinishUploadKiosk>();
    m_page->resize(c.width, c.height);
    m_page->LoadSkin();
    m_page->SetAuftrag(&m_order);
    m_page->OnNext = [this](TFraAuftragTask *) { ++m_nexts; };
    m_page->OnPrevious = [this](TFraAuftragTask *) { ++m_previous; };
    QObject::connect(m_page.get(), &TFraAuftragFinishUpload::RunEnded, [this] { ++m_runs; });
    m_page->show();
    QApplication::processEvents();
    ASSERT_EQ(m_page->size(), QSize(c.width, c.height));
    TApplicationSettings &settings = TApplicationSettings::Instance();
    std::optional<Seen> during;
    switch (c.hinweis) {
    case THinweis::Uploading:
        AtStatus([&](std::uint8_t code) {
            if (code == TAuftragSender::ssTransfer && !during)
                during = look();
        });
        break;
    case THinweis::Refused:
        settings.UserSettings().Internet().Protocol = ipFtp;
        m_lab->setFtpFault("wrongkey");
        break;
    case THinweis::Silent:
        settings.UserSettings().Internet().Protocol = ipFtp;
        settings.SystemSettings().HttpTimeout = 1000;
        m_lab->control({{"fault", QJsonObject{{"server", "ftp"}, {"kind", "withhold"},
                                              {"match", QJsonObject{{"command", "PASS"}}}, {"seconds", 4.0}}}});
        break;
    case THinweis::Unreachable:
        m_lab->setFaultAll("refused");
        break;
    case THinweis::Cancelled:
        AtStatus([&, transfers = 0](std::uint8_t code) mutable {
            if (code == TAuftragSender::ssTransfer && ++transfers == 2)
                m_page->btnCancelClick();
        });
        break;
    case THinweis::Failed:
        m_lab->control({{"fault", QJsonObject{{"server", 0}, {"kind", "http500"}, {"route", "upload"}}}});
        break;
    case THinweis::NotSecured:
        // tests run as root, so a folder's mode does not stop writing: a file stands in the way
        QDir(archiv()).removeRecursively();
        m_dir->write("archiv", "not a folder");
        break;
    case THinweis::Sent:
    case THinweis::AfterFailed:
        break;
    }
    TSimulatedTimers timers;  // a sent order stays on this screen for its second
    m_page->ShowTask();
    if (c.hinweis != THinweis::NotSecured)
        WaitRun();
    settle();
    m_lab->setFtpFault("none");
    m_lab->clearFaults();
    TAuftragSender::SetStatusHook(nullptr);
    if (c.hinweis == THinweis::Uploading) {
        ASSERT_TRUE(during.has_value());
    } else {
        during = look();
    }
    const Seen &seen = *during;
    ASSERT_EQ(m_page->CurrentHinweis(), c.hinweis == THinweis::Uploading ? THinweis::Sent : c.hinweis)
        << Rows().join('\n').toStdString();
    EXPECT_EQ(seen.caption, TFraAuftragFinishUpload::HinweisText(c.hinweis)) << Rows().join('\n').toStdString();
    EXPECT_TRUE(seen.layout.isEmpty()) << seen.layout.toStdString();
    const bool namesRetry = seen.caption.contains(QStringLiteral("\"Wiederholen\""));
    const bool namesBack = seen.caption.contains(QStringLiteral("\"Zurück\""));
    EXPECT_EQ(seen.next, namesRetry ? "normal" : "hidden");
    EXPECT_EQ(seen.previous, namesBack ? "normal" : "disabled");
    EXPECT_EQ(seen.cancel, c.hinweis == THinweis::Uploading ? "normal" : "hidden");
    if (c.hinweis == THinweis::Sent) {
        // nothing to tap: the screen moves on by itself
        timers.Advance(1000);
        EXPECT_EQ(m_nexts, 1);
    }
    if (namesRetry) {
        // what "Wiederholen" promises: the order goes to the lab
        if (QFileInfo(archiv()).isFile())
            QFile::remove(archiv());
        const int before = m_runs;
        ASSERT_TRUE(TSkinDriver(m_page.get()).Press("btnNext"));
        ASSERT_TRUE(WaitFor([&] { return m_runs > before; })) << Rows().join('\n').toStdString();
        EXPECT_TRUE(m_page->Sender()->Sent()) << Rows().join('\n').toStdString();
        EXPECT_EQ(TSkinDriver(m_page.get()).LabelCaption("lblHinweis"),
                  TFraAuftragFinishUpload::HinweisText(THinweis::Sent));
    }
}

std::vector<SaysCase> SaysCases()
{
    std::vector<SaysCase> cases;
    for (const THinweis h : {THinweis::Uploading, THinweis::Sent, THinweis::Refused, THinweis::Silent,
                             THinweis::Unreachable, THinweis::Cancelled, THinweis::Failed, THinweis::NotSecured})
        for (const QSize size : {QSize(1024, 768), QSize(1920, 1080)})
            cases.push_back({h, size.width(), size.height()});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(EndStates, UploadScreenSays, ::testing::ValuesIn(SaysCases()), SaysName);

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
