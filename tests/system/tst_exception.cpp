/*
 * Checks how exceptions are wrapped level by level, written to the log and shown to the user.
 * TwoWrappedLevels supplies a chain with the root cause x inside C.M inside D.N, and the tests
 * follow it through the inner messages, the log dump and the error dialog. A silent abort has to
 * pass all of this without being wrapped, logged or shown. The last test asks a chain for class
 * names, including those of ancestors and of nested chains.
 */
#include "printers.h"
#include "support/exceptionfixture.h"
#include "support/testsupport.h"
#include "system/uexception.h"
#include "system/uexceptionhandler.h"
#include "system/ulogfile.h"
#include "system/uplatform.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace tst_exception {

using namespace pelvaro;
using pelvaro::test::EnvGuard;
using pelvaro::test::ScratchDir;

namespace {

using pelvaro::test::ExceptionTest;

using pelvaro::test::TwoWrappedLevels;

TEST_F(ExceptionTest, ChainOfTwoLevels)
{
    const ApplicationException e = TwoWrappedLevels();
    EXPECT_EQ(e.Message(), QStringLiteral("D.N"));
    // The list leaves out the exception's own message and runs from the outside in, so the root
    // cause comes last. The ASSERT stops the test before an index could go past the end.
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
    // An exception from the standard library has no ClassName of its own, so its readable C++ type
    // name is recorded.
    EXPECT_EQ(foreign.InnerMessages()[0].className, QStringLiteral("std::runtime_error"));
}

TEST_F(ExceptionTest, SilentAbortPassesCatchSitesUnwrapped)
{
    // The macro closes the inner try with its own handlers. If it wrapped the abort, the first
    // handler below would catch the result and fail the test; the abort has to arrive with its
    // message unchanged.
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
    // The dump runs from the root cause outwards, then the caller's text, between two marker
    // lines. An empty text still takes a line, so this chain gives six lines in both cases.
    const Case cases[] = {
        {QString(), {"Exception dump begin", "x", "C.M", "D.N", "", "Exception dump end"}},
        {QStringLiteral("Adobe rgb conversion failed"),
         {"Exception dump begin", "x", "C.M", "D.N", "Adobe rgb conversion failed", "Exception dump end"}},
    };
    for (const auto &c : cases) {
        // Without this the second case would also find the lines of the first in the same day's
        // file.
        QFile::remove(m_dir.file("data/bin.kiosk/log/pelvaro20261213.log"));
        LogException(c.text, TwoWrappedLevels());
        EXPECT_EQ(logMessages(), c.expected);
    }
    // every line of the dump is at level Error
    QFile f(m_dir.file("data/bin.kiosk/log/pelvaro20261213.log"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The split leaves an empty piece behind the last line end, which is skipped.
    for (const QByteArray &line : f.readAll().split('\n'))
        if (!line.isEmpty()) {
            EXPECT_TRUE(line.startsWith("13.12.2026 09:30:00   Error         ")) << line.constData();
        }
}

TEST_F(ExceptionTest, HandleExceptionDumpsAndShowsButNotTheSilentAbort)
{
    struct Shown { QString text, message; int kind; bool details; };
    QList<Shown> shown;
    // Records the calls instead of opening a dialog, so the test needs nobody to close it. The
    // exception pointer is checked for null before its message is read.
    SetErrorDialogShower([&](const QString &text, const std::exception *e, int kind, bool details) {
        shown << Shown{text, e ? ExceptionMessage(*e) : QString(), kind, details};
    });
    HandleException(QString(), TwoWrappedLevels());
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].message, QStringLiteral("D.N"));
    EXPECT_EQ(shown[0].kind, 0);
    EXPECT_TRUE(shown[0].details);
    // Six lines for one dump: begin, x, C.M, D.N, the empty text and end.
    EXPECT_EQ(logMessages().size(), 6);

    // Both counts stay where they were, so the abort is neither shown nor logged.
    HandleException(QString(), EAbort());
    EXPECT_EQ(shown.size(), 1);
    EXPECT_EQ(logMessages().size(), 6);
}

TEST_F(ExceptionTest, DumpNeverRaisesWhenTheLogCannotBeWritten)
{
    m_dir.write("plain", "x");
    // The variable points below plain, which is a file, so no folder can be made there and the log
    // has no place to go.
    EnvGuard xdg("XDG_DATA_HOME", m_dir.file("plain/data"));
    // Attempts to log are spaced by waits; the empty function keeps the test from really sleeping.
    // It is taken out again below because it is set for the whole process.
    Services::SetSleeper([](int) {});
    EXPECT_NO_THROW(LogException(QString(), TwoWrappedLevels()));
    Services::SetSleeper(nullptr);
}

} // namespace

namespace {

// A derived class with its own name, needed to tell a class apart from its ancestor in the chain
// tests.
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
    // The inner exception brings its own chain along, so the EInOutError two levels down must be
    // found from the top.
    const ApplicationException nested(QStringLiteral("top"),
                                      ApplicationException(QStringLiteral("mid"), EInOutError(QStringLiteral("disk"))));
    const ApplicationException holdsDerived(QStringLiteral("top"), EProbeRefused(QStringLiteral("inner")));
    // The exception is held by reference. A copy into an ApplicationException would cut off the
    // derived part and with it the overridden ClassName.
    struct Case { const char *name; const ApplicationException &e; const char *cls; bool expected; };
    // A name matches the object's own class, its ancestors, or an entry of the chain, in any
    // letter case. It does not match downwards: a plain ApplicationException is no EProbeRefused.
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
