// "Projekt öffnen" against the test lab: the customer turns to the tab
// "Projektvorlagen", taps a template the lab offers and opens it; it is
// installed from the lab and the dialog hands it back as the chosen template.

#include "gui/umessagedlg.h"
#include "lab/labprocess.h"
#include "plugin/common/gui/projekt/ufrmpluginprojektloaddlg.h"
#include "plugin/common/gui/vorlagen/ufrapluginprojekttemplate.h"
#include "plugin/common/vorlagen/upluginprojekttemplatedownloader.h"
#include "system/net/uhttpclient.h"
#include "system/uplatform.h"
#include "plugin/common/vorlagen/templatetestsupport.h"

#include <QApplication>
#include <QFileInfo>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

namespace tst_templateloaddlg {

using namespace pelvaro;
using namespace pelvaro::test;

// Drives the real dialog with simulated mouse clicks while a lab process answers its downloads.
// The clock and the message handler are replaced for the whole run, and the dialog lives in an
// inner scope so that it is gone before either is put back. The checks go from the catalogue
// fetch, through the choice of a tile, to the files on disk and the dialog's result.
TEST(TemplateLoadDialog, ATemplateOfTheLabOpensThroughTheDialog)
{
    TemplateKeysFile keys;
    ScratchDir dir;
    std::unique_ptr<LabProcess> lab = StartTemplateLab(keys.path());
    const QDateTime now(QDate(2026, 12, 15), QTime(9, 0));
    Services::SetClock([now] { return now; });
    QStringList messages;
    // Answers each message at once, with Yes where that button is offered and OK otherwise, so no
    // box waits for a user. The texts are kept for the check at the end.
    const MessageDlgHandler old = SetMessageDlgHandler([&messages](const QString &text, TMsgDlgType, TMsgDlgButtons buttons) {
        messages << text;
        return int((buttons & mbYes) ? mrYes : mrOk);
    });
    const QString folder = dir.path() + QStringLiteral("/vorlagen.prj");
    // Starts as a null time, so the dialog reads that no catalogue update has happened yet.
    // Declared outside the dialog's scope because the callbacks below hold a reference to it.
    QDateTime lastUpdate;
    {
        TFrmPluginProjektLoadDlg dlg;
        dlg.SaveDir = dir.path() + QStringLiteral("/save");
        dlg.ShowTemplates = true;
        dlg.TemplateDir = folder;
        dlg.Initialize();
        ASSERT_TRUE(dlg.FraTemplate);
        dlg.FraTemplate->ConfigureDownloader = [&lab](TPluginProjektTemplateAbstractDownloader &d) {
            PointAtTemplateLab(d, *lab, {QStringLiteral("5.1"), QStringLiteral("demo"), 1, 0}, QStringLiteral("1"), 20000,
                               60000);
        };
        dlg.FraTemplate->GetLastCatalogueUpdate = [&lastUpdate] { return lastUpdate; };
        dlg.FraTemplate->SetLastCatalogueUpdate = [&lastUpdate](const QDateTime &t) { lastUpdate = t; };
        dlg.ReloadGrid(true);
        dlg.show();
        QApplication::processEvents();

        // The tab fetches the lab's catalogue: one template, not installed yet.
        dlg.pcGrids->setCurrentIndex(1);
        ASSERT_TRUE(dlg.OnTemplatesTab());
        // Counts from the start of the lab, so a fetch by the earlier ReloadGrid or show would
        // count here too.
        EXPECT_EQ(lab->journalFor(QStringLiteral("pluginprojecttemplate")).size(), 1);
        // Exact equality works only because the clock stands still at 09:00.
        EXPECT_EQ(lastUpdate, now);
        ASSERT_EQ(dlg.FraTemplate->TileCount(), 1);
        EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/winterzauber")));
        EXPECT_FALSE(dlg.btnProjektDelete->isEnabled());

        // A tap on its tile, then "Öffnen": installed from the lab and chosen.
        QListWidgetItem *tile = dlg.FraTemplate->lvwTemplate->item(0);
        ASSERT_TRUE(tile);
        const QRect rect = dlg.FraTemplate->lvwTemplate->visualItemRect(tile);
        // The click goes to the viewport, since visualItemRect gives its rectangle in viewport
        // coordinates.
        QTest::mouseClick(dlg.FraTemplate->lvwTemplate->viewport(), Qt::LeftButton, {}, rect.center());
        EXPECT_EQ(dlg.FraTemplate->GetSelectedTemplateId(), QStringLiteral("winterzauber"));
        QTest::mouseClick(dlg.btnOpen, Qt::LeftButton);
        // The dialog was opened with show(), not exec(), so its outcome is read from result(). No
        // events are processed in between: the installation must be complete when the click
        // returns.
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
        EXPECT_EQ(dlg.GetSelectedTemplateId(), QStringLiteral("winterzauber"));
        EXPECT_TRUE(dlg.GetSelectedProjektId().isEmpty());
        EXPECT_TRUE(dlg.TemplatesChanged());
        EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/winterzauber/version.txt")));
        EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/winterzauber/template.zip")));
    }
    // The handler refers to the local list of messages, so it must not stay set after the test
    // returns.
    SetMessageDlgHandler(old);
    Services::SetClock(nullptr);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QStringLiteral(" | ")).toStdString();
}

} // namespace tst_templateloaddlg
