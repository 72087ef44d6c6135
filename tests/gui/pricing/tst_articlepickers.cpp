// The article pickers: which articles the box and the dialog offer for an
// order, headings that are no choice, the option grid's codes and checks, the
// +/- buttons on the timer and the grid adapter's refusals.
#include "business/catalogue_fixture.h"

#include "business/order/uauftrag.h"
#include "gui/pricing/uartikelgridadapter.h"
#include "gui/pricing/ukioskrowdelegate.h"
#include "gui/skin/ukiosklook.h"
#include "gui/utouchscrolling.h"
#include "gui/pricing/ufraartikelauspraegungauswahl.h"
#include "gui/pricing/ufraartikelbrowser.h"
#include "gui/pricing/ufrmartikelbrowser.h"
#include "gui/umessagedlg.h"
#include "system/uexception.h"
#include "system/utimerservice.h"
#include "support/testsupport.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QItemSelectionModel>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace tst_articlepickers {

using namespace pelvaro;
using namespace pelvaro::test;

namespace {

// Lines "M" (default 110) and "P" (exclusive, default 150); a group "9" to see
// the text order of group ids.
const char *kXml = R"XML(<artikelstamm version="7">
  <systemarticles><cd>900</cd><basefee>901</basefee><delivery>902</delivery></systemarticles>
  <categories>
    <category id="M" name="Sofortbilder" defaultartikel="110"/>
    <category id="P" name="Laborbilder" defaultartikel="150" exklusiv="True"/>
  </categories>
  <groups>
    <group id="10" name="Bilder"/>
    <group id="9" name="Neun"/>
    <group id="11" name="Poster"/>
  </groups>
  <articles>
    <article name="Bild 10x15" number="110" active="True" category="M" default="True"><group>10</group><preis>0,29</preis>
      <options type="korrektur" title="Bildkorrektur" default="auto">
        <value type="auto">Automatische Korrektur</value>
        <value type="none">Ohne Korrektur</value>
      </options>
      <options type="rand" title="Rand">
        <value type="weiss">Weißer Rand</value>
        <value type="ohne">Ohne Rand</value>
      </options>
    </article>
    <article name="Bild ohne Linie" number="120" active="True"><group>9</group><preis>0,5</preis></article>
    <article name="Bild 9x13" number="113" active="True" category="M"><group>10</group><preis>0,19</preis></article>
    <article name="Poster" number="150" active="True" category="P"><group>11</group><preis>12,5</preis></article>
    <article name="Alt" number="160" active="False" category="M"><group>10</group><preis>1</preis></article>
    <article name="Index" number="170" active="True" system="True" category="M"><group>10</group><preis>1</preis></article>
  </articles>
</artikelstamm>)XML";

class Pickers : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_katalog = LoadKatalog(kXml);
        m_guard = std::make_unique<KatalogGuard>(m_katalog);
        SetMessageDlgHandler([this](const QString &t, TMsgDlgType, TMsgDlgButtons) {
            m_messages << t;
            return int(mrOk);
        });
    }
    void TearDown() override { SetMessageDlgHandler(nullptr); }

    void SetLine(TAuftrag &order, const char *id)
    {
        if (const TProduktLinie *l = m_katalog->FindProduktLinie(QLatin1String(id)))
            order.SetProduktLinie(*l);
    }
    static QStringList Numbers(const TFraArtikelBrowser &box)
    {
        QStringList n;
        for (const auto &z : box.Zeilen())
            n << z.ArtikelNr;
        return n;
    }

    std::shared_ptr<TArtikelKatalog> m_katalog;
    std::unique_ptr<KatalogGuard> m_guard;
    QStringList m_messages;
};

