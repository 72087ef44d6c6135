// The editing panel below the strip: what may be edited together, the
// messages of a save, design products that change only their quantity (with
// their sub-lines and a new unit price), options alone, the image-size answers.
#include "gui/cart/cartcatalogue.h"
#include "support/testsupport.h"

#include "business/order/uauftrag.h"
#include "business/order/uauftragpositionbild.h"
#include "gui/cart/uauftragwarenkorbpositionsavecontroller.h"
#include "gui/cart/ufraauftragposition.h"
#include "gui/cart/ufraauftragwarenkorbcontroller.h"
#include "gui/cart/ufraauftragwarenkorbpositioneditingcontroller.h"
#include "gui/pricing/ufraartikelauspraegungauswahl.h"
#include "gui/pricing/ufraartikelbrowser.h"
#include "gui/skin/uimagelistview.h"
#include "gui/ufraauftragtask.h"
#include "gui/umessagedlg.h"
#include "system/uexception.h"

#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace tst_cartediting {

using namespace pelvaro;
using namespace pelvaro::test;

namespace {

TArtikelKatalogPtr Katalog()
{
    return CartKatalog();
}

// A page with the panel's skin buttons (no layout: the skin's own error is ignored).
class EditPage : public TFraAuftragTask
{
public:
    // The panel's skin buttons by name. They have to exist before the editing controller connects,
    // since ConnectToUiElements throws when a required control is absent.
    void CreateSkinControls() override
    {
        for (const char *name : {"btnPositionAktuellEdit", "btnPositionAktuellSave", "lblPositionAktuell",
                                 "lblPositionAktuellArtikel", "lblPositionAktuellAnzahl"})
            AddSkinButton(QLatin1String(name), nullptr);
    }
};

// Wires a page, its strip, the editing panel and both controllers to one order. A test adds lines,
// rebuilds the strip, selects tiles, and then runs BeginEdit, changes the panel's controls and
// calls SaveEdit.
class CartEditing : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_guard = std::make_unique<KatalogGuard>(Katalog());
        // Records the text and answers OK at once, so no message box waits for a click. Tests read
        // the latest text with last().
        SetMessageDlgHandler([this](const QString &t, TMsgDlgType, TMsgDlgButtons) {
            m_messages << t;
            return int(mrOk);
        });
        m_page = std::make_unique<EditPage>();
        m_page->LoadSkin();
        // Drops what loading the skin reported, so that the list holds just the messages of the
        // test itself.
        m_messages.clear();
        m_strip = new TImageListView(m_page.get());
        // The controllers are given the page and not the single widgets, so object names must be
        // set before the connect calls below.
        m_strip->setObjectName("sbPreview");
        m_strip->SetAllowMultiSelect(true);
        m_anzahl = new QLineEdit(m_page.get());
        m_anzahl->setObjectName("edtPositionAktuellAnzahl");
        m_browser = new TFraArtikelBrowser(m_page.get());
        m_browser->setObjectName("FraPositionAktuellArtikelBrowser");
        m_optionen = new TFraArtikelAuspraegungAuswahl(m_page.get());
        m_optionen->setObjectName("FraPositionAktuellArtikelAuspraegung");
        // Set before LoadArtikel, which fills the browser for this order.
        m_order.SetProduktLinie(*Katalog()->FindProduktLinie("M"));
        m_browser->LoadArtikel(&m_order);

        m_strip_ctl = std::make_unique<TFraAuftragWarenkorbController>(m_page.get());
        m_strip_ctl->connectToUiElements();
        m_strip_ctl->SetAuftrag(&m_order);
        m_edit = std::make_unique<TFraAuftragWarenkorbPositionEditingController>(m_page.get());
        m_edit->ConnectToUiElements();
        m_edit->SetAuftrag(&m_order);
        m_page->show();

