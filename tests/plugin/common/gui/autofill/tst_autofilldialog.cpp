// The "Autofill Assistent": its figures, choices and checks, and its place on
// each screen size.

#include "plugin/common/gui/autofill/ufrapluginautofillfillparameters.h"
#include "plugin/common/gui/autofill/ufrapluginautofillfillparametersextended.h"
#include "plugin/common/gui/autofill/ufrmpluginautofilldlg.h"
#include "plugin/common/gui/upluginkonfigurationwizardseitenprovider.h"
#include "plugin/common/model/upluginkatalogsettings.h"
#include "plugin/common/model/upluginproduktkategorie.h"
#include "gui/skin/upressguard.h"
#include "gui/umessagedlg.h"
#include "gui/ukioskdialog.h"
#include "support/numberboxcheck.h"
#include "support/testsupport.h"
#include "plugin/common/keyboardfieldcheck.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTest>
#include <QStyle>
#include <gtest/gtest.h>

namespace pelvaro::test {

namespace tst_autofilldialog_local {

// Message boxes answered at once, their texts kept.
class AutofillMessages
{
public:
    // The handler is shared by the whole program and holds this object's address, so use one
    // instance at a time and leave it where it was built.
    AutofillMessages()
    {
        SetMessageDlgHandler([this](const QString &text, TMsgDlgType, TMsgDlgButtons) {
            texts << text;
            return static_cast<int>(mrOk);
        });
    }
    // Takes the handler away before texts is gone; a later message box would otherwise call into a
    // dead object.
    ~AutofillMessages() { SetMessageDlgHandler(nullptr); }
    QStringList texts;
};

// Counts a product allows: pre-filled counts, typed in (edit) or chosen from a list.
TPluginKonfigurationWizardSeitenProvider AutofillProvider(std::initializer_list<int> counts, bool list)
{
    // One product stands for one page count. The count is kept in PagesPreFilled, and list decides
    // whether the dialog offers the counts in a box or takes a typed number. For typed numbers the
    // smallest and largest count become the limits, as StartChecksThePageCount shows.
    TPluginProduktKategorie category;
    category.Id = QStringLiteral("fb");
    std::vector<TPluginProdukt> products;
    for (int count : counts) {
        TPluginProdukt product;
        product.Category = category.Id;
        product.ArtikelNr = QStringLiteral("999");
        product.PageFilling = list;
        product.PagesPreFilled = count;
        products.push_back(product);
    }
    // The addresses are collected in a second pass, once the vector has stopped growing. Taken
    // inside the first loop they would dangle as soon as push_back moved the products.
    std::vector<const TPluginProdukt *> pointers;
    for (const auto &p : products)
        pointers.push_back(&p);
    TPluginKonfigurationWizardSeitenProvider provider;
    provider.Build(category, category, pointers, 2, QString());
    return provider;
}

// Defaults for a dialog that opens without complaint; a test changes just the values it is about.
// Numbers are the picture counts a page layout can take, and textNumbers names those among them
// that also have room for a text.
struct AutofillDialogSetup
{
    int files = 20;
    int marked = 0;
    std::vector<int> numbers{1, 2, 3, 4};
    std::vector<int> textNumbers{};
    int defaultPages = 24;
    int startPage = 1;
    const TPluginAutofillRoom *room = nullptr; // what the pages take; none: the dialog's own figures
};

class AutofillDialog : public ::testing::Test
{
protected:
    // Builds a new dialog and hands over its data before FormActivate, which comes last. The
    // provider goes in by address, so pass a named object that lives as long as the dialog is
    // used, not a temporary. Calling Open again within a test replaces the dialog and its files.
    void Open(const AutofillDialogSetup &setup, const TPluginKonfigurationWizardSeitenProvider &provider,
              QWidget *owner = nullptr)
    {
        files.clear();
        for (int i = 0; i < setup.files; ++i) {
            // Each file has its own allocation, so the plain pointers in the lists below stay
            // valid while the vector grows.
            auto file = std::make_unique<TPluginAutofillSourceFile>();
            file->Path = QStringLiteral("/karte/bild%1.jpg").arg(i, 3, 10, QLatin1Char('0'));
            files.push_back(std::move(file));
        }
        TPluginAutofillSourceList all, marked;
        for (const auto &f : files)
            all.push_back(f.get());
        // The marked files are the first ones of the list, so marked must not exceed files.
        for (int i = 0; i < setup.marked; ++i)
            marked.push_back(files[static_cast<size_t>(i)].get());
        dlg = std::make_unique<TFrmPluginAutofillDlg>(owner ? owner : &station);
        dlg->SetSourceFiles(all, marked, all);
        std::vector<TPluginProjektDefinitionAutofillImageNumber> numbers;
        // Keeps the order and any duplicates of the list, which
        // APhotoBooksCountsPromiseWhatTheyPlace relies on, and flags the counts that can carry a
        // text.
        for (int n : setup.numbers)
            numbers.push_back({n, std::find(setup.textNumbers.begin(), setup.textNumbers.end(), n) != setup.textNumbers.end()});
        dlg->SetImageNumbers(numbers);
        dlg->SetProvider(&provider);
        if (setup.room)
            dlg->SetRoom(*setup.room);
        dlg->SetDefaultPageCount(setup.defaultPages);
        dlg->SetStartPage(setup.startPage);
        dlg->FormActivate();
    }

