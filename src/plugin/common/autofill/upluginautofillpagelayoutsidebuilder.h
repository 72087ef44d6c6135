#pragma once

// The page mappings of an autofill run: which layout each page gets and which
// images fill its slots. The pattern strategy lets the pattern finder choose
// among the template's layouts; the existing-layout strategy keeps the pages'
// layouts and only chooses the images of each page, skipping surplus images
// where a page fits better without them, never more than the surplus left.
//
// The pattern strategy fills at least as many pages as the images need on the
// layouts the pages may take (see PagesAvailable): a plan of 1.6 images a page
// on pages that take one each fills every page, not 12 of 13.
//
// An image's orientation is read from its header once per file and run. An
// image that cannot be read (damaged, of a refused kind, gone) is left out of
// the run and listed in UnreadableFiles; the others fill the pages.

#include "plugin/common/autofill/upluginautofillpagelayoutpattern.h"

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
    // The fewest images a page of the pattern strategy takes with these
    // settings (its shortest layout), 0 when no layout takes part.
    int FewestImagesAPage(const TPluginProjektDefinition &definition) const;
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
    // Layouts the pages may take; empty: all.
    std::function<bool(const TPluginProjektPageLayout &)> LayoutAllowed;
    QStringList UnreadableFiles;

protected:
    using TSourceFiles = std::vector<std::unique_ptr<TPluginAutofillSourceFile>>;
    // Starts a run: forgets earlier orientations and copies the files whose
    // orientation can be read into readable.
    void PrepareFiles(const TSourceFiles &sourceFiles, TSourceFiles &readable);
    static QStringList FileNames(const std::vector<std::unique_ptr<TPluginAutofillSourceFile>> &sourceFiles,
                                 int first, int count);
    void ConfigureFinder(TPluginAutofillPageLayoutAbstractFinder &finder) const;
    // The pages the pattern strategy fills for that many images (see PagesAvailable).
    int PagesForImages(const TPluginAutofillPageLayoutAbstractFinder &finder, const TPluginProjektDefinition &definition,
                       int imageCount) const;

private:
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
