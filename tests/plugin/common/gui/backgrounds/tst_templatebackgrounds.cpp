// A template background chosen in the background list: the pages and sides it
// reaches in either mode, the pages listed whose layouts lack it, the check of
// the template's files, and a customer's own background replaced or kept.

#include "plugin/common/gui/backgrounds/ufrapluginkonfigurationbackgroundcontroller.h"
#include "plugin/common/gui/backgrounds/ufrmpluginkonfigurationbackgroundincompatibledlg.h"
#include "plugin/common/model/upluginprojektdefinition.h"
#include "plugin/common/model/upluginprojektpagelayout.h"
#include "gui/umessagedlg.h"
#include "support/testsupport.h"

#include <QApplication>
#include <QImage>
#include <QPushButton>
#include <QListWidget>
#include <gtest/gtest.h>

namespace pelvaro::test {

namespace {

using ST = TPluginProjektPageLayoutSideType;

// Builds a background record whose file name is the id plus ".jpg", so "blau" gives "blau.jpg". It
// neither writes nor checks the file, which is how the tests get a "gelb" that a template lists
// but no directory holds.
TPluginProjektPageLayoutBackground TplBackground(const QString &id)
{
    TPluginProjektPageLayoutBackground bg;
    bg.Id = id;
    bg.FileName = id + QStringLiteral(".jpg");
    return bg;
}

// A photo book of five spreads; template layouts "T1" (backgrounds blau, rot,
// gelb, whose file is missing) and "T2" (rot only). Every side starts with
// "grau". Sides: spread 0 right T1; 1 T1/T1; 2 T1/T2; 3 T1/T2; 4 left T1.
class TemplateBackgrounds : public ::testing::Test
{
protected:
    // Also called by hand from the first test. It appends to pages, so a caller that wants a fresh
    // book has to clear pages first.
    void SetUp() override
    {
        // Stands in for the message box so that no test blocks. Only a question with a Yes button
        // gets the configured answer; a plain notice gets mrOk, so a test that sets mrNo does not
        // turn notices into refusals.
        SetMessageDlgHandler([this](const QString &text, TMsgDlgType, TMsgDlgButtons buttons) {
            messages << text;
            return int(buttons & mbYes ? answer : mrOk);
        });
        // "gelb" is left out on purpose: T1 lists it below, and the missing-file test depends on
        // there being no such picture.
        for (const char *name : {"blau", "rot", "grau"}) {
            QImage image(30, 20, QImage::Format_RGB32);
            image.fill(Qt::gray);
            image.save(dir.file(QString::fromLatin1(name) + ".jpg"), "JPEG");
        }
        definition.Width = 1500;
        definition.Height = 1000;
        definition.Sided = TPluginProjektPageLayoutSideMode::smDouble;
        for (const char *id : {"T1", "T2"}) {
            auto layout = std::make_unique<TPluginProjektPageLayout>();
            layout->Id = QString::fromLatin1(id);
            layout->SetSided(TPluginProjektPageLayoutSideMode::smDouble);
            layout->Directory = dir.path();
            if (layout->Id == "T1")
                layout->Backgrounds = {TplBackground("blau"), TplBackground("rot"), TplBackground("gelb")};
            else
                layout->Backgrounds = {TplBackground("rot")};
            definition.AddPageLayout(std::move(layout));
        }
        // Column 0 is the left side and column 1 the right one. An empty id marks a side that is
        // switched off, as on the outer sides of the first and last spread.
        const char *ids[5][2] = {{"", "T1"}, {"T1", "T1"}, {"T1", "T2"}, {"T1", "T2"}, {"T1", ""}};
        for (int n = 0; n < 5; ++n) {
            auto page = std::make_unique<TPluginProjektPageLayout>();
            page->Id = QStringLiteral("P%1").arg(n);
            page->PageNumber = n;
            page->PageWidth = 1500;
            page->Directory = dir.path();
            page->SetSided(TPluginProjektPageLayoutSideMode::smDouble);
            for (ST s : {ST::stLeft, ST::stRight}) {
                TPluginProjektPageLayoutSide *side = page->GetSide(s);
                const char *id = ids[n][s == ST::stLeft ? 0 : 1];
                // Looks at the first character: an empty id starts with the terminating zero and
                // so disables the side.
                side->Enabled = *id != 0;
                side->LayoutId = QString::fromLatin1(id);
                // "grau" belongs to neither template, so a side that still shows it was certainly
                // not reached by the run.
                const TPluginProjektPageLayoutBackground grau = TplBackground("grau");
                side->SetBackground(&grau);
            }
            pages.push_back(std::move(page));
        }
    }
    // The handler captures this fixture, so it must go before the fixture is destroyed; otherwise
    // a later message would call into a dead object.
    void TearDown() override { SetMessageDlgHandler(nullptr); }

