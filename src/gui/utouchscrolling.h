#pragma once

// Drag scrolling with a finger for the station's lists: a list, tree or table
// follows the finger (kinetic, without overshoot) while a tap still selects or
// presses what lies under it.

class QAbstractScrollArea;

namespace pelvaro {

// Lets the area scroll by dragging; item views scroll by pixels then.
void EnableTouchScrolling(QAbstractScrollArea *area);
// True when the area scrolls by dragging.
bool HasTouchScrolling(const QAbstractScrollArea *area);

} // namespace pelvaro
