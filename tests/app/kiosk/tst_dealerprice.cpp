// The dealer changes a price in the running station by taps alone, at the
// station's smallest and largest screen: Ctrl+Shift+F10, the "Artikel" tab, a
// tap on the price cell of "Bild 10x15 glanz" (0,32), the new price typed on
// the on-screen keyboard that comes with the cell's box, Enter, and out of the
// dialog. The first screen's price list, the cart and the lab's order then
// price the print as the dealer left it: 0,39 when typed "0,39" and saved; the
// old price when the box was emptied, when "1.234,50" was typed (no price the
// station reads), or when the dealer left with "Abbrechen".
#include "touchstation.h"

#include "app/kiosk/gui/config/ufrmconfig.h"
#include "app/kiosk/gui/ufraauftragcustomkiosk.h"
#include "app/kiosk/gui/ufraauftragproduktlinie.h"
#include "business/order/uauftrag.h"
#include "business/order/uauftragpositionbild.h"
#include "gui/explorer/uexplorerfilelist.h"
#include "gui/pricing/uartikelgridadapter.h"
#include "gui/skin/skindriver.h"

#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>
#include <functional>

namespace tst_dealerprice {

using namespace pelvaro;
using namespace pelvaro::test;

namespace {

const QString kArticle = QStringLiteral("Bild 10x15 glanz");

enum class TTurn { Saved, Emptied, Thousands, LeftWithoutSaving };

struct TRoad
{
    TTurn turn;
    int width, height;
};

std::string Name(const ::testing::TestParamInfo<TRoad> &info)
{
    static const char *names[] = {"Saved", "Emptied", "Thousands", "LeftWithoutSaving"};
    return std::string(names[int(info.param.turn)]) + "At" + std::to_string(info.param.width) + "x"
        + std::to_string(info.param.height);
}

template <class T>
T *Shown(const char *name = nullptr)
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *t = qobject_cast<T *>(w); t && w->isVisible() && (!name || w->objectName() == QLatin1String(name)))
            return t;
    return nullptr;
}

// The dealer inside the modal configuration dialog: one step each time what
// it needs is on screen; what was seen is kept for the test.
struct Dealer
{
    TTurn turn;
    QStringList keys;
    int step = 0;
    int polls = 0;
    QString before;      // the box's text when it opened
    bool chosenWhole = false;
    bool keyboardClear = false;
    QString typed;       // the box's text before Enter
    QString cell;        // the cell after Enter
    QString failure;
    QTimer poll;

    explicit Dealer(TTurn t) : turn(t)
    {
        switch (turn) {
        case TTurn::Saved:
        case TTurn::LeftWithoutSaving: keys = {"0", ",", "3", "9"}; break;
        case TTurn::Emptied: keys = {"Del"}; break;
        case TTurn::Thousands: keys = {"1", ".", "2", "3", "4", ",", "5", "0"}; break;
        }
        QObject::connect(&poll, &QTimer::timeout, [this] { Step(); });
        poll.start(50);
    }

    void Fail(const QString &why)
    {
        failure = why;
        poll.stop();
        if (auto *dlg = Shown<TFrmConfig>())
            dlg->reject();
    }

    void Step()
    {
        if (++polls > 400) {
            Fail(QStringLiteral("stuck at step %1").arg(step));
            return;
        }
        auto *dlg = Shown<TFrmConfig>();
        if (!dlg)
            return;
        auto *grid = dlg->findChild<QTableView *>(QStringLiteral("grdArtikel"));
        switch (step) {
        case 0: { // the "Artikel" tab
            QTabBar *tabs = dlg->pcConfig->tabBar();
            for (int i = 0; i < tabs->count(); ++i)
                if (tabs->tabText(i).remove(u'&') == QLatin1String("Artikel")) {
                    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(i).center());
                    ++step;
                    return;
                }
            Fail(QStringLiteral("no tab \"Artikel\""));
            return;
        }
        case 1: { // a tap on the print's price
            if (!grid || !grid->isVisible())
                return;
            const QAbstractItemModel *m = grid->model();
            for (int r = 0; r < m->rowCount(); ++r)
                if (m->index(r, TArtikelGridAdapter::ColName).data().toString() == kArticle) {
                    const QModelIndex price = m->index(r, TArtikelGridAdapter::ColPreis);
                    grid->scrollTo(price);
                    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(price).center());
                    ++step;
                    return;
                }
            Fail(QStringLiteral("no row ") + kArticle);
            return;
        }
        case 2: { // the box and its keyboard: the price typed, Enter
            auto *box = grid->findChild<QLineEdit *>(QStringLiteral("edtNumberCell"));
            auto *keyboard = Shown<QWidget>("FrmVirtualKeyboard");
            if (!box || !box->isVisible() || !keyboard)
                return;
            before = box->text();
            chosenWhole = box->selectedText() == box->text();
            const QRect boxOnScreen(box->mapToGlobal(QPoint(0, 0)), box->size());
            keyboardClear = !keyboard->frameGeometry().intersects(boxOnScreen);
            ++step;
            if (!TypeOnKeyboard(*keyboard, keys)) {
                Fail(QStringLiteral("a key is missing"));
                return;
            }
            typed = box->text();
            if (!TypeOnKeyboard(*keyboard, {"Enter"})) {
                Fail(QStringLiteral("no Enter"));
                return;
            }
            const QModelIndex current = grid->currentIndex();
            cell = current.siblingAtColumn(TArtikelGridAdapter::ColPreis).data().toString();
            return;
        }
        case 3: { // out of the dialog
            QPushButton *leave = turn == TTurn::LeftWithoutSaving ? dlg->btnCancel : dlg->btnOK;
            ++step;
            poll.stop();
            QTest::mouseClick(leave, Qt::LeftButton, {}, leave->rect().center());
            return;
        }
        default: return;
        }
    }
};

