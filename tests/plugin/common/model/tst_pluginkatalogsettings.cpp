// A design plug-in's catalogue "system.zip": categories, products with their
// page counts, the plug-in-wide defaults, the file name with the plug-in data
// suffix, and what a file the plug-in cannot take reports.

#include "plugin/common/plugincommonsupport.h"

#include "business/plugin/upluginsettings.h"
#include "plugin/common/model/upluginkatalogsettings.h"
#include "system/files/uziparchive.h"
#include "system/uexception.h"
#include "system/ukeys.h"

#include <QDir>
#include <QFile>
#include <memory>
#include <gtest/gtest.h>
#include <pugixml.hpp>

namespace tst_pluginkatalogsettings {

using namespace pelvaro;
using namespace pelvaro::test;

namespace {

// Mixes spellings on purpose: list entries are called category, kategorie, product or p, page
// counts are pages or Pages, and booleans are written as words or digits in either case. The
// comment and the note element must not turn into entries.
const QByteArray kCatalogue = R"(<?xml version="1.0" encoding="UTF-8"?>
<plugin version="1.4">
  <id>fotobuch</id>
  <name>Fotobuch</name>
  <description>Bücher zum Selbstgestalten</description>
  <productcategories>
    <!-- the book is a cover and inner pages -->
    <category id="fotobuch" contains="umschlag,inhalt" pluginExportPrefix="FB">Fotobuch</category>
    <category id="umschlag" template="umschlag" standalone="false" borderset="klassisch">Umschlag</category>
    <kategorie id="inhalt" template="inhalt" standalone="0" ignoreEmptyPages="TRUE">Inhalt</kategorie>
  </productcategories>
  <products>
    <product name="Fotobuch A4, 24 Seiten" artikelnr="300" artikelnrPage="301" category="fotobuch"
             previewId="buch24" bestellmengeMin="2">
      <pages containingCategory="umschlag">1</pages>
      <Pages containingCategory="inhalt">24</Pages>
      <note>ignored</note>
    </product>
    <p name="Heft" artikelnr="302" category="inhalt" pages="12" pageFilling="false" pagesPreFilled="4"/>
  </products>
  <autosave>5</autosave>
  <productcategoryskinfile>layout_kategorie_buch.xml</productcategoryskinfile>
  <autofill>
    <useTextAreaLayouts>False</useTextAreaLayouts>
    <alwaysWindowFilling>true</alwaysWindowFilling>
  </autofill>
</plugin>
)";

// The document is gone when this returns, so what the tests check afterwards is what the settings
// took out of it.
void LoadXml(TPluginKatalogSettings &s, const QByteArray &xml)
{
    pugi::xml_document doc;
    ParseXml(doc, xml);
    s.LoadFromXml(doc);
}

// Puts one product into the smallest catalogue that is accepted. The root may be called "p",
// because its name is not checked.
QByteArray Product(const QByteArray &element)
{
    return "<p><products>" + element + "</products></p>";
}

// Resets the class-wide suffix however a test ends.
struct SuffixGuard
{
    // The suffix belongs to the class, so it applies to objects that already exist too. With "abc"
    // the archive becomes systemabc.zip; with an empty suffix it is system.zip.
    explicit SuffixGuard(const QString &suffix) { TPluginKatalogSettings::SetPluginData(suffix); }
    // Goes back to the empty suffix and not to the previous one, so guards must not be nested.
    ~SuffixGuard() { TPluginKatalogSettings::SetPluginData(QString()); }
};

// A missing file reads as empty, which lets the failure test compare before and after even where
// there was no archive.
QByteArray FileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(PluginKatalogSettings, ReadsTheWholeCatalogue)
{
    TPluginKatalogSettings s;
    LoadXml(s, kCatalogue);
    EXPECT_EQ(s.Version, "1.4");
    EXPECT_EQ(s.Id, "fotobuch");
    EXPECT_EQ(s.Name, "Fotobuch");
    EXPECT_EQ(s.Description, "Bücher zum Selbstgestalten");

    // Stops the test on a wrong size, because the lines below index into the list.
    ASSERT_EQ(s.ProduktKategorien.size(), 3u);
    const TPluginProduktKategorie &book = *s.ProduktKategorien[0];
    EXPECT_EQ(book.Title, "Fotobuch");
    EXPECT_EQ(book.Contains, (QStringList{"umschlag", "inhalt"}));
    EXPECT_TRUE(book.IsCombination());
    EXPECT_EQ(book.PluginExportPrefix, "FB");
    // The first category has no standalone attribute, so this is the default. The next two turn it
    // off with "false" and "0".
    EXPECT_TRUE(book.Standalone);
    EXPECT_EQ(s.ProduktKategorien[1]->BorderSet, "klassisch");
    EXPECT_FALSE(s.ProduktKategorien[1]->Standalone);
    EXPECT_EQ(s.ProduktKategorien[2]->Template, "inhalt");
    EXPECT_TRUE(s.ProduktKategorien[2]->IgnoreEmptyPages);
    // Compares addresses: the lookup returns the object owned by the list and not a copy.
    EXPECT_EQ(s.FindProduktKategorie("inhalt"), s.ProduktKategorien[2].get());
    EXPECT_EQ(s.GetProduktKategorien().size(), 3u);

    ASSERT_EQ(s.Produkte.size(), 2u);
    const TPluginProdukt &p = *s.Produkte[0];
    EXPECT_EQ(p.Name, "Fotobuch A4, 24 Seiten");
    EXPECT_EQ(p.ArtikelNr, "300");
    EXPECT_EQ(p.ArtikelNrPage, "301");
    EXPECT_EQ(p.Category, "fotobuch");
    EXPECT_EQ(p.PreviewId, "buch24");
    EXPECT_EQ(p.BestellmengeMin, 2);
    // The counts per category do not add up into Pages, which stays 0 for a product that has just
    // those.
    EXPECT_EQ(p.Pages, 0);
    EXPECT_TRUE(p.PageFilling);
    ASSERT_EQ(p.PageCounts.size(), 2u);
    EXPECT_EQ(p.GetPagesForCategory("umschlag"), 1);
    EXPECT_EQ(p.GetPagesForCategory("inhalt"), 24);
    // The category is matched with case, and an unknown one gives 0. FindProduktKategorie, in
    // contrast, throws.
    EXPECT_EQ(p.GetPagesForCategory("Inhalt"), 0);
    EXPECT_TRUE(p.HasPageCount());
    const TPluginProdukt &heft = *s.Produkte[1];
    EXPECT_EQ(heft.Pages, 12);
    EXPECT_FALSE(heft.PageFilling);
    EXPECT_EQ(heft.PagesPreFilled, 4);
    // The list from GetProdukte holds the same objects in the same order as Produkte.
    EXPECT_EQ(s.GetProdukte().at(1), &heft);

    EXPECT_EQ(s.AutoSave, 5);
    EXPECT_EQ(s.ProductCategorySkinFile, "layout_kategorie_buch.xml");
    EXPECT_FALSE(s.Autofill.UseTextAreaLayouts);
    EXPECT_TRUE(s.Autofill.AlwaysWindowFilling);
}

// Any root is accepted and no element is required. Note that the two autofill switches have
// opposite defaults.
TEST(PluginKatalogSettings, AbsentElementsGiveTheDefaults)
{
    TPluginKatalogSettings s;
    LoadXml(s, "<anything/>");
    EXPECT_TRUE(s.Id.isEmpty());
    EXPECT_TRUE(s.Name.isEmpty());
    EXPECT_TRUE(s.Version.isEmpty());
    EXPECT_TRUE(s.ProduktKategorien.empty());
    EXPECT_TRUE(s.Produkte.empty());
    EXPECT_EQ(s.AutoSave, 0);
    EXPECT_TRUE(s.ProductCategorySkinFile.isEmpty());
    EXPECT_TRUE(s.Autofill.UseTextAreaLayouts);
    EXPECT_FALSE(s.Autofill.AlwaysWindowFilling);
    try {
        // Throws and does not return null. If it does return, the next line records the failure.
        s.FindProduktKategorie("kal");
        ADD_FAILURE();
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), "ProduktKategorie kal not found in list");
    }
}

