// The whole-disc page closed while its scan runs (the customer walks away, the
// dealer ends the station): the scan stops and is joined, and nothing it still
// had on its way reaches the freed page. Built with AddressSanitizer, so a
// report delivered to a freed page or scan fails the run.

#include "app/kiosk/wholediscstation.h"

#include <gtest/gtest.h>

using namespace pelvaro;
using namespace pelvaro::test;

// Touch scrolling registers one gesture recogniser per kind with Qt for the whole
// run; the application outlives the leak check, so those are not leaks of ours.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:QScroller::grabGesture\n";
}

namespace {

enum class TMoment { BeforeTheFirstReport, WhileFilesAreRead, RightAfterCancel };
enum class TClosing { WindowClosedThenFreed, StationFreed };

struct TCase
{
    const char *name;
    TMoment moment;
    TClosing closing;
};

class WholeDiscClose : public WholeDiscStationTest, public ::testing::WithParamInterface<TCase>
{
protected:
    static bool HasPathRow(const TFraAuftragGesamt &page)
    {
        for (int i = 0; i < page.GrdStatus->RowCount(); ++i)
            if (page.GrdStatus->RowAt(i).beschreibung.contains(QStringLiteral("/DCIM/")))
                return true;
        return false;
    }
};

TEST_P(WholeDiscClose, ScanStopsAndNothingReachesTheFreedPage)
{
    TFrmMain &main = start();
    // Enough data that the scan is still reading when the page goes.
    TFraAuftragGesamt &page = StartScan(main, 400, 64 * 1024);
    ASSERT_TRUE(page.IsScanning());

    switch (GetParam().moment) {
    case TMoment::BeforeTheFirstReport: break; // the scan waits for its first report to be shown
    case TMoment::WhileFilesAreRead:
        for (int i = 0; i < 100000 && !HasPathRow(page) && page.IsScanning(); ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        ASSERT_TRUE(HasPathRow(page));
        ASSERT_TRUE(page.IsScanning()) << "the medium was read before the page could be closed";
        break;
    case TMoment::RightAfterCancel: page.btnCancelClick(); break; // its report of the stop is on its way
    }

    if (GetParam().closing == TClosing::WindowClosedThenFreed) {
        EXPECT_TRUE(main.close());
        EXPECT_FALSE(page.IsScanning()) << "closing stops and joins the scan";
        EXPECT_EQ(main.Auftrag()->PositionCount(), 0);
        settle();
    }
    m_startup.reset();
    // Whatever the scan had posted is handled now, with the page gone.
    settle();
    QCoreApplication::sendPostedEvents();
    settle();
}

const TCase kCases[] = {
    {"BeforeTheFirstReportWindowClosed", TMoment::BeforeTheFirstReport, TClosing::WindowClosedThenFreed},
    {"BeforeTheFirstReportStationFreed", TMoment::BeforeTheFirstReport, TClosing::StationFreed},
    {"WhileFilesAreReadWindowClosed", TMoment::WhileFilesAreRead, TClosing::WindowClosedThenFreed},
    {"WhileFilesAreReadStationFreed", TMoment::WhileFilesAreRead, TClosing::StationFreed},
    {"RightAfterCancelWindowClosed", TMoment::RightAfterCancel, TClosing::WindowClosedThenFreed},
    {"RightAfterCancelStationFreed", TMoment::RightAfterCancel, TClosing::StationFreed},
};

INSTANTIATE_TEST_SUITE_P(Moments, WholeDiscClose, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<TCase> &info) { return std::string(info.param.name); });

} // namespace
