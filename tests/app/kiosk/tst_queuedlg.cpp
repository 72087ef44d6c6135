// The queue upload dialog on the demo installation against the test lab, over
// HTTP and FTP: queued orders go one after another without a click, a missing
// archive is skipped and stays queued, a failed order stops the loop and Start
// continues it, and the upload protocol lists what went.
#include "labstation.h"

#include "business/order/uauftrag.h"
#include "business/order/uauftragpositionbild.h"
#include "business/records/uauftragarchiv.h"
#include "business/records/uauftragarchivcrawler.h"
#include "business/records/uauftragimporter.h"
#include "business/transfer/uauftraghttpsender.h"
#include "business/transfer/uauftraguploadstore.h"
#include "business/records/uauftragexporter.h"
#include "business/records/uauftragqueue.h"
#include "business/settings/ukioskusersettings.h"
#include "business/settings/usystemsettings.h"
#include "business/settings/uusersettings.h"
#include "business/transfer/uauftraguploadrecord.h"
#include "business/printing/uprinterservice.h"
#include "gui/printing/ufrmreportpreview.h"
#include "gui/transfer/ufrmauftragqueuedlg.h"
#include "gui/transfer/usenderquietwatch.h"
#include "gui/umessagedlg.h"
#include "system/utimerservice.h"
#include "gui/ufrastatusgrid.h"
#include "lab/labprocess.h"
#include "system/platform/uopenurl.h"
#include "system/uexceptionhandler.h"

#include <QElapsedTimer>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace tst_queuedlg {

using namespace pelvaro;
using namespace pelvaro::test;

namespace {

// The dialog on the lab station over HTTP (what does not depend on the transport).
class QueueDlgHttpTest : public LabStationTest
{
protected:
    void SetUp() override
    {
        LabStationTest::SetUp();
        SetMessageDlgHandler([this](const QString &text, TMsgDlgType, TMsgDlgButtons) {
            m_messages << text;
            return int(mrOk);
        });
    }
    void TearDown() override
    {
        SetMessageDlgHandler(nullptr);
        TFrmReportPreview::SetHandler(nullptr);
        Services::SetPrinterService(nullptr);
        LabStationTest::TearDown();
    }
    QStringList m_messages;
    QStringList Rows(const TFrmAuftragQueueDlg &dlg) const
    {
        QStringList rows;
        for (int i = 0; i < dlg.Status()->RowCount(); ++i)
            rows << dlg.Status()->RowAt(i).beschreibung;
        return rows;
    }
    // Waits until the dialog is idle after Start (or the time is up).
    void WaitIdle(TFrmAuftragQueueDlg &dlg)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 30000) {
            QApplication::processEvents(QEventLoop::AllEvents, 20);
            if (dlg.findChild<QPushButton *>("btnStart")->isEnabled() && !dlg.IsUploading())
                return;
        }
        ADD_FAILURE() << "the dialog did not come to rest";
    }
};

// The same over each transport.
class QueueDlgTest : public QueueDlgHttpTest, public ::testing::WithParamInterface<TInternetUserSettingsProtocol>
{
protected:
    void SetUp() override
    {
        QueueDlgHttpTest::SetUp();
        TApplicationSettings::Instance().UserSettings().Internet().Protocol = GetParam();
    }
};

