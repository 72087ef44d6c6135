// Images picked in the design step go into the project's temp folder under the
// first free "<prefix>_nnnnn.jpg": sRGB JPEGs byte for byte, Adobe RGB pictures
// converted with the program folder's profile (as ImageMagick's own convert
// does it), other kinds re-encoded from their first frame; unreadable, refused
// and the station's own files leave nothing behind.

#include "plugin/common/gui/konfiguration/upluginimagefileimporter.h"
#include "business/settings/uusersettings.h"
#include "plugin/common/engine/upluginapplicationsettings.h"
#include "system/image/uexiflibrary.h"
#include "system/platform/udrivemap.h"
#include "system/image/uimagelibrary.h"
#include "system/uexception.h"
#include "plugin/common/engine/pluginenginesupport.h"
#include "support/testsupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace pelvaro;

namespace tst_imagefileimporter {

// Both profiles are read from the system's colour directory, so the conversion tests need them
// installed there. This one makes the Adobe RGB sources; the sRGB one is copied into the program
// folder as srgb.icm.
const QString kAdobeProfile = QStringLiteral("/usr/share/color/icc/compatibleWithAdobeRGB1998.icc");
const QString kSrgbProfile = QStringLiteral("/usr/share/color/icc/sRGB.icc");

// Runs a command line tool to its end and returns its trimmed output. Without exitCode a non-zero
// result fails the test but does not stop it; with exitCode the caller judges the code, which cmp
// and compare need because they return 1 for files that merely differ.
QString RunTool(const QString &tool, const QStringList &args, int *exitCode = nullptr)
{
    QProcess p;
    // compare prints its metric on the error channel, so without merging, the returned string
    // would be empty and the pixel counts lost.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(tool, args);
    p.waitForFinished(-1);
    if (exitCode)
        *exitCode = p.exitCode();
    else
        EXPECT_EQ(p.exitCode(), 0) << tool.toStdString() << ": " << p.readAll().toStdString();
    return QString::fromLocal8Bit(p.readAll()).trimmed();
}

// A file that cannot be opened gives an empty array, just like an empty file, so callers cannot
// tell the two apart from the result.
QByteArray Bytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The settings object SetUp installs for every test here; its prefix is the reason the expected
// names read KAL_00000.jpg and so on.
struct Root : TPluginApplicationSettings
{
    friend class TApplicationSettings;
    QString GetPluginImportPrefix() const override { return QStringLiteral("KAL"); }
};

class ImageImport : public ::testing::Test
{
protected:
    // The settings instance has to exist before the temp path is asked of it. The path gets a
    // trailing slash so that tests can append bare file names; the folder itself is not created
    // here, so tests that put something in it first call mkpath.
    void SetUp() override
    {
        station.putDemo();
        TApplicationSettings::CreateInstance<Root>();
        temp = TPluginApplicationSettings::Instance().GetTempSubDirectory(QStringLiteral("wandkalender")) + u'/';
        QDir().mkpath(media.path());
    }
    // Hands out a reference, so a test can preset HasTested and Passed to skip the station's own
    // conversion test, or read what an import stored there.
    TAdobeRgbUserSettings &Adobe() { return TApplicationSettings::Instance().UserSettings().AdobeRgb; }
    // QFile::copy does not overwrite, so a profile already in place stays. Tests that leave this
    // call out run with no srgb.icm in the program folder.
    void InstallProfile() { QFile::copy(kSrgbProfile, station.programDir() + QStringLiteral("/srgb.icm")); }

