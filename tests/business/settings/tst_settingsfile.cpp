// The settings file: archive lookup, loading with its steps, upgrade write-back,
// merge-save, and the zip archives underneath.

#include "business/log_capture.h"
#include "tst_settingssupport.h"

#include "business/settings/usettings.h"
#include "system/uexception.h"
#include "system/ukeys.h"
#include "system/uplatform.h"
#include "system/files/uziparchive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <functional>
#include <sys/stat.h>
#include <gtest/gtest.h>
#include <pugixml.hpp>

namespace tst_settingsfile {

using namespace pelvaro;
using namespace pelvaro::test;

// A small settings class over a file named by a full path: one value, an
// optional upgrade that adds an element, and switches to fail in each step.
class TProbeSettings : public TSettings
{
public:
    // With load = false nothing is read during construction, which leaves a test time to set the
    // fail switches, or to save without a prior load. With the default, a load failure surfaces
    // while CreateSettings builds the object.
    explicit TProbeSettings(QString path, bool load = true) : m_path(std::move(path)) { m_loadOnConstruction = load; }
    // The error texts compared below carry this name, as in "error in TProbeSettings.Load@0", so a
    // new name means new expected strings as well.
    QString ClassName() const override { return QStringLiteral("TProbeSettings"); }
    // The base name of this path also decides which entry is looked up inside the archive:
    // probe.xml in probe.zip, config.xml in config.zip.
    QString FileName() const override { return m_path; }

    // Load's step 2. The flag changed tells the caller whether the document has to go back into
    // the archive. The version attribute makes the upgrade happen once: after it is set to 2 the
    // condition fails, so a second load does not add another element.
    void Upgrade(pugi::xml_document &doc, bool &changed) override
    {
        // Set before the throw and before the condition, so the caller finds a definite answer
        // even when no upgrade is due.
        changed = false;
        if (failUpgrade)
            throw Exception(QStringLiteral("upgrade broke"));
        pugi::xml_node root = doc.document_element();
        // An absent attribute reads as an empty text, which is how the probe document, having no
        // version, qualifies for the upgrade.
        if (upgrade && Attribute(root, QStringLiteral("version")).isEmpty()) {
            AppendChildText(root, QStringLiteral("added"), QStringLiteral("yes"));
            SetAttribute(root, QStringLiteral("version"), QStringLiteral("2"));
            changed = true;
        }
    }
    // Load's step 3. The value element is required: a document without it, such as <probe/>, ends
    // in an exception instead of an empty value.
    void LoadFromXml(pugi::xml_document &doc) override
    {
        if (failLoadFromXml)
            throw Exception(QStringLiteral("values broke"));
        value = RequireChildText(doc.document_element(), QStringLiteral("value"));
    }
    // Changes the one element this class knows and touches nothing else in doc. The merge on
    // saving depends on that, since doc arrives holding the stored content, foreign elements
    // included.
    void SaveToXml(pugi::xml_document &doc) override
    {
        SetChildText(doc.document_element(), QStringLiteral("value"), value);
    }

