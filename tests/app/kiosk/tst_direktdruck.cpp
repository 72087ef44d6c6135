// The direct-print screens through their skin controls: the print code, routing
// to the CUPS and the dye-sublimation printer, the busy dialog and failures.
#include "demostation.h"

#include "app/kiosk/gui/ufraauftragfinishdirektdruck.h"
#include "business/catalogue/uartikel.h"
#include "business/catalogue/uartikelkatalog.h"
#include "business/order/uauftrag.h"
#include "business/order/uauftragpositionbild.h"
#include "business/printing/ucpusblibrary.h"
#include "business/printing/uprinterservice.h"
#include "business/settings/ukioskapplicationsettings.h"
#include "business/settings/ukioskusersettings.h"
#include "gui/skin/skindriver.h"
#include "gui/ufrastatusgrid.h"
#include "gui/ufrmvirtualkeyboard.h"

#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace tst_direktdruck {

using namespace pelvaro;
using namespace pelvaro::test;

// The fixture puts a simulated CUPS service and a simulated dye-sublimation printer behind the
// page and assigns one article size to each. A test adds its lines with AddLine, calls Show to
// hand over the order and start the task, presses Next through PressNext, and then compares jobs,
// sheets and the grid rows from Lines. SetUp leaves the page unshown so that a test can still
// change the settings and the order.
class DirektDruckScreen : public DemoStationTest
{
protected:
    void SetUp() override
    {
        DemoStationTest::SetUp();
        TMainWindowDialogs none;
        TFrmMain::SetDialogs(none);
        start();
        auto printers = std::make_unique<TSimulatedPrinterService>(m_dir->file("jobs"));
        // The settings below name the printer by its second text, "Fotodrucker 13x18", while the
        // finished job carries the first, "Foto_B".
        printers->QueueList = {{"Buero", "Büro", true}, {"Foto_B", "Fotodrucker 13x18", false}};
        m_printers = printers.get();
        Services::SetPrinterService(std::move(printers));
        auto sim = std::make_unique<TSimulatedCpUsbPrinter>(m_dir->file("sheets"));
        m_sim = sim.get();
        Services::SetCpUsbLibrary(std::move(sim));
        // Pauses are recorded instead of waited for, so the tests run without delay and can check
        // the length that was asked for.
        Services::SetSleeper([this](int ms) { m_sleeps.push_back(ms); });

        TKioskUserSettings &user = TKioskApplicationSettings::Instance().GetUserSettings();
        user.Auftragsbestaetigung.Copies = 1;
        user.TouchScreen = false;
        user.DirektDruck.Printers.clear();
        const TArtikelKatalogPtr katalog = TArtikelKatalog::Aktuell();
        // Both pointers refer to the catalogue's own articles and are not owned by the fixture.
        m_dd = &katalog->FindArtikel("1000");
        m_cups = &katalog->FindArtikel("113");
        // The routing key is the size text: a line goes to the printer entered for its size, so
        // the two articles need different sizes to reach different printers.
        user.DirektDruck.Printers.emplace_back(Size(*m_dd), QStringLiteral("internal.mitsubishi.cp9550"));
        user.DirektDruck.Printers.emplace_back(Size(*m_cups), QStringLiteral("Fotodrucker 13x18"));
        user.DirektDruck.Count = 0;
        user.DirektDruck.Retries = 1;
        user.DirektDruck.Interval = 1;

        m_order.SetProduktLinie(*katalog->FindProduktLinie("D"));
        QImage picture(600, 400, QImage::Format_RGB32);
        picture.fill(Qt::darkGreen);
        picture.save(m_dir->file("bild.jpg"), "JPG");
        m_page = std::make_unique<TFraAuftragFinishDirektDruck>();
        m_page->resize(1920, 1080);
        m_page->LoadSkin();
        m_page->OnNext = [this](TFraAuftragTask *) { ++m_nexts; };
    }

    void TearDown() override
    {
        // The page is released before the services it prints through. The sleeper must be removed
        // as well, because it writes into this fixture's m_sleeps.
        m_page.reset();
        Services::SetSleeper(nullptr);
        Services::SetCpUsbLibrary(nullptr);
        Services::SetPrinterService(nullptr);
        DemoStationTest::TearDown();
    }

    // Width comes first, so a width of 10 and a height of 15 give "10x15".
    static QString Size(const TArtikel &a) { return QStringLiteral("%1x%2").arg(a.Width).arg(a.Height); }

