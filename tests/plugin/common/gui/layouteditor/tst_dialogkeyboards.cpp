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
#include <QTableWidget>

#include <gtest/gtest.h>

namespace tst_dialogkeyboards {

using namespace pelvaro;
using namespace pelvaro::test;

TEST(DialogKeyboards, EachFieldIsTypedOnTheStationsKeyboardClearOfItAndTheButtons)
{
    DemoSpread demo;
    TPluginProjektPageLayoutPropertyDeskriptor properties;
    properties.DescribeArea(*demo.modelB);
    struct Case
    {
        const char *dialog;
        std::function<TKeyboardFieldCase(QWidget &owner)> open;
    };
    const auto tap = [](QWidget *field) {
        return [field] {
            QTest::mouseClick(field, Qt::LeftButton);
            return field;
        };
    };
    const Case cases[] = {
        {"Drehung verändern",
         [&](QWidget &owner) {
             auto *dlg = new TFrmLayoutEditorAreaRotationDlg(&owner);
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
                                           while (grid->item(row, 0)->text() != QStringLiteral("Bereich.Breite"))
                                               ++row;
                                           grid->setCurrentCell(row, 1);
                                           return grid->findChild<QWidget *>(QStringLiteral("grdPropertyEditor"));
                                       }};
         }},
        {"Hintergrund bearbeiten",
         [&](QWidget &owner) {
             auto *dlg = new TFrmPluginBackgroundCustomizeDlg(&owner);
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

} // namespace tst_dialogkeyboards
