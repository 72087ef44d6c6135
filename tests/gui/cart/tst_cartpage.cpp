// The cart page: design plug-ins through a scripted runner (lines taken over,
// files copied, the plug-in's folder emptied only after every copy), the main
// window hidden during a run, the whole-disc question, next and delete-all.
#include "gui/cart/cartcatalogue.h"
#include "gui/cart/striptaps.h"
#include "support/testsupport.h"

#include "business/order/uauftrag.h"
#include "business/settings/uauftragfilenamenummernkreis.h"
#include "business/order/uauftragpositionbild.h"
#include "business/plugin/uplugininfo.h"
#include "business/plugin/upluginsettings.h"
#include "gui/cart/ufraauftragwarenkorb.h"
#include "gui/plugin/uipluginrunner.h"
#include "gui/skin/uimagelistview.h"
#include "gui/skin/upressguard.h"
#include "gui/skin/uskinguicontrols.h"
#include "gui/skin/uskinguipaintbox.h"
#include "gui/umessagedlg.h"
#include "system/uexception.h"
#include "system/ulogfile.h"
#include "system/utimerservice.h"

#include <QDir>
#include <QWidget>
#include <QScreen>
#include <QFile>
#include <QImage>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace tst_cartpage {

using namespace pelvaro;
using namespace pelvaro::test;

namespace {

// The guard, the product line and the article look-ups all go through this one call. The result of
// FindProduktLinie("M") is dereferenced in SetUp, so that product line must exist in this
// catalogue.
TArtikelKatalogPtr Katalog()
{
    return CartKatalog();
}

// What the scripted runner does and what it saw.
struct Script
{
    QString folder;         // the plug-in's working folder with its print files
    // Together with the book's own line the default gives 20 lines. SetUp writes seite0.jpg to
    // seite18.jpg, so a larger number would name pages that have no file.
    int subLines = 19;
    bool tooOld = false;
    bool throws = false;
    bool missingFile = false;
    std::function<void()> during; // runs while the plug-in "shows"
    QStringList browseDirs;       // BrowseDir as each run began
    int executes = 0;
    int cleans = 0;
    int returned = 0;
};

// The script is held by reference because the runner itself is handed over to whoever calls the
// factory. What it counted can still be read from the fixture after the run.
class ScriptedRunner : public IPluginRunner
{
public:
    explicit ScriptedRunner(Script &s) : m_s(s) {}
    // The minimum version is filled in whatever the answer. The "2.0 (build 7)" expected in the
    // log comes from here.
    bool IsVersionTooOld(const TPluginInfo &, QString &minVersion, QString &minBuild) const override
    {
        minVersion = "2.0";
        minBuild = "7";
        return m_s.tooOld;
    }
    void Execute(const TPluginInfo &, const QString &, TAuftrag &) override
    {
        ++m_s.executes;
        // Noted before anything can throw and before the end of the run overwrites BrowseDir, so
        // it shows what the page passed in.
        m_s.browseDirs << BrowseDir;
        if (m_s.during)
            m_s.during();
        if (m_s.throws)
            throw Exception("TPluginRunner.Execute: the plug-in failed");
        ++m_s.returned;
        // Fired while Positions() still lacks this run's lines. Code reacting to it can't use the
        // result yet.
        if (OnPluginReturned)
            OnPluginReturned(*this);
        // The book has id 1 and the pages name it as their parent. Only the book brings a
        // thumbnail, so a run of 20 lines is expected to leave a single file in "thumbs".
        m_positions.push_back(line("BUCH", "buch.jpg", 1, 0, m_s.folder + "/vorschau.jpg"));
        for (int i = 0; i < m_s.subLines; ++i)
            m_positions.push_back(line("SEITE", QString("seite%1.jpg").arg(i), 0, 1, QString()));
        // The page goes missing after its line was reported, so the run itself ends normally and
        // the failure comes up only when the page takes over the files.
        if (m_s.missingFile)
            QFile::remove(m_s.folder + "/seite3.jpg");
        // Also set when a file was removed. The failing case relies on this to show that the page
        // doesn't keep the folder of a run it couldn't finish.
        BrowseDir = m_s.folder + "/ende";
    }
    std::vector<std::unique_ptr<TPluginPosition>> &Positions() override { return m_positions; }
    // Only counts and deletes nothing, so the same print files can serve a second run within a
    // test.
    void CleanWorkingDirectory(const TPluginInfo &) override { ++m_s.cleans; }

private:
    // Directory points into the plug-in's folder. A line that still has this directory after the
    // run was not copied.
    std::unique_ptr<TPluginPosition> line(const char *number, const QString &file, int id, int parent, const QString &thumb)
    {
        auto p = std::make_unique<TPluginPosition>();
        p->Position = std::make_unique<TAuftragPositionBild>();
        p->Position->SetArtikel(Katalog()->FindArtikel(QLatin1String(number)));
        p->Position->Anzahl = 1;
        p->Position->SystemPosition = true;
        p->Position->PositionId = id;
        p->Position->ParentId = parent;
        p->Position->Directory = m_s.folder;
        p->Position->Filename = file;
        p->Thumbnail = thumb;
        return p;
    }
    // Must outlive the runner. Tests reset the script by assigning to it, which keeps this
    // reference valid.
    Script &m_s;
    std::vector<std::unique_ptr<TPluginPosition>> m_positions;
};

class CartPage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_guard = std::make_unique<KatalogGuard>(Katalog());
        // The answer is read when the question comes up, so a test can change m_answer between two
        // calls without a new handler.
        SetMessageDlgHandler([this](const QString &t, TMsgDlgType, TMsgDlgButtons) {
            m_messages << t;
            return m_answer;
        });
        m_script.folder = m_plugin.path();
        QImage image(60, 40, QImage::Format_RGB32);
        image.fill(Qt::red);
        image.save(m_plugin.file("buch.jpg"), "JPEG");
        image.save(m_plugin.file("vorschau.jpg"), "JPEG");
        for (int i = 0; i < 19; ++i)
            QFile::copy(m_plugin.file("buch.jpg"), m_plugin.file(QString("seite%1.jpg").arg(i)));
        // Each call makes a fresh runner with an empty BrowseDir. A folder seen at the start of a
        // second run can therefore only have come from the page.
        SetPluginRunnerFactory([this] { return std::make_unique<ScriptedRunner>(m_script); });

