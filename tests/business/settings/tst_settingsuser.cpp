// The user settings file with the station edition's part: the dated upgrade
// steps, merge-saving, the value forms and the hashed secrets.

#include "tst_settingssupport.h"

#include "business/settings/uhaendler.h"
#include "business/settings/ukiosksystemsettings.h"
#include "business/settings/ukioskusersettings.h"
#include "business/settings/upasswordhash.h"
#include "system/uexception.h"

#include <QRegularExpression>
#include <gtest/gtest.h>
#include <pugixml.hpp>

namespace tst_settingsuser {

using namespace pelvaro;
using namespace pelvaro::test;

// The stored document with the random parts made stable: hashes and the
// program folder.
QString normalized(const QByteArray &stored, const QString &programDir)
{
    // Latin-1 turns every byte into exactly one character, so the comparison stays exact whatever
    // encoding the file declares.
    QString text = QString::fromLatin1(stored);
    // The salt makes each hash differ from run to run. The pattern runs up to the next tag, so the
    // whole value becomes HASH and a value left in plain text would still show up.
    text.replace(QRegularExpression(QStringLiteral("pbkdf2-sha256\\$[^<]+")), QStringLiteral("HASH"));
    text.replace(programDir, QStringLiteral("PROGRAMDIR"));
    return text;
}

QByteArray withVersion(QByteArray xml, const QByteArray &version)
{
    // Matches the date of the demo file; a document with another date comes back unchanged.
    xml.replace("<user version=\"20081210\">", "<user version=\"" + version + "\">");
    return xml;
}

QByteArray without(QByteArray xml, const QByteArray &from, const QByteArray &to)
{
    // Removes the text from the first occurrence of from through the end of the next to, both
    // included. If either is missing, the document comes back unchanged, so callers check the
    // outcome by what the load does.
    const qsizetype a = xml.indexOf(from);
    const qsizetype b = xml.indexOf(to, a);
    if (a >= 0 && b > a)
        xml.remove(a, b + to.size() - a);
    return xml;
}

class UserSettings : public ::testing::Test
{
protected:
    TestStation station;
};

TEST_F(UserSettings, OldestLayoutRunsEveryStepAndIsWrittenBackIndented)
{
    station.put(QStringLiteral("user"), TestData(QStringLiteral("settings/user-oldest.xml")));
    auto user = CreateSettings<TKioskUserSettings>();
    // Pins the number of steps: a new step has to be counted here, and what it changes belongs in
    // the expected file as well.
    ASSERT_EQ(TKioskUserSettings::UpgradeSteps().size(), 20);

    const QByteArray stored = station.stored(QStringLiteral("user"));
    const QString expected = QString::fromLatin1(TestData(QStringLiteral("settings/user-oldest-upgraded.xml")));
    // Compares the whole document, indentation included, after hashes and the program folder have
    // been replaced by fixed words.
    EXPECT_EQ(normalized(stored, station.programDir()), expected) << stored.constData();

    // Values the steps moved or added, read back from the upgraded file.
    EXPECT_EQ(user->Haendler().Name, QStringLiteral("Foto Müller"));
    EXPECT_EQ(user->Haendler().Id, 42);
    EXPECT_TRUE(user->UploadDirect);
    EXPECT_EQ(user->UploadLimit, 50);
    EXPECT_FALSE(user->UploadQueue);
    EXPECT_TRUE(user->Barcode.Position);
    EXPECT_EQ(user->Barcode.Prefix, QStringLiteral("2700"));
    EXPECT_EQ(user->Auftragsbestaetigung.Copies, 2);
    EXPECT_TRUE(user->Vouchers);
    // The working directory keeps its placeholder as text, while the archive directory below is
    // checked as a full path in the program folder.
    EXPECT_EQ(user->WorkingDirectory.Text(), QStringLiteral("%appdir%"));
    EXPECT_EQ(user->Archiv.Directory, station.programDir() + QStringLiteral("/archiv"));
    EXPECT_EQ(user->DirectoryExport.DirectorySelection, dsUserDefined);
    EXPECT_TRUE(user->GetInternetUserSettings().OnlineUpdateActive);
    // An online update that has never run has an invalid timestamp, not some early date.
    EXPECT_FALSE(user->GetInternetUserSettings().OnlineUpdateTimestamp.isValid());
    EXPECT_EQ(user->Internet().UploadVerification, 2);
}

TEST_F(UserSettings, PlainSecretsOfAnOlderFileAreStoredHashed)
{
    station.put(QStringLiteral("user"), TestData(QStringLiteral("settings/user-oldest.xml")));
    auto user = CreateSettings<TKioskUserSettings>();
    const QByteArray stored = station.stored(QStringLiteral("user"));
    // Neither the password nor the print code of the old file may remain readable in the rewritten
    // one.
    EXPECT_FALSE(stored.contains("geheim"));
    EXPECT_FALSE(stored.contains("<code>1234</code>"));
    EXPECT_TRUE(PasswordHash::IsHash(user->Password));
    EXPECT_TRUE(user->CheckPassword(QStringLiteral("geheim")));
    EXPECT_FALSE(user->CheckPassword(QStringLiteral("Geheim")));
    // While a password is set, an empty entry is refused; with no password set, as at the end of
    // this test, any entry passes.
    EXPECT_FALSE(user->CheckPassword(QString()));
    EXPECT_TRUE(user->DirektDruck.CheckCode(QStringLiteral("1234")));
    EXPECT_FALSE(user->DirektDruck.CheckCode(QStringLiteral("12345")));

    // Loading the hashed file again changes nothing: the hash is not re-salted.
    auto again = CreateSettings<TKioskUserSettings>();
    // Hashing the same password again would draw a new salt and give another text, so equal
    // strings show that a value already hashed is left alone.
    EXPECT_EQ(again->Password, user->Password);
    EXPECT_EQ(station.stored(QStringLiteral("user")), stored);

    // A new password set through the configuration is saved as a hash as well.
    again->SetPassword(QStringLiteral("neu"));
    again->Save();
    EXPECT_FALSE(station.stored(QStringLiteral("user")).contains("<password>neu</password>"));
    EXPECT_TRUE(CreateSettings<TKioskUserSettings>()->CheckPassword(QStringLiteral("neu")));

    // No password set: every entry passes, nothing is hashed.
    again->SetPassword(QString());
    again->Save();
    EXPECT_TRUE(CreateSettings<TKioskUserSettings>()->CheckPassword(QStringLiteral("anything")));
}

TEST_F(UserSettings, OnlyTheStepsNewerThanTheFileRun)
{
    const QByteArray demo = TestStation::demoSource(QStringLiteral("user"));
    ASSERT_FALSE(demo.isEmpty());
    // The newline after the closing tag is removed too, so that no blank line is left behind.
    const QByteArray noAdobe = without(demo, "  <adobergb>", "</adobergb>\n");

    // The file carries the date of an existing step. Steps run when they are newer than the file,
    // not when they are equally old: the later one adds adobergb again and the version moves on to
    // 20081210, while debuglog is not added a second time.
    station.put(QStringLiteral("user"), withVersion(noAdobe, "20071222"));
    auto user = CreateSettings<TKioskUserSettings>();
    const QByteArray stored = station.stored(QStringLiteral("user"));
    EXPECT_TRUE(stored.contains("<user version=\"20081210\">")) << stored.constData();
    EXPECT_EQ(stored.count("<adobergb>"), 1);
    EXPECT_EQ(stored.count("<debuglog>"), 1) << "the step of 20071222 did not run again";

    // A current file without the element fails at reading the values.
    station.put(QStringLiteral("user"), noAdobe);
    try {
        CreateSettings<TKioskUserSettings>();
        FAIL();
    } catch (const ApplicationException &e) {
        EXPECT_EQ(e.InnerMessages()[0].message, QStringLiteral("error in TKioskUserSettings.Load@3"));
    }
    // A current file is not written at all.
    const QString archive = station.put(QStringLiteral("user"), demo);
    // Time and bytes are taken before the load. Equal bytes alone could also come from rewriting
    // the same content, and the time alone might be too coarse to show a quick write.
    const QDateTime before = QFileInfo(archive).lastModified();
    const QByteArray bytes = [&] { QFile f(archive); f.open(QIODevice::ReadOnly); return f.readAll(); }();
    CreateSettings<TKioskUserSettings>();
    QFile f(archive);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), bytes);
    EXPECT_EQ(QFileInfo(archive).lastModified(), before);
}

