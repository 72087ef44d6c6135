// The settings root: instance, home directory and "nohomedir.txt", the
// edition's start-up with the demo files, HTTP client set-up, progress.

#include "tst_settingssupport.h"

#include "business/settings/uhaendler.h"
#include "business/settings/ukioskapplicationsettings.h"
#include "business/settings/ukiosksystemsettings.h"
#include "business/settings/ukioskusersettings.h"
#include "business/settings/ukioskversionsettings.h"
#include "system/uexception.h"
#include "system/uexceptionhandler.h"
#include "system/files/ufiletools.h"
#include "system/net/uhttpclient.h"
#include "system/image/uimagesize.h"
#include "system/uplatform.h"

#include <QDir>
#include <gtest/gtest.h>

namespace tst_settingsroot {

using namespace pelvaro;
using namespace pelvaro::test;

namespace {

// Runs the test body with the process's current directory elsewhere.
class CurrentDir
{
public:
    // The old directory is stored in the initialiser, before setCurrent changes it.
    explicit CurrentDir(const QString &dir) : m_old(QDir::currentPath()) { QDir::setCurrent(dir); }
    // Returns to the old directory first and then resets the mode, so that a later lookup of
    // nohomedir.txt is made from there and not answered from this test's folder.
    ~CurrentDir()
    {
        QDir::setCurrent(m_old);
        Platform::ResetNoHomeDirModeForTests();
    }

private:
    QString m_old;
};

// Supplies no settings classes of its own, so creating it ends in the base class's "Unsupported
// method" error.
class BareRoot : public TApplicationSettings
{
    friend class TApplicationSettings;
};

// A derived root (like a plug-in's) with its own exception hook.
class RecordingRoot : public TKioskApplicationSettings
{
    friend class TApplicationSettings;

public:
    QStringList handled;
    // Takes the place of the kiosk root's handling and does not call it, so no dialog appears. An
    // entry reads message|exception text|kind|details: an empty message with "lost printer" gives
    // "|lost printer|0|1", the flag being printed as 0 or 1.
    void HandleException(const QString &message, const std::exception &e, int kind, bool details) override
    {
        handled << QStringLiteral("%1|%2|%3|%4").arg(message, ExceptionMessage(e)).arg(kind).arg(details);
    }
};

} // namespace

TEST(SettingsRoot, InstanceAndMissingFactories)
{
    TestStation station;
    try {
        // Asking for the root before it is created is an error, not a null result.
        TApplicationSettings::Instance();
        FAIL();
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("TApplicationSettings.Instance: Not yet initialized"));
    }
    try {
        TApplicationSettings::CreateInstance<BareRoot>();
        FAIL();
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Unsupported method: TApplicationSettings.UserSettingsClass"));
    }
    EXPECT_FALSE(TApplicationSettings::HasInstance());
    // A settings file that does not load leaves no root behind.
    station.putDemo();
    // Well-formed XML with none of the expected content. This root does have its settings classes,
    // so creation gets as far as loading before it fails.
    station.put(QStringLiteral("version"), "<version/>");
    EXPECT_THROW(TApplicationSettings::CreateInstance<TKioskApplicationSettings>(), ApplicationException);
    EXPECT_FALSE(TApplicationSettings::HasInstance());
}

