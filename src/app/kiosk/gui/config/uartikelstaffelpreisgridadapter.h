#pragma once

// The grid of one article's tier prices: article number and quantity read-only,
// price and barcode edited in place on the article (a copy the page owns).

#include <QAbstractTableModel>

namespace pelvaro {

class TArtikel;

class TArtikelStaffelPreisGridAdapter : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column { ColNummer = 0, ColMenge = 1, ColPreis = 2, ColBarcode = 3, ColCount };
    explicit TArtikelStaffelPreisGridAdapter(TArtikel *artikel, QObject *parent = nullptr);

    int GetRowCount() const;
    QVariant GetValue(int row, int column) const;
    // Price (empty is 0) or barcode (at most 10 characters); other columns are not stored.
    void SetValue(int row, int column, const QVariant &value);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    TArtikel *m_artikel;
};

} // namespace pelvaro
