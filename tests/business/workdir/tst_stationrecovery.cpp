// The folders of order files kept aside after abnormal ends go after the
// archive's days, by the date in their names; nothing else below them goes.
#include "business/workdir/ustationrecovery.h"
#include "support/testsupport.h"
#include "system/files/ufiletools.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace pelvaro::test {
namespace {

TEST(StationRecovery, KeptFoldersGoAfterTheArchiveDays)
{
    ScratchDir dir;
    const QString root = dir.file(QStringLiteral("work/recovered"));
    const struct
    {
        const char *name;
        bool stays; // with 7 days on 16 December 2026
    } cases[] = {{"2026-12-16_023512", true}, {"2026-12-09_235959", true}, {"2026-12-08_120000", false},
                 {"2026-12-08_120000-2", false}, {"2025-01-01_000000", false}, {"notes", true}};
    for (const auto &c : cases)
        dir.write(QStringLiteral("work/recovered/%1/temp/0001-bild.jpg").arg(QLatin1String(c.name)), "jpeg");
    dir.write(QStringLiteral("work/recovered/2020-01-01.txt"), "a file, not a kept folder");

    TStationRecovery::CleanOld(root, 0, QDate(2026, 12, 16)); // no days: everything stays
    for (const auto &c : cases)
        EXPECT_TRUE(QFileInfo::exists(root + u'/' + QLatin1String(c.name))) << c.name;

    TStationRecovery::CleanOld(root, 7, QDate(2026, 12, 16));
    for (const auto &c : cases)
        EXPECT_EQ(QFileInfo::exists(root + u'/' + QLatin1String(c.name)), c.stays) << c.name;
    EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("/2020-01-01.txt")));
    TFileTools::RemoveDeletableRoot(root);
}

} // namespace
} // namespace pelvaro::test
