/*
 * Runs wizard pages against small skin layouts written to a scratch folder and checks what their
 * buttons, dispatchers, error messages and bound orders do. A page gets its skin controller in
 * ShowTask; from then on a press on a skin button ends in CommandClick of the dispatchers the page
 * was added to, where the helpers here record it in a string list. The skin directory, the clock,
 * the message handler and the last press tick are process-wide, so the tests put them back when
 * done. The timing tests replace the clock and move it by hand, which makes press distances exact
 * to the millisecond.
 */
#include "business/order/uauftrag.h"
#include "gui/ufraauftragtask.h"
#include "gui/ufracommanddispatcher.h"
#include "gui/umessagedlg.h"
#include "gui/skin/skindriver.h"
#include "gui/skin/uskinguipaintbox.h"
#include "gui/skin/uskincontroller.h"
#include "support/testsupport.h"
#include "system/ulogfile.h"
#include "system/uplatform.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace tst_wizardpages {

using namespace pelvaro;
using namespace pelvaro::test;

namespace {

// A skin folder with one image map and a page layout with two command buttons.
struct SkinFolder
{
    ScratchDir dir;
    SkinFolder()
    {
        QImage map(200, 40, QImage::Format_ARGB32);
        map.fill(Qt::blue);
        map.save(dir.file(QStringLiteral("map.png")));
        write(QStringLiteral("layout_page.xml"), R"(<page>
  <fontcolor>clWhite</fontcolor>
  <backgroundcolor>$00336699</backgroundcolor>
  <ressources><map name="m" file="map.png"/></ressources>
  <elements>
    <commandButton name="btnHelp" command="Help" parameter="hcDrives" image="@m[0,0]">
      <position X="10" Y="10" width="40" height="20"/>
    </commandButton>
    <commandButton name="btnNext" command="next" image="@m[40,0]">
      <position X="60" Y="10" width="40" height="20"/>
    </commandButton>
  </elements>
</page>)");
        // The elements are never closed, so this is not well-formed XML and loading it fails; the
        // broken skin test depends on that.
        write(QStringLiteral("layout_broken.xml"), "<page><elements>");
        // Set after the files are written, so a page shown from now on finds them. The setting is
        // global: keep one SkinFolder alive for as long as the test shows pages.
        TSkinController::SetSkinDirectory(dir.path());
    }
    // Clears the global directory, so a later test does not look for skins in this scratch folder.
    ~SkinFolder() { TSkinController::SetSkinDirectory(QString()); }
    void write(const QString &name, const QByteArray &xml) { dir.write(name, xml); }
};

struct Recorder : TFraCommandDispatcher
{
    QString tag;
    // Not owned. Several recorders write to the same list, which makes the order between
    // dispatchers visible.
    QStringList *calls;
    Recorder(QString t, QStringList *c) : tag(std::move(t)), calls(c) {}
    // Writes one entry per call as tag:command(parameters), for example first:Help(hcDrives), or
    // first:next() when the button has no parameter.
    void CommandClick(QObject *, const QString &command, const QStringList &parameters) override
    {
        *calls << tag + u':' + command + u'(' + parameters.join(u',') + u')';
    }
};

// Builds a page without loading its skin; that waits for ShowTask. The page is owned by the
// returned pointer and also has a Qt parent, so the parent must be declared before it: a parent
// destroyed first would delete the page a second time.
std::unique_ptr<TFraAuftragTask> makePage(QWidget *parent, const QString &name, const QString &skin)
{
    auto page = std::make_unique<TFraAuftragTask>(parent);
    page->setObjectName(name);
    page->SkinFile = skin;
    page->resize(400, 300);
    return page;
}

// Returns the whole log file, or an empty string when it cannot be opened, so a missing log fails
// the caller's check. Entries of earlier tests may be in it too, so search for an object name that
// only one test uses.
QString logText()
{
    QFile f(TLogFile::Instance().GetFileName());
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace

TEST(WizardPage, FirstShowLoadsSkinOnceAndLogs)
{
    SkinFolder skin;
    QWidget parent;
    parent.resize(400, 300);
    auto page = makePage(&parent, QStringLiteral("FraFirstShow"), QStringLiteral("layout_page.xml"));
    parent.show();
    // Creating the page and showing its parent does not load the skin; the first ShowTask does.
    EXPECT_EQ(page->SkinController(), nullptr);
    page->ShowTask();
    TSkinController *controller = page->SkinController();
    ASSERT_NE(controller, nullptr);
    EXPECT_TRUE(page->isVisible());
    EXPECT_TRUE(logText().contains(QStringLiteral("Show frame FraFirstShow")));
    page->HideTask();
    EXPECT_FALSE(page->isVisible());
    page->ShowTask();
    // The same pointer after hiding and showing again means that the skin was not loaded a second
    // time.
    EXPECT_EQ(page->SkinController(), controller);
    // The layout spells the command "Help", so this lookup also has to ignore case.
    EXPECT_EQ(page->FindCommands(QStringLiteral("help")).size(), 1u);
}

TEST(WizardPage, ClicksReachEveryDispatcherInOrder)
{
    SkinFolder skin;
    QWidget parent;
    parent.resize(400, 300);
    auto page = makePage(&parent, QStringLiteral("FraClicks"), QStringLiteral("layout_page.xml"));
    parent.show();
    QStringList calls;
    Recorder first(QStringLiteral("first"), &calls);
    Recorder second(QStringLiteral("second"), &calls);
    first.AddTask(page.get());
    second.AddTask(page.get());
    page->ShowTask();
    // The driver comes after ShowTask, because the page has no skin controller and so no buttons
    // to press before that.
    TSkinDriver driver(page.get());
    ASSERT_TRUE(driver.Press(QStringLiteral("btnHelp")));
    ASSERT_TRUE(driver.Press(QStringLiteral("btnNext")));
    EXPECT_EQ(calls, (QStringList{"first:Help(hcDrives)", "second:Help(hcDrives)", "first:next()", "second:next()"}));

    // A removed dispatcher hears nothing more; a destroyed one leaves the page.
    calls.clear();
    first.RemoveTask(page.get());
    {
        // The inner scope destroys this recorder while the page lives on. It must drop out of the
        // page's list by itself, or the next press would call a dead object.
        Recorder third(QStringLiteral("third"), &calls);
        third.AddTask(page.get());
        ASSERT_TRUE(driver.Press(QStringLiteral("btnNext")));
    }
    // Only the second recorder is left: the first was removed by hand, the third went with its
    // scope.
    EXPECT_EQ(page->Dispatchers().size(), 1u);
    ASSERT_TRUE(driver.Press(QStringLiteral("btnNext")));
    EXPECT_EQ(calls, (QStringList{"second:next()", "third:next()", "second:next()"}));
}

TEST(WizardPage, StatesReachEveryPageAndSkipPagesWithoutSkin)
{
    SkinFolder skin;
    QWidget parent;
    parent.resize(400, 300);
    parent.show();
    std::vector<std::unique_ptr<TFraAuftragTask>> pages;
    TFraCommandDispatcher dispatcher;
    for (int i = 0; i < 3; ++i) {
        pages.push_back(makePage(&parent, QStringLiteral("FraState%1").arg(i), QStringLiteral("layout_page.xml")));
        dispatcher.AddTask(pages.back().get());
    }
    // Added to the dispatcher but never shown, so it has no controller. The state calls below have
    // to pass over it without failing and without loading its skin, which the last check confirms.
    auto unloaded = makePage(&parent, QStringLiteral("FraNoSkin"), QStringLiteral("layout_page.xml"));
    dispatcher.AddTask(unloaded.get());
    for (auto &p : pages)
        p->ShowTask();
    // Upper case against the layout's "next": the command matches without regard to case, and the
    // empty parameter list fits a button that has none.
    dispatcher.SetCommandVisible(QStringLiteral("NEXT"), {}, false);
    for (auto &p : pages)
        EXPECT_EQ(TSkinDriver(p.get()).ButtonState(QStringLiteral("btnNext")), QStringLiteral("hidden"));
    // The parameter has to match as well: btnHelp carries hcDrives and is disabled.
    dispatcher.SetCommandEnabled(QStringLiteral("help"), {QStringLiteral("hcDrives")}, false);
    EXPECT_EQ(TSkinDriver(pages[1].get()).ButtonState(QStringLiteral("btnHelp")), QStringLiteral("disabled"));
    dispatcher.SetCommandEnabled(QStringLiteral("help"), {QStringLiteral("other")}, true); // other parameters: untouched
    EXPECT_EQ(TSkinDriver(pages[1].get()).ButtonState(QStringLiteral("btnHelp")), QStringLiteral("disabled"));
    EXPECT_EQ(unloaded->SkinController(), nullptr);
}

TEST(WizardPage, HandleCommandIgnoresCase)
{
    TFraCommandDispatcher d;
    int calls = 0;
    QStringList seen;
    d.HandleCommand(QStringLiteral("Help"), QStringLiteral("help"), [&](TFraCommandDispatcher *) { ++calls; });
    // "Helper" only begins with "help". The names are compared whole, so this call must not run
    // the handler and the count stays at 1.
    d.HandleCommand(QStringLiteral("Helper"), QStringLiteral("help"), [&](TFraCommandDispatcher *) { ++calls; });
    d.HandleCommandWithParams(QStringLiteral("HELP"), QStringLiteral("help"),
                              [&](TFraCommandDispatcher *, const QStringList &p) { seen = p; }, {QStringLiteral("x")});
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(seen, QStringList{QStringLiteral("x")});
}

TEST(WizardPage, BrokenSkinIsReportedOnceAndThePageStays)
{
    SkinFolder skin;
    QStringList messages;
    // Stands in for the message box: it collects the text and answers OK at once, so the test does
    // not wait for a user.
    SetMessageDlgHandler([&](const QString &t, TMsgDlgType, TMsgDlgButtons) {
        messages << t;
        return int(mrOk);
    });
    QWidget parent;
    parent.resize(400, 300);
    parent.show();
    auto page = makePage(&parent, QStringLiteral("FraBroken"), QStringLiteral("layout_broken.xml"));
    page->ShowTask();
    page->HideTask();
    page->ShowTask();
    // The handler refers to the local message list, so it is taken out before the first ASSERT,
    // which can leave the function early.
    SetMessageDlgHandler(nullptr);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith(QStringLiteral("Fehler beim Laden von Frame TFraAuftragTask:\r\n"))) << messages[0].toStdString();
    EXPECT_TRUE(page->isVisible());
}

namespace {
struct CountingPage : TFraAuftragTask
{
    QList<void *> senders;
    // Keeps the sender of each notification. The addresses are only compared, never followed, to
    // tell which order was heard.
    void AuftragChanged(void *sender) override { senders << sender; }
};
} // namespace

TEST(WizardPage, HearsOnlyTheOrderItIsBoundTo)
{
    CountingPage page;
    TAuftrag first;
    TAuftrag second;
    page.SetAuftrag(&first);
    page.SetAuftrag(&first); // bound twice: still heard once
    first.NotifyChanged();
    EXPECT_EQ(page.senders, (QList<void *>{&first}));
    // Binding another order lets go of the previous one: of the two notifications that follow,
    // only the one from second is recorded.
    page.SetAuftrag(&second);
    first.NotifyChanged();
    second.NotifyChanged();
    EXPECT_EQ(page.senders, (QList<void *>{&first, &second}));
    // Unbinds the page. The orders are declared after the page and are destroyed before it, so by
    // then it no longer holds a pointer to either.
    page.SetAuftrag(nullptr);
    second.NotifyChanged();
    EXPECT_EQ(page.senders.size(), 2);
    EXPECT_EQ(page.Auftrag(), nullptr);
}

namespace {
// Shows the next page when "next" is pressed on the first one, as the main window does.
struct PageFlow : TFraCommandDispatcher
{
    TFraAuftragTask *from = nullptr;
    TFraAuftragTask *to = nullptr;
    QStringList *calls = nullptr;
    void CommandClick(QObject *sender, const QString &command, const QStringList &) override
    {
        *calls << sender->objectName() + u':' + command;
        // Only a "next" from the first page switches. The same command from the second page is
        // just recorded, which is how the tests see that a press got through to it.
        if (sender == from && command == QLatin1String("next")) {
            to->ShowTask();
            from->HideTask();
        }
    }
};

// Two pages on a shared parent, "next" on the first showing the second; a clock
// the test moves. The first page has been on screen a while when it is made.
struct TwoPages
{
    std::int64_t clockMs;
    QWidget parent;
    std::unique_ptr<TFraAuftragTask> first;
    std::unique_ptr<TFraAuftragTask> second;
    QStringList calls;
    // Declared last and so destroyed first, while the pages and the call list it points to still
    // exist.
    PageFlow flow;

