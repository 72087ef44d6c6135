// The layout choice controller: what a layout, background, own template or
// border choice does to the pages, undo steps, progress, the last choice, the
// style combo, and the nine commands; the lists driven with the finger.

#include "choicessupport.h"
#include "choicestep.h"

#include "gui/skin/uimagelistview.h"
#include "gui/umessagedlg.h"
#include "plugin/common/borders/uimageborder.h"
#include "plugin/common/gui/konfiguration/ufrapluginkonfigurationlayoutauswahlborderpreview.h"
#include "plugin/common/gui/konfiguration/ufrapluginkonfigurationlayoutauswahlborderrecentlyused.h"
#include "plugin/common/gui/konfiguration/ufrapluginkonfigurationlayoutauswahlcontroller.h"
#include "plugin/common/gui/konfiguration/ufrapluginkonfigurationlayoutauswahlrecentlyused.h"
#include "plugin/common/gui/konfiguration/ufrapluginkonfigurationlayoutcommandcontroller.h"
#include "plugin/common/gui/konfiguration/ufrapluginpagelayoutauswahllst.h"
#include "plugin/common/gui/konfiguration/ufrapluginpagelayoutbackgroundauswahllst.h"
#include "plugin/common/gui/konfiguration/ufrapluginpagelayoutborderauswahllst.h"
#include "plugin/common/gui/konfiguration/ufrapluginpagelayoutusertemplateauswahllst.h"
#include "plugin/common/gui/ufraimagepreview.h"
#include "plugin/common/gui/ufrapluginkonfigurationstyleauswahlcontroller.h"
#include "plugin/common/gui/ufrmpluginstatus.h"
#include "plugin/common/model/upluginprojektpagelayoutarea.h"
#include "plugin/common/model/upluginprojektdefinition.h"
#include "plugin/common/model/upluginprojektusertemplate.h"
#include "support/testsupport.h"
#include "system/uexception.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QDir>
#include <QProgressBar>
#include <QRegularExpression>
#include <QTest>
#include <gtest/gtest.h>

