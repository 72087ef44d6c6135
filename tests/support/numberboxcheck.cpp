/*
 * Reads what Qt controls show from the pixels they paint and the rectangles they cover. For a
 * number, the box is grabbed, cut down to the strip between its arrows and turned into a mask of
 * ink pixels; each candidate text is painted by a separate line edit, masked the same way and laid
 * over it, and the closest shape wins if it is close enough. The overlap check works on its own:
 * it gathers the visible controls, drops those inside another, clips the rest to their ancestors
 * and compares them pair by pair in global coordinates.
 */
#include "numberboxcheck.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QTabBar>
#include <QTextEdit>
#include <QAbstractButton>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace pelvaro::test {

namespace {

// The pixels of a picture nearer the text's colour than the background's.
struct TInk
{
    int width = 0;
    int height = 0;
    std::vector<unsigned char> bits;
    // Smallest rectangle round the ink, in the picture's own pixels; null while count is 0.
    QRect bounds;
    int count = 0;

    // Coordinates outside the picture read as no ink, so Mismatch can shift one mask over the
    // other and look past its edges without clipping first.
    bool At(int x, int y) const
    {
        return x >= 0 && y >= 0 && x < width && y < height && bits[std::size_t(y * width + x)];
    }
};

double Distance(QRgb a, QRgb b)
{
    const double r = qRed(a) - qRed(b), g = qGreen(a) - qGreen(b), bl = qBlue(a) - qBlue(b);
    return std::sqrt(r * r + g * g + bl * bl);
}

// A pixel equally far from both colours counts as background. With black on white a grey of 127 is
// ink and 128 is not, so soft stroke edges are cut at half strength; if both colours are the same
// there is no ink at all.
TInk InkOf(const QImage &picture, QRgb text, QRgb background)
{
    TInk ink;
    ink.width = picture.width();
    ink.height = picture.height();
    ink.bits.assign(std::size_t(ink.width) * std::size_t(ink.height), 0);
    for (int y = 0; y < ink.height; ++y)
        for (int x = 0; x < ink.width; ++x) {
            const QRgb p = picture.pixel(x, y);
            if (Distance(p, text) < Distance(p, background)) {
                ink.bits[std::size_t(y * ink.width + x)] = 1;
                ink.bounds |= QRect(x, y, 1, 1);
                ++ink.count;
            }
        }
    return ink;
}

// Stands for the background, which needs more pixels of one shade than the digits have. On a tie
// the colour that reached the count first, row by row, is kept; an empty picture gives white.
QRgb MostFrequent(const QImage &picture)
{
    QHash<QRgb, int> seen;
    QRgb best = qRgb(255, 255, 255);
    int most = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            // Full alpha is forced so that a colour is counted once whatever its alpha byte holds.
            const QRgb p = picture.pixel(x, y) | 0xff000000u;
            if (const int n = ++seen[p]; n > most) {
                most = n;
                best = p;
            }
        }
    return best;
}

// The text drawn by a plain line in the font and colours of the box's own.
TInk DrawnByALine(const QLineEdit &model, const QString &text, QRgb ink, QRgb background)
{
    QLineEdit line;
    line.setFrame(false);
    line.setFont(model.font());
    QPalette palette = model.palette();
    palette.setColor(QPalette::Base, QColor::fromRgb(background));
    palette.setColor(QPalette::Window, QColor::fromRgb(background));
    palette.setColor(QPalette::Text, QColor::fromRgb(ink));
    line.setPalette(palette);
    line.setAutoFillBackground(true);
    line.setReadOnly(true); // no caret
    line.setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    line.setText(text);
    // The 40 spare pixels leave room for the line's own margins, so the text is neither scrolled
    // nor cut. The extra width does no harm, since Mismatch lines the masks up by their ink and
    // not by their pictures.
    line.resize(line.fontMetrics().horizontalAdvance(text) + 40, std::max(model.height(), line.sizeHint().height()));
    return InkOf(line.grab().toImage().convertToFormat(QImage::Format_RGB32), ink, background);
}

