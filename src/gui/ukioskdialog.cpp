/*
 * Builds the kiosk dialogs and makes standard Qt controls usable with a finger. A dialog takes one
 * style sheet, built for its screen when it is constructed, lays out title, body and button row,
 * centres itself when shown and passes the activation on when hidden. Independently of that, a
 * TTouchControls object filters the application's events while it lives: Polish adds size rules to
 * scroll bars, choice boxes and number boxes, while key and mouse presses on number boxes may be
 * handled before the box sees them. Both halves take colours and sizes from KioskLook, so they
 * agree for one screen.
 */
#include "ukioskdialog.h"

#include "gui/unumberbox.h"

#include "gui/ukeyboardfields.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QAbstractSpinBox>
#include <QDoubleSpinBox>
#include <QSpinBox>
#include <QLineEdit>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyleOptionSpinBox>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>

namespace pelvaro {

using KioskLook::TColourRole;
using KioskLook::TTextRole;

namespace {

// QColor::name() gives "#rrggbb", the form the style sheet rules take; an alpha value would not be
// carried over.
QString Hex(TColourRole role)
{
    return KioskLook::Colour(role).name();
}

// These words are the values of the "kioskRole" property: AddButton sets them and StyleSheet
// writes selectors for them, so both must go through this function. "neutral" has no selector of
// its own, and such a button keeps the plain QPushButton colours.
const char *RoleName(TColourRole role)
{
    switch (role) {
    case TColourRole::Primary: return "primary";
    case TColourRole::Danger: return "danger";
    case TColourRole::Action: return "action";
    default: return "neutral";
    }
}

// The widget's own screen counts first, then the primary one; a null widget is allowed. With no
// screen at all the look is chosen as for 1920 x 1080.
QSize ScreenSize(const QWidget *w)
{
    const QScreen *screen = w && w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->geometry().size() : QSize(1920, 1080);
}

} // namespace

// The order of the rules matters: where two selectors weigh the same, the later one wins. The
// order of the arg() calls matters as well, since each call fills the lowest numbered markers
// still left in the text.
QString TKioskDialog::StyleSheet(const KioskLook::TScreenLook &look)
{
    const int body = KioskLook::TextPx(look, TTextRole::Body);
    const int button = KioskLook::TextPx(look, TTextRole::Button);
    const int small = KioskLook::TextPx(look, TTextRole::Small);
    // The larger of the two limits wins: with a minTouch of 48 the buttons are 64 high, with 80
    // they are 80.
    const int touch = std::max(MinButtonHeight, look.minTouch);
    QString css;
    css += QStringLiteral("QWidget { color: %1; font-family: 'Liberation Sans'; font-size: %2px; }")
               .arg(Hex(TColourRole::Text)).arg(body);
    css += QStringLiteral("QLabel { background: transparent; }");
    css += QStringLiteral("QLabel#lblKioskTitle { background: %1; color: %2; font-weight: bold; font-size: %3px;"
                          " padding: %4px %5px; }")
               .arg(Hex(TColourRole::Background), Hex(TColourRole::Text))
               .arg(KioskLook::TextPx(look, TTextRole::Subheading))
               .arg(KioskLook::SpaceS)
               .arg(KioskLook::SpaceM);
    // The border has the colour of the background and is there from the start, so a press only
    // recolours it and the button keeps its size.
    css += QStringLiteral("QPushButton { min-height: %1px; min-width: %2px; padding: 0 %3px; border-radius: %4px;"
                          " font-weight: bold; font-size: %5px; color: %6; background: %7; border: 3px solid %7; }")
               .arg(touch)
               .arg(MinButtonWidth)
               .arg(KioskLook::ButtonPadding)
               .arg(KioskLook::ButtonRadius)
               .arg(button)
               .arg(Hex(TColourRole::Text), Hex(TColourRole::Neutral));
    // An attribute selector outweighs the plain QPushButton rule, so these colours replace the
    // neutral one for the three roles.
    for (TColourRole role : {TColourRole::Primary, TColourRole::Danger, TColourRole::Action})
        css += QStringLiteral("QPushButton[kioskRole=\"%1\"] { background: %2; border-color: %2; }")
                   .arg(QLatin1String(RoleName(role)), Hex(role));
    // A pseudo-state weighs as much as the kioskRole attribute, so this rule has to come after the
    // role rules; before them, the border of a coloured button would not change when pressed.
    css += QStringLiteral("QPushButton:pressed { border-color: %1; } QPushButton { outline: none; }").arg(Hex(TColourRole::Focus));
    css += QStringLiteral("QPushButton:disabled { color: %1; }").arg(Hex(TColourRole::TextMuted));
    // A line is a target too: with its frame as high as a button.
    css += QStringLiteral("QLineEdit { min-height: %1px; padding: 0 %2px; background: %3; color: %4;"
                          " border: 2px solid %5; border-radius: 6px; }")
               .arg(touch - 4)
               .arg(KioskLook::SpaceXs)
               .arg(Hex(TColourRole::KeyFace), Hex(TColourRole::TextOnLight), Hex(TColourRole::Line));
    css += QStringLiteral("QPlainTextEdit, QTextBrowser { background: %1; color: %2; border: 2px solid %3; }")
               .arg(Hex(TColourRole::KeyFace), Hex(TColourRole::TextOnLight), Hex(TColourRole::Line));
    // Choice and number boxes are light fields like the line edits, their
    // lists with rows a finger hits; folder trees, file lists and tables lie
    // on the surface with light text.
    css += QStringLiteral("QComboBox, QSpinBox { min-height: %1px; padding: 0 %2px; background: %3; color: %4;"
                          " border: 2px solid %5; border-radius: 6px; }"
                          "QComboBox QAbstractItemView { background: %3; color: %4; selection-background-color: %6;"
                          " selection-color: %7; }"
                          "QComboBox QAbstractItemView::item { min-height: %8px; }"
                          "QTreeView, QListView, QTableView { background: %9; alternate-background-color: %10;"
                          " color: %7; border: 2px solid %5; gridline-color: %10; selection-background-color: %6;"
                          " selection-color: %7; }")
               .arg(touch - 4) // with its frame, a target
               .arg(KioskLook::SpaceXs)
               .arg(Hex(TColourRole::KeyFace), Hex(TColourRole::TextOnLight), Hex(TColourRole::Line),
                    Hex(TColourRole::Action), Hex(TColourRole::Text))
               .arg(touch)
               .arg(Hex(TColourRole::Surface), Hex(TColourRole::SurfaceAlt));
    // A choice box's arrow button is a finger wide (the whole box opens its
    // list too). Only the width is set: with a frame or background of its own
    // the style would leave the arrow undrawn.
    css += QStringLiteral("QComboBox::drop-down { width: %1px; }").arg(look.minTouch);
    // A QTableWidget also matches the QTableView rule above, with equal weight, so this has to
    // follow it. The visible difference is the grid, drawn here in the line colour; text and
    // selection colours still come from the earlier rule.
    css += QStringLiteral("QTableWidget { background: %1; alternate-background-color: %2; border: 2px solid %3;"
                          " gridline-color: %3; }")
               .arg(Hex(TColourRole::Surface), Hex(TColourRole::SurfaceAlt), Hex(TColourRole::Line));
    css += QStringLiteral("QHeaderView::section { background: %1; color: %2; font-size: %3px; padding: 6px;"
                          " border: none; }")
               .arg(Hex(TColourRole::Background), Hex(TColourRole::TextMuted))
               .arg(small);
    css += KioskLook::ProgressStyleSheet(look);
    return css;
}

// The frameless hint leaves the edge to paintEvent and the title to a label. Widgets and layouts
// belong to the dialog through Qt's parent chain, so nothing here is deleted by hand.
TKioskDialog::TKioskDialog(QWidget *parent, const QString &title)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    // Tells Qt not to clear the background before painting. It holds only as long as paintEvent
    // fills the whole rectangle, which PaintKioskFrame does.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setStyleSheet(StyleSheet(Look()));
    auto *outer = new QVBoxLayout(this);
    // The margin equals the frame's width, so the title band and the body do not cover the painted
    // frame.
    outer->setContentsMargins(FrameWidth, FrameWidth, FrameWidth, FrameWidth);
    outer->setSpacing(0);
    m_title = new QLabel(title, this);
    // The name ties the label to the QLabel#lblKioskTitle rule in StyleSheet; changing one alone
    // loses the band's look.
    m_title->setObjectName(QStringLiteral("lblKioskTitle"));
    outer->addWidget(m_title);
    auto *inner = new QVBoxLayout;
    inner->setContentsMargins(KioskLook::SpaceM, KioskLook::SpaceM, KioskLook::SpaceM, KioskLook::SpaceM);
    inner->setSpacing(KioskLook::SpaceS);
    m_body = new QVBoxLayout;
    m_body->setSpacing(KioskLook::SpaceS);
    // Stretch 1 gives the body the spare height, so the button row stays at the bottom at its own
    // height.
    inner->addLayout(m_body, 1);
    m_buttons = new QHBoxLayout;
    m_buttons->setSpacing(KioskLook::SpaceS);
    // The stretch comes first and pushes the buttons added later to the right. It is also an item
    // of the row without a widget, which loops over the row have to expect.
    m_buttons->addStretch();
    inner->addLayout(m_buttons);
    outer->addLayout(inner, 1);
    setWindowTitle(title);
}

