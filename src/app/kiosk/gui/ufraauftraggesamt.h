#pragma once

// The whole-disc order: the customer picks one article and a quantity for every
// image of the medium, or ticks "Nur CD-ROM erstellen" to have the whole medium
// copied onto a disc. Next scans the medium in a thread of its own (files and
// checksums), then turns its files into order lines and copies them into the
// working directory. A further medium adds its files to the same order.
//
// The article choice is a plain list of the order's product line until the
// article pickers take its place; the cart's tiles are not drawn here yet.

#include "ufradrives.h"

#include <QChar>
#include <QPointer>
#include <memory>

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace pelvaro {

class TAuftragGesamtMediaScanThread;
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
    void chkCdOnlyPropertiesEditValueChanged();
    void ReloadArticles();
    void UpdateControls();
    void ValidateInput();
    void StartScan();
    void ScanStatus(quint8 status, const QString &text);
    void ScanFinished();
    void CopyFiles();
    bool IsScanning() const { return m_scan != nullptr; }
    // Stops a running scan and waits for it (hiding, closing or freeing the page).
    void StopScan();

    QLineEdit *edtAnzahl = nullptr;
    QCheckBox *chkCdOnly = nullptr;
    TFraStatusGrid *GrdStatus = nullptr;
    QComboBox *FraArtikelBrowser1 = nullptr; // the article choice

    TTaskEvent OnNext;
    TTaskEvent OnPrevious;
    TTaskEvent OnMoreDiscs;

private:
    void SetSkinEnabled(const QString &name, bool enabled);
    void SetSkinVisible(const QString &name, bool visible);
    QString ChosenArtikelNr() const;

    QChar m_driveLetter;
    std::unique_ptr<TAuftragGesamtMediaScanThread> m_scan;
};

} // namespace pelvaro
