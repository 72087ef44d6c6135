// The strip of tiles: tile texts, tiles that follow the order's lines (also
// when lines are freed under them), deleting with sub-lines, tile numbering,
// re-pricing marks and the names of edited copies.
#include "cartstriprig.h"
#include "striptaps.h"

#include "business/order/uauftrag.h"
#include "business/order/uauftragpositionbild.h"
#include "gui/cart/uauftragcustomexplorer.h"
#include "gui/cart/ufraauftragposition.h"
#include "gui/cart/ufraauftragwarenkorbcontroller.h"
#include "gui/cart/ufraauftragwarenkorbglobalimagecache.h"
#include "gui/skin/uimagelistview.h"
#include "gui/skin/uskincontroller.h"
#include "gui/ufraauftragtask.h"
#include "gui/umessagedlg.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollBar>
#include <QScroller>
#include <QTest>

#include <gtest/gtest.h>

namespace tst_cartstrip {

using namespace pelvaro;
using namespace pelvaro::test;

namespace {

class CartStrip : public ::testing::Test, protected CartStripRig
{
protected:
    void SetUp() override { BuildStrip(QSize(40, 30), Qt::darkGreen, true); }
    void TearDown() override { SetMessageDlgHandler(nullptr); }

    TAuftragPositionBild *add(const char *number, int anzahl, int positionId = 0, int parentId = 0,
                              std::uint8_t copyState = TAuftragPositionBild::CopyOnMedium)
    {
        return AddLine(QLatin1String(number), anzahl, positionId, parentId, copyState);
    }
    TFraAuftragPosition *tile(int i) const { return StripTile(m_strip, i); }
};

TEST_F(CartStrip, TileTexts)
{
    TAuftragPositionBild *line = add("110", 3);
    line->AuspraegungCodes = "auto weiss";
    line->PreisBasis = 0.5;
    m_controller->Rebuild();
    ASSERT_EQ(m_strip->ItemCount(), 1);
    TFraAuftragPosition *t = tile(0);
    EXPECT_EQ(t->lblArtikelBezeichnung->text(), "Bild 10x15 matt\r\nAutomatische Korrektur, Weißer Rand");
    EXPECT_TRUE(t->lblArtikelBezeichnung->toolTip().endsWith("\r\nDateiname: 1-bild.jpg"));
    EXPECT_EQ(t->lblAnzahl->text(), "Anzahl: 3");
    EXPECT_EQ(t->lblPreis->text(), "Preis: 1,50");
    EXPECT_FALSE(t->Thumbnail().isNull());

    line->Text = "Mein Text";
    line->PreisAktion = true;
    t->Refresh();
    EXPECT_EQ(t->lblArtikelBezeichnung->text(), "Mein Text");
    EXPECT_EQ(t->lblPreis->text(), "Preis: 1,50*");
    EXPECT_TRUE(t->lblPreis->toolTip().endsWith("Dieser wird in der Bestellübersicht berücksichtigt."));
    // The pointer resting on a text of the tile shows that text's hint; on the
    // picture, none.
    const QSize cell = m_strip->ItemRect(0).size();
    EXPECT_EQ(t->ToolTip(t->lblPreis->geometry().center(), cell), t->lblPreis->toolTip());
    EXPECT_EQ(t->ToolTip(t->lblArtikelBezeichnung->geometry().topRight() + QPoint(-2, 2), cell),
              t->lblArtikelBezeichnung->toolTip());
    EXPECT_TRUE(t->ToolTip(QPoint(5, 5), cell).isEmpty());

    t->SetSelected(true);
    EXPECT_TRUE(t->GetSelected());
    EXPECT_EQ(t->lblAnzahl->textColor(), QColor(Qt::white));
}

// Taps on tiles (on a tile's label too): a tap selects that tile alone and
// never deselects it, Ctrl adds or removes one, and the editing panel is told
// after every tap (its edit button follows the selection).
TEST_F(CartStrip, TapsSelectTilesAndCtrlTogglesThem)
{
    for (int i = 0; i < 3; ++i)
        add("110", 1);
    m_controller->Rebuild();
    ASSERT_EQ(m_strip->ItemCount(), 3);
    int clicks = 0;
    m_controller->OnUpdateControls = [&] { ++clicks; };
    struct Step
    {
        int tile;
        bool onLabel;
        Qt::KeyboardModifiers modifiers;
        const char *selected; // tiles selected afterwards
    };
    const Step steps[] = {
        {0, false, Qt::NoModifier, "0"},
        {0, true, Qt::NoModifier, "0"},            // a second tap keeps it
        {2, true, Qt::NoModifier, "2"},            // another tile alone
        {0, false, Qt::ControlModifier, "0,2"},    // Ctrl adds
        {2, false, Qt::ControlModifier, "0"},      // ... and removes
        {1, false, Qt::NoModifier, "1"},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.selected);
        // On the quantity's text, or on the picture's panel.
        const QPoint at = step.onLabel ? tile(step.tile)->lblAnzahl->geometry().topLeft() + QPoint(2, 2) : QPoint(2, 2);
        TapStripTile(m_strip, step.tile, step.modifiers, at);
        EXPECT_EQ(SelectedStripTileIndexes(m_strip), QString::fromLatin1(step.selected));
        // The tiles show the choice as the strip keeps it.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(tile(i)->GetSelected(), m_strip->IsItemSelected(i));
    }
    EXPECT_EQ(clicks, 6);
}

TEST_F(CartStrip, TilesFollowTheLinesAndHoldThemWeakly)
{
    add("110", 1);
    TAuftragPositionBild *b = add("111", 2);
    add("113", 1, 0, 0);
    add("111", 1, 0, 7); // a sub-line gets no tile
    TAuftragPositionBild *sys = add("110", 1);
    sys->SystemPosition = true;
    m_controller->Rebuild();
    EXPECT_EQ(m_strip->ItemCount(), 3);
    m_controller->Rebuild({}, true);
    EXPECT_EQ(m_strip->ItemCount(), 4);

    m_order.RemovePosition(b);
    m_controller->Rebuild({}, true);
    EXPECT_EQ(m_strip->ItemCount(), 3);

    // A new order frees every line under the tiles: they show nothing and go.
    m_order.ClearPositionen();
    for (int i = 0; i < m_strip->ItemCount(); ++i) {
        EXPECT_EQ(tile(i)->Line(), nullptr);
        tile(i)->Refresh();
        EXPECT_TRUE(tile(i)->lblAnzahl->text().isEmpty());
    }
    m_controller->Rebuild();
    EXPECT_EQ(m_strip->ItemCount(), 0);

    // A page without order has an empty strip.
    add("110", 1);
    m_controller->Rebuild();
    EXPECT_EQ(m_strip->ItemCount(), 1);
    m_controller->SetAuftrag(nullptr);
    m_controller->Rebuild();
    EXPECT_EQ(m_strip->ItemCount(), 0);
}

TEST_F(CartStrip, RebuildWithAGroupFilter)
{
    add("110", 1);  // group 10
    add("150", 1);  // group 11
    m_controller->Rebuild({"11"});
    ASSERT_EQ(m_strip->ItemCount(), 1);
    EXPECT_EQ(tile(0)->Line()->ArtikelNr, "150");
    const TTilePointer first = tile(0)->Pointer();
    m_controller->Rebuild({"11"}); // tiles of filtered groups are made afresh
    ASSERT_EQ(m_strip->ItemCount(), 1);
    EXPECT_EQ(first.get(), nullptr);
    EXPECT_EQ(tile(0)->Line()->ArtikelNr, "150");
}

TEST_F(CartStrip, DeletingFollowsSubLinesOnceAndRemovesOnlyStationCopies)
{
    TAuftragPositionBild *main = add("110", 1, 7, 0, TAuftragPositionBild::CopyCreated);
    for (int i = 0; i < 19; ++i)
        add("111", 1, 100 + i, 7, TAuftragPositionBild::CopyCreated);
    add("111", 1, 200, 100, TAuftragPositionBild::CopyCreated); // a sub-line of a sub-line
    TAuftragPositionBild *own = add("113", 1, 9, 9);            // its own parent
    TAuftragPositionBild *medium = add("113", 1);
    const QString mainFile = main->GetFileName();
    const QString mediumFile = medium->GetFileName();
    m_controller->DeletePosition(main);
    EXPECT_EQ(m_order.GetBildCount(), 2);
    EXPECT_FALSE(QFile::exists(mainFile));
    m_controller->DeletePosition(own); // ends
    TAuftragPositionBild *a = add("113", 1, 31, 32); // two lines naming each other
    add("113", 1, 32, 31);
    m_controller->DeletePosition(a);
    m_controller->DeletePosition(medium);
    EXPECT_EQ(m_order.GetBildCount(), 0);
    EXPECT_TRUE(QFile::exists(mediumFile)); // the customer's file stays
}

// The order screen's file list as the strip controller sees it.
class FakeExplorer : public IAuftragCustomExplorer
{
public:
    QString GetSourceFileName(const TAuftragPositionBild *line) const override { return sources.value(line); }
    void RemoveMark(const TAuftragPositionBild *line) override { unmarked << line; }
    QImage ExplorerThumbnail(const QString &fileName) const override
    {
        asked << fileName;
        return thumbnail;
    }
    QHash<const TAuftragPositionBild *, QString> sources;
    QList<const TAuftragPositionBild *> unmarked;
    QImage thumbnail;
    mutable QStringList asked;
};

TEST_F(CartStrip, DeletedLinesHandTheirFilesBackToTheOrderScreensList)
{
    TAuftragPositionBild *fromList = add("110", 1);
    TAuftragPositionBild *plugin = add("111", 1);
    TAuftragPositionBild *kept = add("113", 1);
    FakeExplorer explorer;
    explorer.sources[fromList] = QStringLiteral("IMG_0001.JPG");
    explorer.sources[kept] = QStringLiteral("IMG_0002.JPG");
    m_controller->SetExplorer(&explorer);
    m_controller->Rebuild();
    QStringList handedBack;
    m_controller->OnFilesDeleted = [&](const QStringList &files) { handedBack = files; };
    tile(0)->SetSelected(true);
    tile(1)->SetSelected(true);
    m_controller->DeleteSelectedPositions();
    // Only a line that came from the list names a file; both lose their marks.
    EXPECT_EQ(handedBack, QStringList{QStringLiteral("IMG_0001.JPG")});
    EXPECT_EQ(explorer.unmarked, (QList<const TAuftragPositionBild *>{fromList, plugin}));
    ASSERT_EQ(m_order.GetBildCount(), 1);
    EXPECT_EQ(m_order.GetBildPositionen().front(), kept);

    // Pages without a file list hand nothing back.
    m_controller->SetExplorer(nullptr);
    tile(0)->SetSelected(true);
    m_controller->DeleteSelectedPositions();
    EXPECT_TRUE(handedBack.isEmpty());
    EXPECT_EQ(m_order.GetBildCount(), 0);
}

TEST_F(CartStrip, VeryLargeFilesTakeTheListsThumbnail)
{
    FakeExplorer explorer;
    explorer.thumbnail = QImage(160, 120, QImage::Format_RGB32);
    explorer.thumbnail.fill(Qt::red);
    m_controller->SetExplorer(&explorer);
    // A JPEG padded behind its end: still a picture the thumbnailer can read.
    auto padded = [&](qint64 size) {
        TAuftragPositionBild *line = add("110", 1);
        QFile f(line->GetFileName());
        EXPECT_TRUE(f.resize(size));
        return line;
    };
    TAuftragPositionBild *atLimit = padded(TFraAuftragWarenkorbController::kExplorerThumbnailBytes);
    TAuftragPositionBild *above = padded(TFraAuftragWarenkorbController::kExplorerThumbnailBytes + 1);
    const QImage drawn = m_controller->AddPreviewPosition(atLimit)->Thumbnail();
    EXPECT_NE(drawn.pixelColor(drawn.width() / 2, drawn.height() / 2), QColor(Qt::red));
    const QImage listed = m_controller->AddPreviewPosition(above)->Thumbnail();
    EXPECT_EQ(listed.size(), QSize(90, 90));
    EXPECT_EQ(listed.pixelColor(45, 45), QColor(Qt::red));
    EXPECT_EQ(explorer.asked, QStringList{above->Filename});
    // The list has no thumbnail of it: the line gets no tile.
    explorer.thumbnail = QImage();
    try {
        m_controller->AddPreviewPosition(above);
        ADD_FAILURE() << "no error";
    } catch (const ApplicationException &e) {
        ASSERT_FALSE(e.InnerMessages().empty());
        EXPECT_EQ(e.InnerMessages().front().message,
                  QStringLiteral("Thumbnail konnte aus der Dateiauswahl nicht in den Warenkorb übernommen werden."));
    }
    EXPECT_EQ(m_strip->ItemCount(), 2);
}

TEST_F(CartStrip, TileNumbersGrowFromTheHighest)
{
    add("110", 1);
    add("110", 2);
    add("110", 3);
    m_controller->Rebuild();
    EXPECT_EQ(tile(2)->objectName(), "frmPreview3");
    tile(1)->SetSelected(true);
    m_controller->btnDeleteClick();
    ASSERT_EQ(m_strip->ItemCount(), 2);
    EXPECT_EQ(m_order.GetBildCount(), 2);
    TFraAuftragPosition *fresh = m_controller->AddPreviewPosition(add("110", 4));
    EXPECT_EQ(fresh->objectName(), "frmPreview4");
}

TEST_F(CartStrip, DeleteAllAsksFirst)
{
    bool yes = false;
    SetMessageDlgHandler([&](const QString &, TMsgDlgType, TMsgDlgButtons) { return int(yes ? mrYes : mrNo); });
    add("110", 1);
    add("111", 1);
    m_controller->Rebuild();
    m_controller->btnDeleteAllClick();
    EXPECT_EQ(m_order.GetBildCount(), 2);
    yes = true;
    m_controller->btnDeleteAllClick();
    EXPECT_EQ(m_order.GetBildCount(), 0);
    EXPECT_EQ(m_strip->ItemCount(), 0);
}

TEST_F(CartStrip, RepriceMarksPromotionsAndTheCacheFindsThumbnails)
{
    TAuftragPositionBild *line = add("110", 9); // every 10th piece is reduced
    m_controller->Rebuild();
    line->Anzahl = 10;
    m_controller->Reprice();
    EXPECT_TRUE(tile(0)->lblPreis->text().endsWith("*"));
    // Later changes are priced by the checker the strip keeps: the mark goes and comes back.
    line->Anzahl = 9;
    m_controller->Reprice();
    EXPECT_FALSE(tile(0)->lblPreis->text().endsWith("*"));
    line->Anzahl = 20;
    m_controller->Reprice();
    EXPECT_TRUE(tile(0)->lblPreis->text().endsWith("*"));

    TFraAuftragWarenkorbGlobalImageCache cache;
    cache.AddStrip(m_strip);
    EXPECT_FALSE(cache.FindThumbnail(line).isNull());
    EXPECT_TRUE(cache.FindThumbnail(add("111", 1)).isNull());
}

TEST_F(CartStrip, ProductLineFromTheLines)
{
    EXPECT_FALSE(m_controller->UpdateProduktLinie());
    TAuftragPositionBild *line = add("110", 1); // line "M"
    EXPECT_TRUE(m_controller->UpdateProduktLinie());
    EXPECT_EQ(m_order.ProduktLinie().Id, "M");
    EXPECT_FALSE(m_controller->UpdateProduktLinie());
    m_order.RemovePosition(line);
    EXPECT_TRUE(m_controller->UpdateProduktLinie());
    EXPECT_TRUE(m_order.ProduktLinie().IsEmpty());
}

TEST_F(CartStrip, UniqueNamesOfEditedCopies)
{
    const QString suffix = " - Ausschnitt";
    struct Case
    {
        const char *name;
        bool effects;
        const char *result;
    };
    const Case cases[] = {
        {"12-IMG_0001.jpg", false, "12-IMG_0001 - Ausschnitt.jpg"},
        {"12-IMG_0001.jpg", true, "12-IMG_0001 - Ausschnitt NC.jpg"},
        {"12-IMG_0001 - Ausschnitt.jpg", false, "12-IMG_0001 - Ausschnitt.jpg"}, // one suffix only
        {"12-IMG_0001 - Ausschnitt NC.jpg", false, "12-IMG_0001 - Ausschnitt NC.jpg"}, // NC stays
        {"13-taken.jpg", false, "13-taken - Ausschnitt (2) .jpg"},
        {"13-taken.jpg", true, "13-taken - Ausschnitt (1)  NC.jpg"},
    };
    m_dir.write("13-taken - Ausschnitt.jpg", "x");
    m_dir.write("13-taken - Ausschnitt (1) .jpg", "x");
    m_dir.write("13-taken - Ausschnitt NC.jpg", "x");
    for (const Case &c : cases)
        EXPECT_EQ(TFraAuftragWarenkorbController::MakeUniqueFileName(QString::fromUtf8(c.name), suffix, c.effects, m_dir.path()),
                  QString::fromUtf8(c.result))
            << c.name;
}

TEST_F(CartStrip, MissingStripIsAnError)
{
    TFraAuftragTask page;
    TFraAuftragWarenkorbController controller(&page);
    try {
        controller.connectToUiElements();
        FAIL();
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), "TFraAuftragWarenkorbController.connectToUiElements: could not connect to required control sbPreview");
    }
}

} // namespace

