#include "unumberboxdelegate.h"

#include "gui/ukeyboardfields.h"
#include "gui/unumberbox.h"
#include "system/text/unumbers.h"

#include <QAbstractItemView>
#include <QFocusEvent>
#include <QLineEdit>
#include <QRegularExpression>
#include <QValidator>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace pelvaro {

namespace {

// What a cell's box takes: every key a number is typed with shows as typed
// (never dropped, which would make "1.234,50" read as 1,2345); only a number
// the station reads is acceptable, so Enter does not close the box on
// anything else and the cell keeps its number.
class TCellNumberValidator : public QValidator
{
public:
    TCellNumberValidator(int decimals, QObject *parent) : QValidator(parent), m_decimals(decimals) {}

    State validate(QString &input, int &) const override
    {
        static const QRegularExpression keys(QStringLiteral("^[-0-9.,]{0,16}$"));
        if (!keys.match(input).hasMatch())
            return Invalid;
        if (m_decimals == 0) {
            static const QRegularExpression whole(QStringLiteral("^\\d{1,9}$"));
            return whole.match(input).hasMatch() ? Acceptable : Intermediate;
        }
        return TNumberBox::ReadDecimal(input, nullptr) ? Acceptable : Intermediate;
    }

private:
    int m_decimals;
};

} // namespace

TNumberBoxDelegate::TNumberBoxDelegate(int decimals, QObject *parent)
    : QStyledItemDelegate(parent), m_decimals(std::max(0, decimals))
{
    // A finger's tap on a cell this box serves opens it, as a double tap does.
    if (auto *view = qobject_cast<QAbstractItemView *>(parent)) {
        QPointer<QAbstractItemView> guarded(view);
        connect(view, &QAbstractItemView::clicked, this, [this, guarded](const QModelIndex &index) {
            if (guarded && guarded->itemDelegateForIndex(index) == this && (index.flags() & Qt::ItemIsEditable)
                && !guarded->indexWidget(index))
                guarded->edit(index);
        });
    }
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
    box->setValidator(new TCellNumberValidator(m_decimals, box));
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
    // An emptied box or a text that is no number the station reads leaves the
    // cell's number: an emptied price is never taken as a free article.
    const QString text = box->text().trimmed();
    double value = 0.0;
    if (!box->hasAcceptableInput() || !TNumberBox::ReadDecimal(text, &value))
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
