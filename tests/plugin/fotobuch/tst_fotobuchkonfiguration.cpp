// The photo book's design step on the staged skin: page captions, the five
// page buttons and the strip's menu inserting, moving and deleting pages within
// the product's bounds, the refusals (each leaving the book as it was), a
// product of fixed counts keeping its count, and a single page shifting every
// later side of a book of spreads by one.

#include "plugin/fotobuch/ufotobuchapplicationsettings.h"
#include "plugin/fotobuch/ufrafotobuchkonfiguration.h"
#include "plugin/common/gui/upluginkonfigurationwizardseitenprovider.h"
#include "plugin/common/gui/ufraimagepreview.h"
#include "plugin/common/gui/konfiguration/ufrapluginpagelayoutauswahllstbase.h"
#include "plugin/common/gui/konfiguration/ufrapluginpagelayoutauswahllst.h"
#include "plugin/fotobuch/upluginprojektpagelayoutinsertcontroller.h"

#include "business/catalogue/uartikelrepository.h"
#include "gui/skin/skindriver.h"
#include "gui/skin/ukiosklook.h"
#include "gui/skin/uimagelistview.h"
#include "gui/skin/uskincontroller.h"
#include "gui/skin/uskinlayout.h"
#include "gui/skin/uskinguicontrols.h"
#include "gui/umessagedlg.h"
#include "plugin/common/engine/upluginapplicationsettings.h"
#include "plugin/common/engine/upluginkonfigurationwizarddata.h"
#include "plugin/common/gui/konfiguration/ufrapluginkonfigurationpreview.h"
#include "plugin/common/gui/layouteditor/ufralayouteditor.h"
#include "plugin/common/gui/ufrapluginkonfigurationpagelst.h"
#include "plugin/common/model/upluginkatalogsettings.h"
#include "plugin/common/model/upluginproduktkategorie.h"
#include "plugin/common/model/upluginprojektdefinition.h"
#include "plugin/common/model/upluginprojektpagelayout.h"
#include "plugin/common/model/upluginprojektpagelayoutarea.h"
#include "system/platform/uscreenresolution.h"
#include "system/uexception.h"
#include "system/uexceptionhandler.h"
#include "support/autofillpromise.h"
#include "support/testsupport.h"
#include "system/ukeys.h"
#include "plugin/common/gui/autofill/ufrapluginautofillfillparameters.h"
#include "plugin/common/gui/autofill/ufrmpluginautofilldlg.h"
#include "../common/engine/pluginenginesupport.h"
#include "../common/gui/pricemaster.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QScrollBar>
#include <QFileInfo>
#include <QFile>
#include <QTemporaryDir>
#include <QRadioButton>
#include <QPushButton>
#include <gtest/gtest.h>

