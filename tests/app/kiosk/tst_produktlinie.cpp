// The product-line screen and the start-up's decisions, on the staged demo
// installation started in this process.
#include "demostation.h"

#include "app/kiosk/gui/ufraauftragproduktlinie.h"
#include "app/kiosk/gui/ufrakioskpages.h"
#include "app/kiosk/ufrmmain.h"
#include "app/kiosk/ukioskregistrypatcher.h"
#include "app/kiosk/ukioskstartup.h"
#include "business/settings/uapplicationsettings.h"
#include "business/catalogue/uartikel.h"
#include "business/order/uauftrag.h"
#include "business/order/uauftragposition.h"
#include "business/settings/ukioskapplicationsettings.h"
#include "business/settings/ukioskusersettings.h"
#include "gui/umessagedlg.h"
#include "gui/skin/ukiosklook.h"
#include "gui/skin/uskinguicontrol.h"
#include "gui/skin/uskinguipaintbox.h"
#include "gui/skin/skindriver.h"
#include "gui/skin/uskinfonts.h"
#include "gui/skin/upressguard.h"
#include "support/testsupport.h"
#include "system/uexception.h"
#include "system/platform/uinstancemutex.h"
#include "system/ukeys.h"
#include "system/files/uziparchive.h"
#include "system/ulogfile.h"
#include "system/uplatform.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QHeaderView>
#include <QTableWidget>
#include <QTimer>
#include <gtest/gtest.h>

