// The lab's system and version settings: what the files hold and the lookups
// the station makes on them.

#include "tst_settingssupport.h"

#include "business/settings/uhaendler.h"
#include "business/settings/ukiosksystemsettings.h"
#include "business/settings/ukioskversionsettings.h"
#include "system/uexception.h"

#include <gtest/gtest.h>

namespace tst_settingssystem {

using namespace pelvaro;
using namespace pelvaro::test;

// Each test gets a fresh station, so archives packed by one test are gone for the next.
class SystemSettings : public ::testing::Test
{
protected:
    TestStation station;

    // Packs the demo system file into the home directory and loads it through CreateSettings. When
    // from is given, each occurrence of it is replaced by to first; an empty to thus removes an
    // element. A from that the demo file lacks fails the expectation, so a case cannot pass merely
    // because its change never took place.
    std::unique_ptr<TKioskSystemSettings> load(const QByteArray &from = {}, const QByteArray &to = {})
    {
        QByteArray xml = TestStation::demoSource(QStringLiteral("system"));
        if (!from.isEmpty()) {
            EXPECT_TRUE(xml.contains(from)) << from.constData();
            xml.replace(from, to);
        }
        station.put(QStringLiteral("system"), xml);
        return CreateSettings<TKioskSystemSettings>();
    }
};

// The inner messages run from the outer context to the cause: the first names the load step, the
// last says what went wrong. Without inner messages the exception's own message is the cause.
QString innermost(const ApplicationException &e)
{
    return e.InnerMessages().empty() ? e.Message() : e.InnerMessages().back().message;
}

TEST_F(SystemSettings, DemoFileReadsCompletely)
{
    auto s = load();
    EXPECT_EQ(s->Version, QStringLiteral("1.0.0.0"));
    EXPECT_EQ(s->Dpi, 300);
    EXPECT_EQ(s->WarnSize, 80.0);
    EXPECT_EQ(s->MinSize, 50.0);
    EXPECT_EQ(s->HttpTimeout, 10000);
    EXPECT_EQ(s->Urls().Bon, QStringLiteral("http://127.0.0.1:18080/lab/bon.php"));
    ASSERT_EQ(s->Servers.size(), 2u);
    EXPECT_EQ(s->GetFirstServer().User, QStringLiteral("kiosk"));
    EXPECT_EQ(s->FindServer(2)->User, QStringLiteral("kiosk2"));
    EXPECT_EQ(s->FindServer(2)->Host, QStringLiteral("127.0.0.1:18080"));
    EXPECT_EQ(s->FindServer(2)->FtpPort, 18021);
    EXPECT_EQ(s->SupportTopics.size(), 3u);
    EXPECT_EQ(s->SupportTopics[2].GroupTitle, QStringLiteral("Station"));
    EXPECT_EQ(s->TransferSizes.first(), QStringLiteral("1200x1800.jpg=650"));
    // Plug-in ids compare ignoring case, unlike the drive type ids below. An unknown id gives an
    // empty string, while a known id with the second argument 3 throws.
    EXPECT_EQ(s->GetPluginVersion(QStringLiteral("KALENDER"), 1), QStringLiteral("1.0.0.0"));
    EXPECT_EQ(s->GetPluginVersion(QStringLiteral("karvel"), 0), QStringLiteral("1.0.0.0"));
    EXPECT_EQ(s->GetPluginVersion(QStringLiteral("unbekannt"), 7), QString());
    EXPECT_THROW(s->GetPluginVersion(QStringLiteral("kalender"), 3), Exception);
    EXPECT_EQ(s->DriveTypes.size(), 4u);
    EXPECT_TRUE(s->FindDriveTypeByType(QStringLiteral("bluetooth")).CleanOnAuftragNew);
    EXPECT_EQ(s->FindDriveTypeByType(QStringLiteral("USB")).Caption, QString()) << "type ids compare exactly";
    EXPECT_EQ(s->FindDriveTypeByCaption(QStringLiteral("USB-Stick")).Type, QStringLiteral("usb"));
    try {
        s->Save();
        // Reached when Save returns normally: the system settings are read-only, and Save has to
        // throw.
        FAIL();
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("TSystemSettings.Save: Unsupported Method"));
    }
}

