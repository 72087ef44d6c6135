// The open-addressing index the price and totals walks use: every key keeps the
// position it was first given, through every growth of the table, and keys
// that crowd one slot (a hash that spreads nothing) are told apart.

#include "system/uflatindex.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <unordered_map>

namespace tst_flatindex {

using namespace pelvaro;

namespace {

struct SameSlot // every key hashes alike: only probing tells them apart
{
    std::size_t operator()(std::uint64_t) const noexcept { return 7; }
};

template <typename Hash>
void InsertAndFind(std::size_t expected, std::uint64_t count, std::uint64_t stride)
{
    TFlatIndex<std::uint64_t, Hash> index(expected);
    std::unordered_map<std::uint64_t, std::uint32_t> model;
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint64_t key = (i * stride) % (count / 2 + 1) + 1; // each key comes about twice
        const auto next = static_cast<std::uint32_t>(model.size());
        const auto [at, added] = index.Insert(key, next);
        const auto [it, modelAdded] = model.try_emplace(key, next);
        ASSERT_EQ(added, modelAdded) << "key " << key;
        ASSERT_EQ(at, it->second) << "key " << key;
    }
    EXPECT_EQ(index.Size(), model.size());
    for (const auto &[key, at] : model)
        EXPECT_EQ(index.Find(key), at) << "key " << key;
    EXPECT_EQ(index.Find(count * stride + 12345), index.None);
    index.Clear();
    EXPECT_EQ(index.Size(), 0u);
    EXPECT_EQ(index.Find(1), index.None);
}

} // namespace

TEST(FlatIndex, KeysKeepTheirPositionsThroughGrowth)
{
    struct Case
    {
        std::size_t expected;
        std::uint64_t count;
        std::uint64_t stride;
    };
    for (const Case &c : {Case{16, 10, 1}, Case{1, 5000, 7}, Case{64, 100000, 1u << 16}, Case{4096, 3000, 1}})
        InsertAndFind<TMixHash>(c.expected, c.count, c.stride);
}

TEST(FlatIndex, KeysOfOneSlotAreToldApart)
{
    InsertAndFind<SameSlot>(4, 300, 3);
}

}  // namespace tst_flatindex
