#pragma once

// The finishing page of the transfer method "directory": asks for the dealer
// and order number ("orderdata"), a directory ("userdefined") or nothing
// ("automatic"), runs the directory exporter with its status rows, and raises
// Next when the export finished. The result page prints the confirmation.

#include "ufrakioskpages.h"

#include <memory>

class QLineEdit;

namespace pelvaro {

class TAuftragDirectoryExporter;
class TFraStatusGrid;

class TFraAuftragFinishDirectoryExport : public TFraAuftragFinishTask
{
    Q_OBJECT
public:
    explicit TFraAuftragFinishDirectoryExport(QWidget *owner = nullptr);
    ~TFraAuftragFinishDirectoryExport() override;

    void CreateSkinControls() override;
    void ShowTask() override;
    void GoNext() override { btnNextClick(); }
    void CloseQuery(QObject *sender, bool &canClose) override;
    // Ctrl+A: to the order number field while it is shown.
    void HandleShortCut(int shortCut, bool &handled) override;

    void btnNextClick();
    void btnCancelClick();
    void btnPreviousClick();
    void btnDirectorySelectClick();
    void UpdateControls();
    // Run after a successful export, before Next.
    virtual void AfterExport() {}

    bool Running() const;
    TAuftragDirectoryExporter *Exporter() const { return m_exporter.get(); }

    QLineEdit *edtHaendlerNr = nullptr;
    QLineEdit *edtAuftragNr = nullptr;
    QLineEdit *edtDirectory = nullptr;
    TFraStatusGrid *grdStatus = nullptr;
    bool ScanHaendler = false;
    bool ScanAuftrag = false;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void StartExport();
    void ExporterStatus(TAuftragDirectoryExporter &exporter);
    void ExporterEnded();
    void PlaceWidgets();
    void SetButton(const char *name, bool visible, bool enabled);

    std::unique_ptr<TAuftragDirectoryExporter> m_exporter;
};

// The result page after a directory export: Next runs BeforeNext (empty here),
// then raises the Next event.
class TFraAuftragFinishDirectoryExport2 : public TFraAuftragFinishTask
{
    Q_OBJECT
public:
    explicit TFraAuftragFinishDirectoryExport2(QWidget *owner = nullptr);
    void CreateSkinControls() override;
    virtual void BeforeNext() {}
    void btnNextClick();
};

// The station's result page: prints the order confirmation once when shown.
class TFraAuftragFinishDirectoryExport2Kiosk : public TFraAuftragFinishDirectoryExport2
{
    Q_OBJECT
public:
    explicit TFraAuftragFinishDirectoryExport2Kiosk(QWidget *owner = nullptr);
    void ShowTask() override;
};

} // namespace pelvaro
