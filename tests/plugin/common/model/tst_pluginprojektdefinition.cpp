// Template definitions: config.xml read and written element by element, the
// values a station refuses, the preview factor, and config.zip in a folder.

#include "plugin/common/plugincommonsupport.h"

#include "plugin/common/model/upluginprojektdefinition.h"
#include "system/files/uziparchive.h"
#include "system/uplatform.h"
#include "system/uexception.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <pugixml.hpp>

namespace tst_pluginprojektdefinition {

using namespace pelvaro;
using namespace pelvaro::test;

namespace {

// A definition with something in every element the file may hold.
const QByteArray kFullXml = R"(<?xml version="1.0"?>
<template id="kal-a4" name="wandkalender">
  <description>Wandkalender A4</description>
  <produktKategorie>kalender</produktKategorie>
  <width>3508</width>
  <height>2480</height>
  <faktoren>
    <faktor resolution="1280x1024" fullscreen="4">8</faktor>
    <!-- the smallest screens -->
    <faktor>10</faktor>
  </faktoren>
  <dpi>300</dpi>
  <defaultlayout>
    <firstPage id="cover" locked="True"/>
    <anyPage id="month"/>
  </defaultlayout>
  <sided>Double</sided>
  <autoSizeModes>
    <autoSizeMode>asmFillWindow</autoSizeMode>
    <mode userinteraction="EXPERT">ASMFITTOWINDOW</mode>
  </autoSizeModes>
  <sideOffsets override="True">
    <oddX>12</oddX>
    <evenX>-12</evenX>
  </sideOffsets>
  <autofillOptions>
    <numbers>
      <number value="1" filenameAsText="True"/>
      <number value="4"/>
    </numbers>
    <layoutShufflingDisabled>False</layoutShufflingDisabled>
  </autofillOptions>
  <sheets unit="Monate">
    <sheet>12</sheet>
    <sheet>13</sheet>
  </sheets>
  <margin>
    <horizontal>35</horizontal>
    <vertical>-7</vertical>
  </margin>
  <localrendering>true</localrendering>
  <konfigurationskinfile>design.xml</konfigurationskinfile>
  <vollbildvorschauskinfile>vollbild.xml</vollbildvorschauskinfile>
  <styles>
    <style id="klassisch" title="Klassisch"/>
    <style id="modern" title="Modern"/>
  </styles>
  <overlayElements>
    <element style="dotted" renderIf="page=1">
      <left>0</left><top>1240</top><width>3508</width><height>2</height><thick>3</thick><color>$00123456</color>
    </element>
  </overlayElements>
</template>
)";

// The smallest document these tests load. Description, faktor, defaultlayout and styles have to be
// there, since the refusal test removes each in turn. The cases below search for exact pieces of
// this text, so a changed number or blank here has to be followed there as well.
const QByteArray kMinimalXml = R"(<template><description>d</description><faktor>10</faktor>
<defaultlayout/><width>100</width><height>200</height><sided>single</sided><styles/></template>)";

// The minimal document with one element's text replaced (or, with an empty
// replacement, the element removed) or an element added under the root.
QByteArray Minimal(const QByteArray &from, const QByteArray &to)
{
    // Works on a copy because QByteArray::replace changes the array in place, and the constant is
    // shared by all the tests.
    QByteArray xml = kMinimalXml;
    // The closing root tag occurs once, so the addition becomes the last child of the root.
    if (from.isEmpty())
        return xml.replace("</template>", to + "</template>");
    // Catches a case whose search text no longer occurs in the document. Without it the unchanged
    // document would be loaded, and the test would report a misleading failure.
    EXPECT_TRUE(xml.contains(from)) << from.constData();
    return xml.replace(from, to);
}

// Fills the definition from text alone. No folder is involved, so Directory stays empty and the
// definition does not count as loaded when it is later saved to a folder. The parsed document ends
// with this call, so the definition may not hold on to its nodes.
void LoadXml(TPluginProjektDefinition &def, const QByteArray &xml)
{
    pugi::xml_document doc;
    ParseXml(doc, xml);
    def.LoadFromXml(doc);
}

