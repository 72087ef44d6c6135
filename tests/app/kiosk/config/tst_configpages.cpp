// The article and working-directory pages of the configuration dialog, the
// size count, and OK keeping what the article master holds but the station
// refuses.

#include "configfixture.h"

#include "app/kiosk/gui/config/udirectorysizethread.h"
#include "app/kiosk/gui/config/ufraconfigartikel.h"
#include "app/kiosk/gui/config/ufraconfigdirectories.h"
#include "app/kiosk/gui/config/ufraconfigdirektdruck.h"
#include "app/kiosk/gui/config/ufrmconfigdrivedlg.h"
#include "business/catalogue/uartikelkatalog.h"
#include "business/catalogue/uartikelrepository.h"
#include "business/catalogue/uproduktlinie.h"
#include "business/order/uauftrag.h"
#include "business/order/uauftragposition.h"
#include "business/settings/usettings.h"
#include "gui/files/ufrmfileopendialog.h"
#include "system/files/uziparchive.h"
#include "system/platform/udrivemap.h"
#include "system/platform/uopenurl.h"
#include "system/uplatform.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QSignalSpy>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QUrl>
#include <QProgressBar>

namespace tst_configpages {

using namespace pelvaro;
using namespace pelvaro::test;

namespace {

// Drives the article, working-directory and direct-print pages through the configuration dialog
// and checks what OK writes and what Cancel leaves alone. Most article tests first call
// installMaster(), which saves a small known master, and then open(), so that the page shows it.
// Edits go into the page's own copy; the tests compare that copy with the repository or with
// settings read back anew. Import, file chooser, desktop opener and drive list are replaced by
// handlers where a test has to control their answers.
class ConfigPages : public ConfigDialogTest
{
protected:
    // A master of our own: line M with default 100; 100 and 101 (system) in M,
    // 102 in P, 103 in M with tiers at 1 and 5.
    void installMaster()
    {
        TArtikelRepository &repo = TArtikelRepository::Instance();
        // Works on a copy; the repository takes it over only at SetKatalog() below.
        TArtikelKatalog k(*repo.GetKatalog());
        // The master already present may have these lines, so only missing ones are added. After
        // the loop both can be found, and the pointers below may be dereferenced.
        for (const QString &id : {TProduktLinie::IdTarrmek(), TProduktLinie::IdTarrowin()}) {
            if (!k.FindProduktLinie(id)) {
                TProduktLinie line;
                line.Id = id;
                k.AddProduktLinie(line);
            }
        }
        // Set before the line is copied into m, so that the articles carry the line with its
        // default already in it.
        k.ProduktLinieForEdit(TProduktLinie::IdTarrmek())->DefaultArtikel = QStringLiteral("100");
        TProduktLinie m = *k.FindProduktLinie(TProduktLinie::IdTarrmek());
        TProduktLinie p = *k.FindProduktLinie(TProduktLinie::IdTarrowin());
        TArtikelList list;
        // The list takes over the article; the returned pointer lets the caller add tiers to 103
        // while it is in the list.
        const auto add = [&](const char *number, const TProduktLinie &line, bool system) {
            auto a = std::make_unique<TArtikel>();
            a->Number = QString::fromLatin1(number);
            a->Name = QStringLiteral("Artikel ") + a->Number;
            a->Active = true;
            a->System = system;
            a->SetProduktLinie(line);
            return list.Add(std::move(a));
        };
        add("100", m, false);
        add("101", m, true);
        add("102", p, false);
        TArtikel *tiers = add("103", m, false);
        // Gives tier 0 from 1 piece at 1.0 as 103-1 and tier 1 from 5 pieces at 0.5 as 103-5. The
        // cancel test changes tier 1.
        for (int min : {1, 5}) {
            TArtikelStaffelPreis t;
            t.Minimum = min;
            t.Price = min == 1 ? 1.0 : 0.5;
            t.Number = QStringLiteral("103-%1").arg(min);
            tiers->AddStaffelPreis(t);
        }
        // Replaces the whole list, so the page starts with exactly the four rows that later tests
        // count.
        k.SetArtikelList(std::move(list));
        repo.SetKatalog(k);
        repo.Save();
    }
    TFraConfigArtikel *artikel() const { return m_dlg->FraConfigArtikel; }
    // The index in Rows() is also used as the row of the grid's model. -1 means that the number is
    // not in the list.
    int rowOf(const QString &number) const
    {
        const auto &rows = artikel()->Rows();
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows[i]->Number == number)
                return int(i);
        return -1;
    }
    // Makes the article the current row, on which the tier button depends. The number must exist,
    // as row -1 gives an invalid index.
    void focus(const QString &number)
    {
        artikel()->grdArtikel->setCurrentIndex(artikel()->grdArtikel->model()->index(rowOf(number), 0));
    }
    // Collects the stored article numbers, not the texts shown, so the checks do not depend on how
    // an entry is worded.
    static QStringList items(QComboBox *box)
    {
        QStringList out;
        for (int i = 0; i < box->count(); ++i)
            out << box->itemData(i).toString();
        return out;
    }
};

TEST_F(ConfigPages, DefaultArticleChoicesAndTierButton)
{
    installMaster();
    open();
    // Article 101 belongs to the same line but is a system article, so it is not offered; 102
    // appears only in the other box.
    EXPECT_EQ(items(artikel()->cbxTarrmek), (QStringList{QStringLiteral("100"), QStringLiteral("103")}));
    EXPECT_EQ(items(artikel()->cbxTarrowin), QStringList{QStringLiteral("102")});
    EXPECT_EQ(artikel()->cbxTarrmek->currentData().toString(), QStringLiteral("100"));
    EXPECT_EQ(artikel()->cbxTarrowin->currentIndex(), -1); // no default set for P

    focus(QStringLiteral("100"));
    EXPECT_FALSE(artikel()->btnStaffelPreise->isEnabled());
    // Called directly in place of a mouse double click; the handler has to refuse by itself, since
    // a disabled button does not stop it.
    artikel()->grdArtikelTableView1DblClick(); // nothing opens
    focus(QStringLiteral("103"));
    EXPECT_TRUE(artikel()->btnStaffelPreise->isEnabled());
}

TEST_F(ConfigPages, TierPriceChangedThenCancelLeavesTheMaster)
{
    installMaster();
    open();
    focus(QStringLiteral("103"));
    // The tier dialog edits the page's copy; its "Schließen" is closed by a timer.
    QTimer::singleShot(0, [] {
        // Runs while the click below is still waiting for the tier dialog, so the dialog is found
        // among the top-level windows by its object name.
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (auto *dlg = qobject_cast<QDialog *>(w); dlg && dlg->objectName() == QLatin1String("FrmConfigArtikelStaffelPreise")) {
                auto *grid = dlg->findChild<QTableView *>(QStringLiteral("grdStaffelPreise"));
                // Row 1 is the tier from 5 pieces and column 2 its price; the comma text becomes
                // 0.10. The next line tries eleven characters in column 3, which the model must
                // refuse.
                grid->model()->setData(grid->model()->index(1, 2), QStringLiteral("0,10"));
                EXPECT_FALSE(grid->model()->setData(grid->model()->index(1, 3), QStringLiteral("12345678901")));
                dlg->findChild<QPushButton *>(QStringLiteral("btnSchliessen"))->click();
            }
        }
    });
    // Returns only after the timer's code has closed the dialog, so the changed price can be read
    // right afterwards.
    artikel()->btnStaffelPreise->click();
    settle();
    EXPECT_DOUBLE_EQ(artikel()->Rows()[std::size_t(rowOf(QStringLiteral("103")))]->StaffelPreise()[1].Price, 0.10);
    m_dlg->btnCancel->click();
    // The page already holds 0.10, but the repository still has 0.5, because Cancel drops the
    // page's copy.
    EXPECT_DOUBLE_EQ(TArtikelRepository::Instance().GetKatalog()->FindArtikel(QStringLiteral("103")).StaffelPreise()[1].Price, 0.5);
}

