/*
 * Throws exceptions out of Qt event handlers and checks where they end: in the log, in the error
 * dialog or in an installed handler. Handler runs a throwing action for a user event, and the
 * fixture's deliver posts that event and pumps the event loop, so the throw passes through the
 * application object. The fixture pins the program path, data folder and clock, which gives the
 * log a predictable place and name, and records dialogs as text instead of showing them. These
 * hooks are not tied to a test object and have to be taken back after use.
 */
#include "system/printers.h"
#include "support/testsupport.h"
#include "system/uexception.h"
#include "system/uexceptionhandler.h"
#include "gui/ufrmexception.h"
#include "system/uplatform.h"

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>

namespace tst_application {

using namespace pelvaro;
using pelvaro::test::EnvGuard;
using pelvaro::test::ScratchDir;

namespace {

// An object whose event handler runs the given action for user events.
class Handler : public QObject
{
public:
    std::function<void()> action;
    // Counted before the action runs, so a delivery whose action throws still counts.
    int handled = 0;

protected:
    bool event(QEvent *e) override
    {
        if (e->type() == QEvent::User) {
            ++handled;
            action();
            return true;
        }
        return QObject::event(e);
    }
};

// Builds a chain of three messages: "x" is thrown first, the inner rethrow adds "C.M" and the
// outer one "D.N". The outermost becomes the exception's own message, while the log lists them
// from the inside out.
void throwTwoLevels()
{
    try {
        try {
            throw Exception(QStringLiteral("x"));
        } PELVARO_RETHROW("%s.M", QStringLiteral("C"))
    } PELVARO_RETHROW("%s.N", QStringLiteral("D"))
}

class ApplicationTest : public ::testing::Test
{
protected:
    ApplicationTest() : m_xdg("XDG_DATA_HOME", m_dir.file("data"))
    {
        Platform::SetProgramFilePathOverride(m_dir.file("bin/pelvaro"));
        Services::SetClock([] { return QDateTime(QDate(2026, 12, 13), QTime(8, 0, 0)); });
        // One entry per dialog: text, exception message, kind and details flag. "|D.N|0|true" is
        // an empty text, the message D.N, kind 0 and details on.
        SetErrorDialogShower([this](const QString &text, const std::exception *e, int kind, bool details) {
            m_shown << QStringLiteral("%1|%2|%3|%4")
                           .arg(text, e ? ExceptionMessage(*e) : QString())
                           .arg(kind)
                           .arg(details ? QStringLiteral("true") : QStringLiteral("false"));
        });
    }
    ~ApplicationTest() override
    {
        // The shower's lambda captures this fixture, so it must be gone before the fixture is.
        SetErrorDialogShower(nullptr);
        Services::SetClock(nullptr);
        Platform::SetProgramFilePathOverride(QString());
    }
    // Posts a user event to the handler and lets the event loop deliver it.
    void deliver(Handler &h)
    {
        QCoreApplication::postEvent(&h, new QEvent(QEvent::User));
        QCoreApplication::processEvents();
    }
    QStringList logMessages() const
    {
        return pelvaro::test::LogMessages(m_dir.file("data/bin.kiosk/log/pelvaro20261213.log"));
    }

    // Declared before m_xdg, whose initialiser already asks it for a path.
    ScratchDir m_dir;
    EnvGuard m_xdg;
    QStringList m_shown;
};

TEST_F(ApplicationTest, ExceptionsFromEventHandlersEndInTheHandler)
{
    struct Case { std::function<void()> action; QStringList shown; QStringList logged; };
    const Case cases[] = {
        {throwTwoLevels, {"|D.N|0|true"}, {"Exception dump begin", "x", "C.M", "D.N", "", "Exception dump end"}},
        {[] { throw std::runtime_error("plain failure"); }, {"|plain failure|0|true"},
         {"Exception dump begin", "plain failure", "", "Exception dump end"}},
        {[] { throw 42; }, {"|Unknown exception|0|true"},
         {"Exception dump begin", "Unknown exception", "", "Exception dump end"}},
        // the silent abort is neither logged nor shown
        {[] { throw EAbort(QStringLiteral("Password cancelled")); }, {}, {}},
    };
    for (const auto &c : cases) {
        // Recorder and log start empty for each case, so an entry left by the previous one cannot
        // satisfy or spoil the comparison.
        m_shown.clear();
        QFile::remove(m_dir.file("data/bin.kiosk/log/pelvaro20261213.log"));
        Handler h;
        h.action = c.action;
        deliver(h);
        EXPECT_EQ(h.handled, 1);
        EXPECT_EQ(m_shown, c.shown);
        EXPECT_EQ(logMessages(), c.logged);
        // the event loop goes on
        h.action = [] {};
        deliver(h);
        EXPECT_EQ(h.handled, 2);
    }
}

TEST_F(ApplicationTest, AnInstalledApplicationHandlerTakesTheExceptions)
{
    QStringList routed;
    SetApplicationExceptionHandler([&routed](const std::exception &e) { routed << ExceptionMessage(e); });
    Handler h;
    h.action = [] { throw std::runtime_error("through the root"); };
    deliver(h);
    h.action = [] { throw EAbort(QStringLiteral("quiet")); };
    deliver(h);
    // Removed while routed is still alive, because the handler holds a reference to it. The EAbort
    // sent before this must not appear in routed.
    SetApplicationExceptionHandler(nullptr);
    EXPECT_EQ(routed, QStringList{QStringLiteral("through the root")});
    EXPECT_TRUE(m_shown.isEmpty());
    // removed again: the plain handler shows it
    h.action = [] { throw std::runtime_error("plain again"); };
    deliver(h);
    EXPECT_EQ(m_shown, QStringList{QStringLiteral("|plain again|0|true")});
}

TEST_F(ApplicationTest, TwoLevelExceptionShowsTheErrorDialogWithTheChain)
{
    InstallErrorDialog();
    QString caption, memo, detailsMemo;
    bool errorPicture = false;
    auto *poll = new QTimer;
    poll->setInterval(0);
    QWidget *first = nullptr;
    // Runs inside the modal dialog's own event loop while deliver is still waiting. The first
    // modal widget seen is the error dialog and a different one is the details window; ticks in
    // between do nothing.
    QObject::connect(poll, &QTimer::timeout, [&] {
        QWidget *w = QApplication::activeModalWidget();
        if (!w)
            return;
        if (!first) {
            first = w;
            caption = w->windowTitle();
            memo = w->findChild<QPlainTextEdit *>("txtMessage")->toPlainText();
            errorPicture = !w->findChild<QLabel *>("imgError")->isHidden();
            // opens the details window (queued: a timer does not fire inside its own slot)
            QMetaObject::invokeMethod(w->findChild<QPushButton *>("btnDetails"), "click", Qt::QueuedConnection);
        } else if (w != first) {
            detailsMemo = w->findChild<QPlainTextEdit *>("txtMessage")->toPlainText();
            // The details window lies on top, so it closes first; closing the error dialog then
            // lets deliver return.
            w->findChild<QPushButton *>("btnClose")->click();
            first->findChild<QPushButton *>("btnOk")->click();
            poll->stop();
        }
    });
    poll->start();

    Handler h;
    h.action = throwTwoLevels;
    deliver(h);
    delete poll;

    EXPECT_EQ(caption, QStringLiteral("Fehler"));
    EXPECT_EQ(memo, QStringLiteral("D.N"));
    EXPECT_TRUE(errorPicture);
    EXPECT_EQ(detailsMemo, QStringLiteral("D.N\n\nC.M\n\nx\n\n"));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

} // namespace

}  // namespace tst_application
