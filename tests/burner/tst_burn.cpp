/*
 * Burns whole sessions onto a simulated recorder and checks three traces: the drive's command log,
 * the burner's debug lines, and the medium file read back by ISO tools. A test opens a recorder
 * with a fresh medium, may script faults for it, then burns an order folder and waits in the event
 * loop for the result. Log and medium lie in the recorder's scratch folder, where the fixture
 * reads them. Faults take effect only through a new transport, and the log is cleared just before
 * the commands a test wants to look at.
 */
#include "burner/burnertest.h"
#include "burner/drive/upassthrough.h"
#include "burner/drive/usimulateddrive.h"
#include "burner/engine/umcdburner.h"
#include "support/testsupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QSemaphore>
#include <QThread>
#include <gtest/gtest.h>
#include <thread>

namespace tst_burn {

using namespace pelvaro;
using namespace pelvaro::test;

// A simulated recorder in a scratch folder, its layer opened afresh.
class SimulatedRecorder
{
public:
    // The medium has to be in the folder before Reopen starts the simulated drive on it. An
    // assertion that fails in Reopen only leaves Reopen: the test is marked failed but carries on.
    SimulatedRecorder(quint16 profile, quint32 capacity)
        : folder(scratch.file(QStringLiteral("recorder"))),
          env("PELVARO_SIMULATED_RECORDER", folder)
    {
        TSimulatedDrive::CreateMedium(folder, profile, capacity);
        Reopen();
    }
    // The body runs before the members go, so the transport is reset while the folder still
    // exists.
    ~SimulatedRecorder() { TPassThrough::ResetForTests(); }

    // A new transport, so that faults.txt is read again.
    void Reopen()
    {
        TPassThrough::ResetForTests();
        ASSERT_TRUE(TPassThrough::Initialize(true, QString()));
    }
    void Faults(const QByteArray &script)
    {
        // The script is in place before the new transport starts, because a running one would not
        // pick it up. What was burned on the medium stays.
        scratch.write(QStringLiteral("recorder/faults.txt"), script);
        Reopen();
    }
    QStringList Log() const
    {
        QFile f(folder + QStringLiteral("/commands.log"));
        f.open(QIODevice::ReadOnly);
        return QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }
    void ClearLog() const
    {
        QFile f(folder + QStringLiteral("/commands.log"));
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    }
    QString Medium() const { return folder + QStringLiteral("/medium.bin"); }

    // The order of these three matters: folder is made from scratch and env from folder, and they
    // are destroyed the other way round.
    ScratchDir scratch;
    QString folder;
    EnvGuard env;
};

// What a burn left behind. started is StartBurn's own answer and done says the completion handler
// ran; the two are independent, as a refused start can still raise the handler with a text.
struct BurnResult
{
    bool started = false;
    bool done = false;
    QString error;
    bool onUiThread = false;
    quint32 start = 0;
};

// Holds one recorder and one burner at a time; Open replaces both, Burn sends an order through
// them, and ExpectReadBack and Matching look at the medium and the log afterwards.
class BurnTest : public ::testing::Test
{
protected:
    void Open(quint16 profile, quint32 capacity)
    {
        // The old burner goes before the recorder whose drive it uses. Handlers and settings a
        // test put on the burner are lost with it, so they have to be set after Open; debug is
        // kept across calls.
        burner.reset();
        recorder.reset();
        recorder = std::make_unique<SimulatedRecorder>(profile, capacity);
        burner = std::make_unique<TMCDBurner>();
        burner->OnDebugMessage = [this](QObject *, const QString &text, int level) {
            debug << QStringLiteral("%1:%2").arg(level).arg(text);
        };
        ASSERT_TRUE(burner->InitializeASPI(true, QString()));
        ASSERT_EQ(burner->GetDeviceCount(), 1);
        burner->SetDevice(burner->DeviceList.first());
    }