TEST_P(QueueDlgTest, ThreeOrdersGoWithoutAClickAndTheProtocolListsThem)
{
    const QStringList ids{QueueOrder(1), QueueOrder(2), QueueOrder(3)};
    TFrmAuftragQueueDlg dlg;
    EXPECT_EQ(Rows(dlg).join('|').toStdString(), "Es sind 3 Aufträge in der Queue vorhanden.");
    EXPECT_FALSE(dlg.findChild<QPushButton *>("btnPrint")->isEnabled());
    dlg.findChild<QPushButton *>("btnStart")->click();
    WaitIdle(dlg);
    const QStringList rows = Rows(dlg);
    ASSERT_GE(rows.size(), 2);
    EXPECT_EQ(rows[rows.size() - 2], "Es sind 0 Aufträge in der Queue vorhanden.");
    EXPECT_EQ(rows.last(), "Es wurden 3 Aufträge übertragen");
    EXPECT_EQ(TAuftragQueue().GetCount(), 0);
    EXPECT_EQ(dlg.UploadedCount(), 3);
    EXPECT_TRUE(m_errors.isEmpty()) << m_errors.join('\n').toStdString();

    // The protocol shows in the preview and prints on the station's printer.
    ScratchDir printed;
    auto *printers = new TSimulatedPrinterService(printed.path());
    printers->QueueList = {{QStringLiteral("buero"), QStringLiteral("Büro"), true}};
    Services::SetPrinterService(std::unique_ptr<IPrinterService>(printers));
    int pages = 0;
    TFrmReportPreview::SetHandler([&](TFrmReportPreview &preview) {
        pages = preview.PageCount();
        preview.btnPrint->click();
        return preview.result();
    });
    dlg.findChild<QPushButton *>("btnPrint")->click();
    TFrmReportPreview::SetHandler(nullptr);
    EXPECT_EQ(pages, 1);
    EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join('\n').toStdString();
    ASSERT_EQ(printers->Jobs.size(), 1u);
    const QString job = printers->Jobs.front().File;
    Services::SetPrinterService(nullptr);
    QProcess pdftotext;
    pdftotext.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), job, QStringLiteral("-")});
    ASSERT_TRUE(pdftotext.waitForFinished(-1));
    const QString text = QString::fromUtf8(pdftotext.readAllStandardOutput());
    EXPECT_TRUE(text.contains("Uploadprotokoll")) << text.toStdString();
    for (int i = 0; i < 3; ++i) {
        const QRegularExpression row(QStringLiteral("%1\\s+%2\\s+10000%3").arg(i + 1).arg(ids[i]).arg(i + 1));
        EXPECT_TRUE(text.contains(row)) << row.pattern().toStdString() << "\n" << text.toStdString();
    }
}

TEST_P(QueueDlgTest, AMissingArchiveStaysQueuedAndTheNextOrderGoes)
{
    TAuftragQueue().Add(QStringLiteral("20000101000000"));
    QueueOrder(4);
    TFrmAuftragQueueDlg dlg;
    dlg.btnStartClick();
    WaitIdle(dlg);
    EXPECT_TRUE(Rows(dlg).contains("ArchivId 20000101000000 nicht gefunden"));
    EXPECT_EQ(dlg.UploadedCount(), 1);
    EXPECT_EQ(TAuftragQueue().Ids(), QStringList{"20000101000000"});
}

TEST_P(QueueDlgTest, AFailedOrderStaysAtTheHeadAndStartContinuesIt)
{
    QueueOrder(5);
    const QString second = QueueOrder(6);
    QueueOrder(7);
    if (GetParam() == ipHttp)
        m_lab->control({{"fault", QJsonObject{{"server", 0}, {"kind", "http500"}, {"route", "upload"},
                                              {"match", QJsonObject{{"id", "100002"}}}}}});
    else  // past the first order's four uploads (two pictures, description, statistics)
        m_lab->control({{"fault", QJsonObject{{"server", "ftp"}, {"kind", "drop"}, {"after_bytes", 100},
                                              {"skip", 4}, {"times", 4}}}});
    TFrmAuftragQueueDlg dlg;
    dlg.btnStartClick();
    WaitIdle(dlg);
    EXPECT_EQ(dlg.UploadedCount(), 1);
    EXPECT_EQ(TAuftragQueue().GetFirst(), second);
    EXPECT_EQ(TAuftragQueue().GetCount(), 2);
    EXPECT_TRUE(Rows(dlg).contains("Der Vorgang wurde abgebrochen."));

    m_lab->clearFaults();
    dlg.btnStartClick();
    WaitIdle(dlg);
    EXPECT_TRUE(Rows(dlg).contains("Auftrag 100002 fortsetzen"));
    EXPECT_EQ(dlg.UploadedCount(), 3);
    EXPECT_EQ(TAuftragQueue().GetCount(), 0);
    int prepares = 0;
    for (const QJsonObject &r : m_lab->journalFor("order"))
        prepares += r.value("params").toObject().value("mode").toString() == "prepare";
    EXPECT_EQ(prepares, 3) << "the second order was not registered again";
}

