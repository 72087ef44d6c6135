// fotobuch.so run by the station's plug-in runner, as a customer takes a book
// home on a stick and brings it back: run 1 designs the book with a picture
// and saves it; run 2 opens "Projekt öffnen", exports the book by
// "Exportieren" into the stick's folder (the station's chooser, a name typed,
// "Speichern"), deletes it, imports it again from the ".fbu" file on the stick
// by "Importieren" and opens it: its spreads and its picture are back. Every
// step is a tap on what the screen shows; the questions and notes are the
// real message boxes, answered by taps.

#include "pluginstation.h"
#include "hostscreens.h"

#include "business/catalogue_fixture.h"
#include "business/order/uauftrag.h"
#include "business/plugin/uplugininfo.h"
#include "gui/plugin/upluginrunner.h"
#include "plugin/wizardcustomer.h"
#include "system/platform/udrivemap.h"
#include "system/uregistry.h"

#include <QAbstractItemView>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QWidget>
#include <functional>
#include <utility>
#include <gtest/gtest.h>

namespace pelvaro::test {
namespace tst_fotobuchhostexport {

const char *kExportMaster = R"XML(<?xml version="1.0" encoding="UTF-8"?>
<artikelstamm version="7">
  <dealer>4711</dealer>
  <systemarticles><cd>900</cd><basefee>901</basefee><delivery>902</delivery></systemarticles>
  <categories><category id="M" name="Sofortbilder"/></categories>
  <groups><group id="10" name="Bilder"/></groups>
  <articles>
    <article name="Fotobuch" number="300" active="True" system="True"><preis>24,95</preis></article>
    <article name="Buchseite" number="301" active="True" system="True"><preis>0,5</preis></article>
  </articles>
</artikelstamm>
)XML";

using namespace hostscreens;

// The entries of the plug-in's save folder (hidden ones too), by name; a
// failure when there is not exactly one such folder.
QStringList SaveListing(PluginStation &station)
{
    QStringList saveDirs;
    QDirIterator folders(station.scratch().path(), QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
                         QDirIterator::Subdirectories);
    while (folders.hasNext())
        if (const QString folder = folders.next(); QFileInfo(folder).fileName() == u"save")
            saveDirs << folder;
    EXPECT_EQ(saveDirs.size(), 1) << saveDirs.join(u',').toStdString();
    return saveDirs.size() == 1
        ? QDir(saveDirs.first()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name)
        : QStringList();
}

// Run 1 designs the book with the picture and saves it. Run 2 opens it in the
// project dialog, where each stage waits until the message boxes and choosers
// of the one before are answered: exported onto the stick, deleted, imported
// from the stick and opened.
struct StickCustomer : TWizardWalk, TProjectShown
{
    int run = 1;
    QString photo;     // run 1 drops it on the page shown before saving
    QString stick;     // the stick's mount point, drive E
    QString typedName = QStringLiteral("urlaub");
    QStringList listed;   // the dialog's names before each stage, and at the end
    QStringList messages; // every message box's text, in order
    QStringList choosers; // the chooser's caption and the files it listed, each time
    QStringList stickAfterExport;

