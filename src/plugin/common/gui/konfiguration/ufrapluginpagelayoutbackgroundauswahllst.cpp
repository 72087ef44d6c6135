/*
 * Shows one tile for each background of a template layout and, where the template names an
 * existing picture for it, a last tile for the customer's own background. Fill copies the layout,
 * works out the preview names and calls Rebuild only when they differ from those last shown.
 * Double taps and menu entries go through Apply to Select, which tells the two kinds of tile apart
 * by id and calls OnApply or OnCustom. The page itself is not changed here.
 */
#include "ufrapluginpagelayoutbackgroundauswahllst.h"

#include "gui/skin/uimagelistview.h"
#include "plugin/common/gui/ufraimagepreview.h"
#include "plugin/common/model/upluginprojektpagelayout.h"
#include "system/ucursorsetter.h"
#include "system/uexception.h"
#include "system/uexceptionhandler.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>

namespace pelvaro {

const QString TFraPluginPageLayoutBackgroundAuswahlLst::CustomBackgroundId = QStringLiteral("<custom>");

TFraPluginPageLayoutBackgroundAuswahlLst::TFraPluginPageLayoutBackgroundAuswahlLst(QWidget *parent)
    : TFraPluginPageLayoutAuswahlLstBase(parent)
{
    setObjectName(QStringLiteral("FraBackgroundLst"));
    lstImages->SetAllowMultiSelect(false);
    mnuPopupSelect = AddEntry(QStringLiteral("mnuPopupSelect"), QStringLiteral("Hintergrund auswählen"),
                              [this] { ApplySelected(); });
    mnuPopupSelectRemainingPages =
        AddEntry(QStringLiteral("mnuPopupSelectRemainingPages"),
                 QStringLiteral("Hintergrund für alle weiteren Seiten auswählen"),
                 [this] { Apply(TPagesOfInterest::poiCurrentAndFollowing); });
    mnuPopupSelectRecentlyUsed =
        AddEntry(QStringLiteral("mnuPopupSelectRecentlyUsed"), QStringLiteral("Letzte Auswahl wiederholen"), [this] {
            if (OnRecentlyUsed)
                OnRecentlyUsed(this);
        });
}

// Defined here because deleting what the unique_ptr members hold needs the complete types, which
// the header only forward-declares.
TFraPluginPageLayoutBackgroundAuswahlLst::~TFraPluginPageLayoutBackgroundAuswahlLst() = default;

void TFraPluginPageLayoutBackgroundAuswahlLst::Fill(const TPluginProjektPageLayout &templateLayout)
{
    try {
        std::unique_ptr<TPluginProjektPageLayout> copy = templateLayout.Create();
        copy->Assign(templateLayout);
        // Set on the list's own copy, so the caller's layout keeps its page number.
        copy->PageNumber = 0;
        copy->Directory = templateLayout.Directory;
        QStringList names;
        const TPluginProjektPageLayoutSide *side = copy->GetSide(GetFirstSideType(copy->GetSided()));
        // One name per background, in order, an empty one when there is no side: Rebuild pairs
        // names and backgrounds by index.
        for (const TPluginProjektPageLayoutBackground &b : copy->Backgrounds)
            names << (side ? side->ResolveFilename(b.FilenamePreview.isEmpty() ? b.FileName : b.FilenamePreview, true)
                           : QString());
        // The tiles stay when the pictures are the same; they then belong to this layout.
        const bool same = m_layout && names.join(QLatin1Char('\n')) == m_previewNames.join(QLatin1Char('\n'));
        // Replaced even when the tiles stay, since Select hands m_layout to OnApply. Before the
        // first fill m_layout is null, so that fill rebuilds even if there are no backgrounds.
        m_layout = std::move(copy);
        if (same)
            return;
        Rebuild(names);
    } catch (const std::exception &e) {
        HandleException(QStringLiteral("Fehler beim Laden der Hintergründe."), e);
    }
}

void TFraPluginPageLayoutBackgroundAuswahlLst::Rebuild(const QStringList &previewNames)
{
    ClearTiles();
    // Emptied first and set again only as the last step. If a step between them throws, a later
    // Fill with pictures to show sees different names and rebuilds instead of keeping a
    // half-filled list.
    m_previewNames.clear();
    BeginFill();
    const bool turn = m_layout->ViewOrientation == TViewOrientation::voPortrait;
    QList<QPair<QString, bool>> files;
    for (std::size_t i = 0; i < m_layout->Backgrounds.size(); ++i)
        files.append({previewNames.value(static_cast<int>(i)), turn});
    // Blocks until all pictures are ready. They come back in the order of files, so thumbs[i]
    // belongs to Backgrounds[i]; the tiles, being widgets, are then made on this thread.
    const QList<QImage> thumbs = MakeThumbs(files, ShownThumbSize(ThumbSize));
    for (std::size_t i = 0; i < m_layout->Backgrounds.size(); ++i)
        AddTile(TFraImagePreview::Create<TImagePreviewPageLayoutBackgroundHandler>(
            lstImages->Content(), m_layout->Backgrounds[i], TileMargin, thumbs[static_cast<qsizetype>(i)]));
    if (!m_layout->CustomPreviewFilename.isEmpty()) {
        const QString custom = QDir(m_layout->Directory).filePath(m_layout->CustomPreviewFilename);
        if (QFileInfo(custom).isFile()) {
            // Made once and kept over later fills; until then Select treats every background as
            // one of the template's.
            if (!m_custom) {
                m_custom = std::make_unique<TPluginProjektPageLayoutBackground>();
                m_custom->Id = CustomBackgroundId;
            }
            AddTile(TFraImagePreview::Create<TImagePreviewPageLayoutBackgroundHandler>(
                lstImages->Content(), *m_custom, TileMargin, MakeThumb(custom, ShownThumbSize(ThumbSize), turn)));
        }
    }
    EndFill();
    m_previewNames = previewNames;
}

TPluginProjektPageLayoutBackground *TFraPluginPageLayoutBackgroundAuswahlLst::GetSelectedBackground() const
{
    TFraImagePreview *tile = SelectedTile();
    return tile ? tile->DataAs<TPluginProjektPageLayoutBackground>() : nullptr;
}

void TFraPluginPageLayoutBackgroundAuswahlLst::Select(const TPluginProjektPageLayoutBackground &background,
                                                      bool toFollowingPages)
{
    // Compared by id, not by address, because the selected background is the tile's copy and not
    // m_custom itself.
    if (m_custom && background.Id == m_custom->Id) {
        if (OnCustom)
            OnCustom(toFollowingPages);
        return;
    }
    if (OnApply && m_layout)
        OnApply(*m_layout, background, toFollowingPages);
}

void TFraPluginPageLayoutBackgroundAuswahlLst::Apply(TPagesOfInterest pages)
{
    // Does nothing without a selection. Only poiCurrentAndFollowing gives true for the following
    // pages; poiCurrentPage, as ApplySelected passes it, gives false.
    if (TPluginProjektPageLayoutBackground *b = GetSelectedBackground())
        Select(*b, pages == TPagesOfInterest::poiCurrentAndFollowing);
}

void TFraPluginPageLayoutBackgroundAuswahlLst::UpdatePopupEntries()
{
    // PreparePopup has already selected the tile under the pointer, so the entry is disabled only
    // if the menu opens beside the tiles with nothing selected before.
    mnuPopupSelectRemainingPages->setEnabled(GetSelectedBackground() != nullptr);
}

void TFraPluginPageLayoutBackgroundAuswahlLst::TileDblClick(TFraImagePreview *)
{
    // The tile needs no passing on: DoubleTapped has already made it the selection that Apply
    // reads.
    ApplySelected();
}

} // namespace pelvaro
