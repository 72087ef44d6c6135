#pragma once

// The per-area print processors: each turns one area of a page side into a
// file in the cut folder (the cut image, the rendered text, a border's
// overlay and masks) and fills a layout cutter with its place on the page. A
// registry maps area classes to processors in the order the pieces are
// composed (a mask before the piece it shapes); products register their own.

#include "plugin/common/render/ulayoutcutter.h"

#include <QImage>
#include <QMutex>
#include <QString>
#include <QWaitCondition>

#include <functional>
#include <memory>
#include <vector>

namespace pelvaro {

class TImageBorderRepository;
class TPluginProjektDefinition;
class TPluginProjektPageLayout;
class TPluginProjektPageLayoutArea;
class TPluginProjektPageLayoutBackground;

// The decoded backgrounds of one render, shared by its sides (the pages of a
// book mostly share a few): the last few read, each checked against its file
// (size and time) before it is used again. Safe to use from several threads;
// sides asking for a picture another one is reading wait for that one read.
class TBackgroundPixelCache
{
public:
    // The picture of the file (ReadPicture; in the format when one is given),
    // from the cache while the file is unchanged.
    QImage Get(const QString &fileName, QImage::Format format = QImage::Format_Invalid);
    int Hits() const;

private:
    struct Entry
    {
        QString fileName;
        qint64 size = -1;
        qint64 modified = 0;
        QImage::Format format = QImage::Format_Invalid;
        QImage pixels;
        bool reading = false; // being read by one side; the others asking for it wait
    };
    mutable QMutex m_mutex;
    QWaitCondition m_read;
    std::vector<Entry> m_entries; // most recent last
    int m_hits = 0;
};

// What the print processors take from outside: the cut folder, the resize
// method and the qualities of the system settings, the border catalogue.
struct TPluginProjektRenderContext
{
    QString CutDirectory; // with or without trailing separator
    TImageResizeProcessor ResizeProcessor = TImageResizeProcessor::ImageMagick;
    // The quality for a file of that name; empty: 90.
    std::function<int(const QString &fileName)> Quality;
    // The border catalogue; nullptr: the process-wide one.
    TImageBorderRepository *Borders = nullptr;
    // The picture kept between the cuts of one page layout (a spread's
    // picture decoded once for both pages); nullptr: none kept.
    TLayoutCutterCache *CutterCache = nullptr;
    // The page renderer composes the picture pieces from memory: they are
    // kept in their cutters, not written.
    bool PiecesInMemory = false;
    // Decoded backgrounds shared by the sides of a render; nullptr: each side reads its own.
    TBackgroundPixelCache *Backgrounds = nullptr;
    // The page (from 1, counted through the project) whose pieces are being
    // made, for the customer's messages; 0: not known.
    int PageNumber = 0;

    int QualityFor(const QString &fileName) const { return Quality ? Quality(fileName) : 90; }
    TImageBorderRepository &BorderRepository() const;
    QString CutFile(const QString &name) const;
    // The first "<prefix><n><suffix>" (n from 0) that none of the extensions
    // (".png", ...) names an existing file of in the cut folder.
    QString FirstFreeName(const QString &prefix, const QStringList &extensions) const;
};

// Raises the customer's message for a picture that cannot be printed: the
// picture's file name and its page as the customer counts it (from 1; 0: no
// page named); the reason goes to the log.
[[noreturn]] void ThrowPictureUnusable(const QString &fileName, int page, const QString &reason);
// The same for what reading the picture raised: a picture too large to be
// decoded within the memory the pages' pictures share is named as such.
[[noreturn]] void ThrowPictureUnusable(const QString &fileName, int page, const std::exception &e);
// The customer's words ThrowPictureUnusable raises for what reading the
// picture raised (those words themselves are kept), without raising or logging.
QString PictureUnusableText(const QString &fileName, int page, const std::exception &e);
// Whether the failure is a lack of memory (of the process or of the image
// library's share of it) rather than anything about the picture.
bool IsOutOfResources(const std::exception &e);
// CheckPictureWhole for a picture the print takes as it is (a page's
// background, a half of a spread's): a picture gone, cut short or damaged
// raises the customer's message naming it and the page, as does one whose
// decode would pass the memory the pages' pictures share; a lack of memory
// passes as itself. Answers the pixel size.
QSize CheckPrintPicture(const QString &fileName, int page);

class TPluginProjektPageLayoutProcessorArea
{
public:
    TPluginProjektPageLayoutProcessorArea(const TPluginProjektRenderContext &context,
                                          const TPluginProjektDefinition &definition,
                                          const TPluginProjektPageLayout &pageLayout)
        : Context(context), Definition(definition), PageLayout(pageLayout)
    {
    }
    virtual ~TPluginProjektPageLayoutProcessorArea() = default;
    virtual QString ClassName() const { return QStringLiteral("TPluginProjektPageLayoutProcessorArea"); }
    // Writes the area's file and fills the cutter. The base raises
    // "%s.Execute: not implemented".
    virtual void Execute(const TPluginProjektPageLayoutArea &area, bool spansSpread,
                         const TPluginProjektPageLayoutBackground &sideBackground, TLayoutCutter &cutter);

protected:
    // Rotation, page size, clipping, portrait turn, quality and method.
    void SetCommon(const TPluginProjektPageLayoutArea &area, TLayoutCutter &cutter) const;

