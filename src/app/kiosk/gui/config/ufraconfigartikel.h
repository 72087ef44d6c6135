#pragma once

// The article tab: the dealer's selling prices, barcodes, active flags and tier
// prices of the lab's articles, the default article of the two photo product
// lines, importing an article file and fetching the master from the lab. The
// page works on copies; the master changes only at the dialog's OK.

#include "business/catalogue/uartikel.h"
#include "business/catalogue/uartikelgruppe.h"

#include <QWidget>
#include <vector>

class QComboBox;
class QPushButton;
class QTableView;

namespace pelvaro {

class TArtikelGridAdapter;
class TArtikelKatalog;

class TFraConfigArtikel : public QWidget
{
    Q_OBJECT
public:
    explicit TFraConfigArtikel(QWidget *parent = nullptr);
    ~TFraConfigArtikel() override;

    void LoadSettings(const TArtikelKatalog &katalog);
    // Writes groups (when an import brought some), articles and the chosen
    // default articles into the catalogue copy the dialog saves.
    void SaveSettings(TArtikelKatalog &katalog) const;
    void UpdateControlState();
    void UpdateDefaultArtikelChoices();
    // Raises (lists unchanged) when the import fails.
    void ImportFile(const QString &fileName);

    void btnImportClick();
    void btnOnlineUpdateClick();
    void btnStaffelPreiseClick();
    void grdArtikelTableView1DblClick();
    void grdArtikelTableView1FocusedRecordChanged();

    // The focused row's article, or nullptr.
    TArtikel *FocusedArtikel() const;
    const std::vector<TArtikel *> &Rows() const { return m_rows; }
    bool Imported() const { return m_imported; }

    QComboBox *cbxTarrmek = nullptr;
    QComboBox *cbxTarrowin = nullptr;
    QPushButton *btnOnlineUpdate = nullptr;
    QPushButton *btnImport = nullptr;
    QPushButton *btnStaffelPreise = nullptr;
    QTableView *grdArtikel = nullptr;

private:
    void Refresh();
    void FillDefaultChoice(QComboBox *box, const QString &lineId);

    TArtikelList m_list;
    std::vector<TArtikelGruppe> m_groups;
    std::vector<TArtikel *> m_rows; // m_list sorted by number
    TArtikelGridAdapter *m_adapter = nullptr;
    // The master's product lines (ids and default articles), taken at loading.
    std::vector<std::pair<QString, QString>> m_lineDefaults;
    bool m_imported = false;
};

} // namespace pelvaro
