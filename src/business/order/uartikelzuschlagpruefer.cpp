/*
 * Computes the surcharge of an article from the rules it carries and the order it is sold in.
 * Evaluate collects the articles and groups the order's lines name, asks Matches about each rule
 * and adds up the best value per group; Result holds the sum afterwards. Article and group rules
 * become look-ups in vectors indexed by catalogue place or group number, so the vectors and the
 * look-ups have to use one catalogue. The collected subjects are shared through m_gathered, which
 * counts while m_gatheredOrder names the order.
 */
#include "uartikelzuschlagpruefer.h"

#include "business/catalogue/uartikel.h"
#include "business/catalogue/uartikelkey.h"
#include "business/order/uauftrag.h"
#include "business/order/uauftragposition.h"

#include <algorithm>
#include <unordered_set>

namespace pelvaro {

TArtikelZuschlagPruefer::TArtikelZuschlagPruefer(TArtikelKatalogPtr katalog)
    : m_katalog(std::move(katalog))
{
}

TArtikelKatalogPtr TArtikelZuschlagPruefer::Katalog() const
{
    return m_katalog ? m_katalog : TArtikelKatalog::Aktuell();
}

void TArtikelZuschlagPruefer::Evaluate(const TArtikel &article, const TAuftrag &order)
{
    Evaluate(article, order, nullptr);
}

void TArtikelZuschlagPruefer::Evaluate(const TArtikel &article, const TAuftrag &order, const TArtikelSubjekte &subjekte)
{
    Evaluate(article, order, &subjekte);
}

void TArtikelZuschlagPruefer::Evaluate(const TArtikel &article, const TAuftrag &order, const TArtikelSubjekte *subjekte)
{
    // From the first Evaluate on, the checker stays with this catalogue, so places stay comparable
    // even if another one becomes current.
    if (!m_katalog)
        m_katalog = TArtikelKatalog::Aktuell();

    // The article keeps its rules sorted by group key (TArtikel::AddZuschlag).
    std::vector<const TArtikelZuschlag *> sorted;
    sorted.reserve(article.Zuschlaege().size());
    bool byLines = false;
    for (const auto &rule : article.Zuschlaege()) {
        sorted.push_back(&rule);
        // Country rules look at the customer alone, so an article with no other kind of rule
        // spares the walk.
        byLines = byLines || rule.Dependency != TArtikelZuschlagDependency::Country;
    }
    // The lines are walked once for all rules of the article.
    struct Forget
    {
        const TAuftrag *&order;
        // Runs on an exception as well. A pointer left behind would make a later Matches answer
        // from old subjects when the order has changed, or when another order lies at the same
        // address.
        ~Forget() { order = nullptr; }
    } forget{m_gatheredOrder};
    if (byLines) {
        m_gathered = subjekte ? Subjects(*subjekte) : Gather(order);
        m_gatheredOrder = &order;
    }

    double sum = 0;
    const TArtikelZuschlag *best = nullptr;
    bool open = false; // a batch is being judged
    QString previous;
    // With matching rules of groups "", A, A, B and values 5, 3, 4, 2, the first three form one
    // batch worth 5 and B adds 2, so the sum is 7.
    for (const TArtikelZuschlag *rule : sorted) {
        // A boundary is drawn only after a non-empty key, so rules without a key
        // are judged together with the first keyed group.
        if (open && rule->Group != previous && !previous.isEmpty()) {
            if (best)
                sum += best->Value;
            best = nullptr;
        }
        open = true;
        // Testing best for null first lets a lone negative value count, and the strict comparison
        // keeps the earlier of two equal rules.
        if (Matches(*rule, order) && (!best || rule->Value > best->Value))
            best = rule;
        previous = rule->Group;
    }
    if (best)
        sum += best->Value;
    m_result = sum;
}

const TArtikelZuschlag *TArtikelZuschlagPruefer::FindBestZuschlag(const std::vector<const TArtikelZuschlag *> &rules,
                                                                  const TAuftrag &order) const
{
    // The rules are taken as one batch whatever their groups, and null is returned when none
    // matches. Outside Evaluate each article or group rule walks the order's lines anew.
    const TArtikelZuschlag *best = nullptr;
    for (const TArtikelZuschlag *rule : rules) {
        if (Matches(*rule, order) && (!best || rule->Value > best->Value))
            best = rule;
    }
    return best;
}

bool TArtikelZuschlagPruefer::Matches(const TArtikelZuschlag &rule, const TAuftrag &order) const
{
    const int comparator = static_cast<int>(rule.Comparator);
    switch (rule.Dependency) {
    case TArtikelZuschlagDependency::Article:
    case TArtikelZuschlagDependency::Group: {
        // Some line whose article (or its group) compares with the criteria.
        TSubjects own;
        // own is filled when Evaluate has not gathered this order; it lives to the end of the
        // block, so the reference stays valid.
        const TSubjects &subjects = m_gatheredOrder == &order ? m_gathered : (own = Gather(order));
        return rule.Dependency == TArtikelZuschlagDependency::Group ? MatchesGruppe(subjects, rule.Criteria, comparator)
                                                                    : MatchesArtikel(subjects, rule.Criteria, comparator);
    }
    case TArtikelZuschlagDependency::Country:
        return Compare(order.Kunde().Country, rule.Criteria, comparator);
    }
    return false;
}

TArtikelZuschlagPruefer::TSubjects TArtikelZuschlagPruefer::Gather(const TAuftrag &order) const
{
    const TArtikelKatalogPtr katalog = Katalog();
    TArtikelSubjekte subjekte;
    std::vector<char> seen(static_cast<std::size_t>(katalog->GetArtikelList().Count()), 0);
    // Lines of one article share its number's text: a text already seen is known
    // by its address, and only new ones are looked up.
    std::unordered_set<const QChar *> seenText;
    for (const auto &entry : order.Positionen()) {
        const TAuftragPosition *line = AsPosition(entry.get());
        // Equal numbers kept in separate buffers pass this test more than once; seen and the set
        // Fremde then keep them from being counted twice.
        if (!line || !seenText.insert(line->ArtikelNr.constData()).second)
            continue;
        const std::int32_t at = katalog->FindArtikelIndex(ArtikelKey(line->ArtikelNr), line->ArtikelNr);
        if (at < 0)
            subjekte.Fremde.insert(line->ArtikelNr);
        else if (!seen[static_cast<std::size_t>(at)]) {
            seen[static_cast<std::size_t>(at)] = 1;
            subjekte.Artikel.push_back(at);
        }
    }
    TSubjects subjects;
    subjects.Katalog = katalog;
    subjects.Artikel = std::move(seen);
    subjects.ArtikelZahl = subjekte.Artikel.size() + static_cast<std::size_t>(subjekte.Fremde.size());
    subjects.Fremde = std::move(subjekte.Fremde);
    subjects.Gruppen.assign(static_cast<std::size_t>(katalog->GruppenNummern()), 0);
    const auto gruppe = [&subjects](std::int32_t nummer) {
        char &flag = subjects.Gruppen[static_cast<std::size_t>(nummer)];
        subjects.GruppenZahl += flag ? 0 : 1;
        flag = 1;
    };
    for (const std::int32_t at : subjekte.Artikel)
        gruppe(katalog->GruppenNummer(at));
    if (!subjects.Fremde.isEmpty())
        gruppe(katalog->GruppenNummer(-1)); // the empty article's group
    return subjects;
}

TArtikelZuschlagPruefer::TSubjects TArtikelZuschlagPruefer::Subjects(const TArtikelSubjekte &subjekte) const
{
    const TArtikelKatalogPtr katalog = Katalog();
    TSubjects subjects;
    subjects.Katalog = katalog;
    subjects.Artikel.assign(static_cast<std::size_t>(katalog->GetArtikelList().Count()), 0);
    subjects.Gruppen.assign(static_cast<std::size_t>(katalog->GruppenNummern()), 0);
    const auto gruppe = [&subjects](std::int32_t nummer) {
        char &flag = subjects.Gruppen[static_cast<std::size_t>(nummer)];
        subjects.GruppenZahl += flag ? 0 : 1;
        flag = 1;
    };
    // The index is not checked: a place has to come from this checker's catalogue. A place listed
    // twice is counted once.
    for (const std::int32_t at : subjekte.Artikel) {
        char &flag = subjects.Artikel[static_cast<std::size_t>(at)];
        if (flag)
            continue;
        flag = 1;
        ++subjects.ArtikelZahl;
        gruppe(katalog->GruppenNummer(at));
    }
    subjects.Fremde = subjekte.Fremde;
    subjects.ArtikelZahl += static_cast<std::size_t>(subjects.Fremde.size());
    if (!subjects.Fremde.isEmpty())
        gruppe(katalog->GruppenNummer(-1)); // the empty article's group
    return subjects;
}

bool TArtikelZuschlagPruefer::MatchesArtikel(const TSubjects &subjects, const QString &criteria, int comparator)
{
    // The criteria among the numbers: by its place when the catalogue holds it.
    const std::int32_t at = subjects.Katalog->FindArtikelIndex(ArtikelKey(criteria), criteria);
    const bool contains = at >= 0 ? subjects.Artikel[static_cast<std::size_t>(at)] != 0 : subjects.Fremde.contains(criteria);
    switch (comparator) {
    case 0: return contains; // equal: the criteria is among the subjects
    // With articles A and B and criteria A both comparators hold, as B is another article. With A
    // alone just "equal" holds, and an order without articles matches neither.
    case 1: return subjects.ArtikelZahl > 1 || (subjects.ArtikelZahl == 1 && !contains); // not equal: some other
    default: return false;
    }
}

bool TArtikelZuschlagPruefer::MatchesGruppe(const TSubjects &subjects, const QString &criteria, int comparator)
{
    const std::int32_t nummer = subjects.Katalog->GruppenNummerVon(criteria);
    // A group unknown to the catalogue has a negative number: "equal" fails, and "not equal" holds
    // as soon as the order names some group.
    const bool contains = nummer >= 0 && subjects.Gruppen[static_cast<std::size_t>(nummer)] != 0;
    switch (comparator) {
    case 0: return contains;
    case 1: return subjects.GruppenZahl > 1 || (subjects.GruppenZahl == 1 && !contains);
    default: return false;
    }
}

bool TArtikelZuschlagPruefer::Compare(const QString &subject, const QString &criteria, int comparator)
{
    // The comparison is exact and case-sensitive, so the country "de" does not equal "DE".
    switch (comparator) {
    case 0: return subject == criteria;
    case 1: return subject != criteria;
    default: return false;
    }
}

} // namespace pelvaro
