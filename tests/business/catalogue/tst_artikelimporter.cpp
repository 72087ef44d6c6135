// The article import: what a lab file gives, what the dealer keeps, and files
// that are refused without touching the lists.

#include "business/catalogue_fixture.h"
#include "business/log_capture.h"

#include "business/catalogue/uartikelimporter.h"
#include "system/uexception.h"
#include "business/catalogue/uartikelkatalog.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <sstream>

namespace tst_artikelimporter {

using namespace pelvaro;
using namespace pelvaro::test;

// Id 10 appears twice on purpose: both entries stay in the list, which then has three groups,
// while articles get the later one.
const char *kGroups = R"(<groups><group id="10" name="Bilder"/><group id="11" name="Poster" specialEffects="0"/>
  <group id="10" name="Bilder neu"/></groups>)";

// Wraps the records in a complete lab file. Articles come first as a parameter although they
// follow the groups in the XML, because most cases change only them. An empty groups text leaves
// the whole element out.
QByteArray File(const QString &articles, const QString &groups = QString::fromLatin1(kGroups))
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><labfile>%1<articles>%2</articles></labfile>")
        .arg(groups, articles)
        .toUtf8();
}

// Product line lookup handed to the importer: "M" is the one known line, any other id gives null.
// The line is static so that the pointer stays valid after the return.
const TProduktLinie *Lines(const QString &id)
{
    static TProduktLinie m = [] {
        TProduktLinie l;
        l.Id = "M";
        l.Name = "Sofortbilder";
        return l;
    }();
    return id == "M" ? &m : nullptr;
}

// Builds an article as the dealer has it before an import. Name and tier barcodes start with
// "alt", so a test can tell a kept value from one of the file.
std::unique_ptr<TArtikel> Current(const QString &number, double price, const QString &barcode, bool active,
                                  std::vector<std::pair<int, double>> tiers = {})
{
    auto a = std::make_unique<TArtikel>();
    a->Number = number;
    a->Name = "alt " + number;
    a->Price = price;
    a->Barcode = barcode;
    a->Active = active;
    for (const auto &[min, p] : tiers) {
        TArtikelStaffelPreis t;
        t.Minimum = min;
        t.Price = p;
        t.Barcode = "alt-" + QString::number(min);
        a->AddStaffelPreis(t);
    }
    return a;
}

// Starts each test with a dealer's list and one group, then runs imports against them through a
// scratch file.
class ArticleImport : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The tiers are added out of order, and the article is inactive with a price of its own,
        // so each kept value differs from what the tests import.
        artikel.Add(Current("110", 0.99, "4000000000001", false, {{7, 0.5}, {3, 0.7}, {1, 0.8}}));
        artikel.Add(Current("120", 1.99, "", true));
        // The same number twice, so that no single article can be matched to a record of the file.
        artikel.Add(Current("120", 2.99, "", true));
        TArtikelGruppe g;
        g.Id = "alt";
        gruppen.push_back(g);
    }

    void Import(const QByteArray &xml)
    {
        // The file name matters: the test of the error texts looks for it.
        const QString file = dir.write("import.xml", xml);
        TArtikelImporter::Import(file, artikel, gruppen, Lines);
    }

    // Gives the first article with exactly this number, or null. For a number that occurs twice
    // the tests go by index instead.
    const TArtikel *Find(const QString &number) const
    {
        for (int i = 0; i < artikel.Count(); ++i)
            if (artikel.GetItem(i)->Number == number)
                return artikel.GetItem(i);
        return nullptr;
    }

    ScratchDir dir;
    TArtikelList artikel;
    TArtikelImporter::TGruppenList gruppen;
};

