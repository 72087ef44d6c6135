// Entry point of the on-screen tests: a virtual X display of their own
// (black root, no window manager, like the station), the xcb platform on it,
// then the tests. Listing the tests needs no display. The display is
// 1920x1080, or the size of the screen the test's entry names (an entry
// registered per station screen names an offscreen screen file).
#include "support/testsupport.h"
#include "gui/upelvaroapplication.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <sched.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The screen the entry asks for: the first screen of the offscreen platform's
// screen file its environment names, else the largest station screen.
std::string ScreenSize()
{
    const QString platform = QString::fromLocal8Bit(qgetenv("QT_QPA_PLATFORM"));
    const QRegularExpressionMatch file = QRegularExpression(QStringLiteral("configfile=([^:]+)")).match(platform);
    if (file.hasMatch()) {
        QFile config(file.captured(1));
        if (config.open(QIODevice::ReadOnly)) {
            const QJsonObject screen =
                QJsonDocument::fromJson(config.read(1 << 16)).object().value(QStringLiteral("screens")).toArray().first().toObject();
            const int width = screen.value(QStringLiteral("width")).toInt();
            const int height = screen.value(QStringLiteral("height")).toInt();
            if (width > 0 && height > 0 && width <= 8192 && height <= 8192)
                return std::to_string(width) + 'x' + std::to_string(height) + "x24";
        }
    }
    return "1920x1080x24";
}

// Starts Xvfb on a free display (it names it on the pipe); returns its pid or -1.
pid_t StartXvfb(const std::string &size, std::string *display)
{
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        // The display dies with the tests: a test program that crashes would
        // otherwise leave Xvfb holding the runner's output pipe open.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent)
            _exit(127);
        // The display stamps each press as it reads it: at a real-time
        // priority, where the machine allows it, a machine busy with other
        // work does not hold it up between a double tap's presses.
        sched_param priority{};
        priority.sched_priority = sched_get_priority_min(SCHED_FIFO);
        (void)sched_setscheduler(0, SCHED_FIFO, &priority);
        const std::string fd = std::to_string(fds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", size.c_str(), "-br", "-nolisten", "tcp",
               "-noreset", static_cast<char *>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return -1;
    }
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    while (poll(&p, 1, 20000) > 0) {
        char c = 0;
        if (read(fds[0], &c, 1) != 1 || c == '\n')
            break;
        number += c;
    }
    close(fds[0]);
    if (number.empty()) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return -1;
    }
    *display = ':' + number;
    return pid;
}

} // namespace

int main(int argc, char **argv)
{
    bool listing = false;
    for (int i = 1; i < argc; ++i)
        listing = listing || std::strncmp(argv[i], "--gtest_list_tests", 18) == 0;
    pid_t xvfb = -1;
    if (listing) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    } else {
        std::string display;
        xvfb = StartXvfb(ScreenSize(), &display);
        if (xvfb < 0) {
            std::fprintf(stderr, "Xvfb could not be started (scripts/setup.sh installs it)\n");
            return 1;
        }
        qputenv("DISPLAY", QByteArray::fromStdString(display));
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
    QTemporaryDir dataHome;
    if (dataHome.isValid())
        qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome.filePath(QStringLiteral("data"))));
    qputenv("CUPS_SERVER", "127.0.0.1:1");
    int rc = 0;
    {
        // the station's own application: an input handler's silent abort (a
        // check that told the customer what is missing) ends as in the station
        pelvaro::TPelvaroApplication app(argc, argv);
        ::testing::InitGoogleTest(&argc, argv);
        rc = pelvaro::test::RunSelectedTests();
    }
    if (xvfb > 0) {
        kill(xvfb, SIGTERM);
        waitpid(xvfb, nullptr, 0);
    }
    return rc;
}
