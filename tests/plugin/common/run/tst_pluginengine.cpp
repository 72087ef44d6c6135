// One run of the engine with a scripted wizard: the order lines it makes, the
// clean-up and the three-minute rule, the progress in the caption, the hooks.

#include "plugin/common/engine/pluginenginesupport.h"
#include "plugin/common/engine/scriptedwizard.h"

#include "business/catalogue/uartikel.h"
#include "business/settings/upluginsusersettings.h"
#include "business/settings/uusersettings.h"
#include "plugin/common/engine/upluginapplicationsettings.h"
#include "plugin/common/model/upluginkatalogsettings.h"
#include "plugin/common/model/upluginproduktkategorie.h"
#include "plugin/common/model/upluginprojektdefinition.h"
#include "plugin/common/model/upluginprojektpagelayout.h"
#include "plugin/common/position/upluginauftragposition.h"
#include "plugin/common/run/upluginengine.h"
#include "system/uplatform.h"
#include "system/uexception.h"

#include <QCloseEvent>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <gtest/gtest.h>

namespace tst_pluginengine {

using namespace pelvaro;
using namespace pelvaro::test;

// Drives Execute from start to end against demo data and checks what is left behind: the lines,
// the folders below temp, the stored settings and the order in which the wizard was used. The
// fixture puts its own members in place of the clock and the tick source, so a test moves time by
// changing now or tick. A wizard factory has to be set before Execute; the script then runs inside
// it, fills the wizard data and returns whether the customer finished. The last tests stop the
// engine from outside or use a wizard that keeps its autosave.
class TestRoot : public TPluginApplicationSettings
{
    friend class TApplicationSettings;
};

struct EngineTest : ::testing::Test
{
    // The order counts: the demo data is there before the settings root is made, the root supplies
    // temp, and making KAL/autosave also makes KAL, without which the preview could not be
    // created. Names are joined to temp without a separator, so temp has to end in one.
    void SetUp() override
    {
        station.putDemo();
        TApplicationSettings::CreateInstance<TestRoot>();
        temp = TPluginApplicationSettings::Instance().GetTempDirectory();
        QDir().mkpath(temp + QStringLiteral("KAL/autosave"));
        QDir().mkpath(temp + QStringLiteral("autosave"));
        preview = temp + QStringLiteral("KAL/preview.jpg");
        QFile(preview).open(QIODevice::WriteOnly);
        main.Number = QStringLiteral("4711");
        main.Name = QStringLiteral("Fotobuch");
        page.Number = QStringLiteral("12");
        category.Id = QStringLiteral("KAL");
        // Both lambdas read the members at each call, so a script can move the time while Execute
        // is running.
        Services::SetClock([this] { return now; });
        TPluginEngine::SetTickSource([this] { return tick; });
    }
    // The two sources outlive the fixture but point into it; left set, they would read a destroyed
    // object in a later test.
    void TearDown() override
    {
        Services::SetClock(nullptr);
        TPluginEngine::SetTickSource(nullptr);
    }

    // A finished wizard: one project with pages, article, price and print files.
    ScriptedWizard::Script Finish(int printFiles, bool withPageArtikel, int layouts = 3, bool doubleSided = false)
    {
        // The arguments are copied, so the script can run after Finish has returned. The members
        // are read through this when it runs, and the articles and the category are handed on by
        // address, so the fixture has to outlive the run.
        return [=, this](ScriptedWizard &w) {
            TPluginKonfigurationWizardData &data = w.WizardData();
            auto *project = data.AddProject(&category);
            project->PreviewFilename = preview;
            if (doubleSided)
                project->Definition().Sided = TPluginProjektPageLayoutSideMode::smDouble;
            for (int i = 0; i < layouts; ++i)
                project->PageLayouts.push_back(std::make_unique<TPluginProjektPageLayout>());
            data.MainArtikel = &main;
            data.PageArtikel = withPageArtikel ? &page : nullptr;
            data.Anzahl = 2;
            // 3.125 has an exact binary form, so the price can be compared with EXPECT_EQ and
            // needs no tolerance.
            data.Preis = 3.125;
            data.Bezeichnung = QStringLiteral("Fotobuch A4");
            // Only paths are entered, print0.jpg, print1.jpg and so on; no such files are made
            // here.
            for (int i = 0; i < printFiles; ++i)
                data.PrintFiles << temp + QStringLiteral("print%1.jpg").arg(i);
            return true;
        };
    }

