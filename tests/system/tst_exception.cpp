#include "printers.h"
#include "support/testsupport.h"
#include "system/uexception.h"
#include "system/uexceptionhandler.h"
#include "system/ufrmexception.h"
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

namespace tst_exception {

using namespace pelvaro;
using pelvaro::test::EnvGuard;
using pelvaro::test::ScratchDir;

namespace {

// C.M wraps a plain "x"; D.N wraps C.M.
ApplicationException twoLevels()
{
    try {
        try {
            try {
                throw Exception(QStringLiteral("x"));
            } PELVARO_RETHROW("%s.M", QStringLiteral("C"))
        } PELVARO_RETHROW("%s.N", QStringLiteral("D"))
    } catch (const ApplicationException &e) {
        return e;
    }
    return ApplicationException(QString());
}

class ExceptionTest : public ::testing::Test
{
protected:
    ExceptionTest() : m_xdg("XDG_DATA_HOME", m_dir.file("data"))
    {
        Platform::SetProgramFilePathOverride(m_dir.file("bin/pelvaro"));
        Services::SetClock([] { return QDateTime(QDate(2026, 12, 13), QTime(9, 30, 0)); });
    }
    ~ExceptionTest() override
    {
        SetErrorDialogShower(nullptr);
        Services::SetClock(nullptr);
        Platform::SetProgramFilePathOverride(QString());
    }
    // The messages of the log lines, without time stamp and level.
    QStringList logMessages() const
    {
        return pelvaro::test::LogMessages(m_dir.file("data/bin.kiosk/log/pelvaro20261213.log"));
    }

