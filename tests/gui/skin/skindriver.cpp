/*
 * Drives a page of skin controls in tests: it sends mouse events to the paint box widget and reads
 * the controls back by name. A paint box of the station's own type is used directly through
 * m_paintbox; one from a plug-in's copy of the skin engine sits in m_foreign and is asked through
 * Qt's invokable methods. Press first lets WhyNotPressable find a reason to refuse, then moves,
 * presses and releases at the control's centre. The pointer position kept in m_pointer also
 * answers cursor queries, through a provider that the constructor installs and the destructor
 * removes.
 */
#include "skindriver.h"

#include "gui/skin/uskinguicontrols.h"
#include "gui/skin/uskinguipaintbox.h"
#include "gui/skin/uinputdevicetools.h"

#include <QApplication>
#include <QMetaObject>
#include <QMouseEvent>
#include <QWidget>

#include <algorithm>
#include <exception>
#include <type_traits>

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
        // An event that a handler sends to the same widget while one is being handled arrives here
        // again; it is left to Qt's normal delivery.
        if (m_inside)
            return false;
        m_inside = true;
        try {
            watched->event(event);
        } catch (...) {
            error = std::current_exception();
        }
        m_inside = false;
        // True tells Qt that the event is dealt with, as the direct call above has already
        // delivered it; otherwise the handlers would run twice.
        return true;
    }

private:
    bool m_inside = false;
};

// sendEvent delivers at once, so the handlers have finished when it returns. The filter comes off
// before the rethrow because catcher lives on this stack frame.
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

namespace {
// inherits compares class names, so it also finds a paint box whose C++ type comes from another
// copy and which qobject_cast can turn down.
const char *const kPaintboxClass = "pelvaro::TSkinGuiPaintbox";

// The paint box of any copy of the skin engine: the widget itself or its "pbxSkinGui".
QWidget *AnyPaintbox(QWidget *pageOrPaintbox)
{
    if (!pageOrPaintbox || pageOrPaintbox->inherits(kPaintboxClass))
        return pageOrPaintbox;
    for (QWidget *w : pageOrPaintbox->findChildren<QWidget *>(QStringLiteral("pbxSkinGui")))
        if (w->inherits(kPaintboxClass))
            return w;
    return nullptr;
}
} // namespace

// With throughInvokables even a paint box of the station's own type is driven as a foreign one. If
// the page has none, both pointers are null and WhyNotPressable says so.
TSkinDriver::TSkinDriver(QWidget *pageOrPaintbox, bool throughInvokables)
{
    QWidget *paintbox = AnyPaintbox(pageOrPaintbox);
    m_paintbox = throughInvokables ? nullptr : qobject_cast<TSkinGuiPaintbox *>(paintbox);
    if (!m_paintbox)
        m_foreign = paintbox;
    // Global coordinates, matching the global position SendMouse puts in its events. The lambda
    // holds this, so it must not outlive the driver.
    TInputDeviceTools::SetCursorPosProvider([this]() {
        QWidget *w = PaintBoxWidget();
        return w ? w->mapToGlobal(m_pointer) : m_pointer;
    });
}

QWidget *TSkinDriver::PaintBoxWidget() const
{
    return m_paintbox ? static_cast<QWidget *>(m_paintbox) : m_foreign;
}

// A direct connection runs the member before invokeMethod returns, so answer is filled in by then.
// If the name or types do not match an invokable, the test is marked failed and the caller goes on
// with false or an empty value.
template <typename R, typename A>
R TSkinDriver::Ask(const char *member, const A &argument) const
{
    R answer{};
    if (!m_foreign
        || !QMetaObject::invokeMethod(m_foreign, member, Qt::DirectConnection,
                                      QReturnArgument<R>(QMetaType::fromType<R>().name(), answer),
                                      QArgument<A>(QMetaType::fromType<A>().name(), argument)))
        ADD_FAILURE() << "the paint box does not answer " << member;
    // A text may point into the plug-in's own constant data (a literal), which
    // goes with its unload: keep a copy of our own.
    if constexpr (std::is_same_v<R, QString>)
        return QString(answer.constData(), answer.size());
    else
        return answer;
}

TSkinDriver::~TSkinDriver()
{
    TInputDeviceTools::SetCursorPosProvider(nullptr);
}

TSkinGuiControl *TSkinDriver::Find(const QString &name) const
{
    // A plug-in's controls are not of the station's types: use the driver's other calls.
    return m_paintbox ? m_paintbox->FindControl(name) : nullptr;
}

