/*
 * Keeps the cart's strip of tiles in step with the order's lines and carries out what the customer
 * does with them: edit, view, delete, reprice. connectToUiElements has to find the strip before
 * tiles can be made; Rebuild then drops stale tiles and adds the ones that are due, while
 * AddPreviewPosition appends a single one. Tiles hold their lines weakly, so methods ask a tile
 * for its line and cope with null. Deleting runs the other way: the lines and their copied files
 * leave the order first, then the tiles leave the strip. Image editor and viewer are plugged in
 * from outside and shared by all controllers.
 */
#include "ufraauftragwarenkorbcontroller.h"

#include "uauftragcustomexplorer.h"
#include "ufraauftragposition.h"
#include "ufraauftragwarenkorbglobalimagecache.h"

#include "business/catalogue/uartikelkatalog.h"
#include "business/order/uauftrag.h"
#include "business/order/uauftragpositionbild.h"
#include "business/pricing/uauftragpreispruefer.h"
#include "gui/explorer/uimagethumbnailer.h"
#include "gui/skin/uimagelistview.h"
#include "gui/skin/ukiosklook.h"
#include "gui/skin/uskincontroller.h"
#include "gui/skin/uskinguicontrol.h"
#include "gui/skin/uskinvalues.h"
#include "gui/skin/uskinguipaintbox.h"
#include "gui/ufraauftragtask.h"
#include "gui/umessagedlg.h"
#include "system/files/ufiletools.h"
#include "system/uplatform.h"
#include "system/text/unumbers.h"
#include "system/uexception.h"
#include "system/ulogfile.h"

#include "business/settings/uapplicationsettings.h"
#include "business/settings/usystemsettings.h"
#include "gui/uguivalidator.h"
#include "system/ucursorsetter.h"

#include <QDir>
#include <QMutex>
#include <QSet>
#include <QFileInfo>
#include <QPainter>
#include <QScopeGuard>
#include <QRegularExpression>
#include <algorithm>
#include <map>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace pelvaro {

namespace {
// Guards both g_editor and g_viewer. It is held just long enough to set or copy one of them, never
// while the editor or viewer runs.
QMutex g_editorMutex;
TFraAuftragWarenkorbController::TImageEditor g_editor;
} // namespace

namespace {
std::function<void(const QString &)> g_viewer;
} // namespace

void TFraAuftragWarenkorbController::SetImageViewer(std::function<void(const QString &)> viewer)
{
    QMutexLocker lock(&g_editorMutex);
    g_viewer = std::move(viewer);
}

// Shows a file in the plugged-in viewer; without one, a warning in the log is all that happens.
void TFraAuftragWarenkorbController::ShowImage(const QString &file)
{
    std::function<void(const QString &)> viewer;
    {
        // The viewer is copied so that it runs with the mutex released. QMutex is not recursive: a
        // viewer that called SetImageViewer under the lock would block itself.
        QMutexLocker lock(&g_editorMutex);
        viewer = g_viewer;
    }
    const ICursorSetterPtr cursor = TCursorSetter::Create();
    if (viewer)
        viewer(file);
    else
        LogWarning(QStringLiteral("No image viewer available"));
}

// Sends a system line to the viewer and any other line to the editor. The disc tile has no line,
// so a double click on it does nothing.
void TFraAuftragWarenkorbController::TileDblClick(TFraAuftragPosition *tile)
{
    const TAuftragPositionBild *line = tile ? tile->Line() : nullptr;
    if (!line)
        return;
    if (line->SystemPosition)
        ShowImage(line->GetFileName());
    else
        EditPosition(tile);
}

// Edits the first selected tile, however many are selected. The selection is read before
// CancelEdit, and the running edit ends before the editor or viewer opens.
void TFraAuftragWarenkorbController::btnEditClick()
{
    const QList<TFraAuftragPosition *> selected = SelectedStripTiles(m_strip);
    if (selected.isEmpty())
        return;
    CancelEdit();
    TileDblClick(selected.first());
}

void TFraAuftragWarenkorbController::SetImageEditor(TImageEditor editor)
{
    QMutexLocker lock(&g_editorMutex);
    g_editor = std::move(editor);
}

