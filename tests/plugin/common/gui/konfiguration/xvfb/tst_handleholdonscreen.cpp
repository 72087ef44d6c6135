// A finger held on a handle of the design step's picture area on a real X
// display without window manager: the pointer goes to the handle, presses,
// stays still for 0.8 or 1.5 s of the station's own time and lifts, driven by
// xdotool through the running step. No menu opens and nothing changes, on a
// corner and on a side's middle, the area empty or holding a picture, in the
// customer's mode and in expert mode; the same hold on the area's middle
// opens the page's menu once.
#include "../designstepfixture.h"
#include "app/kiosk/xvfb/xdotool.h"

#include "gui/skin/upressguard.h"
#include "gui/skin/uskinguipaintbox.h"
#include "plugin/common/gui/layouteditor/ufralayouteditor.h"
#include "plugin/common/gui/layouteditor/ufralayouteditormenucontroller.h"
#include "plugin/common/gui/layouteditor/ulayouteditorundocontroller.h"
#include "plugin/common/gui/layouteditor/upluginimagearea.h"
#include "plugin/common/gui/layouteditor/upluginlayoutareaselectionrectangle.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

namespace tst_designstep {

struct OnScreenHoldRow
{
    QSize screen;
    int handle; // index into the handles' squares
    int holdMs;
    bool filled;
    bool expert;
};

void PrintTo(const OnScreenHoldRow &row, std::ostream *os)
{
    *os << row.screen.width() << 'x' << row.screen.height() << " handle " << row.handle << ' ' << row.holdMs
        << " ms " << (row.filled ? "filled" : "empty") << (row.expert ? " expert" : " customer's mode");
}


// When the step's window received the pointer's first press, by the
// station's own clock.
class PressWatch : public QObject
{
public:
    std::optional<qint64> pressedAt;
    QPoint pressedOnDisplay;
    QString receiver; // the widget the press went to
    QElapsedTimer clock;
    PressWatch() { clock.start(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonPress && !pressedAt) {
            pressedAt = clock.elapsed();
            pressedOnDisplay = static_cast<QMouseEvent *>(event)->globalPosition().toPoint();
            receiver = QString::fromLatin1(watched->metaObject()->className()) + u' ' + watched->objectName();
        }
        return false;
    }
};

namespace {

QStringList MoveTo(QPoint global)
{
    return {QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(global.x()),
            QString::number(global.y())};
}

} // namespace

class OnScreenPointer : public DesignStep, public ::testing::WithParamInterface<OnScreenHoldRow>
{
protected:
    // A pointer that has rested: no press filter nor new screen holds the next press back.
    static void Rested()
    {
        QTest::qWait(QApplication::doubleClickInterval() + 100);
        TPressGuard::Reset();
        TSkinGuiPaintbox::ResetLastPressTick();
    }

    // What the last hold's press was, for a failure to tell.
    QString m_lastPress;

    // Press at a point of the display, hold still holdMs after the step saw
    // the press (or until a menu opens, with untilMenu), then lift.
    ::testing::AssertionResult Hold(QPoint global, int holdMs, bool untilMenu)
    {
        if (!test::Xdotool(MoveTo(global)))
            return ::testing::AssertionFailure() << "xdotool cannot move the pointer";
        test::Drain();
        Rested();
        PressWatch watch;
        qApp->installEventFilter(&watch);
        // A tap: the tool presses and lifts in one run, so the display stamps
        // them as far apart as the tap is long, however busy the machine.
        const bool tap = !untilMenu && holdMs < TPressAndHoldFilter::HoldMs;
        const bool pressed =
            tap ? test::Xdotool({QStringLiteral("mousedown"), QStringLiteral("1"), QStringLiteral("sleep"),
                                 QString::number(holdMs / 1000.0, 'f', 3), QStringLiteral("mouseup"), QStringLiteral("1")})
                : test::Xdotool({QStringLiteral("mousedown"), QStringLiteral("1")});
        bool arrived = pressed && QTest::qWaitFor([&] { return watch.pressedAt.has_value(); }, 20000);
        qApp->removeEventFilter(&watch);
        if (!arrived)
            return ::testing::AssertionFailure() << "the press did not reach the step";
        const qint64 pressedAt = *watch.pressedAt;
        if (tap) {
            m_lastPress = QStringLiteral("tapped at %1,%2 (meant %3,%4) on %5")
                              .arg(watch.pressedOnDisplay.x()).arg(watch.pressedOnDisplay.y())
                              .arg(global.x()).arg(global.y()).arg(watch.receiver);
            test::Drain();
            return ::testing::AssertionSuccess();
        }
        if (untilMenu)
            (void)QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; }, 20000);
        else
            (void)QTest::qWaitFor([&] { return watch.clock.elapsed() - pressedAt >= holdMs; }, holdMs + 20000);
        const qint64 liftedAt = watch.clock.elapsed();
        if (!test::Xdotool({QStringLiteral("mouseup"), QStringLiteral("1")}))
            return ::testing::AssertionFailure() << "xdotool cannot lift the pointer";
        m_lastPress = QStringLiteral("pressed at %1,%2 (meant %3,%4) on %5, seen %6 ms after xdotool was asked to press, "
                                     "lifted %7 ms after it was seen, a menu %8 after the lift")
                          .arg(watch.pressedOnDisplay.x()).arg(watch.pressedOnDisplay.y())
                          .arg(global.x()).arg(global.y())
                          .arg(watch.receiver).arg(pressedAt).arg(liftedAt - pressedAt)
                          .arg(QApplication::activePopupWidget() ? QStringLiteral("open") : QStringLiteral("not open"));
        test::Drain();
        return ::testing::AssertionSuccess();
    }
};