    QString value;
    bool upgrade = false;
    // Stops Load in step 2, and does so before the upgrade switch is looked at.
    bool failUpgrade = false;
    // Stops Load in step 3, by which time an upgrade has already been stored.
    bool failLoadFromXml = false;

private:
    QString m_path;
};

// The comment and the foreign element mean nothing to TProbeSettings; they are there to show that
// a save carries them over. The indentation of two spaces matters too, because the merge test
// compares it literally. The missing version attribute makes the document one that can be
// upgraded.
const QByteArray kProbeXml =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<probe>\n"
    "  <!-- kept by the station -->\n"
    "  <value>one</value>\n"
    "  <foreign attr=\"x\">\n"
    "    <deep>unknown to the program</deep>\n"
    "  </foreign>\n"
    "</probe>\n";

// The full chain of an ApplicationException as one text, outermost first.
QString chainText(const ApplicationException &e)
{
    // A missing archive, for example, gives a text that starts with
    // "TProbeSettings.AfterConstruction | error in TProbeSettings.Load@0".
    QString text = e.Message();
    for (const auto &entry : e.InnerMessages())
        text += QStringLiteral(" | ") + entry.message;
    return text;
}

// Every test runs on a fresh fixture and so starts with an empty folder. The archive member is
// just a path; no file exists there until the test packs one.
class SettingsFile : public ::testing::Test
{
protected:
    TestKeys keys;
    ScratchDir dir;
    // Built from dir, which must stay declared above it, because members are initialised in the
    // order of their declaration.
    QString archive = dir.file(QStringLiteral("probe.zip"));
};

TEST_F(SettingsFile, LoadsArchivesFromOurWriterAndFromTheZipTool)
{
    PackEntry(archive, QStringLiteral("probe.xml"), kProbeXml);
    EXPECT_EQ(CreateSettings<TProbeSettings>(archive)->value, QStringLiteral("one"));

    // A separate folder lets the file keep the name probe.zip, from which the entry name probe.xml
    // follows.
    const QString other = dir.file(QStringLiteral("tool/probe.zip"));
    QDir().mkpath(QFileInfo(other).absolutePath());
    ASSERT_TRUE(PackWithZipTool(other, QStringLiteral("probe.xml"), kProbeXml, kTestSettingsPassword))
        << "the zip tool is part of the test set-up";
    EXPECT_EQ(CreateSettings<TProbeSettings>(other)->value, QStringLiteral("one"));
}

// The number after Load@ is the step that failed: 0 is finding and reading the archive, 1 parsing
// the XML, 2 the upgrade and 3 taking over the values. The rows share one archive path, and each
// prepare puts the file into the state its row needs, whatever the row before has left there.
TEST_F(SettingsFile, FailureRowsGiveTheirMessagesAndStep)
{
    struct Case
    {
        const char *what;
        std::function<void()> prepare;
        // Compared with the first inner message. The message above that one is the same in all
        // rows, because CreateSettings loads during construction and the failure passes through
        // AfterConstruction.
        QString outer;
        QString inner; // a text the chain must contain
    };
    const QString missing = Format("Zipfile %s not found", archive);
    const Case cases[] = {
        {"missing archive", [&] { QFile::remove(archive); }, "error in TProbeSettings.Load@0", missing},
        {"entry named differently",
         [&] { PackEntry(archive, QStringLiteral("config.xml"), kProbeXml); },
         "error in TProbeSettings.Load@0", Format("probe.xml not found in zipfile %s", archive)},
        {"wrong password",
         [&] { PackEntry(archive, QStringLiteral("probe.xml"), kProbeXml, QStringLiteral("not-the-password")); },
         "error in TProbeSettings.Load@0", "probe.xml"},
        {"truncated archive",
         [&] {
             // A sound archive is written first and then cut in half. A zip file keeps its central
             // directory at the end, so the cut takes away the part a reader needs to find the
             // entries. The file object closes at the end of the lambda, before the load opens the
             // archive.
             PackEntry(archive, QStringLiteral("probe.xml"), kProbeXml);
             QFile f(archive);
             ASSERT_TRUE(f.open(QIODevice::ReadWrite));
             f.resize(f.size() / 2);
         },
         "error in TProbeSettings.Load@0", archive},
        {"XML that does not parse",
         [&] { PackEntry(archive, QStringLiteral("probe.xml"), "<probe><value>one</probe>"); },
         "error in TProbeSettings.Load@1", "XML parse error"},
        {"required element missing",
         [&] { PackEntry(archive, QStringLiteral("probe.xml"), "<probe/>"); },
         "error in TProbeSettings.Load@3", "Element value not found in probe"},
    };
    for (const Case &c : cases) {
        c.prepare();
        try {
            CreateSettings<TProbeSettings>(archive);
            // Records the failure without leaving the loop, so the remaining rows still run.
            ADD_FAILURE() << c.what << ": no error";
        } catch (const ApplicationException &e) {
            EXPECT_EQ(e.Message(), QStringLiteral("TProbeSettings.AfterConstruction")) << c.what;
            // An assertion that ends the test, since the next line reads element 0 of this list.
            ASSERT_FALSE(e.InnerMessages().empty()) << c.what;
            EXPECT_EQ(e.InnerMessages()[0].message, c.outer) << c.what;
            EXPECT_TRUE(chainText(e).contains(c.inner)) << c.what << ": " << chainText(e).toStdString();
        }
    }
}

// Load is called directly on an object built without loading, so the outermost message is that of
// Load itself, with no AfterConstruction above it. The second Load runs on the same object and
// starts again from the stored archive.
TEST_F(SettingsFile, UpgradeAndValueFailuresReportTheirStep)
{
    PackEntry(archive, QStringLiteral("probe.xml"), kProbeXml);
    TProbeSettings s(archive, false);
    s.failUpgrade = true;
    try {
        s.Load();
        FAIL();
    } catch (const ApplicationException &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("error in TProbeSettings.Load@2"));
    }
    s.failUpgrade = false;
    // The upgrade now succeeds and the next step fails, which separates the write-back of the
    // document from the success of the whole load.
    s.upgrade = true;
    s.failLoadFromXml = true;
    try {
        s.Load();
        FAIL();
    } catch (const ApplicationException &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("error in TProbeSettings.Load@3"));
    }
    // The upgrade was written back before the values failed.
    const QByteArray stored = UnpackEntry(archive, QStringLiteral("probe.xml"));
    EXPECT_TRUE(stored.contains("<added>yes</added>")) << stored.constData();
    EXPECT_TRUE(stored.contains("version=\"2\""));
}