// Gives the written form of a definition. The tests also use it to compare two definitions,
// because equal text means that everything which gets written is equal. Directory and Saved are
// not part of it and need their own checks.
QByteArray SaveXml(TPluginProjektDefinition &def)
{
    pugi::xml_document doc;
    // SaveToXml is handed a document that already has its root element, as the elements are
    // written below it.
    doc.append_child("template");
    def.SaveToXml(doc);
    return XmlText(doc);
}

// Lists the direct children of the root in document order. Nested elements such as faktor or sheet
// do not appear, so the result shows just the order of the top level.
QStringList ChildNames(const QByteArray &xml)
{
    pugi::xml_document doc;
    ParseXml(doc, xml);
    QStringList names;
    for (pugi::xml_node n : doc.document_element().children())
        names << QString::fromUtf8(n.name());
    return names;
}

} // namespace

TEST(PluginProjektDefinition, ReadsEveryElement)
{
    TPluginProjektDefinition def;
    LoadXml(def, kFullXml);
    EXPECT_EQ(def.Id, "kal-a4");
    EXPECT_EQ(def.Name, "wandkalender");
    EXPECT_EQ(def.Description, "Wandkalender A4");
    EXPECT_EQ(def.ProduktKategorie, "kalender");
    EXPECT_EQ(def.Width, 3508);
    EXPECT_EQ(def.Height, 2480);
    // An assertion that stops the test, because the next lines index into the list. The other list
    // sizes below are asserted for the same reason.
    ASSERT_EQ(def.PreviewRatios.size(), 2u);
    EXPECT_EQ(def.PreviewRatios[0].Resolution.Width(), 1280);
    EXPECT_EQ(def.PreviewRatios[0].FullScreenFactor, 4);
    EXPECT_EQ(def.PreviewRatios[1].Factor, 10);
    EXPECT_EQ(def.DefaultLayout.FirstPageId, "cover");
    EXPECT_TRUE(def.DefaultLayout.FirstPageLocked);
    EXPECT_EQ(def.DefaultLayout.AnyPageId, "month");
    EXPECT_FALSE(def.DefaultLayout.AnyPageLocked);
    EXPECT_EQ(def.Sided, TPluginProjektPageLayoutSideMode::smDouble);
    EXPECT_EQ(def.GetSidesPerPage(), 2);
    ASSERT_EQ(def.AutoSizeModes.Count(), 2);
    // The flag asks for the expert entry. The first entry has no userinteraction attribute and
    // answers false, the second is marked EXPERT and answers true. The capitals in the attribute
    // and in ASMFITTOWINDOW show that both are read ignoring case, and the differing element names
    // show that any child of autoSizeModes counts.
    EXPECT_EQ(def.FindAutoSizeMode(false)->Mode, TAutoSizeMode::asmFillWindow);
    EXPECT_EQ(def.FindAutoSizeMode(true)->Mode, TAutoSizeMode::asmFitToWindow);
    EXPECT_TRUE(def.SideOffset.Override);
    EXPECT_EQ(def.SideOffset.OddX, 12);
    EXPECT_EQ(def.SideOffset.EvenX, -12);
    ASSERT_EQ(def.AutofillOptions.Numbers.size(), 2u);
    EXPECT_TRUE(def.AutofillOptions.Numbers[0].FilenameAsText);
    EXPECT_EQ(def.AutofillOptions.Numbers[1].Value, 4);
    EXPECT_FALSE(def.AutofillOptions.Numbers[1].FilenameAsText);
    EXPECT_EQ(def.SheetUnit, "Monate");
    EXPECT_EQ(def.Sheets, (QStringList{"12", "13"}));
    // With false and 0 the margin comes back as it stands in the file, sign included. The scaled
    // form is covered by the preview factor test.
    EXPECT_EQ(def.GetMargin(false, 0), QPoint(35, -7));
    EXPECT_TRUE(def.LocalRendering);
    EXPECT_EQ(def.KonfigurationSkinFile, "design.xml");
    EXPECT_EQ(def.VollbildVorschauSkinFile, "vollbild.xml");
    ASSERT_NE(def.FindStyle("modern"), nullptr);
    EXPECT_EQ(def.FindStyle("modern")->Title, "Modern");
    // Style ids are matched exactly, unlike the mode names above: "modern" is found and "Modern"
    // is not.
    EXPECT_EQ(def.FindStyle("Modern"), nullptr);
    ASSERT_EQ(def.OverlayElements.size(), 1u);
    // The colour is written as a dollar sign and eight hex digits, so $00123456 becomes 0x123456.
    EXPECT_EQ(def.OverlayElements[0].Color, 0x123456);
    EXPECT_EQ(def.OverlayElements[0].Thick, 3);
    // The element is 3508 wide and 2 high, so it counts as a horizontal line.
    EXPECT_TRUE(def.OverlayElements[0].IsHorizontal());
    // The renderIf attribute of the single overlay element is what makes this true.
    EXPECT_TRUE(def.HasConditionalOverlayElements());
}

