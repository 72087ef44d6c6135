// The text fields of the design step's dialogs bring the station's on-screen
// keyboard: the angle of "Drehung verändern", the values of "Eigenschaften
// Bereich" and the picture's name of "Hintergrund bearbeiten".

#include "plugin/common/gui/backgrounds/ufrmpluginbackgroundcustomizedlg.h"
#include "plugin/common/gui/layouteditor/ufrmlayouteditorarearotationdlg.h"
#include "plugin/common/gui/layouteditor/ufrmlayouteditorproperties.h"
#include "plugin/common/gui/layouteditor/upluginprojektpagelayoutpropertydeskriptor.h"
#include "plugin/common/gui/layouteditor/layouteditorsupport.h"

#include "plugin/common/keyboardfieldcheck.h"

#include <QLineEdit>
#include <QRadioButton>
#include <QTableWidget>

#include <gtest/gtest.h>

namespace tst_dialogkeyboards {

using namespace pelvaro;
using namespace pelvaro::test;

// Each case's open function builds and shows one dialog and returns it with a second function,
// which gives the field the focus and hands it back. That second function runs only after open has
// returned, so it captures its pointers by value; a reference to a local of open would be dangling
// by then.
TEST(DialogKeyboards, EachFieldIsTypedOnTheStationsKeyboardClearOfItAndTheButtons)
{
    DemoSpread demo;
    // Declared outside the cases because two dialogs get its address and it has to outlive both of
    // them.
    TPluginProjektPageLayoutPropertyDeskriptor properties;
    properties.DescribeArea(*demo.modelB);
    struct Case
    {
        const char *dialog;
        std::function<TKeyboardFieldCase(QWidget &owner)> open;
    };
    // Calling tap clicks nothing yet: it returns a function that clicks the field when called,
    // once the dialog is up.
    const auto tap = [](QWidget *field) {
        return [field] {
            QTest::mouseClick(field, Qt::LeftButton);
            return field;
        };
    };
    const Case cases[] = {
        {"Drehung verändern",
         [&](QWidget &owner) {
             // Made on the heap, since the returned case still points at the dialog after this
             // lambda has ended.
             auto *dlg = new TFrmLayoutEditorAreaRotationDlg(&owner);
             // 40 selects "frei" by itself, so the field takes input from the first click.
             dlg->SetRotation(40); // "nach rechts", "frei" with 40
             dlg->show();
             return TKeyboardFieldCase{dlg, tap(dlg->findChild<QLineEdit *>(QStringLiteral("edtDegree")))};
         }},
        {"Eigenschaften Bereich",
         [&](QWidget &owner) {
             auto *dlg = new TFrmLayoutEditorProperties(&owner);
             dlg->SetProperties(&properties);
             dlg->show();
             QTableWidget *grid = dlg->Grid();
             return TKeyboardFieldCase{dlg, [grid] {
                                           // The width's value chosen opens its editor with the focus.
                                           int row = 0;
                                           // The row is found by its label in column 0, so the
                                           // order of the properties may change, but the label
                                           // must stay exactly as written here.
                                           while (grid->item(row, 0)->text() != QStringLiteral("Bereich.Breite"))
                                               ++row;
                                           // Column 1 holds the value. Making that cell current is
                                           // enough to open the editor, which is then found by its
                                           // object name among the grid's children.
                                           grid->setCurrentCell(row, 1);
                                           return grid->findChild<QWidget *>(QStringLiteral("grdPropertyEditor"));
                                       }};
         }},
        {"Eigenschaften Bereich, a value tapped twice",
         [&](QWidget &owner) {
             auto *dlg = new TFrmLayoutEditorProperties(&owner);
             dlg->SetProperties(&properties);
             dlg->show();
             QTableWidget *grid = dlg->Grid();
             return TKeyboardFieldCase{dlg, [dlg, grid] {
                                           // A finger's double tap on the height's value, as the
                                           // screen delivers it: to what lies under the finger.
                                           int row = 0;
                                           while (grid->item(row, 0)->text() != QStringLiteral("Bereich.Höhe"))
                                               ++row;
                                           // visualItemRect is in the viewport's coordinates,
                                           // while a click on the window handle counts from the
                                           // dialog's top left corner, hence the mapping. The
                                           // point is worked out once, so both taps hit the same
                                           // spot even if an editor covers the cell by then.
                                           const QPoint at = grid->viewport()->mapTo(
                                               dlg, grid->visualItemRect(grid->item(row, 1)).center());
                                           // Sent to the window and not to the grid, so Qt itself
                                           // picks the widget at that point. The second tap can
                                           // therefore land on the editor the first one opened,
                                           // which a click aimed at the grid would miss.
                                           QTest::mouseClick(dlg->windowHandle(), Qt::LeftButton, {}, at);
                                           QApplication::processEvents();
                                           // Keeps the event loop running for 100 ms, so that
                                           // timers and deferred work started by the first tap are
                                           // done before the second.
                                           QTest::qWait(100);
                                           QTest::mouseClick(dlg->windowHandle(), Qt::LeftButton, {}, at);
                                           QApplication::processEvents();
                                           // Looked up only after the second tap, so the check
                                           // gets the editor that exists then and not one the tap
                                           // may have replaced.
                                           return grid->findChild<QWidget *>(QStringLiteral("grdPropertyEditor"));
                                       }};
         }},
        {"Hintergrund bearbeiten",
         [&](QWidget &owner) {
             auto *dlg = new TFrmPluginBackgroundCustomizeDlg(&owner);
             // Set before the dialog is shown, and placed below the demo's own folder.
             dlg->TempFolder = demo.dir.file("temp");
             dlg->show();
             return TKeyboardFieldCase{dlg, tap(dlg->edtImageFilename)};
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.dialog);
        ExpectTheKeyboardTypesIntoTheField(c.open);
    }
}

// Each case opens a fresh dialog and taps the field once. Whatever the state before, that tap must
// leave "frei" checked, the field enabled and the keyboard visible beside it. In the first case
// the tap has to choose "frei" as well, since a fixed angle is still selected.
TEST(DialogKeyboards, TheFirstTapOnTheFreeAngleBringsTheKeyboard)
{
    struct Case
    {
        const char *why;
        bool freeChosen;   // "frei" tapped before the field
        bool activeWindow; // the dialog is the active window when tapped
    } cases[] = {
        {"the field waiting for \"frei\"", false, true},
        {"\"frei\" chosen, the field tapped", true, true},
        {"\"frei\" chosen, the dialog not yet the active window", true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        // A second top-level window that can be the active one in the dialog's place, as the last
        // case needs.
        QWidget other;
        other.show();
        TFrmLayoutEditorAreaRotationDlg dlg;
        dlg.SetRotation(15); // "nach rechts" by 15°
        dlg.show();
        QApplication::setActiveWindow(c.activeWindow ? static_cast<QWidget *>(&dlg) : &other);
        // Delivers the pending show and activation events, so the tap meets the window state the
        // case asks for.
        QApplication::processEvents();
        auto *field = dlg.findChild<QLineEdit *>(QStringLiteral("edtDegree"));
        auto *free = dlg.findChild<QRadioButton *>(QStringLiteral("rbDegreeFree"));
        ASSERT_TRUE(field && free && field->isVisible());
        if (c.freeChosen) {
            // A radio button takes clicks only on its indicator and label. In a wide one the
            // centre may lie beyond both, so the click goes 20 pixels from the left edge, at half
            // the height.
            QTest::mouseClick(free, Qt::LeftButton, {}, QPoint(20, free->height() / 2));
            QApplication::processEvents();
            ASSERT_TRUE(field->isEnabled());
        }
        QTest::mouseClick(field, Qt::LeftButton);
        QApplication::processEvents();
        EXPECT_TRUE(free->isChecked());
        EXPECT_TRUE(field->isEnabled());
        ASSERT_TRUE(dlg.ScreenKeyboard());
        TFrmVirtualKeyboard *keyboard = dlg.ScreenKeyboard()->Keyboard();
        ASSERT_TRUE(keyboard && keyboard->isVisible()) << "one tap brings the keyboard";
        // Both rectangles are in screen coordinates, as the keyboard is a window of its own.
        EXPECT_FALSE(keyboard->frameGeometry().intersects(GlobalRectOf(field)));
    }
}

} // namespace tst_dialogkeyboards
