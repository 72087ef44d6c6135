/*
 * Works out the surcharge an article costs in a given order. Evaluate reads the order's article
 * numbers and group ids once into m_gathered, sorts the rules by group key, lets FindBestZuschlag
 * choose within each batch and adds the chosen values up for Result(). Matches uses the gathered
 * subjects only while m_gatheredOrder points at the same order; called on its own it walks the
 * lines itself. The working state lies in members without a lock, so calls on one instance must
 * not overlap.
 */
#include "uartikelzuschlagpruefer.h"

#include "uartikel.h"
#include "business/order/uauftrag.h"
#include "business/order/uauftragposition.h"

#include <algorithm>
#include <unordered_set>

namespace pelvaro {

TArtikelZuschlagPruefer::TArtikelZuschlagPruefer(TArtikelKatalogPtr katalog)
    : m_katalog(std::move(katalog))
{
}

void TArtikelZuschlagPruefer::Evaluate(const TArtikel &article, const TAuftrag &order)
{
    Evaluate(article, order, nullptr);
}

void TArtikelZuschlagPruefer::Evaluate(const TArtikel &article, const TAuftrag &order,
                                       const std::vector<QString> &artikelNummern)
{
    // The address of an empty list is still not null, so it counts as an order without lines and
    // causes no walk.
    Evaluate(article, order, &artikelNummern);
}

void TArtikelZuschlagPruefer::Evaluate(const TArtikel &article, const TAuftrag &order,
                                       const std::vector<QString> *artikelNummern)
{
    // The catalogue is kept from here on, so later calls on this instance judge with the same one.
    if (!m_katalog)
        m_katalog = TArtikelKatalog::Aktuell();

    std::vector<const TArtikelZuschlag *> sorted;
    bool byLines = false;
    for (const auto &rule : article.Zuschlaege()) {
        sorted.push_back(&rule);
        // Country rules need only the customer, so an article with no other rules spares the walk
        // and the catalogue look-ups.
        byLines = byLines || rule.Dependency != TArtikelZuschlagDependency::Country;
    }
    // The lines are walked once for all rules of the article.
    struct Forget
    {
        const TAuftrag *&order;
        // Runs on every way out, exceptions included. A pointer left behind would make a later
        // Matches use old subjects for an order that has changed or lies at the same address.
        ~Forget() { order = nullptr; }
    } forget{m_gatheredOrder};
    if (byLines) {
        m_gathered = artikelNummern ? Subjects(*artikelNummern) : Gather(order);
        // Set only after the gathering succeeded, so the pointer never vouches for half-filled
        // subjects.
        m_gatheredOrder = &order;
    }
    // Brings equal keys together and empty keys to the front, which the batch loop relies on.
    // Being stable, it keeps the article's own order within a group, and that decides between
    // equal values.
    std::stable_sort(sorted.begin(), sorted.end(), [](const TArtikelZuschlag *a, const TArtikelZuschlag *b) {
        return a->Group.toUtf8() < b->Group.toUtf8();
    });

    std::vector<const TArtikelZuschlag *> chosen;
    std::vector<const TArtikelZuschlag *> batch;
    QString previous;
    auto close = [&]() {
        if (const TArtikelZuschlag *best = FindBestZuschlag(batch, order))
            chosen.push_back(best);
        batch.clear();
    };
    // With matching rules "" 5, "A" 3, "A" 4 and "B" 2, the first batch holds 5, 3 and 4 and
    // yields 5, the second yields 2, and the sum is 7.
    for (const TArtikelZuschlag *rule : sorted) {
        // A boundary is drawn only after a non-empty key, so rules without a key
        // are judged together with the first keyed group.
        if (rule->Group != previous && !previous.isEmpty())
            close();
        batch.push_back(rule);
        previous = rule->Group;
    }
    // The last batch has no boundary after it. Without rules the batch is empty, nothing is chosen
    // and the sum is 0.
    close();

    double sum = 0;
    for (const TArtikelZuschlag *rule : chosen)
        sum += rule->Value;
    m_result = sum;
}

const TArtikelZuschlag *TArtikelZuschlagPruefer::FindBestZuschlag(const std::vector<const TArtikelZuschlag *> &rules,
                                                                  const TAuftrag &order) const
{
    const TArtikelZuschlag *best = nullptr;
    for (const TArtikelZuschlag *rule : rules) {
        // The first match is taken whatever its value, so of -2 and -5 the -2 wins. The strict
        // comparison keeps the earlier of two equal values.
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
        // The own set is filled only when nothing was gathered for this order. It is declared
        // outside the expression so that the reference stays valid for the look-up.
        const TSubjects &subjects = m_gatheredOrder == &order ? m_gathered : (own = Gather(order));
        return AnyMatches(rule.Dependency == TArtikelZuschlagDependency::Group ? subjects.Gruppen : subjects.Artikel,
                          rule.Criteria, comparator);
    }
    case TArtikelZuschlagDependency::Country:
        return Compare(order.Kunde().Country, rule.Criteria, comparator);
    }
    return false;
}