namespace tst_produktlinie {

using namespace pelvaro;
using namespace pelvaro::test;

// Brings the demo station up inside the test process and checks its product-line page and the
// start-up's refusals against what the customer would see. Most station tests follow one path:
// start the station, reach the page through the main window, change a switch source, a setting or
// a file, then compare widgets, order state, messages or log text. Message boxes end up in
// m_messages and are answered by m_answerYes or m_answerOk, so those must be set before the call
// that asks. Switch, drive and clock sources are set statically, outside the page objects. A test
// that starts twice must first give up the old start-up, the instance names and the loaded
// settings.
class DemoStation : public DemoStationTest
{
protected:
    // Hides the base's start(width, height) by name, so tests in this class get one fixed 1024x768
    // window; those that need other sizes go through startAt or pass a resolution argument.
    TFrmMain &start() { return DemoStationTest::start(1024, 768); }
};

TEST_F(DemoStation, LinesListTheirArticlesWithoutSystemArticles)
{
    TFrmMain &main = start();
    TFraAuftragProduktLinieKiosk &screen = *main.FraAuftragProduktLinie;
    // Both lists must hold something: the loops below would pass on empty lists, and the checks on
    // row 0 would index past the end.
    ASSERT_FALSE(screen.TarrowinArtikel().empty());
    ASSERT_FALSE(screen.TarrmekArtikel().empty());
    for (const auto *list : {&screen.TarrowinArtikel(), &screen.TarrmekArtikel(), &screen.DirektDruckArtikel()})
        for (const TArtikel *a : *list)
            EXPECT_FALSE(a->System) << a->Number.toStdString();
    for (const TArtikel *a : screen.TarrmekArtikel())
        EXPECT_EQ(a->ProduktLinie().Id, QStringLiteral("M"));
    EXPECT_EQ(screen.grdTarrmek->rowCount(), int(screen.TarrmekArtikel().size()));
    // In these grids column 1 holds the article's name and column 2 its price.
    EXPECT_EQ(screen.grdTarrmek->item(0, 1)->text(), screen.TarrmekArtikel()[0]->Name);
    // Direct print is switched off in the demo settings: its grid does not show.
    EXPECT_FALSE(screen.grdDirektDruck->isVisible());
    EXPECT_TRUE(screen.grdTarrmek->isVisible());
    // The price column in the skin's price colour, with the euro sign.
    const QTableWidgetItem *price = screen.grdTarrmek->item(0, 2);
    EXPECT_EQ(price->text(), TFraAuftragProduktLinie::PriceText(screen.TarrmekArtikel()[0]->Price));
    EXPECT_TRUE(price->text().endsWith(QStringLiteral(" \u20AC")));
    EXPECT_EQ(price->foreground().color(), KioskLook::Colour(KioskLook::TColourRole::Price));
}

// A line switched off leaves no empty column: the shown ones share the width the
// layout gives all three, each with its button centred above its list; a line
// switched on again gets its own column back.
TEST_F(DemoStation, ShownLinesShareTheWidthOfAllThreeColumns)
{
    TFrmMain &main = start();
    TFraAuftragProduktLinieKiosk &screen = *main.FraAuftragProduktLinie;
    // At a width of 1024 the margins checked below come to 921 for the right edge (1024 * 9 / 10)
    // and 51 for the left one (1024 / 20), in whole pixels.
    const int w = screen.width();
    TSkinDriver driver(&screen);
    ASSERT_TRUE(screen.grdTarrowin->isVisible());
    ASSERT_FALSE(screen.grdDirektDruck->isVisible());
    // Copies of the two-column geometry. They keep the old positions after the switches change
    // below, which is why b.right() can still serve as the reference for three columns.
    const QRect a = screen.grdTarrowin->geometry(), b = screen.grdTarrmek->geometry();
    EXPECT_EQ(a.width(), b.width());
    EXPECT_EQ(a.top(), b.top());
    EXPECT_GT(b.left(), a.right());
    EXPECT_GT(b.right(), w * 9 / 10) << "the second list reaches the right margin";
    EXPECT_LT(a.left(), w / 20);
    const QRect ba = driver.Find(QStringLiteral("btnTarrowin"))->GetBoundsRect();
    const QRect bb = driver.Find(QStringLiteral("btnTarrmek"))->GetBoundsRect();
    // One pixel of play, because QRect::center() rounds to whole pixels and a button and a list of
    // odd and even widths cannot share an exact middle.
    EXPECT_LE(std::abs(ba.center().x() - a.center().x()), 1) << "button centred over its list";
    EXPECT_LE(std::abs(bb.center().x() - b.center().x()), 1);

    TFraAuftragProduktLinieKiosk::SetSwitchSource([] { return TProduktLinieSwitches{true, true, true}; });
    // Reads the switches again and lays the columns out without showing the page anew; the
    // geometries read after it are the three-column ones.
    screen.ApplyLineSwitches();
    const QRect c = screen.grdDirektDruck->geometry();
    EXPECT_TRUE(screen.grdDirektDruck->isVisibleTo(&screen));
    EXPECT_LT(screen.grdTarrmek->geometry().right(), c.left());
    EXPECT_EQ(c.right(), b.right()) << "three columns end where two did";
    EXPECT_EQ(c.width(), screen.grdTarrowin->geometry().width());
}

// The first screen is laid out and painted before the bundled fonts it does
// not use are registered; at every screen size it looks exactly as when all
// were registered before it.
TEST_F(DemoStation, TheFirstScreenLooksTheSameWithItsOwnFontsFirst)
{
    // The first element names std::pair and so fixes the element type of the list; the plain
    // braces after it rely on that.
    for (auto [w, h] : {std::pair{1920, 1080}, {1366, 768}, {1280, 1024}, {1024, 768}}) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(w).arg(h).toStdString());
        // Fonts are registered for the whole process, so those left by an earlier run have to go
        // first. Otherwise both runs of this comparison would start with the same fonts and prove
        // nothing.
        TSkinFonts::RemoveFonts();
        TSkinFonts::Initialize(); // every bundled font before the start
        TFrmMain &allFirst = startAt(w, h);
        // Sixteen pages mean that the steps after the first paint are through, so both runs are
        // grabbed in the same finished state.
        ASSERT_TRUE(WaitFor([&] { return allFirst.Pages().size() == 16u; }, 20000));
        const QImage expected = allFirst.FraAuftragProduktLinie->grab().toImage();
        stopStation();

