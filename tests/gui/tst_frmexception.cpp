// The desktop error box ("Fehler") and its details window, shown through the
// exception handler as the program installs them.
#include "system/printers.h"
#include "support/exceptionfixture.h"
#include "support/testsupport.h"
#include "system/uexception.h"
#include "system/uexceptionhandler.h"
#include "gui/ufrmexception.h"
#include "system/ulogfile.h"
#include "system/uplatform.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace tst_frmexception {

using namespace pelvaro;
using pelvaro::test::EnvGuard;
using pelvaro::test::ScratchDir;

namespace {

using pelvaro::test::ExceptionTest;

using pelvaro::test::TwoWrappedLevels;

// Each level's message is followed by a blank line, the last one included, so a chain of three
// gives three messages, outermost first, and a trailing CRLF pair. A plain exception is just a
// chain of one and ends the same way.
TEST_F(ExceptionTest, DetailsTextListsMessageThenChain)
{
    EXPECT_EQ(TFrmExceptionDetails::DetailsText(TwoWrappedLevels()), QStringLiteral("D.N\r\n\r\nC.M\r\n\r\nx\r\n\r\n"));
    EXPECT_EQ(TFrmExceptionDetails::DetailsText(Exception(QStringLiteral("plain"))), QStringLiteral("plain\r\n\r\n"));
}

// Runs fn as soon as a modal dialog other than `other` is open (inside exec()).
void whenModal(std::function<void(QWidget *)> fn, QWidget *other = nullptr)
{
    // On the heap because this function returns before the dialog exists; the timer deletes itself
    // once it has fired for a dialog.
    auto *timer = new QTimer;
    // Interval 0 fires on each pass of the event loop, so the check first succeeds inside the
    // dialog's own exec().
    timer->setInterval(0);
    QObject::connect(timer, &QTimer::timeout, [timer, fn, other] {
        QWidget *w = QApplication::activeModalWidget();
        // While a second dialog is still to open, the first one is already the active modal
        // widget; without the test against other, fn would run on the wrong window.
        if (w && w != other) {
            // Stopped before fn runs, since fn may open another modal loop in which a running
            // timer would call it a second time. The deferred deletion waits until control is back
            // in the present loop, so the captured fn stays alive throughout.
            timer->stop();
            timer->deleteLater();
            fn(w);
        }
    });
    timer->start();
}

// HandleException blocks in the dialog, so the values are read in the callbacks and compared only
// after it has returned.
TEST_F(ExceptionTest, ErrorDialogShowsOuterMessageAndChainInDetails)
{
    InstallErrorDialog();
    QString caption, memo, detailsCaption, detailsMemo, detailsButton, closeButton;
    // Starting values are the opposite of what is expected, so a callback that never ran fails the
    // test.
    bool errorPicture = false, warningPicture = true, detailsEnabled = false;
    whenModal([&](QWidget *dlg) {
        caption = dlg->windowTitle();
        memo = dlg->findChild<QPlainTextEdit *>("txtMessage")->toPlainText();
        errorPicture = !dlg->findChild<QLabel *>("imgError")->isHidden();
        warningPicture = !dlg->findChild<QLabel *>("imgWarning")->isHidden();
        auto *details = dlg->findChild<QPushButton *>("btnDetails");
        detailsButton = details->text();
        detailsEnabled = details->isEnabled() && !details->isHidden();
        // Armed before the click on Details, because that click does not return until the details
        // window is closed.
        whenModal([&, dlg](QWidget *d) {
            detailsCaption = d->windowTitle();
            detailsMemo = d->findChild<QPlainTextEdit *>("txtMessage")->toPlainText();
            auto *close = d->findChild<QPushButton *>("btnClose");
            closeButton = close->text();
            // The inner window is closed first, then the outer one is answered, so both loops
            // unwind and HandleException can return.
            close->click();
            dlg->findChild<QPushButton *>("btnOk")->click();
        }, dlg);
        details->click();
    });
    HandleException(QString(), TwoWrappedLevels());

    EXPECT_EQ(caption, QStringLiteral("Fehler"));
    EXPECT_EQ(memo, QStringLiteral("D.N"));
    EXPECT_TRUE(errorPicture);
    EXPECT_FALSE(warningPicture);
    EXPECT_EQ(detailsButton, QStringLiteral("&Details"));
    EXPECT_TRUE(detailsEnabled);
    EXPECT_EQ(detailsCaption, QStringLiteral("Fehler Details"));
    // Same text as DetailsText gives for this chain, but toPlainText() reports each line break as
    // a single \n instead of \r\n.
    EXPECT_EQ(detailsMemo, QStringLiteral("D.N\n\nC.M\n\nx\n\n"));
    EXPECT_EQ(closeButton, QStringLiteral("&Schließen"));
}

TEST_F(ExceptionTest, UnattendedRunShowsNoDialog)
{
    EnvGuard unattended("PELVARO_UNATTENDED", QStringLiteral("1"));
    bool shown = false;
    QTimer closer; // closes a dialog that should not be there, so a fault fails instead of hanging
    closer.setInterval(0);
    // The timer can fire only while an event loop runs, which a modal box would start; if
    // ShowError returns at once, shown stays false.
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (QWidget *w = QApplication::activeModalWidget()) {
            shown = true;
            w->close();
        }
    });
    closer.start();
    const ApplicationException e = TwoWrappedLevels();
    TFrmException::ShowError(QString(), &e, 0, true);
    EXPECT_FALSE(shown);
}

