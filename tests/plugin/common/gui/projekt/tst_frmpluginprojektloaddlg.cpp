// "Projekt öffnen": choosing, deleting and renaming saved projects and
// combinations as a customer does it with a finger.

#include "plugin/common/engine/pluginenginesupport.h"
#include "plugin/common/plugincommonsupport.h"
#include "plugin/common/projekt/projektsupport.h"

#include "gui/ufrmhelp.h"
#include "gui/umessagedlg.h"
#include "plugin/common/engine/upluginapplicationsettings.h"
#include "plugin/common/gui/layouteditor/ufralayouteditormenucontroller.h"
#include "plugin/common/gui/projekt/ufrmpluginprojektloaddlg.h"
#include "plugin/common/gui/vorlagen/ufrapluginprojekttemplate.h"
#include "plugin/common/model/upluginproduktkategorie.h"
#include "plugin/common/model/upluginprojektdefinition.h"
#include "plugin/common/model/upluginprojektpagelayout.h"
#include "plugin/common/projekt/upluginprojektsavecontroller.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QTabWidget>
#include "gui/ukioskdialog.h"
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>

namespace tst_frmpluginprojektloaddlg {

using namespace pelvaro;
using namespace pelvaro::test;

namespace {

// Drives the load dialog with real clicks, touches and menu actions against project folders on
// disk. The fixture writes the saves and answers message boxes itself, noting their texts;
// Dialog() configures, loads and shows a dialog, and Tap or Hold chooses a tile by its name. The
// tests then press a button or trigger an entry and compare the dialog's result, the chosen ids,
// the noted messages and the folder's contents. The message handler is global and points into the
// Station, so the Station has to outlive the dialogs that use it.
struct Station
{
    TemplateKeys keys;
    ScratchDir dir;
    // Takes its folder from dir, which must therefore stay declared above it.
    ProjektWork work{dir.path()};
    TPluginProduktKategorie kat, u, i, buch;
    QStringList messages;

