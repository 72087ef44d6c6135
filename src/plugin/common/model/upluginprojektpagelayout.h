#pragma once

// One page (or double-page spread) of a design product: its areas, the
// backgrounds offered with it and its sides. Template folders hold one such file
// per layout; a saved project holds one per page, named after the page number.
//
// Files are read with limits: at most kMaxFileBytes, kMaxEntries areas,
// backgrounds or sides, nesting as deep as a settings file; text areas keep their
// rich text byte for byte (line ends included).

#include "plugin/common/model/upluginprojektdefinition.h"
#include "plugin/common/model/upluginprojektpagelayoutarea.h"

#include <QList>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace pelvaro {

class TPluginProjektPageLayout;

enum class TViewOrientation { voLandscape = 0, voPortrait = 1 };

TPluginProjektPageLayoutSideType GetFirstSideType(TPluginProjektPageLayoutSideMode mode);
QList<TPluginProjektPageLayoutSideType> GetSideTypes(TPluginProjektPageLayoutSideMode mode);

class TPluginProjektPageLayoutBackground
{
public:
    void Assign(const TPluginProjektPageLayoutBackground &other) { *this = other; }
    void Clear() { *this = TPluginProjektPageLayoutBackground(); }
    bool HasOverlay() const { return !FilenameOverlay.isEmpty(); }
    void LoadFromXml(const pugi::xml_node &node);
    void SaveToXml(const pugi::xml_node &node) const;

    QString FileName;
    QString Id;
    QString FilenamePreview;
    TColor TextBgColor = 0;
    TColor TextSelectionColor = 0;
    bool OriginalSize = false;
    TColor TextDefaultColor = 0;
    bool DoubleSided = false;
    QString FilenameOverlay;
};

class TPluginProjektPageLayoutSide
{
public:
    TPluginProjektPageLayoutSide(TPluginProjektPageLayout *layout, TPluginProjektPageLayoutSideType type)
        : Layout(layout), SideType(type)
    {
    }
    void LoadFromXml(const pugi::xml_node &node);
    void SaveToXml(const pugi::xml_node &node) const;
    // Everything but the owning layout.
    void Assign(const TPluginProjektPageLayoutSide &source);
    static TPluginProjektPageLayoutSideType StringToSideType(const QString &text);
    static QString SideTypeToString(TPluginProjektPageLayoutSideType type);
    // A copy of the background, or (nullptr) an empty one.
    void SetBackground(const TPluginProjektPageLayoutBackground *background);
    // The side's background files, resolved by ResolveFilename with the variants.
    QString GetBackgroundFilename() const;
    QString GetOverlayFilename() const;
    QString GetPreviewFilename() const;
    bool HasBackgroundArea() const;
    // The file of a name from the lab's templates, found ignoring case in the
    // side's resource folder (else the layout's folder): the name itself; a
    // page's own version ("name_07.jpg" for page 7) when the layout has them and
    // it exists; then, when asked, the first existing variant of the layout's
    // list ("deckblatt_09a.jpg" for "_09a"). A name that exists in no form gives
    // the folder plus the name as it is written.
    QString ResolveFilename(const QString &fileName, bool tryVariants) const;

    TPluginProjektPageLayout *Layout;
    TPluginProjektPageLayoutBackground Background;
    TPluginProjektPageLayoutSideType SideType;
    bool Enabled = false;
    QString LayoutId;
    QString RessourcePath;
    QString UserTemplateId;
};

// An element name and the area kind it stands for (an area of that kind makes new ones).
struct TPluginProjektPageLayoutAreaMapping
{
    QString ElementName;
    std::shared_ptr<const TPluginProjektPageLayoutArea> AreaClass;
};

class TPluginProjektPageLayout
{
public:
    TPluginProjektPageLayout();
    virtual ~TPluginProjektPageLayout();
    TPluginProjektPageLayout(const TPluginProjektPageLayout &) = delete;
    TPluginProjektPageLayout &operator=(const TPluginProjektPageLayout &) = delete;

