#pragma once

// The customer's lines of an order (pictures, a disc's files) as they stood
// at one moment, to tell later whether each of them is still in the order as
// it was: same article, quantity, texts, options and picture. Lines added
// since do not count; a line removed or changed does. Lines the station
// derives from them (a savings line) are not taken.

#include <QByteArray>

#include <vector>

namespace pelvaro {

class TAuftrag;
class TAuftragEintrag;

class TAuftragPositionenStand
{
public:
    TAuftragPositionenStand() = default;
    explicit TAuftragPositionenStand(const TAuftrag &auftrag);

    bool IsEmpty() const { return m_lines.empty(); }
    // Every line taken is still in the order, unchanged.
    bool Unveraendert(const TAuftrag &auftrag) const;

    // What identifies a line's content (not its price).
    static QByteArray Inhalt(const TAuftragEintrag &entry);

private:
    struct Line
    {
        const TAuftragEintrag *entry;
        QByteArray inhalt;
    };
    std::vector<Line> m_lines;
};

} // namespace pelvaro
