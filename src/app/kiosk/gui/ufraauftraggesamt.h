#pragma once

// The whole-disc order: the customer picks one article and a quantity for every
// image of the medium, or ticks "Nur CD-ROM erstellen" to have the whole medium
// copied onto a disc. Next scans the medium in a thread of its own (files and
// checksums), then turns its files into order lines and copies them into the
// working directory. A further medium adds its files to the same order.
//
// The page shows no strip of tiles and makes none: the cart makes the tiles
// of the new lines (with their thumbnails) when it shows them.

#include "ufradrives.h"
#include "system/files/ucheckedfilecopy.h"

#include <QChar>
#include <QPointer>
#include <memory>
#include <utility>
#include <vector>

class QCheckBox;
class QLineEdit;

namespace pelvaro {

class TArtikelDetailsExplorer;
class TAuftragGesamtMediaScanThread;
class TFraArtikelAuspraegungAuswahl;
class TFraArtikelBrowser;
class TFraStatusGrid;

class TFraAuftragGesamt : public TFraAuftragTask
{
    Q_OBJECT
public:
    explicit TFraAuftragGesamt(QWidget *owner = nullptr);
    ~TFraAuftragGesamt() override;
    QString ClassName() const override { return QStringLiteral("TFraAuftragGesamt"); }

    void ArtikelRepositoryChanged(void *sender) override;
    void CreateSkinControls() override;
    void Initialize() override;
    void HideTask() override;
    void CloseQuery(QObject *sender, bool &canClose) override;

    void SetDriveLetter(QChar letter) { m_driveLetter = letter; }
    QChar DriveLetter() const { return m_driveLetter; }
    // Shows the page for the drive letter set before (the main window calls it instead of ShowTask).
    void ShowForDrive(QChar letter);

    void btnNextClick();
    void btnPreviousClick();
    void btnCancelClick();
    void btnArtikelDetailsClick();
    void ArtikelChanged();
    // The touch-screen article picker (quantity and article in one dialog).
    void ShowArtikelPicker();
    void chkCdOnlyPropertiesEditValueChanged();
    void ReloadArticles();
    void UpdateControls();
    void ValidateInput();
    void StartScan();
    void ScanStatus(quint8 status, const QString &text);
    void ScanFinished();
    void CopyFiles(const std::vector<std::pair<QString, TFileDigest>> &known);
    bool IsScanning() const { return m_scan != nullptr; }
    // Stops a running scan and waits for it (hiding, closing or freeing the page).
    void StopScan();

    QLineEdit *edtAnzahl = nullptr;
    QCheckBox *chkCdOnly = nullptr;
    TFraStatusGrid *GrdStatus = nullptr;
    TFraArtikelBrowser *FraArtikelBrowser1 = nullptr;
    TFraArtikelAuspraegungAuswahl *FraArtikelAuspraegung1 = nullptr;
    QLineEdit *edtArtikel = nullptr;

    TTaskEvent OnNext;
    TTaskEvent OnPrevious;
    TTaskEvent OnMoreDiscs;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool TouchScreen() const;
    void SetSkinEnabled(const QString &name, bool enabled);
    void SetSkinVisible(const QString &name, bool visible);
    QString ChosenArtikelNr() const;

    QChar m_driveLetter;
    std::unique_ptr<TAuftragGesamtMediaScanThread> m_scan;
    quint64 m_scanRun = 0; // counts the scans started, so a dropped scan's end is told apart
    std::unique_ptr<TArtikelDetailsExplorer> m_details;
};

} // namespace pelvaro
