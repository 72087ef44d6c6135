// The design step's frame on the photo book's staged skin: a double-sided book
// of spreads, leafing with the skin buttons and Page Down, the page count
// (the next larger product at the end, pages into spreads, the back cover kept),
// skin variables and button states, the expert mode, leaving the step and the
// commands handed to the units around it.

#include "designstepfixture.h"
#include "plugin/common/gui/konfiguration/ufrapluginkonfiguration.h"
#include "plugin/common/gui/konfiguration/ufrapluginkonfigurationexplorercommandcontroller.h"
#include "plugin/common/gui/konfiguration/ufrapluginkonfigurationexplorercontroller.h"
#include "plugin/common/gui/konfiguration/ufrapluginkonfigurationpreview.h"
#include "plugin/common/gui/autofill/ufrmpluginautofilldlg.h"
#include "plugin/common/gui/backgrounds/ufrmpluginbackgroundcustomizedlg.h"
#include "plugin/common/gui/backgrounds/ufrmpluginkonfigurationbackgroundincompatibledlg.h"
#include "plugin/common/gui/borders/ufrapluginbordercustomizeauswahllst.h"
#include "plugin/common/gui/borders/ufrmpluginbordercustomizedlg.h"
#include "plugin/common/borders/uimageborderrepository.h"
#include "system/files/uziparchive.h"
#include "system/uexception.h"
#include "system/uexceptionhandler.h"
#include "system/uplatform.h"
#include "system/utimerservice.h"
#include "plugin/common/gui/layouteditor/ufralayouteditor.h"
#include "plugin/common/gui/layouteditor/ufrapluginkonfigurationlayouteditorcontroller.h"
#include "plugin/common/gui/layouteditor/ufralayouteditormenucontroller.h"
#include "plugin/common/gui/layouteditor/upluginlayoutarea.h"
#include "plugin/common/gui/layouteditor/upluginimagearea.h"
#include "plugin/common/gui/konfiguration/ufrapluginkonfigurationexplorercontroller.h"
#include "system/platform/udrivemap.h"
#include "plugin/common/gui/konfiguration/ufrapluginpagelayoutauswahllst.h"
#include "plugin/common/gui/konfiguration/ufrapluginpagelayoutauswahllstbase.h"
#include "plugin/common/gui/ufraimagepreview.h"
#include "gui/explorer/uexplorerfilelist.h"
#include "gui/explorer/uexplorerfilemodel.h"
#include "system/platform/udrivemap.h"
#include "gui/explorer/uexplorerfoldertree.h"
#include "gui/skin/uskinguipaintbox.h"
#include "gui/skin/upressguard.h"
#include "plugin/common/gui/ufrapluginkonfigurationpagelst.h"
#include "plugin/common/model/upluginexplorerselectedfiles.h"
#include "business/catalogue/uartikelrepository.h"
#include "business/settings/upluginsusersettings.h"
#include "business/settings/uusersettings.h"
#include "gui/skin/skindriver.h"
#include "gui/skin/windowlook.h"
#include "gui/skin/ukiosklook.h"
#include "gui/skin/uskincommand.h"
#include "gui/skin/uskincontroller.h"
#include "gui/skin/uskinguicontrols.h"
#include "gui/skin/uskinlayout.h"
#include "gui/skin/uskintabcontrol.h"
#include "gui/umessagedlg.h"
#include "plugin/common/engine/upluginapplicationsettings.h"
#include "plugin/common/engine/upluginkonfigurationwizarddata.h"
#include "plugin/common/model/upluginkatalogsettings.h"
#include "plugin/common/model/upluginprojektdefinition.h"
#include "plugin/common/model/upluginprojektpagelayout.h"
#include "plugin/common/model/upluginprojektpagelayoutarea.h"
#include "plugin/common/model/upluginproduktkategorie.h"
#include "system/platform/uscreenresolution.h"
#include "plugin/common/engine/pluginenginesupport.h"
#include "plugin/common/gui/pricemaster.h"

#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QMenu>
#include <QPointingDevice>
#include <QMimeData>
#include <QUrl>
#include <QTemporaryDir>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QScrollBar>
#include <QScreen>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QListWidget>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTest>
#include "system/uexceptionhandler.h"
#include <gtest/gtest.h>

namespace tst_designstep {

using namespace pelvaro;
using pelvaro::test::TSkinDriver;

// Open(24) starts with 24 pages. A spread has two sides, and the outer side of the first and of
// the last spread is blank, so n spreads carry 2n - 2 pages: 13 spreads have 26 sides and carry 24
// pages. The counts in the tests below follow from this, such as 14 spreads for 26 pages and 21
// for 40.
TEST_F(DesignStep, ANewBookOpensWithItsSpreadsOnTheSkinAndTheFirstShown)
{
    Open(24);
    EXPECT_EQ(frame->SkinFile, QStringLiteral("layout_konfiguration.xml"));
    EXPECT_EQ(frame->LayoutCount(), 13) << "24 pages are 13 spreads";
    EXPECT_EQ(frame->FraPageLst->PageCount(), 13);
    EXPECT_EQ(frame->ShownPage(), 0);
    ASSERT_NE(frame->GetActiveLayoutEditor(), nullptr);
    EXPECT_TRUE(frame->GetActiveLayoutEditor()->IsVisible());
    EXPECT_EQ(frame->GetActiveLayoutEditor()->GetBoundsRect(), frame->pnlLayoutEditor->geometry())
        << "the canvas lies where the skin puts the editor's panel";
    // The comparison before this one would also hold for two empty rectangles, so the panel is
    // required to have an area of its own.
    EXPECT_FALSE(frame->pnlLayoutEditor->geometry().isEmpty());
    // Spreads: the first one's left and the last one's right side are blank.
    const auto &pages = frame->WorkspacePages();
    EXPECT_EQ(pages.front()->GetSided(), TPluginProjektPageLayoutSideMode::smDouble);
    EXPECT_FALSE(pages.front()->GetSide(TPluginProjektPageLayoutSideType::stLeft)->Enabled);
    EXPECT_TRUE(pages.front()->GetSide(TPluginProjektPageLayoutSideType::stRight)->Enabled);
    EXPECT_FALSE(pages.back()->GetSide(TPluginProjektPageLayoutSideType::stRight)->Enabled);
    EXPECT_TRUE(QFileInfo(project->PreviewFilename).isFile()) << "the project's picture";
    EXPECT_EQ(frame->cbxSeitenanzahl->currentText(), QStringLiteral("24 Seiten"));
    // Every button of the step is on the skin, and the skin's two tab controls.
    for (const char *name :
         {"btnExplorerShowUsedFiles", "btnPrevious", "btnNext", "btnPageNext", "btnPagePrevious", "btnBackgroundCustom",
          "btnPageCopy", "btnPageInsert", "btnPreviewFullscreen", "btnBorderCustom", "btnPreview", "btnAutofill",
          "btnLayoutEditorUndo", "btnLayoutEditorAdvanced", "btnCancel"}) {
        // The rectangle has to lie whole inside the step, so one edge sticking out is enough to
        // fail. The name goes into each message because a failure inside the loop would otherwise
        // not tell which button it was about.
        const TSkinGuiControl *c = driver->Find(QString::fromLatin1(name));
        ASSERT_NE(c, nullptr) << name;
        EXPECT_TRUE(frame->rect().contains(c->GetBoundsRect())) << name;
    }
    TSkinController *skin = frame->SkinController();
    ASSERT_NE(skin->GetTabControl(QStringLiteral("tabLayout"), true), nullptr);
    // Brings up each named state in turn and reads the name back, so a state that is accepted but
    // not taken shows up too. An exception is caught per state and reported with tab and id, and
    // the remaining states are still tried.
    const auto states = [skin](const char *tab, std::initializer_list<const char *> ids) {
        ISkinTabControl *control = skin->GetTabControl(QString::fromLatin1(tab), false);
        for (const char *id : ids) {
            EXPECT_NO_THROW(control->ActivateState(QString::fromLatin1(id))) << tab << " " << id;
            EXPECT_EQ(control->GetActiveStateName(), QString::fromLatin1(id));
        }
    };
    // The state named last is the one the tab is left in, so "layout" and, for the files, "folder"
    // stay active after these two calls.
    states("tabLayout", {"layoutUser", "background", "border", "layout"});
    states("tabFiles", {"file", "folder"});
}

TEST_F(DesignStep, TheSortButtonsOfTheSkinHaveTheirFourStates)
{
    Open(24);
    for (const char *name : {"btnSortName", "btnSortDatum", "btnSortAufnahme"}) {
        // Find() hands back a general control. The cast gives null both when the name is missing
        // and when the control is no button, so the check after it covers the two cases at once.
        auto *button = dynamic_cast<TSkinGuiButton *>(driver->Find(QString::fromLatin1(name)));
        ASSERT_NE(button, nullptr) << name;
        for (const char *state : {"ascendingActive", "descendingActive", "ascendingInactive", "descendingInactive"})
            EXPECT_TRUE(button->HasCustomStateImage(TSkinGuiButtonStateTyp::bsCustom, QString::fromLatin1(state)))
                << name << " " << state;
    }
}

// Leafs forwards by button, back by key and to the end through the fixture, and compares the two
// page buttons with the position: on spread 0 there is nothing before, on the last spread nothing
// after, in between both are usable.
TEST_F(DesignStep, ThePageButtonsFollowThePageShown)
{
    Open(24);
    EXPECT_EQ(driver->ButtonState(QStringLiteral("btnPagePrevious")), QStringLiteral("disabled"));
    EXPECT_EQ(driver->ButtonState(QStringLiteral("btnPageNext")), QStringLiteral("normal"));
    ASSERT_TRUE(driver->Press(QStringLiteral("btnPageNext")));
    EXPECT_EQ(frame->ShownPage(), 1);
    EXPECT_EQ(frame->FraPageLst->GetSelectedIndex(), 1) << "the strip follows";
    // The pointer is taken off the button just pressed before any state is read. The other tests
    // keep the same order after a press.
    driver->MoveAway();
    EXPECT_EQ(driver->ButtonState(QStringLiteral("btnPagePrevious")), QStringLiteral("normal"));
    // Starts as false, so the true expected afterwards can only have been set by HandleShortCut()
    // through the reference.
    bool handled = false;
    frame->HandleShortCut(Qt::Key_PageUp, handled);
    EXPECT_TRUE(handled);
    EXPECT_EQ(frame->ShownPage(), 0);
    GoToLastPage();
    driver->MoveAway();
    EXPECT_EQ(driver->ButtonState(QStringLiteral("btnPageNext")), QStringLiteral("disabled"));
    // A tap on a thumbnail of the strip shows its page.
    frame->FraPageLst->SelectPage(4);
    // Selecting a tile and showing its page are two steps. SelectPage() marks the tile in the
    // strip, and this call lets the step take the strip's selection over, so both are needed to
    // reach spread 4.
    frame->ShowSelectedPage();
    EXPECT_EQ(frame->ShownPage(), 4);
    EXPECT_EQ(driver->ButtonState(QStringLiteral("btnBorderCustom")), QStringLiteral("hidden"))
        << "the category names no border set";
}

// Plays Page Down on the last spread for three situations. From 24 pages the answer Yes leads to
// the 26-page product and 13 + 1 = 14 spreads, No leaves 13. A book that already has 26 pages is
// at the largest product, so the customer is told about the limit and the prepared Yes adds
// nothing.
TEST_F(DesignStep, PageDownOnTheLastPageOffersTheNextLargerProduct)
{
    struct Case
    {
        int pages;
        int answer;
        const char *asked;
        int layoutsAfter;
    };
    const Case cases[] = {
        // 13 spreads are 24 pages, so the 26-page product is the next one.
        {24, mrYes, "Wollen Sie das Produkt auf 26 Seiten erweitern?", 14},
        {24, mrNo, "Wollen Sie das Produkt auf 26 Seiten erweitern?", 13},
        {26, mrYes,
         "Sie haben die maximale Seitenanzahl für dieses Produkt erreicht. Es können keine weiteren Seiten eingefügt "
         "werden.",
         14},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pages);
        // Each round starts from reset wizard data and a newly opened book, since the round before
        // may have left the book one spread longer.
        data.Reset();
        Open(c.pages);
        GoToLastPage();
        // Emptied after the way to the last page, so that the list compared below holds just what
        // Page Down itself brought up.
        messages.clear();
        answer = c.answer;
        // Page Down only asks because the last spread is shown. On an earlier spread the same key
        // leafs on by one, as the test of the editor controller uses it.
        EXPECT_TRUE(PageDown());
        EXPECT_EQ(messages, QStringList{QString::fromUtf8(c.asked)});
        EXPECT_EQ(frame->LayoutCount(), c.layoutsAfter);
        EXPECT_EQ(frame->FraPageLst->PageCount(), c.layoutsAfter);
        EXPECT_FALSE(frame->WorkspacePages().back()->GetSide(TPluginProjektPageLayoutSideType::stRight)->Enabled)
            << "the back cover stays last";
    }
    // Looks at the book of the last round, which was opened with 26 pages, so the order of the
    // cases decides the text expected here.
    EXPECT_EQ(frame->cbxSeitenanzahl->currentText(), QStringLiteral("26 Seiten"));
}

TEST_F(DesignStep, AProductWithoutFixedCountsAddsPagesAtTheEnd)
{
    // Has to be switched off for the whole product list before Open(), so that the step meets
    // products without a fixed filling from its first moment on.
    for (auto &p : products)
        p->PageFilling = false;
    Open(24);
    GoToLastPage();
    // The hook answers in place of the page count dialog and is set on the class, not on the
    // frame. The answer counts spreads: 2 turns 13 into 15. It uses EXPECT because an ASSERT
    // returns without a value and would not compile in a lambda that yields an int.
    TFraPluginKonfiguration::AskPageCount = [](int preset) {
        EXPECT_EQ(preset, 1);
        return 2;
    };
    EXPECT_TRUE(PageDown());
    EXPECT_EQ(messages, QStringList{QStringLiteral("Wollen Sie neue Seiten hinzufügen?")});
    EXPECT_EQ(frame->LayoutCount(), 15);
    EXPECT_EQ(frame->FraPageLst->PageCount(), 15);
}

