// The wizard window of a run: the category step first, a chosen category opens
// the design step with the template's pages, the overview finishes with the
// product's data; quit and the close box end without finishing; keys reach the
// design step first.

#include "plugin/common/gui/konfiguration/ufrapluginkonfiguration.h"
#include "plugin/common/gui/ufrapluginkonfigurationpagelst.h"
#include "plugin/common/gui/ufrapluginpreislisteproduktlist.h"
#include "plugin/common/gui/ufrapluginproduktkategorieauswahl.h"
#include "plugin/common/gui/ufrapluginuebersicht.h"
#include "plugin/common/gui/wizard/ufrmpluginwizard.h"
#include "plugin/common/render/upluginprojektrendererhook.h"
#include "business/catalogue/uartikel.h"
#include "business/catalogue/uartikelrepository.h"
#include "business/settings/upluginsusersettings.h"
#include "system/uexception.h"
#include "gui/skin/skindriver.h"
#include "gui/skin/ukiosklook.h"
#include "gui/skin/uskincontroller.h"
#include "gui/skin/uskinlayout.h"
#include "gui/ufrmhelp.h"
#include "gui/umessagedlg.h"
#include "plugin/common/engine/upluginapplicationsettings.h"
#include "plugin/common/model/upluginkatalogsettings.h"
#include "plugin/common/model/upluginprojektdefinition.h"
#include "plugin/common/model/upluginprojektpagelayout.h"
#include "plugin/common/model/upluginprojektpagelayoutarea.h"
#include "plugin/common/model/upluginproduktkategorie.h"
#include "system/platform/uscreenresolution.h"
#include "../engine/pluginenginesupport.h"
#include "pricemaster.h"

#include <QDir>
#include <QFile>
#include <QApplication>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

