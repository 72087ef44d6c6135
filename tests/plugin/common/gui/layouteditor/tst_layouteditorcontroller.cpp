// The design step's layout editor controller driven as a customer does: pages
// through the strip, the context menu opened by a finger held still, the area
// dialogs, image drops and the station's image editor.

#include "gui/skin/uskinguipaintbox.h"
#include "gui/umessagedlg.h"
#include "plugin/common/gui/layouteditor/ufralayouteditor.h"
#include "plugin/common/gui/layouteditor/ufralayouteditormenucontroller.h"
#include "plugin/common/gui/layouteditor/ufrapluginkonfigurationlayouteditorcontroller.h"
#include "plugin/common/gui/layouteditor/ufrmlayouteditorfonttoolbox.h"
#include "plugin/common/gui/layouteditor/ufrmlayouteditorarearotationdlg.h"
#include "plugin/common/gui/layouteditor/ufrmlayouteditorproperties.h"
#include "plugin/common/gui/layouteditor/ulayouteditoraction.h"
#include "plugin/common/gui/layouteditor/upluginimagearea.h"
#include "plugin/common/gui/ufraimagepreview.h"
#include "plugin/common/gui/ufrapluginkonfigurationpagelst.h"
#include "plugin/common/gui/layouteditor/layouteditorsupport.h"
#include "plugin/common/plugincommonsupport.h"
#include "plugin/common/model/upluginprojektdefinition.h"
#include "plugin/common/model/upluginprojektpagelayout.h"
#include "plugin/common/model/upluginprojektusertemplate.h"
#include "plugin/common/model/urtfcodec.h"
#include "plugin/common/projekt/upluginprojektpagelayoutclipboardcopycontroller.h"
#include "plugin/common/projekt/upluginprojektpagelayoutclipboardexportcontroller.h"
#include "plugin/common/projekt/upluginprojektpagelayoutclipboardimportcontroller.h"
#include "plugin/common/projekt/upluginprojektpagelayoutclipboardpastecontroller.h"
#include "support/picturefixtures.h"
#include "system/uexception.h"
#include "support/testsupport.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPointingDevice>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>

#include <gtest/gtest.h>

using namespace pelvaro;

namespace tst_layouteditorcontroller {

using ST = TPluginProjektPageLayoutSideType;
using SideMode = TPluginProjektPageLayoutSideMode;
using Controller = TFraPluginKonfigurationLayoutEditorController;

// Arms a handler for a dialog that has yet to open. A modal dialog runs its own event loop inside
// the call that opens it and blocks the test there, so this must be called before that call. The
// timer then fires within the dialog's loop and plays the customer's part.
void ControllerOnNextModal(std::function<void(QWidget *)> action)
{
    auto *timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, action] {
        QWidget *w = QApplication::activeModalWidget();
        // A tick that finds no visible modal window does nothing and waits for the next one, so
        // the delay between arming and opening does not matter.
        if (!w || !w->isVisible())
            return;
        // Stopped before the action runs: an action that processes events would otherwise be
        // entered again by the next tick. deleteLater puts off the deletion, since this lambda,
        // with the captured action, belongs to a connection of the timer being deleted.
        timer->stop();
        timer->deleteLater();
        action(w);
    });
    timer->start();
}

// Adds a picture area in model units and hands its ownership to the layout. The returned pointer
// is a view into the layout and goes stale once the area is removed from it. The cast downwards
// holds because the object was created as an image area just above.
TPluginProjektPageLayoutImageArea *AddImageArea(TPluginProjektPageLayout &layout, int left, int top, int width,
                                                int height)
{
    auto area = std::make_unique<TPluginProjektPageLayoutImageArea>();
    area->Left = left, area->Top = top, area->Width = width, area->Height = height;
    // The pointer comes from what AddArea returns, as the local one is null after the move.
    return static_cast<TPluginProjektPageLayoutImageArea *>(layout.AddArea(std::move(area), true));
}

// A spread template: on each side `images` image areas side by side, and a
// text area on the left side.
std::unique_ptr<TPluginProjektPageLayout> MakeTemplate(const QString &id, int images, const QString &folder)
{
    // Sides lie next to each other in one coordinate space: the right side's areas start 3000
    // units further on. With two images a side the lefts are 200, 1500, 3200 and 4500, each area
    // 1200 x 1200. Together with the text this makes five areas, with one image a side three, the
    // counts the tests expect of the canvas.
    auto layout = std::make_unique<TPluginProjektPageLayout>();
    layout->Id = id;
    layout->Directory = folder;
    layout->Name = QStringLiteral("Vorlage ") + id;
    layout->PageWidth = 3000;
    layout->SetSided(SideMode::smDouble);
    for (auto &side : layout->Sides) {
        side->Enabled = true;
        side->LayoutId = id;
        side->Background.Id = QStringLiteral("weiss");
        side->Background.FileName = QStringLiteral("weiss.jpg");
    }
    for (int side = 0; side < 2; ++side) {
        // The column width includes a gap of 100. For two images it is 1300 with areas 1200 wide,
        // for one it is 2600 with an area 2500 wide.
        const int width = 2600 / images;
        for (int i = 0; i < images; ++i) {
            TPluginProjektPageLayoutImageArea *area =
                AddImageArea(*layout, side * 3000 + 200 + i * width, 200, width - 100, 1200);
            // a 3:2 picture filling the area
            area->ImageSize = TImageSize(1800 * (width - 100) / 1200, 1200 * (width - 100) / 1200);
            // Centres the overhang. An area 1200 wide gets a picture of 1800 x 1200, so ImageLeft
            // is -(1800 - 1200) / 2 = -300 and 300 units are cropped on either side.
            area->ImageLeft = -(area->ImageSize.Width() - area->Width) / 2;
        }
    }
    auto text = std::make_unique<TPluginProjektPageLayoutTextArea>();
    text->Left = 200, text->Top = 1500, text->Width = 2400, text->Height = 300;
    layout->AddArea(std::move(text), true);
    return layout;
}

// Keeps the order of the page's areas and leaves out the text area. On a two-image spread index 0
// and 1 are the left side's pictures, 2 and 3 the right side's. The pointers belong to the page,
// so they have to be fetched again after the page was cleared, loaded or given another layout.
QList<TPluginProjektPageLayoutImageArea *> ImageAreas(const TPluginProjektPageLayout &page)
{
    QList<TPluginProjektPageLayoutImageArea *> out;
    for (const auto &area : page.Areas)
        if (auto *image = dynamic_cast<TPluginProjektPageLayoutImageArea *>(area.get()))
            out << image;
    return out;
}

// The image areas of one side in their order.
QList<TPluginProjektPageLayoutImageArea *> ImagesOn(const TPluginProjektPageLayout &page, ST side)
{
    QList<TPluginProjektPageLayoutImageArea *> out;
    for (TPluginProjektPageLayoutImageArea *image : ImageAreas(page))
        if (image->OwnerSide == side)
            out << image;
    return out;
}

// The station's copy with the Shift key as the test holds it.
class ScriptedShiftCopy : public ILayoutEditorClipboardCopy
{
public:
    // Takes the flag by reference and reads it at the moment the copy asks, so a test can change
    // it after this object was made. The flag has to outlive the copy; it is a member of the
    // fixture.
    ScriptedShiftCopy(TPluginProjektPageLayout &page, const bool &shift) : m_copy(page)
    {
        m_copy.ShiftPressed = [&shift] { return shift; };
    }
    void Execute(const TPluginProjektPageLayout &source, bool keepContent) override
    {
        m_copy.Execute(source, keepContent);
    }
    void CheckImageFiles() override { m_copy.CheckImageFiles(); }

private:
    TPluginProjektPageLayoutClipboardCopyController m_copy;
};

