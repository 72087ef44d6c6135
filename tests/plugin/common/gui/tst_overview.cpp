// The overview step: product, quantity and options, prices as the cart bills
// them, the checks of Finish, page messages, and what Finish hands on.

#include "plugin/common/gui/ufrapluginpreislisteproduktlist.h"
#include "plugin/common/gui/ufrapluginuebersicht.h"
#include "plugin/common/render/upluginprojektrendererhook.h"
#include "business/catalogue/uartikel.h"
#include "business/catalogue/uartikelrepository.h"
#include "gui/skin/skindriver.h"
#include "gui/skin/uskinguipaintbox.h"
#include "gui/umessagedlg.h"
#include "gui/ufrmvirtualkeyboard.h"
#include "gui/skin/ukiosklook.h"
#include "gui/skin/uskincontroller.h"
#include "gui/skin/uskinlayout.h"
#include "gui/utouchscrolling.h"
#include "system/platform/uscreenresolution.h"
#include "system/uexceptionhandler.h"
#include "plugin/common/engine/upluginapplicationsettings.h"
#include "plugin/common/engine/upluginkonfigurationwizarddata.h"
#include "plugin/common/model/upluginkatalogsettings.h"
#include "plugin/common/model/upluginprojektdefinition.h"
#include "plugin/common/model/upluginprojektpagelayout.h"
#include "plugin/common/model/upluginprojektpagelayoutarea.h"
#include "plugin/common/model/upluginproduktkategorie.h"
#include "../engine/pluginenginesupport.h"
#include "pricemaster.h"
#include "wizardskin.h"

#include <QApplication>
#include <QComboBox>
#include <QScrollBar>
#include <QTableView>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace tst_overview {

using namespace pelvaro;
using pelvaro::test::TSkinDriver;

// Drives the step that ends an order, from product, quantity and options to Finish, and compares
// what it shows, reports and hands on. The Overview fixture sends message boxes and errors into
// string lists and supplies FakeRenderer in place of real rendering. A typical test fills
// products, adds projects with Project and then calls Make, which builds and shows the step;
// products must be complete by then because Make passes on pointers into it. NextClick or a press
// of btnNext then runs the checks, renders part by part and calls OnFinish, which counts in
// finished.
const char *kOverviewLayout = R"(<skin><fontcolor>0</fontcolor><backgroundcolor>0</backgroundcolor>
  <ressources><map name="test" file="test.png"/></ressources><elements>
  <control name="btnPrevious" image="@test[0,0]"><position X="10" Y="250" width="40" height="20"/></control>
  <control name="btnNext" image="@test[0,0]"><position X="350" Y="250" width="40" height="20"/></control>
  <control name="lblPagesHinweis" image="@test[0,0]"><position X="10" Y="200" width="40" height="20"/></control>
  <control name="lblPagesEmptyHinweis" image="@test[0,0]"><position X="60" Y="200" width="40" height="20"/></control>
  <control name="btnHelpAktion" image="@test[0,0]"><position X="110" Y="200" width="40" height="20"/></control>
  <control name="FraProduktList"><position X="10" Y="10" width="250" height="150"/></control>
  <control name="imgPreview"><position X="270" Y="10" width="100" height="80"/></control>
  <control name="edtAnzahl"><position X="270" Y="100" width="60" height="30"/></control>
  <control name="edtPreis"><position X="270" Y="140" width="60" height="30"/></control>
  <control name="edtPreisGesamt"><position X="270" Y="170" width="60" height="30"/></control>
  <control name="cbxProduktOption_F"><position X="160" Y="200" width="60" height="30"/></control>
  <control name="cbxProduktOption_O"><position X="230" Y="200" width="60" height="30"/></control>
  <control name="lblProduktOption_F" image="@test[0,0]"><position X="160" Y="180" width="60" height="18"/></control>
  <control name="lblProduktOption_O" image="@test[0,0]"><position X="230" Y="180" width="60" height="18"/></control>
  <control name="lblProduktOption_K" image="@test[0,0]"><position X="300" Y="180" width="18" height="18"/></control>
  <control name="imgProduktOptionBg" image="@test[0,0]"><position X="155" Y="175" width="140" height="60"/></control>
</elements></skin>)";

