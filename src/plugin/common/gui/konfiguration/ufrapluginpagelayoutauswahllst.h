#pragma once

// The design step's list of template page layouts (of the chosen style): a
// tap selects, a double tap or a drag onto the page applies, the menu applies
// to the current page, to every following page, or repeats the last choice.
// Also the next/previous layout search over the layouts shown.

#include "plugin/common/gui/konfiguration/ufrapluginpagelayoutauswahllstbase.h"
#include "plugin/common/gui/layouteditor/upagesofinterest.h"
#include "plugin/common/gui/konfiguration/upluginpagelayouttemplateiterator.h"

#include <memory>
#include <vector>

namespace pelvaro {

class TPluginProjektPageLayout;

class TFraPluginPageLayoutAuswahlLst : public TFraPluginPageLayoutAuswahlLstBase
{
    Q_OBJECT
public:
    static constexpr int ThumbSize = 120;

    explicit TFraPluginPageLayoutAuswahlLst(QWidget *parent = nullptr);
    QString ClassName() const override { return QStringLiteral("TFraPluginPageLayoutAuswahlLst"); }

    // Rebuilds the tiles from the layouts (in their order) that OnFilter accepts.
    void Fill(const std::vector<std::unique_ptr<TPluginProjektPageLayout>> &layouts);
    void Fill(const QList<const TPluginProjektPageLayout *> &layouts);
    bool SelectFirst();
    // Selects the tiles of that id (case matters); none and selectFirst: the first.
    bool SelectLayout(const QString &layoutId, bool selectFirst);
    // The tile's copy of the first selected layout; nullptr when none.
    TPluginProjektPageLayout *GetSelectedLayout() const;
    // The layout of the last tile with that id; nullptr when none.
    TPluginProjektPageLayout *FindLayout(const QString &layoutId) const;
    // OnCheck, then OnApply with the empty side set and flags 7.
    void Apply(TPagesOfInterest pages);
    void ApplySelected() { Apply(TPagesOfInterest::poiAutomatic); }
    // direction 0 next, 1 previous: the neighbour of the page's layout is
    // selected and applied to the current page; none: a message.
    void ApplyNeighbour(int direction, const TPluginProjektPageLayout &page,
                        TPluginProjektPageLayoutSideType activeSide);

    QAction *mnuPopupSelect = nullptr;
    QAction *mnuPopupSelectRemainingPages = nullptr;
    QAction *mnuPopupSelectRecentlyUsed = nullptr;

    std::function<void(const TPluginProjektPageLayout &, bool &accept)> OnFilter;
    std::function<void(const TPluginProjektPageLayout &)> OnCheck;
    std::function<void(const TPluginProjektPageLayout &, const TPluginProjektPageLayoutSideTypes &,
                       TPagesOfInterest, int flags)>
        OnApply;

protected:
    void UpdatePopupEntries() override;
    void TileDblClick(TFraImagePreview *tile) override;
};

} // namespace pelvaro
