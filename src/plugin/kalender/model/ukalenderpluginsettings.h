#pragma once

// The calendar plug-in's description file: the framework's catalogue plus the
// holidays the lab ships with the plug-in. Holidays are listed, never
// computed: every holiday date of the years a calendar can be made for,
// tagged with the holiday sets (a country's or a region's) it belongs to.
//
//   <holidays>
//     <sets><set id="AT" title="Österreich" countryDefault="AT"/>...</sets>
//     <year><holiday date="01.01.2026" sets="AT,DE">Neujahr</holiday>...</year>
//     ...
//   </holidays>

#include "business/settings/uxmlobjectlist.h"
#include "plugin/common/model/upluginkatalogsettings.h"

#include <QDate>
#include <QString>
#include <QStringList>

namespace pelvaro {

class TKalenderFeiertagSet : public IXmlObject
{
public:
    std::unique_ptr<IXmlObject> NewObject() const override;
    QString ClassName() const override { return QStringLiteral("TKalenderFeiertagSet"); }
    // Sets are never written: raises "%s.Save: not yet implemented".
    void SaveToXml(const pugi::xml_node &node) const override;
    void LoadFromXml(const pugi::xml_node &node) override;
    void Initialize() override {}
    void Assign(const IXmlObject &other) override;
    bool Equals(const IXmlObject &other) const override;

    QString Id;
    QString Title;
    QString CountryDefault;
};

class TKalenderFeiertag : public IXmlObject
{
public:
    std::unique_ptr<IXmlObject> NewObject() const override;
    QString ClassName() const override { return QStringLiteral("TKalenderFeiertag"); }
    // Raises "%s.Save".
    void SaveToXml(const pugi::xml_node &node) const override;
    // "date" as "dd.mm.yyyy", "sets" split at "," (blanks kept), the text as name.
    void LoadFromXml(const pugi::xml_node &node) override;
    void Initialize() override {}
    void Assign(const IXmlObject &other) override;
    bool Equals(const IXmlObject &other) const override;
    // The id is one of SetIds, ignoring case.
    bool IsInSet(const QString &id) const;

    QDate Date;
    QString Name;
    QStringList SetIds;
};

class TKalenderPluginSettings : public TPluginKatalogSettings
{
public:
    TKalenderPluginSettings();
    ~TKalenderPluginSettings() override;

    QString ClassName() const override { return QStringLiteral("TKalenderPluginSettings"); }
    // The catalogue, then "holidays" with its "sets" and every "year" (any case);
    // failures become "%s.Load".
    void LoadFromXml(pugi::xml_document &doc) override;
    // Reads only the holidays element (the catalogue's own load does the rest).
    void LoadHolidays(const pugi::xml_node &root);

    // The first and last holiday in file order; a null date when there is none.
    QDate GetFirstHolidayDate() const;
    QDate GetLastHolidayDate() const;
    // The holiday on that date in one of the sets: the last one in file order.
    const TKalenderFeiertag *FindHoliday(const QList<const TKalenderFeiertagSet *> &sets, const QDate &date) const;
    bool IsHoliday(const QList<const TKalenderFeiertagSet *> &sets, const QDate &date) const;
    // Stores the holiday's name; name keeps its value when there is none.
    void GetHolidayName(const QList<const TKalenderFeiertagSet *> &sets, QString &name, const QDate &date) const;
    // Exact id; the first match. Missing and not allowed: "%s.GetFeiertagset: Set %s not found".
    const TKalenderFeiertagSet *GetFeiertagset(const QString &id, bool allowMissing) const;
    // The last set whose CountryDefault equals the country ignoring case. Missing and
    // not allowed: "%s.GetFeiertagsetDefault: no default set found for country %s".
    const TKalenderFeiertagSet *GetFeiertagsetDefault(const QString &country, bool allowMissing) const;

    int SetCount() const { return Sets.Count(); }
    const TKalenderFeiertagSet *Set(int index) const { return Sets.ItemAs<TKalenderFeiertagSet>(index); }
    int HolidayCount() const { return Holidays.Count(); }
    const TKalenderFeiertag *Holiday(int index) const { return Holidays.ItemAs<TKalenderFeiertag>(index); }

    TXmlObjectList Sets;
    TXmlObjectList Holidays;
};

} // namespace pelvaro
