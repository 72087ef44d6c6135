#include "gui/cart/striptaps.h"
#include "app/kiosk/gui/ufrakioskpages.h"
#include "business/catalogue/uartikel.h"
#include "business/catalogue/uartikelkatalog.h"
#include "business/catalogue/uartikelrepository.h"
#include "business/order/uauftrag.h"
#include "business/order/uauftragpositionbild.h"
#include "business/settings/upluginsusersettings.h"
#include "business/settings/uusersettings.h"
#include "demostation.h"
#include "gui/cart/ufraauftragwarenkorbcontroller.h"
#include "gui/explorer/uexplorerfilelist.h"
#include "gui/explorer/uexplorerfoldertree.h"
#include "gui/pricing/ufraartikelauspraegungauswahl.h"
#include "gui/pricing/ufraartikelbrowser.h"
#include "gui/skin/skindriver.h"
#include "gui/skin/uimagelistview.h"
#include "gui/skin/uskinguicontrol.h"
#include "gui/skin/uskinguipaintbox.h"
#include "gui/skin/ukiosklook.h"
#include "gui/utouchscrolling.h"
#include "system/files/ucheckedfilecopy.h"
#include "system/text/unumbers.h"
#include "system/uexception.h"

#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QProcess>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>
#include <unistd.h>

