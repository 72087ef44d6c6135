// The per-walk table by article place: what one walk set reads as empty in
// the next, without the table being cleared, and a walk that starts while
// another on the same thread is running does not share its entries.
#include "business/catalogue/uartikeltabelle.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace tst_artikeltabelle {

using namespace pelvaro;

TEST(ArtikelTabelle, EntriesLastOneWalkAndNestedWalksKeepTheirOwn)
{
    {
        TArtikelTabelle<std::uint32_t> walk(4);
        EXPECT_EQ(walk.Find(2), nullptr);
        walk.Set(2, 7);
        ASSERT_NE(walk.Find(2), nullptr);
        EXPECT_EQ(*walk.Find(2), 7u);
        EXPECT_EQ(walk.Find(3), nullptr);
    }
    {
        TArtikelTabelle<std::uint32_t> next(8); // grown, and nothing of the walk before
        for (std::size_t i = 0; i < 8; ++i)
            EXPECT_EQ(next.Find(i), nullptr) << i;
        next.Set(2, 1);
        {
            TArtikelTabelle<std::uint32_t> inner(8);
            EXPECT_EQ(inner.Find(2), nullptr);
            inner.Set(2, 9);
            inner.Set(5, 4);
        }
        ASSERT_NE(next.Find(2), nullptr);
        EXPECT_EQ(*next.Find(2), 1u);
        EXPECT_EQ(next.Find(5), nullptr);
    }
}

} // namespace tst_artikeltabelle