TPluginProduktKategorie Category(const char *id, const char *title)
{
    TPluginProduktKategorie c;
    c.Id = QString::fromLatin1(id);
    // Titles are read as UTF-8 and may hold umlauts, while ids are plain Latin-1.
    c.Title = QString::fromUtf8(title);
    return c;
}

// The pages list serves single and composite products. {"KAL", 12} on a KAL product sets Pages to
// 12 and adds no page count; {"FBU_U", 2} and {"FBU_I", 24} on an FBU product leave Pages at its
// default and add two entries to PageCounts.
TPluginProdukt Product(const char *category, const char *article, std::vector<std::pair<const char *, int>> pages,
                       int minimum = 0, bool filling = true)
{
    TPluginProdukt p;
    p.Category = QString::fromLatin1(category);
    p.ArtikelNr = QString::fromLatin1(article);
    p.BestellmengeMin = minimum;
    p.PageFilling = filling;
    for (const auto &[id, count] : pages) {
        // An entry for the product's own category is its direct page count; other ids name the
        // parts it contains.
        if (QLatin1String(id) == p.Category) {
            p.Pages = count;
            continue;
        }
        TPluginProduktSeitenAnzahl c;
        c.ContainingCategory = QString::fromLatin1(id);
        c.Pages = count;
        p.PageCounts.push_back(c);
    }
    return p;
}

// Renders nothing but lists a file per project and reports progress.
class FakeRenderer : public IPluginProjektRenderer
{
public:
    // The log is held by reference and the counter by pointer, so both must outlive the renderer;
    // the fixture's members do. The hook is held by value, so replacing the fixture's
    // whileRendering later does not affect a renderer that already exists.
    FakeRenderer(QStringList &log, bool fail, std::function<void()> during, int *started = nullptr,
                 bool secondProgress = false)
        : m_log(log), m_fail(fail), m_during(std::move(during)), m_started(started), m_secondProgress(secondProgress)
    {
    }
    void Render(TPluginKonfigurationWizardData &data, TPluginKonfigurationWizardProjectData &project, int fill,
                const TProgress &progress) override
    {
        // Counted before the first progress report, so a render that is cut short still counts as
        // begun.
        if (m_started)
            ++*m_started;
        // Reporting progress is where a stopped run leaves the render: the call then does not
        // return normally and nothing below it happens.
        progress(0, {1, 2, 1});
        if (m_during)
            m_during();
        // The optional second report gives the step a chance to notice a stop that arises after
        // the hook has run. Without it a stop set in the hook lets this render complete.
        if (m_secondProgress)
            progress(0, {2, 2, 1});
        // The failure comes before the file and the log entry are added, so a failed render
        // appears in started but not in the log.
        if (m_fail)
            throw Exception(QStringLiteral("disc full"));
        data.PrintFiles << project.Category->Id + QStringLiteral(".jpg");
        // The entry joins the part's id and its fill, for example "FBU_U:2".
        m_log << QStringLiteral("%1:%2").arg(project.Category->Id).arg(fill);
    }

private:
    QStringList &m_log;
    bool m_fail;
    std::function<void()> m_during;
    int *m_started;
    bool m_secondProgress;
};

