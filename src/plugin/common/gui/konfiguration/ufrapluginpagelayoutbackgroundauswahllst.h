#pragma once

// The design step's list of the backgrounds that the template layout of the
// side shown offers, plus (when the template has its picture) the entry that
// opens the customer's own background. The tiles are rebuilt only when the
// pictures to show change.

#include "plugin/common/gui/konfiguration/ufrapluginpagelayoutauswahllstbase.h"
#include "plugin/common/gui/layouteditor/upagesofinterest.h"

#include <QStringList>
#include <memory>

namespace pelvaro {

class TPluginProjektPageLayout;
class TPluginProjektPageLayoutBackground;

class TFraPluginPageLayoutBackgroundAuswahlLst : public TFraPluginPageLayoutAuswahlLstBase
{
    Q_OBJECT
public:
    static constexpr int ThumbSize = 120;
    // The id of the entry that stands for the customer's own background.
    static const QString CustomBackgroundId;

    explicit TFraPluginPageLayoutBackgroundAuswahlLst(QWidget *parent = nullptr);
    ~TFraPluginPageLayoutBackgroundAuswahlLst() override;
    QString ClassName() const override { return QStringLiteral("TFraPluginPageLayoutBackgroundAuswahlLst"); }

    // Shows the backgrounds of the template layout. Failures are reported
    // ("Fehler beim Laden der Hintergründe.") and leave the list as far as it got.
    void Fill(const TPluginProjektPageLayout &templateLayout);
    // A template background goes to OnApply, the custom entry to OnCustom.
    void Select(const TPluginProjektPageLayoutBackground &background, bool toFollowingPages);
    void Apply(TPagesOfInterest pages);
    void ApplySelected() { Apply(TPagesOfInterest::poiCurrentPage); }
    // The tile's copy of the first selected background; nullptr when none.
    TPluginProjektPageLayoutBackground *GetSelectedBackground() const;
    // The template layout the tiles belong to; nullptr before the first fill.
    const TPluginProjektPageLayout *ShownLayout() const { return m_layout.get(); }
    const QStringList &ShownPreviewNames() const { return m_previewNames; }

    QAction *mnuPopupSelect = nullptr;
    QAction *mnuPopupSelectRemainingPages = nullptr;
    QAction *mnuPopupSelectRecentlyUsed = nullptr;

    std::function<void(const TPluginProjektPageLayout &, const TPluginProjektPageLayoutBackground &,
                       bool toFollowingPages)>
        OnApply;
    std::function<void(bool toFollowingPages)> OnCustom;

protected:
    void UpdatePopupEntries() override;
    void TileDblClick(TFraImagePreview *tile) override;

private:
    void Rebuild(const QStringList &previewNames);

    QStringList m_previewNames;
    std::unique_ptr<TPluginProjektPageLayout> m_layout;
    std::unique_ptr<TPluginProjektPageLayoutBackground> m_custom;
};

} // namespace pelvaro
