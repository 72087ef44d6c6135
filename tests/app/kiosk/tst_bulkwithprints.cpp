// Glossy prints and a glossy bulk order of the data-disc plug-in in one order
// of the demo station, added in either order: the bulk order's lines take the
// glossy articles, the overview takes the order, and the prints and the bulk
// order's pictures reach the test lab, which finishes the order. The plug-in's
// files are gone from its temp folder once the cart holds its own copies. A
// matt bulk order beside glossy prints is refused, naming the surfaces, before
// its protocol is offered, and the customer is back in it to change it.
// Runs with the design walks (same screens, the staged plug-ins in turn).

#include "touchstation.h"
#include "app/kiosk/gui/ufraauftragwarenkorbkiosk.h"
#include "system/uexception.h"
#include "gui/cart/striptaps.h"

#include "app/kiosk/gui/ufraauftragcustomkiosk.h"
#include "app/kiosk/gui/ufraauftraguebersichtkiosk.h"
#include "business/order/uauftrag.h"
#include "business/order/uauftragpositionbild.h"
#include "gui/explorer/uexplorerfilelist.h"
#include "system/uplatform.h"
#include "system/uregistry.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QGuiApplication>
#include <QJsonArray>
#include <QLineEdit>
#include <QListView>
#include <QScreen>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>
#include <functional>

namespace tst_bulkwithprints {

using namespace pelvaro;
using namespace pelvaro::test;

namespace {

QWidget *ShownWindow(const char *name)
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String(name) && w->isVisible())
            return w;
    return nullptr;
}

// The customer in the data-disc wizard: every picture of the folder it shows,
// 10x15 in the surface (by default "Glanz"), twice each, order name "Oma"; the
// protocol closed.
struct BulkCustomer
{
    QString surfaceName = QStringLiteral("Glanz");
    // Called when the wizard shows again after the station told why it refused
    // the order: told() counts the messages (the plug-in hides and shows the
    // wizard within one call). A second refusal cancels the wizard.
    std::function<void(QWidget *wizard)> onReturn;
    std::function<qsizetype()> told;
    QTimer poll;
    bool filled = false;
    int returns = 0;
    bool protocol = false;
    BulkCustomer()
    {
        QObject::connect(&poll, &QTimer::timeout, [this] { Step(); });
        poll.start(50);
    }
    void Step()
    {
        if (QWidget *report = ShownWindow("frmAuftragsprotokoll")) {
            protocol = true;
            report->findChild<QAbstractButton *>(QStringLiteral("btnSchliessen"))->click();
            return;
        }
        QWidget *wizard = ShownWindow("frmMorvenaWizard");
        if (wizard && filled && told && told() > returns) {
            ++returns;
            if (onReturn && returns == 1)
                onReturn(wizard);
            else
                wizard->findChild<QAbstractButton *>(QStringLiteral("btnCancel"))->click();
            return;
        }
        if (!wizard || filled)
            return;
        auto *files = wizard->findChild<QWidget *>(QStringLiteral("lvwFileBrowser"))->findChild<QListView *>();
        if (!files || !files->model() || files->model()->rowCount() < 3)
            return;
        filled = true;
        wizard->findChild<QLineEdit *>(QStringLiteral("edtName"))->setText(QStringLiteral("Oma"));
        auto *format = wizard->findChild<QComboBox *>(QStringLiteral("cbxFormat"));
        format->setCurrentIndex(format->findText(QStringLiteral("10x15")));
        auto *surface = wizard->findChild<QComboBox *>(QStringLiteral("cbxOberflaeche"));
        surface->setCurrentIndex(surface->findText(surfaceName));
        wizard->findChild<QLineEdit *>(QStringLiteral("txtAnzahl"))->setText(QStringLiteral("2"));
        files->selectAll();
        wizard->findChild<QAbstractButton *>(QStringLiteral("btnAuftragPositionSave"))->click();
        wizard->findChild<QAbstractButton *>(QStringLiteral("btnApply"))->click();
    }
};

struct TCase
{
    bool bulkFirst;
    int width, height;
};

std::string Name(const ::testing::TestParamInfo<TCase> &info)
{
    return std::string(info.param.bulkFirst ? "BulkOrderFirst" : "PrintsFirst") + "At" +
           std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
}

