// The staged morvena.so through the station's plug-in runner, as a customer
// uses it: pictures of the card chosen in the wizard, "Übernehmen", the
// protocol's preview closed, and the lines in the order grouped under the
// header; the customer's pictures untouched and the order's files equal to
// them; a cancelled run leaves nothing and uses no order number.

#include "morvenastation.h"

#include "business/order/uauftrag.h"
#include "business/order/uauftragpositionbild.h"
#include "business/plugin/uplugininfo.h"
#include "business/settings/uapplicationsettings.h"
#include "business/settings/upluginsusersettings.h"
#include "business/settings/uusersettings.h"
#include "gui/explorer/uexplorerfilelist.h"
#include "gui/explorer/uexplorerfoldertree.h"
#include "gui/plugin/upluginrunner.h"
#include "system/platform/udrivemap.h"
#include "system/uregistry.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListView>
#include <QTimer>
#include <gtest/gtest.h>

namespace pelvaro::test {
namespace {

QWidget *Shown(const char *name)
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String(name) && w->isVisible())
            return w;
    return nullptr;
}

// Plays the customer in the plug-in's windows (which belong to the plug-in's own
// copy of the screens: reached through Qt's classes and the controls' names only).
struct Customer
{
    QTimer poll;
    QElapsedTimer clock;
    bool apply = true;
    bool print = false;
    QString orderName = QStringLiteral("Urlaub 24/25");
    bool sawWizard = false;
    bool sawProtocol = false;
    bool protocolChecked = false;
    int listed = -1;

    Customer()
    {
        clock.start();
        QObject::connect(&poll, &QTimer::timeout, [this] { Step(); });
        poll.start(20);
    }
    void Step()
    {
        if (QWidget *protocol = Shown("frmAuftragsprotokoll")) {
            sawProtocol = true;
            protocol->findChild<QAbstractButton *>(QLatin1String(print ? "btnDrucken" : "btnSchliessen"))->click();
            return;
        }
        if (clock.elapsed() > 60000) { // never hang the suite
            for (QWidget *w : QApplication::topLevelWidgets())
                if (w->isVisible() && w->isWindow())
                    w->close();
            return;
        }
        QWidget *wizard = Shown("frmMorvenaWizard");
        if (!wizard || sawWizard)
            return;
        sawWizard = true;
        if (!apply) {
            wizard->findChild<QAbstractButton *>(QStringLiteral("btnCancel"))->click();
            return;
        }
        wizard->findChild<QLineEdit *>(QStringLiteral("edtName"))->setText(orderName);
        auto *format = wizard->findChild<QComboBox *>(QStringLiteral("cbxFormat"));
        format->setCurrentIndex(format->findText(QStringLiteral("10x15")));
        auto *surface = wizard->findChild<QComboBox *>(QStringLiteral("cbxOberflaeche"));
        if (surface->currentIndex() < 0)
            surface->setCurrentIndex(surface->findText(QStringLiteral("Matt")));
        wizard->findChild<QLineEdit *>(QStringLiteral("txtAnzahl"))->setText(QStringLiteral("3"));
        auto *files = wizard->findChild<QWidget *>(QStringLiteral("lvwFileBrowser"))->findChild<QListView *>();
        files->selectAll();
        listed = files->model()->rowCount();
        wizard->findChild<QAbstractButton *>(QStringLiteral("btnAuftragPositionSave"))->click();
        protocolChecked = wizard->findChild<QCheckBox *>(QStringLiteral("chkPrintAuftragsPositionen"))->isChecked();
        wizard->findChild<QAbstractButton *>(QStringLiteral("btnApply"))->click();
    }
};

// Qt makes the gesture manager and the touch device as the application's
// children when the first list grabs a finger's gestures. On the station the
// order screen did that long before a plug-in runs; here the plug-in's window
// would be first, and the runner takes the application's new children for the
// plug-in's leftovers. So the station's own lists come first here too.
void WarmUpTouchLists()
{
    static TExplorerFileList *files = new TExplorerFileList;
    static TExplorerFolderTree *tree = new TExplorerFolderTree;
    Q_UNUSED(files);
    Q_UNUSED(tree);
}

