/*
 * Checks how the drive map, the kernel's mount table and free space combine into what a drive
 * letter reports. The fixture tests script these three through static setters, so the scripts are
 * shared by the process and must be in place before a TDrive is questioned; TearDown takes them
 * out again. The plain tests parse mountinfo text directly, match device properties, or write a
 * map to a scratch registry and load it back. Two tests compare with findmnt and df on the running
 * machine and fail where those programs cannot be started.
 */
#include "support/testsupport.h"
#include "system/platform/udrive.h"
#include "system/platform/udrivemap.h"
#include "system/platform/ufreespace.h"
#include "system/platform/umounttable.h"
#include "system/uregistry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <gtest/gtest.h>

namespace tst_drive {

using namespace pelvaro;
using pelvaro::test::ScratchDir;

namespace {

// Drive map, mount table and free space scripted for one test.
class DriveFixture : public ::testing::Test
{
protected:
    // All three are reset whatever the test had set, as a script left in place would answer for
    // the next test in this process with paths of this one.
    void TearDown() override
    {
        TDriveMap::SetSource(nullptr);
        TDrive::SetMountTableSource(nullptr);
        Services::SetFreeSpaceQuery(nullptr);
    }
    void Map(std::vector<TDriveMapping> map)
    {
        // The lambda owns its copy of the mappings, so the source stays valid after the argument
        // is gone.
        TDriveMap::SetSource([map] { return map; });
    }
    void Mounts(const QByteArray &mountinfo)
    {
        // Parsing waits until the source is called, and the scripted text passes through the same
        // Parse that the MountTable tests check.
        TDrive::SetMountTableSource([mountinfo] { return TMountTable::Parse(mountinfo); });
    }
    ScratchDir scratch;
};

// Gives one mountinfo line in which id serves as mount id, as minor number and as partition
// number. Id 50 on "/m/a b" with "ro" gives "50 1 8:50 / /m/a\040b ro shared:1 - vfat /dev/sdb50
// ro". The options stand on both sides of the separator, so "ro" marks both the mount and its file
// system.
QByteArray mountLine(int id, const QString &point, const QString &options, const QString &fsType = QStringLiteral("vfat"))
{
    QString escaped = point;
    // A plain space would end the mount point field early. Only spaces are escaped here, so point
    // must hold no tab, newline or backslash.
    escaped.replace(u' ', QStringLiteral("\\040"));
    // The first arg call fills every %1. The three strings go in together, so a percent sign in a
    // path is not taken for a place marker.
    return QStringLiteral("%1 1 8:%1 / %2 %3 shared:1 - %4 /dev/sdb%1 %3\n")
        .arg(id)
        .arg(escaped, options, fsType)
        .toUtf8();
}

TEST(MountTable, ParsesFieldsEscapesAndOptionalTags)
{
    // The lines carry one optional tag, two tags, none, no separator at all, and octal escapes in
    // the mount point.
    const QByteArray text =
        "22 1 259:2 / / rw,relatime shared:1 - ext4 /dev/nvme0n1p2 rw,errors=remount-ro\n"
        "40 22 8:17 / /media/My\\040Card rw,nosuid master:3 unbindable - vfat /dev/sdb1 ro,fmask=0022\n"
        "41 22 11:0 / /media/cdrom ro,nosuid - iso9660 /dev/sr0 ro\n"
        "garbage line without the separator\n"
        "42 22 0:45 /sub /mnt/tab\\011and\\134slash rw - nfs4 server:/export rw\n";
    const TMountTable table = TMountTable::Parse(text);
    // Five lines give four entries: the one without a separator is dropped and the nfs4 line moves
    // up to index 3.
    ASSERT_EQ(table.Entries().size(), 4u);
    const TMountEntry &card = table.Entries()[1];
    EXPECT_EQ(card.mountPoint, QStringLiteral("/media/My Card"));
    EXPECT_EQ(card.fsType, QStringLiteral("vfat"));
    EXPECT_EQ(card.source, QStringLiteral("/dev/sdb1"));
    EXPECT_EQ(card.major, 8u);
    EXPECT_EQ(card.minor, 17u);
    // This line has rw before the separator and ro only after it, so either place is enough.
    EXPECT_TRUE(card.ReadOnly()) << "read-only by its file system options";
    EXPECT_TRUE(table.Entries()[2].ReadOnly());
    // The root's errors=remount-ro contains the letters ro, but only a whole option counts.
    EXPECT_FALSE(table.Entries()[0].ReadOnly());
    EXPECT_EQ(table.Entries()[3].mountPoint, QStringLiteral("/mnt/tab\tand\\slash"));
    EXPECT_EQ(table.Entries()[3].root, QStringLiteral("/sub"));

    struct Case { const char *path; const char *holder; };
    // A mount point must match up to a path boundary: "/media/My Cardx/file" starts with the text
    // of "/media/My Card" and still belongs to "/". A slash at the end of the path makes no
    // difference.
    const Case cases[] = {
        {"/media/My Card/DCIM/100DEMO", "/media/My Card"},
        {"/media/My Card", "/media/My Card"},
        {"/media/My Cardx/file", "/"},
        {"/home/user", "/"},
        {"/media/cdrom/", "/media/cdrom"},
    };
    for (const Case &c : cases) {
        const TMountEntry *m = table.FindHolding(QString::fromUtf8(c.path));
        ASSERT_NE(m, nullptr) << c.path;
        EXPECT_EQ(m->mountPoint, QString::fromUtf8(c.holder)) << c.path;
    }
    EXPECT_TRUE(table.IsMountPoint(QStringLiteral("/media/cdrom/")));
    // A parent folder of mount points is held by "/" but is not a mount point itself.
    EXPECT_FALSE(table.IsMountPoint(QStringLiteral("/media")));
}

TEST(MountTable, ALaterMountOnTheSamePointHidesTheEarlier)
{
    const QByteArray text = mountLine(30, QStringLiteral("/media/card"), QStringLiteral("rw"))
        + mountLine(31, QStringLiteral("/media/card"), QStringLiteral("ro"));
    const TMountTable table = TMountTable::Parse(text);
    ASSERT_NE(table.FindMountPoint(QStringLiteral("/media/card")), nullptr);
    // A later mount covers an earlier one on the same point, so both the exact lookup and the
    // lookup by path must give id 31, not 30.
    EXPECT_EQ(table.FindMountPoint(QStringLiteral("/media/card"))->id, 31);
    EXPECT_EQ(table.FindHolding(QStringLiteral("/media/card/a"))->id, 31);
}

TEST(MountTable, RealTableAgreesWithFindmnt)
{
    QProcess findmnt;
    // --task asks for the mounts as this process sees them, since mount namespaces can differ. -l
    // gives a flat list; without it, child mounts would be nested and missing from the top array
    // read below.
    findmnt.start(QStringLiteral("findmnt"), {QStringLiteral("-J"), QStringLiteral("-l"), QStringLiteral("-o"),
                                              QStringLiteral("TARGET,FSTYPE"), QStringLiteral("--task"),
                                              QString::number(QCoreApplication::applicationPid())});
    // Waits without a time limit, and is false when findmnt could not be started.
    ASSERT_TRUE(findmnt.waitForFinished(-1));
    const QJsonArray systems = QJsonDocument::fromJson(findmnt.readAllStandardOutput()).object()
                                   .value(QStringLiteral("filesystems")).toArray();
    ASSERT_FALSE(systems.isEmpty());
    // Sets of "target|type" leave order aside, and stacked mounts with the same point and type
    // count once on both sides.
    QSet<QString> expected;
    for (const QJsonValue &v : systems)
        expected.insert(v.toObject().value(QStringLiteral("target")).toString() + u'|'
                        + v.toObject().value(QStringLiteral("fstype")).toString());
    QSet<QString> read;
    const TMountTable table = TMountTable::Read();
    for (const TMountEntry &e : table.Entries())
        read.insert(e.mountPoint + u'|' + e.fsType);
    EXPECT_EQ(read, expected);
}

TEST_F(DriveFixture, FreeSpaceAgreesWithDf)
{
    // No free space query is scripted here, so the figure comes from the real file system under
    // the scratch folder.
    Map({{QChar(u'E'), scratch.path(), TDriveKind::Folder, QString()}});
    const std::uint64_t ours = TDrive(u'e').GetFreeSpace();
    QProcess df;
    // -B1 asks for bytes, and avail leaves out the blocks reserved for root.
    df.start(QStringLiteral("df"), {QStringLiteral("-B1"), QStringLiteral("--output=avail"), scratch.path()});
    ASSERT_TRUE(df.waitForFinished(-1));
    const QList<QByteArray> lines = df.readAllStandardOutput().trimmed().split('\n');
    // One heading line and one number; trimming first keeps the final newline from adding a third
    // part.
    ASSERT_EQ(lines.size(), 2);
    const double theirs = lines[1].trimmed().toDouble();
    ASSERT_GT(theirs, 0);
    // Other processes write to the same disk between the two questions.
    EXPECT_NEAR(double(ours), theirs, 256.0 * 1024 * 1024);
}

TEST_F(DriveFixture, ReadyWriteProtectedAndRemovableByKindMountAndContent)
{
    const QString empty = scratch.path() + QStringLiteral("/empty");
    const QString full = scratch.path() + QStringLiteral("/full");
    const QString card = scratch.path() + QStringLiteral("/card");
    const QString roCard = scratch.path() + QStringLiteral("/rocard");
    for (const QString &d : {empty, full, card, roCard})
        QDir().mkpath(d);
    // One dot file is the only content of these folders, so a ready drive shows that hidden
    // entries count. The card's folder gets one too, so that G cannot be unready for being empty.
    for (const QString &d : {full, card, roCard})
        scratch.write(QDir(scratch.path()).relativeFilePath(d) + QStringLiteral("/.hidden"), "x");
    Map({
        {QChar(u'E'), empty, TDriveKind::Folder, {}},
        {QChar(u'F'), full, TDriveKind::Folder, {}},
        {QChar(u'G'), card, TDriveKind::Card, {}},          // not mounted: its folder is only a mount point
        {QChar(u'H'), roCard, TDriveKind::Optical, {}},
        {QChar(u'I'), scratch.path() + QStringLiteral("/gone"), TDriveKind::Folder, {}},
        {QChar(u'J'), full, TDriveKind::Usb, {}},
    });
    // The card's folder is left out on purpose. F and J share one folder and differ only in kind.
    Mounts(mountLine(50, roCard, QStringLiteral("ro"), QStringLiteral("iso9660"))
           + mountLine(51, full, QStringLiteral("rw")));
    // Captures full by reference, so it must be replaced before the test body ends; the failing
    // query further down does that.
    Services::SetFreeSpaceQuery([&](const QString &path) -> std::optional<std::uint64_t> {
        if (path == full)
            return 0; // a full stick
        // Space is plentiful everywhere else, so the write protection of G and H cannot come from
        // a full disk.
        return 5'000'000;
    });

    struct Case { char letter; bool removable; bool ready; bool writeProtected; const char *type; };
    // Ready and write-protected are judged apart: E has no entries and is not ready, yet can be
    // written, while J is ready on a rw mount but protected because its free space is 0.
    const Case cases[] = {
        {'E', false, false, false, "Fixed"},     // empty folder: no entry in its root
        {'F', false, true, true, "Fixed"},       // no free space
        {'G', true, false, true, "Removeable"},  // nothing mounted at the card's mount point
        {'H', true, true, true, "CDRom"},        // read-only mount
        {'I', false, false, true, "Fixed"},      // folder missing
        {'J', true, true, true, "Removeable"},
        {'K', false, false, true, "Unknown"},    // not mapped
    };
    for (const Case &c : cases) {
        const TDrive drive{QChar::fromLatin1(c.letter)};
        EXPECT_EQ(drive.IsRemovable(), c.removable) << c.letter;
        EXPECT_EQ(drive.IsReady(), c.ready) << c.letter;
        EXPECT_EQ(drive.IsWriteProtected(), c.writeProtected) << c.letter;
        EXPECT_EQ(drive.GetDriveTypeName(), QString::fromLatin1(c.type)) << c.letter;
    }
    EXPECT_EQ(TDrive(u'k').GetFreeSpace(), 0u);
    // No value means the query failed, unlike the 0 of a full stick, but callers get 0 for both.
    Services::SetFreeSpaceQuery([](const QString &) { return std::nullopt; });
    EXPECT_EQ(TDrive(u'E').GetFreeSpace(), 0u) << "a failed query answers 0";
}

TEST_F(DriveFixture, LowerCaseLettersAndPathsFindTheirDrive)
{
    // The map holds a lower-case letter and a path with a slash at its end, so both sides of each
    // lookup need normalizing.
    Map({{QChar(u'e'), scratch.path() + QStringLiteral("/media"), TDriveKind::Card, {}},
         {QChar(u'F'), scratch.path() + QStringLiteral("/media/inner/"), TDriveKind::Usb, {}}});
    EXPECT_EQ(TDrive(u'E').RootPath(), scratch.path() + QStringLiteral("/media"));
    EXPECT_TRUE(TDrive(u'e').IsMapped());
    EXPECT_EQ(TDrive::FromPath(scratch.path() + QStringLiteral("/media/a.jpg")).Letter(), QChar(u'E'));
    EXPECT_EQ(TDrive::FromPath(scratch.path() + QStringLiteral("/media/inner/x/a.jpg")).Letter(), QChar(u'F'))
        << "the longest mount point wins";
    // "/mediax" only shares its first letters with "/media", so no mapping holds it and the letter
    // is null.
    EXPECT_EQ(TDrive::FromPath(scratch.path() + QStringLiteral("/mediax")).Letter(), QChar());

    // Unmapped: the file system that holds the path.
    Mounts("1 0 0:1 / / rw - ext4 /dev/root rw\n" + mountLine(60, scratch.path(), QStringLiteral("rw"), QStringLiteral("ext4")));
    // Both "/" and the scratch folder hold this path; the deeper mount becomes the root.
    const TDrive other = TDrive::FromPath(scratch.path() + QStringLiteral("/elsewhere/file"));
    EXPECT_FALSE(other.IsMapped());
    EXPECT_EQ(other.RootPath(), scratch.path());
}

TEST(DriveMap, UdevMatchNeedsEveryProperty)
{
    // Conditions are parted by semicolons, and the space after one must not become part of the
    // name ID_TYPE.
    TDriveMapping m{QChar(u'E'), QStringLiteral("/media/card"), TDriveKind::Card,
                    QStringLiteral("ID_PATH=pci-0:14.0-usb-0:2; ID_TYPE=disk")};
    // Properties the match does not name, such as DEVNAME, do no harm.
    EXPECT_TRUE(m.MatchesDevice({{QStringLiteral("ID_PATH"), QStringLiteral("pci-0:14.0-usb-0:2")},
                                 {QStringLiteral("ID_TYPE"), QStringLiteral("disk")},
                                 {QStringLiteral("DEVNAME"), QStringLiteral("/dev/sdb")}}));
    EXPECT_FALSE(m.MatchesDevice({{QStringLiteral("ID_PATH"), QStringLiteral("pci-0:14.0-usb-0:2")}}));
    EXPECT_FALSE(m.MatchesDevice({{QStringLiteral("ID_PATH"), QStringLiteral("pci-0:14.0-usb-0:3")},
                                  {QStringLiteral("ID_TYPE"), QStringLiteral("disk")}}));
    m.match.clear();
    // An empty match fits no device rather than every device.
    EXPECT_FALSE(m.MatchesDevice({{QStringLiteral("ID_TYPE"), QStringLiteral("disk")}}));
}

TEST(DriveMap, WrittenToTheRegistryAndReadBack)
{
    ScratchDir scratch;
    // Load is given no registry, so this variable must name the file written below before Load
    // runs.
    pelvaro::test::EnvGuard reg("PELVARO_REGISTRY_FILE", scratch.file(QStringLiteral("registry.ini")));
    TRegistry registry(scratch.file(QStringLiteral("registry.ini")));
    TDriveMap::Write(registry, {QChar(u'g'), QStringLiteral("/media/cdrom"), TDriveKind::Optical,
                                QStringLiteral("ID_CDROM=1")});
    TDriveMap::Write(registry, {QChar(u'E'), QStringLiteral("/srv/bluetooth/"), TDriveKind::Folder, QString()});
    const std::vector<TDriveMapping> map = TDriveMap::Load();
    ASSERT_EQ(map.size(), 2u);
    // Written as g, then E, but read back in order of letter and in upper case.
    EXPECT_EQ(map[0].letter, QChar(u'E'));
    // The slash at the end is gone after the round trip.
    EXPECT_EQ(map[0].mountPoint, QStringLiteral("/srv/bluetooth"));
    EXPECT_EQ(map[0].kind, TDriveKind::Folder);
    EXPECT_EQ(map[1].letter, QChar(u'G'));
    EXPECT_EQ(map[1].kind, TDriveKind::Optical);
    EXPECT_EQ(map[1].match, QStringLiteral("ID_CDROM=1"));
}

} // namespace

}  // namespace tst_drive