// Sets up a complete controller with a real paint box and page strip, a four-page book and scratch
// folders. Message dialogs are replaced by a recorder, so a refusal shows up in messages instead
// of blocking the test. Tests change the model pages directly and call ShowPage to bring them to
// the canvas, or act on the canvas and call SaveToLayout before they read the model.
class LayoutEditorControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TLayoutEditorUndoEnvironment::Set(dir.file(QStringLiteral("undo")), QStringLiteral("TST"));
        // Each message is recorded and answered at once with the current value of answer. The
        // handler holds this fixture's address, which is why TearDown takes it out again.
        SetMessageDlgHandler([this](const QString &text, TMsgDlgType, TMsgDlgButtons) {
            messages << text;
            return answer;
        });
        red = test::MakeDemoJpeg(dir, QStringLiteral("red.jpg"), Qt::red, Qt::red);
        blue = test::MakeDemoJpeg(dir, QStringLiteral("blue.jpg"), Qt::blue, Qt::blue);

        definition.Id = QStringLiteral("buch");
        definition.Width = 3000;
        definition.Height = 2000;
        definition.Sided = SideMode::smDouble;
        definition.MarginHorizontal = 100;
        definition.MarginVertical = 100;
        const QString templates = dir.file(QStringLiteral("vorlagen/buch"));
        QDir().mkpath(templates);
        test::MakeDemoJpeg(dir, QStringLiteral("vorlagen/buch/weiss.jpg"), Qt::white, Qt::white, QSize(600, 400));
        // Both templates name weiss.jpg in this folder as their background, so the picture is
        // written there first.
        definition.AddPageLayout(MakeTemplate(QStringLiteral("two"), 2, templates));
        definition.AddPageLayout(MakeTemplate(QStringLiteral("one"), 1, templates));

        window.resize(900, 600);
        box = new TSkinGuiPaintbox(&window);
        box->setGeometry(0, 0, 900, 400);
        box->ResizeBuffer();
        strip = new TFraPluginKonfigurationPageLst(&window);
        strip->setGeometry(0, 420, 900, 100);
        window.show();

        controller = std::make_unique<Controller>();
        // The strip is handed over before Initialize, and the operations below are replaced before
        // it too, so the controller works with the test's folders from its first step.
        controller->PageList = strip;
        // The page clipboard and own templates in this test's folders.
        work = dir.file(QStringLiteral("work"));
        QDir().mkpath(work + QStringLiteral("/temp/buch"));
        // Runs the real paste controller, with copied pictures going to the scratch folder under
        // the prefix TST. That makes the names predictable, such as TST_00000.jpg for the first.
        // The folder is read through this on each call, not copied into the lambda.
        controller->Operations.Paste = [this](const TPluginProjektDefinition &def, ST copiedSide,
                                              TPluginProjektPageLayout &clipboard, TPluginProjektPageLayout &target,
                                              ST targetSide, int index, int count) {
            TPluginProjektPageLayoutClipboardPasteController paste(def, copiedSide, clipboard);
            paste.ImageTargetDir = work + QStringLiteral("/temp/buch");
            paste.ImportPrefix = QStringLiteral("TST");
            paste.Execute(target, targetSide, index, count);
        };
        controller->Operations.CreateClipboardCopy = [this](TPluginProjektPageLayout &page) {
            return std::make_unique<ScriptedShiftCopy>(page, shiftHeld);
        };
        controller->Operations.ExportUserTemplate = [this](TPluginProjektPageLayout &page, ST side,
                                                           const TPluginProjektDefinition &def, const QImage &preview) {
            TPluginProjektPageLayoutClipboardExportController save;
            save.WorkingDirectory = work;
            save.Execute(page, side, def, preview);
            // The template leaves the local export controller with its ownership. A member of a
            // local object is not moved by a plain return, hence the explicit move.
            return std::move(save.Template);
        };
        controller->Operations.ImportUserTemplate = [this](TPluginProjektPageLayout &clipboard,
                                                           const TPluginProjektDefinition &def,
                                                           const TPluginProjektUserTemplate &userTemplate) {
            TPluginProjektPageLayoutClipboardImportController load(clipboard);
            load.WorkingDirectory = work;
            load.Execute(def, userTemplate);
        };
        // Closes the loop from strip to controller: a click selects a tile, and this handler shows
        // the page of that index. Without it a tap on a thumbnail would leave the canvas as it is.
        strip->OnPageClick = [this] { controller->ShowPage(strip->GetSelectedIndex()); };
        controller->Initialize(&window, box, &definition, 4, QRect(0, 0, 900, 400), Qt::white);
        // A book of four spreads on the two-image layout: the left side of
        // the first and the right side of the last cannot be edited.
        const TPluginProjektPageLayout &two = *definition.FindPageLayout(QStringLiteral("two"));
        // Fills the pages behind the controller's back, straight in the model. That is why the
        // thumbnails are refreshed and page 0 is shown explicitly at the end.
        for (int i = 0; i < 4; ++i) {
            TPluginProjektPageLayout &page = *controller->Page(i);
            page.Assign(two);
            // Set after Assign, so that the page ends up with its own index whatever the template
            // carries. The file name a page is saved under is derived from this number.
            page.PageNumber = i;
        }
        // Spread templates need both sides, so these two locks make pages 0 and 3 the ones that
        // layout changes and inserted templates skip. Pages 1 and 2 remain editable in full.
        controller->Page(0)->GetSide(ST::stLeft)->Enabled = false;
        controller->Page(3)->GetSide(ST::stRight)->Enabled = false;
        ImageAreas(*controller->Page(1))[0]->FileName = red;
        ImageAreas(*controller->Page(1))[1]->FileName = blue;
        controller->UpdateEditorThumbnails(false);
        strip->SelectPage(0);
        controller->ShowPage(0);
    }

    // The controller goes first, while the strip, the paint box and the definition it points to
    // still exist. Then the process-wide handler and undo settings are put back, so nothing refers
    // to this fixture after its end.
    void TearDown() override
    {
        controller.reset();
        SetMessageDlgHandler(nullptr);
        TLayoutEditorUndoEnvironment::Set(QString(), QString());
    }

    // Looked up on each call, so a test works with the canvas that is active at that moment.
    TFraLayoutEditor &canvas() const { return *controller->Active(); }

    // A finger held still for 700 ms on the canvas and lifted.
    void HoldAt(QPoint p)
    {
        // Shared by all tests of the process, so that one touch device is registered with Qt and
        // not one for each hold.
        static QPointingDevice *touch = QTest::createTouchDevice();
        qint64 now = 0;
        // The hold is measured with this counter instead of real time: pressed at 0, lifted at
        // 700, without the test waiting. The counter moves on between the two events, which works
        // because a QTest touch sequence is sent at the end of its full statement.
        controller->PressAndHold()->Clock = [&now] { return now; };
        QTest::touchEvent(box, touch).press(0, p);
        now = 700;
        QTest::touchEvent(box, touch).release(0, p);
    }

    // The canvas point of a model area's centre.
    QPoint CentreOf(const TPluginProjektPageLayoutArea &area) const
    {
        // Model units become canvas pixels by integer division, then the page's corner is added.
        // At a divisor of 10 the first left picture (left 200, width 1200) has its centre at (200
        // + 600) / 10 = 80 pixels right of the corner. Coordinates are those of the paint box, as
        // the mouse and touch events need them.
        const int z = canvas().ZoomDivisor;
        return QPoint(canvas().PageRect.Left + (area.Left + area.Width / 2) / z,
                      canvas().PageRect.Top + (area.Top + area.Height / 2) / z);
    }

    QImage Thumbnail(int index) const { return strip->Tile(index)->imgPreview->pixmap().toImage(); }

    test::TemplateKeys keys; // own templates are written as settings archives
    test::ScratchDir dir;
    QString red, blue;
    TPluginProjektDefinition definition;
    // Parent and owner of the paint box and the strip. It is declared ahead of the controller, so
    // it also outlives it if the members are destroyed without TearDown.
    QWidget window;
    TSkinGuiPaintbox *box = nullptr;
    TFraPluginKonfigurationPageLst *strip = nullptr;
    std::unique_ptr<Controller> controller;
    QStringList messages;
    // What the recorded message dialogs return. Tests set it to mrCancel to play a customer who
    // declines.
    int answer = mrOk;
    QString work;
    // The Shift key as the clipboard copy sees it; when set before copying or saving a template,
    // the pictures go along with the layout.
    bool shiftHeld = false;
};

// The limits leave room for JPEG losses and for colours blended while scaling, yet keep the
// fixture's colours apart: white fails through its green, blue through its red. Qt::darkRed with a
// red of 128 fails too.
bool IsReddish(QRgb c) { return qRed(c) > 180 && qGreen(c) < 90 && qBlue(c) < 90; }
bool IsBluish(QRgb c) { return qBlue(c) > 180 && qRed(c) < 90 && qGreen(c) < 90; }
bool IsWhite(QRgb c) { return qRed(c) > 240 && qGreen(c) < 256 && qGreen(c) > 240 && qBlue(c) > 240; }


// Checks the limits of page navigation: an index past the end falls back to page 0, while -1 shows
// no page and leaves the canvas empty. NextPage and PreviousPage stop at the ends instead of
// wrapping round.
TEST_F(LayoutEditorControllerTest, ShowsPagesThroughTheStrip)
{
    EXPECT_EQ(controller->Active()->Name, QStringLiteral("FraLayoutEditorActive"));
    EXPECT_EQ(controller->Buffer()->Name, QStringLiteral("FraLayoutEditorBuffer"));
    // Two canvases share the paint box. The buffer stays hidden but can be found in the box by its
    // name.
    EXPECT_FALSE(controller->Buffer()->IsVisible());
    EXPECT_EQ(box->FindControl(Controller::BufferName), controller->Buffer());

    // index asked -> page shown
    const struct { int asked; int shown; } cases[] = {{2, 2}, {3, 3}, {9, 0}, {-1, -1}, {1, 1}};
    for (const auto &c : cases) {
        controller->ShowPage(c.asked);
        EXPECT_EQ(controller->GetPageIndex(), c.shown) << c.asked;
        // Four pictures and one text make five areas; with no page there are none.
        EXPECT_EQ(canvas().AreaCount(), c.shown < 0 ? 0 : 5) << c.asked;
    }
    // Page 1 holds the two pictures: the canvas shows them.
    EXPECT_TRUE(IsReddish(canvas().RenderToBitmap(0).pixel(25, 40)));

    // Forward and back through the strip; nothing past either end.
    controller->NextPage();
    EXPECT_EQ(controller->GetPageIndex(), 2);
    EXPECT_EQ(strip->GetSelectedIndex(), 2);
    controller->NextPage();
    controller->NextPage();
    EXPECT_EQ(controller->GetPageIndex(), 3);
    // Five steps back from page 3 are two more than there are pages before it, so the last two
    // have to leave page 0 in place.
    for (int i = 0; i < 5; ++i)
        controller->PreviousPage();
    EXPECT_EQ(controller->GetPageIndex(), 0);

    // A page never given a layout shows an empty canvas.
    controller->CreatePages(1, 2);
    EXPECT_EQ(controller->PageCount(), 5);
    controller->ShowPage(2);
    EXPECT_EQ(controller->GetPageIndex(), 2);
    // The page count grew from four to five, and page 2 is now one without areas. Showing it is
    // valid: the index changes and the canvas is simply empty.
    EXPECT_EQ(canvas().AreaCount(), 0);
}

