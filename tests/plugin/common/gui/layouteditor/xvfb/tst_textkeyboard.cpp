// "Text eingeben" on a real X display without window manager: when its text
// field has the focus the on-screen keyboard is on the display above the
// dialog, covers neither the text nor the dialog's buttons, and types into
// the text.
#include "gui/skin/uskinfonts.h"
#include "gui/ufrmvirtualkeyboard.h"
#include "gui/ukeyboardfields.h"
#include "gui/umessagedlg.h"
#include "plugin/common/gui/layouteditor/ucomboboxcolorrepository.h"
#include "plugin/common/gui/layouteditor/ucomboboxfontrepository.h"
#include "plugin/common/gui/layouteditor/ufrmlayouteditorfonttoolbox.h"
#include "plugin/common/gui/layouteditor/uplugintextarea.h"
#include "app/kiosk/xvfb/stacking.h"
#include "support/testsupport.h"

#include <QApplication>
#include <QCursor>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <gtest/gtest.h>

namespace tst_textkeyboard {

using namespace pelvaro;
using pelvaro::test::Above;

namespace {

QRect OnScreen(const QWidget *w)
{
    return QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
}

} // namespace

TEST(TextKeyboardOnScreen, TheKeyboardIsAboveTheTextDialogAndLeavesTheTextAndItsButtonsFree)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    qputenv("PELVARO_REGISTRY_FILE", dir.filePath(QStringLiteral("registry.ini")).toUtf8());
    TSkinFonts::Initialize(test::programDir() + QStringLiteral("/fonts"));
    TFrmLayoutEditorFontToolbox::SetSpellingFolders(dir.path(), test::programDir());
    SetMessageDlgHandler([](const QString &, TMsgDlgType, TMsgDlgButtons) { return int(mrOk); });
    {
        // The design step's window over the whole screen, the dialog on it.
        QWidget owner;
        owner.setObjectName(QStringLiteral("owner"));
        owner.setWindowFlags(Qt::FramelessWindowHint);
        owner.setGeometry(QGuiApplication::primaryScreen()->geometry());
        owner.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner, 60000));

        TPluginProjektPageLayoutTextArea model;
        model.Width = 1500;
        model.Height = 600;
        model.Color = 0xFFFFFF;
        TPluginTextArea area(&model, TAreaRect{0, 0, 150, 60}, TAreaRect{0, 0, 1000, 1000}, QPoint(), 0, 10);
        TFrmLayoutEditorFontToolbox box(&owner);
        box.SetScaleFactor(300.0 / 96.0);
        box.SetTextArea(&area);
        box.show();
        box.activateWindow(); // as the design step's double tap leaves it
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&box, 60000));

        TKeyboardFields *fields = box.KeyboardFields();
        ASSERT_NE(fields, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return fields->Keyboard() && fields->Keyboard()->isVisible(); }, 20000));
        TFrmVirtualKeyboard &keyboard = *fields->Keyboard();
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == box.Editor(); }, 20000));
        // The keyboard raises itself a turn of the event loop later.
        EXPECT_TRUE(QTest::qWaitFor([&] { return bool(Above(keyboard, box)); }, 10000)) << Above(keyboard, box).message();
        const QRect keys = keyboard.frameGeometry();
        EXPECT_TRUE(owner.geometry().contains(keys));
        EXPECT_FALSE(keys.intersects(OnScreen(box.findChild<QScrollArea *>(QStringLiteral("sbText")))));
        for (const char *name : {"btnOk", "btnCancel"})
            EXPECT_FALSE(keys.intersects(OnScreen(box.findChild<QPushButton *>(QString::fromLatin1(name))))) << name;

        // The dialog comes up again (no window manager keeps anything on top).
        box.raise();
        (void)QCursor::pos(); // a round trip: the box's raise has reached the display
        EXPECT_TRUE(QTest::qWaitFor([&] { return bool(Above(keyboard, box)); }, 10000)) << Above(keyboard, box).message();

        // A key typed on it lands in the text.
        box.Editor()->clear();
        const QPoint e = keyboard.CellRect(4, 1).center();
        QTest::mousePress(&keyboard, Qt::LeftButton, {}, e);
        QTest::mouseRelease(&keyboard, Qt::LeftButton, {}, e);
        EXPECT_TRUE(QTest::qWaitFor([&] { return box.Editor()->toPlainText() == QStringLiteral("e"); }, 20000))
            << box.Editor()->toPlainText().toStdString();
        box.reject();
        EXPECT_FALSE(keyboard.isVisible());
    }
    TComboboxColorRepository::ReleaseInstance();
    TComboboxFontRepository::ReleaseInstance();
    SetMessageDlgHandler(nullptr);
    qunsetenv("PELVARO_REGISTRY_FILE");
}

} // namespace tst_textkeyboard
