#pragma once

// Finds a thumbnail that another page's strip already drew for the same line,
// so a line that moves from the order screen to the cart is not decoded again.
// The main window owns the cache; the strips register themselves.

#include "ufraauftragposition.h"

#include <QHash>
#include <QImage>
#include <QPointer>
#include <vector>

namespace pelvaro {

class TAuftragPositionBild;
class TImageListView;

class TFraAuftragWarenkorbGlobalImageCache
{
public:
    void AddStrip(TImageListView *strip);
    // The thumbnail of a tile showing this very line; the last registered strip
    // wins; a null image when none does. Looked up through the tiles the
    // controllers made (Remember), so it costs the same however long the strips.
    QImage FindThumbnail(const TAuftragPositionBild *line) const;
    // A controller made a tile for the line.
    void Remember(const TAuftragPositionBild *line, TFraAuftragPosition *tile);
    // Every line's thumbnail as FindThumbnail finds it, for looking many up.
    using TIndex = QHash<const TAuftragPositionBild *, QImage>;
    TIndex Index() const;

private:
    std::vector<QPointer<TImageListView>> m_strips;
    // Tiles by the line they were made for; a tile that went, or shows another
    // line now, is passed over.
    mutable QMultiHash<const TAuftragPositionBild *, TTilePointer> m_tiles;
    int m_insertsSinceSweep = 0;
};

} // namespace pelvaro
