// The data-disc wizard as the customer uses it: pictures chosen and saved as
// positions with format, surface and count, edited and deleted; the copies in
// the temp folder; the checks of "Übernehmen" (also for a file that vanished
// and a number the station cannot read); drops; the protocol; and the order
// lines built from an applied wizard.

#include "morvenastation.h"

#include "business/settings/upluginsusersettings.h"
#include "gui/explorer/uexplorerfilelist.h"
#include "gui/explorer/uexplorerfoldertree.h"
#include "gui/skin/windowlook.h"
#include "gui/ufrmvirtualkeyboard.h"
#include "gui/ukeyboardfields.h"
#include "gui/ufrmstatus.h"
#include "business/printing/uprinterservice.h"
#include "gui/umessagedlg.h"
#include "plugin/common/position/upluginauftragposition.h"
#include "plugin/morvena/ufrmwizard.h"
#include "plugin/morvena/umorvenaapplicationsettings.h"
#include "plugin/morvena/umorvenapluginsettings.h"
#include "plugin/morvena/uplugin.h"
#include "plugin/morvena/urptmorvenpositionen.h"
#include "system/platform/udrivemap.h"
#include "system/uplatform.h"
#include "system/uexception.h"

#include <QApplication>
#include <QItemSelectionModel>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QTest>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QTreeWidget>

#include <QStyle>
#include <QStyleOptionComboBox>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstddef>
#include <iterator>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace pelvaro::test {
namespace {

// Records every message box and answers with the scripted result (OK when none is left).
struct Boxes
{
    // The texts stay in the order the boxes came up. Tests read them with value(n), which gives an
    // empty string past the end, so a box that did not come fails the comparison instead of ending
    // the run.
    QStringList texts;
    // Taken from the front, one per box, so the list has to be filled before the action that
    // brings up the box. A box beyond the last entry gets OK.
    QList<int> answers;
    // Runs while the caller still waits for its answer: after the text is recorded, before the
    // result goes back. A test can change the disk at that moment or look at which windows are
    // open.
    std::function<void()> onShow;
    MessageDlgHandler previous;
    Boxes()
    {
        // The handler holds this object's address, so a Boxes has to stay where it was created, as
        // a local that is neither copied nor moved. The handler installed before is kept for the
        // destructor.
        previous = SetMessageDlgHandler([this](const QString &text, TMsgDlgType, TMsgDlgButtons) {
            texts << text;
            if (onShow)
                onShow();
            // Both branches have to be int, because the answers are stored as int and the
            // conditional needs one common type.
            return answers.isEmpty() ? int(mrOk) : answers.takeFirst();
        });
    }
    // Putting the earlier handler back matters beyond tidiness: the lambda points into this object
    // and must not be called once it is gone.
    ~Boxes() { SetMessageDlgHandler(previous); }
};

// Gives each test a station of its own and a wizard initialised on it. The helpers drive the same
// widgets a customer touches (boxes, file list, buttons), so a test passes through the wizard's
// own signal handling rather than setting positions directly.
struct WizardTest : ::testing::Test
{
    // Declared before the wizard, so that it is destroyed after it. The wizard works on the
    // station's folders and settings for as long as it lives.
    MorvenaStation station;
    std::unique_ptr<TFrmWizard> wizard;

    void SetUp() override
    {
        // The order counts: the root has to exist before Instance() can be asked for the temp
        // folder, and both come before the wizard, which is initialised from them.
        station.createMorvenaRoot();
        QDir().mkpath(TMorvenaApplicationSettings::Instance().GetTempDir());
        wizard = std::make_unique<TFrmWizard>(nullptr);
        wizard->Initialize();
    }
    // The wizard goes here, while the station member is still whole.
    void TearDown() override { wizard.reset(); }

