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
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QScreen>
#include <QSpinBox>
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

// The start year and month the design step shows.
QString StartMonth(QWidget *design)
{
    auto *month = design->findChild<QComboBox *>(QStringLiteral("cbxMonat"));
    auto *year = design->findChild<QComboBox *>(QStringLiteral("cbxJahr"));
    return month && year ? year->currentText() + u' ' + month->currentText() : QString();
}

// Walks the wizard once, one action per poll. The first change of the start
// year is asked with the station's message box (not unattended) and answered
// "Nein"; the changes after it are answered "Ja" unattended. The calendar's
// look is changed in its settings dialog, the calendar saved from the design
// step and opened again from the category step.
struct CalendarCustomer : TWizardWalk
{
    QString preis, months;
    bool customised = false;
    QString asked;                 // the question of the message box
    QString yearBefore, yearAfter; // the start year before the change and after "Nein"
    bool saidNein = false;
    bool boxesBesideTheTabs = false;
    QString reopened;              // start year and month shown after the project was opened again
    bool pickedInDialog = false;

    CalendarCustomer()
    {
        maxPolls = 400;
        const char *design = "FraPluginKonfiguration";
        walk = {
            // the project dialog opened by "Projekt öffnen": the saved calendar, "Öffnen"
            inProjects(QStringLiteral("picked"),
                       [this](QWidget *dialog, QAbstractItemView *list) {
                           if (list->model()->rowCount() != 1) {
                               failure += QStringLiteral("the project dialog shows no single saved calendar\n");
                               dialog->close();
                               return;
                           }
                           pickedInDialog = true;
                           TapFirstRow(list);
                           tap(dialog, "btnOpen");
                       }),
            answerBox(
                [this](const QString &text) {
                    asked = text;
                    saidNein = true;
                },
                "btnNo"),
            // the settings dialog runs modally inside the design step
            {"FrmKalenderAreaCustomizeDlg", QStringLiteral("settings"),
             [this](QWidget *dialog) {
                 if (auto *size = dialog->findChild<QSpinBox *>(QStringLiteral("edtSize")))
                     size->setValue(size->value() + 2);
                 customised = tap(dialog, "btnOKAll");
             },
             {}, TOn::Window},
            chooseCategory(QStringLiteral("wandkalender")),
            {design, QStringLiteral("nein"), [this](QWidget *page) { changeYear(page); }},
            // once "Nein" is back
            {design, QStringLiteral("design"), [this](QWidget *page) { chooseApril(page); },
             [this](QWidget *) { return saidNein; }},
            // the dialog runs modally: "Weiter" only once the click has returned
            {design, QStringLiteral("customise"),
             [this](QWidget *page) {
                 if (auto *custom = page->findChild<QAbstractButton *>(QStringLiteral("btnKalenderCustom")))
                     return later(page, custom, [custom] { custom->click(); });
                 failure += QStringLiteral("no btnKalenderCustom\n");
             }},
            // "Speichern" under the page (the name proposed, nobody at the screen),
            // then back to the categories to open it again
            pressing(design, QStringLiteral("saved"), {QStringLiteral("btnProjektSpeichern"), QStringLiteral("btnPrevious")}),
            openProject(after(QStringLiteral("saved"))),
            {design, QStringLiteral("next"),
             [this](QWidget *page) {
                 reopened = StartMonth(page);
                 press(page, QStringLiteral("btnNext"));
             },
             after(QStringLiteral("open"))},
            overview(&preis)};
    }

    // The start year changed, asked for real: the message box waits for its answer.
    void changeYear(QWidget *design)
    {
        auto *month = design->findChild<QComboBox *>(QStringLiteral("cbxMonat"));
        auto *year = design->findChild<QComboBox *>(QStringLiteral("cbxJahr"));
        if (!month || !year) {
            failure += QStringLiteral("no start month boxes\n");
            return;
        }
        // the start boxes stand above the page, clear of the step's tabs and
        // lists left of it
        if (auto *page = design->findChild<QWidget *>(QStringLiteral("pnlLayoutEditor")))
            if (auto *custom = design->findChild<QWidget *>(QStringLiteral("btnKalenderCustom")))
                boxesBesideTheTabs = year->geometry().left() >= page->geometry().left()
                                     && month->geometry().left() > year->geometry().right()
                                     && custom->geometry().left() > month->geometry().right()
                                     && custom->geometry().right() < design->width()
                                     && year->geometry().bottom() < page->geometry().top();
        qunsetenv("PELVARO_UNATTENDED");
        yearBefore = StartMonth(design);
        later(design, year, [year] {
            year->setCurrentIndex(year->currentIndex() == year->count() - 1 ? 0 : year->count() - 1);
        });
    }

