// A station killed on its way to the lab. A child process (this program again,
// running the disabled test KillChild.DISABLED_Run) shows the upload screen or
// runs the queue dialog on a fixture order of four pictures; while the lab holds
// one reply the parent kills it with SIGKILL: after the registration, inside the
// second picture, during the order description, and after the lab finished the
// order. The lab then answers into the void, and a second child - the station
// started again - runs the queue dialog in the same home. The lab must hold one
// finished order with every picture equal to its source, one registration, no
// whole file twice, and the queue must be empty.
#include "demostation.h"

#include "app/kiosk/gui/ufraauftragfinishupload.h"
#include "business/printing/uprinterservice.h"
#include "business/records/uauftragqueue.h"
#include "business/settings/ukioskapplicationsettings.h"
#include "business/settings/ukioskusersettings.h"
#include "business/settings/usystemsettings.h"
#include "business/settings/uusersettings.h"
#include "business/transfer/uauftraguploadstore.h"
#include "gui/transfer/ufrmauftragqueuedlg.h"
#include "gui/ufrastatusgrid.h"
#include "lab/labprocess.h"
#include "system/uexceptionhandler.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QPushButton>
#include <QThread>

#include <cstdio>

namespace tst_uploadkill {

using namespace pelvaro;
using namespace pelvaro::test;

namespace {

constexpr int kPictures = 4;
const char *const kRoutes[] = {"order", "check", "upload", "prepareftp", "bon"};

// ---------------------------------------------------------------------------
// The child: the station in the shared home, pointed at the parent's lab.

class KillChild : public DemoStationTest
{
protected:
    void SetUp() override
    {
        DemoStationTest::SetUp();
        m_shared = qEnvironmentVariable("PELVARO_KILL_DIR");
        if (m_shared.isEmpty()) {
            GTEST_SKIP() << "runs only as the child of the kill tests";
        }
        // the same home for the killed station and the one started again
        m_env.push_back(std::make_unique<EnvGuard>("XDG_DATA_HOME", m_shared + QStringLiteral("/data")));
        m_env.push_back(std::make_unique<EnvGuard>("PELVARO_LOCK_DIR", m_shared + QStringLiteral("/locks")));
        m_env.push_back(std::make_unique<EnvGuard>("PELVARO_REGISTRY_FILE", m_shared + QStringLiteral("/registry.ini")));
        start(1024, 768);
        const QJsonObject lab = QJsonDocument::fromJson(qgetenv("PELVARO_KILL_LAB")).object();
        TApplicationSettings &settings = TApplicationSettings::Instance();
        TSystemSettings &system = settings.SystemSettings();
        TSystemSettingsServer server;
        server.Host = lab.value("host").toString();
        server.Id = 1;
        server.FtpPort = lab.value("ftpPort").toInt();
        system.Servers = {server};
        const QJsonObject routes = lab.value("routes").toObject();
        system.Urls().Order = routes.value("order").toString();
        system.Urls().Check = routes.value("check").toString();
        system.Urls().Upload = routes.value("upload").toString();
        system.Urls().PrepareFtp = routes.value("prepareftp").toString();
        system.Urls().Bon = routes.value("bon").toString();
        // the parent kills while the lab holds a reply: no time-out may come first
        system.HttpTimeout = 60000;
        TInternetUserSettings &internet = settings.UserSettings().Internet();
        internet.Protocol = qEnvironmentVariable("PELVARO_KILL_PROTOCOL") == QLatin1String("ftp") ? ipFtp : ipHttp;
        internet.ImageUploadOptimization = false;
        internet.UploadVerification = 2;
        auto &user = dynamic_cast<TKioskUserSettings &>(settings.UserSettings());
        user.Archiv.Directory = m_shared + QStringLiteral("/archiv");
        user.Archiv.Active = true;
        user.Auftragsbestaetigung.Copies = 1;
        auto printers = std::make_unique<TSimulatedPrinterService>(m_shared + QStringLiteral("/jobs"));
        printers->QueueList = {{"Buero", "Büro", true}};
        Services::SetPrinterService(std::move(printers));
        SetErrorDialogShower([](const QString &text, const std::exception *e, int, bool) {
            Print(QStringLiteral("ERROR: ") + text + (e ? QString::fromUtf8(e->what()) : QString()));
        });
    }
    void TearDown() override
    {
        SetErrorDialogShower(nullptr);
        Services::SetPrinterService(nullptr);
        DemoStationTest::TearDown();
    }