// Runs the editor on the line's picture, saves the result as the station's own copy and points the
// line to that copy. The line is changed only after the save succeeded. A cancelled edit, or a
// line that left meanwhile, returns without writing anything.
void TFraAuftragWarenkorbController::EditPosition(TFraAuftragPosition *tile)
{
    TAuftragPositionBild *line = tile ? tile->Line() : nullptr;
    if (!line)
        return;
    // TileDblClick already leads system lines to the viewer, so this check concerns direct calls
    // of EditPosition.
    TGuiValidator::Validate(!line->SystemPosition, m_strip, TMsgDlgType::Warning,
                            QStringLiteral("Systemartikel können nicht bearbeitet werden."));
    TImageEditor editor;
    {
        QMutexLocker lock(&g_editorMutex);
        editor = g_editor;
    }
    if (!editor) {
        LogWarning(QStringLiteral("No image editor available"));
        return;
    }
    const ICursorSetterPtr cursor = TCursorSetter::Create();
    const TArtikelKatalogPtr katalog = TArtikelKatalog::Aktuell();
    // The editor runs its own event loop: the strip may let the tile go meanwhile
    // (the tiles are freed at once), and with it the line.
    const TTilePointer held = tile->Pointer();
    const TImageEditResult result = editor(line->GetFileName(), katalog->FindArtikel(line->ArtikelNr));
    if (!result.ok)
        return;
    // held is asked first because tile itself may dangle by now. A tile that survived but shows
    // another line counts as lost too, since the result belongs to the old picture.
    if (!held.get() || held->Line() != line) {
        LogWarning(QStringLiteral("The edited line left the order while the editor was open: the edit is not saved"));
        return;
    }
    m_page->update();

    // Where the copy goes and under which name. The customer's own file is
    // never written; an earlier copy of the station is replaced.
    QString folder;
    QString baseName;
    QString oldCopy;
    // A line with its own copy stays in that copy's folder and may reuse its name. A line still on
    // the customer's medium gets a numbered name in the temporary folder: number 12 and "IMG.jpg"
    // give "12-IMG.jpg", from which MakeUniqueFileName makes "12-IMG - Ausschnitt.jpg".
    if (line->CopyState != TAuftragPositionBild::CopyOnMedium) {
        folder = line->Directory;
        baseName = line->Filename;
        oldCopy = line->GetFileName();
    } else {
        folder = !TempDirectory.isEmpty() ? TempDirectory : TApplicationSettings::Instance().GetTempDirectory();
        // Without application settings the number is 1 each time; MakeUniqueFileName then still
        // keeps the names apart.
        const int number = TApplicationSettings::HasInstance()
                               ? TApplicationSettings::Instance().AuftragFilenameNummernkreis.Next()
                               : 1;
        baseName = QStringLiteral("%1-%2").arg(number).arg(line->Filename);
    }
    // The old copy's name is passed as free, so editing the same line again can write over its own
    // copy instead of piling up numbered files.
    const QString newName =
        MakeUniqueFileName(baseName, QStringLiteral(" - Ausschnitt"), result.effects, folder,
                           oldCopy.isEmpty() ? QString() : QFileInfo(oldCopy).fileName());
    QDir().mkpath(folder);
    const QString target = QDir(folder).filePath(newName);
    int quality = 90;
    if (TApplicationSettings::HasInstance())
        quality = TApplicationSettings::Instance().SystemSettings().GetQualityFactor(newName);
    // Written through the image library as the kind it was read as, with its
    // EXIF and colour profiles, under a temporary name renamed when complete: a
    // failed save leaves the line, its file and an earlier copy as they were.
    if (result.image.IsEmpty())
        throw EInOutError(Format("Cannot save %s: the editor handed back no picture", target));
    ImageLibrary::SaveImage(result.image, target, quality);

    // From here on the line refers to the new copy. CopyCreated is what lets a later deletion
    // remove the file along with the line, and what makes the next edit take the first branch
    // above.
    line->Directory = folder;
    line->Filename = newName;
    line->CopyState = TAuftragPositionBild::CopyCreated;
    tile->SetThumbnail(MakeThumbnailFromFile(target));
    tile->Refresh();
    // The checksum is renewed only once directory and file name point to the edited picture.
    line->CalcMd5();
    // The old copy goes last, when nothing depends on it any more. If the new picture was saved
    // under the same path, removing it here would delete the picture just written.
    if (!oldCopy.isEmpty() && QFileInfo(oldCopy).absoluteFilePath() != QFileInfo(target).absoluteFilePath())
        QFile::remove(oldCopy);
}

// Decodes the file afresh, without the cache or the file list that MakeThumbnail asks first, since
// those may still show the picture from before an edit. A file that cannot be read raises its
// exception to the caller; no placeholder steps in here.
QImage TFraAuftragWarenkorbController::MakeThumbnailFromFile(const QString &file)
{
    QImage bitmap(kThumbSize, kThumbSize, QImage::Format_RGB32);
    int w = 0;
    int h = 0;
    TImageThumbnailer::MakeThumbFromFile(file, &bitmap, kThumbSize, kThumbSize, false, QColor(Qt::gray), false, true,
                                         false, w, h);
    return bitmap;
}

// Only the page is remembered here. The strip and the buttons are looked up in
// connectToUiElements, when the page has its controls.
TFraAuftragWarenkorbController::TFraAuftragWarenkorbController(TFraAuftragTask *page)
    : m_page(page)
{
}

