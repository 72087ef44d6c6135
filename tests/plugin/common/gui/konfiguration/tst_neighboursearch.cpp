// Which template layouts fit a page, and which one "next layout" and
// "previous layout" choose.

#include "choicessupport.h"

#include "plugin/common/gui/konfiguration/upluginpagelayouttemplateiterator.h"

#include <gtest/gtest.h>

namespace pelvaro::test {

namespace {
using NeighbourST = TPluginProjektPageLayoutSideType;
using NeighbourSM = TPluginProjektPageLayoutSideMode;
} // namespace

TEST(ChoiceCompatibility, PicturesMustMatchAndFilledTextsFit)
{
    struct Case
    {
        const char *what;
        ChoicesAreaCounts candidate;
        ChoicesAreaCounts page;
        bool compatible;
    };
    const Case cases[] = {
        {"same pictures, no texts", {3, 0, 0, 0}, {3, 0, 0, 0}, true},
        {"filled or empty pictures count alike", {3, 0, 0, 0}, {3, 2, 0, 0}, true},
        {"one picture more", {4, 0, 0, 0}, {3, 0, 0, 0}, false},
        {"one picture less", {2, 0, 0, 0}, {3, 3, 0, 0}, false},
        {"two filled texts need two text areas", {3, 0, 2, 0}, {3, 3, 2, 2}, true},
        {"two filled texts, one text area", {3, 0, 1, 0}, {3, 3, 2, 2}, false},
        {"empty texts of the page do not count", {3, 0, 0, 0}, {3, 0, 4, 0}, true},
        {"more text areas than filled texts", {3, 0, 5, 0}, {3, 0, 1, 1}, true},
        {"backgrounds of either count as nothing", {2, 0, 0, 0, 1}, {2, 0, 0, 0, 3}, true},
        {"first-page areas count as nothing", {2, 0, 0, 0, 0, 2}, {2, 0, 0, 0}, true},
    };
    for (const Case &c : cases) {
        const auto candidate = ChoicesTemplate("C", c.candidate);
        const auto page = ChoicesPage("P", c.page);
        EXPECT_EQ(TPluginPageLayoutTemplateIterator::IsCompatible(*candidate, *page, NeighbourSM::smSingle,
                                                                  {NeighbourST::stSingle}, NeighbourST::stSingle),
                  c.compatible)
            << c.what;
    }
}

TEST(ChoiceCompatibility, SpreadLayoutsNeedBothSidesEditable)
{
    struct Case
    {
        const char *what;
        bool candidateDouble;
        bool leftEnabled;
        bool rightEnabled;
        NeighbourST activeSide;
        bool compatible;
    };
    // The spread's left side has 1 picture, its right side 2; the candidates
    // have 3 (spread layouts count both sides) or 2 (a one-page layout on the
    // right side).
    const Case cases[] = {
        {"spread on an editable spread", true, true, true, NeighbourST::stRight, true},
        {"spread, left side locked", true, false, true, NeighbourST::stRight, false},
        {"spread, right side locked", true, true, false, NeighbourST::stLeft, false},
        {"page layout on the right side", false, true, true, NeighbourST::stRight, true},
        {"page layout on the left side", false, true, true, NeighbourST::stLeft, false},
        {"page layout beside a locked side", false, false, true, NeighbourST::stRight, true},
    };
    for (const Case &c : cases) {
        const auto candidate = ChoicesTemplate("C", {c.candidateDouble ? 3 : 2, 0, 0, 0}, c.candidateDouble);
        const auto page = ChoicesSpread("P", {1, 0, 0, 0}, {2, 0, 0, 0}, c.leftEnabled, c.rightEnabled);
        EXPECT_EQ(TPluginPageLayoutTemplateIterator::IsCompatible(*candidate, *page, candidate->GetSided(),
                                                                  {NeighbourST::stSingle}, c.activeSide),
                  c.compatible)
            << c.what;
    }
    // A spread layout never fits a single page.
    const auto spread = ChoicesTemplate("S", {1, 0, 0, 0}, true);
    const auto single = ChoicesPage("P", {1, 0, 0, 0});
    EXPECT_FALSE(TPluginPageLayoutTemplateIterator::IsCompatible(*spread, *single, NeighbourSM::smDouble,
                                                                 {NeighbourST::stSingle}, NeighbourST::stSingle));
}

TEST(ChoiceNeighbours, NextAndPreviousWrapAndSkipMisfits)
{
    // Pictures per layout: A 2, B 3, C 2, D 1, E 2; the page has 2 pictures.
    std::vector<std::unique_ptr<TPluginProjektPageLayout>> owned;
    QList<TPluginProjektPageLayout *> layouts;
    for (const auto &[id, pictures] : std::vector<std::pair<QString, int>>{{"A", 2}, {"B", 3}, {"C", 2}, {"D", 1}, {"E", 2}}) {
        owned.push_back(ChoicesTemplate(id, {pictures, 0, 0, 0}));
        layouts.append(owned.back().get());
    }
    struct Case
    {
        const char *pageLayout;
        int direction;
        const char *expected; // "" none
    };
    const Case cases[] = {
        {"A", 0, "C"}, {"C", 0, "E"}, {"E", 0, "A"}, // wraps round the end
        {"A", 1, "E"}, {"C", 1, "A"}, {"E", 1, "C"}, // and round the start
        // A page whose layout is not listed starts at the first that fits.
        {"X", 0, "C"}, {"X", 1, "E"},
    };
    for (const Case &c : cases) {
        const auto page = ChoicesPage(QString::fromLatin1(c.pageLayout), {2, 1, 0, 0});
        TPluginProjektPageLayout *found =
            TPluginPageLayoutTemplateIterator::FindNeighbour(*page, NeighbourST::stSingle, layouts, c.direction);
        EXPECT_EQ(found ? found->Id : QString(), QString::fromLatin1(c.expected))
            << c.pageLayout << " direction " << c.direction;
    }
    // The list given is left in its order.
    EXPECT_EQ(layouts.front()->Id, "A");

    // Only the page's own layout fits: no neighbour, never the layout it has.
    const auto lonely = ChoicesPage("D", {1, 0, 0, 0});
    EXPECT_EQ(TPluginPageLayoutTemplateIterator::FindNeighbour(*lonely, NeighbourST::stSingle, layouts, 0), nullptr);
    // Nothing fits at all: no current layout, no neighbour.
    const auto misfit = ChoicesPage("Z", {7, 0, 0, 0});
    EXPECT_EQ(TPluginPageLayoutTemplateIterator::FindCurrent(*misfit, NeighbourST::stSingle, layouts), nullptr);
    EXPECT_EQ(TPluginPageLayoutTemplateIterator::FindNeighbour(*misfit, NeighbourST::stSingle, layouts, 1), nullptr);
}

TEST(ChoiceNeighbours, CurrentIsTheLastOfItsIdOnTheActiveSide)
{
    auto first = ChoicesTemplate("A", {1, 0, 0, 0});
    auto second = ChoicesTemplate("A", {1, 0, 0, 0});
    auto other = ChoicesTemplate("R", {2, 0, 0, 0});
    const QList<TPluginProjektPageLayout *> layouts{first.get(), other.get(), second.get()};
    const auto spread = ChoicesSpread("A", {1, 0, 0, 0}, {2, 0, 0, 0});
    spread->GetSide(NeighbourST::stRight)->LayoutId = "R";
    EXPECT_EQ(TPluginPageLayoutTemplateIterator::FindCurrent(*spread, NeighbourST::stLeft, layouts), second.get());
    EXPECT_EQ(TPluginPageLayoutTemplateIterator::FindCurrent(*spread, NeighbourST::stRight, layouts), other.get());
}

} // namespace pelvaro::test