// A saved page holding pictures the station refuses (one too large to be
// decoded, one damaged) opens through a tap on its thumbnail: each area shows
// the print's words for its picture instead of an empty area, one message
// names both, and showing the page again names them no more. The page keeps
// the pictures' names.
TEST_F(LayoutEditorControllerTest, RefusedPicturesOnAnOpenedPageSayWhyInTheirAreasAndOnceInAMessage)
{
    const QString large = dir.file(QStringLiteral("gross.png"));
    ASSERT_TRUE(test::WriteBlackPng(large, 8193, 8193)); // one pixel over the station's largest picture
    // The length is given so that it does not depend on finding a terminator: four bytes and 14
    // characters of text make 18. The space after the last escape also ends it, as a hex digit
    // there would be read as part of the escape.
    const QString damaged = dir.write(QStringLiteral("kaputt.jpg"), QByteArray("\xFF\xD8\xFF\xE0 not a picture", 18));
    {
        // The block ends the life of these pointers before the page is cleared and loaded, which
        // replaces the areas they point to.
        const QList<TPluginProjektPageLayoutImageArea *> images = ImageAreas(*controller->Page(2));
        images[0]->FileName = large;
        images[1]->FileName = damaged;
    }
    // the page saved and opened again, as a saved project's page is
    const QString saved = dir.file(QStringLiteral("projekt"));
    QDir().mkpath(saved);
    controller->Page(2)->Save(saved);
    controller->Page(2)->Clear();
    // PageFileName(2) finds the file because the fixture gave this page the number 2 before it was
    // saved.
    controller->Page(2)->Load(saved + QLatin1Char('/') + TPluginProjektPageLayout::PageFileName(2));
    controller->UpdateEditorThumbnails(false);
    // Emptied after the thumbnails were drawn, so that what is counted below comes from opening
    // the page alone.
    messages.clear();

    // The click goes to the preview picture inside the tile and takes the customer's way through
    // the strip's OnPageClick to ShowPage.
    QTest::mouseClick(strip->Tile(2)->imgPreview, Qt::LeftButton, {}, QPoint(3, 4));
    ASSERT_EQ(controller->GetPageIndex(), 2);
    const QString tooLarge = QStringLiteral("Das Bild \"gross.png\" kann nicht gedruckt werden: Es ist zu groß.");
    const QString broken =
        QStringLiteral("Das Bild \"kaputt.jpg\" kann nicht gedruckt werden: Es fehlt oder ist beschädigt.");
    // One message covers both pictures. The assertion has to stop the test on failure, as the next
    // lines read the first entry.
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(tooLarge)) << messages[0].toStdString();
    EXPECT_TRUE(messages[0].contains(broken)) << messages[0].toStdString();

    // each area says why, in dark red words over its placeholder
    QList<TPluginImageArea *> areas;
    // The spread has four picture areas, two of them without a picture. Those must not carry a
    // refusal: an empty area is not a refused one.
    for (int i = 0; i < canvas().AreaCount(); ++i)
        if (auto *image = dynamic_cast<TPluginImageArea *>(canvas().AreaAt(i))) {
            if (image->FileName == large || image->FileName == damaged)
                areas << image;
            else
                EXPECT_TRUE(image->Refusal.isEmpty()) << image->FileName.toStdString();
        }
    ASSERT_EQ(areas.size(), 2);
    // Rendered in editing mode, where the words are drawn over the placeholder.
    const QImage shown = canvas().RenderToBitmap(dfEditing);
    for (TPluginImageArea *area : areas) {
        EXPECT_TRUE(area->Image.isNull());
        EXPECT_EQ(area->Refusal, area->FileName == large ? tooLarge : broken);
        // the rendered page starts at the page's corner
        const QRect r = QRect(area->Bounds.Left - canvas().PageRect.Left, area->Bounds.Top - canvas().PageRect.Top,
                              area->Bounds.Right - area->Bounds.Left, area->Bounds.Bottom - area->Bounds.Top) &
                        shown.rect();
        ASSERT_FALSE(r.isEmpty());
        int words = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (const QRgb c = shown.pixel(x, y); qRed(c) > 110 && qGreen(c) < 60 && qBlue(c) < 60)
                    ++words;
        EXPECT_GT(words, 20) << area->FileName.toStdString();
    }

    // shown again: the areas still say it, no second message
    QTest::mouseClick(strip->Tile(1)->imgPreview, Qt::LeftButton, {}, QPoint(3, 4));
    QTest::mouseClick(strip->Tile(2)->imgPreview, Qt::LeftButton, {}, QPoint(3, 4));
    ASSERT_EQ(controller->GetPageIndex(), 2);
    EXPECT_EQ(messages.size(), 1);

    // saved again, the page keeps both pictures
    canvas().SaveToLayout();
    QStringList names;
    for (const TPluginProjektPageLayoutImageArea *image : ImageAreas(*controller->Page(2)))
        names << image->FileName;
    EXPECT_TRUE(names.contains(large));
    EXPECT_TRUE(names.contains(damaged));
}

// Follows a picture to the strip by two ways: the refresh of all thumbnails in SetUp and the drop
// on the shown page, which has to update its tile without a further call.
TEST_F(LayoutEditorControllerTest, ThumbnailsFollowThePages)
{
    ASSERT_EQ(strip->PageCount(), 4);
    // 43 x 43 on white: the spread (3:1) sits in a band in the middle.
    const QImage empty = Thumbnail(0);
    const QImage filled = Thumbnail(1);
    ASSERT_EQ(filled.size(), QSize(43, 43));
    // The spread is 43 pixels wide and about 14 high, so the band begins near row 14 and row 2 is
    // margin. One pixel covers about 140 model units: column 5 is near 700, inside the first
    // picture (200 to 1400), and column 15 near 2100, inside the second (1500 to 2700).
    EXPECT_TRUE(IsWhite(filled.pixel(21, 2)));
    EXPECT_TRUE(IsReddish(filled.pixel(5, 19))) << Qt::hex << filled.pixel(5, 19);
    EXPECT_TRUE(IsBluish(filled.pixel(15, 19))) << Qt::hex << filled.pixel(15, 19);
    EXPECT_FALSE(IsReddish(empty.pixel(5, 19)));

    // An image dropped on the shown page reaches its thumbnail at once.
    controller->ImportImage = [this](const QString &source, const QString &target, const auto &) {
        const QString copy = QDir(target).filePath(QStringLiteral("TST_00000.jpg"));
        QFile::copy(source, copy);
        return copy;
    };
    QDir().mkpath(dir.file(QStringLiteral("work")));
    // Page 0 has its left side locked, so the drop goes to the right side, where it is accepted.
    const TPluginProjektPageLayoutImageArea *target = ImageAreas(*controller->Page(0))[2]; // right side, first
    QString working;
    EXPECT_TRUE(controller->AddImage(blue, CentreOf(*target), dir.file(QStringLiteral("work")), working));
    EXPECT_EQ(working, dir.file(QStringLiteral("work/TST_00000.jpg")));
    // Column 25 lies near model position 3500, within the first right picture (3200 to 4400).
    EXPECT_TRUE(IsBluish(Thumbnail(0).pixel(25, 19))) << Qt::hex << Thumbnail(0).pixel(25, 19);
    EXPECT_FALSE(controller->IsProjectEmpty());
}

