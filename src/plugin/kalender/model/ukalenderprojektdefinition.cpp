/*
 * Loads, saves and copies the calendar's own part of a project: the start date and the chosen
 * holiday sets. These methods run their base class counterpart first and then handle the
 * calendar's fields. In the XML the date is a day count and a set is its id. HolidaySets holds
 * plain pointers and owns nothing, so the settings the sets come from must outlive the definition.
 * NoHolidaySets tells a file without the holidaySets element from one with an empty selection.
 */
#include "ukalenderprojektdefinition.h"

#include "ukalenderapplicationsettings.h"
#include "ukalenderpluginsettings.h"
#include "ukalenderprojektpagelayoutkalenderarea.h"
#include "plugin/common/model/upluginvaluetext.h"
#include "system/text/unumbers.h"
#include "system/uexception.h"

#include <pugixml.hpp>

#include <cmath>

namespace pelvaro {

namespace V = PluginValueText;

namespace {

// Day 0 of the stored count: 31.12.1899 is day 1, 1.1.1900 is day 2 and 1.1.2026 is day 46023.
const QDate kDayZero(1899, 12, 30);
// 1.1.0100 to 31.12.9999, the dates the class library knows.
constexpr double kMinDayCount = -657434;
constexpr double kMaxDayCount = 2958466;

} // namespace

// --- page layout ---------------------------------------------------------------------

TKalenderProjektPageLayout::TKalenderProjektPageLayout()
{
    // Made once, on the first construction, and shared by all layouts of this class.
    static const std::shared_ptr<const TPluginProjektPageLayoutArea> kalender =
        std::make_shared<TKalenderProjektPageLayoutKalenderArea>();
    RegisterAreaClass(QStringLiteral("kalenderarea"), kalender);
}

std::unique_ptr<TPluginProjektPageLayout> TKalenderProjektPageLayout::Create() const
{
    return std::make_unique<TKalenderProjektPageLayout>();
}

// --- definition ------------------------------------------------------------------------

TKalenderProjektDefinition::TKalenderProjektDefinition()
{
    PageLayoutClass = std::make_shared<TKalenderProjektPageLayout>();
}

std::unique_ptr<TPluginProjektDefinition> TKalenderProjektDefinition::Create() const
{
    return std::make_unique<TKalenderProjektDefinition>();
}

QDate TKalenderProjektDefinition::DayCountToDate(const QString &text)
{
    const QString trimmed = text.trimmed();
    // A text with a point is refused before parsing: "46023" passes, "46023.5" throws.
    bool ok = !trimmed.contains(u'.');
    const double value = ok ? Numbers::ParseDecimalComma(trimmed, &ok) : 0.0;
    // Has to come before the cast below, which is undefined for NaN and for values beyond qint64.
    if (!ok || !std::isfinite(value) || value < kMinDayCount || value > kMaxDayCount)
        throw EConvertError(Format("'%s' is not a valid floating point value", text));
    // Cuts the time of day towards zero: 46023.75 becomes 46023, which is 1.1.2026. Values between
    // -1 and 1 become 0, which stands for no date.
    const qint64 days = static_cast<qint64>(std::trunc(value));
    return days == 0 ? QDate() : kDayZero.addDays(days);
}

QString TKalenderProjektDefinition::DateToDayCount(const QDate &date)
{
    // An invalid date is written as "0", which DayCountToDate reads back as a null date.
    return date.isValid() ? QString::number(kDayZero.daysTo(date)) : QStringLiteral("0");
}

void TKalenderProjektDefinition::LoadFromXml(pugi::xml_document &doc)
{
    TPluginProjektDefinition::LoadFromXml(doc);
    const pugi::xml_node root = doc.document_element();
    QString start;
    // Without a start date in the file StartDate keeps its value, whereas the holiday sets are
    // cleared in any case.
    if (V::OptionalText(root, "startdate", start))
        StartDate = DayCountToDate(start);
    HolidaySets.clear();
    const pugi::xml_node sets = root.child("holidaySets");
    if (!sets) {
        NoHolidaySets = true;
        return;
    }
    NoHolidaySets = false;
    const TKalenderPluginSettings &settings = TKalenderApplicationSettings::HolidaySettings();
    V::ForEachEntry(sets, "holidaySets", kMaxListEntries, V::TEntryKind::Elements, [&](const pugi::xml_node &n) {
        // Missing sets are allowed, so an id the settings do not know is dropped and the project
        // still loads. A repeated id is taken once.
        const TKalenderFeiertagSet *set = settings.GetFeiertagset(V::Attribute(n, "id"), true);
        if (set && !HolidaySets.contains(set))
            HolidaySets.append(set);
    });
}

void TKalenderProjektDefinition::SaveToXml(pugi::xml_document &doc)
{
    TPluginProjektDefinition::SaveToXml(doc);
    pugi::xml_node root = doc.document_element();
    V::AddText(root, "startdate", DateToDayCount(StartDate));
    // Written even when the list is empty, so that a later load finds an empty selection and not a
    // missing one.
    pugi::xml_node sets = root.append_child("holidaySets");
    for (const TKalenderFeiertagSet *set : HolidaySets)
        V::SetAttribute(sets.append_child("set"), "id", set->Id);
}

void TKalenderProjektDefinition::Assign(const TPluginProjektDefinition &source)
{
    TPluginProjektDefinition::Assign(source);
    if (const auto *s = dynamic_cast<const TKalenderProjektDefinition *>(&source)) {
        StartDate = s->StartDate;
        HolidaySets = s->HolidaySets;
        NoHolidaySets = s->NoHolidaySets;
    }
}

void TKalenderProjektDefinition::AssignDescription(const TPluginProjektDefinition &source)
{
    TPluginProjektDefinition::AssignDescription(source);
    if (const auto *s = dynamic_cast<const TKalenderProjektDefinition *>(&source)) {
        StartDate = s->StartDate;
        // A source without the element keeps the sets chosen here: "AT" stays. A source with an
        // empty element clears them.
        if (!s->NoHolidaySets) {
            HolidaySets = s->HolidaySets;
            NoHolidaySets = false;
        }
    }
}

void TKalenderProjektDefinition::AddHolidaySet(const TKalenderFeiertagSet *set)
{
    if (set && !HolidaySets.contains(set))
        HolidaySets.append(set);
    // Set even for a null or repeated set: from now on AssignDescription passes this selection on.
    NoHolidaySets = false;
}

void TKalenderProjektDefinition::RemoveHolidaySet(const TKalenderFeiertagSet *set)
{
    // Leaves NoHolidaySets alone, so removing the last set after a choice still counts as an empty
    // selection.
    HolidaySets.removeAll(set);
}

bool TKalenderProjektDefinition::ContainsHolidaySet(const TKalenderFeiertagSet *set) const
{
    // Compares pointers, not ids: a set with the same id from another settings object is not
    // found.
    return HolidaySets.contains(set);
}

} // namespace pelvaro
