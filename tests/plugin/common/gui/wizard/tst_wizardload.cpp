// Opening saved work in the wizard: a project, a combination, a combination
// with a part gone, a part inserted into the open combination, a failed insert
// that leaves the other part alone, a project generated from a template that
// leaves nothing behind in save/, page-count notes and the load report.

#include "wizardsupport.h"

#include "business/catalogue/uartikelrepository.h"
#include "business/catalogue_fixture.h"
#include "gui/umessagedlg.h"
#include "plugin/common/borders/uimageborder.h"
#include "plugin/common/engine/upluginerrorbox.h"
#include "plugin/common/engine/upluginwindows.h"
#include "plugin/common/gui/upluginwindows.h"
#include "plugin/common/borders/uimageborderrepository.h"
#include "plugin/common/gui/konfiguration/ufrapluginkonfiguration.h"
#include "plugin/common/model/upluginkatalogsettings.h"
#include "plugin/common/model/upluginprojektdefinition.h"
#include "plugin/common/model/upluginprojektpagelayout.h"
#include "plugin/common/projekt/upluginprojektexchange.h"
#include "plugin/common/projekt/upluginprojektloadmessage.h"
#include "plugin/common/projekt/upluginprojektpending.h"
#include "plugin/common/gui/wizard/ufrmpluginwizardloadcontroller.h"
#include "system/files/ufiletools.h"
#include "system/files/uziparchive.h"
#include "system/uplatform.h"
#include "system/uexception.h"
#include "system/uexceptionhandler.h"

#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QLabel>
#include <QFile>
#include <QFileInfo>
#include <functional>
#include <gtest/gtest.h>

