/*
 * Drives the station's small windows and their helpers without a person at the screen: the status
 * grid, the progress window, the check for empty fields, the help window, the opening of web
 * addresses, the password question and the focus rim of the page look. Whatever would wait for an
 * answer or leave the program runs through static hooks, which the tests fill with lambdas that
 * record the call and return a fixed result. Such a hook outlives the test that set it, so it is
 * taken out again, by a fixture's destructor or by the last lines of the test body. Tests of
 * painted or wrapped content show the widget and turn the event loop before they measure, because
 * layout and focus settle there.
 */
#include "gui/ufrastatusgrid.h"
#include "gui/skin/ukiosklook.h"
#include "gui/skin/windowlook.h"
#include "gui/ufrmconfigpasswortdlg.h"
#include "gui/ufrmhelp.h"
#include "gui/ufrmstatus.h"
#include "gui/uguivalidator.h"
#include "gui/umessagedlg.h"
#include "system/platform/uopenurl.h"
#include "support/testsupport.h"
#include "system/uexception.h"
#include "system/uplatform.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProgressBar>
#include <QTableWidget>
#include <QTest>
#include <QTextBrowser>
#include <QFontMetrics>
#include <gtest/gtest.h>

namespace tst_smallwindows {

using namespace pelvaro;

namespace {

// The arguments of one message box call, kept so that a test can compare text, kind and buttons
// afterwards.
struct RecordedMessage { QString text; TMsgDlgType type; TMsgDlgButtons buttons; };

// Records every message box and answers with a fixed result.
struct MessageRecorder
{
    // In the order of the calls, so the index tells which step of a test raised which box.
    QList<RecordedMessage> messages;
    // Read anew at each call, so a test may change it after the recorder is built.
    int answer = mrOk;
    MessageRecorder()
    {
        // The handler holds this object's address: the recorder has to stay in place and alive for
        // as long as the handler is installed.
        SetMessageDlgHandler([this](const QString &t, TMsgDlgType ty, TMsgDlgButtons b) {
            messages.append({t, ty, b});
            return answer;
        });
    }
    // Without this the next message box of the process would write into a destroyed list.
    ~MessageRecorder() { SetMessageDlgHandler(nullptr); }
};

// A program folder with a "hilfe" folder holding the given pages.
struct HelpFolderFixture
{
    test::ScratchDir dir;
    HelpFolderFixture(const QStringList &pages)
    {
        for (const QString &p : pages)
            dir.write(QStringLiteral("bin/hilfe/") + p, "<html><body><h1>" + p.toUtf8() + "</h1><a href=\"other.htm\">x</a></body></html>");
        dir.write(QStringLiteral("bin/pelvaro"), "x");
        // Help pages are looked up relative to the program file, so the path has to point into the
        // same "bin" that holds "hilfe".
        Platform::SetProgramFilePathOverride(dir.file(QStringLiteral("bin/pelvaro")));
    }
    // Clears the show hook and the external help switch as well, though the tests set those
    // themselves. The opener and the server host are not covered here: a test that sets them
    // resets them.
    ~HelpFolderFixture() { Platform::SetProgramFilePathOverride(QString()); TFrmHelp::SetShowHook(nullptr); TFrmHelp::SetExternalHelpProvider(nullptr); }
};

} // namespace

TEST(StatusGrid, ALongLineWrapsInItsRowInsteadOfBeingCut)
{
    TFraStatusGrid grid;
    grid.resize(500, 400);
    grid.show();
    const QString text = QStringLiteral("Die Kopie stimmt nicht mit dem Original überein: "
                                        "/media/karte/DCIM/100DEMO/IMG_0001.JPG wurde nach dem Kopieren anders gelesen.");
    grid.AddStatus(QStringLiteral("kurz"), TLogLevel::Information, 0, true);
    grid.AddStatus(text, TLogLevel::Error, 0, true);
    QApplication::processEvents();
    // Column 2 is the one that carries the message text.
    QTableWidget *table = grid.grdStatus;
    const int column = table->columnWidth(2);
    ASSERT_GT(column, 0);
    // The whole text fits the cell's width times its lines: the row grew.
    const QFontMetrics fm(table->font());
    // Measures the wrapped text in the column's width less 8 pixels for the cell's own margins.
    // The height of 10000 is only a limit high enough never to cut the result.
    const QRect needed = fm.boundingRect(QRect(0, 0, column - 8, 10000), Qt::TextWordWrap, text);
    EXPECT_GT(needed.height(), fm.height()) << "the text is short enough for one line: the test shows nothing";
    // Row 1 is the long line and row 0 the short one, so the next check shows that rows grow one
    // by one and not all together.
    EXPECT_GE(table->rowHeight(1), needed.height());
    EXPECT_LT(table->rowHeight(0), table->rowHeight(1));
    EXPECT_EQ(table->textElideMode(), Qt::ElideNone);
}

// On a finishing page (the page's look, its background): every progress cell
// is drawn in the kiosk palette with its percentage readable on both colours.
TEST(StatusGrid, ProgressCellsAreDrawnInTheKioskLook)
{
    const KioskLook::TScreenLook &look = KioskLook::ForScreen(QGuiApplication::primaryScreen()->size());
    QWidget page;
    page.setStyleSheet(QStringLiteral("QWidget#page { background: %1; }")
                           .arg(KioskLook::Colour(KioskLook::TColourRole::Background).name()) +
                       KioskLook::PageStyleSheet(look));
    // The name has to match the "QWidget#page" selector above; by that selector the background
    // applies to the page and is not handed to the widgets inside it.
    page.setObjectName(QStringLiteral("page"));
    page.resize(760, 420);
    auto *grid = new TFraStatusGrid(&page);
    grid->setGeometry(page.rect());
    grid->AddStatus(QStringLiteral("Verbindung zum Server"), TLogLevel::Information, 0, true);
    grid->AddStatus(QStringLiteral("Bilder übertragen"), TLogLevel::Information, 45, true);
    grid->AddStatus(QStringLiteral("Auftrag übertragen"), TLogLevel::Information, 100, true);
    page.show();
    QApplication::processEvents();
    // Every row brings its own bar, the one at 0 percent included.
    ASSERT_EQ(page.findChildren<QProgressBar *>().size(), 3);
    test::TWindowLookRules rules;
    // The page is judged as if it were the whole screen, so the size of the real display plays no
    // part.
    rules.screen = QRect(QPoint(0, 0), page.size());
    rules.minTarget = 0;
    QStringList faults;
    // The page is searched as a whole, but this test counts just the faults that name a progress
    // bar.
    for (const QString &f : test::WindowLookFaults(&page, rules))
        if (f.contains(QLatin1String("QProgressBar")))
            faults << f;
    EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
}

TEST(StatusGrid, RowsKeepTheirNewestEntriesAndTruncateText)
{
    TFraStatusGrid grid;
    grid.AddStatus(QString(300, u'x'), TLogLevel::Information, 10, true);
    // 300 characters go in and 255 are kept.
    EXPECT_EQ(grid.RowAt(0).beschreibung.size(), 255);
    // Status 0 stands for an information row; the error further down turns it into 1.
    EXPECT_EQ(grid.RowAt(0).status, 0);
    // Editing the last row keeps its progress when the new one is negative, marks errors.
    grid.AddStatus(QStringLiteral("zweiter Text"), TLogLevel::Error, -1, false);
    // The last argument false rewrites the last row instead of adding one, so the count stays at
    // 1.
    ASSERT_EQ(grid.RowCount(), 1);
    EXPECT_EQ(grid.RowAt(0).beschreibung, QStringLiteral("zweiter Text"));
    EXPECT_EQ(grid.RowAt(0).fortschritt, 10);
    EXPECT_EQ(grid.RowAt(0).status, 1);
    grid.SetProgress(55);
    EXPECT_EQ(grid.RowAt(0).fortschritt, 55);

    grid.Clear();
    // Each row's text is its number, which tells later which rows survived.
    for (int i = 0; i < 50; ++i)
        grid.AddStatus(QString::number(i), TLogLevel::Information, i, true);
    // A limit above the present count changes nothing.
    grid.LimitRows(60);
    EXPECT_EQ(grid.RowCount(), 50);
    // The oldest rows go first: of 0 to 49 the first 30 are dropped, so row 0 now reads "30" and
    // row 19 reads "49".
    grid.LimitRows(20);
    ASSERT_EQ(grid.RowCount(), 20);
    EXPECT_EQ(grid.RowAt(0).beschreibung, QStringLiteral("30"));
    EXPECT_EQ(grid.RowAt(19).beschreibung, QStringLiteral("49"));
    // The current row moves along with the removal, from 49 to 19, and still means the newest
    // entry.
    EXPECT_EQ(grid.CurrentRow(), 19);
    EXPECT_EQ(grid.grdStatus->rowCount(), 20);
    grid.LimitRows(0);
    EXPECT_EQ(grid.RowCount(), 0);
}

// Rows a worker reports while the event loop turns are kept at once but shown
// together: the table catches up within the interval, and switching back to
// painting at once shows what is still waiting.
TEST(StatusGrid, CoalescedRowsAreKeptAtOnceAndShownTogether)
{
    TFraStatusGrid grid;
    grid.resize(600, 300);
    grid.show();
    // From here on the rows go into the grid's own list at once, while the table widget waits for
    // the interval to pass.
    grid.SetPaintInterval(100);
    for (int i = 0; i < 40; ++i) {
        grid.AddStatus(QString::number(i), TLogLevel::Information, -1, true);
        grid.SetProgress(i * 2);
    }
    EXPECT_EQ(grid.RowCount(), 40);
    // The last turn of the loop set 39 * 2 = 78, readable before the event loop has run at all.
    EXPECT_EQ(grid.RowAt(39).fortschritt, 78);
    EXPECT_EQ(grid.grdStatus->rowCount(), 0); // nothing built row by row
    QElapsedTimer t;
    t.start();
    // Leaves as soon as the table has caught up; the 5 seconds merely keep a failure from hanging,
    // and the assertion after the loop decides.
    while (grid.grdStatus->rowCount() != 40 && t.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_EQ(grid.grdStatus->rowCount(), 40);
    EXPECT_EQ(grid.grdStatus->item(39, 2)->text(), QStringLiteral("39"));

    grid.AddStatus(QStringLiteral("Fertig"), TLogLevel::Error, 100, true);
    // No event is processed between adding the row and this call, so the 41st table row can come
    // from the switch to 0 alone.
    grid.SetPaintInterval(0);
    ASSERT_EQ(grid.grdStatus->rowCount(), 41);
    EXPECT_EQ(grid.grdStatus->item(40, 2)->text(), QStringLiteral("Fertig"));
    grid.AddStatus(QStringLiteral("danach"), TLogLevel::Information, -1, true);
    EXPECT_EQ(grid.grdStatus->rowCount(), 42); // at once again
}

TEST(StatusWindow, ProgressBarAppearsOnFirstUse)
{
    TFrmStatus status;
    status.show();
    status.SetTitle(QStringLiteral("Titel"));
    status.SetStatusText(QStringLiteral("läuft"));
    // Asks for the explicit hidden state, which does not depend on whether the window itself is on
    // screen.
    EXPECT_TRUE(status.pbStatus->isHidden());
    status.SetProgress(40);
    EXPECT_FALSE(status.pbStatus->isHidden());
    EXPECT_EQ(status.pbStatus->value(), 40);
    // QRect::bottom() is the last row of pixels inside the bar, so 1 is added to get its lower
    // edge; the other 5 are the margin the window leaves below it.
    EXPECT_EQ(status.height(), status.pbStatus->geometry().bottom() + 1 + 5);
}

TEST(GuiValidator, FailedCheckFocusesTellsAndAbortsSilently)
{
    MessageRecorder rec;
    QWidget w;
    auto *edit = new QLineEdit(&w);
    w.show();
    // A widget reports focus only inside the active window, and the last check of this test relies
    // on it.
    QApplication::setActiveWindow(&w);
    edit->setText(QStringLiteral("   "));
    EXPECT_NO_THROW(TGuiValidator::ValidateNotEmpty(edit, QStringLiteral("Bitte ausfüllen"))); // blanks are text
    EXPECT_TRUE(rec.messages.isEmpty());
    edit->clear();
    try {
        TGuiValidator::ValidateNotEmpty(edit, QStringLiteral("Bitte ausfüllen"));
        // Reached only if the validator returns normally, which would let the caller go on with an
        // empty field.
        FAIL() << "no abort";
    } catch (const EAbort &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Validate failed"));
    }
    // One box in all: the validator shows it before it throws, and the exception adds none of its
    // own.
    ASSERT_EQ(rec.messages.size(), 1);
    EXPECT_EQ(rec.messages[0].text, QStringLiteral("Bitte ausfüllen"));
    EXPECT_EQ(rec.messages[0].type, TMsgDlgType::Warning);
    EXPECT_TRUE(edit->hasFocus());
}

TEST(HelpWindow, FindsPagesBesideTheProgram)
{
    HelpFolderFixture fx({QStringLiteral("datentraeger.htm"), QStringLiteral("other.htm")});
    QStringList shown;
    // Stands in for showing the window modally, which would block the test; it notes the page and
    // answers as if the dealer had cancelled.
    TFrmHelp::SetShowHook([&](TFrmHelp &h) {
        shown << h.CurrentPath();
        return int(mrCancel);
    });
    MessageRecorder rec;
    TFrmHelp help;
    // A context alone is turned into its page, here "datentraeger.htm".
    help.ShowHelp(THelpContext::hcDrives);
    // A bare file name is looked up in the help folder, while the full path further down is taken
    // as it is; both lead to the same page.
    help.ShowHelp(THelpContext::hcIndex, QStringLiteral("other.htm"));
    const QString full = fx.dir.file(QStringLiteral("bin/hilfe/other.htm"));
    help.ShowHelp(THelpContext::hcIndex, full);
    ASSERT_EQ(shown.size(), 3);
    EXPECT_EQ(shown[0], fx.dir.file(QStringLiteral("bin/hilfe/datentraeger.htm")));
    EXPECT_EQ(shown[1], full);
    EXPECT_EQ(shown[2], full);
    EXPECT_TRUE(rec.messages.isEmpty());

    // Missing pages are reported, never raised; the article context has its own text.
    EXPECT_EQ(help.ShowHelp(THelpContext::hcAuftragWarenkorb), int(mrCancel));
    EXPECT_EQ(help.ShowHelp(THelpContext::hcArtikelnummer), int(mrCancel));
    ASSERT_EQ(rec.messages.size(), 2);
    EXPECT_EQ(rec.messages[0].text, QStringLiteral("Die Hilfedatei zu diesem Thema wurde nicht gefunden. Bitte installieren Sie die Anwendung neu."));
    EXPECT_EQ(rec.messages[1].text, QStringLiteral("Für den gewählten Artikel konnten keine Detailinformationen gefunden werden."));
    EXPECT_EQ(shown.size(), 3);
}

TEST(HelpWindow, ExternalHelpOpensServerPageWithoutWindow)
{
    HelpFolderFixture fx({QStringLiteral("warenkorb.htm")});
    bool windowShown = false;
    TFrmHelp::SetShowHook([&](TFrmHelp &) { windowShown = true; return int(mrOk); });
    TFrmHelp::SetExternalHelpProvider([] { return true; });
    QString host;
    // Hands out the variable by reference, so each case below changes the host without setting the
    // provider again.
    TFrmHelp::SetFirstServerHostProvider([&] { return host; });
    QList<QUrl> opened;
    TOpenUrl::SetOpener([&](const QUrl &u) { opened << u; return true; });
    struct Case { const char *host; const char *url; };
    // The address is the host, "/hilfe/" and the page's path below the program's folder. That path
    // is "hilfe/warenkorb.htm" here, hence the word appears twice.
    const Case cases[] = {
        {"lab.example", "http://lab.example/hilfe/hilfe/warenkorb.htm"},
        {"127.0.0.1:18080", "http://127.0.0.1:18080/hilfe/hilfe/warenkorb.htm"}, // a server with its port
    };
    for (const Case &c : cases) {
        host = QLatin1String(c.host);
        opened.clear();
        TFrmHelp help;
        // No window was shown that could give a result, so the answer is cancel although the page
        // did open.
        EXPECT_EQ(help.ShowHelp(THelpContext::hcAuftragWarenkorb), int(mrCancel));
        ASSERT_EQ(opened.size(), 1) << c.host;
        EXPECT_EQ(opened[0].toString(), QLatin1String(c.url));
    }
    TOpenUrl::SetOpener(nullptr);
    TFrmHelp::SetFirstServerHostProvider(nullptr);
    EXPECT_FALSE(windowShown);
}

TEST(HelpWindow, AHelpFileOfItsOwnShowsLikeAnyPage)
{
    // A plug-in's page lies in its own folder, not in the station's "hilfe".
    HelpFolderFixture fx({});
    // Writing returns the full path, which is what ShowHelpFile takes.
    const QString page = fx.dir.write(QStringLiteral("bin/plugins/kalender/hilfe/kalender.htm"), "<html><body>k</body></html>");
    QStringList shown;
    TFrmHelp::SetShowHook([&](TFrmHelp &h) {
        shown << h.CurrentPath();
        return int(mrOk);
    });
    MessageRecorder rec;
    TFrmHelp help;
    EXPECT_EQ(help.ShowHelpFile(page), int(mrOk));
    EXPECT_EQ(shown, QStringList{page});
    // A missing file gets the same message and the same answer as a missing page of the station.
    EXPECT_EQ(help.ShowHelpFile(fx.dir.file(QStringLiteral("bin/plugins/kalender/hilfe/fehlt.htm"))), int(mrCancel));
    ASSERT_EQ(rec.messages.size(), 1);
    EXPECT_EQ(rec.messages[0].text, QStringLiteral("Die Hilfedatei zu diesem Thema wurde nicht gefunden. Bitte installieren Sie die Anwendung neu."));

    // Where help opens in the system browser, no window shows and the answer is cancel.
    TFrmHelp::SetExternalHelpProvider([] { return true; });
    TFrmHelp::SetFirstServerHostProvider([] { return QStringLiteral("lab.example"); });
    QList<QUrl> opened;
    TOpenUrl::SetOpener([&](const QUrl &u) { opened << u; return true; });
    EXPECT_EQ(help.ShowHelpFile(page), int(mrCancel));
    TOpenUrl::SetOpener(nullptr);
    TFrmHelp::SetFirstServerHostProvider(nullptr);
    ASSERT_EQ(opened.size(), 1);
    // Again the path below the program's folder follows "/hilfe/", so a plug-in's page keeps its
    // "plugins/kalender/hilfe" part.
    EXPECT_EQ(opened[0].toString(), QStringLiteral("http://lab.example/hilfe/plugins/kalender/hilfe/kalender.htm"));
    // Still the one page from the first call: neither the missing file nor the browser reached the
    // window.
    EXPECT_EQ(shown.size(), 1);
}

TEST(HelpWindow, EscapeClosesAndContextNamesRoundTrip)
{
    TFrmHelp help;
    help.show();
    QTest::keyClick(&help, Qt::Key_Escape);
    EXPECT_FALSE(help.isVisible());
    EXPECT_EQ(help.result(), QDialog::Rejected);
    // Starts with a different context, so the file name checked below proves that the lookup wrote
    // its result.
    THelpContext c = THelpContext::hcIndex;
    EXPECT_TRUE(HelpContextFromName(QStringLiteral("hcAuftragFinishBurnCd"), c));
    EXPECT_EQ(HelpContextFile(c), QStringLiteral("cdbrennen.htm"));
    EXPECT_FALSE(HelpContextFromName(QStringLiteral("hcdrives"), c)); // exact names only
}

TEST(OpenUrl, OnlyWebAndOwnFolders)
{
    test::ScratchDir own;
    own.write(QStringLiteral("page.htm"), "x");
    // Registers the folder for local files; a file address outside it is refused, as the cases
    // with "/etc/passwd" and "../page.htm" show.
    TOpenUrl::AddOwnFolder(own.path());
    struct Case { QUrl url; bool allowed; };
    // Just the decision is tested: IsAllowed is asked for each address and nothing gets opened.
    const QList<Case> cases = {
        {QUrl(QStringLiteral("https://lab.example/x")), true},
        {QUrl(QStringLiteral("http://lab.example")), true},
        {QUrl(QStringLiteral("file:///etc/passwd")), false},
        {QUrl::fromLocalFile(own.file(QStringLiteral("page.htm"))), true},
        {QUrl::fromLocalFile(own.file(QStringLiteral("../page.htm"))), false},
        {QUrl(QStringLiteral("ftp://lab.example/x")), false},
        {QUrl(QStringLiteral("javascript:alert(1)")), false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TOpenUrl::IsAllowed(c.url), c.allowed) << c.url.toString().toStdString();
}

TEST(PasswordCheck, AsksOnlyWhenSetAndAbortsSilently)
{
    MessageRecorder rec;
    bool isSet = false;
    int prompts = 0;
    // What the prompt gives back: no value means the question was cancelled, which differs from a
    // wrong entry.
    std::optional<QString> entry;
    // The first function tells whether a password is set at all, the second whether an entry
    // matches; the match is exact, upper and lower case included.
    TFrmConfigPasswortDlg::SetChecker({[&] { return isSet; }, [](const QString &e) { return e == QStringLiteral("geheim"); }});
    TFrmConfigPasswortDlg::SetPrompt([&] { ++prompts; return entry; });

    // With no password set the check passes without asking, so the prompt counter stays at 0.
    EXPECT_NO_THROW(TFrmConfigPasswortDlg::CheckPassword());
    EXPECT_EQ(prompts, 0);

    isSet = true;
    struct Case { std::optional<QString> entry; QString abort; int messages; };
    // A cancelled question aborts without a message, a wrong entry aborts after one message, and
    // the right entry returns normally, for which the expected abort text is empty.
    const QList<Case> cases = {
        {std::nullopt, QStringLiteral("Password cancelled"), 0},
        {QStringLiteral("falsch"), QStringLiteral("Password error"), 1},
        {QStringLiteral("GEHEIM"), QStringLiteral("Password error"), 1},
        {QStringLiteral("geheim"), QString(), 0},
    };
    for (const Case &c : cases) {
        rec.messages.clear();
        entry = c.entry;
        // Stays empty unless the check throws, so one comparison covers both success and the kind
        // of abort.
        QString aborted;
        try {
            TFrmConfigPasswortDlg::CheckPassword();
        } catch (const EAbort &e) {
            aborted = e.Message();
        }
        EXPECT_EQ(aborted, c.abort);
        ASSERT_EQ(rec.messages.size(), c.messages);
        if (c.messages) {
            EXPECT_EQ(rec.messages[0].text, QStringLiteral("Falsches Passwort"));
        }
    }
    TFrmConfigPasswortDlg::SetPrompt(nullptr);
    TFrmConfigPasswortDlg::SetChecker({});
}

TEST(PageLook, OnlyAFieldThatTakesTextWearsTheFocusColour)
{
    // After a tap the choice box keeps the focus but shows no rim: only a field
    // typed into (name, voucher) is marked as where the keys go.
    const KioskLook::TScreenLook &look = KioskLook::Screens[0];
    QWidget page;
    page.setStyleSheet(KioskLook::PageStyleSheet(look));
    auto *choice = new QComboBox(&page);
    choice->addItems({QStringLiteral("Glanz"), QStringLiteral("Matt")});
    choice->setGeometry(10, 10, 300, 64);
    auto *editable = new QComboBox(&page);
    editable->setEditable(true);
    editable->setGeometry(10, 90, 300, 64);
    auto *name = new QLineEdit(&page);
    name->setGeometry(10, 170, 300, 64);
    page.resize(400, 260);
    page.show();
    // Without an active window no widget would have the focus, and no rim could be seen.
    QApplication::setActiveWindow(&page);
    const QColor focus = KioskLook::Colour(KioskLook::TColourRole::Focus);
    // Takes a picture of the page and reads the pixel one step inside the widget's left edge at
    // half its height, where the rim runs. The widgets are direct children of the page, so their
    // geometry fits the picture's coordinates.
    const auto rim = [&page](QWidget *w) {
        const QImage shot = page.grab().toImage();
        return shot.pixelColor(w->geometry().left() + 1, w->geometry().center().y());
    };
    const struct
    {
        QWidget *widget;
        bool rimmed;
    } cases[] = {{choice, false}, {editable, true}, {name, true}};
    for (const auto &c : cases) {
        // The mouse as reason makes this the focus a tap leaves, not one reached by the Tab key.
        c.widget->setFocus(Qt::MouseFocusReason);
        QApplication::processEvents();
        ASSERT_TRUE(c.widget->hasFocus()) << c.widget->metaObject()->className();
        // Compares in both directions: the choice box fails if it has the rim, the two text fields
        // fail if they lack it.
        EXPECT_EQ(rim(c.widget) == focus, c.rimmed) << c.widget->metaObject()->className() << " editable "
                                                     << (c.widget == editable);
    }
}

}  // namespace tst_smallwindows