// Changes the layout first on one page, then on all, and checks what becomes of the pictures,
// which pages are passed over and how progress is reported.
TEST_F(LayoutEditorControllerTest, ChangedLayoutKeepsTheImages)
{
    controller->ShowPage(1);
    std::vector<std::pair<int, int>> progress;
    const TPluginProjektPageLayout &one = *definition.FindPageLayout(QStringLiteral("one"));
    controller->ChangeLayout(one, {}, ST::stLeft, TPagesOfInterest::poiCurrentPage, true,
                             [&progress](int position, int total) { progress.emplace_back(position, total); });
    // One page was asked for, so there is one report: the first of one.
    EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{1, 1}}));
    // The current spread took the one-image layout (a spread template takes
    // both sides); the red picture stayed, the blue one had no place left.
    const TPluginProjektPageLayout &page = *controller->Page(1);
    EXPECT_EQ(page.GetSide(ST::stLeft)->LayoutId, QStringLiteral("one"));
    EXPECT_EQ(page.GetSide(ST::stRight)->LayoutId, QStringLiteral("one"));
    ASSERT_EQ(ImagesOn(page, ST::stLeft).size(), 1);
    EXPECT_EQ(ImagesOn(page, ST::stLeft)[0]->FileName, red);
    EXPECT_EQ(ImagesOn(page, ST::stRight).size(), 1);
    // The one-image template brings a picture for either side and a text, three areas in place of
    // five.
    EXPECT_EQ(canvas().AreaCount(), 3);
    // Column 10 is near model position 1400. That was the edge of the first picture in the old
    // layout; the new one spans 200 to 2700, so the pixel is well inside it.
    EXPECT_TRUE(IsReddish(Thumbnail(1).pixel(10, 19)));

    // Double templates on every page skip the spreads with a locked side.
    QStringList changed;
    // The handler gets a page, not its index, so the index is found by comparing addresses with
    // the controller's pages.
    controller->OnLayoutChanged = [&changed, this](TPluginProjektPageLayout &p) {
        for (int i = 0; i < controller->PageCount(); ++i)
            if (controller->Page(i) == &p)
                changed << QString::number(i);
    };
    progress.clear();
    controller->ChangeLayout(one, {}, ST::stLeft, TPagesOfInterest::poiAll, true,
                             [&progress](int position, int total) { progress.emplace_back(position, total); });
    // Pages 0 and 3 each have a locked side and are passed over. The list also fixes the order and
    // that no page is reported twice.
    EXPECT_EQ(changed, (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
    for (const auto &[position, total] : progress)
        EXPECT_LE(position, total);
    EXPECT_EQ(ImagesOn(*controller->Page(1), ST::stLeft)[0]->FileName, red);
    EXPECT_EQ(ImagesOn(*controller->Page(1), ST::stRight).size(), 1);

    // Choosing the pages automatically is no valid request here and is answered with an exception.
    EXPECT_THROW(controller->ChangeLayout(one, {}, ST::stLeft, TPagesOfInterest::poiAutomatic, true), Exception);
}

// Takes a value from the properties dialog through the canvas to the model and back by undo. Width
// is checked along with Left, as a change to one value must not round the others.
TEST_F(LayoutEditorControllerTest, PropertiesThroughTheHeldFingerAndUndo)
{
    TPluginProjektPageLayoutImageArea *model = ImageAreas(*controller->Page(1))[1];
    // At ten model units a pixel the left of 1503 cannot be told from 1500 on the canvas. If undo
    // restored it from pixels, the model would come back as 1500, so the exact value has to be
    // kept beside the pixels.
    model->Left += 3; // not a multiple of the zoom divisor
    controller->ShowPage(1);
    controller->ToggleAdvancedMode(true);
    const int left = model->Left;
    const int width = model->Width;
    // The held finger selects the area under it and opens the menu for it, so the properties shown
    // next are those of this picture.
    HoldAt(CentreOf(*model));
    QMenu *menu = controller->Menu()->Menu();
    ASSERT_TRUE(menu->isVisible());
    QAction *properties = controller->Menu()->Item(QStringLiteral("miAreaProperties"));
    ASSERT_TRUE(properties->isVisible() && properties->isEnabled());
    menu->hide();

    // Armed before the trigger, which does not return until the dialog is closed.
    ControllerOnNextModal([](QWidget *w) {
        auto *dlg = qobject_cast<TFrmLayoutEditorProperties *>(w);
        ASSERT_NE(dlg, nullptr);
        // The row is found by its label, so the test does not depend on the order of the
        // properties.
        for (int r = 0; r < dlg->Grid()->rowCount(); ++r)
            if (dlg->Grid()->item(r, 0)->text() == QStringLiteral("Bereich.Links"))
                dlg->SetValueAt(r, QStringLiteral("1234"));
        dlg->findChild<QPushButton *>(QStringLiteral("btnApply"))->click();
    });
    properties->trigger();
    // The dialog's value lives on the canvas until it is written back; the model is read after
    // that.
    canvas().SaveToLayout();
    EXPECT_EQ(model->Left, 1234);
    EXPECT_EQ(model->Width, width);
    ASSERT_TRUE(canvas().HasUndoActions());

    // The menu opened again names the step it takes back.
    HoldAt(CentreOf(*model));
    QAction *undo = controller->Menu()->Item(QStringLiteral("miUndo"));
    EXPECT_EQ(undo->text(), QStringLiteral("Rückgängig 'Bereich Position und Größe definieren'"));
    menu->hide();
    undo->trigger();
    canvas().SaveToLayout();
    EXPECT_EQ(model->Left, left);
    EXPECT_EQ(model->Width, width);
}

// Without a selected area the same dialog shows the page's layout instead. The rows are compared
// as a whole list, so an extra row outside expert mode would fail as well.
TEST_F(LayoutEditorControllerTest, PagePropertiesWithoutSelection)
{
    controller->ShowPage(2);
    controller->ToggleAdvancedMode(false);
    // Clears the selection, which is what makes ShowProperties choose the page.
    canvas().SelectArea(nullptr, false);
    QStringList rows;
    ControllerOnNextModal([&rows](QWidget *w) {
        auto *dlg = qobject_cast<TFrmLayoutEditorProperties *>(w);
        for (int r = 0; r < dlg->Grid()->rowCount(); ++r)
            rows << dlg->Grid()->item(r, 0)->text() + u'=' + dlg->ValueAt(r);
        // The rows are collected inside the handler, while the dialog exists, and then it is
        // closed without applying anything.
        dlg->reject();
    });
    controller->ShowProperties();
    EXPECT_EQ(rows, (QStringList{QStringLiteral("Layout.Id=two"), QStringLiteral("Layout.Name=Vorlage two")}));
}

// Checks both directions between menu and canvas: opening the menu reads the canvas's options into
// its marks, and triggering an entry writes the changed option back.
TEST_F(LayoutEditorControllerTest, ExpertMarksReachTheCanvas)
{
    controller->ShowPage(1);
    controller->ToggleAdvancedMode(true);
    // Set on the canvas and not through the menu, so the mark seen below can only come from
    // reading the canvas.
    canvas().RasterSettings.AlignToRaster = true;
    HoldAt(CentreOf(*ImageAreas(*controller->Page(1))[0]));
    TFraLayoutEditorMenuController &menu = *controller->Menu();
    ASSERT_TRUE(menu.Menu()->isVisible());
    // The marks show the canvas's options when the menu opens.
    EXPECT_TRUE(menu.IsRasterAlign());
    EXPECT_TRUE(menu.IsImageAreaSeparation());
    EXPECT_FALSE(menu.IsRasterDisplay());
    menu.Menu()->hide();

    menu.Item(QStringLiteral("miRasterDisplay"))->trigger();
    EXPECT_TRUE(canvas().RasterSettings.DisplayRaster);
    menu.Item(QStringLiteral("miSeparation"))->trigger();
    EXPECT_FALSE(canvas().AdvancedModeSettings.ImageAreaSeparation);
    // Ratio and orientation are separate settings: choosing portrait afterwards leaves the ratio
    // at 2.
    menu.Item(QStringLiteral("miFormat43"))->trigger();
    menu.Item(QStringLiteral("miPortrait"))->trigger();
    EXPECT_EQ(canvas().AspectRatioSettings.Ratio, 2);
    EXPECT_TRUE(canvas().AspectRatioSettings.Portrait);

    int recent = 0;
    // The controller does not apply the recent layout itself at this point; it passes the command
    // on to whoever set this handler.
    controller->OnApplyRecentLayout = [&recent] { ++recent; };
    menu.Item(QStringLiteral("miLayoutRecent"))->trigger();
    EXPECT_EQ(recent, 1);
}

TEST_F(LayoutEditorControllerTest, AFingerHeldOnAHandleOpensNoMenu)
{
    controller->ShowPage(1);
    controller->ToggleAdvancedMode(true);
    QMenu *menu = controller->Menu()->Menu();
    // A control run: the same hold does open the menu on the picture, so the missing menu further
    // down is due to the place and not to the way of holding. It also selects the area, which
    // gives it handles.
    HoldAt(CentreOf(*ImageAreas(*controller->Page(1))[0])); // held on the picture: the menu
    ASSERT_TRUE(menu->isVisible());
    menu->hide();
    TPluginLayoutArea *area = canvas().SelectedArea();
    ASSERT_NE(area, nullptr);
    // A copy of the bounds, so all three points are worked out from the area as it was at the
    // start.
    const TAreaRect bounds = area->Bounds;
    for (const QPoint at : {QPoint(bounds.Right - 8, bounds.Bottom - 8),  // inside by a corner
                            QPoint(bounds.Left - 6, bounds.Top - 6),      // just beyond one
                            area->Handles().RotateDiscRect().center()}) { // the turn handle
        TSkinGuiPaintbox::ResetLastPressTick(); // a finger that came back, no bounce
        HoldAt(at);
        EXPECT_FALSE(menu->isVisible()) << at.x() << "," << at.y();
        menu->hide();
        // A hold just outside the area must not drop the selection either, as the handle there
        // belongs to the selected area.
        EXPECT_EQ(canvas().SelectedArea(), area);
    }
    EXPECT_FALSE(canvas().HasUndoActions()); // held still: nothing changed
}

// Three commands that cannot be carried out, each answered with its own message and without
// touching the clipboard.
TEST_F(LayoutEditorControllerTest, ClipboardRefusals)
{
    controller->ShowPage(1);
    // Nothing has been copied in this test yet, so the paste meets an empty clipboard.
    controller->Menu()->Item(QStringLiteral("miLayoutPaste"))->trigger();
    // A side the page locks (as the first page's left side).
    canvas().SetActiveSide(ST::stLeft);
    // Locked in the model after the page was shown and without showing it again. The commands
    // therefore have to look at the side when they are triggered, not at a state remembered from
    // ShowPage.
    controller->Page(1)->GetSide(ST::stLeft)->Enabled = false;
    controller->Menu()->Item(QStringLiteral("miLayoutCopy"))->trigger();
    controller->Menu()->Item(QStringLiteral("miLayoutSave"))->trigger();
    const QStringList expected{QStringLiteral("Es befindet sich keine Seite in der Ablage."),
                                     QStringLiteral("Eine gesperrte Seite kann nicht als Vorlage benutzt werden werden."),
                                     QStringLiteral("Eine gesperrte Seite kann nicht als Vorlage gespeichert werden.")};
    // Joined into one string, so that number, order and wording are compared at once and a failure
    // prints the complete text.
    EXPECT_EQ(messages.join(u'|').toStdString(), expected.join(u'|').toStdString());
    EXPECT_FALSE(controller->HasClipboardPage());
}

// A picture may not be taken from the program's or the station's working folders. The check has to
// come before the import and must recognise a folder however its path is written.
TEST_F(LayoutEditorControllerTest, DropsRefusedFromTheStationsFolders)
{
    const QString program = dir.file(QStringLiteral("bin"));
    // Written with a capital letter, so that the path in capitals further down differs from it in
    // case alone. This local name hides the fixture's folder of the same name.
    const QString work = dir.file(QStringLiteral("Work"));
    QDir().mkpath(program + QStringLiteral("/skin"));
    QDir().mkpath(work + QStringLiteral("/temp"));
    QDir().mkpath(dir.file(QStringLiteral("medium")));
    // A link on the medium that leads into the working folder. Comparing the path as text would
    // take it for a file of the medium.
    QFile::link(work, dir.file(QStringLiteral("medium/link")));
    controller->ProgramDirectory = program;
    controller->WorkingDirectory = work;
    int imports = 0;
    // Counts instead of copying: a count of zero at the end shows that each refusal came before
    // the importer was asked.
    controller->ImportImage = [&imports](const QString &, const QString &, const auto &) {
        ++imports;
        return QString();
    };
    controller->ShowPage(1);
    const QPoint onImage = CentreOf(*ImageAreas(*controller->Page(1))[2]);
    const struct { QString file; const char *message; } cases[] = {
        {program + QStringLiteral("/skin/a.jpg"), "Das Programmverzeichnis kann nicht als Datenquelle verwendet werden."},
        {work + QStringLiteral("/temp/a.jpg"), "Das Arbeitsverzeichnis kann nicht als Datenquelle benutzt werden."},
        // through a link, and in other letters
        {dir.file(QStringLiteral("medium/link/temp/a.jpg")), "Das Arbeitsverzeichnis kann nicht als Datenquelle benutzt werden."},
        {dir.file(QStringLiteral("WORK/temp/a.jpg")), "Das Arbeitsverzeichnis kann nicht als Datenquelle benutzt werden."},
    };
    for (const auto &c : cases) {
        // A real picture is put there where the folder exists. In a file system that distinguishes
        // case the path in capitals has no folder, so that case rests on the path alone.
        QFile::copy(red, c.file);
        messages.clear();
        QString working;
        // The customer is told by the message; EAbort then ends the action without carrying a
        // second text to show.
        EXPECT_THROW(controller->AddImage(c.file, onImage, work, working), EAbort) << c.file.toStdString();
        EXPECT_EQ(messages, QStringList{QString::fromUtf8(c.message)}) << c.file.toStdString();
    }
    EXPECT_EQ(imports, 0);
    EXPECT_EQ(ImageAreas(*controller->Page(1))[2]->FileName, QString());
}

// The importer asks through the confirm callback, the controller turns the question into a message
// dialog, and the customer's answer travels back the same way. Declining must leave no file, no
// picture in the area and no undo step.
TEST_F(LayoutEditorControllerTest, AdobeRgbCancelledAddsNothing)
{
    controller->ShowPage(1);
    const QString work = dir.file(QStringLiteral("work"));
    QDir().mkpath(work);
    QString copied;
    // An importer that asks before it takes an Adobe RGB picture.
    controller->ImportImage = [&copied](const QString &source, const QString &target,
                                        const std::function<bool(const QString &)> &confirm) {
        // The question comes before the copy. On a refusal the exception passes through AddImage
        // to the caller, so nothing after the import is carried out.
        if (!confirm(QFileInfo(source).fileName()))
            throw EAbort(QStringLiteral("Importing cancelled due to user request"));
        copied = QDir(target).filePath(QStringLiteral("TST_00000.jpg"));
        QFile::copy(source, copied);
        return copied;
    };
    answer = mrCancel;
    QString working;
    const QPoint onImage = CentreOf(*ImageAreas(*controller->Page(1))[2]);
    EXPECT_THROW(controller->AddImage(red, onImage, work, working), EAbort);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith(QStringLiteral("Das Bild red.jpg wurde im AdobeRGB Farbraum gespeichert.\r\n")));
    EXPECT_TRUE(copied.isEmpty());
    EXPECT_FALSE(canvas().HasUndoActions());

    // The same drop with the other answer goes through, which shows that the cancelled attempt
    // left nothing behind that blocks it.
    answer = mrOk;
    EXPECT_TRUE(controller->AddImage(red, onImage, work, working));
    canvas().SaveToLayout();
    // The area works with the imported copy and remembers where the picture came from in a second
    // field.
    EXPECT_EQ(ImageAreas(*controller->Page(1))[2]->FileName, copied);
    EXPECT_EQ(ImageAreas(*controller->Page(1))[2]->FileNameOriginal, red);
}