        TSkinFonts::RemoveFonts(); // as a station's start: the first screen's first
        TFrmMain &ownFirst = startAt(w, h);
        ASSERT_TRUE(WaitFor([&] { return ownFirst.Pages().size() == 16u; }, 20000));
        // Shows that the late registration did happen. Without it equal images could also mean
        // that the remaining fonts were never loaded.
        EXPECT_TRUE(TSkinFonts::LoadedFamilies().contains(QStringLiteral("Carlito"))) << "the rest came after";
        const QImage shown = ownFirst.FraAuftragProduktLinie->grab().toImage();
        // Two images of the same wrong size would still be equal, so the requested size is checked
        // on its own.
        EXPECT_EQ(shown.size(), QSize(w, h));
        EXPECT_TRUE(shown == expected) << "the first screen changed with the fonts registered late";
        stopStation();
    }
}

// The first screen paints before the drive screen, the list of the line that is
// switched off and the other pages are made: at its paint it looks exactly as
// once they are there, and a tap that comes before them finds the drive screen
// as a later tap does.
TEST_F(DemoStation, TheFirstScreenAtItsPaintLooksAsWhenEverythingAfterItIsReady)
{
    // An application-wide filter that catches the first paint event of the page's paint box and
    // queues a callback behind it. It sees events of all widgets, hence the comparison with the
    // one paint box; main must be set before the filter is installed.
    struct FirstPaint : QObject
    {
        TFrmMain *main = nullptr;
        std::function<void()> then;
        bool seen = false;
        bool eventFilter(QObject *o, QEvent *e) override
        {
            if (!seen && e->type() == QEvent::Paint && o == main->FraAuftragProduktLinie->PaintBox()) {
                // Set before the callback is queued, because the callback grabs the page, which
                // sends paint events through this same filter. The callback itself has to wait for
                // the event loop: a filter runs before the widget has painted.
                seen = true;
                // Queued ahead of the main window's own step after the paint.
                QTimer::singleShot(0, qApp, then);
            }
            // False lets the event go on to the widget; true would swallow the very paint being
            // watched.
            return false;
        }
    };
    for (auto [w, h] : {std::pair{1920, 1080}, {1024, 768}}) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(w).arg(h).toStdString());
        // A tap right after the paint, before the rest was made.
        m_startup = std::make_unique<TKioskStartup>();
        // The start-up is built by hand here instead of through startAt, since the filter must be
        // in place before the window is shown.
        m_startup->SetArguments({QStringLiteral("-resolution=%1x%2").arg(w).arg(h)});
        ASSERT_TRUE(m_startup->Prepare()) << m_messages.join('\n').toStdString();
        TFrmMain &early = *m_startup->MainWindow();
        QImage atPaint;
        std::size_t pagesAtPaint = 0;
        FirstPaint watch;
        watch.main = &early;
        watch.then = [&] {
            // The count and the grab come before the press, which leaves this page. The count is
            // checked later to prove that the grab happened early, with two pages made instead of
            // sixteen.
            pagesAtPaint = early.Pages().size();
            atPaint = early.FraAuftragProduktLinie->grab().toImage();
            TPressGuard::Reset(); // as for a tap once the new screen's guard ran out
            EXPECT_TRUE(TSkinDriver(early.FraAuftragProduktLinie).Press(QStringLiteral("btnTarrmek")));
        };
        qApp->installEventFilter(&watch);
        early.resize(w, h);
        early.show();
        // Both conditions are needed: all pages could be there without the paint having been seen,
        // and the image alone says nothing about the pages made after it.
        const bool built = WaitFor([&] { return early.Pages().size() == 16u && !atPaint.isNull(); }, 20000);
        // Taken off before the assertion, which may leave the test, and before the grabs below
        // send more paint events.
        qApp->removeEventFilter(&watch);
        ASSERT_TRUE(built);
        EXPECT_EQ(pagesAtPaint, 2u) << "the grab came after the first screen's step";
        ASSERT_EQ(early.CurrentPage(), early.FraDrives);
        // Tapped early but grabbed once all pages exist, so a difference from the later run comes
        // from the moment of the tap and not from that of the grab.
        const QImage drivesEarly = early.FraDrives->grab().toImage();
        stopStation();

        // The same station tapped once everything after the paint is done.
        TFrmMain &later = startAt(w, h);
        // The opposite order for comparison: here the tap waits until all pages are made.
        ASSERT_TRUE(WaitFor([&] { return later.Pages().size() == 16u; }, 20000));
        const QImage ready = later.FraAuftragProduktLinie->grab().toImage();
        ASSERT_TRUE(PressOnPage(later, QStringLiteral("btnTarrmek")));
        ASSERT_EQ(later.CurrentPage(), later.FraDrives);
        const QImage drivesLater = later.FraDrives->grab().toImage();
        stopStation();

        EXPECT_EQ(atPaint.size(), QSize(w, h));
        EXPECT_TRUE(atPaint == ready) << "the first screen changed after its paint";
        EXPECT_TRUE(drivesEarly == drivesLater) << "the drive screen differs for a tap before the rest was made";
    }
}