    ScratchDir m_dir;
    EnvGuard m_xdg;
};

TEST_F(ExceptionTest, ChainOfTwoLevels)
{
    const ApplicationException e = twoLevels();
    EXPECT_EQ(e.Message(), QStringLiteral("D.N"));
    ASSERT_EQ(e.InnerMessages().size(), 2u);
    EXPECT_EQ(e.InnerMessages()[0].message, QStringLiteral("C.M"));
    EXPECT_EQ(e.InnerMessages()[0].className, QStringLiteral("ApplicationException"));
    EXPECT_EQ(e.InnerMessages()[1].message, QStringLiteral("x"));
    EXPECT_EQ(e.InnerMessages()[1].className, QStringLiteral("Exception"));

    // a foreign exception rides along with its type name
    const ApplicationException foreign = CreateFmt("%s.Load(%s)", std::runtime_error("disk gone"),
                                                   QStringLiteral("TSettings"), QStringLiteral("user.zip"));
    EXPECT_EQ(foreign.Message(), QStringLiteral("TSettings.Load(user.zip)"));
    ASSERT_EQ(foreign.InnerMessages().size(), 1u);
    EXPECT_EQ(foreign.InnerMessages()[0].message, QStringLiteral("disk gone"));
    EXPECT_EQ(foreign.InnerMessages()[0].className, QStringLiteral("std::runtime_error"));
}

TEST_F(ExceptionTest, SilentAbortPassesCatchSitesUnwrapped)
{
    try {
        try {
            throw EAbort(QStringLiteral("Password cancelled"));
        } PELVARO_RETHROW("%s.Execute", QStringLiteral("TFoo"))
    } catch (const ApplicationException &) {
        FAIL() << "wrapped";
    } catch (const EAbort &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Password cancelled"));
    }
}

TEST_F(ExceptionTest, LogDumpFromRootCauseUp)
{
    struct Case { QString text; QStringList expected; };
    const Case cases[] = {
        {QString(), {"Exception dump begin", "x", "C.M", "D.N", "", "Exception dump end"}},
        {QStringLiteral("Adobe rgb conversion failed"),
         {"Exception dump begin", "x", "C.M", "D.N", "Adobe rgb conversion failed", "Exception dump end"}},
    };
    for (const auto &c : cases) {
        QFile::remove(m_dir.file("data/bin.kiosk/log/pelvaro20261213.log"));
        LogException(c.text, twoLevels());
        EXPECT_EQ(logMessages(), c.expected);
    }
    // every line of the dump is at level Error
    QFile f(m_dir.file("data/bin.kiosk/log/pelvaro20261213.log"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    for (const QByteArray &line : f.readAll().split('\n'))
        if (!line.isEmpty()) {
            EXPECT_TRUE(line.startsWith("13.12.2026 09:30:00   Error         ")) << line.constData();
        }
}

TEST_F(ExceptionTest, HandleExceptionDumpsAndShowsButNotTheSilentAbort)
{
    struct Shown { QString text, message; int kind; bool details; };
    QList<Shown> shown;
    SetErrorDialogShower([&](const QString &text, const std::exception *e, int kind, bool details) {
        shown << Shown{text, e ? ExceptionMessage(*e) : QString(), kind, details};
    });
    HandleException(QString(), twoLevels());
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].message, QStringLiteral("D.N"));
    EXPECT_EQ(shown[0].kind, 0);
    EXPECT_TRUE(shown[0].details);
    EXPECT_EQ(logMessages().size(), 6);

    HandleException(QString(), EAbort());
    EXPECT_EQ(shown.size(), 1);
    EXPECT_EQ(logMessages().size(), 6);
}

TEST_F(ExceptionTest, DumpNeverRaisesWhenTheLogCannotBeWritten)
{
    m_dir.write("plain", "x");
    EnvGuard xdg("XDG_DATA_HOME", m_dir.file("plain/data"));
    Services::SetSleeper([](int) {});
    EXPECT_NO_THROW(LogException(QString(), twoLevels()));
    Services::SetSleeper(nullptr);
}

TEST_F(ExceptionTest, DetailsTextListsMessageThenChain)
{
    EXPECT_EQ(TFrmExceptionDetails::DetailsText(twoLevels()), QStringLiteral("D.N\r\n\r\nC.M\r\n\r\nx\r\n\r\n"));
    EXPECT_EQ(TFrmExceptionDetails::DetailsText(Exception(QStringLiteral("plain"))), QStringLiteral("plain\r\n\r\n"));
}

// Runs fn as soon as a modal dialog other than `other` is open (inside exec()).
void whenModal(std::function<void(QWidget *)> fn, QWidget *other = nullptr)
{
    auto *timer = new QTimer;
    timer->setInterval(0);
    QObject::connect(timer, &QTimer::timeout, [timer, fn, other] {
        QWidget *w = QApplication::activeModalWidget();
        if (w && w != other) {
            timer->stop();
            timer->deleteLater();
            fn(w);
        }
    });
    timer->start();
}

TEST_F(ExceptionTest, ErrorDialogShowsOuterMessageAndChainInDetails)
{
    InstallErrorDialog();
    QString caption, memo, detailsCaption, detailsMemo, detailsButton, closeButton;
    bool errorPicture = false, warningPicture = true, detailsEnabled = false;
    whenModal([&](QWidget *dlg) {
        caption = dlg->windowTitle();
        memo = dlg->findChild<QPlainTextEdit *>("txtMessage")->toPlainText();
        errorPicture = !dlg->findChild<QLabel *>("imgError")->isHidden();
        warningPicture = !dlg->findChild<QLabel *>("imgWarning")->isHidden();
        auto *details = dlg->findChild<QPushButton *>("btnDetails");
        detailsButton = details->text();
        detailsEnabled = details->isEnabled() && !details->isHidden();
        whenModal([&, dlg](QWidget *d) {
            detailsCaption = d->windowTitle();
            detailsMemo = d->findChild<QPlainTextEdit *>("txtMessage")->toPlainText();
            auto *close = d->findChild<QPushButton *>("btnClose");
            closeButton = close->text();
            close->click();
            dlg->findChild<QPushButton *>("btnOk")->click();
        }, dlg);
        details->click();
    });
    HandleException(QString(), twoLevels());

    EXPECT_EQ(caption, QStringLiteral("Fehler"));
    EXPECT_EQ(memo, QStringLiteral("D.N"));
    EXPECT_TRUE(errorPicture);
    EXPECT_FALSE(warningPicture);
    EXPECT_EQ(detailsButton, QStringLiteral("&Details"));
    EXPECT_TRUE(detailsEnabled);
    EXPECT_EQ(detailsCaption, QStringLiteral("Fehler Details"));
    EXPECT_EQ(detailsMemo, QStringLiteral("D.N\n\nC.M\n\nx\n\n"));
    EXPECT_EQ(closeButton, QStringLiteral("&Schließen"));
}

TEST_F(ExceptionTest, UnattendedRunShowsNoDialog)
{
    EnvGuard unattended("PELVARO_UNATTENDED", QStringLiteral("1"));
    bool shown = false;
    QTimer closer; // closes a dialog that should not be there, so a fault fails instead of hanging
    closer.setInterval(0);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (QWidget *w = QApplication::activeModalWidget()) {
            shown = true;
            w->close();
        }
    });
    closer.start();
    const ApplicationException e = twoLevels();
    TFrmException::ShowError(QString(), &e, 0, true);
    EXPECT_FALSE(shown);
}

