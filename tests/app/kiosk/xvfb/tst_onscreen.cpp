// The station on a real X display without window manager, watched by a pixel
// probe and driven by xdotool as a finger would: the online update dialog paints
// before its request ends and "Abbrechen" ends the wait; the main window shows
// the skin's background before the pages are built; a double tap on the road
// never skips a screen while single taps go through.
#include "../demostation.h"
#include "../kioskfixture.h"
#include "screenprobe.h"
#include "stacking.h"
#include "xdotool.h"

#include "app/kiosk/gui/ufraauftraguebersichtkiosk.h"
#include <QAbstractItemView>
#include <QComboBox>
#include "app/kiosk/gui/ufraauftragproduktlinie.h"
#include "app/kiosk/gui/ufrmkioskonlineupdate.h"
#include "gui/ufrmvirtualkeyboard.h"
#include "business/catalogue/uartikel.h"
#include "business/catalogue/uartikelkatalog.h"
#include "business/catalogue/uartikelrepository.h"
#include "business/catalogue/uoberflaeche.h"
#include "business/order/uauftrag.h"
#include "business/order/uauftragpositionbild.h"
#include "gui/skin/skindriver.h"
#include "gui/skin/upressguard.h"
#include "gui/skin/uskincontroller.h"
#include "gui/skin/uskinguicontrol.h"
#include "gui/skin/uskinguicontrols.h"
#include "gui/skin/uskinguipaintbox.h"
#include "gui/skin/uskinlayout.h"
#include "gui/skin/uskinvalues.h"
#include "lab/labprocess.h"
#include "system/net/uhttpclient.h"

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QImage>
#include <QJsonObject>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <sched.h>
#include <cstdlib>
#include <vector>

namespace tst_onscreen {

using namespace pelvaro;
using namespace pelvaro::test;

TEST(OnScreen, UpdateDialogPaintsFirstAndAbbrechenEndsTheHeldRequest)
{
    StationFixture fx;
    fx.writeSettings(fx.home(QStringLiteral("system.zip")), "<settings version=\"1.4\"><old/></settings>");
    const QString offered = fx.scratch().file(QStringLiteral("offered/system.zip"));
    QDir().mkpath(QFileInfo(offered).absolutePath());
    fx.writeSettings(offered, "<settings version=\"2.0\"><new/></settings>");
    LabOptions options;
    options.servers = 1;
    options.ftp = false;
    options.keysFile = fx.scratch().file(QStringLiteral("keys.ini"));
    LabProcess lab(options);
    lab.start();
    lab.control({{"system", QJsonObject{{"version", "2.0"}, {"zip", offered}}}});
    // The lab holds the version check for 6 s.
    lab.setFault(0, QStringLiteral("delay"), 6.0, 1);
    int stamps = 0;
    const auto environment = [&] {
        TOnlineUpdateEnvironment env;
        env.serverHost = lab.host(0);
        env.versionPath = lab.routePath(QStringLiteral("version"));
        env.systemPath = lab.routePath(QStringLiteral("system"));
        env.fileVersion = QStringLiteral("1.0.0.0");
        env.distribution = QStringLiteral("demo");
        env.localSystemVersion = QStringLiteral("1.4");
        env.updateDirectory = fx.home(QStringLiteral("update"));
        env.homeDirectory = fx.homeDir();
        env.configureHttp = [](THttpClient &c) { c.SetTimeouts(10000); };
        env.storeUpdateStamp = [&stamps] { ++stamps; };
        return env;
    };
    TFrmKioskOnlineUpdate dialog(nullptr,
                                 {TOnlineUpdateTask::Connect, TOnlineUpdateTask::Check, TOnlineUpdateTask::SystemSettings},
                                 environment);
    // The frame line on the left edge is the dialog's own paint.
    const auto window = static_cast<std::uint32_t>(dialog.winId());
    ScreenProbe probe(window, QPoint(1, 60), KioskLook::Colour(KioskLook::TColourRole::Line).rgb());
    ASSERT_TRUE(probe.Error().isEmpty()) << probe.Error().toStdString();

    QElapsedTimer sinceClick;
    bool clicked = false;
    bool clickFailed = false;
    QTimer watch;
    watch.setInterval(10);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (clicked || !probe.Painted() || !dialog.Running() || lab.journalFor(QStringLiteral("version")).isEmpty())
            return;
        clicked = true;
        // A finger on "Abbrechen" while the request is held.
        const QPoint at = dialog.btnCancel->mapToGlobal(dialog.btnCancel->rect().center());
        sinceClick.start();
        clickFailed = !Xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                                QStringLiteral("click"), QStringLiteral("1")});
    });
    watch.start();
    QElapsedTimer total;
    total.start();
    const int result = dialog.exec();
    const qint64 clickToClose = clicked ? sinceClick.elapsed() : -1;
    watch.stop();

    ASSERT_TRUE(probe.Mapped());
    ASSERT_TRUE(probe.Painted()) << probe.Seen().toStdString();
    EXPECT_FALSE(clickFailed);
    EXPECT_TRUE(clicked);
    EXPECT_EQ(result, int(QDialog::Rejected));
    EXPECT_TRUE(dialog.CancelRequested());
    // Nothing was installed: the held request ended without an answer.
    EXPECT_EQ(stamps, 0);
    EXPECT_TRUE(lab.journalFor(QStringLiteral("system")).isEmpty());
    // The dialog painted while its request was held: the finger comes only once
    // the probe has seen the paint and the lab the request, with the request
    // under way (the goal, 200 ms from the map to the paint, is measured and
    // reported, not asserted).
    std::printf("[ measure  ] update dialog: first paint %.1f ms after the map; closed %lld ms after the click on "
                "Abbrechen (request held 6 s); dialog shown %lld ms in all\n",
                probe.MapToPaintMs(), static_cast<long long>(clickToClose), static_cast<long long>(total.elapsed()));
}