TArtikelZuschlagPruefer::TSubjects TArtikelZuschlagPruefer::Gather(const TAuftrag &order) const
{
    const TArtikelKatalogPtr katalog = m_katalog ? m_katalog : TArtikelKatalog::Aktuell();
    TSubjects subjects;
    // Lines of one article share its number's text: a text already seen is known
    // by its address, and only new ones are hashed.
    std::unordered_set<const QChar *> seen;
    for (const auto &entry : order.Positionen()) {
        if (const TAuftragPosition *line = AsPosition(entry.get())) {
            // Equal texts in separate buffers pass this test and are merged by the set itself.
            if (seen.insert(line->ArtikelNr.constData()).second)
                subjects.Artikel.insert(line->ArtikelNr);
        }
    }
    // Looked up after the walk, so the catalogue is asked once per distinct number and not once
    // per line.
    for (const QString &number : subjects.Artikel)
        subjects.Gruppen.insert(katalog->FindArtikel(number).Gruppe().Id);
    return subjects;
}

TArtikelZuschlagPruefer::TSubjects TArtikelZuschlagPruefer::Subjects(const std::vector<QString> &artikelNummern) const
{
    const TArtikelKatalogPtr katalog = m_katalog ? m_katalog : TArtikelKatalog::Aktuell();
    TSubjects subjects;
    subjects.Artikel.reserve(artikelNummern.size());
    // Repeated numbers are harmless: only a newly inserted one leads to a catalogue look-up.
    for (const QString &number : artikelNummern)
        if (subjects.Artikel.insert(number).second)
            subjects.Gruppen.insert(katalog->FindArtikel(number).Gruppe().Id);
    return subjects;
}

std::size_t TArtikelZuschlagPruefer::TTextHash::operator()(const QString &text) const noexcept
{
    std::uint64_t h = 14695981039346656037ull;
    for (const QChar c : text) {
        // Takes a whole UTF-16 unit per step instead of a byte. The product wraps modulo 2^64,
        // which is well defined for unsigned values.
        h ^= c.unicode();
        h *= 1099511628211ull;
    }
    return std::size_t(h);
}

bool TArtikelZuschlagPruefer::AnyMatches(const TTextSet &subjects, const QString &criteria, int comparator)
{
    switch (comparator) {
    case 0: // equal: the criteria is among the subjects
        return subjects.count(criteria) != 0;
    case 1: // not equal: some subject other than the criteria
        // The set holds no duplicates, so of two subjects at least one differs from the criteria.
        // An order with A1 and B2 therefore meets both "equal A1" and "not equal A1", while one
        // without lines meets neither.
        return subjects.size() > 1 || (subjects.size() == 1 && subjects.count(criteria) == 0);
    default:
        return false;
    }
}

bool TArtikelZuschlagPruefer::Compare(const QString &subject, const QString &criteria, int comparator)
{
    // The comparison is case-sensitive, and an empty subject satisfies "not equal" for any
    // criteria that is not empty.
    switch (comparator) {
    case 0: return subject == criteria;
    case 1: return subject != criteria;
    default: return false;
    }
}

} // namespace pelvaro
