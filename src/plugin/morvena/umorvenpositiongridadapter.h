#pragma once

// The position grid's data: one row per position of the wizard's list (not
// owned), the columns "Datei" (the name of the customer's file), "Format",
// "Oberfläche" and "Stück".

#include "umorvenposition.h"

#include <QAbstractTableModel>
#include <functional>
#include <memory>
#include <vector>

namespace pelvaro {

class TMorvenPositionGridAdapter : public QAbstractTableModel
{
public:
    explicit TMorvenPositionGridAdapter(std::vector<std::unique_ptr<TMorvenPosition>> &positions,
                                        QObject *parent = nullptr);

    int GetRowCount() const;
    QVariant GetValue(int record, int column) const;
    // Column 1 the format name, 2 the surface (by its word), 3 the count; a
    // count that is no number shows "Bitte geben Sie eine gültige Zahl ein." and
    // stays. A null value counts as the empty text, a null count as 0.
    void SetValue(int record, int column, const QVariant &value);
    void DeleteRecord(int record);
    // The list changed: every view reads it again.
    void Refresh();
    TMorvenPosition *Position(int record) const;

    std::function<void(TMorvenPosition *position)> OnDeletePosition;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    std::vector<std::unique_ptr<TMorvenPosition>> &m_positions;
};

} // namespace pelvaro
