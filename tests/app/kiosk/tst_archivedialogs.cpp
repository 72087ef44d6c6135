// The order archive's dialogs on the demo station: burning an archived order
// again (list beside junk, filters, the question before the current order goes)
// and the cleaning at start, behind the first screen.
#include "demostation.h"

#include "app/kiosk/ukioskarchivdialogs.h"
#include "business/order/uauftrag.h"
#include "business/order/uauftragpositionbild.h"
#include "business/records/uauftragarchiv.h"
#include "business/records/uauftragexporter.h"
#include "gui/records/ufraauftragbrowser.h"
#include "gui/records/ufrmauftragarchivcleandlg.h"
#include "gui/records/ufrmauftragimportdlg.h"
#include "app/kiosk/gui/ufrakioskpages.h"
#include "app/kiosk/gui/ufraauftragfinishburncd.h"
#include "system/utimerservice.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QPointer>
#include <QThread>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <atomic>

namespace tst_archivedialogs {

using namespace pelvaro;
using namespace pelvaro::test;

// Exports small orders into the station's archive directory and runs the import and cleaning
// dialogs on them, checking what they list, ask, import and delete. The import tests call start()
// first, archive three orders, then let the dialog load its list, since it shows what is on disk
// at that moment. A test answers the dialog's question beforehand through m_answerYes and reads
// the texts shown from m_messages. The cleaning tests mostly hand in their own work function, so
// that progress and failure come when the test wants them; the last one lets the dialog clean real
// archive folders.
class ArchiveDialogs : public DemoStationTest
{
protected:
    // The dialogs are set on the class TFrmMain, not on one window, so a set installed by one test
    // would still be there in the next. The empty set goes in before a test calls start(); tests
    // that need dialogs install theirs afterwards.
    void SetUp() override
    {
        DemoStationTest::SetUp();
        TMainWindowDialogs none;
        TFrmMain::SetDialogs(none); // no cleaning at start
    }

    // Keeps the event loop turning while it waits, because the dialogs can only react to their
    // worker's end when events are delivered. It gives up after ten seconds. The condition is
    // asked once more at the end, so callers get its current state and must assert on it.
    template <class Done>
    static bool waitFor(Done done)
    {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < 10000)
            QApplication::processEvents(QEventLoop::AllEvents, 10);
        return done();
    }

    // Archives an order of the customer at the given time; returns the archive id.
    QString Archive(const QString &name, const QString &labNr, const QDateTime &when)
    {
        // The clock stands still from before the order is created until after the export, so that
        // everything dated on the way carries the given time. It is taken out again below, or
        // later code in the test would go on living at that time.
        Services::SetClock([when] { return when; });
        TAuftrag a;
        a.Kunde().Name = name;
        a.Kunde().Street = QStringLiteral("Ring 1");
        a.Kunde().Zip = QStringLiteral("1010");
        a.Kunde().City = QStringLiteral("Wien");
        a.AuftragId = labNr;
        const QString pictures = m_dir->file(QStringLiteral("pictures"));
        QDir().mkpath(pictures);
        QFile f(pictures + QStringLiteral("/") + name + QStringLiteral(".jpg"));
        f.open(QIODevice::WriteOnly);
        // The content is plain text holding the customer's name, not a decodable picture. The
        // import test compares these bytes to see that the right file came back.
        f.write("jpeg of " + name.toUtf8());
        f.close();
        auto line = std::make_unique<TAuftragPositionBild>();
        line->ArtikelNr = QStringLiteral("110");
        line->Bezeichnung = QStringLiteral("Bild");
        line->Anzahl = 1;
        line->Directory = pictures + u'/';
        line->Filename = name + QStringLiteral(".jpg");
        a.AddPosition(std::move(line));
        TAuftragExporter().Export(a, TAuftragArchiv::ConfiguredDirectory(), true);
        Services::SetClock(nullptr);
        // the list shows the zip's own date
        QFile zip(TAuftragArchiv::ZipPathOf(TAuftragArchiv::ConfiguredDirectory(), a.ArchivId));
        zip.open(QIODevice::ReadWrite);
        // Qt sets a file time only on an open file, and ReadWrite opens the zip without truncating
        // it. Without this step all the zips would be dated at the moment of the test run and the
        // order of the list could not be foretold.
        zip.setFileTime(when, QFileDevice::FileModificationTime);
        return a.ArchivId;
    }

