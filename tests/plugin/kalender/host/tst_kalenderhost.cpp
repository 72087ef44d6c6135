// kalender.so run by the station's plug-in runner with its demo catalogue, as a
// customer uses it: the wall calendar chosen, the start month changed, the
// calendar's look changed for all pages in "Kalender Einstellungen", Finish.
// The cart gets the calendar at the article master's price; its calendar
// pieces are PNG files at 300 dpi in which nothing blends with the key colour.
// The two calendars stand on the category step's tabs, portrait and landscape.

#include "pluginstation.h"

#include "business/catalogue_fixture.h"
#include "business/order/uauftrag.h"
#include "business/order/uauftragpositionbild.h"
#include "business/plugin/uplugininfo.h"
#include "gui/plugin/upluginrunner.h"
#include "gui/skin/skindriver.h"
#include "plugin/wizardcustomer.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QScrollBar>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

namespace pelvaro::test {
namespace kalenderhost_tst {

const char *kKalenderMaster = R"XML(<?xml version="1.0" encoding="UTF-8"?>
<artikelstamm version="7">
  <dealer>4711</dealer>
  <systemarticles><cd>900</cd><basefee>901</basefee><delivery>902</delivery></systemarticles>
  <categories><category id="M" name="Sofortbilder"/></categories>
  <groups><group id="10" name="Bilder"/></groups>
  <articles>
    <article name="Wandkalender" number="310" active="True" system="True"><preis>19,99</preis></article>
    <article name="Wandkalender A3" number="311" active="True" system="True"><preis>29,95</preis></article>
  </articles>
</artikelstamm>
)XML";

// Walks the wizard once, one action per poll. The first change of the start
// year is asked with the station's message box (not unattended) and answered
// "Nein"; the changes after it are answered "Ja" unattended.
struct CalendarCustomer : TWizardCustomer
{
    QString preis, anzahl, months;
    bool customised = false;
    QString asked;                 // the question of the message box
    QString yearBefore, yearAfter; // the start year before the change and after "Nein"
    QPointer<QWidget> answered;
    bool saidNein = false;
    bool boxesBesideTheTabs = false;
    bool customiseDone = false; // the click on btnKalenderCustom has returned
    QString reopened;           // start year and month shown after the project was opened again
    bool pickedInDialog = false;