    // Breite and Hoehe are the line's own measures and are passed apart from the article, so a
    // caller has to choose values that match the intended printer. All lines share the one picture
    // from SetUp.
    void AddLine(const TArtikel &artikel, int anzahl, int breite, int hoehe)
    {
        auto line = std::make_unique<TAuftragPositionBild>();
        line->ArtikelNr = artikel.Number;
        line->Bezeichnung = artikel.Name;
        line->Anzahl = anzahl;
        line->Directory = m_dir->path() + u'/';
        line->Filename = "bild.jpg";
        line->Breite = breite;
        line->Hoehe = hoehe;
        m_order.AddPosition(std::move(line));
    }

    void Show()
    {
        m_page->SetAuftrag(&m_order);
        m_page->show();
        // Showing the task already prints the order confirmation, so one job exists before Next is
        // pressed.
        m_page->ShowTask();
        settle();
    }

    // The result only tells whether the button could be pressed. Whether printing worked shows in
    // m_nexts, the jobs, the sheets and the grid. Pending events are handled before returning, so
    // these can be read straight away.
    bool PressNext()
    {
        TSkinDriver driver(m_page.get());
        const bool ok = bool(driver.Press("btnNext"));
        settle();
        return ok;
    }

    // Returns the grid's texts from top to bottom and marks rows of status 1, so that a failure
    // reads "Drucker offline [E]" and cannot be mistaken for a normal line.
    QStringList Lines() const
    {
        QStringList out;
        for (int i = 0; i < m_page->grdStatus->RowCount(); ++i)
            out << m_page->grdStatus->RowAt(i).beschreibung + (m_page->grdStatus->RowAt(i).status == 1 ? " [E]" : "");
        return out;
    }

    TSimulatedPrinterService *m_printers = nullptr;
    TSimulatedCpUsbPrinter *m_sim = nullptr;
    std::vector<int> m_sleeps;
    const TArtikel *m_dd = nullptr;
    const TArtikel *m_cups = nullptr;
    TAuftrag m_order;
    std::unique_ptr<TFraAuftragFinishDirektDruck> m_page;
    int m_nexts = 0;
};

TEST_F(DirektDruckScreen, NoCodePrintsAtOnceThroughBothPrinters)
{
    AddLine(*m_cups, 1, m_cups->Width, m_cups->Height);
    AddLine(*m_dd, 2, 10, 15);
    Show();
    EXPECT_FALSE(m_page->edtCode->isVisible());
    // The count is of order lines, not of prints: quantities 1 and 2 still make two photos.
    EXPECT_EQ(Lines().mid(0, 2), (QStringList{"Auftragsbestätigung drucken", "Es sind 2 Fotos zum Druck vorhanden."}));
    ASSERT_EQ(m_printers->Jobs.size(), 1u); // the confirmation
    ASSERT_TRUE(PressNext());
    EXPECT_EQ(m_nexts, 1) << Lines().join('|').toStdString() << " / " << m_messages.join('|').toStdString();
    // The confirmation and the CUPS line make two jobs; the dye-sublimation line does not pass
    // through this service.
    EXPECT_EQ(m_printers->Jobs.size(), 2u);
    EXPECT_EQ(m_printers->Jobs.back().Queue, "Foto_B");
    // Two prints of 10x15 share one sheet.
    EXPECT_EQ(m_sim->Sheets(), 1);
    EXPECT_TRUE(Lines().contains("Verwenden von Drucker Foto_B"));
    EXPECT_EQ(Lines().count("Druckvorgang erfolgreich abgeschlossen"), 2);
    EXPECT_EQ(m_sleeps.back(), 2000);
}

TEST_F(DirektDruckScreen, CodeMissingOrWrongPrintsNothing)
{
    // The code is set before Show, so the page already asks for it when it appears.
    TKioskApplicationSettings::Instance().GetUserSettings().DirektDruck.SetCode("4711");
    AddLine(*m_dd, 5, 10, 15);
    Show();
    EXPECT_TRUE(m_page->edtCode->isVisible());
    EXPECT_EQ(Lines().at(1), "Es ist 1 Foto zum Druck vorhanden."); // one line of quantity 5
    ASSERT_TRUE(PressNext());
    EXPECT_EQ(m_messages.last(), "Für den Druck ist ein Passwort erforderlich.");
    m_page->edtCode->setText("4712");
    ASSERT_TRUE(PressNext());
    EXPECT_EQ(m_messages.last(), "Das eingegebene Passwort ist falsch.");
    EXPECT_EQ(m_sim->Sheets(), 0);
    EXPECT_EQ(m_nexts, 0);
    m_page->edtCode->setText("4711");
    ASSERT_TRUE(PressNext());
    // Five prints at two to a sheet need three sheets, the last one half used.
    EXPECT_EQ(m_sim->Sheets(), 3);
    EXPECT_EQ(m_nexts, 1);
}