TEST_F(DesignStep, ThePageCountTurnsPagesIntoSpreadsAndKeepsTheBackCover)
{
    // A third, larger product of the same category. Without it 26 pages would be the most the book
    // can grow to, and the step up to 40 pages in the table could not be taken.
    products.push_back(std::make_unique<TPluginProdukt>());
    products.back()->Category = category.Id;
    products.back()->ArtikelNr = QStringLiteral("351");
    products.back()->Pages = 40;
    Open(24);
    // Remembers which object is the back cover. The comparison in the loop is by address, so a
    // removed and newly made last spread would be noticed even if it looked the same.
    TPluginProjektPageLayout *backCover = frame->WorkspacePages().back().get();
    struct Case
    {
        int pages;
        bool changed;
        int layouts;
        const char *message; // "" for none
    };
    // 25 pages do not fill whole spreads and are raised to 26, which makes 14. 40 pages make 40 /
    // 2 + 1 = 21. Asking for 24 a second time changes nothing and says nothing, while 20 lies
    // under the smallest product and is refused with a message. Each case starts from the count
    // the one before it left, so the order is part of the test.
    const Case cases[] = {
        {25, true, 14, ""},
        {24, true, 13, ""},
        {40, true, 21, ""},
        {24, true, 13, ""},
        {24, false, 13, ""},
        {20, false, 13, "Die minimale Seitenanzahl für das Produkt beträgt 24."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pages);
        messages.clear();
        // Stays false if ChangePageCount() ends in an EAbort instead of returning, so a refusal by
        // exception and a refusal by return value both count as "not changed" in the comparison
        // below.
        bool changed = false;
        try {
            changed = frame->ChangePageCount(c.pages);
        } catch (const EAbort &) {
        }
        EXPECT_EQ(changed, c.changed);
        EXPECT_EQ(frame->LayoutCount(), c.layouts);
        EXPECT_EQ(frame->FraPageLst->PageCount(), c.layouts);
        EXPECT_EQ(messages, *c.message ? QStringList{QString::fromUtf8(c.message)} : QStringList());
        EXPECT_EQ(frame->WorkspacePages().back().get(), backCover) << "the back cover is never removed";
        // The back cover keeps its object but not its number: with 14 spreads it is page 14, with
        // 13 it is page 13 again. Spreads come and go in front of it, and it has to be renumbered
        // each time.
        EXPECT_EQ(frame->WorkspacePages().back()->PageNumber, c.layouts);
    }
}

// 26 pages are spreads 0 to 13. Going down to 24 pages takes out spread 12 and keeps 13, the back
// cover, so content is placed on just the spread that would be lost.
TEST_F(DesignStep, RemovingADesignedPageAsksOnceAndNoKeepsAll)
{
    Open(26);
    // A picture on spread 12, which a reduction to 24 pages removes.
    auto *area = dynamic_cast<TPluginProjektPageLayoutImageArea *>(frame->WorkspacePages()[12]->Areas.front().get());
    ASSERT_NE(area, nullptr);
    area->FileName = QStringLiteral("bild.jpg");
    // Confirms that a file name alone makes the spread count as designed. If it did not, no
    // question would come up and the test would say nothing about the answer No.
    ASSERT_TRUE(frame->WorkspacePages()[12]->HasContent());
    answer = mrNo;
    // With No the call reports that nothing was changed and all 14 spreads stay. The list then
    // holds one entry, which shows that the customer was asked a single time.
    EXPECT_FALSE(frame->ChangePageCount(24));
    EXPECT_EQ(messages, QStringList{QStringLiteral(
                            "Mindestens eine der Seiten wurde bereits gestaltet. \r\nWollen Sie diese trotzdem löschen?")});
    EXPECT_EQ(frame->LayoutCount(), 14);
    // The content is still on the spread after the refusal, so the same request now runs through
    // the question again and the prepared Yes lets the spread go.
    answer = mrYes;
    EXPECT_TRUE(frame->ChangePageCount(24));
    EXPECT_EQ(frame->LayoutCount(), 13);
}

// Compares variables that the skin's conditions can read. PAGESMAX is 26, the count of the largest
// product, although the book was opened with 24 pages. GRUPPENPOS is "last" for a book that is no
// part of a set, and the test of the set expects "first" for its opening part.
TEST_F(DesignStep, SkinVariablesTellTheSkinAboutTheProject)
{
    Open(24);
    struct Case
    {
        const char *name;
        const char *value;
    };
    const Case cases[] = {
        {"PLUGINID", ""}, {"GRUPPE", "buch"}, {"EXPERTMODE", "off"}, {"PAGESMAX", "26"},
        {"GRUPPENPOS", "last"}, {"PAGES", "(none)"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Variable(QString::fromLatin1(c.name)), QString::fromLatin1(c.value)) << c.name;
    // The canvas class answers without an editor object, so its copy is compared as a whole with
    // the one of the skin controller. If the two drifted apart, the overlay elements and the skin
    // would judge the same condition differently.
    EXPECT_EQ(TFraLayoutEditor::GetSkinVariables(), frame->SkinController()->Variables)
        << "the overlay elements' conditions see the same";
}

// Follows one switch through its three places: the user's settings, the canvas and the skin's
// button. The expert mode goes on, the single switches are changed inside it, then it goes off
// again.
TEST_F(DesignStep, TheExpertModeAndItsSwitchesReachTheCanvasAndTheUserSettings)
{
    Open(24);
    // A reference to the settings themselves, taken once. Each press below changes the same
    // object, so the values read after it are the current ones and need no second call.
    TPluginsUserSettingsAdvancedMode &mode = TFraPluginKonfiguration::GetAdvancedModeSettings();
    TFraLayoutEditor *editor = frame->GetActiveLayoutEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(driver->ButtonState(QStringLiteral("btnRasterDisplay")), QStringLiteral("hidden"))
        << "the switches show in expert mode only";
    ASSERT_TRUE(driver->Press(QStringLiteral("btnLayoutEditorAdvanced")));
    EXPECT_TRUE(mode.Active);
    EXPECT_TRUE(editor->AdvancedMode());
    EXPECT_TRUE(editor->RasterSettings.DisplayRaster);
    EXPECT_TRUE(editor->RasterSettings.AlignToRaster);
    EXPECT_EQ(Variable(QStringLiteral("EXPERTMODE")), QStringLiteral("on"));
    driver->MoveAway();
    EXPECT_EQ(driver->ButtonState(QStringLiteral("btnLayoutEditorAdvanced")), QStringLiteral("checked"));
    EXPECT_NE(driver->ButtonState(QStringLiteral("btnRasterDisplay")), QStringLiteral("hidden"));

    // The grid switches were on when the expert mode started, so one press turns each of them off,
    // while the area separation goes from off to on. Setting and canvas are compared after each
    // press, so a switch that reaches just one of the two is noticed.
    ASSERT_TRUE(driver->Press(QStringLiteral("btnRasterDisplay")));
    EXPECT_FALSE(mode.GridVisible);
    EXPECT_FALSE(editor->RasterSettings.DisplayRaster);
    ASSERT_TRUE(driver->Press(QStringLiteral("btnRasterAlign")));
    EXPECT_FALSE(mode.GridActive);
    EXPECT_FALSE(editor->RasterSettings.AlignToRaster);
    ASSERT_TRUE(driver->Press(QStringLiteral("btnImageAreaSeparation")));
    EXPECT_TRUE(mode.ImageAreaSeparation);
    EXPECT_TRUE(editor->AdvancedModeSettings.ImageAreaSeparation);

    // Leaving the expert mode resets what the canvas does, not what the user has chosen: Active
    // falls back to false while ImageAreaSeparation stays true in the settings.
    ASSERT_TRUE(driver->Press(QStringLiteral("btnLayoutEditorAdvanced")));
    EXPECT_FALSE(mode.Active);
    EXPECT_FALSE(editor->AdvancedMode());
    EXPECT_FALSE(editor->RasterSettings.DisplayRaster);
    EXPECT_TRUE(mode.ImageAreaSeparation) << "the switches are kept for the next time";
    EXPECT_EQ(Variable(QStringLiteral("EXPERTMODE")), QStringLiteral("off"));
}

// The step works on its own workspace of pages. Going back calls the handler without writing the
// workspace into the project, going on writes it first. The same frame is used for both presses,
// so the change survives the way back and arrives with the way forwards.
TEST_F(DesignStep, LeavingForwardsCopiesTheWorkspaceBackAndGoingBackDoesNot)
{
    Open(24);
    // A change on the page shown: going back keeps it out of the project.
    frame->ShowPage(-1);
    // Changed while no spread is shown. ShowPage(0) then loads the spread with the new name,
    // instead of the canvas holding the spread as it was before the change.
    frame->WorkspacePages()[0]->Name = QStringLiteral("geändert");
    frame->ShowPage(0);
    ASSERT_TRUE(driver->Press(QStringLiteral("btnPrevious")));
    EXPECT_EQ(previouses, 1);
    // The project already holds 13 spreads from being set up as new, so the count alone does not
    // tell whether anything was copied. The empty name of the first one does: the changed name has
    // stayed in the workspace.
    ASSERT_EQ(project->PageLayouts.size(), 13u) << "a new project holds its first pages";
    EXPECT_EQ(project->PageLayouts.front()->Name, QString());
    EXPECT_FALSE(TPluginApplicationSettings::Instance().IsUserInputBlocked()) << "input is given back";
    ASSERT_TRUE(driver->Press(QStringLiteral("btnNext")));
    EXPECT_EQ(nexts, 1);
    ASSERT_EQ(project->PageLayouts.size(), 13u);
    // The id shows that the layout of the template came along with the copied spread, not just the
    // name that was changed here.
    EXPECT_EQ(project->PageLayouts.front()->Id, QStringLiteral("e1"));
    EXPECT_EQ(project->PageLayouts.front()->Name, QStringLiteral("geändert")) << "leaving forwards takes the change";
    EXPECT_EQ(project->Definition().Id, QStringLiteral("buch"));
    EXPECT_TRUE(project->IsInitialized());
}

// Replaces the commands by small functions that note their call, presses the skin buttons and
// compares the notes. Order and arguments count: the copied spread is number 0, and the preview
// gets one caption for each of the 13 spreads.
TEST_F(DesignStep, CommandsOfOtherUnitsAreHandedOnWithTheStep)
{
    Open(24);
    QStringList calls;
    // The functions below keep references to local variables of this test, so the buttons that
    // reach them have to be pressed before the test body ends.
    TFraPluginKonfigurationServices &s = frame->Services;
    s.CopyPage = [&](TFraPluginKonfiguration &f) { calls << QStringLiteral("copy %1").arg(f.ShownPage()); };
    s.PastePage = [&](TFraPluginKonfiguration &) { calls << QStringLiteral("paste"); };
    s.ShowFullscreenPreview = [&](TFraPluginKonfiguration &, const QStringList &captions) {
        calls << QStringLiteral("preview %1").arg(captions.size());
    };
    s.Autofill = [&](TFraPluginKonfiguration &) {
        calls << QStringLiteral("autofill");
        return true;
    };
    // Takes the place of the explorer's state. One function reads it and the other sets it, so
    // pressing the button twice has to bring it back to false, and the button's look has to follow
    // what the reading function says.
    bool hiding = false;
    s.IsHidingUsedFiles = [&] { return hiding; };
    s.SetHideUsedFiles = [&](bool hide) { hiding = hide; };
    // The file tab is brought up before the loop presses the explorer's button for the used files.
    frame->SkinController()->GetTabControl(QStringLiteral("tabFiles"), false)->ActivateState(QStringLiteral("file"));
    for (const char *button : {"btnPageCopy", "btnPageInsert", "btnPreviewFullscreen", "btnAutofill",
                               "btnExplorerShowUsedFiles"})
        ASSERT_TRUE(driver->Press(QString::fromLatin1(button))) << button;
    EXPECT_EQ(calls, (QStringList{QStringLiteral("copy 0"), QStringLiteral("paste"), QStringLiteral("preview 13"),
                                  QStringLiteral("autofill")}));
    EXPECT_TRUE(hiding);
    driver->MoveAway();
    EXPECT_EQ(driver->ButtonState(QStringLiteral("btnExplorerShowUsedFiles")), QStringLiteral("normal"));
    ASSERT_TRUE(driver->Press(QStringLiteral("btnExplorerShowUsedFiles")));
    EXPECT_FALSE(hiding);
    driver->MoveAway();
    EXPECT_EQ(driver->ButtonState(QStringLiteral("btnExplorerShowUsedFiles")), QStringLiteral("checked"))
        << "pressed while the used files are shown";

    // A failing autofill is told to the customer; the step stays.
    s.Autofill = [](TFraPluginKonfiguration &) -> bool { throw Exception(QStringLiteral("kaputt")); };
    // The press still counts as done although the service throws, so the exception is caught
    // inside the step. What is kept for the customer is the general sentence about autofill, not
    // the inner text "kaputt".
    ASSERT_TRUE(driver->Press(QStringLiteral("btnAutofill")));
    EXPECT_EQ(TPluginApplicationSettings::Instance().LastExceptionMessage,
              QStringLiteral("Es ist ein Fehler beim Autofill aufgetreten."));
    EXPECT_EQ(frame->LayoutCount(), 13);
}

// Undo is offered for a change of the shown spread and not for one that went over several. After
// each change the undo button has to be "normal" or "disabled" accordingly, and where it can be
// pressed it has to bring back the spread as it was.
TEST_F(DesignStep, ABackgroundOrBorderOfTheShownPageOnlyCanBeUndone)
{
    struct Case
    {
        const char *button;
        bool currentPageOnly;
    };
    const Case cases[] = {
        {"btnBackgroundCustom", true},
        {"btnBackgroundCustom", false},
        {"btnBorderCustom", true},
        {"btnBorderCustom", false},
    };
    // Set before Open(), because without a border set in the category the border button is hidden
    // and could not be pressed.
    category.BorderSet = QStringLiteral("klassisch");
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.button) + (c.currentPageOnly ? " page" : " pages"));
        Open(24);
        // One function serves both commands. It renames the shown spread and tells whether the
        // change was for this spread only. For the border that is the result itself, for the
        // background it is passed on through the reference while the result says that something
        // was changed.
        const auto change = [&c](TFraPluginKonfiguration &f) {
            f.WorkspacePages()[std::size_t(f.ShownPage())]->Name = QStringLiteral("geändert");
            return c.currentPageOnly;
        };
        frame->Services.ChangeCustomBackground = [&](TFraPluginKonfiguration &f, bool showDialog, bool, const QString &,
                                                     bool, bool &currentPageOnly) {
            EXPECT_TRUE(showDialog) << "no file: the dialog asks";
            currentPageOnly = change(f);
            return true;
        };
        frame->Services.ChangeBorder = change;
        ASSERT_TRUE(driver->Press(QString::fromLatin1(c.button)));
        EXPECT_EQ(frame->WorkspacePages()[0]->Name, QStringLiteral("geändert"));
        driver->MoveAway();
        EXPECT_EQ(driver->ButtonState(QStringLiteral("btnLayoutEditorUndo")),
                  c.currentPageOnly ? QStringLiteral("normal") : QStringLiteral("disabled"));
        if (c.currentPageOnly) {
            // The service wrote straight into the workspace page, so the empty name can only
            // return if the step had kept the page before it called the service.
            ASSERT_TRUE(driver->Press(QStringLiteral("btnLayoutEditorUndo")));
            EXPECT_EQ(frame->WorkspacePages()[0]->Name, QString()) << "the page as it was";
        }
    }
}