TEST(PluginKatalogSettings, ProductAttributes)
{
    // An empty pages, pageFilling or bestellmengeMin attribute counts as absent. The fourth row
    // shows that Pages and HasPageCount are separate: pages="0" keeps Pages at 0, yet the child
    // with 3 pages makes HasPageCount true.
    const struct {
        const char *xml;
        int pages;
        bool pageFilling;
        int preFilled;
        int minimum;
        bool hasPageCount;
    } cases[] = {
        {R"(<p artikelnr="1"/>)", 0, true, 0, 0, false},
        {R"(<p pages="" pageFilling="" bestellmengeMin="" previewId=""/>)", 0, true, 0, 0, false},
        {R"(<p pages="0"/>)", 0, true, 0, 0, false},
        {R"(<p pages="0"><pages containingCategory="x">3</pages></p>)", 0, true, 0, 0, true},
        {R"(<p pages="36" pageFilling="1"/>)", 36, true, 0, 0, true},
        {R"(<p pages="48" pageFilling="FALSE" pagesPreFilled="24" bestellmengeMin="10"/>)", 48, false, 24, 10, true},
        {R"(<p pageFilling="0" pagesPreFilled="0"/>)", 0, false, 0, 0, false},
    };
    for (const auto &c : cases) {
        TPluginKatalogSettings s;
        LoadXml(s, Product(c.xml));
        ASSERT_EQ(s.Produkte.size(), 1u) << c.xml;
        const TPluginProdukt &p = *s.Produkte[0];
        EXPECT_EQ(p.Pages, c.pages) << c.xml;
        EXPECT_EQ(p.PageFilling, c.pageFilling) << c.xml;
        EXPECT_EQ(p.PagesPreFilled, c.preFilled) << c.xml;
        EXPECT_EQ(p.BestellmengeMin, c.minimum) << c.xml;
        EXPECT_EQ(p.HasPageCount(), c.hasPageCount) << c.xml;
    }
    TPluginKatalogSettings s;
    LoadXml(s, Product(R"(<p><pages containingCategory="a">2</pages><pages containingCategory="a">5</pages></p>)"));
    // With two entries for the same category the first one wins: the result is 2, neither 5 nor
    // the sum 7.
    EXPECT_EQ(s.Produkte[0]->GetPagesForCategory("a"), 2);
    EXPECT_EQ(s.Produkte[0]->GetPagesForCategory("b"), 0);
}

