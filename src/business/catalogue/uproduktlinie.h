#pragma once

// A product line of the catalogue ("M", "P", "D" for direct print).

#include <QString>

namespace pelvaro {

class TProduktLinie
{
public:
    QString Id;             // empty = no product line
    QString Name;
    QString DefaultArtikel; // article the pickers preselect for orders of this line
    bool Exklusiv = false;  // articles without a line are not offered in orders of this line

    void Assign(const TProduktLinie *source);
    bool IsEmpty() const { return Id.isEmpty(); }

    static QString IdTarrmek() { return QStringLiteral("M"); }
    static QString IdTarrowin() { return QStringLiteral("P"); }
    static QString IdDirektDruck() { return QStringLiteral("D"); }
    // One shared empty line for the whole program.
    static const TProduktLinie &EmptyInstance();
};

} // namespace pelvaro
