// The shipped products' pages on the design step's canvas, a picture edited
// there as a customer does (a tap in either mode, a drag, another picture, a
// turn, the whole picture fitted in, an area moved in expert mode): the print
// file the finish renders shows every picture where the canvas showed it, at
// the same crop and within its frame, and the undo list holds one step for
// what changed and none for what did not.

#include "layouteditorsupport.h"

#include "gui/skin/uskinfonts.h"
#include "plugin/common/geometry/upluginimageareaautosizer.h"
#include "plugin/common/gui/layouteditor/ulayoutareageometry.h"
#include "plugin/common/gui/layouteditor/upluginimagearea.h"
#include "plugin/common/render/upluginprojektrenderer.h"
#include "system/platform/uscreenresolution.h"
#include "system/uexception.h"
#include "system/ukeys.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QtTest/QTest>

#include <gtest/gtest.h>
#include <algorithm>
#include <cstdlib>

namespace tst_designprintsasshown {

using namespace pelvaro;
using namespace pelvaro::test;

// A product's own area kind (the calendar's days): loaded with the page, left
// out here, as neither the canvas nor the framework's print draws it.
class TProductArea : public TPluginProjektPageLayoutArea
{
public:
    QString ClassName() const override { return QStringLiteral("TProductArea"); }
    std::unique_ptr<TPluginProjektPageLayoutArea> Create() const override { return std::make_unique<TProductArea>(); }
    void AssignContent(const TPluginProjektPageLayoutArea &) override {}
    void ClearContent() override {}
};

class TProductPageLayout : public TPluginProjektPageLayout
{
public:
    TProductPageLayout() { RegisterAreaClass(QStringLiteral("kalenderarea"), std::make_shared<TProductArea>()); }
    std::unique_ptr<TPluginProjektPageLayout> Create() const override { return std::make_unique<TProductPageLayout>(); }
};

struct TShippedPage
{
    const char *name;
    const char *plugin;
    const char *product; // the template's folder
    const char *layout;
};

const TShippedPage kPages[] = {
    {"CardOutside", "karvel", "klappkarte", "A1"},    {"CardInside", "karvel", "klappkarte", "I1"},
    {"CalendarCover", "kalender", "wand-a4", "A10"}, {"CalendarMonth", "kalender", "wand-a4", "E10"},
    {"BookSpread", "fotobuch", "inhalt", "D1"},      {"BookCover", "fotobuch", "umschlag", "U1"},
};

enum class TEdit { Tap, TapInExpertMode, Drag, Replace, Turn, FitWhole, AreaMovedInExpertMode };

struct TEditRow
{
    const char *name;
    TEdit edit;
    const char *step; // the undo step it leaves (nullptr: none)
};

const TEditRow kEdits[] = {
    {"Tap", TEdit::Tap, nullptr},
    {"TapInExpertMode", TEdit::TapInExpertMode, nullptr},
    {"Drag", TEdit::Drag, "Bild verschieben"},
    {"Replace", TEdit::Replace, "Bild einfügen"},
    {"Turn", TEdit::Turn, "Bild drehen"},
    {"FitWhole", TEdit::FitWhole, "Bild einpassen"},
    {"AreaMovedInExpertMode", TEdit::AreaMovedInExpertMode, "Bereich verschieben"},
};

struct TCase
{
    const TShippedPage *page;
    const TEditRow *edit;
};

// The photo's quarters in four colours: where a part of it lies tells its
// crop and turn.
enum class TPart { Red, Yellow, Blue, Green, Other };

TPart PartOf(QRgb c)
{
    const int r = qRed(c), g = qGreen(c), b = qBlue(c);
    const auto near = [&](int R, int G, int B) { return std::abs(r - R) < 60 && std::abs(g - G) < 60 && std::abs(b - B) < 60; };
    if (near(220, 30, 30))
        return TPart::Red;
    if (near(230, 220, 30))
        return TPart::Yellow;
    if (near(30, 40, 220))
        return TPart::Blue;
    if (near(30, 200, 60))
        return TPart::Green;
    return TPart::Other;
}

// Any of the photo's colours or a blend of two where its quarters meet (the
// templates' papers are pale).
bool IsPhoto(QRgb c)
{
    return std::max({qRed(c), qGreen(c), qBlue(c)}) - std::min({qRed(c), qGreen(c), qBlue(c)}) > 60;
}

QString MakeQuarters(const QString &path, bool swapped)
{
    // as large as a camera's: no frame of the shipped pages enlarges it past
    // what the station allows
    QImage photo(4500, 3000, QImage::Format_RGB32);
    QPainter p(&photo);
    const QColor tl(220, 30, 30), tr(230, 220, 30), bl(30, 40, 220), br(30, 200, 60);
    p.fillRect(0, 0, 2250, 1500, swapped ? br : tl);
    p.fillRect(2250, 0, 2250, 1500, swapped ? bl : tr);
    p.fillRect(0, 1500, 2250, 1500, swapped ? tr : bl);
    p.fillRect(2250, 1500, 2250, 1500, swapped ? tl : br);
    p.end();
    photo.save(path, "JPEG", 95);
    return path;
}

std::string Name(const ::testing::TestParamInfo<TCase> &info)
{
    return std::string(info.param.page->name) + "_" + info.param.edit->name;
}

std::vector<TCase> Cases()
{
    std::vector<TCase> cases;
    for (const TShippedPage &page : kPages)
        for (const TEditRow &edit : kEdits)
            cases.push_back({&page, &edit});
    return cases;
}

class DesignPrintsAsShown : public ::testing::TestWithParam<TCase>
{
protected:
    void SetUp() override
    {
        TSkinFonts::Initialize(programDir() + QStringLiteral("/fonts"));
        keysFile = std::make_unique<EnvGuard>("PELVARO_KEYS_FILE", programDir() + QStringLiteral("/keys.ini"));
        Keys::ReloadForTests();
    }
    void TearDown() override
    {
        keysFile.reset();
        Keys::ReloadForTests();
    }
    std::unique_ptr<EnvGuard> keysFile;
};

TEST_P(DesignPrintsAsShown, ThePrintShowsThePicturesAsTheCanvasAndTheUndoListWhatChanged)
{
    const TShippedPage &shipped = *GetParam().page;
    const TEditRow &row = *GetParam().edit;
    DemoSpread stage; // its paint box, canvas, undo folder and message boxes
    const QString folder = programDir() + QStringLiteral("/plugins/%1/vorlagen/%2")
                                              .arg(QLatin1String(shipped.plugin), QLatin1String(shipped.product));
    TPluginProjektDefinition definition;
    definition.PageLayoutClass = std::make_shared<TProductPageLayout>();
    ASSERT_NO_THROW(definition.Load(folder, false)) << folder.toStdString();
    const TPluginProjektPageLayout *shippedLayout = definition.FindPageLayout(QLatin1String(shipped.layout));
    ASSERT_NE(shippedLayout, nullptr) << shipped.layout;

    // The page as the product starts it, a photo in each of its pictures.
    std::unique_ptr<TPluginProjektPageLayout> page = shippedLayout->Create();
    page->Assign(*shippedLayout);
    for (const auto &side : page->Sides)
        side->Enabled = true;
    for (std::size_t i = page->Areas.size(); i-- > 0;)
        if (dynamic_cast<const TProductArea *>(page->Areas[i].get()))
            page->Areas.erase(page->Areas.begin() + std::ptrdiff_t(i));
    const QString photo = MakeQuarters(stage.dir.file(QStringLiteral("photo.jpg")), false);
    const QString other = MakeQuarters(stage.dir.file(QStringLiteral("other.jpg")), true);
    std::vector<TPluginProjektPageLayoutImageArea *> pictures;
    for (const auto &area : page->Areas) {
        auto *image = dynamic_cast<TPluginProjektPageLayoutImageArea *>(area.get());
        if (!image || image->IsBackground())
            continue;
        TPluginImageAreaAutoSizer sizer;
        sizer.Execute(TAutoSizeMode::asmFillWindow, QRect(0, 0, area->Width, area->Height), TImageSize(4500, 3000),
                      true);
        image->FileName = photo;
        image->ImageLeft = sizer.ResultRect.x();
        image->ImageTop = sizer.ResultRect.y();
        image->ImageSize = TImageSize(sizer.ResultRect.width(), sizer.ResultRect.height());
        pictures.push_back(image);
    }
    ASSERT_FALSE(pictures.empty()) << "a page with a picture";

    stage.page.resize(1900, 1000);
    stage.box->setGeometry(0, 0, 1900, 1000);
    stage.box->ResizeBuffer();
    stage.canvas->SetBounds(0, 0, 1900, 1000);
    stage.canvas->LoadLayout(page.get(), &definition, TScreenResolution::CreateSize(1920, 1080), false);
    TFraLayoutEditor &canvas = *stage.canvas;
    auto *edited = dynamic_cast<TPluginImageArea *>(canvas.FindArea(pictures.front()));
    ASSERT_NE(edited, nullptr);
    const TAreaRect b = edited->GetBounds();
    const QPoint middle((b.Left + b.Right) / 2, (b.Top + b.Bottom) / 2);
    const auto tap = [&](QPoint at) {
        stage.Press(at);
        stage.Release(at);
    };

    switch (row.edit) {
    case TEdit::Tap: tap(middle); break;
    case TEdit::TapInExpertMode:
        canvas.ToggleAdvancedMode(false);
        tap(middle);
        tap(middle);
        canvas.ToggleAdvancedMode(false);
        break;
    case TEdit::Drag: {
        // along the picture's longer side, half the way the frame crops it
        const TAreaRect r = edited->ImageRect;
        const int overX = layoutgeometry::Width(r) - layoutgeometry::Width(b);
        const int overY = layoutgeometry::Height(r) - layoutgeometry::Height(b);
        const QPoint by = overX >= overY ? QPoint(-std::max(2, overX / 4), 0) : QPoint(0, -std::max(2, overY / 4));
        canvas.SelectArea(edited, true);
        stage.Drag(middle, middle + by);
        break;
    }
    case TEdit::Replace: ASSERT_TRUE(canvas.AddImageAt(other, other, middle.x(), middle.y())); break;
    case TEdit::Turn:
        canvas.SelectArea(edited, true);
        canvas.RotateImageRight();
        break;
    case TEdit::FitWhole: edited->FitImage(TAutoSizeMode::asmFitToWindow); break;
    case TEdit::AreaMovedInExpertMode:
        canvas.ToggleAdvancedMode(false);
        canvas.SelectArea(edited, true);
        stage.Drag(middle, middle + QPoint(-12, -8));
        canvas.ToggleAdvancedMode(false);
        break;
    }
    EXPECT_TRUE(stage.messages.isEmpty()) << stage.messages.join(u'|').toStdString();

    // The undo list against what changed.
    if (row.step) {
        ASSERT_EQ(canvas.UndoController().Count(), 1) << canvas.UndoController().GetLastDescription().toStdString();
        EXPECT_EQ(canvas.UndoController().GetLastDescription(), QString::fromUtf8(row.step));
    } else {
        EXPECT_EQ(canvas.UndoController().Count(), 0) << canvas.UndoController().GetLastDescription().toStdString();
    }

    // What the canvas shows, and the print files of the page.
    const QImage shown = canvas.RenderToBitmap(dfContentOnly).convertToFormat(QImage::Format_RGB32);
    const int zoom = canvas.ZoomDivisor;
    canvas.SaveToLayout();
    std::vector<std::unique_ptr<TPluginProjektPageLayout>> layouts;
    layouts.push_back(page->Create());
    layouts.back()->Assign(*page);
    definition.LocalRendering = true; // composed sides, as the lab puts the pieces together
    TPluginProjektRenderContext context;
    context.CutDirectory = stage.dir.file(QStringLiteral("cut"));
    TPluginProjektRenderer renderer(context);
    renderer.NextJobNumber = [] { return 7; };
    renderer.ExportPrefix = QStringLiteral("SHOW");
    QStringList files;
    try {
        renderer.Execute(definition, layouts, files);
    } catch (const std::exception &e) {
        FAIL() << ExceptionChainText(e).toStdString();
    }
    const bool spread = definition.Sided == TPluginProjektPageLayoutSideMode::smDouble;
    ASSERT_EQ(files.size(), spread ? 2 : 1) << files.join(u' ').toStdString();
    std::vector<QImage> sides;
    for (const QString &file : files) {
        sides.push_back(QImage(file).convertToFormat(QImage::Format_RGB32));
        ASSERT_EQ(sides.back().size(), QSize(definition.Width, definition.Height)) << file.toStdString();
    }

    // Every picture, and a ring just outside its frame, at the same points
    // of the print and the canvas: the same quarter of the photo, or none.
    int compared = 0, differing = 0;
    QStringList where;
    for (TPluginProjektPageLayoutImageArea *picture : pictures) {
        const QRect frame(picture->Left, picture->Top, picture->Width, picture->Height);
        const int ring = std::max(3 * zoom, 12);
        // 14 x 14 points inside, kept two canvas pixels off the edges and off
        // the photo's middle lines (where either may round to the next
        // quarter), and the ring around
        constexpr int kPoints = 14;
        for (int gy = -1; gy <= kPoints; ++gy)
            for (int gx = -1; gx <= kPoints; ++gx) {
                const bool onRing = gx < 0 || gx >= kPoints || gy < 0 || gy >= kPoints;
                const auto inner = [&](int start, int length, int g) {
                    return start + 2 * zoom + int((g + 0.5) * (length - 4 * zoom) / kPoints);
                };
                const auto outer = [&](int start, int length, int g) {
                    return g < 0 ? start - ring : g >= kPoints ? start + length - 1 + ring : inner(start, length, g);
                };
                const QPoint at = onRing ? QPoint(outer(frame.left(), frame.width(), gx),
                                                  outer(frame.top(), frame.height(), gy))
                                         : QPoint(inner(frame.left(), frame.width(), gx),
                                                  inner(frame.top(), frame.height(), gy));
                const int side = spread && at.x() >= page->PageWidth ? 1 : 0;
                const QPoint onSide(at.x() - side * page->PageWidth, at.y());
                if (!sides[std::size_t(side)].rect().contains(onSide))
                    continue;
                const QPoint onCanvas(at.x() / zoom, at.y() / zoom);
                if (!shown.rect().contains(onCanvas))
                    continue;
                const TPart printed = PartOf(sides[std::size_t(side)].pixel(onSide));
                // the canvas's pixel or one beside it: an edge rounds either way
                TPart drawn = PartOf(shown.pixel(onCanvas));
                for (int dy = -1; dy <= 1 && drawn != printed; ++dy)
                    for (int dx = -1; dx <= 1 && drawn != printed; ++dx)
                        if (shown.rect().contains(onCanvas + QPoint(dx, dy))
                            && PartOf(shown.pixel(onCanvas + QPoint(dx, dy))) == printed)
                            drawn = printed;
                ++compared;
                if (printed != drawn) {
                    ++differing;
                    if (where.size() < 6)
                        where << QStringLiteral("%1,%2 printed %3 shown %4")
                                     .arg(at.x())
                                     .arg(at.y())
                                     .arg(int(printed))
                                     .arg(int(drawn));
                }
                if (onRing) {
                    EXPECT_EQ(printed, TPart::Other) << "the picture runs out of its frame at " << at.x() << ","
                                                     << at.y() << " of the print";
                }
            }
    }
    ASSERT_GT(compared, 100);
    // A picture filling its frame on the canvas fills it in print to the
    // frame's last pixel on every edge (the whole picture fitted in leaves
    // stripes beside it by design).
    if (row.edit != TEdit::FitWhole) {
        for (TPluginProjektPageLayoutImageArea *picture : pictures) {
            const QRect frame(picture->Left, picture->Top, picture->Width, picture->Height);
            QStringList gaps;
            for (int i = 1; i < 24; ++i) {
                const int x = frame.left() + i * frame.width() / 24, y = frame.top() + i * frame.height() / 24;
                for (const QPoint at : {QPoint(x, frame.top()), QPoint(x, frame.bottom()), QPoint(frame.left(), y),
                                        QPoint(frame.right(), y)}) {
                    const int side = spread && at.x() >= page->PageWidth ? 1 : 0;
                    const QPoint onSide(at.x() - side * page->PageWidth, at.y());
                    if (sides[std::size_t(side)].rect().contains(onSide)
                        && !IsPhoto(sides[std::size_t(side)].pixel(onSide)) && gaps.size() < 6)
                        gaps << QStringLiteral("%1,%2").arg(at.x()).arg(at.y());
                }
            }
            EXPECT_TRUE(gaps.isEmpty()) << "the picture leaves its frame uncovered at " << gaps.join(u' ').toStdString()
                                        << " of the frame " << frame.x() << "," << frame.y() << " " << frame.width()
                                        << "x" << frame.height();
        }
    }
    // An edge a point falls on may round either way on the two.
    EXPECT_LE(differing, compared / 50) << where.join(u"; ").toStdString();
}

INSTANTIATE_TEST_SUITE_P(ShippedPages, DesignPrintsAsShown, ::testing::ValuesIn(Cases()), Name);

} // namespace tst_designprintsasshown
