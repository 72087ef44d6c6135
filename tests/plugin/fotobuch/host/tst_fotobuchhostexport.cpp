// fotobuch.so run by the station's plug-in runner, as a customer takes a book
// home on a stick and brings it back: run 1 designs the book with a picture
// and saves it; run 2 opens "Projekt öffnen", exports the book by
// "Exportieren" into the stick's folder (the station's chooser, a name typed,
// "Speichern"), deletes it, imports it again from the ".fbu" file on the stick
// by "Importieren" and opens it: its spreads and its picture are back. Every
// step is a tap on what the screen shows; the questions and notes are the
// real message boxes, answered by taps.

#include "pluginstation.h"
#include "hostscreens.h"

#include "business/catalogue_fixture.h"
#include "business/order/uauftrag.h"
#include "business/plugin/uplugininfo.h"
#include "gui/plugin/upluginrunner.h"
#include "plugin/wizardcustomer.h"
#include "system/platform/udrivemap.h"
#include "system/platform/uregistry.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>
#include <QWidget>
#include <algorithm>
#include <gtest/gtest.h>

namespace pelvaro::test {
namespace tst_fotobuchhostexport {

const char *kExportMaster = R"XML(<?xml version="1.0" encoding="UTF-8"?>
<artikelstamm version="7">
  <dealer>4711</dealer>
  <systemarticles><cd>900</cd><basefee>901</basefee><delivery>902</delivery></systemarticles>
  <categories><category id="M" name="Sofortbilder"/></categories>
  <groups><group id="10" name="Bilder"/></groups>
  <articles>
    <article name="Fotobuch" number="300" active="True" system="True"><preis>24,95</preis></article>
    <article name="Buchseite" number="301" active="True" system="True"><preis>0,5</preis></article>
  </articles>
</artikelstamm>
)XML";

using namespace hostscreens;

// The entries of the plug-in's save folder (hidden ones too), by name; a
// failure when there is not exactly one such folder.
QStringList SaveListing(PluginStation &station)
{
    QStringList saveDirs;
    QDirIterator folders(station.scratch().path(), QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
                         QDirIterator::Subdirectories);
    while (folders.hasNext())
        if (const QString folder = folders.next(); QFileInfo(folder).fileName() == u"save")
            saveDirs << folder;
    EXPECT_EQ(saveDirs.size(), 1) << saveDirs.join(u',').toStdString();
    return saveDirs.size() == 1
        ? QDir(saveDirs.first()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name)
        : QStringList();
}

// A tap on a row of a list or tree: the row becomes the current one, as the
// finger's press and release leave it.
void TapRow(QAbstractItemView *view, const QModelIndex &index)
{
    const QPoint at = view->visualRect(index).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    if (view->currentIndex() != index) // the flick gesture held the press back
        view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
}

// What the customer does in the project dialog, one stage after the other,
// each once the message boxes and the chooser of the one before are answered.
enum class TStage { Export, Delete, Import, Open, Done };

struct StickCustomer : TWizardCustomer
{
    int run = 1;
    QString photo;     // run 1 drops it on the page shown before saving
    QString stick;     // the stick's mount point, drive E
    QString typedName = QStringLiteral("urlaub");
    QStringList captions;
    QImage page, strip;
    QStringList listed;   // the dialog's names before each stage, and at the end
    QStringList messages; // every message box's text, in order
    QStringList choosers; // the chooser's caption and the files it listed, each time
    QStringList stickAfterExport;
    TStage stage = TStage::Export;
    bool waiting = false; // a stage's button was tapped; what it brings up is not all answered
    int windows = 0;      // the message boxes and choosers answered so far
    int awaited = 0;      // the count that ends the stage under way
    QPointer<QWidget> dialog, box, chooser;

    explicit StickCustomer(int visit) : run(visit) {}