TEST(PluginProjektDefinition, WritesInFileOrderAndReadsBackTheSame)
{
    TPluginProjektDefinition def;
    LoadXml(def, kFullXml);
    const QByteArray saved = SaveXml(def);
    // Compares the whole list, so a missing, additional or moved element fails. The input holds
    // its elements in this same order.
    EXPECT_EQ(ChildNames(saved),
              (QStringList{"description", "produktKategorie", "width", "height", "faktoren", "dpi", "defaultlayout",
                           "sided", "autoSizeModes", "sideOffsets", "autofillOptions", "sheets", "margin",
                           "localrendering", "konfigurationskinfile", "vollbildvorschauskinfile", "styles",
                           "overlayElements"}));
    EXPECT_TRUE(saved.contains(R"(<faktor resolution="1280x1024" fullscreen="4">8</faktor>)")) << saved.constData();
    EXPECT_TRUE(saved.contains(R"(<firstPage id="cover" locked="True" />)")) << saved.constData();
    EXPECT_TRUE(saved.contains(R"(<anyPage id="month" />)")) << saved.constData();
    // Saving normalises the spelling: the input has "Double" here and "true" for localrendering,
    // and they come out as "double" and "True".
    EXPECT_TRUE(saved.contains("<sided>double</sided>"));
    EXPECT_TRUE(saved.contains("<localrendering>True</localrendering>"));
    // The input leaves out filenameAsText for the number 4, yet the default is written out. The
    // unlocked anyPage above is treated the other way round and gets no locked attribute.
    EXPECT_TRUE(saved.contains(R"(<number value="4" filenameAsText="False" />)")) << saved.constData();
    // The input says "dotted", but the style is saved as "line". The renderIf condition is kept.
    EXPECT_TRUE(saved.contains(R"(<element style="line" renderIf="page=1">)")) << saved.constData();
    EXPECT_TRUE(saved.contains("<color>$00123456</color>"));

    TPluginProjektDefinition again;
    LoadXml(again, saved);
    // Compares the second save with the first and not with kFullXml, since the first save has
    // already normalised spelling and defaults. From then on, loading and saving must no longer
    // change the text.
    EXPECT_EQ(SaveXml(again), saved);
}

TEST(PluginProjektDefinition, ASavedProjectKeepsWhatItsTemplateSaid)
{
    // Marks that carry meaning without numbers or offsets.
    const QByteArray xml = Minimal("", R"(<autoSizeModes><m userinteraction="expert">asmFillWindow</m></autoSizeModes>
        <sideOffsets override="True"/><autofillOptions><layoutShufflingDisabled>True</layoutShufflingDisabled></autofillOptions>)");
    // Each of the three blocks holds nothing but its mark. A writer that left out sideOffsets
    // because no offset is set, or autofillOptions because there are no numbers, would lose the
    // mark on the way through the file.
    TPluginProjektDefinition def;
    LoadXml(def, xml);
    TPluginProjektDefinition back;
    LoadXml(back, SaveXml(def));
    ASSERT_NE(back.FindAutoSizeMode(true), nullptr);
    // The only entry is for experts, and it does not stand in for the missing ordinary one.
    EXPECT_EQ(back.FindAutoSizeMode(false), nullptr);
    EXPECT_TRUE(back.SideOffset.Override);
    // Override and IsSet are independent: the template can claim the offsets for itself while both
    // of them are unset.
    EXPECT_FALSE(back.SideOffset.IsSet());
    EXPECT_TRUE(back.AutofillOptions.LayoutShufflingDisabled);
    EXPECT_FALSE(back.AutofillOptions.HasNumbers());
}

