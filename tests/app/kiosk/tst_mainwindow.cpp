// The station started in this process on the staged demo installation, from an
// empty home, and walked through its screens by their skin controls.
#include "demostation.h"

#include "app/kiosk/gui/ufraauftragfinishdirectoryexport.h"

#include "app/kiosk/gui/ufraauftragproduktlinie.h"
#include "app/kiosk/gui/ufraauftraguebersichtkiosk.h"
#include "app/kiosk/gui/ufrakioskpages.h"
#include "app/kiosk/gui/ufrmkioskonlineupdate.h"
#include "app/kiosk/gui/ufraauftragfinishburncd.h"
#include "app/kiosk/ufrmmain.h"
#include "app/kiosk/ukioskstartup.h"
#include "business/printing/uprinterservice.h"
#include "gui/printing/uprintwithretry.h"
#include "business/settings/uapplicationsettings.h"
#include "business/order/uauftrag.h"
#include "business/order/uauftragposition.h"
#include "business/order/uauftragpositionbild.h"
#include "business/catalogue/uartikel.h"
#include "business/catalogue/uoberflaeche.h"
#include "business/catalogue/uartikelkatalog.h"
#include "business/catalogue/uartikelrepository.h"
#include "business/settings/uhaendler.h"
#include "business/settings/ukioskapplicationsettings.h"
#include "business/settings/ukioskusersettings.h"
#include "gui/skin/skindriver.h"
#include "gui/skin/uimagelistview.h"
#include "gui/skin/uskinguicontrols.h"
#include "gui/skin/uskinguipaintbox.h"
#include "gui/skin/uskincontroller.h"
#include "gui/skin/uskinfonts.h"
#include "gui/ufrmconfigpasswortdlg.h"
#include "gui/ufrmhelp.h"
#include "gui/umessagedlg.h"
#include "support/testsupport.h"
#include "system/uexception.h"
#include "system/platform/uinstancemutex.h"
#include "system/ukeys.h"
#include "system/ulogfile.h"
#include "system/utimerservice.h"
#include "system/uplatform.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QWindow>
#include <gtest/gtest.h>

namespace tst_mainwindow {

using namespace pelvaro;
using namespace pelvaro::test;

class StationInProcess : public DemoStationTest
{
protected:
    // The hook takes the place of the help dialog: it notes the file name of the page that would
    // open and answers as if the dialog had been cancelled, so no modal window holds up a test.
    void SetUp() override
    {
        DemoStationTest::SetUp();
        TFrmHelp::SetShowHook([this](TFrmHelp &h) {
            m_help << QFileInfo(h.CurrentPath()).fileName();
            return int(mrCancel);
        });
    }

    ::testing::AssertionResult press(TFrmMain &main, const QString &control)
    {
        // Looks up the page anew on each call, so a row of presses follows the station from screen
        // to screen without the test naming the page.
        TFraAuftragTask *page = main.CurrentPage();
        if (!page)
            return ::testing::AssertionFailure() << "no page shows";
        TSkinDriver driver(page);
        ::testing::AssertionResult r = driver.Press(control);
        // A failed press is reported with the page, the messages so far and the controls on it,
        // since the usual cause is that the station stands on another screen than the test
        // expects.
        if (!r)
            r << " on " << page->objectName().toStdString() << "; messages: " << m_messages.join(u'|').toStdString()
              << "; controls: " << driver.DumpPage().join(u'|').toStdString();
        // Lets the work queued by the click finish, so that the caller sees the page the press led
        // to.
        settle();
        return r;
    }


    // The overview needs the customer's name before it lets the order go on.
    ::testing::AssertionResult overviewNext(TFrmMain &main)
    {
        main.FraAuftragUebersicht->edtKundeName->setText(QStringLiteral("Erika Muster"));
        return press(main, QStringLiteral("btnNext"));
    }

    // Gives an empty string when no page shows, so a comparison fails with a readable text instead
    // of following a null pointer.
    static QString shown(TFrmMain &main)
    {
        TFraAuftragTask *page = main.CurrentPage();
        return page ? page->objectName() : QString();
    }