    explicit StickCustomer(int visit) : run(visit)
    {
        maxPolls = 400;
        const char *design = "FraPluginKonfiguration";
        const TWizardStep cover = pressing(design, QStringLiteral("cover"), {QStringLiteral("btnNext")}, spreads(1));
        if (run == 1) {
            walk = {chooseCategory(QStringLiteral("fotobuch")), cover,
                    {design, QStringLiteral("saved"),
                     [this](QWidget *page) {
                         if (!DropPicture(page, photo))
                             failure += QStringLiteral("the picture could not be dropped on the page\n");
                         look(page);
                         // nobody at the screen: the name proposed is taken
                         press(page, QStringLiteral("btnProjektSpeichern"));
                     },
                     spreads(13)},
                    leaving(design, after(QStringLiteral("saved")))};
            return;
        }
        // `first` done, the names read, the book picked (where listed) and the
        // stage's button tapped
        const auto stage = [this](const QString &name, const char *button, std::function<bool(QAbstractItemView *)> ready,
                                  std::function<void()> first) {
            return inProjects(
                name,
                [this, button, first](QWidget *dialog, QAbstractItemView *list) {
                    first();
                    listed << ListedNames(list).join(u'|');
                    TapFirstRow(list);
                    tap(dialog, button);
                },
                std::move(ready));
        };
        const auto rows = [](QAbstractItemView *list) { return list->model()->rowCount(); };
        walk = {openProject(), answerBox([this](const QString &text) { messages << text; }),
                chooseOnDrive(typedName, &choosers),
                stage(QStringLiteral("export"), "btnProjectExport", {}, [] { qunsetenv("PELVARO_UNATTENDED"); }),
                // after the chooser and the note of success
                stage(QStringLiteral("delete"), "btnProjektDelete",
                      [this](QAbstractItemView *) { return choosers.size() == 1 && messages.size() == 1; },
                      [this] {
                          stickAfterExport = QDir(stick).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
                      }),
                // after the question, the book gone
                stage(QStringLiteral("import"), "btnProjectImport",
                      [this, rows](QAbstractItemView *list) { return messages.size() == 2 && rows(list) == 0; }, [] {}),
                // after the chooser, the book back
                stage(QStringLiteral("reopen"), "btnOpen",
                      [this, rows](QAbstractItemView *list) { return choosers.size() == 2 && rows(list) > 0; },
                      [] { qputenv("PELVARO_UNATTENDED", "1"); }),
                cover, {design, QStringLiteral("opened"), [this](QWidget *page) { look(page); }, spreads(13)},
                leaving(design, after(QStringLiteral("opened")))};
    }
};

TEST(FotobuchHostExport, TheBookGoesOntoTheStickAndComesBackFromIt)
{
    const QSize screen = QGuiApplication::primaryScreen()->size();
    if (screen != QSize(1024, 768)) {
        GTEST_SKIP() << "runs on the offscreen 1024x768 screen its program is registered with";
    }
    KatalogGuard katalog(LoadKatalog(kExportMaster));
    EnvGuard unattended("PELVARO_UNATTENDED", QStringLiteral("1"));
    PluginStation station("<fotobuch title=\"x\" currVersion=\"1.0.0.0\" minVersion=\"1.0.0.0\" minBuild=\"1\"/>");
    TPluginInfo info;
    info.DllPath = station.installDemo(QStringLiteral("fotobuch"), QByteArray(kExportMaster));
    ASSERT_FALSE(info.DllPath.isEmpty());
    info.Load();
    // the customer's stick: drive E, a plain folder here
    const QString stick = station.scratch().file(QStringLiteral("stick"));
    ASSERT_TRUE(QDir().mkpath(stick));
    {
        TRegistry registry;
        ASSERT_TRUE(registry.OpenKey(TDriveMap::RegistryKey(), true));
        TDriveMapping drive;
        drive.letter = u'E';
        drive.mountPoint = stick;
        drive.kind = TDriveKind::Usb;
        TDriveMap::Write(registry, drive);
    }

    const auto visit = [&](StickCustomer &customer) {
        customer.stick = stick;
        TAuftrag order;
        TPluginRunner runner;
        EXPECT_NO_THROW(runner.Execute(info, QString(), order));
        EXPECT_EQ(customer.failure, QString()) << "run " << customer.run << "\n" << station.logText().toStdString();
        EXPECT_TRUE(customer.steps.contains(QStringLiteral("closed"))) << customer.steps.join(u',').toStdString();
        EXPECT_TRUE(runner.Positions().empty()) << "closed without finishing";
    };
    ScratchDir photos;
    QImage photo(1200, 800, QImage::Format_RGB32);
    photo.fill(QColor(20, 120, 40));
    StickCustomer designs(1);
    designs.photo = photos.file(QStringLiteral("urlaub.jpg"));
    ASSERT_TRUE(photo.save(designs.photo, "JPEG"));
    visit(designs);
    ASSERT_EQ(designs.captions.size(), 13);
    ASSERT_TRUE(ShowsPhoto(designs.page)) << "the dropped picture does not show on the page";
    const QStringList afterSaving = SaveListing(station);
    ASSERT_EQ(afterSaving.filter(QStringLiteral(".env")).size(), 1) << afterSaving.join(u',').toStdString();

    StickCustomer travels(2);
    visit(travels);
    // the chooser offered the stick alone, with the book's extension (the
    // import's caption names the plug-in's prefix as it is written); on import
    // it listed the exported file
    const QString drive = QStringLiteral("E:");
    EXPECT_EQ(travels.choosers, (QStringList{QStringLiteral("Projekt exportieren (*.fbu)|") + drive + u'|',
                                            QStringLiteral("Projektdatei auswählen (*.FBU)|") + drive + QStringLiteral("|urlaub.fbu")}));
    // exported as one file on the stick under the name typed, nothing left beside it
    EXPECT_EQ(travels.stickAfterExport, QStringList{QStringLiteral("urlaub.fbu")});
    ASSERT_EQ(travels.messages.size(), 2) << travels.messages.join(u'\n').toStdString();
    EXPECT_TRUE(travels.messages[0].startsWith(QStringLiteral("Das Projekt wurde erfolgreich exportiert.")))
        << travels.messages[0].toStdString();
    EXPECT_EQ(travels.messages[1], QStringLiteral("Wollen Sie das ausgewählte Projekt wirklich löschen?"));
    // listed, gone after the deletion, back after the import
    EXPECT_EQ(travels.listed, (QStringList{"Fotobuch A4", "Fotobuch A4", QString(), "Fotobuch A4"}));
    // opened from the imported copy: its spreads and its picture are back
    EXPECT_EQ(travels.captions, designs.captions);
    EXPECT_TRUE(ShowsPhoto(travels.page)) << "the imported book's first page lacks its picture";
    EXPECT_TRUE(ShowsPhoto(travels.strip)) << "the imported book's strip shows its first page without the picture";
    const QString log = station.logText();
    EXPECT_TRUE(log.contains(QStringLiteral("Loaded project containing 13 layouts, 24 pages, 1 images"))) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("Error in"))) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("Exception"))) << log.toStdString();
    // the plug-in's save folder holds the book's parts and its environment file
    // as before the export, under the same names, and nothing of the import's
    EXPECT_EQ(SaveListing(station), afterSaving);
}

} // namespace tst_fotobuchhostexport
} // namespace pelvaro::test
