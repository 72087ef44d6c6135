/*
 * Gives list rows a minimum height and paints their background colour beneath the text; a separate
 * function computes the contrast of two colours.
 */
#include "ukioskrowdelegate.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace pelvaro {

TKioskRowDelegate::TKioskRowDelegate(int minRowHeight, QObject *parent)
    : QStyledItemDelegate(parent)
    , m_minRowHeight(minRowHeight)
{
}

// Only raises the height: with a minimum of 48, a hint of 30 becomes 48 and one of 60 stays.
QSize TKioskRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setHeight(std::max(size.height(), m_minRowHeight));
    return size;
}

void TKioskRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The page's style sheet draws the rows without their own background: the
    // row's colour goes under them first (the selection still covers it).
    const QVariant background = index.data(Qt::BackgroundRole);
    // A cell without a background role yields a variant that does not convert, so nothing is
    // filled.
    if (background.canConvert<QBrush>() && !(option.state & QStyle::State_Selected))
        painter->fillRect(option.rect, background.value<QBrush>());
    QStyledItemDelegate::paint(painter, option, index);
}

// The order of the colours does not matter. Black against white gives (1 + 0.05) / (0 + 0.05) =
// 21, equal colours give 1.
double ContrastRatio(const QColor &a, const QColor &b)
{
    const auto luminance = [](const QColor &c) {
        const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace pelvaro
