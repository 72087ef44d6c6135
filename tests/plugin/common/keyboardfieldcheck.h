#pragma once

// The on-screen keyboard of a kiosk dialog's text field, checked on an owner
// window of 1024x768 and of 1920x1080: a tap on the field brings it, it stands
// within the owner over neither the field nor the dialog's title and tabs (nor
// its buttons, where the owner has room for both), and a key
// tapped on it reaches the field.

#include "gui/ufrmvirtualkeyboard.h"
#include "gui/ukeyboardfields.h"
#include "gui/ukioskdialog.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QWidget>

#include <functional>
#include <gtest/gtest.h>

namespace pelvaro::test {

struct TKeyboardFieldCase
{
    TKioskDialog *dialog = nullptr; // shown, a child of the owner
    // Taps what brings the field (a table cell makes its editor) and gives it.
    std::function<QWidget *()> tapField;
};

inline QString FieldText(QWidget *field)
{
    if (auto *line = qobject_cast<QLineEdit *>(field))
        return line->text();
    if (auto *spin = qobject_cast<QAbstractSpinBox *>(field))
        return spin->text();
    return {};
}

inline QRect GlobalRectOf(const QWidget *widget)
{
    return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
}

// open: the dialog on this owner, shown; tapField as above.
inline void ExpectTheKeyboardTypesIntoTheField(const std::function<TKeyboardFieldCase(QWidget &owner)> &open)
{
    for (const QSize &size : {QSize(1024, 768), QSize(1920, 1080)}) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toStdString());
        QWidget owner;
        owner.setWindowFlags(Qt::FramelessWindowHint);
        owner.setGeometry(QRect(QPoint(0, 0), size));
        owner.show();
        const TKeyboardFieldCase c = open(owner);
        ASSERT_TRUE(c.dialog && c.dialog->isVisible());
        QApplication::setActiveWindow(c.dialog);
        QApplication::processEvents();
        QWidget *field = c.tapField();
        QApplication::processEvents();
        ASSERT_TRUE(field && field->isVisible());
        ASSERT_TRUE(c.dialog->ScreenKeyboard());
        TFrmVirtualKeyboard *keyboard = c.dialog->ScreenKeyboard()->Keyboard();
        ASSERT_TRUE(keyboard && keyboard->isVisible()) << "a tap on the field brings the keyboard";
        const QRect keys = keyboard->frameGeometry();
        EXPECT_TRUE(owner.geometry().contains(keys));
        EXPECT_FALSE(keys.intersects(GlobalRectOf(field))) << "over the field";
        // The dialog's title and tabs stay in sight (the dialog may move for it).
        for (QWidget *title : c.dialog->findChildren<QWidget *>(QStringLiteral("lblKioskTitle")))
            EXPECT_FALSE(keys.intersects(GlobalRectOf(title))) << "over the title";
        for (QTabBar *tabs : c.dialog->findChildren<QTabBar *>())
            if (tabs->isVisible()) {
                EXPECT_FALSE(keys.intersects(GlobalRectOf(tabs))) << "over the tabs";
            }
        EXPECT_TRUE(owner.geometry().contains(c.dialog->frameGeometry())) << "the dialog stays on its owner";
        // Its buttons too, where the owner has room for the dialog and the
        // keyboard one above the other (else Enter puts the keyboard away).
        const bool room = c.dialog->frameGeometry().height() + keys.height() + 3 * 8 <= owner.height();
        for (QPushButton *button : c.dialog->findChildren<QPushButton *>(QString(), Qt::FindDirectChildrenOnly))
            if (room && button->isVisible()) {
                EXPECT_FALSE(keys.intersects(GlobalRectOf(button))) << "over " << button->text().toStdString();
            }
        // "7" on the keys' top row lands in the field.
        const QString before = FieldText(field);
        const QPoint seven = keyboard->CellRect(7, 0).center();
        QTest::mousePress(keyboard, Qt::LeftButton, {}, seven);
        QTest::mouseRelease(keyboard, Qt::LeftButton, {}, seven);
        QApplication::processEvents();
        const QString after = FieldText(field);
        EXPECT_NE(after, before);
        EXPECT_TRUE(after.contains(u'7')) << after.toStdString();
        c.dialog->hide();
        EXPECT_FALSE(keyboard->isVisible()) << "the keyboard goes with the dialog";
    }
}

} // namespace pelvaro::test