    void tap(QWidget *parent, const char *name)
    {
        auto *button = parent->findChild<QAbstractButton *>(QString::fromLatin1(name));
        if (button)
            QTimer::singleShot(0, button, [button] { QTest::mouseClick(button, Qt::LeftButton); });
        else
            failure += QStringLiteral("no ") + QString::fromLatin1(name) + u'\n';
    }

    // The message boxes: each one read, then "Ja" or "OK" tapped.
    bool answerBox()
    {
        QWidget *shown = VisibleTop("KioskMessageDlg");
        if (!shown)
            return false;
        if (shown != box) {
            box = shown;
            auto *text = shown->findChild<QLabel *>(QStringLiteral("lblText"));
            messages << (text ? Kept(text->text()) : QStringLiteral("?"));
            ++windows;
            const bool yes = shown->findChild<QAbstractButton *>(QStringLiteral("btnYes")) != nullptr;
            tap(shown, yes ? "btnYes" : "btnOK");
        }
        return true;
    }

    // The station's chooser on the customer's media: the stick tapped in the
    // tree; on export the name typed, on import the file tapped; then the
    // dialog's main button.
    bool answerChooser()
    {
        QWidget *shown = VisibleTop("FrmFileOpenDialog");
        if (!shown)
            return false;
        if (shown == chooser)
            return true;
        chooser = shown;
        ++windows;
        auto *tree = shown->findChild<QTreeWidget *>(QStringLiteral("tvwFolders"));
        auto *files = shown->findChild<QAbstractItemView *>(QStringLiteral("lvwFiles"));
        auto *name = shown->findChild<QLineEdit *>(QStringLiteral("edtFileName"));
        if (!tree || !files || !name || tree->topLevelItemCount() == 0) {
            failure += QStringLiteral("the chooser lacks its tree, list or name field, or offers no drive\n");
            tap(shown, "btnCancel");
            return true;
        }
        QStringList drives;
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            drives << tree->topLevelItem(i)->text(0);
        TapRow(tree, tree->indexFromItem(tree->topLevelItem(0)));
        QStringList seen;
        for (int row = 0; row < files->model()->rowCount(); ++row)
            seen << Kept(files->model()->index(row, 0).data().toString());
        choosers << shown->windowTitle() + u'|' + drives.join(u',') + u'|' + seen.join(u',');
        if (name->isVisible()) {
            name->setFocus();
            name->selectAll();
            QTest::keyClicks(name, typedName);
        } else if (!seen.isEmpty()) {
            TapRow(files, files->model()->index(0, 0));
        }
        tap(shown, "btnOK");
        return true;
    }

    bool inDialog()
    {
        if (answerBox() || answerChooser())
            return true;
        QWidget *w = VisibleTop("FrmPluginProjektLoadDlg");
        if (!w)
            return false;
        auto *list = w->findChild<QAbstractItemView *>(QStringLiteral("lvwProjekte"));
        if (!list || !list->model()) {
            failure += QStringLiteral("no project list\n");
            w->close();
            return true;
        }
        if (w != dialog) {
            dialog = w;
            stage = TStage::Export;
            waiting = false;
        }
        if (++polls > 400) {
            failure += QStringLiteral("stuck in the project dialog\n");
            w->close();
            return true;
        }
        // The stage's button was tapped: it has done its work once the boxes and
        // choosers it brings up were answered and the dialog is the active
        // window again (its list changed by the deletion and the import).
        if (waiting) {
            const int rows = list->model()->rowCount();
            if (windows < awaited || QApplication::activeModalWidget() != w || (stage == TStage::Delete && rows != 0)
                || (stage == TStage::Import && rows == 0))
                return true;
            waiting = false;
            stage = TStage(int(stage) + 1);
            if (stage == TStage::Delete)
                stickAfterExport = QDir(stick).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
        }
        const auto pick = [list] {
            if (list->model()->rowCount() > 0)
                TapRow(list, list->model()->index(0, 0));
        };
        switch (stage) {
        case TStage::Export:
            listed << ListedNames(list).join(u'|');
            qunsetenv("PELVARO_UNATTENDED");
            pick();
            tap(w, "btnProjectExport");
            awaited = windows + 2; // the chooser, then the note of success
            break;
        case TStage::Delete:
            listed << ListedNames(list).join(u'|');
            pick();
            tap(w, "btnProjektDelete");
            awaited = windows + 1; // the question
            break;
        case TStage::Import:
            listed << ListedNames(list).join(u'|');
            tap(w, "btnProjectImport");
            awaited = windows + 1; // the chooser
            break;
        case TStage::Open:
            listed << ListedNames(list).join(u'|');
            qputenv("PELVARO_UNATTENDED", "1");
            pick();
            tap(w, "btnOpen");
            awaited = windows;
            break;
        case TStage::Done:
            return true;
        }
        waiting = true;
        polls = 0;
        return true;
    }

