// Deleting lines from the strip under AddressSanitizer: a plug-in product's
// line with sub-lines of sub-lines, a line that names itself as its parent and
// a child of it. Removing a line frees it, so a delete that walks on through
// lines it already removed ends the process with a report.
#include "gui/cart/striptaps.h"
#include "gui/cart/cartstriprig.h"

#include "business/order/uauftrag.h"
#include "business/order/uauftragpositionbild.h"
#include "gui/cart/ufraauftragposition.h"
#include "gui/cart/ufraauftragwarenkorbcontroller.h"
#include "gui/skin/uimagelistview.h"
#include "gui/ufraauftragtask.h"

#include <QDir>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

namespace tst_cartdelete {

using namespace pelvaro;
using namespace pelvaro::test;

namespace {

struct Line
{
    int positionId;
    int parentId;
};

struct Case
{
    const char *name;
    std::vector<Line> lines; // the first one is the tile's line
    std::vector<Line> kept;  // lines that must stay
};

void PrintTo(const Case &c, std::ostream *os)
{
    *os << c.name;
}

class CartDelete : public ::testing::TestWithParam<Case>, protected CartStripRig
{
protected:
    void SetUp() override { BuildStrip(QSize(16, 12), Qt::darkBlue, false); }

    TAuftragPositionBild *add(const Line &l)
    {
        return AddLine(QStringLiteral("110"), 1, l.positionId, l.parentId, TAuftragPositionBild::CopyCreated);
    }
};

TEST_P(CartDelete, TheTilesLineGoesWithEverySubLineOnce)
{
    const Case &c = GetParam();
    TAuftragPositionBild *first = add(c.lines.front());
    for (std::size_t i = 1; i < c.lines.size(); ++i)
        add(c.lines[i]);
    for (const Line &l : c.kept)
        add(l);
    // The tile of the first line, chosen and deleted as the customer does it.
    m_controller->AddPreviewPosition(first);
    TapStripTile(m_strip, 0);
    m_controller->btnDeleteClick();

    std::vector<std::pair<int, int>> left;
    for (const TAuftragPositionBild *line : m_order.GetBildPositionen())
        left.emplace_back(line->PositionId, line->ParentId);
    std::vector<std::pair<int, int>> expected;
    for (const Line &l : c.kept)
        expected.emplace_back(l.positionId, l.parentId);
    EXPECT_EQ(left, expected);
    EXPECT_EQ(m_strip->ItemCount(), 0);
    // Only the files of the lines that went are gone.
    EXPECT_EQ(QDir(m_dir.path()).entryList({QStringLiteral("*-bild.jpg")}, QDir::Files).size(),
              qsizetype(c.kept.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Lines, CartDelete,
    ::testing::Values(
        // A product, its pages, and a page of a page that stands behind its parent's siblings.
        Case{"SubLinesOfSubLines", {{7, 0}, {100, 7}, {101, 7}, {200, 100}, {102, 7}, {300, 200}}, {{8, 0}}},
        // A line that is its own parent.
        Case{"OwnParent", {{9, 9}}, {{10, 0}}},
        // A line that is its own parent, and a child of it.
        Case{"OwnParentWithAChild", {{9, 9}, {11, 9}, {12, 11}}, {{13, 0}}},
        // Two lines naming each other as parent.
        Case{"ParentsOfEachOther", {{31, 32}, {32, 31}}, {}}),
    [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

} // namespace

}  // namespace tst_cartdelete