// The drag is played with the events Qt would send to the paint box: enter, move, drop. The added
// image is reported back under a new file name, and the list of used files has to know the picture
// by that name and by its source.
TEST_F(DesignStep, APictureFileDroppedOnThePageIsPlacedWhereItFell)
{
    Open(24);
    QStringList placed;
    QPoint where;
    frame->Services.AddImage = [&](TFraPluginKonfiguration &, const QString &file, QPoint point) {
        placed << file;
        where = point;
        return QStringLiteral("KAL_00000.jpg");
    };
    // The stand-in places nothing on the page: the browser would forget the copy at once.
    frame->Services.RemoveUnusedFiles = nullptr;
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(QStringLiteral("/media/karte/a.jpg")),
                  QUrl::fromLocalFile(QStringLiteral("/media/karte/b.jpg"))});
    QWidget *box = driver->PaintBoxWidget();
    // Both points of the test are measured from this rectangle. The events carry paint box
    // coordinates, the service expects canvas coordinates: canvas corner plus (30, 40) has to
    // arrive as (30, 40).
    const QRect canvas = frame->GetActiveLayoutEditor()->GetBoundsRect();
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(box, &enter);
    // sendEvent() delivers at once, so the event already carries the step's decision when it comes
    // back and can be asked whether it was accepted.
    const auto drag = [&](QPoint at) {
        QDragMoveEvent move(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(box, &move);
        return move.isAccepted();
    };
    EXPECT_FALSE(drag(QPoint(5, 5))) << "outside the page nothing is taken";
    const QPoint inside = canvas.topLeft() + QPoint(30, 40);
    EXPECT_TRUE(drag(inside));
    QDropEvent drop(inside, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(box, &drop);
    // Two files are dragged, but one place on the page can take one picture, so b.jpg is left out
    // without a message.
    EXPECT_EQ(placed, QStringList{QStringLiteral("/media/karte/a.jpg")}) << "only the first file";
    EXPECT_EQ(where, QPoint(30, 40)) << "in the canvas's own coordinates";
    EXPECT_TRUE(frame->UsedFiles().ContainsFileName(QStringLiteral("KAL_00000.jpg")));
    EXPECT_TRUE(frame->UsedFiles().ContainsSourceFile(QStringLiteral("/media/karte/a.jpg")));
}

TEST_F(DesignStep, APictureTappedInTheBrowserGoesIntoTheAreaTappedNext)
{
    // The customer's card: the browser opens at its folder of pictures.
    const QString card = station.scratch() + QStringLiteral("/karte");
    QDir().mkpath(card + QStringLiteral("/DCIM/100CAM"));
    QImage picture(32, 24, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    ASSERT_TRUE(picture.save(card + QStringLiteral("/DCIM/100CAM/a.jpg"), "JPEG"));
    // Makes the folder drive E for the browser. The function gets its own copy of the path, and
    // the guard after it takes the source away again on each way out of the test, also when an
    // ASSERT returns early.
    TDriveMap::SetSource([card] { return std::vector<TDriveMapping>{{QChar('E'), card, TDriveKind::Card, {}}}; });
    const auto noDrives = qScopeGuard([] { TDriveMap::SetSource(nullptr); });
    Open(24);
    frame->Browser().SetBrowseDrive(QChar('E'));
    frame->Activate();
    frame->show();
    QApplication::processEvents();
    auto *files = qobject_cast<TExplorerFileList *>(frame->lstFiles);
    ASSERT_NE(files, nullptr);
    // Only the drive was named, and the browser has gone down to the folder that holds the
    // picture. The tap on the first thumbnail relies on this, since on the card's top level there
    // would be no picture at index 0.
    ASSERT_EQ(frame->Browser().GetCurrentPath(), card + QStringLiteral("/DCIM/100CAM"));
    ASSERT_TRUE(files->isVisibleTo(frame.get())) << "the pictures are shown";
    QStringList placed;
    QPoint where;
    frame->Services.AddImage = [&](TFraPluginKonfiguration &, const QString &file, QPoint point) {
        placed << file;
        where = point;
        return QStringLiteral("KAL_00000.jpg");
    };
    // The function above places nothing on the page, so the clean-up would drop the copy from the
    // used files before they are looked at in this test.
    frame->Services.RemoveUnusedFiles = nullptr;
    // Sends a press and a release to one widget. On release the pressed button is named as the
    // cause while no button is held any more, as Qt reports it. Both press guards are reset first,
    // otherwise taps following so quickly could be taken for a bounce and swallowed.
    const auto tap = [](QWidget *target, QPoint at) {
        // A finger, not a bounce right after the step came up.
        TPressGuard::Reset();
        TSkinGuiPaintbox::ResetLastPressTick();
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent e(type, at, target->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(target, &e);
        }
        QApplication::processEvents();
    };
    // The same place is tapped three times: before a picture is chosen, after it is chosen and
    // once more. Only the second tap may place anything, so the choice is needed for placing and
    // is used up by it.
    const QPoint onPage = frame->GetActiveLayoutEditor()->GetBoundsRect().topLeft() + QPoint(30, 40);
    tap(driver->PaintBoxWidget(), onPage);
    EXPECT_TRUE(placed.isEmpty()) << "no picture chosen yet";
    QListView *view = files->ThumbnailView();
    // visualRect() gives coordinates of the viewport, not of the list view around it, so the tap
    // has to go to the viewport for its middle to be the middle of the thumbnail.
    tap(view->viewport(), view->visualRect(files->Model()->index(0, 0)).center());
    tap(driver->PaintBoxWidget(), onPage);
    EXPECT_EQ(placed, QStringList{card + QStringLiteral("/DCIM/100CAM/a.jpg")});
    EXPECT_EQ(where, QPoint(30, 40)) << "in the canvas's own coordinates";
    EXPECT_TRUE(frame->UsedFiles().ContainsSourceFile(card + QStringLiteral("/DCIM/100CAM/a.jpg")));
    tap(driver->PaintBoxWidget(), onPage);
    EXPECT_EQ(placed.size(), 1) << "one tap places the chosen picture once";
}

// Step and editor controller must not keep two books. The page list is therefore compared by
// address, and the index is followed through the skin button, Page Down and a change of the page
// count.
TEST_F(DesignStep, TheEditorControllerShowsThePagesTheStepLeafsThrough)
{
    Open(24);
    TFraPluginKonfigurationLayoutEditorController &editor = frame->EditorController();
    EXPECT_EQ(editor.PageCount(), frame->LayoutCount()) << "one workspace of pages";
    EXPECT_EQ(&editor.Pages(), &frame->WorkspacePages());
    ASSERT_NE(editor.Active(), nullptr);
    EXPECT_EQ(editor.Active(), frame->GetActiveLayoutEditor());
    // The skin's control with this name has to be the very canvas the controller calls active. The
    // cast to the control's base type lets both sides be compared as the same kind of pointer.
    EXPECT_EQ(driver->Find(QStringLiteral("FraLayoutEditorActive")), static_cast<TSkinGuiControl *>(editor.Active()));
    ASSERT_NE(editor.Buffer(), nullptr);
    EXPECT_FALSE(editor.Buffer()->IsVisible()) << "the buffer canvas renders out of sight";
    EXPECT_NE(editor.PressAndHold(), nullptr) << "a held finger opens the canvas's menu";
    for (int page : {1, 2, 3}) {
        ASSERT_TRUE(driver->Press(QStringLiteral("btnPageNext")));
        EXPECT_EQ(editor.GetPageIndex(), page);
        // The index alone could be right while an old page is still held, so the page object is
        // compared too.
        EXPECT_EQ(editor.CurrentPage(), frame->WorkspacePages()[std::size_t(page)].get());
    }
    ASSERT_TRUE(PageDown());
    EXPECT_EQ(editor.GetPageIndex(), 4);
    // Pages added at the end are the controller's too, and it follows the step there.
    ASSERT_TRUE(frame->ChangePageCount(26));
    // 26 pages make 14 spreads. The controller was not told separately, it sees the longer list
    // because it is the same one, and the last index becomes 13.
    EXPECT_EQ(editor.PageCount(), 14);
    GoToLastPage();
    EXPECT_EQ(editor.GetPageIndex(), 13);
}

// A finger held still on a handle of the chosen area, with "Einrasten" on or
// off, opens no menu, neither while it rests nor when it lifts, and leaves
// the area as it was, with nothing to take back.
class DesignStepHeldHandle : public DesignStep, public ::testing::WithParamInterface<bool>
{
};

// Chooses the picture area by a tap, collects the middle of each handle it offers, and rests a
// finger on one after the other. After each hold, selection, place, size, angle and undo list have
// to be as before.
TEST_P(DesignStepHeldHandle, AFingerHeldStillOnAHandleOpensNoMenuAndChangesNothing)
{
    const bool snap = GetParam(); // "Einrasten"
    Open(24);
    frame->show();
    QApplication::processEvents();
    ASSERT_TRUE(driver->Press(QStringLiteral("btnLayoutEditorAdvanced")));
    TFraLayoutEditor *editor = frame->GetActiveLayoutEditor();
    ASSERT_NE(editor, nullptr);
    QWidget *box = driver->PaintBoxWidget();
    const QPoint origin = editor->GetBoundsRect().topLeft();
    // Made once and kept for both runs of the test, since every call would register another touch
    // device.
    static QPointingDevice *finger = QTest::createTouchDevice();
    const auto fresh = [] {
        // a finger that came back, no bounce
        TPressGuard::Reset();
        TSkinGuiPaintbox::ResetLastPressTick();
    };
    // The page's picture area chosen by a tap on its middle.
    ASSERT_GT(editor->AreaCount(), 0);
    TPluginLayoutArea *area = FirstPictureArea(*editor);
    ASSERT_NE(area, nullptr);
    fresh();
    const QPoint middle =
        origin + QPoint((area->Bounds.Left + area->Bounds.Right) / 2, (area->Bounds.Top + area->Bounds.Bottom) / 2);
    // The object returned by touchEvent() sends its event at the end of the statement, so press
    // and release stand in two statements. Written in one chain they would become a single event.
    QTest::touchEvent(box, finger).press(0, middle);
    QTest::touchEvent(box, finger).release(0, middle);
    QApplication::processEvents();
    ASSERT_EQ(editor->SelectedArea(), area);
    // Choosing the area must leave nothing to undo. Otherwise the same check after the holds could
    // not tell a change made by a hold from one made here.
    ASSERT_FALSE(editor->HasUndoActions());

    // A copy, so the points collected from it stay the same for the whole loop. They are canvas
    // coordinates, and the canvas corner is added when a finger is set down.
    const TPluginLayoutAreaSelectionRectangle handles = area->Handles();
    QList<QPair<QString, QPoint>> points;
    for (int i = 0; i < 8; ++i)
        if (handles.Offers(i)) {
            const TAreaRect r = handles.HandleRects()[std::size_t(i)];
            points << qMakePair(QStringLiteral("handle %1").arg(TPluginLayoutAreaSelectionRectangle::kKinds[std::size_t(i)]),
                                QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2));
        }
    points << qMakePair(QStringLiteral("turn handle"), handles.RotateDiscRect().center());
    // The squares that are not offered are left out above, so the number depends on the area's
    // size. Four corners and the turn handle are the least, which keeps the loop below from
    // passing with nothing in it.
    ASSERT_GE(points.size(), 5) << "four corners and the turn handle at least";
    editor->RasterAlignChanged(snap);
    for (const auto &[name, at] : points) {
        SCOPED_TRACE((snap ? "Einrasten on, " : "Einrasten off, ") + name.toStdString());
        // Kept as a copy for each handle. A reference would change with the area and the
        // comparison after the hold would hold for any movement.
        const TAreaRect before = area->Bounds;
        const int turn = area->RotationDegrees;
        fresh();
        QTest::touchEvent(box, finger).press(0, origin + at);
        // twice the hold that opens the menu on the page
        QTest::qWait(2 * TFraPluginKonfigurationPageLst::HoldMs);
        // Checked twice, before and after the finger lifts, because a menu could come from the
        // hold itself or from the release at the end of it.
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "a menu while the finger rests";
        QTest::touchEvent(box, finger).release(0, origin + at);
        QApplication::processEvents();
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "a menu when the finger lifts";
        // Takes a menu away after a failed check, so that it does not catch the touches meant for
        // the next handle.
        if (QWidget *popup = QApplication::activePopupWidget())
            popup->hide();
        EXPECT_EQ(editor->SelectedArea(), area);
        EXPECT_TRUE(area->Bounds == before) << area->Bounds.Left << "," << area->Bounds.Top << " "
                                            << area->Bounds.Right << "," << area->Bounds.Bottom;
        EXPECT_EQ(area->RotationDegrees, turn);
        EXPECT_FALSE(editor->HasUndoActions()) << editor->UndoController().GetLastDescription().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Snapping, DesignStepHeldHandle, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             // The text becomes part of the test's name, where GoogleTest allows
                             // letters, digits and underscores only.
                             return std::string(info.param ? "Einrasten" : "Frei");
                         });

// One press held still on the page opens the page's menu once, wherever it
// rests, and a right click of the mouse opens it once too.
enum class MenuPress { HeldOnThePage, HeldOnAnArea, HeldBesideThePage, RightClick };

// GoogleTest finds this function by the type of its argument and uses it to print the parameter.
// The texts are picked by the enumerator's number, so they have to stand in the order in which the
// enumerators are declared.
void PrintTo(MenuPress press, std::ostream *out)
{
    static const char *const names[] = {"held on the page", "held on an area", "held beside the page",
                                        "a right click"};
    *out << names[int(press)];
}

class DesignStepOneMenu : public DesignStep, public ::testing::WithParamInterface<MenuPress>
{
};

// One test body for four ways to ask for the menu. The place is worked out from the page and its
// picture area, then the press is played as a right click or as a resting finger, and the menu has
// to be asked for once and be visible.
TEST_P(DesignStepOneMenu, OnePressOpensTheMenuOnce)
{
    const MenuPress press = GetParam();
    Open(24);
    frame->show();
    QApplication::processEvents();
    ASSERT_TRUE(driver->Press(QStringLiteral("btnLayoutEditorAdvanced")));
    TFraLayoutEditor *editor = frame->GetActiveLayoutEditor();
    ASSERT_NE(editor, nullptr);
    QWidget *box = driver->PaintBoxWidget();
    const QRect canvas = editor->GetBoundsRect();
    const QPoint origin = canvas.topLeft();
    int menus = 0;
    // The handler has to exist before CountMenus() is called for the canvas, and the count would
    // say nothing if no menu were attached.
    ASSERT_TRUE(bool(editor->OnContextMenu));
    CountMenus(*editor, menus);
    TPluginLayoutArea *picture = FirstPictureArea(*editor);
    ASSERT_NE(picture, nullptr);
    const TAreaRect page = editor->PageRect;
    const TAreaRect area = picture->Bounds;
    QPoint at;
    switch (press) {
    case MenuPress::HeldOnThePage:
        // between the page's top left corner and the picture area
        ASSERT_GT(area.Left - page.Left, 8);
        ASSERT_GT(area.Top - page.Top, 8);
        // Half way between the page's corner and the area's corner: with the page at 40 and the
        // area at 80 the finger rests at 60, on the page and outside the area. The two checks
        // before it make sure there is room for a point between them.
        at = origin + QPoint((page.Left + area.Left) / 2, (page.Top + area.Top) / 2);
        break;
    case MenuPress::HeldOnAnArea:
    case MenuPress::RightClick:
        at = origin + QPoint((area.Left + area.Right) / 2, (area.Top + area.Bottom) / 2);
        break;
    case MenuPress::HeldBesideThePage:
        ASSERT_GT(page.Left, 8) << "the canvas leaves room beside the page";
        // The page's rectangle is given inside the canvas, so its left edge is also the width of
        // the strip beside it. Half of that lies on the canvas but off the page, at half the
        // page's height.
        at = origin + QPoint(page.Left / 2, (page.Top + page.Bottom) / 2);
        break;
    }
    // a finger that came back, no bounce
    TPressGuard::Reset();
    TSkinGuiPaintbox::ResetLastPressTick();
    if (press == MenuPress::RightClick) {
        // mouseClick() sends press and release together, so this one check covers a menu opened on
        // the press as well as a second one on the release.
        QTest::mouseClick(box, Qt::RightButton, Qt::NoModifier, at);
        QApplication::processEvents();
        EXPECT_EQ(menus, 1);
        EXPECT_NE(QApplication::activePopupWidget(), nullptr) << "the menu is shown";
    } else {
        static QPointingDevice *finger = QTest::createTouchDevice();
        QElapsedTimer held;
        // Started just before the press, so the time measured is never shorter than the time the
        // finger has rested.
        held.start();
        QTest::touchEvent(box, finger).press(0, at);
        // The menu opens while the finger rests; the finger stays past every hold.
        for (QDeadlineTimer deadline(10000); menus == 0 && !deadline.hasExpired();)
            QTest::qWait(20);
        // Two holds with times of their own could each open the menu, so the longer one decides
        // how long the finger has to stay.
        const int hold = std::max(TPressAndHoldFilter::HoldMs, TFraPluginKonfigurationPageLst::HoldMs);
        // Fills up to twice the longer hold, counted from the press. If the hold were 600 ms and
        // the menu came after 700, another 500 ms are waited. The lower limit of 0 avoids a
        // negative wait when the menu came late.
        QTest::qWait(int(std::max<qint64>(0, 2 * hold - held.elapsed())));
        ASSERT_EQ(menus, 1) << "while the finger rests";
        ASSERT_NE(QApplication::activePopupWidget(), nullptr) << "the menu is shown";
        // An open menu takes the lift itself; once it has gone (closed before
        // the finger lifts) the lift reaches the canvas.
        while (QWidget *popup = QApplication::activePopupWidget())
            popup->close();
        QTest::touchEvent(box, finger).release(0, at);
        QApplication::processEvents();
        EXPECT_EQ(menus, 1) << "when the finger lifts";
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "a second menu";
    }
    // Leaves no menu open behind the test, where it would take the input of the next one.
    while (QWidget *popup = QApplication::activePopupWidget())
        popup->close();
}

INSTANTIATE_TEST_SUITE_P(Pages, DesignStepOneMenu,
                         ::testing::Values(MenuPress::HeldOnThePage, MenuPress::HeldOnAnArea,
                                           MenuPress::HeldBesideThePage, MenuPress::RightClick),
                         [](const ::testing::TestParamInfo<MenuPress> &info) {
                             // Without a default branch the compiler can point out an enumerator
                             // that was added and not named here. The last one leaves the switch
                             // and gets its name below, so each way through returns a text.
                             switch (info.param) {
                             case MenuPress::HeldOnThePage: return std::string("HeldOnThePage");
                             case MenuPress::HeldOnAnArea: return std::string("HeldOnAnArea");
                             case MenuPress::HeldBesideThePage: return std::string("HeldBesideThePage");
                             case MenuPress::RightClick: break;
                             }
                             return std::string("RightClick");
                         });

// A pointer pressed on a handle of the chosen picture area (a corner and a
// side's middle for each kind of hold), empty or holding a picture, in the customer's mode (where the handles are
// drawn but size nothing) and in expert mode, held still for 0.8 or 1.5 s
// and lifted: the
// press, the wait and the lift go through the running step as events (the
// step's hold runs on the station's timers, here a simulated clock), and no
// menu opens, the area keeps its place and size and nothing is left to undo.
struct HandleHoldRow
{
    int handle; // index into the handles' squares
    // Used up in steps of 50 ms: 800 makes 16 steps and 1500 makes 30. A value between two steps
    // would be held up to the next full one.
    int holdMs;
    bool filled;
    // Stands last with a default, so a row may leave it out and then means the expert mode.
    bool expert = true;
};

void PrintTo(const HandleHoldRow &row, std::ostream *os)
{
    *os << "handle " << row.handle << ' ' << row.holdMs << " ms " << (row.filled ? "filled" : "empty")
        << (row.expert ? " expert" : " customer's mode");
}

class DesignStepHandleHold : public DesignStep, public ::testing::WithParamInterface<HandleHoldRow>
{
};

// Plays the hold against a simulated clock, which makes 1500 ms pass in 30 short steps with no
// real waiting. After the hold on the handle the same hold is played on the area's middle. There
// the menu has to open, which shows that clock and counter do work.
TEST_P(DesignStepHandleHold, APointerHeldStillOnAHandleOpensNoMenuAndChangesNothing)
{
    const HandleHoldRow row = GetParam();
    const QSize screen = QGuiApplication::primaryScreen()->size();
    ASSERT_TRUE(screen == QSize(1024, 768) || screen == QSize(1920, 1080))
        << "registered once per station screen: " << screen.width() << 'x' << screen.height();
    // The skin is chosen by the screen the program reports, so the real screen's size is handed on
    // before Open(). The size is copied into the function, which stays set after the local
    // variable is gone.
    SkinEnvironment::SetScreenResolutionProvider(
        [screen] { return TScreenResolution::CreateSize(screen.width(), screen.height()); });
    // Has to exist before Open(), so that the step's timers are started on it. The guard for the
    // station's time is declared later and therefore runs earlier at the end, so the time function
    // is taken away before the clock it refers to is destroyed.
    TSimulatedTimers clock; // the step's hold waits on it, the station's time follows it
    const QDateTime start(QDate(2026, 3, 2), QTime(10, 0));
    // Ties the station's time to the same clock: after 800 ms of advance it reads 10:00:00.800.
    // Time and timers cannot drift apart this way.
    Services::SetClock([&clock, start] { return start.addMSecs(clock.Now()); });
    const auto noClock = qScopeGuard([] { Services::SetClock(nullptr); });
    Open(24);
    frame->setGeometry(QRect(QPoint(0, 0), screen));
    frame->show();
    QApplication::processEvents();
    if (row.expert) {
        ASSERT_TRUE(driver->Press(QStringLiteral("btnLayoutEditorAdvanced")));
    }
    TFraLayoutEditor *editor = frame->GetActiveLayoutEditor();
    ASSERT_NE(editor, nullptr);
    // Confirms the mode in both directions. In the customer's mode no button is pressed, so this
    // also shows that the step opened without the expert mode.
    ASSERT_EQ(editor->AdvancedMode(), row.expert);
    QWidget *box = driver->PaintBoxWidget();
    const QPoint origin = editor->GetBoundsRect().topLeft();
    int menus = 0;
    CountMenus(*editor, menus);
    TPluginImageArea *area = FirstPictureArea(*editor);
    ASSERT_NE(area, nullptr);
    if (row.filled) {
        QTemporaryDir folder;
        ASSERT_TRUE(FillWithAPicture(*editor, *area, folder));
        // Placing the picture is a change that could be undone. It is cleared away here, so that
        // the empty and the filled area start with the same undo list.
        editor->UndoController().Clear();
    }
    const auto fresh = [] {
        // a pointer that came back, no bounce
        TPressGuard::Reset();
        TSkinGuiPaintbox::ResetLastPressTick();
    };
    // the area chosen by a click on its middle
    fresh();
    const QPoint middle =
        origin + QPoint((area->Bounds.Left + area->Bounds.Right) / 2, (area->Bounds.Top + area->Bounds.Bottom) / 2);
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, middle);
    QApplication::processEvents();
    ASSERT_EQ(editor->SelectedArea(), area);
    // Cleared once more after the click that chooses the area. From here on an entry in the list
    // can only come from the holds.
    editor->UndoController().Clear();
    ASSERT_FALSE(editor->HasUndoActions());

    const TPluginLayoutAreaSelectionRectangle handles = area->Handles();
    // Asked before the square is used, as an area may offer fewer than eight handles. A row whose
    // handle is not offered fails here instead of testing a point that means nothing.
    ASSERT_TRUE(handles.Offers(row.handle)) << "the area is two fingers long on every side";
    const TAreaRect square = handles.HandleRects()[std::size_t(row.handle)];
    const QPoint at = origin + QPoint((square.Left + square.Right) / 2, (square.Top + square.Bottom) / 2);
    const TAreaRect before = area->Bounds;
    const int turn = area->RotationDegrees;
    fresh();
    // a real pointer comes to the handle before it presses
    QTest::mouseMove(box, at);
    QApplication::processEvents();
    QTest::mousePress(box, Qt::LeftButton, Qt::NoModifier, at);
    // the pointer rests: the event loop runs while the clock goes on
    for (int held = 0; held < row.holdMs; held += 50) {
        // The clock goes first and the event loop after it, so whatever the advance has caused is
        // handled before the check. The time in the message counts from the press, hence held + 50
        // in the first round too.
        clock.Advance(50);
        QApplication::processEvents();
        ASSERT_EQ(QApplication::activePopupWidget(), nullptr) << "a menu after " << held + 50 << " ms";
    }
    QTest::mouseRelease(box, Qt::LeftButton, Qt::NoModifier, at);
    QApplication::processEvents();
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "a menu when the pointer lifts";
    while (QWidget *popup = QApplication::activePopupWidget())
        popup->close();
    EXPECT_EQ(menus, 0);
    EXPECT_EQ(editor->SelectedArea(), area);
    EXPECT_TRUE(area->Bounds == before) << area->Bounds.Left << "," << area->Bounds.Top << " " << area->Bounds.Right
                                        << "," << area->Bounds.Bottom;
    EXPECT_EQ(area->RotationDegrees, turn);
    EXPECT_FALSE(editor->HasUndoActions()) << editor->UndoController().GetLastDescription().toStdString();
    // The same hold on the area's middle opens the page's menu once.
    const QPoint beside = middle;
    fresh();
    QTest::mousePress(box, Qt::LeftButton, Qt::NoModifier, beside);
    // Stops as soon as a menu is up, so the clock does not run on behind an open menu.
    for (int held = 0; held < row.holdMs && !QApplication::activePopupWidget(); held += 50) {
        clock.Advance(50);
        QApplication::processEvents();
    }
    EXPECT_EQ(menus, 1) << "the hold on the middle";
    // An open popup takes the mouse for itself, so it is closed before the button is released. The
    // release then reaches the canvas, and the count after it shows that lifting opens no second
    // menu.
    while (QWidget *popup = QApplication::activePopupWidget())
        popup->close();
    QTest::mouseRelease(box, Qt::LeftButton, Qt::NoModifier, beside);
    QApplication::processEvents();
    EXPECT_EQ(menus, 1);
}