    // Blocks of saturated colours, where a change of colour space shows.
    QString Picture(const QString &name, const char *format = "JPEG") const
    {
        // Four columns of 32 x 64 pixels fill the width, 8192 pixels in all, so each colour covers
        // 2048 of them; the pixel counts from compare are measured against this.
        QImage img(128, 64, QImage::Format_RGB32);
        const QColor colours[] = {QColor(0, 200, 0), QColor(220, 30, 40), QColor(20, 40, 230), QColor(240, 240, 60)};
        for (int i = 0; i < 4; ++i)
            for (int y = 0; y < 64; ++y)
                for (int x = 0; x < 32; ++x)
                    img.setPixelColor(i * 32 + x, y, colours[i]);
        const QString path = media.file(name);
        img.save(path, format, 95);
        return path;
    }
    // Writes the picture with the Adobe RGB profile embedded, by way of a plain copy that is
    // removed again, so only the named file remains in the media folder.
    QString AdobePicture(const QString &name) const
    {
        const QString plain = Picture(QStringLiteral("plain-") + name);
        const QString path = media.file(name);
        RunTool(QStringLiteral("convert"), {plain, QStringLiteral("-profile"), kAdobeProfile, path});
        QFile::remove(plain);
        return path;
    }
    // Folders and hidden entries are listed too, so a leftover of either kind fails the checks for
    // an exact or empty list. A temp folder that does not exist gives an empty list.
    QStringList TempFiles() const
    {
        return QDir(temp).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    }
    // Uses a fresh importer for each call, so no counter can carry over inside the object. Each
    // question is noted as "name:kind", for example "adobe.jpg:1", and answered with
    // allowUnconverted. An exception from Execute passes through to the test.
    QString Import(const QString &source)
    {
        TPluginImageFileImporter importer(temp);
        importer.OnConfirm = [this](const QString &name, int kind, bool &allow) {
            questions << QStringLiteral("%1:%2").arg(name).arg(kind);
            allow = allowUnconverted;
        };
        importer.Execute(source);
        return importer.ImportedFileName;
    }

    test::PluginTestStation station;
    test::ScratchDir media;
    QString temp;
    // Grows over all imports of a test; a test that checks several cases has to clear it between
    // them.
    QStringList questions;
    bool allowUnconverted = true;
};

} // namespace tst_imagefileimporter

using tst_imagefileimporter::Bytes;
using tst_imagefileimporter::ImageImport;
using tst_imagefileimporter::RunTool;

TEST_F(ImageImport, NamesFollowTheCounterAndSkipTakenNames)
{
    const QString a = Picture(QStringLiteral("a.jpg"));
    EXPECT_EQ(Import(a), temp + QStringLiteral("KAL_00000.jpg"));
    EXPECT_EQ(Import(a), temp + QStringLiteral("KAL_00001.jpg"));
    // A folder of the next name takes it too; a freed name is used again.
    QDir().mkpath(temp + QStringLiteral("KAL_00002.jpg"));
    // Now 00000 is free while 00001 and the folder 00002 are taken, so the next two imports give
    // 00000 and then 00003: the search starts from the lowest number and does not continue after
    // the last one used.
    QFile::remove(temp + QStringLiteral("KAL_00000.jpg"));
    EXPECT_EQ(Import(a), temp + QStringLiteral("KAL_00000.jpg"));
    EXPECT_EQ(Import(a), temp + QStringLiteral("KAL_00003.jpg"));
    EXPECT_EQ(TempFiles(), (QStringList{"KAL_00000.jpg", "KAL_00001.jpg", "KAL_00002.jpg", "KAL_00003.jpg"}));
}

TEST_F(ImageImport, AFreedNameLosesTheScreenPictureOfItsFormerImage)
{
    // The canvas keeps a reduced picture beside an image; one left by a removed
    // image would be shown for the new one of the same name.
    QDir().mkpath(temp);
    // Only the reduced picture exists, not KAL_00000.jpg itself, so the number still counts as
    // free. The import has to take it and delete this file as well.
    QFile::copy(Picture(QStringLiteral("old.jpg")), temp + QStringLiteral("KAL_00000.preview.jpg"));
    EXPECT_EQ(Import(Picture(QStringLiteral("a.jpg"))), temp + QStringLiteral("KAL_00000.jpg"));
    EXPECT_EQ(TempFiles(), QStringList{"KAL_00000.jpg"});
}

TEST_F(ImageImport, SrgbJpegIsCopiedByteForByte)
{
    // Marked sRGB in its EXIF data: copied even though it carries an Adobe RGB profile.
    const QString tagged = AdobePicture(QStringLiteral("tagged.jpg"));
    // Without -overwrite_original exiftool would keep a backup of the unmarked picture beside the
    // file.
    RunTool(QStringLiteral("exiftool"), {QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                                         QStringLiteral("-ColorSpace=sRGB"), tagged});
    // This one has no EXIF data, so IsSRgb is false for it, and yet it is copied: having no
    // profile and a .jpg ending in any case is enough.
    const QString plain = Picture(QStringLiteral("plain.JPG"));
    // Conversion is made fully available, with the test passed and the profile present, so a byte
    // for byte copy shows a decision and not a lack of means.
    Adobe().HasTested = Adobe().Passed = true;
    InstallProfile();
    for (const QString &source : {tagged, plain}) {
        const QString target = Import(source);
        int code = -1;
        RunTool(QStringLiteral("cmp"), {source, target}, &code);
        EXPECT_EQ(code, 0) << source.toStdString();
    }
    EXPECT_TRUE(questions.isEmpty());
}