        // The size question is later expected to be asked with exactly these 60 by 40 pixels.
        QImage image(60, 40, QImage::Format_RGB32);
        image.fill(Qt::blue);
        m_jpeg = m_dir.file("bild.jpg");
        image.save(m_jpeg, "JPEG");
    }
    void TearDown() override
    {
        SetMessageDlgHandler(nullptr);
        // These two hooks are static and hold lambdas that refer to locals of a finished test, so
        // they must not outlive it.
        TAuftragWarenkorbPositionSaveController::SetSizeCheck(nullptr);
        TAuftragWarenkorbPositionSaveController::SetProgressObserver(nullptr);
    }

    // Adds a line with its own picture file, "1.jpg", "2.jpg" and so on. The order owns the line;
    // the returned pointer is valid until the line is removed. A sub-line names its main line's
    // positionId as parentId. The strip does not change here: call Rebuild before selecting the
    // new tile.
    TAuftragPositionBild *add(const char *number, int anzahl, bool system = false, int positionId = 0, int parentId = 0)
    {
        auto line = std::make_unique<TAuftragPositionBild>();
        line->SetArtikel(Katalog()->FindArtikel(QLatin1String(number)));
        line->Anzahl = anzahl;
        line->SystemPosition = system;
        line->PositionId = positionId;
        line->ParentId = parentId;
        const QString name = QStringLiteral("%1.jpg").arg(++m_files);
        QFile::copy(m_jpeg, m_dir.file(name));
        line->Directory = m_dir.path();
        line->Filename = name;
        return m_order.AddPosition(std::move(line));
    }
    // The page was shown just now and ignores taps for a moment: the strip's
    // choice is set as its taps would leave it.
    void select(std::initializer_list<int> tiles)
    {
        // Clears the old choice first, so the result is exactly the given tiles. The numbers are
        // tile indexes in the strip, which differ from line indexes once sub-lines have no tile of
        // their own.
        for (int i = 0; i < m_strip->ItemCount(); ++i)
            m_strip->SetItemSelected(i, false);
        for (int i : tiles)
            m_strip->SetItemSelected(i, true);
    }

    ScratchDir m_dir;
    QString m_jpeg;
    int m_files = 0;
    std::unique_ptr<KatalogGuard> m_guard;
    QStringList m_messages;
    TAuftrag m_order;
    std::unique_ptr<TFraAuftragTask> m_page;
    // This and the three widget pointers below are children of the page, which deletes them.
    TImageListView *m_strip = nullptr;
    QLineEdit *m_anzahl = nullptr;
    TFraArtikelBrowser *m_browser = nullptr;
    TFraArtikelAuspraegungAuswahl *m_optionen = nullptr;
    // Both controllers come after the order and the page in this list, so they are destroyed
    // before the objects they were given.
    std::unique_ptr<TFraAuftragWarenkorbController> m_strip_ctl;
    std::unique_ptr<TFraAuftragWarenkorbPositionEditingController> m_edit;
};

TEST_F(CartEditing, WhatMayBeEditedTogether)
{
    add("110", 1);
    add("BUCH", 1, true, 5);
    m_strip_ctl->Rebuild({}, true);
    select({});
    // With nothing selected, BeginEdit shows its message and then leaves by EAbort, so both the
    // exception and the text are checked.
    EXPECT_THROW(m_edit->BeginEdit(), EAbort);
    EXPECT_EQ(m_messages.last(), "Bitte wählen Sie die zu bearbeitenden Positionen aus.");
    select({0, 1});
    EXPECT_THROW(m_edit->BeginEdit(), EAbort);
    EXPECT_EQ(m_messages.last(), "Systempositionen dürfen nicht gleichzeitig mit anderen Positionen bearbeitet werden.");
    // A refused BeginEdit must not leave the panel in editing state.
    EXPECT_FALSE(m_edit->Editing());

    // A system line alone; then another tile is selected before saving.
    select({1});
    m_edit->BeginEdit();
    // For a system line only the quantity stays open: the article browser is read-only and the
    // options are disabled.
    EXPECT_TRUE(m_edit->SystemEdit());
    EXPECT_TRUE(m_browser->IsReadOnly());
    EXPECT_FALSE(m_optionen->isEnabled());
    // SaveEdit looks at the selection as it is now, not as it was at BeginEdit, and must refuse to
    // carry the system edit over to an ordinary line.
    select({0});
    EXPECT_THROW(m_edit->SaveEdit(), EAbort);
    EXPECT_EQ(m_messages.last(), "Die Systemposition kann nicht auf andere Positionen übernommen werden.");
}

