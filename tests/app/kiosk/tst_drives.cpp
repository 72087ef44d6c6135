/*
 * Starts a station whose product line switches offer a single line, so that the drive page is the
 * first screen, and checks that page. The configured drives are written into the user settings and
 * announced to the listeners; settle() then lets the page catch up before a test looks at it. The
 * checks go three ways: button states and bounds through the skin driver, pixels of the rendered
 * page against the drive map, and presses or media events followed by a look at the page now
 * showing. The later tests also cover letter matching and which drives a new order empties.
 */
#include "app/kiosk/gui/ufradrives.h"
#include "app/kiosk/gui/ufrakioskpages.h"
#include "business/settings/ukioskapplicationsettings.h"
#include "business/settings/ukioskusersettings.h"
#include "demostation.h"
#include "gui/skin/skindriver.h"
#include "gui/skin/uskincontroller.h"
#include "gui/skin/uskinguipaintbox.h"
#include "gui/skin/uskinimagemap.h"
#include "gui/skin/uskinguicontrols.h"
#include "system/platform/udrivemap.h"
#include "system/platform/umediaevents.h"

#include <QDir>
#include <QImage>

#include <cstdlib>
#include <vector>
#include <gtest/gtest.h>

namespace tst_drives {

using namespace pelvaro;
using namespace pelvaro::test;

namespace {

class DriveScreen : public DemoStationTest
{
protected:
    TFrmMain &Open(int width = 1920, int height = 1080)
    {
        // The switches must be set before start(), which picks the first page by them. With one of
        // the three on there is nothing to choose, and the drives come first.
        TFraAuftragProduktLinieKiosk::SetSwitchSource([] { return TProduktLinieSwitches{false, true, false}; });
        TFrmMain &main = start(width, height);
        // EXPECT and not ASSERT: the fatal macros return without a value, which a function
        // returning a reference can't do.
        EXPECT_EQ(main.CurrentPage(), main.FraDrives);
        return main;
    }
    // Replaces the whole drive list and gives each name the same type, looked up by its type name
    // in the system settings. Callers run settle() afterwards, before they look at the page.
    static void Configure(const QStringList &names, const QString &type = QStringLiteral("card"))
    {
        TKioskApplicationSettings &settings = TKioskApplicationSettings::Instance();
        std::vector<TDriveConfig> drives;
        for (const QString &n : names) {
            TDriveConfig d;
            d.Name = n;
            d.SetDriveType(&settings.GetSystemSettings().FindDriveTypeByType(type));
            drives.push_back(d);
        }
        settings.GetUserSettings().Drives = drives;
        // Assigning the vector tells nobody; this call announces the new list to the page that is
        // already showing.
        settings.GetUserSettings().DriveListeners.Notify();
    }
};

TEST_F(DriveScreen, OneButtonPerConfiguredDriveUpToEightWithItsTypePicture)
{
    TFrmMain &main = Open();
    TSkinDriver driver(main.FraDrives);
    // The demo settings: E card, F usb, G cdrom.
    struct Case { int count; };
    // Three drives fill buttons 1 to 3 and leave 4 to 8 hidden. Ten drives, E to N, are more than
    // the page has buttons for: E to L fill all eight, and M and N get none.
    for (const int count : {3, 10}) {
        QStringList names;
        for (int i = 0; i < count; ++i)
            names << QStringLiteral("%1:\\").arg(QChar(u'E' + i));
        Configure(names);
        settle();
        for (int i = 1; i <= 8; ++i) {
            const QString state = driver.ButtonState(QStringLiteral("btnDrive%1").arg(i));
            if (i <= count) {
                EXPECT_EQ(state, QStringLiteral("custom:card")) << count << " drives, button " << i;
            } else {
                EXPECT_EQ(state, QStringLiteral("hidden")) << count << " drives, button " << i;
            }
        }
    }
    // Each drive type whose picture is an image-map reference gave each button its picture.
    auto *button = dynamic_cast<TSkinGuiButton *>(driver.Find(QStringLiteral("btnDrive1")));
    ASSERT_NE(button, nullptr);
    // The configured drives are all cards, yet the button holds the pictures of the other types
    // too, so a change of type needs no new loading.
    for (const char *type : {"card", "usb", "cdrom", "bluetooth"})
        EXPECT_TRUE(button->HasCustomStateImage(TSkinGuiButtonStateTyp::bsCustom, QLatin1String(type))) << type;
    const QImage page = driver.RenderPage();
    EXPECT_FALSE(page.isNull());
}

// Each tile shows its drive type's picture, which lies lower in the drive map
// than the blank face the layout names: the page decodes the map that far.
TEST_F(DriveScreen, EachTileShowsItsTypesPicture)
{
    TFrmMain &main = Open();
    Configure({QStringLiteral("E:\\"), QStringLiteral("F:\\")}, QStringLiteral("cdrom"));
    settle();
    TSkinDriver driver(main.FraDrives);
    const QImage page = driver.RenderPage();
    // The expected colour comes straight from the skin's picture file and not from the page, so a
    // part of the map that the page left undecoded shows up as a difference.
    const QImage map(TSkinController::DefaultSkinDirectory() + QStringLiteral("/drives.png"));
    ASSERT_FALSE(map.isNull());
    TSkinImageMapPath picture;
    ASSERT_TRUE(picture.Parse(
        TKioskApplicationSettings::Instance().GetSystemSettings().FindDriveTypeByType(QStringLiteral("cdrom")).Image));
    for (const char *name : {"btnDrive1", "btnDrive2"}) {
        const QRect tile = driver.Find(QLatin1String(name))->GetBoundsRect();
        // Left of the caption, halfway down: the face's own colour.
        const QPoint inTile(8, tile.height() / 2);
        // The same offset is applied to the tile on the page and to the picture's corner in the
        // map. The colours are compared as #rrggbb text so that a failure prints something
        // readable.
        EXPECT_EQ(QColor(page.pixel(tile.topLeft() + inTile)).name().toStdString(),
                  QColor(map.pixel(QPoint(picture.X, picture.Y) + inTile)).name().toStdString())
            << name;
    }
}

// The tiles that are offered stand centred on the page, row by row, a single
// row in the middle; the page shows nothing where a tile stood before.
TEST_F(DriveScreen, TheOfferedTilesAreCentred)
{
    for (auto [w, h] : {std::pair{1920, 1080}, {1024, 768}}) {
        SCOPED_TRACE(testing::Message() << w << "x" << h);
        TFraAuftragProduktLinieKiosk::SetSwitchSource([] { return TProduktLinieSwitches{false, true, false}; });
        TFrmMain &main = startAt(w, h);
        ASSERT_EQ(main.CurrentPage(), main.FraDrives);
        TSkinDriver driver(main.FraDrives);
        const int pageWidth = main.FraDrives->width();
        ASSERT_EQ(pageWidth, w);
        // Holds the top edge of a single row, separately for each screen size. The list of counts
        // therefore has to begin with four or fewer: 3 sets the value that 6 and 8 are compared
        // with. It ends with 2 for the background check after the loop.
        int topOfOneRow = -1;
        for (const int count : {3, 1, 4, 6, 8, 2}) {
            QStringList names;
            for (int i = 0; i < count; ++i)
                names << QStringLiteral("%1:\\").arg(QChar(u'E' + i));
            Configure(names);
            settle();
            // Four tiles make a row: (i - 1) / 4 puts buttons 1 to 4 into row 0 and 5 to 8 into
            // row 1, so six drives give rows of four and two.
            std::vector<QRect> rows[2];
            for (int i = 1; i <= count; ++i)
                rows[(i - 1) / 4].push_back(driver.Find(QStringLiteral("btnDrive%1").arg(i))->GetBoundsRect());
            for (const std::vector<QRect> &row : rows) {
                if (row.empty())
                    continue;
                // QRect::right() is the last column inside the tile, hence the extra 1. On a page
                // 1024 wide, a row from column 100 to column 923 has 100 free columns on the left
                // and 1024 - 1 - 923 = 100 on the right. One pixel of difference is allowed for an
                // odd remainder.
                const int left = row.front().left(), right = pageWidth - 1 - row.back().right();
                EXPECT_LE(std::abs(left - right), 1) << count << " drives: " << left << " left, " << right << " right";
                for (const QRect &r : row)
                    EXPECT_EQ(r.top(), row.front().top()) << count << " drives";
            }
            if (count <= 4) {
                if (topOfOneRow < 0)
                    topOfOneRow = rows[0].front().top();
                EXPECT_EQ(rows[0].front().top(), topOfOneRow) << "one row stands in the same place";
            } else {
                // Two rows are centred as a block, so the place of the single row lies between
                // their top edges.
                EXPECT_LT(rows[0].front().top(), topOfOneRow);
                EXPECT_GT(rows[1].front().top(), topOfOneRow);
            }
        }
        // Two tiles on the screen: the place the third stood in before shows the page's background.
        const QImage page = main.FraDrives->grab().toImage();
        const QRect tile = driver.Find(QStringLiteral("btnDrive2"))->GetBoundsRect();
        // Taken near the left edge at half height, outside the centred tiles.
        const QColor background = page.pixelColor(5, page.height() / 2);
        EXPECT_EQ(page.pixelColor(tile.right() + 60, tile.center().y()), background);
        // The next size starts a station of its own, so this one has to end inside the loop.
        stopStation();
    }
}

TEST_F(DriveScreen, APlainFileNameGivesNoPicture)
{
    TFrmMain &main = Open();
    TKioskSystemSettings &system = TKioskApplicationSettings::Instance().GetSystemSettings();
    TDriveType plain;
    plain.Type = QStringLiteral("plain");
    plain.Image = QStringLiteral("drive_plain.png");
    system.DriveTypes.push_back(plain);
    main.FraDrives->Initialize(); // the pictures are taken when the page is initialised
    auto *button = dynamic_cast<TSkinGuiButton *>(TSkinDriver(main.FraDrives).Find(QStringLiteral("btnDrive1")));
    ASSERT_NE(button, nullptr);
    EXPECT_FALSE(button->HasCustomStateImage(TSkinGuiButtonStateTyp::bsCustom, QStringLiteral("plain")));
    // The types that do refer to the image map keep their pictures when the page is initialised a
    // second time.
    EXPECT_TRUE(button->HasCustomStateImage(TSkinGuiButtonStateTyp::bsCustom, QStringLiteral("card")));
}

TEST_F(DriveScreen, ADriveWithoutMediumAsksForIt)
{
    TFrmMain &main = Open();
    TSkinDriver driver(main.FraDrives);
    // F is not mapped here, E is a folder with pictures.
    m_messages.clear();
    ASSERT_TRUE(driver.Press(QStringLiteral("btnDrive2")));
    settle();
    EXPECT_EQ(m_messages, QStringList{QStringLiteral("Bitte legen Sie Ihren Datenträger in das Laufwerk.")});
    EXPECT_EQ(main.CurrentPage(), main.FraDrives);
    // An empty medium is no medium either.
    QDir(m_medium).removeRecursively();
    QDir().mkpath(m_medium);
    ASSERT_TRUE(driver.Press(QStringLiteral("btnDrive1")));
    settle();
    // The list was not cleared in between: the first message is the one for F, the second the one
    // for the empty E.
    EXPECT_EQ(m_messages.size(), 2);
    EXPECT_EQ(main.CurrentPage(), main.FraDrives);

    // The content is no real JPEG; a file with a picture's name is enough for the medium to count.
    m_dir->write(QStringLiteral("medium/bild.jpg"), "x");
    ASSERT_TRUE(driver.Press(QStringLiteral("btnDrive1")));
    settle();
    EXPECT_EQ(main.CurrentPage(), main.FraAuftragWarenkorb);
    EXPECT_EQ(main.FraAuftragWarenkorb->DriveLetter(), QChar(u'E'));
}

TEST_F(DriveScreen, AMediumInsertedWhileShownMovesOnOnlyForConfiguredDrives)
{
    TFrmMain &main = Open();
    Configure({QStringLiteral("e:\\"), QStringLiteral("F:\\")});
    TMediaEvents::Instance().Insert(u'X');
    settle();
    EXPECT_EQ(main.CurrentPage(), main.FraDrives);
    EXPECT_TRUE(logText().contains(QStringLiteral("OnMediaInsert: Not changing to X, not in list")));
    // Removing a configured medium must not move the station on either; only inserting does.
    TMediaEvents::Instance().Remove(u'E');
    settle();
    EXPECT_EQ(main.CurrentPage(), main.FraDrives);

    TMediaEvents::Instance().Insert(u'E');
    settle();
    EXPECT_EQ(main.CurrentPage(), main.FraAuftragWarenkorb);
    EXPECT_EQ(main.FraDrives->DriveLetter(), QChar(u'E')) << "a lower-case name matches";

    // Hidden: the drive screen does nothing.
    TMediaEvents::Instance().Insert(u'F');
    settle();
    EXPECT_EQ(main.CurrentPage(), main.FraAuftragWarenkorb);
    EXPECT_EQ(main.FraDrives->DriveLetter(), QChar(u'E'));
}

TEST_F(DriveScreen, DrivesEmptiedOnEachNewOrderAreFolderLettersOnly)
{
    TFrmMain &main = Open();
    const QString bluetooth = m_dir->file(QStringLiteral("bluetooth"));
    const QString received = m_dir->write(QStringLiteral("bluetooth/sent.jpg"), "x");
    const QString onCard = m_medium + QStringLiteral("/DCIM/100DEMO/IMG_0001.JPG");
    // E is a card, H a plain folder, and Q has no mapping at all. All three are then configured
    // with the bluetooth type, so the mapping's kind alone decides which one is emptied: H is,
    // while E and Q are refused with the same log line.
    TDriveMap::SetSource([&] {
        return std::vector<TDriveMapping>{{QChar(u'E'), m_medium, TDriveKind::Card, {}},
                                          {QChar(u'H'), bluetooth, TDriveKind::Folder, {}}};
    });
    Configure({QStringLiteral("E:\\"), QStringLiteral("h:\\"), QStringLiteral("Q:\\")}, QStringLiteral("bluetooth"));
    main.ShowFirstScreen();
    settle();
    EXPECT_FALSE(QFileInfo::exists(received));
    EXPECT_TRUE(QFileInfo(bluetooth).isDir());
    EXPECT_TRUE(QFileInfo::exists(onCard)) << "a customer's medium is never emptied";
    EXPECT_TRUE(logText().contains(QStringLiteral("Error cleaning bluetooth folder E:\\ (not a folder drive)")));
    EXPECT_TRUE(logText().contains(QStringLiteral("Error cleaning bluetooth folder Q:\\ (not a folder drive)")));
}

} // namespace

}  // namespace tst_drives
