// The demo design plug-ins' data as the build stages it into the program folder:
// every template survives a load and a save unchanged, every catalogue loads and
// fits its templates and the demo article master, every picture a layout names is
// there, every page fits the design step's page area at each screen, and the
// card's greeting reads as text.

#include "plugin/common/plugincommonsupport.h"

#include "business/catalogue/uartikelrepository.h"
#include "business/catalogue/uhaendlerrepository.h"
#include "gui/skin/ukiosklook.h"
#include "plugin/common/model/upluginkatalogsettings.h"
#include "plugin/common/model/upluginprojektdefinition.h"
#include "plugin/common/model/upluginprojektpagelayout.h"
#include "system/files/uziparchive.h"
#include "system/platform/uscreenresolution.h"
#include "system/ukeys.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstring>
#include <gtest/gtest.h>
#include <pugixml.hpp>

namespace tst_plugindemotemplates {

using namespace pelvaro;
using namespace pelvaro::test;

namespace {

// A product's own area kind (the calendar's month grid) as the shared model sees
// it: the common part read and written by the base, the rest kept as it was read.
class TKeptArea : public TPluginProjektPageLayoutArea
{
public:
    QString ClassName() const override { return QStringLiteral("TKeptArea"); }
    std::unique_ptr<TPluginProjektPageLayoutArea> Create() const override { return std::make_unique<TKeptArea>(); }
    // The base reads its own elements first. The other children are copied into m_rest in document
    // order, so that SaveToXml can write them back.
    void LoadFromXml(const pugi::xml_node &node) override
    {
        // The base call must stay: without it the position and size elements would be lost,
        // because IsCommon keeps them out of m_rest.
        TPluginProjektPageLayoutArea::LoadFromXml(node);
        for (pugi::xml_node child : node.children())
            if (!IsCommon(child.name()))
                m_rest.append_copy(child);
    }
    // Kept children go after what the base wrote. The round-trip comparison respects element
    // order, so an area survives it when its file lists the common elements first.
    void SaveToXml(const pugi::xml_node &node) const override
    {
        TPluginProjektPageLayoutArea::SaveToXml(node);
        // A pugixml node is a handle. This copy is not const but points at the caller's element,
        // so the appended children land in the caller's document.
        pugi::xml_node target = node;
        for (pugi::xml_node child : m_rest.children())
            target.append_copy(child);
    }
    // The reference cast throws std::bad_cast if the source is another kind of area, since there
    // would be no kept elements to take over.
    void Assign(const TPluginProjektPageLayoutArea &source) override
    {
        TPluginProjektPageLayoutArea::Assign(source);
        // Emptied first, because append_copy adds to what is there and the old elements would
        // otherwise be saved along with the new ones.
        m_rest.reset();
        for (pugi::xml_node child : dynamic_cast<const TKeptArea &>(source).m_rest.children())
            m_rest.append_copy(child);
    }
    // Neither content call touches m_rest: the kept elements count as part of the layout, not as
    // content that can be exchanged or cleared.
    void AssignContent(const TPluginProjektPageLayoutArea &) override {}
    void ClearContent() override {}

private:
    // The names left to the base, compared exactly and with case. An element that the base writes
    // but this list lacks would appear twice after a save, once from the base and once from
    // m_rest.
    static bool IsCommon(const char *name)
    {
        for (const char *common : {"left", "top", "width", "height", "color"})
            if (std::strcmp(name, common) == 0)
                return true;
        return false;
    }
    // Holds deep copies, so the kept elements outlive the document they were read from.
    pugi::xml_document m_rest;
};

class TDemoPageLayout : public TPluginProjektPageLayout
{
public:
    // Maps the element name "kalenderarea" to a prototype. TKeptArea::Create then supplies further
    // instances of the same kind.
    TDemoPageLayout() { RegisterAreaClass(QStringLiteral("kalenderarea"), std::make_shared<TKeptArea>()); }
    // Returns the derived type, so a page made through Create has kalenderarea registered as well.
    std::unique_ptr<TPluginProjektPageLayout> Create() const override { return std::make_unique<TDemoPageLayout>(); }
};

// Below this folder the tests expect <id>/system.zip for the catalogue, <id>/vorlagen/<template>
// for templates and <id>/skin for skins.
const QString kPlugins = programDir() + QStringLiteral("/plugins");

// Sorted by name, so results can be compared with a fixed list. A folder that does not exist gives
// an empty list and no error, which is why tests that loop over it also check counts.
QStringList Subfolders(const QString &folder)
{
    return QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

// The staged design plug-in folders: a catalogue and templates (the data-disc
// plug-in's description holds formats, not a design catalogue).
QStringList DemoPlugins()
{
    QStringList ids;
    for (const QString &id : Subfolders(kPlugins))
        if (QFileInfo::exists(kPlugins + '/' + id + "/system.zip") && QFileInfo(kPlugins + '/' + id + "/vorlagen").isDir())
            ids << id;
    return ids;
}

// The demo keys of the program folder while it lives.
class ProgramKeys
{
public:
    // Members are initialised before the constructor body runs, so the variable already names the
    // program folder's keys.ini when the keys are reloaded.
    ProgramKeys() : m_env("PELVARO_KEYS_FILE", programDir() + QStringLiteral("/keys.ini")) { Keys::ReloadForTests(); }
    ~ProgramKeys() { Keys::ReloadForTests(); }

private:
    EnvGuard m_env;
};

// A file that cannot be opened reads as empty. Callers notice it through the later comparison or
// parse, not here.
QByteArray ReadBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Shared by the tests that need a whole template. They hold a ProgramKeys while calling it,
// because the template's config.zip is read with a password.
std::unique_ptr<TPluginProjektDefinition> LoadTemplate(const QString &folder)
{
    auto def = std::make_unique<TPluginProjektDefinition>();
    // Must be set before Load, which creates the page layouts. With the plain page class the
    // kalenderarea elements would have no registered kind.
    def->PageLayoutClass = std::make_shared<TDemoPageLayout>();
    def->Load(folder, false);
    return def;
}

} // namespace

// Tests that loop over DemoPlugins() check nothing for a plug-in missing from it, so the exact
// list is pinned here. A folder drops out as soon as its system.zip or its vorlagen folder is
// absent.
TEST(PluginDemoTemplates, TheThreeDemoPlugInsAreStaged)
{
    EXPECT_EQ(DemoPlugins(), (QStringList{"fotobuch", "kalender", "karvel"}));
}

// Works in two stages: the loops load and save each template and collect file pairs, then a single
// Python run compares all the pairs at once.
TEST(PluginDemoTemplates, EveryTemplateSurvivesALoadAndASave)
{
    ProgramKeys keys;
    ScratchDir work;
    QStringList pairs;
    int number = 0;
    // Writes both versions under the same running number and appends their paths, original first.
    // The script relies on this alternation: the third call yields original/3.xml and saved/3.xml
    // at positions 4 and 5 of the list.
    const auto keep = [&](const QByteArray &original, const QByteArray &saved) {
        const QString name = QString::number(++number);
        pairs << work.write("original/" + name + ".xml", original) << work.write("saved/" + name + ".xml", saved);
    };
    int templates = 0;
    for (const QString &id : DemoPlugins()) {
        const QString vorlagen = kPlugins + '/' + id + "/vorlagen";
        for (const QString &name : Subfolders(vorlagen)) {
            const QString folder = vorlagen + '/' + name;
            SCOPED_TRACE(folder.toStdString());
            const auto def = LoadTemplate(folder);
            ++templates;
            EXPECT_FALSE(def->PageLayouts.empty());
            // Saving goes to the scratch folder, so the staged template stays as it is. The
            // plug-in id in the name, as in "fotobuch-inhalt", keeps equally named templates of
            // different plug-ins apart.
            const QString out = work.path() + "/config/" + id + '-' + name;
            ASSERT_TRUE(QDir().mkpath(out));
            def->SaveToDirectory(out, false);
            // The unpacked entries are compared and not the archives, whose bytes can differ
            // although their content is equal.
            keep(ReadZipEntry(folder + "/config.zip", "config.xml", TSettings::GetZipPassword()),
                 ReadZipEntry(out + "/config.zip", "config.xml", TSettings::GetZipPassword()));
            // Layouts load in file-name order.
            const QStringList files = QDir(folder).entryList({"*.xml"}, QDir::Files, QDir::Name);
            // Has to stop the test on a mismatch, because the loop below uses the same index for
            // the files and for PageLayouts. The config.zip does not match the "*.xml" filter and
            // so is not counted.
            ASSERT_EQ(files.size(), qsizetype(def->PageLayouts.size()));
            for (qsizetype i = 0; i < files.size(); ++i) {
                pugi::xml_document doc;
                // SaveToXml fills an element it is given, so the root is created here. Its name
                // takes part in the comparison and must equal the root of the staged file.
                def->PageLayouts[i]->SaveToXml(doc.append_child("pagelayout"));
                keep(ReadBytes(folder + '/' + files[i]), TSettings::SerializeDocument(doc));
            }
        }
    }
    // Without this count, a vorlagen folder with nothing in it would pass, since its loop would
    // simply not run.
    EXPECT_EQ(templates, 5);
    // Canonical forms (attribute order, empty elements, indentation and comments
    // do not count) must be equal.
    const QString script = QStringLiteral(
        "import sys, xml.etree.ElementTree as ET\n"
        "a = sys.argv[1:]\n"
        "bad = [a[i] for i in range(0, len(a), 2)\n"
        "       if ET.canonicalize(from_file=a[i], strip_text=True) != ET.canonicalize(from_file=a[i + 1], strip_text=True)]\n"
        "print(' '.join(bad))\n"
        "sys.exit(1 if bad else 0)\n");
    // The script prints the original path of each pair that differs and exits with 1, so the
    // failure names files such as original/3.xml. Because of strip_text, blanks at the start or
    // end of a text are not compared.
    QByteArray output;
    EXPECT_EQ(RunTool("python3", QStringList{"-c", script} + pairs, &output), 0) << output.constData();
}

// Follows the references outwards: from categories to templates, from templates to layouts, styles
// and pictures, and from products to articles and categories.
TEST(PluginDemoTemplates, CataloguesLoadAndFitTheirTemplatesAndTheArticleMaster)
{
    ProgramKeys keys;
    ScratchDir dir;
    // The repositories work on copies, so whatever they do to their files stays out of the program
    // folder.
    for (const char *name : {"artikelstamm.zip", "dealer.zip"})
        ASSERT_TRUE(QFile::copy(programDir() + '/' + name, dir.file(name))) << name;
    THaendlerRepository dealers(dir.path() + '/');
    dealers.AfterConstruction();
    TArtikelRepository master(dir.path() + '/');
    // Set before master.AfterConstruction(), so dealers can be looked up from then on. The lambda
    // holds dealers by reference; dealers is declared first and therefore destroyed after master.
    master.SetHaendlerLookup([&](std::int32_t id) -> std::optional<THaendler> {
        if (auto d = dealers.FindHaendler(id))
            return *d;
        return std::nullopt;
    });
    master.AfterConstruction();

    for (const QString &id : DemoPlugins()) {
        SCOPED_TRACE(id.toStdString());
        TPluginKatalogSettings catalogue;
        catalogue.LoadFromDirectory(kPlugins + '/' + id);
        EXPECT_EQ(catalogue.Id, id) << "the installer checks that the id names the folder";
        EXPECT_FALSE(catalogue.Name.isEmpty());
        ASSERT_FALSE(catalogue.Produkte.empty());
        // The station reads the same file for the plug-in's identity.
        TPluginSettings host;
        host.LoadFromDirectory(kPlugins + '/' + id);
        EXPECT_EQ(host.Id, id);

        for (const TPluginProduktKategorie *category : catalogue.GetProduktKategorien()) {
            // FindProduktKategorie throws for an unknown id, so a combination that names a
            // category missing from the catalogue fails here.
            for (const QString &part : category->Contains)
                EXPECT_NO_THROW(catalogue.FindProduktKategorie(part)) << part.toStdString();
            // A combination has no template of its own. Its parts are categories too and get their
            // turn in this loop.
            if (category->Template.isEmpty())
                continue;
            const auto def = LoadTemplate(kPlugins + '/' + id + "/vorlagen/" + category->Template);
            // The link must hold both ways: the category names the template folder, and the
            // template names the category.
            EXPECT_EQ(def->ProduktKategorie, category->Id);
            // Both default ids must lead to a page layout of this template. FindPageLayout answers
            // with null for an id it does not know.
            EXPECT_NE(def->FindPageLayout(def->DefaultLayout.FirstPageId), nullptr);
            EXPECT_NE(def->FindPageLayout(def->DefaultLayout.AnyPageId), nullptr);
            for (const auto &layout : def->PageLayouts) {
                EXPECT_NE(def->FindStyle(layout->StyleId), nullptr) << layout->Id.toStdString();
                // These names are checked as they stand, without a folder in front. An empty name
                // fails as well, since it is not a file, so each side needs both a background and
                // a preview.
                for (const auto &side : layout->Sides)
                    for (const QString &file : {side->GetBackgroundFilename(), side->GetPreviewFilename()})
                        EXPECT_TRUE(QFileInfo(file).isFile()) << file.toStdString();
                // These names are relative to the template's folder, unlike those of the sides,
                // and may be empty where a background has no such picture.
                for (const auto &background : layout->Backgrounds)
                    for (const QString &name : {background.FileName, background.FilenamePreview, background.FilenameOverlay})
                        if (!name.isEmpty()) {
                            EXPECT_TRUE(QFileInfo::exists(def->Directory + '/' + name)) << name.toStdString();
                        }
            }
        }
        for (const TPluginProdukt *product : catalogue.GetProdukte()) {
            // An article number counts as known when the article found for it is not empty.
            EXPECT_FALSE(master.FindArtikel(product->ArtikelNr)->IsEmpty()) << product->ArtikelNr.toStdString();
            // The article for additional pages is optional, but a number that is given must exist
            // in the master.
            if (!product->ArtikelNrPage.isEmpty()) {
                EXPECT_FALSE(master.FindArtikel(product->ArtikelNrPage)->IsEmpty());
            }
            EXPECT_NO_THROW(catalogue.FindProduktKategorie(product->Category)) << product->Category.toStdString();
            // Satisfied by the product's own page count, as with the card's 2, or by counts per
            // category, as with the book's 24 inner pages and 1 cover.
            EXPECT_TRUE(product->HasPageCount());
        }
    }

    // The book: 24, 36 and 48 pages of double-sided inner pages and one cover.
    TPluginKatalogSettings book;
    book.LoadFromDirectory(kPlugins + "/fotobuch");
    QList<int> pages;
    for (const TPluginProdukt *product : book.GetProdukte()) {
        // A product without an entry for "inhalt" would add 0 here, so a missing count shows up in
        // the list comparison below.
        pages << product->GetPagesForCategory("inhalt");
        EXPECT_EQ(product->GetPagesForCategory("umschlag"), 1);
    }
    EXPECT_EQ(pages, (QList<int>{24, 36, 48}));
    EXPECT_EQ(LoadTemplate(kPlugins + "/fotobuch/vorlagen/inhalt")->GetSidesPerPage(), 2);
    // The card: one page per sheet.
    TPluginKatalogSettings card;
    card.LoadFromDirectory(kPlugins + "/karvel");
    // Two named sheets and a product of 2 pages belong together; changing one without the other
    // would break the rule of one page per sheet.
    EXPECT_EQ(LoadTemplate(kPlugins + "/karvel/vorlagen/klappkarte")->Sheets, (QStringList{"Außenseite", "Innenseite"}));
    EXPECT_EQ(card.Produkte[0]->Pages, 2);
}

TEST(PluginDemoTemplates, EveryPageFitsTheDesignStepsPageAreaAtEachScreen)
{
    // The page is drawn at the template's factor for the screen and is not
    // scaled again: a page larger than the skin's "pnlLayoutEditor" is cut.
    ProgramKeys keys;
    for (const QString &id : DemoPlugins()) {
        const QString vorlagen = kPlugins + '/' + id + "/vorlagen";
        for (const QString &name : Subfolders(vorlagen)) {
            const auto def = LoadTemplate(vorlagen + '/' + name);
            // the template's own design skin where it names one
            const QString skinFile = def->KonfigurationSkinFile.isEmpty() ? QStringLiteral("layout_konfiguration.xml")
                                                                          : def->KonfigurationSkinFile;
            pugi::xml_document skin;
            ASSERT_TRUE(skin.load_file((kPlugins + '/' + id + "/skin/" + skinFile).toUtf8().constData()))
                << skinFile.toStdString();
            // Finds the control at any depth of the skin. No match gives a null node, which the
            // next line turns into a failure.
            const pugi::xml_node area = skin.select_node("//control[@name='pnlLayoutEditor']").node();
            ASSERT_TRUE(area);
            for (const KioskLook::TScreenLook &screen : KioskLook::Screens) {
                const QString resolution = QStringLiteral("%1x%2").arg(screen.width).arg(screen.height);
                pugi::xml_node position;
                // An exact resolution is taken wherever it stands and replaces a default found
                // earlier. A position without a resolution is taken if nothing was found yet, so a
                // default that follows the exact entry does not displace it.
                for (pugi::xml_node p : area.children("position"))
                    if (QString::fromUtf8(p.attribute("resolution").value()) == resolution ||
                        (!position && !p.attribute("resolution")))
                        position = p;
                ASSERT_TRUE(position) << resolution.toStdString();
                // A missing attribute reads as 0, which leaves no room and makes the size check
                // below fail.
                const QSize room(position.attribute("width").as_int(), position.attribute("height").as_int());
                const int factor = def->GetPreviewFactor(TScreenResolution::CreateSize(screen.width, screen.height), false);
                for (const auto &layout : def->PageLayouts) {
                    // A double-sided layout shows two pages next to each other, so the width
                    // counts twice.
                    const int sides = layout->GetSided() == TPluginProjektPageLayoutSideMode::smDouble ? 2 : 1;
                    // Each page is rounded before doubling: a width of 2105 at factor 10 gives
                    // 210.5, rounded to 211, and two pages take 422 and not 421. The cast to
                    // double keeps the fraction that integer division would drop.
                    const QSize page(sides * qRound(double(def->Width) / factor), qRound(double(def->Height) / factor));
                    EXPECT_TRUE(page.width() <= room.width() && page.height() <= room.height())
                        << id.toStdString() << '/' << name.toStdString() << '/' << layout->Id.toStdString() << " at "
                        << resolution.toStdString() << ": page " << page.width() << 'x' << page.height()
                        << " in the area of " << room.width() << 'x' << room.height();
                }
            }
        }
    }
}

TEST(PluginDemoTemplates, TheCardsGreetingReadsAsText)
{
    ProgramKeys keys;
    const auto def = LoadTemplate(kPlugins + "/karvel/vorlagen/klappkarte");
    // Stays empty if no text area matches, and then the startsWith check below stops the test. If
    // several match, the last one is used.
    QByteArray rtf;
    for (const auto &layout : def->PageLayouts)
        for (const auto &area : layout->Areas)
            if (const auto *text = dynamic_cast<const TPluginProjektPageLayoutTextArea *>(area.get());
                text && text->Text.contains("Gl"))
                rtf = text->Text.toUtf8();
    ASSERT_TRUE(rtf.startsWith("{\\rtf1"));
    ScratchDir dir;
    QByteArray output;
    // The RTF goes through an independent reader, so the test sees the words a person would read
    // and not the markup around them.
    ASSERT_EQ(RunTool("unrtf", {"--text", dir.write("gruss.rtf", rtf)}, &output), 0);
    // unrtf writes the text in the document's 8-bit code page.
    EXPECT_TRUE(QString::fromLatin1(output).contains(QStringLiteral("Herzlichen Glückwunsch"))) << output.constData();
}

// A month needs up to six rows of weeks below the weekday header: every month
// grid of the calendar's layouts must fit its area, and a grid needs its columns;
// a row of days holds the 31 days of the longest month.
TEST(PluginDemoTemplates, CalendarGridsFitTheirAreas)
{
    // Areas with 31 columns are counted as rows of days, the others with cells as month grids. The
    // totals at the end catch a template folder that is missing or holds no such areas.
    int grids = 0;
    int rows = 0;
    for (const char *name : {"wand-a4", "wand-a3"}) {
        const QString folder = kPlugins + "/kalender/vorlagen/" + name;
        for (const QString &file : QDir(folder).entryList({"*.xml"}, QDir::Files, QDir::Name)) {
            if (file == "config.xml")
                continue;
            SCOPED_TRACE((folder + '/' + file).toStdString());
            pugi::xml_document doc;
            ParseXml(doc, ReadBytes(folder + '/' + file));
            // A missing "areas" element gives a null node and an empty loop, which again only the
            // totals reveal.
            for (pugi::xml_node area : doc.document_element().child("areas").children("kalenderarea")) {
                const int width = area.child("width").text().as_int();
                const int height = area.child("height").text().as_int();
                const pugi::xml_node cell = area.child("cell");
                // An area without a cell element has no grid to measure.
                if (!cell)
                    continue;
                const int columns = area.child("rowcols").text().as_int();
                // The columns must fit side by side: in an area 700 wide, 7 columns may be at most
                // 100 wide each.
                EXPECT_LE(columns * cell.child("width").text().as_int(), width);
                // All the days stand in a single row here, so one cell height is compared and no
                // weekday header is added.
                if (columns == 31) {
                    ++rows;
                    EXPECT_LE(cell.child("height").text().as_int(), height);
                    continue;
                }
                ++grids;
                const int header = area.child("weekDayHeader").child("height").text().as_int();
                EXPECT_EQ(columns, 7);
                // A month of 31 days that starts in the sixth column fills 5 + 31 = 36 places, one
                // more than five rows of 7 hold, hence six. With a header of 40 and an area 640
                // high, a cell may be at most 100 high.
                EXPECT_LE(header + 6 * cell.child("height").text().as_int(), height);
            }
        }
    }
    EXPECT_EQ(grids, 4);
    EXPECT_EQ(rows, 1);
}

}  // namespace tst_plugindemotemplates
