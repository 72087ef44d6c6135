// Speed of the plug-in wizard at 1920x1080, in a shown window until the events
// are processed:
// - a step change (one step deactivated, the other activated and painted) of the
//   calendar plug-in's category step and overview skins; peer: a QStackedWidget
//   switching between two cached full-screen pictures;
// - 1,000 preview tiles (43 x 43 thumbnails) added to the tile view and painted;
//   peer: a QListView in icon mode over a model of 1,000 entries with the same
//   thumbnails.
//
// Run: QT_QPA_PLATFORM=offscreen <build>/tools/bench/wizard/bench_wizard

#include "gui/skin/uimagelistview.h"
#include "gui/skin/uskincontroller.h"
#include "gui/skin/uskinguipaintbox.h"
#include "gui/skin/uskinlayout.h"
#include "plugin/common/gui/ufraimagepreview.h"
#include "plugin/common/gui/ufraplugintask.h"
#include "plugin/common/model/upluginprojektpagelayout.h"
#include "system/platform/uscreenresolution.h"

#include <QApplication>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <benchmark/benchmark.h>
#include <memory>

using namespace pelvaro;

namespace {

// Keeps only the skin's file name at construction; InitSkin runs when Initialize is called, so a
// caller can set the geometry in between.
class Step : public TFraPluginTask
{
public:
    Step(const QString &file, QWidget *parent) : TFraPluginTask(parent) { SkinFile = file; }
    void Initialize() override { InitSkin(); }
};

// Both settings are process-wide and are not restored, so they still hold for the benchmarks that
// run afterwards.
void UseWizardSkin()
{
    SkinEnvironment::SetScreenResolutionProvider([] { return TScreenResolution::CreateSize(1920, 1080); });
    TSkinController::SetSkinDirectory(QStringLiteral(PELVARO_PROGRAM_DIR) + QStringLiteral("/plugins/kalender/skin"));
}

void BM_StepChange(benchmark::State &state)
{
    UseWizardSkin();
    QWidget window;
    window.resize(1920, 1080);
    // Declared after their parent window, the steps are destroyed before it and so leave its child
    // list; the other order would have the window delete objects on the stack.
    Step a(QStringLiteral("layout_produktkategorie.xml"), &window);
    Step b(QStringLiteral("layout_uebersicht.xml"), &window);
    for (Step *s : {&a, &b}) {
        s->setGeometry(0, 0, 1920, 1080);
        s->Initialize();
    }
    window.show();
    // Shows the first step before timing starts, so the loop measures changes only and not the
    // window's first appearance. It matches toB starting as true: on entering an iteration, "from"
    // is the active step.
    a.Activate();
    QApplication::processEvents();
    bool toB = true;
    for (auto _ : state) {
        Step &from = toB ? a : b;
        Step &to = toB ? b : a;
        from.Deactivate();
        to.Activate();
        // repaint() paints at once instead of queuing an update, and processEvents() then handles
        // what is still pending, so both costs fall into the same iteration.
        to.repaint();
        QApplication::processEvents();
        toB = !toB;
    }
    a.Finalize();
    b.Finalize();
}
BENCHMARK(BM_StepChange)->Unit(benchmark::kMillisecond);

void BM_PeerStackedPictures(benchmark::State &state)
{
    QStackedWidget stack;
    stack.resize(1920, 1080);
    for (QColor c : {QColor(0x2e, 0x3a, 0x46), QColor(0x46, 0x3a, 0x2e)}) {
        QPixmap picture(1920, 1080);
        picture.fill(c);
        QPainter p(&picture);
        p.fillRect(40, 100, 900, 770, Qt::gray);
        // Ends the drawing before the label takes the pixmap.
        p.end();
        auto *label = new QLabel;
        label->setPixmap(picture);
        // The stack takes ownership of the label, which was created without a parent.
        stack.addWidget(label);
    }
    stack.show();
    QApplication::processEvents();
    int index = 0;
    for (auto _ : state) {
        // The stack starts on page 0, so the indexes run 1, 0, 1 and so on; each iteration really
        // switches, as setting the current index again would change nothing.
        index = 1 - index;
        stack.setCurrentIndex(index);
        stack.currentWidget()->repaint();
        QApplication::processEvents();
    }
}
BENCHMARK(BM_PeerStackedPictures)->Unit(benchmark::kMillisecond);

QImage Thumbnail(int i)
{
    QImage image(43, 43, QImage::Format_RGB32);
    // The remainder keeps the hue within 0 to 359: i = 51 gives 357, i = 52 gives 364 and so 4.
    // Colours repeat after 360 pictures.
    image.fill(QColor::fromHsv((i * 7) % 360, 120, 200));
    return image;
}

void BM_Tiles1000(benchmark::State &state)
{
    TPluginProjektPageLayout layout;
    layout.Id = QStringLiteral("p");
    for (auto _ : state) {
        // A new view each time, so no tiles carry over; building and destroying it is timed too,
        // as is making the thumbnails.
        TImageListView view;
        view.resize(1920, 300);
        view.show();
        for (int i = 0; i < 1000; ++i) {
            TFraImagePreview *tile = TFraImagePreview::Create<TImagePreviewPageLayoutHandler>(
                view.Content(), layout, 2, Thumbnail(i));
            view.AddPosition(tile);
        }
        // Called once after the last tile, not once per tile.
        view.ArrangePositions();
        view.repaint();
        QApplication::processEvents();
    }
}
BENCHMARK(BM_Tiles1000)->Unit(benchmark::kMillisecond);

void BM_PeerListViewIcons1000(benchmark::State &state)
{
    for (auto _ : state) {
        // Declared before the view so that it outlives it: setModel() does not take ownership.
        QStandardItemModel model;
        QListView view;
        view.setViewMode(QListView::IconMode);
        view.setIconSize(QSize(43, 43));
        // Lets the view reuse one item's size instead of asking for all 1,000.
        view.setUniformItemSizes(true);
        view.resize(1920, 300);
        view.setModel(&model);
        view.show();
        for (int i = 0; i < 1000; ++i) {
            auto *item = new QStandardItem(QIcon(QPixmap::fromImage(Thumbnail(i))), QString());
            model.appendRow(item);
        }
        view.repaint();
        QApplication::processEvents();
    }
}
BENCHMARK(BM_PeerListViewIcons1000)->Unit(benchmark::kMillisecond);

} // namespace
