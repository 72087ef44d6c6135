/*
 * Shows a full-screen notice in German that the station is out of order and keeps it up until a
 * termination signal arrives. Run first logs the lines that LogLines builds from the arguments,
 * then prepares the signal path, shows the widget and enters the event loop. A signal travels from
 * the handler through a socket pair to a notifier in the event loop, which quits the application.
 * The widget lays itself out anew for its current size on each resize.
 */
#include "ufrmoutoforder.h"

#include "gui/skin/ukiosklook.h"
#include "system/uexception.h"
#include "system/ulogfile.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QScreen>
#include <QSocketNotifier>
#include <QVBoxLayout>

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace pelvaro {

namespace {

// Global because a signal handler receives no context. Run fills both ends before installing the
// handler: index 0 is watched by the notifier, index 1 is written by the handler.
int g_outOfOrderSignalPipe[2] = {-1, -1};

// Runs in signal context, where only async-signal-safe calls such as write are allowed. Logging
// and quitting therefore wait for the notifier's slot in the event loop.
void OnOutOfOrderEndSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_outOfOrderSignalPipe[1], &byte, 1);
}

} // namespace

TFrmOutOfOrder::TFrmOutOfOrder(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FrmOutOfOrder"));
    setWindowTitle(QStringLiteral("Pelvaro"));
    setCursor(Qt::BlankCursor);
    auto *outer = new QVBoxLayout(this);
    pnlFrame = new QFrame(this);
    pnlFrame->setObjectName(QStringLiteral("pnlFrame"));
    auto *inner = new QVBoxLayout(pnlFrame);
    lblHeading = new QLabel(QStringLiteral("Die Station ist außer Betrieb."), pnlFrame);
    lblHeading->setObjectName(QStringLiteral("lblHeading"));
    lblMessage = new QLabel(QStringLiteral("Bitte wenden Sie sich an das Personal."), pnlFrame);
    lblMessage->setObjectName(QStringLiteral("lblMessage"));
    for (QLabel *label : {lblHeading, lblMessage}) {
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        inner->addWidget(label);
    }
    outer->addStretch(1);
    outer->addWidget(pnlFrame, 0, Qt::AlignHCenter);
    outer->addStretch(1);
    ApplyLook();
}

// Depends on the current size, so it must run again after each resize. The frame's width is capped
// by the margins: at width 200 and page margin 50, two thirds would be 133, but only 100 fit, so
// it gets 100; the lower bound 0 covers tiny widths.
void TFrmOutOfOrder::ApplyLook()
{
    using namespace KioskLook;
    const TScreenLook &screen = ForScreen(size());
    // The order of the arg calls matters, as each fills the lowest markers left: three colours for
    // %1 to %3, the radius for %4, the text colour for %5. The selectors match the object names
    // set in the constructor.
    setStyleSheet(QStringLiteral("QWidget#FrmOutOfOrder { background: %1; }"
                                 "QFrame#pnlFrame { background: %2; border: 2px solid %3; border-radius: %4px; }"
                                 "QLabel { color: %5; background: transparent; border: none; }")
                      .arg(Colour(TColourRole::Background).name(), Colour(TColourRole::Surface).name(),
                           Colour(TColourRole::Line).name())
                      .arg(ButtonRadius)
                      .arg(Colour(TColourRole::Text).name()));
    // Without this attribute a QWidget subclass does not paint the background given in its style
    // sheet.
    setAttribute(Qt::WA_StyledBackground, true);
    lblHeading->setFont(Font(screen, TTextRole::Heading));
    lblMessage->setFont(Font(screen, TTextRole::Body));
    layout()->setContentsMargins(screen.pageMargin, screen.pageMargin, screen.pageMargin, screen.pageMargin);
    auto *inner = static_cast<QVBoxLayout *>(pnlFrame->layout());
    inner->setContentsMargins(SpaceL, SpaceL, SpaceL, SpaceL);
    inner->setSpacing(SpaceM);
    // The frame takes two thirds of the screen's width, never more than fits.
    pnlFrame->setFixedWidth(std::max(0, std::min(width() * 2 / 3, width() - 2 * screen.pageMargin)));
}

void TFrmOutOfOrder::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    ApplyLook();
}

void TFrmOutOfOrder::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    // Logs at the first paint only, so later repaints add no lines.
    if (!m_painted) {
        m_painted = true;
        LogInfo(Format("Out-of-order screen shown (%dx%d)", width(), height()));
    }
}

namespace OutOfOrder {

// Without the marker, "3", "60", "A", "B" gives the line for 3 ends within 60 s, then "Abnormal
// end 1 of 2 at A" and "2 of 2 at B". Missing or non-numeric counts become 0.
QStringList LogLines(const QStringList &arguments)
{
    QStringList lines;
    // "in-a-row" first: the ends came one after the other, each soon after its
    // start; otherwise within a short time.
    const bool inARow = arguments.value(0) == QLatin1String(kInARow);
    // Dropping the marker gives both forms the same positions: count, seconds, then the texts.
    const QStringList numbers = inARow ? arguments.mid(1) : arguments;
    const int ends = numbers.value(0).toInt();
    const int seconds = numbers.value(1).toInt();
    if (inARow)
        lines << Format("The station ended abnormally %d times in a row, each within %d s of its start, and is not "
                        "started again; the screen says it is out of order",
                        ends, seconds);
    else
        lines << Format("The station ended abnormally %d times within %d s and is not started again; "
                        "the screen says it is out of order",
                        ends, seconds);
    const QStringList texts = numbers.mid(2);
    for (qsizetype i = 0; i < texts.size(); ++i)
        lines << Format("Abnormal end %d of %d at %s", static_cast<int>(i + 1), static_cast<int>(texts.size()),
                        texts.at(i));
    return lines;
}

int Run(QApplication &app, const QStringList &arguments)
{
    for (const QString &line : LogLines(arguments))
        LogError(line);
    // The supervision's stop ends the screen normally.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_outOfOrderSignalPipe) == 0) {
        auto *notifier = new QSocketNotifier(g_outOfOrderSignalPipe[0], QSocketNotifier::Read, &app);
        QObject::connect(notifier, &QSocketNotifier::activated, &app, [] {
            LogInfo(QStringLiteral("Out-of-order screen ended"));
            QApplication::quit();
        });
        // Installed only once the socket pair and notifier exist, so the handler has a valid
        // descriptor to write to. If the pair cannot be created, the signals keep their previous
        // handling.
        struct sigaction action = {};
        action.sa_handler = OnOutOfOrderEndSignal;
        sigemptyset(&action.sa_mask);
        for (const int sig : {SIGTERM, SIGINT, SIGHUP})
            ::sigaction(sig, &action, nullptr);
    }
    TFrmOutOfOrder screen;
    if (QScreen *primary = QGuiApplication::primaryScreen())
        screen.setGeometry(primary->geometry());
    screen.showFullScreen();
    return app.exec();
}

} // namespace OutOfOrder

} // namespace pelvaro
