#pragma once

// What the design step's four choice lists (layouts, backgrounds, own templates,
// borders) share: a grid of tiles (lstImages) the user taps, double-taps or
// drags onto the page, and a popup menu (mnuPopup) whose opening first selects
// the tile under the finger. The lists never change the project themselves:
// their events hand the choice to the layout choice controller.
//
// Each list is a plain widget: the design step makes it with its parent, places
// it into its skin's panel and sets the events.

#include <QImage>
#include <QWidget>
#include <functional>

class QMenu;
class QAction;

namespace pelvaro {

class TFraImagePreview;
class TImageListView;
class TPressAndHoldFilter;

class TFraPluginPageLayoutAuswahlLstBase : public QWidget
{
    Q_OBJECT
public:
    // Tiles are at least this high and wide at every screen size, so a finger
    // hits them (a 120 x 120 picture with its margin is well above it).
    static constexpr int MinTileSize = 64;
    static constexpr int TileMargin = 4;

    explicit TFraPluginPageLayoutAuswahlLstBase(QWidget *parent = nullptr);
    ~TFraPluginPageLayoutAuswahlLstBase() override;

    virtual QString ClassName() const = 0;

    int TileCount() const;
    TFraImagePreview *Tile(int index) const;
    // The first selected tile, nullptr when none.
    TFraImagePreview *SelectedTile() const;
    // Selects exactly that tile (none: clears the selection).
    void SelectTile(TFraImagePreview *tile);
    // What opening the popup menu does at a point of the screen: the tile
    // under it becomes the selection, then the entries get their states.
    void PreparePopup(const QPoint &globalPos);
    // Prepares and opens the menu there: a right click, or a finger held still.
    void OpenPopup(const QPoint &globalPos);
    TPressAndHoldFilter *PressAndHold() const { return m_hold; }

    TImageListView *lstImages = nullptr;
    QMenu *mnuPopup = nullptr;

    std::function<void(TFraPluginPageLayoutAuswahlLstBase *)> OnRecentlyUsed;
    std::function<void(TFraPluginPageLayoutAuswahlLstBase *)> OnClick;
    // The menu went without any of its entries chosen (the tile it marked
    // is chosen for nothing).
    std::function<void(TFraPluginPageLayoutAuswahlLstBase *)> OnPopupDismissed;

protected:
    // Adds a tile made by the list and wires its taps.
    void AddTile(TFraImagePreview *tile);
    void ClearTiles();
    // Notes the view's client width before a fill ...
    void BeginFill();
    // ... and arranges the tiles again when a scroll bar came or went.
    void EndFill();
    // A picture of size x size in the grey of the lists, the picture drawn
    // into it (smooth, centred); turned a quarter clockwise when asked.
    // The side of the pictures the tiles show: the list's own size, smaller
    // where a narrow list would otherwise show one tile beside its scroll bar
    // (two tiles always stand side by side), never below a finger's tile.
    int ShownThumbSize(int wanted) const;
    static QImage MakeThumb(const QString &fileName, int size, bool turn);
    static QImage MakeThumb(const QImage &source, int size, const QColor &background);
    // The thumbnails of many files (file name, turn), made on all cores, in order.
    static QList<QImage> MakeThumbs(const QList<QPair<QString, bool>> &files, int size);

    // The entries' enabled states, after the tile under the finger was clicked.
    virtual void UpdatePopupEntries() = 0;
    virtual void TileDblClick(TFraImagePreview *tile) = 0;
    virtual void TileClick(TFraImagePreview *tile);
    // A list moved wholly out of sight (a sliding toolbar closed over it).
    virtual void MovedOutOfSight() {}

    void contextMenuEvent(QContextMenuEvent *event) override;
    void moveEvent(QMoveEvent *event) override;

    QAction *AddEntry(const QString &objectName, const QString &caption, std::function<void()> handler);

private:
    void DoubleTapped(TFraImagePreview *tile);

    TPressAndHoldFilter *m_hold = nullptr;
    int m_clientWidth = 0;
    bool m_placed = false;
};

} // namespace pelvaro