class BulkDesignWalk : public TouchStationTest, public ::testing::WithParamInterface<TCase>
{
protected:
    // Three different pictures on the card, the station at the case's size, the
    // wizard set to open at the card's pictures.
    TFrmMain &StartWithCard(const TCase &c)
    {
        for (int i = 1; i <= 3; ++i)
            m_dir->write(QStringLiteral("medium/DCIM/100DEMO/IMG_%1.JPG").arg(i, 4, 10, QChar(u'0')),
                         CameraJpeg(1800 - 100 * i, 1200));
        TFrmMain &main = startStation(c.width, c.height);
        TRegistry registry;
        EXPECT_TRUE(registry.OpenKey(QStringLiteral("SOFTWARE\\Tessavo\\Marnivo"), true));
        registry.WriteString(QStringLiteral("ZLT_BrowseDir"), m_medium + QStringLiteral("/DCIM/100DEMO"));
        registry.CloseKey();
        return main;
    }
    // Two glossy prints through the order screen, back in the cart.
    void AddPrints()
    {
        ASSERT_TRUE(tap(QStringLiteral("btnEinzelbilder")));
        ASSERT_EQ(shown().toStdString(), "FraAuftragCustom");
        TFraAuftragCustomKiosk &custom = *m_main->FraAuftragCustom;
        ASSERT_TRUE(WaitFor([&] { return custom.lstFiles->Model()->rowCount() == 3; }, 10000));
        custom.lstFiles->SelectRows({0, 1});
        settle();
        m_shift += 1000;
        ASSERT_TRUE(tap(QStringLiteral("btnAdd"))) << m_messages.join(u'|').toStdString();
        settle();
        m_shift += 1000;
        ASSERT_TRUE(tap(QStringLiteral("btnNext")));
        ASSERT_EQ(shown().toStdString(), "FraAuftragWarenkorb") << m_messages.join(u'|').toStdString();
    }
    // The bulk order of the card's three pictures, back in the cart; whether
    // its protocol was offered.
    // onReturn: what the customer does when the wizard is back after the
    // station told why it refused the order.
    bool AddBulkOrder(const QString &surface = QStringLiteral("Glanz"),
                      std::function<void(QWidget *wizard)> onReturn = {}, int returns = 0)
    {
        m_shift += 1000;
        BulkCustomer customer;
        customer.surfaceName = surface;
        customer.onReturn = std::move(onReturn);
        const qsizetype before = m_messages.size();
        customer.told = [this, before] { return m_messages.size() - before; };
        EXPECT_TRUE(tap(QStringLiteral("btnMorvena")));
        settle();
        EXPECT_TRUE(customer.filled);
        EXPECT_EQ(customer.returns, returns) << "times the wizard came back";
        EXPECT_EQ(shown().toStdString(), "FraAuftragWarenkorb");
        return customer.protocol;
    }
};

