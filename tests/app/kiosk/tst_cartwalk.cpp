// The demo station walked through the cart by its skin controls: drives, the
// cart with its tiles, a line edited in the editing panel and saved, and on to
// the overview. The cart shows base prices; the overview applies tier prices.
#include "gui/cart/striptaps.h"
#include "demostation.h"

#include "app/kiosk/gui/ufrakioskpages.h"
#include "app/kiosk/gui/ufraauftraguebersichtkiosk.h"
#include "business/order/uauftrag.h"
#include "business/order/uauftragpositionbild.h"
#include "business/order/uauftragstatistik.h"
#include "business/order/uauftragstatistikmodel.h"
#include "gui/cart/ufraauftragposition.h"
#include "gui/imaging/ufrmimageeditor.h"
#include "gui/skin/skindriver.h"
#include "gui/skin/uimagelistview.h"
#include "system/uplatform.h"
#include "support/imagingtools.h"
#include "system/text/unumbers.h"

#include <QLineEdit>
#include <QMouseEvent>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

namespace tst_cartwalk {

using namespace pelvaro;
using namespace pelvaro::test;

namespace {

class CartWalk : public DemoStationTest
{
protected:
    void SetUp() override
    {
        DemoStationTest::SetUp();
        // A page ignores presses in its first moments on screen; the test moves
        // the clock past that instead of waiting.
        m_now = QDateTime(QDate(2026, 3, 2), QTime(10, 0), Qt::UTC);
        Services::SetClock([this] { return m_now; });
    }

    ::testing::AssertionResult press(const QString &control) { return PressOnPage(*m_main, control); }

    // A tap on a tile of the cart's strip: a press and a release at its centre,
    // delivered like the skin driver's (through the application's filters).
    void tapTile(int index)
    {
        ASSERT_LT(index, m_main->FraAuftragWarenkorb->sbPreview->ItemCount());
        TapStripTile(m_main->FraAuftragWarenkorb->sbPreview, index);
        settle();
    }

    bool selected(int index) const
    {
        const TFraAuftragPosition *tile = StripTile(m_main->FraAuftragWarenkorb->sbPreview, index);
        return tile && tile->GetSelected();
    }

    QString caption(const char *label) const
    {
        return TSkinDriver(m_main->FraAuftragWarenkorb).LabelCaption(QLatin1String(label));
    }

    // The station started, the product line chosen and two pictures taken from
    // the first drive: the cart shows.
    void openCartWithTwoPictures()
    {
        m_main = &start();
        ASSERT_TRUE(press(QStringLiteral("btnTarrmek")));
        addPicture(*m_main);
        addPicture(*m_main);
        ASSERT_TRUE(press(QStringLiteral("btnDrive1")));
    }

    QDateTime m_now;
    TFrmMain *m_main = nullptr;
};

TEST_F(CartWalk, DrivesCartEditSaveAndTheOverview)
{
    ASSERT_NO_FATAL_FAILURE(openCartWithTwoPictures());
    TFraAuftragWarenkorbKiosk &cart = *m_main->FraAuftragWarenkorb;
    ASSERT_EQ(m_main->CurrentPage(), &cart);
    ASSERT_EQ(cart.sbPreview->ItemCount(), 2);
    TAuftrag &order = *m_main->Auftrag();
    EXPECT_EQ(caption("lblAuftragBildAnzahl"), QStringLiteral("2"));
    EXPECT_EQ(caption("lblAuftragPreis"), QStringLiteral("0,58 €"));
    TSkinDriver driver(&cart);
    EXPECT_EQ(driver.ButtonState(QStringLiteral("btnPositionAktuellEdit")), QStringLiteral("hidden"));

    // The page has only just come on screen: the tap is not taken.
    tapTile(0);
    EXPECT_FALSE(selected(0));
    m_now = m_now.addMSecs(350);
    tapTile(0);
    ASSERT_TRUE(selected(0));
    EXPECT_FALSE(selected(1));

    // Edit: the panel shows the line's quantity; 60 prints of it are saved.
    ASSERT_TRUE(press(QStringLiteral("btnPositionAktuellEdit")));
    EXPECT_TRUE(cart.edtPositionAktuellAnzahl->isVisible());
    EXPECT_EQ(cart.edtPositionAktuellAnzahl->text(), QStringLiteral("1"));
    cart.edtPositionAktuellAnzahl->selectAll();
    QTest::keyClicks(cart.edtPositionAktuellAnzahl, QStringLiteral("60"));
    ASSERT_TRUE(press(QStringLiteral("btnPositionAktuellSave")));
    EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join('\n').toStdString();
    EXPECT_FALSE(cart.edtPositionAktuellAnzahl->isVisible());
    const std::vector<TAuftragPositionBild *> lines = order.GetBildPositionen();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]->Anzahl, 60);
    EXPECT_EQ(lines[1]->Anzahl, 1);

