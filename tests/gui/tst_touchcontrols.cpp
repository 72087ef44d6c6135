// Controls held to the touch size without their windows asking: scroll bars
// whose arrows a finger hits and drop-down rows a finger picks, and the
// on-screen keyboard placed clear of the field, the window's title and tabs
// (the window moving aside when the screen has no room beside it).

#include "gui/ufrmvirtualkeyboard.h"
#include "gui/ukeyboardfields.h"
#include "gui/ukioskdialog.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QScreen>
#include <QScrollBar>
#include <QSpinBox>
#include <QStyleOptionSlider>
#include <QTabWidget>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <memory>

namespace tst_touchcontrols {

using namespace pelvaro;

namespace {

const KioskLook::TScreenLook &ScreenLook()
{
    return KioskLook::ForScreen(QGuiApplication::primaryScreen()->size());
}

// The list's vertical scroll bar, its arrows and a drop-down's first row, as
// shown in a plain window.
struct Shown
{
    int barWidth = 0, arrow = 0, row = 0;
};

Shown ShowControls()
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *list = new QListWidget(&window);
    for (int i = 0; i < 200; ++i)
        list->addItem(QStringLiteral("Zeile %1").arg(i));
    auto *box = new QComboBox(&window);
    box->addItems({QStringLiteral("10x15"), QStringLiteral("13x18"), QStringLiteral("20x30")});
    layout->addWidget(list);
    layout->addWidget(box);
    window.resize(400, 300);
    window.show();
    QApplication::processEvents();
    Shown shown;
    QScrollBar *bar = list->verticalScrollBar();
    shown.barWidth = bar->isVisible() ? bar->width() : 0;
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.orientation = Qt::Vertical;
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.sliderPosition = bar->sliderPosition();
    option.sliderValue = bar->value();
    option.pageStep = bar->pageStep();
    option.singleStep = bar->singleStep();
    option.rect = bar->rect();
    shown.arrow = bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarAddLine, bar).height();
    box->showPopup();
    QApplication::processEvents();
    shown.row = box->view()->visualRect(box->model()->index(0, 0)).height();
    box->hidePopup();
    return shown;
}

TEST(TouchControls, ScrollBarsAndDropDownRowsAreFingerSizedWhileTheyAreAsked)
{
    const int touch = ScreenLook().minTouch;
    {
        const TTouchControls touchSized;
        const Shown shown = ShowControls();
        EXPECT_GE(shown.barWidth, touch);
        EXPECT_GE(shown.arrow, touch);
        EXPECT_GE(shown.row, touch);
    }
    // Asked no more: the controls shown then keep the platform's sizes.
    const Shown plain = ShowControls();
    EXPECT_LT(plain.barWidth, touch);
    EXPECT_LT(plain.row, touch);
}

TEST(TouchControls, AControlWithItsOwnRuleKeepsIt)
{
    const TTouchControls touchSized;
    QComboBox box;
    box.setStyleSheet(QStringLiteral("QComboBox QAbstractItemView::item { min-height: 90px; }"));
    box.show();
    QApplication::processEvents();
    EXPECT_EQ(box.styleSheet(), QStringLiteral("QComboBox QAbstractItemView::item { min-height: 90px; }"));
}

// --- number boxes ------------------------------------------------------------

// A tap on an arrow steps once, whether the finger lifts at once or stays
// (a slow finger, a loaded machine: the box's own repeat would run away).
TEST(TouchControls, ANumberBoxsArrowsAreFingerSizedAndATapStepsOnceHoweverLongItLasts)
{
    const int touch = ScreenLook().minTouch;
    const TTouchControls touchSized;
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *box = new QSpinBox(&window);
    box->setRange(1, 999);
    box->setValue(18);
    layout->addWidget(box);
    window.resize(400, 200);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QRect up = TTouchControls::SpinBoxArrow(box, true);
    const QRect down = TTouchControls::SpinBoxArrow(box, false);
    EXPECT_GE(up.width(), touch);
    EXPECT_GE(up.height(), touch);
    EXPECT_GE(down.width(), touch);
    EXPECT_GE(down.height(), touch);
    EXPECT_FALSE(up.intersects(down)) << "side by side, the number between them";
    EXPECT_GE(up.left() - down.right() - 1, box->fontMetrics().horizontalAdvance(QStringLiteral("999")))
        << "no room for the number";
    struct Case
    {
        const char *why;
        int holdMs;
        bool up;
        int expected;
    };
    const Case cases[] = {
        {"a quick tap on +", 0, true, 19},
        {"a finger resting on + for a second and a half", 1500, true, 20},
        {"a finger resting on - as long", 1500, false, 19},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        const QPoint at = TTouchControls::SpinBoxArrow(box, c.up).center();
        QTest::mousePress(box, Qt::LeftButton, {}, at);
        if (c.holdMs > 0)
            QTest::qWait(c.holdMs);
        QTest::mouseRelease(box, Qt::LeftButton, {}, at);
        QApplication::processEvents();
        EXPECT_EQ(box->value(), c.expected);
    }
    // Two quick taps (the second comes as a double click): two steps.
    QTest::mouseClick(box, Qt::LeftButton, {}, up.center());
    QTest::mouseDClick(box, Qt::LeftButton, {}, up.center());
    QApplication::processEvents();
    EXPECT_EQ(box->value(), 21);
}

// --- the keyboard's place ------------------------------------------------------

struct ArrangeCase
{
    const char *why;
    QSize screen;
    QRect window;
    QRect field;
    bool windowMoves;
};

