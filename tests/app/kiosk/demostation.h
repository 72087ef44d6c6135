#pragma once

// The station started in the test process on the staged demo installation, from
// an empty home of its own: locks, registry and keys point into a scratch folder,
// message boxes are answered by the test, and everything the start-up installs
// or hooks is taken back when the test ends.

#include "app/kiosk/gui/ufraauftragproduktlinie.h"
#include "app/kiosk/ufrmmain.h"
#include "app/kiosk/ukioskstartup.h"
#include "business/catalogue/uartikel.h"
#include "business/catalogue/uartikelkatalog.h"
#include "business/catalogue/uartikelrepository.h"
#include "business/catalogue/uoberflaeche.h"
#include "business/order/uauftrag.h"
#include "business/order/uauftragpositionbild.h"
#include "business/settings/uapplicationsettings.h"
#include "gui/ufrmconfigpasswortdlg.h"
#include "gui/ufrmhelp.h"
#include "gui/skin/skindriver.h"
#include "gui/ufraauftragtask.h"
#include "gui/umessagedlg.h"
#include "support/testsupport.h"
#include "system/platform/udrivemap.h"
#include "system/platform/uinstancemutex.h"
#include "system/ukeys.h"
#include "system/ulogfile.h"
#include "system/uplatform.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QStringList>
#include <gtest/gtest.h>
#include <cstdio>
#include <memory>
#include <vector>

