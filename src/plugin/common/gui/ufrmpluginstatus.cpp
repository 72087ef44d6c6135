/*
 * Shows the progress of work that blocks the event loop, which is why the setters call repaint()
 * to draw at once instead of waiting for a paint event. Each stage is also passed to the
 * application settings as a state number: 0 when the window is built, 1 with each progress value
 * and 2 when it is destroyed. The lifetime of the object thus brackets the reported operation,
 * whether or not the window is ever shown.
 */
#include "ufrmpluginstatus.h"

#include "business/settings/uapplicationsettings.h"
#include "gui/ukioskdialog.h"
#include "gui/skin/ukiosklook.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QVBoxLayout>
#include <cmath>

namespace pelvaro {

TFrmPluginStatus::TFrmPluginStatus(QWidget *owner)
    : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("FrmPluginStatus"));
    setWindowTitle(QStringLiteral("Statusanzeige"));
    // The window that started the work keeps the keyboard focus and stays the active one, which
    // CenterOnMonitor relies on to find the monitor.
    setAttribute(Qt::WA_ShowWithoutActivating);
    const QScreen *screen = QGuiApplication::primaryScreen();
    // Without a primary screen the look falls back to that of a 1024 x 768 display.
    const KioskLook::TScreenLook &look = KioskLook::ForScreen(screen ? screen->size() : QSize(1024, 768));
    setStyleSheet(TKioskDialog::StyleSheet(look));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(KioskLook::SpaceS, KioskLook::SpaceS, KioskLook::SpaceS, KioskLook::SpaceS);
    layout->setSpacing(KioskLook::SpaceXs);
    lblTitle = new QLabel(this);
    lblTitle->setObjectName(QStringLiteral("lblTitle"));
    lblTitle->setAlignment(Qt::AlignCenter);
    lblTitle->setFont(KioskLook::Font(look, KioskLook::TTextRole::Subheading));
    lblStatus = new QLabel(this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblStatus->setAlignment(Qt::AlignCenter);
    lblStatus->setFont(KioskLook::Font(look, KioskLook::TTextRole::Body));
    pbStatus = new QProgressBar(this);
    pbStatus->setObjectName(QStringLiteral("pbStatus"));
    pbStatus->setRange(0, 100);
    pbStatus->setTextVisible(false);
    pbStatus->setMinimumHeight(KioskLook::SpaceM);
    pbStatus->hide();
    layout->addWidget(lblTitle);
    layout->addWidget(lblStatus);
    layout->addWidget(pbStatus);
    // A third of the look's width, but at least 409: a width of 1920 gives 640, while 1024 would
    // give 341 and so ends at 409.
    setMinimumWidth(std::max(409, look.width / 3));
    adjustSize();
    Progress(0, 0);
}

// Reporting the end from the destructor covers early exits by exception and deletion by the owner
// as well.
TFrmPluginStatus::~TFrmPluginStatus()
{
    Progress(2, 0);
}

void TFrmPluginStatus::Progress(int state, int value)
{
    // Without a settings instance the report is dropped, so the window also works where none has
    // been created.
    if (TApplicationSettings::HasInstance())
        TApplicationSettings::Instance().DoProgress(state, value);
}

void TFrmPluginStatus::SetTitle(const QString &text)
{
    lblTitle->setText(text);
    lblTitle->repaint();
}

void TFrmPluginStatus::SetStatus(const QString &text)
{
    lblStatus->setText(text);
    lblStatus->repaint();
}

void TFrmPluginStatus::SetProgress(int percent)
{
    // isHidden() tells whether the bar itself was hidden, even while the whole window is not yet
    // shown; isVisible() would be false then on every call. The window has to grow once to make
    // room for the bar.
    if (pbStatus->isHidden()) {
        pbStatus->show();
        adjustSize();
        repaint();
    }
    pbStatus->setValue(std::clamp(percent, 0, 100));
    pbStatus->repaint();
    // The bar is clamped but the report carries the raw value: 120 fills the bar to 100 and is
    // passed on as 120.
    Progress(1, percent);
}

void TFrmPluginStatus::ShowStatus(const QString &title, const QString &status)
{
    lblTitle->setText(title);
    lblStatus->setText(status);
    CenterOnMonitor();
    show();
    repaint();
}

void TFrmPluginStatus::ShowCentered()
{
    CenterOnMonitor();
    show();
}

void TFrmPluginStatus::ClearStatus()
{
    lblStatus->clear();
    if (pbStatus->isVisible()) {
        pbStatus->setValue(0);
        // The next SetProgress finds the bar hidden and brings it back.
        pbStatus->hide();
    }
    repaint();
}

void TFrmPluginStatus::CenterOnMonitor()
{
    // With no active window in this application the first screen is taken, and with no screen at
    // all the window stays where it is.
    const QWidget *active = QApplication::activeWindow();
    const QScreen *screen = active ? active->screen() : nullptr;
    if (!screen) {
        const QList<QScreen *> screens = QGuiApplication::screens();
        if (screens.isEmpty())
            return;
        screen = screens.first();
    }
    const QRect m = screen->geometry();
    // The division is done in floating point and rounded afterwards, halves going to the even
    // number by default: a window 409 wide on a monitor 1024 wide gets 307.5, so 308. The
    // monitor's own origin is added because a second monitor doesn't start at 0.
    const double top = m.height() / 2.0 - height() / 2.0;
    const double left = m.width() / 2.0 - width() / 2.0;
    move(m.left() + static_cast<int>(std::nearbyint(left)), m.top() + static_cast<int>(std::nearbyint(top)));
}

void TFrmPluginStatus::paintEvent(QPaintEvent *)
{
    PaintKioskFrame(this);
}

} // namespace pelvaro
