#include "utouchscrolling.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QScroller>
#include <QScrollerProperties>
#include <QVariant>

namespace pelvaro {

void EnableTouchScrolling(QAbstractScrollArea *area)
{
    if (!area)
        return;
    if (auto *view = qobject_cast<QAbstractItemView *>(area)) {
        view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    }
    QWidget *viewport = area->viewport();
    QScroller::grabGesture(viewport, QScroller::LeftMouseButtonGesture);
    QScroller *scroller = QScroller::scroller(viewport);
    QScrollerProperties properties = scroller->scrollerProperties();
    // A press reaches the list at once (a tap selects without waiting); a drag
    // stops at the ends instead of pulling the list past them.
    properties.setScrollMetric(QScrollerProperties::MousePressEventDelay, 0.0);
    properties.setScrollMetric(QScrollerProperties::VerticalOvershootPolicy,
                               QVariant::fromValue(QScrollerProperties::OvershootAlwaysOff));
    properties.setScrollMetric(QScrollerProperties::HorizontalOvershootPolicy,
                               QVariant::fromValue(QScrollerProperties::OvershootAlwaysOff));
    scroller->setScrollerProperties(properties);
}

bool HasTouchScrolling(const QAbstractScrollArea *area)
{
    return area && QScroller::hasScroller(area->viewport());
}

} // namespace pelvaro