TEST_F(SettingsFile, SaveMergesIntoTheStoredDocument)
{
    PackEntry(archive, QStringLiteral("probe.xml"), kProbeXml);
    auto s = CreateSettings<TProbeSettings>(archive);
    // The ampersand makes the save prove its escaping: it must be stored as &amp; and come back as
    // a plain character.
    s->value = QStringLiteral("two & more");
    s->Save();

    const QByteArray stored = UnpackEntry(archive, QStringLiteral("probe.xml"));
    EXPECT_TRUE(stored.contains("<!-- kept by the station -->")) << stored.constData();
    EXPECT_TRUE(stored.contains("<foreign attr=\"x\">\n    <deep>unknown to the program</deep>\n  </foreign>"))
        << stored.constData();
    // The two leading spaces and the line end show that the element was changed in its place, not
    // removed and added again without its formatting.
    EXPECT_TRUE(stored.contains("  <value>two &amp; more</value>\n"));
    EXPECT_EQ(CreateSettings<TProbeSettings>(archive)->value, QStringLiteral("two & more"));
    // The written archive is encrypted: the tool cannot read it without the password.
    EXPECT_THROW(UnpackEntry(archive, QStringLiteral("probe.xml"), QStringLiteral("wrong")), EZipError);
}

TEST_F(SettingsFile, SaveReplacesTheArchiveByRenameAndLeavesNoTemporaryFile)
{
    PackEntry(archive, QStringLiteral("probe.xml"), kProbeXml);
    auto s = CreateSettings<TProbeSettings>(archive);
    struct stat before {};
    // The inode number identifies the file behind the name. Writing into the existing file would
    // keep the number, whereas renaming another file over it brings a different one.
    ASSERT_EQ(::stat(QFile::encodeName(archive).constData(), &before), 0);
    s->value = QStringLiteral("two");
    s->Save();
    struct stat after {};
    ASSERT_EQ(::stat(QFile::encodeName(archive).constData(), &after), 0);
    // A new file took the old one's place; the old one was never written in place.
    EXPECT_NE(before.st_ino, after.st_ino);
    // Hidden files are listed too, so a leftover whose name starts with a dot would also make the
    // comparison fail.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("probe.zip")});
}