// Finds the strip and the buttons by name and hooks up their handlers. The strip is required and
// its absence throws; each button may be missing, which is why they are tested for null wherever
// they are used. Call it once, after the page has created its controls and set its own delete-all
// handler.
void TFraAuftragWarenkorbController::connectToUiElements()
{
    m_strip = m_page->findChild<TImageListView *>(QStringLiteral("sbPreview"));
    if (!m_strip)
        throw Exception(Format("%s.connectToUiElements: could not connect to required control sbPreview", ClassName()));
    if (TSkinGuiPaintbox *box = m_page->PaintBox()) {
        m_btnDeleteAll = box->FindControl(QStringLiteral("btnDeleteAll"));
        m_btnDelete = box->FindControl(QStringLiteral("btnDelete"));
        m_btnEdit = box->FindControl(QStringLiteral("btnEdit"));
        m_btnNext = box->FindControl(QStringLiteral("btnNext"));
    }
    if (m_btnDeleteAll) {
        // The page's handler is kept and called at the end of btnDeleteAllClick. A second call of
        // this method would store our own handler here, and the two would then call each other
        // without end.
        m_chainedDeleteAll = m_btnDeleteAll->OnClick;
        m_btnDeleteAll->OnClick = [this](TSkinGuiControl *) { btnDeleteAllClick(); };
    }
    if (m_btnDelete)
        m_btnDelete->OnClick = [this](TSkinGuiControl *) { btnDeleteClick(); };
    if (m_btnEdit)
        m_btnEdit->OnClick = [this](TSkinGuiControl *) { btnEditClick(); };
    // A finger drags the strip up and down; taps still choose tiles.
    m_strip->SetKineticScrolling(true);
    // The cast yields null for an item that is not one of our tiles; TileDblClick takes that as
    // nothing to do.
    m_strip->OnItemDblClick = [this](IImageListViewItem *item) {
        TileDblClick(dynamic_cast<TFraAuftragPosition *>(item));
    };
    // A click may have changed the selection, so a running edit of the earlier tile ends before
    // the buttons are set for the new one.
    m_strip->OnItemClick = [this](IImageListViewItem *) {
        CancelEdit();
        UpdateButtons();
    };
    m_strip->OnKeyDown = [this](TScrollboxCrack *, int &key, Qt::KeyboardModifiers) { StripKeyDown(key); };
}

void TFraAuftragWarenkorbController::CancelEdit()
{
    if (OnCancelEdit)
        OnCancelEdit();
}

// Matches the strip to the order in two passes: first tiles whose line is gone are dropped, then
// lines without a tile get one. Tiles that stay keep their thumbnail and are only refreshed.
// Without an order the strip is emptied.
void TFraAuftragWarenkorbController::Rebuild(const QStringList &gruppenFilter, bool withSystem)
{
    m_filter = gruppenFilter;
    if (!m_strip)
        return;
    if (!m_order) {
        m_strip->Clear();
        return;
    }
    const TArtikelKatalogPtr katalog = TArtikelKatalog::Aktuell();
    const auto filtered = [&](const TAuftragPositionBild *line) {
        return !m_filter.isEmpty() && m_filter.contains(katalog->FindArtikel(line->ArtikelNr).Gruppe().Id);
    };
    // Addresses of the lines now in the order. They are only compared, so the lookup is quick for
    // each tile and no line is changed.
    QSet<const TAuftragPositionBild *> inOrder;
    for (const TAuftragPositionBild *line : m_order->GetBildPositionen())
        inOrder.insert(line);
    QSet<const TAuftragPositionBild *> kept;
    // The disc tile stands for no single line and would look stale to the pass below. It is spared
    // there and left to UpdateCdTile.
    const TFraAuftragPosition *cdTile = m_cdTile;
    // One pass over the strip: the tiles whose lines left go together; those
    // that stay are refreshed afterwards.
    m_strip->DeleteItems([&](const IImageListViewItem *item) {
        const auto *tile = dynamic_cast<const TFraAuftragPosition *>(item);
        if (!tile || tile == cdTile)
            return false;
        const TAuftragPositionBild *line = tile->Line();
        // The tile holds its line weakly: a line that left the order is gone.
        if (!line || !inOrder.contains(line) || tile->RememberedId() != line->Id() || filtered(line))
            return true;
        // The predicate also collects: a line noted here is skipped when tiles are added below,
        // otherwise it would get a second one. A tile whose line now has a different id is not
        // noted, so that line can be given a new tile.
        kept.insert(line);
        return false;
    });
    for (TFraAuftragPosition *tile : StripTiles(m_strip))
        if (tile != cdTile)
            tile->Refresh();
    // Thumbnails the other pages made, the tile numbers and the skin's values
    // for the tiles, looked up once.
    m_rebuildSkin = TileSkinValues();
    // The looked-up skin values hold for this rebuild only. The guard drops them even when a tile
    // throws, so that a later single tile reads the skin's current values.
    const auto forget = qScopeGuard([this] { m_rebuildSkin.reset(); });
    const TFraAuftragWarenkorbGlobalImageCache::TIndex thumbnails =
        m_cache ? m_cache->Index() : TFraAuftragWarenkorbGlobalImageCache::TIndex();
    // AddTile counts this up by reference, so the whole batch needs one look at the existing
    // numbers.
    int highest = HighestTileNumber();
    for (const TAuftragEintragPtr &entry : m_order->Positionen()) {
        auto *line = dynamic_cast<TAuftragPositionBild *>(entry.get());
        // Sub-lines are represented by their parent's tile, and lines without an article are
        // pictures of a disc order, which the disc tile stands for.
        if (!line || line->HasParent() || kept.contains(line) || line->ArtikelNr.isEmpty())
            continue;
        if (line->SystemPosition && !withSystem)
            continue;
        if (!m_filter.isEmpty() && !filtered(line))
            continue;
        AddTile(entry, QString(), highest, &thumbnails);
    }
    UpdateCdTile();
    m_strip->ArrangePositions();
}

