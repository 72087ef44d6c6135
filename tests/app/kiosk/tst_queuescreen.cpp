// The queue screens against the test lab: the order is archived and queued
// before its voucher is used, the voucher is used once even when the screen is
// shown again, an archive that cannot be written gives an error row and no
// confirmation, and Next queues once it can be written; simulation queues nothing.
#include "labstation.h"

#include "app/kiosk/gui/ufraauftragfinishqueue.h"
#include "business/printing/uprinterservice.h"
#include "business/settings/ukioskapplicationsettings.h"
#include "business/transfer/uauftraguploadrecord.h"
#include "gui/skin/skindriver.h"
#include "gui/ufrastatusgrid.h"
#include "system/utimerservice.h"

#include <QFileInfo>
#include <QJsonArray>

namespace tst_queuescreen {

using namespace pelvaro;
using namespace pelvaro::test;

namespace {

// Shows the queue page for a prepared order and judges it by its status rows, the ids in
// TAuftragQueue and the "use" calls in the lab's journal. SetUp fills the order and its voucher
// code before the page gets it, so a test only has to call ShowTask. Every test creates
// TSimulatedTimers before that call, and where a wait matters it moves time on with Advance.
// OnNext merely counts, so m_nexts tells how often the page asked to move on.
class QueueScreen : public LabStationTest
{
protected:
    void SetUp() override
    {
        LabStationTest::SetUp();
        m_lab->control({{"bon", QJsonObject{{"vouchers", QJsonObject{{"GUT10", QJsonObject{{"value", 10}, {"minvalue", 0}}}}}}}});
        AddPictures(m_order, 3, 2);
        m_order.Gutschein().Code = QStringLiteral("GUT10");
        m_page = std::make_unique<TFraAuftragFinishQueue>();
        m_page->resize(1366, 768);
        m_page->LoadSkin();
        // The page works on the fixture's own order, so tests read ArchivId and the voucher's
        // state back from m_order.
        m_page->SetAuftrag(&m_order);
        m_page->OnNext = [this](TFraAuftragTask *) { ++m_nexts; };
        m_page->show();
    }
    void TearDown() override
    {
        // The page goes before the base tears down; otherwise it would live on until the fixture's
        // members are destroyed.
        m_page.reset();
        LabStationTest::TearDown();
    }
    QStringList Rows() const
    {
        QStringList rows;
        // A row with status 1 gets the prefix "E ", so one string comparison checks both text and
        // state.
        for (int i = 0; i < m_page->grdStatus->RowCount(); ++i)
            rows << (m_page->grdStatus->RowAt(i).status == 1 ? "E " : "") + m_page->grdStatus->RowAt(i).beschreibung;
        return rows;
    }
    int Uses()
    {
        int n = 0;
        // The comparison adds 1 or 0, so voucher calls with another mode do not count.
        for (const QJsonObject &r : m_lab->journalFor("bon"))
            n += r.value("params").toObject().value("mode").toString() == "use";
        return n;
    }
    TAuftrag m_order;
    std::unique_ptr<TFraAuftragFinishQueue> m_page;
    int m_nexts = 0;
};

TEST_F(QueueScreen, ArchivedAndQueuedFirstThenTheVoucherIsUsedOnce)
{
    TSimulatedTimers timers;
    m_page->ShowTask();
    const QString id = m_order.ArchivId;
    ASSERT_FALSE(id.isEmpty());
    // The whole list is compared, so an extra row, an error row or a changed order of steps fails
    // too.
    EXPECT_EQ(Rows(), (QStringList{"Auftrag speichern", "Auftrag mit Id " + id + " gespeichert.",
                                   "Auftrag in Queue hinzugefügt.", "Gutschein abrufen"}));
    EXPECT_EQ(TAuftragQueue().Ids(), QStringList{id});
    EXPECT_EQ(Uses(), 1);
    // Read back from the archive file, which shows that the redemption was written there and not
    // just set in m_order.
    const auto record = TAuftragUploadRecord::Load(TAuftragUploadRecord::FileName(archiv(), id));
    ASSERT_TRUE(record);
    EXPECT_TRUE(record->GutscheinUsed);
    EXPECT_EQ(m_nexts, 0);
    timers.Advance(1500);
    EXPECT_EQ(m_nexts, 1);

    // shown again for the same order: nothing is archived, queued or used twice
    m_page->ShowTask();
    // The journal still holds the first call, so 1 means the second ShowTask sent no further use.
    EXPECT_EQ(Uses(), 1);
    EXPECT_EQ(TAuftragQueue().Ids(), QStringList{id});
    EXPECT_EQ(m_order.ArchivId, id);
    EXPECT_TRUE(m_errors.isEmpty()) << m_errors.join('\n').toStdString();
}

TEST_F(QueueScreen, AnArchiveThatCannotBeWrittenGivesAnErrorRowAndNextQueuesLater)
{
    TSimulatedTimers timers;
    // tests run as root, so a folder's mode does not stop writing: a file stands in the way
    m_dir->write("archiv", "not a folder");
    m_page->ShowTask();
    const QStringList rows = Rows();
    ASSERT_FALSE(rows.isEmpty());
    EXPECT_TRUE(rows.last().startsWith("E Der Auftrag konnte nicht gespeichert werden")) << rows.join('\n').toStdString();
    EXPECT_EQ(Uses(), 0) << "the voucher stays unused while the order is not queued";
    EXPECT_EQ(TAuftragQueue().GetCount(), 0);
    // The normal case moves on after 1500, so 5000 would expose a timer that runs despite the
    // error. The check of m_nexts after the press covers both the wait and the press.
    timers.Advance(5000);
    TSkinDriver driver(m_page.get());
    ASSERT_TRUE(driver.Press("btnNext"));
    EXPECT_EQ(m_nexts, 0) << "no confirmation for an order that is not queued";

    // With the file gone the path is free again, and the same button now archives, queues and
    // redeems without any Advance.
    QFile::remove(archiv());
    ASSERT_TRUE(driver.Press("btnNext"));
    EXPECT_EQ(m_nexts, 1);
    EXPECT_EQ(TAuftragQueue().GetCount(), 1);
    EXPECT_EQ(Uses(), 1);
}

TEST_F(QueueScreen, AFailedRedemptionStaysAndNextOnlyRedeems)
{
    TSimulatedTimers timers;
    // Only the redemption meets the fault: the order is queued before it, hence the count of 1
    // below.
    m_lab->setFaultAll("http500");
    m_page->ShowTask();
    EXPECT_TRUE(Rows().last().startsWith("E Der Gutschein konnte nicht eingelöst werden")) << Rows().join('\n').toStdString();
    EXPECT_EQ(TAuftragQueue().GetCount(), 1);
    m_lab->clearFaults();
    TSkinDriver driver(m_page.get());
    ASSERT_TRUE(driver.Press("btnNext"));
    EXPECT_EQ(m_nexts, 1);
    // Still 1 after Next, so the retry did not queue the order a second time.
    EXPECT_EQ(TAuftragQueue().GetCount(), 1);
    EXPECT_TRUE(m_order.Gutschein().Used);
}

TEST_F(QueueScreen, SimulationQueuesNothing)
{
    // The settings are shared by the whole process, so the flag is put back at the end. The checks
    // between are EXPECTs, which do not return early and skip that reset.
    TKioskApplicationSettings::Instance().FinishSimulation = true;
    TSimulatedTimers timers;
    m_page->ShowTask();
    timers.Advance(3000);
    EXPECT_EQ(Rows().first(), "FinishSimulation aktiv");
    EXPECT_EQ(Rows().last(), "Simulating Queue 10");
    EXPECT_EQ(m_nexts, 1);
    EXPECT_EQ(TAuftragQueue().GetCount(), 0);
    EXPECT_TRUE(m_order.ArchivId.isEmpty());
    TKioskApplicationSettings::Instance().FinishSimulation = false;
}

} // namespace

}  // namespace tst_queuescreen
