// Not a check: pictures of every screen of the demo station for the docs.
// scripts/screenshots.sh runs this under Xvfb once per screen size with
// PELVARO_SCREENSHOTS naming the folder and PELVARO_SCREENSHOT_SIZE the size
// ("1366x768"; 1920x1080 when unset); ctest leaves it out (disabled).

#include "demostation.h"

#include "app/kiosk/gui/config/ufrmconfig.h"
#include "app/kiosk/gui/ufraauftragproduktlinie.h"
#include "app/kiosk/gui/ufraauftraguebersichtkiosk.h"
#include "gui/imaging/ufrmimageeditor.h"
#include "gui/pricing/ufrmartikelbrowser.h"
#include "gui/pricing/ufrmpreisliste.h"
#include "app/kiosk/ufrmmain.h"
#include "business/catalogue/uartikel.h"
#include "business/catalogue/uartikelrepository.h"
#include "business/order/uauftrag.h"
#include "business/order/uauftragposition.h"
#include "business/order/uauftragpositionbild.h"
#include "business/catalogue/uartikelkatalog.h"
#include "business/catalogue/uoberflaeche.h"
#include "support/testsupport.h"
#include "business/settings/uapplicationsettings.h"
#include "business/settings/ukioskapplicationsettings.h"
#include "business/settings/ukioskusersettings.h"
#include "gui/skin/skindriver.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QTabWidget>
#include <QToolButton>

namespace tst_screenshots {

using namespace pelvaro;
using namespace pelvaro::test;

// Walks one running station from its first screen through the ways of finishing an order and saves
// a PNG at each stop. The test body is a single chain: press works a control on whatever page is
// current, so each step relies on the page the step before it led to. addPictures puts lines
// straight into the order instead of tapping them, and shoot and shootAs write into m_out, which
// must be set first. Files 01 to 11 follow the walk, 20 to 23 are windows opened over it, and
// those beginning with 3 are the configuration tabs.
class Screenshots : public DemoStationTest
{
protected:
    void press(TFrmMain &main, const char *control)
    {
        // Fetched anew for each press, because the press before may have changed the page. A
        // failed ASSERT leaves only this method, so the walk goes on and the test is still marked
        // as failed.
        TFraAuftragTask *page = main.CurrentPage();
        ASSERT_NE(page, nullptr);
        ASSERT_TRUE(TSkinDriver(page).Press(QString::fromLatin1(control))) << page->objectName().toStdString();
        settle();
    }

    // The picture on the display (dialogs included), as a customer sees it.
    void shoot(TFrmMain &main, const QString &name)
    {
        // The page's object name goes into the file name, so a walk that ended up on another page
        // shows there. With no page, "01" becomes 01-none.png.
        const QString page = main.CurrentPage() ? main.CurrentPage()->objectName() : QStringLiteral("none");
        shootAs(main, name + u'-' + page, &main);
    }

    // A window over the station (the editor, the dealer's dialog) under its own name.
    void shootAs(TFrmMain &main, const QString &name, QWidget *window)
    {
        // Several rounds, since handling one event can queue further layout and paint events that
        // must be done before the grab.
        for (int i = 0; i < 20; ++i)
            QApplication::processEvents();
        QScreen *screen = main.screen();
        QImage image = screen->grabWindow(0).toImage();
        // The screen grab is used only when it matches the station's size. A 1366x768 station on a
        // 1920x1080 screen falls back to rendering the given window alone, without other windows
        // lying over it.
        if (image.isNull() || image.size() != main.size())
            image = window->grab().toImage();
        // RGB32 drops the alpha channel, and quality 0 asks for the strongest PNG compression,
        // which loses nothing.
        EXPECT_TRUE(image.convertToFormat(QImage::Format_RGB32).save(m_out + u'/' + name + QStringLiteral(".png"), "PNG", 0));
    }

