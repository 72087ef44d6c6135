#pragma once

// Which page counts a project of a product category may have, and the
// conversion between pages and page layouts. A page is one printed side: in a
// double-sided product a layout is a spread of two pages whose outer sides of
// the first and last spread cannot be edited, so L layouts hold 2L - 2 pages.

#include <QString>
#include <vector>

namespace pelvaro {

class TPluginProdukt;
class TPluginProduktKategorie;

class TPluginKonfigurationWizardSeitenAnzahl
{
public:
    int Count = 0;
};

class TPluginKonfigurationWizardSeitenProvider
{
public:
    QString ClassName() const { return QStringLiteral("TPluginKonfigurationWizardSeitenProvider"); }

    // The counts the products give to a project of category projectCategory when
    // the customer chose productCategory (the same for a standalone category,
    // the combination for one of its parts). Products whose article the master
    // lacks give none; counts are listed once, ascending.
    void Build(const TPluginProduktKategorie &productCategory, const TPluginProduktKategorie &projectCategory,
               const std::vector<const TPluginProdukt *> &products, int pagesPerLayout, const QString &unitText);

    bool ContainsPageCount(int pages) const;
    bool IsValidPageCount(int pages) const { return ContainsPageCount(pages); }
    // Raise "<class>.GetPagesMin: no seitenanzahl defined" (...Max) without counts.
    int GetPagesMin() const;
    int GetPagesMax() const;
    int PagesToLayouts(int pages) const;
    int LayoutsToPages(int layouts) const;
    int GetLayoutsMin() const { return PagesToLayouts(GetPagesMin()); }
    int GetLayoutsMax() const { return PagesToLayouts(GetPagesMax()); }
    // Only for discrete counts: the first count above pages.
    bool GetNextPageCount(int pages, int &next) const;
    // "24,36,48".
    QString GetPagesText() const;

    const std::vector<TPluginKonfigurationWizardSeitenAnzahl> &Counts() const { return m_counts; }
    int PagesPerLayout() const { return m_pagesPerLayout; }
    bool Discrete() const { return m_discrete; }
    QString UnitText() const { return m_unitText; }

private:
    void AddCount(int count);

    std::vector<TPluginKonfigurationWizardSeitenAnzahl> m_counts;
    int m_pagesPerLayout = 1;
    bool m_discrete = false;
    QString m_unitText;
};

} // namespace pelvaro
