#pragma once

// Keeps a page's strip of tiles ("sbPreview") in step with the order: a tile
// for each picture line, tiles of lines that left dropped, lines deleted with
// their sub-lines, the order re-priced and the page's buttons enabled. The
// cart and the order screen each have one. The tiles are entries of the strip
// held as data (TFraAuftragPosition): no widget per line.

#include "ufraauftragposition.h"
#include "ufraauftragwarenkorbglobalimagecache.h"

#include "business/order/uauftragpositioniterator.h"
#include "business/pricing/uauftragpreispruefer.h"
#include "system/image/uimagelibrary.h"

#include <QImage>
#include <QPointer>
#include <QStringList>
#include <cstdint>
#include <QColor>
#include <functional>
#include <optional>
#include <vector>
#include <memory>

namespace pelvaro {

class IAuftragCustomExplorer;
class TArtikel;
class TAuftrag;
class TAuftragPositionBild;
class TFraAuftragPosition;
class TFraAuftragTask;
class TFraAuftragWarenkorbGlobalImageCache;
class TImageListView;
class TSkinGuiControl;

// What the image editor hands back: OK or not, the edited picture as the
// image library holds it (with the EXIF and colour profiles of the file it was
// read from) and whether an effect was applied.
struct TImageEditResult
{
    bool ok = false;
    ImageLibrary::TDecodedImage image;
    bool effects = false;
};

class TFraAuftragWarenkorbController
{
public:
    using TImageEditor = std::function<TImageEditResult(const QString &file, const TArtikel &article)>;
    explicit TFraAuftragWarenkorbController(TFraAuftragTask *page);

    QString ClassName() const { return QStringLiteral("TFraAuftragWarenkorbController"); }

    // Finds the strip and the buttons "btnDeleteAll", "btnDelete", "btnEdit" and
    // "btnNext"; only the strip is required.
    void connectToUiElements();

    void SetAuftrag(TAuftrag *order) { m_order = order; }
    TAuftrag *Auftrag() const { return m_order; }
    void SetImageCache(TFraAuftragWarenkorbGlobalImageCache *cache) { m_cache = cache; }
    // The order screen's file list (not owned; null on the other pages): deleted
    // lines hand their file names back and drop their marks, and a file over
    // 30,000,000 bytes takes the list's thumbnail.
    void SetExplorer(IAuftragCustomExplorer *explorer) { m_explorer = explorer; }
    IAuftragCustomExplorer *Explorer() const { return m_explorer; }
    TImageListView *Strip() const { return m_strip; }

    // Drops tiles whose line left the order (or, with a filter, belongs to a
    // filtered group), refreshes the others and adds tiles for lines without one.
    // A page without order gets an empty strip.
    void Rebuild(const QStringList &gruppenFilter = QStringList(), bool withSystem = false);
    void RefreshTiles();
    // thumbnail: the tile's picture made beforehand from the line's file as
    // TileThumbnail makes it (null: made here).
    TFraAuftragPosition *AddPreviewPosition(TAuftragPositionBild *line, const QString &thumbnailFile = QString(),
                                            const QImage &thumbnail = QImage());
    // A tile's thumbnail decoded from a file; safe on any thread. Raises when the
    // file cannot be decoded.
    static QImage TileThumbnail(const QString &file) { return MakeThumbnailFromFile(file); }
    // Deletes the line with its sub-lines (each line once, whatever the parent
    // ids say) and the station's own copies of their files.
    void DeletePosition(TAuftragPositionBild *line);
    void DeleteSelected(QStringList *files);
    void DeleteSelectedPositions();
    bool UpdateProduktLinie();
    // Re-prices the order and refreshes the tiles whose promotion mark changed.
    // Pages that add many lines at once re-price once, after the last.
    void Reprice();
    // How often this controller re-priced its order.
    std::uint64_t Repricings() const { return m_repricings; }
    // How often it walked every tile of its strip to find the highest tile number.
    std::uint64_t TileNumberWalks() const { return m_tileNumberWalks; }
    void UpdateButtons();
    // The skin's values of the strip for a tile: "element.width" (the tile's
    // width), "element.color" (SetTileColor) and "element.image.color" (SetImageColor).
    void ApplySkinValues(TFraAuftragPosition *tile);

    // A whole-disc CD order shows as one tile of its own (the cart sets it):
    // the disc's article, how many files and discs, and its price. Deleting
    // that tile deletes the disc order.
    bool ShowCdOrder = false;
    TFraAuftragPosition *CdTile() const;

