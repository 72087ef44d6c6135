/*
 * Sizes and styles dialogs by the height and width of the screen they are on. A dialog that builds
 * its own content calls ApplyTouchLook, takes its layout from TouchDialogLayout and centres itself
 * with CentreOnScreen when shown. DressAsKioskDialog is for a dialog whose layout already exists:
 * it adds the title, adapts margins and links, and leaves size and position to an event filter
 * that acts on each show.
 */
#include "utouchlook.h"

#include "gui/skin/ukiosklook.h"
#include "gui/ukioskdialog.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>

namespace pelvaro {

namespace {

// Without a widget or a screen of its own the primary screen counts; without any screen 1920 by
// 1080 is assumed, which makes TouchScale 1.
QSize ScreenSize(const QWidget *widget)
{
    const QScreen *screen = widget && widget->screen() ? widget->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->geometry().size() : QSize(1920, 1080);
}

QString Hex(KioskLook::TColourRole role)
{
    return KioskLook::Colour(role).name();
}

// Sizes and centres the dialog each time it is shown. The dialog is its parent, so it is deleted
// with it and m_dialog stays valid.
class TShowPlacer : public QObject
{
public:
    TShowPlacer(QWidget *dialog, double share) : QObject(dialog), m_dialog(dialog), m_share(share) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_dialog && event->type() == QEvent::Show) {
            const QSize area = TKioskDialog::AreaFor(m_dialog).size();
            // First the share of the area, then at least the minimum size, last at most the area,
            // so the screen limit wins. With an area of 1000 by 800, a share of 0.5 and a minimum
            // of 600 by 300 the dialog becomes 600 by 400.
            m_dialog->resize(QSize(int(area.width() * m_share), int(area.height() * m_share))
                                 .expandedTo(m_dialog->minimumSizeHint())
                                 .boundedTo(area));
            TKioskDialog::Centre(m_dialog);
        }
        // The event is only watched, not swallowed; the dialog still gets its own show handling.
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget *m_dialog;
    double m_share;
};

} // namespace

// Measures against a height of 1080: 2160 gives 2. Below 756 pixels the scale stays at 0.7, so a
// height of 600 does not shrink to 0.56.
double TouchScale(const QWidget *widget)
{
    return std::max(0.7, ScreenSize(widget).height() / 1080.0);
}

const KioskLook::TScreenLook &TouchLook(const QWidget *widget)
{
    return KioskLook::ForScreen(ScreenSize(widget));
}

QString TouchStyleSheet(const KioskLook::TScreenLook &look)
{
    using KioskLook::TColourRole;
    // Side of the check and radio marks, two thirds of a key: a key of 60 gives 40. With its frame
    // of 2 pixels on both sides the mark is 44 wide, and the radius box / 2 + 2 = 22 makes the
    // radio mark a circle.
    const int box = look.minKey * 2 / 3;
    // The rules here follow the common sheet, so they win where both set the same property with
    // equal weight. The arg() calls belong to the second text only and fill the lowest open number
    // each time, the call with four texts %12 to %15. Their order must therefore match the
    // numbers, not the places in the text; a further value goes last, as %18.
    return TKioskDialog::StyleSheet(look) +
           QStringLiteral("QDialog { background: %1; border: %2px solid %3; }"
                          "QGroupBox { font-weight: bold; border: 1px solid %3; border-radius: 6px; margin-top: %4px;"
                          " padding: %5px %6px %6px %6px; }"
                          "QGroupBox::title { subcontrol-origin: margin; left: %6px; padding: 0 4px; }"
                          "QCheckBox, QRadioButton { min-height: %7px; spacing: %8px; background: transparent; }"
                          "QComboBox { min-height: %16px; padding: 0 %8px; background: %10; color: %17;"
                          " border: 2px solid %3; border-radius: 6px; }"
                          "QComboBox QAbstractItemView { background: %10; color: %17; }"
                          "QCheckBox::indicator, QRadioButton::indicator { width: %9px; height: %9px;"
                          " border: 2px solid %3; border-radius: 6px; background: %10; }"
                          "QRadioButton::indicator { border-radius: %11px; }"
                          "QCheckBox::indicator:checked, QRadioButton::indicator:checked { background: %12; }"
                          "QTableView, QTreeView, QListView { background: %1; alternate-background-color: %13;"
                          " color: %14; border: 2px solid %3; gridline-color: %13;"
                          " selection-background-color: %15; selection-color: %14; }")
               .arg(Hex(TColourRole::Surface))
               .arg(TKioskDialog::FrameWidth)
               .arg(Hex(TColourRole::Line))
               .arg(KioskLook::TextPx(look, KioskLook::TTextRole::Body) / 2 + 4)
               .arg(KioskLook::TextPx(look, KioskLook::TTextRole::Body) / 2 + KioskLook::SpaceXs)
               .arg(KioskLook::SpaceXs)
               .arg(look.minTouch)
               .arg(look.gap)
               .arg(box)
               .arg(Hex(TColourRole::KeyFace))
               .arg(box / 2 + 2)
               .arg(Hex(TColourRole::Primary), Hex(TColourRole::SurfaceAlt), Hex(TColourRole::Text),
                    Hex(TColourRole::Action))
               .arg(look.minKey - 4) // with its frame, the key size
               .arg(Hex(TColourRole::TextOnLight));
}

