// Number boxes typed with a finger take exactly the number typed: wherever the
// tap lands on the box (left of its digits, on them, right of them) it chooses
// the whole number, so the first digit replaces it and "Del" empties it; a
// decimal cell reads the station's comma and a point alike; Enter puts the
// on-screen keyboard away. Every kind of box the station has: a quantity line
// (the overview's "Anzahl", the bulk order's "Stück"), a size box stepped on
// keys beside it ("Text eingeben"), a box with its own arrows (the design
// dialogs) and the dealer's price cell.

#include "business/catalogue/uartikel.h"
#include "gui/pricing/uartikelgridadapter.h"
#include "gui/ufrmvirtualkeyboard.h"
#include "gui/ukeyboardfields.h"
#include "gui/ukioskdialog.h"
#include "gui/unumberbox.h"
#include "gui/unumberboxdelegate.h"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace tst_numberbox {

using namespace pelvaro;

namespace {

enum class TBox { Anzahl, TextSize, DialogBox, PriceCell };
enum class TLand { LeftOfDigits, OnDigits, RightOfDigits };

const char *BoxName(TBox box)
{
    static const char *names[] = {"Anzahl", "TextSize", "DialogBox", "PriceCell"};
    return names[int(box)];
}

const char *LandName(TLand land)
{
    static const char *names[] = {"Left", "On", "Right"};
    return names[int(land)];
}

void Settle()
{
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

// A window holding one box of the kind, as its screen builds it.
class TBoxWindow
{
public:
    explicit TBoxWindow(TBox kind) : m_kind(kind)
    {
        if (kind == TBox::DialogBox)
            m_touch.emplace();
        auto *layout = new QVBoxLayout(&m_window);
        switch (kind) {
        case TBox::Anzahl: {
            auto *line = new QLineEdit(&m_window);
            line->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{1,5}")), line));
            line->setAlignment(Qt::AlignRight);
            line->setMinimumWidth(200);
            line->setText(QStringLiteral("1"));
            TNumberBox::Attach(line);
            m_box = line;
            break;
        }
        case TBox::TextSize:
        case TBox::DialogBox: {
            auto *spin = new QSpinBox(&m_window);
            spin->setRange(6, kind == TBox::TextSize ? 200 : 999);
            spin->setValue(16);
            spin->setMinimumWidth(200);
            if (kind == TBox::TextSize) {
                spin->setButtonSymbols(QAbstractSpinBox::NoButtons);
                spin->setAlignment(Qt::AlignCenter);
            }
            m_box = spin;
            break;
        }
        case TBox::PriceCell: {
            m_artikel.Price = 0.32;
            m_rows.push_back(&m_artikel);
            m_adapter = std::make_unique<TArtikelGridAdapter>(&m_rows);
            m_adapter->SetEditable(true);
            auto *view = new QTableView(&m_window);
            view->setModel(m_adapter.get());
            view->setItemDelegateForColumn(TArtikelGridAdapter::ColPreis, new TNumberBoxDelegate(2, view));
            // The price's column narrower than its number.
            view->horizontalHeader()->resizeSection(TArtikelGridAdapter::ColPreis, 24);
            m_view = view;
            m_box = view;
            break;
        }
        }
        layout->addWidget(m_box);
        if (kind != TBox::PriceCell) {
            m_keys = new TKeyboardFields(&m_window);
            m_keys->AddField(m_box);
        }
        m_window.resize(480, 200);
        m_window.show();
        QApplication::setActiveWindow(&m_window);
        Settle();
    }

    // The line the finger types into (a cell's box once it is open).
    QLineEdit *Line()
    {
        if (m_view) {
            if (!m_editor) {
                // A double tap on the cell opens its box.
                const QModelIndex cell = PriceIndex();
                const QRect r = m_view->visualRect(cell);
                QTest::mouseClick(m_view->viewport(), Qt::LeftButton, {}, r.center());
                QTest::mouseDClick(m_view->viewport(), Qt::LeftButton, {}, r.center());
                Settle();
                m_editor = m_view->viewport()->findChild<QLineEdit *>(QStringLiteral("edtNumberCell"));
                if (!m_editor)
                    m_editor = m_view->findChild<QLineEdit *>(QStringLiteral("edtNumberCell"));
            }
            return m_editor;
        }
        return TNumberBox::Line(m_box);
    }

    QModelIndex PriceIndex() const { return m_adapter->index(0, TArtikelGridAdapter::ColPreis); }

    // A tap on the box's line where the finger lands.
    void Tap(TLand land)
    {
        QLineEdit *line = Line();
        ASSERT_NE(line, nullptr);
        const QString text = line->text();
        const QFontMetrics metrics = line->fontMetrics();
        const QRect content = line->contentsRect();
        const int textWidth = metrics.horizontalAdvance(text);
        int left = content.left();
        if (line->alignment() & Qt::AlignRight)
            left = content.right() - textWidth - 4;
        else if (line->alignment() & Qt::AlignHCenter)
            left = content.center().x() - textWidth / 2;
        else
            left = content.left() + 4;
        int x = 0;
        switch (land) {
        case TLand::LeftOfDigits: x = std::max(content.left() + 1, left - 6); break;
        case TLand::OnDigits: x = left + textWidth / 2; break;
        case TLand::RightOfDigits: x = std::min(content.right() - 1, left + textWidth + 6); break;
        }
        QTest::mouseClick(line, Qt::LeftButton, {}, QPoint(x, content.center().y()));
        Settle();
    }

    // Keys as the on-screen keyboard sends them ("Del" is Backspace).
    void Type(const QStringList &keys)
    {
        for (const QString &key : keys) {
            QWidget *focus = QApplication::focusWidget();
            ASSERT_NE(focus, nullptr);
            if (key == QLatin1String("Del"))
                QTest::keyClick(focus, Qt::Key_Backspace);
            else if (key == QLatin1String("Enter"))
                QTest::keyClick(focus, Qt::Key_Return);
            else
                QTest::keyClicks(focus, key);
            Settle();
        }
    }

    // What the box holds now (the cell: once its box closed with Enter).
    QString Shown()
    {
        if (m_view)
            return m_adapter->data(PriceIndex(), Qt::DisplayRole).toString();
        return Line()->text();
    }

    bool KeyboardShown() const { return m_keys && m_keys->Keyboard() && m_keys->Keyboard()->isVisible(); }
    TKeyboardFields *Keys() const { return m_keys; }
    QTableView *View() const { return m_view; }
    double Price() const { return m_artikel.Price; }

private:
    TBox m_kind;
    std::optional<TTouchControls> m_touch;
    QWidget m_window;
    QWidget *m_box = nullptr;
    QTableView *m_view = nullptr;
    QLineEdit *m_editor = nullptr;
    TKeyboardFields *m_keys = nullptr;
    TArtikel m_artikel;
    std::vector<TArtikel *> m_rows;
    std::unique_ptr<TArtikelGridAdapter> m_adapter;
};

struct TCase
{
    TBox box;
    TLand land;
    QStringList keys;
    QString shown;
    int n = 0;
};

std::string CaseName(const ::testing::TestParamInfo<TCase> &info)
{
    return std::string(BoxName(info.param.box)) + "_" + LandName(info.param.land) + "_" + std::to_string(info.param.n);
}

class NumberBoxTyping : public ::testing::TestWithParam<TCase>
{
};

TEST_P(NumberBoxTyping, TheBoxShowsExactlyWhatWasTyped)
{
    const TCase &c = GetParam();
    TBoxWindow window(c.box);
    window.Tap(c.land);
    QLineEdit *line = window.Line();
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(line->hasSelectedText()) << "the tap chose the whole number";
    window.Type(c.keys);
    if (c.box == TBox::PriceCell)
        window.Type({QStringLiteral("Enter")});
    EXPECT_EQ(window.Shown().toStdString(), c.shown.toStdString());
}

std::vector<TCase> Cases()
{
    std::vector<TCase> cases;
    for (TBox box : {TBox::Anzahl, TBox::TextSize, TBox::DialogBox, TBox::PriceCell}) {
        for (TLand land : {TLand::LeftOfDigits, TLand::OnDigits, TLand::RightOfDigits}) {
            if (box == TBox::PriceCell) {
                cases.push_back({box, land, {"8"}, "8,00", 0});
                cases.push_back({box, land, {"Del", "0", ",", "3", "9"}, "0,39", 1});
                cases.push_back({box, land, {"0", ",", "3", "9"}, "0,39", 2});
                cases.push_back({box, land, {"0", ".", "3", "9"}, "0,39", 3});
                continue;
            }
            cases.push_back({box, land, {"8"}, "8", 0});
            cases.push_back({box, land, {"Del", "7"}, "7", 1});
            cases.push_back({box, land, {"Del", "Del", "2", "0"}, "20", 2});
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(EveryBox, NumberBoxTyping, ::testing::ValuesIn(Cases()), CaseName);

TEST(NumberBox, ASecondTapChoosesTheNumberTypedSoFar)
{
    for (TBox box : {TBox::Anzahl, TBox::TextSize}) {
        TBoxWindow window(box);
        window.Tap(TLand::LeftOfDigits);
        window.Type({"9", "9", "9", "9", "9"});
        window.Tap(TLand::OnDigits);
        window.Type({"4"});
        EXPECT_EQ(window.Shown().toStdString(), "4") << BoxName(box);
    }
}

TEST(NumberBox, EnterPutsTheKeyboardAwayAndKeepsTheNumber)
{
    for (TBox box : {TBox::Anzahl, TBox::TextSize, TBox::DialogBox}) {
        TBoxWindow window(box);
        window.Tap(TLand::OnDigits);
        ASSERT_TRUE(window.KeyboardShown()) << BoxName(box);
        window.Type({"2", "5", "Enter"});
        EXPECT_FALSE(window.KeyboardShown()) << BoxName(box);
        EXPECT_EQ(window.Shown().toStdString(), "25") << BoxName(box);
    }
}

TEST(NumberBox, APriceCellsBoxIsWiderThanItsNumberAndBringsTheKeyboard)
{
    TBoxWindow window(TBox::PriceCell);
    QLineEdit *line = window.Line();
    ASSERT_NE(line, nullptr) << "a double tap on the price opens its box";
    EXPECT_EQ(line->text().toStdString(), "0,32");
    EXPECT_GE(line->width(), line->fontMetrics().horizontalAdvance(line->text()) + 8);
    auto *delegate = dynamic_cast<TNumberBoxDelegate *>(window.View()->itemDelegateForColumn(TArtikelGridAdapter::ColPreis));
    ASSERT_NE(delegate, nullptr);
    TKeyboardFields *keys = delegate->Keyboard();
    ASSERT_NE(keys, nullptr);
    ASSERT_NE(keys->Keyboard(), nullptr);
    EXPECT_TRUE(keys->Keyboard()->isVisible());
    window.Type({"0", ",", "3", "9", "Enter"});
    EXPECT_DOUBLE_EQ(window.Price(), 0.39);
    EXPECT_FALSE(keys->Keyboard()->isVisible());
}

// What is no price leaves the price cell as it was: the box shows what the
// dealer typed ("1.234,50", never another number made of it), Enter does not
// take it, and once the box closes the cell holds its own price. An emptied
// box is no price either (never a free article).
TEST(NumberBox, APriceCellKeepsItsPriceForWhatIsNoPrice)
{
    struct Case
    {
        const char *what;
        QStringList keys;
        const char *typed; // what the box shows before Enter
    };
    const Case cases[] = {
        {"grouped thousands", {"1", ".", "2", "3", "4", ",", "5", "0"}, "1.234,50"},
        {"emptied", {"Del"}, ""},
        {"two commas", {"1", ",", "2", ",", "3"}, "1,2,3"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TBoxWindow window(TBox::PriceCell);
        QPointer<QLineEdit> line = window.Line();
        ASSERT_NE(line, nullptr);
        window.Type(c.keys);
        EXPECT_EQ(line->text().toStdString(), c.typed);
        window.Type({QStringLiteral("Enter")});
        EXPECT_DOUBLE_EQ(window.Price(), 0.32);
        EXPECT_TRUE(line && line->isVisible()) << "the box stays open on what it cannot take";
        // The dealer taps away: the box closes, the cell keeps its price.
        window.View()->setFocus();
        Settle();
        EXPECT_DOUBLE_EQ(window.Price(), 0.32);
        EXPECT_EQ(window.Shown().toStdString(), "0,32");
    }
}

// One tap on the price cell opens its box with the price chosen whole.
TEST(NumberBox, ATapOnAPriceCellOpensItsBox)
{
    TBoxWindow window(TBox::PriceCell);
    QTableView *view = window.View();
    const QRect r = view->visualRect(window.PriceIndex());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, r.center());
    Settle();
    auto *line = view->findChild<QLineEdit *>(QStringLiteral("edtNumberCell"));
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(line->isVisible());
    EXPECT_EQ(line->selectedText().toStdString(), "0,32");
}

TEST(NumberBox, ReadsADecimalWithACommaOrAPointAndNothingElse)
{
    const std::pair<const char *, std::optional<double>> cases[] = {
        {"0,39", 0.39}, {"0.39", 0.39}, {",5", 0.5}, {"12", 12.0}, {"-1,25", -1.25}, {"3,", 3.0},
        {"", std::nullopt}, {",", std::nullopt}, {"1.234,50", std::nullopt}, {"1,2,3", std::nullopt},
        {"abc", std::nullopt}, {"1e3", std::nullopt},
    };
    for (const auto &[text, expected] : cases) {
        double value = -99.0;
        const bool ok = TNumberBox::ReadDecimal(QString::fromLatin1(text), &value);
        EXPECT_EQ(ok, expected.has_value()) << text;
        if (expected && ok) {
            EXPECT_DOUBLE_EQ(value, *expected) << text;
        }
    }
}

} // namespace

} // namespace tst_numberbox