        m_order.SetProduktLinie(*Katalog()->FindProduktLinie("M"));
        m_page = std::make_unique<TFraAuftragWarenkorb>();
        m_page->TempDirectory = m_temp.path() + "/";
        m_page->FileCounter = &m_counter;
        m_page->SetAuftrag(&m_order);
        m_page->Initialize();
        m_page->resize(1280, 1024);
        m_page->show();
        m_page->ShowTask();
        // Drops whatever was said while the page was built, as the tests compare the whole list.
        m_messages.clear();
        m_plugin_info.Settings().Id = "fotobuch";
        m_plugin_info.Settings().Name = "Fotobuch";
        m_plugin_info.Settings().Version = "1.0";
        m_plugin_info.FileVersion = "1.0.0.17";
    }
    void TearDown() override
    {
        // Both hooks capture this fixture and are set through free functions, so they must be gone
        // before it is destroyed.
        SetPluginRunnerFactory(nullptr);
        SetMessageDlgHandler(nullptr);
    }
    TSkinGuiControl *control(const char *name) const { return m_page->PaintBox()->FindControl(QLatin1String(name)); }
    // A whole-disc line: a picture without article.
    void addDiscLine()
    {
        auto line = std::make_unique<TAuftragPositionBild>();
        line->Anzahl = 1;
        line->Directory = m_plugin.path();
        line->Filename = "buch.jpg";
        m_order.AddPosition(std::move(line));
        m_order.CdOnly = true;
    }

    TSimulatedTimers m_timers;
    ScratchDir m_plugin;
    ScratchDir m_temp;
    TAuftragFilenameNummernkreis m_counter;
    std::unique_ptr<KatalogGuard> m_guard;
    Script m_script;
    TPluginInfo m_plugin_info;
    TAuftrag m_order;
    // Declared after the order, the counter, the script and the folders, so it is destroyed before
    // them. The page holds plain pointers to the order and the counter.
    std::unique_ptr<TFraAuftragWarenkorb> m_page;
    QStringList m_messages;
    int m_answer = mrYes;
};

