// kalender.so run by the station's plug-in runner with its demo catalogue, as a
// customer uses it: the wall calendar chosen, the start month changed, the
// calendar's look changed for all pages in "Kalender Einstellungen", Finish.
// The cart gets the calendar at the article master's price; its calendar
// pieces are PNG files at 300 dpi in which nothing blends with the key colour.

#include "pluginstation.h"

#include "business/catalogue_fixture.h"
#include "business/order/uauftrag.h"
#include "business/order/uauftragpositionbild.h"
#include "business/plugin/uplugininfo.h"
#include "gui/plugin/upluginrunner.h"
#include "gui/skin/skindriver.h"
#include "plugin/wizardcustomer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QLineEdit>
#include <QProcess>
#include <QScreen>
#include <QSpinBox>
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
  </articles>
</artikelstamm>
)XML";

QWidget *Visible(QWidget *parent, const char *name)
{
    auto *w = parent->findChild<QWidget *>(QString::fromLatin1(name));
    return w && w->isVisible() ? w : nullptr;
}

// Walks the wizard once, one action per poll.
struct CalendarCustomer : TWizardCustomer
{
    QString preis, anzahl, months;
    bool customised = false;
    bool customiseDone = false; // the click on btnKalenderCustom has returned

    void step() override
    {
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
        QWidget *wizard = nullptr;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->objectName() == u"FrmPluginWizard" && w->isVisible())
                wizard = w;
        if (!wizard)
            return;
        if (++polls > 400) {
            failure += QStringLiteral("stuck after ") + steps.join(u',') + u'\n';
            poll.stop();
            wizard->close();
            return;
        }
        if (QWidget *page = Visible(wizard, "FraKategorieAuswahl")) {
            if (steps.contains(QStringLiteral("category")))
                return;
            note(QStringLiteral("category"));
            polls = 0;
            press(page, QStringLiteral("btnProduktKategoriewandkalender"));
            press(page, QStringLiteral("btnProduktKategorieAuswahl"));
        } else if (QWidget *design = Visible(wizard, "FraPluginKonfiguration")) {
            auto *month = design->findChild<QComboBox *>(QStringLiteral("cbxMonat"));
            auto *year = design->findChild<QComboBox *>(QStringLiteral("cbxJahr"));
            if (!steps.contains(QStringLiteral("design"))) {
                note(QStringLiteral("design"));
                polls = 0;
                if (!month || !year) {
                    failure += QStringLiteral("no start month boxes\n");
                    return;
                }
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
            if (steps.contains(QStringLiteral("next")))
                return;
            note(QStringLiteral("next"));
            press(design, QStringLiteral("btnNext"));
        } else if (QWidget *page = Visible(wizard, "FraUebersicht")) {
            if (steps.contains(QStringLiteral("overview")))
                return;
            note(QStringLiteral("overview"));
            polls = 0;
            if (auto *e = page->findChild<QLineEdit *>(QStringLiteral("edtPreis")))
                preis = e->text();
            if (auto *e = page->findChild<QLineEdit *>(QStringLiteral("edtAnzahl")))
                anzahl = e->text();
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
    if (screen != QSize(1024, 768))
        GTEST_SKIP() << "runs on the offscreen 1024x768 screen of ctest KalenderHost.at_1024x768";
    KatalogGuard katalog(LoadKatalog(kKalenderMaster));
    EnvGuard unattended("PELVARO_UNATTENDED", QStringLiteral("1"));
    PluginStation station(
        "<kalender title=\"x\" currVersion=\"1.0.0.0\" minVersion=\"1.0.0.0\" minBuild=\"1\"/>");
    station.useKeysFile(programDir() + QStringLiteral("/keys.ini"));
    const QString folder = station.installStaged(QStringLiteral("kalender"));
    ASSERT_FALSE(folder.isEmpty());
    QFile source(sourceDir() + QStringLiteral("/data/plugins/kalender/system.xml"));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    station.writeSettings(folder + QStringLiteral("/system.zip"), source.readAll());
    station.writeSettings(station.homeDir() + QStringLiteral("/artikelstamm.zip"), QByteArray(kKalenderMaster));
    TPluginInfo info;
    info.DllPath = folder + QStringLiteral("/kalender.so");
    info.Load();

    TAuftrag order;
    TPluginRunner runner;
    CalendarCustomer customer;
    EXPECT_NO_THROW(runner.Execute(info, QString(), order));
    EXPECT_EQ(customer.failure, QString()) << station.logText().toStdString();
    EXPECT_TRUE(customer.customised);
    EXPECT_EQ(customer.months.section(u' ', 1), QStringLiteral("April"));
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

} // namespace kalenderhost_tst
} // namespace pelvaro::test
