// The page-level operations of the design step: applying template layouts,
// carrying content over, the page walk, copying a page and pasting it.

#include "clipboardsupport.h"

#include "plugin/common/model/upluginprojektdefinition.h"
#include "plugin/common/model/upluginprojektpagelayout.h"
#include "plugin/common/projekt/upluginprojektpagelayoutapplycontroller.h"
#include "plugin/common/projekt/upluginprojektpagelayoutclipboardcopycontroller.h"
#include "plugin/common/projekt/upluginprojektpagelayoutclipboardpastecontroller.h"
#include "plugin/common/projekt/upluginprojektpagelayoutcontentcopier.h"
#include "plugin/common/projekt/upluginprojektpagelayoutiterator.h"
#include "plugin/common/projekt/upluginprojektworkingimages.h"
#include "support/testsupport.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace pelvaro::test {

namespace {

using ST = TPluginProjektPageLayoutSideType;

// "L3" etc.: where each area lies and what it holds, in list order.
QStringList PageclipAreas(const TPluginProjektPageLayout &page)
{
    QStringList out;
    for (const auto &area : page.Areas) {
        // The number after the @ is the owner side: 0 for single, 1 for left, 2 for right. A left
        // picture at 115 reads "115@1 img a.jpg".
        QString text = QString::number(area->Left) + u'@' + QString::number(static_cast<int>(area->OwnerSide));
        if (auto *image = dynamic_cast<const TPluginProjektPageLayoutImageArea *>(area.get()))
            text += (image->IsBackground() ? QStringLiteral(" bg ") : QStringLiteral(" img ")) + QFileInfo(image->FileName).fileName();
        else if (auto *t = dynamic_cast<const TPluginProjektPageLayoutTextArea *>(area.get()))
            text += QStringLiteral(" txt ") + t->Text;
        // An empty frame or text leaves a blank at the end; trimming it makes the expected value
        // plain "100@0 img".
        out << text.trimmed();
    }
    return out;
}

std::unique_ptr<TPluginProjektPageLayout> PageclipSpread(const char *layout, bool leftEnabled = true,
                                                         bool rightEnabled = true, const QByteArray &areas = {})
{
    // Both sides name the same layout, which is also the id of the page, so the spread looks as if
    // that template had been applied to it.
    return ClipPage(areas, ClipSide("left", layout, leftEnabled) + ClipSide("right", layout, rightEnabled),
                    QByteArray("id=\"") + layout + "\"");
}

} // namespace

// --- disabled side and page walk -------------------------------------------------

TEST(PageLayoutApply, DisabledSideOfEachPosition)
{
    struct Case
    {
        // Side 0 means that none is disabled, 1 the left and 2 the right. The first spread loses
        // its left side and the last one its right; with a single spread (0 of 1) the rule for the
        // first wins.
        int index, count, side;
    } cases[] = {{0, 1, 1}, {0, 12, 1}, {11, 12, 2}, {5, 12, 0}, {1, 2, 2}, {1, 3, 0}};
    for (const Case &c : cases)
        EXPECT_EQ(TPluginProjektPageLayoutApplyController::GetDisabledSide(c.index, c.count), c.side)
            << c.index << " of " << c.count;
}

namespace {

// "index:side" of every page the walk gives, until it ends.
QStringList PageclipWalk(TPluginProjektPageLayoutIterator &iterator, bool includeDisabled, bool append)
{
    QStringList visits;
    // Counter and side carry the position from one call of Next to the next, so they are declared
    // outside the loop and not touched in it.
    int counter = 0;
    ST side = ST::stSingle;
    while (TPluginProjektPageLayout *page = iterator.Next(counter, side, includeDisabled, append)) {
        // The side is read after the call, when Next has set it. A plus marks a page that the
        // iterator itself put in, so "3:1+" is the left side of a new page at index 3.
        visits << QString::number(iterator.LayoutIndex()) + u':' + QString::number(static_cast<int>(side))
                + (iterator.IsInserted(page) ? QStringLiteral("+") : QString());
        // Stops a walk that does not end, which matters most when appending, as pages would be
        // added without limit. The list then fails the comparison instead of hanging the test.
        if (visits.size() > 40)
            break;
    }
    return visits;
}

} // namespace