namespace tst_fotobuchkonfiguration {

using namespace pelvaro;
using pelvaro::test::TSkinDriver;
using TSide = TPluginProjektPageLayoutSideType;

// The plug-in's settings root; copies of pictures can be made to fail.
struct FotobuchTestRoot : TFotobuchApplicationSettings
{
    friend class TApplicationSettings;
    // Static, so a test can flip it without holding the settings instance. It outlives the fixture
    // for the same reason, and TearDown must set it back to false or the next test's copies would
    // fail too.
    static inline bool failCopies = false;
    QString GetPluginImportPrefix() const override
    {
        // The failure is raised here, while the prefix is being asked for, so an operation that
        // needs it is cut short by an exception. The flag is read on each call, which lets a test
        // start failing copies in a book that is already open.
        if (failCopies)
            throw Exception(QStringLiteral("no working copies"));
        return TFotobuchApplicationSettings::GetPluginImportPrefix();
    }
};

// The tests compare these texts whole against the recorded messages, so a changed word or a
// changed "\r\n" in the program has to be changed here as well.
const QString kBeforeFirst = QStringLiteral("Es kann keine Seite vor die erste eingefügt werden.");
const QString kAfterLast = QStringLiteral("Es kann keine Seite hinter der letzten eingefügt werden.");
const QString kInsteadOfLast = QStringLiteral(
    "Es kann keine Seite statt der letzten Seite eingefügt werden.\r\nWenn Sie weitere Seiten hinzufügen wollen, "
    "wählen Sie diese im Menü Eigenschaften aus.");
const QString kMinimum = QStringLiteral(
    "Sie haben die minimale Seitenanzahl für dieses Produkt erreicht. Sie können keine weiteren Seiten löschen.");
const QString kMaximum = QStringLiteral(
    "Sie haben die maximale Seitenanzahl für dieses Produkt erreicht. Es können keine weiteren Seiten eingefügt "
    "werden.");
const QString kDeleteQuestion = QStringLiteral("Wollen Sie diese Seite wirklich löschen?");
const QString kDropSpread = QStringLiteral(
    "Es sind keine weiteren leeren Seiten am Produktende vorhanden.\r\nWollen Sie fortfahren und den Inhalt der "
    "letzten Doppelseite verwerfen?");

// Fixture for the design step. SetUp writes a small template "buch" to disk and hooks the
// process-wide services; a test then calls Products, Open and Show in that order and works on
// `frame` directly or through `driver`. Message boxes do not open: their texts land in `messages`
// and `answer` is returned for them. Checks on the book compare page objects (Pages), captions, or
// pictures recognisable by their width (Mark and MarkOf).
class FotobuchKonfiguration : public ::testing::Test
{
protected:
    void SetUp() override
    {
        station.putDemo();
        // Installed before the template directory is asked for further down, so that the settings
        // in force while the template is written are the ones the frame works with later.
        TApplicationSettings::CreateInstance<FotobuchTestRoot>();
        TArtikelRepository::Instance().SetKatalog(*test::Master());
        // The same 1024x768 that Open gives the frame. The screen-size test replaces this provider
        // for each of its sizes.
        SkinEnvironment::SetScreenResolutionProvider([] { return TScreenResolution::CreateSize(1024, 768); });
        TSkinController::SetSkinDirectory(test::programDir() + QStringLiteral("/plugins/fotobuch/skin"));
        // The handler captures this fixture, so TearDown has to take it out again before the
        // fixture is destroyed. `answer` is read at the moment a box would open, which lets a test
        // change its mind between two presses.
        SetMessageDlgHandler([this](const QString &text, TMsgDlgType, TMsgDlgButtons) {
            messages << text;
            return answer;
        });
        // These settings are reached through the class and not through a frame, so what one test
        // switched on would still be on in the next. Assigning a default object gives each test
        // the same start.
        TFraPluginKonfiguration::GetAdvancedModeSettings() = TPluginsUserSettingsAdvancedMode();
        folder = TPluginApplicationSettings::Instance().GetTemplateDirectory() + QStringLiteral("/buch");
        QDir().mkpath(folder);
        TPluginProjektDefinition def;
        def.Id = QStringLiteral("buch");
        def.Name = QStringLiteral("Fotobuch");
        def.Width = 2000;
        def.Height = 2000;
        def.Sided = TPluginProjektPageLayoutSideMode::smDouble;
        // Both ids name "e1", so a first page and an inner page start out with the same layout.
        // The tests rely on this when they recognise a freshly inserted page by its LayoutId "e1".
        def.DefaultLayout.FirstPageId = QStringLiteral("e1");
        def.DefaultLayout.AnyPageId = QStringLiteral("e1");
        def.Directory = folder;
        def.AddStyle(std::make_unique<TPluginProduktLayoutStyle>(QStringLiteral("klassisch"), QStringLiteral("Klassisch")));
        def.SaveToDirectory(folder, false);
        // "e1": one picture on a page; "d1": one picture over the spread.
        for (const auto &[id, sided] : {std::pair{"e1", TPluginProjektPageLayoutSideMode::smSingle},
                                        std::pair{"d1", TPluginProjektPageLayoutSideMode::smDouble}}) {
            TPluginProjektPageLayout layout;
            layout.Id = QString::fromLatin1(id);
            // Gives "e1" the number 1 and "d1" the number 2, going by the first letter of the id.
            layout.PageNumber = id[0] == 'e' ? 1 : 2;
            layout.SetSided(sided);
            for (const auto &s : layout.Sides)
                s->Enabled = true;
            auto area = std::make_unique<TPluginProjektPageLayoutImageArea>();
            // On the page of 2000 by 2000, a square of 1600 placed at 200 leaves a margin of 200
            // on the right and at the bottom too, since 200 + 1600 = 1800.
            area->Left = 200, area->Top = 200, area->Width = 1600, area->Height = 1600;
            layout.AddArea(std::move(area), true);
            layout.Save(folder);
        }
        category.Id = QStringLiteral("buch");
        category.Title = QStringLiteral("Fotobuch");
        category.Template = QStringLiteral("buch");
    }
    void TearDown() override
    {
        // The driver was built on the frame's pointer, so it goes first. The hooks below are
        // process-wide and are cleared after the frame is gone, so that a frame being destroyed
        // still finds them in place.
        driver.reset();
        frame.reset();
        SetMessageDlgHandler(nullptr);
        TFraFotobuchKonfiguration::AskInsertCount = nullptr;
        FotobuchTestRoot::failCopies = false;
        TSkinController::SetSkinDirectory(QString());
        SkinEnvironment::SetScreenResolutionProvider(nullptr);
        TArtikelRepository::Instance().SetKatalog(TArtikelKatalog());
    }
    // Products of these page counts; discrete: only those counts are allowed.
    void Products(std::initializer_list<int> counts, bool discrete)
    {
        // Destroys the earlier products. A frame that is still open holds plain pointers to them
        // in its ProduktList, so a call to Open has to follow before that frame is used again.
        products.clear();
        for (int pages : counts) {
            auto p = std::make_unique<TPluginProdukt>();
            p->Category = category.Id;
            p->ArtikelNr = QStringLiteral("340");
            p->Pages = pages;
            // This flag separates the two kinds of book under test. With false, the count moves
            // freely between the smallest and largest product, as from 24 over 26 to 28 pages;
            // with true, inserting and deleting keep the count, and a spread at the end is dropped
            // or added to make up for it.
            p->PageFilling = discrete;
            products.push_back(std::move(p));
        }
    }
    // Replaces whatever book was open by a new one of this many pages, so a test may call it
    // repeatedly. In a double-sided book the first and last page stand alone and the others pair
    // up, which gives pages / 2 + 1 layouts: 6 pages make 4, 24 make 13 and 28 make 15.
    void Open(int pages)
    {
        driver.reset();
        frame.reset();
        data.ChosenKategorie = &category;
        // `data` takes on a further project with each call; `project` points to the latest one,
        // the one the frame is initialised with.
        project = data.AddProject(&category);
        project->PageCount = pages;
        // Made here because the directory has to exist before working copies of pictures are put
        // into it, as Prepare does further down.
        QDir().mkpath(project->GetTempDir());
        frame = std::make_unique<TFraFotobuchKonfiguration>();
        frame->setGeometry(0, 0, 1024, 768);
        frame->WizardData = &data;
        // The frame borrows these pointers; `products` stays the owner. The list is filled ahead
        // of Initialize, so that the frame knows its page counts by the time it sets itself up.
        for (const auto &p : products)
            frame->ProduktList.push_back(p.get());
        frame->Initialize();
        frame->InitializeNewProjekt(*project);
        frame->Activate();
        driver = std::make_unique<TSkinDriver>(frame.get());
    }
    // Goes the way of a tap in the strip: the page is selected there, then the frame is told to
    // show the selection. A failing ASSERT leaves just this helper, so the test itself carries on
    // after it.
    void Show(int index)
    {
        frame->FraPageLst->SelectPage(index);
        frame->ShowSelectedPage();
        ASSERT_EQ(frame->ShownPage(), index);
    }
    // The workspace's pages by identity.
    std::vector<const TPluginProjektPageLayout *> Pages() const
    {
        // Addresses are collected, not contents. Two equal lists therefore mean the same objects
        // in the same order, which proves that pages were moved and not rebuilt, but says nothing
        // about a change inside a page.
        std::vector<const TPluginProjektPageLayout *> pages;
        for (const auto &p : frame->WorkspacePages())
            pages.push_back(p.get());
        return pages;
    }
    QStringList Captions() const
    {
        QStringList captions;
        frame->FraPageLst->GetPageCaptions(captions);
        return captions;
    }
    // Runs an operation as a press does: a refusal ends it silently.
    void Run(const std::function<void()> &operation)
    {
        // Needed where a test calls a handler directly, because a refusal leaves the handler as
        // EAbort. Other exceptions pass through and fail the test.
        try {
            operation();
        } catch (const EAbort &) {
        }
    }
    // Gives the page's side a picture area holding a picture 10 + mark pixels wide.
    void Mark(int index, TSide side, int mark)
    {
        // The mark is carried by the picture's width: mark 7 is saved as bild7.png, 17 pixels
        // wide, and MarkOf reads 17 - 10 = 7. This still works after the program has put a copy
        // under another file name on the page. Callers take the page out of the editor with
        // ShowPage(-1) first, because the file name is written straight into the workspace page.
        const QString file = folder + QStringLiteral("/bild%1.png").arg(mark);
        QImage image(10 + mark, 8, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        ASSERT_TRUE(image.save(file));
        TPluginProjektPageLayout &page = *frame->WorkspacePages()[std::size_t(index)];
        for (TPluginProjektPageLayoutArea *area : page.GetAreasOfSides({side}))
            if (auto *picture = dynamic_cast<TPluginProjektPageLayoutImageArea *>(area); picture && !picture->IsBackground())
                picture->FileName = file;
    }
    // The picture width less 10 on that side (0: none, -1: no picture area).
    int MarkOf(int index, TSide side) const
    {
        // The first picture area that is not a background decides. A file that cannot be loaded
        // gives an image of width 0 and so -10, which matches neither a mark nor the two special
        // results.
        const TPluginProjektPageLayout &page = *frame->WorkspacePages()[std::size_t(index)];
        for (TPluginProjektPageLayoutArea *area : page.GetAreasOfSides({side}))
            if (auto *picture = dynamic_cast<TPluginProjektPageLayoutImageArea *>(area); picture && !picture->IsBackground())
                return picture->FileName.isEmpty() ? 0 : QImage(picture->FileName).width() - 10;
        return -1;
    }

    test::PluginTestStation station;
    QString folder;
    TPluginProduktKategorie category;
    // Owns the products whose plain pointers the frame and its page count logic use; it is
    // declared ahead of `frame` so that it also outlives it when the members are destroyed.
    std::vector<std::unique_ptr<TPluginProdukt>> products;
    TPluginKonfigurationWizardData data;
    // Not owned here. It is replaced by each Open and is null until the first one.
    TPluginKonfigurationWizardProjectData *project = nullptr;
    std::unique_ptr<TFraFotobuchKonfiguration> frame;
    std::unique_ptr<TSkinDriver> driver;
    QStringList messages;
    // Questions are answered with yes unless a test says otherwise.
    int answer = mrYes;
};

TEST(FotobuchCaptions, PagesAndSpreadsAreNumberedUnlessTheTemplateNamesThem)
{
    // In a double-sided book of four layouts, index 1 covers pages 2 and 3 (twice the index and
    // one more), while the last index, 3, stands alone as page 6. With two layouts there is no
    // spread between the ends. In the last row the template names two sheets, and the third, index
    // 2, still counts on to "Seite 4" as though the named ones had been numbered.
    const struct { int count; bool doubleSided; QStringList sheets; QStringList captions; } cases[] = {
        {4, true, {}, {"Seite 1", "Seite 2,3", "Seite 4,5", "Seite 6"}},
        {2, true, {}, {"Seite 1", "Seite 2"}},
        {3, false, {}, {"Seite 1", "Seite 2", "Seite 3"}},
        {3, true, {"Umschlag", "Vorsatz"}, {"Umschlag", "Vorsatz", "Seite 4"}},
    };
    for (const auto &c : cases) {
        QStringList captions;
        for (int i = 0; i < c.count; ++i)
            captions << TFraFotobuchKonfiguration::PageCaption(i, c.count, c.doubleSided, c.sheets);
        EXPECT_EQ(captions, c.captions) << c.count << " " << c.doubleSided;
    }
}

TEST_F(FotobuchKonfiguration, TheBookShowsItsPageButtonsAndCaptionsTheStrip)
{
    Products({6, 10}, false);
    Open(6);
    ASSERT_EQ(frame->LayoutCount(), 4);
    EXPECT_EQ(Captions(), (QStringList{"Seite 1", "Seite 2,3", "Seite 4,5", "Seite 6"}));
    for (const char *name : {"btnPageAddLeft", "btnPageAddRight", "btnPageDelete", "btnPageMoveLeft", "btnPageMoveRight"}) {
        const TSkinGuiControl *c = driver->Find(QString::fromLatin1(name));
        ASSERT_NE(c, nullptr) << name;
        EXPECT_TRUE(c->IsVisible()) << name;
        EXPECT_TRUE(frame->rect().contains(c->GetBoundsRect())) << name;
    }
    EXPECT_TRUE(frame->PageMenuEnabled());
    // On the first page only "insert right"; on the last page "Seite" offers more pages.
    const auto states = [this] {
        driver->MoveAway();
        QStringList s;
        for (const char *name : {"btnPageAddLeft", "btnPageAddRight", "btnPageDelete", "btnPageMoveLeft",
                                 "btnPageMoveRight", "btnPageNext"})
            s << driver->ButtonState(QString::fromLatin1(name));
        return s;
    };
    EXPECT_EQ(states(), (QStringList{"disabled", "normal", "disabled", "disabled", "disabled", "normal"}));
    Show(1);
    // Of the four layouts the two inner ones can be deleted and moved, but not into the place of
    // an end page: layout 1 cannot go left, layout 2 cannot go right. The list follows the order
    // of the names in `states`.
    EXPECT_EQ(states(), (QStringList{"normal", "normal", "normal", "disabled", "normal", "normal"}));
    Show(2);
    EXPECT_EQ(states(), (QStringList{"normal", "normal", "normal", "normal", "disabled", "normal"}));
    Show(3);
    EXPECT_EQ(states(), (QStringList{"normal", "disabled", "disabled", "disabled", "disabled", "normal"}));
    // The expert mode's switches take the row: the page buttons make way.
    ASSERT_TRUE(driver->Press(QStringLiteral("btnLayoutEditorAdvanced")));
    // Both sets of controls are checked, since the switch has to hide the page buttons as well as
    // show the expert ones.
    EXPECT_FALSE(driver->Find(QStringLiteral("btnPageAddLeft"))->IsVisible());
    EXPECT_TRUE(driver->Find(QStringLiteral("btnRasterDisplay"))->IsVisible());
}

TEST_F(FotobuchKonfiguration, PagesGoInLeftAndRightOfThePageShown)
{
    Products({24, 28}, false);
    Open(24);
    Show(3);
    const auto before = Pages();
    // From 13 to 14 layouts, which is 26 pages. No product has that count, but the products here
    // are not of fixed counts, so it is allowed as a step on the way to 28.
    ASSERT_TRUE(driver->Press(QStringLiteral("btnPageAddRight")));
    ASSERT_EQ(frame->LayoutCount(), 14);
    EXPECT_EQ(frame->ShownPage(), 4) << "the new page is shown";
    EXPECT_EQ(frame->FraPageLst->GetSelectedIndex(), 4);
    auto after = Pages();
    EXPECT_EQ(after[3], before[3]);
    EXPECT_EQ(after[5], before[4]) << "the pages behind move on";
    EXPECT_EQ(after[4]->GetSide(TSide::stLeft)->LayoutId, QStringLiteral("e1")) << "the layout for new pages";
    EXPECT_EQ(after[4]->GetSide(TSide::stRight)->LayoutId, QStringLiteral("e1"));
    EXPECT_TRUE(after[4]->GetSide(TSide::stLeft)->Enabled);
    ASSERT_NE(frame->GetActiveLayoutEditor(), nullptr);

    // Inserting left puts the new page at index 4, where the shown one was, and pushes that one to
    // 5. The shown index therefore stays 4 although another page is now on the screen.
    ASSERT_TRUE(driver->Press(QStringLiteral("btnPageAddLeft")));
    ASSERT_EQ(frame->LayoutCount(), 15);
    EXPECT_EQ(frame->ShownPage(), 4);
    EXPECT_EQ(Pages()[5], after[4]);
    EXPECT_EQ(Captions().size(), 15);
    EXPECT_EQ(Captions().last(), QStringLiteral("Seite 28"));
    EXPECT_EQ(frame->cbxSeitenanzahl->currentText(), QStringLiteral("28 Seiten"));
    // The numbers stored in the pages have to follow the new order without gaps after both
    // insertions.
    for (int i = 0; i < frame->LayoutCount(); ++i)
        EXPECT_EQ(frame->WorkspacePages()[std::size_t(i)]->PageNumber, i + 1);

    // The product's largest count is reached: nothing more goes in.
    messages.clear();
    // The button can still be pressed at 15 layouts; the limit is told by a message and the count
    // stays.
    ASSERT_TRUE(driver->Press(QStringLiteral("btnPageAddRight")));
    EXPECT_EQ(frame->LayoutCount(), 15);
    EXPECT_EQ(messages, QStringList{kMaximum});
}

TEST_F(FotobuchKonfiguration, ANewPageTakesTheLayoutChosenInTheList)
{
    // "e2", two pictures on a page, in a style the layout list shows
    TPluginProjektPageLayout two;
    // Saved into the template folder before Open, so that the frame finds the layout when it reads
    // the template. The style has to be the one the definition lists, "klassisch", for the layout
    // to turn up in the list.
    two.Id = QStringLiteral("e2");
    two.StyleId = QStringLiteral("klassisch");
    two.PageNumber = 3;
    two.SetSided(TPluginProjektPageLayoutSideMode::smSingle);
    for (const auto &side : two.Sides)
        side->Enabled = true;
    // Two areas of 800 side by side: one from 100 to 900, the other from 1000 to 1800.
    for (int left : {100, 1000}) {
        auto area = std::make_unique<TPluginProjektPageLayoutImageArea>();
        area->Left = left, area->Top = 200, area->Width = 800, area->Height = 1600;
        two.AddArea(std::move(area), true);
    }
    two.Save(folder);
    Products({24, 28}, false);
    Open(24);
    Show(3);
    auto *layouts = qobject_cast<TFraPluginPageLayoutAuswahlLstBase *>(frame->FraLayoutLst);
    ASSERT_NE(layouts, nullptr);
    TFraImagePreview *chosen = nullptr;
    for (int i = 0; i < layouts->TileCount(); ++i)
        if (auto *l = layouts->Tile(i)->DataAs<TPluginProjektPageLayout>(); l && l->Id == QStringLiteral("e2"))
            chosen = layouts->Tile(i);
    ASSERT_NE(chosen, nullptr) << "the layout among the list's tiles";
    // Picking the tile decides what a new page will look like; the last check of this test makes
    // sure that the page shown has kept its own layout.
    layouts->SelectTile(chosen);
    ASSERT_TRUE(driver->Press(QStringLiteral("btnPageAddRight")));
    ASSERT_EQ(frame->LayoutCount(), 14);
    EXPECT_EQ(Pages()[4]->GetSide(TSide::stLeft)->LayoutId, QStringLiteral("e2"));
    EXPECT_EQ(Pages()[4]->GetSide(TSide::stRight)->LayoutId, QStringLiteral("e2"));
    EXPECT_EQ(Pages()[3]->GetSide(TSide::stLeft)->LayoutId, QStringLiteral("e1")) << "the page shown as it was";
}

TEST_F(FotobuchKonfiguration, ThreePagesAskedWhereTwoFitInsertTwo)
{
    Products({24, 28}, false);
    Open(24);
    Show(5);
    int preset = 0;
    // Takes the place of the dialog that asks for the number of pages. It receives the number
    // proposed and returns the number wanted, with 0 for cancelled. The hook is static, and
    // TearDown clears it, because this version refers to a local variable.
    TFraFotobuchKonfiguration::AskInsertCount = [&preset](int p) {
        preset = p;
        return 3;
    };
    // Starting at layout 5, the new pages go in at 6 and 7 and bring the book from 13 to 15
    // layouts, or 28 pages. The third one would exceed the largest product, so it is refused with
    // one message while the two already inserted stay.
    frame->InsertPages(true, false, 1, true);
    EXPECT_EQ(preset, 1);
    EXPECT_EQ(frame->LayoutCount(), 15);
    EXPECT_EQ(frame->ShownPage(), 7) << "the second page went in right of the first";
    EXPECT_EQ(messages, QStringList{kMaximum});
    // Cancelled: nothing changes.
    TFraFotobuchKonfiguration::AskInsertCount = [](int) { return 0; };
    const auto before = Pages();
    frame->InsertPages(true, false, 1, true);
    EXPECT_EQ(Pages(), before);
}

TEST_F(FotobuchKonfiguration, RefusedOperationsLeaveTheBookAsItWas)
{
    Products({24, 36}, true);
    // A book of 24 pages has the layouts 0 to 12, so 0 and 12 are the end pages and 1 and 11 the
    // outermost inner spreads. Inserting to the right is refused at 12 as well as at 11, each with
    // its own text: at 11 the new spread would take the place of the last page.
    const struct { const char *what; int page; int layouts; std::function<void(TFraFotobuchKonfiguration &)> run; QString message; } cases[] = {
        {"insert left of the first", 0, 13, [](auto &f) { f.btnPageAddLeftClick(); }, kBeforeFirst},
        {"insert right of the last", 12, 13, [](auto &f) { f.btnPageAddRightClick(); }, kAfterLast},
        {"insert instead of the last", 11, 13, [](auto &f) { f.btnPageAddRightClick(); }, kInsteadOfLast},
        {"move the first", 0, 13, [](auto &f) { f.btnPageMoveRightClick(); },
         QStringLiteral("Die erste Seite kann nicht verschoben werden.")},
        {"move the last", 12, 13, [](auto &f) { f.btnPageMoveLeftClick(); },
         QStringLiteral("Die letzte Seite kann nicht verschoben werden.")},
        {"move before the first", 1, 13, [](auto &f) { f.btnPageMoveLeftClick(); },
         QStringLiteral("Es kann keine Seite vor die erste verschoben werden.")},
        {"move behind the last", 11, 13, [](auto &f) { f.btnPageMoveRightClick(); },
         QStringLiteral("Es kann keine Seite hinter die letzte verschoben werden.")},
        {"move nowhere", 4, 13, [](auto &f) { f.MovePages(true, 0); }, QStringLiteral("Es wurde kein Ziel angegeben")},
        {"delete the first", 0, 13, [](auto &f) { f.btnPageDeleteClick(); },
         QStringLiteral("Die erste Seite kann nicht gelöscht werden.")},
        {"delete the last", 12, 13, [](auto &f) { f.btnPageDeleteClick(); },
         QStringLiteral("Die letzte Seite kann nicht gelöscht werden.")},
        {"a single page into a spread layout", 3, 13, [](auto &f) { f.InsertSinglePage(); },
         QStringLiteral("In ein Doppelseitenlayout kann keine Einzelseite eingefügt werden.")},
    };
    for (const auto &c : cases) {
        // A new book for each row, so that nothing done in one case reaches the next.
        Open(24);
        ASSERT_EQ(frame->LayoutCount(), c.layouts);
        Show(c.page);
        // The row is recognised by the words in its description, so rewording that description
        // would switch this preparation off. The page is taken out of the editor, changed, and
        // then shown again, so that the editor opens it with the spread layout.
        if (QString::fromLatin1(c.what).contains(QStringLiteral("spread layout"))) {
            frame->ShowPage(-1);
            frame->WorkspacePages()[3]->GetSide(TSide::stLeft)->LayoutId = QStringLiteral("d1");
            Show(c.page);
        }
        // Taken after the preparation, so the comparison covers the refused operation alone.
        const auto before = Pages();
        messages.clear();
        // The handlers are called directly and not through a button, so the EAbort of a refusal
        // has to be caught here.
        Run([&] { c.run(*frame); });
        EXPECT_EQ(messages, QStringList{c.message}) << c.what;
        EXPECT_EQ(Pages(), before) << c.what;
        EXPECT_EQ(frame->ShownPage(), c.page) << c.what;
        EXPECT_EQ(frame->FraPageLst->PageCount(), c.layouts) << c.what;
    }
}

TEST_F(FotobuchKonfiguration, DeletingAsksAndKeepsTheMinimum)
{
    Products({24, 28}, false);
    Open(28);
    ASSERT_EQ(frame->LayoutCount(), 15);
    Show(4);
    const auto before = Pages();
    // With no, the page has to come back into the editor untouched; the checks below look at the
    // objects, the index shown and the editor itself.
    answer = mrNo;
    ASSERT_TRUE(driver->Press(QStringLiteral("btnPageDelete")));
    EXPECT_EQ(messages, QStringList{kDeleteQuestion});
    EXPECT_EQ(Pages(), before);
    EXPECT_EQ(frame->ShownPage(), 4) << "the page shows again";
    ASSERT_NE(frame->GetActiveLayoutEditor(), nullptr);

    answer = mrYes;
    ASSERT_TRUE(driver->Press(QStringLiteral("btnPageDelete")));
    ASSERT_EQ(frame->LayoutCount(), 14);
    EXPECT_EQ(Pages()[4], before[5]);
    EXPECT_EQ(frame->ShownPage(), 4);
    EXPECT_EQ(frame->FraPageLst->PageCount(), 14);
    // The box lists the products' counts, and 26 lies between 24 and 28. Its text is empty until
    // the next deletion reaches 24 again.
    EXPECT_EQ(frame->cbxSeitenanzahl->currentText(), QString()) << "26 pages is no product";
    ASSERT_TRUE(driver->Press(QStringLiteral("btnPageDelete")));
    ASSERT_EQ(frame->LayoutCount(), 13);
    EXPECT_EQ(frame->cbxSeitenanzahl->currentText(), QStringLiteral("24 Seiten"));
    // 24 pages is the least this product has.
    messages.clear();
    // The answer would be yes, yet the message about the minimum is the one text recorded: the
    // limit is checked before the customer is asked.
    ASSERT_TRUE(driver->Press(QStringLiteral("btnPageDelete")));
    EXPECT_EQ(messages, QStringList{kMinimum});
    EXPECT_EQ(frame->LayoutCount(), 13);
}

TEST_F(FotobuchKonfiguration, AFixedCountIsKeptWhenPagesComeAndGo)
{
    Products({24, 36}, true);
    Open(24);
    Show(5);
    auto before = Pages();
    // Layout 5 goes, layouts 6 to 11 each move down by one, and a new spread fills the gap at 11.
    // The last page stays the same object at 12.
    ASSERT_TRUE(driver->Press(QStringLiteral("btnPageDelete")));
    ASSERT_EQ(frame->LayoutCount(), 13) << "the count stays";
    auto after = Pages();
    EXPECT_EQ(after[5], before[6]);
    EXPECT_EQ(after[10], before[11]);
    EXPECT_NE(after[11], before[11]) << "a fresh spread before the last page";
    EXPECT_EQ(after[11]->GetSide(TSide::stLeft)->LayoutId, QStringLiteral("e1"));
    EXPECT_EQ(after[12], before[12]);
    EXPECT_EQ(frame->ShownPage(), 5);

    // Inserting drops the last spread, asking first when it holds a picture.
    frame->ShowPage(-1);
    // Puts a picture on the spread that has to make way, which is what turns a silent insertion
    // into a question. The page is out of the editor at this point.
    Mark(11, TSide::stLeft, 7);
    Show(2);
    before = Pages();
    answer = mrNo;
    // Drops the deletion question recorded above, so the comparison sees the messages of the
    // insertion alone.
    messages.clear();
    ASSERT_TRUE(driver->Press(QStringLiteral("btnPageAddRight")));
    EXPECT_EQ(messages, QStringList{kDropSpread});
    EXPECT_EQ(Pages(), before);
    answer = mrYes;
    // The new spread goes in at 3. The old layouts 3 to 10 move up to 4 to 11, the marked one from
    // 11 falls out, and the last page keeps its place.
    ASSERT_TRUE(driver->Press(QStringLiteral("btnPageAddRight")));
    ASSERT_EQ(frame->LayoutCount(), 13);
    after = Pages();
    EXPECT_EQ(after[4], before[3]);
    EXPECT_EQ(after[11], before[10]) << "the marked spread went";
    EXPECT_EQ(after[12], before[12]);
    EXPECT_EQ(frame->ShownPage(), 3);
}

TEST_F(FotobuchKonfiguration, PagesMoveByButtonMenuAndDrag)
{
    Products({24, 28}, false);
    Open(24);
    Show(2);
    auto before = Pages();
    ASSERT_TRUE(driver->Press(QStringLiteral("btnPageMoveRight")));
    EXPECT_EQ(Pages()[3], before[2]);
    EXPECT_EQ(Pages()[2], before[3]);
    EXPECT_EQ(frame->ShownPage(), 3) << "the moved page stays shown";
    EXPECT_EQ(frame->FraPageLst->GetSelectedIndex(), 3);
    // A disabled action ignores trigger(), and here the menu was not opened to bring its entries
    // up to date, so the entry is enabled by hand.
    frame->FraPageLst->mnuPageMoveLeft->setEnabled(true);
    frame->FraPageLst->mnuPageMoveLeft->trigger();
    EXPECT_EQ(Pages(), before);
    EXPECT_EQ(frame->ShownPage(), 2);

    // Page 2 dragged onto page 5: right by three.
    frame->FraPageLst->OnPageMove(2, 5);
    const auto after = Pages();
    EXPECT_EQ(after[5], before[2]);
    EXPECT_EQ(after[2], before[3]);
    EXPECT_EQ(after[4], before[5]);
    EXPECT_EQ(after[6], before[6]);
    EXPECT_EQ(frame->ShownPage(), 5);
    for (int i = 0; i < frame->LayoutCount(); ++i)
        EXPECT_EQ(frame->WorkspacePages()[std::size_t(i)]->PageNumber, i + 1);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'|').toStdString();
}

TEST_F(FotobuchKonfiguration, ASinglePageShiftsEveryLaterSideByOne)
{
    Products({6, 10}, false);
    Open(6);
    ASSERT_EQ(frame->LayoutCount(), 4);
    frame->ShowPage(-1);
    // The editable sides in order: 1 on the first page's right, then 2 to 6.
    Mark(0, TSide::stRight, 1);
    Mark(1, TSide::stLeft, 2);
    Mark(1, TSide::stRight, 3);
    Mark(2, TSide::stLeft, 4);
    Mark(2, TSide::stRight, 5);
    Mark(3, TSide::stLeft, 6);
    Show(1);
    // The new page goes in at the side that is active in the editor, so the expected result below
    // depends on this being the left one.
    ASSERT_EQ(frame->GetActiveLayoutEditor()->ActiveSide(), TSide::stLeft);
    messages.clear();
    frame->FraPageLst->mnuPageAddSide->setVisible(true);
    // The entry is triggered without opening the menu; TapPageMenu below goes through the opened
    // one. The question appears because the last side holds mark 6, and it is answered with yes.
    frame->FraPageLst->mnuPageAddSide->trigger();
    EXPECT_EQ(messages, QStringList{QStringLiteral("In dem Projekt sind keine weiteren leeren Seiten am Ende vorhanden."
                                                   "\r\nWollen Sie fortfahren und die letzte Seite verwerfen?")});
    ASSERT_EQ(frame->LayoutCount(), 4);
    frame->ShowPage(-1);
    // Read in order, the sides were 1, 2, 3, 4, 5, 6 and are now 1, empty, 2, 3, 4, 5. The count
    // of layouts stays at 4, although the product would allow 10 pages.
    EXPECT_EQ(MarkOf(0, TSide::stRight), 1);
    EXPECT_EQ(MarkOf(1, TSide::stLeft), 0) << "a fresh page";
    EXPECT_EQ(frame->WorkspacePages()[1]->GetSide(TSide::stLeft)->LayoutId, QStringLiteral("e1"));
    EXPECT_EQ(MarkOf(1, TSide::stRight), 2);
    EXPECT_EQ(MarkOf(2, TSide::stLeft), 3);
    EXPECT_EQ(MarkOf(2, TSide::stRight), 4);
    EXPECT_EQ(MarkOf(3, TSide::stLeft), 5) << "the last side's picture is dropped";

    // No: the book stays as it is.
    Show(2);
    answer = mrNo;
    frame->InsertSinglePage();
    frame->ShowPage(-1);
    EXPECT_EQ(MarkOf(2, TSide::stLeft), 3);
    EXPECT_EQ(MarkOf(3, TSide::stLeft), 5);

    // A picture that cannot be copied half way: the error is told, no side changed.
    answer = mrYes;
    // From here on asking for the import prefix throws. The last side holds mark 5, so the
    // question comes again and is answered with yes before the failure. The marks must then read
    // as they did before: a shift that wrote sides one by one while copying would leave some of
    // them moved.
    FotobuchTestRoot::failCopies = true;
    Show(1);
    messages.clear();
    frame->FraPageLst->mnuPageAddSide->trigger();
    frame->ShowPage(-1);
    EXPECT_EQ(MarkOf(1, TSide::stLeft), 0);
    EXPECT_EQ(MarkOf(1, TSide::stRight), 2);
    EXPECT_EQ(MarkOf(2, TSide::stLeft), 3);
    EXPECT_EQ(MarkOf(3, TSide::stLeft), 5);
    EXPECT_EQ(frame->LayoutCount(), 4);
}

// The strip's menu as a customer uses it: opened over a page's thumbnail,
// which is then shown, an entry chosen (a sub-menu's entry after its title).
// The menu's entries, or "" when the entry is not there to tap.
QString TapPageMenu(TFraFotobuchKonfiguration &frame, int page, const QString &title, const QString &entry)
{
    // An empty result means that the entry was chosen. Otherwise the text says what was not to be
    // had, such as "no tile", "no menu" or "no rechts", and the tests compare it with the empty
    // string so that this text shows in the failure.
    TFraPluginKonfigurationPageLst &strip = *frame.FraPageLst;
    QWidget *tile = strip.Tile(page);
    if (!tile)
        return QStringLiteral("no tile");
    const QPoint at = tile->rect().center();
    QContextMenuEvent open(QContextMenuEvent::Mouse, at, tile->mapToGlobal(at));
    // sendEvent returns after the event has been handled, so the menu can be checked directly
    // afterwards. This works as long as the strip opens its menu without waiting for it to close;
    // otherwise the call would not come back until then.
    QApplication::sendEvent(tile, &open);
    QMenu *menu = strip.mnuPage;
    if (!menu->isVisible())
        return QStringLiteral("no menu");
    // An entry offered (shown and enabled in the open menu) is chosen; a
    // sub-menu's title opens it. (The offscreen platform's popups do not take
    // a synthesised tap, so the chosen entry is triggered as a tap would.)
    const auto tap = [](QMenu *in, const QString &text) -> QAction * {
        // Takes the first entry with this text that is both visible and enabled. An entry with a
        // sub-menu is returned without being triggered, and the caller opens that sub-menu.
        for (QAction *action : in->actions())
            if (action->text() == text && action->isVisible() && action->isEnabled()) {
                if (!action->menu())
                    action->trigger();
                return action;
            }
        return nullptr;
    };
    QAction *first = tap(menu, title);
    if (!first) {
        menu->hide();
        return QStringLiteral("no ") + title;
    }
    // For a title without a sub-menu, such as "Seite entfernen", the tap above has already done
    // the work and `entry` is not looked at; the table below passes "" there.
    if (QMenu *sub = first->menu()) {
        sub->popup(menu->mapToGlobal(menu->actionGeometry(first).topRight()));
        // The operation runs inside this call while both menus are still open, including the
        // message it may record.
        if (!tap(sub, entry)) {
            sub->hide();
            menu->hide();
            return QStringLiteral("no ") + entry;
        }
    }
    // Triggering an action does not close its menu as a finger would, so it is hidden here and the
    // next call starts with a closed one.
    menu->hide();
    return QString();
}

TEST_F(FotobuchKonfiguration, EveryEntryOfThePageMenuIsOfferedAndItsRefusalTold)
{
    // A book of 4 to 10 pages, opened with 4 and made 6 by the menu.
    Products({4, 10}, false);
    Open(4);
    ASSERT_EQ(frame->LayoutCount(), 3);
    // Inserting right of layout 1 makes 4 layouts out of 3, which is 6 pages. The table then has
    // two end pages, 0 and 3, and two inner spreads, 1 and 2.
    EXPECT_EQ(TapPageMenu(*frame, 1, QStringLiteral("Seite einfügen"), QStringLiteral("rechts")), QString());
    ASSERT_EQ(frame->LayoutCount(), 4) << messages.join(u'|').toStdString();
    const struct
    {
        int page;
        const char *title, *entry;
        QString refusal;
    } cases[] = {
        {0, "Seite verschieben", "nach links", QStringLiteral("Die erste Seite kann nicht verschoben werden.")},
        {0, "Seite verschieben", "nach rechts", QStringLiteral("Die erste Seite kann nicht verschoben werden.")},
        {0, "Seite einfügen", "links", kBeforeFirst},
        {0, "Seite entfernen", "", QStringLiteral("Die erste Seite kann nicht gelöscht werden.")},
        {1, "Seite verschieben", "nach links", QStringLiteral("Es kann keine Seite vor die erste verschoben werden.")},
        {2, "Seite verschieben", "nach rechts", QStringLiteral("Es kann keine Seite hinter die letzte verschoben werden.")},
        {3, "Seite verschieben", "nach links", QStringLiteral("Die letzte Seite kann nicht verschoben werden.")},
        {3, "Seite einfügen", "rechts", kAfterLast},
        {3, "Seite entfernen", "", QStringLiteral("Die letzte Seite kann nicht gelöscht werden.")},
        {1, "Seite einfügen", "Einzelseite", QStringLiteral("In ein Doppelseitenlayout kann keine Einzelseite eingefügt werden.")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QStringLiteral("page %1 %2 %3").arg(c.page).arg(QString::fromUtf8(c.title), QString::fromUtf8(c.entry)).toStdString());
        // The row is recognised by the start of its message. The change to "d1" is not undone, so
        // this row stands last in the table; rows after it would find layout 1 as a spread layout.
        if (c.refusal.startsWith(u"In ein Doppelseitenlayout")) {
            // the spread laid out as one picture over both pages
            TPluginProjektPageLayout &spread = *frame->WorkspacePages()[std::size_t(c.page)];
            for (const auto &side : spread.Sides)
                side->LayoutId = QStringLiteral("d1");
        }
        // Taken after the layout was changed, and by address, so the comparison tells whether the
        // refused entry moved, added or removed a page.
        const auto before = Pages();
        messages.clear();
        EXPECT_EQ(TapPageMenu(*frame, c.page, QString::fromUtf8(c.title), QString::fromUtf8(c.entry)), QString());
        EXPECT_EQ(frame->ShownPage(), c.page) << "the page under the finger is shown";
        EXPECT_EQ(messages, QStringList{c.refusal});
        EXPECT_EQ(Pages(), before) << "the book is unchanged";
    }
    // Allowed where the page is: the spread moves left, a page goes in left of one.
    const auto before = Pages();
    messages.clear();
    // Layout 2 may go left because it lands at 1, behind the first page. The insertion after it
    // puts a new page at 1 and makes 5 layouts, or 8 pages, still within the 10 allowed.
    EXPECT_EQ(TapPageMenu(*frame, 2, QStringLiteral("Seite verschieben"), QStringLiteral("nach links")), QString());
    EXPECT_EQ(Pages()[1], before[2]);
    EXPECT_EQ(frame->ShownPage(), 1);
    EXPECT_EQ(TapPageMenu(*frame, 1, QStringLiteral("Seite einfügen"), QStringLiteral("links")), QString());
    EXPECT_EQ(frame->LayoutCount(), 5);
    EXPECT_EQ(frame->ShownPage(), 1);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'|').toStdString();
}