TEST(SettingsRoot, EditionStartsFromTheDemoFiles)
{
    TestStation station;
    station.putDemo();
    auto &root = TApplicationSettings::CreateInstance<TKioskApplicationSettings>();
    // The edition's own accessor must return the very object that was created, not a second root.
    EXPECT_EQ(&TKioskApplicationSettings::Instance(), &root);
    TKioskUserSettings &user = root.GetUserSettings();
    EXPECT_EQ(user.Haendler().Id, 42);
    EXPECT_EQ(root.GetVersionSettings().Zentrale().Id, 7);
    EXPECT_EQ(user.GetSenderCountry(), QStringLiteral("AT"));
    EXPECT_EQ(user.Drives[0].DriveType.Caption, QStringLiteral("Speicherkarte"));
    EXPECT_EQ(root.GetTempDirectory(), station.home() + QStringLiteral("/work/temp/"));
    EXPECT_EQ(root.GetUpdateDirectory(), station.home() + QStringLiteral("/work/update/"));
    EXPECT_EQ(TApplicationSettings::GetArtikelDirectory(), station.programDir() + QStringLiteral("/artikel"));
    EXPECT_EQ(TImageSize::PrintDpi(), 300);
    // Changed in memory and not saved: the print resolution is looked up in the live settings and
    // is not a copy taken at start-up.
    root.GetSystemSettings().Dpi = 254;
    EXPECT_EQ(TImageSize::PrintDpi(), 254) << "the print resolution follows the system settings";
    // Creating the root makes its temp directory one whose files TFileTools may delete.
    EXPECT_TRUE(TFileTools::IsDeletable(station.home() + QStringLiteral("/work/temp/x.jpg")));

    user.TouchScreen = false;
    root.SaveUserSettings();
    // Freeing the root forces the next one to read the archive again, so the value checked at the
    // end comes from the file. It also takes the print resolution back to its built-in default.
    TApplicationSettings::FreeInstance();
    EXPECT_EQ(TImageSize::PrintDpi(), TImageSize::kDefaultPrintDpi);
    auto &again = TApplicationSettings::CreateInstance<TKioskApplicationSettings>();
    EXPECT_FALSE(again.GetUserSettings().TouchScreen);
}

TEST(SettingsRoot, ExceptionsOfEventHandlersGoThroughTheRootsHook)
{
    TestStation station;
    station.putDemo();
    QStringList shown;
    // The lambda holds a reference to shown, so it has to be taken out again before the test
    // returns. The exception pointer may be null and is checked before use.
    SetErrorDialogShower([&shown](const QString &, const std::exception *e, int, bool) {
        shown << (e ? ExceptionMessage(*e) : QString());
    });
    {
        auto &root = TApplicationSettings::CreateInstance<RecordingRoot>();
        HandleApplicationException(std::runtime_error("lost printer"));
        // An EAbort marks a cancelled action: it reaches neither the hook nor the dialog, and the
        // list below has just the one entry.
        HandleApplicationException(EAbort(QStringLiteral("cancelled")));
        EXPECT_EQ(root.handled, QStringList{QStringLiteral("|lost printer|0|1")});
        EXPECT_TRUE(shown.isEmpty());
        // a second root replaces the first; freeing the first does not unhook the second
        auto &second = TApplicationSettings::CreateInstance<RecordingRoot>();
        HandleApplicationException(std::runtime_error("second"));
        EXPECT_EQ(second.handled, QStringList{QStringLiteral("|second|0|1")});
    }
    // without a root the plain handler shows the dialog
    TApplicationSettings::FreeInstance();
    HandleApplicationException(std::runtime_error("after the end"));
    EXPECT_EQ(shown, QStringList{QStringLiteral("after the end")});
    SetErrorDialogShower(nullptr);
}

TEST(SettingsRoot, NoHomeDirFileKeepsTheSettingsInTheCurrentDirectory)
{
    TestStation station;
    station.putDemo();
    ScratchDir cwd;
    // The file may be empty; its presence alone switches the mode on.
    cwd.write(QStringLiteral("nohomedir.txt"), "");
    // The home directory has the same demo archives, so loading alone would not tell the two
    // places apart. The changed name does: it must turn up here and not in the station's home.
    for (const char *name : {"user", "system", "version"}) {
        const QString n = QString::fromLatin1(name);
        PackEntry(cwd.file(n + QStringLiteral(".zip")), n + QStringLiteral(".xml"), TestStation::demoSource(n));
    }
    // Declared after cwd and therefore destroyed before it, so the process has left the folder by
    // the time the scratch directory goes.
    CurrentDir inside(cwd.path());
    // The mode may have been settled before the directory changed; the reset makes the root look
    // for the file again.
    Platform::ResetNoHomeDirModeForTests();

    auto &root = TApplicationSettings::CreateInstance<TKioskApplicationSettings>();
    // An empty directory makes the file names relative, so they resolve against the current
    // directory.
    EXPECT_EQ(root.UserSettings().GetDirectory(), QString());
    root.GetUserSettings().Haendler().Name = QStringLiteral("Hier");
    root.SaveUserSettings();
    EXPECT_TRUE(UnpackEntry(cwd.file(QStringLiteral("user.zip")), QStringLiteral("user.xml")).contains("<name>Hier</name>"));
    EXPECT_FALSE(station.stored(QStringLiteral("user")).contains("<name>Hier</name>"));
}

