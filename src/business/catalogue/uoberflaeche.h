#pragma once

// The paper surface of a print: none, matt or gloss. Exactly three instances
// exist for the whole program; records point at them and compare by identity.

#include <QString>

namespace pelvaro {

class TOberflaeche
{
public:
    static const TOberflaeche *Keine();
    static const TOberflaeche *Matt();
    static const TOberflaeche *Glanz();

    // -1, 0, 1; anything else raises "<n> is no valid value for the TOberflaeche enum".
    static const TOberflaeche *FromInteger(int value);
    // "", "matt", "glanz" in any letter case; anything else raises
    // "<lower-cased text> is no valid value for the TOberflaeche Enum".
    static const TOberflaeche *FromString(const QString &text);

    // Display text: empty for none, "Matt", "Glanz".
    QString GetBezeichnung() const;
    int GetValue() const { return m_value; }

    TOberflaeche(const TOberflaeche &) = delete;
    TOberflaeche &operator=(const TOberflaeche &) = delete;

private:
    explicit TOberflaeche(int value) : m_value(value) {}
    int m_value;
};

} // namespace pelvaro