TEST_P(BulkDesignWalk, GlossyPrintsAndAGlossyBulkOrderAreFinishedTogether)
{
    const TCase c = GetParam();
    if (QGuiApplication::primaryScreen()->size() != QSize(c.width, c.height)) {
        GTEST_SKIP() << "runs on the offscreen screen of its size (ctest -L DesignWalk, ...At"
                     << c.width << "x" << c.height << ")";
    }
    TFrmMain &main = StartWithCard(c);
    TKioskUserSettings &user = TKioskApplicationSettings::Instance().GetUserSettings();
    user.Transportmedia = TUserSettings::tmInternet;
    user.UploadDirect = true;
    user.UploadQueue = false;

    // Lab prints (glossy), the card, the cart.
    ASSERT_TRUE(tap(QStringLiteral("btnTarrowin")));
    ASSERT_TRUE(tap(QStringLiteral("btnDrive1")));
    ASSERT_EQ(shown().toStdString(), "FraAuftragWarenkorb");
    if (c.bulkFirst) {
        EXPECT_TRUE(AddBulkOrder());
        AddPrints();
    } else {
        AddPrints();
        EXPECT_TRUE(AddBulkOrder());
    }
    EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join(u'|').toStdString();
    EXPECT_TRUE(m_errors.isEmpty()) << m_errors.join(u'|').toStdString();

    // Two prints, the bulk order's header and its three pictures: every print glossy.
    const std::vector<TAuftragPositionBild *> lines = main.Auftrag()->GetBildPositionen();
    ASSERT_EQ(lines.size(), 6u);
    int prints = 0, bulk = 0;
    for (const TAuftragPositionBild *line : lines) {
        if (line->ArtikelNr == u"330")
            continue;
        EXPECT_EQ(line->ArtikelNr, QStringLiteral("210")) << line->Filename.toStdString();
        (line->ParentId != 0 ? bulk : prints) += 1;
    }
    EXPECT_EQ(prints, 2);
    EXPECT_EQ(bulk, 3);
    // The cart holds its own copies: nothing is left in the plug-in's temp folder.
    const QString exportDir = Platform::ProgramDir() + QStringLiteral("/plugins/morvena/temp/export");
    EXPECT_TRUE(QDir(exportDir).entryList(QDir::Files).isEmpty()) << exportDir.toStdString();

    // The overview takes the order; the name on the keyboard; sent.
    QStringList received;
    finishByUpload(received);
    if (HasFatalFailure())
        return;
    QStringList sent;
    for (const TAuftragPositionBild *line : main.Auftrag()->GetBildPositionen())
        sent << line->Filename;
    for (const TAuftragPositionBild *line : lines)
        EXPECT_TRUE(received.contains(line->Filename)) << sent.join(u' ').toStdString() << ": "
            << line->Filename.toStdString() << " not among " << received.join(u' ').toStdString();
    EXPECT_EQ(OrderRequests(*m_lab, QStringLiteral("finish")), 1);
}

// The refusal comes when the bulk order arrives beside the prints: one way round.
class BulkMattDesignWalk : public BulkDesignWalk
{
};

TEST_P(BulkMattDesignWalk, AMattBulkOrderBesideGlossyLabPrintsIsRefusedAndComesBackToBeChanged)
{
    const TCase c = GetParam();
    if (QGuiApplication::primaryScreen()->size() != QSize(c.width, c.height)) {
        GTEST_SKIP() << "once on the offscreen screen of its size";
    }
    TFrmMain &main = StartWithCard(c);
    ASSERT_TRUE(tap(QStringLiteral("btnTarrowin")));
    ASSERT_TRUE(tap(QStringLiteral("btnDrive1")));
    AddPrints();
    ASSERT_EQ(main.Auftrag()->GetBildPositionen().size(), 2u);
    m_messages.clear();
    const QString exportDir = Platform::ProgramDir() + QStringLiteral("/plugins/morvena/temp/export");
    // Refused when the wizard closes, before a protocol is offered for it: the
    // customer is told in the words of the wizard (the surface chosen) and is
    // back in the bulk order with its name and lines. There each line is
    // changed to the surface asked for, and the order taken over.
    QString name;
    int rows = -1;
    QStringList messagesOnReturn;
    QStringList exportOnReturn;
    const auto toGlossy = [&](QWidget *wizard) {
        messagesOnReturn = m_messages;
        exportOnReturn = QDir(exportDir).entryList(QDir::Files);
        name = wizard->findChild<QLineEdit *>(QStringLiteral("edtName"))->text();
        auto *grid = wizard->findChild<QTableView *>(QStringLiteral("grdAuftragPositionen"));
        rows = grid->model()->rowCount();
        auto *surface = wizard->findChild<QComboBox *>(QStringLiteral("cbxOberflaeche"));
        auto *edit = wizard->findChild<QAbstractButton *>(QStringLiteral("btnAuftragPositionEdit"));
        auto *save = wizard->findChild<QAbstractButton *>(QStringLiteral("btnAuftragPositionSave"));
        for (int row = 0; row < rows; ++row) {
            // The rows are sorted by surface: the first matt one each time.
            grid->selectionModel()->setCurrentIndex(grid->model()->index(row, 0), QItemSelectionModel::ClearAndSelect |
                                                                                     QItemSelectionModel::Rows);
            EXPECT_TRUE(edit->isEnabled()) << row;
            edit->click();
            surface->setCurrentIndex(surface->findText(QStringLiteral("Glanz")));
            save->click();
        }
        wizard->findChild<QAbstractButton *>(QStringLiteral("btnApply"))->click();
    };
    EXPECT_TRUE(AddBulkOrder(QStringLiteral("Matt"), toGlossy, 1)) << "the protocol of the order taken";
    EXPECT_EQ(messagesOnReturn, QStringList{QStringLiteral("Bilder in Matt können nicht im selben Auftrag wie Bilder "
                                                           "in Glanz bestellt werden. Bitte wählen Sie Glanz.")});
    EXPECT_EQ(name, QStringLiteral("Oma"));
    EXPECT_EQ(rows, 3);
    EXPECT_TRUE(exportOnReturn.isEmpty()) << exportOnReturn.join(u' ').toStdString();
    EXPECT_EQ(m_messages, messagesOnReturn) << "told once";
    // The prints, the bulk order's header and its three pictures, every print glossy.
    const std::vector<TAuftragPositionBild *> lines = main.Auftrag()->GetBildPositionen();
    ASSERT_EQ(lines.size(), 6u);
    for (const TAuftragPositionBild *line : lines) {
        if (line->ArtikelNr != u"330") {
            EXPECT_EQ(line->ArtikelNr, QStringLiteral("210")) << line->Filename.toStdString();
        }
        EXPECT_TRUE(QFileInfo(QDir(line->Directory).filePath(line->Filename)).isFile()) << line->Filename.toStdString();
    }
    EXPECT_TRUE(QDir(exportDir).entryList(QDir::Files).isEmpty()) << exportDir.toStdString();
}