// Label and window title are changed together; Title() reads the label.
void TKioskDialog::SetTitle(const QString &title)
{
    m_title->setText(title);
    setWindowTitle(title);
}

QString TKioskDialog::Title() const
{
    return m_title->text();
}

QPushButton *TKioskDialog::AddButton(const QString &caption, TColourRole role, const QString &objectName)
{
    auto *button = new QPushButton(caption, this);
    button->setObjectName(objectName);
    // Set before the button is first shown, because a style sheet's attribute selector is not
    // evaluated again by itself when a property changes later.
    button->setProperty("kioskRole", QString::fromLatin1(RoleName(role)));
    // Push buttons in a QDialog are auto-default, so Enter in a text field could press one of
    // them; this turns that off.
    button->setAutoDefault(false);
    m_buttons->addWidget(button);
    return button;
}

// The first call creates the keyboard helper and registers the row's buttons; later calls only add
// fields to the same helper. Buttons therefore have to be added before the first call to be kept
// in sight.
TKeyboardFields *TKioskDialog::TypeOnScreen(const QList<QWidget *> &fields)
{
    if (!m_typing) {
        m_typing = new TKeyboardFields(this);
        // The row's leading stretch has no widget, hence the null check on each item.
        for (int i = 0; i < m_buttons->count(); ++i)
            if (QWidget *button = m_buttons->itemAt(i)->widget())
                m_typing->KeepInSight(button);
    }
    for (QWidget *field : fields)
        m_typing->AddField(field);
    return m_typing;
}

