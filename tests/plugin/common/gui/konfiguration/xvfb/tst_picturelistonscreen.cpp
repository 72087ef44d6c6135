// The design step's picture list swiped on a real X display without window
// manager, driven by xdotool as a finger: from a picture or from a gap, quickly
// or slowly, the list scrolls, its scroll bar's thumb moves on the display,
// and no picture is dragged off (a drag started after the lift would wait
// for a lift that never comes).
#include "../designstepfixture.h"
#include "app/kiosk/xvfb/xdotool.h"

#include "gui/explorer/uexplorerfilelist.h"
#include "gui/explorer/uexplorerfilemodel.h"
#include "gui/skin/upressguard.h"
#include "plugin/common/gui/konfiguration/ufrapluginkonfigurationexplorercontroller.h"
#include "support/testsupport.h"
#include "system/platform/udrivemap.h"

#include <QApplication>
#include <QDrag>
#include <QListView>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollBar>
#include <QScroller>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace tst_designstep {

// One swipe of the test: where the finger lands and how long it pauses before each move. Each row
// covers the same 20 x 12 = 240 px, so stepMs alone sets the speed: 15 adds up to 0.3 s of pauses,
// 50 to 1 s.
struct SwipeRow
{
    bool fromPicture;
    int stepMs; // between the finger's twenty moves of 12 px each
};

// Found by googletest through the type's namespace, so a failing row is told in words rather than
// as raw bytes.
void PrintTo(const SwipeRow &row, std::ostream *os)
{
    *os << (row.fromPicture ? "from a picture" : "from a gap") << ", " << row.stepMs << " ms a move";
}

class DesignStepPictureListSwipe : public DesignStep, public ::testing::WithParamInterface<SwipeRow>
{
};

TEST_P(DesignStepPictureListSwipe, TheListAndItsThumbFollowTheFingerAndNothingIsDragged)
{
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        GTEST_SKIP() << "xdotool is not installed (scripts/setup.sh installs it)";
    const SwipeRow row = GetParam();
    test::ScratchDir media;
    const QString card = media.file(QStringLiteral("card"));
    QDir().mkpath(card + QStringLiteral("/DCIM/100CAM"));
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    // Padded to four digits, IMG_0000.jpg to IMG_0079.jpg. Each save is asserted because the swipe
    // needs enough pictures to overflow the list.
    for (int i = 0; i < 80; ++i)
        ASSERT_TRUE(picture.save(card + QStringLiteral("/DCIM/100CAM/IMG_%1.jpg").arg(i, 4, 10, QChar('0')), "JPEG"));
    TDriveMap::SetSource([card] { return std::vector<TDriveMapping>{{QChar('E'), card, TDriveKind::Card, {}}}; });
    // The drive source is static and must not outlast this test, even when an ASSERT returns
    // early. Declared after media, the guard runs before the scratch folder's object is destroyed.
    const auto noDrives = qScopeGuard([] { TDriveMap::SetSource(nullptr); });
    ASSERT_TRUE(OpenOnTheWholeScreen(24, [this] {
        frame->Browser().SetBrowseDrive(QChar('E'));
        frame->Activate();
    }));
    auto *files = qobject_cast<TExplorerFileList *>(frame->lstFiles);
    ASSERT_NE(files, nullptr);
    QListView *view = files->ThumbnailView();
    QScrollBar *bar = view->verticalScrollBar();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->isVisible() && bar->isVisible() && bar->maximum() > 0; }, 20000))
        << "80 pictures fill more than the list";
    QWidget *viewport = view->viewport();
    // The bar's place on the display, used to cut it out of a grab of the whole screen. The grab
    // reads what the display shows, so a new bar value that was never painted does not count as a
    // moved thumb.
    const QRect thumbTrack(bar->mapToGlobal(QPoint(0, 0)), bar->size());
    const auto track = [&] { return QGuiApplication::primaryScreen()->grabWindow(0).toImage().copy(thumbTrack); };
    test::Drain();
    QTest::qWait(100);
    const QImage before = track();

    QPoint at;
    if (row.fromPicture) {
        // Takes the first picture that lies wholly in view and ends below the middle, which leaves
        // the finger room on its way up. A null point means none found yet, and a found one ends
        // the loop.
        for (int i = 0; i < files->Model()->rowCount() && at.isNull(); ++i) {
            const QRect cell = view->visualRect(files->Model()->index(i, 0));
            if (viewport->rect().contains(cell) && cell.bottom() > viewport->height() / 2)
                at = cell.center();
        }
        ASSERT_FALSE(at.isNull()) << "a whole picture in the list's lower half";
        ASSERT_TRUE(view->indexAt(at).isValid());
    } else {
        // Close to the lower right corner. If a cell reached this far, the row would only repeat
        // the swipe from a picture, so the next line stops the test.
        at = QPoint(viewport->width() - 3, viewport->height() - 4);
        ASSERT_FALSE(view->indexAt(at).isValid()) << "a gap right of the last column";
    }
    at = viewport->mapToGlobal(at);
    // A drag the swipe would start is noted and called off, so the test goes on.
    bool dragged = false;
    QTimer watch;
    // A drag is a child of its source, so the search below the view finds it while it runs; the
    // timer also fires inside the drag's own event loop. The flag keeps the finding after the
    // cancelled drag is gone.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!view->findChildren<QDrag *>().isEmpty() && !dragged) {
            dragged = true;
            QDrag::cancel();
        }
    });
    watch.start(20);
    TPressGuard::Reset();
    // The whole swipe is one xdotool run, so the tool itself keeps the pauses and no process start
    // stretches them. Its sleep takes seconds: 15 ms becomes "0.015".
    QStringList swipe{QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(at.x()),
                      QString::number(at.y()), QStringLiteral("mousedown"), QStringLiteral("1")};
    const QString pause = QString::number(row.stepMs / 1000.0, 'f', 3);
    for (int i = 0; i < 20; ++i) {
        // Upwards on the display, which scrolls the list towards its end and raises the bar's
        // value.
        at.ry() -= 12;
        swipe << QStringLiteral("sleep") << pause << QStringLiteral("mousemove") << QString::number(at.x())
              << QString::number(at.y());
    }
    swipe << QStringLiteral("mouseup") << QStringLiteral("1");
    ASSERT_TRUE(test::Xdotool(swipe));
    test::Drain();
    // The list comes to rest, and a held picture's time has long passed.
    QTest::qWait(1000);
    // The list can coast on after the lift; reading the bar or the display before the scroller is
    // inactive would catch it in motion.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return QScroller::scroller(viewport)->state() == QScroller::Inactive; }, 20000));
    test::Drain();
    watch.stop();
    EXPECT_FALSE(dragged) << "a swipe dragged a picture";
    EXPECT_GT(bar->value(), 0) << "the list follows the finger";
    EXPECT_NE(track(), before) << "the thumb moves on the display";
}

INSTANTIATE_TEST_SUITE_P(Swipes, DesignStepPictureListSwipe,
                         ::testing::Values(SwipeRow{true, 15}, SwipeRow{true, 50}, SwipeRow{false, 15},
                                           SwipeRow{false, 50}),
                         [](const ::testing::TestParamInfo<SwipeRow> &info) {
                             // 20 ms parts the two speeds: 15 is named quickly, 50 slowly. Names
                             // must be unique within the suite, so a third speed needs a name of
                             // its own.
                             return std::string(info.param.fromPicture ? "fromAPicture_" : "fromAGap_")
                                    + (info.param.stepMs > 20 ? "slowly" : "quickly");
                         });

} // namespace tst_designstep
