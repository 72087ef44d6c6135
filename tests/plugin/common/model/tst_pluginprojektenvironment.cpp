// Product categories as the catalogue reads them, and the environment file that
// ties the projects of a combination product together.

#include "plugin/common/plugincommonsupport.h"

#include "plugin/common/model/upluginprojektenvironment.h"
#include "system/uexception.h"

#include <QFile>
#include <gtest/gtest.h>
#include <pugixml.hpp>

namespace tst_pluginprojektenvironment {

using namespace pelvaro;
using namespace pelvaro::test;

namespace {

// Reads one category from the root element, whose name plays no part: the tests use both "c" and
// "category". The result is returned by value and outlives the parsed document.
TPluginProduktKategorie ReadCategory(const QByteArray &xml)
{
    pugi::xml_document doc;
    ParseXml(doc, xml);
    TPluginProduktKategorie category;
    category.LoadFromXml(doc.document_element());
    return category;
}

// A combination "fotobuch" of "umschlag" and "inhalt", and a plain "karte".
struct Catalogue
{
    // The environments below receive pointers to these members. A Catalogue must therefore outlive
    // each environment built on it, which is why the tests declare it first.
    Catalogue()
    {
        kombi = ReadCategory(R"(<c id="fotobuch" contains="umschlag,inhalt">Fotobuch</c>)");
        umschlag = ReadCategory(R"(<c id="umschlag" template="umschlag" standalone="false">Umschlag</c>)");
        inhalt = ReadCategory(R"(<c id="inhalt" template="inhalt">Inhalt</c>)");
        karte = ReadCategory(R"(<c id="karte" template="karte">Karte</c>)");
    }
    // The pointers refer to the members of this very object, so they are of no use for a copy of
    // it.
    std::vector<const TPluginProduktKategorie *> all() const { return {&kombi, &umschlag, &inhalt, &karte}; }
    TPluginProduktKategorie kombi, umschlag, inhalt, karte;
};

} // namespace

TEST(PluginProduktKategorie, ReadsItsAttributes)
{
    // Booleans are accepted as digits and in any case: standalone="0" reads as false and
    // ignoreEmptyPages="TRUE" as true.
    const auto c = ReadCategory(R"(<category id="kal" template="wand-a4" standalone="0" borderset="klassisch" )"
                                R"(pluginExportPrefix="KAL" ignoreEmptyPages="TRUE">Wandkalender</category>)");
    EXPECT_EQ(c.Title, "Wandkalender");
    EXPECT_FALSE(c.Standalone);
    EXPECT_EQ(c.BorderSet, "klassisch");
    EXPECT_EQ(c.PluginExportPrefix, "KAL");
    EXPECT_TRUE(c.IgnoreEmptyPages);
    EXPECT_FALSE(c.IsCombination());
    // The contains attribute is split at the comma and keeps its order. With no standalone
    // attribute the category counts as standalone.
    const auto k = ReadCategory(R"(<c id="buch" contains="umschlag,inhalt"/>)");
    EXPECT_EQ(k.Contains, (QStringList{"umschlag", "inhalt"}));
    EXPECT_TRUE(k.Standalone);
}

TEST(PluginProduktKategorie, RefusesWhatWouldEscapeItsFolders)
{
    // The first row is a contradiction, not a bad name: a combination consists of other categories
    // and may not have a template of its own. A missing id is treated like an empty one and
    // refused as a folder name.
    const struct { const char *xml, *message; } cases[] = {
        {R"(<c id="buch" template="t" contains="a,b"/>)", "not supposed to have a templateid"},
        {R"(<c id=".." template="t"/>)", "Category id '..' is not a plain folder name"},
        {R"(<c id="." template="t"/>)", "not a plain folder name"},
        {R"(<c template="t"/>)", "Category id '' is not a plain folder name"},
        {R"(<c id="a/b" template="t"/>)", "not a plain folder name"},
        {R"(<c id="k" template="../../etc"/>)", "Template name '../../etc' of category k"},
        {R"(<c id="k" template="/etc/x"/>)", "is not a plain folder name"},
        {R"(<c id="k" template="t" standalone="vielleicht"/>)", "not a valid boolean"},
    };
    for (const auto &c : cases) {
        try {
            ReadCategory(c.xml);
            ADD_FAILURE() << c.xml;
        } catch (const std::exception &e) {
            // The context comes first in the chain and the actual reason follows, so one check
            // looks at the start and the other anywhere in the text.
            EXPECT_TRUE(ChainText(e).startsWith("TPluginProduktKategorie.LoadFromXml")) << ChainText(e).toStdString();
            EXPECT_TRUE(ChainText(e).contains(QString::fromUtf8(c.message))) << ChainText(e).toStdString();
        }
    }
}

TEST(PluginProjektEnvironment, SavesAndLoadsTheProjectsOfACombination)
{
    Catalogue cat;
    ScratchDir dir;
    const QString path = dir.file("save/20120101120000.env");
    // The folder has to exist before Save is called, and its name is what FolderName is compared
    // with after loading.
    QDir().mkpath(dir.file("save"));
    TPluginProjektEnvironment env(cat.all());
    env.Kategorie = &cat.kombi;
    env.AddProject(&cat.umschlag, "20120101115900");
    // A new project has no save folder yet, so its saveDir is written as an empty attribute and
    // not left out.
    env.NewProject(&cat.inhalt);
    env.Save(path);
    EXPECT_EQ(env.FileName, "20120101120000.env");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Compares the complete file, so indentation, the empty description element and the order of
    // the projects are all fixed by this test.
    EXPECT_EQ(f.readAll(), "<?xml version=\"1.0\"?>\n<projectEnvironment>\n  <description />\n"
                           "  <produktKategorie>fotobuch</produktKategorie>\n  <projects>\n"
                           "    <project produktKategorie=\"umschlag\" saveDir=\"20120101115900\" />\n"
                           "    <project produktKategorie=\"inhalt\" saveDir=\"\" />\n  </projects>\n"
                           "</projectEnvironment>\n");

    TPluginProjektEnvironment loaded(cat.all());
    loaded.Load(path);
    EXPECT_EQ(loaded.FolderName, "save");
    EXPECT_EQ(loaded.FileName, "20120101120000.env");
    EXPECT_TRUE(loaded.Description.isEmpty());
    EXPECT_TRUE(loaded.Equals(env));
    EXPECT_TRUE(loaded.ContainsSaveDir("20120101115900"));
    // An empty folder name finds the project that has not been saved yet. Its category is the very
    // object from the catalogue and not a copy, hence the comparison of addresses.
    EXPECT_EQ(loaded.FindProject("")->Category, &cat.inhalt);

    // Holds the same two projects in reverse order. Equals takes the order into account, so the
    // environments differ.
    TPluginProjektEnvironment swapped(cat.all());
    swapped.Kategorie = &cat.kombi;
    swapped.NewProject(&cat.inhalt);
    swapped.AddProject(&cat.umschlag, "20120101115900");
    EXPECT_FALSE(swapped.Equals(env));
}

TEST(PluginProjektEnvironment, RefusesFilesItCannotUseAndSaysWhy)
{
    Catalogue cat;
    ScratchDir dir;
    // A category has to pass two tests: it must exist in the catalogue, where "kalender" fails,
    // and it must belong to the combination, where "karte" fails although it exists. The row with
    // "Inhalt" is expected to fail at its save folder, so the capital letter must not stop it
    // earlier.
    const struct { const char *xml, *message; } cases[] = {
        {"<e><produktKategorie>fotobuch</produktKategorie><projects><p produktKategorie=\"karte\"/></projects></e>",
         "ProduktKategorie karte not contained from fotobuch"},
        {"<e><produktKategorie>kalender</produktKategorie><projects/></e>",
         "TPluginProjektEnvironment.GetProduktKategorie(kalender): does not exist"},
        {"<e><produktKategorie>fotobuch</produktKategorie></e>", "Element projects not found"},
        {"<e><projects/></e>", "Element produktKategorie not found"},
        {"<e><produktKategorie>fotobuch</produktKategorie><projects><p produktKategorie=\"inhalt\" saveDir=\".\"/></projects></e>",
         "Save folder '.' is not a plain folder name"},
        {"<e><produktKategorie>fotobuch</produktKategorie><projects><p produktKategorie=\"inhalt\" saveDir=\"..\"/></projects></e>",
         "not a plain folder name"},
        {"<e><produktKategorie>fotobuch</produktKategorie><projects><p produktKategorie=\"Inhalt\" saveDir=\"a/b\"/></projects></e>",
         "not a plain folder name"},
        {"<e><produktKategorie>fotobuch", "XML parse error"},
    };
    for (const auto &c : cases) {
        // Each row overwrites the same file, but the environment is new every time, so no state is
        // carried from one case to the next.
        const QString path = dir.write("x.env", c.xml);
        TPluginProjektEnvironment env(cat.all());
        try {
            env.Load(path);
            ADD_FAILURE() << c.xml;
        } catch (const std::exception &e) {
            EXPECT_TRUE(ChainText(e).startsWith("TPluginProjektEnvironment.Load(" + path + ")")) << ChainText(e).toStdString();
            EXPECT_TRUE(ChainText(e).contains(QString::fromUtf8(c.message))) << ChainText(e).toStdString();
        }
    }
    // A category id of the entry is matched against the combination ignoring case.
    TPluginProjektEnvironment env(cat.all());
    // Set before loading, so that the check below can tell a description left alone from one that
    // was cleared.
    env.Description = "Urlaub";
    env.Load(dir.write("y.env", "<e><produktKategorie>fotobuch</produktKategorie><projects>"
                                "<p produktKategorie=\"inhalt\" saveDir=\"Projekt 1\"/></projects></e>"));
    EXPECT_EQ(env.Description, "Urlaub"); // no description: unchanged
    EXPECT_EQ(env.Projects.size(), 1u);
}

}  // namespace tst_pluginprojektenvironment
