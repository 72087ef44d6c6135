// kalender.so run by the station's plug-in runner against the test lab: on the
// category step the customer taps "Projekt öffnen", turns to the tab
// "Projektvorlagen", taps the lab's calendar template and opens it. It is
// installed from the lab and opens as a new project in the design step with
// the template's thirteen pages, the package's style offering the package's
// layouts; a picture dropped on the page shows in the strip, and the ordered
// calendar lands in the cart with the picture printed. The tab's captions are
// readable on its light face.

#include "pluginstation.h"
#include "hostscreens.h"

#include "business/catalogue_fixture.h"
#include "business/order/uauftrag.h"
#include "business/order/uauftragpositionbild.h"
#include "business/plugin/uplugininfo.h"
#include "business/settings/uapplicationsettings.h"
#include "business/settings/ukioskapplicationsettings.h"
#include "gui/plugin/upluginrunner.h"
#include "lab/labprocess.h"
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
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QListWidget>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

namespace pelvaro::test {
namespace tst_kalendertemplatehost {

const char *kTemplateMaster = R"XML(<?xml version="1.0" encoding="UTF-8"?>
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

using hostscreens::ShowsPhoto;

// The pictures of the page strip's thumbnails, left to right.
QList<QImage> TemplateStripPictures(QWidget *design)
{
    QList<QImage> out;
    for (QWidget *tile : TWizardCustomer::stripTiles(design))
        out << tile->grab().toImage().convertToFormat(QImage::Format_RGB32);
    return out;
}

// Whether the part `rect` of widget `w` (in w's coordinates) shows dark text:
// its captions stand on light faces.
bool ShowsDarkText(QWidget *w, const QRect &rect)
{
    QWidget *top = w->window();
    const QImage shown = top->grab(QRect(w->mapTo(top, rect.topLeft()), rect.size())).toImage();
    int dark = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            dark += qGray(shown.pixel(x, y)) < 100 ? 1 : 0;
    return dark >= 10;
}

// One action per poll: "Projekt öffnen", the tab "Projektvorlagen", a tap on
// the lab's template, "Öffnen"; in the design step the photo dropped on the
// page, "Weiter"; in the overview "Weiter".
struct TemplateCustomer : TWizardWalk
{
    QString photo;
    bool opened = false;      // "Öffnen" tapped on the template
    QStringList tiles;        // the tiles' titles on the templates tab
    QStringList unreadable;   // captions of the templates tab that vanish in their faces
    QRgb serverSymbol = 0;    // the ground of the skin's server symbol
    int symbolPixels = 0;     // pixels of that colour on the template's tile
    QStringList captions;     // the strip's captions of the opened template
    QStringList styles;       // the design step's styles
    int packageLayouts = -1;  // layout tiles of the package's style
    bool dropped = false;
    bool stripShowsPhoto = false;
    QString preis;

    TemplateCustomer()
    {
        maxPolls = 600;
        // the project dialog: each stage once the one before has returned, its
        // clicks on the buttons sent from the event loop (a transfer keeps the
        // loop turning under the status window)
        const auto inDialog = [this](std::function<void(QWidget *, QTabWidget *)> act,
                                     std::function<bool(QWidget *)> ready = {}) {
            return TWizardStep{"FrmPluginProjektLoadDlg", QStringLiteral("dialog"),
                               [this, act](QWidget *dialog) {
                                   auto *grids = dialog->findChild<QTabWidget *>(QStringLiteral("pcGrids"));
                                   if (!grids || !dialog->findChild<QAbstractButton *>(QStringLiteral("btnOpen"))) {
                                       failure += QStringLiteral("the project dialog lacks its tabs or \"Öffnen\"\n");
                                       dialog->close();
                                       return;
                                   }
                                   act(dialog, grids);
                               },
                               std::move(ready), TOn::Window};
        };
        const auto templates = [](QWidget *in) { return in->findChild<QListWidget *>(QStringLiteral("lvwTemplate")); };
        walk = {openProject(),
                inDialog([this](QWidget *dialog, QTabWidget *grids) { toTemplates(dialog, grids); }),
                // once the catalogue has come
                inDialog([this, templates](QWidget *dialog, QTabWidget *grids) { lookAtTemplates(templates(dialog), grids); },
                         [templates](QWidget *dialog) {
                             QListWidget *list = templates(dialog);
                             return list && list->isVisible() && list->count() > 0;
                         }),
                inDialog([this](QWidget *dialog, QTabWidget *) {
                    opened = true;
                    tap(dialog, "btnOpen");
                }),
                {"FraPluginKonfiguration", QStringLiteral("design"), [this](QWidget *d) { design(d); }},
                overview(&preis)};
    }