    // File names of the help pages opened so far, in the order in which they were opened.
    QStringList m_help;
};

// The first screen comes before everything that can wait: the other pages are
// built once it has painted, and the daily online update shows its dialog over
// the painted first screen (modal, so no order starts before it ended).
TEST_F(StationInProcess, TheFirstScreenPaintsBeforeTheOtherPagesAndTheDailyUpdate)
{
    TSkinFonts::RemoveFonts(); // the start registers them as a station's first does
    // The startup is taken step by step here instead of through start(), because the test has to
    // look at the window between Prepare() and the first show.
    m_startup = std::make_unique<TKioskStartup>();
    ASSERT_TRUE(m_startup->Prepare()) << m_messages.join('\n').toStdString();
    ASSERT_TRUE(TKioskStartup::OnlineUpdateDue()) << "the demo station updates daily";
    TFrmMain &main = *m_startup->MainWindow();
    EXPECT_EQ(main.Pages().size(), 2u) << "only product line and drives before the first screen";

    // Application-wide event filter that takes its notes at two moments: the first paint on the
    // product line page and the first show of the update dialog. A filter sees an event before its
    // receiver does, so the notes describe the state just before that paint or show is handled.
    struct Watch : QObject
    {
        TFrmMain *main = nullptr;
        int firstScreenPaints = 0;
        int updateShown = 0;
        // Stays at -1 if the dialog never appears, which keeps that case apart from a dialog shown
        // after zero paints.
        int paintsBeforeUpdate = -1;
        std::size_t pagesAtUpdate = 0;
        QString pageAtUpdate;
        QStringList familiesAtFirstPaint;
        QStringList familiesAtUpdate;
        bool eventFilter(QObject *o, QEvent *e) override
        {
            // isAncestorOf() is false for the page itself, so the paints of its child widgets are
            // what counts. The type check comes first because the cast is valid for widgets only.
            // The increment stands last in the condition, so other widgets' paints leave the
            // counter alone, and the fonts are noted just once.
            if (e->type() == QEvent::Paint && o->isWidgetType()
                && main->FraAuftragProduktLinie->isAncestorOf(static_cast<QWidget *>(o))
                && firstScreenPaints++ == 0)
                familiesAtFirstPaint = TSkinFonts::LoadedFamilies();
            if (e->type() == QEvent::Show && qobject_cast<TFrmKioskOnlineUpdate *>(o) && updateShown++ == 0) {
                paintsBeforeUpdate = firstScreenPaints;
                pagesAtUpdate = main->Pages().size();
                pageAtUpdate = main->CurrentPage() ? main->CurrentPage()->objectName() : QString();
                familiesAtUpdate = TSkinFonts::LoadedFamilies();
            }
            // False passes the event on; true would swallow the very paints and shows that are
            // being watched.
            return false;
        }
    } watch;
    watch.main = &main;
    // Installed before show(), otherwise the first paint could be missed.
    qApp->installEventFilter(&watch);
    main.resize(1920, 1080);
    main.show();
    // Waits for the dialog to have come and gone. Checking only for a missing modal widget would
    // already hold before the update started.
    const bool updated = WaitFor([&] { return watch.updateShown > 0 && !QApplication::activeModalWidget(); }, 20000);
    qApp->removeEventFilter(&watch);
    ASSERT_TRUE(updated);
    EXPECT_EQ(watch.updateShown, 1);
    EXPECT_EQ(watch.pageAtUpdate, QStringLiteral("FraAuftragProduktLinie"));
    EXPECT_GT(watch.paintsBeforeUpdate, 0) << "the first screen had painted";
    // Before the window was shown there were 2 pages; the other 14 must have been built between
    // the first paint and the dialog.
    EXPECT_EQ(watch.pagesAtUpdate, 16u);
    // The first screen paints with its own fonts alone; the others are there
    // before the pages that use them (the overview's Tahoma, the editors' lists).
    EXPECT_EQ(watch.familiesAtFirstPaint, QStringList{QStringLiteral("Liberation Sans")});
    for (const char *family : {"Liberation Sans", "Liberation Serif", "Liberation Mono", "DejaVu Sans",
                               "DejaVu Sans Condensed", "Carlito"})
        EXPECT_TRUE(watch.familiesAtUpdate.contains(QLatin1String(family))) << family;

    // The pages built late answer their skin commands as the first ones do.
    ASSERT_TRUE(press(main, QStringLiteral("btnTarrmek")));
    EXPECT_EQ(shown(main), QStringLiteral("FraDrives"));
    addPicture(main);
    ASSERT_TRUE(press(main, QStringLiteral("btnDrive1")));
    EXPECT_EQ(shown(main), QStringLiteral("FraAuftragWarenkorb"));
}

TEST_F(StationInProcess, EmptyHomeIsInstalledAndTheWholeRoadCanBeWalked)
{
    TFrmMain &main = start();
    for (const char *f : {"user.zip", "system.zip", "version.zip", "artikelstamm.zip", "setup.txt"})
        EXPECT_TRUE(QFileInfo::exists(home(QLatin1String(f)))) << f;
    EXPECT_EQ(shown(main), QStringLiteral("FraAuftragProduktLinie"));
    EXPECT_EQ(main.Pages().size(), 16u);

    // A file left in the temporary folder by the last order.
    const QString temp = TApplicationSettings::Instance().GetTempDirectory();
    // The folder may not exist yet in a fresh home, and the file could not be created without it.
    QDir().mkpath(temp);
    QFile leftover(temp + QStringLiteral("0001-alt.jpg"));
    ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
    leftover.close();

    ASSERT_TRUE(press(main, QStringLiteral("btnTarrmek")));
    EXPECT_EQ(main.Auftrag()->ProduktLinie().Id, QStringLiteral("M"));
    const QStringList road = {"FraDrives", "FraAuftragWarenkorb", "FraAuftragUebersicht", "FraAuftragFinishUpload",
                              "FraAuftragFinishUpload2"};
    // The upload screen simulates (nothing is sent) and moves on by itself.
    TSimulatedTimers timers;
    TKioskApplicationSettings::Instance().FinishSimulation = true;
    EXPECT_EQ(shown(main), road[0]);
    // road[i - 1] is the page now showing and road[i] the one to reach. i = 1 presses the drive, i
    // = 2 goes on from the cart, i = 3 enters the name on the overview and goes on, and i = 4
    // presses nothing but lets three simulated seconds pass.
    for (int i = 1; i < road.size(); ++i) {
        if (road[i - 1] == QLatin1String("FraAuftragUebersicht")) {
            ASSERT_TRUE(overviewNext(main));
        }
        else if (road[i - 1] == QLatin1String("FraAuftragFinishUpload")) {
            timers.Advance(3000);
            settle();
        } else
        {
            // The picture goes into the order before the drive is pressed, so the cart checked
            // below opens with exactly one line.
            if (i == 1)
                addPicture(main);
            const QString button = i == 1                                  ? QStringLiteral("btnDrive1")
                                   : road[i - 1] == QLatin1String("FraAuftragWarenkorb") ? QStringLiteral("btnNext")
                                                                           : QStringLiteral("btnWeiter");
            ASSERT_TRUE(press(main, button)) << road[i - 1].toStdString();
        }
        if (road[i] == QLatin1String("FraAuftragWarenkorb")) {
            // The cart shows the line as a tile and counts its print.
            EXPECT_EQ(main.FraAuftragWarenkorb->sbPreview->ItemCount(), 1);
            auto *count = dynamic_cast<TSkinGuiLabel *>(
                main.FraAuftragWarenkorb->PaintBox()->FindControl(QStringLiteral("lblAuftragBildAnzahl")));
            ASSERT_NE(count, nullptr);
            EXPECT_EQ(count->GetCaption(), QStringLiteral("1"));
        }
        EXPECT_EQ(shown(main), road[i]);
    }
    // Marks the order so that the checks below can tell a fresh order from the finished one still
    // hanging around.
    main.Auftrag()->AuftragId = QStringLiteral("finished order");
    ASSERT_TRUE(press(main, QStringLiteral("btnNext")));
    EXPECT_EQ(shown(main), QStringLiteral("FraAuftragProduktLinie"));
    EXPECT_TRUE(main.Auftrag()->AuftragId.isEmpty());
    EXPECT_TRUE(main.Auftrag()->ProduktLinie().IsEmpty());
    // The new order has also removed the file left over from the start of the test.
    EXPECT_TRUE(QDir(temp).entryList(QDir::Files | QDir::NoDotAndDotDot).isEmpty());
    // Exactly one page shows at a time.
    int visible = 0;
    for (TFraAuftragTask *p : main.Pages())
        visible += p->isVisible() ? 1 : 0;
    EXPECT_EQ(visible, 1);
}

TEST_F(StationInProcess, WindowsWatchedForTheKeyboardNeverCallIntoAClosingMainWindow)
{
    TFrmMain &main = start();
    // A window of the station that takes the keyboard is watched by the main window.
    struct ProbeWindow : QWindow
    {
        // QObject::receivers() is protected, so the probe has to be a class of its own to count
        // the connections to its signal.
        int watchers() const { return receivers(SIGNAL(visibleChanged(bool))); }
    } probe;
    // The count before the window takes the keyboard. After the main window is gone it must be
    // back at exactly this value.
    const int before = probe.watchers();
    probe.resize(100, 100);
    probe.show();
    probe.requestActivate();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == &probe; }, 20000));
    settle();
    // Without a connection made here, the final comparison would hold even if nothing were ever
    // disconnected.
    ASSERT_GT(probe.watchers(), before);
    // The children of the main window (the overview's keyboard among them) are
    // destroyed after its own destructor has run: by then nothing may call it.
    struct Witness : QObject
    {
        const ProbeWindow *window = nullptr;
        int *seen = nullptr;
        ~Witness() override { *seen = window->watchers(); }
    };
    // Remains -1 if the witness is not destroyed, so the last check fails in that case too.
    int seen = -1;
    auto *witness = new Witness;
    witness->window = &probe;
    witness->seen = &seen;
    // The main window owns the witness from here on and deletes it. The probe and seen are locals
    // of the test and outlive both.
    witness->setParent(&main);
    // Ends the station and destroys its main window; the reference main must not be used after
    // this line.
    m_startup.reset();
    EXPECT_EQ(seen, before);
}

