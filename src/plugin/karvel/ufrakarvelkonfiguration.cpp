#include "ufrakarvelkonfiguration.h"

#include "plugin/common/engine/upluginapplicationsettings.h"
#include "plugin/common/gui/ufrapluginkonfigurationpagelst.h"
#include "plugin/common/model/upluginprojektdefinition.h"
#include "plugin/common/model/upluginprojektpagelayout.h"

namespace pelvaro {

TFraKarvelKonfiguration::TFraKarvelKonfiguration(QWidget *owner) : TFraPluginKonfiguration(owner)
{
}

void TFraKarvelKonfiguration::UpdatePageCaptions()
{
    const QStringList &sheets = WorkingDefinition().Sheets;
    const int n = FraPageLst->PageCount();
    for (int i = 0; i < n && i < sheets.size(); ++i)
        FraPageLst->SetPageCaption(i, sheets[i]);
}

TPluginKatalogSettings *TFraKarvelKonfiguration::GetPluginSettings()
{
    return TPluginApplicationSettings::HasInstance() ? &TPluginApplicationSettings::Instance().PluginSettings()
                                                     : nullptr;
}

int TFraKarvelKonfiguration::SheetOf(const TPluginProjektDefinition &definition,
                                     const TPluginProjektPageLayout &layout)
{
    int sheet = kAnyPage;
    qsizetype matched = 0;
    const QString name = layout.Name.trimmed();
    for (int i = 0; i < definition.Sheets.size(); ++i) {
        const QString sheetName = definition.Sheets[i].trimmed();
        if (sheetName.size() > matched && name.startsWith(sheetName, Qt::CaseInsensitive)) {
            sheet = i;
            matched = sheetName.size();
        }
    }
    if (sheet != kAnyPage || layout.Id.isEmpty())
        return sheet;
    const TPluginProjektDefinitionDefaultLayout &defaults = definition.DefaultLayout;
    if (layout.Id == defaults.FirstPageId && layout.Id != defaults.AnyPageId)
        return 0;
    if (layout.Id == defaults.AnyPageId && layout.Id != defaults.FirstPageId)
        return kFurtherPages;
    return kAnyPage;
}

bool TFraKarvelKonfiguration::MadeFor(int sheet, int pageIndex)
{
    return sheet == kAnyPage || (sheet == kFurtherPages && pageIndex > 0) || sheet == pageIndex;
}

bool TFraKarvelKonfiguration::PageTakesChosenLayout(const TPluginProjektPageLayout &layout, int pageIndex) const
{
    const TPluginProjektDefinition &definition = WorkingDefinition();
    if (MadeFor(SheetOf(definition, layout), pageIndex))
        return true;
    // a sheet no layout is made for takes every layout rather than none
    for (const auto &other : definition.PageLayouts)
        if (other && MadeFor(SheetOf(definition, *other), pageIndex))
            return false;
    return true;
}

bool TFraKarvelKonfiguration::PageTakesLayout(const TPluginProjektPageLayout &layout, int pageIndex) const
{
    return PageTakesChosenLayout(layout, pageIndex);
}

} // namespace pelvaro