TEST_F(FotobuchKonfiguration, ASpreadInsertedInABookOfFixedCountsKeepsCountStripAndPagesAlike)
{
    // The product comes in 24, 36 or 48 pages: a spread put in behind the first
    // page pushes the designed spreads back and the empty last inner spread
    // makes way, so the book stays at 24 pages everywhere.
    Products({24, 36, 48}, true);
    Open(24);
    // Marks layouts 1 to 6 and leaves 7 to 11 empty, so the spread that will be dropped, 11, holds
    // no picture and no question is due.
    for (int spread = 1; spread <= 6; ++spread) {
        frame->ShowPage(-1);
        Mark(spread, TSide::stLeft, spread);
    }
    Show(0);
    messages.clear();
    ASSERT_TRUE(driver->Press(QStringLiteral("btnPageAddRight")));
    EXPECT_TRUE(messages.isEmpty()) << "the spread that makes way is empty";
    ASSERT_EQ(frame->LayoutCount(), 13);
    for (int spread = 1; spread <= 6; ++spread)
        EXPECT_EQ(MarkOf(spread + 1, TSide::stLeft), spread) << "every picture one spread on";
    EXPECT_EQ(MarkOf(1, TSide::stLeft), 0) << "the new spread is empty";
    // 13 layouts are 24 pages again. Layout count, page count, the box, the strip and the captions
    // are each asked separately, because one of them could lag behind the others.
    const int pages = frame->PageProvider().LayoutsToPages(frame->LayoutCount());
    EXPECT_EQ(pages, 24) << "the pages the print files are made of";
    EXPECT_EQ(frame->cbxSeitenanzahl->currentText(), QStringLiteral("24 Seiten"));
    EXPECT_EQ(frame->FraPageLst->PageCount(), 13);
    EXPECT_EQ(Captions().size(), 13);
    EXPECT_EQ(Captions().last(), QStringLiteral("Seite 24"));

    // The largest product reached on its last page: "Seite ►" has nothing more to offer.
    Products({24}, true);
    Open(24);
    Show(12);
    driver->MoveAway();
    EXPECT_EQ(driver->ButtonState(QStringLiteral("btnPageNext")), QStringLiteral("disabled"));
    // One layout before the end there is still a page to turn to, so the button works again
    // although the book cannot grow.
    Show(11);
    driver->MoveAway();
    EXPECT_EQ(driver->ButtonState(QStringLiteral("btnPageNext")), QStringLiteral("normal"));
}

