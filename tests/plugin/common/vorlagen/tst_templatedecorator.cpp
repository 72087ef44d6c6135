// Installed theme packages merged into a template's definition and into the
// border catalogue, and backgrounds without their pictures taken out.

#include "plugin/common/borders/uimageborder.h"
#include "plugin/common/borders/uimageborderrepository.h"
#include "plugin/common/model/upluginprojektdefinition.h"
#include "plugin/common/model/upluginprojektpagelayout.h"
#include "plugin/common/projekt/upluginprojektloadcontroller.h"
#include "plugin/common/vorlagen/upluginprojekttemplatedecorator.h"
#include "system/files/uziparchive.h"
#include "system/uexception.h"
#include "templatetestsupport.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace tst_templatedecorator {

using namespace pelvaro;
using namespace pelvaro::test;

namespace {

QByteArray layoutXml(const QString &id)
{
    return QStringLiteral("<pagelayout id=\"%1\" name=\"%1\" vieworientation=\"portrait\" styleid=\"s\"><areas/>"
                          "<backgrounds/></pagelayout>")
        .arg(id)
        .toUtf8();
}

// Titles are made from the id, as in "Stil S1", so a test can tell a package's style from one the
// definition already had under the same id.
void writeStyles(const ScratchDir &dir, const QString &folder, const QStringList &styles)
{
    QByteArray xml = "<template><styles>";
    for (const QString &s : styles)
        xml += QStringLiteral("<style id=\"%1\" title=\"Stil %1\"/>").arg(s).toUtf8();
    xml += "</styles></template>";
    QDir().mkpath(dir.file(folder));
    WriteZipEntry(dir.file(folder + "/config.zip"), QStringLiteral("config.xml"), xml, kCataloguePassword, false);
}

// Keeps the order of the definition, so comparing the result checks the merge order as well as the
// contents.
QStringList layoutIds(const TPluginProjektDefinition &d)
{
    QStringList ids;
    for (const auto &l : d.PageLayouts)
        ids << l->Id;
    return ids;
}

QStringList styleIds(const TPluginProjektDefinition &d)
{
    QStringList ids;
    for (int i = 0; i < d.Styles.Count(); ++i)
        ids << d.Styles.ItemAs<TPluginProduktLayoutStyle>(i)->Id;
    return ids;
}

} // namespace

TEST(TemplateDecorator, PackagesAddStylesAndLayoutsFirstPackageWins)
{
    TemplateKeysFile keys;
    ScratchDir dir;
    // S1 is also the id of the definition's own style, so only S2 may be added from here.
    writeStyles(dir, "P1/T1", {"S1", "S2"});
    dir.write("P1/T1/05.xml", layoutXml("L5"));
    // This is no readable layout. It must be passed over by its name, as the template's settings
    // file, before anything tries to parse it.
    dir.write("P1/T1/config.xml", "<not a layout");
    dir.write("P1/T1/unter/09.xml", layoutXml("L9"));  // only files directly in the template folder
    // The folder is "t1" while the template is "T1", so template folders are matched without
    // regard to case too. P2 also has no config.zip: its layouts must be merged even though it
    // brings no styles.
    dir.write("P2/t1/05.xml", layoutXml("l5"));         // same id, other case: the first package wins
    dir.write("P2/t1/06.xml", layoutXml("L6"));
    dir.write("P2/t1/07.xml", "<pagelayout id='kaputt'><areas>");  // broken: skipped, the rest stays
    dir.write("P3/T2/08.xml", layoutXml("L8"));         // another template
    dir.write("P1.bak/T1/04.xml", layoutXml("L4"));     // a backup is no package

    struct Case { QString templateId; QStringList layouts; QStringList styles; };
    // For T1 the definition starts with L0, P1 adds L5, P2's l5 is dropped as a repetition and its
    // L6 is appended; "kaputt" and the nested L9 never arrive. T2 gets only L8 from P3. T9 matches
    // no package and stays as it was.
    const Case cases[] = {
        {"T1", {"L0", "L5", "L6"}, {"S1", "S2"}},
        {"T2", {"L0", "L8"}, {"S1"}},
        {"T9", {"L0"}, {"S1"}},
    };
    for (const Case &c : cases) {
        TPluginProjektDefinition definition;
        definition.Id = c.templateId;
        definition.Width = 2480;
        definition.AddStyle(std::make_unique<TPluginProduktLayoutStyle>("S1", "Eigener"));
        auto own = std::make_unique<TPluginProjektPageLayout>();
        own->Id = "L0";
        definition.AddPageLayout(std::move(own));
        TPluginProjektDefinitionThemeLayoutDecorator(dir.path()).Execute(definition);
        EXPECT_EQ(layoutIds(definition), c.layouts) << c.templateId.toStdString();
        EXPECT_EQ(styleIds(definition), c.styles) << c.templateId.toStdString();
        // The definition's own S1 must keep its title; the package's version would read "Stil S1".
        EXPECT_EQ(definition.Styles.ItemAs<TPluginProduktLayoutStyle>(0)->Title, "Eigener");
    }
}