// Call it once the buttons and their captions are set: it measures what exists now. It looks at
// push buttons whose direct parent is the dialog, as AddButton makes them, and not at those nested
// in other widgets. With size hints of 200 and 260 wide, both get a minimum of 260.
void TKioskDialog::EvenButtonWidths()
{
    int widest = 0;
    const QList<QPushButton *> buttons = findChildren<QPushButton *>(QString(), Qt::FindDirectChildrenOnly);
    for (QPushButton *b : buttons)
        widest = std::max(widest, b->sizeHint().width());
    for (QPushButton *b : buttons)
        b->setMinimumWidth(widest);
}

// Looked up anew at each call, so the answer follows the screen the dialog is on at that moment.
const KioskLook::TScreenLook &TKioskDialog::Look() const
{
    return KioskLook::ForScreen(ScreenSize(this));
}

QFont TKioskDialog::LookFont(TTextRole role) const
{
    return KioskLook::Font(Look(), role);
}

// A hidden owner does not count: its place means nothing to the customer, so the screen's full
// geometry is used instead, as it is for a window without a parent.
QRect TKioskDialog::AreaFor(const QWidget *window)
{
    const QWidget *owner = window->parentWidget() ? window->parentWidget()->window() : nullptr;
    if (owner && owner->isVisible())
        return owner->frameGeometry();
    const QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect(0, 0, 1920, 1080);
}

void TKioskDialog::Centre(QWidget *window)
{
    const QRect area = AreaFor(window);
    // A window larger than the area is first cut down to it, so the offsets below cannot become
    // negative.
    const QSize size = window->size().boundedTo(area.size());
    if (size != window->size())
        window->resize(size);
    // The area's own origin is added because it need not be at 0,0. For an area at 100,50 of 1000
    // x 800 and a window of 600 x 400 the corner lands at 300,250.
    window->move(area.x() + (area.width() - size.width()) / 2, area.y() + (area.height() - size.height()) / 2);
}

