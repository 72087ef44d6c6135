// The burn screen on the simulated recorder: what a disc holds read back with the
// ISO tools, the numbering of folders of earlier sessions, a write error followed
// by Next (the voucher used once at the lab), three discs, Cancel at the insert
// prompt, a data-disc order, an imported order, the simulation, archiving after
// the last disc, and the result page's confirmation and tray.
#include "demostation.h"

#include "app/kiosk/gui/ufraauftragfinishburncd.h"
#include "burner/drive/upassthrough.h"
#include "burner/drive/usimulateddrive.h"
#include "business/order/uauftrag.h"
#include "business/order/uauftragdscwriter.h"
#include "business/order/uauftragpositionbild.h"
#include "business/records/uauftragarchiv.h"
#include "business/printing/uprinterservice.h"
#include "business/settings/ukioskapplicationsettings.h"
#include "business/settings/ukioskusersettings.h"
#include "business/settings/usystemsettings.h"
#include "gui/skin/skindriver.h"
#include "gui/ufrastatusgrid.h"
#include "business/voucherlab.h"
#include "system/uplatform.h"
#include "system/utimerservice.h"
#include "gui/printing/uprintwithretry.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QProcess>

namespace tst_burnscreen {

using namespace pelvaro;
using namespace pelvaro::test;

// The result of one run of an external command. The exit code starts at -1, so a tool that never
// started can't be taken for one that returned 0.
struct Tool
{
    int exitCode = -1;
    QString out;
};

// Runs a command to its end and hands back its exit code and text. Error output is merged into the
// normal output, so that a failed expectation which prints `out` also shows what the tool
// complained about.
Tool RunTool(const QString &program, const QStringList &arguments)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, arguments);
    Tool t;
    // There is no time limit, so a tool that hangs holds up the whole test run. When the program
    // can't be started the wait returns false, and the caller gets exit code -1 and empty text.
    if (!p.waitForFinished(-1))
        return t;
    t.exitCode = p.exitCode();
    t.out = QString::fromLocal8Bit(p.readAll());
    return t;
}

// Drives the burn page against a recorder that lives in the scratch folder. Each test gets a fresh
// medium, an order of two small pictures and a page already shown. A test therefore changes
// settings, order or medium first, calls ShowTask() again where the page has to take up the
// change, and then calls Burn() and looks at the rows, the order and the medium.
class BurnScreen : public DemoStationTest
{
protected:
    // The voucher server is started once for the whole suite; SetUp renews what it offers for each
    // test.
    static void SetUpTestSuite() { VoucherLab::Start(1); }
    static void TearDownTestSuite() { VoucherLab::Stop(); }

    // The order of steps matters: the recorder's path is in the environment and a medium exists
    // before the pass-through is reset and the station starts, and the order is filled before the
    // page is given it.
    void SetUp() override
    {
        DemoStationTest::SetUp();
        VoucherLab::Offer({{"WERT5", QJsonObject{{"value", 5}, {"minvalue", 0}}}});
        m_recorder = m_dir->file(QStringLiteral("recorder"));
        m_env.push_back(std::make_unique<EnvGuard>("PELVARO_SIMULATED_RECORDER", m_recorder));
        // 359,847 blocks of 2,048 bytes are about 737 MB, so the 95,000 bytes of the two pictures
        // fit on one disc with room for several sessions. ThreeDiscs swaps in a far smaller
        // medium.
        TSimulatedDrive::CreateMedium(m_recorder, TSimulatedDrive::CdR, 359847);
        TPassThrough::ResetForTests();
        // Waits through the service return at once, so the tests don't spend real time on them.
        // TearDown puts the default back.
        Services::SetSleeper([](int) {});

        start();
        VoucherLab::UseServers();
        TKioskUserSettings &user = TKioskApplicationSettings::Instance().GetUserSettings();
        user.Recorder.Name.clear();
        user.Recorder.TestWrite = false;
        // Archiving is off unless a test turns it on; the directory is set here so that such a
        // test needs just the one switch.
        user.Archiv.Active = false;
        user.Archiv.Directory = m_dir->file(QStringLiteral("archiv"));
        user.Auftragsbestaetigung.Copies = 1;

        m_order.AuftragId = QStringLiteral("123456");
        m_order.Kunde().Name = QStringLiteral("Erika Meier");
        // The leading numbers 17 and 18 are deliberately not the positions in the order. On the
        // disc the files must appear as 1- and 2-, which shows that the burn renumbers them.
        AddPicture(QStringLiteral("17-IMG_0042.JPG"), 5000);
        AddPicture(QStringLiteral("18-IMG_0043.JPG"), 90000);

        // The timers exist before the page is made and outlive it in TearDown; Burn moves their
        // clock forward by hand.
        m_timers = std::make_unique<TSimulatedTimers>();
        m_page = std::make_unique<TFraAuftragFinishBurnCdKiosk>();
        m_page->resize(1366, 768);
        m_page->LoadSkin();
        // The page is handed the address of the fixture's order, so a test may go on changing
        // m_order after this, and the order has to outlive the page.
        m_page->SetAuftrag(&m_order);
        // The count of raised Next events is how Burn and the tests tell a finished burn from one
        // that stopped with an error.
        m_page->OnNext = [this](TFraAuftragTask *) { ++m_nexts; };
        m_page->show();
        m_page->ShowTask();
        settle();
    }

