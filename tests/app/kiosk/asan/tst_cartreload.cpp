// The demo station's cart under AddressSanitizer: while the cart shows the
// tiles of an order (one of them being edited), a new order frees its lines and
// then the article master is reloaded, so every page refreshes its tiles and
// prices. A tile or a controller that still reads a freed line ends the process
// with a report; the cart must show the new, empty order and go on working.
#include "gui/cart/striptaps.h"
#include "app/kiosk/demostation.h"

#include "app/kiosk/gui/ufrakioskpages.h"
#include "business/catalogue/uartikelrepository.h"
#include "gui/skin/skindriver.h"
#include "gui/skin/uimagelistview.h"
#include "system/uexception.h"

#include <QFile>
#include <QLineEdit>
#include <QMouseEvent>

#include <gtest/gtest.h>

using namespace pelvaro;
using namespace pelvaro::test;

// Qt keeps the gesture recogniser that the strip's touch scrolling registers
// until the process ends; that is Qt's own and no leak of the cart.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:QScroller::grabGesture\n";
}

namespace {

class CartReload : public DemoStationTest
{
protected:
    void SetUp() override
    {
        DemoStationTest::SetUp();
        m_now = QDateTime(QDate(2026, 3, 2), QTime(10, 0), Qt::UTC);
        Services::SetClock([this] { return m_now; });
    }

    ::testing::AssertionResult press(TFrmMain &main, const QString &control)
    {
        ::testing::AssertionResult r = TSkinDriver(main.CurrentPage()).Press(control);
        settle();
        return r;
    }

    // The article master's file is written anew (same content, another file), so
    // the next look at the catalogue loads it again and every page hears of it.
    void touchArticleMaster()
    {
        const QString file = home(QStringLiteral("artikelstamm.zip"));
        const QString copy = file + QStringLiteral(".neu");
        QFile::remove(copy);
        ASSERT_TRUE(QFile::copy(file, copy));
        ASSERT_TRUE(QFile::remove(file));
        ASSERT_TRUE(QFile::rename(copy, file));
    }

    QDateTime m_now;
};

TEST_F(CartReload, NewOrderThenAnArticleMasterReloadWithTheCartShown)
{
    TFrmMain &main = start();
    TFraAuftragWarenkorbKiosk &cart = *main.FraAuftragWarenkorb;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        if (main.CurrentPage() != main.FraAuftragProduktLinie)
            main.ShowFirstScreen();
        settle();
        ASSERT_TRUE(press(main, QStringLiteral("btnTarrmek")));
        for (int i = 0; i < 3; ++i)
            addPicture(main);
        ASSERT_TRUE(press(main, QStringLiteral("btnDrive1")));
        ASSERT_EQ(main.CurrentPage(), &cart);
        ASSERT_EQ(cart.sbPreview->ItemCount(), 3);

        // One tile chosen and its editing begun.
        m_now = m_now.addMSecs(350);
        TapStripTile(cart.sbPreview, 1, Qt::NoModifier, QPoint(5, 5));
        ASSERT_TRUE(press(main, QStringLiteral("btnPositionAktuellEdit")));
        ASSERT_TRUE(cart.edtPositionAktuellAnzahl->isVisible());

        // A new order while the cart shows the old one; then the reload.
        main.NewOrderAndInitialize();
        settle();
        touchArticleMaster();
        TArtikelRepository::Instance().CheckReload();
        settle();
        cart.grab();

        // The cart lets go of the old order: no tiles, no editing, and Next
        // says what is missing.
        EXPECT_EQ(cart.sbPreview->ItemCount(), 0);
        EXPECT_FALSE(cart.edtPositionAktuellAnzahl->isVisible());
        m_messages.clear();
        EXPECT_THROW(cart.btnNextClick(), EAbort);
        EXPECT_EQ(m_messages, QStringList{QStringLiteral("Bitte wählen Sie die gewünschten Produkte aus.")});
    }
}

} // namespace