TEST_F(ExceptionTest, DialogPictureAndDetailsButton)
{
    // Only kind 1 takes the warning picture; 0 and 2 both show the error picture, and the two
    // pictures are never shown together.
    struct Case { int kind; bool warning; };
    for (const Case c : {Case{0, false}, Case{1, true}, Case{2, false}}) {
        TFrmException dlg(nullptr, nullptr, QStringLiteral("Achtung"), c.kind);
        // isHidden() tells the picture's own state even though the dialog is never shown;
        // isVisible() would be false for both.
        EXPECT_EQ(!dlg.imgWarning->isHidden(), c.warning) << c.kind;
        EXPECT_EQ(!dlg.imgError->isHidden(), !c.warning) << c.kind;
        EXPECT_EQ(dlg.txtMessage->toPlainText(), QStringLiteral("Achtung"));
    }
    // details possible for a chain or a message, not for a plain exception alone
    const Exception plain(QStringLiteral("plain"));
    const ApplicationException chained = TwoWrappedLevels();
    EXPECT_FALSE(TFrmException(nullptr, &plain, QString(), 0).btnDetails->isEnabled());
    EXPECT_TRUE(TFrmException(nullptr, &chained, QString(), 0).btnDetails->isEnabled());
    EXPECT_TRUE(TFrmException(nullptr, &plain, QStringLiteral("text"), 0).btnDetails->isEnabled());
    // the message wins over the exception's
    EXPECT_EQ(TFrmException(nullptr, &chained, QStringLiteral("text"), 0).txtMessage->toPlainText(),
              QStringLiteral("text"));
    TFrmException hidden(nullptr, &chained, QString(), 0);
    // Switching details off beats the chain that would otherwise enable the button, and it hides
    // the button as well.
    hidden.SetDetails(false);
    EXPECT_TRUE(hidden.btnDetails->isHidden());
    EXPECT_FALSE(hidden.btnDetails->isEnabled());
}

// QDialog by default rejects on Escape, so Accepted shows that both windows answer the key
// themselves.
TEST_F(ExceptionTest, EscapeAnswersOk)
{
    auto escape = [](QWidget *w) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(w, &press);
    };
    TFrmException dlg(nullptr, nullptr, QStringLiteral("x"), 0);
    whenModal(escape);
    EXPECT_EQ(dlg.exec(), QDialog::Accepted);
    // Created without a parent, so the unique_ptr is what deletes it.
    std::unique_ptr<TFrmExceptionDetails> details(TFrmExceptionDetails::CreateForText(nullptr, QStringLiteral("y")));
    whenModal(escape);
    EXPECT_EQ(details->exec(), QDialog::Accepted);
}

TEST_F(ExceptionTest, AutoSizeGrowsOnceAndIsCapped)
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QString longText;
    // A hundred lines of 400 wide letters are meant to exceed the screen both ways, so that both
    // caps take effect: on a 1000 x 800 screen the box stops at 800 x 560.
    for (int i = 0; i < 100; ++i)
        longText += QString(400, QChar(u'W')) + u'\n';

    struct Case { QString message; bool autoSize; QSize expected; };
    const Case cases[] = {
        {QStringLiteral("one line"), true, {TFrmException::kDesignedWidth, TFrmException::kDesignedHeight}},
        {longText, false, {TFrmException::kDesignedWidth, TFrmException::kDesignedHeight}},
        {longText, true,
         {static_cast<int>(std::lround(screen.width() * 0.8)), static_cast<int>(std::lround(screen.height() * 0.7))}},
    };
    for (const auto &c : cases) {
        TFrmException dlg(nullptr, nullptr, c.message, 0);
        dlg.SetAutoSize(c.autoSize);
        dlg.show();
        QApplication::processEvents();
        EXPECT_EQ(dlg.size(), c.expected) << c.autoSize;
        // Only the box that really grew goes on to the checks of position and second showing.
        if (dlg.size() != c.expected || !c.autoSize || c.message != longText)
            continue;
        // Centred on the whole screen: with a width of 1000 and a box of 800, the left edge lies
        // at 500 - 400 = 100.
        EXPECT_EQ(dlg.geometry().left(),
                  screen.left() + static_cast<int>(std::lround(screen.width() / 2.0 - dlg.width() / 2.0)));
        EXPECT_EQ(dlg.geometry().top(),
                  screen.top() + static_cast<int>(std::lround(screen.height() / 2.0 - dlg.height() / 2.0)));
        // later activations change nothing
        dlg.resize(300, 150);
        // Hiding and showing activates the box again; the size set by hand must survive, although
        // the long text would ask for more.
        dlg.hide();
        dlg.show();
        QApplication::processEvents();
        EXPECT_EQ(dlg.size(), QSize(300, 150));
    }
}

} // namespace

}  // namespace tst_frmexception
