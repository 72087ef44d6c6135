#pragma once

// Rows of the article lists and the price list in the kiosk's look: each row at
// least a finger's target high, its own background (a group heading, a shade)
// painted under the text even where the page's style sheet draws the rows, and
// the text in the colour the row sets. The text is never shortened: columns are
// sized for it.

#include <QStyledItemDelegate>

namespace pelvaro {

class TKioskRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    TKioskRowDelegate(int minRowHeight, QObject *parent);

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    int m_minRowHeight;
};

// The contrast ratio of two colours (1 to 21) by their relative luminance.
double ContrastRatio(const QColor &a, const QColor &b);

} // namespace pelvaro
