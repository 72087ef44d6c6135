#pragma once

// Page processors: every side of a page layout becomes print files in the cut
// folder. The page renderer composes a side into one picture on the station
// (the definition's "localrendering"); the page cutter delivers one file per
// area piece whose name codes its place, turn and colour-correction wish, and
// leaves the composing to the lab.

#include "plugin/common/model/upluginprojektpagelayout.h"
#include "plugin/common/render/upluginprojektpagelayoutprocessorarea.h"

#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace pelvaro {

class TPluginProjektPageLayoutBackgroundComposer;

class TPluginProjektPageLayoutProcessor
{
public:
    explicit TPluginProjektPageLayoutProcessor(TPluginProjektRenderContext context) : Context(std::move(context)) {}
    virtual ~TPluginProjektPageLayoutProcessor() = default;
    virtual QString ClassName() const = 0;

    // Creates the cut folder, then processes each enabled side of the layout in
    // the order single, left, right (those of the definition's side mode).
    // PageCounter is set by the caller first.
    void Execute(const TPluginProjektDefinition &definition, TPluginProjektPageLayout &pageLayout,
                 const QString &exportPrefix, int jobNumber);
    virtual void ProcessSide(TPluginProjektPageLayout &pageLayout, TPluginProjektPageLayoutSideType sideType,
                             int &pageCounter) = 0;
    // Runs every processor of the registry that takes the area, keeping the
    // cutters that wrote a file. An image area no processor takes (a border
    // the catalogue lacks) delivers nothing and is logged; any other area
    // raises "%s.CutLayoutArea: no mapping to ProcessorAreaClass found for class %s".
    void CutLayoutArea(const TPluginProjektPageLayoutArea &area, bool spansSpread,
                       const TPluginProjektPageLayoutBackground &sideBackground,
                       std::vector<std::unique_ptr<TLayoutCutter>> &cutters);
    // The cut folder's file for a piece or side; raises when the name would
    // not be one plain file name (ids, tag or prefix with separators).
    QString BuildFileName(const QString &layoutId, const QString &backgroundId, int pageNr, int areaNr, int left,
                          int top, int rotation, bool correction, const QString &ext) const;

    // The side types Execute processes for the layout, in order.
    static QList<TPluginProjektPageLayoutSideType> SidesToProcess(const TPluginProjektDefinition &definition,
                                                                  const TPluginProjektPageLayout &pageLayout);

    // Set: Execute processes only these of the layout's sides (the page
    // renderer composes the sides of a layout on different workers when no
    // area lies on both); empty: every side.
    QList<TPluginProjektPageLayoutSideType> OnlySides;
    // Whether some area of the layout lies on two of the sides Execute
    // processes (its picture is then decoded once for both).
    bool AreaSpansSides(const TPluginProjektDefinition &definition, const TPluginProjektPageLayout &pageLayout) const;

    QStringList Files;
    // Where the print files go; empty: the context's cut folder (the pieces
    // of the area processors always go to the context's folder).
    QString OutputDirectory;
    std::function<void(int current, int total)> OnProgress;
    QString ProjectTag;
    const TPluginProjektDefinition *Definition = nullptr;
    TPluginProjektPageLayout *PageLayout = nullptr;
    QString ExportPrefix;
    int JobNumber = 0;
    int PageCounter = 0;

protected:
    QRect SideRect(const TPluginProjektPageLayout &layout, TPluginProjektPageLayoutSideType type) const;
    void Progress(int current, int total) const
    {
        if (OnProgress)
            OnProgress(current, total);
    }

    TPluginProjektRenderContext Context;

private:
    // Kept for the cuts of one page layout, emptied when it is done.
    TLayoutCutterCache m_cutterCache;
};

// Composes each side into one picture of the definition's size.
class TPluginProjektPageLayoutRenderer : public TPluginProjektPageLayoutProcessor
{
public:
    // The picture pieces are composed from memory (never written).
    explicit TPluginProjektPageLayoutRenderer(TPluginProjektRenderContext context)
        : TPluginProjektPageLayoutProcessor(std::move(context))
    {
        Context.PiecesInMemory = true;
    }
    QString ClassName() const override { return QStringLiteral("TPluginProjektPageLayoutRenderer"); }
    void ProcessSide(TPluginProjektPageLayout &pageLayout, TPluginProjektPageLayoutSideType sideType,
                     int &pageCounter) override;

private:
    // The side's background picture, read whole; one gone, cut short or
    // damaged raises the customer's message naming it and the page.
    QImage PageBackground(const QString &fileName, int page) const;
};

// Delivers one file per piece; spreads' background halves joined by the composer.
class TPluginProjektPageLayoutCutter : public TPluginProjektPageLayoutProcessor
{
public:
    TPluginProjektPageLayoutCutter(TPluginProjektRenderContext context, TPluginProjektPageLayoutBackgroundComposer *composer)
        : TPluginProjektPageLayoutProcessor(std::move(context)), Composer(composer)
    {
    }
    QString ClassName() const override { return QStringLiteral("TPluginProjektPageLayoutCutter"); }
    void ProcessSide(TPluginProjektPageLayout &pageLayout, TPluginProjektPageLayoutSideType sideType,
                     int &pageCounter) override;

    TPluginProjektPageLayoutBackgroundComposer *Composer = nullptr;

private:
    QString RenameToFinal(const TLayoutCutter &cutter, const TPluginProjektPageLayoutSide &side, int areaNr) const;
};

} // namespace pelvaro