TEST(PluginProjektDefinition, DefaultsAndOptionalElements)
{
    TPluginProjektDefinition def;
    LoadXml(def, kMinimalXml);
    // The minimal document has no dpi element, so 300 is the default. It is written out when
    // saving, as checked below.
    EXPECT_EQ(def.Dpi, 300);
    ASSERT_EQ(def.PreviewRatios.size(), 1u);
    // A bare faktor has no resolution. It still yields one ratio, although it stands directly
    // under the root and not inside faktoren.
    EXPECT_FALSE(def.PreviewRatios[0].Resolution.IsAssigned());
    EXPECT_EQ(def.PreviewRatios[0].Factor, 10);
    EXPECT_EQ(def.Styles.Count(), 0);
    EXPECT_FALSE(def.LocalRendering);
    EXPECT_EQ(def.Sided, TPluginProjektPageLayoutSideMode::smSingle);
    const QByteArray saved = SaveXml(def);
    // Only what is set is written; faktor comes back inside faktoren.
    for (const char *absent : {"produktKategorie", "autoSizeModes", "sideOffsets", "autofillOptions", "sheets",
                               "localrendering", "overlayElements", "<faktor>10</faktor>\n</template"})
        EXPECT_FALSE(saved.contains(absent)) << absent;
    EXPECT_TRUE(saved.contains("<faktoren>"));
    EXPECT_TRUE(saved.contains("<dpi>300</dpi>"));
    // The document has no margin, but margin is written regardless, with zeros. It therefore does
    // not belong in the list of absent elements above.
    EXPECT_TRUE(saved.contains("<horizontal>0</horizontal>"));
}

TEST(PluginProjektDefinition, RefusesWhatTheStationCannotUse)
{
    // Each row swaps one piece of the minimal document and names a part of the expected message.
    // An empty first field adds the element under the root instead. The sizes show two different
    // stages: 32769 is a readable number that fails the range check, while 99999999999 does not
    // fit a 32-bit integer and already fails as a number.
    const struct { QByteArray from, to; const char *message; } cases[] = {
        {"<description>d</description>", "", "Element description not found"},
        {"<defaultlayout/>", "", "Element defaultlayout not found"},
        {"<styles/>", "", "Element styles not found"},
        {"<faktor>10</faktor>", "", "Element faktor not found"},
        {"<faktor>10</faktor>", "<faktor>0</faktor>", "below 1"},
        {"<faktor>10</faktor>", "<faktoren><faktor>8</faktor><faktor>-2</faktor></faktoren>", "below 1"},
        {"<faktor>10</faktor>", "<faktoren><faktor fullscreen=\"-1\">8</faktor></faktoren>", "below 1"},
        {"<faktor>10</faktor>", "<faktoren><faktor resolution=\"1280-1024\">8</faktor></faktoren>", "not a valid resolution"},
        {"<width>100</width>", "<width>0</width>", "out of range"},
        {"<height>200</height>", "<height>32769</height>", "out of range"},
        {"<width>100</width>", "<width>99999999999</width>", "not a valid integer"},
        {"", "<dpi>0</dpi>", "out of range"},
        {"", "<dpi>many</dpi>", "not a valid integer"},
        {"", "<localrendering>ja</localrendering>", "not a valid boolean"},
        {"", "<autoSizeModes><m>asmStretch</m></autoSizeModes>", "Unsupported value asmStretch for autosizemode"},
        {"", "<overlayElements><element><left>1</left><top>1</top><width>1</width><height>1</height>"
             "<color>pink</color></element></overlayElements>", "not a valid colour"},
        {"<template>", "<template name=\"..\">", "not a plain folder name"},
        {"<template>", "<template name=\".\">", "not a plain folder name"},
        {"<template>", "<template name=\"a/b\">", "not a plain folder name"},
        {"<template>", "<template name=\"/etc/x\">", "not a plain folder name"},
        {"<template>", "<template name=\"a\\b\">", "not a plain folder name"},
        {"", "<produktKategorie>..</produktKategorie>", "Category id '..' is not a plain folder name"},
        {"", "<produktKategorie>a\tb</produktKategorie>", "not a plain folder name"},
    };
    for (const auto &c : cases) {
        // A fresh definition for each row, so nothing left over from a refused document can
        // influence the next one.
        TPluginProjektDefinition def;
        try {
            LoadXml(def, Minimal(c.from, c.to));
            // Reached only if the load did not throw. The loop goes on, so one run reports every
            // row that was wrongly accepted.
            ADD_FAILURE() << "loaded: " << c.to.constData();
        } catch (const std::exception &e) {
            // Looks for the message anywhere in the text of the exception chain, because the
            // callers may put their own context in front of the actual reason.
            EXPECT_TRUE(ChainText(e).contains(QString::fromUtf8(c.message))) << ChainText(e).toStdString();
        }
    }
    // A plain name with blanks and umlauts is a folder name like any other.
    TPluginProjektDefinition def;
    LoadXml(def, Minimal("<template>", "<template name=\"Grüße 2027: Familie\">"));
    EXPECT_EQ(def.Name, "Grüße 2027: Familie");
}

