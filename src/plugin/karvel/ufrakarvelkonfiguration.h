#pragma once

// The greeting card's design step: the framework's design step, each of the
// card's sheets one page captioned with the sheet's name from the product's
// template ("Außen", "Innen"). Pages the template names no sheet for keep the
// caption the page strip gave them. Each sheet takes only the layouts made for
// it (TKarvelPageKinds).

#include "plugin/common/gui/konfiguration/ufrapluginkonfiguration.h"

namespace pelvaro {

class TFraKarvelKonfiguration : public TFraPluginKonfiguration
{
    Q_OBJECT
public:
    explicit TFraKarvelKonfiguration(QWidget *owner = nullptr);

    QString ClassName() const override { return QStringLiteral("TFraKarvelKonfiguration"); }
    void UpdatePageCaptions() override;
    TPluginKatalogSettings *GetPluginSettings() override;
    // Each sheet takes the layouts made for it (TKarvelPageKinds).
    const TPluginPageKinds &PageKinds() const override;
};

} // namespace pelvaro
