/*
 * Checks which entries the layout editor's menu controller shows for a given area and mode, how
 * its undo and format entries behave, and when a held touch counts as a right click. Where a test
 * sets mode flags, it does so before calling Prepare, which fits the entries to the area and the
 * undo controller passed in. Results are read from the whole QMenu or from single entries fetched
 * by name with Item, and entries are triggered to see the callbacks run. The touch test stands
 * apart from the menu and moves its own clock by hand.
 */
#include "plugin/common/gui/layouteditor/ufralayouteditormenucontroller.h"
#include "plugin/common/gui/layouteditor/ulayouteditoraction.h"
#include "plugin/common/gui/layouteditor/ulayouteditorundocontroller.h"
#include "plugin/common/gui/layouteditor/upluginimagearea.h"
#include "plugin/common/gui/layouteditor/uplugintextarea.h"
#include "system/uexception.h"

#include <QMenu>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace tst_editormenu {

using namespace pelvaro;

namespace {

// The visible entries of a menu, a disabled one marked with "~".
QStringList Visible(const QMenu *menu)
{
    // Hidden actions are skipped and the menu's order is kept, so one list comparison covers
    // presence, order, caption and enabled state. A submenu appears by its title alone; its
    // entries need a second call on that submenu.
    QStringList out;
    for (QAction *a : menu->actions())
        if (a->isVisible())
            out << (a->isSeparator() ? QStringLiteral("-") : (a->isEnabled() ? QString() : QStringLiteral("~")) + a->text());
    return out;
}

// The models are declared before the areas built on their addresses, so they are constructed first
// and destroyed last.
struct Areas
{
    Areas()
    {
        const TAreaRect r{0, 0, 100, 100}, page{0, 0, 1000, 1000};
        // Both image areas use the same model and arguments and differ only in FileName, so a
        // difference between their menus comes from that field.
        empty = std::make_unique<TPluginImageArea>(&imageModel, r, page, QPoint(), 0, 10);
        withImage = std::make_unique<TPluginImageArea>(&imageModel, r, page, QPoint(), 0, 10);
        withImage->FileName = QStringLiteral("bild.jpg");
        text = std::make_unique<TPluginTextArea>(&textModel, r, page, QPoint(), 0, 10);
    }
    TPluginProjektPageLayoutImageArea imageModel;
    TPluginProjektPageLayoutTextArea textModel;
    std::unique_ptr<TPluginImageArea> empty, withImage;
    std::unique_ptr<TPluginTextArea> text;
};

} // namespace

