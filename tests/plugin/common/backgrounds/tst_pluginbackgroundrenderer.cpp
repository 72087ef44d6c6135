/*
 * Renders page backgrounds from a plain colour or a picture into a scratch folder and checks the
 * resulting files, their colours and the questions asked on the way. Small JPEG sources are
 * painted by a helper, a renderer is run against a page size, and the output is read back and
 * compared with a tolerance. Message dialogs go to a process-wide handler that records the text
 * and returns a preset answer, so the tests run without a user.
 */
#include "gui/umessagedlg.h"
#include "plugin/common/gui/ufrapluginkonfigurationbackgroundrenderer.h"
#include "plugin/common/model/upluginprojektdefinition.h"
#include "support/testsupport.h"
#include "system/image/uimagelibrary.h"
#include "system/uexception.h"

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <gtest/gtest.h>

namespace tst_pluginbackgroundrenderer {

using namespace pelvaro;

namespace {

// Answers message dialogs with a fixed result for as long as the object lives and keeps their
// texts. The handler captures this, so the object must stay where it was created until its
// destructor has removed the handler.
class Questions
{
public:
    explicit Questions(int answer)
    {
        SetMessageDlgHandler([this, answer](const QString &text, TMsgDlgType, TMsgDlgButtons) {
            Asked << text;
            return answer;
        });
    }
    ~Questions() { SetMessageDlgHandler(nullptr); }
    QStringList Asked;
};

QString Picture(const test::ScratchDir &dir, const QString &name, QSize size, QColor left, QColor right)
{
    // Paints the left half in one colour and the rest in the other; for an odd width the extra
    // column goes to the right, so 5 becomes 2 and 3. The temporary painter ends with its
    // statement, before the image is saved.
    QImage image(size, QImage::Format_RGB32);
    image.fill(left);
    QPainter(&image).fillRect(size.width() / 2, 0, size.width() - size.width() / 2, size.height(), right);
    const QString path = dir.file(name);
    image.save(path, "JPEG", 95);
    return path;
}

QColor Centre(const QString &file)
{
    const QImage image(file);
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

bool Near(QColor a, QColor b)
{
    // JPEG does not keep colours exactly, so each channel may differ by up to 23; a difference of
    // 24 already fails.
    return std::abs(a.red() - b.red()) < 24 && std::abs(a.green() - b.green()) < 24 && std::abs(a.blue() - b.blue()) < 24;
}

std::unique_ptr<TPluginProjektDefinition> Page(int width, int height)
{
    auto definition = std::make_unique<TPluginProjektDefinition>();
    definition->Width = width;
    definition->Height = height;
    return definition;
}

} // namespace

TEST(BackgroundRenderer, ColourFillsThePageOnceForBothSides)
{
    test::ScratchDir dir;
    TFraPluginKonfigurationBackgroundColorRenderer renderer;
    renderer.TempFolder = dir.path();
    // The red part sits in the lowest byte of this colour value, the reverse of the usual RGB
    // notation.
    renderer.Color = 0x0000FF; // red
    renderer.Execute(true, *Page(300, 200));
    EXPECT_EQ(renderer.File1, dir.file("bg_color.jpg"));
    // A plain colour looks the same on both sides of the spread, so both names point to one file.
    EXPECT_EQ(renderer.File2, renderer.File1);
    const QImage image(renderer.File1);
    EXPECT_EQ(image.size(), QSize(300, 200));
    EXPECT_TRUE(Near(image.pixelColor(5, 5), Qt::red));
    renderer.DeleteRenderedFiles();
    EXPECT_FALSE(QFile::exists(renderer.File1));
}

TEST(BackgroundRenderer, PictureOverASpreadIsCutIntoItsTwoPages)
{
    InitImageLibrary();
    test::ScratchDir dir;
    // The picture is 600 wide and the spread is two pages of 300, so the cut falls exactly where
    // red meets blue. Sampling the centre of each page stays clear of that edge.
    const QString source = Picture(dir, "urlaub.jpg", {600, 200}, Qt::red, Qt::blue);
    TFraPluginKonfigurationBackgroundFileRenderer renderer;
    renderer.TempFolder = dir.path();
    renderer.SourceFile = source;
    QList<int> steps;
    renderer.OnProgress = [&steps](int percent) { steps << percent; };
    renderer.Execute(true, *Page(300, 200));
    EXPECT_EQ(QImage(renderer.File1).size(), QSize(300, 200));
    EXPECT_EQ(QImage(renderer.File2).size(), QSize(300, 200));
    EXPECT_TRUE(Near(Centre(renderer.File1), Qt::red));
    EXPECT_TRUE(Near(Centre(renderer.File2), Qt::blue));
    EXPECT_EQ(steps, QList<int>({15, 75, 100}));
    EXPECT_FALSE(QFile::exists(dir.file("bg_render.jpg"))) << "the working copy is deleted";
    EXPECT_TRUE(QFile::exists(source)) << "the customer's picture stays";
}

TEST(BackgroundRenderer, TooSmallPictureIsRefusedWithItsWarning)
{
    test::ScratchDir dir;
    const QString source = Picture(dir, "klein.jpg", {100, 100}, Qt::red, Qt::red);
    // The refusal is the same in both modes; Interactive decides whether the warning is shown
    // before the abort.
    for (bool interactive : {true, false}) {
        Questions questions(mrOk);
        TFraPluginKonfigurationBackgroundFileRenderer renderer;
        renderer.TempFolder = dir.path();
        renderer.SourceFile = source;
        renderer.Interactive = interactive;
        EXPECT_THROW(renderer.Execute(false, *Page(300, 200)), EAbort);
        EXPECT_EQ(questions.Asked.size(), interactive ? 1 : 0);
        if (interactive) {
            EXPECT_TRUE(questions.Asked.first().startsWith("Das ausgewählte Bild ist zu klein"));
        }
        // A refused picture must leave neither the working copy nor a rendered page in the folder.
        EXPECT_FALSE(QFile::exists(dir.file("bg_render.jpg")));
        EXPECT_FALSE(QFile::exists(dir.file("bg_render1.jpg")));
    }
}

TEST(BackgroundRenderer, AsksBeforeAPictureAboveTheBoundary)
{
    test::ScratchDir dir;
    // Enlarged 2.5 times: 5000 x 3700 is exactly the boundary, 3701 lines are above it.
    const QString at = Picture(dir, "grenze.jpg", {2000, 1480}, Qt::green, Qt::green);
    // With the factor 2.5 set by the width, 1481 lines become 3702.5, which still covers a page
    // 3701 high.
    const QString above = Picture(dir, "darueber.jpg", {2000, 1481}, Qt::green, Qt::green);
    struct Case
    {
        QString file;
        QSize page;
        int answer;
        bool asked;
        bool placed;
    } cases[] = {
        {at, {5000, 3700}, mrNo, false, true},
        {above, {5000, 3701}, mrNo, true, false},
        {above, {5000, 3701}, mrYes, true, true},
    };
    // The first case answers mrNo on purpose: if a question were asked at the boundary itself, the
    // picture would not be placed and the case would fail.
    for (const auto &c : cases) {
        Questions questions(c.answer);
        TFraPluginKonfigurationBackgroundFileRenderer renderer;
        QPoint offset;
        QSize size;
        bool placed = true;
        try {
            // Declining the question surfaces as EAbort, which is taken as not placed. Another
            // kind of exception is not caught here and fails the test.
            renderer.FillAreaWithImage(QRect(QPoint(0, 0), c.page), c.file, offset, size);
        } catch (const EAbort &) {
            placed = false;
        }
        EXPECT_EQ(placed, c.placed) << c.page.height();
        // Stops the test on a mismatch, because first() below must not be called on an empty list.
        ASSERT_EQ(questions.Asked.size(), c.asked ? 1 : 0) << c.page.height();
        if (c.asked) {
            EXPECT_TRUE(questions.Asked.first().startsWith("Dieser Vorgang kann"));
        }
        if (placed) {
            // The area has to be covered completely, so the placed size may exceed the page but
            // not fall short of it.
            EXPECT_GE(size.width(), 5000);
            EXPECT_GE(size.height(), c.page.height());
        }
    }
}

}  // namespace tst_pluginbackgroundrenderer
