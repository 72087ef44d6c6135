/*
 * Turns the kiosk's colours, text sizes and key size into one style sheet and puts it on a window.
 * StyleSheet and MinTouch take their sizes from the primary screen at each call, and nothing is
 * cached here. Apply sets the sheet and then adjusts by hand what the sheet does not cover: grid
 * row heights, drop-down delegates and the height of form captions. It reaches only widgets that
 * exist at that moment, so a page has to be built before Apply is called on it.
 */
#include "uconfiglook.h"

#include "gui/skin/ukiosklook.h"
#include "gui/ukioskdialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QWidget>

namespace pelvaro::ConfigLook {

namespace {

const KioskLook::TScreenLook &Screen()
{
    // Without a screen the sizes are those for 1920 x 1080, so callers always get a usable look.
    const QScreen *screen = QGuiApplication::primaryScreen();
    return KioskLook::ForScreen(screen ? screen->size() : QSize(1920, 1080));
}

QString Hex(KioskLook::TColourRole role)
{
    // name() gives "#rrggbb", a form that style sheets accept; an alpha value would be lost.
    return KioskLook::Colour(role).name();
}

// A tap on the caption toggles its check box, as a tap on a check box's own text does.
class TCaptionTap : public QObject
{
public:
    // The caption is the parent and deletes this filter with itself. The box is held as a plain
    // pointer, so it must live as long as the caption can receive events.
    TCaptionTap(QLabel *caption, QCheckBox *box) : QObject(caption), m_box(box) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Uses click() and not setChecked(), so the box emits clicked and toggled just as if it
        // had been pressed itself. A disabled box ignores the tap.
        if (event->type() == QEvent::MouseButtonRelease && m_box->isEnabled())
            m_box->click();
        // The event is passed on, not consumed, so the label still handles it.
        return QObject::eventFilter(watched, event);
    }

private:
    QCheckBox *m_box;
};

} // namespace

int MinTouch()
{
    // The dialog is the dealer's: the resolution's key size is target enough.
    return Screen().minKey;
}

QString StyleSheet()
{
    using KioskLook::TColourRole;
    using KioskLook::TTextRole;
    const KioskLook::TScreenLook &s = Screen();
    const int target = s.minKey;
    // Each single arg() fills the lowest placeholder number still left, at every place it occurs,
    // so the order of the calls must follow the numbers. The group title stands in the top margin,
    // which grows with the text: a body size of 20 px gives 20 / 2 + 4 = 14 px.
    QString css =
        QStringLiteral("QDialog { background: %1; border: %2px solid %3; }"
                       "QWidget { font-family: 'Liberation Sans'; font-size: %4px; color: %5; }"
                       "QLabel, QCheckBox, QRadioButton { background: transparent; color: %5; }"
                       "QScrollArea, QWidget#body { background: %1; border: none; }"
                       "QGroupBox { background: %1; font-weight: bold; border: 1px solid %3; border-radius: 6px;"
                       " margin-top: %6px; padding: %7px %8px %8px %8px; }"
                       "QGroupBox::title { subcontrol-origin: margin; left: %8px; padding: 0 4px; }")
            .arg(Hex(TColourRole::Surface))
            .arg(TKioskDialog::FrameWidth)
            .arg(Hex(TColourRole::Line))
            .arg(KioskLook::TextPx(s, TTextRole::Body))
            .arg(Hex(TColourRole::Text))
            .arg(KioskLook::TextPx(s, TTextRole::Body) / 2 + 4)
            .arg(KioskLook::TextPx(s, TTextRole::Body) / 2 + KioskLook::SpaceXs)
            .arg(KioskLook::SpaceXs);
    // The pane moves up by the width of its own 2 px border, so it overlaps the lower edge of the
    // tabs and leaves no gap. An arg() call with several strings fills that many numbers in one
    // go.
    css += QStringLiteral("QTabWidget::pane { border: 2px solid %1; top: -2px; background: %2; }"
                          "QTabBar::tab { min-height: %3px; padding: 0 %4px; background: %5; color: %6;"
                          " border: 2px solid %1; border-bottom: none; border-top-left-radius: 8px;"
                          " border-top-right-radius: 8px; margin-right: 4px; }"
                          "QTabBar::tab:selected { background: %7; }")
               .arg(Hex(TColourRole::Line), Hex(TColourRole::Surface))
               .arg(target)
               .arg(s.gap)
               .arg(Hex(TColourRole::SurfaceAlt), Hex(TColourRole::Text), Hex(TColourRole::Action));
    // Face and border share a colour at rest, so the 3 px border is already part of the button's
    // size and a change of its colour does not move the caption. "%10" is read as number ten, not
    // as "%1" followed by a zero.
    css += QStringLiteral("QPushButton { min-height: %1px; min-width: %1px; padding: 0 %2px; font-weight: bold;"
                          " background: %3; color: %4; border: 3px solid %3; border-radius: 8px; }"
                          "QPushButton:pressed { border-color: %5; }"
                          "QPushButton:disabled { background: %6; border-color: %7; color: %8; }"
                          "QPushButton#btnOK { background: %9; border-color: %9; }"
                          "QPushButton#btnCancel, QPushButton#btnSchliessen { background: %10; border-color: %10; }")
               .arg(target)
               .arg(KioskLook::SpaceS)
               .arg(Hex(TColourRole::Action), Hex(TColourRole::Text), Hex(TColourRole::Focus), Hex(TColourRole::Surface),
                    Hex(TColourRole::Line), Hex(TColourRole::TextMuted), Hex(TColourRole::Primary))
               .arg(Hex(TColourRole::Danger));
    // The indicator takes two thirds of the key size: 60 px gives 40 px, or 44 px with its 2 px
    // borders. The radio button's radius is then 60 / 3 + 2 = 22 px, half of that, which makes it
    // a circle. Its rule must come after the shared one with 6 px, because the later of two equal
    // selectors wins.
    css += QStringLiteral("QComboBox, QLineEdit, QSpinBox { min-height: %1px; padding: 0 %2px; background: %3; color: %4;"
                          " border: 2px solid %5; border-radius: 6px; }"
                          "QComboBox:disabled, QLineEdit:disabled { background: %6; color: %7; }"
                          "QComboBox QAbstractItemView { background: %3; color: %4; }"
                          "QComboBox QAbstractItemView::item { min-height: %1px; }"
                          "QCheckBox, QRadioButton { min-height: %1px; spacing: %2px; }"
                          "QCheckBox::indicator, QRadioButton::indicator, QTableView::indicator { width: %8px; height: %8px;"
                          " border: 2px solid %5; border-radius: 6px; background: %3; }"
                          "QRadioButton::indicator { border-radius: %10px; }"
                          "QCheckBox::indicator:checked, QRadioButton::indicator:checked, QTableView::indicator:checked"
                          " { background: %11; }"
                          "QCheckBox::indicator:disabled, QRadioButton::indicator:disabled { background: %6; }"
                          "QTableView { background: %3; color: %4; gridline-color: %5; }"
                          "QHeaderView::section { background: %9; color: %4; padding: 4px %2px; border: none;"
                          " border-bottom: 2px solid %5; font-weight: bold; }")
               .arg(target)
               .arg(KioskLook::SpaceXs)
               .arg(Hex(TColourRole::KeyFace), Hex(TColourRole::TextOnLight), Hex(TColourRole::Line),
                    Hex(TColourRole::SurfaceAlt), Hex(TColourRole::TextMuted))
               .arg(target * 2 / 3)
               .arg(Hex(TColourRole::Line))
               .arg(target / 3 + 2)
               .arg(Hex(TColourRole::Primary));
    return css;
}