TFraAuftragPosition *TFraAuftragWarenkorbController::CdTile() const
{
    return m_cdTile.get();
}

// Adds, updates or removes the one tile that represents a whole disc order. The tile is made once;
// its texts are set anew on each call because file count, volumes and price may have changed.
void TFraAuftragWarenkorbController::UpdateCdTile()
{
    const bool wanted = ShowCdOrder && m_order && m_order->CdOnly && m_order->GetBildCount() > 0;
    // A strip emptied meanwhile (a new order) let the tile go already.
    if (!wanted) {
        if (TFraAuftragPosition *tile = m_cdTile)
            m_strip->DeleteItem(tile);
        m_cdTile = TTilePointer();
        return;
    }
    if (!m_cdTile) {
        // A disc drawn in the look's colours stands for the medium's files.
        QImage disc(kThumbSize, kThumbSize, QImage::Format_ARGB32_Premultiplied);
        // The image starts with undefined pixels, so it has to be cleared before the disc is
        // drawn, or the corners would show noise.
        disc.fill(Qt::transparent);
        {
            QPainter p(&disc);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(KioskLook::Colour(KioskLook::TColourRole::Line), 2));
            p.setBrush(KioskLook::Colour(KioskLook::TColourRole::TextMuted));
            p.drawEllipse(QRectF(6, 6, kThumbSize - 12, kThumbSize - 12));
            p.setBrush(KioskLook::Colour(KioskLook::TColourRole::Surface));
            p.drawEllipse(QRectF(kThumbSize / 2.0 - 10, kThumbSize / 2.0 - 10, 20, 20));
        }
        auto tile = std::make_unique<TFraAuftragPosition>(m_strip, disc, TAuftragEintragPtr());
        // The name shares the prefix of the numbered tiles, but "Cd" is not a number, so
        // HighestTileNumber passes over it.
        tile->setObjectName(QStringLiteral("frmPreviewCd"));
        ApplySkinValues(tile.get());
        m_strip->SetItemSize(tile->size());
        // The weak pointer is taken before the tile is moved into the strip, because the local
        // owner is empty afterwards.
        m_cdTile = tile->Pointer();
        m_strip->AddItem(std::move(tile));
    }
    const TArtikelKatalogPtr katalog = TArtikelKatalog::Aktuell();
    const TArtikel &cd = katalog->GetCdArtikel();
    // Pictures and other files are counted together: 12 pictures and 2 files show as "14 Dateien".
    // The price is per volume, so 2 volumes at 4.50 come to 9.00.
    const int files = m_order->GetBildCount() + m_order->GetCdFileCount();
    const QString name = (cd.Name.isEmpty() ? QStringLiteral("CD-ROM") : cd.Name)
                         + QStringLiteral("\n%1 Dateien").arg(files);
    m_cdTile->SetFixedTexts(name, QStringLiteral("Anzahl: %1").arg(m_order->Volumes),
                            QStringLiteral("Preis: %1").arg(Numbers::FormatFloat(QStringLiteral("0.00"),
                                                                                  m_order->Volumes * cd.Price)));
}

// Takes the disc order apart: pictures without an article and the other disc files go, while
// picture lines with an article stay in the order.
void TFraAuftragWarenkorbController::DeleteCdOrder()
{
    if (!m_order)
        return;
    // Every line of the disc order: its pictures (no article) and its other files.
    std::vector<TAuftragEintragPtr> doomed;
    // The lines are collected first because RemovePosition changes the array this loop walks. The
    // shared pointers keep each line alive until its file is dealt with.
    for (const TAuftragEintragPtr &entry : m_order->Positionen()) {
        if (const auto *bild = dynamic_cast<const TAuftragPositionBild *>(entry.get())) {
            if (bild->ArtikelNr.isEmpty())
                doomed.push_back(entry);
        } else if (dynamic_cast<const TAuftragPositionCdFile *>(entry.get())) {
            doomed.push_back(entry);
        }
    }
    for (const TAuftragEintragPtr &entry : doomed) {
        if (const auto *bild = dynamic_cast<const TAuftragPositionBild *>(entry.get())) {
            // Only copies made by the station are deleted. A picture still on the customer's
            // medium is the customer's own file and must stay.
            if (bild->CopyState != TAuftragPositionBild::CopyOnMedium && !bild->Filename.isEmpty())
                QFile::remove(bild->GetFileName());
        } else if (const auto *file = dynamic_cast<const TAuftragPositionCdFile *>(entry.get())) {
            if (file->Copied && !file->FileName.isEmpty())
                QFile::remove(file->GetFileName());
        }
        m_order->RemovePosition(entry.get());
    }
    m_order->CdOnly = false;
    m_order->Volumes = 0;
}