namespace {

// The skin's values of the strip reach every tile: its width, the tile colour
// (the picture's panel takes it too) and the panel's own colour. Texts read
// well on whatever colour a skin gives: white or dark, at a contrast of 4.5:1
// or more, and so on a chosen tile.
TEST(CartStripSkin, TilesTakeTheSkinsWidthAndColours)
{
    struct Case
    {
        const char *name;
        const char *properties; // <property> elements of the strip
        int width;
        QColor tile;
        QColor panel;
    };
    const QColor silver(192, 192, 192);
    const Case cases[] = {
        {"no values", "", TFraAuftragPosition::kWidth, silver, silver},
        {"width", R"(<property name="element.width" value="320"/>)", 320, silver, silver},
        {"tile colour by name", R"(<property name="element.color" value="clWhite"/>)", TFraAuftragPosition::kWidth,
         Qt::white, Qt::white},
        // The default skin: the raised surface, the picture on the background.
        {"both colours as numbers",
         R"(<property name="element.width" value="$140"/><property name="element.color" value="$004F4333"/>)"
         R"(<property name="element.image.color" value="$00463A2E"/>)",
         320, QColor(0x33, 0x43, 0x4f), QColor(0x2e, 0x3a, 0x46)},
        // The panel's colour named first is replaced by the tile colour after it.
        {"image colour then tile colour",
         R"(<property name="element.image.color" value="clBlack"/><property name="element.color" value="$00FF0000"/>)",
         TFraAuftragPosition::kWidth, QColor(0, 0, 255), QColor(0, 0, 255)},
        {"no image colour", R"(<property name="element.color" value="clBlack"/><property name="element.image.color" value="clNone"/>)",
         TFraAuftragPosition::kWidth, Qt::black, Qt::black},
    };
    KatalogGuard guard(FixtureKatalog());
    QStringList messages;
    SetMessageDlgHandler([&](const QString &t, TMsgDlgType, TMsgDlgButtons) {
        messages << t;
        return int(mrOk);
    });
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        dir.write("layout_strip.xml", QByteArray(R"(<page><fontcolor>clWhite</fontcolor><backgroundcolor>$00463A2E</backgroundcolor>)"
                                                 R"(<elements><control name="sbPreview">)"
                                                 R"(<position X="0" Y="0" width="900" height="400"/><properties>)")
                                          + c.properties + "</properties></control></elements></page>");
        TSkinController::SetSkinDirectory(dir.path());
        TFraAuftragTask page;
        page.resize(1000, 500);
        page.SkinFile = QStringLiteral("layout_strip.xml");
        auto *strip = new TImageListView(&page);
        strip->setObjectName(QStringLiteral("sbPreview"));
        page.LoadSkin();
        TSkinController::SetSkinDirectory(QString());
        ASSERT_TRUE(messages.isEmpty()) << messages.join(u'|').toStdString();
        TFraAuftragWarenkorbController controller(&page);
        controller.connectToUiElements();
        TAuftrag order;
        controller.SetAuftrag(&order);
        auto line = std::make_unique<TAuftragPositionBild>();
        line->SetArtikel(FixtureKatalog()->FindArtikel(QStringLiteral("110")));
        line->Anzahl = 1;
        line->Directory = dir.path();
        QImage picture(30, 20, QImage::Format_RGB32);
        picture.fill(Qt::darkGreen);
        ASSERT_TRUE(picture.save(dir.file(QStringLiteral("bild.jpg")), "JPEG"));
        line->Filename = QStringLiteral("bild.jpg");
        order.AddPosition(std::move(line));
        controller.Rebuild();
        ASSERT_EQ(strip->ItemCount(), 1);
        TFraAuftragPosition *tile = StripTile(strip, 0);
        EXPECT_EQ(tile->width(), c.width);
        // The strip's cells are as wide as the skin's tiles.
        EXPECT_EQ(strip->ItemRect(0).size(), tile->size());
        EXPECT_EQ(tile->BackgroundColor(), c.tile);
        EXPECT_EQ(tile->ImagePanelColor(), c.panel);
        for (bool selected : {false, true}) {
            tile->SetSelected(selected);
            EXPECT_GE(TFraAuftragPosition::Contrast(tile->lblAnzahl->textColor(), tile->BackgroundColor()), 4.5)
                << (selected ? "chosen" : "not chosen");
            // As drawn in the strip: the tile's colour between the picture's
            // panel and the texts, the panel's colour above the picture.
            const QRect cell = strip->ItemRect(0);
            const QImage shot = strip->Content()->grab(cell).toImage();
            const int middle = tile->height() / 2;
            EXPECT_EQ(shot.pixelColor(TFraAuftragPosition::kImageWidth + 1, middle), tile->BackgroundColor())
                << (selected ? "chosen" : "not chosen");
            if (!selected && tile->height() > tile->Thumbnail().height() + 4) {
                EXPECT_EQ(shot.pixelColor(TFraAuftragPosition::kImageWidth / 2, 1), tile->ImagePanelColor());
            }
        }
        // Name and options, quantity and price: never on top of each other.
        EXPECT_LE(tile->lblArtikelBezeichnung->geometry().bottom(), tile->lblAnzahl->geometry().top());
        EXPECT_LE(tile->lblAnzahl->geometry().bottom(), tile->lblPreis->geometry().top());
        EXPECT_LE(tile->lblPreis->geometry().bottom(), tile->height());
    }
    SetMessageDlgHandler(nullptr);
}

} // namespace

