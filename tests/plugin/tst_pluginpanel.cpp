// The cart page's plug-in commands: button states, clicks, and the plug-in centre.

#include "pluginstation.h"

#include "business/plugin/uplugininfo.h"
#include "business/plugin/uplugininfocrawler.h"
#include "gui/plugin/ufraauftragwarenkorbpluginpanel.h"
#include "gui/plugin/ufrmplugindlg.h"
#include "gui/plugin/ufrmpluginupdatedlg.h"
#include "gui/plugin/uplugincommandcontroller.h"
#include "gui/skin/skindriver.h"
#include "gui/skin/uskinguipaintbox.h"
#include "gui/skin/uskincontroller.h"
#include "gui/ufraauftragtask.h"
#include "gui/umessagedlg.h"
#include "system/uexception.h"
#include "system/uexceptionhandler.h"

#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <gtest/gtest.h>

namespace pelvaro::test {
namespace {

// A page with every plug-in command for three plug-ins and the internal ones.
QByteArray Layout()
{
    QByteArray elements;
    int x = 0;
    // An empty parameter leaves its attribute out altogether instead of writing an empty one. That
    // is how the "leer" button below comes to have a command without a parameter.
    const auto button = [&](const QByteArray &name, const QByteArray &command, const QByteArray &p1,
                            const QByteArray &p2 = QByteArray()) {
        elements += "<commandButton name=\"" + name + "\" command=\"" + command + "\""
                    + (p1.isEmpty() ? QByteArray() : " parameter=\"" + p1 + "\"")
                    + (p2.isEmpty() ? QByteArray() : " parameter2=\"" + p2 + "\"")
                    + " image=\"@m[0,0]\"><position X=\"" + QByteArray::number(x)
                    + "\" Y=\"0\" width=\"10\" height=\"10\"/></commandButton>\n";
        // Buttons are 10 wide and start 12 apart, so they do not overlap. The 17 buttons end at 16
        // * 12 + 10 = 202, well within the page width of 800 set in openPage().
        x += 12;
    };
    // The names are built as id plus suffix, e.g. "fixtureInstall", and states() puts them
    // together the same way. The second parameter of a run command, "daten-fixture", is the data
    // that arrives at OnRunPlugin.
    for (const QByteArray id : {"fixture", "neu", "solo"}) {
        button(id + "Run", "plugin.run", id, "daten-" + id);
        button(id + "Install", "plugin.install", id);
        button(id + "Update", "plugin.update", id);
        button(id + "Force", "plugin.forceUpdate", id);
    }
    button("einzel", "plugin.run", "INT_EINZELBILD", "e");
    // Written in lower case on purpose, unlike INT_EINZELBILD: the click test relies on the
    // difference.
    button("komplett", "plugin.run", "int_komplettbild");
    button("einzelInstall", "plugin.install", "INT_EINZELBILD");
    // Looks like an internal id but is none, to provoke the error for an unknown one.
    button("intx", "plugin.run", "INTX");
    button("leer", "plugin.run", "");
    return "<page><fontcolor>clWhite</fontcolor><backgroundcolor>$00336699</backgroundcolor><ressources><map name=\"m\" file=\"map.png\"/></ressources><elements>\n" + elements
           + "</elements></page>";
}

// Puts a cart page with the layout above on screen and records what its commands lead to. Message
// boxes, error dialogs and the update dialog are replaced by handlers that write to string lists,
// so no test waits for a user. A test prepares the station first (offered versions, installed
// plug-ins) and then calls openPage(), because the states are worked out there.
class PluginPanelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Has to come first, since the skin files below are written into the station's scratch
        // folder.
        station = std::make_unique<PluginStation>();
        station->scratch().write(QStringLiteral("skin/layout_cart.xml"), Layout());
        QImage map(20, 20, QImage::Format_ARGB32);
        map.fill(Qt::blue);
        map.save(station->scratch().file(QStringLiteral("skin/map.png")));
        TSkinController::SetSkinDirectory(station->scratch().file(QStringLiteral("skin")));
        // Answers OK at once, where a real message box would block the test.
        SetMessageDlgHandler([this](const QString &t, TMsgDlgType, TMsgDlgButtons) {
            messages << t;
            return int(mrOk);
        });
        SetErrorDialogShower([this](const QString &, const std::exception *e, int, bool) {
            // A dialog opened without an exception is recorded as an empty text, so it still
            // counts as an entry.
            errors << (e ? ChainText(*e) : QString());
        });
        // The answer is read from updateResult when the dialog is asked for, so a test can change
        // it after SetUp.
        TFrmPluginUpdateDlg::SetRunner([this](TPluginInfo &plugin, QWidget *) {
            dialogs << plugin.Settings().Id + u'|' + plugin.Settings().Name + u'|' + plugin.DllPath;
            return updateResult;
        });
    }