void TKioskDialog::showEvent(QShowEvent *event)
{
    // QDialog's handler may place the dialog itself, so centring comes after it and has the last
    // word. By now Qt has also given the window its size, which the centre is worked out from.
    QDialog::showEvent(event);
    Centre(this);
}

void TKioskDialog::hideEvent(QHideEvent *event)
{
    QDialog::hideEvent(event);
    // A spontaneous hide comes from the window system, not from the program closing the dialog, so
    // the activation is left alone.
    if (event->spontaneous())
        return;
    // If another window is active already, it keeps the activation. The code goes on only when no
    // window is active or this dialog still is.
    QWidget *active = QApplication::activeWindow();
    if (active && active != this)
        return;
    // This dialog has left the modal stack already.
    QWidget *back = QApplication::activeModalWidget();
    // With no modal dialog left below, the top-level window of the parent is next; a dialog
    // without a parent then activates nothing.
    if (!back && parentWidget())
        back = parentWidget()->window();
    // A hidden window cannot take the focus, so it is skipped rather than activated.
    if (back && back != this && back->isVisible())
        back->activateWindow();
}

void TKioskDialog::paintEvent(QPaintEvent *)
{
    PaintKioskFrame(this);
}

TTouchControls::TTouchControls()
{
    // A filter on the application object sees the events of widgets in any window before they do,
    // so windows need no call of their own.
    qApp->installEventFilter(this);
}

TTouchControls::~TTouchControls()
{
    // qApp is null once the application object is gone, which may happen before this object is
    // destroyed.
    if (qApp)
        qApp->removeEventFilter(this);
}

QString TTouchControls::ScrollBarStyleSheet(const KioskLook::TScreenLook &look)
{
    // Drawn whole by these rules (a platform style sizes its arrows by its own
    // measure): a track on the raised surface, a handle in the line colour and
    // two arrow buttons a finger high at the ends.
    const int n = look.minTouch;
    // Arrow pictures from Qt's own resources; %1 takes the direction. They are named because
    // arrows of restyled buttons are not drawn by the platform style.
    const QString arrow = QStringLiteral(":/qt-project.org/styles/commonstyle/images/%1-32.png");
    QString css;
    // The margins at both ends leave room for the arrow buttons, which are placed there by
    // "subcontrol-origin: margin". With n = 48 the bar is 48 across and gives up 48 at each end.
    css += QStringLiteral("QScrollBar:vertical { background: %1; width: %2px; margin: %2px 0 %2px 0; border: none; }"
                          "QScrollBar:horizontal { background: %1; height: %2px; margin: 0 %2px 0 %2px; border: none; }")
               .arg(Hex(TColourRole::SurfaceAlt))
               .arg(n);
    // The 4px margin makes the handle look slimmer than the track: 40 of 48 across. The minimum
    // length keeps it easy to grab even in very long lists.
    css += QStringLiteral("QScrollBar::handle { background: %1; border-radius: 6px; margin: 4px; }"
                          "QScrollBar::handle:vertical { min-height: %2px; }"
                          "QScrollBar::handle:horizontal { min-width: %2px; }")
               .arg(Hex(TColourRole::Line))
               .arg(n);
    css += QStringLiteral("QScrollBar::add-line, QScrollBar::sub-line { background: %1; border: 1px solid %2;"
                          " subcontrol-origin: margin; }"
                          "QScrollBar::add-line:vertical { height: %3px; subcontrol-position: bottom; }"
                          "QScrollBar::sub-line:vertical { height: %3px; subcontrol-position: top; }"
                          "QScrollBar::add-line:horizontal { width: %3px; subcontrol-position: right; }"
                          "QScrollBar::sub-line:horizontal { width: %3px; subcontrol-position: left; }")
               .arg(Hex(TColourRole::KeyFace), Hex(TColourRole::Line))
               .arg(n);
    css += QStringLiteral("QScrollBar::up-arrow { image: url(%1); width: %5px; height: %5px; }"
                          "QScrollBar::down-arrow { image: url(%2); width: %5px; height: %5px; }"
                          "QScrollBar::left-arrow { image: url(%3); width: %5px; height: %5px; }"
                          "QScrollBar::right-arrow { image: url(%4); width: %5px; height: %5px; }")
               .arg(arrow.arg(QLatin1String("up")), arrow.arg(QLatin1String("down")), arrow.arg(QLatin1String("left")),
                    arrow.arg(QLatin1String("right")))
               .arg(n / 2);
    // The stretches between handle and arrows get no fill, so the track's colour shows through.
    css += QStringLiteral("QScrollBar::add-page, QScrollBar::sub-page { background: none; }");
    return css;
}