TEST_F(UserSettings, SavingKeepsForeignElementsAndComments)
{
    QByteArray demo = TestStation::demoSource(QStringLiteral("user"));
    // Adds a comment and an element unknown to the settings right behind a value that the test
    // changes, so a save that rebuilt the document from the known values would lose them.
    demo.replace("  <touchscreen>True</touchscreen>\n",
                 "  <touchscreen>True</touchscreen>\n  <!-- set by the lab -->\n"
                 "  <labextension mode=\"x\">\n    <value>17</value>\n  </labextension>\n");
    station.put(QStringLiteral("user"), demo);
    auto user = CreateSettings<TKioskUserSettings>();
    user->TouchScreen = false;
    user->Haendler().Name = QStringLiteral("Foto Süd");
    user->Save();

    const QByteArray stored = station.stored(QStringLiteral("user"));
    // One block holds the changed value, the comment and the foreign element, which also checks
    // their order and indentation.
    EXPECT_TRUE(stored.contains("  <touchscreen>False</touchscreen>\n  <!-- set by the lab -->\n"
                                "  <labextension mode=\"x\">\n    <value>17</value>\n  </labextension>\n"))
        << stored.constData();
    // The ü must be the single byte FC; UTF-8 would write two bytes. The literal is split in two
    // because the d that follows is a hex digit and would be taken into the escape.
    EXPECT_TRUE(stored.contains("<name>Foto S\xFC" "d</name>")) << "written in the file's own encoding";
    EXPECT_TRUE(stored.contains("<mediasize>734003200</mediasize>"));
    auto again = CreateSettings<TKioskUserSettings>();
    EXPECT_FALSE(again->TouchScreen);
    EXPECT_EQ(again->Haendler().Name, QStringLiteral("Foto Süd"));
}