TEST(PageLayoutIterator, WalksTheSidesOfAProject)
{
    struct Case
    {
        const char *name;
        bool doubleSided;
        bool firstLocked;
        int start;
        int limit;
        bool includeDisabled;
        bool append;
        QStringList expected;
    };
    // Each project has four pages, and in a double-sided one the first lacks its left side and the
    // last its right. Appending from page 2 up to 6 therefore visits 2, puts in new pages 3 and 4,
    // and ends at "5:1", the old last page moved from 3 to 5. With a limit of 4 there is no room,
    // and the walk equals the one without appending.
    const QList<Case> cases = {
        {"double, editable sides", true, false, 0, -1, false, false, {"0:2", "1:1", "1:2", "2:1", "2:2", "3:1"}},
        {"double, disabled too", true, false, 0, -1, true, false,
         {"0:1", "0:2", "1:1", "1:2", "2:1", "2:2", "3:1", "3:2"}},
        {"double from page 2", true, false, 2, -1, false, false, {"2:1", "2:2", "3:1"}},
        {"single, locked first page", false, true, 0, -1, false, false, {"1:0", "2:0", "3:0"}},
        {"single", false, false, 0, -1, false, false, {"0:0", "1:0", "2:0", "3:0"}},
        {"double, appending up to 6", true, false, 2, 6, false, true,
         {"2:1", "2:2", "3:1+", "3:2+", "4:1+", "4:2+", "5:1", }},
        {"appending without room", true, false, 2, 4, false, true, {"2:1", "2:2", "3:1"}},
    };
    for (const Case &c : cases) {
        auto definition = ClipDefinition(c.doubleSided);
        definition->DefaultLayout.FirstPageLocked = c.firstLocked;
        TPluginProjektPageLayouts pages;
        for (int i = 0; i < 4; ++i) {
            if (c.doubleSided)
                pages.push_back(PageclipSpread("L", i != 0, i != 3));
            else
                pages.push_back(ClipPage({}, ClipSide("single", "L"), "id=\"L\""));
        }
        // Taken before the walk, since appending shifts the list. The pointer stays good because
        // the list moves the owning pointers and not the pages.
        TPluginProjektPageLayout *last = pages.back().get();
        TPluginProjektPageLayoutIterator iterator(*definition, pages, c.start, c.limit);
        EXPECT_EQ(PageclipWalk(iterator, c.includeDisabled, c.append), c.expected) << c.name;
        EXPECT_EQ(pages.back().get(), last) << c.name << ": the back cover stays last";
        // Without appending the count must stay 4; with it, the list grows to the limit, so limit
        // 6 gives 6 pages and limit 4 leaves 4.
        EXPECT_EQ(static_cast<int>(pages.size()), c.append ? std::max(4, c.limit) : 4) << c.name;
    }
}

// --- content copier ------------------------------------------------------------------

TEST(PageLayoutContentCopier, CarriesContentInOrder)
{
    struct Case
    {
        const char *name;
        QByteArray sources;
        QByteArray targets;
        QStringList expected;
    };
    // The sources lie at 0 and the targets at 1, 2, 3 and so on, so an expected value such as "2@0
    // img a.jpg" proves that the content came over while the place stayed that of the target.
    // Pictures and texts are counted apart: in the first case the second picture goes to the
    // second picture frame, whatever texts lie between.
    const QList<Case> cases = {
        {"images and texts in order",
         ClipImage(0, "single", "/a.jpg") + ClipText(0, "single", "eins") + ClipImage(0, "single", "/b.jpg")
             + ClipText(0, "single", "zwei"),
         ClipText(1, "single") + ClipImage(2, "single") + ClipImage(3, "single") + ClipText(4, "single"),
         {"1@0 txt eins", "2@0 img a.jpg", "3@0 img b.jpg", "4@0 txt zwei"}},
        {"surplus dropped, empty sources skipped",
         ClipImage(0, "single") + ClipImage(0, "single", "/a.jpg") + ClipImage(0, "single", "/b.jpg")
             + ClipImage(0, "single", "/c.jpg"),
         ClipImage(1, "single") + ClipImage(2, "single"), {"1@0 img a.jpg", "2@0 img b.jpg"}},
        {"backgrounds neither give nor take",
         ClipImage(0, "single", "/bg.jpg", "any", true) + ClipImage(0, "single", "/a.jpg"),
         ClipImage(1, "single", QString(), "any", true) + ClipImage(2, "single"), {"1@0 bg", "2@0 img a.jpg"}},
        {"a text finds no image", ClipText(0, "single", "eins"), ClipImage(1, "single"), {"1@0 img"}},
    };
    for (const Case &c : cases) {
        auto source = ClipPage(c.sources, ClipSide("single", "L"));
        auto target = ClipPage(c.targets, ClipSide("single", "L"));
        // The copier works on area lists picked by side, not on whole pages, so the target keeps
        // its own areas and just their content changes.
        TPluginProjektPageLayoutContentCopier::Execute(source->GetAreasOfSides({ST::stSingle}),
                                                       target->GetAreasOfSides({ST::stSingle}));
        EXPECT_EQ(PageclipAreas(*target), c.expected) << c.name;
    }
}

