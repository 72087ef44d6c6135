// A stop from outside reaches the wizard, whatever it shows: the station asks
// the run to stop (the wizard's Stop, as the engine passes it on) and ends
// every event loop, a box waiting for a tap with it. The design is never
// deleted by that: the temp folder keeps a whole autosave, the state at the
// stop where the design step had a project, for the next start to keep for
// its customer's card. Only a tapped "Nein" gives a design up.
//
// After the last autosave a picture was replaced, added or taken out; the
// station stopped (autosaving) or crashed (not); the card came back in the
// same reader or in another. After "Ja" every slot whose picture is on the
// card shows it, and names it where it is now.

#include "wizardsupport.h"

#include "business/workdir/uautosavepictures.h"
#include "gui/skin/uskincontroller.h"
#include "gui/skin/uskinguipaintbox.h"
#include "gui/umessagedlg.h"
#include "plugin/common/gui/konfiguration/ufrapluginkonfiguration.h"
#include "plugin/common/gui/ufrapluginproduktkategorieauswahl.h"
#include "plugin/common/gui/wizard/ufrmpluginwizard.h"
#include "plugin/common/gui/wizard/ufrmpluginwizardautorecovercontroller.h"
#include "plugin/common/gui/wizard/ufrmpluginwizardloadcontroller.h"
#include "plugin/common/model/upluginprojektdefinition.h"
#include "plugin/common/model/upluginprojektpagelayout.h"
#include "plugin/common/model/upluginprojektpagelayoutarea.h"
#include "plugin/common/projekt/ufrapluginkonfigurationautosavecontroller.h"
#include "system/platform/udrivemap.h"
#include "system/platform/uscreenresolution.h"
#include "system/uexception.h"
#include "system/uexceptionhandler.h"
#include "system/ulogfile.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <gtest/gtest.h>

namespace pelvaro::test::wizardstop_test {

using S = TPluginKonfigurationWizardProjectData;

// The files of a folder tree with their bytes, by relative path.
QMap<QString, QByteArray> Contents(const QString &folder)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        files.insert(QDir(folder).relativeFilePath(path), f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray());
    }
    return files;
}