TEST_F(UserSettings, ValueFormsReadAndWriteBack)
{
    station.put(QStringLiteral("user"), TestData(QStringLiteral("settings/user-oldest.xml")));
    auto user = CreateSettings<TKioskUserSettings>();
    // "Internet" is not "internet": disc.
    EXPECT_EQ(user->Transportmedia, TUserSettings::tmDisc);
    EXPECT_TRUE(user->Internet().HttpProxyActive);
    EXPECT_EQ(user->Internet().HttpProxy.Port, 0);
    EXPECT_TRUE(user->Internet().HttpProxy.BasicAuthentication);
    EXPECT_EQ(user->Internet().FtpProxy.Type, 2);
    EXPECT_EQ(user->Internet().Protocol, ipFtp);
    // GetPrinterName changes the name passed in when a printer is set for the format and otherwise
    // leaves it alone. That is why the caller fills in a default first: 10 x 15 gives Drucker B,
    // 13 x 18 keeps default.
    QString printer = QStringLiteral("default");
    user->DirektDruck.GetPrinterName(10, 15, printer);
    EXPECT_EQ(printer, QStringLiteral("Drucker B"));
    printer = QStringLiteral("default");
    user->DirektDruck.GetPrinterName(13, 18, printer);
    EXPECT_EQ(printer, QStringLiteral("default"));
    EXPECT_TRUE(user->HasDriveConfig(u'e'));
    EXPECT_FALSE(user->HasDriveConfig(u'F'));

    // A drive whose type the system does not know ends up with an empty type.
    station.put(QStringLiteral("system"), TestStation::demoSource(QStringLiteral("system")));
    auto system = CreateSettings<TKioskSystemSettings>();
    // The user file holds just the type id of a drive; the caption and the other details come from
    // the system settings' list. This call joins the two, so the system settings must be loaded
    // first.
    user->UpdateDriveTypes(*system);
    EXPECT_EQ(user->Drives[0].DriveType.Caption, QStringLiteral("Speicherkarte"));
    EXPECT_EQ(user->Drives[1].DriveType.Type, QString());

    user->Save();
    const QByteArray stored = station.stored(QStringLiteral("user"));
    // The written forms differ from those read in places: an active proxy is written as -1, a
    // missing timestamp as 30.12.1899, a format with a capital X, and a drive type that was not
    // matched as an empty attribute.
    for (const char *text : {"<transportmedia>cdrom</transportmedia>", "<httpproxy active=\"-1\">",
                             "<port>0</port>", "<timestamp>30.12.1899</timestamp>", "<format>A4</format>",
                             "<drive name=\"X:\\\" type=\"\"", "<printer format=\"10X15\">Drucker B</printer>"})
        EXPECT_TRUE(stored.contains(text)) << text << "\n" << stored.constData();
    auto again = CreateSettings<TKioskUserSettings>();
    // Closes the circle: the date 30.12.1899 written for a missing timestamp is read as invalid
    // again, not as a real date.
    EXPECT_FALSE(again->GetInternetUserSettings().OnlineUpdateTimestamp.isValid());
}

