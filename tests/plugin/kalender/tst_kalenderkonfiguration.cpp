// The start month of the design step, the pages it dates, and the settings
// dialog's frames, holiday sets and apply buttons.

#include "kalendertestsupport.h"
#include "gui/skin/uskinfonts.h"
#include "gui/umessagedlg.h"
#include "plugin/common/gui/layouteditor/ucomboboxfontrepository.h"
#include "plugin/kalender/gui/ufrakalenderareacustomizeframes.h"
#include "plugin/kalender/gui/ufrakalendercustomizeholidays.h"
#include "plugin/kalender/gui/ufrakalenderkonfiguration.h"
#include "plugin/kalender/gui/ufrakalenderkonfigurationstartzeitpunktauswahlcontroller.h"
#include "plugin/kalender/gui/ufrmkalenderareacustomizedlg.h"
#include "plugin/kalender/gui/ukalendercustomizepagelayoutapplier.h"
#include "plugin/kalender/model/ukalenderapplicationsettings.h"
#include "plugin/kalender/model/ukalenderprojektdefinition.h"
#include "plugin/kalender/model/ukalenderprojektpagelayoutkalenderarea.h"
#include "system/uplatform.h"
#include "support/testsupport.h"
#include "../common/keyboardfieldcheck.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include "gui/ukioskdialog.h"
#include <gtest/gtest.h>

namespace tst_kalenderkonfiguration {

namespace kalenderkonfiguration_tst {

using namespace pelvaro;
using TArea = TKalenderProjektPageLayoutKalenderArea;

// Shared ground for the dialog and controller tests: each test gets its own holiday settings,
// registered as the global holiday source for the country "AT", and a message handler that stands
// in for the user. Three globals are changed here or in the tests (holiday source, message
// handler, clock), and TearDown puts each of them back so that no test sees what another left.
class KalenderKonfiguration : public ::testing::Test
{
protected:
    // Runs once before the first test of a suite, since the fonts are needed for the whole run and
    // not per test. The derived parameterized suite inherits it and runs it again for itself.
    static void SetUpTestSuite() { TSkinFonts::Initialize(test::programDir() + QStringLiteral("/fonts")); }
    void SetUp() override
    {
        // The settings are filled before their address is handed out in the next statement, so
        // whoever reads the source finds the holidays already there.
        kalendertest::LoadHolidays(settings, kalendertest::HolidayXml());
        TKalenderApplicationSettings::SetHolidaySourceForTests(&settings, QStringLiteral("AT"));
        // The handler notes the text and replies with the value `answer` has at the moment of the
        // call, not at set-up. A test can therefore switch from yes to no halfway through, and a
        // question needs no user to close it.
        SetMessageDlgHandler([this](const QString &text, TMsgDlgType, TMsgDlgButtons) {
            questions << text;
            return answer;
        });
    }
    void TearDown() override
    {
        // The handler captures `this` and the source points at a member of the fixture. gtest
        // destroys the fixture object right after TearDown, so both have to be withdrawn here.
        SetMessageDlgHandler(nullptr);
        // Tests install clocks as lambdas, one of which refers to a local table of its test. The
        // reset also keeps a fixed date from leaking into the next test.
        Services::SetClock(nullptr);
        TKalenderApplicationSettings::SetHolidaySourceForTests(nullptr);
    }
    // Returns the entries in box order, duplicates included, so comparing with a list checks the
    // order as well as the content.
    static QStringList Items(const QComboBox &box)
    {
        QStringList items;
        for (int i = 0; i < box.count(); ++i)
            items << box.itemText(i);
        return items;
    }