// An order the station began to send before it stopped (its record holds the
// lab's number, its archived order file none yet) is continued from the queue:
// the protocol names the number the lab finished it under.
TEST_F(QueueDlgHttpTest, TheProtocolNamesTheLabNumberOfAnOrderContinuedFromItsRecord)
{
    const QString id = QueueOrder(3);
    QString number;
    {
        TAuftrag auftrag;
        TAuftragImporter importer;
        TAuftragArchivCrawler crawler(archiv());
        crawler.Find(id);
        ASSERT_FALSE(crawler.FileName.isEmpty());
        importer.Import(crawler.FileName, auftrag);
        TAuftragUploadStore store(archiv() + u'/');
        store.Adopt(id, &auftrag);
        TAuftragHttpSender sender(auftrag);
        store.Attach(auftrag, sender);
        m_lab->control({{"fault", QJsonObject{{"server", 0}, {"kind", "http500"}, {"route", "upload"}}}});
        sender.Run();  // registered, then no file goes: the station stops here
        store.Flush();
        ASSERT_TRUE(sender.Failed());
        number = sender.AuftragNr();
        ASSERT_FALSE(number.isEmpty());
        ASSERT_TRUE(store.Record().Checkpoint);
    }
    m_lab->clearFaults();

    TFrmAuftragQueueDlg dlg;
    dlg.btnStartClick();
    WaitIdle(dlg);
    ASSERT_TRUE(Rows(dlg).contains("Auftrag " + number + " fortsetzen")) << Rows(dlg).join('\n').toStdString();
    ASSERT_EQ(dlg.UploadedCount(), 1);
    ASSERT_EQ(OrderRequests("prepare"), 1);

    ScratchDir printed;
    auto *printers = new TSimulatedPrinterService(printed.path());
    printers->QueueList = {{QStringLiteral("buero"), QStringLiteral("Büro"), true}};
    Services::SetPrinterService(std::unique_ptr<IPrinterService>(printers));
    TFrmReportPreview::SetHandler([&](TFrmReportPreview &preview) {
        preview.btnPrint->click();
        return preview.result();
    });
    dlg.findChild<QPushButton *>("btnPrint")->click();
    TFrmReportPreview::SetHandler(nullptr);
    ASSERT_EQ(printers->Jobs.size(), 1u);
    const QString job = printers->Jobs.front().File;
    Services::SetPrinterService(nullptr);
    QProcess pdftotext;
    pdftotext.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), job, QStringLiteral("-")});
    ASSERT_TRUE(pdftotext.waitForFinished(-1));
    const QString text = QString::fromUtf8(pdftotext.readAllStandardOutput());
    const QRegularExpression row(QStringLiteral("1\\s+%1\\s+%2").arg(id, number));
    EXPECT_TRUE(text.contains(row)) << row.pattern().toStdString() << "\n" << text.toStdString();
}

