// The staged design plug-ins run with the demo station's own catalogues: each
// plug-in's wizard carries the name its catalogue gives and (where the wizard
// lists them) the catalogue's categories, and the run logs no error.

#include "pluginstation.h"

#include "business/order/uauftrag.h"
#include "business/plugin/uplugininfo.h"
#include "gui/plugin/upluginrunner.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

namespace pelvaro::test {
namespace {

// Reads what the wizard offers and leaves it with its "Abbrechen".
struct CategoryReader
{
    QTimer poll;
    QString title;
    QString categories;
    bool listed = false;
    CategoryReader()
    {
        QObject::connect(&poll, &QTimer::timeout, [this] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                if (w->objectName() != u"frmPluginWizard" || !w->isVisible())
                    continue;
                poll.stop();
                title = w->property("windowTitle").toString();
                if (auto *label = w->findChild<QWidget *>(QStringLiteral("lblKategorien"))) {
                    listed = true;
                    categories = label->property("text").toString();
                }
                if (auto *quit = w->findChild<QAbstractButton *>(QStringLiteral("btnQuit")))
                    quit->click();
            }
        });
        poll.start(20);
    }
};

} // namespace

TEST(DemoPlugins, EachOffersTheCategoriesOfItsDemoCatalogue)
{
    const struct { const char *id, *name, *categories; } cases[] = {
        {"kalender", "Kalender", "Wandkalender A4"},
        {"fotobuch", "Fotobuch", "Fotobuch A4\nUmschlag\nInhalt"},
        {"karvel", "Grußkarten", "Klappkarte A6"},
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
        TPluginInfo info;
        info.DllPath = folder + u'/' + id + QStringLiteral(".so");
        info.Load();
        EXPECT_EQ(info.Settings().Id, id);
        TAuftrag order;
        TPluginRunner runner;
        CategoryReader reader;
        EXPECT_NO_THROW(runner.Execute(info, QString(), order));
        EXPECT_TRUE(reader.title.endsWith(QStringLiteral(" - ") + QString::fromUtf8(c.name))) << reader.title.toStdString();
        if (reader.listed) {
            EXPECT_EQ(reader.categories, QString::fromUtf8(c.categories));
        }
        EXPECT_FALSE(station.logText().contains(QStringLiteral("Error in"))) << station.logText().toStdString();
    }
}

} // namespace pelvaro::test