TEST_F(StationInProcess, WithSimulatedPrintersTheConfirmationBecomesAPdfWithoutAnErrorBox)
{
    const QString folder = m_dir->file(QStringLiteral("printed"));
    // Set before the station starts. The folder it names is where the printed PDF files appear.
    EnvGuard env("PELVARO_SIMULATED_PRINTERS", folder);
    // The printer service is global to the process. Resetting it in a destructor also covers the
    // ASSERT lines below, which leave the test early, so later tests don't print through this one.
    struct Restore
    {
        ~Restore() { Services::SetPrinterService(nullptr); }
    } restore;
    TFrmMain &main = start();
    IPrinterService &printers = Services::Printers();
    EXPECT_EQ(printers.DefaultQueue(), QStringLiteral("Demo-Drucker"));
    // The demo's direct-print printers are there too, by the names the dealer gave.
    EXPECT_FALSE(printers.FindQueue(QStringLiteral("Fotodrucker 10x15")).isEmpty());
    EXPECT_FALSE(printers.FindQueue(QStringLiteral("Fotodrucker 13x18")).isEmpty());
    main.FraAuftragProduktLinie->ChooseLine(QStringLiteral("P"));
    addPicture(main);
    // The order has not gone through a finishing screen, so the test gives it a number by hand.
    main.Auftrag()->AuftragId = QStringLiteral("123456");
    // Clears what the start may have reported, so that the check after printing sees the messages
    // of the print alone.
    m_messages.clear();
    EXPECT_TRUE(PrintAuftragsBestaetigung(*main.Auftrag()));
    EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join(u'|').toStdString();
    const QStringList pdfs = QDir(folder).entryList({QStringLiteral("*.pdf")}, QDir::Files);
    ASSERT_EQ(pdfs.size(), 1) << pdfs.join(u' ').toStdString();
    QFile pdf(QDir(folder).filePath(pdfs[0]));
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    // A PDF file starts with these five characters; a file that merely has the right extension
    // would not pass.
    EXPECT_TRUE(pdf.read(5).startsWith("%PDF-"));
    // A second print keeps the first file.
    EXPECT_TRUE(PrintAuftragsBestaetigung(*main.Auftrag()));
    EXPECT_EQ(QDir(folder).entryList({QStringLiteral("*.pdf")}, QDir::Files).size(), 2);
}