TEST_F(CartPage, APlugInProductBecomesOneTileTwentyLinesAndCopiesBeforeItsFolderIsEmptied)
{
    bool hiddenAt5s = false;
    bool shownBefore5s = false;
    m_script.during = [&] {
        // The plug-in's wizard over the whole screen.
        QWidget wizard(nullptr, Qt::Window | Qt::FramelessWindowHint);
        wizard.setGeometry(m_page->screen()->geometry());
        wizard.show();
        // Pins the limit from both sides: still visible at 4999 ms, hidden at 5000 ms. This runs
        // inside Execute, so the page is checked while the plug-in is still busy.
        m_timers.Advance(4999);
        shownBefore5s = m_page->isVisible();
        m_timers.Advance(1);
        hiddenAt5s = !m_page->isVisible();
    };
    EXPECT_FALSE(control("btnNext")->IsEnabled());
    m_page->RunPlugin(m_plugin_info, "data");

    EXPECT_TRUE(shownBefore5s);
    EXPECT_TRUE(hiddenAt5s);
    EXPECT_TRUE(m_page->isVisible());
    EXPECT_EQ(m_page->sbPreview->ItemCount(), 1);
    ASSERT_EQ(m_order.GetBildCount(), 20);
    for (TAuftragPositionBild *line : m_order.GetBildPositionen()) {
        EXPECT_EQ(QDir(line->Directory).absolutePath(), QDir(m_temp.path()).absolutePath()) << line->Filename.toStdString();
        // A copy needs a number in front, as in "12-seite3.jpg". The bare name from the plug-in
        // would not match.
        EXPECT_TRUE(QRegularExpression("^\\d+-(buch|seite\\d+)\\.jpg$").match(line->Filename).hasMatch())
            << line->Filename.toStdString();
        EXPECT_TRUE(QFileInfo::exists(QDir(line->Directory).filePath(line->Filename))) << line->Filename.toStdString();
    }
    EXPECT_EQ(QDir(m_temp.file("thumbs")).entryList({"*.jpg"}, QDir::Files).size(), 1);
    EXPECT_EQ(m_script.cleans, 1);
    EXPECT_TRUE(control("btnNext")->IsEnabled());
    // One product: its sub-lines are pages of it, not prints of their own.
    EXPECT_EQ(dynamic_cast<TSkinGuiLabel *>(control("lblAuftragBildAnzahl"))->GetCaption(), "1");
    // Its tile chosen, "Bearbeiten" offers no picture editor for a designed product.
    TPressGuard::Reset(); // a tap, not the second half of a double tap
    TapStripTile(m_page->sbPreview, 0);
    ASSERT_EQ(SelectedStripTileIndexes(m_page->sbPreview), "0");
    EXPECT_TRUE(control("btnDelete")->IsEnabled());
    EXPECT_FALSE(control("btnEdit")->IsEnabled());

    // The next run's file browser starts where this one ended.
    m_page->RunPlugin(m_plugin_info, "data");
    ASSERT_EQ(m_script.browseDirs.size(), 2);
    EXPECT_TRUE(m_script.browseDirs[0].isEmpty());
    EXPECT_EQ(m_script.browseDirs[1], m_plugin.path() + "/ende");
}

TEST_F(CartPage, RunsThatFailKeepThePlugInsFolderAndBringTheWindowBack)
{
    // The last two values are expectations: how often the plug-in ran and how many lines the order
    // holds afterwards. With a missing file all 20 lines stay although RunPlugin throws.
    struct Case { const char *name; bool tooOld; bool throws; bool missing; int executes; int lines; };
    const Case cases[] = {
        {"too old", true, false, false, 0, 0},
        {"run throws", false, true, false, 1, 0},
        {"a file went missing", false, false, true, 1, 20},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_order.ClearPositionen();
        // Page and order are shared by the cases, so counters and switches start again from zero.
        // This also empties the folder, which has to be set again.
        m_script = Script{};
        m_script.folder = m_plugin.path();
        m_script.tooOld = c.tooOld;
        m_script.throws = c.throws;
        m_script.missingFile = c.missing;
        // 6000 ms is past the 5000 ms limit, so the window is already hidden when the run fails
        // and the later visibility check means something.
        m_script.during = [&] { m_timers.Advance(6000); };
        m_messages.clear();
        // A version that is too old ends with a message and a normal return, while the other two
        // cases leave RunPlugin with an exception.
        if (c.tooOld) {
            m_page->RunPlugin(m_plugin_info, QString());
            ASSERT_EQ(m_messages.size(), 1);
            EXPECT_EQ(m_messages[0],
                      "Die installierte Version von Fotobuch ist zu alt. Bitte installieren Sie eine aktuelle Version.");
            // The log says which version is there and which one is needed.
            const QStringList log = LogMessages(TLogFile::Instance().GetFileName());
            ASSERT_FALSE(log.isEmpty());
            EXPECT_EQ(log.last(), "Version of plugin fotobuch to old (1.0, build 1.0.0.17). Minimum version is 2.0 (build 7).");
        } else {
            EXPECT_ANY_THROW(m_page->RunPlugin(m_plugin_info, QString()));
        }
        EXPECT_EQ(m_script.executes, c.executes);
        EXPECT_EQ(m_script.cleans, 0);
        EXPECT_EQ(m_order.GetBildCount(), c.lines);
        EXPECT_TRUE(m_page->isVisible());
        EXPECT_TRUE(m_page->PluginBrowseDir().isEmpty());
        // The timer that hides the window must not survive a failed run, or it could still fire
        // after the page is back.
        EXPECT_EQ(m_timers.ActiveCount(), 0);
    }
    // The missing file was not lost: the other print files are still in the plug-in's folder.
    EXPECT_TRUE(QFileInfo::exists(m_plugin.file("seite4.jpg")));
}