// The step on the display, its canvas's first picture area chosen by a
// tap on its middle (and holding a picture, for a filled row).
struct OnScreenStep
{
    TFraLayoutEditor *editor = nullptr;
    TPluginImageArea *area = nullptr;
    QWidget *box = nullptr;
    QPoint origin; // the canvas's corner in the paint box
    QPoint middle; // the area's middle on the canvas
    int menus = 0;
    QTemporaryDir folder;
    QPoint OnDisplay(QPoint inCanvas) const { return box->mapToGlobal(origin + inCanvas); }
    QPoint Handle(int index) const
    {
        const TAreaRect square = area->Handles().HandleRects()[std::size_t(index)];
        return {(square.Left + square.Right) / 2, (square.Top + square.Bottom) / 2};
    }
};

class DesignStepOnScreen : public OnScreenPointer
{
protected:
    void OpenOnScreen(const OnScreenHoldRow &row, OnScreenStep &step)
    {
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            GTEST_SKIP() << "xdotool is not installed (scripts/setup.sh installs it)";
        ASSERT_EQ(QGuiApplication::primaryScreen()->size(), row.screen)
            << "each entry runs on a display of the size its name carries";
        ASSERT_TRUE(OpenOnTheWholeScreen(24));
        frame->activateWindow();
        if (row.expert) {
            ASSERT_TRUE(driver->Press(QStringLiteral("btnLayoutEditorAdvanced")));
        }
        step.editor = frame->GetActiveLayoutEditor();
        ASSERT_NE(step.editor, nullptr);
        ASSERT_EQ(step.editor->AdvancedMode(), row.expert);
        step.box = driver->PaintBoxWidget();
        step.origin = step.editor->GetBoundsRect().topLeft();
        CountMenus(*step.editor, step.menus);
        step.area = FirstPictureArea(*step.editor);
        ASSERT_NE(step.area, nullptr);
        if (row.filled) {
            ASSERT_TRUE(FillWithAPicture(*step.editor, *step.area, step.folder));
        }
        const TAreaRect &b = step.area->Bounds;
        step.middle = QPoint((b.Left + b.Right) / 2, (b.Top + b.Bottom) / 2);
        ASSERT_TRUE(Hold(step.OnDisplay(step.middle), 50, false));
        ASSERT_EQ(step.editor->SelectedArea(), step.area);
        ASSERT_EQ(step.menus, 0) << "a tap opens no menu";
        step.editor->UndoController().Clear();
        ASSERT_TRUE(step.area->Handles().Offers(row.handle)) << "the area is two fingers long on every side";
    }

    // A finger held still on the row's handle: no menu, the area as it was
    // and nothing to take back.
    void HoldOnTheHandle(const OnScreenHoldRow &row, OnScreenStep &step)
    {
        const TAreaRect before = step.area->Bounds;
        const int turn = step.area->RotationDegrees;
        ASSERT_TRUE(Hold(step.OnDisplay(step.Handle(row.handle)), row.holdMs, false));
        // What the press was, said with any failure below.
        SCOPED_TRACE(QStringLiteral("the hold on the handle %1; the press taken by a handle: %2, the area chosen: %3")
                         .arg(m_lastPress, step.editor->PressTookHandle() ? QStringLiteral("yes") : QStringLiteral("no"),
                              step.editor->SelectedArea() == step.area ? QStringLiteral("this one")
                              : step.editor->SelectedArea()            ? QStringLiteral("another")
                                                                       : QStringLiteral("none"))
                         .toStdString());
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "a menu after the hold";
        while (QWidget *popup = QApplication::activePopupWidget())
            popup->close();
        EXPECT_EQ(step.menus, 0);
        EXPECT_EQ(step.editor->SelectedArea(), step.area);
        const TAreaRect &b = step.area->Bounds;
        EXPECT_TRUE(b == before) << b.Left << "," << b.Top << " " << b.Right << "," << b.Bottom;
        EXPECT_EQ(step.area->RotationDegrees, turn);
        EXPECT_FALSE(step.editor->HasUndoActions()) << step.editor->UndoController().GetLastDescription().toStdString();
    }
};