// The home takes the name of the folder the program lies in. For pelvaro in a folder called
// exactly bin, ".kiosk" is added, so the first row gives bin.kiosk, while Bin, or another program
// in bin, keeps the plain name.
TEST(SettingsRoot, HomeDirectoryFollowsTheProgramFolder)
{
    TestStation station;
    const QString appData = station.scratch() + QStringLiteral("/appdata");
    struct Case { const char *program; const char *home; };
    const Case cases[] = {
        {"/opt/x/bin/pelvaro", "/bin.kiosk"},
        {"/opt/x/Bin/pelvaro", "/Bin"},
        {"/opt/x/bin/other", "/bin"},
    };
    for (const Case &c : cases) {
        Platform::SetProgramFilePathOverride(QString::fromUtf8(c.program));
        EXPECT_EQ(TApplicationSettings::GetHomeDir(), appData + QString::fromUtf8(c.home)) << c.program;
    }
    // No folder can be created below /proc, so the home directory cannot be made, and that must be
    // reported instead of returning an unusable path.
    EnvGuard xdg("XDG_DATA_HOME", QStringLiteral("/proc/no-such-folder"));
    EXPECT_THROW(TApplicationSettings::GetHomeDir(), Exception);
}

TEST(SettingsRoot, HttpClientsGetTimeoutsAndProxy)
{
    TestStation station;
    station.putDemo();
    QByteArray system = TestStation::demoSource(QStringLiteral("system"));
    system.replace("<httptimeout>10000</httptimeout>", "<httptimeout>0</httptimeout>");
    station.put(QStringLiteral("system"), system);
    auto &root = TApplicationSettings::CreateInstance<TKioskApplicationSettings>();

    std::unique_ptr<THttpClient> client = root.ConfigureHttp();
    // The stored time-out of 0 is replaced by the default of 5000, for connecting as well as for
    // reading.
    EXPECT_EQ(client->ConnectTimeout, 5000);
    EXPECT_EQ(client->ReadTimeout, 5000);
    EXPECT_FALSE(client->HasProxy());

    root.SystemSettings().HttpTimeout = 1234;
    TInternetUserSettings &internet = root.UserSettings().Internet();
    internet.HttpProxyActive = true;
    internet.HttpProxy.Server = QStringLiteral("proxy.local");
    internet.HttpProxy.Port = 3128;
    internet.HttpProxy.Password = QStringLiteral("s3cret");
    // The settings are read at each call, so a client that already exists takes over the new
    // time-out and proxy when it is configured again.
    root.ConfigureHttp(*client);
    EXPECT_EQ(client->ReadTimeout, 1234);
    // A negative value would switch the time-outs off: it means the default too.
    root.SystemSettings().HttpTimeout = -1;
    root.ConfigureHttp(*client);
    EXPECT_EQ(client->ConnectTimeout, 5000);
    EXPECT_EQ(client->ReadTimeout, 5000);
    ASSERT_TRUE(client->HasProxy());
    EXPECT_EQ(client->Proxy().Server, QStringLiteral("proxy.local"));
    EXPECT_EQ(client->Proxy().Port, 3128);

    // Server and port stay filled in; the flag alone decides. Configuring must also remove a proxy
    // the same client was given earlier.
    internet.HttpProxyActive = false;
    root.ConfigureHttp(*client);
    EXPECT_FALSE(client->HasProxy());

    int calls = 0;
    root.DoProgress(1, 50); // without a handler: nothing
    root.OnProgress = [&](TApplicationSettings *sender, int state, int value) {
        EXPECT_EQ(sender, &root);
        EXPECT_EQ(state, 1);
        EXPECT_EQ(value, 50);
        ++calls;
    };
    root.DoProgress(1, 50);
    // The first call, made while no handler was set, is dropped and not delivered later.
    EXPECT_EQ(calls, 1);
}

}  // namespace tst_settingsroot
