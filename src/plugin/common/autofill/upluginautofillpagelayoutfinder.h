#pragma once

// Choosing the layouts of an autofill run: the candidates of a template (each
// layout's pattern string, with a background prefix where the layout allows
// one), their ranking against an image string, and the pattern finder that
// picks one layout per page at random among the best, splits long pages and,
// on double-sided products, swaps neighbouring layouts where both score better.
//
// A page count that runs out while images remain counts the rest as one page,
// so the letters asked per page never divide by zero. Where the splits that
// keep the quality leave pages of the page count without images, further
// pages are split even though the layouts fit their images worse: no page
// stays empty while another holds two images.

#include "plugin/common/autofill/upluginautofillpagelayoutpattern.h"

#include <functional>
#include <set>

namespace pelvaro {

class TPluginProjektDefinition;

class TPluginAutofillPageLayoutAbstractFinder
{
public:
    TPluginAutofillPageLayoutAbstractFinder() = default;
    virtual ~TPluginAutofillPageLayoutAbstractFinder() = default;
    virtual QString ClassName() const { return QStringLiteral("TPluginAutofillPageLayoutAbstractFinder"); }

    // True when the layout can be chosen by the pattern strategy: a single-page
    // layout with an autofill id.
    static bool TakesPart(const TPluginProjektPageLayout &layout);

    void BuildPatterns(const std::vector<std::unique_ptr<TPluginProjektPageLayout>> &layouts, int pageWidth,
                       int pageHeight, TPluginAutofillPageLayoutPatternList &candidates) const;
    void AddPattern(const TPluginProjektPageLayout *layout, const QString &pattern, const QString &prefix,
                    TPluginAutofillPageLayoutPatternList &candidates) const;
    void FindMatching(const QString &imageAutofillId, const TPluginAutofillPageLayoutPatternList &candidates,
                      int minLength, bool dropTooLong, bool shorterFirst,
                      QList<TPluginAutofillPageLayoutPattern *> &ranked) const;
    static void GetTopTies(const QList<TPluginAutofillPageLayoutPattern *> &ranked,
                           QList<TPluginAutofillPageLayoutPattern *> &ties);

    bool FilenameAsTextRequired = false;
    int FixedCount = 0;
    int MaxPerPage = 0;
    bool NoTextAreaLayouts = false;
    bool ImagesAsBackground = false;
    // Layouts the pages may take; empty: all.
    std::function<bool(const TPluginProjektPageLayout &)> LayoutAllowed;
    TPluginAutofillPageLayoutPatternList Candidates;

private:
    void Rank(const QString &imageAutofillId, const TPluginAutofillPageLayoutPatternList &candidates, int minLength,
              bool dropTooLong, QList<TPluginAutofillPageLayoutPattern *> &ranked) const;
};

class TPluginAutofillPageLayoutPatternFinder : public TPluginAutofillPageLayoutAbstractFinder
{
public:
    QString ClassName() const override { return QStringLiteral("TPluginAutofillPageLayoutPatternFinder"); }

    void Execute(const TPluginProjektDefinition &definition, const QString &imageAutofillId);
    void ApplyLayouts(const QString &imageAutofillId, const TPluginAutofillPageLayoutPatternList &candidates,
                      TPluginAutofillPageLayoutPatternList &result, int imageCount, int pageCount, bool countDown,
                      bool shorterFirst) const;
    void ExpandLayouts(const TPluginAutofillPageLayoutPatternList &candidates,
                       TPluginAutofillPageLayoutPatternList &result, int pageCount) const;
    // After ExpandLayouts: while pages are fewer than the page count, splits
    // the page with the most images (the first of equal ones, at least two)
    // whatever the split scores: onto shorter layouts where it holds twice the
    // shortest candidate, else in halves, each on the layout that suits it.
    void SplitForEveryPage(const TPluginAutofillPageLayoutPatternList &candidates,
                           TPluginAutofillPageLayoutPatternList &result, int pageCount) const;
    // The page's images on layouts shorter than its own (at least two pages),
    // defragmented; raises when no candidate is shorter.
    void SplitOntoShorter(const TPluginAutofillPageLayoutPatternList &candidates,
                          const TPluginAutofillPageLayoutPattern &page, TPluginAutofillPageLayoutPatternList &parts) const;
    // Swaps neighbouring layouts where both pages score better; the images keep
    // their order. True when anything was swapped.
    bool DefragLayout(TPluginAutofillPageLayoutPatternList &result) const;
    static bool IsSplitNotWorse(TPluginAutofillPageLayoutPattern &page, const TPluginAutofillPageLayoutPatternList &parts);

    TPluginAutofillPageLayoutPatternList Result;
    int PageCount = 0;
};

} // namespace pelvaro
