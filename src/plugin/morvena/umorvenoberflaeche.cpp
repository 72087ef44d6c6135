/*
 * Keeps the four surface objects and translates between their numbers, words and captions. Each
 * lookup ends in FromValue, which hands out pointers into one static array, so equal surfaces have
 * equal addresses.
 */
#include "umorvenoberflaeche.h"

#include "system/uexception.h"

namespace pelvaro {

namespace {

const char *const kCaptions[] = {"", "Matt", "Glanz", "Seidenmatt"};

} // namespace

const TMorvenOberflaeche *TMorvenOberflaeche::FromValue(int value)
{
    static const TMorvenOberflaeche instances[] = {TMorvenOberflaeche(-1), TMorvenOberflaeche(0),
                                                   TMorvenOberflaeche(1), TMorvenOberflaeche(2)};
    if (value < -1 || value > 2)
        throw Exception(QString::number(value) + QStringLiteral(" is no valid value for the TOberflaeche enum"));
    // Values start at -1, so both arrays are shifted by one: 1 (glossy) sits at index 2.
    return &instances[value + 1];
}

const TMorvenOberflaeche *TMorvenOberflaeche::FromText(const QString &text)
{
    // "GLANZ" becomes "glanz", matches index 2 and yields FromValue(1).
    const QString lower = text.toLower();
    for (int value = -1; value <= 2; ++value)
        if (lower == QString::fromUtf8(kCaptions[value + 1]).toLower())
            return FromValue(value);
    throw Exception(lower + QStringLiteral(" is no valid value for the TOberflaeche Enum"));
}

QString TMorvenOberflaeche::GetCaption() const
{
    return QString::fromUtf8(kCaptions[m_value + 1]);
}

} // namespace pelvaro
