#pragma once

// The model/view peer of the station's tile strips: a list in icon mode with
// the tiles' picture size, one grid cell per tile, laid out anew when resized.

#include <QListView>
#include <QSize>

namespace pelvaro::bench {

inline void SetUpTilePeer(QListView &view, QSize grid, QSize screen)
{
    view.setViewMode(QListView::IconMode);
    view.setIconSize(QSize(90, 90));
    view.setGridSize(grid);
    view.setUniformItemSizes(true);
    view.setResizeMode(QListView::Adjust);
    view.resize(screen);
}

} // namespace pelvaro::bench
