// karvel.so run by the station's plug-in runner with its demo catalogue, as a
// customer uses it: the folded card chosen, its two sheets captioned with the
// template's names, both sheets looked at, the card ordered. The cart gets the
// card at the article master's price, one print file per sheet at 300 dpi.

#include "pluginstation.h"

#include "business/catalogue_fixture.h"
#include "business/order/uauftrag.h"
#include "business/order/uauftragpositionbild.h"
#include "business/plugin/uplugininfo.h"
#include "gui/plugin/upluginrunner.h"
#include "gui/skin/skindriver.h"
#include "plugin/wizardcustomer.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QProcess>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <gtest/gtest.h>

namespace pelvaro::test {
namespace tst_karvelhost {

// Sends a scripted customer through the plug-in runner and checks what ends up in the cart and on
// disk. CardCustomer holds the taps for each wizard step and notes the sheet captions on the way.
// The test runs the plug-in, compares the customer's steps and captions, then reads price and
// print files from the runner's positions. The same article master feeds the station's catalogue
// and goes along with the installed demo, so article 320 costs the same in both.
const char *kKarvelMaster = R"XML(<?xml version="1.0" encoding="UTF-8"?>
<artikelstamm version="7">
  <dealer>4711</dealer>
  <systemarticles><cd>900</cd><basefee>901</basefee><delivery>902</delivery></systemarticles>
  <categories><category id="M" name="Sofortbilder"/></categories>
  <groups><group id="10" name="Bilder"/></groups>
  <articles>
    <article name="Klappkarte" number="320" active="True" system="True"><preis>1,25</preis></article>
  </articles>
</artikelstamm>
)XML";

struct CardCustomer : TWizardWalk
{
    QStringList captions;
    QString preis;

    CardCustomer()
    {
        // The design step's lambda keeps a pointer to this object, so the customer must not be
        // copied or moved: a copy would still write into the captions of the first one.
        walk = {chooseCategory(QStringLiteral("klappkarte")),
                {"FraPluginKonfiguration", QStringLiteral("design"),
                 [this](QWidget *design) {
                     captions = stripCaptions(design);
                     // Both sheets looked at, then on.
                     press(design, QStringLiteral("btnPageNext"));
                     press(design, QStringLiteral("btnPagePrevious"));
                     press(design, QStringLiteral("btnNext"));
                 }},
                overview(&preis)};
    }
};

// Asks the ImageMagick tool for the resolution stored in the file, in pixels per inch whatever
// unit the file uses; a 300 dpi sheet gives "300 300".
QString Identify(const QString &file)
{
    QProcess p;
    p.start(QStringLiteral("identify"), {QStringLiteral("-units"), QStringLiteral("PixelsPerInch"),
                                         QStringLiteral("-format"), QStringLiteral("%x %y"), file});
    // Waits without a time limit; the result is also false when the tool cannot be started, so
    // that fails the test here.
    EXPECT_TRUE(p.waitForFinished(-1));
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

TEST(KarvelHost, TheCardsSheetsAreCaptionedAndTheCardIsOrdered)
{
    const QSize screen = QGuiApplication::primaryScreen()->size();
    if (screen != QSize(1024, 768)) {
        GTEST_SKIP() << "runs on the offscreen 1024x768 screen its program is registered with";
    }
    KatalogGuard katalog(LoadKatalog(kKarvelMaster));
    EnvGuard unattended("PELVARO_UNATTENDED", QStringLiteral("1"));
    PluginStation station("<karvel title=\"x\" currVersion=\"1.0.0.0\" minVersion=\"1.0.0.0\" minBuild=\"1\"/>");
    TPluginInfo info;
    info.DllPath = station.installDemo(QStringLiteral("karvel"), QByteArray(kKarvelMaster));
    ASSERT_FALSE(info.DllPath.isEmpty());
    info.Load();

    TAuftrag order;
    TPluginRunner runner;
    // The runner is not handed the customer; it has to exist before Execute and outlive it.
    CardCustomer customer;
    EXPECT_NO_THROW(runner.Execute(info, QString(), order));
    EXPECT_EQ(customer.failure, QString()) << station.logText().toStdString();
    EXPECT_EQ(customer.steps, (QStringList{"category", "design", "overview"}));
    EXPECT_EQ(customer.captions, (QStringList{"Außenseite", "Innenseite"}));
    EXPECT_FALSE(station.logText().contains(QStringLiteral("Error in"))) << station.logText().toStdString();
    // Stops here on an empty cart, as the next line takes the first position.
    ASSERT_FALSE(runner.Positions().empty());
    const TAuftragPositionBild &card = *runner.Positions()[0]->Position;
    EXPECT_EQ(card.ArtikelNr, QStringLiteral("320"));
    // Compared in whole cents, 1.25 becoming 125, so that floating-point rounding does not matter.
    EXPECT_EQ(qRound64(card.Preis * 100), 125);
    int files = 0;
    for (const auto &line : runner.Positions()) {
        const QString file = QDir(line->Position->Directory).filePath(line->Position->Filename);
        ASSERT_TRUE(QFileInfo(file).isFile()) << file.toStdString();
        EXPECT_EQ(Identify(file), QStringLiteral("300 300")) << file.toStdString();
        ++files;
    }
    EXPECT_EQ(files, 2) << "one print file per sheet";
}

} // namespace tst_karvelhost
} // namespace pelvaro::test
