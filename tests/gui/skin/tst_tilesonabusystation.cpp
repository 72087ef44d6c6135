// The tile list on a busy station, judged by when the finger pressed and moved:
// a double tap on an entry opens it, and a finger that presses and moves
// within half a second after it drags nothing (the double tap's second lift
// would otherwise carry the picture off); a finger that comes back later
// drags. Presses, lifts and moves reach the list as the display hands them
// over, its stamps on them, while the station's event loop is held between
// them (the work the double tap set off, a picture opened): however late the
// station handles the finger, the half second is the finger's.

#include "gui/skin/ufingertime.h"
#include "gui/skin/uimagelistview.h"
#include "tst_imagelistview_support.h"

#include <QApplication>
#include <QPainter>
#include <QStyleHints>
#include <QTest>
#include <QThread>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

namespace tst_tilesonabusystation {

using namespace pelvaro;

// The two forms of the list's entries.
enum class Entry { Tile, Item };

class PlainItem : public IImageListViewItem
{
public:
    void Paint(QPainter &painter, const QRect &rect, bool selected) const override
    {
        painter.fillRect(rect, selected ? Qt::red : Qt::gray);
    }
};

struct DragRow
{
    const char *name;
    Entry entry;
    int pressAfterMs;  // the drag's press after the double tap's second press, by the finger
    int heldMs;        // the station is held this long before the drag's press is handled
    bool heldFirst;    // the station was held before the double tap as well: all comes at once
    bool drags;
};

void PrintTo(const DragRow &row, std::ostream *os)
{
    *os << row.name;
}

class TilesOnABusyStation : public ::testing::TestWithParam<DragRow>
{
protected:
    void SetUp() override
    {
        // The drag's press below comes after a double tap's time.
        doubleTapMs = QGuiApplication::styleHints()->mouseDoubleClickInterval();
        QGuiApplication::styleHints()->setMouseDoubleClickInterval(300);
        view = std::make_unique<TImageListView>();
        view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view->SetItemSize(QSize(100, 80));
        view->resize(600, 400);
        view->SetAllowPositionDragDrop(true);
        view->SetDragStarter([this](TImageListView *, QWidget *) { ++drags; });
        view->SetItemDragStarter([this](TImageListView *, IImageListViewItem *) { ++drags; });
        view->OnPositionDblClick = [this](QWidget *) { ++opened; };
        view->OnItemDblClick = [this](IImageListViewItem *) { ++opened; };
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }
    void TearDown() override
    {
        view.reset();
        QGuiApplication::styleHints()->setMouseDoubleClickInterval(doubleTapMs);
        while (QGuiApplication::overrideCursor())
            QGuiApplication::restoreOverrideCursor();
    }

    // The middle of the list's first entry, in the window's coordinates.
    QPoint FirstEntry(Entry entry)
    {
        if (entry == Entry::Tile) {
            auto *tile = new test::TestTile(100, 80, 0);
            view->AddPosition(tile);
            view->ArrangePositions();
            QApplication::processEvents();
            return tile->mapTo(view.get(), tile->rect().center());
        }
        view->AddItem(std::make_unique<PlainItem>());
        QApplication::processEvents();
        return view->viewport()->mapTo(view.get(), view->ItemRect(0).center());
    }

    // What the display hands over at a point of the window, stamped with the
    // moment of the monotonic clock the finger made it: never before the
    // finger made it.
    void Send(QEvent::Type type, QPoint at, qint64 moment, Qt::MouseButtons buttons)
    {
        if (const qint64 ahead = moment - TFingerTime::Now(); ahead > 0)
            QThread::msleep(static_cast<unsigned long>(ahead));
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        qt_handleMouseEvent(view->windowHandle(), at, view->mapToGlobal(at), buttons, button, type,
                            Qt::NoModifier, static_cast<int>(TFingerTime::StampFor(moment)));
    }

    // Holds the station's event loop (the work of a tap, a picture opened).
    static void Busy(int ms) { QThread::msleep(static_cast<unsigned long>(ms)); }

    std::unique_ptr<TImageListView> view;
    int drags = 0;
    int opened = 0;
    int doubleTapMs = 0;
};

TEST_P(TilesOnABusyStation, NoDragRightAfterADoubleTapByTheFingersTime)
{
    const DragRow row = GetParam();
    const QPoint at = FirstEntry(row.entry);
    const QPoint moved = at + QPoint(15, 5);
    const qint64 first = TFingerTime::Now();
    const qint64 second = first + 150;
    const qint64 drag = second + row.pressAfterMs;
    if (row.heldFirst)
        Busy(row.pressAfterMs + 400);
    // The double tap, the station held between its second press and lift.
    Send(QEvent::MouseButtonPress, at, first, Qt::LeftButton);
    Send(QEvent::MouseButtonRelease, at, first + 50, Qt::NoButton);
    Send(QEvent::MouseButtonPress, at, second, Qt::LeftButton);
    Busy(row.heldMs / 2);
    Send(QEvent::MouseButtonRelease, at, second + 50, Qt::NoButton);
    ASSERT_EQ(opened, 1) << "the double tap opens the entry";
    // The finger comes back, presses and moves; the station is held between
    // the lift before and the press, and between press and move.
    Busy(row.heldMs / 2);
    ASSERT_LE(drag + 50, TFingerTime::Now()) << "the drag lies in the past when it is handled";
    Send(QEvent::MouseButtonPress, at, drag, Qt::LeftButton);
    Busy(100);
    Send(QEvent::MouseMove, moved, drag + 50, Qt::LeftButton);
    EXPECT_EQ(drags, row.drags ? 1 : 0);
    EXPECT_EQ(view->IsDragging(), row.drags);
    Send(QEvent::MouseButtonRelease, moved, drag + 100, Qt::NoButton);
    QApplication::processEvents();
    EXPECT_EQ(opened, 1) << "the press after the double tap opens nothing";
}

INSTANTIATE_TEST_SUITE_P(
    Rows, TilesOnABusyStation,
    ::testing::Values(
        // The double tap's work held the station: the finger pressed again at once.
        DragRow{"ATileMoved400msAfterTheDoubleTapHandled1sLater", Entry::Tile, 350, 1000, false, false},
        DragRow{"AnItemMoved400msAfterTheDoubleTapHandled1sLater", Entry::Item, 350, 1000, false, false},
        // The station was held before the double tap: all of it is handled at once.
        DragRow{"ATileMoved850msAfterTheDoubleTapHandledAtOnce", Entry::Tile, 800, 0, true, true},
        DragRow{"AnItemMoved850msAfterTheDoubleTapHandledAtOnce", Entry::Item, 800, 0, true, true}),
    [](const ::testing::TestParamInfo<DragRow> &info) { return std::string(info.param.name); });

} // namespace tst_tilesonabusystation