TEST_F(UserSettings, EnumerationsAndFormats)
{
    struct Case { QByteArray from, to; bool loads; };
    // Each case changes one value of the demo file and says whether the load must accept it. The
    // refused limit ends in two letters O instead of zeros. The refused id is 2 to the power of 32
    // plus 42, which would become the valid 42 if it were cut to 32 bits.
    const Case cases[] = {
        {"<format>A4</format>", "<format>bon8</format>", true},
        {"<directorySelection>userdefined</directorySelection>", "<directorySelection>AUTOMATIC</directorySelection>", true},
        {"<directorySelection>userdefined</directorySelection>", "<directorySelection>elsewhere</directorySelection>", false},
        {"<touchscreen>True</touchscreen>", "<touchscreen></touchscreen>", false},
        {"<limit>51200</limit>", "<limit>512OO</limit>", false},
        {"<timestamp></timestamp>", "<timestamp>14.12.2026 07:30:00</timestamp>", true},
        {"<timestamp></timestamp>", "<timestamp>yesterday</timestamp>", false},
        {"<timestamp></timestamp>", "<timestamp>14.12.2026 rubbish</timestamp>", false},
        {"<id>42</id>", "<id>4294967338</id>", false},
    };
    const QByteArray demo = TestStation::demoSource(QStringLiteral("user"));
    for (const Case &c : cases) {
        QByteArray xml = demo;
        ASSERT_TRUE(xml.contains(c.from)) << c.from.constData();
        xml.replace(c.from, c.to);
        station.put(QStringLiteral("user"), xml);
        if (!c.loads) {
            EXPECT_THROW(CreateSettings<TKioskUserSettings>(), ApplicationException) << c.to.constData();
            continue;
        }
        auto user = CreateSettings<TKioskUserSettings>();
        // Saving shows the form in which an accepted value goes back into the file.
        user->Save();
        const QByteArray stored = station.stored(QStringLiteral("user"));
        if (c.to.contains("bon8")) {
            // The format bon8 loads without an error but does not survive: A4 is written in its
            // place.
            EXPECT_TRUE(stored.contains("<format>A4</format>"));
        }
        if (c.to.contains("AUTOMATIC")) {
            // Unlike the transport medium, the directory selection is read ignoring case, and an
            // unknown word fails the load.
            EXPECT_EQ(user->DirectoryExport.DirectorySelection, dsAutomatic);
        }
        if (c.to.contains("07:30")) {
            EXPECT_TRUE(stored.contains("<timestamp>14.12.2026 07:30:00</timestamp>")) << stored.constData();
        }
    }
}

