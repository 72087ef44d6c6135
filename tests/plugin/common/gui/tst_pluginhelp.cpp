// Every demo plug-in stages the help pages its wizard opens and a picture for
// each product of its price lists.

#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <gtest/gtest.h>
#include <pugixml.hpp>

namespace tst_pluginhelp {

using namespace pelvaro;

TEST(PluginHelp, EveryCategoryAndProductHasItsPageAndPicture)
{
    const QString data = test::sourceDir() + QStringLiteral("/data/plugins");
    const QStringList ids = QDir(data).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    int checked = 0;
    for (const QString &id : ids) {
        QFile file(data + u'/' + id + QStringLiteral("/system.xml"));
        // Design plug-ins only: the data-disc plug-in's window opens none of these pages.
        if (!QFileInfo(data + u'/' + id + QStringLiteral("/vorlagen")).isDir() || !file.open(QIODevice::ReadOnly))
            continue;
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_buffer(file.readAll().constData(), static_cast<size_t>(file.size()))) << id.toStdString();
        const QString help = test::programDir() + QStringLiteral("/plugins/") + id + QStringLiteral("/hilfe/");
        for (const char *page : {"produktkategorie.htm", "uebersicht.htm", "aktionspreise.htm", "projektladen.htm"})
            EXPECT_TRUE(QFileInfo(help + QLatin1String(page)).isFile()) << id.toStdString() << ": " << page;
        // The promotion's page tells what the station shows: the discount off the
        // overview's total, the cart's tile marking the line with "*" at its
        // regular price, the bill taking it off as "Sie haben gespart".
        QFile promotion(help + QStringLiteral("aktionspreise.htm"));
        ASSERT_TRUE(promotion.open(QIODevice::ReadOnly)) << id.toStdString();
        const QString said = QString::fromUtf8(promotion.readAll());
        for (const char *fact : {"Gesamtpreis", "Sternchen (*)", "Sie haben gespart"})
            EXPECT_TRUE(said.contains(QString::fromUtf8(fact))) << id.toStdString() << ": " << fact;
        for (const pugi::xpath_node &n : doc.select_nodes("//category")) {
            if (QString::fromUtf8(n.node().attribute("standalone").value()) == QLatin1String("false"))
                continue;
            const QString page = help + QStringLiteral("produktkategorie") + QString::fromUtf8(n.node().attribute("id").value())
                                 + QStringLiteral(".htm");
            EXPECT_TRUE(QFileInfo(page).isFile()) << page.toStdString();
        }
        for (const pugi::xpath_node &n : doc.select_nodes("//product")) {
            QString picture = QString::fromUtf8(n.node().attribute("previewId").value());
            if (picture.isEmpty())
                picture = QString::fromUtf8(n.node().attribute("artikelnr").value());
            const QString path = help + QStringLiteral("images/") + picture + QStringLiteral(".jpg");
            EXPECT_FALSE(QImageReader(path).size().isEmpty()) << path.toStdString();
            ++checked;
        }
    }
    EXPECT_GT(checked, 0) << "no demo catalogue read";
}

}  // namespace tst_pluginhelp
