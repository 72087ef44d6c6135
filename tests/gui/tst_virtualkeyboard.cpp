#include "gui/skin/ukiosklook.h"
#include "gui/ufrmvirtualkeyboard.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace tst_virtualkeyboard {

using namespace pelvaro;

namespace {

// Finds the cell of a key by its caption or normal character.
QPoint cellOf(const QString &caption)
{
    for (int r = 0; r < TFrmVirtualKeyboard::RowCount; ++r)
        for (int c = 0; c < TFrmVirtualKeyboard::ColCount; ++c) {
            const TKeyData &k = TFrmVirtualKeyboard::Key(c, r);
            if (k.caption == caption)
                return {c, r};
        }
    return {-1, -1};
}

struct Field
{
    QWidget window;
    QLineEdit *edit;
    TFrmVirtualKeyboard keyboard;
    Field()
    {
        auto *layout = new QVBoxLayout(&window);
        edit = new QLineEdit(&window);
        layout->addWidget(edit);
        window.show();
        window.activateWindow();
        edit->setFocus();
        QApplication::processEvents();
        keyboard.show();
        QApplication::processEvents();
    }
    void tap(const QString &caption)
    {
        const QPoint cell = cellOf(caption);
        ASSERT_GE(cell.x(), 0) << caption.toStdString();
        const QPoint at = keyboard.CellRect(cell.x(), cell.y()).center();
        QTest::mousePress(&keyboard, Qt::LeftButton, {}, at);
        QTest::mouseRelease(&keyboard, Qt::LeftButton, {}, at);
        QApplication::processEvents();
    }
    void tapAll(const QStringList &captions)
    {
        for (const QString &c : captions)
            tap(c);
    }
};

} // namespace

TEST(VirtualKeyboard, KeysKeepTheirSizeUnderTheFingerOnEveryScreen)
{
    // The keys are the screen's smallest key: the same size to a finger on a
    // 21.5" 1920x1080 and a 15" 1024x768 monitor, the keyboard smaller there.
    const struct
    {
        QSize screen, window;
    } cases[] = {
        {{1920, 1080}, {916, 306}}, {{1366, 768}, {901, 301}}, {{1280, 1024}, {871, 291}}, {{1024, 768}, {781, 261}}};
    for (const auto &c : cases) {
        EXPECT_EQ(TFrmVirtualKeyboard::WindowSizeFor(c.screen), c.window) << c.screen.width();
        EXPECT_EQ(TFrmVirtualKeyboard::CellSizeFor(c.screen) - 2 * TFrmVirtualKeyboard::KeyInset,
                  KioskLook::ForScreen(c.screen).minKey);
    }
}

TEST(VirtualKeyboard, LayoutSpansAndGeometry)
{
    TFrmVirtualKeyboard kb;
    EXPECT_EQ(kb.size(), kb.WindowSize());
    // Every key is at least the screen's smallest key a side for a finger.
    const int minKey = KioskLook::ForScreen(QGuiApplication::primaryScreen()->size()).minKey;
    for (int r = 0; r < TFrmVirtualKeyboard::RowCount; ++r)
        for (int c = 0; c < TFrmVirtualKeyboard::ColCount; ++c) {
            const QRect key = kb.CellRect(c, r).adjusted(TFrmVirtualKeyboard::KeyInset, TFrmVirtualKeyboard::KeyInset,
                                                         -TFrmVirtualKeyboard::KeyInset, -TFrmVirtualKeyboard::KeyInset);
            EXPECT_GE(key.width(), minKey) << c << "," << r;
            EXPECT_GE(key.height(), minKey) << c << "," << r;
        }
    EXPECT_TRUE(QRect(QPoint(0, 0), kb.size()).contains(kb.CellRect(14, 4)));
    // "Enter" covers column 14 of rows 1 and 2, the space bar columns 3-9 of row 4.
    EXPECT_TRUE(TFrmVirtualKeyboard::CellInKey(14, 2, 14, 1));
    EXPECT_TRUE(TFrmVirtualKeyboard::CellInKey(9, 4, 3, 4));
    EXPECT_FALSE(TFrmVirtualKeyboard::CellInKey(10, 4, 3, 4));
    EXPECT_FALSE(TFrmVirtualKeyboard::CellInKey(-1, 0, 0, 0));
    EXPECT_EQ(TFrmVirtualKeyboard::Key(12, 4).virtualKey, 0);
    EXPECT_TRUE(TFrmVirtualKeyboard::Key(12, 4).caption.isEmpty());
    EXPECT_EQ(TFrmVirtualKeyboard::Key(7, 1).caption, QStringLiteral("z")); // German layout
    EXPECT_EQ(TFrmVirtualKeyboard::Key(3, 3).caption, QStringLiteral("y"));
}

TEST(VirtualKeyboard, TypesIntoFocusedFieldWithoutTakingFocus)
{
    struct Case { QStringList taps; QString typed; };
    const QList<Case> cases = {
        {{"Shift", "a", "a"}, "Aa"},                            // Shift acts on one key
        {{"Umsch.", "a", "b", "Umsch.", "a"}, "ABa"},          // caps lock stays until touched again
        {{"Shift", "a", "Alt Gr", "q", "Alt Gr", "e"}, QStringLiteral("A@\u20AC")},
        {{"Alt Gr", QStringLiteral("\u00DF"), "Alt Gr", "<"}, "\\|"},
        {{"Shift", "7", "Shift", "ü"}, QStringLiteral("/\u00DC")},
        {{"x", "y", "Del"}, "x"},                               // Del is a backspace
        {{"a", "Alt Gr", "a", "b"}, "ab"},                      // no AltGr character: nothing typed
    };
    for (const Case &c : cases) {
        Field f;
        f.tapAll(c.taps);
        EXPECT_EQ(f.edit->text(), c.typed) << c.taps.join(',').toStdString();
        EXPECT_EQ(QApplication::focusWidget(), f.edit);
        EXPECT_NE(QApplication::activeWindow(), &f.keyboard);
    }
}

