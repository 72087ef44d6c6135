// Index prints: layout choice, the dialog driven through its widgets, the sheet
// geometry, and whole runs from a stand-in order screen.

#include "imagingfixture.h"

#include "business/catalogue/uartikel.h"
#include "business/imaging/uformateignung.h"
#include "business/order/uauftrag.h"
#include "business/order/uauftragpositionbild.h"
#include "business/settings/ukioskapplicationsettings.h"
#include "gui/imaging/uauftragcustomindexcontroller.h"
#include "gui/imaging/uauftragindexprinter.h"
#include "gui/imaging/ufrmauftragcustomindexprintdlg.h"
#include "gui/umessagedlg.h"
#include "support/picturefixtures.h"
#include "system/uexception.h"

#include <QCheckBox>
#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QRadioButton>
#include <gtest/gtest.h>

namespace tst_indexprint {

using namespace pelvaro;
using namespace pelvaro::test;

// Fewer sheets count before fewer empty places. The layout numbers 0 to 3 are 2 x 2, 3 x 2, 5 x 4
// and 7 x 5 cells. 36 images would fill six sheets of 3 x 2 without a gap, yet 5 x 4 is best
// because it needs two.
TEST(IndexPrint, LayoutSuitability)
{
    struct Case
    {
        int images;
        std::uint8_t best;
        int sheets, empty;
    } const cases[] = {{21, 3, 1, 14}, {5, 1, 1, 1}, {1, 0, 1, 3}, {36, 2, 2, 4}};
    // 21 images fit one 7 x 5 sheet with 35 - 21 = 14 places left, while 5 x 4 would already need
    // a second sheet.
    for (const auto &c : cases) {
        EXPECT_EQ(TFormatEignung::Best(c.images), c.best) << c.images;
        const TFormatEignung e(c.best, c.images);
        EXPECT_EQ(e.Sheets(), c.sheets) << c.images;
        EXPECT_EQ(e.EmptyPlaces(), c.empty) << c.images;
    }
    // 36 images at 7 x 5: as many sheets, but 34 empty places.
    const TFormatEignung big(3, 36);
    EXPECT_EQ(big.Sheets(), 2);
    EXPECT_EQ(big.EmptyPlaces(), 34);
    // The smaller object is the better layout: with two sheets on both sides, 4 empty places beat
    // 34.
    EXPECT_TRUE(TFormatEignung(2, 36) < big);
}

TEST(IndexPrint, SheetGeometry)
{
    // The cell is square and takes the tighter direction. Across, 1772 / 7 gives 253.1; down, 1091
    // / 5 gives 218.2, so 90 of the 1181 pixels of height are not there for cells.
    const auto cells = TAuftragIndexPrinter::LayoutCells(3, QSize(1772, 1181));
    EXPECT_EQ(cells.Columns, 7);
    EXPECT_EQ(cells.Rows, 5);
    EXPECT_EQ(cells.Cell, 218); // min(218.2, 253.1), cut
    EXPECT_EQ(cells.PictureHeight, 206);
    EXPECT_EQ(cells.Left, 123); // (1772 - 1526) / 2

    struct Case
    {
        int width, height;
        bool cd;
        QSize sheet;
    } const cases[] = {
        {10, 15, false, {1772, 1181}}, // a portrait article gives a landscape sheet
        {13, 18, true, {1417, 1417}},  // CD cover: 12 x 12 cm
        {10, 15, true, {1417, 1181}},  // 10 x 12, exchanged: 12 x 10 cm
    };
    // Centimetres become pixels at 300 to the inch, rounded: 15 / 2.54 * 300 = 1771.7 gives 1772.
    // The CD flag limits both sides to 12 cm, so 10 x 15 keeps its 10 and is cut to 12 the other
    // way.
    for (const auto &c : cases) {
        TArtikel a;
        a.Width = c.width;
        a.Height = c.height;
        EXPECT_EQ(TAuftragIndexPrinter::SheetSize(a, c.cd), c.sheet) << c.width << "x" << c.height << " " << c.cd;
    }
}

// A cell draws its picture centred on white, shrunk when it is larger than the
// cell and never enlarged when it is smaller.
TEST(IndexPrint, CellPicturesAreCentredAndNeverEnlarged)
{
    ScratchDir dir;
    struct Case { int w, h; QRect drawn; };
    // Halves are cut: (157 - 90) / 2 = 33.5 puts the small picture at 33. The wide one is halved
    // to 208 x 78.5, drawn 78 high and placed at (157 - 78) / 2, cut to 39.
    const Case cases[] = {
        {120, 90, QRect(44, 33, 120, 90)},  // small: as it is, in the middle of 208 x 157
        {416, 157, QRect(0, 39, 208, 78)},  // wide: the cell's width
        {208, 157, QRect(0, 0, 208, 157)},  // exactly the cell
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        QImage picture(c.w, c.h, QImage::Format_RGB32);
        picture.fill(Qt::black);
        const QString file = dir.file(QStringLiteral("p%1x%2.png").arg(c.w).arg(c.h));
        ASSERT_TRUE(picture.save(file, "PNG"));
        QImage cell(208, 157, QImage::Format_RGB32);
        // Red has a grey value of 87, above the limit of 64 below, so background that was not
        // painted over is not mistaken for picture. The corner check at the end is what notices
        // it.
        cell.fill(Qt::red);
        TAuftragIndexPrinter::DrawThumbnail(file, cell);
        QRect dark;
        for (int y = 0; y < cell.height(); ++y)
            for (int x = 0; x < cell.width(); ++x)
                if (qGray(cell.pixel(x, y)) < 64)
                    dark |= QRect(x, y, 1, 1);
        EXPECT_EQ(dark, c.drawn);
        // The corner has to be white exactly when the picture does not start there, which also
        // covers the picture that fills the whole cell and leaves no border.
        EXPECT_EQ(cell.pixel(0, 0) == QColor(Qt::white).rgb(), c.drawn.topLeft() != QPoint(0, 0));
    }
}

// A TIFF's cell is read reduced while it is read, and placed as the picture
// read whole would be: the cell's width, centred.
TEST(IndexPrint, ATiffCellIsReadReducedAndPlacedByItsOwnSize)
{
    ScratchDir dir;
    // 832 x 314 is four times the cell's width, so it shrinks to 208 x 78.5 and must land where
    // the 416 x 157 picture of the test above does.
    const QString file = dir.write(QStringLiteral("scan.tif"), pelvaro::test::StripTiff(832, 314, true));
    QImage cell(208, 157, QImage::Format_RGB32);
    // Here whatever is not white counts as drawn, so a green pixel left standing would widen the
    // measured rectangle and fail the test.
    cell.fill(Qt::green);
    TAuftragIndexPrinter::DrawThumbnail(file, cell);
    QRect drawn;
    for (int y = 0; y < cell.height(); ++y)
        for (int x = 0; x < cell.width(); ++x)
            if (cell.pixel(x, y) != QColor(Qt::white).rgb())
                drawn |= QRect(x, y, 1, 1);
    EXPECT_EQ(drawn, QRect(0, 39, 208, 78));
    // Row 78 is the middle of the drawn band (39 + 78 / 2), and columns 20 and 188 lie well inside
    // the two halves, away from the colour change at 104.
    EXPECT_GT(qRed(cell.pixel(20, 78)), 150);  // the left half red
    EXPECT_GT(qBlue(cell.pixel(188, 78)), 150); // the right half blue
}

TEST(IndexPrint, DialogPreselectsAndFollowsItsWidgets)
{
    auto names = [](int n) {
        QStringList l;
        for (int i = 0; i < n; ++i)
            l << QStringLiteral("/f/%1.jpg").arg(i);
        return l;
    };
    TFrmAuftragCustomIndexPrintDlg dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Indexprint wählen"));
    EXPECT_TRUE(dialog.rbFormat75->isChecked());
    EXPECT_EQ(dialog.chkCDCover->toolTip(), QStringLiteral("IndexPrint auf das Format 12 x 12 anpassen"));
    // Four different sizes let the count on the label tell which list is in use, and they lead to
    // four different layouts: 21 to 7 x 5, 5 to 3 x 2, 36 to 5 x 4 and 1 to 2 x 2.
    dialog.FolderAll = names(21);
    dialog.FolderMarked = names(5);
    dialog.CartAll = names(36);
    dialog.CartMarked = names(1);
    dialog.InitialSource = TFrmAuftragCustomIndexPrintDlg::Folder;
    dialog.Init();
    // More than one marked file: "nur markierte" is ticked, and 5 images take 3 x 2.
    EXPECT_TRUE(dialog.rbVerzeichnis->isChecked());
    EXPECT_TRUE(dialog.chkMarkierungOnly->isEnabled());
    EXPECT_TRUE(dialog.chkMarkierungOnly->isChecked());
    EXPECT_TRUE(dialog.rbFormat32->isChecked());
    EXPECT_EQ(dialog.lblBildAnzahl->text(), QStringLiteral("5"));

    // click() acts like a user's tap and emits the button's signals, so the dialog has to
    // recompute count and layout by itself.
    dialog.chkMarkierungOnly->click(); // all 21: 7 x 5
    EXPECT_TRUE(dialog.rbFormat75->isChecked());
    EXPECT_EQ(dialog.lblBildAnzahl->text(), QStringLiteral("21"));
    EXPECT_EQ(dialog.GetFiles().size(), 21);

    dialog.rbAuftrag->click(); // one marked tile: enabled, not ticked; 36 images take 5 x 4
    EXPECT_TRUE(dialog.IsCartSource());
    EXPECT_TRUE(dialog.chkMarkierungOnly->isEnabled());
    EXPECT_FALSE(dialog.chkMarkierungOnly->isChecked());
    EXPECT_TRUE(dialog.rbFormat54->isChecked());
    EXPECT_EQ(dialog.lblBildAnzahl->text(), QStringLiteral("36"));
    EXPECT_EQ(dialog.GetLayout(), 2);

    dialog.chkMarkierungOnly->click(); // the one marked tile: 2 x 2
    EXPECT_TRUE(dialog.rbFormat22->isChecked());
    EXPECT_EQ(dialog.GetFiles(), names(1));

    dialog.CartMarked.clear();
    // The button is already checked, so this click changes no state and emits no toggled signal.
    // The dialog must react to the click itself to notice that no tile is marked any more, and
    // then clear the tick as well as disable the box.
    dialog.rbAuftrag->click();
    EXPECT_FALSE(dialog.chkMarkierungOnly->isEnabled());
    EXPECT_FALSE(dialog.chkMarkierungOnly->isChecked());

    // Without files the layout stays as it was.
    TFrmAuftragCustomIndexPrintDlg empty;
    empty.Init();
    EXPECT_TRUE(empty.rbFormat75->isChecked());
    EXPECT_EQ(empty.lblBildAnzahl->text(), QStringLiteral("0"));
}

// The order screen as the index print sees it.
class FakeOrderScreen : public IIndexPrintScreen
{
public:
    // Keeps a reference, so the order has to outlive the screen.
    explicit FakeOrderScreen(TAuftrag &order) : m_order(order) {}

