// The calendar definition's start month and holiday sets, and the upgrade of
// pages saved with older calendar templates.

#include "kalendertestsupport.h"
#include "plugin/kalender/model/ukalenderapplicationsettings.h"
#include "plugin/kalender/model/ukalenderprojektdefinition.h"
#include "plugin/kalender/model/ukalenderprojektpagelayoutkalenderarea.h"
#include "plugin/kalender/model/ukalenderprojektpagelayoutupgradecontroller.h"
#include "system/uexception.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

namespace tst_kalenderprojektdefinition {

namespace kalenderprojektdefinition_tst {

using namespace pelvaro;

// The template element is left open here: Load appends a test's own elements and the closing tag,
// so this string alone would not parse.
const char *const kDefinitionHead =
    "<template id=\"wand\" name=\"wand\"><description>Wandkalender</description><width>2480</width>"
    "<height>3508</height><faktoren><faktor resolution=\"1024x768\">9</faktor></faktoren><defaultlayout><firstPage id=\"A10\"/><anyPage id=\"E10\"/></defaultlayout>"
    "<sided>single</sided><styles/>";

// Each test gets a fresh fixture with its own settings. Load and Save carry a definition from XML
// text and back, so a test can check the object and what it writes.
class KalenderDefinition : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The holidays are read in before the settings become the source. The source holds the
        // address of a member, so it must be cleared again before the fixture goes away.
        kalendertest::LoadHolidays(settings, kalendertest::HolidayXml());
        TKalenderApplicationSettings::SetHolidaySourceForTests(&settings, QStringLiteral("AT"));
    }
    // TearDown runs before the members are destroyed, so the pointer set in SetUp is dropped while
    // settings still exists.
    void TearDown() override { TKalenderApplicationSettings::SetHolidaySourceForTests(nullptr); }

    // ASSERT_TRUE needs a void function and leaves just this helper: after XML that does not
    // parse, the calling test carries on with an unloaded definition. An exception from
    // LoadFromXml passes through to the caller, which the start date cases rely on.
    void Load(TKalenderProjektDefinition &definition, const std::string &own)
    {
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_string((kDefinitionHead + own + "</template>").c_str()));
        definition.LoadFromXml(doc);
    }

    // The root element is created here, before SaveToXml runs. Nodes and strings taken from the
    // result live no longer than the returned document, so keep it in a variable if they are
    // needed past one expression.
    pugi::xml_document Save(TKalenderProjektDefinition &definition)
    {
        pugi::xml_document doc;
        doc.append_child("template");
        definition.SaveToXml(doc);
        return doc;
    }

    TKalenderPluginSettings settings;
};

// The number counts days from 30 December 1899: 39448 is 1 January 2008, and 547 days later 39995
// is 1 July 2009. A fraction after a comma is dropped, so "39448,5" is saved as 39448.
TEST_F(KalenderDefinition, StartDateDayCounts)
{
    const struct { const char *text; QDate date; bool ok; } cases[] = {
        {"39448", QDate(2008, 1, 1), true},
        {"39448,5", QDate(2008, 1, 1), true},
        {"39448.5", QDate(), false}, // a point is no decimal separator here
        {"0", QDate(), true},
        {"39995", QDate(2009, 7, 1), true},
        {"", QDate(), false},
        {"1e9", QDate(), false},
        {"Juli", QDate(), false},
    };
    for (const auto &c : cases) {
        TKalenderProjektDefinition definition;
        const std::string own = std::string("<startdate>") + c.text + "</startdate>";
        // A refused text leaves nothing worth comparing, so the date and save checks are skipped
        // for it.
        if (!c.ok) {
            EXPECT_ANY_THROW(Load(definition, own)) << c.text;
            continue;
        }
        // "0" loads without an exception, yields an invalid date and is written as "0" again,
        // while an empty element is an error.
        Load(definition, own);
        EXPECT_EQ(definition.StartDate, c.date) << c.text;
        EXPECT_EQ(Save(definition).document_element().child("startdate").text().as_string(),
                  c.date.isValid() ? std::to_string(QDate(1899, 12, 30).daysTo(c.date)) : std::string("0"))
            << c.text;
    }
}

