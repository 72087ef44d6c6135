// The queue upload dialog on the demo installation against the test lab, over
// HTTP and FTP: queued orders go one after another without a click, a missing
// archive is skipped and stays queued, a failed order stops the loop and Start
// continues it, and the upload protocol lists what went.
#include "labstation.h"

#include "business/order/uauftrag.h"
#include "business/order/uauftragpositionbild.h"
#include "business/records/uauftragexporter.h"
#include "business/records/uauftragqueue.h"
#include "business/settings/ukioskusersettings.h"
#include "business/settings/usystemsettings.h"
#include "business/settings/uusersettings.h"
#include "business/transfer/uauftraguploadrecord.h"
#include "gui/transfer/ufrmauftragqueuedlg.h"
#include "gui/ufrastatusgrid.h"
#include "lab/labprocess.h"
#include "system/platform/uopenurl.h"
#include "system/uexceptionhandler.h"

#include <QElapsedTimer>
#include <QImage>
#include <QJsonObject>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>

using namespace pelvaro;
using namespace pelvaro::test;

namespace {

class QueueDlgTest : public LabStationTest, public ::testing::WithParamInterface<TInternetUserSettingsProtocol>
{
protected:
    void SetUp() override
    {
        LabStationTest::SetUp();
        TApplicationSettings::Instance().UserSettings().Internet().Protocol = GetParam();
    }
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

    dlg.findChild<QPushButton *>("btnPrint")->click();
    ASSERT_EQ(m_opened, QStringList{dlg.ProtocolFile()});
    QProcess pdftotext;
    pdftotext.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), dlg.ProtocolFile(), QStringLiteral("-")});
    ASSERT_TRUE(pdftotext.waitForFinished(20000));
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

INSTANTIATE_TEST_SUITE_P(Transport, QueueDlgTest, ::testing::Values(ipHttp, ipFtp),
                         [](const ::testing::TestParamInfo<TInternetUserSettingsProtocol> &info) {
                             return std::string(info.param == ipHttp ? "Http" : "Ftp");
                         });
