#include "system/platform/uinstancemutex.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace tst_instancemutex {

using namespace pelvaro;

namespace {

const QString kName = QStringLiteral("SharedPluginLock");

class SharedLockTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_oldDir = qgetenv("PELVARO_LOCK_DIR");
        qputenv("PELVARO_LOCK_DIR", QFile::encodeName(m_dir.path()));
    }
    void TearDown() override
    {
        TInstanceMutex::ReleaseForTests(kName);
        if (m_oldDir.isNull())
            qunsetenv("PELVARO_LOCK_DIR");
        else
            qputenv("PELVARO_LOCK_DIR", m_oldDir);
    }

    // What another program sees: an exclusive try without waiting.
    static bool ExclusiveFromOutside()
    {
        return QProcess::execute(QStringLiteral("flock"),
                                 {QStringLiteral("-n"), QStringLiteral("-x"), TInstanceMutex::LockFileName(kName),
                                  QStringLiteral("true")})
               == 0;
    }

    QTemporaryDir m_dir;
    QByteArray m_oldDir;
};

// Holders in this process: several at once, an exclusive try fails (here and
// from another process) while any one of them lives, and succeeds after the last.
TEST_F(SharedLockTest, HoldersInOneProcessShareAndRelease)
{
    struct Case
    {
        int holders;
    };
    for (const Case c : {Case{1}, Case{2}, Case{3}}) {
        SCOPED_TRACE(c.holders);
        std::vector<std::unique_ptr<TSharedInstanceLock>> locks;
        for (int i = 0; i < c.holders; ++i) {
            locks.push_back(std::make_unique<TSharedInstanceLock>(kName));
            EXPECT_TRUE(locks.back()->IsHeld());
        }
        EXPECT_FALSE(TInstanceMutex::CreateInstanceMutex(kName));
        EXPECT_FALSE(ExclusiveFromOutside());
        while (locks.size() > 1) {
            locks.pop_back();
            EXPECT_FALSE(ExclusiveFromOutside()) << "released while another holder lives";
        }
        locks.clear();
        EXPECT_TRUE(ExclusiveFromOutside());
        ASSERT_TRUE(TInstanceMutex::CreateInstanceMutex(kName));
        // An exclusive holder keeps shared holders out; after it, they come in again.
        EXPECT_FALSE(TSharedInstanceLock(kName).IsHeld());
        TInstanceMutex::ReleaseForTests(kName);
        EXPECT_TRUE(TSharedInstanceLock(kName).IsHeld());
    }
}

// A holder in another process: shared with this one, exclusive refused, and the
// kernel drops its lock when the process is killed.
TEST_F(SharedLockTest, HolderInChildProcessIsDroppedWhenKilled)
{
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(ready[0]);
        TSharedInstanceLock lock(kName);
        const char answer = lock.IsHeld() ? '1' : '0';
        (void)!::write(ready[1], &answer, 1);
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    char answer = 0;
    ASSERT_EQ(::read(ready[0], &answer, 1), 1);
    ::close(ready[0]);
    EXPECT_EQ(answer, '1');

    EXPECT_FALSE(ExclusiveFromOutside());
    EXPECT_FALSE(TInstanceMutex::CreateInstanceMutex(kName));
    {
        TSharedInstanceLock here(kName);
        EXPECT_TRUE(here.IsHeld());
    }
    EXPECT_FALSE(ExclusiveFromOutside()) << "the child still holds it";

    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(ExclusiveFromOutside());
}

// A lock folder that cannot be made or written: no lock, no exception.
TEST_F(SharedLockTest, UnusableFolderHoldsNothing)
{
    qputenv("PELVARO_LOCK_DIR", "/dev/null/locks");
    TSharedInstanceLock lock(kName);
    EXPECT_FALSE(lock.IsHeld());
}

} // namespace

}  // namespace tst_instancemutex