// The handlers, the renderer factory and the article catalogue are global, so SetUp installs them
// and TearDown takes them back. The member order matters too: the categories and products that the
// data and the step point to are declared before both and outlive them.
struct Overview : ::testing::Test
{
    void SetUp() override
    {
        station.putDemo();
        TApplicationSettings::CreateInstance<Root>();
        // The articles that the products name by number come from this catalogue, so it has to be
        // in place before a step looks them up.
        TArtikelRepository::Instance().SetKatalog(*test::Master());
        skin.WriteLayout(QStringLiteral("layout_uebersicht.xml"), QString::fromLatin1(kOverviewLayout));
        // Answering mrOk at once keeps a modal box from blocking the test. The type is recorded
        // before the text, as in "warning:...", so a test checks both.
        SetMessageDlgHandler([this](const QString &text, TMsgDlgType type, TMsgDlgButtons) {
            messages << MsgDlgTypeName(type) + u':' + text;
            return int(mrOk);
        });
        // The factory reads the flags and the hook each time a renderer is made. A test may
        // therefore set them after Make, but before it presses Finish.
        PluginProjektRenderer::SetFactory(
            [this] { return std::make_unique<FakeRenderer>(rendered, renderFails, whileRendering, &renderStarted,
                                                           secondProgress); });
        // Only the text shown to the customer is kept; the exception behind it is dropped.
        SetErrorDialogShower([this](const QString &text, const std::exception *, int, bool) { errors << text; });
    }
    void TearDown() override
    {
        // The step goes first, while the handlers and the factory it may use still exist. The two
        // handlers and the factory capture this fixture and must be removed before it is gone.
        step.reset();
        PluginProjektRenderer::SetFactory(nullptr);
        SetMessageDlgHandler(nullptr);
        SetErrorDialogShower(nullptr);
        TArtikelRepository::Instance().SetKatalog(TArtikelKatalog());
    }
    // A project of layouts whose first `designed` single sides hold a picture.
    void Project(const TPluginProduktKategorie &category, int layouts, int designed)
    {
        auto *project = data.AddProject(&category);
        for (int i = 0; i < layouts; ++i) {
            auto layout = std::make_unique<TPluginProjektPageLayout>();
            layout->Id = QStringLiteral("p%1").arg(i);
            // One side per layout makes the number of layouts equal to the number of pages, so
            // Project(kal, 30, 30) is a project of 30 designed pages.
            layout->SetSided(TPluginProjektPageLayoutSideMode::smSingle);
            for (const auto &s : layout->Sides)
                s->Enabled = true;
            // Layouts from this index on stay without an area and count as not designed; designed
            // = 0 leaves the whole part empty.
            if (i < designed) {
                auto area = std::make_unique<TPluginProjektPageLayoutImageArea>();
                area->FileName = QStringLiteral("bild.jpg");
                area->Width = 100;
                layout->AddArea(std::move(area), false);
            }
            project->PageLayouts.push_back(std::move(layout));
        }
    }
    // Products, data and callbacks are set before Initialize, and the driver is made once the step
    // is shown. The chosen category must outlive the step, since only its address is stored.
    void Make(const TPluginProduktKategorie &chosen)
    {
        data.ChosenKategorie = &chosen;
        window.resize(400, 300);
        step = std::make_unique<TFraPluginUebersicht>(&window);
        step->resize(400, 300);
        // The loop variable is a reference so that the step receives the addresses of the vector's
        // elements; adding to products afterwards could move them.
        for (const auto &p : products)
            step->ProduktList.push_back(&p);
        step->WizardData = &data;
        step->OnFinish = [this] { ++finished; };
        step->Initialize();
        window.show();
        step->Show();
        driver = std::make_unique<TSkinDriver>(step.get());
    }
    QString Shown(QLineEdit *e) const { return e->text(); }

    struct Root : TPluginApplicationSettings
    {
        friend class TApplicationSettings;
    };
    test::PluginTestStation station;
    test::WizardSkin skin;
    TPluginProduktKategorie kal = Category("KAL", "Kalender");
    TPluginProduktKategorie cover = Category("FBU_U", "Umschlag");
    TPluginProduktKategorie inner = Category("FBU_I", "Innenseiten");
    TPluginProduktKategorie book = Category("FBU", "Fotobuch");
    std::vector<TPluginProdukt> products;
    TPluginKonfigurationWizardData data;
    QWidget window;
    // Declared after the window, its Qt parent, so the step is deleted first and the window does
    // not delete it a second time.
    std::unique_ptr<TFraPluginUebersicht> step;
    std::unique_ptr<TSkinDriver> driver;
    QStringList messages;
    QStringList rendered;
    QStringList errors;
    bool renderFails = false;
    std::function<void()> whileRendering;
    int renderStarted = 0;
    bool secondProgress = false;
    int finished = 0;
};

