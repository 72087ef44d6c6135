/*
 * Supplies the design step with what is particular to this product: the sheets' captions, the
 * settings of the running plug-in and the rule which page takes which layout.
 */
#include "ufrakarvelkonfiguration.h"

#include "ukarvelpagekinds.h"

#include "plugin/common/engine/upluginapplicationsettings.h"
#include "plugin/common/gui/ufrapluginkonfigurationpagelst.h"
#include "plugin/common/model/upluginprojektdefinition.h"

namespace pelvaro {

TFraKarvelKonfiguration::TFraKarvelKonfiguration(QWidget *owner) : TFraPluginKonfiguration(owner)
{
}

void TFraKarvelKonfiguration::UpdatePageCaptions()
{
    const QStringList &sheets = WorkingDefinition().Sheets;
    const int n = FraPageLst->PageCount();
    // Stops at the shorter of the two, so a page without a sheet name is left alone.
    for (int i = 0; i < n && i < sheets.size(); ++i)
        FraPageLst->SetPageCaption(i, sheets[i]);
}

TPluginKatalogSettings *TFraKarvelKonfiguration::GetPluginSettings()
{
    // Without a settings root yet, the caller gets null.
    return TPluginApplicationSettings::HasInstance() ? &TPluginApplicationSettings::Instance().PluginSettings()
                                                     : nullptr;
}

const TPluginPageKinds &TFraKarvelKonfiguration::PageKinds() const
{
    static const TKarvelPageKinds kinds;
    return kinds;
}

} // namespace pelvaro