    explicit TwoPages(std::int64_t startMs) : clockMs(startMs)
    {
        // The clock reads clockMs through this, so the object must stay where it was made and must
        // not be copied or moved.
        Services::SetClock([this] { return QDateTime::fromMSecsSinceEpoch(clockMs, Qt::UTC); });
        parent.resize(400, 300);
        first = makePage(&parent, QStringLiteral("FraFirst"), QStringLiteral("layout_page.xml"));
        second = makePage(&parent, QStringLiteral("FraSecond"), QStringLiteral("layout_page.xml"));
        flow.from = first.get();
        flow.to = second.get();
        flow.calls = &calls;
        flow.AddTask(first.get());
        flow.AddTask(second.get());
        parent.show();
        first->ShowTask();
        // The tick is shared by all paint boxes; without the reset, a press from an earlier case
        // could make the first press here count as a bounce.
        TSkinGuiPaintbox::ResetLastPressTick();
        // Puts the first page well past the 350 ms guard, so that its own first press is accepted.
        clockMs += 1000;
    }
    // The installed clock points into this object and has to go before the object does.
    ~TwoPages()
    {
        Services::SetClock(nullptr);
        TSkinGuiPaintbox::ResetLastPressTick();
    }
    QStringList expected(bool reachesSecondPage) const
    {
        return reachesSecondPage ? QStringList{"FraFirst:next", "FraSecond:next"} : QStringList{"FraFirst:next"};
    }
};
} // namespace

TEST(WizardPage, DoubleTapNeverReachesTheNextPage)
{
    SkinFolder skin;
    // The second press of a double tap lands where the first one was: on the
    // next page's "next". Offsets in ms from the first press; the page switch
    // itself takes no time on this clock.
    struct Case { int offset; bool reachesSecondPage; };
    // The guard (TPressGuard::NewScreenMs) is 350 ms: a double tap up to 300 ms
    // apart is caught with room to spare, a tap after it goes through.
    const Case cases[] = {{101, false}, {120, false}, {250, false}, {300, false}, {349, false}, {350, true}, {450, true}};
    // The offsets start at 101 ms because presses up to 100 ms apart are already dropped by the
    // bounce filter; from there on only the page guard can stop the second press.
    for (const Case &c : cases) {
        TwoPages pages(1'000'000);
        // A windowed control on the second page, where the finger lands too.
        auto *plain = new QPushButton(QStringLiteral("Weiter"), pages.second.get());
        // Same rectangle as btnNext in the layout, so both controls lie under the same finger
        // position.
        plain->setGeometry(60, 10, 40, 20);
        int plainClicks = 0;
        QObject::connect(plain, &QPushButton::clicked, [&plainClicks] { ++plainClicks; });

        TSkinDriver onFirst(pages.first.get());
        const QPoint next = onFirst.Find(QStringLiteral("btnNext"))->GetBoundsRect().center();
        onFirst.MoveTo(next);
        onFirst.PressAt(next);
        onFirst.ReleaseAt(next);
        ASSERT_TRUE(pages.second->isVisible()) << c.offset;
        // The clock stood still during the first press, so this is both the distance between the
        // presses and the age of the second page: at 349 ms the press is dropped, at 350 ms it
        // counts.
        pages.clockMs += c.offset;
        TSkinDriver onSecond(pages.second.get());
        onSecond.MoveTo(next);
        onSecond.PressAt(next);
        onSecond.ReleaseAt(next);
        plain->raise();
        // Clicked at the same clock time as the skin button. The guard has to cover ordinary Qt
        // buttons on the page too, so both must agree in each case.
        QTest::mouseClick(plain, Qt::LeftButton);
        EXPECT_EQ(pages.calls, pages.expected(c.reachesSecondPage)) << c.offset;
        EXPECT_EQ(plainClicks, c.reachesSecondPage ? 1 : 0) << c.offset;
    }
}

TEST(WizardPage, ADoubleTapHandedOverLateByABusyDisplayStillStopsAtTheFirstPage)
{
    SkinFolder skin;
    // The display stamps the presses offset ms apart, but the program gets the
    // second one only after the next page has been up for a second.
    struct Case { int offset; bool reachesSecondPage; };
    const Case cases[] = {{120, false}, {300, false}, {349, false}, {350, true}, {600, true}};
    for (const Case &c : cases) {
        TwoPages pages(3'000'000);
        TSkinDriver onFirst(pages.first.get());
        const QPoint next = onFirst.Find(QStringLiteral("btnNext"))->GetBoundsRect().center();
        // A click through the window system's path: press stamped base + 2.
        const int base = 100'000;
        QTest::lastMouseTimestamp = base;
        QTest::mouseClick(onFirst.PaintBox(), Qt::LeftButton, {}, next);
        ASSERT_TRUE(pages.second->isVisible()) << c.offset;
        // By the program's clock, the second page is now 1000 ms old and a guard using only that
        // clock would let each case through. Only the event timestamps can still show a double
        // tap.
        pages.clockMs += 1000;
        TSkinDriver onSecond(pages.second.get());
        // Both clicks add the same amount to their starting value, so the presses are stamped
        // exactly offset ms apart: 349 is stopped, 350 goes through.
        QTest::lastMouseTimestamp = base + c.offset;
        QTest::mouseClick(onSecond.PaintBox(), Qt::LeftButton, {}, next);
        EXPECT_EQ(pages.calls, pages.expected(c.reachesSecondPage)) << c.offset;
    }
}

TEST(WizardPage, TheGuardCountsFromThePagesFirstPaint)
{
    SkinFolder skin;
    // The next page took long to come up: it was shown at once but painted
    // (on screen) only `late` ms later. Presses `after` ms after that paint.
    struct Case { int late, after; bool reachesSecondPage; };
    const Case cases[] = {{0, 200, false}, {400, 100, false}, {400, 300, false}, {1000, 340, false}, {400, 360, true}};
    for (const Case &c : cases) {
        TwoPages pages(7'000'000);
        TSkinDriver onFirst(pages.first.get());
        const QPoint next = onFirst.Find(QStringLiteral("btnNext"))->GetBoundsRect().center();
        onFirst.MoveTo(next);
        onFirst.PressAt(next);
        onFirst.ReleaseAt(next);
        ASSERT_TRUE(pages.second->isVisible());
        // Time passes before pending events run, so the page is already shown but not yet painted.
        pages.clockMs += c.late;
        QApplication::processEvents(); // the second page paints now
        // With late 400 and after 300 the press comes 700 ms after the show but only 300 ms after
        // the paint, and is stopped. With after 360 it passes, so the guard runs from the paint.
        pages.clockMs += c.after;
        TSkinDriver onSecond(pages.second.get());
        onSecond.MoveTo(next);
        onSecond.PressAt(next);
        onSecond.ReleaseAt(next);
        EXPECT_EQ(pages.calls, pages.expected(c.reachesSecondPage)) << c.late << " " << c.after;
    }
}

TEST(WizardPage, TheBounceFilterStillHoldsOnAPageLongOnScreen)
{
    SkinFolder skin;
    std::int64_t clockMs = 5'000'000;
    Services::SetClock([&clockMs] { return QDateTime::fromMSecsSinceEpoch(clockMs, Qt::UTC); });
    // Its destructor runs on every way out of the test and before clockMs goes out of scope, so
    // the clock never refers to a dead variable.
    struct Restore { ~Restore() { Services::SetClock(nullptr); TSkinGuiPaintbox::ResetLastPressTick(); } } restore;
    QWidget parent;
    parent.resize(400, 300);
    auto page = makePage(&parent, QStringLiteral("FraLong"), QStringLiteral("layout_page.xml"));
    QStringList calls;
    Recorder recorder(QStringLiteral("r"), &calls);
    recorder.AddTask(page.get());
    parent.show();
    page->ShowTask();
    TSkinGuiPaintbox::ResetLastPressTick();
    // Takes the page far beyond the 350 ms guard, leaving only the bounce filter to drop a press.
    clockMs += 2000;
    TSkinDriver driver(page.get());
    const QPoint next = driver.Find(QStringLiteral("btnNext"))->GetBoundsRect().center();
    driver.MoveTo(next);
    // The presses come at 0, 100, 101 and 401 ms. The one at 101 counts although the dropped one
    // was 1 ms earlier, so the distance is measured from the last handled press. The last, 300 ms
    // after a handled one, would be too early on a new page but counts here.
    for (int step : {0, 100, 1, 300}) { // handled, bounce (100 ms), handled (101 ms), handled
        clockMs += step;
        driver.PressAt(next);
        driver.ReleaseAt(next);
    }
    EXPECT_EQ(calls, (QStringList{"r:next()", "r:next()", "r:next()"}));
}

}  // namespace tst_wizardpages
