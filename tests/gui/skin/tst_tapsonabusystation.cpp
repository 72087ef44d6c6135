// Taps on a busy station, judged by when the finger pressed: screens of skin
// paint boxes, each with "Weiter" (the next screen) and "+" (a count), fed
// with presses and lifts as the display hands them over, its stamps on them,
// while the station's event loop is held (the work of a tap, a screen's own
// start) between them. A double tap on "Weiter" never skips a screen, however
// late the second tap is handled; a tap the customer made on a screen that has
// been up a while is taken, however late; a touch screen's bounce is dropped
// and two quick taps are two.

#include "gui/skin/ufingertime.h"
#include "gui/skin/upressguard.h"
#include "gui/skin/uskinguicontrols.h"
#include "gui/skin/uskinguipaintbox.h"

#include <QApplication>
#include <QTest>
#include <QThread>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <string>

namespace pelvaro {
namespace {

// The screens of a road: the first shows at the start.
class Road
{
public:
    static constexpr int Screens = 3;
    // "Weiter" and "+" on every screen, at these points of the window.
    static constexpr QPoint Next{100, 100};
    static constexpr QPoint Plus{300, 100};

    Road()
    {
        window.resize(400, 300);
        for (int i = 0; i < Screens; ++i) {
            auto *screen = new QWidget(&window);
            screen->setObjectName(QStringLiteral("screen%1").arg(i));
            screen->setGeometry(0, 0, 400, 300);
            auto *box = new TSkinGuiPaintbox(screen);
            box->setGeometry(0, 0, 400, 300);
            QImage face(40, 40, QImage::Format_ARGB32_Premultiplied);
            face.fill(Qt::blue);
            auto *next = new TSkinGuiButton();
            next->Name = QStringLiteral("btnNext");
            next->SetBitmap(face);
            next->SetBounds(Next.x() - 40, Next.y() - 40, 80, 80);
            next->OnClick = [this](TSkinGuiControl *) { GoNext(); };
            box->AddControl(next, true);
            auto *plus = new TSkinGuiButton();
            plus->Name = QStringLiteral("btnPlus");
            plus->SetBitmap(face);
            plus->SetBounds(Plus.x() - 40, Plus.y() - 40, 80, 80);
            plus->OnClick = [this](TSkinGuiControl *) { ++counts[std::size_t(shown)]; };
            box->AddControl(plus, true);
            screen->setVisible(i == 0);
            screens[std::size_t(i)] = screen;
        }
        window.show();
        (void)QTest::qWaitForWindowExposed(&window);
        TSkinGuiPaintbox::ResetLastPressTick();
    }
    ~Road() { TSkinGuiPaintbox::ResetLastPressTick(); }

    // The station holds its event loop for ms (a card read, a price check):
    // nothing is handled meanwhile, while the finger goes on.
    static void Busy(int ms) { QThread::msleep(static_cast<unsigned long>(ms)); }

    // What the display hands over: a press or a lift at a point, stamped at
    // the moment of the program's monotonic clock the finger made it.
    void Press(QPoint at, qint64 pressedAt) { Send(QEvent::MouseButtonPress, at, pressedAt); }
    void Lift(QPoint at, qint64 liftedAt) { Send(QEvent::MouseButtonRelease, at, liftedAt); }
    void Tap(QPoint at, qint64 pressedAt)
    {
        Press(at, pressedAt);
        Lift(at, pressedAt + 50);
    }

    // Shows the next screen after the work a tap on "Weiter" sets off.
    void GoNext()
    {
        Busy(workMs);
        if (shown + 1 >= Screens)
            return;
        screens[std::size_t(shown + 1)]->show();
        screens[std::size_t(shown)]->hide();
        ++shown;
        TPressGuard::ScreenShown(screens[std::size_t(shown)]);
        shownAt = TFingerTime::Now();
    }

