// End-to-end runs of the real station program.
#include "stationprocess.h"

#include "system/ukeys.h"
#include "system/files/uziparchive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace tst_stationprocess {

using namespace pelvaro::test;

namespace {

// Runs the station once in a fresh home until its first screen shows, then kills
// it: the home holds the installed settings files afterwards.
void InstallHome(const QString &data, const QString &locks, QString *homeDir)
{
    StationProcess first(data, locks);
    first.start();
    ASSERT_TRUE(first.waitForLog(QStringLiteral("Show frame FraAuftragProduktLinie"))) << first.output().toStdString();
    first.killHard();
    *homeDir = first.homeDir();
}

// Changes one text of the installed "user.zip", as the dealer's configuration would.
void EditUserSettings(const QString &homeDir, const QByteArray &from, const QByteArray &to)
{
    EnvGuard keys("PELVARO_KEYS_FILE", programDir() + QStringLiteral("/keys.ini"));
    pelvaro::Keys::ReloadForTests();
    const QString user = homeDir + QStringLiteral("/user.zip");
    QByteArray xml = pelvaro::ReadZipEntry(user, QStringLiteral("user.xml"), pelvaro::Keys::SettingsPassword());
    ASSERT_TRUE(xml.contains(from));
    xml.replace(from, to);
    pelvaro::WriteZipEntry(user, QStringLiteral("user.xml"), xml, pelvaro::Keys::SettingsPassword(), false);
    pelvaro::Keys::ReloadForTests();
}

} // namespace

TEST(StationRun, SecondStartIsRefusedAndAKilledStationDoesNotBlock)
{
    ScratchDir dir;
    const QString data = dir.file(QStringLiteral("data"));
    const QString locks = dir.file(QStringLiteral("locks"));

    StationProcess first(data, locks);
    first.start();
    ASSERT_TRUE(first.waitForLog(QStringLiteral("Starting Pelvaro "))) << first.output().toStdString() << first.log().toStdString();
    // The empty home was filled from the program folder and the first screen shows.
    for (const char *f : {"user.zip", "system.zip", "version.zip", "artikelstamm.zip", "setup.txt"})
        EXPECT_TRUE(QFileInfo::exists(first.homeDir() + u'/' + QLatin1String(f))) << f;
    EXPECT_TRUE(first.waitForLog(QStringLiteral("Show frame FraAuftragProduktLinie"))) << first.log().toStdString();
    // Once the first screen is on the display, the log says so.
    EXPECT_TRUE(first.waitForLog(QStringLiteral("First screen painted"))) << first.log().toStdString();
    EXPECT_GT(first.log().indexOf(QStringLiteral("First screen painted")),
              first.log().indexOf(QStringLiteral("Show frame FraAuftragProduktLinie")));

    StationProcess second(data, locks);
    second.start();
    EXPECT_EQ(second.waitForEnd(), 0);
    EXPECT_TRUE(second.output().contains(QStringLiteral("Das Programm läuft bereits."))) << second.output().toStdString();
    EXPECT_EQ(first.log().count(QStringLiteral("Starting Pelvaro ")), 1); // the refused start logs nothing

    first.killHard();
    StationProcess third(data, locks);
    third.start();
    ASSERT_TRUE(third.waitForLog(QStringLiteral("Starting Pelvaro "), 2))
        << third.output().toStdString();
    EXPECT_EQ(third.log().count(QStringLiteral("Starting Pelvaro ")), 2);
    EXPECT_TRUE(third.running());
}

TEST(StationRun, WithOneProductLineTheDriveScreenComesFirst)
{
    ScratchDir dir;
    const QString data = dir.file(QStringLiteral("data"));
    const QString locks = dir.file(QStringLiteral("locks"));
    QString home;
    ASSERT_NO_FATAL_FAILURE(InstallHome(data, locks, &home));

    // The dealer switches the Tarrowin line off.
    ASSERT_NO_FATAL_FAILURE(EditUserSettings(home, "<tarrowin>\n    <active>True</active>",
                                             "<tarrowin>\n    <active>False</active>"));

    StationProcess second(data, locks);
    second.start();
    ASSERT_TRUE(second.waitForLog(QStringLiteral("Show frame FraDrives"))) << second.output().toStdString();
    EXPECT_EQ(second.log().count(QStringLiteral("Show frame FraAuftragProduktLinie")), 1); // the first run's only
}