struct HostTest : ::testing::Test
{
    std::unique_ptr<MorvenaStation> station;
    QString folder;
    TPluginInfo info;
    std::unique_ptr<EnvGuard> unattended;

    void SetUp() override
    {
        WarmUpTouchLists();
        unattended = std::make_unique<EnvGuard>("PELVARO_UNATTENDED", QStringLiteral("1"));
        station = std::make_unique<MorvenaStation>();
        folder = station->installStaged(QStringLiteral("morvena"));
        ASSERT_FALSE(folder.isEmpty());
        // The staged description is packed with the demo's keys; this station has its own.
        QFile demo(sourceDir() + QStringLiteral("/data/plugins/morvena/system.xml"));
        ASSERT_TRUE(demo.open(QIODevice::ReadOnly));
        station->writeDescriptionXml(demo.readAll());
        ASSERT_TRUE(QFileInfo(folder + QStringLiteral("/zlt.jpg")).isFile()); // drawn at build
        TRegistry registry;
        ASSERT_TRUE(registry.OpenKey(TDriveMap::RegistryKey(), true));
        TDriveMapping card;
        card.letter = u'E';
        card.mountPoint = station->cardDir();
        card.kind = TDriveKind::Folder;
        TDriveMap::Write(registry, card);
        info.DllPath = folder + QStringLiteral("/morvena.so");
        info.Load();
    }
    void TearDown() override { station.reset(); }

    int storedOrderNumber() const
    {
        TUserSettings &user = TApplicationSettings::Instance().UserSettings();
        user.Reload();
        const TPluginConcreteUserSettings *entry = user.Plugins.FindPluginSetting(QStringLiteral("morvena"));
        return entry ? entry->LastProjectNumber : -1;
    }
    std::vector<std::unique_ptr<TPluginPosition>> run(Customer &customer)
    {
        TAuftrag order;
        TPluginRunner runner;
        runner.BrowseDrive = u'E';
        runner.Execute(info, QString(), order);
        EXPECT_TRUE(customer.sawWizard);
        return std::move(runner.Positions());
    }
};