    static void Print(const QString &line)
    {
        std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stdout);
        std::fflush(stdout);
    }

    // The fixture order: the parent's pictures, one 10x15 print each.
    void MakeOrder(TAuftrag &auftrag) const
    {
        for (int i = 1; i <= kPictures; ++i) {
            auto line = std::make_unique<TAuftragPositionBild>();
            line->Anzahl = 1;
            line->Directory = m_shared + QStringLiteral("/bilder/");
            line->Filename = QStringLiteral("%1-bild.jpg").arg(i);
            line->Breite = 10;
            line->Hoehe = 15;
            line->CalcMd5();
            auftrag.AddPosition(std::move(line));
        }
    }

    // Runs events until the parent kills this process.
    static void AwaitKill()
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 120000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        ADD_FAILURE() << "the parent did not kill the station";
    }

    QString m_shared;
};

TEST_F(KillChild, DISABLED_Run)
{
    const QString run = qEnvironmentVariable("PELVARO_KILL_RUN");
    if (run == QLatin1String("upload")) {
        TAuftrag auftrag;
        MakeOrder(auftrag);
        TFraAuftragFinishUploadKiosk page;
        page.resize(1366, 768);
        page.LoadSkin();
        page.SetAuftrag(&auftrag);
        page.show();
        page.ShowTask();
        AwaitKill();
    } else if (run == QLatin1String("queue-first")) {
        TAuftrag auftrag;
        MakeOrder(auftrag);
        TAuftragUploadStore(m_shared + QStringLiteral("/archiv")).Store(auftrag, true);
        TFrmAuftragQueueDlg dlg;
        dlg.btnStartClick();
        AwaitKill();
    } else {
        // the station started again: the dealer runs the queue
        TFrmAuftragQueueDlg dlg;
        dlg.btnStartClick();
        QElapsedTimer t;
        t.start();
        auto *start = dlg.findChild<QPushButton *>(QStringLiteral("btnStart"));
        while (t.elapsed() < 60000 && !(start->isEnabled() && !dlg.IsUploading()))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        for (int i = 0; i < dlg.Status()->RowCount(); ++i)
            Print(QStringLiteral("ROW%1: ").arg(dlg.Status()->RowAt(i).status == 1 ? QStringLiteral("!") : QString())
                  + dlg.Status()->RowAt(i).beschreibung);
        Print(QStringLiteral("QUEUE: %1").arg(TAuftragQueue().GetCount()));
    }
}

// ---------------------------------------------------------------------------
// The parent.

enum class Point { Registered, InFile, Description, Finished };

struct KillCase
{
    const char *name;
    const char *run;       // what the killed station does: "upload" or "queue-first"
    const char *protocol;  // "http" or "ftp"
    Point point;
};

void PrintTo(const KillCase &c, std::ostream *os)
{
    *os << c.name;
}

class UploadKill : public ::testing::TestWithParam<KillCase>
{
protected:
    void SetUp() override
    {
        LabOptions options;
        options.servers = 1;
        options.keysFile = programDir() + QStringLiteral("/keys.ini");
        m_lab = std::make_unique<LabProcess>(options);
        m_lab->start();
        for (int i = 1; i <= kPictures; ++i) {
            // a few hundred KB of noise each, so a transfer is not over at once
            QImage image(400, 300, QImage::Format_RGB32);
            quint32 x = 2463534242u + quint32(i);
            for (int y = 0; y < image.height(); ++y)
                for (int c = 0; c < image.width(); ++c) {
                    x ^= x << 13;
                    x ^= x >> 17;
                    x ^= x << 5;
                    image.setPixel(c, y, x);
                }
            QDir().mkpath(m_dir.file(QStringLiteral("bilder")));
            ASSERT_TRUE(image.save(Picture(i), "JPEG", 100));
        }
    }

