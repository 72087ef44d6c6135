/*
 * Judges a window by its geometry, fonts and drawn pixels, and returns each breach of the given
 * rules as a line of text; an empty list means none was found. WindowLookFaults photographs the
 * window once, gathers the controls that show, and passes each through the caption, target, text
 * size and contrast checks; progress bars, scroll bars and overlapping siblings follow in passes
 * of their own. Menus and the cells of item views have separate entry points, which share the same
 * measuring helpers. The helpers keep no state: they append to the caller's list, so one fault
 * never hides the next.
 */
#include "windowlook.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QDir>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionViewItem>
#include <QTabBar>
#include <QTableView>
#include <QTextDocument>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>

#include "gui/skin/ukiosklook.h"

#include <algorithm>
#include <cmath>

namespace pelvaro::test {

namespace {

// An unnamed widget goes by its class name. The overlap check looks these names up in
// allowedOverlaps, so an exception for an unnamed widget has to be written with its class name.
QString Name(const QWidget *w)
{
    return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
}

// Position, then size: a rectangle at 10,20 that is 300 wide and 40 high reads "10,20 300x40".
QString Rect(const QRect &r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// Parts a control draws for itself (a combo box's list, a scroll area's bars,
// a line edit's clear button): judged with their control, never alone.
bool IsInternal(const QWidget *w, const QWidget *window)
{
    // The walk begins at the parent and stops before the window, so neither the widget itself nor
    // the window can make it internal: a table is judged, while what sits in its cells is not.
    for (const QWidget *p = w->parentWidget(); p && p != window; p = p->parentWidget())
        if (qobject_cast<const QAbstractItemView *>(p) || qobject_cast<const QComboBox *>(p) ||
            qobject_cast<const QAbstractSpinBox *>(p) || qobject_cast<const QLineEdit *>(p) ||
            qobject_cast<const QTabBar *>(p))
            return true;
    // Scroll bars have their own pass in WindowLookFaults, and menus go through MenuLookFaults.
    return qobject_cast<const QScrollBar *>(w) || qobject_cast<const QMenu *>(w);
}

bool InPalette(QRgb rgb)
{
    // A QRgb carries alpha in its top byte; the mask leaves the 24 colour bits that the palette
    // entries are compared by.
    for (const KioskLook::TPaletteEntry &e : KioskLook::Palette)
        if ((rgb & 0xffffffu) == e.rgb)
            return true;
    return false;
}

// The drawn pixel standing out most from a background inside a part of a picture.
double BestContrast(const QImage &shot, const QRect &part, const QColor &back)
{
    // 1 is the ratio of two equal colours and the lowest there is, so an empty part gives 1. The
    // part must lie inside the picture, which is why callers intersect it first.
    double best = 1;
    for (int y = part.top(); y <= part.bottom(); ++y)
        for (int x = part.left(); x <= part.right(); ++x)
            best = std::max(best, ContrastRatio(QColor::fromRgb(shot.pixel(x, y)), back));
    return best;
}

const KioskLook::TColourRole kTracks[] = {KioskLook::TColourRole::Background, KioskLook::TColourRole::Surface,
                                           KioskLook::TColourRole::SurfaceAlt};

// A progress bar (a dialog's, or a status list's cell): the part done in the
// kiosk palette, the track on one of its surfaces (never a white box), apart, the percentage in the type scale and
// standing out from both.
void CheckProgress(QProgressBar *bar, const TWindowLookRules &rules, QStringList &faults)
{
    // The bar is drawn alone, so the coordinates below start at its own corner. RGB32 makes the
    // pixels opaque and thus comparable.
    const QImage shot = bar->grab().toImage().convertToFormat(QImage::Format_RGB32);
    if (shot.width() < 24 || shot.height() < 12 || bar->orientation() != Qt::Horizontal)
        return;
    // The divisor is at least 1, so a bar whose minimum equals its maximum does not divide by
    // zero. A bar from 0 to 100 standing at 30 and 200 px wide gives done 0.3 and split 60:
    // columns 0 to 59 are the part done, the rest is track.
    const double done = double(bar->value() - bar->minimum()) / std::max(1, bar->maximum() - bar->minimum());
    const int split = int(std::lround(done * shot.width()));
    const int y = shot.height() / 2;
    QColor fill, track;
    // A part is sampled only from 12 px width on, 6 px in from the bar's end, which keeps the
    // sample clear of the frame and of the split. A narrower part leaves its colour invalid, and
    // the checks further down pass over it.
    if (split >= 12) {
        fill = QColor::fromRgb(shot.pixel(6, y));
        if (!InPalette(fill.rgb()))
            faults << QStringLiteral("%1: the part done is %2, not a kiosk colour").arg(Name(bar), fill.name());
    }
    if (shot.width() - split >= 12) {
        // The mirror of the sample on the left: in a bar 200 px wide this is column 193, 6 px from
        // the last one.
        track = QColor::fromRgb(shot.pixel(shot.width() - 7, y));
        using KioskLook::TColourRole;
        if (!std::any_of(std::begin(kTracks), std::end(kTracks),
                         [&](TColourRole role) { return (track.rgb() & 0xffffffu) == KioskLook::Rgb(role); }))
            faults << QStringLiteral("%1: the track is %2, not a kiosk surface").arg(Name(bar), track.name());
    }
    if (fill.isValid() && track.isValid() && ContrastRatio(fill, track) < 1.5)
        faults << QStringLiteral("%1: the part done (%2) hardly differs from the track (%3)")
                      .arg(Name(bar), fill.name(), track.name());
    const QString text = bar->isTextVisible() ? bar->text() : QString();
    if (text.isEmpty())
        return;
    // QFontInfo tells the size in use even where the font was set in points, for which
    // QFont::pixelSize gives -1.
    const int px = QFontInfo(bar->font()).pixelSize();
    if (px < rules.minTextPx)
        faults << QStringLiteral("%1: text %2 px, below %3").arg(Name(bar)).arg(px).arg(rules.minTextPx);
    // Where the percentage stands, on each colour it lies over.
    const QFontMetrics fm(bar->font());
    const int w = fm.horizontalAdvance(text), h = fm.ascent();
    // The text is taken to stand in the middle of the bar. The inset of 3 px keeps the frame out,
    // as a dark frame pixel would otherwise count as text that stands out.
    const QRect where = QRect((shot.width() - w) / 2, (shot.height() - h) / 2, w, h).intersected(shot.rect().adjusted(3, 3, -3, -3));
    const auto check = [&](const QRect &part, const QColor &back, const char *what) {
        const QRect r = where.intersected(part);
        // A strip under 6 px may hold no stroke of a letter and says nothing about contrast. With
        // a text 30 px wide in a bar of 200 px, columns 85 to 114 are looked at: at 50 percent
        // each colour gets 15 of them and both are judged, at 30 percent the text lies on the
        // track alone.
        if (!back.isValid() || r.width() < 6)
            return;
        const double ratio = BestContrast(shot, r, back);
        if (ratio < rules.minContrast)
            faults << QStringLiteral("%1: its text on the %2 (%3), contrast %4:1")
                          .arg(Name(bar), QLatin1String(what), back.name()).arg(ratio, 0, 'f', 1);
    };
    check(QRect(0, 0, split, shot.height()), fill, "part done");
    check(QRect(split, 0, shot.width() - split, shot.height()), track, "track");
}

bool Shown(const QWidget *w, const QWidget *window)
{
    // isVisibleTo also sees hidden parents, so the controls on a tab page that is not in front are
    // left out. Child dialogs are windows of their own and are not judged here.
    return !w->isHidden() && w->isVisibleTo(window) && !w->isWindow() && w->width() > 0 && w->height() > 0;
}

QString ButtonCaption(const QAbstractButton *b)
{
    QString text = b->text();
    // A doubled ampersand stands for one that is shown. It is parked as a control character while
    // the shortcut marks go, so "Save && &Close" becomes "Save & Close"; removing the marks first
    // would lose it.
    text.replace(QLatin1String("&&"), QString(QChar(0x1)));
    text.remove(u'&');
    text.replace(QChar(0x1), u'&');
    return text;
}

// The colour most of the widget's pixels have: what its text stands on.
QColor Behind(const QImage &shot, const QRect &area)
{
    // Letters cover less area than their ground, and their smoothed edges spread over many shades,
    // so the most frequent colour is the ground. An area outside the picture counts nothing and
    // yields black.
    QHash<QRgb, int> counts;
    const QRect r = area.intersected(shot.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            ++counts[shot.pixel(x, y) & 0xffffff];
    QRgb best = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            best = it.key();
        }
    return QColor::fromRgb(best);
}

// Relative luminance as WCAG defines it, from 0 for black to 1 for white: each sRGB channel is
// made linear before it is weighted.
double Luminance(const QColor &c)
{
    auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

bool ShowsText(const QWidget *w)
{
    if (auto *l = qobject_cast<const QLabel *>(w))
        return !l->text().isEmpty();
    if (auto *b = qobject_cast<const QAbstractButton *>(w))
        return !b->text().isEmpty();
    if (auto *g = qobject_cast<const QGroupBox *>(w))
        return !g->title().isEmpty();
    // These count even while empty, because text can appear in them later and their font has to be
    // large enough by then.
    return qobject_cast<const QLineEdit *>(w) || qobject_cast<const QComboBox *>(w) ||
           qobject_cast<const QTabBar *>(w) || qobject_cast<const QAbstractItemView *>(w);
}

// The controls whose whole area a finger takes. Tab bars and item views are absent because
// CheckTarget measures their tabs and rows instead.
bool IsPressed(const QWidget *w)
{
    return qobject_cast<const QAbstractButton *>(w) || qobject_cast<const QLineEdit *>(w) ||
           qobject_cast<const QComboBox *>(w) || qobject_cast<const QSlider *>(w) ||
           qobject_cast<const QAbstractSpinBox *>(w);
}

void CheckCaption(QWidget *w, QStringList &faults)
{
    const QFontMetrics fm(w->font());
    if (auto *l = qobject_cast<QLabel *>(w)) {
        // Font metrics would count the tags of formatted text as letters, so such a label is not
        // measured here.
        if (l->text().isEmpty() || Qt::mightBeRichText(l->text()) || l->textFormat() == Qt::RichText)
            return;
        const QRect room = l->contentsRect().adjusted(l->margin(), l->margin(), -l->margin(), -l->margin());
        QSize need;
        // With word wrap the width is fixed and the height left open, so too much text shows as
        // missing height. A single word longer than the line is not broken and still shows as
        // missing width.
        if (l->wordWrap())
            need = fm.boundingRect(QRect(0, 0, room.width(), 100000), Qt::TextWordWrap | Qt::TextExpandTabs, l->text()).size();
        else
            need = fm.boundingRect(QRect(0, 0, 100000, 100000), Qt::TextExpandTabs, l->text()).size();
        if (need.width() > room.width() || need.height() > room.height())
            faults << QStringLiteral("%1: caption \"%2\" needs %3x%4, has %5x%6")
                          .arg(Name(w), l->text().left(40))
                          .arg(need.width()).arg(need.height()).arg(room.width()).arg(room.height());
        return;
    }
    if (auto *b = qobject_cast<QAbstractButton *>(w)) {
        if (b->text().isEmpty())
            return;
        // A check box's or choice's caption beside its box, in the state shown.
        if (qobject_cast<QCheckBox *>(b) || qobject_cast<QRadioButton *>(b)) {
            // The style alone knows how much room is left beside the box, so it is asked with an
            // option filled as for drawing. A caption that fits here still goes through the
            // general button check below.
            QStyleOptionButton option;
            option.initFrom(b);
            option.text = b->text();
            option.state |= b->isChecked() ? QStyle::State_On : QStyle::State_Off;
            const bool radio = qobject_cast<QRadioButton *>(b) != nullptr;
            const QRect contents = b->style()->subElementRect(
                radio ? QStyle::SE_RadioButtonContents : QStyle::SE_CheckBoxContents, &option, b);
            if (fm.horizontalAdvance(ButtonCaption(b)) > contents.width())
                faults << QStringLiteral("%1: caption \"%2\" needs %3 px beside its box, has %4")
                              .arg(Name(w), ButtonCaption(b))
                              .arg(fm.horizontalAdvance(ButtonCaption(b)))
                              .arg(contents.width());
        }
        const QSize hint = b->sizeHint();
        // The caption alone must fit inside the button's face.
        const int textWidth = fm.horizontalAdvance(ButtonCaption(b));
        // The hint's width covers icon and padding as well as the text, with 1 px of tolerance.
        // Its height only appears in the message: what is judged is whether one line of the font
        // fits the button's height.
        if (hint.width() > b->width() + 1 || textWidth > b->width() || fm.height() > b->height())
            faults << QStringLiteral("%1: caption \"%2\" needs %3x%4, has %5x%6")
                          .arg(Name(w), ButtonCaption(b))
                          .arg(hint.width()).arg(hint.height()).arg(b->width()).arg(b->height());
        return;
    }
    // Item views without a column header, such as plain lists, leave this null and match none of
    // the later branches.
    QHeaderView *header = nullptr;
    if (auto *table = qobject_cast<QTableView *>(w))
        header = table->horizontalHeader();
    else if (auto *tree = qobject_cast<QTreeView *>(w))
        header = tree->header();
    if (header) {
        // Each column's title whole in its section.
        if (header->isHidden() || !header->model())
            return;
        const QFontMetrics hm(header->font());
        for (int i = 0; i < header->count(); ++i) {
            if (header->isSectionHidden(i) || header->sectionSize(i) <= 0)
                continue;
            const QString title = header->model()->headerData(i, Qt::Horizontal).toString();
            // A title needs 8 px beyond its letters: one of 93 px needs 101 and is reported in a
            // section of 100.
            if (!title.isEmpty() && hm.horizontalAdvance(title) + 8 > header->sectionSize(i))
                faults << QStringLiteral("%1: column title \"%2\" needs %3 px, has %4")
                              .arg(Name(w), title)
                              .arg(hm.horizontalAdvance(title) + 8)
                              .arg(header->sectionSize(i));
        }
        return;
    }
    if (auto *g = qobject_cast<QGroupBox *>(w)) {
        // 16 px are added for the room beside the title, so a title of 90 px needs a box at least
        // 106 wide.
        const int need = fm.horizontalAdvance(g->title()) + 16;
        if (!g->title().isEmpty() && need > g->width())
            faults << QStringLiteral("%1: title \"%2\" needs %3 px, has %4").arg(Name(w), g->title()).arg(need).arg(g->width());
        return;
    }
    if (auto *bar = qobject_cast<QTabBar *>(w)) {
        // QTabBar shows its arrow buttons only when the tabs do not fit in the row, so a visible
        // one is enough to tell.
        for (QToolButton *arrow : bar->findChildren<QToolButton *>())
            if (arrow->isVisible())
                faults << QStringLiteral("%1: the tab row scrolls (not every tab shows)").arg(Name(w));
        for (int i = 0; i < bar->count(); ++i) {
            if (!bar->isTabVisible(i))
                continue;
            const QRect tab = bar->tabRect(i);
            if (!bar->rect().contains(tab) ||
                fm.horizontalAdvance(bar->tabText(i)) > tab.width())
                faults << QStringLiteral("%1: tab \"%2\" cut (%3)").arg(Name(w), bar->tabText(i), Rect(tab));
        }
    }
}

void CheckTarget(QWidget *w, const TWindowLookRules &rules, QStringList &faults)
{
    // Tab bars and item views return early, since a finger aims at a tab or a row and the height
    // of the whole widget would say nothing.
    if (auto *bar = qobject_cast<QTabBar *>(w)) {
        for (int i = 0; i < bar->count(); ++i)
            if (bar->isTabVisible(i) && bar->tabRect(i).height() < rules.minTarget)
                faults << QStringLiteral("%1: tab \"%2\" is %3 px high, below %4")
                              .arg(Name(w), bar->tabText(i)).arg(bar->tabRect(i).height()).arg(rules.minTarget);
        return;
    }
    if (auto *view = qobject_cast<QAbstractItemView *>(w)) {
        if (view->model() && view->model()->rowCount() > 0) {
            const auto *table = qobject_cast<const QTableView *>(view);
            // The first row stands for them all. A table is asked for its row height directly,
            // other views for the rectangle of their first item; a height of 0 means nothing is
            // laid out there and is passed over.
            const int row = table ? table->rowHeight(0) : view->visualRect(view->model()->index(0, 0)).height();
            if (row > 0 && row < rules.minTarget)
                faults << QStringLiteral("%1: rows are %2 px high, below %3").arg(Name(w)).arg(row).arg(rules.minTarget);
            // A box ticked in a cell: at least half the target, as a check box's.
            for (int c = 0; c < view->model()->columnCount(); ++c) {
                const QModelIndex cell = view->model()->index(0, c);
                // Only a cell that can be ticked, has a check state and is laid out draws a box to
                // measure.
                if (!(view->model()->flags(cell) & Qt::ItemIsUserCheckable) ||
                    !view->model()->data(cell, Qt::CheckStateRole).isValid() || view->visualRect(cell).isEmpty())
                    continue;
                QStyleOptionViewItem option;
                option.initFrom(view);
                option.rect = view->visualRect(cell);
                // The style lays out a box only for an option that says there is one, so this must
                // be set before the rectangle is asked for.
                option.features |= QStyleOptionViewItem::HasCheckIndicator;
                const QRect box = view->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, view);
                if (box.height() < rules.minTarget / 2)
                    faults << QStringLiteral("%1: the box in column %2 is %3 px, below %4")
                                  .arg(Name(w)).arg(c).arg(box.height()).arg(rules.minTarget / 2);
            }
        }
        return;
    }
    if (!IsPressed(w))
        return;
    // Push and tool buttons must reach the target both ways. For the others, such as line edits
    // and check boxes, the height alone decides.
    const bool square = qobject_cast<QPushButton *>(w) || qobject_cast<QToolButton *>(w);
    if (w->height() < rules.minTarget || (square && w->width() < rules.minTarget))
        faults << QStringLiteral("%1: target %2x%3 below %4").arg(Name(w)).arg(w->width()).arg(w->height()).arg(rules.minTarget);
}

// The view a scroll bar scrolls: the parent of its container, else its parent.
QWidget *OwnerOfScrollBar(QScrollBar *bar)
{
    // A scroll area puts its bar into a container and the container into itself, so the view is
    // two steps up. A bar without a parent stands for itself.
    QWidget *container = bar->parentWidget();
    if (!container)
        return bar;
    return container->parentWidget() ? container->parentWidget() : container;
}

} // namespace

// The order of the colours does not matter, as the lighter always goes on top. Black on white
// gives (1 + 0.05) / (0 + 0.05) = 21, and equal colours give 1; the 0.05 also keeps black from
// dividing by zero.
double ContrastRatio(const QColor &a, const QColor &b)
{
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The window must be on the screen when this is called: in one not shown, visibleRegion is empty
// and isVisible false, so the contrast of texts and the overflow of tool bars and tab rows would
// go unjudged.
QStringList WindowLookFaults(QWidget *window, const TWindowLookRules &rules)
{
    QStringList faults;
    if (!rules.screen.contains(window->frameGeometry()))
        faults << QStringLiteral("window %1 (%2) leaves the screen %3")
                      .arg(Name(window), Rect(window->frameGeometry()), Rect(rules.screen));
    // One picture serves all the text checks below, which map each control into the window's
    // coordinates to find its pixels.
    const QImage shot = window->grab().toImage().convertToFormat(QImage::Format_RGB32);

    QList<QWidget *> controls;
    for (QWidget *w : window->findChildren<QWidget *>())
        if (Shown(w, window) && !IsInternal(w, window))
            controls << w;

    for (QWidget *w : controls) {
        if (auto *bar = qobject_cast<QToolBar *>(w))
            for (QToolButton *b : bar->findChildren<QToolButton *>(QStringLiteral("qt_toolbar_ext_button")))
                if (b->isVisible())
                    faults << QStringLiteral("%1: the tool bar overflows").arg(Name(w));
        // Qt's own helper widgets carry names starting with "qt_" and are skipped. Tab bars are
        // the exception, because the one inside a QTabWidget is named that way too. The tool bar
        // check stands before this line, so it runs whatever the bar's name.
        if (w->objectName().startsWith(QLatin1String("qt_")) && !qobject_cast<QTabBar *>(w))
            continue;
        // Inside its parent (the content of a scroll area may be larger).
        QWidget *parent = w->parentWidget();
        if (parent && parent != window && !parent->objectName().startsWith(QLatin1String("qt_scrollarea")) &&
            !parent->rect().contains(w->geometry()))
            faults << QStringLiteral("%1 (%2) is cut by %3 (%4)").arg(Name(w), Rect(w->geometry()), Name(parent), Rect(parent->rect()));
        if (parent == window && !window->rect().contains(w->geometry()))
            faults << QStringLiteral("%1 (%2) reaches outside the window").arg(Name(w), Rect(w->geometry()));
        CheckCaption(w, faults);
        CheckTarget(w, rules, faults);
        if (ShowsText(w)) {
            const int px = QFontInfo(w->font()).pixelSize();
            if (px < rules.minTextPx)
                faults << QStringLiteral("%1: text %2 px, below %3").arg(Name(w)).arg(px).arg(rules.minTextPx);
        }
        // Text against what lies behind it.
        const bool plainText = (qobject_cast<QLabel *>(w) && !Qt::mightBeRichText(static_cast<QLabel *>(w)->text())) ||
                               qobject_cast<QAbstractButton *>(w);
        // (Only where it shows: a scrolled page's lower part is not on the screen.)
        const QRect seen = w->visibleRegion().boundingRect();
        // A label with formatted text (a link): its most standing-out pixel, as drawn.
        const auto *rich = qobject_cast<QLabel *>(w);
        // The palette does not tell the colours that markup or links give the text, so the pixels
        // decide. The label must be seen whole: one partly scrolled away would be compared with
        // pixels that belong to something else.
        if (rich && !plainText && !rich->text().isEmpty() && w->isEnabled() && seen.size() == w->size()) {
            const QRect area(w->mapTo(window, QPoint(0, 0)), w->size());
            const QColor back = Behind(shot, area);
            const double ratio = BestContrast(shot, area.intersected(shot.rect()), back);
            if (ratio < rules.minContrast)
                faults << QStringLiteral("%1: text on %2, contrast %3:1").arg(Name(w), back.name()).arg(ratio, 0, 'f', 1);
        }
        if (plainText && ShowsText(w) && w->isEnabled() && seen.size() == w->size()) {
            // The Active group is asked for by name, so the result does not depend on whether the
            // window has the focus during the test.
            const QColor text = w->palette().color(QPalette::Active, w->foregroundRole());
            const QColor back = Behind(shot, QRect(w->mapTo(window, QPoint(0, 0)), w->size()));
            const double ratio = ContrastRatio(text, back);
            if (ratio < rules.minContrast)
                faults << QStringLiteral("%1: text %2 on %3, contrast %4:1")
                              .arg(Name(w), text.name(), back.name()).arg(ratio, 0, 'f', 1);
        }
    }

    // Searched in the whole window and not in the gathered controls, as a bar in a list's cell
    // counts as internal and is missing there.
    for (QProgressBar *bar : window->findChildren<QProgressBar *>())
        if (!bar->isHidden() && bar->isVisibleTo(window))
            CheckProgress(bar, rules, faults);
    // A scroll bar shown is taken by a finger: as thick as a target.
    for (QScrollBar *bar : window->findChildren<QScrollBar *>()) {
        if (!rules.scrollBarsTaken || bar->isHidden() || !bar->isVisibleTo(window))
            continue;
        // The thickness lies across the direction of scrolling: the width of a vertical bar, the
        // height of a horizontal one.
        const int thickness = bar->orientation() == Qt::Vertical ? bar->width() : bar->height();
        if (thickness < rules.minTarget)
            // Named by its view (the bar sits in the view's container for it).
            faults << QStringLiteral("%1: scroll bar %2 px thick, below %3")
                          .arg(Name(OwnerOfScrollBar(bar)))
                          .arg(thickness)
                          .arg(rules.minTarget);
    }

    // Siblings keep apart.
    QList<QWidget *> parents{window};
    // Each control is taken as a possible parent, because geometries are relative to the parent
    // and can only be compared between siblings.
    for (QWidget *w : controls)
        parents << w;
    for (QWidget *p : parents) {
        QList<QWidget *> kids;
        for (QWidget *k : p->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
            if (controls.contains(k) && !k->objectName().startsWith(QLatin1String("qt_")))
                kids << k;
        for (int i = 0; i < kids.size(); ++i)
            for (int j = i + 1; j < kids.size(); ++j) {
                // Rectangles that merely touch do not intersect: one covering columns 0 to 99 and
                // a neighbour starting at 100 are apart.
                if (!kids[i]->geometry().intersects(kids[j]->geometry()))
                    continue;
                const QString a = Name(kids[i]), b = Name(kids[j]);
                // Which sibling comes first depends on the order of the parent's children, so the
                // pair is looked up both ways round.
                if (rules.allowedOverlaps.contains({a, b}) || rules.allowedOverlaps.contains({b, a}))
                    continue;
                faults << QStringLiteral("%1 (%2) overlaps %3 (%4)")
                              .arg(a, Rect(kids[i]->geometry()), b, Rect(kids[j]->geometry()));
            }
    }
    return faults;
}

// Judges cells by what was really drawn, as a delegate may use colours that neither the palette
// nor the model tells. Only top-level rows are visited, and a view without a model has no faults.
QStringList ItemViewContrastFaults(QAbstractItemView *view, double minContrast)
{
    QStringList faults;
    const QAbstractItemModel *model = view->model();
    if (!model)
        return faults;
    // The viewport is photographed, not the view, because visualRect gives viewport coordinates; a
    // header or frame in the picture would shift each cell.
    const QImage shot = view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    for (int r = 0; r < model->rowCount(); ++r)
        for (int c = 0; c < model->columnCount(); ++c) {
            const QModelIndex index = model->index(r, c);
            // A cell scrolled out of sight leaves nothing after the intersection and is skipped,
            // so only the rows that show are judged.
            const QRect cell = view->visualRect(index).intersected(shot.rect());
            if (cell.isEmpty() || index.data(Qt::DisplayRole).toString().trimmed().isEmpty())
                continue;
            // The ground is found per cell, so a selected or coloured row is measured against its
            // own colour. The best pixel then counts, since the smoothed edges of letters are
            // paler than the letters themselves.
            const QColor back = Behind(shot, cell);
            double best = 1.0;
            for (int y = cell.top(); y <= cell.bottom(); ++y)
                for (int x = cell.left(); x <= cell.right(); ++x)
                    best = std::max(best, ContrastRatio(QColor::fromRgb(shot.pixel(x, y)), back));
            if (best < minContrast)
                faults << QStringLiteral("%1: row %2 \"%3\" column %4 at %5:1 on %6")
                              .arg(Name(view)).arg(r).arg(index.data().toString()).arg(c).arg(best, 0, 'f', 1)
                              .arg(back.name());
        }
    return faults;
}

QStringList MenuLookFaults(QMenu *menu, const TWindowLookRules &rules)
{
    QStringList faults;
    // A menu that has not been shown may lack its style's font and its final size. Both are
    // settled here, before the rows are measured.
    menu->ensurePolished();
    menu->adjustSize();
    for (QAction *a : menu->actions()) {
        if (a->isSeparator() || !a->isVisible())
            continue;
        const QRect row = menu->actionGeometry(a);
        const QString caption = QString(a->text()).remove(u'&');
        if (row.height() < rules.minTarget)
            faults << QStringLiteral("menu %1: row \"%2\" is %3 px high, below %4")
                          .arg(Name(menu), caption).arg(row.height()).arg(rules.minTarget);
        // An action's font may set just some properties, such as bold; resolve takes the rest, the
        // size among them, from the menu's font.
        const int px = QFontInfo(a->font().resolve(menu->font())).pixelSize();
        if (px < rules.minTextPx)
            faults << QStringLiteral("menu %1: row \"%2\" text %3 px").arg(Name(menu), caption).arg(px);
        if (QFontMetrics(menu->font()).horizontalAdvance(caption) > row.width())
            faults << QStringLiteral("menu %1: row \"%2\" cut").arg(Name(menu), caption);
        // Submenus are judged by the same rules, however deep, and their faults join this list.
        if (a->menu())
            faults << MenuLookFaults(a->menu(), rules);
    }
    if (menu->sizeHint().height() > rules.screen.height() || menu->sizeHint().width() > rules.screen.width())
        faults << QStringLiteral("menu %1 is larger than the screen").arg(Name(menu));
    return faults;
}

// Saves a picture of the window for a person to look at, but only when the environment variable
// names a folder, which is created if needed. A second call with the same name replaces the
// picture.
void DumpWindow(QWidget *window, const QString &name)
{
    const QString dir = qEnvironmentVariable("PELVARO_LOOK_DUMP");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    window->grab().save(QDir(dir).filePath(name + QStringLiteral(".png")));
}

} // namespace pelvaro::test
