/*
 * Paints an on-screen keyboard and turns mouse clicks on it into key events for the widget being
 * typed into. A static table maps a grid of cells to keys; CellAt turns a point into a cell, and
 * painting, hovering and clicking look the key up through Key and CellInKey. A press and release
 * over one key reach NumpadClick, which keeps the latched modifier and sends through SendKey or
 * PostChar to PostKey. The window takes no focus itself, so it remembers the last focused widget
 * as its target. An application-wide event filter keeps it above other windows.
 */
#include "ufrmvirtualkeyboard.h"

#include "gui/skin/ukiosklook.h"

#include "system/ulogfile.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <array>

namespace pelvaro {

namespace {

using Row = std::array<TKeyData, TFrmVirtualKeyboard::ColCount>;

// A character key. A null altGr means the key has no third character, and Alt Gr then types
// nothing on it.
TKeyData ch(QChar normal, QChar shifted, QChar altGr = QChar())
{
    TKeyData k;
    k.caption = QString(normal);
    k.normal = normal;
    k.shifted = shifted;
    k.altGr = altGr;
    return k;
}

// The corner cells are inclusive, so Del from column 13 to 14 covers two cells. normal is not set,
// and paintEvent relies on that to keep the caption unchanged under Shift.
TKeyData vk(const QString &caption, quint16 code, int c0, int r0, int c1, int r1)
{
    TKeyData k;
    k.caption = caption;
    k.virtualKey = code;
    k.span = (c0 != c1 || r0 != r1);
    k.firstCol = c0;
    k.firstRow = r0;
    k.lastCol = c1;
    k.lastRow = r1;
    return k;
}

// Fills the table row by row. A key over several cells is stored in each of them with the same
// corners, so that a lookup from any of its cells finds the whole key.
std::array<Row, TFrmVirtualKeyboard::RowCount> buildLayout()
{
    using K = TFrmVirtualKeyboard;
    std::array<Row, K::RowCount> t{};
    const QChar euro(0x20AC);
    // Row 0
    const char16_t *n0 = u"^1234567890\u00DF\u00B4";
    const char16_t *s0 = u"\u00B0!\"\u00A7$%&/()=?`";
    // Both strings run in step with the columns: index 11 is the sharp s with the question mark as
    // its shifted sign, and it gets the backslash for Alt Gr next.
    for (int c = 0; c < 13; ++c)
        t[0][c] = ch(QChar(n0[c]), QChar(s0[c]));
    t[0][11].altGr = QChar(u'\\');
    const TKeyData del = vk(QStringLiteral("Del"), K::VK_BACK, 13, 0, 14, 0);
    t[0][13] = del;
    t[0][14] = del;
    // Row 1
    const TKeyData tab = vk(QStringLiteral("Tab"), K::VK_TAB, 0, 1, 1, 1);
    t[1][0] = tab;
    t[1][1] = tab;
    const char16_t *n1 = u"qwertzuiop\u00FC+";
    const char16_t *s1 = u"QWERTZUIOP\u00DC*";
    // Tab takes the first two columns, so the character at index c lands in column c + 2: e has
    // index 2 and sits in column 4, where the euro sign is added.
    for (int c = 0; c < 12; ++c)
        t[1][c + 2] = ch(QChar(n1[c]), QChar(s1[c]));
    t[1][2].altGr = QChar(u'@');
    t[1][4].altGr = euro;
    const TKeyData enter = vk(QStringLiteral("Enter"), K::VK_RETURN, 14, 1, 14, 2);
    t[1][14] = enter;
    // Row 2
    const TKeyData caps = vk(QStringLiteral("Umsch."), K::VK_CAPITAL, 0, 2, 1, 2);
    t[2][0] = caps;
    t[2][1] = caps;
    const char16_t *n2 = u"asdfghjkl\u00F6\u00E4#";
    const char16_t *s2 = u"ASDFGHJKL\u00D6\u00C4'";
    for (int c = 0; c < 12; ++c)
        t[2][c + 2] = ch(QChar(n2[c]), QChar(s2[c]));
    t[2][14] = enter;
    // Row 3
    const TKeyData shiftL = vk(QStringLiteral("Shift"), K::VK_SHIFT, 0, 3, 1, 3);
    t[3][0] = shiftL;
    t[3][1] = shiftL;
    const char16_t *n3 = u"<yxcvbnm,.-";
    const char16_t *s3 = u">YXCVBNM;:_";
    for (int c = 0; c < 11; ++c)
        t[3][c + 2] = ch(QChar(n3[c]), QChar(s3[c]));
    t[3][2].altGr = QChar(u'|');
    const TKeyData shiftR = vk(QStringLiteral("Shift"), K::VK_SHIFT, 13, 3, 14, 3);
    t[3][13] = shiftR;
    t[3][14] = shiftR;
    // Row 4
    const TKeyData ctrl = vk(QStringLiteral("Strg"), K::VK_CONTROL, 0, 4, 1, 4);
    t[4][0] = ctrl;
    t[4][1] = ctrl;
    t[4][2] = vk(QStringLiteral("Alt"), K::VK_ALT, 2, 4, 2, 4);
    // The caption is empty, so paintEvent goes by the virtual key when it decides whether this
    // cell holds a key.
    const TKeyData space = vk(QString(), K::VK_SPACE, 3, 4, 9, 4);
    for (int c = 3; c <= 9; ++c)
        t[4][c] = space;
    const TKeyData altgr = vk(QStringLiteral("Alt Gr"), K::VK_RMENU, 10, 4, 11, 4);
    t[4][10] = altgr;
    t[4][11] = altgr;
    // columns 12-14 of row 4 stay empty
    return t;
}

const std::array<Row, TFrmVirtualKeyboard::RowCount> &keyTable()
{
    // Built on the first call and kept to the program's end, so the references Key returns stay
    // valid.
    static const auto table = buildLayout();
    return table;
}

// Ctrl and Alt are left out: NumpadClick sends them as ordinary keys and does not latch them.
bool isModifierKey(quint16 v)
{
    return v == TFrmVirtualKeyboard::VK_SHIFT || v == TFrmVirtualKeyboard::VK_CAPITAL
        || v == TFrmVirtualKeyboard::VK_RMENU;
}

// The Qt key of a virtual key of the layout.
int qtKeyOf(quint16 v)
{
    switch (v) {
    case TFrmVirtualKeyboard::VK_BACK: return Qt::Key_Backspace;
    case TFrmVirtualKeyboard::VK_TAB: return Qt::Key_Tab;
    case TFrmVirtualKeyboard::VK_RETURN: return Qt::Key_Return;
    case TFrmVirtualKeyboard::VK_SHIFT: return Qt::Key_Shift;
    case TFrmVirtualKeyboard::VK_CONTROL: return Qt::Key_Control;
    case TFrmVirtualKeyboard::VK_CAPITAL: return Qt::Key_CapsLock;
    case TFrmVirtualKeyboard::VK_SPACE: return Qt::Key_Space;
    case TFrmVirtualKeyboard::VK_RMENU: return Qt::Key_AltGr;
    case TFrmVirtualKeyboard::VK_ALT: return Qt::Key_Alt;
    default: return 0;
    }
}

} // namespace

// The arguments are column first, while the table is indexed by row first. Outside the grid the
// result is an empty key, so callers still get a valid reference.
const TKeyData &TFrmVirtualKeyboard::Key(int col, int row)
{
    static const TKeyData none;
    if (col < 0 || row < 0 || col >= ColCount || row >= RowCount)
        return none;
    return keyTable()[row][col];
}

// Tells whether two cells belong to one key. Cells (14,2) and (14,1) do, as Enter spans both rows;
// (13,1) and (14,1) do not. A cell of -1 matches nothing, so a missing hover or press compares
// false.
bool TFrmVirtualKeyboard::CellInKey(int col, int row, int keyCol, int keyRow)
{
    if (col < 0 || row < 0 || keyCol < 0 || keyRow < 0 || col >= ColCount || row >= RowCount
        || keyCol >= ColCount || keyRow >= RowCount)
        return false;
    if (col == keyCol && row == keyRow)
        return true;
    const TKeyData &k = Key(keyCol, keyRow);
    return k.span && col >= k.firstCol && col <= k.lastCol && row >= k.firstRow && row <= k.lastRow;
}

TFrmVirtualKeyboard::TFrmVirtualKeyboard(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus)
{
    setObjectName(QStringLiteral("FrmVirtualKeyboard"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(true);
    if (QScreen *screen = QGuiApplication::primaryScreen())
        m_cellSize = CellSizeFor(screen->size());
    setFixedSize(WindowSize());
    m_timer = new QTimer(this);
    m_timer->setInterval(100);
    connect(m_timer, &QTimer::timeout, this, &TFrmVirtualKeyboard::TimerTimer);
    connect(qApp, &QApplication::focusChanged, this, &TFrmVirtualKeyboard::FocusChanged);
    // Installed on the application, so eventFilter sees the show, hide and stacking events of the
    // program's other windows too.
    qApp->installEventFilter(this);
    // focusChanged reports later changes alone, so the widget that already has the focus is taken
    // here.
    m_target = QApplication::focusWidget();
    FormCreate();
}

TFrmVirtualKeyboard::~TFrmVirtualKeyboard() = default;

void TFrmVirtualKeyboard::FormCreate()
{
    m_hovered = {-1, -1};
    m_latched = {-1, -1};
    PlaceTopRight(0);
}

void TFrmVirtualKeyboard::PlaceTopRight(int top)
{
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect work = screen->availableGeometry();
        // QRect::right() is the last column inside: with a 1920 wide area at 0 and a 900 wide
        // keyboard, x is 1919 + 1 - 900 = 1020. A negative top counts as 0.
        move(work.right() + 1 - width(), work.top() + std::max(0, top));
    }
}

QRect TFrmVirtualKeyboard::CellRect(int col, int row) const
{
    // With 50 pixel cells the pitch is 51, so cell (2,1) starts at x = 103 and y = 52.
    return QRect(1 + col * (m_cellSize + 1), 1 + row * (m_cellSize + 1), m_cellSize, m_cellSize);
}

QPoint TFrmVirtualKeyboard::CellAt(const QPoint &pos) const
{
    // Cells are CellSize wide with a 1 px line after each. A point on the line
    // between two cells of one key (a wide key such as "Umsch." or the space
    // bar, or "Enter" over two rows) belongs to that key: the whole key answers.
    const int pitch = m_cellSize + 1;
    // Splits one coordinate into a cell and a flag for the line after it. With 50 pixel cells, 50
    // is the last pixel of cell 0, 51 is its line and 52 begins cell 1; 0 is the outer border and
    // lies in no cell.
    const auto axis = [pitch](int v, int count, int *cell, bool *onLine) {
        if (v < 1 || v >= 1 + count * pitch)
            return false;
        *cell = (v - 1) / pitch;
        *onLine = (v - 1) % pitch == pitch - 1;
        return true;
    };
    int c = 0, r = 0;
    bool lineC = false, lineR = false;
    if (!axis(pos.x(), ColCount, &c, &lineC) || !axis(pos.y(), RowCount, &r, &lineR))
        return {-1, -1};
    if (lineC && (c + 1 >= ColCount || !CellInKey(c + 1, r, c, r)))
        return {-1, -1};
    if (lineR && (r + 1 >= RowCount || !CellInKey(c, r + 1, c, r)))
        return {-1, -1};
    if (lineC && lineR && !CellInKey(c + 1, r + 1, c, r))
        return {-1, -1};
    return {c, r};
}

void TFrmVirtualKeyboard::RepaintKey(const QPoint &cell)
{
    if (cell.x() < 0)
        return;
    const TKeyData &k = Key(cell.x(), cell.y());
    if (k.span)
        update(CellRect(k.firstCol, k.firstRow).united(CellRect(k.lastCol, k.lastRow)).adjusted(-1, -1, 1, 1));
    else
        update(CellRect(cell.x(), cell.y()).adjusted(-1, -1, 1, 1));
}

void TFrmVirtualKeyboard::SetHovered(const QPoint &cell)
{
    // Moving within one key changes nothing, which avoids repainting it at each step. A cell of -1
    // is in no key, so leaving falls through and clears the hover.
    if (m_hovered.x() >= 0 && CellInKey(cell.x(), cell.y(), m_hovered.x(), m_hovered.y()))
        return;
    RepaintKey(m_hovered);
    m_hovered = cell;
    RepaintKey(m_hovered);
}

void TFrmVirtualKeyboard::TimerTimer()
{
    // The timer keeps running after a hide, so this check is what ends the polling work then.
    if (!isVisible())
        return;
    SetHovered(CellAt(mapFromGlobal(QCursor::pos())));
}

void TFrmVirtualKeyboard::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_pressed = true;
    m_pressedCell = CellAt(event->position().toPoint());
    SetHovered(m_pressedCell);
}

void TFrmVirtualKeyboard::mouseMoveEvent(QMouseEvent *event)
{
    SetHovered(CellAt(event->position().toPoint()));
}

void TFrmVirtualKeyboard::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_pressed)
        return;
    m_pressed = false;
    const QPoint cell = CellAt(event->position().toPoint());
    // Must precede NumpadClick, which takes its key from m_hovered and not from the event.
    SetHovered(cell);
    // A key is typed when the press is lifted over the key it went down on.
    if (cell.x() >= 0 && CellInKey(cell.x(), cell.y(), m_pressedCell.x(), m_pressedCell.y()))
        NumpadClick();
    m_pressedCell = {-1, -1};
}

