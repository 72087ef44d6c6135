// The plug-ins' disc-space warning: needed space per action, rounding of the
// free space, the message with the mount point, and the events around it.

#include "pluginenginesupport.h"

#include "gui/umessagedlg.h"
#include "plugin/common/engine/upluginwindows.h"
#include "plugin/common/gui/upluginwindows.h"
#include "plugin/common/engine/upluginapplicationsettings.h"
#include "plugin/common/engine/uressourcelimitwarner.h"
#include "system/platform/ufreespace.h"
#include "system/platform/umounttable.h"
#include "system/uexception.h"

#include <gtest/gtest.h>

namespace tst_ressourcelimitwarner {

using namespace pelvaro;
using namespace pelvaro::plugin;
using namespace pelvaro::test;

// An empty settings type for CreateInstance; the friend declaration opens its private and
// protected members to TApplicationSettings.
class TestRoot : public TPluginApplicationSettings
{
    friend class TApplicationSettings;
};

// Replaces the message dialog and the free-space query with recorders, so a test can set the free
// space and read back what was shown, in which order, and which path was asked about.
struct WarnerTest : ::testing::Test
{
    void SetUp() override
    {
        station.putDemo();
        TApplicationSettings::CreateInstance<TestRoot>();
        UsePluginWindows();
        // Answers at once with OK, so Execute goes on without anyone at the screen. It notes the
        // dialog in the same list as the before and after events, which is what makes their order
        // testable.
        SetMessageDlgHandler([this](const QString &text, TMsgDlgType type, TMsgDlgButtons) {
            shown << text;
            EXPECT_EQ(type, TMsgDlgType::Warning);
            events << QStringLiteral("dialog");
            return int(mrOk);
        });
    }
    // The dialog handler and the free-space query both capture this fixture. They are installed
    // outside it and would otherwise point to a destroyed object once the test ends.
    void TearDown() override
    {
        SetMessageDlgHandler(nullptr);
        SetPluginWindows(nullptr);
        Services::SetFreeSpaceQuery(nullptr);
    }
    // Gives the same answer for any path and records the path. An empty optional stands for a file
    // system that cannot be asked.
    void Free(std::optional<std::uint64_t> bytes)
    {
        Services::SetFreeSpaceQuery([this, bytes](const QString &path) {
            asked << path;
            return bytes;
        });
    }

    PluginTestStation station;
    QStringList shown;
    QStringList events;
    QStringList asked;
};

constexpr std::uint64_t MB = 1024 * 1024;

TEST_F(WarnerTest, WarnsOnlyWhenLessThanNeededIsFree)
{
    // The need depends on the action: 1000 MB at the start, twice the given size for loading (600
    // makes 1200) and three times for rendering (40 makes 120). Free space is rounded to whole MB
    // before the comparison, so 119.6 MB counts as 120 and passes, while 119.4 counts as 119 and
    // warns. Having exactly the needed space is enough. The project name holds a percent sign,
    // which has to reach the message unchanged.
    struct Case
    {
        TRessourceWarningType type;
        QVariantList values;
        std::optional<std::uint64_t> free;
        bool warned;
        const char *sentence;
    } cases[] = {
        {TRessourceWarningType::wtStartup, {}, 999 * MB, true,
         "Es sind nur noch 999 MB verfügbar.\r\nBeim Start des Assistenten sollten zumindest 1000 MB verfügbar sein."},
        {TRessourceWarningType::wtStartup, {}, 1000 * MB, false, ""},
        {TRessourceWarningType::wtLoadProject, {600}, 1100 * MB, true,
         "Es sind nur noch 1100 MB verfügbar.\r\nFür das Laden des Projekts sollten zumindest 1200 MB verfügbar sein."},
        {TRessourceWarningType::wtRenderProject, {QStringLiteral("Urlaub 100% (KAL)"), 40},
         static_cast<std::uint64_t>(119.6 * MB), false, ""},
        {TRessourceWarningType::wtRenderProject, {QStringLiteral("Urlaub 100% (KAL)"), 40},
         static_cast<std::uint64_t>(119.4 * MB), true,
         "Es sind nur noch 119 MB verfügbar.\r\nFür das Berechnen des Projekts Urlaub 100% (KAL) sollten zumindest "
         "120 MB verfügbar sein."},
        // A file system that cannot be asked counts as full.
        {TRessourceWarningType::wtStartup, {}, std::nullopt, true,
         "Es sind nur noch 0 MB verfügbar.\r\nBeim Start des Assistenten sollten zumindest 1000 MB verfügbar sein."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sentence);
        // The fixture lives through the whole loop, so the records of the case before have to go
        // first.
        shown.clear();
        events.clear();
        Free(c.free);
        TRessourceLimitWarner warner;
        warner.OnBeforeWarning = [this] { events << QStringLiteral("before"); };
        warner.OnAfterWarning = [this] { events << QStringLiteral("after"); };
        warner.Execute(c.type, c.values);
        if (!c.warned) {
            EXPECT_TRUE(shown.isEmpty());
            EXPECT_TRUE(events.isEmpty());
            continue;
        }
        ASSERT_EQ(shown.size(), 1);
        // Only the end is compared, because the message opens with a line naming the mount point,
        // which differs between machines.
        EXPECT_TRUE(shown[0].endsWith(QString::fromUtf8(c.sentence))) << shown[0].toStdString();
        // The after event must follow the closed dialog, so that a caller can undo there what it
        // did in the before event.
        EXPECT_EQ(events, (QStringList{"before", "dialog", "after"}));
    }
}

TEST_F(WarnerTest, NamesTheMountPointOfTheTempFolderNotYetCreated)
{
    Free(10 * MB);
    const QString temp = TPluginApplicationSettings::Instance().GetTempDirectory();
    TRessourceLimitWarner().Execute(TRessourceWarningType::wtStartup);
    ASSERT_EQ(shown.size(), 1);
    // Asked on the nearest folder that exists.
    ASSERT_EQ(asked.size(), 1);
    // The temp folder's path must begin with the asked one, so the query went to the folder itself
    // or to one above it.
    EXPECT_TRUE(temp.startsWith(asked[0])) << asked[0].toStdString();
    // The expected mount point is looked up in the running machine's own table, so the test does
    // not depend on how its discs are laid out.
    const TMountTable mounts = TMountTable::Read();
    const TMountEntry *mount = mounts.FindHolding(asked[0]);
    ASSERT_NE(mount, nullptr);
    EXPECT_TRUE(shown[0].startsWith(QStringLiteral("Der verfügbare Festplattenplatz (Laufwerk ") + mount->mountPoint
                                    + QStringLiteral(") wird knapp.\r\n")))
        << mount->mountPoint.toStdString();
}

TEST_F(WarnerTest, AnUnknownTypeFails)
{
    // Ample space, so that a shortage plays no part and the type alone decides the outcome.
    Free(10000 * MB);
    try {
        TRessourceLimitWarner().Execute(static_cast<TRessourceWarningType>(7));
        FAIL();
    } catch (const ApplicationException &e) {
        // The outer message names just the method; the reason with the enum's number is found
        // further down the exception chain, which ChainText puts into one text.
        EXPECT_EQ(e.Message(), QStringLiteral("TRessourceLimitWarner.Execute"));
        EXPECT_TRUE(ChainText(e).contains(QStringLiteral("Nothing known about RessourceWarning enum 7")));
    }
}

}  // namespace tst_ressourcelimitwarner
