/*
 * Feeds small XML documents to the catalogue loader and checks the values read, the error texts,
 * the refused records and the document left after a save. Cases that only read go through
 * LoadKatalog, which drops its parsed document once the catalogue is built. Cases that save keep a
 * pugi document of their own, because SaveToXml changes the tree it is given, and then load again
 * from the same root to compare. Wrap supplies the frame that the loader insists on, so a case
 * spells out only the part it is about.
 */
#include "business/catalogue_fixture.h"
#include "business/log_capture.h"

#include "business/catalogue/uartikelkatalog.h"
#include "system/uexception.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <functional>
#include <iterator>
#include <sstream>

namespace tst_catalogue_xml {

using namespace pelvaro;
using pelvaro::test::FixtureKatalog;
using pelvaro::test::LoadKatalog;

namespace {

// A minimal catalogue around the given articles.
std::string Wrap(const std::string &articles, const std::string &extra = std::string())
{
    // The loader throws when systemarticles or one of its entries is missing, so they are present
    // here. The articles 900 to 902 they name do not exist in this frame, and it still loads.
    // There is no groups section either, which the cases about missing groups rely on. The extra
    // text goes in front of the articles, directly under the root.
    return "<root><systemarticles><cd>900</cd><basefee>901</basefee><delivery>902</delivery></systemarticles>"
           "<categories><c id=\"M\"/></categories>"
           + extra + "<articles>" + articles + "</articles></root>";
}

// Turns the outcome of a load into one string that can be compared. A document that loads gives
// the marker text, which matches no expected message, so an error that fails to appear shows up as
// a mismatch. Only the program's Exception is caught: the runtime_error that LoadKatalog throws
// for malformed XML passes through and fails the test.
QString LoadError(const std::string &xml)
{
    try {
        LoadKatalog(xml.c_str());
    } catch (const Exception &e) {
        return e.Message();
    }
    return QStringLiteral("<loaded>");
}

} // namespace

TEST(CatalogueXml, ReadsSectionsAndSystemArticles)
{
    const auto katalog = FixtureKatalog();
    EXPECT_EQ(katalog->Version, "7");
    EXPECT_EQ(katalog->GetCdArtikel().Name, "Daten-CD");
    EXPECT_EQ(katalog->GetGrundgebuehrArtikel().Number, "901");
    EXPECT_EQ(katalog->GetVersandArtikel().Price, 3.9);
    EXPECT_TRUE(katalog->GetDirektDruckArtikel().IsEmpty()); // "1000" is not in this catalogue
    // Article 110 is marked as default and is also the default article of line M, so this check
    // does not tell which of the two decides.
    EXPECT_EQ(katalog->GetDefaultArtikel().Number, "110");
    ASSERT_NE(katalog->FindProduktLinie("P"), nullptr);
    EXPECT_TRUE(katalog->FindProduktLinie("P")->Exklusiv);
    // A miss is reported in two ways: FindProduktLinie returns a null pointer, while FindArtikel
    // returns a reference to an empty article and so needs no null check.
    EXPECT_EQ(katalog->FindProduktLinie("X"), nullptr);
    EXPECT_FALSE(katalog->FindGruppe("11")->SpecialEffects);
    EXPECT_TRUE(katalog->FindArtikel("nope").IsEmpty());
    // Comparing addresses shows that each miss gives the one shared empty article and not a fresh
    // copy.
    EXPECT_EQ(&katalog->FindArtikel("nope"), &TArtikelKatalog::LeererArtikel());
    // The fixture writes this surface as "matt" but that of article 110 as "Matt", and both have
    // to give the same value.
    EXPECT_EQ(katalog->FindArtikel("113").Oberflaeche, TOberflaeche::Matt());
    EXPECT_FALSE(katalog->FindArtikel("150").AllowUploadOptimize);
    EXPECT_TRUE(katalog->FindArtikel("901").System);
}

TEST(CatalogueXml, FormatErrorsStopTheLoad)
{
    struct Case { std::string xml; const char *message; };
    // Each case breaks one rule, and the message has to name the offending value or element.
    // Decimals use a comma, so 1.5 is refused where 1,5 would load. Booleans are accepted as 1 or
    // True, but not as ja. Without the range check, 4294967311 would wrap to 15 in 32 bits, a
    // believable width, and -2147483649, one below the smallest value, would become 2147483647.
    // The short tags s, a and p work because entries are taken as children of their section,
    // whatever their name.
    const Case cases[] = {
        {Wrap("<article number=\"5\" active=\"True\"><width>10</width></article>"),
         "Zu Artikel 5 wurde zwar eine Breite, aber keine Höhe eingegeben"},
        {Wrap("<article number=\"5\" active=\"True\"><preis>1.5</preis></article>"),
         "'1.5' is not a valid floating point value"},
        {Wrap("<article number=\"5\" active=\"ja\"/>"), "'ja' is not a valid boolean value"},
        {Wrap("<article number=\"5\"/>"), "Attribute active of article not found"},
        {Wrap("<article number=\"5\" active=\"1\"><oberflaeche>seide</oberflaeche></article>"),
         "seide is no valid value for the TOberflaeche Enum"},
        {Wrap("<article number=\"5\" active=\"1\"><aktionen><a interval=\"2\" type=\"half\">1</a></aktionen></article>"),
         "half is not valid AktionsPreisReduzierung"},
        {Wrap("<article number=\"5\" active=\"1\"><addons><a depends=\"city\" value=\"1\"/></addons></article>"),
         "Unsupported value city for addon.dependency"},
        {Wrap("<article number=\"5\" active=\"1\"><staffel><s>1</s></staffel></article>"),
         "Attribute min of s not found"},
        // Amounts are finite and counts 32-bit: nothing that would poison the totals
        // or wrap around into another number loads.
        {Wrap("<article number=\"5\" active=\"1\"><preis>inf</preis></article>"),
         "'inf' is not a valid floating point value"},
        {Wrap("<article number=\"5\" active=\"1\"><staffel><s min=\"10\">nan</s></staffel></article>"),
         "'nan' is not a valid floating point value"},
        {Wrap("<article number=\"5\" active=\"1\"><addons><a depends=\"country\" value=\"-inf\"/></addons></article>"),
         "'-inf' is not a valid floating point value"},
        {Wrap("<article number=\"5\" active=\"1\"><width>4294967311</width><height>10</height></article>"),
         "'4294967311' is not a valid integer value"},
        {Wrap("<article number=\"5\" active=\"1\"><staffel><s min=\"-2147483649\">1</s></staffel></article>"),
         "'-2147483649' is not a valid integer value"},
        {Wrap("", "<dealer>4294971007</dealer>"), "'4294971007' is not a valid integer value"},
        {"<root><categories/><articles/></root>", "Child systemarticles not found"},
        {"<root><systemarticles><cd/><basefee/></systemarticles><categories/><articles/></root>",
         "Child delivery not found"},
    };
    // The messages contain umlauts, as in Höhe, so the literals have to be decoded as UTF-8 before
    // comparing.
    for (const auto &c : cases)
        EXPECT_EQ(LoadError(c.xml), QString::fromUtf8(c.message)) << c.xml;
}

// An article that points to an unknown line or group is still loaded. Wrap knows only category M
// and has no groups, so neither Z nor 77 can be resolved, and the article answers with empty
// objects instead of stopping the load.
TEST(CatalogueXml, UnknownCategoryAndGroupAndMissingGroupsSection)
{
    const auto katalog = LoadKatalog(
        Wrap("<article number=\"5\" active=\"true\" category=\"Z\"><group>77</group><preis>2</preis></article>").c_str());
    const TArtikel &article = katalog->FindArtikel("5");
    EXPECT_FALSE(article.IsEmpty());
    EXPECT_TRUE(article.ProduktLinie().IsEmpty());
    EXPECT_TRUE(article.Gruppe().IsEmpty());
    EXPECT_TRUE(katalog->Gruppen().empty());
}

TEST(CatalogueXml, RefusesPromotionsWithoutIntervalAndNegativePageCounts)
{
    // The capture has to exist before the load, since the refusals are logged while the articles
    // are read.
    test::LogCapture log;
    const auto katalog = LoadKatalog(Wrap(
        "<article number=\"A1\" active=\"1\"><aktionen>"
        "<p interval=\"0\" type=\"percent\">10</p><p interval=\"3\" type=\"total\">0,2</p><p interval=\"-1\" type=\"value\">1</p>"
        "</aktionen></article>"
        "<article number=\"B2\" active=\"1\"><preisPositionsIncluded>24</preisPositionsIncluded>"
        "<preisPositionsInterval>0</preisPositionsInterval></article>"
        "<article number=\"C3\" active=\"1\"><preisPositionsIncluded>24</preisPositionsIncluded>"
        "<preisPositionsInterval>4</preisPositionsInterval></article>"
        "<article number=\"D4\" active=\"1\"><preisPositionsIncluded>0</preisPositionsIncluded>"
        "<preisPositionsInterval>0</preisPositionsInterval></article>"
        "<article number=\"E5\" active=\"1\"><preisPositionsIncluded>24</preisPositionsIncluded>"
        "<preisPositionsInterval>-1</preisPositionsInterval></article>"
        "<article number=\"F6\" active=\"1\"><preisPositionsIncluded>-2</preisPositionsIncluded>"
        "<preisPositionsInterval>4</preisPositionsInterval></article>").c_str());

    const TArtikel &a1 = katalog->FindArtikel("A1");
    // Of the intervals 0, 3 and -1 only 3 is usable. A bad promotion is dropped alone, and its
    // article A1 stays.
    ASSERT_EQ(a1.AktionsPreise().size(), 1u);
    EXPECT_EQ(a1.AktionsPreise()[0].Interval, 3);
    // 0 pages per unit charge each extra page on its own: the article is kept.
    EXPECT_FALSE(katalog->FindArtikel("B2").IsEmpty());
    EXPECT_FALSE(katalog->FindArtikel("C3").IsEmpty());
    EXPECT_FALSE(katalog->FindArtikel("D4").IsEmpty()); // no page pricing at all
    // Negative page values cost the whole article, whether it is the interval (-1 in E5) or the
    // included pages (-2 in F6). A refused article is then looked up like an unknown one.
    EXPECT_TRUE(katalog->FindArtikel("E5").IsEmpty());
    EXPECT_TRUE(katalog->FindArtikel("F6").IsEmpty());
    // A1, B2, C3 and D4 remain out of six.
    EXPECT_EQ(katalog->GetArtikelList().Count(), 4);

    const QString text = log.Text();
    // One entry each for the intervals 0 and -1. The text stops before the number so that both are
    // counted.
    EXPECT_EQ(text.count("Article A1: promotion with interval"), 2);
    EXPECT_FALSE(text.contains("B2"));
    EXPECT_EQ(text.count("Article E5 refused"), 1);
    EXPECT_EQ(text.count("Article F6 refused"), 1);
    EXPECT_FALSE(text.contains("C3"));
}

// What the station refuses it does not use, but it never removes it from the
// file: a save writes refused articles and promotions back unchanged, also
// through the configuration's copy of the catalogue.
TEST(CatalogueXml, RefusedRecordsSurviveASaveUnchanged)
{
    test::LogCapture log;
    // Written just as pugixml prints it in raw format, without spaces between the tags and with
    // the ampersand escaped, because the check below looks for this exact text in the saved
    // output.
    const std::string refusedArticle = "<article number=\"B2\" active=\"1\" name=\"Fotobuch &amp; mehr\">"
                                       "<preisPositionsIncluded>24</preisPositionsIncluded>"
                                       "<preisPositionsInterval>-1</preisPositionsInterval><x lab=\"1\">y</x></article>";
    const std::string refusedPromotion = "<p interval=\"0\" type=\"percent\" note=\"lab\">10</p>";
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(Wrap("<article number=\"A1\" active=\"1\"><aktionen>" + refusedPromotion
                                     + "<p interval=\"3\" type=\"total\">0,2</p></aktionen></article>"
                                     + refusedArticle).c_str()));
    pugi::xml_node root = doc.document_element();
    const auto loaded = TArtikelKatalog::LoadFromXml(root, THaendler(), nullptr);
    // The save runs on the copy, so the refused records have to travel with the copy constructor.
    // If it left them out, they would be lost from the file here.
    const TArtikelKatalog copy(*loaded);  // what the configuration edits and saves
    copy.SaveToXml(root);