    // Sets the three inputs a position needs. An empty surface leaves the box to whatever the
    // format brought with it, which is how the tests look at the default surface.
    void choose(const QString &format, const QString &count, const QString &surface = QString())
    {
        // The format comes before the surface, because picking a format can set the surface box
        // and would overwrite a surface chosen earlier. An unknown text makes findText return -1,
        // which clears the box without an error.
        wizard->cbxFormat->setCurrentIndex(wizard->cbxFormat->findText(format));
        if (!surface.isEmpty())
            wizard->cbxOberflaeche->setCurrentIndex(wizard->cbxOberflaeche->findText(surface));
        wizard->txtAnzahl->setText(count);
    }
    // Shows the card's folder, selects these files and saves them as positions.
    void add(const QStringList &names)
    {
        // The folder is set first so that the model lists files written since the last call.
        // Setting it comes before the row search, because the row numbers are those of this
        // listing.
        wizard->lvwFileBrowser->SetFolder(station.cardDir());
        QList<int> rows;
        const auto &files = wizard->lvwFileBrowser->Model()->Files();
        // Compares the whole file name including letter case, so "b.JPEG" has to be asked for as
        // written. A name that is not listed is skipped silently; tests that depend on the number
        // added check Positions() afterwards.
        for (const QString &name : names)
            for (int r = 0; r < int(files.size()); ++r)
                if (QFileInfo(files[std::size_t(r)].path).fileName() == name)
                    rows << r;
        wizard->lvwFileBrowser->SelectRows(rows);
        wizard->btnAuftragPositionSave->click();
    }
    // Reads what the grid displays, top to bottom. That order is the sorted one and can differ
    // from the order in Positions(). The tests use column 0 for the file name and column 2 for the
    // surface.
    QStringList gridColumn(int column) const
    {
        QStringList values;
        const QAbstractItemModel *model = wizard->grdAuftragPositionen->model();
        for (int r = 0; r < model->rowCount(); ++r)
            values << model->index(r, column).data().toString();
        return values;
    }
    void focusRow(int row)
    {
        // Current row and selection are moved together, as a tap would do it. ClearAndSelect drops
        // the earlier selection, so exactly one row is meant by "Bearbeiten" or the delete button
        // afterwards.
        wizard->grdAuftragPositionen->selectionModel()->setCurrentIndex(
            wizard->grdAuftragPositionen->model()->index(row, 0),
            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
};

TEST_F(WizardTest, ChosenPicturesBecomePositionsSortedBySurfaceAndAreEditedAndDeleted)
{
    // Three spellings of the accepted endings, upper and lower case mixed, next to a text file
    // that the list has to leave out.
    station.picture(QStringLiteral("a.jpg"));
    station.picture(QStringLiteral("b.JPEG"));
    station.picture(QStringLiteral("c.tif"));
    station.scratch().write(QStringLiteral("card/notes.txt"), "x");
    wizard->lvwFileBrowser->SetFolder(station.cardDir());
    EXPECT_EQ(wizard->lvwFileBrowser->Model()->Files().size(), 3u); // only JPG, JPEG, TIF

    // A format brings its surface; one without a default leaves the box as it was.
    choose(QStringLiteral("10x15"), QStringLiteral("2"));
    EXPECT_EQ(wizard->cbxOberflaeche->currentText(), QStringLiteral("Glanz"));
    choose(QStringLiteral("13x18"), QStringLiteral("2"));
    EXPECT_EQ(wizard->cbxOberflaeche->currentText(), QStringLiteral("Glanz"));
    // Format, surface and count are complete at this point, so the missing picture selection is
    // what keeps the button disabled.
    EXPECT_FALSE(wizard->btnAuftragPositionSave->isEnabled()); // nothing chosen yet

    choose(QStringLiteral("9x13"), QStringLiteral("3"));
    EXPECT_EQ(wizard->cbxOberflaeche->currentText(), QStringLiteral("Matt"));
    // Both pictures are saved with one click and share the format, surface and count in the
    // fields. That gives the two "Matt" rows expected below.
    add({QStringLiteral("a.jpg"), QStringLiteral("b.JPEG")});
    // A format without an article of its own takes any surface.
    choose(QStringLiteral("20x30"), QStringLiteral("1"), QStringLiteral("Glanz"));
    add({QStringLiteral("c.tif")});
    ASSERT_EQ(wizard->Positions().size(), 3u);
    // c.tif was added last but is shown first, because "Glanz" sorts before "Matt". Positions()
    // keeps the order of adding, where c.tif is at index 2.
    EXPECT_EQ(gridColumn(2), (QStringList{QStringLiteral("Glanz"), QStringLiteral("Matt"), QStringLiteral("Matt")}));
    EXPECT_EQ(gridColumn(0).first(), QStringLiteral("c.tif"));

    // Editing acts on the focused row.
    focusRow(0);
    EXPECT_TRUE(wizard->btnAuftragPositionEdit->isEnabled());
    wizard->btnAuftragPositionEdit->click();
    EXPECT_TRUE(wizard->EditMode());
    EXPECT_TRUE(wizard->lblAuftragPositionEdit->isVisibleTo(wizard.get()));
    // Count 1 belongs to c.tif, the last one added. It shows that editing loads the position
    // behind the sorted grid row 0 and not Positions()[0], whose count is 3.
    EXPECT_EQ(wizard->txtAnzahl->text(), QStringLiteral("1"));
    // Five digits in the count: the field and the position have to carry 12345 without cutting it.
    choose(QStringLiteral("20x30"), QStringLiteral("12345"), QStringLiteral("Seidenmatt"));
    wizard->btnAuftragPositionSave->click();
    EXPECT_FALSE(wizard->EditMode());
    ASSERT_EQ(wizard->Positions().size(), 3u);
    // Still index 2 although the grid moves the row: saving an edit changes the existing position
    // in place instead of removing and appending it.
    const TMorvenPosition &edited = *wizard->Positions()[2];
    EXPECT_EQ(edited.FormatName, QStringLiteral("20x30"));
    EXPECT_EQ(edited.Anzahl, 12345);
    EXPECT_EQ(edited.Oberflaeche->GetCaption(), QStringLiteral("Seidenmatt"));
    // The new surface sorts behind both "Matt" rows, so the edited row has wandered from the top
    // of the grid to its end.
    EXPECT_EQ(gridColumn(2).last(), QStringLiteral("Seidenmatt"));

    // Deleting the focused row.
    focusRow(0);
    // The name has to be read before the click, since row 0 shows another position once the first
    // is deleted.
    const QString first = gridColumn(0).first();
    wizard->btnAuftragPositionDelete->click();
    ASSERT_EQ(wizard->Positions().size(), 2u);
    EXPECT_FALSE(gridColumn(0).contains(first));
}

TEST_F(WizardTest, APositionTakesTheArticleOfItsSurfaceAndWhatTheOrderCannotHoldIsRefusedWhenAdded)
{
    station.picture(QStringLiteral("a.jpg"));
    station.picture(QStringLiteral("b.jpg"));
    Boxes boxes;
    // One attempt to add a.jpg. The attempts build on one another, as an accepted position stays
    // in the wizard for the rows after it.
    struct TCase
    {
        const char *format, *surface;
        const char *refusal; // the message when the position is refused; nullptr: added
    };
    // 9x13 exists only matt (109, Sofortbilder); 10x15 matt (110, Sofortbilder)
    // and glossy (210, Laborbilder).
    const TCase cases[] = {
        {"9x13", "Glanz", "Das Format 9x13 kann nicht in Glanz bestellt werden."},
        {"10x15", "Seidenmatt", "Das Format 10x15 kann nicht in Seidenmatt bestellt werden."},
        {"10x15", "Glanz", nullptr},
        {"10x15", "Matt",
         "Bilder in Matt können nicht im selben Auftrag wie Bilder in Glanz bestellt werden. Bitte wählen Sie Glanz."},
        {"9x13", "Matt",
         "Bilder in Matt können nicht im selben Auftrag wie Bilder in Glanz bestellt werden. Bitte wählen Sie Glanz."},
    };
    // The order of the rows carries the test. The first two are refused on an empty order, because
    // the format has no article in that surface. The third adds 10x15 glossy. Against that
    // position the last two are refused, although 10x15 and 9x13 both exist in matt.
    for (const TCase &c : cases) {
        SCOPED_TRACE(std::string(c.format) + " " + c.surface);
        boxes.texts.clear();
        // 0 for the first three cases and 1 for the last two. Comparing with the count before the
        // attempt shows that a refusal leaves the order as it was.
        const std::size_t before = wizard->Positions().size();
        choose(QLatin1String(c.format), QStringLiteral("2"), QString::fromUtf8(c.surface));
        add({QStringLiteral("a.jpg")});
        if (c.refusal) {
            // The whole list is compared, so a second box after the refusal would fail as well.
            EXPECT_EQ(boxes.texts, QStringList{QString::fromUtf8(c.refusal)});
            EXPECT_EQ(wizard->Positions().size(), before);
        } else {
            EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join(u'|').toStdString();
            EXPECT_EQ(wizard->Positions().size(), before + 1);
        }
    }
    // Editing the glossy position to matt: it alone is in the order, so it may.
    ASSERT_EQ(wizard->Positions().size(), 1u);
    // The last case left its refusal in the list; without clearing it, the check for no message
    // after the edit would fail.
    boxes.texts.clear();
    focusRow(0);
    wizard->btnAuftragPositionEdit->click();
    choose(QStringLiteral("10x15"), QStringLiteral("2"), QStringLiteral("Matt"));
    wizard->btnAuftragPositionSave->click();
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join(u'|').toStdString();
    EXPECT_EQ(wizard->Positions()[0]->Oberflaeche->GetCaption(), QStringLiteral("Matt"));
    // The article number follows from format and surface together. Here the saved position's matt
    // gives 110 for 10x15, and the next check asks the same format with value 1, the glossy
    // surface, and gets 210.
    EXPECT_EQ(TMorvenaApplicationSettings::Instance().PluginSettings().FindFormat(QStringLiteral("10x15")).ArtikelNrFuer(
                  wizard->Positions()[0]->Oberflaeche),
              QStringLiteral("110"));
    EXPECT_EQ(TMorvenaApplicationSettings::Instance().PluginSettings().FindFormat(QStringLiteral("10x15")).ArtikelNrFuer(
                  TMorvenOberflaeche::FromValue(1)),
              QStringLiteral("210"));
}

// "Bearbeiten" tapped again on the line being edited keeps the surface just
// picked for it; "Speichern" then gives the line that surface.
TEST_F(WizardTest, EditTappedAgainKeepsTheSurfaceJustPicked)
{
    station.picture(QStringLiteral("a.jpg"));
    Boxes boxes;
    // Shown here because the tap sequence is played as on the open window, with edit mode started
    // and kept across taps.
    wizard->show();
    choose(QStringLiteral("10x15"), QStringLiteral("2"), QStringLiteral("Glanz"));
    add({QStringLiteral("a.jpg")});
    ASSERT_EQ(wizard->Positions().size(), 1u);
    focusRow(0);
    wizard->btnAuftragPositionEdit->click();
    ASSERT_TRUE(wizard->EditMode());
    // Count and surface now differ from the stored position (2, Glanz). If the next tap on
    // "Bearbeiten" loaded the position again, it would bring back exactly these old values.
    choose(QStringLiteral("10x15"), QStringLiteral("3"), QStringLiteral("Matt"));
    wizard->btnAuftragPositionEdit->click();
    EXPECT_TRUE(wizard->EditMode());
    EXPECT_EQ(wizard->cbxOberflaeche->currentText(), QStringLiteral("Matt"));
    EXPECT_EQ(wizard->txtAnzahl->text(), QStringLiteral("3"));
    wizard->btnAuftragPositionSave->click();
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join(u'|').toStdString();
    EXPECT_EQ(wizard->Positions()[0]->Oberflaeche->GetCaption(), QStringLiteral("Matt"));
    // The count picked before the second tap has to arrive in the position along with the surface.
    EXPECT_EQ(wizard->Positions()[0]->Anzahl, 3);
    // after the save a tap on "Bearbeiten" shows the line as it now is
    focusRow(0);
    // The save ended edit mode, so this tap starts a new edit and loads from the position. "Matt"
    // therefore comes from what was stored and is no leftover of the earlier choice.
    wizard->btnAuftragPositionEdit->click();
    EXPECT_EQ(wizard->cbxOberflaeche->currentText(), QStringLiteral("Matt"));
}

// Back in the wizard after the station refused the order's lines: the first
// position is chosen and no picture is, so "Bearbeiten" opens the position and
// "Speichern" changes it instead of adding the picture again.
TEST_F(WizardTest, BackAfterARefusalTheFirstPositionIsEditedNotAddedAgain)
{
    station.picture(QStringLiteral("a.jpg"));
    Boxes boxes;
    wizard->show();
    choose(QStringLiteral("10x15"), QStringLiteral("2"), QStringLiteral("Matt"));
    add({QStringLiteral("a.jpg")});
    ASSERT_EQ(wizard->Positions().size(), 1u);
    ASSERT_FALSE(wizard->lvwFileBrowser->SelectedNames().isEmpty()) << "the picture was still chosen";
    // Has two effects the test relies on: the picture selection is dropped, and the first position
    // gets the focus.
    wizard->BackAfterRefusal();
    EXPECT_TRUE(wizard->lvwFileBrowser->SelectedNames().isEmpty());
    // No focusRow() comes before this, on purpose. The button can be enabled here only because
    // BackAfterRefusal() itself put the focus on a position.
    ASSERT_TRUE(wizard->btnAuftragPositionEdit->isEnabled());
    wizard->btnAuftragPositionEdit->click();
    ASSERT_TRUE(wizard->EditMode());
    choose(QStringLiteral("10x15"), QStringLiteral("2"), QStringLiteral("Glanz"));
    wizard->btnAuftragPositionSave->click();
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join(u'|').toStdString();
    // Still one position: had the picture remained chosen and the save been taken as adding, there
    // would be two.
    ASSERT_EQ(wizard->Positions().size(), 1u);
    EXPECT_EQ(wizard->Positions()[0]->Oberflaeche->GetCaption(), QStringLiteral("Glanz"));
}

// In a dialog, Return can press a default button. Confirming the count with it must neither save
// positions nor close the wizard, and the deliberate click that follows has to add the two
// pictures once.
TEST_F(WizardTest, EnterInTheCountSavesNothingAndOneSaveAddsEachPictureOnce)
{
    station.picture(QStringLiteral("a.jpg"));
    station.picture(QStringLiteral("b.jpg"));
    // The field has to be on a visible window, or it could not take the focus and the key as it
    // does for a customer.
    wizard->show();
    choose(QStringLiteral("10x15"), QStringLiteral("2"));
    wizard->lvwFileBrowser->SetFolder(station.cardDir());
    // Rows are selected directly because add() would click "Speichern" as well, and the test needs
    // the state before that click.
    wizard->lvwFileBrowser->SelectRows({0, 1});
    // The count typed, confirmed with the keyboard's Enter: no button pressed.
    wizard->txtAnzahl->setFocus();
    QTest::keyClick(wizard->txtAnzahl, Qt::Key_Return);
    EXPECT_TRUE(wizard->isVisible());
    // Format, surface, count and pictures are all in place, so a Return that pressed "Speichern"
    // would leave two positions here.
    EXPECT_EQ(wizard->Positions().size(), 0u);
    wizard->btnAuftragPositionSave->click();
    EXPECT_EQ(gridColumn(0), (QStringList{QStringLiteral("a.jpg"), QStringLiteral("b.jpg")}));
}

TEST_F(WizardTest, ImportedCopiesAreNumberedWritableAndGoWithTheirPosition)
{
    const QString a = station.picture(QStringLiteral("a.jpg"));
    // The source is made read-only, as pictures on a card can be. A copy that simply inherited
    // these rights could not be edited later, which the isWritable check below rules out.
    QFile::setPermissions(a, QFileDevice::ReadOwner);
    // Taken before the import, so that copy and source can both be held against the picture as it
    // was.
    const QString hash = MorvenaStation::sha256(a);
    choose(QStringLiteral("9x13"), QStringLiteral("1"));
    // The same picture is added twice on purpose. Two positions with the same file name have to
    // end up with two separate copies.
    add({QStringLiteral("a.jpg")});
    add({QStringLiteral("a.jpg")});
    wizard->btnImport->click();
    const QString temp = TMorvenaApplicationSettings::Instance().GetTempDir();
    ASSERT_EQ(wizard->Positions().size(), 2u);
    // The running number in front keeps copies of the same name apart: 1-a.jpg for the first
    // position and 2-a.jpg for the second. Each position's full path now points into the temp
    // folder.
    EXPECT_EQ(wizard->Positions()[0]->GetFullPath(), temp + QStringLiteral("/1-a.jpg"));
    EXPECT_EQ(wizard->Positions()[1]->GetFullPath(), temp + QStringLiteral("/2-a.jpg"));
    // The import changes the full path but leaves the source path on the card, so the position
    // still knows where its picture came from.
    EXPECT_EQ(wizard->Positions()[1]->SourcePath, a);
    EXPECT_TRUE(QFileInfo(temp + QStringLiteral("/1-a.jpg")).isWritable());
    EXPECT_EQ(MorvenaStation::sha256(temp + QStringLiteral("/2-a.jpg")), hash);
    EXPECT_EQ(MorvenaStation::sha256(a), hash);

    focusRow(0);
    wizard->btnAuftragPositionDelete->click();
    // Two copies less the one of the deleted position. Which of the two remains is left open,
    // because grid row 0 need not be the first position.
    EXPECT_EQ(QDir(temp).entryList(QDir::Files).size(), 1);
    EXPECT_TRUE(QFileInfo::exists(a));
}

// Walks through the checks of "Übernehmen" one after the other in a single wizard. The box texts
// are not cleared in between, so the index in texts.value() is the running number of the box since
// the start of the test.
TEST_F(WizardTest, ApplyRefusesWhatTheOrderCannotHoldAndStaysOpen)
{
    station.picture(QStringLiteral("a.jpg"));
    const QString gone = station.picture(QStringLiteral("gone.jpg"));
    Boxes boxes;
    wizard->show();

    // Name and positions are both missing, and the name is asked for first. The second click, with
    // a name set, gets as far as the positions.
    wizard->btnApply->click();
    EXPECT_EQ(boxes.texts.value(0), QStringLiteral("Bitte vergeben Sie einen Auftragsnamen."));
    // The slash is accepted in an order name although a file name cannot contain it; it is
    // replaced when the export names are built.
    wizard->edtName->setText(QStringLiteral("Urlaub 24/25"));
    wizard->btnApply->click();
    EXPECT_EQ(boxes.texts.value(1), QStringLiteral("Bitte erfassen Sie die Positionen."));

    choose(QStringLiteral("9x13"), QStringLiteral("2"));
    add({QStringLiteral("a.jpg"), QStringLiteral("gone.jpg")});
    // Removed after it became a position, so the loss shows when the file is to be copied and not
    // when the picture is chosen.
    QFile::remove(gone);
    // Cancel in the question: stays open, the other picture stays imported.
    boxes.answers = {mrCancel};
    wizard->btnApply->click();
    // Index 2, after the boxes for the name and the positions. The path is that of the source on
    // the card.
    EXPECT_EQ(boxes.texts.value(2), QStringLiteral("Die Datei %1 ist nicht mehr vorhanden.").arg(gone));
    EXPECT_TRUE(wizard->isVisible());
    // Ignore: the picture is still missing, so "Übernehmen" stays open on it.
    boxes.answers = {mrIgnore};
    wizard->btnApply->click();
    // Five boxes so far: name (0), positions (1), the cancelled question (2), the question
    // answered with Ignore (3), and the message about the picture still missing (4). The last one
    // found no scripted answer and got OK.
    EXPECT_EQ(boxes.texts.size(), 5);
    EXPECT_EQ(boxes.texts.value(4), QStringLiteral("Die Datei %1 ist nicht mehr vorhanden.").arg(gone));
    EXPECT_TRUE(wizard->isVisible());
    // A QDialog starts with result 0, which is also the value of Rejected. The visibility check
    // just before is therefore needed to tell "still open" from "closed by cancelling".
    EXPECT_EQ(wizard->result(), 0);
    // gone.jpg was added second, so it is at index 1. The wizard leads the customer to the
    // position that stops the order.
    EXPECT_EQ(wizard->FocusedPosition(), wizard->Positions()[1].get());

    // Back again: Retry finds it, and the order is applied with the protocol switch stored.
    boxes.answers = {mrRetry};
    // The file returns while the question is up, before Retry is handed back. The second attempt
    // to copy therefore finds it.
    boxes.onShow = [&] { station.picture(QStringLiteral("gone.jpg")); };
    // Set before the apply, because the setting is stored when the order is taken over.
    wizard->chkPrintAuftragsPositionen->setChecked(false);
    wizard->btnApply->click();
    EXPECT_EQ(wizard->result(), int(QDialog::Accepted));
    for (const auto &p : wizard->Positions())
        EXPECT_TRUE(p->Imported);
    // The option is kept as text, with a capital first letter; the comparison is exact.
    EXPECT_EQ(TMorvenaApplicationSettings::Instance().GetPluginUserSettings()->OptionValue(
                  TMorvenaApplicationSettings::PrintingOption()),
              QStringLiteral("False"));
}

// Two glossy positions changed to matt one after the other: the first change
// is taken although the order then holds both surfaces, "Übernehmen" refuses
// that order naming the surfaces and stays open on the odd position, and after
// the second change the order is taken over.
TEST_F(WizardTest, PositionsAreChangedOneByOneAndTheOrderIsHeldTogetherWhenTakenOver)
{
    station.picture(QStringLiteral("a.jpg"));
    station.picture(QStringLiteral("b.jpg"));
    Boxes boxes;
    // Shown so that isVisible() can later tell whether "Übernehmen" left the wizard open.
    wizard->show();
    wizard->edtName->setText(QStringLiteral("Oma"));
    choose(QStringLiteral("10x15"), QStringLiteral("2"), QStringLiteral("Glanz"));
    add({QStringLiteral("a.jpg"), QStringLiteral("b.jpg")});
    ASSERT_EQ(wizard->Positions().size(), 2u);
    // The row given, or (-1) the focused one.
    const auto toMatt = [&](int row) {
        // With -1 the focus stays wherever the wizard put it, which turns the second call into a
        // check of the row "Übernehmen" stopped on.
        if (row >= 0)
            focusRow(row);
        wizard->btnAuftragPositionEdit->click();
        // An ASSERT inside a lambda returns from the lambda and not from the test, so after a
        // failure here the checks further down still run.
        ASSERT_TRUE(wizard->EditMode());
        choose(QStringLiteral("10x15"), QStringLiteral("2"), QStringLiteral("Matt"));
        wizard->btnAuftragPositionSave->click();
    };
    toMatt(0);
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join(u'|').toStdString();
    // %1 is the refused surface and %2, used twice, the one to choose instead. The two-argument
    // arg() fills both in one pass.
    const QString mixed = QStringLiteral("Bilder in %1 können nicht im selben Auftrag wie Bilder in %2 bestellt werden. "
                                         "Bitte wählen Sie %2.");
    wizard->btnApply->click();
    ASSERT_EQ(boxes.texts.size(), 1);
    // With one matt and one glossy position, either can be called the odd one, so both wordings
    // are accepted. The text alone does not say which position gets the focus; that is checked
    // separately.
    EXPECT_TRUE(boxes.texts[0] == mixed.arg(QStringLiteral("Glanz"), QStringLiteral("Matt"))
                || boxes.texts[0] == mixed.arg(QStringLiteral("Matt"), QStringLiteral("Glanz")))
        << boxes.texts[0].toStdString();
    EXPECT_TRUE(wizard->isVisible());
    EXPECT_EQ(wizard->result(), 0);
    // It stays on the glossy position, which is changed next.
    ASSERT_NE(wizard->FocusedPosition(), nullptr);
    EXPECT_EQ(wizard->FocusedPosition()->Oberflaeche->GetCaption(), QStringLiteral("Glanz"));
    // Editing without focusRow() first: if the focus were on the matt position, the order would
    // remain mixed and the next apply would be refused again.
    toMatt(-1);
    boxes.texts.clear();
    wizard->btnApply->click();
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join(u'|').toStdString();
    EXPECT_EQ(wizard->result(), int(QDialog::Accepted));
    for (const auto &p : wizard->Positions())
        EXPECT_EQ(p->Oberflaeche->GetCaption(), QStringLiteral("Matt"));
}

TEST_F(WizardTest, ApplyRefusesAnArticleNumberTheStationCannotRead)
{
    // 1090 has four digits where the station's other article numbers have three. The description
    // has to be written before the root is created again below, since the settings are built from
    // it.
    station.writeDescriptionXml(
        "<plugin><id>morvena</id><name>M</name><artikelnr>330</artikelnr><formats>"
        "<format name=\"9x13\" number=\"9\"><artikelnr>1090</artikelnr></format></formats></plugin>");
    // SetUp built this wizard on the earlier description. It is taken down before the root is
    // replaced, and a new one then fills its boxes from the new formats.
    wizard.reset();
    station.createMorvenaRoot();
    wizard = std::make_unique<TFrmWizard>(nullptr);
    wizard->Initialize();
    station.picture(QStringLiteral("a.jpg"));
    Boxes boxes;
    wizard->edtName->setText(QStringLiteral("Urlaub"));
    choose(QStringLiteral("9x13"), QStringLiteral("1"), QStringLiteral("Matt"));
    // Adding goes through without a box: the number is looked at when the order is taken over,
    // which the count of exactly one message below confirms.
    add({QStringLiteral("a.jpg")});
    wizard->btnApply->click();
    ASSERT_EQ(boxes.texts.size(), 1);
    EXPECT_TRUE(boxes.texts[0].contains(QStringLiteral("1090"))) << boxes.texts[0].toStdString();
    EXPECT_NE(wizard->result(), int(QDialog::Accepted));
    EXPECT_FALSE(wizard->Positions()[0]->Imported); // refused before anything was copied
}

// Runs one import just below the limit and one at it. The missing last picture makes the import
// stop in a question, and that pause is the moment at which the status window can be looked for.
TEST_F(WizardTest, TheStatusWindowShowsFromFourPositions)
{
    for (const int count : {3, 4}) {
        SCOPED_TRACE(count);
        // A new wizard per round, because positions left from the round before would raise the
        // count and blur the limit.
        wizard = std::make_unique<TFrmWizard>(nullptr);
        wizard->Initialize();
        choose(QStringLiteral("9x13"), QStringLiteral("1"));
        QStringList names;
        for (int i = 0; i < count; ++i) {
            names << QStringLiteral("p%1.jpg").arg(i);
            station.picture(names.last());
        }
        add(names);
        // The last picture is removed, so the others have been worked through when the question
        // comes: two with count 3, three with count 4.
        QFile::remove(station.cardDir() + u'/' + names.last());
        Boxes boxes;
        bool statusShown = false;
        boxes.onShow = [&] {
            // The status window belongs to the import and is not reachable through the wizard
            // here, so it is looked for among the top-level windows. The flag stays false unless a
            // visible one carries the expected title.
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *status = qobject_cast<TFrmStatus *>(w); status && status->isVisible())
                    statusShown = status->lblTitle->text() == QStringLiteral("Importieren Bilddaten");
        };
        // Ignore lets the import come to its end, so the click below returns.
        boxes.answers = {mrIgnore};
        wizard->btnImport->click();
        EXPECT_EQ(statusShown, count == 4);
        station.picture(names.last());
    }
}

TEST_F(WizardTest, DropsAndSourceFoldersAreChecked)
{
    const QString a = station.picture(QStringLiteral("a.jpg"));
    const QString c = station.picture(QStringLiteral("c.jpg"));
    const QString text = station.scratch().write(QStringLiteral("card/b.txt"), "x");
    Boxes boxes;
    // Neither format nor count is set yet. The box explains it and EAbort ends the drop before
    // anything is added.
    EXPECT_THROW(wizard->DropPositionsListeDrop({a}), EAbort);
    EXPECT_EQ(boxes.texts.value(0), QStringLiteral("Bitte vervollständigen Sie zuerst die Bestellinformation."));
    EXPECT_TRUE(wizard->Positions().empty());

    choose(QStringLiteral("9x13"), QStringLiteral("1"));
    // A drop is worked through in order and stops at the first file refused. a.jpg before the text
    // file stays as a position, c.jpg after it is not reached, hence the size of 1.
    EXPECT_THROW(wizard->DropPositionsListeDrop({a, text, c}), EAbort);
    EXPECT_EQ(boxes.texts.value(1), QStringLiteral("Ungültiges Bildformat."));
    ASSERT_EQ(wizard->Positions().size(), 1u);
    EXPECT_EQ(wizard->Positions()[0]->SourcePath, a);

    // The program folder is no source, whatever the letter case or the way there.
    const QString program = Platform::ProgramDir();
    // Writing the file also creates the folder, so the paths checked below name a place that
    // exists.
    const QString inside = station.scratch().write(QStringLiteral("station/bilder/x.jpg"), "x");
    for (const QString &folder : {program, program + QStringLiteral("/bilder"), program.toUpper() + QStringLiteral("/bilder"),
                                  station.cardDir() + QStringLiteral("/../station/./bilder")}) {
        // Four ways to the same place: the folder itself, a folder below it, the upper-case
        // spelling, and a path from the card that leads there through ".." and ".". Comparing the
        // raw strings would miss the last two.
        SCOPED_TRACE(folder.toStdString());
        boxes.texts.clear();
        EXPECT_THROW(wizard->CheckSourcePath(folder), EAbort);
        EXPECT_EQ(boxes.texts.value(0), QStringLiteral("Das Programmverzeichnis kann nicht als Datenquelle verwendet werden."));
    }
    boxes.texts.clear();
    // The same rule applies to a dropped file, judged by the folder it lies in. The position in
    // the wizard is still a.jpg from the earlier drop.
    EXPECT_THROW(wizard->DropPositionsListeDrop({inside}), EAbort);
    EXPECT_EQ(wizard->Positions().size(), 1u);
    // A folder whose name merely begins like the program folder's is a source.
    const QString neighbour = station.scratch().write(QStringLiteral("station2/y.jpg"), "x");
    // "station2" begins with "station", so a comparison by leading characters alone would refuse
    // it. The match has to end at a folder boundary.
    EXPECT_NO_THROW(wizard->CheckSourcePath(QFileInfo(neighbour).absolutePath()));
}

TEST_F(WizardTest, ANameNoFileCanHoldIsRefused)
{
    Boxes boxes;
    choose(QStringLiteral("9x13"), QStringLiteral("1"));
    // 220 characters plus ".jpg" make 224. That is within the 255 bytes common Linux file systems
    // allow for a name, so the limit met here is a tighter one. The file is not created; the name
    // alone leads to the refusal.
    const QString longName = station.cardDir() + u'/' + QString(220, u'x') + QStringLiteral(".jpg");
    EXPECT_THROW(wizard->AddPosition(longName), EAbort);
    EXPECT_TRUE(boxes.texts.value(0).startsWith(QStringLiteral("Der Dateiname '")));
    EXPECT_TRUE(wizard->Positions().empty());
}

TEST(MorvenaProtocol, RowsSummedByFormatSurfaceAndFileInThePdf)
{
    MorvenaStation station;
    std::vector<std::unique_ptr<TMorvenPosition>> positions;
    // Builds an imported-looking position without a wizard. The full path carries the "1-" of a
    // temp copy while the source path has the plain name, so the report shows which of the two it
    // prints.
    auto add = [&](const char *format, int surface, int count, const char *file) {
        auto p = std::make_unique<TMorvenPosition>();
        p->FormatName = QString::fromUtf8(format);
        p->Oberflaeche = TMorvenOberflaeche::FromValue(surface);
        p->Anzahl = count;
        p->SourcePath = QStringLiteral("/media/card/") + QString::fromUtf8(file);
        p->SetFullPath(QStringLiteral("/tmp/1-") + QString::fromUtf8(file));
        positions.push_back(std::move(p));
    };
    add("10x15", 0, 2, "b.jpg");
    // Same format, surface and file as the position before, so both fall into one row: 2 + 3 = 5.
    // The next one differs in the surface alone and gets a row of its own.
    add("10x15", 0, 3, "b.jpg");
    add("10x15", 1, 1, "b.jpg");
    add("9x13", 0, 4, "a.jpg");
    TRptMorvenPositionen report;
    report.Fill(QStringLiteral("Urlaub 24/25"), positions);
    // Four positions make three rows: 10x15 Glanz b.jpg with 1, 10x15 Matt b.jpg with 5, 9x13 Matt
    // a.jpg with 4. 10x15 stands before 9x13 because the expected order compares the format as
    // text.
    ASSERT_EQ(report.Rows().size(), 3u);
    EXPECT_EQ(report.Rows()[1].Anzahl, 5); // rows sorted: "Glanz" before "Matt"
    const QString pdf = station.scratch().file(QStringLiteral("protokoll.pdf"));
    report.SaveToPdf(pdf);
    QProcess text;
    // The -layout option keeps the cells of a table row on one text line, which the search below
    // depends on; the final "-" sends the text to standard output.
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    // Waits without a time limit. It returns false when pdftotext could not be started, so a
    // machine without the tool fails here and not with a puzzling empty text.
    ASSERT_TRUE(text.waitForFinished(-1));
    const QStringList lines = QString::fromUtf8(text.readAllStandardOutput()).split(u'\n');
    // simplified() folds the column gaps into single spaces, and the whole line has to match. A
    // row with the wrong count is therefore not found, and -1 comes back.
    auto lineOf = [&](const QString &needle) {
        for (int i = 0; i < lines.size(); ++i)
            if (lines[i].simplified() == needle)
                return i;
        return -1;
    };
    EXPECT_GE(lineOf(QStringLiteral("Auftragsprotokoll Sammelbestellung")), 0);
    const int glanz = lineOf(QStringLiteral("10x15 Glanz 1 b.jpg"));
    const int matt = lineOf(QStringLiteral("10x15 Matt 5 b.jpg"));
    const int small = lineOf(QStringLiteral("9x13 Matt 4 a.jpg"));
    // This check carries the two after it: once the first row is known to be at 0 or later, a
    // missing row with -1 would fail the "less than" comparison.
    EXPECT_GE(glanz, 0) << lines.join(u'\n').toStdString();
    EXPECT_LT(glanz, matt);
    EXPECT_LT(matt, small);
    EXPECT_TRUE(lines.join(u'\n').contains(QStringLiteral("Auftrag: Urlaub 24/25")));
}

TEST(MorvenaLines, HeaderAndLinesUnderOneIdWithTheMovedCopies)
{
    MorvenaStation station;
    station.createMorvenaRoot();
    // A fixed time makes the id predictable. The milliseconds are 5 times 2^32 plus 123456; the id
    // expected below is 123456, which is what remains in the low 32 bits.
    Services::SetClock([] { return QDateTime::fromMSecsSinceEpoch((qint64(5) << 32) + 123456, Qt::UTC); });
    TMorvenaApplicationSettings &root = TMorvenaApplicationSettings::Instance();
    // The next number is 1000, one digit more than the three the export names are padded to. It
    // has to appear in full.
    root.GetPluginUserSettings()->LastProjectNumber = 999;
    // The dashes are part of the customer's own name. When the number in front of the temp copy
    // "5-my-photo-1.jpg" is taken off, they have to survive.
    const QString a = station.picture(QStringLiteral("my-photo-1.jpg"));
    const QString temp = root.GetTempDir();
    QDir().mkpath(temp);
    // Puts the copy where an import would have left it, so that the lines can be built without a
    // wizard.
    QFile::copy(a, temp + QStringLiteral("/5-my-photo-1.jpg"));

    TMorvenPositionList positions;
    auto p = std::make_unique<TMorvenPosition>();
    // Written with a capital X on purpose: article 109 below is found only if the format lookup
    // ignores letter case.
    p->FormatName = QStringLiteral("9X13");
    p->Oberflaeche = TMorvenOberflaeche::FromValue(0);
    p->Anzahl = 12345;
    p->SourcePath = a;
    p->SetFullPath(temp + QStringLiteral("/5-my-photo-1.jpg"));
    p->Imported = true;
    positions.push_back(std::move(p));

    TPlugin plugin;
    TPluginAuftragPositionList lines;
    plugin.CreatePositions(positions, lines, QStringLiteral("Urlaub 24/25"));
    // Reset before the first ASSERT, because a failing ASSERT leaves the test at once and the
    // fixed time would stay in force for later tests.
    Services::SetClock(nullptr);
    ASSERT_EQ(lines.size(), 2u);
    const QString exportDir = root.GetExportDir();
    // The first line stands for the order as a whole: article 330, count 1, and no parent. The
    // pictures follow as lines of their own.
    EXPECT_EQ(lines[0]->GetArtikel(), QStringLiteral("330 Urlaub 24/25"));
    EXPECT_EQ(lines[0]->GetAnzahl(), 1);
    EXPECT_DOUBLE_EQ(lines[0]->GetPreis(), 2.50);
    EXPECT_EQ(lines[0]->GetPositionId(), 123456);
    EXPECT_EQ(lines[0]->GetParentId(), 0);
    // The header has 000 where the first picture has 001. The slash of the order name becomes an
    // underscore in the file name, while the article text keeps it.
    EXPECT_EQ(lines[0]->GetFilename(), exportDir + QStringLiteral("/ZLT_1000_000_Urlaub 24_25.jpg"));
    EXPECT_EQ(lines[1]->GetArtikel(), QStringLiteral("109 Urlaub 24/25"));
    EXPECT_EQ(lines[1]->GetAnzahl(), 12345);
    // The picture line refers to the header by its id and has no id itself, which is how the two
    // are tied together.
    EXPECT_EQ(lines[1]->GetParentId(), 123456);
    EXPECT_EQ(lines[1]->GetPositionId(), 0);
    // The count is written in full, 12345; a small count is padded to two digits, as the "02" in
    // the next test shows. The name at the end has lost the "5-" of the temp copy and nothing
    // more.
    EXPECT_EQ(lines[1]->GetFilename(), exportDir + QStringLiteral("/ZLT_1000_001_09_0_12345_my-photo-1.jpg"));
    // The content is compared with the picture on the card, so a line that merely names the right
    // path is not enough.
    EXPECT_EQ(MorvenaStation::sha256(lines[1]->GetFilename()), MorvenaStation::sha256(a));
    EXPECT_TRUE(QFileInfo::exists(a));
    // The copy was moved and not duplicated: it is gone from the temp folder, while the original
    // on the card is untouched.
    EXPECT_FALSE(QFileInfo::exists(temp + QStringLiteral("/5-my-photo-1.jpg")));
    // The number used is stored, so the next order continues from 1000.
    EXPECT_EQ(root.GetPluginUserSettings()->LastProjectNumber, 1000);
}

TEST(MorvenaLines, AnExportNameThatExistsIsNeverReplaced)
{
    MorvenaStation station;
    station.createMorvenaRoot();
    TMorvenaApplicationSettings &root = TMorvenaApplicationSettings::Instance();
    QDir().mkpath(root.GetExportDir());
    // The two files have different contents, "copy" and "earlier", so it can be told afterwards
    // which one lies under the export name.
    const QString copy = station.scratch().write(QStringLiteral("station/plugins/morvena/temp/1-a.jpg"), "copy");
    const QString taken = station.scratch().write(
        QStringLiteral("station/plugins/morvena/temp/export/ZLT_001_001_09_0_02_a.jpg"), "earlier");
    TMorvenPosition position;
    position.SourcePath = station.cardDir() + QStringLiteral("/a.jpg");
    position.SetFullPath(copy);
    position.Imported = true;
    position.Oberflaeche = TMorvenOberflaeche::FromValue(0);
    position.Anzahl = 2;
    TPlugin plugin;
    // A plain rename on Linux would silently replace the target. The move has to report the taken
    // name as an error instead.
    EXPECT_THROW(plugin.MoveToExport(position, 1, 1, root.PluginSettings().FindFormat(QStringLiteral("9x13"))),
                 EInOutError);
    QFile earlier(taken);
    ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
    EXPECT_EQ(earlier.readAll(), QByteArray("earlier"));
    // After the failure the copy is still in its place, so nothing of the customer's picture is
    // lost.
    EXPECT_TRUE(QFileInfo::exists(copy));
}

// A file system without the no-replace rename (renameat2 answers EINVAL,
// as older kernels and some network file systems do), here made so for this
// process by a system-call filter. False when the machine cannot filter.
bool WithoutTheNoReplaceRename()
{
#if defined(__x86_64__)
    // The filter reads from top to bottom. System-call numbers depend on the architecture, so that
    // is compared first; on x86_64 the jump skips the "allow" below it. Then the call number is
    // loaded: renameat2 falls through to the EINVAL answer, and other calls jump one entry further
    // to the final "allow".
    struct sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_renameat2, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EINVAL & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    // Points into the local array. That is enough, because the kernel copies the filter during the
    // prctl call.
    struct sock_fprog program = {static_cast<unsigned short>(std::size(filter)), filter};
    // Without extra privileges the kernel accepts a filter only after the "no new privileges" flag
    // is set, hence this order. Neither can be undone for the process, so the function belongs in
    // a child process that ends afterwards.
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0
        && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
#else
    // The filter is written for x86_64 call numbers. Elsewhere the caller learns that there is no
    // filter and skips its test.
    return false;
#endif
}

// The station refuses the order's lines and the wizard comes back: each copy
// goes back from the export folder under its own name, with what the
// customer changed in it, also where the file system lacks the no-replace
// rename (the way there has a fallback, and so has the way back).
TEST(MorvenaLines, TakenBackCopiesKeepTheirEditsWithoutTheNoReplaceRename)
{
    MorvenaStation station;
    station.createMorvenaRoot();
    TMorvenaApplicationSettings &root = TMorvenaApplicationSettings::Instance();
    const QString card = station.picture(QStringLiteral("a.jpg"));
    const QString copy = root.GetTempDir() + QStringLiteral("/1-a.jpg");
    // The text differs from the picture on the card. If the way back fetched the source again
    // instead of the exported file, the final comparison would show it.
    ASSERT_TRUE(WriteFile(copy, "edited by the customer"));
    // A child does the work because the filter stays until its process ends; in the test process
    // itself it would change renames for the tests that follow.
    const pid_t child = ::fork();
    if (child == 0) {
        // Stays 3 when an exception ends the try block. The other exit codes are 77 for no filter,
        // 4 for an export that failed, 5 for a copy not taken back properly, and 0 for success.
        int code = 3;
        try {
            if (!WithoutTheNoReplaceRename())
                ::_exit(77);
            TMorvenPositionList positions;
            auto position = std::make_unique<TMorvenPosition>();
            position->FormatName = QStringLiteral("9x13");
            position->Oberflaeche = TMorvenOberflaeche::FromValue(0);
            position->Anzahl = 2;
            position->SourcePath = card;
            position->SetFullPath(copy);
            position->Imported = true;
            positions.push_back(std::move(position));
            TPlugin plugin;
            TPluginAuftragPositionList lines;
            plugin.CreatePositions(positions, lines, QStringLiteral("Urlaub"));
            // Two lines are the header and the one picture. The picture must lie under the export
            // name and be gone from the temp folder, or the way back would have nothing to prove.
            const bool exported = lines.size() == 2 && QFileInfo::exists(lines[1]->GetFilename()) && !QFileInfo::exists(copy);
            plugin.TakeBack(positions, lines);
            // A failed export is reported before the way back is looked at, so 4 wins over 5.
            // Success needs the old path in the position and its imported mark still set.
            code = !exported ? 4 : positions[0]->GetFullPath() != copy || !positions[0]->Imported ? 5 : 0;
        } catch (...) {
        }
        ::_exit(code);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    // Waits for the child, so the files read below are in their final state.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // False when a signal ended the child; the exit status has a meaning only after this check.
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77)
        GTEST_SKIP() << "this machine cannot filter system calls";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    QFile taken(copy);
    ASSERT_TRUE(taken.open(QIODevice::ReadOnly));
    // The content is read in the parent, from the disk, independent of what the child reported
    // about its position.
    EXPECT_EQ(taken.readAll(), QByteArray("edited by the customer"));
    // Nothing may remain in the export folder: the file was moved back and not copied.
    EXPECT_TRUE(FilesBelow(root.GetExportDir()).isEmpty());
}

TEST(MorvenaLines, APositionNeverImportedMovesNothing)
{
    MorvenaStation station;
    station.createMorvenaRoot();
    const QString a = station.picture(QStringLiteral("a.jpg"));
    TMorvenPosition position;
    position.FormatName = QStringLiteral("9x13");
    position.SourcePath = a;
    // Without an import the full path is still the picture on the card, and the imported mark has
    // not been set. Moving this file would take the customer's original off the card, so the call
    // has to fail first.
    position.SetFullPath(a);
    TPlugin plugin;
    const TMorvenFormat &format = TMorvenaApplicationSettings::Instance().PluginSettings().FindFormat(position.FormatName);
    EXPECT_ANY_THROW(plugin.MoveToExport(position, 1, 1, format));
    EXPECT_TRUE(QFileInfo::exists(a));
}

} // namespace
} // namespace pelvaro::test