    // Registered by address as the holiday source, so it must live as long as that registration
    // does.
    TKalenderPluginSettings settings;
    QStringList questions;
    // Confirms by default; a test that wants a refusal sets mrNo before it triggers the question.
    int answer = mrYes;
};

// Up to June the running year is proposed, from 1 July the next one: 15 June 2009 gives 2009, but
// 1 July 2009 gives 2010 and 31 December 2008 gives 2009. For a year outside the holidays, as 2012
// here, the year box shows no text, yet the start date is still 1 January of that year and twelve
// months are offered.
TEST_F(KalenderKonfiguration, StartMonthByTodaysDate)
{
    const struct { QDate today; const char *year; int months; QDate start; } cases[] = {
        {QDate(2009, 6, 15), "2009", 12, QDate(2009, 1, 1)},
        {QDate(2009, 7, 1), "2010", 1, QDate(2010, 1, 1)},   // the newest year offers January only
        {QDate(2008, 12, 31), "2009", 12, QDate(2009, 1, 1)},
        {QDate(2012, 3, 1), "", 12, QDate(2012, 1, 1)},      // a year the holidays do not cover
    };
    for (const auto &c : cases) {
        // The clock is replaced before Initialize, which picks the proposed year from it.
        // Capturing `c` by reference is enough because the table outlives the loop.
        Services::SetClock([&c] { return QDateTime(c.today, QTime(10, 0)); });
        // The boxes are declared before the controller, which is given their addresses, and so are
        // destroyed after it.
        QComboBox year, month;
        TFraKalenderKonfigurationStartzeitpunktAuswahlController controller;
        controller.Initialize(&year, &month);
        // The years come newest first, and the list is the same whatever today's date is. Other
        // tests rely on this order when they choose a year by index: 0 is 2010, 1 is 2009.
        EXPECT_EQ(Items(year), (QStringList{"2010", "2009", "2008"}));
        EXPECT_EQ(year.currentText(), QString::fromLatin1(c.year)) << qPrintable(c.today.toString());
        EXPECT_EQ(month.count(), c.months) << qPrintable(c.today.toString());
        EXPECT_EQ(month.currentText(), QStringLiteral("Januar"));
        EXPECT_EQ(controller.StartDate, c.start) << qPrintable(c.today.toString());
    }
    // Filling the boxes and choosing the first entry is not a change by the user, so Initialize
    // must not raise the confirmation question.
    EXPECT_TRUE(questions.isEmpty());
}

// With an empty set list no year can be taken from the holidays. What remains is the year proposed
// by the date rule: 3 August 2009 lies after June, so 2010 is the single entry.
TEST_F(KalenderKonfiguration, WithoutHolidaysTheStartYearAlone)
{
    TKalenderPluginSettings none;
    // Loaded from a document whose set list is empty, so the source exists but holds no holidays.
    // That is a different case from having no source at all.
    kalendertest::LoadHolidays(none, "<p><holidays><sets/></holidays></p>");
    TKalenderApplicationSettings::SetHolidaySourceForTests(&none, QStringLiteral("AT"));
    Services::SetClock([] { return QDateTime(QDate(2009, 8, 3), QTime(9, 0)); });
    QComboBox year, month;
    TFraKalenderKonfigurationStartzeitpunktAuswahlController controller;
    controller.Initialize(&year, &month);
    EXPECT_EQ(Items(year), QStringList{QStringLiteral("2010")});
    EXPECT_EQ(controller.StartDate, QDate(2010, 1, 1));
}

// Walks one controller through accepted changes, refused changes and a start date set by code. The
// steps build on each other: each expectation depends on the state left by the one before.
TEST_F(KalenderKonfiguration, ChangingTheStartMonthIsConfirmed)
{
    Services::SetClock([] { return QDateTime(QDate(2009, 6, 15), QTime(10, 0)); });
    QComboBox year, month;
    TFraKalenderKonfigurationStartzeitpunktAuswahlController controller;
    int changes = 0;
    // Set before Initialize on purpose: the later total of 3 then also shows that the initial
    // filling is not reported as a change.
    controller.OnChange = [&](QObject *) { ++changes; };
    controller.Initialize(&year, &month);

    // The index counts from 0, so 3 is April. The month box stands at January, index 0, after
    // Initialize.
    month.setCurrentIndex(3);
    EXPECT_EQ(questions, QStringList{QStringLiteral("Wollen Sie das Startdatum für den Kalender ändern?")});
    EXPECT_EQ(controller.StartDate, QDate(2009, 4, 1));
    // Changing the year also refills the month box, from twelve entries to one. This must count as
    // a single change, although two boxes are altered.
    year.setCurrentIndex(0); // 2010: January only
    EXPECT_EQ(month.count(), 1);
    EXPECT_EQ(controller.StartDate, QDate(2010, 1, 1));
    year.setCurrentIndex(1); // back to 2009: twelve months, January chosen
    EXPECT_EQ(month.count(), 12);
    EXPECT_EQ(month.currentText(), QStringLiteral("Januar"));
    EXPECT_EQ(controller.StartDate, QDate(2009, 1, 1));
    // One for April 2009, one for 2010 and one for the return to 2009. A refill of the month box
    // that raised its own event would push the number higher.
    EXPECT_EQ(changes, 3);

    answer = mrNo; // "Nein" puts both boxes back
    year.setCurrentIndex(0);
    EXPECT_EQ(year.currentText(), QStringLiteral("2009"));
    // A refused year must bring back its month list too. For 2010 it would hold one entry, and the
    // next step needs index 5 to exist.
    EXPECT_EQ(month.count(), 12);
    month.setCurrentIndex(5);
    EXPECT_EQ(month.currentText(), QStringLiteral("Januar"));
    EXPECT_EQ(controller.StartDate, QDate(2009, 1, 1));
    // Refused changes are not reported: the count is still that of the three accepted ones.
    EXPECT_EQ(changes, 3);

    // a saved project's start the boxes show; one beyond the holidays all the same
    controller.DetachHandlers();
    // The answer is still mrNo here, so a question raised by this call would put the boxes back to
    // 2009. Detaching the handlers first lets code move the boxes without asking.
    controller.SetStartDate(QDate(2008, 9, 1));
    EXPECT_EQ(year.currentText(), QStringLiteral("2008"));
    EXPECT_EQ(month.currentText(), QStringLiteral("September"));
    // The date is kept even though no box entry matches it, and the boxes stay at their last valid
    // choice. After this the boxes and StartDate disagree, so StartDate is the value to read.
    controller.SetStartDate(QDate(2015, 3, 1));
    EXPECT_EQ(controller.StartDate, QDate(2015, 3, 1));
    EXPECT_EQ(year.currentText(), QStringLiteral("2008"));
}

// Page index 0 is the cover and carries the start month itself; index i from 1 on is the start
// plus i - 1 months. From April 2009, index 1 is April, index 9 is December 2009 and index 10
// rolls over to January 2010.
TEST_F(KalenderKonfiguration, PagesDatedFromTheStart)
{
    const QDate april(2009, 4, 1);
    QStringList captions;
    QList<int> numbers;
    QList<QDate> months;
    for (int i = 0; i < 13; ++i) {
        TKalenderProjektPageLayout page;
        // The page takes ownership of the area. The cast further down is valid because this TArea
        // is the page's first and only one.
        page.AddArea(std::make_unique<TArea>(), false);
        TFraKalenderKonfiguration::DatePageLayout(page, i, april);
        captions << TFraKalenderKonfiguration::PageCaption(i, april);
        numbers << page.PageNumber;
        months << static_cast<TArea &>(*page.Areas[0]).JahrMonat;
        // Only the cover's file name variants are checked. A start in April adds an "a" to both,
        // while a January start, checked below, gives the bare year and an empty variant.
        if (i == 0) {
            EXPECT_EQ(page.FilenameVariants, (QStringList{"_09a", "a"}));
        }
    }
    EXPECT_EQ(captions.join(u','), QStringLiteral("Deckblatt,Apr 09,Mai 09,Jun 09,Jul 09,Aug 09,Sep 09,Okt 09,Nov 09,"
                                                  "Dez 09,Jan 10,Feb 10,Mrz 10"));
    // The page number is the calendar month, not the position in the calendar: after 12 it starts
    // again at 1, and the cover has 0.
    EXPECT_EQ(numbers, (QList<int>{0, 4, 5, 6, 7, 8, 9, 10, 11, 12, 1, 2, 3}));
    EXPECT_EQ(months.first(), april);
    EXPECT_EQ(months.last(), QDate(2010, 3, 1));
    EXPECT_EQ(TFraKalenderKonfiguration::ProjectTag(april), QStringLiteral("200904"));

    // This cover has no areas at all, which shows that dating a page does not depend on there
    // being an area to date.
    TKalenderProjektPageLayout cover;
    TFraKalenderKonfiguration::DatePageLayout(cover, 0, QDate(2009, 1, 1));
    EXPECT_EQ(cover.FilenameVariants, (QStringList{"_09", ""}));

    // a new calendar takes the station's country's set; none for an unknown country
    for (const auto &[country, sets] : {std::pair{"AT", 1}, std::pair{"", 0}, std::pair{"CH", 0}}) {
        // Keeps the same holidays and swaps only the country, so a different number of sets can
        // come from the country alone.
        TKalenderApplicationSettings::SetHolidaySourceForTests(&settings, QString::fromLatin1(country));
        TKalenderProjektDefinition definition;
        TFraKalenderKonfiguration::AddDefaultHolidaySet(definition);
        EXPECT_EQ(definition.HolidaySets.size(), sets) << country;
    }
}

// A month grid whose numbers fit together: seven columns of 300 fill the width of 2100, and six
// rows of 200 fill the height of 1200. Several tests copy it, and some of its values are chosen to
// be awkward for the dialog.
TArea GridArea()
{
    TArea area;
    area.Width = 2100;
    area.Height = 1200;
    area.Rowcols = 7;
    area.FullWeek = true;
    area.Cell.Width = 300;
    area.Cell.Height = 200;
    area.Cell.Day.Present = true;
    area.Cell.Day.Font.Name = QStringLiteral("Arial");
    // Not a multiple of five, so the dialog cannot show it exactly; see the size table in the next
    // test.
    area.Cell.Day.Font.Size = 62;
    area.Cell.Day.HolidayFont = area.Cell.Day.Font;
    area.Cell.Day.HolidayFont.Color = 0x0000FF;
    // The weekday is present but is given no font. The dialog test relies on this to see
    // "Wochentag" missing from the list of domains, and sets a font itself when it wants the
    // entry.
    area.Cell.Weekday.Present = true;
    area.Cell.Weekday.Scope = TKalenderProjektPageLayoutKalenderCellText::TScope::csHeader;
    TKalenderProjektPageLayoutKalenderBorder rect;
    rect.Style = TKalenderProjektPageLayoutKalenderBorder::TStyle::bsRect;
    rect.Visible = true;
    // Neither 0 nor 255, so it is a value that the dialog's transparency tick box cannot express
    // by itself.
    rect.BackAlpha = 128;
    area.Cell.Borders = {rect};
    return area;
}

// The dialog shows coarser values than the model holds, so saving an untouched field must not
// write the coarse value back. Both tables run load, edit, save and compare the model afterwards.
TEST_F(KalenderKonfiguration, FontSizesAndTranslucentFillsSurviveTheDialog)
{
    // The model counts in fifths of the shown size and the display drops the rest: 62 shows as 12,
    // and 14 as 2, not 3. Typing the shown number again leaves 62 as it is, while typing 14 stores
    // 14 * 5 = 70.
    const struct { int model; int shown; int typed; int saved; } sizes[] = {
        {60, 12, 12, 60}, {62, 12, 12, 62}, {62, 12, 14, 70}, {14, 2, 2, 14},
    };
    for (const auto &s : sizes) {
        TKalenderProjektPageLayoutKalenderFont font;
        font.Name = QStringLiteral("Arial");
        font.Size = s.model;
        // The row is loaded with a pointer to the font and SaveFont writes through it, so the font
        // is declared first and outlives the row.
        TFraKalenderAreaCustomizeFont row;
        row.LoadFont(QStringLiteral("Standard"), &font);
        EXPECT_EQ(row.edtSize->value(), s.shown);
        row.edtSize->setValue(s.typed);
        row.SaveFont();
        EXPECT_EQ(font.Size, s.saved) << s.model << " typed " << s.typed;
    }

    // Ticked means an alpha of 0. The stored alpha is replaced only if the tick differs from what
    // was loaded: 128 left unticked stays 128, ticking it gives 0, and unticking a 0 gives 255
    // because no earlier alpha is known.
    const struct { int alpha; bool shown; bool tick; int saved; } fills[] = {
        {128, false, false, 128}, // a translucent fill stays translucent
        {128, false, true, 0},
        {0, true, true, 0},
        {0, true, false, 255},
        {255, false, false, 255},
    };
    for (const auto &f : fills) {
        TKalenderProjektPageLayoutKalenderBorder border;
        border.Style = TKalenderProjektPageLayoutKalenderBorder::TStyle::bsRect;
        border.BackAlpha = f.alpha;
        TFraKalenderAreaCustomizeBorderElement row;
        row.LoadBorder(&border);
        EXPECT_EQ(row.chkTransparent->isChecked(), f.shown);
        row.chkTransparent->setChecked(f.tick);
        row.SaveBorder();
        EXPECT_EQ(border.BackAlpha, f.saved) << f.alpha << (f.tick ? " ticked" : " unticked");
    }
}

// Follows the chosen sets from the tick boxes into the project definition and from there into the
// list of a year's holidays.
TEST_F(KalenderKonfiguration, HolidaySetsWithLongIdsAndTheYearsHolidays)
{
    TKalenderProjektDefinition definition;
    definition.AddHolidaySet(settings.GetFeiertagset(QStringLiteral("AT"), false));
    TFraKalenderCustomizeHolidays frame;
    frame.LoadHolidaySets(definition);
    ASSERT_EQ(frame.Grid->rowCount(), 3);
    EXPECT_EQ(frame.Grid->item(2, 0)->text(), QStringLiteral("Salzburg"));
    // Row 2 is ticked before row 1 on purpose. The saved ids come out as AT, DE, AT-Salzburg, so
    // the order follows the rows and not the order of ticking.
    frame.SetTicked(2, true); // "AT-Salzburg", longer than ten characters
    frame.SetTicked(1, true);
    ASSERT_NO_THROW(frame.SaveHolidaySets(definition));
    QStringList ids;
    for (const auto *set : definition.HolidaySets)
        ids << set->Id;
    EXPECT_EQ(ids, (QStringList{"AT", "DE", "AT-Salzburg"}));

    TFraKalenderCustomizeHolidaysPreview list;
    // The list covers one year from the given date and is sorted by date. Holidays with the same
    // date and name share one row that names all their sets, as for Neujahr; on 25 December the
    // names differ, so there are two rows.
    list.ShowHolidays(definition, QDate(2008, 1, 1));
    QStringList rows;
    for (int r = 0; r < list.Grid->rowCount(); ++r)
        rows << list.Grid->item(r, 0)->text() + u'|' + list.Grid->item(r, 1)->text() + u'|' + list.Grid->item(r, 2)->text();
    EXPECT_EQ(rows, (QStringList{
                        QString::fromUtf8("01.01.2008|Neujahr|Österreich, Deutschland"),
                        QString::fromUtf8("06.01.2008|Heilige Drei Könige|Österreich"),
                        QStringLiteral("24.09.2008|Rupertitag|Salzburg"),
                        QStringLiteral("03.10.2008|Tag der Deutschen Einheit|Deutschland"),
                        QStringLiteral("26.10.2008|Nationalfeiertag|Österreich"),
                        QStringLiteral("25.12.2008|Christtag|Österreich"),
                        QStringLiteral("25.12.2008|1. Weihnachtstag|Deutschland"),
                    })); // 1 January 2009 is one year later: not listed

    // unticking the only set empties the list
    TKalenderProjektDefinition one;
    // Only DE is in this project, which is row 1 of the frame; row 0 is AT and is already
    // unticked.
    one.AddHolidaySet(settings.GetFeiertagset(QStringLiteral("DE"), false));
    TFraKalenderCustomizeHolidays frame2;
    frame2.LoadHolidaySets(one);
    frame2.SetTicked(1, false);
    frame2.SaveHolidaySets(one);
    // Uses the same list widget, which still holds the seven rows from above, so a result of 0
    // also shows that old rows are removed.
    list.ShowHolidays(one, QDate(2008, 1, 1));
    EXPECT_EQ(list.Grid->rowCount(), 0);
}

// First a dialog that is cancelled, then one that is confirmed for all pages, followed by the
// copying to the other pages and their dating. The tabs and domains offered depend on the areas
// the edited page has.
TEST_F(KalenderKonfiguration, DialogPagesApplyAndCancel)
{
    TKalenderProjektDefinition definition;
    definition.AddHolidaySet(settings.GetFeiertagset(QStringLiteral("AT"), false));
    TKalenderProjektPageLayout page;
    page.AddArea(std::make_unique<TArea>(GridArea()), false);
    {
        // The inner scope destroys this dialog before the definition is checked, so nothing it
        // might do on closing is missed.
        TFrmKalenderAreaCustomizeDlg dialog;
        dialog.Prepare(definition, page, QDate(2009, 1, 1));
        QStringList tabs;
        for (int i = 0; i < dialog.PageControl1->count(); ++i)
            if (dialog.PageControl1->isTabVisible(i))
                tabs << dialog.PageControl1->tabText(i);
        EXPECT_EQ(tabs, (QStringList{"Kalendarium", "Feiertage"}));
        EXPECT_EQ(Items(*dialog.cbxDomains), (QStringList{"Kalendertag", "Rahmen"})); // the weekday has no fonts
        // unticked and cancelled: the project keeps its set and its fonts
        dialog.FraHolidays->SetTicked(0, false);
        dialog.PageControl1->setCurrentWidget(dialog.tsFeiertage);
        // The preview works from the dialog's own state: the holiday list is already empty, while
        // the definition still has its set, as the check after the cancel shows.
        dialog.btnPreviewClick();
        EXPECT_EQ(dialog.FraHolidayList->Grid->rowCount(), 0);
        dialog.btnCancel->click();
    }
    EXPECT_EQ(definition.HolidaySets.size(), 1);

    // a year title, a month title and a grid; "Alle Seite&n ändern"
    TArea year;
    // Only the content kind will tell this title from the month title copied from it below. That
    // difference is what keeps it out of the copying later on.
    year.Title.Present = true;
    year.Title.Font.Name = QStringLiteral("Arial");
    year.Title.Font.Size = 100;
    TArea month = year;
    month.Title.Content = TKalenderProjektPageLayoutKalenderTitle::TContent::tcMonth;
    TArea grid = GridArea();
    // With a font of its own the weekday becomes a domain to edit, which adds "Wochentag" to the
    // list checked below.
    grid.Cell.Weekday.Font = grid.Cell.Day.Font;
    std::vector<std::unique_ptr<TKalenderProjektPageLayout>> pages;
    for (int i = 0; i < 3; ++i) {
        auto p = std::make_unique<TKalenderProjektPageLayout>();
        p->AddArea(std::make_unique<TArea>(month), false);
        p->AddArea(std::make_unique<TArea>(grid), false);
        // Only the first page gets a third area. The edited page, index 1, has no year title, so
        // its dialog offers no tab for one.
        if (i == 0)
            p->AddArea(std::make_unique<TArea>(year), false);
        // Each page gets its own colour, 0x000100, 0x000200 and 0x000300, so that a copy which
        // takes over too much can be noticed.
        static_cast<TArea &>(*p->Areas[0]).Color = 0x000100 * (i + 1);
        for (const auto &a : p->Areas)
            static_cast<TArea &>(*a).JahrMonat = QDate(2009, i + 1, 1);
        pages.push_back(std::move(p));
    }
    TFrmKalenderAreaCustomizeDlg dialog;
    dialog.Prepare(definition, *pages[1], QDate(2009, 1, 1));
    QStringList tabs;
    for (int i = 0; i < dialog.PageControl1->count(); ++i)
        if (dialog.PageControl1->isTabVisible(i))
            tabs << dialog.PageControl1->tabText(i);
    EXPECT_EQ(tabs, (QStringList{"Monat", "Kalendarium", "Feiertage"}));
    EXPECT_EQ(Items(*dialog.cbxDomains), (QStringList{"Kalendertag", "Wochentag", "Rahmen"}));
    // Typed in the dialog's unit: 30 is stored as 30 * 5 = 150.
    dialog.FraMonat->FraFont->edtSize->setValue(30);
    // The button passed in decides between this page and all pages. OK itself writes to the edited
    // page alone; the others change only when the applier runs.
    dialog.btnOKClick(dialog.btnOKAll);
    EXPECT_TRUE(dialog.ApplyToAllPages());
    EXPECT_EQ(static_cast<TArea &>(*pages[1]->Areas[0]).Title.Font.Size, 150);

    // Plain pointers for the applier; `pages` stays the owner. The source page is in the list too,
    // so copying a page onto itself has to work.
    std::vector<TPluginProjektPageLayout *> all;
    for (const auto &p : pages)
        all.push_back(p.get());
    TKalenderCustomizePageLayoutApplier().Execute(*pages[1], all);
    for (int i = 0; i < 3; ++i) {
        const auto &title = static_cast<TArea &>(*pages[static_cast<std::size_t>(i)]->Areas[0]);
        EXPECT_EQ(title.Title.Font.Size, 150) << i;
        EXPECT_EQ(title.Color, TColor(0x000100 * (i + 1))) << i; // each keeps its own colour
    }
    // the year title of the cover is of another kind: untouched
    EXPECT_EQ(static_cast<TArea &>(*pages[0]->Areas[2]).Title.Font.Size, 100);
    // the step gives every page its month again
    for (int i = 0; i < 3; ++i)
        TFraKalenderKonfiguration::DatePageLayout(*pages[static_cast<std::size_t>(i)], i + 1, QDate(2009, 1, 1));
    EXPECT_EQ(static_cast<TArea &>(*pages[2]->Areas[0]).JahrMonat, QDate(2009, 3, 1));
}

} // namespace kalenderkonfiguration_tst

namespace kalenderkonfiguration_tst {

// The cover's year title (Arial, 100) and a month grid.
static void AddYearTitleAndGrid(TKalenderProjektPageLayout &page, QSize title = QSize(2000, 300))
{
    // The title is added before the grid, so it is Areas[0], and a test that alters the title's
    // font relies on that. A larger title area leaves room for larger font sizes, which is why
    // callers can pass their own.
    TArea year;
    year.Title.Present = true;
    year.Title.Font.Name = QStringLiteral("Arial");
    year.Title.Font.Size = 100;
    year.Width = title.width();
    year.Height = title.height();
    year.JahrMonat = QDate(2009, 1, 1);
    page.AddArea(std::make_unique<TArea>(year), false);
    page.AddArea(std::make_unique<TArea>(GridArea()), false);
}

// Run at each station resolution (ctest "KalenderKonfiguration.DialogFitsTheScreen.at_<w>x<h>"): the
// dialog fits the screen, its buttons and boxes are finger-sized.
TEST_F(KalenderKonfiguration, DialogFitsTheScreen)
{
    // The screen size comes from the environment of the run, so the test cannot set it and skips
    // itself on other sizes.
    const QSize size = QGuiApplication::primaryScreen()->size();
    if (!QList<QSize>{{1920, 1080}, {1366, 768}, {1280, 1024}, {1024, 768}}.contains(size)) {
        GTEST_SKIP() << "not a station's screen: " << size.width() << "x" << size.height();
    }
    TTouchControls touch;  // the scroll bars and lists of a plug-in's run
    TKalenderProjektDefinition definition;
    TKalenderProjektPageLayout page;
    AddYearTitleAndGrid(page);
    TFrmKalenderAreaCustomizeDlg dialog;
    dialog.SetPreviewDivisor(2);
    dialog.Prepare(definition, page, QDate(2009, 1, 1));
    dialog.show();
    // Showing the dialog only queues part of the layout work. Without handling these events the
    // geometry read below would not be the final one.
    QCoreApplication::processEvents();
    const QRect screen = TKioskDialog::AreaFor(&dialog);
    EXPECT_TRUE(screen.contains(dialog.frameGeometry()))
        << screen.width() << "x" << screen.height() << " dialog " << dialog.width() << "x" << dialog.height()
        << " minimum " << dialog.minimumSizeHint().width() << "x" << dialog.minimumSizeHint().height();
    for (QPushButton *button : dialog.findChildren<QPushButton *>()) {
        // The search also finds buttons on tabs that are not showing, which may not have been laid
        // out yet.
        if (!button->isVisible())
            continue;
        EXPECT_GE(button->height(), TKioskDialog::MinButtonHeight) << qPrintable(button->text());
        // the dialog's own buttons in view; those of the editing area within
        // it, which scrolls by finger on a low screen
        QWidget *content = dialog.findChild<QWidget *>(QStringLiteral("pnlContent"));
        // Picks the widget the button must lie within. If no "pnlContent" is found, the dialog is
        // used. Either way the choice is an ancestor of the button, which mapTo requires.
        QWidget *frame = content && content->isAncestorOf(button) ? content : static_cast<QWidget *>(&dialog);
        const QRect inFrame(button->mapTo(frame, QPoint(0, 0)), button->size());
        EXPECT_TRUE(frame->rect().contains(inFrame)) << qPrintable(button->text());
    }
    for (QComboBox *box : dialog.findChildren<QComboBox *>())
        if (box->isVisible()) {
            EXPECT_GE(box->height(), TKioskDialog::MinButtonHeight) << qPrintable(box->objectName());
        }
    // The preview must already be drawn when the dialog opens, without a press on the preview
    // button.
    EXPECT_FALSE(dialog.FraPreview->imgPreview->pixmap().isNull());
    dialog.reject();
}

// Run at each station resolution (ctest
// "KalenderKonfiguration.ThePreviewButtonIsInViewOnEveryTab.at_<w>x<h>"): on
// every tab "Vorschau aktualisieren" shows whole and finger-sized with the
// dialog as it opens, no scrolling first, and the top of the preview with it.
TEST_F(KalenderKonfiguration, ThePreviewButtonIsInViewOnEveryTab)
{
    const QSize size = QGuiApplication::primaryScreen()->size();
    if (!QList<QSize>{{1920, 1080}, {1366, 768}, {1280, 1024}, {1024, 768}}.contains(size)) {
        GTEST_SKIP() << "not a station's screen: " << size.width() << "x" << size.height();
    }
    TTouchControls touch;
    TKalenderProjektDefinition definition;
    TKalenderProjektPageLayout page;
    AddYearTitleAndGrid(page);
    TFrmKalenderAreaCustomizeDlg dialog;
    dialog.SetPreviewDivisor(2);
    dialog.Prepare(definition, page, QDate(2009, 1, 1));
    dialog.show();
    QCoreApplication::processEvents();
    auto *scroll = dialog.findChild<QScrollArea *>(QStringLiteral("sbxContent"));
    // Stops the test here, as the pointer is used straight away.
    ASSERT_NE(scroll, nullptr);
    QWidget *viewport = scroll->viewport();
    for (int tab = 0; tab < dialog.PageControl1->count(); ++tab) {
        SCOPED_TRACE(dialog.PageControl1->tabText(tab).toStdString());
        dialog.PageControl1->setCurrentIndex(tab);
        QCoreApplication::processEvents();
        // Makes sure that the page being measured is really the one in view.
        ASSERT_TRUE(dialog.PageControl1->currentWidget()->isVisible());
        // At 0 the area is unscrolled, so the positions below are what the user sees first.
        // Switching tabs must not scroll it either.
        EXPECT_EQ(scroll->verticalScrollBar()->value(), 0);
        // The button's rectangle in viewport coordinates. The viewport leaves out the scroll bars,
        // so a button half under one would not pass.
        const QRect button(dialog.btnPreview->mapTo(viewport, QPoint(0, 0)), dialog.btnPreview->size());
        EXPECT_TRUE(viewport->rect().contains(button))
            << "the button at " << button.y() << ".." << button.bottom() << " of " << viewport->height() << " px";
        EXPECT_GE(dialog.btnPreview->height(), TKioskDialog::MinButtonHeight);
        const QRect preview(dialog.PreviewStack->mapTo(viewport, QPoint(0, 0)), dialog.PreviewStack->size());
        // A strip of the preview as high as a button is enough; on a low screen the rest may lie
        // below the edge.
        EXPECT_GE(viewport->rect().intersected(preview).height(), TKioskDialog::MinButtonHeight)
            << "the preview begins at " << preview.y() << " of " << viewport->height() << " px";
    }
    dialog.reject();
}

// Run at each station resolution (ctest
// "KalenderKonfiguration.TheKalendariumPreviewShowsTheDays.at_<w>x<h>"): on
// "Kalendarium" the part of the preview in view, as the dialog opens, holds
// the middle of the month, the days whose look is set there, not only the
// weekday names above them.
TEST_F(KalenderKonfiguration, TheKalendariumPreviewShowsTheDays)
{
    const QSize size = QGuiApplication::primaryScreen()->size();
    if (!QList<QSize>{{1920, 1080}, {1366, 768}, {1280, 1024}, {1024, 768}}.contains(size)) {
        GTEST_SKIP() << "not a station's screen: " << size.width() << "x" << size.height();
    }
    TTouchControls touch;
    TKalenderProjektDefinition definition;
    TKalenderProjektPageLayout page;
    AddYearTitleAndGrid(page);
    TFrmKalenderAreaCustomizeDlg dialog;
    dialog.SetPreviewDivisor(2);
    dialog.Prepare(definition, page, QDate(2009, 1, 1));
    dialog.show();
    QCoreApplication::processEvents();
    dialog.PageControl1->setCurrentWidget(dialog.tsKalendarium);
    QCoreApplication::processEvents();
    auto *content = dialog.findChild<QScrollArea *>(QStringLiteral("sbxContent"));
    ASSERT_NE(content, nullptr);
    QLabel *label = dialog.FraPreview->imgPreview;
    const QSize picture = label->pixmap().size();
    ASSERT_FALSE(picture.isEmpty());
    // Global coordinates are the common system here, since the label, the preview's scroll box and
    // the outer scroll area are nested in different parents.
    const auto global = [](QWidget *w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); };
    // The picture is taken to sit in the middle of its label, unscaled. In a label 500 wide, a
    // picture 400 wide starts at (500 - 400) / 2 = 50.
    const QRect shown = QRect(label->mapToGlobal(QPoint((label->width() - picture.width()) / 2,
                                                        (label->height() - picture.height()) / 2)),
                              picture);
    // Two scroll areas can cut the picture off, the preview's own and the one around the dialog's
    // content, so what is seen is what lies within both.
    const QRect seen = shown.intersected(global(dialog.FraPreview->ScrollBox->viewport()))
                           .intersected(global(content->viewport()));
    const int middle = shown.top() + shown.height() / 2;
    // If nothing is in view the intersection is a null rectangle with top 0 and bottom -1. No
    // value lies between these, so the check fails as it should.
    EXPECT_TRUE(seen.top() <= middle && middle <= seen.bottom())
        << "the month's middle at " << middle - shown.top() << " of " << picture.height() << " px; in view "
        << seen.top() - shown.top() << ".." << seen.bottom() - shown.top();
    dialog.reject();
}

// The font sizes of "Kalender Einstellungen" are typed on the station's keyboard.
TEST_F(KalenderKonfiguration, FontSizesAreTypedOnTheStationsKeyboard)
{
    TKalenderProjektDefinition definition;
    TKalenderProjektPageLayout page;
    // A title of size 2 with room up to 308: a 7 typed before or after the 2 fits.
    AddYearTitleAndGrid(page, QSize(12000, 2400));
    // Stored as 10, which the dialog shows as 10 / 5 = 2. Areas[0] is the title, as the helper
    // adds it first.
    static_cast<TArea &>(*page.Areas[0]).Title.Font.Size = 10;
    // The helper supplies the owner and is given the dialog together with a function that taps the
    // field. That inner function captures the pointer by value, because it can be called after the
    // outer one has returned.
    pelvaro::test::ExpectTheKeyboardTypesIntoTheField([&](QWidget &owner) {
        auto *dialog = new TFrmKalenderAreaCustomizeDlg(&owner);
        dialog->SetPreviewDivisor(2);
        dialog->Prepare(definition, page, QDate(2009, 1, 1));
        dialog->show();
        return pelvaro::test::TKeyboardFieldCase{dialog, [dialog] {
                                                     // Takes the first visible size box in the order of
                                                     // the child widgets; boxes on the other tabs are not
                                                     // visible.
                                                     QSpinBox *size = nullptr;
                                                     for (QSpinBox *s : dialog->findChildren<QSpinBox *>())
                                                         if (!size && s->isVisible())
                                                             size = s;
                                                     if (size)
                                                         QTest::mouseClick(size, Qt::LeftButton);
                                                     // Returns null when there was no visible box to tap.
                                                     // The cast gives the lambda the return type QWidget
                                                     // *.
                                                     return static_cast<QWidget *>(size);
                                                 }};
    });
}


// Numbers typed on the station's keyboard into every size box of "Kalender
// Einstellungen" (each tab, a dialog on an owner of 1024x768 and of
// 1920x1080): the box's limit is kept; one over it, or the limit with two
// more digits, shows the limit, never another number. Enter on the keyboard
// puts it away.
enum class Typed { TheLimit, OneOver, TwoDigitsOver };

// Adds a parameter to the common fixture, so the set-up and tear-down above apply, and the test
// runs once for each way of typing.
class KalenderKonfigurationTyped : public KalenderKonfiguration, public ::testing::WithParamInterface<Typed>
{
};

TEST_P(KalenderKonfigurationTyped, ANumberAboveTheLimitBecomesTheLimit)
{
    const Typed typed = GetParam();
    TKalenderProjektDefinition definition;
    TKalenderProjektPageLayout page;
    AddYearTitleAndGrid(page, QSize(2400, 1200));
    // Counts the boxes actually tried over both owner sizes. The loops skip much, and without the
    // check at the end they could pass without testing anything.
    int boxes = 0;
    for (const QSize &size : {QSize(1024, 768), QSize(1920, 1080)}) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toStdString());
        QWidget owner;
        owner.setWindowFlags(Qt::FramelessWindowHint);
        owner.setGeometry(QRect(QPoint(0, 0), size));
        owner.show();
        auto *dialog = new TFrmKalenderAreaCustomizeDlg(&owner);
        dialog->Prepare(definition, page, QDate(2009, 1, 1));
        dialog->show();
        QApplication::setActiveWindow(dialog);
        QApplication::processEvents();
        for (int tab = 0; tab < dialog->PageControl1->count(); ++tab) {
            dialog->PageControl1->setCurrentIndex(tab);
            QApplication::processEvents();
            // Searched anew on each tab, since which boxes are visible changes with the tab.
            for (QSpinBox *box : dialog->findChildren<QSpinBox *>()) {
                if (!box->isVisible() || !box->isEnabled() || box->isReadOnly())
                    continue;
                SCOPED_TRACE((dialog->PageControl1->tabText(tab) + u' ' + box->objectName()).toStdString());
                ++boxes;
                // Limit and value are read before any key is typed. The limit is asked from the
                // box and not fixed here, as it may differ from box to box.
                const int limit = box->maximum();
                const int kept = box->value();
                QString digits = QString::number(limit);
                // With a limit of 120 the three cases type 120, 121 and 12099. The sum is formed
                // in 64 bits, so a box whose maximum is the largest int would not overflow.
                if (typed == Typed::OneOver)
                    digits = QString::number(qlonglong(limit) + 1);
                else if (typed == Typed::TwoDigitsOver)
                    digits += QStringLiteral("99");
                // a tap on the number brings the keyboard
                QTest::mouseClick(box, Qt::LeftButton, {}, box->rect().center());
                QApplication::processEvents();
                // An ASSERT, because the keyboard pointer is fetched through this object on the
                // next line.
                ASSERT_TRUE(dialog->ScreenKeyboard());
                TFrmVirtualKeyboard *keyboard = dialog->ScreenKeyboard()->Keyboard();
                ASSERT_TRUE(keyboard && keyboard->isVisible());
                // With the whole text selected the first digit replaces it; otherwise the digits
                // would be added to the old number.
                box->selectAll(); // the customer types over the number
                // Taps the middle of a key's cell by sending press and release to the keyboard
                // itself. The events are handled after each tap, so a digit has reached the box
                // before the next one follows.
                const auto tapKey = [keyboard](int col, int row) {
                    const QPoint at = keyboard->CellRect(col, row).center();
                    QTest::mousePress(keyboard, Qt::LeftButton, {}, at);
                    QTest::mouseRelease(keyboard, Qt::LeftButton, {}, at);
                    QApplication::processEvents();
                };
                // The digits lie in row 0, with 1 to 9 in the columns of the same number and 0 in
                // column 10. For 120 the taps go to columns 1, 2 and 10.
                for (const QChar digit : digits)
                    tapKey(digit == u'0' ? 10 : digit.digitValue(), 0);
                // Text and value are checked separately, because a spin box can show a text that
                // it has not yet taken over as its value. The limit must hold while typing, before
                // Enter.
                EXPECT_EQ(box->text(), QString::number(limit)) << "typed " << digits.toStdString();
                EXPECT_EQ(box->value(), limit) << "before " << kept;
                tapKey(14, 1); // Enter
                EXPECT_FALSE(keyboard->isVisible()) << "Enter puts the keyboard away";
                // Checked again because Enter ends the input, and that may make the box interpret
                // its text once more.
                EXPECT_EQ(box->value(), limit);
                EXPECT_EQ(box->text(), QString::number(limit));
            }
        }
        dialog->hide();
        // Each round has its own owner, so the dialog is deleted before that owner goes out of
        // scope.
        delete dialog;
    }
    // Two owner sizes are run, so this asks for two boxes per size on average.
    EXPECT_GE(boxes, 4) << "size boxes on the tabs";
}

