#pragma once

// The station's overview: only a name and an e-mail address are asked for, an
// on-screen keyboard helps on touch screens, and the order can go to the disc
// burner instead of the upload ("btnNextBurn"), or must when the upload cannot
// take it.

#include "gui/pricing/ufraauftraguebersicht.h"

#include <memory>

namespace pelvaro {

class TFrmVirtualKeyboard;

class TFraAuftragUebersichtKiosk : public TFraAuftragUebersicht
{
    Q_OBJECT
public:
    explicit TFraAuftragUebersichtKiosk(QWidget *owner = nullptr);
    ~TFraAuftragUebersichtKiosk() override;
    QString ClassName() const override { return QStringLiteral("TFraAuftragUebersichtKiosk"); }

    void CreateSkinControls() override;
    void Initialize() override;
    void AuftragReleasing(TAuftrag *order) override;
    void ShowTask() override;
    void CheckBeforeNext() override;
    void ValidateKunde() override;
    void FillKunde() override;
    void StoreKunde() override;
    void Next() override;
    void Previous() override;
    // By upload: the transfer is the internet and the order is no direct print.
    bool UploadsOrder() override;

    // The order must go to the disc burner: the transport medium is the disc,
    // the order is a whole-disc order, or the upload allows neither direct
    // upload nor the queue or cannot take the order's size.
    bool MustBurn();
    void NextBurn();
    // The order would go to the lab but is larger than the upload takes.
    bool TooLargeForUpload();
    // Why an order goes to the disc: the upload limit and the order's size.
    static QString UploadSizeMessage(double limitMB, double orderMB);
    void edtKundeNameEnter();

    TFrmVirtualKeyboard *Keyboard() const { return m_keyboard.get(); }
    QLineEdit *edtKundeEmail = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    // The keyboard is a window of its own: it goes with the page, however the page is left.
    void hideEvent(QHideEvent *event) override;

private:
    std::unique_ptr<TFrmVirtualKeyboard> m_keyboard;
    bool m_routedBySize = false;
    int m_nextBurnDepth = 0;
};

} // namespace pelvaro
