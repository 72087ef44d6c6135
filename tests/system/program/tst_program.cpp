// The staged program started as the station would be: its log lands in the home
// directory of a scratch user, in the exact line format, and the clean-up at start
// keeps the four newest log files.
#include "system/printers.h"
#include "support/testsupport.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace tst_program {

using pelvaro::test::ScratchDir;

namespace {

QStringList logLines(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray all = f.readAll();
    QStringList lines;
    for (QByteArray line : all.split('\n')) {
        if (line.isEmpty())
            continue;
        lines << QString::fromUtf8(line);
    }
    return lines;
}

TEST(Program, DebugRunWritesTheLogIntoTheHome)
{
    const QString program = pelvaro::test::programDir() + QStringLiteral("/pelvaro");
    ASSERT_TRUE(QFileInfo(program).isExecutable()) << program.toStdString();

    ScratchDir dir;
    const QString home = dir.file("data/bin.kiosk");
    const QString logDir = home + QStringLiteral("/log");
    // six old log files and a note: the clean-up at start keeps the four newest
    const QStringList old{"pelvaro20200101.log", "pelvaro20200102.log", "pelvaro20200103.log",
                          "pelvaro20200104.log", "pelvaro20200105.log", "pelvaro20200106.log"};
    for (const QString &name : old)
        dir.write(QStringLiteral("data/bin.kiosk/log/") + name, "old\r\n");
    dir.write(QStringLiteral("data/bin.kiosk/log/notes.txt"), "mine");

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), dir.file("data"));
    env.insert(QStringLiteral("HOME"), dir.file("home"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("PELVARO_UNATTENDED"), QStringLiteral("1"));
    env.insert(QStringLiteral("PELVARO_LOCK_DIR"), dir.file("locks"));
    QDir().mkpath(dir.file("locks"));
    QDir().mkpath(dir.file("home"));

    QProcess proc;
    proc.setProcessEnvironment(env);
    // the station starts in its program folder, as its installation starts it
    proc.setWorkingDirectory(pelvaro::test::programDir());
    proc.setProcessChannelMode(QProcess::MergedChannels);
    const QDate day = QDate::currentDate();
    proc.start(program, {QStringLiteral("-d")});
    ASSERT_TRUE(proc.waitForStarted(-1));

    // Wait (bounded) until the start is logged, then end the program.
    QString logFile;
    bool started = false;
    for (int i = 0; i < 600 && !started && proc.state() == QProcess::Running; ++i) {
        proc.waitForFinished(50);
        for (const QDate &d : {day, day.addDays(1)}) {
            const QString candidate = logDir + QStringLiteral("/pelvaro") + d.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".log");
            for (const QString &line : logLines(candidate))
                if (line.contains(QStringLiteral("   Information   Starting Pelvaro "))) {
                    started = true;
                    logFile = candidate;
                }
        }
    }
    const QByteArray output = proc.readAll();
    proc.terminate();
    if (!proc.waitForFinished(10000)) {
        proc.kill();
        proc.waitForFinished(10000);
    }
    ASSERT_TRUE(started) << output.constData();

    const QRegularExpression format(QStringLiteral(
        "^\\d{2}\\.\\d{2}\\.\\d{4} \\d{2}:\\d{2}:\\d{2}   (Error      |Warning    |Information|Debug      )   .*\\r$"));
    const QStringList lines = logLines(logFile);
    ASSERT_FALSE(lines.isEmpty());
    int debugLines = 0;
    for (const QString &line : lines) {
        EXPECT_TRUE(format.match(line).hasMatch()) << line.toStdString();
        if (line.mid(22, 11) == QStringLiteral("Debug      "))
            ++debugLines;
    }
    EXPECT_GT(debugLines, 0); // "-d" switches debug lines on

    QStringList files = QDir(logDir).entryList(QDir::Files, QDir::Name);
    const QStringList expected{"notes.txt", "pelvaro20200103.log", "pelvaro20200104.log", "pelvaro20200105.log",
                               "pelvaro20200106.log", QFileInfo(logFile).fileName()};
    QStringList sortedExpected = expected;
    sortedExpected.sort();
    files.sort();
    EXPECT_EQ(files, sortedExpected);
    // nothing was logged beside the program
    EXPECT_FALSE(QFileInfo::exists(pelvaro::test::programDir() + QStringLiteral("/log")));
}

} // namespace

}  // namespace tst_program
