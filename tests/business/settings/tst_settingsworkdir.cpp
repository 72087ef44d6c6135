// The working directory: placeholders, kinds, and the folders it refuses.

#include "tst_settingssupport.h"

#include "business/settings/uworkingdirectory.h"
#include "system/uexception.h"

#include <gtest/gtest.h>

namespace tst_settingsworkdir {

using namespace pelvaro;
using namespace pelvaro::test;

// Gives TWorkingDirectoryUserSettings a text and checks the folders, refusals and kind numbers it
// derives from it. Each test first sets up a TestStation, whose program folder and home supply the
// expected paths. The text goes in through SetText and comes out through the directory getters,
// which either return a path ending in a slash or throw. The kind is read from the text, and
// setting a kind can in turn rewrite the text.
TEST(WorkingDirectory, ResolvesPlaceholders)
{
    TestStation station;
    const QString app = station.programDir();
    const QString home = station.home();
    struct Case { QString text, directory, temp; };
    // %appdir% matches in either case, %homedir% only in lower case, and an unknown placeholder
    // stays as plain text. A backslash becomes a slash and the result ends in exactly one, so
    // "%APPDIR%\\data" gives the program folder plus "/data/".
    const Case cases[] = {
        {"%appdir%", app + "/", app + "/temp/"},
        {"%APPDIR%\\data", app + "/data/", app + "/data/temp/"},
        {"%homedir%/work", home + "/work/", home + "/work/temp/"},
        {"%HOMEDIR%/work", "%HOMEDIR%/work/", "%HOMEDIR%/work/temp/"},
        {"/srv/orders", "/srv/orders/", "/srv/orders/temp/"},
        {"/srv/orders/", "/srv/orders/", "/srv/orders/temp/"},
        {"%plugindir%/x", "%plugindir%/x/", "%plugindir%/x/temp/"},
    };
    for (const Case &c : cases) {
        TWorkingDirectoryUserSettings w;
        w.SetText(c.text);
        EXPECT_EQ(w.GetDirectory(), c.directory) << c.text.toStdString();
        EXPECT_EQ(w.GetTempDirectory(), c.temp) << c.text.toStdString();
    }
    TWorkingDirectoryUserSettings w;
    w.SetText(QStringLiteral("%homedir%"));
    EXPECT_EQ(w.GetSaveDirectory(), home + QStringLiteral("/save/"));
    EXPECT_EQ(w.GetUpdateDirectory(), home + QStringLiteral("/update/"));
}

TEST(WorkingDirectory, RefusesEmptyAndRoot)
{
    TestStation station;
    // "/srv/.." must fail like "/", so the root check has to see the path with its dots already
    // resolved.
    for (const QString &text : {QString(), QStringLiteral("  "), QStringLiteral("/"), QStringLiteral("\\"),
                                QStringLiteral("//"), QStringLiteral("/srv/..")}) {
        TWorkingDirectoryUserSettings w;
        w.SetText(text);
        try {
            w.GetTempDirectory();
            ADD_FAILURE() << text.toStdString();
        } catch (const ApplicationException &e) {
            EXPECT_EQ(e.Message(), QStringLiteral("TWorkingDirectoryUserSettings.SolveDir")) << text.toStdString();
        }
    }
    // No usable home directory: the home placeholder cannot resolve.
    TWorkingDirectoryUserSettings w;
    w.SetText(QStringLiteral("%homedir%"));
    // Set after SetText, so the test passes only if the placeholder is resolved when the directory
    // is asked for.
    EnvGuard xdg("XDG_DATA_HOME", QStringLiteral("/proc/no-such-folder"));
    EXPECT_THROW(w.GetDirectory(), ApplicationException);
}

TEST(WorkingDirectory, Kinds)
{
    TestStation station;
    struct Case { QString text; int kind; };
    // %homedir% anywhere in the text gives 2, even after %appdir%. "%APPDIR%" counts as 3 although
    // it resolves like the lower-case form.
    const Case cases[] = {
        {"%appdir%", 0}, {"%homedir%", 2}, {"E:\\%homedir%x", 2}, {"/srv/x", 3},
        {"%plugindir%", 0}, {"%APPDIR%", 3}, {"%appdir%/%homedir%", 2},
    };
    for (const Case &c : cases) {
        TWorkingDirectoryUserSettings w;
        w.SetText(c.text);
        EXPECT_EQ(w.GetKind(), c.kind) << c.text.toStdString();
    }
    TWorkingDirectoryUserSettings w(TWorkingDirectoryUserSettings::kAppDir);
    EXPECT_EQ(w.Text(), QStringLiteral("%appdir%"));
    // Changing to kind 3 replaces the placeholder with the folder it stood for, trailing slash
    // included.
    w.SetKind(3);
    EXPECT_EQ(w.Text(), station.programDir() + u'/');
    EXPECT_EQ(w.GetKind(), 3);
    // 9 is not a known kind and must leave the text as it was.
    w.SetKind(9);
    EXPECT_EQ(w.Text(), station.programDir() + u'/');
}

}  // namespace tst_settingsworkdir
