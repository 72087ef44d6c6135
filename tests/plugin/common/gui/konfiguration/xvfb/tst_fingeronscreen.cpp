// A finger on the design step's picture area on a real X display, the step's
// event loop held while the finger goes on: xdotool presses and lifts in one
// run (the display stamps both as it reads them), and the step is held either
// from the moment it handles the press until well after the lift, or from
// before the press until after the lift. A 50 ms tap opens no menu and a
// finger held 900 ms opens the page's menu once, as the display's stamps say.
#include "../designstepfixture.h"
#include "app/kiosk/xvfb/xdotool.h"

#include "gui/skin/upressguard.h"
#include "gui/skin/uskinguipaintbox.h"
#include "plugin/common/gui/layouteditor/ufralayouteditor.h"
#include "plugin/common/gui/ufrapluginkonfigurationpagelst.h"
#include "plugin/common/gui/layouteditor/upluginimagearea.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

#include <ostream>
#include <sched.h>
#include <string>

namespace tst_designstep {


enum class Held {
    // From the press's handling until after the lift (a tap's work).
    AfterThePress,
    // From before the press until after the lift (the station busy when the finger came).
    BeforeBoth,
};

struct OnScreenFingerRow
{
    const char *name;
    int liftMs;
    Held held;
    bool menu;
};

void PrintTo(const OnScreenFingerRow &row, std::ostream *os)
{
    *os << row.name;
}

// Holds the event loop for a while the moment the step is handed the first press.
class HoldAtThePress : public QObject
{
public:
    explicit HoldAtThePress(int ms) : m_ms(ms) {}
    bool held = false;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonPress && !m_posted) {
            m_posted = true;
            // after the press has been handled
            QMetaObject::invokeMethod(
                this,
                [this] {
                    QThread::msleep(static_cast<unsigned long>(m_ms));
                    held = true;
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    int m_ms;
    bool m_posted = false;
};

class DesignStepFingerOnScreen : public DesignStep, public ::testing::WithParamInterface<OnScreenFingerRow>
{
};

TEST_P(DesignStepFingerOnScreen, ATapStaysATapAndAHoldAHoldOnABusyStation)
{
    const OnScreenFingerRow row = GetParam();
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        GTEST_SKIP() << "xdotool is not installed (scripts/setup.sh installs it)";
    ASSERT_TRUE(OpenOnTheWholeScreen(24));
    frame->activateWindow();
    TFraLayoutEditor *editor = frame->GetActiveLayoutEditor();
    ASSERT_NE(editor, nullptr);
    TPluginImageArea *area = FirstPictureArea(*editor);
    ASSERT_NE(area, nullptr);
    int menus = 0;
    CountMenus(*editor, menus);
    const TAreaRect &b = area->Bounds;
    const QPoint middle = driver->PaintBoxWidget()->mapToGlobal(
        editor->GetBoundsRect().topLeft() + QPoint((b.Left + b.Right) / 2, (b.Top + b.Bottom) / 2));
    ASSERT_TRUE(test::Xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(middle.x()),
                               QString::number(middle.y())}));
    test::Drain();
    TPressGuard::Reset();
    TSkinGuiPaintbox::ResetLastPressTick();

    // One run of the tool: press, rest, lift, as a finger keeps its pace.
    const QStringList finger{QStringLiteral("mousedown"), QStringLiteral("1"), QStringLiteral("sleep"),
                             QString::number(row.liftMs / 1000.0, 'f', 3), QStringLiteral("mouseup"),
                             QStringLiteral("1")};
    if (row.held == Held::AfterThePress) {
        HoldAtThePress hold(row.liftMs + 1000);
        qApp->installEventFilter(&hold);
        ASSERT_TRUE(test::Xdotool(finger));
        ASSERT_TRUE(QTest::qWaitFor([&hold] { return hold.held; }, 20000)) << "the press did not reach the step";
        qApp->removeEventFilter(&hold);
    } else {
        // The station does not turn while the tool presses and lifts.
        QProcess tool;
        tool.setChildProcessModifier([] {
            sched_param priority{};
            priority.sched_priority = sched_get_priority_min(SCHED_FIFO);
            (void)sched_setscheduler(0, SCHED_FIFO, &priority);
        });
        tool.start(QStringLiteral("xdotool"), finger);
        ASSERT_TRUE(tool.waitForStarted(-1));
        ASSERT_TRUE(tool.waitForFinished(-1));
        ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    }
    // Long enough for a hold's timer started at the press's handling to run out.
    for (QDeadlineTimer deadline(TFraPluginKonfigurationPageLst::HoldMs + 400); !deadline.hasExpired();)
        QTest::qWait(20);
    test::Drain();
    EXPECT_EQ(menus, row.menu ? 1 : 0);
    EXPECT_EQ(editor->SelectedArea(), area) << "the press chose the area";
    while (QWidget *popup = QApplication::activePopupWidget())
        popup->close();
}

INSTANTIATE_TEST_SUITE_P(
    Rows, DesignStepFingerOnScreen,
    ::testing::Values(OnScreenFingerRow{"ATap50msHeldAfterThePress", 50, Held::AfterThePress, false},
                      OnScreenFingerRow{"ATap50msHeldBeforeBoth", 50, Held::BeforeBoth, false},
                      OnScreenFingerRow{"AHold900msHeldAfterThePress", 900, Held::AfterThePress, true},
                      OnScreenFingerRow{"AHold900msHeldBeforeBoth", 900, Held::BeforeBoth, true}),
    [](const ::testing::TestParamInfo<OnScreenFingerRow> &info) { return std::string(info.param.name); });

} // namespace tst_designstep