TEST_F(StationInProcess, OneProductLineStartsOnTheDriveScreenWithoutWayBack)
{
    // Only the second switch is on, which leaves the line M. It has to be set before start(),
    // which then chooses the line without a press.
    TFraAuftragProduktLinieKiosk::SetSwitchSource([] { return TProduktLinieSwitches{false, true, false}; });
    TFrmMain &main = start();
    EXPECT_EQ(shown(main), QStringLiteral("FraDrives"));
    EXPECT_EQ(main.Auftrag()->ProduktLinie().Id, QStringLiteral("M"));
    EXPECT_EQ(TSkinDriver(main.FraDrives).ButtonState(QStringLiteral("btnPrevious")), QStringLiteral("hidden"));
    // The drive screen is the first screen: "Zurück" from the order screen to
    // it leaves the order, after the question ("Nein" stays).
    ASSERT_TRUE(press(main, QStringLiteral("btnDrive1")));
    ASSERT_EQ(shown(main), QStringLiteral("FraAuftragWarenkorb"));
    addPicture(main);
    ASSERT_TRUE(press(main, QStringLiteral("btnEinzelbilder")));
    ASSERT_EQ(shown(main), QStringLiteral("FraAuftragCustom"));
    // Answers the coming question with no. The order and its one position must survive that.
    m_answerYes = false;
    m_messages.clear();
    ASSERT_TRUE(press(main, QStringLiteral("btnPrevious")));
    EXPECT_EQ(m_messages, QStringList{QStringLiteral("Die bisherige Auswahl wird gelöscht. Wollen Sie fortfahren?")});
    EXPECT_EQ(shown(main), QStringLiteral("FraAuftragCustom"));
    EXPECT_EQ(main.Auftrag()->PositionCount(), 1);
    m_answerYes = true;
    ASSERT_TRUE(press(main, QStringLiteral("btnPrevious")));
    EXPECT_EQ(shown(main), QStringLiteral("FraDrives"));
    // The positions are gone but the line is still M: with one line on offer, the new order gets
    // it again without the product line screen.
    EXPECT_EQ(main.Auftrag()->PositionCount(), 0);
    EXPECT_EQ(main.Auftrag()->ProduktLinie().Id, QStringLiteral("M"));
    // Two lines again: the product-line screen comes first and the drives lead back.
    TFraAuftragProduktLinieKiosk::SetSwitchSource([] { return TProduktLinieSwitches{true, true, false}; });
    main.ShowFirstScreen();
    settle();
    EXPECT_EQ(shown(main), QStringLiteral("FraAuftragProduktLinie"));
    ASSERT_TRUE(press(main, QStringLiteral("btnTarrowin")));
    EXPECT_EQ(TSkinDriver(main.FraDrives).ButtonState(QStringLiteral("btnPrevious")), QStringLiteral("normal"));
    ASSERT_TRUE(press(main, QStringLiteral("btnPrevious")));
    EXPECT_EQ(shown(main), QStringLiteral("FraAuftragProduktLinie"));
}

TEST_F(StationInProcess, F1OpensTheHelpOfTheShownPage)
{
    TFrmMain &main = start();
    // The key goes to the main window and not to the page, which has to find the help of whichever
    // page shows.
    QTest::keyClick(&main, Qt::Key_F1);
    settle();
    ASSERT_TRUE(press(main, QStringLiteral("btnTarrowin")));
    QTest::keyClick(&main, Qt::Key_F1);
    ASSERT_TRUE(press(main, QStringLiteral("btnDrive1")));
    QTest::keyClick(&main, Qt::Key_F1);
    ASSERT_TRUE(press(main, QStringLiteral("btnHilfe")));
    // One list checks all four steps in order: F1 on the product lines, the drives and the cart,
    // then the cart's own help button, which opens the same file as F1 did there.
    EXPECT_EQ(m_help, (QStringList{"default.htm", "datentraeger.htm", "warenkorb.htm", "warenkorb.htm"}));
}

