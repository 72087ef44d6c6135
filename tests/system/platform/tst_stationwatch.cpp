// The station's crash handler, watchdog and supervisor notifications
// (the supervised station end to end: tests/app/kiosk/tst_supervision.cpp).
#include "system/platform/ustationwatch.h"
#include "system/uregistry.h"
#include "support/testsupport.h"

#include <QFile>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace tst_stationwatch {

using namespace pelvaro;
using namespace pelvaro::test;

// The notes nest. While a TCallNote is alive the message names its plug-in and entry point; when
// its scope ends, the note before it is back, down to the screen name set first.
TEST(StationWatch, TheCrashLineNamesThePluginCallOrTheScreen)
{
    StationWatch::NoteScreen(QStringLiteral("FraAuftragWarenkorb"));
    EXPECT_EQ(StationWatch::CrashMessage(SIGSEGV),
              QStringLiteral("Station ended by signal 11 (SIGSEGV) on screen FraAuftragWarenkorb"));
    {
        const StationWatch::TCallNote run(QStringLiteral("kalender"), "Run2");
        {
            // A plug-in calls back and the station runs another one inside.
            const StationWatch::TCallNote inner(QStringLiteral("karvel"), "SetCountry");
            EXPECT_EQ(StationWatch::CrashMessage(SIGBUS),
                      QStringLiteral("Station ended by signal 7 (SIGBUS) in plug-in karvel, entry point SetCountry"));
        }
        EXPECT_EQ(StationWatch::CurrentNote(), QStringLiteral("plug-in kalender, entry point Run2"));
    }
    EXPECT_EQ(StationWatch::CurrentNote(), QStringLiteral("screen FraAuftragWarenkorb"));
    // A long id is cut, never written past the note.
    const StationWatch::TCallNote huge(QString(500, u'x'), "Run2");
    // With 500 characters of id the note stops at kNoteSize - 1, so the entry point at the end is
    // lost rather than the bound.
    EXPECT_EQ(StationWatch::CurrentNote().size(), StationWatch::kNoteSize - 1);
}

// Runs in the child process of the death test. The note must still be in scope when the signal is
// raised, because the expected line is built from it.
void CrashInPlugin()
{
    StationWatch::InstallCrashHandler();
    const StationWatch::TCallNote note(QStringLiteral("faulty"), "Run2");
    std::raise(SIGSEGV);
}

void HangInPlugin()
{
    StationWatch::StartWatchdog(1);
    const StationWatch::TCallNote note(QStringLiteral("faulty"), "Run2");
    // pause returns once a signal handler has run, so the loop is needed to keep this thread stuck
    // until the watchdog ends the process.
    for (;;)
        ::pause(); // the event loop never turns again
}

TEST(StationWatch, ACrashIsLoggedAndEndsByItsSignal)
{
    // The threadsafe style starts the test program afresh for the child instead of going on from a
    // bare fork, which matters once threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Two things are checked: the stamped line on stderr, and that the child really dies by
    // SIGSEGV instead of exiting with a code.
    EXPECT_EXIT(CrashInPlugin(), ::testing::KilledBySignal(SIGSEGV),
                "[0-9][0-9]\\.[0-9][0-9]\\.20[0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9]   Error         "
                "Station ended by signal 11 \\(SIGSEGV\\) in plug-in faulty, entry point Run2");
}

TEST(StationWatch, AHangIsEndedByTheWatchdog)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // SIGKILL cannot be caught, so the line has to be written before the kill. The seconds are
    // matched loosely because they depend on timing.
    EXPECT_EXIT(HangInPlugin(), ::testing::KilledBySignal(SIGKILL),
                "Station not responding for [0-9]+ s in plug-in faulty, entry point Run2; ended so that it starts again");
}

TEST(StationWatch, TheWatchdogTimeComesFromTheRegistry)
{
    ScratchDir dir;
    EnvGuard file("PELVARO_REGISTRY_FILE", dir.file(QStringLiteral("registry.ini")));
    // The scratch registry holds no value yet, which gives the default.
    EXPECT_EQ(StationWatch::ConfiguredWatchdogSeconds(), StationWatch::kDefaultWatchdogSeconds);
    // Blanks around a number are ignored and 0 is kept as a value of its own; empty, non-numeric
    // and negative texts fall back to the default.
    const struct
    {
        const char *value;
        int seconds;
    } cases[] = {{"7", 7}, {" 90 ", 90}, {"0", 0}, {"", StationWatch::kDefaultWatchdogSeconds},
                 {"abc", StationWatch::kDefaultWatchdogSeconds}, {"-3", StationWatch::kDefaultWatchdogSeconds}};
    for (const auto &c : cases) {
        // The registry object is still open when the setting is read below, so a written value has
        // to be visible before the object goes.
        TRegistry registry;
        ASSERT_TRUE(registry.OpenKey(QStringLiteral("SOFTWARE\\Tessavo\\Pelvaro"), true));
        registry.WriteString(QStringLiteral("WatchdogSeconds"), QString::fromLatin1(c.value));
        EXPECT_EQ(StationWatch::ConfiguredWatchdogSeconds(), c.seconds) << c.value;
    }
}

TEST(StationWatch, TheSupervisorHearsOverItsNotifySocket)
{
    {
        EnvGuard none("NOTIFY_SOCKET", QString());
        EXPECT_FALSE(StationWatch::NotifySupervisor("READY=1"));
    }
    ScratchDir dir;
    const QByteArray path = QFile::encodeName(dir.file(QStringLiteral("notify")));
    // A datagram socket keeps message borders, so one recv returns one whole notification.
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The strict comparison leaves at least one byte of the zeroed sun_path behind the copied
    // path, which ends it.
    ASSERT_LT(static_cast<std::size_t>(path.size()), sizeof(address.sun_path));
    std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
    EnvGuard socket("NOTIFY_SOCKET", QFile::decodeName(path));
    EXPECT_TRUE(StationWatch::NotifySupervisor("READY=1"));
    char buffer[64] = {};
    // By now the datagram is already queued. MSG_DONTWAIT turns a missing message into a failed
    // comparison instead of a test that hangs.
    const ssize_t got = ::recv(fd, buffer, sizeof(buffer) - 1, MSG_DONTWAIT);
    ::close(fd);
    EXPECT_EQ(QByteArray(buffer, got > 0 ? int(got) : 0), QByteArray("READY=1"));
}

} // namespace tst_stationwatch
