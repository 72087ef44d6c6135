// Not a check: pictures of the calendar's and the photo book's wizards for the
// docs, run from the cart of the demo station as a customer starts them (the
// plug-in through the station's plug-in runner): the category step (the
// calendar's on each of its tabs), the design steps and the overview. scripts/screenshots.sh runs this beside the station's
// screens, with the same PELVARO_SCREENSHOTS and PELVARO_SCREENSHOT_SIZE;
// ctest leaves it out (disabled).

#include "demostation.h"

#include "gui/skin/skindriver.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

namespace tst_pluginscreenshots {

using namespace pelvaro;
using namespace pelvaro::test;

class ScreenshotsPlugin : public DemoStationTest
{
protected:
    // The station at PELVARO_SCREENSHOT_SIZE (1920x1080 without), at the cart
    // with the demo card's pictures.
    TFrmMain &startAtTheCart()
    {
        int width = 1920, height = 1080;
        const QStringList size = qEnvironmentVariable("PELVARO_SCREENSHOT_SIZE").split(u'x');
        if (size.size() == 2 && size[0].toInt() > 0 && size[1].toInt() > 0) {
            width = size[0].toInt();
            height = size[1].toInt();
        }
        TFrmMain &main = start(width, height);
        press(main, "btnTarrowin");
        press(main, "btnDrive1");
        return main;
    }
    void press(TFrmMain &main, const char *control)
    {
        TFraAuftragTask *page = main.CurrentPage();
        ASSERT_NE(page, nullptr);
        ASSERT_TRUE(TSkinDriver(page).Press(QString::fromLatin1(control))) << page->objectName().toStdString();
        settle();
    }
};

QWidget *PluginVisible(QWidget *parent, const char *name)
{
    auto *w = parent->findChild<QWidget *>(QString::fromLatin1(name));
    return w && w->isVisible() ? w : nullptr;
}

// Walks the wizard, one action per poll, and takes a picture of the screen
// after each step has settled.
struct WizardPhotographer
{
    QTimer poll;
    QString out;
    QStringList taken;
    QString failure;
    int stage = 0;
    int polls = 0;

    explicit WizardPhotographer(QString folder) : out(std::move(folder))
    {
        // Through a virtual step: a product's own walk overrides it.
        QObject::connect(&poll, &QTimer::timeout, [this] { step(); });
        poll.start(100);
    }

    void shoot(QWidget *wizard, const QString &name)
    {
        QImage image = wizard->screen()->grabWindow(0).toImage();
        if (image.isNull() || image.size() != wizard->size())
            image = wizard->grab().toImage();
        if (image.convertToFormat(QImage::Format_RGB32).save(out + u'/' + name + QStringLiteral(".png"), "PNG", 0))
            taken << name;
        else
            failure += QStringLiteral("not saved: ") + name + u'\n';
    }

    void press(QWidget *page, const char *control)
    {
        const ::testing::AssertionResult pressed = TSkinDriver(page).Press(QString::fromLatin1(control));
        if (!pressed)
            failure += QString::fromLatin1(control) + QStringLiteral(": ") + QString::fromStdString(pressed.message()) + u'\n';
    }

    virtual ~WizardPhotographer() = default;

    static QWidget *Wizard()
    {
        QWidget *wizard = nullptr;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->objectName() == u"FrmPluginWizard" && w->isVisible())
                wizard = w;
        return wizard;
    }

    // The wizard on screen for this poll; none while there is none or once the
    // walk has waited too long at one stage (the wizard is closed then).
    QWidget *Poll()
    {
        QWidget *wizard = Wizard();
        if (!wizard)
            return nullptr;
        if (++polls > 300) {
            failure += QStringLiteral("stuck at stage %1\n").arg(stage);
            poll.stop();
            wizard->close();
            return nullptr;
        }
        return wizard;
    }