// The image libraries (and the station's module that uses them) are opened on
// the first picture the station works on, not for its first screen.
TEST(StationRun, TheFirstScreenIsPaintedWithoutTheImageLibraries)
{
    ScratchDir dir;
    StationProcess station(dir.file(QStringLiteral("data")), dir.file(QStringLiteral("locks")));
    station.start();
    ASSERT_TRUE(station.waitForLog(QStringLiteral("First screen painted"))) << station.output().toStdString();
    QFile maps(QStringLiteral("/proc/%1/maps").arg(station.pid()));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    const QString mapped = QString::fromUtf8(maps.readAll());
    ASSERT_TRUE(mapped.contains(QStringLiteral("libQt6Widgets"))) << "not the station's maps";
    // (libtiff and liblcms2 are left out: Qt's TIFF plug-in, loaded soon after
    // the first paint, brings them too.)
    for (const char *library : {"libMagick++", "libMagickCore", "libMagickWand", "libexiv2", "pelvaro_image.so"})
        EXPECT_FALSE(mapped.contains(QLatin1String(library))) << library;
    station.killHard();
}

// Without its image module the station cannot work on pictures: the start is
// refused as when the image library lacks a coder.
TEST(StationRun, WithoutTheImageModuleTheStartIsRefused)
{
    ScratchDir dir;
    // The program folder again, all but its lib folder linked.
    const QString program = dir.file(QStringLiteral("program/bin"));
    ASSERT_TRUE(QDir().mkpath(program));
    const QDir staged(programDir());
    for (const QFileInfo &entry : staged.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System)) {
        if (entry.fileName() == QStringLiteral("lib"))
            continue;
        const QString to = program + u'/' + entry.fileName();
        // The program itself is copied: its folder is where the binary lies.
        ASSERT_TRUE(entry.fileName() == QStringLiteral("pelvaro") ? QFile::copy(entry.filePath(), to)
                                                                 : QFile::link(entry.filePath(), to))
            << entry.fileName().toStdString();
    }
    StationProcess station(dir.file(QStringLiteral("data")), dir.file(QStringLiteral("locks")));
    station.setProgramDir(program);
    station.start();
    // The message shown, the station ends (as every refused start does, with 0).
    EXPECT_EQ(station.waitForEnd(), 0) << station.output().toStdString();
    EXPECT_TRUE(station.output().contains(QStringLiteral(
        "Die Bibliothek ImageMagick konnte nicht gefunden werden. Bitte installieren Sie die Anwendung erneut.")))
        << station.output().toStdString();
    EXPECT_TRUE(station.log().contains(QStringLiteral("ImageMagick coders missing: lib/pelvaro_image.so")))
        << station.log().toStdString();
}

TEST(StationRun, InvalidResolutionEndsTheStartWithAReport)
{
    ScratchDir dir;
    StationProcess station(dir.file(QStringLiteral("data")), dir.file(QStringLiteral("locks")));
    station.start({QStringLiteral("-resolution=1280")});
    EXPECT_EQ(station.waitForEnd(), 1);
    EXPECT_TRUE(station.output().contains(QStringLiteral("is not a valid resolution string"))) << station.output().toStdString();
    EXPECT_FALSE(station.log().contains(QStringLiteral("Starting Pelvaro")));

    StationProcess sized(dir.file(QStringLiteral("data")), dir.file(QStringLiteral("locks")));
    sized.start({QStringLiteral("-Resolution=1280X1024")});
    ASSERT_TRUE(sized.waitForLog(QStringLiteral("Starting Pelvaro "))) << sized.output().toStdString();
    EXPECT_TRUE(sized.log().contains(QStringLiteral("Overriding Screen Resolution 1280x1024")));
}

TEST(StationRun, WithoutDealerNumberTheStartLineIsLoggedAndTheStationEnds)
{
    ScratchDir dir;
    const QString data = dir.file(QStringLiteral("data"));
    const QString locks = dir.file(QStringLiteral("locks"));
    QString home;
    ASSERT_NO_FATAL_FAILURE(InstallHome(data, locks, &home));

    // The station's dealer number is taken away.
    ASSERT_NO_FATAL_FAILURE(EditUserSettings(home, "<id>42</id>", "<id>-1</id>"));

    StationProcess second(data, locks);
    second.start();
    EXPECT_EQ(second.waitForEnd(), 0) << second.output().toStdString();
    EXPECT_TRUE(second.output().contains(QStringLiteral("Es wurde noch keine Händlernummer eingegeben.")))
        << second.output().toStdString();
    EXPECT_TRUE(second.output().contains(QStringLiteral("Das Programm wird daher beendet.")));
    EXPECT_EQ(second.log().count(QStringLiteral("Starting Pelvaro ")), 2); // the first run's and this one's
    EXPECT_EQ(second.log().count(QStringLiteral("Show frame")), 1);        // no screen of its own
}

}  // namespace tst_stationprocess