    PluginTestStation station;
    QString temp;
    QString preview;
    TArtikel main;
    TArtikel page;
    TPluginProduktKategorie category;
    QDateTime now{QDate(2026, 12, 14), QTime(12, 0, 0)};
    std::int64_t tick = 3000000123LL; // beyond 31 bits: a negative id
};

// Two ways to end without lines: the customer cancels, or finishes while PrintFiles is still
// empty, as this script adds nothing. Neither is an error, and both go through the same clean-up.
TEST_F(EngineTest, CancelledOrWithoutPrintFilesAddsNothingButCleansUp)
{
    for (bool finished : {false, true}) {
        SCOPED_TRACE(finished);
        // The first round's clean-up took this folder away, so the second needs it again.
        QDir().mkpath(temp + QStringLiteral("KAL/autosave"));
        QStringList journal;
        ScriptedWizardFactory factory([finished](ScriptedWizard &) { return finished; }, &journal);
        TPluginEngine engine;
        engine.BrowseDrive = u'E';
        engine.BrowseDir = QStringLiteral("/media/card");
        TPluginAuftragPositionList lines;
        engine.Execute(lines);
        EXPECT_TRUE(lines.empty());
        // Drive and folder have to reach the wizard before it is initialised, and it has to be
        // freed before Execute returns.
        EXPECT_EQ(journal, (QStringList{"created", "drive=E", "dir=/media/card", "initialize", "show", "freed"}));
        EXPECT_FALSE(QDir(temp + QStringLiteral("KAL/autosave")).exists());
        EXPECT_FALSE(QDir(temp + QStringLiteral("autosave")).exists());
        EXPECT_TRUE(QFile::exists(preview));
        EXPECT_EQ(engine.Wizard(), nullptr);
    }
}

// A template update cut off in the last run (between its renames, and after
// the new catalogue was in) is set right when the next run starts.
TEST_F(EngineTest, ARunStartsBySettingRightACutOffTemplateUpdate)
{
    const QString templates = TPluginApplicationSettings::Instance().GetProjectTemplateDirectory();
    // Names may contain a folder, so the parent is made first. A failed ASSERT_TRUE leaves only
    // this lambda, not the test.
    const auto write = [&](const QString &name, const QByteArray &bytes) {
        QDir().mkpath(QFileInfo(templates + name).path());
        QFile file(templates + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    // The state between the renames: the old template already has its .bak name, the new one still
    // waits in .staging, and there is no winter folder. The backup has to win, so version 1.0
    // comes back and not 1.1.
    write("winter.bak/version.txt", "1.0\n");
    write(".staging/winter/version.txt", "1.1\n");
    write("template.zip", "zip");
    // Here the new catalogue already has its final name, so it stays and the backup goes.
    write("config.zip", "neu");
    write("config.zip.bak", "alt");
    ScriptedWizardFactory factory([](ScriptedWizard &) { return false; }, nullptr);
    TPluginEngine engine;
    TPluginAuftragPositionList lines;
    engine.Execute(lines);
    // Hidden entries are listed too, else a leftover .staging could go unnoticed. The exact list
    // also proves that template.zip and both backups are gone.
    EXPECT_EQ(QDir(templates).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
              (QStringList{"config.zip", "winter"}));
    QFile version(templates + "winter/version.txt");
    ASSERT_TRUE(version.open(QIODevice::ReadOnly));
    EXPECT_EQ(version.readAll(), "1.0\n");
    QFile catalogue(templates + "config.zip");
    ASSERT_TRUE(catalogue.open(QIODevice::ReadOnly));
    EXPECT_EQ(catalogue.readAll(), "neu");
}

// One line comes out per print file. The first is the head with price, id and page count; the
// others point to it through ParentId and cost 0, so the lines together hold the price once.
TEST_F(EngineTest, LinesOfAFinishedRun)
{
    struct Case
    {
        // The page count is 0 without a page article, whatever the layouts. With one, 3
        // single-sided layouts give 3 pages, and 13 double-sided ones give (13 - 1) * 2 = 24.
        int printFiles;
        bool pageArtikel;
        int layouts;
        bool doubleSided;
        int pageCount; // of the main line
    } cases[] = {
        {1, false, 3, false, 0},
        {3, true, 3, false, 3},
        {3, false, 3, false, 0},
        {1, true, 13, true, 24},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.printFiles * 100 + c.layouts);
        ScriptedWizardFactory factory(Finish(c.printFiles, c.pageArtikel, c.layouts, c.doubleSided));
        TPluginEngine engine;
        TPluginAuftragPositionList lines;
        engine.Execute(lines);
        ASSERT_EQ(lines.size(), static_cast<size_t>(c.printFiles));
        const TPluginAuftragPosition &head = *lines[0];
        EXPECT_EQ(head.GetArtikel(), QStringLiteral("4711 Fotobuch A4"));
        EXPECT_EQ(head.GetAnzahl(), 2);
        EXPECT_EQ(head.GetPreis(), 3.125);
        EXPECT_EQ(head.GetFilename(), temp + QStringLiteral("print0.jpg"));
        EXPECT_EQ(head.GetFilenameThumbnail(), preview);
        // The id is the tick cut to 32 bits: 3000000123 - 4294967296 = -1294967173. A negative id
        // is therefore valid, and only 0 stands for no id or no parent.
        EXPECT_EQ(head.GetPositionId(), static_cast<std::int32_t>(3000000123U));
        EXPECT_LT(head.GetPositionId(), 0);
        EXPECT_EQ(head.GetParentId(), 0);
        EXPECT_EQ(head.GetArtikelSeitePositionCnt(), c.pageCount);
        for (size_t i = 1; i < lines.size(); ++i) {
            const TPluginAuftragPosition &child = *lines[i];
            // Further files go under the page article where there is one, else under the main
            // article's number; description and amount are the head's either way.
            EXPECT_EQ(child.GetArtikelNr(), c.pageArtikel ? QStringLiteral("12") : QStringLiteral("4711"));
            EXPECT_EQ(child.GetBezeichnung(), QStringLiteral("Fotobuch A4"));
            EXPECT_EQ(child.GetAnzahl(), 2);
            EXPECT_EQ(child.GetPreis(), 0.0);
            EXPECT_EQ(child.GetPositionId(), 0);
            EXPECT_EQ(child.GetParentId(), head.GetPositionId());
            EXPECT_EQ(child.GetFilename(), temp + QStringLiteral("print%1.jpg").arg(i));
            EXPECT_EQ(child.GetFilenameThumbnail(), preview);
        }
    }
}

TEST_F(EngineTest, ACombinationCountsThePagesOfItsLargestPart)
{
    TPluginProduktKategorie inner;
    inner.Id = QStringLiteral("INNER");
    // Finish sets articles, price and files and adds the cover as the first project. Its result is
    // dropped, since the outer script answers for the whole run.
    ScriptedWizardFactory factory([&](ScriptedWizard &w) {
        Finish(2, true, 2)(w); // the cover: two layouts
        auto *part = w.WizardData().AddProject(&inner);
        // 15 double-sided layouts make (15 - 1) * 2 = 28 pages, the cover's two single-sided ones
        // make 2. The larger count is taken; a sum would give 30.
        part->Definition().Sided = TPluginProjektPageLayoutSideMode::smDouble;
        for (int i = 0; i < 15; ++i)
            part->PageLayouts.push_back(std::make_unique<TPluginProjektPageLayout>());
        return true;
    });
    TPluginEngine engine;
    TPluginAuftragPositionList lines;
    engine.Execute(lines);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]->GetArtikelSeitePositionCnt(), 28); // the cover's two pages are not the book's
}

