// The custom-background operation on a demo book: which pages and sides get
// the background (or lose it), a spread opened on its right page, the dialog
// again after a refused picture, the correction of an edited picture, Adobe
// RGB pictures, and the visible canvas's undo of the current page's change.

#include "bgbordersupport.h"

#include "plugin/common/gui/ufrapluginkonfigurationbackgroundrenderer.h"
#include "plugin/common/gui/backgrounds/ufrapluginkonfigurationbackgroundcustomcontroller.h"
#include "plugin/common/gui/backgrounds/ufrmpluginbackgroundcustomizedlg.h"
#include "plugin/common/gui/layouteditor/ulayouteditorlayoutchange.h"
#include "plugin/common/gui/layouteditor/layouteditorsupport.h"
#include "plugin/common/model/upluginexplorerselectedfiles.h"
#include "system/uexception.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QLineEdit>
#include <QRadioButton>
#include <gtest/gtest.h>

namespace pelvaro::test {

namespace {

using ST = TPluginProjektPageLayoutSideType;

// The counterpart of BgPageImages: it returns template and imported backgrounds alike, in list
// order, as pointers the page still owns. The tests call it after Execute, since that changes the
// areas.
std::vector<TPluginProjektPageLayoutImageArea *> BgBackgrounds(const TPluginProjektPageLayout &page)
{
    std::vector<TPluginProjektPageLayoutImageArea *> found;
    for (const auto &area : page.Areas)
        if (auto *image = dynamic_cast<TPluginProjektPageLayoutImageArea *>(area.get()); image && image->IsBackground())
            found.push_back(image);
    return found;
}

// Per page: "L"/"R" for each custom (page-sized, imported) background of a
// side, "t" for the template's background left in place, "-" for none.
QString BgMarks(const BgBook &book)
{
    QStringList pages;
    for (const auto &page : book.pages) {
        QString marks;
        // An empty file name tells the template's background from an imported one. The letters
        // follow the order of the areas, so "tR" is a template background still in place followed
        // by an imported one on the right side.
        for (auto *bg : BgBackgrounds(*page))
            marks += bg->FileName.isEmpty() ? 't' : (bg->OwnerSide == ST::stRight ? 'R' : 'L');
        pages << (marks.isEmpty() ? QStringLiteral("-") : marks);
    }
    return pages.join(' ');
}

// Compares pictures by content where the names are bound to differ.
QByteArray BgFileHash(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Md5);
}

// The controllers that Make builds within one test share the book, the list of used files and the
// dialog, so choices made in the dialog carry over from one controller to the next.
class BackgroundController : public ::testing::Test
{
protected:
    // Every test sets ShowModal itself to play the customer. The controller refers to members of
    // the fixture and must not outlive it.
    std::unique_ptr<TFraPluginKonfigurationBackgroundCustomController> Make(int page, ST side)
    {
        auto c = std::make_unique<TFraPluginKonfigurationBackgroundCustomController>(book.definition, book.pages, page,
                                                                                     side, book.buffer, &used);
        c->Dialog = &dialog;
        c->TempDir = book.dir.file("temp");
        c->ImageTargetDir = book.dir.file("work");
        c->ImportPrefix = QStringLiteral("TST_");
        // Conversion is off by default, and only the Adobe RGB test switches it on.
        c->AdobeRgbActive = 0;
        // Notes the index of each page reported as done, so a test can tell that the callback ran.
        c->OnPageDone = [this](TFraLayoutEditor *, int index) { done.push_back(index); };
        QDir().mkpath(c->TempDir);
        return c;
    }