TEST_F(ConfigPages, ImportsReplaceGroupsOnlyWhenTheyBringSomeAndFailuresKeepTheLists)
{
    installMaster();
    TArtikelRepository &repo = TArtikelRepository::Instance();
    {
        // One group with a known id shows later whether an import kept the groups or replaced
        // them.
        TArtikelKatalog k(*repo.GetKatalog());
        k.ClearGruppen();
        k.AddGruppe(QStringLiteral("G1"), QStringLiteral("Bisher"), true);
        repo.SetKatalog(k);
        repo.Save();
    }
    // The import handler holds both flags by reference, so the test can change its behaviour
    // between two clicks without setting the services again.
    bool bringGroups = false;
    bool fail = false;
    TConfigServices services;
    services.importArtikel = [&](const QString &, TArtikelList &list, std::vector<TArtikelGruppe> &groups) {
        // Throws before the list is touched, as an import that cannot read its file would.
        if (fail)
            throw Exception(QStringLiteral("kein Artikelfile"));
        // Brings just article 200 in place of the four, and empties the groups unless the flag
        // asks for G2.
        TArtikelList fresh;
        auto a = std::make_unique<TArtikel>();
        a->Number = QStringLiteral("200");
        fresh.Add(std::move(a));
        list = std::move(fresh);
        groups.clear();
        if (bringGroups) {
            TArtikelGruppe g;
            g.Id = QStringLiteral("G2");
            g.Name = QStringLiteral("Neu");
            groups.push_back(g);
        }
    };
    // The path need not exist, because the import handler above ignores it; only the requested
    // extension matters.
    services.chooseFile = [](QWidget *, const QString &, const QStringList &ext) -> std::optional<QString> {
        EXPECT_EQ(ext, QStringList{QStringLiteral(".xml")});
        return QStringLiteral("/tmp/artikel.xml");
    };
    TConfigServices::Set(services);

    // A failing import: error shown, lists kept.
    open();
    fail = true;
    artikel()->btnImport->click();
    settle();
    EXPECT_EQ(m_errors.size(), 1);
    // All four articles of installMaster() are still there after the error.
    EXPECT_EQ(artikel()->Rows().size(), 4u);
    fail = false;

    // Without groups: the master's groups stay.
    artikel()->btnImport->click();
    settle();
    EXPECT_EQ(m_boxes.back().text, QStringLiteral("Artikel erfolgreich importiert."));
    ASSERT_TRUE(pressOk()) << m_errors.join('|').toStdString();
    ASSERT_EQ(repo.GetKatalog()->Gruppen().size(), 1u);
    EXPECT_EQ(repo.GetKatalog()->Gruppen()[0].Id, QStringLiteral("G1"));
    EXPECT_FALSE(repo.GetKatalog()->FindArtikel(QStringLiteral("200")).IsEmpty());
    // The default of the line belongs to the master and not to the imported list, so it stays
    // although the import brings only article 200.
    EXPECT_EQ(repo.GetKatalog()->FindProduktLinie(TProduktLinie::IdTarrmek())->DefaultArtikel, QStringLiteral("100"));

    // With groups: they replace all of the master's.
    open();
    bringGroups = true;
    artikel()->btnImport->click();
    settle();
    ASSERT_TRUE(pressOk()) << m_errors.join('|').toStdString();
    ASSERT_EQ(repo.GetKatalog()->Gruppen().size(), 1u);
    EXPECT_EQ(repo.GetKatalog()->Gruppen()[0].Id, QStringLiteral("G2"));
}

