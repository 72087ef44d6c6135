#pragma once

// The greeting card's design step: the framework's design step, each of the
// card's sheets one page captioned with the sheet's name from the product's
// template ("Außen", "Innen"). Pages the template names no sheet for keep the
// caption the page strip gave them.
//
// Each sheet takes only the layouts made for it: a layout belongs to the sheet
// whose name its own name begins with ("Außenseite mit Bild"), else the first
// page's default layout to the first sheet and the further pages' default to
// the others. A layout neither tells goes on any sheet, and a sheet none is
// made for takes them all.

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
    bool PageTakesLayout(const TPluginProjektPageLayout &layout, int pageIndex) const override;
    bool PageTakesChosenLayout(const TPluginProjektPageLayout &layout, int pageIndex) const override;

    // The pages a template layout is made for under the definition: kAnyPage,
    // kFurtherPages or one sheet's page index.
    static constexpr int kAnyPage = -1;
    static constexpr int kFurtherPages = -2;
    static int SheetOf(const TPluginProjektDefinition &definition, const TPluginProjektPageLayout &layout);

private:
    static bool MadeFor(int sheet, int pageIndex);
};

} // namespace pelvaro