void TFrmVirtualKeyboard::leaveEvent(QEvent *)
{
    SetHovered({-1, -1});
}

void TFrmVirtualKeyboard::NumpadClick()
{
    if (m_hovered.x() < 0)
        return;
    const TKeyData &k = Key(m_hovered.x(), m_hovered.y());
    // One modifier is held at a time, and a new one replaces the old. Umsch. pressed again
    // releases itself; Shift and Alt Gr pressed again stay latched until another key is used.
    if (isModifierKey(k.virtualKey)) {
        if (k.virtualKey == VK_CAPITAL && m_latched.x() >= 0
            && CellInKey(m_hovered.x(), m_hovered.y(), m_latched.x(), m_latched.y())) {
            m_modifierState = 0;
            m_latched = {-1, -1};
        } else {
            m_latched = m_hovered;
            m_modifierState = k.virtualKey;
        }
        update();
    }
    if (k.virtualKey != 0) {
        SendKey(k.virtualKey, 0, false);
    } else if (!k.normal.isNull()) {
        QChar c = k.normal;
        if (m_modifierState == VK_SHIFT || m_modifierState == VK_CAPITAL)
            c = k.shifted;
        else if (m_modifierState == VK_RMENU)
            c = k.altGr;
        // Null when Alt Gr is latched and the key has no third character: nothing is posted.
        if (!c.isNull())
            PostChar(c);
    }
    // Shift and Alt Gr last for one key: Shift, a, a types Aa, while Umsch., a, a types AA. Space
    // or Enter uses them up as well.
    if (m_latched.x() >= 0 && !isModifierKey(k.virtualKey) && m_modifierState != VK_CAPITAL) {
        m_modifierState = 0;
        m_latched = {-1, -1};
        update();
    }
}