    QString CurrentFolder() const override { return folder; }
    QList<TFolderEntry> FolderEntries() const override { return entries; }
    bool FileListHasFocus() const override { return listFocus; }
    // Built anew from the order on each call, so lines added meanwhile are included. Selection
    // goes by file name alone: two lines with the same name in different folders would both count
    // as selected.
    QList<TStripLine> StripLines() const override
    {
        QList<TStripLine> lines;
        for (auto *line : m_order.GetBildPositionen())
            lines.append({line, selected.contains(line->Filename)});
        return lines;
    }
    bool StripHasFocus() const override { return stripFocus; }
    const TArtikel &SelectedArticle() const override { return article; }
    // Puts a picture line with the current article into the order, which takes ownership, and
    // notes the path in "added". The line is not marked as a system line here; the run under test
    // has to do that.
    void AddFile(const QString &dir, const QString &name) override
    {
        auto line = std::make_unique<TAuftragPositionBild>();
        line->SetArtikel(article);
        line->Directory = dir;
        line->Filename = name;
        m_order.AddPosition(std::move(line));
        added << dir + u'/' + name;
    }
    QWidget *Window() const override { return nullptr; }

    QString folder;
    QList<TFolderEntry> entries;
    bool listFocus = false;
    bool stripFocus = false;
    QStringList selected;
    TArtikel article;
    QStringList added;

private:
    TAuftrag &m_order;
};

// Runs the controller without a visible dialog: the runner accepts at once, so the choice is
// whatever the dialog had preselected. A test replaces the runner when it wants to look at the
// dialog or cancel it.
class IndexPrintRun : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_station.putDemo();
        auto &root = TApplicationSettings::CreateInstance<TKioskApplicationSettings>();
        m_temp = root.GetTempDirectory();
        QDir().mkpath(m_temp);
        TAuftragCustomIndexController::DialogRunner = [](TFrmAuftragCustomIndexPrintDlg &) {
            return int(QDialog::Accepted);
        };
    }
    void TearDown() override
    {
        // Runner and message handler outlive the fixture object, and a test's handler may refer to
        // its local variables, so both are removed before the next test.
        TAuftragCustomIndexController::DialogRunner = nullptr;
        SetMessageDlgHandler(nullptr);
    }

    static TArtikel Article(int width, int height) { return TestArticle(width, height); }

    QStringList TempEntries() const { return QDir(m_temp).entryList(QDir::Files, QDir::Name); }

    TestStation m_station;
    QString m_temp;
};

