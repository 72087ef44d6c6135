#include "ukeyboardfields.h"

#include "gui/ufrmvirtualkeyboard.h"
#include "gui/ukioskdialog.h"
#include "gui/unumberbox.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTabBar>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <limits>

namespace pelvaro {

namespace {

long long Covered(const QRect &a, const QRect &b)
{
    const QRect common = a.intersected(b);
    return common.isEmpty() ? 0 : static_cast<long long>(common.width()) * common.height();
}

QRect GlobalRect(const QWidget *widget)
{
    return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
}

} // namespace

TKeyboardFields::TKeyboardFields(QWidget *window) : QObject(window), m_window(window)
{
    window->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) { FocusChanged(now); });
}

TKeyboardFields::~TKeyboardFields()
{
    delete m_keyboard.data();
}

TFrmVirtualKeyboard *TKeyboardFields::Keyboard() const
{
    return m_keyboard.data();
}

void TKeyboardFields::AddField(QWidget *field, QWidget *shown)
{
    // Editors a view made and dropped again leave no entries behind.
    std::erase_if(m_fields, [](const TField &f) { return !f.field; });
    m_fields.push_back({field, shown ? shown : field});
    // A number box typed on the keyboard takes what is typed wherever the finger lands.
    if (qobject_cast<QAbstractSpinBox *>(field))
        TNumberBox::Attach(field);
    // Taps land on the field's inner widgets (an editor's viewport, a spin
    // box's line edit).
    field->installEventFilter(this);
    for (QWidget *inner : field->findChildren<QWidget *>())
        inner->installEventFilter(this);
}

void TKeyboardFields::KeepFree(QWidget *widget)
{
    m_keepFree << widget;
}

void TKeyboardFields::KeepInSight(QWidget *widget)
{
    m_keepInSight << widget;
}

const TKeyboardFields::TField *TKeyboardFields::FindField(const QWidget *widget) const
{
    for (const TField &f : m_fields)
        if (f.field && (f.field == widget || f.field->isAncestorOf(widget)))
            return &f;
    return nullptr;
}

TKeyboardFields::TArrangement TKeyboardFields::Arrange(const QRect &area, const QSize &keys, const QRect &window,
                                                      const QRect &field, const QList<QRect> &mustShow,
                                                      const QList<QRect> &keepFree, int margin)
{
    const int left = area.left() + margin;
    const int right = area.right() + 1 - margin - keys.width();
    const int centre = area.left() + (area.width() - keys.width()) / 2;
    const int bottom = area.bottom() + 1 - margin - keys.height();
    const int top = area.top() + margin;
    QList<QPoint> places;
    for (int y : {bottom, top})
        for (int x : {centre, right, left})
            places << QPoint(x, y);
    // Next to the field, then in the bands between the controls that should
    // stay in sight (below or above each).
    QList<int> rows{field.bottom() + 1 + margin, field.top() - margin - keys.height()};
    for (const QList<QRect> *rects : {&mustShow, &keepFree})
        for (const QRect &r : *rects)
            rows << r.bottom() + 1 + margin << r.top() - margin - keys.height();
    for (int y : rows)
        if (y >= area.top() && y + keys.height() <= area.bottom() + 1)
            for (int x : {centre, right, left})
                places << QPoint(x, y);
    // A window moves only within the area; one larger than the area stays.
    const auto clampShift = [&](QPoint shift) {
        const auto axis = [](int shift, int low, int high, int areaLow, int areaHigh) {
            if (high - low > areaHigh - areaLow)
                return 0;
            return std::clamp(shift, areaLow - low, areaHigh - high);
        };
        return QPoint(axis(shift.x(), window.left(), window.right(), area.left(), area.right()),
                      axis(shift.y(), window.top(), window.bottom(), area.top(), area.bottom()));
    };
    struct TCost
    {
        long long field, must, others;
        int moved;
        auto operator<=>(const TCost &) const = default;
    };
    TArrangement best{places.first(), {}};
    TCost bestCost{std::numeric_limits<long long>::max(), 0, 0, 0};
    for (const QPoint &at : places) {
        const QRect rect(at, keys);
        // Staying, or moving the window clear of the keyboard: above, below,
        // left or right of it.
        const QList<QPoint> shifts{{0, 0},
                                   clampShift({0, rect.top() - margin - 1 - window.bottom()}),
                                   clampShift({0, rect.bottom() + 1 + margin - window.top()}),
                                   clampShift({rect.left() - margin - 1 - window.right(), 0}),
                                   clampShift({rect.right() + 1 + margin - window.left(), 0})};
        for (const QPoint &shift : shifts) {
            TCost cost{Covered(rect, field.translated(shift)), 0, 0, shift.manhattanLength()};
            for (const QRect &r : mustShow)
                cost.must += Covered(rect, r.translated(shift));
            for (const QRect &r : keepFree)
                cost.others += Covered(rect, r.translated(shift));
            if (cost < bestCost) {
                bestCost = cost;
                best = {at, shift};
            }
        }
    }
    return best;
}

