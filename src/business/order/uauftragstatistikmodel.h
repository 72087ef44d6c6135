#pragma once

// The order totals as a table model for grids and reports: one row per totals
// row in index order, one column per field. The display role gives the texts of
// the screens (amounts with two decimals); the edit role the raw values.

#include "uauftragstatistik.h"

#include <QAbstractTableModel>

namespace pelvaro {

class TAuftragStatistikModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit TAuftragStatistikModel(QObject *parent = nullptr);

    // Shows a copy of the statistic's rows (the statistic may be freed afterwards).
    void SetStatistik(const TAuftragStatistik &statistik);
    void Clear();

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    std::vector<TAuftragStatistikZeile> m_rows;
};

} // namespace pelvaro
