#pragma once

// The product-line screen: the first screen of an order when the station offers
// more than one of the lab's product lines. The customer picks the line under
// which all prints of the order are produced; each line lists its articles with
// their prices. The edition adds direct printing, the dealer's line switches,
// the media preselection and the automatic choice of a single line.

#include "gui/ufraauftragtask.h"

#include <QChar>
#include <QRect>
#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <vector>

class QTableWidget;

namespace pelvaro {

class TArtikel;
class TCDEvents;
class TProduktLinie;

class TFraAuftragProduktLinie : public TFraAuftragTask
{
    Q_OBJECT
public:
    explicit TFraAuftragProduktLinie(QWidget *owner = nullptr);
    QString ClassName() const override { return QStringLiteral("TFraAuftragProduktLinie"); }
    // The page's layout file in the skin folder.
    static QString LayoutFile() { return QStringLiteral("layout_produktlinie.xml"); }

    void ArtikelRepositoryChanged(void *sender) override;
    void ShowTask() override;
    void CreateSkinControls() override;

    // Asks before a change of line discards the order's lines; No aborts silently.
    void SelectProduktLinie(const TProduktLinie &line);
    // Chooses the line of that id ("P", "M", "D") and fires the Next event.
    void ChooseLine(const QString &id);

    // A price as the price lists show it: thousands separated, two decimals, " €".
    static QString PriceText(double price);

    void btnTarrowinClick();
    void btnTarrmekClick();

    // Fired when a line was chosen.
    std::function<void(TFraAuftragTask *)> OnNext;

    QTableWidget *grdTarrowin = nullptr;
    QTableWidget *grdTarrmek = nullptr;
    const std::vector<const TArtikel *> &TarrowinArtikel() const { return m_tarrowin; }
    const std::vector<const TArtikel *> &TarrmekArtikel() const { return m_tarrmek; }

protected:
    QTableWidget *CreateGrid(const QString &name);
    // The list's three columns (number hidden, name, price), made on its first filling.
    static void SetUpColumns(QTableWidget *grid);
    void FillArtikelList(std::vector<const TArtikel *> &list, const QString &lineId, QTableWidget *grid);

    std::vector<const TArtikel *> m_tarrowin;
    std::vector<const TArtikel *> m_tarrmek;
    bool m_filled = false;
    std::shared_ptr<const void> m_katalogHold; // keeps the listed articles alive
};

// The dealer's line switches.
struct TProduktLinieSwitches
{
    bool tarrowin = false;
    bool tarrmek = false;
    bool direktDruck = false;
};

class TFraAuftragProduktLinieKiosk : public TFraAuftragProduktLinie
{
    Q_OBJECT
public:
    explicit TFraAuftragProduktLinieKiosk(QWidget *owner = nullptr);
    ~TFraAuftragProduktLinieKiosk() override;
    QString ClassName() const override { return QStringLiteral("TFraAuftragProduktLinieKiosk"); }

    void ArtikelRepositoryChanged(void *sender) override;
    void ShowTask() override;
    void CreateSkinControls() override;

    // Shows the columns of the lines switched on and spreads them over the width
    // the layout gives all three, so a line switched off leaves no empty band.
    void ApplyLineSwitches();
    // Sets the order's line without asking when exactly one line is switched on.
    bool SelectSingleLine();
    void OnMediaInsert(QObject *sender, QChar driveLetter);
    void btnDirektDruckClick();

    QChar PreselectedDrive() const { return m_preselectedDrive; }

    // Where the switches and the configured drives come from (the user settings
    // unless a test installs its own).
    static void SetSwitchSource(std::function<TProduktLinieSwitches()> source);
    static void SetDriveConfigSource(std::function<bool(QChar)> hasDriveConfig);
    static TProduktLinieSwitches Switches();

    QTableWidget *grdDirektDruck = nullptr;
    const std::vector<const TArtikel *> &DirektDruckArtikel() const { return m_direktDruck; }

private:
    void FillShownLines(const TProduktLinieSwitches &s);
    void SpreadColumns(const std::array<bool, 3> &shown);

    std::vector<const TArtikel *> m_direktDruck;
    // The columns' lists (in the columns' order) that wait for their line to be
    // shown since the article master changed.
    std::array<bool, 3> m_unfilled{true, true, true};
    std::vector<QRect> m_columnSlots;
    QChar m_preselectedDrive;
    std::unique_ptr<TCDEvents> m_media;
};

} // namespace pelvaro
