#include "ufrmstatus.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QScreen>

namespace pelvaro {

TFrmStatus::TFrmStatus(QWidget *parent)
    : QWidget(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("FrmStatus"));
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    resize(440, 90);
    lblTitle = new QLabel(this);
    lblTitle->setObjectName(QStringLiteral("lblTitle"));
    lblTitle->setAlignment(Qt::AlignCenter);
    QFont f = lblTitle->font();
    f.setPixelSize(19);
    lblTitle->setFont(f);
    lblTitle->setGeometry(8, 10, width() - 16, 28);
    lblStatus = new QLabel(this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblStatus->setAlignment(Qt::AlignCenter);
    f.setPixelSize(16);
    lblStatus->setFont(f);
    lblStatus->setGeometry(8, 48, width() - 16, 24);
    pbStatus = new QProgressBar(this);
    pbStatus->setObjectName(QStringLiteral("pbStatus"));
    pbStatus->setRange(0, 100);
    pbStatus->setTextVisible(false);
    pbStatus->setGeometry(16, 80, width() - 32, 18);
    pbStatus->hide();
    Centre();
}

void TFrmStatus::Centre()
{
    const QRect area = parentWidget() ? parentWidget()->window()->geometry()
        : (QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry() : QRect());
    if (area.isValid())
        move(area.center() - rect().center());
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
    if (pbStatus->isHidden()) {
        pbStatus->show();
        resize(width(), pbStatus->geometry().bottom() + 1 + 5);
        repaint();
    }
    pbStatus->setValue(qBound(0, position, 100));
    pbStatus->repaint();
}

void TFrmStatus::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    QPainter p(this);
    QPen pen(palette().color(QPalette::WindowText));
    pen.setWidth(2);
    p.setPen(pen);
    p.drawRect(rect().adjusted(1, 1, -1, -1));
}

} // namespace pelvaro