TEST_F(CartEditing, DesignProductTakesTheQuantityWithItsSubLinesAndANewPrice)
{
    TAuftragPositionBild *main = add("BUCH", 1, true, 7);
    main->ArtikelSeitePositionCnt = 0;
    std::vector<TAuftragPositionBild *> subs;
    // Nineteen sub-lines with ids 100 to 118, tied to the main line by its id 7.
    for (int i = 0; i < 19; ++i)
        subs.push_back(add("SEITE", 1, true, 100 + i, 7));
    m_strip_ctl->Rebuild({}, true);
    // The order holds twenty lines, but the sub-lines get no tile, so the main line alone can be
    // selected.
    ASSERT_EQ(m_strip->ItemCount(), 1);
    select({0});
    m_edit->BeginEdit();
    EXPECT_EQ(m_anzahl->text(), "1");
    // Three pieces reach the tier that starts at three, so the base becomes 18 instead of 20.
    m_anzahl->setText("3");
    int saved = 0;
    m_edit->OnSaved = [&] { ++saved; };
    m_edit->SaveEdit();
    // One save gives one notification, although twenty lines changed.
    EXPECT_EQ(saved, 1);
    EXPECT_FALSE(m_edit->Editing());
    EXPECT_EQ(main->Anzahl, 3);
    for (const TAuftragPositionBild *s : subs)
        EXPECT_EQ(s->Anzahl, 3);
    // 20 pages, 10 included, 2 a unit: 5 units at 1.00 on the tier price 18.
    EXPECT_DOUBLE_EQ(main->Preis, 23.0);
    // Both prices are for one piece: 18 + 5 x 1.00 = 23, not multiplied by the quantity 3.
    EXPECT_DOUBLE_EQ(main->PreisBasis, 23.0);
    EXPECT_EQ(main->ArtikelNr, "BUCH");
}

TEST_F(CartEditing, MessagesOfASave)
{
    add("110", 1)->AuspraegungCodes = "auto weiss";
    m_strip_ctl->Rebuild();
    select({0});
    m_edit->BeginEdit();
    m_anzahl->clear();
    // A refused save keeps the edit open, which is why the next attempts go on without another
    // BeginEdit. Each step repairs the previous input and breaks the next one checked.
    EXPECT_THROW(m_edit->SaveEdit(), EAbort);
    EXPECT_EQ(m_messages.last(), "Es wurde keine Anzahl eingegeben.");
    m_anzahl->setText("0");
    EXPECT_THROW(m_edit->SaveEdit(), EAbort);
    EXPECT_EQ(m_messages.last(), "Bitte geben Sie einen Wert größer 0 ein.");
    m_anzahl->setText("2");
    m_browser->cbxArtikel->setCurrentIndex(0); // a group heading
    EXPECT_THROW(m_edit->SaveEdit(), EAbort);
    EXPECT_EQ(m_messages.last(), "Es wurde kein Artikel ausgewählt.");
}

