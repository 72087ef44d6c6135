#pragma once

// A surcharge rule of an article. Of each surcharge group at most one rule is
// charged (see TArtikelZuschlagPruefer).

#include <QString>
#include <cstdint>

namespace pelvaro {

enum class TArtikelZuschlagDependency : std::uint8_t { Article = 0, Group = 1, Country = 2 };
enum class TArtikelZuschlagComparator : std::uint8_t { Equal = 0, NotEqual = 1 };

class TArtikelZuschlag
{
public:
    double Value = 0;
    QString Group;    // surcharge group key
    QString Criteria; // compared with the subject of the dependency
    TArtikelZuschlagDependency Dependency = TArtikelZuschlagDependency::Article;
    TArtikelZuschlagComparator Comparator = TArtikelZuschlagComparator::Equal;

    void Assign(const TArtikelZuschlag *source)
    {
        if (source && source != this)
            *this = *source;
    }

    // "article", "group", "country"; reading ignores case and raises
    // "Unsupported value %s for addon.dependency".
    static QString DependencyToText(TArtikelZuschlagDependency dependency);
    static TArtikelZuschlagDependency DependencyFromText(const QString &text);
    // "equal", "notequal"; reading ignores case and raises
    // "Unsupported value %s for addon.comparator".
    static QString ComparatorToText(TArtikelZuschlagComparator comparator);
    static TArtikelZuschlagComparator ComparatorFromText(const QString &text);
};

} // namespace pelvaro