TEST_F(FotobuchKonfiguration, EveryControlOfTheDesignStepIsWholeAndFingerSizedOnEachScreen)
{
    // Each station screen: every control inside the screen, each one a finger
    // presses at least a finger's size and apart from the others and from the
    // page; the page strip's thumbnails a finger's size with their captions
    // whole and readable, and no scroll bar in the strip.
    Products({24, 36}, true);
    for (const KioskLook::TScreenLook &look : KioskLook::Screens) {
        const QSize size(look.width, look.height);
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toStdString());
        // Set before Open, so that the frame is built for this screen from the start. The size is
        // captured by value because the provider is kept beyond this statement.
        SkinEnvironment::SetScreenResolutionProvider(
            [size] { return TScreenResolution::CreateSize(size.width(), size.height()); });
        Open(24);
        // Open has set 1024x768, so the geometry is replaced and the frame told to lay itself out
        // anew. Showing it and handling the pending events lets sizes settle before they are
        // measured.
        frame->setGeometry(QRect(QPoint(0, 0), size));
        frame->UpdateSize();
        frame->show();
        QApplication::processEvents();
        Show(1);
        QApplication::processEvents();
        const QRect screen(QPoint(0, 0), size);
        const QRect page = frame->GetActiveLayoutEditor()->GetBoundsRect();
        // Faults are collected and reported together at the end, so one run lists what is wrong on
        // a screen instead of stopping at the first control.
        QStringList faults;
        std::vector<std::pair<QString, QRect>> pressed;
        for (TSkinGuiControl *c : driver->PaintBox()->ControlList()) {
            if (!c->IsVisible())
                continue;
            const QRect r = c->GetBoundsRect();
            if (!screen.contains(r))
                faults << c->Name + QStringLiteral(" leaves the screen");
            auto *button = dynamic_cast<TSkinGuiButton *>(c);
            // Labels, images and buttons without a click handler need to stay inside the screen,
            // but are not held to the finger's size or the distance rules.
            if (!button || !button->OnClick)
                continue;
            if (r.height() < look.minTouch || r.width() < look.minTouch)
                faults << c->Name + QStringLiteral(" is %1x%2").arg(r.width()).arg(r.height());
            if (r.intersects(page))
                faults << c->Name + QStringLiteral(" lies over the page");
            // Comparing with the buttons seen so far covers each pair once, and keeps a button
            // from being compared with itself.
            for (const auto &[other, rect] : pressed)
                if (r.intersects(rect))
                    faults << c->Name + QStringLiteral(" lies over ") + other;
            pressed.emplace_back(c->Name, r);
        }
        for (int i = 0; i < frame->FraPageLst->PageCount(); ++i) {
            const TFraImagePreview *tile = frame->FraPageLst->Tile(i);
            const auto *caption = tile->findChild<QLabel *>(QStringLiteral("lblCaption"));
            if (tile->height() < look.minTouch || tile->width() < look.minTouch)
                faults << QStringLiteral("page %1 is %2x%3").arg(i).arg(tile->width()).arg(tile->height());
            // A font whose size was set in points reports a pixel size of -1 and so counts as too
            // small here. The text is measured with the label's own font against the label's own
            // width and height.
            if (!caption || caption->font().pixelSize() < KioskLook::MinTextPx
                || caption->fontMetrics().horizontalAdvance(caption->text()) > caption->width()
                || caption->fontMetrics().height() > caption->height())
                faults << QStringLiteral("page %1's caption is cut or small").arg(i);
        }
        if (frame->FraPageLst->lstImages->horizontalScrollBar()->isVisible())
            faults << QStringLiteral("the page strip shows a scroll bar");
        EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
    }
}


