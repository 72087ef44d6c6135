#pragma once

// What a customer sees of a window's controls, read from pictures of them as
// they are drawn:
// - the number a number box shows, found by the shapes of its digits (drawn
//   for comparison by a line of text in the box's own font and colours), so a
//   box that draws no number, or only part of it, reads as nothing;
// - the controls of a window that lie over one another on the screen.

#include <QRect>
#include <QString>
#include <QStringList>

class QAbstractSpinBox;
class QWidget;

namespace pelvaro::test {

// Which of the candidates the box draws whole between its arrows; empty when
// none does (why, when given, says what was seen). The caret and a selection
// are put aside while the picture is taken.
QString DrawnNumber(QAbstractSpinBox *box, const QStringList &candidates, QString *why = nullptr);

// A number box's arrow as its style places it, in the box's coordinates
// (empty for a box without arrows).
QRect NumberBoxArrow(const QAbstractSpinBox *box, bool up);

// The visible controls of the window (buttons, choice and number boxes, lines,
// lists, sliders, tabs, captions) that overlap another on the screen, each pair as
// "a (rect) / b (rect)"; the parts of one control (a number box's line) count
// as the control. A sound window has none.
QStringList OverlappingControls(const QWidget *window);

} // namespace pelvaro::test
