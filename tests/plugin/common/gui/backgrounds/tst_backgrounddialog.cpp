// "Hintergrund bearbeiten" driven as a customer would: which controls each
// choice enables, the picture checks of OK, editing a copy of the picture, the
// answers it gives, and its place on each screen size.

#include "bgbordersupport.h"

#include "plugin/common/gui/backgrounds/ufrmpluginbackgroundcustomizedlg.h"
#include "plugin/common/gui/layouteditor/ucomboboxcolorrepository.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>

namespace pelvaro::test {

namespace {

// Each test gets a new book and opens its own dialogs on the book's window. They are locals of the
// test and so are gone before the window is.
class BackgroundDialog : public ::testing::Test
{
protected:
    std::unique_ptr<TFrmPluginBackgroundCustomizeDlg> Open(bool doubleAllowed = true)
    {
        auto dlg = std::make_unique<TFrmPluginBackgroundCustomizeDlg>(&book.window);
        // Set before show, because showing the dialog is when a spread is taken back on a product
        // without spreads.
        dlg->DoubleAllowed = doubleAllowed;
        dlg->TempFolder = book.dir.file("temp");
        dlg->show();
        // Lets the pending show and layout events run, so that the mouse clicks and geometry
        // checks meet a finished window.
        QApplication::processEvents();
        return dlg;
    }
    BgBook book;
};

TEST_F(BackgroundDialog, EachChoiceEnablesItsControls)
{
    auto dlg = Open();
    EXPECT_TRUE(dlg->rbBackgroundEnable->isChecked());
    EXPECT_TRUE(dlg->rbFormatSidedSingle->isChecked());
    EXPECT_TRUE(dlg->rbTargetCurrent->isChecked());
    EXPECT_EQ(dlg->cbxColor->Selected(), TColor(clBlack));

    struct Case { QRadioButton *choice; bool picture; bool colour; int action; };
    // The picture is the default choice and comes last here, so its controls are seen to be
    // enabled again after having been disabled.
    const Case cases[] = {{dlg->rbBackgroundEnableColor, false, true, 1},
                          {dlg->rbBackgroundDisable, false, false, 2},
                          {dlg->rbBackgroundEnable, true, false, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.choice->text().toStdString());
        // Clicks near the left edge at half height, where the round indicator is; a radio button
        // does not react over its whole width if its text is shorter.
        QTest::mouseClick(c.choice, Qt::LeftButton, Qt::NoModifier, QPoint(10, c.choice->height() / 2));
        EXPECT_EQ(dlg->btnSelectImage->isEnabled(), c.picture);
        EXPECT_EQ(dlg->btnImageEdit->isEnabled(), c.picture);
        EXPECT_EQ(dlg->edtImageFilename->isEnabled(), c.picture);
        EXPECT_EQ(dlg->cbxColor->isEnabled(), c.colour);
        EXPECT_TRUE(dlg->btnOK->isEnabled());
        EXPECT_EQ(dlg->GetAction(), c.action);
        // Without the colour choice the answer is clNone, whatever the colour box still shows.
        EXPECT_EQ(dlg->GetColor(), c.colour ? TColor(clBlack) : TColor(clNone));
    }
}

TEST_F(BackgroundDialog, AColourIsForOnePageAndASpreadOnlyWhereTheProductHasThem)
{
    auto dlg = Open();
    dlg->rbFormatSidedDouble->click();
    ASSERT_TRUE(dlg->IsDoubleSided());
    QTest::mouseClick(dlg->rbBackgroundEnableColor, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    EXPECT_FALSE(dlg->IsDoubleSided()) << "a colour switches to \"Seite\"";
    dlg->rbFormatSidedDouble->click();
    EXPECT_TRUE(dlg->IsDoubleSided()) << "and may be set to a spread afterwards";
    // A colour never asks for picture correction.
    EXPECT_FALSE(dlg->GetCorrection());
    dlg->reject();

    auto single = Open(false);
    EXPECT_FALSE(single->rbFormatSidedDouble->isEnabled());
    // The spread is set while the dialog is hidden, so that only showing it again can put it back.
    single->hide();
    single->SetSided(1);
    single->show(); // shown again on a single-sided product: back to "Seite"
    EXPECT_FALSE(single->IsDoubleSided());
}

// A refused picture gives exactly one message and leaves the dialog open, so the same dialog goes
// through an empty name, a missing file and finally a good picture.
TEST_F(BackgroundDialog, OkChecksThePicture)
{
    auto dlg = Open();
    struct Case { QString file; const char *message; };
    const Case cases[] = {{QString(), "Bitte wählen Sie ein Hintergrundbild aus."},
                          {book.dir.file("fehlt.jpg"), "Die angegebene Datei existiert nicht."}};
    for (const Case &c : cases) {
        book.messages.clear();
        dlg->edtImageFilename->setText(c.file);
        QTest::mouseClick(dlg->btnOK, Qt::LeftButton);
        EXPECT_EQ(book.messages, QStringList{c.message});
        EXPECT_TRUE(dlg->isVisible());
    }
    book.messages.clear();
    dlg->edtImageFilename->setText(book.imageA);
    QTest::mouseClick(dlg->btnOK, Qt::LeftButton);
    EXPECT_TRUE(book.messages.isEmpty());
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    EXPECT_EQ(dlg->GetImageFile(), book.imageA);
    EXPECT_TRUE(dlg->GetCorrection());
}

// The editor is handed a working copy named bg_custom.jpg. Only a reported save makes that copy
// the answer of the dialog; otherwise the chosen picture stays.
TEST_F(BackgroundDialog, ChoosingAndEditingWorkOnACopy)
{
    auto dlg = Open();
    // Takes the place of the file chooser. The start folder is empty because nothing has been
    // chosen yet; afterwards LastFolder holds the picture's folder.
    dlg->AskImageFile = [&](const QString &start, QString &file) {
        EXPECT_EQ(start, QString());
        file = book.imageB;
        return true;
    };
    QTest::mouseClick(dlg->btnSelectImage, Qt::LeftButton);
    EXPECT_EQ(dlg->edtImageFilename->text(), book.imageB);
    EXPECT_EQ(dlg->LastFolder, QFileInfo(book.imageB).absolutePath());

    QFile original(book.imageB);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    const QByteArray originalBytes = original.readAll();
    int edits = 0;
    bool save = false;
    // Overwrites the file in both rounds and differs only in what it reports. The flag is captured
    // by reference, so setting it between the clicks is enough.
    dlg->OnImageEdit = [&](const QString &file, const QString &, bool &saved, bool &) {
        ++edits;
        EXPECT_EQ(QFileInfo(file).fileName(), "bg_custom.jpg");
        EXPECT_TRUE(QFileInfo(file).isWritable());
        QImage red(400, 300, QImage::Format_RGB32);
        red.fill(Qt::red);
        red.save(file, "JPEG");
        saved = save;
    };
    // The file on disk has been overwritten by now, but without a reported save the dialog ignores
    // it.
    QTest::mouseClick(dlg->btnImageEdit, Qt::LeftButton); // edited but not saved
    EXPECT_EQ(dlg->EditedFile, QString());
    EXPECT_EQ(dlg->GetImageFile(), book.imageB);
    save = true;
    QTest::mouseClick(dlg->btnImageEdit, Qt::LeftButton);
    EXPECT_EQ(edits, 2);
    EXPECT_EQ(QFileInfo(dlg->GetImageFile()).fileName(), "bg_custom.jpg");
    EXPECT_FALSE(dlg->GetCorrection()) << "the customer corrected the picture himself";
    // The hint takes the place of the file name while an edited copy is in use.
    EXPECT_TRUE(dlg->edtImageEditedHint->isVisible());
    EXPECT_FALSE(dlg->edtImageFilename->isVisible());
    EXPECT_EQ(dlg->edtImageEditedHint->text(), "Benutzerdefiniertes Bild");
    QFile again(book.imageB);
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_EQ(again.readAll(), originalBytes) << "the customer's picture stays as it was";

    // The edited copy gone when shown again: forgotten.
    dlg->hide();
    // The copy disappears while the dialog is hidden, so it is the next show that has to notice.
    // Correction applies again, as the answer is no longer an edited picture.
    QFile::remove(dlg->EditedFile);
    dlg->show();
    EXPECT_EQ(dlg->EditedFile, QString());
    EXPECT_TRUE(dlg->GetCorrection());
}

TEST_F(BackgroundDialog, FitsEachScreenAtTouchSize)
{
    for (auto [w, h] : {std::pair{1920, 1080}, {1366, 768}, {1280, 1024}, {1024, 768}}) {
        SCOPED_TRACE(testing::Message() << w << "x" << h);
        // The window is sized before the dialog is opened, and every size gets a new dialog.
        book.window.setGeometry(0, 0, w, h);
        auto dlg = Open();
        EXPECT_TRUE(QRect(0, 0, w, h).contains(dlg->frameGeometry()))
            << dlg->frameGeometry().width() << "x" << dlg->frameGeometry().height();
        for (QWidget *child : dlg->findChildren<QWidget *>()) {
            // Hidden controls have no place to check, and children that are windows of their own,
            // such as popups, may lie outside the dialog.
            if (!child->isVisible() || child->window() != dlg.get())
                continue;
            // Children can be nested, so their position is mapped to the dialog before it is
            // compared with the dialog's area.
            const QRect r(child->mapTo(dlg.get(), QPoint(0, 0)), child->size());
            EXPECT_TRUE(dlg->rect().contains(r)) << child->objectName().toStdString();
            // The minimum touch height is asked only of buttons and combo boxes; labels and edit
            // fields may be lower.
            if (qobject_cast<QAbstractButton *>(child) || qobject_cast<QComboBox *>(child)) {
                EXPECT_GE(child->height(), dlg->Look().minTouch) << child->objectName().toStdString();
            }
        }
        dlg->reject();
    }
}

} // namespace

} // namespace pelvaro::test

namespace pelvaro::test {

namespace {

// Shared hands out the same dialog until it is deleted or released. Target 2 is all pages, and a
// new dialog starts at 0, the current page.
TEST(BackgroundDialogShared, KeepsTheChoicesForTheRunAndSurvivesTheRunsCleanUp)
{
    BgBook book;
    TFrmPluginBackgroundCustomizeDlg &first = TFrmPluginBackgroundCustomizeDlg::Shared();
    first.rbTargetAll->setChecked(true);
    EXPECT_EQ(&TFrmPluginBackgroundCustomizeDlg::Shared(), &first);
    EXPECT_EQ(TFrmPluginBackgroundCustomizeDlg::Shared().GetTarget(), 2);
    // The dialog is deleted without ReleaseShared being told, so the next call has to notice that
    // and build a new one. The reference first must not be used from here on.
    delete &first; // what the end of a run does to the windows it left
    TFrmPluginBackgroundCustomizeDlg &next = TFrmPluginBackgroundCustomizeDlg::Shared();
    EXPECT_EQ(next.GetTarget(), 0) << "a fresh dialog for the next run";
    TFrmPluginBackgroundCustomizeDlg::ReleaseShared();
    TFrmPluginBackgroundCustomizeDlg::ReleaseShared(); // twice is harmless
}

} // namespace

} // namespace pelvaro::test
