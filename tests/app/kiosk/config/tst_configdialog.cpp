// The configuration dialog through its widgets: Cancel after edits on every
// page changes neither file, loading and OK follow the table, the password and
// the direct-print code are stored as hashes, every check of OK in its order,
// and a failed OK that changes nothing.

#include "configfixture.h"

#include "system/uplatform.h"

#include "app/kiosk/gui/config/uartikelstaffelpreisgridadapter.h"
#include "app/kiosk/gui/config/udrivegridadapter.h"
#include "app/kiosk/gui/config/ufraconfigartikel.h"
#include "app/kiosk/gui/config/ufraconfigdebug.h"
#include "app/kiosk/gui/config/ufraconfigdirectories.h"
#include "app/kiosk/gui/config/ufraconfigdirektdruck.h"
#include "app/kiosk/gui/config/ufraconfiginternet.h"
#include "burner/engine/umcdburner.h"
#include "business/records/uauftragqueue.h"
#include "business/catalogue/uartikelkatalog.h"
#include "business/catalogue/uartikelrepository.h"
#include "business/settings/uhaendler.h"
#include "business/settings/upasswordhash.h"
#include "business/settings/ukioskversionsettings.h"
#include "business/settings/usettings.h"
#include "gui/pricing/uartikelgridadapter.h"
#include "app/kiosk/gui/config/uconfiglook.h"

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QTimer>
#include "system/ulogfile.h"
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>

