// The verdicts the order screen asks about before it adds a picture: the copy's
// name, the Adobe RGB colour space (with the one-time conversion test) and the
// resolution for the article.

#include "business/catalogue/uartikel.h"
#include "business/import/uauftragcustomfilecheck.h"
#include "business/settings/ukioskapplicationsettings.h"
#include "business/settings/uusersettings.h"
#include "business/settings/tst_settingssupport.h"
#include "support/imagingtools.h"
#include "system/files/ucheckedfilecopy.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <gtest/gtest.h>

namespace tst_addfilecheck {

using namespace pelvaro;
using namespace pelvaro::test;

namespace {

// Appended behind a picture's end, these bytes make the check take the file for Adobe RGB. The
// read-ahead in the test further down is given the same bytes.
const QByteArray kAdobeMarker = QByteArrayLiteral("Adobe RGB (1998)");
// Least size in percent, warning size in percent, and dpi. At 300 dpi 10 cm are 1181 pixels, so a
// width below 590 is too small and one below 944.8 loses quality.
const TImageCheckLimits kLimits{50, 80, 300};

// A JPEG of one colour with bytes after its end (a marker where the file
// tells its colour space).
QByteArray Jpeg(int width, int height, const QByteArray &tail = QByteArray())
{
    QImage picture(width, height, QImage::Format_RGB888);
    picture.fill(Qt::darkCyan);
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    // EXPECT and not ASSERT: gtest's ASSERT macros return without a value, which a function
    // returning QByteArray does not allow.
    EXPECT_TRUE(picture.save(&out, "JPG", 70));
    return out.data() + tail;
}

} // namespace

// Each test gets a fresh demo station with the settings singleton on top of it, and two scratch
// folders: one holds the source pictures, the other stands in as the check's temp folder. Tests
// steer a check by changing the singleton's Adobe RGB flags, or the check's own fields after
// MakeCheck().
class AddFileCheck : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_station = std::make_unique<TestStation>();
        m_station->putDemo();
        TApplicationSettings::CreateInstance<TKioskApplicationSettings>();
    }
    void TearDown() override
    {
        // The reverse of SetUp: the settings go first, while the station they were created on
        // still stands.
        TApplicationSettings::FreeInstance();
        m_station.reset();
    }
    // A reference into the live settings: what a test sets here is seen by the next Check(), and
    // what Check() stores can be read back here.
    TAdobeRgbUserSettings &Adobe() { return TApplicationSettings::Instance().UserSettings().AdobeRgb; }
    int Counter() const { return TApplicationSettings::Instance().AuftragFilenameNummernkreis.Value(); }
    // Pending and Ahead keep their defaults; tests that need them set them on the returned check.
    TAuftragCustomFileCheck MakeCheck() const
    {
        TAuftragCustomFileCheck check;
        check.TempDirectory = m_temp.path();
        check.Limits = kLimits;
        return check;
    }

    std::unique_ptr<TestStation> m_station;
    ScratchDir m_medium;
    ScratchDir m_temp;
};

TEST_F(AddFileCheck, NamesTooLongForTheCopyAreRefusedBeforeTheFileIsRead)
{
    // The copy is numbered after the lines still to be copied: a name that fits
    // behind "<n>-" no longer fits once the number takes one more digit.
    const int number = Counter() + 1;
    const int digits = int(QString::number(number).size());
    // The limit is 255 bytes for number, hyphen and name together. With number 8 that leaves 253
    // bytes for the name, with number 42 only 252.
    const int widest = 255 - digits - 1; // bytes the name may take behind "<n>-"
    // Becomes the smallest number with one more digit, then the distance to it. For number 42 it
    // grows to 100 and ends as 58; 58 pending lines move the copy from 42 to 100, and the name
    // loses one byte of room.
    int nextDigit = 1;
    for (int i = 0; i < digits; ++i)
        nextDigit *= 10;
    nextDigit -= number; // lines pending until the number takes one more digit
    // A name of exactly the widest bytes in few characters (two bytes a letter).
    const QString wide = QString((widest - 4) / 2, QChar(0x00E4)) + QString((widest - 4) % 2, u'a') + QStringLiteral(".jpg");
    struct Case
    {
        const char *what;
        QString temp;
        QString name;
        int pending;
        bool tooLong;
    };
    const QString shortTemp = QStringLiteral("/t/");
    // 242 characters with both slashes. The limit counts another "/" although the folder already
    // ends in one, so 11 are left for the name: 7 letters and ".jpg" make 254, 8 letters make 255.
    // The number in front of the copy's name does not count here.
    const QString longTemp = QStringLiteral("/") + QString(240, u'd') + u'/';
    // temp + "/" + name: 254 characters are taken, 255 refused.
    const int room = 254 - int(longTemp.size()) - 1;
    // The wide name shows that bytes count, not characters: for 253 bytes it has 124 two-byte
    // letters, one "a" and ".jpg", which is only 129 characters.
    const Case cases[] = {
        {"short name", shortTemp, QStringLiteral("IMG_0001.JPG"), 0, false},
        {"widest name", shortTemp, wide, 0, false},
        {"widest name behind a longer number", shortTemp, wide, nextDigit, true},
        {"a byte more", shortTemp, u'a' + wide, 0, true},
        {"path of 254", longTemp, QString(room - 4, u'b') + QStringLiteral(".jpg"), 0, false},
        {"path of 255", longTemp, QString(room - 3, u'b') + QStringLiteral(".jpg"), 0, true},
    };
    for (const Case &c : cases) {
        TAuftragCustomFileCheck check = MakeCheck();
        check.TempDirectory = c.temp;
        check.Pending = c.pending;
        // The file is not there: a name too long is refused without reading it,
        // any other one raises the read's error.
        const QString folder = m_medium.file(QStringLiteral("missing"));
        if (c.tooLong) {
            const TAuftragCustomFileVerdict verdict = check.Check(folder, c.name, nullptr);
            EXPECT_TRUE(verdict.NameTooLong) << c.what;
            EXPECT_TRUE(verdict.Digest.IsEmpty()) << c.what;
        } else {
            EXPECT_THROW(check.Check(folder, c.name, nullptr), EInOutError) << c.what;
        }
        // The static test must agree with Check(), which works out the copy's number itself: the
        // counter, plus the pending lines, plus one.
        EXPECT_EQ(TAuftragCustomFileCheck::IsNameTooLong(c.temp, c.name, Counter() + c.pending + 1), c.tooLong)
            << c.what;
    }
}

