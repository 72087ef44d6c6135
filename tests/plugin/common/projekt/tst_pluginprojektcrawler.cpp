// The saved-project list, project names of combinations, the environment
// files of combinations and the migration from their older form.

#include "../plugincommonsupport.h"
#include "projektsupport.h"

#include "plugin/common/model/upluginproduktkategorie.h"
#include "plugin/common/model/upluginprojektdefinition.h"
#include "plugin/common/model/upluginprojektenvironment.h"
#include "plugin/common/model/upluginprojektpagelayout.h"
#include "plugin/common/projekt/upluginprojektcrawler.h"
#include "plugin/common/projekt/upluginprojektenvironmentcrawler.h"
#include "plugin/common/projekt/upluginprojektsavecontroller.h"
#include "system/files/ufiletools.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace tst_pluginprojektcrawler {

using namespace pelvaro;
using namespace pelvaro::test;

namespace {

using Pages = std::vector<std::unique_ptr<TPluginProjektPageLayout>>;

// All categories made without a third argument share the template "tpl", so a lookup by template
// finds more than one candidate and the order of the list decides.
TPluginProduktKategorie Category(const char *id, const char *title, const char *templ = "tpl")
{
    TPluginProduktKategorie category;
    category.Id = id;
    category.Title = title;
    category.Template = templ;
    return category;
}

// Goes through the real save controller, so the crawlers read what a save writes. The id becomes
// the folder name below work.Save(), and the directories have to be set before Execute.
void SaveProject(const ProjektWork &work, const TPluginProduktKategorie *category, const QString &id,
                 const QString &name, int pages)
{
    auto definition = work.LoadTemplate();
    Pages layouts;
    for (int i = 0; i < pages; ++i)
        layouts.push_back(ProjektWork::Page("", ProjektWork::SingleSide()));
    TPluginProjektSaveController saver;
    saver.SaveDir = work.Save();
    saver.WorkingRootDir = work.Work();
    saver.Execute(*definition, category, layouts, id, name);
}

// The ids go into the XML unescaped, so callers pass plain text only. The description is always
// "d", which lets a test tell a copied description from a derived one. A failed ASSERT leaves just
// this helper; the calling test runs on.
void WriteEnvironment(const QString &path, const QByteArray &category, const QList<QPair<QByteArray, QByteArray>> &parts)
{
    QByteArray xml = "<projectEnvironment><description>d</description><produktKategorie>" + category
        + "</produktKategorie><projects>";
    for (const auto &part : parts)
        xml += "<project produktKategorie=\"" + part.first + "\" saveDir=\"" + part.second + "\"/>";
    xml += "</projects></projectEnvironment>";
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(xml);
}

} // namespace

