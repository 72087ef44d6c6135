#pragma once

// The dialog "Artikel auswählen": a quantity with +/- buttons (held down they
// repeat every 300 ms) and a list of the articles that suit the order.

#include "business/catalogue/uartikel.h"
#include "gui/ukioskdialog.h"

#include <memory>
#include <vector>

class QLineEdit;
class QPushButton;
class QTableView;

namespace pelvaro {

class ITimer;
class TArtikelGridAdapter;
class TAuftrag;

class TFrmArtikelBrowser : public TKioskDialog
{
    Q_OBJECT
public:
    enum TStep { StepNone = 0, StepUp = 1, StepDown = 2 };

    explicit TFrmArtikelBrowser(QWidget *parent = nullptr);
    ~TFrmArtikelBrowser() override;

    // Active articles that are no system articles and carry the order's product
    // line, or none while that line is not exclusive.
    void LoadArtikel(const TAuftrag &order);
    void SelectArtikel(const QString &number);
    void SetAnzahl(int anzahl);
    int GetAnzahl() const;
    QString GetArtikelNr() const;
    int ArtikelCount() const { return static_cast<int>(m_list.size()); }

    void btnOKClick();
    // One step of the +/- buttons in the current direction.
    void Step();
    void ButtonDown(TStep step);
    void ButtonUp();

    QLineEdit *edtAnzahl = nullptr;
    QPushButton *btnAnzahlAdd = nullptr;
    QPushButton *btnAnzahlDec = nullptr;
    QTableView *grdArtikel = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;

private:
    TArtikelList m_artikel;           // copies: the dialog never points into the article master
    std::vector<TArtikel *> m_list;   // what the grid shows
    std::unique_ptr<TArtikelGridAdapter> m_adapter;
    std::unique_ptr<ITimer> m_tmMouseDown;
    TStep m_step = StepNone;
};

} // namespace pelvaro