    // Prints of the demo card's pictures, already copied, as the cart shows them.
    void addPictures(TFrmMain &main, int count)
    {
        const TArtikelKatalogPtr katalog = TArtikelRepository::Instance().GetKatalog();
        // The article comes from the order's product line, so a line must have been chosen before
        // this is called.
        const TArtikel &artikel = katalog->FindArtikel(main.Auftrag()->ProduktLinie().DefaultArtikel);
        const QString temp = TApplicationSettings::Instance().GetTempDirectory();
        QDir().mkpath(temp);
        const QDir card(programDir() + QStringLiteral("/../demo-media/card/DCIM/100DEMO"));
        // Sorted by name, so an index means the same picture in every call.
        const QStringList files = card.entryList({QStringLiteral("*.JPG")}, QDir::Files, QDir::Name);
        for (int i = 0; i < count && i < files.size(); ++i) {
            // The first file becomes 0001- plus its name. QFile::copy does not overwrite, so a
            // later call simply reuses the copy already there under that name.
            const QString target = QDir(temp).filePath(QStringLiteral("%1-%2").arg(i + 1, 4, 10, QChar(u'0')).arg(files[i]));
            QFile::copy(card.filePath(files[i]), target);
            auto line = std::make_unique<TAuftragPositionBild>();
            line->SetArtikel(artikel);
            // Quantities run 1, 2, 3 and start again; eight pictures give 1, 2, 3, 1, 2, 3, 1, 2,
            // or 15 prints.
            line->Anzahl = 1 + i % 3;
            line->OberflaecheSupported = TOberflaeche::Keine();
            line->CopyState = TAuftragPositionBild::CopyCopied;
            // Directory and Filename point to the copy in the temp folder, not to the card, in
            // keeping with CopyCopied.
            line->Directory = QFileInfo(target).absolutePath();
            line->Filename = QFileInfo(target).fileName();
            main.Auftrag()->AddPosition(std::move(line));
        }
        // One notification after the loop instead of one per line.
        main.Auftrag()->NotifyChanged();
    }

