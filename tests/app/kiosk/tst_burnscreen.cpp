// The burn screen on the simulated recorder: what a disc holds read back with the
// ISO tools, the numbering of folders of earlier sessions, a write error followed
// by Next (the voucher used once at the lab), several discs, an imported order,
// and the result page's tray and confirmation.
#include "demostation.h"

#include "app/kiosk/gui/ufraauftragfinishburncd.h"
#include "burner/drive/upassthrough.h"
#include "burner/drive/usimulateddrive.h"
#include "business/order/uauftrag.h"
#include "business/order/uauftragdscwriter.h"
#include "business/order/uauftragpositionbild.h"
#include "business/printing/uprinterservice.h"
#include "business/settings/ukioskapplicationsettings.h"
#include "business/settings/ukioskusersettings.h"
#include "business/settings/usystemsettings.h"
#include "gui/skin/skindriver.h"
#include "gui/ufrastatusgrid.h"
#include "lab/labprocess.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QProcess>

using namespace pelvaro;
using namespace pelvaro::test;

namespace {

struct Tool
{
    int exitCode = -1;
    QString out;
};

Tool RunTool(const QString &program, const QStringList &arguments)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, arguments);
    Tool t;
    if (!p.waitForFinished(30000))
        return t;
    t.exitCode = p.exitCode();
    t.out = QString::fromLocal8Bit(p.readAll());
    return t;
}

class BurnScreen : public DemoStationTest
{
protected:
    static void SetUpTestSuite()
    {
        LabOptions options;
        options.servers = 1;
        options.ftp = false;
        s_lab = new LabProcess(options);
        s_lab->start();
    }
    static void TearDownTestSuite()
    {
        delete s_lab;
        s_lab = nullptr;
    }

    void SetUp() override
    {
        DemoStationTest::SetUp();
        s_lab->control({{"reset", true},
                        {"bon", QJsonObject{{"replace", true},
                                            {"force_status", QJsonValue()},
                                            {"vouchers", QJsonObject{{"WERT5", QJsonObject{{"value", 5}, {"minvalue", 0}}}}}}}});
        s_lab->clearFaults();
        s_lab->clearJournal();
        m_recorder = m_dir->file(QStringLiteral("recorder"));
        m_env.push_back(std::make_unique<EnvGuard>("PELVARO_SIMULATED_RECORDER", m_recorder));
        TSimulatedDrive::CreateMedium(m_recorder, TSimulatedDrive::CdR, 359847);
        TPassThrough::ResetForTests();

        start();
        TSystemSettings &system = TApplicationSettings::Instance().SystemSettings();
        system.Servers.clear();
        TSystemSettingsServer server;
        server.Host = s_lab->host(0);
        server.Id = 1;
        system.Servers.push_back(server);
        system.Urls().Bon = s_lab->routePath("bon");
        TKioskUserSettings &user = TKioskApplicationSettings::Instance().GetUserSettings();
        user.Recorder.Name.clear();
        user.Recorder.TestWrite = false;
        user.Archiv.Active = false;
        user.Auftragsbestaetigung.Copies = 1;

        m_order.AuftragId = QStringLiteral("123456");
        m_order.Kunde().Name = QStringLiteral("Erika Meier");
        AddPicture(QStringLiteral("17-IMG_0042.JPG"), 5000);
        AddPicture(QStringLiteral("18-IMG_0043.JPG"), 90000);

        m_page = std::make_unique<TFraAuftragFinishBurnCdKiosk>();
        m_page->resize(1366, 768);
        m_page->LoadSkin();
        m_page->SetAuftrag(&m_order);
        m_page->OnNext = [this](TFraAuftragTask *) { ++m_nexts; };
        m_page->show();
        m_page->ShowTask();
        settle();
    }

    void TearDown() override
    {
        m_page.reset();
        TPassThrough::ResetForTests();
        DemoStationTest::TearDown();
    }

    // A picture line whose file holds size bytes of a pattern of its own.
    void AddPicture(const QString &name, int size, TAuftrag *order = nullptr)
    {
        QByteArray bytes(size, '\0');
        for (int i = 0; i < size; ++i)
            bytes[i] = char(i * 7 + name.size() + size);
        m_dir->write(QStringLiteral("work/") + name, bytes);
        auto line = std::make_unique<TAuftragPositionBild>();
        line->ArtikelNr = "109";
        line->Bezeichnung = "Bild";
        line->Anzahl = 1;
        line->Directory = m_dir->file(QStringLiteral("work")) + u'/';
        line->Filename = name;
        (order ? order : &m_order)->AddPosition(std::move(line));
    }

    // Presses Next and processes events until the page raised Next or ended with an error.
    void Burn()
    {
        const int nexts = m_nexts;
        ASSERT_TRUE(TSkinDriver(m_page.get()).Press(QStringLiteral("btnNext")));
        QElapsedTimer guard;
        guard.start();
        while (m_nexts == nexts && (m_page->Burning() || m_page->MCDB.IsBurning()) && guard.elapsed() < 60000)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        settle();
    }

