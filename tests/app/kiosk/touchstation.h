#pragma once

// The demo station used at the touch screen by taps alone, against the test
// lab: the card holds three camera pictures, the simulated recorder and
// printers stand ready, the clock runs in real time and is moved on when the
// customer looks at a new screen before tapping. Taps go to skin controls by
// name, to widgets at their centre and to the keys of an on-screen keyboard.

#include "demostation.h"
#include "labstation.h"

#include "app/kiosk/gui/ufraauftragcustomkiosk.h"
#include "app/kiosk/gui/ufraauftraguebersichtkiosk.h"
#include "burner/drive/upassthrough.h"
#include "burner/drive/usimulateddrive.h"
#include "business/order/uauftrag.h"
#include "business/printing/uprinterservice.h"
#include "business/settings/ukioskapplicationsettings.h"
#include "business/settings/ukioskusersettings.h"
#include "business/settings/usystemsettings.h"
#include "business/settings/uusersettings.h"
#include "gui/explorer/uexplorerfilelist.h"
#include "gui/ufrmvirtualkeyboard.h"
#include "lab/labstationserver.h"
#include "system/platform/udrivemap.h"
#include "system/uregistry.h"
#include "system/uexceptionhandler.h"
#include "system/utimerservice.h"

#include <QJsonArray>
#include <QDir>
#include <QJsonObject>
#include <QListView>
#include <QTest>

namespace pelvaro::test {

// Taps on keys of an on-screen keyboard (the station's or a plug-in's
// copy of it), named by caption; false names a key it lacks.
inline ::testing::AssertionResult TypeOnKeyboard(QWidget &keyboard, const QStringList &keys)
{
    const int cell = (keyboard.width() - 1) / TFrmVirtualKeyboard::ColCount - 1;
    for (const QString &caption : keys) {
        QPoint found(-1, -1);
        for (int r = 0; r < TFrmVirtualKeyboard::RowCount && found.x() < 0; ++r)
            for (int c = 0; c < TFrmVirtualKeyboard::ColCount; ++c)
                if (TFrmVirtualKeyboard::Key(c, r).caption == caption) {
                    found = {c, r};
                    break;
                }
        if (found.x() < 0)
            return ::testing::AssertionFailure() << "no key " << caption.toStdString();
        const QPoint at = QRect(1 + found.x() * (cell + 1), 1 + found.y() * (cell + 1), cell, cell).center();
        QTest::mousePress(&keyboard, Qt::LeftButton, {}, at);
        QTest::mouseRelease(&keyboard, Qt::LeftButton, {}, at);
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
    }
    return ::testing::AssertionSuccess();
}

class TouchStationTest : public DemoStationTest
{
protected:
    void SetUp() override
    {
        DemoStationTest::SetUp();
        // The card: three camera pictures in DCIM/100DEMO.
        const QByteArray jpeg = CameraJpeg(1800, 1200);
        QDir(m_medium).removeRecursively();
        for (int i = 1; i <= 3; ++i)
            m_dir->write(QStringLiteral("medium/DCIM/100DEMO/IMG_%1.JPG").arg(i, 4, 10, QChar(u'0')), jpeg);
        // The plug-ins read the station's drives from the registry: the card there too.
        TRegistry registry;
        if (registry.OpenKey(TDriveMap::RegistryKey(), true))
            TDriveMap::Write(registry, TDriveMapping{QChar(u'E'), m_medium, TDriveKind::Folder, QString()});
        // The demo's simulated recorder and printers, as scripts/run.sh sets them up.
        m_recorder = m_dir->file(QStringLiteral("recorder"));
        TSimulatedDrive::CreateMedium(m_recorder, TSimulatedDrive::CdR, 359847);
        m_env.push_back(std::make_unique<EnvGuard>("PELVARO_SIMULATED_RECORDER", m_recorder));
        m_env.push_back(std::make_unique<EnvGuard>("PELVARO_SIMULATED_PRINTERS", m_dir->file(QStringLiteral("printed"))));
        TPassThrough::ResetForTests();
        Services::SetSleeper([](int) {});
        TFraAuftragProduktLinieKiosk::SetSwitchSource([] { return TProduktLinieSwitches{true, true, true}; });
        Services::SetClock([this] { return QDateTime::currentDateTimeUtc().addMSecs(m_shift); });
        SetErrorDialogShower([this](const QString &text, const std::exception *e, int, bool) {
            m_errors << text + (e ? QString::fromUtf8(e->what()) : QString());
        });
    }

    void TearDown() override
    {
        SetErrorDialogShower(nullptr);
        m_startup.reset();
        m_lab.reset();
        Services::SetSleeper(nullptr);
        Services::SetPrinterService(nullptr);
        TPassThrough::ResetForTests();
        DemoStationTest::TearDown();
    }