TEST_F(ImageImport, AdobeRgbIsConvertedAsConvertDoesIt)
{
    InstallProfile();
    const QString source = AdobePicture(QStringLiteral("adobe.jpg"));
    // A source taken for sRGB would be copied unchanged and the rest would prove nothing, so the
    // test stops here in that case.
    ASSERT_FALSE(TPluginImageFileImporter::IsSRgb(source));
    const QString target = Import(source); // the first one runs the station's test
    // This test sets neither flag, so both values must come from the import, which also has to
    // leave the plugin settings marked as modified.
    EXPECT_TRUE(Adobe().HasTested);
    EXPECT_TRUE(Adobe().Passed);
    EXPECT_TRUE(TApplicationSettings::Instance().UserSettings().Plugins.IsModified());
    const QString reference = media.file(QStringLiteral("reference.jpg"));
    RunTool(QStringLiteral("convert"), {source, QStringLiteral("-profile"), station.programDir() + QStringLiteral("/srgb.icm"),
                                        QStringLiteral("-quality"), QStringLiteral("90"), reference});
    int code = -1;
    const QString differing = RunTool(QStringLiteral("compare"),
                                      {QStringLiteral("-metric"), QStringLiteral("AE"), QStringLiteral("-fuzz"),
                                       QStringLiteral("1%"), target, reference, QStringLiteral("null:")},
                                      &code);
    // AE counts the pixels that differ by more than the fuzz value. Not one of the 8192 may be
    // more than 1% away from the reference, which is made with the same profile at quality 90.
    EXPECT_EQ(differing, QStringLiteral("0"));
    // ... and it is no copy of the original: its colours changed.
    const QString unconverted = RunTool(QStringLiteral("compare"),
                                        {QStringLiteral("-metric"), QStringLiteral("AE"), QStringLiteral("-fuzz"),
                                         QStringLiteral("10%"), target, source, QStringLiteral("null:")},
                                        &code);
    // One colour column changing by more than 10% gives about 2048 pixels, so a single shifted
    // colour is enough to pass the limit.
    EXPECT_GT(unconverted.toInt(), 1000);
    EXPECT_TRUE(questions.isEmpty());
}