    QString m_out;
};

TEST_F(Screenshots, DISABLED_EveryScreen)
{
    m_out = qEnvironmentVariable("PELVARO_SCREENSHOTS");
    if (m_out.isEmpty()) {
        GTEST_SKIP() << "PELVARO_SCREENSHOTS names no folder";
    }
    QDir().mkpath(m_out);
    // The demo card in drive E.
    const QDir card(programDir() + QStringLiteral("/../demo-media/card/DCIM/100DEMO"));
    for (const QString &f : card.entryList({QStringLiteral("*.JPG")}, QDir::Files)) {
        // Removed first because QFile::copy fails when the target exists.
        QFile::remove(m_medium + QStringLiteral("/DCIM/100DEMO/") + f);
        QFile::copy(card.filePath(f), m_medium + QStringLiteral("/DCIM/100DEMO/") + f);
    }

    int width = 1920, height = 1080;
    const QStringList size = qEnvironmentVariable("PELVARO_SCREENSHOT_SIZE").split(u'x');
    // An unset variable splits into one empty part and "1366x" gives 0 for the height; both keep
    // 1920x1080.
    if (size.size() == 2 && size[0].toInt() > 0 && size[1].toInt() > 0) {
        width = size[0].toInt();
        height = size[1].toInt();
    }
    TFrmMain &main = start(width, height);
    shoot(main, QStringLiteral("01"));
    press(main, "btnTarrowin");
    shoot(main, QStringLiteral("02"));
    press(main, "btnDrive1");
    press(main, "btnEinzelbilder");
    shoot(main, QStringLiteral("03")); // the order screen
    // Nothing was picked in the order screen, so the walk goes back, fills the order directly and
    // takes the drive again to reach the cart.
    press(main, "btnPrevious");
    addPictures(main, 8);
    press(main, "btnDrive1");
    shoot(main, QStringLiteral("04")); // the cart
    // The image editor on the first picture, as the cart opens it.
    {
        const TAuftragPositionBild *line = nullptr;
        // The cast gives null for other kinds of position, so the loop stops at the first picture
        // line.
        for (int i = 0; i < main.Auftrag()->PositionCount() && !line; ++i)
            line = dynamic_cast<const TAuftragPositionBild *>(main.Auftrag()->GetPosition(i));
        ASSERT_NE(line, nullptr);
        const TArtikelKatalogPtr katalog = TArtikelRepository::Instance().GetKatalog();
        // Each window lives in its own block and is gone at its end, so it cannot lie over the
        // next picture.
        TFrmImageEditor editor(&main);
        editor.Open(line->GetFileName(), katalog->FindArtikel(main.Auftrag()->ProduktLinie().DefaultArtikel));
        editor.show();
        shootAs(main, QStringLiteral("20-FrmImageEditor"), &editor);
        // popup returns at once where exec would wait for a choice. The menu opens 3 pixels to the
        // right of the button, and as a window of its own it appears only in a screen grab.
        editor.mnuTools->popup(editor.btnTools->mapToGlobal(QPoint(editor.btnTools->width() + 3, 0)));
        shootAs(main, QStringLiteral("21-FrmImageEditor-Werkzeuge"), &editor);
        editor.mnuTools->hide();
    }
    // The price list and the article picker, opened from the cart.
    {
        TFrmPreisliste prices(&main);
        prices.LoadArtikel();
        prices.show();
        shootAs(main, QStringLiteral("22-FrmPreisliste"), &prices);
    }
    {
        TFrmArtikelBrowser picker(&main);
        picker.LoadArtikel(*main.Auftrag());
        picker.show();
        shootAs(main, QStringLiteral("23-FrmArtikelBrowser"), &picker);
    }
    // The dealer's configuration dialog, tab by tab.
    {
        TFrmConfig config(&main, nullptr);
        config.show();
        for (int i = 0; i < config.pcConfig->count(); ++i) {
            // Hidden tabs are skipped but keep their index, so the numbers can have gaps: with tab
            // 2 hidden, 31 is followed by 33.
            if (!config.pcConfig->isTabVisible(i))
                continue;
            config.pcConfig->setCurrentIndex(i);
            shootAs(main, QStringLiteral("3%1-FrmConfig-%2").arg(i).arg(config.pcConfig->widget(i)->objectName()), &config);
        }
    }

    press(main, "btnNext");
    main.FraAuftragUebersicht->edtKundeName->setText(QStringLiteral("Erika Muster"));
    shoot(main, QStringLiteral("05")); // the overview, the keyboard beside the name

    // The finishing screens, one per way an order leaves the station.
    TKioskUserSettings &user = TKioskApplicationSettings::Instance().GetUserSettings();
    struct Way { TUserSettings::TransportMedia media; bool queue; bool direct; };
    // The first two ways share the medium and differ only in the queue flag, which decides between
    // upload and queue.
    const Way ways[] = {
        {TUserSettings::tmInternet, false, true},
        {TUserSettings::tmInternet, true, true},
        {TUserSettings::tmDisc, false, false},
        {TUserSettings::tmDirectory, false, false},
    };
    // Continues after 05: the four ways take 06 to 09, direct print 10 and the last picture 11,
    // each padded to two digits.
    int n = 6;
    for (const Way &w : ways) {
        // The user settings are a reference into the shared instance, so the change reaches the
        // running station. They are set before the walk restarts, so the whole pass runs under
        // them.
        user.Transportmedia = w.media;
        user.UploadQueue = w.queue;
        user.UploadDirect = w.direct;
        main.ShowFirstScreen();
        settle();
        press(main, "btnTarrowin");
        addPictures(main, 3);
        press(main, "btnDrive1");
        // This Next leads from the cart to the overview; the one after the name leads to the
        // finishing screen.
        press(main, "btnNext");
        main.FraAuftragUebersicht->edtKundeName->setText(QStringLiteral("Erika Muster"));
        press(main, "btnNext");
        shoot(main, QStringLiteral("%1").arg(n++, 2, 10, QChar(u'0')));
    }
    // Direct print: the order screen leads to the overview, then to the printers.
    main.ShowFirstScreen();
    settle();
    // Turns all three switches on. The product line page is already up by now, so it is shown
    // again before btnDirektDruck is pressed.
    TFraAuftragProduktLinieKiosk::SetSwitchSource([] { return TProduktLinieSwitches{true, true, true}; });
    main.FraAuftragProduktLinie->ShowTask();
    settle();
    press(main, "btnDirektDruck");
    press(main, "btnDrive1");
    addPictures(main, 2);
    // Direct print has no cart in between, so a single Next reaches the overview.
    press(main, "btnNext");
    main.FraAuftragUebersicht->edtKundeName->setText(QStringLiteral("Erika Muster"));
    press(main, "btnNext");
    shoot(main, QStringLiteral("%1").arg(n++, 2, 10, QChar(u'0')));
    // All pictures of a disc at once.
    main.ShowFirstScreen();
    settle();
    press(main, "btnTarrowin");
    addPictures(main, 1);
    press(main, "btnDrive1");
    press(main, "btnAlleBilder");
    shoot(main, QStringLiteral("%1").arg(n++, 2, 10, QChar(u'0')));
}

}  // namespace tst_screenshots
