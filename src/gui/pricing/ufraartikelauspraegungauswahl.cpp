/*
 * Builds a title label and a combo box for each option of an article, arranges them in a
 * scrollable grid and turns the chosen texts back into value keys. Load replaces the rows,
 * preselects values and ends in Arrange, which also runs on a resize and after font or style
 * changes. The position in m_rows is the row number used throughout, and m_content is the parent
 * of the row widgets. GetCodes validates first, so its result is reached when every row has a
 * value, and Load accepts the same blank-separated format again.
 */
#include "ufraartikelauspraegungauswahl.h"

#include "business/catalogue/uartikel.h"
#include "gui/skin/ukiosklook.h"
#include "gui/skin/uskinlayout.h"
#include "system/platform/uscreenresolution.h"
#include "gui/utouchscrolling.h"
#include "gui/uguivalidator.h"
#include "system/uexception.h"

#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>

namespace pelvaro {

namespace {
// Between an option's title and its box, and between two options.
constexpr int kTitleGap = KioskLook::SpaceXs;
constexpr int kEntryGap = KioskLook::SpaceS;

const KioskLook::TScreenLook &screenLook()
{
    const TScreenResolution screen = SkinEnvironment::ScreenResolution();
    return KioskLook::ForScreen(screen.Width(), screen.Height());
}
} // namespace

// m_artikel starts with the held empty article instead of null, so code that goes through it works
// before the first Load.
TFraArtikelAuspraegungAuswahl::TFraArtikelAuspraegungAuswahl(QWidget *parent)
    : QWidget(parent)
    , m_artikel(TArtikelKatalog::Halten(nullptr, TArtikelKatalog::LeererArtikel()))
{
    setObjectName(QStringLiteral("FraArtikelAuspraegungAuswahl"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("scrOptionen"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Arrange sizes m_content itself; a resizable widget would be stretched to the viewport and
    // lose the computed size.
    m_scroll->setWidgetResizable(false);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    m_content = new QWidget;
    m_content->setObjectName(QStringLiteral("grdOptionen"));
    // The scroll area takes ownership of m_content here, which was created without a parent.
    m_scroll->setWidget(m_content);
    EnableTouchScrolling(m_scroll);
    layout->addWidget(m_scroll);
}

TFraArtikelAuspraegungAuswahl::~TFraArtikelAuspraegungAuswahl() = default;

// A null article is replaced by the empty one, which leaves the grid without rows if that article
// has no options.
void TFraArtikelAuspraegungAuswahl::Load(TArtikelPtr artikel, const QString &codes)
{
    m_artikel = artikel ? std::move(artikel) : TArtikelKatalog::Halten(nullptr, TArtikelKatalog::LeererArtikel());
    QString c = codes;
    // The defaults apply to an entirely empty string. A single blank is not empty: it splits into
    // no codes, so every box then starts without a choice.
    if (c.isEmpty()) {
        QStringList defaults;
        for (const TArtikelAuspraegung &o : m_artikel->Auspraegungen())
            if (!o.Default.isEmpty())
                defaults << o.Default;
        c = defaults.join(u' ');
    }
    m_codes = c.split(u' ', Qt::SkipEmptyParts);

    // Deleting the boxes also drops their connections, so no handler with a row index of the
    // previous article remains. The vector is cleared right after, as its pointers are dangling
    // then.
    for (TRow &row : m_rows) {
        delete row.title;
        delete row.box;
    }
    m_rows.clear();
    m_currentRow = -1;
    const KioskLook::TScreenLook &look = screenLook();
    for (const TArtikelAuspraegung &o : m_artikel->Auspraegungen()) {
        TRow row;
        row.type = o.Type;
        row.title = new QLabel(o.Title, m_content);
        row.title->setObjectName(QStringLiteral("lblOption") + o.Type);
        row.title->setStyleSheet(QStringLiteral("color: %1; background: transparent; font-size: %2px;")
                                     .arg(KioskLook::Colour(KioskLook::TColourRole::Text).name())
                                     .arg(KioskLook::TextPx(look, KioskLook::TTextRole::Body)));
        row.box = new QComboBox(m_content);
        row.box->setObjectName(QStringLiteral("cbxOption") + o.Type);
        // Sized here, never by the box itself (a box adjusting to its contents
        // would shrink to its text's height a moment after being filled).
        row.box->setSizeAdjustPolicy(QComboBox::AdjustToContentsOnFirstShow);
        // The open list's lines are a finger's target too.
        row.box->setItemDelegate(new QStyledItemDelegate(row.box));
        row.box->setStyleSheet(
            QStringLiteral("QComboBox QAbstractItemView::item { min-height: %1px; }").arg(look.minTouch));
        for (const TArtikelAuspraegungValue &v : o.Values())
            row.box->addItem(v.Text);
        // The value whose key one of the codes names; the last match wins.
        int chosen = -1;
        // Codes are not tied to an option: each is compared with the keys of every option,
        // ignoring case. With the codes "a b" and the values a and b in one option, index 0 is
        // chosen first and then replaced by 1.
        for (const QString &code : m_codes)
            for (int i = 0; i < static_cast<int>(o.Values().size()); ++i)
                if (o.Values()[static_cast<std::size_t>(i)].Key.compare(code, Qt::CaseInsensitive) == 0)
                    chosen = i;
        // Filling an empty box selects its first item by itself. Setting -1 takes that back, so an
        // option without a matching code stays blank and ValidateSelection reports it.
        row.box->setCurrentIndex(chosen);
        // Taken before the push_back below, so it equals the position this row gets. The signal
        // "activated" comes from the user's choice and not from setCurrentIndex, so SetRowValue
        // leaves m_currentRow alone.
        const int index = int(m_rows.size());
        connect(row.box, &QComboBox::activated, this, [this, index] { m_currentRow = index; });
        // Their fonts may come later from the page's style sheet: arranged anew then.
        row.title->installEventFilter(this);
        row.box->installEventFilter(this);
        row.title->show();
        row.box->show();
        m_rows.push_back(row);
    }
    Arrange();
}

void TFraArtikelAuspraegungAuswahl::Clear()
{
    m_artikel = TArtikelKatalog::Halten(nullptr, TArtikelKatalog::LeererArtikel());
    m_codes.clear();
}

QLabel *TFraArtikelAuspraegungAuswahl::TitleLabel(int row) const
{
    return row >= 0 && row < RowCount() ? m_rows[size_t(row)].title : nullptr;
}

QComboBox *TFraArtikelAuspraegungAuswahl::ValueBox(int row) const
{
    return row >= 0 && row < RowCount() ? m_rows[size_t(row)].box : nullptr;
}

// Empty for a row out of range, a box without choice and a value whose text is empty;
// ValidateSelection treats them alike.
QString TFraArtikelAuspraegungAuswahl::RowValue(int row) const
{
    const QComboBox *box = ValueBox(row);
    return box && box->currentIndex() >= 0 ? box->currentText() : QString();
}

// The text must match an item exactly, including case; an unknown text gives -1 and empties the
// box. A row out of range is ignored.
void TFraArtikelAuspraegungAuswahl::SetRowValue(int row, const QString &text)
{
    if (QComboBox *box = ValueBox(row))
        box->setCurrentIndex(box->findText(text));
}

// The loop does not stop by itself at the first empty row: it counts on the abort that Validate
// raises for a false condition.
void TFraArtikelAuspraegungAuswahl::ValidateSelection()
{
    for (int row = 0; row < RowCount(); ++row) {
        if (!RowValue(row).isEmpty())
            continue;
        QString message = QStringLiteral("Bitte wählen Sie eine Option.");
        // The equals sign belongs to the key, so type "A" does not pick up the line "alertAB=...".
        // From "alertA=Text" the part after the sign, "Text", becomes the message.
        const QString key = QStringLiteral("alert") + m_rows[size_t(row)].type + u'=';
        for (const QString &line : AlertTexts)
            if (line.startsWith(key)) {
                message = line.mid(key.size());
                break;
            }
        // Set before Validate, which leaves this method by its abort. Scrolling comes first too,
        // so the box is in view when it gets the focus.
        m_currentRow = row;
        m_scroll->ensureWidgetVisible(m_rows[size_t(row)].box);
        TGuiValidator::Validate(false, m_rows[size_t(row)].box, TMsgDlgType::Warning, message);
    }
}

// Values are found again by option type and shown text, not by box index, in the article that Load
// stored.
QString TFraArtikelAuspraegungAuswahl::GetCodes()
{
    ValidateSelection();
    QStringList keys;
    for (int row = 0; row < RowCount(); ++row) {
        const TArtikelAuspraegung *option = m_artikel->FindAuspraegung(m_rows[size_t(row)].type, true);
        const TArtikelAuspraegungValue *value = option->FindValueByText(RowValue(row), true);
        keys << value->Key;
    }
    return keys.join(u' ');
}

void TFraArtikelAuspraegungAuswahl::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    Arrange();
}

void TFraArtikelAuspraegungAuswahl::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        Arrange();
}

// Watches the titles and boxes without consuming their events. A burst of changes leads to one
// queued Arrange. Events raised while Arrange runs are ignored, because its own ensurePolished
// calls send Polish events and would otherwise start it again and again.
bool TFraArtikelAuspraegungAuswahl::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::FontChange:
    case QEvent::StyleChange:
    case QEvent::Polish:
        if (!m_arranging && !m_arrangeQueued) {
            m_arrangeQueued = true;
            // Passing this as context drops the queued call if the widget is destroyed before it
            // runs.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    m_arrangeQueued = false;
                    Arrange();
                },
                Qt::QueuedConnection);
        }
        break;
    default: break;
    }
    return QWidget::eventFilter(watched, event);
}

