// A surface refusal on the overview followed by taps alone, at the station's
// smallest and largest screen: glossy prints and matt-only posters in one
// order of the lab prints, one side added first. "Weiter" on the overview
// refuses the order and names the lines that stand in the way; the customer
// goes back to the cart, taps each tile of one side named and "Löschen", and
// comes back to the overview. Its surface box now shows the surface the lines
// left can take, and the lab gets exactly the lines, quantities and surface
// the overview showed.
#include "touchstation.h"
#include "gui/cart/striptaps.h"

#include "app/kiosk/gui/ufraauftragcustomkiosk.h"
#include "app/kiosk/gui/ufraauftraguebersichtkiosk.h"
#include "app/kiosk/gui/ufraauftragwarenkorbkiosk.h"
#include "business/order/uauftrag.h"
#include "business/order/uauftragpositionbild.h"
#include "business/order/uauftragstatistik.h"
#include "gui/cart/ufraauftragposition.h"
#include "gui/explorer/uexplorerfilelist.h"
#include "gui/pricing/ufraartikelbrowser.h"
#include "gui/pricing/ufraauftraguebersicht.h"
#include "gui/skin/uimagelistview.h"
#include "system/uexception.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QListView>
#include <QRegularExpression>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>
#include <algorithm>
#include <map>

namespace tst_surfacewayout {

using namespace pelvaro;
using namespace pelvaro::test;

namespace {

constexpr const char *kPrint = "Bild 13x18 glanz";  // glossy only
constexpr const char *kPoster = "Poster 50x75";     // matt only

struct TWayOut
{
    const char *name;
    const char *first;   // the article of the pictures added first
    const char *second;  // then
    const char *removed; // the side the customer removes
    const char *surface; // the surface the overview then shows and the lab gets
    int width, height;
};

std::string Name(const ::testing::TestParamInfo<TWayOut> &info)
{
    return std::string(info.param.name) + "At" + std::to_string(info.param.width) + "x"
        + std::to_string(info.param.height);
}

using TLines = std::map<QString, int>;  // article number: pieces

class SurfaceWayOut : public TouchStationTest, public ::testing::WithParamInterface<TWayOut>
{
protected:
    ::testing::AssertionResult step(const QString &control)
    {
        m_shift += 1000;
        return tap(control);
    }

    // The article box of the order screen: a tap opens its list, a tap on the
    // row chooses it.
    void chooseArticle(const QString &name)
    {
        QComboBox *box = m_main->FraAuftragCustom->FraArtikelBrowser1->cbxArtikel;
        ASSERT_TRUE(box->isVisible());
        m_shift += 1000;
        QTest::mouseClick(box, Qt::LeftButton, {}, box->rect().center());
        QAbstractItemView *list = box->view();
        ASSERT_TRUE(WaitFor([&] { return list->isVisible(); }, 10000)) << "the list opens";
        QElapsedTimer opened;
        opened.start();
        int row = -1;
        for (int r = 0; r < box->model()->rowCount(); ++r)
            if (box->model()->index(r, box->modelColumn()).data().toString() == name)
                row = r;
        ASSERT_GE(row, 0) << "the list offers " << name.toStdString();
        const QModelIndex index = box->model()->index(row, box->modelColumn());
        list->scrollTo(index);
        const QRect cell = list->visualRect(index);
        ASSERT_TRUE(list->viewport()->rect().contains(cell.center())) << name.toStdString() << " is on screen";
        // The open list takes a tap once the press that opened it lies a
        // double click's interval back (a release before that belongs to it).
        WaitFor([&] { return opened.elapsed() > QApplication::doubleClickInterval(); });
        QTest::mouseMove(list->viewport(), cell.center());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell.center());
        ASSERT_TRUE(WaitFor([&] { return !list->isVisible(); }, 10000)) << "the tap on " << name.toStdString() << " chose it";
        const TArtikelPtr chosen = m_main->FraAuftragCustom->FraArtikelBrowser1->GetArtikel();
        ASSERT_TRUE(chosen);
        ASSERT_EQ(chosen->Name.toStdString(), name.toStdString());
    }

