#pragma once

// The design step's list of the image borders of the product's border set.
// A tap selects, a double tap puts the border on the selected picture, the
// menu on the current page or every following page. Resting a finger (or the
// pointer) on a tile previews the border on the selected picture; an open
// popup menu or a hidden list previews nothing.

#include "plugin/common/gui/konfiguration/ufrapluginpagelayoutauswahllstbase.h"
#include "plugin/common/gui/layouteditor/upagesofinterest.h"
#include "plugin/common/gui/ufraimagepreview.h"

#include "gui/skin/uskinvalues.h"

#include <memory>
#include <vector>

namespace pelvaro {

class TImageBorder;

class TImagePreviewImageBorderHandler : public TImagePreviewTypedDataHandler<TImageBorder>
{
};

class TFraPluginPageLayoutBorderAuswahlLst : public TFraPluginPageLayoutAuswahlLstBase
{
    Q_OBJECT
public:
    // The border pictures are drawn a little larger than the lab's 50 x 50 so
    // that a tile with its margin is a finger's size.
    static constexpr int ThumbSize = MinTileSize - 2 * TileMargin;
    // Hover actions.
    static constexpr int PreviewShow = 0;
    static constexpr int PreviewUpdate = 1;
    static constexpr int PreviewHide = 2;

    explicit TFraPluginPageLayoutBorderAuswahlLst(QWidget *parent = nullptr);
    ~TFraPluginPageLayoutBorderAuswahlLst() override;
    QString ClassName() const override { return QStringLiteral("TFraPluginPageLayoutBorderAuswahlLst"); }

    // Rebuilds the tiles only when the set differs from the one shown (case
    // matters): borders of the set whose folder holds "rahmen.png".
    void Fill(const std::vector<std::shared_ptr<TImageBorder>> &borders, const QString &borderSetId);
    TImageBorder *GetSelectedBorder() const;
    void Apply(TBorderTarget target);
    void Select(const TImageBorder &border, const QString &parameterValue, TColor colour, TBorderTarget target);
    QString ShownBorderSetId() const { return m_borderSetId; }
    bool MenuLoop() const { return m_menuLoop; }

    // The view's hover: action 0 show, 1 update, 2 hide.
    void lstImagesPreviewPaneChange(int action, QWidget *tile);

    QAction *mnuPopupSelect = nullptr;
    QAction *mnuPopupSelectCurrentPage = nullptr;
    QAction *mnuPopupSelectRemainingPages = nullptr;
    QAction *mnuPopupSelectRecentlyUsed = nullptr;

    std::function<void(const TImageBorder &, const QString &parameterValue, TColor colour, TBorderTarget target)>
        OnApply;
    // action and the border under the finger (nullptr on hide).
    std::function<void(int action, const TImageBorder *border)> OnPreview;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void UpdatePopupEntries() override;
    void TileDblClick(TFraImagePreview *tile) override;
    void MovedOutOfSight() override;

private:
    std::vector<std::shared_ptr<TImageBorder>> m_borders;
    QString m_borderSetId;
    bool m_filled = false;
    bool m_menuLoop = false;
};

} // namespace pelvaro