TEST_F(StationInProcess, DealerShortcutsAskForTheStationPassword)
{
    TFrmMain &main = start();
    int configRuns = 0;
    int queueRuns = 0;
    // The dialogs are replaced by counters, so a shortcut that gets through is seen as a number
    // and opens no window.
    TMainWindowDialogs dialogs;
    dialogs.config = [&](TFrmMain &) { ++configRuns; };
    dialogs.queueUpload = [&](TFrmMain &) { ++queueRuns; };
    TFrmMain::SetDialogs(dialogs);
    // The answer of the password prompt; no value means that the prompt was cancelled. The prompt
    // reads it by reference, so changing it here decides what the next shortcut gets.
    std::optional<QString> entry;
    int prompts = 0;
    TFrmConfigPasswortDlg::SetPrompt([&] { ++prompts; return entry; });

    // Without a station password nothing is asked.
    QTest::keyClick(&main, Qt::Key_F10, Qt::ControlModifier | Qt::ShiftModifier);
    settle();
    EXPECT_EQ(prompts, 0);
    EXPECT_EQ(configRuns, 1);

    TKioskApplicationSettings::Instance().GetUserSettings().SetPassword(QStringLiteral("geheim"));
    QTest::keyClick(&main, Qt::Key_F10, Qt::ControlModifier | Qt::ShiftModifier);
    settle();
    // The prompt came up but was cancelled, so the configuration count stays where it was.
    EXPECT_EQ(prompts, 1);
    EXPECT_EQ(configRuns, 1); // cancelled
    entry = QStringLiteral("falsch");
    QTest::keyClick(&main, Qt::Key_F10, Qt::ControlModifier | Qt::ShiftModifier);
    settle();
    EXPECT_EQ(configRuns, 1);
    EXPECT_TRUE(m_messages.contains(QStringLiteral("Falsches Passwort")));
    entry = QStringLiteral("geheim");
    QTest::keyClick(&main, Qt::Key_F10, Qt::ControlModifier | Qt::ShiftModifier);
    settle();
    EXPECT_EQ(configRuns, 2);

    // The queue upload asks for the password before the customer's order is touched.
    main.Auftrag()->AddPosition(std::make_unique<TAuftragPosition>());
    // The address shows whether the order was replaced; a new order with equal content would
    // otherwise look the same.
    TAuftrag *order = main.Auftrag();
    // Cancelled at the password: neither the question about the order nor the upload may follow,
    // and the order must be the same object as before.
    entry.reset();
    m_messages.clear();
    QTest::keyClick(&main, Qt::Key_F4, Qt::ControlModifier | Qt::ShiftModifier);
    settle();
    EXPECT_EQ(main.Auftrag(), order);
    EXPECT_EQ(main.Auftrag()->PositionCount(), 1);
    EXPECT_TRUE(m_messages.isEmpty());
    EXPECT_EQ(queueRuns, 0);
    entry = QStringLiteral("geheim");
    QTest::keyClick(&main, Qt::Key_F4, Qt::ControlModifier | Qt::ShiftModifier);
    settle();
    // With the right password comes the question, and after its yes the upload runs and the
    // station stands on the first screen with an empty order.
    EXPECT_EQ(m_messages, QStringList{QStringLiteral("Die bisherige Auswahl wird gelöscht. Wollen Sie fortfahren?")});
    EXPECT_EQ(queueRuns, 1);
    EXPECT_EQ(main.Auftrag()->PositionCount(), 0);
    EXPECT_EQ(shown(main), QStringLiteral("FraAuftragProduktLinie"));

    // Not on the later screens.
    ASSERT_TRUE(press(main, QStringLiteral("btnTarrowin")));
    ASSERT_TRUE(press(main, QStringLiteral("btnDrive1")));
    QTest::keyClick(&main, Qt::Key_F4, Qt::ControlModifier | Qt::ShiftModifier);
    settle();
    EXPECT_EQ(queueRuns, 1);
}

TEST_F(StationInProcess, ReburnStateEndsWithItsOrder)
{
    TFrmMain &main = start();
    TMainWindowDialogs dialogs;
    // Stands in for the import dialog and hands back an empty order, which is enough to bring up
    // the burn screen.
    dialogs.reburnImport = [](TFrmMain &) { return std::make_unique<TAuftrag>(); };
    TFrmMain::SetDialogs(dialogs);
    QTest::keyClick(&main, Qt::Key_F3, Qt::ControlModifier | Qt::ShiftModifier);
    settle();
    EXPECT_EQ(shown(main), QStringLiteral("FraAuftragFinishBurnCd"));
    EXPECT_TRUE(main.FraAuftragFinishBurnCd->Imported);
    EXPECT_TRUE(main.FraAuftragFinishBurnCd2->Imported);
    // Burned (the page's Next event), result shown, next order: no longer a reburn.
    main.FraAuftragFinishBurnCd->OnNext(main.FraAuftragFinishBurnCd);
    settle();
    // The result page still belongs to the reburn; only leaving it for the next order clears the
    // flag on both pages.
    EXPECT_TRUE(main.FraAuftragFinishBurnCd2->Imported);
    ASSERT_TRUE(press(main, QStringLiteral("btnNext")));
    EXPECT_FALSE(main.FraAuftragFinishBurnCd->Imported);
    EXPECT_FALSE(main.FraAuftragFinishBurnCd2->Imported);
    // Previous of a reburn starts a new order as well.
    QTest::keyClick(&main, Qt::Key_F3, Qt::ControlModifier | Qt::ShiftModifier);
    settle();
    // It asks before the imported order is dropped.
    ASSERT_TRUE(press(main, QStringLiteral("btnPrevious")));
    EXPECT_EQ(m_messages.last(), "Mit Zurück wird der importierte Auftrag verworfen. Wollen Sie damit fortfahren?");
    EXPECT_EQ(shown(main), QStringLiteral("FraAuftragProduktLinie"));
    EXPECT_FALSE(main.FraAuftragFinishBurnCd->Imported);
}

