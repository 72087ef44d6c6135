// End-to-end runs of the real station program.
#include "stationprocess.h"

#include <QFileInfo>
#include <gtest/gtest.h>

using namespace pelvaro::test;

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