TEST_F(SystemSettings, ReadingAgainReplacesTheLists)
{
    auto s = load();
    // Collects the size of every list that Load fills, so one comparison covers them all. A Load
    // that appended instead of replacing would turn the 2 servers into 4.
    const auto counts = [](const TKioskSystemSettings &x) {
        return QList<qsizetype>{x.Files.size(), qsizetype(x.Servers.size()), x.QualityFactors.size(),
                                qsizetype(x.ImageQualities.size()), qsizetype(x.SupportTopics.size()),
                                x.TransferSizes.size(), qsizetype(x.PluginVersions.size()),
                                qsizetype(x.DriveTypes.size())};
    };
    const QList<qsizetype> first = counts(*s);
    // An empty list would hide the error looked for, since nothing added to nothing is still 0.
    EXPECT_FALSE(first.contains(0)) << "the demo file fills every list";
    s->Load();
    EXPECT_EQ(counts(*s), first);

    station.put(QStringLiteral("version"), TestStation::demoSource(QStringLiteral("version")));
    auto v = CreateSettings<TKioskVersionSettings>();
    // CreateSettings has already read the file once, so this is the second read; appending would
    // give AT, DE, AT, DE.
    v->Load();
    EXPECT_EQ(v->Countries, (QStringList{"AT", "DE"}));
}

TEST_F(SystemSettings, FileTypesAndQualityFactors)
{
    // The list entry is in upper case here and photo.jpg must still match, so case is ignored on
    // both sides.
    auto s = load("<file>jpg</file>", "<file>JPG</file>");
    struct Case { const char *file; bool supported; int quality; };
    // The extension belongs to the last path component: dir.jpg/file has none and is not
    // supported. Names without an extension or with an unsupported one still get a quality factor,
    // 90, and are not an error.
    const Case cases[] = {
        {"photo.jpg", true, 90}, {"a.JPEG", true, 90}, {"scan.tif", true, 100},
        {"noextension", false, 90}, {"x.gif", false, 90}, {"dir.jpg/file", false, 90},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(s->IsSupportedFile(QString::fromUtf8(c.file)), c.supported) << c.file;
        EXPECT_EQ(s->GetQualityFactor(QString::fromUtf8(c.file)), c.quality) << c.file;
    }
    // A name ending in JPEG takes its factor from the jpg element, whose own name may be in either
    // case: the changed 85 comes back, not the demo file's 90.
    auto t = load("<jpg>90</jpg>", "<JPG>85</JPG>");
    EXPECT_EQ(t->GetQualityFactor(QStringLiteral("a.JPEG")), 85);
    // With the jpg element gone the factor falls back to 90. That equals the demo value, which is
    // why the check above uses 85 to show that the element is read.
    auto u = load("<jpg>90</jpg>", "");
    EXPECT_EQ(u->GetQualityFactor(QStringLiteral("a.JPEG")), 90);
}

TEST_F(SystemSettings, ImageQualityLevels)
{
    TSystemSettings s; // not loaded: only CreateSettings reads the file
    // A level fits when the longer side reaches its first number and the shorter side its second,
    // whichever way the picture is turned. 2500 x 1800 misses 3000 x 2000 but reaches 1500 x 1000,
    // so it is low; exactly 3000 x 2000 is already high. 900 x 1600 has a long enough side, but
    // 900 is below 1000, so no level fits and the result is null.
    s.ImageQualities = {{1500, 1000, QStringLiteral("low"), {}}, {3000, 2000, QStringLiteral("high"), {}}};
    EXPECT_EQ(s.FindImageQuality(2500, 1800)->Title, QStringLiteral("low"));
    EXPECT_EQ(s.FindImageQuality(1800, 2500)->Title, QStringLiteral("low"));
    EXPECT_EQ(s.FindImageQuality(3000, 2000)->Title, QStringLiteral("high"));
    EXPECT_EQ(s.FindImageQuality(900, 1600), nullptr);
}

TEST_F(SystemSettings, ServerStrings)
{
    // Gives the second server the id of the first and drops its port, so one load shows both the
    // default port and which of two equal ids wins.
    auto s = load("<server id=\"2\" ftpport=\"18021\">kiosk2", "<server id=\"1\">kiosk2");
    EXPECT_EQ(s->FindServer(1)->FtpPort, 21) << "without ftpport";
    EXPECT_EQ(s->FindServer(1)->User, QStringLiteral("kiosk2")) << "the last server of an id";
    EXPECT_EQ(s->FindServer(3), nullptr);

    struct Case { const char *text, *user, *password, *host; };
    // The text is cut at the first colon and then at the first @ after it; later ones stay in the
    // part they fall into. So u:p:x@h@i gives the user u, the password p:x and the host h@i, and
    // in u:p@h:21 the port stays with the host. Without a colon the part before the @ is the
    // password, not the user; without an @ what follows the colon is the host.
    const Case cases[] = {
        {"u:p@h", "u", "p", "h"},
        {"host.only", "", "", "host.only"},
        {"pw@host", "", "pw", "host"},
        {"user:rest", "user", "", "rest"},
        {"u:p@h:21", "u", "p", "h:21"},
        {"u:p:x@h@i", "u", "p:x", "h@i"},
    };
    for (const Case &c : cases) {
        TSystemSettingsServer server;
        server.ParseServerString(QString::fromUtf8(c.text));
        EXPECT_EQ(server.User, QString::fromUtf8(c.user)) << c.text;
        EXPECT_EQ(server.Password, QString::fromUtf8(c.password)) << c.text;
        EXPECT_EQ(server.Host, QString::fromUtf8(c.host)) << c.text;
    }
}