// What the master holds but the station refuses (an article with a negative
// page interval, a promotion without interval) is still in the file after OK.
TEST_F(ConfigPages, RefusedArticleAndPromotionStayInTheMasterAfterOk)
{
    installMaster();
    TArtikelRepository &repo = TArtikelRepository::Instance();
    const QString archive = repo.ArchivePath();
    const QString password = TSettings::GetZipPassword();
    // Edits the file as raw text, because the repository refuses these entries and could not be
    // used to write them.
    QByteArray xml = ReadZipEntry(archive, QStringLiteral("artikelstamm.xml"), password);
    const QByteArray refusedArticle = "<article number=\"B2\" active=\"1\"><preisPositionsIncluded>24</preisPositionsIncluded>"
                                      "<preisPositionsInterval>-1</preisPositionsInterval></article>";
    const QByteArray refusedPromotion = "<p interval=\"0\" type=\"percent\">10</p>";
    // The space after the name keeps the search from stopping at a longer tag such as <articles>.
    // Both new articles go in before the first one.
    const int at = xml.indexOf("<article ");
    ASSERT_GE(at, 0);
    xml.insert(at, refusedArticle + "<article number=\"A1\" active=\"1\"><aktionen>" + refusedPromotion
                       + "</aktionen></article>");
    WriteZipEntry(archive, QStringLiteral("artikelstamm.xml"), xml, password, true);
    // Makes the repository read the changed archive. B2 is refused as a whole, while A1 is taken
    // and only its promotion is in question.
    repo.CheckReload();
    ASSERT_TRUE(repo.GetKatalog()->FindArtikel(QStringLiteral("B2")).IsEmpty());
    ASSERT_FALSE(repo.GetKatalog()->FindArtikel(QStringLiteral("A1")).IsEmpty());

    open();
    auto *model = artikel()->grdArtikel->model();
    // A changed price gives OK something to save, so the checks below look at a master written
    // anew and not at the file as it was inserted.
    model->setData(model->index(rowOf(QStringLiteral("100")), 2), QStringLiteral("7,50"));
    ASSERT_TRUE(pressOk()) << m_errors.join('|').toStdString();
    // Read from the archive again, since the repository would not show the refused entries even if
    // they were in the file.
    const QByteArray saved = ReadZipEntry(archive, QStringLiteral("artikelstamm.xml"), password);
    EXPECT_TRUE(saved.contains("number=\"B2\"")) << saved.toStdString();
    EXPECT_TRUE(saved.contains("<preisPositionsInterval>-1</preisPositionsInterval>"));
    EXPECT_TRUE(saved.contains("interval=\"0\""));
    EXPECT_DOUBLE_EQ(repo.GetKatalog()->FindArtikel(QStringLiteral("100")).Price, 7.5);
}