    void ArchiveThree()
    {
        // Meier has no lab number, so the list shows the archive id in its place; the id is kept
        // for comparing. The three dates differ by a day each, which fixes the sorting: Schulz,
        // Meister, Meier.
        m_meier = Archive(QStringLiteral("Meier"), QString(), QDateTime(QDate(2026, 3, 1), QTime(9, 0)));
        Archive(QStringLiteral("Meister"), QStringLiteral("4711"), QDateTime(QDate(2026, 3, 2), QTime(9, 0)));
        Archive(QStringLiteral("Schulz"), QStringLiteral("4800"), QDateTime(QDate(2026, 3, 3), QTime(9, 0)));
        // junk beside them
        const QString dir = TAuftragArchiv::ConfiguredDirectory();
        // Two kinds of junk: a folder named like an archive but empty, and one whose zip has the
        // matching name but no zip content. Neither may become a row or stop the loading.
        QDir().mkpath(dir + QStringLiteral("20260101000000"));
        QDir().mkpath(dir + QStringLiteral("20260102000000"));
        QFile junk(dir + QStringLiteral("20260102000000/20260102000000.zip"));
        junk.open(QIODevice::WriteOnly);
        junk.write("PK not really");
    }

    // Reads the visible rows only, so the result shows the effect of the filters as well as the
    // sorting.
    static QStringList Column(const TFraAuftragBrowser &b, TFraAuftragBrowser::Column c)
    {
        QStringList out;
        for (int r = 0; r < b.VisibleRowCount(); ++r)
            out << b.CellText(r, c);
        return out;
    }

    QString m_meier;
};

TEST_F(ArchiveDialogs, ReburnListsGoodArchivesBesideJunkAndFilters)
{
    TFrmMain &main = start();
    ArchiveThree();
    TFrmAuftragImportDlg dlg(&main);
    dlg.SetAuftrag(main.Auftrag());
    dlg.LoadArchivList();
    TFraAuftragBrowser &b = *dlg.fraBrowser;
    // Newest first, and five folders give three rows.
    EXPECT_EQ(Column(b, TFraAuftragBrowser::colName), (QStringList{"Schulz", "Meister", "Meier"}));
    EXPECT_EQ(Column(b, TFraAuftragBrowser::colAuftragNr), (QStringList{"4800", "4711", m_meier}));
    EXPECT_EQ(b.CellText(0, TFraAuftragBrowser::colAdresse), "Ring 1, 1010 Wien");
    // The top row is selected without a click; the import test relies on this when it gets Schulz.
    ASSERT_NE(b.GetSelectedEntry(), nullptr);
    EXPECT_EQ(b.GetSelectedEntry()->Auftrag().Kunde().Name, "Schulz");

    QTest::keyClicks(b.edtName, QStringLiteral("mei"));
    EXPECT_EQ(Column(b, TFraAuftragBrowser::colName), (QStringList{"Meister", "Meier"}));
    b.edtName->clear();
    QTest::keyClicks(b.edtAuftragNr, QStringLiteral("2026x"));
    EXPECT_EQ(b.edtAuftragNr->text(), "2026"); // digits only
    // Meier's number is his archive id, which begins with the year 2026; 4711 and 4800 do not
    // match.
    EXPECT_EQ(Column(b, TFraAuftragBrowser::colName), QStringList{"Meier"});
    EXPECT_EQ(b.GetSelectedEntry()->Auftrag().Kunde().Name, "Meier");
}