    void step() override
    {
        // the project dialog opened by "Projekt öffnen": the saved calendar, "Öffnen"
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (w->objectName() != u"FrmPluginProjektLoadDlg" || !w->isVisible())
                continue;
            if (pickedInDialog)
                return;
            auto *list = w->findChild<QAbstractItemView *>(QStringLiteral("lvwProjekte"));
            auto *open = w->findChild<QAbstractButton *>(QStringLiteral("btnOpen"));
            if (!list || !list->model() || list->model()->rowCount() != 1 || !open) {
                failure += QStringLiteral("the project dialog shows no single saved calendar\n");
                w->close();
                return;
            }
            pickedInDialog = true;
            const QRect row = list->visualRect(list->model()->index(0, 0));
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
            QTimer::singleShot(0, open, [open] { QTest::mouseClick(open, Qt::LeftButton); });
            return;
        }
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (w->objectName() != u"KioskMessageDlg" || !w->isVisible() || w == answered)
                continue;
            answered = w;
            if (auto *text = w->findChild<QLabel *>(QStringLiteral("lblText")))
                asked = Kept(text->text());
            if (auto *no = w->findChild<QAbstractButton *>(QStringLiteral("btnNo"))) {
                saidNein = true;
                QTimer::singleShot(0, no, &QAbstractButton::click);
            }
            else
                failure += QStringLiteral("no btnNo\n");
            return;
        }
        // the settings dialog runs modally inside the design step
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (w->objectName() != u"FrmKalenderAreaCustomizeDlg" || !w->isVisible())
                continue;
            if (customised)
                return;
            if (auto *size = w->findChild<QSpinBox *>(QStringLiteral("edtSize")))
                size->setValue(size->value() + 2);
            if (auto *all = w->findChild<QAbstractButton *>(QStringLiteral("btnOKAll")); all && !customised) {
                customised = true;
                QTimer::singleShot(0, all, &QAbstractButton::click);
            }
            return;
        }
        QWidget *wizard = shownWizard(400);
        if (!wizard)
            return;
        if (QWidget *page = visible(wizard, "FraKategorieAuswahl")) {
            if (steps.contains(QStringLiteral("saved")) && !steps.contains(QStringLiteral("open"))) {
                note(QStringLiteral("open"));
                polls = 0;
                press(page, QStringLiteral("btnProjektOeffnen"));
                return;
            }
            if (steps.contains(QStringLiteral("category")))
                return;
            note(QStringLiteral("category"));
            polls = 0;
            press(page, QStringLiteral("btnProduktKategoriewandkalender"));
            press(page, QStringLiteral("btnProduktKategorieAuswahl"));
        } else if (QWidget *design = visible(wizard, "FraPluginKonfiguration")) {
            auto *month = design->findChild<QComboBox *>(QStringLiteral("cbxMonat"));
            auto *year = design->findChild<QComboBox *>(QStringLiteral("cbxJahr"));
            if (!steps.contains(QStringLiteral("nein"))) {
                note(QStringLiteral("nein"));
                polls = 0;
                if (!month || !year) {
                    failure += QStringLiteral("no start month boxes\n");
                    return;
                }
                // the start boxes stand above the page, clear of the step's
                // tabs and lists left of it
                if (auto *page = design->findChild<QWidget *>(QStringLiteral("pnlLayoutEditor")))
                    if (auto *custom = design->findChild<QWidget *>(QStringLiteral("btnKalenderCustom")))
                        boxesBesideTheTabs = year->geometry().left() >= page->geometry().left()
                                             && month->geometry().left() > year->geometry().right()
                                             && custom->geometry().left() > month->geometry().right()
                                             && custom->geometry().right() < design->width()
                                             && year->geometry().bottom() < page->geometry().top();
                // asked for real: the message box waits for its answer
                qunsetenv("PELVARO_UNATTENDED");
                yearBefore = year->currentText() + u' ' + month->currentText();
                QTimer::singleShot(0, year, [year] {
                    year->setCurrentIndex(year->currentIndex() == year->count() - 1 ? 0 : year->count() - 1);
                });
                return;
            }
            if (!steps.contains(QStringLiteral("design"))) {
                if (!saidNein || answered)
                    return; // not asked yet, or the answer not back
                qputenv("PELVARO_UNATTENDED", "1");
                yearAfter = year->currentText() + u' ' + month->currentText();
                note(QStringLiteral("design"));
                polls = 0;
                // the oldest year offers every month: April (answered "Ja" unattended)
                year->setCurrentIndex(year->count() - 1);
                month->setCurrentIndex(3);
                months = year->currentText() + u' ' + month->currentText();
                return;
            }
            if (!customised && !steps.contains(QStringLiteral("customise"))) {
                note(QStringLiteral("customise"));
                // clicked from the event loop: the dialog runs modally, this poll goes on
                if (auto *b = design->findChild<QAbstractButton *>(QStringLiteral("btnKalenderCustom")))
                    QTimer::singleShot(0, b, [this, b] {
                        b->click();
                        customiseDone = true;
                    });
                else
                    failure += QStringLiteral("no btnKalenderCustom\n");
                return;
            }
            // A poll may come while the answered dialog's loop is still ending:
            // "Weiter" only once the click has returned.
            if (!customiseDone && !failure.contains(QStringLiteral("btnKalenderCustom")))
                return;
            if (!steps.contains(QStringLiteral("saved"))) {
                // "Speichern" under the page (the name proposed, nobody at the screen),
                // then back to the categories to open it again
                note(QStringLiteral("saved"));
                polls = 0;
                press(design, QStringLiteral("btnProjektSpeichern"));
                press(design, QStringLiteral("btnPrevious"));
                return;
            }
            if (!steps.contains(QStringLiteral("open")))
                return;
            if (steps.contains(QStringLiteral("next")))
                return;
            reopened = year->currentText() + u' ' + month->currentText();
            note(QStringLiteral("next"));
            press(design, QStringLiteral("btnNext"));
        } else if (QWidget *page = visible(wizard, "FraUebersicht")) {
            if (steps.contains(QStringLiteral("overview")))
                return;
            note(QStringLiteral("overview"));
            polls = 0;
            if (auto *e = page->findChild<QLineEdit *>(QStringLiteral("edtPreis")))
                preis = Kept(e->text());
            if (auto *e = page->findChild<QLineEdit *>(QStringLiteral("edtAnzahl")))
                anzahl = Kept(e->text());
            press(page, QStringLiteral("btnNext"));
        }
    }
};

