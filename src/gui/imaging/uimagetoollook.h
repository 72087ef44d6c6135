#pragma once

// The kiosk look for the editor's small tool windows (brightness, text, red
// eye): the skin's palette and type scale, and controls a finger can hit.

#include "gui/skin/ukiosklook.h"

#include <QAbstractButton>
#include <QDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QVBoxLayout>
#include <initializer_list>

namespace pelvaro {

inline const KioskLook::TScreenLook &ImageToolScreen()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return KioskLook::ForScreen(screen ? screen->size() : QSize(1920, 1080));
}

// Colours and fonts of the dialog; every control in touchables at least the
// touch size high; the confirming button in the colour of going on, the
// cancelling one in the colour of cancelling, other buttons as choices.
inline void ApplyImageToolLook(QDialog *dialog, std::initializer_list<QWidget *> touchables, QAbstractButton *ok,
                               QAbstractButton *cancel)
{
    using namespace KioskLook;
    const TScreenLook &look = ImageToolScreen();
    dialog->setFont(Font(look, TTextRole::Body));
    QPalette palette = dialog->palette();
    palette.setColor(QPalette::Window, Colour(TColourRole::Surface));
    palette.setColor(QPalette::WindowText, Colour(TColourRole::Text));
    dialog->setPalette(palette);
    dialog->setAutoFillBackground(true);
    auto buttonStyle = [](TColourRole role) {
        return QStringLiteral("QAbstractButton { background: %1; color: %2; border: 1px solid %3; border-radius: %4px;"
                              " padding: 0 %5px; } QAbstractButton:pressed { border: 3px solid %6; }")
            .arg(Colour(role).name(), Colour(TColourRole::Text).name(), Colour(TColourRole::Line).name())
            .arg(ButtonRadius)
            .arg(ButtonPadding)
            .arg(Colour(TColourRole::Focus).name());
    };
    for (QWidget *w : touchables) {
        w->setMinimumHeight(look.minTouch);
        // A knob a finger can take, on a groove in the line colour.
        if (auto *slider = qobject_cast<QSlider *>(w))
            slider->setStyleSheet(SliderStyleSheet(look));
        if (auto *button = qobject_cast<QAbstractButton *>(w)) {
            button->setMinimumWidth(look.minTouch);
            button->setFont(Font(look, TTextRole::Button));
            button->setStyleSheet(buttonStyle(button == ok       ? TColourRole::Primary
                                              : button == cancel ? TColourRole::Danger
                                                                 : TColourRole::Action));
        }
    }
}

// Frame and title band of a tool window: without a window manager nobody else
// draws them. A line around the window, the window's title in a band over the
// whole width, and the layout the window's controls go into below it. The
// dialog's object name and title are set before.
inline QVBoxLayout *BuildToolWindowFrame(QDialog *dialog)
{
    using namespace KioskLook;
    const TScreenLook &look = ImageToolScreen();
    constexpr int frame = 3;
    dialog->setAttribute(Qt::WA_StyledBackground);
    dialog->setStyleSheet(QStringLiteral("QDialog#%1 { background: %2; border: %3px solid %4; }")
                              .arg(dialog->objectName(), Colour(TColourRole::Surface).name())
                              .arg(frame)
                              .arg(Colour(TColourRole::Line).name()));
    auto *outer = new QVBoxLayout(dialog);
    outer->setContentsMargins(frame, frame, frame, frame);
    outer->setSpacing(0);
    auto *title = new QLabel(dialog->windowTitle(), dialog);
    title->setObjectName(QStringLiteral("lblKioskTitle"));
    title->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; font-weight: bold; font-size: %3px;"
                                        " padding: %4px %5px; }")
                             .arg(Colour(TColourRole::Background).name(), Colour(TColourRole::Text).name())
                             .arg(TextPx(look, TTextRole::Subheading))
                             .arg(SpaceXs)
                             .arg(SpaceM));
    outer->addWidget(title);
    auto *body = new QVBoxLayout;
    body->setContentsMargins(SpaceS, SpaceS, SpaceS, SpaceS);
    body->setSpacing(SpaceS);
    outer->addLayout(body);
    return body;
}

// The slider windows (brightness, red-eye level): a horizontal slider
// "TrackBar1" over "&OK" ("btnApply") and "Abbrechen" ("btnCancel"), in the look,
// framed and under the window's title.
inline void BuildSliderToolWindow(QDialog *dialog, int minimum, int maximum, QSlider *&slider, QPushButton *&ok,
                                  QPushButton *&cancel)
{
    slider = new QSlider(Qt::Horizontal, dialog);
    slider->setObjectName(QStringLiteral("TrackBar1"));
    slider->setRange(minimum, maximum);
    slider->setTickInterval(10);
    slider->setTickPosition(QSlider::TicksBelow);
    slider->setFocusPolicy(Qt::NoFocus);
    ok = new QPushButton(QStringLiteral("&OK"), dialog);
    ok->setObjectName(QStringLiteral("btnApply"));
    cancel = new QPushButton(QStringLiteral("Abbrechen"), dialog);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    ApplyImageToolLook(dialog, {slider, ok, cancel}, ok, cancel);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    QVBoxLayout *main = BuildToolWindowFrame(dialog);
    main->addWidget(slider);
    main->addLayout(buttons);
}

} // namespace pelvaro