// Every answer to the "prepare" of the order's first run is lost: the lab
// registered it, the station never heard its number. The key of that
// registration is kept with the order, so the dealer's queue asks again under
// it and a lab that honours the key holds one registration.
TEST_P(QueueDlgTest, ARegistrationNeverHeardOfIsAskedForAgainUnderItsKey)
{
    TApplicationSettings::Instance().SystemSettings().HttpTimeout = 1500;
    const QString id = QueueOrder(3);
    QString key;
    {
        TAuftrag auftrag;
        TAuftragImporter importer;
        TAuftragArchivCrawler crawler(archiv());
        crawler.Find(id);
        ASSERT_FALSE(crawler.FileName.isEmpty());
        importer.Import(crawler.FileName, auftrag);
        TAuftragUploadStore store(archiv() + u'/');
        store.Adopt(id, &auftrag);
        TAuftragHttpSender sender(auftrag);
        store.Attach(auftrag, sender);
        m_lab->control({{"fault", QJsonObject{{"server", "all"}, {"kind", "hold"}, {"route", "order"},
                                              {"match", QJsonObject{{"mode", "prepare"}}}, {"seconds", 6.0}}}});
        sender.Run();
        store.Flush();
        ASSERT_TRUE(sender.Failed());
        ASSERT_TRUE(sender.AuftragNr().isEmpty());
        key = store.Record().RegistrationKey;
    }
    m_lab->clearFaults();
    // the station went down meanwhile: the record on disk is all there is
    const auto record = TAuftragUploadRecord::Load(TAuftragUploadRecord::FileName(archiv(), id));
    ASSERT_TRUE(record);
    EXPECT_FALSE(key.isEmpty());
    EXPECT_EQ(record->RegistrationKey, key);

    TFrmAuftragQueueDlg dlg;
    dlg.btnStartClick();
    WaitIdle(dlg);
    ASSERT_EQ(dlg.UploadedCount(), 1) << Rows(dlg).join('\n').toStdString();
    const QJsonObject orders =
        m_lab->control({{"order", QJsonObject{}}}).value("order").toObject().value("orders").toObject();
    EXPECT_EQ(orders.size(), 1) << "one registration at the lab";
    EXPECT_EQ(Rows(dlg).first(), QStringLiteral("Es ist 1 Auftrag in der Queue vorhanden."));
    EXPECT_EQ(Rows(dlg).last(), QStringLiteral("Es wurde 1 Auftrag übertragen"));
}

// The customer took an order back while its copy could not leave the queue:
// the copy is marked, the dealer reads that it is not sent, and it leaves the
// queue without a word to the lab.
TEST_P(QueueDlgTest, AWithdrawnCopyIsNeverSentAndTheDealerIsTold)
{
    const QString withdrawn = QueueOrder(4);
    TAuftragUploadRecord marked;
    marked.Withdrawn = true;
    marked.Save(TAuftragUploadRecord::FileName(archiv(), withdrawn));
    TFrmAuftragQueueDlg dlg;
    EXPECT_EQ(Rows(dlg).join('|').toStdString(), "Es ist 1 Auftrag in der Queue vorhanden.");
    dlg.btnStartClick();
    WaitIdle(dlg);
    EXPECT_TRUE(Rows(dlg).contains("Auftrag " + withdrawn
                                   + " wurde vom Kunden geändert oder gelöscht und wird nicht übertragen."))
        << Rows(dlg).join('\n').toStdString();
    EXPECT_EQ(dlg.UploadedCount(), 0);
    EXPECT_EQ(TAuftragQueue().GetCount(), 0);
    EXPECT_EQ(OrderRequests("prepare"), 0) << "the lab never hears of it";
    // and a later opening does not queue it again from its record
    TFrmAuftragQueueDlg again;
    EXPECT_EQ(TAuftragQueue().GetCount(), 0);
}