// Dress recognises a choice box that has this rule by the text "QAbstractItemView::item"; keep the
// two in step.
QString TTouchControls::ChoiceListStyleSheet(const KioskLook::TScreenLook &look)
{
    return QStringLiteral("QComboBox QAbstractItemView::item { min-height: %1px; }").arg(look.minTouch);
}

QString TTouchControls::SpinBoxStyleSheet(const KioskLook::TScreenLook &look)
{
    // The box a target high; its arrows at its ends, each a finger wide, and
    // the number between them. The arrows stand on the box's frame, so the box
    // pads only its number: the arrows' room is taken from the number's once.
    const int n = look.minTouch;
    const QString arrow = QStringLiteral(":/qt-project.org/styles/commonstyle/images/%1-32.png");
    // With n = 48 an arrow button is 46 plus a 1px border on each side, so 48 in all. The text
    // "-button" in these selectors is what Dress looks for to see that a box already has arrow
    // rules.
    return QStringLiteral("QAbstractSpinBox { min-height: %1px; padding: 0 %2px; }"
                          "QAbstractSpinBox::up-button, QAbstractSpinBox::down-button { subcontrol-origin: border;"
                          " width: %3px; height: %3px; background: %4; border: 1px solid %5; }"
                          "QAbstractSpinBox::up-button { subcontrol-position: center right; }"
                          "QAbstractSpinBox::down-button { subcontrol-position: center left; }"
                          "QAbstractSpinBox::up-arrow { image: url(%6); width: %7px; height: %7px; }"
                          "QAbstractSpinBox::down-arrow { image: url(%8); width: %7px; height: %7px; }")
        .arg(n - 4)
        .arg(SpinBoxNumberPadding)
        .arg(n - 2) // with its frame a finger's size, within the box's height
        .arg(Hex(TColourRole::KeyFace), Hex(TColourRole::Line), arrow.arg(QLatin1String("up")))
        .arg(n / 2)
        .arg(arrow.arg(QLatin1String("down")));
}

int TTouchControls::SpinBoxMinimumWidth(const QAbstractSpinBox *box, const KioskLook::TScreenLook &look)
{
    // The longest number the box may show, and at least three digits.
    const QFontMetrics metrics = box->fontMetrics();
    // The floor for boxes with a short range such as 0 to 9.
    int number = metrics.horizontalAdvance(QStringLiteral("999"));
    // Both ends are measured, since the minimum can be the longer text: in a range of -1000 to 100
    // it is "-1000". Prefix and suffix count too, as they stand in the same line.
    if (const auto *spin = qobject_cast<const QSpinBox *>(box))
        for (const int value : {spin->minimum(), spin->maximum()})
            number = std::max(number, metrics.horizontalAdvance(spin->prefix() + spin->locale().toString(value)
                                                                + spin->suffix()));
    if (const auto *spin = qobject_cast<const QDoubleSpinBox *>(box))
        for (const double value : {spin->minimum(), spin->maximum()})
            number = std::max(number, metrics.horizontalAdvance(spin->prefix()
                                                                + spin->locale().toString(value, 'f', spin->decimals())
                                                                + spin->suffix()));
    // The line's own margins and caret, the padding and a frame on each side.
    constexpr int line = 2 * 2 + 2;
    constexpr int frame = 3;
    // Two arrows, the number, the line's 6 pixels, and padding and frame on both sides: with a
    // minTouch of 48 and a number 30 wide this is 96 + 30 + 6 + 14 = 146.
    return 2 * look.minTouch + number + line + 2 * (SpinBoxNumberPadding + frame);
}