namespace tst_configdialog {

using namespace pelvaro;
using namespace pelvaro::test;

namespace {

// Builds a new settings object from what is stored, apart from the one user() hands out. A test
// that checks both can tell a value that was only taken over in memory from one that was also
// written.
std::unique_ptr<TKioskUserSettings> StoredUserSettings()
{
    return CreateSettings<TKioskUserSettings>();
}

// Adds nothing to ConfigDialogTest. GoogleTest makes a new instance for each test, so the recorded
// boxes and errors and the chosen answers do not carry over from one test to the next; within a
// test with a loop they do, unless reset.
class ConfigDialog : public ConfigDialogTest
{
};

// Takes the bytes of both archives once the dialog is open, edits through the widgets, presses
// Cancel and compares. Memory is checked as well, since an edit could reach the live settings or
// the catalogue without touching a file.
TEST_F(ConfigDialog, CancelAfterEditsOnEveryPageLeavesBothFilesByteIdentical)
{
    const QString userZip = home(QStringLiteral("user.zip"));
    // Set before open(), which saves the user settings: 42 is then both in user.zip and in memory,
    // and the 4711 typed later must reach neither.
    user().Haendler().Id = 42;
    TFrmConfig &dlg = open();
    TArtikelRepository::Instance().Save(); // the master in the home directory
    const QString artikelZip = TArtikelRepository::Instance().ArchivePath();
    const QByteArray userBefore = bytes(userZip);
    const QByteArray artikelBefore = bytes(artikelZip);
    // bytes() returns an empty array for a file it cannot open, so without these two checks a
    // missing file would compare equal to itself at the end and prove nothing.
    ASSERT_FALSE(userBefore.isEmpty());
    ASSERT_FALSE(artikelBefore.isEmpty());

    // Händler
    type(dlg.edtHaendlerNr, QStringLiteral("4711"));
    type(dlg.edtFiliale, QStringLiteral("Neue Filiale"));
    type(dlg.edtPasswort, QStringLiteral("geheim"));
    type(dlg.edtWiederholung, QStringLiteral("geheim"));
    // Artikel: a price, an import, a tier price, an online update that fails
    TFraConfigArtikel *artikel = dlg.FraConfigArtikel;
    ASSERT_FALSE(artikel->Rows().empty());
    auto *model = artikel->grdArtikel->model();
    // Goes through the grid's model, the way an editor in the cell would, with the decimal comma
    // the dealer types.
    model->setData(model->index(0, TArtikelGridAdapter::ColPreis), QStringLiteral("99,90"));
    TConfigServices services;
    // Stands in for reading an article file: the path is ignored, so any.xml need not exist. It
    // delivers one article, 77777, with a tier price of 0.5 from 10 pieces, and one group.
    // TearDown resets the services, so the replacement ends with this test.
    services.importArtikel = [](const QString &, TArtikelList &list, std::vector<TArtikelGruppe> &groups) {
        auto a = std::make_unique<TArtikel>();
        a->Number = QStringLiteral("77777");
        a->Name = QStringLiteral("Importiert");
        TArtikelStaffelPreis tier;
        tier.Minimum = 10;
        tier.Price = 0.5;
        a->AddStaffelPreis(tier);
        // The list takes ownership and a is null afterwards, which is why the imported article is
        // looked up again by its number among the rows.
        list.Add(std::move(a));
        TArtikelGruppe g;
        g.Id = QStringLiteral("G9");
        groups.push_back(g);
    };
    TConfigServices::Set(services);
    artikel->ImportFile(QStringLiteral("any.xml"));
    TArtikel *imported = nullptr;
    for (TArtikel *a : artikel->Rows())
        if (a->Number == QLatin1String("77777"))
            imported = a;
    ASSERT_NE(imported, nullptr);
    // Works directly on the imported article; its single tier is row 0, whose price goes from 0.5
    // to 0.25.
    TArtikelStaffelPreisGridAdapter tiers(imported);
    tiers.SetValue(0, TArtikelStaffelPreisGridAdapter::ColPreis, QStringLiteral("0,25"));
    artikel->btnOnlineUpdate->click(); // no lab answers: reported, lists kept
    settle();
    // System
    dlg.AddDrive(QStringLiteral("f"));
    // click() toggles, so the box ends up different from what was loaded whatever that was;
    // setChecked() could leave it unchanged and the edit would test nothing.
    dlg.chkTarrmek->click();
    dlg.chkUploadQueue->click();
    type(dlg.edtUploadLimit, QString());
    type(dlg.edtArchivVerzeichnis, m_dir->file(QStringLiteral("anderes-archiv")));
    dlg.chkTouchscreen->click();
    // Druck
    type(dlg.edtExemplare, QStringLiteral("3"));
    dlg.chkBarcodeGesamt->click();
    type(dlg.FraConfigDirektDruck->edtCode, QStringLiteral("1234"));
    dlg.FraConfigDirektDruck->actNeu->trigger();
    // Übertragung
    dlg.rbInternet->click();
    dlg.FraConfigInternet->rbHttpProxy->click();
    type(dlg.FraConfigInternet->edtHttpServer, QStringLiteral("proxy.example"));
    dlg.chkOnlineUpdate->click();
    // Verzeichnis
    dlg.pcConfig->setCurrentWidget(dlg.tsVerzeichnis);
    dlg.FraConfigDirectories->cbxTyp->setCurrentIndex(2);
    // Fehlerbehebung
    dlg.FraConfigDebug->chkDebugLog->click();

    dlg.btnCancel->click();
    settle();
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
    // Compared inside EXPECT_TRUE, so a mismatch prints the short message instead of the bytes of
    // two archives.
    EXPECT_TRUE(bytes(userZip) == userBefore) << "user.zip changed";
    EXPECT_TRUE(bytes(artikelZip) == artikelBefore) << "artikelstamm.zip changed";
    EXPECT_EQ(user().Haendler().Id, 42);
    EXPECT_FALSE(user().HasPassword());
    // The import went into the dialog's own rows; the catalogue the station works with must not
    // know the number.
    EXPECT_TRUE(TArtikelRepository::Instance().GetKatalog()->FindArtikel(QStringLiteral("77777")).IsEmpty());
}

// Loading and OK: what the fields show for stored values and what OK stores.
TEST_F(ConfigDialog, LoadingAndOkFollowTheTable)
{
    // One round runs stored, open, check, edit, OK, saved, in that order. An empty function skips
    // its step, and a case without saved is never confirmed with OK. The rounds share one station,
    // so what a case puts into memory is still there for the following ones unless they overwrite
    // it.
    struct Case
    {
        const char *what;
        std::function<void(TKioskUserSettings &)> stored;
        std::function<void(TFrmConfig &)> check;  // after loading
        std::function<void(TFrmConfig &)> edit;
        std::function<void(const TKioskUserSettings &)> saved; // read back from the file
    };
    const QString archiv = m_dir->file(QStringLiteral("archiv-neu"));
    // The folder has to exist beforehand, so that OK has no missing folder to ask about.
    QDir().mkpath(archiv);
    // Dealer 7 is shown with leading zeros as 0007, and in the other direction a typed 0815 is
    // stored as the plain number 815. An emptied number field such as the upload limit is stored
    // as 0.
    const Case cases[] = {
        {"dealer 7 shows 0007", [](TKioskUserSettings &u) { u.Haendler().Id = 7; },
         [](TFrmConfig &d) { EXPECT_EQ(d.edtHaendlerNr->text(), QStringLiteral("0007")); }, nullptr,
         [](const TKioskUserSettings &u) { EXPECT_EQ(u.Haendler().Id, 7); }},
        {"dealer typed", [](TKioskUserSettings &u) { u.Haendler().Id = 7; }, nullptr,
         [](TFrmConfig &d) { type(d.edtHaendlerNr, QStringLiteral("0815")); },
         [](const TKioskUserSettings &u) { EXPECT_EQ(u.Haendler().Id, 815); }},
        {"empty limit is 0", [](TKioskUserSettings &u) { u.UploadLimit = 500; },
         [](TFrmConfig &d) { EXPECT_EQ(d.edtUploadLimit->text(), QStringLiteral("500")); },
         [](TFrmConfig &d) { type(d.edtUploadLimit, QString()); },
         [](const TKioskUserSettings &u) { EXPECT_EQ(u.UploadLimit, 0); }},
        {"trailing slash of the archive cut", nullptr, nullptr,
         [&](TFrmConfig &d) { type(d.edtArchivVerzeichnis, archiv + QStringLiteral("/")); },
         [&](const TKioskUserSettings &u) { EXPECT_EQ(u.Archiv.Directory, archiv); }},
        {"empty archive shows the program folder's", [](TKioskUserSettings &u) { u.Archiv.Directory.clear(); },
         [this](TFrmConfig &d) { EXPECT_EQ(d.edtArchivVerzeichnis->text(), programDir() + QStringLiteral("/archiv")); },
         nullptr, nullptr},
        {"drive added with a type", nullptr, nullptr,
         [](TFrmConfig &d) {
             // The letter is given in lower case and without a colon; the entry must then be found
             // as G:.
             d.AddDrive(QStringLiteral("g"));
             const auto &list = d.DriveList();
             const auto it = std::find_if(list.begin(), list.end(), [](const TDriveConfig &c) { return c.Name == QLatin1String("G:"); });
             // An ASSERT that fails in here leaves just this lambda, not the test: the loop still
             // presses OK and runs saved.
             ASSERT_NE(it, list.end());
             QStringList captions;
             TKioskApplicationSettings::Instance().GetSystemSettings().GetDriveTypeCaptions(captions);
             ASSERT_FALSE(captions.isEmpty());
             // The grid row is the position in DriveList(), and column 1 takes the caption as
             // shown to the user. The caption comes from the system settings, so the case does not
             // depend on particular drive types.
             d.DriveAdapter()->SetValue(int(it - list.begin()), 1, captions.last());
         },
         [](const TKioskUserSettings &u) {
             const auto it = std::find_if(u.Drives.begin(), u.Drives.end(), [](const TDriveConfig &c) { return c.Name == QLatin1String("G:"); });
             ASSERT_NE(it, u.Drives.end());
             // The caption chosen in the grid must have been turned into a drive type; a drive
             // saved with an empty type would mean the choice was lost.
             EXPECT_FALSE(it->DriveType.Type.isEmpty());
         }},
        {"transfer and internet", nullptr, nullptr,
         [](TFrmConfig &d) {
             // Needed for OK to pass: Internet as transfer is refused when no upload is allowed,
             // as row 6 of ValidationRows shows. setChecked() turns it on whatever state was
             // loaded.
             d.chkUploadAktiv->setChecked(true);
             d.rbInternet->click();
             d.FraConfigInternet->rbFtpProxy->click();
             type(d.FraConfigInternet->edtFtpPort, QString());
             d.FraConfigInternet->cbxFtpProxyType->setCurrentIndex(6);
         },
         [](const TKioskUserSettings &u) {
             EXPECT_EQ(u.Transportmedia, TUserSettings::tmInternet);
             EXPECT_TRUE(u.Internet().FtpProxyActive);
             EXPECT_EQ(u.Internet().FtpProxy.Port, 0);
             // The entry at index 6 is stored as type 8, so the stored number is not the position
             // in the box. Reordering the box must not change what is written.
             EXPECT_EQ(u.Internet().FtpProxy.Type, 8);
         }},
        {"printer rows normalised and in format order", nullptr, nullptr,
         [](TFrmConfig &d) {
             TFraConfigDirektDruck *f = d.FraConfigDirektDruck;
             // Drops the rows that were loaded, so the count of two checked after OK covers just
             // the rows added here.
             f->grdDirektDruckDrucker->setRowCount(0);
             f->AppendPrinterRow(QString(), QStringLiteral("B"));
             // Written into the cell directly, so the raw spelling with a capital X and the larger
             // side first is what OK has to deal with.
             f->grdDirektDruckDrucker->item(0, 0)->setText(QStringLiteral("15X10"));
             f->AppendPrinterRow(QString(), QStringLiteral("A"));
             f->grdDirektDruckDrucker->item(1, 0)->setText(QStringLiteral("13x9"));
         },
         [](const TKioskUserSettings &u) {
             ASSERT_EQ(u.DirektDruck.Printers.size(), 2u);
             // 15X10 becomes 10x15 and 13x9 becomes 9x13, the smaller side first. 10x15 stands
             // before 9x13, as the texts sort; by width the 9 would come first.
             EXPECT_EQ(u.DirektDruck.Printers[0].Format, QStringLiteral("10x15"));
             EXPECT_EQ(u.DirektDruck.Printers[1].Format, QStringLiteral("9x13"));
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.stored)
            c.stored(user());
        // With the archive off, OK does not stop at an empty or missing archive folder, which
        // matters after the case that clears the directory in memory.
        user().Archiv.Active = false;
        // open() saves the settings prepared above and replaces m_dlg, which destroys the dialog
        // of the previous round. The reference must therefore be taken anew each time.
        TFrmConfig &dlg = open();
        if (c.check)
            c.check(dlg);
        if (c.edit)
            c.edit(dlg);
        if (!c.saved)
            continue;
        // pressOk() clears m_errors but not m_messages, so on a failure the printed boxes can
        // include those of earlier rounds.
        ASSERT_TRUE(pressOk()) << m_errors.join('|').toStdString() << m_messages.join('|').toStdString();
        const auto stored = StoredUserSettings();
        c.saved(*stored);
        c.saved(user()); // taken over in memory too
    }
}

TEST_F(ConfigDialog, UnsetDealerShowsEmptyAndOkIsRefused)
{
    // A dealer number of -1 means none is set. The field must stay empty instead of showing the
    // -1, and OK then meets the same check as for a number the user deleted.
    user().Haendler().Id = -1;
    TFrmConfig &dlg = open();
    EXPECT_TRUE(dlg.edtHaendlerNr->text().isEmpty());
    EXPECT_FALSE(pressOk());
    // Comparing the whole list also proves that OK stopped at this check and reported nothing
    // further.
    EXPECT_EQ(m_errors, QStringList{QStringLiteral("Es wurde keine KundenNr eingegeben")});
    EXPECT_EQ(user().Haendler().Id, -1);
}

// Password and direct-print code are hashes: the fields start empty; untouched
// the hash stays, typed text becomes a new hash, an edited empty field clears it.
TEST_F(ConfigDialog, PasswordAndCodeAreKeptTypedOrCleared)
{
    // For both fields nullptr and the empty text differ: nullptr leaves the field alone and keeps
    // the hash, while "" edits the field and leaves it empty, which clears the hash. A null
    // verifies entry skips the check, since a cleared value has nothing to verify against.
    struct Case
    {
        const char *what;
        const char *password; // nullptr: untouched
        const char *code;
        bool passwordSet;
        const char *passwordVerifies;
        bool codeSet;
        const char *codeVerifies;
    };
    const Case cases[] = {
        {"untouched", nullptr, nullptr, true, "alt", true, "9999"},
        {"typed", "neu", "1234", true, "neu", true, "1234"},
        {"cleared", "", "", false, nullptr, false, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Both secrets are set again in every round, because the round before may have replaced or
        // cleared them. This has to come before open(), which writes them to the file.
        user().SetPassword(QStringLiteral("alt"));
        user().DirektDruck.SetCode(QStringLiteral("9999"));
        const QString oldHash = user().Password;
        TFrmConfig &dlg = open();
        EXPECT_TRUE(dlg.edtPasswort->text().isEmpty());
        // As the field starts empty even though a password is set, the placeholder is what it has
        // to show in place of the password.
        EXPECT_FALSE(dlg.edtPasswort->placeholderText().isEmpty());
        EXPECT_TRUE(dlg.FraConfigDirektDruck->edtCode->text().isEmpty());
        // The repetition field appears once the password is edited, and it stays when the edit
        // ends with an empty field, as the cleared round checks below.
        EXPECT_FALSE(dlg.edtWiederholung->isVisible());
        if (c.password) {
            dlg.edtPasswort->setFocus();
            // Puts one character in first. On an empty field type() with an empty text merely
            // presses Backspace, which changes nothing, so the cleared round would look the same
            // as the untouched one.
            QTest::keyClick(dlg.edtPasswort, Qt::Key_A);
            type(dlg.edtPasswort, QString::fromUtf8(c.password));
            EXPECT_TRUE(dlg.edtWiederholung->isVisible());
            type(dlg.edtWiederholung, QString::fromUtf8(c.password));
        }
        if (c.code) {
            QLineEdit *code = dlg.FraConfigDirektDruck->edtCode;
            code->setFocus();
            // The same first key as for the password: without it, clearing the code would not
            // count as an edit.
            QTest::keyClick(code, Qt::Key_1);
            type(code, QString::fromUtf8(c.code));
        }
        ASSERT_TRUE(pressOk()) << m_errors.join('|').toStdString();
        const auto stored = StoredUserSettings();
        EXPECT_EQ(stored->HasPassword(), c.passwordSet);
        if (c.passwordVerifies) {
            EXPECT_TRUE(stored->CheckPassword(QString::fromUtf8(c.passwordVerifies)));
        }
        if (!c.password) {
            // Verifying "alt" would also succeed if the password had been hashed anew; comparing
            // with oldHash proves that the stored value itself was left alone.
            EXPECT_EQ(stored->Password, oldHash);
        }
        EXPECT_EQ(!stored->DirektDruck.Code.isEmpty(), c.codeSet);
        if (c.codeVerifies) {
            EXPECT_TRUE(stored->DirektDruck.CheckCode(QString::fromUtf8(c.codeVerifies)));
        }
        // Has weight in the typed round, where "neu" was entered: the plain text must not appear
        // in the stored value.
        EXPECT_FALSE(stored->Password.contains(QLatin1String("neu")));
        // Memory and file must hold the same hash after OK, so the station accepts the password
        // now just as it will after a restart.
        EXPECT_EQ(user().Password, stored->Password);
    }
}

// The checks of OK in their order: message, kind (error dialog or warning box)
// and the control that gets the focus. Nothing is written when one fails.
TEST_F(ConfigDialog, ValidationRows)
{
    // Decides where the message is looked for: an Error arrives through the error dialog in
    // m_errors, a Warning through the message box handler in m_boxes.
    enum Kind { Error, Warning };
    // number is printed on a failure and also picks the recorder's abilities for row 14. Number 9
    // has a test of its own, ArchiveFolderStaysWhileTheQueueHoldsOrders, because it needs an order
    // in the queue.
    struct Row
    {
        int number;
        std::function<void(TFrmConfig &)> make;
        Kind kind;
        QString message;
        const char *focus; // object name, or nullptr
    };
    // The parent folder is missing too, so nothing of this path exists unless OK creates it.
    const QString missing = m_dir->file(QStringLiteral("fehlt/archiv"));
    TMCDBurner burner;
    burner.InitializeASPI(true, QString());
    // Each make breaks one thing in a dialog that is otherwise acceptable, so the message tells
    // which check stopped OK. Rows 8 and 12 get a question instead of a plain warning and also
    // switch the recorded answer to Cancel. The texts are compared letter for letter and have to
    // change together with those of the dialog.
    const std::vector<Row> rows = {
        {1, [](TFrmConfig &d) { type(d.edtHaendlerNr, QString()); }, Error,
         QStringLiteral("Es wurde keine KundenNr eingegeben"), "edtHaendlerNr"},
        {2, [](TFrmConfig &d) { type(d.edtFiliale, QString()); }, Error,
         QStringLiteral("Es wurde kein Filialname eingegeben"), "edtFiliale"},
        {3, [](TFrmConfig &d) { type(d.edtExemplare, QString()); }, Error,
         QStringLiteral("Die Anzahl der Auftragsbestätigung-Exemplare wurde nicht eingegeben."), "edtExemplare"},
        {4, [](TFrmConfig &d) { type(d.edtArchivTage, QString()); }, Error,
         QStringLiteral("Die Anzahl der Archivtage wurde nicht eingegeben (0=unendlich)."), "edtArchivTage"},
        {5, [](TFrmConfig &d) { d.chkUploadQueue->setChecked(true); d.chkArchivAktiv->setChecked(false); }, Warning,
         QStringLiteral("Für den Upload per Queue muss das Archiv aktiviert sein."), "chkArchivAktiv"},
        {6, [](TFrmConfig &d) { d.rbInternet->click(); d.chkUploadAktiv->setChecked(false); d.chkUploadQueue->setChecked(false); }, Warning,
         QStringLiteral("Die Übertragungsart Internet ist nur möglich, wenn ein Update erlaubt ist (siehe Reiter System)."), "rbInternet"},
        {7, [](TFrmConfig &d) { d.chkArchivAktiv->setChecked(true); type(d.edtArchivVerzeichnis, QString()); }, Warning,
         QStringLiteral("Es wurde kein Archivverzeichnis ausgewhählt."), "edtArchivVerzeichnis"},
        {8, [&](TFrmConfig &d) { m_answerOk = false; d.chkArchivAktiv->setChecked(true); type(d.edtArchivVerzeichnis, missing); }, Warning,
         QStringLiteral("Das Archiv-Verzeichnis %1 ist nicht vorhanden. Soll es erstellt werden?").arg(missing), "edtArchivVerzeichnis"},
        {10, [](TFrmConfig &d) { d.chkDirektDruck->setChecked(false); d.chkTarrmek->setChecked(false); d.chkTarrowin->setChecked(false); }, Warning,
         QStringLiteral("Es wurde keine Produktlinie ausgewählt."), nullptr},
        {11, [](TFrmConfig &d) { type(d.FraConfigDirektDruck->edtIntervall, QString()); }, Warning,
         QStringLiteral("Es wurde kein Wiederholungsintervall eingegeben"), "edtIntervall"},
        {12, [&](TFrmConfig &d) { m_answerIgnore = false; d.FraConfigDirectories->cbxTyp->setCurrentIndex(0); }, Warning,
         QStringLiteral("Die Verzeichnisänderung wird beim Speichern nicht durchgeführt.\r\nBitte verwenden Sie dazu die "
                        "\"Verschieben\" oder \"Wechseln\" Schaltfläche."), nullptr},
        {13, [](TFrmConfig &d) { QTest::keyClicks(d.edtPasswort, QStringLiteral("eins")); type(d.edtWiederholung, QStringLiteral("zwei")); }, Error,
         QStringLiteral("Das eingegebene Passwort stimmt nicht überein. Bitte überprüfen Sie Ihre Eingabe."), "edtPasswort"},
        {14, [](TFrmConfig &d) { d.rbBrenner->setChecked(true); }, Error, QStringLiteral("Kein kompatibler Brenner ausgeählt"), "cbxDevice"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.number);
        // Rows 8 and 12 turn these answers off, so they are put back before every row, and before
        // make runs, which may turn them off again.
        m_answerOk = true;
        m_answerIgnore = true;
        // The settings live on from row to row, so all that the checks look at is put back to
        // acceptable values: a number and a name for the dealer, archive and queue off, disc as
        // transfer and one product line. open() then loads these into the fields.
        user().Haendler().Id = 12;
        user().Haendler().Name = QStringLiteral("Filiale");
        user().Archiv.Active = false;
        user().UploadQueue = false;
        user().Transportmedia = TUserSettings::tmDisc;
        user().TarrmekActive = true;
        user().Recorder.Name.clear();
        TFrmConfig &dlg = open(&burner);
        // Without a recorder here the device layer's scan finds none: the
        // simulated device is put in place after the dialog opened.
        burner.DeviceList = {QStringLiteral("SIM RECORDER 1.0")};
        burner.DeviceId = burner.DeviceList.first();
        // The entry is added if the box lacks it, since setCurrentIndex() with the -1 of a failed
        // findText() would select nothing and other rows could fail on the recorder.
        if (dlg.cbxDevice->findText(burner.DeviceId) < 0)
            dlg.cbxDevice->addItem(burner.DeviceId);
        dlg.cbxDevice->setCurrentIndex(dlg.cbxDevice->findText(burner.DeviceId));
        // The abilities are a bit mask. Row 14 gets none, so the selected device cannot write and
        // counts as incompatible; the other rows get the CD-R bit.
        burner.DeviceCapabilities = row.number == 14 ? 0u : (1u << dcWriteCDR);
        // Read after open(), because open() itself writes user.zip; bytes taken earlier could
        // differ without OK having done anything.
        const QByteArray before = bytes(home(QStringLiteral("user.zip")));
        row.make(dlg);
        EXPECT_FALSE(pressOk());
        if (row.kind == Error) {
            // Exactly one error is allowed, so a second check that also reported would fail the
            // row.
            EXPECT_EQ(m_errors, QStringList{row.message});
        } else {
            EXPECT_TRUE(m_errors.isEmpty()) << m_errors.join('|').toStdString();
            ASSERT_FALSE(m_boxes.empty());
            // Looks at the last box, the one OK stopped at; boxes shown before it are not an
            // error.
            EXPECT_EQ(m_boxes.back().text, row.message);
        }
        // Rows 10 and 12 name no control, so the focus is left unchecked there.
        if (row.focus) {
            QWidget *focus = QApplication::focusWidget();
            EXPECT_TRUE(focus && focus->objectName() == QLatin1String(row.focus))
                << (focus ? focus->objectName().toStdString() : std::string("none"));
        }
        // A refused OK leaves the dialog open, so the user can correct the entry with the other
        // edits still in place.
        EXPECT_TRUE(dlg.isVisible());
        EXPECT_TRUE(bytes(home(QStringLiteral("user.zip"))) == before);
    }
    // Row 8 answered the question with Cancel, so the folder must not have been made.
    EXPECT_FALSE(QFileInfo::exists(missing));
}

// The counterpart of row 8 in ValidationRows: the same question, answered with OK.
TEST_F(ConfigDialog, MissingArchiveFolderIsCreatedOnlyAfterOk)
{
    // Two levels are missing, neu and archiv below it, so creating just the last one would not be
    // enough.
    const QString missing = m_dir->file(QStringLiteral("neu/archiv"));
    user().Haendler().Id = 12;
    TFrmConfig &dlg = open();
    dlg.chkArchivAktiv->setChecked(true);
    type(dlg.edtArchivVerzeichnis, missing);
    m_answerOk = true;
    ASSERT_TRUE(pressOk()) << m_errors.join('|').toStdString();
    EXPECT_TRUE(QFileInfo(missing).isDir());
    EXPECT_EQ(StoredUserSettings()->Archiv.Directory, missing);
}

// An archive folder named with a placeholder is asked for, checked and made
// where the placeholder points; the setting keeps its text, and no folder named
// after the placeholder appears in the current directory.
TEST_F(ConfigDialog, ArchiveFolderWithPlaceholderIsMadeWhereItPoints)
{
    user().Haendler().Id = 12;
    const QString text = QStringLiteral("%homedir%/archiv-neu");
    const QString folder = Platform::HomeDir() + QStringLiteral("/archiv-neu");
    // If the folder were there already, OK would ask nothing and the count of one box below would
    // fail for the wrong reason.
    ASSERT_FALSE(QFileInfo::exists(folder));
    TFrmConfig &dlg = open();
    dlg.chkArchivAktiv->setChecked(true);
    type(dlg.edtArchivVerzeichnis, text);
    m_answerOk = true;
    ASSERT_TRUE(pressOk()) << m_errors.join('|').toStdString();
    // One question and no second one, for example about the unresolved text.
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes.front().text,
              QStringLiteral("Das Archiv-Verzeichnis %1 ist nicht vorhanden. Soll es erstellt werden?").arg(folder));
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_FALSE(QFileInfo::exists(QDir::current().filePath(QStringLiteral("%homedir%"))));
    EXPECT_EQ(StoredUserSettings()->Archiv.Directory, text);

    // Now that it exists, OK asks nothing.
    open();
    // The second open() destroyed the first dialog, so dlg no longer refers to a living object and
    // m_dlg is used from here on.
    EXPECT_EQ(m_dlg->edtArchivVerzeichnis->text(), text);
    ASSERT_TRUE(pressOk()) << m_errors.join('|').toStdString();
    // The text after << is evaluated when the check fails, that is when a box exists, so front()
    // is not called on an empty vector.
    EXPECT_TRUE(m_boxes.empty()) << m_boxes.front().text.toStdString();
}

// A failed OK: the article master cannot be written; the settings file keeps
// its bytes, the station keeps its values, and Cancel still cancels.
TEST_F(ConfigDialog, FailedOkChangesNothing)
{
    user().Haendler().Id = 12;
    TFrmConfig &dlg = open();
    // Taken after open() has saved the settings, so a later difference can come from OK alone.
    const QByteArray before = bytes(home(QStringLiteral("user.zip")));
    TConfigServices services;
    // Replaces the writing of the article master by an exception, as a full disk would cause. OK
    // must report it and leave the user settings alone.
    services.writeArtikelKatalog = [](const TArtikelKatalog &) { throw Exception(QStringLiteral("Datenträger voll")); };
    TConfigServices::Set(services);
    type(dlg.edtHaendlerNr, QStringLiteral("999"));
    dlg.AddDrive(QStringLiteral("H"));
    EXPECT_FALSE(pressOk());
    ASSERT_EQ(m_errors.size(), 1);
    EXPECT_TRUE(bytes(home(QStringLiteral("user.zip"))) == before);
    EXPECT_EQ(user().Haendler().Id, 12);
    // The drive was added in the dialog's list; after the failure it must not have reached the
    // station's settings in memory.
    EXPECT_FALSE(user().HasDriveConfig(QChar(u'H')));
    dlg.btnCancel->click();
    EXPECT_TRUE(bytes(home(QStringLiteral("user.zip"))) == before);
}

TEST_F(ConfigDialog, TabsFollowTheEdition)
{
    TKioskVersionSettings &version = TKioskApplicationSettings::Instance().GetVersionSettings();
    // Switched off before open(), so that the dialog is built for this edition.
    version.Configuration.Dealer = false;
    version.Configuration.Communication = false;
    version.AuftragExport.Directory = false;
    TFrmConfig &dlg = open();
    EXPECT_FALSE(dlg.pcConfig->isTabVisible(dlg.pcConfig->indexOf(dlg.tsHaendler)));
    EXPECT_FALSE(dlg.pcConfig->isTabVisible(dlg.pcConfig->indexOf(dlg.tsUebertragung)));
    // With the dealer page hidden the dialog must not start on it; the article page is shown
    // instead.
    EXPECT_EQ(dlg.pcConfig->currentWidget(), dlg.tsArtikel);
    // Asks about the button relative to its page. isVisible() would be false anyway because the
    // whole transfer page is hidden, and so would not show that the button itself was taken out.
    EXPECT_FALSE(dlg.rbVerzeichnis->isVisibleTo(dlg.tsUebertragung));
}

TEST_F(ConfigDialog, DirectPrintFormats)
{
    struct Case
    {
        const char *text;
        const char *normal; // nullptr: refused
    };
    // A format is two numbers joined by an x in either case, and the smaller one comes first:
    // 15X10 gives 10x15, while 10x15 stays as it is. Refused are three parts, a single number, a
    // side that is no number and a missing side.
    const Case cases[] = {{"15X10", "10x15"}, {"10x15", "10x15"}, {"10x15x20", nullptr}, {"10", nullptr},
                          {"ax15", nullptr}, {"10x", nullptr}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        if (c.normal) {
            EXPECT_EQ(TFraConfigDirektDruck::NormaliseFormat(QString::fromUtf8(c.text)), QString::fromUtf8(c.normal));
        } else {
            // The refusal is an exception and not an empty text, so a caller cannot store a bad
            // format by overlooking the result.
            EXPECT_THROW(TFraConfigDirektDruck::NormaliseFormat(QString::fromUtf8(c.text)), Exception);
        }
    }
}

TEST_F(ConfigDialog, MemoryTexts)
{
    // 1536 MB are one and a half GB; the fraction is cut off and not rounded up to 2.
    EXPECT_EQ(TFraConfigDirectories::MemoryText(1536ll * 1024 * 1024), QStringLiteral("1 GB"));
    // Exactly 1024 MB is still shown in MB: the step to GB comes above this value, not at it.
    EXPECT_EQ(TFraConfigDirectories::MemoryText(1024ll * 1024 * 1024), QStringLiteral("1024 MB"));
    // A negative amount is shown as zero.
    EXPECT_EQ(TFraConfigDirectories::MemoryText(-1), QStringLiteral("0 MB"));
}

} // namespace

namespace {

TEST_F(ConfigDialog, SupportAndUpdateCenterOpenTheirDialogs)
{
    TFrmConfig &dlg = open();
    bool supportSeen = false;
    // Set before the click, because the click runs the opened dialog's event loop and returns when
    // that dialog closes. The timer fires inside that loop, finds the visible dialog by its class
    // name with the namespace, and rejects it; otherwise the test would hang in the click.
    QTimer::singleShot(0, [&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<QDialog *>(w); d && d->isVisible() && d->inherits("pelvaro::TFrmSupportKioskDlg")) {
                supportSeen = true;
                d->reject();
            }
    });
    dlg.FraConfigDebug->btnSupportanfrage->click();
    EXPECT_TRUE(supportSeen);
    bool pluginSeen = false;
    // The first timer fired once and is spent, so the second dialog needs its own.
    QTimer::singleShot(0, [&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<QDialog *>(w); d && d->isVisible() && d->inherits("pelvaro::TFrmPluginDlg")) {
                pluginSeen = true;
                d->reject();
            }
    });
    dlg.btnUpdateCenter->click();
    EXPECT_TRUE(pluginSeen);
    EXPECT_TRUE(m_errors.isEmpty()) << m_errors.join('|').toStdString();
    EXPECT_TRUE(dlg.isVisible());
}

TEST_F(ConfigDialog, DebugLoggingFollowsTheBoxAtOk)
{
    TLogFile &log = TLogFile::Instance();
    // The log is one object for the whole process, so its state is remembered here and put back at
    // the end for the tests that follow.
    const bool before = log.DebugEnabled();
    user().DebugLog = false;
    // Setting and log both start switched off, so that a log that is on after OK can only come
    // from the box.
    log.SetDebugEnabled(false);
    TFrmConfig &dlg = open();
    dlg.FraConfigDebug->chkDebugLog->setChecked(true);
    EXPECT_FALSE(log.DebugEnabled()); // not before OK
    ASSERT_TRUE(pressOk()) << m_errors.join('|').toStdString();
    EXPECT_TRUE(log.DebugEnabled());
    EXPECT_TRUE(StoredUserSettings()->DebugLog);
    // The first OK also set DebugLog in memory, and open() loads from there: the box starts
    // checked, so unchecking it is a real change.
    TFrmConfig &again = open();
    again.FraConfigDebug->chkDebugLog->setChecked(false);
    ASSERT_TRUE(pressOk());
    EXPECT_FALSE(log.DebugEnabled());
    log.SetDebugEnabled(before);
}

TEST_F(ConfigDialog, DealerNumberThatIsNoNumberSavesNothing)
{
    user().Haendler().Id = 12;
    TFrmConfig &dlg = open();
    const QByteArray before = bytes(home(QStringLiteral("user.zip")));
    // The field is not empty, so this is not the check for a missing number: the text has to fail
    // when it is turned into a number, before anything is stored.
    type(dlg.edtHaendlerNr, QStringLiteral("12a"));
    EXPECT_FALSE(pressOk());
    EXPECT_EQ(m_errors.size(), 1);
    EXPECT_TRUE(bytes(home(QStringLiteral("user.zip"))) == before);
    EXPECT_EQ(user().Haendler().Id, 12);
}

// Row 9: the archive folder cannot change while the queue holds orders, even
// with the archive off.
TEST_F(ConfigDialog, ArchiveFolderStaysWhileTheQueueHoldsOrders)
{
    user().Haendler().Id = 12;
    user().Archiv.Active = false;
    // The queue object is gone at the end of the line, so the dialog learns of the order from the
    // queue's default file.
    TAuftragQueue(TAuftragQueue::DefaultFileName()).Add(QStringLiteral("20260101-0001"));
    TFrmConfig &dlg = open();
    type(dlg.edtArchivVerzeichnis, m_dir->file(QStringLiteral("anderswo")));
    EXPECT_FALSE(pressOk());
    ASSERT_FALSE(m_boxes.empty());
    EXPECT_EQ(m_boxes.back().text, QStringLiteral("Das Archivverzeichnis kann nicht geändert werden da noch offene "
                                                  "Aufträge in der Queue vorhanden sind."));
    EXPECT_EQ(QApplication::focusWidget(), dlg.edtArchivVerzeichnis);
    // The dialog stays open with the new folder still in the field. Once the order is gone the
    // same OK passes, which shows that the queue was the reason for the refusal.
    TAuftragQueue(TAuftragQueue::DefaultFileName()).Remove(QStringLiteral("20260101-0001"));
    EXPECT_TRUE(pressOk()) << m_errors.join('|').toStdString();
}


TEST_F(ConfigDialog, EveryDropDownOpensWithFingerSizedRows)
{
    TFrmConfig &dlg = open();
    // The dealer's dialog: the key size of the screen, as its boxes and buttons.
    const int finger = ConfigLook::MinTouch();
    // Guards the comparison below: with a tiny minimum the rows would pass without being large
    // enough for a finger.
    ASSERT_GE(finger, 40);
    // Looked up by name first, because the loop takes whatever boxes it finds and would not notice
    // that this one is missing.
    auto *protocol = dlg.findChild<QComboBox *>(QStringLiteral("cbxProtocol"));
    ASSERT_NE(protocol, nullptr) << "the upload's choice";
    const auto boxes = dlg.findChildren<QComboBox *>();
    for (QComboBox *box : boxes) {
        // An empty box has no first row to measure.
        if (box->count() == 0)
            continue;
        SCOPED_TRACE(box->objectName().toStdString());
        box->showPopup();
        settle();
        QAbstractItemView *list = box->view();
        ASSERT_TRUE(list->isVisible());
        // Measures the first row in the column the box displays; visualRect() needs the list laid
        // out, hence the popup is opened and the events settled before.
        EXPECT_GE(list->visualRect(list->model()->index(0, box->modelColumn())).height(), finger);
        // Closed again before the next box opens its own list.
        box->hidePopup();
        settle();
    }
}

} // namespace

}  // namespace tst_configdialog