// How much of the shape is missed or added where the drawn ink best lies over
// it (0 the same, 1 nothing alike).
double Mismatch(const TInk &drawn, const TInk &shape)
{
    if (shape.count == 0 || drawn.count == 0)
        return 1;
    // One pixel of difference in size is allowed for strokes smoothed at another position.
    // Anything more means another text or a cut one, and ends the comparison before the pixel
    // search.
    if (std::abs(drawn.bounds.width() - shape.bounds.width()) > 1
        || std::abs(drawn.bounds.height() - shape.bounds.height()) > 1)
        return 1;
    int best = std::numeric_limits<int>::max();
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            // Lays the shape's top left corner on that of the drawn ink, give or take a pixel.
            // With drawn ink at (5,4), the shape at (2,3), dx 1 and dy 0 the shift is (4,1), so
            // window pixel (6,4) is compared with the shape's (2,3).
            const QPoint shift = drawn.bounds.topLeft() + QPoint(dx, dy) - shape.bounds.topLeft();
            const QRect window = drawn.bounds.united(shape.bounds.translated(shift)).adjusted(-1, -1, 1, 1);
            int differ = 0;
            for (int y = window.top(); y <= window.bottom(); ++y)
                for (int x = window.left(); x <= window.right(); ++x)
                    differ += drawn.At(x, y) != shape.At(x - shift.x(), y - shift.y());
            best = std::min(best, differ);
        }
    // Relative to the shape's ink: 6 differing pixels against a shape of 60 give 0.1.
    return double(best) / shape.count;
}

QRect Global(const QWidget *w)
{
    return QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
}

// The part of the control its parents let show.
QRect Shown(const QWidget *control, const QWidget *window)
{
    // Cut by each ancestor up to and including the window. A control scrolled wholly out of view
    // ends as a null rectangle, which intersects nothing.
    QRect r = Global(control);
    for (const QWidget *p = control->parentWidget(); p; p = p->parentWidget()) {
        r &= Global(p);
        if (p == window)
            break;
    }
    return r;
}

bool IsControl(const QWidget *w)
{
    return qobject_cast<const QAbstractButton *>(w) || qobject_cast<const QComboBox *>(w)
           || qobject_cast<const QAbstractSpinBox *>(w) || qobject_cast<const QLineEdit *>(w)
           || qobject_cast<const QSlider *>(w) || qobject_cast<const QTabBar *>(w)
           || qobject_cast<const QAbstractItemView *>(w) || qobject_cast<const QTextEdit *>(w)
           || qobject_cast<const QPlainTextEdit *>(w)
           // a caption: a control lying over it hides what it names
           || (qobject_cast<const QLabel *>(w) && !qobject_cast<const QLabel *>(w)->text().isEmpty());
}

QString Text(const QRect &r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

QString Name(const QWidget *w)
{
    const QString text = qobject_cast<const QAbstractButton *>(w) ? qobject_cast<const QAbstractButton *>(w)->text()
                                                                  : QString();
    return QStringLiteral("%1 %2%3")
        .arg(QString::fromLatin1(w->metaObject()->className()), w->objectName(),
             text.isEmpty() ? QString() : QStringLiteral(" \"%1\"").arg(text));
}

} // namespace

QRect NumberBoxArrow(const QAbstractSpinBox *box, bool up)
{
    if (box->buttonSymbols() == QAbstractSpinBox::NoButtons)
        return {};
    QStyleOptionSpinBox option;
    // initFrom fills in only the general widget state, so the spin box fields the style lays out
    // by are copied by hand. Both steps are set as enabled whatever the box's value is.
    option.initFrom(box);
    option.subControls = QStyle::SC_All;
    option.buttonSymbols = box->buttonSymbols();
    option.frame = box->hasFrame();
    option.stepEnabled = QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled;
    return box->style()->subControlRect(QStyle::CC_SpinBox, &option, up ? QStyle::SC_SpinBoxUp : QStyle::SC_SpinBoxDown,
                                        box);
}