TEST_F(SettingsFile, SaveWithoutArchiveFailsAndCreatesNothing)
{
    // Built without loading, because a load would already fail on the missing archive and Save
    // would not be reached.
    TProbeSettings s(archive, false);
    s.value = QStringLiteral("x");
    try {
        s.Save();
        FAIL();
    } catch (const ApplicationException &e) {
        // A save merges into the stored document and therefore needs an archive to start from. Its
        // absence is an error; no new file is begun in its place.
        EXPECT_EQ(e.Message(), QStringLiteral("error in TProbeSettings.Save"));
        EXPECT_EQ(e.InnerMessages()[0].message, Format("Zipfile %s not found", archive));
    }
    EXPECT_FALSE(QFileInfo::exists(archive));
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

// ZipXmlFile gets its document from the caller and, unlike Save, accepts a path where no archive
// exists yet. It still needs the folder, and an existing file has to be a readable zip.
TEST_F(SettingsFile, ZipXmlFileWritesTheEntryEncryptedFromMemory)
{
    pugi::xml_document doc;
    TSettings::ParseDocument(doc, kProbeXml);
    const QString folder = dir.file(QStringLiteral("template"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString config = folder + QStringLiteral("/config.zip");

    // a new archive
    TProbeSettings s(config, false);
    s.ZipXmlFile(doc);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("config.zip")})
        << "no plain config.xml, no temporary file";
    // A reader independent of our own zip code: -p sends the entry to standard output and -P hands
    // over the password.
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), QStringLiteral("-P"), kTestSettingsPassword, config,
                                          QStringLiteral("config.xml")});
    // Waits without a time limit, and gives false if the tool could not be started, so the exit
    // code below belongs to a finished run.
    ASSERT_TRUE(unzip.waitForFinished(-1));
    EXPECT_EQ(unzip.exitCode(), 0);
    pugi::xml_document back;
    TSettings::ParseDocument(back, unzip.readAllStandardOutput());
    // Both documents go through the same serialiser, so the comparison is about their content and
    // not about the exact bytes in the archive.
    EXPECT_EQ(TSettings::SerializeDocument(back), TSettings::SerializeDocument(doc));
    TZipArchive zip(config, kTestSettingsPassword);
    ASSERT_EQ(zip.Entries().size(), 1);
    EXPECT_TRUE(zip.Entries().front().encrypted);

    // an archive with other entries keeps them
    WriteZipEntry(config, QStringLiteral("preview.png"), "png", kTestSettingsPassword, true);
    s.ZipXmlFile(doc);
    EXPECT_EQ(TZipArchive(config, kTestSettingsPassword).Read(QStringLiteral("preview.png")), QByteArray("png"));

    // a damaged archive and a missing folder are reported; the damaged file stays as it is
    const QString damaged = dir.write(QStringLiteral("damaged.zip"), "PK not really a zip");
    // The first path names a file that exists but is no zip, the second a file in a folder that
    // does not exist. Both must give the same form of message, with the path in it.
    for (const QString &path : {damaged, dir.file(QStringLiteral("missing/config.zip"))}) {
        try {
            TProbeSettings(path, false).ZipXmlFile(doc);
            ADD_FAILURE() << "no error for " << path.toStdString();
        } catch (const Exception &e) {
            EXPECT_TRUE(e.Message().startsWith(Format("Error zipping %s: ", path))) << e.Message().toStdString();
            EXPECT_TRUE(e.Message().contains(QStringLiteral(", Code ("))) << e.Message().toStdString();
        }
    }
    const QByteArray before("PK not really a zip");
    QFile f(damaged);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
}

