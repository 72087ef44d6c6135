// The directory export screens through their skin controls: the scanner's
// framing letters, export and retry, closing refused while exporting, and the
// result page's confirmation on a failing printer.
#include "demostation.h"

#include "app/kiosk/gui/ufraauftragfinishdirectoryexport.h"
#include "business/order/uauftrag.h"
#include "business/order/uauftragpositionbild.h"
#include "business/printing/uprinterservice.h"
#include "business/transfer/uauftragdirectoryexporter.h"
#include "business/settings/ukioskapplicationsettings.h"
#include "business/settings/ukioskusersettings.h"
#include "gui/files/ufrmfileopendialog.h"
#include "gui/skin/skindriver.h"
#include "gui/ufrastatusgrid.h"

#include <QEventLoop>
#include <QLineEdit>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

namespace tst_directoryexportscreen {

using namespace pelvaro;
using namespace pelvaro::test;

// Each test gets a freshly built export page with a one-line order, a picture file on disk and an
// export folder, all inside the test directory. The tests act as a customer would: they fill the
// fields, press skin buttons by name through Press, let WaitForExport run until the exporter has
// ended, and then read the status grid, the button states and the exported files. Settings and
// services are shared with the application, so SetUp fills them before the page is created and
// shown.
class DirectoryExportScreen : public DemoStationTest
{
protected:
    void SetUp() override
    {
        DemoStationTest::SetUp();
        TMainWindowDialogs none;
        TFrmMain::SetDialogs(none);
        start();
        // The raw pointer has to be taken before the move: Services owns the printer service
        // afterwards and the local unique_ptr is empty.
        auto printers = std::make_unique<TSimulatedPrinterService>(m_dir->file("jobs"));
        printers->QueueList = {{"Buero", "Büro", true}};
        m_printers = printers.get();
        Services::SetPrinterService(std::move(printers));
        TKioskUserSettings &user = TKioskApplicationSettings::Instance().GetUserSettings();
        user.Auftragsbestaetigung.Copies = 1;
        user.DirectoryExport.Directory = m_dir->file("export");
        // With this selection the page asks for the two numbers and hides the folder field; the
        // folder chooser test switches to dsUserDefined and shows the page again.
        user.DirectoryExport.DirectorySelection = dsOrderData;
        user.DirectoryExport.Encryption = false;
        user.DirectoryExport.ImageUploadOptimization = false;
        // The folder must exist first, because opening a file for writing does not create missing
        // directories. The empty file means that exports go into a folder that already has
        // content.
        QDir().mkpath(m_dir->file("export"));
        QFile keep(m_dir->file("export/liesmich.txt"));
        keep.open(QIODevice::WriteOnly);

        m_order.Kunde().Name = QStringLiteral("Erika Meier");
        QImage picture(300, 200, QImage::Format_RGB32);
        picture.fill(Qt::darkBlue);
        // The order line only names this file, so it has to be on disk when the export starts. The
        // retry test provokes its failure by renaming it.
        picture.save(m_dir->file("0001-bild.jpg"), "JPG");
        auto line = std::make_unique<TAuftragPositionBild>();
        line->ArtikelNr = "109";
        line->Bezeichnung = "Bild";
        line->Anzahl = 1;
        line->Directory = m_dir->path() + u'/';
        line->Filename = "0001-bild.jpg";
        m_order.AddPosition(std::move(line));

        m_page = std::make_unique<TFraAuftragFinishDirectoryExport>();
        m_page->resize(1366, 768);
        m_page->LoadSkin();
        // The page is given the address of the fixture's order. m_order is declared before m_page
        // and therefore outlives it.
        m_page->SetAuftrag(&m_order);
        m_page->OnNext = [this](TFraAuftragTask *) {
            ++m_nexts;
            if (m_loop)
                m_loop->quit();
        };
        m_page->show();
        // Qt reports a focus widget only for the active window, and the scanner test sends its
        // keys to whatever QApplication::focusWidget() returns.
        QApplication::setActiveWindow(m_page.get());
        m_page->ShowTask();
        settle();
    }