    void btnDeleteClick();
    void btnDeleteAllClick();
    void StripKeyDown(int &key);

    // The name an edited copy of a file gets in the folder: " - Ausschnitt" style
    // suffix, " NC" after an effect (kept once there), a number when taken.
    // freeName: a name in the folder that counts as free (the copy being replaced).
    static QString MakeUniqueFileName(const QString &fileName, const QString &suffix, bool effects, const QString &folder,
                                      const QString &freeName = QString());

    // Opens the tile's image in the editor; an edit is saved as the station's own
    // copy (the customer's file stays untouched). The new file is complete under
    // its name before the line points at it and an older copy goes.
    void EditPosition(TFraAuftragPosition *tile);
    // The editor the cart opens (set by the edition; tests script it).
    static void SetImageEditor(TImageEditor editor);
    // The read-only viewer for system lines (set by the edition; tests script it).
    static void SetImageViewer(std::function<void(const QString &file)> viewer);
    void ShowImage(const QString &file);
    void btnEditClick();
    void TileDblClick(TFraAuftragPosition *tile);
    // Where copies of customer files go; empty: the working directory's temporary folder.
    QString TempDirectory;

    // The next button stays enabled with an empty strip (the cart clears it).
    bool NextAlwaysEnabled = true;
    std::function<void(const QStringList &files)> OnFilesDeleted;
    // The editing panel's cancel (pages with one set it).
    std::function<void()> OnCancelEdit;
    // The page's editing panel brings its controls up to date (end of UpdateButtons).
    std::function<void()> OnUpdateControls;
    // The order's lines may have changed (deleted, edited, added): called at
    // the end of UpdateButtons, which every change of the strip ends in.
    std::function<void()> OnOrderEdited;

    // Thumbnail size of the tiles.
    static constexpr int kThumbSize = 90;
    // Files above this size take the order screen's thumbnail when it has one.
    static constexpr qint64 kExplorerThumbnailBytes = 30000000;

private:
    QImage MakeThumbnail(TAuftragPositionBild *line, const QString &source,
                         const TFraAuftragWarenkorbGlobalImageCache::TIndex *thumbnails,
                         const QImage &premade = QImage());
    int HighestTileNumber();
    void UpdateCdTile();
    void DeleteCdOrder();
    // A tile for the order's entry (line: the entry's picture line when the
    // caller has it, else taken from the entry).
    TFraAuftragPosition *AddTile(const TAuftragEintragPtr &shared, const QString &thumbnailFile, int &highest,
                                 const TFraAuftragWarenkorbGlobalImageCache::TIndex *thumbnails,
                                 TAuftragPositionBild *line = nullptr, const QImage &premade = QImage());
    static QImage MakeThumbnailFromFile(const QString &file);
    void CancelEdit();

    // One value of the skin for the tiles, in the layout's order.
    struct TTileSkinValue
    {
        enum TKind { TileWidth, TileColor, ImageColor } Kind;
        int Width = 0;
        QColor Color;
    };
    std::vector<TTileSkinValue> TileSkinValues() const;
    static void ApplyTileSkinValues(TFraAuftragPosition *tile, const std::vector<TTileSkinValue> &values);

    TFraAuftragTask *m_page;
    TAuftrag *m_order = nullptr;
    // While a rebuild adds its tiles: the skin's values, read once for all of them.
    std::optional<std::vector<TTileSkinValue>> m_rebuildSkin;
    TFraAuftragWarenkorbGlobalImageCache *m_cache = nullptr;
    IAuftragCustomExplorer *m_explorer = nullptr;
    TImageListView *m_strip = nullptr;
    TSkinGuiControl *m_btnDeleteAll = nullptr;
    TSkinGuiControl *m_btnDelete = nullptr;
    TSkinGuiControl *m_btnEdit = nullptr;
    TSkinGuiControl *m_btnNext = nullptr;
    std::function<void(TSkinGuiControl *)> m_chainedDeleteAll;
    QStringList m_filter;
    std::uint64_t m_repricings = 0;
    std::unique_ptr<TAuftragPreisPruefer> m_pruefer; // kept between re-pricings of the order
    std::uint64_t m_tileNumberWalks = 0;
    TTilePointer m_cdTile;
    // The highest tile number while the strip's tiles stay those it was found on
    // (their count and last tile), so adding tiles one by one never walks them.
    int m_highestTile = 0;
    int m_highestAtCount = -1;
    TTilePointer m_highestAtLast;
};

} // namespace pelvaro