TEST(EditorMenu, EntriesPerModeAndSelection)
{
    Areas a;
    TLayoutEditorUndoController undo;
    // Only the text row can use this list: for an image "Rahmen entfernen" stands between the
    // first two entries, so those rows write theirs out.
    const QStringList areaEntries{QStringLiteral("Bereich drehen"), QStringLiteral("Reihenfolge"),
                                  QStringLiteral("Bereich einfügen"), QStringLiteral("Bereich entfernen"),
                                  QStringLiteral("Eigenschaften")};
    // The end of the expert menu when an area is selected. The paper row can't share it, because
    // there "Eigenschaften" follows the undo entry instead of preceding the separator.
    const QStringList expertTail{QStringLiteral("-"), QStringLiteral("~Rückgängig"), QStringLiteral("Layout"),
                                 QStringLiteral("Expertenmodus"), QStringLiteral("Format")};
    // An image in expert mode loses its own entries such as "Drehen" from the top level; with
    // separation switched on, "Bild" appears in their place.
    const struct { const char *name; TPluginLayoutArea *area; bool advanced; bool separation; QStringList visible; } cases[] = {
        {"paper, normal", nullptr, false, false,
         {QStringLiteral("~(kein Bereich ausgewählt)"), QStringLiteral("~Rückgängig")}},
        {"empty image, normal", a.empty.get(), false, false,
         {QStringLiteral("~Drehen"), QStringLiteral("~Ausrichten"), QStringLiteral("~Zentrieren"),
          QStringLiteral("~Einpassen"), QStringLiteral("~Bild entfernen"), QStringLiteral("~Rückgängig")}},
        {"image, normal", a.withImage.get(), false, false,
         {QStringLiteral("Drehen"), QStringLiteral("Ausrichten"), QStringLiteral("Zentrieren"),
          QStringLiteral("Einpassen"), QStringLiteral("Bild entfernen"), QStringLiteral("~Rückgängig")}},
        {"empty text, normal", a.text.get(), false, false, {QStringLiteral("~Text löschen"), QStringLiteral("~Rückgängig")}},
        {"image, expert", a.withImage.get(), true, false,
         QStringList{QStringLiteral("-"), QStringLiteral("Bereich drehen"), QStringLiteral("Rahmen entfernen"),
                     QStringLiteral("Reihenfolge"), QStringLiteral("Bereich einfügen"), QStringLiteral("Bereich entfernen"),
                     QStringLiteral("Eigenschaften")} + expertTail},
        {"image, expert, separation", a.withImage.get(), true, true,
         QStringList{QStringLiteral("-"), QStringLiteral("Bild"), QStringLiteral("Bereich drehen"),
                     QStringLiteral("Rahmen entfernen"), QStringLiteral("Reihenfolge"), QStringLiteral("Bereich einfügen"),
                     QStringLiteral("Bereich entfernen"), QStringLiteral("Eigenschaften")} + expertTail},
        {"text, expert", a.text.get(), true, false,
         QStringList{QStringLiteral("~Text löschen"), QStringLiteral("-")} + areaEntries + expertTail},
        {"paper, expert", nullptr, true, false,
         QStringList{QStringLiteral("~(kein Bereich ausgewählt)"), QStringLiteral("-"), QStringLiteral("Bereich einfügen"),
                     QStringLiteral("-"), QStringLiteral("~Rückgängig"), QStringLiteral("Eigenschaften"),
                     QStringLiteral("Layout"), QStringLiteral("Expertenmodus"), QStringLiteral("Format")}},
    };
    for (const auto &c : cases) {
        // A new controller for each row keeps entries moved by one row out of the next; reuse is
        // tested in ImageEntriesMoveIntoBildAndBack.
        TFraLayoutEditorMenuController menu;
        menu.AdvancedMode = c.advanced;
        menu.SetImageAreaSeparation(c.separation);
        // Nothing is ever added to undo in this test, which is why every row expects the undo
        // entry disabled.
        menu.Prepare(c.area, &undo);
        EXPECT_EQ(Visible(menu.Menu()), c.visible) << c.name;
    }
}

TEST(EditorMenu, ImageEntriesMoveIntoBildAndBack)
{
    Areas a;
    TFraLayoutEditorMenuController menu;
    menu.AdvancedMode = true;
    menu.SetImageAreaSeparation(true);
    menu.Prepare(a.withImage.get(), nullptr);
    // The pointer is kept across the second Prepare, so the submenu has to survive the change of
    // mode and merely lose its entries.
    const QMenu *bild = menu.Item(QStringLiteral("miImage"))->menu();
    EXPECT_EQ(Visible(bild), (QStringList{QStringLiteral("Drehen"), QStringLiteral("Ausrichten"),
                                          QStringLiteral("Zentrieren"), QStringLiteral("Einpassen")}));
    menu.AdvancedMode = false;
    menu.Prepare(a.withImage.get(), nullptr);
    EXPECT_TRUE(bild->actions().isEmpty());
    // The first five entries are enough here: the four that came back from the submenu in their
    // old order, then "Bild entfernen", which was not in the submenu.
    EXPECT_EQ(Visible(menu.Menu()).mid(0, 5), (QStringList{QStringLiteral("Drehen"), QStringLiteral("Ausrichten"),
                                                           QStringLiteral("Zentrieren"), QStringLiteral("Einpassen"),
                                                           QStringLiteral("Bild entfernen")}));
    EXPECT_THROW(menu.MoveImageAdvancedMenuItems(menu.Menu(), menu.Menu(), 2), Exception);
}

TEST(EditorMenu, UndoNamesTheStepItTakesBack)
{
    Areas a;
    TLayoutEditorUndoController undo;
    TFraLayoutEditorMenuController menu;
    menu.Prepare(a.withImage.get(), &undo);
    EXPECT_EQ(menu.Item(QStringLiteral("miUndo"))->text(), QStringLiteral("Rückgängig"));
    auto move = std::make_unique<TLayoutEditorActionAreaBounds>(0, a.withImage->Bounds, TAreaRect{}, a.withImage.get());
    // The description is read before the action is handed over, because move is null after
    // std::move.
    const QString description = move->GetDescription();
    ASSERT_FALSE(description.isEmpty());
    undo.Add(std::move(move));
    // Prepare runs again so that the entry reflects the step just added; before that the caption
    // was the bare word.
    menu.Prepare(a.withImage.get(), &undo);
    EXPECT_EQ(menu.Item(QStringLiteral("miUndo"))->text(), QStringLiteral("Rückgängig '%1'").arg(description));
    EXPECT_TRUE(menu.Item(QStringLiteral("miUndo"))->isEnabled());
    int undone = 0;
    menu.OnUndo = [&] { ++undone; };
    menu.Item(QStringLiteral("miUndo"))->trigger();
    EXPECT_EQ(undone, 1);
}

