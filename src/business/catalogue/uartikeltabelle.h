#pragma once

// A table with an entry per article place of a catalogue (FindArtikelIndex)
// for one walk over an order's lines: the price check's groups, the totals'
// rows. An entry reads as empty until the walk sets it, and the table is not
// cleared before a walk: each entry carries the number of the walk that set
// it. Each thread keeps the storage of one such table per entry type and grows
// it to the largest catalogue it saw, so a walk costs what it touches, not the
// size of the catalogue. A walk that starts while another on the same thread
// holds the storage gets storage of its own.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace pelvaro {

template <typename T>
class TArtikelTabelle
{
public:
    // A walk over the places 0 .. places - 1; every entry reads as empty.
    explicit TArtikelTabelle(std::size_t places)
    {
        Speicher &shared = ThreadSpeicher();
        if (shared.busy) {
            m_own = std::make_unique<Speicher>();
            m_speicher = m_own.get();
        } else {
            m_speicher = &shared;
        }
        m_speicher->busy = true;
        if (++m_speicher->walk == 0) { // the walk numbers went round: forget every mark
            for (Entry &entry : m_speicher->entries)
                entry.walk = 0;
            m_speicher->walk = 1;
        }
        if (m_speicher->entries.size() < places)
            m_speicher->entries.resize(places);
        m_entries = m_speicher->entries.data();
        m_walk = m_speicher->walk;
    }
    ~TArtikelTabelle() { m_speicher->busy = false; }
    TArtikelTabelle(const TArtikelTabelle &) = delete;
    TArtikelTabelle &operator=(const TArtikelTabelle &) = delete;

    // The entry at a place; nullptr while this walk has not set it.
    T *Find(std::size_t place) const
    {
        Entry &entry = m_entries[place];
        return entry.walk == m_walk ? &entry.value : nullptr;
    }
    // Sets the entry at a place and returns it.
    T &Set(std::size_t place, const T &value) const
    {
        Entry &entry = m_entries[place];
        entry.walk = m_walk;
        entry.value = value;
        return entry.value;
    }

private:
    struct Entry
    {
        std::uint32_t walk = 0;
        T value{};
    };
    struct Speicher
    {
        std::vector<Entry> entries;
        std::uint32_t walk = 0;
        bool busy = false;
    };
    static Speicher &ThreadSpeicher()
    {
        thread_local Speicher speicher;
        return speicher;
    }

    Speicher *m_speicher = nullptr;
    std::unique_ptr<Speicher> m_own;
    Entry *m_entries = nullptr;
    std::uint32_t m_walk = 0;
};

} // namespace pelvaro
