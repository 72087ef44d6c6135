// The wizard window's recovery and open hooks: at the first activation it
// offers to restore the project in progress (Yes restores and shows it, No
// empties the temp folder, a failed recovery keeps its data until the customer
// gives it up), and a project that cannot be opened leaves the design step.

#include "wizardsupport.h"

#include "gui/skin/uskincontroller.h"
#include "gui/skin/uskinguipaintbox.h"
#include "gui/skin/uskinlayout.h"
#include "gui/umessagedlg.h"
#include "plugin/common/gui/ufrmpluginstatus.h"
#include "plugin/common/gui/konfiguration/ufrapluginkonfiguration.h"
#include "plugin/common/gui/ufrapluginproduktkategorieauswahl.h"
#include "plugin/common/gui/wizard/ufrmpluginwizard.h"
#include "plugin/common/gui/wizard/ufrmpluginwizardautorecovercontroller.h"
#include "plugin/common/gui/wizard/ufrmpluginwizardloadcontroller.h"
#include "plugin/common/model/upluginkatalogsettings.h"
#include "plugin/common/model/upluginprojektdefinition.h"
#include "plugin/common/model/upluginprojektpagelayout.h"
#include "plugin/common/projekt/ufrapluginkonfigurationautosavecontroller.h"
#include "support/testsupport.h"
#include "system/platform/uscreenresolution.h"
#include "system/uexception.h"
#include "system/uexceptionhandler.h"
#include "system/ulogfile.h"

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QSet>
#include <QWindow>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

