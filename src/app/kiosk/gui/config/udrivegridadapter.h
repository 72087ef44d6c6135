#pragma once

// The drive grid of the system tab over the dialog's own list of drive entries:
// column 0 the drive name (read-only), column 1 the drive type's caption, chosen
// from the system settings' drive types.

#include <QAbstractTableModel>
#include <QStyledItemDelegate>
#include <vector>

namespace pelvaro {

class TDriveConfig;
class TKioskSystemSettings;

class TDriveGridAdapter : public QAbstractTableModel
{
    Q_OBJECT
public:
    TDriveGridAdapter(std::vector<TDriveConfig> *list, const TKioskSystemSettings *system, QObject *parent = nullptr);

    int GetRowCount() const;
    QString GetValue(int row, int column) const;
    // Column 1 only: the system's drive type with that caption (the empty one when
    // none has it) is copied into the entry.
    void SetValue(int row, int column, const QString &value);
    // The list changed: sorted by drive name, ascending, and read again.
    void DataChanged();

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    std::vector<TDriveConfig> *m_list;
    const TKioskSystemSettings *m_system;
};

// The fixed drop-down of the "Typ" column.
class TDriveTypeDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    TDriveTypeDelegate(QStringList captions, QObject *parent = nullptr);
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;

private:
    QStringList m_captions;
};

} // namespace pelvaro
