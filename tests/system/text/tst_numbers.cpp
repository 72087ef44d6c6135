/*
 * Checks how numbers and dates are turned into text and back. Tables of value and text go through
 * the parse and format functions, which report bad input through an ok flag, while StrToFloat
 * throws. Two rounding rules are kept apart: halves to the even neighbour, and halves away from
 * zero for what the screens show. Tests that change the default locale, which the whole process
 * shares, put the saved one back at their end.
 */
#include "system/uexception.h"
#include "system/text/unumbers.h"

#include <gtest/gtest.h>

namespace tst_numbers {

using namespace pelvaro;

TEST(Numbers, DecimalCommaRoundTrip)
{
    struct Case { double v; QString text; };
    const Case cases[] = {
        {1234.5, "1234,5"}, {0.19, "0,19"}, {30, "30"}, {0, "0"}, {-2.25, "-2,25"},
        {0.1 + 0.2, "0,3"},                       // 15 significant digits hide binary noise
        {123456789012.345, "123456789012,345"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(Numbers::FormatDecimalComma(c.v), c.text);
        bool ok = false;
        // The sum 0.1 + 0.2 is slightly above 0.3, but its text is just 0,3, so parsing gives 0.3
        // back and not the sum.
        EXPECT_DOUBLE_EQ(Numbers::ParseDecimalComma(c.text, &ok), c.v == 0.1 + 0.2 ? 0.3 : c.v);
        EXPECT_TRUE(ok);
    }
    // Starts as true, so the first bad text has to clear it actively.
    bool ok = true;
    Numbers::ParseDecimalComma("1,2,3", &ok);
    EXPECT_FALSE(ok);
    Numbers::ParseDecimalComma("abc", &ok);
    EXPECT_FALSE(ok);
    // Infinity and not-a-number are refused as input, and so is 1e400, which is beyond the range
    // of a double.
    for (const char *text : {"inf", "-inf", "nan", "1e400"}) {
        Numbers::ParseDecimalComma(QString::fromLatin1(text), &ok);
        EXPECT_FALSE(ok) << text;
    }
    EXPECT_THROW(Numbers::StrToFloat("x1"), EConvertError);
}

TEST(Numbers, FixedDecimals)
{
    EXPECT_EQ(Numbers::FormatPoint(1234.5), "1234.50");
    EXPECT_EQ(Numbers::FormatPoint(0.19), "0.19");
    // A value that rounds to zero loses its minus sign as well.
    EXPECT_EQ(Numbers::FormatPoint(-0.001), "0.00");
    EXPECT_EQ(Numbers::FormatComma(7.5), "7,50");
    EXPECT_EQ(Numbers::FormatEuro(1234.5), "1.234,50 €");
    EXPECT_EQ(Numbers::FormatEuro(-12), "-12,00 €");
}

TEST(Numbers, HalvesToEven)
{
    // 2.5 lies midway between 2 and 3 and goes to the even 2, while 3.5 goes to 4. The 2.6 below
    // is no tie and rounds as usual.
    EXPECT_EQ(Numbers::RoundHalfEven(2.5), 2);
    EXPECT_EQ(Numbers::RoundHalfEven(3.5), 4);
    EXPECT_EQ(Numbers::RoundHalfEven(-2.5), -2);
    EXPECT_EQ(Numbers::RoundHalfEven(2.6), 3);
    // 0.125 is exact in binary, so this is a true tie and the even digit 2 wins.
    EXPECT_DOUBLE_EQ(Numbers::RoundHalfEven(0.125, 2), 0.12);
    EXPECT_DOUBLE_EQ(Numbers::RoundHalfEven(0.135, 2), 0.14);
    EXPECT_DOUBLE_EQ(Numbers::RoundHalfEven(1.006, 2), 1.01);
    EXPECT_EQ(Numbers::Trunc(-2.9), -2);
}

TEST(Numbers, LocaleIndependent)
{
    // A default-constructed QLocale takes the current default, so this keeps the one to put back.
    // A failing EXPECT does not leave the test, so the last line is still reached.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German));
    EXPECT_EQ(Numbers::FormatPoint(1.5), "1.50");
    QLocale::setDefault(QLocale(QLocale::English));
    EXPECT_EQ(Numbers::FormatDecimalComma(1.5), "1,5");
    QLocale::setDefault(saved);
}

TEST(Numbers, Dates)
{
    EXPECT_EQ(Numbers::FormatDate(QDate(2026, 12, 3)), "03.12.2026");
    bool ok = false;
    EXPECT_EQ(Numbers::ParseDate("03.12.2026", &ok), QDate(2026, 12, 3));
    EXPECT_TRUE(ok);
    // Refused are year-first order, text after the date, a two-digit year and an empty text. Day
    // and month may have one digit, as the 3.2.2026 below shows.
    for (const char *bad : {"2026-12-03", "03.12.2026 rubbish", "3.12.26", ""}) {
        Numbers::ParseDate(QString::fromLatin1(bad), &ok);
        EXPECT_FALSE(ok) << bad;
    }
    EXPECT_EQ(Numbers::ParseDate("3.2.2026", &ok), QDate(2026, 2, 3));
    EXPECT_EQ(Numbers::ParseDateTime("03.12.2026 07:05:09", &ok), QDateTime(QDate(2026, 12, 3), QTime(7, 5, 9)));
    EXPECT_TRUE(ok);
}

// The display formats of the screens: German separators whatever the process
// locale, halves away from zero at 15 significant digits.
TEST(Numbers, DisplayFormats)
{
    const QLocale saved;
    // English swaps the roles of point and comma, so the German results below cannot come from the
    // process locale.
    QLocale::setDefault(QLocale(QLocale::English));
    struct Case
    {
        const char *pattern;
        double value;
        const char *text;
    };
    // In a pattern the comma asks for thousands groups and the point marks the decimals; the
    // output uses the German signs instead. Without the comma 1234.5 stays 1234,50. A part after
    // the semicolon is the form for negative values.
    const Case cases[] = {
        {",0.00", 1234.5, "1.234,50"},
        {",0.00", 1234567.891, "1.234.567,89"},
        {",0.00", 0, "0,00"},
        {",0.00", -0.001, "0,00"},
        {",0.00", 2.675, "2,68"},      // binary 2.67499999..., shown as the customer reads it
        {",0.00", 0.125, "0,13"},      // halves away from zero on the screen
        {",0.00", -0.125, "-0,13"},
        {",0.00", 999.995, "1.000,00"}, // the carry adds a digit and a separator
        {",0.00;-,0.00", -3, "-3,00"},
        {"#,##0.00", 12.5, "12,50"},
        {"#,##0.00", 1000, "1.000,00"},
        {"0.00", 1234.5, "1234,50"},
        {"0.00", 1e-7, "0,00"},
        {"0", 2.5, "3"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Numbers::FormatFloat(c.pattern, c.value), c.text) << c.pattern << " " << c.value;

    EXPECT_EQ(Numbers::FormatN(1234.5), "1.234,50");
    EXPECT_EQ(Numbers::FormatN(0.29), "0,29");
    EXPECT_EQ(Numbers::FormatN(12.5, 0), "13");
    EXPECT_EQ(Numbers::FormatN(10, 0), "10");
    EXPECT_EQ(Numbers::FormatN(-1.5), "-1,50");
    EXPECT_EQ(Numbers::FormatN(1e15), "1.000.000.000.000.000,00");

    EXPECT_DOUBLE_EQ(Numbers::RoundHalfAwayFromZero(3.125, 2), 3.13);
    EXPECT_DOUBLE_EQ(Numbers::RoundHalfAwayFromZero(3.124999, 2), 3.12);
    // 1.005 is stored a little below its decimal value. Read at 15 significant digits it is a tie
    // again and goes up to 1.01, and the negative value mirrors it.
    EXPECT_DOUBLE_EQ(Numbers::RoundHalfAwayFromZero(1.005, 2), 1.01);
    EXPECT_DOUBLE_EQ(Numbers::RoundHalfAwayFromZero(-1.005, 2), -1.01);
    EXPECT_DOUBLE_EQ(Numbers::RoundHalfAwayFromZero(0.1 + 0.2, 2), 0.3);
    QLocale::setDefault(saved);
}

}  // namespace tst_numbers
