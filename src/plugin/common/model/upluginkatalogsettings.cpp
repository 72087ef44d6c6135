/*
 * Reads a plug-in's catalogue from XML into categories, products and a few defaults, and answers
 * lookups on them. The file name is built from a class-wide suffix, which therefore has to be set
 * before Load; Load records the folder, checks the name and leaves the reading to the base class.
 * Each list entry loads itself from its own node and wraps its errors with its class name. The
 * catalogue owns the entries, and callers get plain pointers to them.
 */
#include "upluginkatalogsettings.h"

#include "plugin/common/model/upluginprojektdefinition.h"
#include "plugin/common/model/upluginvaluetext.h"
#include "system/uexception.h"

#include <pugixml.hpp>

namespace pelvaro {

namespace V = PluginValueText;

namespace {

QString g_pluginData;
QString g_pluginDirectory;

// An element's children that count as entries: every element, whatever its name.
void ForEachElement(const pugi::xml_node &node, const char *what,
                    const std::function<void(const pugi::xml_node &)> &f)
{
    V::ForEachEntry(node, what, TPluginKatalogSettings::kMaxListEntries, V::TEntryKind::Elements, f);
}

int ReadPages(const QString &text, const char *what)
{
    return V::ReadIntInRange(text, what, 0, TPluginKatalogSettings::kMaxPages);
}

} // namespace

// --- TPluginProduktSeitenAnzahl ---------------------------------------------

void TPluginProduktSeitenAnzahl::LoadFromXml(const pugi::xml_node &node)
{
    PELVARO_TRY
    {
        ContainingCategory = V::Attribute(node, "containingCategory");
        Pages = ReadPages(V::Text(node), "pages");
    }
    PELVARO_RETHROW("%s.LoadfromXml", ClassName())
}

// --- TPluginProdukt -----------------------------------------------------------

void TPluginProdukt::LoadFromXml(const pugi::xml_node &node)
{
    // An empty attribute text selects a default before any number or flag is parsed: 0 pages, page
    // filling true, minimum quantity 0.
    PELVARO_TRY
    {
        Name = V::Attribute(node, "name");
        ArtikelNr = V::Attribute(node, "artikelnr");
        ArtikelNrPage = V::Attribute(node, "artikelnrPage");
        Category = V::Attribute(node, "category");

        const QString pages = V::Attribute(node, "pages");
        Pages = pages.isEmpty() ? 0 : ReadPages(pages, "pages");
        const QString pageFilling = V::Attribute(node, "pageFilling");
        PageFilling = pageFilling.isEmpty() ? true : V::ReadBool(pageFilling);
        PreviewId = V::Attribute(node, "previewId");
        const QString minimum = V::Attribute(node, "bestellmengeMin");
        BestellmengeMin = minimum.isEmpty() ? 0 : V::ReadInt(minimum);

        PagesPreFilled = 0;
        if (V::HasAttribute(node, "pagesPreFilled")) {
            // PageFilling must have been read by now. As an empty pageFilling counts as true, a
            // product with pagesPreFilled has to state pageFilling as false itself.
            if (PageFilling)
                throw Exception(Format("Product %s: pagesPreFilled is only allowed for products that are not "
                                       "page filling", ArtikelNr));
            PagesPreFilled = ReadPages(V::Attribute(node, "pagesPreFilled"), "pagesPreFilled");
        }

        PageCounts.clear();
        int count = 0;
        for (pugi::xml_node child : node.children()) {
            // Other children are skipped before counting, so they do not use up the limit.
            if (child.type() != pugi::node_element
                || QString::fromUtf8(child.name()).compare(QLatin1String("pages"), Qt::CaseInsensitive) != 0)
                continue;
            // Counted before the entry is read: entry 10000 is still taken, the next one raises.
            if (++count > TPluginKatalogSettings::kMaxListEntries)
                throw Exception(Format("Too many page counts (more than %d)", TPluginKatalogSettings::kMaxListEntries));
            TPluginProduktSeitenAnzahl entry;
            entry.LoadFromXml(child);
            PageCounts.push_back(std::move(entry));
        }
    }
    PELVARO_RETHROW("%s.LoadFromXml", ClassName())
}

// A 0 can also come from an entry that states 0 pages, so it does not prove that the category is
// missing.
int TPluginProdukt::GetPagesForCategory(const QString &categoryId) const
{
    for (const auto &entry : PageCounts)
        if (entry.ContainingCategory == categoryId)
            return entry.Pages;
    return 0;
}

// --- TPluginAutofillSettings --------------------------------------------------

void TPluginAutofillSettings::LoadFromXml(const pugi::xml_node &node)
{
    UseTextAreaLayouts = V::ReadBool(V::RequireText(node, "useTextAreaLayouts"));
    AlwaysWindowFilling = V::ReadBool(V::RequireText(node, "alwaysWindowFilling"));
}

// --- TPluginKatalogSettings ---------------------------------------------------

TPluginKatalogSettings::TPluginKatalogSettings() = default;
TPluginKatalogSettings::~TPluginKatalogSettings() = default;

void TPluginKatalogSettings::SetPluginData(const QString &suffix)
{
    g_pluginData = suffix;
}

QString TPluginKatalogSettings::PluginData()
{
    return g_pluginData;
}

QString TPluginKatalogSettings::PluginDirectory()
{
    return g_pluginDirectory;
}

QString TPluginKatalogSettings::FileName() const
{
    return QStringLiteral("system") + g_pluginData + QStringLiteral(".zip");
}

void TPluginKatalogSettings::Load()
{
    // Recorded before the check and the load, so PluginDirectory already answers with this folder
    // while they run, and goes on doing so if they raise.
    g_pluginDirectory = GetDirectory();
    // The suffix comes from the host's settings: it may name a variant of the
    // file, never another folder.
    if (!TPluginProjektDefinition::IsPlainFolderName(FileName()))
        throw Exception(Format("%s.Load: plug-in data suffix '%s' does not make a plain file name", ClassName(),
                               g_pluginData));
    // Reached only with a plain name. A suffix "/../x" would make "system/../x.zip", which
    // contains a slash and has raised above.
    TPluginSettings::Load();
}

void TPluginKatalogSettings::LoadFromXml(pugi::xml_document &doc)
{
    const pugi::xml_node root = doc.document_element();
    Version = Attribute(root, QStringLiteral("version"));
    Id = ReadChildText(root, QStringLiteral("id"), QString(), false);
    Name = ReadChildText(root, QStringLiteral("name"), QString(), false);
    Description = ReadChildText(root, QStringLiteral("description"), QString(), false);

    if (const pugi::xml_node categories = root.child("productcategories"))
        ForEachElement(categories, "productcategories", [this](const pugi::xml_node &node) {
            // The category joins the list only after it has loaded, so the list never holds a
            // half-read one. Products below are handled the same way.
            auto category = std::make_unique<TPluginProduktKategorie>();
            category->LoadFromXml(node);
            ProduktKategorien.push_back(std::move(category));
        });
    if (const pugi::xml_node products = root.child("products"))
        ForEachElement(products, "products", [this](const pugi::xml_node &node) {
            auto product = std::make_unique<TPluginProdukt>();
            product->LoadFromXml(node);
            Produkte.push_back(std::move(product));
        });

    // AutoSave is assigned only when the element is there; otherwise it keeps its initial 0, which
    // means no timed autosave.
    QString text;
    if (V::OptionalText(root, "autosave", text))
        AutoSave = V::ReadInt(text);
    V::OptionalText(root, "productcategoryskinfile", ProductCategorySkinFile);
    // Without the element the presets keep their initial values, true for text area layouts and
    // false for window filling.
    if (const pugi::xml_node autofill = root.child("autofill"))
        Autofill.LoadFromXml(autofill);
}

TPluginProduktKategorie *TPluginKatalogSettings::FindProduktKategorie(const QString &id) const
{
    for (const auto &category : ProduktKategorien)
        if (category->Id == id)
            return category.get();
    // Raises instead of returning null, so callers can use the result without a test. The
    // catalogue keeps ownership.
    throw Exception(Format("ProduktKategorie %s not found in list", id));
}

std::vector<const TPluginProduktKategorie *> TPluginKatalogSettings::GetProduktKategorien() const
{
    // The pointers are in file order and do not own the categories: they are valid only while the
    // catalogue lives and its list keeps these entries.
    std::vector<const TPluginProduktKategorie *> list;
    list.reserve(ProduktKategorien.size());
    for (const auto &category : ProduktKategorien)
        list.push_back(category.get());
    return list;
}

std::vector<const TPluginProdukt *> TPluginKatalogSettings::GetProdukte() const
{
    std::vector<const TPluginProdukt *> list;
    list.reserve(Produkte.size());
    for (const auto &product : Produkte)
        list.push_back(product.get());
    return list;
}

} // namespace pelvaro
