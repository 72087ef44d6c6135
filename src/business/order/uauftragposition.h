#pragma once

// The entries of an order: TAuftragEintrag is the common base of everything the
// order's line list holds (plain lines, picture lines, data-disc file lines).

#include <QString>
#include <cstdint>

namespace pelvaro {

class TAuftragEintrag
{
public:
    virtual ~TAuftragEintrag() = default;

protected:
    TAuftragEintrag() = default;
    TAuftragEintrag(const TAuftragEintrag &) = default;
    TAuftragEintrag &operator=(const TAuftragEintrag &) = default;
};

// A plain order line: fees, delivery, free text, savings and plug-in lines.
// Field names follow the order file.
class TAuftragPosition : public TAuftragEintrag
{
public:
    TAuftragPosition() = default;
    TAuftragPosition(const TAuftragPosition &) = delete;
    TAuftragPosition &operator=(const TAuftragPosition &) = delete;

    std::int32_t Anzahl = 0; // quantity
    double Preis = 0;        // unit price charged (set by the price check)
    QString Bezeichnung;     // article name
    QString ArtikelNr;
    double PreisBasis = 0;   // unit price before the price check
    QString Text;            // free text; shown instead of the name when not empty
    QString Dsc;             // text for the order description file

    // Copies the seven fields from any order line.
    virtual void Assign(const TAuftragPosition *source);
};

} // namespace pelvaro