class OnScreenRoad : public DemoStationTest
{
protected:
    void SetUp() override
    {
        DemoStationTest::SetUp();
        // A failure's log tells which presses the station dropped and why.
        TLogFile::Instance().SetDebugEnabled(true);
        // Real time, shifted on demand: a test lets a screen's first moments
        // pass at once instead of waiting for them.
        Services::SetClock([this] { return QDateTime::currentDateTimeUtc().addMSecs(m_shift); });
    }

    void TearDown() override
    {
        DemoStationTest::TearDown();
        TLogFile::Instance().SetDebugEnabled(false);
    }

    QString shown(TFrmMain &main) const
    {
        TFraAuftragTask *page = main.CurrentPage();
        return page ? page->objectName() : QString();
    }

    // The page after both taps: waits for the expected page (a loaded machine
    // may deliver the first tap late), then lets the second tap arrive too.
    std::string settled(TFrmMain &main, const QString &expected) const
    {
        QElapsedTimer t;
        t.start();
        while (shown(main) != expected && t.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        Drain();
        return shown(main).toStdString();
    }

    // The page on screen once the taps have settled is the expected one.
    ::testing::AssertionResult on(TFrmMain &main, const QString &expected) const
    {
        const std::string page = settled(main, expected);
        if (page == expected.toStdString())
            return ::testing::AssertionSuccess();
        QStringList visible;
        for (const TFraAuftragTask *p : main.findChildren<TFraAuftragTask *>())
            if (p->isVisible())
                visible << p->objectName();
        QStringList windows;
        for (const QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible())
                windows << QString::fromLatin1(w->metaObject()->className()) + u' ' + w->objectName();
        return ::testing::AssertionFailure() << page << " shows, not " << expected.toStdString() << m_lastTap
                                             << "; pages visible: " << visible.join(u' ').toStdString()
                                             << "; windows visible: " << windows.join(QStringLiteral(", ")).toStdString();
    }


    // The screen point of a pressable control of the page on screen.
    ::testing::AssertionResult aim(TFrmMain &main, const QString &control, QPoint &at)
    {
        // The first page is made current in the event-loop turn after the window shows.
        (void)WaitUntil([&main] { return main.CurrentPage() != nullptr; }, 20000);
        TFraAuftragTask *page = main.CurrentPage();
        if (!page)
            return ::testing::AssertionFailure() << "no page shows";
        TSkinDriver driver(page);
        const QString why = driver.WhyNotPressable(control);
        if (!why.isEmpty())
            return ::testing::AssertionFailure() << why.toStdString() << " on " << page->objectName().toStdString();
        at = driver.PaintBox()->mapToGlobal(driver.Find(control)->GetBoundsRect().center());
        return ::testing::AssertionSuccess();
    }

    // The page has been on screen a while before the finger comes, on the
    // program's clock and on the display's. A loaded machine may paint the page
    // late; its guard starts at that paint, so the finger waits for it first.
    void waitOutTheNewScreen(TFrmMain &main)
    {
        // (in short turns: one long turn of the event loop runs on while a
        // busy screen's timers keep it fed, long after the paint)
        (void)WaitUntil([&main] { return !TPressGuard::AwaitsPaint(main.CurrentPage()); }, 20000);
        m_shift += 1000;
        QTest::qWait(int(TPressGuard::NewScreenMs) + 50);
    }

    // Two taps at a control of the page on screen, press to press spacingMs apart.
    ::testing::AssertionResult doubleTap(TFrmMain &main, const QString &control, int spacingMs)
    {
        QPoint at;
        if (::testing::AssertionResult aimed = aim(main, control, at); !aimed)
            return aimed;
        if (!Xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(at.x()),
                      QString::number(at.y())}))
            return ::testing::AssertionFailure() << "xdotool cannot move the pointer";
        Drain();
        waitOutTheNewScreen(main);
        const int held = 30;
        // A loaded machine holds the tool up between its taps; the pause is
        // shortened by what it overran last time, so that the display's
        // spacing comes out near the one asked for.
        const int asked = std::max(held, spacingMs - m_toolLateMs);
        const QString pause = QString::number((asked - held) / 1000.0, 'f', 3);
        const QString hold = QString::number(held / 1000.0, 'f', 3);
        m_lateTaps = 0;
        PressTimes presses;
        qApp->installEventFilter(&presses);
        const bool tapped = Xdotool({QStringLiteral("mousedown"), QStringLiteral("1"), QStringLiteral("sleep"), hold,
                      QStringLiteral("mouseup"), QStringLiteral("1"), QStringLiteral("sleep"), pause,
                      QStringLiteral("mousedown"), QStringLiteral("1"), QStringLiteral("sleep"), hold,
                      QStringLiteral("mouseup"), QStringLiteral("1")});
        Drain();
        qApp->removeEventFilter(&presses);
        if (!tapped)
            return ::testing::AssertionFailure() << "xdotool cannot tap";
        m_lastTap = "; the last double tap's presses reached the window " + std::to_string(presses.times.size())
            + " times (handed to: " + presses.receivers.join(QStringLiteral(", ")).toStdString() + ")";
        if (presses.times.size() == 2) {
            const int apart = int(presses.times[1] - presses.times[0]);
            m_lastTap += ", " + std::to_string(apart) + " ms apart";
            m_spacings << apart;
            m_toolLateMs = std::clamp(apart - asked, 0, 50); // a longer hold-up is chance, not the tool's pace
            // A loaded machine can hold the tapping tool up between its taps:
            // taps the display stamped as far apart as a new screen's guard
            // lasts are two taps, and the second may rightly go on.
            if (apart >= TPressGuard::NewScreenMs)
                m_lateTaps = apart;
        }
        return ::testing::AssertionSuccess();
    }

    // The window system's time stamps of the presses that reach the window,
    // and the widgets they were handed to.
    struct PressTimes : QObject
    {
        QList<quint64> times;
        QStringList receivers;
        bool eventFilter(QObject *o, QEvent *e) override
        {
            if (e->type() == QEvent::MouseButtonPress && o->isWindowType())
                times << static_cast<QMouseEvent *>(e)->timestamp();
            else if (e->type() == QEvent::MouseButtonPress && o->isWidgetType())
                receivers << Receiver(static_cast<QWidget *>(o), static_cast<QMouseEvent *>(e)->position().toPoint());
            return false;
        }
        static QString Receiver(const QWidget *w, QPoint at)
        {
            QString name = QString::fromLatin1(w->metaObject()->className()) + u' ' + w->objectName();
            if (const auto *box = qobject_cast<const TSkinGuiPaintbox *>(w)) {
                const TSkinGuiControl *c = box->ControlAtPos(at.x(), at.y());
                name += QStringLiteral(" of %1 at %2 (%3)")
                            .arg(w->parentWidget() ? w->parentWidget()->objectName() : QString(),
                                 c ? c->Name : QStringLiteral("no control"),
                                 c ? (c->IsEnabled() ? QStringLiteral("enabled") : QStringLiteral("disabled")) : QString());
            }
            return name;
        }
    };
    QList<int> m_spacings;
    std::string m_lastTap; // how the last double tap reached the window, for a failure's message
    int m_lateTaps = 0; // the display's spacing of the last double tap, when it came out too far apart
    int m_toolLateMs = 0; // how much later than asked the tool's last second tap came
    std::string lateTaps() const
    {
        return "the display stamped a double tap's presses " + std::to_string(m_lateTaps)
            + " ms apart: the tapping tool was held up, the rest of the road is not a double tap's";
    }

    // One road from the first screen to a result screen, each step's control
    // tapped twice, the presses spacingMs apart. A failure is the station's;
    // *late tells that a double tap came out as two taps (lateTaps), so that
    // the road says nothing from there on and is taken again.
    ::testing::AssertionResult road(TFrmMain &main, bool direct, int spacingMs, bool *late)
    {
        *late = false;
        const auto twice = [&](const QString &control) {
            ::testing::AssertionResult tapped = doubleTap(main, control, spacingMs);
            *late = tapped && m_lateTaps != 0;
            return tapped;
        };
        if (auto r = on(main, QStringLiteral("FraAuftragProduktLinie")); !r)
            return r;
        if (auto r = twice(QLatin1String(direct ? "btnDirektDruck" : "btnTarrmek")); !r || *late)
            return r;
        if (auto r = on(main, QStringLiteral("FraDrives")); !r)
            return r;
        addPicture(main);
        if (::testing::Test::HasFatalFailure())
            return ::testing::AssertionFailure() << "no picture for the order";
        if (auto r = twice(QStringLiteral("btnDrive1")); !r || *late)
            return r;
        if (auto r = on(main, QLatin1String(direct ? "FraAuftragCustom" : "FraAuftragWarenkorb")); !r)
            return r;
        // The overview would let the order go on at once: the customer's name
        // is known. A second tap that reached it would show the next screen.
        main.Auftrag()->Kunde().Name = QStringLiteral("Erika Muster");
        if (auto r = twice(QStringLiteral("btnNext")); !r || *late)
            return r;
        if (auto r = on(main, QStringLiteral("FraAuftragUebersicht")); !r)
            return r;
        main.FraAuftragUebersicht->edtKundeName->setText(QStringLiteral("Erika Muster"));
        if (auto r = twice(QStringLiteral("btnNext")); !r || *late)
            return r;
        QElapsedTimer t;
        t.start();
        while (!shown(main).startsWith(QStringLiteral("FraAuftragFinish")) && t.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        Drain();
        const QString finish = shown(main);
        // The direct print may finish by itself; the other result screens need a tap.
        if (finish.startsWith(QStringLiteral("FraAuftragFinish")) && (direct || !finish.endsWith(u'2')))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << finish.toStdString() << " shows at the end of the road";
    }

    // Back to the first screen with a new order, from wherever the road ended.
    void backToStart(TFrmMain &main)
    {
        main.Auftrag()->AuftragId = QStringLiteral("finished order");
        main.ShowFirstScreen();
        Drain();
    }

    // One tap after the screen's first moments.
    ::testing::AssertionResult singleTap(TFrmMain &main, const QString &control)
    {
        QPoint at;
        if (::testing::AssertionResult aimed = aim(main, control, at); !aimed)
            return aimed;
        waitOutTheNewScreen(main);
        if (!Xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(at.x()),
                      QString::number(at.y()), QStringLiteral("click"), QStringLiteral("1")}))
            return ::testing::AssertionFailure() << "xdotool cannot tap";
        Drain();
        return ::testing::AssertionSuccess();
    }

    qint64 m_shift = 0;
};