void TKeyboardFields::Show(QWidget *field)
{
    const TField *entry = FindField(field);
    if (!entry || !m_window || !m_window->isVisible())
        return;
    if (!m_keyboard)
        m_keyboard = new TFrmVirtualKeyboard(nullptr);
    const QWidget *shown = entry->shown ? entry->shown.data() : field;
    // The window's title and tabs stay in sight; its buttons, its other
    // fields and the controls in the field's row should.
    QList<QRect> mustShow, keepFree;
    for (QLabel *title : m_window->findChildren<QLabel *>(QStringLiteral("lblKioskTitle")))
        if (title->isVisible())
            mustShow << GlobalRect(title);
    for (QTabBar *tabs : m_window->findChildren<QTabBar *>())
        if (tabs->isVisible())
            mustShow << GlobalRect(tabs);
    for (const QPointer<QWidget> &w : m_keepInSight)
        if (w && w->isVisible() && w != shown && !w->isAncestorOf(shown))
            mustShow << GlobalRect(w);
    for (const QPointer<QWidget> &w : m_keepFree)
        if (w && w->isVisible())
            keepFree << GlobalRect(w);
    const QRect fieldRect = GlobalRect(shown);
    for (const TField &f : m_fields)
        if (f.field && f.field->isVisible() && f.field != entry->field)
            keepFree << GlobalRect(f.shown ? f.shown.data() : f.field.data());
    for (QWidget *w : m_window->findChildren<QWidget *>()) {
        if (!w->isVisible() || w == shown || shown->isAncestorOf(w)
            || !(qobject_cast<QComboBox *>(w) || qobject_cast<QLineEdit *>(w) || qobject_cast<QAbstractSpinBox *>(w)))
            continue;
        const QRect r = GlobalRect(w);
        if (r.top() <= fieldRect.bottom() && r.bottom() >= fieldRect.top())
            keepFree << r;
    }
    // Arranged from where the window stood before the keyboard moved it; a
    // window already in the right place stays.
    const QPoint back = -m_windowShift;
    for (QRect &r : mustShow)
        r.translate(back);
    for (QRect &r : keepFree)
        r.translate(back);
    const QRect area = TKioskDialog::AreaFor(m_window);
    const TArrangement place = Arrange(area, m_keyboard->size(), m_window->frameGeometry().translated(back),
                                       fieldRect.translated(back), mustShow, keepFree, 8);
    if (place.windowShift != m_windowShift) {
        m_window->move(m_window->pos() + place.windowShift - m_windowShift);
        m_windowShift = place.windowShift;
    }
    m_keyboard->move(place.keys);
    m_keyboard->show();
    // Without a window manager nobody else keeps it above the window.
    m_keyboard->KeepOnTop();
}

void TKeyboardFields::Hide()
{
    // The window keeps its place: a tap that put the keyboard away lands
    // where the finger saw its target.
    if (m_keyboard)
        m_keyboard->hide();
}

void TKeyboardFields::FocusChanged(QWidget *now)
{
    if (now && m_window && now->window() == m_window && !FindField(now) && HideOnOtherFocus)
        Hide();
}

bool TKeyboardFields::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window) {
        if (event->type() == QEvent::Hide) {
            Hide();
            // A window shown again takes its own place.
            m_windowShift = {};
        } else if (event->type() == QEvent::Show) {
            // A field that has the focus as the window comes up brings the
            // keyboard, once the window stands where it shows.
            QTimer::singleShot(0, this, [this] {
                if (!m_window || !m_window->isVisible())
                    return;
                if (QWidget *focus = m_window->focusWidget(); focus && FindField(focus))
                    Show(focus);
            });
        }
        return false;
    }
    const TField *entry = FindField(qobject_cast<QWidget *>(watched));
    if (!entry)
        return false;
    // Enter on a line or a number box finishes it (whatever it holds): the
    // keyboard goes and shows what it covered. A digit beyond a number box's
    // limit makes its number the limit.
    if (event->type() == QEvent::KeyPress && watched == entry->field
        && (qobject_cast<QLineEdit *>(watched) || qobject_cast<QAbstractSpinBox *>(watched))) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            Hide();
        else if (auto *numberBox = qobject_cast<QAbstractSpinBox *>(watched))
            return TTouchControls::TakeDigitBeyondLimit(numberBox, *key);
        return false;
    }
    // A tap on a field that has the focus already brings the keyboard back;
    // the focus coming to a field brings it too.
    const bool tapped = event->type() == QEvent::MouseButtonPress || event->type() == QEvent::TouchBegin;
    // A number box's arrows step its number: a tap on one brings no keyboard
    // (nor does the focus such a tap gives the box, below).
    auto *numberBox = qobject_cast<QAbstractSpinBox *>(entry->field.data());
    if (tapped && numberBox && watched == numberBox && event->type() == QEvent::MouseButtonPress) {
        const QPoint at = static_cast<QMouseEvent *>(event)->position().toPoint();
        if (TTouchControls::SpinBoxArrow(numberBox, true).contains(at)
            || TTouchControls::SpinBoxArrow(numberBox, false).contains(at))
            return false;
    }
    // (The window's coming back to the front, as when the keyboard goes,
    // brings it no more.)
    // (A spin box hands its focus on to its line.)
    // A tap on a window that was not the active one gives the field the focus
    // only as the window comes to the front (a focus the keyboard otherwise
    // leaves alone): the field that has the window's focus after the tap brings it.
    if (tapped && !entry->field->hasFocus()) {
        QPointer<QWidget> target = entry->field;
        QTimer::singleShot(0, this, [this, target] {
            if (target && target->isEnabled() && target->isVisible() && target->window()->focusWidget()
                && (target->window()->focusWidget() == target || target->isAncestorOf(target->window()->focusWidget())))
                Show(target);
        });
    }
    const bool focused = event->type() == QEvent::FocusIn
                         && (watched == entry->field || watched == entry->field->focusProxy())
                         && static_cast<QFocusEvent *>(event)->reason() != Qt::ActiveWindowFocusReason
                         && static_cast<QFocusEvent *>(event)->reason() != Qt::PopupFocusReason
                         // A number box tapped: the tap decides, on its number or on an arrow.
                         && !(numberBox && static_cast<QFocusEvent *>(event)->reason() == Qt::MouseFocusReason);
    if ((tapped && entry->field->hasFocus()) || focused)
        Show(entry->field);
    return false;
}

} // namespace pelvaro
