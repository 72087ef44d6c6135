#include "unumberboxdelegate.h"

#include "gui/ukeyboardfields.h"
#include "gui/unumberbox.h"
#include "system/text/unumbers.h"

#include <QAbstractItemView>
#include <QFocusEvent>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace pelvaro {

TNumberBoxDelegate::TNumberBoxDelegate(int decimals, QObject *parent)
    : QStyledItemDelegate(parent), m_decimals(std::max(0, decimals))
{
}

void TNumberBoxDelegate::SetKeyboard(TKeyboardFields *keyboard)
{
    m_keyboard = keyboard;
}

TKeyboardFields *TNumberBoxDelegate::Keyboard() const
{
    return m_keyboard.data();
}

QString TNumberBoxDelegate::EditText(double value) const
{
    if (m_decimals == 0)
        return QString::number(std::llround(value));
    return Numbers::FormatComma(value, m_decimals);
}

QWidget *TNumberBoxDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const
{
    auto *box = new QLineEdit(parent);
    box->setObjectName(QStringLiteral("edtNumberCell"));
    box->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    box->setValidator(new QRegularExpressionValidator(
        QRegularExpression(m_decimals == 0 ? QStringLiteral("\\d{0,9}") : QStringLiteral("-?\\d{0,9}([.,]\\d{0,6})?")), box));
    TNumberBox::Attach(box);
    QWidget *window = parent ? parent->window() : nullptr;
    if (!m_keyboard && window)
        m_keyboard = new TKeyboardFields(window);
    if (m_keyboard) {
        m_keyboard->AddField(box);
        // The view gives the box its focus once it stands in the cell: the
        // keyboard comes then, clear of it.
        QPointer<QLineEdit> guarded(box);
        QPointer<TKeyboardFields> keys(m_keyboard);
        QTimer::singleShot(0, box, [guarded, keys] {
            if (guarded && keys && guarded->hasFocus())
                keys->Show(guarded);
        });
    }
    return box;
}

bool TNumberBoxDelegate::eventFilter(QObject *editor, QEvent *event)
{
    if (event->type() == QEvent::FocusOut && static_cast<QFocusEvent *>(event)->reason() == Qt::ActiveWindowFocusReason)
        return false;
    return QStyledItemDelegate::eventFilter(editor, event);
}

void TNumberBoxDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    auto *box = qobject_cast<QLineEdit *>(editor);
    if (!box)
        return;
    const QVariant value = index.data(Qt::EditRole);
    box->setText(value.isValid() ? EditText(value.toDouble()) : QString());
    box->selectAll();
}

void TNumberBoxDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    auto *box = qobject_cast<QLineEdit *>(editor);
    if (!box)
        return;
    const QString text = box->text().trimmed();
    double value = 0.0;
    if (text.isEmpty())
        value = 0.0;
    else if (!TNumberBox::ReadDecimal(text, &value))
        return;
    if (m_decimals == 0)
        model->setData(index, QVariant(qlonglong(std::llround(value))), Qt::EditRole);
    else
        model->setData(index, QVariant(value), Qt::EditRole);
}

void TNumberBoxDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                              const QModelIndex &index) const
{
    QRect r = option.rect;
    // The box never narrower than its number (with room for a few more digits),
    // growing leftwards from the cell's right edge where the view has room.
    const QVariant value = index.data(Qt::EditRole);
    const QString longest = (value.isValid() ? EditText(value.toDouble()) : QString()) + QStringLiteral("00");
    const int wanted = editor->fontMetrics().horizontalAdvance(longest) + 2 * 8 + 4;
    if (r.width() < wanted) {
        const int left = std::max(0, r.right() + 1 - wanted);
        r.setLeft(left);
        r.setWidth(std::max(r.width(), wanted));
    }
    r.setHeight(std::max(r.height(), editor->sizeHint().height()));
    editor->setGeometry(r);
}

} // namespace pelvaro
