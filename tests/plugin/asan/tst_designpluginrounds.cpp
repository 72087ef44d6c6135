// The three design plug-ins built with AddressSanitizer, loaded, run and
// unloaded: through the wizard to Finish, left by the design step's Abbrechen
// and by the close box, each ending an entry of its own, and each followed in
// the same process by a round of the next ending (Finish, Abbrechen, close
// box, Finish again) on the library loaded anew. A use of freed memory or a
// double free in the plug-in's own code, a window or timer left behind that
// fires into the unloaded library, or something a round leaves set up in the
// process that the next copy of the library trips over, ends the process with
// a report.

#include "plugin/pluginstation.h"

#include "business/catalogue_fixture.h"
#include "business/order/uauftrag.h"
#include "business/plugin/uplugininfo.h"
#include "gui/plugin/upluginrunner.h"
#include "gui/skin/skindriver.h"
#include "plugin/wizardcustomer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

namespace pelvaro::test {
namespace {

const char *kDesignRoundsMaster = R"XML(<?xml version="1.0" encoding="UTF-8"?>
<artikelstamm version="7">
  <dealer>4711</dealer>
  <systemarticles><cd>900</cd><basefee>901</basefee><delivery>902</delivery></systemarticles>
  <categories><category id="M" name="Sofortbilder"/></categories>
  <groups><group id="10" name="Bilder"/></groups>
  <articles>
    <article name="Fotobuch" number="300" active="True" system="True"><preis>24,95</preis></article>
    <article name="Buchseite" number="301" active="True" system="True"><preis>0,5</preis></article>
    <article name="Wandkalender" number="310" active="True" system="True"><preis>19,99</preis></article>
    <article name="Klappkarte" number="320" active="True" system="True"><preis>1,25</preis></article>
  </articles>
</artikelstamm>
)XML";

enum class DesignRoundEnding { Finish, Cancel, CloseBox };

// Walks the wizard one action per poll: the category, then the design step's
// Weiter (or Abbrechen, or the close box), then the overview's Fertig. An
// overview that does not close (the photo book's empty pages) is left by the
// close box; a step that never moves on ends the run and is reported.
struct DesignRoundCustomer : TWizardCustomer
{
    QString category;
    DesignRoundEnding ending;

    DesignRoundCustomer(const QString &categoryId, DesignRoundEnding how) : category(categoryId), ending(how) {}

    static QWidget *Visible(QWidget *wizard, const char *name)
    {
        auto *w = wizard->findChild<QWidget *>(QString::fromLatin1(name));
        return w && w->isVisible() ? w : nullptr;
    }

    bool first(const QString &name)
    {
        if (steps.contains(name))
            return false;
        steps << name;
        polls = 0;
        return true;
    }

    void step() override
    {
        QWidget *wizard = nullptr;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->objectName() == u"FrmPluginWizard" && w->isVisible())
                wizard = w;
        if (!wizard)
            return;
        ++polls;
        if (QWidget *page = Visible(wizard, "FraKategorieAuswahl")) {
            if (!first(QStringLiteral("category")))
                return;
            press(page, QStringLiteral("btnProduktKategorie") + category);
            press(page, QStringLiteral("btnProduktKategorieAuswahl"));
        } else if (QWidget *design = Visible(wizard, "FraPluginKonfiguration")) {
            const bool fresh = first(QStringLiteral("design"));
            if (polls > 600) {
                wizard->close(); // stuck on the design step: the run ends so the test reports
                failure += QStringLiteral("stuck on the design step\n");
                return;
            }
            if (ending == DesignRoundEnding::CloseBox) {
                if (fresh)
                    wizard->close();
                return;
            }
            if (ending == DesignRoundEnding::Cancel) {
                if (fresh)
                    press(design, QStringLiteral("btnCancel"));
                return;
            }
            // A set's next part opens on the same step: "Weiter" again until the overview shows.
            if (fresh || polls % 20 == 0)
                press(design, QStringLiteral("btnNext"));
        } else if (QWidget *page = Visible(wizard, "FraUebersicht")) {
            if (first(QStringLiteral("overview")))
                press(page, QStringLiteral("btnNext"));
            else if (polls > 10)
                wizard->close(); // Fertig refused: the customer walks away
            return;
        }
        if (polls > 170) {
            failure += QStringLiteral("stuck after ") + steps.join(u',') + u'\n';
            poll.stop();
            wizard->close();
        }
    }
};

struct DesignRoundPlugin
{
    const char *id;
    const char *category;
    bool finishes; // the product as the template makes it can be ordered
    DesignRoundEnding ending; // how the entry's first round ends; the second ends the next way
};

const char *EndingName(DesignRoundEnding ending)
{
    switch (ending) {
    case DesignRoundEnding::Finish: return "Finish";
    case DesignRoundEnding::Cancel: return "Cancel";
    case DesignRoundEnding::CloseBox: break;
    }
    return "CloseBox";
}