// While it lives, the permission bits bind this thread even when it runs as
// root: its right to override them is dropped (capabilities are a thread's
// own; the store's writer keeps its rights). Dropped() is false when the
// thread had that right and could not give it up.
class PermissionsBindThisThread
{
public:
    PermissionsBindThisThread()
    {
        if (::geteuid() != 0)
            return;  // the bits bind already
        if (::syscall(SYS_capget, &m_header, m_saved) != 0)
            return;
        __user_cap_data_struct dropped[2] = {m_saved[0], m_saved[1]};
        dropped[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_FOWNER));
        m_dropped = ::syscall(SYS_capset, &m_header, dropped) == 0;
        m_restore = m_dropped;
    }
    ~PermissionsBindThisThread()
    {
        if (m_restore)
            ::syscall(SYS_capset, &m_header, m_saved);
    }
    PermissionsBindThisThread(const PermissionsBindThisThread &) = delete;
    PermissionsBindThisThread &operator=(const PermissionsBindThisThread &) = delete;
    bool Dropped() const { return ::geteuid() != 0 || m_dropped; }

private:
    __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_saved[2] = {};
    bool m_dropped = false;
    bool m_restore = false;
};

// The customer took back an order whose queued copy cannot leave the queue
// (the queue's folder cannot be written): the copy is marked withdrawn where
// it lies and stays queued, the dealer's queue never sends it, tells the
// dealer, and takes it out.
TEST_F(QueueDlgHttpTest, ACopyThatCannotLeaveTheQueueIsMarkedAndNeverSent)
{
    const QString id = QueueOrder(4);
    TAuftrag auftrag;
    {
        TAuftragImporter importer;
        TAuftragArchivCrawler crawler(archiv());
        crawler.Find(id);
        ASSERT_FALSE(crawler.FileName.isEmpty());
        importer.Import(crawler.FileName, auftrag);
    }
    auftrag.ArchivId = id;
    TAuftragUploadStore store(archiv() + u'/');
    store.Adopt(id, &auftrag);
    const QByteArray queueFolder = QFile::encodeName(QFileInfo(TAuftragQueue::DefaultFileName()).absolutePath());
    struct stat before {};
    ASSERT_EQ(::stat(queueFolder.constData(), &before), 0);
    ASSERT_EQ(::chmod(queueFolder.constData(), 0555), 0);
    QString raised;
    {
        PermissionsBindThisThread bound;
        if (bound.Dropped()) {
            try {
                store.Withdraw(auftrag);
            } catch (const std::exception &e) {
                raised = QString::fromUtf8(e.what());
            }
        }
        ::chmod(queueFolder.constData(), before.st_mode & 07777);
        if (!bound.Dropped())
            GTEST_SKIP() << "this thread cannot give up its right to override permission bits";
    }
    EXPECT_FALSE(raised.isEmpty()) << "the queue could not be written, yet the withdrawal reported nothing";
    EXPECT_EQ(TAuftragQueue().Ids(), QStringList{id}) << "the copy stays queued";
    const std::optional<TAuftragUploadRecord> record = TAuftragUploadRecord::Load(TAuftragUploadRecord::FileName(archiv(), id));
    ASSERT_TRUE(record);
    EXPECT_TRUE(record->Withdrawn) << "the copy that stays queued is marked";

    TFrmAuftragQueueDlg dlg;
    dlg.btnStartClick();
    WaitIdle(dlg);
    EXPECT_TRUE(Rows(dlg).contains("Auftrag " + id + " wurde vom Kunden geändert oder gelöscht und wird nicht übertragen."))
        << Rows(dlg).join('\n').toStdString();
    EXPECT_EQ(dlg.UploadedCount(), 0);
    EXPECT_EQ(OrderRequests("prepare"), 0) << "the lab never hears of it";
    EXPECT_EQ(TAuftragQueue().GetCount(), 0);
}

