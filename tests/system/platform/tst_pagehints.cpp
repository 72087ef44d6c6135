// Large blocks the station fills from end to end ask for huge pages: the
// memory is as asked for (size, alignment, freed with free()), and where the
// kernel takes such requests the block's whole 2 MiB stretches carry it.
#include "system/platform/upagehints.h"

#include <gtest/gtest.h>

#include <QFile>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace tst_pagehints {

using namespace pelvaro;

namespace {

// The flags of the mapping that holds address, from /proc/self/smaps ("" when
// none is found).
QByteArray MappingFlags(const void *address)
{
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (!smaps.open(QIODevice::ReadOnly))
        return {};
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    bool inside = false;
    for (const QByteArray &line : smaps.readAll().split('\n')) {
        const int dash = line.indexOf('-');
        const int space = line.indexOf(' ');
        if (dash > 0 && space > dash) {
            bool okFrom = false, okTo = false;
            const std::uintptr_t from = line.left(dash).toULongLong(&okFrom, 16);
            const std::uintptr_t to = line.mid(dash + 1, space - dash - 1).toULongLong(&okTo, 16);
            if (okFrom && okTo) {
                inside = at >= from && at < to;
                continue;
            }
        }
        if (inside && line.startsWith("VmFlags:"))
            return line.mid(8).trimmed();
    }
    return {};
}

bool KernelTakesHugePageRequests()
{
    QFile enabled(QStringLiteral("/sys/kernel/mm/transparent_hugepage/enabled"));
    return enabled.open(QIODevice::ReadOnly) && !enabled.readAll().contains("[never]");
}

} // namespace

TEST(PageHints, MemoryIsAsAskedForWhateverItsSize)
{
    struct Case
    {
        std::size_t bytes;
        std::size_t alignment;
        std::size_t expectAligned;
    };
    const Case cases[] = {
        {0, 64, 64},
        {100, 64, 64},
        {Platform::kHugePageHintBytes - 1, 4096, 4096},
        {Platform::kHugePageHintBytes, 64, 64},
        {std::size_t(37) << 20, 64, 64},
        // An alignment posix_memalign would refuse: the usual one.
        {1000, 3, alignof(std::max_align_t)},
        {std::size_t(9) << 20, 0, alignof(std::max_align_t)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.bytes << " bytes aligned to " << c.alignment);
        auto *memory = static_cast<unsigned char *>(Platform::AllocateAlignedPreferHuge(c.bytes, c.alignment));
        ASSERT_NE(memory, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(memory) % c.expectAligned, 0u);
        if (c.bytes > 0) {
            std::memset(memory, 0xA5, c.bytes);
            EXPECT_EQ(memory[0], 0xA5);
            EXPECT_EQ(memory[c.bytes - 1], 0xA5);
        }
        std::free(memory);
    }
}

TEST(PageHints, ALargeBlockAsksForHugePages)
{
    if (!KernelTakesHugePageRequests()) {
        GTEST_SKIP() << "this kernel does not take huge page requests";
    }
    const std::size_t large = std::size_t(64) << 20;
    auto *block = static_cast<unsigned char *>(Platform::AllocateAlignedPreferHuge(large, 64));
    ASSERT_NE(block, nullptr);
    // A place inside one of the block's whole 2 MiB stretches.
    const std::uintptr_t huge = std::uintptr_t(2) << 20;
    const auto inside = reinterpret_cast<const void *>((reinterpret_cast<std::uintptr_t>(block) + 2 * huge) & ~(huge - 1));
    EXPECT_TRUE(MappingFlags(inside).split(' ').contains("hg")) << MappingFlags(inside).constData();
    std::memset(block, 1, large);
    EXPECT_EQ(block[large / 2], 1);
    std::free(block);
}

} // namespace tst_pagehints