DesignRoundEnding NextEnding(DesignRoundEnding ending)
{
    switch (ending) {
    case DesignRoundEnding::Finish: return DesignRoundEnding::Cancel;
    case DesignRoundEnding::Cancel: return DesignRoundEnding::CloseBox;
    case DesignRoundEnding::CloseBox: break;
    }
    return DesignRoundEnding::Finish;
}

void PrintTo(const DesignRoundPlugin &plugin, std::ostream *os)
{
    *os << plugin.id << ' ' << EndingName(plugin.ending);
}

class DesignPluginRounds : public ::testing::TestWithParam<DesignRoundPlugin>
{
protected:
    void SetUp() override
    {
        // The wizard fills the screen: only on one of the station's screens
        // (ctest runs these on an offscreen 1024x768 one).
        const QSize screen = QGuiApplication::primaryScreen()->size();
        if (!QList<QSize>{{1920, 1080}, {1366, 768}, {1280, 1024}, {1024, 768}}.contains(screen)) {
            GTEST_SKIP() << "not a station's screen: " << screen.width() << "x" << screen.height();
        }
    }
};

TEST_P(DesignPluginRounds, LoadRunUnload)
{
    const DesignRoundPlugin &p = GetParam();
    const QString id = QString::fromLatin1(p.id);
    KatalogGuard katalog(LoadKatalog(kDesignRoundsMaster));
    EnvGuard unattended("PELVARO_UNATTENDED", QStringLiteral("1"));
    PluginStation station(QByteArray("<") + p.id
                          + " title=\"x\" currVersion=\"1.0.0.0\" minVersion=\"1.0.0.0\" minBuild=\"1\"/>");
    station.useKeysFile(programDir() + QStringLiteral("/keys.ini"));
    // The staged plug-in with its data, its library replaced by the sanitized one.
    const QString folder = station.installStaged(id);
    ASSERT_FALSE(folder.isEmpty());
    const QString library = folder + u'/' + id + QStringLiteral(".so");
    ASSERT_TRUE(QFile::remove(library));
    ASSERT_TRUE(QFile::copy(QStringLiteral(PELVARO_ASAN_PROGRAM_DIR "/plugins/") + id + QStringLiteral("_asan/") + id
                                + QStringLiteral("_asan.so"),
                            library));
    QFile source(sourceDir() + QStringLiteral("/data/plugins/") + id + QStringLiteral("/system.xml"));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    station.writeSettings(folder + QStringLiteral("/system.zip"), source.readAll());
    station.writeSettings(station.homeDir() + QStringLiteral("/artikelstamm.zip"), QByteArray(kDesignRoundsMaster));
    TPluginInfo info;
    info.DllPath = library;
    info.Load();

    const int windows = int(QApplication::topLevelWidgets().size());
    const DesignRoundEnding rounds[] = {p.ending, NextEnding(p.ending)};
    for (DesignRoundEnding ending : rounds) {
        SCOPED_TRACE(EndingName(ending));
        TAuftrag order;
        TPluginRunner runner;
        DesignRoundCustomer customer(QString::fromLatin1(p.category), ending);
        EXPECT_NO_THROW(runner.Execute(info, QString(), order));
        runner.CleanWorkingDirectory(info);
        EXPECT_EQ(customer.failure, QString()) << station.logText().toStdString();
        EXPECT_EQ(customer.steps.size(), ending == DesignRoundEnding::Finish ? 3 : 2)
            << customer.steps.join(u',').toStdString();
        EXPECT_EQ(runner.Positions().empty(), ending != DesignRoundEnding::Finish || !p.finishes);
        // Whatever the plug-in left queued runs now, after its unload.
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(int(QApplication::topLevelWidgets().size()), windows);
    }
    EXPECT_FALSE(station.logText().contains(QStringLiteral("Error in"))) << station.logText().toStdString();
    // Each round's library was really unloaded: what it kept died with it.
    EXPECT_FALSE(station.logText().contains(QStringLiteral("still loaded after unloading")));
}

std::vector<DesignRoundPlugin> DesignRounds()
{
    const DesignRoundPlugin plugins[] = {{"kalender", "wandkalender", true, {}},
                                         {"fotobuch", "fotobuch", false, {}},
                                         {"karvel", "klappkarte", true, {}}};
    std::vector<DesignRoundPlugin> rows;
    for (const DesignRoundPlugin &plugin : plugins)
        for (DesignRoundEnding ending : {DesignRoundEnding::Finish, DesignRoundEnding::Cancel, DesignRoundEnding::CloseBox}) {
            rows.push_back(plugin);
            rows.back().ending = ending;
        }
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Plugins, DesignPluginRounds, ::testing::ValuesIn(DesignRounds()),
                         [](const ::testing::TestParamInfo<DesignRoundPlugin> &info) {
                             return std::string(info.param.id) + '_' + EndingName(info.param.ending);
                         });

} // namespace
} // namespace pelvaro::test

// Qt loses the gesture recognizer of a finger-scrolled list that never received
// an event (the design step's lists of the tabs not shown): unregistered, it
// is in none of the gesture manager's lists it deletes. 16 bytes a list, Qt's own.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:QScroller::grabGesture\n";
}