namespace pelvaro::test::wizardhooks_test {

// The titles of the status windows, as each one closes: the settings root
// hears a status window start, move and end.
class StatusTitles
{
public:
    // Replaces the settings root's progress handler for the lifetime of this object. A title goes
    // into seen once, so a test that wants to know what the next step showed has to clear seen
    // first.
    StatusTitles()
    {
        TApplicationSettings::Instance().OnProgress = [this](TApplicationSettings *, int state, int) {
            if (state != 2)
                return;
            // The callback is not told which window it is about, so the status window is looked up
            // among the top-level widgets. It has to be visible still for its title to count.
            for (QWidget *window : QApplication::topLevelWidgets())
                if (auto *status = qobject_cast<TFrmPluginStatus *>(window);
                    status && status->isVisible() && !seen.contains(status->lblTitle->text()))
                    seen << status->lblTitle->text();
        };
    }
    // The handler holds a pointer to this object and must be gone before seen is destroyed. It is
    // set to null; a handler that was there earlier does not come back.
    ~StatusTitles() { TApplicationSettings::Instance().OnProgress = nullptr; }
    QStringList seen;
};

// Reads the whole log as it stands now, or gives an empty string if it cannot be opened. Earlier
// runs may have left entries in it, so compare counts taken before and after a step rather than
// absolute numbers.
QString LogText()
{
    QFile f(TLogFile::Instance().GetFileName());
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Runs a real wizard with its dialogs replaced by recorders. A test usually calls Autosave() to
// leave something on disk, sets answer, then calls Open(). The recovery question is put while
// Open() is still running, so a change to answer after Open() reaches later questions only.
struct Hooks : ::testing::Test
{
    // The replacements are global or static, so TearDown() has to take back the ones set here.
    // They must be in place before Open() creates the wizard.
    void SetUp() override
    {
        // The same size that Open() gives the window, so the result does not depend on the real
        // screen.
        SkinEnvironment::SetScreenResolutionProvider([] { return TScreenResolution::CreateSize(1024, 768); });
        TSkinController::SetSkinDirectory(test::programDir() + QStringLiteral("/plugins/kalender/skin"));
        SetMessageDlgHandler([this](const QString &text, TMsgDlgType, TMsgDlgButtons) {
            questions << text;
            // What the screen shows under the question.
            if (wizard && wizard->isVisible() && wizard->windowHandle() && wizard->windowHandle()->isExposed())
                under = QGuiApplication::primaryScreen()->grabWindow(wizard->winId()).toImage();
            // Read when the question comes, not when the handler is installed, so one test can
            // answer No first and Yes later.
            return answer;
        });
        // Saves asked for while opening another project go under this name.
        TFraPluginKonfiguration::AskSaveName = [](bool, const QString &, QString &name, bool &) {
            name = QStringLiteral("Vorher");
            return true;
        };
        // Errors are collected instead of shown, which lets a test check the exact text and keeps
        // it from waiting on a dialog. With HOOKDEBUG set in the environment the exception chain
        // is printed too.
        SetErrorDialogShower([this](const QString &text, const std::exception *e, int, bool) {
            errors << text;
            if (e && getenv("HOOKDEBUG"))
                fprintf(stderr, "%s\n", qPrintable(ExceptionChainText(*e)));
        });
    }
    void TearDown() override
    {
        // Some tests install lambdas that refer to their own local variables. Those are gone by
        // now, so the callback is cleared before the wizard is destroyed.
        TFraPluginKonfiguration::AskSaveName = nullptr;
        // The wizard goes while the message and error handlers still stand, so whatever it asks or
        // reports on its way out is recorded and opens no dialog.
        wizard.reset();
        SetMessageDlgHandler(nullptr);
        SetErrorDialogShower(nullptr);
        TSkinController::SetSkinDirectory(QString());
        SkinEnvironment::SetScreenResolutionProvider(nullptr);
    }
    // A plain project designed and autosaved, as an interrupted run leaves it.
    void Autosave()
    {
        // This data lives only until the end of the function. What the wizard restores later can
        // therefore come only from the files the autosave wrote.
        auto data = w.NewData();
        data->ChosenKategorie = &w.kat;
        S *project = data->AddProject(&w.kat);
        project->Definition().Load(TPluginApplicationSettings::Instance().GetTemplateDirectory() + "/tpl", false);
        project->PageLayouts = w.Pages(3, 1);
        QDir().mkpath(project->GetTempDir());
        TFraPluginKonfigurationAutoSaveController(0).Execute(project->Definition(), project->PageLayouts, *data,
                                                             *project, true);
    }
    void Open()
    {
        wizard = std::make_unique<TFrmPluginWizard>();
        wizard->WizardDefinition().Categories = w.definition.Categories;
        product.Category = QStringLiteral("kat");
        product.ArtikelNr = QStringLiteral("300");
        // The wizard gets the address of the fixture's member, not of a local, because the product
        // is needed after Open() returns.
        wizard->WizardDefinition().Products = {&product};
        wizard->Initialize();
        wizard->resize(1024, 768);
        wizard->show();
        // The recovery question comes once the wizard is on the screen.
        QApplication::processEvents();
    }
    // A skin command of the design step, as its button sends it to the wizard.
    void Command(const char *name)
    {
        // Hands the command to the design step's dispatchers directly, without a button. Open()
        // must have run before, as the wizard is used unchecked.
        for (TFraPluginCommandDispatcher *d : wizard->DesignStep()->Dispatchers())
            d->ExecuteCommand(nullptr, QString::fromLatin1(name), {});
    }
    using S = TPluginKonfigurationWizardProjectData;
    WizardWork w;
    TPluginProdukt product;
    // Declared after the objects whose addresses it is given, so it is destroyed before them even
    // without the reset in TearDown().
    std::unique_ptr<TFrmPluginWizard> wizard;
    QStringList questions, errors;
    int answer = mrYes;
    QImage under; // the wizard on the screen when a question came, else null
};

TEST_F(Hooks, YesRestoresTheProjectInProgressAndShowsIt)
{
    Autosave();
    Open();
    // Comparing the whole list also proves that no second question was asked.
    ASSERT_EQ(questions, QStringList{"Wollen Sie das in Arbeit befindliche Projekt wiederherstellen?"});
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    EXPECT_FALSE(wizard->RecoveryPending());
    // Compares addresses: the recovery has to find the category object the wizard was given, not
    // build an equal one.
    ASSERT_EQ(wizard->WizardData().ChosenKategorie, &w.kat);
    EXPECT_TRUE(wizard->DesignStep()->isVisible());
    ASSERT_TRUE(wizard->DesignStep()->CurrentProject());
    EXPECT_EQ(wizard->DesignStep()->CurrentProject()->PageLayouts.size(), 3u);
    EXPECT_EQ(wizard->DesignStep()->CurrentProject()->State, S::psChanged);
    // The autosave is there for the next interruption.
    EXPECT_TRUE(TFrmPluginWizardAutoRecoverController::HasAutosave());
}

// The question comes over the wizard's first step, painted on the screen.
TEST_F(Hooks, TheRecoveryQuestionComesOverTheShownWizard)
{
    Autosave();
    answer = mrNo;
    Open();
    ASSERT_EQ(questions.size(), 1);
    // The picture is taken only if the window is exposed when the question comes, so a null image
    // means the question came too early.
    ASSERT_FALSE(under.isNull()) << "asked before the wizard was on the screen";
    QSet<QRgb> colours;
    // A sample every 16 pixels is enough: at 1024 by 768 that is 64 times 48, or 3072 points. A
    // window shown but not yet painted would give hardly more than one colour.
    for (int y = 0; y < under.height(); y += 16)
        for (int x = 0; x < under.width(); x += 16)
            colours << under.pixel(x, y);
    EXPECT_GT(colours.size(), 2) << "asked over an empty screen";
}

TEST_F(Hooks, NoOrNothingToRestoreEmptiesTheTempFolder)
{
    Autosave();
    answer = mrNo;
    Open();
    EXPECT_EQ(questions.size(), 1);
    EXPECT_TRUE(QDir(w.Temp()).isEmpty());
    EXPECT_TRUE(wizard->FraKategorieAuswahl->isVisible());
    // The first wizard must be gone before the second is made. Open() alone would build the new
    // one while the old one still exists.
    wizard.reset();
    questions.clear();
    Open();
    // answer is still No here, but the empty list shows that nothing was asked at all.
    EXPECT_TRUE(questions.isEmpty());
}

TEST_F(Hooks, AFailedRecoveryKeepsItsDataUntilTheCustomerGivesItUp)
{
    Autosave();
    // Cut to 10 bytes, the archive still exists but cannot be read. So the recovery is offered and
    // accepted, and fails only while it is running.
    QFile::resize(w.Temp() + "kat/autosave/config.zip", 10);
    Open();
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.front().startsWith("Es ist ein Fehler bei der Wiederherstellung aufgetreten."));
    EXPECT_TRUE(wizard->RecoveryPending());
    EXPECT_FALSE(wizard->WizardData().ChosenKategorie);
    EXPECT_TRUE(TFrmPluginWizardAutoRecoverController::HasAutosave());
    answer = mrNo;
    // No to giving up the data raises EAbort, which stops whatever the caller was about to do, and
    // the recovery stays pending. Yes, below, returns normally and ends it.
    EXPECT_THROW(wizard->ConfirmAbandonRecovery(), EAbort);
    EXPECT_TRUE(wizard->RecoveryPending());
    answer = mrYes;
    wizard->ConfirmAbandonRecovery();
    EXPECT_FALSE(wizard->RecoveryPending());
}

// "Leaves" means that the step stays as it was: still visible, with the project that was open
// before.
TEST_F(Hooks, AProjectThatCannotBeOpenedLeavesTheDesignStep)
{
    Autosave();
    Open();
    ASSERT_TRUE(wizard->DesignStep()->isVisible());
    w.SaveProject("kaputt", w.kat, "Kaputt", 2, 1);
    // Only the page file is damaged, so the project can be chosen and the error comes during
    // loading.
    QFile::resize(w.Save() + "kaputt/01.xml", 12);
    // Stands in for the customer's choice in the load dialog: the name is filled in and true
    // confirms it.
    wizard->OnLoadController = [](TFrmPluginWizardLoadController &controller) {
        controller.ShowDialog = [](const auto &, auto &choice) {
            choice.ProjectName = QStringLiteral("kaputt");
            return true;
        };
    };
    wizard->OpenProject(false, false);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors.front(), QStringLiteral("Fehler beim Laden des Projekts."));
    EXPECT_TRUE(wizard->DesignStep()->isVisible());
    // Three pages are those of the restored project; the broken one was saved with other numbers,
    // so a half-finished change of project would show here.
    EXPECT_EQ(wizard->DesignStep()->CurrentProject()->PageLayouts.size(), 3u);
}

