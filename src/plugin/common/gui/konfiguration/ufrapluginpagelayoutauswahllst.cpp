/*
 * Shows page layouts as preview tiles and hands the chosen one to its owner through callbacks; it
 * changes no page itself. Fill lets a filter drop layouts, makes the thumbnails in one go and
 * builds a tile for each layout that remains. The selection lives in the tiles, and Apply, which
 * the menu entry for the remaining pages and ApplyNeighbour use, reads it back from there. So a
 * layout has to be selected before Apply is called, otherwise nothing happens.
 */
#include "ufrapluginpagelayoutauswahllst.h"

#include "gui/skin/uimagelistview.h"
#include "gui/umessagedlg.h"
#include "plugin/common/gui/ufraimagepreview.h"
#include "plugin/common/model/upluginprojektpagelayout.h"
#include "system/uexception.h"
#include "system/uexceptionhandler.h"

#include <QAction>

namespace pelvaro {

TFraPluginPageLayoutAuswahlLst::TFraPluginPageLayoutAuswahlLst(QWidget *parent)
    : TFraPluginPageLayoutAuswahlLstBase(parent)
{
    setObjectName(QStringLiteral("FraLayoutLst"));
    lstImages->SetAllowMultiSelect(true);
    mnuPopupSelect = AddEntry(QStringLiteral("mnuPopupSelect"), QStringLiteral("Layout auswählen"),
                              [this] { ApplySelected(); });
    mnuPopupSelectRemainingPages =
        AddEntry(QStringLiteral("mnuPopupSelectRemainingPages"),
                 QStringLiteral("Layout für alle weiteren Seiten auswählen"),
                 [this] { Apply(TPagesOfInterest::poiCurrentAndFollowing); });
    mnuPopupSelectRecentlyUsed =
        AddEntry(QStringLiteral("mnuPopupSelectRecentlyUsed"), QStringLiteral("Letzte Auswahl wiederholen"), [this] {
            if (OnRecentlyUsed)
                OnRecentlyUsed(this);
        });
}

void TFraPluginPageLayoutAuswahlLst::Fill(const std::vector<std::unique_ptr<TPluginProjektPageLayout>> &layouts)
{
    QList<const TPluginProjektPageLayout *> list;
    for (const auto &l : layouts)
        list.append(l.get());
    Fill(list);
}

void TFraPluginPageLayoutAuswahlLst::Fill(const QList<const TPluginProjektPageLayout *> &layouts)
{
    ClearTiles();
    BeginFill();
    QList<const TPluginProjektPageLayout *> shown;
    QList<QPair<QString, bool>> previews;
    for (const TPluginProjektPageLayout *layout : layouts) {
        bool accept = true;
        if (OnFilter)
            OnFilter(*layout, accept);
        if (!accept)
            continue;
        QString preview;
        try {
            if (const TPluginProjektPageLayoutSide *side = layout->GetSide(GetFirstSideType(layout->GetSided())))
                preview = side->GetPreviewFilename();
        } catch (const std::exception &e) {
            // A layout without proper sides is still offered, on grey.
            LogException(Format("%s.Fill(%s)", ClassName(), layout->Id), e);
        }
        // The two lists must grow together, since the thumbnails are made from previews and paired
        // with shown by index: if 2 of 5 layouts are filtered out, both hold 3 entries, 0 to 2. A
        // layout whose side failed is added too, with an empty preview name.
        shown.append(layout);
        previews.append({preview, layout->ViewOrientation == TViewOrientation::voPortrait});
    }
    const QList<QImage> thumbs = MakeThumbs(previews, ShownThumbSize(ThumbSize));
    for (qsizetype i = 0; i < shown.size(); ++i)
        AddTile(TFraImagePreview::Create<TImagePreviewPageLayoutHandler>(lstImages->Content(), *shown[i], TileMargin,
                                                                         thumbs[i]));
    EndFill();
}

bool TFraPluginPageLayoutAuswahlLst::SelectFirst()
{
    SelectTile(Tile(0));
    return SelectedTile() != nullptr;
}

bool TFraPluginPageLayoutAuswahlLst::SelectLayout(const QString &layoutId, bool selectFirst)
{
    bool any = false;
    for (int i = 0; i < TileCount(); ++i) {
        // Each tile is set, not only the matching one, so an older selection is dropped. Several
        // tiles with the same id are all selected; without a match nothing stays selected unless
        // selectFirst is set.
        const bool match = Tile(i)->DataAs<TPluginProjektPageLayout>()->Id == layoutId;
        Tile(i)->SetSelected(match);
        any = any || match;
    }
    lstImages->GetSelectedPositions();
    if (!any && selectFirst)
        return SelectFirst();
    return any;
}

TPluginProjektPageLayout *TFraPluginPageLayoutAuswahlLst::GetSelectedLayout() const
{
    TFraImagePreview *tile = SelectedTile();
    return tile ? tile->DataAs<TPluginProjektPageLayout>() : nullptr;
}

TPluginProjektPageLayout *TFraPluginPageLayoutAuswahlLst::FindLayout(const QString &layoutId) const
{
    // Runs from the last tile to the first, so of two tiles with the same id the later one is
    // returned. With 3 tiles i takes 2, 1, 0; with none the body is not entered.
    for (int i = TileCount(); i-- > 0;)
        if (Tile(i)->DataAs<TPluginProjektPageLayout>()->Id == layoutId)
            return Tile(i)->DataAs<TPluginProjektPageLayout>();
    return nullptr;
}

void TFraPluginPageLayoutAuswahlLst::Apply(TPagesOfInterest pages)
{
    TPluginProjektPageLayout *layout = GetSelectedLayout();
    if (!layout)
        return;
    // OnCheck runs first and gets the layout as a non-const object, so it can still alter it
    // before OnApply passes it on.
    if (OnCheck)
        OnCheck(*layout);
    if (OnApply)
        OnApply(*layout, {}, pages, LayoutApplyFlags::FromList);
}

void TFraPluginPageLayoutAuswahlLst::ApplyNeighbour(int direction, const TPluginProjektPageLayout &page,
                                                    TPluginProjektPageLayoutSideType activeSide)
{
    QList<TPluginProjektPageLayout *> layouts;
    for (int i = 0; i < TileCount(); ++i)
        layouts.append(Tile(i)->DataAs<TPluginProjektPageLayout>());
    TPluginProjektPageLayout *neighbour =
        TPluginPageLayoutTemplateIterator::FindNeighbour(page, activeSide, layouts, direction);
    if (!neighbour) {
        MessageDlg(QStringLiteral("Kein weiteres passendes Layout vorhanden."), TMsgDlgType::Information, mbOK);
        return;
    }
    // The neighbour was picked from these same tiles, so comparing addresses finds its tile even
    // when ids repeat. It is selected first because Apply takes the layout from the selection.
    for (int i = 0; i < TileCount(); ++i)
        if (Tile(i)->DataAs<TPluginProjektPageLayout>() == neighbour)
            SelectTile(Tile(i));
    Apply(TPagesOfInterest::poiCurrentPage);
}

void TFraPluginPageLayoutAuswahlLst::UpdatePopupEntries()
{
    mnuPopupSelectRemainingPages->setEnabled(GetSelectedLayout() != nullptr);
}

void TFraPluginPageLayoutAuswahlLst::TileDblClick(TFraImagePreview *)
{
    ApplySelected();
}

} // namespace pelvaro