// The editor reports two things besides writing the file: whether the customer saved and whether
// an effect was applied. The first decides if the canvas reads the picture anew, the second
// switches off the area's correction.
TEST_F(LayoutEditorControllerTest, ImageEditorResults)
{
    // saved, effectApplied -> the canvas shows the edited file, correction flag
    const struct { bool saved; bool effect; bool blueShown; bool correction; } cases[] = {
        {false, false, false, true},
        {true, false, true, true},
        {true, true, true, false},
    };
    for (const auto &c : cases) {
        const QString picture = dir.file(QStringLiteral("edit.jpg"));
        // QFile::copy does not overwrite, and the previous round left a blue picture under this
        // name.
        QFile::remove(picture);
        QFile::copy(red, picture);
        TPluginProjektPageLayoutImageArea *model = ImageAreas(*controller->Page(2))[0];
        model->FileName = picture;
        model->Correction = true;
        // From the second round on page 2 is shown already; it is shown again so that the canvas
        // takes the model's reset values.
        controller->ShowPage(2);
        QString opened;
        // The file is replaced by the blue picture in every round, even when saved is false. In
        // the first case the canvas must therefore go on showing red although the file has
        // changed, which proves that it follows the flag.
        controller->OnOpenImage = [&](const QString &file, bool readOnly, bool &saved, bool &effectApplied) {
            opened = file;
            EXPECT_FALSE(readOnly);
            QFile::remove(file);
            QFile::copy(blue, file);
            saved = c.saved;
            effectApplied = c.effect;
        };
        const QPoint p = CentreOf(*model);
        // DblClick expects coordinates within the canvas, while CentreOf gives those of the paint
        // box, hence the canvas's offset is taken off.
        canvas().DblClick(p.x() - canvas().Left, p.y() - canvas().Top);
        EXPECT_EQ(opened, picture);
        // The bitmap starts at the page's corner, so here the page's offset is subtracted instead
        // of the canvas's.
        const QRgb shown = canvas().RenderToBitmap(0).pixel(p.x() - canvas().PageRect.Left, p.y() - canvas().PageRect.Top);
        EXPECT_EQ(IsBluish(shown), c.blueShown) << c.saved << c.effect << Qt::hex << shown;
        canvas().SaveToLayout();
        EXPECT_EQ(model->Correction, c.correction) << c.saved << c.effect;
    }
}

// Follows a text from the double click through the modal editor into the model, where it is stored
// as RTF.
TEST_F(LayoutEditorControllerTest, TextEditorOnDoubleClick)
{
    controller->ShowPage(1);
    // Base class pointer, because a position is all that the click needs. The page has one text
    // area, so the loop finds that one.
    const TPluginProjektPageLayoutArea *model = nullptr;
    for (const auto &area : controller->Page(1)->Areas)
        if (dynamic_cast<const TPluginProjektPageLayoutTextArea *>(area.get()))
            model = area.get();
    ASSERT_NE(model, nullptr);
    double scale = 0;
    ControllerOnNextModal([&scale](QWidget *w) {
        auto *box = qobject_cast<TFrmLayoutEditorFontToolbox *>(w);
        ASSERT_NE(box, nullptr);
        scale = box->ScaleFactor();
        box->Editor()->insertPlainText(QStringLiteral("Grüße"));
        box->findChild<QPushButton *>(QStringLiteral("btnOk"))->click();
    });
    const QPoint p = CentreOf(*model);
    canvas().DblClick(p.x() - canvas().Left, p.y() - canvas().Top);
    // 300 / 96.0 is 3.125. The decimal point matters, as dividing two integers would give 3.
    EXPECT_DOUBLE_EQ(scale, 300 / 96.0);
    canvas().SaveToLayout();
    const QString rtf = static_cast<const TPluginProjektPageLayoutTextArea *>(model)->Text;
    EXPECT_TRUE(rtf.startsWith(QStringLiteral("{\\rtf"))) << rtf.toStdString();
    // RTF writes characters outside ASCII as escapes: ü becomes \'fc and ß becomes \'df, while the
    // plain letters stay as they are.
    EXPECT_TRUE(rtf.contains(QStringLiteral("Gr\\'fc\\'dfe"))) << rtf.toStdString();
    // The text shows on the page, and one step takes it back.
    EXPECT_TRUE(canvas().HasUndoActions());
}