// Works on one control and may be called again: the rules are appended only if the control's sheet
// does not show them yet. The event filter calls it on Polish.
void TTouchControls::Dress(QWidget *control)
{
    auto *box = qobject_cast<QComboBox *>(control);
    const bool bar = qobject_cast<QScrollBar *>(control) != nullptr;
    auto *spin = qobject_cast<QAbstractSpinBox *>(control);
    if (!bar && !box && !spin)
        return;
    // Only the sheet set on the control itself; rules inherited from a parent's sheet, like that
    // of a dialog, do not appear here.
    const QString own = control->styleSheet();
    const KioskLook::TScreenLook &look = KioskLook::ForScreen(ScreenSize(control));
    if (spin) {
        // A box without arrows (steps on buttons of its window) or with
        // arrows of its own keeps them.
        if (spin->buttonSymbols() != QAbstractSpinBox::NoButtons && !own.contains(QStringLiteral("-button"))) {
            control->setStyleSheet(own + SpinBoxStyleSheet(look));
            // The whole number between the arrows.
            spin->setMinimumWidth(std::max(spin->minimumWidth(), SpinBoxMinimumWidth(spin, look)));
        }
        // Typed with a finger: a tap chooses the whole number.
        if (!spin->isReadOnly())
            TNumberBox::Attach(spin);
        return;
    }
    // Each kind has its own marker text. Finding it means the control brought such rules along or
    // was dressed before, and either way it is left as it is.
    if (own.contains(bar ? QStringLiteral("QScrollBar") : QStringLiteral("QAbstractItemView::item")))
        return;
    // A drop-down drawn as a menu takes its rows' height from the platform
    // style alone: its rows become list rows, which take the rule's height.
    if (box && box->itemDelegate() && qstrcmp(box->itemDelegate()->metaObject()->className(), "QComboMenuDelegate") == 0)
        box->setItemDelegate(new QStyledItemDelegate(box));
    // The control's own rules stay and the touch rules follow them, so at equal weight the touch
    // size wins.
    control->setStyleSheet(own + (bar ? ScrollBarStyleSheet(look) : ChoiceListStyleSheet(look)));
}

// Asks the style where it draws the arrow instead of working it out, so the answer follows
// whatever style sheet the box has. An empty rectangle contains no point, so a box without arrows
// is never hit.
QRect TTouchControls::SpinBoxArrow(const QAbstractSpinBox *box, bool up)
{
    if (box->buttonSymbols() == QAbstractSpinBox::NoButtons)
        return {};
    QStyleOptionSpinBox option;
    option.initFrom(box);
    option.subControls = QStyle::SC_All;
    option.buttonSymbols = box->buttonSymbols();
    option.frame = box->hasFrame();
    // Both directions are marked as possible whatever the value is; only the place is wanted here,
    // not whether a step would change anything.
    option.stepEnabled = QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled;
    return box->style()->subControlRect(QStyle::CC_SpinBox, &option, up ? QStyle::SC_SpinBoxUp : QStyle::SC_SpinBoxDown,
                                        box);
}

