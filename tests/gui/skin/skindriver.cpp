#include "skindriver.h"

#include "gui/skin/uskinguicontrols.h"
#include "gui/skin/uskinguipaintbox.h"
#include "gui/skin/uinputdevicetools.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

#include <algorithm>
#include <exception>

namespace pelvaro::test {

namespace {
QString RectText(const QRect &r)
{
    return QStringLiteral("(%1,%2 %3x%4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// Runs the paint box's own handling of one event inside a try block, so an
// exception a handler raises reaches the test after the delivery has ended.
// Let through Qt's delivery, it would skip the cleanup of Qt's own copies of
// the event (Qt is built without exception support) and leak them.
class HandlerExceptionCatcher : public QObject
{
public:
    std::exception_ptr error;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (m_inside)
            return false;
        m_inside = true;
        try {
            watched->event(event);
        } catch (...) {
            error = std::current_exception();
        }
        m_inside = false;
        return true;
    }

private:
    bool m_inside = false;
};

void SendMouse(QWidget *w, QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent e(type, QPointF(p), QPointF(w->mapToGlobal(p)), button, buttons, Qt::NoModifier);
    HandlerExceptionCatcher catcher;
    w->installEventFilter(&catcher);
    QApplication::sendEvent(w, &e);
    w->removeEventFilter(&catcher);
    if (catcher.error)
        std::rethrow_exception(catcher.error);
}
} // namespace

TSkinDriver::TSkinDriver(QWidget *pageOrPaintbox)
{
    m_paintbox = qobject_cast<TSkinGuiPaintbox *>(pageOrPaintbox);
    if (!m_paintbox && pageOrPaintbox)
        m_paintbox = pageOrPaintbox->findChild<TSkinGuiPaintbox *>(QStringLiteral("pbxSkinGui"));
    TInputDeviceTools::SetCursorPosProvider([this]() {
        return m_paintbox ? m_paintbox->mapToGlobal(m_pointer) : m_pointer;
    });
}

TSkinDriver::~TSkinDriver()
{
    TInputDeviceTools::SetCursorPosProvider(nullptr);
}

TSkinGuiControl *TSkinDriver::Find(const QString &name) const
{
    return m_paintbox ? m_paintbox->FindControl(name) : nullptr;
}

QString TSkinDriver::WhyNotPressable(const QString &name) const
{
    if (!m_paintbox)
        return QStringLiteral("the page has no skin paint box");
    TSkinGuiControl *c = Find(name);
    if (!c)
        return QStringLiteral("no skin control named %1").arg(name);
    if (!c->Visible)
        return QStringLiteral("%1 is hidden").arg(name);
    if (!c->Enabled)
        return QStringLiteral("%1 is disabled").arg(name);
    if (!c->HasSize())
        return QStringLiteral("%1 has no size %2").arg(name, RectText(c->GetBoundsRect()));
    if (!c->CanDraw())
        return QStringLiteral("%1 cannot be drawn (no picture)").arg(name);
    const QPoint centre = c->GetBoundsRect().center();
    if (!QRect(QPoint(0, 0), m_paintbox->size()).contains(centre))
        return QStringLiteral("%1 lies outside the page %2").arg(name, RectText(c->GetBoundsRect()));
    // Topmost drawable control at the centre, searched like the paint box does.
    const auto &list = m_paintbox->ControlList();
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        if (!(*it)->CanDraw() || !(*it)->GetBoundsRect().contains(centre))
            continue;
        if (*it != c)
            return QStringLiteral("%1 is covered by %2").arg(name, (*it)->Name);
        break;
    }
    return {};
}

::testing::AssertionResult TSkinDriver::Press(const QString &name)
{
    const QString why = WhyNotPressable(name);
    if (!why.isEmpty())
        return ::testing::AssertionFailure() << "cannot press " << name.toStdString() << ": " << why.toStdString();
    const QPoint centre = Find(name)->GetBoundsRect().center();
    MoveTo(centre);
    PressAt(centre, true);
    ReleaseAt(centre);
    return ::testing::AssertionSuccess();
}

void TSkinDriver::MoveTo(QPoint point)
{
    m_pointer = point;
    SendMouse(m_paintbox, QEvent::MouseMove, point, Qt::NoButton, Qt::NoButton);
}

void TSkinDriver::MoveAway()
{
    m_pointer = QPoint(-10000, -10000);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(m_paintbox, &leave);
}

void TSkinDriver::PressAt(QPoint point, bool resetFilter)
{
    if (resetFilter)
        TSkinGuiPaintbox::ResetLastPressTick();
    m_pointer = point;
    SendMouse(m_paintbox, QEvent::MouseButtonPress, point, Qt::LeftButton, Qt::LeftButton);
}

void TSkinDriver::ReleaseAt(QPoint point)
{
    SendMouse(m_paintbox, QEvent::MouseButtonRelease, point, Qt::LeftButton, Qt::NoButton);
}

QString TSkinDriver::LabelCaption(const QString &name) const
{
    auto *label = dynamic_cast<TSkinGuiLabel *>(Find(name));
    if (!label) {
        ADD_FAILURE() << "no skin label named " << name.toStdString();
        return {};
    }
    return label->GetCaption();
}

QString TSkinDriver::ButtonState(const QString &name) const
{
    auto *b = dynamic_cast<TSkinGuiButton *>(Find(name));
    if (!b) {
        ADD_FAILURE() << "no skin button named " << name.toStdString();
        return {};
    }
    QString s;
    if (!b->Visible)
        s = QStringLiteral("hidden");
    else if (!b->Enabled)
        s = QStringLiteral("disabled");
    else if (b->IsChecked())
        s = QStringLiteral("checked");
    else if (!b->GetCustomState().isEmpty())
        s = QStringLiteral("custom:") + b->GetCustomState();
    else
        s = QStringLiteral("normal");
    if (b->IsHighlighted())
        s += QStringLiteral("+highlighted");
    return s;
}

QStringList TSkinDriver::DumpPage() const
{
    QStringList lines;
    if (!m_paintbox)
        return lines;
    for (TSkinGuiControl *c : m_paintbox->ControlList()) {
        QString state = c->Visible ? QStringLiteral("visible") : QStringLiteral("hidden");
        if (!c->Enabled)
            state += QStringLiteral(",disabled");
        QString caption;
        if (auto *b = dynamic_cast<TSkinGuiButton *>(c)) {
            if (b->IsChecked())
                state += QStringLiteral(",checked");
            if (!b->GetCustomState().isEmpty())
                state += QStringLiteral(",custom:") + b->GetCustomState();
        }
        if (auto *l = dynamic_cast<TSkinGuiLabel *>(c))
            caption = QStringLiteral(" \"") + l->GetCaption() + u'"';
        lines.append(QStringLiteral("%1 %2 %3 %4%5")
                         .arg(c->Name, c->ClassName(), RectText(c->GetBoundsRect()), state, caption));
    }
    std::sort(lines.begin(), lines.end(),
              [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return lines;
}

QImage TSkinDriver::RenderPage() const
{
    if (!m_paintbox || m_paintbox->width() <= 0 || m_paintbox->height() <= 0)
        return {};
    QImage img(m_paintbox->size(), QImage::Format_ARGB32_Premultiplied);
    m_paintbox->RenderBitmap(img);
    return img;
}

} // namespace pelvaro::test
