#pragma once

// The calendar's template and project definition: the framework's, with the
// month the calendar starts with and the holiday sets it marks, and the page
// layout class that knows calendar areas ("kalenderarea").
//
//   <startdate>39448</startdate>          days since 30.12.1899, decimal comma
//   <holidaySets><set id="AT"/></holidaySets>

#include "plugin/common/model/upluginprojektdefinition.h"
#include "plugin/common/model/upluginprojektpagelayout.h"

#include <QDate>
#include <QList>

namespace pelvaro {

class TKalenderFeiertagSet;

class TKalenderProjektPageLayout : public TPluginProjektPageLayout
{
public:
    TKalenderProjektPageLayout();
    QString ClassName() const override { return QStringLiteral("TKalenderProjektPageLayout"); }
    std::unique_ptr<TPluginProjektPageLayout> Create() const override;
};

class TKalenderProjektDefinition : public TPluginProjektDefinition
{
public:
    TKalenderProjektDefinition();
    QString ClassName() const override { return QStringLiteral("TKalenderProjektDefinition"); }
    std::unique_ptr<TPluginProjektDefinition> Create() const override;
    void LoadFromXml(pugi::xml_document &doc) override;
    void SaveToXml(pugi::xml_document &doc) override;
    void Assign(const TPluginProjektDefinition &source) override;
    void AssignDescription(const TPluginProjektDefinition &source) override;

    void AddHolidaySet(const TKalenderFeiertagSet *set);
    void RemoveHolidaySet(const TKalenderFeiertagSet *set);
    bool ContainsHolidaySet(const TKalenderFeiertagSet *set) const;

    // The day count of the files: whole days since 30.12.1899 with a decimal
    // comma ("39448" is 1.1.2008, "39448,5" its noon); 0 is no date. A point,
    // or anything else that is no such number, raises EConvertError.
    static QDate DayCountToDate(const QString &text);
    static QString DateToDayCount(const QDate &date);

    QDate StartDate; // the 1st of the first month; null: none saved
    // The active sets, in order; they belong to the plug-in's description file.
    QList<const TKalenderFeiertagSet *> HolidaySets;
    bool NoHolidaySets = false;
};

} // namespace pelvaro
