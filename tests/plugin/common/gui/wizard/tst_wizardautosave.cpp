// The autosave of a customer's work, as the next start finds it.
//
// A forked helper autosaves a design on the pictures of a card, on its timer
// (long work on one page) or forced as at a stop, and is SIGKILLed at a step
// of that save: the next start offers the design to its card, the old one or
// the new, whole with its record of pictures.
//
// The design step's timer saves long work on one page once the interval has
// passed, never while a finger holds the page or a dialog is open, and then as
// soon as they let go. A stop while the step rebuilds its pages (a part of a
// set shown, a project opened) autosaves the design once it is whole.

#include "wizardsupport.h"

#include "business/workdir/uautosavepictures.h"
#include "gui/skin/uskincontroller.h"
#include "gui/skin/uskinguipaintbox.h"
#include "gui/skin/uskinlayout.h"
#include "gui/umessagedlg.h"
#include "plugin/common/gui/konfiguration/ufrapluginkonfiguration.h"
#include "plugin/common/gui/ufrapluginkonfigurationpagelst.h"
#include "plugin/common/gui/wizard/ufrmpluginwizard.h"
#include "plugin/common/gui/wizard/ufrmpluginwizardautorecovercontroller.h"
#include "plugin/common/gui/wizard/ufrmpluginwizardloadcontroller.h"
#include "plugin/common/model/upluginkatalogsettings.h"
#include "plugin/common/model/upluginprojektdefinition.h"
#include "plugin/common/model/upluginprojektpagelayout.h"
#include "plugin/common/model/upluginprojektpagelayoutarea.h"
#include "plugin/common/projekt/ufrapluginkonfigurationautosavecontroller.h"
#include "plugin/common/projekt/upluginprojektloadcontroller.h"
#include "plugin/common/projekt/upluginprojektsavecontroller.h"
#include "system/platform/udrivemap.h"
#include "system/platform/uscreenresolution.h"
#include "system/uexception.h"
#include "system/uexceptionhandler.h"
#include "system/uplatform.h"
#include "system/utimerservice.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace pelvaro::test::wizardautosave_test {

using S = TPluginKonfigurationWizardProjectData;
using Step = TFraPluginKonfigurationAutoSaveController::TStep;

// Every area of the pages carries the version in its left edge.
void SetVersion(std::vector<std::unique_ptr<TPluginProjektPageLayout>> &pages, int version)
{
    for (auto &page : pages)
        for (auto &area : page->Areas)
            area->Left = version;
}

// The version of pages, -1 when they disagree or have no area.
int VersionOf(const std::vector<std::unique_ptr<TPluginProjektPageLayout>> &pages)
{
    int version = -1;
    bool first = true;
    for (const auto &page : pages)
        for (const auto &area : page->Areas) {
            if (first)
                version = area->Left;
            else if (version != area->Left)
                return -1;
            first = false;
        }
    return version;
}

// The layout ids and area counts of pages, to tell a whole design from one
// whose pages lost their layout.
QStringList Shape(const std::vector<std::unique_ptr<TPluginProjektPageLayout>> &pages)
{
    QStringList shape;
    for (const auto &page : pages) {
        int pictures = 0;
        for (const auto &area : page->Areas)
            if (const auto *image = dynamic_cast<const TPluginProjektPageLayoutImageArea *>(area.get());
                image && !image->FileName.isEmpty())
                ++pictures;
        shape << QStringLiteral("%1/%2/%3").arg(page->Id).arg(page->Areas.size()).arg(pictures);
    }
    return shape;
}

// A station whose card in reader E holds the pictures of the designs.
struct CardStation
{
    CardStation()
    {
        card = w.station.scratch() + QStringLiteral("/media");
        QDir().mkpath(card);
        TDriveMap::SetSource([this] {
            return std::vector<TDriveMapping>{{QChar(u'E'), card, TDriveKind::Card, QString()}};
        });
    }
    ~CardStation() { TDriveMap::SetSource(nullptr); }

    // Pages on the card's pictures (each names its picture as its original).
    std::vector<std::unique_ptr<TPluginProjektPageLayout>> Pages(int pages, int images)
    {
        auto layouts = w.Pages(pages, images);
        for (auto &page : layouts)
            for (auto &area : page->Areas)
                if (auto *image = dynamic_cast<TPluginProjektPageLayoutImageArea *>(area.get()))
                    image->FileNameOriginal = image->FileName;
        return layouts;
    }

