/*
 * Drives the kiosk page that takes over a whole disc, from pressing Next to the finished order.
 * Each test starts the main window, fills a directory that plays the medium, opens the page and
 * lets a scan run beside the user interface, so results are read only after WaitForScan. The
 * checks follow the data from the rows on the page to the order's lines, the copied files and the
 * cart's tiles. Other tests cover a disc-only order, refused input, and cancelling, hiding or
 * restarting in the middle of a scan.
 */
#include "gui/cart/striptaps.h"
#include "app/kiosk/gui/ufraauftraggesamt.h"
#include "app/kiosk/gui/ufrakioskpages.h"
#include "app/kiosk/gui/ufraauftraguebersichtkiosk.h"
#include "business/order/uauftrag.h"
#include "business/order/uauftragpositionbild.h"
#include "wholediscstation.h"
#include "gui/skin/skindriver.h"
#include "gui/cart/ufraauftragposition.h"
#include "gui/cart/ufraauftragwarenkorbcontroller.h"
#include "gui/skin/uimagelistview.h"
#include "gui/ufrastatusgrid.h"

#include <QCheckBox>
#include "gui/pricing/ufraartikelbrowser.h"
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <gtest/gtest.h>

namespace tst_auftraggesamt {

using namespace pelvaro;
using namespace pelvaro::test;

namespace {

// Adds nothing to the base fixture; it only gives these tests a suite name of their own.
class WholeDisc : public WholeDiscStationTest
{
};

TEST_F(WholeDisc, EveryImageBecomesALineAndIsCopied)
{
    TFrmMain &main = start();
    main.FraAuftragProduktLinie->ChooseLine(QStringLiteral("P"));
    FillMedium(120);
    TFraAuftragGesamt &page = Open(main);
    ChooseFirstArticle(page);
    page.edtAnzahl->setText(QStringLiteral("2"));
    TSkinDriver driver(&page);
    ASSERT_TRUE(driver.Press(QStringLiteral("btnNext")));
    // Checked before WaitForScan on purpose: both buttons have to be locked while the scan is
    // still running.
    EXPECT_TRUE(driver.ButtonState(QStringLiteral("btnMoreDiscs")).startsWith(QStringLiteral("disabled")));
    EXPECT_TRUE(driver.ButtonState(QStringLiteral("btnNext")).startsWith(QStringLiteral("disabled")));
    WaitForScan(page);
    // The medium holds one file more than its images: 120 images and one other file make 121
    // found, but only the 120 images become lines.
    EXPECT_TRUE(Rows(page).contains(QStringLiteral("121 Dateien gefunden"))) << Rows(page).join(u'|').toStdString();
    EXPECT_EQ(Rows(page).last(), QStringLiteral("Dateien kopiert"));
    const std::vector<TAuftragPositionBild *> lines = main.Auftrag()->GetBildPositionen();
    ASSERT_EQ(lines.size(), 120u);
    // An ordinary order leaves the one file that is no image out, so the count stays 0; a
    // disc-only order counts it.
    EXPECT_EQ(main.Auftrag()->GetCdFileCount(), 0);
    // Nobody pressed anything after Next, so reaching the cart shows that the page moves on by
    // itself once the copying is done.
    EXPECT_EQ(main.CurrentPage(), static_cast<TFraAuftragTask *>(main.FraAuftragWarenkorb));
    // The page itself shows no strip and makes no tile; the cart shows every
    // line with its picture.
    EXPECT_TRUE(page.findChild<TImageListView *>(QStringLiteral("sbPreview")) == nullptr);
    TImageListView *cartStrip = main.FraAuftragWarenkorb->sbPreview;
    ASSERT_EQ(cartStrip->ItemCount(), 120);
    for (const TFraAuftragPosition *tile : StripTiles(cartStrip))
        ASSERT_FALSE(tile->Thumbnail().isNull()) << tile->objectName().toStdString();
    EXPECT_EQ(lines[0]->AuspraegungCodes, QStringLiteral("auto"));
    // The expected checksum comes from an external tool, independent of the program's own hashing.
    // md5sum prints 32 lowercase hex digits followed by the file name, hence the cut at 32 and the
    // change to upper case.
    QProcess md5;
    md5.start(QStringLiteral("md5sum"), {m_medium + QStringLiteral("/DCIM/100DEMO/IMG_0001.JPG")});
    ASSERT_TRUE(md5.waitForFinished(-1));
    EXPECT_EQ(lines[0]->Checksum, QString::fromLatin1(md5.readAllStandardOutput().left(32)).toUpper());
    EXPECT_EQ(lines[0]->Anzahl, 2);
    EXPECT_FALSE(lines[0]->ArtikelNr.isEmpty());
    EXPECT_EQ(lines[0]->FilenameOriginal, m_medium + QStringLiteral("/DCIM/100DEMO/IMG_0001.JPG"));
    EXPECT_EQ(lines[0]->CopyState, TAuftragPositionBild::CopyCopied);
    // The last line is compared byte for byte, as cmp -s exits with 0 only for identical files.
    // Index 119 belongs to IMG_0120 because the lines follow the file numbers from zero.
    EXPECT_TRUE(QProcess::execute(QStringLiteral("cmp"), {QStringLiteral("-s"), lines[119]->GetFileName(),
                                                          m_medium + QStringLiteral("/DCIM/100DEMO/IMG_0120.JPG")})
                == 0);
}

TEST_F(WholeDisc, CdOnlyTakesEveryFileWithoutArticle)
{
    TFrmMain &main = start();
    main.FraAuftragProduktLinie->ChooseLine(QStringLiteral("P"));
    FillMedium(120);
    TFraAuftragGesamt &page = Open(main);
    page.chkCdOnly->setChecked(true);
    // A quantity of 0 is refused for an ordinary order, but has to pass here because a disc-only
    // order needs neither quantity nor article.
    page.edtAnzahl->setText(QStringLiteral("0"));
    EXPECT_FALSE(page.FraArtikelBrowser1->isEnabled());
    ASSERT_TRUE(TSkinDriver(&page).Press(QStringLiteral("btnNext")));
    WaitForScan(page);
    // The 121 files are split: 120 image lines plus one counted as a plain disc file.
    EXPECT_EQ(main.Auftrag()->GetBildPositionen().size(), 120u);
    EXPECT_EQ(main.Auftrag()->GetCdFileCount(), 1);
    EXPECT_TRUE(main.Auftrag()->CdOnly);
    for (const TAuftragPositionBild *line : main.Auftrag()->GetBildPositionen())
        ASSERT_TRUE(line->ArtikelNr.isEmpty());
    EXPECT_TRUE(page.findChild<TImageListView *>(QStringLiteral("sbPreview")) == nullptr);
}

// "Nur CD-ROM erstellen" ends in the cart with a tile of its own: the disc's
// article with the number of files, the discs and their price; "Weiter" goes on
// to the overview, and deleting the tile deletes the disc order.
TEST_F(WholeDisc, ACdOnlyOrderShowsItsLineInTheCartAndGoesOn)
{
    QDateTime now(QDate(2026, 3, 2), QTime(10, 0), Qt::UTC);
    // The lambda holds a reference to now, so changing the local variable moves the program's
    // clock. The test steps it on by one second before each press or tap, so that no two of them
    // share a time.
    Services::SetClock([&now] { return now; });
    TFrmMain &main = start();
    main.FraAuftragProduktLinie->ChooseLine(QStringLiteral("P"));
    FillMedium(12);
    TFraAuftragGesamt &page = Open(main);
    page.chkCdOnly->setChecked(true);
    now = now.addSecs(1);
    ASSERT_TRUE(TSkinDriver(&page).Press(QStringLiteral("btnNext")));
    WaitForScan(page);
    TFraAuftragWarenkorbKiosk &cart = *main.FraAuftragWarenkorb;
    ASSERT_EQ(main.CurrentPage(), static_cast<TFraAuftragTask *>(&cart));
    ASSERT_TRUE(main.Auftrag()->CdOnly);

    ASSERT_TRUE(cart.sbPreview->isVisible());
    ASSERT_EQ(cart.sbPreview->ItemCount(), 1);
    TFraAuftragPosition *tile = StripTile(cart.sbPreview, 0);
    ASSERT_NE(tile, nullptr);
    // 12 images and the one other file give 13. The files appear only in this text; quantity and
    // price count the disc, so 1 disc at 4,99 also makes the total 4,99 €.
    EXPECT_EQ(tile->lblArtikelBezeichnung->text(), QStringLiteral("Daten-CD\n13 Dateien"));
    EXPECT_EQ(tile->lblAnzahl->text(), QStringLiteral("Anzahl: 1"));
    EXPECT_EQ(tile->lblPreis->text(), QStringLiteral("Preis: 4,99"));
    TSkinDriver driver(&cart);
    EXPECT_EQ(driver.LabelCaption(QStringLiteral("lblAuftragBildAnzahl")), QStringLiteral("1"));
    EXPECT_EQ(driver.LabelCaption(QStringLiteral("lblAuftragPreis")), QStringLiteral("4,99 €"));
    EXPECT_EQ(driver.ButtonState(QStringLiteral("btnNext")), QStringLiteral("normal"));
    EXPECT_EQ(driver.ButtonState(QStringLiteral("btnDeleteAll")), QStringLiteral("normal"));

    now = now.addSecs(1);
    ASSERT_TRUE(driver.Press(QStringLiteral("btnNext")));
    settle();
    EXPECT_EQ(main.CurrentPage(), static_cast<TFraAuftragTask *>(main.FraAuftragUebersicht));
    EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join(u'|').toStdString();

    // Back in the cart, the tile chosen and deleted: the disc order goes.
    main.FraAuftragUebersicht->HideTask();
    // The test swaps the pages by hand instead of navigating back, so it gives the cart the
    // window's size itself before showing it.
    cart.setGeometry(main.rect());
    cart.ShowTask();
    settle();
    ASSERT_EQ(cart.sbPreview->ItemCount(), 1);
    now = now.addSecs(1);
    // Delete works on the chosen tile, so the tap has to come first. Edit stays disabled even with
    // the disc's tile chosen.
    TapStripTile(cart.sbPreview, 0);
    EXPECT_TRUE(driver.ButtonState(QStringLiteral("btnEdit")).startsWith(QStringLiteral("disabled")));
    now = now.addSecs(1);
    ASSERT_TRUE(driver.Press(QStringLiteral("btnDelete")));
    settle();
    EXPECT_EQ(main.Auftrag()->PositionCount(), 0);
    // Deleting the tile must also reset the flag, not just empty the order, and an empty cart
    // locks Next again.
    EXPECT_FALSE(main.Auftrag()->CdOnly);
    EXPECT_EQ(cart.sbPreview->ItemCount(), 0);
    EXPECT_TRUE(driver.ButtonState(QStringLiteral("btnNext")).startsWith(QStringLiteral("disabled")));
}

TEST_F(WholeDisc, InputIsCheckedBeforeAnyScan)
{
    TFrmMain &main = start();
    main.FraAuftragProduktLinie->ChooseLine(QStringLiteral("P"));
    FillMedium(3);
    TFraAuftragGesamt &page = Open(main);
    struct Case { const char *quantity; bool article; bool cdOnly; const char *message; };
    // Each row breaks exactly one rule: quantity 0 with an article chosen, then quantity 1 without
    // one.
    const Case cases[] = {
        {"0", true, false, "Die Anzahl muss ein Wert größer 0 sein."},
        {"1", false, false, "Bitte wählen Sie einen Artikel."},
    };
    // The same page serves every case, so messages, check box, article and quantity are all set
    // anew in each pass.
    for (const Case &c : cases) {
        m_messages.clear();
        page.chkCdOnly->setChecked(c.cdOnly);
        if (c.article)
            ChooseFirstArticle(page);
        else
            page.FraArtikelBrowser1->Clear();
        page.edtAnzahl->setText(QLatin1String(c.quantity));
        // The handler is called directly so that its EAbort reaches the assertion. Comparing the
        // whole message list afterwards also proves that just one message appeared.
        EXPECT_THROW(page.btnNextClick(), EAbort);
        EXPECT_EQ(m_messages, QStringList{QString::fromUtf8(c.message)});
        EXPECT_FALSE(page.IsScanning());
    }
    // No medium: nothing starts.
    QDir(m_medium).removeRecursively();
    m_messages.clear();
    // Article and quantity are valid again, which leaves the removed medium as the only reason to
    // refuse.
    ChooseFirstArticle(page);
    page.edtAnzahl->setText(QStringLiteral("1"));
    EXPECT_THROW(page.btnNextClick(), EAbort);
    EXPECT_EQ(m_messages, QStringList{QStringLiteral("Bitte legen Sie Ihren Datenträger in das Laufwerk.")});
    EXPECT_FALSE(page.IsScanning());
    EXPECT_EQ(main.Auftrag()->PositionCount(), 0);
}

TEST_F(WholeDisc, CancelAndHidingMidScanLeaveTheOrderAlone)
{
    TFrmMain &main = start();
    // With 300 images the scan has enough work to be still running when the next line asks.
    TFraAuftragGesamt &page = StartScan(main, 300);
    ASSERT_TRUE(page.IsScanning());
    TSkinDriver driver(&page);
    EXPECT_FALSE(driver.ButtonState(QStringLiteral("btnCancel")).startsWith(QStringLiteral("hidden")));
    // Cancelling only asks the scan to stop; the page learns of its end later, so the test waits
    // before reading the rows.
    page.btnCancelClick();
    WaitForScan(page);
    EXPECT_TRUE(Rows(page).contains(QStringLiteral("Abbruch durch Benutzer"))) << Rows(page).join(u'|').toStdString();
    EXPECT_EQ(main.Auftrag()->PositionCount(), 0);
    EXPECT_EQ(main.CurrentPage(), static_cast<TFraAuftragTask *>(&page));

    // Hidden while scanning (the customer walked away): stopped and joined at once.
    ASSERT_TRUE(driver.Press(QStringLiteral("btnNext")));
    ASSERT_TRUE(page.IsScanning());
    page.HideTask();
    // Unlike after Cancel there is no wait here: HideTask must return with the scan already over.
    // The order is checked again after settle(), so that a late result would show up as well.
    EXPECT_FALSE(page.IsScanning());
    settle();
    EXPECT_EQ(main.Auftrag()->PositionCount(), 0);
}

// Next again right after Cancel, before the page heard that the stopped scan
// ended: the new scan runs to its end and the order gets its lines once.
TEST_F(WholeDisc, NextRightAfterCancelRunsTheNewScanToItsEnd)
{
    TFrmMain &main = start();
    TFraAuftragGesamt &page = StartScan(main, 120);
    ASSERT_TRUE(page.IsScanning());
    page.btnCancelClick();
    // Both handlers run back to back with no wait between them, so the end of the first scan is
    // still unreported when the second starts. It must not be taken for the end of the new one.
    page.btnNextClick();
    WaitForScan(page);
    EXPECT_FALSE(page.IsScanning());
    // 120 means that only the second scan delivered; lines from both complete scans would make
    // 240.
    EXPECT_EQ(main.Auftrag()->PositionCount(), 120);
    EXPECT_TRUE(Rows(page).contains(QStringLiteral("121 Dateien gefunden"))) << Rows(page).join(u'|').toStdString();
}

} // namespace

}  // namespace tst_auftraggesamt