// --- apply ---------------------------------------------------------------------------------

TEST(PageLayoutApply, DoubleTemplateOnOneSideReplacesTheSpread)
{
    auto definition = ClipDefinition(true);
    TPluginProjektPageLayout &spread = AddTemplate(*definition, ClipImage(100, "left") + ClipImage(1100, "right"),
                                                   ClipSide("left", "D") + ClipSide("right", "D"), "id=\"D\"");
    auto page = PageclipSpread("L", true, true, ClipImage(50, "left", "/a.jpg") + ClipImage(1050, "right", "/b.jpg"));
    TPluginProjektPageLayoutApplyController apply;
    // Only the left side is asked for, but the template spans both, so a half-applied spread would
    // be left over if the right side kept its old layout.
    apply.Execute(spread, *definition, TPluginProjektApplyMode::amReplace, *page, {ST::stLeft}, 0);
    // Replacing drops a.jpg and b.jpg along with the areas at 50 and 1050; the frames of the
    // template arrive empty.
    EXPECT_EQ(PageclipAreas(*page), (QStringList{"100@1 img", "1100@2 img"}));
    EXPECT_EQ(page->GetSide(ST::stLeft)->LayoutId, "D");
    EXPECT_EQ(page->GetSide(ST::stRight)->LayoutId, "D");
}

TEST(PageLayoutApply, AreasForTheFirstOrLastPage)
{
    auto definition = ClipDefinition(false);
    // One area is marked for the first page and two carry the default "any".
    TPluginProjektPageLayout &cover =
        AddTemplate(*definition, ClipImage(10, "single", {}, "first") + ClipImage(20, "single") + ClipImage(30, "single"),
                    ClipSide("single", "C"), "id=\"C\"");
    // With side 1 disabled the page counts as the first, and the marked area at 10 takes the place
    // of the other two. With 0 or 2 the areas at 20 and 30 are used and the marked one is left
    // out.
    struct Case
    {
        int disabledSide;
        QStringList expected;
    } cases[] = {{1, {"10@0 img"}}, {0, {"20@0 img", "30@0 img"}}, {2, {"20@0 img", "30@0 img"}}};
    for (const Case &c : cases) {
        auto page = ClipPage({}, ClipSide("single", "L"), "id=\"L\"");
        TPluginProjektPageLayoutApplyController().Execute(cover, *definition, TPluginProjektApplyMode::amReplace, *page,
                                                          {ST::stSingle}, c.disabledSide);
        EXPECT_EQ(PageclipAreas(*page), c.expected) << c.disabledSide;
    }
}