    void design(QWidget *design)
    {
        if (!opened) {
            failure += QStringLiteral("the design step shows before a template was opened\n");
            return;
        }
        captions = stripCaptions(design);
        if (auto *box = design->findChild<QComboBox *>(QStringLiteral("cbxStyle"))) {
            for (int i = 0; i < box->count(); ++i)
                styles << Kept(box->itemText(i));
            // the package's style offers the package's layouts
            if (box->findText(QStringLiteral("Winter")) >= 0) {
                box->setCurrentIndex(box->findText(QStringLiteral("Winter")));
                QApplication::processEvents();
                packageLayouts = 0;
                if (QWidget *layouts = design->findChild<QWidget *>(QStringLiteral("FraLayoutLst")))
                    for (QWidget *w : layouts->findChildren<QWidget *>())
                        packageLayouts += QByteArray(w->metaObject()->className()).endsWith("TFraImagePreview")
                                                  && w->isVisibleTo(layouts)
                                              ? 1
                                              : 0;
            }
        }
        const QList<QImage> before = TemplateStripPictures(design);
        dropped = hostscreens::DropPicture(design, photo, true);
        QApplication::processEvents();
        const QList<QImage> after = TemplateStripPictures(design);
        for (int i = 0; i < after.size(); ++i)
            stripShowsPhoto = stripShowsPhoto || ((i >= before.size() || after[i] != before[i])
                                                  && ShowsPhoto(after[i]));
        press(design, QStringLiteral("btnNext"));
    }

    // The tab "Projektvorlagen" tapped.
    void toTemplates(QWidget *dialog, QTabWidget *grids)
    {
        const int tab = grids->count() > 1 && grids->tabText(1) == u"Projektvorlagen" ? 1 : -1;
        if (tab < 0 || !grids->tabBar()->isVisible()) {
            failure += QStringLiteral("no tab \"Projektvorlagen\"\n");
            dialog->close();
            return;
        }
        QTabBar *bar = grids->tabBar();
        const QPoint at = bar->tabRect(tab).center();
        later(dialog, bar, [bar, at] { QTest::mouseClick(bar, Qt::LeftButton, {}, at); });
    }