    void leave(QWidget *wizard)
    {
        note(QStringLiteral("closed"));
        poll.stop();
        wizard->close();
    }

    void step() override
    {
        if (inDialog())
            return;
        QWidget *wizard = VisibleTop("FrmPluginWizard");
        if (!wizard)
            return;
        if (++polls > 400) {
            failure += QStringLiteral("stuck after ") + steps.join(u',') + u'\n';
            poll.stop();
            wizard->close();
            return;
        }
        const auto has = [this](const char *step) { return steps.contains(QString::fromLatin1(step)); };
        if (QWidget *choice = visible(wizard, "FraKategorieAuswahl")) {
            if (run == 1 && !has("category")) {
                note(QStringLiteral("category"));
                polls = 0;
                press(choice, QStringLiteral("btnProduktKategoriefotobuch"));
                press(choice, QStringLiteral("btnProduktKategorieAuswahl"));
            } else if (run == 2 && !has("open")) {
                note(QStringLiteral("open"));
                polls = 0;
                press(choice, QStringLiteral("btnProjektOeffnen"));
            }
            return;
        }
        QWidget *design = visible(wizard, "FraPluginKonfiguration");
        if (!design)
            return;
        const QStringList shown = stripCaptions(design);
        if (has("saved") || has("opened")) {
            leave(wizard);
        } else if (shown.size() == 1 && !has("cover")) {
            note(QStringLiteral("cover"));
            polls = 0;
            press(design, QStringLiteral("btnNext"));
        } else if (shown.size() == 13) {
            if (run == 1 && !DropPicture(design, photo))
                failure += QStringLiteral("the picture could not be dropped on the page\n");
            captions = shown;
            if (auto *panel = design->findChild<QWidget *>(QStringLiteral("pnlLayoutEditor")))
                page = design->grab(panel->geometry()).toImage();
            if (const QList<QImage> pictures = StripPictures(design); !pictures.isEmpty())
                strip = pictures.first();
            polls = 0;
            if (run == 1) {
                note(QStringLiteral("saved"));
                // nobody at the screen: the name proposed is taken
                press(design, QStringLiteral("btnProjektSpeichern"));
            } else {
                note(QStringLiteral("opened"));
            }
        }
    }
};

TEST(FotobuchHostExport, TheBookGoesOntoTheStickAndComesBackFromIt)
{
    const QSize screen = QGuiApplication::primaryScreen()->size();
    if (screen != QSize(1024, 768)) {
        GTEST_SKIP() << "runs on the offscreen 1024x768 screen of ctest FotobuchHost.at_1024x768";
    }
    KatalogGuard katalog(LoadKatalog(kExportMaster));
    EnvGuard unattended("PELVARO_UNATTENDED", QStringLiteral("1"));
    PluginStation station("<fotobuch title=\"x\" currVersion=\"1.0.0.0\" minVersion=\"1.0.0.0\" minBuild=\"1\"/>");
    TPluginInfo info;
    info.DllPath = station.installDemo(QStringLiteral("fotobuch"), QByteArray(kExportMaster));
    ASSERT_FALSE(info.DllPath.isEmpty());
    info.Load();
    // the customer's stick: drive E, a plain folder here
    const QString stick = station.scratch().file(QStringLiteral("stick"));
    ASSERT_TRUE(QDir().mkpath(stick));
    {
        TRegistry registry;
        ASSERT_TRUE(registry.OpenKey(TDriveMap::RegistryKey(), true));
        TDriveMapping drive;
        drive.letter = u'E';
        drive.mountPoint = stick;
        drive.kind = TDriveKind::Usb;
        TDriveMap::Write(registry, drive);
    }

    const auto visit = [&](StickCustomer &customer) {
        customer.stick = stick;
        TAuftrag order;
        TPluginRunner runner;
        EXPECT_NO_THROW(runner.Execute(info, QString(), order));
        EXPECT_EQ(customer.failure, QString()) << "run " << customer.run << "\n" << station.logText().toStdString();
        EXPECT_TRUE(customer.steps.contains(QStringLiteral("closed"))) << customer.steps.join(u',').toStdString();
        EXPECT_TRUE(runner.Positions().empty()) << "closed without finishing";
    };
    ScratchDir photos;
    QImage photo(1200, 800, QImage::Format_RGB32);
    photo.fill(QColor(20, 120, 40));
    StickCustomer designs(1);
    designs.photo = photos.file(QStringLiteral("urlaub.jpg"));
    ASSERT_TRUE(photo.save(designs.photo, "JPEG"));
    visit(designs);
    ASSERT_EQ(designs.captions.size(), 13);
    ASSERT_TRUE(ShowsPhoto(designs.page)) << "the dropped picture does not show on the page";
    const QStringList afterSaving = SaveListing(station);
    ASSERT_EQ(afterSaving.filter(QStringLiteral(".env")).size(), 1) << afterSaving.join(u',').toStdString();

    StickCustomer travels(2);
    visit(travels);
    // the chooser offered the stick alone, with the book's extension (the
    // import's caption names the plug-in's prefix as it is written); on import
    // it listed the exported file
    const QString drive = QStringLiteral("E: ") + stick;
    EXPECT_EQ(travels.choosers, (QStringList{QStringLiteral("Projekt exportieren (*.fbu)|") + drive + u'|',
                                            QStringLiteral("Projektdatei auswählen (*.FBU)|") + drive + QStringLiteral("|urlaub.fbu")}));
    // exported as one file on the stick under the name typed, nothing left beside it
    EXPECT_EQ(travels.stickAfterExport, QStringList{QStringLiteral("urlaub.fbu")});
    ASSERT_EQ(travels.messages.size(), 2) << travels.messages.join(u'\n').toStdString();
    EXPECT_TRUE(travels.messages[0].startsWith(QStringLiteral("Das Projekt wurde erfolgreich exportiert.")))
        << travels.messages[0].toStdString();
    EXPECT_EQ(travels.messages[1], QStringLiteral("Wollen Sie das ausgewählte Projekt wirklich löschen?"));
    // listed, gone after the deletion, back after the import
    EXPECT_EQ(travels.listed, (QStringList{"Fotobuch A4", "Fotobuch A4", QString(), "Fotobuch A4"}));
    // opened from the imported copy: its spreads and its picture are back
    EXPECT_EQ(travels.captions, designs.captions);
    EXPECT_TRUE(ShowsPhoto(travels.page)) << "the imported book's first page lacks its picture";
    EXPECT_TRUE(ShowsPhoto(travels.strip)) << "the imported book's strip shows its first page without the picture";
    const QString log = station.logText();
    EXPECT_TRUE(log.contains(QStringLiteral("Loaded project containing 13 layouts, 24 pages, 1 images"))) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("Error in"))) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("Exception"))) << log.toStdString();
    // the plug-in's save folder holds the book's parts and its environment file
    // as before the export, under the same names, and nothing of the import's
    EXPECT_EQ(SaveListing(station), afterSaving);
}

} // namespace tst_fotobuchhostexport
} // namespace pelvaro::test