TEST(PluginKatalogSettings, RefusesWhatItCannotTake)
{
    QByteArray many = "<p><productcategories>";
    // Runs up to and including the limit, so with 10000 allowed it builds 10001 entries, the
    // smallest list that must be refused.
    for (int i = 0; i <= TPluginKatalogSettings::kMaxListEntries; ++i)
        many += "<c id=\"k" + QByteArray::number(i) + "\" template=\"t\"/>";
    many += "</productcategories></p>";

    // Prefilled pages need pageFilling switched off; leaving it out means true and is refused too.
    // For numbers, 2000000000 is a readable integer beyond the permitted range, while 99999999999
    // does not fit 32 bits and is reported as no integer. An empty pagesPreFilled or page count is
    // an error and not a default, and an autofill element needs both of its children.
    const struct { QByteArray xml; const char *message; } cases[] = {
        {R"(<p><productcategories><c id="b" template="t" contains="x,y"/></productcategories></p>)",
         "not supposed to have a templateid"},
        {R"(<p><productcategories><c id=".." template="t"/></productcategories></p>)",
         "Category id '..' is not a plain folder name"},
        {R"(<p><productcategories><c id="k" template="../x"/></productcategories></p>)", "not a plain folder name"},
        {Product(R"(<p artikelnr="300" pagesPreFilled="4"/>)"), "pagesPreFilled is only allowed"},
        {Product(R"(<p pageFilling="true" pagesPreFilled="4"/>)"), "pagesPreFilled is only allowed"},
        {Product(R"(<p pageFilling="false" pagesPreFilled=""/>)"), "is not a valid integer"},
        {Product(R"(<p pages="zwölf"/>)"), "is not a valid integer"},
        {Product(R"(<p pages="-1"/>)"), "out of range"},
        {Product(R"(<p pages="2000000000"/>)"), "out of range"},
        {Product(R"(<p pages="99999999999"/>)"), "is not a valid integer"},
        {Product(R"(<p pageFilling="vielleicht"/>)"), "is not a valid boolean"},
        {Product(R"(<p bestellmengeMin="x"/>)"), "is not a valid integer"},
        {Product(R"(<p><pages containingCategory="a">viele</pages></p>)"), "TPluginProduktSeitenAnzahl.LoadfromXml"},
        {Product(R"(<p><PAGES containingCategory="a"/></p>)"), "is not a valid integer"},
        {"<p><autosave>fünf</autosave></p>", "is not a valid integer"},
        {"<p><autofill><useTextAreaLayouts>true</useTextAreaLayouts></autofill></p>",
         "Element alwaysWindowFilling not found"},
        {"<p><autofill><alwaysWindowFilling>0</alwaysWindowFilling></autofill></p>",
         "Element useTextAreaLayouts not found"},
        {"<p><autofill><useTextAreaLayouts>ja</useTextAreaLayouts><alwaysWindowFilling>0</alwaysWindowFilling>"
         "</autofill></p>",
         "is not a valid boolean"},
        {many, "Too many entries in productcategories (more than 10000)"},
    };
    // Each case gets fresh settings, so nothing from an earlier refused catalogue can influence
    // the next.
    for (const auto &c : cases) {
        TPluginKatalogSettings s;
        try {
            LoadXml(s, c.xml);
            // Reached when the catalogue was accepted. The text is cut to 200 characters, since
            // the case with too many entries would flood the log.
            ADD_FAILURE() << c.xml.left(200).constData();
        } catch (const std::exception &e) {
            // The reason may sit in a nested exception below the one caught, so the text of the
            // whole chain is searched.
            EXPECT_TRUE(ChainText(e).contains(QString::fromUtf8(c.message)))
                << c.xml.left(200).constData() << ": " << ChainText(e).toStdString();
        }
    }
}

