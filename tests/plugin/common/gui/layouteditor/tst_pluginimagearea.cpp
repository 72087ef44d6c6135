// Image areas: preview sizes and preview files, images that cannot be read,
// sizing at an edge within the quality and megapixel limits, the image
// handler's presses and cursors, and the undo steps of image edits.

#include "layouteditorsupport.h"

#include "gui/umessagedlg.h"
#include "plugin/common/gui/layouteditor/ulayouteditorimageactions.h"
#include "plugin/common/gui/layouteditor/ulayouteditorundocontroller.h"
#include "plugin/common/gui/layouteditor/upluginimagearea.h"
#include "plugin/common/gui/layouteditor/uplugintextarea.h"
#include "support/picturefixtures.h"
#include "system/image/uimagelibrary.h"
#include "system/uexception.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImageReader>
#include <sys/stat.h>

namespace tst_pluginimagearea {

using namespace pelvaro;
using namespace pelvaro::test;

namespace {

class ImageAreaTest : public ::testing::Test
{
protected:
    ImageAreaTest()
    {
        TLayoutEditorUndoEnvironment::Set(dir.file(QStringLiteral("undo")), QStringLiteral("TST"));
        SetMessageDlgHandler([this](const QString &text, TMsgDlgType, TMsgDlgButtons) {
            messages << text;
            return int(mrOk);
        });
    }
    ~ImageAreaTest() override
    {
        SetMessageDlgHandler(nullptr);
        TLayoutEditorUndoEnvironment::Set(QString(), QString());
    }
    std::unique_ptr<TPluginImageArea> MakeArea(const TAreaRect &bounds, bool advanced = false)
    {
        auto area = std::make_unique<TPluginImageArea>(&model, bounds, TAreaRect{0, 0, 2000, 2000}, QPoint(), 0, 10);
        area->UndoContainer = &undo;
        area->SetAdvancedMode(advanced);
        return area;
    }
    static QByteArray Bytes(const QString &path)
    {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }

    ScratchDir dir;
    QStringList messages;
    TPluginProjektPageLayoutImageArea model;
    TLayoutEditorUndoController undo;
};

TEST_F(ImageAreaTest, PreviewSizesAreTwiceTheScreenScale)
{
    struct Case { QSize full; int zoom; bool usePreview; QSize target; int factor; } cases[] = {
        {{3000, 2000}, 10, true, {600, 400}, 2},
        {{3000, 2000}, 10, false, {3000, 2000}, 1},
        {{3000, 2000}, 1, true, {3000, 2000}, 1},
        {{3, 2000}, 10, true, {1, 400}, 2}, // never below one pixel
    };
    for (const auto &c : cases) {
        EXPECT_EQ(TPluginImagePreviewLoader::TargetSize(c.full, c.zoom, c.usePreview), c.target);
        EXPECT_EQ(TPluginImagePreviewLoader::ScaleFactor(c.zoom, c.usePreview), c.factor);
    }
}

TEST_F(ImageAreaTest, APreviewFileIsUsedWhileItFitsAndRewrittenWhenItDoesNot)
{
    const QString image = MakeDemoJpeg(dir, QStringLiteral("p.jpg"), Qt::red, Qt::red);
    const QString preview = dir.file(QStringLiteral("p.preview.jpg"));
    TPluginImagePreviewLoader loader(10);
    EXPECT_EQ(loader.Execute(image, preview, 0).size(), QSize(600, 400));
    EXPECT_FALSE(QFile::exists(preview)); // only the area's save writes a new one

    MakeDemoJpeg(dir, QStringLiteral("p.preview.jpg"), Qt::blue, Qt::blue, QSize(600, 400));
    EXPECT_GT(qBlue(loader.Execute(image, preview, 0).pixel(5, 5)), 200); // used unchanged
    // turned a quarter, a 600 x 400 preview no longer fits: reloaded, turned, rewritten
    const QImage turned = loader.Execute(image, preview, 90);
    EXPECT_EQ(turned.size(), QSize(400, 600));
    EXPECT_GT(qRed(turned.pixel(5, 5)), 200);
    EXPECT_EQ(QImageReader(preview).size(), QSize(400, 600));

    QFile(preview).remove();
    dir.write(QStringLiteral("p.preview.jpg"), QByteArray("\xFF\xD8\xFF garbage", 12));
    EXPECT_EQ(loader.Execute(image, preview, 0).size(), QSize(600, 400)); // logged, the image itself used
}

TEST_F(ImageAreaTest, AFittingPreviewIsReadAsLargeAsShownAndWholeWhenMoreIsNeeded)
{
    model.FileName = MakeDemoJpeg(dir, QStringLiteral("s.jpg"), Qt::red, Qt::blue);
    const QString preview = model.GetPreviewFilename();
    model.ImageSize = TImageSize(1500, 1000); // 150 x 100 on the screen, 600 x 400 the preview
    struct Case
    {
        const char *name;
        std::function<void(TPluginImageArea &)> action;
        QSize image, original;
    } cases[] = {
        {"shown as loaded", [](TPluginImageArea &) {}, {300, 200}, {300, 200}},
        {"shown larger", [](TPluginImageArea &a) { a.ImageRect = {100, 100, 500, 367}; }, {600, 400}, {300, 200}},
        {"turned", [](TPluginImageArea &a) { a.RotateImage(90); }, {400, 600}, {200, 300}},
        {"saved without its preview",
         [&](TPluginImageArea &a) {
             QFile::remove(preview);
             a.SaveToModel();
             EXPECT_EQ(QImageReader(preview).size(), QSize(600, 400));
         },
         {600, 400}, {300, 200}},
    };
    for (const auto &c : cases) {
        MakeDemoJpeg(dir, QStringLiteral("s.preview.jpg"), Qt::red, Qt::blue, QSize(600, 400));
        auto area = MakeArea({100, 100, 250, 200});
        area->LoadFromModel(model);
        EXPECT_EQ(area->Image.size(), QSize(300, 200)) << c.name; // half the preview covers 151 x 101
        c.action(*area);
        QImage canvas(600, 600, QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::white);
        area->Draw(canvas, false, dfContentOnly);
        EXPECT_EQ(area->Image.size(), c.image) << c.name;
        EXPECT_EQ(area->OriginalSize, c.original) << c.name;
        if (c.image == QSize(300, 200)) {
            EXPECT_GT(qRed(canvas.pixel(110, 150)), 200) << c.name; // the red half
            EXPECT_GT(qBlue(canvas.pixel(240, 150)), 200) << c.name;
        }
    }
}

TEST_F(ImageAreaTest, AnImageThatCannotBeReadShowsThePlaceholderAndIsNeverWritten)
{
    const QString damaged = dir.write(QStringLiteral("damaged.jpg"), QByteArray("\xFF\xD8\xFF\xE0 not a picture", 18));
    const QString text = dir.write(QStringLiteral("note.jpg"), QByteArray("just some words, no picture"));
    const QString fifo = dir.file(QStringLiteral("fifo.jpg"));
    ASSERT_EQ(mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    for (const QString &file : {damaged, text, fifo}) {
        model.FileName = file;
        model.ImageSize = TImageSize(1000, 800);
        auto area = MakeArea({100, 100, 200, 180});
        area->LoadFromModel(model);
        EXPECT_TRUE(area->Image.isNull()) << file.toStdString();
        EXPECT_TRUE(area->HasImage()); // the page keeps its image name
        QImage canvas(300, 300, QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::white);
        area->Draw(canvas, false, dfEditing);
        EXPECT_NE(canvas.pixel(150, 110), qRgb(255, 255, 255)); // the placeholder is painted
        area->SaveToModel();
        EXPECT_EQ(model.FileName, file);
        try {
            area->InitImage(file, QString(), QString());
            ADD_FAILURE() << "read " << file.toStdString();
        } catch (const ApplicationException &e) {
            EXPECT_EQ(e.Message(), QStringLiteral("TPluginImageArea.InitImage"));
        }
    }
    EXPECT_EQ(Bytes(damaged), QByteArray("\xFF\xD8\xFF\xE0 not a picture", 18));
    EXPECT_FALSE(QFile::exists(dir.file(QStringLiteral("damaged.preview.jpg"))));
}

TEST_F(ImageAreaTest, EdgeResizeStaysWithinQualityAndMegapixelLimits)
{
    struct Case
    {
        QSize original;  // loaded size at screen scale
        QSize displayed;
        TAreaRect frame; // after the drag
        std::uint8_t edge;
        TAreaRect image;
        bool warned;
    } cases[] = {
        // right edge to 600 wide from a loaded width of 200: at most 500, height in proportion
        {{200, 100}, {200, 100}, {99, 99, 700, 200}, 3, {100, 100, 600, 350}, true},
        // left edge: the right edge stays
        {{200, 100}, {200, 100}, {49, 99, 300, 200}, 1, {50, 100, 300, 225}, false},
        // bottom edge: the width follows
        {{200, 100}, {200, 100}, {99, 99, 300, 300}, 4, {100, 100, 500, 300}, false},
        // narrower than 50: nothing changes
        {{200, 100}, {200, 100}, {99, 99, 140, 200}, 3, {100, 100, 300, 200}, false},
        // 1000 x 1000 on screen is 100 megapixels in print at divisor 10: limited to 632 x 632
        {{1000, 1000}, {400, 400}, {99, 99, 1100, 500}, 3, {100, 100, 732, 732}, true},
    };
    for (const auto &c : cases) {
        messages.clear();
        auto area = MakeArea({100, 100, 300, 200});
        area->FileName = QStringLiteral("x.jpg");
        area->OriginalSize = c.original;
        area->DisplayedSize = c.displayed;
        area->ImageRect = {100, 100, 100 + c.displayed.width(), 100 + c.displayed.height()};
        area->FrameRect = c.frame;
        area->ResizeImageAtEdge(c.edge);
        EXPECT_EQ(area->ImageRect, c.image) << int(c.edge) << " " << c.frame.Right;
        EXPECT_EQ(!messages.isEmpty(), c.warned);
    }
    EXPECT_EQ(messages.value(0), QStringLiteral("Das Bild kann nicht weiter vergrößert werden, da es bereits die "
                                                "maximale Größe von 40 Megapixel hat."));
}

TEST_F(ImageAreaTest, TheImageHandlerTakesEdgesAndTheImageButNotTheAreaHandles)
{
    auto area = MakeArea({100, 100, 300, 200}); // normal mode: the image handler only
    area->FileName = QStringLiteral("x.jpg");
    area->OriginalSize = area->DisplayedSize = QSize(150, 80);
    area->SetImageBounds({120, 110, 270, 190});
    auto *handler = area->FindMouseHandler<TPluginLayoutAreaImageMouseHandler>();
    ASSERT_NE(handler, nullptr);
    area->MouseDown(100, 100, ssLeft); // the top-left handle square
    EXPECT_EQ(area->ActiveHandler, nullptr);
    area->MouseDown(116, 150, ssLeft); // 4 pixels left of the image: its edge
    EXPECT_EQ(handler->State, 2);
    area->MouseUp(116, 150, ssLeft);
    area->MouseDown(200, 150, ssLeft);
    EXPECT_EQ(handler->State, 1);
    area->MouseMove(600, 150, ssLeft); // dragged right out of the area
    area->MouseUp(600, 150, ssLeft);
    EXPECT_EQ(area->ImageRect, (TAreaRect{125, 110, 275, 190})); // centred again
    EXPECT_EQ(undo.GetLastDescription(), QStringLiteral("Bild verschieben"));
    undo.Undo();
    EXPECT_EQ(area->ImageRect, (TAreaRect{120, 110, 270, 190}));

    struct Case { int degrees; QPoint leftEdge; QPoint topEdge; int leftCursor; int topCursor; } cases[] = {
        {0, {119, 150}, {200, 109}, crSizeWE, crSizeNS},
        {90, {119, 150}, {200, 109}, crSizeNS, crSizeWE},
    };
    for (const auto &c : cases) {
        area->SetRotation(c.degrees);
        for (auto [point, expected] : {std::pair{c.leftEdge, c.leftCursor}, std::pair{c.topEdge, c.topCursor}}) {
            int cursor = crDefault;
            const QPoint turned = area->RotationObject.RotatePoint(point);
            handler->MouseMove(turned.x(), turned.y(), 0, cursor);
            EXPECT_EQ(cursor, expected) << c.degrees;
        }
    }
}

// A tap (a press let go where it began) on a picture changes nothing of its
// place, size or crop and records no step, in the customer's mode and in
// expert mode with and without the picture's own gestures, on a portrait
// picture cropped by a landscape area, on one shown whole inside it and on
// one enlarged past the quality limit: taps in its middle, on its edges and
// corners and on the area's handles.
TEST_F(ImageAreaTest, ATapChangesNothingOfThePicture)
{
    const QString portrait = MakeDemoJpeg(dir, QStringLiteral("portrait.jpg"), Qt::red, Qt::blue, QSize(300, 400));
    const struct
    {
        const char *name;
        bool advanced;
        bool separation;
    } modes[] = {{"customer's mode", false, false}, {"expert mode", true, false}, {"expert mode, picture apart", true, true}};
    enum class Shown { Cropped, Whole, Enlarged };
    const struct
    {
        const char *name;
        Shown shown;
    } pictures[] = {{"cropped", Shown::Cropped}, {"whole", Shown::Whole}, {"enlarged", Shown::Enlarged}};
    const TAreaRect bounds{100, 100, 400, 250}; // landscape, 300 x 150
    for (const auto &mode : modes)
        for (const auto &picture : pictures) {
            SCOPED_TRACE(testing::Message() << mode.name << ", " << picture.name);
            auto area = MakeArea(bounds);
            TFraLayoutEditorAdvancedModeSettings settings;
            settings.ImageAreaSeparation = mode.separation;
            area->AssignAdvancedModeSettings(settings);
            area->AutoSizeMode = picture.shown == Shown::Whole ? TAutoSizeMode::asmFitToWindow : TAutoSizeMode::asmFillWindow;
            area->InitImage(portrait, QString(), QString());
            if (picture.shown == Shown::Enlarged) {
                area->OriginalSize = QSize(60, 80); // shown at five times what was read
                area->SetImageBounds({100, 25, 400, 425});
            }
            area->SetAdvancedMode(mode.advanced);
            const TAreaRect image = area->ImageRect;
            const QSize displayed = area->DisplayedSize;
            const TAreaRect r = image;
            const QPoint taps[] = {
                {250, 175},                              // the middle
                {r.Left + 2, 175}, {r.Right - 2, 175},  // its side edges (inside the area)
                {250, std::max(r.Top, bounds.Top) + 2}, // its top, or the area's
                {bounds.Left + 1, bounds.Top + 1},      // the area's top-left handle
                {bounds.Right - 1, bounds.Bottom - 1},  // its bottom-right handle
                {bounds.Left - 3, 175},                 // beside the area's left handle
            };
            for (const QPoint &p : taps) {
                SCOPED_TRACE(testing::Message() << "tap at " << p.x() << "," << p.y());
                area->MouseDown(p.x(), p.y(), ssLeft);
                area->MouseUp(p.x(), p.y(), ssLeft);
                EXPECT_EQ(area->Bounds, bounds);
                EXPECT_EQ(area->ImageRect, image);
                EXPECT_EQ(area->DisplayedSize, displayed);
                EXPECT_FALSE(undo.HasActions()) << undo.GetLastDescription().toStdString();
                EXPECT_TRUE(messages.isEmpty()) << messages.join(u'|').toStdString();
            }
            // and what the page keeps is what it showed
            area->SaveToModel();
            EXPECT_EQ(model.ImageLeft, (image.Left - bounds.Left) * 10);
            EXPECT_EQ(model.ImageTop, (image.Top - bounds.Top) * 10);
            EXPECT_EQ(model.ImageSize.Width() / 10, displayed.width());
            EXPECT_EQ(model.ImageSize.Height() / 10, displayed.height());
        }
}

TEST_F(ImageAreaTest, AnImageEditOfTheSameSizeIsUndoneByContent)
{
    // Two pictures in files of one length (a JPEG decoder ignores what follows its end).
    const QString file = MakeDemoJpeg(dir, QStringLiteral("edit.jpg"), Qt::red, Qt::red, QSize(300, 200));
    const QString other = MakeDemoJpeg(dir, QStringLiteral("other.jpg"), Qt::blue, Qt::blue, QSize(300, 200));
    QByteArray original = Bytes(file);
    QByteArray edited = Bytes(other);
    const qsizetype length = std::max(original.size(), edited.size());
    original.append(length - original.size(), '\0');
    edited.append(length - edited.size(), '\0');
    dir.write(QStringLiteral("edit.jpg"), original);
    auto area = MakeArea({100, 100, 250, 200});
    area->InitImage(file, QStringLiteral("/media/card/edit.bmp"), QString());
    undo.Add(std::make_unique<TLayoutEditorActionAreaImageModify>(area.get()));
    dir.write(QStringLiteral("edit.jpg"), edited); // the image editor saved its work
    ASSERT_EQ(Bytes(file).size(), original.size());
    area->InitImage(file, QStringLiteral("/media/card/edit.bmp"), QString());
    undo.Undo();
    EXPECT_EQ(Bytes(file), original);
    EXPECT_GT(qRed(area->Image.pixel(5, 5)), 200);
    EXPECT_EQ(area->OriginalFileName, QStringLiteral("/media/card/edit.bmp"));

    // An edit that changed nothing is not undone (nothing is reloaded).
    undo.Add(std::make_unique<TLayoutEditorActionAreaImageModify>(area.get()));
    area->Image = QImage();
    undo.Undo();
    EXPECT_TRUE(area->Image.isNull());
}

TEST_F(ImageAreaTest, FitAlignAndTurnAreStepsThatUndo)
{
    const QString file = MakeDemoJpeg(dir, QStringLiteral("f.jpg"), Qt::red, Qt::blue);
    auto area = MakeArea({100, 100, 200, 200});
    area->InitImage(file, QString(), QString());
    const TAreaRect filled = area->ImageRect; // 300 x 200 fills 100 x 100: 150 x 100
    EXPECT_EQ(filled, (TAreaRect{75, 100, 225, 200}));
    struct Case { std::function<void()> action; const char *description; } cases[] = {
        {[&] { area->FitImage(TAutoSizeMode::asmFitToWindow); }, "Bild einpassen"},
        {[&] { area->AlignImage(0); }, "Bild ausrichten"},
    };
    for (const auto &c : cases) {
        c.action();
        EXPECT_EQ(undo.GetLastDescription(), QString::fromUtf8(c.description));
        undo.Undo();
        EXPECT_EQ(area->ImageRect, filled) << c.description;
    }
    // Centred when it was not: a step back to where it was; centred again as
    // it already is, and fitted as it already is: no step.
    const TAreaRect shifted{55, 100, 205, 200};
    area->SetImageBounds(shifted);
    area->AlignImage(5);
    EXPECT_EQ(area->ImageRect, filled);
    EXPECT_EQ(undo.GetLastDescription(), QStringLiteral("Bild zentrieren"));
    undo.Undo();
    EXPECT_EQ(area->ImageRect, shifted);
    area->AlignImage(5);
    ASSERT_EQ(undo.Count(), 1);
    area->AlignImage(5);
    EXPECT_EQ(undo.Count(), 1) << undo.GetLastDescription().toStdString();
    undo.Undo();
    EXPECT_EQ(area->ImageRect, shifted);
    area->SetImageBounds(filled);
    EXPECT_THROW(area->AlignImage(6), ApplicationException);
    undo.Add(std::make_unique<TLayoutEditorActionAreaImageBounds>(2, area.get(), area->ImageRotation));
    area->RotateImage(90);
    EXPECT_EQ(area->Image.size(), QSize(400, 600));
    undo.Undo();
    EXPECT_EQ(area->ImageRotation, 0);
    EXPECT_EQ(area->Image.size(), QSize(600, 400));
    EXPECT_EQ(area->ImageRect, filled);
}

TEST(TextAreaEdit, ATextChangedAndChangedBackIsNotUndone)
{
    TPluginProjektPageLayoutTextArea model;
    model.DefaultTextAlignment = static_cast<TTextAlignment>(3);
    TPluginTextArea area(&model, {0, 0, 200, 100}, {0, 0, 500, 500}, {10, 10}, 0, 10);
    EXPECT_EQ(area.DefaultAlignment, 0); // 3 is read as 0
    TLayoutEditorUndoController undo;
    area.SetText(QStringLiteral("{\\rtf1 Eins}"));
    undo.Add(std::make_unique<TLayoutEditorActionAreaTextModify>(&area));
    area.SetText(QStringLiteral("{\\rtf1 Zwei}"));
    undo.Undo();
    EXPECT_EQ(area.RtfText, QStringLiteral("{\\rtf1 Eins}"));
    int changes = 0;
    area.OnChange = [&changes](unsigned) { ++changes; };
    undo.Add(std::make_unique<TLayoutEditorActionAreaTextModify>(&area));
    area.SetText(QStringLiteral("{\\rtf1 Zwei}"));
    area.SetText(QStringLiteral("{\\rtf1 Eins}"));
    changes = 0;
    undo.Undo();
    EXPECT_EQ(changes, 0);
}

} // namespace

namespace {

TEST(ImageAreaBorder, ABorderTheCatalogueLacksStaysOnThePage)
{
    TPluginProjektPageLayoutImageArea model;
    model.Border = TPluginProjektPageLayoutAreaBorder::CreateWithId(QStringLiteral("Kupfer"), 0x0000FF);
    model.Border.Parameter = QStringLiteral("breit");
    TPluginImageArea area(&model, {0, 0, 100, 100}, {0, 0, 500, 500}, {}, 0, 10);
    area.LoadFromModel(model);
    EXPECT_TRUE(area.BorderOverlay.isNull()); // nothing to draw
    area.SaveToModel();
    EXPECT_EQ(model.Border.Id, QStringLiteral("Kupfer"));
    EXPECT_EQ(model.Border.Parameter, QStringLiteral("breit"));
    area.SetBorder(TPluginProjektPageLayoutAreaBorder()); // the menu's "remove border"
    area.SaveToModel();
    EXPECT_FALSE(model.Border.HasBorder());
}

} // namespace

namespace {

enum class EditorTiff { Clean, Tagged };

void PrintTo(EditorTiff kind, std::ostream *out)
{
    *out << (kind == EditorTiff::Tagged ? "tagged" : "clean");
}

// The editor shows TIFFs (one with a tag libtiff warns about among them)
// after the image library has read one on the same thread: through the
// library, not Qt's reader (which would reach the library's process-wide
// libtiff handlers and end the process), with its preview written and read
// back the same way.
class EditorTiffPreview : public testing::TestWithParam<EditorTiff>
{
};

TEST_P(EditorTiffPreview, IsShownAndItsPreviewKeptAfterTheLibrarysOwnRead)
{
    ScratchDir dir;
    const bool tagged = GetParam() == EditorTiff::Tagged;
    const QString first = dir.write(QStringLiteral("first.tif"), StripTiff(60, 40, true));
    const QString picture = dir.write(QStringLiteral("p.tif"), StripTiff(300, 200, tagged));
    const QString preview = dir.file(QStringLiteral("p.preview.tif"));
    ASSERT_EQ(ImageLibrary::TDecodedImage::Read(first).Size(), QSize(60, 40));
    TPluginImagePreviewLoader loader(10);
    // zoomed out: at twice the screen's scale
    const QImage shown = loader.Execute(picture, preview, 0);
    ASSERT_EQ(shown.size(), QSize(60, 40));
    EXPECT_GT(qRed(shown.pixel(5, 20)), 150);
    EXPECT_GT(qBlue(shown.pixel(55, 20)), 150);
    EXPECT_FALSE(QFile::exists(preview)); // only the area's save writes one
    // a preview of its own colour, written as a TIFF and then used as it fits
    QImage blue(60, 40, QImage::Format_RGB32);
    blue.fill(qRgb(0, 0, 220));
    SavePreviewFile(blue, preview);
    EXPECT_EQ(ImageLibrary::SniffFileFormat(preview), TImageFormat::Tiff);
    const QImage again = loader.Execute(picture, preview, 0);
    EXPECT_EQ(again.size(), QSize(60, 40));
    EXPECT_GT(qBlue(again.pixel(5, 20)), 150);
}

// A TIFF cut short is refused by the library's reader in the editor too,
// with the print's words (the area shows its placeholder and them), after
// the library has read a TIFF on the same thread.
TEST(EditorTiffPreviewCut, IsRefusedWithThePrintsWords)
{
    ScratchDir dir;
    const QString first = dir.write(QStringLiteral("first.tif"), StripTiff(60, 40, true));
    const QString cut = dir.write(QStringLiteral("cut.tif"), StripTiff(300, 200, true).left(30000));
    ASSERT_EQ(ImageLibrary::TDecodedImage::Read(first).Size(), QSize(60, 40));
    TPluginImagePreviewLoader loader(10);
    try {
        loader.Execute(cut, dir.file(QStringLiteral("cut.preview.tif")), 0);
        ADD_FAILURE() << "shown";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(),
                  QStringLiteral("Das Bild \"cut.tif\" kann nicht gedruckt werden: Es fehlt oder ist beschädigt."));
    }
}

INSTANTIATE_TEST_SUITE_P(LayoutEditor, EditorTiffPreview, testing::Values(EditorTiff::Clean, EditorTiff::Tagged),
                         [](const testing::TestParamInfo<EditorTiff> &info) {
                             return std::string(info.param == EditorTiff::Tagged ? "TaggedTiff" : "CleanTiff");
                         });

} // namespace

}  // namespace tst_pluginimagearea