TEST(EditorMenu, FormatChoices)
{
    TFraLayoutEditorMenuController menu;
    menu.AdvancedMode = true;
    // Counts the callback over the whole test, so the later expectations depend on the order of
    // the triggers.
    int changed = 0;
    menu.OnAspectRatioChanged = [&] { ++changed; };
    menu.Prepare(nullptr, nullptr);
    EXPECT_EQ(menu.GetAspectRatio(), 0);
    EXPECT_FALSE(menu.Item(QStringLiteral("miPortrait"))->isEnabled());
    EXPECT_FALSE(menu.Item(QStringLiteral("miLandscape"))->isEnabled());

    menu.Item(QStringLiteral("miFormat23"))->trigger();
    EXPECT_EQ(menu.GetAspectRatio(), 1);
    EXPECT_FALSE(menu.Item(QStringLiteral("miFormatFree"))->isChecked());
    EXPECT_TRUE(menu.Item(QStringLiteral("miPortrait"))->isEnabled());
    EXPECT_EQ(changed, 1);
    menu.Item(QStringLiteral("miFormat23"))->trigger(); // already chosen
    EXPECT_EQ(menu.GetAspectRatio(), 1);
    EXPECT_EQ(changed, 1);
    menu.Item(QStringLiteral("miPortrait"))->trigger();
    EXPECT_TRUE(menu.IsPortrait());
    EXPECT_FALSE(menu.Item(QStringLiteral("miLandscape"))->isChecked());
    menu.Item(QStringLiteral("miFormatSquare"))->trigger();
    EXPECT_EQ(menu.GetAspectRatio(), 3);
    EXPECT_FALSE(menu.Item(QStringLiteral("miPortrait"))->isEnabled());
    // The count runs 1 for the 2:3 entry, still 1 when it is chosen again, 2 for portrait and 3
    // for the square. Changing the orientation therefore notifies just as a new format does.
    EXPECT_EQ(changed, 3);
}

TEST(EditorMenu, PressAndHoldActsAsRightButton)
{
    QWidget canvas;
    canvas.resize(400, 300);
    canvas.show();
    QList<QPoint> held;
    auto *filter = new TPressAndHoldFilter(&canvas, [&](QPoint p) { held << p; });
    qint64 now = 0;
    filter->Clock = [&] { return now; };
    QPointingDevice *touch = QTest::createTouchDevice();
    // The rows place the limit above 300 ms and at no more than 600 ms. A shift of 30 pixels
    // cancels the hold, while one of 3 by 2 is tolerated.
    const struct { const char *name; int holdMs; QPoint moveBy; bool fires; } cases[] = {
        {"held 700 ms", 700, {}, true},
        {"held exactly 600 ms", 600, {}, true},
        {"lifted after 300 ms", 300, {}, false},
        {"moved while held", 700, {30, 0}, false},
        {"trembling a little", 700, {3, 2}, true},
    };
    for (const auto &c : cases) {
        held.clear();
        const QPoint at(100, 120);
        // The temporary returned by touchEvent sends its events when it is destroyed at the end of
        // the statement, so the press arrives before the clock moves on.
        QTest::touchEvent(&canvas, touch).press(0, at);
        // The clock is not reset between rows: the first press comes at 0 and the second at 700,
        // so the filter has to measure from its own press.
        now += c.holdMs;
        if (!c.moveBy.isNull())
            QTest::touchEvent(&canvas, touch).move(0, at + c.moveBy);
        QTest::touchEvent(&canvas, touch).release(0, at + c.moveBy);
        // The reported point is where the finger went down: the trembling row ends at (103, 122)
        // but still expects (100, 120).
        EXPECT_EQ(held, c.fires ? QList<QPoint>{at} : QList<QPoint>{}) << c.name;
    }
}

}  // namespace tst_editormenu
