// The four choice lists of the design step, driven with taps, double taps,
// drags and their menus as a customer would.

#include "choicessupport.h"
#include "plugin/common/plugincommonsupport.h"

#include "gui/skin/uimagelistview.h"
#include "gui/umessagedlg.h"
#include "plugin/common/borders/uimageborder.h"
#include "plugin/common/gui/konfiguration/ufrapluginpagelayoutauswahllst.h"
#include "plugin/common/gui/layouteditor/ufralayouteditormenucontroller.h"
#include "plugin/common/gui/konfiguration/ufrapluginpagelayoutbackgroundauswahllst.h"
#include "plugin/common/gui/konfiguration/ufrapluginpagelayoutborderauswahllst.h"
#include "plugin/common/gui/konfiguration/ufrapluginpagelayoutusertemplateauswahllst.h"
#include "plugin/common/gui/ufraimagepreview.h"
#include "plugin/common/model/upluginprojektusertemplate.h"
#include "system/uexception.h"

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

namespace pelvaro::test {

namespace {

using ListsST = TPluginProjektPageLayoutSideType;

// Records the message boxes shown and answers them.
struct ListsMessages
{
    // The handler stays installed for the life of this object and refers to it. Declare it in the
    // block whose messages are to be caught; a second one in a later block starts with an empty
    // list and its own answer.
    explicit ListsMessages(int answer = mrOk)
    {
        // Installing a handler returns the one before it, which the destructor puts back.
        previous = SetMessageDlgHandler([this, answer](const QString &text, TMsgDlgType, TMsgDlgButtons) {
            texts << text;
            return answer;
        });
    }
    ~ListsMessages() { SetMessageDlgHandler(previous); }
    QStringList texts;
    MessageDlgHandler previous;
};

// A template layout whose first side shows a preview picture of the folder.
std::unique_ptr<TPluginProjektPageLayout> listsLayout(const ScratchDir &dir, const QString &id, const QString &style,
                                                      bool portrait = false)
{
    auto layout = ChoicesTemplate(id, {1, 0, 0, 0}, false, style);
    // The picture names below are relative to this folder. A test that wants a real preview must
    // save preview.png there itself; several tests do without one and still get their tiles.
    layout->Directory = dir.path();
    layout->ViewOrientation = portrait ? TViewOrientation::voPortrait : TViewOrientation::voLandscape;
    TPluginProjektPageLayoutBackground bg;
    bg.Id = QStringLiteral("bg-") + id;
    bg.FileName = QStringLiteral("bg.jpg");
    bg.FilenamePreview = QStringLiteral("preview.png");
    layout->Backgrounds.push_back(bg);
    layout->Sides.front()->SetBackground(&bg);
    return layout;
}

QImage listsTilePicture(TFraImagePreview *tile)
{
    // The conversion drops the alpha channel, so the pixels compare equal to plain opaque colours.
    return tile->imgPreview->pixmap().toImage().convertToFormat(QImage::Format_RGB32);
}

// Showing the list and running the event loop lets pending layout work finish before a test reads
// tile positions or sends taps to them.
void listsShow(QWidget &list, QSize size = QSize(300, 600))
{
    list.resize(size);
    list.show();
    QApplication::processEvents();
}

} // namespace

// The preview is 200 x 100, so in a 120 x 120 picture it becomes 120 x 60 with bars 30 high above
// and below. Point (60, 5) lies in the upper bar and (20, 60) in the left half. Turned, it is 60
// wide and 120 high, so (60, 20) falls into the half that was on the left.
TEST(ChoiceLayoutList, ShowsTheStyleTurnsPortraitsAndSelectsById)
{
    ScratchDir dir;
    ASSERT_TRUE(ChoicesPicture(200, 100, Qt::red, Qt::blue).save(dir.file("preview.png")));
    std::vector<std::unique_ptr<TPluginProjektPageLayout>> layouts;
    layouts.push_back(listsLayout(dir, "quer", "S1"));
    layouts.push_back(listsLayout(dir, "hoch", "S1", true));
    layouts.push_back(listsLayout(dir, "fremd", "S2"));
    layouts.push_back(listsLayout(dir, "quer", "S1")); // a second of one id

    TFraPluginPageLayoutAuswahlLst list;
    // The filter is asked for a layout and answers through accept. Of the four layouts "fremd"
    // drops out, which leaves quer, hoch and the second quer as tiles 0, 1 and 2.
    list.OnFilter = [](const TPluginProjektPageLayout &l, bool &accept) { accept = l.StyleId == "S1"; };
    list.Fill(layouts);
    listsShow(list);
    ASSERT_EQ(list.TileCount(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(list.Tile(i)->size(), QSize(128, 128)) << "a 120 x 120 picture with margin 4";

    // Landscape: red left, blue right, on grey above and below.
    const QImage quer = listsTilePicture(list.Tile(0));
    EXPECT_EQ(quer.pixelColor(20, 60), QColor(Qt::red));
    EXPECT_EQ(quer.pixelColor(100, 60), QColor(Qt::blue));
    EXPECT_EQ(quer.pixelColor(60, 5), QColor(128, 128, 128));
    // Portrait: turned a quarter clockwise, the left half now on top.
    const QImage hoch = listsTilePicture(list.Tile(1));
    EXPECT_EQ(hoch.pixelColor(60, 20), QColor(Qt::red));
    EXPECT_EQ(hoch.pixelColor(60, 100), QColor(Qt::blue));

    // The tiles hold copies: the source may go.
    layouts.clear();
    // Filling a list selects nothing by itself.
    EXPECT_EQ(list.GetSelectedLayout(), nullptr);
    EXPECT_TRUE(list.SelectLayout("quer", false));
    // Selecting by id marks both tiles that carry it. The selected layout is then the first of
    // them, while FindLayout below answers with the last.
    EXPECT_TRUE(list.Tile(0)->GetSelected() && list.Tile(2)->GetSelected() && !list.Tile(1)->GetSelected());
    EXPECT_EQ(list.GetSelectedLayout(), list.Tile(0)->DataAs<TPluginProjektPageLayout>());
    EXPECT_EQ(list.FindLayout("quer"), list.Tile(2)->DataAs<TPluginProjektPageLayout>()) << "the last of the id";
    EXPECT_EQ(list.FindLayout("fremd"), nullptr);
    // The second argument true ignores case. A search without a hit also takes away the earlier
    // selection, as the next line shows.
    EXPECT_FALSE(list.SelectLayout("Quer", false)) << "ids are compared with their case";
    EXPECT_EQ(list.GetSelectedLayout(), nullptr);
    EXPECT_TRUE(list.SelectLayout("Quer", true));
    EXPECT_EQ(list.GetSelectedLayout()->Id, "quer");
}

// The callbacks write into one list of strings, so the comparison covers their order as well as
// their arguments: the check has to come before the apply.
TEST(ChoiceLayoutList, DoubleTapChecksThenAppliesToAutomaticPages)
{
    ScratchDir dir;
    std::vector<std::unique_ptr<TPluginProjektPageLayout>> layouts;
    layouts.push_back(listsLayout(dir, "L1", ""));
    layouts.push_back(listsLayout(dir, "L2", ""));
    TFraPluginPageLayoutAuswahlLst list;
    list.Fill(layouts);
    listsShow(list);

    QStringList calls;
    bool refuse = false;
    list.OnClick = [&](TFraPluginPageLayoutAuswahlLstBase *) { calls << "click"; };
    list.OnCheck = [&](const TPluginProjektPageLayout &l) {
        calls << "check " + l.Id;
        // OnCheck has no return value; it refuses a layout by throwing EAbort, which the list must
        // catch itself.
        if (refuse)
            throw EAbort();
    };
    // The enum and the flags are written as plain numbers, and for the sides just their count. A
    // double tap passes an empty set of sides.
    list.OnApply = [&](const TPluginProjektPageLayout &l, const TPluginProjektPageLayoutSideTypes &sides,
                       TPagesOfInterest pages, int flags) {
        calls << QStringLiteral("apply %1 pages %2 flags %3 sides %4")
                     .arg(l.Id)
                     .arg(static_cast<int>(pages))
                     .arg(flags)
                     .arg(sides.size());
    };
    QTest::mouseClick(list.Tile(1)->imgPreview, Qt::LeftButton);
    EXPECT_EQ(list.GetSelectedLayout()->Id, "L2");
    QTest::mouseDClick(list.Tile(1)->imgPreview, Qt::LeftButton);
    // The exact comparison also shows that a double tap on the tile already selected reports no
    // further click.
    EXPECT_EQ(calls, (QStringList{"click", "check L2", "apply L2 pages 0 flags 7 sides 0"}));

    // A refused layout is not applied, and nothing escapes the tap.
    calls.clear();
    // The lambda captured refuse by reference, so the change takes effect without setting OnCheck
    // again.
    refuse = true;
    QTest::mouseDClick(list.Tile(0)->imgPreview, Qt::LeftButton);
    // The calls are filtered because this double tap lands on a tile that was not selected, and
    // clicks it may report do not matter here.
    EXPECT_EQ(calls.filter("apply"), QStringList());
    EXPECT_EQ(calls.filter("check"), QStringList{"check L1"});
}

TEST(ChoiceLayoutList, MenuSelectsTheTileUnderTheFingerAndAppliesOnward)
{
    ScratchDir dir;
    std::vector<std::unique_ptr<TPluginProjektPageLayout>> layouts;
    layouts.push_back(listsLayout(dir, "L1", ""));
    layouts.push_back(listsLayout(dir, "L2", ""));
    TFraPluginPageLayoutAuswahlLst list;
    listsShow(list);
    // PreparePopup expects a point in screen coordinates, hence the mapping. It sets the entries'
    // states without opening the menu, so the test can call it directly.
    list.PreparePopup(list.mapToGlobal(QPoint(5, 5)));
    EXPECT_FALSE(list.mnuPopupSelectRemainingPages->isEnabled()) << "nothing to apply in an empty list";

    list.Fill(layouts);
    // The new tiles must have their places before the centre of one is mapped to the screen below.
    QApplication::processEvents();
    std::vector<std::pair<QString, int>> applied;
    int recent = 0;
    list.OnApply = [&](const TPluginProjektPageLayout &l, const TPluginProjektPageLayoutSideTypes &, TPagesOfInterest p,
                       int) { applied.emplace_back(l.Id, static_cast<int>(p)); };
    list.OnRecentlyUsed = [&](TFraPluginPageLayoutAuswahlLstBase *) { ++recent; };
    TFraImagePreview *second = list.Tile(1);
    // The point under the finger decides which tile is selected; the entries triggered afterwards
    // act on that selection and take no position.
    list.PreparePopup(second->mapToGlobal(second->rect().center()));
    EXPECT_TRUE(second->GetSelected());
    EXPECT_FALSE(list.Tile(0)->GetSelected());
    EXPECT_TRUE(list.mnuPopupSelectRemainingPages->isEnabled());
    EXPECT_EQ(list.mnuPopupSelectRemainingPages->text(), "Layout für alle weiteren Seiten auswählen");
    list.mnuPopupSelectRemainingPages->trigger();
    list.mnuPopupSelect->trigger();
    list.mnuPopupSelectRecentlyUsed->trigger();
    // The entry for the following pages passes 3 and the plain entry 0, the same value as a double
    // tap. The entry for recently used layouts adds nothing here, as it just raises its own
    // callback.
    EXPECT_EQ(applied, (std::vector<std::pair<QString, int>>{{"L2", 3}, {"L2", 0}}));
    EXPECT_EQ(recent, 1);
}

TEST(ChoiceLayoutList, DragStartsFromTheTileItCarries)
{
    ScratchDir dir;
    std::vector<std::unique_ptr<TPluginProjektPageLayout>> layouts;
    layouts.push_back(listsLayout(dir, "L1", ""));
    layouts.push_back(listsLayout(dir, "L2", ""));
    TFraPluginPageLayoutAuswahlLst list;
    list.Fill(layouts);
    listsShow(list);
    QString dragged;
    // The replacement starter takes the place of a real drag, which would wait for the mouse. It
    // notes the tile's layout and ends the drag at once with no target.
    list.lstImages->SetDragStarter([&](TImageListView *view, QWidget *tile) {
        dragged = static_cast<TFraImagePreview *>(tile)->DataAs<TPluginProjektPageLayout>()->Id;
        view->PositionEndDrag(tile, nullptr, QPoint());
    });
    QWidget *picture = list.Tile(1)->imgPreview;
    // The press at (10, 10) and the move to (40, 40) are 30 pixels apart in both directions, far
    // enough here to count as a drag and not as a tap.
    QTest::mousePress(picture, Qt::LeftButton, {}, QPoint(10, 10));
    // A move changes no button, so the event names NoButton as its cause and lists the left one as
    // still held.
    QMouseEvent move(QEvent::MouseMove, QPointF(40, 40), picture->mapToGlobal(QPointF(40, 40)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(picture, &move);
    EXPECT_EQ(dragged, "L2");
    EXPECT_EQ(list.GetSelectedLayout()->Id, "L2") << "the dragged tile becomes the selection";
}

// In the narrow place of a small screen (300 x 136 at 1024x768) two tiles stand
// side by side beside the scroll bar; a finger moving up the list scrolls it
// and chooses nothing (no tile marked, none tapped, none dragged); an arrow of
// the scroll bar moves it by a row.
TEST(ChoiceLayoutList, ASwipeAlongTheListScrollsItAndChoosesNothing)
{
    ScratchDir dir;
    std::vector<std::unique_ptr<TPluginProjektPageLayout>> layouts;
    for (int i = 0; i < 6; ++i)
        layouts.push_back(listsLayout(dir, QStringLiteral("L%1").arg(i), ""));
    TFraPluginPageLayoutAuswahlLst list;
    // The wide bar leaves at most 300 - 54 = 246 pixels for the tiles. Two tiles of 128 would need
    // 256, so they have to shrink to stand side by side.
    list.lstImages->verticalScrollBar()->setStyleSheet(QStringLiteral("QScrollBar:vertical { width: 54px; }"));
    list.resize(300, 136); // placed by the skin before it is filled
    list.Fill(layouts);
    listsShow(list, QSize(300, 136));
    ASSERT_GE(list.TileCount(), 2);
    EXPECT_EQ(list.Tile(0)->y(), list.Tile(1)->y()) << "two tiles side by side";
    EXPECT_LE(list.Tile(1)->x() + list.Tile(1)->width(), list.lstImages->viewport()->width());
    // Shrinking has a lower limit: a tile must stay large enough for a finger.
    EXPECT_GE(list.Tile(0)->width(), TFraPluginPageLayoutAuswahlLstBase::MinTileSize);
    QScrollBar *bar = list.lstImages->verticalScrollBar();
    // Without anything to scroll, the swipe below would prove nothing, so the test ends here if
    // the tiles fit the view.
    ASSERT_GT(bar->maximum(), 0);
    // An arrow of the bar moves by the bar's single step, which must be one tile and the gap below
    // it.
    EXPECT_EQ(bar->singleStep(), list.Tile(0)->height() + TImageListView::VerticalGap);

    // Tile 0 is selected beforehand and the swipe starts on tile 1. A swipe mistaken for a tap
    // would move the selection and be noticed at the end.
    list.SelectTile(list.Tile(0));
    int dragged = 0, clicks = 0;
    // The starter counts and ends a drag at once, so a swipe wrongly taken for a drag fails the
    // check instead of holding up the test.
    list.lstImages->SetDragStarter([&](TImageListView *view, QWidget *tile) {
        ++dragged;
        view->PositionEndDrag(tile, nullptr, QPoint());
    });
    list.OnClick = [&](TFraPluginPageLayoutAuswahlLstBase *) { ++clicks; };
    QWidget *picture = list.Tile(1)->imgPreview;
    const QPoint from = picture->rect().center();
    // The helper sends raw events because a swipe needs moves with the button held. The screen
    // position is mapped anew for each event, since the picture moves with the list as it scrolls.
    const auto send = [picture](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        QMouseEvent event(type, QPointF(at), QPointF(picture->mapToGlobal(at)),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(picture, &event);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton);
    // Six moves go up in steps of 10 pixels, from (-2, -10) to (-2, -60) relative to the press.
    // The small sideways shift makes the path mostly, but not perfectly, vertical, like that of a
    // finger.
    for (int step = 1; step <= 6; ++step)
        send(QEvent::MouseMove, from - QPoint(2, step * 10), Qt::LeftButton);
    // The release comes at the last point of the path and lists no button as held any more.
    send(QEvent::MouseButtonRelease, from - QPoint(2, 60), Qt::NoButton);
    QApplication::processEvents();
    EXPECT_GT(bar->value(), 0) << "the list follows the finger";
    EXPECT_EQ(dragged, 0);
    EXPECT_EQ(clicks, 0);
    EXPECT_TRUE(list.Tile(0)->GetSelected());
    EXPECT_FALSE(list.Tile(1)->GetSelected());
}

// A and C are made with the same counts, {2, 0, 0, 0}, and B with {3, 0, 0, 0}. From A the
// neighbour is therefore C, with B passed over; from B there is no other match, and the customer
// gets a message instead of a change.
TEST(ChoiceLayoutList, NeighbourIsSelectedAndAppliedOrReported)
{
    ScratchDir dir;
    std::vector<std::unique_ptr<TPluginProjektPageLayout>> layouts;
    layouts.push_back(ChoicesTemplate("A", {2, 0, 0, 0}));
    layouts.push_back(ChoicesTemplate("B", {3, 0, 0, 0}));
    layouts.push_back(ChoicesTemplate("C", {2, 0, 0, 0}));
    TFraPluginPageLayoutAuswahlLst list;
    list.Fill(layouts);
    std::vector<std::pair<QString, int>> applied;
    list.OnApply = [&](const TPluginProjektPageLayout &l, const TPluginProjektPageLayoutSideTypes &, TPagesOfInterest p,
                       int) { applied.emplace_back(l.Id, static_cast<int>(p)); };
    ListsMessages messages;
    list.ApplyNeighbour(0, *ChoicesPage("A", {2, 0, 0, 0}), ListsST::stSingle);
    // The neighbour is applied with the value 2, unlike the 0 of a double tap and the 3 of the
    // menu entry for the following pages.
    EXPECT_EQ(applied, (std::vector<std::pair<QString, int>>{{"C", 2}}));
    EXPECT_EQ(list.GetSelectedLayout()->Id, "C");
    EXPECT_TRUE(messages.texts.isEmpty());

    list.ApplyNeighbour(1, *ChoicesPage("B", {3, 0, 0, 0}), ListsST::stSingle);
    EXPECT_EQ(messages.texts, QStringList{"Kein weiteres passendes Layout vorhanden."});
    // The count is still that of the first call, so the failed search applied nothing.
    EXPECT_EQ(applied.size(), 1u);
}

TEST(ChoiceBackgroundList, KeepsItsTilesForTheSamePicturesAndOffersTheCustomEntry)
{
    ScratchDir dir;
    ASSERT_TRUE(ChoicesPicture(100, 100, Qt::green, Qt::green).save(dir.file("preview.png")));
    ASSERT_TRUE(ChoicesPicture(100, 100, Qt::yellow, Qt::yellow).save(dir.file("eigener.png")));
    auto layout = listsLayout(dir, "L1", "");
    // This background names just its file and no separate preview picture, and still has to get a
    // tile.
    TPluginProjektPageLayoutBackground second;
    second.Id = "bg-2";
    second.FileName = "preview.png";
    layout->Backgrounds.push_back(second);
    layout->CustomPreviewFilename = "eigener.png";

    TFraPluginPageLayoutBackgroundAuswahlLst list;
    list.Fill(*layout);
    listsShow(list);
    ASSERT_EQ(list.TileCount(), 3) << "two backgrounds and the custom entry";
    // The custom entry stands behind the backgrounds, here at index 2; its yellow picture tells it
    // from the green ones.
    EXPECT_EQ(listsTilePicture(list.Tile(2)).pixelColor(60, 60), QColor(Qt::yellow));
    // The address is kept to show later that the list reused this tile rather than building an
    // equal one.
    TFraImagePreview *kept = list.Tile(1);
    list.SelectTile(kept);

    // The same pictures again: the tiles and the selection stay, and a choice
    // goes with the layout given last.
    auto twin = listsLayout(dir, "L2", "");
    // The twin has another id but names the same pictures in the same folder, which is what
    // decides whether the tiles can stay.
    twin->Backgrounds.push_back(second);
    twin->CustomPreviewFilename = "eigener.png";
    list.Fill(*twin);
    EXPECT_EQ(list.Tile(1), kept);
    EXPECT_TRUE(kept->GetSelected());

    QStringList calls;
    // A bool put into the text reads 0 or 1. The expected "L2 bg-2 0" shows the twin's id although
    // the tapped tile was built for L1.
    list.OnApply = [&](const TPluginProjektPageLayout &l, const TPluginProjektPageLayoutBackground &b, bool onward) {
        calls << QStringLiteral("%1 %2 %3").arg(l.Id, b.Id).arg(onward);
    };
    // The custom entry has no background to hand over, so it has its own callback, which learns
    // just whether the following pages are meant.
    list.OnCustom = [&](bool onward) { calls << QStringLiteral("custom %1").arg(onward); };
    QTest::mouseDClick(kept->imgPreview, Qt::LeftButton);
    list.SelectTile(list.Tile(2));
    list.mnuPopupSelectRemainingPages->trigger();
    EXPECT_EQ(calls, (QStringList{"L2 bg-2 0", "custom 1"}));

    // Without the custom picture in the folder there is no custom entry.
    QFile::remove(dir.file("eigener.png"));
    // listsLayout gives the layout a single background, so one tile remains once the custom entry
    // is gone.
    auto plain = listsLayout(dir, "L3", "");
    plain->CustomPreviewFilename = "eigener.png";
    list.Fill(*plain);
    EXPECT_EQ(list.TileCount(), 1);
}

TEST(ChoiceUserTemplateList, ReadsOnceFiltersAddsAndDeletes)
{
    TemplateKeys keys;
    ScratchDir work;
    const QString root = work.file("vorlagen.usr");
    // The helper writes a template with its preview into a folder of the given name, then loads it
    // again and returns the name found by loading. The list is asked for templates by such names
    // below.
    auto saveTemplate = [&](const QString &name, const QString &project) {
        const QString folder = root + "/" + name;
        QDir().mkpath(folder);
        TPluginProjektUserTemplate t;
        t.ProjectTemplate = project;
        t.SaveToDirectory(folder);
        ChoicesPicture(80, 40, Qt::cyan, Qt::magenta).save(folder + "/preview.png");
        TPluginProjektUserTemplate loaded;
        loaded.Load(folder);
        return loaded.GetName();
    };
    saveTemplate("20260101100000", "fb-a4");
    saveTemplate("20260101100001", "kal-a3");
    QDir().mkpath(root + "/20260101100002"); // no description: left out
    QDir().mkpath(root + "/.staging");       // a save still being written

    TFraPluginPageLayoutUserTemplateAuswahlLst list;
    list.SetUserTemplateDirectory(root);
    // The filter leaves one of the two readable templates, the one for fb-a4.
    list.OnFilter = [](const TPluginProjektUserTemplate &t, bool &accept) { accept = t.ProjectTemplate == "fb-a4"; };
    list.Refresh();
    listsShow(list);
    ASSERT_EQ(list.TileCount(), 1);
    EXPECT_TRUE(list.ContainsTemplate("20260101100000"));
    EXPECT_FALSE(list.ContainsTemplate("20260101100001")) << "another product's template";
    // The preview is 80 x 40, twice as wide as high, so in the square tile picture (60, 5) lies in
    // the bar above it.
    EXPECT_EQ(listsTilePicture(list.Tile(0)).pixelColor(60, 5), QColor(Qt::white)) << "drawn on white";
    // This tile is used again for deleting, after further refreshes, and so relies on the list
    // keeping it.
    TFraImagePreview *first = list.Tile(0);

    // A template saved meanwhile joins at the next refresh; the folder is not read again.
    TPluginProjektUserTemplate added;
    added.ProjectTemplate = "fb-a4";
    // The template is handed over with just its project and folder set. The saved name completes
    // the path, so it points to the folder written a moment ago.
    added.Directory = root + "/" + saveTemplate("20260101100003", "fb-a4");
    saveTemplate("20260101100004", "fb-a4"); // only a new crawl would see it
    list.AddTemplate(added);
    list.Refresh();
    ASSERT_EQ(list.TileCount(), 2);
    EXPECT_TRUE(list.ContainsTemplate("20260101100003"));
    EXPECT_FALSE(list.ContainsTemplate("20260101100004"));

    QStringList applied;
    // The flag tells the two ways apart: 0 for the double tap on one page, 1 for the entry that
    // also covers the following pages.
    list.OnApply = [&](const TPluginProjektUserTemplate &t, bool onward) {
        applied << QStringLiteral("%1 %2").arg(t.GetName()).arg(onward);
    };
    list.Refresh(); // unchanged folders keep the tiles
    EXPECT_NE(list.Tile(0), nullptr);
    QApplication::processEvents();
    QTest::mouseDClick(list.Tile(1)->imgPreview, Qt::LeftButton);
    // The double tap has left its tile selected, and the menu entry works on that same tile.
    list.mnuPopupSelectRemainingPages->trigger();
    EXPECT_EQ(applied, (QStringList{"20260101100003 0", "20260101100003 1"}));

    {
        ListsMessages none;
        // The selection is cleared and the menu prepared at a point off the tiles, so nothing is
        // chosen when deleting is tried.
        list.SelectTile(nullptr);
        list.PreparePopup(QPoint(-100, -100));
        EXPECT_FALSE(list.mnuPopupDelete->isEnabled());
        EXPECT_FALSE(list.mnuPopupSelect->isEnabled());
        // With nothing selected the call first shows its message and then breaks off with EAbort,
        // so a caller has to expect the exception.
        EXPECT_THROW(list.DeleteSelected(), EAbort);
        EXPECT_EQ(none.texts, QStringList{"Sie haben keine Vorlage ausgewählt."});
    }
    // Preparing the menu on the tile selects it, and the delete entry becomes available with that
    // selection.
    list.PreparePopup(first->mapToGlobal(first->rect().center()));
    ASSERT_TRUE(list.mnuPopupDelete->isEnabled());
    {
        // The answer "no" must leave the folder on disk. The block ends before the next one
        // begins, so the handlers do not overlap.
        ListsMessages no(mrNo);
        list.mnuPopupDelete->trigger();
        EXPECT_EQ(no.texts, QStringList{"Wollen Sie die ausgewählte Vorlage wirklich löschen?"});
        EXPECT_TRUE(QDir(root + "/20260101100000").exists());
    }
    {
        // With "yes" the folder, the list's record and the tile go together, which brings the
        // count from two to one without a refresh.
        ListsMessages yes(mrYes);
        list.mnuPopupDelete->trigger();
        EXPECT_FALSE(QDir(root + "/20260101100000").exists());
        EXPECT_FALSE(list.ContainsTemplate("20260101100000"));
        EXPECT_EQ(list.TileCount(), 1);
        EXPECT_TRUE(QDir(root + "/20260101100001").exists()) << "only the chosen folder goes";
    }
}

TEST(ChoiceBorderList, OffersTheSetsBordersWithPicturesAndPreviewsOnHover)
{
    ScratchDir dir;
    // The two flags decide what exists on disk. The picture goes into the border's own folder,
    // such as gold/rahmen.png below the base directory, so it can be saved only where the folder
    // was made too.
    auto border = [&](const QString &id, const QStringList &sets, bool folder, bool picture) {
        auto b = std::make_shared<TImageBorder>();
        b->Id = id;
        b->Title = "Rahmen " + id;
        b->Sets = sets;
        b->BaseDirectory = dir.path() + "/";
        b->DefaultColor = 0x0000FF;
        if (folder)
            QDir().mkpath(dir.file(id));
        if (picture)
            ChoicesPicture(50, 50, Qt::black, Qt::white).save(dir.file(id + "/rahmen.png"));
        return b;
    };
    // Two of the five may appear. "fremd" belongs to another set, "ohnebild" has a folder without
    // a picture, and "ohneordner" has neither. "silber" shows that one matching set among several
    // is enough and that case does not count.
    const std::vector<std::shared_ptr<TImageBorder>> borders{
        border("gold", {"fotobuch"}, true, true),   border("fremd", {"kalender"}, true, true),
        border("ohnebild", {"fotobuch"}, true, false), border("ohneordner", {"fotobuch"}, false, false),
        border("silber", {"FOTOBUCH", "karte"}, true, true),
    };
    TFraPluginPageLayoutBorderAuswahlLst list;
    list.Fill(borders, "fotobuch");
    listsShow(list);
    ASSERT_EQ(list.TileCount(), 2);
    EXPECT_EQ(list.Tile(0)->DataAs<TImageBorder>()->Id, "gold");
    EXPECT_EQ(list.Tile(1)->DataAs<TImageBorder>()->Id, "silber");
    EXPECT_EQ(list.Tile(0)->toolTip(), "Rahmen gold");
    EXPECT_GE(list.Tile(0)->height(), TFraPluginPageLayoutAuswahlLstBase::MinTileSize);
    TFraImagePreview *gold = list.Tile(0);
    list.Fill(borders, "fotobuch");
    EXPECT_EQ(list.Tile(0), gold) << "the same set keeps its tiles";

    std::vector<std::pair<int, QString>> previews;
    // A preview may come without a border; it is noted with an empty id so that the pointer is not
    // followed.
    list.OnPreview = [&](int action, const TImageBorder *b) { previews.emplace_back(action, b ? b->Id : QString()); };
    // The hover handler is called directly, with the action and the tile under the pointer. The
    // action is passed on unchanged, and the mark moves to the new tile.
    list.lstImagesPreviewPaneChange(0, list.Tile(1));
    EXPECT_TRUE(list.Tile(1)->Marked());
    list.lstImagesPreviewPaneChange(1, list.Tile(0));
    EXPECT_TRUE(list.Tile(0)->Marked());
    EXPECT_FALSE(list.Tile(1)->Marked());
    {
        // With a menu open a hover previews nothing.
        QMenu menu;
        menu.addAction("x");
        menu.popup(QPoint(0, 0));
        QApplication::processEvents();
        list.lstImagesPreviewPaneChange(0, list.Tile(1));
        EXPECT_FALSE(list.Tile(1)->Marked());
        menu.hide();
    }
    // Action 2 comes without a border and ends the preview. With the menu open it takes the place
    // of the hover on "silber", and it is expected twice in a row, so a receiver has to bear the
    // repetition.
    EXPECT_EQ(previews, (std::vector<std::pair<int, QString>>{{0, "silber"}, {1, "gold"}, {2, ""}, {2, ""}}));
    EXPECT_FALSE(list.Tile(0)->Marked());

    std::vector<std::pair<QString, int>> applied;
    // The list leaves the parameter value empty and the colour at clNone in all three ways of
    // applying, so the choice carries nothing but the border and its target.
    list.OnApply = [&](const TImageBorder &b, const QString &value, TColor colour, TBorderTarget target) {
        EXPECT_TRUE(value.isEmpty());
        EXPECT_EQ(colour, clNone);
        applied.emplace_back(b.Id, static_cast<int>(target));
    };
    QTest::mouseDClick(list.Tile(1)->imgPreview, Qt::LeftButton);
    list.mnuPopupSelectCurrentPage->trigger();
    list.mnuPopupSelectRemainingPages->trigger();
    // The targets are 0 for the double tap, 1 for the current page and 2 for the following pages;
    // all three act on the tile that was tapped.
    EXPECT_EQ(applied, (std::vector<std::pair<QString, int>>{{"silber", 0}, {"silber", 1}, {"silber", 2}}));

    // Hidden, the list previews nothing.
    previews.clear();
    list.hide();
    list.lstImagesPreviewPaneChange(0, list.Tile(0));
    EXPECT_FALSE(list.Tile(0)->Marked());
    // The last entry may be read only if there is one, hence the assertion before back().
    ASSERT_FALSE(previews.empty());
    EXPECT_EQ(previews.back().first, 2);
}

TEST(ChoiceLists, TilesAreFingerSizedAndFitTheirPanelAtEveryScreen)
{
    ScratchDir dir;
    std::vector<std::unique_ptr<TPluginProjektPageLayout>> layouts;
    for (int i = 0; i < 12; ++i)
        layouts.push_back(listsLayout(dir, QStringLiteral("L%1").arg(i), ""));
    // The design step's side panel is about a sixth of the screen wide.
    const QSize screens[] = {{1920, 1080}, {1366, 768}, {1280, 1024}, {1024, 768}};
    for (const QSize &screen : screens) {
        // A fresh list for each screen keeps tile sizes of the previous one from carrying over.
        // The panel is, for example, 1024 / 6 = 170 wide and 768 * 3 / 4 = 576 high.
        TFraPluginPageLayoutAuswahlLst list;
        list.Fill(layouts);
        listsShow(list, QSize(screen.width() / 6, screen.height() * 3 / 4));
        // The smallest tile size applies to a screen 1080 high and is scaled to the actual height,
        // rounded up by adding 1079. Were it 48, a height of 768 would give (36864 + 1079) / 1080
        // = 35.
        const int finger = (TFraPluginPageLayoutAuswahlLstBase::MinTileSize * screen.height() + 1079) / 1080;
        for (int i = 0; i < list.TileCount(); ++i) {
            TFraImagePreview *tile = list.Tile(i);
            EXPECT_GE(std::min(tile->width(), tile->height()), finger) << screen.width();
            EXPECT_GE(tile->x(), 0);
            EXPECT_LE(tile->x() + tile->width(), list.lstImages->viewport()->width()) << screen.width() << " tile " << i;
        }
    }
}

} // namespace pelvaro::test

namespace pelvaro::test {

TEST(ChoiceLists, AFingerHeldOnATileOpensTheMenuForIt)
{
    ScratchDir dir;
    std::vector<std::unique_ptr<TPluginProjektPageLayout>> layouts;
    layouts.push_back(listsLayout(dir, "L1", ""));
    layouts.push_back(listsLayout(dir, "L2", ""));
    TFraPluginPageLayoutAuswahlLst list;
    list.Fill(layouts);
    listsShow(list);
    qint64 now = 0;
    // The list reads the time from this variable instead of the real clock, so a long press needs
    // no waiting. The variable must outlive the touches, as the lambda refers to it.
    list.PressAndHold()->Clock = [&] { return now; };
    QPointingDevice *finger = QTest::createTouchDevice();
    // The touches are sent to the list itself, so the tile's centre is converted to the list's
    // coordinates.
    const QPoint onSecond = list.Tile(1)->mapTo(&list, list.Tile(1)->rect().center());
    // The event is sent when the temporary object ends with this statement, so press and release
    // arrive separately, with the clock moved on in between.
    QTest::touchEvent(&list, finger).press(0, onSecond);
    now += 700;
    QTest::touchEvent(&list, finger).release(0, onSecond);
    EXPECT_TRUE(list.mnuPopup->isVisible());
    EXPECT_EQ(list.GetSelectedLayout()->Id, "L2");
    EXPECT_TRUE(list.mnuPopupSelectRemainingPages->isEnabled());
    // The menu is closed before the second touch; otherwise the check that a short tap opens
    // nothing would find the old one.
    list.mnuPopup->hide();

    // A short tap opens nothing.
    QTest::touchEvent(&list, finger).press(0, onSecond);
    // A touch of 100 has to count as a tap and one of 700 as a hold, so the limit may lie anywhere
    // between them.
    now += 100;
    QTest::touchEvent(&list, finger).release(0, onSecond);
    EXPECT_FALSE(list.mnuPopup->isVisible());

    // Its entries are a finger's height.
    list.mnuPopup->ensurePolished();
    // Heights are reliable only once the style has been applied and the menu has taken its size,
    // as it has not been opened again.
    list.mnuPopup->adjustSize();
    for (QAction *entry : {list.mnuPopupSelect, list.mnuPopupSelectRemainingPages, list.mnuPopupSelectRecentlyUsed})
        EXPECT_GE(list.mnuPopup->actionGeometry(entry).height(), TFraPluginPageLayoutAuswahlLstBase::MinTileSize);
}

} // namespace pelvaro::test

namespace pelvaro::test {

// Which menu entries a finger can choose: with the menu opened beside the
// tiles (nothing selected) and on a tile (that tile selected).
TEST(ChoiceLists, PopupStatesFollowTheTileUnderTheFinger)
{
    TemplateKeys keys;
    ScratchDir dir;
    ASSERT_TRUE(ChoicesPicture(50, 50, Qt::red, Qt::blue).save(dir.file("preview.png")));
    std::vector<std::unique_ptr<TPluginProjektPageLayout>> layouts;
    layouts.push_back(listsLayout(dir, "L1", ""));
    TFraPluginPageLayoutAuswahlLst layoutList;
    layoutList.Fill(layouts);
    TFraPluginPageLayoutBackgroundAuswahlLst backgroundList;
    backgroundList.Fill(*layouts.front());
    TFraPluginPageLayoutUserTemplateAuswahlLst userTemplateList;
    const QString folder = dir.file("vorlagen.usr/20260101100000");
    QDir().mkpath(folder);
    {
        // The template names no product and has no preview picture. The list has no filter set
        // here, so it must show it all the same.
        TPluginProjektUserTemplate t;
        t.SaveToDirectory(folder);
    }
    userTemplateList.SetUserTemplateDirectory(dir.file("vorlagen.usr"));
    userTemplateList.Refresh();
    TFraPluginPageLayoutBorderAuswahlLst borderList;
    auto border = std::make_shared<TImageBorder>();
    border->Id = "gold";
    border->Sets = QStringList{"x"};
    border->BaseDirectory = dir.path() + "/";
    QDir().mkpath(dir.file("gold"));
    // A border without its picture would get no tile, and the loop below needs exactly one in each
    // list.
    ChoicesPicture(50, 50, Qt::black, Qt::white).save(dir.file("gold/rahmen.png"));
    borderList.Fill({border}, "x");

    struct Case
    {
        const char *what;
        // The base class pointer lets one loop drive all four lists; the entries are given
        // separately because the lists differ in what they offer.
        TFraPluginPageLayoutAuswahlLstBase *list;
        std::vector<QAction *> followSelection; // enabled exactly with a tile
        std::vector<QAction *> always;           // enabled either way
    };
    // The own templates behave the other way round from the rest: there the plain entry needs a
    // selected tile and the one for the following pages does not. Deleting needs a tile too.
    const Case cases[] = {
        {"layouts", &layoutList, {layoutList.mnuPopupSelectRemainingPages},
         {layoutList.mnuPopupSelect, layoutList.mnuPopupSelectRecentlyUsed}},
        {"backgrounds", &backgroundList, {backgroundList.mnuPopupSelectRemainingPages},
         {backgroundList.mnuPopupSelect, backgroundList.mnuPopupSelectRecentlyUsed}},
        {"own templates", &userTemplateList, {userTemplateList.mnuPopupSelect, userTemplateList.mnuPopupDelete},
         {userTemplateList.mnuPopupSelectRemainingPages, userTemplateList.mnuPopupSelectRecentlyUsed}},
        {"borders", &borderList, {borderList.mnuPopupSelectRemainingPages},
         {borderList.mnuPopupSelect, borderList.mnuPopupSelectCurrentPage, borderList.mnuPopupSelectRecentlyUsed}},
    };
    for (const Case &c : cases) {
        listsShow(*c.list);
        ASSERT_EQ(c.list->TileCount(), 1) << c.what;
        TFraImagePreview *tile = c.list->Tile(0);
        for (bool onTile : {false, true}) {
            // The selection is cleared before each round, so a selected tile can come only from
            // PreparePopup.
            c.list->SelectTile(nullptr);
            // The point beside the tile is the corner at the lower right, 2 pixels inside the
            // list: (298, 598) at 300 x 600, which a single tile at the top does not reach.
            c.list->PreparePopup(onTile ? tile->mapToGlobal(tile->rect().center())
                                        : c.list->mapToGlobal(QPoint(c.list->width() - 2, c.list->height() - 2)));
            EXPECT_EQ(tile->GetSelected(), onTile) << c.what;
            for (QAction *entry : c.followSelection)
                EXPECT_EQ(entry->isEnabled(), onTile) << c.what << " " << entry->text().toStdString();
            for (QAction *entry : c.always)
                EXPECT_TRUE(entry->isEnabled()) << c.what << " " << entry->text().toStdString();
        }
        // The list is hidden before the next one is shown, so no two of them lie over each other
        // on the screen.
        c.list->hide();
    }
}

} // namespace pelvaro::test