// NoHolidaySets tells a definition that lacks the holidaySets element from one whose list is
// merely empty. The upgrade and AssignDescription treat the two differently.
TEST_F(KalenderDefinition, HolidaySetsLoadSaveAndAssign)
{
    TKalenderProjektDefinition old;
    Load(old, "");
    EXPECT_TRUE(old.NoHolidaySets);
    EXPECT_TRUE(old.HolidaySets.isEmpty());
    // saved once, the empty list is no longer "missing"
    pugi::xml_document saved = Save(old);
    EXPECT_TRUE(saved.document_element().child("holidaySets"));
    TKalenderProjektDefinition again;
    pugi::xml_document copy;
    copy.append_copy(saved.document_element());
    // the base writes what it reads; take the saved document as it is
    again.LoadFromXml(copy);
    EXPECT_FALSE(again.NoHolidaySets);

    TKalenderProjektDefinition project;
    // The middle child has another element name and is passed over, so three children give two
    // sets, in the order of the file.
    Load(project, "<holidaySets><set id=\"DE\"/><x id=\"Gone\"/><set id=\"AT-Salzburg\"/></holidaySets>");
    ASSERT_EQ(project.HolidaySets.size(), 2);
    EXPECT_EQ(project.HolidaySets[0]->Id, QStringLiteral("DE"));
    EXPECT_EQ(project.HolidaySets[1]->Id, QStringLiteral("AT-Salzburg")); // long ids stay whole
    pugi::xml_document written = Save(project);
    QStringList ids;
    for (pugi::xml_node set : written.document_element().child("holidaySets").children("set"))
        ids << QString::fromUtf8(set.attribute("id").value());
    EXPECT_EQ(ids, (QStringList{"DE", "AT-Salzburg"}));

    const TKalenderFeiertagSet *at = settings.GetFeiertagset(QStringLiteral("AT"), false);
    project.AddHolidaySet(at);
    // The second call must change nothing: the two loaded sets plus AT make 3, not 4. Removing DE
    // then leaves 2.
    project.AddHolidaySet(at);
    EXPECT_EQ(project.HolidaySets.size(), 3);
    project.RemoveHolidaySet(project.HolidaySets[0]);
    EXPECT_FALSE(project.ContainsHolidaySet(settings.GetFeiertagset(QStringLiteral("DE"), false)));

    // a template without sets does not take the project's away
    TKalenderProjektDefinition target;
    target.AssignDescription(project);
    EXPECT_EQ(target.HolidaySets.size(), 2);
    // This must come before the AddHolidaySet below: old still counts as having no sets, and that
    // is why target keeps its 2. Adding a set clears the flag.
    target.AssignDescription(old);
    EXPECT_EQ(target.HolidaySets.size(), 2);
    old.AddHolidaySet(at);
    EXPECT_FALSE(old.NoHolidaySets);
}

// A loaded page of a calendar: its single side on the layout id, page number n.
std::unique_ptr<TKalenderProjektPageLayout> SavedPage(const QString &layoutId, int pageNumber)
{
    auto page = std::make_unique<TKalenderProjektPageLayout>();
    // The id is stored both on the page and on its side, and the upgrade has to rename both.
    page->Id = layoutId;
    page->PageNumber = pageNumber;
    page->Sides[0]->LayoutId = layoutId;
    page->Sides[0]->Enabled = true;
    // The restore test gives its template a background with this same id, which is where a
    // restored area gets its colour.
    page->Sides[0]->Background.Id = QStringLiteral("creme");
    return page;
}

std::unique_ptr<TKalenderProjektPageLayoutKalenderArea> KalenderArea(TPageOfInterest poi, int rowcols)
{
    auto area = std::make_unique<TKalenderProjektPageLayoutKalenderArea>();
    area->PageOfInterest = poi;
    // Rowcols doubles as a marker: the restore test tells by its value which template area was
    // copied.
    area->Rowcols = rowcols;
    area->Width = 100;
    area->Height = 50;
    return area;
}

// Old names are matched without regard to case, as "a4h02" shows, and different old names may lead
// to one new layout. UpgradedOnLoad is set just for a rename: E10 and the unknown A4H04 stay as
// they are, yet still receive the country's set.
TEST_F(KalenderDefinition, UpgradeRenamesOldLayoutsAndAddsTheCountrysSet)
{
    const struct { const char *old, *renamed; bool notice; } cases[] = {
        {"A4H01", "A10", true}, {"a4h02", "E10", true}, {"A4H03", "A20", true},
        {"A4Q01", "A10", true}, {"A4Q02", "E10", true}, {"E10", "E10", false}, {"A4H04", "A4H04", false},
    };
    for (const auto &c : cases) {
        TKalenderProjektDefinition definition;
        Load(definition, "");
        auto page = SavedPage(QString::fromLatin1(c.old), 3);
        TKalenderProjektPageLayoutUpgradeController().Execute(*page, definition);
        EXPECT_EQ(page->Sides[0]->LayoutId, QString::fromLatin1(c.renamed)) << c.old;
        EXPECT_EQ(page->Id, QString::fromLatin1(c.renamed)) << c.old;
        EXPECT_EQ(definition.UpgradedOnLoad, c.notice) << c.old;
        // A fatal check, because the next line reads element 0.
        ASSERT_EQ(definition.HolidaySets.size(), 1) << c.old;
        EXPECT_EQ(definition.HolidaySets[0]->Id, QStringLiteral("AT"));
    }
}