    // The page goes first because it refers to the order and its handler captures this fixture.
    // The simulation switch, the sleeper and the printer service are global, so they are put back
    // here even for tests that never touched them; otherwise they would carry over into the next
    // test.
    void TearDown() override
    {
        m_page.reset();
        m_timers.reset();
        TKioskApplicationSettings::Instance().FinishSimulation = false;
        Services::SetSleeper(nullptr);
        Services::SetPrinterService(nullptr);
        TPassThrough::ResetForTests();
        DemoStationTest::TearDown();
    }

    // Three pictures of 5 MB more: with discs of 4,000 blocks (about 8 MB) the
    // order needs three discs. Message boxes are answered by answer (nothing: OK).
    void ThreeDiscs(std::function<int(const QString &text)> answer)
    {
        // Each large picture takes 2,442 blocks of 2,048 bytes. Two would need 4,884, more than
        // the 4,000 of a disc, so each needs a disc of its own; the two small pictures take 47
        // blocks more and fit beside a large one.
        for (int i = 1; i <= 3; ++i)
            AddPicture(QStringLiteral("2%1-GROSS_%1.JPG").arg(i), 5 * 1000 * 1000);
        TSimulatedDrive::CreateMedium(m_recorder, TSimulatedDrive::CdR, 4000);
        // This handler takes over from the one set before, so it has to record the texts in
        // m_messages itself. An answer of mrNone means the test has no special reply to that text,
        // and becomes OK.
        SetMessageDlgHandler([this, answer](const QString &text, TMsgDlgType, TMsgDlgButtons) {
            m_messages << text;
            const int result = answer(text);
            return result == mrNone ? int(mrOk) : result;
        });
    }
    // A blank disc of the same size in the drive, the tray closed (as a dealer does at the prompt).
    void InsertBlankDisc()
    {
        // The new medium takes the place of the old one under the same path, so what an earlier
        // disc held can't be read back afterwards. Listing() then shows the disc inserted last.
        TSimulatedDrive::CreateMedium(m_recorder, TSimulatedDrive::CdR, 4000);
        m_page->MCDB.EjectMedium(false);
    }

