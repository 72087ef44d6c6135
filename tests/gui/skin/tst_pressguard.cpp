// The press guard's application filter: one per copy of the unit, removed by
// the copy that installed it (a plug-in's at its unload), installed again by the
// next screen shown.

#include "gui/skin/upressguard.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace pelvaro {
namespace {

int Filters()
{
    return int(qApp->findChildren<QObject *>(QStringLiteral("pelvaroPressGuard"), Qt::FindDirectChildrenOnly).size());
}

TEST(PressGuardFilter, TheCopyThatInstalledItRemovesIt)
{
    QWidget screen;
    screen.resize(200, 100);
    auto *button = new QPushButton(QStringLiteral("Weiter"), &screen);
    button->setGeometry(10, 10, 100, 40);
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&clicks] { ++clicks; });
    screen.show();

    TPressGuard::ScreenShown(&screen);
    TPressGuard::ScreenShown(&screen);
    EXPECT_EQ(Filters(), 1);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(clicks, 0) << "a press on a screen just shown is dropped";

    TPressGuard::RemoveFilter();
    EXPECT_EQ(Filters(), 0);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(clicks, 1) << "nothing filters once it is removed";
    TPressGuard::RemoveFilter(); // twice is harmless

    TPressGuard::ScreenShown(&screen);
    EXPECT_EQ(Filters(), 1);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
    TPressGuard::Reset();
}

} // namespace
} // namespace pelvaro