    // Declared before the dialog, whose parent is the book's window. Members are destroyed in
    // reverse order, so the dialog leaves its parent first; otherwise the window would delete a
    // child that is itself a member.
    BgBook book;
    TPluginExplorerSelectedFiles used;
    TFrmPluginBackgroundCustomizeDlg dialog{&book.window};
    std::vector<int> done;
};

TEST_F(BackgroundController, EachChoiceReachesItsPagesAndSides)
{
    struct Case
    {
        const char *name;
        int action; // 0 picture, 1 colour, 2 none
        // 0 is a single page, 1 a spread.
        int sided;
        // 0 is the current page, 1 the current and the following ones, 2 all of them.
        int target;
        int page;
        ST side;
        // The marks of pages 0 to 3 as BgMarks writes them. For example, a colour from page 2 on
        // gives "t t LR L" with single pages, as the last spread's right side is off, but "t t LR
        // LR" over spreads, where the last page gets both halves.
        const char *expected;
    };
    // The book's template backgrounds lie on the left pages ("t"), the first
    // spread's on its right page, its left page being off.
    const Case cases[] = {
        {"picture, this page", 0, 0, 0, 1, ST::stLeft, "t L t t"},
        {"picture, right page", 0, 0, 0, 1, ST::stRight, "t tR t t"},
        {"spread opened on its right page", 0, 1, 0, 1, ST::stRight, "t LR t t"},
        {"colour from here on", 1, 0, 1, 2, ST::stLeft, "t t LR L"},
        {"colour over spreads", 1, 1, 1, 2, ST::stLeft, "t t LR LR"},
        {"nothing on all pages", 2, 0, 2, 2, ST::stRight, "- - - -"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from untouched pages, borrowed from a second book. While that book
        // lives its message handler is the one installed, so boxes shown during a case land in its
        // list and not in the fixture's.
        BgBook fresh;
        book.pages.swap(fresh.pages);
        done.clear();
        auto controller = Make(c.page, c.side);
        // Returning true stands for OK. Since the dialog is shared between cases, each group of
        // buttons is set anew every time.
        controller->ShowModal = [&](TFrmPluginBackgroundCustomizeDlg &dlg) {
            QRadioButton *choice[] = {dlg.rbBackgroundEnable, dlg.rbBackgroundEnableColor, dlg.rbBackgroundDisable};
            // The choice has to come before the format, because clicking the colour sets the
            // format back to a single page.
            choice[c.action]->click();
            // The picture is filled in for every case; with a colour or no background it must have
            // no effect.
            dlg.edtImageFilename->setText(book.imageA);
            (c.sided ? dlg.rbFormatSidedDouble : dlg.rbFormatSidedSingle)->click();
            QRadioButton *target[] = {dlg.rbTargetCurrent, dlg.rbTargetRemaining, dlg.rbTargetAll};
            target[c.target]->click();
            return true;
        };
        ASSERT_TRUE(controller->Execute());
        EXPECT_EQ(BgMarks(book), c.expected);
        EXPECT_EQ(controller->LastTarget, c.target);
        EXPECT_FALSE(done.empty());
        for (const auto &page : book.pages)
            for (auto *bg : BgBackgrounds(*page)) {
                // Template backgrounds have no picture, so the checks below are for imported ones
                // only.
                if (bg->FileName.isEmpty())
                    continue;
                // The size is one page even for a spread, as each side gets a picture of its own.
                EXPECT_EQ(QImageReader(bg->FileName).size(), QSize(1500, 1000)) << "a page-sized picture " << bg->FileName.toStdString();
                // The prefix handed over ends in one underscore, and the import puts a second one
                // after it.
                EXPECT_TRUE(QFileInfo(bg->FileName).fileName().startsWith("TST__"));
                EXPECT_EQ(bg->Width, 1500);
                EXPECT_EQ(bg->BackgroundSideMode == TPluginProjektPageLayoutSideMode::smDouble, c.sided == 1);
                // Only a customer's picture is marked for correction, a colour is not.
                EXPECT_EQ(bg->Correction, c.action == 0);
                // Black is what the dialog offers when no other colour is picked, and no case
                // picks one.
                if (c.action == 1) {
                    EXPECT_EQ(bg->Color, TColor(clBlack));
                }
            }
        // The rendered files are gone; the imported copies stay.
        for (const char *name : {"bg_render.jpg", "bg_render1.jpg", "bg_render2.jpg", "bg_color.jpg"})
            EXPECT_FALSE(QFile::exists(QDir(controller->TempDir).filePath(name))) << name;
        // The fixture gets its own pages back, and the changed ones go away with the borrowed book
        // at the end of the round.
        book.pages.swap(fresh.pages);
    }
}

// The colour is imported once for each side of the spread: the file names differ while the bytes
// are the same.
TEST_F(BackgroundController, AColourOverASpreadUsesOneColourPictureForBothPages)
{
    auto controller = Make(1, ST::stLeft);
    controller->ShowModal = [&](TFrmPluginBackgroundCustomizeDlg &dlg) {
        dlg.rbBackgroundEnableColor->click();
        dlg.rbFormatSidedDouble->click();
        return true;
    };
    ASSERT_TRUE(controller->Execute());
    const auto backgrounds = BgBackgrounds(*book.pages[1]);
    ASSERT_EQ(backgrounds.size(), 2u);
    EXPECT_NE(backgrounds[0]->FileName, backgrounds[1]->FileName);
    EXPECT_EQ(BgFileHash(backgrounds[0]->FileName), BgFileHash(backgrounds[1]->FileName));
}

// With ShowDialog off, the controller first tries the given picture without asking. A picture of
// 200 x 150 is too small for a page of 1500 x 1000, so the warning comes and the dialog opens
// after all, where the test picks a large one.
TEST_F(BackgroundController, APictureFromTheBrowserTooSmallWarnsAndOpensTheDialog)
{
    const QString small = MakeDemoJpeg(book.dir, "klein.jpg", Qt::red, Qt::red, QSize(200, 150));
    auto controller = Make(1, ST::stLeft);
    controller->ShowDialog = false;
    controller->ImageFile = small;
    controller->SetTarget(0);
    controller->SetSided(0);
    int shown = 0;
    controller->ShowModal = [&](TFrmPluginBackgroundCustomizeDlg &dlg) {
        ++shown;
        // The dialog opens with the refused picture already filled in.
        EXPECT_EQ(dlg.edtImageFilename->text(), small);
        dlg.edtImageFilename->setText(book.imageB);
        return true;
    };
    ASSERT_TRUE(controller->Execute());
    EXPECT_EQ(shown, 1);
    ASSERT_FALSE(book.messages.isEmpty());
    EXPECT_TRUE(book.messages.first().startsWith("Das ausgewählte Bild ist zu klein"));
    EXPECT_EQ(BgMarks(book), "t L t t");
    // Only the accepted picture is entered as used, not the refused one.
    ASSERT_EQ(used.Count(), 1);
}

TEST_F(BackgroundController, CancelChangesNothing)
{
    const QByteArray before = BgPageText(*book.pages[1], book.dir);
    auto controller = Make(1, ST::stLeft);
    controller->ShowModal = [](TFrmPluginBackgroundCustomizeDlg &) { return false; };
    EXPECT_FALSE(controller->Execute());
    EXPECT_EQ(BgPageText(*book.pages[1], book.dir), before);
    // LastTarget is still -1, so a caller can tell that no choice was carried out.
    EXPECT_EQ(controller->LastTarget, -1);
}

TEST_F(BackgroundController, AnEditedPictureGoesInWithoutCorrection)
{
    auto controller = Make(1, ST::stLeft);
    // This editor changes nothing and only reports a save; that alone is enough to switch the
    // correction off.
    controller->OnImageEdit = [](const QString &, const QString &, bool &saved, bool &) { saved = true; };
    controller->ShowModal = [&](TFrmPluginBackgroundCustomizeDlg &dlg) {
        dlg.edtImageFilename->setText(book.imageA);
        dlg.btnImageEditClick();
        return true;
    };
    ASSERT_TRUE(controller->Execute());
    const auto backgrounds = BgBackgrounds(*book.pages[1]);
    ASSERT_EQ(backgrounds.size(), 1u);
    EXPECT_FALSE(backgrounds[0]->Correction);
    dialog.EditedFile.clear();
}

TEST_F(BackgroundController, AdobeRgbPicturesAreConvertedWhenTheTestPassedElseNamed)
{
    // A picture that says it was taken in Adobe RGB.
    QImage picture(1500, 1000, QImage::Format_RGB32);
    picture.fill(QColor(40, 160, 90));
    const QString adobe = book.dir.file("adobe.jpg");
    QImageWriter writer(adobe, "jpeg");
    // The pixels are ordinary ones; the description text is what marks the file as Adobe RGB.
    writer.setText("Description", "Adobe RGB (1998)");
    ASSERT_TRUE(writer.write(picture));
    const QString profile = QDir(programDir()).filePath("srgb.icm");
    // Both rounds work on the same page. The second replaces the background of the first, so the
    // marks stay "t L t t" instead of gaining another "L".
    for (int active : {0, 1}) {
        SCOPED_TRACE(active);
        // The messages of the round before would otherwise be counted again.
        book.messages.clear();
        auto controller = Make(1, ST::stLeft);
        controller->AdobeRgbActive = active;
        controller->ProfileFile = profile;
        controller->ShowModal = [&](TFrmPluginBackgroundCustomizeDlg &dlg) {
            dlg.rbBackgroundEnable->click();
            dlg.edtImageFilename->setText(adobe);
            return true;
        };
        ASSERT_TRUE(controller->Execute());
        // The picture is listed whether or not it is converted; the setting only decides between
        // converting it silently and showing a message that names it.
        EXPECT_EQ(controller->AdobeRgbFiles, QStringList{"adobe.jpg"});
        if (active) {
            EXPECT_TRUE(book.messages.isEmpty()) << book.messages.join('|').toStdString();
        } else {
            ASSERT_EQ(book.messages.size(), 1);
            EXPECT_TRUE(book.messages.first().contains("adobe.jpg"));
            EXPECT_TRUE(book.messages.first().startsWith("Die folgenden Bilder wurden im AdobeRGB Farbraum"));
        }
        // The converted picture is a temporary file and has to be gone once it is imported.
        EXPECT_FALSE(QFile::exists(QDir(controller->TempDir).filePath("bg_custom_srgb.jpg")));
        EXPECT_EQ(BgMarks(book), "t L t t");
        // The entry is found by the bare name of the imported copy, and its source is the
        // customer's own file, not the converted one.
        EXPECT_EQ(used.FindByFileName(QFileInfo(BgBackgrounds(*book.pages[1])[0]->FileName).fileName())->SourceFile, adobe);
    }
}

// The order matters: the record is made while the page is still unchanged, the controller then
// changes the page, and only afterwards does the record go to the canvas as an undo step.
TEST_F(BackgroundController, UndoPutsTheCurrentPageBackByteForByte)
{
    TPluginProjektPageLayout &page = *book.pages[1];
    // The visible canvas shows the page and holds its undo steps, while the controller works with
    // the hidden buffer canvas.
    book.visible->LoadLayout(&page, &book.definition, TScreenResolution::CreateSize(1920, 1080), false);
    const QByteArray before = BgPageText(page, book.dir);
    auto record = std::make_unique<TLayoutEditorActionLayoutChange>(1, nullptr, &page, &book.definition, book.visible);
    auto controller = Make(1, ST::stLeft);
    controller->ShowModal = [&](TFrmPluginBackgroundCustomizeDlg &dlg) {
        dlg.rbBackgroundEnable->click();
        dlg.edtImageFilename->setText(book.imageB);
        dlg.rbFormatSidedDouble->click();
        dlg.rbTargetCurrent->click();
        return true;
    };
    ASSERT_TRUE(controller->Execute());
    // The record covers one page, so the change must have been limited to the current one.
    ASSERT_EQ(controller->LastTarget, 0);
    // Without a real change, the comparison after the undo would prove nothing.
    ASSERT_NE(BgPageText(page, book.dir), before);
    book.visible->AddUndoAction(std::move(record));
    EXPECT_EQ(book.visible->UndoController().GetLastDescription(), "Hintergrund einfügen");
    book.visible->Undo();
    EXPECT_EQ(BgPageText(page, book.dir), before);
}

} // namespace

} // namespace pelvaro::test

namespace pelvaro::test {

namespace {

TEST(BackgroundPicture, AFillAboveTheEditorsDefaultLimitIsTakenUpToTheStationsLimit)
{
    // A 4 MP picture filling a spread of 6300 x 2100 print pixels is enlarged
    // to 6300 x 4200 (26.5 million pixels): within the station's 40, so taken.
    ScratchDir dir;
    const QString picture = MakeDemoJpeg(dir, "breit.jpg", Qt::red, Qt::blue, QSize(2520, 1680));
    TFraPluginKonfigurationBackgroundFileRenderer renderer;
    // There is no BgBook in this test, and so no message handler of its own to answer a box.
    renderer.Interactive = false;
    QPoint offset;
    QSize size;
    // The larger of the two scales counts: 6300 / 2520 = 2.5 against 2100 / 1680 = 1.25. The
    // height becomes 1680 * 2.5 = 4200, which is 2100 too much, and half of that lies above the
    // area, hence the offset of -1050.
    renderer.FillAreaWithImage(QRect(0, 0, 6300, 2100), picture, offset, size);
    EXPECT_EQ(size, QSize(6300, 4200));
    EXPECT_EQ(offset, QPoint(0, -1050));
}

} // namespace

} // namespace pelvaro::test
