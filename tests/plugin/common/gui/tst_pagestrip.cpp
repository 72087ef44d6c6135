// The design step's page strip: tiles per page, selection and clicks, the
// page menu's entries, the menu opened by a thumbnail held still, dragging a
// page, and the hover preview above the strip.

#include "gui/skin/uinputdevicetools.h"
#include "plugin/common/gui/ufraimagepreview.h"
#include "plugin/common/gui/ufrapluginkonfigurationpagelst.h"
#include "plugin/common/model/upluginprojektpagelayout.h"
#include "system/uexception.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QScopeGuard>
#include <QScrollBar>
#include <QScroller>
#include <QTest>
#include <gtest/gtest.h>

namespace tst_pagestrip {

using namespace pelvaro;

QImage Picture(int size, QColor colour)
{
    QImage image(size, size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

struct PageStrip : ::testing::Test
{
    void SetUp() override
    {
        window.resize(700, 400);
        strip = new TFraPluginKonfigurationPageLst(&window);
        strip->setGeometry(0, 300, 600, 70);
        window.show();
    }
    void Fill(int pages)
    {
        for (int i = 0; i < pages; ++i) {
            TPluginProjektPageLayout layout;
            layout.Id = QStringLiteral("p%1").arg(i);
            strip->SetPagePreview(i, layout, Picture(200, QColor(i * 40, 0, 0)), Picture(43, Qt::gray));
        }
        strip->lstImages->ArrangePositions();
    }
    // The menu attached as the photo book attaches it: a right click on the view.
    void AttachMenu()
    {
        for (QWidget *target : {static_cast<QWidget *>(strip->lstImages), strip->lstImages->viewport()}) {
            target->setContextMenuPolicy(Qt::CustomContextMenu);
            QObject::connect(target, &QWidget::customContextMenuRequested, strip,
                             [this, target](const QPoint &at) { strip->PopupPageMenu(target->mapToGlobal(at)); });
        }
    }
    void TearDown() override
    {
        strip->mnuPage->hide();
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
    }
    QWidget window;
    TFraPluginKonfigurationPageLst *strip = nullptr;
};

// How a press reaches a thumbnail's picture: the mouse, or a finger the
// station turns into mouse events.
enum class Pointer { Mouse, Finger };

// A hold is timed by the strip's own timer. A sample in which the test looked
// (or let go) only after the hold time had passed, because a loaded machine
// held the test up, says nothing about what comes before the hold: such a
// sample is taken again, a few times at most.
constexpr int kSamples = 10;

void PressOn(QWidget *picture, Pointer pointer, QPointingDevice *finger)
{
    const QPoint at = picture->rect().center();
    if (pointer == Pointer::Mouse)
        QTest::mousePress(picture, Qt::LeftButton, {}, at);
    else
        QTest::touchEvent(picture->window(), finger).press(0, picture->mapTo(picture->window(), at));
}

void ReleaseOn(QWidget *picture, Pointer pointer, QPointingDevice *finger)
{
    const QPoint at = picture->rect().center();
    if (pointer == Pointer::Mouse)
        QTest::mouseRelease(picture, Qt::LeftButton, {}, at);
    else
        QTest::touchEvent(picture->window(), finger).release(0, picture->mapTo(picture->window(), at));
}

TEST_F(PageStrip, PreviewsAppendOrReplaceAndPagesGo)
{
    TPluginProjektPageLayout layout;
    layout.Id = QStringLiteral("first");
    strip->SetPagePreview(0, layout, Picture(200, Qt::red), Picture(43, Qt::gray));
    ASSERT_EQ(strip->PageCount(), 1) << "index 0 of an empty strip appends";
    EXPECT_EQ(strip->Tile(0)->size(), QSize(47, 47)) << "margin 2 around 43 x 43";
    EXPECT_EQ(strip->Tile(0)->DataAs<TPluginProjektPageLayout>()->Id, QStringLiteral("first"));
    strip->SetPagePreview(0, layout, Picture(200, Qt::blue), Picture(43, Qt::black));
    EXPECT_EQ(strip->PageCount(), 1) << "an existing index only takes the pictures";
    Fill(4);
    EXPECT_EQ(strip->PageCount(), 4);

    strip->SetPageCaption(1, QStringLiteral("2-3"));
    QStringList captions;
    strip->GetPageCaptions(captions);
    EXPECT_EQ(captions, (QStringList{QString(), QStringLiteral("2-3"), QString(), QString()}));

    struct Case
    {
        std::function<void()> act;
        const char *message;
    };
    const Case cases[] = {
        {[&] { strip->DeletePage(7); }, "Preview with Index 7 not found"},
        {[&] { strip->SetPageCaption(-1, QStringLiteral("x")); }, "Caption could not be assigned for non existing preview"},
    };
    for (const Case &c : cases) {
        try {
            c.act();
            ADD_FAILURE() << "no error: " << c.message;
        } catch (const std::exception &e) {
            EXPECT_EQ(ExceptionMessage(e), QString::fromLatin1(c.message));
        }
    }
    strip->DeletePage(1);
    QApplication::processEvents();
    EXPECT_EQ(strip->PageCount(), 3);
    strip->Clear();
    QApplication::processEvents();
    EXPECT_EQ(strip->PageCount(), 0);
}

TEST_F(PageStrip, CaptionsShowWholeAndTheirTilesStandApart)
{
    Fill(3);
    const QStringList texts{QStringLiteral("Deckblatt"), QStringLiteral("Jan 27"), QStringLiteral("Feb 27")};
    for (int i = 0; i < 3; ++i)
        strip->SetPageCaption(i, texts[i]);
    QApplication::processEvents();
    // The page's own font, which comes when it shows, is wider.
    QFont wide(QStringLiteral("DejaVu Sans Mono"));
    wide.setPixelSize(30);
    window.setFont(wide);
    QApplication::processEvents();
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(texts[i].toStdString());
        auto *caption = strip->Tile(i)->findChild<QLabel *>(QStringLiteral("lblCaption"));
        ASSERT_NE(caption, nullptr);
        EXPECT_GE(caption->width(), caption->fontMetrics().horizontalAdvance(texts[i]));
        if (i > 0) {
            EXPECT_GT(strip->Tile(i)->geometry().left(), strip->Tile(i - 1)->geometry().right())
                << "over the tile before it";
        }
    }
}

TEST_F(PageStrip, SelectionAndClicks)
{
    Fill(3);
    int clicks = 0;
    strip->OnPageClick = [&] { ++clicks; };
    strip->ClickSelectedPage();
    EXPECT_EQ(clicks, 0) << "nothing selected";
    strip->SelectFirstPage();
    EXPECT_EQ(strip->GetSelectedIndex(), 0);
    strip->SelectPage(2);
    EXPECT_EQ(strip->GetSelectedIndex(), 2);
    EXPECT_FALSE(strip->Tile(0)->GetSelected());
    strip->ClickSelectedPage();
    EXPECT_EQ(clicks, 1);
}

TEST_F(PageStrip, MenuOffersEveryEntryOverThePageItOpensOn)
{
    Fill(5);
    int clicks = 0;
    strip->OnPageClick = [&] { ++clicks; };
    const QList<QAction *> entries{strip->mnuPageMove,  strip->mnuPageMoveLeft,  strip->mnuPageMoveRight,
                                   strip->mnuPageAdd,   strip->mnuPageAddLeft,   strip->mnuPageAddRight,
                                   strip->mnuPageAddSide, strip->mnuPageDelete};
    // The operations tell why a page refuses them: every entry is offered on
    // every page, the first and the last included. A single page is offered
    // for a book of spreads only.
    for (const bool doublePage : {true, false}) {
        strip->DoublePage = doublePage;
        for (int page = 0; page < 5; ++page) {
            QWidget *tile = strip->Tile(page);
            clicks = 0;
            strip->PopupPageMenu(tile->mapToGlobal(tile->rect().center()));
            EXPECT_EQ(strip->GetSelectedIndex(), page) << "the page under the finger is selected";
            EXPECT_EQ(clicks, 1) << page;
            for (QAction *entry : entries)
                if (entry != strip->mnuPageAddSide || doublePage) {
                    EXPECT_TRUE(entry->isEnabled()) << page << " " << entry->text().toStdString();
                }
            EXPECT_EQ(strip->mnuPageAddSide->isVisible(), doublePage) << page;
            strip->mnuPage->hide();
        }
    }
}

TEST_F(PageStrip, AThumbnailHeldStillOpensTheMenuOverItsPage)
{
    Fill(5);
    AttachMenu();
    int clicks = 0;
    strip->OnPageClick = [&] { ++clicks; };
    for (const Pointer pointer : {Pointer::Mouse, Pointer::Finger}) {
        const int page = pointer == Pointer::Mouse ? 2 : 3;
        strip->SelectPage(0);
        clicks = 0;
        QWidget *picture = strip->Tile(page)->imgPreview;
        QPointingDevice *finger = QTest::createTouchDevice();
        bool early = false;
        int sample = 0;
        for (; sample < kSamples; ++sample) {
            QElapsedTimer held;
            held.start();
            PressOn(picture, pointer, finger);
            QTest::qWait(TFraPluginKonfigurationPageLst::HoldMs / 2);
            early = strip->mnuPage->isVisible();
            if (held.elapsed() < TFraPluginKonfigurationPageLst::HoldMs)
                break;
            strip->mnuPage->hide();
            ReleaseOn(picture, pointer, finger);
            QApplication::processEvents();
            strip->SelectPage(0);
            clicks = 0;
        }
        ASSERT_LT(sample, kSamples) << "the test never looked within the hold time";
        EXPECT_FALSE(early) << "not before the hold time";
        EXPECT_TRUE(QTest::qWaitFor([&] { return strip->mnuPage->isVisible(); }, 10000))
            << static_cast<int>(pointer);
        EXPECT_EQ(strip->GetSelectedIndex(), page) << "the page under the finger is selected";
        EXPECT_GE(clicks, 1) << "and shown";
        // Entries a finger hits, in the submenus too.
        for (QAction *entry : {strip->mnuPageMove, strip->mnuPageAdd, strip->mnuPageDelete})
            EXPECT_GE(strip->mnuPage->actionGeometry(entry).height(), 64) << entry->text().toStdString();
        QMenu *add = strip->mnuPageAdd->menu();
        add->popup(strip->mnuPage->geometry().topRight());
        EXPECT_GE(add->actionGeometry(strip->mnuPageAddLeft).height(), 64);
        add->hide();
        strip->mnuPage->hide();
        ReleaseOn(picture, pointer, finger);
        QApplication::processEvents();
    }
}

// A finger that swipes the strip along from a thumbnail chooses no page: the
// page shown stays the only one marked, whether the swipe ends over another
// thumbnail or over the one it began on; a tap afterwards chooses its page.
TEST_F(PageStrip, ASwipeAlongTheStripMarksOnlyThePageShown)
{
    Fill(30);
    strip->SelectPage(0);
    int clicks = 0;
    strip->OnPageClick = [&] { ++clicks; };
    const auto marked = [this] {
        QList<int> pages;
        for (int i = 0; i < strip->PageCount(); ++i)
            if (strip->Tile(i)->GetSelected())
                pages << i;
        return pages;
    };
    QScrollBar *bar = strip->lstImages->horizontalScrollBar();
    for (const int back : {0, 1}) { // the finger comes back over the tile it began on, or not
        SCOPED_TRACE(back ? "back over the tile" : "away");
        QWidget *picture = strip->Tile(3)->imgPreview;
        const int scrolled = bar->value();
        const QPoint from = picture->rect().center();
        const auto send = [picture](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
            QMouseEvent event(type, QPointF(at), QPointF(picture->mapToGlobal(at)),
                              type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
            QApplication::sendEvent(picture, &event);
            QTest::qWait(20);
        };
        send(QEvent::MouseButtonPress, from, Qt::LeftButton);
        for (int step = 1; step <= 8; ++step)
            send(QEvent::MouseMove, from - QPoint(step * 25, 0), Qt::LeftButton);
        if (back)
            for (int step = 7; step >= 0; --step)
                send(QEvent::MouseMove, from - QPoint(step * 25, 0), Qt::LeftButton);
        send(QEvent::MouseButtonRelease, back ? from : from - QPoint(200, 0), Qt::NoButton);
        QTest::qWait(600); // the strip coasts to a stop
        if (!back) {
            EXPECT_GT(bar->value(), scrolled) << "the strip follows the finger";
        }
        EXPECT_EQ(marked(), QList<int>{0});
        EXPECT_EQ(clicks, 0);
        EXPECT_FALSE(strip->mnuPage->isVisible());
    }
    QWidget *picture = strip->Tile(5)->imgPreview;
    QTest::mouseClick(picture, Qt::LeftButton, {}, picture->rect().center());
    EXPECT_EQ(marked(), QList<int>{5});
    EXPECT_EQ(clicks, 1);
}

// A swipe along the strip, to the right or to the left, by a finger or by a
// mouse: the large preview of the page under the pointer's end goes when the
// press ends and stays away while nothing hovers; a mouse that hovers over a
// thumbnail afterwards brings it back.
TEST_F(PageStrip, ASwipeEitherWayLeavesNoPreviewOnceItEnds)
{
    Fill(30);
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QPoint cursor;
    TInputDeviceTools::SetCursorPosProvider([&cursor] { return cursor; });
    const auto noProvider = qScopeGuard([] { TInputDeviceTools::SetCursorPosProvider(nullptr); });
    QPointingDevice *finger = QTest::createTouchDevice();
    QScrollBar *bar = strip->lstImages->horizontalScrollBar();
    const auto previewShown = [this] { return strip->PreviewWindow() && strip->PreviewWindow()->isVisible(); };
    struct Case
    {
        const char *name;
        int direction; // +1 to the right
        bool byFinger;
    };
    const Case cases[] = {
        {"a finger to the right", +1, true},
        {"a finger to the left", -1, true},
        {"a mouse to the right", +1, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        bar->setValue(bar->maximum() / 2); // room to scroll either way
        QApplication::processEvents();
        QWidget *picture = nullptr;
        for (int i = 0; i < strip->PageCount() && !picture; ++i)
            if (strip->Tile(i)->geometry().center().x() - strip->lstImages->Content()->mapFrom(strip->lstImages->viewport(), QPoint(0, 0)).x()
                > strip->lstImages->viewport()->width() / 2)
                picture = strip->Tile(i)->imgPreview;
        ASSERT_NE(picture, nullptr);
        // The finger's path on the screen, from the middle of a thumbnail.
        const QPoint from = picture->mapToGlobal(picture->rect().center());
        const auto send = [&](QEvent::Type type, QPoint global, Qt::MouseButtons buttons) {
            cursor = global;
            const QPoint at = picture->mapFromGlobal(global);
            QMouseEvent event(type, QPointF(at), QPointF(at), QPointF(cursor),
                              type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier,
                              c.byFinger ? finger : QPointingDevice::primaryPointingDevice());
            QApplication::sendEvent(picture, &event);
            QTest::qWait(20);
        };
        send(QEvent::MouseButtonPress, from, Qt::LeftButton);
        for (int step = 1; step <= 8; ++step)
            send(QEvent::MouseMove, from + QPoint(c.direction * step * 25, 0), Qt::LeftButton);
        send(QEvent::MouseButtonRelease, from + QPoint(c.direction * 200, 0), Qt::NoButton);
        if (c.byFinger) {
            QTouchEvent lifted(QEvent::TouchEnd, finger);
            QApplication::sendEvent(picture, &lifted);
        }
        // The pointer a finger leaves behind where it lifted (as the system
        // moves it there), or a mouse that rests: once the strip has come to a
        // stop it reaches the thumbnail under it as a move without a button.
        QScroller *scroller = QScroller::scroller(strip->lstImages->viewport());
        ASSERT_TRUE(QTest::qWaitFor([scroller] { return scroller->state() == QScroller::Inactive; }, 10000));
        QWidget *under = nullptr;
        for (int i = 0; i < strip->PageCount() && !under; ++i)
            if (strip->Tile(i)->rect().adjusted(-8, 0, 8, 0).contains(strip->Tile(i)->mapFromGlobal(cursor)))
                under = strip->Tile(i);
        ASSERT_NE(under, nullptr) << "the swipe ends over a thumbnail";
        const QPoint rest = under->mapFromGlobal(cursor);
        QMouseEvent resting(QEvent::MouseMove, QPointF(rest), QPointF(rest), QPointF(cursor), Qt::NoButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(under, &resting);

        // longer than the preview's first delay and its follow-ups
        EXPECT_FALSE(QTest::qWaitFor(previewShown, 2000)) << "a preview after the press ended";
        EXPECT_FALSE(previewShown());
    }
    // A mouse that hovers over a thumbnail shows its preview again.
    QWidget *hovered = strip->Tile(strip->GetSelectedIndex() >= 0 ? strip->GetSelectedIndex() : 0)->imgPreview;
    for (int i = 0; i < strip->PageCount(); ++i)
        if (strip->lstImages->viewport()->rect().contains(
                strip->Tile(i)->mapTo(strip->lstImages->viewport(), strip->Tile(i)->rect().center()))) {
            hovered = strip->Tile(i)->imgPreview;
            break;
        }
    for (const int dx : {0, 12}) {
        const QPoint at = hovered->rect().center() + QPoint(dx, 0);
        cursor = hovered->mapToGlobal(at);
        QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(at), QPointF(cursor), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(hovered->parentWidget(), &move);
    }
    EXPECT_TRUE(QTest::qWaitFor(previewShown, 10000)) << "a hovering mouse shows the preview";
}

TEST_F(PageStrip, ATapADragOrAStripWithoutMenuOpensNoMenu)
{
    Fill(5);
    QList<QPair<int, int>> moves;
    strip->OnPageMove = [&](int from, int to) { moves << qMakePair(from, to); };
    struct Case
    {
        const char *name;
        bool attached;
        int waitBeforeRelease; // ms the press stays down
        bool drag;             // slides to the fourth page first
        QList<QPair<int, int>> expected;
    };
    const Case cases[] = {
        {"held without a menu attached", false, -1, false, {}},
        {"a short tap", true, 100, false, {}},
        {"a drag to another page", true, 0, true, {{1, 3}}},
    };
    for (const Case &c : cases) {
        if (c.attached && strip->lstImages->viewport()->contextMenuPolicy() != Qt::CustomContextMenu)
            AttachMenu();
        TFraImagePreview *tile = strip->Tile(1);
        QPoint releaseAt = tile->imgPreview->rect().center();
        // A tap or drag that lasted the hold time (the test held up) is no tap or drag: taken again.
        int sample = 0;
        for (; sample < kSamples; ++sample) {
            moves.clear();
            strip->mnuPage->hide();
            QElapsedTimer pressed;
            pressed.start();
            QTest::mousePress(tile->imgPreview, Qt::LeftButton, {}, tile->imgPreview->rect().center());
            if (c.drag) {
                // Over the middle of the fourth page, in the dragged picture's coordinates.
                releaseAt = tile->imgPreview->mapFrom(strip->lstImages->Content(), strip->Tile(3)->geometry().center());
                QTest::mouseMove(tile->imgPreview, tile->imgPreview->rect().center() + QPoint(12, 0));
                QTest::mouseMove(tile->imgPreview, releaseAt);
            }
            if (c.waitBeforeRelease < 0)
                break;
            QTest::qWait(c.waitBeforeRelease);
            QTest::mouseRelease(tile->imgPreview, Qt::LeftButton, {}, releaseAt);
            if (pressed.elapsed() < TFraPluginKonfigurationPageLst::HoldMs)
                break;
            QApplication::processEvents();
        }
        ASSERT_LT(sample, kSamples) << c.name << ": the test never let go within the hold time";
        QTest::qWait(TFraPluginKonfigurationPageLst::HoldMs + 300);
        EXPECT_FALSE(strip->mnuPage->isVisible()) << c.name;
        EXPECT_EQ(strip->GetSelectedIndex(), 1) << c.name << ": the pressed page is selected";
        EXPECT_EQ(moves, c.expected) << c.name;
        if (c.waitBeforeRelease < 0)
            QTest::mouseRelease(tile->imgPreview, Qt::LeftButton, {}, releaseAt);
        strip->mnuPage->hide();
    }
}

TEST_F(PageStrip, DraggingAPageMovesItWhereItIsReleased)
{
    Fill(5);
    QList<QPair<int, int>> moves;
    // Without a handler nothing moves.
    strip->TileMouseUp(strip->Tile(1), QPoint(1000, 5));
    strip->OnPageMove = [&](int from, int to) { moves << qMakePair(from, to); };
    const auto over = [&](int tile, int from) {
        // A release point over the middle of a tile, in the dragged tile's coordinates.
        const QPoint target = strip->Tile(tile)->geometry().center();
        return strip->Tile(from)->mapFrom(strip->lstImages->Content(), target);
    };
    struct Case
    {
        int from;
        std::function<QPoint()> at;
        QList<QPair<int, int>> expected;
    };
    const Case cases[] = {
        {1, [&] { return over(3, 1); }, {{1, 3}}},
        {3, [&] { return over(1, 3); }, {{3, 1}}},
        {2, [&] { return QPoint(5000, 5); }, {{2, 3}}}, // beyond the last page: before it
        {2, [&] { return over(2, 2); }, {}},          // where it was
        {0, [&] { return over(3, 0); }, {}},          // the first page stays
        {4, [&] { return over(1, 4); }, {}},          // and the last
    };
    for (const Case &c : cases) {
        moves.clear();
        strip->TileMouseMove(strip->Tile(c.from), Qt::LeftButton, QPoint(2, 2));
        EXPECT_EQ(strip->GetSelectedIndex(), c.from);
        strip->TileMouseUp(strip->Tile(c.from), c.at());
        EXPECT_EQ(moves, c.expected) << c.from;
        EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the drag cursor is gone";
    }
}

TEST_F(PageStrip, TheHoverPreviewStandsCentredAboveTheStrip)
{
    Fill(3);
    QWidget *tile = strip->Tile(1);
    strip->lstImagesPreviewPaneChange(0, tile);
    TFrmImagePreview *preview = strip->PreviewWindow();
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->size(), QSize(206, 206)) << "200 x 200 with its frame";
    const QPoint tileOnScreen = tile->mapToGlobal(QPoint(0, 0));
    EXPECT_EQ(preview->x(), tileOnScreen.x() + qRound(tile->width() / 2.0 - 103.0));
    EXPECT_EQ(preview->y(), strip->mapToGlobal(QPoint(0, 0)).y() - 206 - 10);
    const QImage shown = preview->imgPreview->pixmap().toImage();
    EXPECT_EQ(shown.pixelColor(1, 1), QColor(0, 0, 128)) << "the navy frame";
    EXPECT_EQ(shown.pixelColor(100, 100), QColor(40, 0, 0)) << "the page's own preview";

    strip->lstImagesPreviewPaneChange(2, nullptr);
    EXPECT_EQ(strip->PreviewWindow(), nullptr);

    // While a menu is open no preview shows.
    QMenu menu;
    menu.addAction(QStringLiteral("x"));
    menu.popup(QPoint(10, 10));
    EXPECT_TRUE(strip->MenuLoop());
    strip->lstImagesPreviewPaneChange(0, tile);
    EXPECT_EQ(strip->PreviewWindow(), nullptr);
    menu.hide();
    EXPECT_FALSE(strip->MenuLoop());
}

}  // namespace tst_pagestrip
