// A process killed while it changes the queue never leaves a "queue.xml" that
// fails to load.
#include "support/testsupport.h"

#include "business/records/uauftragqueue.h"

#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <gtest/gtest.h>

namespace tst_queuekill {

using namespace pelvaro;
using namespace pelvaro::test;

TEST(QueueKill, KilledWhileAddingLeavesALoadableQueue)
{
    ScratchDir dir;
    const QString file = dir.file("queue.xml");
    const QString helper = buildDir() + QStringLiteral("/tests/business/records/queueaddloop/queue_add_loop");
    ASSERT_TRUE(QFileInfo(helper).isExecutable()) << helper.toStdString();

    QRandomGenerator random(815);
    int lastCount = 0;
    for (int round = 0; round < 20; ++round) {
        QProcess adder;
        adder.start(helper, {file});
        ASSERT_TRUE(adder.waitForStarted(-1));
        // Killed right after a random number of finished adds: in the middle of the next.
        const int adds = 1 + static_cast<int>(random.bounded(5));
        const int seen = AwaitLines(adder, "added ", adds);
        ASSERT_EQ(seen, adds) << adder.readAllStandardError().constData();
        KillAfter(adder, 0);

        TAuftragQueue queue(file); // raises when the file does not parse
        EXPECT_GE(queue.GetCount(), std::min(lastCount + 1, 50)) << round;
        lastCount = queue.GetCount();
    }
}

}  // namespace tst_queuekill