// --- The file ---------------------------------------------------------------------

TEST(PluginKatalogSettingsFile, TheSuffixNamesTheArchiveAndItsEntry)
{
    TemplateKeys keys;
    ScratchDir dir;
    // Both archives lie in the same folder with different ids, so the id that comes back shows
    // which one was opened.
    WriteZipEntry(dir.file("system.zip"), "system.xml", "<p><id>plain</id><name>Ohne</name></p>", kTemplatePassword,
                  false);
    WriteZipEntry(dir.file("systemabc.zip"), "systemabc.xml", kCatalogue, kTemplatePassword, false);
    {
        TPluginKatalogSettings s;
        EXPECT_EQ(s.FileName(), "system.zip");
        s.LoadFromDirectory(dir.path());
        EXPECT_EQ(s.Id, "plain");
        // The plug-in directory is kept for the class and set by a load. The path went in without
        // a trailing slash and comes back with one.
        EXPECT_EQ(TPluginKatalogSettings::PluginDirectory(), dir.path() + "/");
        EXPECT_EQ(s.GetDirectory(), dir.path() + "/");
    }
    // From here to the end of the test the suffix is "abc", for the objects created below as well.
    SuffixGuard suffix("abc");
    // Loaded through the station's class, as a settings root holding the base does.
    ScratchDir other;
    WriteZipEntry(other.file("systemabc.zip"), "systemabc.xml", kCatalogue, kTemplatePassword, false);
    // The load must reach the derived reader through a base pointer. If the base handled it alone,
    // the product list checked below would be empty.
    std::unique_ptr<TPluginSettings> viaBase = std::make_unique<TPluginKatalogSettings>();
    viaBase->LoadFromDirectory(other.path());
    EXPECT_EQ(dynamic_cast<TPluginKatalogSettings &>(*viaBase).Produkte.size(), 2u);
    // The last load decides the directory for the class, so it has moved to the other folder, and
    // it moves back after the next load.
    EXPECT_EQ(TPluginKatalogSettings::PluginDirectory(), other.path() + "/");
    TPluginKatalogSettings s;
    EXPECT_EQ(s.FileName(), "systemabc.zip");
    EXPECT_EQ(s.EntryName(), "systemabc.xml");
    // This time the path already ends in a slash, and the check below expects that it is not
    // doubled.
    s.LoadFromDirectory(dir.path() + "/");
    EXPECT_EQ(s.Id, "fotobuch");
    EXPECT_EQ(s.Produkte.size(), 2u);
    EXPECT_EQ(TPluginKatalogSettings::PluginDirectory(), dir.path() + "/");

    // The station reads the identity of "system.zip", whatever the plug-in's suffix.
    TPluginSettings host;
    // The base class does not apply the suffix, so it finds "plain" in system.zip although "abc"
    // is still set.
    host.LoadFromDirectory(dir.path());
    EXPECT_EQ(host.Id, "plain");

    try {
        // Saving is refused with an exception, and the archive must still hold data afterwards.
        s.Save();
        ADD_FAILURE();
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), "TPluginSettings.Save: Unsupported Method");
    }
    EXPECT_EQ(FileBytes(dir.file("systemabc.zip")).isEmpty(), false);
}

