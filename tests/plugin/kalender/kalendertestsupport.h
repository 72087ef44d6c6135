#pragma once

// Holidays and definitions the calendar tests share: a small description file
// with the sets "AT" (default of "AT"), "DE" (default of "D") and a regional
// set whose id is longer than ten characters.

#include "gui/skin/uskinfonts.h"
#include "plugin/kalender/model/ukalenderapplicationsettings.h"
#include "plugin/kalender/model/ukalenderpluginsettings.h"
#include "plugin/kalender/model/ukalenderprojektdefinition.h"
#include "support/testsupport.h"

#include <pugixml.hpp>

#include <QString>

#include <gtest/gtest.h>

namespace kalendertest {

inline const char *HolidayXml()
{
    return R"(<plugin><holidays>
  <sets>
    <set id="AT" title="Österreich" countryDefault="AT"/>
    <set id="DE" title="Deutschland" countryDefault="D"/>
    <set id="AT-Salzburg" title="Salzburg" countryDefault=""/>
  </sets>
  <year>
    <holiday date="01.01.2008" sets="AT,DE">Neujahr</holiday>
    <holiday date="06.01.2008" sets="AT">Heilige Drei Könige</holiday>
    <holiday date="24.09.2008" sets="AT-Salzburg">Rupertitag</holiday>
    <holiday date="03.10.2008" sets="DE">Tag der Deutschen Einheit</holiday>
    <holiday date="26.10.2008" sets="AT">Nationalfeiertag</holiday>
    <holiday date="25.12.2008" sets="AT">Christtag</holiday>
    <holiday date="25.12.2008" sets="DE">1. Weihnachtstag</holiday>
  </year>
  <YEAR>
    <holiday date="01.01.2009" sets="AT,DE">Neujahr</holiday>
    <holiday date="01.05.2009" sets="AT">Staatsfeiertag</holiday>
  </YEAR>
  <year>
    <holiday date="01.01.2010" sets="AT,DE">Neujahr</holiday>
  </year>
</holidays></plugin>)";
}

// Loads the holidays of the text into the settings; raises as the load does.
inline void LoadHolidays(pelvaro::TKalenderPluginSettings &settings, const char *xml)
{
    pugi::xml_document doc;
    doc.load_string(xml);
    settings.LoadHolidays(doc.document_element());
}

// Tests that draw calendars: the bundled fonts, the holidays above as the
// station's source with country "AT", and a definition holding the "AT" set.
class TDrawingFixture : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { pelvaro::TSkinFonts::Initialize(pelvaro::test::programDir() + QStringLiteral("/fonts")); }
    void SetUp() override
    {
        LoadHolidays(settings, HolidayXml());
        pelvaro::TKalenderApplicationSettings::SetHolidaySourceForTests(&settings, QStringLiteral("AT"));
        definition.AddHolidaySet(settings.GetFeiertagset(QStringLiteral("AT"), false));
    }
    void TearDown() override { pelvaro::TKalenderApplicationSettings::SetHolidaySourceForTests(nullptr); }

    pelvaro::TKalenderPluginSettings settings;
    pelvaro::TKalenderProjektDefinition definition;
};

} // namespace kalendertest