TEST_F(ConfigPages, WorkingDirectoryKindsAndButtons)
{
    user().WorkingDirectory.SetText(QStringLiteral("%plugindir%"));
    open();
    TFraConfigDirectories *page = m_dlg->FraConfigDirectories;
    EXPECT_EQ(page->cbxTyp->currentText(), QStringLiteral("Programmverzeichnis"));
    // This kind stands for a fixed folder, so there is nothing to type or to search for.
    EXPECT_FALSE(page->edtDirectory->isEnabled());
    EXPECT_FALSE(page->btnSuchen->isEnabled());

    user().WorkingDirectory.SetText(QStringLiteral("%appdir%"));
    open();
    // Fetched again, because the page taken before belongs to the dialog as it was opened earlier.
    page = m_dlg->FraConfigDirectories;
    page->cbxTyp->setCurrentIndex(page->cbxTyp->findText(QStringLiteral("Benutzerdefiniert")));
    EXPECT_TRUE(page->edtDirectory->isEnabled());
    EXPECT_TRUE(page->btnSuchen->isEnabled());
    // Choosing the custom kind fills the field with the folder in use. Canonical paths on both
    // sides make a different spelling of it equal.
    EXPECT_EQ(QDir(page->edtDirectory->text()).canonicalPath(), QDir(programDir()).canonicalPath());
    m_boxes.clear();
    page->btnWechseln->click();
    ASSERT_FALSE(m_boxes.empty());
    // The program folder written out is the folder in use in another spelling,
    // or a system folder: refused either way, nothing changes.
    const QStringList refusals = {QStringLiteral("Es wurde kein neues Verzeichnis angegeben."),
                                  QStringLiteral("Das benutzerdefinierte Verzeichnis darf nicht ident mit einem Systemverzeichnis sein.")};
    EXPECT_TRUE(refusals.contains(m_boxes.back().text)) << m_boxes.back().text.toStdString();
    EXPECT_EQ(user().WorkingDirectory.Text(), QStringLiteral("%appdir%"));

    // An open order refuses before any check.
    TAuftrag order;
    // One position is enough for the order to count as open.
    order.AddPosition(std::make_unique<TAuftragPosition>());
    m_dlg->SetAuftrag(&order);
    m_boxes.clear();
    page->btnVerschieben->click();
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes.back().text, QStringLiteral("Das Verzeichnis kann nicht geändert werden, wenn ein Auftrag geöffnet ist."));
    // Withdrawn so that the next change is not refused too, and so that the dialog keeps no
    // pointer to an order local to this test.
    m_dlg->SetAuftrag(nullptr);

    // A change to a folder of our own is written at once and survives Cancel.
    const QString target = m_dir->file(QStringLiteral("arbeit"));
    type(page->edtDirectory, target);
    m_boxes.clear();
    page->btnWechseln->click();
    ASSERT_FALSE(m_boxes.empty());
    EXPECT_EQ(m_boxes.back().text, QStringLiteral("Das Verzeichnis wurde erfolgreich geändert."));
    EXPECT_FALSE(page->pbKopieren->isVisible());
    m_dlg->btnCancel->click();
    // A new settings object is read here, because user() could still hold the value in memory
    // without it having been written.
    EXPECT_EQ(CreateSettings<TKioskUserSettings>()->WorkingDirectory.Text(), target);
}

