#include "utouchlook.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace pelvaro {

double TouchScale(const QWidget *widget)
{
    const QScreen *screen = widget && widget->screen() ? widget->screen() : QGuiApplication::primaryScreen();
    const double height = screen ? screen->geometry().height() : 1080.0;
    return std::max(0.7, height / 1080.0);
}

void ApplyTouchLook(QWidget *dialog)
{
    const double s = TouchScale(dialog);
    const int text = std::max(18, int(20 * s));
    const int touch = std::max(48, int(64 * s));
    dialog->setWindowFlags(dialog->windowFlags() | Qt::FramelessWindowHint | Qt::Dialog);
    dialog->setObjectName(dialog->objectName());
    dialog->setStyleSheet(QStringLiteral("#%1 { background: #f4f4f2; border: 3px solid #3a5a78; }"
                                         "QWidget { font-size: %2px; }"
                                         "QPushButton { min-height: %3px; min-width: %4px; padding: 0 16px; }"
                                         "QLineEdit { min-height: %5px; }"
                                         "QProgressBar { min-height: %6px; }")
                              .arg(dialog->objectName())
                              .arg(text)
                              .arg(touch)
                              .arg(int(180 * s))
                              .arg(int(touch * 0.8))
                              .arg(int(touch * 0.5)));
}

QVBoxLayout *TouchDialogLayout(QWidget *dialog, const QString &title)
{
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(24, 24, 24, 24);
    auto *label = new QLabel(title, dialog);
    label->setStyleSheet(QStringLiteral("font-size: %1px; font-weight: bold;").arg(int(28 * TouchScale(dialog))));
    layout->addWidget(label);
    return layout;
}

void CentreOnScreen(QWidget *dialog)
{
    const QScreen *screen = dialog->screen() ? dialog->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    QSize size = dialog->size().boundedTo(area.size());
    dialog->resize(size);
    dialog->move(area.center() - QPoint(size.width() / 2, size.height() / 2));
}

} // namespace pelvaro