// Autofill on the shipped photo book (24 pages), every choice the dialog
// offers: from the first page, a middle spread or the last, with fewer, as
// many and more pictures than the pages, and the customer's own picture
// nowhere, on the page shown or on another page. No error box; the run places
// as many pictures as the dialog promised; no picture area stays empty while a
// picture of the folder is left; the customer's picture stays.
struct BookAutofillRow
{
    // In the book of 24 pages opened for each run the layouts go from 0 to 12, so 12 is the last
    // page and 5 a middle spread.
    int shown;       // spread shown (its right side, its left on the last)
    int customer;    // spread holding the customer's picture, -1: none
    int pages = 24;  // the page count chosen in the dialog
};

void PrintTo(const BookAutofillRow &row, std::ostream *os)
{
    *os << "from spread " << row.shown << " customer's picture on " << row.customer << ", " << row.pages << " pages";
}

// Runs autofill on the staged book instead of the small "buch" template. The base fixture is set
// up first, then the category is pointed to the staged book's copy. Prepare opens a new book for a
// row, Picture fills the folder to choose from, and Areas counts the picture areas before and
// after a run so that the difference is what the run placed.
class FotobuchShippedAutofill : public FotobuchKonfiguration, public ::testing::WithParamInterface<BookAutofillRow>
{
protected:
    void SetUp() override
    {
        FotobuchKonfiguration::SetUp();
        // the shipped book's pages as the build staged them, read with the program's keys
        const QString source = test::programDir() + QStringLiteral("/plugins/fotobuch/vorlagen/inhalt");
        TPluginProjektDefinition staged;
        {
            test::EnvGuard programKeys("PELVARO_KEYS_FILE", test::programDir() + QStringLiteral("/keys.ini"));
            // Keys that are already loaded would stay in use, so they are read again after the
            // variable is set, and once more after the guard has gone, which brings back the
            // test's own. The definition is thus loaded with the program's keys and saved below
            // with the test's.
            Keys::ReloadForTests();
            staged.Load(source, false);
        }
        Keys::ReloadForTests();
        const QString target = TPluginApplicationSettings::Instance().GetTemplateDirectory() + QStringLiteral("/inhalt");
        QDir().mkpath(target);
        // Copied before the definition is saved: QFile::copy does not overwrite an existing file,
        // while saving afterwards puts the newly written definition in place of the copied one.
        for (const QString &f : QDir(source).entryList(QDir::Files))
            if (!f.endsWith(QLatin1String(".zip")))
                QFile::copy(source + u'/' + f, target + u'/' + f);
        staged.SaveToDirectory(target, false);
        // The id stays "buch", the one Products puts into the products, so the book keeps its
        // products and changes its template alone.
        category.Template = QStringLiteral("inhalt");
        Products({24, 36, 48}, true);
        // an error box of the run counts among the messages, where the table looks for it
        SetErrorDialogShower([this](const QString &text, const std::exception *e, int, bool) {
            // The prefix is what the table later filters by, which separates errors from the
            // questions and notes that land in the same list. The exception may be null; the text
            // then stands alone.
            messages << QStringLiteral("Fehler: ") + text + QStringLiteral(": ") + (e ? ExceptionChainText(*e) : QString());
        });
    }
    void TearDown() override
    {
        // The hook is static and would stay set for the following tests. It is cleared before the
        // base fixture takes down the frame that calls it.
        TFraPluginKonfiguration::ShowAutofillDialog = nullptr;
        SetErrorDialogShower(nullptr);
        FotobuchKonfiguration::TearDown();
    }
    QString Picture(int i)
    {
        // Numbers divisible by three are upright, 200 by 300, the others lie flat, 300 by 200, so
        // the run meets both shapes. The two-digit number keeps the order by name equal to the
        // order by number: bild09.jpg comes before bild10.jpg.
        const bool portrait = i % 3 == 0;
        const QString path = pictures.filePath(QStringLiteral("bild%1.jpg").arg(i, 2, 10, QLatin1Char('0')));
        if (!QFileInfo::exists(path)) {
            QImage image(portrait ? 200 : 300, portrait ? 300 : 200, QImage::Format_RGB32);
            image.fill(QColor::fromHsv((i * 17) % 360, 200, 200));
            image.save(path, "JPEG", 90);
        }
        return path;
    }
    // A new book, the customer's picture on the right side of its spread, the row's side shown.
    void Prepare(const BookAutofillRow &row)
    {
        Open(24);
        const int last = frame->LayoutCount() - 1;
        if (row.customer >= 0) {
            // Shows some other spread while the page is changed: 2 if the customer's picture goes
            // onto 1, otherwise 1. An editor open on the same page could write its older state
            // over the change.
            Show(row.customer == 1 ? 2 : 1); // the page changed is not in the editor
            TPluginProjektPageLayout &page = *frame->WorkspacePages()[std::size_t(row.customer)];
            // On the last page the left side is the one in the book; elsewhere, the first page
            // included, the right side is.
            const TSide side = row.customer == last ? TSide::stLeft : TSide::stRight;
            for (TPluginProjektPageLayoutArea *area : page.GetAreasOfSides({side}))
                if (auto *picture = dynamic_cast<TPluginProjektPageLayoutImageArea *>(area);
                    picture && !picture->IsBackground()) {
                    // a working copy, as a picture dropped on the page gets
                    const QString copy = project->GetTempDir() + QStringLiteral("/eigenes.jpg");
                    // QFile::copy fails when the target exists, so a copy left from an earlier
                    // round is removed first.
                    QFile::remove(copy);
                    QFile::copy(Picture(0), copy);
                    picture->FileName = copy;
                    // The working copy is named eigenes.jpg, so this original name is what Areas
                    // later reports: bild00.jpg.
                    picture->FileNameOriginal = Picture(0);
                    break;
                }
        }
        Show(row.shown);
        const QString dir = pictures.path();
        // Takes the place of the file browser and hands over the folder with the names of its
        // pictures in order. The path is captured by value because the hook is called long after
        // Prepare has returned.
        frame->Services.BrowserFiles = [dir](QString &f, QStringList &names, QSet<QString> &) {
            f = dir;
            names = QDir(dir).entryList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Name);
        };
        frame->Services.RemoveUnusedFiles = nullptr;
    }
    struct Count
    {
        int filled = 0;
        int empty = 0;
        QSet<QString> sources;
    };
    // Empty areas are counted from the spread `from` on, the pages the run fills.
    Count Areas(int from) const
    {
        // Changes of the page in the editor may not be in the workspace yet, so they are written
        // back before counting.
        if (TFraLayoutEditor *editor = frame->GetActiveLayoutEditor())
            editor->SaveToLayout();
        Count count;
        const int last = frame->LayoutCount() - 1;
        for (int i = 0; i <= last; ++i) {
            const TPluginProjektPageLayout &page = *frame->WorkspacePages()[std::size_t(i)];
            for (const auto &area : page.Areas)
                if (auto *image = dynamic_cast<const TPluginProjektPageLayoutImageArea *>(area.get());
                    image && !image->IsBackground()) {
                    // the first spread's left side and the last one's right side are not printed
                    if ((i == 0 && image->OwnerSide == TSide::stLeft) || (i == last && image->OwnerSide == TSide::stRight))
                        continue;
                    if (image->FileName.isEmpty()) {
                        // Adds 1 for a layout from `from` on and 0 before it. Filled areas are
                        // counted over the whole book, so the customer's picture is included
                        // wherever it lies.
                        count.empty += i >= from;
                        continue;
                    }
                    ++count.filled;
                    // Collected by the original's name, because pictures on a page are working
                    // copies with names of their own. As this is a set, a picture used twice
                    // appears once.
                    count.sources << QFileInfo(image->FileNameOriginal).fileName();
                }
        }
        return count;
    }
    QTemporaryDir pictures;
};