// Reads the strip's skin entries of the form "name=value" and keeps the three that concern tiles.
// "element.width = 180", for example, becomes a TileWidth of 180. Names are compared without
// regard to case, other entries are ignored, and without a skin or strip the result is empty.
std::vector<TFraAuftragWarenkorbController::TTileSkinValue> TFraAuftragWarenkorbController::TileSkinValues() const
{
    std::vector<TTileSkinValue> result;
    TSkinController *skin = m_page->SkinController();
    if (!skin || !m_strip)
        return result;
    QStringList values;
    skin->GetControlProperties(static_cast<QObject *>(m_strip), values, true);
    for (const QString &entry : values) {
        // The split is at the first equals sign; an entry without one carries no value and is
        // skipped.
        const qsizetype at = entry.indexOf(u'=');
        if (at < 0)
            continue;
        const QString name = entry.left(at).trimmed();
        const QString value = entry.mid(at + 1).trimmed();
        if (name.compare(QLatin1String("element.width"), Qt::CaseInsensitive) == 0) {
            result.push_back({TTileSkinValue::TileWidth, SkinValues::StrToIntInRange(value, 1, SkinValues::kMaxSkinCoordinate), {}});
        } else if (name.compare(QLatin1String("element.color"), Qt::CaseInsensitive) == 0) {
            result.push_back({TTileSkinValue::TileColor, 0, SkinValues::ToQColor(SkinValues::StrToColor(value))});
        } else if (name.compare(QLatin1String("element.image.color"), Qt::CaseInsensitive) == 0) {
            const TColor color = SkinValues::StrToColor(value);
            // The skin's "no colour" is passed on as an invalid QColor, so that it stays distinct
            // from a real colour.
            result.push_back({TTileSkinValue::ImageColor, 0, SkinValues::IsNoColor(color) ? QColor() : SkinValues::ToQColor(color)});
        }
    }
    return result;
}

void TFraAuftragWarenkorbController::ApplyTileSkinValues(TFraAuftragPosition *tile,
                                                         const std::vector<TTileSkinValue> &values)
{
    for (const TTileSkinValue &v : values) {
        switch (v.Kind) {
        case TTileSkinValue::TileWidth:
            tile->SetTileWidth(v.Width);
            break;
        case TTileSkinValue::TileColor:
            tile->SetTileColor(v.Color);
            break;
        case TTileSkinValue::ImageColor:
            tile->SetImageColor(v.Color);
            break;
        }
    }
}

void TFraAuftragWarenkorbController::ApplySkinValues(TFraAuftragPosition *tile)
{
    if (!tile)
        return;
    // During a rebuild the values looked up once are used; a tile added on its own looks them up
    // itself.
    ApplyTileSkinValues(tile, m_rebuildSkin ? *m_rebuildSkin : TileSkinValues());
}

void TFraAuftragWarenkorbController::RefreshTiles()
{
    for (TFraAuftragPosition *tile : StripTiles(m_strip))
        tile->Refresh();
}

