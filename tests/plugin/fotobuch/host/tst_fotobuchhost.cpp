// fotobuch.so run by the station's plug-in runner with its demo catalogue, as a
// customer uses it: the 24-page book chosen, its cover passed, then the book's
// page buttons and the page strip's menu pressed on the pages: a page in on
// the left and on the right, a page moved, a page deleted, a single page
// shifting the spreads. The book of fixed counts keeps its 13 spreads and
// their captions throughout, the new page shown after an insertion; nothing
// is logged as an error.
// Then the book's storage over three visits: a picture dropped and the book
// saved by "Speichern"; renamed and opened again in the project dialog with
// its picture, saved again; deleted there by taps.
// Last, the book ordered with the demo article master: a picture on the cover
// and on every page, the book made 36 pages on its last page, the overview's
// price with the extra pages, and the cart's lines: the book on the cover's
// print file at that price with the cover as its picture, lines of the
// extra-page article under it for the cover's other pieces and every page, the
// cart's own price for another quantity by the same rule.

#include "pluginstation.h"
#include "hostscreens.h"

#include "business/catalogue_fixture.h"
#include "business/order/uauftrag.h"
#include "business/order/uauftragpositionbild.h"
#include "business/pricing/uauftragpositionstaffelpreisberechner.h"
#include "business/plugin/uplugininfo.h"
#include "gui/plugin/upluginrunner.h"
#include "gui/skin/skindriver.h"
#include "plugin/wizardcustomer.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QImage>
#include <QFile>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QScreen>
#include <QTest>
#include <QUrl>
#include <QWidget>
#include <gtest/gtest.h>

namespace pelvaro::test {
namespace tst_fotobuchhost {

const char *kFotobuchMaster = R"XML(<?xml version="1.0" encoding="UTF-8"?>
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

struct BookCustomer : TWizardWalk
{
    QStringList afterPressing;
    QStringList menu;

    BookCustomer()
    {
        walk = {chooseCategory(QStringLiteral("fotobuch")),
                pressing("FraPluginKonfiguration", QStringLiteral("cover"), {QStringLiteral("btnNext")}, spreads(1)),
                {"FraPluginKonfiguration", QStringLiteral("pages"), [this](QWidget *design) { pages(design); },
                 spreads(13)}};
    }

