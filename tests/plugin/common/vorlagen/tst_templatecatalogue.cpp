// The local catalogue of the lab's templates, its entries and the address of
// the template service.

#include "plugin/common/vorlagen/upluginapplicationurlbuilder.h"
#include "plugin/common/vorlagen/upluginprojekttemplatedefinitionrepository.h"
#include "templatetestsupport.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

namespace tst_templatecatalogue {

using namespace pelvaro;
using namespace pelvaro::test;

namespace {

// Packs xml as the catalogue in dir and opens it through the repository. The archive is encrypted,
// so the calling test needs a TemplateKeysFile alive before this runs.
std::unique_ptr<TPluginProjektTemplateDefinitionRepository> loadCatalogue(const ScratchDir &dir, const QByteArray &xml)
{
    WriteCatalogue(dir.path(), xml);
    return CreateSettings<TPluginProjektTemplateDefinitionRepository>(dir.path());
}

} // namespace

TEST(TemplateCatalogue, ReadsEveryFieldOfAnEntry)
{
    TemplateKeysFile keys;
    ScratchDir dir;
    // The deprecated visibility passed here takes the place of ThemeXml's default "all", while the
    // page count of 13 checked below is the default. Version "1.10" has to survive as text; read
    // as a number it would turn into 1.1.
    auto repo = loadCatalogue(dir, CatalogueXml(ThemeXml("winter", "c1", "1.10",
                                                         "<infourl>https://lab.example/w.html</infourl>"
                                                         "<visibility>deprecated</visibility>")));
    EXPECT_EQ(repo->Version(), "7");
    EXPECT_TRUE(repo->Date().isValid());
    ASSERT_EQ(repo->GetTemplates().size(), 1u);
    const TPluginProjektTemplateDefinition &t = *repo->GetTemplates()[0];
    EXPECT_EQ(t.Id, "winter");
    EXPECT_EQ(t.Title, "Titel winter");
    EXPECT_EQ(t.PreviewImage, "preview/winter.png");
    // 123456789012 does not fit into 32 bits, so this fails if the size passes through a plain int
    // on its way.
    EXPECT_EQ(t.Size, 123456789012LL);
    EXPECT_EQ(t.Pages, 13);
    EXPECT_EQ(t.ReleaseDate, QDateTime(QDate(2026, 12, 24), QTime(18, 30, 5)));
    EXPECT_EQ(t.ProduktKategorie, "wand");
    EXPECT_EQ(t.InfoUrl, "https://lab.example/w.html");
    EXPECT_EQ(t.Category, "c1");
    EXPECT_EQ(t.Version, "1.10");
    EXPECT_EQ(t.Visibility, TPluginProjektTemplateVisibility::Deprecated);
}

TEST(TemplateCatalogue, VisibilityTexts)
{
    struct Case { const char *text; TPluginProjektTemplateVisibility expected; };
    // The spellings differ in case on purpose: "All", "NONE" and "deprecated" must each be
    // recognised.
    const Case cases[] = {
        {"All", TPluginProjektTemplateVisibility::All},
        {"NONE", TPluginProjektTemplateVisibility::None},
        {"deprecated", TPluginProjektTemplateVisibility::Deprecated},
        {"hidden", TPluginProjektTemplateVisibility::All},  // unknown: unchanged from a new entry
    };
    for (const Case &c : cases) {
        pugi::xml_document doc;
        TSettings::ParseDocument(doc, ThemeXml("a", "c1", "1", QStringLiteral("<visibility>%1</visibility>").arg(c.text)));
        TPluginProjektTemplateDefinition d;
        d.LoadFromXml(doc.document_element());
        EXPECT_EQ(d.Visibility, c.expected) << c.text;
    }
}

TEST(TemplateCatalogue, EntryWithoutARequiredChildFailsAndOptionalInfoUrlLoads)
{
    struct Case { QByteArray xml; bool loads; };
    // Each broken variant is this complete entry with one text replaced, so a failure to load can
    // be put down to that one change. The texts must match ThemeXml's output exactly: with version
    // "1" the element to remove is "<version>1</version>". A replacement that found nothing would
    // leave a loadable entry, and the test would report it as loaded.
    const QByteArray full = ThemeXml("a", "c1", "1");
    QByteArray noPages = full;
    noPages.replace("<pages>13</pages>", "");
    QByteArray badSize = full;
    badSize.replace("123456789012", "12 MB");
    QByteArray badDate = full;
    // The result reads "2026-12-24 18:30:05", a well-formed date in the wrong order of parts,
    // which must be refused.
    badDate.replace("24.12.2026", "2026-12-24");
    QByteArray noVersion = full;
    noVersion.replace("<version>1</version>", "");
    const Case cases[] = {{full, true}, {noPages, false}, {badSize, false}, {badDate, false}, {noVersion, false}};
    for (const Case &c : cases) {
        pugi::xml_document doc;
        TSettings::ParseDocument(doc, c.xml);
        TPluginProjektTemplateDefinition d;
        if (c.loads) {
            EXPECT_NO_THROW(d.LoadFromXml(doc.document_element())) << c.xml.constData();
            EXPECT_TRUE(d.InfoUrl.isEmpty());
        } else {
            try {
                d.LoadFromXml(doc.document_element());
                ADD_FAILURE() << "loaded: " << c.xml.constData();
            } catch (const Exception &e) {
                // The message is the same whichever child is missing or malformed, so callers
                // cannot tell the cause from this text alone.
                EXPECT_EQ(e.Message(), "TPluginProjektTemplateDefinition.Load");
            }
        }
    }
}

TEST(TemplateCatalogue, SaveWritesWhatLoadReads)
{
    pugi::xml_document doc;
    TSettings::ParseDocument(doc, ThemeXml("a", "c1", "2.3", "<infourl>https://x</infourl><visibility>none</visibility>"));
    TPluginProjektTemplateDefinition loaded;
    loaded.LoadFromXml(doc.document_element());
    pugi::xml_document out;
    pugi::xml_node node = out.append_child("theme");
    loaded.SaveToXml(node);
    TPluginProjektTemplateDefinition again;
    again.LoadFromXml(out.document_element());
    // Size and Pages are compared separately below, so the test does not depend on which fields
    // Equals looks at.
    EXPECT_TRUE(again.Equals(loaded));
    EXPECT_EQ(again.Size, loaded.Size);
    EXPECT_EQ(again.Pages, loaded.Pages);
    // The unit is not among the fields compared above, so it is checked in the written XML itself.
    EXPECT_EQ(QString::fromUtf8(out.document_element().child("size").attribute("unit").value()), "bytes");
}

// One bad entry never hides the others: it is left out and the rest loads.
TEST(TemplateCatalogue, BadEntriesAreSkipped)
{
    TemplateKeysFile keys;
    struct Case { const char *what; QByteArray theme; };
    QByteArray noPages = ThemeXml("nopages");
    noPages.replace("<pages>13</pages>", "");
    // Each theme here has one reason to be refused. "GUT" counts as a repetition of "gut" because
    // ids are compared without regard to case, and the entry that comes first in the document is
    // the one kept. "preview" and "gut.bak" are well-formed names that the template folder needs
    // for its previews and backups.
    const Case cases[] = {
        {"unknown category", ThemeXml("fremd", "gibtesnicht")},
        {"id leaving the folder", ThemeXml("..\\x")},
        {"id with a slash", ThemeXml("a/b")},
        {"backup name", ThemeXml("gut.bak")},
        {"catalogue's own name", ThemeXml("preview")},
        {"version no number", ThemeXml("v", "c1", "1.x")},
        {"empty version", ThemeXml("e", "c1", "")},
        {"preview outside", ThemeXml("p", "c1", "1.0", QString(), QStringLiteral("../../etc/passwd"))},
        {"missing pages", noPages},
        {"twice", ThemeXml("GUT")},
    };
    for (const Case &c : cases) {
        ScratchDir dir;
        // The bad entry stands between two good ones: finding "auch" proves that reading goes on
        // after it, finding "gut" that nothing read earlier is thrown away.
        auto repo = loadCatalogue(dir, CatalogueXml(ThemeXml("gut") + c.theme + ThemeXml("auch")));
        ASSERT_EQ(repo->GetTemplates().size(), 2u) << c.what;
        EXPECT_EQ(repo->GetTemplates()[0]->Id, "gut") << c.what;
        EXPECT_EQ(repo->GetTemplates()[1]->Id, "auch") << c.what;
        EXPECT_EQ(repo->SkippedEntries(), 1) << c.what;
    }
}

TEST(TemplateCatalogue, MissingFileIsAnEmptyCatalogueAndMissingListsFail)
{
    TemplateKeysFile keys;
    ScratchDir empty;
    // A folder without config.zip is the state before the first download, so it gives an empty
    // catalogue and no exception.
    auto repo = CreateSettings<TPluginProjektTemplateDefinitionRepository>(empty.path());
    EXPECT_TRUE(repo->GetTemplates().empty());
    EXPECT_TRUE(repo->Version().isEmpty());

    // Each document has one of the two lists and lacks the other. An empty list is acceptable, an
    // absent one is not, and unlike a bad entry it makes the whole load fail.
    for (const QByteArray &xml : {QByteArray("<c version=\"1\"><themes/></c>"),
                                  QByteArray("<c version=\"1\"><categories/></c>")}) {
        ScratchDir dir;
        WriteCatalogue(dir.path(), xml);
        EXPECT_THROW(CreateSettings<TPluginProjektTemplateDefinitionRepository>(dir.path()), Exception) << xml.constData();
    }
}

TEST(TemplateCatalogue, LookupsAndCategoryList)
{
    TemplateKeysFile keys;
    ScratchDir dir;
    auto repo = loadCatalogue(dir, CatalogueXml(ThemeXml("abc", "c2") + ThemeXml("def"),
                                                "<category id=\"c2\" title=\"Zwei\"/><category id=\"c1\" title=\"Eins\"/>"));
    // The lookup ignores case, but the entry keeps the spelling of the catalogue.
    ASSERT_NE(repo->GetTemplate("ABC", false), nullptr);
    EXPECT_EQ(repo->GetTemplate("ABC", false)->Id, "abc");
    // With true as second argument an unknown id gives null; with false it throws and names the
    // id.
    EXPECT_EQ(repo->GetTemplate("nix", true), nullptr);
    try {
        repo->GetTemplate("nix", false);
        ADD_FAILURE();
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), "TPluginProjektTemplateDefinitionRepository.GetTemplate: Template nix not found");
    }
    EXPECT_THROW(repo->GetKategorie("c9", false), Exception);
    EXPECT_EQ(repo->GetKategorie("C1", false)->Title, "Eins");

    QList<QPair<QString, const TPluginProjektTemplateKategorie *>> items;
    repo->FillKategorien(items, true);
    // The extra entry for all categories comes first, then the catalogue's own in document order:
    // "Zwei" stands before "Eins" as in the XML, unsorted.
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0].first, "Alle");
    EXPECT_TRUE(TPluginProjektTemplateDefinitionRepository::IsAllKategorie(*items[0].second));
    EXPECT_EQ(items[1].first, "Zwei");
    EXPECT_EQ(items[2].first, "Eins");
    EXPECT_FALSE(TPluginProjektTemplateDefinitionRepository::IsAllKategorie(*items[1].second));
    // The same list is filled again and must end up with 2 items, not 5, so FillKategorien has to
    // clear what it is given.
    repo->FillKategorien(items, false);
    EXPECT_EQ(items.size(), 2);
    // The local catalogue is only ever read here; an attempt to write it back must fail loudly.
    EXPECT_THROW(repo->Save(), Exception);
}