    // The frames belong to the dialog, so use these two accessors after Open and not across a
    // second call of it.
    TFraPluginAutofillFillParameters &Fill() { return *dlg->FillFrame(); }
    TFraPluginAutofillFillParametersExtended &Ext() { return *dlg->ExtendedFrame(); }

    // The order of these members matters. They are destroyed from the last to the first, so the
    // dialog goes before the files it points to and before the station that is its parent. A
    // station destroyed first would delete the dialog as its child, and the unique_ptr would then
    // delete it again.
    QWidget station;
    std::vector<std::unique_ptr<TPluginAutofillSourceFile>> files;
    std::unique_ptr<TFrmPluginAutofillDlg> dlg;
};

} // namespace tst_autofilldialog_local
using namespace tst_autofilldialog_local;

// Ten and eleven are the two sides of the threshold. With ten marked files the dialog still starts
// with all 20; from eleven on it takes the marked ones, and the label, the preview and the fill
// frame must agree on the number.
TEST_F(AutofillDialog, ElevenMarkedFilesChooseTheMarkedOnes)
{
    const auto provider = AutofillProvider({24, 96}, false);
    struct Case
    {
        int marked;
        bool markedChosen;
        QString label;
    } cases[] = {{10, false, "20 Bilder ausgewählt"}, {11, true, "11 Bilder ausgewählt"}};
    for (const Case &c : cases) {
        AutofillDialogSetup setup;
        setup.marked = c.marked;
        Open(setup, provider);
        EXPECT_EQ(dlg->rbSourceSelectedFiles->isChecked(), c.markedChosen) << c.marked;
        EXPECT_EQ(dlg->rbSourceAllFiles->isChecked(), !c.markedChosen) << c.marked;
        EXPECT_EQ(dlg->lblSourceFiles->text(), c.label);
        EXPECT_EQ(dlg->PreviewNames().size(), c.markedChosen ? 11 : 20);
        EXPECT_EQ(Fill().ImageCount(), c.markedChosen ? 11 : 20);
    }
}

TEST_F(AutofillDialog, FiguresFollowImagesAndPages)
{
    // The wide range from 1 to 200 keeps the small page counts of the table within what the
    // product allows.
    const auto provider = AutofillProvider({1, 200}, false);
    struct Case
    {
        int files;
        int pages;
        QString calculated;
        int position;
        QString needed;
        bool overload;
        int fillMaximum;
        int fillPosition;
        int adjustedPages;
        int adjustedImages;
    };
    // The average is rounded up to a tenth and the trackbar counts tenths: 41 / 20 = 2.05 becomes
    // 2,1 at position 21, and 7 / 3 = 2.33 becomes 2,4. It stops at the largest count a layout
    // takes: 30 / 4 = 7.5 becomes 4, so four pages hold 16 pictures and the overload label
    // appears.
    const Case cases[] = {
        {41, 20, "Berechnet: 2,1", 21, "Es werden ungefähr 19 - 20 Seiten benötigt.", false, 100, 98, 20, 41},
        {30, 4, "Berechnet: 4", 40, "Es werden ungefähr 7 - 8 Seiten benötigt.", true, 188, 188, 4, 16},
        {7, 3, "Berechnet: 2,4", 24, "Es werden ungefähr 2 - 3 Seiten benötigt.", false, 100, 100, 3, 7},
    };
    for (const Case &c : cases) {
        AutofillDialogSetup setup;
        setup.files = c.files;
        setup.defaultPages = c.pages;
        Open(setup, provider);
        SCOPED_TRACE(c.files);
        EXPECT_EQ(Fill().lblImagesPerPageCalc->text(), c.calculated);
        EXPECT_EQ(Fill().tbImagesPerPage->value(), c.position);
        EXPECT_EQ(Fill().lblPagesFilled->text(), c.needed);
        // The dialog is never shown in this test, so isVisible() would be false for each label.
        // isHidden() tells whether the label itself was hidden.
        EXPECT_EQ(!Fill().lblPagesFilledOverload->isHidden(), c.overload);
        // The bar normally ends at 100. When there are more pictures than places its maximum grows
        // with its value, 188 of 188 for 30 pictures on four pages.
        EXPECT_EQ(Fill().pbPageFilling->maximum(), c.fillMaximum);
        EXPECT_EQ(Fill().pbPageFilling->value(), c.fillPosition);
        EXPECT_EQ(dlg->AdjustedRemainingPages(), c.adjustedPages);
        EXPECT_EQ(dlg->AdjustedImageCount(), c.adjustedImages);
        EXPECT_EQ(Fill().lblPagesRemaining->text(),
                  QStringLiteral("ab Seite 1 ingesamt %1 Seiten zu befüllen.").arg(c.pages));
    }
    // The dialog of the last row, 7 files on 3 pages, is still open. The label's text is kept up
    // to date even while it is hidden.
    EXPECT_EQ(Fill().lblPagesFilledOverload->text(),
              "Es sind nur noch 3 Seiten vorhanden. Sie können die nächsthöhere Seitenanzahl wählen oder es werden 7 "
              "von 7 Bilder eingefügt.");
    // The customer moves the trackbar.
    Fill().tbImagesPerPage->setValue(10);
    // Position 10 is one picture a page, so the three pages take 3 of the 7 pictures.
    EXPECT_EQ(Fill().lblImagesPerPage->text(), "Aktuell: 1");
    EXPECT_EQ(dlg->AdjustedImageCount(), 3);
}

// The counts decide which arrangements can be chosen. Several counts allow random and fixed and
// start with random, a single count leaves just fixed with that count preset, and an empty list
// falls back to the existing layouts. The trackbar ends at ten times the largest count.
TEST_F(AutofillDialog, ArrangementsOfferedByTheImageNumbers)
{
    const auto provider = AutofillProvider({24, 96}, false);
    struct Case
    {
        std::vector<int> numbers;
        bool random, randomEnabled, fixed, fixedEnabled, existing;
        int fixedCount;
        int trackbarMaximum;
    };
    const Case cases[] = {
        {{1, 2, 4}, true, true, false, true, false, 0, 40},
        {{2}, false, false, true, true, false, 2, 20},
        {{}, false, false, false, false, true, 0, 0},
    };
    for (const Case &c : cases) {
        AutofillDialogSetup setup;
        setup.numbers = c.numbers;
        Open(setup, provider);
        SCOPED_TRACE(c.numbers.size());
        EXPECT_EQ(Ext().rbLayoutRandom->isChecked(), c.random);
        EXPECT_EQ(Ext().rbLayoutRandom->isEnabled(), c.randomEnabled);
        EXPECT_EQ(Ext().rbLayoutFixed->isChecked(), c.fixed);
        EXPECT_EQ(Ext().rbLayoutFixed->isEnabled(), c.fixedEnabled);
        EXPECT_EQ(Ext().rbLayoutExisting->isChecked(), c.existing);
        EXPECT_EQ(dlg->FixedImageCount(), c.fixedCount);
        // A Qt slider cannot have a maximum below its minimum, so the 0 expected for an empty list
        // is raised to the minimum.
        EXPECT_EQ(Fill().tbImagesPerPage->maximum(), std::max(c.trackbarMaximum, Fill().tbImagesPerPage->minimum()));
        // None of these setups names a count with room for a text, so the option stays hidden.
        EXPECT_FALSE(!Ext().chkImageInfoAsText->isHidden());
    }
}

// Two pictures a page have no layout with a text here, so ticking the option is refused with a
// message and the tick is taken back. With three it is accepted.
TEST_F(AutofillDialog, InformationAsTextOnlyForCapableCounts)
{
    const auto provider = AutofillProvider({24, 96}, false);
    AutofillMessages messages;
    AutofillDialogSetup setup;
    setup.numbers = {1, 2, 3};
    setup.textNumbers = {1, 3};
    Open(setup, provider);
    EXPECT_TRUE(!Ext().chkImageInfoAsText->isHidden());
    QTest::mouseClick(Ext().rbLayoutFixed, Qt::LeftButton);
    Ext().cbxImagePerPageCount->setCurrentIndex(1); // 2
    QTest::mouseClick(Ext().chkImageInfoAsText, Qt::LeftButton);
    EXPECT_EQ(messages.texts,
              QStringList{"Für diese Bildanzahl ist die Option \"Information als Text\" nicht möglich"});
    EXPECT_FALSE(Ext().chkImageInfoAsText->isChecked());

    // The refused attempt must leave the list of counts complete, otherwise index 2 would no
    // longer be 3.
    Ext().cbxImagePerPageCount->setCurrentIndex(2); // 3
    QTest::mouseClick(Ext().chkImageInfoAsText, Qt::LeftButton);
    EXPECT_TRUE(Ext().chkImageInfoAsText->isChecked());
    // Once the option is on, the list shrinks to the counts with a text, 1 and 3. The choice of 3
    // survives although its index changes, which is why its text is compared.
    EXPECT_EQ(Ext().cbxImagePerPageCount->count(), 2);
    EXPECT_EQ(Ext().cbxImagePerPageCount->currentText(), "3");
    EXPECT_TRUE(!Ext().chkImageInfoAsTextList->isHidden());
    EXPECT_EQ(dlg->ImageTextInfos(), 1);
}

// Each information text ticked or cleared in the list, by a tap on its name
// or on its box, changes what the pages take: the count promised follows at
// once. Here every page takes three pictures, but only its one-picture layout
// has room for an information text.
TEST_F(AutofillDialog, EveryTickOfAnInformationTextRefreshesThePromise)
{
    const auto provider = AutofillProvider({4, 8}, false);
    // Describes four existing pages and what an added page would take. Without a text each side
    // can take one or three pictures; with one, just one picture remains.
    TPluginAutofillRoom room;
    room.Known = true;
    for (int number = 1; number <= 4; ++number) {
        TPluginAutofillRoom::TSide side;
        side.Number = number;
        side.Counts = {1, 3};
        side.Filtered[1] = {1};
        side.Filtered[3] = {1};
        room.Sides.push_back(side);
    }
    room.Added.Counts = {1, 3};
    room.Added.Filtered[1] = {1};
    AutofillMessages messages;
    AutofillDialogSetup setup;
    setup.files = 20;
    setup.numbers = {1, 3};
    setup.textNumbers = {1};
    setup.defaultPages = 4;
    setup.room = &room;
    Open(setup, provider);
    // The list has to be on screen with "Erweitert" open before it is tapped, because the
    // positions of its items are taken from the real layout.
    dlg->show();
    dlg->ToggleExtended();
    QApplication::processEvents();
    TPressGuard::Reset(); // the customer taps once the dialog has settled
    ASSERT_TRUE(Ext().rbLayoutRandom->isChecked());
    EXPECT_EQ(dlg->AdjustedImageCount(), 12) << "three on each of four pages";
    // on its box
    QTest::mouseClick(Ext().chkImageInfoAsText, Qt::LeftButton, {},
                      QPoint(12, Ext().chkImageInfoAsText->height() / 2));
    QApplication::processEvents();
    ASSERT_TRUE(Ext().chkImageInfoAsText->isChecked());
    EXPECT_EQ(dlg->ImageTextInfos(), 1);
    EXPECT_EQ(dlg->AdjustedImageCount(), 4) << "one with its file name on each page";

    QListWidget *list = Ext().chkImageInfoAsTextList;
    ASSERT_TRUE(list->isVisible());
    enum class Where { Name, Box };
    // The rows build on each other and start with item 0 ticked. Items 0, 1 and 2 stand for 1, 2
    // and 4, and ImageTextInfos is the sum of the ticked ones: from 1 the taps lead to 0, 4, 4 + 2
    // = 6, 2, 0 and back to 1. Any sum above 0 means one picture a page, so 4 instead of 12.
    const struct
    {
        int item;
        Where where;
        int infos;
        int promised;
    } taps[] = {
        {0, Where::Name, 0, 12}, // nothing left to write: the pages take three again
        {2, Where::Name, 4, 4},  {1, Where::Box, 6, 4}, {2, Where::Box, 2, 4},
        {1, Where::Box, 0, 12},  {0, Where::Box, 1, 4},
    };
    for (const auto &tap : taps) {
        SCOPED_TRACE(testing::Message() << "item " << tap.item << (tap.where == Where::Box ? " box" : " name"));
        const QRect rect = list->visualItemRect(list->item(tap.item));
        // A tap outside the visible part of the list would hit nothing, and the failure would look
        // like a fault in the ticking.
        ASSERT_TRUE(list->viewport()->rect().contains(rect.center()));
        // the box sits at the item's left edge, the name right of it
        const QPoint at = tap.where == Where::Box
                              ? QPoint(rect.left() + list->style()->pixelMetric(QStyle::PM_IndicatorWidth) / 2 + 3,
                                       rect.center().y())
                              : QPoint(rect.right() - 4, rect.center().y());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        QApplication::processEvents();
        EXPECT_EQ(dlg->ImageTextInfos(), tap.infos);
        EXPECT_EQ(dlg->AdjustedImageCount(), tap.promised);
        // The sentence the customer reads must carry the same number as the figure behind it, so a
        // stale label fails even when the count is right.
        EXPECT_TRUE(Fill().lblPagesFilledOverload->text().contains(
            QStringLiteral("es werden %1 von 20 Bilder eingefügt").arg(tap.promised)))
            << Fill().lblPagesFilledOverload->text().toStdString();
    }
    dlg->reject();
}

// A typed count is checked against both ends of the product's range, and 24 and 96 themselves are
// accepted. The start page raises the lower end: with pages filled from 26 on, a total of 24 is
// refused and 26 is named as the minimum.
TEST_F(AutofillDialog, StartChecksThePageCount)
{
    const auto typed = AutofillProvider({24, 96}, false);
    struct Case
    {
        QString pages;
        int startPage;
        QString message; // empty: accepted
    };
    const Case cases[] = {
        {"24", 1, ""},
        {"96", 1, ""},
        {"97", 1, "Das Produkt darf nicht mehr als 96 Seiten enthalten."},
        {"22", 1, "Das Produkt muss mind. 24 Seiten enthalten."},
        {"", 1, "Es wurde keine Seitenanzahl eingegeben."},
        {"24", 26, "Das Produkt muss mind. 26 Seiten enthalten."},
    };
    for (const Case &c : cases) {
        // A new collector for each row keeps the messages apart, so an accepted row can expect an
        // empty list.
        AutofillMessages messages;
        AutofillDialogSetup setup;
        setup.startPage = c.startPage;
        Open(setup, typed);
        Fill().edtPages->setText(c.pages);
        dlg->Start();
        EXPECT_EQ(messages.texts, c.message.isEmpty() ? QStringList() : QStringList{c.message}) << c.pages.toStdString();
        // A refused Start does not close the dialog. Its result is then still the initial 0, which
        // equals QDialog::Rejected.
        EXPECT_EQ(dlg->result(), c.message.isEmpty() ? QDialog::Accepted : QDialog::Rejected) << c.pages.toStdString();
        if (c.message.isEmpty()) {
            EXPECT_EQ(dlg->Parameters().PagesCount, c.pages.toInt());
        }
    }

    // From a list: the default count chosen; a count not offered leaves none and Start refuses it.
    const auto listed = AutofillProvider({24, 36}, true);
    AutofillMessages messages;
    AutofillDialogSetup setup;
    setup.defaultPages = 36;
    Open(setup, listed);
    EXPECT_TRUE(!Fill().cbxPages->isHidden());
    EXPECT_EQ(dlg->PagesCount(), 36);
    // 30 lies between the offered 24 and 36 but is not one of them, so nothing is chosen and the
    // count reads as 0. The refusal then names 1 as the minimum and not 24.
    setup.defaultPages = 30;
    Open(setup, listed);
    EXPECT_EQ(dlg->PagesCount(), 0);
    dlg->Start();
    EXPECT_EQ(messages.texts, QStringList{"Das Produkt muss mind. 1 Seiten enthalten."});
}

TEST_F(AutofillDialog, FitsEachScreenAtTouchSize)
{
    const auto provider = AutofillProvider({24, 96}, false);
    for (auto [w, h] : {std::pair{1920, 1080}, {1366, 768}, {1280, 1024}, {1024, 768}}) {
        SCOPED_TRACE(testing::Message() << w << "x" << h);
        station.setGeometry(0, 0, w, h);
        station.show();
        AutofillDialogSetup setup;
        // A count with room for a text brings up the information option, so that it takes part in
        // the layout being checked.
        setup.textNumbers = {1};
        Open(setup, provider);
        dlg->show();
        QApplication::processEvents();
        const QRect area(0, 0, w, h);
        // The same dialog is measured twice, first closed and then with "Erweitert" open, because
        // opening it changes the space the controls need.
        for (bool extended : {false, true}) {
            if (extended)
                dlg->ToggleExtended();
            // Lets pending layout work finish; the geometry read below could otherwise be that of
            // the state before.
            QApplication::processEvents();
            EXPECT_TRUE(area.contains(dlg->frameGeometry()))
                << dlg->frameGeometry().width() << "x" << dlg->frameGeometry().height();
            EXPECT_TRUE(OverlappingControls(dlg.get()).isEmpty())
                << OverlappingControls(dlg.get()).join(u'\n').toStdString();
            // The search goes through all levels of children, so the positions are mapped to the
            // dialog before they are compared. Hidden widgets are skipped, since their geometry
            // may never have been laid out.
            for (QWidget *w2 : dlg->findChildren<QWidget *>()) {
                if (!w2->isVisible())
                    continue;
                const QRect r(w2->mapTo(dlg.get(), QPoint(0, 0)), w2->size());
                EXPECT_TRUE(dlg->rect().contains(r)) << w2->objectName().toStdString();
                // The minimum touch height is asked of buttons, including check boxes and radio
                // buttons, and of combo boxes. Labels and fields are not held to it.
                if (qobject_cast<QAbstractButton *>(w2) || qobject_cast<QComboBox *>(w2)) {
                    EXPECT_GE(w2->height(), dlg->Look().minTouch) << w2->objectName().toStdString();
                }
            }
        }
        EXPECT_EQ(dlg->btnParametersExtendedToggle->text(), "&Erweitert <<<");
        dlg->reject();
    }
}

// The photo book's picture counts as it ships them (one picture with or
// without an information text, two) and as a template may list them (one,
// two, one again): each count is offered once, the average reaches the
// largest, a fixed count promises its own pages, and the promise stays in
// sight with "Erweitert" open at the smallest and the largest screen.
TEST_F(AutofillDialog, APhotoBooksCountsPromiseWhatTheyPlace)
{
    const auto provider = AutofillProvider({24, 96}, false);
    const struct
    {
        const char *name;
        std::vector<int> numbers;
    } lists[] = {{"as shipped", {1, 2}}, {"one listed twice", {1, 2, 1}}};
    for (const auto &list : lists)
        for (auto [w, h] : {std::pair{1024, 768}, {1920, 1080}}) {
            SCOPED_TRACE(testing::Message() << list.name << ", " << w << "x" << h);
            station.setGeometry(0, 0, w, h);
            station.show();
            AutofillDialogSetup setup;
            setup.files = 30;
            setup.numbers = list.numbers;
            setup.textNumbers = {1};
            setup.defaultPages = 24;
            Open(setup, provider);
            dlg->show();
            QApplication::processEvents();
            QStringList offered;
            for (int i = 0; i < Ext().cbxImagePerPageCount->count(); ++i)
                offered << Ext().cbxImagePerPageCount->itemText(i);
            // Both lists must give the same offer, so the second 1 of {1, 2, 1} must not appear as
            // an entry of its own.
            EXPECT_EQ(offered.join(u','), QStringLiteral("1,2"));
            ASSERT_TRUE(Ext().rbLayoutRandom->isChecked());
            // 30 / 24 = 1.25 is rounded up to 1,3. At that average 30 pictures need 30 / 1.3 =
            // 23.1 pages, hence 23 to 24.
            EXPECT_EQ(Fill().lblImagesPerPageCalc->text(), QStringLiteral("Berechnet: 1,3"));
            EXPECT_EQ(Fill().lblPagesFilled->text(), QStringLiteral("Es werden ungefähr 23 - 24 Seiten benötigt."));
            EXPECT_EQ(dlg->AdjustedImageCount(), 30) << "all 30 pictures on the 24 pages";

            dlg->ToggleExtended();
            QApplication::processEvents();
            QTest::mouseClick(Ext().rbLayoutFixed, Qt::LeftButton);
            // Looks the entry up by its text, so the choice does not depend on its position in the
            // list.
            Ext().cbxImagePerPageCount->setCurrentIndex(Ext().cbxImagePerPageCount->findText(QStringLiteral("2")));
            QApplication::processEvents();
            // 30 pictures at two a page fill exactly 15 pages, so both ends of the estimate are
            // the same.
            const QString promise = QStringLiteral("Es werden ungefähr 15 - 15 Seiten benötigt.");
            EXPECT_EQ(Fill().lblPagesFilled->text(), promise);
            // in sight: a label showing it whole, inside the dialog and the screen
            QLabel *shown = nullptr;
            // Searches all labels of the dialog and not just the fill frame's own one: what counts
            // is that some visible label carries the sentence.
            for (QLabel *label : dlg->findChildren<QLabel *>())
                if (label->isVisible() && label->text() == promise)
                    shown = label;
            ASSERT_NE(shown, nullptr) << "the promise with \"Erweitert\" open";
            const QRect r(shown->mapTo(dlg.get(), QPoint(0, 0)), shown->size());
            EXPECT_TRUE(dlg->rect().contains(r));
            EXPECT_TRUE(QRect(0, 0, w, h).contains(dlg->frameGeometry()));
            // A label squeezed below one line of text would still count as visible, so its height
            // is checked as well.
            EXPECT_GE(shown->height(), shown->fontMetrics().height());
            EXPECT_TRUE(OverlappingControls(dlg.get()).isEmpty())
                << OverlappingControls(dlg.get()).join(u'\n').toStdString();
            dlg->reject();
        }
}

TEST_F(AutofillDialog, ThePageCountIsTypedOnTheStationsKeyboard)
{
    const auto provider = AutofillProvider({24, 96}, false);
    // The helper supplies the owner window and gets back the dialog and a function that taps the
    // field and returns it. That function captures the field's pointer by value, because the local
    // variable is gone by the time it runs.
    ExpectTheKeyboardTypesIntoTheField([&](QWidget &owner) {
        Open(AutofillDialogSetup{}, provider, &owner);
        // Without the release the owner and the fixture's unique_ptr would both delete the dialog.
        TFrmPluginAutofillDlg *shown = dlg.release(); // the owner's now
        shown->show();
        QLineEdit *pages = shown->FillFrame()->edtPages;
        return TKeyboardFieldCase{shown, [pages] {
                                      QTest::mouseClick(pages, Qt::LeftButton);
                                      return static_cast<QWidget *>(pages);
                                  }};
    });
}

} // namespace pelvaro::test