TEST(PageLayoutApply, ModesKeepWhatTheyPromise)
{
    auto definition = ClipDefinition(false);
    TPluginProjektPageLayout &two = AddTemplate(
        *definition, ClipImage(100, "single") + ClipImage(200, "single") + ClipText(300, "single"),
        ClipSide("single", "T", true, "rot"), "id=\"T\"",
        "<background id=\"blau\" filename=\"blau.jpg\" textBgColor=\"clWhite\"/><background id=\"rot\" filename=\"rot.jpg\" textBgColor=\"clWhite\"/>");
    // Three pictures meet the two frames of the template, so the case that keeps content also
    // shows what happens to the surplus.
    const QByteArray filled = ClipImage(0, "single", "/bg.jpg", "any", true) + ClipImage(10, "single", "/a.jpg")
        + ClipImage(20, "single", "/b.jpg") + ClipImage(30, "single", "/c.jpg") + ClipText(40, "single", "Hallo");
    // Replace clears everything. Keeping background images saves the picture area at 0, yet the
    // side still takes the template's background "rot". Keeping content saves "blau" as well and
    // fills the new frames in order: a.jpg goes to 100, b.jpg to 200, the text to 300, and c.jpg
    // is dropped for want of a third frame.
    struct Case
    {
        TPluginProjektApplyMode mode;
        QStringList expected;
        const char *background;
    } cases[] = {
        {TPluginProjektApplyMode::amReplace, {"100@0 img", "200@0 img", "300@0 txt"}, "rot"},
        {TPluginProjektApplyMode::amKeepBackgroundImages, {"0@0 bg bg.jpg", "100@0 img", "200@0 img", "300@0 txt"}, "rot"},
        {TPluginProjektApplyMode::amKeepContent,
         {"0@0 bg bg.jpg", "100@0 img a.jpg", "200@0 img b.jpg", "300@0 txt Hallo"}, "blau"},
    };
    for (const Case &c : cases) {
        auto page = ClipPage(filled, ClipSide("single", "L", true, "blau"), "id=\"L\"");
        // The page has no background entries of its own, so the id is put on the side directly to
        // give the modes a value to keep or replace.
        page->GetSide(ST::stSingle)->Background.Id = QStringLiteral("blau");
        TPluginProjektPageLayoutApplyController().Execute(two, *definition, c.mode, *page, {ST::stSingle}, 0);
        EXPECT_EQ(PageclipAreas(*page), c.expected) << static_cast<int>(c.mode);
        EXPECT_EQ(page->GetSide(ST::stSingle)->Background.Id, c.background) << static_cast<int>(c.mode);
        // Whatever the mode keeps, the page takes over the id of the applied template.
        EXPECT_EQ(page->Id, "T");
    }
}

TEST(PageLayoutApply, SinglePageTemplateOnASpreadUsesTheSideOffsets)
{
    auto definition = ClipDefinition(true, 15, 25);
    TPluginProjektPageLayout &single = AddTemplate(*definition, ClipImage(100, "single"), ClipSide("single", "S"), "id=\"S\"");
    struct Case
    {
        const char *name;
        bool leftEnabled;
        TPluginProjektSideSet sides;
        int disabledSide;
        QStringList expected;
    };
    // The template's area at 100 lands at 100 + 15 = 115 on the left and at 1000 + 100 + 25 = 1125
    // on the right. In the last case both sides are asked for, but side 1 is disabled, so just the
    // right one gets its area.
    const QList<Case> cases = {
        {"both sides", true, {ST::stLeft, ST::stRight}, 0, {"115@1 img", "1125@2 img"}},
        {"right only", true, {ST::stRight}, 0, {"1125@2 img"}},
        {"first spread: its left side stays empty", false, {ST::stLeft, ST::stRight}, 1, {"1125@2 img"}},
    };
    for (const Case &c : cases) {
        auto page = PageclipSpread("L", c.leftEnabled);
        TPluginProjektPageLayoutApplyController().Execute(single, *definition, TPluginProjektApplyMode::amReplace,
                                                          *page, c.sides, c.disabledSide);
        EXPECT_EQ(PageclipAreas(*page), c.expected) << c.name;
        // Applying a template must not switch the disabled left side of the first spread back on.
        EXPECT_EQ(page->GetSide(ST::stLeft)->Enabled, c.disabledSide != 1) << c.name;
    }
}

// --- copy and paste ------------------------------------------------------------------------