TEST_F(Hooks, SaveProjectFromTheDesignStepKeepsThePagesForTheNextOpening)
{
    Autosave();
    Open();
    TFraPluginKonfiguration &design = *wizard->DesignStep();
    ASSERT_TRUE(design.isVisible());
    // The customer takes the last page away, then saves under a name of his own.
    ASSERT_TRUE(design.DeleteTrailingPages(2));
    int asked = 0;
    TFraPluginKonfiguration::AskSaveName = [&](bool savedBefore, const QString &, QString &name, bool &asNew) {
        ++asked;
        // The project has been autosaved but never saved by the customer, and an autosave must not
        // count as a save.
        EXPECT_FALSE(savedBefore);
        name = QStringLiteral("Urlaub");
        asNew = false;
        return true;
    };
    Command("saveProject");
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    EXPECT_EQ(asked, 1);
    const QStringList saved = QDir(w.Save()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_EQ(saved.size(), 1);
    // The folder name is taken from the disk, as the save picks it. It is the id used for loading,
    // while "Urlaub" is kept separately as the name shown to the customer.
    const QString id = saved.front();
    EXPECT_EQ(design.CurrentProject()->SaveDirName, id);
    EXPECT_EQ(design.CurrentProject()->State, S::psUnchanged);
    EXPECT_TRUE(QFileInfo::exists(w.Save() + id + "/preview.jpg"));
    EXPECT_EQ(design.WorkingDefinition().Saved.SavedName, QStringLiteral("Urlaub"));

    // Cancelling the name question of a save-as saves nothing.
    TFraPluginKonfiguration::AskSaveName = [&](bool, const QString &, QString &, bool &) { return false; };
    // The manifest is compared before and after, so a cancelled save must leave the save folder as
    // it was.
    const QStringList before = WizardWork::Manifest(w.Save());
    Command("saveProject");
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_EQ(WizardWork::Manifest(w.Save()), before);

    // A new project, then the saved one opened again: its two pages are back.
    Command("newProject");
    // With no current project left, the wait further down cannot be satisfied by the old one.
    ASSERT_FALSE(design.CurrentProject());
    wizard->OnLoadController = [&](TFrmPluginWizardLoadController &controller) {
        controller.ShowDialog = [&](const auto &, auto &choice) {
            choice.ProjectName = id;
            return true;
        };
    };
    Command("loadProject");
    // Loading may go on after the command returns, so the test polls for up to 20 seconds. It
    // waits for the project and its two layouts together, since the project alone does not show
    // that the pages have arrived.
    ASSERT_TRUE(QTest::qWaitFor([&] { return design.CurrentProject() && design.LayoutCount() == 2; }, 20000))
        << errors.join('\n').toStdString();
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    EXPECT_EQ(design.WorkingDefinition().Saved.SaveId, id);
    EXPECT_EQ(design.CurrentProject()->PageLayouts.size(), 2u);
}

TEST_F(Hooks, ASaveThatFailsIsReportedAndLosesNothing)
{
    Autosave();
    Open();
    TFraPluginKonfiguration &design = *wizard->DesignStep();
    TFraPluginKonfiguration::AskSaveName = [&](bool, const QString &, QString &name, bool &) {
        name = QStringLiteral("Urlaub");
        return true;
    };
    // The card holding a picture of the project was pulled.
    const QString media = w.station.scratch() + QStringLiteral("/media");
    // Renaming the folder makes the pictures unreachable without destroying them, so the same
    // files can be put back for the second attempt.
    ASSERT_TRUE(QDir().rename(media, media + QStringLiteral(".weg")));
    const QStringList before = WizardWork::Manifest(w.Save());
    Command("saveProject");
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors.front(), QStringLiteral("Fehler beim Speichern des Projekts."));
    // A failed save must not leave a partly written project behind.
    EXPECT_EQ(WizardWork::Manifest(w.Save()), before);
    EXPECT_TRUE(design.isVisible());
    EXPECT_EQ(design.LayoutCount(), 3);
    EXPECT_FALSE(design.WorkingDefinition().Saved.IsSaved());
    // Had the state become unchanged, the unsaved work would pass for saved.
    EXPECT_NE(design.CurrentProject()->State, S::psUnchanged);

    // The card back: the same save goes through.
    ASSERT_TRUE(QDir().rename(media + QStringLiteral(".weg"), media));
    // The recorder adds to the list, so the first failure has to be cleared before the second
    // attempt is judged.
    errors.clear();
    Command("saveProject");
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    EXPECT_TRUE(design.WorkingDefinition().Saved.IsSaved());
    EXPECT_EQ(design.CurrentProject()->State, S::psUnchanged);
}

