#pragma once

// The dealer record (also the station's own dealer) and the head office record.

#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

namespace pelvaro {

class THaendler
{
public:
    std::int32_t Id = 0; // dealer number
    QString Street;
    QString City;
    QString Name;
    QString Zip;
    bool NotS = false; // the type letter is not "S"
    bool V = false;    // the type letter is "V"
    QString Name2;

    void Assign(const THaendler *source)
    {
        if (source && source != this)
            *this = *source;
    }
    void Clear() { *this = THaendler(); }
};

// The head office (the lab).
class TZentrale
{
public:
    std::int32_t Id = -1; // "znr" of the lab's URLs
    QString Name;
    QString Homepage;
};

// Owning list of dealers with a typed accessor.
class THaendlerList
{
public:
    int Count() const { return static_cast<int>(m_items.size()); }
    const THaendler *GetItem(int index) const { return m_items.at(static_cast<std::size_t>(index)).get(); }
    THaendler *Add(std::unique_ptr<THaendler> dealer)
    {
        m_items.push_back(std::move(dealer));
        return m_items.back().get();
    }
    void Clear() { m_items.clear(); }

private:
    std::vector<std::unique_ptr<THaendler>> m_items;
};

} // namespace pelvaro
