// "Projekt speichern": the name typed with the on-screen keyboard, the
// combination part's suffix kept out of sight, an empty name refused, and the
// dialog beside the keyboard at each of the station's screens.

#include "plugin/common/gui/projekt/ufrmpluginprojektsavedlg.h"
#include "gui/ufrmvirtualkeyboard.h"
#include "gui/umessagedlg.h"
#include "plugin/common/model/upluginproduktkategorie.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace tst_frmpluginprojektsavedlg {

using namespace pelvaro;

namespace {

// Drives the save dialog through its widgets and compares what the user sees with the name that
// comes out. Messages replaces the message handler with one that records each text and answers OK,
// so a refusal can be checked without a box waiting for a click; its destructor removes the
// handler again. The first test follows one name from typing to acceptance, the second repeats the
// layout checks for several screen sizes.
struct Messages
{
    QStringList texts;
    Messages()
    {
        // The lambda captures this, so the object has to stay in place until its destructor has
        // reset the handler.
        SetMessageDlgHandler([this](const QString &text, TMsgDlgType, TMsgDlgButtons) {
            texts << text;
            return static_cast<int>(mrOk);
        });
    }
    ~Messages() { SetMessageDlgHandler(nullptr); }
};

} // namespace

TEST(FrmPluginProjektSaveDlg, ANameIsTypedAndKeepsItsPartsSuffix)
{
    Messages messages;
    TPluginProduktKategorie inhalt;
    inhalt.Id = "i";
    inhalt.Title = "Inhalt";
    TFrmPluginProjektSaveDlg dlg;
    dlg.Categories = {&inhalt};
    // The category's title after " - " is cut off for the edit field and put back by
    // GetProjektName: "Urlaub - Inhalt" is shown as "Urlaub".
    dlg.SetProjektName("Urlaub - Inhalt");
    EXPECT_EQ(dlg.edtName->text(), "Urlaub");
    dlg.show();
    QApplication::processEvents();
    EXPECT_FALSE(dlg.chkSaveAsNew->isVisible());
    ASSERT_NE(dlg.Keyboard(), nullptr);
    EXPECT_TRUE(dlg.Keyboard()->isVisible());

    dlg.edtName->clear();
    dlg.edtName->setFocus();
    QApplication::setActiveWindow(&dlg);
    dlg.Keyboard()->SendText(QStringLiteral("Hochzeit Öl"));
    QApplication::processEvents();
    EXPECT_EQ(dlg.edtName->text(), "Hochzeit Öl");
    EXPECT_EQ(dlg.GetProjektName(), "Hochzeit Öl - Inhalt");

    // An empty name is refused with a message; the dialog stays.
    dlg.edtName->setText("   ");
    QTest::mouseClick(dlg.btnSave, Qt::LeftButton);
    // Blanks alone count as empty. Comparing the whole list also catches a message that is shown
    // twice.
    EXPECT_EQ(messages.texts, QStringList{"Bitte geben Sie einen Namen ein."});
    EXPECT_TRUE(dlg.isVisible());
    dlg.edtName->setText("Reise");
    QTest::mouseClick(dlg.btnSave, Qt::LeftButton);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_FALSE(dlg.Keyboard()->isVisible());
    EXPECT_EQ(dlg.GetProjektName(), "Reise - Inhalt");
}

TEST(FrmPluginProjektSaveDlg, DialogAndKeyboardFitEachScreenWithoutCoveringEachOther)
{
    for (auto [w, h] : {std::pair{1920, 1080}, {1366, 768}, {1280, 1024}, {1024, 768}}) {
        SCOPED_TRACE(testing::Message() << w << "x" << h);
        QWidget station;
        // The parent starts at 0,0 with the size under test, so the same rectangle can be used
        // below to check dialog and keyboard.
        station.setGeometry(0, 0, w, h);
        station.show();
        TFrmPluginProjektSaveDlg dlg(&station);
        dlg.SaveAsNewAllowed = true;
        // No categories are set here, so the name carries no part suffix to hide.
        dlg.SetProjektName("Ohne Teil");
        dlg.show();
        QApplication::processEvents();
        EXPECT_TRUE(dlg.chkSaveAsNew->isVisible());
        const QRect area(0, 0, w, h);
        const QRect keys = dlg.Keyboard()->frameGeometry();
        EXPECT_TRUE(area.contains(dlg.frameGeometry())) << dlg.frameGeometry().x() << "," << dlg.frameGeometry().y();
        EXPECT_TRUE(area.contains(keys)) << keys.x() << "," << keys.y() << " " << keys.width() << "x" << keys.height() << " dlg h " << dlg.height();
        EXPECT_FALSE(dlg.frameGeometry().intersects(keys))
            << dlg.frameGeometry().y() << "+" << dlg.frameGeometry().height() << " keys at " << keys.y();
        for (QPushButton *button : {dlg.btnSave, dlg.btnCancel})
            EXPECT_GE(button->height(), TKioskDialog::MinButtonHeight);
        EXPECT_GE(dlg.edtName->height(), dlg.Look().minTouch);
        // A preset name: Enter saves it.
        EXPECT_TRUE(dlg.btnSave->hasFocus() || QApplication::focusWidget() == nullptr);
        // Closes the dialog before the parent widget of this size is destroyed and the next one is
        // built.
        dlg.reject();
    }
}

}  // namespace tst_frmpluginprojektsavedlg
