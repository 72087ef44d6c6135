#pragma once

// A filterable grid of archived orders: order number (the lab's, else the
// archive id), customer name, address and date, newest first. The order number
// edit takes 1 to 14 digits; both edits filter by prefix as they change, the
// name without regard to case.

#include "business/records/uauftragarchivlister.h"

#include <QWidget>

class QLineEdit;
class QStandardItemModel;
class QTableView;

namespace pelvaro {

class TAuftragBrowserFilter;

class TFraAuftragBrowser : public QWidget
{
    Q_OBJECT
public:
    enum Column { colAuftragNr = 0, colName, colAdresse, colDatum };

    explicit TFraAuftragBrowser(QWidget *parent = nullptr);
    ~TFraAuftragBrowser() override;

    // Shows the entries (not owned; they must outlive the frame's use of them).
    void SetEntries(const TAuftragArchivEntries &entries);
    // The entry of the focused row; nullptr when none is focused.
    TAuftragArchivEntry *GetSelectedEntry() const;
    // Rows shown after filtering.
    int VisibleRowCount() const;
    // The text of a shown cell.
    QString CellText(int row, Column column) const;
    // Focuses a shown row.
    void SelectRow(int row);

    QLineEdit *edtAuftragNr = nullptr;
    QLineEdit *edtName = nullptr;
    QTableView *grid = nullptr;

signals:
    void RowActivated();

private:
    void FocusFirstRow();

    QStandardItemModel *m_model = nullptr;
    TAuftragBrowserFilter *m_filter = nullptr;
    std::vector<TAuftragArchivEntry *> m_entries;
};

} // namespace pelvaro