TEST_F(Overview, ShownTotalIsWhatTheCartBills)
{
    products = {Product("KAL", "330", {{"KAL", 12}})};
    Project(kal, 12, 12);
    Make(kal);
    struct Case
    {
        const char *quantity;
        const char *unit;
        const char *total;
        // Whether the promotion button is visible. It appears for 2 pieces too, although nothing
        // is taken off and the total is simply 2 x 3,13 = 6,26.
        bool hint;
    };
    const Case cases[] = {
        {"100", "3,13", "302,67", true}, // 313,00 less 33 x 0,313 = 10,329 taken off as 10,33
        {"2", "3,13", "6,26", true},     // no third piece: the price list's promotion text
        {"", "3,13", "0,00", false},
    };
    for (const Case &c : cases) {
        // Setting the text is enough to recalculate; no key press or loss of focus is needed. An
        // empty quantity keeps the unit price and shows a total of zero.
        step->edtAnzahl->setText(QString::fromLatin1(c.quantity));
        EXPECT_EQ(Shown(step->edtPreis), QString::fromLatin1(c.unit)) << c.quantity;
        EXPECT_EQ(Shown(step->edtPreisGesamt), QString::fromLatin1(c.total)) << c.quantity;
        EXPECT_EQ(driver->Find(QStringLiteral("btnHelpAktion"))->Visible, c.hint) << c.quantity;
    }
    // The loop ended with an empty quantity, so 100 is entered again to bring back the hint with
    // the amount.
    step->edtAnzahl->setText(QStringLiteral("100"));
    EXPECT_EQ(driver->Find(QStringLiteral("btnHelpAktion"))->Hint,
              QStringLiteral("Es wurde ein Aktionsbetrag von EUR 10,33 berücksichtigt.\r\n"
                             "Bitte beachten Sie die Hinweise durch Klicken dieser Schaltfläche."));
    step->edtAnzahl->setText(QStringLiteral("2"));
    EXPECT_TRUE(driver->Find(QStringLiteral("btnHelpAktion"))->Hint.startsWith(QStringLiteral("Für diesen Artikel gilt")));

    // Finish hands on the unit price the line carries.
    step->edtAnzahl->setText(QStringLiteral("100"));
    ASSERT_TRUE(driver->Press(QStringLiteral("btnNext")));
    ASSERT_EQ(finished, 1) << messages.join(u'|').toStdString();
    // The price handed on is the undiscounted 3,13 and not 302,67 / 100; the promotion's amount is
    // not worked into it.
    EXPECT_DOUBLE_EQ(data.Preis, 3.13);
    EXPECT_EQ(data.Anzahl, 100);
    EXPECT_EQ(data.MainArtikel->Number, QStringLiteral("330"));
    EXPECT_EQ(data.PrintFiles, QStringList{QStringLiteral("KAL.jpg")});
    EXPECT_EQ(rendered, QStringList{QStringLiteral("KAL:12")});
}

TEST_F(Overview, FinishChecksQuantityMinimumAndOptions)
{
    products = {Product("KAL", "350", {{"KAL", 12}}, 10)};
    Project(kal, 12, 12);
    Make(kal);
    EXPECT_EQ(step->edtAnzahl->text(), QStringLiteral("10")) << "raised to the product's minimum";
    QComboBox *surface = step->findChild<QComboBox *>(QStringLiteral("cbxProduktOption_F"));
    QComboBox *format = step->findChild<QComboBox *>(QStringLiteral("cbxProduktOption_O"));
    EXPECT_EQ(surface->currentText(), QStringLiteral("Matt")) << "the option's default";
    // No format is preselected, and this is what the last case below runs into.
    EXPECT_EQ(format->currentIndex(), -1);
    // The layout places no control for this box, so it exists as a child but stays hidden.
    // isVisibleTo asks about the box itself, whatever the state of the window.
    EXPECT_FALSE(step->findChild<QComboBox *>(QStringLiteral("cbxProduktOption_K"))->isVisibleTo(step.get()));
    struct Case
    {
        const char *quantity;
        const char *message; // empty: finished
    };
    // The cases follow the order of the checks. The format is unset throughout, yet 5 reports only
    // the minimum of 10; the missing option is reported once 12 passes the quantity checks.
    const Case cases[] = {
        {"", "warning:Bitte geben Sie eine Bestellmenge ein."},
        {"0", "warning:0 ist keine gültige Bestellmenge"},
        {"5", "information:Die Mindestbestellmenge für dieses Produkt beträgt 10 Stück."},
        {"12", "warning:Bitte wählen Sie eine Option aus."},
    };
    for (const Case &c : cases) {
        messages.clear();
        step->edtAnzahl->setText(QString::fromLatin1(c.quantity));
        step->NextClick();
        // Comparing the whole list shows that Finish stops at the first failed check and shows one
        // message, not several.
        EXPECT_EQ(messages, QStringList{QString::fromUtf8(c.message)}) << c.quantity;
        EXPECT_EQ(finished, 0);
    }
    format->setCurrentIndex(1);
    surface->setCurrentIndex(1);
    messages.clear();
    step->NextClick();
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'|').toStdString();
    EXPECT_EQ(finished, 1);
    // The description handed on carries both picks, separated by a space.
    EXPECT_EQ(data.Bezeichnung, QStringLiteral("g b"));
    EXPECT_EQ(data.Anzahl, 12);
}