// Hues 10 degrees apart give 36 pictures the distinct hues 0 to 350. The changing brightness puts
// neighbours at least 95 apart in one channel, far beyond what Near forgives.
QColor ColourOf(int i)
{
    return QColor::fromHsv((i * 10) % 360, 255, i % 2 ? 255 : 160);
}

// The sheets are JPEG files, whose compression shifts colours slightly, so each channel may be off
// by up to 12.
bool Near(QColor a, QColor b)
{
    return std::abs(a.red() - b.red()) <= 12 && std::abs(a.green() - b.green()) <= 12
        && std::abs(a.blue() - b.blue()) <= 12;
}

TEST_F(IndexPrintRun, ThirtySixPicturesOnTwoSheetsAddedAsSystemLines)
{
    ScratchDir pictures;
    TAuftrag order;
    FakeOrderScreen screen(order);
    screen.article = Article(10, 15);
    for (int i = 0; i < 36; ++i) {
        QImage img(60, 40, QImage::Format_RGB32);
        img.fill(ColourOf(i));
        const QString name = QStringLiteral("bild%1.png").arg(i, 2, 10, QLatin1Char('0'));
        ASSERT_TRUE(img.save(pictures.file(name)));
        screen.AddFile(pictures.path(), name);
    }
    // Filling the order went through AddFile too; clearing the list leaves room for just the
    // sheets that the run adds.
    screen.added.clear();
    // With the focus on the strip and no folder entries, the pictures come from the order's 36
    // lines.
    screen.stripFocus = true;
    // A sheet of an earlier run is never overwritten.
    ASSERT_TRUE(QFile::copy(pictures.file(QStringLiteral("bild00.png")), m_temp + QStringLiteral("Index1.jpg")));
    TAuftragFilenameNummernkreis counter;
    // Static, so that the lambda can write to it without a capture.
    static int chosenLayout = -1;
    TAuftragCustomIndexController::DialogRunner = [](TFrmAuftragCustomIndexPrintDlg &d) {
        chosenLayout = d.GetLayout();
        return int(QDialog::Accepted);
    };

    TAuftragCustomIndexController().Run(screen, order, counter);

    EXPECT_EQ(chosenLayout, 2); // 36 pictures: 5 x 4
    // These are the names at the moment of adding. The import step then puts the counter's number
    // in front, so the lines end up as 1-Index2.jpg and 2-Index3.jpg.
    EXPECT_EQ(screen.added, (QStringList{m_temp + QStringLiteral("Index2.jpg"), m_temp + QStringLiteral("Index3.jpg")}));
    ASSERT_EQ(order.PositionCount(), 38);
    const auto cells = TAuftragIndexPrinter::LayoutCells(2, QSize(1772, 1181));
    for (int sheet = 0; sheet < 2; ++sheet) {
        // The 36 pictures hold positions 0 to 35, so the sheets follow at 36 and 37. The unchecked
        // cast relies on AddFile creating nothing but picture lines.
        auto *line = static_cast<TAuftragPositionBild *>(order.GetPosition(36 + sheet));
        EXPECT_TRUE(line->SystemPosition);
        EXPECT_EQ(line->CopyState, TAuftragPositionBild::CopyCreated);
        EXPECT_EQ(line->Filename, QStringLiteral("%1-Index%2.jpg").arg(sheet + 1).arg(sheet + 2));
        const QImage printed(line->GetFileName());
        ASSERT_FALSE(printed.isNull()) << line->GetFileName().toStdString();
        EXPECT_EQ(printed.size(), QSize(1772, 1181));
        // The second sheet stops after 16 places, as 20 + 16 = 36.
        for (int k = 0; k < 20 && sheet * 20 + k < 36; ++k) {
            // Samples the centre of the picture area: column and row from k, a band of 80 above
            // the cells and a margin of 5 on both sides. Place 7 is column 2, row 1. The centre
            // matters because a 60 x 40 picture is not enlarged and covers just the middle.
            const int x = (k % 5) * cells.Cell + cells.Left + 5 + (cells.Cell - 10) / 2;
            const int y = (k / 5) * cells.Cell + 80 + 5 + (cells.PictureHeight - 10) / 2;
            EXPECT_TRUE(Near(printed.pixelColor(x, y), ColourOf(sheet * 20 + k)))
                << "sheet " << sheet << " place " << k << " " << printed.pixelColor(x, y).name().toStdString();
        }
        // The header stands in the top band; the cells below it start white.
        EXPECT_EQ(printed.pixelColor(cells.Left + 2, 82).lightness() > 240, true);
    }
    // The sheets were renamed, not copied: Index2.jpg and Index3.jpg are gone, and the file from
    // before is still there.
    EXPECT_EQ(TempEntries(), (QStringList{QStringLiteral("1-Index2.jpg"), QStringLiteral("2-Index3.jpg"),
                                          QStringLiteral("Index1.jpg")}));
}