    void pages(QWidget *design)
    {
        // Spread 2,3: a page in on the right, then one on the left of it,
        // the page shown moved on by one, and deleted (the question answered
        // "Ja" unattended).
        // After each press: the spreads in the strip, and whether the page
        // shown may move left (not the first spread after the cover's).
        for (const char *button : {"btnPageNext", "btnPageAddRight", "btnPageAddLeft", "btnPageMoveRight", "btnPageDelete"}) {
            press(design, QString::fromLatin1(button));
            TSkinDriver states(design, true);
            states.MoveAway();
            afterPressing << QStringLiteral("%1:%2:%3")
                                 .arg(QString::fromLatin1(button))
                                 .arg(stripCaptions(design).size())
                                 .arg(states.ButtonState(QStringLiteral("btnPageMoveLeft")));
        }
        // The strip's menu: a single page into the spread shown.
        auto *strip = design->findChild<QWidget *>(QStringLiteral("FraPageLst"));
        auto *pageMenu = strip ? strip->findChild<QMenu *>(QStringLiteral("mnuPage")) : nullptr;
        if (!pageMenu) {
            failure += QStringLiteral("no page menu\n");
        } else {
            for (QAction *a : pageMenu->actions()) {
                menu << Kept(a->text());
                if (QMenu *sub = a->menu())
                    for (QAction *item : sub->actions()) {
                        menu << QStringLiteral("  ") + Kept(item->text());
                        if (item->text() == u"Einzelseite") {
                            item->setVisible(true);
                            item->trigger();
                        }
                    }
            }
        }
        afterPressing << QStringLiteral("Einzelseite:%1").arg(stripCaptions(design).size());
        afterPressing << stripCaptions(design).first() << stripCaptions(design)[1] << stripCaptions(design).last();
        poll.stop();
        design->window()->close();
    }
};

TEST(FotobuchHost, ThePagesOfTheBookAreInsertedMovedAndDeletedByTheButtons)
{
    const QSize screen = QGuiApplication::primaryScreen()->size();
    if (screen != QSize(1024, 768)) {
        GTEST_SKIP() << "runs on the offscreen 1024x768 screen its program is registered with";
    }
    KatalogGuard katalog(LoadKatalog(kFotobuchMaster));
    EnvGuard unattended("PELVARO_UNATTENDED", QStringLiteral("1"));
    PluginStation station("<fotobuch title=\"x\" currVersion=\"1.0.0.0\" minVersion=\"1.0.0.0\" minBuild=\"1\"/>");
    TPluginInfo info;
    info.DllPath = station.installDemo(QStringLiteral("fotobuch"), QByteArray(kFotobuchMaster));
    ASSERT_FALSE(info.DllPath.isEmpty());
    info.Load();

    TAuftrag order;
    TPluginRunner runner;
    BookCustomer customer;
    EXPECT_NO_THROW(runner.Execute(info, QString(), order));
    EXPECT_EQ(customer.failure, QString()) << station.logText().toStdString();
    EXPECT_EQ(customer.steps, (QStringList{"category", "cover", "pages"}));
    // A book of fixed counts: every page in drops an empty spread at the end,
    // every page deleted puts one there.
    EXPECT_EQ(customer.afterPressing,
              (QStringList{"btnPageNext:13:disabled", "btnPageAddRight:13:normal", "btnPageAddLeft:13:normal",
                           "btnPageMoveRight:13:normal", "btnPageDelete:13:normal", "Einzelseite:13", "Seite 1",
                           "Seite 2,3", "Seite 24"}));
    EXPECT_EQ(customer.menu, (QStringList{"Seite verschieben", "  nach links", "  nach rechts", "Seite einfügen",
                                          "  links", "  rechts", "  Einzelseite", "Seite entfernen"}));
    EXPECT_FALSE(station.logText().contains(QStringLiteral("Error in"))) << station.logText().toStdString();
    EXPECT_FALSE(station.logText().contains(QStringLiteral("Exception"))) << station.logText().toStdString();
    EXPECT_TRUE(runner.Positions().empty()) << "closed without finishing";
}

using namespace hostscreens;

// One visit of a customer at the station: run 1 designs the book, saves it
// from the design step ("Speichern" under the page, the name proposed) and
// leaves; run 2 opens "Projekt öffnen" on the category step, renames the book
// in the dialog, opens it and saves it again; run 3 deletes it in the dialog,
// the question answered "Ja" by a tap. Each run then closes the wizard.
struct ProjectCustomer : TWizardWalk, TProjectShown
{
    int run = 1;
    QString photo;         // run 1 drops it on the page shown before saving
    QStringList listed;    // the names in the dialog, one entry per look at it
    QString asked;         // the question before the deletion
    QString renamedTo = QStringLiteral("Urlaub am Meer");
    int dialogs = 0;       // the project dialogs seen

    explicit ProjectCustomer(int visit) : run(visit)
    {
        const char *design = "FraPluginKonfiguration";
        if (run == 1) {
            walk = {chooseCategory(QStringLiteral("fotobuch"))};
        } else {
            // in the dialog as it comes up: the book picked, renamed or deleted
            // (the question asked for real); once that is done, the list read
            // again and the book opened, or the dialog left
            const auto readNames = [this](QAbstractItemView *list) { listed << ListedNames(list).join(u'|'); };
            walk = {openProject(),
                    answerBox([this](const QString &text) { asked = text; }, "btnYes"),
                    nameProject(renamedTo),
                    {"FrmPluginProjektLoadDlg", QStringLiteral("dialog"), [this](QWidget *) { ++dialogs; }, {},
                     TOn::EachWindow},
                    inProjects(run == 2 ? QStringLiteral("rename") : QStringLiteral("delete"),
                               [this, readNames](QWidget *dialog, QAbstractItemView *list) {
                                   readNames(list);
                                   TapFirstRow(list);
                                   if (run == 2)
                                       return void(tap(dialog, "btnProjectRename"));
                                   qunsetenv("PELVARO_UNATTENDED");
                                   tap(dialog, "btnProjektDelete");
                               }),
                    inProjects(run == 2 ? QStringLiteral("reopen") : QStringLiteral("cancel"),
                               [this, readNames](QWidget *dialog, QAbstractItemView *list) {
                                   qputenv("PELVARO_UNATTENDED", "1");
                                   readNames(list);
                                   if (run == 3)
                                       return void(tap(dialog, "btnCancel"));
                                   TapFirstRow(list);
                                   tap(dialog, "btnOpen");
                               })};
        }
        if (run == 3) {
            // the dialog closed after the deletion
            walk.push_back(leaving("FraKategorieAuswahl", after(QStringLiteral("cancel"))));
            return;
        }
        walk.insert(walk.end(),
                    {pressing(design, QStringLiteral("cover"), {QStringLiteral("btnNext")}, spreads(1)),
                     {design, QStringLiteral("saved"), [this](QWidget *page) { save(page); }, spreads(13)},
                     leaving(design, after(QStringLiteral("saved")))});
    }