TEST_F(HostTest, AnAppliedOrderIsAHeaderWithItsLinesAndTheCustomersPicturesStayAsTheyWere)
{
    const QString a = station->picture(QStringLiteral("DCIM/a.jpg"), Qt::red);
    const QString b = station->picture(QStringLiteral("DCIM/my-photo-1.jpg"), Qt::blue);
    const QString hashA = MorvenaStation::sha256(a), hashB = MorvenaStation::sha256(b);
    station->scratch().write(QStringLiteral("station/plugins/morvena/morvena.dat"), "41\n");
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey(QStringLiteral("SOFTWARE\\Tessavo\\Marnivo"), true));
    registry.WriteString(QStringLiteral("ZLT_BrowseDir"), station->cardDir() + QStringLiteral("/DCIM"));

    Customer customer;
    const auto lines = run(customer);
    EXPECT_TRUE(customer.protocolChecked); // printed unless the dealer switched it off
    EXPECT_TRUE(customer.sawProtocol);
    ASSERT_EQ(lines.size(), 3u);
    const TAuftragPositionBild &header = *lines[0]->Position;
    EXPECT_EQ(header.ArtikelNr, QStringLiteral("330"));
    EXPECT_EQ(header.Anzahl, 1);
    EXPECT_NE(header.PositionId, 0);
    EXPECT_EQ(header.ParentId, 0);
    EXPECT_EQ(header.Filename, QStringLiteral("ZLT_042_000_Urlaub 24_25.jpg"));
    const QString exportDir = folder + QStringLiteral("/temp/export");
    const QStringList expected = {QStringLiteral("ZLT_042_001_10_0_03_a.jpg"),
                                  QStringLiteral("ZLT_042_002_10_0_03_my-photo-1.jpg")};
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const TAuftragPositionBild &line = *lines[i]->Position;
        SCOPED_TRACE(line.Filename.toStdString());
        EXPECT_EQ(line.ArtikelNr, QStringLiteral("110"));
        EXPECT_EQ(line.Anzahl, 3);
        EXPECT_EQ(line.ParentId, header.PositionId);
        EXPECT_EQ(line.Filename, expected[i - 1]);
        EXPECT_TRUE(QFileInfo(exportDir + u'/' + line.Filename).isFile());
    }
    // The order's files are the customer's pictures, which stay untouched.
    EXPECT_EQ(MorvenaStation::sha256(exportDir + u'/' + expected[0]), hashA);
    EXPECT_EQ(MorvenaStation::sha256(exportDir + u'/' + expected[1]), hashB);
    EXPECT_EQ(MorvenaStation::sha256(a), hashA);
    EXPECT_EQ(MorvenaStation::sha256(b), hashB);
    EXPECT_EQ(storedOrderNumber(), 42);

    // Cancel: no line, the copies gone, no number used, the folder remembered.
    Customer leaver;
    leaver.apply = false;
    EXPECT_TRUE(run(leaver).empty());
    EXPECT_TRUE(QDir(folder + QStringLiteral("/temp")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
    EXPECT_EQ(storedOrderNumber(), 42);
    TRegistry read;
    ASSERT_TRUE(read.OpenKeyReadOnly(QStringLiteral("SOFTWARE\\Tessavo\\Marnivo")));
    EXPECT_EQ(read.ReadString(QStringLiteral("ZLT_BrowseDir")), station->cardDir() + QStringLiteral("/DCIM"));

    // The next order takes the next number, without the legacy file.
    station->scratch().write(QStringLiteral("station/plugins/morvena/morvena.dat"), "7\n");
    Customer again;
    again.orderName = QStringLiteral("Ostern");
    const auto next = run(again);
    ASSERT_FALSE(next.empty());
    EXPECT_EQ(next[0]->Position->Filename, QStringLiteral("ZLT_043_000_Ostern.jpg"));
    EXPECT_EQ(storedOrderNumber(), 43);
}

TEST_F(HostTest, TheProtocolPrintsOnTheDemosPrinter)
{
    // The demo station's printers print into a folder; so do the plug-in's.
    const QString printed = station->scratch().file(QStringLiteral("printed"));
    EnvGuard printers("PELVARO_SIMULATED_PRINTERS", printed);
    station->picture(QStringLiteral("a.jpg"));
    Customer customer;
    customer.print = true;
    EXPECT_EQ(run(customer).size(), 2u);
    EXPECT_TRUE(customer.sawProtocol);
    EXPECT_EQ(QDir(printed).entryList({QStringLiteral("Demo-Drucker-*.pdf")}).size(), 1);
}

TEST_F(HostTest, AHeaderArticleTheStationCannotReadOrdersNothing)
{
    station->writeDescriptionXml("<plugin><id>morvena</id><name>M</name><artikelnr>3300</artikelnr><formats>"
                                 "<format name=\"10x15\" number=\"10\"><artikelnr>110</artikelnr></format>"
                                 "</formats></plugin>");
    station->picture(QStringLiteral("a.jpg"));
    Customer customer;
    QTimer closer; // the refusal keeps the wizard open: the customer then leaves
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (QWidget *w = Shown("frmMorvenaWizard"); w && customer.sawWizard)
            w->findChild<QAbstractButton *>(QStringLiteral("btnCancel"))->click();
    });
    closer.start(200);
    EXPECT_TRUE(run(customer).empty());
    EXPECT_EQ(customer.listed, 1); // the drive's root, where the picture lies
    // Refused before the window closed: nothing was moved towards the order.
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/temp/export")));
    EXPECT_TRUE(QFileInfo::exists(station->cardDir() + QStringLiteral("/a.jpg")));
}

} // namespace
} // namespace pelvaro::test