namespace pelvaro::test {

// "Gewählte Bilder" shows each picture as a thumbnail with its name below it,
// the first row whole in the list, on the smallest and the largest screen.
TEST_F(AutofillDialog, TheChosenPicturesShowAsThumbnailsWithTheirNames)
{
    const auto provider = AutofillProvider({24, 96}, false);
    ScratchDir dir;
    const QStringList colours{"blue", "green", "orange", "purple", "red"};
    const TTouchControls touch; // as during a plug-in's run
    for (auto [w, h] : {std::pair{1024, 768}, {1920, 1080}}) {
        SCOPED_TRACE(testing::Message() << w << "x" << h);
        station.setGeometry(0, 0, w, h);
        station.show();
        AutofillDialogSetup setup;
        setup.files = int(colours.size());
        Open(setup, provider);
        for (int i = 0; i < colours.size(); ++i) {
            QImage picture(400, 300, QImage::Format_RGB32);
            picture.fill(QColor(colours[i]));
            const QString path = dir.file(colours[i] + QStringLiteral(".jpg"));
            ASSERT_TRUE(picture.save(path));
            // Open has filled the list with invented paths. They are replaced by real files here,
            // and UpdateSource must follow so that the list takes them over.
            files[std::size_t(i)]->Path = path;
        }
        dlg->UpdateSource();
        dlg->show();
        QListView *list = dlg->lstFiles;
        const QRect view = list->viewport()->rect();
        // The first picture's thumbnail arrives from the loader's worker.
        const auto centre = [list](int row) {
            // Samples the middle of the icon part of a cell. Widget coordinates are used directly
            // as image pixels, which holds at a device pixel ratio of 1.
            const QRect cell = list->visualRect(list->model()->index(row, 0));
            const QImage shot = list->viewport()->grab().toImage();
            return QColor(shot.pixel(cell.center().x(), cell.top() + list->iconSize().height() / 2));
        };
        // A white background is also full of blue, so red has to be low too. The tolerance of 60
        // allows for JPEG compression and scaling.
        const auto blue = [&centre] { return std::abs(centre(0).blue() - 255) < 60 && centre(0).red() < 60; };
        QElapsedTimer waited;
        waited.start();
        // qWait keeps the event loop running, so the finished thumbnail can be delivered and
        // painted. A plain sleep would block exactly that.
        while (!blue() && waited.elapsed() < 20000)
            QTest::qWait(20);
        ASSERT_TRUE(blue()) << "the middle of the first thumbnail shows no picture after 20 s";
        // One picture of the list serves all cells, so colours and names are measured in the same
        // state.
        const QImage shot = list->viewport()->grab().toImage();
        const QFontMetrics metrics(list->font());
        const QColor text = list->palette().color(QPalette::Text);
        // Declared outside the loop because after it row is the number of cells in the first row.
        int row = 0;
        for (; row < colours.size(); ++row) {
            const QRect cell = list->visualRect(list->model()->index(row, 0));
            if (cell.top() > view.top())
                break; // the first row only
            SCOPED_TRACE(colours[row].toStdString());
            EXPECT_TRUE(view.contains(cell)) << "the row is cut off";
            // The thumbnail: the picture's colour over most of the icon's height.
            const QColor expected(colours[row]);
            // Counts the pixels down the cell's middle column whose colour differences add up to
            // less than 60; each comparison adds 0 or 1.
            int tall = 0;
            for (int y = cell.top(); y <= cell.bottom(); ++y) {
                const QColor seen(shot.pixel(cell.center().x(), y));
                tall += std::abs(seen.red() - expected.red()) + std::abs(seen.green() - expected.green())
                            + std::abs(seen.blue() - expected.blue())
                        < 60;
            }
            // A 4:3 picture in a square icon fills three quarters of its height, say 90 of 120 px,
            // which passes the 80 asked for here. A thumbnail squashed to a strip does not.
            EXPECT_GE(tall, list->iconSize().height() * 2 / 3) << "a strip of " << tall << " px";
            // The name below it, whole, in the list's text colour.
            const QString name = colours[row] + QStringLiteral(".jpg");
            EXPECT_GE(cell.width(), metrics.horizontalAdvance(name));
            EXPECT_GE(cell.height(), list->iconSize().height() + metrics.height());
            // Counts the pixels below the icon that are about as light as the text colour. Asking
            // for as many as the name is wide shows that something of the name's size was written,
            // not which letters.
            int ink = 0;
            for (int y = cell.top() + list->iconSize().height(); y <= cell.bottom(); ++y)
                for (int x = cell.left(); x <= cell.right(); ++x) {
                    const QColor seen(shot.pixel(x, y));
                    ink += std::abs(seen.lightness() - text.lightness()) < 40;
                }
            EXPECT_GE(ink, metrics.horizontalAdvance(name)) << "no name under the picture";
        }
        EXPECT_GE(row, 2) << "at least two pictures side by side";
        dlg->reject();
    }
}


// "Gewählte Bilder" names each picture readably under its thumbnail: a
// camera's names whole, a long name with its start and its end, at the
// smallest and the largest screen, with two pictures side by side.
TEST_F(AutofillDialog, TheChosenPicturesNamesAreReadable)
{
    const auto provider = AutofillProvider({24, 96}, false);
    const TTouchControls touch; // as during a plug-in's run
    const QStringList names{QStringLiteral("IMG_0001.JPG"), QStringLiteral("DSC_20260517_142233.jpg"),
                            QStringLiteral("P1000123.JPG"), QStringLiteral("DSCF0042.JPG")};
    for (auto [w, h] : {std::pair{1024, 768}, {1920, 1080}}) {
        SCOPED_TRACE(testing::Message() << w << "x" << h);
        station.setGeometry(0, 0, w, h);
        station.show();
        AutofillDialogSetup setup;
        setup.files = int(names.size());
        Open(setup, provider);
        // No pictures are written for these paths. The test is about names and cell sizes, which
        // need none.
        for (int i = 0; i < names.size(); ++i)
            files[std::size_t(i)]->Path = QStringLiteral("/karte/") + names[i];
        dlg->UpdateSource();
        dlg->show();
        QListView *list = dlg->lstFiles;
        const QFontMetrics metrics(list->font());
        const QRect view = list->viewport()->rect();
        ASSERT_EQ(list->model()->rowCount(), names.size());
        for (int row = 0; row < names.size(); ++row) {
            const QModelIndex index = list->model()->index(row, 0);
            // The name is read back from the model, so the test does not depend on the order in
            // which the list shows the files.
            const QString name = index.data().toString();
            SCOPED_TRACE(name.toStdString());
            ASSERT_TRUE(names.contains(name));
            const QRect cell = list->visualRect(index);
            // The name as the view draws it in the cell's width.
            const int room = cell.width() - 2 * list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) - 2;
            // Applies the same shortening in the middle that the view would, to the width left
            // after the margins, and so finds out what can be read without looking at pixels.
            const QString shown = metrics.elidedText(name, Qt::ElideMiddle, room);
            // The three camera names have exactly 12 characters and must fit whole; the 23
            // characters of the long one may be shortened.
            if (name.size() <= 12) {
                EXPECT_EQ(shown, name) << "a camera's name cut in a cell " << cell.width() << " px wide";
            } else {
                // Nine is the least that keeps both ends recognisable: four characters at the
                // start, the ellipsis and four at the end.
                EXPECT_GE(shown.size(), 9) << shown.toStdString();
                EXPECT_TRUE(shown.startsWith(name.left(4)) && shown.endsWith(name.right(4))) << shown.toStdString();
            }
            EXPECT_GE(cell.height(), list->iconSize().height() + metrics.height());
        }
        const QRect first = list->visualRect(list->model()->index(0, 0));
        const QRect second = list->visualRect(list->model()->index(1, 0));
        // Equal tops mean that both cells stand in the same row. Cells widened to fit the long
        // name could push the second picture into a row of its own.
        EXPECT_EQ(first.top(), second.top()) << "two pictures side by side in a list " << view.width() << " px wide, cells "
                                             << first.width() << " px";
        EXPECT_TRUE(view.contains(first)) << "the first row whole";
        dlg->reject();
    }
}

} // namespace pelvaro::test