// A book of a cover and inner pages shows its cover in the cart: the first
// part's picture, else the next part's that has one.
TEST_F(EngineTest, TheCartPictureIsTheFirstPartsPreview)
{
    TPluginProduktKategorie inner;
    inner.Id = QStringLiteral("INNER");
    const QString innerPreview = temp + QStringLiteral("INNER/preview.jpg");
    QDir().mkpath(temp + QStringLiteral("INNER"));
    QFile(innerPreview).open(QIODevice::WriteOnly);
    // The order matters, as the cover's file is removed in the second round and not made again.
    // The cover's PreviewFilename still names it then, so the choice depends on the file being
    // there and not on the name being set.
    for (bool coverPicture : {true, false}) {
        SCOPED_TRACE(coverPicture);
        if (!coverPicture)
            QFile::remove(preview);
        ScriptedWizardFactory factory([&](ScriptedWizard &w) {
            Finish(2, true, 2)(w); // the cover
            auto *part = w.WizardData().AddProject(&inner);
            part->PreviewFilename = innerPreview;
            for (int i = 0; i < 3; ++i)
                part->PageLayouts.push_back(std::make_unique<TPluginProjektPageLayout>());
            return true;
        });
        TPluginEngine engine;
        TPluginAuftragPositionList lines;
        engine.Execute(lines);
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0]->GetFilenameThumbnail(), coverPicture ? preview : innerPreview);
    }
}

