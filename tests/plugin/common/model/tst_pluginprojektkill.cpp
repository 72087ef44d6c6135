// A station killed while it saves a template's definition, a page and an
// environment file never leaves a file that fails to load: each is the old one or
// the new one.

#include "plugin/common/plugincommonsupport.h"

#include "plugin/common/model/upluginprojektdefinition.h"
#include "plugin/common/model/upluginprojektenvironment.h"
#include "plugin/common/model/upluginprojektpagelayout.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <gtest/gtest.h>
#include <pugixml.hpp>

namespace tst_pluginprojektkill {

using namespace pelvaro;
using namespace pelvaro::test;

// The page and its folder are seeded here, then a helper process saves into the same folder until
// it is killed, and this process loads what is left. The rounds share one folder, so a round
// starts from whatever the kill before it left behind.
TEST(PluginProjektKill, AKilledSaveLeavesLoadableFiles)
{
    TemplateKeys keys;
    ScratchDir dir;
    {
        TPluginProjektDefinition def;
        pugi::xml_document doc;
        ParseXml(doc, "<template><description>Anfang</description><faktor>10</faktor><defaultlayout/><width>1000</width>"
                      "<height>700</height><sided>single</sided><styles/></template>");
        def.LoadFromXml(doc);
        def.Directory = dir.path();
        def.SaveToDirectory(dir.path(), false);
        QByteArray areas;
        // The 400 areas are counted again after each kill, so a page cut short but still well
        // formed would show.
        for (int i = 0; i < 400; ++i)
            areas += "<textarea><left>" + QByteArray::number(i) + "</left><top>0</top><width>10</width><height>10</height>"
                     "<text>{\\rtf1 Zeile " + QByteArray::number(i) + "\\par}</text></textarea>";
        dir.write("01.xml", "<pagelayout name=\"Seite 0\"><areas>" + areas + "</areas><backgrounds/></pagelayout>");
    }
    const QString helper = buildDir() + QStringLiteral("/tests/plugin/common/model/templatesaveloop/template_save_loop");
    ASSERT_TRUE(QFileInfo(helper).isExecutable()) << helper.toStdString();

    // The fixed seed repeats the same draws in each run; the point in a save where the kill lands
    // still depends on the machine.
    QRandomGenerator random(4711);
    int killedAfterSaves = 0;
    for (int round = 0; round < 15; ++round) {
        QProcess saver;
        saver.start(helper, {dir.path()});
        ASSERT_TRUE(saver.waitForStarted(-1));
        const int saves = 1 + static_cast<int>(random.bounded(3));
        // bounded(3) gives 0 to 2, so 1 to 3 saves are awaited. At least one must be complete
        // before the kill, or the folder could still hold the seed, whose description "Anfang"
        // fails the check for "Runde " and which brings no project.env.
        const int seen = AwaitLines(saver, "saved ", saves);
        ASSERT_EQ(seen, saves) << saver.readAllStandardError().constData();
        KillAfter(saver, static_cast<qint64>(random.bounded(2000000u)));
        killedAfterSaves += seen;

        TPluginProjektDefinition loaded;
        loaded.Load(dir.path(), false);
        EXPECT_TRUE(loaded.Description.startsWith(QStringLiteral("Runde "))) << round;
        // A stray layout file beside the page would raise this count, so a failure prints the
        // folder's entries.
        ASSERT_EQ(loaded.PageLayouts.size(), 1u) << QDir(dir.path()).entryList().join(u' ').toStdString();
        EXPECT_TRUE(loaded.PageLayouts[0]->Name.startsWith(QStringLiteral("Seite "))) << round;
        EXPECT_EQ(loaded.PageLayouts[0]->Areas.size(), 400u);
        ASSERT_TRUE(QFile::exists(dir.file("project.env")));
        {
            // The environment is given the addresses of these categories, so they are declared
            // before it and destroyed after it.
            TPluginProduktKategorie buch, umschlag, inhalt;
            buch.Id = "buch";
            buch.Contains = QStringList{"umschlag", "inhalt"};
            umschlag.Id = "umschlag";
            inhalt.Id = "inhalt";
            TPluginProjektEnvironment environment({&buch, &umschlag, &inhalt});
            environment.Load(dir.file("project.env"));
            EXPECT_TRUE(environment.Description.startsWith(QStringLiteral("Buch "))) << round;
            EXPECT_EQ(environment.Projects.size(), 2u);
        }
    }
    EXPECT_GT(killedAfterSaves, 0);
}

}  // namespace tst_pluginprojektkill