    // The cart's amount: every print at its base price, as the order's totals
    // count it at base prices. 61 x 0,29.
    const TAuftragStatistik basePrices(order, true, false, nullptr);
    EXPECT_NEAR(basePrices.GesamtBetrag(), 61 * 0.29, 1e-9);
    EXPECT_EQ(caption("lblAuftragPreis"),
              Numbers::FormatFloat(QStringLiteral(",0.00"), basePrices.GesamtBetrag()) + QStringLiteral(" €"));
    EXPECT_EQ(caption("lblAuftragPreis"), QStringLiteral("17,69 €"));
    EXPECT_EQ(caption("lblAuftragBildAnzahl"), QStringLiteral("61"));

    // On to the overview, where the tier price for 50 and more applies.
    ASSERT_TRUE(press(QStringLiteral("btnNext")));
    ASSERT_EQ(m_main->CurrentPage(), m_main->FraAuftragUebersicht);
    const QAbstractItemModel *grid = m_main->FraAuftragUebersicht->grdUebersicht->model();
    QStringList rows;
    for (int r = 0; r < grid->rowCount(); ++r)
        rows << grid->index(r, TAuftragStatistikTabelle::ARTIKEL).data().toString() + u'|'
                    + grid->index(r, TAuftragStatistikTabelle::PREIS).data().toString() + u'|'
                    + grid->index(r, TAuftragStatistikTabelle::ANZAHL).data().toString();
    EXPECT_TRUE(rows.contains(QStringLiteral("Bild 10x15 matt|0,25|61"))) << rows.join('\n').toStdString();
}

// The quantity of chosen tiles changes by taps alone: minus and plus beside the
// quantity while the panel edits, never below 1 or above 999, then "Übernehmen".
TEST_F(CartWalk, TheQuantityChangesByTapsOnMinusAndPlus)
{
    ASSERT_NO_FATAL_FAILURE(openCartWithTwoPictures());
    TFraAuftragWarenkorbKiosk &cart = *m_main->FraAuftragWarenkorb;
    TSkinDriver driver(&cart);
    EXPECT_EQ(driver.ButtonState(QStringLiteral("btnPositionAktuellAnzahlPlus")), QStringLiteral("hidden"));
    m_now = m_now.addMSecs(350);
    tapTile(1);
    // Without an edit the strip reaches down to the row of buttons below it;
    // while a line is edited it ends above the panel.
    const int tallBottom = cart.sbPreview->geometry().bottom();
    EXPECT_GT(tallBottom, cart.edtPositionAktuellAnzahl->geometry().top());
    ASSERT_TRUE(press(QStringLiteral("btnPositionAktuellEdit")));
    ASSERT_EQ(cart.edtPositionAktuellAnzahl->text(), QStringLiteral("1"));
    EXPECT_LT(cart.sbPreview->geometry().bottom(), cart.edtPositionAktuellAnzahl->geometry().top());

    struct Step
    {
        const char *button;
        int times;
        const char *quantity; // shown afterwards
    };
    const Step steps[] = {
        {"btnPositionAktuellAnzahlMinus", 1, "1"}, // never below 1
        {"btnPositionAktuellAnzahlPlus", 3, "4"},
        {"btnPositionAktuellAnzahlMinus", 1, "3"},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.button);
        for (int i = 0; i < step.times; ++i) {
            m_now = m_now.addMSecs(150); // taps further apart than a double press
            ASSERT_TRUE(press(QString::fromLatin1(step.button)));
        }
        EXPECT_EQ(cart.edtPositionAktuellAnzahl->text(), QString::fromLatin1(step.quantity));
    }
    // Typed to the most the field holds, plus stays there.
    cart.edtPositionAktuellAnzahl->setText(QStringLiteral("999"));
    m_now = m_now.addMSecs(150);
    ASSERT_TRUE(press(QStringLiteral("btnPositionAktuellAnzahlPlus")));
    EXPECT_EQ(cart.edtPositionAktuellAnzahl->text(), QStringLiteral("999"));
    cart.edtPositionAktuellAnzahl->setText(QStringLiteral("3"));

    m_now = m_now.addMSecs(150);
    ASSERT_TRUE(press(QStringLiteral("btnPositionAktuellSave")));
    EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join('\n').toStdString();
    const std::vector<TAuftragPositionBild *> lines = m_main->Auftrag()->GetBildPositionen();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]->Anzahl, 1);
    EXPECT_EQ(lines[1]->Anzahl, 3);
    EXPECT_EQ(caption("lblAuftragBildAnzahl"), QStringLiteral("4"));
    EXPECT_EQ(driver.ButtonState(QStringLiteral("btnPositionAktuellAnzahlPlus")), QStringLiteral("hidden"));
    EXPECT_EQ(cart.sbPreview->geometry().bottom(), tallBottom);
}