// The customer has finished with two print files, yet the missing picture ends the run with an
// exception. The list stays empty, so a caller who catches it holds no half order.
TEST_F(EngineTest, WithoutAPreviewTheRunFailsWithoutLines)
{
    QFile::remove(preview);
    QStringList journal;
    ScriptedWizardFactory factory(Finish(2, false), &journal);
    TPluginEngine engine;
    TPluginAuftragPositionList lines;
    try {
        engine.Execute(lines);
        FAIL();
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("TPluginEngine.GetPreviewThumbnail: no preview thumbnail found"));
    }
    EXPECT_TRUE(lines.empty());
    // The way out through an exception cleans up as well: the wizard is freed and the progress
    // callback taken back, so later progress does not call into an engine that is gone.
    EXPECT_EQ(journal.last(), QStringLiteral("freed"));
    EXPECT_FALSE(TPluginApplicationSettings::Instance().OnProgress);
}

TEST_F(EngineTest, ARecentErrorKeepsTheAutosaveButTheJobNumberIsSaved)
{
    struct Case
    {
        // Seconds between the error and the end of the wizard. The limit itself is outside: 179
        // keeps the autosave, 180 does not. The last case shows that a new error counts again
        // after a run that cleaned up.
        int secondsBefore;
        bool kept;
    } cases[] = {{179, true}, {180, false}, {60, true}};
    // One settings root serves all cases, so the job number goes on as 1, 2, 3.
    int expectedNumber = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.secondsBefore);
        QDir().mkpath(temp + QStringLiteral("KAL/autosave"));
        TPluginApplicationSettings &root = TPluginApplicationSettings::Instance();
        ScriptedWizardFactory factory([&](ScriptedWizard &w) {
            // The overview takes a job number; a step reports an error.
            root.NextProjectNumber();
            root.HandleException(QStringLiteral("Fehler beim Laden des Projekts."), Exception(QStringLiteral("x")), 0,
                                 true);
            // The error was reported at the old time; moving the clock now gives it the wanted age
            // when the engine decides about the autosave.
            now = now.addSecs(c.secondsBefore);
            return Finish(1, false)(w);
        });
        TPluginEngine engine;
        TPluginAuftragPositionList lines;
        engine.Execute(lines);
        ++expectedNumber;
        EXPECT_EQ(lines.size(), 1u);
        EXPECT_EQ(engine.AutosaveKept, c.kept);
        EXPECT_EQ(QDir(temp + QStringLiteral("KAL/autosave")).exists(), c.kept);
        // The job number reached the dealer's settings file either way.
        EXPECT_TRUE(station.stored(QStringLiteral("user"))
                        .contains("<lastprojectnumber>" + QByteArray::number(expectedNumber) + "</lastprojectnumber>"));
        // Not modified after the run means that the run itself saved the settings, even when it
        // kept the autosave.
        EXPECT_FALSE(root.GetUserSettings().Plugins.IsModified());
    }
}

