/*
 * Compares the pages of each designed project with what a product holds, in two stages. Initialize
 * takes a snapshot of the page counts per project, and Execute then judges one product after
 * another against it without looking at the layouts again. The snapshot must be reloaded with
 * LoadProjektSeitenanzahl when the design changes. The short list points into the snapshot and
 * describes the latest Execute, so it is cleared together with it.
 */
#include "upluginkonfigurationwizardseitenanalyzer.h"

#include "plugin/common/engine/upluginkonfigurationwizarddata.h"
#include "plugin/common/model/upluginkatalogsettings.h"
#include "plugin/common/model/upluginprojektdefinition.h"
#include "plugin/common/model/upluginprojektpagelayout.h"
#include "plugin/common/model/upluginprojektpagelayoutarea.h"
#include "plugin/common/model/upluginproduktkategorie.h"
#include "system/uexception.h"

#include <algorithm>

namespace pelvaro {

namespace {

using Side = TPluginProjektPageLayoutSideType;

// Image and text areas with content make a side count as used; other kinds of area don't.
bool SideHasContent(const TPluginProjektPageLayout &layout, Side side, Side firstSide, int pageWidth)
{
    for (const auto &area : layout.Areas) {
        const bool kind = dynamic_cast<const TPluginProjektPageLayoutImageArea *>(area.get())
                          || dynamic_cast<const TPluginProjektPageLayoutTextArea *>(area.get());
        if (!kind || !area->HasContent())
            continue;
        // An area counts for the side that owns it and also for a side it reaches into. With a
        // page width of 200, an area at 150 that is 100 wide ends at 250 and fills both sides; one
        // starting at exactly 200 doesn't touch the first side.
        if (area->OwnerSide == side || (area->Left < pageWidth && side == firstSide)
            || (area->Left + area->Width > pageWidth && side == Side::stRight))
            return true;
    }
    return false;
}

} // namespace

int TPluginKonfigurationWizardSeitenanalyzer::CountEmptyEditableSides(const TPluginKonfigurationWizardProjectData &project)
{
    const bool doubleSided = project.Definition().GetSidesPerPage() == 2;
    const Side first = doubleSided ? Side::stLeft : Side::stSingle;
    const int width = project.Definition().Width;
    int empty = 0;
    for (const auto &layout : project.PageLayouts) {
        std::vector<Side> sides{first};
        if (doubleSided)
            sides.push_back(Side::stRight);
        for (Side s : sides) {
            // A side that is absent or disabled can't be designed by the customer, so it isn't
            // counted as empty.
            const TPluginProjektPageLayoutSide *side = layout->GetSide(s);
            if (side && side->Enabled && !SideHasContent(*layout, s, first, width))
                ++empty;
        }
    }
    return empty;
}

void TPluginKonfigurationWizardSeitenanalyzer::Initialize(TPluginKonfigurationWizardData *data)
{
    m_data = data;
    LoadProjektSeitenanzahl();
}

// Frees the earlier page information, so pointers obtained from GetPageInformation or
// ShortProjects must not be kept across this call.
void TPluginKonfigurationWizardSeitenanalyzer::LoadProjektSeitenanzahl()
{
    PELVARO_TRY
    {
        m_info.clear();
        m_short.clear();
        if (!m_data)
            return;
        for (const auto &project : m_data->Projects) {
            auto info = std::make_unique<TPluginProjektSeitenInformation>();
            info->CategoryId = project->Category ? project->Category->Id : QString();
            const int layouts = static_cast<int>(project->PageLayouts.size());
            // A double-sided project has two pages fewer than its layouts have sides: 10 layouts
            // give 18 pages.
            info->Pages = project->Definition().GetSidesPerPage() == 2 ? 2 * layouts - 2 : layouts;
            // A category that ignores empty pages counts as fully designed. It can still come out
            // short when a page-filling product needs more pages than the project has.
            const int empty = project->Category && project->Category->IgnoreEmptyPages
                                  ? 0
                                  : CountEmptyEditableSides(*project);
            info->DesignedPages = info->Pages - empty;
            m_info.push_back(std::move(info));
        }
    }
    PELVARO_RETHROW("%s.LoadProjektSeitenanzahl", ClassName())
}

int TPluginKonfigurationWizardSeitenanalyzer::Execute(const TPluginProdukt &product)
{
    if (!m_data)
        throw Exception(Format("%s.Execute: not initialized", ClassName()));
    m_result = 0;
    m_short.clear();
    for (const auto &project : m_data->Projects) {
        const QString id = project->Category ? project->Category->Id : QString();
        // A page count set on the product itself applies to every project; when it is 0, the
        // product is asked for the count of the project's category.
        const int need = product.Pages != 0 ? product.Pages : product.GetPagesForCategory(id);
        TPluginProjektSeitenInformation *info = nullptr;
        for (const auto &i : m_info)
            if (i->CategoryId == id)
                info = i.get();
        if (!info)
            throw Exception(Format("%s.Execute: Seiteninfo for ProduktCategory %s not found", ClassName(), id));
        // A page-filling product must be filled completely, any other needs just the project's own
        // pages designed. With 24 pages in the product and 20 in the project, all designed, the
        // first kind is short by 4 and the second fits.
        info->RequiredPages = product.PageFilling ? need : info->Pages;
        // Too many pages outranks missing pages and is never overwritten by a later project.
        // Projects after it are no longer added to the short list, so that list is complete only
        // when the result is ResultPagesMissing.
        if (need < info->Pages) {
            m_result = ResultTooManyPages;
        } else if ((m_result == 0 || m_result == ResultPagesMissing) && info->DesignedPages < info->RequiredPages) {
            m_result = ResultPagesMissing;
            m_short.push_back(info);
        }
    }
    // A run without projects ends here too and counts as fitting.
    if (m_result == 0)
        m_result = ResultFits;
    return m_result;
}

bool TPluginKonfigurationWizardSeitenanalyzer::HasEmptyProjekt() const
{
    // Looks through the short list, so it needs a preceding Execute and is false when that found
    // nothing short.
    return std::any_of(m_short.begin(), m_short.end(), [](const auto *i) { return i->DesignedPages == 0; });
}

TPluginProjektSeitenInformation *TPluginKonfigurationWizardSeitenanalyzer::GetPageInformation(
    const QString &categoryId) const
{
    for (const auto &i : m_info)
        if (i->CategoryId == categoryId)
            return i.get();
    throw Exception(
        Format("%s.GetPageInformation: no pageInformation for productCategory %s", ClassName(), categoryId));
}

// Gives 0 when no project is loaded.
int TPluginKonfigurationWizardSeitenanalyzer::GetMaxPages() const
{
    int most = 0;
    for (const auto &i : m_info)
        most = std::max(most, i->Pages);
    return most;
}

} // namespace pelvaro