// The handles are of two kinds: a corner (squares 0 to 3) sizes two sides at
// once, a side's middle (4 to 7) one. Each hold, with the area empty and
// filled, in both modes, is held on one handle of each kind; which corner and
// which side's middle turns from row to row, so every handle is held.
std::vector<HandleHoldRow> HandleHoldRows()
{
    // Two holds, two fillings and two modes make 8 rounds, each with one corner and one side's
    // middle, so 16 rows come out.
    std::vector<HandleHoldRow> rows;
    int turn = 0;
    for (int hold : {800, 1500})
        for (bool filled : {false, true})
            for (bool expert : {true, false}) {
                rows.push_back({turn % 4, hold, filled, expert});
                // The added turn / 4 shifts the second half by one. Rounds 0 to 3 hold 4, 5, 6, 7
                // and rounds 4 to 7 hold 5, 6, 7, 4. As the mode changes with every round, each
                // side's middle is met once in expert mode and once in the customer's. Without the
                // shift 4 and 6 would be held in expert mode alone.
                rows.push_back({4 + (turn + turn / 4) % 4, hold, filled, expert});
                ++turn;
            }
    return rows;
}

// Registered once per screen size (tests/plugin/common/gui/konfiguration/CMakeLists.txt).
INSTANTIATE_TEST_SUITE_P(Handles, DesignStepHandleHold, ::testing::ValuesIn(HandleHoldRows()),
                         [](const ::testing::TestParamInfo<HandleHoldRow> &info) {
                             // Gives names such as handle0_800ms_empty and
                             // handle5_800ms_empty_customersMode. All four values are in the name
                             // because GoogleTest demands a different one for each row.
                             return "handle" + std::to_string(info.param.handle) + "_"
                                    + std::to_string(info.param.holdMs) + "ms_"
                                    + (info.param.filled ? "filled" : "empty")
                                    + (info.param.expert ? "" : "_customersMode");
                         });