TEST_F(AddFileCheck, AdobeRgbIsTestedOnceAndUnconvertedFilesAreNamed)
{
    enum TStation { Untested, Passed, Failed, Deactivated };
    struct Case
    {
        const char *what;
        bool adobeFile;
        TStation station;
        bool profile; // "srgb.icm" in the program folder
        bool unconverted;
        bool testedAfter;
        bool passedAfter;
    };
    // The profile matters only while the test is still to be run. A station that has passed counts
    // as converting even with the profile gone, and one that has failed stays failed even with the
    // profile there.
    const Case cases[] = {
        {"sRGB file, untested station", false, Untested, true, false, false, false},
        {"Adobe RGB, untested station: the test passes", true, Untested, true, false, true, true},
        {"Adobe RGB, untested station without a profile: the test fails", true, Untested, false, true, true, false},
        {"Adobe RGB, tested and passed", true, Passed, false, false, true, true},
        {"Adobe RGB, tested and failed: not tested again", true, Failed, true, true, true, false},
        {"Adobe RGB, conversion switched off: never tested", true, Deactivated, true, true, false, false},
    };
    const QString profile = m_station->programDir() + QStringLiteral("/SRGB.ICM");
    const QString file = m_medium.write(QStringLiteral("a.jpg"), Jpeg(240, 160, kAdobeMarker));
    const QString plain = m_medium.write(QStringLiteral("p.jpg"), Jpeg(240, 160));
    for (const Case &c : cases) {
        // QFile::copy does not overwrite, and the cases without a profile must not find the one
        // left by an earlier case.
        QFile::remove(profile);
        if (c.profile) {
            ASSERT_TRUE(QFile::copy(QString::fromLatin1(kIccSrgb), profile));
        }
        TAdobeRgbUserSettings &adobe = Adobe();
        // Back to the defaults first, since Check() may have stored a test result in the case
        // before.
        adobe = TAdobeRgbUserSettings();
        // Deactivated leaves HasTested false, so that row also shows that switching conversion off
        // keeps the test from running.
        adobe.HasTested = c.station == Passed || c.station == Failed;
        adobe.Passed = c.station == Passed;
        adobe.Deactivated = c.station == Deactivated;
        const QString path = c.adobeFile ? file : plain;
        const TAuftragCustomFileVerdict verdict = MakeCheck().Check(m_medium.path(), QFileInfo(path).fileName(), nullptr);
        EXPECT_FALSE(verdict.NameTooLong) << c.what;
        EXPECT_EQ(verdict.AdobeRgbUnconverted, c.unconverted) << c.what;
        EXPECT_EQ(adobe.HasTested, c.testedAfter) << c.what;
        EXPECT_EQ(adobe.Passed, c.passedAfter) << c.what;
        EXPECT_EQ(verdict.Digest.Md5, TCheckedFileCopy::Digest(path).Md5) << c.what;
        // No read-ahead is attached, so the file has no place in one.
        EXPECT_EQ(verdict.AheadIndex, -1) << c.what;
        if (c.station == Untested && c.adobeFile) {
            // The answer is stored: the user settings read again know it.
            TApplicationSettings::Instance().UserSettings().Reload();
            EXPECT_TRUE(Adobe().HasTested) << c.what;
            EXPECT_EQ(Adobe().Passed, c.passedAfter) << c.what;
        }
    }
}