// A line switched on after the start lists its articles in the columns, fonts
// and row heights of the lines shown from the start.
TEST_F(DemoStation, ALineSwitchedOnLaterListsItsArticlesAsTheShownLinesDo)
{
    TFrmMain &main = start();
    TFraAuftragProduktLinieKiosk &screen = *main.FraAuftragProduktLinie;
    ASSERT_FALSE(screen.grdDirektDruck->isVisible());
    TFraAuftragProduktLinieKiosk::SetSwitchSource([] { return TProduktLinieSwitches{true, true, true}; });
    // ShowTask has to pick up the changed switches and fill the list by itself; ApplyLineSwitches
    // is deliberately not called in between.
    screen.ShowTask();
    const QTableWidget &late = *screen.grdDirektDruck;
    const QTableWidget &shown = *screen.grdTarrmek;
    ASSERT_TRUE(late.isVisible());
    ASSERT_FALSE(screen.DirektDruckArtikel().empty());
    ASSERT_EQ(late.rowCount(), int(screen.DirektDruckArtikel().size()));
    // Stops the test on a difference, because the header items below are dereferenced and
    // QTableWidget returns null for a column it does not have.
    ASSERT_EQ(late.columnCount(), shown.columnCount());
    for (int c = 0; c < shown.columnCount(); ++c) {
        SCOPED_TRACE(c);
        EXPECT_EQ(late.isColumnHidden(c), shown.isColumnHidden(c));
        EXPECT_EQ(late.horizontalHeaderItem(c)->text(), shown.horizontalHeaderItem(c)->text());
        EXPECT_EQ(late.horizontalHeaderItem(c)->textAlignment(), shown.horizontalHeaderItem(c)->textAlignment());
        EXPECT_EQ(late.horizontalHeader()->sectionResizeMode(c), shown.horizontalHeader()->sectionResizeMode(c));
    }
    EXPECT_EQ(late.font(), shown.font());
    EXPECT_EQ(late.horizontalHeader()->font(), shown.horizontalHeader()->font());
    EXPECT_EQ(late.rowHeight(0), shown.rowHeight(0));
    EXPECT_EQ(late.item(0, 1)->text(), screen.DirektDruckArtikel()[0]->Name);
    EXPECT_EQ(late.item(0, 2)->text(), TFraAuftragProduktLinie::PriceText(screen.DirektDruckArtikel()[0]->Price));
    EXPECT_EQ(late.item(0, 2)->font(), shown.item(0, 2)->font());
    EXPECT_EQ(late.item(0, 2)->foreground(), shown.item(0, 2)->foreground());
}

