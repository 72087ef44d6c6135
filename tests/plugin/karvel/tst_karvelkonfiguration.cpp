// The greeting card's design step: its sheets captioned with the names the
// product's template gives them, pages the template names none for left as
// the page strip made them; each sheet offered and given only the layouts
// made for it.

#include "plugin/karvel/ufrakarvelkonfiguration.h"

#include "business/catalogue/uartikelrepository.h"
#include "gui/skin/uskincontroller.h"
#include "gui/skin/uskinlayout.h"
#include "gui/umessagedlg.h"
#include "plugin/common/engine/upluginapplicationsettings.h"
#include "plugin/common/engine/upluginkonfigurationwizarddata.h"
#include "plugin/common/gui/konfiguration/ufrapluginpagelayoutauswahllst.h"
#include "plugin/common/gui/ufraimagepreview.h"
#include "plugin/common/gui/ufrapluginkonfigurationpagelst.h"
#include "plugin/common/model/upluginkatalogsettings.h"
#include "plugin/common/model/upluginproduktkategorie.h"
#include "plugin/common/model/upluginprojektdefinition.h"
#include "plugin/common/model/upluginprojektpagelayout.h"
#include "gui/skin/upressguard.h"
#include "plugin/common/gui/konfiguration/layouttileway.h"
#include "system/platform/uscreenresolution.h"
#include "system/uexception.h"
#include "system/uexceptionhandler.h"
#include "system/ukeys.h"
#include "support/testsupport.h"
#include "../common/engine/pluginenginesupport.h"
#include "../common/gui/pricemaster.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTest>
#include <gtest/gtest.h>