TEST(KeyboardArrangement, TheFieldTitleAndTabsStayInSightTheWindowMovingWhenItMust)
{
    const ArrangeCase cases[] = {
        // A small dialog in the middle: room beside it, nothing moves.
        {"small dialog", {1920, 1080}, {660, 290, 600, 400}, {700, 400, 300, 64}, false},
        // A wide dialog whose field lies under its tabs: the keyboard stands
        // below the field, clear of the title and tabs above it.
        {"field under the tabs", {1920, 1080}, {360, 140, 1200, 800}, {400, 300, 1100, 64}, false},
        // A tall dialog whose field lies low: at the bottom the keyboard would
        // cover the field, above it the tabs, at the top the title: the dialog
        // moves up, the keyboard below it.
        {"field low in a tall dialog", {1024, 768}, {12, 100, 1000, 660}, {40, 470, 940, 54}, true},
        // A window as large as the screen cannot move: the field and the title
        // stay free all the same.
        {"whole screen", {1024, 768}, {0, 0, 1024, 768}, {40, 300, 300, 54}, false},
    };
    for (const ArrangeCase &c : cases) {
        SCOPED_TRACE(c.why);
        const QRect area(QPoint(0, 0), c.screen);
        const QSize keys = TFrmVirtualKeyboard::WindowSizeFor(c.screen);
        const QRect title(c.window.topLeft(), QSize(c.window.width(), 60));
        const QRect tabs(c.window.topLeft() + QPoint(20, 80), QSize(c.window.width() - 40, 64));
        const QRect buttons(c.window.bottomRight() - QPoint(420, 90), QSize(400, 64));
        const TKeyboardFields::TArrangement at =
            TKeyboardFields::Arrange(area, keys, c.window, c.field, {title, tabs}, {buttons}, 8);
        const QRect placed(at.keys, keys);
        EXPECT_TRUE(area.contains(placed));
        EXPECT_TRUE(area.contains(c.window.translated(at.windowShift)));
        EXPECT_FALSE(placed.intersects(c.field.translated(at.windowShift))) << "over the field";
        EXPECT_FALSE(placed.intersects(title.translated(at.windowShift))) << "over the title";
        EXPECT_FALSE(placed.intersects(tabs.translated(at.windowShift))) << "over the tabs";
        EXPECT_EQ(!at.windowShift.isNull(), c.windowMoves);
    }
}

// A window as large as the screen whose field lies at the top, what must stay
// in sight beside it (an editor) and at the bottom (the window's buttons): the
// keyboard stands in the band between them.
TEST(KeyboardArrangement, TheKeyboardStandsBetweenWhatMustStayInSightWhenNothingElseLeavesItFree)
{
    const QSize screen(1024, 768);
    const QRect area(QPoint(0, 0), screen);
    const QSize keys = TFrmVirtualKeyboard::WindowSizeFor(screen);
    const QRect field(30, 90, 520, 64);
    const QRect editor(560, 90, 440, 280);
    const QRect buttons(300, 670, 700, 70);
    const QRect pictures(30, 170, 520, 400); // may be covered
    const TKeyboardFields::TArrangement at =
        TKeyboardFields::Arrange(area, keys, area, field, {editor, buttons}, {pictures}, 8);
    const QRect placed(at.keys, keys);
    EXPECT_TRUE(area.contains(placed));
    EXPECT_EQ(at.windowShift, QPoint());
    EXPECT_FALSE(placed.intersects(field));
    EXPECT_FALSE(placed.intersects(editor)) << placed.y();
    EXPECT_FALSE(placed.intersects(buttons)) << placed.y();
}

TEST(KeyboardArrangement, ATallDialogsTitleTabsAndFieldStayInSightAndItStaysWhereItWasTapped)
{
    const QSize screen = QGuiApplication::primaryScreen()->size();
    TKioskDialog dialog(nullptr, QStringLiteral("Einstellungen"));
    auto *tabs = new QTabWidget(&dialog);
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    auto *field = new QLineEdit(page);
    column->addStretch();
    column->addWidget(field);
    tabs->addTab(page, QStringLiteral("Bereich"));
    dialog.Body()->addWidget(tabs);
    dialog.AddButton(QStringLiteral("OK"), KioskLook::TColourRole::Primary, QStringLiteral("btnOK"));
    dialog.TypeOnScreen({field});
    // Taller than the screen leaves beside the keyboard.
    dialog.resize(screen.width() * 2 / 3, screen.height() - TFrmVirtualKeyboard::WindowSizeFor(screen).height() / 2);
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    QApplication::processEvents();
    QTest::mouseClick(field, Qt::LeftButton);
    QApplication::processEvents();
    TFrmVirtualKeyboard *keyboard = dialog.ScreenKeyboard()->Keyboard();
    ASSERT_TRUE(keyboard && keyboard->isVisible());
    const QRect keys = keyboard->frameGeometry();
    const auto global = [](const QWidget *w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); };
    EXPECT_FALSE(keys.intersects(global(field)));
    EXPECT_FALSE(keys.intersects(global(tabs->tabBar())));
    EXPECT_FALSE(keys.intersects(global(dialog.findChild<QWidget *>(QStringLiteral("lblKioskTitle")))));
    EXPECT_TRUE(QRect(QPoint(0, 0), screen).contains(dialog.frameGeometry()));
    // Put away by Enter, the keyboard leaves the dialog where it was tapped.
    const QPoint moved = dialog.pos();
    QTest::keyClick(field, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_FALSE(keyboard->isVisible());
    EXPECT_EQ(dialog.pos(), moved);
}

} // namespace

} // namespace tst_touchcontrols