namespace pelvaro::test {


// The step starts in a style with two layouts, "A" and "B". Selecting "S2" has to replace the
// tiles and not add to them, which is why the count falls from 2 to 1.
TEST(ChoiceController, ChoosingTheStyleFillsTheLayoutListWithItsLayouts)
{
    ChoiceStep step;
    ASSERT_EQ(step.layouts->TileCount(), 2);
    EXPECT_EQ(step.layouts->GetSelectedLayout()->Id, "A");
    step.styles.SelectStyle("S2");
    ASSERT_EQ(step.layouts->TileCount(), 1);
    EXPECT_EQ(step.layouts->Tile(0)->DataAs<TPluginProjektPageLayout>()->Id, "C");
}

// The page shown carries layout "A" and, like every page, no name. Only a
// choice of the page's own layout for the current page alone is passed by; a
// layout without name (equal to the page's empty one) is applied.
TEST(ChoiceController, ApplyingSkipsOnlyThePagesOwnLayoutOnTheCurrentPage)
{
    struct Case
    {
        const char *what;
        const char *layout;
        const char *name;
        TPagesOfInterest pages;
        bool emptyProject;
        const char *change; // "" none
    };
    // The number after "pages" tells which range reached the editor: 1 for the whole project, 2
    // for the current page, 3 for the current page and those after it. Automatic turns into 2 on a
    // project with content and into 1 on an empty one, so the last row applies "A" although the
    // page already carries it.
    const Case cases[] = {
        {"the page's own layout", "A", "Anders", TPagesOfInterest::poiCurrentPage, false, ""},
        {"the page's own layout, automatic", "A", "", TPagesOfInterest::poiAutomatic, false, ""},
        {"another layout without name", "B", "", TPagesOfInterest::poiAutomatic, false, "change B pages 2 keep 1 sides "},
        {"another layout with a name", "B", "Zwei Bilder", TPagesOfInterest::poiCurrentPage, false,
         "change B pages 2 keep 1 sides "},
        {"the own layout for all further pages", "A", "", TPagesOfInterest::poiCurrentAndFollowing, false,
         "change A pages 3 keep 1 sides "},
        {"automatic on an untouched project", "A", "", TPagesOfInterest::poiAutomatic, true,
         "change A pages 1 keep 1 sides "},
    };
    for (const Case &c : cases) {
        ChoiceStep step;
        // Set for each row, but it shows only in the last one, where the project is empty and the
        // range is automatic. Without it that row could not expect the whole project as its range.
        step.controller.ApplyToAllPagesWhileEmpty = true;
        step.editor.projectEmpty = c.emptyProject;
        // A template built apart from the definition, with the same id. The last check compares
        // addresses and expects the definition's own layout, so the last choice must not hold on
        // to the object passed in, which dies with this pass of the loop.
        auto chosen = ChoicesTemplate(c.layout, {1, 0, 0, 0});
        chosen->Name = QString::fromLatin1(c.name);
        step.editor.journal.clear();
        step.controller.ApplyLayout(*chosen, {}, c.pages, LayoutApplyFlags::FromList);
        // An empty text means that nothing may happen. The same flag then drives the undo step,
        // both events, the repaint and the last choice, so a skipped choice has to leave no trace
        // in any of them.
        const bool applied = *c.change != 0;
        EXPECT_EQ(step.Changes(), applied ? QStringList{c.change} : QStringList()) << c.what;
        EXPECT_EQ(step.editor.journal.contains("undo 0 added"), applied) << c.what;
        EXPECT_EQ(step.layoutApplied, applied ? 1 : 0) << c.what;
        EXPECT_EQ(step.changed, applied ? 1 : 0) << c.what;
        EXPECT_EQ(step.editor.repaints, applied ? 1 : 0) << c.what;
        EXPECT_EQ(step.controller.RecentlyUsed().Layout,
                  applied ? step.definition.FindPageLayout(c.layout) : nullptr) << c.what;
    }
}

TEST(ChoiceController, LongRunsShowProgressAndTheLastTwoPagesDoNot)
{
    struct Case
    {
        int shown;
        bool window;
    };
    // Ten pages in both cases. From page 0 onward ten pages are changed and the window appears;
    // from page 8 onward only pages 8 and 9 are left, and it stays away.
    for (const Case &c : {Case{0, true}, Case{8, false}}) {
        ChoiceStep step(10, c.shown);
        QStringList seen;
        // The window is read in the middle of the run, as it is gone once ApplyLayout returns.
        // Without a window nothing is noted, so an empty list proves that there was none at any
        // progress call.
        step.editor.onProgress = [&](int, int) {
            if (TFrmPluginStatus *status = step.controller.StatusWindow())
                seen << status->lblTitle->text() + " | " + status->lblStatus->text() + " | "
                            + QString::number(status->pbStatus->value());
        };
        auto chosen = ChoicesTemplate("B", {1, 0, 0, 0});
        step.controller.ApplyLayout(*chosen, {}, TPagesOfInterest::poiCurrentAndFollowing, LayoutApplyFlags::FromList);
        if (c.window) {
            ASSERT_EQ(seen.size(), 10);
            // The list counts from 0, so entry 2 is the third page: 3 of 10 gives 30 percent, and
            // entry 7 gives 80.
            EXPECT_EQ(seen[2], "Layout ändern | Element 3 von 10 | 30");
            EXPECT_EQ(seen[7], "Layout ändern | Element 8 von 10 | 80");
        } else {
            EXPECT_TRUE(seen.isEmpty());
        }
        EXPECT_EQ(step.controller.StatusWindow(), nullptr) << "freed when done";
    }
    // 3 of 8 is 37.5 percent: halves go to the even number.
    ChoiceStep step(8, 0);
    int percent = -1;
    step.editor.onProgress = [&](int done, int) {
        // The window is used without a check for null. That holds because the run covers eight
        // pages from the first one, which is long enough for a window. Cutting off the fraction
        // would give 37 here.
        if (done == 3)
            percent = step.controller.StatusWindow()->pbStatus->value();
    };
    // The template is a temporary that lives until the end of this statement, long enough for the
    // whole run, since ApplyLayout works through the pages before it returns.
    step.controller.ApplyLayout(*ChoicesTemplate("B", {1, 0, 0, 0}), {}, TPagesOfInterest::poiAll,
                                LayoutApplyFlags::FromList);
    EXPECT_EQ(percent, 38);
}

TEST(ChoiceController, AFailedLayoutChangeIsShownForAChoiceAndRaisedOtherwise)
{
    const QString text = "Es ist ein Fehler beim Initialisieren des Layouts aufgetreten: \r\n\r\nkaputt";
    {
        ChoiceStep step;
        step.editor.failChange = "kaputt";
        CtlMessages messages;
        // With the FromList flag the failure ends in a message and the call returns normally. The
        // undo step is dropped, yet the change event still fires once.
        step.controller.ApplyLayout(*ChoicesTemplate("B", {1, 0, 0, 0}), {}, TPagesOfInterest::poiCurrentPage,
                                    LayoutApplyFlags::FromList);
        EXPECT_EQ(messages.texts, QStringList{text});
        EXPECT_TRUE(step.editor.journal.contains("undo 0 dropped"));
        EXPECT_EQ(step.changed, 1);
    }
    {
        ChoiceStep step;
        step.editor.failChange = "kaputt";
        try {
            // Without flags the same text comes as an exception, so that calling code can deal
            // with it. Neither the change event nor a repaint may have happened by then.
            step.controller.ApplyLayout(*ChoicesTemplate("B", {1, 0, 0, 0}), {}, TPagesOfInterest::poiAll, 0);
            ADD_FAILURE() << "no exception";
        } catch (const Exception &e) {
            EXPECT_EQ(e.Message(), text);
        }
        EXPECT_EQ(step.changed, 0);
        EXPECT_EQ(step.editor.repaints, 0);
    }
}

TEST(ChoiceController, LockedFirstPageAndLockedSidesRefuseLayouts)
{
    struct Case
    {
        const char *what;
        bool firstLocked;
        int shown;
        const char *layout;
        bool doubleLayout;
        bool leftLocked;
        const char *message; // "" allowed
    };
    // Two separate rules. The first-page lock counts on page 0 and lets that page's own layout "A"
    // through, while "B" passes again on page 1. The side lock stops a layout that spans both
    // sides, such as "D", but not the one-page layout "B", which still has an open side to go to.
    const Case cases[] = {
        {"other layout on a locked first page", true, 0, "B", false, false,
         "Das Layout auf der ersten Seite kann bei diesem Produkt nicht geändert werden."},
        {"the first page's own layout", true, 0, "A", false, false, ""},
        {"other layout on a later page", true, 1, "B", false, false, ""},
        {"spread layout beside a locked side", false, 1, "D", true, true,
         "Das Doppelseitenlayout kann nicht eingefügt werden, da nur eine Seite bearbeitbar ist."},
        {"page layout beside a locked side", false, 1, "B", false, true, ""},
        {"spread layout on an open spread", false, 1, "D", true, false, ""},
    };
    for (const Case &c : cases) {
        ChoiceStep step(3, c.shown);
        step.definition.Sided = TPluginProjektPageLayoutSideMode::smDouble;
        step.definition.DefaultLayout.FirstPageId = "A";
        step.definition.DefaultLayout.FirstPageLocked = c.firstLocked;
        // The shown page is replaced by a spread with "A" on both sides. The right side stays
        // editable in all rows; the left one follows the row.
        step.editor.pages[static_cast<std::size_t>(c.shown)] =
            ChoicesSpread("A", {1, 0, 0, 0}, {1, 0, 0, 0}, !c.leftLocked, true);
        CtlMessages messages;
        bool refused = false;
        try {
            // A refusal has two parts, a message for the user and an EAbort that stops the caller.
            // Both are checked, and an allowed layout must cause neither of them.
            step.controller.CheckLayoutAllowed(*ChoicesTemplate(c.layout, {1, 0, 0, 0}, c.doubleLayout));
        } catch (const EAbort &) {
            refused = true;
        }
        EXPECT_EQ(refused, *c.message != 0) << c.what;
        EXPECT_EQ(messages.texts, *c.message ? QStringList{c.message} : QStringList()) << c.what;
    }
}

TEST(ChoiceController, BackgroundOfAnotherLayoutChangesTheLayoutFirst)
{
    ChoiceStep step;
    const TPluginProjektPageLayout &b = *step.definition.FindPageLayout("B");
    // The page carries "A", so the layout has to go in before its background. Both changes share
    // one undo step of kind 0, which is added after the background is in; undoing that step
    // therefore covers the two together.
    step.controller.ApplyBackground(b, b.Backgrounds.front(), false);
    EXPECT_EQ(step.editor.journal.filter(QRegularExpression("change|background|undo")),
              (QStringList{"change B pages 2 keep 1 sides ", "background B/bg-B mode 1", "undo 0 added"}));
    EXPECT_EQ(step.controller.RecentlyUsed().Layout, &b);
    EXPECT_EQ(step.controller.RecentlyUsed().Background, &b.Backgrounds.front());

    // The page's own layout: only the background changes, one step of kind 2;
    // onward, no undo step is kept.
    step.editor.journal.clear();
    // The page has "B" by now, so no layout change is written. The last argument sends the
    // background onward, seen as mode 2 instead of 1. The last choice now holds the background
    // without a layout, so repeating it will not bring "B" along.
    step.controller.ApplyBackground(b, b.Backgrounds.front(), true);
    EXPECT_EQ(step.editor.journal.filter(QRegularExpression("change|background|undo")),
              (QStringList{"background B/bg-B mode 2", "undo 2 dropped"}));
    EXPECT_EQ(step.controller.RecentlyUsed().Layout, nullptr);
    EXPECT_EQ(step.controller.RecentlyUsed().Background, &b.Backgrounds.front());
    EXPECT_TRUE(step.editor.journal.contains("load page"));
}

// A background tile of another layout changes the page's layout first: that
// change shows whatever the background then does (put in, found already
// shown, or its replacement of the customer's own refused), so it keeps its
// step; on the page's own layout a background that changed nothing leaves none.
TEST(ChoiceController, ABackgroundThatChangesTheLayoutKeepsItsStepWhateverTheBackgroundDoes)
{
    // The rows cross two questions: did the layout change, and did the background do anything.
    // Kind 0 belongs to the layout change and is kept in the first three rows; kind 2 belongs to a
    // background alone and is dropped when nothing changed.
    const struct
    {
        const char *what;
        const char *layout;
        int lastMode; // what the background did (-1: put in)
        bool refused;
        const char *step;
    } cases[] = {
        {"another layout, background put in", "B", -1, false, "undo 0 added"},
        {"another layout, its background already shown", "B", 0, false, "undo 0 added"},
        {"another layout, the own background kept", "B", 0, true, "undo 0 added"},
        {"the page's own layout, background already shown", "A", 0, false, "undo 2 dropped"},
    };
    for (const auto &c : cases) {
        ChoiceStep step;
        step.editor.backgroundLastMode = c.lastMode;
        step.editor.backgroundRefused = c.refused;
        const TPluginProjektPageLayout &chosen = *step.definition.FindPageLayout(QString::fromLatin1(c.layout));
        // The two expectations work as a pair: the first fails if a refusal raises nothing, the
        // second if an abort comes without a refusal. In the refused row the exception leaves
        // ApplyBackground, and the step for the layout must have been added all the same.
        try {
            step.controller.ApplyBackground(chosen, chosen.Backgrounds.front(), false);
            EXPECT_FALSE(c.refused) << c.what;
        } catch (const EAbort &) {
            EXPECT_TRUE(c.refused) << c.what;
        }
        // The pattern is tied to the start of the entry and the whole list is compared, so exactly
        // one undo entry may exist. A step that was both added and dropped would fail.
        EXPECT_EQ(step.editor.journal.filter(QRegularExpression("^undo")), QStringList{QString::fromLatin1(c.step)})
            << c.what;
    }
}

TEST(ChoiceController, RepeatingTheLastChoiceKeepsItAndChecksTheBackground)
{
    ChoiceStep step;
    const TPluginProjektPageLayout &b = *step.definition.FindPageLayout("B");
    step.controller.ApplyLayout(b, {}, TPagesOfInterest::poiCurrentPage, LayoutApplyFlags::FromList);
    step.editor.ShowPage(2);
    step.editor.journal.clear();
    // The spelling differs on purpose from the lower-case name used in the command test further
    // down: commands are found whatever the case of their letters.
    step.commands.ExecuteCommand("LAYOUTBACKGROUND.applyRecent");
    EXPECT_EQ(step.Changes(), QStringList{"change B pages 2 keep 1 sides "});
    EXPECT_EQ(step.controller.RecentlyUsed().Layout, &b);

    // A background alone, repeated on a page whose layout lacks it.
    step.controller.ApplyBackground(b, b.Backgrounds.front(), false); // page 2 has B now: background only
    ASSERT_TRUE(step.controller.RecentlyUsed().HasBackground());
    ASSERT_FALSE(step.controller.RecentlyUsed().HasLayout());
    // The held background belongs to "B", but this page has "A". Repeating a background alone must
    // not change the layout to make it fit, so the user gets a message and the page stays as it
    // is.
    step.editor.ShowPage(3); // layout A, which offers "bg-A" only
    CtlMessages messages;
    step.editor.journal.clear();
    step.controller.LayoutBackgroundRecentlyUsedClick();
    EXPECT_EQ(messages.texts, QStringList{"Der Hintergrund ist für das Layout auf dieser Seite nicht verfügbar."});
    EXPECT_TRUE(step.editor.journal.filter("background").isEmpty());
    EXPECT_EQ(step.controller.RecentlyUsed().Background, &b.Backgrounds.front());
    // The replay has to be closed on the refusing path too. While it is open the holder ignores
    // updates, so later choices would no longer be remembered.
    EXPECT_FALSE(step.controller.RecentlyUsed().Replaying);
}

TEST(ChoiceController, BordersKeepAnUndoStepOnlyOnTheCurrentPageAndPreviewOnTheSelectedPicture)
{
    ChoiceStep step;
    // The defaults matter here: an empty value and clNone, passed below, are replaced by "2" and
    // 0x00D7FF, which is why the journal reads "value 2 colour d7ff". The second call passes its
    // own value and colour, and those win.
    TImageBorder gold;
    gold.Id = "gold";
    gold.DefaultColor = 0x00D7FF;
    gold.Parameter.Name = "breite";
    gold.Parameter.DefaultValue = "2";
    // Without a selected picture a border for the picture does nothing.
    step.controller.ApplyBorder(gold, {}, clNone, TBorderTarget::btSelectedImage);
    EXPECT_TRUE(step.editor.journal.filter("border").isEmpty());

    // The cast is not checked at run time, so the first area of page 1 must be a picture. The page
    // keeps ownership; the pointer is good as long as that page stays in the editor.
    auto *picture = static_cast<TPluginProjektPageLayoutImageArea *>(step.editor.pages[1]->Areas.front().get());
    step.editor.selectedArea = picture;
    step.controller.ApplyBorder(gold, {}, clNone, TBorderTarget::btSelectedImage);
    // Target 2 reaches beyond the current page, so its undo step is dropped, while the step for
    // the selected picture alone, target 0, was added.
    step.controller.ApplyBorder(gold, "5", 0x0000FF, TBorderTarget::btRemainingPages);
    EXPECT_EQ(step.editor.journal.filter(QRegularExpression("border|undo")),
              (QStringList{"border gold value 2 colour d7ff target 0 area 1", "undo 4 added",
                           "border gold value 5 colour ff target 2 area 1", "undo 4 dropped"}));
    EXPECT_EQ(step.editor.selectedArea, picture) << "the picture is selected again";
    ASSERT_TRUE(step.controller.BorderRecentlyUsed().HasBorder());
    EXPECT_EQ(step.controller.BorderRecentlyUsed().ParameterValue, "5");

    // Hover: the picture shows the border at once, its own comes back after.
    picture->Border = TPluginProjektPageLayoutAreaBorder::CreateWithId("alt", 0x112233);
    // Each entry pairs an area with the border shown on it. Moving from one choice to the next
    // shows the new border, and null brings back the picture's own. "alt" as the last entry proves
    // that the original was remembered and not the border of the first preview.
    step.editor.shownBorders.clear();
    step.controller.BorderPreviewChange(0, &gold);
    step.controller.BorderPreviewChange(1, &gold);
    step.controller.BorderPreviewChange(2, nullptr);
    ASSERT_EQ(step.editor.shownBorders.size(), 3u);
    EXPECT_EQ(step.editor.shownBorders[0].second.Id, "gold");
    EXPECT_EQ(step.editor.shownBorders[0].second.Color, 0x00D7FF);
    EXPECT_EQ(step.editor.shownBorders[2].second.Id, "alt");
    EXPECT_EQ(step.controller.BorderPreview().PreviewedArea(), nullptr);

    // A background picture selected: no preview.
    picture->AreaType = TImageAreaType::iatBackground;
    step.editor.shownBorders.clear();
    step.controller.BorderPreviewChange(0, &gold);
    EXPECT_TRUE(step.editor.shownBorders.empty());
}

TEST(ChoiceController, CommandsFollowTheListsAndTheLastChoices)
{
    using namespace LayoutAuswahlCommands;
    ChoiceStep step;
    step.backgrounds->hide();
    step.userTemplates->hide();
    step.borders->hide();
    struct Case
    {
        const char *what;
        std::function<void(ChoiceStep &)> arrange;
        QStringList enabled;
    };
    // Next and previous need a visible layout list but no selection; applying needs both.
    // Repeating a choice depends on the held choice alone, so it stays enabled with the lists
    // hidden. The border commands come from the border list and its selected tile.
    const Case cases[] = {
        {"a layout selected", [](ChoiceStep &) {}, {ApplySelected, ApplyForRemainingPages, ApplyNext, ApplyPrevious}},
        {"no layout selected", [](ChoiceStep &s) { s.layouts->SelectTile(nullptr); }, {ApplyNext, ApplyPrevious}},
        {"the lists hidden", [](ChoiceStep &s) { s.layouts->hide(); }, {}},
        {"a last choice held",
         [](ChoiceStep &s) {
             s.layouts->hide();
             s.controller.CustomBackgroundApplied();
         },
         {ApplyRecent}},
        {"a border selected",
         [](ChoiceStep &s) {
             s.layouts->hide();
             s.borders->show();
             auto border = std::make_shared<TImageBorder>();
             border->Id = "b";
             border->Sets = QStringList{"x"};
             ScratchDir dir;
             border->BaseDirectory = dir.path() + "/";
             // Saving a picture does not create directories, so the folder named after the
             // border's id must exist first. The set "x" has to match the one passed to Fill
             // below.
             QDir().mkpath(dir.file("b"));
             ChoicesPicture(10, 10, Qt::black, Qt::black).save(dir.file("b/rahmen.png"));
             s.borders->Fill({border}, "x");
             s.borders->SelectTile(s.borders->Tile(0));
         },
         {BorderApplySelected, BorderApplyForCurrentPage, BorderApplyForRemainingPages}},
    };
    for (const Case &c : cases) {
        // A new step for each row, so that no selection or last choice carries over. The other
        // three lists are hidden because a visible list could enable commands of its own; a row
        // that needs one shows it itself.
        ChoiceStep s;
        s.backgrounds->hide();
        s.userTemplates->hide();
        s.borders->hide();
        c.arrange(s);
        const QMap<QString, bool> states = TFraPluginKonfigurationLayoutCommandController::EnabledStates(
            {&s.controller.RecentlyUsed(), &s.controller.BorderRecentlyUsed(), s.layouts, s.backgrounds,
             s.userTemplates, s.borders});
        QStringList enabled;
        for (auto it = states.cbegin(); it != states.cend(); ++it)
            if (it.value())
                enabled << it.key();
        QStringList expected = c.enabled;
        // The rows list the commands in reading order, the map gives them in key order. Sorting
        // both makes the comparison one of content, so an extra enabled command fails as well as a
        // missing one.
        expected.sort();
        enabled.sort();
        EXPECT_EQ(enabled, expected) << c.what;
    }

    // A command's failure names the controller and the command.
    CtlMessages messages;
    // It must be a layout other than the page's own "A": that one would be passed by, OnChanged
    // would not run, and nothing would be thrown.
    step.layouts->SelectLayout("B", false);
    step.controller.OnChanged = [] { throw Exception("voll"); };
    try {
        step.commands.ExecuteCommand("layoutbackground.applyselected");
        ADD_FAILURE() << "no exception";
    } catch (const Exception &e) {
        // The message names the place and the command as it was typed; the inner text "voll" is
        // not part of it.
        EXPECT_EQ(e.Message(), "TFraPluginKonfigurationLayoutCommandController.CommandClick: layoutbackground.applyselected");
    }
}

TEST(ChoiceController, DoubleTapDragAndForAllFurtherPagesApplyFromTheList)
{
    ChoiceStep step;
    step.editor.journal.clear();
    // Double tap on "B": the current page.
    QTest::mouseDClick(step.layouts->Tile(1)->imgPreview, Qt::LeftButton);
    // Dragging "A" onto the page: the tile reaches the canvas's drop.
    step.layouts->lstImages->SetDragStarter([&](TImageListView *view, QWidget *tile) {
        step.editor.OnDrop(tile, 300, 200);
        view->PositionEndDrag(tile, nullptr, QPoint());
    });
    QWidget *picture = step.layouts->Tile(0)->imgPreview;
    QTest::mousePress(picture, Qt::LeftButton, {}, QPoint(10, 10));
    // Built by hand so that the left button counts as held during the move. The way from (10, 10)
    // to (60, 60) is well beyond Qt's usual drag distance. The event is sent and not posted, so
    // the drag starts within the call.
    QMouseEvent move(QEvent::MouseMove, QPointF(60, 60), picture->mapToGlobal(QPointF(60, 60)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(picture, &move);
    QTest::mouseRelease(picture, Qt::LeftButton, {}, QPoint(60, 60));
    // "Layout für alle weiteren Seiten auswählen" with the page's own layout "A".
    step.layouts->PreparePopup(picture->mapToGlobal(picture->rect().center()));
    step.layouts->mnuPopupSelectRemainingPages->trigger();
    EXPECT_EQ(step.Changes(), (QStringList{"change B pages 2 keep 1 sides ", "change A pages 2 keep 1 sides ",
                                           "change A pages 3 keep 1 sides "}));
    for (int i = 1; i < 6; ++i)
        EXPECT_EQ(step.editor.pages[static_cast<std::size_t>(i)]->Sides.front()->LayoutId, "A") << i;
}

TEST(ChoiceController, OwnTemplatesKeepTheStyleAndFollowTheList)
{
    ChoiceStep step;
    // The filter compares the product: "fb-a4" fits the step's project and "kal" does not. The
    // template's name is the last part of its directory, which need not exist for this test.
    TPluginProjektUserTemplate own;
    own.ProjectTemplate = "fb-a4";
    own.Directory = "/nirgends/vorlagen.usr/20260101100000";
    TPluginProjektUserTemplate foreign;
    foreign.ProjectTemplate = "kal";
    bool accept = true;
    step.controller.FilterUserTemplate(own, accept);
    EXPECT_TRUE(accept);
    // The flag still holds true from the first call, so the filter has to set it to false itself.
    step.controller.FilterUserTemplate(foreign, accept);
    EXPECT_FALSE(accept);

    step.styles.SelectStyle("S2");
    // Inserted onward and still kept as an undo step of kind 3, unlike a background or border sent
    // onward, whose step is dropped.
    step.controller.ApplyUserTemplate(own, true);
    EXPECT_EQ(step.editor.journal.filter(QRegularExpression("insert|undo")),
              (QStringList{"insert 20260101100000 onward 1", "undo 3 added"}));
    EXPECT_EQ(step.styles.GetSelectedStyle()->Id, "S2");
    ASSERT_TRUE(step.controller.RecentlyUsed().HasUserTemplate());
    EXPECT_EQ(step.controller.RecentlyUsed().UserTemplate->GetName(), "20260101100000");

    // A page made from an own template that the list offers selects "Eigene Vorlagen".
    step.userTemplates->SetUserTemplateDirectory("/nirgends/vorlagen.usr"); // nothing to read there
    step.userTemplates->Refresh();
    // The directory yields nothing, so the single tile can come only from this call. It also has
    // to outlast the Refresh that follows.
    step.controller.UserTemplateSaved(own);
    step.userTemplates->Refresh();
    ASSERT_EQ(step.userTemplates->TileCount(), 1);
    // The page's side names the template it came from by the template's name. As the list offers
    // that name, Refresh moves the style to "UT"; with the id cleared it goes by the page's layout
    // and reaches "S1", not the "S2" chosen earlier.
    step.editor.GetShownPageLayout()->Sides.front()->UserTemplateId = "20260101100000";
    step.controller.Refresh();
    EXPECT_EQ(step.styles.GetSelectedStyle()->Id, "UT");
    step.editor.GetShownPageLayout()->Sides.front()->UserTemplateId.clear();
    step.controller.Refresh();
    EXPECT_EQ(step.styles.GetSelectedStyle()->Id, "S1") << "the style of the page's layout";
}

TEST(ChoiceLastChoice, HoldsOneKindAndIgnoresUpdatesWhileReplaying)
{
    TPluginProjektPageLayout layout;
    TPluginProjektPageLayoutBackground background;
    TPluginProjektUserTemplate userTemplate;
    using RU = TFraPluginKonfigurationLayoutAuswahlRecentlyUsed;
    struct Step
    {
        const char *what;
        std::function<void(RU &)> act;
        bool layout, background, userTemplate, custom;
    };
    // One holder runs through the rows in order, so each row starts from what the one before left
    // behind. A background of the layout joins it, whereas a background alone pushes it out. The
    // row with the replay expects the own template from the row above it.
    const Step steps[] = {
        {"a layout", [&](RU &r) { r.Update(RU::KindLayout, &layout); }, true, false, false, false},
        {"its background", [&](RU &r) { r.Update(RU::KindBackgroundOfLayout, &background); }, true, true, false, false},
        {"a background alone", [&](RU &r) { r.Update(RU::KindBackground, &background); }, false, true, false, false},
        {"a custom background", [&](RU &r) { r.SetCustomBackground(true); }, false, false, false, true},
        {"an own template", [&](RU &r) { r.Update(RU::KindUserTemplate, &userTemplate); }, false, false, true, false},
        {"ignored while replaying",
         [&](RU &r) {
             r.BeginReplay();
             r.Update(RU::KindLayout, &layout);
             r.SetCustomBackground(true);
             r.EndReplay();
         },
         false, false, true, false},
        {"custom off keeps the rest", [&](RU &r) { r.SetCustomBackground(false); }, false, false, true, false},
        {"cleared", [&](RU &r) { r.Clear(); }, false, false, false, false},
    };
    RU holder;
    int changes = 0;
    holder.OnChange = [&] { ++changes; };
    for (const Step &s : steps) {
        s.act(holder);
        EXPECT_EQ(holder.HasLayout(), s.layout) << s.what;
        EXPECT_EQ(holder.HasBackground(), s.background) << s.what;
        EXPECT_EQ(holder.HasUserTemplate(), s.userTemplate) << s.what;
        EXPECT_EQ(holder.CustomBackground, s.custom) << s.what;
        EXPECT_EQ(holder.HasAny(), s.layout || s.background || s.userTemplate || s.custom) << s.what;
    }
    // Eight rows, less the one under replay, make 7. Switching the custom background off counts as
    // a change although it was already off by then.
    EXPECT_EQ(changes, 7) << "every change but the ignored ones";

    TFraPluginKonfigurationLayoutAuswahlBorderRecentlyUsed borders;
    TImageBorder border;
    border.Id = "gold";
    borders.Update(&border, "3", 0xFF);
    border.Id = "changed meanwhile";
    EXPECT_EQ(borders.Border->Id, "gold") << "a copy of its own";
    // Clearing drops the border alone. The value and colour stay readable, so HasBorder is what
    // tells whether there is a choice to repeat.
    borders.Clear();
    EXPECT_FALSE(borders.HasBorder());
    EXPECT_EQ(borders.ParameterValue, "3");
    EXPECT_EQ(borders.Color, 0xFF);
}

} // namespace pelvaro::test

namespace pelvaro::test {

TEST(ChoiceController, ANewProjectGetsTheDefaultLayoutsWithoutUndoOrLastChoice)
{
    ChoiceStep step(4, 0);
    step.definition.DefaultLayout.AnyPageId = "B";
    step.definition.DefaultLayout.FirstPageId = "A";
    step.editor.journal.clear();
    // The order is the point: "B" first goes to the whole project, then "A" to the current page,
    // which is page 0. The other way round, "B" would overwrite the first page. The shown page
    // must therefore be the first one.
    step.controller.InitializeNewProject();
    EXPECT_EQ(step.Changes(),
              (QStringList{"change B pages 1 keep 0 sides single", "change A pages 2 keep 0 sides single"}));
    EXPECT_EQ(step.editor.journal.filter("undo"), QStringList());
    EXPECT_FALSE(step.controller.RecentlyUsed().HasAny());
    EXPECT_EQ(step.layouts->GetSelectedLayout()->Id, "A");

    // A first-page layout the style does not offer: the first tile stays selected.
    ChoiceStep other(4, 0);
    // Neither default can be used: one id is unknown, the other belongs to style "S2". "A", the
    // first tile of the current style, goes to the whole project instead, and no second change
    // follows for the first page.
    other.definition.DefaultLayout.AnyPageId = "nicht da";
    other.definition.DefaultLayout.FirstPageId = "C";
    other.editor.journal.clear();
    other.controller.InitializeNewProject();
    EXPECT_EQ(other.Changes(), (QStringList{"change A pages 1 keep 0 sides single"}));
    EXPECT_EQ(other.layouts->GetSelectedLayout()->Id, "A");
}

TEST(ChoiceController, TilesDroppedOnThePageApplyWhatTheyCarry)
{
    ChoiceStep step;
    // Backgrounds of "B", own templates and borders in their lists.
    step.backgrounds->Fill(*step.definition.FindPageLayout("B"));
    TPluginProjektUserTemplate own;
    own.ProjectTemplate = "fb-a4";
    own.Directory = "/nirgends/vorlagen.usr/20260101100000";
    step.userTemplates->SetUserTemplateDirectory("/nirgends/vorlagen.usr");
    step.userTemplates->Refresh();
    // Added after the refresh of a directory with nothing to read, so this template is the list's
    // one tile and the last-tile lookup below finds it.
    step.userTemplates->AddTemplate(own);
    step.userTemplates->Refresh();
    ScratchDir dir;
    auto border = std::make_shared<TImageBorder>();
    border->Id = "gold";
    border->Sets = QStringList{"x"};
    border->BaseDirectory = dir.path() + "/";
    QDir().mkpath(dir.file("gold"));
    ChoicesPicture(10, 10, Qt::black, Qt::black).save(dir.file("gold/rahmen.png"));
    step.borders->Fill({border}, "x");
    // A dropped border goes to the selected picture. Without a selection it would do nothing, and
    // the border row would find no entry.
    step.editor.selectedArea =
        static_cast<TPluginProjektPageLayoutImageArea *>(step.editor.pages[1]->Areas.front().get());

    struct Case
    {
        const char *what;
        TFraPluginPageLayoutAuswahlLstBase *list;
        const char *expected;
    };
    // The rows share one step, so the page has "B" once the first drop is done, and the background
    // fits without another layout change. The border has no default value, hence the empty value
    // and the two spaces in its entry.
    const Case cases[] = {
        {"a layout", step.layouts, "change B pages 2 keep 1 sides "},
        {"a background", step.backgrounds, "background B/bg-B mode 1"},
        {"an own template", step.userTemplates, "insert 20260101100000 onward 0"},
        {"a border", step.borders, "border gold value  colour 1fffffff target 0 area 1"},
    };
    for (const Case &c : cases) {
        ASSERT_GT(c.list->TileCount(), 0) << c.what;
        step.editor.journal.clear();
        // The last tile is taken because of the layouts: with two tiles it is "B", while the
        // first, "A", is the page's own and would be passed by. The journal is cleared before each
        // drop, so an entry from an earlier row cannot satisfy the check.
        step.editor.OnDrop(c.list->Tile(c.list->TileCount() - 1), 100, 100);
        EXPECT_TRUE(step.editor.journal.contains(c.expected)) << c.what << ": " << step.editor.journal.join(" / ").toStdString();
    }
    // Anything else dropped is no choice.
    step.editor.journal.clear();
    // A plain widget that is not a tile of these lists. The whole journal must stay empty, so not
    // even a page load or a dropped undo step is allowed.
    QWidget stranger;
    step.editor.OnDrop(&stranger, 1, 1);
    EXPECT_TRUE(step.editor.journal.isEmpty());
}

} // namespace pelvaro::test