namespace pelvaro::test {
namespace {

TEST_F(WizardTest, EveryControlFitsAndIsTouchSizedAtTheFourResolutions)
{
    for (const QSize screen : {QSize(1920, 1080), QSize(1366, 768), QSize(1280, 1024), QSize(1024, 768)}) {
        SCOPED_TRACE(screen.width());
        // Initialised afresh for each size, so that nothing laid out for the previous screen
        // carries over.
        wizard = std::make_unique<TFrmWizard>(nullptr);
        wizard->Initialize();
        // The size is forced, so the layout is tested at this resolution whatever screen the test
        // machine has. Controls that need more room then stick out and fail the check below.
        wizard->setFixedSize(screen);
        wizard->show();
        QApplication::processEvents();
        const QRect inside = wizard->rect();
        // The type is spelled out because the controls are pointers to different classes, from
        // which no common list type could be deduced.
        for (QWidget *control : std::initializer_list<QWidget *>{
                 wizard->btnApply, wizard->btnCancel, wizard->btnImport, wizard->btnAuftragPositionSave,
                 wizard->btnAuftragPositionEdit, wizard->btnAuftragPositionDelete, wizard->cbxFormat,
                 wizard->cbxOberflaeche, wizard->txtAnzahl, wizard->edtName, wizard->chkPrintAuftragsPositionen}) {
            SCOPED_TRACE(control->objectName().toStdString());
            // The controls sit inside nested containers, so their own coordinates mean little;
            // mapTo translates them into those of the wizard.
            const QRect at(control->mapTo(wizard.get(), QPoint(0, 0)), control->size());
            EXPECT_TRUE(inside.contains(at)) << at.x() << "," << at.y() << " " << at.width() << "x" << at.height();
            EXPECT_GE(control->height(), 54);
        }
        // The choice boxes' arrows are a finger wide (64 px at 1920x1080).
        for (QComboBox *box : {wizard->cbxFormat, wizard->cbxOberflaeche}) {
            // The option takes size and state from the real box, and the style in use then says
            // where it draws the arrow. This measures the styled result and not a configured
            // number.
            QStyleOptionComboBox option;
            option.initFrom(box);
            const QRect arrow = box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, box);
            EXPECT_GE(arrow.width(), wizard->Look().minTouch) << box->objectName().toStdString();
        }
        // The pictures and the positions keep room to work with.
        EXPECT_GE(wizard->lvwFileBrowser->height(), 150);
        EXPECT_GE(wizard->grdAuftragPositionen->height(), 150);
        // The keyboard of this screen leaves the field typed in and the window's buttons free.
        const auto inWindow = [&](QWidget *w) { return QRect(w->mapTo(wizard.get(), QPoint(0, 0)), w->size()); };
        // The buttons are handed to the placement as areas to keep free, and further down the
        // result is checked against the same three rectangles.
        const QList<QRect> buttons{inWindow(wizard->btnApply), inWindow(wizard->btnCancel),
                                   inWindow(wizard->btnImport)};
        const QSize keys = TFrmVirtualKeyboard::WindowSizeFor(screen);
        for (QWidget *field : std::initializer_list<QWidget *>{wizard->edtName, wizard->txtAnzahl}) {
            SCOPED_TRACE(field->objectName().toStdString());
            // The window fills the area: it stays, only the keyboard is placed.
            const TKeyboardFields::TArrangement placed =
                TKeyboardFields::Arrange(inside, keys, inside, inWindow(field), {}, buttons, 8);
            // An empty shift means the window was not moved. It fills the area, so there is no
            // place to move it to.
            EXPECT_EQ(placed.windowShift, QPoint());
            // The arrangement gives the keyboard's top left corner; its size is known from the
            // screen. The rectangle has to lie inside the window and touch neither the field nor a
            // button.
            const QRect at(placed.keys, keys);
            EXPECT_TRUE(inside.contains(at));
            EXPECT_FALSE(at.intersects(inWindow(field)));
            for (const QRect &button : buttons)
                EXPECT_FALSE(at.intersects(button));
        }
        // With the variable set to a folder, a picture of the wizard per screen width is saved
        // there for looking at. Otherwise nothing is written.
        if (!qEnvironmentVariableIsEmpty("MORVENA_SHOTS"))
            wizard->grab().save(qEnvironmentVariable("MORVENA_SHOTS") + QStringLiteral("/wizard-%1.png").arg(screen.width()));
        wizard->hide();
    }
}

} // namespace
} // namespace pelvaro::test