QWidget *TFrmVirtualKeyboard::Target() const
{
    // The live focus comes first; the remembered widget serves when nothing, or the keyboard
    // itself, has it.
    QWidget *focus = QApplication::focusWidget();
    if (focus && focus->window() != this)
        return focus;
    return m_target.data();
}

void TFrmVirtualKeyboard::FocusChanged(QWidget *, QWidget *now)
{
    // A change to no focus is ignored, so the last widget stays the target while the program has
    // no focus.
    if (now && now->window() != this)
        m_target = now;
}

void TFrmVirtualKeyboard::PostKey(int qtKey, Qt::KeyboardModifiers mods, const QString &text)
{
    QWidget *target = Target();
    if (!target) {
        LogDebug(QStringLiteral("TFrmVirtualKeyboard: no focused control for the key"));
        return;
    }
    // Posted, not sent: the target handles the key after the mouse handling here has returned, and
    // the event queue owns and deletes the events.
    QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, qtKey, mods, text));
    QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyRelease, qtKey, mods, text));
}

void TFrmVirtualKeyboard::PostChar(QChar c)
{
    // Qt numbers Latin letters by their capital: a (0x61) gives 0x41, which is Qt::Key_A. The text
    // keeps the real case. Shift is reported for capitals, not for shifted signs such as !.
    const int key = c.isLetter() ? c.toUpper().unicode() : c.unicode();
    PostKey(key, c.isUpper() ? Qt::ShiftModifier : Qt::NoModifier, QString(c));
}