TEST_F(SettingsFile, SaveKeepsTheArchivesOtherEntriesAndStampsTheEntryNow)
{
    {
        // The block ends the writer's life before the settings open the same file. Both entries
        // get the same old time, so that a changed stamp shows which of them the save has written.
        TZipWriter w(archive, kTestSettingsPassword, false);
        w.AddBytes(QStringLiteral("readme.txt"), "left alone", QDateTime(QDate(2001, 1, 1), QTime(12, 0)));
        w.AddBytes(QStringLiteral("probe.xml"), kProbeXml, QDateTime(QDate(2001, 1, 1), QTime(12, 0)));
        w.Commit();
    }
    // The station's clock, far from the real time.
    const QDateTime now(QDate(2026, 3, 5), QTime(10, 20, 30));
    struct ClockGuard
    {
        // Runs on every way out of the test, an ASSERT that returns early included, so the fixed
        // time does not reach the tests that follow.
        ~ClockGuard() { Services::SetClock(nullptr); }
    } clock;
    Services::SetClock([now] { return now; });
    auto s = CreateSettings<TProbeSettings>(archive);
    s->value = QStringLiteral("two");
    s->Save();
    EXPECT_EQ(CreateSettings<TProbeSettings>(archive)->value, QStringLiteral("two"));

    TZipArchive zip(archive, kTestSettingsPassword);
    // Still two entries: the saved probe.xml has taken the place of the old one and does not stand
    // beside it as a duplicate.
    ASSERT_EQ(zip.Entries().size(), 2);
    EXPECT_EQ(zip.Read(QStringLiteral("readme.txt")), QByteArray("left alone"));
    for (const TZipEntryInfo &e : zip.Entries()) {
        if (e.name == u"probe.xml") {
            EXPECT_EQ(e.modified, now) << "the entry is stamped with the time of the save";
        } else {
            EXPECT_EQ(e.modified, QDateTime(QDate(2001, 1, 1), QTime(12, 0)));
        }
    }
}

TEST_F(SettingsFile, LoadFailureAndMissingChildrenAreLogged)
{
    // Must exist before the load, whose log lines are counted below.
    LogCapture log;
    PackEntry(archive, QStringLiteral("probe.xml"), "<probe/>");
    EXPECT_THROW(CreateSettings<TProbeSettings>(archive), ApplicationException);
    // Exactly one line, although the exception passes through several levels on its way to the
    // caller.
    EXPECT_EQ(log.CountLines(QStringLiteral("Error loading settings TProbeSettings:error in TProbeSettings.Load@3")), 1)
        << log.Text().toStdString();

    pugi::xml_document doc;
    TSettings::ParseDocument(doc, "<r><a>1</a></r>");
    // An optional child that is missing gives its default, here 0, and leaves a warning that names
    // both the child and the default.
    EXPECT_EQ(TSettings::ReadChildText(doc.document_element(), QStringLiteral("b"), QStringLiteral("0"), false),
              QStringLiteral("0"));
    EXPECT_EQ(log.CountLines(QStringLiteral("ChildNode b not found, using default value '0'")), 1);
    EXPECT_THROW(TSettings::ReadChildText(doc.document_element(), QStringLiteral("c"), QString(), true), Exception);
    EXPECT_EQ(log.CountLines(QStringLiteral("ChildNode c not found, using default value ''")), 1)
        << "the warning comes before the error";
    EXPECT_EQ(log.CountLines(QStringLiteral("ChildNode a")), 0);
}

