/*
 * Serves a private copy of the order totals to Qt views, which read it through rowCount,
 * columnCount and data. The copy is replaced as a whole between beginResetModel and endResetModel,
 * so an attached view drops its old indexes before it asks for cells again. Column numbers are the
 * field numbers of TAuftragStatistikTabelle, so its enum decides the column order and its FeldName
 * the captions.
 */
#include "uauftragstatistikmodel.h"

#include "system/text/unumbers.h"

namespace pelvaro {

TAuftragStatistikModel::TAuftragStatistikModel(QObject *parent)
    : QAbstractTableModel(parent)
{
}

void TAuftragStatistikModel::SetStatistik(const TAuftragStatistik &statistik)
{
    beginResetModel();
    // Rows returns the sorted rows by value and first writes article texts that were put off, so
    // the copy needs nothing from the statistic later.
    m_rows = statistik.Tabelle().Rows();
    endResetModel();
}

void TAuftragStatistikModel::Clear()
{
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

int TAuftragStatistikModel::rowCount(const QModelIndex &parent) const
{
    // The table is flat: a valid parent is a cell, and a cell has no children.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int TAuftragStatistikModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : TAuftragStatistikTabelle::FeldAnzahl;
}

QVariant TAuftragStatistikModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= static_cast<int>(m_rows.size()))
        return {};
    if (role != Qt::DisplayRole && role != Qt::EditRole && role != Qt::TextAlignmentRole)
        return {};
    const TAuftragStatistikZeile &row = m_rows[static_cast<std::size_t>(index.row())];
    const bool display = role == Qt::DisplayRole;
    const int column = index.column();
    // Alignment depends on the column alone, so cells without a value are aligned too.
    if (role == Qt::TextAlignmentRole) {
        const bool number = column == TAuftragStatistikTabelle::ANZAHL || column == TAuftragStatistikTabelle::PREIS
                            || column == TAuftragStatistikTabelle::PREISGESAMT;
        return QVariant::fromValue(Qt::Alignment(number ? Qt::AlignRight | Qt::AlignVCenter : Qt::AlignLeft | Qt::AlignVCenter));
    }
    switch (column) {
    case TAuftragStatistikTabelle::KATEGORIE: return row.Kategorie;
    case TAuftragStatistikTabelle::ARTIKELNO: return row.ArtikelNo;
    case TAuftragStatistikTabelle::ARTIKEL: return row.Artikel;
    case TAuftragStatistikTabelle::ANZAHL:
        // A fee row has no count, for example; the invalid QVariant leaves its cell blank, where a
        // 0 would look like a real count.
        if (!row.Anzahl)
            return {};
        return display ? QVariant(QString::number(*row.Anzahl)) : QVariant(*row.Anzahl);
    case TAuftragStatistikTabelle::PREIS:
        if (!row.Preis)
            return {};
        return display ? QVariant(Numbers::FormatComma(*row.Preis)) : QVariant(*row.Preis);
    case TAuftragStatistikTabelle::PREISAKTION:
        if (!row.PreisAktion)
            return {};
        return display ? QVariant(*row.PreisAktion ? QStringLiteral("True") : QStringLiteral("False")) : QVariant(*row.PreisAktion);
    case TAuftragStatistikTabelle::PREISGESAMT:
        return display ? QVariant(Numbers::FormatComma(row.PreisGesamt)) : QVariant(row.PreisGesamt);
    default: return {};
    }
}

QVariant TAuftragStatistikModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    return TAuftragStatistikTabelle::FeldName(section);
}

} // namespace pelvaro