    virtual QString ClassName() const { return QStringLiteral("TPluginProjektPageLayout"); }
    virtual void LoadFromXml(pugi::xml_document &doc);
    virtual void SaveToXml(const pugi::xml_node &root) const;
    virtual std::unique_ptr<TPluginProjektPageLayout> Create() const;
    virtual void Assign(const TPluginProjektPageLayout &source);

    void Clear();
    // Reads the file; failures become "%s.Load(%s)".
    void Load(const QString &fileName);
    // The same for a file of an open folder (a definition holds its folder open
    // while it loads the layouts in it): fileName from nameStart on is the file's
    // name in the folder; failures name fileName whole.
    void LoadInFolder(int folder, const QString &fileName, qsizetype nameStart);
    // The same for a file whose bytes the caller read (whole, within
    // kMaxFileBytes); fileName names it.
    void LoadRead(const QString &fileName, QByteArrayView bytes);
    // Writes "<folder>/<PageNumber, two digits at least>.xml", atomically.
    void Save(const QString &folder) const;
    static QString PageFileName(int pageNumber);

    bool IsEmpty() const { return Id.isEmpty(); }
    bool HasContent() const;
    TPluginProjektPageLayoutBackground *FindBackground(const QString &id) const;
    TPluginProjektPageLayoutArea *AddArea(std::unique_ptr<TPluginProjektPageLayoutArea> area, bool ownerSide);
    void MoveArea(TPluginProjektPageLayoutArea *area, int index);
    int RemoveArea(TPluginProjektPageLayoutArea *area);
    TPluginProjektPageLayoutSideMode GetSided() const;
    void SetSided(TPluginProjektPageLayoutSideMode mode);
    TPluginProjektPageLayoutSide *GetSide(TPluginProjektPageLayoutSideType type) const;
    TPluginProjektPageLayoutSideType GetOppositeSideType(TPluginProjektPageLayoutSideType type) const;
    QList<TPluginProjektPageLayoutArea *> GetAreasOfSides(const std::set<TPluginProjektPageLayoutSideType> &types) const;
    void UpdateAreaOwnerSide(TPluginProjektPageLayoutArea &area);
    bool HasPageOfInterest(TPageOfInterest poi) const;
    bool ContainsImageFile(const QString &fileName) const;
    void EqualizeBgColors();
    // Areas of exactly that class (image areas: background areas not counted).
    int GetAreaCount(const QString &areaClassName, bool anyPageOnly) const;
    const TPluginProjektPageLayoutAreaMapping *FindAreaMapping(const QString &elementName,
                                                               const QString &className) const;
    std::shared_ptr<const TPluginProjektPageLayoutArea> GetAreaClass(const QString &elementName) const;
    QString GetAreaClassId(const TPluginProjektPageLayoutArea &area) const;
    void RegisterAreaClass(const QString &elementName, std::shared_ptr<const TPluginProjektPageLayoutArea> areaClass);
    bool HasDisabledSide() const;

    // Raises the load's out-of-range message for what the finish could not
    // draw in a bounded time, the page's size given (0: not known, nothing
    // but the number of areas is checked):
    // - an area wider or higher than kMaxAreaPages such pages;
    // - more than kMaxSideAreas areas on one page side (an area over the
    //   fold is on both; one on neither is its owner side's, and counts
    //   there in the limits below too: the editor lays it out);
    // - areas that together ask for more pixels than kMaxAreaPixelPages pages
    //   on one side: each is drawn for every side its turned bounds meet, a
    //   turned one through a picture of those bounds; a text counts twice
    //   (bottom and centre alignment draw it a second time), a picture twice
    //   (its frame), unturned only as far as the side shows it, one no side
    //   shows by its whole bounds (the editor loads it all the same);
    // - texts that together may lay out more than kMaxSideTextCharacters
    //   characters on one side (each at most RtfCodec::kMaxLaidOutCharacters).
    // The message names the area, the file the layout was read from and, for
    // a project's page file "NN.xml", the page as the customer counts it (from
    // 1; a spread's file holds two pages).
    // AreaBudgetFault tells the same without raising.
    void CheckAreaSizes(int pageWidth, int pageHeight) const;
    static constexpr int kMaxAreaPages = 4;
    static constexpr int kMaxAreaPixelPages = 8;
    static constexpr int kMaxSideAreas = 500;
    static constexpr qint64 kMaxSideTextCharacters = 1024 * 1024;