    // A picture line whose file holds size bytes of a pattern of its own.
    void AddPicture(const QString &name, int size, TAuftrag *order = nullptr)
    {
        // The first byte comes from the length of the name plus the size, cut to eight bits, and
        // each further byte is 7 higher. With 15-character names, 5,000 bytes start at 151 and
        // 90,000 bytes at 159, so a mix-up of the two pictures shows when they are compared. Names
        // of equal length with equal sizes get the same content.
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
        // The count is taken before the press, so that Burn can be called several times in one
        // test. A failed ASSERT in here leaves just this helper, which is why callers check
        // m_nexts themselves.
        const int nexts = m_nexts;
        ASSERT_TRUE(TSkinDriver(m_page.get()).Press(QStringLiteral("btnNext")));
        QElapsedTimer guard;
        guard.start();
        // The loop ends when Next is raised, when neither page nor burner is busy any longer (an
        // error or a cancel), or after 60 seconds of real time. Running out of time isn't reported
        // here; it shows in the caller's check of m_nexts.
        while (m_nexts == nexts && (m_page->Burning() || m_page->MCDB.IsBurning()) && guard.elapsed() < 60000) {
            QApplication::processEvents(QEventLoop::AllEvents, 20);
            // Simulated time moves one second per round, and just while the burner is idle, so the
            // page's timers don't run ahead of a write in progress.
            if (!m_page->MCDB.IsBurning())
                m_timers->Advance(1000); // the progress rows and the next disc's start
        }
        settle();
    }

    // The status grid as text, with "! " before rows of status 1. A test that looks for the bare
    // text of a row therefore doesn't match the same text shown as an error.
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
    // The start sector of the image burned last. The ISO tools need it to read that session and
    // not the first one on the medium.
    quint32 LastSession() const { return m_page->MCDB.Image().StartAddress(); }
    // Lists the last session by its Joliet names, which keep the long file names. The exit code is
    // dropped, so a failed isoinfo shows as its error text or as an empty string.
    QString Listing() const
    {
        return RunTool(QStringLiteral("isoinfo"), {QStringLiteral("-T"), QString::number(LastSession()), QStringLiteral("-J"),
                                               QStringLiteral("-l"), QStringLiteral("-i"), Medium()})
            .out;
    }

    QString m_recorder;
    std::unique_ptr<TSimulatedTimers> m_timers;
    TAuftrag m_order;
    std::unique_ptr<TFraAuftragFinishBurnCdKiosk> m_page;
    int m_nexts = 0;
};

TEST_F(BurnScreen, OneDiscHoldsTheImagesDescriptionAndPackage)
{
    Burn();
    ASSERT_EQ(m_nexts, 1) << Rows().join('\n').toStdString();
    // The folder on the disc is the order number; the order records it with a leading backslash.
    EXPECT_EQ(m_order.ExportMediumDirectory, "\\123456");
    EXPECT_TRUE(Rows().contains("Brennvorgang erfolgreich")) << Rows().join('\n').toStdString();
    EXPECT_TRUE(Rows().contains("Anzahl der benötigten Datenträger: 1"));

    const QString listing = Listing();
    EXPECT_TRUE(listing.contains("Directory listing of /123456/")) << listing.toStdString();
    for (const char *name : {"1-IMG_0042.JPG", "2-IMG_0043.JPG", "auftrag.zip", "auftrag.mzq"})
        EXPECT_TRUE(listing.contains(QString::fromLatin1(name))) << name << "\n" << listing.toStdString();
    // The ISO tree names the renamed files too: their 8.3 aliases keep the extension.
    const QString iso = RunTool(QStringLiteral("isoinfo"), {QStringLiteral("-T"), QString::number(LastSession()),
                                                            QStringLiteral("-l"), QStringLiteral("-i"), Medium()})
                            .out;
    // The hyphen becomes an underscore and the base name is cut to eight characters: 1-IMG_0042
    // turns into 1_IMG_ followed by ~1. The ";1" is the version number of ISO 9660.
    for (const char *name : {"1_IMG_~1.JPG;1", "2_IMG_~1.JPG;1", "AUFTRAG.ZIP;1", "AUFTRAG.MZQ;1"})
        EXPECT_TRUE(iso.contains(QString::fromLatin1(name))) << name << "\n" << iso.toStdString();
    // The source name 17-IMG_0042.JPG would show up in this form if the ISO tree still carried the
    // old numbers.
    EXPECT_FALSE(iso.contains(QStringLiteral("17_IMG"))) << iso.toStdString();

    const QString out = m_dir->file(QStringLiteral("out"));
    const Tool x = RunTool(QStringLiteral("osirrox"), {QStringLiteral("-indev"), Medium(), QStringLiteral("-load"),
                                                   QStringLiteral("sbsector"), QString::number(LastSession()),
                                                   QStringLiteral("-extract"), QStringLiteral("/"), out});
    // Checked with ASSERT because the comparisons below need the extracted files.
    ASSERT_EQ(x.exitCode, 0) << x.out.toStdString();
    EXPECT_EQ(RunTool(QStringLiteral("cmp"), {m_dir->file("work/17-IMG_0042.JPG"), out + "/123456/1-IMG_0042.JPG"}).exitCode, 0);
    EXPECT_EQ(RunTool(QStringLiteral("cmp"), {m_dir->file("work/18-IMG_0043.JPG"), out + "/123456/2-IMG_0043.JPG"}).exitCode, 0);
    // With -p the content goes to standard output and not into files, so the description's text
    // can be searched for the new picture names. Exit code 0 also shows that the archive opens
    // with the writer's password.
    const Tool unzip = RunTool(QStringLiteral("unzip"), {QStringLiteral("-P"), TAuftragDscWriter::GetZipPassword(),
                                                     QStringLiteral("-p"), out + "/123456/auftrag.zip"});
    EXPECT_EQ(unzip.exitCode, 0) << unzip.out.toStdString();
    EXPECT_TRUE(unzip.out.contains("1-IMG_0042.JPG")) << unzip.out.toStdString();
    // The description is on the disc inside the package, not as a loose file beside it.
    EXPECT_FALSE(QFileInfo::exists(out + "/123456/auftrag.dsc"));
}