void TFrmVirtualKeyboard::SendKey(quint16 virtualKey, unsigned modifiers, bool)
{
    Qt::KeyboardModifiers mods;
    if (modifiers & ssCtrl)
        mods |= Qt::ControlModifier;
    if (modifiers & ssShift)
        mods |= Qt::ShiftModifier;
    if (modifiers & ssAlt)
        mods |= Qt::AltModifier;
    const int key = qtKeyOf(virtualKey);
    if (key == 0)
        return;
    // The text a real keyboard would deliver with these keys, such as character 13 for Enter; the
    // remaining keys carry none.
    QString text;
    if (virtualKey == VK_BACK)
        text = QString(QChar(8));
    else if (virtualKey == VK_TAB)
        text = QString(QChar(9));
    else if (virtualKey == VK_RETURN)
        text = QString(QChar(13));
    else if (virtualKey == VK_SPACE)
        text = QStringLiteral(" ");
    PostKey(key, mods, text);
}

void TFrmVirtualKeyboard::SendText(const QString &text)
{
    for (const QChar c : text)
        PostChar(c);
}

void TFrmVirtualKeyboard::SendAltCode(QChar c)
{
    // There is no numeric-pad code entry to imitate here: the character itself is posted.
    PostChar(c);
}

void TFrmVirtualKeyboard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor window = KioskLook::Colour(KioskLook::TColourRole::Surface);
    p.fillRect(rect(), window);
    QFont bold(QStringLiteral("Liberation Sans"));
    bold.setPixelSize(24);
    bold.setBold(true);
    QFont small(QStringLiteral("Liberation Sans"));
    small.setPixelSize(KioskLook::MinTextPx);
    // The cells first, the keys over them: a key that spans several cells is
    // drawn once across the lines between its cells, its caption in its middle.
    for (int r = 0; r < RowCount; ++r)
        for (int c = 0; c < ColCount; ++c) {
            // The key's face is drawn inset over this fill, so the hover colour stays visible as a
            // border around the key.
            const bool hovered = m_hovered.x() >= 0 && CellInKey(c, r, m_hovered.x(), m_hovered.y());
            p.fillRect(CellRect(c, r), hovered ? KioskLook::Colour(KioskLook::TColourRole::Focus) : window);
        }
    for (int r = 0; r < RowCount; ++r) {
        for (int c = 0; c < ColCount; ++c) {
            const TKeyData &k = Key(c, r);
            if (k.caption.isEmpty() && k.virtualKey == 0)
                continue;
            if (k.span && (c != k.firstCol || r != k.firstRow))
                continue;
            const bool latched = m_latched.x() >= 0 && CellInKey(c, r, m_latched.x(), m_latched.y());
            p.setBrush(latched ? KioskLook::Colour(KioskLook::TColourRole::Line)
                               : KioskLook::Colour(KioskLook::TColourRole::KeyFace));
            p.setPen(KioskLook::Colour(KioskLook::TColourRole::TextOnLight));
            QRect kr = CellRect(c, r);
            if (k.span)
                kr = kr.united(CellRect(k.lastCol, k.lastRow));
            kr.adjust(KeyInset, KeyInset, -KeyInset, -KeyInset);
            p.drawRoundedRect(kr, 8, 8);
            p.setFont((c == 14 && (r == 1 || r == 2)) ? small : bold);
            QString text = k.caption;
            // The caption follows the latched modifier; under Alt Gr a key without a third
            // character keeps its normal one.
            if (!k.normal.isNull() && text == QString(k.normal)) {
                if (m_modifierState == VK_SHIFT || m_modifierState == VK_CAPITAL)
                    text = QString(k.shifted);
                else if (m_modifierState == VK_RMENU && !k.altGr.isNull())
                    text = QString(k.altGr);
            }
            p.drawText(kr, Qt::AlignCenter | Qt::TextSingleLine, text);
        }
    }
}

