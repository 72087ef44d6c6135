/*
 * Supplies the three shared surface objects and maps numbers and texts to them. Each object is a
 * function-local static created on first use, and both conversions return through the same three
 * functions, so equal surfaces have equal addresses.
 */
#include "uoberflaeche.h"

#include "system/uexception.h"

namespace pelvaro {

const TOberflaeche *TOberflaeche::Keine()
{
    static const TOberflaeche instance(-1);
    return &instance;
}

const TOberflaeche *TOberflaeche::Matt()
{
    static const TOberflaeche instance(0);
    return &instance;
}

const TOberflaeche *TOberflaeche::Glanz()
{
    static const TOberflaeche instance(1);
    return &instance;
}

const TOberflaeche *TOberflaeche::FromInteger(int value)
{
    switch (value) {
    case -1: return Keine();
    case 0: return Matt();
    case 1: return Glanz();
    default: break;
    }
    throw Exception(Format("%d is no valid value for the TOberflaeche enum", value));
}

const TOberflaeche *TOberflaeche::FromString(const QString &text)
{
    const QString lower = text.toLower();
    // A null text counts as empty too. The text is not trimmed, so "matt" with a blank in front
    // raises.
    if (lower.isEmpty())
        return Keine();
    if (lower == QLatin1String("matt"))
        return Matt();
    if (lower == QLatin1String("glanz"))
        return Glanz();
    throw Exception(Format("%s is no valid value for the TOberflaeche Enum", lower));
}

QString TOberflaeche::GetBezeichnung() const
{
    switch (m_value) {
    case 0: return QStringLiteral("Matt");
    case 1: return QStringLiteral("Glanz");
    default: return QString();
    }
}

} // namespace pelvaro