    // The oldest year offers every month: April (answered "Ja" unattended).
    void chooseApril(QWidget *design)
    {
        qputenv("PELVARO_UNATTENDED", "1");
        yearAfter = StartMonth(design);
        auto *month = design->findChild<QComboBox *>(QStringLiteral("cbxMonat"));
        auto *year = design->findChild<QComboBox *>(QStringLiteral("cbxJahr"));
        year->setCurrentIndex(year->count() - 1);
        month->setCurrentIndex(3);
        months = StartMonth(design);
    }
};

QString Identify(const QString &file)
{
    QProcess p;
    p.start(QStringLiteral("identify"), {QStringLiteral("-units"), QStringLiteral("PixelsPerInch"),
                                         QStringLiteral("-format"), QStringLiteral("%m %x %y"), file});
    EXPECT_TRUE(p.waitForFinished(-1));
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

TEST(KalenderHost, ACustomisedCalendarLandsInTheCart)
{
    const QSize screen = QGuiApplication::primaryScreen()->size();
    if (screen != QSize(1024, 768)) {
        GTEST_SKIP() << "runs on the offscreen 1024x768 screen its program is registered with";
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
// what the step shows before each: the two category buttons, the product list
// and "Gestalten". With `choose` the landscape calendar is then designed and
// ordered, else the wizard is closed.
struct TabCustomer : TWizardWalk
{
    QStringList shown;
    bool listScrolls = false; // the product list needs its horizontal scroll bar
    QString preis;

    explicit TabCustomer(bool choose)
    {
        maxPolls = 400;
        const char *category = "FraKategorieAuswahl";
        const QString a3 = QStringLiteral("btnProduktKategoriewandkalendera3");
        // the category step looked at, then `then` done there
        const auto looked = [this, category](std::function<void(QWidget *)> then) {
            return TWizardStep{category, QStringLiteral("category"), [this, then](QWidget *page) {
                                   shown << shows(page);
                                   then(page);
                               }};
        };
        const auto pressed = [this](const QString &button) {
            return [this, button](QWidget *page) { press(page, button); };
        };
        walk = {looked(pressed(QStringLiteral("btnRegisterQuerformat")))};
        if (!choose) {
            walk.push_back(looked([this](QWidget *page) { leave(page); }));
            return;
        }
        walk.insert(walk.end(),
                    {looked(pressed(a3)), looked([this, pressed](QWidget *page) {
                         if (auto *grid = page->findChild<QAbstractScrollArea *>(QStringLiteral("grdProdukte")))
                             listScrolls = grid->horizontalScrollBar()->isVisible();
                         pressed(QStringLiteral("btnRegisterHochformat"))(page);
                     }),
                     looked(pressed(QStringLiteral("btnRegisterQuerformat"))),
                     // the second press on the selected category designs it
                     pressing(category, QStringLiteral("category"), {a3, a3}),
                     pressing("FraPluginKonfiguration", QStringLiteral("design"), {QStringLiteral("btnNext")}),
                     overview(&preis)});
    }

    // The category buttons' states (without the pointer's highlight), the
    // product list and "Gestalten".
    static QString shows(QWidget *page)
    {
        TSkinDriver driver(page);
        const auto state = [&driver](const char *name) {
            return driver.ButtonState(QString::fromLatin1(name)).section(u'+', 0, 0);
        };
        return state("btnProduktKategoriewandkalender") + u' ' + state("btnProduktKategoriewandkalendera3") + u' '
               + (visible(page, "FraProduktList") ? QStringLiteral("list") : QStringLiteral("-")) + u' '
               + state("btnProduktKategorieAuswahl");
    }
};

TEST(KalenderHost, TheCalendarsStandOnTheTabsOfTheCategoryStep)
{
    const QSize screen = QGuiApplication::primaryScreen()->size();
    if (screen != QSize(1024, 768)) {
        GTEST_SKIP() << "runs on the offscreen 1024x768 screen its program is registered with";
    }
    KatalogGuard katalog(LoadKatalog(kKalenderMaster));
    EnvGuard unattended("PELVARO_UNATTENDED", QStringLiteral("1"));
    CalendarStation calendar{QByteArray(kKalenderMaster)};
    ASSERT_TRUE(calendar.installed);

    TAuftrag order;
    TPluginRunner runner;
    TabCustomer customer(true);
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
        GTEST_SKIP() << "runs on the offscreen 1024x768 screen its program is registered with";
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
    TabCustomer customer(false);
    EXPECT_NO_THROW(runner.Execute(calendar.info, QString(), order));
    EXPECT_EQ(customer.failure, QString()) << calendar.station.logText().toStdString();
    EXPECT_EQ(customer.shown, (QStringList{"normal hidden - disabled", "hidden hidden - disabled"}));
    EXPECT_TRUE(runner.Positions().empty());
}

} // namespace kalenderhost_tst
} // namespace pelvaro::test