TEST_F(Overview, OptionLabelsAndTheirBackgroundFollowTheBoxes)
{
    products = {Product("KAL", "350", {{"KAL", 12}})};
    Project(kal, 12, 12);
    Make(kal);
    struct Case
    {
        const char *article; // empty: no article
        bool surface, format, background;
    };
    const Case cases[] = {
        {"350", true, true, true},    // surface and format
        {"351", false, false, false}, // only an option no box serves
        {"330", false, false, false}, // no options
        {"", false, false, false},
    };
    for (const Case &c : cases) {
        // An empty string stands for no article and becomes a null pointer, which must hide the
        // labels just as an article without options does.
        step->Options()->ShowArtikel(*c.article ? &test::Article(c.article) : nullptr);
        EXPECT_EQ(driver->Find(QStringLiteral("lblProduktOption_F"))->Visible, c.surface) << c.article;
        EXPECT_EQ(driver->Find(QStringLiteral("lblProduktOption_O"))->Visible, c.format) << c.article;
        // The background belongs to the group of boxes, so it goes away when no box is in use,
        // even if the article has an option as 351 does.
        EXPECT_EQ(driver->Find(QStringLiteral("imgProduktOptionBg"))->Visible, c.background) << c.article;
    }
    // A label 20 pixels wide or less is the skin's own business.
    step->Options()->ShowArtikel(&test::Article("351"));
    EXPECT_TRUE(driver->Find(QStringLiteral("lblProduktOption_K"))->Visible);
}

TEST_F(Overview, TheQuantityBringsUpTheKeyboardUntilTheStepIsLeft)
{
    products = {Product("KAL", "330", {{"KAL", 12}})};
    Project(kal, 12, 12);
    Make(kal);
    bool previous = false;
    step->OnPrevious = [&] { previous = true; };
    EXPECT_EQ(step->Keyboard(), nullptr) << "no keyboard before the quantity is tapped";
    // The click and the focus checks below need an active window, and activation is asynchronous,
    // so the test waits for it.
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    // A real mouse click is sent, because setting the text would not open the keyboard.
    QTest::mouseClick(step->edtAnzahl, Qt::LeftButton);
    ASSERT_NE(step->Keyboard(), nullptr);
    EXPECT_TRUE(step->Keyboard()->isVisible());
    EXPECT_FALSE(step->Keyboard()->isActiveWindow()) << "the keyboard never takes the focus";
    ASSERT_TRUE(driver->Press(QStringLiteral("btnPrevious")));
    EXPECT_TRUE(previous);
    EXPECT_FALSE(step->Keyboard()->isVisible());

    // A failed check focuses the quantity and brings the keyboard back; a
    // Finish that passes takes it away before rendering.
    step->edtAnzahl->clear();
    ASSERT_TRUE(driver->Press(QStringLiteral("btnNext")));
    EXPECT_EQ(finished, 0);
    EXPECT_TRUE(step->Keyboard()->isVisible()) << messages.join(u'|').toStdString();
    step->edtAnzahl->setText(QStringLiteral("3"));
    // The check sits in the rendering hook because afterwards it would be too late to tell when
    // the keyboard went away. The hook must be set before the press that creates the renderer.
    whileRendering = [&] { EXPECT_FALSE(step->Keyboard()->isVisible()) << "up while rendering"; };
    ASSERT_TRUE(driver->Press(QStringLiteral("btnNext")));
    EXPECT_EQ(finished, 1) << messages.join(u'|').toStdString();
    EXPECT_FALSE(step->Keyboard()->isVisible());
}