TEST_F(SystemSettings, DefaultsAndFailures)
{
    struct Case { QByteArray from, to; QString error; };
    // Each case breaks the demo file in one place and names the cause expected at the end of the
    // inner messages: a missing element, a missing child, an unknown enumeration value, a bad
    // integer, a wrong parent element and a bad boolean.
    const Case cases[] = {
        {"<dpi>300</dpi>", "", "Element dpi not found in system"},
        {"<articles>http://127.0.0.1:18080/lab/articles.php</articles>", "", "Child articles not found"},
        {"<resizemethod>imagemagick</resizemethod>", "<resizemethod>lanczos</resizemethod>", "Invalid ResizeMethod lanczos"},
        {"<quality title=\"gut\" width=\"1200\"", "<quality title=\"gut\" width=\"wide\"", "'wide' is not a valid integer value"},
        {"<group title=\"Station\">", "<topics title=\"Station\">",
         "TKioskSystemSettings.Load: topic parent is supposed to be group and is topics"},
        {"cleanOnAuftragNew=\"True\"", "cleanOnAuftragNew=\"maybe\"", "'maybe' is not a valid boolean value"},
    };
    for (const Case &c : cases) {
        QByteArray xml = TestStation::demoSource(QStringLiteral("system"));
        ASSERT_TRUE(xml.contains(c.from)) << c.from.constData();
        xml.replace(c.from, c.to);
        // The closing tag has to follow the renamed opening tag, or the document would fail as
        // malformed XML before the check of the topic's parent is reached.
        if (c.to.startsWith("<topics"))
            xml.replace("</group>\n  </support>", "</topics>\n  </support>");
        station.put(QStringLiteral("system"), xml);
        try {
            CreateSettings<TKioskSystemSettings>();
            // Adds a failure without leaving the test, so the remaining cases still run.
            ADD_FAILURE() << c.error.toStdString();
        } catch (const ApplicationException &e) {
            // The first inner message is the same for all cases, as they all fail while the values
            // are being read.
            EXPECT_EQ(e.InnerMessages()[0].message, QStringLiteral("error in TKioskSystemSettings.Load@3"));
            EXPECT_EQ(innermost(e), c.error);
        }
    }
    // These two elements are optional, and their defaults 40 and 97 equal the demo values. The
    // text removed spans both lines, so the line break and indentation between them must match the
    // file.
    auto s = load("<resizemegapixelmax>40</resizemegapixelmax>\n  <burningfillpercent>97</burningfillpercent>", "");
    EXPECT_EQ(s->ResizeMegapixelMax, 40);
    EXPECT_EQ(s->BurningFillPercent, 97);
    // The timeout is optional too, but its default is 0 and not the demo value 10000.
    auto t = load("<httptimeout>10000</httptimeout>", "");
    EXPECT_EQ(t->HttpTimeout, 0);
    // A support child of another name adds nothing while it has no topics.
    auto u = load("<group title=\"Station\">\n      <topic title=\"Kartenleser erkennt keine Karte\"/>\n    </group>",
                  "<other title=\"x\"/>");
    EXPECT_EQ(u->SupportTopics.size(), 2u);
    // The group element's name is compared ignoring case.
    QByteArray grouped = TestStation::demoSource(QStringLiteral("system"));
    // Opening and closing tag are changed together, since XML names are case-sensitive and a
    // mismatch would not parse.
    grouped.replace("<group title=\"Station\">", "<Group title=\"Station\">");
    grouped.replace("</group>\n  </support>", "</Group>\n  </support>");
    ASSERT_TRUE(grouped.contains("</Group>"));
    station.put(QStringLiteral("system"), grouped);
    auto g = CreateSettings<TKioskSystemSettings>();
    ASSERT_EQ(g->SupportTopics.size(), 3u);
    EXPECT_EQ(g->SupportTopics[2].GroupTitle, QStringLiteral("Station"));
    // Numbers beyond 32 bits are refused, not wrapped round.
    EXPECT_THROW(load("<dpi>300</dpi>", "<dpi>4294967596</dpi>"), ApplicationException);
    // Without servers the first server is an index error.
    QByteArray xml = TestStation::demoSource(QStringLiteral("system"));
    const qsizetype from = xml.indexOf("<servers>");
    const qsizetype to = xml.indexOf("</servers>");
    ASSERT_TRUE(from > 0 && to > from);
    // Cuts from the opening tag up to, but not including, the closing tag and puts the opening tag
    // back. The servers element stays, but empty, so the load succeeds and the error comes with
    // the first access.
    xml.replace(from, to - from, "<servers>");
    station.put(QStringLiteral("system"), xml);
    auto none = CreateSettings<TKioskSystemSettings>();
    EXPECT_TRUE(none->Servers.empty());
    // GetFirstServer throws on an empty list, while FindServer answers with null; callers of the
    // latter have to test the result.
    EXPECT_THROW(none->GetFirstServer(), Exception);
    EXPECT_EQ(none->FindServer(1), nullptr);
}