TEST_F(UserSettings, ReloadReplacesTheListsAndKeepsTheMatchedDriveTypes)
{
    station.put(QStringLiteral("system"), TestStation::demoSource(QStringLiteral("system")));
    auto system = CreateSettings<TKioskSystemSettings>();
    QByteArray demo = TestStation::demoSource(QStringLiteral("user"));
    // Adds a fourth drive of the type bluetooth, whose system entry has CleanOnAuftragNew set, so
    // the test can see whether that flag outlives a reload.
    demo.replace("<drive name=\"G:\\\" type=\"cdrom\"/>",
                 "<drive name=\"G:\\\" type=\"cdrom\"/>\n    <drive name=\"/srv/bt\" type=\"bluetooth\"/>");
    demo.replace("  <plugins>\n",
                 "  <plugins>\n    <plugin id=\"kalender\"><workingdirectory>%appdir%</workingdirectory></plugin>\n");
    station.put(QStringLiteral("user"), demo);
    auto user = CreateSettings<TKioskUserSettings>();
    user->UpdateDriveTypes(*system);
    ASSERT_EQ(user->Drives.size(), 4u);
    ASSERT_TRUE(user->Drives[3].DriveType.CleanOnAuftragNew);
    const std::size_t printers = user->DirektDruck.Printers.size();

    // A plug-in saved the file meanwhile; the station reads it again.
    user->Reload();
    ASSERT_EQ(user->Drives.size(), 4u);
    EXPECT_EQ(user->Drives[0].DriveType.Caption, QStringLiteral("Speicherkarte"));
    EXPECT_TRUE(user->Drives[3].DriveType.CleanOnAuftragNew) << "the receiving folder is still emptied per order";
    EXPECT_EQ(user->DirektDruck.Printers.size(), printers);
    EXPECT_EQ(user->Plugins.Count(), 1);
}

