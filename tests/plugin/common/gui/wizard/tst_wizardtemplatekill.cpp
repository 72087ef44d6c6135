// Opening a project generated from a template (a single project and a
// combination) in a forked helper that is killed at every step in turn: each
// clock reading (the new ids), each move of the unpacked archive, each report
// the load shows (a picture of the template is missing), and at times spread
// over the whole open. After the next start of the plug-in the save folder is
// byte for byte as before: no part of the template is listed as a project
// nobody saved, and nothing of it is left half there.

#include "wizardsupport.h"

#include "gui/umessagedlg.h"
#include "plugin/common/gui/wizard/ufrmpluginwizardloadcontroller.h"
#include "plugin/common/projekt/upluginprojektexchange.h"
#include "support/testsupport.h"
#include "plugin/common/projekt/upluginprojektpending.h"
#include "system/uexceptionhandler.h"
#include "system/uplatform.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <csignal>
#include <gtest/gtest.h>

namespace pelvaro::test::wizardtemplatekill_test {

using Controller = TFrmPluginWizardLoadController;

struct TemplateOpenKill : ::testing::Test
{
    void SetUp() override
    {
        SetMessageDlgHandler([](const QString &, TMsgDlgType, TMsgDlgButtons) { return static_cast<int>(mrOk); });
        SetErrorDialogShower([](const QString &, const std::exception *, int, bool) {});
        // The customer's own projects, and the two projects the lab's packages carry.
        w.SaveProject("s1", w.kat, "Urlaub", 2, 1);
        w.SaveProject("t1", w.kat, "Vorlage", 3, 2);
        w.SaveProject("tu", w.u, "Vorlage - Umschlag", 1, 1);
        w.SaveProject("ti", w.i, "Vorlage - Inhalt", 4, 1);
        w.WriteEnvironment("t.env", "Vorlage", "tu", "ti");
        // One picture of each is missing: its load shows a report.
        for (const char *project : {"t1", "ti"}) {
            const QString folder = w.Save() + QString::fromLatin1(project);
            const QStringList pictures = QDir(folder).entryList({"bild*.jpg"}, QDir::Files, QDir::Name);
            ASSERT_FALSE(pictures.isEmpty());
            ASSERT_TRUE(QFile::remove(folder + u'/' + pictures.front()));
        }
        w.MakeTemplatePackage("einzeln", "t1", false);
        w.MakeTemplatePackage("kombi", "t.env", true);
        w.Design(); // the helper opens into the design step made here
    }
    void TearDown() override
    {
        SetMessageDlgHandler(nullptr);
        SetErrorDialogShower(nullptr);
    }

    // Runs a forked helper that opens the template and kills itself at its
    // step number killAt (0: never), or is killed after afterMs (0: never).
    // -1 killed, 0 opened, else its failure code.
    int RunHelper(const QString &templateId, int killAt, int afterMs = 0)
    {
        return RunForked(
            [&] {
                static int steps = 0;
                static const QDateTime start = QDateTime::currentDateTime().addDays(1);
                const auto step = [killAt] {
                    if (++steps == killAt)
                        raise(SIGKILL);
                };
                Services::SetClock([step] {
                    step();
                    return start.addSecs(steps);
                });
                Services::SetSleeper([](int) {});
                TFrmPluginProjektLoadImportController::AfterMoveIn = step;
                SetMessageDlgHandler([step](const QString &, TMsgDlgType, TMsgDlgButtons) {
                    step();
                    return static_cast<int>(mrOk);
                });
                SetErrorDialogShower([step](const QString &, const std::exception *, int, bool) { step(); });
                auto data = w.NewData();
                Controller controller(w.definition);
                controller.ShowDialog = [&](const Controller::TDialogSetup &, Controller::TDialogChoice &choice) {
                    choice.TemplateId = templateId;
                    return true;
                };
                controller.ShowNote = [step](const QString &, const QString &) { step(); };
                try {
                    return controller.Execute(w.Design(), *data) && !data->Projects.empty() ? 0 : 4;
                } catch (...) {
                    return 3;
                }
            },
            afterMs);
    }

    // The plug-in's next start, then the save folder as it was.
    void CheckAfterNextStart(const QMap<QString, QByteArray> &before)
    {
        TPluginProjektPendingFolders::CleanUp(w.Save());
        const QMap<QString, QByteArray> after = ProjektWork::EntryManifest(w.Save());
        EXPECT_EQ(after.keys().join(u' ').toStdString(), before.keys().join(u' ').toStdString());
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            EXPECT_EQ(after.value(it.key()), it.value()) << qPrintable(it.key());
    }

    WizardWork w;
};

TEST_F(TemplateOpenKill, TheSaveFolderStaysAsItWasWhateverStepAKillHits)
{
    const QMap<QString, QByteArray> before = ProjektWork::EntryManifest(w.Save());
    for (const char *id : {"einzeln", "kombi"}) {
        const QString templateId = QString::fromLatin1(id);
        SCOPED_TRACE(id);
        // Killed at each step until the open gets through.
        int finished = -1;
        int step = 1;
        for (; step <= 200 && finished < 0; ++step) {
            SCOPED_TRACE(step);
            finished = RunHelper(templateId, step);
            CheckAfterNextStart(before);
        }
        EXPECT_EQ(finished, 0) << "the open took more than 200 steps or failed";
        EXPECT_GT(step, 4) << "too few steps to kill at";

        // Killed at times spread over a whole open.
        QElapsedTimer timer;
        timer.start();
        ASSERT_EQ(RunHelper(templateId, 0), 0);
        const qint64 whole = std::max<qint64>(timer.elapsed(), 10);
        for (int n = 1; n <= 6; ++n) {
            SCOPED_TRACE(n);
            RunHelper(templateId, 0, static_cast<int>(whole * n / 7));
            CheckAfterNextStart(before);
        }
    }
}

} // namespace pelvaro::test::wizardtemplatekill_test
