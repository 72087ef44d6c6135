// A pointer held still on a layout tile on a real X display without window
// manager, driven by xdotool: the list's menu opens on that tile; closed by a
// tap beside it without a choice, the page keeps its layout and the list
// marks the page's layout again, not the one held.
#include "../designstepfixture.h"
#include "app/kiosk/xvfb/xdotool.h"

#include "gui/skin/upressguard.h"
#include "plugin/common/gui/konfiguration/ufrapluginpagelayoutauswahllst.h"
#include "plugin/common/gui/ufraimagepreview.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>
#include <gtest/gtest.h>

#include <string>

namespace tst_designstep {

class DesignStepLayoutTileHold : public DesignStep, public ::testing::WithParamInterface<int>
{
protected:
    // The layout the shown page carries.
    QString PageLayout() const
    {
        for (const auto &side : frame->WorkspacePages()[std::size_t(frame->ShownPage())]->Sides)
            if (side->Enabled)
                return side->LayoutId;
        return QString();
    }
};

TEST_P(DesignStepLayoutTileHold, TheMenuClosedWithoutAChoiceLeavesTheMarkOnThePagesLayout)
{
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        GTEST_SKIP() << "xdotool is not installed (scripts/setup.sh installs it)";
    const int holdMs = GetParam();
    // A second layout of the style beside the template's own.
    {
        const QString folder = TPluginApplicationSettings::Instance().GetTemplateDirectory() + QStringLiteral("/buch");
        TPluginProjektPageLayout layout;
        layout.Id = QStringLiteral("e2");
        layout.StyleId = QStringLiteral("klassisch");
        layout.PageNumber = 2; // its own file beside the first
        layout.SetSided(TPluginProjektPageLayoutSideMode::smSingle);
        TPluginProjektPageLayoutBackground paper;
        paper.Id = QStringLiteral("papier");
        paper.FileName = QStringLiteral("papier.jpg");
        paper.FilenamePreview = QStringLiteral("papier_p.jpg");
        layout.Backgrounds.push_back(paper);
        for (const auto &s : layout.Sides) {
            s->Enabled = true;
            s->Background = paper;
        }
        auto area = std::make_unique<TPluginProjektPageLayoutImageArea>();
        area->Left = 100, area->Top = 100, area->Width = 800, area->Height = 1800;
        layout.AddArea(std::move(area), true);
        layout.Save(folder);
    }
    ASSERT_TRUE(OpenOnTheWholeScreen(24));
    auto *layouts = qobject_cast<TFraPluginPageLayoutAuswahlLst *>(frame->FraLayoutLst);
    ASSERT_NE(layouts, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return layouts->isVisible() && layouts->TileCount() == 2; }, 20000))
        << layouts->TileCount() << " tiles";
    const QString carried = PageLayout();
    ASSERT_FALSE(carried.isEmpty());
    ASSERT_NE(layouts->GetSelectedLayout(), nullptr);
    ASSERT_EQ(layouts->GetSelectedLayout()->Id, carried) << "the list marks the page's layout";
    TFraImagePreview *other = nullptr;
    for (int i = 0; i < layouts->TileCount(); ++i)
        if (auto *l = layouts->Tile(i)->DataAs<TPluginProjektPageLayout>(); l && l->Id != carried)
            other = layouts->Tile(i);
    ASSERT_NE(other, nullptr);
    const QPoint at = other->mapToGlobal(other->rect().center());

    ASSERT_TRUE(test::Xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(at.x()),
                               QString::number(at.y())}));
    test::Drain();
    QTest::qWait(QApplication::doubleClickInterval() + 100);
    TPressGuard::Reset();
    // Pressed, held still holdMs by the station's clock from when the list saw the press, lifted.
    ASSERT_TRUE(test::Xdotool({QStringLiteral("mousedown"), QStringLiteral("1")}));
    QElapsedTimer held;
    held.start();
    (void)QTest::qWaitFor([&] { return held.elapsed() >= holdMs; }, holdMs + 20000);
    ASSERT_TRUE(test::Xdotool({QStringLiteral("mouseup"), QStringLiteral("1")}));
    test::Drain();
    ASSERT_TRUE(QTest::qWaitFor([&] { return layouts->mnuPopup->isVisible(); }, 20000)) << "the hold opens the menu";
    EXPECT_EQ(PageLayout(), carried);
    // A tap beside the menu closes it without a choice.
    const QRect menu = layouts->mnuPopup->geometry();
    const QPoint beside = menu.left() > QGuiApplication::primaryScreen()->size().width() / 2 ? QPoint(menu.left() - 40, menu.center().y())
                                                           : QPoint(menu.right() + 40, menu.center().y());
    ASSERT_TRUE(test::Xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(beside.x()),
                               QString::number(beside.y()), QStringLiteral("click"), QStringLiteral("1")}));
    test::Drain();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !layouts->mnuPopup->isVisible(); }, 20000));
    QTest::qWait(100);
    EXPECT_EQ(PageLayout(), carried) << "the page keeps its layout";
    ASSERT_NE(layouts->GetSelectedLayout(), nullptr);
    EXPECT_EQ(layouts->GetSelectedLayout()->Id, carried) << "the mark follows the page";
}

INSTANTIATE_TEST_SUITE_P(Holds, DesignStepLayoutTileHold, ::testing::Values(800, 1500),
                         [](const ::testing::TestParamInfo<int> &info) {
                             return "held" + std::to_string(info.param) + "ms";
                         });

} // namespace tst_designstep