    std::ostringstream out;
    // Raw format adds no indentation or line breaks, which would otherwise split the text being
    // searched for.
    doc.save(out, "", pugi::format_raw);
    const std::string saved = out.str();
    EXPECT_NE(saved.find(refusedArticle), std::string::npos) << saved;
    EXPECT_NE(saved.find(refusedPromotion), std::string::npos) << saved;
    // Loading the saved file refuses them again, and keeps what it uses.
    const auto reread = TArtikelKatalog::LoadFromXml(root, THaendler(), nullptr);
    EXPECT_EQ(reread->GetArtikelList().Count(), 1);
    EXPECT_EQ(reread->FindArtikel("A1").AktionsPreise().size(), 1u);
}

// An accepted article keeps what the station does not know, and its options the
// lab's preselection, through an edit and a save; a second save changes nothing.
TEST(CatalogueXml, UnknownPartsOfAcceptedArticlesSurviveASave)
{
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(
        Wrap("<article number=\"A1\" active=\"1\" name=\"Bild\" labflag=\"x7\"><preis>0,5</preis>"
             "<lieferzeit tage=\"3\">Express</lieferzeit>"
             "<options type=\"korrektur\" title=\"Bildkorrektur\" default=\"auto\" labhint=\"k\">"
             "<value type=\"auto\">Automatisch</value><value type=\"ohne\">Ohne</value></options>"
             "<options type=\"rand\" default=\"ohne\"><value type=\"ohne\">Ohne</value></options></article>")
            .c_str()));
    pugi::xml_node root = doc.document_element();
    struct Case { const char *what; std::function<void(TArtikelKatalog &)> edit; };
    const Case cases[] = {
        {"OK without a change", [](TArtikelKatalog &) {}},
        {"price edited", [](TArtikelKatalog &k) {
             // Replaces the whole list by one that holds a new article filled through Assign.
             // Unknown attributes and elements must outlast this path as well, not just a plain
             // copy of the catalogue.
             TArtikelList list;
             auto a = std::make_unique<TArtikel>();
             a->Assign(&k.FindArtikel("A1"));
             a->Price = 0.7;
             list.Add(std::move(a));
             k.SetArtikelList(std::move(list));
         }},
    };
    // All rounds work on the same document, so the second loads what the first one saved. That is
    // how a loss or a doubling that builds up over several saves would be noticed.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const auto loaded = TArtikelKatalog::LoadFromXml(root, THaendler(), nullptr);
        TArtikelKatalog copy(*loaded);
        c.edit(copy);
        copy.SaveToXml(root);
        const pugi::xml_node a = root.child("articles").child("article");
        EXPECT_STREQ(a.attribute("labflag").value(), "x7");
        EXPECT_STREQ(a.child("lieferzeit").attribute("tage").value(), "3");
        EXPECT_STREQ(a.child("lieferzeit").child_value(), "Express");
        const pugi::xml_node korrektur = a.find_child_by_attribute("options", "type", "korrektur");
        EXPECT_STREQ(korrektur.attribute("default").value(), "auto");
        EXPECT_STREQ(korrektur.attribute("labhint").value(), "k");
        EXPECT_STREQ(a.find_child_by_attribute("options", "type", "rand").attribute("default").value(), "ohne");
        // Exactly one element may remain. A save that added the kept element without removing the
        // old one would give two.
        EXPECT_EQ(std::distance(a.children("lieferzeit").begin(), a.children("lieferzeit").end()), 1);
    }
    // Read back, the station sees what it saw before.
    const auto reread = TArtikelKatalog::LoadFromXml(root, THaendler(), nullptr);
    EXPECT_DOUBLE_EQ(reread->FindArtikel("A1").Price, 0.7);
    EXPECT_EQ(reread->FindArtikel("A1").FindAuspraegung("korrektur", true)->Default, "auto");
}