TEST_F(CartEditing, OptionsAloneAndAnotherArticle)
{
    TAuftragPositionBild *line = add("110", 2);
    line->AuspraegungCodes = "auto weiss";
    m_strip_ctl->Rebuild();
    select({0});
    m_edit->BeginEdit();
    // Two codes on the line, "auto" and "weiss", give two rows. Changing row 0 replaces the first
    // code and must leave the second, the article and the quantity alone.
    ASSERT_EQ(m_optionen->RowCount(), 2);
    m_optionen->SetRowValue(0, "Ohne Korrektur");
    m_edit->SaveEdit();
    EXPECT_EQ(line->AuspraegungCodes, "none weiss");
    EXPECT_EQ(line->ArtikelNr, "110");
    EXPECT_EQ(line->Anzahl, 2);

    // Another article: the size question decides per tile.
    TAuftragPositionBild *second = add("110", 1);
    m_strip_ctl->Rebuild();
    // Taken from the front, one per question: 1 leaves the tile's line unchanged, 0 lets the new
    // article through. The save must ask exactly twice, as the list is empty after that.
    std::vector<std::uint8_t> answers{1, 0};
    TAuftragWarenkorbPositionSaveController::SetSizeCheck([&](int w, int h, const QString &, const TArtikel &) {
        EXPECT_EQ(w, 60);
        EXPECT_EQ(h, 40);
        const std::uint8_t a = answers.front();
        answers.erase(answers.begin());
        return a;
    });
    select({0, 1});
    m_edit->BeginEdit();
    m_browser->SelectArtikel("113");
    m_edit->SaveEdit();
    EXPECT_EQ(line->ArtikelNr, "110"); // skipped
    EXPECT_EQ(second->ArtikelNr, "113");
    EXPECT_DOUBLE_EQ(second->PreisBasis, FixtureKatalog()->FindArtikel("113").Price);
}

// While the size question is open for the first chosen tile, the second
// line leaves the order and the strip lets its tile go: the save goes on with
// what is left and reads no freed tile.
TEST_F(CartEditing, ATileThatWentDuringTheSizeQuestionIsLeftOut)
{
    TAuftragPositionBild *first = add("110", 1);
    TAuftragPositionBild *second = add("110", 1);
    TAuftragPositionBild *third = add("110", 1);
    m_strip_ctl->Rebuild();
    int asked = 0;
    TAuftragWarenkorbPositionSaveController::SetSizeCheck([&](int, int, const QString &, const TArtikel &) {
        // Rebuilding inside the question frees tiles the running save had chosen, so the save has
        // to notice that before it touches them again. The pointer second is not read after this.
        if (++asked == 2) {
            m_order.RemovePosition(second);
            m_strip_ctl->Rebuild();
        }
        return std::uint8_t(0);
    });
    select({0, 1, 2});
    m_edit->BeginEdit();
    m_browser->SelectArtikel("113");
    m_edit->SaveEdit();
    // The removal does not end the round: the remaining question is still asked, and both lines
    // left in the order get the new article.
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(first->ArtikelNr, "113");
    EXPECT_EQ(third->ArtikelNr, "113");
    EXPECT_EQ(m_order.GetBildCount(), 2);
    EXPECT_EQ(m_strip->ItemCount(), 2);
}

TEST_F(CartEditing, ManyTilesShowTheProgress)
{
    QList<int> progress;
    TAuftragWarenkorbPositionSaveController::SetProgressObserver([&](int p) { progress << p; });
    for (int i = 0; i < 5; ++i)
        add("111", 1);
    m_strip_ctl->Rebuild();
    select({0, 1, 2});
    m_edit->BeginEdit();
    m_anzahl->setText("4");
    m_edit->SaveEdit();
    // Three tiles are saved without any progress report.
    EXPECT_TRUE(progress.isEmpty());
    select({0, 1, 2, 3, 4});
    m_edit->BeginEdit();
    m_anzahl->setText("5");
    m_edit->SaveEdit();
    // Five tiles do report, once after each: 100 / 5 gives steps of 20, ending at 100.
    EXPECT_EQ(progress, (QList<int>{20, 40, 60, 80, 100}));
    for (TAuftragPositionBild *l : m_order.GetBildPositionen())
        EXPECT_EQ(l->Anzahl, 5);
}

TEST_F(CartEditing, MissingControlsAreAnError)
{
    // A bare page without the panel's controls; connecting must fail with a message naming class
    // and method.
    TFraAuftragTask page;
    TFraAuftragWarenkorbPositionEditingController c(&page);
    try {
        c.ConnectToUiElements();
        // Records the failure and returns, so a connect that does not throw cannot pass unnoticed.
        FAIL();
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), "TFraAuftragWarenkorbPositionEditingController.ConnectToUiElements failed cause one of "
                               "the required controls was not available");
    }
}

} // namespace

}  // namespace tst_cartediting