    // From the cart: the order screen, the article chosen, pictures tapped and
    // added, back to the cart.
    void addPictures(const QString &article, std::initializer_list<int> rows)
    {
        ASSERT_TRUE(step(QStringLiteral("btnEinzelbilder")));
        ASSERT_EQ(shown().toStdString(), "FraAuftragCustom");
        ASSERT_TRUE(WaitFor([&] { return m_main->FraAuftragCustom->lstFiles->Model()->rowCount() == 3; }, 10000));
        chooseArticle(article);
        if (HasFatalFailure())
            return;
        // The pictures chosen on an earlier visit stay chosen: the customer
        // taps each picture whose mark is not as wanted.
        QListView *view = m_main->FraAuftragCustom->lstFiles->ThumbnailView();
        for (int row = 0; row < 3; ++row) {
            const bool wanted = std::find(rows.begin(), rows.end(), row) != rows.end();
            if (view->selectionModel()->isRowSelected(row, QModelIndex()) != wanted)
                tapPicture(row);
        }
        ASSERT_EQ(m_main->FraAuftragCustom->lstFiles->SelectedNames().size(), qsizetype(rows.size()));
        m_messages.clear();
        ASSERT_TRUE(step(QStringLiteral("btnAdd")));
        // (a poster from a camera's picture is asked about, and taken)
        for (const QString &said : m_messages)
            EXPECT_TRUE(said.startsWith(QStringLiteral("Die Auflösung des Bildes"))) << said.toStdString();
        m_messages.clear();
        ASSERT_TRUE(step(QStringLiteral("btnNext")));
        ASSERT_EQ(shown().toStdString(), "FraAuftragWarenkorb");
    }

    // The cart's tile of the first line of that article; -1: none.
    int tileOf(const QString &article) const
    {
        TImageListView *strip = m_main->FraAuftragWarenkorb->sbPreview;
        for (int i = 0; i < strip->ItemCount(); ++i)
            if (auto *tile = dynamic_cast<TFraAuftragPosition *>(strip->Item(i)); tile && tile->Line()
                && tile->Line()->Bezeichnung == article)
                return i;
        return -1;
    }