// Sends the command by name through the step, as a skin button would, and counts the areas in the
// page. Once it is written with other capitals than the next time, and both spellings have to be
// understood.
TEST_F(DesignStep, TheCanvasCommandsOfTheSkinActOnTheShownPage)
{
    Open(24);
    ASSERT_TRUE(driver->Press(QStringLiteral("btnPageNext")));
    TFraLayoutEditor *canvas = frame->GetActiveLayoutEditor();
    ASSERT_NE(canvas, nullptr);
    TPluginProjektPageLayout &page = *frame->WorkspacePages()[1];
    const std::size_t areas = page.Areas.size();
    ASSERT_GT(areas, 0u);
    // The deletion works on the canvas's selection, so the page's first area is chosen there
    // through its model object.
    canvas->SelectModelArea(page.Areas.front().get());
    ASSERT_NE(canvas->SelectedArea(), nullptr);
    frame->DoSkinCommand(&frame->SkinController()->Commands(), QStringLiteral("LayoutEditor.DeleteArea"), {});
    // The canvas works on areas of its own. What it deleted is seen in the page only after it has
    // been written back, so this call stands before each count, after the undo as well.
    canvas->SaveToLayout();
    EXPECT_EQ(page.Areas.size(), areas - 1) << "the command reached the canvas (names ignore case)";
    driver->MoveAway();
    ASSERT_EQ(driver->ButtonState(QStringLiteral("btnLayoutEditorUndo")), QStringLiteral("normal"));
    ASSERT_TRUE(driver->Press(QStringLiteral("btnLayoutEditorUndo")));
    canvas->SaveToLayout();
    EXPECT_EQ(page.Areas.size(), areas);
    // Without a selection nothing happens and nothing is reported.
    canvas->SelectModelArea(nullptr);
    frame->DoSkinCommand(&frame->SkinController()->Commands(), QStringLiteral("layouteditor.deleteArea"), {});
    canvas->SaveToLayout();
    EXPECT_EQ(page.Areas.size(), areas);
    // Deleting with nothing chosen is a quiet no-op: the count stays and the customer gets no
    // message.
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'|').toStdString();
}

// Here the import itself runs, with no function put in its place. The picture has to be copied
// into the project's temporary folder, set into the area it fell on and noted under its new name
// and its source.
TEST_F(DesignStep, ADroppedPictureIsImportedIntoTheProjectsTempFolder)
{
    Open(24);
    ASSERT_TRUE(driver->Press(QStringLiteral("btnPageNext")));
    TFraLayoutEditor *canvas = frame->GetActiveLayoutEditor();
    ASSERT_NE(canvas, nullptr);
    test::ScratchDir card;
    QImage photo(600, 400, QImage::Format_RGB32);
    photo.fill(Qt::darkGreen);
    const QString source = card.file(QStringLiteral("urlaub.jpg"));
    ASSERT_TRUE(photo.save(source, "JPEG"));
    // The centre of the spread's first picture area, in the paint box.
    TPluginProjektPageLayout &page = *frame->WorkspacePages()[1];
    TPluginProjektPageLayoutImageArea *target = nullptr;
    for (const auto &a : page.Areas)
        if (auto *image = dynamic_cast<TPluginProjektPageLayoutImageArea *>(a.get()); image && !target)
            target = image;
    ASSERT_NE(target, nullptr);
    // Chosen only to read its rectangle on the canvas, then let go again. With the selection left
    // in place the picture could reach the area through it, and the test would not show that the
    // place of the drop decides.
    canvas->SelectModelArea(target);
    const TAreaRect r = canvas->SelectedArea()->GetBounds();
    canvas->SelectModelArea(nullptr);
    const QPoint at = canvas->GetBoundsRect().topLeft() + QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
    QStringList errors;
    // Errors go into a list instead of a dialog, which would stop the test until someone closes
    // it. The text of the exception is added, so a failed drop tells its reason in the message
    // below.
    SetErrorDialogShower([&errors](const QString &text, const std::exception *e, int, bool) {
        errors << text + (e ? QStringLiteral(": ") + QString::fromUtf8(e->what()) : QString());
    });
    const auto quiet = qScopeGuard([] { SetErrorDialogShower(nullptr); });
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(source)});
    QWidget *box = driver->PaintBoxWidget();
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(box, &enter);
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(box, &drop);
    EXPECT_TRUE(drop.isAccepted()) << errors.join(u'|').toStdString();
    // The pattern takes names that end in an underscore, five characters and .jpg. Comparing the
    // whole list shows two things at once: the name that was given and that a single copy was
    // made.
    const QStringList imported =
        QDir(project->GetTempDir()).entryList({QStringLiteral("*_?????.jpg")}, QDir::Files);
    ASSERT_EQ(imported, QStringList{QStringLiteral("BUCH_00000.jpg")});
    // Brings the placed picture from the canvas into the page, where the target area is asked for
    // its file name. Only the name is compared, not the folder in front of it.
    canvas->SaveToLayout();
    EXPECT_EQ(QFileInfo(target->FileName).fileName(), imported.front()) << "the picture in the area under the finger";
    EXPECT_TRUE(frame->UsedFiles().ContainsSourceFile(source));
    EXPECT_TRUE(frame->UsedFiles().ContainsFileName(QStringLiteral("BUCH_00000.jpg")))
        << "known by its name in the project, as the pages name it";
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'|').toStdString();
}

// Each row names a tab button, the list it brings up and the lists of the same tab control that
// have to go. The layout and file tabs are independent, so a list of the other control is not
// named as hidden.
TEST_F(DesignStep, TheChoiceListsAndTheBrowserStandInTheirTabs)
{
    Open(24);
    auto *layouts = qobject_cast<TFraPluginPageLayoutAuswahlLst *>(frame->FraLayoutLst);
    ASSERT_NE(layouts, nullptr);
    ASSERT_NE(qobject_cast<TExplorerFolderTree *>(frame->lstDirectories), nullptr);
    ASSERT_NE(qobject_cast<TExplorerFileList *>(frame->lstFiles), nullptr);
    EXPECT_EQ(layouts->TileCount(), 1) << "the template's layout of the chosen style";
    struct Case
    {
        const char *button;
        QWidget *shown;
        std::vector<QWidget *> hidden;
    };
    const Case cases[] = {
        {"btnTabBackground", frame->FraBackgroundLst, {frame->FraLayoutLst, frame->FraBorderLst}},
        {"btnTabBorder", frame->FraBorderLst, {frame->FraLayoutLst, frame->FraBackgroundLst}},
        {"btnTabLayout", frame->FraLayoutLst, {frame->FraBackgroundLst, frame->FraBorderLst}},
        {"btnTabFolder", frame->lstDirectories, {frame->lstFiles}},
        {"btnTabFile", frame->lstFiles, {frame->lstDirectories}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.button);
        ASSERT_TRUE(driver->Press(QString::fromLatin1(c.button)));
        // isVisibleTo() asks whether the list would show once the step is on the screen, so the
        // answer does not depend on the window being open.
        EXPECT_TRUE(c.shown->isVisibleTo(frame.get()));
        EXPECT_FALSE(c.shown->geometry().isEmpty());
        EXPECT_TRUE(frame->rect().contains(c.shown->geometry())) << "inside the step";
        EXPECT_FALSE(c.shown->geometry().intersects(frame->pnlLayoutEditor->geometry())) << "beside the page";
        for (QWidget *other : c.hidden)
            EXPECT_FALSE(other->isVisibleTo(frame.get())) << other->objectName().toStdString();
    }
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'|').toStdString();
}

// Opens the step once for each station screen and presses each tab there. Faults are gathered as
// text and reported per tab, so a run lists all that does not fit instead of stopping at the
// first.
TEST_F(DesignStep, EveryTabOfTheStepFitsEachStationScreen)
{
    // Each list of each tab at each screen: inside the step, beside the page,
    // nothing cut, each tile and entry a finger's size.
    const char *const tabs[] = {"btnTabLayout", "btnTabBackground", "btnTabBorder", "btnTabFolder", "btnTabFile"};
    for (const KioskLook::TScreenLook &look : KioskLook::Screens) {
        const QSize size(look.width, look.height);
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toStdString());
        // Given before Open(), since the skin is laid out for the size reported then. Window size,
        // update and show follow, and the events are handled before anything is measured.
        SkinEnvironment::SetScreenResolutionProvider(
            [size] { return TScreenResolution::CreateSize(size.width(), size.height()); });
        Open(24);
        frame->setGeometry(QRect(QPoint(0, 0), size));
        frame->UpdateSize();
        frame->show();
        QApplication::processEvents();
        for (const char *tab : tabs) {
            SCOPED_TRACE(tab);
            ASSERT_TRUE(driver->Press(QString::fromLatin1(tab)));
            QApplication::processEvents();
            test::TWindowLookRules rules;
            rules.screen = QRect(QPoint(0, 0), size);
            rules.minTarget = look.minTouch;
            QStringList faults;
            for (QWidget *list : {frame->FraLayoutLst, frame->FraBackgroundLst, frame->FraBorderLst,
                                  frame->lstDirectories, frame->lstFiles})
                if (list->isVisibleTo(frame.get())) {
                    EXPECT_TRUE(rules.screen.contains(list->geometry())) << list->objectName().toStdString();
                    EXPECT_FALSE(list->geometry().intersects(frame->GetActiveLayoutEditor()->GetBoundsRect()))
                        << list->objectName().toStdString() << " lies over the page";
                    faults += test::WindowLookFaults(list, rules);
                }
            // The tiles: a finger's size, whole across the list (it scrolls down only).
            for (auto *list : frame->findChildren<TFraPluginPageLayoutAuswahlLstBase *>())
                if (list->isVisibleTo(frame.get()))
                    for (int i = 0; i < list->TileCount(); ++i) {
                        // The tile's corner is moved into the list's coordinates, since a tile may
                        // lie in a widget inside the list. Only then can it be compared with the
                        // list's width.
                        const QRect tile(list->Tile(i)->mapTo(list, QPoint(0, 0)), list->Tile(i)->size());
                        if (tile.width() < look.minTouch || tile.height() < look.minTouch)
                            faults << list->objectName() + QStringLiteral(": tile %1 is %2x%3")
                                                                .arg(i).arg(tile.width()).arg(tile.height());
                        // right() is the last column inside the tile, not the one after it. A tile
                        // of 300 starting at 0 ends at 299 and fits a list of 300, one column more
                        // counts as cut.
                        if (tile.left() < 0 || tile.right() >= list->width())
                            faults << list->objectName() + QStringLiteral(": tile %1 cut at the side").arg(i);
                    }
            if (QLatin1String(tab) == QLatin1String("btnTabFile"))
                faults += PictureListFaults(look);
            EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
        }
    }
}

TEST_F(DesignStep, AtTheSmallestScreenSortierenOpensTheSortMenuWhoseEntriesSort)
{
    // 1024x768: the three sort buttons leave their row to the pictures.
    Open(24);
    ASSERT_TRUE(driver->Press(QStringLiteral("btnTabFile")));
    // An empty answer would mean that the button can be pressed, so any reason given here shows
    // that the button is out of reach on this screen and the menu is needed.
    EXPECT_FALSE(driver->WhyNotPressable(QStringLiteral("btnSortDatum")).isEmpty());
    TPluginsUserSettingsExplorer &settings = TApplicationSettings::Instance().UserSettings().Plugins.Explorer;
    // Both values start at 0, so that sorting by date shows as a change to 1 while the direction
    // shows that it was left alone.
    settings.Sorting = 0;
    settings.SortDirection = 0;
    ASSERT_TRUE(driver->Press(QStringLiteral("btnSortMenu")));
    QAction *byDate = nullptr;
    // The step owns several menus. Only one that is open now counts, so the entry has to come from
    // the menu the button brought up and not from a closed one with the same entry.
    for (QMenu *m : frame->findChildren<QMenu *>())
        if (m->isVisible())
            for (QAction *a : m->actions())
                if (a->objectName() == QLatin1String("mnuFilesSortOrderFiledate"))
                    byDate = a;
    ASSERT_NE(byDate, nullptr) << "the menu under \"Sortieren\" offers the file date";
    byDate->trigger();
    EXPECT_EQ(settings.Sorting, 1);
    EXPECT_EQ(settings.SortDirection, 0) << "the menu keeps the direction";
}

// Writes a second layout into the template, puts it on one side by a double tap and then on the
// following spreads from the tile's menu. The ids e1 and e2 on the sides tell how far each command
// has reached.
TEST_F(DesignStep, ALayoutTileGoesOnThePageByDoubleTapAndOnwardFromItsMenu)
{
    // A second layout of the style, with two picture areas.
    const QString folder = TPluginApplicationSettings::Instance().GetTemplateDirectory() + QStringLiteral("/buch");
    TPluginProjektPageLayout two;
    two.Id = QStringLiteral("e2");
    two.StyleId = QStringLiteral("klassisch");
    two.PageNumber = 2; // its own file beside the first

    two.SetSided(TPluginProjektPageLayoutSideMode::smSingle);
    for (const auto &side : two.Sides)
        side->Enabled = true;
    TPluginProjektPageLayoutBackground paper;
    paper.Id = QStringLiteral("papier");
    paper.FileName = QStringLiteral("papier.jpg");
    paper.FilenamePreview = QStringLiteral("papier_p.jpg");
    two.Backgrounds.push_back(paper);
    // The background is listed in the layout as one to choose from and set on the sides as the one
    // in use, so both places are filled.
    for (const auto &side : two.Sides)
        side->Background = paper;
    // The two areas run from 100 to 900 and from 1000 to 1800, so they stand side by side without
    // touching.
    for (int left : {100, 1000}) {
        auto area = std::make_unique<TPluginProjektPageLayoutImageArea>();
        area->Left = left, area->Top = 200, area->Width = 800, area->Height = 1600;
        two.AddArea(std::move(area), true);
    }
    // Written before Open(), so that the step finds the layout when it reads the template. Without
    // it the choice list has a single tile.
    two.Save(folder);
    Open(24);
    const auto layoutOf = [this](int page, TPluginProjektPageLayoutSideType side) {
        return frame->WorkspacePages()[std::size_t(page)]->GetSide(side)->LayoutId;
    };
    using ST = TPluginProjektPageLayoutSideType;
    auto *layouts = qobject_cast<TFraPluginPageLayoutAuswahlLst *>(frame->FraLayoutLst);
    ASSERT_NE(layouts, nullptr);
    TFraImagePreview *tile = nullptr;
    // Finds the tile by the layout it carries, not by its position, so the order in which the list
    // shows its tiles does not matter.
    for (int i = 0; i < layouts->TileCount(); ++i)
        if (auto *l = layouts->Tile(i)->DataAs<TPluginProjektPageLayout>(); l && l->Id == QStringLiteral("e2"))
            tile = layouts->Tile(i);
    ASSERT_NE(tile, nullptr);
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(driver->Press(QStringLiteral("btnPageNext")));
    QTest::mouseDClick(tile->imgPreview, Qt::LeftButton);
    // The double tap changes one side of one spread. Its other side and the next spread keep e1,
    // so the layout has not spread further than asked.
    EXPECT_EQ(layoutOf(2, ST::stLeft), QStringLiteral("e2")) << "the shown spread's active side";
    EXPECT_EQ(layoutOf(2, ST::stRight), QStringLiteral("e1"));
    EXPECT_EQ(layoutOf(3, ST::stLeft), QStringLiteral("e1")) << "the next spread as it was";
    ASSERT_NE(frame->GetActiveLayoutEditor(), nullptr);
    // Writes the canvas back into the page. If the canvas still held the old layout, this would
    // bring e1 back, and the comparison after it would fail.
    frame->GetActiveLayoutEditor()->SaveToLayout();
    EXPECT_EQ(layoutOf(2, ST::stLeft), QStringLiteral("e2")) << "the canvas shows the new layout";
    // "für alle weiteren Seiten" from spread 5 on: the spreads before keep theirs.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(driver->Press(QStringLiteral("btnPageNext")));
    // The menu entry works with the tile chosen in the list, so the tile is selected first and the
    // entry has to be enabled by that.
    layouts->SelectTile(tile);
    ASSERT_TRUE(layouts->mnuPopupSelectRemainingPages->isEnabled());
    layouts->mnuPopupSelectRemainingPages->trigger();
    EXPECT_EQ(layoutOf(4, ST::stLeft), QStringLiteral("e1"));
    // Runs over spreads 5 to 11. Spread 4 before them is expected unchanged, and the last one, the
    // back cover, is left out of the comparison.
    for (int page = 5; page < frame->LayoutCount() - 1; ++page) {
        SCOPED_TRACE(page);
        EXPECT_EQ(layoutOf(page, ST::stLeft), QStringLiteral("e2"));
        EXPECT_EQ(layoutOf(page, ST::stRight), QStringLiteral("e2"));
    }
    EXPECT_EQ(frame->ShownPage(), 5) << "the page shown stays";
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'|').toStdString();
}

