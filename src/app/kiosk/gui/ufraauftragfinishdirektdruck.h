#pragma once

// The direct-print screens: the order is printed in the shop on the CUPS
// printers and the dye-sublimation printer. On entry the confirmation is printed
// and the number of photos shown; Next checks the print code (when the dealer
// set one), prints through both printers with every step in the status list,
// shows the busy dialog while a printer is busy and moves on to the result
// screen, whose Next ends the order.

#include "ufrakioskpages.h"
#include "business/printing/uauftragprinterabstract.h"

#include <QDialog>
#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;

namespace pelvaro {

class TFraStatusGrid;
class TFrmVirtualKeyboard;
class TSkinGuiLabel;

class TFrmAuftragFinishDirektdruckBusyDlg : public QDialog
{
    Q_OBJECT
public:
    explicit TFrmAuftragFinishDirektdruckBusyDlg(QWidget *parent = nullptr);
    // Repaints, lets pending input through, and raises the silent abort
    // "waiting aborted" when "Druck abbrechen" was pressed.
    void Update();
    bool Aborted = false;
    QPushButton *btnAbbrechen = nullptr;
};

class TFraAuftragFinishDirektDruck : public TFraAuftragFinishTask
{
    Q_OBJECT
public:
    explicit TFraAuftragFinishDirektDruck(QWidget *owner = nullptr);
    ~TFraAuftragFinishDirektDruck() override;

    void CreateSkinControls() override;
    void ShowTask() override;
    void GoNext() override { btnNextClick(); }

    void btnNextClick();
    void btnPreviousClick();
    void edtCodeEnter();
    void AddStatusLine(const QString &text, bool error = false);
    void PrinterStatusChanged(TAuftragPrinterAbstract &printer);
    void UpdateCodeVisibility();

    TFraStatusGrid *grdStatus = nullptr;
    QLineEdit *edtCode = nullptr;
    TSkinGuiLabel *lblCode = nullptr;
    TFrmVirtualKeyboard *Keyboard() const { return m_keyboard; }
    TFrmAuftragFinishDirektdruckBusyDlg *BusyDialog() const { return m_busy.get(); }
    // Called with the busy dialog each time it is shown or refreshed (tests press its button).
    std::function<void(TFrmAuftragFinishDirektdruckBusyDlg &)> OnBusyShown;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    // The keyboard is a window of its own: it goes with the page, however the page is left.
    void hideEvent(QHideEvent *event) override;

private:
    std::unique_ptr<TAuftragPrinterAbstract> CreatePrinter(TAuftragPrinterAbstract::TPrinterClass kind);
    void RunPrinters(const std::vector<std::unique_ptr<TAuftragPrinterAbstract>> &printers);
    void Simulate();
    void SetButtonsEnabled(bool enabled);
    void PlaceWidgets();

    TFrmVirtualKeyboard *m_keyboard = nullptr;
    std::unique_ptr<TFrmAuftragFinishDirektdruckBusyDlg> m_busy;
    TDirektDruckJournal m_journal;
    const TAuftrag *m_journalOrder = nullptr;
};

class TFraAuftragFinishDirektDruck2 : public TFraAuftragFinishTask
{
    Q_OBJECT
public:
    explicit TFraAuftragFinishDirektDruck2(QWidget *owner = nullptr);
    void CreateSkinControls() override;
};

} // namespace pelvaro