TEST_F(Overview, EveryScreenShowsThePriceListWholeBesideTheKeyboard)
{
    // The plug-in's own layout at each station screen: the price column in
    // sight without a sideways scroll bar, a promotion's text wrapped whole
    // into finger-high rows, the list scrolled by a finger, and the list,
    // quantity and prices clear of the keyboard under the heading.
    products = {Product("KAL", "330", {{"KAL", 12}}), Product("KAL", "300", {{"KAL", 12}})};
    Project(kal, 12, 12);
    // The test skin gives way to the plug-in's own one, so the geometry measured below is the one
    // customers see.
    TSkinController::SetSkinDirectory(test::programDir() + QStringLiteral("/plugins/kalender/skin"));
    for (const KioskLook::TScreenLook &look : KioskLook::Screens) {
        const QSize size(look.width, look.height);
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toStdString());
        // The resolution is set before the step is built, so the layout is loaded for this screen.
        SkinEnvironment::SetScreenResolutionProvider(
            [size] { return TScreenResolution::CreateSize(size.width(), size.height()); });
        // The previous screen's step is removed before the window changes size. Make is not used
        // here because it fixes the size at 400 by 300.
        step.reset();
        data.ChosenKategorie = &kal;
        window.resize(size);
        step = std::make_unique<TFraPluginUebersicht>(&window);
        step->setGeometry(QRect(QPoint(0, 0), size));
        for (const auto &p : products)
            step->ProduktList.push_back(&p);
        step->WizardData = &data;
        step->Initialize();
        window.show();
        step->Show();
        // Pending show and layout events are handled first; the positions read below would
        // otherwise not be settled.
        QApplication::processEvents();

        QTableView *grid = step->FraProduktList->findChild<QTableView *>(QStringLiteral("grdProdukte"));
        ASSERT_NE(grid, nullptr);
        ASSERT_GE(grid->model()->rowCount(), 3) << "the products with the promotion's row";
        EXPECT_FALSE(grid->horizontalScrollBar()->isVisible()) << "a sideways scroll bar";
        const int viewport = grid->viewport()->width();
        const int price = TPluginPreislisteModel::ColumnPreis;
        // The right edge of the price column, its position plus its width, must lie within the
        // viewport.
        EXPECT_LE(grid->columnViewportPosition(price) + grid->columnWidth(price), viewport) << "the price column is cut";
        const int textColumn = TPluginPreislisteModel::ColumnBezeichnung;
        // Remembers that a promotion row was met. Without it the height checks could pass on a
        // list that holds short texts only.
        bool promotion = false;
        for (int row = 0; row < grid->model()->rowCount(); ++row) {
            const QString text = grid->model()->index(row, textColumn).data().toString();
            promotion = promotion || text.startsWith(QStringLiteral("Aktion - "));
            // Measures the text as it wraps in the column less the padding on both sides. The
            // height of 10000 is just a generous limit, so the width alone decides the number of
            // lines.
            const QRect need = grid->fontMetrics().boundingRect(
                QRect(0, 0, grid->columnWidth(textColumn) - 2 * KioskLook::SpaceXs, 10000), Qt::TextWordWrap, text);
            EXPECT_GE(grid->rowHeight(row), need.height()) << text.toStdString() << " is cut";
            EXPECT_GE(grid->rowHeight(row), look.minTouch) << text.toStdString();
            const QString shownPrice = grid->model()->index(row, price).data().toString();
            EXPECT_LE(grid->fontMetrics().horizontalAdvance(shownPrice), grid->columnWidth(price)) << shownPrice.toStdString();
        }
        EXPECT_TRUE(promotion);
        EXPECT_TRUE(HasTouchScrolling(grid));

        const QSize keys = TFrmVirtualKeyboard::WindowSizeFor(size);
        // The keyboard's place is computed and not opened: flush with the right edge, its top at
        // BelowHeading.
        const QRect keyboard(size.width() - keys.width(), TFrmVirtualKeyboard::BelowHeading, keys.width(),
                             keys.height());
        for (QWidget *w : std::initializer_list<QWidget *>{step->FraProduktList, step->edtAnzahl, step->edtPreis,
                                                           step->edtPreisGesamt}) {
            // The step sits at the window's origin, so the widgets' geometry can be compared with
            // the screen and the keyboard directly.
            EXPECT_TRUE(QRect(QPoint(0, 0), size).contains(w->geometry())) << w->objectName().toStdString();
            EXPECT_FALSE(w->geometry().intersects(keyboard)) << w->objectName().toStdString() << " under the keys";
            EXPECT_GE(w->height(), look.minTouch) << w->objectName().toStdString();
        }
    }
}