// Gives the first reason that applies, or an empty text if the control can be pressed.
QString TSkinDriver::WhyNotPressable(const QString &name) const
{
    if (m_foreign) {
        if (Ask<QString>("ControlKind", name).isEmpty())
            return QStringLiteral("no skin control named %1").arg(name);
        if (!Ask<bool>("ControlVisible", name))
            return QStringLiteral("%1 is hidden").arg(name);
        if (!Ask<bool>("ControlEnabled", name))
            return QStringLiteral("%1 is disabled").arg(name);
        const QRect rect = Ask<QRect>("ControlRect", name);
        if (rect.width() <= 0 || rect.height() <= 0)
            return QStringLiteral("%1 has no size %2").arg(name, RectText(rect));
        // Only the centre counts, as that is where Press clicks: a control that sticks out of the
        // page passes while its centre is inside.
        if (!QRect(QPoint(0, 0), m_foreign->size()).contains(rect.center()))
            return QStringLiteral("%1 lies outside the page %2").arg(name, RectText(rect));
        const QString top = Ask<QString>("ControlAt", rect.center());
        if (top.isEmpty())
            return QStringLiteral("%1 cannot be drawn (no picture)").arg(name);
        if (top != name)
            return QStringLiteral("%1 is covered by %2").arg(name, top);
        return {};
    }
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
    // Later controls lie above earlier ones, hence the search from the end. Controls that cannot
    // be drawn cover nothing; reaching c first means it is free.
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
    // Read before the first event, because handlers run inside the three calls below and may
    // change the page.
    const QPoint centre =
        m_foreign ? Ask<QRect>("ControlRect", name).center() : Find(name)->GetBoundsRect().center();
    MoveTo(centre);
    PressAt(centre, true);
    ReleaseAt(centre);
    return ::testing::AssertionSuccess();
}

void TSkinDriver::MoveTo(QPoint point)
{
    // Set before sending, so a handler that asks for the cursor already gets the new point.
    m_pointer = point;
    SendMouse(PaintBoxWidget(), QEvent::MouseMove, point, Qt::NoButton, Qt::NoButton);
}

void TSkinDriver::MoveAway()
{
    m_pointer = QPoint(-10000, -10000);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(PaintBoxWidget(), &leave);
}

void TSkinDriver::PressAt(QPoint point, bool resetFilter)
{
    if (resetFilter) {
        TSkinGuiPaintbox::ResetLastPressTick();
        if (m_foreign) // the plug-in's copy keeps filters of its own
            QMetaObject::invokeMethod(m_foreign, "ResetPressFilters", Qt::DirectConnection);
    }
    m_pointer = point;
    SendMouse(PaintBoxWidget(), QEvent::MouseButtonPress, point, Qt::LeftButton, Qt::LeftButton);
}

void TSkinDriver::ReleaseAt(QPoint point)
{
    // Qt's buttons are those still down after the event, so a release has none while a press has
    // the left one. m_pointer is left unchanged.
    SendMouse(PaintBoxWidget(), QEvent::MouseButtonRelease, point, Qt::LeftButton, Qt::NoButton);
}

QString TSkinDriver::LabelCaption(const QString &name) const
{
    if (m_foreign) {
        if (Ask<QString>("ControlKind", name) != u"label") {
            ADD_FAILURE() << "no skin label named " << name.toStdString();
            return {};
        }
        return Ask<QString>("ControlCaption", name);
    }
    auto *label = dynamic_cast<TSkinGuiLabel *>(Find(name));
    if (!label) {
        ADD_FAILURE() << "no skin label named " << name.toStdString();
        return {};
    }
    return label->GetCaption();
}

// The first state that fits wins, in the order hidden, disabled, checked, custom, normal;
// highlighting is added to whichever it is. A checked, highlighted button with a custom state
// gives "checked+highlighted".
QString TSkinDriver::ButtonState(const QString &name) const
{
    if (m_foreign) {
        if (Ask<QString>("ControlKind", name) != u"button") {
            ADD_FAILURE() << "no skin button named " << name.toStdString();
            return {};
        }
        QString s;
        const QString custom = Ask<QString>("ControlCustomState", name);
        if (!Ask<bool>("ControlVisible", name))
            s = QStringLiteral("hidden");
        else if (!Ask<bool>("ControlEnabled", name))
            s = QStringLiteral("disabled");
        else if (Ask<bool>("ControlChecked", name))
            s = QStringLiteral("checked");
        else if (!custom.isEmpty())
            s = QStringLiteral("custom:") + custom;
        else
            s = QStringLiteral("normal");
        if (Ask<bool>("ControlHighlighted", name))
            s += QStringLiteral("+highlighted");
        return s;
    }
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

// States add up here, unlike in ButtonState: a hidden, disabled, checked button reads
// hidden,disabled,checked. A plug-in's paint box gives an empty list.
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
        // One arg call fills all places in a single pass, so a %1 inside a caption stays as it is.
        lines.append(QStringLiteral("%1 %2 %3 %4%5")
                         .arg(c->Name, c->ClassName(), RectText(c->GetBoundsRect()), state, caption));
    }
    std::sort(lines.begin(), lines.end(),
              [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return lines;
}

QImage TSkinDriver::RenderPage() const
{
    // A null image stands for a plug-in's page or one without a size.
    if (!m_paintbox || m_paintbox->width() <= 0 || m_paintbox->height() <= 0)
        return {};
    QImage img(m_paintbox->size(), QImage::Format_ARGB32_Premultiplied);
    m_paintbox->RenderBitmap(img);
    return img;
}

} // namespace pelvaro::test