QString Identify(const QString &file)
{
    QProcess p;
    p.start(QStringLiteral("identify"), {QStringLiteral("-units"), QStringLiteral("PixelsPerInch"),
                                         QStringLiteral("-format"), QStringLiteral("%m %x %y"), file});
    EXPECT_TRUE(p.waitForFinished(60000));
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

TEST(KalenderHost, ACustomisedCalendarLandsInTheCart)
{
    const QSize screen = QGuiApplication::primaryScreen()->size();
    if (screen != QSize(1024, 768)) {
        GTEST_SKIP() << "runs on the offscreen 1024x768 screen of ctest KalenderHost.at_1024x768";
    }
    KatalogGuard katalog(LoadKatalog(kKalenderMaster));
    EnvGuard unattended("PELVARO_UNATTENDED", QStringLiteral("1"));
    PluginStation station(
        "<kalender title=\"x\" currVersion=\"1.0.0.0\" minVersion=\"1.0.0.0\" minBuild=\"1\"/>");
    TPluginInfo info;
    info.DllPath = station.installDemo(QStringLiteral("kalender"), QByteArray(kKalenderMaster));
    ASSERT_FALSE(info.DllPath.isEmpty());
    info.Load();

    TAuftrag order;
    TPluginRunner runner;
    CalendarCustomer customer;
    EXPECT_NO_THROW(runner.Execute(info, QString(), order));
    EXPECT_EQ(customer.failure, QString()) << station.logText().toStdString();
    EXPECT_TRUE(customer.customised);
    EXPECT_EQ(customer.months.section(u' ', 1), QStringLiteral("April"));
    // saved from the design step and opened again from the category step
    EXPECT_TRUE(customer.pickedInDialog);
    EXPECT_EQ(customer.reopened, customer.months);
    EXPECT_TRUE(customer.boxesBesideTheTabs);
    // "Nein" keeps the start month the calendar had
    EXPECT_EQ(customer.asked, QStringLiteral("Wollen Sie das Startdatum für den Kalender ändern?"));
    EXPECT_FALSE(customer.yearBefore.isEmpty());
    EXPECT_EQ(customer.yearAfter, customer.yearBefore);
    EXPECT_FALSE(station.logText().contains(QStringLiteral("Error in"))) << station.logText().toStdString();
    ASSERT_FALSE(runner.Positions().empty());

    const TAuftragPositionBild &main = *runner.Positions()[0]->Position;
    EXPECT_EQ(main.ArtikelNr, QStringLiteral("310"));
    EXPECT_EQ(qRound64(main.Preis * 100), 1999);

    // the calendar's pieces: PNG at 300 dpi, nothing a blend of the key colour;
    // every print file is named with the project's tag, the start month
    const QString tag = u'_' + customer.months.section(u' ', 0, 0) + QStringLiteral("04");
    int calendars = 0;
    for (const auto &line : runner.Positions()) {
        const QString file = QDir(line->Position->Directory).filePath(line->Position->Filename);
        EXPECT_TRUE(line->Position->Filename.contains(tag)) << line->Position->Filename.toStdString();
        ASSERT_TRUE(QFileInfo(file).isFile()) << file.toStdString();
        QImageReader reader(file);
        reader.setDecideFormatFromContent(true);
        if (reader.format() != "png")
            continue;
        const QImage image = reader.read().convertToFormat(QImage::Format_RGB32);
        bool key = false;
        bool nearKey = false;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QRgb c = image.pixel(x, y);
                key = key || c == qRgb(254, 254, 254);
                nearKey = nearKey || (c != qRgb(254, 254, 254) && qRed(c) >= 240 && qGreen(c) >= 240 && qBlue(c) >= 240
                                      && c != qRgb(255, 255, 255));
            }
        if (!key)
            continue; // not a calendar piece
        ++calendars;
        EXPECT_EQ(Identify(file), QStringLiteral("PNG 300 300")) << file.toStdString();
        EXPECT_FALSE(nearKey) << file.toStdString();
    }
    // the cover's year title, and month title and grid on each of the twelve months
    EXPECT_GE(calendars, 13);
}