INSTANTIATE_TEST_SUITE_P(Values, KalenderKonfigurationTyped,
                         ::testing::Values(Typed::TheLimit, Typed::OneOver, Typed::TwoDigitsOver),
                         [](const ::testing::TestParamInfo<Typed> &info) {
                             // gtest puts the returned text into the test's name, so each value
                             // needs a different one made of letters, digits or underscores. The
                             // last value leaves the switch and is named by the final return,
                             // which gives the function a result on every path.
                             switch (info.param) {
                             case Typed::TheLimit: return std::string("TheLimit");
                             case Typed::OneOver: return std::string("OneOver");
                             case Typed::TwoDigitsOver: break;
                             }
                             return std::string("TwoDigitsOver");
                         });


// A size stepped by its arrow shows in the preview at once, without
// "Vorschau aktualisieren".
TEST_F(KalenderKonfiguration, ThePreviewFollowsASteppedSize)
{
    TKalenderProjektDefinition definition;
    TKalenderProjektPageLayout page;
    AddYearTitleAndGrid(page, QSize(2400, 1200));
    QWidget owner;
    owner.setWindowFlags(Qt::FramelessWindowHint);
    owner.setGeometry(0, 0, 1920, 1080);
    owner.show();
    auto *dialog = new TFrmKalenderAreaCustomizeDlg(&owner);
    dialog->Prepare(definition, page, QDate(2009, 1, 1));
    dialog->show();
    QApplication::processEvents();
    dialog->PageControl1->setCurrentIndex(0); // "Jahr"
    QApplication::processEvents();
    QSpinBox *size = nullptr;
    // The first size box that is visible and enabled on the tab chosen above, in the order of the
    // child widgets.
    for (QSpinBox *s : dialog->findChildren<QSpinBox *>())
        if (!size && s->isVisible() && s->isEnabled())
            size = s;
    ASSERT_NE(size, nullptr);
    // Leaves room for three steps down: a value above minimum + 2 is at least minimum + 3, so the
    // step is not cut short at the lower end. The title's stored 100 shows as 20 and would become
    // 17.
    ASSERT_GT(size->value(), size->minimum() + 2);
    const QImage before = dialog->FraPreview->grab().toImage();
    size->stepBy(-3); // as three taps on its "−"
    // Two passes, so that work queued while the first one runs, such as a repaint, is also done
    // before the second picture is taken.
    QApplication::processEvents();
    QApplication::processEvents();
    const QImage after = dialog->FraPreview->grab().toImage();
    EXPECT_NE(before, after) << "the preview shows the smaller title";
    delete dialog;
}

} // namespace kalenderkonfiguration_tst

}  // namespace tst_kalenderkonfiguration

