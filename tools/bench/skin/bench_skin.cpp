// Speed of the skin paint box on a 1920x1080 page with 100 controls over a
// background picture, in a shown window until the events are processed: a full
// redraw (background and every control into the buffer, then to the window) and
// the redraw of one button when the pointer enters or leaves it. Peers: the same
// draws on a plain QPainter into a buffer copied to a window (for the hover, only
// the draws visible in the button's rectangle), and copying the background once.
//
// Run: QT_QPA_PLATFORM=offscreen <build>/tools/bench/skin/bench_skin

#include "gui/skin/uskinguicontrols.h"
#include "gui/skin/uskinguipaintbox.h"

#include <QApplication>
#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <memory>
#include <vector>

using namespace pelvaro;

namespace {

// Moving a Page keeps both raw pointers good, since unique_ptr hands over the widget's heap object
// without relocating it. They must not be used once the widget is gone.
struct Page
{
    std::unique_ptr<QWidget> widget;
    TSkinGuiPaintbox *paintbox = nullptr;
    TSkinGuiButton *hover = nullptr;
};

// One sheet serves all controls: four 180 x 56 faces side by side at x = 0, 180, 360 and 540
// (normal, highlighted, disabled, checked), and from y = 60 a white strip whose first 16 x 16
// pixels are the panels' frame tile. MakePage and DrawInto repeat these offsets as plain numbers,
// so moving a face here means changing them there too.
QImage MakeMap()
{
    // faces with transparent rounded corners and half-transparent overlays
    QImage map(720, 120, QImage::Format_ARGB32_Premultiplied);
    map.fill(Qt::transparent);
    QPainter p(&map);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, 56);
    g.setColorAt(0, QColor(60, 140, 60));
    g.setColorAt(1, QColor(30, 90, 30));
    p.setBrush(g);
    p.drawRoundedRect(QRectF(0, 0, 180, 56), 10, 10);
    p.setBrush(QColor(255, 255, 255, 80));
    p.drawRoundedRect(QRectF(180, 0, 180, 56), 10, 10);
    p.setBrush(QColor(128, 128, 128, 150));
    p.drawRoundedRect(QRectF(360, 0, 180, 56), 10, 10);
    p.setBrush(QColor(20, 60, 20));
    p.drawRoundedRect(QRectF(540, 0, 180, 56), 10, 10);
    p.fillRect(0, 60, 16 * 8, 16, QColor(255, 255, 255));
    return map;
}