TEST_F(ImageImport, AdobeRgbWithoutAWorkingConversionAsksFirst)
{
    const QString source = AdobePicture(QStringLiteral("adobe.jpg"));
    struct Case
    {
        const char *name;
        bool profile;
        bool passed;
        bool allow;
        QStringList questions;
        bool imported;
    };
    // A missing profile settles the matter before the test result counts: the first row has passed
    // set and still is not converted. A question comes only when the profile is there but the test
    // failed.
    const Case cases[] = {
        {"no profile in the program folder: no question", false, true, true, {}, true},
        {"test failed, customer goes on", true, false, true, {"adobe.jpg:1"}, true},
        {"test failed, customer declines", true, false, false, {"adobe.jpg:1"}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // An earlier case may have installed the profile, so it is removed to start each case from
        // a known state; the temp folder and the questions are reset for the same reason.
        QFile::remove(station.programDir() + QStringLiteral("/srgb.icm"));
        if (c.profile)
            InstallProfile();
        QDir(temp).removeRecursively();
        questions.clear();
        // Presetting the flag keeps the import from running its own test, which would replace the
        // result the case asks for.
        Adobe().HasTested = true;
        Adobe().Passed = c.passed;
        allowUnconverted = c.allow;
        if (c.imported) {
            const QString target = Import(source);
            // Re-encoded, not converted: the colours stay those of the source.
            int code = -1;
            EXPECT_NE(Bytes(target), Bytes(source));
            EXPECT_EQ(RunTool(QStringLiteral("compare"),
                              {QStringLiteral("-metric"), QStringLiteral("AE"), QStringLiteral("-fuzz"), QStringLiteral("10%"),
                               target, source, QStringLiteral("null:")},
                              &code),
                      QStringLiteral("0"));
        } else {
            // A declined question ends in EAbort, and the count below then requires that no file
            // was left in the temp folder.
            EXPECT_THROW(Import(source), EAbort);
        }
        EXPECT_EQ(questions, c.questions);
        EXPECT_EQ(TempFiles().size(), c.imported ? 1 : 0);
    }
}

TEST_F(ImageImport, OtherKindsAreWrittenAsJpegFromTheirFirstFrame)
{
    // A four-page TIFF, each page another size: the first one is taken.
    const QString tiff = media.file(QStringLiteral("pages.tif"));
    RunTool(QStringLiteral("convert"), {QStringLiteral("-size"), QStringLiteral("40x30"), QStringLiteral("xc:red"),
                                        QStringLiteral("-size"), QStringLiteral("50x30"), QStringLiteral("xc:green"),
                                        QStringLiteral("-size"), QStringLiteral("60x30"), QStringLiteral("xc:blue"),
                                        QStringLiteral("-size"), QStringLiteral("70x30"), QStringLiteral("xc:white"),
                                        tiff});
    // Confirms that the TIFF really holds four pages; with a single page the first frame check
    // would pass for nothing.
    ASSERT_EQ(RunTool(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%p "), tiff}),
              QStringLiteral("0 1 2 3"));
    const QString png = Picture(QStringLiteral("b.png"), "PNG");
    // The same kind of picture as the plain .JPG that is copied elsewhere, but with the ending
    // .jpeg it is re-encoded, so the bytes must differ.
    const QString jpeg = Picture(QStringLiteral("c.jpeg"));
    for (const QString &source : {tiff, png, jpeg}) {
        SCOPED_TRACE(source.toStdString());
        const QString target = Import(source);
        EXPECT_EQ(ImageLibrary::SniffFileFormat(target), TImageFormat::Jpeg);
        EXPECT_NE(Bytes(target), Bytes(source));
    }
    // The TIFF comes first in the loop and so owns number 00000. A width of 50, 60 or 70 would
    // show that a later page was taken.
    EXPECT_EQ(ImageLibrary::PingSize(temp + QStringLiteral("KAL_00000.jpg")), QSize(40, 30));
    EXPECT_EQ(TempFiles(), (QStringList{"KAL_00000.jpg", "KAL_00001.jpg", "KAL_00002.jpg"}));
}

TEST_F(ImageImport, UnreadableOrRefusedFilesLeaveNothing)
{
    const QByteArray jpeg = Bytes(Picture(QStringLiteral("good.jpg")));
    const QString fifo = media.file(QStringLiteral("pipe.jpg"));
    // Opening a named pipe for reading blocks until someone writes to it, so an import that simply
    // opened this file would hang.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // A perfectly readable picture, refused only because it lies in the program folder.
    const QString inStation = station.programDir() + QStringLiteral("/plugins/kalender/vorlagen/bild.jpg");
    QDir().mkpath(QFileInfo(inStation).path());
    QFile::copy(media.file(QStringLiteral("good.jpg")), inStation);
    // The sources cover text under two image endings, a JPEG cut off after 20 bytes, an empty
    // file, the pipe, a missing file and the station's own picture.
    const QString sources[] = {
        media.write(QStringLiteral("text.jpg"), "no picture at all"),
        media.write(QStringLiteral("text.png"), "no picture at all"),
        media.write(QStringLiteral("cut.jpg"), jpeg.left(20)),
        media.write(QStringLiteral("empty.jpg"), QByteArray()),
        fifo,
        media.file(QStringLiteral("missing.jpg")),
        inStation,
    };
    for (const QString &source : sources) {
        SCOPED_TRACE(source.toStdString());
        // Refused in what the import spends, not on a wait; the wall clock
        // only ends a hang.
        test::ProcessorClock spent;
        QElapsedTimer clock;
        clock.start();
        EXPECT_THROW(Import(source), ApplicationException);
        EXPECT_LT(spent.elapsedMs(), 10000);
        EXPECT_LT(clock.elapsed(), 120000);
        EXPECT_TRUE(TempFiles().isEmpty()) << TempFiles().join(u' ').toStdString();
    }
}

TEST_F(ImageImport, ColourSpaceIsReadFromTheExifData)
{
    struct Case
    {
        const char *stored; // the number in the EXIF field; nullptr: no EXIF data at all
        QString text;
        bool srgb;
    };
    const Case cases[] = {
        {nullptr, QString(), false},
        {"1", QStringLiteral("sRGB"), true},
        {"65535", QStringLiteral("Uncalibrated"), false},
        {"2", QStringLiteral("2"), false},
    };
    // One exiftool run writes every file's field.
    QStringList files, arguments;
    for (const Case &c : cases) {
        files << Picture(QStringLiteral("cs%1.jpg").arg(files.size()));
        // Each file's options end with -execute, which separates the commands within one run; -n
        // makes exiftool take the value as a raw number. The three files with a value give 18
        // arguments, and the last separator is dropped before the call.
        if (c.stored)
            arguments << QStringLiteral("-q") << QStringLiteral("-n") << QStringLiteral("-overwrite_original")
                      << QStringLiteral("-ColorSpace=") + QLatin1String(c.stored) << files.last() << QStringLiteral("-execute");
    }
    RunTool(QStringLiteral("exiftool"), arguments.mid(0, arguments.size() - 1));
    // files and cases run in parallel: Picture was called once per case, in order, so index i
    // means the same entry in both. A number without a known name, such as 2, is returned as its
    // digits.
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.stored ? c.stored : "none");
        EXPECT_EQ(ExifLibrary::ReadColorSpace(files[int(i)]), c.text);
        EXPECT_EQ(TPluginImageFileImporter::IsSRgb(files[int(i)]), c.srgb);
    }
    // Damaged EXIF data: logged, not sRGB.
    QByteArray broken = Bytes(Picture(QStringLiteral("broken.jpg")));
    // The damaged block goes in at offset 2, right behind the JPEG start marker. The length 18 is
    // passed because the data contains zero bytes, and the literal is split before "Exif" because
    // the E would otherwise be read as part of the hex escape.
    broken.insert(2, QByteArray("\xFF\xE1\x00\x10"
                                "Exif\0\0MM\0*\xFF\xFF\xFF\xFF",
                                18));
    EXPECT_FALSE(TPluginImageFileImporter::IsSRgb(media.write(QStringLiteral("broken.jpg"), broken)));
}