class PageClipboard : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The offsets 15 and 25 differ on purpose for the sums: a mix-up of left and right changes
        // the expected positions by 10.
        definition = ClipDefinition(true, 15, 25);
        // Template S describes one page and is used on either side with the offsets added; D below
        // describes a whole spread with its own coordinates for both sides. The paste tests depend
        // on this difference.
        AddTemplate(*definition, ClipImage(100, "single") + ClipText(300, "single"), ClipSide("single", "S", true, "blau"),
                    "id=\"S\"", "<background id=\"blau\" filename=\"blau.jpg\" textBgColor=\"clWhite\"/>");
        AddTemplate(*definition, ClipImage(100, "left") + ClipImage(1100, "right"),
                    ClipSide("left", "D", true, "blau") + ClipSide("right", "D", true, "blau"), "id=\"D\"",
                    "<background id=\"blau\" filename=\"blau.jpg\" textBgColor=\"clWhite\"/><background id=\"gelb\" filename=\"gelb.jpg\" textBgColor=\"clWhite\"/>");
        temp = work.path() + QStringLiteral("/temp/kat");
    }

    // A spread laid out with template S on both sides, each side with a background, a picture and a text.
    std::unique_ptr<TPluginProjektPageLayout> FilledSpread()
    {
        const QString bg = ClipJpeg(work.file("media/bg.jpg"), 0x336699);
        const QString a = ClipJpeg(work.file("media/a.jpg"), 0xff0000);
        const QString b = ClipJpeg(work.file("media/b.jpg"), 0x00ff00);
        // The places are those of template S with the side offsets: 115 and 315 on the left, 1125
        // and 1325 on the right. The one background area belongs to the left side, so a copy of
        // the right side brings none.
        return PageclipSpread("S", true, true,
                              ClipImage(0, "left", bg, "any", true) + ClipImage(115, "left", a)
                                  + ClipText(315, "left", "links") + ClipImage(1125, "right", b)
                                  + ClipText(1325, "right", "rechts"));
    }

    void Paste(const TPluginProjektPageLayout &clipboard, ST copied, TPluginProjektPageLayout &target, ST side)
    {
        // A new controller is made for each paste, so nothing but the clipboard page and the files
        // in the temp folder links one paste to the next.
        TPluginProjektPageLayoutClipboardPasteController paste(*definition, copied, clipboard);
        paste.ImageTargetDir = temp;
        // The prefix shows in the names of the copied files, such as "KAL_00000.jpg", by which the
        // tests tell a pasted copy from the original.
        paste.ImportPrefix = QStringLiteral("KAL");
        paste.Execute(target, side, 1, 4);
    }

    ScratchDir work;
    QString temp;
    std::unique_ptr<TPluginProjektDefinition> definition;
};

TEST_F(PageClipboard, CopyKeepsBackgroundsUnlessShiftIsHeld)
{
    auto source = FilledSpread();
    struct Case
    {
        bool shift;
        bool keepContent;
        QStringList expected;
    };
    const QStringList everything = PageclipAreas(*source);
    // With neither Shift nor keepContent, frames and texts are copied empty and just the
    // background keeps its picture. Either of the two alone is enough to carry everything over.
    const QList<Case> cases = {
        {false, false, {"0@1 bg bg.jpg", "115@1 img", "315@1 txt", "1125@2 img", "1325@2 txt"}},
        {true, false, everything},
        {false, true, everything},
    };
    for (const Case &c : cases) {
        TPluginProjektPageLayout clipboard;
        TPluginProjektPageLayoutClipboardCopyController copy(clipboard);
        // The key state is asked through a replaceable function, so the test can answer for the
        // keyboard.
        copy.ShiftPressed = [&c] { return c.shift; };
        copy.Execute(*source, c.keepContent);
        EXPECT_EQ(PageclipAreas(clipboard), c.expected) << c.shift << c.keepContent;
        // The spread has five areas but three pictures, and the count stays 5 in the cases where
        // content was stripped too.
        EXPECT_EQ(copy.ImageHashes.size(), 5);
    }
}

TEST_F(PageClipboard, AnEditedPictureIsNotPasted)
{
    auto source = FilledSpread();
    TPluginProjektPageLayout clipboard;
    TPluginProjektPageLayoutClipboardCopyController copy(clipboard);
    copy.ShiftPressed = [] { return true; };
    copy.Execute(*source, false);
    // Red becomes blue under the same path, so the change can be found by the content of the file
    // and not by its name.
    ClipJpeg(work.file("media/a.jpg"), 0x0000ff); // edited after the copy
    // Must run after the edit and before the paste, as it drops from the clipboard the pictures
    // whose files no longer match the copy.
    copy.CheckImageFiles();
    auto target = PageclipSpread("S");
    Paste(clipboard, ST::stLeft, *target, ST::stLeft);
    // The frame at 115 is still pasted, but empty. The untouched background and the text come over
    // as usual.
    EXPECT_EQ(PageclipAreas(*target), (QStringList{"0@1 bg KAL_00000.jpg", "115@1 img", "315@1 txt links"}));
}

