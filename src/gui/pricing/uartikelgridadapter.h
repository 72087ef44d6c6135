#pragma once

// A table model over a list of articles (not owned): number, name, price, tier
// flag, barcode, active flag. The article dialog shows it read-only; the
// configuration's article page edits price, barcode and the active flag in place.

#include <QAbstractTableModel>
#include <vector>

namespace pelvaro {

class TArtikel;

class TArtikelGridAdapter : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column { ColNummer = 0, ColName = 1, ColPreis = 2, ColStaffel = 3, ColBarcode = 4, ColAktiv = 5, ColCount };

    explicit TArtikelGridAdapter(std::vector<TArtikel *> *list, QObject *parent = nullptr);

    // The value of a cell by column index.
    QVariant GetValue(int row, int column) const;
    // Writes price (empty is 0), barcode (at most 10 characters) or the active
    // flag (never off for its product line's default article); raises on refusal.
    void SetValue(int row, int column, const QVariant &value);
    // The list changed: the grid reads it again.
    void DataChanged();
    void SetEditable(bool editable) { m_editable = editable; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    std::vector<TArtikel *> *m_list;
    bool m_editable = false;
};

} // namespace pelvaro