TEST_P(FotobuchShippedAutofill, PlacesWhatTheDialogPromisesAndLeavesNoSlotEmptyWhileAPictureWaits)
{
    const BookAutofillRow row = GetParam();
    // A few pictures have to be there before the dialog is opened the first time, which is done
    // just to read its choices.
    for (int i = 0; i < 5; ++i)
        Picture(i);
    // What the dialog offers from this page.
    QStringList offered;
    Prepare(row);
    TFraPluginKonfiguration::ShowAutofillDialog = [&offered](TFrmPluginAutofillDlg &dialog) {
        dialog.show();
        for (const char *name : {"rbLayoutRandom", "rbLayoutCurrent", "rbLayoutExisting"})
            if (auto *radio = dialog.findChild<QRadioButton *>(QLatin1String(name)); radio && radio->isEnabled())
                offered << QLatin1String(name);
        // Each picture count in the box becomes a choice of its own, written as "rbLayoutFixed "
        // and the count. The run below splits this at the blank, so the box's entries must not
        // hold a blank themselves.
        if (auto *fixed = dialog.findChild<QRadioButton *>(QStringLiteral("rbLayoutFixed")); fixed && fixed->isEnabled())
            if (auto *counts = dialog.findChild<QComboBox *>(QStringLiteral("cbxImagePerPageCount")))
                for (int i = 0; i < counts->count(); ++i)
                    if (!offered.contains(QStringLiteral("rbLayoutFixed ") + counts->itemText(i)))
                        offered << QStringLiteral("rbLayoutFixed ") + counts->itemText(i);
        // Reports the dialog as cancelled, so this first round fills nothing.
        return false;
    };
    frame->btnAutofillClick();
    ASSERT_FALSE(offered.isEmpty());
    for (const QString &choice : offered)
        for (int count : {10, 24, 60}) {
            SCOPED_TRACE(testing::Message() << choice.toStdString() << ", " << count << " pictures");
            messages.clear();
            for (int i = 0; i < count; ++i)
                Picture(i);
            // After the round with 60 pictures the next choice starts at 10 again, so the surplus
            // goes. The folder is listed anew for each file: with 10 wanted, bild10.jpg has index
            // 10 and is removed, bild11.jpg then moves to index 10 and is removed in its turn.
            for (const QString &f : QDir(pictures.path()).entryList(QDir::Files))
                if (QDir(pictures.path()).entryList(QDir::Files).indexOf(f) >= count)
                    QFile::remove(pictures.filePath(f));
            // Opens a new book for each combination, so no round finds pictures placed by the one
            // before.
            Prepare(row);
            const Count before = Areas(row.shown);
            int promised = -1;
            const int pages = row.pages;
            TFraPluginKonfiguration::ShowAutofillDialog = [&choice, &promised, pages](TFrmPluginAutofillDlg &dialog) {
                dialog.show();
                // The book is opened with 24 pages, so another count is chosen in the dialog
                // itself; the entry is found by the number it contains. The check afterwards makes
                // sure that the dialog took it over.
                if (pages != 24) {
                    QComboBox *counts = dialog.FillFrame()->cbxPages;
                    for (int i = 0; i < counts->count(); ++i)
                        if (counts->itemText(i).contains(QString::number(pages)))
                            counts->setCurrentIndex(i);
                    EXPECT_EQ(dialog.PagesCount(), pages);
                }
                dialog.findChild<QPushButton *>(QStringLiteral("btnParametersExtendedToggle"))->click();
                const QStringList parts = choice.split(u' ');
                dialog.findChild<QRadioButton *>(parts[0])->click();
                if (parts.size() > 1) {
                    auto *counts = dialog.findChild<QComboBox *>(QStringLiteral("cbxImagePerPageCount"));
                    counts->setCurrentIndex(counts->findText(parts[1]));
                }
                // Read after the choices above, because they decide the number, and before Start,
                // so that it is what the customer saw when starting.
                promised = dialog.AdjustedImageCount();
                dialog.Start();
                return dialog.result() == QDialog::Accepted;
            };
            frame->btnAutofillClick();
            // The hook refers to `choice` and `promised` of this round, so it must not remain once
            // the round is over.
            TFraPluginKonfiguration::ShowAutofillDialog = nullptr;
            EXPECT_EQ(messages.filter(QStringLiteral("Fehler")), QStringList()) << messages.join(u'|').toStdString();
            const Count after = Areas(row.shown);
            // The pictures already there are subtracted, so the customer's own does not count as
            // placed by the run. Passing on whether there is such a picture lets the check allow
            // for it among the sources.
            pelvaro::test::ExpectAutofillKeptItsPromise(count, promised, after.filled - before.filled, after.empty,
                                                        after.sources, row.customer >= 0);
            if (row.customer >= 0) {
                EXPECT_TRUE(after.sources.contains(QStringLiteral("bild00.jpg")));
            }
        }
}

