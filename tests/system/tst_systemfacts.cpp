/*
 * Checks the cursor guards and the facts the system analyzer gathers from the machine the tests
 * run on. The cursor test reads Qt's application-wide override stack through currentOverride(), so
 * it needs that stack empty at the start. The analyzer tests pin the byte conversions with fixed
 * numbers, then call Analyze() once and check mostly the form of the results and their agreement
 * with each other, since sizes and texts differ between machines.
 */
#include "system/platform/uapplicationsystemanalyzer.h"
#include "system/ucursorsetter.h"

#include <QCursor>
#include <QGuiApplication>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace tst_systemfacts {

using namespace pelvaro;

namespace {

Qt::CursorShape currentOverride()
{
    const QCursor *c = QGuiApplication::overrideCursor();
    // A real blank override would read the same as none, so the guards under test use other
    // shapes.
    return c ? c->shape() : Qt::BlankCursor; // BlankCursor stands for "no override"
}

TEST(CursorSetter, NestedGuardsRestoreInReverseOrder)
{
    ASSERT_EQ(currentOverride(), Qt::BlankCursor);
    {
        ICursorSetterPtr busy = TCursorSetter::Create(Qt::WaitCursor);
        EXPECT_EQ(currentOverride(), Qt::WaitCursor);
        {
            ICursorSetterPtr arrow = TCursorSetter::Create(Qt::ArrowCursor);
            EXPECT_EQ(currentOverride(), Qt::ArrowCursor);
            ICursorSetterPtr copy = arrow; // a second reference keeps it alive
            arrow.reset();
            EXPECT_EQ(currentOverride(), Qt::ArrowCursor);
        }
        EXPECT_EQ(currentOverride(), Qt::WaitCursor);
    }
    EXPECT_EQ(currentOverride(), Qt::BlankCursor);
}

TEST(SystemAnalyzer, MegabytesAsTheDrivesReport)
{
    // The two half cases together pin the rounding mode: 1.5 and 2.5 both give 2, where rounding
    // half up would turn 2.5 into 3.
    struct Case { std::uint64_t bytes; std::int32_t rounded; std::int64_t truncated; };
    const Case cases[] = {
        {10ULL * 1024 * 1024 * 1024, 10240, 10240},
        {2560ULL * 1024 * 1024, 2560, 2560},
        {1024ULL * 1024 + 512 * 1024, 2, 1},         // 1.5 MB: halves to even
        {2ULL * 1024 * 1024 + 512 * 1024, 2, 2},     // 2.5 MB
        {3ULL * 1024 * 1024 - 1, 3, 2},
        {0, 0, 0},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(TApplicationSystemAnalyzer::BytesToMbRounded(c.bytes), c.rounded) << c.bytes;
        EXPECT_EQ(TApplicationSystemAnalyzer::BytesToMbTruncated(c.bytes), c.truncated) << c.bytes;
    }
}

TEST(SystemAnalyzer, AnalyzeFillsTheFacts)
{
    TApplicationSystemAnalyzer a;
    a.Analyze();
    QString wine = QStringLiteral("untouched");
    // The text starts non-empty so that the next check proves IsWine() empties it even when it
    // returns false.
    EXPECT_FALSE(a.IsWine(wine));
    EXPECT_TRUE(wine.isEmpty());
    EXPECT_EQ(a.GetOsType(), TApplicationSystemAnalyzer::kOsOther);
    EXPECT_FALSE(a.GetOsText(true).isEmpty());
    EXPECT_TRUE(a.OsText().startsWith(a.GetOsText(true)));
    EXPECT_TRUE(a.OsText().contains(QStringLiteral(" (Build ")));
    // Short numbers must be padded with spaces to four places: " 800x 600" matches, "800x600" does
    // not.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[ \\d]{3}\\dx[ \\d]{3}\\d+$")).match(a.ScreenText()).hasMatch())
        << a.ScreenText().toStdString();
    EXPECT_GT(a.RamMb(), 0);
    EXPECT_EQ(a.RamMb(), TApplicationSystemAnalyzer::GetRamMb());
    EXPECT_GT(a.DiskSizeMb(), 0);
    EXPECT_LE(a.DiskFreeMb(), a.DiskSizeMb());
    EXPECT_GT(a.WorkDirDiskSizeMb(), 0);
    EXPECT_LE(a.WorkDirDiskFreeMb(), a.WorkDirDiskSizeMb());
    EXPECT_FALSE(a.ScreenSaverActive());
}

} // namespace

}  // namespace tst_systemfacts