namespace pelvaro::test {

class DemoStationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_dir = std::make_unique<ScratchDir>();
        m_env.push_back(std::make_unique<EnvGuard>("XDG_DATA_HOME", m_dir->file(QStringLiteral("data"))));
        m_env.push_back(std::make_unique<EnvGuard>("PELVARO_LOCK_DIR", m_dir->file(QStringLiteral("locks"))));
        m_env.push_back(std::make_unique<EnvGuard>("PELVARO_REGISTRY_FILE", m_dir->file(QStringLiteral("registry.ini"))));
        m_env.push_back(std::make_unique<EnvGuard>("PELVARO_KEYS_FILE", programDir() + QStringLiteral("/keys.ini")));
        // No lab answers here: the daily update fails at once and closes itself.
        m_env.push_back(std::make_unique<EnvGuard>("PELVARO_UNATTENDED", QStringLiteral("1")));
        Keys::ReloadForTests();
        // The demo's card drive E is a folder holding a few pictures.
        m_medium = m_dir->file(QStringLiteral("medium"));
        m_dir->write(QStringLiteral("medium/DCIM/100DEMO/IMG_0001.JPG"), QByteArray("\xFF\xD8\xFF\xD9", 4));
        TDriveMap::SetSource([medium = m_medium] {
            return std::vector<TDriveMapping>{{QChar(u'E'), medium, TDriveKind::Folder, QString()}};
        });
        Platform::SetProgramFilePathOverride(programDir() + QStringLiteral("/pelvaro"));
        m_oldCwd = QDir::currentPath();
        QDir::setCurrent(programDir());
        SetMessageDlgHandler([this](const QString &t, TMsgDlgType, TMsgDlgButtons b) {
            m_messages << t;
            if (b & mbYes)
                return int(m_answerYes ? mrYes : mrNo);
            if (b & mbAbort)
                return int(mrAbort); // a failing printer's Abort/Ignore box gives up
            if (b & mbCancel)
                return int(m_answerOk ? mrOk : mrCancel);
            return int(mrOk);
        });
    }

    void TearDown() override
    {
        // what the station told the customer helps read a failed road
        if (HasFailure() && !m_messages.isEmpty())
            std::printf("[ messages ] %s\n", qPrintable(m_messages.join(QStringLiteral(" | "))));
        if (HasFailure())
            std::printf("[ log      ] %s\n", qPrintable(logText().right(6000)));
        m_startup.reset();
        TDriveMap::SetSource(nullptr);
        Services::SetClock(nullptr);
        TFraAuftragProduktLinieKiosk::SetSwitchSource(nullptr);
        TFraAuftragProduktLinieKiosk::SetDriveConfigSource(nullptr);
        TFrmMain::SetDialogs({});
        TFrmConfigPasswortDlg::SetPrompt(nullptr);
        TFrmConfigPasswortDlg::SetChecker({});
        TFrmHelp::SetShowHook(nullptr);
        SetMessageDlgHandler(nullptr);
        TInstanceMutex::ReleaseForTests(QStringLiteral("Pelvaro"));
        TInstanceMutex::ReleaseForTests(QStringLiteral("TessavoOrvanel"));
        if (TApplicationSettings::HasInstance())
            TApplicationSettings::FreeInstance();
        QDir::setCurrent(m_oldCwd);
        Platform::SetProgramFilePathOverride(QString());
        m_env.clear();
        Keys::ReloadForTests();
    }

    // Runs the start-up and shows the main window at the given size.
    TFrmMain &start(int width = 1920, int height = 1080)
    {
        m_startup = std::make_unique<TKioskStartup>();
        return prepareAndShow(width, height);
    }

    // Runs the start-up with the skin laid out for the given screen and shows
    // the main window at that size.
    TFrmMain &startAt(int width, int height)
    {
        m_startup = std::make_unique<TKioskStartup>();
        m_startup->SetArguments({QStringLiteral("-resolution=%1x%2").arg(width).arg(height)});
        return prepareAndShow(width, height);
    }

    // Ends the station a test started, so that the next start begins afresh.
    void stopStation()
    {
        m_startup.reset();
        TApplicationSettings::FreeInstance();
        TInstanceMutex::ReleaseForTests(QStringLiteral("Pelvaro"));
        TInstanceMutex::ReleaseForTests(QStringLiteral("TessavoOrvanel"));
    }

    TFrmMain &prepareAndShow(int width, int height)
    {
        EXPECT_TRUE(m_startup->Prepare()) << m_messages.join('\n').toStdString();
        TFrmMain *main = m_startup->MainWindow();
        main->resize(width, height);
        main->show();
        QApplication::setActiveWindow(main);
        settle();
        return *main;
    }

    static void settle()
    {
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
    }

    // Runs the event loop until the condition holds (or the time is up).
    template <class F>
    static bool WaitFor(F &&condition, int ms = 30000)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            QApplication::processEvents(QEventLoop::AllEvents, 20);
            if (condition())
                return true;
        }
        return false;
    }

    // A tap on a skin control of the page on screen; a failure names the page
    // and the messages shown so far.
    ::testing::AssertionResult PressOnPage(const TFrmMain &main, const QString &control)
    {
        TFraAuftragTask *page = main.CurrentPage();
        if (!page)
            return ::testing::AssertionFailure() << "no page shows";
        ::testing::AssertionResult r = TSkinDriver(page).Press(control);
        if (!r)
            r << " on " << page->objectName().toStdString() << "; messages: " << m_messages.join(u'|').toStdString();
        settle();
        return r;
    }

    // A camera picture of one colour, as JPEG file bytes.
    static QByteArray CameraJpeg(int width, int height)
    {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(QColor(40, 90, 140));
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPEG", 60);
        return bytes;
    }

    QString home(const QString &file) const { return m_dir->file(QStringLiteral("data/bin.kiosk/") + file); }

    // The cart goes on only with a picture line in the order: one print of the
    // product line's default article on any surface, its file already copied
    // into the working directory.
    void addPicture(TFrmMain &main)
    {
        TArtikelKatalogPtr katalog = TArtikelRepository::Instance().GetKatalog();
        const TArtikel &artikel = katalog->FindArtikel(main.Auftrag()->ProduktLinie().DefaultArtikel);
        ASSERT_FALSE(artikel.Number.isEmpty());
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        const QString temp = TApplicationSettings::Instance().GetTempDirectory();
        QDir().mkpath(temp);
        const QString file = QDir(temp).filePath(QStringLiteral("%1-bild.jpg").arg(++m_pictureCount, 4, 10, QChar(u'0')));
        ASSERT_TRUE(image.save(file, "JPEG"));
        auto line = std::make_unique<TAuftragPositionBild>();
        line->SetArtikel(artikel);
        line->Anzahl = 1;
        line->OberflaecheSupported = TOberflaeche::Keine();
        line->CopyState = TAuftragPositionBild::CopyCopied;
        line->Directory = QFileInfo(file).absolutePath();
        line->Filename = QFileInfo(file).fileName();
        main.Auftrag()->AddPosition(std::move(line));
    }
    int m_pictureCount = 0;

    static QString logText()
    {
        QFile f(TLogFile::Instance().GetFileName());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    std::unique_ptr<ScratchDir> m_dir;
    std::vector<std::unique_ptr<EnvGuard>> m_env;
    std::unique_ptr<TKioskStartup> m_startup;
    QString m_oldCwd;
    QString m_medium; // the folder of drive E
    QStringList m_messages;
    bool m_answerYes = true;
    bool m_answerOk = true;
};

} // namespace pelvaro::test