INSTANTIATE_TEST_SUITE_P(ShippedBook, FotobuchShippedAutofill,
                         ::testing::Values(BookAutofillRow{0, -1}, BookAutofillRow{0, 0}, BookAutofillRow{0, 6},
                                           BookAutofillRow{5, -1}, BookAutofillRow{5, 5}, BookAutofillRow{5, 8},
                                           BookAutofillRow{12, -1}, BookAutofillRow{12, 12}, BookAutofillRow{12, 3},
                                           BookAutofillRow{0, -1, 36}, BookAutofillRow{5, 8, 36}),
                         [](const ::testing::TestParamInfo<BookAutofillRow> &info) {
                             // The names have to differ or the suite is refused. Two rows that
                             // start on the same page, have the picture elsewhere and share the
                             // page count would collide: {5, 8} and {5, 9} both give
                             // "FromSpread5_OwnPictureElsewhere". A start other than 0 or 5 is
                             // named as the last page.
                             const BookAutofillRow &row = info.param;
                             const std::string shown = row.shown == 0 ? "FirstPage" : row.shown == 5 ? "Spread5" : "LastPage";
                             const std::string customer = row.customer < 0 ? "NoOwnPicture"
                                 : row.customer == row.shown               ? "OwnPictureOnIt"
                                                                           : "OwnPictureElsewhere";
                             return "From" + shown + "_" + customer + (row.pages != 24 ? "_" + std::to_string(row.pages) + "Pages" : "");
                         });