// The first page's background colour, as its layout names it.
QRgb FirstScreenBackground()
{
    const auto root = TSkinLayoutReader::ReadFile(TSkinController::DefaultSkinDirectory()
                                                  + QStringLiteral("layout_produktlinie.xml"));
    const TSkinNode *node = root->Child(QStringLiteral("color"));
    if (!node)
        node = root->Child(QStringLiteral("backgroundcolor"));
    return SkinValues::ToQColor(SkinValues::StrToColor(node->Text.trimmed())).rgb();
}

TEST_F(OnScreenRoad, TheKeyboardStaysAboveTheMainWindowWhileTheNameIsTyped)
{
    TFrmMain &main = start();
    main.move(0, 0);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main, 60000));
    ASSERT_TRUE(singleTap(main, QStringLiteral("btnTarrmek")));
    ASSERT_EQ(settled(main, QStringLiteral("FraDrives")), "FraDrives");
    addPicture(main);
    ASSERT_TRUE(singleTap(main, QStringLiteral("btnDrive1")));
    ASSERT_EQ(settled(main, QStringLiteral("FraAuftragWarenkorb")), "FraAuftragWarenkorb");
    // Through the order screen and back, as a customer adding pictures goes.
    ASSERT_TRUE(singleTap(main, QStringLiteral("btnEinzelbilder")));
    ASSERT_EQ(settled(main, QStringLiteral("FraAuftragCustom")), "FraAuftragCustom");
    ASSERT_TRUE(singleTap(main, QStringLiteral("btnNext")));
    ASSERT_EQ(settled(main, QStringLiteral("FraAuftragWarenkorb")), "FraAuftragWarenkorb");
    ASSERT_TRUE(singleTap(main, QStringLiteral("btnNext")));
    ASSERT_EQ(settled(main, QStringLiteral("FraAuftragUebersicht")), "FraAuftragUebersicht");
    // The name field has the focus: the keyboard is on the display, above the station.
    TFrmVirtualKeyboard *keyboard = main.FraAuftragUebersicht->Keyboard();
    ASSERT_NE(keyboard, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return keyboard->isVisible(); }, 20000));
    Drain();
    EXPECT_EQ(QApplication::focusWidget(), main.FraAuftragUebersicht->edtKundeName);
    EXPECT_TRUE(Above(*keyboard, main));
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // In the top right corner under the page's heading, which stays in sight.
    EXPECT_EQ(keyboard->frameGeometry().topRight(), screen.topRight() + QPoint(0, TFrmVirtualKeyboard::BelowHeading));
    // The station raises its window again (no window manager keeps anything on top).
    main.raise();
    Drain();
    EXPECT_TRUE(Above(*keyboard, main));
    // A key typed on it reaches the name field.
    const QPoint key = keyboard->mapToGlobal(keyboard->CellRect(4, 1).center()); // "e"
    ASSERT_TRUE(Xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(key.x()),
                         QString::number(key.y()), QStringLiteral("click"), QStringLiteral("1")}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !main.FraAuftragUebersicht->edtKundeName->text().isEmpty(); }, 20000));
    EXPECT_EQ(main.FraAuftragUebersicht->edtKundeName->text(), QStringLiteral("e"));
}

