#pragma once

// The voucher of an order: the code the customer entered, what the lab's server
// said about it and the amount it takes off the order. The online check and
// redemption build on these fields.

#include <QString>
#include <cstdint>

namespace pelvaro {

class TGutschein
{
public:
    double Value = 0;         // the voucher's value from the server
    double Betrag = 0;        // credited amount: what the voucher takes off the order
    QString Code;             // empty = no voucher
    std::uint8_t Result = 0;  // result of the last check; 1 = confirmed by the first server
    double MinValue = 0;      // smallest order total for which the voucher applies
    bool Used = false;        // redeemed
    bool System = false;
    double Gesamtbetrag = 0;  // the order amount the voucher is judged against
    QString ArticleGroup;     // group the voucher is limited to
    QString Article;          // article the voucher is limited to
    bool Percent = false;

    virtual ~TGutschein() = default;

    void Assign(const TGutschein *source)
    {
        if (source && source != this)
            *this = *source;
    }
    void Clear() { *this = TGutschein(); }
    bool HasCode() const { return !Code.isEmpty(); }
};

} // namespace pelvaro