namespace tst_auftragcustom {

using namespace pelvaro;
using namespace pelvaro::test;

namespace {

class OrderScreen : public DemoStationTest
{
protected:
    // A camera-sized picture (large enough for 10x15) with optional bytes after its end.
    QByteArray Jpeg(const QByteArray &tail = QByteArray())
    {
        return CameraJpeg(2400, 1600) + tail;
    }
    // The card: no image at its root, three in DCIM/100DEMO.
    void FillCard(int images = 3)
    {
        QDir(m_medium).removeRecursively();
        m_dir->write(QStringLiteral("medium/LIESMICH.TXT"), "text");
        m_dir->write(QStringLiteral("medium/MISC/notes.txt"), "text");
        for (int i = 1; i <= images; ++i)
            m_dir->write(QStringLiteral("medium/DCIM/100DEMO/IMG_%1.JPG").arg(i, 4, 10, QChar(u'0')), Jpeg());
    }
    TFraAuftragCustomKiosk &Open(TFrmMain &main, const QString &line = QStringLiteral("P"))
    {
        main.FraAuftragProduktLinie->ChooseLine(line);
        TFraAuftragCustomKiosk &page = *main.FraAuftragCustom;
        if (TFraAuftragTask *shown = main.CurrentPage())
            shown->HideTask();
        page.setGeometry(main.rect());
        page.SetDriveLetter(u'E');
        page.ShowTask();
        settle();
        return page;
    }
    QString Caption(TFraAuftragCustomKiosk &page, const char *label) { return TSkinDriver(&page).LabelCaption(QLatin1String(label)); }
    QString Folder() const { return m_medium + QStringLiteral("/DCIM/100DEMO"); }
};

TEST_F(OrderScreen, CardOpensAtItsImageFolderAndThreeImagesBecomeLinesCopiedAtOnce)
{
    FillCard();
    TFrmMain &main = start();
    TFraAuftragCustomKiosk &page = Open(main);
    // The first folder holding an image is selected, its parents expanded.
    EXPECT_EQ(page.GetCurrentFolder(), Folder());
    QTreeWidgetItem *dcim = page.lstDirectories->FindItem(m_medium + QStringLiteral("/DCIM"));
    ASSERT_NE(dcim, nullptr);
    EXPECT_TRUE(dcim->isExpanded());
    ASSERT_EQ(page.lstFiles->Model()->rowCount(), 3);

    TSkinDriver driver(&page);
    // Nothing selected: adding adds nothing (on the touch screen it says how to choose).
    ASSERT_TRUE(driver.Press(QStringLiteral("btnAdd")));
    EXPECT_EQ(main.Auftrag()->PositionCount(), 0);
    m_messages.clear();

    ASSERT_TRUE(page.FraArtikelBrowser1->SelectArtikel(QStringLiteral("210")));
    page.edtAnzahl->setText(QStringLiteral("2"));
    ASSERT_TRUE(driver.Press(QStringLiteral("btnAddAll")));
    ASSERT_TRUE(driver.Press(QStringLiteral("btnAdd")));
    EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join(u'|').toStdString();

    const std::vector<TAuftragPositionBild *> lines = main.Auftrag()->GetBildPositionen();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(page.sbPreview->ItemCount(), 3);
    // The totals beside the strip say what they count, the sum with its currency.
    EXPECT_EQ(Caption(page, "lblAuftragBildAnzahl"), QStringLiteral("6 Bilder"));
    EXPECT_EQ(Caption(page, "lblAuftragPreis"),
              Numbers::FormatFloat(QStringLiteral(",0.00"), main.Auftrag()->GetBildSumme(false, QString(), QString())) +
                  QStringLiteral(" €"));
    EXPECT_GT(main.Auftrag()->GetBildSumme(false, QString(), QString()), 0.0);
    for (int i = 0; i < 3; ++i) {
        const QString original = Folder() + QStringLiteral("/IMG_%1.JPG").arg(i + 1, 4, 10, QChar(u'0'));
        EXPECT_EQ(lines[size_t(i)]->FilenameOriginal, original);
        EXPECT_EQ(lines[size_t(i)]->Anzahl, 2);
        EXPECT_EQ(lines[size_t(i)]->ArtikelNr, QStringLiteral("210"));
        EXPECT_EQ(lines[size_t(i)]->CopyState, TAuftragPositionBild::CopyCopied);
        EXPECT_TRUE(lines[size_t(i)]->Filename.startsWith(QString::number(i + 1) + u'-')) << lines[size_t(i)]->Filename.toStdString();
        EXPECT_EQ(QProcess::execute(QStringLiteral("cmp"), {QStringLiteral("-s"), lines[size_t(i)]->GetFileName(), original}), 0);
        // The file list marks the files now in the order.
        EXPECT_TRUE(page.lstFiles->IsMarked(original));
    }
    // A file of the same name in another folder carries no mark.
    EXPECT_FALSE(page.lstFiles->IsMarked(m_medium + QStringLiteral("/MISC/IMG_0001.JPG")));

    ASSERT_TRUE(driver.Press(QStringLiteral("btnNext")));
    EXPECT_EQ(main.CurrentPage(), static_cast<TFraAuftragTask *>(main.FraAuftragWarenkorb));
}

TEST_F(OrderScreen, OnATouchScreenEachTapTogglesAPictureAndHinzufuegenAddsThem)
{
    FillCard(4);
    TFrmMain &main = start();
    TFraAuftragCustomKiosk &page = Open(main);
    ASSERT_EQ(page.lstFiles->Model()->rowCount(), 4);
    ASSERT_TRUE(page.FraArtikelBrowser1->SelectArtikel(QStringLiteral("210")));
    QListView *view = page.lstFiles->ThumbnailView();
    ASSERT_TRUE(view->isVisible());
    const auto tap = [&](int row) {
        const QPoint at = view->visualRect(page.lstFiles->Model()->index(row, 0)).center();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
        settle();
    };
    TSkinDriver driver(&page);
    // Nothing tapped: the customer is told what to do.
    ASSERT_TRUE(driver.Press(QStringLiteral("btnAdd")));
    EXPECT_EQ(main.Auftrag()->PositionCount(), 0);
    ASSERT_EQ(m_messages.size(), 1);
    EXPECT_EQ(m_messages[0], QStringLiteral("Bitte tippen Sie zuerst die Bilder an, die Sie bestellen möchten."));
    // Taps on three pictures select all three; a second tap on one takes it back.
    for (int row : {0, 2, 3, 2})
        tap(row);
    EXPECT_EQ(page.lstFiles->SelectedNames(), (QStringList{"IMG_0001.JPG", "IMG_0004.JPG"}));
    // Chosen tiles wear the highlight rim; the one tapped twice does not.
    const QImage shot = view->viewport()->grab().toImage();
    const auto rim = [&](int row) {
        const QRect cell = view->visualRect(page.lstFiles->Model()->index(row, 0));
        return shot.pixelColor(cell.left() + 5, cell.center().y());
    };
    const QColor focus = KioskLook::Colour(KioskLook::TColourRole::Focus);
    EXPECT_EQ(rim(0), focus);
    EXPECT_EQ(rim(3), focus);
    EXPECT_NE(rim(2), focus);
    ASSERT_TRUE(driver.Press(QStringLiteral("btnAdd")));
    EXPECT_EQ(m_messages.size(), 1) << m_messages.join(u'|').toStdString();
    const std::vector<TAuftragPositionBild *> lines = main.Auftrag()->GetBildPositionen();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]->FilenameOriginal, Folder() + QStringLiteral("/IMG_0001.JPG"));
    EXPECT_EQ(lines[1]->FilenameOriginal, Folder() + QStringLiteral("/IMG_0004.JPG"));
}