TEST_F(Pickers, ArticleBoxOffersWhatSuitsTheOrder)
{
    TAuftrag order;
    TFraArtikelBrowser box;
    struct Case
    {
        const char *line;
        QStringList filter;
        QStringList rows;
    };
    const Case cases[] = {
        // Groups by id as text ("10" before "9"), headings above their articles in master order.
        {"M", {}, {"ARTGRP10", "110", "113", "ARTGRP9", "120"}},
        {"P", {}, {"ARTGRP11", "150"}},             // exclusive: no article without line
        {"", {}, {"ARTGRP10", "110", "113", "ARTGRP11", "150", "ARTGRP9", "120"}},
        {"M", {"9"}, {"ARTGRP9", "120"}},
    };
    for (const Case &c : cases) {
        TAuftrag o;
        SetLine(o, c.line);
        box.LoadArtikel(&o, c.filter);
        EXPECT_EQ(Numbers(box), c.rows) << c.line;
    }
    SetLine(order, "M");
    box.LoadArtikel(&order);
    EXPECT_EQ(box.cbxArtikel->itemText(0), "Bilder");
    EXPECT_EQ(box.cbxArtikel->model()->index(1, 1).data().toString(), "0,29");
}

TEST_F(Pickers, HeadingIsNoChoiceAndDefaults)
{
    TAuftrag order;
    SetLine(order, "M");
    TFraArtikelBrowser box;
    box.LoadArtikel(&order);
    int changes = 0;
    box.OnArtikelChanged = [&](TFraArtikelBrowser *) { ++changes; };
    box.cbxArtikel->setCurrentIndex(1);
    EXPECT_EQ(box.Value(), "110");
    EXPECT_TRUE(box.HasArtikel());
    box.cbxArtikel->setCurrentIndex(0); // the heading "Bilder"
    EXPECT_EQ(box.Value(), "");
    EXPECT_FALSE(box.HasArtikel());
    EXPECT_EQ(changes, 2);

    EXPECT_FALSE(box.SelectArtikel("150")); // not offered for this line
    EXPECT_EQ(box.Value(), "");
    box.SelectDefault();
    EXPECT_EQ(box.Value(), "110");
    EXPECT_EQ(box.edtArtikel->text(), "Bild 10x15");

    box.LoadArtikel(&order, {"9"});
    box.SelectDefault(); // the default's group is filtered out: first allowed article
    EXPECT_EQ(box.Value(), "120");

    box.Clear();
    EXPECT_THROW(box.ValidateArtikel("Bitte wählen Sie einen Artikel."), EAbort);
    EXPECT_EQ(m_messages, QStringList{"Bitte wählen Sie einen Artikel."});

    box.SetReadOnly(true);
    EXPECT_TRUE(box.IsReadOnly());
    EXPECT_TRUE(box.cbxArtikel->isHidden());
}

TEST_F(Pickers, ChosenArticleOutlivesAReload)
{
    TAuftrag order;
    TFraArtikelBrowser box;
    box.LoadArtikel(&order);
    box.SelectArtikel("113");
    const TArtikelPtr held = box.GetArtikel();
    m_guard.reset();
    m_katalog.reset();
    m_guard = std::make_unique<KatalogGuard>(LoadKatalog(kXml)); // a reload
    EXPECT_EQ(held->Name, "Bild 9x13");
    EXPECT_EQ(box.GetArtikel()->Name, "Bild 9x13");
}

TEST_F(Pickers, OptionGrid)
{
    const TArtikelPtr artikel = TArtikelKatalog::Halten(m_katalog, m_katalog->FindArtikel("110"));
    TFraArtikelAuspraegungAuswahl grid;
    grid.Load(artikel); // the defaults
    ASSERT_EQ(grid.RowCount(), 2);
    EXPECT_EQ(grid.RowValue(0), "Automatische Korrektur");
    EXPECT_EQ(grid.RowValue(1), "");

    grid.Load(artikel, "OHNE none x");
    EXPECT_EQ(grid.RowValue(0), "Ohne Korrektur");
    EXPECT_EQ(grid.RowValue(1), "Ohne Rand");
    EXPECT_EQ(grid.GetCodes(), "none ohne");

    grid.Load(artikel, "auto");
    grid.AlertTexts = QStringList{"alertrand=Bitte wählen Sie einen Rand."};
    EXPECT_THROW(grid.GetCodes(), EAbort);
    EXPECT_EQ(m_messages.last(), "Bitte wählen Sie einen Rand.");
    EXPECT_EQ(grid.CurrentRow(), 1);
    grid.AlertTexts.clear();
    EXPECT_THROW(grid.ValidateSelection(), EAbort);
    EXPECT_EQ(m_messages.last(), "Bitte wählen Sie eine Option.");
    grid.SetRowValue(1, "Weißer Rand");
    EXPECT_EQ(grid.GetCodes(), "auto weiss");
}

