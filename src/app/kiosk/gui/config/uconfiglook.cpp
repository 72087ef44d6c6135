#include "uconfiglook.h"

#include "gui/skin/ukiosklook.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QTableView>
#include <QWidget>

namespace pelvaro::ConfigLook {

namespace {

const KioskLook::TScreenLook &Screen()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return KioskLook::ForScreen(screen ? screen->size() : QSize(1920, 1080));
}

QString Hex(KioskLook::TColourRole role)
{
    return KioskLook::Colour(role).name();
}

} // namespace

int MinTouch()
{
    return Screen().minTouch;
}

QString StyleSheet()
{
    using KioskLook::TColourRole;
    using KioskLook::TTextRole;
    const KioskLook::TScreenLook &s = Screen();
    return QStringLiteral("QDialog, QTabWidget > QWidget, QGroupBox { background: %1; color: %2; } "
                          "QWidget { font-size: %3px; } "
                          "QLabel, QCheckBox, QRadioButton, QGroupBox { color: %2; } "
                          "QGroupBox { font-weight: bold; font-size: %4px; border: 1px solid %5; margin-top: %6px; "
                          "padding-top: %6px; } "
                          "QGroupBox::title { subcontrol-origin: margin; left: 8px; } "
                          "QPushButton { min-height: %7px; min-width: %7px; padding: 0 %8px; font-weight: bold; "
                          "background: %9; color: white; border-radius: 8px; } "
                          "QPushButton:disabled { background: %5; color: %10; } "
                          "QPushButton#btnCancel, QPushButton#btnSchliessen { background: %11; } "
                          "QComboBox, QLineEdit { min-height: %12px; background: white; color: black; } "
                          "QCheckBox::indicator, QRadioButton::indicator { width: 32px; height: 32px; } "
                          "QCheckBox, QRadioButton { min-height: %7px; } "
                          "QTabBar::tab { min-height: %7px; padding: 0 %8px; } "
                          "QTableView { background: white; color: black; } ")
        .arg(Hex(TColourRole::Surface), Hex(TColourRole::Text))
        .arg(KioskLook::TextPx(s, TTextRole::Body))
        .arg(KioskLook::TextPx(s, TTextRole::Subheading))
        .arg(Hex(TColourRole::Line))
        .arg(KioskLook::SpaceS)
        .arg(s.minTouch)
        .arg(KioskLook::SpaceS)
        .arg(Hex(TColourRole::Primary), Hex(TColourRole::TextMuted), Hex(TColourRole::Danger))
        .arg(s.minTouch - KioskLook::SpaceS);
}

void Apply(QWidget *widget)
{
    widget->setStyleSheet(StyleSheet());
    const auto views = widget->findChildren<QTableView *>();
    for (QTableView *view : views)
        view->verticalHeader()->setDefaultSectionSize(MinTouch());
}

} // namespace pelvaro::ConfigLook