// Builds a skin folder with a design skin of its own and opens the step with three names from the
// template. A name found in the folder is used, the other two lead to the standard skin.
TEST_F(DesignStep, ATemplatesOwnSkinIsTakenWhenTheSkinFolderHasIt)
{
    // A skin folder of the staged one and a design skin of the template's own
    // with a button for each part of a set.
    test::ScratchDir skins;
    const QString staged = test::programDir() + QStringLiteral("/plugins/fotobuch/skin");
    for (const QString &f : QDir(staged).entryList(QDir::Files))
        ASSERT_TRUE(QFile::copy(QDir(staged).filePath(f), skins.file(f)));
    QFile standard(skins.file(QStringLiteral("layout_konfiguration.xml")));
    ASSERT_TRUE(standard.open(QIODevice::ReadOnly));
    QString own = QString::fromUtf8(standard.readAll());
    // Takes the picture of the standard skin's own button for the added ones, so their image is a
    // file that was copied with the folder.
    const QRegularExpression face(QStringLiteral("name=\"btnNext\" image=\"([^\"]+)\""));
    const QString image = face.match(own).captured(1);
    ASSERT_FALSE(image.isEmpty());
    QString parts;
    // Three buttons that differ in the category they belong to. They stand at 70, 140 and 210 and
    // are 64 high, so they do not overlap, and they are put in before the closing tag of the
    // elements.
    for (const auto &[n, id] : {std::pair{1, "buch"}, std::pair{2, "BUCH"}, std::pair{3, "kalender"}})
        parts += QStringLiteral("<button name=\"btnProduktKategorie%1\" image=\"%2\"><position X=\"300\" Y=\"%3\" "
                                "width=\"64\" height=\"64\"/><properties><property name=\"containingCategory\" "
                                "value=\"%4\"/></properties></button>\n")
                     .arg(n)
                     .arg(image)
                     .arg(n * 70)
                     .arg(QString::fromLatin1(id));
    own.replace(QStringLiteral("</elements>"), parts + QStringLiteral("</elements>"));
    skins.write(QStringLiteral("layout_eigen.xml"), own.toUtf8());

    struct Case
    {
        const char *named;
        const char *used;
    };
    const Case cases[] = {
        {"layout_eigen.xml", "layout_eigen.xml"},
        {"layout_fehlt.xml", "layout_konfiguration.xml"},
        {"../skin/layout_eigen.xml", "layout_konfiguration.xml"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.named);
        // The fixture was already set up with its usual template, so it is taken down by hand
        // before it is set up with another one. The last of these is taken down by GoogleTest at
        // the end.
        TearDown();
        data.Reset();
        SetUpWith(QString::fromLatin1(c.named));
        // Stands after the set-up and before Open(), so that the step looks for the skin in the
        // folder made here.
        TSkinController::SetSkinDirectory(skins.path());
        Open(24);
        EXPECT_EQ(frame->SkinFile, QString::fromLatin1(c.used));
        if (frame->SkinFile != u"layout_eigen.xml")
            continue;
        // Only the button of the set being designed shows, its id matched exactly.
        driver->MoveAway();
        // The design shown is "buch". The button for "BUCH" has to stay hidden like the one for
        // another category, so capitals do count in this comparison.
        EXPECT_EQ(driver->ButtonState(QStringLiteral("btnProduktKategorie1")), QStringLiteral("normal"));
        EXPECT_EQ(driver->ButtonState(QStringLiteral("btnProduktKategorie2")), QStringLiteral("hidden"));
        EXPECT_EQ(driver->ButtonState(QStringLiteral("btnProduktKategorie3")), QStringLiteral("hidden"));
    }
}

// Opens the file list's menu for three selections and looks at the two background entries, then
// triggers both. A spread background needs a picture and a double-sided book, a plain one needs
// only the picture.
TEST_F(DesignStep, TheFileListsMenuOffersAPictureAsBackgroundOfThePageOrTheSpread)
{
    Open(24);
    QStringList selected;
    QStringList applied;
    frame->Services.SelectedFiles = [&] { return selected; };
    frame->Services.ChangeCustomBackground = [&](TFraPluginKonfiguration &, bool showDialog, bool toFollowing,
                                                 const QString &file, bool doubleSided, bool &currentPageOnly) {
        // Writes the arguments down in one line, the switches as 0 or 1. "/media/a.jpg 0 0 1"
        // therefore means no dialog, not for the following pages, across both sides.
        applied << QStringLiteral("%1 %2 %3 %4").arg(file).arg(showDialog).arg(toFollowing).arg(doubleSided);
        currentPageOnly = true;
        return true;
    };
    struct Case
    {
        QStringList selection;
        TPluginProjektPageLayoutSideMode sided;
        bool single, spread;
    };
    const Case cases[] = {
        {{}, TPluginProjektPageLayoutSideMode::smDouble, false, false},
        {{QStringLiteral("/media/a.jpg")}, TPluginProjektPageLayoutSideMode::smSingle, true, false},
        {{QStringLiteral("/media/a.jpg"), QStringLiteral("/media/b.jpg")}, TPluginProjektPageLayoutSideMode::smDouble,
         true, true},
    };
    for (const Case &c : cases) {
        selected = c.selection;
        frame->WorkingDefinition().Sided = c.sided;
        // The entries are decided when the menu is about to open, so it is called after selection
        // and sides have been set for the case.
        frame->mnuFilesPopup();
        EXPECT_EQ(frame->mnuFilesImageAsBackground->isVisible(), c.single) << c.selection.size();
        EXPECT_EQ(frame->mnuFilesImageAsBackgroundDoubleSided->isVisible(), c.spread) << c.selection.size();
    }
    // Works with what the last case has left: two files selected in a double-sided book. That is
    // why both entries can be used, and the result names only a.jpg, the first of the two.
    frame->mnuFilesImageAsBackground->trigger();
    frame->mnuFilesImageAsBackgroundDoubleSided->trigger();
    EXPECT_EQ(applied, (QStringList{QStringLiteral("/media/a.jpg 0 0 0"), QStringLiteral("/media/a.jpg 0 0 1")}))
        << "the first selected picture, no dialog, the shown page only";
    QStringList entries;
    for (const QAction *a : frame->mnuFiles->actions())
        entries << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(entries, (QStringList{QStringLiteral("Bild als Hintergrund verwenden"),
                                    QStringLiteral("Bild als Doppelseiten-Hintergrund verwenden"), QStringLiteral("-"),
                                    QStringLiteral("Anzeige"), QStringLiteral("Sortierung"),
                                    QStringLiteral("Einstellungen")}));
}

// Copies spread 3, pastes it on spread 5 and takes it back. The left edges of the areas serve as a
// fingerprint of a page, so one area is moved first to make the two spreads differ.
TEST_F(DesignStep, APageCopiedIsPastedOntoAnotherAndTheCanvasUndoesIt)
{
    Open(24);
    const auto lefts = [this](int page) {
        QList<int> out;
        for (const auto &a : frame->WorkspacePages()[std::size_t(page)]->Areas)
            out << a->Left;
        // Sorted, because pasting may put the areas into the page in another order while their
        // places are the same.
        std::sort(out.begin(), out.end());
        return out;
    };
    // Spread 3's left page (the side the canvas has active) gets a moved
    // picture area, then is copied.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(driver->Press(QStringLiteral("btnPageNext")));
    // The areas are moved while no spread is shown, and spread 3 is shown again afterwards, so the
    // canvas copies the moved areas. The limit of 1000 picks the areas of the left page.
    frame->ShowPage(-1);
    for (const auto &a : frame->WorkspacePages()[3]->Areas)
        if (a->Left < 1000)
            a->Left += 100;
    frame->ShowPage(3);
    const QList<int> copied = lefts(3);
    const QList<int> before = lefts(5);
    // If both spreads looked alike, neither the paste nor the undo could be seen in the
    // comparisons below.
    ASSERT_NE(copied, before);
    driver->MoveAway();
    EXPECT_EQ(driver->ButtonState(QStringLiteral("btnPageInsert")), QStringLiteral("disabled")) << "nothing copied yet";
    ASSERT_TRUE(driver->Press(QStringLiteral("btnPageCopy")));
    ASSERT_TRUE(driver->Press(QStringLiteral("btnPageNext")));
    ASSERT_TRUE(driver->Press(QStringLiteral("btnPageNext")));
    ASSERT_TRUE(driver->Press(QStringLiteral("btnPageInsert")));
    EXPECT_EQ(lefts(5), copied) << "the copied page's layout on spread 5";
    driver->MoveAway();
    ASSERT_EQ(driver->ButtonState(QStringLiteral("btnLayoutEditorUndo")), QStringLiteral("normal"));
    ASSERT_TRUE(driver->Press(QStringLiteral("btnLayoutEditorUndo")));
    EXPECT_EQ(lefts(5), before);
}

// Goes through a set of two parts with one frame. Next and Previous ask to switch to the
// neighbouring part, and only Next on the last part leaves the step. The pages of a part have to
// be kept when it is left in either direction.
TEST_F(DesignStep, ASetsPartsAreLeftForwardsAndBackwardsThroughTheWizard)
{
    // A set of a cover (one page) and the book (24 pages), both on the book's template.
    TPluginProduktKategorie set, cover;
    set.Id = QStringLiteral("set");
    set.Title = QStringLiteral("Set");
    set.Contains = {QStringLiteral("umschlag"), QStringLiteral("buch")};
    cover.Id = QStringLiteral("umschlag");
    cover.Template = QStringLiteral("buch");
    auto product = std::make_unique<TPluginProdukt>();
    product->Category = set.Id;
    product->ArtikelNr = QStringLiteral("340");
    // One product carries the counts of both parts: 2 pages for the cover and 24 for the book.
    // Each count names the part it belongs to.
    for (const auto &[part, pages] : {std::pair{"umschlag", 2}, std::pair{"buch", 24}}) {
        TPluginProduktSeitenAnzahl count;
        count.ContainingCategory = QString::fromLatin1(part);
        count.Pages = pages;
        product->PageCounts.push_back(count);
    }
    products.clear();
    products.push_back(std::move(product));
    data.ChosenKategorie = &set;
    TPluginKonfigurationWizardProjectData *first = data.AddProject(&cover);
    TPluginKonfigurationWizardProjectData *second = data.AddProject(&category);
    QStringList switched;
    // Puts a part into the frame. The frame is emptied first. A part seen before is then loaded
    // with its pages, a part opened for the first time starts as new. Taking the second way for
    // both would lose what the customer had designed.
    const auto open = [&](TPluginKonfigurationWizardProjectData &part) {
        QDir().mkpath(part.GetTempDir());
        frame->Reset(0);
        if (part.IsInitialized())
            frame->InitializeProjekt(part);
        else
            frame->InitializeNewProjekt(part);
    };
    // The frame is put together here instead of by Open(), because the set and its handlers have
    // to be in place before the first part is loaded. The function above reaches the frame through
    // the fixture and so works on this new one.
    frame = std::make_unique<TFraPluginKonfiguration>();
    frame->setGeometry(0, 0, 1024, 768);
    frame->WizardData = &data;
    for (const auto &p : products)
        frame->ProduktList.push_back(p.get());
    frame->OnNext = [this] { ++nexts; };
    // Answers the step's wish to change parts: the id is noted for the comparison and the part is
    // loaded into the same frame at once, while the button press is still being handled.
    frame->OnSwitchProduct = [&](const QString &id) {
        switched << id;
        open(*data.GetProject(id, false));
    };
    frame->Initialize();
    frame->InitializeNewProjekt(*first);
    frame->Activate();
    // Made anew, since the driver works on one frame and the frame was exchanged.
    driver = std::make_unique<TSkinDriver>(frame.get());
    EXPECT_EQ(Variable(QStringLiteral("GRUPPENPOS")), QStringLiteral("first"));

    ASSERT_TRUE(driver->Press(QStringLiteral("btnNext")));
    EXPECT_EQ(switched, QStringList{QStringLiteral("buch")});
    EXPECT_TRUE(first->IsInitialized()) << "the cover's pages reached its project";
    EXPECT_EQ(frame->LayoutCount(), 13);
    EXPECT_EQ(Variable(QStringLiteral("GRUPPENPOS")), QStringLiteral("last"));

    ASSERT_TRUE(driver->Press(QStringLiteral("btnPrevious")));
    EXPECT_EQ(switched, (QStringList{QStringLiteral("buch"), QStringLiteral("umschlag")}));
    // The book was left by going back, and its 13 spreads are in its project all the same. Between
    // the parts of a set this direction saves too, unlike leaving the step backwards for good.
    EXPECT_EQ(second->PageLayouts.size(), 13u) << "switching back keeps the book's pages";
    EXPECT_EQ(frame->CurrentProject(), first);

    // The first press leads from the cover to the book, the second leaves the last part. The
    // handler for going on is therefore called once, not at each press.
    ASSERT_TRUE(driver->Press(QStringLiteral("btnNext")));
    ASSERT_TRUE(driver->Press(QStringLiteral("btnNext")));
    EXPECT_EQ(nexts, 1) << "both parts designed: on to the overview";
    EXPECT_EQ(messages, QStringList());
}