// kalender.so with its demo catalogue on a scratch station whose article master
// is `master`.
struct CalendarStation
{
    PluginStation station{"<kalender title=\"x\" currVersion=\"1.0.0.0\" minVersion=\"1.0.0.0\" minBuild=\"1\"/>"};
    TPluginInfo info;
    bool installed = false;

    explicit CalendarStation(const QByteArray &master)
    {
        info.DllPath = station.installDemo(QStringLiteral("kalender"), master);
        if (info.DllPath.isEmpty())
            return;
        info.Load();
        installed = true;
    }
};

// Walks the category step's tabs by skin presses, one press per poll, and notes
// what the step shows after each: the two category buttons, the product list and
// "Gestalten". With `choose` the landscape calendar is then designed and ordered.
struct TabCustomer : TWizardCustomer
{
    bool choose = false;
    QStringList shown;
    bool listScrolls = false; // the product list needs its horizontal scroll bar
    QString preis;
    int stage = 0;

    void step() override
    {
        QWidget *wizard = shownWizard(400);
        if (!wizard)
            return;
        if (QWidget *page = visible(wizard, "FraKategorieAuswahl")) {
            note(QStringLiteral("category"));
            TSkinDriver driver(page);
            // the state without the pointer's highlight
            const auto state = [&driver](const char *name) {
                return driver.ButtonState(QString::fromLatin1(name)).section(u'+', 0, 0);
            };
            const QString now = state("btnProduktKategoriewandkalender") + u' ' + state("btnProduktKategoriewandkalendera3")
                                + u' ' + (visible(page, "FraProduktList") ? QStringLiteral("list") : QStringLiteral("-"))
                                + u' ' + state("btnProduktKategorieAuswahl");
            switch (stage++) {
            case 0:
                shown << now;
                press(page, QStringLiteral("btnRegisterQuerformat"));
                return;
            case 1:
                shown << now;
                if (!choose) {
                    poll.stop();
                    wizard->close();
                    return;
                }
                press(page, QStringLiteral("btnProduktKategoriewandkalendera3"));
                return;
            case 2:
                shown << now;
                if (auto *grid = page->findChild<QAbstractScrollArea *>(QStringLiteral("grdProdukte")))
                    listScrolls = grid->horizontalScrollBar()->isVisible();
                press(page, QStringLiteral("btnRegisterHochformat"));
                return;
            case 3:
                shown << now;
                press(page, QStringLiteral("btnRegisterQuerformat"));
                return;
            case 4:
                // the second press on the selected category designs it
                press(page, QStringLiteral("btnProduktKategoriewandkalendera3"));
                press(page, QStringLiteral("btnProduktKategoriewandkalendera3"));
                return;
            default:
                return;
            }
        }
        if (QWidget *design = visible(wizard, "FraPluginKonfiguration")) {
            if (steps.contains(QStringLiteral("design")))
                return;
            note(QStringLiteral("design"));
            polls = 0;
            press(design, QStringLiteral("btnNext"));
        } else if (QWidget *page = visible(wizard, "FraUebersicht")) {
            if (steps.contains(QStringLiteral("overview")))
                return;
            note(QStringLiteral("overview"));
            polls = 0;
            if (auto *e = page->findChild<QLineEdit *>(QStringLiteral("edtPreis")))
                preis = Kept(e->text());
            press(page, QStringLiteral("btnNext"));
        }
    }
};