TEST_F(QueueDlgHttpTest, AnFtpOrderWhosePasswordTheLabRenewedIsContinuedWithANewOne)
{
    TApplicationSettings::Instance().UserSettings().Internet().Protocol = ipFtp;
    QueueOrder(5);
    QueueOrder(6);
    // the second order's uploads break off (past the first order's four)
    m_lab->control({{"fault", QJsonObject{{"server", "ftp"}, {"kind", "drop"}, {"after_bytes", 100},
                                          {"skip", 4}, {"times", 4}}}});
    TFrmAuftragQueueDlg dlg;
    dlg.btnStartClick();
    WaitIdle(dlg);
    ASSERT_EQ(dlg.UploadedCount(), 1);
    m_lab->clearFaults();
    m_lab->control({{"ftp", QJsonObject{{"renew", QJsonArray{"100002"}}}}});

    dlg.btnStartClick();
    WaitIdle(dlg);
    EXPECT_TRUE(Rows(dlg).contains("Auftrag 100002 fortsetzen"));
    EXPECT_EQ(dlg.UploadedCount(), 2);
    EXPECT_EQ(TAuftragQueue().GetCount(), 0);
    int prepares = 0;
    for (const QJsonObject &r : m_lab->journalFor("order"))
        prepares += r.value("params").toObject().value("mode").toString() == "prepare";
    EXPECT_EQ(prepares, 2) << "the second order was not registered again";
    int fetches = 0;
    for (const QJsonObject &r : m_lab->journalFor("prepareftp")) {
        const QJsonObject params = r.value("params").toObject();
        fetches += params.value("order").toString() == "100002" && params.value("action").toString().isEmpty();
    }
    EXPECT_EQ(fetches, 2) << "the first password, then the renewed one";
}

} // namespace

namespace {

// What the resume record beside an archive tells the dialog.
TEST_P(QueueDlgTest, RecordsDecideWhatIsQueuedAndWhatOnlyLeavesTheQueue)
{
    // an archive whose record waits but whose id the queue lost
    const QString lost = QueueOrder(8);
    TAuftragQueue().Remove(lost);
    TAuftragUploadRecord waiting;
    waiting.Save(TAuftragUploadRecord::FileName(archiv(), lost));
    // an archive the lab finished before the station noted it
    const QString done = QueueOrder(9);
    TAuftragUploadRecord finished;
    finished.State = TAuftragUploadRecord::rsFinished;
    finished.Save(TAuftragUploadRecord::FileName(archiv(), done));
    // a record without its zip (the station died while archiving) is ignored
    QDir().mkpath(archiv() + "/20261214105900");
    waiting.Save(TAuftragUploadRecord::FileName(archiv(), "20261214105900"));

    TFrmAuftragQueueDlg dlg;
    EXPECT_EQ(TAuftragQueue().Ids(), (QStringList{done, lost}));
    dlg.btnStartClick();
    WaitIdle(dlg);
    EXPECT_TRUE(Rows(dlg).contains("Auftrag " + done + " wurde bereits übertragen.")) << Rows(dlg).join('\n').toStdString();
    EXPECT_EQ(dlg.UploadedCount(), 1);
    EXPECT_EQ(TAuftragQueue().GetCount(), 0);
    EXPECT_EQ(OrderRequests("prepare"), 1) << "the finished order is not sent again";
    EXPECT_EQ(TAuftragUploadRecord::Load(TAuftragUploadRecord::FileName(archiv(), lost))->State,
              TAuftragUploadRecord::rsFinished);
}

} // namespace

