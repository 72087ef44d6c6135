#include "uartikelzuschlagpruefer.h"

#include "uartikel.h"
#include "business/order/uauftrag.h"

#include <algorithm>

namespace pelvaro {

TArtikelZuschlagPruefer::TArtikelZuschlagPruefer(TArtikelKatalogPtr katalog)
    : m_katalog(std::move(katalog))
{
}

void TArtikelZuschlagPruefer::Evaluate(const TArtikel &article, const TAuftrag &order)
{
    if (!m_katalog)
        m_katalog = TArtikelKatalog::Aktuell();

    std::vector<const TArtikelZuschlag *> sorted;
    for (const auto &rule : article.Zuschlaege())
        sorted.push_back(&rule);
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
    for (const TArtikelZuschlag *rule : sorted) {
        // A boundary is drawn only after a non-empty key, so rules without a key
        // are judged together with the first keyed group.
        if (rule->Group != previous && !previous.isEmpty())
            close();
        batch.push_back(rule);
        previous = rule->Group;
    }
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
        const bool byGroup = rule.Dependency == TArtikelZuschlagDependency::Group;
        const TArtikelKatalogPtr katalog = m_katalog ? m_katalog : TArtikelKatalog::Aktuell();
        IAuftragPositionIteratorPtr it = order.GetPositionIterator();
        while (it->HasNext()) {
            const auto *line = it->NextAs<TAuftragPosition>();
            const QString subject = byGroup ? katalog->FindArtikel(line->ArtikelNr).Gruppe().Id : line->ArtikelNr;
            if (Compare(subject, rule.Criteria, comparator))
                return true;
        }
        return false;
    }
    case TArtikelZuschlagDependency::Country:
        return Compare(order.Kunde().Country, rule.Criteria, comparator);
    }
    return false;
}

bool TArtikelZuschlagPruefer::Compare(const QString &subject, const QString &criteria, int comparator)
{
    switch (comparator) {
    case 0: return subject == criteria;
    case 1: return subject != criteria;
    default: return false;
    }
}

} // namespace pelvaro
