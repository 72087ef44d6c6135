#pragma once

// The surface of a data-disc print: none, matt, glossy or silk-matt. Exactly
// four shared instances exist; surfaces are compared by identity.

#include <QString>

namespace pelvaro {

class TMorvenOberflaeche
{
public:
    TMorvenOberflaeche(const TMorvenOberflaeche &) = delete;
    TMorvenOberflaeche &operator=(const TMorvenOberflaeche &) = delete;

    // -1 none, 0 matt, 1 glossy, 2 silk-matt; anything else raises
    // "<value> is no valid value for the TOberflaeche enum".
    static const TMorvenOberflaeche *FromValue(int value);
    // "", "matt", "glanz", "seidenmatt" in any case; anything else raises
    // "<lower-cased text> is no valid value for the TOberflaeche Enum".
    static const TMorvenOberflaeche *FromText(const QString &text);
    static const TMorvenOberflaeche *Keine() { return FromValue(-1); }

    // "", "Matt", "Glanz", "Seidenmatt".
    QString GetCaption() const;
    int GetValue() const { return m_value; }

private:
    explicit TMorvenOberflaeche(int value) : m_value(value) {}
    int m_value;
};

} // namespace pelvaro
