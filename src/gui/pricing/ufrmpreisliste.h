#pragma once

// The price list "Preisliste": the dealer's address above the articles grouped
// by article group, each article with its price, one row per promotion and one
// per tier price, and an "i" for articles that have a details page. The cart
// and the order screen show every article; a design plug-in names the article
// numbers it wants listed.

#include "business/catalogue/uartikeldetailsexplorer.h"
#include "business/catalogue/uartikelkatalog.h"

#include "gui/ukioskdialog.h"

#include <QStringList>
#include <optional>
#include <vector>

class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace pelvaro {

class TArtikelAktionsPreis;

// One row of the list, in display order.
struct TPreislisteZeile
{
    QString Gruppe;         // group id
    int ArtikelIdx = 0;     // position of the article in the master, from 1
    QString ArtikelNr;      // empty on promotion and tier rows
    QString Bezeichnung;
    std::optional<double> Preis;
    QString ArtikelInfo;    // "i" when the article has a details page
    QString GruppeBez;      // the group's name
    int Schattierung = 0;   // colour value 0x00BBGGRR of the row's shade
};

class TFrmPreisliste : public TKioskDialog
{
    Q_OBJECT
public:
    // The row shades and the heading colour (colour values 0x00BBGGRR, red lowest).
    static constexpr int kHell = 15724527;
    static constexpr int kDunkel = 13421772;
    static constexpr int kGruppe = 2280703;

    // detailsFolder: where the details pages lie; empty = "artikel" beside the program.
    explicit TFrmPreisliste(QWidget *parent = nullptr, const QString &detailsFolder = QString());
    ~TFrmPreisliste() override;

    // Lists every article of the master (inactive and system ones too), or with
    // a list only those it names (compared ignoring case); an empty list lists
    // nothing. Raises "Unsupported value %d for AAktion.Intervall" for a
    // promotion whose interval is below 1.
    void LoadArtikel(const std::optional<QStringList> &numbers = std::nullopt);
    // The plug-ins' call: numbers as comma text ("1,2" or "1 2", quotes group).
    void LoadArtikelCommaText(const QString &commaText);

    // "Info": the details page of the current row's article, when it has one.
    void btnDetailsClick();

    const std::vector<TPreislisteZeile> &Zeilen() const { return m_zeilen; }
    // The text of a promotion row after "AKTION - ".
    static QString AktionText(const TArtikelAktionsPreis &aktion);
    // The comma-text rules of the plug-in call.
    static QStringList SplitCommaText(const QString &text);
    static QColor WindowsColor(int value);
    // The colours the rows are drawn in: a shade (kHell, kDunkel) on the dark
    // theme, and the group headings' (kGruppe, dark text on it).
    static QColor ShadeColour(int schattierung);
    static QColor GroupColour();

    QLabel *lblName = nullptr;
    QLabel *lblZusatz = nullptr;
    QLabel *lblStrasse = nullptr;
    QLabel *lblLandPLZOrt = nullptr;
    QTreeWidget *grdArtikel = nullptr;
    QPushButton *btnDetails = nullptr;
    QPushButton *btnClose = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void Fill();
    // Widens the window (within the screen) until every description shows whole.
    void FitDescriptions();

    TArtikelDetailsExplorer m_details;
    TArtikelKatalogPtr m_katalog; // keeps the listed articles alive
    std::vector<TPreislisteZeile> m_zeilen;
};

} // namespace pelvaro
