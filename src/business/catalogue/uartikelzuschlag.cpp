/*
 * Translates the dependency and comparator of a surcharge between enum values and the words used
 * in the article files. Each pair of functions must know the same words, so that what is written
 * can be read back; anything else throws instead of falling back to a default.
 */
#include "uartikelzuschlag.h"

#include "system/uexception.h"

namespace pelvaro {

QString TArtikelZuschlag::DependencyToText(TArtikelZuschlagDependency dependency)
{
    switch (dependency) {
    case TArtikelZuschlagDependency::Article: return QStringLiteral("article");
    case TArtikelZuschlagDependency::Group: return QStringLiteral("group");
    case TArtikelZuschlagDependency::Country: return QStringLiteral("country");
    }
    // Reached only by a number cast to the enum that matches none of its values.
    throw Exception(Format("Unsupported value %d for addon.dependency", static_cast<int>(dependency)));
}

// Case is ignored but spaces are not: "GROUP" is accepted, while " group" and an empty text throw.
TArtikelZuschlagDependency TArtikelZuschlag::DependencyFromText(const QString &text)
{
    if (text.compare(QLatin1String("article"), Qt::CaseInsensitive) == 0)
        return TArtikelZuschlagDependency::Article;
    if (text.compare(QLatin1String("group"), Qt::CaseInsensitive) == 0)
        return TArtikelZuschlagDependency::Group;
    if (text.compare(QLatin1String("country"), Qt::CaseInsensitive) == 0)
        return TArtikelZuschlagDependency::Country;
    throw Exception(Format("Unsupported value %s for addon.dependency", text));
}

QString TArtikelZuschlag::ComparatorToText(TArtikelZuschlagComparator comparator)
{
    switch (comparator) {
    case TArtikelZuschlagComparator::Equal: return QStringLiteral("equal");
    case TArtikelZuschlagComparator::NotEqual: return QStringLiteral("notequal");
    }
    throw Exception(Format("Unsupported value %d for addon.comparator", static_cast<int>(comparator)));
}

// An empty text throws too; ReadArtikelItems calls this only when the attribute is present.
TArtikelZuschlagComparator TArtikelZuschlag::ComparatorFromText(const QString &text)
{
    if (text.compare(QLatin1String("equal"), Qt::CaseInsensitive) == 0)
        return TArtikelZuschlagComparator::Equal;
    if (text.compare(QLatin1String("notequal"), Qt::CaseInsensitive) == 0)
        return TArtikelZuschlagComparator::NotEqual;
    throw Exception(Format("Unsupported value %s for addon.comparator", text));
}

} // namespace pelvaro
