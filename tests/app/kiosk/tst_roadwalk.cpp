// The demo station walked by taps alone, as a customer does at the touch screen:
// the product line, the card, pictures tapped in the order screen and added,
// the cart with a quantity raised by a tap, the overview with the name typed
// on the on-screen keyboard and a voucher redeemed, then each way of finishing
// (upload, queue, disc on the simulated recorder, folder export, direct print
// on the simulated printers) to its result screen and on to the next
// customer's first screen, at the largest and the smallest screen. Only skin
// controls (by name), the tiles of the file list and the cart and the
// keyboard's keys are pressed; no page is called directly.
#include "gui/skin/uimagelistview.h"
#include "touchstation.h"

#include "app/kiosk/gui/ufraauftragcustomkiosk.h"
#include "app/kiosk/gui/ufraauftragfinishdirectoryexport.h"
#include "app/kiosk/gui/ufraauftraguebersichtkiosk.h"
#include "app/kiosk/gui/ufraauftragwarenkorbkiosk.h"
#include "business/order/uauftragpositionbild.h"
#include "app/kiosk/gui/ufrakioskpages.h"
#include "burner/drive/upassthrough.h"
#include "burner/drive/usimulateddrive.h"
#include "business/order/uauftrag.h"
#include "business/printing/uprinterservice.h"
#include "business/settings/ukioskapplicationsettings.h"
#include "business/settings/ukioskusersettings.h"
#include "business/settings/usystemsettings.h"
#include "business/settings/uusersettings.h"
#include "gui/explorer/uexplorerfilelist.h"
#include "gui/skin/skindriver.h"
#include "gui/skin/uimagelistview.h"
#include "gui/ufrmvirtualkeyboard.h"
#include "lab/labstationserver.h"
#include "system/uexceptionhandler.h"
#include "system/utimerservice.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QLineEdit>
#include <QListView>
#include <QTest>

#include <gtest/gtest.h>
#include <ostream>