// On a page the grid gets one touch line; its entries go side by side when they
// fit, one under the other (scrolled by dragging) when not, and neither a title
// ("Bildkorrektur") nor a value ("Automatische Korrektur") is ever cut.
TEST_F(Pickers, OptionsAreArrangedForTheRoomWithNothingCut)
{
    const TArtikelPtr artikel = TArtikelKatalog::Halten(m_katalog, m_katalog->FindArtikel("110"));
    struct Case { QSize size; int perLine; bool compact; };
    const Case cases[] = {
        {QSize(1378, 64), 2, false}, // room for both on one line
        {QSize(864, 64), 2, false},
        {QSize(520, 64), 1, false},  // too narrow: one a line, the second reached by scrolling
        {QSize(520, 140), 1, false}, // both lines in view
        {QSize(340, 64), 1, true},   // not even a title beside its box: the boxes alone
    };
    for (const Case &c : cases) {
        TFraArtikelAuspraegungAuswahl grid;
        grid.setStyleSheet(QStringLiteral("QLabel, QComboBox { font-size: 24px; }"));
        grid.resize(c.size);
        grid.Load(artikel);
        grid.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
        QTest::qWait(50); // a box adjusting itself would do so within 20 ms
        EXPECT_EQ(grid.EntriesPerLine(), c.perLine) << c.size.width() << "x" << c.size.height();
        EXPECT_EQ(grid.IsCompact(), c.compact) << c.size.width();
        for (int row = 0; row < grid.RowCount(); ++row) {
            const QLabel *title = grid.TitleLabel(row);
            const QComboBox *box = grid.ValueBox(row);
            EXPECT_EQ(title->isVisible(), !c.compact);
            EXPECT_EQ(box->toolTip(), c.compact ? title->text() : QString());
            if (!c.compact) {
                EXPECT_GE(title->width(), title->fontMetrics().horizontalAdvance(title->text())) << title->text().toStdString();
            }
            EXPECT_GE(box->width(), box->sizeHint().width()) << "value cut in " << c.size.width();
            EXPECT_GE(box->height(), 54) << "a finger's target";
            if (!c.compact) {
                EXPECT_FALSE(title->geometry().intersects(box->geometry()));
            }
            // Every entry lies inside the grid's content, reachable by scrolling.
            EXPECT_TRUE(box->parentWidget()->rect().contains(box->geometry())) << row;
        }
        if (c.perLine == 2) {
            EXPECT_EQ(grid.ValueBox(0)->y(), grid.ValueBox(1)->y()) << "side by side";
        }
        // The defaults are chosen and shown.
        EXPECT_EQ(grid.RowValue(0), "Automatische Korrektur");
    }
}

TEST_F(Pickers, DialogListQuantityAndOk)
{
    TSimulatedTimers timers;
    TAuftrag order;
    SetLine(order, "M");
    TFrmArtikelBrowser dlg;
    dlg.LoadArtikel(order);
    EXPECT_EQ(dlg.ArtikelCount(), 3); // 110, 120 (no line), 113

    TAuftrag none; // an order without line offers only articles without line
    dlg.LoadArtikel(none);
    EXPECT_EQ(dlg.ArtikelCount(), 1);
    dlg.LoadArtikel(order);

    dlg.btnAnzahlAdd->pressed();
    EXPECT_EQ(dlg.GetAnzahl(), 2);
    timers.Advance(900); // three ticks while held
    EXPECT_EQ(dlg.GetAnzahl(), 5);
    dlg.btnAnzahlAdd->released();
    timers.Advance(900);
    EXPECT_EQ(dlg.GetAnzahl(), 5);
    dlg.btnAnzahlDec->pressed();
    timers.Advance(3000);
    dlg.btnAnzahlDec->released();
    EXPECT_EQ(dlg.GetAnzahl(), 1); // never below 1

    dlg.edtAnzahl->setText("");
    EXPECT_THROW(dlg.btnOKClick(), EAbort);
    EXPECT_EQ(m_messages.last(), "Bitte geben Sie eine Bestellmenge ein.");
    dlg.SetAnzahl(3);
    dlg.grdArtikel->clearSelection();
    EXPECT_THROW(dlg.btnOKClick(), EAbort);
    EXPECT_EQ(m_messages.last(), "Bitte wählen Sie einen Artikel aus.");
    dlg.SelectArtikel("113");
    dlg.btnOKClick();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.GetArtikelNr(), "113");
    EXPECT_EQ(dlg.GetAnzahl(), 3);
}