    QString Picture(int i) const { return m_dir.file(QStringLiteral("bilder/%1-bild.jpg").arg(i)); }

    std::unique_ptr<QProcess> Child(const QString &run) const
    {
        auto child = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PELVARO_KILL_DIR"), m_dir.path());
        env.insert(QStringLiteral("PELVARO_KILL_RUN"), run);
        env.insert(QStringLiteral("PELVARO_KILL_PROTOCOL"), QString::fromLatin1(GetParam().protocol));
        QJsonObject routes;
        for (const char *r : kRoutes)
            routes.insert(QString::fromLatin1(r), m_lab->routePath(QString::fromLatin1(r)));
        const QJsonObject lab{{"host", m_lab->host(0)}, {"ftpPort", int(m_lab->ftpPort())}, {"routes", routes}};
        env.insert(QStringLiteral("PELVARO_KILL_LAB"), QString::fromUtf8(QJsonDocument(lab).toJson(QJsonDocument::Compact)));
        child->setProcessEnvironment(env);
        child->setProcessChannelMode(QProcess::MergedChannels);
        child->start(QCoreApplication::applicationFilePath(),
                     {QStringLiteral("--gtest_filter=KillChild.DISABLED_Run"), QStringLiteral("--gtest_also_run_disabled_tests")});
        return child;
    }

    // The fault that holds the reply at the case's point.
    QJsonObject Hold() const
    {
        const bool ftp = QLatin1String(GetParam().protocol) == QLatin1String("ftp");
        QJsonObject fault{{"kind", "hold"}, {"seconds", 300}, {"server", 0}};
        switch (GetParam().point) {
        case Point::Registered:
            fault.insert("route", "order");
            fault.insert("match", QJsonObject{{"mode", "start"}});
            break;
        case Point::InFile:  // the second picture arrives whole, its answer never
            if (ftp)
                fault.insert("server", "ftp");
            else
                fault.insert("route", "upload");
            fault.insert("skip", 1);
            break;
        case Point::Description:  // after the pictures (and, over HTTP, the check)
            if (ftp)
                fault.insert("server", "ftp");
            else
                fault.insert("route", "upload");
            fault.insert("skip", ftp ? kPictures : kPictures + 1);
            break;
        case Point::Finished:
            fault.insert("route", "order");
            fault.insert("match", QJsonObject{{"mode", "finish"}});
            break;
        }
        return fault;
    }

    bool Held()
    {
        for (const QJsonValue &v : m_lab->journal()) {
            const QJsonObject e = v.toObject();
            if (e.value("held").toBool() || e.value("method").toString() == QLatin1String("FTP-HELD"))
                return true;
        }
        return false;
    }

    int OrderRequests(const QString &mode)
    {
        int n = 0;
        for (const QJsonObject &r : m_lab->journalFor(QStringLiteral("order")))
            n += r.value("params").toObject().value("mode").toString() == mode;
        return n;
    }

    // How often each file arrived whole at the lab, by its name there.
    QMap<QString, int> Arrivals()
    {
        QMap<QString, int> names;
        for (const QJsonValue &v : m_lab->journal()) {
            const QJsonObject e = v.toObject();
            if (e.value("method").toString() == QLatin1String("FTP-RECEIVED"))
                ++names[e.value("path").toString()];
            else if (e.contains("stored"))
                ++names[e.value("stored").toObject().value("name").toString()];
        }
        return names;
    }

    ScratchDir m_dir;
    std::unique_ptr<LabProcess> m_lab;
};