namespace {

// A finger dragged up over the strip scrolls it and chooses nothing; a tap
// still chooses the tile under it.
TEST_F(CartStrip, AFingerDragScrollsTheStripAndATapStillChooses)
{
    for (int i = 0; i < 40; ++i)
        add("110", 1);
    m_page->resize(420, 300);
    m_strip->setGeometry(0, 0, 420, 300);
    m_page->show();
    m_controller->Rebuild();
    QApplication::processEvents();
    ASSERT_TRUE(m_strip->KineticScrolling());
    QScrollBar *bar = m_strip->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    ASSERT_EQ(bar->value(), 0);

    // The finger goes down on the third tile and drags the list up.
    QWidget *content = m_strip->Content();
    const QPoint start = m_strip->ItemRect(2).center();
    QTest::mousePress(content, Qt::LeftButton, Qt::NoModifier, start);
    for (int step = 1; step <= 12; ++step) {
        QTest::qWait(10);
        QTest::mouseMove(content, start - QPoint(0, step * 15));
    }
    QTest::mouseRelease(content, Qt::LeftButton, Qt::NoModifier, start - QPoint(0, 180));
    QTest::qWait(300);
    EXPECT_GT(bar->value(), 0);
    EXPECT_TRUE(SelectedStripTiles(m_strip).isEmpty());

    // Once the list is still (a tap on a moving list only stops it), a tap chooses.
    QElapsedTimer still;
    still.start();
    while (QScroller::scroller(m_strip->viewport())->state() != QScroller::Inactive && still.elapsed() < 10000)
        QTest::qWait(20);
    int target = -1;
    for (int i = 3; i < m_strip->ItemCount() && target < 0; ++i) {
        const QRect cell = m_strip->ItemRect(i);
        const QRect inView(content->mapTo(m_strip->viewport(), cell.topLeft()), cell.size());
        if (m_strip->viewport()->rect().contains(inView))
            target = i;
    }
    ASSERT_GT(target, 2);
    QTest::mouseClick(content, Qt::LeftButton, Qt::NoModifier, m_strip->ItemRect(target).topLeft() + QPoint(10, 10));
    EXPECT_EQ(SelectedStripTiles(m_strip), QList<TFraAuftragPosition *>{tile(target)});
}

} // namespace

}  // namespace tst_cartstrip