TEST_F(ImageImport, TheStationsOwnFilesAreToldFromTheCustomers)
{
    // A medium may be mounted inside a folder of the station: its files are the customer's.
    const QString mount = station.home() + QStringLiteral("/medien/karte");
    QDir().mkpath(mount);
    // Declares the folder as a card in drive E. Without this mapping its path would lie under the
    // station's home folder like b.jpg, which counts as the station's own.
    TDriveMap::SetSource([mount] { return std::vector<TDriveMapping>{{QChar('E'), mount, TDriveKind::Card, {}}}; });
    const QString picture = Picture(QStringLiteral("p.jpg"));
    struct Case
    {
        QString file;
        bool station;
    };
    const Case cases[] = {
        {station.programDir() + QStringLiteral("/a.jpg"), true},
        {station.home() + QStringLiteral("/b.jpg"), true},
        {TPluginApplicationSettings::Instance().GetTempDirectory() + QStringLiteral("c.jpg"), true},
        {mount + QStringLiteral("/DCIM/d.jpg"), false},
        {media.file(QStringLiteral("e.jpg")), false},
    };
    for (const Case &c : cases) {
        QDir().mkpath(QFileInfo(c.file).path());
        QFile::copy(picture, c.file);
        EXPECT_EQ(TPluginImageFileImporter::IsStationFile(c.file), c.station) << c.file.toStdString();
    }
    // The file on the mounted card must also pass a whole import, not just the check by
    // IsStationFile.
    EXPECT_EQ(Import(mount + QStringLiteral("/DCIM/d.jpg")), temp + QStringLiteral("KAL_00000.jpg"));
    // The source is set through a static call and outlives the fixture, so it is taken back here
    // to keep drive E out of later tests.
    TDriveMap::SetSource(nullptr);
}
