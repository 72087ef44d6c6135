#pragma once

// Holidays and definitions the calendar tests share: a small description file
// with the sets "AT" (default of "AT"), "DE" (default of "D") and a regional
// set whose id is longer than ten characters.

#include "plugin/kalender/model/ukalenderpluginsettings.h"

#include <pugixml.hpp>

#include <QString>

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

} // namespace kalendertest