TEST_F(OrderScreen, InputIsCheckedBeforeAnythingIsAdded)
{
    FillCard(1);
    TFrmMain &main = start();
    TFraAuftragCustomKiosk &page = Open(main);
    page.lstFiles->SelectAll();
    struct Case
    {
        const char *quantity;
        const char *article;
        const char *message;
    };
    const Case cases[] = {
        {"", "210", "Bitte geben Sie die gewünschte Anzahl ein."},
        {"0", "210", "Die Anzahl muss ein Wert größer 0 sein."},
        {"1", "", "Bitte wählen Sie den gewünschten Artikel aus."},
    };
    for (const Case &c : cases) {
        m_messages.clear();
        page.edtAnzahl->setText(QLatin1String(c.quantity));
        if (*c.article) {
            ASSERT_TRUE(page.FraArtikelBrowser1->SelectArtikel(QLatin1String(c.article)));
        } else {
            page.FraArtikelBrowser1->Clear();
        }
        EXPECT_THROW(page.btnAddClick(), EAbort) << c.message;
        EXPECT_EQ(m_messages, QStringList{QString::fromUtf8(c.message)});
        EXPECT_EQ(main.Auftrag()->PositionCount(), 0);
    }

    // One product line per order: a matt print of the instant line is already
    // there. Where the lines differ by surface the customer reads the surfaces
    // (what was chosen), else the product lines.
    TArtikelKatalogPtr katalog = TArtikelRepository::Instance().GetKatalog();
    auto instant = std::make_unique<TAuftragPositionBild>();
    instant->SetArtikel(katalog->FindArtikel(QStringLiteral("110")));
    instant->Anzahl = 1;
    main.Auftrag()->AddPosition(std::move(instant));
    const struct
    {
        const char *article;
        const char *message;
    } lines[] = {
        // the lines differ too: a matt article of the other line would not help
        {"210", "Bilder in Glanz können nicht im selben Auftrag wie Bilder in Matt bestellt werden. Bitte entfernen Sie "
                "zuerst die Bilder in Matt aus Ihrem Auftrag."},
        {"150", "Der Artikel der Produktlinie Laborbilder kann nicht hinzugefügt werden, da im Auftrag bereits Artikel "
                "der Produktlinie Sofortbilder vorhanden sind."},
    };
    for (const auto &c : lines) {
        SCOPED_TRACE(c.article);
        page.ResetArticleChoice(true);
        ASSERT_TRUE(page.FraArtikelBrowser1->SelectArtikel(QLatin1String(c.article)));
        page.lstFiles->SelectAll();
        m_messages.clear();
        EXPECT_THROW(page.btnAddClick(), EAbort);
        EXPECT_EQ(m_messages, QStringList{QString::fromUtf8(c.message)});
        EXPECT_EQ(main.Auftrag()->PositionCount(), 1);
    }
}

TEST_F(OrderScreen, NamesTooLongForTheCopyAreRefusedAndEarlierLinesStayImported)
{
    TFrmMain &main = start();
    const QString temp = m_dir->file(QStringLiteral("t")) + u'/';
    QDir().mkpath(temp);
    // temp + "/" + name: 254 characters are taken, 255 refused.
    const int room = 254 - int(temp.size()) - 1;
    const QString fits = QString(room - 4, u'a') + QStringLiteral(".jpg");
    const QString over = QString(room - 3, u'b') + QStringLiteral(".jpg");
    // A numbered copy over 255 bytes although the path is short: a 254-byte name.
    const QString wide = QString(125, QChar(0x00E4)) + QStringLiteral(".jpg");
    m_dir->write(QStringLiteral("medium/DCIM/") + fits, Jpeg());
    m_dir->write(QStringLiteral("medium/DCIM/") + over, Jpeg());
    m_dir->write(QStringLiteral("medium/DCIM/") + wide, Jpeg());
    TFraAuftragCustomKiosk &page = Open(main);
    page.TempDirectory = temp;
    ASSERT_TRUE(page.FraArtikelBrowser1->SelectArtikel(QStringLiteral("210")));
    const QString dcim = m_medium + QStringLiteral("/DCIM/");
    struct Case
    {
        QString name;
        bool taken;
    };
    const Case cases[] = {{fits, true}, {over, false}, {wide, false}};
    for (const Case &c : cases) {
        m_messages.clear();
        const int before = main.Auftrag()->PositionCount();
        if (c.taken) {
            page.AddFiles({dcim + c.name});
            EXPECT_TRUE(m_messages.isEmpty());
        } else {
            EXPECT_THROW(page.AddFiles({dcim + c.name}), EAbort);
            ASSERT_EQ(m_messages.size(), 1);
            EXPECT_TRUE(m_messages[0].startsWith(QStringLiteral("Der Dateiname '") + c.name + QStringLiteral("' ist zu lang.")));
        }
        EXPECT_EQ(main.Auftrag()->PositionCount(), before + (c.taken ? 1 : 0));
    }
    // Two files of which the second is refused: the first stays, copied at once.
    m_messages.clear();
    const QString again = QStringLiteral("zz.jpg");
    m_dir->write(QStringLiteral("medium/DCIM/") + again, Jpeg());
    EXPECT_THROW(page.AddFiles({dcim + again, dcim + over}), EAbort);
    const std::vector<TAuftragPositionBild *> lines = main.Auftrag()->GetBildPositionen();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1]->FilenameOriginal, dcim + again);
    EXPECT_EQ(lines[1]->CopyState, TAuftragPositionBild::CopyCopied);
    EXPECT_TRUE(QFileInfo(lines[1]->GetFileName()).isFile());
}

