/*
 * Copies the archive entries into a table model and shows it through a proxy that filters and
 * sorts. The edits feed their text to the proxy, and the grid works on the proxy alone, so row
 * numbers passed to SelectRow or CellText count the shown rows. GetSelectedEntry goes the other
 * way, from the focused shown row to the model row and the entry pointer stored there. The entries
 * belong to the caller and must live as long as their rows can be selected.
 */
#include "ufraauftragbrowser.h"

#include "utouchlook.h"
#include "business/order/uauftrag.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

namespace pelvaro {

namespace {
// Holds the pointer to the archive entry; set on the items of colAuftragNr only.
constexpr int kEntryRole = Qt::UserRole + 1;
// Holds the value to sort by. The date column needs it because its shown text starts with the day:
// as text, "31.12.2023" would count as later than "02.01.2024".
constexpr int kSortRole = Qt::UserRole + 2;
} // namespace

// Two prefix criteria: the order number as typed, the name ignoring case.
class TAuftragBrowserFilter : public QSortFilterProxyModel
{
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

    // Takes both criteria in one call, so a change tests the rows again only once.
    void SetCriteria(const QString &auftragNr, const QString &name)
    {
        m_auftragNr = auftragNr;
        m_name = name;
        invalidateFilter();
    }

protected:
    // A row must meet both criteria. An empty criterion lets every row pass, as every text starts
    // with the empty one; "12" keeps order 1234 but drops 5123.
    bool filterAcceptsRow(int row, const QModelIndex &parent) const override
    {
        const QString nr = sourceModel()->index(row, TFraAuftragBrowser::colAuftragNr, parent).data().toString();
        const QString name = sourceModel()->index(row, TFraAuftragBrowser::colName, parent).data().toString();
        return nr.startsWith(m_auftragNr) && name.startsWith(m_name, Qt::CaseInsensitive);
    }

private:
    QString m_auftragNr;
    QString m_name;
};

TFraAuftragBrowser::TFraAuftragBrowser(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FraAuftragBrowser"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *filters = new QGridLayout;
    filters->addWidget(new QLabel(QStringLiteral("Auftragsnr:"), this), 0, 0);
    edtAuftragNr = new QLineEdit(this);
    edtAuftragNr->setObjectName(QStringLiteral("edtAuftragNr"));
    // The validator checks the whole text. An emptied edit counts as unfinished input, not as
    // wrong, so the user can still clear it and see all orders again.
    edtAuftragNr->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{1,14}")), edtAuftragNr));
    filters->addWidget(edtAuftragNr, 0, 1);
    filters->addWidget(new QLabel(QStringLiteral("Name:"), this), 0, 2);
    edtName = new QLineEdit(this);
    edtName->setObjectName(QStringLiteral("edtName"));
    filters->addWidget(edtName, 0, 3);
    layout->addLayout(filters);

    m_model = new QStandardItemModel(0, 4, this);
    m_model->setHorizontalHeaderLabels(
        {QStringLiteral("AuftragNr"), QStringLiteral("Name"), QStringLiteral("Adresse"), QStringLiteral("Auftragsdatum")});
    m_filter = new TAuftragBrowserFilter(this);
    m_filter->setSourceModel(m_model);
    m_filter->setSortRole(kSortRole);

    grid = new QTableView(this);
    grid->setObjectName(QStringLiteral("grid"));
    grid->setModel(m_filter);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    // A click on a header does not sort; the order is the one SetEntries sets.
    grid->setSortingEnabled(false);
    grid->verticalHeader()->hide();
    // Rows are 64 pixels high on a 1080 pixel screen and never below 48: at the smallest scale,
    // 0.7, 64 gives 44 and the minimum takes over.
    grid->verticalHeader()->setDefaultSectionSize(std::max(48, int(64 * TouchScale(this))));
    grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    grid->horizontalHeader()->setSectionResizeMode(colAuftragNr, QHeaderView::ResizeToContents);
    grid->horizontalHeader()->setSectionResizeMode(colDatum, QHeaderView::ResizeToContents);
    layout->addWidget(grid, 1);

    // After a filter that matched nothing, no row is focused. Once rows come back the first one
    // gets the focus, so that GetSelectedEntry has an entry again.
    const auto update = [this] {
        m_filter->SetCriteria(edtAuftragNr->text(), edtName->text());
        if (!grid->currentIndex().isValid())
            FocusFirstRow();
    };
    connect(edtAuftragNr, &QLineEdit::textChanged, this, update);
    connect(edtName, &QLineEdit::textChanged, this, update);
    connect(grid, &QTableView::doubleClicked, this, [this] { emit RowActivated(); });
}

TFraAuftragBrowser::~TFraAuftragBrowser() = default;

void TFraAuftragBrowser::SetEntries(const TAuftragArchivEntries &entries)
{
    // The pointers in the old rows are dropped without being followed, so the caller may already
    // have freed the previous entries.
    m_model->removeRows(0, m_model->rowCount());
    m_entries.clear();
    for (const auto &entry : entries) {
        const TAuftrag &a = entry->Auftrag();
        const QString nr = a.AuftragId.isEmpty() ? a.ArchivId : a.AuftragId;
        const TKunde &k = a.Kunde();
        QList<QStandardItem *> row;
        row << new QStandardItem(nr) << new QStandardItem(k.Name)
            << new QStandardItem(QStringLiteral("%1, %2 %3").arg(k.Street, k.Zip, k.City))
            << new QStandardItem(entry->Date().toString(QStringLiteral("dd.MM.yyyy hh:mm")));
        // Each column sorts by its text at first; the date column gets its real date two lines
        // below.
        for (QStandardItem *item : row)
            item->setData(item->text(), kSortRole);
        row[colAuftragNr]->setData(QVariant::fromValue<void *>(entry.get()), kEntryRole);
        row[colDatum]->setData(entry->Date(), kSortRole);
        m_model->appendRow(row);
        m_entries.push_back(entry.get());
    }
    // Text still standing in the edits applies to the new list too. The first row is focused last,
    // when order and filter are settled.
    m_filter->sort(colDatum, Qt::DescendingOrder);
    m_filter->SetCriteria(edtAuftragNr->text(), edtName->text());
    FocusFirstRow();
}

// With no row shown nothing is focused, and GetSelectedEntry returns nullptr.
void TFraAuftragBrowser::FocusFirstRow()
{
    if (m_filter->rowCount() > 0)
        SelectRow(0);
}

void TFraAuftragBrowser::SelectRow(int row)
{
    const QModelIndex index = m_filter->index(row, 0);
    grid->setCurrentIndex(index);
    grid->selectRow(row);
}

// The focused cell may be in another column, so the way leads over its neighbour in colAuftragNr,
// which carries the pointer, and then from the shown row to the model row. Using the shown row
// directly would pick a wrong order as soon as the grid is sorted or filtered.
TAuftragArchivEntry *TFraAuftragBrowser::GetSelectedEntry() const
{
    const QModelIndex current = grid->currentIndex();
    if (!current.isValid())
        return nullptr;
    const QModelIndex source = m_filter->mapToSource(current.siblingAtColumn(colAuftragNr));
    return static_cast<TAuftragArchivEntry *>(m_model->item(source.row(), colAuftragNr)->data(kEntryRole).value<void *>());
}

int TFraAuftragBrowser::VisibleRowCount() const
{
    return m_filter->rowCount();
}

// A row outside the shown ones gives an empty text.
QString TFraAuftragBrowser::CellText(int row, Column column) const
{
    return m_filter->index(row, column).data().toString();
}

} // namespace pelvaro