    // The templates' tiles and the tab's captions looked at, the lab's template tapped.
    void lookAtTemplates(QListWidget *list, QTabWidget *grids)
    {
        for (int i = 0; i < list->count(); ++i)
            tiles << Kept(list->item(i)->text());
        {
            const QImage shown = list->viewport()->grab(list->visualItemRect(list->item(0))).toImage();
            for (int y = 0; y < shown.height(); ++y)
                for (int x = 0; x < shown.width(); ++x)
                    symbolPixels += (shown.pixel(x, y) & 0xffffff) == (serverSymbol & 0xffffff) ? 1 : 0;
        }
        for (int tab = 0; tab < grids->count(); ++tab)
            if (!ShowsDarkText(grids->tabBar(), grids->tabBar()->tabRect(tab)))
                unreadable << Kept(grids->tabText(tab));
        for (QLabel *label : grids->currentWidget()->findChildren<QLabel *>())
            if (label->isVisible() && !label->text().isEmpty() && !ShowsDarkText(label, label->rect()))
                unreadable << Kept(label->text());
        const QRect rect = list->visualItemRect(list->item(0));
        // the tile's name line, clear of the symbols in the picture's corners
        const QPoint at(rect.center().x(), rect.bottom() - rect.height() / 4);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    }
};

TEST(KalenderTemplateHost, ALabTemplateOpensAsACalendarThatIsDesignedAndOrdered)
{
    const QSize screen = QGuiApplication::primaryScreen()->size();
    if (screen != QSize(1024, 768)) {
        GTEST_SKIP() << "runs on the offscreen 1024x768 screen its program is registered with";
    }
    KatalogGuard katalog(LoadKatalog(kTemplateMaster));
    EnvGuard unattended("PELVARO_UNATTENDED", QStringLiteral("1"));
    PluginStation station(
        "<kalender title=\"x\" currVersion=\"1.0.0.0\" minVersion=\"1.0.0.0\" minBuild=\"1\"/>");
    TPluginInfo info;
    info.DllPath = station.installDemo(QStringLiteral("kalender"), QByteArray(kTemplateMaster));
    ASSERT_FALSE(info.DllPath.isEmpty());

    // The lab packs its templates with the keys of this station.
    LabOptions options;
    options.servers = 1;
    options.ftp = false;
    options.keysFile = programDir() + QStringLiteral("/keys.ini");
    LabProcess lab(options);
    lab.start();
    const QString systemFile = station.homeDir() + QStringLiteral("/system.zip");
    QByteArray system = station.readSettings(systemFile);
    const qsizetype from = system.indexOf("<pluginprojecttemplate>");
    const qsizetype to = system.indexOf("</pluginprojecttemplate>");
    ASSERT_TRUE(from >= 0 && to > from);
    system.replace(from, to - from,
                   "<pluginprojecttemplate>"
                       + (lab.baseUrl(0) + lab.routePath(QStringLiteral("pluginprojecttemplate"))).toUtf8());
    station.writeSettings(systemFile, system);
    TApplicationSettings::FreeInstance();
    TApplicationSettings::CreateInstance<TKioskApplicationSettings>();
    info.Load();

    // the station's skin holds the tiles' symbols
    QDir().mkpath(station.programDir() + QStringLiteral("/skin"));
    for (const QString &name : QDir(programDir() + QStringLiteral("/skin")).entryList({QStringLiteral("*.gif")}))
        ASSERT_TRUE(QFile::copy(programDir() + QStringLiteral("/skin/") + name,
                                station.programDir() + QStringLiteral("/skin/") + name));
    const QImage server(station.programDir() + QStringLiteral("/skin/pluginprojekttemplate_server.gif"));
    ASSERT_FALSE(server.isNull());

    ScratchDir pictures;
    QImage photo(1200, 800, QImage::Format_RGB32);
    photo.fill(QColor(20, 120, 40));
    TemplateCustomer customer;
    // a spot of the symbol's round ground, left of its white arrow
    customer.serverSymbol = server.pixel(8, server.height() / 2);
    customer.photo = pictures.file(QStringLiteral("urlaub.jpg"));
    ASSERT_TRUE(photo.save(customer.photo, "JPEG"));

    TAuftrag order;
    TPluginRunner runner;
    EXPECT_NO_THROW(runner.Execute(info, QString(), order));
    const QString log = station.logText();
    EXPECT_EQ(customer.failure, QString()) << log.toStdString();
    EXPECT_EQ(customer.steps, (QStringList{"open", "dialog", "design", "overview"})) << log.toStdString();
    EXPECT_EQ(customer.tiles, QStringList{QStringLiteral("Winterzauber")});
    EXPECT_EQ(customer.unreadable, QStringList());
    // the tile of the template not yet installed shows the skin's server symbol
    EXPECT_GE(customer.symbolPixels, 200);
    // the catalogue, then the package
    QStringList targets;
    for (const QJsonObject &entry : lab.journalFor(QStringLiteral("pluginprojecttemplate")))
        for (const QJsonValue &pair : entry.value(QStringLiteral("query")).toArray())
            if (pair.toArray()[0].toString() == u"target")
                targets << pair.toArray()[1].toString();
    EXPECT_EQ(targets, (QStringList{"list", "file"}));
    // the template's cover and twelve months, the dropped photo on one of them
    EXPECT_EQ(customer.captions.size(), 13) << customer.captions.join(u' ').toStdString();
    // the package's style beside the template's own, with the package's layouts
    EXPECT_EQ(customer.styles, (QStringList{"Klassisch", "Modern", "Winter", "Eigene Vorlagen"}));
    EXPECT_EQ(customer.packageLayouts, 2);
    EXPECT_TRUE(customer.dropped);
    EXPECT_TRUE(customer.stripShowsPhoto);
    EXPECT_EQ(customer.preis, QStringLiteral("19,99"));
    EXPECT_FALSE(log.contains(QStringLiteral("Error in"))) << log.toStdString();

    ASSERT_FALSE(runner.Positions().empty());
    const TAuftragPositionBild &main = *runner.Positions()[0]->Position;
    EXPECT_EQ(main.ArtikelNr, QStringLiteral("310"));
    EXPECT_EQ(qRound64(main.Preis * 100), 1999);
    // the photo is printed on a page of the calendar
    bool printed = false;
    for (const auto &line : runner.Positions()) {
        QImageReader reader(QDir(line->Position->Directory).filePath(line->Position->Filename));
        reader.setDecideFormatFromContent(true);
        const QSize size = reader.size();
        if (size.isValid() && size.width() > 300)
            reader.setScaledSize(size.scaled(300, 300, Qt::KeepAspectRatio));
        printed = printed || ShowsPhoto(reader.read().convertToFormat(QImage::Format_RGB32));
    }
    EXPECT_TRUE(printed);
}

} // namespace tst_kalendertemplatehost
} // namespace pelvaro::test