namespace tst_wizardform {

using namespace pelvaro;
using pelvaro::test::TSkinDriver;

// Stands in for the page rendering, so that a run can finish without computing pictures. It only
// adds a file name to the wizard's data; no such file is written.
class NoRenderer : public IPluginProjektRenderer
{
public:
    void Render(TPluginKonfigurationWizardData &data, TPluginKonfigurationWizardProjectData &, int,
                const TProgress &) override
    {
        data.PrintFiles << QStringLiteral("seite.jpg");
    }
};

// Takes a job number and writes a print file, then fails.
class FailingRenderer : public IPluginProjektRenderer
{
public:
    // Leaves behind what a finish broken off halfway can leave: a job number taken, a file on disk
    // and its name in the print files. The exception comes last, so the wizard has all three to
    // undo.
    void Render(TPluginKonfigurationWizardData &data, TPluginKonfigurationWizardProjectData &, int,
                const TProgress &) override
    {
        const int job = TPluginApplicationSettings::Instance().NextProjectNumber();
        // Kept in a static member because the factory makes the renderer for the wizard, and the
        // test never holds the object.
        Taken = job;
        const QString file = TPluginApplicationSettings::Instance().GetTempDirectory() + QStringLiteral("print%1.jpg").arg(job);
        // The temp directory need not exist yet, and opening a file for writing does not create
        // its folder.
        QDir().mkpath(QFileInfo(file).path());
        QFile out(file);
        if (out.open(QIODevice::WriteOnly))
            out.write("x");
        data.PrintFiles << file;
        throw Exception(QStringLiteral("Seite 2 kann nicht berechnet werden."));
    }
    // Stays 0 until Render has run, which lets the test tell a number really taken from none.
    static inline int Taken = 0;
};

// Sets up a demo station with one category, one product and a template of two layouts, and shows a
// wizard on it. Settings, catalogue, skin directory, renderer factory and message handler are
// global to the process, so SetUp replaces them before the wizard is built and TearDown resets
// those with a setter after it is gone.
struct WizardForm : ::testing::Test
{
    void SetUp() override
    {
        // The station's demo data come first, because the settings root and the template folder
        // below build on them.
        station.putDemo();
        TApplicationSettings::CreateInstance<Root>();
        TArtikelRepository::Instance().SetKatalog(*test::Master());
        SkinEnvironment::SetScreenResolutionProvider([] { return TScreenResolution::CreateSize(1024, 768); });
        TSkinController::SetSkinDirectory(test::programDir() + QStringLiteral("/plugins/kalender/skin"));
        // A factory and not an object: each rendering gets a fresh renderer, and a test can swap
        // the factory between two attempts to finish.
        PluginProjektRenderer::SetFactory([] { return std::make_unique<NoRenderer>(); });
        // Takes the place of the modal dialogs, which would wait for a customer. Every question is
        // recorded and answered Yes unless a test installs its own handler.
        SetMessageDlgHandler([this](const QString &text, TMsgDlgType, TMsgDlgButtons) {
            messages << text;
            return int(mrYes);
        });
        // A template of two layouts: the cover first, then the month page.
        const QString folder = TPluginApplicationSettings::Instance().GetTemplateDirectory() + QStringLiteral("/wand");
        QDir().mkpath(folder);
        TPluginProjektDefinition def;
        def.Id = QStringLiteral("wand");
        def.Name = QStringLiteral("Wandkalender");
        def.Width = 1000;
        def.Height = 700;
        // The first page uses the cover layout and every further page the month layout, so the 13
        // pages of the product below become one cover and twelve months.
        def.DefaultLayout.FirstPageId = QStringLiteral("deckblatt");
        def.DefaultLayout.AnyPageId = QStringLiteral("monat");
        def.Directory = folder;
        // The definition and the layouts go into the same folder; the layouts follow in the loop
        // below.
        def.SaveToDirectory(folder, false);
        int number = 1;
        for (const char *id : {"deckblatt", "monat"}) {
            TPluginProjektPageLayout layout;
            layout.Id = QString::fromLatin1(id);
            layout.PageNumber = number++;
            layout.SetSided(TPluginProjektPageLayoutSideMode::smSingle);
            for (const auto &s : layout.Sides)
                s->Enabled = true;
            layout.Save(folder);
        }
        category.Id = QStringLiteral("wandkalender");
        category.Title = QStringLiteral("Wandkalender");
        // The link to the template is its id, which is also the name of its folder.
        category.Template = QStringLiteral("wand");
        category.IgnoreEmptyPages = true; // the template's pages count as designed
        // The product belongs to the category by this id. With another one the category would have
        // no product to design.
        product.Category = category.Id;
        // The article costs 10,00 in the test master. No page article is set, so the 13 pages add
        // nothing to the price.
        product.ArtikelNr = QStringLiteral("300");
        product.Pages = 13;
        // Comes last, since the wizard reads the settings, the catalogue and the skin set up
        // above.
        MakeWizard();
    }
    void MakeWizard()
    {
        ShowWizard();
        // The recovery question comes once the wizard is on the screen.
        QApplication::processEvents();
    }
    // A new wizard shown at the size, before any event is processed.
    void ShowWizard(QSize size = QSize(1024, 768))
    {
        // The old wizard goes before the new one is constructed. Assigning alone would build the
        // new one first and have two wizards alive for a moment.
        wizard.reset();
        wizard = std::make_unique<TFrmPluginWizard>();
        // The definition keeps pointers to the fixture's members, so a test can still change the
        // category or the product after the wizard was made.
        wizard->WizardDefinition().Categories = {&category};
        wizard->WizardDefinition().Products = {&product};
        wizard->WizardDefinition().SaveQuestion = QStringLiteral("Wollen Sie das Projekt speichern?");
        wizard->Initialize();
        // The size is set before the window is shown, so its first layout already has it.
        wizard->resize(size);
        wizard->show();
    }
    void TearDown() override
    {
        // The wizard goes first, while the catalogue, the skin and the handlers it may use are
        // still in place.
        wizard.reset();
        PluginProjektRenderer::SetFactory(nullptr);
        // The handler captured this fixture, which is destroyed after the test.
        SetMessageDlgHandler(nullptr);
        TSkinController::SetSkinDirectory(QString());
        SkinEnvironment::SetScreenResolutionProvider(nullptr);
        TArtikelRepository::Instance().SetKatalog(TArtikelKatalog());
    }
    // Selects the category by the button named after its id, then confirms with a second button,
    // which opens the design step. A failed ASSERT leaves only this helper and the calling test
    // goes on, so the tests check the visible step themselves.
    void ChooseCategory()
    {
        TSkinDriver categories(wizard->FraKategorieAuswahl);
        ASSERT_TRUE(categories.Press(QStringLiteral("btnProduktKategoriewandkalender")));
        ASSERT_TRUE(categories.Press(QStringLiteral("btnProduktKategorieAuswahl")));
    }