void TFrmVirtualKeyboard::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_timer->start();
    KeepOnTop();
}

void TFrmVirtualKeyboard::KeepOnTop()
{
    // Without a window manager "stays on top" is kept by nobody: the keyboard
    // raises itself when it shows and whenever another window of the program
    // shows, is raised or activated. Deferred, so it lands after that window's
    // own raise.
    if (m_raiseQueued)
        return;
    // Several requests in one pass of the event loop end in one raise.
    m_raiseQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_raiseQueued = false;
        // Platforms without a stacking order (offscreen tests) have nothing to raise.
        static const bool stacked = QGuiApplication::platformName() != QLatin1String("offscreen")
            && QGuiApplication::platformName() != QLatin1String("minimal");
        if (isVisible() && stacked)
            raise();
    });
}

bool TFrmVirtualKeyboard::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Hide:
        // The modal window the keyboard was attached to goes (a message box
        // answered): it attaches to the modal window below, or it would be
        // blocked by that one and type nothing.
        if (watched != this && watched->isWidgetType() && static_cast<QWidget *>(watched)->isWindow()
            && windowHandle() && windowHandle()->transientParent()
            && static_cast<QWidget *>(watched)->windowHandle() == windowHandle()->transientParent())
            QTimer::singleShot(0, this, [this] { AttachToModal(); });
        break;
    case QEvent::Show:
    case QEvent::ZOrderChange:
    case QEvent::WindowActivate:
        // Another keyboard raising itself is left alone: two would take turns
        // forever. A drop-down list (a popup) stays above the keyboard while
        // it is open, so none of its rows lies under the keys.
        if (watched != this && isVisible() && watched->isWidgetType()
            && static_cast<QWidget *>(watched)->isWindow() && !qobject_cast<TFrmVirtualKeyboard *>(watched)
            && static_cast<QWidget *>(watched)->windowType() != Qt::Popup)
            KeepOnTop();
        break;
    default:
        break;
    }
    // Events are watched and not consumed: returning true would keep them from their widgets.
    return false;
}