    static constexpr int kMaxEntries = 10000;
    static constexpr qint64 kMaxFileBytes = 64LL * 1024 * 1024;

    QString Name;
    std::vector<std::unique_ptr<TPluginProjektPageLayoutArea>> Areas;
    TViewOrientation ViewOrientation = TViewOrientation::voLandscape;
    int PageNumber = 0;
    bool FilenamePageExt = false;
    QString StyleId;
    std::vector<TPluginProjektPageLayoutBackground> Backgrounds;
    QString Id;
    std::vector<std::unique_ptr<TPluginProjektPageLayoutSide>> Sides;
    int PageWidth = 0;
    QString AutofillId;
    bool AutofillFilenameAsText = false;
    std::vector<TPluginProjektPageLayoutAreaMapping> AreaMappings;
    TPluginProjektDefinitionSideOffset SideOffset;
    QString CustomPreviewFilename;
    QString Directory;
    // The file the layout was last read from (empty for one made in memory).
    QString LoadedFrom;
    bool AutofillImageAsBackground = false;
    // Put between a side file's base name and its extension when resolving it
    // (a calendar's cover per starting year); not stored in the file.
    QStringList FilenameVariants;

private:
    void LoadBytes(const QString &fileName, QByteArray &bytes);
    void LoadWithBuffer(const QString &fileName, int folder, qsizetype nameStart, const QByteArrayView *read);
    const TPluginProjektPageLayoutArea *AreaClassOfElement(const char *name) const;
    void Hook(TPluginProjektPageLayoutArea &area);
    void ApplyOwnerSideRule(TPluginProjektPageLayoutArea &area) const;
};

// The first limit of CheckAreaSizes a page passes: the area (its index in
// the list) at which it does, the page side (0; 1 a spread's right side),
// the value reached and the limit.
struct TAreaBudgetFault
{
    enum TKind { bfAreaWidth, bfAreaHeight, bfAreaCount, bfPixels, bfCharacters };
    TKind Kind = bfAreaCount;
    int AreaIndex = 0;
    int Side = 0;
    qint64 Value = 0;
    qint64 Limit = 0;
};

// The limits CheckAreaSizes applies, for the layout's areas or for areas an
// editor holds (spread: two sides); none when they keep to them.
std::optional<TAreaBudgetFault> AreaBudgetFault(const TPluginProjektPageLayout &layout, int pageWidth, int pageHeight);
std::optional<TAreaBudgetFault> AreaBudgetFault(const std::vector<const TPluginProjektPageLayoutArea *> &areas,
                                                bool spread, int pageWidth, int pageHeight);

// Inserts background image areas before the first other area, appends the rest,
// and numbers the list from 0.
class TPluginProjektPageLayoutAreaAdder
{
public:
    static void Execute(std::unique_ptr<TPluginProjektPageLayoutArea> area,
                        std::vector<std::unique_ptr<TPluginProjektPageLayoutArea>> &areas);
};

// Gives every area of a side the side's colour: that of its background image
// area, or (none, or white) the text background colour of the side's background.
class TPluginProjektPageLayoutBgColorEqualizer
{
public:
    static void Execute(TPluginProjektPageLayout &layout);
    static void EqualizeSide(TPluginProjektPageLayout &layout, TPluginProjektPageLayoutSideType type);
    static TPluginProjektPageLayoutImageArea *FindBackgroundArea(const TPluginProjektPageLayout &layout,
                                                                 TPluginProjektPageLayoutSideType type);
    static TColor GetBackgroundColor(const TPluginProjektPageLayout &layout, TPluginProjektPageLayoutSideType type);
};

} // namespace pelvaro