    void save(QWidget *design)
    {
        if (run == 1) {
            const QList<QImage> before = StripPictures(design);
            if (!DropPicture(design, photo) || StripPictures(design) == before || !ShowsPhoto(StripPictures(design)[0]))
                failure += QStringLiteral("the dropped picture does not show in the strip\n");
        }
        look(design);
        // nobody at the screen: the name proposed is taken
        press(design, QStringLiteral("btnProjektSpeichern"));
    }
};

TEST(FotobuchHost, TheBookIsSavedRenamedOpenedAgainAndDeletedInTheProjectDialog)
{
    const QSize screen = QGuiApplication::primaryScreen()->size();
    if (screen != QSize(1024, 768)) {
        GTEST_SKIP() << "runs on the offscreen 1024x768 screen its program is registered with";
    }
    KatalogGuard katalog(LoadKatalog(kFotobuchMaster));
    EnvGuard unattended("PELVARO_UNATTENDED", QStringLiteral("1"));
    PluginStation station("<fotobuch title=\"x\" currVersion=\"1.0.0.0\" minVersion=\"1.0.0.0\" minBuild=\"1\"/>");
    TPluginInfo info;
    info.DllPath = station.installDemo(QStringLiteral("fotobuch"), QByteArray(kFotobuchMaster));
    ASSERT_FALSE(info.DllPath.isEmpty());
    info.Load();

    const auto visit = [&](ProjectCustomer &customer) {
        TAuftrag order;
        TPluginRunner runner;
        EXPECT_NO_THROW(runner.Execute(info, QString(), order));
        EXPECT_EQ(customer.failure, QString()) << "run " << customer.run << "\n" << station.logText().toStdString();
        EXPECT_TRUE(customer.steps.contains(QStringLiteral("closed"))) << customer.steps.join(u',').toStdString();
        EXPECT_EQ(customer.dialogs, customer.run == 1 ? 0 : 1);
        EXPECT_TRUE(runner.Positions().empty()) << "closed without finishing";
    };
    ScratchDir photos;
    QImage photo(1200, 800, QImage::Format_RGB32);
    photo.fill(QColor(20, 120, 40));
    ProjectCustomer designs(1);
    designs.photo = photos.file(QStringLiteral("urlaub.jpg"));
    ASSERT_TRUE(photo.save(designs.photo, "JPEG"));
    visit(designs);
    ASSERT_EQ(designs.captions.size(), 13);
    // the saved book in the list, under its new name after "Umbenennen"; opened,
    // its spreads are back
    ProjectCustomer renames(2);
    visit(renames);
    EXPECT_EQ(renames.listed, (QStringList{"Fotobuch A4", renames.renamedTo}));
    EXPECT_EQ(renames.captions, designs.captions);
    // the dropped picture is back on its page
    EXPECT_TRUE(ShowsPhoto(designs.page));
    EXPECT_TRUE(ShowsPhoto(renames.page)) << "the opened book's first page lacks the dropped picture";
    EXPECT_TRUE(ShowsPhoto(renames.strip)) << "the opened book's page strip shows its first page without the picture";
    // the book opened is the renamed one: saving again proposes its new name
    const QString log = station.logText();
    EXPECT_EQ(log.count(QStringLiteral("Saving unattended as")), 2) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Saving unattended as ") + renames.renamedTo)) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Loaded project containing 13 layouts, 24 pages, 1 images"))) << log.toStdString();
    // saved again, it is still the one book; deleted, the list is empty
    ProjectCustomer deletes(3);
    visit(deletes);
    EXPECT_EQ(deletes.asked, QStringLiteral("Wollen Sie das ausgewählte Projekt wirklich löschen?"));
    EXPECT_EQ(deletes.listed, (QStringList{renames.renamedTo, QString()}));
    EXPECT_FALSE(station.logText().contains(QStringLiteral("Error in"))) << station.logText().toStdString();
    EXPECT_FALSE(station.logText().contains(QStringLiteral("Exception"))) << station.logText().toStdString();
}

// Drops the picture on the page shown at a place; whether the page took it.
bool DropPictureAt(QWidget *design, const QString &file, QPoint at)
{
    QWidget *box = design->findChild<QWidget *>(QStringLiteral("PaintBox"));
    if (!box)
        for (QWidget *w : design->findChildren<QWidget *>())
            if (QByteArray(w->metaObject()->className()).endsWith("TSkinGuiPaintbox"))
                box = w;
    if (!box)
        return false;
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(file)});
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(box, &enter);
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(box, &drop);
    return drop.isAccepted();
}

