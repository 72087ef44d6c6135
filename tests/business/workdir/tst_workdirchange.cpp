// The checks before the working directory changes or moves: the same folder in
// another spelling or through a link, a folder inside the current one, system
// folders written as literal paths, a missing source.

#include "business/settings/uworkingdirectory.h"
#include "business/workdir/uapplicationworkingdirectorychanger.h"
#include "support/testsupport.h"
#include "system/uplatform.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace pelvaro::test {
namespace {

TWorkingDirectoryUserSettings Dir(const QString &text)
{
    TWorkingDirectoryUserSettings d;
    d.SetText(text);
    return d;
}

class WorkingDirectoryCheck : public ::testing::Test
{
protected:
    void SetUp() override
    {
        data = std::make_unique<EnvGuard>("XDG_DATA_HOME", dir.file(QStringLiteral("data")));
        QDir().mkpath(dir.file(QStringLiteral("station")));
        Platform::SetProgramFilePathOverride(dir.file(QStringLiteral("station/pelvaro")));
        QDir().mkpath(Platform::HomeDir());
        QDir().mkpath(dir.file(QStringLiteral("work/save")));
        QDir().mkpath(dir.file(QStringLiteral("work2")));
        QFile::link(dir.file(QStringLiteral("work")), dir.file(QStringLiteral("link")));
    }
    void TearDown() override { Platform::SetProgramFilePathOverride(QString()); }

    ScratchDir dir;
    std::unique_ptr<EnvGuard> data;
};

TEST_F(WorkingDirectoryCheck, TableOfCases)
{
    const QString w = dir.path();
    struct Case
    {
        QString current, target;
        std::uint8_t mode;
        TApplicationWorkingDirectoryChangeError expected;
    };
    const std::vector<Case> cases{
        {w + "/work", w + "/work", 1, ceDirectoryNotChanged},
        {w + "/work", w + "//work/", 1, ceDirectoryNotChanged},
        {w + "/work", w + "/work/save/..", 1, ceDirectoryNotChanged},
        {w + "/work", w + "/link", 1, ceDirectoryNotChanged},          // a link of the current folder
        {w + "/work", w + "/link/neu", 1, ceDirectoryUnderExisting},   // inside it through the link
        {w + "/work", w + "/work/neu", 0, ceDirectoryUnderExisting},
        {w + "/work", w + "/work2", 1, ceNone},                        // /work2 is not inside /work
        {w + "/work/save", w + "/work", 1, ceNone},                    // above the current one is allowed
        {w + "/work", w + "/STATION", 1, ceCustomDirectoryWithSystemName},
        {w + "/work", Platform::HomeDir(), 1, ceCustomDirectoryWithSystemName},
        {w + "/fehlt", w + "/neu", 1, ceDirectorySourceNotExists},
        {w + "/fehlt", w + "/neu2", 0, ceNone},
        {w + "/work", w + "/work2/datei.txt/unter", 1, ceDirectoryErrorCreating},
        {"%appdir%/work", w + "/station/work", 0, ceDirectoryNotChanged}, // placeholder and literal
    };
    dir.write(QStringLiteral("work2/datei.txt"), "x");
    for (const Case &c : cases) {
        SCOPED_TRACE((c.current + " -> " + c.target).toStdString());
        EXPECT_EQ(ChangeErrorName(TApplicationWorkingDirectoryChanger::Check(c.mode, Dir(c.current), Dir(c.target))),
                  ChangeErrorName(c.expected));
    }
    EXPECT_TRUE(QFileInfo(w + "/neu2").isDir()); // a passed check leaves the new folder created
}

TEST_F(WorkingDirectoryCheck, OverlapIsFolderByFolder)
{
    const QString w = dir.path();
    EXPECT_TRUE(TApplicationWorkingDirectoryChanger::Overlap(w + "/work", w + "/link/save"));
    EXPECT_TRUE(TApplicationWorkingDirectoryChanger::Overlap(w + "/work/save", w + "/work"));
    EXPECT_FALSE(TApplicationWorkingDirectoryChanger::Overlap(w + "/work", w + "/work2"));
    EXPECT_FALSE(TApplicationWorkingDirectoryChanger::Overlap(w + "/work/save", w + "/work/save2"));
}

} // namespace
} // namespace pelvaro::test