    void TearDown() override
    {
        // The page goes first, while the printer service and the station it was built on are still
        // there.
        m_page.reset();
        Services::SetPrinterService(nullptr);
        DemoStationTest::TearDown();
    }

    // Returns whether the driver could press the button, not whether the action behind it
    // succeeded; a refused or failed export still gives true.
    bool Press(const QString &name)
    {
        TSkinDriver driver(m_page.get());
        return bool(driver.Press(name));
    }

    // Processes events until the exporter has ended.
    void WaitForExport()
    {
        QTimer guard;
        guard.start(100); // wakes the wait now and then
        // Ends at once if no exporter was ever created. Otherwise both the page's Running() and
        // the exporter's own isRunning() must be false. WaitForMoreEvents blocks until an event
        // arrives, so without the timer the condition might not be looked at again after the
        // exporter has ended.
        while (m_page->Exporter() && (m_page->Running() || m_page->Exporter()->isRunning()))
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        settle();
    }

    QString State(const QString &name) { return TSkinDriver(m_page.get()).ButtonState(name); }

    // Not owned; set in SetUp so that tests can make the printer fail and count its jobs.
    TSimulatedPrinterService *m_printers = nullptr;
    TAuftrag m_order;
    std::unique_ptr<TFraAuftragFinishDirectoryExport> m_page;
    QEventLoop *m_loop = nullptr;
    // Counts the calls of OnNext: a successful export raises it by one, a failed one leaves it
    // alone.
    int m_nexts = 0;
};

TEST_F(DirectoryExportScreen, ScannedNumbersExportAndMoveOn)
{
    EXPECT_TRUE(m_page->edtHaendlerNr->isVisible());
    EXPECT_FALSE(m_page->edtDirectory->isVisible());
    EXPECT_EQ(State("btnRetry"), "hidden");
    EXPECT_EQ(State("btnCancel"), "hidden");
    m_page->edtHaendlerNr->setFocus();
    // The focus is looked up again for each character because the page moves it while the scan
    // comes in. In B4711BC815C the digits between the two B end up in edtHaendlerNr and those
    // between the two C in edtAuftragNr, while the letters themselves appear in neither.
    for (QChar c : QStringLiteral("B4711BC815C")) {
        QWidget *target = QApplication::focusWidget();
        ASSERT_TRUE(target == m_page->edtHaendlerNr || target == m_page->edtAuftragNr);
        QTest::keyClicks(target, QString(c));
    }
    EXPECT_EQ(m_page->edtHaendlerNr->text(), "4711");
    EXPECT_EQ(m_page->edtAuftragNr->text(), "815");
    EXPECT_EQ(QApplication::focusWidget(), m_page->edtHaendlerNr);

    ASSERT_TRUE(Press("btnNext"));
    WaitForExport();
    // On a mismatch the output shows the exporter's last status and the tail of the log, since the
    // count alone does not tell why the export failed.
    EXPECT_EQ(m_nexts, 1) << (m_page->Exporter() ? m_page->Exporter()->StatusText.toStdString() : std::string("none"))
                          << " " << logText().right(600).toStdString();
    // The target folder is named from both numbers, 4711 and 815 giving 4711.815, and the picture
    // 0001-bild.jpg arrives as 1-bild.jpg.
    EXPECT_TRUE(QFileInfo::exists(m_dir->file("export/4711.815/1-bild.jpg")));
    EXPECT_TRUE(QFileInfo::exists(m_dir->file("export/4711.815/auftrag.mzq")));
    EXPECT_EQ(m_page->grdStatus->RowAt(m_page->grdStatus->RowCount() - 1).beschreibung, "Fertig");
}

TEST_F(DirectoryExportScreen, ChecksThenRetryAfterAFailure)
{
    ASSERT_TRUE(Press("btnNext"));
    EXPECT_EQ(m_messages.last(), "Bitte HändlerNr eingeben.");
    m_page->edtHaendlerNr->setText("47x");
    m_page->edtAuftragNr->setText("815");
    ASSERT_TRUE(Press("btnNext"));
    EXPECT_EQ(m_messages.last(), "HändlerNr muss numerisch sein.");
    // Neither refused press has created an exporter: the fields are checked before any export
    // begins.
    EXPECT_EQ(m_page->Exporter(), nullptr);

    m_page->edtHaendlerNr->setText("4711");
    // The order still names the old file, so the field checks pass and the failure comes from the
    // export itself.
    QFile::rename(m_dir->file("0001-bild.jpg"), m_dir->file("weg.jpg"));
    ASSERT_TRUE(Press("btnNext"));
    WaitForExport();
    EXPECT_EQ(m_nexts, 0);
    EXPECT_EQ(m_page->grdStatus->RowAt(m_page->grdStatus->RowCount() - 1).status, 1);
    // The failure reaches the customer in German, without the hidden folder's path.
    const QString failure = m_page->grdStatus->RowAt(m_page->grdStatus->RowCount() - 1).beschreibung;
    EXPECT_EQ(failure, QStringLiteral("Es ist ein Fehler aufgetreten: ")
                           + TAuftragDirectoryExporter::FailureText(TAuftragDirectoryExporter::efOther));
    EXPECT_EQ(m_page->Exporter()->Failure, TAuftragDirectoryExporter::efOther);
    // The file name is kept in FailureDetail, while the grid row above shows only the general
    // text.
    EXPECT_TRUE(m_page->Exporter()->FailureDetail.contains("0001-bild.jpg"));
    {
        // A message longer than the row is wide shows whole: the row grows to its lines.
        QTableWidget *grid = m_page->grdStatus->grdStatus;
        // Forty x, each replaced by a five-character word with its space, give 200 characters
        // after the prefix.
        const QString text = QStringLiteral("Es ist ein Fehler aufgetreten: ") + QString(40, u'x').replace(u'x', QStringLiteral("Wort "));
        m_page->grdStatus->AddStatus(text, TLogLevel::Error, -1, true);
        const int row = grid->rowCount() - 1;
        // Measures the height the text needs when wrapped to the column's width less 8 pixels. The
        // 10000 only leaves enough room downwards.
        const QRect needed = grid->fontMetrics().boundingRect(QRect(0, 0, grid->columnWidth(2) - 8, 10000),
                                                              Qt::TextWordWrap, text);
        // Makes sure the text really takes more than one line; otherwise the row height check
        // below would prove nothing.
        ASSERT_GT(needed.height(), grid->fontMetrics().height());
        EXPECT_GE(grid->rowHeight(row), needed.height());
        EXPECT_EQ(grid->textElideMode(), Qt::ElideNone);
    }
    EXPECT_EQ(State("btnRetry"), "normal");
    EXPECT_EQ(State("btnNext"), "hidden");
    EXPECT_EQ(State("btnPrevious"), "normal");

    // With the picture back in place the retry needs no new input, as both numbers are still in
    // their fields.
    QFile::rename(m_dir->file("weg.jpg"), m_dir->file("0001-bild.jpg"));
    ASSERT_TRUE(Press("btnRetry"));
    WaitForExport();
    EXPECT_EQ(m_nexts, 1);
    EXPECT_TRUE(QFileInfo::exists(m_dir->file("export/4711.815/4711.815.dsc")));
}

TEST_F(DirectoryExportScreen, ClosingIsRefusedWhileExporting)
{
    m_page->edtHaendlerNr->setText("4711");
    m_page->edtAuftragNr->setText("815");
    ASSERT_TRUE(Press("btnNext"));
    // the exporter waits for its first report until events are processed
    ASSERT_TRUE(m_page->Running());
    EXPECT_EQ(State("btnCancel"), "normal");
    // Starts as true so that a false can only come from CloseQuery; it is set to true again before
    // the second query for the same reason.
    bool canClose = true;
    m_page->CloseQuery(nullptr, canClose);
    EXPECT_FALSE(canClose);
    EXPECT_EQ(m_messages.last(), "Die Applikation kann nicht beendet werden wenn der Export aktiv ist.");
    WaitForExport();
    canClose = true;
    m_page->CloseQuery(nullptr, canClose);
    EXPECT_TRUE(canClose);
}

TEST_F(DirectoryExportScreen, DirectoryButtonChoosesAFolderWithTheStationsChooser)
{
    TKioskApplicationSettings::Instance().GetUserSettings().DirectoryExport.DirectorySelection = dsUserDefined;
    // SetUp has already shown the task with the other selection, so it is shown again for the page
    // to take up the new one.
    m_page->ShowTask();
    settle();
    ASSERT_EQ(m_page->edtDirectory->text(), m_dir->file("export"));
    QDir().mkpath(m_dir->file("export/kunde"));
    struct Answer { bool confirm; QString expected; };
    // The unconfirmed answer has to come first: it leaves the field at export, where the second
    // round expects the chooser to open. After the confirmed one the field holds export/kunde.
    for (const Answer &answer : {Answer{false, m_dir->file("export")}, Answer{true, m_dir->file("export/kunde")}}) {
        QString opened;
        TFrmFileOpenDialog::SetHandler([&](TFrmFileOpenDialog &d) {
            EXPECT_EQ(d.Mode, TFrmFileOpenDialog::fmFolder);
            EXPECT_EQ(d.Options, unsigned(TFrmFileOpenDialog::foNewFolder));
            opened = d.GetDirectory();
            // Selecting a folder alone does not change the page's field; only the round that also
            // calls Open does.
            d.SelectDirectory(m_dir->file("export/kunde"));
            if (answer.confirm)
                d.Open();
            return d.ModalResult();
        });
        ASSERT_TRUE(Press("btnDirectorySelect"));
        // The handler refers to locals of this round, so it must not stay registered beyond it.
        TFrmFileOpenDialog::SetHandler(nullptr);
        EXPECT_EQ(opened, m_dir->file("export")); // starts at the field's folder
        EXPECT_EQ(m_page->edtDirectory->text(), answer.expected);
    }
}

TEST_F(DirectoryExportScreen, ResultPagePrintsTheConfirmationUntilAbort)
{
    TFraAuftragFinishDirectoryExport2Kiosk result;
    result.resize(1366, 768);
    result.LoadSkin();
    result.SetAuftrag(&m_order);
    m_printers->Failure = "Drucker offline";
    // Keeps the printer failing on every attempt until Failure is cleared.
    m_printers->FailOnce = false;
    int asked = 0;
    SetMessageDlgHandler([&](const QString &text, TMsgDlgType, TMsgDlgButtons buttons) {
        EXPECT_TRUE(text.contains("Drucker offline"));
        EXPECT_TRUE(buttons & mbIgnore);
        // Counts before comparing: questions 1 and 2 are answered with Ignore and lead to another
        // attempt, question 3 with Abort, which ends them. That gives exactly three questions.
        return ++asked < 3 ? int(mrIgnore) : int(mrAbort);
    });
    result.show();
    result.ShowTask();
    EXPECT_EQ(asked, 3);
    m_printers->Failure.clear();
    result.ShowTask();
    // Just the one job from the second ShowTask; the three failed attempts have left none.
    EXPECT_EQ(m_printers->Jobs.size(), 1u);
    int nexts = 0;
    result.OnNext = [&nexts](TFraAuftragTask *) { ++nexts; };
    ASSERT_TRUE(TSkinDriver(&result).Press("btnNext"));
    EXPECT_EQ(nexts, 1);
}

}  // namespace tst_directoryexportscreen
