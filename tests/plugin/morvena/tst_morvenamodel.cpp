// The data-disc plug-in's model: surfaces, the description file with its
// formats, the order counter with the legacy file, the plug-in's entry in the
// dealer's settings, and the names the order's files get.

#include "morvenastation.h"

#include "business/settings/upluginsusersettings.h"
#include "business/settings/uusersettings.h"
#include "plugin/morvena/umorvenaapplicationsettings.h"
#include "plugin/morvena/umorvenapluginsettings.h"
#include "plugin/morvena/umorvenoberflaeche.h"
#include "plugin/morvena/uplugin.h"
#include "system/uexception.h"

#include <QFile>
#include <gtest/gtest.h>

namespace pelvaro::test {
namespace {

// Looks each surface up by text and by value and compares the pointers, so equality means the very
// same object and not just equal contents. Other code may therefore compare surfaces by address,
// as the settings test below does.
TEST(MorvenaSurface, TextsValuesAndCaptions)
{
    struct Case
    {
        const char *text;
        int value;
        const char *caption;
    };
    // The spellings differ in case from the captions on purpose: "SeidenMatt" must still find
    // value 2, whose caption is "Seidenmatt". Empty text is valid too and gives the surface with
    // value -1 and an empty caption.
    const Case cases[] = {{"", -1, ""}, {"MATT", 0, "Matt"}, {"glanz", 1, "Glanz"}, {"SeidenMatt", 2, "Seidenmatt"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const TMorvenOberflaeche *surface = TMorvenOberflaeche::FromText(QString::fromUtf8(c.text));
        EXPECT_EQ(surface, TMorvenOberflaeche::FromValue(c.value)); // one shared instance each
        EXPECT_EQ(surface->GetValue(), c.value);
        EXPECT_EQ(surface->GetCaption(), QString::fromUtf8(c.caption));
    }
    try {
        // 3 is the first value past the known surfaces. If nothing is thrown, FAIL() records the
        // failure and returns from the test, so the catch below sees only the lookup's own
        // exception.
        TMorvenOberflaeche::FromValue(3);
        FAIL();
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("3 is no valid value for the TOberflaeche enum"));
    }
    try {
        TMorvenOberflaeche::FromText(QStringLiteral("Hochglanz"));
        FAIL();
    } catch (const Exception &e) {
        // The message carries the text in lower case, "hochglanz" for "Hochglanz", and ends in
        // "Enum" where the one for values has "enum". Both are compared exactly, so a change to
        // either wording shows up here.
        EXPECT_EQ(e.Message(), QStringLiteral("hochglanz is no valid value for the TOberflaeche Enum"));
    }
}

TEST(MorvenaSettings, ReadsHeaderArticleAndFormatsInFileOrder)
{
    MorvenaStation station;
    station.createMorvenaRoot();
    const TMorvenaPluginSettings &settings = TMorvenaApplicationSettings::Instance().PluginSettings();
    EXPECT_EQ(settings.Id, QStringLiteral("morvena"));
    EXPECT_EQ(settings.ArtikelNr, QStringLiteral("330"));
    // An assertion that stops the test, because the indexes below need all four entries.
    ASSERT_EQ(settings.Formats().size(), 4u);
    EXPECT_EQ(settings.Formats()[1]->Name, QStringLiteral("10x15"));
    EXPECT_EQ(settings.Formats()[1]->Number, 13);
    // The description says "Glanz", which resolves to value 1; 13x18 names no surface and must get
    // Keine() instead of an error.
    EXPECT_EQ(settings.Formats()[1]->DefaultOberflaeche, TMorvenOberflaeche::FromValue(1));
    EXPECT_EQ(settings.Formats()[2]->DefaultOberflaeche, TMorvenOberflaeche::Keine());
    EXPECT_TRUE(settings.Formats()[3]->ArtikelNr.isEmpty());
    // Comparing addresses shows that FindFormat returns the list's own entry, not a copy, and that
    // "10X15" matches "10x15" regardless of case.
    EXPECT_EQ(&settings.FindFormat(QStringLiteral("10X15")), settings.Formats()[1].get());
    try {
        settings.FindFormat(QStringLiteral("50x75"));
        FAIL();
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Format 50x75 not found in list"));
    }
}

// A description that fails to load must throw out of createMorvenaRoot() and leave no instance
// behind; otherwise later code would find a half-read root through HasInstance().
TEST(MorvenaSettings, ADamagedDescriptionLeavesNoRoot)
{
    const char *const broken[] = {
        "<plugin><id>morvena</id><name>M</name><formats/></plugin>",                         // no header article
        "<plugin><id>morvena</id><name>M</name><artikelnr>330</artikelnr></plugin>",         // no formats
        "<plugin><id>morvena</id><name>M</name><artikelnr>330</artikelnr><formats>"
        "<format number=\"9\"/></formats></plugin>",                                          // format without name
        "<plugin><id>morvena</id><name>M</name><artikelnr>330</artikelnr><formats>"
        "<format name=\"9x13\" number=\"neun\"/></formats></plugin>",                         // number no integer
        "<plugin><id>morvena</id><name>M</name><artikelnr>330</artikelnr><formats>"
        "<format name=\"9x13\" number=\"9\"><defaultoberflaeche>satin</defaultoberflaeche></format>"
        "</formats></plugin>",                                                                // unknown surface
    };
    for (const char *xml : broken) {
        SCOPED_TRACE(xml);
        // The braces are needed: with round brackets this line would declare a function taking a
        // parameter named xml instead of building a station.
        MorvenaStation station{QByteArray(xml)};
        EXPECT_ANY_THROW(station.createMorvenaRoot());
        EXPECT_FALSE(TApplicationSettings::HasInstance());
    }
}

TEST(MorvenaSettings, FirstUseCreatesTheEntryBelowTheWorkingDirectoryAndSavesIt)
{
    MorvenaStation station;
    station.createMorvenaRoot();
    TMorvenaApplicationSettings &root = TMorvenaApplicationSettings::Instance();
    // Read before GetPluginUserSettings(), the call that creates the entry, so that the expected
    // path comes from the general setting alone.
    const QString work = root.GetUserSettings().WorkingDirectory.Text();
    TPluginConcreteUserSettings *entry = root.GetPluginUserSettings();
    ASSERT_NE(entry, nullptr);
    QString expected = work;
    // The separator is added only where it is missing, so a working directory of "/w" or "/w/"
    // leads to "/w/plugins/morvena" either way.
    if (!expected.endsWith(u'/'))
        expected += u'/';
    EXPECT_EQ(entry->WorkingDirectory.Text(), expected + QStringLiteral("plugins/morvena"));
    // Saved at once: a fresh read of the file holds it.
    root.GetUserSettings().Reload();
    // Looked up anew after the reload rather than through the earlier pointer, which came from the
    // state before it.
    EXPECT_NE(root.GetUserSettings().Plugins.FindPluginSetting(QStringLiteral("morvena")), nullptr);
}

// The legacy file holds the last number used, so the first order gets that number plus one; from
// then on the stored counter alone decides.
TEST(MorvenaOrderNumber, LegacyFileThenStoredCounter)
{
    struct Case
    {
        const char *legacy; // nullptr: no file
        int first;
    };
    // No file and a file with 0 both start at 1, and the "\r\n" after 41 must not disturb the
    // conversion.
    const Case cases[] = {{nullptr, 1}, {"41\r\n", 42}, {"0\n", 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.legacy ? c.legacy : "(none)");
        MorvenaStation station;
        if (c.legacy)
            station.scratch().write(QStringLiteral("station/plugins/morvena/morvena.dat"), c.legacy);
        station.createMorvenaRoot();
        TMorvenaApplicationSettings &root = TMorvenaApplicationSettings::Instance();
        EXPECT_EQ(root.NextOrderNumber(), c.first);
        // Once stored, the file is not read again, and never written.
        if (c.legacy)
            station.scratch().write(QStringLiteral("station/plugins/morvena/morvena.dat"), "7\n");
        // With 41 in the file the first call gives 42. The file then says 7, yet this call must
        // give 43; reading the file again would give 8.
        EXPECT_EQ(root.NextOrderNumber(), c.first + 1);
        // The setting holds the number last handed out, not the next one to use.
        EXPECT_EQ(root.GetPluginUserSettings()->LastProjectNumber, c.first + 1);
    }
    // A new station, as those in the loop have a stored counter and would no longer read the file.
    // Text that is no number must raise an error instead of quietly starting at 1.
    MorvenaStation station;
    station.scratch().write(QStringLiteral("station/plugins/morvena/morvena.dat"), "einundvierzig\n");
    station.createMorvenaRoot();
    EXPECT_THROW(TMorvenaApplicationSettings::Instance().NextOrderNumber(), EConvertError);
}

TEST(MorvenaNames, ExportNamesOfTheOrderFiles)
{
    struct Case
    {
        int order, line, format, surface, count;
        const char *source;
        const char *name;
    };
    // Order and line are padded to three digits, format and count to two, and the surface not at
    // all. These are minimum widths: 9 becomes 09, while 1000 and 12345 keep all their digits. A
    // surface of -1 goes into the name as it is, and the source name keeps its case and its
    // hyphens.
    const Case cases[] = {
        {7, 1, 13, 0, 2, "IMG_0001.JPG", "ZLT_007_001_13_0_02_IMG_0001.JPG"},
        {1000, 12, 9, -1, 12345, "my-photo-1.jpg", "ZLT_1000_012_09_-1_12345_my-photo-1.jpg"},
        {1, 1, 20, 2, 3, "a.tif", "ZLT_001_001_20_2_03_a.tif"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TPlugin::PositionFileName(c.order, c.line, c.format, c.surface, c.count, QString::fromUtf8(c.source)),
                  QString::fromUtf8(c.name));
    EXPECT_EQ(TPlugin::HeaderImageName(7, QStringLiteral("Urlaub")), QStringLiteral("ZLT_007_000_Urlaub.jpg"));
    EXPECT_EQ(TPlugin::HeaderImageName(1000, QStringLiteral("X")), QStringLiteral("ZLT_1000_000_X.jpg"));
    // What a file name here or at the lab cannot hold becomes "_"; letters stay.
    EXPECT_EQ(TPlugin::HeaderImageName(1, QStringLiteral("Urlaub 24/25")), QStringLiteral("ZLT_001_000_Urlaub 24_25.jpg"));
    // Each forbidden character, the tab included, turns into one "_", so the length stays the
    // same; the umlaut is kept.
    EXPECT_EQ(TPlugin::FileNamePart(QStringLiteral("a:b?c*d<e>f|g\"h\\i\tj\u00e4")), QStringLiteral("a_b_c_d_e_f_g_h_i_j\u00e4"));
    // Only the import counter goes: the first "-" and what precedes it.
    EXPECT_EQ(TPlugin::StripImportPrefix(QStringLiteral("5-my-photo-1.jpg")), QStringLiteral("my-photo-1.jpg"));
    // Without a "-" there is no counter to remove, and the name comes back whole.
    EXPECT_EQ(TPlugin::StripImportPrefix(QStringLiteral("IMG.jpg")), QStringLiteral("IMG.jpg"));
}

} // namespace
} // namespace pelvaro::test