// Call it before the dialog is shown, because changing the window flags hides a visible window.
// The sizes in the sheet are those of the screen at this moment and do not follow a later move.
void ApplyTouchLook(QWidget *dialog)
{
    dialog->setWindowFlags(dialog->windowFlags() | Qt::FramelessWindowHint | Qt::Dialog);
    dialog->setStyleSheet(TouchStyleSheet(TouchLook(dialog)));
}

// The dialog must not have a layout yet. The caller adds its content to the returned one, below
// the title; the dialog owns both.
QVBoxLayout *TouchDialogLayout(QWidget *dialog, const QString &title)
{
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(KioskLook::SpaceM, KioskLook::SpaceM, KioskLook::SpaceM, KioskLook::SpaceM);
    layout->setSpacing(KioskLook::SpaceS);
    auto *label = new QLabel(title, dialog);
    label->setObjectName(QStringLiteral("lblKioskTitle"));
    layout->addWidget(label);
    return layout;
}

void CentreOnScreen(QWidget *dialog)
{
    TKioskDialog::Centre(dialog);
}

// Call it once, after the content is built: labels added later keep their link colour, and a
// second call would insert another title and another filter.
void DressAsKioskDialog(QWidget *dialog, const QString &title, double screenShare)
{
    ApplyTouchLook(dialog);
    // Only a box layout can take the title at its top; with another layout, or none, the title and
    // margins are left out and the rest still applies.
    if (auto *box = qobject_cast<QBoxLayout *>(dialog->layout())) {
        auto *label = new QLabel(title, dialog);
        label->setObjectName(QStringLiteral("lblKioskTitle"));
        box->insertWidget(0, label);
        const KioskLook::TScreenLook &look = TouchLook(dialog);
        box->setContentsMargins(look.pageMargin, look.gap, look.pageMargin, look.pageMargin);
        box->setSpacing(look.gap);
    }
    // Links in the price colour, which stands out on the surface (a style
    // sheet leaves them in the desktop's blue).
    for (QLabel *label : dialog->findChildren<QLabel *>())
        if (label->text().contains(QLatin1String("<a ")))
            label->setText(QString(label->text())
                               .replace(QLatin1String("<a "), QStringLiteral("<a style=\"color: %1\" ")
                                                                  .arg(Hex(KioskLook::TColourRole::Price))));
    // The size is set at show time, when the minimum size takes in the content and the style
    // sheet.
    dialog->installEventFilter(new TShowPlacer(dialog, screenShare));
}

} // namespace pelvaro