// Placing the columns of the shown lines renders the page at most once more
// than showing it, and applying the same switches again renders nothing.
TEST_F(DemoStation, PlacingTheLinesColumnsRendersThePageOnce)
{
    TFrmMain &main = start();
    TFraAuftragProduktLinieKiosk &screen = *main.FraAuftragProduktLinie;
    ASSERT_NE(screen.PaintBox(), nullptr);
    // Two renderings at most: one for showing the page and one for placing the columns of the
    // shown lines.
    EXPECT_LE(screen.PaintBox()->FullRedrawCount(), 2) << "the first screen was rendered again for each column";
    // The baseline for the two steps below: the same switches again must add 0, three lines
    // instead of two must add 1, although several columns move.
    const int shown = screen.PaintBox()->FullRedrawCount();
    screen.ApplyLineSwitches();
    EXPECT_EQ(screen.PaintBox()->FullRedrawCount(), shown) << "nothing changed, nothing is rendered";
    TFraAuftragProduktLinieKiosk::SetSwitchSource([] { return TProduktLinieSwitches{true, true, true}; });
    screen.ApplyLineSwitches();
    EXPECT_EQ(screen.PaintBox()->FullRedrawCount(), shown + 1) << "three columns placed in one rendering";
    TFraAuftragProduktLinieKiosk::SetSwitchSource(nullptr);
}

TEST_F(DemoStation, ChangingTheLineOfAnOrderWithLinesAsksFirst)
{
    TFrmMain &main = start();
    TFraAuftragProduktLinieKiosk &screen = *main.FraAuftragProduktLinie;
    int nexts = 0;
    // The page's own handler is put aside, so that choosing a line counts here and does not move
    // on to another page. It must be put back at the end, since the replacement refers to a local
    // counter.
    const auto oldNext = screen.OnNext;
    screen.OnNext = [&](TFraAuftragTask *) { ++nexts; };
    TAuftrag &order = *main.Auftrag();

    screen.ChooseLine(QStringLiteral("P")); // empty order: nothing asked
    EXPECT_TRUE(m_messages.isEmpty());
    // A blank position is enough: the question depends on the order having lines, not on what they
    // contain. The order takes ownership.
    order.AddPosition(std::make_unique<TAuftragPosition>());
    screen.ChooseLine(QStringLiteral("P")); // same line: nothing asked
    EXPECT_TRUE(m_messages.isEmpty());
    EXPECT_EQ(nexts, 2);

    m_answerYes = false;
    // A refusal leaves through EAbort and changes nothing: the line stays P, the one position
    // stays and OnNext is not called, so the count remains 2.
    EXPECT_THROW(screen.ChooseLine(QStringLiteral("M")), EAbort);
    EXPECT_EQ(m_messages.size(), 1);
    EXPECT_EQ(order.ProduktLinie().Id, QStringLiteral("P"));
    EXPECT_EQ(order.PositionCount(), 1);
    EXPECT_EQ(nexts, 2);

    m_answerYes = true;
    // Agreeing drops the positions along with the old line: the order goes from one position to
    // none, takes line M, and OnNext is called for the third time.
    screen.ChooseLine(QStringLiteral("M"));
    EXPECT_EQ(order.ProduktLinie().Id, QStringLiteral("M"));
    EXPECT_EQ(order.PositionCount(), 0);
    EXPECT_EQ(nexts, 3);
    screen.OnNext = oldNext;
}

TEST_F(DemoStation, SingleLineIsChosenOnlyWhenExactlyOneIsOn)
{
    TFrmMain &main = start();
    TFraAuftragProduktLinieKiosk &screen = *main.FraAuftragProduktLinie;
    // The switches stand in the order of the lines P, M, D, as the first three cases show; an
    // empty line means that none was chosen.
    struct Case { TProduktLinieSwitches s; bool chosen; const char *line; };
    const Case cases[] = {
        {{false, true, false}, true, "M"},
        {{true, false, false}, true, "P"},
        {{false, false, true}, true, "D"},
        {{true, true, false}, false, ""},
        {{false, false, false}, false, ""},
        {{true, true, true}, false, ""},
    };
    for (const Case &c : cases) {
        TFraAuftragProduktLinieKiosk::SetSwitchSource([s = c.s] { return s; });
        // A new order for each case. Without it the D chosen by the third case would still be in
        // the order when the fourth expects no line.
        main.StartOrder(nullptr);
        EXPECT_EQ(screen.SelectSingleLine(), c.chosen);
        EXPECT_EQ(main.Auftrag()->ProduktLinie().Id, QLatin1String(c.line));
    }
}