TEST_F(UserSettings, PluginEntriesAndExplorer)
{
    QByteArray demo = TestStation::demoSource(QStringLiteral("user"));
    // The inserted text covers the odd forms in one go: a comment, a foreign element between the
    // plug-ins, a Plugin element with a capital letter, an option given twice and one without a
    // value.
    demo.replace("  <plugins>\n",
                 "  <plugins>\n    <!-- two plug-ins -->\n"
                 "    <plugin id=\"kalender\"><workingdirectory>%homedir%/kalender</workingdirectory>"
                 "<lastprojectnumber>7</lastprojectnumber>"
                 "<updatedProjectTemplateDefinition>01.02.2008 10:11:12</updatedProjectTemplateDefinition>"
                 "<options><option name=\"a\">1</option><option name=\"b\"></option>"
                 "<option name=\"a\">2</option></options></plugin>\n"
                 "    <foo>ignored</foo>\n"
                 "    <Plugin id=\"fotobuch\"><workingdirectory>%appdir%</workingdirectory></Plugin>\n");
    demo.replace("<display>thumbsMedium</display>", "<display>details</display>");
    station.put(QStringLiteral("user"), demo);
    auto user = CreateSettings<TKioskUserSettings>();
    ASSERT_EQ(user->Plugins.Count(), 2);
    const auto *kalender = user->Plugins.GetPluginSetting(QStringLiteral("KALENDER"));
    EXPECT_EQ(kalender->LastProjectNumber, 7);
    // The later value of a repeated option wins and an option without a value is dropped, so a=1,
    // b= and a=2 leave just a=2.
    EXPECT_EQ(kalender->Options, QStringList{QStringLiteral("a=2")});
    EXPECT_EQ(kalender->UpdatedProjectTemplateDefinition, QDateTime(QDate(2008, 2, 1), QTime(10, 11, 12)));
    EXPECT_FALSE(user->Plugins.Entry(1)->UpdatedProjectTemplateDefinition.isValid());
    EXPECT_EQ(user->Plugins.Explorer.Display, 3);
    EXPECT_FALSE(user->Plugins.IsModified());
    try {
        // A lookup by id throws when there is no entry and does not return null, so callers need
        // not test the pointer.
        user->Plugins.GetPluginSetting(QStringLiteral("karvel"));
        FAIL();
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("TPluginsUserSettings.GetPluginSetting: Pluginsetting for id karvel not found"));
    }
    // The entry is changed directly, without setting the flag. IsModified must notice it all the
    // same, by comparing the entries with their state at the last load or save.
    user->Plugins.Entry(1)->LastProjectNumber = 3;
    EXPECT_TRUE(user->Plugins.IsModified());
    user->Save();
    EXPECT_FALSE(user->Plugins.IsModified());
    // the flag alone counts as a change until the next save
    user->Plugins.Modified = true;
    EXPECT_TRUE(user->Plugins.IsModified());
    user->Save();
    EXPECT_FALSE(user->Plugins.IsModified());
    EXPECT_FALSE(user->Plugins.Modified);
    // one entry more is a change
    user->Plugins.Add(std::make_unique<TPluginConcreteUserSettings>());
    EXPECT_TRUE(user->Plugins.IsModified());
    // Takes the present entries as the new starting point without writing the file. The entry just
    // added is therefore missing from the stored document examined below.
    user->Plugins.ResetModified();
    EXPECT_FALSE(user->Plugins.IsModified());

    pugi::xml_document doc;
    TSettings::ParseDocument(doc, station.stored(QStringLiteral("user")));
    const pugi::xml_node plugins = doc.document_element().child("plugins");
    QStringList names;
    for (pugi::xml_node c = plugins.first_child(); c; c = c.next_sibling())
        names << QString::fromUtf8(c.name());
    // Inside plugins the children are written anew: foo is gone and Plugin has become plugin. This
    // differs from the top level, where foreign elements are kept.
    EXPECT_EQ(names, (QStringList{"plugin", "plugin", "advancedMode", "explorer"}));
    const pugi::xml_node second = plugins.first_child().next_sibling();
    // An invalid date leaves the element out altogether, unlike the online update's timestamp,
    // which is written as a fixed date.
    EXPECT_FALSE(second.child("updatedProjectTemplateDefinition"));
    EXPECT_STREQ(second.child("lastprojectnumber").text().get(), "3");
    EXPECT_STREQ(plugins.child("explorer").child("thumbs").text().get(), "medium");
    EXPECT_STREQ(plugins.child("explorer").child("display").text().get(), "details");
    EXPECT_STREQ(plugins.first_child().child("options").first_child().attribute("name").value(), "a");
}

TEST_F(UserSettings, ExplorerWithoutDisplay)
{
    struct Case { QByteArray replacement; int display; };
    // Without a display element the older thumbsize decides, and large gives 2; with neither of
    // them the display is 1.
    const Case cases[] = {
        {"<thumbsize>large</thumbsize>", 2},
        {"", 1},
    };
    for (const Case &c : cases) {
        QByteArray demo = TestStation::demoSource(QStringLiteral("user"));
        demo.replace("<display>thumbsMedium</display>", c.replacement);
        // The thumbs element is removed as well, so that it cannot supply the size in place of the
        // elements under test.
        demo.replace("<thumbs>medium</thumbs>", "");
        station.put(QStringLiteral("user"), demo);
        EXPECT_EQ(CreateSettings<TKioskUserSettings>()->Plugins.Explorer.Display, c.display) << c.replacement.constData();
    }
}

}  // namespace tst_settingsuser