TEST_F(IndexPrintRun, RefusedArticlesAndEmptySourcesWriteNothing)
{
    ScratchDir pictures;
    QImage img(60, 40, QImage::Format_RGB32);
    img.fill(Qt::red);
    ASSERT_TRUE(img.save(pictures.file(QStringLiteral("a.png"))));
    TAuftrag order;
    FakeOrderScreen screen(order);
    screen.folder = pictures.path();
    screen.entries = {{QStringLiteral("a.png"), false}};
    TAuftragFilenameNummernkreis counter;
    QStringList shown;
    SetMessageDlgHandler([&shown](const QString &text, TMsgDlgType, TMsgDlgButtons) {
        shown << text;
        return int(mrOk);
    });
    // No print size, and a format too small for 7 x 5 cells.
    for (const TArtikel &a : {Article(0, 0), Article(1, 1)}) {
        screen.article = a;
        shown.clear();
        // A refusal shows one message and then aborts, before a sheet is written or a line added.
        EXPECT_THROW(TAuftragCustomIndexController().Run(screen, order, counter), EAbort);
        ASSERT_EQ(shown.size(), 1);
        EXPECT_TRUE(shown[0].contains(QStringLiteral("Bild 10x15"))) << shown[0].toStdString();
        EXPECT_TRUE(TempEntries().isEmpty());
        EXPECT_EQ(order.PositionCount(), 0);
    }
    // No pictures in the chosen source.
    screen.article = Article(10, 15);
    screen.entries.clear();
    shown.clear();
    // An empty source is no abort: the run shows its message and returns normally.
    TAuftragCustomIndexController().Run(screen, order, counter);
    EXPECT_EQ(shown, QStringList{QStringLiteral("Es wurden keine Positionen für den IndexPrint gefunden.")});
    EXPECT_TRUE(TempEntries().isEmpty());
    // Cancelling the dialog aborts silently.
    TAuftragCustomIndexController::DialogRunner = [](TFrmAuftragCustomIndexPrintDlg &) {
        return int(QDialog::Rejected);
    };
    // The picture is put back so that the cancelled dialog, not an empty source, ends the run.
    screen.entries = {{QStringLiteral("a.png"), false}};
    EXPECT_THROW(TAuftragCustomIndexController().Run(screen, order, counter), EAbort);
    EXPECT_TRUE(TempEntries().isEmpty());
}

TEST_F(IndexPrintRun, RenamingNeverReplacesAFile)
{
    ScratchDir pictures;
    QImage img(60, 40, QImage::Format_RGB32);
    img.fill(Qt::blue);
    ASSERT_TRUE(img.save(pictures.file(QStringLiteral("a.png"))));
    TAuftrag order;
    FakeOrderScreen screen(order);
    screen.article = Article(10, 15);
    screen.folder = pictures.path();
    screen.entries = {{QStringLiteral("a.png"), true}};
    // A fresh counter gives the first sheet, Index1.jpg, the number 1, so this is the very name
    // the rename will want.
    const QString taken = m_temp + QStringLiteral("1-Index1.jpg");
    QFile f(taken);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("an earlier sheet");
    f.close();
    TAuftragFilenameNummernkreis counter;
    try {
        TAuftragCustomIndexController().Run(screen, order, counter);
        // FAIL returns from the test and throws nothing, so the handler below cannot swallow it.
        FAIL() << "no error";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Error renaming File ") + m_temp + QStringLiteral("Index1.jpg"));
    }
    QFile again(taken);
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_EQ(again.readAll(), "an earlier sheet");
}

}  // namespace tst_indexprint