// The shipped book's pages, as the autofill table has them.
class FotobuchShippedBook : public FotobuchShippedAutofill
{
};

// The shipped book's spread layout is offered on the spreads only, never on the first or the
// last page where one side cannot be edited; chosen there "für alle weiteren
// Seiten" it goes onto every later spread and leaves the last page as it is.
// "Letzte Auswahl wiederholen" on the first page changes nothing, and the
// list marks each page's own layout throughout.
TEST_F(FotobuchShippedBook, ASpreadLayoutIsOfferedAndGoesWhereBothSidesTakeIt)
{
    // This fixture carries no table row, so GetParam must not be called here; the set-up and the
    // helpers of the autofill fixture work without it.
    Open(24);
    auto *layouts = qobject_cast<TFraPluginPageLayoutAuswahlLst *>(frame->FraLayoutLst);
    ASSERT_NE(layouts, nullptr);
    // Reads the tiles afresh on each call, since the list changes with the page shown.
    const auto offered = [&] {
        QStringList ids;
        for (int i = 0; i < layouts->TileCount(); ++i)
            ids << layouts->Tile(i)->DataAs<TPluginProjektPageLayout>()->Id;
        return ids;
    };
    // Joins the ids of the marked tiles, so two marks at once would read like "D1,E1" and fail the
    // comparison, as would none.
    const auto marked = [&] {
        QStringList ids;
        for (int i = 0; i < layouts->TileCount(); ++i)
            if (layouts->Tile(i)->GetSelected())
                ids << layouts->Tile(i)->DataAs<TPluginProjektPageLayout>()->Id;
        return ids.join(u',');
    };
    const auto choose = [&](const QString &id) {
        for (int i = 0; i < layouts->TileCount(); ++i)
            if (layouts->Tile(i)->DataAs<TPluginProjektPageLayout>()->Id == id)
                layouts->SelectTile(layouts->Tile(i));
    };
    const int last = frame->LayoutCount() - 1;
    for (int page : {0, last}) {
        SCOPED_TRACE(page);
        Show(page);
        EXPECT_FALSE(offered().contains(QStringLiteral("D1"))) << offered().join(u',').toStdString();
        EXPECT_TRUE(offered().contains(QStringLiteral("E1")));
    }
    Show(3);
    ASSERT_TRUE(offered().contains(QStringLiteral("D1")));
    EXPECT_EQ(marked(), QStringLiteral("E1"));
    choose(QStringLiteral("D1"));
    // With page 3 shown, the choice reaches layouts 3 to 11. Layout 2 before it and the last page,
    // 12, are checked to have kept theirs.
    Run([&] { layouts->mnuPopupSelectRemainingPages->trigger(); });
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'|').toStdString();
    for (int page = 3; page < last; ++page)
        EXPECT_EQ(Pages()[std::size_t(page)]->GetSide(TSide::stLeft)->LayoutId, QStringLiteral("D1")) << page;
    EXPECT_NE(Pages()[std::size_t(last)]->GetSide(TSide::stLeft)->LayoutId, QStringLiteral("D1"));
    EXPECT_NE(Pages()[2]->GetSide(TSide::stLeft)->LayoutId, QStringLiteral("D1")) << "the spreads before stay";
    EXPECT_EQ(marked(), QStringLiteral("D1"));

    // the last choice repeated on the first page: nothing changes
    Show(0);
    EXPECT_EQ(marked(), QStringLiteral("E1"));
    messages.clear();
    // The last choice is "D1", which the list does not offer on the first page. The right side is
    // the one checked, being the side of this page that belongs to the book.
    Run([&] { layouts->mnuPopupSelectRecentlyUsed->trigger(); });
    EXPECT_EQ(Pages()[0]->GetSide(TSide::stRight)->LayoutId, QStringLiteral("E1"));
    EXPECT_EQ(marked(), QStringLiteral("E1")) << "the mark on the page's own layout";
}


} // namespace tst_fotobuchkonfiguration