// A text longer than the text editor takes is not opened (where reading it
// with its spelling took a minute): the customer is told so and the text
// stays on the page as it was. One of the editor's length opens whole.
TEST_F(LayoutEditorControllerTest, ATextTooLongForTheEditorIsRefusedAndKept)
{
    TPluginProjektPageLayoutTextArea *model = nullptr;
    for (const auto &area : controller->Page(1)->Areas)
        if (auto *text = dynamic_cast<TPluginProjektPageLayoutTextArea *>(area.get()))
            model = text;
    ASSERT_NE(model, nullptr);
    // The limit is taken from the editor's own constant, so the cases stay on both sides of it if
    // it is changed.
    const qsizetype most = TFrmLayoutEditorFontToolbox::kMaxEditedCharacters;
    // Builds RTF with a wanted number of visible characters that stays within a wanted total
    // length. Words of five characters are added while they fit, then one x if the number does not
    // divide by five: 10 gives two words, 11 gives two words and an x. A remainder above 1 would
    // still get a single x, so callers need numbers with a remainder of 0 or 1.
    const auto words = [](qsizetype characters, qsizetype length) {
        QString rtf = QStringLiteral("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs40 ");
        const QString word = QStringLiteral("Wort ");
        // The 2 keeps room for the possible x and the closing brace, so the finished text does not
        // exceed the length.
        for (qsizetype n = 0; n + word.size() <= characters && rtf.size() + word.size() + 2 <= length; n += word.size())
            rtf += word;
        if (characters % word.size())
            rtf += QStringLiteral("x");
        return rtf + u'}';
    };
    // shown is the number of characters expected in the opened editor, or -1 when no editor may
    // open. The longest case asks for more characters than fit, so there the total length ends the
    // text.
    const struct { const char *name; QString rtf; qsizetype shown; } cases[] = {
        {"as long as the editor takes", words(most, most * 2), most},
        {"one character more", words(most + 1, most * 2), -1},
        {"16 MiB of words", words(RtfCodec::kMaxLength, RtfCodec::kMaxLength), -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the page is shown, as ShowPage reads the text from the model.
        model->Text = c.rtf;
        controller->ShowPage(1);
        messages.clear();
        qsizetype shown = -1;
        // A local timer and not ControllerOnNextModal: in the refused cases no dialog opens, and
        // this one has to be stopped after the click instead of waiting on for a later dialog.
        QTimer watch;
        watch.setInterval(10);
        QObject::connect(&watch, &QTimer::timeout, [&watch, &shown] {
            auto *box = qobject_cast<TFrmLayoutEditorFontToolbox *>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            watch.stop();
            // Qt counts the separator that ends the last paragraph as a character, so one is taken
            // off.
            shown = box->Editor()->document()->characterCount() - 1;
            box->findChild<QPushButton *>(QStringLiteral("btnCancel"))->click();
        });
        watch.start();
        // What the refusal spends is the limit; the wall clock only ends a hang.
        test::ProcessorClock spent;
        QElapsedTimer clock;
        clock.start();
        const QPoint p = CentreOf(*model);
        // Returns once the editor was cancelled or the text refused. Both ways have to leave the
        // text as it was.
        canvas().DblClick(p.x() - canvas().Left, p.y() - canvas().Top);
        watch.stop();
        EXPECT_EQ(shown, c.shown);
        if (c.shown < 0) {
            EXPECT_LT(spent.elapsedMs(), 10000) << "refused after " << spent.elapsedMs() << " ms of processor time";
            EXPECT_LT(clock.elapsed(), 120000) << "refused after " << clock.elapsed() << " ms";
            EXPECT_EQ(messages, QStringList{QStringLiteral("Der Text dieses Textbereichs ist zu lang, um ihn hier zu "
                                                           "bearbeiten.\r\nDer Text bleibt unverändert auf der Seite.")});
        } else {
            EXPECT_TRUE(messages.isEmpty()) << messages.join(u'|').toStdString();
        }
        canvas().SaveToLayout();
        // Compared with == inside EXPECT_TRUE, so that a failure does not print two texts of up to
        // 16 MiB.
        EXPECT_TRUE(model->Text == c.rtf) << "the text changed";
    }
}

// The copy keeps the names of the original pictures, and the paste makes new files from them. The
// second half checks that the paste notices an original that changed in between.
TEST_F(LayoutEditorControllerTest, CopyAndPasteThroughTheMenu)
{
    int pasted = 0;
    QList<TPluginProjektPageLayout *> changed;
    controller->OnPagePasted = [&pasted] { ++pasted; };
    controller->OnLayoutChanged = [&changed](TPluginProjektPageLayout &p) { changed << &p; };
    controller->ShowPage(1);
    canvas().SetActiveSide(ST::stLeft);
    // With Shift held the pictures go along.
    shiftHeld = true;
    controller->Menu()->Item(QStringLiteral("miLayoutCopy"))->trigger();
    ASSERT_TRUE(controller->HasClipboardPage());
    // Still the original's path: copying to the clipboard has not duplicated the file.
    EXPECT_EQ(ImagesOn(*controller->ClipboardPage(), ST::stLeft)[0]->FileName, red);

    controller->NextPage();
    ASSERT_EQ(controller->GetPageIndex(), 2);
    // The paste is aimed at the right side although the left one was copied. For a spread template
    // this makes no difference, as both sides are filled.
    canvas().SetActiveSide(ST::stRight);
    controller->Menu()->Item(QStringLiteral("miLayoutPaste"))->trigger();
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'|').toStdString();
    EXPECT_EQ(pasted, 1);
    // Exactly one report, for the page pasted to; page 1, where the copy came from, is not among
    // the changed ones.
    EXPECT_EQ(changed, QList<TPluginProjektPageLayout *>{controller->Page(2)});
    // A spread template pastes the whole spread; the pictures are copies of their own.
    const QList<TPluginProjektPageLayoutImageArea *> left = ImagesOn(*controller->Page(2), ST::stLeft);
    ASSERT_EQ(left.size(), 2);
    // The two pictures are numbered in the order of their areas. The empty areas on the right side
    // use up no number.
    EXPECT_EQ(QFileInfo(left[0]->FileName).fileName(), QStringLiteral("TST_00000.jpg"));
    EXPECT_EQ(QFileInfo(left[0]->FileName).absolutePath(), work + QStringLiteral("/temp/buch"));
    EXPECT_EQ(QFileInfo(left[1]->FileName).fileName(), QStringLiteral("TST_00001.jpg"));
    EXPECT_EQ(canvas().AreaCount(), 5);
    // the strip shows it
    EXPECT_TRUE(IsReddish(Thumbnail(2).pixel(5, 19))) << Qt::hex << Thumbnail(2).pixel(5, 19);

    // The picture changed since the copy: the next paste leaves its area empty.
    QFile::remove(red);
    // Same name and place but other content, so a check of the path alone would not notice it.
    test::MakeDemoJpeg(dir, QStringLiteral("red.jpg"), Qt::darkRed, Qt::darkRed);
    controller->PastePage();
    EXPECT_TRUE(ImagesOn(*controller->Page(2), ST::stLeft)[0]->FileName.isEmpty());
    // The blue picture is unchanged and is copied again under the next free number. The refused
    // red one took none.
    EXPECT_EQ(QFileInfo(ImagesOn(*controller->Page(2), ST::stLeft)[1]->FileName).fileName(), QStringLiteral("TST_00002.jpg"));
}

// Saves a page as a template of the customer's own and inserts it into following pages, by way of
// real files in the scratch folder.
TEST_F(LayoutEditorControllerTest, OwnTemplateSavedAndInserted)
{
    std::unique_ptr<TPluginProjektUserTemplate> saved;
    controller->OnUserTemplateSaved = [&saved](TPluginProjektUserTemplate &t) {
        // The handler gets a reference to a template that belongs to the caller, so the test makes
        // a copy to use after the call.
        saved = std::make_unique<TPluginProjektUserTemplate>();
        saved->Assign(t);
    };
    controller->ShowPage(1);
    canvas().SetActiveSide(ST::stLeft);
    // Set before saving, so that the pictures become part of the template and can be looked for on
    // the page it is inserted in.
    shiftHeld = true;
    controller->SavePageAsUserTemplate();
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'|').toStdString();
    ASSERT_NE(saved, nullptr);
    EXPECT_TRUE(QFileInfo::exists(saved->GetTemplateDirectory() + QStringLiteral("/00.xml")));
    EXPECT_TRUE(QFileInfo::exists(saved->GetTemplateDirectory() + QStringLiteral("/preview.png")));
    EXPECT_EQ(saved->Side, ST::stLeft);

    // Inserted on this and the following pages: a spread template goes on
    // every spread from here whose sides can all be edited (not the last).
    int pagesChanged = 0;
    controller->OnPagesChanged = [&pagesChanged] { ++pagesChanged; };
    std::vector<std::pair<int, int>> progress;
    controller->ShowPage(2);
    controller->InsertUserTemplate(*saved, true,
                                   [&progress](int position, int total) { progress.emplace_back(position, total); });
    // A single report for the whole insertion, however many pages it covered.
    EXPECT_EQ(pagesChanged, 1);
    // Pages 2 and 3 make up the total of 2. Page 3 has a locked side and is passed over without a
    // report, so the first one stays the last.
    EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{1, 2}}));
    EXPECT_EQ(controller->Page(2)->GetSide(ST::stLeft)->UserTemplateId, saved->GetName());
    EXPECT_TRUE(controller->Page(3)->GetSide(ST::stLeft)->UserTemplateId.isEmpty());
    // its pictures came along, the strip shows them
    EXPECT_FALSE(ImagesOn(*controller->Page(2), ST::stLeft)[0]->FileName.isEmpty());
    EXPECT_TRUE(IsReddish(Thumbnail(2).pixel(5, 19))) << Qt::hex << Thumbnail(2).pixel(5, 19);
    // The skipped page must not show the template's picture in its thumbnail either.
    EXPECT_FALSE(IsReddish(Thumbnail(3).pixel(5, 19)));

    // The page clipboard is empty afterwards.
    EXPECT_FALSE(controller->HasClipboardPage());
    // Inserting goes through the page clipboard and clears it afterwards. A paste then fails like
    // one before any copy: first the message, then EAbort.
    EXPECT_THROW(controller->PastePage(), EAbort);
    EXPECT_EQ(messages, QStringList{QStringLiteral("Es befindet sich keine Seite in der Ablage.")});
}

