#pragma once

// The one number module: every number text the system writes or reads in its
// files, requests and screens. Nothing here depends on the process locale.

#include <QDate>
#include <QDateTime>
#include <QString>
#include <cstdint>

namespace pelvaro::Numbers {

// Decimal comma, at most 15 significant digits, no thousands separator:
// 1234.5 -> "1234,5", 30 -> "30", 0.19 -> "0,19".
QString FormatDecimalComma(double value);
// Reads a decimal-comma number ("1234,5"); a point is accepted as well when no comma
// is present. Blanks around are ignored. ok is false for anything else.
double ParseDecimalComma(const QString &text, bool *ok = nullptr);
// Like ParseDecimalComma but raises EConvertError "'%s' is not a valid floating point value".
double StrToFloat(const QString &text);
// A fixed number of decimals with a decimal point: (1234.5, 2) -> "1234.50".
QString FormatPoint(double value, int decimals = 2);
// A fixed number of decimals with a decimal comma: (1234.5, 2) -> "1234,50".
QString FormatComma(double value, int decimals = 2);
// Money for the screens: "1.234,50 €" style with thousands separator and two decimals.
QString FormatEuro(double value);

// Display formats of the screens, always with the German separators (decimal
// comma, thousands point), halves away from zero as the screens have always
// rounded. The value is taken at 15 significant digits first, so 2.675 shows
// as 2,68 although its binary form lies a hair below.
//   FormatFloat(",0.00", 1234.5)          -> "1.234,50"
//   FormatFloat("#,##0.00", 0.5)          -> "0,50"
//   FormatFloat(",0.00;-,0.00", -3)       -> "-3,00"
//   FormatFloat("0.00", 1234.5)           -> "1234,50"
// A pattern holds an optional negative section after ";"; a "," before the
// point asks for thousands separators; the digits after the point fix the decimals.
QString FormatFloat(const QString &pattern, double value);
// "%n" (two decimals) and "%.0n" (none) of the message texts: thousands
// separators, decimal comma: FormatN(1234.5) -> "1.234,50", FormatN(12.5, 0) -> "13".
QString FormatN(double value, int decimals = 2);
// Rounds to the given number of decimals, halves away from zero, taken at 15
// significant digits (the rounding of the display formats above): 3.125 -> 3.13.
double RoundHalfAwayFromZero(double value, int decimals);

// Nearest whole number, halves to even (2.5 -> 2, 3.5 -> 4, -2.5 -> -2).
std::int64_t RoundHalfEven(double value);
// Rounds to the given number of decimals, halves to even (0.125 -> 0.12 at 2).
double RoundHalfEven(double value, int decimals);
// Cuts towards zero (the callers that cut say so).
std::int64_t Trunc(double value);

// Booleans of the files: "True"/"False" in any letter case, or a whole number
// (0 false, anything else true); raises EConvertError "'%s' is not a valid boolean value".
bool StrToBool(const QString &text);
QString BoolToStr(bool value); // "True" / "False"

// Whole numbers; StrToInt raises EConvertError "'%s' is not a valid integer value".
std::int64_t StrToInt(const QString &text);
std::int64_t StrToIntDef(const QString &text, std::int64_t fallback);

// Dates and times of the files: "dd.mm.yyyy" and "hh:nn:ss".
QString FormatDate(const QDate &date);
QString FormatDateTime(const QDateTime &dateTime);
QDate ParseDate(const QString &text, bool *ok = nullptr);
QDateTime ParseDateTime(const QString &text, bool *ok = nullptr);

} // namespace pelvaro::Numbers
