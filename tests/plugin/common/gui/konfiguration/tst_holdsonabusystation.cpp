// A finger on the design step's picture area of a busy station: presses and
// lifts reach the running step as the display hands them over, stamped with
// the moments the finger made them, while the step's event loop is held
// between them (or before both). A quick tap stays a tap (no menu), however
// late its lift is handled and whichever of the lift and the hold's timer the
// station takes first; a finger held still past the hold opens the page's
// menu once, while it rests or, when the station handles press and lift one
// after the other, at the lift; two taps make a double tap when the finger
// made them close together, however far apart the station handles them.
// On a picture of the browser, a quick tap chooses it and a finger held still
// drags it once the station sees the finger still down, however late.
#include "designstepfixture.h"

#include "gui/explorer/uexplorerfilelist.h"
#include "gui/explorer/uexplorerfilemodel.h"
#include "plugin/common/gui/konfiguration/ufrapluginkonfigurationexplorercontroller.h"
#include "system/platform/udrivemap.h"

#include "gui/skin/ufingertime.h"
#include "gui/skin/upressguard.h"
#include "gui/skin/uskinguipaintbox.h"
#include "plugin/common/gui/layouteditor/ufralayouteditor.h"
#include "plugin/common/gui/layouteditor/upluginimagearea.h"
#include "plugin/common/gui/ufrapluginkonfigurationpagelst.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDrag>
#include <QImage>
#include <QListView>
#include <QScopeGuard>
#include <QTimer>
#include <QTest>
#include <QThread>
#include <QWindow>
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

namespace tst_designstep {


// How the station meets a finger on the picture area.
enum class Station {
    // The press is handled as it comes; the station is held before the lift is handled.
    HeldBeforeTheLift,
    // As above, and the hold's timer, run out meanwhile, is taken before the lift.
    HeldTimerFirst,
    // The station was held: press and lift are handled one after the other.
    HeldBeforeBoth,
    // The station is free: the finger rests while the step waits on it.
    Free,
};

struct FingerRow
{
    const char *name;
    int liftMs; // the lift after the press, by the finger
    Station station;
    bool menu;  // the page's menu opens once
};

void PrintTo(const FingerRow &row, std::ostream *os)
{
    *os << row.name;
}

// Holds the step's event loop (its work of a card, an upload, a finish).
void Busy(int ms)
{
    QThread::msleep(static_cast<unsigned long>(ms));
}

class FingerOnABusyStation : public DesignStep
{
protected:
    // The step on its whole window, its canvas's first picture area.
    ::testing::AssertionResult OpenStep()
    {
        Open(24);
        frame->setWindowFlags(Qt::FramelessWindowHint);
        frame->setGeometry(0, 0, 1024, 768);
        frame->show();
        if (!QTest::qWaitForWindowExposed(frame.get()))
            return ::testing::AssertionFailure() << "the step's window was not shown";
        editor = frame->GetActiveLayoutEditor();
        if (!editor)
            return ::testing::AssertionFailure() << "no canvas";
        area = FirstPictureArea(*editor);
        if (!area)
            return ::testing::AssertionFailure() << "no picture area";
        box = driver->PaintBoxWidget();
        CountMenus(*editor, menus);
        const TAreaRect &b = area->Bounds;
        middle = editor->GetBoundsRect().topLeft() + QPoint((b.Left + b.Right) / 2, (b.Top + b.Bottom) / 2);
        return ::testing::AssertionSuccess();
    }

    // A pointer that has rested: no bounce filter nor freshly shown screen holds its press back.
    static void Rested()
    {
        TPressGuard::Reset();
        TSkinGuiPaintbox::ResetLastPressTick();
    }