namespace tst_karvelkonfiguration {

using namespace pelvaro;

// Opens the card's design frame on templates written for the test and checks captions and layouts
// page by page. The fixture KarvelKonfiguration writes a template folder, builds category, product
// and wizard data around it, and starts the frame on a new project; its helpers then read the
// pages and the offered tiles back. KarvelSheets adds three kinds of card, each with a map from
// layout id to sheet, against which the parameterised test compares what is offered and what a
// choice changes. Each opening replaces the previous frame, so pointers to tiles or layouts do not
// survive it.
struct KarvelTestRoot : TPluginApplicationSettings
{
    friend class TApplicationSettings;
};

class KarvelKonfiguration : public ::testing::Test
{
protected:
    // The catalogue, screen size, skin folder and both dialog handlers set here are process-wide
    // and would reach the next test if TearDown did not put them back.
    void SetUp() override
    {
        station.putDemo();
        TApplicationSettings::CreateInstance<KarvelTestRoot>();
        TArtikelRepository::Instance().SetKatalog(*test::Master());
        SkinEnvironment::SetScreenResolutionProvider([] { return TScreenResolution::CreateSize(1024, 768); });
        TSkinController::SetSkinDirectory(test::programDir() + QStringLiteral("/plugins/karvel/skin"));
        // Answers each message with Yes at once, so no test waits at a dialog, and keeps the text
        // for the checks.
        SetMessageDlgHandler([this](const QString &text, TMsgDlgType, TMsgDlgButtons) {
            messages << text;
            return int(mrYes);
        });
        // Errors land in the same list, with the exception's chain of texts appended when there is
        // one.
        SetErrorDialogShower([this](const QString &text, const std::exception *e, int, bool) {
            messages << text + QStringLiteral(": ") + (e ? ExceptionChainText(*e) : QString());
        });
    }
    void TearDown() override
    {
        // The frame goes first, while the handlers, skin folder and catalogue it was working with
        // are still in place. The handlers capture this fixture, so they must be cleared before it
        // is gone.
        frame.reset();
        SetMessageDlgHandler(nullptr);
        SetErrorDialogShower(nullptr);
        TSkinController::SetSkinDirectory(QString());
        SkinEnvironment::SetScreenResolutionProvider(nullptr);
        TArtikelRepository::Instance().SetKatalog(TArtikelKatalog());
    }
    struct Layout
    {
        QString id, name;
    };
    // A card of that many pages whose template names these sheets.
    QStringList Open(const QStringList &sheets, int pages)
    {
        // One layout without a name, thus a bare page, which is the default for the first page and
        // the further ones alike. That is enough when only the captions matter.
        return Open(sheets, pages, {{QStringLiteral("a1"), QString()}}, QStringLiteral("a1"), QStringLiteral("a1"));
    }
    // The same with these layouts and default layouts for the first and the further pages.
    QStringList Open(const QStringList &sheets, int pages, const std::vector<Layout> &layouts, const QString &first,
                     const QString &further)
    {
        // Counts up with each card opened in the test (karte1, karte2, ...), so a new card never
        // finds layouts of an earlier one in its folder.
        const QString id = QStringLiteral("karte%1").arg(++cards);
        const QString folder = TPluginApplicationSettings::Instance().GetTemplateDirectory() + u'/' + id;
        QDir().mkpath(folder);
        TPluginProjektDefinition def;
        def.Id = id;
        def.Name = QStringLiteral("Klappkarte");
        def.Width = 1748;
        def.Height = 1240;
        def.Sided = TPluginProjektPageLayoutSideMode::smSingle;
        def.DefaultLayout.FirstPageId = first;
        def.DefaultLayout.AnyPageId = further;
        def.Sheets = sheets;
        def.AddStyle(std::make_unique<TPluginProduktLayoutStyle>(QStringLiteral("standard"), QStringLiteral("Standard")));
        def.Directory = folder;
        def.SaveToDirectory(folder, false);
        // each a copy of the shipped card's outside under its own id and name,
        // or a bare page when it has no name
        const QString shipped = test::programDir() + QStringLiteral("/plugins/karvel/vorlagen/klappkarte");
        // Copies what the shipped layout refers to, but not the XML files: the shipped layouts
        // would otherwise turn up beside the ones written below and be offered as well.
        for (const QString &f : QDir(shipped).entryList(QDir::Files))
            if (!f.endsWith(QLatin1String(".xml")) && !f.endsWith(QLatin1String(".zip")))
                QFile::copy(shipped + u'/' + f, folder + u'/' + f);
        int number = 0;
        for (const Layout &l : layouts) {
            TPluginProjektPageLayout layout;
            if (!l.name.isEmpty())
                layout.Load(shipped + QStringLiteral("/aussen.xml"));
            // Set only after Load, which would overwrite them with the shipped layout's values.
            // Page numbers follow the order of the list, starting at 1.
            layout.Id = l.id;
            layout.Name = l.name;
            layout.PageNumber = ++number;
            if (l.name.isEmpty())
                layout.SetSided(TPluginProjektPageLayoutSideMode::smSingle);
            // The sides carry the layout's id too, since LayoutOf tells a page's layout by its
            // enabled side and not by the page.
            for (const auto &s : layout.Sides) {
                s->Enabled = true;
                s->LayoutId = l.id;
            }
            layout.Save(folder);
        }
        return OpenTemplate(id, pages);
    }
    // The card whose template is in that folder of the station's templates.
    QStringList OpenTemplate(const QString &id, int pages)
    {
        category = std::make_unique<TPluginProduktKategorie>();
        category->Id = id;
        category->Title = QStringLiteral("Klappkarte");
        category->Template = id;
        product = std::make_unique<TPluginProdukt>();
        product->Category = id;
        product->ArtikelNr = QStringLiteral("330");
        product->Pages = pages;
        // The old frame holds a plain pointer to the wizard data, so it is destroyed before the
        // data is replaced.
        frame.reset();
        data = std::make_unique<TPluginKonfigurationWizardData>();
        data->ChosenKategorie = category.get();
        TPluginKonfigurationWizardProjectData *project = data->AddProject(category.get());
        // The page count goes into the project as well as into the product above; the two have to
        // agree.
        project->PageCount = pages;
        QDir().mkpath(project->GetTempDir());
        frame = std::make_unique<TFraKarvelKonfiguration>();
        frame->setGeometry(0, 0, 1024, 768);
        // The frame gets plain pointers to the data and the product, which the fixture owns. Both
        // are set before Initialize, and the project is started last, on the frame thus prepared.
        frame->WizardData = data.get();
        frame->ProduktList.push_back(product.get());
        frame->Initialize();
        frame->InitializeNewProjekt(*project);
        QStringList captions;
        frame->FraPageLst->GetPageCaptions(captions);
        return captions;
    }

