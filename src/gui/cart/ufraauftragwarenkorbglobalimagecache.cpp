#include "ufraauftragwarenkorbglobalimagecache.h"

#include "ufraauftragposition.h"

#include "gui/skin/uimagelistview.h"

namespace pelvaro {

void TFraAuftragWarenkorbGlobalImageCache::AddStrip(TImageListView *strip)
{
    m_strips.emplace_back(strip);
}

QImage TFraAuftragWarenkorbGlobalImageCache::FindThumbnail(const TAuftragPositionBild *line) const
{
    for (auto it = m_strips.rbegin(); it != m_strips.rend(); ++it) {
        const TImageListView *strip = *it;
        if (!strip)
            continue;
        for (int i = 0; i < strip->PositionCount(); ++i) {
            const auto *tile = qobject_cast<TFraAuftragPosition *>(strip->Position(i));
            if (tile && tile->Line() == line && !tile->Thumbnail().isNull())
                return tile->Thumbnail();
        }
    }
    return {};
}

TFraAuftragWarenkorbGlobalImageCache::TIndex TFraAuftragWarenkorbGlobalImageCache::Index() const
{
    TIndex index;
    for (auto it = m_strips.rbegin(); it != m_strips.rend(); ++it) {
        const TImageListView *strip = *it;
        if (!strip)
            continue;
        for (int i = 0; i < strip->PositionCount(); ++i) {
            const auto *tile = qobject_cast<TFraAuftragPosition *>(strip->Position(i));
            if (tile && tile->Line() && !tile->Thumbnail().isNull() && !index.contains(tile->Line()))
                index.insert(tile->Line(), tile->Thumbnail());
        }
    }
    return index;
}

} // namespace pelvaro