TEST_F(DirektDruckScreen, ACupsFailureSparesTheDyeSublimationLinesAndNextPrintsTheRest)
{
    AddLine(*m_cups, 1, m_cups->Width, m_cups->Height);
    AddLine(*m_dd, 1, 10, 15);
    Show();
    // Set after Show, so the confirmation has already gone out. It is not cleared before the
    // second press: FailOnce is left as it is, and only the first job fails.
    m_printers->Failure = "Drucker offline";
    ASSERT_TRUE(PressNext());
    EXPECT_EQ(m_nexts, 0);
    EXPECT_TRUE(Lines().contains("Drucker offline [E]")) << Lines().join('\n').toStdString();
    // The CUPS failure stops the run before the dye-sublimation line, which stays to be printed by
    // the next press.
    EXPECT_EQ(m_sim->Sheets(), 0);
    // once more: the CUPS line goes out now, then the dye-sublimation line
    ASSERT_TRUE(PressNext());
    EXPECT_EQ(m_nexts, 1);
    EXPECT_EQ(m_sim->Sheets(), 1);
    // The confirmation and the repeated CUPS line; the failed attempt does not count as a job.
    EXPECT_EQ(m_printers->Jobs.size(), 2u);
}

TEST_F(DirektDruckScreen, BusyDialogCancelEndsThePrinting)
{
    AddLine(*m_dd, 1, 10, 15);
    Show();
    // Enough not-ready answers to keep the printer busy until the dialog has been reported twice.
    m_sim->NotReady = std::vector<std::uint32_t>(100, 3);
    int shown = 0;
    m_page->OnBusyShown = [&](TFrmAuftragFinishDirektdruckBusyDlg &dlg) {
        ++shown;
        EXPECT_TRUE(dlg.isVisible());
        // The click has to come from inside the callback, since the printing is still going on
        // within PressNext. Waiting for the second report shows that the dialog is kept up while
        // the printer stays busy.
        if (shown == 2)
            QTest::mouseClick(dlg.btnAbbrechen, Qt::LeftButton);
    };
    ASSERT_TRUE(PressNext());
    EXPECT_GE(shown, 2);
    EXPECT_EQ(m_page->BusyDialog(), nullptr);
    EXPECT_EQ(Lines().last(), "Der Vorgang wurde abgebrochen. [E]");
    EXPECT_EQ(m_nexts, 0);
    EXPECT_EQ(m_sim->Sheets(), 0);
}

// The keyboard for the code is a window of its own: it leaves with the page,
// however the page is left.
TEST_F(DirektDruckScreen, TheKeyboardLeavesWithThePage)
{
    TKioskUserSettings &user = TKioskApplicationSettings::Instance().GetUserSettings();
    user.TouchScreen = true;
    user.DirektDruck.SetCode("4711");
    AddLine(*m_dd, 1, 10, 15);
    Show();
    // Calls the field's enter handler directly, so the test does not depend on real focus changes.
    m_page->edtCodeEnter();
    settle();
    ASSERT_NE(m_page->Keyboard(), nullptr);
    ASSERT_TRUE(m_page->Keyboard()->isVisible());
    m_page->HideTask();
    settle();
    // The keyboard object still exists after HideTask and is only hidden, which is why it can be
    // asked here.
    EXPECT_FALSE(m_page->Keyboard()->isVisible());
}

TEST_F(DirektDruckScreen, FinishSimulationOnlyWritesTheTenLines)
{
    // The flag belongs to the shared settings instance and this SetUp does not set it, so the test
    // puts it back at its end.
    TKioskApplicationSettings::Instance().FinishSimulation = true;
    AddLine(*m_dd, 1, 10, 15);
    Show();
    EXPECT_EQ(m_printers->Jobs.size(), 1u); // the confirmation is still printed
    ASSERT_TRUE(PressNext());
    EXPECT_EQ(Lines().last(), "Simulating DirektDruck 10");
    // The page moves on as after a real print, although no sheet was produced.
    EXPECT_EQ(m_nexts, 1);
    EXPECT_EQ(m_sim->Sheets(), 0);
    TKioskApplicationSettings::Instance().FinishSimulation = false;
}

}  // namespace tst_direktdruck