TEST_F(OrderScreen, AdobeRgbConversionIsTestedOnceAndStored)
{
    TFrmMain &main = start();
    m_dir->write(QStringLiteral("medium/DCIM/a1.jpg"), Jpeg("Adobe RGB (1998)"));
    m_dir->write(QStringLiteral("medium/DCIM/a2.jpg"), Jpeg("Adobe RGB (1998)"));
    TFraAuftragCustomKiosk &page = Open(main);
    ASSERT_TRUE(page.FraArtikelBrowser1->SelectArtikel(QStringLiteral("210")));
    TUserSettings &user = TApplicationSettings::Instance().UserSettings();
    ASSERT_FALSE(user.AdobeRgb.HasTested);
    page.AddFiles({m_medium + QStringLiteral("/DCIM/a1.jpg")});
    page.AddFiles({m_medium + QStringLiteral("/DCIM/a2.jpg")});
    EXPECT_TRUE(user.AdobeRgb.HasTested);
    EXPECT_TRUE(user.AdobeRgb.Passed);
    EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join(u'|').toStdString();
    EXPECT_EQ(logText().count(QStringLiteral("Testing adobe rgb konvertierung")), 1);
    EXPECT_EQ(main.Auftrag()->PositionCount(), 2);
    // Stored: the user settings file read again still knows the answer.
    user.Reload();
    EXPECT_TRUE(user.AdobeRgb.IsActive());

    // A station whose test failed warns; Cancel ends the add silently.
    user.AdobeRgb.Passed = false;
    m_answerOk = false;
    m_dir->write(QStringLiteral("medium/DCIM/a3.jpg"), Jpeg("Adobe RGB (1998)"));
    EXPECT_THROW(page.AddFiles({m_medium + QStringLiteral("/DCIM/a3.jpg")}), EAbort);
    ASSERT_EQ(m_messages.size(), 1);
    EXPECT_TRUE(m_messages[0].startsWith(QStringLiteral("Das Bild a3.jpg wurde im AdobeRGB Farbraum gespeichert.")));
    EXPECT_EQ(main.Auftrag()->PositionCount(), 2);
}

TEST_F(OrderScreen, SortCommandsToggleAndRememberDirections)
{
    FillCard(3);
    TFrmMain &main = start();
    TFraAuftragCustomKiosk &page = Open(main);
    TPluginsUserSettingsExplorer &explorer = TApplicationSettings::Instance().UserSettings().Plugins.Explorer;
    const auto names = [&page] {
        QStringList n;
        for (const TExplorerFile &f : page.lstFiles->Model()->Files())
            n << f.name;
        return n;
    };
    TSkinDriver driver(&page);
    ASSERT_EQ(explorer.Sorting, 0);
    ASSERT_TRUE(driver.Press(QStringLiteral("btnSortName")));
    EXPECT_EQ(explorer.SortDirection, 1);
    EXPECT_EQ(names(), (QStringList{"IMG_0003.JPG", "IMG_0002.JPG", "IMG_0001.JPG"}));
    EXPECT_EQ(page.ExplorerCommands().SortState(0), QStringLiteral("descendingActive"));
    ASSERT_TRUE(driver.Press(QStringLiteral("btnSortDatum")));
    EXPECT_EQ(explorer.Sorting, 1);
    EXPECT_EQ(explorer.SortDirection, 0);
    EXPECT_EQ(page.ExplorerCommands().SortState(0), QStringLiteral("descendingInactive"));
    ASSERT_TRUE(driver.Press(QStringLiteral("btnSortName")));
    EXPECT_EQ(explorer.SortDirection, 1); // the direction last used with the name
    // Each change is saved at once.
    TApplicationSettings::Instance().UserSettings().Reload();
    EXPECT_EQ(TApplicationSettings::Instance().UserSettings().Plugins.Explorer.Sorting, 0);
    EXPECT_EQ(TApplicationSettings::Instance().UserSettings().Plugins.Explorer.SortDirection, 1);
    // Views: details, then large thumbnails with the skin's cell.
    ASSERT_TRUE(driver.Press(QStringLiteral("btnAnsichtDetails")));
    EXPECT_EQ(page.lstFiles->View(), 3);
    ASSERT_TRUE(driver.Press(QStringLiteral("btnAnsichtGross")));
    EXPECT_EQ(page.lstFiles->View(), 2);
    EXPECT_EQ(page.lstFiles->CellSize(), QSize(200, 150));
    EXPECT_EQ(driver.ButtonState(QStringLiteral("btnAnsichtGross")).section(u'+', 0, 0), QStringLiteral("checked"));
}

