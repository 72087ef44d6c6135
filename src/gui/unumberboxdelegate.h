#pragma once

// The inline box of a table's number cells (prices, quantities): a number box
// (TNumberBox) that shows the cell's number as the station writes it (a
// decimal comma), reads a comma or a point, is never narrower than its number
// and brings the station's on-screen keyboard, which Enter puts away.

#include <QPointer>
#include <QStyledItemDelegate>

namespace pelvaro {

class TKeyboardFields;

class TNumberBoxDelegate : public QStyledItemDelegate
{
public:
    // decimals: the places a decimal cell shows in its box (0: a whole number).
    TNumberBoxDelegate(int decimals, QObject *parent);

    // The keyboard the boxes bring (made for the view's window on first use when none is given).
    void SetKeyboard(TKeyboardFields *keyboard);
    TKeyboardFields *Keyboard() const;

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    // A text that is no number leaves the cell as it was.
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // The text a box shows for a number.
    QString EditText(double value) const;

protected:
    // The keyboard's window coming up takes the activation from the table's
    // window for a moment (it hands it back): the box stays open then.
    bool eventFilter(QObject *editor, QEvent *event) override;

private:
    int m_decimals;
    mutable QPointer<TKeyboardFields> m_keyboard;
};

} // namespace pelvaro