// The picture goes on each page of the spread shown: one drop on each half of
// the editor, a quarter and an eighth of its width from the middle. The number of pages that took it.
int FillSpread(QWidget *design, const QString &file)
{
    QWidget *panel = design->findChild<QWidget *>(QStringLiteral("pnlLayoutEditor"));
    if (!panel)
        return 0;
    const QRect place = panel->geometry();
    int filled = 0;
    for (const int side : {-1, 1}) {
        for (const int part : {4, 8}) {
            if (DropPictureAt(design, file, place.center() + QPoint(side * place.width() / part, 0))) {
                ++filled;
                break;
            }
        }
    }
    return filled;
}

// A customer ordering a full book: the 24-page book, a picture on its cover,
// then on the last spread "Seite" offers 36 pages (answered "Ja" unattended),
// every page tapped in the strip and given the picture, and the book ordered.
struct OrderingCustomer : TWizardWalk
{
    QString photo;
    int coverFilled = 0;
    int spreadsBefore = 0, spreadsAfter = 0;
    int pagesFilled = 0;
    int stripPhotos = 0;   // strip pictures that show the photo
    QString preis, gesamt; // what the overview shows

    OrderingCustomer()
    {
        maxPolls = 600;
        walk = {chooseCategory(QStringLiteral("fotobuch")), overview(&preis, &gesamt),
                {"FraPluginKonfiguration", QStringLiteral("cover"),
                 [this](QWidget *design) {
                     coverFilled = FillSpread(design, photo);
                     press(design, QStringLiteral("btnNext"));
                 },
                 spreads(1)},
                {"FraPluginKonfiguration", QStringLiteral("pages"), [this](QWidget *design) { pages(design); },
                 spreads(13)}};
    }

    void pages(QWidget *design)
    {
        spreadsBefore = int(stripTiles(design).size());
        // On to the last spread; "Seite" there offers the next page count.
        for (int i = 0; i < 13; ++i)
            press(design, QStringLiteral("btnPageNext"));
        spreadsAfter = int(stripTiles(design).size());
        for (int i = 0; i < spreadsAfter; ++i) {
            QWidget *tile = stripTiles(design)[std::size_t(i)];
            QTest::mouseClick(tile, Qt::LeftButton, {}, tile->rect().center());
            pagesFilled += FillSpread(design, photo);
        }
        // Back on the first spread, the strip redrawn from the pages.
        QWidget *first = stripTiles(design).front();
        QTest::mouseClick(first, Qt::LeftButton, {}, first->rect().center());
        for (const QImage &picture : StripPictures(design))
            stripPhotos += ShowsPhoto(picture) ? 1 : 0;
        note(QStringLiteral("filled"));
        press(design, QStringLiteral("btnNext"));
    }
};

