#pragma once

// "Staffelpreise": the tier prices of one article of the article page's copy,
// edited in place (no undo inside the dialog; the configuration's Cancel drops them).

#include <QDialog>

class QPushButton;
class QTableView;

namespace pelvaro {

class TArtikel;
class TArtikelStaffelPreisGridAdapter;

class TFrmConfigArtikelStaffelPreise : public QDialog
{
    Q_OBJECT
public:
    TFrmConfigArtikelStaffelPreise(TArtikel *artikel, QWidget *parent = nullptr);

    QTableView *grdStaffelPreise = nullptr;
    QPushButton *btnSchliessen = nullptr;
    TArtikelStaffelPreisGridAdapter *Adapter() const { return m_adapter; }

private:
    TArtikelStaffelPreisGridAdapter *m_adapter = nullptr;
};

} // namespace pelvaro