// A document in an 8-bit encoding stays in that encoding when it is saved, and text the encoding
// cannot express is still kept.
TEST_F(SettingsFile, EightBitDocumentsRoundTrip)
{
    struct Case { const char *encoding; QByteArray stored; QString text; };
    // The literals are split behind \xDF, \x84 and the like because a hex escape swallows every
    // hex digit that follows it: the e of "Grüße" or the F of "Fotobuch" would otherwise become
    // part of the escape.
    const Case cases[] = {
        {"ISO-8859-1", "Gr\xFC\xDF" "e aus M\xFCnchen", QStringLiteral("Grüße aus München")},
        {"windows-1252", "Preis 5 \x80 \x84" "Fotobuch\x93", QStringLiteral("Preis 5 € „Fotobuch“")},
    };
    for (const Case &c : cases) {
        // The other element is unknown to the class. Its single byte E4 shows whether untouched
        // text is also written back in the declared encoding; in UTF-8 it would be the two bytes
        // C3 A4.
        const QByteArray xml = QByteArray("<?xml version=\"1.0\" encoding=\"") + c.encoding + "\"?>\n<probe><value>"
            + c.stored + "</value><other>\xE4</other></probe>\n";
        PackEntry(archive, QStringLiteral("probe.xml"), xml);
        auto s = CreateSettings<TProbeSettings>(archive);
        EXPECT_EQ(s->value, c.text) << c.encoding;
        // The check mark, U+2713, is in neither of the two character sets, so it has to be stored
        // as the reference &#x2713; while the characters before it keep their single bytes.
        s->value = c.text + QStringLiteral(" ✓");
        s->Save();
        const QByteArray stored = UnpackEntry(archive, QStringLiteral("probe.xml"));
        EXPECT_TRUE(stored.contains(c.stored + " &#x2713;</value>")) << stored.constData();
        EXPECT_TRUE(stored.contains("<other>\xE4</other>")) << c.encoding;
        EXPECT_EQ(CreateSettings<TProbeSettings>(archive)->value, c.text + QStringLiteral(" ✓"));
    }
}

TEST_F(SettingsFile, ReadChildTextDefaultsAndRequiredChildren)
{
    pugi::xml_document doc;
    TSettings::ParseDocument(doc, "<r><a>1</a></r>");
    const pugi::xml_node root = doc.document_element();
    // The child exists, so its text 1 wins over the default 0, and the flag for a required child
    // makes no difference.
    EXPECT_EQ(TSettings::ReadChildText(root, QStringLiteral("a"), QStringLiteral("0"), true), QStringLiteral("1"));
    EXPECT_EQ(TSettings::ReadChildText(root, QStringLiteral("b"), QStringLiteral("0"), false), QStringLiteral("0"));
    try {
        TSettings::ReadChildText(root, QStringLiteral("b"), QString(), true);
        FAIL();
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Child b not found"));
    }
}

// Words are accepted without regard to case, and whole numbers count as true unless they are 0, so
// -1 and 2 are both true. An empty text is an error and does not quietly mean false.
TEST(SettingsValues, Booleans)
{
    struct Case { const char *text; int expected; }; // -1: conversion fails
    const Case cases[] = {{"True", 1}, {"false", 0}, {"TRUE", 1}, {"0", 0}, {"-1", 1}, {"2", 1},
                          {"", -1}, {"yes", -1}, {"1.5", -1}};
    for (const Case &c : cases) {
        if (c.expected < 0) {
            EXPECT_THROW(TSettings::StrToBool(QString::fromUtf8(c.text)), EConvertError) << c.text;
        } else {
            EXPECT_EQ(TSettings::StrToBool(QString::fromUtf8(c.text)), c.expected == 1) << c.text;
        }
    }
}

TEST(SettingsValues, WholeNumbersOfThirtyTwoBits)
{
    struct Case { const char *text; bool valid; int expected; };
    // 4294967338 is 2^32 + 42: cut to 32 bits it would pass as 42, so the range has to be checked
    // before narrowing. The smallest value is written as -2147483647 - 1 because 2147483648 by
    // itself does not fit an int.
    const Case cases[] = {{"42", true, 42}, {" -7 ", true, -7}, {"2147483647", true, 2147483647},
                          {"-2147483648", true, -2147483647 - 1}, {"2147483648", false, 0},
                          {"4294967338", false, 0}, {"-2147483649", false, 0}, {"", false, 0}, {"12x", false, 0}};
    for (const Case &c : cases) {
        if (!c.valid) {
            EXPECT_THROW(TSettings::StrToInt32(QString::fromUtf8(c.text)), EConvertError) << c.text;
        } else {
            EXPECT_EQ(TSettings::StrToInt32(QString::fromUtf8(c.text)), c.expected) << c.text;
        }
    }
}

