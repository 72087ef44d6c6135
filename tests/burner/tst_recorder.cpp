/*
 * Tests the way a SCSI command takes to a recorder and back without needing a real drive. Sense
 * bytes and kernel status values are turned into error texts, a directory tree in a scratch folder
 * plays sysfs, and a fake transport records the commands that TSCSIDevice sends through
 * TPassThrough. The transport factory and the letter lookup of TPassThrough and the source of
 * TDriveMap are global, so tests that replace one put it back at their end. A new factory is set
 * right after a reset and before the device is initialised.
 */
#include "burner/drive/upassthrough.h"
#include "burner/drive/uscsidevice.h"
#include "burner/drive/usensetext.h"
#include "burner/drive/usgiotransport.h"
#include "support/testsupport.h"
#include "system/platform/udrivemap.h"

#include <QDir>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <scsi/sg.h>

namespace tst_recorder {

using namespace pelvaro;
using namespace pelvaro::test;

// Builds fixed-format sense data: response code in byte 0, sense key in byte 2, the count of
// additional bytes in byte 7 and the code pair in bytes 12 and 13. The default length of 10
// reaches up to byte 17 and so covers the pair.
std::array<quint8, 32> Sense(quint8 code, quint8 key, quint8 asc, quint8 ascq, quint8 length = 10)
{
    std::array<quint8, 32> s{};
    s[0] = code;
    s[2] = key;
    s[7] = length;
    s[12] = asc;
    s[13] = ascq;
    return s;
}

// A transport with drives at given addresses that answers INQUIRY and records
// what it was sent.
class FakeTransport : public IScsiTransport
{
public:
    explicit FakeTransport(std::vector<TScsiDrive> drives) : m_drives(std::move(drives)) {}
    QString Name() const override { return QStringLiteral("FAKE"); }
    const std::vector<TScsiDrive> &Drives() const override { return m_drives; }
    TScsiResult Execute(int adapter, int target, int lun, TScsiCommand &c, bool) override
    {
        // Recorded before any address is compared, so commands to an address without a drive show
        // up as well.
        sent.push_back({adapter, target, lun, c.Cdb[0], c.Cdb[1], c.TimeoutMs});
        for (const TScsiDrive &d : m_drives) {
            // Only INQUIRY fills the buffer, with no more bytes than the shorter of buffer and
            // stored reply. Other commands leave the buffer alone, and each command reports the
            // default result.
            if (d.Adapter == adapter && d.Target == target && d.Lun == lun && c.Cdb[0] == 0x12)
                std::memcpy(c.Buffer, d.Inquiry.constData(), size_t(std::min<int>(c.Length, int(d.Inquiry.size()))));
        }
        return TScsiResult();
    }
    struct Sent
    {
        int adapter, target, lun;
        quint8 opcode, byte1;
        int timeout;
    };
    // Grows until a test clears it; tests do so before the step whose commands they want to look
    // at.
    std::vector<Sent> sent;

private:
    std::vector<TScsiDrive> m_drives;
};

TScsiDrive Drive(int adapter, int target, int type, const QString &letter)
{
    TScsiDrive d;
    d.Adapter = adapter;
    d.Target = target;
    // Eight header bytes, then vendor (8), product (16) and revision (4) at their fixed widths, 36
    // bytes in all. The blanks inside the literal are padding and must keep their number.
    d.Inquiry = QByteArray(8, '\0') + QByteArray("PELVARO SIM DVDRW       1.00");
    // The device type sits in byte 0: 5 is a CD or DVD drive, 4 a write-once drive, 0 a disk.
    d.Inquiry[0] = char(type);
    d.Letter = letter;
    return d;
}

TEST(SenseText, StatusAndSenseBecomeTheDriveTexts)
{
    // The sense bytes count when the target status is 2, check condition. A code pair without a
    // text is shown in decimal, so 0x99 and 0x01 give "(153,1)", and a sense key without a name
    // falls back to CHECK CONDITION. Host errors and other target states have texts of their own
    // and need no sense data.
    const struct
    {
        quint8 aspi, host, target;
        std::array<quint8, 32> sense;
        const char *text;
    } cases[] = {
        {1, 0, 0, {}, ""},
        {4, 0, 2, Sense(0x70, 5, 0x21, 0x02), "ILLEGAL REQUEST (INVALID ADDRESS FOR WRITE)"},
        {4, 0, 2, Sense(0x70, 2, 0x04, 0x08), "NOT READY (LOGICAL UNIT NOT READY, LONG WRITE IN PROGRESS)"},
        {4, 0, 2, Sense(0x71, 3, 0x99, 0x01), "MEDIUM ERROR (153,1)"},
        {4, 0, 2, Sense(0xF0, 5, 0x30, 0x05), "ILLEGAL REQUEST (CANNOT WRITE MEDIUM - INCOMPATIBLE FORMAT)"},
        {4, 0, 2, Sense(0x70, 9, 0x3A, 0x00), "CHECK CONDITION (MEDIUM NOT PRESENT)"},
        {4, 0, 2, Sense(0x70, 0x80, 0, 0, 0), "FILEMARK"},
        {4, 0, 2, Sense(0x70, 0, 0, 0, 0), "NO ADDITIONAL SENSE INFORMATION"},
        {4, 0, 2, Sense(0x72, 5, 0x24, 0), "UNKNOWN (INVALID FIELD IN CDB)"},
        {4, 0, 2, Sense(0x00, 0, 0, 0, 0), ""},
        {4, 0, 8, {}, "TARGET BUSY"},
        {4, 0, 0x18, {}, "TARGET RESERVATION CONFLICT"},
        {4, 9, 0, {}, "COMMAND TIMEOUT"},
        {4, 0x12, 0, {}, "DATA OVERRUN"},
        {2, 0, 0, {}, "OPERATION ABORTED BY USER"},
        {0x82, 0, 0, {}, "NO DEVICE"},
        {0xE6, 0, 0, {}, "BUFFER TOO BIG"},
        {0x77, 0, 0, {}, "UNKNOWN"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TSenseText::ErrorText(c.aspi, c.host, c.target, c.sense), QString::fromLatin1(c.text)) << c.text;
    EXPECT_EQ(TSenseText::AdditionalText(0x73, 0x03), QStringLiteral("POWER CALIBRATION AREA ERROR"));
    EXPECT_EQ(TSenseText::AdditionalText(0x72, 0x00), QStringLiteral("SESSION FIXATION ERROR"));
    EXPECT_EQ(TSenseText::AdditionalText(0x64, 0x00), QStringLiteral("ILLEGAL MODE FOR THIS TRACK"));
}

TEST(SgIo, CannedRepliesMapToTheRequestStatus)
{
    quint8 fixed[18] = {0x70, 0, 0x05, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0x24, 0x00};
    // Descriptor format: key and code pair are in bytes 1 to 3, and an information descriptor
    // starts at byte 8. Its 0x80 marks the information as valid, and the value ends in 0x12 0x34.
    quint8 descriptor[20] = {0x72, 0x03, 0x0C, 0x00, 0, 0, 0, 12, 0x00, 0x0A, 0x80, 0, 0, 0, 0, 0, 0, 0, 0x12, 0x34};
    // The opcode decides some results. 2048 bytes left over are an error for a read (0x28), while
    // 60 left over from INQUIRY (0x12) are just a short reply. EPERM passes for 0x01 but is an
    // error for the write 0x2A.
    const struct
    {
        int rc, error;
        quint8 opcode;
        unsigned char status;
        unsigned short host, driver;
        int resid;
        quint8 *sense;
        int senseLength;
        const char *text;
    } cases[] = {
        {0, 0, 0x00, 0, 0, 0, 0, nullptr, 0, ""},
        {0, 0, 0x12, 0x02, 0, 0x08, 0, fixed, 18, "ILLEGAL REQUEST (INVALID FIELD IN CDB)"},
        {0, 0, 0x2A, 0x02, 0, 0x08, 0, descriptor, 20, "MEDIUM ERROR (WRITE ERROR)"},
        {0, 0, 0x2A, 0, 0x03, 0, 0, nullptr, 0, "COMMAND TIMEOUT"},
        {0, 0, 0x2A, 0, 0, 0x06, 0, nullptr, 0, "COMMAND TIMEOUT"},
        {0, 0, 0x00, 0, 0x01, 0, 0, nullptr, 0, "NO DEVICE"},
        {0, 0, 0x00, 0x08, 0, 0, 0, nullptr, 0, "TARGET BUSY"},
        {0, 0, 0x28, 0, 0, 0, 2048, nullptr, 0, "DATA OVERRUN"},
        {0, 0, 0x12, 0, 0, 0, 60, nullptr, 0, ""},
        {-1, ENODEV, 0x00, 0, 0, 0, 0, nullptr, 0, "NO DEVICE"},
        {-1, EPERM, 0x01, 0, 0, 0, 0, nullptr, 0, ""},
        {-1, EPERM, 0x2A, 0, 0, 0, 0, nullptr, 0, "UNEXPECTED BUS FREE"},
    };
    for (const auto &c : cases) {
        sg_io_hdr h;
        // Fields that a case does not set must read as zero, or they could count as an error.
        std::memset(&h, 0, sizeof h);
        h.status = c.status;
        h.masked_status = c.status >> 1;
        h.host_status = c.host;
        h.driver_status = c.driver;
        h.resid = c.resid;
        h.sbp = c.sense;
        h.sb_len_wr = quint8(c.senseLength);
        const TScsiResult r = TSgIoTransport::MapResult(h, c.rc, c.error, c.opcode);
        EXPECT_EQ(TSenseText::ErrorText(r.Aspi, r.Host, r.Target, r.Sense), QString::fromLatin1(c.text)) << c.text;
        // An empty text alone could hide an error without a wording, so these cases must also
        // report completion.
        if (QByteArray(c.text).isEmpty()) {
            EXPECT_EQ(r.Aspi, AspiStatus::Complete);
        }
    }
    // Short timeouts are raised to ten seconds; longer ones pass unchanged.
    EXPECT_EQ(TSgIoTransport::TimeoutFor(2000), 10000u);
    EXPECT_EQ(TSgIoTransport::TimeoutFor(120000), 120000u);
    // Descriptor sense becomes fixed sense with the block of the information descriptor.
    const auto f = FixedSense(descriptor, sizeof descriptor);
    // 0x70 for current fixed sense plus the 0x80 bit for valid information.
    EXPECT_EQ(f[0], 0xF0);
    EXPECT_EQ(f[2], 0x03);
    EXPECT_EQ(f[12], 0x0C);
    EXPECT_EQ(f[5], 0x12);
    EXPECT_EQ(f[6], 0x34);
}

TEST(SgIo, SysfsScanFindsOpticalAndWriteOnceDrives)
{
    ScratchDir scratch;
    // Writes one device directory as sysfs shows it, with a line break after each value. The node
    // is a directory whose last part is the device name, such as block/sr0.
    auto device = [&](const QString &hctl, const char *type, const char *node, const char *model) {
        scratch.write(QStringLiteral("sys/%1/type").arg(hctl), QByteArray(type) + "\n");
        scratch.write(QStringLiteral("sys/%1/vendor").arg(hctl), "HL-DT-ST\n");
        scratch.write(QStringLiteral("sys/%1/model").arg(hctl), QByteArray(model) + "\n");
        scratch.write(QStringLiteral("sys/%1/rev").arg(hctl), "1.02\n");
        QDir().mkpath(scratch.file(QStringLiteral("sys/%1/%2").arg(hctl, QString::fromLatin1(node))));
    };
    device(QStringLiteral("3:0:0:0"), "5", "block/sr0", "DVDRAM GH24NSD1");
    device(QStringLiteral("5:0:1:0"), "4", "scsi_generic/sg4", "WORM");
    device(QStringLiteral("0:0:0:0"), "0", "block/sda", "DISK");
    TPassThrough::SetDriveLetterLookup([](const QString &dev) {
        return dev.endsWith(QStringLiteral("/sr0")) ? QStringLiteral("E") : QString();
    });
    // The lookup is removed again before the drives are read, so the letter E below shows that
    // letters are fetched while the transport is built.
    TSgIoTransport transport(scratch.file(QStringLiteral("sys")), QStringLiteral("/dev/fake"));
    TPassThrough::SetDriveLetterLookup(nullptr);
    ASSERT_EQ(transport.Drives().size(), 2u);
    const TScsiDrive &dvd = transport.Drives()[0];
    // Adapters are numbered by the drives found, not by the host number: hosts 3 and 5 become 0
    // and 1. The target is taken from the address, so 5:0:1:0 keeps its 1.
    EXPECT_EQ(dvd.Adapter, 0);
    EXPECT_EQ(dvd.Device, QStringLiteral("/dev/fake/sr0"));
    EXPECT_EQ(dvd.Letter, QStringLiteral("E"));
    // The reply is put together from the sysfs values at INQUIRY widths; the 15 characters of the
    // model get one blank to fill 16.
    EXPECT_EQ(dvd.Inquiry.mid(8), QByteArray("HL-DT-STDVDRAM GH24NSD1 1.02"));
    EXPECT_EQ(transport.Drives()[1].Adapter, 1);
    EXPECT_EQ(transport.Drives()[1].Target, 1);
}

// Gives each test a device on a fresh layer with four fake drives, the last of them a disk, and
// gathers the debug messages as "level:text".
class DeviceIdTest : public ::testing::Test
{
protected:
    DeviceIdTest()
    {
        // Drops what an earlier test may have left open, so that the factory below is used.
        TPassThrough::ResetForTests();
        TPassThrough::SetTransportFactoryForTests([this] {
            auto t = std::make_unique<FakeTransport>(std::vector<TScsiDrive>{
                Drive(0, 0, 5, QStringLiteral("E")), Drive(1, 0, 5, QString()), Drive(1, 2, 4, QString()), Drive(2, 0, 0, QString())});
            // A plain pointer for looking at the recorded commands. The returned unique_ptr owns
            // the transport, so this one must not be used after a reset.
            fake = t.get();
            return t;
        });
        device.OnDebugMessage = [this](QObject *, const QString &text, int level) {
            messages << QStringLiteral("%1:%2").arg(level).arg(text);
        };
        EXPECT_TRUE(device.InitializeASPI(false, QString()));
    }
    ~DeviceIdTest() override
    {
        TPassThrough::ResetForTests();
        // The factory captures this fixture and must not outlive it.
        TPassThrough::SetTransportFactoryForTests(nullptr);
    }
    FakeTransport *fake = nullptr;
    TSCSIDevice device;
    QStringList messages;
};

TEST_F(DeviceIdTest, ListSelectionAndTimeouts)
{
    // The write-once drive is listed with a remark, while the disk at 2:0:0 is left out.
    EXPECT_EQ(device.DeviceList,
              (QStringList{QStringLiteral("0:0:0,E: PELVARO SIM DVDRW       1.00"), QStringLiteral("1:0:0,?: PELVARO SIM DVDRW       1.00"),
                           QStringLiteral("1:2:0,?: PELVARO SIM DVDRW       1.00 (not supported)")}));
    // Selection goes by the address at the start of the id; the text behind it need not match. The
    // disk is selected in spite of the message, and an empty id deselects without one.
    const struct
    {
        QString id;
        bool selected;
        int adapter, target;
        bool message;
    } cases[] = {
        {QStringLiteral("1:0:0,?: PELVARO"), true, 1, 0, false},
        {QStringLiteral("0:0:0"), true, 0, 0, false},
        {QStringLiteral("abcde"), false, 0, 0, true},
        {QStringLiteral("2:0:0,?: DISK"), true, 2, 0, true},
        {QStringLiteral("ab"), false, 0, 0, true},
        {QString(), false, 0, 0, false},
    };
    for (const auto &c : cases) {
        messages.clear();
        fake->sent.clear();
        device.SetDevice(c.id);
        EXPECT_EQ(messages.contains(QStringLiteral("0:INVALID DEVICE ID / NOT A CD OR DVD DRIVE")), c.message) << c.id.toStdString();
        EXPECT_EQ(device.TestUnitReady(2000), c.selected) << c.id.toStdString();
        if (c.selected) {
            ASSERT_FALSE(fake->sent.empty());
            EXPECT_EQ(fake->sent.back().adapter, c.adapter);
            EXPECT_EQ(fake->sent.back().target, c.target);
            EXPECT_EQ(fake->sent.back().timeout, 10000); // never below 10 s
        } else {
            // Selecting may send commands of its own, but the TEST UNIT READY with opcode 0 must
            // not go out.
            EXPECT_TRUE(fake->sent.empty() || fake->sent.back().opcode != 0x00);
        }
    }
    // The last case left no drive selected, so one is chosen again here.
    device.SetDevice(QStringLiteral("0:0:0,E:"));
    // The padded fields are joined with one more blank each, hence the doubled gap after the
    // vendor.
    EXPECT_EQ(device.DeviceName, QStringLiteral("PELVARO  SIM DVDRW        1.00"));
    EXPECT_EQ(device.GetDriveLetter(), QStringLiteral("E"));
    fake->sent.clear();
    device.SynchronizeCache(true, 1800000);
    EXPECT_EQ(fake->sent.back().timeout, 1800000);
    EXPECT_EQ(fake->sent.back().byte1 & 0xE0, 0); // no LUN bits
}

TEST(PassThrough, DriveLettersComeFromTheOpticalEntriesOfTheDriveMap)
{
    const auto mapping = [](QChar letter, TDriveKind kind, const QString &match) {
        TDriveMapping m;
        m.letter = letter;
        m.kind = kind;
        m.match = match;
        return m;
    };
    // D names the same node but is no optical drive, so F has to win. F also shows that a match
    // may hold several properties parted by a semicolon.
    TDriveMap::SetSource([&] {
        return std::vector<TDriveMapping>{mapping(u'D', TDriveKind::Usb, QStringLiteral("DEVNAME=/dev/null")),
                                          mapping(u'F', TDriveKind::Optical, QStringLiteral("DEVNAME=/dev/null;MAJOR=1")),
                                          mapping(u'G', TDriveKind::Optical, QStringLiteral("DEVNAME=/dev/zero"))};
    });
    // /dev/null stands in for an optical drive's node: its properties come from the kernel.
    EXPECT_EQ(TPassThrough::DriveLetter(QStringLiteral("/dev/null")), QStringLiteral("F"));
    // This node exists but no entry names it; the next one does not exist at all. Both give an
    // empty letter.
    EXPECT_EQ(TPassThrough::DriveLetter(QStringLiteral("/dev/full")), QString());
    EXPECT_EQ(TPassThrough::DriveLetter(QStringLiteral("/dev/missing")), QString());
    // The source refers to the local helper above and must go before that leaves its scope.
    TDriveMap::SetSource(nullptr);
}

TEST(PassThrough, WithoutDrivesTheLayerStaysClosed)
{
    ScratchDir scratch;
    // An empty sysfs folder: the scan runs but finds no drive.
    QDir().mkpath(scratch.file(QStringLiteral("sys")));
    TPassThrough::ResetForTests();
    TPassThrough::SetTransportFactoryForTests(
        [&] { return std::make_unique<TSgIoTransport>(scratch.file(QStringLiteral("sys")), QStringLiteral("/dev/fake")); });
    TSCSIDevice device;
    EXPECT_FALSE(device.InitializeASPI(true, QString()));
    EXPECT_FALSE(device.InitializeASPI(false, QStringLiteral("WNASPI32.DLL")));
    EXPECT_FALSE(device.ASPIInitialized());
    EXPECT_EQ(device.GetDeviceCount(), 0);
    // Commands without an open layer or a selected drive are not sent.
    EXPECT_FALSE(device.TestUnitReady(5000));
    EXPECT_EQ(device.LastError(), QStringLiteral("NO DEVICE"));
    // The factory holds a reference to the scratch folder of this test.
    TPassThrough::SetTransportFactoryForTests(nullptr);
}

}  // namespace tst_recorder