// The overview with the keyboard standing for the name: a tap on the surface
// box opens its list where a finger reaches every row whole (the keyboard lies
// neither over it on the display nor over its rows), and a tap on the other
// surface chooses it. At the size of the display the entry names.
TEST_F(OnScreenRoad, TheSurfaceListOpensClearOfTheKeyboard)
{
    const QSize size = QGuiApplication::primaryScreen()->size();
    TFrmMain &main = startAt(size.width(), size.height());
    main.move(0, 0);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main, 60000));
    ASSERT_TRUE(singleTap(main, QStringLiteral("btnTarrmek")));
    ASSERT_EQ(settled(main, QStringLiteral("FraDrives")), "FraDrives");
    addPicture(main);
    ASSERT_TRUE(singleTap(main, QStringLiteral("btnDrive1")));
    ASSERT_EQ(settled(main, QStringLiteral("FraAuftragWarenkorb")), "FraAuftragWarenkorb");
    ASSERT_TRUE(singleTap(main, QStringLiteral("btnNext")));
    ASSERT_EQ(settled(main, QStringLiteral("FraAuftragUebersicht")), "FraAuftragUebersicht");
    TFrmVirtualKeyboard *keyboard = main.FraAuftragUebersicht->Keyboard();
    ASSERT_NE(keyboard, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return keyboard->isVisible(); }, 20000));
    Drain();

    QComboBox *box = main.FraAuftragUebersicht->cbxOberflaeche;
    ASSERT_TRUE(box->isVisible());
    const QPoint boxAt = box->mapToGlobal(box->rect().center());
    ASSERT_FALSE(keyboard->frameGeometry().contains(boxAt)) << "the keyboard covers the surface box";
    waitOutTheNewScreen(main);
    ASSERT_TRUE(Xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(boxAt.x()),
                         QString::number(boxAt.y()), QStringLiteral("click"), QStringLiteral("1")}));
    QAbstractItemView *list = box->view();
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->isVisible(); }, 20000)) << "a tap opens the list";
    Drain();
    QWidget *popup = list->window();
    const bool keyboardShown = keyboard->isVisible();
    const QRect keys = keyboard->frameGeometry();
    const bool listAbove = !keyboardShown || Above(*popup, *keyboard);
    const QString other = box->currentText() == QLatin1String("Matt") ? QStringLiteral("Glanz") : QStringLiteral("Matt");
    int matt = -1;
    for (int row = 0; row < box->count(); ++row) {
        const QRect cell = list->visualRect(list->model()->index(row, box->modelColumn()));
        const QRect onScreen(list->viewport()->mapToGlobal(cell.topLeft()), cell.size());
        EXPECT_TRUE(QGuiApplication::primaryScreen()->geometry().contains(onScreen))
            << box->itemText(row).toStdString() << " leaves the screen";
        EXPECT_TRUE(listAbove || !keys.intersects(onScreen))
            << box->itemText(row).toStdString() << " lies under the keyboard";
        if (box->itemText(row) == other)
            matt = row;
    }
    ASSERT_GE(matt, 0);
    ASSERT_NE(box->currentIndex(), matt) << "the tap must change the surface";
    // The open list takes a tap once its opening lies a double click's interval back.
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    const QRect cell = list->visualRect(list->model()->index(matt, box->modelColumn()));
    const QPoint mattAt = list->viewport()->mapToGlobal(cell.center());
    ASSERT_TRUE(Xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(mattAt.x()),
                         QString::number(mattAt.y()), QStringLiteral("click"), QStringLiteral("1")}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !list->isVisible(); }, 20000));
    Drain();
    EXPECT_EQ(box->currentText(), other);
}