// The page the editor builds is one its load takes: areas are added through
// the menu until the page's pixel budget (eight pages a side) is reached, and
// every further one (a text, a picture, a copy) is refused with a message,
// the page as it was. What is built saves and loads again.
TEST_F(LayoutEditorControllerTest, AreasAddedUpToThePageBudgetAndNotOneMore)
{
    controller->ShowPage(1);
    controller->ToggleAdvancedMode(true);
    // The left side draws 7.2 million of its 48 million pixels (two 1200 x
    // 1200 pictures and a 2400 x 300 text, each twice); a new area is 1000 x
    // 1000 (2 million): 20 fit.
    const int z = canvas().ZoomDivisor;
    // Holds the finger on the left half, at model position 1500 x 1000, so that the new areas go
    // to the left side, whose budget is worked out above.
    HoldAt(QPoint(canvas().PageRect.Left + 1500 / z, canvas().PageRect.Top + 1000 / z));
    controller->Menu()->Menu()->hide();
    QAction *insertText = controller->Menu()->Item(QStringLiteral("miInsertText"));
    // 20 areas of 2 million bring 7.2 million to 47.2 million, still under 48 million. One more
    // would make 49.2 million.
    for (int i = 0; i < 20; ++i)
        insertText->trigger();
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'|').toStdString();
    ASSERT_EQ(canvas().AreaCount(), 25);
    // The text inserted last is selected, which gives the copy command below something to copy.
    ASSERT_NE(canvas().GetSelectedTextArea(), nullptr);

    for (const char *item : {"miInsertText", "miInsertImage", "miInsertCopy"}) {
        SCOPED_TRACE(item);
        messages.clear();
        // A refused insertion must not leave an undo step, so the number of steps is compared as
        // well as the number of areas.
        const int steps = canvas().UndoController().Count();
        controller->Menu()->Item(QString::fromLatin1(item))->trigger();
        EXPECT_EQ(messages, QStringList{TFraLayoutEditor::NoRoomForArea});
        EXPECT_EQ(canvas().AreaCount(), 25);
        EXPECT_EQ(canvas().UndoController().Count(), steps);
    }

    // Saved and read back as the project's load reads it.
    canvas().SaveToLayout();
    TPluginProjektPageLayout &page = *controller->Page(1);
    ASSERT_EQ(page.Areas.size(), 25u);
    const QString folder = dir.file(QStringLiteral("saved"));
    QDir().mkpath(folder);
    page.Save(folder);
    TPluginProjektPageLayout loaded;
    loaded.Load(folder + u'/' + TPluginProjektPageLayout::PageFileName(page.PageNumber));
    // The check that loading a project applies. It throws when a page exceeds the limits, so the
    // editor and the loader have to agree on the same budget.
    EXPECT_NO_THROW(loaded.CheckAreaSizes(definition.Width, definition.Height));
    EXPECT_EQ(loaded.Areas.size(), 25u);
}

// Resizing rebuilds the canvas from the model, so changes that exist on the canvas alone have to
// be written back first. Resetting does the opposite and gives everything up.
TEST_F(LayoutEditorControllerTest, NewSizeKeepsWhatWasEditedAndResetEmptiesAll)
{
    controller->ShowPage(1);
    TPluginProjektPageLayoutImageArea *model = ImagesOn(*controller->Page(1), ST::stLeft)[1];
    canvas().SelectModelArea(model);
    // moved on the canvas, not yet written back
    canvas().SetSelectedAreaBounds(TAreaRect{20, 30, 140, 150});
    const int oldLeft = canvas().PageRect.Left;
    controller->UpdateSize(QRect(0, 0, 700, 300));
    // At ten model units a pixel the bounds' 20 and 30 become 200 and 300. Had the change been
    // lost, the model would still have its template position of 1500 and 200.
    EXPECT_EQ(model->Left, 200);
    EXPECT_EQ(model->Top, 300);
    EXPECT_EQ(canvas().Width, 700);
    EXPECT_EQ(controller->Buffer()->Width, 700);
    EXPECT_NE(canvas().PageRect.Left, oldLeft); // centred in the new rectangle
    EXPECT_EQ(canvas().AreaCount(), 5);
    EXPECT_EQ(controller->GetPageIndex(), 1);

    controller->Reset();
    EXPECT_EQ(controller->GetPageIndex(), -1);
    EXPECT_EQ(canvas().AreaCount(), 0);
    // The pages themselves remain and can still be counted; they are just empty, and no page is
    // shown.
    for (int i = 0; i < controller->PageCount(); ++i)
        EXPECT_TRUE(controller->Page(i)->IsEmpty()) << i;
    EXPECT_TRUE(controller->IsProjectEmpty());
}

// Every change the customer sees has its step, and nothing that changed
// nothing has one: the image editor, the text and turn dialogs cancelled or
// left as they were, a fit, alignment or order the picture already had, an
// empty area emptied, a drag brought back to where it started; beside them
// the gestures that do change the page, each with one step that takes it back.
enum class Gesture
{
    ImageEditorCancelled,
    ImageEditorCancelledFromTheMenu,
    ImageEditorSavedAsItWas,
    ImageEditorSavedAnother,
    TextDialogCancelled,
    TurnDialogCancelled,
    FitAlreadyFitted,
    AlignAlreadyAligned,
    FrontAlreadyInFront,
    BackAlreadyBehind,
    EmptyAreaEmptied,
    PictureDraggedBack,
    AreaDraggedBackInExpertMode,
    PictureDragged,
    PictureTurned,
};

struct UndoCase
{
    // Also becomes part of the test's name, so it has to be unique and made of letters, digits or
    // underscores, as GoogleTest requires.
    const char *name;
    Gesture gesture;
    const char *step; // the step it leaves; nullptr: none
};

// A new gesture needs an entry here and a branch in the test's second switch, and one in the first
// switch if it needs a state prepared beforehand.
const UndoCase kUndoCases[] = {
    {"ImageEditorCancelled", Gesture::ImageEditorCancelled, nullptr},
    {"ImageEditorCancelledFromTheMenu", Gesture::ImageEditorCancelledFromTheMenu, nullptr},
    {"ImageEditorSavedAsItWas", Gesture::ImageEditorSavedAsItWas, nullptr},
    {"ImageEditorSavedAnother", Gesture::ImageEditorSavedAnother, "Bild bearbeiten"},
    {"TextDialogCancelled", Gesture::TextDialogCancelled, nullptr},
    {"TurnDialogCancelled", Gesture::TurnDialogCancelled, nullptr},
    {"FitAlreadyFitted", Gesture::FitAlreadyFitted, nullptr},
    {"AlignAlreadyAligned", Gesture::AlignAlreadyAligned, nullptr},
    {"FrontAlreadyInFront", Gesture::FrontAlreadyInFront, nullptr},
    {"BackAlreadyBehind", Gesture::BackAlreadyBehind, nullptr},
    {"EmptyAreaEmptied", Gesture::EmptyAreaEmptied, nullptr},
    {"PictureDraggedBack", Gesture::PictureDraggedBack, nullptr},
    {"AreaDraggedBackInExpertMode", Gesture::AreaDraggedBackInExpertMode, nullptr},
    {"PictureDragged", Gesture::PictureDragged, "Bild verschieben"},
    {"PictureTurned", Gesture::PictureTurned, "Bild drehen"},
};