TEST_F(ArticleImport, ReadsEveryItemOfTheFile)
{
    // The first article fills nearly every field and mixes spellings on purpose: "true", "True",
    // "TRUE" and "1" are all yes, and GLANZ and OPTIONS are in capitals. The second one has little
    // more than the required parts and shows the defaults.
    Import(File(R"(
      <a number="200" name="Poster 50x75" active="true" system="1" category="M" dsc="P50" default="True">
        <group>10</group><allowresize>true</allowresize><allowuploadoptimize>0</allowuploadoptimize>
        <plugintitle>TRUE</plugintitle><oberflaeche>GLANZ</oberflaeche><preis>12,50</preis>
        <preisPositionsIncluded>24</preisPositionsIncluded><preisPositionsInterval>2</preisPositionsInterval>
        <barcode>4000000000200</barcode>
        <staffel><t min="50" number="200-50" barcode="b50">9,5</t><t min="10">11</t></staffel>
        <aktionen><p interval="3" type="percent">10</p><p interval="0" type="total">1</p></aktionen>
        <addons><x depends="country" comparator="notequal" criteria="DE" group="b" value="2,5"/>
                <x depends="article" criteria="200" group="a" value="1"/></addons>
        <OPTIONS type="rand" default="w"><v type="w">Weiß</v></OPTIONS>
        <width>75</width><height>50</height>
      </a>
      <a number="201" name="ohne" active="0" category="X"><group>99</group></a>)"));

    // The three articles from before are gone: the file decides which articles exist.
    ASSERT_EQ(artikel.Count(), 2);
    ASSERT_EQ(gruppen.size(), 3u);
    // Groups keep the order of the file, so index 1 is id 11, the one with specialEffects="0".
    EXPECT_FALSE(gruppen[1].SpecialEffects);
    const TArtikel &a = *artikel.GetItem(0);
    EXPECT_EQ(a.Name, "Poster 50x75");
    EXPECT_TRUE(a.Active && a.System && a.AllowResize && a.PluginTitle && a.Default);
    EXPECT_FALSE(a.AllowUploadOptimize);
    EXPECT_EQ(a.ProduktLinie().Name, "Sofortbilder");
    EXPECT_EQ(a.Gruppe().Name, "Bilder neu"); // the last group with the id
    EXPECT_EQ(a.Oberflaeche, TOberflaeche::Glanz());
    EXPECT_DOUBLE_EQ(a.Price, 12.5);
    EXPECT_EQ(a.PreisPositionsIncluded, 24);
    EXPECT_EQ(a.PreisPositionsInterval, 2);
    EXPECT_EQ(a.Width, 75);
    EXPECT_EQ(a.Height, 50);
    // The file lists the tier for 50 first and then the one for 10, so index 1 is the tier for 50
    // with its price of 9,5.
    ASSERT_EQ(a.StaffelPreise().size(), 2u);
    EXPECT_EQ(a.StaffelPreise()[0].Minimum, 10); // sorted by minimum
    EXPECT_EQ(a.StaffelPreise()[1].Barcode, "b50");
    EXPECT_DOUBLE_EQ(a.StaffelPreise()[1].Price, 9.5);
    ASSERT_EQ(a.Zuschlaege().size(), 2u);
    EXPECT_EQ(a.Zuschlaege()[0].Group, "a"); // sorted by group key
    EXPECT_DOUBLE_EQ(a.Zuschlaege()[1].Value, 2.5);
    ASSERT_EQ(a.Auspraegungen().size(), 1u);
    EXPECT_EQ(a.Auspraegungen()[0].Default, "w");
    // What the lab's own master carries is taken as well.
    EXPECT_EQ(a.Dsc, "P50");
    EXPECT_EQ(a.Barcode, "4000000000200");
    // The file has two promotions; one arrives as a usable entry and one in the kept list.
    ASSERT_EQ(a.AktionsPreise().size(), 1u);
    EXPECT_EQ(a.KeptAktionen.size(), 1); // kept as written, like the master keeps it

    const TArtikel &b = *artikel.GetItem(1);
    EXPECT_TRUE(b.ProduktLinie().IsEmpty()); // unknown line
    EXPECT_TRUE(b.Gruppe().IsEmpty());       // group not in the file
    // Without the element the flag is on, whereas the first article switches it off with 0.
    EXPECT_TRUE(b.AllowUploadOptimize);
    EXPECT_EQ(b.Oberflaeche, TOberflaeche::Keine());
    EXPECT_EQ(b.Price, 0);
}

// A number that occurs once in the current list and once in the file keeps the dealer's price,
// barcode, active flag and tier values. Name, group and the tier minimums come from the file.
TEST_F(ArticleImport, TheDealersValuesSurviveForArticlesFoundOnceOnBothSides)
{
    Import(File(R"(
      <a number="110" name="Bild neu" active="1"><group>11</group><preis>0,35</preis><barcode>neu</barcode>
        <staffel><t min="1" barcode="n1">0,3</t><t min="5" barcode="n5">0,25</t></staffel></a>
      <a number="120" name="doppelt" active="0"><preis>5</preis></a>
      <a number="130" name="zweimal" active="0"><preis>6</preis></a>
      <a number="130" name="zweimal" active="0"><preis>7</preis></a>)"));

    const TArtikel *a = Find("110");
    // Stops here if the article is missing, since the lines below follow the pointer.
    ASSERT_TRUE(a);
    EXPECT_DOUBLE_EQ(a->Price, 0.99);
    EXPECT_EQ(a->Barcode, "4000000000001");
    EXPECT_FALSE(a->Active);
    EXPECT_EQ(a->Name, "Bild neu");
    EXPECT_EQ(a->Gruppe().Id, "11");
    // Old tiers 1, 3 and 7: 1 and then 3 write into 1 (the last one winning), 7 into 5.
    ASSERT_EQ(a->StaffelPreise().size(), 2u);
    // An old tier goes to the new tier with the highest minimum that is not above its own. The old
    // ones are applied in rising order, so for minimum 1 the price of 3 replaces that of 1, and
    // the 0,3 of the file is gone.
    EXPECT_DOUBLE_EQ(a->StaffelPreise()[0].Price, 0.7);
    EXPECT_EQ(a->StaffelPreise()[0].Barcode, "alt-3");
    EXPECT_DOUBLE_EQ(a->StaffelPreise()[1].Price, 0.5);
    EXPECT_EQ(a->StaffelPreise()[1].Barcode, "alt-7");

    // Twice in the current list, or twice in the file: the file's values.
    EXPECT_DOUBLE_EQ(Find("120")->Price, 5);
    EXPECT_FALSE(Find("120")->Active);
    // The file order is 110, 120, 130, 130, so the two equal numbers are at index 2 and 3.
    EXPECT_DOUBLE_EQ(artikel.GetItem(2)->Price, 6);
    EXPECT_DOUBLE_EQ(artikel.GetItem(3)->Price, 7);
    // The groups are replaced as a whole; the old group "alt" is not carried over.
    EXPECT_EQ(gruppen.size(), 3u);
}

TEST_F(ArticleImport, ACurrentTierBelowEveryNewMinimumIsDropped)
{
    // The only new minimum is 5. The old tiers at 1 and 3 have no new tier at or below them, while
    // 7 finds this one.
    Import(File(R"(<a number="110" active="1"><staffel><t min="5">0,2</t></staffel></a>)"));
    ASSERT_EQ(Find("110")->StaffelPreise().size(), 1u);
    EXPECT_DOUBLE_EQ(Find("110")->StaffelPreise()[0].Price, 0.5); // from the tier at 7; 1 and 3 are dropped
}

// An import either succeeds as a whole or changes nothing. The cases run one after another on the
// same lists, so a change left behind by one of them would show.
TEST_F(ArticleImport, RefusedFilesLeaveBothListsAsTheyWere)
{
    LogCapture log;
    struct Case { QByteArray xml; const char *error; };
    // A point is refused both as decimal sign (12.50) and as grouping (1.250), as it could mean
    // either. 4294967306 is 2^32 + 10 and would turn into 10 if cut to 32 bits, so it must fail
    // instead. The first four cases are about the file as a whole, the others about a single
    // value.
    const Case cases[] = {
        {"<labfile><groups/>", "no valid XML"},
        {File("<a number=\"1\" active=\"1\"/>", ""), "no article file"},
        {"<labfile><groups/></labfile>", "no article file"},
        {File(""), "holds no article"},
        {File("<a number=\"1\" active=\"1\"><preis>12.50</preis></a>"), "'12.50' is not a valid floating point value"},
        {File("<a number=\"1\" active=\"1\"><preis>1.250</preis></a>"), "'1.250' is not a valid floating point value"},
        {File("<a number=\"1\" active=\"1\"><staffel><t min=\"2\">0.5</t></staffel></a>"), "'0.5' is not"},
        {File("<a number=\"1\" active=\"1\"><staffel><t min=\"2\"></t></staffel></a>"), "is not a valid floating point"},
        {File("<a number=\"1\" active=\"1\"><addons><x depends=\"group\" value=\"1.5\"/></addons></a>"), "'1.5' is not"},
        {File("<a number=\"1\" active=\"1\"><addons><x depends=\"shop\" value=\"1\"/></addons></a>"),
         "Unsupported value shop for addon.dependency"},
        {File("<a number=\"1\" active=\"1\"><addons><x depends=\"group\" comparator=\"less\" value=\"1\"/></addons></a>"),
         "Unsupported value less for addon.comparator"},
        {File("<a number=\"1\"/>"), "Attribute active of a not found"},
        {File("<a number=\"1\" active=\"ja\"/>"), "'ja' is not a valid boolean value"},
        {File("<a number=\"1\" active=\"1\"><oberflaeche>Seide</oberflaeche></a>"),
         "seide is no valid value for the TOberflaeche Enum"},
        {File("<a number=\"1\" active=\"1\"><width>4294967306</width></a>"), "is not a valid integer value"},
        {File("<a number=\"1\" active=\"1\"/>", "<groups><g id=\"1\" specialEffects=\"vielleicht\"/></groups>"),
         "is not a valid boolean value"},
    };
    for (const Case &c : cases) {
        try {
            Import(c.xml);
            ADD_FAILURE() << "imported: " << c.xml.constData();
        } catch (const std::exception &e) {
            // Only a part of the text is compared, so the cases can leave out the wording around
            // it.
            EXPECT_TRUE(ChainText(e).contains(QLatin1String(c.error))) << ChainText(e).toStdString();
        }
        // Stops the test if the count is off, because the next line reads the first article.
        ASSERT_EQ(artikel.Count(), 3) << c.xml.constData();
        EXPECT_EQ(artikel.GetItem(0)->Name, "alt 110");
        ASSERT_EQ(gruppen.size(), 1u);
        EXPECT_EQ(gruppen[0].Id, "alt");
    }
    TArtikelList none;
    TArtikelImporter::TGruppenList noGroups;
    // Called directly, because the helper of the fixture would create the file first.
    EXPECT_THROW(TArtikelImporter::Import(dir.file("missing.xml"), none, noGroups, Lines), std::exception);
}

// A refused import names the file, the record and the reason.
TEST_F(ArticleImport, ARefusedImportNamesFileRecordAndReason)
{
    LogCapture log;
    struct Case { QByteArray xml; const char *record; const char *reason; };
    // A record is named by its number where it has one: 110 is the second article but is not
    // called 2. Without a number its position counts from one, which gives "article 2" for the
    // second case.
    const Case cases[] = {
        {File("<a number=\"1\" active=\"1\"/><a number=\"110\" active=\"1\"><preis>0.19</preis></a>"),
         "article 110: ", "'0.19' is not a valid floating point value"},
        {File("<a active=\"1\"/><a active=\"nein?\"/>"), "article 2: ", "is not a valid boolean value"},
        {File("<a number=\"1\" active=\"1\"/>", "<groups><g id=\"7\" specialEffects=\"x\"/></groups>"),
         "group 7: ", "'x' is not a valid boolean value"},
    };
    for (const Case &c : cases) {
        try {
            Import(c.xml);
            ADD_FAILURE() << "imported: " << c.xml.constData();
        } catch (const std::exception &e) {
            // File, record and reason must all be in this one text.
            const QString text = ExceptionMessage(e);
            EXPECT_TRUE(text.contains(QStringLiteral("import.xml"))) << text.toStdString();
            EXPECT_TRUE(text.contains(QLatin1String(c.record))) << text.toStdString();
            EXPECT_TRUE(text.contains(QLatin1String(c.reason))) << text.toStdString();
        }
    }
}

TEST_F(ArticleImport, AmountsTakeTheDecimalCommaWithoutGrouping)
{
    struct Case { const char *text; double value; };
    // Blanks around the amount are ignored and a minus sign is accepted. 1250 has no separator at
    // all and is taken as a whole number.
    for (const Case &c : {Case{"12,50", 12.5}, Case{"1250", 1250}, Case{" 0,195 ", 0.195}, Case{"-1,5", -1.5}}) {
        // Otherwise article 9 from the round before would be found once on both sides, and its
        // 12.5 would win over each later price.
        artikel.Clear(); // nothing of the dealer's to keep
        Import(File(QStringLiteral("<a number=\"9\" active=\"1\"><preis>%1</preis></a>").arg(QLatin1String(c.text))));
        EXPECT_DOUBLE_EQ(Find("9")->Price, c.value) << c.text;
    }
}

// An import replaces what the master's load refused; every imported article is
// written, and one the master's load refuses is kept as written when it is read.
TEST(ArticleImportIntoCatalogue, ReplacesRefusedRecordsAndWritesEveryImportedArticle)
{
    LogCapture log;
    ScratchDir dir;
    pugi::xml_document doc;
    // The negative interval makes the load refuse article 2, which is then counted as kept and not
    // listed as an article.
    ASSERT_TRUE(doc.load_string(R"(<artikelstamm><systemarticles><cd/><basefee/><delivery/></systemarticles>
        <categories><c id="M" name="Sofortbilder"/></categories><groups/>
        <articles><a number="1" active="1"/><a number="2" active="1"><preisPositionsInterval>-1</preisPositionsInterval></a></articles>
        </artikelstamm>)"));
    pugi::xml_node root = doc.document_element();
    // Works on a copy of the loaded catalogue, held by a shared pointer of its own.
    auto katalog = std::make_shared<TArtikelKatalog>(*TArtikelKatalog::LoadFromXml(root, THaendler(), nullptr));
    ASSERT_EQ(katalog->KeptArtikelCount(), 1);

    // Article 6 has a negative interval as well. The import takes it into the list, although a
    // later load of the master will refuse it.
    const QString file = dir.write("import.xml", File(R"(<a number="5" active="1" category="M"/>
        <a number="6" active="1"><preisPositionsInterval>-2</preisPositionsInterval></a>)"));
    TArtikelImporter::Import(file, *katalog);
    EXPECT_EQ(katalog->KeptArtikelCount(), 0);
    ASSERT_EQ(katalog->GetArtikelList().Count(), 2);
    EXPECT_EQ(katalog->FindArtikel("5").ProduktLinie().Name, "Sofortbilder"); // the catalogue's own lines
    // All three come from the import file, as the master had an empty groups element.
    EXPECT_EQ(katalog->Gruppen().size(), 3u);

    // Writes into the same document the catalogue was loaded from, so a record of the old master
    // that was not removed would still be found in the text below.
    katalog->SaveToXml(root);
    std::ostringstream out;
    doc.save(out, "", pugi::format_raw);
    EXPECT_EQ(out.str().find("number=\"2\""), std::string::npos) << out.str();
    const auto reread = TArtikelKatalog::LoadFromXml(root, THaendler(), nullptr);
    // One article listed and one kept make up the two imported ones, so neither was lost on the
    // way through the XML.
    EXPECT_EQ(reread->GetArtikelList().Count(), 1);
    EXPECT_EQ(reread->KeptArtikelCount(), 1); // article 6, refused on reading but in the file
}

}  // namespace tst_artikelimporter