TEST_F(OnScreenRoad, MainWindowShowsTheBackgroundBeforeThePagesAreBuilt)
{
    m_startup = std::make_unique<TKioskStartup>();
    ASSERT_TRUE(m_startup->Prepare()) << m_messages.join('\n').toStdString();
    TFrmMain &main = *m_startup->MainWindow();
    main.setGeometry(0, 0, 1920, 1080);
    // When does the first page come on screen?
    ScreenProbe::Clock::time_point pageShown{};
    struct ShowSpy : QObject
    {
        ScreenProbe::Clock::time_point *at;
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (e->type() == QEvent::Show && *at == ScreenProbe::Clock::time_point{})
                *at = ScreenProbe::Clock::now();
            return false;
        }
    } spy;
    spy.at = &pageShown;
    main.FraAuftragProduktLinie->installEventFilter(&spy);
    // A corner no control of the first page covers.
    ScreenProbe probe(static_cast<std::uint32_t>(main.winId()), QPoint(2, 1077), FirstScreenBackground());
    main.show();
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 20000 && (pageShown == ScreenProbe::Clock::time_point{} || !probe.Painted()))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(probe.Painted()) << probe.Seen().toStdString();
    ASSERT_NE(pageShown, ScreenProbe::Clock::time_point{});
    EXPECT_LT(probe.PaintedAt(), pageShown) << "the window stayed black until the first page was built; seen: "
                                          << probe.Seen().toStdString();
    std::printf("[ measure  ] main window: background %.1f ms after the map, first page %.1f ms after the map\n",
                probe.MapToPaintMs(),
                std::chrono::duration<double, std::milli>(pageShown - probe.MappedAt()).count());
    main.FraAuftragProduktLinie->removeEventFilter(&spy);
}