// Takes the first picture available, from the cheapest source to the dearest: the file list for
// very large files, the cache, the picture the caller brought along, and last the decoded file. A
// very large file never falls through to decoding: if the file list has no thumbnail for it, an
// exception ends the attempt.
QImage TFraAuftragWarenkorbController::MakeThumbnail(TAuftragPositionBild *line, const QString &source,
                                                     const TFraAuftragWarenkorbGlobalImageCache::TIndex *thumbnails,
                                                     const QImage &premade)
{
    // A very large file is not decoded again: the order screen's file list
    // already shows a thumbnail of it.
    if (m_explorer && QFileInfo(line->GetFileName()).size() > kExplorerThumbnailBytes) {
        const QImage listed = m_explorer->ExplorerThumbnail(QFileInfo(source).fileName());
        if (listed.isNull())
            throw Exception(QStringLiteral("Thumbnail konnte aus der Dateiauswahl nicht in den Warenkorb übernommen werden."));
        return listed.scaled(kThumbSize, kThumbSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    if (m_cache) {
        // Rebuild passes an index made once for all lines; a single add searches the cache
        // directly. A line missing from the index yields a null image and goes on to the next
        // source.
        const QImage cached = thumbnails ? thumbnails->value(line) : m_cache->FindThumbnail(line);
        if (!cached.isNull())
            return cached;
    }
    if (!premade.isNull())
        return premade;
    QImage bitmap(kThumbSize, kThumbSize, QImage::Format_RGB32);
    try {
        int w = 0;
        int h = 0;
        TImageThumbnailer::MakeThumbFromFile(source, &bitmap, kThumbSize, kThumbSize, false, QColor(Qt::gray), false,
                                             true, false, w, h);
        return bitmap;
    } catch (const std::exception &e) {
        const QString placeholder = Platform::ProgramDir() + QStringLiteral("/skin/preview_na.jpg");
        // With a placeholder on disk the line still gets a tile and stays visible in the cart.
        // Without one, the original exception goes on to the caller.
        if (!QFileInfo::exists(placeholder))
            throw;
        LogError(Format("%s.AddPreviewPosition: MakeThumbFromFile failed for %s", ClassName(), source) + QStringLiteral(": ")
                 + ExceptionMessage(e));
        LogWarning(QStringLiteral("Marking preview as not available"));
        return QImage(placeholder);
    }
}

// Returns the highest number in use among the "frmPreview" names, so that new tiles get names of
// their own. The strip is walked only if its item count or its last tile differs from the
// remembered state; as new tiles go to the end, an add or a delete shows in one of the two.
int TFraAuftragWarenkorbController::HighestTileNumber()
{
    const int count = m_strip->ItemCount();
    const TFraAuftragPosition *last = count > 0 ? StripTile(m_strip, count - 1) : nullptr;
    if (count == m_highestAtCount && last == m_highestAtLast.get())
        return m_highestTile;
    ++m_tileNumberWalks;
    int highest = 0;
    const QLatin1String prefix("frmPreview");
    for (int i = 0; i < count; ++i) {
        const TFraAuftragPosition *tile = StripTile(m_strip, i);
        if (!tile)
            continue;
        const QString &name = tile->objectName();
        if (!name.startsWith(prefix))
            continue;
        bool ok = false;
        const QStringView digits = QStringView(name).mid(prefix.size());
        const int number = digits.toInt(&ok);
        // toInt also accepts a sign, hence the test for a leading digit: "frmPreview7" counts as
        // 7, "frmPreview+7" and "frmPreviewCd" do not count.
        if (ok && !digits.isEmpty() && digits.front().isDigit())
            highest = qMax(highest, number);
    }
    m_highestTile = highest;
    m_highestAtCount = count;
    // Held weakly, so a freed last tile reads as null here and cannot be mistaken for a new tile
    // at the same address.
    m_highestAtLast = last ? last->Pointer() : TTilePointer();
    return highest;
}

// Appends one tile for a line and returns it. An order and a strip must be set. The line's shared
// pointer is searched for in the order because the tile is built on that, not on the bare pointer;
// for a line not in the order it stays null.
TFraAuftragPosition *TFraAuftragWarenkorbController::AddPreviewPosition(TAuftragPositionBild *line,
                                                                         const QString &thumbnailFile,
                                                                         const QImage &thumbnail)
{
    int highest = HighestTileNumber();
    // A line that was just appended stands at the end: looked for from there.
    TAuftragEintragPtr shared;
    const std::vector<TAuftragEintragPtr> &entries = m_order->Positionen();
    for (auto it = entries.rbegin(); it != entries.rend(); ++it)
        if (it->get() == line) {
            shared = *it;
            break;
        }
    // The line is passed as well, so that the thumbnail can be made even if no shared pointer was
    // found.
    TFraAuftragPosition *tile = AddTile(shared, thumbnailFile, highest, nullptr, line, thumbnail);
    // The strip now ends with this tile, numbered as the highest.
    m_highestTile = highest;
    m_highestAtCount = m_strip->ItemCount();
    m_highestAtLast = tile->Pointer();
    return tile;
}

// Makes the thumbnail, then the tile, and hands the tile to the strip, which owns it from then on.
// Either line or shared must lead to a picture line. The thumbnail comes first, so a failure there
// uses up no number and leaves the strip unchanged.
TFraAuftragPosition *TFraAuftragWarenkorbController::AddTile(const TAuftragEintragPtr &shared,
                                                             const QString &thumbnailFile, int &highest,
                                                             const TFraAuftragWarenkorbGlobalImageCache::TIndex *thumbnails,
                                                             TAuftragPositionBild *line, const QImage &premade)
{
    if (!line)
        line = dynamic_cast<TAuftragPositionBild *>(shared.get());
    try {
        const QString source = thumbnailFile.isEmpty() ? line->GetFileName() : thumbnailFile;
        const QImage thumbnail = MakeThumbnail(line, source, thumbnails, premade);
        // The next number behind the highest one in use. The strip lays its
        // tiles out once control is back in the event loop, so a batch of adds
        // costs one layout.
        auto made = std::make_unique<TFraAuftragPosition>(m_strip, thumbnail, shared);
        // With 7 as the highest number the new tile is "frmPreview8", and the caller's count
        // stands at 8 for the next one.
        made->setObjectName(QStringLiteral("frmPreview%1").arg(++highest));
        ApplySkinValues(made.get());
        m_strip->SetItemSize(made->size());
        auto *tile = static_cast<TFraAuftragPosition *>(m_strip->AddItem(std::move(made)));
        if (m_cache)
            m_cache->Remember(line, tile);
        return tile;
    } catch (const std::exception &e) {
        // The exception is raised again with the place of failure added to its message.
        throw CreateFmt("%s.AddPreviewPosition", e, ClassName());
    }
}

void TFraAuftragWarenkorbController::DeletePosition(TAuftragPositionBild *line)
{
    if (!line || !m_order)
        return;
    // First every line that goes: the line, its sub-lines, theirs and so on,
    // each once whatever the parent ids say (a line that names itself or an
    // ancestor as parent ends the walk). The lines are held while they are
    // collected and removed, so nothing reads a line the order already let go.
    std::vector<TAuftragEintragPtr> doomed;
    std::unordered_set<const TAuftragEintrag *> seen;
    for (const TAuftragEintragPtr &entry : m_order->Positionen())
        if (entry.get() == line) {
            doomed.push_back(entry);
            seen.insert(entry.get());
        }
    if (doomed.empty())
        return;
    // Sub-lines by their parent's id, in the order's order.
    std::unordered_map<std::int32_t, std::vector<TAuftragEintragPtr>> children;
    for (const TAuftragEintragPtr &entry : m_order->Positionen())
        if (const auto *bild = dynamic_cast<const TAuftragPositionBild *>(entry.get()); bild && bild->ParentId != 0)
            children[bild->ParentId].push_back(entry);
    // Walked by index because the loop appends to the list it reads, which would invalidate
    // iterators. The lines added are visited in turn, and that is how deeper levels are reached.
    for (std::size_t i = 0; i < doomed.size(); ++i) {
        const auto *parent = static_cast<const TAuftragPositionBild *>(doomed[i].get());
        // A PositionId of 0 means no id, so such a line cannot have sub-lines.
        const auto found = parent->PositionId != 0 ? children.find(parent->PositionId) : children.end();
        if (found == children.end())
            continue;
        for (const TAuftragEintragPtr &entry : found->second)
            if (seen.insert(entry.get()).second)
                doomed.push_back(entry);
    }
    // Sub-lines before their parents, as a plug-in product is taken apart.
    for (auto it = doomed.rbegin(); it != doomed.rend(); ++it) {
        const auto *bild = static_cast<const TAuftragPositionBild *>(it->get());
        // The file goes before the line, while the line can still name it. Pictures on the
        // customer's medium are not touched.
        if (bild->CopyState != TAuftragPositionBild::CopyOnMedium && !bild->Filename.isEmpty())
            QFile::remove(bild->GetFileName());
        m_order->RemovePosition(bild);
    }
}

// Deletes the lines behind the selected tiles, then the tiles. With a list passed in, the file
// list's marks are removed as well and the source names collected; with null, the marks stay.
void TFraAuftragWarenkorbController::DeleteSelected(QStringList *files)
{
    const QList<TFraAuftragPosition *> selected = SelectedStripTiles(m_strip);
    for (TFraAuftragPosition *tile : selected) {
        if (tile == m_cdTile.get()) {
            // The disc tile has no line of its own, so it is recognised by its address and takes
            // the whole disc order with it.
            DeleteCdOrder();
        } else if (TAuftragPositionBild *line = tile->Line(); line && m_order && m_order->IndexOfPosition(line) >= 0) {
            // The order screen's file list gets the file back: its name for
            // the caller, and the file no longer shows as being in the order.
            if (m_explorer && files) {
                // Name and mark are looked up through the line, so this has to happen before
                // DeletePosition lets it go.
                const QString source = m_explorer->GetSourceFileName(line);
                if (!source.isEmpty())
                    files->append(source);
                m_explorer->RemoveMark(line);
            }
            DeletePosition(line);
        }
    }
    // The chosen tiles go together, in one pass over the strip.
    const QSet<const IImageListViewItem *> doomed(selected.begin(), selected.end());
    m_strip->DeleteItems([&doomed](const IImageListViewItem *item) { return doomed.contains(item); });
    m_strip->ArrangePositions();
}

// Ends a running edit before the deletion, so that the panel does not keep working on a line that
// leaves. OnFilesDeleted is called even when the list of names is empty. Both callers update the
// buttons afterwards.
void TFraAuftragWarenkorbController::DeleteSelectedPositions()
{
    QStringList files;
    CancelEdit();
    DeleteSelected(&files);
    if (OnFilesDeleted)
        OnFilesDeleted(files);
}

// Fits the order's product line to its lines and returns whether its id changed. An order without
// one takes that of the first line that has one; an order whose last such line left loses it. If
// both are present the order keeps what it has.
bool TFraAuftragWarenkorbController::UpdateProduktLinie()
{
    if (!m_order)
        return false;
    // The first line of a product line, looked for in the order's array.
    const TProduktLinie *found = nullptr;
    for (const TAuftragPreisFelder &felder : m_order->PreisFelder())
        if (felder.ProduktLinie) {
            found = &AsBild(felder.Line)->ProduktLinie();
            break;
        }
    const QString before = m_order->ProduktLinie().Id;
    if (before.isEmpty() && found)
        m_order->SetProduktLinie(*found);
    else if (!before.isEmpty() && !found)
        m_order->SetProduktLinie(TProduktLinie::EmptyInstance());
    return m_order->ProduktLinie().Id != before;
}

// Prices the order again and refreshes the tiles affected. Pricing comes before the test for the
// strip, so the prices are right even when no strip is connected.
void TFraAuftragWarenkorbController::Reprice()
{
    if (!m_order)
        return;
    ++m_repricings;
    // The checker remembers what it priced: a change of a few lines (a quantity
    // in the cart) prices only their articles again.
    if (!m_pruefer)
        m_pruefer = std::make_unique<TAuftragPreisPruefer>();
    m_pruefer->Recheck(*m_order);
    if (!m_strip)
        return;
    // The check adds and removes no line and names the lines whose promotion
    // mark it changed.
    std::unordered_set<const TAuftragPositionBild *> changed;
    // The checker names the changed lines by their index in PreisFelder, so the indices must be
    // used before the order gains or loses a line.
    for (const std::uint32_t i : m_pruefer->MarkenGeaendert())
        if (const TAuftragPositionBild *line = AsBild(m_order->PreisFelder()[i].Line))
            changed.insert(line);
    // Tiles show base prices: only a changed promotion mark needs a refresh.
    if (changed.empty())
        return;
    for (TFraAuftragPosition *tile : StripTiles(m_strip))
        if (tile->Line() && changed.count(tile->Line()))
            tile->Refresh();
}

// Sets the buttons from the selection and the strip's content, then tells the listeners.
// BeginUpdate and EndUpdate bracket all of it and have to stay paired, so no return may be added
// in between.
void TFraAuftragWarenkorbController::UpdateButtons()
{
    if (!m_strip)
        return;
    TSkinGuiPaintbox *box = m_page->PaintBox();
    if (box)
        box->BeginUpdate();
    const QList<TFraAuftragPosition *> chosen = SelectedStripTiles(m_strip);
    const bool selected = !chosen.isEmpty();
    // Only a tile of a picture line opens in the editor: not a disc order's, nor
    // a design product's (its pages are the plug-in's, the editor has nothing to change).
    const bool editable = std::any_of(chosen.begin(), chosen.end(), [](const TFraAuftragPosition *tile) {
        return tile->Line() && !tile->Line()->SystemPosition;
    });
    const bool tiles = m_strip->ItemCount() > 0;
    if (m_btnDelete)
        m_btnDelete->SetEnabled(selected);
    if (m_btnEdit)
        m_btnEdit->SetEnabled(editable);
    if (m_btnDeleteAll)
        m_btnDeleteAll->SetEnabled(tiles);
    // NextAlwaysEnabled lets the customer go on even with an empty strip.
    if (m_btnNext)
        m_btnNext->SetEnabled(tiles || NextAlwaysEnabled);
    // The editing panel's edit button follows the selection too.
    if (OnUpdateControls)
        OnUpdateControls();
    if (OnOrderEdited)
        OnOrderEdited();
    if (box)
        box->EndUpdate();
}

// The order matters: prices are computed from the lines that remain, and the buttons and listeners
// come last, when lines, tiles and prices agree again.
void TFraAuftragWarenkorbController::btnDeleteClick()
{
    DeleteSelectedPositions();
    Reprice();
    UpdateButtons();
}

// Asks, selects every tile and then takes the same path as the delete button, so files, marks and
// prices are treated alike. A "No" ends the action before the page's own handler. With an empty
// strip there is no question, but that handler still runs.
void TFraAuftragWarenkorbController::btnDeleteAllClick()
{
    if (m_strip && m_strip->ItemCount() > 0) {
        if (MessageDlg(QStringLiteral("Wollen Sie den Inhalt des Warenkorbs wirklich entfernen?"),
                       TMsgDlgType::Confirmation, mbYes | mbNo)
            != mrYes)
            return;
        for (int i = 0; i < m_strip->ItemCount(); ++i)
            m_strip->SetItemSelected(i, true);
        btnDeleteClick();
    }
    if (m_chainedDeleteAll)
        m_chainedDeleteAll(m_btnDeleteAll);
}

void TFraAuftragWarenkorbController::StripKeyDown(int &key)
{
    if (key == Qt::Key_Delete) {
        DeleteSelectedPositions();
        UpdateButtons();
    }
}

// Builds a name from base, suffix, marker and extension that is not yet taken in the folder.
// "12-IMG.jpg" becomes "12-IMG - Ausschnitt.jpg", or with effects "12-IMG - Ausschnitt NC.jpg"; if
// the former is taken, "12-IMG - Ausschnitt (1) .jpg" is tried next. freeName counts as free even
// if it exists, so the caller can replace its own file.
QString TFraAuftragWarenkorbController::MakeUniqueFileName(const QString &fileName, const QString &suffix, bool effects,
                                                           const QString &folder, const QString &freeName)
{
    // The marker sticks: a picture once saved with effects keeps it in later edits, even when
    // those add none.
    const QString marker = (effects || fileName.contains(QLatin1String(" NC"))) ? QStringLiteral(" NC") : QString();
    const QFileInfo info(fileName);
    const QString ext = info.suffix().isEmpty() ? QString() : u'.' + info.suffix();
    QString base = fileName.left(fileName.size() - ext.size());
    // Cutting at an earlier suffix keeps it from being appended twice: "12-IMG - Ausschnitt (1)
    // .jpg" goes back to "12-IMG". An empty suffix would be found at position 0 and leave no base
    // at all, hence the test.
    const int at = static_cast<int>(base.indexOf(suffix));
    if (!suffix.isEmpty() && at >= 0)
        base = base.left(at);
    const QDir dir(folder);
    QString candidate = base + suffix + marker + ext;
    const auto taken = [&](const QString &name) { return name != freeName && dir.exists(name); };
    for (int n = 1; taken(candidate); ++n)
        candidate = base + suffix + QStringLiteral(" (%1) ").arg(n) + marker + ext;
    return candidate;
}

} // namespace pelvaro