TEST(CatalogueXml, DealerElement)
{
    THaendler previous;
    previous.Id = 1;
    previous.Name = "Bisher";
    // Knows only dealer 4711 and answers every other number with nothing, which gives the three
    // outcomes checked below.
    auto lookup = [](std::int32_t id) -> std::optional<THaendler> {
        if (id != 4711)
            return std::nullopt;
        THaendler h;
        h.Id = 4711;
        h.Name = "Foto Muster";
        return h;
    };
    EXPECT_EQ(LoadKatalog(Wrap("", "<dealer>4711</dealer>").c_str(), previous, lookup)->Haendler.Name, "Foto Muster");
    // An unknown number falls back to the previous dealer. Without a dealer element, as in the
    // next check, the previous one is not used and the id is 0, although previous has id 1.
    EXPECT_EQ(LoadKatalog(Wrap("", "<dealer>99</dealer>").c_str(), previous, lookup)->Haendler.Name, "Bisher");
    EXPECT_EQ(LoadKatalog(Wrap("").c_str(), previous, lookup)->Haendler.Id, 0);
}

TEST(CatalogueXml, SaveRebuildsOwnPartsAndKeepsTheRest)
{
    pugi::xml_document doc;
    // By default pugixml drops comments while parsing, so parse_comments is needed for the lab's
    // comment to be there after the save.
    ASSERT_TRUE(doc.load_string(test::kArtikelstammXml, pugi::parse_default | pugi::parse_comments));
    // FixtureKatalog hands the same object to every caller, so the changes below go to a copy.
    auto katalog = std::make_shared<TArtikelKatalog>(*FixtureKatalog());
    katalog->ProduktLinieForEdit("M")->DefaultArtikel = "111";
    katalog->ClearGruppen();
    katalog->AddGruppe("10", "Bilder neu", false);
    auto added = std::make_unique<TArtikel>();
    added->Number = "120";
    added->Name = "Bild 13x18";
    added->Price = 0.59;
    added->Active = true;
    katalog->AddArtikel(std::move(added));

    pugi::xml_node root = doc.document_element();
    // This tree was parsed separately from the one the catalogue was loaded from, so the save has
    // to find its sections in the root it is given.
    katalog->SaveToXml(root);

    std::ostringstream out;
    doc.save(out);
    const std::string saved = out.str();
    // Parts the station does not own stay as they were.
    EXPECT_NE(saved.find("<!-- supplied by the lab -->"), std::string::npos);
    EXPECT_NE(saved.find("<foreign keep=\"yes\">lab data</foreign>"), std::string::npos);
    EXPECT_NE(saved.find("<dealer>4711</dealer>"), std::string::npos);
    EXPECT_NE(saved.find("<delivery>902</delivery>"), std::string::npos);
    EXPECT_STREQ(root.attribute("version").value(), "7");
    // Product lines keep everything but their default article.
    EXPECT_STREQ(root.child("categories").find_child_by_attribute("id", "M").attribute("defaultartikel").value(), "111");
    EXPECT_STREQ(root.child("categories").find_child_by_attribute("id", "M").attribute("name").value(), "Sofortbilder");
    // The attribute is written out although group 10 had none in the source, because false differs
    // from the default. The space before the closing slash comes from pugixml's indented output,
    // which raw format would leave out.
    EXPECT_NE(saved.find("<group id=\"10\" name=\"Bilder neu\" specialEffects=\"False\" />"), std::string::npos);

    // Reading the saved document gives the same catalogue.
    const auto reread = TArtikelKatalog::LoadFromXml(root, THaendler(), nullptr);
    ASSERT_EQ(reread->GetArtikelList().Count(), katalog->GetArtikelList().Count());
    const TArtikel &a = reread->FindArtikel("110");
    EXPECT_EQ(a.StaffelPreise().size(), 3u);
    // The tier with the highest minimum not above the quantity applies: for 60 that is 50, since
    // 100 is too high and 20 is lower. The source lists them as 100, 20, 50, so their order there
    // must not matter.
    EXPECT_DOUBLE_EQ(a.PriceForQuantity(60), 0.25);
    // The two codes belong to different options, auto to korrektur and weiss to rand, and their
    // texts are joined with a comma. The fixture spells the second element "Options", so this also
    // covers reading it in either case.
    EXPECT_EQ(a.GetAuspraegungText("auto weiss"), "Automatische Korrektur, Weißer Rand");
    EXPECT_EQ(a.FindAuspraegung("korrektur", true)->Title, "Bildkorrektur");
    EXPECT_EQ(a.Dsc, "10X15M");
    EXPECT_EQ(a.Oberflaeche, TOberflaeche::Matt());
    EXPECT_TRUE(a.Default);
    const TArtikel &fee = reread->FindArtikel("901");
    ASSERT_EQ(fee.Zuschlaege().size(), 4u);
    EXPECT_DOUBLE_EQ(fee.Zuschlaege()[0].Value, 2.5);
    EXPECT_EQ(fee.Zuschlaege()[0].Comparator, TArtikelZuschlagComparator::NotEqual);
    EXPECT_FALSE(reread->FindArtikel("150").AllowUploadOptimize);
    EXPECT_DOUBLE_EQ(reread->FindArtikel("120").Price, 0.59);
    // The third decimal has to survive writing and reading; rounding to cents would change this
    // price.
    EXPECT_DOUBLE_EQ(reread->FindArtikel("113").Price, 0.195);
    EXPECT_FALSE(reread->FindGruppe("10")->SpecialEffects);
}

TEST(CatalogueXml, SaveCreatesMissingGroupsSection)
{
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(Wrap("<article number=\"5\" active=\"1\"/>").c_str()));
    pugi::xml_node root = doc.document_element();
    auto katalog = TArtikelKatalog::LoadFromXml(root, THaendler(), nullptr);
    katalog->AddGruppe("1", "Eins", true);
    katalog->SaveToXml(root);
    ASSERT_TRUE(root.child("groups"));
    EXPECT_STREQ(root.child("groups").first_child().attribute("name").value(), "Eins");
    // True is the default for special effects and is left out of the file; only false is written,
    // as the save test above shows. A missing pugixml attribute converts to false.
    EXPECT_FALSE(root.child("groups").first_child().attribute("specialEffects"));
}

}  // namespace tst_catalogue_xml
