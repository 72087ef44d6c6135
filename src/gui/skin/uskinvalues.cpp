/*
 * Turns the text values of skin layouts into integers, booleans and colours. TryStrToInt holds the
 * number syntax, and the integer, boolean and colour conversions all end there once their own
 * names have been tried. The Try functions report failure through their result, while the StrTo
 * functions raise EConvertError with the offending text. Nothing is stored between calls.
 */
#include "uskinvalues.h"

#include "system/uexception.h"

#include <array>
#include <limits>
#include <utility>

namespace pelvaro::SkinValues {


bool TryStrToInt(const QString &text, std::int64_t &value)
{
    const QString t = text.trimmed();
    bool ok = false;
    // The prefix is cut off before parsing because the digits are read with an explicit base. The
    // result is written even when the parse fails, so callers must look at the return value first.
    if (t.startsWith(u'$'))
        value = static_cast<std::int64_t>(t.mid(1).toULongLong(&ok, 16));
    else if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        value = static_cast<std::int64_t>(t.mid(2).toULongLong(&ok, 16));
    else if (t.startsWith(QLatin1String("-$")))
        value = -static_cast<std::int64_t>(t.mid(2).toULongLong(&ok, 16));
    else
        value = t.toLongLong(&ok, 10);
    if (ok && (t.startsWith(u'$') || t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) && value > 0xFFFFFFFFLL)
        ok = false;
    // "$FFFFFFFF" becomes -1 and "$7FFFFFFF" stays 2147483647. The "-$" form skips this step, so
    // "-$10" is simply -16.
    if (ok && (t.startsWith(u'$') || t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)))
        value = static_cast<std::int32_t>(static_cast<std::uint32_t>(value)); // hexadecimal values are 32-bit patterns
    return ok && !t.isEmpty();
}

std::int64_t StrToInt(const QString &text)
{
    std::int64_t v = 0;
    if (!TryStrToInt(text, v))
        throw EConvertError(Format("'%s' is not a valid integer value", text));
    return v;
}

int StrToIntInRange(const QString &text, std::int64_t min, std::int64_t max)
{
    const std::int64_t v = StrToInt(text);
    if (v < min || v > max)
        throw EConvertError(Format("'%s' is out of range (%s..%s)", text, QString::number(min), QString::number(max)));
    // The cast loses nothing as long as the caller's bounds fit an int, as those of both callers
    // below do.
    return static_cast<int>(v);
}

int StrToInt32(const QString &text)
{
    return StrToIntInRange(text, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
}

int StrToCoordinate(const QString &text)
{
    return StrToIntInRange(text, -kMaxSkinCoordinate, kMaxSkinCoordinate);
}

bool IsBoolean(const QString &text)
{
    if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0
        || text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        return true;
    std::int64_t v = 0;
    return TryStrToInt(text, v);
}

bool StrToBool(const QString &text)
{
    if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        return false;
    std::int64_t v = 0;
    if (TryStrToInt(text, v))
        return v != 0;
    throw EConvertError(Format("'%s' is not a valid boolean value", text));
}

bool TryStrToColor(const QString &text, TColor &color)
{
    const QString t = text.trimmed();
    if (TryColorFromName(t, color))
        return true;
    std::int64_t v = 0;
    // The range takes the signed and the unsigned reading of 32 bits: -1 and 4294967295 both give
    // the bits 0xFFFFFFFF.
    if (!TryStrToInt(t, v) || v < INT32_MIN || v > 0xFFFFFFFFLL)
        return false;
    color = static_cast<TColor>(static_cast<std::uint32_t>(v));
    return true;
}

TColor StrToColor(const QString &text)
{
    TColor c = 0;
    if (!TryStrToColor(text, c))
        throw EConvertError(Format("'%s' is not a valid colour value", text));
    return c;
}

} // namespace pelvaro::SkinValues