// The cart's edit button opens the station's image editor on the customer's
// picture; turned and saved there, the picture becomes a copy of the station's
// own that keeps the camera's EXIF and the colour profile, and the customer's
// file stays byte for byte what it was.
TEST_F(CartWalk, AnEditedPictureKeepsItsExifAndProfileAndTheCustomersFileStays)
{
    m_main = &start();
    ASSERT_TRUE(press(QStringLiteral("btnTarrmek")));
    const QString photo = m_medium + QStringLiteral("/DCIM/100DEMO/IMG_0002.JPG");
    MakePhoto(photo, 300, 200);
    const QByteArray photoHash = Sha256(photo);
    auto line = std::make_unique<TAuftragPositionBild>();
    line->SetArtikel(TArtikelRepository::Instance().GetKatalog()->FindArtikel(QStringLiteral("110")));
    line->Anzahl = 1;
    line->Directory = QFileInfo(photo).absolutePath();
    line->Filename = QFileInfo(photo).fileName();
    TAuftragPositionBild *added = m_main->Auftrag()->AddPosition(std::move(line));
    ASSERT_TRUE(press(QStringLiteral("btnDrive1")));
    ASSERT_EQ(m_main->FraAuftragWarenkorb->sbPreview->ItemCount(), 1);
    m_now = m_now.addMSecs(350);
    tapTile(0);
    ASSERT_TRUE(selected(0));

    // The customer turns the picture once and saves.
    QString editorSeen;
    QTimer::singleShot(0, [&] {
        auto *editor = qobject_cast<TFrmImageEditor *>(QApplication::activeModalWidget());
        if (!editor)
            return;
        editorSeen = editor->objectName();
        editor->btnRotate->click();
        editor->btnClose->click();
    });
    ASSERT_TRUE(press(QStringLiteral("btnEdit")));
    EXPECT_FALSE(editorSeen.isEmpty());
    EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join('\n').toStdString();

    ASSERT_EQ(added->CopyState, TAuftragPositionBild::CopyCreated);
    const QString copy = added->GetFileName();
    EXPECT_NE(QFileInfo(copy).absoluteFilePath(), QFileInfo(photo).absoluteFilePath());
    EXPECT_EQ(Sha256(photo), photoHash);
    EXPECT_EQ(IdentifySize(copy), QStringLiteral("200x300"));
    EXPECT_EQ(Identify({QStringLiteral("-format"), QStringLiteral("%[profile:icc]"), copy}).trimmed(), "sRGB");
    const QString tags = QString::fromUtf8(RunTool(QStringLiteral("exiv2"), {QStringLiteral("-pt"), copy}));
    EXPECT_TRUE(tags.contains(QStringLiteral("Pelvaro Optics"))) << tags.toStdString();
    EXPECT_TRUE(tags.contains(QStringLiteral("2026:03:04 05:06:07")));
}

} // namespace

}  // namespace tst_cartwalk