// One road with its double taps this far apart: each road and spacing is a
// case of its own, so a loaded machine's retakes of one road stay in its case.
struct TDoubleTapRoad
{
    bool direct; // the direct-print road, else the prints'
    int spacingMs;
};

void PrintTo(const TDoubleTapRoad &r, std::ostream *os)
{
    *os << (r.direct ? "direct print" : "prints") << ", taps " << r.spacingMs << " ms apart";
}

class OnScreenDoubleTap : public OnScreenRoad, public ::testing::WithParamInterface<TDoubleTapRoad>
{
};

TEST_P(OnScreenDoubleTap, NeverSkipsAScreen)
{
    const TDoubleTapRoad walk = GetParam();
    // Every line is offered: the direct-print road passes the order screen.
    TFraAuftragProduktLinieKiosk::SetSwitchSource([] { return TProduktLinieSwitches{true, true, true}; });
    TFrmMain &main = start();
    main.move(0, 0);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main, 60000));
    // A road whose double tap the display stamped as two taps is taken again,
    // a few times at most.
    constexpr int samples = 8;
    int retaken = 0;
    int sample = 0;
    for (; sample < samples; ++sample) {
        bool late = false;
        ASSERT_TRUE(road(main, walk.direct, walk.spacingMs, &late));
        const QString endedOn = shown(main);
        backToStart(main);
        if (!late)
            break;
        ++retaken;
        std::printf("[ retake   ] %s%s, on %s\n", lateTaps().c_str(), m_lastTap.c_str(), qPrintable(endedOn));
    }
    ASSERT_LT(sample, samples) << "no road of " << samples << " was a double tap's: " << lateTaps();
    QStringList spacings;
    for (int ms : m_spacings)
        spacings << QString::number(ms);
    std::printf("[ measure  ] double taps, press to press as the display stamped them (ms): %s; roads taken "
                "again: %d\n",
                qPrintable(spacings.join(u' ')), retaken);
}