    // The background ids of every enabled side, page by page ("blau/rot").
    QString Backgrounds() const
    {
        // Sides that are off are left out, so the first and last spread give a single id. An
        // untouched book reads "grau grau/grau grau/grau grau/grau grau".
        QStringList all;
        for (const auto &page : pages) {
            QStringList sides;
            for (ST s : {ST::stLeft, ST::stRight})
                if (page->GetSide(s)->Enabled)
                    sides << page->GetSide(s)->Background.Id;
            all << sides.join('/');
        }
        return all.join(' ');
    }

    // Runs one choice on the shared pages and returns what Execute answers. The background is
    // always taken from T1, even for a side laid out with T2, and must be one T1 lists, because
    // the result of FindBackground is dereferenced unchecked.
    bool Run(int page, ST side, const QString &background, int mode, QStringList *listed = nullptr)
    {
        // A new controller for each run: only the pages carry changes from one run to the next,
        // and LastMode has to be copied out before the controller goes.
        TFraPluginKonfigurationBackgroundController controller(definition, pages, page, side, nullptr);
        // Replaces the modal dialog, which would wait for a click, and copies its rows. If the
        // dialog never comes up, the caller's list stays empty.
        controller.ShowModal = [listed](TFrmPluginKonfigurationBackgroundIncompatibleDlg &dlg) {
            if (listed)
                for (int i = 0; i < dlg.lbxSeiten->count(); ++i)
                    *listed << dlg.lbxSeiten->item(i)->text();
        };
        const TPluginProjektPageLayout *templateLayout = definition.FindPageLayout("T1");
        const bool result = controller.Execute(*templateLayout, *templateLayout->FindBackground(background), mode);
        lastMode = controller.LastMode;
        return result;
    }

    // A customer's own background area on a side.
    void AddCustom(int page, ST side)
    {
        // Both sides share one coordinate system with each side 1500 wide, so an area for the
        // right side starts at 1500 and one for the left at 0.
        auto area = std::make_unique<TPluginProjektPageLayoutImageArea>();
        area->AreaType = TImageAreaType::iatBackground;
        area->Left = side == ST::stRight ? 1500 : 0;
        area->Width = 1500;
        area->Height = 1000;
        area->FileName = dir.file("grau.jpg");
        pages[page]->AddArea(std::move(area), true);
    }

