/*
 * Shows the borders of one set as tiles, applies the selected one to an image, a page or the
 * remaining pages, and drives a preview of the border under the pointer. Choices run from Apply
 * through Select to OnApply. The preview takes a separate path: the view's reports, menus opening
 * anywhere in the program, and the list being hidden or moved away all end in
 * lstImagesPreviewPaneChange, which keeps at most one tile marked and calls OnPreview. While
 * m_menuLoop is set, each request to show a preview becomes a hide.
 */
#include "ufrapluginpagelayoutborderauswahllst.h"

#include "gui/skin/uimagelistview.h"
#include "plugin/common/borders/uimageborder.h"
#include "system/ucursorsetter.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMenu>

namespace pelvaro {

TFraPluginPageLayoutBorderAuswahlLst::TFraPluginPageLayoutBorderAuswahlLst(QWidget *parent)
    : TFraPluginPageLayoutAuswahlLstBase(parent)
{
    setObjectName(QStringLiteral("FraBorderLst"));
    lstImages->SetAllowMultiSelect(false);
    lstImages->SetEnablePreviewPane(true);
    lstImages->SetPreviewPaneOptions(TImageListViewPreviewPaneOption::poDelayed);
    lstImages->OnPreviewPaneChange = [this](TImageListViewPreviewAction action, QWidget *tile) {
        lstImagesPreviewPaneChange(static_cast<int>(action), tile);
    };
    mnuPopupSelect = AddEntry(QStringLiteral("mnuPopupSelect"), QStringLiteral("Rahmen für aktuelles Bild auswählen"),
                              [this] { Apply(TBorderTarget::btSelectedImage); });
    mnuPopupSelectCurrentPage =
        AddEntry(QStringLiteral("mnuPopupSelectCurrentPage"), QStringLiteral("Rahmen für aktuelle Seite auswählen"),
                 [this] { Apply(TBorderTarget::btCurrentPage); });
    mnuPopupSelectRemainingPages =
        AddEntry(QStringLiteral("mnuPopupSelectRemainingPages"),
                 QStringLiteral("Rahmen für alle weiteren Seiten auswählen"),
                 [this] { Apply(TBorderTarget::btRemainingPages); });
    mnuPopupSelectRecentlyUsed =
        AddEntry(QStringLiteral("mnuPopupSelectRecentlyUsed"), QStringLiteral("Letzte Auswahl wiederholen"), [this] {
            if (OnRecentlyUsed)
                OnRecentlyUsed(this);
        });
    // Every popup menu of the program stops the preview while it is open.
    qApp->installEventFilter(this);
}

TFraPluginPageLayoutBorderAuswahlLst::~TFraPluginPageLayoutBorderAuswahlLst()
{
    // The application outlives this list, so the filter is taken off before the list's members are
    // destroyed.
    qApp->removeEventFilter(this);
}

bool TFraPluginPageLayoutBorderAuswahlLst::eventFilter(QObject *watched, QEvent *event)
{
    // As a filter on the application this sees the events of all its objects, so the cheap test of
    // the type comes before the cast.
    if ((event->type() == QEvent::Show || event->type() == QEvent::Hide) && qobject_cast<QMenu *>(watched)) {
        m_menuLoop = event->type() == QEvent::Show;
        if (m_menuLoop)
            for (int i = 0; i < TileCount(); ++i)
                if (Tile(i)->Marked()) {
                    // Sent only if a tile is marked, so a menu opened without a preview causes no
                    // call. One call clears all marks, hence the break.
                    lstImagesPreviewPaneChange(PreviewHide, nullptr);
                    break;
                }
    }
    return TFraPluginPageLayoutAuswahlLstBase::eventFilter(watched, event);
}

void TFraPluginPageLayoutBorderAuswahlLst::hideEvent(QHideEvent *event)
{
    TFraPluginPageLayoutAuswahlLstBase::hideEvent(event);
    lstImagesPreviewPaneChange(PreviewHide, nullptr);
}

void TFraPluginPageLayoutBorderAuswahlLst::MovedOutOfSight()
{
    // A list moved away is still visible to Qt and gets no hide event, so hideEvent alone would
    // leave the preview standing.
    lstImagesPreviewPaneChange(PreviewHide, nullptr);
}

void TFraPluginPageLayoutBorderAuswahlLst::Fill(const std::vector<std::shared_ptr<TImageBorder>> &borders,
                                                const QString &borderSetId)
{
    // The set id alone decides: other borders under the same id do not rebuild the tiles. m_filled
    // lets the first call through even when its id equals the initial m_borderSetId.
    if (m_filled && borderSetId == m_borderSetId)
        return;
    m_filled = true;
    // The shared pointers keep the borders alive while their set is shown.
    m_borders = borders;
    m_borderSetId = borderSetId;
    ClearTiles();
    BeginFill();
    for (const auto &border : m_borders) {
        const QString folder = border->GetPath();
        // Borders of other sets, without a folder or without the picture get no tile, so a tile's
        // index need not match its index in m_borders.
        if (!border->BelongsToSet(borderSetId) || !QFileInfo(folder).isDir())
            continue;
        const QString picture = QDir(folder).filePath(QStringLiteral("rahmen.png"));
        if (!QFileInfo(picture).isFile())
            continue;
        TFraImagePreview *tile = TFraImagePreview::Create<TImagePreviewImageBorderHandler>(
            lstImages->Content(), *border, TileMargin, MakeThumb(picture, ThumbSize, false));
        tile->setToolTip(border->Title);
        AddTile(tile);
    }
    EndFill();
}

TImageBorder *TFraPluginPageLayoutBorderAuswahlLst::GetSelectedBorder() const
{
    TFraImagePreview *tile = SelectedTile();
    return tile ? tile->DataAs<TImageBorder>() : nullptr;
}

void TFraPluginPageLayoutBorderAuswahlLst::Apply(TBorderTarget target)
{
    // A choice from the list carries no parameter value and no colour: Select gets an empty string
    // and clNone.
    if (TImageBorder *border = GetSelectedBorder())
        Select(*border, QString(), clNone, target);
}

void TFraPluginPageLayoutBorderAuswahlLst::Select(const TImageBorder &border, const QString &parameterValue,
                                                  TColor colour, TBorderTarget target)
{
    if (OnApply)
        OnApply(border, parameterValue, colour, target);
}

void TFraPluginPageLayoutBorderAuswahlLst::lstImagesPreviewPaneChange(int action, QWidget *tile)
{
    // Without a handler the tiles are not marked either.
    if (!OnPreview)
        return;
    // Held in a local to the end of the method, so that it spans the OnPreview calls below.
    const ICursorSetterPtr busy = TCursorSetter::Create(Qt::WaitCursor);
    // Turning the request into a hide, rather than ignoring it, also ends a preview already
    // showing. Past this point any other action has a tile, which the cast below relies on.
    if (action != PreviewHide && (m_menuLoop || !isVisible() || !tile))
        action = PreviewHide;
    // A hide clears every mark, anything else all but the given tile's. With three tiles and the
    // second one given, the first and third are cleared here and the second is marked below.
    for (int i = 0; i < TileCount(); ++i)
        if (action == PreviewHide || Tile(i) != tile)
            Tile(i)->SetMarked(false);
    if (action == PreviewHide) {
        // Called even if nothing was marked, so the handler must accept repeated hides and a null
        // border.
        OnPreview(PreviewHide, nullptr);
        return;
    }
    auto *hovered = static_cast<TFraImagePreview *>(tile);
    hovered->SetMarked(true);
    OnPreview(action, hovered->DataAs<TImageBorder>());
}

void TFraPluginPageLayoutBorderAuswahlLst::UpdatePopupEntries()
{
    // Runs after PreparePopup has selected the tile under the pointer, so an earlier selection
    // also enables the entry when the menu opens beside the tiles.
    mnuPopupSelectRemainingPages->setEnabled(GetSelectedBorder() != nullptr);
}

void TFraPluginPageLayoutBorderAuswahlLst::TileDblClick(TFraImagePreview *)
{
    // Same target as the first menu entry; DoubleTapped has already selected the tile.
    Apply(TBorderTarget::btSelectedImage);
}

} // namespace pelvaro
