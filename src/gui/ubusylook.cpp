/*
 * Puts a frameless panel with a text and a striped bar on the screen and holds the caller until
 * that panel has painted once or a time limit passes. The TBusyLook constructor shows a
 * TBusyWindow and turns a local event loop, which the window's first paintEvent ends through
 * OnPainted. The guard follows the window through a QPointer and deletes it in its destructor.
 * UntilAnotherWindowShows adds TWatch, an application-wide event filter that hides the panel
 * without deleting it.
 */
#include "ubusylook.h"

#include "gui/skin/ukiosklook.h"
#include "gui/ukioskdialog.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QFontMetrics>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <functional>

namespace pelvaro {

namespace {

using KioskLook::TColourRole;
using KioskLook::TTextRole;

// How long the guard waits at most for the panel's first paint.
constexpr int kFirstPaintMs = 1000;

class TBusyWindow : public QWidget
{
public:
    TBusyWindow(QWidget *over, const QString &text)
        : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus),
          m_text(text)
    {
        setObjectName(TBusyLook::WindowName());
        setAttribute(Qt::WA_ShowWithoutActivating);
        // Qt no longer clears the background before a paint, so paintEvent has to cover the whole
        // window.
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        const QWidget *window = over ? over->window() : nullptr;
        // A missing or hidden window gives an empty rectangle, which selects the primary screen
        // below.
        QRect area = window && window->isVisible() ? window->frameGeometry() : QRect();
        if (area.isEmpty()) {
            const QScreen *screen = QGuiApplication::primaryScreen();
            area = screen ? screen->geometry() : QRect(0, 0, 1920, 1080);
        }
        const QScreen *screen = QGuiApplication::screenAt(area.center());
        const KioskLook::TScreenLook &look =
            KioskLook::ForScreen(screen ? screen->geometry().size() : area.size());
        m_font = KioskLook::Font(look, TTextRole::Subheading);
        const int textWidth = QFontMetrics(m_font).horizontalAdvance(m_text);
        // At least seven touch sizes wide, wider for a long text, but capped by the area: with
        // minTouch 60 the minimum is 420, a text of 600 with its margins wins, and an area 500
        // wide cuts that to 500. The height counts three margins: above the text, between text and
        // bar, and below the bar.
        const QSize size(std::min(area.width(), std::max(look.minTouch * 7, textWidth + 2 * KioskLook::SpaceL)),
                         KioskLook::SpaceM * 3 + QFontMetrics(m_font).height() + BarHeight(look));
        m_bar = BarHeight(look);
        setGeometry(QRect(area.center() - QPoint(size.width() / 2, size.height() / 2), size));
    }

    bool Painted() const { return m_painted; }
    std::function<void()> OnPainted;

protected:
    void paintEvent(QPaintEvent *) override
    {
        PaintKioskFrame(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const int margin = KioskLook::SpaceM;
        const QRect text(margin, margin, width() - 2 * margin, QFontMetrics(m_font).height());
        p.setFont(m_font);
        p.setPen(KioskLook::Colour(TColourRole::Text));
        p.drawText(text, Qt::AlignCenter, m_text);
        // A bar in even steps: "at work", without a figure.
        const QRect bar(margin, text.bottom() + 1 + margin, width() - 2 * margin, m_bar);
        p.setPen(QPen(KioskLook::Colour(TColourRole::Line), 2));
        p.setBrush(KioskLook::Colour(TColourRole::Background));
        p.drawRoundedRect(bar, 6, 6);
        p.setPen(Qt::NoPen);
        p.setBrush(KioskLook::Colour(TColourRole::Primary));
        const QRect inner = bar.adjusted(4, 4, -4, -4);
        const int step = inner.height() * 2;
        // Blocks one step wide alternate with equal gaps, and the last is cut at the inner edge.
        // For an inner area 90 wide and 10 high from x = 0, step is 20, blocks start at 0, 40 and
        // 80, and the last is 10 wide. The loop advances only while step is above zero, so m_bar
        // must exceed the 8 pixels of inset.
        for (int x = inner.left(); x < inner.right(); x += 2 * step)
            p.drawRoundedRect(QRect(x, inner.top(), std::min(step, inner.right() + 1 - x), inner.height()), 4, 4);
        if (!m_painted) {
            m_painted = true;
            if (OnPainted)
                OnPainted();
        }
    }

private:
    static int BarHeight(const KioskLook::TScreenLook &look)
    {
        return KioskLook::TextPx(look, TTextRole::Small) + 2 * KioskLook::SpaceXs;
    }

    QString m_text;
    QFont m_font;
    int m_bar = 0;
    bool m_painted = false;
};

// Hides the look when another window of the program shows.
class TWatch : public QObject
{
public:
    explicit TWatch(QWidget *look) : m_look(look) { qApp->installEventFilter(this); }
    ~TWatch() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Child widgets send Show events too, hence the isWindow test below.
        if (event->type() == QEvent::Show && m_look && watched != m_look && watched->isWidgetType()) {
            auto *w = static_cast<QWidget *>(watched);
            // The on-screen keyboard and a tool tip are no screens of their own.
            if (w->isWindow() && w->windowType() != Qt::ToolTip
                && w->objectName() != QLatin1String("FrmVirtualKeyboard"))
                m_look->hide();
        }
        return false;
    }

private:
    QPointer<QWidget> m_look;
};

} // namespace

TBusyLook::TBusyLook(QWidget *over, const QString &text)
{
    // Without a QApplication no widget may be created; m_window then stays null and the other
    // methods do nothing.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    auto *window = new TBusyWindow(over, text);
    m_window = window;
    window->show();
    window->raise();
    // On the screen before the work holds the thread: one turn of the event
    // loop for the window system's answer and the first paint, the customer's
    // presses left for afterwards.
    if (!window->Painted()) {
        QEventLoop loop;
        window->OnPainted = [&loop] { loop.quit(); };
        // The loop is the timer's context object, so a timer still pending when the loop goes out
        // of scope never fires.
        QTimer::singleShot(kFirstPaintMs, &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        // The window may have been deleted while the loop ran, so the QPointer is asked before the
        // raw pointer is used. The callback refers to the local loop and must be cleared, or a
        // first paint after the time limit would call a dead object.
        if (m_window)
            window->OnPainted = nullptr;
    }
}

TBusyLook::~TBusyLook()
{
    m_watch.reset();
    delete m_window.data();
}

void TBusyLook::UntilAnotherWindowShows()
{
    // A second call keeps the watch already installed.
    if (m_window && !m_watch)
        m_watch = std::make_unique<TWatch>(m_window.data());
}

QWidget *TBusyLook::Window() const
{
    return m_window.data();
}

} // namespace pelvaro