TEST_F(Hooks, AutofillProjectStartsTheDesignStepsAutofill)
{
    Autosave();
    Open();
    int runs = 0;
    // The counter takes the place of the real autofill, so this checks only that the command
    // reaches the service once. Its false result must not be reported as an error.
    wizard->DesignStep()->Services.Autofill = [&](TFraPluginKonfiguration &) {
        ++runs;
        return false;
    };
    Command("autofillProject");
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(errors.isEmpty());
}

// "Weiter" and "Zurück" on a set's part open its other part through the
// wizard: a part opened the first time is initialised, one opened before is
// switched to, and each switch is logged.
TEST_F(Hooks, SwitchingBetweenThePartsOfASetShowsAndLogsIt)
{
    product.Category = QStringLiteral("buch");
    Open();
    ASSERT_TRUE(questions.isEmpty()) << "nothing to restore";
    wizard->FraKategorieAuswahl->KategorieButtonClick(&w.buch);
    wizard->FraKategorieAuswahl->AuswahlClick();
    TFraPluginKonfiguration &design = *wizard->DesignStep();
    ASSERT_TRUE(design.isVisible()) << errors.join('\n').toStdString();
    ASSERT_EQ(design.CurrentProject()->Category, &w.u);
    // Counts the log entries for a switch to one part. The text must match the wizard's log
    // message exactly, or the count stays at zero.
    const auto switches = [](const QString &log, const char *to) {
        return log.count(QStringLiteral("Switching to ProduktKategorie %1 in ProduktKombination buch")
                             .arg(QString::fromLatin1(to)));
    };
    // Taken after the set has been opened, so entries written on the way there drop out of the
    // differences at the end.
    const QString logBefore = LogText();

    StatusTitles status;
    design.btnNextClick();
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    ASSERT_EQ(design.CurrentProject()->Category, &w.i);
    EXPECT_TRUE(status.seen.contains(QStringLiteral("Initialisieren"))) << status.seen.join(u',').toStdString();
    EXPECT_FALSE(status.seen.contains(QStringLiteral("Umschalten")));
    // The pages are read from the wizard's data, not from the design step, to show that the switch
    // handed them over to the part's own project.
    EXPECT_EQ(wizard->WizardData().GetProject(QStringLiteral("i"), false)->PageLayouts.size(),
              std::size_t(design.LayoutCount()))
        << "the inner pages reached their project";

    // Without this the title from the first switch would still be in the list and the check for
    // its absence would fail.
    status.seen.clear();
    design.btnPreviousClick();
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    ASSERT_EQ(design.CurrentProject()->Category, &w.u);
    EXPECT_TRUE(status.seen.contains(QStringLiteral("Umschalten"))) << status.seen.join(u',').toStdString();
    EXPECT_FALSE(status.seen.contains(QStringLiteral("Initialisieren")));

    status.seen.clear();
    design.btnNextClick();
    ASSERT_EQ(design.CurrentProject()->Category, &w.i);
    EXPECT_TRUE(status.seen.contains(QStringLiteral("Umschalten"))) << "the inner pages were opened before";
    EXPECT_FALSE(status.seen.contains(QStringLiteral("Initialisieren")));
    EXPECT_TRUE(design.isVisible());

    const QString log = LogText();
    // Next, previous, next makes two switches to "i" and one to "u". The first opening of "i" is
    // logged as a switch too, although its status window says "Initialisieren".
    EXPECT_EQ(switches(log, "i") - switches(logBefore, "i"), 2);
    EXPECT_EQ(switches(log, "u") - switches(logBefore, "u"), 1);
}

} // namespace pelvaro::test::wizardhooks_test
