/*
 * Shows the caller's vector of drive entries as a two-column table and writes a chosen drive type
 * back into it. The delegate's combo box hands its text to setData, and SetValue looks the type up
 * by that caption and copies it into the entry. The adapter keeps plain pointers to the list and
 * the system settings, so both must outlive it, and code that changes the list from outside has to
 * call DataChanged afterwards.
 */
#include "udrivegridadapter.h"

#include "business/settings/ukiosksystemsettings.h"
#include "business/settings/ukioskusersettings.h"

#include <QComboBox>
#include <algorithm>

namespace pelvaro {

TDriveGridAdapter::TDriveGridAdapter(std::vector<TDriveConfig> *list, const TKioskSystemSettings *system,
                                     QObject *parent)
    : QAbstractTableModel(parent), m_list(list), m_system(system)
{
}

int TDriveGridAdapter::GetRowCount() const
{
    return int(m_list->size());
}

QString TDriveGridAdapter::GetValue(int row, int column) const
{
    const TDriveConfig &d = m_list->at(std::size_t(row));
    return column == 0 ? d.Name : d.DriveType.Caption;
}

void TDriveGridAdapter::SetValue(int row, int column, const QString &value)
{
    if (column != 1)
        return;
    // Without system settings every caption leads to the empty drive type.
    const TDriveType &type = m_system ? m_system->FindDriveTypeByCaption(value) : TKioskSystemSettings::EmptyDriveType();
    m_list->at(std::size_t(row)).DriveType.Assign(type);
}

void TDriveGridAdapter::DataChanged()
{
    // Sorting moves entries to other rows, so it happens inside the reset, which tells the views
    // to drop their old indexes. Entries with equal names keep their order.
    beginResetModel();
    std::stable_sort(m_list->begin(), m_list->end(),
                     [](const TDriveConfig &a, const TDriveConfig &b) { return a.Name < b.Name; });
    endResetModel();
}

int TDriveGridAdapter::rowCount(const QModelIndex &parent) const
{
    // A table's cells have no children, so a valid parent must report none.
    return parent.isValid() ? 0 : GetRowCount();
}

int TDriveGridAdapter::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 2;
}

QVariant TDriveGridAdapter::data(const QModelIndex &index, int role) const
{
    // Both roles give the same text: the delegate reads the edit role to find the current caption
    // in its box.
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    return GetValue(index.row(), index.column());
}

bool TDriveGridAdapter::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || role != Qt::EditRole || index.column() != 1)
        return false;
    SetValue(index.row(), index.column(), value.toString());
    emit dataChanged(index, index);
    return true;
}

Qt::ItemFlags TDriveGridAdapter::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (index.column() == 1)
        f |= Qt::ItemIsEditable;
    return f;
}

QVariant TDriveGridAdapter::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    return section == 0 ? QStringLiteral("Laufwerk") : QStringLiteral("Typ");
}

TDriveTypeDelegate::TDriveTypeDelegate(QStringList captions, QObject *parent)
    : QStyledItemDelegate(parent), m_captions(std::move(captions))
{
}

QWidget *TDriveTypeDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const
{
    auto *box = new QComboBox(parent);
    box->setObjectName(QStringLiteral("cbxDriveType"));
    box->addItems(m_captions);
    return box;
}

void TDriveTypeDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    auto *box = static_cast<QComboBox *>(editor);
    // findText gives -1 for a caption missing from the list, and the box then shows no choice.
    box->setCurrentIndex(box->findText(index.data(Qt::EditRole).toString()));
}

void TDriveTypeDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    model->setData(index, static_cast<QComboBox *>(editor)->currentText(), Qt::EditRole);
}

} // namespace pelvaro