    // The autosave of the category's part as the recovery reads it.
    std::vector<std::unique_ptr<TPluginProjektPageLayout>> Autosaved(const TPluginProduktKategorie &category)
    {
        TPluginProjektLoadController loader;
        loader.TemplateDir = TPluginApplicationSettings::Instance().GetTemplateDirectory();
        loader.SaveDir = w.Temp() + category.Id;
        loader.ImageTargetDir = w.Temp() + category.Id;
        loader.WorkingRootDir = w.Work();
        loader.CopyImages = false;
        TPluginProjektDefinition loaded;
        loader.Execute(QStringLiteral("autosave"), loaded, w.definition.Categories);
        return std::move(loader.PageLayouts);
    }

    WizardWork w;
    QString card;
};

// ---------------------------------------------------------------------------
// A kill at each step of an autosave.

struct TKillCase
{
    const char *name;
    bool timed;        // the timer's autosave, else a forced one as at a stop
    Step step;         // where the helper is killed
    bool twoRenames;   // a file system that cannot exchange two folders
    int comesBack;     // the version the next start offers
};

void PrintTo(const TKillCase &c, std::ostream *os)
{
    *os << c.name;
}

const TKillCase kKills[] = {
    {"TimedStaged", true, Step::asStaged, false, 1},
    {"TimedSwapped", true, Step::asSwapped, false, 2},
    {"TimedEnvironment", true, Step::asEnvironment, false, 2},
    {"TimedBetweenTwoRenames", true, Step::asStaged, true, 1},
    {"StopStaged", false, Step::asStaged, false, 1},
    {"StopSwapped", false, Step::asSwapped, false, 2},
    {"StopEnvironment", false, Step::asEnvironment, false, 2},
    {"StopBetweenTwoRenames", false, Step::asStaged, true, 1},
};

class KillAround : public ::testing::TestWithParam<TKillCase>
{
};