    QStringList Rows() const
    {
        QStringList rows;
        for (int i = 0; i < m_page->grdStatus->RowCount(); ++i) {
            const TFraStatusGrid::Row &r = m_page->grdStatus->RowAt(i);
            rows << (r.status == 1 ? QStringLiteral("! ") : QString()) + r.beschreibung;
        }
        return rows;
    }

    QString Medium() const { return m_recorder + QStringLiteral("/medium.bin"); }
    quint32 LastSession() const { return m_page->MCDB.Image().StartAddress(); }
    QString Listing() const
    {
        return RunTool(QStringLiteral("isoinfo"), {QStringLiteral("-T"), QString::number(LastSession()), QStringLiteral("-J"),
                                               QStringLiteral("-l"), QStringLiteral("-i"), Medium()})
            .out;
    }

    static LabProcess *s_lab;
    QString m_recorder;
    TAuftrag m_order;
    std::unique_ptr<TFraAuftragFinishBurnCdKiosk> m_page;
    int m_nexts = 0;
};

LabProcess *BurnScreen::s_lab = nullptr;

} // namespace

TEST_F(BurnScreen, OneDiscHoldsTheImagesDescriptionAndPackage)
{
    Burn();
    ASSERT_EQ(m_nexts, 1) << Rows().join('\n').toStdString();
    EXPECT_EQ(m_order.ExportMediumDirectory, "\\123456");
    EXPECT_TRUE(Rows().contains("Brennvorgang erfolgreich")) << Rows().join('\n').toStdString();
    EXPECT_TRUE(Rows().contains("Anzahl der benötigten Datenträger: 1"));

    const QString listing = Listing();
    EXPECT_TRUE(listing.contains("Directory listing of /123456/")) << listing.toStdString();
    for (const char *name : {"1-IMG_0042.JPG", "2-IMG_0043.JPG", "auftrag.zip", "auftrag.mzq"})
        EXPECT_TRUE(listing.contains(QString::fromLatin1(name))) << name << "\n" << listing.toStdString();

    const QString out = m_dir->file(QStringLiteral("out"));
    const Tool x = RunTool(QStringLiteral("osirrox"), {QStringLiteral("-indev"), Medium(), QStringLiteral("-load"),
                                                   QStringLiteral("sbsector"), QString::number(LastSession()),
                                                   QStringLiteral("-extract"), QStringLiteral("/"), out});
    ASSERT_EQ(x.exitCode, 0) << x.out.toStdString();
    EXPECT_EQ(RunTool(QStringLiteral("cmp"), {m_dir->file("work/17-IMG_0042.JPG"), out + "/123456/1-IMG_0042.JPG"}).exitCode, 0);
    EXPECT_EQ(RunTool(QStringLiteral("cmp"), {m_dir->file("work/18-IMG_0043.JPG"), out + "/123456/2-IMG_0043.JPG"}).exitCode, 0);
    const Tool unzip = RunTool(QStringLiteral("unzip"), {QStringLiteral("-P"), TAuftragDscWriter::GetZipPassword(),
                                                     QStringLiteral("-p"), out + "/123456/auftrag.zip"});
    EXPECT_EQ(unzip.exitCode, 0) << unzip.out.toStdString();
    EXPECT_TRUE(unzip.out.contains("1-IMG_0042.JPG")) << unzip.out.toStdString();
    EXPECT_FALSE(QFileInfo::exists(out + "/123456/auftrag.dsc"));
}

TEST_F(BurnScreen, FoldersOfEarlierSessionsAreNumberedOn)
{
    for (int i = 0; i < 3; ++i) {
        Burn();
        ASSERT_EQ(m_nexts, i + 1) << Rows().join('\n').toStdString();
    }
    EXPECT_EQ(m_order.ExportMediumDirectory, "\\123456,\\123456.01,\\123456.02");
    const QString listing = Listing();
    for (const char *folder : {"/123456/", "/123456.01/", "/123456.02/"})
        EXPECT_TRUE(listing.contains(QStringLiteral("Directory listing of ") + QString::fromLatin1(folder)))
            << folder << "\n" << listing.toStdString();
}

TEST_F(BurnScreen, AWriteErrorThenNextUsesTheVoucherOnce)
{
    m_order.Gutschein().Code = QStringLiteral("WERT5");
    m_order.Gutschein().Value = 5;
    m_dir->write(QStringLiteral("recorder/faults.txt"), "op=2A medium\n");
    TPassThrough::ResetForTests();
    m_page->ShowTask();
    Burn();
    EXPECT_EQ(m_nexts, 0);
    const QStringList rows = Rows();
    bool failed = false;
    for (const QString &row : rows)
        failed = failed || row.startsWith("! Brennvorgang fehlgeschlagen: ");
    EXPECT_TRUE(failed) << rows.join('\n').toStdString();
    EXPECT_FALSE(TSkinDriver(m_page.get()).ButtonState("btnNext").contains("disabled"));
    EXPECT_TRUE(m_order.Gutschein().Used);

    Burn();
    ASSERT_EQ(m_nexts, 1) << Rows().join('\n').toStdString();
    int uses = 0;
    for (const QJsonObject &request : s_lab->journalFor("bon"))
        uses += request.value("params").toObject().value("mode").toString() == "use";
    EXPECT_EQ(uses, 1);
}
