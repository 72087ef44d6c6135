// The queue upload dialog on the demo installation against the test lab: queued
// orders go one after another without a click, a missing archive is skipped and
// stays queued, a failed order stops the loop and Start continues it, and the
// upload protocol lists what went.
#include "demostation.h"

#include "business/order/uauftrag.h"
#include "business/order/uauftragpositionbild.h"
#include "business/records/uauftragexporter.h"
#include "business/records/uauftragqueue.h"
#include "business/settings/ukioskusersettings.h"
#include "business/settings/usystemsettings.h"
#include "business/settings/uusersettings.h"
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

class QueueDlgTest : public DemoStationTest
{
protected:
    void SetUp() override
    {
        DemoStationTest::SetUp();
        start(1024, 768);
        LabOptions options;
        options.servers = 1;
        options.keysFile = programDir() + QStringLiteral("/keys.ini");
        m_lab = std::make_unique<LabProcess>(options);
        m_lab->start();
        TApplicationSettings &settings = TApplicationSettings::Instance();
        TSystemSettings &system = settings.SystemSettings();
        TSystemSettingsServer server;
        server.Host = m_lab->host(0);
        server.Id = 1;
        server.FtpPort = m_lab->ftpPort();
        system.Servers = {server};
        for (auto [field, route] : {std::pair{&TSystemSettingsUrls::Order, "order"}, {&TSystemSettingsUrls::Check, "check"},
                                    {&TSystemSettingsUrls::Upload, "upload"}, {&TSystemSettingsUrls::PrepareFtp, "prepareftp"}})
            system.Urls().*field = m_lab->routePath(QString::fromLatin1(route));
        system.HttpTimeout = 3000;
        settings.UserSettings().Internet().Protocol = ipHttp;
        settings.UserSettings().Internet().ImageUploadOptimization = false;
        auto &user = dynamic_cast<TKioskUserSettings &>(settings.UserSettings());
        user.Archiv.Directory = m_dir->file(QStringLiteral("archiv"));
        SetErrorDialogShower([this](const QString &text, const std::exception *e, int, bool) {
            m_errors << text + (e ? QString::fromUtf8(e->what()) : QString());
        });
        TOpenUrl::SetOpener([this](const QUrl &url) {
            m_opened << url.toLocalFile();
            return true;
        });
    }
    void TearDown() override
    {
        SetErrorDialogShower(nullptr);
        TOpenUrl::SetOpener(nullptr);
        m_lab.reset();
        DemoStationTest::TearDown();
    }
    // Archives an order of two images at the given minute and queues it.
    QString QueueOrder(int minute)
    {
        Services::SetClock([minute] { return QDateTime(QDate(2026, 12, 14), QTime(10, minute, 0)); });
        TAuftrag auftrag;
        for (int i = 0; i < 2; ++i) {
            const QString dir = m_dir->file(QStringLiteral("bilder%1").arg(minute));
            QDir().mkpath(dir);
            const QString name = QStringLiteral("%1-bild.jpg").arg(i + 1);
            QImage image(60 + minute, 40 + i, QImage::Format_RGB32);
            image.fill(QColor(minute * 10 % 255, i * 80, 30));
            image.save(dir + '/' + name, "JPEG");
            auto line = std::make_unique<TAuftragPositionBild>();
            line->Anzahl = 1;
            line->Directory = dir + '/';
            line->Filename = name;
            line->Breite = 10;
            line->Hoehe = 15;
            line->CalcMd5();
            auftrag.AddPosition(std::move(line));
        }
        TAuftragExporter exporter;
        exporter.Export(auftrag, m_dir->file(QStringLiteral("archiv")), true);
        TAuftragQueue().Add(auftrag.ArchivId);
        Services::SetClock(nullptr);
        return auftrag.ArchivId;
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

    std::unique_ptr<LabProcess> m_lab;
    QStringList m_errors;
    QStringList m_opened;
};

TEST_F(QueueDlgTest, ThreeOrdersGoWithoutAClickAndTheProtocolListsThem)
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

TEST_F(QueueDlgTest, AMissingArchiveStaysQueuedAndTheNextOrderGoes)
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

TEST_F(QueueDlgTest, AFailedOrderStaysAtTheHeadAndStartContinuesIt)
{
    QueueOrder(5);
    const QString second = QueueOrder(6);
    QueueOrder(7);
    m_lab->control({{"fault", QJsonObject{{"server", 0}, {"kind", "http500"}, {"route", "upload"},
                                          {"match", QJsonObject{{"id", "100002"}}}}}});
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