// Back in the bulk order after the refusal, by taps as a finger makes them:
// the first tap on "Bearbeiten" enters editing of the chosen line ("Ausgewählte
// Position bearbeiten" shows), and every line tapped, edited to Glanz and
// saved is taken over; no line is added.
TEST_P(BulkMattDesignWalk, AfterARefusalTheFirstBearbeitenByTapEntersEditing)
{
    const TCase c = GetParam();
    if (QGuiApplication::primaryScreen()->size() != QSize(c.width, c.height)) {
        GTEST_SKIP() << "once on the offscreen screen of its size";
    }
    TFrmMain &main = StartWithCard(c);
    ASSERT_TRUE(tap(QStringLiteral("btnTarrowin")));
    ASSERT_TRUE(tap(QStringLiteral("btnDrive1")));
    AddPrints();
    m_messages.clear();
    bool editEnabled = false;
    bool editingAfterFirstTap = false;
    QStringList notEdited, covered;
    int rows = -1, rowsAfter = -1;
    const auto byTaps = [&](QWidget *wizard) {
        auto *grid = wizard->findChild<QTableView *>(QStringLiteral("grdAuftragPositionen"));
        auto *edit = wizard->findChild<QAbstractButton *>(QStringLiteral("btnAuftragPositionEdit"));
        auto *save = wizard->findChild<QAbstractButton *>(QStringLiteral("btnAuftragPositionSave"));
        auto *surface = wizard->findChild<QComboBox *>(QStringLiteral("cbxOberflaeche"));
        auto *editing = wizard->findChild<QWidget *>(QStringLiteral("lblAuftragPositionEdit"));
        // A tap lands on whatever the window shows at that point.
        const auto tapOn = [this, wizard, &covered](QWidget *w, QPoint at) {
            m_shift += 1000;  // taps further apart than the screen's first moments
            const QPoint inWindow = w->mapTo(wizard, at);
            QWidget *hit = wizard->childAt(inWindow);
            if (hit != w && !w->isAncestorOf(hit)) {
                covered << w->objectName();
                return;
            }
            QTest::mouseClick(hit, Qt::LeftButton, {}, hit->mapFrom(wizard, inWindow));
            QApplication::processEvents();
        };
        rows = grid->model()->rowCount();
        editEnabled = edit->isEnabled();
        tapOn(edit, edit->rect().center());
        editingAfterFirstTap = editing->isVisible();
        for (int row = 0; row < rows; ++row) {
            // The rows are sorted by surface: the first matt one each time.
            tapOn(grid->viewport(), grid->visualRect(grid->model()->index(row, 0)).center());
            tapOn(edit, edit->rect().center());
            if (!editing->isVisible())
                notEdited << QString::number(row);
            surface->setCurrentIndex(surface->findText(QStringLiteral("Glanz")));
            tapOn(save, save->rect().center());
        }
        rowsAfter = grid->model()->rowCount();
        auto *apply = wizard->findChild<QAbstractButton *>(QStringLiteral("btnApply"));
        tapOn(apply, apply->rect().center());
    };
    EXPECT_TRUE(AddBulkOrder(QStringLiteral("Matt"), byTaps, 1));
    EXPECT_EQ(rows, 3);
    EXPECT_TRUE(editEnabled) << "\"Bearbeiten\" is offered for the chosen line";
    EXPECT_TRUE(editingAfterFirstTap) << "the first tap on \"Bearbeiten\" enters editing";
    EXPECT_TRUE(notEdited.isEmpty()) << "rows not entered: " << notEdited.join(u',').toStdString();
    EXPECT_TRUE(covered.isEmpty()) << "covered where the finger lands: " << covered.join(u',').toStdString();
    EXPECT_EQ(rowsAfter, 3) << "no line added";
    const std::vector<TAuftragPositionBild *> lines = main.Auftrag()->GetBildPositionen();
    ASSERT_EQ(lines.size(), 6u) << m_messages.join(u'|').toStdString();
    for (const TAuftragPositionBild *line : lines)
        if (line->ArtikelNr != u"330") {
            EXPECT_EQ(line->ArtikelNr, QStringLiteral("210")) << line->Filename.toStdString();
        }
}