// A stored text with a placeholder and a folder below it is what the page
// keeps: OK warns of nothing, and "Verschieben" untouched moves nothing.
TEST_F(ConfigPages, PlaceholderPathsStayAsConfigured)
{
    user().Haendler().Id = 5;
    // resolved ends in a slash, so the folder below it is appended directly: for the first case
    // the marker lies in work/save under the home folder.
    const struct Case { const char *stored; const char *kind; QString resolved; } cases[] = {
        {"%homedir%/work", "Benutzerverzeichnis", Platform::HomeDir() + QStringLiteral("/work/")},
        {"%homedir%", "Benutzerverzeichnis", Platform::HomeDir() + u'/'},
        {"%appdir%/daten", "Programmverzeichnis", Platform::ProgramDir() + QStringLiteral("/daten/")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored);
        const QString stored = QString::fromLatin1(c.stored);
        // A saved project lies in the folder, so an unwanted move would have something to carry
        // off, and the check of the marker below would notice it.
        QDir().mkpath(c.resolved + QStringLiteral("save"));
        QFile marker(c.resolved + QStringLiteral("save/projekt.xml"));
        ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
        marker.write("<p/>");
        marker.close();
        user().WorkingDirectory.SetText(stored);
        open();
        TFraConfigDirectories *page = m_dlg->FraConfigDirectories;
        EXPECT_EQ(page->cbxTyp->currentText(), QString::fromLatin1(c.kind));
        // The page must hold the text with its placeholder, while the field beside it shows the
        // resolved path.
        EXPECT_EQ(page->Copy().Text(), stored);
        // cleanPath drops the slash at the end, so work/ and work count as the same folder.
        EXPECT_EQ(QDir::cleanPath(page->edtDirectory->text()), QDir::cleanPath(c.resolved));

        m_boxes.clear();
        page->btnVerschieben->click();
        settle();
        ASSERT_EQ(m_boxes.size(), 1u);
        EXPECT_EQ(m_boxes.back().text, QStringLiteral("Es wurde kein neues Verzeichnis angegeben."));
        EXPECT_TRUE(QFileInfo::exists(c.resolved + QStringLiteral("save/projekt.xml")));

        ASSERT_TRUE(pressOk()) << m_errors.join('|').toStdString();
        // Other boxes may appear at OK; only the warning about a changed folder must be missing.
        for (const RecordedBox &box : m_boxes)
            EXPECT_FALSE(box.text.startsWith(QStringLiteral("Die Verzeichnisänderung"))) << box.text.toStdString();
        EXPECT_EQ(CreateSettings<TKioskUserSettings>()->WorkingDirectory.Text(), stored);
    }
}