TEST(VirtualKeyboard, ReleaseOutsideAnyKeyTypesNothing)
{
    Field f;
    const QPoint cell = cellOf("a");
    QTest::mousePress(&f.keyboard, Qt::LeftButton, {}, f.keyboard.CellRect(cell.x(), cell.y()).center());
    QTest::mouseRelease(&f.keyboard, Qt::LeftButton, {}, QPoint(610, 205)); // empty corner of row 4
    QApplication::processEvents();
    EXPECT_TRUE(f.edit->text().isEmpty());
}

TEST(VirtualKeyboard, WindowNeverAcceptsFocus)
{
    TFrmVirtualKeyboard kb;
    EXPECT_TRUE(kb.windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_TRUE(kb.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(kb.testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_EQ(kb.focusPolicy(), Qt::NoFocus);
}

TEST(VirtualKeyboard, ServesAModalDialog)
{
    TFrmVirtualKeyboard kb;
    kb.show();
    QApplication::processEvents();
    QDialog dlg;
    auto *edit = new QLineEdit(&dlg);
    QString typed;
    QTimer::singleShot(0, &dlg, [&] {
        edit->setFocus();
        QApplication::processEvents();
        // Let the keyboard notice the modal dialog, then tap through the window system.
        QTimer::singleShot(50, &dlg, [&] {
            const QPoint at = kb.CellRect(cellOf("k").x(), cellOf("k").y()).center();
            QTest::mousePress(kb.windowHandle(), Qt::LeftButton, {}, at);
            QTest::mouseRelease(kb.windowHandle(), Qt::LeftButton, {}, at);
            QApplication::processEvents();
            typed = edit->text();
            dlg.accept();
        });
    });
    dlg.exec();
    EXPECT_EQ(typed, QStringLiteral("k"));
    EXPECT_TRUE(kb.isEnabled());
}

TEST(VirtualKeyboard, SpanningKeysAreDrawnWholeAcrossTheirCells)
{
    TFrmVirtualKeyboard kb;
    const QImage image = kb.grab().toImage();
    // The line between two cells of one key lies on the key's white face (seen
    // above the caption, which stands in the key's middle).
    struct Case { const char *key; int col, row; bool below; };
    const Case cases[] = {
        {"Tab", 0, 1, false}, {"space", 5, 4, false}, {"Alt Gr", 10, 4, false}, {"Enter", 14, 1, true},
    };
    for (const Case &c : cases) {
        const QRect cell = kb.CellRect(c.col, c.row);
        const QPoint gap = c.below ? QPoint(cell.left() + TFrmVirtualKeyboard::KeyInset + 1, cell.bottom() + 1)
                                   : QPoint(cell.right() + 1, cell.top() + TFrmVirtualKeyboard::KeyInset + 3);
        EXPECT_EQ(image.pixelColor(gap), KioskLook::Colour(KioskLook::TColourRole::KeyFace)) << c.key;
    }
    // Between two keys the window shows.
    const QRect q = kb.CellRect(2, 1);
    EXPECT_NE(image.pixelColor(QPoint(q.right() + 1, q.top() + TFrmVirtualKeyboard::KeyInset + 3)),
              KioskLook::Colour(KioskLook::TColourRole::KeyFace));
}

TEST(VirtualKeyboard, TheWholeRectangleOfAWideKeyAnswers)
{
    // Taps on the 1 px lines between the cells of one key: the key types. A tap
    // on the line between two keys types nothing.
    struct Case { const char *what; int col, row; bool below; QString typed; };
    const Case cases[] = {
        {"space", 5, 4, false, QStringLiteral("x ")},
        {"Umsch.", 0, 2, false, QStringLiteral("xA")},     // caps lock latched, then a
        {"Del", 13, 0, false, QString()},
        {"Enter, between its rows", 14, 1, true, QStringLiteral("x")},
        {"between q and w", 2, 1, false, QStringLiteral("x")},
        {"between a and its row below", 2, 2, true, QStringLiteral("x")},
    };
    for (const Case &c : cases) {
        Field f;
        f.tap(QStringLiteral("x"));
        const QRect cell = f.keyboard.CellRect(c.col, c.row);
        const QPoint line = c.below ? QPoint(cell.center().x(), cell.bottom() + 1)
                                    : QPoint(cell.right() + 1, cell.center().y());
        QTest::mousePress(&f.keyboard, Qt::LeftButton, {}, line);
        QTest::mouseRelease(&f.keyboard, Qt::LeftButton, {}, line);
        QApplication::processEvents();
        if (QString(c.what) == QStringLiteral("Umsch."))
            f.tap(QStringLiteral("a"));
        EXPECT_EQ(f.edit->text(), c.typed) << c.what;
    }
}

}  // namespace tst_virtualkeyboard