    QWidget window;
    std::array<QWidget *, Screens> screens{};
    std::array<int, Screens> counts{};
    int shown = 0;
    int workMs = 0;          // how long a tap on "Weiter" holds the station
    qint64 shownAt = 0;      // when the screen shown last came

private:
    void Send(QEvent::Type type, QPoint at, qint64 moment)
    {
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
        qt_handleMouseEvent(window.windowHandle(), at, window.mapToGlobal(at), buttons, Qt::LeftButton, type,
                            Qt::NoModifier, static_cast<int>(TFingerTime::StampFor(moment)));
    }
};

// "Weiter" tapped twice: the first tap's work holds the station, then the
// next screen shows (and, for some rows, holds the station again before it
// handles what came meanwhile).
struct DoubleTapRow
{
    const char *name;
    int workMs;         // the first tap's work before the next screen shows
    bool secondAfterShown; // the second tap is timed from the new screen, not the first tap
    int apartMs;        // the second tap after the first (or after the new screen came)
    int heldAfterMs;    // the new screen holds the station this long before the second tap is handled
    int expectedScreen;
};

void PrintTo(const DoubleTapRow &row, std::ostream *os)
{
    *os << row.name;
}

class TapsOnABusyStation : public ::testing::TestWithParam<DoubleTapRow>
{
};

TEST_P(TapsOnABusyStation, ADoubleTapOnWeiterNeverSkipsAScreen)
{
    const DoubleTapRow row = GetParam();
    Road road;
    road.workMs = row.workMs;
    const qint64 first = TFingerTime::Now();
    road.Press(Road::Next, first);
    ASSERT_EQ(road.shown, 1) << "the first tap goes on";
    road.workMs = 0;
    qint64 second = first + row.apartMs;
    if (row.secondAfterShown)
        second = road.shownAt + row.apartMs;
    Road::Busy(row.heldAfterMs);
    // Everything that came meanwhile is handled now, in the order it came.
    road.Lift(Road::Next, first + 50);
    ASSERT_LE(second + 50, TFingerTime::Now()) << "the second tap lies in the past when it is handled";
    road.Tap(Road::Next, second);
    QApplication::processEvents();
    EXPECT_EQ(road.shown, row.expectedScreen);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, TapsOnABusyStation,
    ::testing::Values(
        // The order reported on a busy station: the cart's work took the time,
        // and the new screen's own start some more.
        DoubleTapRow{"TapsApart300msTheFirstWorks1s", 1000, false, 300, 500, 1},
        // Nothing happened yet, the customer tapped again: meant for the screen before.
        DoubleTapRow{"TapsApart700msTheFirstWorks1s", 1000, false, 700, 500, 1},
        // The new screen came and held the station at once.
        DoubleTapRow{"Pressed100msAfterTheScreenCameHandled1sLater", 0, true, 100, 1000, 1},
        // A customer who saw the new screen and tapped on it: taken however late.
        DoubleTapRow{"Pressed500msAfterTheScreenCameHandled1sLater", 0, true, 500, 1000, 2},
        DoubleTapRow{"TapsApart900msTheFirstWorks200ms", 200, false, 900, 1000, 2}),
    [](const ::testing::TestParamInfo<DoubleTapRow> &info) { return std::string(info.param.name); });

// Two presses on "+", both handled only after the station has been held: a
// touch screen's bounce (presses within 100 ms) counts once, two taps count twice.
struct BounceRow
{
    const char *name;
    int apartMs;
    int expectedCount;
};

void PrintTo(const BounceRow &row, std::ostream *os)
{
    *os << row.name;
}

class TapsOnABusyStationCounted : public ::testing::TestWithParam<BounceRow>
{
};

TEST_P(TapsOnABusyStationCounted, PressesAreAsFarApartAsTheFingerMadeThem)
{
    const BounceRow row = GetParam();
    Road road;
    const qint64 first = TFingerTime::Now();
    Road::Busy(row.apartMs + 300);
    road.Press(Road::Plus, first);
    road.Lift(Road::Plus, first + 30);
    road.Press(Road::Plus, first + row.apartMs);
    road.Lift(Road::Plus, first + row.apartMs + 30);
    QApplication::processEvents();
    EXPECT_EQ(road.counts[0], row.expectedCount);
}

INSTANTIATE_TEST_SUITE_P(Rows, TapsOnABusyStationCounted,
                         ::testing::Values(BounceRow{"ABounce60msApartCountsOnce", 60, 1},
                                           BounceRow{"TwoTaps180msApartCountTwice", 180, 2},
                                           BounceRow{"TwoTaps600msApartCountTwice", 600, 2}),
                         [](const ::testing::TestParamInfo<BounceRow> &info) { return std::string(info.param.name); });

} // namespace
} // namespace pelvaro