// An option is chosen by two taps: the box, then the value in its open list.
TEST_F(Pickers, OptionChosenByTaps)
{
    const TArtikelPtr artikel = TArtikelKatalog::Halten(m_katalog, m_katalog->FindArtikel("110"));
    TFraArtikelAuspraegungAuswahl grid;
    grid.resize(900, 64);
    grid.Load(artikel, "auto ohne");
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    QComboBox *box = grid.ValueBox(1);
    QTest::mouseClick(box, Qt::LeftButton, {}, box->rect().center());
    QAbstractItemView *list = box->view();
    ASSERT_TRUE(WaitUntil([&] { return list->isVisible(); }, 20000));
    const int white = box->findText(QStringLiteral("Weißer Rand"));
    ASSERT_GE(white, 0);
    ASSERT_NE(box->currentIndex(), white) << "the tap must change the value";
    const QRect row = list->visualRect(list->model()->index(white, 0));
    EXPECT_GE(row.height(), 54) << "values a finger hits";
    // The open list takes a tap once the press that opened it lies a double
    // click's interval back (a release before that belongs to the opening press).
    QTest::mouseMove(list->viewport(), row.center());
    QTest::qWait(QApplication::doubleClickInterval() + 100);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
    ASSERT_TRUE(WaitUntil([&] { return !list->isVisible(); }, 20000));
    EXPECT_EQ(grid.RowValue(1), "Weißer Rand");
    EXPECT_EQ(grid.GetCodes(), "auto weiss");
}

// The touch picker: number header, names and prices whole, rows and buttons a
// finger's target, captions without shortcut marks, the list dragged by a finger.
TEST_F(Pickers, DialogIsTouchSizedWithNothingCut)
{
    TAuftrag order;
    SetLine(order, "M");
    TFrmArtikelBrowser dlg;
    dlg.LoadArtikel(order);
    dlg.show();
    QCoreApplication::processEvents();
    const int touch = dlg.Look().minTouch;
    QTableView *grid = dlg.grdArtikel;
    QHeaderView *header = grid->horizontalHeader();
    for (int c : {int(TArtikelGridAdapter::ColNummer), int(TArtikelGridAdapter::ColName), int(TArtikelGridAdapter::ColPreis)}) {
        const QString caption = grid->model()->headerData(c, Qt::Horizontal).toString();
        EXPECT_GE(header->sectionSize(c), header->fontMetrics().horizontalAdvance(caption)) << caption.toStdString();
        for (int row = 0; row < grid->model()->rowCount(); ++row) {
            const QString text = grid->model()->index(row, c).data().toString();
            EXPECT_GE(header->sectionSize(c), grid->fontMetrics().horizontalAdvance(text)) << text.toStdString();
        }
    }
    EXPECT_GE(grid->rowHeight(0), touch);
    for (QPushButton *b : {dlg.btnOK, dlg.btnCancel, dlg.btnAnzahlAdd, dlg.btnAnzahlDec}) {
        EXPECT_GE(b->height(), touch) << b->objectName().toStdString();
        EXPECT_GE(b->width(), touch) << b->objectName().toStdString();
        EXPECT_FALSE(b->text().contains(u'&')) << b->text().toStdString();
    }
    EXPECT_EQ(dlg.Title(), "Artikel auswählen");
    EXPECT_TRUE(HasTouchScrolling(grid));
}