TEST_F(StationInProcess, EveryScreenHasAWayOn)
{
    TFrmMain &main = start();
    TKioskUserSettings &user = TKioskApplicationSettings::Instance().GetUserSettings();
    // The finishing screens only simulate here.
    TSimulatedTimers timers;
    TKioskApplicationSettings::Instance().FinishSimulation = true;
    // One set of transport settings and the finishing page that the overview must lead to with
    // them.
    struct Case { TUserSettings::TransportMedia media; bool queue; bool direct; const char *page; };
    // With internet transport the queue is used if it is on, even when direct upload is on too;
    // direct upload alone goes to the upload screen. For disc and directory both flags are off,
    // and the medium alone decides the page.
    const Case cases[] = {
        // Neither direct upload nor the queue: the order must go to the burner.
        {TUserSettings::tmInternet, false, false, "FraAuftragFinishBurnCd"},
        {TUserSettings::tmInternet, true, true, "FraAuftragFinishQueue"},
        {TUserSettings::tmInternet, false, true, "FraAuftragFinishUpload"},
        {TUserSettings::tmDisc, false, false, "FraAuftragFinishBurnCd"},
        {TUserSettings::tmDirectory, false, false, "FraAuftragFinishDirectoryExport"},
    };
    for (const Case &c : cases) {
        user.Transportmedia = c.media;
        user.UploadQueue = c.queue;
        user.UploadDirect = c.direct;
        // Starts a new order in the same station, so each case also shows that changed settings
        // take effect without a restart.
        main.ShowFirstScreen();
        settle();
        ASSERT_TRUE(press(main, QStringLiteral("btnTarrowin")));
        addPicture(main);
        ASSERT_TRUE(press(main, QStringLiteral("btnDrive1")));
        ASSERT_TRUE(press(main, QStringLiteral("btnNext")));
        ASSERT_TRUE(overviewNext(main));
        EXPECT_EQ(shown(main), QLatin1String(c.page));
    }
    // The order screen leads back to the drives; its more-discs choice is kept.
    main.ShowFirstScreen();
    settle();
    ASSERT_TRUE(press(main, QStringLiteral("btnTarrowin")));
    ASSERT_TRUE(press(main, QStringLiteral("btnDrive1")));
    ASSERT_TRUE(press(main, QStringLiteral("btnEinzelbilder")));
    EXPECT_EQ(shown(main), QStringLiteral("FraAuftragCustom"));
    ASSERT_TRUE(press(main, QStringLiteral("btnPrevious")));
    EXPECT_EQ(shown(main), QStringLiteral("FraDrives"));
    ASSERT_TRUE(press(main, QStringLiteral("btnDrive1")));
    ASSERT_TRUE(press(main, QStringLiteral("btnEinzelbilder")));
    // Leads back to the drives and notes the choice. The next drive pressed therefore opens the
    // order screen directly and not the cart, as the first one did.
    ASSERT_TRUE(press(main, QStringLiteral("btnMoreDiscs")));
    EXPECT_EQ(main.EntryChoice(), 1);
    ASSERT_TRUE(press(main, QStringLiteral("btnDrive1")));
    EXPECT_EQ(shown(main), QStringLiteral("FraAuftragCustom"));
    // The choice outlives the order.
    main.ShowFirstScreen();
    settle();
    ASSERT_TRUE(press(main, QStringLiteral("btnTarrowin")));
    ASSERT_TRUE(press(main, QStringLiteral("btnDrive1")));
    // Before the choice, the same two presses ended in the cart; a new order has not reset it.
    EXPECT_EQ(shown(main), QStringLiteral("FraAuftragCustom"));
}

TEST_F(StationInProcess, CtrlAReachesTheShownPageEvenFromAnInputField)
{
    TFrmMain &main = start();
    TKioskUserSettings &user = TKioskApplicationSettings::Instance().GetUserSettings();
    user.Transportmedia = TUserSettings::tmDirectory;
    // With this selection the page offers the order number field, which is where Ctrl+A puts the
    // focus.
    user.DirectoryExport.DirectorySelection = dsOrderData;
    ASSERT_TRUE(press(main, QStringLiteral("btnTarrowin")));
    addPicture(main);
    ASSERT_TRUE(press(main, QStringLiteral("btnDrive1")));
    ASSERT_TRUE(press(main, QStringLiteral("btnNext")));
    ASSERT_TRUE(overviewNext(main));
    ASSERT_EQ(shown(main), QStringLiteral("FraAuftragFinishDirectoryExport"));
    auto *page = static_cast<TFraAuftragFinishDirectoryExport *>(main.FraAuftragFinishDirectoryExport);
    // Keyboard focus is given only to widgets of the active window, so the window is activated
    // before setFocus() is used.
    main.activateWindow();
    QApplication::setActiveWindow(&main);
    page->edtHaendlerNr->setFocus();
    // The field needs text, or the check for a missing selection would hold even if the field had
    // taken the key.
    page->edtHaendlerNr->setText(QStringLiteral("4711"));
    QTest::keyClick(page->edtHaendlerNr, Qt::Key_A, Qt::ControlModifier);
    EXPECT_TRUE(page->edtAuftragNr->hasFocus());
    EXPECT_FALSE(page->edtHaendlerNr->hasSelectedText()); // the field did not take it as "select all"

    // Without the order number field the key stays with the field.
    user.DirectoryExport.DirectorySelection = dsUserDefined;
    // The page is shown anew so that it takes over the changed selection.
    page->ShowTask();
    settle();
    page->edtDirectory->setFocus();
    page->edtDirectory->setText(QStringLiteral("/tmp"));
    QTest::keyClick(page->edtDirectory, Qt::Key_A, Qt::ControlModifier);
    EXPECT_TRUE(page->edtDirectory->hasFocus());
    // Here the line edit handles Ctrl+A itself, and its whole text is selected.
    EXPECT_EQ(page->edtDirectory->selectedText(), QStringLiteral("/tmp"));
}