namespace pelvaro::test {
namespace {

TEST_F(WizardTest, TheCardIsBrowsedByTapsInReadableColoursAndTheFieldsBringTheKeyboard)
{
    // Two folders deep, so that the tree has to be opened step by step before any picture shows.
    station.picture(QStringLiteral("DCIM/100DEMO/IMG_0001.JPG"));
    station.picture(QStringLiteral("DCIM/100DEMO/IMG_0002.JPG"));
    const QString card = station.cardDir();
    // The drive has to be mapped before the new wizard is initialised, since its folder tree is
    // built from the drives. The wizard from SetUp knew nothing of this one and is replaced.
    station.mapCardAsDriveE();
    wizard = std::make_unique<TFrmWizard>(nullptr);
    // Set between construction and Initialize(), which is when the tree picks its drive.
    wizard->BrowseDrive = u'E';
    wizard->Initialize();
    wizard->setFixedSize(1024, 768); // the narrowest screen
    wizard->show();
    // Makes the wizard the active window, so that the taps below give their fields the focus, on
    // which the keyboard depends.
    QApplication::setActiveWindow(wizard.get());
    QApplication::processEvents();

    // The drive stands open with its folder, light text on the dark surface.
    TExplorerFolderTree *tree = wizard->lvwDirectoryBrowser;
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    QTreeWidgetItem *drive = tree->topLevelItem(0);
    EXPECT_EQ(drive->text(0), QStringLiteral("E:"));
    ASSERT_EQ(drive->childCount(), 1);
    EXPECT_GE(ContrastRatio(tree->palette().color(QPalette::Text), tree->palette().color(QPalette::Base)), 4.5);
    for (QComboBox *box : {wizard->cbxFormat, wizard->cbxOberflaeche}) {
        // The boxes draw their text with the button colours, so another pair of palette roles is
        // compared than for the tree.
        EXPECT_GE(ContrastRatio(box->palette().color(QPalette::ButtonText), box->palette().color(QPalette::Button)), 4.5);
        EXPECT_GE(box->view()->sizeHintForRow(0), TKioskDialog::MinButtonHeight) << "a row a finger hits";
    }

    // Taps on the folders open them; the pictures of the last one show.
    QTreeWidgetItem *dcim = drive->child(0);
    // The tap goes to the viewport because visualItemRect gives its coordinates. The events are
    // processed afterwards, so the folder's contents are in the tree before they are counted.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(dcim).center());
    QApplication::processEvents();
    ASSERT_EQ(dcim->childCount(), 1);
    EXPECT_TRUE(dcim->isExpanded());
    // The folder two levels down shows whole.
    const QRect demo = tree->visualItemRect(dcim->child(0));
    // Left edge plus text width has to fit into the viewport, so the deeper indent must not cut
    // the name off at this narrow size.
    EXPECT_LE(demo.left() + tree->fontMetrics().horizontalAdvance(dcim->child(0)->text(0)), tree->viewport()->width());
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, demo.center());
    QApplication::processEvents();
    EXPECT_EQ(wizard->lvwFileBrowser->Folder(), card + QStringLiteral("/DCIM/100DEMO"));
    EXPECT_EQ(wizard->lvwFileBrowser->Model()->Files().size(), 2u);

