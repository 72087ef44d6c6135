#pragma once

// What a customer (or the dealer) would find wrong with a window drawn by code
// on the station's touch screen: a window reaching outside the screen, controls
// lying over their siblings, captions cut (font metrics), targets below the
// touch size, text below the type scale's smallest size, text too faint against
// what lies behind it (contrast below 4.5:1), a tab row that scrolls, a tool bar
// that overflows, menu rows a finger cannot hit.

#include <QImage>
#include <QRect>
#include <QStringList>

#include <functional>

class QAbstractItemView;
class QColor;
class QMenu;
class QWidget;

namespace pelvaro::test {

struct TWindowLookRules
{
    QRect screen;         // the screen the window must stay inside
    int minTarget = 64;   // smallest height (and width) of anything pressed
    bool scrollBarsTaken = true; // every shown scroll bar at least minTarget thick
    int minTextPx = 18;   // smallest text
    double minContrast = 4.5;
    // Pairs of object names that share a place on purpose (one shows at a time).
    QList<QPair<QString, QString>> allowedOverlaps;
};

// Every fault found, one line each ("btnCut: caption \"Ausschneiden\" needs 150 px, has 96").
QStringList WindowLookFaults(QWidget *window, const TWindowLookRules &rules);
// The rows of a drop-down menu (and its sub-menus) below the touch size or text size.
QStringList MenuLookFaults(QMenu *menu, const TWindowLookRules &rules);

// Every shown cell with text in an item view whose text stands out from its
// background by less than minContrast: the colour most of the cell's pixels
// have against the drawn pixel furthest from it, on the view as painted.
QStringList ItemViewContrastFaults(QAbstractItemView *view, double minContrast = 4.5);

// WCAG contrast ratio of two colours (1 to 21).
double ContrastRatio(const QColor &a, const QColor &b);

// PELVARO_LOOK_DUMP=<folder>: saves a picture of the window as <folder>/<name>.png.
void DumpWindow(QWidget *window, const QString &name);

} // namespace pelvaro::test