    // What the display hands over at a point of the paint box, stamped with
    // the moment of the monotonic clock the finger made it.
    void Send(QEvent::Type type, QPoint inBox, qint64 moment)
    {
        const QPoint at = box->mapTo(frame.get(), inBox);
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        qt_handleMouseEvent(frame->windowHandle(), at, frame->mapToGlobal(at), buttons, Qt::LeftButton, type,
                            Qt::NoModifier, static_cast<int>(TFingerTime::StampFor(moment)));
    }

    // The event loop turns for ms, as the step's own would.
    static void Turn(int ms)
    {
        for (QDeadlineTimer deadline(ms); !deadline.hasExpired();)
            QTest::qWait(10);
    }

    void CloseMenus()
    {
        while (QWidget *popup = QApplication::activePopupWidget())
            popup->close();
    }

    TFraLayoutEditor *editor = nullptr;
    TPluginImageArea *area = nullptr;
    QWidget *box = nullptr;
    QPoint middle;
    int menus = 0;
};

class FingerOnABusyStationHeld : public FingerOnABusyStation, public ::testing::WithParamInterface<FingerRow>
{
};

TEST_P(FingerOnABusyStationHeld, TheFingerIsJudgedByItsStamps)
{
    const FingerRow row = GetParam();
    ASSERT_TRUE(OpenStep());
    Rested();
    qint64 pressed = TFingerTime::Now();
    switch (row.station) {
    case Station::HeldBeforeTheLift:
        Send(QEvent::MouseButtonPress, middle, pressed);
        Busy(row.liftMs + 600);
        Send(QEvent::MouseButtonRelease, middle, pressed + row.liftMs);
        break;
    case Station::HeldTimerFirst:
        Send(QEvent::MouseButtonPress, middle, pressed);
        Busy(row.liftMs + 600);
        // The hold's timer has run out: the station takes it before the lift
        // the display has already sent.
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        Send(QEvent::MouseButtonRelease, middle, pressed + row.liftMs);
        break;
    case Station::HeldBeforeBoth:
        Busy(row.liftMs + 600);
        Send(QEvent::MouseButtonPress, middle, pressed);
        Send(QEvent::MouseButtonRelease, middle, pressed + row.liftMs);
        break;
    case Station::Free: {
        Send(QEvent::MouseButtonPress, middle, pressed);
        Turn(row.liftMs);
        // the menu open while the finger rests takes the lift itself
        const bool openWhileDown = menus == 1;
        CloseMenus();
        Send(QEvent::MouseButtonRelease, middle, TFingerTime::Now());
        EXPECT_EQ(openWhileDown, row.menu) << "the menu while the finger rests";
        break;
    }
    }
    Turn(TFraPluginKonfigurationPageLst::HoldMs + 200);
    EXPECT_EQ(menus, row.menu ? 1 : 0);
    EXPECT_EQ(editor->SelectedArea(), area) << "the press chose the area";
    CloseMenus();
}

INSTANTIATE_TEST_SUITE_P(
    Rows, FingerOnABusyStationHeld,
    ::testing::Values(FingerRow{"ATap50msHeldBeforeTheLift", 50, Station::HeldBeforeTheLift, false},
                      FingerRow{"ATap50msHeldTheTimerTakenFirst", 50, Station::HeldTimerFirst, false},
                      FingerRow{"ATap50msHeldBeforeBoth", 50, Station::HeldBeforeBoth, false},
                      FingerRow{"AHold900msHeldBeforeTheLift", 900, Station::HeldBeforeTheLift, true},
                      FingerRow{"AHold900msHeldTheTimerTakenFirst", 900, Station::HeldTimerFirst, true},
                      FingerRow{"AHold900msHeldBeforeBoth", 900, Station::HeldBeforeBoth, true},
                      FingerRow{"AHold900msFree", 900, Station::Free, true}),
    [](const ::testing::TestParamInfo<FingerRow> &info) { return std::string(info.param.name); });

// Two taps on the picture area, both handled only after the station has been
// held: a double tap (the picture's editor) when the finger made them close
// together, two taps when it made them apart.
struct DoubleTapRow
{
    const char *name;
    int apartMs;
    int edits;
};

void PrintTo(const DoubleTapRow &row, std::ostream *os)
{
    *os << row.name;
}

class FingerOnABusyStationTwice : public FingerOnABusyStation, public ::testing::WithParamInterface<DoubleTapRow>
{
};

TEST_P(FingerOnABusyStationTwice, TwoTapsAreAsFarApartAsTheFingerMadeThem)
{
    const DoubleTapRow row = GetParam();
    ASSERT_TRUE(OpenStep());
    int edits = 0;
    editor->OnEditImage = [&edits](TFraLayoutEditor &) { ++edits; };
    Rested();
    const qint64 first = TFingerTime::Now();
    Send(QEvent::MouseButtonPress, middle, first);
    Busy(row.apartMs + 600); // the first tap's work
    Send(QEvent::MouseButtonRelease, middle, first + 50);
    Send(QEvent::MouseButtonPress, middle, first + row.apartMs);
    Send(QEvent::MouseButtonRelease, middle, first + row.apartMs + 50);
    Turn(TFraPluginKonfigurationPageLst::HoldMs + 200);
    EXPECT_EQ(edits, row.edits);
    EXPECT_EQ(menus, 0);
    CloseMenus();
}

INSTANTIATE_TEST_SUITE_P(Rows, FingerOnABusyStationTwice,
                         ::testing::Values(DoubleTapRow{"TapsApart200msAreADoubleTap", 200, 1},
                                           DoubleTapRow{"TapsApart900msAreTwoTaps", 900, 0}),
                         [](const ::testing::TestParamInfo<DoubleTapRow> &info) {
                             return std::string(info.param.name);
                         });

// A finger on the first picture of the browser's list, the station held as in
// the rows above: a quick tap chooses the picture for the next tap on an image
// area and drags nothing; a finger held still past the hold drags the picture
// when the station sees it still down, and chooses nothing.
struct PictureRow
{
    const char *name;
    int liftMs; // the lift after the press, by the finger
    Station station;
    bool drags;
    bool picks;
};

void PrintTo(const PictureRow &row, std::ostream *os)
{
    *os << row.name;
}

class FingerOnABusyStationOnAPicture : public FingerOnABusyStation, public ::testing::WithParamInterface<PictureRow>
{
protected:
    // The customer's card with one picture: the browser opens at its folder.
    ::testing::AssertionResult OpenBrowser()
    {
        card = station.scratch() + QStringLiteral("/karte");
        QDir().mkpath(card + QStringLiteral("/DCIM/100CAM"));
        QImage picture(32, 24, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        if (!picture.save(card + QStringLiteral("/DCIM/100CAM/a.jpg"), "JPEG"))
            return ::testing::AssertionFailure() << "no picture on the card";
        const QString root = card;
        TDriveMap::SetSource([root] { return std::vector<TDriveMapping>{{QChar('E'), root, TDriveKind::Card, {}}}; });
        if (::testing::AssertionResult opened = OpenStep(); !opened)
            return opened;
        frame->Browser().SetBrowseDrive(QChar('E'));
        frame->Activate();
        QApplication::processEvents();
        auto *files = qobject_cast<TExplorerFileList *>(frame->lstFiles);
        if (!files || files->Model()->Files().empty())
            return ::testing::AssertionFailure() << "the browser shows no picture";
        list = files->ThumbnailView();
        if (!list->isVisibleTo(frame.get()))
            return ::testing::AssertionFailure() << "the pictures are not shown";
        onPicture = list->viewport()->mapTo(frame.get(), list->visualRect(files->Model()->index(0, 0)).center());
        return ::testing::AssertionSuccess();
    }
    void TearDown() override
    {
        TDriveMap::SetSource(nullptr);
        FingerOnABusyStation::TearDown();
    }

    // What the display hands over at a point of the step's window.
    void SendOnFrame(QEvent::Type type, QPoint at, qint64 moment)
    {
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        qt_handleMouseEvent(frame->windowHandle(), at, frame->mapToGlobal(at), buttons, Qt::LeftButton, type,
                            Qt::NoModifier, static_cast<int>(TFingerTime::StampFor(moment)));
    }

    // What a drag the list starts carries, taken as it starts (when the drag
    // object comes); a drag that waits for the finger is ended from within.
    void WatchDrags()
    {
        list->installEventFilter(&watch);
        watch.onChild = [this] {
            if (const QStringList files = frame->Browser().DraggedFiles(list); !files.isEmpty()) {
                dragged = files;
                QTimer::singleShot(20, list, [] { QDrag::cancel(); });
            }
        };
    }

    class ChildWatch : public QObject
    {
    public:
        std::function<void()> onChild;
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::ChildAdded && onChild)
                onChild();
            return false;
        }
    };

