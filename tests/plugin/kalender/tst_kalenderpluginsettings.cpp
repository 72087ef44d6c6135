// Holiday sets and holidays of the calendar's description file.

#include "kalendertestsupport.h"
#include "support/testsupport.h"
#include "system/uexception.h"

#include <gtest/gtest.h>

namespace tst_kalenderpluginsettings {

namespace kalenderpluginsettings_tst {

using namespace pelvaro;

// Turns set ids into the pointer list that IsHoliday and GetHolidayName take, in the order given,
// so a case can ask for the same sets both ways round. The struct does not own the sets.
struct Sets
{
    explicit Sets(const TKalenderPluginSettings &settings, const QStringList &ids)
    {
        // With false an unknown id raises instead of giving null, so a mistyped id in the table
        // stops the test here.
        for (const QString &id : ids)
            list.append(settings.GetFeiertagset(id, false));
    }
    QList<const TKalenderFeiertagSet *> list;
};

TEST(KalenderPluginSettings, LookupTable)
{
    TKalenderPluginSettings settings;
    kalendertest::LoadHolidays(settings, kalendertest::HolidayXml());
    ASSERT_EQ(settings.SetCount(), 3);
    ASSERT_EQ(settings.HolidayCount(), 10); // the capital YEAR is read too
    EXPECT_EQ(settings.GetFirstHolidayDate(), QDate(2008, 1, 1));
    EXPECT_EQ(settings.GetLastHolidayDate(), QDate(2010, 1, 1));

    // A null name stands for "no holiday", so this one field drives both checks in the loop:
    // IsHoliday must return false and GetHolidayName must leave its argument alone.
    const struct { QStringList sets; QDate date; const char *name; } cases[] = {
        {{"AT"}, QDate(2008, 1, 6), "Heilige Drei Könige"},
        {{"DE"}, QDate(2008, 1, 6), nullptr},          // only an inactive set has it
        {{"DE", "AT"}, QDate(2008, 1, 6), "Heilige Drei Könige"},
        {{"AT"}, QDate(2008, 12, 25), "Christtag"},
        {{"AT", "DE"}, QDate(2008, 12, 25), "1. Weihnachtstag"}, // the later one in the file wins
        {{"DE", "AT"}, QDate(2008, 12, 25), "1. Weihnachtstag"},
        {{"AT-Salzburg"}, QDate(2008, 9, 24), "Rupertitag"},
        {{"AT"}, QDate(2008, 9, 24), nullptr},
        {{}, QDate(2008, 1, 1), nullptr},
        {{"AT"}, QDate(2009, 5, 1), "Staatsfeiertag"},
        {{"AT"}, QDate(2009, 5, 2), nullptr},
    };
    for (const auto &c : cases) {
        const Sets sets(settings, c.sets);
        const QString label = c.sets.join(u',') + QLatin1Char(' ') + c.date.toString(Qt::ISODate);
        EXPECT_EQ(settings.IsHoliday(sets.list, c.date), c.name != nullptr) << qPrintable(label);
        // The preset text shows whether GetHolidayName wrote anything. For AT on 2009-05-02 it
        // must still read "unchanged", so callers have to set their own default first.
        QString name = QStringLiteral("unchanged");
        settings.GetHolidayName(sets.list, name, c.date);
        EXPECT_EQ(name, c.name ? QString::fromUtf8(c.name) : QStringLiteral("unchanged")) << qPrintable(label);
    }
}

TEST(KalenderPluginSettings, SetIdsAndCountryDefaults)
{
    TKalenderPluginSettings settings;
    kalendertest::LoadHolidays(settings, R"(<p><holidays><sets>
        <set id="X" title="Erster" countryDefault="A"/><set id="Y" title="Zweiter" countryDefault="a"/>
        <set id="Z"/></sets>
        <year><holiday date="01.01.2030" sets="X, Y">Neujahr</holiday></year>
        <holiday date="02.01.2030" sets="X">Daneben</holiday></holidays></p>)");
    // X is the default for "A" and Y for "a". Asking for "A" gives Y, so the country is compared
    // without regard to case and the later set wins.
    EXPECT_EQ(settings.GetFeiertagsetDefault(QStringLiteral("A"), false)->Id, QStringLiteral("Y"));
    // With true a missing default comes back as null; the same kind of lookup with false raises
    // further down.
    EXPECT_EQ(settings.GetFeiertagsetDefault(QStringLiteral("AT"), true), nullptr);
    EXPECT_EQ(settings.GetFeiertagset(QStringLiteral("x"), true), nullptr); // ids are exact
    EXPECT_EQ(settings.Set(2)->Title, QString());
    ASSERT_EQ(settings.HolidayCount(), 1); // a holiday outside a year is not read
    const TKalenderFeiertag *holiday = settings.Holiday(0);
    // Unlike GetFeiertagset, IsInSet ignores case: "x" finds the X in the holiday's list.
    EXPECT_TRUE(holiday->IsInSet(QStringLiteral("x")));
    // The list "X, Y" is cut at the comma and not trimmed, giving "X" and " Y", so a blank after
    // the comma becomes part of the id.
    EXPECT_FALSE(holiday->IsInSet(QStringLiteral("Y"))); // " Y" keeps its blank
    EXPECT_TRUE(holiday->IsInSet(QStringLiteral(" Y")));

    // Caught by hand rather than with EXPECT_THROW because the message text, including the id
    // asked for, is checked too.
    try {
        settings.GetFeiertagset(QStringLiteral("Q"), false);
        FAIL() << "a missing set must raise";
    } catch (const std::exception &e) {
        EXPECT_EQ(ExceptionMessage(e), QStringLiteral("TKalenderPluginSettings.GetFeiertagset: Set Q not found"));
    }
    try {
        settings.GetFeiertagsetDefault(QStringLiteral("CH"), false);
        FAIL() << "a missing default must raise";
    } catch (const std::exception &e) {
        EXPECT_EQ(ExceptionMessage(e),
                  QStringLiteral("TKalenderPluginSettings.GetFeiertagsetDefault: no default set found for country CH"));
    }
}

TEST(KalenderPluginSettings, DamagedHolidaysFailTheLoad)
{
    // In order: no holidays element, no sets element, no date, a day that does not exist, and a
    // date not written as dd.mm.yyyy. The last three carry an empty sets element, so they get past
    // the fault of the second case.
    const char *cases[] = {
        "<p/>",
        "<p><holidays><year/></holidays></p>",
        R"(<p><holidays><sets/><year><holiday sets="AT">Ohne Datum</holiday></year></holidays></p>)",
        R"(<p><holidays><sets/><year><holiday date="31.02.2030" sets="AT">Kein Tag</holiday></year></holidays></p>)",
        R"(<p><holidays><sets/><year><holiday date="2030-01-01" sets="AT">Falsch</holiday></year></holidays></p>)",
    };
    for (const char *xml : cases) {
        // Each case gets new settings, so nothing read before one failure can affect the next.
        TKalenderPluginSettings settings;
        EXPECT_THROW(kalendertest::LoadHolidays(settings, xml), std::exception) << xml;
    }
}

TEST(KalenderPluginSettings, SetsAndHolidaysAreNeverWritten)
{
    // The document supplies real nodes to write to, so the exception comes from SaveToXml itself
    // and not from an invalid target.
    pugi::xml_document doc;
    TKalenderFeiertagSet set;
    TKalenderFeiertag holiday;
    try {
        set.SaveToXml(doc.append_child("set"));
        FAIL();
    } catch (const std::exception &e) {
        EXPECT_EQ(ExceptionMessage(e), QStringLiteral("TKalenderFeiertagSet.Save: not yet implemented"));
    }
    EXPECT_THROW(holiday.SaveToXml(doc.append_child("holiday")), Exception);
}

} // namespace kalenderpluginsettings_tst

}  // namespace tst_kalenderpluginsettings