TEST_F(OrderScreen, FolderTreeFollowsNoLinksAndACardWithoutImagesStaysAtItsRoot)
{
    m_dir->write(QStringLiteral("medium/A/readme.txt"), "x");
    m_dir->write(QStringLiteral("outside/IMG_1.JPG"), Jpeg());
    ASSERT_EQ(::symlink(QFile::encodeName(m_dir->file(QStringLiteral("outside"))).constData(),
                        QFile::encodeName(m_medium + QStringLiteral("/0link")).constData()),
              0);
    ASSERT_EQ(::symlink(QFile::encodeName(m_medium).constData(),
                        QFile::encodeName(m_medium + QStringLiteral("/A/loop")).constData()),
              0);
    QFile::remove(m_medium + QStringLiteral("/DCIM/100DEMO/IMG_0001.JPG"));
    TFrmMain &main = start();
    TFraAuftragCustomKiosk &page = Open(main);
    EXPECT_EQ(page.lstDirectories->SelectedPath(), QString());
    EXPECT_EQ(page.GetCurrentFolder(), m_medium);
    EXPECT_EQ(TExplorerFolderTree::SubFolders(m_medium), (QStringList{"A", "DCIM"}));
    EXPECT_TRUE(TExplorerFolderTree::SubFolders(m_medium + QStringLiteral("/A")).isEmpty());
    // The Delete key never reaches the medium.
    QTest::keyClick(page.lstDirectories, Qt::Key_Delete);
    EXPECT_TRUE(QFileInfo::exists(m_medium + QStringLiteral("/A/readme.txt")));
}

} // namespace

namespace {

// At each of the four screens, opened twice: the option box of a print with two
// options shows both entries whole and preset, and adding takes them.
TEST_F(OrderScreen, OptionsShowWholeAndPresetAtEveryScreen)
{
    FillCard(1);
    for (auto [w, h] : {std::pair{1920, 1080}, {1366, 768}, {1280, 1024}, {1024, 768}}) {
        SCOPED_TRACE(testing::Message() << w << "x" << h);
        TFrmMain &main = startAt(w, h);
        for (int visit = 0; visit < 2; ++visit) {
            TFraAuftragCustomKiosk &page = Open(main, QStringLiteral("M"));
            ASSERT_TRUE(page.FraArtikelBrowser1->SelectArtikel(QStringLiteral("110")));
            QTest::qWait(50); // what the boxes would do to themselves a moment later
            TFraArtikelAuspraegungAuswahl *options = page.FraArtikelAuspraegung1;
            ASSERT_TRUE(options->isVisible());
            EXPECT_TRUE(page.rect().contains(options->geometry()));
            ASSERT_EQ(options->RowCount(), 2);
            EXPECT_EQ(options->EntriesPerLine(), 2) << "both options on the line the page gives";
            for (int row = 0; row < 2; ++row) {
                const QComboBox *box = options->ValueBox(row);
                const QLabel *title = options->TitleLabel(row);
                EXPECT_TRUE(box->isVisible());
                EXPECT_TRUE(options->rect().contains(QRect(box->mapTo(options, QPoint(0, 0)), box->size())));
                EXPECT_TRUE(options->rect().contains(QRect(title->mapTo(options, QPoint(0, 0)), title->size())));
                EXPECT_GE(box->width(), box->sizeHint().width());
                EXPECT_GE(title->width(), title->fontMetrics().horizontalAdvance(title->text()));
                EXPECT_GE(box->height(), KioskLook::ForScreen(w, h).minTouch);
            }
            EXPECT_EQ(options->RowValue(0), QStringLiteral("Automatische Korrektur"));
            EXPECT_EQ(options->RowValue(1), QStringLiteral("Ohne Rand"));
            page.HideTask();
        }
        TFraAuftragCustomKiosk &page = Open(main, QStringLiteral("M"));
        ASSERT_TRUE(page.FraArtikelBrowser1->SelectArtikel(QStringLiteral("110")));
        TSkinDriver driver(&page);
        m_messages.clear();
        ASSERT_TRUE(driver.Press(QStringLiteral("btnAddAll")));
        ASSERT_TRUE(driver.Press(QStringLiteral("btnAdd")));
        EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join(u'|').toStdString();
        const std::vector<TAuftragPositionBild *> lines = main.Auftrag()->GetBildPositionen();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0]->AuspraegungCodes, QStringLiteral("auto ohne"));
        stopStation();
    }
}

} // namespace


