#include "ufraauftragwarenkorbglobalimagecache.h"

#include "ufraauftragposition.h"

#include "gui/skin/uimagelistview.h"

namespace pelvaro {

namespace {

// Visits the tiles with a thumbnail, the last strip added first, until visit
// returns false.
template <typename Visit>
void ForEachThumbnailTile(const std::vector<QPointer<TImageListView>> &strips, Visit visit)
{
    for (auto it = strips.rbegin(); it != strips.rend(); ++it) {
        const TImageListView *strip = *it;
        if (!strip)
            continue;
        for (const TFraAuftragPosition *tile : StripTiles(strip))
            if (tile->Line() && !tile->Thumbnail().isNull() && !visit(*tile))
                return;
    }
}

} // namespace

void TFraAuftragWarenkorbGlobalImageCache::AddStrip(TImageListView *strip)
{
    m_strips.emplace_back(strip);
    // The tiles it holds already; later ones are remembered as they are made.
    for (TFraAuftragPosition *tile : StripTiles(strip))
        Remember(tile->Line(), tile);
}

void TFraAuftragWarenkorbGlobalImageCache::Remember(const TAuftragPositionBild *line, TFraAuftragPosition *tile)
{
    if (!line || !tile)
        return;
    // Tiles of earlier orders go now and then (amortised over the inserts).
    if (++m_insertsSinceSweep >= 1024) {
        m_insertsSinceSweep = 0;
        for (auto it = m_tiles.begin(); it != m_tiles.end();)
            it = (!it.value() || it.value()->Line() != it.key()) ? m_tiles.erase(it) : std::next(it);
    }
    m_tiles.insert(line, tile->Pointer());
}

QImage TFraAuftragWarenkorbGlobalImageCache::FindThumbnail(const TAuftragPositionBild *line) const
{
    // The tiles made for this line, in the strips' order: the last registered
    // strip that shows the line with a thumbnail wins.
    QImage found;
    int foundRank = -1;
    for (auto it = m_tiles.find(line); it != m_tiles.end() && it.key() == line;) {
        const TFraAuftragPosition *tile = it.value();
        if (!tile || tile->Line() != line) {
            it = m_tiles.erase(it);
            continue;
        }
        if (!tile->Thumbnail().isNull()) {
            for (int rank = int(m_strips.size()) - 1; rank > foundRank; --rank) {
                const TImageListView *strip = m_strips[std::size_t(rank)];
                if (strip && tile->Strip() == strip) {
                    found = tile->Thumbnail();
                    foundRank = rank;
                    break;
                }
            }
        }
        ++it;
    }
    return found;
}

TFraAuftragWarenkorbGlobalImageCache::TIndex TFraAuftragWarenkorbGlobalImageCache::Index() const
{
    TIndex index;
    ForEachThumbnailTile(m_strips, [&](const TFraAuftragPosition &tile) {
        if (!index.contains(tile.Line()))
            index.insert(tile.Line(), tile.Thumbnail());
        return true;
    });
    return index;
}

} // namespace pelvaro