TEST_P(KillAround, TheNextStartOffersTheDesignToItsCardWhole)
{
    const TKillCase &c = GetParam();
    CardStation s;
    auto data = s.w.NewData();
    data->ChosenKategorie = &s.w.kat;
    S *project = data->AddProject(&s.w.kat);
    project->Definition().Load(TPluginApplicationSettings::Instance().GetTemplateDirectory() + "/tpl", false);
    QDir().mkpath(project->GetTempDir());
    project->PageLayouts = s.Pages(3, 2);
    SetVersion(project->PageLayouts, 1);
    TFraPluginKonfigurationAutoSaveController(0).Execute(project->Definition(), project->PageLayouts, *data, *project,
                                                         true);
    ASSERT_TRUE(AutosavePictures::MediumHolds(s.w.Temp(), s.card));

    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The customer's next state, saved as the case says; killed at its step.
        SetVersion(project->PageLayouts, 2);
        TFraPluginKonfigurationAutoSaveController::OnStep = [&c](Step step) {
            if (!c.twoRenames && step == c.step)
                raise(SIGKILL);
        };
        TPluginProjektSaveController::TwoRenames = c.twoRenames;
        TPluginProjektSaveController::BetweenRenames = [] { raise(SIGKILL); };
        try {
            if (c.timed) {
                QDateTime now = QDateTime::currentDateTime();
                Services::SetClock([&now] { return now; });
                TSimulatedTimers timers;
                TFraPluginKonfigurationAutoSaveController controller(5);
                controller.StartTimer(
                    [&] { controller.Execute(project->Definition(), project->PageLayouts, *data, *project, false); },
                    [] { return true; });
                for (int second = 0; second < 400; ++second) {
                    now = now.addSecs(1);
                    timers.Advance(1000);
                }
            } else {
                TFraPluginKonfigurationAutoSaveController(5).Execute(project->Definition(), project->PageLayouts,
                                                                     *data, *project, true);
            }
        } catch (...) {
        }
        _exit(3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the helper ended by itself: " << status;

    // The next start: the design is its card's, and comes back whole.
    QString why;
    EXPECT_TRUE(AutosavePictures::MediumHolds(s.w.Temp(), s.card, &why)) << why.toStdString();
    ASSERT_TRUE(TFrmPluginWizardAutoRecoverController::HasAutosave());
    auto restored = s.w.NewData();
    ASSERT_NO_THROW(TFrmPluginWizardAutoRecoverController().Execute(*restored, nullptr));
    ASSERT_EQ(restored->Projects.size(), 1u);
    const auto &pages = restored->Projects.front()->PageLayouts;
    EXPECT_EQ(Shape(pages), Shape(project->PageLayouts));
    EXPECT_EQ(VersionOf(pages), c.comesBack);
    EXPECT_TRUE(AutosavePictures::MediumHolds(s.w.Temp(), s.card, &why)) << why.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Steps, KillAround, ::testing::ValuesIn(kKills),
                         [](const ::testing::TestParamInfo<TKillCase> &info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// The wizard on the screen, its design step's timer on simulated time.

class OnScreen : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SkinEnvironment::SetScreenResolutionProvider([] { return TScreenResolution::CreateSize(1024, 768); });
        TSkinController::SetSkinDirectory(test::programDir() + QStringLiteral("/plugins/kalender/skin"));
        SetMessageDlgHandler([this](const QString &text, TMsgDlgType, TMsgDlgButtons) {
            questions << text;
            return answer;
        });
        SetErrorDialogShower([this](const QString &text, const std::exception *e, int, bool) {
            errors << text + (e ? u' ' + ExceptionChainText(*e) : QString());
        });
        Services::SetClock([this] { return now; });
        // The interval of the plug-in's settings.
        TPluginApplicationSettings::Instance().PluginSettings().AutoSave = 5;
    }
    void TearDown() override
    {
        wizard.reset();
        timers.reset();
        Services::SetClock(nullptr);
        SetMessageDlgHandler(nullptr);
        SetErrorDialogShower(nullptr);
        TSkinController::SetSkinDirectory(QString());
        SkinEnvironment::SetScreenResolutionProvider(nullptr);
    }

    // The autosave of an interrupted run: a plain design of three pages, or a
    // set of a cover (one page) and an inner part (four pages).
    void Autosave(bool set)
    {
        auto data = s.w.NewData();
        data->ChosenKategorie = set ? &s.w.buch : &s.w.kat;
        const std::vector<std::pair<const TPluginProduktKategorie *, int>> parts =
            set ? std::vector<std::pair<const TPluginProduktKategorie *, int>>{{&s.w.u, 1}, {&s.w.i, 4}}
                : std::vector<std::pair<const TPluginProduktKategorie *, int>>{{&s.w.kat, 3}};
        for (const auto &[category, pages] : parts) {
            S *project = data->AddProject(category);
            project->Definition().Load(TPluginApplicationSettings::Instance().GetTemplateDirectory() + "/tpl", false);
            QDir().mkpath(project->GetTempDir());
            project->PageLayouts = s.Pages(pages, 2);
            shapes[category->Id] = Shape(project->PageLayouts);
        }
        for (const auto &project : data->Projects)
            TFraPluginKonfigurationAutoSaveController(0).Execute(project->Definition(), project->PageLayouts, *data,
                                                                 *project, true);
    }

    // The wizard as the engine runs it (modal over the station), restoring
    // the design with "Ja"; the step's timers run on simulated time.
    void Open(const char *category)
    {
        timers = std::make_unique<TSimulatedTimers>();
        wizard = std::make_unique<TFrmPluginWizard>();
        wizard->WizardDefinition().Categories = s.w.definition.Categories;
        product.Category = QString::fromLatin1(category);
        product.ArtikelNr = QStringLiteral("300");
        wizard->WizardDefinition().Products = {&product};
        wizard->Initialize();
        wizard->setWindowModality(Qt::ApplicationModal);
        wizard->resize(1024, 768);
        wizard->show();
        QElapsedTimer waited;
        waited.start();
        while (!(wizard->DesignStep() && wizard->DesignStep()->isVisible()) && waited.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        ASSERT_TRUE(wizard->DesignStep() && wizard->DesignStep()->isVisible());
        ASSERT_TRUE(wizard->DesignStep()->CurrentProject());
        answer = mrNo;
    }

    // Time and the step's timers move on together, a second at a time.
    void Wait(int seconds)
    {
        for (int second = 0; second < seconds; ++second) {
            now = now.addSecs(1);
            timers->Advance(1000);
            QCoreApplication::processEvents();
        }
    }

    // A note in the category's autosave folder: gone once a new autosave is in place.
    void Mark(const TPluginProduktKategorie &category)
    {
        QFile note(s.w.Temp() + category.Id + QStringLiteral("/autosave/note"));
        ASSERT_TRUE(note.open(QIODevice::WriteOnly));
    }
    bool Saved(const TPluginProduktKategorie &category) const
    {
        return QFileInfo::exists(s.w.Temp() + category.Id + QStringLiteral("/autosave/config.zip"))
            && !QFileInfo::exists(s.w.Temp() + category.Id + QStringLiteral("/autosave/note"));
    }

    // The middle of the page the customer works on, in the paint box.
    QPoint OnThePage() const
    {
        TFraPluginKonfiguration *design = wizard->DesignStep();
        const QWidget *editor = design->pnlLayoutEditor;
        return design->PaintBox()->mapFromGlobal(editor->mapToGlobal(editor->rect().center()));
    }

    CardStation s;
    QDateTime now{QDate(2026, 5, 4), QTime(9, 0, 0)};
    std::unique_ptr<TSimulatedTimers> timers;
    TPluginProdukt product;
    std::unique_ptr<TFrmPluginWizard> wizard;
    std::map<QString, QStringList> shapes;
    QStringList questions, errors;
    int answer = mrYes;
};

TEST_F(OnScreen, LongWorkOnOnePageIsAutosavedOnceTheIntervalHasPassed)
{
    Autosave(false);
    Open("kat");
    TFraPluginKonfiguration &design = *wizard->DesignStep();
    const int page = design.FraPageLst->GetSelectedIndex();
    Mark(s.w.kat);
    Wait(4 * 60 + 50);
    EXPECT_FALSE(Saved(s.w.kat)) << "before the interval";
    Wait(20);
    EXPECT_TRUE(Saved(s.w.kat)) << "the interval passed on one page";
    EXPECT_EQ(design.FraPageLst->GetSelectedIndex(), page);
    EXPECT_EQ(Shape(s.Autosaved(s.w.kat)), shapes["kat"]);

    // A finger on the page past the next interval: the save waits for it.
    Mark(s.w.kat);
    QWidget *box = design.PaintBox();
    QTest::mousePress(box, Qt::LeftButton, {}, OnThePage());
    ASSERT_NE(QGuiApplication::mouseButtons(), Qt::NoButton);
    Wait(6 * 60);
    EXPECT_FALSE(Saved(s.w.kat)) << "saved under the finger";
    QTest::mouseRelease(box, Qt::LeftButton, {}, OnThePage());
    Wait(1);
    EXPECT_TRUE(Saved(s.w.kat)) << "not saved as the finger let go";

    // A dialog over the page: the same.
    Mark(s.w.kat);
    QDialog dialog(wizard.get());
    dialog.open();
    Wait(6 * 60);
    EXPECT_FALSE(Saved(s.w.kat)) << "saved under a dialog";
    dialog.reject();
    Wait(1);
    EXPECT_TRUE(Saved(s.w.kat)) << "not saved once the dialog closed";
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
}

// The stop comes while the step copies the pages in, from the event loop the
// copy turns; the design the customer gets back at the next start is whole.
struct TRebuildCase
{
    const char *name;
    bool set;  // switching to the other part of a set, else opening a project
    int pages; // the pages the step then shows: the target's, not the autosave's
};

void PrintTo(const TRebuildCase &c, std::ostream *os)
{
    *os << c.name;
}

// The set's inner part has four pages (its cover one); the project opened
// has four where the autosave of the design it replaces has three.
const TRebuildCase kRebuilds[] = {{"SwitchingParts", true, 4}, {"OpeningAProject", false, 4}};

class StopWhileRebuilding : public OnScreen, public ::testing::WithParamInterface<TRebuildCase>
{
};

TEST_P(StopWhileRebuilding, AutosavesTheWholeDesign)
{
    const TRebuildCase &c = GetParam();
    Autosave(c.set);
    if (!c.set)
        s.w.SaveProject(QStringLiteral("s1"), s.w.kat, QStringLiteral("Urlaub"), 4, 2);
    Open(c.set ? "buch" : "kat");
    TFraPluginKonfiguration &design = *wizard->DesignStep();
    const TPluginProduktKategorie &target = c.set ? s.w.i : s.w.kat;
    Mark(target);
    // The station's stop, the moment the copy turns the loop: nothing is
    // saved from the half-copied pages, the save waits for the copy's end.
    int stops = 0;
    bool savedAtTheStop = true;
    QTimer stopper;
    QObject::connect(&stopper, &QTimer::timeout, [&] {
        if (!design.IsRebuilding() || stops)
            return;
        ++stops;
        wizard->Stop();
        savedAtTheStop = Saved(target) || !design.IsRebuilding();
    });
    stopper.start(0);
    if (c.set) {
        design.OnSwitchProduct(s.w.i.Id);
    } else {
        wizard->OnLoadController = [](TFrmPluginWizardLoadController &controller) {
            controller.ShowDialog = [](const auto &, auto &choice) {
                choice.ProjectName = QStringLiteral("s1");
                return true;
            };
        };
        wizard->OpenProject(false, false);
    }
    stopper.stop();
    ASSERT_EQ(stops, 1) << "the copy never turned the loop";
    EXPECT_FALSE(savedAtTheStop) << "an autosave of the half-copied pages";
    ASSERT_TRUE(design.CurrentProject());
    EXPECT_EQ(design.CurrentProject()->Category, &target);
    // The autosave the next start offers: the part as the customer has it now.
    ASSERT_TRUE(Saved(target));
    const QStringList expected = Shape(design.CurrentProject()->PageLayouts);
    EXPECT_EQ(expected.size(), c.pages);
    EXPECT_EQ(Shape(s.Autosaved(target)), expected);
    EXPECT_EQ(Shape(design.WorkspacePages()), expected);
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Ways, StopWhileRebuilding, ::testing::ValuesIn(kRebuilds),
                         [](const ::testing::TestParamInfo<TRebuildCase> &info) { return std::string(info.param.name); });

} // namespace pelvaro::test::wizardautosave_test
