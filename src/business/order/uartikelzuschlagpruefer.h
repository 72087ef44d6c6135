#pragma once

// Judges the surcharge rules of one article against one order: of each surcharge
// group the matching rule with the highest value is charged, the groups are summed.

#include "business/catalogue/uartikelkatalog.h"

#include <QSet>
#include <QString>
#include <cstdint>
#include <vector>

namespace pelvaro {

class TArtikel;
class TArtikelZuschlag;
class TAuftrag;

class TArtikelZuschlagPruefer
{
public:
    // The articles an order's lines name, gathered by a walk of the lines: the
    // places (FindArtikelIndex) of those the catalogue holds, each once, and the
    // numbers it does not hold.
    struct TArtikelSubjekte
    {
        std::vector<std::int32_t> Artikel;
        QSet<QString> Fremde;
    };

    // Article and group rules look the lines' articles up in this catalogue
    // (the article master's current one when none is given).
    explicit TArtikelZuschlagPruefer(TArtikelKatalogPtr katalog = nullptr);

    void Evaluate(const TArtikel &article, const TAuftrag &order);
    // The same when the caller walked the order's lines already: the subjects
    // of all its lines, the places in this checker's catalogue.
    void Evaluate(const TArtikel &article, const TAuftrag &order, const TArtikelSubjekte &subjekte);
    double Result() const { return m_result; }

    const TArtikelZuschlag *FindBestZuschlag(const std::vector<const TArtikelZuschlag *> &rules, const TAuftrag &order) const;
    bool Matches(const TArtikelZuschlag &rule, const TAuftrag &order) const;
    static bool Compare(const QString &subject, const QString &criteria, int comparator);

private:
    // The articles and groups an order's lines name, by their places and
    // group numbers in the catalogue; every article or group rule is then a
    // look-up of its criteria.
    struct TSubjects
    {
        TArtikelKatalogPtr Katalog; // the places and numbers are its
        std::vector<char> Artikel; // by article place
        QSet<QString> Fremde;      // numbers the catalogue does not hold
        std::size_t ArtikelZahl = 0; // distinct numbers
        std::vector<char> Gruppen; // by group number
        std::size_t GruppenZahl = 0; // distinct group ids
    };
    TArtikelKatalogPtr Katalog() const;
    TSubjects Gather(const TAuftrag &order) const;
    TSubjects Subjects(const TArtikelSubjekte &subjekte) const;
    void Evaluate(const TArtikel &article, const TAuftrag &order, const TArtikelSubjekte *subjekte);
    static bool MatchesArtikel(const TSubjects &subjects, const QString &criteria, int comparator);
    static bool MatchesGruppe(const TSubjects &subjects, const QString &criteria, int comparator);

    TArtikelKatalogPtr m_katalog;
    double m_result = 0;
    // The subjects of the order Evaluate is judging (none outside Evaluate).
    const TAuftrag *m_gatheredOrder = nullptr;
    TSubjects m_gathered;
};

} // namespace pelvaro