TEST_F(DemoStation, MediumInsertedOnTheScreenSkipsTheDriveScreen)
{
    TFrmMain &main = start();
    TFraAuftragProduktLinieKiosk &screen = *main.FraAuftragProduktLinie;
    // Makes E the one configured drive, whatever drives the machine running the test has.
    TFraAuftragProduktLinieKiosk::SetDriveConfigSource([](QChar c) { return c == u'E'; });
    ASSERT_TRUE(screen.isVisible());
    screen.OnMediaInsert(nullptr, u'X');
    // A null character stands for no drive chosen. A medium in an unlisted drive leaves it so and
    // is merely logged.
    EXPECT_TRUE(screen.PreselectedDrive().isNull());
    EXPECT_TRUE(logText().contains(QStringLiteral("OnMediaInsert: Not changing to X, not in list")));
    screen.OnMediaInsert(nullptr, u'E');
    EXPECT_EQ(screen.PreselectedDrive(), QChar(u'E'));
    screen.ChooseLine(QStringLiteral("P"));
    // Lets queued work run before the page is checked. With E remembered, choosing the line ends
    // at the cart, which also receives the drive letter.
    QApplication::processEvents();
    EXPECT_EQ(main.CurrentPage(), main.FraAuftragWarenkorb);
    EXPECT_EQ(main.FraAuftragWarenkorb->DriveLetter(), QChar(u'E'));
    // While another screen shows, media are ignored; showing the screen clears the choice.
    screen.OnMediaInsert(nullptr, u'E');
    main.ShowFirstScreen();
    EXPECT_TRUE(screen.PreselectedDrive().isNull());
}

TEST_F(DemoStation, DailyUpdateRunsOncePerCalendarDay)
{
    start();
    // A reference to the live settings: what the loop writes here is what OnlineUpdateDue reads.
    TKioskInternetUserSettings &internet =
        TKioskApplicationSettings::Instance().GetUserSettings().GetInternetUserSettings();
    const QDateTime now(QDate(2026, 12, 14), QTime(10, 0));
    // Holds the time at ten in the morning, so the outcome does not hang on the day or hour of the
    // test run.
    Services::SetClock([now] { return now; });
    struct Case { bool active; QDateTime stamp; bool due; };
    // The calendar day decides, not the hours passed. A stamp of 23:59 the evening before is due
    // after 10 hours and 1 minute, while 0:00 and 0:01 of the same day are not. An invalid stamp
    // counts as due; with updates switched off even a very old one does not.
    const Case cases[] = {
        {true, QDateTime(QDate(2026, 12, 13), QTime(23, 59)), true},
        {true, QDateTime(QDate(2026, 12, 14), QTime(0, 1)), false},
        {true, QDateTime(QDate(2026, 12, 14), QTime(0, 0)), false},
        {true, QDateTime(), true},
        {false, QDateTime(QDate(2020, 1, 1), QTime(0, 0)), false},
    };
    for (const Case &c : cases) {
        internet.OnlineUpdateActive = c.active;
        internet.OnlineUpdateTimestamp = c.stamp;
        EXPECT_EQ(TKioskStartup::OnlineUpdateDue(), c.due) << c.stamp.toString().toStdString();
    }
}