TEST_F(ArchiveDialogs, NoKeepsTheCurrentOrderYesImportsIt)
{
    TFrmMain &main = start();
    ArchiveThree();
    // Gives the current order something to lose: one position before the question, still one after
    // No, none after Yes.
    auto own = std::make_unique<TAuftragPosition>();
    own->ArtikelNr = QStringLiteral("999");
    main.Auftrag()->AddPosition(std::move(own));

    TFrmAuftragImportDlg dlg(&main);
    dlg.SetAuftrag(main.Auftrag());
    dlg.LoadArchivList();
    m_answerYes = false;
    dlg.Weiter();
    EXPECT_TRUE(m_messages.contains("Wenn Sie fortfahren wird der aktuelle Auftrag gelöscht."));
    EXPECT_EQ(main.Auftrag()->PositionCount(), 1);
    EXPECT_EQ(dlg.result(), QDialog::Rejected);

    m_answerYes = true;
    dlg.Weiter();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(main.Auftrag()->PositionCount(), 0);
    // The dialog empties the current order but does not fill it. The imported one is handed over
    // separately, and the caller owns it from here on.
    std::unique_ptr<TAuftrag> imported = dlg.TakeImported();
    ASSERT_TRUE(imported);
    EXPECT_EQ(imported->Kunde().Name, "Schulz");
    ASSERT_EQ(imported->GetBildCount(), 1);
    QFile picture(imported->GetBildPositionen().front()->GetFileName());
    ASSERT_TRUE(picture.open(QIODevice::ReadOnly));
    EXPECT_EQ(picture.readAll(), "jpeg of Schulz");
    EXPECT_TRUE(dlg.btnWeiter->isEnabled());
    EXPECT_FALSE(dlg.pbProgress->isVisible());
}

TEST_F(ArchiveDialogs, NothingChosenAndAFailingImport)
{
    TFrmMain &main = start();
    ArchiveThree();
    TFrmAuftragImportDlg dlg(&main);
    dlg.SetAuftrag(main.Auftrag());
    dlg.LoadArchivList();
    // No name matches, so the list is empty and nothing is selected.
    QTest::keyClicks(dlg.fraBrowser->edtName, QStringLiteral("Niemand"));
    dlg.Weiter();
    EXPECT_EQ(m_messages.last(), "Bitte wählen Sie einen Auftrag aus.");
    EXPECT_EQ(dlg.result(), QDialog::Rejected);

    dlg.fraBrowser->edtName->clear();
    auto own = std::make_unique<TAuftragPosition>();
    main.Auftrag()->AddPosition(std::move(own));
    // The zip goes after the list was loaded, so the entry can still be chosen and the failure
    // happens inside the import itself. The current order is already emptied by then, as the count
    // below shows.
    QFile::remove(dlg.fraBrowser->GetSelectedEntry()->FileName());
    try {
        dlg.Weiter();
        ADD_FAILURE() << "no error";
    } catch (const std::exception &e) {
        EXPECT_EQ(ExceptionMessage(e), "Es ist ein Fehler beim Import aufgetreten.");
    }
    EXPECT_EQ(main.Auftrag()->PositionCount(), 0);
    EXPECT_NE(dlg.result(), QDialog::Accepted);
    EXPECT_TRUE(dlg.btnWeiter->isEnabled());
    EXPECT_TRUE(logText().contains("Error ImportAuftrag: "));
}

TEST_F(ArchiveDialogs, ReburnShortcutShowsTheImportedOrderOnTheBurnScreen)
{
    TFrmMain &main = start();
    ArchiveThree();
    TMainWindowDialogs dialogs;
    InstallArchivDialogs(dialogs);
    TFrmMain::SetDialogs(dialogs);
    bool seen = false;
    // Queued before the key press because the shortcut opens a modal dialog, and keyClick does not
    // return until that is closed. The timer fires inside the dialog's own event loop. If another
    // widget or none is active, seen stays false and the test fails at its check.
    QTimer::singleShot(0, [&] {
        auto *dlg = qobject_cast<TFrmAuftragImportDlg *>(QApplication::activeModalWidget());
        if (!dlg)
            return;
        seen = dlg->isVisible();
        dlg->fraBrowser->SelectRow(2); // Meier
        QTest::mouseClick(dlg->btnWeiter, Qt::LeftButton);
    });
    QTest::keyClick(&main, Qt::Key_F3, Qt::ControlModifier | Qt::ShiftModifier);
    settle();
    EXPECT_TRUE(seen);
    ASSERT_NE(main.Auftrag(), nullptr);
    EXPECT_EQ(main.Auftrag()->Kunde().Name, "Meier");
    EXPECT_EQ(main.CurrentPage(), static_cast<TFraAuftragTask *>(main.FraAuftragFinishBurnCd));
}