void Apply(QWidget *widget)
{
    // Comes first because the sheet's minimum heights enter into the field heights measured for
    // the form captions below.
    widget->setStyleSheet(StyleSheet());
    const auto views = widget->findChildren<QTableView *>();
    // Sets the default height, which also applies to rows added later.
    for (QTableView *view : views)
        view->verticalHeader()->setDefaultSectionSize(MinTouch());
    // A drop-down's rows take their height from the style sheet only through a
    // styled delegate: a finger's height, as the box itself.
    const auto boxes = widget->findChildren<QComboBox *>();
    for (QComboBox *box : boxes)
        if (!qobject_cast<QStyledItemDelegate *>(box->itemDelegate()))
            box->setItemDelegate(new QStyledItemDelegate(box));
    // A form's captions stand level with their fields, which are taller than a line.
    const auto forms = widget->findChildren<QFormLayout *>();
    for (QFormLayout *form : forms)
        for (int row = 0; row < form->rowCount(); ++row) {
            QLayoutItem *label = form->itemAt(row, QFormLayout::LabelRole);
            QLayoutItem *field = form->itemAt(row, QFormLayout::FieldRole);
            // Rows that span the form, or whose field is a layout and not a widget, fail this test
            // and keep their height.
            if (label && label->widget() && field && field->widget())
                label->widget()->setMinimumHeight(field->widget()->sizeHint().height());
        }
}

QWidget *WrappedCheckBox(QCheckBox *box, const QString &caption)
{
    // Returned without a parent: the caller must put it into a layout or give it a parent. The box
    // becomes a child of this row and is deleted with it.
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    // A check box cannot wrap its own text, so the label shows the caption; the box keeps it as
    // accessible name and tooltip.
    box->setText(QString());
    box->setAccessibleName(caption);
    box->setToolTip(caption);
    box->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto *label = new QLabel(caption);
    label->setWordWrap(true);
    label->installEventFilter(new TCaptionTap(label, box));
    // Keeps the box level with the first line when the caption wraps; the label's stretch of 1
    // gives it all the remaining width.
    layout->addWidget(box, 0, Qt::AlignTop);
    layout->addWidget(label, 1);
    return row;
}

} // namespace pelvaro::ConfigLook