    // Holds the pictures and serves as the directory of templates and pages alike.
    ScratchDir dir;
    TPluginProjektDefinition definition;
    // Index and PageNumber agree, so a test's page number can be used directly as an index.
    std::vector<std::unique_ptr<TPluginProjektPageLayout>> pages;
    QStringList messages;
    int answer = mrYes;
    // Starts at -1, a value no test expects, so a run that never happened cannot pass for mode 0
    // or 1.
    int lastMode = -1;
};

TEST_F(TemplateBackgrounds, ModeOneTakesTheSpreadWhenBothSidesUseTheTemplate)
{
    struct Case { int page; ST side; const char *expected; };
    // Spread 1 has T1 on both sides, so a choice on either side colours both. Spread 2 has T1 only
    // on the left, so its T2 side keeps "grau" although the mode is the same.
    const Case cases[] = {
        {1, ST::stLeft, "grau blau/blau grau/grau grau/grau grau"},
        {1, ST::stRight, "grau blau/blau grau/grau grau/grau grau"},
        {2, ST::stLeft, "grau grau/grau blau/grau grau/grau grau"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.page);
        // The previous case has changed the pages, so the book is built again. Clearing comes
        // before SetUp, which would otherwise add five more pages behind the old ones.
        TearDown();
        pages.clear();
        SetUp();
        EXPECT_TRUE(Run(c.page, c.side, "blau", 1));
        EXPECT_EQ(Backgrounds(), c.expected);
        EXPECT_EQ(lastMode, 1);
    }
}

TEST_F(TemplateBackgrounds, ModeTwoListsThePagesWhoseLayoutsLackTheBackground)
{
    QStringList listed;
    EXPECT_TRUE(Run(1, ST::stLeft, "blau", 2, &listed));
    // Mode 2 works from the chosen spread to the end: spread 0 keeps "grau" although its right
    // side uses T1, and the T2 sides of spreads 2 and 3 keep it because T2 has no "blau".
    EXPECT_EQ(Backgrounds(), "grau blau/blau blau/grau blau/grau blau");
    // Spread n holds pages 2n and 2n+1. The skipped right sides of spreads 2 and 3 are therefore
    // pages 5 and 7.
    EXPECT_EQ(listed, (QStringList{"Seite 5", "Seite 7"}));
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(TemplateBackgrounds, TheBackgroundAlreadyShownChangesNothing)
{
    QStringList listed;
    for (auto &page : pages)
        for (ST s : {ST::stLeft, ST::stRight}) {
            const TPluginProjektPageLayoutBackground rot = TplBackground("rot");
            page->GetSide(s)->SetBackground(&rot);
        }
    EXPECT_TRUE(Run(1, ST::stLeft, "rot", 2, &listed));
    EXPECT_TRUE(listed.isEmpty());
    // Mode 2 was asked for, but LastMode reports 0 because no side had to change; the run still
    // counts as successful.
    EXPECT_EQ(lastMode, 0);
}

TEST_F(TemplateBackgrounds, MissingTemplateFilesStopBeforeThePageChanges)
{
    EXPECT_FALSE(Run(1, ST::stLeft, "gelb", 1));
    // Fatal on purpose, since the next lines call first(), which needs a non-empty list.
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages.first().startsWith("Der Hintergrund kann nicht ausgewählt werden. \r\nDie Dateien der Vorlage "
                                            "sind nicht vollständig.\r\n\r\n"));
    EXPECT_TRUE(messages.first().endsWith("gelb.jpg"));
    // The file check comes before the first change, so even the chosen side keeps its old
    // background.
    EXPECT_EQ(Backgrounds(), "grau grau/grau grau/grau grau/grau grau");
}

TEST_F(TemplateBackgrounds, AnOwnBackgroundIsReplacedAfterAskingOnlyInModeOne)
{
    AddCustom(2, ST::stLeft);
    // The answer No has to leave both things alone: the customer's area and the template
    // background beneath it.
    answer = mrNo;
    EXPECT_FALSE(Run(2, ST::stLeft, "blau", 1));
    EXPECT_EQ(messages, QStringList{"Wollen Sie fortfahren und den benutzerdefinierten Hintergrund ersetzen?"});
    EXPECT_TRUE(pages[2]->GetSide(ST::stLeft)->HasBackgroundArea());
    EXPECT_EQ(pages[2]->GetSide(ST::stLeft)->Background.Id, "grau");

    // Same spread again, which works because the refusal left it unchanged. The old question is
    // cleared so that only new messages count.
    answer = mrYes;
    messages.clear();
    EXPECT_TRUE(Run(2, ST::stLeft, "blau", 1));
    EXPECT_FALSE(pages[2]->GetSide(ST::stLeft)->HasBackgroundArea());
    EXPECT_EQ(pages[2]->GetSide(ST::stLeft)->Background.Id, "blau");

    // The area sits one spread behind the page the run starts on, so its removal shows that mode 2
    // also replaces own backgrounds on later spreads.
    AddCustom(3, ST::stLeft);
    messages.clear();
    EXPECT_TRUE(Run(2, ST::stLeft, "rot", 2));
    EXPECT_TRUE(messages.isEmpty()) << "mode 2 replaces without asking";
    EXPECT_FALSE(pages[3]->GetSide(ST::stLeft)->HasBackgroundArea());
    EXPECT_EQ(pages[3]->GetSide(ST::stLeft)->Background.Id, "rot");
}

TEST_F(TemplateBackgrounds, TheListOfPagesFitsEachScreen)
{
    QWidget station;
    // Only the first entry names std::pair; the list takes its element type from it and the bare
    // braces follow.
    for (auto [w, h] : {std::pair{1920, 1080}, {1366, 768}, {1280, 1024}, {1024, 768}}) {
        SCOPED_TRACE(testing::Message() << w << "x" << h);
        station.setGeometry(0, 0, w, h);
        station.show();
        TFrmPluginKonfigurationBackgroundIncompatibleDlg dlg(&station);
        // Forty rows make a long list, so the dialog must keep to the screen whatever the number
        // of pages, and the count below shows that no row was dropped.
        QStringList many;
        for (int n = 1; n <= 40; ++n)
            many << QStringLiteral("Seite %1").arg(n);
        dlg.SetPages(many);
        dlg.show();
        QApplication::processEvents();
        EXPECT_TRUE(QRect(0, 0, w, h).contains(dlg.frameGeometry()));
        EXPECT_GE(dlg.btnOK->height(), dlg.Look().minTouch);
        EXPECT_EQ(dlg.lbxSeiten->count(), 40);
        dlg.accept();
    }
}

} // namespace

} // namespace pelvaro::test
