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
        for (int i = 0; i < strip->PositionCount(); ++i) {
            const auto *tile = qobject_cast<TFraAuftragPosition *>(strip->Position(i));
            if (tile && tile->Line() && !tile->Thumbnail().isNull() && !visit(*tile))
                return;
        }
    }
}

} // namespace

void TFraAuftragWarenkorbGlobalImageCache::AddStrip(TImageListView *strip)
{
    m_strips.emplace_back(strip);
}

QImage TFraAuftragWarenkorbGlobalImageCache::FindThumbnail(const TAuftragPositionBild *line) const
{
    QImage found;
    ForEachThumbnailTile(m_strips, [&](const TFraAuftragPosition &tile) {
        if (tile.Line() != line)
            return true;
        found = tile.Thumbnail();
        return false;
    });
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
