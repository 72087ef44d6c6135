// A customer's own template: its description in config.zip and the names of
// the folder's files.

#include "plugin/common/plugincommonsupport.h"

#include "plugin/common/model/upluginprojektusertemplate.h"
#include "system/files/uziparchive.h"
#include "system/uexception.h"

#include <QDir>
#include <gtest/gtest.h>
#include <pugixml.hpp>

namespace tst_pluginprojektusertemplate {

using namespace pelvaro;
using namespace pelvaro::test;
using ST = TPluginProjektPageLayoutSideType;

// The round trip goes through the disk: one object saves, a second one loads, and a third takes
// its state from the second.
TEST(PluginUserTemplate, SavesAndLoadsItsDescription)
{
    // The keys must be in place before the first save, because the archive is expected to open
    // with kTemplatePassword.
    TemplateKeys keys;
    ScratchDir root;
    const QString folder = root.file("vorlagen.usr/20270304091500");
    QDir().mkpath(folder);
    TPluginProjektUserTemplate saved;
    saved.ProjectTemplate = "kal-a4";
    saved.Sided = true;
    saved.Side = ST::stRight;
    saved.SaveToDirectory(folder);
    // The exact list also proves that no loose config.xml stays beside the archive.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{"config.zip"});
    // The comparison is byte for byte, so indentation, element order and the final line break are
    // part of the format.
    EXPECT_EQ(ReadZipEntry(folder + "/config.zip", "config.xml", kTemplatePassword),
              "<?xml version=\"1.0\"?>\n<usertemplate>\n  <projectTemplate>kal-a4</projectTemplate>\n"
              "  <sided>double</sided>\n  <side>right</side>\n</usertemplate>\n");

    TPluginProjektUserTemplate loaded;
    loaded.Load(folder);
    EXPECT_EQ(loaded.ProjectTemplate, "kal-a4");
    EXPECT_TRUE(loaded.Sided);
    EXPECT_EQ(loaded.Side, ST::stRight);
    EXPECT_EQ(loaded.GetName(), "20270304091500");
    // The layout and preview names are only put together from the folder; neither file exists
    // here.
    EXPECT_EQ(loaded.GetLayoutFileName(), folder + "/00.xml");
    EXPECT_EQ(loaded.GetPreviewFileName(), folder + "/preview.png");
    TPluginProjektUserTemplate copy;
    copy.Assign(loaded);
    // The name is the last part of the folder path, so Assign has to carry the folder over as
    // well.
    EXPECT_EQ(copy.GetName(), "20270304091500");
}

TEST(PluginUserTemplate, ReadsWordsInAnyCaseAndNeedsAllThree)
{
    // One object serves all rows, so each load must overwrite what the previous one set: the first
    // row leaves Sided true and the second must turn it off.
    TPluginProjektUserTemplate t;
    // Words other than "double", "left" and "right" do not fail: "top" gives stSingle and an empty
    // sided gives false.
    const struct { const char *sided, *side; bool isDouble; ST type; } cases[] = {
        {"Double", "top", true, ST::stSingle}, {"single", "LEFT", false, ST::stLeft}, {"", "Right", false, ST::stRight},
    };
    for (const auto &c : cases) {
        pugi::xml_document doc;
        ParseXml(doc, QByteArray("<usertemplate><projectTemplate>p</projectTemplate><sided>") + c.sided + "</sided><side>"
                          + c.side + "</side></usertemplate>");
        t.LoadFromXml(doc);
        EXPECT_EQ(t.Sided, c.isDouble) << c.sided;
        EXPECT_EQ(t.Side, c.type) << c.side;
    }
    // The documents lack projectTemplate, sided and side in turn. A missing element throws, while
    // an empty one such as the sided in the last row above is accepted.
    for (const char *xml : {"<u><sided>double</sided><side>left</side></u>", "<u><projectTemplate/><side>left</side></u>",
                            "<u><projectTemplate/><sided>double</sided></u>"}) {
        pugi::xml_document doc;
        ParseXml(doc, xml);
        EXPECT_THROW(t.LoadFromXml(doc), Exception) << xml;
    }
}

TEST(PluginUserTemplate, FailuresAreReportedAndTouchNothing)
{
    TemplateKeys keys;
    ScratchDir folder;
    TPluginProjektUserTemplate t;
    try {
        // The folder is still empty, so the missing archive is what makes Load fail.
        t.Load(folder.path());
        ADD_FAILURE();
    } catch (const std::exception &e) {
        EXPECT_TRUE(ChainText(e).startsWith("TPluginProjektUserTemplate.Load(" + folder.path() + ")"));
        EXPECT_TRUE(ChainText(e).contains("Zipfile")) << ChainText(e).toStdString();
    }
    // The archive now exists but is locked with a password the keys do not hold, so a missing file
    // can no longer be the reason for the exception.
    WriteZipEntry(folder.file("config.zip"), "config.xml", "<usertemplate/>", "not the password", false);
    EXPECT_THROW(t.Load(folder.path()), Exception);
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{"config.zip"});
    // Two failed loads must not leave a folder in the object. The calls below depend on this, as
    // FileName and Save throw while there is none.
    EXPECT_TRUE(t.Directory.isEmpty());
    try {
        t.FileName();
        ADD_FAILURE();
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), "TPluginProjektUserTemplate.GetFileName: Undefined operation");
    }
    EXPECT_THROW(t.Save(), Exception);
}

}  // namespace tst_pluginprojektusertemplate