TEST_F(DemoStation, MissingWorkingDirectoryPromptOffersTheSettings)
{
    start();
    // Nothing can be created below /proc, so the folder stays missing whatever the start-up tries.
    // The message shows the path with a slash at its end that the text given here does not have.
    TApplicationSettings::Instance().UserSettings().WorkingDirectory.SetText(QStringLiteral("/proc/pelvaro-nowhere/work"));
    m_messages.clear();
    m_answerOk = true;
    EXPECT_TRUE(m_startup->CheckWorkingDirectory());
    ASSERT_EQ(m_messages.size(), 1);
    EXPECT_EQ(m_messages[0].toStdString(),
              "Das Arbeitsverzeichnis /proc/pelvaro-nowhere/work/ ist nicht mehr vorhanden.\r\nDrücken Sie OK um die "
              "Verzeichnis Einstellungen zu ändern oder Abbrechen \r\num die Fehlerursache zu beheben.");
    // OK goes on: the station opens its first screen without a working directory.
    TFrmMain &main = *m_startup->MainWindow();
    // With the folder still missing, clearing the temp folder fails; that goes to the log and must
    // not keep the first screen from showing.
    main.ShowFirstScreen();
    EXPECT_EQ(main.CurrentPage(), main.FraAuftragProduktLinie);
    EXPECT_TRUE(logText().contains(QStringLiteral("Error deleting temp folder")));
    // Cancel makes the check return false, the opposite of the OK above.
    m_answerOk = false;
    EXPECT_FALSE(m_startup->CheckWorkingDirectory());
}

TEST_F(DemoStation, DamagedDealerSettingsAreReportedAtStart)
{
    QDir().mkpath(m_dir->file(QStringLiteral("data/bin.kiosk")));
    // A first start fills the home; then the dealer's file is damaged.
    start();
    // Ends the first run in steps: the start-up object goes first, then the two instance names, so
    // that the next start is not taken for a second station, then the settings, so that they are
    // read from disk again.
    m_startup.reset();
    TInstanceMutex::ReleaseForTests(QStringLiteral("Pelvaro"));
    TInstanceMutex::ReleaseForTests(QStringLiteral("TessavoOrvanel"));
    TApplicationSettings::FreeInstance();
    // Plain text instead of an archive, written after the settings were freed, so the next start
    // is the first to read it.
    m_dir->write(QStringLiteral("data/bin.kiosk/user.zip"), "broken");
    m_messages.clear();
    start();
    ASSERT_FALSE(m_messages.isEmpty());
    EXPECT_TRUE(m_messages[0].startsWith(QStringLiteral("Die Einstellungen dieser Station waren beschädigt")));
    // The damaged file is kept beside the original under an added ".defect" instead of being lost.
    EXPECT_TRUE(QFile::exists(m_dir->file(QStringLiteral("data/bin.kiosk/user.zip.defect"))));
}

TEST_F(DemoStation, EssentialFileMissingInProgramFolderStopsTheStart)
{
    // A program folder without "version.zip".
    ScratchDir program;
    for (const char *f : {"pelvaro", "system.zip", "user.zip", "keys.ini", "setup.txt"})
        QFile::copy(programDir() + u'/' + QLatin1String(f), program.file(QLatin1String(f)));
    QDir::setCurrent(program.path());
    // The test program runs from a folder of its own; the override makes the start-up look for its
    // files in the incomplete copy.
    Platform::SetProgramFilePathOverride(program.file(QStringLiteral("pelvaro")));
    // A named guard, because the setting has to last until the end of the test and a temporary
    // would end with this statement.
    EnvGuard keys("PELVARO_KEYS_FILE", program.file(QStringLiteral("keys.ini")));
    m_startup = std::make_unique<TKioskStartup>();
    EXPECT_FALSE(m_startup->Prepare());
    EXPECT_EQ(m_messages, QStringList{QStringLiteral("Die Konfigurationsdateien sind nicht vollständig vorhanden. Bitte "
                                                     "installieren Sie die Anwendung erneut.")});
    // The check for missing files comes before the settings are loaded, so none exist after it
    // fails.
    EXPECT_FALSE(TApplicationSettings::HasInstance());
}

