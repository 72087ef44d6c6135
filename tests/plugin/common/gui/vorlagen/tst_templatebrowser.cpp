// The template browser's rules (which tiles, which state, when the catalogue
// is fetched), the warning before a delete and the delete itself.

#include "plugin/common/gui/vorlagen/ufrmpluginprojekttemplateelementsuseddlg.h"
#include "plugin/common/gui/vorlagen/ufrmpluginprojekttemplateloaddeletecontroller.h"
#include "plugin/common/gui/vorlagen/upluginprojekttemplatetilerules.h"
#include "plugin/common/vorlagen/upluginprojektdefinitionthemereference.h"
#include "plugin/common/vorlagen/upluginprojekttemplatecrawler.h"
#include "plugin/common/vorlagen/upluginprojekttemplatedefinition.h"
#include "system/uexception.h"
#include "plugin/common/vorlagen/templatetestsupport.h"

#include <QFileInfo>
#include <QCheckBox>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <gtest/gtest.h>

namespace tst_templatebrowser {

using namespace pelvaro;
using namespace pelvaro::test;
namespace T = pelvaro::TemplateTiles;

namespace {

// The catalogue's side of each rule check. Version and visibility vary per case; the filter cases
// further down depend on the fixed product category "Wand" and category "jahreszeiten", including
// their upper and lower case.
TPluginProjektTemplateDefinition definition(const QString &version,
                                            TPluginProjektTemplateVisibility visibility = TPluginProjektTemplateVisibility::All)
{
    TPluginProjektTemplateDefinition d;
    d.Id = "winter";
    d.Version = version;
    d.ProduktKategorie = "Wand";
    d.Category = "jahreszeiten";
    d.Visibility = visibility;
    return d;
}

} // namespace

TEST(TemplateTiles, StateComparesVersionsAsNumbers)
{
    // `state` is the complete flag value, compared for equality, so an extra flag fails a row just
    // as a missing one does.
    struct Case { const char *installed; const char *offered; bool isInstalled; bool source; int state; };
    // Missing parts count as zero: "2.0" equals "2", while "1.2" is older than "1.2.1". An
    // installed package with an empty version is older than any number and gets the update flag. A
    // package that is not installed gets no update flag, whatever is offered.
    const Case cases[] = {
        {"1.10", "1.9", true, false, 0},   // as numbers 1.10 is the newer one
        {"1.9", "1.10", true, false, T::tsUpdate},
        {"1.2", "1.2.1", true, false, T::tsUpdate},
        {"2.0", "2", true, false, 0},
        {"", "1.0", true, false, T::tsUpdate},
        {"1.0", "1.0", true, true, T::tsSource},
        {"", "1.0", false, false, T::tsNotInstalled | T::tsGrey},
        {"", "1.0", false, true, T::tsNotInstalled | T::tsGrey | T::tsSource},
    };
    for (const Case &c : cases) {
        TPluginProjektTemplateEntry entry;
        entry.Name = "winter";
        entry.Version = c.installed;
        // A null entry is how State learns that nothing is installed; the version in `entry` then
        // plays no part.
        EXPECT_EQ(T::State(definition(c.offered), c.isInstalled ? &entry : nullptr, c.source), c.state)
            << c.installed << " / " << c.offered;
    }
}

TEST(TemplateTiles, WhichEntriesGetATile)
{
    using V = TPluginProjektTemplateVisibility;
    struct Case { const char *what; TTemplateTileFilter filter; V visibility; bool installed; bool shown; };
    // Empty filter fields let everything through, and "*" does the same for the category. Product
    // categories match in any case ("wand" finds "Wand"), but the category must match exactly.
    // Deprecated templates keep a tile only while they are installed, and None hides even an
    // installed one.
    const Case cases[] = {
        {"no filter", {}, V::All, false, true},
        {"product category ignoring case", {{"wand", "tisch"}, "", TTemplateAnsicht::All}, V::All, false, true},
        {"other product category", {{"tisch"}, "", TTemplateAnsicht::All}, V::All, false, false},
        {"all categories", {{}, "*", TTemplateAnsicht::All}, V::All, false, true},
        {"its category", {{}, "jahreszeiten", TTemplateAnsicht::All}, V::All, false, true},
        {"category exact", {{}, "Jahreszeiten", TTemplateAnsicht::All}, V::All, false, false},
        {"only installed", {{}, "", TTemplateAnsicht::Installed}, V::All, false, false},
        {"only installed, installed", {{}, "", TTemplateAnsicht::Installed}, V::All, true, true},
        {"only not installed", {{}, "", TTemplateAnsicht::NotInstalled}, V::All, true, false},
        {"deprecated, not installed", {}, V::Deprecated, false, false},
        {"deprecated, installed", {}, V::Deprecated, true, true},
        {"none", {}, V::None, true, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(T::IsShown(definition("1", c.visibility), c.filter, c.installed), c.shown) << c.what;
}

TEST(TemplateTiles, CatalogueIsFetchedOnceADay)
{
    const QDateTime now(QDate(2026, 12, 15), QTime(9, 0));
    struct Case { QDateTime last; bool failed; bool due; };
    // The calendar day decides, not 24 hours: 23:59 on the 14th is only nine hours old at 9:00 on
    // the 15th, yet due, while 0:01 on the 15th is not. A null time means never fetched, hence
    // due. After a failed attempt nothing is due, even with a fetch from the day before.
    const Case cases[] = {
        {QDateTime(), false, true},
        {QDateTime(QDate(2026, 12, 14), QTime(23, 59)), false, true},
        {QDateTime(QDate(2026, 12, 15), QTime(0, 1)), false, false},
        {QDateTime(QDate(2026, 12, 14), QTime(8, 0)), true, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(T::CatalogueUpdateDue(c.last, now, c.failed), c.due) << c.last.toString().toStdString();
}

TEST(TemplateDelete, RemovesThePackageAndItsBackupOnly)
{
    // "winterzeit" begins with the same letters as "winter", so a delete by prefix would take it
    // too. "config.zip" lies beside the packages and stands for the rest of the folder.
    ScratchDir dir;
    dir.write("winter/version.txt", "1");
    dir.write("winter.bak/version.txt", "0.9");
    dir.write("winterzeit/version.txt", "1");
    dir.write("config.zip", "x");
    TFrmPluginProjektTemplateLoadDeleteController controller(dir.path());
    controller.RemoveTemplate("winter");
    EXPECT_FALSE(QFileInfo::exists(dir.file("winter")));
    EXPECT_FALSE(QFileInfo::exists(dir.file("winter.bak")));
    EXPECT_TRUE(QFileInfo::exists(dir.file("winterzeit/version.txt")));
    // Each of these names must be refused with an exception before anything is removed. ".." and
    // "../x" lead out of the template folder, and an empty name joined to its path would mean the
    // folder itself, with every package in it.
    for (const QString &bad : {QString(".."), QString("../x"), QString(""), QString("preview")})
        EXPECT_THROW(controller.RemoveTemplate(bad), Exception) << bad.toStdString();
    EXPECT_TRUE(QFileInfo::exists(dir.file("config.zip")));
}

TEST(TemplateDelete, WarningListsEveryUseAndNoKeepsThePackage)
{
    // Three references in total, given out of order on purpose. Both "Urlaub" uses lie in the same
    // folder, so their page alone decides: the border's page 3 must come before the layout's page
    // 7, although the layout is first in the list.
    TThemeLayoutDefined layout("wand-a4", "W1");
    layout.References = {{"Urlaub", "b-projekt", 7}, {"Hochzeit", "a-projekt", 2}};
    TThemeBorderDefined border("Eis");
    border.References = {{"Urlaub", "b-projekt", 3}};
    const std::vector<TThemeElementDefined *> both = {&layout, &border};

    struct Case { std::vector<TThemeElementDefined *> elements; const char *text; };
    // The sentence names the kinds of element that occur in the list, layouts before borders, and
    // leaves out a kind that has none.
    const Case cases[] = {
        {both, "Layouts / Hintergründe und Rahmen dieser Vorlage werden noch in Projekten verwendet."},
        {{&border}, "Rahmen dieser Vorlage werden noch in Projekten verwendet."},
        {{&layout}, "Layouts / Hintergründe dieser Vorlage werden noch in Projekten verwendet."},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TFrmPluginProjektTemplateElementsUsedDlg::ReferencedText(c.elements), QString::fromUtf8(c.text));

    TFrmPluginProjektTemplateElementsUsedDlg dlg;
    dlg.SetElements(both);
    const auto *view = dlg.grdThemeElementsUsed;
    ASSERT_EQ(view->model()->rowCount(), 3);
    // sorted by project, then folder, then page
    EXPECT_EQ(view->model()->index(0, 0).data().toString(), "Hochzeit");
    EXPECT_EQ(view->model()->index(1, 0).data().toString(), "Urlaub");
    EXPECT_EQ(view->model()->index(1, 2).data().toInt(), 3);
    EXPECT_EQ(view->model()->index(2, 2).data().toInt(), 7);
    EXPECT_EQ(view->model()->index(2, 3).data().toString(), "Layout / Hintergrund");
    // Column 4 is still hidden at this point. Reading through the model works all the same, since
    // hiding concerns only the view.
    EXPECT_EQ(view->model()->index(2, 4).data().toString(), "Template wand-a4, Layout W1");
    EXPECT_EQ(view->model()->index(1, 3).data().toString(), "Rahmen");
    EXPECT_TRUE(view->isColumnHidden(1));
    EXPECT_TRUE(view->isColumnHidden(4));
    dlg.mnuGridColumnsObjektId->trigger();
    EXPECT_FALSE(view->isColumnHidden(4));

    // Ties each button to the number ShowModal returns for it; callers tell the two answers apart
    // by these values.
    for (const auto &[button, result] : {std::pair{QString("btnNo"), 7}, std::pair{QString("btnYes"), 6}}) {
        TFrmPluginProjektTemplateElementsUsedDlg modal;
        // Queued before ShowModal blocks, so it runs inside the dialog's own event loop; without
        // it the loop would wait for a click that no one makes. With the dialog as context object,
        // the call is dropped if the dialog is gone first.
        QTimer::singleShot(0, &modal, [&modal, button] {
            EXPECT_FALSE(modal.grdThemeElementsUsed->isVisible());
            modal.chkShowDetails->click();
            EXPECT_TRUE(modal.grdThemeElementsUsed->isVisible());
            // Found by object name, so the buttons' names are part of what this test depends on.
            modal.findChild<QPushButton *>(button)->click();
        });
        EXPECT_EQ(modal.ShowModal(both), result);
    }
}

}  // namespace tst_templatebrowser