TEST(TemplateDecorator, LayoutFilesOfATemplateFolder)
{
    TemplateKeysFile keys;
    ScratchDir dir;
    dir.write("P1/T1/b.xml", layoutXml("Lb"));
    dir.write("P1/T1/A.XML", layoutXml("LA"));
    dir.write("P1/T1/.h.xml", layoutXml("Lh"));           // hidden files count
    dir.write("P1/T1/Config.XML", layoutXml("Lc"));       // the template's own file is none
    dir.write("P1/T1/notes.txt", layoutXml("Ltxt"));      // nor is any other name
    dir.write("P1/T1/folder.xml/01.xml", layoutXml("Ld")); // nor a folder
    dir.write("P1/other/x.txt", layoutXml("Llink"));
    // The target ends in .txt and the link in .xml, so it is the link's own name that decides
    // whether it counts, while the layout is read from the target.
    ASSERT_TRUE(QFile::link(dir.file("P1/other/x.txt"), dir.file("P1/T1/link.xml")));     // a link: what it points to
    ASSERT_TRUE(QFile::link(dir.file("P1/other/missing"), dir.file("P1/T1/dangling.xml"))); // points nowhere: none
    TPluginProjektDefinition definition;
    definition.Id = "T1";
    TPluginProjektDefinitionThemeLayoutDecorator(dir.path()).Execute(definition);
    // Layouts arrive in file name order: .h.xml, A.XML, b.xml, link.xml. Config.XML is left out
    // despite its spelling.
    EXPECT_EQ(layoutIds(definition), (QStringList{"Lh", "LA", "Lb", "Llink"}));
}

TEST(TemplateDecorator, WithoutTheFolderNothingChanges)
{
    // No keys file is needed, as there is no archive to open when the folder does not exist.
    ScratchDir dir;
    TPluginProjektDefinition definition;
    definition.Id = "T1";
    TPluginProjektDefinitionThemeLayoutDecorator(dir.file("fehlt")).Execute(definition);
    EXPECT_TRUE(definition.PageLayouts.empty());
}

TEST(TemplateDecorator, TwoBorderRunsAddEachPackageBorderOnce)
{
    TemplateKeysFile keys;
    ScratchDir dir;
    const QByteArray a = "<x><borders><border id=\"Gold\" title=\"Gold\"/><border id=\"Holz\" title=\"Holz\"/></borders></x>";
    const QByteArray b = "<x><borders><border id=\"gold\" title=\"Anderes Gold\"/><border id=\"Eis\" title=\"Eis\"/></borders></x>";
    // A comes before B, so A's "Gold" is kept and B's "gold" is dropped as the same id, leaving
    // Eis as the one border B adds.
    for (const auto &[package, xml] : {std::pair{QString("A"), a}, std::pair{QString("B"), b}}) {
        // Both packages get folders for Gold and Eis but none for Holz. Holz is expected all the
        // same, with its path made from package and id, so a border does not need its folder to be
        // listed.
        QDir().mkpath(dir.file(package + "/borders/Gold"));
        QDir().mkpath(dir.file(package + "/borders/Eis"));
        WriteZipEntry(dir.file(package + "/borders/config.zip"), "config.xml", xml, kCataloguePassword, false);
    }
    ScratchDir own;
    TImageBorderRepository repository(own.path());
    repository.Load();
    // The second run meets the borders added by the first and must leave the list unchanged,
    // neither doubling nor reordering it.
    for (int run = 0; run < 2; ++run) {
        TPluginImageBorderThemeLayoutDecorator(dir.path()).Execute(&repository);
        QStringList ids;
        // The path relative to the packages' folder shows which package supplied the border, which
        // the id alone would not.
        for (const auto &border : repository.GetBorders(true))
            ids << border->Id + "@" + QDir(dir.path()).relativeFilePath(border->GetPath());
        EXPECT_EQ(ids, QStringList({"Gold@A/borders/Gold", "Holz@A/borders/Holz", "Eis@B/borders/Eis"}))
            << ids.join(", ").toStdString();
    }
}

TEST(TemplateDecorator, BackgroundsWithoutTheirFilesAreRemoved)
{
    ScratchDir dir;
    dir.write("bg/a.jpg", "x");
    dir.write("bg/a_p.jpg", "x");
    dir.write("bg/b.jpg", "x");  // preview missing
    TPluginProjektDefinition definition;
    auto layout = std::make_unique<TPluginProjektPageLayout>();
    layout->Id = "L1";
    struct B { const char *id, *file, *preview; };
    // a has both files. b lacks its preview and c its picture, while c's preview exists because it
    // borrows a's. Either file missing is enough to lose the background, so only a stays.
    for (const B &b : {B{"a", "bg/a.jpg", "bg/a_p.jpg"}, B{"b", "bg/b.jpg", "bg/b_p.jpg"}, B{"c", "bg/c.jpg", "bg/a_p.jpg"}}) {
        TPluginProjektPageLayoutBackground background;
        background.Id = b.id;
        background.FileName = b.file;
        background.FilenamePreview = b.preview;
        layout->Backgrounds.push_back(background);
    }
    definition.AddPageLayout(std::move(layout));
    // The file names are relative; the folder passed here is what they are looked up in.
    TPluginProjektDefinitionBackgroundAutoConfiguration().Execute(definition, dir.path());
    ASSERT_EQ(definition.PageLayouts[0]->Backgrounds.size(), 1u);
    EXPECT_EQ(definition.PageLayouts[0]->Backgrounds[0].Id, "a");
}

