/*
 * Draws a small framed status window whose labels and bar are placed by hand, without a layout.
 * The constructor stacks them from top to bottom, measuring from the bottom edge of the one above,
 * and sizes the window as if there were no bar. The first SetProgress call makes room for the bar
 * and centres the window again.
 */
#include "ufrmstatus.h"

#include "ukioskdialog.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QScreen>

namespace pelvaro {

using KioskLook::TTextRole;

TFrmStatus::TFrmStatus(QWidget *parent)
    : QWidget(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("FrmStatus"));
    // Qt does not clear the background first, so paintEvent has to cover the whole window.
    setAttribute(Qt::WA_OpaquePaintEvent);
    const QScreen *screen = QGuiApplication::primaryScreen();
    const KioskLook::TScreenLook &look = KioskLook::ForScreen(screen ? screen->geometry().size() : QSize(1920, 1080));
    setStyleSheet(TKioskDialog::StyleSheet(look));
    const int margin = KioskLook::SpaceM;
    const int width = 640;
    const int titleHeight = KioskLook::TextPx(look, TTextRole::Subheading) * 3 / 2;
    // Two lines: a long status (a folder's path) wraps instead of being cut.
    const int statusHeight = KioskLook::TextPx(look, TTextRole::Body) * 3;
    lblTitle = new QLabel(this);
    lblTitle->setObjectName(QStringLiteral("lblTitle"));
    lblTitle->setAlignment(Qt::AlignCenter);
    lblTitle->setStyleSheet(QStringLiteral("font-weight: bold; font-size: %1px;")
                                .arg(KioskLook::TextPx(look, TTextRole::Subheading)));
    lblTitle->setGeometry(margin, margin, width - 2 * margin, titleHeight);
    lblStatus = new QLabel(this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblStatus->setAlignment(Qt::AlignCenter);
    lblStatus->setWordWrap(true);
    // QRect::bottom() is the last row inside: a title at 10 with height 30 ends at 39, hence the +
    // 1.
    lblStatus->setGeometry(margin, lblTitle->geometry().bottom() + 1 + KioskLook::SpaceXs, width - 2 * margin,
                           statusHeight);
    pbStatus = new QProgressBar(this);
    pbStatus->setObjectName(QStringLiteral("pbStatus"));
    pbStatus->setRange(0, 100);
    pbStatus->setTextVisible(false);
    pbStatus->setGeometry(margin, lblStatus->geometry().bottom() + 1 + KioskLook::SpaceS, width - 2 * margin, 32);
    pbStatus->hide();
    resize(width, lblStatus->geometry().bottom() + 1 + margin);
    Centre();
}

void TFrmStatus::Centre()
{
    TKioskDialog::Centre(this);
}

void TFrmStatus::SetTitle(const QString &text)
{
    lblTitle->setText(text);
    lblTitle->repaint();
}

void TFrmStatus::SetStatusText(const QString &text)
{
    lblStatus->setText(text);
    lblStatus->repaint();
}

void TFrmStatus::SetProgress(int position)
{
    // isHidden is true after an explicit hide, whereas isVisible would also be false while the
    // window itself is not shown, and the resize would then repeat on each call.
    if (pbStatus->isHidden()) {
        pbStatus->show();
        resize(width(), pbStatus->geometry().bottom() + 1 + 5);
        Centre();
        repaint();
    }
    // A position of 130 becomes 100.
    pbStatus->setValue(qBound(0, position, 100));
    pbStatus->repaint();
}

void TFrmStatus::paintEvent(QPaintEvent *)
{
    PaintKioskFrame(this);
}

} // namespace pelvaro
