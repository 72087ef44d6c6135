#pragma once

// The border list of the border dialog: one tile per border of the catalogue
// that belongs to the product's border set, whose folder exists and which has
// a "rahmen.png" preview, in catalogue order. A tile shows that preview at
// 50 x 50 on grey inside a tile a finger can hit, with the border's title as
// hint; resting on a tile shows the preview larger beside the list (a window
// that takes no focus and no presses).

#include <QWidget>

#include <memory>
#include <vector>

class QListWidget;
class QListWidgetItem;

namespace pelvaro {

class TFrmImagePreview;
class TImageBorder;
class TImageBorderRepository;

class TFraPluginBorderCustomizeAuswahlLst : public QWidget
{
    Q_OBJECT
public:
    static constexpr int ThumbnailSize = 50;

    explicit TFraPluginBorderCustomizeAuswahlLst(QWidget *parent = nullptr);
    ~TFraPluginBorderCustomizeAuswahlLst() override;

    // Empties the list and adds the borders of the set (catalogue reloaded when it changed).
    void SetBorders(TImageBorderRepository &borders, const QString &setId);
    // The border of the first selected tile, nullptr when none is selected.
    const TImageBorder *GetSelected() const;
    // Selects the tiles of that border id (exact comparison); nullptr deselects all.
    void Select(const TImageBorder *border);
    bool Contains(const QString &id) const;
    int Count() const;
    // The tile of a border id, for a press (nullptr when not listed).
    QListWidgetItem *Item(const QString &id) const;
    // Sizes tiles for the screen's touch size.
    void SetTileSize(int size);

    QListWidget *lstBorders = nullptr;
    TFrmImagePreview *HoverPreview() const { return m_hover; }

signals:
    // A tile was pressed.
    void PositionClick();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void ShowHover(QListWidgetItem *item);

    std::vector<std::unique_ptr<TImageBorder>> m_borders; // each tile's own copy
    TFrmImagePreview *m_hover = nullptr;
};

} // namespace pelvaro
