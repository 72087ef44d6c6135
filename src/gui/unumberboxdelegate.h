#pragma once

// The inline box of a table's number cells (prices, quantities): a number box
// (TNumberBox) that shows the cell's number as the station writes it (a
// decimal comma), shows what is typed as typed, reads a comma or a point,
// takes only a number (the cell keeps its own otherwise), is never narrower than its number
// and brings the station's on-screen keyboard, which Enter puts away.

#include <QPointer>
#include <QStyledItemDelegate>

namespace pelvaro {

class TKeyboardFields;

class TNumberBoxDelegate : public QStyledItemDelegate
{
public:
    // decimals: the places a decimal cell shows in its box (0: a whole number).
    // Given a view as its parent, a tap on a cell it serves opens the box.
    TNumberBoxDelegate(int decimals, QObject *parent);

    // The keyboard the boxes bring (made for the view's window on first use when none is given).
    void SetKeyboard(TKeyboardFields *keyboard);
    TKeyboardFields *Keyboard() const;

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    // An empty box or a text that is no number ("1.234,50") leaves the cell
    // as it was; Enter does not close the box on it.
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