    const TPluginProjektRenderContext &Context;
    const TPluginProjektDefinition &Definition;
    const TPluginProjektPageLayout &PageLayout;
};

// The cropped copy of an area's image. A picture gone or broken stops the
// print files with a message naming it; a cut that cannot get its memory
// fails them with that reason.
class TPluginProjekPageLayoutProcessorImage : public TPluginProjektPageLayoutProcessorArea
{
public:
    using TPluginProjektPageLayoutProcessorArea::TPluginProjektPageLayoutProcessorArea;
    QString ClassName() const override { return QStringLiteral("TPluginProjekPageLayoutProcessorImage"); }
    void Execute(const TPluginProjektPageLayoutArea &area, bool spansSpread,
                 const TPluginProjektPageLayoutBackground &sideBackground, TLayoutCutter &cutter) override;
    static bool Accept(const TPluginProjektPageLayoutArea &area, const TPluginProjektRenderContext &context);
};

// The rich text rendered on the key colour as "plugin_text%d.png".
class TPluginProjektPageLayoutProcessorText : public TPluginProjektPageLayoutProcessorArea
{
public:
    using TPluginProjektPageLayoutProcessorArea::TPluginProjektPageLayoutProcessorArea;
    QString ClassName() const override { return QStringLiteral("TPluginProjektPageLayoutProcessorText"); }
    void Execute(const TPluginProjektPageLayoutArea &area, bool spansSpread,
                 const TPluginProjektPageLayoutBackground &sideBackground, TLayoutCutter &cutter) override;
};

// The border processors share the catalogue look-up, the bitmap, the portrait
// turn and the placement.
class TPluginProjektPageLayoutProcessorBorderBase : public TPluginProjektPageLayoutProcessorArea
{
public:
    using TPluginProjektPageLayoutProcessorArea::TPluginProjektPageLayoutProcessorArea;
    void Execute(const TPluginProjektPageLayoutArea &area, bool spansSpread,
                 const TPluginProjektPageLayoutBackground &sideBackground, TLayoutCutter &cutter) override;

protected:
    enum class Kind { Overlay, OverlayMask, ImageMask };
    virtual Kind PieceKind() const = 0;
};

class TPluginProjektPageLayoutProcessorBorder : public TPluginProjektPageLayoutProcessorBorderBase
{
public:
    using TPluginProjektPageLayoutProcessorBorderBase::TPluginProjektPageLayoutProcessorBorderBase;
    QString ClassName() const override { return QStringLiteral("TPluginProjektPageLayoutProcessorBorder"); }
    static bool Accept(const TPluginProjektPageLayoutArea &area, const TPluginProjektRenderContext &context);

protected:
    Kind PieceKind() const override { return Kind::Overlay; }
};

class TPluginProjektPageLayoutProcessorBorderMask : public TPluginProjektPageLayoutProcessorBorderBase
{
public:
    using TPluginProjektPageLayoutProcessorBorderBase::TPluginProjektPageLayoutProcessorBorderBase;
    QString ClassName() const override { return QStringLiteral("TPluginProjektPageLayoutProcessorBorderMask"); }
    static bool Accept(const TPluginProjektPageLayoutArea &area, const TPluginProjektRenderContext &context);

protected:
    Kind PieceKind() const override { return Kind::OverlayMask; }
};

class TPluginProjektPageLayoutProcessorBorderImageMask : public TPluginProjektPageLayoutProcessorBorderBase
{
public:
    using TPluginProjektPageLayoutProcessorBorderBase::TPluginProjektPageLayoutProcessorBorderBase;
    QString ClassName() const override { return QStringLiteral("TPluginProjektPageLayoutProcessorBorderImageMask"); }
    static bool Accept(const TPluginProjektPageLayoutArea &area, const TPluginProjektRenderContext &context);

protected:
    Kind PieceKind() const override { return Kind::ImageMask; }
};

// One registry entry: the area class (by class name, exactly) and its processor.
struct TPluginProjektPageLayoutProcessorAreaMapping
{
    QString AreaClass;
    QString ProcessorClass;
    std::function<bool(const TPluginProjektPageLayoutArea &, const TPluginProjektRenderContext &)> Accept;
    std::function<std::unique_ptr<TPluginProjektPageLayoutProcessorArea>(
        const TPluginProjektRenderContext &, const TPluginProjektDefinition &, const TPluginProjektPageLayout &)>
        Create;
};

// The registry: the framework's five entries first, then the registered ones.
const std::vector<TPluginProjektPageLayoutProcessorAreaMapping> &ProcessorAreaMappings();
void RegisterProcessorArea(TPluginProjektPageLayoutProcessorAreaMapping mapping);
// Back to the framework's five (a product's unload, tests).
void ResetProcessorAreaMappings();

} // namespace pelvaro
