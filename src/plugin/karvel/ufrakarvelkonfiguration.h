#pragma once

// The greeting card's design step: the framework's design step, each of the
// card's sheets one page captioned with the sheet's name from the product's
// template ("Außen", "Innen"). Pages the template names no sheet for keep the
// caption the page strip gave them.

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
};

} // namespace pelvaro
