/*
 * Shows the wizard's position list as a four-column table model and writes edited cells back into
 * the positions. It holds a reference to the list, which must therefore outlive the adapter. Edits
 * announce themselves with dataChanged, but rows added to or removed from the list outside need a
 * call to Refresh.
 */
#include "umorvenpositiongridadapter.h"

#include "gui/umessagedlg.h"

#include <QFileInfo>

namespace pelvaro {

TMorvenPositionGridAdapter::TMorvenPositionGridAdapter(std::vector<std::unique_ptr<TMorvenPosition>> &positions,
                                                       QObject *parent)
    : QAbstractTableModel(parent), m_positions(positions)
{
}

int TMorvenPositionGridAdapter::GetRowCount() const
{
    return static_cast<int>(m_positions.size());
}

TMorvenPosition *TMorvenPositionGridAdapter::Position(int record) const
{
    // A row outside the list gives null, which the callers below treat as nothing to do.
    if (record < 0 || record >= GetRowCount())
        return nullptr;
    return m_positions[static_cast<std::size_t>(record)].get();
}

QVariant TMorvenPositionGridAdapter::GetValue(int record, int column) const
{
    const TMorvenPosition *p = Position(record);
    if (!p)
        return {};
    switch (column) {
    case 0:
        // SourcePath rather than FileName, because the imported copy's name carries a counter in
        // front.
        return QFileInfo(p->SourcePath).fileName();
    case 1:
        return p->FormatName;
    case 2:
        return p->Oberflaeche->GetCaption();
    case 3:
        return p->Anzahl;
    default:
        return {};
    }
}

void TMorvenPositionGridAdapter::SetValue(int record, int column, const QVariant &value)
{
    TMorvenPosition *p = Position(record);
    if (!p)
        return;
    const QString text = value.isNull() ? QString() : value.toString();
    switch (column) {
    case 1:
        p->FormatName = text;
        break;
    case 2:
        // FromText raises on an unknown word, which leaves the old surface in place and skips the
        // dataChanged below.
        p->Oberflaeche = TMorvenOberflaeche::FromText(text);
        break;
    case 3: {
        if (value.isNull()) {
            p->Anzahl = 0;
            break;
        }
        bool ok = false;
        const int count = text.trimmed().toInt(&ok);
        if (!ok) {
            MessageDlg(QStringLiteral("Bitte geben Sie eine gültige Zahl ein."), TMsgDlgType::Error, mbOK);
            // Returns without dataChanged, as the count has not changed.
            return;
        }
        p->Anzahl = count;
        break;
    }
    default:
        return;
    }
    emit dataChanged(index(record, column), index(record, column));
}

void TMorvenPositionGridAdapter::DeleteRecord(int record)
{
    // The adapter erases nothing itself: whoever set the callback removes the position and then
    // has to call Refresh. Without a callback nothing happens.
    if (TMorvenPosition *p = Position(record); p && OnDeletePosition)
        OnDeletePosition(p);
}

void TMorvenPositionGridAdapter::Refresh()
{
    // A full reset makes the views drop their cached row count, at the price of selection and
    // current cell.
    beginResetModel();
    endResetModel();
}

int TMorvenPositionGridAdapter::rowCount(const QModelIndex &parent) const
{
    // A valid parent is a cell, and cells of a table have no children.
    return parent.isValid() ? 0 : GetRowCount();
}

int TMorvenPositionGridAdapter::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 4;
}

QVariant TMorvenPositionGridAdapter::data(const QModelIndex &index, int role) const
{
    if (role == Qt::DisplayRole)
        return GetValue(index.row(), index.column());
    if (role == Qt::TextAlignmentRole && index.column() == 3)
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant TMorvenPositionGridAdapter::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    static const char *const captions[] = {"Datei", "Format", "Oberfläche", "Stück"};
    return section >= 0 && section < 4 ? QString::fromUtf8(captions[section]) : QVariant();
}

} // namespace pelvaro