// Refused, back in the wizard, and cancelled there: the cart keeps its prints
// alone and nothing of the bulk order stays in the plug-in's folder.
TEST_P(BulkMattDesignWalk, ARefusedBulkOrderCancelledInTheWizardLeavesNothing)
{
    const TCase c = GetParam();
    if (QGuiApplication::primaryScreen()->size() != QSize(c.width, c.height)) {
        GTEST_SKIP() << "once on the offscreen screen of its size";
    }
    TFrmMain &main = StartWithCard(c);
    ASSERT_TRUE(tap(QStringLiteral("btnTarrowin")));
    ASSERT_TRUE(tap(QStringLiteral("btnDrive1")));
    AddPrints();
    m_messages.clear();
    const auto cancel = [](QWidget *wizard) {
        wizard->findChild<QAbstractButton *>(QStringLiteral("btnCancel"))->click();
    };
    EXPECT_FALSE(AddBulkOrder(QStringLiteral("Matt"), cancel, 1));
    EXPECT_EQ(m_messages.size(), 1) << m_messages.join(u'|').toStdString();
    EXPECT_EQ(main.Auftrag()->GetBildPositionen().size(), 2u);
    const QString temp = Platform::ProgramDir() + QStringLiteral("/plugins/morvena/temp");
    QStringList left;
    QDirIterator it(temp, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        left << it.next();
    EXPECT_TRUE(left.isEmpty()) << left.join(u' ').toStdString();
}

// A matt bulk order first, then a glossy print on the order screen of the lab
// prints, whose line has no matt print of that size: the station refuses the
// print and names the way out, the matt pictures to be removed. The customer
// taps the bulk order's tile in the cart and "Löschen", adds the print again,
// and the lab gets the print alone, glossy, as the overview showed it.
class BulkFirstDesignWalk : public BulkDesignWalk
{
};

TEST_P(BulkFirstDesignWalk, AGlossyPrintAfterAMattBulkOrderIsRefusedAndTheWayOutNamedReachesTheLab)
{
    const TCase c = GetParam();
    if (QGuiApplication::primaryScreen()->size() != QSize(c.width, c.height)) {
        GTEST_SKIP() << "once on the offscreen screen of its size";
    }
    TFrmMain &main = StartWithCard(c);
    sendDirectlyByFtp();
    ASSERT_TRUE(tap(QStringLiteral("btnTarrowin")));
    ASSERT_TRUE(tap(QStringLiteral("btnDrive1")));
    EXPECT_TRUE(AddBulkOrder(QStringLiteral("Matt")));
    ASSERT_EQ(main.Auftrag()->GetBildPositionen().size(), 4u) << m_messages.join(u'|').toStdString();
    m_messages.clear();

    // The glossy print: refused, the way out named.
    m_shift += 1000;
    ASSERT_TRUE(tap(QStringLiteral("btnEinzelbilder")));
    ASSERT_EQ(shown().toStdString(), "FraAuftragCustom");
    TFraAuftragCustomKiosk &custom = *main.FraAuftragCustom;
    ASSERT_TRUE(WaitFor([&] { return custom.lstFiles->Model()->rowCount() == 3; }, 10000));
    QListView *files = custom.lstFiles->ThumbnailView();
    m_shift += 1000;
    QTest::mouseClick(files->viewport(), Qt::LeftButton, {},
                      files->visualRect(custom.lstFiles->Model()->index(0, 0)).center());
    settle();
    ASSERT_EQ(custom.lstFiles->SelectedNames().size(), 1);
    m_shift += 1000;
    try {
        ASSERT_TRUE(tap(QStringLiteral("btnAdd")));
    } catch (const EAbort &) {
    }
    settle();
    ASSERT_EQ(m_messages.size(), 1) << m_messages.join(u'|').toStdString();
    EXPECT_TRUE(m_messages.front().contains(QStringLiteral("Bitte entfernen Sie zuerst die Bilder in Matt")))
        << m_messages.front().toStdString();
    EXPECT_EQ(main.Auftrag()->GetBildPositionen().size(), 4u) << "nothing added";

    // The way out: the bulk order's tile removed in the cart.
    m_shift += 1000;
    ASSERT_TRUE(tap(QStringLiteral("btnNext")));
    ASSERT_EQ(shown().toStdString(), "FraAuftragWarenkorb");
    TImageListView *strip = main.FraAuftragWarenkorb->sbPreview;
    for (int guard = 0; main.Auftrag()->GetBildPositionen().size() > 0 && guard < 8; ++guard) {
        ASSERT_GT(strip->ItemCount(), 0) << "a tile for what the order holds";
        m_shift += 1000;
        TapStripTile(strip, 0);
        settle();
        m_shift += 1000;
        ASSERT_TRUE(tap(QStringLiteral("btnDelete")));
    }
    EXPECT_EQ(main.Auftrag()->GetBildPositionen().size(), 0u);

    // The print again, now taken.
    m_messages.clear();
    m_shift += 1000;
    ASSERT_TRUE(tap(QStringLiteral("btnEinzelbilder")));
    ASSERT_EQ(shown().toStdString(), "FraAuftragCustom");
    if (custom.lstFiles->SelectedNames().size() != 1) {
        m_shift += 1000;
        QTest::mouseClick(files->viewport(), Qt::LeftButton, {},
                          files->visualRect(custom.lstFiles->Model()->index(0, 0)).center());
        settle();
    }
    ASSERT_EQ(custom.lstFiles->SelectedNames().size(), 1);
    m_shift += 1000;
    ASSERT_TRUE(tap(QStringLiteral("btnAdd")));
    EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join(u'|').toStdString();
    m_shift += 1000;
    ASSERT_TRUE(tap(QStringLiteral("btnNext")));
    ASSERT_EQ(shown().toStdString(), "FraAuftragWarenkorb");
    ASSERT_EQ(main.Auftrag()->GetBildPositionen().size(), 1u);
    EXPECT_EQ(main.Auftrag()->GetBildPositionen().front()->ArtikelNr, QStringLiteral("210"));

    QStringList received;
    finishByUpload(received);
    ASSERT_FALSE(HasFatalFailure());
    QString text;
    labOrderText(text);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(text.section(u'\n', 0, 0).contains(QStringLiteral(" O0"))) << "glossy:\n" << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("1, 000210")) || text.contains(QStringLiteral("1, 210")))
        << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("000330")) || text.contains(QStringLiteral(", 330 ")))
        << "nothing of the bulk order:\n" << text.toStdString();
}

INSTANTIATE_TEST_SUITE_P(BothWays, BulkDesignWalk,
                         ::testing::Values(TCase{false, 1920, 1080}, TCase{true, 1920, 1080}, TCase{false, 1024, 768},
                                           TCase{true, 1024, 768}),
                         Name);
INSTANTIATE_TEST_SUITE_P(PrintsFirst, BulkMattDesignWalk,
                         ::testing::Values(TCase{false, 1920, 1080}, TCase{false, 1024, 768}), Name);
INSTANTIATE_TEST_SUITE_P(BulkOrderFirst, BulkFirstDesignWalk,
                         ::testing::Values(TCase{true, 1920, 1080}, TCase{true, 1024, 768}), Name);

} // namespace

} // namespace tst_bulkwithprints