    // The card the station ships, installed from the staged program folder.
    QStringList OpenShipped()
    {
        const QString source = test::programDir() + QStringLiteral("/plugins/karvel/vorlagen/klappkarte");
        // Declared outside the block because it is loaded with one set of keys and saved with
        // another.
        TPluginProjektDefinition shipped;
        {
            // The shipped template is read with the program folder's keys. The guard ends with the
            // block, and the second reload takes the test's own keys up again before the
            // definition is saved to the station.
            test::EnvGuard programKeys("PELVARO_KEYS_FILE", test::programDir() + QStringLiteral("/keys.ini"));
            Keys::ReloadForTests();
            shipped.Load(source, false);
        }
        Keys::ReloadForTests();
        const QString folder = TPluginApplicationSettings::Instance().GetTemplateDirectory() + QStringLiteral("/klappkarte");
        QDir().mkpath(folder);
        // Here the layouts' XML files are copied too, unlike in Open, since the card is to be
        // tested with the layouts it ships with.
        for (const QString &f : QDir(source).entryList(QDir::Files))
            if (!f.endsWith(QLatin1String(".zip")))
                QFile::copy(source + u'/' + f, folder + u'/' + f);
        shipped.SaveToDirectory(folder, false);
        return OpenTemplate(QStringLiteral("klappkarte"), 2);
    }
    // Pages count from 0. The first enabled side decides; a page with no enabled side gives an
    // empty string.
    QString LayoutOf(int page) const
    {
        for (const auto &side : frame->WorkspacePages()[std::size_t(page)]->Sides)
            if (side->Enabled)
                return side->LayoutId;
        return QString();
    }
    // Null when the frame's layout list is of another type; Offered and Tile then act as if there
    // were no tiles.
    TFraPluginPageLayoutAuswahlLst *Layouts() const
    {
        return qobject_cast<TFraPluginPageLayoutAuswahlLst *>(frame->FraLayoutLst);
    }
    // The ids in the order of the tiles, which need not be sorted; a tile whose data is not a page
    // layout is passed over.
    QStringList Offered() const
    {
        QStringList ids;
        for (int i = 0; Layouts() && i < Layouts()->TileCount(); ++i)
            if (auto *l = Layouts()->Tile(i)->DataAs<TPluginProjektPageLayout>())
                ids << l->Id;
        return ids;
    }
    TFraImagePreview *Tile(const QString &id) const
    {
        for (int i = 0; Layouts() && i < Layouts()->TileCount(); ++i)
            if (auto *l = Layouts()->Tile(i)->DataAs<TPluginProjektPageLayout>(); l && l->Id == id)
                return Layouts()->Tile(i);
        return nullptr;
    }
    // Selecting the page in the strip is followed by showing it, and pending events are handled
    // before a caller reads the tiles.
    void GoTo(int page)
    {
        frame->FraPageLst->SelectPage(page);
        frame->ShowSelectedPage();
        QApplication::processEvents();
    }

