/*
 * Holds an article's data and the rules for copying it, pricing it by quantity and finding its
 * options. The Add methods keep tiers and surcharge rules sorted, and the tier search relies on
 * that order. TArtikelList owns its articles and copies them through TArtikel's copy constructor,
 * which runs Assign.
 */
#include "uartikel.h"

#include "system/uexception.h"

#include <algorithm>

namespace pelvaro {

// The copy constructor and the assignment operator both go through here, so a new field must be
// added to this list or copies lose it. m_katalog is left out on purpose, as a copy belongs to no
// catalogue. A null source leaves the article unchanged.
void TArtikel::Assign(const TArtikel *source)
{
    if (!source || source == this)
        return;
    Number = source->Number;
    Name = source->Name;
    Price = source->Price;
    Active = source->Active;
    Oberflaeche = source->Oberflaeche;
    Width = source->Width;
    Height = source->Height;
    Barcode = source->Barcode;
    System = source->System;
    AllowResize = source->AllowResize;
    PluginTitle = source->PluginTitle;
    AllowUploadOptimize = source->AllowUploadOptimize;
    Default = source->Default;
    Dsc = source->Dsc;
    KeptAktionen = source->KeptAktionen;
    KeptAttributes = source->KeptAttributes;
    KeptElements = source->KeptElements;
    PreisPositionsInterval = source->PreisPositionsInterval;
    PreisPositionsIncluded = source->PreisPositionsIncluded;
    m_produktLinie.Assign(&source->m_produktLinie);
    m_gruppe.Assign(&source->m_gruppe);
    m_staffelPreise = source->m_staffelPreise;
    m_aktionsPreise = source->m_aktionsPreise;
    m_zuschlaege = source->m_zuschlaege;
    m_auspraegungen = source->m_auspraegungen;
}

const TArtikelStaffelPreis *TArtikel::FindStaffelPreis(std::int32_t quantity) const
{
    // Walking the ascending tiers backwards makes the first hit the largest fitting minimum: with
    // minimums 1, 10 and 50, a quantity of 20 finds 10. Among equal minimums the one added last
    // wins.
    for (auto it = m_staffelPreise.rbegin(); it != m_staffelPreise.rend(); ++it) {
        if (it->Minimum <= quantity)
            return &*it;
    }
    return nullptr;
}

double TArtikel::PriceForQuantity(std::int32_t quantity) const
{
    const TArtikelStaffelPreis *tier = FindStaffelPreis(quantity);
    return tier ? tier->Price : Price;
}

void TArtikel::AddStaffelPreis(const TArtikelStaffelPreis &tier)
{
    // Adding may move the stored tiers, so pointers from FindStaffelPreis must not be kept across
    // this call.
    m_staffelPreise.push_back(tier);
    std::stable_sort(m_staffelPreise.begin(), m_staffelPreise.end(),
                     [](const TArtikelStaffelPreis &a, const TArtikelStaffelPreis &b) { return a.Minimum < b.Minimum; });
}

void TArtikel::AddAktionsPreis(const TArtikelAktionsPreis &promotion)
{
    m_aktionsPreise.push_back(promotion);
}

void TArtikel::AddZuschlag(const TArtikelZuschlag &rule)
{
    m_zuschlaege.push_back(rule);
    // Keys are compared as UTF-8 bytes, independent of locale and case-sensitive: "B" sorts before
    // "a". Rules with equal keys keep the order in which they were added.
    std::stable_sort(m_zuschlaege.begin(), m_zuschlaege.end(),
                     [](const TArtikelZuschlag &a, const TArtikelZuschlag &b) { return a.Group.toUtf8() < b.Group.toUtf8(); });
}

void TArtikel::AddAuspraegung(const TArtikelAuspraegung &option)
{
    m_auspraegungen.push_back(option);
}

const TArtikelAuspraegung *TArtikel::FindAuspraegung(const QString &type, bool raiseIfMissing) const
{
    for (const auto &option : m_auspraegungen) {
        // The pointer returned refers into the article's own vector and is valid only until the
        // options change.
        if (option.Type.compare(type, Qt::CaseInsensitive) == 0)
            return &option;
    }
    if (raiseIfMissing)
        throw Exception(Format("Auspraegung %s not found", type));
    return nullptr;
}

QString TArtikel::GetAuspraegungText(const QString &codes) const
{
    QString result;
    const QStringList keys = codes.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString &key : keys) {
        for (const auto &option : m_auspraegungen) {
            // The search goes on after a hit, so one code adds a text for each option that knows
            // it. A code no option knows adds nothing.
            if (const TArtikelAuspraegungValue *value = option.FindValue(key)) {
                if (!result.isEmpty())
                    result += QStringLiteral(", ");
                result += value->Text;
            }
        }
    }
    return result;
}

TArtikelList::TArtikelList(const TArtikelList &other)
{
    *this = other;
}

TArtikelList &TArtikelList::operator=(const TArtikelList &other)
{
    if (this == &other)
        return *this;
    // The copy is completed before m_items is replaced, so an exception while copying leaves the
    // old list intact.
    std::vector<std::unique_ptr<TArtikel>> copy;
    copy.reserve(other.m_items.size());
    for (const auto &item : other.m_items)
        copy.push_back(std::make_unique<TArtikel>(*item));
    m_items = std::move(copy);
    return *this;
}

TArtikel *TArtikelList::Add(std::unique_ptr<TArtikel> article)
{
    m_items.push_back(std::move(article));
    // The list keeps ownership. The pointer survives later additions, because the vector moves
    // only the owning pointers, not the articles.
    return m_items.back().get();
}

void TArtikelList::Delete(int index)
{
    // The index must lie between 0 and Count() - 1. Later articles move down by one, and pointers
    // to the deleted article become invalid.
    m_items.erase(m_items.begin() + index);
}

} // namespace pelvaro
