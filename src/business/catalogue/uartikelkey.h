#pragma once

// An article number as an integer key. The numbers of the catalogue are three
// characters; a number of one to three UTF-16 units packs, with its length, into
// one 64-bit value without hashing text. Other numbers (empty, longer) give 0 and
// are looked up by their text.

#include <QString>
#include <cstdint>

namespace pelvaro {

inline std::uint64_t ArtikelKey(const QString &number)
{
    const qsizetype n = number.size();
    if (n < 1 || n > 3)
        return 0;
    const QChar *units = number.constData();
    std::uint64_t key = std::uint64_t(n) << 48;
    for (qsizetype i = 0; i < n; ++i)
        key |= std::uint64_t(units[i].unicode()) << (16 * i);
    return key;
}

// A text's characters hashed directly (FNV-1a): the texts of the totals' rows
// are a few dozen characters, for which this is cheaper than the general
// string hash.
inline std::uint64_t TextHash(const QString &text)
{
    std::uint64_t h = 14695981039346656037ull;
    for (const QChar c : text) {
        h ^= c.unicode();
        h *= 1099511628211ull;
    }
    return h;
}

} // namespace pelvaro