TEST(PluginProjektCrawler, ListsProjectsOfKnownCategoriesAndKeepsUnreadableOnesWithTheirError)
{
    TemplateKeys keys;
    ScratchDir dir;
    ProjektWork work(dir.path());
    ScratchDir doubleDir;
    ProjektWork spreads(doubleDir.path(), true);
    const TPluginProduktKategorie kat = Category("kat", "Fotobuch");
    const TPluginProduktKategorie gone = Category("weg", "Alt");
    const TPluginProduktKategorie byTemplate = Category("", "Ohne");
    SaveProject(work, &kat, "p1", "Urlaub", 3);
    SaveProject(work, &gone, "p2", "Fremd", 1);
    SaveProject(spreads, &kat, "p3", "Buch", 12);
    // The second ProjektWork saves into its own directory; moving the folder lets one crawl see
    // both kinds of project.
    QDir().rename(spreads.Save() + "/p3", work.Save() + "/p3");
    SaveProject(work, &byTemplate, "p4", "Vorlage", 2);
    ProjektWork::WriteImage(work.Save() + "/p5/config.zip", 0); // not an archive
    ProjektWork::WriteImage(work.Save() + "/.p6.saving/00.xml", 0);
    SaveProject(work, &kat, "p7", "Alt", 1);
    // Set after the save, since writing into the folder would renew its date.
    TFileTools::SetFileDate(work.Save() + "/p7", QDateTime::currentDateTime().addDays(-3));

    const TPluginProduktKategorie byTemplateKnown = Category("tplkat", "Aus Vorlage");
    // Guards the p4 case: both known categories must share the template, so that p4 going to
    // byTemplateKnown shows that the first one in the list wins.
    EXPECT_EQ(byTemplateKnown.Template, kat.Template);
    // A project naming no category is matched by its template.
    TPluginProjektCrawler crawler({&byTemplateKnown, &kat});
    crawler.Execute(work.Save());
    QStringList ids;
    for (const auto &entry : crawler.Entries)
        ids << entry->Id;
    // p2 is left out because its category "weg" is not in the crawler's list, and the folder
    // .p6.saving does not count as a project. p5 stays although it cannot be read.
    EXPECT_EQ(ids, (QStringList{"p1", "p3", "p4", "p5", "p7"}));
    const TPluginProjektSaveEntry *p1 = crawler.Find("p1");
    EXPECT_EQ(p1->Name, "Urlaub");
    // Compares addresses: entries point at the caller's categories, which therefore have to
    // outlive the crawler.
    EXPECT_EQ(p1->Kategorie, &kat);
    EXPECT_EQ(p1->PageCount, 3);
    EXPECT_EQ(p1->Size, TFileTools::GetDirectorySize(work.Save() + "/p1"));
    // Twelve layouts of the spreads template count as 22 pages, 2 * 12 - 2, while p1's three
    // layouts count as 3.
    EXPECT_EQ(crawler.Find("p3")->PageCount, 22);
    EXPECT_EQ(crawler.Find("p4")->Kategorie, &byTemplateKnown);
    EXPECT_TRUE(crawler.Find("p5")->HasError());
    EXPECT_EQ(crawler.Find("p5")->Kategorie, nullptr);

    TPluginProjektCrawler recent({&byTemplateKnown, &kat}, 0);
    // With a limit of 0 the three-day-old p7 drops out and p1, saved just now, remains.
    recent.Execute(work.Save());
    EXPECT_EQ(recent.Find("p7"), nullptr);
    EXPECT_NE(recent.Find("p1"), nullptr);
}

TEST(PluginProjektCrawler, NamesCarryTheCategoryOfTheirPart)
{
    const TPluginProduktKategorie buch = Category("b", "Buch");
    // This title contains the separator and also ends in " - Buch", so a name carrying it matches
    // both categories.
    const TPluginProduktKategorie mini = Category("m", "Mini - Buch");
    TPluginProjektSaveNameExtender names({&buch, &mini});
    struct Row
    {
        QString name;
        QString removed;
        const TPluginProduktKategorie *found;
    };
    // The first category in the list whose " - Title" ends the name wins: buch comes before mini,
    // so "Urlaub - Mini - Buch" loses just " - Buch". The match needs both spaces and the exact
    // case; otherwise the name stays whole and no category is found.
    for (const Row &row : {Row{"Urlaub - Buch", "Urlaub", &buch}, Row{"Urlaub - Mini - Buch", "Urlaub - Mini", &buch},
                           Row{"Urlaub", "Urlaub", nullptr}, Row{"Urlaub -Buch", "Urlaub -Buch", nullptr},
                           Row{"Urlaub - buch", "Urlaub - buch", nullptr}}) {
        EXPECT_EQ(names.RemoveExtension(row.name), row.removed) << row.name.toStdString();
        EXPECT_EQ(names.FindKategorie(row.name), row.found) << row.name.toStdString();
    }
    // The old extension goes before the new one is added: "Urlaub - Buch" becomes "Urlaub", then
    // "Urlaub - Mini - Buch".
    EXPECT_EQ(names.ExtendName("Urlaub - Buch", mini), "Urlaub - Mini - Buch");
    // With the longer title first, the whole " - Mini - Buch" is removed.
    TPluginProjektSaveNameExtender reversed({&mini, &buch});
    EXPECT_EQ(reversed.RemoveExtension("Urlaub - Mini - Buch"), "Urlaub");
}