// "Öffnen" hands the folder in use to the desktop even outside the station's
// folders; a folder the station may not open, or a desktop that refuses, is a
// message.
TEST_F(ConfigPages, OpeningTheFolderIsShownWhenRefused)
{
    ScratchDir dir;
    // Both folders exist, so the refusal in the last case cannot come from a missing one.
    QDir().mkpath(dir.file(QStringLiteral("arbeit")));
    QDir().mkpath(dir.file(QStringLiteral("fremd")));
    // An empty typed leaves the folder in use in the field. desktopOpens is the desktop's answer,
    // and opened tells whether the click must pass without a message.
    struct Case { const char *name; QString typed; bool desktopOpens; bool opened; };
    const Case cases[] = {
        {"folder in use", QString(), true, true},
        {"folder in use, desktop refuses", QString(), false, false},
        {"another folder", dir.file(QStringLiteral("fremd")), true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        user().WorkingDirectory.SetText(dir.file(QStringLiteral("arbeit")));
        open();
        TFraConfigDirectories *page = m_dlg->FraConfigDirectories;
        if (!c.typed.isEmpty())
            type(page->edtDirectory, c.typed);
        QStringList handed;
        // Notes the folder in place of opening it. The handler refers to locals of this round and
        // is removed right after the click.
        TOpenUrl::SetOpener([&](const QUrl &url) {
            handed << url.toLocalFile();
            return c.desktopOpens;
        });
        m_boxes.clear();
        page->btnOeffnen->click();
        TOpenUrl::SetOpener(nullptr);
        // The other folder has to be refused before the desktop is asked, so nothing is handed
        // over; a refusing desktop has been asked once.
        EXPECT_EQ(handed.size(), c.typed.isEmpty() ? 1 : 0);
        if (c.opened) {
            // The text after << is evaluated only when the check fails, so front() is not called
            // on an empty list.
            EXPECT_TRUE(m_boxes.empty()) << m_boxes.front().text.toStdString();
        } else {
            ASSERT_EQ(m_boxes.size(), 1u);
            // The folder's path stands between the two parts and is left out of the comparison.
            EXPECT_TRUE(m_boxes.front().text.startsWith(QStringLiteral("Das Verzeichnis ")));
            EXPECT_TRUE(m_boxes.front().text.endsWith(QStringLiteral(" konnte nicht geöffnet werden.")));
        }
    }
}

TEST_F(ConfigPages, PendingDirectoryChangeIgnoredKeepsTheOldFolder)
{
    user().WorkingDirectory.SetText(QStringLiteral("%appdir%"));
    user().Haendler().Id = 5;
    open();
    m_dlg->FraConfigDirectories->cbxTyp->setCurrentIndex(1); // Benutzerverzeichnis
    // Set before OK is pressed, because the warning comes up while OK is being carried out.
    m_answerIgnore = true;
    ASSERT_TRUE(pressOk()) << m_errors.join('|').toStdString();
    // Searches all boxes, since the warning need not be the only one or the last.
    EXPECT_TRUE(std::any_of(m_boxes.begin(), m_boxes.end(), [](const RecordedBox &box) {
        return box.text.startsWith(QStringLiteral("Die Verzeichnisänderung wird beim Speichern nicht durchgeführt."));
    }));
    // The kind chosen on the page is dropped, and the file still names the old folder.
    EXPECT_EQ(CreateSettings<TKioskUserSettings>()->WorkingDirectory.Text(), QStringLiteral("%appdir%"));
}

TEST_F(ConfigPages, SizeCountSumsFilesWithoutFollowingLinks)
{
    ScratchDir dir;
    // The sizes differ so much that a wrongly counted file can be told from the sum: the hidden
    // one would add 7, the one behind the link 100000.
    dir.write(QStringLiteral("work/a.bin"), QByteArray(1000, 'a'));
    dir.write(QStringLiteral("work/save/b.bin"), QByteArray(2345, 'b'));
    dir.write(QStringLiteral("work/.hidden/c.bin"), QByteArray(7, 'c'));
    dir.write(QStringLiteral("outside/big.bin"), QByteArray(100000, 'x'));
    QFile::link(dir.file(QStringLiteral("outside")), dir.file(QStringLiteral("work/link")));
    TDirectorySizeThread thread(dir.file(QStringLiteral("work")));
    thread.start();
    // The result may be read only after the thread has ended.
    thread.wait();
    ASSERT_TRUE(thread.Done());
    // A symbolic link has the length of its target path as its own size, and that is what the
    // count adds. If the link could not be created, there is nothing to add.
    const qint64 linkSize = QFileInfo(dir.file(QStringLiteral("work/link"))).symLinkTarget().isEmpty()
                                ? 0
                                : qint64(dir.file(QStringLiteral("outside")).toLocal8Bit().size());
    EXPECT_EQ(thread.Result(), 1000 + 2345 + linkSize); // hidden folders are not entered
    TDirectorySizeThread missing(dir.file(QStringLiteral("gibtsnicht")));
    missing.start();
    missing.wait();
    EXPECT_TRUE(missing.Failed());
    // -1 tells a failed count from an empty folder, which would give 0.
    EXPECT_EQ(missing.Result(), -1);

    // The page shows the count of the folder in use when its tab is shown.
    user().WorkingDirectory.SetText(dir.file(QStringLiteral("work")));
    open();
    m_dlg->pcConfig->setCurrentWidget(m_dlg->tsVerzeichnis);
    TDirectorySizeThread *running = m_dlg->FraConfigDirectories->SizeThread();
    ASSERT_NE(running, nullptr);
    // First the thread has to end, then settle() gives the page the chance to take over the
    // result; the label is read after both.
    running->wait();
    settle();
    // 3345 bytes and the short link are far below one megabyte, so the label shows 0.
    EXPECT_EQ(m_dlg->FraConfigDirectories->lblBenoetigt->text(), QStringLiteral("0 MB"));
    EXPECT_TRUE(running->Done());
}

TEST_F(ConfigPages, DriveDialogOffersTheMappedLetters)
{
    // Two letters lead to the same folder but differ in kind; both must be offered, neither
    // dropped as a duplicate.
    TDriveMap::SetSource([this] {
        return std::vector<TDriveMapping>{{QChar(u'E'), m_medium, TDriveKind::Folder, QString()},
                                          {QChar(u'K'), m_medium, TDriveKind::Usb, QString()}};
    });
    TFrmConfigDriveDlg dlg;
    ASSERT_EQ(dlg.cbxDrive->count(), 2);
    dlg.cbxDrive->setCurrentIndex(1);
    // Entry 1 is the second mapping, and the dialog returns the bare letter without a colon.
    EXPECT_EQ(dlg.GetDrive(), QStringLiteral("K"));
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Neues Laufwerk"));
}

// The import through the station's file chooser and the lab's article file
// format: the dealer's price survives, a new article comes in, a file with a
// point as decimal separator is refused and changes nothing.
TEST_F(ConfigPages, ImportThroughTheFileChooser)
{
    installMaster();
    ScratchDir dir;
    // Article 100 comes with another name and a price of 1,00, article 300 is new, and the other
    // three of the master are left out.
    dir.write(QStringLiteral("artikel.xml"),
              "<artikel><groups><g id=\"G1\" name=\"Gruppe\"/></groups><articles>"
              "<a number=\"100\" name=\"Neu 100\" active=\"true\" category=\"M\"><preis>1,00</preis></a>"
              "<a number=\"300\" name=\"Neu 300\" active=\"true\"><group>G1</group><preis>12,50</preis></a>"
              "</articles></artikel>");
    dir.write(QStringLiteral("punkt.xml"),
              "<artikel><groups/><articles><a number=\"400\" active=\"true\"><preis>12.50</preis></a></articles></artikel>");
    open();
    auto *model = artikel()->grdArtikel->model();
    // The dealer's own price is typed before the import and has to win over the 1,00 in the file.
    model->setData(model->index(rowOf(QStringLiteral("100")), 2), QStringLiteral("4,40"));
    // The handler refers to this variable, so assigning another name below is enough to make it
    // choose the other file.
    QString file = QStringLiteral("punkt.xml");
    // Takes the user's place in the file dialog: goes to the folder, selects the file, opens it
    // and passes on the dialog's result.
    TFrmFileOpenDialog::SetHandler([&](TFrmFileOpenDialog &d) {
        EXPECT_EQ(d.Mode, TFrmFileOpenDialog::fmFile);
        EXPECT_EQ(d.Extensions, QStringList{QStringLiteral(".xml")});
        d.SelectDirectory(dir.path());
        d.SelectFile(file);
        d.Open();
        return d.ModalResult();
    });
    artikel()->btnImport->click();
    settle();
    EXPECT_EQ(m_errors.size(), 1);
    EXPECT_EQ(rowOf(QStringLiteral("400")), -1);
    EXPECT_EQ(artikel()->Rows().size(), 4u);

    file = QStringLiteral("artikel.xml");
    artikel()->btnImport->click();
    settle();
    // Removed before the first ASSERT that could leave the test, because the handler refers to
    // locals.
    TFrmFileOpenDialog::SetHandler(nullptr);
    // The import replaces the list: four articles become the two from the file.
    ASSERT_EQ(artikel()->Rows().size(), 2u);
    ASSERT_TRUE(pressOk()) << m_errors.join('|').toStdString();
    const TArtikelKatalogPtr k = TArtikelRepository::Instance().GetKatalog();
    // Price and name of article 100 come from different sides: 4.4 from the dealer, the name from
    // the file.
    EXPECT_DOUBLE_EQ(k->FindArtikel(QStringLiteral("100")).Price, 4.4);
    EXPECT_EQ(k->FindArtikel(QStringLiteral("100")).Name, QStringLiteral("Neu 100"));
    EXPECT_DOUBLE_EQ(k->FindArtikel(QStringLiteral("300")).Price, 12.5);
    EXPECT_EQ(k->FindArtikel(QStringLiteral("300")).Gruppe().Id, QStringLiteral("G1"));
    EXPECT_TRUE(k->FindArtikel(QStringLiteral("103")).IsEmpty());
}

// "Verschieben" with the station's own mover: the saved data goes along, the
// settings file names the new folder at once, the copy bar is hidden again.
TEST_F(ConfigPages, MoveTakesTheSavedDataAlong)
{
    ScratchDir dir;
    const QString from = dir.file(QStringLiteral("alt"));
    const QString to = dir.file(QStringLiteral("neu"));
    // The file lies two levels below the save folder, so the move has to take whole subfolders
    // along.
    dir.write(QStringLiteral("alt/save/projekt/seite1.xml"), QByteArray(5000, 'p'));
    user().WorkingDirectory.SetText(from);
    open();
    TFraConfigDirectories *page = m_dlg->FraConfigDirectories;
    // A path without a placeholder that is none of the known folders shows as the custom kind, and
    // its field can be typed into at once.
    ASSERT_EQ(page->cbxTyp->currentText(), QStringLiteral("Benutzerdefiniert"));
    type(page->edtDirectory, to);
    m_boxes.clear();
    page->btnVerschieben->click();
    settle();
    ASSERT_FALSE(m_boxes.empty()) << m_errors.join('|').toStdString();
    EXPECT_EQ(m_boxes.back().text, QStringLiteral("Das Verzeichnis wurde erfolgreich geändert.")) << m_errors.join('|').toStdString();
    // The size is compared too, so an empty or partly copied file does not pass.
    EXPECT_EQ(QFileInfo(to + QStringLiteral("/save/projekt/seite1.xml")).size(), 5000);
    EXPECT_FALSE(page->pbKopieren->isVisible());
    // Compared after cleaning, since the stored text may end in a slash.
    EXPECT_EQ(QDir::cleanPath(CreateSettings<TKioskUserSettings>()->WorkingDirectory.Text()), QDir::cleanPath(to));
}

} // namespace