TEST_F(SystemSettings, VersionFile)
{
    station.put(QStringLiteral("version"), TestStation::demoSource(QStringLiteral("version")));
    auto v = CreateSettings<TKioskVersionSettings>();
    EXPECT_EQ(v->Version, 20081210);
    EXPECT_EQ(v->Countries, (QStringList{"AT", "DE"}));
    EXPECT_EQ(v->Zentrale().Id, 7);
    EXPECT_EQ(v->Distribution, QStringLiteral("pelvaro-demo"));
    EXPECT_TRUE(v->Bon);
    EXPECT_TRUE(v->ImageCutter);
    EXPECT_TRUE(v->Configuration.Communication);

    // Two more codes are used below: 4 means the bon stays on with the value in upper case, 5
    // means that the version attribute is missing.
    struct Case { QByteArray from, to; int check; }; // check: 0 fails, 1 bon off, 2 no cutter, 3 default appname
    const Case cases[] = {
        {"<bon>on</bon>", "<bon>yes</bon>", 1},
        {"<bon>on</bon>", "<bon>ON</bon>", 4},
        {"<imagecutter active=\"True\"/>", "", 2},
        {"<appname>Pelvaro</appname>", "", 3},
        {"<version version=\"20081210\">", "<version>", 5},
        {"<system>True</system>\n", "", 0},
    };
    for (const Case &c : cases) {
        QByteArray xml = TestStation::demoSource(QStringLiteral("version"));
        ASSERT_TRUE(xml.contains(c.from)) << c.from.constData();
        xml.replace(c.from, c.to);
        station.put(QStringLiteral("version"), xml);
        // The system element has no default, so its absence fails the whole load, unlike a missing
        // imagecutter or appname.
        if (c.check == 0) {
            EXPECT_THROW(CreateSettings<TKioskVersionSettings>(), ApplicationException) << c.to.constData();
            continue;
        }
        auto w = CreateSettings<TKioskVersionSettings>();
        if (c.check == 1) {
            // A bon value other than on counts as off and raises no error.
            EXPECT_FALSE(w->Bon);
        }
        if (c.check == 4) {
            EXPECT_TRUE(w->Bon);
        }
        if (c.check == 2) {
            EXPECT_FALSE(w->ImageCutter);
        }
        if (c.check == 3) {
            EXPECT_EQ(w->ApplicationName, QStringLiteral("Pelvaro"));
        }
        if (c.check == 5) {
            EXPECT_EQ(w->Version, 20050516) << "the edition's upgrade dates a file without version";
        }
    }
    // Without the edition's upgrade a missing version fails the load.
    QByteArray xml = TestStation::demoSource(QStringLiteral("version"));
    xml.replace("<version version=\"20081210\">", "<version>");
    station.put(QStringLiteral("version"), xml);
    // The same file loads with the station's class, as case 5 shows; the base class has no upgrade
    // step that would supply the date.
    EXPECT_THROW(CreateSettings<TVersionSettings>(), ApplicationException);
}

TEST_F(SystemSettings, OlderVersionFileIsUpgradedOnce)
{
    QByteArray xml = TestStation::demoSource(QStringLiteral("version"));
    // 20050301 lies before the step dated 20050516, so that step is due.
    xml.replace("<version version=\"20081210\">", "<version version=\"20050301\">");
    xml.replace("  <auftragexport>\n    <directory>True</directory>\n    <individualization>False</individualization>\n"
                "  </auftragexport>\n",
                "");
    station.put(QStringLiteral("version"), xml);
    auto v = CreateSettings<TKioskVersionSettings>();
    EXPECT_EQ(v->Version, 20050516);
    // The demo file has True here and the element was removed above, so False shows that the value
    // comes from the upgrade step.
    EXPECT_FALSE(v->AuftragExport.Directory);
    const QByteArray stored = station.stored(QStringLiteral("version"));
    EXPECT_TRUE(stored.contains("<version version=\"20050516\">"));
    EXPECT_EQ(stored.count("<auftragexport>"), 1);
    // The stored file now carries the step's own date, so a second load must find nothing to do
    // and leave the bytes as they are. A step that ran again could add a second auftragexport
    // element.
    CreateSettings<TKioskVersionSettings>();
    EXPECT_EQ(station.stored(QStringLiteral("version")), stored);
}

}  // namespace tst_settingssystem
