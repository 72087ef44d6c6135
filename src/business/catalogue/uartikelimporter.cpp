/*
 * Turns an article file into new article and group lists that carry over the dealer's own values,
 * then swaps them in for the current ones. Both Import overloads go through ReadFile, which parses
 * the XML, reads the groups, reads the articles against those groups and merges the values from
 * the current list. An error gains context on its way up, first the record and then the file,
 * while EAbort passes through unchanged. The caller's lists are not assigned before ReadFile has
 * returned, so a failed read leaves them as they were.
 */
#include "uartikelimporter.h"

#include "uartikelkatalog.h"
#include "uartikelrepository.h"
#include "uartikelxml.h"
#include "system/uexception.h"
#include "system/ulogfile.h"

#include <QFile>

#include <cstring>
#include <memory>

namespace pelvaro {

using namespace ArtikelXml;

namespace {

// Article files are small; a file beyond this is not an article file.
constexpr qint64 MaxFileBytes = 64 * 1024 * 1024;

void LoadDocument(const QString &fileName, pugi::xml_document &doc)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(Format("Cannot open %s: %s", fileName, file.errorString()));
    // Checked before readAll, so that an oversized file is not pulled into memory first.
    if (file.size() > MaxFileBytes)
        throw Exception(Format("%s is too large for an article file", fileName));
    const QByteArray bytes = file.readAll();
    // load_buffer parses a copy of its own, so doc stays usable after bytes is gone at the end of
    // this function.
    const pugi::xml_parse_result parsed = doc.load_buffer(bytes.constData(), size_t(bytes.size()));
    if (!parsed)
        throw Exception(Format("%s is no valid XML file: %s at offset %d", fileName, Utf8(parsed.description()),
                               qint64(parsed.offset)));
}

const TProduktLinie *FindInMaster(const QString &id)
{
    // The article master's lines are copied into each article, so a pointer
    // into a snapshot is enough while it is held.
    static thread_local TProduktLinie found;
    const std::shared_ptr<const TProduktLinie> line = TArtikelRepository::Instance().FindProduktLinie(id);
    if (!line)
        return nullptr;
    // Copied while the snapshot is still held by line. The next successful call on this thread
    // overwrites the copy, so a caller must take what it needs from the returned pointer before
    // looking up another line.
    found = *line;
    return &found;
}

// The lab's own master also carries promotions, "dsc", "default" and
// "barcode": they are read like every other item.
std::unique_ptr<TArtikel> ReadOne(const pugi::xml_node &node, const TArtikelImporter::TGruppenList &gruppen,
                                  const TArtikelImporter::ProduktLinieLookup &findLine)
{
    auto article = std::make_unique<TArtikel>();
    TArtikelLookups lookups;
    lookups.gruppe = [&gruppen](const QString &id) { return TArtikelImporter::FindGruppe(gruppen, id); };
    lookups.linie = findLine;
    lookups.widthNeedsHeight = false;
    ReadArtikelItems(node, *article, lookups);
    return article;
}

// Runs the reading of one record; an error names the record it was found in.
template <typename Read>
void InRecord(const pugi::xml_node &node, const char *kind, int index, Read &&read)
{
    try {
        read();
    } catch (const EAbort &) {
        // Rethrown ahead of the general handler, so that an abort does not become an ordinary
        // error message.
        throw;
    } catch (const std::exception &e) {
        // Groups are named by their id, articles by their number. Without one the position counts,
        // starting at 1: the third article with no number is reported as "article 3".
        const QString number = Utf8(node.attribute(std::strcmp(kind, "group") == 0 ? "id" : "number").value());
        const QString record = number.isEmpty() ? Format("%s %d", QString::fromLatin1(kind), index)
                                                : Format("%s %s", QString::fromLatin1(kind), number);
        throw Exception(Format("%s: %s", record, ExceptionMessage(e)));
    }
}

// Holds both new lists apart from the caller's until the whole file has been read.
struct ReadResult
{
    TArtikelList artikel;
    TArtikelImporter::TGruppenList gruppen;
};

ReadResult ReadFile(const QString &fileName, const TArtikelList &current, const TArtikelImporter::ProduktLinieLookup &findLine)
{
    pugi::xml_document doc;
    LoadDocument(fileName, doc);
    const pugi::xml_node root = doc.document_element();
    if (!root || !root.child("groups") || !root.child("articles"))
        throw Exception(Format("%s is no article file: \"groups\" and \"articles\" are needed", fileName));
    ReadResult result;
    try {
        // The groups come first because each article looks its group up in this list.
        result.gruppen = TArtikelImporter::ReadGruppen(root);
        result.artikel = TArtikelImporter::ReadArtikel(root, result.gruppen, findLine ? findLine : FindInMaster);
    } catch (const EAbort &) {
        throw;
    } catch (const std::exception &e) {
        throw Exception(Format("Article file %s, %s", fileName, ExceptionMessage(e)));
    }
    // Without this check an empty "articles" element would wipe the caller's list.
    if (result.artikel.Count() == 0)
        throw Exception(Format("%s holds no article", fileName));
    TArtikelImporter::MergeDealerValues(current, result.artikel);
    return result;
}

} // namespace