TEST_F(Overview, AnOptionWithoutABoxStopsFinish)
{
    products = {Product("KAL", "351", {{"KAL", 12}})};
    Project(kal, 12, 12);
    Make(kal);
    // Article 351 has an option for which the layout has no box. The customer could not choose it,
    // so Finish has to refuse instead of ordering without it.
    step->NextClick();
    EXPECT_EQ(messages, QStringList{QStringLiteral("warning:Keine Eingabemöglichkeit für Option Ständer")});
    EXPECT_EQ(finished, 0);
}

TEST_F(Overview, ProductsThatCannotHoldThePagesAreNotOffered)
{
    // The project has 30 pages. The first product holds 24 and drops out; the second holds 36, is
    // selected and leaves 36 - 30 = 6 pages empty, the number in the message below.
    products = {Product("KAL", "300", {{"KAL", 24}}), Product("KAL", "340", {{"KAL", 36}})};
    Project(kal, 30, 30);
    Make(kal);
    ASSERT_EQ(step->ProductList().cdsProdukte->rowCount() > 0, true);
    // Comparing addresses works because the list hands back the pointers that Make put in.
    EXPECT_EQ(step->ProductList().GetSelectedProdukt(), &products[1]) << "24 pages cannot hold 30";
    EXPECT_FALSE(driver->Find(QStringLiteral("lblPagesHinweis"))->Visible);
    EXPECT_TRUE(driver->Find(QStringLiteral("lblPagesEmptyHinweis"))->Visible) << "6 of 36 pages left";
    step->ShowPageMessage(2);
    EXPECT_EQ(messages, QStringList{QStringLiteral("information:6 von 36 Seiten wurden noch nicht gestaltet.")});
}

TEST_F(Overview, AnEmptyPartStopsFinishWithItsTitle)
{
    // The book has no project of its own; its contents come from the two parts, each with its own
    // project. Contains is filled before Make so that the step sees both.
    book.Contains = {QStringLiteral("FBU_U"), QStringLiteral("FBU_I")};
    products = {Product("FBU", "340", {{"FBU_U", 2}, {"FBU_I", 24}})};
    // The cover's two pages exist but hold no picture, while the inner part is complete. One empty
    // part is enough to stop Finish, and the message names it by its category's title.
    Project(cover, 2, 0);
    Project(inner, 24, 24);
    Make(book);
    ASSERT_TRUE(step->ProductList().HasSelection());
    step->NextClick();
    EXPECT_EQ(messages, QStringList{QStringLiteral("warning:Umschlag: Das Produkt wurde noch nicht gestaltet.")});
    EXPECT_EQ(finished, 0);
    // The parts are checked before the first render, so not even the complete inner part is
    // computed.
    EXPECT_TRUE(rendered.isEmpty());
}

TEST_F(Overview, ARenderingErrorIsReportedAndTheStepStays)
{
    products = {Product("KAL", "300", {{"KAL", 12}})};
    Project(kal, 12, 12);
    Make(kal);
    renderFails = true;
    step->NextClick();
    EXPECT_EQ(finished, 0);
    // The customer sees a general text; the renderer's own "disc full" does not appear in it.
    EXPECT_EQ(errors, QStringList{QStringLiteral("Es ist ein Fehler beim Berechnen des Produkts aufgetreten.")});
    // Nothing may be handed on after a failure, and the step must be usable again for another try.
    EXPECT_EQ(data.MainArtikel, nullptr);
    EXPECT_TRUE(step->isEnabled());
}

TEST_F(Overview, PressesWhileRenderingDoNothingAndNoInputBlockRemains)
{
    products = {Product("KAL", "300", {{"KAL", 12}})};
    Project(kal, 12, 12);
    Make(kal);
    bool blocked = false;
    whileRendering = [&] {
        // The block is read inside the render, because by the time NextClick returns it must
        // already be lifted.
        blocked = TPluginApplicationSettings::Instance().IsUserInputBlocked();
        driver->Press(QStringLiteral("btnNext")); // a second tap on "Fertig" while the pages are computed
    };
    // Success and failure leave Finish by different ways, and both must lift the block. The
    // successful run comes first on the same step, so the second also shows that Finish can be
    // used again.
    for (bool fails : {false, true}) {
        renderFails = fails;
        rendered.clear();
        finished = 0;
        step->NextClick();
        EXPECT_TRUE(blocked) << fails;
        // If the inner press got through, it would start a render whose hook presses again; a
        // single finish and a single entry show that it was ignored.
        EXPECT_EQ(finished, fails ? 0 : 1) << "the press while rendering started nothing";
        EXPECT_EQ(rendered.size(), fails ? 0 : 1);
        EXPECT_FALSE(TPluginApplicationSettings::Instance().IsUserInputBlocked()) << fails;
    }
}