TEST_P(UploadKill, AfterARestartTheLabHoldsTheOrderOnceAndWhole)
{
    const KillCase &c = GetParam();
    m_lab->control({{"fault", Hold()}});

    std::unique_ptr<QProcess> killed = Child(QString::fromLatin1(c.run));
    QElapsedTimer t;
    t.start();
    while (!Held() && killed->state() != QProcess::NotRunning && t.elapsed() < 60000)
        QThread::msleep(10);
    ASSERT_TRUE(Held()) << "the lab never held the reply\n" << killed->readAll().toStdString();
    killed->kill();  // SIGKILL
    ASSERT_TRUE(killed->waitForFinished(-1));
    // the lab answers the dead station
    m_lab->clearFaults();

    std::unique_ptr<QProcess> again = Child(QStringLiteral("queue"));
    ASSERT_TRUE(again->waitForFinished(-1));
    const QString output = QString::fromUtf8(again->readAll());
    SCOPED_TRACE(output.toStdString());
    EXPECT_TRUE(output.contains(QStringLiteral("\nQUEUE: 0\n")));
    EXPECT_TRUE(output.contains(QStringLiteral("ROW: Es wurde 1 Auftrag übertragen")));
    EXPECT_FALSE(output.contains(QStringLiteral("ROW!:")));
    EXPECT_FALSE(output.contains(QStringLiteral("ERROR:")));

    const QJsonObject orders =
        m_lab->control({{"order", QJsonObject{}}}).value("order").toObject().value("orders").toObject();
    ASSERT_EQ(orders.size(), 1) << QJsonDocument(orders).toJson().toStdString();
    const QString nr = orders.keys().first();
    EXPECT_EQ(orders.value(nr).toObject().value("state").toString(), "finished");
    EXPECT_EQ(OrderRequests("prepare"), 1);
    EXPECT_EQ(OrderRequests("cancel"), 0);
    // the order server cannot be asked whether it finished an order: a finish
    // whose answer was lost is asked for once more (the lab keeps one order)
    EXPECT_EQ(OrderRequests("finish"), c.point == Point::Finished ? 2 : 1);

    const QString folder = m_lab->ftpRoot() + QLatin1Char('/') + nr;
    for (int i = 1; i <= kPictures; ++i) {
        const QString there = folder + QStringLiteral("/%1-bild.jpg").arg(i);
        EXPECT_EQ(QProcess::execute(QStringLiteral("cmp"), {QStringLiteral("-s"), Picture(i), there}), 0)
            << there.toStdString();
    }
    EXPECT_TRUE(QFileInfo::exists(folder + QLatin1Char('/') + nr + QStringLiteral(".dsc")));
    const QMap<QString, int> arrivals = Arrivals();
    for (auto it = arrivals.begin(); it != arrivals.end(); ++it)
        EXPECT_EQ(it.value(), 1) << it.key().toStdString() << " arrived more than once";
}

const KillCase kCases[] = {
    {"UploadHttpRegistered", "upload", "http", Point::Registered},
    {"UploadHttpInFile", "upload", "http", Point::InFile},
    {"UploadHttpDescription", "upload", "http", Point::Description},
    {"UploadHttpFinished", "upload", "http", Point::Finished},
    {"UploadFtpRegistered", "upload", "ftp", Point::Registered},
    {"UploadFtpInFile", "upload", "ftp", Point::InFile},
    {"UploadFtpDescription", "upload", "ftp", Point::Description},
    {"UploadFtpFinished", "upload", "ftp", Point::Finished},
    {"QueueHttpInFile", "queue-first", "http", Point::InFile},
    {"QueueHttpFinished", "queue-first", "http", Point::Finished},
    {"QueueFtpRegistered", "queue-first", "ftp", Point::Registered},
    {"QueueFtpDescription", "queue-first", "ftp", Point::Description},
};

INSTANTIATE_TEST_SUITE_P(Points, UploadKill, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<KillCase> &info) { return std::string(info.param.name); });

} // namespace

}  // namespace tst_uploadkill