void TFrmVirtualKeyboard::changeEvent(QEvent *event)
{
    // Disabled with its parent (a modal dialog disables windows): enable again at once.
    if (event->type() == QEvent::EnabledChange && !isEnabled())
        QTimer::singleShot(0, this, [this] { setEnabled(true); });
    QWidget::changeEvent(event);
}

void TFrmVirtualKeyboard::AttachToModal()
{
    // Without a native window there is nothing to attach yet.
    if (!windowHandle())
        return;
    QWidget *modal = QApplication::activeModalWidget();
    QWindow *attachTo = modal && modal != this && modal->isVisible() ? modal->windowHandle() : nullptr;
    QWindow *attached = windowHandle()->transientParent();
    // Without a modal window nothing blocks the keyboard; it keeps a window
    // it is attached to while that still shows.
    if (attachTo == attached || (!attachTo && (!attached || attached->isVisible())))
        return;
    // A window that is a transient child of the modal one is not blocked by it.
    const bool wasVisible = isVisible();
    windowHandle()->setTransientParent(attachTo);
    // A visible keyboard is hidden and shown again so that the new transient parent takes effect
    // on screen; showEvent then queues another raise.
    if (wasVisible) {
        hide();
        show();
    }
}

bool TFrmVirtualKeyboard::event(QEvent *event)
{
    if (event->type() == QEvent::WindowBlocked)
        QTimer::singleShot(0, this, [this] { AttachToModal(); });
    // Some window systems activate every window that shows; hand the activation
    // straight back to the window the customer types into.
    if (event->type() == QEvent::WindowActivate && m_target && m_target->window() != this)
        m_target->window()->activateWindow();
    return QWidget::event(event);
}

} // namespace pelvaro