TEST_F(StationInProcess, UnknownHelpContextOpensTheIndexAndDropsReachTheOrderScreen)
{
    TFrmMain &main = start();
    // The command is sent straight to the page, since no button carries an unknown context. It
    // falls back to the index and writes a log line. The second call spells the command in
    // capitals and must work all the same.
    main.FraDrives->SkinCommandClick(nullptr, QStringLiteral("help"), {QStringLiteral("hcNirgends")});
    main.FraDrives->SkinCommandClick(nullptr, QStringLiteral("HELP"), {QStringLiteral("hcAuftragGesamt")});
    EXPECT_EQ(m_help, (QStringList{"default.htm", "komplett.htm"}));
    QFile log(TLogFile::Instance().GetFileName());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("Error parsing helpcontext hcNirgends"));

    // Files dropped onto the order screen's strip become lines, and only while it shows.
    const auto drop = [&main](const QStringList &files, QPoint at) {
        QMimeData mime;
        QList<QUrl> urls;
        for (const QString &f : files)
            urls << QUrl::fromLocalFile(f);
        mime.setUrls(urls);
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&main, &enter);
        QDropEvent dropEvent(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&main, &dropEvent);
    };
    QStringList pictures;
    for (const char *name : {"a.jpg", "b.jpg", "c.jpg"}) {
        // Real JPEG files are written, as the dropped pictures are to be taken into the order and
        // copied.
        QImage image(1200, 800, QImage::Format_RGB32);
        image.fill(Qt::darkBlue);
        pictures << m_dir->file(QLatin1String(name));
        ASSERT_TRUE(image.save(pictures.last(), "JPEG"));
    }
    // The product line screen shows, so the drop must leave the order empty.
    drop({pictures[0]}, QPoint(100, 100));
    EXPECT_EQ(main.Auftrag()->PositionCount(), 0);
    ASSERT_TRUE(press(main, QStringLiteral("btnTarrowin")));
    ASSERT_TRUE(press(main, QStringLiteral("btnDrive1")));
    ASSERT_TRUE(press(main, QStringLiteral("btnEinzelbilder")));
    // The strip's centre is given in the page's coordinates and has to be converted, because the
    // drop goes to the main window.
    const QPoint strip = main.FraAuftragCustom->mapTo(&main, main.FraAuftragCustom->ThumbnailArea().center());
    drop({pictures[1], pictures[2]}, strip);
    // Two and not three: the picture dropped on the first screen was not kept for later. The
    // second line is the second dropped file, so the order of the files is kept.
    ASSERT_EQ(main.Auftrag()->GetBildPositionen().size(), 2u) << m_messages.join(u'|').toStdString();
    EXPECT_EQ(main.Auftrag()->GetBildPositionen()[1]->FilenameOriginal, pictures[2]);
    EXPECT_EQ(main.Auftrag()->GetBildPositionen()[1]->CopyState, TAuftragPositionBild::CopyCopied);
}

TEST_F(StationInProcess, WithoutDealerNumberTheStationEnds)
{
    // Sets up the installation and settings that the further main windows below work with.
    start();
    int configRuns = 0;
    int archiveRuns = 0;
    TMainWindowDialogs dialogs;
    dialogs.config = [&](TFrmMain &) { ++configRuns; }; // the dealer closes it without a number
    dialogs.archiveClean = [&](TFrmMain &) -> QDialog * {
        ++archiveRuns;
        return nullptr;
    };
    TFrmMain::SetDialogs(dialogs);
    // -1 stands for a dealer number that was not entered yet.
    TKioskApplicationSettings::Instance().GetUserSettings().Haendler().Id = -1;
    m_messages.clear();
    // A main window made by hand, so that FormCreate() can be called directly and its exception
    // reaches the test.
    TFrmMain second;
    EXPECT_THROW(second.FormCreate(), EAbort);
    EXPECT_EQ(configRuns, 1);
    EXPECT_EQ(archiveRuns, 0); // creation stopped before the archive cleaning
    // One message before the configuration opens and a second one after it was closed without a
    // number.
    ASSERT_EQ(m_messages.size(), 2);
    EXPECT_TRUE(m_messages[0].startsWith(QStringLiteral("Es wurde noch keine Händlernummer eingegeben.")));
    EXPECT_TRUE(m_messages[1].startsWith(QStringLiteral("Die Eingabe einer Händlernummer ist für das Verwenden")));

    // With a number entered in the configuration the station goes on and cleans the archive.
    dialogs.config = [&](TFrmMain &) {
        ++configRuns;
        TKioskApplicationSettings::Instance().GetUserSettings().Haendler().Id = 42;
    };
    TFrmMain::SetDialogs(dialogs);
    // Set back to -1, so that this time the number can only come from the configuration call.
    TKioskApplicationSettings::Instance().GetUserSettings().Haendler().Id = -1;
    TFrmMain third;
    EXPECT_NO_THROW(third.FormCreate());
    EXPECT_EQ(configRuns, 2);
    EXPECT_EQ(archiveRuns, 0); // the cleaning waits for the first screen
    // The window is not shown here, so the activation that follows the first screen is called by
    // hand.
    third.FormActivate();
    settle();
    EXPECT_EQ(archiveRuns, 1); // the demo archive keeps 14 days
}