// Compares the complete list of ids, so a background of the layout whose pictures are missing
// would stand out as a further entry.
TEST_F(DesignStep, ATemplateBackgroundWithoutItsPicturesIsNotOffered)
{
    Open(24);
    const TPluginProjektPageLayout *e1 = frame->WorkingDefinition().FindPageLayout(QStringLiteral("e1"));
    ASSERT_NE(e1, nullptr);
    QStringList offered;
    for (const auto &b : e1->Backgrounds)
        offered << b.Id;
    EXPECT_EQ(offered, QStringList{QStringLiteral("papier")});
    EXPECT_NE(frame->GetActiveLayoutEditor(), nullptr) << "the first page shows";
}

TEST_F(DesignStep, TheFullScreenPreviewShowsTheProjectFromThePageShown)
{
    Open(24);
    ASSERT_TRUE(driver->Press(QStringLiteral("btnPageNext")));
    ASSERT_TRUE(driver->Press(QStringLiteral("btnPageNext")));
    // The starting values are ones the test never accepts, so a preview that does not come up at
    // all fails the comparisons below.
    int pages = 0, current = -1;
    QStringList captions;
    QString title;
    // Runs in place of the modal dialog, which would wait for the customer. The preview is looked
    // at inside this function and its values are copied out, as they are compared after the button
    // press has returned.
    TFraPluginKonfiguration::ShowPreviewModal = [&](TFrmPluginKonfigurationPreview &preview) {
        title = preview.windowTitle();
        preview.show();
        pages = int(preview.FraPreview->Pages.size());
        captions = preview.GetPageCaptions();
        current = preview.FraPreview->GetCurrentIndex();
        preview.FraPreview->MoveBy(1);
        // Started on spread 2, the one shown in the step, so one step on has to be 3.
        EXPECT_EQ(preview.FraPreview->GetCurrentIndex(), 3) << "it pages on";
        preview.close();
    };
    ASSERT_TRUE(driver->Press(QStringLiteral("btnPreviewFullscreen")));
    EXPECT_EQ(title, QStringLiteral("Vorschau"));
    EXPECT_EQ(pages, 13);
    EXPECT_EQ(current, 2);
    EXPECT_EQ(captions.size(), 13);
    EXPECT_TRUE(QFileInfo(project->PreviewFilename).isFile());
}

