// 200 rounds of load, run and unload per fixture plug-in, under AddressSanitizer:
// a use of the plug-in's memory after its unload, a leftover window or timer
// firing into unloaded code, or a double free ends the process with a report.
// The skin page's wizard is pressed through the skin driver in every round, and
// what the plug-in's copies set up process-wide (fonts, the image library's
// policy folder) must be as it was after the first round.

#include "plugin/pluginstation.h"

#include "business/catalogue_fixture.h"
#include "business/order/uauftrag.h"
#include "business/plugin/uplugininfo.h"
#include "gui/plugin/upluginrunner.h"
#include "gui/skin/skindriver.h"
#include "system/uexceptionhandler.h"

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

namespace pelvaro::test {
namespace {

constexpr int kRounds = 200;

const char *kKatalog = R"XML(<?xml version="1.0" encoding="UTF-8"?>
<artikelstamm version="7">
  <dealer>4711</dealer>
  <systemarticles><cd>900</cd><basefee>901</basefee><delivery>902</delivery></systemarticles>
  <categories/><groups/>
  <articles>
    <article name="Fotokalender" number="501" active="True" system="True"><plugintitle>True</plugintitle><preis>19,9</preis></article>
  </articles>
</artikelstamm>
)XML";

class PluginRounds : public ::testing::TestWithParam<const char *>
{
};

TEST_P(PluginRounds, LoadRunUnload)
{
    PluginStation station("<fixture title=\"F\" currVersion=\"1.0\" minVersion=\"1.0\" minBuild=\"1.0.0.0\"/>");
    KatalogGuard katalog(LoadKatalog(kKatalog));
    qunsetenv("PELVARO_FIXTURE_JOURNAL");
    SetErrorDialogShower([](const QString &, const std::exception *, int, bool) {});
    TPluginRunner::SetEditImageHook([](const QString &, const TArtikel &, ImageLibrary::TDecodedImage &edited, bool &) {
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::white);
        edited = ImageLibrary::TDecodedImage::FromImage(image, TImageFormat::Jpeg);
        return true;
    });
    TPluginRunner::SetViewImageHook([](const QString &) {});
    TPluginRunner::SetPreislisteHook([](const QStringList &) {});

    const QString variant = QString::fromLatin1(GetParam());
    const QString result = station.scratch().write(
        QStringLiteral("result.xml"),
        "<positionen><position><artikelnr>501</artikelnr><bezeichnung>Kalender</bezeichnung>"
        "<filename>%TEMP%/print1.jpg</filename><anzahl>1</anzahl><preis>19,9</preis>"
        "<positionid>1</positionid><parentid>0</parentid></position></positionen>");
    if (variant == u"textfile") {
        station.install(QStringLiteral("fixture_good_asan"), QStringLiteral("fixture"));
        QFile::remove(station.pluginsDir() + QStringLiteral("/fixture/fixture.so"));
        station.scratch().write(QStringLiteral("station/plugins/fixture/fixture.so"),
                                QByteArray("This is a text file, not a library.\n").repeated(8));
    } else {
        station.install(variant, QStringLiteral("fixture"));
    }
    TPluginInfo info;
    info.DllPath = station.pluginsDir() + QStringLiteral("/fixture/fixture.so");
    info.Load();
    const bool runs = variant.startsWith(u"fixture_good") || variant.startsWith(u"fixture_sinkonly")
        || variant.startsWith(u"fixture_skinpage");
    // The skin page's wizard stays open until its button is pressed, as a customer would.
    QTimer presser;
    int presses = 0;
    QObject::connect(&presser, &QTimer::timeout, [&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->objectName() == u"fixtureWizard" && w->isVisible()) {
                TSkinDriver driver(w);
                if (driver.LabelCaption(QStringLiteral("lblTitel")) == u"Kalender 2027"
                    && driver.Press(QStringLiteral("btnFertig")))
                    ++presses;
                return;
            }
    });
    if (variant.startsWith(u"fixture_skinpage"))
        presser.start(5);
    const int windows = int(QApplication::topLevelWidgets().size());
    // The application's children but what Qt itself makes on first use and keeps
    // (style, input devices, gesture manager): those stay after an unload.
    const auto ownChildren = [] {
        int n = 0;
        for (const QObject *c : qApp->children())
            if (!c->inherits("QStyle") && !c->inherits("QInputDevice")
                && qstrcmp(c->metaObject()->className(), "QGestureManager") != 0)
                ++n;
        return n;
    };
    const int children = ownChildren();
    // What the plug-in's copies set up process-wide must be as it was after the
    // first round: the image library's policy folder, the application fonts (a
    // font added now takes the first free place: its number counts them).
    const QString fonts = QStringLiteral(PELVARO_FIXTURE_PROGRAM_DIR "/../../../../stage/bin/fonts");
    const auto fontProbe = [&] {
        const int id = QFontDatabase::addApplicationFont(fonts + QStringLiteral("/DejaVuSans.ttf"));
        QFontDatabase::removeApplicationFont(id);
        return id;
    };
    QString configure;
    int fontsAfterFirst = -1;
    for (int round = 0; round < kRounds; ++round) {
        TAuftrag auftrag;
        TPluginRunner runner;
        QString data = round % 2 ? QStringLiteral("edit;view;preisliste;leave;window;result=") + result
                                 : QStringLiteral("throw");
        if (round % 20 == 1)
            data += QStringLiteral(";fonts=") + fonts;
        bool failed = false;
        try {
            runner.Execute(info, data, auftrag);
        } catch (const std::exception &) {
            failed = true;
        }
        runner.CleanWorkingDirectory(info);
        ASSERT_EQ(failed, !runs || (round % 2 == 0 && variant.startsWith(u"fixture_sinkonly"))) << round;
        ASSERT_EQ(int(runner.Positions().size()), runs && round % 2 ? 1 : 0) << round;
        QCoreApplication::processEvents();
        if (round == 1) {
            configure = qEnvironmentVariable("MAGICK_CONFIGURE_PATH");
            fontsAfterFirst = fontProbe();
        }
    }
    EXPECT_EQ(presses, variant.startsWith(u"fixture_skinpage") ? kRounds / 2 : 0);
    EXPECT_EQ(qEnvironmentVariable("MAGICK_CONFIGURE_PATH"), configure);
    EXPECT_EQ(fontProbe(), fontsAfterFirst);
    EXPECT_EQ(int(QApplication::topLevelWidgets().size()), windows);
    EXPECT_EQ(ownChildren(), children);

    TPluginRunner::SetEditImageHook(nullptr);
    TPluginRunner::SetViewImageHook(nullptr);
    TPluginRunner::SetPreislisteHook(nullptr);
    SetErrorDialogShower(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, PluginRounds,
                         ::testing::Values("fixture_good_asan", "fixture_sinkonly_asan", "fixture_skinpage_asan", "fixture_wrongiface",
                                           "fixture_norun", "fixture_oldbuild", "textfile"));

} // namespace
} // namespace pelvaro::test