// Adds single mouse steps to the fixture, so that a drag can go out and return to its starting
// point.
class UndoStepsFollowChanges : public LayoutEditorControllerTest, public ::testing::WithParamInterface<UndoCase>
{
protected:
    void Press(QPoint p)
    {
        // Forgets the previous press, as the paint box would otherwise take a press that follows
        // quickly for a bounce of the first.
        TSkinGuiPaintbox::ResetLastPressTick();
        QTest::mousePress(box, Qt::LeftButton, Qt::NoModifier, p);
    }
    void MoveTo(QPoint p)
    {
        // Built by hand to give the state of a drag: no button causes the event, but the left one
        // is held during it. It is sent directly, so the move has been handled when the call
        // returns.
        QMouseEvent move(QEvent::MouseMove, QPointF(p), box->mapToGlobal(QPointF(p)), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(box, &move);
    }
    void Release(QPoint p) { QTest::mouseRelease(box, Qt::LeftButton, Qt::NoModifier, p); }
};

// Runs in three stages: bring the page into the state the gesture expects, record everything
// visible and the number of undo steps, then make the gesture and compare. Cases without a step
// must match the record at once, the others after one undo.
TEST_P(UndoStepsFollowChanges, AStepOnlyForWhatChanged)
{
    const UndoCase &c = GetParam();
    TPluginProjektPageLayout &page = *controller->Page(1);
    TPluginProjektPageLayoutImageArea *model = ImagesOn(page, ST::stLeft)[0];
    // a picture of two halves: where it lies and how it turns shows
    model->FileName = test::MakeDemoJpeg(dir, QStringLiteral("own.jpg"), Qt::red, Qt::yellow);
    controller->ShowPage(1);
    // The canvas has its own object for the model's area. The gestures act on this one, and its
    // rectangle and rotation are what is compared.
    auto *image = dynamic_cast<TPluginImageArea *>(canvas().FindArea(model));
    ASSERT_NE(image, nullptr);
    canvas().SelectArea(image, true);
    // The picture cropped to its left edge: a reload would centre it again.
    image->AlignImage(0);
    // Showing the page and aligning the picture belong to the preparation, so the history starts
    // empty after them.
    canvas().UndoController().Clear();
    const QPoint middle = CentreOf(*model);
    const QPoint inCanvas(middle.x() - canvas().Left, middle.y() - canvas().Top);
    int opened = 0;
    // Builds an image editor that reports save and, if writes is not empty, replaces the opened
    // file by that picture. Both values are copied into the handler, since writes may refer to a
    // temporary that is gone before the editor is called.
    const auto editor = [&](bool save, const QString &writes) {
        controller->OnOpenImage = [&opened, save, writes](const QString &file, bool, bool &saved, bool &effect) {
            ++opened;
            if (!writes.isEmpty()) {
                QFile::remove(file);
                QFile::copy(writes, file);
            }
            saved = save;
            effect = false;
        };
    };

    // What the gesture finds already so, made before the count begins.
    switch (c.gesture) {
    // Carries out the same command once in advance, so that the second time finds the picture
    // fitted already. The two order cases below work the same way.
    case Gesture::FitAlreadyFitted: image->FitImage(image->AutoSizeMode); break;
    case Gesture::FrontAlreadyInFront: canvas().BringAreaToFront(); break;
    case Gesture::BackAlreadyBehind: canvas().SendAreaToBack(); break;
    // The right side has no pictures on this page, so this selects an area that is empty from the
    // start. Here the selected area and image differ, and both are compared later.
    case Gesture::EmptyAreaEmptied: canvas().SelectModelArea(ImagesOn(page, ST::stRight)[0]); break;
    case Gesture::AreaDraggedBackInExpertMode:
        canvas().ToggleAdvancedMode(false);
        canvas().SelectArea(image, true);
        break;
    default: break;
    }
    // Counted after the preparation, whose own steps are therefore not charged to the gesture.
    const int stepsBefore = canvas().UndoController().Count();
    TPluginLayoutArea *selected = canvas().SelectedArea();
    ASSERT_NE(selected, nullptr);
    const TAreaRect boundsBefore = selected->GetBounds();
    const TAreaRect pictureBefore = image->ImageRect;
    const int turnBefore = image->ImageRotation;
    // The rendered page catches changes that the bounds, the picture rectangle and the rotation do
    // not show, such as another order of the areas or other picture content.
    const QImage shownBefore = canvas().RenderToBitmap(dfContentOnly);

    switch (c.gesture) {
    case Gesture::ImageEditorCancelled:
        editor(false, QString());
        canvas().DblClick(inCanvas.x(), inCanvas.y());
        break;
    case Gesture::ImageEditorCancelledFromTheMenu:
        editor(false, QString());
        canvas().EditSelectedImage();
        break;
    case Gesture::ImageEditorSavedAsItWas:
        // Reports a save but leaves the file untouched. A step must follow from a real change, not
        // from the editor's word alone.
        editor(true, QString());
        canvas().DblClick(inCanvas.x(), inCanvas.y());
        break;
    case Gesture::ImageEditorSavedAnother:
        editor(true, blue);
        canvas().DblClick(inCanvas.x(), inCanvas.y());
        break;
    case Gesture::TextDialogCancelled: {
        const TPluginProjektPageLayoutArea *text = nullptr;
        for (const auto &area : page.Areas)
            if (dynamic_cast<const TPluginProjektPageLayoutTextArea *>(area.get()))
                text = area.get();
        ASSERT_NE(text, nullptr);
        ControllerOnNextModal([](QWidget *w) {
            auto *box = qobject_cast<TFrmLayoutEditorFontToolbox *>(w);
            ASSERT_NE(box, nullptr);
            // Text is typed before cancelling, so that there is something the editor has to throw
            // away.
            box->Editor()->insertPlainText(QStringLiteral("Grüße"));
            box->findChild<QPushButton *>(QStringLiteral("btnCancel"))->click();
        });
        const QPoint t = CentreOf(*text);
        canvas().DblClick(t.x() - canvas().Left, t.y() - canvas().Top);
        // The double click went to the text area, so the picture is selected again before the
        // comparison.
        canvas().SelectArea(image, true);
        break;
    }
    case Gesture::TurnDialogCancelled:
        ControllerOnNextModal([](QWidget *w) {
            w->findChild<QPushButton *>(QStringLiteral("btnCancel"))->click();
        });
        // The dialog records its step in the undo controller it is handed, the same one that is
        // counted below.
        TFrmLayoutEditorAreaRotationDlg::RotateArea(image, &canvas().UndoController(), &window);
        break;
    case Gesture::FitAlreadyFitted: image->FitImage(image->AutoSizeMode); break;
    case Gesture::AlignAlreadyAligned: image->AlignImage(0); break;
    case Gesture::FrontAlreadyInFront: canvas().BringAreaToFront(); break;
    case Gesture::BackAlreadyBehind: canvas().SendAreaToBack(); break;
    case Gesture::EmptyAreaEmptied: canvas().ResetArea(); break;
    case Gesture::PictureDraggedBack:
    case Gesture::AreaDraggedBackInExpertMode:
        // Goes 60 pixels to the right and 12 down in two moves and returns before the button is
        // released. A step recorded at the first move would be left over here.
        Press(middle);
        MoveTo(middle + QPoint(30, 6));
        MoveTo(middle + QPoint(60, 12));
        MoveTo(middle);
        Release(middle);
        break;
    case Gesture::PictureDragged:
        // Moves to the left, because the picture is aligned at its left edge and the cropped part
        // that can come into view lies on the right.
        Press(middle);
        MoveTo(middle + QPoint(-15, 0));
        MoveTo(middle + QPoint(-30, 0));
        Release(middle + QPoint(-30, 0));
        break;
    case Gesture::PictureTurned: canvas().RotateImageRight(); break;
    }

    const int added = canvas().UndoController().Count() - stepsBefore;
    if (!c.step) {
        // Prints the description of the last step on failure, which tells which command recorded
        // one without need.
        EXPECT_EQ(added, 0) << canvas().UndoController().GetLastDescription().toStdString();
        EXPECT_EQ(selected->GetBounds(), boundsBefore);
        EXPECT_EQ(image->ImageRect, pictureBefore);
        EXPECT_EQ(image->ImageRotation, turnBefore);
        EXPECT_TRUE(canvas().RenderToBitmap(dfContentOnly) == shownBefore) << "the page looks as before";
        return;
    }
    // Exactly one: a drag of several moves must not leave a step for each of them. The test stops
    // here otherwise, as a single undo could not restore the page.
    ASSERT_EQ(added, 1);
    EXPECT_EQ(canvas().UndoController().GetLastDescription(), QString::fromUtf8(c.step));
    EXPECT_FALSE(canvas().RenderToBitmap(dfContentOnly) == shownBefore) << "the change shows";
    if (c.gesture == Gesture::ImageEditorSavedAnother) {
        // The double click must open the editor a single time.
        EXPECT_EQ(opened, 1);
        // a picture edited at its own size keeps its crop
        EXPECT_EQ(image->ImageRect, pictureBefore);
    }
    // The undo has to restore the old appearance too. For the edited picture this means the red
    // and yellow content, although the file under its name was replaced.
    canvas().Undo();
    EXPECT_EQ(canvas().UndoController().Count(), stepsBefore);
    EXPECT_EQ(image->ImageRect, pictureBefore);
    EXPECT_EQ(image->ImageRotation, turnBefore);
    EXPECT_TRUE(canvas().RenderToBitmap(dfContentOnly) == shownBefore) << "one step takes it back";
}

// Names each run after its entry in the table instead of a running number, so a failure tells the
// gesture directly.
INSTANTIATE_TEST_SUITE_P(LayoutEditor, UndoStepsFollowChanges, ::testing::ValuesIn(kUndoCases),
                         [](const ::testing::TestParamInfo<UndoCase> &info) { return std::string(info.param.name); });

} // namespace tst_layouteditorcontroller