// The station's country code is not always the set's id: "D" leads to the set "DE". A country
// without a default set must not stop the upgrade.
TEST_F(KalenderDefinition, UpgradeDefaultSetByTheStationsCountry)
{
    const struct { const char *country; const char *set; } cases[] = {
        {"AT", "AT"}, {"D", "DE"}, {"", nullptr}, {"CH", nullptr},
    };
    for (const auto &c : cases) {
        // This replaces the AT that SetUp chose; TearDown clears the source afterwards.
        TKalenderApplicationSettings::SetHolidaySourceForTests(&settings, QString::fromLatin1(c.country));
        TKalenderProjektDefinition definition;
        Load(definition, "");
        auto page = SavedPage(QStringLiteral("E10"), 2);
        // no default set for the country: the project opens without one
        ASSERT_NO_THROW(TKalenderProjektPageLayoutUpgradeController().Execute(*page, definition)) << c.country;
        EXPECT_EQ(definition.HolidaySets.size(), c.set ? 1 : 0) << c.country;
        if (c.set) {
            EXPECT_EQ(definition.HolidaySets[0]->Id, QString::fromLatin1(c.set));
        }
    }
    // a project that has its sets keeps them
    TKalenderProjektDefinition definition;
    Load(definition, "<holidaySets/>");
    auto page = SavedPage(QStringLiteral("E10"), 2);
    TKalenderProjektPageLayoutUpgradeController().Execute(*page, definition);
    EXPECT_TRUE(definition.HolidaySets.isEmpty());
}

TEST_F(KalenderDefinition, UpgradeRestoresLostCalendarAreasFromTheTemplate)
{
    TKalenderProjektDefinition definition;
    // An empty holidaySets element is given so that no default set is added and the test is about
    // areas alone.
    Load(definition, "<holidaySets/>");
    auto templ = std::make_unique<TKalenderProjektPageLayout>();
    templ->Id = QStringLiteral("E10");
    TPluginProjektPageLayoutBackground creme;
    creme.Id = QStringLiteral("creme");
    creme.TextBgColor = 0x00E6EFF4;
    // The page's side names "creme", so each restored area must come out with this background's
    // TextBgColor.
    templ->Backgrounds.push_back(creme);
    templ->AddArea(std::make_unique<TPluginProjektPageLayoutImageArea>(), false);
    templ->AddArea(KalenderArea(TPageOfInterest::poiAny, 7), false);
    templ->AddArea(KalenderArea(TPageOfInterest::poiFirst, 31), false);
    // The definition takes ownership, and templ is null from here on.
    definition.AddPageLayout(std::move(templ));

    const struct { int pageNumber; QList<int> rowcols; } cases[] = {
        {0, {31}},   // the first page takes the area made for it
        {5, {7}},    // any other page the area for any page
        {12, {7}},   // the last page: the template has none for it, so the one for any page
    };
    for (const auto &c : cases) {
        auto page = SavedPage(QStringLiteral("E10"), c.pageNumber);
        // An image area alone does not count as a calendar, so the restore still has to happen.
        page->AddArea(std::make_unique<TPluginProjektPageLayoutImageArea>(), false);
        TKalenderProjektPageLayoutUpgradeController().Execute(*page, definition);
        QList<int> rowcols;
        // Image areas are filtered out by the cast. Comparing the whole list also catches a page
        // that received both template areas.
        for (const auto &area : page->Areas)
            if (auto *k = dynamic_cast<TKalenderProjektPageLayoutKalenderArea *>(area.get())) {
                rowcols << k->Rowcols;
                EXPECT_EQ(k->Color, TColor(0x00E6EFF4));
            }
        EXPECT_EQ(rowcols, c.rowcols) << c.pageNumber;
    }

    // a page that still has its calendar is left alone
    auto page = SavedPage(QStringLiteral("E10"), 4);
    // Its 12 matches neither template area. The size of 1 shows that nothing was added beside it.
    page->AddArea(KalenderArea(TPageOfInterest::poiAny, 12), false);
    TKalenderProjektPageLayoutUpgradeController().Execute(*page, definition);
    EXPECT_EQ(page->Areas.size(), 1u);
}

} // namespace kalenderprojektdefinition_tst

}  // namespace tst_kalenderprojektdefinition
