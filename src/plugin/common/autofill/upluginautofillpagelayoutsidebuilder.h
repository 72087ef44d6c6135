#pragma once

// The page mappings of an autofill run: which layout each page gets and which
// images fill its slots. The pattern strategy lets the pattern finder choose
// among the template's layouts; the existing-layout strategy keeps the pages'
// layouts and only chooses the images of each page, skipping surplus images
// where a page fits better without them, never more than the surplus left.
//
// The pattern strategy fills at least as many pages as the images need on the
// layouts the pages may take (see PagesAvailable): a plan of 1.6 images a page
// on pages that take one each fills every page, not 12 of 13. Pages that may
// take different layouts (a calendar's cover and its months) and pages that
// keep their layouts with the customer's pictures (see Pages) divide the run:
// the images are spread over the pages in their order, an image for each page
// laid out anew first (so no page stays empty while another takes two), the
// empty slots of the kept pages next, the rest evenly up to what the pages
// hold; every run of pages alike chooses its layouts as one.
//
// An image's orientation is read from its header once per file and run. An
// image that cannot be read (damaged, of a refused kind, gone) is left out of
// the run and listed in UnreadableFiles; the others fill the pages.

#include "plugin/common/autofill/upluginautofillpagelayoutpattern.h"
#include "plugin/common/autofill/upluginautofillpagestofill.h"

#include <QHash>
#include <functional>

namespace pelvaro {

class TPluginAutofillPageLayoutAbstractFinder;
class TPluginProjektDefinition;

class TPluginAutofillPageLayoutSideBuilder
{
public:
    TPluginAutofillPageLayoutSideBuilder() = default;
    virtual ~TPluginAutofillPageLayoutSideBuilder() = default;
    virtual QString ClassName() const { return QStringLiteral("TPluginAutofillPageLayoutSideBuilder"); }

    virtual void Execute(const std::vector<std::unique_ptr<TPluginAutofillSourceFile>> &sourceFiles,
                         const TPluginProjektDefinition &definition,
                         const QList<const TPluginProjektPageLayout *> *existingLayouts);
    // The fewest images the pages to fill take with these settings: the empty
    // slots of the pages that keep their layouts and, on every other page, the
    // shortest layout it may take.
    int FewestImages(const TPluginProjektDefinition &definition) const;
    // One letter per position 0 to length - 1: "*" for a missing or empty name,
    // else "Q" or "H" by the image's pixel size. Unreadable images raise.
    QString GetImageAutofillId(const QStringList &fileNames, int length);

    std::vector<std::unique_ptr<TPluginAutofillPageLayoutSideFilenames>> Mappings;
    // The pages planned (the images at the dialog's average) and the pages
    // there are to fill (0: as many as planned). Where even the layouts that
    // take the most images need more pages than planned, the pattern strategy
    // takes up to PagesAvailable, so no page stays empty while images are left.
    int PageCount = 0;
    int PagesAvailable = 0;
    int MaxPerPage = 0;
    int FixedCount = 0;
    bool FilenameAsTextRequired = false;
    bool NoTextAreaLayouts = false;
    bool ImagesAsBackground = false;
    // The pages to fill in order, with the empty slots of those that keep their
    // layouts (the pattern strategy); empty: PagesAvailable pages laid out
    // anew. A page that keeps its layout gets a mapping without a layout, its
    // images in the order of its empty slots; a page the images do not reach,
    // between others, one without a layout and images.
    std::vector<TPluginAutofillPageToFill> Pages;
    // Whether the page at that index may take a template layout; empty: all.
    std::function<bool(const TPluginProjektPageLayout &layout, int pageIndex)> LayoutAllowed;
    QStringList UnreadableFiles;

protected:
    using TSourceFiles = std::vector<std::unique_ptr<TPluginAutofillSourceFile>>;
    // Starts a run: forgets earlier orientations and copies the files whose
    // orientation can be read into readable.
    void PrepareFiles(const TSourceFiles &sourceFiles, TSourceFiles &readable);
    static QStringList FileNames(const std::vector<std::unique_ptr<TPluginAutofillSourceFile>> &sourceFiles,
                                 int first, int count);
    // The finder with the builder's settings and the layouts the page at that
    // index may take (-1: any). A fixed count that none of them takes becomes
    // the nearest count they take (see TPluginAutofillRoom::Nearest): a page
    // never stays empty for want of a layout with exactly that many pictures.
    // Options that leave a page no layout (no text areas, information texts)
    // are dropped for that page.
    void ConfigureFinder(TPluginAutofillPageLayoutAbstractFinder &finder, const TPluginProjektDefinition &definition,
                         int pageIndex = -1) const;

private:
    // One page of the pattern strategy's plan.
    struct TPlannedPage
    {
        int PageIndex = 0;
        QString KeptSlots;
        int Kind = 0;    // pages of one kind may take the same layouts
        int Fewest = 0;  // images the shortest and the longest layout it may take hold
        int Most = 0;
    };
    std::vector<TPlannedPage> PlanPages(const TPluginProjektDefinition &definition) const;
    // How many images each page (kept) or each run of pages alike takes, in order.
    static std::vector<int> SpreadImages(const std::vector<TPlannedPage> &plan, int pages, int imageCount);
    void MapRun(const TPluginProjektDefinition &definition, const TSourceFiles &files, const QString &letters,
                int first, int count, int pages, int pageIndex);
    void MapKeptPage(const TSourceFiles &files, const QString &letters, int first, int count, const QString &emptySlots);

    QChar Orientation(const QString &fileName);
    QHash<QString, QChar> m_orientations;
};

// One arrangement of one page tried by the existing-layout strategy.
class TLayoutOptimization
{
public:
    int Score = 0;
    int SkippedImages = 0;
    QStringList FileNames;
    QString ArrangedLetters;
};

class TPluginAutofillPageLayoutExistingSideBuilder : public TPluginAutofillPageLayoutSideBuilder
{
public:
    QString ClassName() const override { return QStringLiteral("TPluginAutofillPageLayoutExistingSideBuilder"); }

    void Execute(const std::vector<std::unique_ptr<TPluginAutofillSourceFile>> &sourceFiles,
                 const TPluginProjektDefinition &definition,
                 const QList<const TPluginProjektPageLayout *> *existingLayouts) override;
    // One letter per image area in area order (background areas left out).
    static QString GetLayoutAutofillId(const TPluginProjektPageLayout &layout);
    // Orders the names so that their letters fit the pattern's slots; returns
    // the score and sets the arranged letters. The names change only when the
    // arranged order scores higher.
    static int ArrangeImages(const QString &part, TPluginAutofillPageLayoutPattern &pattern, QStringList &names,
                             QString &arrangedLetters);

    int AvailableSlots = 0;
    int LastSkipAllowance = 0;
    // Images passed by on the pages built so far.
    int SkippedSoFar = 0;

private:
    enum class TStep { CountImages, BuildImageLayout };
    void ForEachLayout(TStep step, const std::vector<std::unique_ptr<TPluginAutofillSourceFile>> &sourceFiles,
                       const QList<const TPluginProjektPageLayout *> &layouts);
    void BuildImageLayout(const TPluginProjektPageLayout *layout, int page, int &fileIndex,
                          const std::vector<std::unique_ptr<TPluginAutofillSourceFile>> &sourceFiles);
};

} // namespace pelvaro
