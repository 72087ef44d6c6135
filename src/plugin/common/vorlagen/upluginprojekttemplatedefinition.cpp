/*
 * Converts one template entry of the catalogue between an XML node and plain fields, and copies
 * and compares such entries. Loading and saving go through the TSettings helpers for attributes
 * and child texts and through Numbers for figures and dates, and both wrap an error in one that
 * names the class and the direction. VisibilityText holds the spelling of the visibility values
 * for both directions, so what is saved can be read back. Assign and Equals work on the same nine
 * fields.
 */
#include "upluginprojekttemplatedefinition.h"

#include "business/settings/usettings.h"
#include "system/text/unumbers.h"
#include "system/uexception.h"

#include <pugixml.hpp>

#include <limits>

namespace pelvaro {

namespace {

// The text is trimmed for parsing but quoted untrimmed in the error, so stray blanks stay visible
// in the log.
QDateTime parseReleaseDate(const QString &text)
{
    bool ok = false;
    const QDateTime value = Numbers::ParseDateTime(text.trimmed(), &ok);
    if (!ok || !value.isValid())
        throw EConvertError(Format("'%s' is not a valid date and time", text));
    return value;
}

} // namespace

QString TPluginProjektTemplateDefinition::VisibilityText(TPluginProjektTemplateVisibility visibility)
{
    switch (visibility) {
    case TPluginProjektTemplateVisibility::Deprecated:
        return QStringLiteral("deprecated");
    case TPluginProjektTemplateVisibility::None:
        return QStringLiteral("none");
    // Leaves the switch for the final return, so a value outside the enumerators also gives "all".
    case TPluginProjektTemplateVisibility::All:
        break;
    }
    return QStringLiteral("all");
}

void TPluginProjektTemplateDefinition::LoadFromXml(const pugi::xml_node &node)
{
    try {
        // Read first because the repository names a skipped entry by its Id, even when a later
        // field fails. Fields are set one by one, so a failure leaves the earlier ones already
        // replaced.
        Id = TSettings::Attribute(node, QStringLiteral("id"));
        Title = TSettings::Attribute(node, QStringLiteral("title"));
        PreviewImage = TSettings::RequireChildText(node, QStringLiteral("previewimage"));
        Size = Numbers::StrToInt(TSettings::RequireChildText(node, QStringLiteral("size")).trimmed());
        const qint64 pages = Numbers::StrToInt(TSettings::RequireChildText(node, QStringLiteral("pages")).trimmed());
        // The range is checked in 64 bits before the narrowing cast: 3000000000 is above
        // 2147483647 and is refused instead of being turned into a wrong int.
        if (pages < std::numeric_limits<int>::min() || pages > std::numeric_limits<int>::max())
            throw EConvertError(Format("'%s' is not a valid integer value", QString::number(pages)));
        Pages = static_cast<int>(pages);
        ReleaseDate = parseReleaseDate(TSettings::RequireChildText(node, QStringLiteral("releasedate")));
        ProduktKategorie = TSettings::RequireChildText(node, QStringLiteral("produktKategorie"));
        // Cleared first so that a reused object does not keep its old address when the optional
        // child is absent.
        InfoUrl.clear();
        TSettings::OptionalChildText(node, QStringLiteral("infourl"), InfoUrl);
        Category = TSettings::RequireChildText(node, QStringLiteral("category"));
        Version = TSettings::RequireChildText(node, QStringLiteral("version"));
        const QString visibility = TSettings::RequireChildText(node, QStringLiteral("visibility")).trimmed();
        // Comparing with VisibilityText keeps the spelling in one place; " NONE " is trimmed and
        // matches None. A new enumerator has to be added to this list as well as to the switch.
        for (const auto v : {TPluginProjektTemplateVisibility::All, TPluginProjektTemplateVisibility::Deprecated,
                             TPluginProjektTemplateVisibility::None}) {
            if (visibility.compare(VisibilityText(v), Qt::CaseInsensitive) == 0)
                Visibility = v;
        }
    } catch (const std::exception &e) {
        throw CreateFmt("%s.Load", e, ClassName());
    }
}

void TPluginProjektTemplateDefinition::SaveToXml(pugi::xml_node &node) const
{
    try {
        TSettings::SetAttribute(node, QStringLiteral("id"), Id);
        TSettings::SetAttribute(node, QStringLiteral("title"), Title);
        TSettings::AppendChildText(node, QStringLiteral("previewimage"), PreviewImage);
        TSettings::AppendChildText(node, QStringLiteral("releasedate"), Numbers::FormatDateTime(ReleaseDate));
        TSettings::AppendChildText(node, QStringLiteral("version"), Version);
        TSettings::AppendChildText(node, QStringLiteral("infourl"), InfoUrl);
        TSettings::AppendChildText(node, QStringLiteral("produktKategorie"), ProduktKategorie);
        TSettings::AppendChildText(node, QStringLiteral("category"), Category);
        TSettings::AppendChildText(node, QStringLiteral("visibility"), VisibilityText(Visibility));
        pugi::xml_node size = TSettings::AppendChildText(node, QStringLiteral("size"), QString::number(Size));
        // Information for other readers: LoadFromXml does not look at the unit and takes the
        // number as it stands.
        TSettings::SetAttribute(size, QStringLiteral("unit"), QStringLiteral("bytes"));
        TSettings::AppendChildText(node, QStringLiteral("pages"), QString::number(Pages));
    } catch (const std::exception &e) {
        throw CreateFmt("%s.Save", e, ClassName());
    }
}

// Size and Pages of the target keep their values. After an Assign, Equals with the same source is
// true even when these two differ.
void TPluginProjektTemplateDefinition::Assign(const TPluginProjektTemplateDefinition &other)
{
    Id = other.Id;
    Title = other.Title;
    PreviewImage = other.PreviewImage;
    ReleaseDate = other.ReleaseDate;
    Version = other.Version;
    InfoUrl = other.InfoUrl;
    ProduktKategorie = other.ProduktKategorie;
    Category = other.Category;
    Visibility = other.Visibility;
}

bool TPluginProjektTemplateDefinition::Equals(const TPluginProjektTemplateDefinition &other) const
{
    // The texts are compared exactly, so "Abc" and "abc" differ here although the repository's
    // lookup by id treats them as the same.
    return Id == other.Id && Title == other.Title && PreviewImage == other.PreviewImage
        && ReleaseDate == other.ReleaseDate && Version == other.Version && InfoUrl == other.InfoUrl
        && ProduktKategorie == other.ProduktKategorie && Category == other.Category
        && Visibility == other.Visibility;
}

} // namespace pelvaro