// The article box's list: headings stand out from their row (contrast at least
// 4.5:1), names and prices are not shortened, rows are a finger's target.
TEST_F(Pickers, ArticleBoxListIsReadable)
{
    TAuftrag order;
    QWidget page; // the order screen's style sheet over the box
    page.setStyleSheet(KioskLook::PageStyleSheet(KioskLook::Screens[0]));
    auto &box = *new TFraArtikelBrowser(&page);
    box.resize(300, 64);
    box.LoadArtikel(&order);
    page.show();
    QCoreApplication::processEvents();
    auto *view = qobject_cast<QTableView *>(box.cbxArtikel->view());
    ASSERT_NE(view, nullptr);
    const QAbstractItemModel *model = box.cbxArtikel->model();
    int headings = 0;
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex name = model->index(row, 0);
        const QVariant background = name.data(Qt::BackgroundRole);
        if (background.isValid()) {
            ++headings;
            EXPECT_GE(ContrastRatio(name.data(Qt::ForegroundRole).value<QBrush>().color(), background.value<QBrush>().color()), 4.5);
            // Drawn so, not only set: the page's style sheet draws rows itself.
            view->resize(400, 400);
            const QRect cell = view->visualRect(name);
            const QImage drawn = view->viewport()->grab(cell).toImage();
            EXPECT_EQ(QColor(drawn.pixel(drawn.width() - 4, drawn.height() / 2)), background.value<QBrush>().color());
        }
        for (int c = 0; c < 2; ++c)
            EXPECT_GE(view->columnWidth(c), view->fontMetrics().horizontalAdvance(model->index(row, c).data().toString()))
                << model->index(row, c).data().toString().toStdString();
        EXPECT_GE(view->rowHeight(row), 54);
    }
    EXPECT_GE(headings, 1);
    EXPECT_TRUE(HasTouchScrolling(view));

    // A tap in the open list still chooses the article under the finger.
    int row = -1;
    for (int r = 0; r < model->rowCount() && row < 0; ++r)
        if (!model->index(r, 0).data(Qt::BackgroundRole).isValid())
            row = r;
    ASSERT_GE(row, 0);
    box.cbxArtikel->showPopup();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view->window()));
    const QRect cell = view->visualRect(model->index(row, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
    ASSERT_TRUE(WaitUntil([&] { return !view->isVisible(); }, 20000));
    EXPECT_EQ(box.cbxArtikel->currentIndex(), row);
}

TEST_F(Pickers, GridAdapterRefusals)
{
    TArtikel a110(m_katalog->FindArtikel("110")); // the default article of line "M"
    TArtikel a113(m_katalog->FindArtikel("113"));
    std::vector<TArtikel *> list{&a110, &a113};
    TArtikelGridAdapter adapter(&list);
    EXPECT_EQ(adapter.rowCount(), 2);
    EXPECT_EQ(adapter.GetValue(0, 0).toString(), "110");
    EXPECT_EQ(adapter.GetValue(0, 1).toString(), "Bild 10x15");
    EXPECT_DOUBLE_EQ(adapter.GetValue(1, 2).toDouble(), 0.19);

    adapter.SetValue(1, 2, QString());
    EXPECT_DOUBLE_EQ(a113.Price, 0);
    adapter.SetValue(1, 2, QStringLiteral("1,25"));
    EXPECT_DOUBLE_EQ(a113.Price, 1.25);
    adapter.SetValue(1, 4, QStringLiteral("1234567890"));
    EXPECT_EQ(a113.Barcode, "1234567890");
    try {
        adapter.SetValue(1, 4, QStringLiteral("12345678901"));
        FAIL();
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), "Barcode kann nicht mehr als 10 Stellen haben.");
    }
    EXPECT_EQ(a113.Barcode, "1234567890");
    adapter.SetValue(1, 5, false);
    EXPECT_FALSE(a113.Active);
    try {
        adapter.SetValue(0, 5, false);
        FAIL();
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), "Default-Artikel kann nicht deaktiviert werden");
    }
    EXPECT_TRUE(a110.Active);
    adapter.SetValue(0, 1, QStringLiteral("anders")); // not written
    EXPECT_EQ(a110.Name, "Bild 10x15");
}

} // namespace

}  // namespace tst_articlepickers