TEST_F(ExceptionTest, DialogPictureAndDetailsButton)
{
    struct Case { int kind; bool warning; };
    for (const Case c : {Case{0, false}, Case{1, true}, Case{2, false}}) {
        TFrmException dlg(nullptr, nullptr, QStringLiteral("Achtung"), c.kind);
        EXPECT_EQ(!dlg.imgWarning->isHidden(), c.warning) << c.kind;
        EXPECT_EQ(!dlg.imgError->isHidden(), !c.warning) << c.kind;
        EXPECT_EQ(dlg.txtMessage->toPlainText(), QStringLiteral("Achtung"));
    }
    // details possible for a chain or a message, not for a plain exception alone
    const Exception plain(QStringLiteral("plain"));
    const ApplicationException chained = twoLevels();
    EXPECT_FALSE(TFrmException(nullptr, &plain, QString(), 0).btnDetails->isEnabled());
    EXPECT_TRUE(TFrmException(nullptr, &chained, QString(), 0).btnDetails->isEnabled());
    EXPECT_TRUE(TFrmException(nullptr, &plain, QStringLiteral("text"), 0).btnDetails->isEnabled());
    // the message wins over the exception's
    EXPECT_EQ(TFrmException(nullptr, &chained, QStringLiteral("text"), 0).txtMessage->toPlainText(),
              QStringLiteral("text"));
    TFrmException hidden(nullptr, &chained, QString(), 0);
    hidden.SetDetails(false);
    EXPECT_TRUE(hidden.btnDetails->isHidden());
    EXPECT_FALSE(hidden.btnDetails->isEnabled());
}

TEST_F(ExceptionTest, EscapeAnswersOk)
{
    auto escape = [](QWidget *w) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(w, &press);
    };
    TFrmException dlg(nullptr, nullptr, QStringLiteral("x"), 0);
    whenModal(escape);
    EXPECT_EQ(dlg.exec(), QDialog::Accepted);
    std::unique_ptr<TFrmExceptionDetails> details(TFrmExceptionDetails::CreateForText(nullptr, QStringLiteral("y")));
    whenModal(escape);
    EXPECT_EQ(details->exec(), QDialog::Accepted);
}

TEST_F(ExceptionTest, AutoSizeGrowsOnceAndIsCapped)
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QString longText;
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
        if (dlg.size() != c.expected || !c.autoSize || c.message != longText)
            continue;
        EXPECT_EQ(dlg.geometry().left(),
                  screen.left() + static_cast<int>(std::lround(screen.width() / 2.0 - dlg.width() / 2.0)));
        EXPECT_EQ(dlg.geometry().top(),
                  screen.top() + static_cast<int>(std::lround(screen.height() / 2.0 - dlg.height() / 2.0)));
        // later activations change nothing
        dlg.resize(300, 150);
        dlg.hide();
        dlg.show();
        QApplication::processEvents();
        EXPECT_EQ(dlg.size(), QSize(300, 150));
    }
}

} // namespace

namespace {

class EProbeRefused : public ApplicationException
{
public:
    using ApplicationException::ApplicationException;
    QString ClassName() const override { return QStringLiteral("EProbeRefused"); }
};

TEST(ApplicationExceptionChain, HasExceptionClass)
{
    const ApplicationException plain(QStringLiteral("outer"), EInOutError(QStringLiteral("disk")));
    const EProbeRefused derived(QStringLiteral("refused"), EConvertError(QStringLiteral("number")));
    const ApplicationException nested(QStringLiteral("top"),
                                      ApplicationException(QStringLiteral("mid"), EInOutError(QStringLiteral("disk"))));
    const ApplicationException holdsDerived(QStringLiteral("top"), EProbeRefused(QStringLiteral("inner")));
    struct Case { const char *name; const ApplicationException &e; const char *cls; bool expected; };
    const Case cases[] = {
        {"own class", plain, "ApplicationException", true},
        {"ancestor of itself", plain, "Exception", true},
        {"chain entry", plain, "EInOutError", true},
        {"chain entry, other case", plain, "einouterror", true},
        {"absent", plain, "EConvertError", false},
        {"derived: own class", derived, "EProbeRefused", true},
        {"derived: its ancestor", derived, "ApplicationException", true},
        {"derived: chain entry", derived, "EConvertError", true},
        {"derived: absent", derived, "EInOutError", false},
        {"entry of an inner chain", nested, "EInOutError", true},
        {"derived class in the chain", holdsDerived, "EProbeRefused", true},
        {"plain itself is no derived one", plain, "EProbeRefused", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.e.HasExceptionClass(QString::fromLatin1(c.cls)), c.expected) << c.name;
}

} // namespace

}  // namespace tst_exception