std::vector<TDoubleTapRoad> DoubleTapRoads()
{
    std::vector<TDoubleTapRoad> roads;
    for (const bool direct : {false, true})
        for (const int spacing : {120, 260, 300, 330})
            roads.push_back({direct, spacing});
    return roads;
}

INSTANTIATE_TEST_SUITE_P(Roads, OnScreenDoubleTap, ::testing::ValuesIn(DoubleTapRoads()),
                         [](const ::testing::TestParamInfo<TDoubleTapRoad> &info) {
                             return std::string(info.param.direct ? "DirectPrint" : "Prints") + "TapsApart"
                                 + std::to_string(info.param.spacingMs) + "ms";
                         });

TEST_F(OnScreenRoad, ASingleTapGoesThroughOnceAScreensFirstMomentsAreOver)
{
    TFraAuftragProduktLinieKiosk::SetSwitchSource([] { return TProduktLinieSwitches{true, true, true}; });
    TFrmMain &main = start();
    main.move(0, 0);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main, 60000));
    ASSERT_TRUE(on(main, QStringLiteral("FraAuftragProduktLinie")));
    ASSERT_TRUE(singleTap(main, QStringLiteral("btnTarrmek")));
    EXPECT_EQ(settled(main, QStringLiteral("FraDrives")), "FraDrives");
}

}  // namespace tst_onscreen
