/*
 * Checks the disk space warning against invented amounts of free space, so the real disk does not
 * matter for it. A replaced query supplies the bytes, the warner turns them into megabytes,
 * compares them with the need of the action, and on a shortage shows a message between its two
 * callbacks. The replaced query and message handler apply to the whole process, so a guard object
 * removes them when a test or a case ends.
 */
#include "../../business/log_capture.h"
#include "gui/import/uressourcelimitwarner.h"
#include "gui/umessagedlg.h"
#include "support/testsupport.h"
#include "system/platform/ufreespace.h"

#include <gtest/gtest.h>

namespace tst_ressourcelimitwarner {

using namespace pelvaro;
using namespace pelvaro::test;

namespace {

constexpr std::uint64_t MB = 1024 * 1024;

// Collects the warnings and answers them with OK. The destructor also removes the free space
// query, which the tests set themselves, because its lambda refers to their loop variables. The
// handler holds this object's address, so the object must stay where it is.
struct Answers
{
    Answers()
    {
        SetMessageDlgHandler([this](const QString &text, TMsgDlgType type, TMsgDlgButtons) {
            shown << text;
            EXPECT_EQ(type, TMsgDlgType::Warning);
            return int(mrOk);
        });
    }
    ~Answers()
    {
        SetMessageDlgHandler(nullptr);
        Services::SetFreeSpaceQuery(nullptr);
    }
    QStringList shown;
};

TEST(RessourceLimitWarner, EnoughSpaceOrAWarningAndTheLogLineAlways)
{
    struct Case { TRessourceWarningType type; QVariantList args; std::optional<std::uint64_t> free; bool ok; const char *tail; };
    // 500 MB of files need 600, as a fifth is added; exactly 600 is enough and 599 is not. The
    // start needs a flat 1000. A query without an answer counts as 0 MB free and therefore warns.
    const Case cases[] = {
        {TRessourceWarningType::wtAddFiles, {500}, 600 * MB, true, nullptr},
        {TRessourceWarningType::wtAddFiles, {500}, 599 * MB, false, "Für das Einfügen der Dateien sind zumindest 600 MB erforderlich."},
        {TRessourceWarningType::wtStartup, {}, 1000 * MB, true, nullptr},
        {TRessourceWarningType::wtStartup, {}, 999 * MB, false, "Beim Start der Anwendung sollten zumindest 1000 MB verfügbar sein."},
        {TRessourceWarningType::wtAddFiles, {1}, std::nullopt, false, "Es sind nur noch 0 MB verfügbar."},
    };
    ScratchDir dir;
    for (const Case &c : cases) {
        LogCapture log;
        Answers answers;
        Services::SetFreeSpaceQuery([&](const QString &) { return c.free; });
        TRessourceLimitWarner warner;
        warner.CheckFolder = dir.path();
        int before = 0, after = 0;
        // The callbacks look at the messages shown so far, which proves the order: none yet before
        // the warning, one after it.
        warner.OnBeforeWarning = [&](TRessourceLimitWarner *) { ++before; EXPECT_TRUE(answers.shown.isEmpty()); };
        warner.OnAfterWarning = [&](TRessourceLimitWarner *) { ++after; EXPECT_EQ(answers.shown.size(), 1); };
        EXPECT_EQ(warner.Execute(c.type, c.args), c.ok);
        // Plain division is enough here because the amounts are whole megabytes; rounding has its
        // own test below.
        const long long avail = c.free ? static_cast<long long>(*c.free / MB) : 0;
        const long long need = warner.CalcRequiredSpaceInMB(c.type, c.args);
        // Expected in the log whether or not there is a warning.
        EXPECT_TRUE(log.Text().contains(QStringLiteral("Discspace %1 avail, %2 assumed for action %3")
                                            .arg(avail)
                                            .arg(need)
                                            .arg(TRessourceLimitWarner::TypeName(c.type))))
            << log.Text().toStdString();
        if (c.ok) {
            EXPECT_TRUE(answers.shown.isEmpty());
            EXPECT_EQ(before + after, 0);
        } else {
            ASSERT_EQ(answers.shown.size(), 1);
            EXPECT_TRUE(answers.shown[0].startsWith(QStringLiteral("Der verfügbare Festplattenplatz (Laufwerk ")));
            EXPECT_TRUE(answers.shown[0].contains(QString::fromUtf8(c.tail))) << answers.shown[0].toStdString();
            EXPECT_TRUE(log.Text().contains(QStringLiteral("RessourceLimitWarner: Der verfügbare")));
            EXPECT_EQ(before, 1);
            EXPECT_EQ(after, 1);
        }
        if (!c.free) {
            EXPECT_TRUE(log.Text().contains(QStringLiteral("cannot be asked")));
        }
    }
}

TEST(RessourceLimitWarner, MegabytesRoundHalvesToEven)
{
    Answers answers;
    struct Case { std::uint64_t bytes; std::int64_t mb; };
    // The first two are exactly 2.5 and 3.5 MB and go to the even neighbours 2 and 4. One byte
    // under half a megabyte gives 0, one byte over 1.5 gives 2.
    const Case cases[] = {{2621440, 2}, {3670016, 4}, {MB / 2 - 1, 0}, {MB + MB / 2 + 1, 2}, {0, 0}};
    TRessourceLimitWarner warner;
    for (const Case &c : cases) {
        Services::SetFreeSpaceQuery([&](const QString &) { return std::optional<std::uint64_t>(c.bytes); });
        EXPECT_EQ(warner.GetAvailableSpaceInMB(QStringLiteral("/")), c.mb) << c.bytes;
    }
    struct Need { double mb; std::int64_t required; };
    // The same fifth is added before rounding: 1 becomes 1.2 and then 1, 2.5 becomes 3, and 1000.4
    // becomes 1200.48 and then 1200.
    for (const Need &n : {Need{500, 600}, Need{1, 1}, Need{2.5, 3}, Need{0, 0}, Need{1000.4, 1200}})
        EXPECT_EQ(warner.CalcRequiredSpaceInMB(TRessourceWarningType::wtAddFiles, {n.mb}), n.required) << n.mb;
    try {
        // 7 is no known warning type. The error carries the method with its argument first and the
        // cause after the bar.
        warner.CalcRequiredSpaceInMB(static_cast<TRessourceWarningType>(7), {});
        ADD_FAILURE();
    } catch (const std::exception &e) {
        EXPECT_EQ(ChainText(e), QStringLiteral("TRessourceLimitWarner.CalcRequiredSpaceInMB(AType 7) | Nothing known "
                                               "about RessourceWarning enum 7"));
    }
}

TEST(RessourceLimitWarner, TheDriveIsTheMountPointHoldingTheFolder)
{
    // Relies on Linux, where /proc is a mount of its own; the answer is that mount point and not
    // the root.
    EXPECT_EQ(TRessourceLimitWarner::DriveOf(QStringLiteral("/proc/self")), QStringLiteral("/proc"));
    // The numbers are passed in, free space before need, so the wording is checked without any
    // query.
    EXPECT_EQ(TRessourceLimitWarner::BuildMessage(TRessourceWarningType::wtStartup, QStringLiteral("/srv"), 3, 1000),
              QStringLiteral("Der verfügbare Festplattenplatz (Laufwerk /srv) wird knapp.\r\nEs sind nur noch 3 MB "
                             "verfügbar.\r\nBeim Start der Anwendung sollten zumindest 1000 MB verfügbar sein."));
}

} // namespace

}  // namespace tst_ressourcelimitwarner