TEST_F(BurnScreen, FoldersOfEarlierSessionsAreNumberedOn)
{
    // The same disc stays in the drive, so each burn adds a session and finds the folders of the
    // ones before. The name 123456 is taken on the second burn, which gives 123456.01, and the
    // third gives 123456.02.
    for (int i = 0; i < 3; ++i) {
        Burn();
        ASSERT_EQ(m_nexts, i + 1) << Rows().join('\n').toStdString();
    }
    EXPECT_EQ(m_order.ExportMediumDirectory, "\\123456,\\123456.01,\\123456.02");
    // The last session alone is listed, yet it has to name all three folders: earlier sessions
    // must stay reachable from the newest directory.
    const QString listing = Listing();
    for (const char *folder : {"/123456/", "/123456.01/", "/123456.02/"})
        EXPECT_TRUE(listing.contains(QStringLiteral("Directory listing of ") + QString::fromLatin1(folder)))
            << folder << "\n" << listing.toStdString();
}

TEST_F(BurnScreen, AWriteErrorThenNextUsesTheVoucherOnce)
{
    m_order.Gutschein().Code = QStringLiteral("WERT5");
    m_order.Gutschein().Value = 5;
    // 2A is the SCSI command WRITE(10), so the fault hits the writing of data. The file isn't
    // removed before the second burn below, so the test relies on the fault striking once.
    m_dir->write(QStringLiteral("recorder/faults.txt"), "op=2A medium\n");
    TPassThrough::ResetForTests();
    m_page->ShowTask();
    Burn();
    EXPECT_EQ(m_nexts, 0);
    const QStringList rows = Rows();
    bool failed = false;
    // The text after the colon is the drive's reason and isn't pinned down; the "! " in front
    // demands that the row is marked as an error.
    for (const QString &row : rows)
        failed = failed || row.startsWith("! Brennvorgang fehlgeschlagen: ");
    EXPECT_TRUE(failed) << rows.join('\n').toStdString();
    EXPECT_FALSE(TSkinDriver(m_page.get()).ButtonState("btnNext").contains("disabled"));
    // The voucher counts as used although the disc failed, and the order remembers it. That mark
    // is what the second burn has to respect.
    EXPECT_TRUE(m_order.Gutschein().Used);

    Burn();
    ASSERT_EQ(m_nexts, 1) << Rows().join('\n').toStdString();
    // Requests are counted over both burns, and just those with mode "use", so other voucher
    // requests in the journal don't disturb the count.
    int uses = 0;
    for (const QJsonObject &request : VoucherLab::Lab().journalFor("bon"))
        uses += request.value("params").toObject().value("mode").toString() == "use";
    EXPECT_EQ(uses, 1);
}

