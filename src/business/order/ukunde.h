#pragma once

// The customer of an order.

#include <QString>

namespace pelvaro {

class TKunde
{
public:
    QString City;
    QString Country; // compared with the country surcharge rules
    QString Street;
    QString Name;
    QString Zip;
    QString Email;

    void Assign(const TKunde *source)
    {
        if (source && source != this)
            *this = *source;
    }
};

} // namespace pelvaro