// Goes through the real command with a picture from the disk. Dialog answer or menu entry decide
// the target, then the pages with a background of their own are counted and the undo button is
// compared.
TEST_F(DesignStep, ACustomBackgroundGoesOnTheTargetPagesAndOnlyTheShownPageCanBeUndone)
{
    const QString photo = station.scratch() + QStringLiteral("/karte/strand.jpg");
    QDir().mkpath(QFileInfo(photo).absolutePath());
    QImage picture(3000, 1500, QImage::Format_RGB32);
    picture.fill(QColor(30, 120, 200));
    ASSERT_TRUE(picture.save(photo, "JPEG"));
    struct Case
    {
        const char *name;
        bool fromMenu;     // the file list's "Bild als Hintergrund verwenden"
        // In the row of the file list no dialog is asked, so the value there does not choose a
        // target. It only says, by not being negative, that the background is expected to be
        // applied.
        int target;        // the dialog's target: 0 this page, 2 all pages; -1 Cancel
        std::size_t pages; // pages with the picture afterwards
        bool undo;
    };
    const Case cases[] = {
        {"this page", false, 0, 1, true},
        {"all pages", false, 2, 13, false},
        {"cancelled", false, -1, 0, false},
        {"from the file list", true, 0, 1, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Open(24);
        std::vector<bool> outcome;
        // Collects each report instead of keeping the last one. The comparison with a list of one
        // value then shows that the end was reported exactly once, also with false after Cancel.
        frame->Services.CustomBackgroundDone = [&](bool applied) { outcome.push_back(applied); };
        frame->Services.SelectedFiles = [&] { return QStringList{photo}; };
        int asked = 0;
        // Answers in place of the customer. For Cancel it leaves before touching anything.
        // Otherwise the background is switched on, the file is named and the target is clicked
        // before the dialog counts as accepted.
        TFraPluginKonfiguration::ShowBackgroundDialog = [&](TFrmPluginBackgroundCustomizeDlg &dlg) {
            ++asked;
            if (c.target < 0)
                return false;
            dlg.rbBackgroundEnable->click();
            dlg.edtImageFilename->setText(photo);
            (c.target == 0 ? dlg.rbTargetCurrent : dlg.rbTargetAll)->click();
            return true;
        };
        QStringList errors;
        SetErrorDialogShower([&](const QString &text, const std::exception *e, int, bool) {
            errors << text + (e ? QStringLiteral(": ") + ExceptionChainText(*e) : QString());
        });
        const auto noShower = qScopeGuard([] { SetErrorDialogShower(nullptr); });
        // The count afterwards is only of use if no page has a background of its own at the start.
        ASSERT_TRUE(PagesWithOwnBackground().empty());
        if (c.fromMenu)
            frame->mnuFilesImageAsBackground->trigger();
        else
            ASSERT_TRUE(driver->Press(QStringLiteral("btnBackgroundCustom")));
        EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
        EXPECT_EQ(asked, c.fromMenu ? 0 : 1) << "a picture of the file list needs no dialog";
        EXPECT_EQ(outcome, std::vector<bool>{c.target >= 0});
        const std::vector<int> with = PagesWithOwnBackground();
        EXPECT_EQ(with.size(), c.pages);
        if (c.pages == 1 && !with.empty()) {
            EXPECT_EQ(with.front(), 0) << "the page shown";
        }
        driver->MoveAway();
        EXPECT_EQ(driver->ButtonState(QStringLiteral("btnLayoutEditorUndo")),
                  c.undo ? QStringLiteral("normal") : QStringLiteral("disabled"));
        if (c.undo) {
            ASSERT_TRUE(driver->Press(QStringLiteral("btnLayoutEditorUndo")));
            EXPECT_TRUE(PagesWithOwnBackground().empty()) << "the page as it was";
        }
        EXPECT_FALSE(messages.contains(QStringLiteral("Fehler beim Ändern des Hintergrund.")))
            << messages.join(u'\n').toStdString();
        // The list belongs to the fixture and outlives the round, so it is emptied for the next
        // case.
        messages.clear();
    }
}

// Chooses the border by a click in the dialog's list and counts the spreads that have it on at
// least one picture area. One spread can be undone, all 13 cannot.
TEST_F(DesignStep, ABorderChosenInTheDialogGoesOnTheTargetPagesAndIsRemembered)
{
    // Written before the first Open(), so that the step finds the border the dialog is going to
    // offer.
    WriteBorderCatalogue();
    struct Case
    {
        const char *name;
        int target; // 1 this page, 3 all pages
        int pages;  // pages whose pictures got the border
        bool undo;
    };
    const Case cases[] = {
        {"this page", 1, 1, true},
        {"all pages", 3, 13, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Open(24);
        QStringList remembered;
        frame->Services.RememberBorder = [&](const QString &id, const QString &, TColor) { remembered << id; };
        TFraPluginKonfiguration::ShowBorderDialog = [&](TFrmPluginBorderCustomizeDlg &dlg) {
            QListWidget *list = dlg.FraBorderList->lstBorders;
            QListWidgetItem *item = dlg.FraBorderList->Item(QStringLiteral("Schlicht"));
            EXPECT_TRUE(item) << "the category's border set";
            // The click needs the entry's place in the list. If the border is missing, the failure
            // is noted above and the dialog counts as cancelled, instead of going on with a null
            // pointer.
            if (!item)
                return false;
            QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualItemRect(item).center());
            (c.target == 1 ? dlg.rbTargetCurrent : dlg.rbTargetAll)->click();
            return true;
        };
        ASSERT_TRUE(driver->Press(QStringLiteral("btnBorderCustom")));
        EXPECT_EQ(remembered, QStringList{QStringLiteral("Schlicht")});
        int bordered = 0;
        for (const auto &page : frame->WorkspacePages()) {
            // One hit is enough for the spread, so a spread with several pictures is counted once.
            bool any = false;
            for (TPluginProjektPageLayoutImageArea *image : Images(*page, false))
                any = any || image->Border.Id == QStringLiteral("Schlicht");
            bordered += any ? 1 : 0;
        }
        EXPECT_EQ(bordered, c.pages);
        driver->MoveAway();
        EXPECT_EQ(driver->ButtonState(QStringLiteral("btnLayoutEditorUndo")),
                  c.undo ? QStringLiteral("normal") : QStringLiteral("disabled"));
        if (c.undo) {
            ASSERT_TRUE(driver->Press(QStringLiteral("btnLayoutEditorUndo")));
            for (TPluginProjektPageLayoutImageArea *image : Images(*frame->WorkspacePages()[0], false))
                EXPECT_EQ(image->Border.Id, QString()) << "the page as it was";
        }
        EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
    }
}

// A border needs a picture area. Without one the step says so, does not open the dialog and leaves
// nothing to undo.
TEST_F(DesignStep, ABorderOnAPageWithoutPictureAreaIsRefused)
{
    WriteBorderCatalogue();
    Open(24);
    // The first page loses its picture areas while another one is shown.
    frame->ShowPage(1);
    // The areas are taken out while spread 1 is on the canvas, so the canvas does not hold the
    // spread being changed. Images() gives a list of its own, and removing areas from the page
    // does not disturb the loop over it.
    TPluginProjektPageLayout &page = *frame->WorkspacePages()[0];
    for (TPluginProjektPageLayoutImageArea *image : Images(page, false))
        page.RemoveArea(image);
    frame->ShowPage(0);
    bool shown = false;
    // Notes that it was called and accepts. A dialog that opens in spite of the missing area is
    // then seen in the flag.
    TFraPluginKonfiguration::ShowBorderDialog = [&](TFrmPluginBorderCustomizeDlg &) { return shown = true; };
    ASSERT_TRUE(driver->Press(QStringLiteral("btnBorderCustom")));
    EXPECT_FALSE(shown);
    EXPECT_EQ(messages, QStringList{QStringLiteral("Diese Seite hat keinen Bildbereich.")});
    driver->MoveAway();
    EXPECT_EQ(driver->ButtonState(QStringLiteral("btnLayoutEditorUndo")), QStringLiteral("disabled"));
}

// Applies a template background by mode and counts the spreads that show it. A spread whose layout
// does not offer the background is left as it is and listed in a dialog, and a missing picture
// stops the whole command with a warning.
TEST_F(DesignStep, ATemplateBackgroundGoesWhereTheLayoutsOfferItAndTheOtherPagesAreListed)
{
    using ST = TPluginProjektPageLayoutSideType;
    struct Case
    {
        const char *name;
        int mode;
        bool filesGone;      // the template's picture was deleted
        int done;            // the mode answered
        // From spread 0 on, all following spreads are 13, less the one with a layout of its own,
        // which gives 12.
        int pages;           // pages with a side showing the background afterwards
        bool listed;         // "Hintergrund anpassen" names the spread of another layout
        const char *message; // the start of a warning, or empty
    };
    const Case cases[] = {
        {"this page", 1, false, 1, 1, false, ""},
        {"all following pages", 2, false, 2, 12, true, ""},
        {"pictures missing", 2, true, 0, 0, false, "Der Hintergrund kann nicht ausgewählt werden."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Open(24);
        const TPluginProjektPageLayout *layout = frame->WorkingDefinition().FindPageLayout(QStringLiteral("e1"));
        ASSERT_TRUE(layout);
        const TPluginProjektPageLayoutBackground *papier = layout->FindBackground(QStringLiteral("papier"));
        ASSERT_TRUE(papier);
        // Every side shows another background of the template; the fourth
        // spread was given a layout of its own, without "papier".
        frame->ShowPage(1);
        // Another background under a different id is set everywhere first. Otherwise the sides
        // could already show "papier", and the count would not tell what the command did.
        TPluginProjektPageLayoutBackground other = *papier;
        other.Id = QStringLiteral("anderes");
        for (const auto &page : frame->WorkspacePages())
            for (const auto &side : page->Sides)
                side->SetBackground(&other);
        for (const auto &side : frame->WorkspacePages()[3]->Sides)
            side->LayoutId = QStringLiteral("anders");
        frame->ShowPage(0);
        if (c.filesGone) {
            // The file is not put back in this loop, so the case without pictures has to stay the
            // last one.
            ASSERT_TRUE(QFile::remove(frame->WorkingDefinition().Directory + QStringLiteral("/papier.jpg")));
        }
        QStringList listed;
        TFraPluginKonfiguration::ShowIncompatiblePages = [&](TFrmPluginKonfigurationBackgroundIncompatibleDlg &dlg) {
            EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Hintergrund anpassen"));
            for (int i = 0; i < dlg.lbxSeiten->count(); ++i)
                listed << dlg.lbxSeiten->item(i)->text();
        };
        const ST side = frame->GetActiveLayoutEditor()->ActiveSide();
        // Brings what the canvas holds into the page before the command changes the pages, so both
        // start from the same state.
        frame->GetActiveLayoutEditor()->SaveToLayout();
        // The answer is the mode that was carried out, or 0 if nothing was changed.
        EXPECT_EQ(frame->ApplyTemplateBackground(*layout, *papier, side, c.mode), c.done);
        int with = 0;
        for (const auto &page : frame->WorkspacePages()) {
            bool any = false;
            for (const auto &s : page->Sides)
                any = any || s->Background.Id == QStringLiteral("papier");
            with += any ? 1 : 0;
        }
        EXPECT_EQ(with, c.pages);
        if (c.listed) {
            ASSERT_FALSE(listed.isEmpty());
            // Spread i carries pages 2i and 2i + 1, so the spread at index 3 is named as page 6 or
            // 7. Either entry is accepted, but one for any other spread is not.
            for (const QString &entry : listed)
                EXPECT_TRUE(entry == QStringLiteral("Seite 6") || entry == QStringLiteral("Seite 7"))
                    << entry.toStdString();
        } else {
            EXPECT_TRUE(listed.isEmpty());
        }
        if (*c.message) {
            ASSERT_EQ(messages.size(), 1);
            EXPECT_TRUE(messages.front().startsWith(QString::fromUtf8(c.message))) << messages.front().toStdString();
        } else {
            EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
        }
        messages.clear();
    }
}

// Calls the command behind the choice list directly with each of its four targets. With spread 1
// shown, 0 and 1 change that spread alone, 2 changes it and those after it, which is 13 - 1 = 12,
// and 3 changes all 13.
TEST_F(DesignStep, ABorderFromTheChoiceListGoesOnTheTargetWithoutTheDialog)
{
    WriteBorderCatalogue();
    struct Case
    {
        int target;
        int pages; // pages whose pictures got the border
    };
    for (const Case c : {Case{0, 1}, Case{1, 1}, Case{2, 12}, Case{3, 13}}) {
        SCOPED_TRACE(c.target);
        Open(24);
        frame->ShowPage(1);
        TFraLayoutEditor *editor = frame->GetActiveLayoutEditor();
        // The canvas is written back first, and the picture areas are looked up only afterwards,
        // so they are the areas the page has when the border is applied.
        editor->SaveToLayout();
        const std::vector<TPluginProjektPageLayoutImageArea *> pictures = Images(*frame->WorkspacePages()[1], false);
        ASSERT_FALSE(pictures.empty());
        EXPECT_EQ(frame->ApplyImageBorder(pictures.front(), pictures.front()->OwnerSide, QStringLiteral("Schlicht"),
                                          QString(), 0, c.target),
                  c.target);
        int bordered = 0;
        for (const auto &page : frame->WorkspacePages()) {
            bool any = false;
            for (TPluginProjektPageLayoutImageArea *image : Images(*page, false))
                any = any || image->Border.Id == QStringLiteral("Schlicht");
            bordered += any ? 1 : 0;
        }
        EXPECT_EQ(bordered, c.pages);
        // Read through the pointer taken before the command, so the area has to be changed in
        // place and not replaced by a new one.
        EXPECT_EQ(pictures.front()->Border.Id, QStringLiteral("Schlicht"));
    }
}

namespace {

// The shown page's picture area on an editable side gets the file on the canvas.
pelvaro::TPluginImageArea *PlaceOnShownPage(pelvaro::TFraPluginKonfiguration &step, const QString &file)
{
    using namespace pelvaro;
    TFraLayoutEditor *editor = step.GetActiveLayoutEditor();
    const TPluginProjektPageLayout &page = *step.WorkspacePages()[std::size_t(step.ShownPage())];
    // A step without a canvas skips the loop and ends in null, like a page on which no area fits.
    for (int i = 0; editor && i < editor->AreaCount(); ++i) {
        auto *image = dynamic_cast<TPluginImageArea *>(editor->AreaAt(i));
        auto *model = image ? dynamic_cast<TPluginProjektPageLayoutImageArea *>(image->ModelArea) : nullptr;
        // Passes over areas that are no pictures, have no model object or serve as background. Of
        // the rest, those on a blank side are left out next: on spread 0 the left side is blank,
        // so an area of the right page is taken.
        if (!model || model->IsBackground())
            continue;
        const TPluginProjektPageLayoutSide *side = page.GetSide(model->OwnerSide);
        if (side && !side->Enabled)
            continue;
        editor->SelectArea(image, false);
        // The same path is given twice. If the canvas refuses the picture the result is null, so
        // callers can tell a failed placing by the pointer alone.
        return editor->AddImageAt(file, file, 0, 0) ? image : nullptr;
    }
    return nullptr;
}

} // namespace

// "Bildauswahl an Bereich anpassen": a picture chosen on the page is chosen in
// the image browser when the option is on, and only then.
TEST_F(DesignStep, APictureChosenOnThePageIsChosenInTheBrowserWhenTheOptionIsOn)
{
    test::ScratchDir media;
    const QString folder = media.file(QStringLiteral("card/DCIM"));
    QDir().mkpath(folder);
    TDriveMap::SetSource([&media] {
        return std::vector<TDriveMapping>{{QChar('E'), media.file(QStringLiteral("card")), TDriveKind::Card, {}}};
    });
    // Declared after the folder the drive's function refers to, so it runs before the folder is
    // removed and the function never refers to a folder that is gone.
    const auto restore = qScopeGuard([] { TDriveMap::SetSource(nullptr); });
    QImage picture(60, 40, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    for (const char *name : {"a.jpg", "b.jpg"})
        ASSERT_TRUE(picture.save(folder + u'/' + QLatin1String(name), "JPEG"));
    for (bool on : {true, false}) {
        SCOPED_TRACE(on);
        Open(24);
        frame->Services.RemoveUnusedFiles = nullptr;
        frame->Browser().SetBrowseDrive(QChar('E'));
        frame->Browser().SetInitialDir(folder);
        auto *list = qobject_cast<TExplorerFileList *>(frame->lstFiles);
        ASSERT_NE(list, nullptr);
        // Set in each round, so the round with the option off does not inherit the value of the
        // one before.
        TApplicationSettings::Instance().UserSettings().Plugins.Explorer.ImageSelectionSynchronization = on;
        TPluginImageArea *area = PlaceOnShownPage(*frame, folder + QStringLiteral("/b.jpg"));
        ASSERT_NE(area, nullptr);
        // The picture on the page is b.jpg, the one chosen in the browser a.jpg. With two
        // different files the result tells whether the browser followed the page or kept its own
        // choice.
        frame->Browser().SelectFile(folder + QStringLiteral("/a.jpg"));
        ASSERT_EQ(list->SelectedNames(), QStringList{QStringLiteral("a.jpg")});
        // The area was already selected when the picture was placed. It is let go first, so that
        // choosing it again is a real change of the selection.
        frame->GetActiveLayoutEditor()->SelectArea(nullptr, true);
        frame->GetActiveLayoutEditor()->SelectArea(area, true); // the customer's tap
        EXPECT_EQ(list->SelectedNames(), QStringList{on ? QStringLiteral("b.jpg") : QStringLiteral("a.jpg")});
    }
}

namespace {

// Counts pixels that are clearly red, not exactly red, because JPEG and scaling shift the colours
// a little. An empty picture has no rows and gives 0.
int RedPixels(const QImage &picture)
{
    int red = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QColor c = picture.pixelColor(x, y);
            red += c.red() > 200 && c.green() < 70 && c.blue() < 70;
        }
    return red;
}

// Gives the path back when the file was written and an empty text when it was not, so the caller
// can check the picture and use its path in one go.
QString RedPicture(const QString &path)
{
    QImage red(400, 300, QImage::Format_RGB32);
    red.fill(Qt::red);
    return red.save(path, "JPEG", 95) ? path : QString();
}

QImage StripThumbnail(const pelvaro::TFraPluginKonfiguration &step, int page)
{
    return step.FraPageLst->Tile(page)->imgPreview->pixmap().toImage();
}

} // namespace

// The product's picture in the cart and in the order is page 0 with the
// customer's picture, whichever page the step is left on; the first spread's
// left page is blank and stays so.
TEST_F(DesignStep, TheProductPictureShowsTheFirstSpreadWithItsPictureWhereverTheStepIsLeft)
{
    // The first spread itself, one inside the book and the back cover. The red picture is placed
    // on spread 0 each time, then the step is left from one of these.
    for (int leftOn : {0, 2, 12}) {
        SCOPED_TRACE(leftOn);
        Open(24);
        const TPluginProjektPageLayout &first = *frame->WorkspacePages()[0];
        ASSERT_FALSE(first.GetSide(TPluginProjektPageLayoutSideType::stLeft)->Enabled);
        const QString file = RedPicture(QDir(project->GetTempDir()).filePath(QStringLiteral("rot.jpg")));
        ASSERT_FALSE(file.isEmpty());
        frame->Services.RemoveUnusedFiles = nullptr;
        ASSERT_NE(PlaceOnShownPage(*frame, file), nullptr);
        frame->FraPageLst->SelectPage(leftOn);
        frame->ShowSelectedPage();
        ASSERT_EQ(frame->ShownPage(), leftOn);
        ASSERT_TRUE(driver->Press(QStringLiteral("btnNext")));
        EXPECT_EQ(nexts, 1);
        // Counted by the fixture over all rounds, so it is set back for the next one to find 1
        // again.
        nexts = 0;
        const QImage preview(project->PreviewFilename);
        ASSERT_FALSE(preview.isNull()) << project->PreviewFilename.toStdString();
        const int half = preview.width() / 2;
        const QImage left = preview.copy(0, 0, half, preview.height());
        // Takes the rest of the width, so no column is lost when it is odd: 401 columns give 200
        // on the left and 201 on the right.
        const QImage right = preview.copy(half, 0, preview.width() - half, preview.height());
        // An eighth of the page is enough to show the picture, wherever the layout puts it. On the
        // left page not one red pixel is allowed.
        EXPECT_GT(RedPixels(right), right.width() * right.height() / 8) << "the picture is on the right page";
        EXPECT_EQ(RedPixels(left), 0) << "the blank left page";
    }
}

// A first page whose background picture is gone (its template lost the file)
// does not stop the step: the canvas keeps the page as it is, and so does the
// product's picture, drawn from the template's pictures.
TEST_F(DesignStep, AFirstPageWhosePictureIsGoneStillLeavesTheStepWithAProductPicture)
{
    QStringList errors;
    SetErrorDialogShower([&errors](const QString &text, const std::exception *e, int, bool) {
        errors << text + (e ? QStringLiteral(": ") + QString::fromUtf8(e->what()) : QString());
    });
    const auto quiet = qScopeGuard([] { SetErrorDialogShower(nullptr); });
    Open(24);
    TPluginProjektPageLayout &first = *frame->WorkspacePages()[0];
    // the template's background "fehlt", whose pictures are not there
    TPluginProjektPageLayoutBackground gone;
    gone.Id = QStringLiteral("fehlt");
    gone.FileName = QStringLiteral("fehlt.jpg");
    gone.FilenamePreview = QStringLiteral("fehlt_p.jpg");
    for (const auto &side : first.Sides)
        side->Background = gone;
    frame->FraPageLst->SelectPage(2);
    frame->ShowSelectedPage();
    ASSERT_EQ(frame->ShownPage(), 2);
    // Opening the step has already written a picture under this name. It is removed here, so the
    // one read after leaving must have been drawn on the way out.
    QFile::remove(project->PreviewFilename);
    ASSERT_TRUE(driver->Press(QStringLiteral("btnNext")));
    EXPECT_EQ(errors, QStringList());
    EXPECT_EQ(nexts, 1);
    EXPECT_FALSE(QImage(project->PreviewFilename).isNull());
    // The missing background stays named in the page. The step neither replaces it nor clears it
    // when the files cannot be found.
    EXPECT_EQ(first.GetSide(TPluginProjektPageLayoutSideType::stRight)->Background.Id, QStringLiteral("fehlt"));
}

// After autofill the page strip shows each filled page with its picture, not
// the template's picture; the pages are drawn one after the other while the
// event loop turns.
TEST_F(DesignStep, AfterAutofillTheStripShowsTheFilledPagesWithTheirPictures)
{
    Open(24);
    test::ScratchDir media;
    QStringList files;
    // Six plain red pictures stand for the customer's. Red can then be searched for in the
    // thumbnails without comparing whole images.
    for (int i = 0; i < 6; ++i) {
        const QString name = QStringLiteral("rot%1.jpg").arg(i);
        ASSERT_FALSE(RedPicture(media.file(name)).isEmpty());
        files << name;
    }
    const QString folder = media.path();
    // Hands folder and names to autofill as if they had come from the browser. Both are copied
    // into the function, so it does not depend on the local variables.
    frame->Services.BrowserFiles = [folder, files](QString &f, QStringList &names, QSet<QString> &) {
        f = folder;
        names = files;
    };
    // Starts the filling without waiting for a click. The dialog's result is read right after
    // Start() and tells the step whether the filling was accepted.
    TFraPluginKonfiguration::ShowAutofillDialog = [](TFrmPluginAutofillDlg &dialog) {
        dialog.show();
        dialog.Start();
        return dialog.result() == QDialog::Accepted;
    };
    const QImage templatePicture = StripThumbnail(*frame, 5);
    // The template's picture has to be free of red. Only then does red in a thumbnail prove that
    // the customer's picture is drawn there.
    ASSERT_EQ(RedPixels(templatePicture), 0);
    frame->btnAutofillClick();
    EXPECT_EQ(messages, QStringList());
    const std::vector<int> filled = PagesWithFiles(false);
    ASSERT_GE(filled.size(), 3u) << "autofill placed the pictures";
    ASSERT_EQ(frame->FraPageLst->PageCount(), frame->LayoutCount());
    const auto allShowTheirPicture = [&] {
        for (int i : filled)
            if (RedPixels(StripThumbnail(*frame, i)) == 0)
                return false;
        return true;
    };
    // Lets the event loop run until each filled page shows red, for at most 20 seconds. Reading
    // the thumbnails directly after the click could still find the template's picture, as they are
    // drawn one by one.
    EXPECT_TRUE(QTest::qWaitFor(allShowTheirPicture, 20000));
    for (int i : filled) {
        SCOPED_TRACE(i);
        const QImage thumbnail = StripThumbnail(*frame, i);
        EXPECT_NE(thumbnail, templatePicture);
        // A twentieth of the thumbnail has to be red: of 200 x 100 pixels more than 1000. This
        // rules out a few stray pixels that the waiting condition above would accept.
        EXPECT_GT(RedPixels(thumbnail), thumbnail.width() * thumbnail.height() / 20);
    }
    // The large picture over a thumbnail shows the page's content too.
    const int other = filled.back() != frame->ShownPage() ? filled.back() : filled.front();
    frame->FraPageLst->lstImagesPreviewPaneChange(0, frame->FraPageLst->Tile(other));
    ASSERT_NE(frame->FraPageLst->PreviewWindow(), nullptr);
    const QImage large = frame->FraPageLst->PreviewWindow()->imgPreview->pixmap().toImage();
    EXPECT_GT(RedPixels(large), large.width() * large.height() / 20);
    frame->FraPageLst->lstImagesPreviewPaneChange(2, frame->FraPageLst->Tile(other));
}

} // namespace tst_designstep