TEST(SettingsValues, DatesAndTimes)
{
    struct Case { const char *text; QDateTime expected; bool valid; };
    // The order is day, month, year. Missing seconds count as 0 and a missing time as midnight. An
    // empty text and 30.12.1899 both stand for "no date" and give an invalid QDateTime without an
    // error. In 14.12.20267 the first four digits of the year would be valid, so the row checks
    // that nothing may be left over.
    const Case cases[] = {
        {"01.02.2008 10:11:12", QDateTime(QDate(2008, 2, 1), QTime(10, 11, 12)), true},
        {"1.2.2008 7:05", QDateTime(QDate(2008, 2, 1), QTime(7, 5)), true},
        {"14.12.2026 7:30:00", QDateTime(QDate(2026, 12, 14), QTime(7, 30)), true},
        {"14.12.2026", QDateTime(QDate(2026, 12, 14), QTime(0, 0)), true},
        {"30.12.1899", QDateTime(), true},
        {"", QDateTime(), true},
        {"14.12.2026 garbage", QDateTime(), false},
        {"14.12.20267", QDateTime(), false},
        {"31.02.2008", QDateTime(), false},
        {"14.12.2026 25:00", QDateTime(), false},
        {"2008-02-01", QDateTime(), false},
    };
    for (const Case &c : cases) {
        if (!c.valid) {
            EXPECT_THROW(TSettings::StrToDateTime(QString::fromUtf8(c.text)), EConvertError) << c.text;
            continue;
        }
        EXPECT_EQ(TSettings::StrToDateTime(QString::fromUtf8(c.text)), c.expected) << c.text;
    }
    EXPECT_EQ(TSettings::DateTimeToStr(QDateTime(QDate(2008, 2, 1), QTime(7, 5))), QStringLiteral("01.02.2008 07:05:00"));
    // Midnight is written without a time, and reading that text gives midnight again, so nothing
    // is lost. An invalid value becomes 30.12.1899, which is read back as invalid.
    EXPECT_EQ(TSettings::DateTimeToStr(QDateTime(QDate(2008, 2, 1), QTime(0, 0))), QStringLiteral("01.02.2008"));
    EXPECT_EQ(TSettings::DateTimeToStr(QDateTime()), QStringLiteral("30.12.1899"));
}

TEST(SettingsKeys, KeysFileIsRequiredAndNamesNoValue)
{
    ScratchDir dir;
    {
        EnvGuard env("PELVARO_KEYS_FILE", dir.file(QStringLiteral("absent.ini")));
        // Follows each change of the variable, so that the lookup goes by the file now named and
        // not by keys read earlier.
        Keys::ReloadForTests();
        EXPECT_THROW(Keys::SettingsPassword(), Exception);
    }
    {
        // The quotes keep the outer spaces, and the characters = and ; inside them belong to the
        // value. ExportPassword stands under another section, so it must count as missing although
        // the name occurs in the file.
        EnvGuard env("PELVARO_KEYS_FILE",
                     dir.write(QStringLiteral("k.ini"), "[Other]\nExportPassword=nope\n[Keys]\n"
                                                        "SettingsPassword = \" a=b;c \"\n"));
        Keys::ReloadForTests();
        EXPECT_EQ(Keys::SettingsPassword(), QStringLiteral(" a=b;c "));
        try {
            Keys::ExportPassword();
            FAIL();
        } catch (const Exception &e) {
            EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Key ExportPassword missing"))) << e.what();
            // The error names the key, but must not repeat a value found in the file.
            EXPECT_FALSE(e.Message().contains(QStringLiteral("nope")));
        }
    }
    // Stands behind both blocks, where the guards are gone, so the keys of k.ini do not stay in
    // force for later tests.
    Keys::ReloadForTests();
}

}  // namespace tst_settingsfile