    // The positions' rows are touch-sized and their headings whole.
    EXPECT_GE(wizard->grdAuftragPositionen->verticalHeader()->defaultSectionSize(), TKioskDialog::MinButtonHeight);
    QHeaderView *header = wizard->grdAuftragPositionen->horizontalHeader();
    // Columns 1 to 3 are measured; column 0, the file name, is left out of the demand that the
    // heading fits.
    for (int column = 1; column <= 3; ++column) {
        const QString caption = header->model()->headerData(column, Qt::Horizontal).toString();
        EXPECT_GE(header->sectionSize(column), header->fontMetrics().horizontalAdvance(caption)) << caption.toStdString();
    }

    // A tap on the order name brings the keyboard; keys typed on it land there.
    QTest::mouseClick(wizard->edtName, Qt::LeftButton);
    TKeyboardFields *fields = wizard->KeyboardFields();
    // The pointer is tested before it is used: the keyboard may not exist until a field has called
    // for it.
    ASSERT_TRUE(fields->Keyboard() && fields->Keyboard()->isVisible());
    TFrmVirtualKeyboard &keyboard = *fields->Keyboard();
    // The cell in column 4, row 1 is the "e" key, as the order name shows after the tap.
    const QPoint e = keyboard.CellRect(4, 1).center();
    QTest::mousePress(&keyboard, Qt::LeftButton, {}, e);
    QTest::mouseRelease(&keyboard, Qt::LeftButton, {}, e);
    QApplication::processEvents();
    EXPECT_EQ(wizard->OrderName(), QStringLiteral("e"));
    // A tap among the folders puts it away; one on the count brings it back.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(drive).center());
    EXPECT_FALSE(keyboard.isVisible());
    QTest::mouseClick(wizard->txtAnzahl, Qt::LeftButton);
    EXPECT_TRUE(keyboard.isVisible());
    // Enter finishes the count and shows "Speichern" again.
    const QPoint enter = keyboard.CellRect(14, 1).center();
    QTest::mousePress(&keyboard, Qt::LeftButton, {}, enter);
    QTest::mouseRelease(&keyboard, Qt::LeftButton, {}, enter);
    QApplication::processEvents();
    EXPECT_FALSE(keyboard.isVisible());
    // The focus may still be in the field after Enter, so a tap has to bring the keyboard back
    // even without a change of focus.
    QTest::mouseClick(wizard->txtAnzahl, Qt::LeftButton);
    EXPECT_TRUE(keyboard.isVisible()) << "a tap on the count brings it back";
    wizard->hide();
    // The keyboard is a window of its own; it must not be left standing when the wizard closes.
    EXPECT_FALSE(keyboard.isVisible());
}

// "Übernehmen" without a name over the modal window: the message box comes up
// with the keyboard out of its way and, once answered, the keyboard is back
// at the name and types into it (it was left blocked by the window before).
TEST_F(WizardTest, AfterTheNoNameMessageTheKeyboardTypesTheName)
{
    // An application-modal window blocks input to other windows. The keyboard is one of them, so
    // this is the condition under which its keys have to keep working.
    wizard->setWindowModality(Qt::ApplicationModal);
    wizard->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(wizard.get()));
    QApplication::setActiveWindow(wizard.get());
    QTest::mouseClick(wizard->edtName, Qt::LeftButton);
    TFrmVirtualKeyboard *keyboard = wizard->KeyboardFields()->Keyboard();
    ASSERT_TRUE(keyboard && keyboard->isVisible());
    // The real box, answered by a tap on its OK as soon as it shows.
    QString message;
    bool keyboardAside = false;
    // The tap on "Übernehmen" does not return until the message is answered, because the box runs
    // its own event loop. A timer firing within that loop is what can answer it.
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *box = qobject_cast<TKioskMessageDlg *>(w);
            if (!box || !box->isVisible())
                continue;
            // Stopped before the tap, so that no further tick taps the box again while it closes.
            answer.stop();
            message = box->lblText->text();
            // Noted while the message is still up; after the answer the keyboard is expected back
            // and the state could no longer be seen.
            keyboardAside = !keyboard->isVisible();
            QTest::mouseClick(box->Button(mbOK), Qt::LeftButton);
        }
    });
    answer.start(50);
    QTest::mouseClick(wizard->btnApply, Qt::LeftButton);
    // Lets the events that follow the closing of the box run, among them those that bring the
    // keyboard back to the name.
    QApplication::processEvents();
    EXPECT_EQ(message, QStringLiteral("Bitte vergeben Sie einen Auftragsnamen."));
    EXPECT_TRUE(keyboardAside) << "the keyboard stood over the message";
    ASSERT_TRUE(keyboard->isVisible()) << "the keyboard comes back at the name";
    EXPECT_TRUE(wizard->isVisible());
    for (const QPoint cell : {QPoint(4, 1), QPoint(4, 1)}) { // "e", twice
        const QPoint at = keyboard->CellRect(cell.x(), cell.y()).center();
        QTest::mousePress(keyboard, Qt::LeftButton, {}, at);
        QTest::mouseRelease(keyboard, Qt::LeftButton, {}, at);
        QApplication::processEvents();
    }
    // Two letters and not one: the keyboard has to go on typing after the first key.
    EXPECT_EQ(wizard->OrderName(), QStringLiteral("ee"));
    wizard->hide();
}