// One height for all rows: the tallest box, but at least the touch size. Hints of 30 and 34 with a
// touch size of 44 give 44.
int TFraArtikelAuspraegungAuswahl::RowHeight() const
{
    int hint = 0;
    for (const TRow &row : m_rows)
        hint = std::max(hint, row.box->sizeHint().height());
    return std::max(hint, screenLook().minTouch);
}

// Measures titles and boxes, finds the largest number of entries per line that fits, then places
// the widgets and sizes m_content. Without rows the content shrinks to nothing and m_perLine stays
// 0.
void TFraArtikelAuspraegungAuswahl::Arrange()
{
    m_arranging = true;
    // Resets the flag on every way out, including the early return; left set, it would make
    // eventFilter ignore later font changes.
    struct TDone
    {
        bool &flag;
        ~TDone() { flag = false; }
    } done{m_arranging};
    const int n = RowCount();
    m_perLine = 0;
    if (n == 0) {
        m_content->resize(0, 0);
        return;
    }
    std::vector<int> titleWidths, boxWidths;
    for (const TRow &row : m_rows) {
        // Style sheet fonts take effect with polishing, so measuring before it would give widths
        // for the wrong font.
        row.title->ensurePolished();
        row.box->ensurePolished();
        titleWidths.push_back(row.title->fontMetrics().horizontalAdvance(row.title->text()) + 2);
        boxWidths.push_back(row.box->sizeHint().width());
    }
    const int rowHeight = RowHeight();
    const int scrollBar = m_scroll->verticalScrollBar()->sizeHint().width();

    // The widest columns of an arrangement with k entries a line.
    int titleGap = kTitleGap;
    // Entry i stands in column i % k. With three entries and k = 2, entries 0 and 2 share column
    // 0: titles of 50, 80 and 60 give column widths 60 and 80. titleGap is captured by reference,
    // so the compact pass below sees its new value 0.
    const auto columns = [&](int k, std::vector<int> &titles, std::vector<int> &boxes) {
        titles.assign(size_t(k), 0);
        boxes.assign(size_t(k), 0);
        for (int i = 0; i < n; ++i) {
            titles[size_t(i % k)] = std::max(titles[size_t(i % k)], titleWidths[size_t(i)]);
            boxes[size_t(i % k)] = std::max(boxes[size_t(i % k)], boxWidths[size_t(i)]);
        }
        int total = kEntryGap * (k - 1);
        for (int c = 0; c < k; ++c)
            total += titles[size_t(c)] + titleGap + boxes[size_t(c)];
        return total;
    };
    // Rounds up: five entries at two per line need (5 + 2 - 1) / 2 = 3 lines.
    const auto linesFor = [n](int k) { return (n + k - 1) / k; };
    const auto heightFor = [&](int lines) { return lines * rowHeight + (lines - 1) * kTitleGap; };

    // As many entries a line as fit the width; when the lines then overflow the
    // height, the scroll bar takes its part of the width.
    std::vector<int> titles, boxes;
    int width = 1;
    int perLine = 1;
    int needed = 0;
    const auto fit = [&] {
        width = std::max(1, this->width());
        for (int pass = 0; pass < 2; ++pass) {
            perLine = 1;
            for (int k = n; k >= 1; --k)
                if (columns(k, titles, boxes) <= width) {
                    perLine = k;
                    break;
                }
            // When no k fits, perLine stays 1 and this total exceeds the width, which is the sign
            // for the compact form.
            needed = columns(perLine, titles, boxes);
            // The second pass ends here even if the height still overflows, so width keeps the
            // value without the scroll bar.
            if (heightFor(linesFor(perLine)) <= height() || pass == 1)
                break;
            width = std::max(1, this->width() - scrollBar);
        }
    };
    fit();
    // Too narrow for even one title beside its box: the boxes alone, each
    // whole, their titles told when a box is touched (its tooltip).
    m_compact = needed > width;
    if (m_compact) {
        // With title widths and gap at 0, the same fit computes columns of boxes alone and may
        // place more of them on a line.
        std::fill(titleWidths.begin(), titleWidths.end(), 0);
        titleGap = 0;
        fit();
    }
    for (const TRow &row : m_rows) {
        row.title->setVisible(!m_compact);
        row.box->setToolTip(m_compact ? row.title->text() : QString());
    }
    m_perLine = perLine;
    const int lines = linesFor(perLine);
    // One line fills the height it is given; the boxes share the spare width.
    const int lineHeight = lines == 1 ? std::max(rowHeight, height()) : rowHeight;
    // Shared per entry with integer division: 500 wide, 440 needed and two entries give 30 more
    // pixels to each box.
    const int spare = std::max(0, width - needed) / perLine;
    int x = 0;
    std::vector<int> columnX;
    for (int c = 0; c < perLine; ++c) {
        columnX.push_back(x);
        x += titles[size_t(c)] + titleGap + boxes[size_t(c)] + spare + kEntryGap;
    }
    // x carries one gap too many after the last column. Where even the boxes exceed the width, the
    // content becomes wider than the view and scrolls sideways.
    const int contentWidth = std::max(width, x - kEntryGap);
    for (int i = 0; i < n; ++i) {
        const int c = i % perLine;
        const int y = (i / perLine) * (lineHeight + kTitleGap);
        const TRow &row = m_rows[size_t(i)];
        row.title->setGeometry(columnX[size_t(c)], y, titles[size_t(c)], lineHeight);
        row.title->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        row.box->setGeometry(columnX[size_t(c)] + titles[size_t(c)] + titleGap, y, boxes[size_t(c)] + spare, lineHeight);
    }
    m_content->resize(contentWidth, lines * lineHeight + (lines - 1) * kTitleGap);
}

} // namespace pelvaro
