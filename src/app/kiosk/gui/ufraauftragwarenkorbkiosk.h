#pragma once

// The station's cart: the cart with a button for ordering a further disc.

#include "gui/cart/ufraauftragwarenkorb.h"

namespace pelvaro {

class TFraAuftragWarenkorbKiosk : public TFraAuftragWarenkorb
{
    Q_OBJECT
public:
    explicit TFraAuftragWarenkorbKiosk(QWidget *owner = nullptr);
    QString ClassName() const override { return QStringLiteral("TFraAuftragWarenkorbKiosk"); }

    void CreateSkinControls() override;
    void Initialize() override;
    // The station never changes the order's product line from the cart.
    void UpdateProduktLinie() override {}
    // Rescans the installed plug-ins (after the configuration dialog).
    void RefreshPluginPanel();
    void btnMoreDiscsClick();

    TTaskEvent OnMoreDiscs;
};

} // namespace pelvaro