    // The lines the overview shows: article number and pieces, the fee and
    // the totals left out.
    TLines overviewLines() const
    {
        TLines lines;
        const QAbstractItemModel *m = m_main->FraAuftragUebersicht->grdUebersicht->model();
        for (int r = 0; r < m->rowCount(); ++r) {
            const QString number = m->index(r, TAuftragStatistikTabelle::ARTIKELNO).data().toString().trimmed();
            const int pieces = m->index(r, TAuftragStatistikTabelle::ANZAHL).data().toString().toInt();
            if (!number.isEmpty() && number != u"901" && pieces > 0)
                lines[number] += pieces;
        }
        return lines;
    }
};

TEST_P(SurfaceWayOut, TheLinesNamedRemovedByTapsTheOrderReachesTheLab)
{
    const TWayOut road = GetParam();
    // Pictures large enough for the poster.
    const QByteArray large = CameraJpeg(4500, 3000);
    for (int i = 1; i <= 3; ++i)
        m_dir->write(QStringLiteral("medium/DCIM/100DEMO/IMG_%1.JPG").arg(i, 4, 10, QChar(u'0')), large);
    TFrmMain &main = startStation(road.width, road.height);
    sendDirectlyByFtp();

    ASSERT_TRUE(step(QStringLiteral("btnTarrowin")));
    ASSERT_TRUE(step(QStringLiteral("btnDrive1")));
    ASSERT_EQ(shown().toStdString(), "FraAuftragWarenkorb");
    ASSERT_NO_FATAL_FAILURE(addPictures(QString::fromUtf8(road.first), {0, 1}));
    ASSERT_NO_FATAL_FAILURE(addPictures(QString::fromUtf8(road.second), {2}));
    ASSERT_EQ(main.Auftrag()->GetBildPositionen().size(), 3u);

    // A second piece of the line that stays: tapped up in the cart.
    TFraAuftragWarenkorbKiosk &cart = *main.FraAuftragWarenkorb;
    const QString kept = QString::fromUtf8(road.removed) == QLatin1String(kPrint) ? QString::fromUtf8(kPoster)
                                                                                   : QString::fromUtf8(kPrint);
    const int keptTile = tileOf(kept);
    ASSERT_GE(keptTile, 0);
    m_shift += 1000;
    TapStripTile(cart.sbPreview, keptTile);
    settle();
    ASSERT_TRUE(step(QStringLiteral("btnPositionAktuellEdit")));
    ASSERT_TRUE(step(QStringLiteral("btnPositionAktuellAnzahlPlus")));
    ASSERT_TRUE(step(QStringLiteral("btnPositionAktuellSave")));

    // "Weiter" on the overview: refused, both sides named.
    ASSERT_TRUE(step(QStringLiteral("btnNext")));
    ASSERT_EQ(shown().toStdString(), "FraAuftragUebersicht");
    TFraAuftragUebersichtKiosk &overview = *main.FraAuftragUebersicht;
    overview.edtKundeName->setText(QStringLiteral("Oma"));
    m_messages.clear();
    // (the refusal ends the tap's handling as the station's silent abort)
    try {
        ASSERT_TRUE(step(QStringLiteral("btnNext")));
    } catch (const EAbort &) {
    }
    settle();
    ASSERT_EQ(shown().toStdString(), "FraAuftragUebersicht") << "refused";
    ASSERT_EQ(m_messages.size(), 1);
    const QString said = m_messages.front();
    EXPECT_TRUE(said.contains(QStringLiteral("Bitte entfernen Sie die Bilder mit ")))
        << "the way out is named: " << said.toStdString();
    EXPECT_TRUE(said.contains(QString::fromUtf8(road.removed))) << said.toStdString();

    // The way out named, by taps: back to the cart, each line of the side removed.
    ASSERT_TRUE(step(QStringLiteral("btnPrevious")));
    ASSERT_EQ(shown().toStdString(), "FraAuftragWarenkorb");
    for (int tile; (tile = tileOf(QString::fromUtf8(road.removed))) >= 0;) {
        const int before = cart.sbPreview->ItemCount();
        m_shift += 1000;
        TapStripTile(cart.sbPreview, tile);
        settle();
        ASSERT_TRUE(step(QStringLiteral("btnDelete")));
        ASSERT_EQ(cart.sbPreview->ItemCount(), before - 1) << "the tile left";
    }
    const TLines expected = [&] {
        TLines lines;
        for (const TAuftragPositionBild *line : main.Auftrag()->GetBildPositionen())
            lines[line->ArtikelNr] += line->Anzahl;
        return lines;
    }();
    ASSERT_EQ(expected.size(), 1u);
    EXPECT_EQ(expected.begin()->second, QString::fromUtf8(road.first) == kept ? 3 : 2) << "the pieces tapped";

    // The overview shows the lines left and the surface they take.
    ASSERT_TRUE(step(QStringLiteral("btnNext")));
    ASSERT_EQ(shown().toStdString(), "FraAuftragUebersicht");
    const TLines shownLines = overviewLines();
    EXPECT_EQ(shownLines, expected);
    EXPECT_EQ(overview.cbxOberflaeche->currentText().toStdString(), road.surface);
    ASSERT_TRUE(step(QStringLiteral("btnPrevious")));
    ASSERT_EQ(shown().toStdString(), "FraAuftragWarenkorb");
    m_messages.clear();
    QStringList received;
    finishByUpload(received);
    ASSERT_FALSE(HasFatalFailure());

    // The lab's order: the lines, pieces and surface the overview showed.
    QString text;
    labOrderText(text);
    ASSERT_FALSE(HasFatalFailure());
    TLines atLab;
    static const QRegularExpression lineRe(QStringLiteral("^(\\d+), +0*(\\d+) "), QRegularExpression::MultilineOption);
    for (auto it = lineRe.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        if (m.captured(2) != u"901")
            atLab[m.captured(2)] += m.captured(1).toInt();
    }
    EXPECT_EQ(atLab, shownLines) << text.toStdString();
    const QString surfaceCode = QString::fromUtf8(road.surface) == u"Matt" ? QStringLiteral(" O1") : QStringLiteral(" O0");
    EXPECT_TRUE(text.section(u'\n', 0, 0).contains(surfaceCode)) << text.toStdString();
    for (const TAuftragPositionBild *line : main.Auftrag()->GetBildPositionen())
        EXPECT_EQ(line->Oberflaeche->GetBezeichnung().toStdString(), road.surface);
    EXPECT_TRUE(m_errors.isEmpty()) << m_errors.join(u'|').toStdString();
}

std::vector<TWayOut> Roads()
{
    std::vector<TWayOut> roads;
    for (const QSize size : {QSize(1024, 768), QSize(1920, 1080)}) {
        roads.push_back({"PrintsFirst", kPrint, kPoster, kPoster, "Glanz", size.width(), size.height()});
        roads.push_back({"PostersFirst", kPoster, kPrint, kPrint, "Matt", size.width(), size.height()});
    }
    return roads;
}

INSTANTIATE_TEST_SUITE_P(ByTaps, SurfaceWayOut, ::testing::ValuesIn(Roads()), Name);

} // namespace

} // namespace tst_surfacewayout