TEST_F(PageClipboard, ShiftBetweenSides)
{
    // Offsets: even 15, odd 25; page width 1000.
    struct Case
    {
        const char *name;
        bool doubleClipboard;
        ST copied;
        ST target;
        int shift;
    };
    // Going from left to right takes off the left offset and adds the page width and the right
    // one: 1000 + 25 - 15 = 1010, which moves 115 to 1125. The way back is -1010. On the same side
    // the offsets cancel out, and a single page moves as far as a left one.
    const QList<Case> cases = {
        {"left onto right", true, ST::stLeft, ST::stRight, 1000 + 25 - 15},
        {"right onto left", true, ST::stRight, ST::stLeft, 15 - 1000 - 25},
        {"left onto left", true, ST::stLeft, ST::stLeft, 0},
        {"right onto right", true, ST::stRight, ST::stRight, 0},
        {"single onto right", false, ST::stSingle, ST::stRight, 1000 + 25 - 15},
    };
    for (const Case &c : cases) {
        auto clipboard = c.doubleClipboard ? PageclipSpread("S") : ClipPage({}, ClipSide("single", "S"), "id=\"S\"");
        TPluginProjektPageLayoutClipboardPasteController paste(*definition, c.copied, *clipboard);
        auto target = PageclipSpread("S");
        // The shift is worked out from the template, the clipboard and the target together,
        // without pasting anything.
        EXPECT_EQ(paste.GetShift(*definition->FindPageLayout("S"), *target, c.target), c.shift) << c.name;
    }
    // A spread template, clipboard and target: nothing moves.
    auto spread = PageclipSpread("D");
    TPluginProjektPageLayoutClipboardPasteController paste(*definition, ST::stLeft, *spread);
    // Asked for the right side from a copied left one, a spread still gives 0, since it is pasted
    // as a whole and its coordinates already cover both sides.
    EXPECT_EQ(paste.GetShift(*definition->FindPageLayout("D"), *PageclipSpread("D"), ST::stRight), 0);
}

TEST_F(PageClipboard, PastingALeftSideOntoARightSide)
{
    auto source = FilledSpread();
    TPluginProjektPageLayout clipboard;
    TPluginProjektPageLayoutClipboardCopyController copy(clipboard);
    copy.ShiftPressed = [] { return true; };
    copy.Execute(*source, false);
    // The target has a picture on its left side, which a paste onto the right must leave alone.
    auto target = PageclipSpread("S", true, true, ClipImage(115, "left", work.file("media/b.jpg")));
    Paste(clipboard, ST::stLeft, *target, ST::stRight);
    // Everything from the left moves by 1010: the background from 0 to 1010, the picture from 115
    // to 1125, the text from 315 to 1325, and the owner side turns from 1 to 2. The files are
    // numbered in that order, background first. The background also stands first in the list,
    // ahead of the b.jpg that was there before.
    EXPECT_EQ(PageclipAreas(*target), (QStringList{"1010@2 bg KAL_00000.jpg", "115@1 img b.jpg", "1125@2 img KAL_00001.jpg",
                                                   "1325@2 txt links"}));
}

TEST_F(PageClipboard, EachPasteCopiesThePicturesAnew)
{
    auto source = FilledSpread();
    TPluginProjektPageLayout clipboard;
    TPluginProjektPageLayoutClipboardCopyController copy(clipboard);
    copy.ShiftPressed = [] { return true; };
    copy.Execute(*source, false);
    auto first = PageclipSpread("S");
    auto second = PageclipSpread("S");
    // The right side holds one picture and no background, so each paste takes exactly one new file
    // name.
    Paste(clipboard, ST::stRight, *first, ST::stRight);
    Paste(clipboard, ST::stRight, *second, ST::stRight);
    EXPECT_EQ(PageclipAreas(*first), (QStringList{"1125@2 img KAL_00000.jpg", "1325@2 txt rechts"}));
    // The second paste gets the next number because KAL_00000.jpg already lies in the temp folder.
    // Two pages sharing one file would change together when one picture is edited.
    EXPECT_EQ(PageclipAreas(*second), (QStringList{"1125@2 img KAL_00001.jpg", "1325@2 txt rechts"}));
    auto *image = dynamic_cast<TPluginProjektPageLayoutImageArea *>(second->Areas[0].get());
    // Stops the test here, as the checks below go through the pointer.
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->Location, TImageLocation::ilTemp);
    // The new file has the same content as its source, so the picture is copied and not merely
    // renamed or drawn again.
    EXPECT_EQ(TPluginProjektPageLayoutClipboardCopyController::FileDigest(image->FileName),
              TPluginProjektPageLayoutClipboardCopyController::FileDigest(work.file("media/b.jpg")));
}