TEST_F(CartPage, AWholeDiscOrderIsDiscardedOnlyWhenTheCustomerAgrees)
{
    // "-" tells a handler that was never called from one called with an empty text.
    QString einzel = "-";
    QString komplett = "-";
    m_page->OnEinzelbild = [&](TFraAuftragTask *, const QString &d) { einzel = d; };
    m_page->OnKomplettbild = [&](TFraAuftragTask *, const QString &d) { komplett = d; };
    const QString question = "Wollen Sie fortfahren und ihre CD ROM Bestellung verwerfen?";

    addDiscLine();
    m_answer = mrNo;
    // Saying no aborts before the plug-in starts and leaves both the line and the CdOnly flag as
    // they were.
    EXPECT_THROW(m_page->RunPlugin(m_plugin_info, QString()), EAbort);
    EXPECT_EQ(m_messages, QStringList{question});
    EXPECT_EQ(m_order.GetBildCount(), 1);
    EXPECT_TRUE(m_order.CdOnly);
    EXPECT_EQ(m_script.executes, 0);

    // A whole disc never asks.
    m_messages.clear();
    // The disc line is still in the order and the answer is still no, so this call gets through
    // only because nothing is asked. Kind 1 ends in OnKomplettbild, kind 0 below in OnEinzelbild.
    m_page->InternalPlugin(1, "K");
    EXPECT_TRUE(m_messages.isEmpty());
    EXPECT_EQ(komplett, "K");

    m_answer = mrYes;
    m_page->InternalPlugin(0, "Fotos,Poster");
    EXPECT_EQ(m_messages, QStringList{question});
    EXPECT_EQ(einzel, "Fotos,Poster");
    EXPECT_EQ(m_order.GetBildCount(), 0);
    EXPECT_FALSE(m_order.CdOnly);

    addDiscLine();
    m_page->RunPlugin(m_plugin_info, QString());
    // 20 and not 21: the disc line was dropped before the product's lines came in. It had no
    // article, so the loop below would find it too.
    EXPECT_EQ(m_order.GetBildCount(), 20);
    for (TAuftragPositionBild *line : m_order.GetBildPositionen())
        EXPECT_FALSE(line->ArtikelNr.isEmpty());
}

// A whole-disc CD order has no picture tiles: it shows as one tile of its own
// (so the customer sees it and can go on), and delete-all takes it with every
// line and the temporary folder.
TEST_F(CartPage, DeleteAllOfACdOrderClearsTheOrderAndTheTemporaryFolder)
{
    addDiscLine();
    m_order.Volumes = 1;
    // No line of the order names this file. It goes only if the folder itself is emptied, not just
    // the files of the deleted lines.
    m_temp.write("0001-alt.jpg", "x");
    // The disc line was added after SetUp had shown the page, so the page has to be shown again to
    // pick it up.
    m_page->ShowTask();
    ASSERT_EQ(m_page->sbPreview->ItemCount(), 1);
    EXPECT_TRUE(m_page->sbPreview->isVisibleTo(m_page.get()));
    EXPECT_TRUE(control("btnNext")->IsEnabled());
    TSkinGuiControl *deleteAll = control("btnDeleteAll");
    ASSERT_TRUE(deleteAll->IsEnabled());
    deleteAll->OnClick(deleteAll);
    EXPECT_EQ(m_order.PositionCount(), 0);
    EXPECT_FALSE(m_order.CdOnly);
    EXPECT_FALSE(QFileInfo::exists(m_temp.file("0001-alt.jpg")));
    EXPECT_EQ(m_messages, QStringList{"Wollen Sie den Inhalt des Warenkorbs wirklich entfernen?"});
    EXPECT_EQ(m_page->sbPreview->ItemCount(), 0);
    EXPECT_FALSE(control("btnNext")->IsEnabled());
    m_messages.clear();
    // Next with an empty order says what is missing and stays.
    int nexts = 0;
    m_page->OnNext = [&](TFraAuftragTask *) { ++nexts; };
    // The abort comes before OnNext is called, which is why the counter stays at 0.
    EXPECT_THROW(m_page->btnNextClick(), EAbort);
    EXPECT_EQ(m_messages, QStringList{"Bitte wählen Sie die gewünschten Produkte aus."});
    EXPECT_EQ(nexts, 0);
}

} // namespace

}  // namespace tst_cartpage