    void TearDown() override
    {
        // The page goes first, while the handlers and the station's files are still there. The
        // handlers are static and capture this fixture, so they must be taken out before it dies.
        // The station with its scratch folder goes last.
        closePage();
        TFrmPluginUpdateDlg::SetRunner(nullptr);
        SetErrorDialogShower(nullptr);
        SetMessageDlgHandler(nullptr);
        TSkinController::SetSkinDirectory(QString());
        station.reset();
    }

    void closePage()
    {
        // In reverse order of creation: the driver works on the page and the panel is connected to
        // it, so neither may outlive it. Nothing happens if no page was opened, as on the first
        // openPage() or in tests that never call it.
        driver.reset();
        panel.reset();
        page.reset();
    }

    void openPage(bool updatesAllowed = true)
    {
        // Lets a test open the page repeatedly: each case of a table starts with a new page and
        // panel instead of the states of the case before.
        closePage();
        parent.resize(800, 100);
        page = std::make_unique<TFraAuftragTask>(&parent);
        page->setObjectName(QStringLiteral("FraCart"));
        page->SkinFile = QStringLiteral("layout_cart.xml");
        page->resize(800, 100);
        parent.show();
        page->ShowTask();
        panel = std::make_unique<TFraAuftragWarenKorbPluginPanel>();
        // Running is replaced by a note "id|data", so no wizard starts.
        panel->OnRunPlugin = [this](TFraAuftragWarenKorbPluginPanel &, TPluginInfo &plugin, const QString &data) {
            runs << plugin.Settings().Id + u'|' + data;
        };
        panel->OnInternalPlugin = [this](TFraAuftragWarenKorbPluginPanel &, int kind, const QString &data) {
            runs << QStringLiteral("internal %1|").arg(kind) + data;
        };
        panel->Connect(page.get(), page->SkinController());
        // Must be set before the states are computed: without the permission, updates are hidden
        // and an install button is disabled.
        panel->UpdatesAllowed = updatesAllowed;
        panel->UpdateCommandStates();
        driver = std::make_unique<TSkinDriver>(page.get());
    }

    // The states of one plug-in's four buttons in the order run, install, update, force, e.g.
    // "normal hidden normal hidden". A state text may carry additions after a '+'; they are cut
    // off, so the tables compare the basic state.
    QString states(const QString &id) const
    {
        QStringList s;
        for (const char *suffix : {"Run", "Install", "Update", "Force"})
            s << driver->ButtonState(id + QString::fromLatin1(suffix)).section(u'+', 0, 0);
        return s.join(u' ');
    }

    std::unique_ptr<PluginStation> station;
    // Declared before the page on purpose. Members die in reverse order, so the page is gone
    // before its parent. The other way round the parent would delete the page as its child and the
    // unique_ptr would delete it again.
    QWidget parent;
    std::unique_ptr<TFraAuftragTask> page;
    std::unique_ptr<TFraAuftragWarenKorbPluginPanel> panel;
    std::unique_ptr<TSkinDriver> driver;
    QStringList messages, errors, runs, dialogs;
    // What the replaced update dialog returns. The initial 0 stands for a dialog closed without an
    // update.
    int updateResult = 0;
};

