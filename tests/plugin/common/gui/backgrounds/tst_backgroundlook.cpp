// "Hintergrund bearbeiten" on each of the station's four screens, over a
// window that fills the screen as the design step does: every caption whole,
// and the on-screen keyboard for the picture's name clear of the field, the
// title and the dialog's buttons; its Enter only puts the keyboard away (the
// picture chooser stays shut). Registered once per screen
// (<case>.at_<W>x<H>, label BackgroundLook).

#include "bgbordersupport.h"

#include "gui/skin/windowlook.h"
#include "gui/ufrmvirtualkeyboard.h"
#include "gui/ukeyboardfields.h"
#include "plugin/common/gui/backgrounds/ufrmpluginbackgroundcustomizedlg.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

namespace pelvaro::test {
namespace {

QRect Global(const QWidget *w)
{
    return QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
}

TEST(BackgroundDialogLook, EveryCaptionShowsAndTheKeyboardLeavesTitleFieldAndButtonsFree)
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    BgBook book;
    book.window.setGeometry(screen);
    book.window.show();
    TFrmPluginBackgroundCustomizeDlg dlg(&book.window);
    dlg.TempFolder = book.dir.file("temp");
    int chooserOpened = 0;
    dlg.AskImageFile = [&](const QString &, QString &) {
        ++chooserOpened;
        return false;
    };
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    QApplication::setActiveWindow(&dlg);

    TWindowLookRules rules;
    rules.screen = screen;
    rules.minTarget = dlg.Look().minTouch;
    // The picture's name and the note of an edited picture share a place: one shows at a time.
    rules.allowedOverlaps = {{QStringLiteral("edtImageFilename"), QStringLiteral("edtImageEditedHint")}};
    const QStringList faults = WindowLookFaults(&dlg, rules);
    EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
    DumpWindow(&dlg, QStringLiteral("hintergrund-%1x%2").arg(screen.width()).arg(screen.height()));

    QTest::mouseClick(dlg.edtImageFilename, Qt::LeftButton);
    QApplication::processEvents();
    TFrmVirtualKeyboard *keyboard = dlg.ScreenKeyboard()->Keyboard();
    ASSERT_TRUE(keyboard && keyboard->isVisible());
    const QRect keys = keyboard->frameGeometry();
    EXPECT_TRUE(screen.contains(keys));
    EXPECT_TRUE(screen.contains(dlg.frameGeometry()));
    for (QWidget *w : std::initializer_list<QWidget *>{dlg.edtImageFilename, dlg.btnOK, dlg.btnCancel, dlg.btnHilfe,
                                                      dlg.findChild<QLabel *>(QStringLiteral("lblKioskTitle"))})
        EXPECT_FALSE(keys.intersects(Global(w))) << w->objectName().toStdString() << " lies under the keyboard";

    // Enter on the keyboard: the name is done, nothing else happens.
    const QPoint enter = keyboard->CellRect(14, 1).center();
    QTest::mousePress(keyboard, Qt::LeftButton, {}, enter);
    QTest::mouseRelease(keyboard, Qt::LeftButton, {}, enter);
    QApplication::processEvents();
    EXPECT_FALSE(keyboard->isVisible());
    EXPECT_EQ(chooserOpened, 0) << "Enter opened the picture chooser";
    EXPECT_TRUE(dlg.isVisible());
}

} // namespace
} // namespace pelvaro::test
