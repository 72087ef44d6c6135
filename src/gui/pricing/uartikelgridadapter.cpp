/*
 * Shows a caller's vector of article pointers as a flat Qt table and writes edits straight back
 * into the articles. Reads go from data through GetValue, which picks the raw value, and data then
 * shapes it for the role the view asks for. Edits go from setData, which needs the editable switch
 * on, to SetValue, which checks, stores and signals the changed cell. The vector is held by
 * pointer, so it must outlive the model, and DataChanged must follow when its contents change
 * elsewhere.
 */
#include "uartikelgridadapter.h"

#include "business/catalogue/uartikel.h"
#include "system/text/unumbers.h"
#include "system/uexception.h"

namespace pelvaro {

TArtikelGridAdapter::TArtikelGridAdapter(std::vector<TArtikel *> *list, QObject *parent)
    : QAbstractTableModel(parent)
    , m_list(list)
{
}

int TArtikelGridAdapter::rowCount(const QModelIndex &parent) const
{
    // Cells have no children, so a valid parent yields 0; a null list shows as an empty table.
    return parent.isValid() || !m_list ? 0 : static_cast<int>(m_list->size());
}

int TArtikelGridAdapter::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColCount;
}

QVariant TArtikelGridAdapter::GetValue(int row, int column) const
{
    const TArtikel &a = *m_list->at(static_cast<std::size_t>(row));
    switch (column) {
    case ColNummer: return a.Number;
    case ColName: return a.Name;
    case ColPreis: return a.Price;
    case ColStaffel: return a.HasStaffelPreise();
    case ColBarcode: return a.Barcode;
    case ColAktiv: return a.Active;
    default: return {};
    }
}

void TArtikelGridAdapter::SetValue(int row, int column, const QVariant &value)
{
    TArtikel &a = *m_list->at(static_cast<std::size_t>(row));
    switch (column) {
    case ColPreis: {
        const QString text = value.toString();
        // A double is taken as it is; other types are parsed from their text. An invalid variant
        // also gives empty text and so sets 0.
        a.Price = text.isEmpty() ? 0.0 : (value.typeId() == QMetaType::Double ? value.toDouble() : Numbers::StrToFloat(text));
        break;
    }
    case ColBarcode:
        // Checked before the assignment, so a refused barcode leaves the old one: 10 characters
        // pass, 11 raise.
        if (value.toString().size() > 10)
            throw Exception(QStringLiteral("Barcode kann nicht mehr als 10 Stellen haben."));
        a.Barcode = value.toString();
        break;
    case ColAktiv:
        // Only switching off is checked, and an article without a product line has no default to
        // protect.
        if (!value.toBool() && !a.ProduktLinie().IsEmpty() && a.ProduktLinie().DefaultArtikel == a.Number)
            throw Exception(QStringLiteral("Default-Artikel kann nicht deaktiviert werden"));
        a.Active = value.toBool();
        break;
    default: return;
    }
    emit dataChanged(index(row, column), index(row, column));
}

void TArtikelGridAdapter::DataChanged()
{
    // The reset makes views drop their indexes and selection and query everything anew, so a
    // changed row count is safe.
    beginResetModel();
    endResetModel();
}

QVariant TArtikelGridAdapter::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const QVariant v = GetValue(index.row(), index.column());
    if (role == Qt::EditRole)
        return v;
    if (role == Qt::DisplayRole) {
        if (index.column() == ColPreis)
            return Numbers::FormatFloat(QStringLiteral(",0.00;-,0.00"), v.toDouble());
        // The flags appear as check boxes through the check-state role; text here would stand
        // beside the box.
        if (index.column() == ColStaffel || index.column() == ColAktiv)
            return {};
        return v;
    }
    if (role == Qt::CheckStateRole && (index.column() == ColStaffel || index.column() == ColAktiv))
        return v.toBool() ? Qt::Checked : Qt::Unchecked;
    if (role == Qt::TextAlignmentRole && index.column() == ColPreis)
        return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
    return {};
}

bool TArtikelGridAdapter::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!m_editable || !index.isValid())
        return false;
    if (role == Qt::CheckStateRole && index.column() == ColAktiv) {
        // The view passes the check state as a number: Checked (2) becomes true, Unchecked (0)
        // false. A refusal in SetValue leaves here as an exception, not as a false result.
        SetValue(index.row(), index.column(), value.toInt() == Qt::Checked);
        return true;
    }
    if (role != Qt::EditRole)
        return false;
    SetValue(index.row(), index.column(), value);
    return true;
}

Qt::ItemFlags TArtikelGridAdapter::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (m_editable) {
        if (index.column() == ColPreis || index.column() == ColBarcode)
            f |= Qt::ItemIsEditable;
        // The tier column gets no such flag: its box is visible but can't be clicked.
        if (index.column() == ColAktiv)
            f |= Qt::ItemIsUserCheckable;
    }
    return f;
}

QVariant TArtikelGridAdapter::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case ColNummer: return QStringLiteral("Artikel Nr.");
    case ColName: return QStringLiteral("Bezeichnung");
    case ColPreis: return QStringLiteral("Preis");
    case ColStaffel: return QStringLiteral("Staffel");
    case ColBarcode: return QStringLiteral("Barcode");
    case ColAktiv: return QStringLiteral("Aktiv");
    default: return {};
    }
}

} // namespace pelvaro