TEST(FotobuchHost, AFullBookOfExtraPagesIsOrderedAsTheBookAndItsPages)
{
    const QSize screen = QGuiApplication::primaryScreen()->size();
    if (screen != QSize(1024, 768)) {
        GTEST_SKIP() << "runs on the offscreen 1024x768 screen its program is registered with";
    }
    QFile demoMaster(sourceDir() + QStringLiteral("/data/catalogue/artikelstamm.xml"));
    ASSERT_TRUE(demoMaster.open(QIODevice::ReadOnly));
    const QByteArray master = demoMaster.readAll();
    KatalogGuard katalog(LoadKatalog(master.constData()));
    EnvGuard unattended("PELVARO_UNATTENDED", QStringLiteral("1"));
    PluginStation station("<fotobuch title=\"x\" currVersion=\"1.0.0.0\" minVersion=\"1.0.0.0\" minBuild=\"1\"/>");
    TPluginInfo info;
    info.DllPath = station.installDemo(QStringLiteral("fotobuch"), master);
    ASSERT_FALSE(info.DllPath.isEmpty());
    info.Load();

    ScratchDir photos;
    QImage photo(1200, 800, QImage::Format_RGB32);
    photo.fill(QColor(20, 120, 40));
    OrderingCustomer customer;
    customer.photo = photos.file(QStringLiteral("urlaub.jpg"));
    ASSERT_TRUE(photo.save(customer.photo, "JPEG"));
    TAuftrag order;
    TPluginRunner runner;
    EXPECT_NO_THROW(runner.Execute(info, QString(), order));
    const QString log = station.logText();
    EXPECT_EQ(customer.failure, QString()) << log.toStdString();
    EXPECT_EQ(customer.steps, (QStringList{"category", "cover", "pages", "filled", "overview"})) << log.toStdString();
    EXPECT_GE(customer.coverFilled, 1);
    EXPECT_EQ(customer.spreadsBefore, 13);
    // 36 pages: the first page, 17 spreads, the last page.
    ASSERT_EQ(customer.spreadsAfter, 19) << "the book was not made 36 pages";
    EXPECT_EQ(customer.pagesFilled, 36);
    EXPECT_EQ(customer.stripPhotos, 19);
    EXPECT_EQ(customer.gesamt, customer.preis);
    EXPECT_FALSE(log.contains(QStringLiteral("Error in"))) << log.toStdString();

    // The cart's lines: the book (article 300) on the cover's first print
    // file at the overview's price, then every further print file under it on
    // the extra-page article 301 at no price of its own: the cover's other
    // pieces and one line for each of the 36 pages, in page order.
    const auto &lines = runner.Positions();
    ASSERT_FALSE(lines.empty()) << log.toStdString();
    const TAuftragPositionBild &book = *lines[0]->Position;
    EXPECT_EQ(book.ArtikelNr, QStringLiteral("300"));
    EXPECT_TRUE(book.Filename.contains(QStringLiteral("_umschlag_"))) << book.Filename.toStdString();
    EXPECT_EQ(book.Anzahl, 1);
    EXPECT_EQ(QString::number(book.Preis, 'f', 2).replace(u'.', u','), customer.preis);
    EXPECT_EQ(book.ArtikelSeitePositionCnt, 36) << "the pages the book is priced by";
    EXPECT_NE(book.PositionId, 0);
    EXPECT_EQ(book.ParentId, 0);
    // Its picture in the cart is the cover with the customer's photo on it.
    const QString picture = lines[0]->Thumbnail;
    EXPECT_TRUE(picture.contains(QStringLiteral("/umschlag/"))) << picture.toStdString();
    const QImage cover(picture);
    ASSERT_FALSE(cover.isNull()) << picture.toStdString();
    int photoPixels = 0;
    for (int y = 0; y < cover.height(); y += 2)
        for (int x = 0; x < cover.width(); x += 2) {
            const QColor c = cover.pixelColor(x, y);
            photoPixels += std::abs(c.red() - 20) < 30 && std::abs(c.green() - 120) < 30 && std::abs(c.blue() - 40) < 30;
        }
    EXPECT_GT(photoPixels, 100) << "the cover shows the photo put on it";
    QStringList pageNumbers;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const TAuftragPositionBild &line = *lines[i]->Position;
        EXPECT_EQ(line.ArtikelNr, QStringLiteral("301")) << i;
        EXPECT_EQ(line.Anzahl, 1) << i;
        EXPECT_EQ(line.Preis, 0.0) << i;
        EXPECT_EQ(line.ParentId, book.PositionId) << i;
        EXPECT_EQ(line.PositionId, 0) << i;
        const QString file = QDir(line.Directory).filePath(line.Filename);
        EXPECT_FALSE(QImage(file).isNull()) << file.toStdString();
        if (line.Filename.contains(QStringLiteral("_inhalt_")))
            pageNumbers << line.Filename.section(u'_', 3, 3);
        else
            EXPECT_TRUE(line.Filename.contains(QStringLiteral("_umschlag_"))) << line.Filename.toStdString();
    }
    QStringList expected;
    for (int page = 1; page <= 36; ++page)
        expected << QStringLiteral("%1").arg(page, 2, 10, QChar(u'0'));
    EXPECT_EQ(pageNumbers, expected);

    // Article 300: 24,95 with 24 pages included, every 2 pages beyond one unit
    // of article 301 at 0,99; from three books 22,95 and 0,89. The 12 pages
    // beyond make 6 units (the cover is no page of the book). In the cart the
    // book keeps the overview's price when priced again, and three books take
    // both articles' tier prices for the same units.
    const qint64 cents = qRound64(book.Preis * 100);
    const qint64 units = 6;
    EXPECT_EQ(cents, 2495 + units * 99);
    for (auto &line : runner.Positions())
        order.AddPosition(std::move(line->Position));
    TAuftragPositionBild *cartBook = order.GetBildPositionen().front();
    TAuftragPositionStaffelPreisBerechner cart(TArtikelKatalog::Aktuell());
    cart.Berechne(*cartBook, order);
    EXPECT_EQ(qRound64(cart.Preis * 100), cents);
    cartBook->Anzahl = 3;
    cart.Berechne(*cartBook, order);
    EXPECT_EQ(qRound64(cart.Preis * 100), 2295 + units * 89);
}

} // namespace tst_fotobuchhost
} // namespace pelvaro::test
