// The status window of long operations: labels, the progress bar from the
// first value on, the centre of the monitor, and start, progress and end
// reported to the settings root.

#include "plugin/common/gui/ufrmpluginstatus.h"
#include "plugin/common/engine/upluginapplicationsettings.h"
#include "../engine/pluginenginesupport.h"

#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <gtest/gtest.h>

namespace tst_statuswindow {

using namespace pelvaro;

// Follows one window from construction to destruction and compares what it shows after each call.
// The handler on the settings root collects the reports meanwhile, as pairs of state and value: 0
// for the start, 1 for progress, 2 for the end.
TEST(StatusWindow, ProgressBarLabelsAndReports)
{
    test::PluginTestStation station;
    station.putDemo();
    struct Root : TPluginApplicationSettings
    {
        friend class TApplicationSettings;
    };
    TApplicationSettings::CreateInstance<Root>();
    QList<QPair<int, int>> reports;
    // Connected before the window is constructed, since the constructor already reports the start.
    TApplicationSettings::Instance().OnProgress = [&](TApplicationSettings *, int state, int value) {
        reports << qMakePair(state, value);
    };
    {
        // The block ends the window's life before the complete list of reports is compared.
        TFrmPluginStatus status;
        EXPECT_EQ(reports, (QList<QPair<int, int>>{{0, 0}}));
        status.ShowStatus(QStringLiteral("Seiten werden berechnet"), QStringLiteral("Element 1/4, Seite 1"));
        EXPECT_TRUE(status.isVisible());
        EXPECT_EQ(status.lblTitle->text(), QStringLiteral("Seiten werden berechnet"));
        // A child of a hidden window is never visible, so this tells something about the bar only
        // because the window was found visible above.
        EXPECT_FALSE(status.pbStatus->isVisible()) << "no bar before the first value";
        // Measured after ShowStatus and before the first value, as the height without the bar.
        const int before = status.height();
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        // The centre is that of the whole primary screen, and its left edge is added because a
        // screen need not begin at 0. On a screen 1920 wide starting at 0, a window 400 wide
        // stands at 960 - 200 = 760.
        EXPECT_EQ(status.x(), screen.left() + qRound(screen.width() / 2.0 - status.width() / 2.0)) << "centred";
        EXPECT_EQ(status.y(), screen.top() + qRound(screen.height() / 2.0 - status.height() / 2.0));

        status.SetProgress(25);
        EXPECT_TRUE(status.pbStatus->isVisible());
        EXPECT_GT(status.height(), before) << "the bar adds its height";
        EXPECT_EQ(status.pbStatus->value(), 25);
        const int withBar = status.height();
        status.SetProgress(50);
        EXPECT_EQ(status.height(), withBar) << "later values only move the bar";

        status.ClearStatus();
        EXPECT_EQ(status.lblStatus->text(), QString());
        EXPECT_FALSE(status.pbStatus->isVisible());
        EXPECT_EQ(status.pbStatus->value(), 0);
    }
    EXPECT_EQ(reports, (QList<QPair<int, int>>{{0, 0}, {1, 25}, {1, 50}, {2, 0}}));
    // The handler refers to the local list, while the settings root lives on after the test, so it
    // has to be disconnected here.
    TApplicationSettings::Instance().OnProgress = nullptr;
}

}  // namespace tst_statuswindow
