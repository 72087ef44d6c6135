#include "app/kiosk/gui/ufraauftraggesamt.h"
#include "app/kiosk/gui/ufrakioskpages.h"
#include "business/order/uauftrag.h"
#include "business/order/uauftragpositionbild.h"
#include "wholediscstation.h"
#include "gui/skin/skindriver.h"
#include "gui/skin/uimagelistview.h"
#include "gui/ufrastatusgrid.h"

#include <QCheckBox>
#include "gui/pricing/ufraartikelbrowser.h"
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <gtest/gtest.h>

using namespace pelvaro;
using namespace pelvaro::test;

namespace {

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
    EXPECT_TRUE(driver.ButtonState(QStringLiteral("btnMoreDiscs")).startsWith(QStringLiteral("disabled")));
    EXPECT_TRUE(driver.ButtonState(QStringLiteral("btnNext")).startsWith(QStringLiteral("disabled")));
    WaitForScan(page);
    EXPECT_TRUE(Rows(page).contains(QStringLiteral("121 Dateien gefunden"))) << Rows(page).join(u'|').toStdString();
    EXPECT_EQ(Rows(page).last(), QStringLiteral("Dateien kopiert"));
    const std::vector<TAuftragPositionBild *> lines = main.Auftrag()->GetBildPositionen();
    ASSERT_EQ(lines.size(), 120u);
    EXPECT_EQ(main.Auftrag()->GetCdFileCount(), 0);
    EXPECT_EQ(main.CurrentPage(), static_cast<TFraAuftragTask *>(main.FraAuftragWarenkorb));
    // Every line got its tile, and the cart shows them.
    EXPECT_EQ(page.sbPreview->PositionCount(), 120);
    EXPECT_EQ(main.FraAuftragWarenkorb->sbPreview->PositionCount(), 120);
    EXPECT_EQ(lines[0]->AuspraegungCodes, QStringLiteral("auto"));
    QProcess md5;
    md5.start(QStringLiteral("md5sum"), {m_medium + QStringLiteral("/DCIM/100DEMO/IMG_0001.JPG")});
    ASSERT_TRUE(md5.waitForFinished(30000));
    EXPECT_EQ(lines[0]->Checksum, QString::fromLatin1(md5.readAllStandardOutput().left(32)).toUpper());
    EXPECT_EQ(lines[0]->Anzahl, 2);
    EXPECT_FALSE(lines[0]->ArtikelNr.isEmpty());
    EXPECT_EQ(lines[0]->FilenameOriginal, m_medium + QStringLiteral("/DCIM/100DEMO/IMG_0001.JPG"));
    EXPECT_EQ(lines[0]->CopyState, TAuftragPositionBild::CopyCopied);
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
    page.edtAnzahl->setText(QStringLiteral("0"));
    EXPECT_FALSE(page.FraArtikelBrowser1->isEnabled());
    ASSERT_TRUE(TSkinDriver(&page).Press(QStringLiteral("btnNext")));
    WaitForScan(page);
    EXPECT_EQ(main.Auftrag()->GetBildPositionen().size(), 120u);
    EXPECT_EQ(main.Auftrag()->GetCdFileCount(), 1);
    EXPECT_TRUE(main.Auftrag()->CdOnly);
    for (const TAuftragPositionBild *line : main.Auftrag()->GetBildPositionen())
        ASSERT_TRUE(line->ArtikelNr.isEmpty());
    EXPECT_EQ(page.sbPreview->PositionCount(), 0);
}

TEST_F(WholeDisc, InputIsCheckedBeforeAnyScan)
{
    TFrmMain &main = start();
    main.FraAuftragProduktLinie->ChooseLine(QStringLiteral("P"));
    FillMedium(3);
    TFraAuftragGesamt &page = Open(main);
    struct Case { const char *quantity; bool article; bool cdOnly; const char *message; };
    const Case cases[] = {
        {"0", true, false, "Die Anzahl muss ein Wert größer 0 sein."},
        {"1", false, false, "Bitte wählen Sie einen Artikel."},
    };
    for (const Case &c : cases) {
        m_messages.clear();
        page.chkCdOnly->setChecked(c.cdOnly);
        if (c.article)
            ChooseFirstArticle(page);
        else
            page.FraArtikelBrowser1->Clear();
        page.edtAnzahl->setText(QLatin1String(c.quantity));
        EXPECT_THROW(page.btnNextClick(), EAbort);
        EXPECT_EQ(m_messages, QStringList{QString::fromUtf8(c.message)});
        EXPECT_FALSE(page.IsScanning());
    }
    // No medium: nothing starts.
    QDir(m_medium).removeRecursively();
    m_messages.clear();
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
    TFraAuftragGesamt &page = StartScan(main, 300);
    ASSERT_TRUE(page.IsScanning());
    TSkinDriver driver(&page);
    EXPECT_FALSE(driver.ButtonState(QStringLiteral("btnCancel")).startsWith(QStringLiteral("hidden")));
    page.btnCancelClick();
    WaitForScan(page);
    EXPECT_TRUE(Rows(page).contains(QStringLiteral("Abbruch durch Benutzer"))) << Rows(page).join(u'|').toStdString();
    EXPECT_EQ(main.Auftrag()->PositionCount(), 0);
    EXPECT_EQ(main.CurrentPage(), static_cast<TFraAuftragTask *>(&page));

    // Hidden while scanning (the customer walked away): stopped and joined at once.
    ASSERT_TRUE(driver.Press(QStringLiteral("btnNext")));
    ASSERT_TRUE(page.IsScanning());
    page.HideTask();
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
    page.btnNextClick();
    WaitForScan(page);
    EXPECT_FALSE(page.IsScanning());
    EXPECT_EQ(main.Auftrag()->PositionCount(), 120);
    EXPECT_TRUE(Rows(page).contains(QStringLiteral("121 Dateien gefunden"))) << Rows(page).join(u'|').toStdString();
}

} // namespace
