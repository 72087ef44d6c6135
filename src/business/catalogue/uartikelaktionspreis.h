#pragma once

// A promotion of an article: every interval-th piece is reduced.

#include <QString>
#include <cstdint>

namespace pelvaro {

enum class TArtikelAktionsPreisReduzierung : std::uint8_t {
    aprProzent = 0, // value percent off
    aprWert = 1,    // value euros off
    aprBetrag = 2,  // the piece costs value euros instead
};

class TArtikelAktionsPreis
{
public:
    double Value = 0;
    std::int32_t Interval = 0;
    TArtikelAktionsPreisReduzierung Kind = TArtikelAktionsPreisReduzierung::aprProzent;

    void Assign(const TArtikelAktionsPreis *source)
    {
        if (source && source != this)
            *this = *source;
    }

    // "percent", "value", "total"; reading ignores case and raises
    // "%s is not valid AktionsPreisReduzierung" for anything else.
    static QString TypeToText(TArtikelAktionsPreisReduzierung kind);
    static TArtikelAktionsPreisReduzierung TypeFromText(const QString &text);
};

} // namespace pelvaro