namespace {

// A damaged resume record is rebuilt from the archived order file and the order
// goes (anew); an archive that cannot be imported fails visibly and stays
// queued while the orders after it go. Nothing stops the queue.
TEST_P(QueueDlgTest, DamagedRecordsAreRebuiltAndABrokenArchiveDoesNotStopTheQueue)
{
    struct Case { const char *name; QByteArray record; bool zipBroken; bool goes; };
    const Case cases[] = {
        {"record not well-formed", "<uploadrecord state=\"sending\"", false, true},
        {"no record", "<?xml version=\"1.0\"?><sonstwas/>", false, true},
        {"checkpoint damaged", "<uploadrecord state=\"sending\"><sendercheckpoint stage=\"x\"/></uploadrecord>", false, true},
        {"archive damaged", QByteArray(), true, false},
        {"intact", QByteArray(), false, true},
    };
    QStringList ids;
    for (int i = 0; i < int(std::size(cases)); ++i) {
        const Case &c = cases[i];
        const QString id = QueueOrder(20 + i);
        ids << id;
        if (!c.record.isEmpty()) {
            QFile f(TAuftragUploadRecord::FileName(archiv(), id));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.record);
        }
        if (c.zipBroken) {
            QFile f(TAuftragArchiv::ZipPathOf(archiv(), id));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("PK\x03\x04 kein Archiv mehr");
        }
    }
    TFrmAuftragQueueDlg dlg;
    dlg.btnStartClick();
    WaitIdle(dlg);
    const QStringList rows = Rows(dlg);
    const QString all = rows.join('\n');
    for (int i = 0; i < int(std::size(cases)); ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.name);
        const QString record = TAuftragUploadRecord::FileName(archiv(), ids[i]);
        EXPECT_EQ(TAuftragQueue().Ids().contains(ids[i]), !c.goes);
        EXPECT_EQ(all.contains("Die Uploaddaten von Auftrag " + ids[i] + " waren beschädigt"), !c.record.isEmpty())
            << all.toStdString();
        if (!c.record.isEmpty()) {
            QFile kept(record + ".defect");
            ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
            EXPECT_EQ(kept.readAll(), c.record) << "the damaged record is kept as it was";
        }
        if (c.goes) {
            EXPECT_EQ(TAuftragUploadRecord::Load(record)->State, TAuftragUploadRecord::rsFinished);
        }
        if (c.zipBroken) {
            EXPECT_TRUE(all.contains("Auftrag " + ids[i] + " konnte nicht importiert werden")) << all.toStdString();
        }
    }
    EXPECT_EQ(dlg.UploadedCount(), 4);
    EXPECT_EQ(OrderRequests("prepare"), 4);
    EXPECT_EQ(TAuftragQueue().Ids(), QStringList{ids[3]});
    EXPECT_TRUE(m_errors.isEmpty()) << m_errors.join('\n').toStdString();
}

} // namespace

