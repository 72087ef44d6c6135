/*
 * Reads the holidays of the description file and tells which holiday falls on a date. LoadFromXml
 * has the base class read the catalogue, then LoadHolidays fills Sets and Holidays. The two lists
 * are tied only by id text: a holiday may name an id that no set has, and this raises no error.
 * IsHoliday and GetHolidayName both rest on FindHoliday, so they agree on which entry counts. The
 * lookups return pointers to list entries, not copies.
 */
#include "ukalenderpluginsettings.h"

#include "plugin/common/model/upluginvaluetext.h"
#include "system/text/unumbers.h"
#include "system/uexception.h"

#include <pugixml.hpp>

namespace pelvaro {

namespace V = PluginValueText;

// --- TKalenderFeiertagSet --------------------------------------------------------

std::unique_ptr<IXmlObject> TKalenderFeiertagSet::NewObject() const
{
    return std::make_unique<TKalenderFeiertagSet>();
}

void TKalenderFeiertagSet::SaveToXml(const pugi::xml_node &) const
{
    throw Exception(Format("%s.Save: not yet implemented", ClassName()));
}

void TKalenderFeiertagSet::LoadFromXml(const pugi::xml_node &node)
{
    Id = V::Attribute(node, "id");
    Title = V::Attribute(node, "title");
    CountryDefault = V::Attribute(node, "countryDefault");
}

void TKalenderFeiertagSet::Assign(const IXmlObject &other)
{
    // The reference cast throws std::bad_cast for an object of another class, while Equals casts
    // the address and returns false.
    const auto &o = dynamic_cast<const TKalenderFeiertagSet &>(other);
    Id = o.Id;
    Title = o.Title;
    CountryDefault = o.CountryDefault;
}

bool TKalenderFeiertagSet::Equals(const IXmlObject &other) const
{
    const auto *o = dynamic_cast<const TKalenderFeiertagSet *>(&other);
    return o && Id == o->Id && Title == o->Title && CountryDefault == o->CountryDefault;
}

// --- TKalenderFeiertag -------------------------------------------------------------

std::unique_ptr<IXmlObject> TKalenderFeiertag::NewObject() const
{
    return std::make_unique<TKalenderFeiertag>();
}

void TKalenderFeiertag::SaveToXml(const pugi::xml_node &) const
{
    throw Exception(Format("%s.Save", ClassName()));
}

void TKalenderFeiertag::LoadFromXml(const pugi::xml_node &node)
{
    // The date is checked before any field is set, so a bad one leaves the object as it was. Empty
    // sets need their own case because splitting an empty text would give one empty id. As blanks
    // are kept, "AT, DE" gives "AT" and " DE", and the latter does not match the id "DE".
    PELVARO_TRY
    {
        const QString date = V::Attribute(node, "date");
        bool ok = false;
        const QDate parsed = Numbers::ParseDate(date, &ok);
        if (!ok || !parsed.isValid())
            throw EConvertError(Format("'%s' is not a valid date", date));
        Date = parsed;
        const QString sets = V::Attribute(node, "sets");
        SetIds = sets.isEmpty() ? QStringList() : sets.split(u',');
        Name = V::Text(node);
    }
    PELVARO_RETHROW("%s.Load", ClassName())
}

void TKalenderFeiertag::Assign(const IXmlObject &other)
{
    const auto &o = dynamic_cast<const TKalenderFeiertag &>(other);
    Date = o.Date;
    Name = o.Name;
    SetIds = o.SetIds;
}

bool TKalenderFeiertag::Equals(const IXmlObject &other) const
{
    const auto *o = dynamic_cast<const TKalenderFeiertag *>(&other);
    return o && Name == o->Name && Date == o->Date && SetIds == o->SetIds;
}

bool TKalenderFeiertag::IsInSet(const QString &id) const
{
    return SetIds.contains(id, Qt::CaseInsensitive);
}

// --- TKalenderPluginSettings -------------------------------------------------------

TKalenderPluginSettings::TKalenderPluginSettings()
    : Sets(std::make_unique<TKalenderFeiertagSet>()), Holidays(std::make_unique<TKalenderFeiertag>())
{
}

TKalenderPluginSettings::~TKalenderPluginSettings() = default;

void TKalenderPluginSettings::LoadFromXml(pugi::xml_document &doc)
{
    // The catalogue is already loaded when the holidays fail; nothing here takes it back.
    PELVARO_TRY
    {
        TPluginKatalogSettings::LoadFromXml(doc);
        LoadHolidays(doc.document_element());
    }
    PELVARO_RETHROW("%s.Load", ClassName())
}

void TKalenderPluginSettings::LoadHolidays(const pugi::xml_node &root)
{
    const pugi::xml_node holidays = V::RequireChild(root, "holidays");
    Sets.LoadFromXml(V::RequireChild(holidays, "sets"), QString());
    // Makes a second load replace the holidays instead of adding to them.
    Holidays.Clear();
    // Counts across all years, while ForEachEntry is handed the limit anew for each year. With a
    // limit of 100, two years of 60 entries each would fail at the 41st entry of the second.
    int entries = 0;
    for (const pugi::xml_node &year : holidays.children()) {
        // The sets element and comments are children of holidays too and are passed over here.
        if (year.type() != pugi::node_element || !V::SameWord(year.name(), "year"))
            continue;
        V::ForEachEntry(year, "year", kMaxListEntries, V::TEntryKind::Elements, [&](const pugi::xml_node &n) {
            if (++entries > kMaxListEntries)
                throw Exception(Format("Too many entries in %s (more than %d)", QStringLiteral("holidays"),
                                       kMaxListEntries));
            // Loaded before it is added, so an entry with a bad date does not get into the list.
            // Adding keeps the file order, on which FindHoliday and the first and last date
            // depend.
            auto holiday = std::make_unique<TKalenderFeiertag>();
            holiday->LoadFromXml(n);
            Holidays.Add(std::move(holiday));
        });
    }
}

QDate TKalenderPluginSettings::GetFirstHolidayDate() const
{
    // Nothing is sorted or compared: this is the earliest date only if the file lists its holidays
    // by date. The same goes for the last one.
    return Holidays.Count() ? Holiday(0)->Date : QDate();
}

QDate TKalenderPluginSettings::GetLastHolidayDate() const
{
    return Holidays.Count() ? Holiday(Holidays.Count() - 1)->Date : QDate();
}

const TKalenderFeiertag *TKalenderPluginSettings::FindHoliday(const QList<const TKalenderFeiertagSet *> &sets,
                                                              const QDate &date) const
{
    const TKalenderFeiertag *found = nullptr;
    for (int i = 0; i < Holidays.Count(); ++i) {
        const TKalenderFeiertag *holiday = Holiday(i);
        if (holiday->Date != date)
            continue;
        for (const TKalenderFeiertagSet *set : sets)
            if (set && holiday->IsInSet(set->Id)) {
                // The break leaves only the loop over the sets, as one matching set is enough. The
                // search through the holidays goes on, so of two entries for 26.12.2026 in the set
                // "AT" the second is returned. An empty list of sets finds nothing.
                found = holiday;
                break;
            }
    }
    return found;
}

bool TKalenderPluginSettings::IsHoliday(const QList<const TKalenderFeiertagSet *> &sets, const QDate &date) const
{
    return FindHoliday(sets, date) != nullptr;
}

void TKalenderPluginSettings::GetHolidayName(const QList<const TKalenderFeiertagSet *> &sets, QString &name,
                                             const QDate &date) const
{
    if (const TKalenderFeiertag *holiday = FindHoliday(sets, date))
        name = holiday->Name;
}

const TKalenderFeiertagSet *TKalenderPluginSettings::GetFeiertagset(const QString &id, bool allowMissing) const
{
    // Compares exactly, unlike IsInSet: "at" does not find the set "AT" here, though a holiday
    // tagged "at" belongs to it.
    for (int i = 0; i < Sets.Count(); ++i)
        if (Set(i)->Id == id)
            return Set(i);
    if (!allowMissing)
        throw Exception(Format("%s.GetFeiertagset: Set %s not found", ClassName(), id));
    return nullptr;
}

const TKalenderFeiertagSet *TKalenderPluginSettings::GetFeiertagsetDefault(const QString &country,
                                                                           bool allowMissing) const
{
    // Runs to the end, so of two sets with the default "AT" the later one is returned, where
    // GetFeiertagset would stop at the first. An empty country matches a set whose CountryDefault
    // is empty.
    const TKalenderFeiertagSet *found = nullptr;
    for (int i = 0; i < Sets.Count(); ++i)
        if (Set(i)->CountryDefault.compare(country, Qt::CaseInsensitive) == 0)
            found = Set(i);
    if (!found && !allowMissing)
        throw Exception(Format("%s.GetFeiertagsetDefault: no default set found for country %s", ClassName(), country));
    return found;
}

} // namespace pelvaro
