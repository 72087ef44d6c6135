#pragma once

// What the host's pages (TFraAuftragTask) and the plug-ins' wizard steps
// (TFraPluginTask) share as skin pages: their look when made, the skin's
// background on their parent when shown, and their teardown.

#include <algorithm>
#include <vector>

class QWidget;

namespace pelvaro {

class TSkinController;
class TSkinGuiPaintbox;

namespace SkinPage {

// The page's own lists, edits and boxes in the skin's look, their text in the
// body size unless the layout gives a control its own font; the page opaque
// (its paint box draws it whole) and hidden until shown.
void PrepareLook(QWidget *page);

// The paint box that draws the page's skin ("pbxSkinGui"), over the whole
// page and under its widgets.
TSkinGuiPaintbox *CreatePaintBox(QWidget *page);

// The skin's background colour on the page's parent (none: nothing).
void ShowBackground(QWidget *page, const TSkinController &skin);

// A page going: no dispatcher that outlives it reaches it any more (each one's
// list of pages, named by member, loses it), and its skin is cleared.
template <class TDispatcher, class TPage>
void TearDown(TPage *page, const std::vector<TDispatcher *> &dispatchers, std::vector<TPage *> TDispatcher::*pages,
              TSkinController *skin);

void ClearSkin(TSkinController *skin);

template <class TDispatcher, class TPage>
void TearDown(TPage *page, const std::vector<TDispatcher *> &dispatchers, std::vector<TPage *> TDispatcher::*pages,
              TSkinController *skin)
{
    const std::vector<TDispatcher *> copy = dispatchers;
    for (TDispatcher *d : copy) {
        std::vector<TPage *> &list = d->*pages;
        list.erase(std::remove(list.begin(), list.end(), page), list.end());
    }
    ClearSkin(skin);
}

} // namespace SkinPage

} // namespace pelvaro
