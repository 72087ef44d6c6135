#pragma once

// A stand-in for the design step's editing side: a workspace of pages, the
// page shown with its active side, and a journal of every change asked.

#include "plugin/common/gui/konfiguration/ulayoutauswahleditor.h"
#include "plugin/common/gui/layouteditor/ulayouteditoraction.h"
#include "plugin/common/model/upluginprojektpagelayout.h"

#include <QStringList>
#include <vector>

namespace pelvaro::test {

class FakeLayoutAuswahlEditor : public ILayoutAuswahlEditor
{
public:
    // count pages made by make(index); page index shown.
    void SetPages(std::vector<std::unique_ptr<TPluginProjektPageLayout>> pages, int shown);

    void SaveToLayout() override { journal << "save"; }
    TPluginProjektPageLayout *GetShownPageLayout() const override;
    TPluginProjektPageLayoutSideType GetActiveSide() const override { return activeSide; }
    void SetActiveSide(TPluginProjektPageLayoutSideType side) override { activeSide = side; }
    void LoadShownPage() override { journal << "load page"; }
    void Repaint() override { ++repaints; }
    TPluginProjektPageLayoutImageArea *GetSelectedImageArea() const override { return selectedArea; }
    void SelectModelArea(TPluginProjektPageLayoutImageArea *area) override { selectedArea = area; }
    TPluginProjektPageLayoutAreaBorder GetShownBorder(const TPluginProjektPageLayoutImageArea *area) const override;
    void SetShownBorder(const TPluginProjektPageLayoutImageArea *area,
                        const TPluginProjektPageLayoutAreaBorder &border) override;
    std::unique_ptr<TLayoutEditorActionExternal> CreatePageUndo(int kind, std::function<void()> onUndone) override;
    void AddUndoAction(std::unique_ptr<TLayoutEditorActionExternal> action) override;
    int GetCurrentPageIndex() const override { return current; }
    int GetPageCount() const override { return static_cast<int>(pages.size()); }
    bool IsProjectEmpty() const override { return projectEmpty; }
    void ShowPage(int index) override
    {
        current = index;
        journal << QStringLiteral("show %1").arg(index);
    }
    void ChangeLayout(const TPluginProjektPageLayout &templateLayout, const TPluginProjektPageLayoutSideTypes &sides,
                      TPluginProjektPageLayoutSideType activeSide, TPagesOfInterest pages, bool keepContent,
                      const TLayoutAuswahlProgress &progress) override;
    void UpdateEditorThumbnails(int fromIndex) override { journal << QStringLiteral("thumbs %1").arg(fromIndex); }
    void InsertUserTemplate(const TPluginProjektUserTemplate &userTemplate, bool toFollowingPages,
                            const TLayoutAuswahlProgress &progress) override;
    int ApplyTemplateBackground(const TPluginProjektPageLayout &templateLayout,
                                const TPluginProjektPageLayoutBackground &background,
                                TPluginProjektPageLayoutSideType side, int mode) override;
    int ApplyImageBorder(TPluginProjektPageLayoutImageArea *area, TPluginProjektPageLayoutSideType side,
                         const QString &borderId, const QString &parameterValue, TColor colour,
                         TBorderTarget target) override;

    std::vector<std::unique_ptr<TPluginProjektPageLayout>> pages;
    int current = 0;
    TPluginProjektPageLayoutSideType activeSide = TPluginProjektPageLayoutSideType::stSingle;
    bool projectEmpty = false;
    TPluginProjektPageLayoutImageArea *selectedArea = nullptr;
    QStringList journal;
    int repaints = 0;
    // What the background and border controllers report as done (-1: what was asked).
    int backgroundLastMode = -1;
    bool backgroundRefused = false; // the customer answers "Nein" to replacing his own background
    int borderLastTarget = -1;
    // A message the next ChangeLayout fails with.
    QString failChange;
    // Called with every progress report of a change.
    std::function<void(int done, int total)> onProgress;
    std::vector<std::pair<const TPluginProjektPageLayoutImageArea *, TPluginProjektPageLayoutAreaBorder>> shownBorders;
};

} // namespace pelvaro::test