TEST_F(StationInProcess, NewOrderEmptiesTheFoldersMarkedForCleaningOnly)
{
    TFrmMain &main = start();
    // Folders of the station's drives lie anywhere on the machine, not below its
    // home (a plain temporary folder, unknown to the delete guard).
    QTemporaryDir machine;
    ASSERT_TRUE(machine.isValid());
    // Creates an empty file together with the folders above it and returns its full path.
    const auto put = [&machine](const QString &name) {
        const QString path = machine.filePath(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        return path;
    };
    const QString received = put(QStringLiteral("bluetooth/sent-by-phone.jpg"));
    const QString onStick = put(QStringLiteral("usb/DCIM/customer.jpg"));
    TKioskUserSettings &user = TKioskApplicationSettings::Instance().GetUserSettings();
    TDriveConfig bluetooth;
    bluetooth.Name = machine.filePath(QStringLiteral("bluetooth"));
    // The mark for cleaning sits in the drive's type. The second drive leaves it at its default,
    // so its file must stay.
    bluetooth.DriveType.CleanOnAuftragNew = true;
    TDriveConfig usb;
    usb.Name = machine.filePath(QStringLiteral("usb"));
    user.Drives = {bluetooth, usb};

    main.ShowFirstScreen();
    settle();
    EXPECT_FALSE(QFileInfo::exists(received));
    // Only the content goes; the folder has to remain, since the drive still points to it.
    EXPECT_TRUE(QFileInfo(bluetooth.Name).isDir());
    EXPECT_TRUE(QFileInfo::exists(onStick));
    QFile log(TLogFile::Instance().GetFileName());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // A drive named by a plain folder path must not be refused, so the log line that reports a
    // refusal may not appear.
    EXPECT_FALSE(log.readAll().contains("Error cleaning bluetooth folder"));
}

TEST_F(StationInProcess, ReburnAndQueueOnlyFromTheFirstScreens)
{
    TFrmMain &main = start();
    int reburns = 0;
    int queues = 0;
    TMainWindowDialogs dialogs;
    // Returns no order, as if the import had been cancelled, so the station stays on the screen it
    // is on.
    dialogs.reburnImport = [&](TFrmMain &) -> std::unique_ptr<TAuftrag> { ++reburns; return nullptr; };
    dialogs.queueUpload = [&](TFrmMain &) { ++queues; };
    TFrmMain::SetDialogs(dialogs);
    int prompts = 0;
    // Gives the right password each time, so the counter alone tells how often the station asked.
    TFrmConfigPasswortDlg::SetPrompt([&]() -> std::optional<QString> { ++prompts; return QStringLiteral("geheim"); });
    TKioskApplicationSettings::Instance().GetUserSettings().SetPassword(QStringLiteral("geheim"));
    // Settles between the two keys, so that the first shortcut has ended before the second one
    // comes.
    const auto both = [&main] {
        QTest::keyClick(&main, Qt::Key_F3, Qt::ControlModifier | Qt::ShiftModifier);
        settle();
        QTest::keyClick(&main, Qt::Key_F4, Qt::ControlModifier | Qt::ShiftModifier);
        settle();
    };

    // Product line, empty order: the queue asks nothing but the password.
    m_messages.clear();
    both();
    EXPECT_EQ(reburns, 1);
    EXPECT_EQ(queues, 1);
    // One prompt for each of the two shortcuts; the drive screen below brings the number to 4,
    // which must then stay.
    EXPECT_EQ(prompts, 2);
    EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join(u'|').toStdString();
    EXPECT_EQ(shown(main), QStringLiteral("FraAuftragProduktLinie"));

    // Drives: both work.
    ASSERT_TRUE(press(main, QStringLiteral("btnTarrowin")));
    both();
    EXPECT_EQ(reburns, 2);
    EXPECT_EQ(queues, 2);

    // Every later screen: nothing, not even the password.
    ASSERT_TRUE(press(main, QStringLiteral("btnTarrowin")));
    addPicture(main);
    // Each pair is the button to press and the screen it must lead to. The last has no button: the
    // upload screen goes on when its simulated time has passed.
    const std::pair<const char *, const char *> road[] = {
        {"btnDrive1", "FraAuftragWarenkorb"},   {"btnEinzelbilder", "FraAuftragCustom"},
        {"btnNext", "FraAuftragWarenkorb"},     {"btnNext", "FraAuftragUebersicht"},
        {"btnNext", "FraAuftragFinishUpload"}, {nullptr, "FraAuftragFinishUpload2"},
    };
    // The upload screen simulates and moves on by itself.
    TSimulatedTimers timers;
    TKioskApplicationSettings::Instance().FinishSimulation = true;
    for (const auto &[button, screen] : road) {
        // Entered in each round for simplicity of the loop; it matters for the step that leaves
        // the overview.
        main.FraAuftragUebersicht->edtKundeName->setText(QStringLiteral("Erika Muster"));
        if (button) {
            ASSERT_TRUE(press(main, QLatin1String(button)));
        } else {
            timers.Advance(3000);
        }
        ASSERT_EQ(shown(main), QLatin1String(screen));
        // Tries both shortcuts on the screen just reached. The counts must stay at 2, 2 and 4, and
        // the screen must not change.
        both();
        EXPECT_EQ(reburns, 2) << screen;
        EXPECT_EQ(queues, 2) << screen;
        EXPECT_EQ(prompts, 4) << screen;
        EXPECT_EQ(shown(main), QLatin1String(screen));
    }
}

}  // namespace tst_mainwindow