TEST(PluginProjektDefinition, RefusesEndlessListsAndDeepNesting)
{
    QByteArray many = "<styles>";
    // The loop includes the limit itself and so produces kMaxListEntries + 1 styles, one more than
    // is allowed.
    for (int i = 0; i <= TPluginProjektDefinition::kMaxListEntries; ++i)
        many += "<style id=\"s\"/>";
    many += "</styles>";
    TPluginProjektDefinition def;
    EXPECT_THROW(LoadXml(def, Minimal("<styles/>", many)), Exception);
    // Builds 200 elements nested in one another, closed again in matching number. The text is well
    // formed, so the depth is what sets it apart from a harmless unknown element.
    const QByteArray deep = QByteArray("<a>").repeated(200) + QByteArray("</a>").repeated(200);
    EXPECT_THROW(LoadXml(def, Minimal("", deep)), Exception);
}

TEST(PluginProjektDefinition, PreviewFactorPicksTheFirstRatioThatFits)
{
    TPluginProjektDefinition def;
    // Without any ratio the factor is 10.
    EXPECT_EQ(def.GetPreviewFactor(TScreenResolution::CreateSize(1920, 1080), false), 10);
    // The order of the list matters. If 1024x768 came first, a 1920x1080 screen would already fit
    // it and get 10 instead of 8.
    def.PreviewRatios.emplace_back("1280x1024", 8);
    def.PreviewRatios.emplace_back("1024x768", 10);
    def.PreviewRatios[0].FullScreenFactor = 5;
    // A ratio fits when the screen is at least as large in both directions. 1366x768 is wide
    // enough for 1280x1024 but not high enough, so it moves on to 1024x768 and gets 10. In full
    // screen the first ratio answers with its own 5, while the second has no full screen factor
    // and keeps its 10. 800x600 fits neither and gets 10 as well.
    const struct { int w, h; bool full; int factor; } cases[] = {
        {1920, 1080, false, 8}, {1920, 1080, true, 5}, {1280, 1024, false, 8}, {1366, 768, false, 10},
        {1024, 768, false, 10}, {1024, 768, true, 10}, {800, 600, false, 10},
    };
    for (const auto &c : cases)
        EXPECT_EQ(def.GetPreviewFactor(TScreenResolution::CreateSize(c.w, c.h), c.full), c.factor) << c.w << "x" << c.h;
    def.MarginHorizontal = 35;
    def.MarginVertical = -7;
    // The margin is divided by the preview factor and cut towards zero: 35 / 10 gives 3 and -7 /
    // 10 gives 0, where rounding down would give -1.
    EXPECT_EQ(def.GetMargin(true, 10), QPoint(3, 0));
    // A factor of 0 means no scaling, so the full margin comes back and nothing is divided by
    // zero.
    EXPECT_EQ(def.GetMargin(true, 0), QPoint(35, -7));
}