TEST_F(PageClipboard, APictureGoneSincePastesEmpty)
{
    auto source = FilledSpread();
    TPluginProjektPageLayout clipboard;
    TPluginProjektPageLayoutClipboardCopyController copy(clipboard);
    copy.ShiftPressed = [] { return true; };
    copy.Execute(*source, false);
    // The file goes after the copy, and CheckImageFiles is not called, so the paste itself has to
    // cope with the missing source. It leaves an empty frame and still brings the text.
    QFile::remove(work.file("media/b.jpg"));
    auto target = PageclipSpread("S");
    Paste(clipboard, ST::stRight, *target, ST::stRight);
    EXPECT_EQ(PageclipAreas(*target), (QStringList{"1125@2 img", "1325@2 txt rechts"}));
}

TEST_F(PageClipboard, SpreadsPasteBothSidesWithTheirBackgrounds)
{
    auto source = PageclipSpread("D", true, true, ClipImage(100, "left", ClipJpeg(work.file("media/a.jpg"), 0xff0000)));
    // The right side gets another background than the template's "blau", so the check at the end
    // can tell the copied one from the default.
    source->GetSide(ST::stRight)->Background.Id = QStringLiteral("gelb");
    TPluginProjektPageLayout clipboard;
    TPluginProjektPageLayoutClipboardCopyController copy(clipboard);
    copy.ShiftPressed = [] { return true; };
    copy.Execute(*source, false);
    auto target = PageclipSpread("S", true, true, ClipImage(1125, "right", work.file("media/a.jpg")));
    // Left is copied and right is the target, yet both sides are pasted, because the clipboard
    // holds a spread template.
    Paste(clipboard, ST::stLeft, *target, ST::stRight);
    // The picture stays at 100 because a spread is not shifted, and the target's own picture at
    // 1125 is gone with its old layout.
    EXPECT_EQ(PageclipAreas(*target), (QStringList{"100@1 img KAL_00000.jpg"}));
    EXPECT_EQ(target->GetSide(ST::stLeft)->LayoutId, "D");
    EXPECT_EQ(target->GetSide(ST::stRight)->Background.Id, "gelb");
}

// A working image removed from the project takes its sidecar along, and a name
// given out again never finds an old sidecar: the canvas would show that picture.
TEST_F(PageClipboard, AReusedNameNeverKeepsAnOldPreview)
{
    const QString old = ClipJpeg(temp + QStringLiteral("/KAL_00000.jpg"), 0x123456);
    // The sidecar has the name of the picture with ".preview" before the extension, in the same
    // folder.
    ClipJpeg(temp + QStringLiteral("/KAL_00000.preview.jpg"), 0x123456);
    // Removing the picture has to take the sidecar with it, though just the path of the picture is
    // given.
    EXPECT_TRUE(PluginWorkingImages::RemoveImage(old));
    EXPECT_FALSE(QFileInfo::exists(temp + QStringLiteral("/KAL_00000.preview.jpg")));

    // A sidecar left behind by an older clean-up goes when its name is reused.
    ClipJpeg(temp + QStringLiteral("/KAL_00000.preview.jpg"), 0x123456);
    auto source = FilledSpread();
    TPluginProjektPageLayout clipboard;
    TPluginProjektPageLayoutClipboardCopyController copy(clipboard);
    copy.ShiftPressed = [] { return true; };
    copy.Execute(*source, false);
    auto target = PageclipSpread("S");
    Paste(clipboard, ST::stRight, *target, ST::stRight);
    // Confirms that the paste did reuse the name; with another number, the check on the sidecar
    // below would prove nothing.
    EXPECT_EQ(PageclipAreas(*target).first(), "1125@2 img KAL_00000.jpg");
    EXPECT_FALSE(QFileInfo::exists(temp + QStringLiteral("/KAL_00000.preview.jpg")));
}

} // namespace pelvaro::test
