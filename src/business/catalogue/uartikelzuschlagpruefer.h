#pragma once

// Judges the surcharge rules of one article against one order: of each surcharge
// group the matching rule with the highest value is charged, the groups are summed.

#include "uartikelkatalog.h"

#include <QString>
#include <unordered_set>
#include <vector>

namespace pelvaro {

class TArtikel;
class TArtikelZuschlag;
class TAuftrag;

class TArtikelZuschlagPruefer
{
public:
    // Article and group rules look the lines' articles up in this catalogue
    // (the article master's current one when none is given).
    explicit TArtikelZuschlagPruefer(TArtikelKatalogPtr katalog = nullptr);

    void Evaluate(const TArtikel &article, const TAuftrag &order);
    // The same when the caller walked the order's lines already: artikelNummern
    // holds the article numbers of all its lines (each at least once).
    void Evaluate(const TArtikel &article, const TAuftrag &order, const std::vector<QString> &artikelNummern);
    double Result() const { return m_result; }

    const TArtikelZuschlag *FindBestZuschlag(const std::vector<const TArtikelZuschlag *> &rules, const TAuftrag &order) const;
    bool Matches(const TArtikelZuschlag &rule, const TAuftrag &order) const;
    static bool Compare(const QString &subject, const QString &criteria, int comparator);

private:
    // The article numbers and group ids of an order's lines, gathered in one walk
    // of the lines; every article or group rule is then a look-up.
    // Texts hashed by their characters directly (FNV-1a): numbers and ids are a
    // few characters, and this is cheaper than the general string hash.
    struct TTextHash
    {
        std::size_t operator()(const QString &text) const noexcept;
    };
    using TTextSet = std::unordered_set<QString, TTextHash>;
    struct TSubjects
    {
        TTextSet Artikel;
        TTextSet Gruppen;
    };
    TSubjects Gather(const TAuftrag &order) const;
    TSubjects Subjects(const std::vector<QString> &artikelNummern) const;
    void Evaluate(const TArtikel &article, const TAuftrag &order, const std::vector<QString> *artikelNummern);
    static bool AnyMatches(const TTextSet &subjects, const QString &criteria, int comparator);

    TArtikelKatalogPtr m_katalog;
    double m_result = 0;
    // The subjects of the order Evaluate is judging (none outside Evaluate).
    const TAuftrag *m_gatheredOrder = nullptr;
    TSubjects m_gathered;
};

} // namespace pelvaro