class DesignStepHandleHoldOnScreen : public DesignStepOnScreen
{
};

TEST_P(DesignStepHandleHoldOnScreen, APointerHeldStillOnAHandleOpensNoMenuAndChangesNothing)
{
    const OnScreenHoldRow row = GetParam();
    OnScreenStep step;
    OpenOnScreen(row, step);
    if (HasFatalFailure() || IsSkipped())
        return;
    HoldOnTheHandle(row, step);
    if (HasFatalFailure())
        return;

    // The same hold on the area's middle opens the page's menu once.
    ASSERT_TRUE(Hold(step.OnDisplay(step.middle), row.holdMs, true));
    EXPECT_EQ(step.menus, 1) << "the hold on the middle";
    while (QWidget *popup = QApplication::activePopupWidget())
        popup->close();
    test::Drain();
    EXPECT_EQ(step.menus, 1);
}

class DesignStepDoubleTapOnScreen : public DesignStepOnScreen
{
};

// A double tap on the page beside the areas, then a tap on the area and a
// finger held on one of its handles: the tap chooses the area, and the hold
// neither opens the menu nor moves the area (the press after a double tap is
// a press like any other).
TEST_P(DesignStepDoubleTapOnScreen, TheTapsAfterADoubleTapAreTakenAsTheyCome)
{
    const OnScreenHoldRow row = GetParam();
    OnScreenStep step;
    OpenOnScreen(row, step);
    if (HasFatalFailure() || IsSkipped())
        return;
    // a corner of the canvas, beside the page's areas
    const QPoint beside(4, 4);
    ASSERT_TRUE(test::Xdotool(MoveTo(step.OnDisplay(beside))));
    test::Drain();
    Rested();
    ASSERT_TRUE(test::Xdotool({QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"),
                               QStringLiteral("--delay"), QStringLiteral("150"), QStringLiteral("1")}));
    test::Drain();
    ASSERT_EQ(step.editor->SelectedArea(), nullptr) << "the double tap beside the areas chose none";

    ASSERT_TRUE(Hold(step.OnDisplay(step.middle), 50, false));
    EXPECT_EQ(step.editor->SelectedArea(), step.area) << "the tap after the double tap: " << m_lastPress.toStdString();
    ASSERT_EQ(step.menus, 0);
    step.editor->UndoController().Clear();
    HoldOnTheHandle(row, step);
}

// The handles are of two kinds: a corner (squares 0 to 3) sizes two sides at
// once, a side's middle (4 to 7) one. Each hold, with the area empty and
// filled, in both modes, is held on one handle of each kind; which corner and
// which side's middle turns from row to row, so every handle is held.
std::vector<OnScreenHoldRow> OnScreenHoldRows(QSize screen)
{
    std::vector<OnScreenHoldRow> rows;
    int turn = 0;
    for (bool expert : {false, true})
        for (int hold : {800, 1500})
            for (bool filled : {false, true}) {
                rows.push_back({screen, turn % 4, hold, filled, expert});
                rows.push_back({screen, 4 + (turn + turn / 4) % 4, hold, filled, expert});
                ++turn;
            }
    return rows;
}

std::string OnScreenHoldName(const ::testing::TestParamInfo<OnScreenHoldRow> &info)
{
    return std::string(info.param.expert ? "expert_" : "customersMode_") + "handle" + std::to_string(info.param.handle)
           + "_" + std::to_string(info.param.holdMs) + "ms_" + (info.param.filled ? "filled" : "empty");
}

// Each on a display of its size (xvfb/CMakeLists.txt).
INSTANTIATE_TEST_SUITE_P(At1024x768, DesignStepHandleHoldOnScreen, ::testing::ValuesIn(OnScreenHoldRows({1024, 768})),
                         OnScreenHoldName);
INSTANTIATE_TEST_SUITE_P(At1920x1080, DesignStepHandleHoldOnScreen, ::testing::ValuesIn(OnScreenHoldRows({1920, 1080})),
                         OnScreenHoldName);

// Handle 6 held 1.5 s after the double tap, in both modes, the area empty or filled.
std::vector<OnScreenHoldRow> DoubleTapRows(QSize screen)
{
    std::vector<OnScreenHoldRow> rows;
    for (bool expert : {false, true})
        for (bool filled : {false, true})
            rows.push_back({screen, 6, 1500, filled, expert});
    return rows;
}

INSTANTIATE_TEST_SUITE_P(At1024x768, DesignStepDoubleTapOnScreen, ::testing::ValuesIn(DoubleTapRows({1024, 768})),
                         OnScreenHoldName);
INSTANTIATE_TEST_SUITE_P(At1920x1080, DesignStepDoubleTapOnScreen, ::testing::ValuesIn(DoubleTapRows({1920, 1080})),
                         OnScreenHoldName);

} // namespace tst_designstep