namespace pelvaro::test::wizardload_test {

using Controller = TFrmPluginWizardLoadController;

// Stands in for the people at the station: message boxes, error reports, page notes and the load
// dialog are answered by lambdas that record what they were given. A test sets up saved work,
// calls Open and then reads the recorded members next to the wizard data.
struct Load : ::testing::Test
{
    void SetUp() override
    {
        // The plug-in's windows, as every product installs them.
        UsePluginWindows();
        // Agrees to whatever is asked: Yes where the box offers it, otherwise OK. A question put
        // during a load therefore takes its Yes branch, and its text can be checked in messages.
        SetMessageDlgHandler([this](const QString &text, TMsgDlgType, TMsgDlgButtons buttons) {
            messages << text;
            return static_cast<int>((buttons & mbYes) ? mrYes : mrOk);
        });
        // Text and kind are appended together, so entry n of kinds belongs to entry n of reports.
        SetErrorDialogShower([this](const QString &text, const std::exception *, int kind, bool) {
            reports << text;
            kinds << kind;
        });
        // The page counts given here, 3 for s1, 1 for u1, 4 for i1 and 6 for i2, are the numbers
        // the tests compare PageLayouts with. Changing one here breaks those expectations.
        w.SaveProject("s1", w.kat, "Urlaub", 3, 2);
        w.SaveProject("u1", w.u, "Reise - Umschlag", 1, 1);
        w.SaveProject("i1", w.i, "Reise - Inhalt", 4, 1);
        w.SaveProject("i2", w.i, "Feier - Inhalt", 6, 1);
        // a.env joins u1 and i1 to one combination. i2 stays outside it, so that it can serve as
        // the part to insert.
        w.WriteEnvironment("a.env", "Reise", "u1", "i1");
    }
    void TearDown() override
    {
        // The handlers installed in SetUp hold this fixture's address. They have to go before the
        // fixture does, or a message raised later would write into a destroyed object.
        SetMessageDlgHandler(nullptr);
        SetErrorDialogShower(nullptr);
        SetPluginWindows(nullptr);
    }
    // Runs a controller whose dialog answers with the project.
    bool Open(const QString &project, bool insert = false, const QString &templateId = QString())
    {
        // The controller lives for one call only, so whatever a test wants to know about it
        // afterwards has to be copied into the fixture.
        Controller controller(w.definition);
        controller.Insert = insert;
        // Takes the place of the dialog: it fills in the choice and returns true, as if the
        // customer had confirmed. The references it captures stay valid because the controller
        // ends with this call.
        controller.ShowDialog = [&](const Controller::TDialogSetup &setup, Controller::TDialogChoice &choice) {
            lastSetup = setup;
            choice.ProjectName = project;
            choice.TemplateId = templateId;
            return true;
        };
        // Caption and text are joined with a bar, so one string comparison covers both;
        // PageCountNotes expects "Hinweis zur Seitenanzahl|" at the start.
        controller.ShowNote = [this](const QString &caption, const QString &text) { notes << caption + u'|' + text; };
        bool opened = false;
        try {
            // Exceptions are passed on to the test, but the controller is gone by then. Its mode
            // and kept flag are therefore saved in the handler first, together with the text of
            // the exception chain for the failure output.
            opened = controller.Execute(w.Design(), *data);
        } catch (const std::exception &e) {
            failure = ExceptionChainText(e);
            mode = controller.LoadMode;
            kept = controller.DesignStepKept;
            throw;
        }
        // The same two values are saved after a load that returned, whether it opened something or
        // was refused.
        mode = controller.LoadMode;
        kept = controller.DesignStepKept;
        return opened;
    }
    // Has to stand before data: the initializer of data calls w.NewData(), and members are
    // destroyed in reverse order, so the wizard data goes before the work folders and categories
    // it was made from.
    WizardWork w;
    std::unique_ptr<TPluginKonfigurationWizardData> data{w.NewData()};
    QStringList messages, reports, notes;
    QList<int> kinds;
    Controller::TDialogSetup lastSetup;
    Controller::TLoadMode mode = Controller::lmSingle;
    bool kept = false;
    QString failure; // the chain of the last failed open
};

// Opens a single project and a combination through the same call and checks the load mode, the
// chosen category and the parts in order. For a.env the chosen category is the combination's own,
// buch, and not that of either part.
TEST_F(Load, OpensProjectsAndCombinationsWithTheirParts)
{
    struct Case
    {
        const char *name;
        Controller::TLoadMode mode;
        const char *chosen;
        QStringList saveDirs; // per project of the wizard data, in order
        std::vector<int> layouts;
    };
    const Case cases[] = {
        {"s1", Controller::lmSingle, "kat", {"s1"}, {3}},
        {"a.env", Controller::lmEnvironment, "buch", {"u1", "i1"}, {1, 4}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh wizard data for each case, so that the parts counted below come from this load and
        // not from the previous one.
        data = w.NewData();
        ASSERT_TRUE(Open(QString::fromLatin1(c.name)));
        EXPECT_EQ(mode, c.mode);
        ASSERT_TRUE(data->ChosenKategorie);
        EXPECT_EQ(data->ChosenKategorie->Id, QLatin1String(c.chosen));
        ASSERT_EQ(data->Projects.size(), c.saveDirs.size());
        for (size_t n = 0; n < data->Projects.size(); ++n) {
            const auto &project = *data->Projects[n];
            EXPECT_EQ(project.SaveDirName, c.saveDirs[static_cast<qsizetype>(n)]);
            EXPECT_EQ(static_cast<int>(project.PageLayouts.size()), c.layouts[n]);
            EXPECT_EQ(project.State, TPluginKonfigurationWizardProjectData::psUnchanged);
            EXPECT_FALSE(project.New);
            // The pictures were copied into the part's temp folder.
            EXPECT_FALSE(QDir(project.GetTempDir()).entryList({"*.jpg"}, QDir::Files).isEmpty());
        }
        // The design step shows the first part of a combination.
        ASSERT_TRUE(w.Design().CurrentProject());
        EXPECT_EQ(w.Design().CurrentProject(), data->Projects.front().get());
    }
}

TEST_F(Load, ACombinationWithAPartGoneOpensTheOtherAndStartsThatPartNew)
{
    // No project "weg" is saved by the fixture, so the first entry of this environment points at
    // nothing while i2 exists.
    w.WriteEnvironment("b.env", "Weg", "weg", "i2");
    // The result of Open is not looked at here; the point is that no exception comes out. If one
    // does, failure holds its chain and the check below ends the test.
    EXPECT_NO_THROW(Open("b.env")) << failure.toStdString();
    ASSERT_EQ(data->Projects.size(), 2u);
    ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
    // An empty SaveDirName marks the part as not coming from a saved project, whereas the
    // surviving part keeps the name i2 and its six pages.
    EXPECT_TRUE(data->Projects[0]->SaveDirName.isEmpty());
    EXPECT_EQ(data->Projects[1]->SaveDirName, QStringLiteral("i2"));
    EXPECT_EQ(data->Projects[1]->PageLayouts.size(), 6u);
    // The cover is the part of interest: started from its template.
    EXPECT_EQ(w.Design().CurrentProject(), data->Projects[0].get());
    EXPECT_FALSE(data->Projects[0]->PageLayouts.empty());
}

TEST_F(Load, InsertReplacesOnePartAndLeavesTheOtherAsItWas)
{
    ASSERT_TRUE(Open("a.env"));
    // Names the state of the cover's temp folder before the insert; comparing it afterwards shows
    // that loading the other part did not touch these files.
    const QStringList cover = WizardWork::Manifest(data->Projects[0]->GetTempDir());
    // The address is kept, not a copy: the insert must leave the same project object in place, and
    // an equal new one would fail the check below.
    const auto *coverProject = data->Projects[0].get();
    ASSERT_TRUE(Open("i2", true));
    EXPECT_EQ(mode, Controller::lmInsert);
    EXPECT_TRUE(lastSetup.InsertMode);
    EXPECT_EQ(data->ChosenKategorie->Id, QStringLiteral("buch"));
    EXPECT_EQ(data->Projects[0].get(), coverProject);
    EXPECT_EQ(data->Projects[0]->SaveDirName, QStringLiteral("u1"));
    EXPECT_EQ(WizardWork::Manifest(data->Projects[0]->GetTempDir()), cover);
    EXPECT_EQ(data->Projects[1]->SaveDirName, QStringLiteral("i2"));
    // An inserted part counts as new although its SaveDirName is i2. The same project opened
    // without insert has New false, as the first test checks for its parts.
    EXPECT_TRUE(data->Projects[1]->New);
    EXPECT_EQ(data->Projects[1]->PageLayouts.size(), 6u);
    EXPECT_EQ(w.Design().CurrentProject(), data->Projects[1].get());
}

// Tries two inserts that fail with different results for the part being replaced. In both the
// cover, its temp folder, the chosen category and the save folder have to come out unchanged.
TEST_F(Load, AFailedInsertLeavesTheOtherPartItsDataAndFolders)
{
    // A damaged page file, and a project whose template is gone.
    w.SaveProject("i3", w.i, "Kaputt - Inhalt", 2, 1);
    QFile page(w.Save() + "i3/02.xml");
    ASSERT_TRUE(page.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The elements are left open, so the second page of i3 is not well-formed XML, while its first
    // page is still intact.
    page.write("<pagelayout id=\"L1\"><areas>");
    page.close();
    w.SaveProject("i4", w.i, "Alt - Inhalt", 2, 1);
    {
        auto definition = std::make_unique<TPluginProjektDefinition>();
        definition->Load(w.Save() + "i4", false);
        // Gives the saved definition the id of a template that does not exist and writes it back
        // into the same folder. The pages of i4 stay readable; what fails is finding its template.
        definition->Id = QStringLiteral("verschwunden");
        definition->SaveToDirectory(w.Save() + "i4", false);
    }
    struct Case
    {
        const char *project;
        // With i3 the part still has i1 and its 4 pages after the failure. With i4 it has lost its
        // saved name and is the project shown in the design step.
        bool partStartedNew; // else the part keeps what it had
    };
    for (const Case &c : {Case{"i3", false}, Case{"i4", true}}) {
        SCOPED_TRACE(c.project);
        data = w.NewData();
        ASSERT_TRUE(Open("a.env"));
        // Both manifests are taken after a.env is open, so the changes made by opening it are not
        // counted against the failed insert.
        const QStringList save = WizardWork::Manifest(w.Save());
        const QStringList cover = WizardWork::Manifest(data->Projects[0]->GetTempDir());
        EXPECT_THROW(Open(QString::fromLatin1(c.project), true), ApplicationException);
        EXPECT_TRUE(kept);
        EXPECT_EQ(data->ChosenKategorie->Id, QStringLiteral("buch"));
        EXPECT_EQ(data->Projects[0]->SaveDirName, QStringLiteral("u1"));
        EXPECT_EQ(data->Projects[0]->PageLayouts.size(), 1u);
        EXPECT_EQ(WizardWork::Manifest(data->Projects[0]->GetTempDir()), cover);
        EXPECT_EQ(WizardWork::Manifest(w.Save()), save);
        if (c.partStartedNew) {
            EXPECT_TRUE(data->Projects[1]->SaveDirName.isEmpty());
            EXPECT_EQ(w.Design().CurrentProject(), data->Projects[1].get());
        } else {
            EXPECT_EQ(data->Projects[1]->SaveDirName, QStringLiteral("i1"));
            EXPECT_EQ(data->Projects[1]->PageLayouts.size(), 4u);
        }
    }
}

TEST_F(Load, ADamagedProjectIsRefusedBeforeTheOpenOneIsClosed)
{
    ASSERT_TRUE(Open("s1"));
    w.SaveProject("s2", w.kat, "Kaputt", 2, 1);
    // Cuts the first page file down to 20 bytes, which leaves no complete page to read.
    QFile::resize(w.Save() + "s2/01.xml", 20);
    // Taken while s1 is open, so it includes the temp files of s1. If the refused load had cleared
    // them or left some of s2 behind, the comparison at the end would differ.
    const QStringList temp = WizardWork::Manifest(w.Temp());
    EXPECT_THROW(Open("s2"), ApplicationException);
    EXPECT_TRUE(kept);
    EXPECT_EQ(data->Projects.front()->SaveDirName, QStringLiteral("s1"));
    EXPECT_EQ(WizardWork::Manifest(w.Temp()), temp);
}

TEST_F(Load, APartAloneCannotBeOpenedOutsideItsCombination)
{
    // This is a refusal and not an error: Open returns false without throwing, one message is
    // shown, and the wizard data stays without projects.
    EXPECT_FALSE(Open("i1"));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages.front(), QStringLiteral("Das Projekt kann nicht ausserhalb einer Produktkombination geöffnet "
                                               "werden.\r\nBitte legen Sie zuerst ein neues Projekt an."));
    EXPECT_TRUE(data->Projects.empty());
}

TEST_F(Load, ATemplateProjectOpensNewAndLeavesNothingInTheSaveFolder)
{
    // One package is made from the single project s1, the other from the combination a.env, so
    // both ways of opening a template are run.
    w.MakeTemplatePackage("vorlage1", "s1", false);
    w.MakeTemplatePackage("vorlage2", "a.env", true);
    struct Case
    {
        const char *templateId;
        const char *chosen;
        size_t projects;
    };
    for (const Case &c : {Case{"vorlage1", "kat", 1}, Case{"vorlage2", "buch", 2}}) {
        SCOPED_TRACE(c.templateId);
        data = w.NewData();
        // Taken after the packages were made and again for each case, so a difference can come
        // only from the opening itself.
        const QStringList save = WizardWork::Manifest(w.Save());
        ASSERT_TRUE(Open(QString(), false, QString::fromLatin1(c.templateId)));
        EXPECT_EQ(WizardWork::Manifest(w.Save()), save);
        EXPECT_EQ(data->ChosenKategorie->Id, QLatin1String(c.chosen));
        ASSERT_EQ(data->Projects.size(), c.projects);
        for (const auto &project : data->Projects) {
            EXPECT_TRUE(project->New);
            EXPECT_TRUE(project->SaveDirName.isEmpty());
            // The parts must not pass for saved work: neither the folder name nor the Saved entry
            // of the definition may point to a project, and further down the environment name and
            // description have to be empty too.
            EXPECT_FALSE(project->Definition().Saved.IsSaved());
            EXPECT_FALSE(project->PageLayouts.empty());
        }
        EXPECT_TRUE(data->EnvironmentFilename.isEmpty());
        EXPECT_TRUE(data->EnvironmentDescription.isEmpty());
        // The design step shows the template's pages, not a fresh project.
        EXPECT_EQ(w.Design().CurrentProject()->PageLayouts.size(), data->Projects.front()->PageLayouts.size());
    }
}

TEST_F(Load, ATemplateNeverTakesOrRemovesACustomersProject)
{
    // The import's new ids come from the clock (a second a reading here), and
    // the customer has projects under the ids of the next 8 seconds: the
    // template's projects pass them over and go again after the load.
    w.MakeTemplatePackage("vorlage3", "s1", false);
    w.MakeTemplatePackage("vorlage4", "a.env", true);
    const QDateTime start(QDate(2026, 12, 15), QTime(1, 2, 3));
    // Occupies the ids 20261215010203 to 20261215010210, one for each second from the start time.
    for (int second = 0; second < 8; ++second)
        w.SaveProject(start.addSecs(second).toString("yyyyMMddHHmmss"), w.kat, "Meins", 1, 0);
    const QStringList save = WizardWork::Manifest(w.Save());
    for (const char *templateId : {"vorlage3", "vorlage4"}) {
        SCOPED_TRACE(templateId);
        int readings = 0;
        // The first reading gives the start time itself and each further one a second more. The
        // count begins again at 0 for each template, so both run into the same occupied ids.
        Services::SetClock([&] { return start.addSecs(readings++); });
        // Waiting does nothing here, because time moves on with the readings and not with the
        // sleeping.
        Services::SetSleeper([](int) {});
        data = w.NewData();
        // An EXPECT and not an ASSERT, so that a false result still reaches the lines below that
        // take the clock away. The clock refers to the local readings and must not outlive this
        // round.
        EXPECT_TRUE(Open(QString(), false, QString::fromLatin1(templateId))) << failure.toStdString();
        Services::SetClock(nullptr);
        Services::SetSleeper(nullptr);
        EXPECT_EQ(WizardWork::Manifest(w.Save()), save);
        for (const auto &project : data->Projects)
            EXPECT_FALSE(project->PageLayouts.empty());
    }
}

// A name the template's part took is taken in the save folder while the
// template opens (a save in between, here one a clock reading): the template
// opens all the same, and what stood there survives the next start's clean-up.
TEST_F(Load, ATemplateWhosePartsNameIsTakenMeanwhileLeavesWhatStandsThere)
{
    w.MakeTemplatePackage("vorlage5", "a.env", true);
    const QStringList before = QDir(w.Save()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    const QDateTime start(QDate(2026, 12, 15), QTime(1, 2, 3));
    QStringList taken;
    // Each reading first occupies the folder named by the reading before it. Reading 1 returns
    // 01:02:03 and creates nothing; reading 2 creates 20261215010203 with a file in it and returns
    // 01:02:04.
    Services::SetClock([&] {
        // The id the last reading gave is taken from now on.
        if (!taken.isEmpty()) {
            QDir().mkpath(taken.back());
            QFile mine(taken.back() + "/meins.txt");
            EXPECT_TRUE(mine.open(QIODevice::WriteOnly));
        }
        // The list grows by one path per reading, so its size doubles as the number of seconds
        // passed.
        const QDateTime now = start.addSecs(taken.size());
        taken << w.Save() + now.toString("yyyyMMddHHmmss");
        return now;
    });
    Services::SetSleeper([](int) {});
    data = w.NewData();
    EXPECT_TRUE(Open(QString(), false, QStringLiteral("vorlage5"))) << failure.toStdString();
    Services::SetClock(nullptr);
    Services::SetSleeper(nullptr);
    // The path of the last reading was noted, but no further reading came to create its folder, so
    // it is not among those expected to exist.
    taken.removeLast();
    // At least two readings are needed for a folder to have been taken. Without one the checks
    // below would pass without testing anything.
    ASSERT_FALSE(taken.isEmpty());
    // Plays the clean-up of the next start. It must remove what the template left pending and
    // spare the folders that now hold meins.txt.
    TPluginProjektPendingFolders::CleanUp(w.Save());
    QStringList expected = before;
    for (const QString &folder : taken) {
        EXPECT_TRUE(QFileInfo::exists(folder + "/meins.txt")) << folder.toStdString();
        expected << QFileInfo(folder).fileName();
    }
    // The new names were appended at the end, whereas the listing compared with is ordered by
    // name.
    expected.sort();
    // Nothing of the template is left beside them.
    EXPECT_EQ(QDir(w.Save()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name), expected);
    for (const auto &project : data->Projects)
        EXPECT_FALSE(project->PageLayouts.empty());
}

TEST_F(Load, PageCountNotes)
{
    // The catalogue supplies the name "Fotobuch" that the notes quote. It is set in a shared
    // instance, which is why the end of the test puts an empty one there.
    TArtikelRepository::Instance().SetKatalog(*test::FixtureKatalog());
    TPluginProdukt small, large;
    small.Category = large.Category = QStringLiteral("kat");
    small.ArtikelNr = QStringLiteral("110");
    small.Pages = 4;
    large.ArtikelNr = QStringLiteral("111");
    large.Pages = 8;
    small.PageFilling = large.PageFilling = true;
    // The definition now refers to two local variables, so the list has to be cleared before they
    // go out of scope at the end of the test.
    w.definition.Products = {&small, &large};
    TPluginProjektDefinition definition;
    data->ChosenKategorie = &w.kat;
    Controller controller(w.definition);
    struct Case
    {
        int layouts;
        QString text;
    };
    // With products of 4 and 8 pages, those two counts give no text. 1 is below the smallest, 10
    // is above the largest, and 6 lies between them without matching either, which gives the note
    // that lists the possible counts.
    const Case cases[] = {
        {4, QString()},
        {8, QString()},
        {1, "Das eingefügte Projekt hat nur 1 Seiten.\r\nFür das Produkt \"Fotobuch\" sind aber mind. 4 Seiten "
            "erforderlich.\r\nBitte passen Sie die Seitenanzahl im Menü \"Seiten\" an."},
        {10, "Das eingefügte Projekt hat 10 Seiten.\r\nFür das Produkt \"Fotobuch\" sind aber max. 8 Seiten "
             "möglich.\r\nBitte passen Sie die Seitenanzahl im Menü \"Seiten\" an."},
        {6, "Das eingefügte Projekt hat 6 Seiten.\r\nFür das Produkt \"Fotobuch\" sind nur die Seiten 4,8 "
            "möglich.\r\nBitte passen Sie die Seitenanzahl im Menü \"Seiten\" an."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.layouts);
        EXPECT_EQ(controller.SeitenanzahlText(*data, definition, w.kat, c.layouts), c.text);
    }
    // Opening a project of three pages shows the note and opens it all the same.
    data = w.NewData();
    // s1 has 3 pages, one less than the smallest product, so the note has to appear, yet Open
    // still returns true.
    ASSERT_TRUE(Open("s1"));
    ASSERT_EQ(notes.size(), 1);
    EXPECT_TRUE(notes.front().startsWith("Hinweis zur Seitenanzahl|Das eingefügte Projekt hat nur 3 Seiten."));
    w.definition.Products.clear();
    TArtikelRepository::Instance().SetKatalog(TArtikelKatalog());
}

TEST_F(Load, TheLoadReportListsEveryMessageUnderItsHeader)
{
    std::vector<std::unique_ptr<TPluginProjektLoadMessage>> list;
    // Pages are counted from 0 here and from 1 in the report: page 2 becomes "Seite 3" in the
    // expected text.
    const auto add = [&list](std::uint8_t type, const char *file, int page) {
        auto m = std::make_unique<TPluginProjektLoadMessage>();
        m->MessageType = type;
        m->FileName = QString::fromUtf8(file);
        m->Page = page;
        list.push_back(std::move(m));
    };
    // The percent sign in the name must come through unchanged when the text is put together, and
    // of the path with its backslashes only the file name may appear.
    add(TPluginProjektLoadMessage::mtImageMissing, "save\\20260101\\100%.jpg", 2);
    add(TPluginProjektLoadMessage::mtTextAreaInvalid, "", 3);
    add(TPluginProjektLoadMessage::mtBorderMissing, "", 5);
    Controller controller(w.definition);
    EXPECT_EQ(controller.LoadMessagesText("Fotobuch", list),
              "Es sind 3 Fehler beim Laden im Fotobuch aufgetreten.\r\nBitte kontrollieren Sie die Seiten bevor Sie die "
              "Bestellung durchführen.\r\n\r\n"
              "Die Datei 100%.jpg auf Seite 3 wurde nicht gefunden und wird daher ausgelassen.\r\n\r\n"
              "Ein Textbereich auf Seite 4 hat eine unzulässige Größe und wird gelöscht.\r\n\r\n"
              "Mindestens ein Rahmen auf Seite 6 ist nicht mehr verfügbar.\r\n\r\n");
    // Shown as a warning, not recorded as the plug-in's last error.
    controller.HandleLoadMessages("Fotobuch", list);
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(kinds.front(), 1);
    EXPECT_TRUE(TPluginApplicationSettings::Instance().LastExceptionMessage.isEmpty());
    // The three messages before were reported without an exception, so the one expected now is due
    // to the added message of type 9.
    add(9, "", 1);
    EXPECT_THROW(controller.HandleLoadMessages("Fotobuch", list), ApplicationException);
}

TEST_F(Load, AProjectWithAMissingPictureOpensWithItsReport)
{
    // The first picture of s1's first page is gone.
    QStringList pictures = QDir(w.Save() + "s1").entryList({"bild*.jpg"}, QDir::Files, QDir::Name);
    ASSERT_FALSE(pictures.isEmpty());
    ASSERT_TRUE(QFile::remove(w.Save() + "s1/" + pictures.front()));
    ASSERT_TRUE(Open("s1"));
    // The missing picture does not stop the load: Open returns true, and one report names the
    // file.
    ASSERT_EQ(reports.size(), 1);
    EXPECT_TRUE(reports.front().startsWith("Es sind 1 Fehler beim Laden im Fotobuch aufgetreten."));
    EXPECT_TRUE(reports.front().contains(pictures.front()));
}

// The report of a load comes while the load still blocks input: its box takes
// a tap all the same, and it is the station's touch box.
TEST_F(Load, TheLoadReportBoxOfAMissingPictureIsAnsweredByATap)
{
    QStringList pictures = QDir(w.Save() + "s1").entryList({"bild*.jpg"}, QDir::Files, QDir::Name);
    ASSERT_FALSE(pictures.isEmpty());
    ASSERT_TRUE(QFile::remove(w.Save() + "s1/" + pictures.front()));
    // Takes out the recording handlers of the fixture, which would answer at once, so that the
    // plug-in's real box comes up.
    SetMessageDlgHandler(nullptr);
    InstallPluginErrorDialog();
    QString shown;
    bool tapped = false, forced = false;
    int attempts = 0;
    QTimer tapper;
    // Open does not return while the box is up, so the answer has to come from a timer that keeps
    // firing in the box's own event loop. Ticks before the box appears find no such window and do
    // nothing.
    QObject::connect(&tapper, &QTimer::timeout, [&] {
        auto *box = qobject_cast<TKioskMessageDlg *>(QApplication::activeModalWidget());
        if (!box)
            return;
        QPushButton *ok = box->Button(mbOK);
        // A failing ASSERT leaves only this lambda, not the test; the next tick then tries again.
        ASSERT_NE(ok, nullptr);
        shown = box->lblText->text();
        // Escalates one step per tick while the box stays open: touch, then mouse, then the Return
        // key, then closing it by force. If the tap works, no further tick finds the box and the
        // count stays at 1.
        if (++attempts == 1) {
            // Checked while the box is open, because the case of interest is a tap that gets
            // through although input is blocked for the rest.
            EXPECT_TRUE(TPluginApplicationSettings::Instance().IsUserInputBlocked());
            QPointingDevice *screen = QTest::createTouchDevice();
            // The touch goes to the window of the box, so the centre of the button is converted to
            // the coordinates of the box first.
            QTest::touchEvent(box->windowHandle(), screen).press(0, ok->mapTo(box, ok->rect().center()), box->windowHandle());
            QTest::touchEvent(box->windowHandle(), screen).release(0, ok->mapTo(box, ok->rect().center()), box->windowHandle());
            tapped = true;
        } else if (attempts == 2) {
            QTest::mouseClick(ok, Qt::LeftButton);
        } else if (attempts == 3) {
            QTest::keyClick(box, Qt::Key_Return);
        } else {
            forced = true; // nothing reached the box: close it so the test ends
            box->done(mrOk);
        }
    });
    // Has to run before Open is called, since nothing after that call is reached until the box has
    // been answered.
    tapper.start(50);
    ASSERT_TRUE(Open("s1"));
    tapper.stop();
    SetErrorDialogShower(nullptr);
    EXPECT_TRUE(tapped);
    EXPECT_FALSE(forced) << "the report box took no input";
    // A higher count means the box was closed by one of the fallbacks, so the test fails even
    // though Open came back.
    EXPECT_EQ(attempts, 1) << "the tap did not answer the box";
    EXPECT_TRUE(shown.startsWith("Es sind 1 Fehler beim Laden im Fotobuch aufgetreten."));
    EXPECT_FALSE(TPluginApplicationSettings::Instance().IsUserInputBlocked());
}

TEST_F(Load, TemplatesInstalledOrDeletedInTheDialogBringOrTakeTheirBorders)
{
    // A package with two borders, one of them in a second package too (the
    // first in name order wins); installed or deleted while the dialog is open.
    const QString templates = TPluginApplicationSettings::Instance().GetProjectTemplateDirectory();
    // Builds a package as the dialog would leave it on disk: a folder per border and a config.zip
    // whose config.xml lists the ids.
    auto install = [&](const QString &package, const QStringList &ids) {
        QByteArray xml = "<x><borders>";
        for (const QString &id : ids) {
            QDir().mkpath(templates + package + "/borders/" + id);
            xml += QStringLiteral("<border id=\"%1\" title=\"%1\"/>").arg(id).toUtf8();
        }
        xml += "</borders></x>";
        WriteZipEntry(templates + package + "/borders/config.zip", "config.xml", xml, kEngineSettingsPassword, false);
    };
    // Looks only at ids beginning with "Thema", so other borders in the catalogue do not disturb
    // the comparison. The path relative to the template folder shows which package a border was
    // taken from.
    auto themeBorders = [&] {
        QStringList found;
        for (const auto &border : TImageBorderRepository::Instance().GetBorders(true))
            if (border->Id.startsWith("Thema"))
                found << QDir(templates).relativeFilePath(border->GetPath());
        found.sort();
        return found;
    };
    struct Step
    {
        std::function<void()> change;
        // What the dialog reports, not what happened on disk. The third step removes paketB but
        // reports no change.
        bool changed;
        QStringList borders;
    };
    // The steps build on one another and must run in this order. ThemaHolz stays with paketA after
    // paketB brings its own; ThemaEis is still listed after its folder is gone, until the last
    // step reports a change and the list becomes empty.
    const Step steps[] = {
        {[&] { install("paketA", {"ThemaGold", "ThemaHolz"}); }, true,
         {"paketA/borders/ThemaGold", "paketA/borders/ThemaHolz"}},
        {[&] { install("paketB", {"ThemaHolz", "ThemaEis"}); }, true,
         {"paketA/borders/ThemaGold", "paketA/borders/ThemaHolz", "paketB/borders/ThemaEis"}},
        // nothing changed in the dialog: the catalogue is left as it is
        {[&] { QDir(templates + "paketB").removeRecursively(); }, false,
         {"paketA/borders/ThemaGold", "paketA/borders/ThemaHolz", "paketB/borders/ThemaEis"}},
        {[&] { QDir(templates + "paketA").removeRecursively(); }, true, {}},
    };
    for (size_t n = 0; n < std::size(steps); ++n) {
        SCOPED_TRACE(n);
        Controller controller(w.definition);
        controller.ShowDialog = [&](const Controller::TDialogSetup &, Controller::TDialogChoice &choice) {
            steps[n].change();
            choice.TemplatesChanged = steps[n].changed;
            return false; // the customer closes the dialog
        };
        // Execute returns false because the dialog was closed without a choice, yet the borders
        // must already follow the reported change.
        EXPECT_FALSE(controller.Execute(w.Design(), *data));
        EXPECT_EQ(themeBorders(), steps[n].borders);
    }
}

} // namespace pelvaro::test::wizardload_test
