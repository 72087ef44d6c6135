/*
 * Builds, indexes, edits and writes back one state of the article catalogue. LoadFromXml fills the
 * product lines and groups before the articles that refer to them, then RebuildIndex derives the
 * lookups by number, by place and by group from the article list. Edits that replace the list
 * rebuild these lookups, AddArtikel extends them, and both take a new Stand from a process-wide
 * counter. SaveToXml rewrites groups and articles in the stored document and puts refused records
 * back near their old place. Aktuell picks the catalogue in use, from an installed source or else
 * from the repository.
 */
#include "uartikelkatalog.h"

#include "uartikelkey.h"

#include "uartikelrepository.h"
#include "uartikelxml.h"
#include "system/uexception.h"
#include "system/ulogfile.h"
#include "system/text/unumbers.h"

#include <pugixml.hpp>

#include <atomic>
#include <cmath>
#include <limits>
#include <mutex>

namespace pelvaro {

namespace {

using namespace ArtikelXml;

QString BoolText(bool value) { return value ? QStringLiteral("True") : QStringLiteral("False"); }

// append_attribute does not look for an attribute of the same name, so a second call with one name
// would write it twice. Use this on freshly made elements; existing ones need a lookup first, as
// SaveToXml does for "defaultartikel".
void SetAttr(pugi::xml_node &node, const char *name, const QString &value)
{
    node.append_attribute(name).set_value(Bytes(value).constData());
}

void AddChildText(pugi::xml_node &node, const char *name, const QString &value)
{
    node.append_child(name).text().set(Bytes(value).constData());
}

// Removes the content but leaves the element itself, its attributes and its place under the root.
void RemoveChildren(pugi::xml_node &node)
{
    while (pugi::xml_node child = node.first_child())
        node.remove_child(child);
}

std::mutex g_quelleMutex;
std::function<TArtikelKatalogPtr()> g_quelle;

// The last value a catalogue took as its Stand.
std::atomic<std::uint64_t> g_katalogStand{0};

} // namespace

// Even an empty catalogue is indexed: group number 0 and the table of line texts must exist, and
// it needs a Stand of its own.
TArtikelKatalog::TArtikelKatalog()
{
    RebuildIndex();
}

TArtikelKatalog::TArtikelKatalog(const TArtikelKatalog &other)
{
    *this = other;
}

TArtikelKatalog &TArtikelKatalog::operator=(const TArtikelKatalog &other)
{
    if (this == &other)
        return *this;
    // The copy constructor goes through this operator too, so a new data member has to be added to
    // this list or copies lose it.
    Version = other.Version;
    CdArtikelNr = other.CdArtikelNr;
    VersandArtikelNr = other.VersandArtikelNr;
    GrundgebuehrArtikelNr = other.GrundgebuehrArtikelNr;
    DirektDruckArtikelNr = other.DirektDruckArtikelNr;
    DirektDruckDoppelArtikelNr = other.DirektDruckDoppelArtikelNr;
    Haendler = other.Haendler;
    m_produktLinien = other.m_produktLinien;
    m_gruppen = other.m_gruppen;
    m_artikel = other.m_artikel;
    m_keptArtikel = other.m_keptArtikel;
    // The lookups are rebuilt instead of copied, because the article pointers and each article's
    // m_katalog must refer to this object and not to other. This also gives the copy its own
    // Stand.
    RebuildIndex();
    return *this;
}

const TArtikel &TArtikelKatalog::LeererArtikel()
{
    // One object for the whole program, built on first use. Its address matters: Halten recognises
    // the not-found article by it.
    static const TArtikel empty;
    return empty;
}

TArtikelPtr TArtikelKatalog::Halten(const TArtikelKatalogPtr &katalog, const TArtikel &artikel)
{
    // Without a catalogue the result is the empty article too, whatever artikel refers to. The
    // handle made here owns nothing but still points to an object, so it can be dereferenced and
    // tests as true.
    if (!katalog || &artikel == &LeererArtikel())
        return TArtikelPtr(TArtikelPtr(), &LeererArtikel()); // static: nothing to keep alive
    // Shares ownership of the catalogue while pointing to the article. artikel must belong to
    // katalog, otherwise the handle keeps the wrong object alive.
    return TArtikelPtr(katalog, &artikel);
}

void TArtikelKatalog::NewStand()
{
    // fetch_add returns the value before the addition, so the first catalogue gets 1 and 0 stays
    // the mark of none taken yet. Relaxed order is enough, as the number only has to be unique and
    // guards no other data.
    m_stand = g_katalogStand.fetch_add(1, std::memory_order_relaxed) + 1;
}

void TArtikelKatalog::RebuildIndex()
{
    // QHash::insert replaces: walk backwards so the first article of a number wins.
    m_index.clear();
    m_index.reserve(m_artikel.Count());
    // For the numbers A, B, A the places go in as 2, 1, 0, and the last insert leaves A at place
    // 0.
    for (int i = m_artikel.Count() - 1; i >= 0; --i)
        m_index.insert(m_artikel.GetItem(i)->Number, i);
    // The key index keeps the first value inserted: walk forwards.
    m_keyIndex = TFlatIndex<std::uint64_t, TMixHash>(static_cast<std::size_t>(m_artikel.Count()));
    // A key of 0 means that the number has no integer form; such articles are found through
    // m_index alone.
    for (int i = 0; i < m_artikel.Count(); ++i)
        if (const std::uint64_t key = ArtikelKey(m_artikel.GetItem(i)->Number))
            m_keyIndex.Insert(key, static_cast<std::uint32_t>(i));
    m_artikelPtr.clear();
    m_gruppenNummer.clear();
    // A new table instead of a cleared one, because a reader may still hold the old one through
    // ZeilenTexte.
    m_zeilenText = std::make_shared<TZeilenTexte>();
    m_gruppenIndex.clear();
    m_gruppenIds.clear();
    // Entered before any article, so that the empty article's group id gets number 0, which
    // GruppenNummer returns for a negative place.
    m_gruppenIndex.insert(LeererArtikel().Gruppe().Id, 0);
    m_gruppenIds.push_back(LeererArtikel().Gruppe().Id);
    m_artikelPtr.reserve(static_cast<std::size_t>(m_artikel.Count()));
    m_gruppenNummer.reserve(static_cast<std::size_t>(m_artikel.Count()));
    m_zeilenText->reserve(static_cast<std::size_t>(m_artikel.Count()));
    for (int i = 0; i < m_artikel.Count(); ++i)
        IndexLast(i);
    NewStand();
}

// Must run once for each place in rising order: the tables are extended at their ends, and entry i
// has to belong to article i. Duplicated numbers get their entry here as well.
void TArtikelKatalog::IndexLast(int i)
{
    TArtikel *article = m_artikel.GetItem(i);
    // Renewed with each rebuild, so articles taken over from another catalogue or list point to
    // the one that now holds them.
    article->m_katalog = this;
    m_artikelPtr.push_back(article);
    const QString &gruppe = article->Gruppe().Id;
    auto it = m_gruppenIndex.constFind(gruppe);
    if (it == m_gruppenIndex.constEnd()) {
        // The size before the push is the new number. With the empty article's id at 0, articles
        // of the groups A, B, A get 1, 2, 1.
        it = m_gruppenIndex.insert(gruppe, static_cast<std::int32_t>(m_gruppenIds.size()));
        m_gruppenIds.push_back(gruppe);
    }
    m_gruppenNummer.push_back(it.value());
    // A use count above 1 means that the table was handed out. The new entry then goes into a
    // copy, and the holder's table keeps its size and addresses.
    if (m_zeilenText.use_count() > 1) // a totals table reads the one it has
        m_zeilenText = std::make_shared<TZeilenTexte>(*m_zeilenText);
    m_zeilenText->push_back(TZeilenText{article->Number, article->Name, TextHash(article->Name), ArtikelKey(article->Number)});
}

std::int32_t TArtikelKatalog::FindArtikelIndex(std::uint64_t key, const QString &number) const
{
    // A key other than 0 decides alone: a miss here returns -1 without asking m_index. The caller
    // must therefore pass the key that belongs to the number.
    if (key) {
        const std::uint32_t found = m_keyIndex.Find(key);
        return found == m_keyIndex.None ? -1 : static_cast<std::int32_t>(found);
    }
    // An empty number counts as not found, even if an article in the list has none.
    if (number.isEmpty())
        return -1;
    const auto it = m_index.constFind(number);
    return it == m_index.constEnd() ? -1 : it.value();
}

std::int32_t TArtikelKatalog::GruppenNummerVon(const QString &id) const
{
    const auto it = m_gruppenIndex.constFind(id);
    return it == m_gruppenIndex.constEnd() ? -1 : it.value();
}

const TArtikel &TArtikelKatalog::FindArtikel(const QString &number) const
{
    return ArtikelOrLeer(FindArtikelIndex(ArtikelKey(number), number));
}

// Runs through to the end, so the last line with an id wins, unlike articles, where the first one
// of a number does. The pointer goes into the vector and is void once AddProduktLinie makes it
// grow.
const TProduktLinie *TArtikelKatalog::FindProduktLinie(const QString &id) const
{
    const TProduktLinie *found = nullptr;
    for (const auto &line : m_produktLinien) {
        if (line.Id == id)
            found = &line;
    }
    return found;
}

TProduktLinie *TArtikelKatalog::ProduktLinieForEdit(const QString &id)
{
    // The cast is allowed because this method is not const, so the line belongs to an object that
    // may be changed. Edits made through the pointer rebuild no lookup and leave the Stand as it
    // is.
    return const_cast<TProduktLinie *>(FindProduktLinie(id));
}

const TArtikelGruppe *TArtikelKatalog::FindGruppe(const QString &id) const
{
    // The last group with the id wins here too. The pointer lasts until the group list is next
    // changed.
    const TArtikelGruppe *found = nullptr;
    for (const auto &group : m_gruppen) {
        if (group.Id == id)
            found = &group;
    }
    return found;
}

const TArtikel &TArtikelKatalog::GetDefaultArtikel() const
{
    // If several articles are marked as default, the first in list order is taken.
    for (int i = 0; i < m_artikel.Count(); ++i) {
        if (m_artikel.GetItem(i)->Default)
            return *m_artikel.GetItem(i);
    }
    return LeererArtikel();
}

// Refused records are kept, unlike in ReplaceByImport. On save they look for their predecessor's
// number in the new list and go to the end when it is missing.
void TArtikelKatalog::SetArtikelList(TArtikelList list)
{
    m_artikel = std::move(list);
    RebuildIndex();
}

void TArtikelKatalog::ReplaceByImport(TArtikelList list, const std::vector<TArtikelGruppe> &gruppen)
{
    m_gruppen = gruppen;
    m_artikel = std::move(list);
    m_keptArtikel.clear();
    RebuildIndex();
}

TArtikel *TArtikelKatalog::AddArtikel(std::unique_ptr<TArtikel> article)
{
    TArtikel *added = m_artikel.Add(std::move(article));
    // A second article with a known number joins the list and the tables by place, but the lookup
    // by number keeps giving the first. This matches what RebuildIndex would produce from the same
    // list.
    if (!m_index.contains(added->Number)) {
        m_index.insert(added->Number, m_artikel.Count() - 1);
        if (const std::uint64_t key = ArtikelKey(added->Number))
            m_keyIndex.Insert(key, static_cast<std::uint32_t>(m_artikel.Count() - 1));
    }
    // Runs for duplicates too; otherwise the tables by place would be shorter than the list and
    // later places would be off by one.
    IndexLast(m_artikel.Count() - 1);
    NewStand();
    return added;
}

void TArtikelKatalog::AddGruppe(const QString &id, const QString &name, bool specialEffects)
{
    TArtikelGruppe group;
    group.Id = id;
    group.Name = name;
    group.SpecialEffects = specialEffects;
    m_gruppen.push_back(group);
}

namespace {

// Reads one article element. Returns nothing when the article is refused (it is
// logged then); raises on format errors.
std::unique_ptr<TArtikel> ReadArtikel(const pugi::xml_node &node, const TArtikelKatalog &katalog)
{
    auto article = std::make_unique<TArtikel>();
    TArtikelLookups lookups;
    // Both lookups search the catalogue as filled so far, so its groups and product lines have to
    // be read before the first article.
    lookups.gruppe = [&katalog](const QString &id) { return katalog.FindGruppe(id); };
    lookups.linie = [&katalog](const QString &id) { return katalog.FindProduktLinie(id); };
    ReadArtikelItems(node, *article, lookups);

    // Page counts of design products cannot be negative. 0 or 1 pages per unit
    // charge every extra page on its own.
    if (article->PreisPositionsInterval < 0 || article->PreisPositionsIncluded < 0) {
        LogError(Format("Article %s refused: %d pages per unit with %d pages included", article->Number,
                        article->PreisPositionsInterval, article->PreisPositionsIncluded));
        // The caller takes the null as a sign to keep the element's raw XML for saving.
        return nullptr;
    }
    return article;
}

} // namespace

std::shared_ptr<TArtikelKatalog> TArtikelKatalog::LoadFromXml(const pugi::xml_node &root, const THaendler &previousDealer,
                                                              const HaendlerLookup &findDealer)
{
    auto katalog = std::make_shared<TArtikelKatalog>();
    katalog->Version = Utf8(root.attribute("version").value());

    katalog->Haendler = previousDealer;
    if (const pugi::xml_node dealer = root.child("dealer")) {
        const std::int32_t id = ParseInt(Utf8(dealer.child_value()));
        // Without a directory, or with an id it does not know, the previous dealer's record stays,
        // although the file names a dealer.
        if (findDealer) {
            if (const std::optional<THaendler> found = findDealer(id))
                katalog->Haendler = *found;
        }
    } else {
        katalog->Haendler.Clear();
    }

    const pugi::xml_node system = RequiredChild(root, "systemarticles");
    // The two direct print numbers are not read from the file; they keep the defaults set in the
    // class.
    katalog->CdArtikelNr = Utf8(RequiredChild(system, "cd").child_value());
    katalog->GrundgebuehrArtikelNr = Utf8(RequiredChild(system, "basefee").child_value());
    katalog->VersandArtikelNr = Utf8(RequiredChild(system, "delivery").child_value());

    ForEachElement(RequiredChild(root, "categories"), [&](const pugi::xml_node &c) {
        TProduktLinie line;
        line.Id = Utf8(c.attribute("id").value());
        line.Name = Utf8(c.attribute("name").value());
        line.DefaultArtikel = Utf8(c.attribute("defaultartikel").value());
        if (const pugi::xml_attribute exclusive = c.attribute("exklusiv"))
            line.Exklusiv = ParseBool(Utf8(exclusive.value()));
        katalog->m_produktLinien.push_back(line);
    });
    // The groups may be missing: an empty node has no children, so the loop then does nothing. A
    // group without "specialEffects" allows them.
    ForEachElement(root.child("groups"), [&](const pugi::xml_node &g) {
        bool specialEffects = true;
        if (const pugi::xml_attribute s = g.attribute("specialEffects"))
            specialEffects = ParseBool(Utf8(s.value()));
        katalog->AddGruppe(Utf8(g.attribute("id").value()), Utf8(g.attribute("name").value()), specialEffects);
    });
    bool anyRead = false;
    QString lastRead;
    ForEachElement(RequiredChild(root, "articles"), [&](const pugi::xml_node &a) {
        if (std::unique_ptr<TArtikel> article = ReadArtikel(a, *katalog)) {
            anyRead = true;
            // For a file with A, X, B where X is refused, X is kept with A as its anchor. Had X
            // come first, anyRead would still be false and X would go to the start on save.
            // Several refused records in a row share one anchor.
            lastRead = article->Number;
            katalog->m_artikel.Add(std::move(article));
        } else {
            // Refused here, but the file keeps it where it stood.
            katalog->m_keptArtikel.push_back({anyRead, lastRead, RawXml(a)});
        }
    });
    // The articles went straight into m_artikel, so no lookup works before this call.
    katalog->RebuildIndex();
    return katalog;
}

namespace {

// Expects an empty element, since attributes and children are appended without a search for
// existing ones. Several values are written only when they differ from the usual case, for example
// "system" when true and "allowuploadoptimize" when false, so a missing entry carries meaning too.
void WriteArtikel(pugi::xml_node &node, const TArtikel &a)
{
    SetAttr(node, "name", a.Name);
    SetAttr(node, "number", a.Number);
    SetAttr(node, "dsc", a.Dsc);
    SetAttr(node, "active", BoolText(a.Active));
    if (!a.ProduktLinie().IsEmpty())
        SetAttr(node, "category", a.ProduktLinie().Id);
    if (a.System)
        SetAttr(node, "system", BoolText(true));
    if (a.Default)
        SetAttr(node, "default", BoolText(true));
    // Attributes kept from reading go back as raw bytes, without a conversion through QString.
    for (const auto &[name, value] : a.KeptAttributes)
        node.append_attribute(name.constData()).set_value(value.constData());

    if (a.Oberflaeche != TOberflaeche::Keine())
        AddChildText(node, "oberflaeche", a.Oberflaeche->GetBezeichnung());
    if (!a.Gruppe().IsEmpty())
        AddChildText(node, "group", a.Gruppe().Id);
    // Width decides for both: with a width of 0 the height is left out as well, even if it is set.
    if (a.Width > 0) {
        AddChildText(node, "width", QString::number(a.Width));
        AddChildText(node, "height", QString::number(a.Height));
    }
    if (!a.Barcode.isEmpty())
        AddChildText(node, "barcode", a.Barcode);
    AddChildText(node, "allowresize", BoolText(a.AllowResize));
    if (!a.AllowUploadOptimize)
        AddChildText(node, "allowuploadoptimize", BoolText(false));
    if (a.PluginTitle)
        AddChildText(node, "plugintitle", BoolText(true));
    AddChildText(node, "preis", Numbers::FormatDecimalComma(a.Price));
    AddChildText(node, "preisPositionsIncluded", QString::number(a.PreisPositionsIncluded));
    AddChildText(node, "preisPositionsInterval", QString::number(a.PreisPositionsInterval));

    if (a.HasStaffelPreise()) {
        pugi::xml_node staffel = node.append_child("staffel");
        for (const auto &tier : a.StaffelPreise()) {
            pugi::xml_node t = staffel.append_child("staffelpreis");
            SetAttr(t, "min", QString::number(tier.Minimum));
            SetAttr(t, "number", tier.Number);
            SetAttr(t, "barcode", tier.Barcode);
            t.text().set(Bytes(Numbers::FormatDecimalComma(tier.Price)).constData());
        }
    }
    // The element is also needed when no promotion could be read but raw ones were kept; they
    // would be lost on saving otherwise.
    if (a.HasAktionsPreise() || !a.KeptAktionen.isEmpty()) {
        pugi::xml_node aktionen = node.append_child("aktionen");
        for (const auto &promotion : a.AktionsPreise()) {
            pugi::xml_node p = aktionen.append_child("aktionspreis");
            SetAttr(p, "interval", QString::number(promotion.Interval));
            SetAttr(p, "type", TArtikelAktionsPreis::TypeToText(promotion.Kind));
            p.text().set(Bytes(Numbers::FormatDecimalComma(promotion.Value)).constData());
        }
        for (const QByteArray &kept : a.KeptAktionen)
            AppendRawXml(aktionen, kept);
    }
    if (!a.Zuschlaege().empty()) {
        pugi::xml_node addons = node.append_child("addons");
        for (const auto &rule : a.Zuschlaege()) {
            pugi::xml_node r = addons.append_child("addon");
            SetAttr(r, "depends", TArtikelZuschlag::DependencyToText(rule.Dependency));
            SetAttr(r, "comparator", TArtikelZuschlag::ComparatorToText(rule.Comparator));
            SetAttr(r, "criteria", rule.Criteria);
            SetAttr(r, "value", Numbers::FormatDecimalComma(rule.Value));
            SetAttr(r, "group", rule.Group);
        }
    }
    for (const QByteArray &kept : a.KeptElements)
        AppendRawXml(node, kept);
    for (const auto &option : a.Auspraegungen()) {
        pugi::xml_node o = node.append_child("options");
        option.SaveToXml(o);
    }
}

} // namespace

void TArtikelKatalog::SaveToXml(pugi::xml_node &root) const
{
    ForEachElement(root.child("categories"), [&](const pugi::xml_node &c) {
        // Categories that this catalogue does not know are passed over and stay in the document
        // unchanged.
        if (const TProduktLinie *line = FindProduktLinie(Utf8(c.attribute("id").value()))) {
            // c is const, but a pugixml node is only a handle, so the copy changes the same
            // element in the document.
            pugi::xml_node child = c;
            pugi::xml_attribute attribute = child.attribute("defaultartikel");
            if (!attribute)
                attribute = child.append_attribute("defaultartikel");
            attribute.set_value(Bytes(line->DefaultArtikel).constData());
        }
    });

    pugi::xml_node groups = root.child("groups");
    if (!groups)
        groups = root.append_child("groups");
    // Emptied and refilled instead of replaced, so the element keeps its attributes and its
    // position in the document.
    RemoveChildren(groups);
    for (const auto &group : m_gruppen) {
        pugi::xml_node g = groups.append_child("group");
        SetAttr(g, "id", group.Id);
        SetAttr(g, "name", group.Name);
        if (!group.SpecialEffects)
            SetAttr(g, "specialEffects", BoolText(false));
    }

    pugi::xml_node articles = root.child("articles");
    if (!articles)
        articles = root.append_child("articles");
    RemoveChildren(articles);
    // One flag per refused record makes sure it is written once, even if its anchor number occurs
    // on several articles.
    std::vector<bool> written(m_keptArtikel.size(), false);
    // Writes the waiting records of one anchor in the order in which they stood in the file. For
    // A, X, B with X anchored at A, the call after A writes X, so the order A, X, B is restored.
    const auto writeKept = [&](bool hasAnchor, const QString &after) {
        for (std::size_t k = 0; k < m_keptArtikel.size(); ++k) {
            const TKeptArtikel &kept = m_keptArtikel[k];
            if (!written[k] && kept.hasAnchor == hasAnchor && (!hasAnchor || kept.after == after)) {
                AppendRawXml(articles, kept.xml);
                written[k] = true;
            }
        }
    };
    writeKept(false, QString());
    for (int i = 0; i < m_artikel.Count(); ++i) {
        pugi::xml_node a = articles.append_child("article");
        WriteArtikel(a, *m_artikel.GetItem(i));
        if (!m_keptArtikel.empty())
            writeKept(true, m_artikel.GetItem(i)->Number);
    }
    // What is still unwritten had an anchor that is no longer in the list, for example X after A
    // was removed. It goes to the end so that saving does not drop it.
    for (std::size_t k = 0; k < m_keptArtikel.size(); ++k) {
        if (!written[k])
            AppendRawXml(articles, m_keptArtikel[k].xml);
    }
}

TArtikelKatalogPtr TArtikelKatalog::Aktuell()
{
    std::function<TArtikelKatalogPtr()> quelle;
    {
        std::lock_guard<std::mutex> lock(g_quelleMutex);
        // Copied under the lock and called after it is released: a source that itself calls
        // Aktuell or SetAktuellQuelle would otherwise block on the mutex, and a slow one would
        // hold up other threads.
        quelle = g_quelle;
    }
    if (quelle) {
        // A source that returns null falls back to the article master.
        if (TArtikelKatalogPtr katalog = quelle())
            return katalog;
    }
    return TArtikelRepository::Instance().GetKatalog();
}

void TArtikelKatalog::SetAktuellQuelle(std::function<TArtikelKatalogPtr()> quelle)
{
    // A call of Aktuell that has already copied the old source still finishes with it; later calls
    // see the new one.
    std::lock_guard<std::mutex> lock(g_quelleMutex);
    g_quelle = std::move(quelle);
}

} // namespace pelvaro