TEST(TemplateDecorator, StylesReaderNamesNoFileOutsideALoad)
{
    TemplateKeysFile keys;
    ScratchDir dir;
    TPluginProjektDefinitionThemeLayoutExtendedInformation info;
    // FileName has an answer only while a load is running. It is asked before the first load,
    // after a failed one and after a successful one, because a failed load must not leave its name
    // behind.
    EXPECT_THROW(info.FileName(), Exception);
    EXPECT_THROW(info.LoadFromDirectory(dir.path()), Exception);  // no config.zip
    EXPECT_THROW(info.FileName(), Exception);
    writeStyles(dir, "T1", {"A", "B"});
    info.LoadFromDirectory(dir.file("T1"));
    ASSERT_EQ(info.Styles.size(), 2u);
    EXPECT_EQ(info.Styles[1]->Title, "Stil B");
    EXPECT_THROW(info.FileName(), Exception);
}

// A saved project whose page uses an installed package's layout loads with
// the package's layouts and styles in its template, as it was designed; only
// without the package is the page's layout replaced (and the customer told).
TEST(TemplateDecorator, ASavedProjectLoadsWithTheInstalledPackagesLayouts)
{
    TemplateKeysFile keys;
    struct Case { bool installed; QString secondLayout; int replaced; bool winterStyle; };
    // Both runs use the same saved project, whose second page asks for W1. With the package that
    // id is found and kept; without it the page falls back to A10 and one replacement is reported.
    for (const Case &c : {Case{true, "W1", 0, true}, Case{false, "A10", 1, false}}) {
        SCOPED_TRACE(c.installed ? "installed" : "not installed");
        ScratchDir dir;
        WriteSavedProject(dir, "p1", false, {"A10", "W1"});
        if (c.installed) {
            // The package is laid out as package folder, then template id, then files; the folder
            // "wand-a4" is what ties it to the project's template.
            writeStyles(dir, "vorlagen.prj/winterzauber/wand-a4", {"winter"});
            dir.write("vorlagen.prj/winterzauber/wand-a4/winter-01.xml", layoutXml("W1"));
        }
        // the demo's wall calendar as the station installs it: its settings packed
        const QDir demo(sourceDir() + "/data/plugins/kalender/vorlagen/wand-a4");
        for (const QString &name : demo.entryList({"*.xml"}, QDir::Files)) {
            QFile f(demo.filePath(name));
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            // Only the settings are packed and encrypted; the layout files are copied as plain XML
            // beside the archive.
            if (name == "config.xml") {
                QDir().mkpath(dir.file("vorlagen/wand-a4"));
                WriteZipEntry(dir.file("vorlagen/wand-a4/config.zip"), "config.xml", f.readAll(), kCataloguePassword,
                              false);
            } else {
                dir.write("vorlagen/wand-a4/" + name, f.readAll());
            }
        }
        TPluginProjektLoadController loader;
        loader.TemplateDir = dir.file("vorlagen");
        loader.ProjectTemplateDir = dir.file("vorlagen.prj");
        loader.SaveDir = dir.file("save");
        loader.ImageTargetDir = dir.file("temp");
        loader.WorkingRootDir = dir.path();
        loader.BorderCheck = {};
        TPluginProjektDefinition loaded;
        try {
            loader.Execute("p1", loaded, {});
        } catch (const std::exception &e) {
            // FAIL leaves the test at once, so the checks below never look at a half-loaded
            // project.
            FAIL() << ExceptionChainText(e).toStdString();
        }
        ASSERT_EQ(loader.PageLayouts.size(), 2u);
        ASSERT_FALSE(loader.PageLayouts[1]->Sides.empty());
        EXPECT_EQ(loader.PageLayouts[1]->Sides[0]->LayoutId, c.secondLayout);
        int replaced = 0;
        // Only messages of type 4 are counted, so other messages from the loader do not disturb
        // the check.
        for (const auto &m : loader.Messages)
            replaced += m->MessageType == 4 ? 1 : 0;
        EXPECT_EQ(replaced, c.replaced);
        EXPECT_EQ(styleIds(loaded).contains("winter"), c.winterStyle);
        // The package's layout must be in the template itself, not merely named by the page that
        // uses it.
        EXPECT_EQ(layoutIds(loaded).contains("W1"), c.installed);
    }
}

}  // namespace tst_templatedecorator