TEST_F(DemoStation, MissingImageLibraryEndsTheStartUnlessTheRegistryIsLeftAlone)
{
    // Answers no for any coder, as on a machine without the library. It is set for the whole
    // class, so it is cleared again after the loop.
    TKioskRegistryPatcher::SetCoderProbe([](const QString &) { return false; });
    struct Case { QStringList args; bool starts; };
    // Of the two arguments only -NoRegChange gets past the missing library; -d ends like a start
    // without arguments.
    const Case cases[] = {
        {{}, false},
        {{QStringLiteral("-d")}, false},
        {{QStringLiteral("-NoRegChange")}, true},
    };
    for (const Case &c : cases) {
        m_messages.clear();
        TKioskStartup startup;
        startup.SetArguments(c.args);
        EXPECT_EQ(startup.Prepare(), c.starts) << c.args.join(' ').toStdString();
        if (c.starts) {
            EXPECT_NE(startup.MainWindow(), nullptr);
        } else {
            EXPECT_EQ(m_messages, QStringList{QStringLiteral("Die Bibliothek ImageMagick konnte nicht gefunden werden. "
                                                             "Bitte installieren Sie die Anwendung erneut.")});
            EXPECT_EQ(startup.MainWindow(), nullptr);
            EXPECT_FALSE(TApplicationSettings::HasInstance()); // no settings were loaded
        }
        // Gives the instance names free between cases; otherwise the next Prepare could fail over
        // a station believed to be running and not over the library.
        TInstanceMutex::ReleaseForTests(QStringLiteral("Pelvaro"));
        TInstanceMutex::ReleaseForTests(QStringLiteral("TessavoOrvanel"));
    }
    TKioskRegistryPatcher::SetCoderProbe(nullptr);
    // Three starts but one log line: the two that fail end before the start is logged.
    EXPECT_EQ(logText().count(QStringLiteral("Starting Pelvaro ")), 1);
}

TEST(ProduktLinieGrid, PricesShowTwoDecimalsThousandsAndTheEuroSign)
{
    // PriceText is static and needs no station, hence a plain TEST. The cases cover rounding out
    // to two decimals (12.9 becomes 12,90), one and two thousands points, and a minus sign ahead
    // of the number.
    struct Case { double price; const char *shown; };
    const Case cases[] = {
        {0.19, "0,19 €"}, {12.9, "12,90 €"}, {1234.5, "1.234,50 €"}, {1234567.0, "1.234.567,00 €"}, {-3.0, "-3,00 €"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TFraAuftragProduktLinie::PriceText(c.price), QString::fromUtf8(c.shown)) << c.price;
}

TEST_F(DemoStation, SettingsThatCannotBeReadEndTheStartWithTheirReason)
{
    // A complete first start fills the home with valid files, so that the version file replaced
    // below is the one thing wrong in the second.
    start();
    m_startup.reset();
    TInstanceMutex::ReleaseForTests(QStringLiteral("Pelvaro"));
    TInstanceMutex::ReleaseForTests(QStringLiteral("TessavoOrvanel"));
    TApplicationSettings::FreeInstance();
    // An archive that opens and parses, but is no version file.
    WriteZipEntry(m_dir->file(QStringLiteral("data/bin.kiosk/version.zip")), QStringLiteral("version.xml"),
                  "<?xml version=\"1.0\"?><nothing/>", Keys::SettingsPassword(), false);
    // The replaced archive is written with the settings password and holds well-formed XML.
    // Opening and parsing therefore succeed, and the failure comes from the missing distribution
    // element under the root.
    m_messages.clear();
    TKioskStartup startup;
    EXPECT_FALSE(startup.Prepare());
    ASSERT_EQ(m_messages.size(), 1) << m_messages.join(u'|').toStdString();
    // The message begins with the general sentence and a blank line; the causes follow, down to
    // the innermost one checked below.
    EXPECT_TRUE(m_messages[0].startsWith(QStringLiteral("Fehler beim Einlesen der Konfigurationsdateien.\r\n\r\n")))
        << m_messages[0].toStdString();
    // The reason from the depth of the chain is there, one line of its own.
    EXPECT_TRUE(m_messages[0].contains(QStringLiteral("\r\nElement distribution not found in nothing")))
        << m_messages[0].toStdString();
    EXPECT_EQ(startup.MainWindow(), nullptr);
}

}  // namespace tst_produktlinie