TEST_F(AddFileCheck, ResolutionVerdictsForTheArticle)
{
    TArtikel tenByFifteen;
    tenByFifteen.Name = QStringLiteral("10x15");
    tenByFifteen.Width = 10;
    tenByFifteen.Height = 15;
    // Without a width and height there is nothing to measure against: the verdict is Fine, just as
    // with no article at all.
    const TArtikel noSize;
    struct Case
    {
        int width, height;
        const TArtikel *article;
        std::uint8_t verdict;
    };
    const Case cases[] = {
        {1000, 1500, &tenByFifteen, TImageValidator::Fine},
        {1500, 1000, &tenByFifteen, TImageValidator::Fine},
        {600, 800, &tenByFifteen, TImageValidator::QualityLoss},
        {500, 800, &tenByFifteen, TImageValidator::TooSmall},
        {800, 500, &tenByFifteen, TImageValidator::TooSmall},
        {500, 800, &noSize, TImageValidator::Fine},
        {500, 800, nullptr, TImageValidator::Fine},
    };
    for (const Case &c : cases) {
        const QString name = QStringLiteral("%1x%2.jpg").arg(c.width).arg(c.height);
        m_medium.write(name, Jpeg(c.width, c.height));
        const TAuftragCustomFileVerdict verdict = MakeCheck().Check(m_medium.path(), name, c.article);
        const std::string what = name.toStdString() + (c.article == &tenByFifteen ? " for 10x15" : "");
        // The size is reported as the file has it: 1500 x 1000 stays landscape, although the
        // resolution is judged in portrait.
        EXPECT_EQ(verdict.Width, c.width) << what;
        EXPECT_EQ(verdict.Height, c.height) << what;
        EXPECT_EQ(verdict.Resolution, c.verdict) << what;
        if (c.article == &tenByFifteen) {
            // 1181 x 1772 pixels at 300 dpi, half of them at least, in portrait.
            EXPECT_EQ(verdict.MinWidth, 590) << what;
            EXPECT_EQ(verdict.MinHeight, 886) << what;
        }
    }
}

TEST_F(AddFileCheck, FilesReadAheadAreTakenWithTheirPlace)
{
    const QString a = m_medium.write(QStringLiteral("a.jpg"), Jpeg(240, 160));
    const QString b = m_medium.write(QStringLiteral("b.jpg"), Jpeg(160, 240, kAdobeMarker));
    // With the test already passed, the marker in b.jpg leads neither to a new test nor to an
    // unconverted verdict.
    Adobe().HasTested = true;
    Adobe().Passed = true;
    // The check only gets a pointer to this, so it has to outlive the calls to Check() below.
    TFileDigestAhead ahead({a, b}, 0, kAdobeMarker);
    TAuftragCustomFileCheck check = MakeCheck();
    check.Ahead = &ahead;
    const TAuftragCustomFileVerdict first = check.Check(m_medium.path(), QStringLiteral("a.jpg"), nullptr);
    // The folder is given with a trailing slash this time and must still lead to the same entry of
    // the list.
    const TAuftragCustomFileVerdict second = check.Check(m_medium.path() + u'/', QStringLiteral("b.jpg"), nullptr);
    EXPECT_EQ(first.AheadIndex, 0);
    EXPECT_EQ(second.AheadIndex, 1);
    EXPECT_EQ(first.Digest.Md5, TCheckedFileCopy::Digest(a).Md5);
    EXPECT_EQ(second.Digest.Md5, TCheckedFileCopy::Digest(b).Md5);
    EXPECT_FALSE(second.AdobeRgbUnconverted);
    EXPECT_EQ(second.Width, 160);
}

TEST_F(AddFileCheck, APictureTheLibraryCannotReadStillGetsItsAdobeRgbVerdictFirst)
{
    // The bytes read, the size not: the Adobe RGB question comes before the error.
    m_medium.write(QStringLiteral("broken.jpg"), QByteArray("\xFF\xD8\xFF\xE0 no picture ") + kAdobeMarker);
    // Tested and failed: the marker alone settles the verdict, with no conversion test on a
    // picture that cannot be decoded.
    Adobe().HasTested = true;
    Adobe().Passed = false;
    const TAuftragCustomFileVerdict verdict = MakeCheck().Check(m_medium.path(), QStringLiteral("broken.jpg"), nullptr);
    EXPECT_TRUE(verdict.AdobeRgbUnconverted);
    // Check() hands the decoding error back in the verdict instead of throwing it, unlike a
    // missing file, which throws. ASSERT stops here if it is empty, because rethrowing a null
    // exception_ptr is undefined.
    ASSERT_TRUE(verdict.SizeError);
    EXPECT_THROW(std::rethrow_exception(verdict.SizeError), Exception);
}

} // namespace tst_addfilecheck