TEST(PluginProjektDefinition, AssignCopiesEverythingAndClearRestoresDefaults)
{
    TPluginProjektDefinition def;
    LoadXml(def, kFullXml);
    // Directory and Saved do not come from the XML. They are set by hand here so that the copy can
    // be checked for them too.
    def.Directory = "/x";
    def.Saved.SaveId = "p1";
    TPluginProjektDefinition copy;
    copy.Assign(def);
    EXPECT_EQ(SaveXml(copy), SaveXml(def));
    EXPECT_EQ(copy.Directory, "/x");
    EXPECT_TRUE(copy.Saved.IsSaved());
    // The copy must own its styles. If Assign shared the entries, the new title would show up in
    // the source as well.
    copy.FindStyle("modern")->Title = "changed";
    EXPECT_EQ(def.FindStyle("modern")->Title, "Modern");

    TPluginProjektDefinition description;
    // AssignDescription takes over the description and the category but not the measurements, so
    // Width stays 0.
    description.AssignDescription(def);
    EXPECT_EQ(description.Description, "Wandkalender A4");
    EXPECT_EQ(description.ProduktKategorie, "kalender");
    EXPECT_EQ(description.Width, 0);

    copy.Clear();
    EXPECT_EQ(copy.Dpi, 300);
    EXPECT_EQ(copy.Styles.Count(), 0);
    EXPECT_TRUE(copy.Directory.isEmpty());
    EXPECT_FALSE(copy.Saved.IsSaved());
}

TEST(PluginProjektDefinition, NewProjectNameCarriesTheLocalTime)
{
    // Fixes the clock at 4 March 2027, 9:05, so the name can be compared literally. Day, month,
    // hour and minute are padded to two digits, and the year does not appear.
    Services::SetClock([] { return QDateTime(QDate(2027, 3, 4), QTime(9, 5)); });
    EXPECT_EQ(TPluginProjektDefinition::GetNewProjectName(), ".Neues Projekt 04.03 09:05");
    // Takes the fixed clock away again, or later tests in the same process would go on seeing it.
    // The check above does not end the test when it fails, so this line is still reached.
    Services::SetClock(nullptr);
}

// --- config.zip in a template folder ------------------------------------------

TEST(PluginProjektDefinitionFolder, SavesAnEncryptedArchiveThatToolsAndTheLoaderRead)
{
    TemplateKeys keys;
    ScratchDir dir;
    TPluginProjektDefinition def;
    LoadXml(def, kFullXml);
    // SaveToDirectory refuses a definition without a Directory, and LoadXml does not set one.
    def.Directory = dir.path();
    def.SaveToDirectory(dir.path(), false);
    // The archive must be the only file in the folder, so neither a loose config.xml nor a
    // temporary file may be left behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"config.zip"});

    TZipArchive zip(dir.file("config.zip"), kTemplatePassword);
    ASSERT_EQ(zip.Entries().size(), 1);
    EXPECT_EQ(zip.Entries()[0].name, "config.xml");
    EXPECT_TRUE(zip.Read("config.xml").startsWith("<?xml version=\"1.0\"?>"));

    ScratchDir out;
    // Unpacks with the command line tool, so that an archive which only the program's own reader
    // understands would be noticed.
    ASSERT_EQ(RunTool("unzip", {"-q", "-P", kTemplatePassword, dir.file("config.zip"), "-d", out.path()}), 0);
    QByteArray lint;
    EXPECT_EQ(RunTool("xmllint", {"--noout", out.file("config.xml")}, &lint), 0) << lint.constData();

    TPluginProjektDefinition back;
    back.Load(dir.path(), false);
    EXPECT_EQ(back.Directory, dir.path());
    // Compares through the written form, which covers all elements of the full document at once.
    EXPECT_EQ(SaveXml(back), SaveXml(def));
    EXPECT_TRUE(back.LocalRendering);
}