    QString card;
    QListView *list = nullptr;
    QPoint onPicture; // the first picture's middle in the step's window
    ChildWatch watch;
    QStringList dragged;
};

TEST_P(FingerOnABusyStationOnAPicture, ATapChoosesAndAHeldFingerDrags)
{
    const PictureRow row = GetParam();
    ASSERT_TRUE(OpenBrowser());
    Rested();
    WatchDrags();
    const qint64 pressed = TFingerTime::Now();
    switch (row.station) {
    case Station::HeldBeforeTheLift:
        SendOnFrame(QEvent::MouseButtonPress, onPicture, pressed);
        Busy(row.liftMs + 600);
        SendOnFrame(QEvent::MouseButtonRelease, onPicture, pressed + row.liftMs);
        break;
    case Station::HeldTimerFirst:
        SendOnFrame(QEvent::MouseButtonPress, onPicture, pressed);
        Busy(row.liftMs + 600);
        // The hold's timer has run out: the station takes it before the lift
        // the display has already sent.
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        SendOnFrame(QEvent::MouseButtonRelease, onPicture, pressed + row.liftMs);
        break;
    case Station::HeldBeforeBoth:
        Busy(row.liftMs + 600);
        SendOnFrame(QEvent::MouseButtonPress, onPicture, pressed);
        SendOnFrame(QEvent::MouseButtonRelease, onPicture, pressed + row.liftMs);
        break;
    case Station::Free:
        SendOnFrame(QEvent::MouseButtonPress, onPicture, pressed);
        Turn(row.liftMs);
        SendOnFrame(QEvent::MouseButtonRelease, onPicture, TFingerTime::Now());
        break;
    }
    Turn(600);
    const QString file = card + QStringLiteral("/DCIM/100CAM/a.jpg");
    EXPECT_EQ(dragged, row.drags ? QStringList{file} : QStringList()) << "what the list dragged";
    EXPECT_EQ(frame->Browser().PickedFile(), row.picks ? file : QString()) << "the picture chosen";
}

INSTANTIATE_TEST_SUITE_P(
    Rows, FingerOnABusyStationOnAPicture,
    ::testing::Values(PictureRow{"ATap50msHeldBeforeTheLift", 50, Station::HeldBeforeTheLift, false, true},
                      PictureRow{"ATap50msHeldTheTimerTakenFirst", 50, Station::HeldTimerFirst, false, true},
                      PictureRow{"ATap50msHeldBeforeBoth", 50, Station::HeldBeforeBoth, false, true},
                      PictureRow{"AHold900msHeldBeforeTheLift", 900, Station::HeldBeforeTheLift, false, false},
                      PictureRow{"AHold900msHeldTheTimerTakenFirst", 900, Station::HeldTimerFirst, false, false},
                      PictureRow{"AHold900msFree", 900, Station::Free, true, false}),
    [](const ::testing::TestParamInfo<PictureRow> &info) { return std::string(info.param.name); });

} // namespace tst_designstep