    virtual void step()
    {
        QWidget *wizard = Poll();
        if (!wizard)
            return;
        QWidget *category = PluginVisible(wizard, "FraKategorieAuswahl");
        QWidget *design = PluginVisible(wizard, "FraPluginKonfiguration");
        QWidget *overview = PluginVisible(wizard, "FraUebersicht");
        switch (stage) {
        case 0: // the portrait calendar pressed: its products and preview
            if (!category)
                return;
            press(category, "btnProduktKategoriewandkalender");
            break;
        case 1:
            shoot(wizard, QStringLiteral("40-Kalender-Produktkategorie"));
            press(category, "btnRegisterQuerformat");
            break;
        case 2:
            press(category, "btnProduktKategoriewandkalendera3");
            break;
        case 3:
            shoot(wizard, QStringLiteral("41-Kalender-Produktkategorie-Querformat"));
            press(category, "btnRegisterHochformat");
            break;
        case 4:
            press(category, "btnProduktKategoriewandkalender");
            press(category, "btnProduktKategorieAuswahl");
            break;
        case 5: // the design step, its first page drawn
            if (!design)
                return;
            break;
        case 6:
        case 7:
            break;
        case 8:
            shoot(wizard, QStringLiteral("42-Kalender-Konfiguration"));
            press(design, "btnNext");
            break;
        case 9:
            if (!overview)
                return;
            break;
        case 10:
            shoot(wizard, QStringLiteral("43-Kalender-Uebersicht"));
            poll.stop();
            wizard->close();
            return;
        }
        ++stage;
        polls = 0;
    }
};

// The photo book: the category step, the cover's design step with its page
// buttons, the inner pages' design step and the overview. A question on the way
// (pages left empty) is answered as its default button does, after its picture.
struct BookPhotographer : WizardPhotographer
{
    using WizardPhotographer::WizardPhotographer;

    void step() override
    {
        QWidget *wizard = Poll();
        if (!wizard)
            return;
        if (auto *question = qobject_cast<QDialog *>(QApplication::activeModalWidget()); question && question != wizard) {
            shoot(wizard, QStringLiteral("5%1-Fotobuch-Frage").arg(stage));
            question->accept();
            return;
        }
        QWidget *category = PluginVisible(wizard, "FraKategorieAuswahl");
        QWidget *design = PluginVisible(wizard, "FraPluginKonfiguration");
        QWidget *overview = PluginVisible(wizard, "FraUebersicht");
        switch (stage) {
        case 0:
            if (!category)
                return;
            press(category, "btnProduktKategoriefotobuch");
            break;
        case 1:
            shoot(wizard, QStringLiteral("50-Fotobuch-Produktkategorie"));
            press(category, "btnProduktKategorieAuswahl");
            break;
        case 2: // the cover
            if (!design)
                return;
            break;
        case 3:
        case 4:
            break;
        case 5:
            shoot(wizard, QStringLiteral("51-Fotobuch-Umschlag"));
            press(design, "btnNext");
            break;
        case 6: // the inner pages
            if (!design)
                return;
            break;
        case 7:
        case 8:
            break;
        case 9:
            shoot(wizard, QStringLiteral("52-Fotobuch-Inhalt"));
            press(design, "btnPageNext");
            break;
        case 10:
            shoot(wizard, QStringLiteral("53-Fotobuch-Inhalt-Seite"));
            press(design, "btnNext");
            break;
        case 11:
            if (!overview)
                return;
            break;
        case 12:
            shoot(wizard, QStringLiteral("54-Fotobuch-Uebersicht"));
            poll.stop();
            wizard->close();
            return;
        }
        ++stage;
        polls = 0;
    }
};

TEST_F(ScreenshotsPlugin, DISABLED_CalendarWizard)
{
    const QString out = qEnvironmentVariable("PELVARO_SCREENSHOTS");
    if (out.isEmpty()) {
        GTEST_SKIP() << "PELVARO_SCREENSHOTS names no folder";
    }
    QDir().mkpath(out);
    TFrmMain &main = startAtTheCart();
    WizardPhotographer photographer(out);
    // runs the plug-in modally; the photographer walks it and closes it
    press(main, "btnKalender");
    EXPECT_TRUE(WaitFor([&] { return !photographer.poll.isActive(); }, 120000));
    EXPECT_EQ(photographer.failure, QString());
    EXPECT_EQ(photographer.taken.size(), 4);
}

}  // namespace tst_pluginscreenshots

namespace tst_pluginscreenshots {

TEST_F(ScreenshotsPlugin, DISABLED_PhotoBookWizard)
{
    const QString out = qEnvironmentVariable("PELVARO_SCREENSHOTS");
    if (out.isEmpty()) {
        GTEST_SKIP() << "PELVARO_SCREENSHOTS names no folder";
    }
    QDir().mkpath(out);
    TFrmMain &main = startAtTheCart();
    BookPhotographer photographer(out);
    press(main, "btnFotobuch");
    EXPECT_TRUE(WaitFor([&] { return !photographer.poll.isActive(); }, 120000));
    EXPECT_EQ(photographer.failure, QString());
    EXPECT_GE(photographer.taken.size(), 5);
}

} // namespace tst_pluginscreenshots
