#pragma once

// A hash index from small keys to positions (row or group numbers) for the walks
// over long lists that look a key up once per entry: open addressing with linear
// probing in one array, no allocation per entry, no erase. The hash must spread
// its bits; the table keeps at most half of its slots in use.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace pelvaro {

template <typename Key, typename Hash, typename Equal = std::equal_to<Key>>
class TFlatIndex
{
public:
    static constexpr std::uint32_t None = UINT32_MAX;

    explicit TFlatIndex(std::size_t expected = 16) { Rehash(Capacity(expected)); }

    // The position stored for the key, None when absent.
    std::uint32_t Find(const Key &key) const
    {
        for (std::size_t i = Hash()(key) & m_mask;; i = (i + 1) & m_mask) {
            const Slot &slot = m_slots[i];
            if (slot.value == None)
                return None;
            if (Equal()(slot.key, key))
                return slot.value;
        }
    }

    // The position of the key; stores value for it when the key is new.
    // Returns the position and whether it was stored now.
    std::pair<std::uint32_t, bool> Insert(const Key &key, std::uint32_t value)
    {
        if ((m_count + 1) * 2 > m_slots.size())
            Rehash(m_slots.size() * 2);
        for (std::size_t i = Hash()(key) & m_mask;; i = (i + 1) & m_mask) {
            Slot &slot = m_slots[i];
            if (slot.value == None) {
                slot.key = key;
                slot.value = value;
                ++m_count;
                return {value, true};
            }
            if (Equal()(slot.key, key))
                return {slot.value, false};
        }
    }

    std::size_t Size() const { return m_count; }
    void Clear()
    {
        for (Slot &slot : m_slots)
            slot.value = None;
        m_count = 0;
    }

private:
    struct Slot
    {
        Key key{};
        std::uint32_t value = None;
    };

    static std::size_t Capacity(std::size_t expected)
    {
        std::size_t n = 16;
        while (n < expected * 2)
            n *= 2;
        return n;
    }

    void Rehash(std::size_t capacity)
    {
        std::vector<Slot> old(capacity);
        old.swap(m_slots);
        m_mask = capacity - 1;
        m_count = 0;
        for (const Slot &slot : old)
            if (slot.value != None)
                Insert(slot.key, slot.value);
    }

    std::vector<Slot> m_slots;
    std::size_t m_mask = 0;
    std::size_t m_count = 0;
};

// Spreads a 64-bit value over all bits (the finaliser of MurmurHash3).
inline std::size_t MixBits(std::uint64_t x)
{
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdull;
    x ^= x >> 33;
    x *= 0xc4ceb93fe53a87e3ull;
    x ^= x >> 33;
    return static_cast<std::size_t>(x);
}

struct TMixHash
{
    std::size_t operator()(std::uint64_t key) const noexcept { return MixBits(key); }
};

} // namespace pelvaro