TEST_F(BurnScreen, ThreeDiscsAskOnceThenForEachFurtherDiscAndArchiveAfterTheLast)
{
    TKioskApplicationSettings::Instance().GetUserSettings().Archiv.Active = true;
    int confirmations = 0;
    int inserts = 0;
    // The confirmation must be answered with Yes, and at each insert prompt the disc has to be
    // changed before the box returns, since the burn goes on as soon as it is answered.
    ThreeDiscs([&](const QString &text) {
        if (text.startsWith("Es werden 3 Datenträger à ")) {
            ++confirmations;
            return int(mrYes);
        }
        if (text == "Bitte legen Sie den nächsten Datenträger ein.") {
            ++inserts;
            EXPECT_FALSE(Rows().contains("Auftrag archivieren.")) << "archived before the last disc";
            InsertBlankDisc();
        }
        return int(mrNone);
    });
    Burn();
    ASSERT_EQ(m_nexts, 1) << Rows().join('\n').toStdString() << m_messages.join('\n').toStdString();
    EXPECT_EQ(confirmations, 1);
    // The first disc is already in the drive, so three discs lead to two prompts.
    EXPECT_EQ(inserts, 2);
    // Three equal names without .01 or .02: every disc is a new blank one, so no earlier folder is
    // in the way.
    EXPECT_EQ(m_order.ExportMediumDirectory, "\\123456,\\123456,\\123456");
    const QStringList rows = Rows();
    EXPECT_EQ(rows.count("Brennvorgang erfolgreich"), 3);
    EXPECT_EQ(rows.count("Auftrag archivieren."), 1);
    EXPECT_GT(rows.indexOf("Auftrag archivieren."), rows.lastIndexOf("Brennvorgang erfolgreich"));
    EXPECT_TRUE(rows.contains("Datenträger 3 von 3 - Brennen")) << rows.join('\n').toStdString();
    EXPECT_EQ(QDir(m_dir->file("archiv")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1);

    // The last disc holds the last picture with its own number, and its description.
    const QString listing = Listing();
    // The source file is 23-GROSS_3.JPG, the fifth line of the order, yet it is number 1 here: the
    // numbers start again on each disc.
    EXPECT_TRUE(listing.contains("1-GROSS_3.JPG")) << listing.toStdString();
    EXPECT_FALSE(listing.contains("GROSS_2")) << listing.toStdString();
    EXPECT_TRUE(listing.contains("auftrag.zip")) << listing.toStdString();
}

TEST_F(BurnScreen, CancelAtTheInsertPromptKeepsTheDiscsWritten)
{
    // The prompt for the next disc falls through to mrNone and so gets OK without a new disc being
    // inserted. That brings up the second prompt, with a different text, and this one is
    // cancelled.
    ThreeDiscs([&](const QString &text) {
        if (text.startsWith("Es werden 3"))
            return int(mrYes);
        if (text == "Bitte legen Sie einen Datenträger ein.")
            return int(mrCancel); // the tray stays open, no disc
        return int(mrNone);
    });
    Burn();
    EXPECT_EQ(m_nexts, 0);
    EXPECT_EQ(m_messages.count("Bitte legen Sie den nächsten Datenträger ein."), 1);
    EXPECT_EQ(m_messages.count("Bitte legen Sie einen Datenträger ein."), 1);
    // A single entry: the disc finished before the cancel stays on record, and the one that was
    // never started adds nothing.
    EXPECT_EQ(m_order.ExportMediumDirectory, "\\123456");
    EXPECT_EQ(Rows().last(), "! Der Vorgang wurde abgebrochen.") << Rows().join('\n').toStdString();
    EXPECT_FALSE(m_page->Burning());
    EXPECT_FALSE(TSkinDriver(m_page.get()).ButtonState("btnNext").contains("disabled"));
    EXPECT_FALSE(TSkinDriver(m_page.get()).ButtonState("btnPrevious").contains("disabled"));
}

TEST_F(BurnScreen, ADataDiscOrderHoldsItsFilesWithoutDescriptionOrPackage)
{
    m_order.CdOnly = true;
    m_dir->write(QStringLiteral("daten/Bericht.pdf"), "%PDF-1.4 Bericht");
    auto file = std::make_unique<TAuftragPositionCdFile>();
    file->Directory = m_dir->file(QStringLiteral("daten")) + u'/';
    // The data file is the third line after the two pictures from SetUp, hence 3-Bericht.pdf on
    // the disc. Pictures and data files share one numbering.
    file->FileName = QStringLiteral("Bericht.pdf");
    m_order.AddPosition(std::move(file));
    Burn();
    ASSERT_EQ(m_nexts, 1) << Rows().join('\n').toStdString();
    const QString listing = Listing();
    for (const char *name : {"1-IMG_0042.JPG", "2-IMG_0043.JPG", "3-Bericht.pdf"})
        EXPECT_TRUE(listing.contains(QString::fromLatin1(name))) << name << "\n" << listing.toStdString();
    EXPECT_FALSE(listing.contains("auftrag.zip")) << listing.toStdString();
    EXPECT_FALSE(listing.contains("auftrag.mzq")) << listing.toStdString();
}

TEST_F(BurnScreen, AnImportedOrderIsNeitherArchivedNorRedeemedAgain)
{
    TKioskApplicationSettings::Instance().GetUserSettings().Archiv.Active = true;
    m_order.Gutschein().Code = QStringLiteral("WERT5");
    m_order.Gutschein().Value = 5;
    // Set after the page was shown in SetUp and without another ShowTask(), so the burn itself has
    // to look at the flag.
    m_page->Imported = true;
    Burn();
    ASSERT_EQ(m_nexts, 1) << Rows().join('\n').toStdString();
    EXPECT_TRUE(VoucherLab::Lab().journalFor("bon").isEmpty());
    EXPECT_FALSE(Rows().contains("Gutschein an Server übermitteln"));
    EXPECT_FALSE(Rows().contains("Auftrag archivieren."));
    // Passes when the archive folder was never made as well as when it exists but is empty.
    EXPECT_FALSE(QFileInfo::exists(m_dir->file("archiv")) && !QDir(m_dir->file("archiv")).isEmpty());

    // The same order not imported: redeemed once and archived.
    m_page->Imported = false;
    m_page->ShowTask();
    Burn();
    ASSERT_EQ(m_nexts, 2) << Rows().join('\n').toStdString();
    // The journal covers both burns, so a single entry also confirms that the imported one sent
    // nothing.
    EXPECT_EQ(VoucherLab::Lab().journalFor("bon").size(), 1);
    EXPECT_TRUE(Rows().contains("Auftrag archivieren."));
}

TEST_F(BurnScreen, TheSimulationShowsItsTenRowsAndWritesNothing)
{
    TKioskApplicationSettings::Instance().FinishSimulation = true;
    // Shown again because SetUp showed the page before the switch was on; the notice row is
    // expected from this call.
    m_page->ShowTask();
    EXPECT_TRUE(Rows().contains("FinishSimulation aktiv"));
    Burn();
    ASSERT_EQ(m_nexts, 1) << Rows().join('\n').toStdString();
    const QStringList rows = Rows();
    for (int i = 1; i <= 10; ++i)
        EXPECT_EQ(rows.count(QStringLiteral("Simulating CD Burning %1").arg(i)), 1) << i;
    EXPECT_TRUE(m_order.ExportMediumDirectory.isEmpty());
    // The recorder's command log is the proof that no write command reached the drive; the rows
    // alone would just show what the page claims.
    QFile log(m_recorder + "/commands.log");
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_FALSE(log.readAll().contains("WRITE")) << "nothing was written";
}

TEST_F(BurnScreen, ResultPageAsksAfterEveryFailedPrintUntilAbortAndClosesTheTray)
{
    auto printers = std::make_unique<TSimulatedPrinterService>(m_dir->file("jobs"));
    printers->QueueList = {{"Buero", "Büro", true}};
    printers->Failure = "Drucker offline";
    // The failure has to last, otherwise the second attempt would print and the question would
    // come just once.
    printers->FailOnce = false;
    // The service is owned by Services after the move. This plain pointer stays usable until
    // TearDown replaces the service.
    TSimulatedPrinterService *service = printers.get();
    Services::SetPrinterService(std::move(printers));
    TFraAuftragFinishBurnCd2Kiosk result;
    // The result page borrows the burner of the burn page. It is a local of the test, so it is
    // gone before TearDown destroys that page.
    result.Burner = &m_page->MCDB;
    result.resize(1366, 768);
    result.LoadSkin();
    result.SetAuftrag(&m_order);
    int asked = 0;
    SetMessageDlgHandler([&](const QString &text, TMsgDlgType, TMsgDlgButtons buttons) {
        EXPECT_TRUE(text.contains("Drucker offline")) << text.toStdString();
        EXPECT_TRUE((buttons & mbAbort) && (buttons & mbIgnore));
        // Ignore at the first and second question leads to another attempt, and Abort at the third
        // ends it, which gives the three questions expected below.
        return ++asked < 3 ? int(mrIgnore) : int(mrAbort);
    });
    result.show();
    result.ShowTask();
    EXPECT_EQ(asked, 3);
    EXPECT_TRUE(service->Jobs.empty());

    // A re-burned order was confirmed when it was first burned: nothing is printed.
    service->Failure.clear();
    result.Imported = true;
    result.ShowTask();
    // The count still stands at 3 and there is no job although the printer works again, so the
    // missing print is due to Imported and not to a failure.
    EXPECT_EQ(asked, 3);
    EXPECT_TRUE(service->Jobs.empty());
    result.Imported = false;
    result.ShowTask();
    EXPECT_EQ(service->Jobs.size(), 1u);

    // Next closes the tray the burn screen opened.
    m_page->MCDB.EjectMedium(true);
    // The drive must report not ready first; without this the check after Next would also pass
    // with a tray that was never open.
    ASSERT_FALSE(m_page->MCDB.TestUnitReady(1000));
    int nexts = 0;
    result.OnNext = [&nexts](TFraAuftragTask *) { ++nexts; };
    ASSERT_TRUE(TSkinDriver(&result).Press("btnNext"));
    EXPECT_EQ(nexts, 1);
    EXPECT_TRUE(m_page->MCDB.TestUnitReady(1000));
}

TEST_F(BurnScreen, AFileThatCannotTakeItsOrderNameStopsTheBurnWithAMessage)
{
    // Longer than a disc's names may be: the file cannot go onto the disc under
    // the name the order's description gives it.
    const QString name = QStringLiteral("19-") + QString(101, u'x') + QStringLiteral(".JPG");
    AddPicture(name, 3000);
    Burn();
    EXPECT_EQ(m_nexts, 0);
    // The name is built from the order's third position, since that is the one the message gives
    // and not the source name with 19-.
    const QString target = QStringLiteral("3-") + QString(101, u'x') + QStringLiteral(".JPG");
    // The message is 164 characters long with this name, more than a row holds, so the row is
    // compared by its first 140 characters. The message box list is searched for the full text.
    const QString expected = QStringLiteral("Die Datei %1 kann nicht unter diesem Namen gebrannt werden.").arg(target);
    // (the page's rows hold 150 characters)
    EXPECT_TRUE(m_messages.contains(expected) || Rows().join('\n').contains(expected.left(140)))
        << m_messages.join('\n').toStdString() << "\n" << Rows().join('\n').toStdString();
    EXPECT_FALSE(Listing().contains(QStringLiteral("Directory listing of /123456/"))) << Listing().toStdString();
}

}  // namespace tst_burnscreen