class DealerPrice : public TouchStationTest, public ::testing::WithParamInterface<TRoad>
{
protected:
    ::testing::AssertionResult step(const QString &control)
    {
        m_shift += 1000;
        return tap(control);
    }

    QString firstScreenPrice() const
    {
        QTableWidget *grid = m_main->FraAuftragProduktLinie->grdTarrowin;
        for (int r = 0; r < grid->rowCount(); ++r)
            if (grid->item(r, 1) && grid->item(r, 1)->text() == kArticle)
                return grid->item(r, 2)->text();
        return QStringLiteral("(no row)");
    }
};

TEST_P(DealerPrice, ThePriceLeftByTheDealerIsTheOneSold)
{
    const TRoad road = GetParam();
    TFrmMain &main = startStation(road.width, road.height);
    sendDirectlyByFtp();
    ASSERT_EQ(shown().toStdString(), "FraAuftragProduktLinie");
    ASSERT_EQ(firstScreenPrice(), TFraAuftragProduktLinie::PriceText(0.32));

    // The dealer stands at this screen: the dialog shows.
    qunsetenv("PELVARO_UNATTENDED");
    Dealer dealer(road.turn);
    QTest::keyClick(&main, Qt::Key_F10, Qt::ControlModifier | Qt::ShiftModifier);
    settle();
    ASSERT_TRUE(dealer.failure.isEmpty()) << dealer.failure.toStdString() << " " << m_messages.join(u'|').toStdString();
    ASSERT_EQ(dealer.step, 4) << "the dealer's road through the dialog";
    EXPECT_EQ(dealer.before.toStdString(), "0,32");
    EXPECT_TRUE(dealer.chosenWhole) << "the tap chose the whole price";
    EXPECT_TRUE(dealer.keyboardClear) << "the keyboard leaves the box in view";
    const char *typed = road.turn == TTurn::Emptied ? "" : road.turn == TTurn::Thousands ? "1.234,50" : "0,39";
    EXPECT_EQ(dealer.typed.toStdString(), typed) << "the box shows what was typed";
    const bool taken = road.turn == TTurn::Saved || road.turn == TTurn::LeftWithoutSaving;
    EXPECT_EQ(dealer.cell.toStdString(), taken ? "0,39" : "0,32");
    EXPECT_TRUE(m_errors.isEmpty()) << m_errors.join(u'|').toStdString();

    const double sold = road.turn == TTurn::Saved ? 0.39 : 0.32;
    // The first screen.
    settle();
    EXPECT_EQ(firstScreenPrice(), TFraAuftragProduktLinie::PriceText(sold));
    // The cart: one print of the product line's own article.
    ASSERT_TRUE(step(QStringLiteral("btnTarrowin")));
    ASSERT_TRUE(step(QStringLiteral("btnDrive1")));
    ASSERT_TRUE(step(QStringLiteral("btnEinzelbilder")));
    ASSERT_EQ(shown().toStdString(), "FraAuftragCustom");
    TFraAuftragCustomKiosk &custom = *main.FraAuftragCustom;
    ASSERT_TRUE(WaitFor([&] { return custom.lstFiles->Model()->rowCount() == 3; }, 10000));
    QListView *view = custom.lstFiles->ThumbnailView();
    const QRect tile = view->visualRect(custom.lstFiles->Model()->index(0, 0));
    m_shift += 1000;
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, tile.center());
    settle();
    ASSERT_TRUE(step(QStringLiteral("btnAdd")));
    ASSERT_TRUE(step(QStringLiteral("btnNext")));
    ASSERT_EQ(shown().toStdString(), "FraAuftragWarenkorb");
    ASSERT_EQ(main.Auftrag()->GetBildPositionen().size(), 1u);
    EXPECT_EQ(main.Auftrag()->GetBildPositionen().front()->Bezeichnung, kArticle);
    const QString cartPrice = TSkinDriver(main.FraAuftragWarenkorb).LabelCaption(QStringLiteral("lblAuftragPreis"));
    EXPECT_TRUE(cartPrice.contains(sold == 0.39 ? QStringLiteral("0,39") : QStringLiteral("0,32")))
        << cartPrice.toStdString();

    // The lab's order.
    QStringList received;
    finishByUpload(received);
    ASSERT_FALSE(HasFatalFailure());
    QString text;
    labOrderText(text);
    ASSERT_FALSE(HasFatalFailure());
    QString printLine;
    for (const QString &line : text.split(u'\n'))
        if (line.contains(QStringLiteral("10X15G")))
            printLine = line;
    EXPECT_TRUE(printLine.contains(sold == 0.39 ? QStringLiteral("EUR   0.39") : QStringLiteral("EUR   0.32")))
        << text.toStdString();
}

std::vector<TRoad> Roads()
{
    std::vector<TRoad> roads;
    for (const QSize size : {QSize(1024, 768), QSize(1920, 1080)})
        for (TTurn turn : {TTurn::Saved, TTurn::Emptied, TTurn::Thousands, TTurn::LeftWithoutSaving})
            roads.push_back({turn, size.width(), size.height()});
    return roads;
}

INSTANTIATE_TEST_SUITE_P(ByTaps, DealerPrice, ::testing::ValuesIn(Roads()), Name);

} // namespace

} // namespace tst_dealerprice
