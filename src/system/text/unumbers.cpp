/*
 * Turns doubles, whole numbers, booleans and dates into text and back, with separators fixed in
 * the code. Two rounding paths exist: FormatPoint, FormatComma and FormatEuro go through
 * RoundHalfEven, while FormatFloat, FormatN and RoundHalfAwayFromZero go through RoundedDigits,
 * which rounds decimal text. German separators are put in last, over a text that still has a
 * decimal point. Parsers report bad input by an ok flag, a fallback value or an EConvertError, and
 * no state is kept between calls.
 */
#include "unumbers.h"

#include "system/uexception.h"

#include <QLocale>
#include <cmath>
#include <iterator>

namespace pelvaro::Numbers {

QString FormatDecimalComma(double value)
{
    // Negative zero compares equal to 0.0, so it gives "0" as well.
    if (value == 0.0)
        return QStringLiteral("0");
    QString s = QString::number(value, 'g', 15);
    if (s.contains(u'e')) {
        // 1E15 style as the files have always carried it
        QString mant = s.section(u'e', 0, 0);
        // 1.5e-7 arrives as "1.5e-07": the sign is split off, the leading zero dropped, and the
        // result is "1,5E-7". A plus sign is always written, as in "1E+15".
        QString exp = s.section(u'e', 1);
        const bool neg = exp.startsWith(u'-');
        exp.remove(u'+').remove(u'-');
        while (exp.size() > 1 && exp.startsWith(u'0'))
            exp.remove(0, 1);
        s = mant + QStringLiteral("E") + (neg ? QStringLiteral("-") : QStringLiteral("+")) + exp;
    }
    s.replace(u'.', u',');
    return s;
}

double ParseDecimalComma(const QString &text, bool *ok)
{
    QString t = text.trimmed();
    // The comma becomes a point before the points are counted, so "1.234,5" turns into "1.234.5"
    // and is refused. A lone point is a decimal point: "1.234" reads as 1.234, not as 1234.
    if (t.contains(u','))
        t.replace(u',', u'.');
    bool good = false;
    double v = 0.0;
    if (!t.isEmpty() && t.count(u'.') <= 1)
        v = QLocale::c().toDouble(t, &good);
    if (good && !std::isfinite(v))
        good = false; // "inf" and "nan" are no amounts
    if (ok)
        *ok = good;
    return good ? v : 0.0;
}

double StrToFloat(const QString &text)
{
    bool ok = false;
    const double v = ParseDecimalComma(text, &ok);
    if (!ok)
        throw EConvertError(Format("'%s' is not a valid floating point value", text));
    return v;
}

QString FormatPoint(double value, int decimals)
{
    const double r = RoundHalfEven(value, decimals);
    QString s = QString::number(r, 'f', decimals);
    // -0.001 at two decimals rounds to negative zero. The sign goes only when nothing but zeros
    // and the point follow it.
    if (s.startsWith(u'-') && s.mid(1).remove(u'0').remove(u'.').isEmpty())
        s.remove(0, 1); // no "-0.00"
    return s;
}

QString FormatComma(double value, int decimals)
{
    QString s = FormatPoint(value, decimals);
    s.replace(u'.', u',');
    return s;
}

QString FormatEuro(double value)
{
    const QString plain = FormatPoint(value, 2);
    const bool neg = plain.startsWith(u'-');
    QString whole = plain.section(u'.', 0, 0);
    // The sign must be off before grouping, or it would count as a digit and "-123" would become
    // "-.123".
    if (neg)
        whole.remove(0, 1);
    const QString cents = plain.section(u'.', 1);
    QString grouped;
    for (qsizetype i = 0; i < whole.size(); ++i) {
        // A point goes in wherever the digits still to come are a multiple of three: in "1234567"
        // before the 2 (six left) and before the 5 (three left).
        if (i > 0 && (whole.size() - i) % 3 == 0)
            grouped += u'.';
        grouped += whole.at(i);
    }
    return (neg ? QStringLiteral("-") : QString()) + grouped + u',' + cents + QStringLiteral(" €");
}

namespace {

// The value at 15 significant digits, rounded to the decimals with halves away
// from zero, as digits without separators: "-1234.50".
QString RoundedDigits(double value, int decimals)
{
    // Infinity and NaN have no mantissa and exponent to take apart, so they give "0" without
    // decimals.
    if (!std::isfinite(value))
        return QStringLiteral("0");
    // Exact decimal text of the value's 15 significant digits.
    QString s = QString::number(value, 'e', 14); // d.dddddddddddddde+XX
    const bool neg = s.startsWith(u'-');
    if (neg)
        s.remove(0, 1);
    const int ePos = static_cast<int>(s.indexOf(u'e'));
    // 1234.5 is "1.23450000000000e+03" here: exponent 3, so four digits stand before the point.
    const int exponent = s.mid(ePos + 1).toInt();
    QString digits = s.left(ePos).remove(u'.'); // 15 digits, the point after the first
    int pointPos = 1 + exponent;                // digits before the decimal point
    // 0.00123 has exponent -3 and pointPos -2: two zeros go in front, and the point then stands
    // before the first digit.
    if (pointPos < 0) {
        digits.prepend(QString(-pointPos, u'0'));
        pointPos = 0;
    }
    // At least one digit must follow the kept ones, because digits.at(keep) below decides the
    // rounding.
    while (digits.size() < pointPos + decimals + 1)
        digits.append(u'0');
    // Round at the position after the kept decimals, halves away from zero.
    const int keep = pointPos + decimals;
    QString kept = digits.left(keep);
    // 2.675 at two decimals keeps "267", sees the 5 and becomes "268", hence "2.68".
    const bool up = digits.at(keep) >= u'5';
    if (up) {
        int i = static_cast<int>(kept.size()) - 1;
        for (; i >= 0; --i) {
            if (kept.at(i) == u'9') {
                kept[i] = u'0';
            } else {
                kept[i] = QChar(kept.at(i).unicode() + 1);
                break;
            }
        }
        // The carry ran past the front: 9.996 at two decimals turns "999" into "000", then "1000",
        // and the point moves one place right for "10.00". The same branch serves an empty kept
        // text, so 0.6 at no decimals gives "1".
        if (i < 0) {
            kept.prepend(u'1');
            ++pointPos;
        }
    }
    QString whole = kept.left(pointPos);
    while (whole.size() > 1 && whole.startsWith(u'0'))
        whole.remove(0, 1);
    if (whole.isEmpty())
        whole = QStringLiteral("0");
    const QString frac = kept.mid(pointPos);
    bool zero = true;
    for (const QChar c : kept)
        zero = zero && c == u'0';
    // The sign stays only if a kept digit is not zero: -0.004 at two decimals gives "0.00".
    QString out = (neg && !zero) ? QStringLiteral("-") + whole : whole;
    if (decimals > 0)
        out += u'.' + frac;
    return out;
}

// Expects the point form that RoundedDigits returns. The sign is set aside while grouping, and a
// text without decimals gets no comma.
QString GermanSeparators(const QString &digits, bool thousands)
{
    const bool neg = digits.startsWith(u'-');
    QString whole = digits.section(u'.', 0, 0);
    if (neg)
        whole.remove(0, 1);
    const QString frac = digits.contains(u'.') ? digits.section(u'.', 1) : QString();
    QString grouped;
    for (qsizetype i = 0; i < whole.size(); ++i) {
        if (thousands && i > 0 && (whole.size() - i) % 3 == 0)
            grouped += u'.';
        grouped += whole.at(i);
    }
    QString out = neg ? QStringLiteral("-") + grouped : grouped;
    if (!frac.isEmpty())
        out += u',' + frac;
    return out;
}

} // namespace

QString FormatFloat(const QString &pattern, double value)
{
    QString section = pattern.section(u';', 0, 0);
    const bool hasNegative = pattern.contains(u';');
    if (value < 0 && hasNegative)
        section = pattern.section(u';', 1, 1);
    const int point = static_cast<int>(section.indexOf(u'.'));
    int decimals = 0;
    if (point >= 0) {
        // "#" counts like "0", so "0.##" also writes 0.5 as "0,50".
        for (int i = point + 1; i < section.size() && (section.at(i) == u'0' || section.at(i) == u'#'); ++i)
            ++decimals;
    }
    const bool thousands = section.left(point >= 0 ? point : section.size()).contains(u',');
    QString digits = RoundedDigits(value, decimals);
    // -3 with ",0.00;-,0.00" loses its own sign here and takes the "-" that precedes the section's
    // first digit mark. A negative value that rounds to zero has no sign left and skips this
    // branch, so it shows "0,00" without the prefix.
    if (value < 0 && hasNegative && digits.startsWith(u'-')) {
        // The negative section carries its own sign (or none).
        digits.remove(0, 1);
        QString prefix;
        for (const QChar c : section) {
            if (c == u'0' || c == u'#' || c == u',' || c == u'.')
                break;
            prefix += c;
        }
        return prefix + GermanSeparators(digits, thousands);
    }
    return GermanSeparators(digits, thousands);
}

QString FormatN(double value, int decimals)
{
    return GermanSeparators(RoundedDigits(value, decimals), true);
}

double RoundHalfAwayFromZero(double value, int decimals)
{
    return QLocale::c().toDouble(RoundedDigits(value, decimals));
}

std::int64_t RoundHalfEven(double value)
{
    return static_cast<std::int64_t>(std::nearbyint(value)); // default mode: to nearest, ties to even
}

double RoundHalfEven(double value, int decimals)
{
    // Powers of ten up to 1e22 are exact doubles: the table gives what pow gives,
    // without its cost on every amount.
    static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                         1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    // Decimals outside the table go through pow; a negative count rounds before the point, so 1250
    // at -2 gives 1200.
    const double scale = decimals >= 0 && decimals < int(std::size(kPowers)) ? kPowers[decimals]
                                                                             : std::pow(10.0, decimals);
    const double x = value * scale;
    const double fl = std::floor(x);
    const double frac = x - fl;
    double r;
    // Values such as 0.125 * 100 land a hair off the exact half in binary; treat
    // anything within a tiny margin of .5 as a tie.
    constexpr double eps = 1e-9;
    // floor keeps the tie rule right below zero too: -2.5 at no decimals has fl -3, which is odd,
    // so the result is -2. 2.675 * 100 falls just under 267.5, counts as a tie, and goes from the
    // odd 267 to 268.
    if (std::fabs(frac - 0.5) < eps)
        r = (std::fmod(fl, 2.0) == 0.0) ? fl : fl + 1.0;
    else
        r = std::round(x);
    return r / scale;
}

// The value must fit 64 bits, as the cast is undefined outside that range.
std::int64_t Trunc(double value)
{
    return static_cast<std::int64_t>(std::trunc(value));
}

bool StrToBool(const QString &text)
{
    const QString t = text.trimmed();
    if (t.compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0)
        return true;
    if (t.compare(QStringLiteral("false"), Qt::CaseInsensitive) == 0)
        return false;
    bool ok = false;
    // Empty text is no number either and raises the error.
    const qlonglong number = t.toLongLong(&ok);
    if (!ok)
        throw EConvertError(Format("'%s' is not a valid boolean value", text));
    return number != 0;
}

QString BoolToStr(bool value)
{
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

std::int64_t StrToInt(const QString &text)
{
    bool ok = false;
    const std::int64_t v = text.trimmed().toLongLong(&ok);
    if (!ok)
        throw EConvertError(Format("'%s' is not a valid integer value", text));
    return v;
}

// Empty, malformed or overflowing text gives the fallback.
std::int64_t StrToIntDef(const QString &text, std::int64_t fallback)
{
    bool ok = false;
    const std::int64_t v = text.trimmed().toLongLong(&ok);
    return ok ? v : fallback;
}

// An invalid date gives an empty text.
QString FormatDate(const QDate &date)
{
    return date.toString(QStringLiteral("dd.MM.yyyy"));
}

QString FormatDateTime(const QDateTime &dateTime)
{
    return dateTime.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
}

QDate ParseDate(const QString &text, bool *ok)
{
    const QString t = text.trimmed();
    QDate d = QDate::fromString(t, QStringLiteral("dd.MM.yyyy"));
    // The second format takes days and months without a leading zero, such as "1.2.2024". If both
    // fail, the invalid date is returned.
    if (!d.isValid())
        d = QDate::fromString(t, QStringLiteral("d.M.yyyy"));
    if (ok)
        *ok = d.isValid();
    return d;
}

QDateTime ParseDateTime(const QString &text, bool *ok)
{
    const QString t = text.trimmed();
    QDateTime dt = QDateTime::fromString(t, QStringLiteral("dd.MM.yyyy hh:mm:ss"));
    if (!dt.isValid())
        dt = QDateTime::fromString(t, QStringLiteral("dd.MM.yyyy hh:mm"));
    // A date alone is taken as midnight of that day.
    if (!dt.isValid()) {
        const QDate d = ParseDate(t);
        if (d.isValid())
            dt = QDateTime(d, QTime(0, 0));
    }
    if (ok)
        *ok = dt.isValid();
    return dt;
}

} // namespace pelvaro::Numbers
