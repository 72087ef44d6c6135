/*
 * Collects the page counts that a set of products offers for one project category and answers
 * questions about them. Build must run first: it leaves the counts positive, distinct and in
 * ascending order, and the smallest, largest and next count are read straight from that order. The
 * conversions between pages and layouts depend on the pages per layout given to the same call.
 */
#include "upluginkonfigurationwizardseitenprovider.h"

#include "business/catalogue/uartikel.h"
#include "business/catalogue/uartikelrepository.h"
#include "plugin/common/model/upluginkatalogsettings.h"
#include "plugin/common/model/upluginproduktkategorie.h"
#include "system/uexception.h"

#include <algorithm>

namespace pelvaro {

void TPluginKonfigurationWizardSeitenProvider::AddCount(int count)
{
    // Zero or less stands for "no count", so Build can pass on a value without checking it first.
    // Duplicates are dropped because several products may share a page count.
    if (count <= 0 || ContainsPageCount(count))
        return;
    m_counts.push_back(TPluginKonfigurationWizardSeitenAnzahl{count});
}

void TPluginKonfigurationWizardSeitenProvider::Build(const TPluginProduktKategorie &productCategory,
                                                     const TPluginProduktKategorie &projectCategory,
                                                     const std::vector<const TPluginProdukt *> &products,
                                                     int pagesPerLayout, const QString &unitText)
{
    m_discrete = false;
    m_pagesPerLayout = pagesPerLayout;
    m_unitText = unitText;
    m_counts.clear();
    // When both categories are the same, the project is the product itself and the product's own
    // page count applies. Otherwise the project is one part of it, and the count for that part's
    // category is used.
    const bool standalone = productCategory.Id == projectCategory.Id;
    for (const TPluginProdukt *product : products) {
        if (!product)
            continue;
        const bool ofCategory = product->Category == productCategory.Id;
        const TArtikelPtr article = TArtikelRepository::Instance().FindArtikel(product->ArtikelNr);
        const bool hasArticle = article && !article->IsEmpty();
        int count = 0;
        if (ofCategory && standalone && hasArticle)
            count = product->Pages;
        else if (ofCategory && hasArticle && product->GetPagesForCategory(projectCategory.Id) > 0)
            count = product->GetPagesForCategory(projectCategory.Id);
        // One page-filling product of the category is enough to make the whole set discrete, which
        // is what lets GetNextPageCount step from one count to the next.
        if (ofCategory && product->PageFilling)
            m_discrete = true;
        AddCount(count);
        if (ofCategory && standalone)
            AddCount(product->PagesPreFilled);
    }
    // The products come in no particular order, and without sorting the first and last entries
    // would not be the minimum and maximum.
    std::sort(m_counts.begin(), m_counts.end(),
              [](const auto &a, const auto &b) { return a.Count < b.Count; });
}

bool TPluginKonfigurationWizardSeitenProvider::ContainsPageCount(int pages) const
{
    return std::any_of(m_counts.begin(), m_counts.end(), [pages](const auto &c) { return c.Count == pages; });
}

int TPluginKonfigurationWizardSeitenProvider::GetPagesMin() const
{
    // There is no sensible minimum without counts, so an empty set raises an error instead of
    // returning 0.
    if (m_counts.empty())
        throw Exception(Format("%s.GetPagesMin: no seitenanzahl defined", ClassName()));
    return m_counts.front().Count;
}

int TPluginKonfigurationWizardSeitenProvider::GetPagesMax() const
{
    if (m_counts.empty())
        throw Exception(Format("%s.GetPagesMax: no seitenanzahl defined", ClassName()));
    return m_counts.back().Count;
}

int TPluginKonfigurationWizardSeitenProvider::PagesToLayouts(int pages) const
{
    // The inverse of LayoutsToPages for even counts: 18 pages need 10 layouts, and 10 layouts give
    // 18 pages. An odd 19 also yields 10 layouts and comes back as 18.
    if (m_pagesPerLayout == 2)
        return pages / 2 + 1;
    // With no positive number of pages per layout, the pages are returned unchanged, which also
    // avoids dividing by zero.
    return m_pagesPerLayout > 0 ? pages / m_pagesPerLayout : pages;
}

int TPluginKonfigurationWizardSeitenProvider::LayoutsToPages(int layouts) const
{
    return m_pagesPerLayout == 2 ? 2 * layouts - 2 : layouts;
}

// With the counts 16, 24 and 32, both 16 and 20 lead to 24, while 32 has no successor. On false,
// next is left untouched, so callers must check the result before using it.
bool TPluginKonfigurationWizardSeitenProvider::GetNextPageCount(int pages, int &next) const
{
    if (!m_discrete)
        return false;
    for (const auto &c : m_counts) {
        if (c.Count > pages) {
            next = c.Count;
            return true;
        }
    }
    return false;
}

QString TPluginKonfigurationWizardSeitenProvider::GetPagesText() const
{
    // Ascending and without blanks, such as "16,24,32"; empty when there are no counts.
    QStringList parts;
    for (const auto &c : m_counts)
        parts << QString::number(c.Count);
    return parts.join(u',');
}

} // namespace pelvaro