namespace tst_roadwalk {

using namespace pelvaro;
using namespace pelvaro::test;

namespace {

enum class TWay { Upload, Queue, Disc, Folder, DirectPrint };

struct TWalk
{
    TWay way;
    int width, height;
};

void PrintTo(const TWalk &walk, std::ostream *os)
{
    *os << int(walk.way) << " at " << walk.width << "x" << walk.height;
}

std::string Name(const ::testing::TestParamInfo<TWalk> &info)
{
    static const char *names[] = {"Upload", "Queue", "Disc", "Folder", "DirectPrint"};
    return std::string(names[int(info.param.way)]) + "At" + std::to_string(info.param.width) + "x"
        + std::to_string(info.param.height);
}

class RoadWalk : public TouchStationTest, public ::testing::WithParamInterface<TWalk>
{
protected:
    // A tap on a tile of the cart's strip.
    void tapTile(int index)
    {
        m_shift += 1000;
        TImageListView *strip = m_main->FraAuftragWarenkorb->sbPreview;
        ASSERT_LT(index, strip->ItemCount());
        strip->EnsureItemVisible(index);
        QTest::mouseClick(strip->Content(), Qt::LeftButton, {}, strip->ItemRect(index).center());
        settle();
    }
};

TEST_P(RoadWalk, ACustomerFinishesAnOrderByTapsAlone)
{
    const TWalk walk = GetParam();
    const bool direct = walk.way == TWay::DirectPrint;
    TFrmMain &main = startStation(walk.width, walk.height);
    TKioskUserSettings &user = TKioskApplicationSettings::Instance().GetUserSettings();
    user.Transportmedia = walk.way == TWay::Disc ? TUserSettings::tmDisc
        : walk.way == TWay::Folder              ? TUserSettings::tmDirectory
                                                : TUserSettings::tmInternet;
    user.UploadDirect = true;
    user.UploadQueue = walk.way == TWay::Queue;
    ASSERT_TRUE(user.TouchScreen) << "the demo is a touch station";

    // Product line and card.
    ASSERT_EQ(shown().toStdString(), "FraAuftragProduktLinie");
    ASSERT_TRUE(tap(QLatin1String(direct ? "btnDirektDruck" : "btnTarrmek")));
    ASSERT_EQ(shown().toStdString(), "FraDrives");
    ASSERT_TRUE(tap(QStringLiteral("btnDrive1")));
    if (!direct) {
        ASSERT_EQ(shown().toStdString(), "FraAuftragWarenkorb");
        ASSERT_TRUE(tap(QStringLiteral("btnEinzelbilder")));
    }
    // Two pictures tapped and added.
    ASSERT_EQ(shown().toStdString(), "FraAuftragCustom");
    ASSERT_TRUE(WaitFor([&] { return main.FraAuftragCustom->lstFiles->Model()->rowCount() == 3; }, 10000));
    tapPicture(0);
    tapPicture(2);
    ASSERT_TRUE(tap(QStringLiteral("btnAdd")));
    ASSERT_EQ(main.Auftrag()->GetBildPositionen().size(), 2u) << m_messages.join(u'|').toStdString();
    ASSERT_TRUE(tap(QStringLiteral("btnNext")));
    if (!direct) {
        // The cart: the first picture's quantity raised by a tap on plus.
        ASSERT_EQ(shown().toStdString(), "FraAuftragWarenkorb");
        tapTile(0);
        ASSERT_TRUE(tap(QStringLiteral("btnPositionAktuellEdit")));
        ASSERT_TRUE(tap(QStringLiteral("btnPositionAktuellAnzahlPlus")));
        ASSERT_TRUE(tap(QStringLiteral("btnPositionAktuellSave")));
        EXPECT_EQ(main.Auftrag()->GetBildPositionen().front()->Anzahl, 2) << m_messages.join(u'|').toStdString();
        ASSERT_TRUE(tap(QStringLiteral("btnNext")));
    }

    // The overview: the name on the keyboard, which stands clear of the field.
    ASSERT_EQ(shown().toStdString(), "FraAuftragUebersicht") << m_messages.join(u'|').toStdString();
    TFraAuftragUebersichtKiosk &overview = *main.FraAuftragUebersicht;
    TFrmVirtualKeyboard *keyboard = overview.Keyboard();
    ASSERT_NE(keyboard, nullptr);
    // The name field has the focus when the window has (the offscreen platform
    // hands the activation back to no one after the order screen's status
    // window); otherwise a tap gives it.
    if (!QApplication::activeWindow()) {
        QApplication::setActiveWindow(&main);
        settle();
    }
    if (!keyboard->isVisible()) {
        m_shift += 1000;
        QTest::mouseClick(overview.edtKundeName, Qt::LeftButton);
        settle();
    }
    ASSERT_TRUE(keyboard->isVisible());
    ASSERT_EQ(QApplication::focusWidget(), overview.edtKundeName);
    const QRect keys(QPoint(walk.width - keyboard->width(), 0), keyboard->size());
    for (QWidget *field : {static_cast<QWidget *>(overview.edtKundeName), static_cast<QWidget *>(overview.edtGutschein)})
        EXPECT_FALSE(keys.intersects(QRect(field->mapTo(&main, QPoint(0, 0)), field->size()))) << field->objectName().toStdString();
    typeOn(*keyboard, {"Shift", "e", "r", "i", "k", "a"});
    EXPECT_EQ(overview.edtKundeName->text(), QStringLiteral("Erika"));
    // The voucher: a tap in its field, the code on the keyboard, "Einlösen".
    if (overview.edtGutschein->isVisible()) {
        m_shift += 1000;
        QTest::mouseClick(overview.edtGutschein, Qt::LeftButton);
        settle();
        typeOn(*keyboard, {"Umsch.", "w", "e", "r", "t", "Umsch.", "5"});
        EXPECT_EQ(overview.edtGutschein->text(), QStringLiteral("WERT5"));
        ASSERT_TRUE(tap(QStringLiteral("btnBonAdd")));
        EXPECT_TRUE(main.Auftrag()->HasGutschein()) << m_messages.join(u'|').toStdString();
    }

    // Finished: the way's screen, its result, the next customer.
    m_messages.clear();
    ASSERT_TRUE(tap(QStringLiteral("btnNext")));
    ASSERT_TRUE(shown().startsWith(QStringLiteral("FraAuftragFinish"))) << shown().toStdString() << " "
                                                                         << m_messages.join(u'|').toStdString();
    EXPECT_FALSE(keyboard->isVisible());
    if (walk.way == TWay::Folder) {
        // The lab's order label, read by the barcode scanner (a keyboard) into the first field.
        auto *exportPage = dynamic_cast<TFraAuftragFinishDirectoryExport *>(main.FraAuftragFinishDirectoryExport);
        ASSERT_NE(exportPage, nullptr);
        if (!QApplication::activeWindow())
            QApplication::setActiveWindow(&main);
        m_shift += 1000;
        QTest::mouseClick(exportPage->edtHaendlerNr, Qt::LeftButton);
        settle();
        for (QChar c : QStringLiteral("B4711BC815C")) {
            ASSERT_NE(QApplication::focusWidget(), nullptr);
            QTest::keyClicks(QApplication::focusWidget(), QString(c));
        }
        EXPECT_EQ(exportPage->edtAuftragNr->text(), QStringLiteral("815"));
    }
    if (walk.way == TWay::Disc || walk.way == TWay::Folder || walk.way == TWay::DirectPrint) {
        // These ways start on "Weiter".
        m_shift += 1000;
        ASSERT_TRUE(tap(QStringLiteral("btnNext")));
    }
    ASSERT_TRUE(WaitFor([&] { return shown().endsWith(u'2'); }))
        << shown().toStdString() << ": " << m_messages.join(u'|').toStdString() << m_errors.join(u'|').toStdString();
    settle();
    EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join(u'|').toStdString();
    EXPECT_TRUE(m_errors.isEmpty()) << m_errors.join(u'|').toStdString();
    ASSERT_TRUE(WaitFor([&] { return bool(TSkinDriver(main.CurrentPage()).WhyNotPressable(QStringLiteral("btnNext")).isEmpty()); }));
    ASSERT_TRUE(tap(QStringLiteral("btnNext")));
    EXPECT_EQ(shown().toStdString(), "FraAuftragProduktLinie");
    EXPECT_EQ(main.Auftrag()->PositionCount(), 0);
    // The confirmation went to the simulated printer.
    EXPECT_FALSE(QDir(m_dir->file(QStringLiteral("printed"))).entryList({QStringLiteral("Demo-Drucker-*.pdf")}).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(EveryWay, RoadWalk,
                         ::testing::Values(TWalk{TWay::Upload, 1920, 1080}, TWalk{TWay::Upload, 1024, 768},
                                           TWalk{TWay::Queue, 1920, 1080}, TWalk{TWay::Queue, 1024, 768},
                                           TWalk{TWay::Disc, 1920, 1080}, TWalk{TWay::Disc, 1024, 768},
                                           TWalk{TWay::Folder, 1920, 1080}, TWalk{TWay::Folder, 1024, 768},
                                           TWalk{TWay::DirectPrint, 1920, 1080}, TWalk{TWay::DirectPrint, 1024, 768}),
                         Name);

} // namespace

}  // namespace tst_roadwalk