// The page is also drawn once before it is returned, so the first draw falls outside the timed
// loops. PlainPage repeats the grid formulas below for its rectangles; change both together or the
// peers no longer draw the same page.
Page MakePage()
{
    Page page;
    page.widget = std::make_unique<QWidget>();
    page.widget->resize(1920, 1080);
    page.paintbox = new TSkinGuiPaintbox(page.widget.get());
    page.paintbox->setObjectName(QStringLiteral("pbxSkinGui"));
    QImage background(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    {
        // The inner block ends the painter before the finished picture is handed to the paint box.
        QPainter p(&background);
        QLinearGradient g(0, 0, 1920, 1080);
        g.setColorAt(0, QColor(30, 40, 60));
        g.setColorAt(1, QColor(90, 110, 140));
        p.fillRect(background.rect(), g);
    }
    page.paintbox->SetBackgroundBitmap(background);
    const QImage map = MakeMap();
    using S = TSkinGuiButtonStateTyp;
    // 6 framed panels, 70 buttons, 24 labels = 100 controls
    for (int i = 0; i < 6; ++i) {
        auto *panel = new TSkinGuiStylePanel();
        panel->Name = QStringLiteral("pnl%1").arg(i);
        panel->SetBounds(40 + (i % 3) * 620, 80 + (i / 3) * 480, 600, 460);
        // A grey has three equal bytes, so the value reads the same in RGB and BGR order; DrawInto
        // fills its panels with the same 0xF0 per channel.
        panel->Color = 0xF0F0F0;
        panel->ImgTopLeft = panel->ImgTop = panel->ImgTopRight = panel->ImgLeft = panel->ImgRight =
            panel->ImgBottomLeft = panel->ImgBottom = panel->ImgBottomRight = QRect(0, 60, 16, 16);
        panel->SetBitmap(map);
        page.paintbox->AddControl(panel, true);
    }
    for (int i = 0; i < 70; ++i) {
        auto *b = new TSkinGuiButton();
        b->Name = QStringLiteral("btn%1").arg(i);
        // Ten columns with 6 pixels between the faces. Button 42 is in column 2, row 4: x = 60 + 2
        // * 186 = 432, y = 100 + 4 * 130 = 620, which lies inside panel 3 and clear of its frame.
        b->SetBounds(60 + (i % 10) * 186, 100 + (i / 10) * 130, 180, 56);
        b->SetBitmap(map);
        b->SourceRect = QRect(0, 0, 180, 56);
        b->AddStateImage(TSkinGuiButtonStateImage::Create(S::bsHighlighted, QRect(180, 0, 180, 56)));
        b->AddStateImage(TSkinGuiButtonStateImage::Create(S::bsDisabled, QRect(360, 0, 180, 56)));
        b->AddStateImage(TSkinGuiButtonStateImage::Create(S::bsChecked, QRect(540, 0, 180, 56)));
        // Checks ten buttons: 3, 10, 17 and so on up to 66. Button 42 stays unchecked (42 % 7 is
        // 0), so the hover benchmark switches between the normal and the highlighted face.
        if (i % 7 == 3)
            b->SetChecked(true);
        page.paintbox->AddControl(b, true);
        if (i == 42)
            page.hover = b;
    }
    for (int i = 0; i < 24; ++i) {
        auto *l = new TSkinGuiLabel();
        l->Name = QStringLiteral("lbl%1").arg(i);
        // The rows grow upwards from y = 940: labels 0 to 5 stand lowest, 18 to 23 highest at 1000
        // - 3 * 30 - 60 = 850.
        l->SetBounds(60 + (i % 6) * 300, 1000 - (i / 6) * 30 - 60, 280, 24);
        l->SetParentColor(true);
        l->FontColor = 0xFFFFFF;
        l->FontSize = 12;
        l->SetCaption(QStringLiteral("Beschriftung Nummer %1 – Größe 12").arg(i));
        page.paintbox->AddControl(l, true);
    }
    page.paintbox->ResizeBuffer();
    page.paintbox->Draw();
    return page;
}

// Handles the events of showing here, so that the first timed iteration does not pay for them.
void Show(QWidget *w)
{
    w->show();
    QCoreApplication::processEvents();
}

void BM_FullRedraw(benchmark::State &state)
{
    Page page = MakePage();
    Show(page.widget.get());
    for (auto _ : state) {
        page.paintbox->Draw();
        QCoreApplication::processEvents();
    }
    // MakePage adds 6 + 70 + 24 controls; the reported count shows how many the timed draws had to
    // deal with.
    state.counters["controls"] = static_cast<double>(page.paintbox->ControlList().size());
}
BENCHMARK(BM_FullRedraw)->Unit(benchmark::kMillisecond);

void BM_HoverRedraw(benchmark::State &state)
{
    Page page = MakePage();
    Show(page.widget.get());
    bool on = false;
    for (auto _ : state) {
        // Flipped before the call, so each iteration really changes the state. The mean therefore
        // covers entering and leaving in turn, beginning with entering.
        on = !on;
        page.hover->SetHighlighted(on); // one partial redraw of the button's rectangle
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_HoverRedraw)->Unit(benchmark::kMicrosecond);

// ---- the plain-painter peer: the same draws into a buffer shown by a widget

class PlainWindow : public QWidget
{
public:
    QImage buffer{1920, 1080, QImage::Format_ARGB32_Premultiplied};

protected:
    void paintEvent(QPaintEvent *e) override
    {
        QPainter p(this);
        // Buffer and window have the same size, so a point in one is the same point in the other
        // and only the exposed part is copied, unscaled.
        p.drawImage(e->rect().topLeft(), buffer, e->rect());
    }
};

struct PlainPage
{
    QImage background;
    QImage map = MakeMap();
    std::vector<QRect> panels, buttons, labels;
    PlainWindow window;

    PlainPage()
    {
        // Built only to take over its background; the page is gone when the constructor ends. The
        // QImage keeps its own reference to the pixels and outlives it.
        Page page = MakePage();
        background = page.paintbox->BackgroundBitmap();
        for (int i = 0; i < 6; ++i)
            panels.emplace_back(40 + (i % 3) * 620, 80 + (i / 3) * 480, 600, 460);
        for (int i = 0; i < 70; ++i)
            buttons.emplace_back(60 + (i % 10) * 186, 100 + (i / 10) * 130, 180, 56);
        for (int i = 0; i < 24; ++i)
            labels.emplace_back(60 + (i % 6) * 300, 1000 - (i / 6) * 30 - 60, 280, 24);
        window.resize(1920, 1080);
    }
    // The draws that reach into the rectangle, nothing else.
    void DrawInto(QPainter &p, const QRect &r, int highlighted)
    {
        // Source replaces the old pixels without blending, so half-transparent faces from an
        // earlier pass do not add up. The faces after it need SourceOver for their rounded
        // corners.
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(r.topLeft(), background, r);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        const QRect tile(0, 60, 16, 16);
        for (const QRect &panel : panels) {
            if (!panel.intersects(r))
                continue;
            p.fillRect(panel.intersected(r), QColor(0xF0, 0xF0, 0xF0));
            for (int x = panel.left(); x < panel.right(); x += 16) {
                // QRect::bottom() is top + height - 1, hence the 15: for panel 0 it is 539, and
                // the tile from 524 ends exactly there.
                for (int y : {panel.top(), panel.bottom() - 15})
                    if (QRect(x, y, 16, 16).intersects(r))
                        p.drawImage(QPoint(x, y), map, tile);
            }
            // Starts one tile below the top, as the loop above has already set the corners.
            for (int y = panel.top() + 16; y < panel.bottom() - 15; y += 16) {
                for (int x : {panel.left(), panel.right() - 15})
                    if (QRect(x, y, 16, 16).intersects(r))
                        p.drawImage(QPoint(x, y), map, tile);
            }
        }
        for (std::size_t i = 0; i < buttons.size(); ++i) {
            if (!buttons[i].intersects(r))
                continue;
            // The highlight goes before the checked face; -1 matches no button and so highlights
            // none.
            const int face = int(i) == highlighted ? 180 : i % 7 == 3 ? 540 : 0;
            p.drawImage(buttons[i].topLeft(), map, QRect(face, 0, 180, 56));
        }
        QFont font(QStringLiteral("Liberation Sans"));
        // 16 pixels are 12 points at 96 dpi (12 * 96 / 72); a pixel size does not change with the
        // screen's dpi.
        font.setPixelSize(16);
        p.setFont(font);
        p.setPen(Qt::white);
        for (std::size_t i = 0; i < labels.size(); ++i)
            if (labels[i].intersects(r))
                p.drawText(labels[i], Qt::AlignLeft | Qt::AlignVCenter,
                           QStringLiteral("Beschriftung Nummer %1 – Größe 12").arg(i));
    }
};

void BM_PeerPlainPainterFullRedraw(benchmark::State &state)
{
    PlainPage page;
    Show(&page.window);
    for (auto _ : state) {
        {
            // The painter ends with this block, before the paint event reads the buffer.
            QPainter p(&page.window.buffer);
            page.DrawInto(p, page.window.buffer.rect(), -1);
        }
        // update() only queues a paint event; processEvents() delivers it, which brings the copy
        // to the window into the measured time.
        page.window.update();
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_PeerPlainPainterFullRedraw)->Unit(benchmark::kMillisecond);

void BM_PeerPlainPainterHoverRedraw(benchmark::State &state)
{
    PlainPage page;
    Show(&page.window);
    {
        // A new QImage has undefined pixels, and the loop repaints only one button, so the whole
        // buffer is filled once before timing.
        QPainter p(&page.window.buffer);
        page.DrawInto(p, page.window.buffer.rect(), -1);
    }
    const QRect r = page.buttons[42];
    bool on = false;
    for (auto _ : state) {
        on = !on;
        {
            QPainter p(&page.window.buffer);
            // The first iteration highlights button 42, the next passes -1 and restores its normal
            // face, as BM_HoverRedraw does.
            page.DrawInto(p, r, on ? 42 : -1);
        }
        page.window.update(r);
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_PeerPlainPainterHoverRedraw)->Unit(benchmark::kMicrosecond);

// No window is shown and no events are handled: the time is that of a 1920 x 1080 copy in memory,
// including setting up the painter.
void BM_PeerBackgroundCopy(benchmark::State &state)
{
    Page page = MakePage();
    QImage target(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter p(&target);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(0, 0, page.paintbox->BackgroundBitmap());
    }
}
BENCHMARK(BM_PeerBackgroundCopy)->Unit(benchmark::kMillisecond);

} // namespace