QByteArray Bytes(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The customer's card: "DCIM/bild<n>.jpg", n from 0 to 9, each its own colour.
void WriteCard(const QString &card)
{
    QDir().mkpath(card + QStringLiteral("/DCIM"));
    for (int n = 0; n < 10; ++n)
        ProjektWork::WriteImage(card + QStringLiteral("/DCIM/bild%1.jpg").arg(n), 0x204080u + unsigned(n) * 0x0a0b0cu, 24);
}

// A station with the customer's card in reader E and the same card in
// reader G; the plug-in's design of category "kat" on pictures of the card.
struct CardWork
{
    CardWork()
    {
        cardE = w.station.scratch() + QStringLiteral("/karten/e");
        cardG = w.station.scratch() + QStringLiteral("/karten/g");
        WriteCard(cardE);
        QDir().mkpath(cardG + QStringLiteral("/DCIM"));
        for (int n = 0; n < 10; ++n)
            QFile::copy(cardE + QStringLiteral("/DCIM/bild%1.jpg").arg(n), cardG + QStringLiteral("/DCIM/bild%1.jpg").arg(n));
        TDriveMap::SetSource([this] {
            return std::vector<TDriveMapping>{{QChar(u'E'), cardE, TDriveKind::Card, QString()},
                                              {QChar(u'G'), cardG, TDriveKind::Card, QString()}};
        });
    }
    ~CardWork() { TDriveMap::SetSource(nullptr); }

    QString picture(const QString &card, int n) const { return card + QStringLiteral("/DCIM/bild%1.jpg").arg(n); }

    // A picture of the card brought into the part's folder, as an import does.
    void place(TPluginProjektPageLayoutImageArea &image, const S &project, int n)
    {
        const QString working = project.GetTempDir() + QStringLiteral("/KAL_%1.jpg").arg(++imports, 5, 10, QChar(u'0'));
        EXPECT_TRUE(QFile::copy(picture(cardE, n), working));
        image.FileName = working;
        image.Location = TImageLocation::ilTemp;
        image.FileNameOriginal = picture(cardE, n);
        image.ImageSize = TImageSize(100, 100);
    }

    // Three pages of one slot each, the slots filled with the card's pictures
    // 0, 1 and 2, or as many as given.
    std::vector<std::unique_ptr<TPluginProjektPageLayout>> pages(const S &project, int filled = 3)
    {
        auto pages = w.Pages(3, 1);
        for (int p = 0; p < 3; ++p) {
            auto *image = dynamic_cast<TPluginProjektPageLayoutImageArea *>(pages[size_t(p)]->Areas.front().get());
            if (p < filled) {
                place(*image, project, p);
            } else {
                image->ClearContent();
                image->FileNameOriginal.clear();
            }
        }
        return pages;
    }

    // The plain project designed and autosaved, as an interrupted run leaves it.
    S &autosave(int filled = 3)
    {
        data = w.NewData();
        data->ChosenKategorie = &w.kat;
        S *project = data->AddProject(&w.kat);
        project->Definition().Load(TPluginApplicationSettings::Instance().GetTemplateDirectory() + "/tpl", false);
        QDir().mkpath(project->GetTempDir());
        project->PageLayouts = pages(*project, filled);
        save(*project);
        return *project;
    }
    void save(S &project)
    {
        TFraPluginKonfigurationAutoSaveController(0).Execute(project.Definition(), project.PageLayouts, *data, project,
                                                             true);
    }

    // The card leaves reader E for reader G, and the station hands the design
    // back for G (its record names the pictures on G).
    void moveCardToG()
    {
        ASSERT_TRUE(QDir().rename(cardE, cardE + QStringLiteral("-weg")));
        AutosavePictures::Relocate(w.Temp(), cardG);
    }

    WizardWork w;
    QString cardE, cardG;
    std::unique_ptr<TPluginKonfigurationWizardData> data;
    int imports = 100;
};

// ---------------------------------------------------------------------------
// What shows when the stop comes.

enum class TScreen { DesignStep, CancelQuestion, RecoveryQuestion, BeforeTheQuestion };

struct TStopCase
{
    const char *name;
    TScreen screen;
};

void PrintTo(const TStopCase &c, std::ostream *os)
{
    *os << c.name;
}

const TStopCase kStops[] = {
    {"DesignStep", TScreen::DesignStep},
    {"CancelQuestion", TScreen::CancelQuestion},
    {"RecoveryQuestion", TScreen::RecoveryQuestion},
    {"BeforeTheQuestion", TScreen::BeforeTheQuestion},
};

class StopWhile : public ::testing::TestWithParam<TStopCase>
{
protected:
    void SetUp() override
    {
        // The station's real boxes: a stop must end them without an answer.
        qunsetenv("PELVARO_UNATTENDED");
        SkinEnvironment::SetScreenResolutionProvider([] { return TScreenResolution::CreateSize(1024, 768); });
        TSkinController::SetSkinDirectory(test::programDir() + QStringLiteral("/plugins/kalender/skin"));
        SetErrorDialogShower([this](const QString &text, const std::exception *, int, bool) { errors << text; });
    }
    void TearDown() override
    {
        wizard.reset();
        SetMessageDlgHandler(nullptr);
        SetErrorDialogShower(nullptr);
        TSkinController::SetSkinDirectory(QString());
        SkinEnvironment::SetScreenResolutionProvider(nullptr);
        // The loops the stop ended: a new one turns again.
        QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
        QCoreApplication::exec();
    }

    void open()
    {
        wizard = std::make_unique<TFrmPluginWizard>();
        wizard->WizardDefinition().Categories = cards.w.definition.Categories;
        product.Category = QStringLiteral("kat");
        product.ArtikelNr = QStringLiteral("300");
        wizard->WizardDefinition().Products = {&product};
        wizard->Initialize();
        wizard->resize(1024, 768);
        wizard->show();
    }

    // What the station does at a stop, as far as the plug-in sees it.
    void stop()
    {
        stopped = true;
        wizard->Stop();
        QCoreApplication::exit(0);
    }

    // Turns the event loop until done says so (seconds at most).
    static bool waitFor(const std::function<bool()> &done)
    {
        QElapsedTimer waited;
        waited.start();
        while (!done() && waited.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return done();
    }

    // The real box of a question, shown now.
    static TKioskMessageDlg *shownBox()
    {
        for (QWidget *window : QApplication::topLevelWidgets())
            if (auto *box = qobject_cast<TKioskMessageDlg *>(window); box && box->isVisible())
                return box;
        return nullptr;
    }

    // The stop comes once a box shows (from the box's own loop); its text.
    void stopAtTheBox()
    {
        auto *poll = new QTimer(wizard.get());
        QObject::connect(poll, &QTimer::timeout, poll, [this, poll] {
            if (TKioskMessageDlg *box = shownBox()) {
                boxText = box->lblText->text().remove(QChar(0x200B));
                poll->stop();
                stop();
            }
        });
        poll->start(20);
    }

    // The design recovered by "Ja" (scripted), changed after its last
    // autosave: a page more. The number of pages it has now.
    size_t designAndChange()
    {
        SetMessageDlgHandler([](const QString &, TMsgDlgType, TMsgDlgButtons) { return int(mrYes); });
        open();
        EXPECT_TRUE(waitFor([this] { return wizard->DesignStep() && wizard->DesignStep()->isVisible(); }));
        SetMessageDlgHandler(nullptr);
        TFraPluginKonfiguration *design = wizard->DesignStep();
        design->InsertPages(true, false, 1, false);
        QCoreApplication::processEvents();
        return design->CurrentProject() ? design->WorkspacePages().size() : 0;
    }

    CardWork cards;
    TPluginProdukt product;
    std::unique_ptr<TFrmPluginWizard> wizard;
    QStringList errors;
    bool stopped = false;
    QString boxText;
};

TEST_P(StopWhile, TheDesignStaysWholeForItsCard)
{
    const TStopCase &c = GetParam();
    cards.autosave();
    const QString temp = cards.w.Temp();
    size_t expectedPages = 3;
    QMap<QString, QByteArray> before;
    switch (c.screen) {
    case TScreen::DesignStep: {
        expectedPages = designAndChange();
        ASSERT_EQ(expectedPages, 4u);
        stop();
        break;
    }
    case TScreen::CancelQuestion: {
        expectedPages = designAndChange();
        ASSERT_EQ(expectedPages, 4u);
        // "Abbrechen": the question waits for a tap, and the stop comes.
        stopAtTheBox();
        wizard->DesignStep()->OnCancelQuery();
        EXPECT_EQ(boxText, QStringLiteral("Wollen Sie den Vorgang wirklich abbrechen?"));
        break;
    }
    case TScreen::RecoveryQuestion: {
        before = Contents(temp);
        open();
        stopAtTheBox();
        ASSERT_TRUE(waitFor([this] { return stopped; }));
        EXPECT_EQ(boxText, QStringLiteral("Wollen Sie das in Arbeit befindliche Projekt wiederherstellen?"));
        break;
    }
    case TScreen::BeforeTheQuestion: {
        before = Contents(temp);
        // The station stops while the wizard comes up, before it asks.
        int asked = 0;
        SetMessageDlgHandler([&asked](const QString &, TMsgDlgType, TMsgDlgButtons) {
            ++asked;
            return int(mrNo);
        });
        open();
        stop();
        QCoreApplication::processEvents();
        // Where the wizard was about to ask.
        wizard->OfferRecovery();
        EXPECT_EQ(asked, 0);
        break;
    }
    }
    QCoreApplication::processEvents();
    EXPECT_FALSE(wizard->isVisible());
    EXPECT_TRUE(wizard->KeepsAutosave()) << "the engine would empty the temp folder";
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    wizard.reset();

    // Untouched where no design was open; else autosaved as it was at the stop.
    if (!before.isEmpty()) {
        EXPECT_EQ(Contents(temp), before);
    }
    ASSERT_TRUE(TFrmPluginWizardAutoRecoverController::HasAutosave());
    // The station offers it on the card of its pictures only.
    EXPECT_TRUE(AutosavePictures::MediumHolds(temp, cards.cardE));
    auto restored = cards.w.NewData();
    TFrmPluginWizardAutoRecoverController().Execute(*restored, nullptr);
    ASSERT_EQ(restored->Projects.size(), 1u);
    const auto &pages = restored->Projects.front()->PageLayouts;
    EXPECT_EQ(pages.size(), expectedPages);
    int shown = 0;
    for (const auto &page : pages)
        for (const auto &area : page->Areas)
            if (const auto *image = dynamic_cast<const TPluginProjektPageLayoutImageArea *>(area.get());
                image && QFileInfo(image->FileName).isFile())
                ++shown;
    EXPECT_EQ(shown, 3);
}

INSTANTIATE_TEST_SUITE_P(Screens, StopWhile, ::testing::ValuesIn(kStops),
                         [](const ::testing::TestParamInfo<TStopCase> &info) { return std::string(info.param.name); });

// Only the customer's tapped "Nein" gives the design up; a question left
// without an answer asks again before a new design replaces it.
TEST_F(StopWhile, OnlyATappedNoGivesTheDesignUp)
{
    cards.autosave();
    int answer = mrNone;
    QStringList questions;
    SetMessageDlgHandler([&](const QString &text, TMsgDlgType, TMsgDlgButtons) {
        questions << text;
        return answer;
    });
    open();
    ASSERT_TRUE(waitFor([&] { return !questions.isEmpty(); }));
    EXPECT_TRUE(wizard->RecoveryUndecided());
    EXPECT_TRUE(wizard->KeepsAutosave());
    EXPECT_TRUE(TFrmPluginWizardAutoRecoverController::HasAutosave());
    // A new design: asked first; "Nein" keeps the design, "Ja" gives it up.
    answer = mrNo;
    EXPECT_THROW(wizard->ConfirmAbandonRecovery(), EAbort);
    EXPECT_TRUE(TFrmPluginWizardAutoRecoverController::HasAutosave());
    answer = mrYes;
    wizard->ConfirmAbandonRecovery();
    EXPECT_FALSE(wizard->RecoveryUndecided());
    EXPECT_FALSE(wizard->KeepsAutosave());
    EXPECT_FALSE(TFrmPluginWizardAutoRecoverController::HasAutosave());
    EXPECT_EQ(questions.size(), 3);
}

// "Projekt öffnen" with a changed design in progress, and the stop comes: in
// the project dialog (the open is abandoned whole: nothing is closed, and the
// stop's autosave keeps the design as it is), or once the open has closed the
// design for the chosen project (the open finishes, and the autosave keeps
// the opened project, whole). No question waits for a tap after the stop.
struct TOpenStop
{
    const char *name;
    bool afterClose;
};

const TOpenStop kOpenStops[] = {
    {"InTheProjectDialog", false},
    {"OnceTheDesignWasClosed", true},
};

class StopWhileOpening : public StopWhile
{
};

TEST_F(StopWhileOpening, TheDesignIsKeptOrTheOpenFinishesFirst)
{
    cards.w.SaveProject(QStringLiteral("s1"), cards.w.kat, QStringLiteral("Urlaub"), 2, 1);
    for (const TOpenStop &c : kOpenStops) {
        SCOPED_TRACE(c.name);
        stopped = false;
        cards.autosave();
        ASSERT_EQ(designAndChange(), 4u);
        QStringList questions;
        SetMessageDlgHandler([&questions](const QString &text, TMsgDlgType, TMsgDlgButtons) {
            questions << text;
            return int(mrNo);
        });
        wizard->OnLoadController = [this, &c](TFrmPluginWizardLoadController &controller) {
            controller.ShowDialog = [this, &c](const TFrmPluginWizardLoadController::TDialogSetup &,
                                               TFrmPluginWizardLoadController::TDialogChoice &choice) {
                choice.ProjectName = QStringLiteral("s1");
                if (!c.afterClose)
                    stop();
                return true;
            };
            if (c.afterClose)
                controller.AfterClose = [this] { stop(); };
        };
        wizard->OpenProject(false, false);
        QCoreApplication::processEvents();
        EXPECT_FALSE(wizard->isVisible());
        EXPECT_TRUE(wizard->KeepsAutosave());
        EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
        // Asked to save only before the stop.
        EXPECT_EQ(questions.size(), c.afterClose ? 1 : 0) << questions.join(u'\n').toStdString();
        wizard.reset();
        SetMessageDlgHandler(nullptr);

        ASSERT_TRUE(TFrmPluginWizardAutoRecoverController::HasAutosave());
        auto restored = cards.w.NewData();
        TFrmPluginWizardAutoRecoverController().Execute(*restored, nullptr);
        ASSERT_EQ(restored->Projects.size(), 1u);
        const auto &pages = restored->Projects.front()->PageLayouts;
        EXPECT_EQ(pages.size(), c.afterClose ? 2u : 4u);
        int shown = 0, named = 0;
        for (const auto &page : pages)
            for (const auto &area : page->Areas)
                if (const auto *image = dynamic_cast<const TPluginProjektPageLayoutImageArea *>(area.get());
                    image && !image->FileName.isEmpty()) {
                    ++named;
                    shown += QFileInfo(image->FileName).isFile() ? 1 : 0;
                }
        EXPECT_EQ(shown, named);
        EXPECT_EQ(shown, c.afterClose ? 2 : 3);
        // The next case starts from an empty plug-in folder.
        TPluginApplicationSettings::Instance().ClearTempDirectory();
        // The loops the stop ended: a new one turns again.
        QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
        QCoreApplication::exec();
    }
}

// ---------------------------------------------------------------------------
// A picture changed after the last autosave.

enum class TChange { Replace, Add, Remove };
enum class TEnd { Stop, Crash };

struct TPictureCase
{
    const char *name;
    TChange change;
    TEnd end;
    bool otherReader;
};

void PrintTo(const TPictureCase &c, std::ostream *os)
{
    *os << c.name;
}

const TPictureCase kPictureCases[] = {
    {"ReplaceStopSameReader", TChange::Replace, TEnd::Stop, false},
    {"ReplaceStopOtherReader", TChange::Replace, TEnd::Stop, true},
    {"ReplaceCrashSameReader", TChange::Replace, TEnd::Crash, false},
    {"ReplaceCrashOtherReader", TChange::Replace, TEnd::Crash, true},
    {"AddStopSameReader", TChange::Add, TEnd::Stop, false},
    {"AddStopOtherReader", TChange::Add, TEnd::Stop, true},
    {"AddCrashSameReader", TChange::Add, TEnd::Crash, false},
    {"AddCrashOtherReader", TChange::Add, TEnd::Crash, true},
    {"RemoveStopSameReader", TChange::Remove, TEnd::Stop, false},
    {"RemoveStopOtherReader", TChange::Remove, TEnd::Stop, true},
    {"RemoveCrashSameReader", TChange::Remove, TEnd::Crash, false},
    {"RemoveCrashOtherReader", TChange::Remove, TEnd::Crash, true},
};

class PictureAfterTheAutosave : public ::testing::TestWithParam<TPictureCase>
{
protected:
    CardWork cards;
};

TEST_P(PictureAfterTheAutosave, ComesBackInItsSlotFromTheCard)
{
    const TPictureCase &c = GetParam();
    // Slot 2 stays empty at the autosave unless a picture is added to it.
    S &project = cards.autosave(c.change == TChange::Add ? 2 : 3);
    // The card's picture each slot shows at the last autosave, -1: none.
    std::vector<int> atAutosave = {0, 1, c.change == TChange::Add ? -1 : 2};
    std::vector<int> atStop = atAutosave;
    const auto slot = [&project](int p) {
        return dynamic_cast<TPluginProjektPageLayoutImageArea *>(project.PageLayouts[size_t(p)]->Areas.front().get());
    };
    // The customer's change: a replaced picture's working copy goes (the
    // design step deletes what no page uses), an added one comes.
    switch (c.change) {
    case TChange::Replace: {
        const QString old = slot(0)->FileName;
        cards.place(*slot(0), project, 7);
        ASSERT_TRUE(QFile::remove(old));
        atStop[0] = 7;
        break;
    }
    case TChange::Add:
        cards.place(*slot(2), project, 9);
        atStop[2] = 9;
        break;
    case TChange::Remove:
        ASSERT_TRUE(QFile::remove(slot(1)->FileName));
        slot(1)->ClearContent();
        slot(1)->FileNameOriginal.clear();
        atStop[1] = -1;
        break;
    }
    // A stop autosaves the design as it is; a crash leaves the last autosave.
    if (c.end == TEnd::Stop)
        cards.save(project);
    const std::vector<int> &expected = c.end == TEnd::Stop ? atStop : atAutosave;
    QString card = cards.cardE;
    if (c.otherReader) {
        ASSERT_NO_FATAL_FAILURE(cards.moveCardToG());
        card = cards.cardG;
    }

    // "Ja".
    auto restored = cards.w.NewData();
    try {
        TFrmPluginWizardAutoRecoverController().Execute(*restored, nullptr);
    } catch (const std::exception &e) {
        FAIL() << ExceptionChainText(e).toStdString();
    }
    ASSERT_EQ(restored->Projects.size(), 1u);
    const auto &pages = restored->Projects.front()->PageLayouts;
    ASSERT_EQ(pages.size(), 3u);
    for (int p = 0; p < 3; ++p) {
        SCOPED_TRACE(p);
        const auto *image = dynamic_cast<const TPluginProjektPageLayoutImageArea *>(pages[size_t(p)]->Areas.front().get());
        ASSERT_TRUE(image);
        if (expected[size_t(p)] < 0) {
            EXPECT_TRUE(image->FileName.isEmpty()) << image->FileName.toStdString();
            continue;
        }
        const QString original = cards.picture(card, expected[size_t(p)]);
        ASSERT_TRUE(QFileInfo(image->FileName).isFile())
            << "an empty slot: " << image->FileName.toStdString() << "\n"
            << [] {
                   QFile log(TLogFile::Instance().GetFileName());
                   return log.open(QIODevice::ReadOnly) ? log.readAll().right(3000).toStdString() : std::string();
               }();
        EXPECT_EQ(Bytes(image->FileName), Bytes(original)) << image->FileName.toStdString();
        EXPECT_EQ(image->FileNameOriginal, original);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, PictureAfterTheAutosave, ::testing::ValuesIn(kPictureCases),
                         [](const ::testing::TestParamInfo<TPictureCase> &info) { return std::string(info.param.name); });

} // namespace pelvaro::test::wizardstop_test