namespace {

// The dialog's keys: every mnemonic names one button, Alt+S and Return start,
// Alt+I closes.
TEST_F(QueueDlgHttpTest, EachShortcutNamesOneButtonAndReturnStarts)
{
    TFrmAuftragQueueDlg dlg;
    dlg.show();
    dlg.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
    QMap<QChar, QString> seen;
    for (QPushButton *b : dlg.findChildren<QPushButton *>()) {
        const qsizetype at = b->text().indexOf(u'&');
        if (at < 0 || at + 1 >= b->text().size())
            continue;
        const QChar key = b->text().at(at + 1).toLower();
        EXPECT_FALSE(seen.contains(key)) << b->objectName().toStdString() << " and " << seen.value(key).toStdString()
                                         << " share Alt+" << QString(key).toStdString();
        seen.insert(key, b->objectName());
    }
    auto *start = dlg.findChild<QPushButton *>("btnStart");
    auto *close = dlg.findChild<QPushButton *>("btnClose");
    QSignalSpy started(start, &QPushButton::clicked);
    QSignalSpy closed(close, &QPushButton::clicked);
    // a mnemonic clicks through the button's animated press
    QTest::keyClick(&dlg, Qt::Key_S, Qt::AltModifier);
    EXPECT_TRUE(WaitFor([&] { return started.count() == 1; }, 20000));
    EXPECT_EQ(closed.count(), 0);
    close->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(started.count(), 2);
    EXPECT_EQ(closed.count(), 0);
    QTest::keyClick(&dlg, Qt::Key_I, Qt::AltModifier);
    EXPECT_TRUE(WaitFor([&] { return closed.count() == 1; }, 20000));
    EXPECT_FALSE(dlg.isVisible());
}

// A lab that answers one byte at a time: after the quiet time the dialog says
// it waits for the server, Cancel stays available and ends the run; the order
// stays queued.
TEST_F(QueueDlgHttpTest, ASilentServerShowsTheWaitAndCancelEndsIt)
{
    const QString id = QueueOrder(30);
    m_lab->control({{"fault", QJsonObject{{"server", 0}, {"kind", "trickle"}, {"route", "order"}, {"seconds", 0.2}}}});
    TSimulatedTimers timers;
    TFrmAuftragQueueDlg dlg;
    dlg.btnStartClick();
    ASSERT_TRUE(WaitFor([&] { return !m_lab->journalFor("order").isEmpty(); }));
    QApplication::processEvents();
    EXPECT_FALSE(Rows(dlg).contains(TSenderQuietWatch::WaitText()));
    timers.Advance(TSenderQuietWatch::QuietMs - 100);
    EXPECT_FALSE(Rows(dlg).contains(TSenderQuietWatch::WaitText()));
    timers.Advance(100);
    EXPECT_EQ(Rows(dlg).last(), TSenderQuietWatch::WaitText());
    EXPECT_EQ(Rows(dlg).count(TSenderQuietWatch::WaitText()), 1);
    timers.Advance(TSenderQuietWatch::QuietMs);
    EXPECT_EQ(Rows(dlg).count(TSenderQuietWatch::WaitText()), 1) << "once per quiet spell";
    auto *cancel = dlg.findChild<QPushButton *>("btnCancel");
    ASSERT_TRUE(cancel->isEnabled());
    EXPECT_FALSE(dlg.findChild<QPushButton *>("btnStart")->isEnabled());
    cancel->click();
    WaitIdle(dlg);
    EXPECT_FALSE(dlg.IsUploading());
    EXPECT_EQ(dlg.UploadedCount(), 0);
    EXPECT_EQ(TAuftragQueue().Ids(), QStringList{id});
    m_lab->clearFaults();
}

// "Protokoll drucken" on a station whose printing fails: the preview stays
// open and the reason is on the screen.
TEST_F(QueueDlgHttpTest, ARefusedPrintIsShown)
{
    struct Case { const char *name; bool queue; QString failure; QString shown; };
    const Case cases[] = {
        {"no printer", false, QString(), QStringLiteral("Es ist kein Standarddrucker eingerichtet.")},
        {"printer refuses", true, QStringLiteral("Drucker buero ist offline"), QStringLiteral("Drucker buero ist offline")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir printed;
        auto *printers = new TSimulatedPrinterService(printed.path());
        if (c.queue)
            printers->QueueList = {{QStringLiteral("buero"), QStringLiteral("Büro"), true}};
        printers->Failure = c.failure;
        Services::SetPrinterService(std::unique_ptr<IPrinterService>(printers));
        m_messages.clear();
        bool stayed = false;
        TFrmReportPreview::SetHandler([&](TFrmReportPreview &preview) {
            preview.btnPrint->click();
            stayed = preview.result() != QDialog::Accepted;
            return preview.result();
        });
        TFrmAuftragQueueDlg dlg;
        dlg.btnPrintClick();
        EXPECT_TRUE(stayed);
        ASSERT_EQ(m_messages.size(), 1);
        EXPECT_TRUE(m_messages.front().startsWith(QStringLiteral("Der Druck ist fehlgeschlagen:")));
        EXPECT_TRUE(m_messages.front().contains(c.shown)) << m_messages.front().toStdString();
        EXPECT_TRUE(printers->Jobs.empty());
        Services::SetPrinterService(nullptr);
    }
}

} // namespace

INSTANTIATE_TEST_SUITE_P(Transport, QueueDlgTest, ::testing::Values(ipHttp, ipFtp),
                         [](const ::testing::TestParamInfo<TInternetUserSettingsProtocol> &info) {
                             return std::string(info.param == ipHttp ? "Http" : "Ftp");
                         });

}  // namespace tst_queuedlg