TEST(PluginProjektEnvironment, CrawlersAndTheMigrationOfTheOlderForm)
{
    TemplateKeys keys;
    ScratchDir dir;
    ProjektWork work(dir.path());
    TPluginProduktKategorie buch = Category("buch", "Buch");
    buch.Contains = QStringList{"u", "i"};
    const TPluginProduktKategorie u = Category("u", "Umschlag");
    const TPluginProduktKategorie i = Category("i", "Inhalt");
    const std::vector<const TPluginProduktKategorie *> categories{&buch, &u, &i};
    SaveProject(work, &u, "p1", "Reise - Umschlag", 1);
    SaveProject(work, &i, "p2", "Reise - Inhalt", 2);

    // The newer files: equal ones once, a damaged one passed by, the old name not taken.
    WriteEnvironment(work.Save() + "/20260101100000.env", "buch", {{"u", "p1"}, {"i", "p2"}});
    WriteEnvironment(work.Save() + "/20260101100001.ENV", "buch", {{"u", "p1"}, {"i", "p2"}});
    // The empty folder for part i makes this differ from the two files above, so it counts as an
    // environment of its own.
    WriteEnvironment(work.Save() + "/20260101100002.env", "buch", {{"u", "p1"}, {"i", ""}});
    ProjektWork::WriteImage(work.Save() + "/kaputt.env", 0);
    WriteEnvironment(work.Save() + "/produktkombination.env", "buch", {{"u", "x"}});
    WriteEnvironment(work.Save() + "/20260101100003.env", "buch", {{"u", ".."}, {"i", "p2"}});
    TPluginProjektEnvironmentCrawler crawler(categories);
    crawler.Execute(work.Save());
    ASSERT_EQ(crawler.Environments.size(), 2u);
    EXPECT_NE(crawler.FindEnvironment("20260101100002.env"), nullptr);
    // Of two equal files the one earlier by name is kept, here 20260101100000.env.
    EXPECT_EQ(crawler.FindEnvironment("20260101100001.ENV"), nullptr);
    // The damaged file and the one naming a folder outside its own are reported, not dropped.
    QStringList refused;
    for (const auto &entry : crawler.Refused)
        refused << entry.first;
    EXPECT_EQ(refused, (QStringList{"20260101100003.env", "kaputt.env"}));
    // Clears the newer files, so that the crawl after the migration finds only what the migrator
    // wrote.
    for (const char *name : {"20260101100000.env", "20260101100001.ENV", "20260101100002.env", "20260101100003.env",
                             "kaputt.env", "produktkombination.env"})
        QFile::remove(work.Save() + "/" + name);

    // p1's old file lists a part that is gone; p2's lists p1's folder: p1's is superseded.
    EXPECT_FALSE(TPluginProjektEnvironmentMigrator::NeedsMigration(work.Save()));
    WriteEnvironment(work.Save() + "/p1/produktkombination.env", "buch", {{"u", "p1"}, {"i", "weg"}});
    // The capital P checks that the old file name is found regardless of case.
    WriteEnvironment(work.Save() + "/p2/Produktkombination.env", "buch", {{"u", "p1"}, {"i", "p2"}});
    const QDateTime old = QDateTime::currentDateTime().addDays(-30);
    TFileTools::SetFileDate(work.Save() + "/p2/Produktkombination.env", old);
    EXPECT_TRUE(TPluginProjektEnvironmentMigrator::NeedsMigration(work.Save()));
    TPluginProjektEnvironmentOldCrawler oldCrawler(categories);
    oldCrawler.Execute(work.Save());
    // The old crawler lists both files; dropping the superseded one is left to the migrator.
    EXPECT_EQ(oldCrawler.Environments.size(), 2u);

    TPluginProjektEnvironmentMigrator migrator(categories, work.Save());
    migrator.Execute();
    EXPECT_FALSE(TPluginProjektEnvironmentMigrator::NeedsMigration(work.Save()));
    ASSERT_EQ(migrator.NewFiles.size(), 1);
    // Reuses the crawler from above: Execute replaces the earlier result, so the count is 1 and
    // not 3.
    crawler.Execute(work.Save());
    ASSERT_EQ(crawler.Environments.size(), 1u);
    const TPluginProjektEnvironment &migrated = *crawler.Environments[0];
    // Not the "d" from the old file: the description comes from the part names, "Reise - Umschlag"
    // and "Reise - Inhalt", without their category titles.
    EXPECT_EQ(migrated.Description, "Reise");
    EXPECT_EQ(migrated.Kategorie, &buch);
    ASSERT_EQ(migrated.Projects.size(), 2u);
    EXPECT_EQ(migrated.Projects[1]->SaveDirName, "p2");
    // The new file takes over the date of the old one. Whole seconds are compared because a file
    // system may not keep milliseconds.
    EXPECT_EQ(QFileInfo(migrator.NewFiles[0]).lastModified().toSecsSinceEpoch(), old.toSecsSinceEpoch());
    // The superseded file is deleted as well; left behind, it would keep NeedsMigration true.
    EXPECT_FALSE(QFileInfo::exists(work.Save() + "/p1/produktkombination.env"));
}

}  // namespace tst_pluginprojektcrawler