TEST(PluginKatalogSettingsFile, FailuresSayWhatHappenedAndTouchNothing)
{
    TemplateKeys keys;
    // The password column also selects how the archive is made: empty means no encrypted archive
    // is written, "-" means an archive without a password, and anything else is used as the
    // password.
    const struct {
        const char *what;
        QByteArray bytes;
        QString password;
        QString suffix;
        const char *message;
    } cases[] = {
        {"missing", {}, {}, {}, "Zipfile"},
        {"damaged", "PK\x03\x04 not really a zip", {}, {}, "system.zip"},
        {"wrong password", kCatalogue, "another", {}, "assword"},
        {"unencrypted", kCatalogue, "-", {}, "is not encrypted"},
        {"broken xml", "<plugin><products>", kTemplatePassword, {}, "XML parse error"},
        {"bad catalogue", Product(R"(<p pages="x"/>)"), kTemplatePassword, {}, "TPluginProdukt.LoadFromXml"},
        {"suffix with a folder", kCatalogue, kTemplatePassword, "/../x", "does not make a plain file name"},
    };
    for (const auto &c : cases) {
        ScratchDir dir;
        const QString archive = dir.file("system.zip");
        // With an empty password, any bytes are written to system.zip as they are, which gives the
        // damaged archive. If the bytes are empty too, no file is created, which is the missing
        // case.
        if (!c.password.isEmpty())
            WriteZipEntry(archive, "system.xml", c.bytes, c.password == "-" ? QString() : c.password, false);
        else if (!c.bytes.isEmpty())
            dir.write("system.zip", c.bytes);
        const QByteArray before = FileBytes(archive);
        // Set after the archive was written, so the case with a folder in its suffix is refused
        // although a good system.zip is in place.
        SuffixGuard suffix(c.suffix);
        TPluginKatalogSettings s;
        try {
            s.LoadFromDirectory(dir.path());
            ADD_FAILURE() << c.what;
        } catch (const std::exception &e) {
            // "assword" leaves out the first letter so that the message may begin with a capital
            // or not.
            EXPECT_TRUE(ChainText(e).contains(QString::fromUtf8(c.message))) << c.what << ": " << ChainText(e).toStdString();
        }
        EXPECT_EQ(FileBytes(archive), before) << c.what;
        // Hidden files count as well, so a temporary file left behind by the failed load would be
        // noticed. The missing case expects 0 files, the others just the archive.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), before.isEmpty() ? 0 : 1) << c.what;
    }

    // Without a keys file the password is missing: reported as that, the archive kept.
    ScratchDir dir;
    WriteZipEntry(dir.file("system.zip"), "system.xml", kCatalogue, kTemplatePassword, false);
    const QByteArray before = FileBytes(dir.file("system.zip"));
    {
        // Points at a file that does not exist. The inner block limits how long this lasts.
        EnvGuard noKeys("PELVARO_KEYS_FILE", dir.file("no-keys.ini"));
        // Needed because the keys were already available through TemplateKeys; changing the
        // variable alone would not make Keys look again.
        Keys::ReloadForTests();
        TPluginKatalogSettings s;
        try {
            s.LoadFromDirectory(dir.path());
            ADD_FAILURE();
        } catch (const std::exception &e) {
            EXPECT_TRUE(ChainText(e).contains("Keys file")) << ChainText(e).toStdString();
        }
    }
    // Must come after the block, when the guard has restored the variable. Reloading inside it
    // would leave later tests without keys.
    Keys::ReloadForTests();
    EXPECT_EQ(FileBytes(dir.file("system.zip")), before);
}

}  // namespace tst_pluginkatalogsettings
