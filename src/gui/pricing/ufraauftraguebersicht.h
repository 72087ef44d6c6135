#pragma once

// The overview: the last page before finishing. It re-prices the order, turns
// the promotion discount into the savings line "Sie haben gespart", shows the
// totals in a grid with hints that explain promotions and voucher problems,
// takes a voucher code and has the lab's server check it, lets the customer
// choose the surface of all prints and enter the delivery address, and checks
// everything before the main window moves on.

#include "business/order/uauftragstatistik.h"
#include "business/pricing/uauftragaktionsumme.h"
#include "gui/ufraauftragtask.h"

#include <QImage>
#include <QPoint>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QTableView;

namespace pelvaro {

class TAuftragStatistikModel;
class TOberflaeche;
class TFraCommandDispatcher;
class TFrmStatus;
class TSkinGuiButton;

class TFraAuftragUebersicht : public TFraAuftragTask
{
    Q_OBJECT
public:
    explicit TFraAuftragUebersicht(QWidget *owner = nullptr);
    ~TFraAuftragUebersicht() override;
    QString ClassName() const override { return QStringLiteral("TFraAuftragUebersicht"); }

    void AuftragChanged(void *sender) override;
    void CreateSkinControls() override;
    void Initialize() override;
    // What the page holds of the customer goes with the order: the next one
    // starts with the station's surface, no voucher code and empty fields.
    void AuftragReleasing(TAuftrag *order) override;
    void ShowTask() override;

    virtual void CheckBeforeNext();
    // Presets the surface the order's lines allow when the shown one does not fit.
    void PresetOberflaeche();
    virtual void ValidateKunde();
    // With the system settings' upload size limit (MB, 0 none): the order's
    // expected upload, rounded to whole MB, above the limit is refused with an
    // information and a silent abort. Run by CheckBeforeNext when the order goes
    // by upload (UploadsOrder).
    virtual void CheckUploadSize();
    // The message of a refused size, in MB below a limit of 1024 MB, else in GB.
    static QString UploadSizeMessage(std::int64_t limitMB, std::int64_t sizeMB);
    // Why the order cannot go in the chosen surface and what the customer can
    // do that the station takes: the surface every line can have, or, when
    // none fits every line, the lines of which side to remove. Empty when it can.
    static QString SurfaceRefusal(const TAuftrag &order, const TOberflaeche *chosen);
    virtual void FillKunde();
    virtual void StoreKunde();
    virtual void Next();
    virtual void Previous();
    // Whether Next hands the order to the upload (the edition knows its transfer).
    virtual bool UploadsOrder() { return true; }

    // Re-prices the order, writes the savings line and shows the new totals.
    void UpdatePrices();
    // Adds, changes or removes the savings line of article "1003"; true when it did.
    bool UpdateSavingsLine(const TAuftragAktionSumme &summe);
    // Checks a code with the lab's server; true when the voucher was accepted.
    bool SetGutscheinCode(const QString &code, bool onlyWhenChanged, bool withStatus);
    bool CheckVoucher(TFrmStatus *status);
    void AddGutschein();

    void btnBonAddClick();
    void btnBonDeleteClick();
    void btnBildZuschnittInfoClick();

    // The hint of the grid at a point of its viewport; kind 0 none, 1 promotion
    // price, 2 promotion list, 3 voucher problems.
    QString HintAt(const QPoint &viewportPos, int *kind) const;

    const TAuftragAktionSumme &AktionSumme() const { return m_aktionSumme; }
    const TAuftragStatistik *Statistik() const { return m_statistik.get(); }
    TAuftragStatistikModel *StatistikModel() const { return m_model; }

    std::function<void(TFraAuftragTask *)> OnNext;
    std::function<void(TFraAuftragTask *)> OnPrevious;

    // How the voucher warning is shown (kind 0 warning, 2 error); tests see the texts.
    static void SetGutscheinWarningHook(std::function<void(const QString &text, int kind)> hook);
    // How the 2:3 cut of the order's images runs (the image cutter form by default).
    static void SetImageCutterRunner(std::function<void(TAuftrag &order)> runner);

    QTableView *grdUebersicht = nullptr;
    QComboBox *cbxOberflaeche = nullptr;
    QCheckBox *chkCutImage = nullptr;
    QLineEdit *edtGutschein = nullptr;
    QLineEdit *edtKundeName = nullptr;
    QLineEdit *edtKundeStrasse = nullptr;
    QComboBox *cbxKundeLand = nullptr;
    QLineEdit *edtKundePlz = nullptr;
    QLineEdit *edtKundeOrt = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void SetGutscheinVisible(bool visible);
    void RefreshPercentVoucher();
    void ShowGutscheinWarning(const QString &text, int kind);
    // Whether the voucher analysis currently finds problems (drawn red, hinted).
    bool GutscheinHasErrors() const;

    std::unique_ptr<TFraCommandDispatcher> m_commands;

private:
    friend class TUebersichtDelegate;
    const QImage &InfoSymbol() const;

    TAuftragAktionSumme m_aktionSumme;
    std::unique_ptr<TAuftragStatistik> m_statistik;
    TAuftragStatistikModel *m_model = nullptr;
    mutable QImage m_infoSymbol;
    mutable bool m_infoSymbolLoaded = false;
    int m_hintKind = 0;
};

} // namespace pelvaro