// The station stops the run while the customer finishes a two-part book: no
// part starts rendering after the stop, a part under way ends at its next
// progress, nothing is handed on and nobody is asked.
struct TFinishStop
{
    // Selects the branch in the test body and also becomes the test's name, so it must be unique
    // and consist of letters, digits or underscores.
    const char *name;
    int started;              // renders begun
    QStringList rendered;     // renders completed
};

// GoogleTest finds this overload through the parameter's namespace and prints the name where it
// would otherwise dump the bytes of the struct.
void PrintTo(const TFinishStop &c, std::ostream *os)
{
    *os << c.name;
}

// Adds the parameter to the Overview fixture, so the cases share its handlers, renderer and
// set-up.
class FinishStop : public Overview, public ::testing::WithParamInterface<TFinishStop>
{
};

// started and rendered differ where a render was begun but cut short: 1 and an empty list. Only a
// stop that falls between the parts lets the cover complete.
const TFinishStop kFinishStops[] = {
    {"AtTheSaveQuestion", 0, {}},
    {"InTheCoversProgress", 1, {}},
    {"BetweenTheParts", 1, {QStringLiteral("FBU_U:2")}},
    // A render that the stop cuts short and that reports it as a failure of its own.
    {"InARenderThatFailsAtTheStop", 1, {}},
};

TEST_P(FinishStop, NoRenderStartsAfterTheStop)
{
    const TFinishStop &c = GetParam();
    book.Contains = {QStringLiteral("FBU_U"), QStringLiteral("FBU_I")};
    products = {Product("FBU", "340", {{"FBU_U", 2}, {"FBU_I", 24}})};
    Project(cover, 2, 2);
    Project(inner, 24, 24);
    Make(book);
    bool stopped = false;
    // The step asks this function again and again, so a change of the local flag takes effect at
    // the next question.
    step->Stopped = [&stopped] { return stopped; };
    const QString name = QString::fromLatin1(c.name);
    if (name == QLatin1String("AtTheSaveQuestion")) {
        // The stop ends the question without an answer.
        step->OnBeforeFinish = [&stopped] { stopped = true; };
    } else if (name == QLatin1String("InTheCoversProgress")) {
        // The stop arrives while the progress turns the event loop.
        secondProgress = true;
        // The hook only queues the stop. It takes effect when the second progress report runs the
        // event loop, so the stop arrives inside that call and the cover ends there without an
        // entry.
        whileRendering = [&stopped] { QTimer::singleShot(0, [&stopped] { stopped = true; }); };
    } else if (name == QLatin1String("InARenderThatFailsAtTheStop")) {
        renderFails = true;
        // The stop is set and the renderer then throws its own error. As the run is already
        // stopped, that error must not reach the customer, which the check on errors below
        // confirms.
        whileRendering = [&stopped] { stopped = true; };
    } else {
        // There is no second progress report here, so the cover runs to its end and logs
        // "FBU_U:2". The stop is noticed before the inner part, and renderStarted stays at 1.
        whileRendering = [&stopped] { stopped = true; };
    }
    ASSERT_TRUE(step->ProductList().HasSelection());
    step->NextClick();
    EXPECT_EQ(renderStarted, c.started);
    EXPECT_EQ(rendered, c.rendered);
    EXPECT_EQ(finished, 0);
    // The completed cover had already added its file in the case between the parts, so the list
    // must have been emptied again after the stop.
    EXPECT_TRUE(data.PrintFiles.isEmpty());
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    EXPECT_FALSE(TPluginApplicationSettings::Instance().IsUserInputBlocked());
}

// The generator uses the case's name as the suffix in place of a running number, so a failure
// names the moment of the stop.
INSTANTIATE_TEST_SUITE_P(Cases, FinishStop, ::testing::ValuesIn(kFinishStops),
                         [](const ::testing::TestParamInfo<TFinishStop> &info) { return std::string(info.param.name); });

}  // namespace tst_overview