TEST(TemplateServiceAddress, KeysInOrderWithoutDealerNumber)
{
    TPluginUrlIdentity id;
    // The number 7 has to appear as "znr=0007", padded to four digits. 4711 is there only to prove
    // that it does not reach the address.
    id.Station = {QStringLiteral("5.2.0.1"), QStringLiteral("demo"), 7, 4711};
    id.PluginId = QStringLiteral("kalender");
    id.PluginVersion = QStringLiteral("3.1");
    struct Case { QString host, path; QStringList extra; QString expected; };
    const Case cases[] = {
        {"lab:8080", "/lab/t.php", {"target=list", "objectid="},
         "http://lab:8080/lab/t.php?version=5.2.0.1&dist=demo&znr=0007&plugin=kalender&pluginversion=3.1"
         "&target=list&objectid="},
        {"lab:8080", "http://other/t.php", {"target=file", "objectid=winter zauber"},
         "http://other/t.php?version=5.2.0.1&dist=demo&znr=0007&plugin=kalender&pluginversion=3.1"
         "&target=file&objectid=winter+zauber"},
        {"lab:8080", "https://secure/t.php", {"target=list", "objectid="},
         "https://secure/t.php?version=5.2.0.1&dist=demo&znr=0007&plugin=kalender&pluginversion=3.1"
         "&target=list&objectid="},
    };
    for (const Case &c : cases) {
        TPluginApplicationUrlBuilder builder(id);
        builder.Build(c.host, c.path, TPluginApplicationUrlBuilder::pbAll, c.extra);
        EXPECT_EQ(builder.Url(), c.expected);
        EXPECT_FALSE(builder.Url().contains("hnr"));
    }
}

}  // namespace tst_templatecatalogue
