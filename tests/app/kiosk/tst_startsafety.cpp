// Starts that meet a key problem or a system settings file the station cannot
// load: the dealer's files survive byte for byte, and a failed update falls back
// to the copy kept when it was installed.

#include "demostation.h"
#include "business/settings/uusersettings.h"
#include "business/settings/uworkingdirectory.h"
#include "business/workdir/uapplicationworkingdirectorychanger.h"
#include "system/files/uziparchive.h"
#include "system/ulogfile.h"
#include "system/uregistry.h"
#include "app/kiosk/ukioskregistrypatcher.h"

#include <QFileInfo>

namespace tst_startsafety {

using namespace pelvaro;
using namespace pelvaro::test;

class StartSafety : public DemoStationTest
{
protected:
    QByteArray bytes(const QString &file) const
    {
        QFile f(home(file));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    void stop()
    {
        m_startup.reset();
        TInstanceMutex::ReleaseForTests(QStringLiteral("Pelvaro"));
        TInstanceMutex::ReleaseForTests(QStringLiteral("TessavoOrvanel"));
        if (TApplicationSettings::HasInstance())
            TApplicationSettings::FreeInstance();
        m_messages.clear();
    }
};

TEST_F(StartSafety, AFreshStationsFirstStartLogsNoError)
{
    start();
    m_startup.reset(); // the registry's folder values are written by the time the start-up object ends
    QStringList errors = logText().split(QStringLiteral("\r\n")).filter(QStringLiteral("   Error      "));
    // No lab answers here: the daily update's failed request is the only error
    // a start without a network may log.
    errors.removeIf([](const QString &line) { return line.contains(QStringLiteral("HTTP GET")); });
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    // the registry repair ran and wrote the keys a fresh station lacks
    EXPECT_TRUE(logText().contains(QStringLiteral("Replacing value of ProgramPath  with ")));
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKeyReadOnly(TKioskRegistryPatcher::kUninstallKey));
    EXPECT_EQ(registry.ReadString(QStringLiteral("InstallLocation")), TKioskRegistryPatcher::ProgramFolder());
}

// The station finds its settings and data from its own folder, whatever folder
// it was started from.
TEST_F(StartSafety, StartsFromAnyCurrentDirectory)
{
    for (const char *folder : {"elsewhere", "other/bin"}) {
        SCOPED_TRACE(folder);
        const QString cwd = m_dir->file(QString::fromLatin1(folder));
        QDir().mkpath(cwd);
        ASSERT_TRUE(QDir::setCurrent(cwd));
        TFrmMain &main = start();
        EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join('\n').toStdString();
        main.ShowFirstScreen();
        EXPECT_EQ(main.CurrentPage(), main.FraAuftragProduktLinie);
        // nothing lands in the folder it was started from
        EXPECT_EQ(QDir(cwd).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
        stop();
    }
}

TEST_F(StartSafety, StartWithoutKeysChangesNoFileAndTheNextStartRunsOnThem)
{
    start();
    stop();
    // The dealer edited the article master.
    const QString articles = home(QStringLiteral("artikelstamm.zip"));
    const QByteArray xml = ReadZipEntry(articles, QStringLiteral("artikelstamm.xml"), Keys::SettingsPassword());
    WriteZipEntry(articles, QStringLiteral("artikelstamm.xml"), xml + "<!-- edited by the dealer -->",
                  Keys::SettingsPassword(), false);
    const QByteArray user = bytes(QStringLiteral("user.zip"));
    const QByteArray edited = bytes(QStringLiteral("artikelstamm.zip"));
    const QStringList filesBefore = QDir(home(QString())).entryList(QDir::Files);

    {
        EnvGuard noKeys("PELVARO_KEYS_FILE", m_dir->file(QStringLiteral("nowhere/keys.ini")));
        Keys::ReloadForTests();
        m_startup = std::make_unique<TKioskStartup>();
        EXPECT_FALSE(m_startup->Prepare());
        ASSERT_FALSE(m_messages.isEmpty());
        EXPECT_TRUE(m_messages.last().contains(QStringLiteral("keys.ini"))) << m_messages.last().toStdString();
        EXPECT_EQ(bytes(QStringLiteral("user.zip")), user);
        EXPECT_EQ(bytes(QStringLiteral("artikelstamm.zip")), edited);
        EXPECT_EQ(QDir(home(QString())).entryList(QDir::Files), filesBefore);
        stop();
    }
    Keys::ReloadForTests();
    start();
    EXPECT_EQ(bytes(QStringLiteral("user.zip")), user);
    EXPECT_EQ(bytes(QStringLiteral("artikelstamm.zip")), edited);
}

TEST_F(StartSafety, SystemSettingsThatFailToLoadAreReplacedByTheBackup)
{
    start();
    stop();
    const QString system = home(QStringLiteral("system.zip"));
    ASSERT_TRUE(QFile::copy(system, system + QStringLiteral(".bak")));
    const QByteArray good = bytes(QStringLiteral("system.zip"));
    // Well-formed XML that the system settings cannot load (an update gone wrong).
    WriteZipEntry(system, QStringLiteral("system.xml"), "<settings version=\"9.9\"><nothing/></settings>",
                  Keys::SettingsPassword(), false);
    const QByteArray wrong = bytes(QStringLiteral("system.zip"));

    start();
    EXPECT_EQ(bytes(QStringLiteral("system.zip")), good);
    EXPECT_EQ(bytes(QStringLiteral("system.zip.defect")), wrong);
    ASSERT_FALSE(m_messages.isEmpty());
    EXPECT_TRUE(m_messages.join('\n').contains(QStringLiteral("Die Systemeinstellungen konnten nicht geladen werden")));
}

// A working-directory move that died after "user.zip" named the new folder is
// finished by the next start: the old copies go, the new folder holds every
// saved file, and the log says so.
TEST_F(StartSafety, AnInterruptedMoveIsFinishedAtTheNextStart)
{
    start();
    TUserSettings &user = TApplicationSettings::Instance().UserSettings();
    const QString from = user.WorkingDirectory.GetDirectory();
    const QString to = m_dir->file(QStringLiteral("neu"));
    QDir().mkpath(from + QStringLiteral("save/projekt"));
    QFile file(from + QStringLiteral("save/projekt/seite1.xml"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(3000, 'p'));
    file.close();
    {
        // Stopped right after the settings were saved, as a station killed there.
        TApplicationWorkingDirectoryChanger changer(user);
        changer.OnStep = [](const QString &step) {
            if (step == QStringLiteral("saved"))
                throw Exception(QStringLiteral("station killed"));
        };
        TWorkingDirectoryUserSettings target;
        target.SetText(to);
        EXPECT_THROW(changer.Execute(TApplicationWorkingDirectoryChanger::mdMove, target), std::exception);
    }
    ASSERT_TRUE(QFileInfo::exists(from + QStringLiteral("save/projekt/seite1.xml")));
    ASSERT_TRUE(QFileInfo::exists(home(QStringLiteral("workdirmove.xml"))));
    stop();

    start();
    EXPECT_EQ(QFileInfo(to + QStringLiteral("/save/projekt/seite1.xml")).size(), 3000);
    EXPECT_FALSE(QFileInfo::exists(from));
    EXPECT_FALSE(QFileInfo::exists(home(QStringLiteral("workdirmove.xml"))));
    QFile log(TLogFile::Instance().GetFileName());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(log.readAll()).contains(QStringLiteral("Interrupted move of the working directory from ")))
        << "the log says what was done";
}

}  // namespace tst_startsafety