    // One order folder with a few files, burned as the burn screen does it.
    BurnResult Burn(const QString &order, int files = 3)
    {
        for (int i = 0; i < files; ++i) {
            // The three default files are 3000, 73000 and 143000 bytes long, which take 2, 36 and
            // 70 blocks of 2048. The content shifts with the file number and the order, so a
            // mixed-up file shows in the comparison.
            QByteArray bytes(3000 + 70000 * i, '\0');
            for (int k = 0; k < bytes.size(); ++k)
                bytes[k] = char(k * 31 + i + order.toInt());
            recorder->scratch.write(QStringLiteral("expected/%1/IMG_%2.jpg").arg(order).arg(i), bytes);
        }
        burner->ClearImage(65535, 8191);
        burner->ImportSession = -1;
        burner->ReplaceFile = true;
        burner->CreateDir(QStringLiteral("\\") + order);
        for (int i = 0; i < files; ++i)
            burner->InsertFile(QStringLiteral("\\") + order,
                               recorder->scratch.file(QStringLiteral("expected/%1/IMG_%2.jpg").arg(order).arg(i)), false);
        BurnResult result;
        // A failed PrepareImage gives back an untouched result with an empty error, so an empty
        // error alone does not tell a finished burn from one that was not begun; started and done
        // do.
        if (!burner->PrepareImage(false))
            return result;
        burner->OnWriteDone = [&result](QObject *, const QString &error) {
            result.done = true;
            result.error = error;
            result.onUiThread = QThread::currentThread() == QCoreApplication::instance()->thread();
        };
        result.started = burner->StartBurn();
        QElapsedTimer guard;
        guard.start();
        // The result of a running burn comes in through this thread's event loop, so the wait has
        // to keep it turning. The limit is 60 seconds of real time, as QElapsedTimer does not
        // follow the virtual clock.
        while (!result.done && guard.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        result.start = burner->Image().StartAddress();
        return result;
    }

    // Both trees of the session at Start read back and compared with the sources.
    void ExpectReadBack(quint32 start, const QStringList &orders)
    {
        // isoinfo lists the Joliet tree of the session at start, while osirrox extracts the files
        // from the same address. The comparison takes in the whole expected folder, so a later
        // session has to hold the earlier orders as well.
        const QString medium = recorder->Medium();
        const ToolResult listing = RunTool(QStringLiteral("isoinfo"), {QStringLiteral("-T"), QString::number(start), QStringLiteral("-J"),
                                                                       QStringLiteral("-l"), QStringLiteral("-i"), medium});
        for (const QString &order : orders)
            EXPECT_TRUE(listing.out.contains(QStringLiteral("Directory listing of /%1/").arg(order))) << listing.out.toStdString();
        const QString out = recorder->scratch.file(QStringLiteral("out%1").arg(start));
        const ToolResult x = RunTool(QStringLiteral("osirrox"),
                                     {QStringLiteral("-indev"), medium, QStringLiteral("-load"), QStringLiteral("sbsector"),
                                      QString::number(start), QStringLiteral("-extract"), QStringLiteral("/"), out});
        ASSERT_EQ(x.exitCode, 0) << x.out.toStdString();
        EXPECT_EQ(DiffFolders(recorder->scratch.file(QStringLiteral("expected")), out), QString());
    }

    QStringList Matching(const QString &pattern) const
    {
        return recorder->Log().filter(QRegularExpression(pattern));
    }

    // Declared first and so destroyed last: burner and recorder go while Services still runs on
    // virtual time.
    VirtualClock clock;
    std::unique_ptr<SimulatedRecorder> recorder;
    std::unique_ptr<TMCDBurner> burner;
    QStringList debug;
};

// Burns orders 123451 and 123452 in turn on one medium of each listed type and checks after both
// the commands the drive got and that the disc reads back. The table holds what differs by type:
// the size of a write, the commands that prepare the drive and how tracks and sessions are closed.
TEST_F(BurnTest, EveryMediumTakesTwoSessionsThatReadBack)
{
    const struct
    {
        quint16 profile;
        quint32 capacity;
        const char *name;
        int blocksPerWrite;
        const char *firstOnly;   // in the first burn's log only
        const char *both;        // in both burns' logs
        // %1, %2 and %3 stand for three track numbers in a row, beginning with the number of the
        // burn. For DVD-R the second burn expects closes of tracks 2, 3 and 4 in that order; an
        // empty text expects none.
        const char *closes;      // the closes of a burn, joined by "|"
    } media[] = {
        {TSimulatedDrive::CdR, 360000, "CD-R", 27, "", "PAGE=05 TYPE=1 TEST=0 BUFE=1 BYTE3=C4", "FN=2 TRACK=0 IMMED=1"},
        {TSimulatedDrive::CdRw, 360000, "CD-RW", 27, "", "PAGE=05 TYPE=1 TEST=0 BUFE=1 BYTE3=04", "FN=2 TRACK=0 IMMED=1"},
        {TSimulatedDrive::DvdR, 500000, "DVD-R", 32, "", "SET STREAMING END=2298495 READ=43965/1000 WRITE=1418/1000",
         "FN=1 TRACK=%1 IMMED=0|FN=1 TRACK=%2 IMMED=0|FN=2 TRACK=%3 IMMED=0"},
        {TSimulatedDrive::DvdRwSequential, 500000, "DVD-RW", 32, "TYPE=15 PARAM=16", "PAGE=05 TYPE=0 TEST=0 BUFE=0 BYTE3=C5",
         "FN=2 TRACK=0 IMMED=1"},
        {TSimulatedDrive::DvdRwRestricted, 500000, "DVD-RW", 32, "TYPE=13 PARAM=16", "PAGE=05 TYPE=0", "FN=2 TRACK=0 IMMED=1"},
        {TSimulatedDrive::DvdPlusR, 500000, "DVD+R", 32, "", "PAGE=05 TYPE=2 TEST=0 BUFE=1 BYTE3=C4",
         "FN=1 TRACK=%1 IMMED=0|FN=2 TRACK=255 IMMED=0"},
        {TSimulatedDrive::DvdPlusRw, 500000, "DVD+RW", 32, "TYPE=26", "PAGE=05 TYPE=2 TEST=0 BUFE=1 BYTE3=04", "FN=3 TRACK=255 IMMED=0"},
        {TSimulatedDrive::DvdRam, 500000, "DVD-RAM", 32, "", "", ""},
    };
    for (const auto &m : media) {
        SCOPED_TRACE(m.name);
        Open(m.profile, m.capacity);
        QStringList orders;
        quint32 previousEnd = 0;
        for (int burn = 1; burn <= 2; ++burn) {
            recorder->ClearLog();
            debug.clear();
            const QString order = QString::number(123450 + burn);
            orders << order;
            const BurnResult r = Burn(order);
            ASSERT_TRUE(r.started) << r.error.toStdString() << debug.join(u'\n').toStdString();
            ASSERT_TRUE(r.done);
            EXPECT_EQ(r.error, QString()) << recorder->Log().join(u'\n').toStdString();
            EXPECT_TRUE(r.onUiThread);
            EXPECT_TRUE(debug.filter(QStringLiteral("1:>>> STARTING WRITE PROCESS ON %1 AT ").arg(QString::fromLatin1(m.name))).size() == 1)
                << debug.join(u'\n').toStdString();
            EXPECT_EQ(burner->BytesWritten, burner->GetImageBlocks() * 2048);
            if (burn == 2) {
                EXPECT_GE(r.start, previousEnd);
                EXPECT_TRUE(burner->ImportedRootFolders().contains(orders.first()));
            }
            // Writes: consecutive from the session's start, whole cache blocks.
            if (qEnvironmentVariableIsSet("BURN_DEBUG")) qDebug().noquote() << recorder->Log().join(u"\n");
            // The blank after the number keeps 27 from matching 270. Writes of another size are
            // left out here, so the first one found is the first full-sized write and must lie at
            // the session's start.
            const QStringList writes = Matching(QStringLiteral("WRITE\\(10\\) LBA=\\d+ BLOCKS=%1 ").arg(m.blocksPerWrite));
            ASSERT_FALSE(writes.isEmpty()) << recorder->Log().join(u'\n').toStdString();
            EXPECT_TRUE(writes.first().contains(QStringLiteral("LBA=%1 ").arg(r.start))) << writes.first().toStdString();
            if (QString::fromLatin1(m.firstOnly).size() > 0) {
                // The text must be in the first log and absent from the second, except on
                // restricted-overwrite DVD-RW, where it is expected both times.
                EXPECT_EQ(!Matching(QRegularExpression::escape(QString::fromLatin1(m.firstOnly))).isEmpty(), burn == 1 || m.profile == TSimulatedDrive::DvdRwRestricted)
                    << recorder->Log().join(u'\n').toStdString();
            }
            if (QString::fromLatin1(m.both).size() > 0) {
                EXPECT_FALSE(Matching(QRegularExpression::escape(QString::fromLatin1(m.both))).isEmpty()) << recorder->Log().join(u'\n').toStdString();
            }
            const QStringList closes = Matching(QStringLiteral("CLOSE TRACK/SESSION"));
            QStringList expectedCloses;
            const int track = burn; // closed sessions before this burn + 1
            for (const QString &c : QString::fromLatin1(m.closes).split(u'|', Qt::SkipEmptyParts))
                expectedCloses << QString(c).replace(QStringLiteral("%1"), QString::number(track))
                                      .replace(QStringLiteral("%2"), QString::number(track + 1))
                                      .replace(QStringLiteral("%3"), QString::number(track + 2));
            // The sizes must agree before the loop, which uses one index for both lists.
            ASSERT_EQ(closes.size(), expectedCloses.size()) << closes.join(u'\n').toStdString();
            for (int i = 0; i < closes.size(); ++i)
                EXPECT_TRUE(closes[i].contains(expectedCloses[i])) << closes[i].toStdString();
            // Overwritable media get the descriptors at block 16 last, after the session.
            if (burn == 2 && (m.profile == TSimulatedDrive::DvdPlusRw || m.profile == TSimulatedDrive::DvdRam
                              || m.profile == TSimulatedDrive::DvdRwSequential || m.profile == TSimulatedDrive::DvdRwRestricted)) {
                // Nineteen blocks from 0 are blocks 0 to 18, so this write includes block 16,
                // where a reader looks for the descriptors if it is given no session start. It
                // must come last, when the session they describe is on the disc.
                const QStringList all = Matching(QStringLiteral("WRITE\\(10\\)"));
                EXPECT_TRUE(all.last().contains(QStringLiteral("LBA=0 BLOCKS=19 "))) << all.last().toStdString();
            }
            ExpectReadBack(r.start, orders);
            previousEnd = burner->Image().VolumeSpaceSize();
        }
        // The first session still reads at its own start on sequential media.
        if (m.profile == TSimulatedDrive::CdR || m.profile == TSimulatedDrive::DvdR || m.profile == TSimulatedDrive::DvdPlusR) {
            const ToolResult first = RunTool(QStringLiteral("isoinfo"), {QStringLiteral("-T"), QStringLiteral("0"), QStringLiteral("-J"),
                                                                         QStringLiteral("-l"), QStringLiteral("-i"), recorder->Medium()});
            EXPECT_TRUE(first.out.contains(QStringLiteral("/123451/"))) << first.out.toStdString();
        }
        burner.reset();
        recorder.reset();
    }
}

// Burns one session without faults, then a second one with a fault scripted for it. Scripts name
// SCSI operation codes: 2A is WRITE(10), 5B is CLOSE TRACK/SESSION and 35 is SYNCHRONIZE CACHE.
TEST_F(BurnTest, ScriptedFaultsEndTheBurnWithTheirTextAndKeepTheFirstSession)
{
    const struct
    {
        QByteArray script; // "%S" is a block inside the second session
        QString error;
    } cases[] = {
        {"op=2A busy *", QStringLiteral("WRITER BUSY/BUFFER FULL")},
        {"block=%S medium", QStringLiteral("WRITER ERROR [MEDIUM ERROR (WRITE ERROR)]")},
        {"op=2A timeout", QStringLiteral("WRITER ERROR [COMMAND TIMEOUT]")},
        {"op=2A removal", QStringLiteral("WRITER ERROR [NO DEVICE]")},
        {"op=2A descriptor", QStringLiteral("WRITER ERROR [MEDIUM ERROR (WRITE ERROR)]")},
        {"op=2A short", QStringLiteral("WRITER ERROR [DATA OVERRUN]")},
        {"op=2A unitattention",
         QStringLiteral("WRITER ERROR [UNIT ATTENTION (NOT READY TO READY CHANGE, MEDIUM MAY HAVE CHANGED)]")},
        {"op=2A notready 5", QString()},
        {"op=5B busy *", QStringLiteral("CLOSE TRACK/SESSION FAILED [TARGET BUSY]")},
        {"op=35 medium *", QStringLiteral("SYNCHRONIZE CACHE FAILED [MEDIUM ERROR (WRITE ERROR)]")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.script.toStdString());
        Open(TSimulatedDrive::CdR, 360000);
        const BurnResult first = Burn(QStringLiteral("123451"));
        ASSERT_EQ(first.error, QString());
        // The first session starts at 0, so its length is also its end, and the next one begins a
        // gap later. Block 40 of that session is inside it, because its three files alone fill 108
        // blocks.
        const quint32 second = quint32(burner->GetImageBlocks()) + TSimulatedDrive::CdSessionGap; // first at 0
        QByteArray script = c.script;
        script.replace("%S", QByteArray::number(second + 40));
        recorder->Faults(script);
        recorder->ClearLog();
        const BurnResult r = Burn(QStringLiteral("123452"));
        EXPECT_TRUE(r.started);
        EXPECT_TRUE(r.done);
        // An empty text marks the case the burn has to get over: writes are answered not ready,
        // yet the session still ends without an error.
        EXPECT_EQ(r.error, c.error) << recorder->Log().join(u'\n').right(3000).toStdString();
        if (c.script.startsWith("op=2A busy")) {
            // The burner gives up after 10000 busy answers. Waits that go through Services::Sleep
            // take no real time here.
            EXPECT_EQ(Matching(QStringLiteral("WRITE\\(10\\).* -> BUSY$")).size(), 10000);
        }
        // The first session is intact.
        const ToolResult listing = RunTool(QStringLiteral("isoinfo"), {QStringLiteral("-T"), QStringLiteral("0"), QStringLiteral("-J"),
                                                                       QStringLiteral("-l"), QStringLiteral("-i"), recorder->Medium()});
        EXPECT_TRUE(listing.out.contains(QStringLiteral("Directory listing of /123451/"))) << listing.out.toStdString();
        burner.reset();
        recorder.reset();
    }
}

TEST_F(BurnTest, BurnsThatCannotStartSayWhyBeforeAnyWrite)
{
    Open(TSimulatedDrive::CdR, 360000);
    ASSERT_EQ(Burn(QStringLiteral("123451")).error, QString());
    // Runs prepare and StartBurn without pumping events, so a result with done set was raised
    // inside these calls. The log is cleared before prepare, so the check for writes covers both
    // steps.
    auto startOnly = [this](const std::function<void()> &prepare) {
        BurnResult r;
        burner->OnWriteDone = [&r](QObject *, const QString &error) {
            r.done = true;
            r.error = error;
        };
        recorder->ClearLog();
        prepare();
        r.started = burner->StartBurn();
        EXPECT_TRUE(Matching(QStringLiteral("WRITE\\(10\\)")).isEmpty()) << recorder->Log().join(u'\n').toStdString();
        return r;
    };
    // A source file that vanished after it was added.
    const QString gone = recorder->scratch.write(QStringLiteral("gone/IMG_9.jpg"), QByteArray(5000, 'g'));
    BurnResult r = startOnly([&] {
        burner->ClearImage(65535, 8191);
        burner->ImportSession = -1;
        burner->CreateDir(QStringLiteral("\\123452"));
        ASSERT_EQ(burner->InsertFile(QStringLiteral("\\123452"), gone, false), 1);
        // The image is prepared while the file still exists, so it is StartBurn that has to notice
        // the loss.
        ASSERT_TRUE(burner->PrepareImage(false));
        QFile::remove(gone);
    });
    EXPECT_FALSE(r.started);
    EXPECT_TRUE(r.done); // raised before StartBurn returned
    EXPECT_EQ(r.error, QStringLiteral("CAN'T OPEN FILE \"%1\" OR FILE IS IN USES BY OTHER SOFTWARE").arg(gone));

    // The next writable address cannot be read on a disc that holds a session:
    // the import and the burn stop, nothing is written at 0.
    recorder->Faults("op=52 medium *");
    // StartBurn is called even though PrepareImage has failed; it must refuse by itself and name
    // the unreadable address as the reason.
    r = startOnly([&] {
        burner->ClearImage(65535, 8191);
        burner->ImportSession = -1;
        burner->CreateDir(QStringLiteral("\\123452"));
        burner->InsertFile(QStringLiteral("\\123452"), recorder->scratch.write(QStringLiteral("x/a.jpg"), "a"), false);
        EXPECT_FALSE(burner->PrepareImage(false));
    });
    EXPECT_FALSE(r.started);
    EXPECT_EQ(r.error, QStringLiteral("ERROR GETTING NEXT WRITABLE ADDRESS"));
    EXPECT_TRUE(debug.contains(QStringLiteral("0:>>> ERROR GETTING NEXT WRITABLE ADDRESS")));

    // A damaged last session: the import error stops the burn.
    recorder->Faults("op=28 medium *");
    // Nothing is prepared anew: the image from the step before still stands, and StartBurn itself
    // runs into the failing READ(10), code 28, as it imports the session.
    r = startOnly([] {});
    EXPECT_FALSE(r.started);
    EXPECT_EQ(r.error, QStringLiteral("ERROR IMPORTING SESSION"));
}

TEST_F(BurnTest, TestWritesOnlyWhereTheMediumCanTestWrite)
{
    Open(TSimulatedDrive::DvdPlusR, 500000);
    burner->TestWrite = true;
    BurnResult r = Burn(QStringLiteral("123451"));
    EXPECT_FALSE(r.started);
    EXPECT_EQ(r.error, QStringLiteral("TEST WRITE NOT POSSIBLE ON THIS DRIVE OR MEDIUM (DVD+R)"));
    EXPECT_TRUE(Matching(QStringLiteral("WRITE\\(10\\)")).isEmpty());

    Open(TSimulatedDrive::CdR, 360000);
    burner->TestWrite = true;
    r = Burn(QStringLiteral("123451"));
    EXPECT_EQ(r.error, QString());
    EXPECT_TRUE(debug.contains(QStringLiteral("1:>>> TEST/DUMMY WRITE")));
    EXPECT_FALSE(Matching(QStringLiteral("MODE SELECT\\(10\\) PAGE=05 TYPE=1 TEST=1 BUFE=1 BYTE3=04")).isEmpty());
    // A test write leaves no mark on the disc: no track is closed and the status stays that of a
    // blank one.
    EXPECT_TRUE(Matching(QStringLiteral("CLOSE TRACK")).isEmpty());
    EXPECT_EQ(burner->GetDiscStatus(), 0); // still blank
}

TEST_F(BurnTest, WhileWritingOtherThreadsAndImageChangesAreRefused)
{
    Open(TSimulatedDrive::CdR, 360000);
    QSemaphore reached, release;
    // This handler runs on the writer's thread and holds it there, so the burn stays unfinished
    // while the test tries what must be refused. Run on the test's own thread it would block for
    // good, as release is given only further down.
    burner->OnFinalizingTrack = [&](QObject *) {
        reached.release();
        release.acquire();
    };
    const QString file = recorder->scratch.write(QStringLiteral("expected/123451/a.jpg"), QByteArray(9000, 'a'));
    burner->ImportSession = -1;
    burner->CreateDir(QStringLiteral("\\123451"));
    burner->InsertFile(QStringLiteral("\\123451"), file, false);
    ASSERT_TRUE(burner->PrepareImage(false));
    BurnResult r;
    burner->OnWriteDone = [&r](QObject *, const QString &error) {
        r.done = true;
        r.error = error;
    };
    ASSERT_TRUE(burner->StartBurn());
    reached.acquire();
    EXPECT_TRUE(burner->IsBurning());
    EXPECT_FALSE(burner->StartBurn());
    EXPECT_FALSE(burner->TestUnitReady(5000));
    // 00 is TEST UNIT READY, the command the call above wanted to send.
    EXPECT_TRUE(debug.contains(QStringLiteral("0:>>> RECORDER IS WRITING, COMMAND 00 REFUSED")));
    // -2 is the refusal; a file that was added gives 1.
    EXPECT_EQ(burner->InsertFile(QStringLiteral("\\123451"), file, false), -2);
    EXPECT_FALSE(burner->PrepareImage(false));
    EXPECT_EQ(burner->CreateDir(QStringLiteral("\\other")), nullptr);
    release.release();
    QElapsedTimer guard;
    guard.start();
    while (!r.done && guard.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(r.error, QString());
    EXPECT_FALSE(burner->IsBurning());
    EXPECT_TRUE(burner->TestUnitReady(5000));
}

TEST_F(BurnTest, MediumInspectionOfABlankAndAWrittenDisc)
{
    Open(TSimulatedDrive::CdR, 360000);
    EXPECT_EQ(burner->GetDiscType(), dtCDR);
    EXPECT_EQ(burner->GetLastSession(), 0);
    EXPECT_EQ(burner->GetFreeBlocks(), 360000u);
    TDisc disc;
    burner->GetDiscInformation(disc);
    EXPECT_EQ(disc.DiscPresent, 1);
    EXPECT_EQ(disc.DiscTypeText, QStringLiteral("CD-R"));
    EXPECT_EQ(disc.DiscStatus, 0);
    EXPECT_EQ(disc.DiscCapacity, 360000u);
    ASSERT_EQ(Burn(QStringLiteral("123451")).error, QString());
    EXPECT_EQ(burner->GetLastSession(), 1);
    EXPECT_EQ(burner->GetDiscStatus(), 1);
    // A closed CD session costs a gap on top of its own blocks, so the next address is the image's
    // length plus the gap, and the free blocks are what the capacity leaves after that address.
    const quint32 next = quint32(burner->GetImageBlocks()) + TSimulatedDrive::CdSessionGap;
    quint32 address = 0;
    EXPECT_TRUE(burner->GetNextWritableAddress(address));
    EXPECT_EQ(address, next);
    EXPECT_EQ(burner->GetFreeBlocks(), 360000u - next);

    // A DVD+RW holding a volume: the next session begins at its end.
    Open(TSimulatedDrive::DvdPlusRw, 100000);
    ASSERT_EQ(Burn(QStringLiteral("123451")).error, QString());
    // Here no gap is added: a volume of 500 blocks would give 500 as the next address and 99500
    // free blocks.
    const quint32 volume = burner->Image().VolumeSpaceSize();
    EXPECT_EQ(burner->FindPreviousVolumeSize(), volume);
    EXPECT_EQ(burner->GetFreeBlocks(), 100000u - volume);
    EXPECT_TRUE(burner->GetNextWritableAddress(address));
    EXPECT_EQ(address, volume);
    // No disc: the record stays as it was.
    TPassThrough::ResetForTests(); // the drive keeps its state until it goes
    TSimulatedDrive::CreateMedium(recorder->folder, TSimulatedDrive::NoMedium, 0);
    recorder->Reopen();
    TDisc kept;
    kept.DiscTypeText = QStringLiteral("kept");
    // The marker text shows that the call leaves the record alone when there is no medium, instead
    // of clearing it.
    burner->GetDiscInformation(kept);
    EXPECT_EQ(kept.DiscTypeText, QStringLiteral("kept"));
    EXPECT_EQ(burner->GetFreeBlocks(), 0u);
}

TEST_F(BurnTest, CacheSizeRulesAndTheWriteParametersPagePerType)
{
    Open(TSimulatedDrive::CdR, 360000);
    const struct
    {
        // Sizes under 2097152, negative ones included, are raised to it; a larger one may be
        // rounded down, as 4196000 comes back 1696 bytes smaller as 4194304.
        qint32 set, get;
    } sizes[] = {{1000000, 2097152}, {4196000, 4194304}, {2097152, 2097152}, {-5, 2097152}};
    for (const auto &s : sizes) {
        burner->SetCacheSize(s.set);
        EXPECT_EQ(burner->CacheSize(), s.get);
    }
    // The type argument picks the page, not the disc, which stays a CD-R throughout. C4 and 04
    // differ in the top two bits, the page's multi-session field: an ordinary CD-R burn has them
    // set, and a test write leaves them out.
    const struct
    {
        quint8 type;
        bool test, finalize;
        const char *page; // what the drive receives
    } pages[] = {
        {dtCDR, false, false, "TYPE=1 TEST=0 BUFE=1 BYTE3=C4 LINK=0 PACKET=0"},
        {dtCDR, true, false, "TYPE=1 TEST=1 BUFE=1 BYTE3=04 LINK=0 PACKET=0"},
        {dtCDRW, false, true, "TYPE=1 TEST=0 BUFE=1 BYTE3=04 LINK=0 PACKET=0"},
        {dtDVDR, false, false, "TYPE=0 TEST=0 BUFE=1 BYTE3=E5 LINK=16 PACKET=16"},
        {dtDVDRWSequential, true, false, "TYPE=0 TEST=0 BUFE=0 BYTE3=C5 LINK=16 PACKET=0"},
        {dtDVDPlusR, false, false, "TYPE=2 TEST=0 BUFE=1 BYTE3=C4 LINK=0 PACKET=16"},
        {dtDVDPlusRW, false, false, "TYPE=2 TEST=0 BUFE=1 BYTE3=04 LINK=16 PACKET=0"},
    };
    for (const auto &p : pages) {
        recorder->ClearLog();
        burner->FinalizeDisc = p.finalize;
        EXPECT_TRUE(burner->SendWriteParameters(p.test, true, p.type));
        const QStringList sent = Matching(QStringLiteral("MODE SELECT"));
        ASSERT_EQ(sent.size(), 1);
        EXPECT_TRUE(sent.first().contains(QString::fromLatin1(p.page))) << sent.first().toStdString();
    }
    recorder->ClearLog();
    // DVD-RAM counts as success without a single command to the drive.
    EXPECT_TRUE(burner->SendWriteParameters(false, true, dtDVDRAM));
    EXPECT_TRUE(recorder->Log().isEmpty());
}

TEST_F(BurnTest, ShortAndMalformedRepliesAreDriveErrors)
{
    // What each reply fault does to the operations that read it: they fail (or
    // find no write mode) and leave "SHORT REPLY"; nothing is read or written
    // beyond what the drive sent.
    const struct
    {
        const char *script;
        const char *name;
    } cases[] = {
        {"op=5A pagelength=0 *", "mode page 05 of length 0"},
        {"op=5A pagelength=1 *", "mode page 05 of length 1"},
        {"op=5A pagelength=2 *", "mode page 05 of length 2"},
        {"op=5A truncate=9 *", "mode page cut after its first byte"},
        {"op=51 truncate=1 *", "disc information shorter than its header"},
        {"op=51 truncate=20 *", "disc information without its fixed part"},
        {"op=03 truncate=0 *", "sense of length 0"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Open(TSimulatedDrive::CdR, 360000);
        // Holds before the fault is scripted, so that the false answers below come from the short
        // reply.
        EXPECT_TRUE(burner->WriteModeTao());
        recorder->Faults(c.script);
        const QByteArray script(c.script);
        if (script.startsWith("op=5A")) {
            // Choosing the drive again makes the burner ask for the page through the faulty
            // transport; the modes found by Open would otherwise still stand.
            burner->SetDevice(burner->DeviceList.first());
            EXPECT_FALSE(burner->WriteModeRaw());
            EXPECT_FALSE(burner->WriteModeSao());
            EXPECT_FALSE(burner->WriteModeTao());
            recorder->ClearLog();
            EXPECT_FALSE(burner->SendWriteParameters(false, true, dtCDR));
            EXPECT_EQ(burner->LastError(), QStringLiteral("SHORT REPLY"));
            // A page that came back too short must not be sent on to the drive.
            EXPECT_TRUE(Matching(QStringLiteral("MODE SELECT")).isEmpty()) << recorder->Log().join(u'\n').toStdString();
            EXPECT_FALSE(burner->ReadCapabilities());
        } else if (script.startsWith("op=51")) {
            // -1 keeps an unreadable status apart from 0, which is a blank disc.
            EXPECT_EQ(burner->GetDiscStatus(), -1);
            EXPECT_EQ(burner->LastError(), QStringLiteral("SHORT REPLY"));
            EXPECT_EQ(burner->GetLastSession(), 0);
            EXPECT_EQ(burner->GetFreeBlocks(), 0u);
            // A burn reads the disc information throughout: it comes to its end.
            EXPECT_TRUE(Burn(QStringLiteral("123451")).done);
        } else {
            // Not ready for another reason, and the sense that would say why is empty:
            // the drive is not taken for ready.
            recorder->Faults("op=00 unitattention *\nop=03 truncate=0 *");
            QByteArray sense;
            EXPECT_FALSE(burner->RequestSense(sense));
            EXPECT_EQ(burner->LastError(), QStringLiteral("SHORT REPLY"));
            EXPECT_FALSE(burner->WaitForReady(10000, 1000));
        }
        burner.reset();
        recorder.reset();
    }
}

TEST_F(BurnTest, ADriveRemovedDuringASequentialDvdBurnEndsItAtOnce)
{
    const struct
    {
        quint16 profile;
        const char *name;
    } media[] = {
        {TSimulatedDrive::DvdR, "DVD-R"},
        {TSimulatedDrive::DvdRwSequential, "DVD-RW sequential"},
    };
    for (const auto &m : media) {
        SCOPED_TRACE(m.name);
        Open(m.profile, 500000);
        recorder->Faults("op=2A removal");
        recorder->ClearLog();
        const qint64 before = clock.ElapsedMs();
        const BurnResult r = Burn(QStringLiteral("123451"));
        EXPECT_TRUE(r.started);
        ASSERT_TRUE(r.done);
        EXPECT_EQ(r.error, QStringLiteral("WRITER ERROR [NO DEVICE]"));
        // No polling of the lost drive: a few commands after the failed write,
        // and no waiting on the drive's clock.
        const QStringList log = recorder->Log();
        // The removal hits the first write, so the first WRITE(10) in the log is the failed one;
        // an index left at -1 means the burn never wrote.
        int failedWrite = -1;
        for (int i = 0; i < log.size() && failedWrite < 0; ++i)
            if (log[i].contains(QStringLiteral("WRITE(10)")))
                failedWrite = i;
        ASSERT_GE(failedWrite, 0);
        // The count includes the failed write itself: with it at index 40 the log may hold at most
        // 45 lines, which leaves room for four commands after it.
        EXPECT_LE(log.size() - failedWrite, 5) << log.mid(failedWrite, 20).join(u'\n').toStdString();
        // The drive's clock (formatting included) moved seconds, not the half
        // hour a lost drive was once polled for.
        EXPECT_LT(clock.ElapsedMs() - before, 60000);
        burner.reset();
        recorder.reset();
    }
}

TEST_F(BurnTest, TheDriveCannotBeChangedWhileABurnRuns)
{
    Open(TSimulatedDrive::DvdPlusRw, 500000);
    const QString id = burner->DeviceList.first();
    const QString name = burner->DeviceName;
    const quint32 capabilities = burner->DeviceCapabilities;
    ASSERT_FALSE(name.isEmpty());
    QSemaphore reached, release;
    // Holds the writer's thread until the application's thread has tried to change the drive. Burn
    // sets only OnWriteDone, so this handler stays in place.
    burner->OnFinalizingTrack = [&](QObject *) {
        reached.release();
        release.acquire();
    };
    // Burn keeps the test's own thread busy below, so a helper waits for the writer and then
    // queues the calls to the application's thread, where Burn's event loop runs them. If the burn
    // does not get that far within 60 seconds the helper ends, so that join returns.
    std::thread screen([&] {
        // The burn screen asks for a drive while the writer runs: the same one
        // and another one, on the user-interface thread.
        if (!reached.tryAcquire(1, 60000))
            return;
        // The lambda refers to locals of this test; they are still there because the writer cannot
        // finish before release is given in it.
        QMetaObject::invokeMethod(QCoreApplication::instance(), [&] {
            burner->SetDevice(id);
            burner->SetDevice(QStringLiteral("0:1:0,F: OTHER DRIVE"));
            release.release();
        });
    });
    const BurnResult r = Burn(QStringLiteral("123451"));
    screen.join();
    EXPECT_EQ(r.error, QString()) << recorder->Log().join(u'\n').right(2000).toStdString();
    // One refusal for each call: choosing the drive already in use is refused as well.
    EXPECT_EQ(debug.filter(QStringLiteral("0:>>> RECORDER IS WRITING, DEVICE CANNOT CHANGE")).size(), 2)
        << debug.join(u'\n').toStdString();
    EXPECT_EQ(burner->DeviceId, id);
    EXPECT_EQ(burner->DeviceName, name);
    EXPECT_EQ(burner->DeviceCapabilities, capabilities);
    ExpectReadBack(r.start, {QStringLiteral("123451")});
    // Once the burn is over the drive may change again.
    burner->SetDevice(id);
    // Still two, so the call just made was not refused.
    EXPECT_EQ(debug.filter(QStringLiteral("DEVICE CANNOT CHANGE")).size(), 2);
}

}  // namespace tst_burn