TArtikelImporter::TGruppenList TArtikelImporter::ReadGruppen(const pugi::xml_node &root)
{
    TGruppenList gruppen;
    int index = 0;
    ForEachElement(root.child("groups"), [&](const pugi::xml_node &g) {
        InRecord(g, "group", ++index, [&] {
            TArtikelGruppe group;
            group.Id = Utf8(g.attribute("id").value());
            group.Name = Utf8(g.attribute("name").value());
            if (const pugi::xml_attribute s = g.attribute("specialEffects"))
                group.SpecialEffects = ParseBool(Utf8(s.value()));
            gruppen.push_back(group);
        });
    });
    return gruppen;
}

TArtikelList TArtikelImporter::ReadArtikel(const pugi::xml_node &root, const TGruppenList &gruppen,
                                           const ProduktLinieLookup &findLine)
{
    TArtikelList list;
    int index = 0;
    ForEachElement(root.child("articles"), [&](const pugi::xml_node &a) {
        InRecord(a, "article", ++index, [&] { list.Add(ReadOne(a, gruppen, findLine)); });
    });
    return list;
}

const TArtikelGruppe *TArtikelImporter::FindGruppe(const TGruppenList &gruppen, const QString &id)
{
    // Searched from the back, so the later of two groups with the same id wins, as in
    // TArtikelKatalog::FindGruppe.
    for (auto it = gruppen.rbegin(); it != gruppen.rend(); ++it) {
        if (it->Id == id)
            return &*it;
    }
    return nullptr;
}

void TArtikelImporter::MergeDealerValues(const TArtikelList &current, TArtikelList &imported)
{
    // Counts the articles with a number and, if asked, hands back the last one found; that one is
    // unambiguous when the count is 1.
    const auto count = [](const TArtikelList &list, const QString &number, const TArtikel **found) {
        int n = 0;
        for (int i = 0; i < list.Count(); ++i) {
            if (list.GetItem(i)->Number == number) {
                ++n;
                if (found)
                    *found = list.GetItem(i);
            }
        }
        return n;
    };
    for (int i = 0; i < imported.Count(); ++i) {
        TArtikel *article = imported.GetItem(i);
        const TArtikel *old = nullptr;
        // A number found twice on either side cannot be paired, so the file's values stay. With
        // "100" once in the file and twice in the current list, the new article keeps the price of
        // the file. When both counts are 1, old is set.
        if (count(imported, article->Number, nullptr) == 1 && count(current, article->Number, &old) == 1)
            KeepDealerValues(*article, *old);
    }
}

void TArtikelImporter::KeepDealerValues(TArtikel &imported, const TArtikel &current)
{
    imported.Price = current.Price;
    imported.Barcode = current.Barcode;
    imported.Active = current.Active;
    // Without tiers in the file there is nothing to write into; the dealer's old tiers are not
    // brought back.
    if (!imported.HasStaffelPreise())
        return;
    // Rebuilt in place: a tier of the old list writes into the new tier that
    // would apply at its minimum (the last one writing wins).
    std::vector<TArtikelStaffelPreis> tiers = imported.StaffelPreise();
    // With new tiers from 1 and 20 and old ones from 1, 10 and 50, the old tiers 1 and 10 both
    // write into the new tier 1, where 10 wins, and 50 writes into the new tier 20.
    for (const TArtikelStaffelPreis &old : current.StaffelPreise()) {
        const TArtikelStaffelPreis *target = imported.FindStaffelPreis(old.Minimum);
        if (!target)
            continue;
        // target points into the imported article's tiers, which stay untouched during the loop,
        // so its offset is also the place in the copy.
        const auto index = std::size_t(target - imported.StaffelPreise().data());
        tiers[index].Price = old.Price;
        tiers[index].Barcode = old.Barcode;
    }
    imported.ClearStaffelPreise();
    for (const TArtikelStaffelPreis &tier : tiers)
        imported.AddStaffelPreis(tier);
}

void TArtikelImporter::Import(const QString &fileName, TArtikelList &artikel, TGruppenList &gruppen,
                              const ProduktLinieLookup &findLine)
{
    ReadResult result = ReadFile(fileName, artikel, findLine);
    gruppen = std::move(result.gruppen);
    artikel = std::move(result.artikel);
    // The counts come from the replaced lists, since result has been moved from.
    LogInfo(Format("Imported %d articles and %d groups from %s", artikel.Count(), qint64(gruppen.size()), fileName));
}

void TArtikelImporter::Import(const QString &fileName, TArtikelKatalog &katalog)
{
    // Lines are looked up in the catalogue being edited, not in the article master, so product
    // lines changed there but not yet published are found.
    ReadResult result = ReadFile(fileName, katalog.GetArtikelList(),
                                 [&katalog](const QString &id) { return katalog.FindProduktLinie(id); });
    // The groups are passed by reference and copied, so result.gruppen can still be counted for
    // the log.
    katalog.ReplaceByImport(std::move(result.artikel), result.gruppen);
    LogInfo(Format("Imported %d articles and %d groups from %s", katalog.GetArtikelList().Count(),
                   qint64(result.gruppen.size()), fileName));
}

} // namespace pelvaro
