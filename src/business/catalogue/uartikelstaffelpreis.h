#pragma once

// One tier price of an article: the unit price from a minimum quantity on.

#include <QString>
#include <cstdint>

namespace pelvaro {

class TArtikelStaffelPreis
{
public:
    double Price = 0;
    std::int32_t Minimum = 0;
    QString Number;
    QString Barcode;

    void Assign(const TArtikelStaffelPreis *source)
    {
        if (source && source != this)
            *this = *source;
    }
};

} // namespace pelvaro
