#pragma once

// The entries of an order: TAuftragEintrag is the common base of everything the
// order's line list holds (plain lines, picture lines, data-disc file lines).

#include <QString>
#include <cstdint>

namespace pelvaro {

class TAuftragEintrag
{
public:
    // What an entry is, fixed when it is made: the walks over an order's lines
    // (pricing, totals) tell the kinds apart by this tag instead of a type
    // look-up per entry.
    enum class Art : std::uint8_t { Position, Bild, CdFile };

    virtual ~TAuftragEintrag() = default;
    Art GetArt() const { return m_art; }

protected:
    explicit TAuftragEintrag(Art art) : m_art(art) {}
    TAuftragEintrag(const TAuftragEintrag &) = default;
    TAuftragEintrag &operator=(const TAuftragEintrag &) = default;

private:
    Art m_art;
};

// A plain order line: fees, delivery, free text, savings and plug-in lines.
// Field names follow the order file.
class TAuftragPosition : public TAuftragEintrag
{
public:
    TAuftragPosition() : TAuftragEintrag(Art::Position) {}
    TAuftragPosition(const TAuftragPosition &) = delete;
    TAuftragPosition &operator=(const TAuftragPosition &) = delete;

    // The fields the price check and the totals read for every line come first,
    // so a walk over many lines touches few cache lines of each.
    std::int32_t Anzahl = 0; // quantity
    double Preis = 0;        // unit price charged (set by the price check)
    double PreisBasis = 0;   // unit price before the price check
    QString ArtikelNr;
    QString Bezeichnung;     // article name
    QString Text;            // free text; shown instead of the name when not empty
    QString Dsc;             // text for the order description file

    // Copies the seven fields from any order line.
    virtual void Assign(const TAuftragPosition *source);

protected:
    explicit TAuftragPosition(Art art) : TAuftragEintrag(art) {}
};

// The entry as an order line (picture lines included); nullptr for other entries.
inline TAuftragPosition *AsPosition(TAuftragEintrag *entry)
{
    return entry && entry->GetArt() != TAuftragEintrag::Art::CdFile ? static_cast<TAuftragPosition *>(entry) : nullptr;
}
inline const TAuftragPosition *AsPosition(const TAuftragEintrag *entry)
{
    return AsPosition(const_cast<TAuftragEintrag *>(entry));
}

} // namespace pelvaro