QString DrawnNumber(QAbstractSpinBox *box, const QStringList &candidates, QString *why)
{
    const auto fail = [why](const QString &text) {
        if (why)
            *why = text;
        return QString();
    };
    auto *line = box->findChild<QLineEdit *>();
    if (!line || !box->isVisible())
        return fail(QStringLiteral("the box is not shown"));
    // Where the number may stand: the line's rows, between the arrows.
    QRect room = box->rect() & QRect(0, line->y(), box->width(), line->height());
    if (box->buttonSymbols() != QAbstractSpinBox::NoButtons) {
        // Ordered by position, so it does not matter which arrow the style puts on which side. In
        // a box 100 wide with arrows at 0-19 and 80-99 the room runs from 20 to 79; arrows stacked
        // at one end leave no width and fail below.
        const QRect up = NumberBoxArrow(box, true), down = NumberBoxArrow(box, false);
        const QRect &left = up.left() < down.left() ? up : down;
        const QRect &right = up.left() < down.left() ? down : up;
        room.setLeft(std::max(room.left(), left.right() + 1));
        room.setRight(std::min(room.right(), right.left() - 1));
    }
    if (room.width() <= 0 || room.height() <= 0)
        return fail(QStringLiteral("no room between the arrows (%1)").arg(Text(room)));
    // The caret and a selection aside: the digits in the text's colour.
    const bool readOnly = line->isReadOnly();
    // Taken before deselect clears it; a start of -1 means there was no selection, and then none
    // is put back.
    const int selectionStart = line->selectionStart();
    const int selectionLength = line->selectedText().size();
    line->deselect();
    line->setReadOnly(true);
    const QImage picture = box->grab().toImage().convertToFormat(QImage::Format_RGB32).copy(room);
    line->setReadOnly(readOnly);
    if (selectionStart >= 0)
        line->setSelection(selectionStart, selectionLength);
    const QRgb background = MostFrequent(picture);
    const QRgb ink = line->palette().color(QPalette::Text).rgb();
    const TInk drawn = InkOf(picture, ink, background);
    if (drawn.count == 0)
        return fail(QStringLiteral("nothing drawn between the arrows (%1 of the box's %2x%3)")
                        .arg(Text(room))
                        .arg(box->width())
                        .arg(box->height()));
    QString best;
    double bestMismatch = 0.15; // more unlike reads as nothing
    QStringList tried;
    for (const QString &candidate : candidates) {
        const double m = Mismatch(drawn, DrawnByALine(*line, candidate, ink, background));
        tried << QStringLiteral("%1: %2").arg(candidate).arg(m, 0, 'f', 2);
        // Strictly smaller, so of two equally close candidates the one listed first is kept. An
        // empty candidate has no ink, scores 1 and cannot win.
        if (m < bestMismatch) {
            bestMismatch = m;
            best = candidate;
        }
    }
    if (best.isEmpty())
        return fail(QStringLiteral("drawn %1 in %2, like none of %3")
                        .arg(Text(drawn.bounds), Text(room), tried.join(QStringLiteral(", "))));
    return best;
}

QStringList OverlappingControls(const QWidget *window)
{
    std::vector<const QWidget *> controls;
    for (const QWidget *w : window->findChildren<QWidget *>())
        if (w->isVisible() && IsControl(w))
            controls.push_back(w);
    // A control inside another (a number box's line, a list's editor) is a part of it.
    std::erase_if(controls, [&controls](const QWidget *w) {
        return std::any_of(controls.begin(), controls.end(),
                           [w](const QWidget *other) { return other != w && other->isAncestorOf(w); });
    });
    QStringList pairs;
    for (std::size_t i = 0; i < controls.size(); ++i)
        for (std::size_t j = i + 1; j < controls.size(); ++j) {
            const QRect a = Shown(controls[i], window), b = Shown(controls[j], window);
            // Neighbours that only touch do not count: a control 10 wide at x 0 ends at pixel 9,
            // and the next one at x 10 shares none with it.
            if (a.intersects(b))
                pairs << QStringLiteral("%1 (%2) / %3 (%4)")
                             .arg(Name(controls[i]), Text(a), Name(controls[j]), Text(b));
        }
    return pairs;
}

} // namespace pelvaro::test