namespace {

// The folders and files a finger works with: at every screen at least two full
// rows of thumbnails, folder rows and their arrows a finger hits, the
// selection over the whole row, the list view's names and dates whole, and all
// three lists scrolled by dragging.
TEST_F(OrderScreen, FoldersAndFilesAreTouchSizedAtEveryScreen)
{
    FillCard(12);
    for (auto [w, h] : {std::pair{1920, 1080}, {1366, 768}, {1280, 1024}, {1024, 768}}) {
        SCOPED_TRACE(testing::Message() << w << "x" << h);
        TFrmMain &main = startAt(w, h);
        TFraAuftragCustomKiosk &page = Open(main);
        const KioskLook::TScreenLook &look = KioskLook::ForScreen(w, h);

        QListView *thumbs = page.lstFiles->ThumbnailView();
        ASSERT_GT(thumbs->gridSize().height(), 0);
        EXPECT_GE(thumbs->viewport()->height() / thumbs->gridSize().height(), 2);

        TExplorerFolderTree *tree = page.lstDirectories;
        QTreeWidgetItem *dcim = tree->FindItem(m_medium + QStringLiteral("/DCIM"));
        QTreeWidgetItem *demo = tree->FindItem(Folder());
        ASSERT_TRUE(dcim && demo);
        // Folder names two levels down show whole.
        EXPECT_GE(tree->visualItemRect(demo).width() - 16, tree->fontMetrics().horizontalAdvance(demo->text(0)));
        const QRect arrow = tree->ArrowRect(dcim);
        EXPECT_GE(arrow.width(), 40);
        EXPECT_GE(arrow.height(), look.minTouch);
        EXPECT_GE(tree->visualItemRect(demo).height(), look.minTouch);
        // A tap on the arrow closes the folder, another opens it again.
        TSkinGuiPaintbox::ResetLastPressTick();
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, arrow.center());
        EXPECT_FALSE(dcim->isExpanded());
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->ArrowRect(dcim).center());
        EXPECT_TRUE(dcim->isExpanded());
        // The selected folder's row shows the selection from its arrow to the right edge.
        demo = tree->FindItem(Folder());
        ASSERT_TRUE(demo->isSelected());
        const QImage drawn = tree->viewport()->grab().toImage();
        const QRect row = tree->visualItemRect(demo);
        const QColor selection = KioskLook::Colour(KioskLook::TColourRole::Action);
        for (int x : {2, tree->ArrowRect(demo).left() + 2, row.right() - 4})
            EXPECT_EQ(QColor(drawn.pixel(x, row.top() + 3)), selection) << "at x " << x;

        page.SetView(3);
        settle();
        QTreeView *details = page.lstFiles->DetailsView();
        QHeaderView *header = details->header();
        for (int r = 0; r < page.lstFiles->Model()->rowCount(); ++r)
            for (int c = 0; c < 3; ++c) {
                const QString text = page.lstFiles->Model()->index(r, c).data().toString();
                EXPECT_GE(header->sectionSize(c), details->fontMetrics().horizontalAdvance(text)) << text.toStdString();
            }
        EXPECT_GE(details->visualRect(page.lstFiles->Model()->index(0, 0)).height(), look.minTouch);
        page.SetView(1);

        for (QAbstractScrollArea *area : std::initializer_list<QAbstractScrollArea *>{tree, thumbs, details})
            EXPECT_TRUE(HasTouchScrolling(area)) << area->objectName().toStdString();
        stopStation();
    }
}