// Works out the text the box would hold after the key and steps in only if that number is above
// the maximum; in other cases it returns false and the box handles the key itself. With a maximum
// of 50 and "12" in the box, a typed 5 would make 125, so the box is set to 50.
bool TTouchControls::TakeDigitBeyondLimit(QAbstractSpinBox *box, const QKeyEvent &key)
{
    // Only a single plain digit qualifies; with Ctrl or Alt held, a key is a shortcut and not
    // input.
    if (!box || box->isReadOnly() || !box->isEnabled() || key.text().size() != 1 || !key.text().at(0).isDigit()
        || (key.modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
        return false;
    auto *line = box->findChild<QLineEdit *>();
    if (!line)
        return false;
    // The text the box would hold with the digit in place.
    QString text = line->text();
    // A selection is replaced as in ordinary typing: with the 1 of "12" selected, a typed 9 gives
    // "92". Without one the digit goes in at the caret.
    const int start = line->hasSelectedText() ? line->selectionStart() : line->cursorPosition();
    const int length = line->hasSelectedText() ? int(line->selectedText().size()) : 0;
    text.replace(start, length, key.text());
    // Removes the box's prefix and suffix so that only the number is left to convert. It reads
    // text by reference, so it has to be called after the digit was put in.
    const auto stripped = [&text](const QString &prefix, const QString &suffix) {
        QString number = text;
        if (!prefix.isEmpty() && number.startsWith(prefix))
            number.remove(0, prefix.size());
        if (!suffix.isEmpty() && number.endsWith(suffix))
            number.chop(suffix.size());
        return number.trimmed();
    };
    bool ok = false;
    if (auto *spin = qobject_cast<QSpinBox *>(box)) {
        const QString number = stripped(spin->prefix(), spin->suffix());
        // Converted as 64 bits, so a number too large for the box's int can still be compared with
        // its maximum.
        const qlonglong value = number.toLongLong(&ok);
        // A number with a minus is left to the box, as it may still be on its way into the range:
        // in a range of -50 to -10, "-5" is above the maximum but can become "-50".
        if (!ok || value <= spin->maximum() || (spin->minimum() < 0 && number.startsWith(u'-')))
            return false;
        spin->setValue(spin->maximum());
    } else if (auto *real = qobject_cast<QDoubleSpinBox *>(box)) {
        // Read with the box's own locale, so that a decimal comma is understood where the box
        // shows one.
        const double value = real->locale().toDouble(stripped(real->prefix(), real->suffix()), &ok);
        if (!ok || value <= real->maximum())
            return false;
        real->setValue(real->maximum());
    } else {
        // Other kinds of spin box, such as date and time fields, have no such number to limit.
        return false;
    }
    // the limit shown, further digits keep it
    line->deselect();
    line->end(false);
    return true;
}

// Returning true ends the event here and its receiver never gets it; false lets it pass on as
// usual.
bool TTouchControls::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
        // Keys typed into the number arrive at the box itself, because its inner line hands its
        // focus over to the box.
        if (auto *spin = qobject_cast<QAbstractSpinBox *>(watched))
            if (TakeDigitBeyondLimit(spin, *static_cast<QKeyEvent *>(event)))
                return true;
        break;
    // Sent once the widget is fully constructed and before it is first shown, so its real class
    // can be told and the size rules are in place for the first display. The event still goes on
    // to the widget.
    case QEvent::Polish:
        if (watched->isWidgetType())
            Dress(static_cast<QWidget *>(watched));
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        // A press on an arrow steps once here; the box never sees it, so it
        // starts no repeat (a second tap soon after, a double click, steps again).
        auto *spin = qobject_cast<QAbstractSpinBox *>(watched);
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (!spin || mouse->button() != Qt::LeftButton || !spin->isEnabled() || spin->isReadOnly())
            break;
        if (spin->buttonSymbols() == QAbstractSpinBox::NoButtons)
            break;
        // The position is relative to the watched box, the same coordinates SpinBoxArrow returns.
        const QPoint at = mouse->position().toPoint();
        const bool up = SpinBoxArrow(spin, true).contains(at);
        if (!up && !SpinBoxArrow(spin, false).contains(at))
            break;
        // stepBy keeps to the box's range, so no limit is checked here.
        spin->stepBy(up ? 1 : -1);
        m_steppedBox = spin;
        return true;
    }
    case QEvent::MouseButtonRelease:
        // The box never saw the press, so the release that belongs to it is held back as well. The
        // pointer is only compared, and cleared so that later releases pass.
        if (watched == m_steppedBox) {
            m_steppedBox = nullptr;
            return true;
        }
        break;
    default:
        break;
    }
    return false;
}

void PaintKioskFrame(QWidget *window)
{
    QPainter p(window);
    // Covers the whole rectangle, as a window with WA_OpaquePaintEvent needs.
    p.fillRect(window->rect(), KioskLook::Colour(TColourRole::Surface));
    QPen pen(KioskLook::Colour(TColourRole::Line));
    const int w = TKioskDialog::FrameWidth;
    pen.setWidth(w);
    // Keeps the corners of the frame square.
    pen.setJoinStyle(Qt::MiterJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // A pen draws centred on its line, so the rectangle moves inwards to keep the whole frame
    // inside the window. With w = 3 and a window 100 wide, the lines run at 1 and 98 and cover 0
    // to 2 and 97 to 99.
    p.drawRect(window->rect().adjusted(w / 2, w / 2, -(w + 1) / 2, -(w + 1) / 2));
}

} // namespace pelvaro
