/*
 * Shows an article's tier prices as a flat Qt table and writes edits back to the article. Qt's
 * calls arrive in data and setData, which check index and role and leave the work to GetValue and
 * SetValue. The model keeps no tiers of its own but reads them from the article each time, so the
 * article must outlive it. Only setData announces a change to the views; calling SetValue directly
 * does not.
 */
#include "uartikelstaffelpreisgridadapter.h"

#include "business/catalogue/uartikel.h"
#include "gui/umessagedlg.h"
#include "system/text/unumbers.h"
#include "system/uexception.h"

namespace pelvaro {

TArtikelStaffelPreisGridAdapter::TArtikelStaffelPreisGridAdapter(TArtikel *artikel, QObject *parent)
    : QAbstractTableModel(parent), m_artikel(artikel)
{
}

int TArtikelStaffelPreisGridAdapter::GetRowCount() const
{
    return int(m_artikel->StaffelPreise().size());
}

QVariant TArtikelStaffelPreisGridAdapter::GetValue(int row, int column) const
{
    // at() raises std::out_of_range for a row outside the list instead of reading past its end.
    const TArtikelStaffelPreis &t = m_artikel->StaffelPreise().at(std::size_t(row));
    switch (column) {
    case ColNummer: return t.Number;
    case ColMenge: return t.Minimum;
    case ColPreis: return t.Price;
    case ColBarcode: return t.Barcode;
    default: return {};
    }
}

void TArtikelStaffelPreisGridAdapter::SetValue(int row, int column, const QVariant &value)
{
    if (column != ColPreis && column != ColBarcode)
        return;
    // Edits a copy: a price that cannot be converted or a barcode that is too long raises before
    // the article is cleared, so its tiers stay as they were.
    std::vector<TArtikelStaffelPreis> tiers = m_artikel->StaffelPreise();
    TArtikelStaffelPreis &t = tiers.at(std::size_t(row));
    if (column == ColPreis) {
        const QString text = value.toString().trimmed();
        // Empty text is tested first and means 0. A value that is already a double is taken
        // directly, with no detour through text; anything else is parsed.
        t.Price = text.isEmpty() ? 0.0 : (value.typeId() == QMetaType::Double ? value.toDouble() : Numbers::StrToFloat(text));
    } else {
        const QString text = value.toString();
        if (text.size() > 10)
            throw Exception(QStringLiteral("Barcode kann nicht mehr als 10 Stellen haben."));
        t.Barcode = text;
    }
    // Tiers are kept sorted by minimum; rebuilding in the same order keeps it.
    m_artikel->ClearStaffelPreise();
    for (const TArtikelStaffelPreis &tier : tiers)
        m_artikel->AddStaffelPreis(tier);
}

int TArtikelStaffelPreisGridAdapter::rowCount(const QModelIndex &parent) const
{
    // Qt asks this for cells as well; a table's cells have no children, so a valid parent gets 0.
    return parent.isValid() ? 0 : GetRowCount();
}

int TArtikelStaffelPreisGridAdapter::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColCount;
}

QVariant TArtikelStaffelPreisGridAdapter::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    if (role == Qt::TextAlignmentRole && (index.column() == ColMenge || index.column() == ColPreis))
        return int(Qt::AlignRight | Qt::AlignVCenter);
    // Only the display is formatted. The edit role below returns the plain double, so an editor
    // starts from the full value and not from the one rounded to two decimals.
    if (role == Qt::DisplayRole && index.column() == ColPreis)
        return Numbers::FormatFloat(QStringLiteral(",0.00;-,0.00"), GetValue(index.row(), index.column()).toDouble());
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return GetValue(index.row(), index.column());
    return {};
}

bool TArtikelStaffelPreisGridAdapter::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || role != Qt::EditRole)
        return false;
    // An exception must not escape into Qt's view code, so a rejected entry becomes a warning and
    // false, and no change is announced.
    try {
        SetValue(index.row(), index.column(), value);
    } catch (const Exception &e) {
        MessageDlg(e.Message(), TMsgDlgType::Warning, mbOK);
        return false;
    }
    // Reports the whole row, columns 0 to 3, since SetValue has rebuilt the tiers.
    emit dataChanged(index.siblingAtColumn(0), index.siblingAtColumn(ColCount - 1));
    return true;
}

Qt::ItemFlags TArtikelStaffelPreisGridAdapter::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    // Views open an editor only on cells with this flag; number and quantity stay read-only.
    if (index.column() == ColPreis || index.column() == ColBarcode)
        f |= Qt::ItemIsEditable;
    return f;
}

QVariant TArtikelStaffelPreisGridAdapter::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Row headers get no text from here.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case ColNummer: return QStringLiteral("Artikel Nr.");
    case ColMenge: return QStringLiteral("Menge");
    case ColPreis: return QStringLiteral("Preis");
    case ColBarcode: return QStringLiteral("Barcode");
    default: return {};
    }
}

} // namespace pelvaro