TEST_F(WizardTest, TheProtocolIsPagedThroughBeforeItPrints)
{
    std::vector<std::unique_ptr<TMorvenPosition>> positions;
    // The file names differ from IMG_0000 to IMG_0109, so no two positions are summed and the
    // report gets 110 rows, enough for three pages.
    for (int i = 0; i < 110; ++i) {
        auto position = std::make_unique<TMorvenPosition>();
        position->SourcePath = QStringLiteral("/card/IMG_%1.JPG").arg(i, 4, 10, QLatin1Char('0'));
        position->FormatName = QStringLiteral("10x15");
        position->Oberflaeche = TMorvenOberflaeche::FromValue(1);
        position->Anzahl = 1;
        positions.push_back(std::move(position));
    }
    TRptMorvenPositionen report;
    report.Fill(QStringLiteral("Urlaub"), positions);
    ASSERT_EQ(report.Pages(1000).size(), 3u);

    QStringList seen;
    // Both start with the opposite of what is expected at the end. If the steps below did not run,
    // the final checks would fail rather than pass by accident.
    bool nextAtEnd = true, previousAtEnd = false;
    // Queued before Preview(), which blocks until the dialog closes. The call is carried out once
    // the dialog's event loop is running, when it is the active modal widget.
    QTimer::singleShot(0, [&] {
        QWidget *dialog = QApplication::activeModalWidget();
        ASSERT_NE(dialog, nullptr);
        auto *label = dialog->findChild<QLabel *>(QStringLiteral("lblSeite"));
        auto *picture = dialog->findChild<QLabel *>(QStringLiteral("imgSeite"));
        auto *next = dialog->findChild<QPushButton *>(QStringLiteral("btnNaechsteSeite"));
        auto *previous = dialog->findChild<QPushButton *>(QStringLiteral("btnVorherigeSeite"));
        ASSERT_TRUE(label && picture && next && previous);
        EXPECT_FALSE(previous->isEnabled());
        // The picture is kept as an image so that it can be compared with the page shown after
        // "next".
        QImage first = picture->pixmap().toImage();
        seen << label->text();
        next->click();
        seen << label->text();
        EXPECT_NE(picture->pixmap().toImage(), first) << "another page shows";
        next->click();
        seen << label->text();
        nextAtEnd = next->isEnabled();
        previous->click();
        seen << label->text();
        previousAtEnd = previous->isEnabled();
        // The preview has to be closed here, since report.Preview() below does not return while
        // the dialog is open.
        dialog->findChild<QPushButton *>(QStringLiteral("btnSchliessen"))->click();
    });
    report.Preview(nullptr);
    // One entry per step: page 1 on opening, forward to 2 and 3, then back to 2. This also shows
    // that page 3 was the last, where "next" is disabled.
    EXPECT_EQ(seen, (QStringList{QStringLiteral("Seite 1 von 3"), QStringLiteral("Seite 2 von 3"),
                                 QStringLiteral("Seite 3 von 3"), QStringLiteral("Seite 2 von 3")}));
    EXPECT_FALSE(nextAtEnd);
    EXPECT_TRUE(previousAtEnd);
}