namespace {

// The printers of the direct print are added and removed by taps: a finger has
// no context menu.
TEST_F(ConfigPages, PrintersAreAddedAndRemovedByTaps)
{
    TFrmConfig &dlg = open();
    // The tab has to be in front: in Qt a button counts as visible only when every widget around
    // it is.
    dlg.pcConfig->setCurrentWidget(dlg.tsDruck);
    settle();
    TFraConfigDirektDruck *direkt = dlg.FraConfigDirektDruck;
    QTableWidget *printers = direkt->grdDirektDruckDrucker;
    // Everything is counted from here, since the settings may already list printers.
    const int before = printers->rowCount();
    for (QPushButton *button : {direkt->btnNeu, direkt->btnLoeschen})
        ASSERT_TRUE(button->isVisible()) << button->objectName().toStdString();
    // Sends real mouse events to the button, as a tap would, and does not call its click function.
    QTest::mouseClick(direkt->btnNeu, Qt::LeftButton);
    EXPECT_EQ(printers->rowCount(), before + 1);
    EXPECT_EQ(printers->currentRow(), printers->rowCount() - 1) << "the new row is the one to fill in";
    // No row is chosen here: the new row is still the current one, so it is the one removed and
    // the old count returns.
    QTest::mouseClick(direkt->btnLoeschen, Qt::LeftButton);
    EXPECT_EQ(printers->rowCount(), before);
}

} // namespace

}  // namespace tst_configpages