TEST_F(EngineTest, LongOperationsShowTheirProgressInTheCaption)
{
    struct Case
    {
        // The steps report ms / 50, so 20, 40, 60, 80 and 100. At 3000 ms the caption is still
        // untouched, at 4000 it shows 80 %. The old caption is put back only if it was changed:
        // the 2000 ms case has just the entry from SetCaption.
        int durationMs;
        QStringList captions;
    } cases[] = {
        {2000, {"caption=Assistent"}},
        {5000, {"caption=Assistent", "caption=80 % - Assistent", "caption=100 % - Assistent", "caption=Assistent"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.durationMs);
        QStringList journal;
        ScriptedWizardFactory factory(
            [&](ScriptedWizard &w) {
                w.SetCaption(QStringLiteral("Assistent"));
                TApplicationSettings &root = TPluginApplicationSettings::Instance();
                // The first argument is 0 at the start, 1 for a step and 2 at the end. The
                // duration is measured on tick, so it has to move before each step.
                root.DoProgress(0, 0);
                for (int ms = 1000; ms <= c.durationMs; ms += 1000) {
                    tick += 1000;
                    root.DoProgress(1, ms / 50);
                }
                root.DoProgress(2, 100);
                return false;
            },
            &journal);
        TPluginEngine engine;
        TPluginAuftragPositionList lines;
        engine.Execute(lines);
        EXPECT_EQ(journal.filter(QStringLiteral("caption=")), c.captions);
    }
}

TEST_F(EngineTest, TheHooksReachTheStationsCallbacks)
{
    QStringList calls;
    ScriptedWizardFactory factory([&](ScriptedWizard &w) {
        bool saved = false, effect = false;
        // The second argument picks the callback: false reaches EditImage, true ViewImage. The
        // flags go by reference, so what the callback sets is back here after the call, hence
        // saved=1,1.
        w.ImageHook(QStringLiteral("/a.jpg"), false, saved, effect);
        calls << QStringLiteral("saved=%1,%2").arg(saved).arg(effect);
        w.ImageHook(QStringLiteral("/b.jpg"), true, saved, effect);
        return false;
    });
    TPluginEngine engine;
    engine.Callbacks.EditImage = [&](const QString &file, const QString &article, bool &saved, bool &effect) {
        calls << QStringLiteral("edit=%1|%2").arg(file, article);
        saved = true;
        effect = true;
    };
    engine.Callbacks.ViewImage = [&](const QString &file) { calls << QStringLiteral("view=") + file; };
    TPluginAuftragPositionList lines;
    engine.Execute(lines);
    EXPECT_EQ(calls, (QStringList{"edit=/a.jpg|", "saved=1,1", "view=/b.jpg"}));

    // Without registered callbacks the hooks do nothing.
    TPluginEngine bare;
    bool saved = false, effect = false;
    bare.OpenImageViewer(QStringLiteral("/a.jpg"), false, saved, effect);
    bare.OpenPreisliste({});
    EXPECT_FALSE(saved);
}

TEST_F(EngineTest, ThePriceListGetsEachArticleNumberOnce)
{
    TPluginProdukt a, b, c;
    a.ArtikelNr = QStringLiteral("501");
    b.ArtikelNr = QStringLiteral("4711");
    c.ArtikelNr = QStringLiteral("501");
    QStringList asked;
    TPluginEngine engine;
    engine.Callbacks.Preisliste = [&](const QString &numbers) { asked << numbers; };
    ScriptedWizardFactory factory([](ScriptedWizard &w) {
        w.PreislisteHook(w.WizardDefinition().Products);
        return false;
    });
    // Set before Execute, because the script reads the products inside it. The first appearance
    // decides the order: 501, 4711, 501 becomes 501,4711. The list holds plain pointers, so the
    // three products must outlive the run.
    engine.WizardDefinition().Products = {&a, &b, &c};
    TPluginAuftragPositionList lines;
    engine.Execute(lines);
    EXPECT_EQ(asked, (QStringList{"501,4711"}));
}

// The wizard's window asks before it closes (reject and the close event), as
// the real one does with a changed design; Cancel keeps it open.
class AskingWizard : public ScriptedWizard
{
public:
    // Counts both ways of closing that would ask, and refuses both: reject does not call the base
    // class and closeEvent ignores the event. A stop that took either way would leave exec()
    // running.
    class AskingWindow : public QDialog
    {
    public:
        int questions = 0;

        void reject() override { ++questions; }

    protected:
        void closeEvent(QCloseEvent *event) override
        {
            ++questions;
            event->ignore();
        }
    };

    explicit AskingWizard(int *questions) : ScriptedWizard(nullptr), m_questions(questions) {}
    // The engine frees the wizard before Execute returns, so the count has to be copied out for
    // the test to read.
    ~AskingWizard() override { *m_questions = m_window.questions; }
    QWidget *Window() const override { return &m_window; }
    bool ShowModal() override { return m_window.exec() == QDialog::Accepted; }

private:
    mutable AskingWindow m_window;
    int *m_questions;
};

// A stop from outside reaches the run while the customer designs: the window
// closes without its question, nothing is handed over, the autosave stays for
// the next start, and the run ends as aborted.
TEST_F(EngineTest, AStopClosesTheWizardWithoutAskingAndKeepsTheAutosave)
{
    // -1 would remain if no wizard was made and freed; 0 means there was one and it asked nothing.
    int questions = -1;
    SetPluginWizardFactory([&questions] { return std::make_unique<AskingWizard>(&questions); });
    QDir().mkpath(temp + QStringLiteral("KAL/autosave"));
    TPluginEngine engine;
    // The timer needs a running event loop to fire; exec() in ShowModal provides it, so the stop
    // comes while the window is open.
    QTimer::singleShot(0, [&engine] {
        engine.Stop();
        engine.Stop(); // a second stop changes nothing
    });
    TPluginAuftragPositionList lines;
    // EXPECT and not ASSERT, since the factory refers to a local variable and has to be taken out
    // below even if this fails.
    EXPECT_THROW(engine.Execute(lines), EAbort);
    SetPluginWizardFactory(nullptr);
    EXPECT_TRUE(engine.Stopped());
    EXPECT_EQ(questions, 0);
    EXPECT_TRUE(lines.empty());
    EXPECT_TRUE(engine.AutosaveKept);
    EXPECT_TRUE(QDir(temp + QStringLiteral("KAL/autosave")).exists());
    EXPECT_EQ(engine.Wizard(), nullptr);
}

// Stopped before its wizard shows (while the run was set up): the wizard is
// not shown, and the autosave stays.
TEST_F(EngineTest, AStopBeforeTheWizardShowsKeepsTheAutosaveAndShowsNothing)
{
    QStringList journal;
    SetPluginWizardFactory([&] { return std::make_unique<ScriptedWizard>(Finish(1, false), &journal); });
    TPluginEngine engine;
    // The stop is remembered, and Execute must not clear it at its start. The script would deliver
    // a print file, so the empty list is due to the stop alone.
    engine.Stop();
    TPluginAuftragPositionList lines;
    EXPECT_THROW(engine.Execute(lines), EAbort);
    SetPluginWizardFactory(nullptr);
    EXPECT_FALSE(journal.contains(QStringLiteral("show"))) << journal.join(u',').toStdString();
    EXPECT_TRUE(lines.empty());
    EXPECT_TRUE(engine.AutosaveKept);
    EXPECT_TRUE(QDir(temp + QStringLiteral("KAL/autosave")).exists());
}

// A wizard whose recovery question had no answer keeps the design below the
// temp folder through a run that ended normally: no answer is no "Nein".
TEST_F(EngineTest, AnUnansweredRecoveryQuestionKeepsTheAutosave)
{
    struct Unanswered : ScriptedWizard
    {
        using ScriptedWizard::ScriptedWizard;
        bool KeepsAutosave() const override { return true; }
    };
    // Cancelled as in the first test, where both autosave folders go; KeepsAutosave alone makes
    // the difference, and the run still ends without an exception.
    SetPluginWizardFactory([] { return std::make_unique<Unanswered>([](ScriptedWizard &) { return false; }); });
    TPluginEngine engine;
    TPluginAuftragPositionList lines;
    engine.Execute(lines);
    SetPluginWizardFactory(nullptr);
    EXPECT_TRUE(engine.AutosaveKept);
    EXPECT_TRUE(QDir(temp + QStringLiteral("KAL/autosave")).exists());
    EXPECT_TRUE(QDir(temp + QStringLiteral("autosave")).exists());
}

}  // namespace tst_pluginengine