TEST_F(WizardTest, TheProtocolReadsOnTheScreenAndPrintsOnTheDefaultPrinter)
{
    // Readable on every screen: the rows' text of the preview's page picture.
    for (const int area : {1080, 1024, 768}) {
        SCOPED_TRACE(area);
        // Works out the height of the page picture for the screen and from it the size of the row
        // text, without opening a window. Further down the same minimum is checked on the picture
        // really shown.
        EXPECT_GE(TRptMorvenPositionen::BodyPixelSize(TRptMorvenPositionen::PreviewPageHeight(area, 64, 12)), 18);
    }
    std::vector<std::unique_ptr<TMorvenPosition>> positions;
    auto position = std::make_unique<TMorvenPosition>();
    position->SourcePath = QStringLiteral("/card/IMG_0001.JPG");
    position->FormatName = QStringLiteral("10x15");
    position->Oberflaeche = TMorvenOberflaeche::FromValue(1);
    position->Anzahl = 2;
    positions.push_back(std::move(position));
    TRptMorvenPositionen report;
    report.Fill(QStringLiteral("Urlaub"), positions);

    const QString printed = station.scratch().file(QStringLiteral("printed"));
    struct TCase
    {
        bool printer;
        const char *message; // nullptr: printed, the preview closed
    };
    const TCase cases[] = {
        {true, nullptr},
        {false, "Das Auftragsprotokoll konnte nicht gedruckt werden.\r\nEs ist kein Drucker eingerichtet."},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.printer);
        // The simulated service writes PDF files into the folder instead of printing. Its queue
        // list stays empty in the second case, which stands for a station without a printer.
        auto service = std::make_unique<TSimulatedPrinterService>(printed);
        if (c.printer)
            service->QueueList.push_back({QStringLiteral("Demo-Drucker"), QStringLiteral("Demo-Drucker"), true});
        // The service in use is kept and put back after the preview, so that later tests do not
        // print into this station's folder.
        auto old = Services::SetPrinterService(std::move(service));
        Boxes boxes;
        int textPx = 0;
        bool closedByPrint = false;
        // As the dialog blocks, the steps are queued beforehand and run inside it.
        QTimer::singleShot(0, [&] {
            QWidget *dialog = QApplication::activeModalWidget();
            ASSERT_NE(dialog, nullptr);
            // Calculated from the height of the picture in the dialog, so scaling the page down to
            // fit would show up here.
            textPx = TRptMorvenPositionen::BodyPixelSize(
                dialog->findChild<QLabel *>(QStringLiteral("imgSeite"))->pixmap().height());
            dialog->findChild<QPushButton *>(QStringLiteral("btnDrucken"))->click();
            // Read right after the click: a successful print closes the preview, a failed one
            // leaves it open behind its message.
            closedByPrint = !dialog->isVisible();
            // After a failed print the dialog is still open and has to be closed by hand, or
            // Preview() would not return.
            if (dialog->isVisible())
                dialog->findChild<QPushButton *>(QStringLiteral("btnSchliessen"))->click();
        });
        report.Preview(nullptr);
        Services::SetPrinterService(std::move(old));
        EXPECT_GE(textPx, 18);
        if (c.message) {
            EXPECT_EQ(boxes.texts, QStringList{QString::fromUtf8(c.message)});
            EXPECT_FALSE(closedByPrint);
        } else {
            EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join(u'|').toStdString();
            EXPECT_TRUE(closedByPrint);
            // One click makes one file, named after the printer. The case without a printer comes
            // second, so the folder holds nothing else at this point.
            EXPECT_EQ(QDir(printed).entryList({QStringLiteral("Demo-Drucker-*.pdf")}).size(), 1);
        }
    }
}

} // namespace
} // namespace pelvaro::test
