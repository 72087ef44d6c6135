/*
 * Rebuilds a project page from a template layout, in place. Execute notes the old backgrounds,
 * gives the page the template's identity and side settings, moves the old areas of the chosen
 * sides into member lists, and adds copies of the template's areas. RestoreSide then reads those
 * lists and the noted background ids to bring back what the mode keeps. The order matters: the old
 * state has to be saved before it is overwritten, and content can only be carried over once the
 * new areas exist.
 */
#include "plugin/common/projekt/upluginprojektpagelayoutapplycontroller.h"

#include "plugin/common/model/upluginprojektdefinition.h"
#include "plugin/common/model/upluginprojektpagelayout.h"
#include "plugin/common/projekt/upluginprojektpagelayoutcontentcopier.h"

namespace pelvaro {

namespace {

using ST = TPluginProjektPageLayoutSideType;
using SideMode = TPluginProjektPageLayoutSideMode;

bool ApplyIsDoublePage(const TPluginProjektPageLayout &layout)
{
    return layout.GetSided() == SideMode::smDouble;
}

// Decides whether a template area is used for this page. Areas marked for exactly this
// disabledSide value are taken; the poiAny ones serve only as a fallback when the template has
// none so marked. If a template holds an area marked 1, the first page (disabledSide 1) takes that
// one and leaves the poiAny areas out.
bool ApplyTakes(const TPluginProjektPageLayoutArea &area, int disabledSide, bool templateHasDisabledSideAreas)
{
    const int poi = static_cast<int>(area.PageOfInterest);
    if (poi == disabledSide)
        return true;
    return area.PageOfInterest == TPageOfInterest::poiAny && !templateHasDisabledSideAreas;
}

} // namespace

TPluginProjektPageLayoutApplyController::TPluginProjektPageLayoutApplyController() = default;
TPluginProjektPageLayoutApplyController::~TPluginProjektPageLayoutApplyController() = default;

int TPluginProjektPageLayoutApplyController::GetDisabledSide(int index, int count)
{
    // In a project of 5 pages, index 0 gives 1, index 4 gives 2 and 1 to 3 give 0. The first page
    // is tested first, which settles the case where index 0 is also count - 1.
    if (index == 0)
        return 1;
    if (index == count - 1)
        return 2;
    return 0;
}

void TPluginProjektPageLayoutApplyController::Execute(const TPluginProjektPageLayout &templateLayout,
                                                      const TPluginProjektDefinition &definition,
                                                      TPluginProjektApplyMode mode, TPluginProjektPageLayout &target,
                                                      TPluginProjektSideSet sides, int disabledSide)
{
    // 1. A spread is never half replaced.
    if (ApplyIsDoublePage(templateLayout) && sides.size() == 1 && !sides.count(ST::stSingle))
        sides = {ST::stLeft, ST::stRight};

    // 2. The backgrounds the page had.
    const bool wasDouble = ApplyIsDoublePage(target);
    // Has to be read before SetSided, Backgrounds.clear and takeSide change the page; RestoreSide
    // looks these ids up in the template later. The target needs at least one side here.
    m_firstBackgroundId = target.Sides.front()->Background.Id;
    m_rightBackgroundId = wasDouble ? target.GetSide(ST::stRight)->Background.Id : QString();

    // 3. The page becomes the template's.
    target.ViewOrientation = templateLayout.ViewOrientation;
    target.FilenamePageExt = templateLayout.FilenamePageExt;
    // Everything below asks the target for its side mode again, since SetSided may have turned a
    // single page into a spread or the reverse; wasDouble describes only the old page.
    if (!KeepSideMode) {
        target.SetSided(definition.Sided);
        target.PageWidth = definition.Width;
    }
    target.Backgrounds.clear();
    target.StyleId = templateLayout.StyleId;
    target.Id = templateLayout.Id;

    // 4. Its sides.
    const bool isDouble = ApplyIsDoublePage(target);
    // Both sides of a spread take background and user template from the template's first side, so
    // a single-sided template can fill a left and a right side alike.
    const TPluginProjektPageLayoutSide &templateSide = *templateLayout.Sides.front();
    const auto takeSide = [&](TPluginProjektPageLayoutSide &side, bool enabled) {
        side.SetBackground(&templateSide.Background);
        side.Enabled = enabled;
        side.LayoutId = templateLayout.Id;
        side.UserTemplateId = templateSide.UserTemplateId;
        side.RessourcePath = templateLayout.Directory;
    };
    // The first side is the single or the left one, depending on the side mode the page has now.
    const ST first = GetFirstSideType(target.GetSided());
    if (sides.count(first))
        takeSide(*target.GetSide(first), !(isDouble && disabledSide == 1));
    // The right side is disabled only for 2 and the left only for 1, so at most one side of a
    // spread is switched off. AddTemplateAreas reads this Enabled flag, so it must be set before
    // the areas are added.
    if (isDouble && sides.count(ST::stRight))
        takeSide(*target.GetSide(ST::stRight), disabledSide != 2);

    // 5. The page's own areas on those sides come off (kept until the controller goes).
    for (auto it = target.Areas.begin(); it != target.Areas.end();) {
        // Areas of sides that are not being replaced stay on the page in their order.
        if (!sides.count((*it)->OwnerSide)) {
            ++it;
            continue;
        }
        ((*it)->OwnerSide == ST::stRight ? m_removedRight : m_removedFirst).push_back(std::move(*it));
        // The pointer was moved to the member list just before, so erasing drops only the emptied
        // slot and the area lives on for RestoreSide. erase returns the next element, hence no
        // increment.
        it = target.Areas.erase(it);
    }
    // Closes the gaps left by the removal: if the areas with index 1 and 3 of five went, the
    // remaining three become 0, 1 and 2.
    for (std::size_t i = 0; i < target.Areas.size(); ++i)
        target.Areas[i]->ListIndex = static_cast<int>(i);

    // 6. The template's areas.
    AddTemplateAreas(templateLayout, definition, target, sides, disabledSide);

    // 7. What the mode keeps.
    if (mode != TPluginProjektApplyMode::amReplace) {
        // Runs after AddTemplateAreas, because the content copier needs the new areas as its
        // destination.
        if (sides.count(first))
            RestoreSide(templateLayout, mode, target, first, m_firstBackgroundId, m_removedFirst);
        if (isDouble && sides.count(ST::stRight))
            RestoreSide(templateLayout, mode, target, ST::stRight, m_rightBackgroundId, m_removedRight);
    }

    // 8.
    target.EqualizeBgColors();
}

void TPluginProjektPageLayoutApplyController::AddTemplateAreas(const TPluginProjektPageLayout &templateLayout,
                                                               const TPluginProjektDefinition &definition,
                                                               TPluginProjektPageLayout &target,
                                                               const TPluginProjektSideSet &sides, int disabledSide)
{
    // Settled over the whole template before any area is copied, as one marked area anywhere rules
    // out the poiAny ones.
    bool hasDisabledSideAreas = false;
    for (const auto &area : templateLayout.Areas)
        if (static_cast<int>(area->PageOfInterest) == disabledSide)
            hasDisabledSideAreas = true;
    const auto copyOf = [](const TPluginProjektPageLayoutArea &area) {
        std::unique_ptr<TPluginProjektPageLayoutArea> copy = area.Create();
        copy->Assign(area);
        return copy;
    };

    // Areas of a double template are copied with the position and owner side they already have; no
    // offset is added. Execute has widened a lone left or right side to both, so the side set is
    // not consulted here.
    if (ApplyIsDoublePage(templateLayout)) {
        for (const auto &area : templateLayout.Areas)
            if (ApplyTakes(*area, disabledSide, hasDisabledSideAreas))
                target.AddArea(copyOf(*area), true);
        return;
    }

    // A template that overrides the offset replaces the product's offsets as a whole; the two are
    // not mixed.
    const TPluginProjektDefinitionSideOffset &offsets =
        templateLayout.SideOffset.Override ? templateLayout.SideOffset : definition.SideOffset;
    const bool targetDouble = ApplyIsDoublePage(target);
    struct Placement
    {
        ST side;
        int shift;
    };
    std::vector<Placement> placements;
    if (!targetDouble && sides.count(ST::stSingle))
        placements.push_back({ST::stSingle, offsets.EvenX});
    // A disabled side of a spread gets no placement and so receives none of the single template's
    // areas.
    if (targetDouble && sides.count(ST::stLeft) && target.GetSide(ST::stLeft)->Enabled)
        placements.push_back({ST::stLeft, offsets.EvenX});
    // Positions in a spread count from its left edge, so the right side is moved by one page
    // width. With Width 200 and OddX 5, an area at Left 10 ends up at 215.
    if (targetDouble && sides.count(ST::stRight) && target.GetSide(ST::stRight)->Enabled)
        placements.push_back({ST::stRight, offsets.OddX + definition.Width});
    for (const Placement &placement : placements) {
        for (const auto &area : templateLayout.Areas) {
            if (!ApplyTakes(*area, disabledSide, hasDisabledSideAreas))
                continue;
            // A fresh copy per placement, since the same template area may go to both sides with
            // different shifts and owners.
            std::unique_ptr<TPluginProjektPageLayoutArea> copy = copyOf(*area);
            copy->Left += placement.shift;
            copy->OwnerSide = placement.side;
            target.AddArea(std::move(copy), false);
        }
    }
}

void TPluginProjektPageLayoutApplyController::RestoreSide(
    const TPluginProjektPageLayout &templateLayout, TPluginProjektApplyMode mode, TPluginProjektPageLayout &target,
    ST side, const QString &backgroundId, const std::vector<std::unique_ptr<TPluginProjektPageLayoutArea>> &removed)
{
    // The old background is set again only if the template also has it; otherwise the side keeps
    // the template's background given by takeSide.
    if (mode == TPluginProjektApplyMode::amKeepContent)
        if (const TPluginProjektPageLayoutBackground *background = templateLayout.FindBackground(backgroundId))
            target.GetSide(side)->SetBackground(background);
    // Background pictures come back in both modes that reach this method. They are copied, so the
    // removed list stays complete as the source for the content copier.
    for (const auto &area : removed) {
        auto *image = dynamic_cast<const TPluginProjektPageLayoutImageArea *>(area.get());
        if (!image || !image->IsBackground())
            continue;
        auto copy = std::make_unique<TPluginProjektPageLayoutImageArea>();
        copy->Assign(*image);
        target.AddArea(std::move(copy), true);
    }
    if (mode != TPluginProjektApplyMode::amKeepContent)
        return;
    QList<TPluginProjektPageLayoutArea *> sources;
    for (const auto &area : removed)
        sources << area.get();
    // The sources are borrowed pointers into the member lists, which keep owning the areas. The
    // destination is whatever areas the side has by now, including the background pictures just
    // put back.
    TPluginProjektPageLayoutContentCopier::Execute(sources, target.GetAreasOfSides({side}));
}

} // namespace pelvaro