// While a line is edited its panel shows whole at every screen: on the screens
// of 768 lines it stands where the next line's fields are, which step aside
// until the edit ends; the file list keeps its size either way.
TEST_F(OrderScreen, EditingALineShowsItsPanelClearOfEverythingElse)
{
    FillCard(2);
    struct TShownControl
    {
        QString name;
        QRect rect;
    };
    const auto shownOn = [](TFraAuftragCustomKiosk &page) {
        std::vector<TShownControl> all;
        for (TSkinGuiControl *c : page.PaintBox()->ControlList())
            if (c && c->IsVisible() && !c->GetBoundsRect().isEmpty())
                all.push_back({c->Name, c->GetBoundsRect()});
        for (QWidget *w : page.findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            if (w->isVisible() && w != page.PaintBox() && !w->isWindow())
                all.push_back({w->objectName(), w->geometry()});
        return all;
    };
    const auto ofPanel = [](const QString &name) { return name.contains(QLatin1String("PositionAktuell")); };
    const auto namesOutsidePanel = [&](const std::vector<TShownControl> &shown) {
        QStringList names;
        for (const TShownControl &c : shown)
            if (!ofPanel(c.name))
                names.append(c.name);
        names.sort();
        return names;
    };
    for (auto [w, h] : {std::pair{1920, 1080}, {1366, 768}, {1280, 1024}, {1024, 768}}) {
        SCOPED_TRACE(testing::Message() << w << "x" << h);
        TFrmMain &main = startAt(w, h);
        TFraAuftragCustomKiosk &page = Open(main, QStringLiteral("M"));
        ASSERT_TRUE(page.FraArtikelBrowser1->SelectArtikel(QStringLiteral("110")));
        settle();
        TSkinDriver driver(&page);
        ASSERT_TRUE(driver.Press(QStringLiteral("btnAddAll")));
        ASSERT_TRUE(driver.Press(QStringLiteral("btnAdd")));
        ASSERT_EQ(page.sbPreview->ItemCount(), 2) << m_messages.join(u'|').toStdString();
        TapStripTile(page.sbPreview, 0);
        settle();
        const QRect list = page.lstFiles->geometry();
        const QStringList before = namesOutsidePanel(shownOn(page));

        ASSERT_TRUE(driver.Press(QStringLiteral("btnPositionAktuellEdit")));
        settle();
        const std::vector<TShownControl> editing = shownOn(page);
        int panel = 0;
        for (const TShownControl &p : editing) {
            if (!ofPanel(p.name))
                continue;
            ++panel;
            EXPECT_TRUE(page.rect().contains(p.rect)) << p.name.toStdString();
            for (const TShownControl &o : editing)
                if (!ofPanel(o.name) && o.rect.intersects(p.rect) && !o.rect.contains(p.rect)) {
                    ADD_FAILURE() << p.name.toStdString() << " overlaps " << o.name.toStdString();
                }
        }
        EXPECT_GE(panel, 4) << "caption, quantity, article and save";
        EXPECT_TRUE(page.FraPositionAktuellArtikelAuspraegung->isVisible());
        EXPECT_EQ(page.lstFiles->geometry(), list);

        page.edtPositionAktuellAnzahl->setText(QStringLiteral("3"));
        ASSERT_TRUE(driver.Press(QStringLiteral("btnPositionAktuellSave")));
        settle();
        EXPECT_EQ(main.Auftrag()->GetBildPositionen().front()->Anzahl, 3) << m_messages.join(u'|').toStdString();
        // Everything that stepped aside is back.
        EXPECT_EQ(namesOutsidePanel(shownOn(page)).join(u' ').toStdString(), before.join(u' ').toStdString());
        EXPECT_TRUE(page.edtAnzahl->isVisible());
        EXPECT_TRUE(page.FraArtikelAuspraegung1->isVisible());
        stopStation();
    }
}

// Adding pictures costs the same per picture however large the order already
// is: the order is priced once per batch of added files, and no added file
// walks the strip's tiles. 2,000 pictures in batches of growing size.
TEST_F(OrderScreen, AddingToALargeOrderPricesOncePerBatchAndWalksNoTiles)
{
    // One small picture, big enough for the print, linked under 2,000 names.
    QImage image(1800, 1200, QImage::Format_RGB32);
    image.fill(QColor(90, 90, 90));
    const QString folder = m_dir->file(QStringLiteral("medium/DCIM/100DEMO"));
    QDir(m_medium).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString first = folder + QStringLiteral("/IMG_0001.JPG");
    ASSERT_TRUE(image.save(first, "JPEG", 30));
    QStringList paths{first};
    for (int i = 2; i <= 2000; ++i) {
        paths << folder + QStringLiteral("/IMG_%1.JPG").arg(i, 4, 10, QChar(u'0'));
        ASSERT_EQ(::link(QFile::encodeName(first).constData(), QFile::encodeName(paths.last()).constData()), 0);
    }
    TFrmMain &main = start();
    TFraAuftragCustomKiosk &page = Open(main);
    ASSERT_TRUE(page.FraArtikelBrowser1->SelectArtikel(QStringLiteral("209")));
    TFraAuftragWarenkorbController &strip = *page.StripController();

    struct Batch
    {
        int files;
    };
    const Batch batches[] = {{1}, {9}, {90}, {400}, {1}, {1499}};
    int added = 0;
    for (const Batch &b : batches) {
        SCOPED_TRACE(added);
        const std::uint64_t pricedBefore = strip.Repricings();
        const std::uint64_t walksBefore = strip.TileNumberWalks();
        page.AddFiles(paths.mid(added, b.files));
        added += b.files;
        ASSERT_EQ(main.Auftrag()->GetBildCount(), added) << m_messages.join(u'|').toStdString();
        EXPECT_EQ(strip.Repricings() - pricedBefore, 1u);
        // At most one walk per batch, whatever the order holds.
        EXPECT_LE(strip.TileNumberWalks() - walksBefore, 1u);
    }
    ASSERT_EQ(page.sbPreview->ItemCount(), 2000);
    EXPECT_EQ(StripTile(page.sbPreview, 1999)->objectName(), QStringLiteral("frmPreview2000"));
    // Every line was copied with its own number.
    const std::vector<TAuftragPositionBild *> lines = main.Auftrag()->GetBildPositionen();
    EXPECT_TRUE(lines.back()->Filename.startsWith(QStringLiteral("2000-"))) << lines.back()->Filename.toStdString();
    for (const TAuftragPositionBild *line : lines)
        ASSERT_NE(line->CopyState, TAuftragPositionBild::CopyOnMedium);
    // The strip holds its 2,000 tiles as data: not one widget for them.
    settle();
    EXPECT_TRUE(page.sbPreview->Content()->findChildren<QWidget *>().isEmpty());
    // Taps choose among them as on a short strip: one alone, others added with
    // Ctrl, far down the strip too; the strip's buttons follow, and the chosen
    // lines go with their tiles.
    TapStripTile(page.sbPreview, 1500);
    TapStripTile(page.sbPreview, 3);
    TapStripTile(page.sbPreview, 1999, Qt::ControlModifier);
    TapStripTile(page.sbPreview, 10, Qt::ControlModifier);
    TapStripTile(page.sbPreview, 10, Qt::ControlModifier);
    EXPECT_EQ(SelectedStripTileIndexes(page.sbPreview), QStringLiteral("3,1999"));
    TSkinDriver driver(&page);
    EXPECT_FALSE(driver.ButtonState(QStringLiteral("btnDelete")).startsWith(QStringLiteral("disabled")));
    const TAuftragPositionBild *third = StripTile(page.sbPreview, 3)->Line();
    ASSERT_TRUE(driver.Press(QStringLiteral("btnDelete")));
    ASSERT_EQ(page.sbPreview->ItemCount(), 1998);
    EXPECT_EQ(main.Auftrag()->GetBildCount(), 1998);
    EXPECT_EQ(main.Auftrag()->IndexOfPosition(third), -1);
    EXPECT_EQ(page.sbPreview->SelectedItemCount(), 0);
}

// Many pictures added at once (their files read side by side) become lines in
// the order they were chosen, each with its own file's checksum, copied with
// numbers in that order. A file that cannot be read stops the batch at its own
// place with its own error, as if the files were read one after another.
TEST_F(OrderScreen, ManyPicturesBecomeLinesInTheirOrderAndAnUnreadableOneStopsAtItsPlace)
{
    QDir(m_medium).removeRecursively();
    QStringList paths;
    for (int i = 0; i < 36; ++i) {
        // Each picture of its own colour, so each tile's thumbnail tells which file it shows.
        QImage image(2400, 1600, QImage::Format_RGB32);
        image.fill(QColor(i * 7, 255 - i * 7, (i * 40) % 256));
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPEG", 60);
        paths << m_dir->write(QStringLiteral("medium/DCIM/100DEMO/P%1.JPG").arg(35 - i, 2, 10, QChar(u'0')),
                              jpeg + QByteArray(1000 + i * 3001, char('a' + i % 26)));
    }
    TFrmMain &main = start();
    TFraAuftragCustomKiosk &page = Open(main);
    ASSERT_TRUE(page.FraArtikelBrowser1->SelectArtikel(QStringLiteral("210")));
    page.AddFiles(paths.mid(0, 24));
    EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join(u'|').toStdString();
    std::vector<TAuftragPositionBild *> lines = main.Auftrag()->GetBildPositionen();
    ASSERT_EQ(lines.size(), 24u);
    for (int i = 0; i < 24; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(lines[size_t(i)]->FilenameOriginal, paths[i]);
        EXPECT_EQ(lines[size_t(i)]->Checksum, TCheckedFileCopy::Digest(paths[i]).Md5);
        EXPECT_EQ(lines[size_t(i)]->CopyState, TAuftragPositionBild::CopyCopied);
        EXPECT_EQ(lines[size_t(i)]->Filename, QString::number(i + 1) + u'-' + QFileInfo(paths[i]).fileName());
        EXPECT_EQ(QProcess::execute(QStringLiteral("cmp"), {QStringLiteral("-s"), lines[size_t(i)]->GetFileName(), paths[i]}), 0);
        // The thumbnail made beside the file's read is its own file's.
        ASSERT_NE(StripTile(page.sbPreview, i), nullptr);
        EXPECT_EQ(StripTile(page.sbPreview, i)->Line(), lines[size_t(i)]);
        EXPECT_TRUE(StripTile(page.sbPreview, i)->Thumbnail() == TFraAuftragWarenkorbController::TileThumbnail(paths[i]));
    }
    EXPECT_FALSE(StripTile(page.sbPreview, 0)->Thumbnail() == StripTile(page.sbPreview, 1)->Thumbnail());

    // The seventh of the next twelve opens but its read fails, as on a damaged
    // card (a link to a file whose first byte cannot be read): the six before it
    // become lines.
    const QString gone = paths[30];
    ASSERT_TRUE(QFile::remove(gone));
    ASSERT_TRUE(QFile::link(QStringLiteral("/proc/self/mem"), gone));
    QString error;
    try {
        page.AddFiles(paths.mid(24));
        ADD_FAILURE() << "a file that cannot be read was added";
    } catch (const EInOutError &e) {
        error = ExceptionMessage(e);
    }
    EXPECT_TRUE(error.contains(gone)) << error.toStdString();
    lines = main.Auftrag()->GetBildPositionen();
    ASSERT_EQ(lines.size(), 30u);
    for (int i = 24; i < 30; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(lines[size_t(i)]->FilenameOriginal, paths[i]);
        EXPECT_EQ(lines[size_t(i)]->Checksum, TCheckedFileCopy::Digest(paths[i]).Md5);
    }
}

} // namespace

}  // namespace tst_auftragcustom