    test::PluginTestStation station;
    int cards = 0;
    std::unique_ptr<TPluginProduktKategorie> category;
    std::unique_ptr<TPluginProdukt> product;
    std::unique_ptr<TPluginKonfigurationWizardData> data;
    // Declared after the data, product and category it points into, so it would also be destroyed
    // before them if TearDown had not already done so.
    std::unique_ptr<TFraKarvelKonfiguration> frame;
    QStringList messages;
};

TEST_F(KarvelKonfiguration, SheetsAreCaptionedWithTheTemplatesNames)
{
    // Captions are matched by position. With three pages and two names the third caption stays
    // empty; with three names and two pages the last name is not used.
    const struct { QStringList sheets; int pages; QStringList captions; } cases[] = {
        {{"Außenseite", "Innenseite"}, 2, {"Außenseite", "Innenseite"}},
        {{}, 2, {"", ""}},
        {{"Außenseite", "Innenseite"}, 3, {"Außenseite", "Innenseite", ""}},
        {{"Vorderseite", "Innen links", "Innen rechts"}, 2, {"Vorderseite", "Innen links"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Open(c.sheets, c.pages), c.captions) << c.sheets.join(u',').toStdString() << " " << c.pages;
    EXPECT_EQ(frame->ClassName(), QStringLiteral("TFraKarvelKonfiguration"));
    EXPECT_TRUE(messages.isEmpty());
}

// Each sheet is offered and takes only the layouts made for it: a layout
// whose name begins with a sheet's name belongs to that sheet, else the first
// page's default layout to the outside and the further pages' default to the
// inside; a layout neither tells goes on either. Every tile the page shown
// offers is double-tapped, or chosen from its menu for all further pages, and
// only the pages of its sheet change.
using test::LayoutWay;

// One run of the test: which card, which page is shown (0 the outside, 1 the inside), and how the
// tile is chosen.
struct SheetRow
{
    const char *name;
    int shown;
    LayoutWay way;
};

class KarvelSheets : public KarvelKonfiguration, public ::testing::WithParamInterface<SheetRow>
{
protected:
    // The card of the row, opened anew; the sheet each layout id belongs to
    // (-1: either).
    QMap<QString, int> OpenCard(const QString &name)
    {
        const QStringList sheets{QStringLiteral("Außenseite"), QStringLiteral("Innenseite")};
        if (name == QLatin1String("shipped")) {
            OpenShipped();
            return {{QStringLiteral("A1"), 0}, {QStringLiteral("I1"), 1}};
        }
        // "außenseite schlicht" begins with a small letter and still belongs to the outside, so
        // case must not count. "Foto ganz" begins with neither sheet's name and is no default
        // layout, so it goes on either.
        if (name == QLatin1String("byName")) {
            Open(sheets, 2,
                 {{QStringLiteral("A1"), QStringLiteral("Außenseite mit Bild")},
                  {QStringLiteral("K2"), QStringLiteral("außenseite schlicht")},
                  {QStringLiteral("I1"), QStringLiteral("Innenseite mit Gruß")},
                  {QStringLiteral("K4"), QStringLiteral("Innenseite ohne Bild")},
                  {QStringLiteral("F"), QStringLiteral("Foto ganz")}},
                 QStringLiteral("A1"), QStringLiteral("I1"));
            return {{QStringLiteral("A1"), 0}, {QStringLiteral("K2"), 0}, {QStringLiteral("I1"), 1},
                    {QStringLiteral("K4"), 1}, {QStringLiteral("F"), -1}};
        }
        // names that tell nothing: the default layouts do
        Open(sheets, 2,
             {{QStringLiteral("X"), QStringLiteral("Bild rechts")},
              {QStringLiteral("Y"), QStringLiteral("Bild links")},
              {QStringLiteral("Z"), QStringLiteral("Zwei Bilder")}},
             QStringLiteral("X"), QStringLiteral("Y"));
        // X is the first page's default and so belongs to the outside, Y is the further pages'
        // default and belongs to the inside; Z is neither and fits both.
        return {{QStringLiteral("X"), 0}, {QStringLiteral("Y"), 1}, {QStringLiteral("Z"), -1}};
    }
};

TEST_P(KarvelSheets, ALayoutReachesOnlyTheSheetItIsMadeFor)
{
    const SheetRow row = GetParam();
    const QString name = QString::fromLatin1(row.name);
    QStringList offered;
    QMap<QString, int> sheetOf = OpenCard(name);
    frame->show();
    GoTo(row.shown);
    offered = Offered();
    // The map runs through its keys in sorted order, so only the offered ids need sorting. For
    // byName the outside expects A1, F, K2 and the inside F, I1, K4.
    QStringList expected;
    for (auto it = sheetOf.cbegin(); it != sheetOf.cend(); ++it)
        if (it.value() < 0 || it.value() == row.shown)
            expected << it.key();
    QStringList sorted = offered;
    sorted.sort();
    EXPECT_EQ(sorted, expected) << "the tiles the page offers";
    for (const QString &id : offered) {
        SCOPED_TRACE(id.toStdString());
        // A fresh card for each tile, so a layout applied in the round before cannot hide or cause
        // a change in this one.
        sheetOf = OpenCard(name);
        frame->show();
        // Taken before the tile is applied; a page the choice must not reach is compared with its
        // entry here.
        const QStringList before{LayoutOf(0), LayoutOf(1)};
        EXPECT_EQ(sheetOf.value(before[0]), 0) << "the outside starts with an outside layout";
        EXPECT_EQ(sheetOf.value(before[1]), 1) << "the inside starts with an inside layout";
        GoTo(row.shown);
        TFraImagePreview *tile = Tile(id);
        ASSERT_NE(tile, nullptr);
        ASSERT_TRUE(test::ApplyLayoutTile(*frame, *tile, row.way));
        EXPECT_EQ(LayoutOf(row.shown), id) << "the page shown takes the tile it offers";
        // In byDefaults the pages start with X and Y. Z chosen on the outside for all further
        // pages gives Z and Z; chosen on the inside it gives X and Z, because no page follows. X
        // chosen on the outside for all further pages leaves the inside at Y.
        for (int page = 0; page < 2; ++page) {
            SCOPED_TRACE(page);
            const int sheet = sheetOf.value(LayoutOf(page));
            EXPECT_TRUE(sheet < 0 || sheet == page) << LayoutOf(page).toStdString() << " on the wrong sheet";
            // a layout for either sheet chosen for all further pages reaches them
            const bool reached = page == row.shown
                || (sheetOf.value(id) < 0 && row.way == LayoutWay::AllFurtherPages && page > row.shown);
            EXPECT_EQ(LayoutOf(page), reached ? id : before[page]);
        }
        ASSERT_NE(Layouts()->GetSelectedLayout(), nullptr);
        EXPECT_EQ(Layouts()->GetSelectedLayout()->Id, LayoutOf(row.shown)) << "the list marks the page's layout";
        // Only texts with "Fehler" count, so a question that the handler answered with Yes does
        // not fail the test.
        EXPECT_TRUE(messages.filter(QStringLiteral("Fehler")).isEmpty()) << messages.join(u'|').toStdString();
    }
}

std::vector<SheetRow> SheetRows()
{
    std::vector<SheetRow> rows;
    // Three cards, two pages and two ways make 12 rows. "byDefaults" has no branch of its own in
    // OpenCard but is what remains after the other two, so a misspelt name would open that card
    // too.
    for (const char *name : {"shipped", "byName", "byDefaults"})
        for (int shown : {0, 1})
            for (LayoutWay way : {LayoutWay::DoubleTap, LayoutWay::AllFurtherPages})
                rows.push_back({name, shown, way});
    return rows;
}

// Builds names such as "byName_inside_doubleTap". They have to be unique and keep to letters,
// digits and underscores, or the test framework rejects them.
INSTANTIATE_TEST_SUITE_P(CardsSheetsAndWays, KarvelSheets, ::testing::ValuesIn(SheetRows()),
                         [](const ::testing::TestParamInfo<SheetRow> &info) {
                             return std::string(info.param.name) + (info.param.shown == 0 ? "_outside" : "_inside")
                                    + (info.param.way == LayoutWay::DoubleTap ? "_doubleTap" : "_allFurtherPages");
                         });

} // namespace tst_karvelkonfiguration