TEST_F(ArchiveDialogs, CleanDialogClosesAsSoonAsTheCleaningEnded)
{
    std::atomic<int> runs = 0;
    TFrmAuftragArchivCleanDlg dlg(nullptr, [&](const std::function<void(int)> &progress) {
        // The first run fails and the second succeeds, so a single work function serves both the
        // failure and the repeat.
        if (++runs == 1)
            throw EAbort(QStringLiteral("Error occured"));
        progress(50);
        progress(100);
    });
    dlg.show();
    // Asking for runs == 1 as well keeps the wait from ending before the work has begun, when
    // Running() may still be false.
    ASSERT_TRUE(waitFor([&] { return !dlg.Running() && runs == 1; }));
    settle();
    EXPECT_TRUE(dlg.btnWiederholen->isVisible());
    EXPECT_TRUE(dlg.btnSchliessen->isVisible());
    EXPECT_TRUE(dlg.isVisible()); // a failure keeps it open

    QTest::mouseClick(dlg.btnWiederholen, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !dlg.isVisible(); }));
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(dlg.pbProgress->value(), 100);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
}

// At start the first screen comes first and stays usable while the archive is
// cleaned behind it; the dialog appears only for a failure, over that screen.
TEST_F(ArchiveDialogs, StartCleansBehindThePaintedFirstScreen)
{
    start();
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "failing cleaning" : "cleaning");
        // The flags are atomic because the work runs beside the test's thread: it spins on release
        // until the test sets it, and sets cleaned only when it got past the throw.
        std::atomic<bool> release = false;
        std::atomic<bool> cleaned = false;
        // Starts null, which shows below that the hook has not been called yet, and turns null by
        // itself should the dialog be destroyed.
        QPointer<TFrmAuftragArchivCleanDlg> cleaning;
        TMainWindowDialogs dialogs;
        dialogs.archiveClean = [&](TFrmMain &main) -> QDialog * {
            cleaning = new TFrmAuftragArchivCleanDlg(&main, [&](const std::function<void(int)> &progress) {
                while (!release)
                    QThread::msleep(1);
                progress(100);
                if (fails)
                    throw EAbort(QStringLiteral("Error occured"));
                cleaned = true;
            });
            cleaning->StartInBackground();
            return cleaning;
        };
        TFrmMain::SetDialogs(dialogs);
        // A second window, because the one from start() was opened without a cleaning hook. The
        // hook has to be installed before this window is shown.
        TFrmMain second;
        second.FormCreate();
        EXPECT_EQ(cleaning, nullptr); // nothing before the window is on screen
        second.resize(1024, 768);
        second.show();
        ASSERT_TRUE(waitFor([&] { return second.CurrentPage() != nullptr && cleaning; }));
        settle();
        // The work is still held by release, so this moment cannot be missed: the page is up, the
        // cleaning is under way and no dialog covers the screen.
        EXPECT_TRUE(cleaning->Running());
        EXPECT_FALSE(cleaning->isVisible());
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

        release = true;
        ASSERT_TRUE(waitFor([&] { return !cleaning->Running(); }));
        settle();
        EXPECT_EQ(cleaned.load(), !fails);
        EXPECT_EQ(cleaning->isVisible(), fails);
        EXPECT_EQ(cleaning->btnSchliessen->isVisible(), fails);
        EXPECT_TRUE(second.CurrentPage()->isVisible());
        if (fails) {
            EXPECT_EQ(QApplication::activeModalWidget(), cleaning.data());
            QTest::mouseClick(cleaning->btnSchliessen, Qt::LeftButton);
            EXPECT_FALSE(cleaning->isVisible());
        }
    }
}

TEST_F(ArchiveDialogs, CleanDialogCleansTheStationsArchive)
{
    start();
    const QString old = Archive(QStringLiteral("Alt"), QString(), QDateTime(QDate(2020, 1, 1), QTime(9, 0)));
    const QString dir = TAuftragArchiv::ConfiguredDirectory();
    // Makes sure the archive was there, or the last check would pass without any cleaning.
    ASSERT_TRUE(QFileInfo(dir + old).isDir());
    // Built without a work function, so the dialog does its own cleaning. It closes by itself only
    // after success, so the wait below also fails when the cleaning does.
    TFrmAuftragArchivCleanDlg dlg;
    dlg.show();
    ASSERT_TRUE(waitFor([&] { return !dlg.isVisible(); }));
    EXPECT_FALSE(QFileInfo(dir + old).exists());
}

}  // namespace tst_archivedialogs