TEST(PluginProjektDefinitionFolder, LoadsAnArchiveMadeWithZip)
{
    TemplateKeys keys;
    ScratchDir dir, source;
    // The XML is written to a second folder, so the template folder holds nothing but the archive
    // and Load cannot get the content from anywhere else.
    source.write("config.xml", kMinimalXml);
    // The tool runs inside the source folder. That way the entry is called plainly "config.xml",
    // without a path in front.
    ASSERT_EQ(RunTool("zip", {"-q", "-P", kTemplatePassword, dir.file("config.zip"), "config.xml"}, nullptr,
                      source.path()), 0);
    TPluginProjektDefinition def;
    def.Load(dir.path(), true);
    EXPECT_EQ(def.Width, 100);
}

TEST(PluginProjektDefinitionFolder, FailuresNameTheFolderAndTouchNothing)
{
    TemplateKeys keys;
    ScratchDir dir;
    // The password column decides how the archive is made. Empty means no entry is written: the
    // bytes become config.zip as they are, or, if they are empty too, there is no file. A dash
    // stands for an entry without encryption, and anything else is the password used. The text
    // "assword" leaves out its first letter so that either case matches.
    const struct { const char *what; QByteArray bytes; QString password; const char *message; } cases[] = {
        {"missing", {}, {}, "Zipfile"},
        {"damaged", "PK\x03\x04 not really a zip", {}, "config.zip"},
        {"wrong password", kMinimalXml, "another", "assword"},
        {"unencrypted", kMinimalXml, "-", "is not encrypted"},
        {"broken xml", "<template><description>", kTemplatePassword, "XML parse error"},
    };
    for (const auto &c : cases) {
        ScratchDir folder;
        const QString archive = folder.file("config.zip");
        if (!c.password.isEmpty())
            WriteZipEntry(archive, "config.xml", c.bytes, c.password == "-" ? QString() : c.password, false);
        else if (!c.bytes.isEmpty())
            folder.write("config.zip", c.bytes);
        // Remembers the archive as it was before loading. A missing file gives an empty array,
        // which later also means that there is nothing to compare.
        const QByteArray before = QFile::exists(archive) ? [&] { QFile f(archive); f.open(QIODevice::ReadOnly); return f.readAll(); }() : QByteArray();
        TPluginProjektDefinition def;
        try {
            def.Load(folder.path(), false);
            ADD_FAILURE() << c.what;
        } catch (const std::exception &e) {
            const QString text = ChainText(e);
            // The text begins with the call and its arguments, so a message names the folder
            // concerned. The false passed to Load appears as "False".
            EXPECT_TRUE(text.startsWith(QStringLiteral("TPluginProjektDefinition.Load(%1,False)").arg(folder.path())))
                << text.toStdString();
            EXPECT_TRUE(text.contains(QString::fromUtf8(c.message))) << c.what << ": " << text.toStdString();
        }
        // Directory may only be set once loading has succeeded, because saving takes it as the
        // sign of a loaded definition.
        EXPECT_TRUE(def.Directory.isEmpty()) << c.what;
        if (!before.isEmpty()) {
            QFile f(archive);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(f.readAll(), before) << c.what;
        }
        EXPECT_THROW(def.FileName(), Exception) << c.what;
    }
}

TEST(PluginProjektDefinitionFolder, SavingNeedsALoadedDefinitionAndNoLayouts)
{
    TemplateKeys keys;
    ScratchDir dir;
    TPluginProjektDefinition def;
    LoadXml(def, kMinimalXml);
    try {
        // The fields are filled but Directory is empty, and this alone is enough for the refusal.
        def.SaveToDirectory(dir.path(), false);
        ADD_FAILURE();
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), "Error saving ProjektDefinition: Definition not even loaded");
    }
    def.Directory = dir.path();
    // Directory is set now, so the missing folder can no longer be the reason. What is refused
    // here is the request to save with layouts.
    EXPECT_THROW(def.SaveToDirectory(dir.path(), true), Exception);
    // Both attempts have to fail before anything is written.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
    try {
        def.FileName();
        ADD_FAILURE();
    } catch (const Exception &e) {
        // FileName is refused although Directory is set, so it is undefined for this class in
        // general and not just for an unloaded definition.
        EXPECT_EQ(e.Message(), "TPluginProjektDefinition.GetFileName: Undefined operation");
    }
    EXPECT_THROW(def.Save(), Exception);
}

}  // namespace tst_pluginprojektdefinition