TEST(KalenderHost, TheCalendarsStandOnTheTabsOfTheCategoryStep)
{
    const QSize screen = QGuiApplication::primaryScreen()->size();
    if (screen != QSize(1024, 768)) {
        GTEST_SKIP() << "runs on the offscreen 1024x768 screen of ctest KalenderHost.at_1024x768";
    }
    KatalogGuard katalog(LoadKatalog(kKalenderMaster));
    EnvGuard unattended("PELVARO_UNATTENDED", QStringLiteral("1"));
    CalendarStation calendar{QByteArray(kKalenderMaster)};
    ASSERT_TRUE(calendar.installed);

    TAuftrag order;
    TPluginRunner runner;
    TabCustomer customer;
    customer.choose = true;
    EXPECT_NO_THROW(runner.Execute(calendar.info, QString(), order));
    EXPECT_EQ(customer.failure, QString()) << calendar.station.logText().toStdString();
    // portrait first; each tab shows its own calendar; a tab change forgets the
    // pressed category, its products and "Gestalten"
    EXPECT_EQ(customer.shown, (QStringList{"normal hidden - disabled", "hidden normal - disabled",
                                           "hidden normal list normal", "normal hidden - disabled"}));
    EXPECT_FALSE(customer.listScrolls) << "name and price fit the list";
    EXPECT_EQ(customer.steps, (QStringList{"category", "design", "overview"}));
    EXPECT_EQ(customer.preis, QStringLiteral("29,95"));
    ASSERT_FALSE(runner.Positions().empty());
    const TAuftragPositionBild &main = *runner.Positions()[0]->Position;
    EXPECT_EQ(main.ArtikelNr, QStringLiteral("311"));
    EXPECT_EQ(qRound64(main.Preis * 100), 2995);
    // the pieces are those of the landscape template: the cover's title across
    // the A3 page, a month grid beside each month's picture
    QStringList sizes;
    for (const auto &line : runner.Positions()) {
        const QSize size = QImageReader(QDir(line->Position->Directory).filePath(line->Position->Filename)).size();
        sizes << QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
    }
    EXPECT_TRUE(sizes.contains(QStringLiteral("4361x260"))) << sizes.join(u' ').toStdString();
    EXPECT_EQ(sizes.count(QStringLiteral("1675x2652")), 12) << sizes.join(u' ').toStdString();
}

TEST(KalenderHost, ACalendarWhoseArticleTheMasterLacksStaysHiddenOnItsTab)
{
    const QSize screen = QGuiApplication::primaryScreen()->size();
    if (screen != QSize(1024, 768)) {
        GTEST_SKIP() << "runs on the offscreen 1024x768 screen of ctest KalenderHost.at_1024x768";
    }
    QByteArray master(kKalenderMaster);
    master.replace(QByteArray(R"(    <article name="Wandkalender A3" number="311" active="True" system="True"><preis>29,95</preis></article>
)"),
                   QByteArray());
    ASSERT_FALSE(master.contains("311"));
    KatalogGuard katalog(LoadKatalog(master.constData()));
    EnvGuard unattended("PELVARO_UNATTENDED", QStringLiteral("1"));
    CalendarStation calendar(master);
    ASSERT_TRUE(calendar.installed);

    TAuftrag order;
    TPluginRunner runner;
    TabCustomer customer;
    EXPECT_NO_THROW(runner.Execute(calendar.info, QString(), order));
    EXPECT_EQ(customer.failure, QString()) << calendar.station.logText().toStdString();
    EXPECT_EQ(customer.shown, (QStringList{"normal hidden - disabled", "hidden hidden - disabled"}));
    EXPECT_TRUE(runner.Positions().empty());
}

} // namespace kalenderhost_tst
} // namespace pelvaro::test