    // The station at the screen size, against the test lab (orders and vouchers).
    TFrmMain &startStation(int width, int height)
    {
        m_startup = std::make_unique<TKioskStartup>();
        m_startup->SetArguments({QStringLiteral("-resolution=%1x%2").arg(width).arg(height)});
        EXPECT_TRUE(m_startup->Prepare()) << m_messages.join('\n').toStdString();
        m_lab = StartLabAsStationServer(programDir() + QStringLiteral("/keys.ini"));
        TApplicationSettings &settings = TApplicationSettings::Instance();
        TSystemSettings &system = settings.SystemSettings();
        RouteToLab(system, *m_lab);
        system.HttpTimeout = 5000;
        m_lab->control({{"bon", QJsonObject{{"replace", true}, {"force_status", QJsonValue()},
                                            {"vouchers", QJsonObject{{"WERT5", QJsonObject{{"value", 5}, {"minvalue", 0}}}}}}}});
        TKioskUserSettings &user = TKioskApplicationSettings::Instance().GetUserSettings();
        user.Internet().Protocol = ipHttp;
        user.Internet().ImageUploadOptimization = false;
        user.Auftragsbestaetigung.Copies = 1;
        user.Recorder.Name.clear();
        user.Recorder.TestWrite = false;
        user.DirectoryExport.Directory = m_dir->file(QStringLiteral("export"));
        user.DirectoryExport.DirectorySelection = dsOrderData;
        user.DirectoryExport.Encryption = false;
        user.DirectoryExport.ImageUploadOptimization = false;
        TFrmMain *main = m_startup->MainWindow();
        main->resize(width, height);
        main->show();
        QApplication::setActiveWindow(main);
        settle();
        m_main = main;
        return *main;
    }

    QString shown() const
    {
        TFraAuftragTask *page = m_main->CurrentPage();
        return page ? page->objectName() : QString();
    }

    // A tap on a skin control of the page on screen.
    ::testing::AssertionResult tap(const QString &control) { return PressOnPage(*m_main, control); }

    static void typeOn(TFrmVirtualKeyboard &keyboard, const QStringList &keys) { ASSERT_TRUE(TypeOnKeyboard(keyboard, keys)); }

    // The order in the cart finished by upload as the customer finishes it:
    // "Weiter" to the overview, the name typed on its keyboard, "Weiter" to the
    // upload's result. received: the files the lab's FTP server took whole.
    void finishByUpload(QStringList &received)
    {
        m_shift += 1000;
        ASSERT_TRUE(tap(QStringLiteral("btnNext")));
        ASSERT_EQ(shown().toStdString(), "FraAuftragUebersicht") << m_messages.join(u'|').toStdString();
        TFraAuftragUebersichtKiosk &overview = *m_main->FraAuftragUebersicht;
        if (!QApplication::activeWindow())
            QApplication::setActiveWindow(m_main);
        settle();
        if (!overview.Keyboard() || !overview.Keyboard()->isVisible()) {
            m_shift += 1000;
            QTest::mouseClick(overview.edtKundeName, Qt::LeftButton);
            settle();
        }
        ASSERT_NE(overview.Keyboard(), nullptr);
        ASSERT_TRUE(TypeOnKeyboard(*overview.Keyboard(), {"Shift", "o", "m", "a"}));
        m_messages.clear();
        m_shift += 1000;
        ASSERT_TRUE(tap(QStringLiteral("btnNext")));
        ASSERT_TRUE(WaitFor([&] { return shown().endsWith(u'2'); }))
            << shown().toStdString() << ": " << m_messages.join(u'|').toStdString() << m_errors.join(u'|').toStdString();
        EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join(u'|').toStdString();
        for (const QJsonValue &v : m_lab->journal()) {
            const QJsonObject e = v.toObject();
            if (e.value("method").toString() == u"FTP-RECEIVED" && e.value("status").toString() == u"complete")
                received << e.value("path").toString();
        }
    }

    // The order goes straight to the lab by FTP, without the dealer's queue.
    static void sendDirectlyByFtp()
    {
        TKioskUserSettings &user = TKioskApplicationSettings::Instance().GetUserSettings();
        user.Transportmedia = TUserSettings::tmInternet;
        user.UploadDirect = true;
        user.UploadQueue = false;
        TApplicationSettings::Instance().UserSettings().Internet().Protocol = ipFtp;
    }

    // A tap on a tile of the order screen's file list, a moment after the screen came.
    void tapPicture(int row)
    {
        m_shift += 1000;
        QListView *view = m_main->FraAuftragCustom->lstFiles->ThumbnailView();
        const QRect cell = view->visualRect(m_main->FraAuftragCustom->lstFiles->Model()->index(row, 0));
        ASSERT_TRUE(view->viewport()->rect().intersects(cell)) << "tile " << row << " is not on screen";
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
        settle();
    }

    // The description the lab's FTP server holds for the order on screen.
    void labOrderText(QString &text)
    {
        const QDir folder(m_lab->ftpRoot() + u'/' + m_main->Auftrag()->AuftragId);
        const QStringList descriptions = folder.entryList({QStringLiteral("*.dsc")}, QDir::Files);
        ASSERT_EQ(descriptions.size(), 1) << folder.path().toStdString();
        QFile dsc(folder.filePath(descriptions.front()));
        ASSERT_TRUE(dsc.open(QIODevice::ReadOnly));
        text = QString::fromLatin1(dsc.readAll());
    }

    TFrmMain *m_main = nullptr;
    qint64 m_shift = 0;
    std::unique_ptr<LabProcess> m_lab;
    QString m_recorder;
    QStringList m_errors;
};

} // namespace pelvaro::test