TEST_F(PluginPanelTest, CommandStatesFollowVersionsBuildsAndTheSwitch)
{
    struct Case
    {
        const char *name;
        QByteArray entry;     // attributes of the "fixture" entry
        QString version;      // installed version text
        const char *variant;  // build 2.0.0.0 (good) or 0.0.0.7 (oldbuild)
        bool updatesAllowed;
        QString fixture, neu; // run install update force
    };
    const std::vector<Case> cases{
        {"newer offered", "currVersion=\"1.3\" minVersion=\"1.1\" minBuild=\"1.0\"", "1.2", "fixture_good", true,
         "normal hidden normal hidden", "hidden normal hidden hidden"},
        {"below the minimum version", "currVersion=\"1.3\" minVersion=\"1.3\" minBuild=\"1.0\"", "1.2",
         "fixture_good", true, "normal hidden hidden normal", "hidden normal hidden hidden"},
        {"build below the minimum", "currVersion=\"1.2\" minVersion=\"1.0\" minBuild=\"1.0\"", "1.2",
         "fixture_oldbuild", true, "normal hidden hidden normal", "hidden normal hidden hidden"},
        {"1.10 is newer than 1.9", "currVersion=\"1.9\" minVersion=\"1.1\" minBuild=\"1.0\"", "1.10",
         "fixture_good", true, "normal hidden hidden hidden", "hidden normal hidden hidden"},
        {"1.9 is older than 1.10", "currVersion=\"1.10\" minVersion=\"1.1\" minBuild=\"1.0\"", "1.9",
         "fixture_good", true, "normal hidden normal hidden", "hidden normal hidden hidden"},
        {"updates not allowed", "currVersion=\"1.3\" minVersion=\"1.3\" minBuild=\"3.0\"", "1.2", "fixture_oldbuild",
         false, "normal hidden hidden hidden", "hidden disabled hidden hidden"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // "neu" is listed but not installed, so install is the one command it can offer. When
        // updates are not allowed that button stays visible but disabled.
        station->setPluginVersions("<fixture title=\"Fixture\" " + c.entry
                                   + "/><neu title=\"Neu\" currVersion=\"1.0\" minVersion=\"1.0\" minBuild=\"1\"/>");
        // Replaces the library and description left by the previous case.
        station->install(QString::fromLatin1(c.variant), QStringLiteral("fixture"), c.version);
        station->install(QStringLiteral("fixture_good"), QStringLiteral("solo"));
        openPage(c.updatesAllowed);
        EXPECT_EQ(states(QStringLiteral("fixture")), c.fixture);
        EXPECT_EQ(states(QStringLiteral("neu")), c.neu);
        // Installed but not listed: it runs, nothing else.
        EXPECT_EQ(states(QStringLiteral("solo")), QStringLiteral("normal hidden hidden hidden"));
        // Internal plug-ins need neither a folder nor an entry in the list: they can be run at
        // once and there is nothing to install.
        EXPECT_EQ(driver->ButtonState(QStringLiteral("einzel")), QStringLiteral("normal"));
        EXPECT_EQ(driver->ButtonState(QStringLiteral("einzelInstall")), QStringLiteral("hidden"));
    }
}

TEST_F(PluginPanelTest, ClicksRunPluginsAndInternalOnes)
{
    station->install(QStringLiteral("fixture_good"), QStringLiteral("fixture"));
    openPage();
    for (const char *button : {"fixtureRun", "einzel"})
        ASSERT_TRUE(driver->Press(QString::fromLatin1(button)));
    // Clicks route without regard to case; the states compare exactly, so the
    // lower-case internal button is not shown and the command comes directly.
    EXPECT_EQ(driver->ButtonState(QStringLiteral("komplett")), QStringLiteral("hidden"));
    panel->CommandController().DispatchSkinCommand(QStringLiteral("PLUGIN.RUN"), {QStringLiteral("int_komplettbild")});
    // A plug-in that is not installed does nothing.
    try {
        panel->CommandController().DispatchSkinCommand(QStringLiteral("plugin.run"), {QStringLiteral("neu")});
    } catch (const std::exception &e) {
        ADD_FAILURE() << ChainText(e).toStdString();
    }
    // The internal kinds are 0 for INT_EINZELBILD and 1 for INT_KOMPLETTBILD. The data is empty
    // for the latter because the command was sent with the id alone. "neu" leaves no trace.
    EXPECT_EQ(runs, (QStringList{QStringLiteral("fixture|daten-fixture"), QStringLiteral("internal 0|e"),
                                 QStringLiteral("internal 1|")}));
    for (const char *button : {"intx", "leer"}) {
        try {
            // The exception passes through the press to the caller, so a return from Press means
            // the command was accepted and counts as a failure.
            driver->Press(QString::fromLatin1(button));
            ADD_FAILURE() << button << " raised nothing";
        } catch (const std::exception &e) {
            errors << ChainText(e);
        }
    }
    // The replaced error dialog writes to the same list, so exactly two entries also show that the
    // panel did not open a dialog of its own on top.
    ASSERT_EQ(errors.size(), 2);
    EXPECT_EQ(errors[0], QStringLiteral("TPluginCommandController.CommandClick: plugin.run | Unknown internal plugin "
                                        "id INTX"));
    EXPECT_EQ(errors[1], QStringLiteral("TPluginCommandController.CommandClick: plugin.run | Missing parameter for "
                                        "plugin command"));
    // The busy flag is cleared after an error: the next click works.
    ASSERT_TRUE(driver->Press(QStringLiteral("einzel")));
    // Three runs from before plus this one. A busy flag left set would have swallowed the click.
    EXPECT_EQ(runs.size(), 4);
}

TEST_F(PluginPanelTest, InstallAndUpdateOpenTheUpdateDialog)
{
    station->setPluginVersions("<fixture title=\"Fixture\" currVersion=\"2.0\" minVersion=\"1.0\" minBuild=\"1\"/>"
                               "<neu title=\"Neu Titel\" currVersion=\"1.0\" minVersion=\"1.0\" minBuild=\"1\"/>");
    station->install(QStringLiteral("fixture_good"), QStringLiteral("fixture"), QStringLiteral("1.0"));
    openPage();
    ASSERT_TRUE(driver->Press(QStringLiteral("neuInstall")));
    ASSERT_TRUE(driver->Press(QStringLiteral("fixtureUpdate")));
    // An id the system settings do not list (a state set before they changed).
    ASSERT_TRUE(driver->Press(QStringLiteral("soloInstall")));
    // Two entries for three clicks: without a listed entry no dialog opens for "solo". A plug-in
    // that is not installed takes its name from the listed title and has no library path. An
    // installed one keeps the name of its own description, "fixture", not the listed "Fixture".
    EXPECT_EQ(dialogs, (QStringList{QStringLiteral("neu|Neu Titel|"),
                                    QStringLiteral("fixture|fixture|") + station->pluginsDir()
                                        + QStringLiteral("/fixture/fixture.so")}));
    // The first two messages follow from the dialog's result 0, the third one replaces the dialog
    // for "solo".
    EXPECT_EQ(messages, (QStringList{QStringLiteral("Es ist kein Update verfügbar."),
                                     QStringLiteral("Es ist kein Update verfügbar."),
                                     QStringLiteral("Der Assistent ist derzeit nicht verfügbar.")}));
    // After the dialog the panel rescans: a plug-in installed meanwhile runs.
    updateResult = mrYes;
    // Stands in for a successful installation: the files appear while the dialog is open and the
    // answer is Yes.
    TFrmPluginUpdateDlg::SetRunner([this](TPluginInfo &, QWidget *) {
        station->install(QStringLiteral("fixture_good"), QStringLiteral("neu"));
        return int(mrYes);
    });
    ASSERT_TRUE(driver->Press(QStringLiteral("neuInstall")));
    // No openPage() in between: the panel itself has to notice the new plug-in and swap install
    // for run.
    EXPECT_EQ(states(QStringLiteral("neu")), QStringLiteral("normal hidden hidden hidden"));
}

// Tests the plug-in centre's dialog with the same station and replaced dialogs. The cart page is
// not needed, so openPage() is not called.
class PluginCentreTest : public PluginPanelTest
{
protected:
    // Each row as "name|status", e.g. "Fixture Name|Update!"; the status is empty when there is
    // nothing to offer.
    QStringList rows(QTableWidget *grid) const
    {
        QStringList out;
        for (int r = 0; r < grid->rowCount(); ++r)
            out << grid->item(r, 0)->text() + u'|' + grid->item(r, 1)->text();
        return out;
    }
    QPushButton *button(TFrmPluginDlg &dlg, const char *name) const
    {
        return dlg.findChild<QPushButton *>(QString::fromLatin1(name));
    }
};

TEST_F(PluginCentreTest, ListsInstalledAndOfferedPlugins)
{
    // Three situations: "fixture" has 1.9 and is offered 1.10, an update. "aktuell" has 1.10,
    // newer than the 1.9 offered but below the minimum 2.0. "neu" is offered and not installed.
    station->setPluginVersions("<fixture title=\"Fixture\" currVersion=\"1.10\" minVersion=\"1.0\" minBuild=\"1\" "
                               "description=\"Kalender gestalten\"/>"
                               "<aktuell title=\"Aktuell\" currVersion=\"1.9\" minVersion=\"2.0\" minBuild=\"1\"/>"
                               "<neu title=\"Neu Titel\" currVersion=\"3.1\" minVersion=\"1.0\" minBuild=\"1\" "
                               "description=\"Neu beschrieben\"/>");
    station->install(QStringLiteral("fixture_good"), QStringLiteral("fixture"), QStringLiteral("1.9"),
                     QStringLiteral("Fixture Name"));
    station->install(QStringLiteral("fixture_good"), QStringLiteral("aktuell"), QStringLiteral("1.10"),
                     QStringLiteral("Aktuell Name"));
    TFrmPluginDlg dlg;
    dlg.Refresh();
    dlg.show();
    // Installed plug-ins show the name from their own description, not the listed title. The offer
    // holds just those that are not installed yet.
    EXPECT_EQ(rows(dlg.InstalledGrid()),
              (QStringList{QStringLiteral("Aktuell Name|"), QStringLiteral("Fixture Name|Update!")}));
    EXPECT_EQ(rows(dlg.AvailableGrid()), QStringList{QStringLiteral("Neu Titel|Neu!")});

    // "Aktuell" 1.10 is below its minimum 2.0: it cannot start; no "Update!": no install.
    dlg.FocusGrid(dlg.InstalledGrid());
    dlg.InstalledGrid()->setCurrentCell(0, 0);
    EXPECT_FALSE(button(dlg, "btnStarten")->isEnabled());
    EXPECT_FALSE(button(dlg, "btnInstall")->isEnabled());
    dlg.InstalledGrid()->setCurrentCell(1, 0);
    EXPECT_TRUE(button(dlg, "btnStarten")->isEnabled());
    EXPECT_TRUE(button(dlg, "btnInstall")->isEnabled());
    // For an installed plug-in the label shows the installed version, 1.9, not the 1.10 on offer.
    // In the other grid, further down, it shows the offered one.
    EXPECT_EQ(dlg.findChild<QLabel *>(QStringLiteral("lblVersion"))->text(), QStringLiteral("1.9"));
    dlg.FocusGrid(dlg.AvailableGrid());
    EXPECT_FALSE(button(dlg, "btnStarten")->isEnabled());
    EXPECT_TRUE(button(dlg, "btnInstall")->isEnabled());
    EXPECT_EQ(dlg.findChild<QLabel *>(QStringLiteral("lblDescription"))->text(), QStringLiteral("Neu beschrieben"));
    EXPECT_EQ(dlg.findChild<QLabel *>(QStringLiteral("lblVersion"))->text(), QStringLiteral("3.1"));

    button(dlg, "btnInstall")->click();
    // The path is empty because nothing is installed yet. The replaced dialog returns 0, hence the
    // message that follows.
    EXPECT_EQ(dialogs, QStringList{QStringLiteral("neu|Neu Titel|")});
    EXPECT_EQ(messages, QStringList{QStringLiteral("Es ist kein Update verfügbar.")});

    // Starting hands back the selected installed plug-in.
    dlg.FocusGrid(dlg.InstalledGrid());
    dlg.InstalledGrid()->setCurrentCell(1, 0);
    button(dlg, "btnStarten")->click();
    // Start closes the dialog with OK and does not run the plug-in itself: the caller finds it in
    // ChosenPlugin().
    EXPECT_EQ(dlg.result(), int(mrOk));
    ASSERT_NE(dlg.ChosenPlugin(), nullptr);
    EXPECT_EQ(dlg.ChosenPlugin()->Settings().Id, QStringLiteral("fixture"));
}

TEST_F(PluginCentreTest, WithoutInstallingTheOfferIsHidden)
{
    station->setPluginVersions("<fixture title=\"Fixture\" currVersion=\"2.0\" minVersion=\"1.0\" minBuild=\"1\"/>"
                               "<neu title=\"Neu\" currVersion=\"1.0\" minVersion=\"1.0\" minBuild=\"1\"/>");
    station->install(QStringLiteral("fixture_good"), QStringLiteral("fixture"), QStringLiteral("1.0"));
    TFrmPluginDlg dlg;
    // Both switches are set before Refresh(), which fills the grids according to them.
    dlg.InstallAllowed = false;
    dlg.StartAllowed = false;
    dlg.Refresh();
    dlg.show();
    // 2.0 is offered for the installed 1.0, yet the status stays empty, since an update could not
    // be installed from here.
    EXPECT_EQ(rows(dlg.InstalledGrid()), QStringList{QStringLiteral("fixture|")});
    EXPECT_FALSE(dlg.AvailableGrid()->isVisible());
    EXPECT_FALSE(button(dlg, "btnInstall")->isVisible());
    EXPECT_FALSE(button(dlg, "btnStarten")->isVisible());
    // Calls the handler directly, past the hidden button: the handler checks the permission too,
    // so no update dialog opens.
    dlg.btnInstallClick();
    EXPECT_TRUE(dialogs.isEmpty());
}

TEST_F(PluginCentreTest, DamagedDescriptionReachesTheCaller)
{
    station->install(QStringLiteral("fixture_good"), QStringLiteral("fixture"));
    // Overwrites the archive of an installed plug-in with plain text. The error then has to leave
    // Refresh() as an exception, not as an empty grid.
    station->scratch().write(QStringLiteral("station/plugins/fixture/system.zip"), "kaputt");
    TFrmPluginDlg dlg;
    EXPECT_THROW(dlg.Refresh(), ApplicationException);
}

} // namespace
} // namespace pelvaro::test