    struct Root : TPluginApplicationSettings
    {
        friend class TApplicationSettings;
    };
    // Declared before the other members and so destroyed after them.
    test::PluginTestStation station;
    TPluginProduktKategorie category;
    TPluginProdukt product;
    // Declared after the category and the product it points to, so it would go before them even
    // without TearDown.
    std::unique_ptr<TFrmPluginWizard> wizard;
    QStringList messages;
};

// The complete run without a detour: category, design, overview, finish. Each press goes through
// the skin buttons as a customer's tap would, and the wizard's data are compared at the end.
TEST_F(WizardForm, CategoryDesignOverviewAndFinish)
{
    EXPECT_EQ(wizard->VisibleTask(), wizard->FraKategorieAuswahl);
    ChooseCategory();
    TFraPluginKonfiguration *design = wizard->DesignStep();
    // A step that cannot open tells so in a message or in the settings, so both are printed on
    // failure.
    ASSERT_EQ(wizard->VisibleTask(), design) << messages.join(u"|").toStdString() << TPluginApplicationSettings::Instance().LastExceptionMessage.toStdString();
    EXPECT_EQ(design->FraPageLst->PageCount(), 13) << "the product's pages, the cover and twelve months";
    TPluginKonfigurationWizardProjectData *project = wizard->WizardData().GetFirstProject();
    // The pages in the design step and those in the project are counted separately, since the
    // project is what the later steps work with.
    ASSERT_EQ(design->LayoutCount(), 13);
    EXPECT_EQ(design->WorkspacePages().front()->Id, QStringLiteral("deckblatt"));
    EXPECT_EQ(design->WorkspacePages().back()->Id, QStringLiteral("monat"));
    EXPECT_EQ(project->PageLayouts.size(), 13u) << "a new project holds its first pages at once";
    EXPECT_TRUE(QFileInfo(project->PreviewFilename).isFile());
    TSkinDriver skin(design);
    for (const char *name : {"btnPrevious", "btnNext", "btnCancel"}) {
        const TSkinGuiControl *b = skin.Find(QString::fromLatin1(name));
        ASSERT_NE(b, nullptr) << name;
        // Skin coordinates are relative to the step, so its own rectangle is the limit. This is
        // checked at 1024x768.
        EXPECT_TRUE(design->rect().contains(b->GetBoundsRect())) << name << " is on the screen";
        EXPECT_GE(b->Height, KioskLook::ButtonHeight);
    }

    // Page Down leafs through the pages; Delete is left to the focused control.
    for (TShortCutAction *a : wizard->ShortCutActions()) {
        // The shortcut actions are called directly here and not through key events; the return
        // value says whether the action used the key.
        if (a->ShortCut() == Qt::Key_PageDown) {
            EXPECT_TRUE(a->HandleShortCut());
        }
        if (a->ShortCut() == Qt::Key_Delete) {
            EXPECT_FALSE(a->HandleShortCut());
        }
    }
    // The list starts at index 0, and one Page Down moved it on by one.
    EXPECT_EQ(design->FraPageLst->GetSelectedIndex(), 1);

    ASSERT_TRUE(skin.Press(QStringLiteral("btnNext")));
    ASSERT_EQ(wizard->VisibleTask(), wizard->FraUebersicht);
    ASSERT_EQ(project->PageLayouts.size(), 13u);
    EXPECT_EQ(project->PageLayouts.front()->Id, QStringLiteral("deckblatt"));
    EXPECT_EQ(project->PageLayouts.back()->Id, QStringLiteral("monat"));
    // The price of the article alone, since the product names no page article.
    EXPECT_EQ(wizard->FraUebersicht->edtPreis->text(), QStringLiteral("10,00"));
    // The design step is no longer the visible one, and a press on a button of a hidden step must
    // report that it did nothing.
    EXPECT_FALSE(skin.Press(QStringLiteral("btnPrevious"))) << "hidden: nothing happens";
    TSkinDriver overview(wizard->FraUebersicht);
    ASSERT_TRUE(overview.Press(QStringLiteral("btnNext")));
    EXPECT_EQ(wizard->result(), int(QDialog::Accepted)) << messages.join(u'|').toStdString();
    EXPECT_EQ(wizard->WizardData().MainArtikel->Number, QStringLiteral("300"));
    EXPECT_EQ(wizard->WizardData().Anzahl, 1);
    EXPECT_DOUBLE_EQ(wizard->WizardData().Preis, 10.0);
    // Exactly one entry: the single project was rendered once, by NoRenderer.
    EXPECT_EQ(wizard->WizardData().PrintFiles, QStringList{QStringLiteral("seite.jpg")});
}

TEST_F(WizardForm, FinishRefusesAnUndesignedProduct)
{
    // Takes effect although SetUp already made the wizard, because the wizard holds a pointer to
    // this category.
    category.IgnoreEmptyPages = false;
    ChooseCategory();
    // The design step lets an undesigned product pass; the refusal comes from the overview's
    // finish.
    ASSERT_TRUE(TSkinDriver(wizard->DesignStep()).Press(QStringLiteral("btnNext")));
    TSkinDriver overview(wizard->FraUebersicht);
    ASSERT_TRUE(overview.Press(QStringLiteral("btnNext")));
    // The whole list is compared, so the refusal is also the only message of the run.
    EXPECT_EQ(messages, QStringList{QStringLiteral("Das Produkt wurde noch nicht gestaltet.")});
    EXPECT_NE(wizard->result(), int(QDialog::Accepted));
    EXPECT_EQ(wizard->VisibleTask(), wizard->FraUebersicht);
}

// A finish that breaks off has to leave the station as it was: no file, no entry in the data and
// no gap in the job numbers. The wizard stays usable, so the customer can press the button again.
TEST_F(WizardForm, AFailedFinishLeavesNoPrintFileAndTakesNoJobNumber)
{
    ChooseCategory();
    ASSERT_TRUE(TSkinDriver(wizard->DesignStep()).Press(QStringLiteral("btnNext")));
    TPluginConcreteUserSettings *entry = TPluginApplicationSettings::Instance().GetPluginUserSettings();
    // Remembered before the failing attempt, as the value to which the counter has to return.
    const int before = entry->LastProjectNumber;
    // Swapped after the overview opened, so that only the finish meets the failing renderer.
    PluginProjektRenderer::SetFactory([] { return std::make_unique<FailingRenderer>(); });
    TSkinDriver overview(wizard->FraUebersicht);
    ASSERT_TRUE(overview.Press(QStringLiteral("btnNext")));
    EXPECT_NE(wizard->result(), int(QDialog::Accepted));
    EXPECT_EQ(entry->LastProjectNumber, before);
    EXPECT_TRUE(wizard->WizardData().PrintFiles.isEmpty());
    // The pattern covers the name FailingRenderer gives its file, print plus the job number.
    EXPECT_TRUE(QDir(TPluginApplicationSettings::Instance().GetTempDirectory()).entryList({"print*.jpg"}).isEmpty());
    // The next finish takes the number the failed one did not keep.
    PluginProjektRenderer::SetFactory([] { return std::make_unique<NoRenderer>(); });
    ASSERT_TRUE(overview.Press(QStringLiteral("btnNext")));
    EXPECT_EQ(wizard->result(), int(QDialog::Accepted));
    // Proves that the failing renderer really ran and took a number. Without this the comparison
    // below would say little.
    ASSERT_NE(FailingRenderer::Taken, 0);
    // NoRenderer takes no number, so the next one handed out has to be the number the failed
    // attempt gave back.
    EXPECT_EQ(TPluginApplicationSettings::Instance().NextProjectNumber(), FailingRenderer::Taken);
}

// An exception thrown by a step's handler must not leave the button press. The customer gets a
// message that fits the button, and the design step stays open.
TEST_F(WizardForm, AFailingStepChangeTellsTheCustomerAndTheRunGoesOn)
{
    ChooseCategory();
    TFraPluginKonfiguration *design = wizard->DesignStep();
    test::EnvGuard unattended("PELVARO_UNATTENDED", QStringLiteral("1"));
    TSkinDriver skin(design);
    struct Case
    {
        const char *button;
        // Points to the handler inside the design step, so the loop can replace the wizard's own
        // handler with a failing one.
        std::function<void()> *handler;
        const char *message;
    };
    const Case cases[] = {
        {"btnNext", &design->OnNext, "Fehler beim Abschließen der Konfiguration."},
        {"btnPrevious", &design->OnPrevious, "Es ist ein Fehler aufgetreten."},
        {"btnCancel", &design->OnCancelQuery, "Es ist ein Fehler aufgetreten."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.button);
        *c.handler = [] { throw Exception(QStringLiteral("Seiten fehlen")); };
        // Two of the cases expect the same text. A message left over from the press before would
        // let the next case pass without a message of its own.
        TPluginApplicationSettings::Instance().LastExceptionMessage.clear();
        EXPECT_NO_THROW(EXPECT_TRUE(skin.Press(QString::fromLatin1(c.button))));
        EXPECT_TRUE(wizard->isVisible());
        EXPECT_EQ(wizard->VisibleTask(), design);
        EXPECT_EQ(TPluginApplicationSettings::Instance().LastExceptionMessage, QString::fromUtf8(c.message));
    }
    // An abort was already told: no second message.
    design->OnNext = [] { throw EAbort(); };
    // Emptied again, so that an empty text afterwards means the abort added nothing.
    TPluginApplicationSettings::Instance().LastExceptionMessage.clear();
    EXPECT_NO_THROW(EXPECT_TRUE(skin.Press(QStringLiteral("btnNext"))));
    EXPECT_EQ(TPluginApplicationSettings::Instance().LastExceptionMessage, QString());
}

TEST_F(WizardForm, ChoosingTheSameCategoryAgainKeepsTheProject)
{
    ChooseCategory();
    // The address is what counts: the same object has to be there after the way back and forth,
    // not a new project with equal content.
    TPluginKonfigurationWizardProjectData *project = wizard->WizardData().GetFirstProject();
    ASSERT_TRUE(TSkinDriver(wizard->DesignStep()).Press(QStringLiteral("btnPrevious")));
    ASSERT_EQ(wizard->VisibleTask(), wizard->FraKategorieAuswahl);
    // Still selected: one press on its button starts the design again.
    TSkinDriver categories(wizard->FraKategorieAuswahl);
    // ChooseCategory needs two presses, one to select and one to confirm. Here the category is
    // already selected, so the first press opens the design step.
    ASSERT_TRUE(categories.Press(QStringLiteral("btnProduktKategoriewandkalender")));
    EXPECT_EQ(wizard->WizardData().GetFirstProject(), project);
    EXPECT_EQ(wizard->VisibleTask(), wizard->DesignStep());
}

// Each way out gets a wizard of its own, taken as far as the design step. Every one has to close
// the window, give Rejected and hand over no article.
TEST_F(WizardForm, QuitAndTheCloseBoxEndWithoutFinishing)
{
    struct Case
    {
        const char *what;
        // The lambdas capture by reference and look up the fixture's wizard when they are called.
        // They therefore act on the one MakeWizard has just built, not on the one that existed
        // when the table was made.
        std::function<void()> act;
    };
    const Case cases[] = {
        {"quit", [&] { wizard->Quit(); }},
        {"close box", [&] { wizard->close(); }},
        {"Abbrechen of the categories", [&] {
             // ChooseCategory has already moved on to the design step, so the category step must
             // be shown again before its button can be pressed.
             wizard->ShowTask(wizard->FraKategorieAuswahl);
             TSkinDriver categories(wizard->FraKategorieAuswahl);
             EXPECT_TRUE(categories.Press(QStringLiteral("btnQuit")));
         }},
        {"Abbrechen of the design step, answered Yes", [&] {
             EXPECT_TRUE(TSkinDriver(wizard->DesignStep()).Press(QStringLiteral("btnCancel")));
             // The fixture's handler answers Yes, which is why this press ends the run.
             EXPECT_EQ(messages.last(), QStringLiteral("Wollen Sie den Vorgang wirklich abbrechen?"));
         }},
    };
    for (const Case &c : cases) {
        MakeWizard();
        ChooseCategory();
        c.act();
        EXPECT_FALSE(wizard->isVisible()) << c.what;
        EXPECT_EQ(wizard->result(), int(QDialog::Rejected)) << c.what;
        EXPECT_EQ(wizard->WizardData().MainArtikel, nullptr) << c.what;
    }

    // No keeps the run going.
    MakeWizard();
    ChooseCategory();
    // Replaces the fixture's Yes, so the same question now keeps the design step open.
    SetMessageDlgHandler([](const QString &, TMsgDlgType, TMsgDlgButtons) { return int(mrNo); });
    EXPECT_TRUE(TSkinDriver(wizard->DesignStep()).Press(QStringLiteral("btnCancel")));
    EXPECT_TRUE(wizard->isVisible());
    EXPECT_EQ(wizard->VisibleTask(), wizard->DesignStep());
}

TEST_F(WizardForm, LeavingAsksAboutSavingOnlyAfterAChange)
{
    // The month page brings a text of its own: a project straight from the
    // template has content, yet nothing the customer would lose.
    const QString folder = TPluginApplicationSettings::Instance().GetTemplateDirectory() + QStringLiteral("/wand");
    TPluginProjektPageLayout month;
    month.Id = QStringLiteral("monat");
    month.PageNumber = 2;
    month.SetSided(TPluginProjektPageLayoutSideMode::smSingle);
    for (const auto &side : month.Sides)
        side->Enabled = true;
    // A text area with text makes the month page non-empty, so content alone cannot be what
    // triggers the question.
    auto text = std::make_unique<TPluginProjektPageLayoutTextArea>();
    text->Left = 100, text->Top = 100, text->Width = 400, text->Height = 100;
    text->Text = QStringLiteral("Mein Jahr in Bildern");
    month.AddArea(std::move(text), true);
    // Overwrites the month layout from SetUp, which has the same id. MakeWizard comes later in the
    // loop, so the projects below start from this version.
    month.Save(folder);
    const QString question = QStringLiteral("Wollen Sie das Projekt speichern?");

    for (const bool change : {false, true}) {
        SCOPED_TRACE(change ? "changed" : "as started");
        MakeWizard();
        ChooseCategory();
        TFraPluginKonfiguration *design = wizard->DesignStep();
        ASSERT_EQ(wizard->VisibleTask(), design);
        if (change) {
            // The text is changed in the page itself, without an editor. The last page is a month
            // page and so carries the template's text.
            auto &pages = design->WorkspacePages();
            TPluginProjektPageLayoutTextArea *area = nullptr;
            for (const auto &a : pages.back()->Areas)
                if (auto *t = dynamic_cast<TPluginProjektPageLayoutTextArea *>(a.get()))
                    area = t;
            ASSERT_NE(area, nullptr) << "the template's text is on the page";
            area->Text = QStringLiteral("Unser Jahr");
        }
        QStringList asked;
        // Answers No, so nothing is saved, and notes every question asked while the wizard closes.
        SetMessageDlgHandler([&asked](const QString &text, TMsgDlgType, TMsgDlgButtons) {
            asked << text;
            return int(mrNo);
        });
        wizard->close();
        // The question has to appear exactly when the text was changed: absent in the first round,
        // present in the second.
        EXPECT_EQ(asked.contains(question), change) << asked.join(u'|').toStdString();
        // The handler above refers to a list that ends with this round, so the fixture's handler
        // returns before the next wizard is made.
        SetMessageDlgHandler([this](const QString &text, TMsgDlgType, TMsgDlgButtons) {
            messages << text;
            return int(mrYes);
        });
    }
}

TEST_F(WizardForm, HelpCommandsOpenThePluginsPages)
{
    QStringList shown;
    // Runs in place of the modal help window and notes which page it was about to show.
    TFrmHelp::SetShowHook([&](TFrmHelp &h) {
        shown << QFileInfo(h.CurrentPath()).fileName();
        return int(mrOk);
    });
    const QString help = TPluginApplicationSettings::Instance().GetHelpDirectory();
    QDir().mkpath(help);
    // The two pages are created here, so the cases depend on these files and on how the command is
    // resolved.
    for (const char *page : {"uebersicht.htm", "eigene.htm"}) {
        QFile f(help + QLatin1String(page));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<html><body>x</body></html>");
    }
    struct Case
    {
        QStringList parameters;
        const char *shown; // "" for none
    };
    // A command is either a help context such as hcUebersicht, which leads to uebersicht.htm, or
    // the name of a page in the help folder. An unknown context, a path leading out of the folder
    // and a call without parameters open nothing.
    const Case cases[] = {
        {{QStringLiteral("hcUebersicht")}, "uebersicht.htm"},
        {{QStringLiteral("hcNirgends")}, ""},
        {{QStringLiteral("eigene.htm")}, "eigene.htm"},
        {{QStringLiteral("../eigene.htm")}, ""},
        {{}, ""},
    };
    for (const Case &c : cases) {
        shown.clear();
        wizard->ShowHelp(c.parameters);
        // An empty expected name stands for an empty list, so the help window must not have been
        // opened at all.
        EXPECT_EQ(shown, *c.shown ? QStringList{QString::fromLatin1(c.shown)} : QStringList())
            << c.parameters.join(u',').toStdString();
    }
    // The hook refers to the local list and has to go before the test ends.
    TFrmHelp::SetShowHook(nullptr);
}

TEST_F(WizardForm, TheScreenSizeBecomesTheResolutionUnlessTheHostFixedIt)
{
    const QSize screen = wizard->screen()->size();
    // A reference to the settings' own value, so each assignment below changes what the wizard
    // reads.
    TScreenResolution &resolution = TApplicationSettings::Instance().ScreenResolution;
    resolution = TScreenResolution();
    // The return value tells whether the resolution changed: true on first taking the screen's
    // size, false when it already has it.
    EXPECT_TRUE(wizard->AdoptScreenResolution());
    EXPECT_EQ(resolution.Width(), screen.width());
    EXPECT_EQ(resolution.Height(), screen.height());
    EXPECT_FALSE(wizard->AdoptScreenResolution()) << "the same size again";

    resolution = TScreenResolution(QStringLiteral("1280x1024")); // passed by the host
    // A resolution given as text counts as fixed. It stays at 1280x1024 even if the screen has
    // another size.
    EXPECT_FALSE(wizard->AdoptScreenResolution());
    EXPECT_EQ(resolution.GetAsString(), QStringLiteral("1280x1024"));
}

// Not a check: pictures of the three steps for the docs, at 1920x1080, when
// PELVARO_SCREENSHOTS names a folder (ctest leaves it out).
TEST_F(WizardForm, DISABLED_Screenshots)
{
    const QString out = qEnvironmentVariable("PELVARO_SCREENSHOTS");
    if (out.isEmpty()) {
        // GTEST_SKIP returns from the test, so nothing below runs without a folder.
        GTEST_SKIP() << "PELVARO_SCREENSHOTS names no folder";
    }
    // Set before the wizard is shown, so that skin and window use the same size.
    SkinEnvironment::SetScreenResolutionProvider([] { return TScreenResolution::CreateSize(1920, 1080); });
    ShowWizard(QSize(1920, 1080));
    const auto shot = [&](const char *name) {
        // Lets pending layout and paint events run first, so the picture shows the finished step.
        QApplication::processEvents();
        EXPECT_TRUE(wizard->grab().toImage().save(out + u'/' + QLatin1String(name), "PNG"));
    };
    TSkinDriver categories(wizard->FraKategorieAuswahl);
    ASSERT_TRUE(categories.Press(QStringLiteral("btnProduktKategoriewandkalender")));
    // Taken between the two presses, so the picture shows the category selected but not yet
    // confirmed.
    shot("21-PluginProduktKategorie.png");
    ASSERT_TRUE(categories.Press(QStringLiteral("btnProduktKategorieAuswahl")));
    shot("22-PluginKonfiguration.png");
    ASSERT_TRUE(TSkinDriver(wizard->DesignStep()).Press(QStringLiteral("btnNext")));
    shot("23-PluginUebersicht.png");
}

TEST_F(WizardForm, TheWizardsCommands)
{
    ChooseCategory();
    std::vector<const TPluginProdukt *> listed;
    // The hook receives the products in place of the price list window, which would wait for a
    // customer.
    wizard->SetPreislisteHook([&](const TPluginProduktList &products) { listed = products; });
    // The commands as a step's skin buttons send them, to every registered dispatcher.
    const auto send = [&](const char *command, QStringList parameters = {}) {
        // Sent from the category step although the design step is visible, because a command goes
        // to the registered dispatchers and not only to the step on the screen.
        wizard->FraKategorieAuswahl->DoSkinCommand(nullptr, QString::fromLatin1(command), parameters);
    };
    send("SHOWPREISLISTE");
    // Compares addresses: the list has to hold the very product of the definition.
    EXPECT_EQ(listed, std::vector<const TPluginProdukt *>{&product});

    // A new project asks first; No keeps everything.
    SetMessageDlgHandler([this](const QString &text, TMsgDlgType, TMsgDlgButtons) {
        messages << text;
        return int(mrNo);
    });
    send("newProject");
    EXPECT_EQ(messages.last(), QStringLiteral("Wollen Sie das aktuelle Projekt wirklich verwerfen?"));
    EXPECT_EQ(wizard->VisibleTask(), wizard->DesignStep());
    // After No the project is still there and the design step still visible.
    EXPECT_EQ(wizard->WizardData().Projects.size(), 1u);
    SetMessageDlgHandler([](const QString &, TMsgDlgType, TMsgDlgButtons) { return int(mrYes); });
    send("newProject");
    EXPECT_EQ(wizard->VisibleTask(), wizard->FraKategorieAuswahl);
    // After Yes nothing of the old run may remain: no project, no chosen category and no pages in
    // the design step's list.
    EXPECT_TRUE(wizard->WizardData().Projects.empty());
    EXPECT_EQ(wizard->WizardData().ChosenKategorie, nullptr);
    EXPECT_EQ(wizard->DesignStep()->FraPageLst->PageCount(), 0);

    send("unknown"); // nothing
    EXPECT_TRUE(wizard->isVisible());
}

TEST_F(WizardForm, KeysGoToTheDesignStepFirstAndOnWhenItLeavesThem)
{
    ChooseCategory();
    TFraPluginKonfiguration *design = wizard->DesignStep();
    // Sent to the window itself and not to the page list, so the key reaches the list only if the
    // wizard passes it to the design step.
    QTest::keyClick(wizard.get(), Qt::Key_PageDown);
    EXPECT_EQ(design->FraPageLst->GetSelectedIndex(), 1) << "the design step took the key";
    QTest::keyClick(wizard.get(), Qt::Key_PageUp);
    EXPECT_EQ(design->FraPageLst->GetSelectedIndex(), 0);

    // In the overview the quantity field gets its keys.
    ASSERT_TRUE(TSkinDriver(design).Press(QStringLiteral("btnNext")));
    QLineEdit *quantity = wizard->FraUebersicht->edtAnzahl;
    quantity->setText(QStringLiteral("12"));
    // setText leaves the cursor at the end, where Delete has nothing to remove. From the start it
    // removes the "1" and "12" becomes "2".
    quantity->setCursorPosition(0);
    QTest::keyClick(quantity, Qt::Key_Delete);
    EXPECT_EQ(quantity->text(), QStringLiteral("2"));
}

// The design step (and the overview with it) is built right after the category
// step's first paint, not before it; a tap that comes before that still opens
// it, with the template's pages, and only one of each is ever made.
TEST_F(WizardForm, TheDesignStepFollowsTheFirstPaintAndAnEarlierTapStillOpensIt)
{
    // Built once the first step painted, without any tap; it stays hidden.
    wizard->FraKategorieAuswahl->repaint();
    // The paint only queues the build, so the step appears once the events are processed.
    QApplication::processEvents();
    ASSERT_EQ(wizard->findChildren<TFraPluginKonfiguration *>().size(), 1);
    EXPECT_FALSE(wizard->findChild<TFraPluginKonfiguration *>()->isVisible());
    ASSERT_NE(wizard->FraUebersicht, nullptr);
    EXPECT_FALSE(wizard->FraUebersicht->isVisible());
    EXPECT_EQ(wizard->VisibleTask(), wizard->FraKategorieAuswahl);

    // A wizard whose first step was not painted yet has none; the tap makes it.
    ShowWizard();
    // Searches the children and does not call DesignStep(), which would build the missing step and
    // spoil the check.
    EXPECT_EQ(wizard->findChild<TFraPluginKonfiguration *>(), nullptr) << "nothing built before the first paint";
    EXPECT_EQ(wizard->FraUebersicht, nullptr) << "the overview comes with the design step";
    ChooseCategory();
    TFraPluginKonfiguration *design = wizard->findChild<TFraPluginKonfiguration *>();
    ASSERT_NE(design, nullptr);
    ASSERT_EQ(wizard->VisibleTask(), design) << messages.join(u"|").toStdString();
    EXPECT_EQ(design->FraPageLst->PageCount(), 13);
    // The build queued by the first paint finds it there and makes no second one.
    QApplication::processEvents();
    EXPECT_EQ(wizard->findChildren<TFraPluginKonfiguration *>().size(), 1);
    EXPECT_EQ(wizard->DesignStep(), design);
    EXPECT_EQ(wizard->findChildren<TFraPluginUebersicht *>().size(), 1);
    // Walks forward to the overview and back to the categories, to show that a step built by the
    // early tap is connected like one built after the paint.
    ASSERT_TRUE(TSkinDriver(design).Press(QStringLiteral("btnNext")));
    ASSERT_EQ(wizard->VisibleTask(), wizard->FraUebersicht);
    ASSERT_TRUE(TSkinDriver(wizard->FraUebersicht).Press(QStringLiteral("btnPrevious")));
    ASSERT_EQ(wizard->VisibleTask(), design);
    ASSERT_TRUE(TSkinDriver(design).Press(QStringLiteral("btnPrevious")));
    EXPECT_EQ(wizard->VisibleTask(), wizard->FraKategorieAuswahl);
}

// The category step looks the same before the design step is built and after
// it, at each of the station's screens.
TEST_F(WizardForm, TheFirstStepLooksTheSameWithTheDesignStepBuiltLater)
{
    for (const QSize size : {QSize(1920, 1080), QSize(1366, 768), QSize(1280, 1024), QSize(1024, 768)}) {
        SCOPED_TRACE(size.width());
        // The size is captured by value, because the provider stays installed after this round of
        // the loop.
        SkinEnvironment::SetScreenResolutionProvider(
            [size] { return TScreenResolution::CreateSize(size.width(), size.height()); });
        // ShowWizard and not MakeWizard: processing events here could build the design step before
        // the first picture is taken.
        ShowWizard(size);
        ASSERT_EQ(wizard->findChild<TFraPluginKonfiguration *>(), nullptr);
        const QImage before = wizard->grab().toImage();
        // Asking for the step builds it at once. The events processed next let any change to the
        // first step reach the screen before the second picture.
        ASSERT_NE(wizard->DesignStep(), nullptr);
        QApplication::processEvents();
        const QImage after = wizard->grab().toImage();
        // The grab is measured in device pixels, so this equality needs a device pixel ratio of 1.
        EXPECT_EQ(before.size(), size);
        // QImage compares the pixel contents, so a single shifted or recoloured control would
        // show.
        EXPECT_TRUE(before == after) << "the first step changed when the design step came";
        EXPECT_EQ(wizard->VisibleTask(), wizard->FraKategorieAuswahl);
    }
}

}  // namespace tst_wizardform
