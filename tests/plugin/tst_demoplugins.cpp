// The staged design plug-ins run with the demo station's own catalogues: each
// plug-in's wizard carries the name its catalogue gives and offers the
// catalogue's categories whose articles the master holds; the run logs no error.

#include "pluginstation.h"
#include "wizardcustomer.h"

#include "business/order/uauftrag.h"
#include "business/plugin/uplugininfo.h"
#include "gui/plugin/upluginrunner.h"
#include "gui/skin/skindriver.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

namespace pelvaro::test {
namespace {

// Reads what the wizard's category step offers (its category buttons not
// hidden) and leaves it by the close box.
struct CategoryReader
{
    QTimer poll;
    QString title;
    QStringList offered;
    QStringList ids;
    explicit CategoryReader(QStringList categoryIds) : ids(std::move(categoryIds))
    {
        QObject::connect(&poll, &QTimer::timeout, [this] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                if (w->objectName() != u"FrmPluginWizard" || !w->isVisible())
                    continue;
                poll.stop();
                title = Kept(w->property("windowTitle").toString());
                if (auto *step = w->findChild<QWidget *>(QStringLiteral("FraKategorieAuswahl"))) {
                    TSkinDriver driver(step);
                    for (const QString &id : ids)
                        if (driver.ButtonState(QStringLiteral("btnProduktKategorie") + id) != u"hidden")
                            offered << id;
                }
                w->close();
            }
        });
        poll.start(20);
    }
};

} // namespace

TEST(DemoPlugins, EachOffersTheCategoriesOfItsDemoCatalogue)
{
    // The articles of the demo's products in the station's master.
    const QByteArray master = R"XML(<?xml version="1.0" encoding="UTF-8"?>
<artikelstamm version="7">
  <dealer>4711</dealer>
  <systemarticles><cd>900</cd><basefee>901</basefee><delivery>902</delivery></systemarticles>
  <categories/><groups/>
  <articles>
    <article name="Fotobuch" number="300" active="True" system="True"><preis>24,95</preis></article>
    <article name="Buchseite" number="301" active="True" system="True"><preis>0,5</preis></article>
    <article name="Wandkalender" number="310" active="True" system="True"><preis>19,99</preis></article>
  </articles>
</artikelstamm>
)XML";
    EnvGuard unattended("PELVARO_UNATTENDED", QStringLiteral("1"));
    // The category buttons a customer gets; a product whose article the master
    // lacks (the card's 320, the A3 calendar's 311) is not offered.
    const struct { const char *id, *name; QStringList categories, offered; } cases[] = {
        {"kalender", "Kalender", {QStringLiteral("wandkalender"), QStringLiteral("wandkalendera3")}, {QStringLiteral("wandkalender")}},
        {"fotobuch", "Fotobuch", {QStringLiteral("fotobuch")}, {QStringLiteral("fotobuch")}},
        {"karvel", "Grußkarten", {QStringLiteral("klappkarte")}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        PluginStation station(QByteArray("<") + c.id + " title=\"x\" currVersion=\"1.0.0.0\" minVersion=\"1.0.0.0\" "
                              "minBuild=\"1\"/>");
        const QString id = QString::fromLatin1(c.id);
        const QString folder = station.installStaged(id);
        ASSERT_FALSE(folder.isEmpty());
        // The demo's catalogue source, packed with this station's keys.
        QFile source(sourceDir() + QStringLiteral("/data/plugins/") + id + QStringLiteral("/system.xml"));
        ASSERT_TRUE(source.open(QIODevice::ReadOnly));
        station.writeSettings(folder + QStringLiteral("/system.zip"), source.readAll());
        station.writeSettings(station.homeDir() + QStringLiteral("/artikelstamm.zip"), master);
        TPluginInfo info;
        info.DllPath = folder + u'/' + id + QStringLiteral(".so");
        info.Load();
        EXPECT_EQ(info.Settings().Id, id);
        TAuftrag order;
        TPluginRunner runner;
        CategoryReader reader(c.categories);
        EXPECT_NO_THROW(runner.Execute(info, QString(), order));
        EXPECT_TRUE(reader.title.endsWith(QStringLiteral(" - ") + QString::fromUtf8(c.name))) << reader.title.toStdString();
        EXPECT_EQ(reader.offered, c.offered);
        EXPECT_FALSE(station.logText().contains(QStringLiteral("Error in"))) << station.logText().toStdString();
    }
}

} // namespace pelvaro::test