    Station()
    {
        kat.Id = "kat";
        kat.Title = "Fotobuch";
        kat.Template = "tpl";
        u = kat;
        u.Id = "u";
        u.Title = "Umschlag";
        u.Standalone = false;
        // Copied once Standalone is false, so both u and i are parts that cannot stand alone.
        i = u;
        i.Id = "i";
        i.Title = "Inhalt";
        buch.Id = "buch";
        buch.Title = "Buch";
        buch.Contains = QStringList{"u", "i"};
        Save("s1", &kat, "Urlaub");
        Save("u1", &u, "Reise - Umschlag");
        Save("i1", &i, "Reise - Inhalt");
        Save("i2", &i, "Feier - Inhalt");
        Env("a.env", "Reise", "u1", "i1");
        // Both combinations use the cover u1, and the delete test depends on this sharing.
        Env("b.env", "Feier", "u1", "i2");
        // Takes the place of the modal box, which would otherwise wait for a click that never
        // comes. It answers Yes wherever that button is offered and OK elsewhere, so every
        // question is agreed to.
        SetMessageDlgHandler([this](const QString &text, TMsgDlgType, TMsgDlgButtons buttons) {
            messages << text;
            return static_cast<int>((buttons & mbYes) ? mrYes : mrOk);
        });
    }
    // The handler holds this object's address; left in place, the next message would be written
    // into a destroyed Station.
    ~Station() { SetMessageDlgHandler(nullptr); }
    // Each project gets a single page and the current time as its date; a test that needs other
    // dates sets them with SetYear afterwards.
    void Save(const QString &id, const TPluginProduktKategorie *category, const QString &name)
    {
        std::vector<std::unique_ptr<TPluginProjektPageLayout>> layouts;
        layouts.push_back(ProjektWork::Page("", ProjektWork::SingleSide()));
        auto definition = work.LoadTemplate();
        TPluginProjektSaveController saver;
        saver.SaveDir = work.Save();
        saver.WorkingRootDir = work.Work();
        saver.Execute(*definition, category, layouts, id, name);
    }
    // Writes a combination of a cover and an inside by their folder names. It does not check that
    // these folders exist. ASSERT_TRUE leaves only this helper on failure, not the test.
    void Env(const QString &file, const QByteArray &name, const QByteArray &cover, const QByteArray &inner) const
    {
        QFile f(work.Save() + "/" + file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<projectEnvironment><description>" + name + "</description><produktKategorie>buch</produktKategorie>"
                "<projects><project produktKategorie=\"u\" saveDir=\"" + cover + "\"/><project produktKategorie=\"i\" saveDir=\""
                + inner + "\"/></projects></projectEnvironment>");
    }
    // The setup callback runs before Initialize, so modes such as InsertMode or ShowTemplates are
    // already set when the dialog builds itself. It cannot change the folder, the categories or
    // the open marks, which are assigned after it.
    std::unique_ptr<TFrmPluginProjektLoadDlg> Dialog(const QStringList &openIds = {}, const QString &openEnv = {},
                                                     const std::function<void(TFrmPluginProjektLoadDlg &)> &setup = {})
    {
        auto dlg = std::make_unique<TFrmPluginProjektLoadDlg>();
        if (setup)
            setup(*dlg);
        dlg->SaveDir = work.Save();
        dlg->Categories = {&buch, &kat, &u, &i};
        dlg->OpenProjectIds = openIds;
        dlg->OpenEnvironmentFile = openEnv;
        dlg->Initialize();
        dlg->ReloadGrid(true);
        dlg->show();
        // Lets the pending layout and paint events run, so that visualRect gives the real places
        // of the rows for the clicks that follow.
        QApplication::processEvents();
        return dlg;
    }
    QStringList Saved() const
    {
        // Sorted by name, folders and combination files together, so a test can compare the whole
        // list at once.
        return QDir(work.Save()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
    }
};

// Clicks the middle of the first tile with that name. Where two parts carry the same name, the
// upper one is hit. A missing tile is recorded as a failure, but the test goes on.
void Tap(TFrmPluginProjektLoadDlg &dlg, const QString &name)
{
    for (int row = 0; row < dlg.Grid()->Count(); ++row) {
        if (dlg.Grid()->Tile(row).Name == name) {
            const QRect rect = dlg.lvwProjekte->visualRect(dlg.Grid()->index(row));
            // Sent to the viewport, because visualRect counts from the viewport's corner and not
            // from the list's.
            QTest::mouseClick(dlg.lvwProjekte->viewport(), Qt::LeftButton, {}, rect.center());
            return;
        }
    }
    ADD_FAILURE() << "no tile " << name.toStdString();
}

QStringList Names(const TFrmPluginProjektLoadDlg &dlg)
{
    QStringList names;
    for (int row = 0; row < dlg.Grid()->Count(); ++row)
        names << dlg.Grid()->Tile(row).Name;
    return names;
}

// A folder's or file's last write time, in whole years after 2000.
void SetYear(const QString &path, int year)
{
    // The full calendar year is passed, such as 2021. Noon in the middle of the year keeps time
    // zones from moving the date into a neighbouring year.
    const QDateTime when(QDate(year, 6, 1), QTime(12, 0));
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(when.toSecsSinceEpoch());
    times[0].tv_nsec = times[1].tv_nsec = 0;
    // utimensat dates folders as well as files, and a saved project is a folder. The path is
    // encoded the way the file system names it.
    ASSERT_EQ(utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0) << path.toStdString();
}

// Holds a finger on the tile of that name until the grid's menu opens.
void Hold(TFrmPluginProjektLoadDlg &dlg, const QString &name)
{
    qint64 now = 0;
    dlg.PressAndHold()->Clock = [&now] { return now; };
    QPointingDevice *finger = QTest::createTouchDevice();
    QPoint at(5, 5);
    for (int row = 0; row < dlg.Grid()->Count(); ++row)
        if (dlg.Grid()->Tile(row).Name == name)
            at = dlg.lvwProjekte->visualRect(dlg.Grid()->index(row)).center();
    // The touch is sent to the dialog itself, so the point is converted from the viewport's
    // coordinates to the dialog's.
    const QPoint onDialog = dlg.lvwProjekte->viewport()->mapTo(&dlg, at);
    QTest::touchEvent(&dlg, finger).press(0, onDialog);
    // The dialog's press-and-hold reads this clock, so 700 ms pass at once between press and
    // release without the test waiting.
    now += 700;
    QTest::touchEvent(&dlg, finger).release(0, onDialog);
}

} // namespace

// The contrast of two colours as readability rules weigh it (1 to 21).
double Contrast(const QColor &a, const QColor &b)
{
    // Relative luminance as in the WCAG rules: each sRGB channel is made linear, then weighted by
    // how bright the eye sees it, green most and blue least. The weights add up to 1, so white
    // gives 1 and black 0.
    const auto luminance = [](const QColor &c) {
        const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double x = luminance(a), y = luminance(b);
    // The lighter colour goes on top, so the order of the arguments does not matter. White on
    // black gives 1.05 / 0.05 = 21, equal colours give 1, and the added 0.05 keeps black from
    // dividing by zero.
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

// Every row reads dark on light, chosen or not, and the chosen one stands
// out: the text's darkest pixels against the row's own ground.
TEST(FrmPluginProjektLoadDlg, EveryRowIsReadable)
{
    Station s;
    auto dlg = s.Dialog();
    ASSERT_GE(dlg->Grid()->Count(), 2);
    dlg->lvwProjekte->setCurrentIndex(dlg->Grid()->index(0));
    // The new choice has to be painted before the picture is taken.
    QApplication::processEvents();
    const QImage shown = dlg->lvwProjekte->viewport()->grab().toImage();
    QColor chosenGround;
    for (int row = 0; row < dlg->Grid()->Count(); ++row) {
        SCOPED_TRACE(row);
        // A row may reach beyond the visible area; reading pixels outside the picture would be
        // invalid, so the row is cut to what was grabbed.
        const QRect r = dlg->lvwProjekte->visualRect(dlg->Grid()->index(row)).intersected(shown.rect());
        ASSERT_FALSE(r.isEmpty());
        // the ground: the colour most pixels of the row have; the text: the one farthest from it
        QHash<QRgb, int> counts;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                ++counts[shown.pixel(x, y)];
        // Starts from a value no pixel need have: counts.value gives 0 for a missing key, so the
        // first colour met replaces it. value() also adds nothing to the hash, which operator[]
        // could do in the middle of the loop.
        QRgb ground = 0;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            if (it.value() > counts.value(ground))
                ground = it.key();
        // 1 is the lowest contrast there is, so a row in one flat colour ends at 1 and fails.
        double best = 1;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            best = std::max(best, Contrast(QColor(it.key()), QColor(ground)));
        // 4.5 is the least contrast WCAG asks of normal text at level AA.
        EXPECT_GE(best, 4.5) << "text on " << QColor(ground).name().toStdString();
        // Row 0 was made the current one above, so its ground is remembered and every later row
        // must differ from it.
        if (row == 0)
            chosenGround = QColor(ground);
        else
            EXPECT_NE(QColor(ground), chosenGround) << "the chosen row stands out";
    }
}

TEST(FrmPluginProjektLoadDlg, ATappedProjectOpensAndNothingTappedAsksForOne)
{
    Station s;
    auto dlg = s.Dialog();
    // Nothing is chosen when the dialog opens, so this click can only lead to the request to
    // choose, and the dialog stays.
    QTest::mouseClick(dlg->btnOpen, Qt::LeftButton);
    EXPECT_EQ(s.messages, QStringList{"Wählen Sie ein Projekt aus."});
    EXPECT_TRUE(dlg->isVisible());
    for (int row = 0; row < dlg->Grid()->Count(); ++row)
        EXPECT_GE(dlg->lvwProjekte->visualRect(dlg->Grid()->index(row)).height(), TKioskDialog::MinButtonHeight);
    Tap(*dlg, "Reise");
    QTest::mouseClick(dlg->btnOpen, Qt::LeftButton);
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    // A chosen combination gives both its file and a project id, here that of its cover, u1.
    EXPECT_EQ(dlg->GetSelectedEnvironmentFile(), "a.env");
    EXPECT_EQ(dlg->GetSelectedProjektId(), "u1");
    EXPECT_FALSE(dlg->lblLoadError->isVisible());
}

TEST(FrmPluginProjektLoadDlg, DeleteKeepsASharedPartAndRefusesAnOpenProject)
{
    Station s;
    // Opened with s1 marked as open, which is what makes deleting "Urlaub" fail below.
    auto dlg = s.Dialog({"s1"});
    Tap(*dlg, "Urlaub");
    QTest::mouseClick(dlg->btnProjektDelete, Qt::LeftButton);
    EXPECT_EQ(s.messages, QStringList{"Das Projekt ist geöffnet und kann nicht gelöscht werden."});
    EXPECT_TRUE(QFileInfo::exists(s.work.Save() + "/s1"));
    // The list is compared as a whole each time, so the earlier message has to go first.
    s.messages.clear();
    Tap(*dlg, "Reise");
    QTest::mouseClick(dlg->btnProjektDelete, Qt::LeftButton);
    EXPECT_EQ(s.messages, QStringList{"Wollen Sie das ausgewählte Projekt wirklich löschen?"});
    // Deleting "Reise" removes a.env and its inside i1. The cover u1 stays, because "Feier" in
    // b.env still needs it.
    EXPECT_EQ(s.Saved(), (QStringList{"b.env", "i2", "s1", "u1"}));
    QStringList names;
    for (int row = 0; row < dlg->Grid()->Count(); ++row)
        names << dlg->Grid()->Tile(row).Name;
    EXPECT_EQ(names, (QStringList{"Feier", "Urlaub"}));
}

TEST(FrmPluginProjektLoadDlg, RenameGivesEveryPartTheNewName)
{
    Station s;
    auto dlg = s.Dialog();
    // Stands in for the name prompt: it fills in the new name and returns true, as if the customer
    // had confirmed.
    dlg->AskName = [](QString &name) {
        name = "Hochzeit";
        return true;
    };
    Tap(*dlg, "Feier");
    QTest::mouseClick(dlg->btnProjectRename, Qt::LeftButton);
    EXPECT_TRUE(s.messages.isEmpty()) << s.messages.join(u'|').toStdString();
    TPluginProjektDefinition part;
    // Read back from disk, so the check covers what was saved and not merely what the list shows.
    part.Load(s.work.Save() + "/i2", false);
    // A part is named after the combination followed by its own category title, so the new name
    // comes before " - Inhalt".
    EXPECT_EQ(part.Description, "Hochzeit - Inhalt");
    QStringList names;
    for (int row = 0; row < dlg->Grid()->Count(); ++row)
        names << dlg->Grid()->Tile(row).Name;
    // The list is sorted again by the new name. "Reise", which shares its cover with the renamed
    // combination, is still listed under its old name.
    EXPECT_EQ(names, (QStringList{"Hochzeit", "Reise", "Urlaub"}));
}

TEST(FrmPluginProjektLoadDlg, AnUnreadableProjectShowsTheErrorPanel)
{
    Station s;
    // Written before the dialog is made, since Dialog() reads the folder while building the list.
    ProjektWork::WriteImage(s.work.Save() + "/kaputt/config.zip", 0);
    auto dlg = s.Dialog();
    EXPECT_TRUE(dlg->lblLoadError->isVisible());
}

TEST(FrmPluginProjektLoadDlg, ExportToTheStickAndImportRefusesWhatIsSavedAlready)
{
    Station s;
    auto dlg = s.Dialog();
    dlg->ImportPrefix = "FBU";
    const QString stick = s.dir.path() + "/stick/reise.fbu";
    QDir().mkpath(s.dir.path() + "/stick");
    // Stands in for the file chooser. It gives the same path for export and import, so the import
    // below reads exactly the file that was just exported.
    dlg->AskFile = [&](bool, QString &path) {
        path = stick;
        return true;
    };
    // Nothing chosen: nothing exported.
    QTest::mouseClick(dlg->btnProjectExport, Qt::LeftButton);
    EXPECT_EQ(s.messages, QStringList{"Wählen Sie ein Projekt aus."});
    s.messages.clear();
    Tap(*dlg, "Reise");
    QTest::mouseClick(dlg->btnProjectExport, Qt::LeftButton);
    // Asserted and not merely expected, because the next line reads the first entry. Only the
    // start of that text is compared.
    ASSERT_EQ(s.messages.size(), 1);
    EXPECT_TRUE(s.messages[0].startsWith("Das Projekt wurde erfolgreich exportiert.")) << s.messages[0].toStdString();
    EXPECT_TRUE(QFileInfo::exists(stick));

    // The same archive back: its projects exist; the import is refused with
    // that reason and nothing saved is replaced.
    s.messages.clear();
    // A file put into i1 after the export is not in the archive. Had the import replaced the
    // folder, this file would be gone.
    QFile(s.work.Save() + "/i1/fremd.txt").open(QIODevice::WriteOnly);
    // Taken after the extra file was added, so the later comparison covers it too.
    const QStringList saved = ProjektWork::Manifest(s.work.Save());
    QTest::mouseClick(dlg->btnProjectImport, Qt::LeftButton);
    EXPECT_EQ(s.messages, QStringList{"Das Projekt ist bereits vorhanden. Es wird nicht noch einmal importiert; das "
                                      "gespeicherte Projekt bleibt unverändert."});
    EXPECT_TRUE(QFileInfo::exists(s.work.Save() + "/i1/fremd.txt"));
    EXPECT_EQ(ProjektWork::Manifest(s.work.Save()), saved);

    // A file that is no archive of ours: refused with its message, nothing changed.
    s.messages.clear();
    QFile junk(stick);
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("kein Archiv");
    // Closing writes the text out; without it the import might still find an empty file.
    junk.close();
    const QStringList before = ProjektWork::Manifest(s.work.Save());
    QTest::mouseClick(dlg->btnProjectImport, Qt::LeftButton);
    EXPECT_EQ(s.messages,
              QStringList{"Die Datei ist kein Projekt dieses Programms und kann daher nicht importiert werden."});
    EXPECT_EQ(ProjektWork::Manifest(s.work.Save()), before);

    // Export onto an existing file asks first.
    s.messages.clear();
    Tap(*dlg, "Urlaub");
    QTest::mouseClick(dlg->btnProjectExport, Qt::LeftButton);
    // Two messages: the question about overwriting, which the handler answers with Yes, and then
    // the one that follows the export.
    ASSERT_EQ(s.messages.size(), 2);
    EXPECT_EQ(s.messages[0], "Die Datei " + stick + " ist bereits vorhanden. \r\nWollen Sie die bestehende Datei überschreiben?");
}

TEST(FrmPluginProjektLoadDlg, TheImportExportVariantNeitherOpensNorDeletes)
{
    Station s;
    // Made by hand, since Dialog() builds only the ordinary dialog; the order of steps is the
    // same: settings, Initialize, ReloadGrid, show.
    TFrmPluginProjektImportExportDlg dlg;
    dlg.SaveDir = s.work.Save();
    dlg.Categories = {&s.buch, &s.kat, &s.u, &s.i};
    dlg.Initialize();
    dlg.ReloadGrid(true);
    dlg.show();
    QApplication::processEvents();
    EXPECT_EQ(dlg.Title(), "Projekte Importieren / Exportieren");
    EXPECT_FALSE(dlg.btnOpen->isVisible());
    EXPECT_FALSE(dlg.btnProjektDelete->isVisible());
    EXPECT_TRUE(dlg.btnProjectExport->isVisible());
    EXPECT_TRUE(dlg.btnProjectImport->isVisible());
    // A double tap does not open either.
    Tap(dlg, "Urlaub");
    // Tap has made the row current, so its place can be taken from currentIndex.
    const QRect rect = dlg.lvwProjekte->visualRect(dlg.lvwProjekte->currentIndex());
    QTest::mouseDClick(dlg.lvwProjekte->viewport(), Qt::LeftButton, {}, rect.center());
    EXPECT_TRUE(dlg.isVisible());
    // Checked besides visibility, as a dialog that accepted would carry this result.
    EXPECT_NE(dlg.result(), QDialog::Accepted);
}

TEST(FrmPluginProjektLoadDlg, InsertModeOffersThePartsOfTheOpenCombination)
{
    Station s;
    // Only category "i" is allowed, so of the four projects just i1 and i2 are left; neither the
    // cover nor the standalone project is offered for inserting.
    auto dlg = s.Dialog({}, {}, [](TFrmPluginProjektLoadDlg &d) {
        d.InsertMode = true;
        d.SingleProjectsAtStart = true;
        d.ShowAllCategories = true;
        d.FixedKategorien = QStringList{"i"};
        // No template tab while inserting, whatever the station offers.
        d.ShowTemplates = true;
    });
    EXPECT_EQ(dlg->Title(), QStringLiteral("Projekt einfügen"));
    EXPECT_EQ(dlg->btnOpen->text(), QStringLiteral("&Einfügen"));
    EXPECT_EQ(dlg->pcGrids->count(), 1);
    // The frame is not created at all, so anything that uses FraTemplate has to check for it
    // first.
    EXPECT_FALSE(dlg->FraTemplate);
    QStringList names;
    for (int row = 0; row < dlg->Grid()->Count(); ++row)
        names << dlg->Grid()->Tile(row).Name;
    // The inner parts alone, shown without their category suffix.
    EXPECT_EQ(names, (QStringList{"Feier", "Reise"}));
    // A part opens (it is inserted) though it is not standalone.
    Tap(*dlg, "Feier");
    QTest::mouseClick(dlg->btnOpen, Qt::LeftButton);
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    EXPECT_EQ(dlg->GetSelectedProjektId(), "i2");
    // A saved project was chosen, so the template id stays empty; a caller can tell the two kinds
    // apart by it.
    EXPECT_TRUE(dlg->GetSelectedTemplateId().isEmpty());
}

TEST(FrmPluginProjektLoadDlg, TheTemplateTabSitsBesideTheSavedProjects)
{
    Station s;
    // The template tab is asked for in the setup, before Initialize decides which tabs there are.
    auto dlg = s.Dialog({}, {}, [&s](TFrmPluginProjektLoadDlg &d) {
        d.ShowTemplates = true;
        d.TemplateDir = s.work.root + "/vorlagen.prj";
    });
    ASSERT_EQ(dlg->pcGrids->count(), 2);
    EXPECT_EQ(dlg->pcGrids->tabText(0), QStringLiteral("Eigene Projekte"));
    EXPECT_EQ(dlg->pcGrids->tabText(1), QStringLiteral("Projektvorlagen"));
    ASSERT_TRUE(dlg->FraTemplate);
    EXPECT_TRUE(dlg->btnProjectExport->isEnabled());
    // Nothing chosen on the template tab: the customer is asked to choose.
    dlg->FraTemplate->GetLastCatalogueUpdate = [] { return QDateTime::currentDateTime(); };
    // Both hooks are replaced before the tab is opened: the catalogue counts as updated just now,
    // and no new date is stored.
    dlg->FraTemplate->SetLastCatalogueUpdate = [](const QDateTime &) {};
    dlg->pcGrids->setCurrentIndex(1);
    EXPECT_TRUE(dlg->OnTemplatesTab());
    // Export and import work on saved projects, so both buttons are switched off as soon as the
    // template tab is in front.
    EXPECT_FALSE(dlg->btnProjectExport->isEnabled());
    EXPECT_FALSE(dlg->btnProjectImport->isEnabled());
    QTest::mouseClick(dlg->btnOpen, Qt::LeftButton);
    // value(0) gives an empty text when no message came, so the check fails plainly where an index
    // would be out of range.
    EXPECT_EQ(s.messages.value(0), QStringLiteral("Wählen Sie ein Projekt aus."));
    EXPECT_TRUE(dlg->isVisible());
}

// A pointer held still on a row opens the menu for that row, as a finger
// does; a short press and a press that moves away open none, and a finger's
// hold opens one menu, not two.
TEST(FrmPluginProjektLoadDlg, APointerHeldOnAProjectOpensTheMenuAsAFingerDoes)
{
    Station s;
    auto dlg = s.Dialog();
    qint64 now = 0;
    // The hold is measured by this variable, which the loop moves on by hand; no case has to wait
    // for real time.
    dlg->PressAndHold()->Clock = [&now] { return now; };
    QPoint at;
    for (int row = 0; row < dlg->Grid()->Count(); ++row)
        if (dlg->Grid()->Tile(row).Name == QStringLiteral("Urlaub"))
            at = dlg->lvwProjekte->visualRect(dlg->Grid()->index(row)).center();
    QWidget *rows = dlg->lvwProjekte->viewport();
    // Each case tells how long the button is down, how far the pointer moves meanwhile and whether
    // the menu may open. 700 ms is long enough and 200 ms is not; a move of 40 pixels cancels the
    // hold although the time is reached.
    const struct
    {
        const char *name;
        int heldMs;
        QPoint away;
        bool opens;
    } cases[] = {{"held", 700, {}, true}, {"short", 200, {}, false}, {"moved away", 700, {40, 0}, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTest::mousePress(rows, Qt::LeftButton, {}, at);
        // The time passes between press and release, so it counts as time held.
        now += c.heldMs;
        if (!c.away.isNull())
            QTest::mouseMove(rows, at + c.away);
        QTest::mouseRelease(rows, Qt::LeftButton, {}, at + c.away);
        QApplication::processEvents();
        EXPECT_EQ(dlg->mnuGrid->isVisible(), c.opens);
        if (c.opens) {
            // The hold also chooses the row, so that the menu's entries act on the project under
            // the pointer.
            EXPECT_EQ(dlg->GetSelectedProjektId(), QStringLiteral("s1"));
        }
        dlg->mnuGrid->hide();
        // Puts a second between two cases, so that the next press starts well after the last
        // release.
        now += 1000;
    }
    // a finger: one menu
    int shown = 0;
    // Openings are counted, because isVisible could not tell one from two. Qt can turn a touch
    // into mouse events as well, so a single hold might reach both the finger's path and the
    // pointer's.
    QObject::connect(dlg->mnuGrid, &QMenu::aboutToShow, [&shown] { ++shown; });
    Hold(*dlg, "Urlaub");
    QApplication::processEvents();
    EXPECT_EQ(shown, 1);
    dlg->mnuGrid->hide();
}

TEST(FrmPluginProjektLoadDlg, AFingerHeldOnAProjectOpensTheMenuThatSortsTheList)
{
    Station s;
    // Reise last changed 2019 (its cover), Feier 2021 (its inside), Urlaub 2020.
    for (const auto &[name, year] : std::vector<std::pair<QString, int>>{
             {"s1", 2020}, {"u1", 2019}, {"i1", 2018}, {"i2", 2021}, {"a.env", 2017}, {"b.env", 2017}})
        SetYear(s.work.Save() + "/" + name, year);
    // Made only after the dates are set, as the list is read from the folder while the dialog is
    // built.
    auto dlg = s.Dialog();
    EXPECT_EQ(Names(*dlg), (QStringList{"Feier", "Reise", "Urlaub"}));
    Hold(*dlg, "Reise");
    ASSERT_TRUE(dlg->mnuGrid->isVisible());
    EXPECT_EQ(dlg->GetSelectedEnvironmentFile(), "a.env");
    // Every entry is a finger's height, in the menu and in its sub-menus.
    QList<QMenu *> menus = dlg->mnuGrid->findChildren<QMenu *>();
    // findChildren gives the sub-menus at every depth but not the menu itself, so that one is
    // added.
    menus << dlg->mnuGrid;
    for (QMenu *menu : menus) {
        // A sub-menu that was never opened has no style or size yet; without these two calls the
        // heights of its entries would mean nothing.
        menu->ensurePolished();
        menu->adjustSize();
        for (QAction *entry : menu->actions())
            if (!entry->isSeparator()) {
                EXPECT_GE(menu->actionGeometry(entry).height(), TKioskDialog::MinButtonHeight)
                    << entry->text().toStdString();
            }
    }
    dlg->mnuGrid->hide();
    EXPECT_TRUE(dlg->mnuSortOrderName->isChecked());

    // An entry of the sort menu and the order it must produce.
    struct Case
    {
        QAction *entry;
        QStringList order;
    };
    // Newest first, a combination counting by its last changed part: Feier 2021 through i2, Urlaub
    // 2020, Reise 2019 through u1. The list starts sorted by name, so taking the date first makes
    // both steps a real change.
    for (const Case &c : {Case{dlg->mnuSortOrderModified, {"Feier", "Urlaub", "Reise"}},
                          Case{dlg->mnuSortOrderName, {"Feier", "Reise", "Urlaub"}}}) {
        c.entry->trigger();
        EXPECT_EQ(Names(*dlg), c.order) << c.entry->objectName().toStdString();
        EXPECT_TRUE(c.entry->isChecked());
        // The three orders exclude each other: choosing one must take the tick from the other two.
        int ticked = 0;
        for (QAction *entry : {dlg->mnuSortOrderName, dlg->mnuSortOrderCreated, dlg->mnuSortOrderModified})
            ticked += entry->isChecked() ? 1 : 0;
        EXPECT_EQ(ticked, 1);
        // The chosen project stays chosen.
        EXPECT_EQ(dlg->GetSelectedEnvironmentFile(), "a.env");
    }
    // The order holds when the list is read again (after a delete, say).
    dlg->mnuSortOrderModified->trigger();
    // Reads the folder anew, which must not fall back to sorting by name.
    dlg->ReloadGrid(true);
    EXPECT_EQ(Names(*dlg), (QStringList{"Feier", "Urlaub", "Reise"}));

    // The source column names the combination's file or the project's folder.
    dlg->mnuColumnsSource->trigger();
    // Under the date order row 0 is Feier and row 1 is Urlaub, so b.env shows as "b*" and the
    // single project as its folder s1.
    const auto shown = [&dlg](int row) { return dlg->Grid()->data(dlg->Grid()->index(row), Qt::DisplayRole).toString(); };
    EXPECT_TRUE(shown(0).endsWith("\nHerkunft: b*")) << shown(0).toStdString();
    EXPECT_TRUE(shown(1).endsWith("\nHerkunft: s1")) << shown(1).toStdString();
    // The entry is a switch: a second trigger takes the line out of the tiles again.
    dlg->mnuColumnsSource->trigger();
    EXPECT_FALSE(shown(0).contains("Herkunft"));
}

TEST(FrmPluginProjektLoadDlg, TheMenuShowsPartsAndOpensWithPictureCheck)
{
    Station s;
    auto dlg = s.Dialog();
    // Combinations listed: parts are part of them, the entry has nothing to show.
    EXPECT_FALSE(dlg->mnuDisplayNonStandalones->isEnabled());
    // Lists single projects in place of combinations. Only "Urlaub" stands alone, and with the
    // parts hidden the menu entry now has something to show.
    dlg->chkEinzelProjekteAnzeige->setChecked(true);
    EXPECT_EQ(Names(*dlg), QStringList{"Urlaub"});
    ASSERT_TRUE(dlg->mnuDisplayNonStandalones->isEnabled());
    dlg->mnuDisplayNonStandalones->trigger();
    EXPECT_EQ(Names(*dlg), (QStringList{"Feier", "Reise", "Reise", "Urlaub"}));
    // A part is listed but opens only within its combination.
    Tap(*dlg, "Feier");
    // "Feier" is the inside i2 here. Outside insert mode a part that is not standalone is chosen
    // but not opened.
    dlg->mnuProjectOpen->trigger();
    EXPECT_NE(dlg->result(), QDialog::Accepted);
    dlg->mnuDisplayNonStandalones->trigger();
    EXPECT_EQ(Names(*dlg), QStringList{"Urlaub"});

    // "Öffnen mit Bildüberprüfung" opens the tapped project with every picture decoded.
    Hold(*dlg, "Urlaub");
    ASSERT_TRUE(dlg->mnuGrid->isVisible());
    // The entries are triggered directly, so the open popup is closed first and cannot catch the
    // clicks that follow.
    dlg->mnuGrid->hide();
    dlg->mnuProjectOpenVerify->trigger();
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    EXPECT_EQ(dlg->GetSelectedProjektId(), "s1");
    EXPECT_TRUE(dlg->GetVerifyImages());
    // Clears the earlier acceptance, so the next check can only be met by the click on the button.
    // That ordinary opening must also drop the picture check, which holds for one opening only.
    dlg->setResult(0);
    QTest::mouseClick(dlg->btnOpen, Qt::LeftButton);
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    EXPECT_FALSE(dlg->GetVerifyImages());

    // Rename and delete from the menu act on the held project.
    dlg->AskName = [](QString &name) {
        name = "Sommer";
        return true;
    };
    Hold(*dlg, "Urlaub");
    dlg->mnuGrid->hide();
    dlg->mnuProjectRename->trigger();
    EXPECT_EQ(Names(*dlg), QStringList{"Sommer"});
    // The renamed project is found only under its new name, so this hold also shows that the tile
    // was replaced.
    Hold(*dlg, "Sommer");
    dlg->mnuGrid->hide();
    dlg->mnuProjectDelete->trigger();
    // The messages were never cleared in this test, so this also tells that neither refusing the
    // part nor renaming gave one.
    EXPECT_EQ(s.messages, QStringList{"Wollen Sie das ausgewählte Projekt wirklich löschen?"});
    EXPECT_FALSE(QFileInfo::exists(s.work.Save() + "/s1"));
}

TEST(FrmPluginProjektLoadDlg, MenuEntriesFollowTheVariantAndTheInsertMode)
{
    Station s;
    // Never shown, and it need not be: an action's isVisible tells its own flag, while a widget's
    // would be false until its window is open.
    TFrmPluginProjektImportExportDlg variant;
    variant.SaveDir = s.work.Save();
    variant.Categories = {&s.buch, &s.kat, &s.u, &s.i};
    variant.Initialize();
    variant.ReloadGrid(true);
    for (QAction *entry : {variant.mnuProjectOpen, variant.mnuProjectOpenVerify, variant.N1, variant.N2})
        EXPECT_FALSE(entry->isVisible()) << entry->objectName().toStdString();
    EXPECT_TRUE(variant.mnuProjectExport->isVisible());
    EXPECT_TRUE(variant.mnuProjectImport->isVisible());

    // Insert mode changes only the wording of the two entries, checked here without the other
    // insert settings.
    auto inserting = s.Dialog({}, {}, [](TFrmPluginProjektLoadDlg &d) { d.InsertMode = true; });
    EXPECT_EQ(inserting->mnuProjectOpen->text(), "Einfügen");
    EXPECT_EQ(inserting->mnuProjectOpenVerify->text(), "Einfügen mit Bildüberprüfung");
    EXPECT_TRUE(inserting->mnuProjectOpen->isVisible());
}

TEST(FrmPluginProjektLoadDlg, HelpShowsTheProjectPageOfThePlugin)
{
    PluginTestStation station;
    station.putDemo();
    // A settings class made up for this test; the friend line lets TApplicationSettings reach its
    // non-public members when it creates the instance.
    struct Root : TPluginApplicationSettings
    {
        friend class TApplicationSettings;
    };
    // Must come before the help directory is asked for, since Instance() needs an instance to
    // return.
    TApplicationSettings::CreateInstance<Root>();
    const QString page = TPluginApplicationSettings::Instance().GetHelpDirectory() + "projektladen.htm";
    // QFile creates a file but not its folders, so the path is made first.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(page).path()));
    QFile file(page);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<html><body>Projekt öffnen</body></html>");
    file.close();
    QStringList shown;
    // Takes the place of the help window: notes which page would be shown and returns at once, so
    // the click does not block.
    TFrmHelp::SetShowHook([&shown](TFrmHelp &help) {
        shown << help.CurrentPath();
        return int(mrCancel);
    });
    {
        // Kept in its own block, so the dialog is gone before the settings are freed.
        TFrmPluginProjektLoadDlg dlg;
        dlg.show();
        EXPECT_EQ(dlg.btnHelp->text(), "Hilfe");
        QTest::mouseClick(dlg.btnHelp, Qt::LeftButton);
        // Help leaves the dialog open, with nothing chosen or closed.
        EXPECT_TRUE(dlg.isVisible());
    }
    // The hook writes to the local list above, so it is removed before that list goes out of
    // scope.
    TFrmHelp::SetShowHook(nullptr);
    TApplicationSettings::FreeInstance();
    EXPECT_EQ(shown, QStringList{page});
}

TEST(FrmPluginProjektLoadDlg, TheDialogWithAllItsButtonsFitsTheSmallestScreen)
{
    Station s;
    auto dlg = s.Dialog();
    // Shrinks the dialog to its own preferred size, so the buttons are checked at a tight size and
    // not at a roomy one.
    dlg->adjustSize();
    const QSize needed = dlg->minimumSizeHint();
    EXPECT_LE(needed.width(), 1024) << needed.width();
    EXPECT_LE(needed.height(), 768) << needed.height();
    for (QPushButton *button : {dlg->btnOpen, dlg->btnProjektDelete, dlg->btnProjectRename, dlg->btnProjectExport,
                                dlg->btnProjectImport, dlg->btnHelp, dlg->btnCancel}) {
        EXPECT_TRUE(button->isVisible()) << button->objectName().toStdString();
        // A button's position counts from its parent, which need not be the dialog, so its corner
        // is mapped to the dialog before asking whether the whole button lies inside.
        EXPECT_TRUE(dlg->rect().contains(QRect(button->mapTo(dlg.get(), QPoint()), button->size())))
            << button->objectName().toStdString();
        EXPECT_GE(button->height(), TKioskDialog::MinButtonHeight);
    }
    // The filter is a finger's height too.
    EXPECT_GE(dlg->cbxProduktKategorie->height(), TKioskDialog::MinButtonHeight);
    EXPECT_GE(dlg->chkEinzelProjekteAnzeige->height(), TKioskDialog::MinButtonHeight);
}

}  // namespace tst_frmpluginprojektloaddlg

namespace tst_frmpluginprojektloaddlg {

// With the template tab beside the saved projects, the tabs and the filter's
// tick are targets a finger hits, as in a plug-in's run.
TEST(FrmPluginProjektLoadDlg, TheTabsAndTheFiltersTickAreFingerSized)
{
    // A named object, so it lives until the end of the test; a temporary would be gone before the
    // dialog is built.
    const TTouchControls touch;
    Station s;
    auto dlg = s.Dialog({}, {}, [&s](TFrmPluginProjektLoadDlg &d) {
        d.ShowTemplates = true;
        d.TemplateDir = s.work.root + "/vorlagen.prj";
    });
    // The size is taken from the dialog's own look and not fixed here, so the test follows when
    // that look changes.
    const int finger = dlg->Look().minTouch;
    QTabBar *tabs = dlg->pcGrids->tabBar();
    ASSERT_TRUE(tabs->isVisible());
    // Width is checked as well as height, because a short title could otherwise make a tab too
    // narrow to hit.
    for (int i = 0; i < tabs->count(); ++i) {
        EXPECT_GE(tabs->tabRect(i).height(), finger) << tabs->tabText(i).toStdString();
        EXPECT_GE(tabs->tabRect(i).width(), finger) << tabs->tabText(i).toStdString();
    }
    QCheckBox *tick = dlg->chkEinzelProjekteAnzeige;
    EXPECT_GE(tick->height(), finger);
    QStyleOptionButton option;
    option.initFrom(tick);
    // The widget may be tall while its box is small, so the box's place is asked of the style,
    // with the state and size taken from the real widget.
    const QRect box = tick->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, tick);
    // Multiplied before dividing, as 2 / 3 alone would be 0 in whole numbers. With a finger of 60
    // the bound is 40; the last check then asks for the full size.
    EXPECT_GE(box.height(), finger * 2 / 3) << box.width() << "x" << box.height();
    EXPECT_GE(box.width(), finger * 2 / 3) << box.width() << "x" << box.height();
    // a finger's size at every station screen
    EXPECT_GE(std::min(box.width(), box.height()), finger) << box.width() << "x" << box.height();
}

} // namespace tst_frmpluginprojektloaddlg
