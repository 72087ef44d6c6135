/*
 * Collects a text and its look for drawing on a picture, without drawing anything itself. The
 * constructor builds the controls, lets FormCreate fill in the defaults and only then connects the
 * signals. From there on, box changes, button clicks and key releases meet in Changed, which calls
 * OnChange; the owner then reads the current state back through the getters. Alignment and
 * direction live in two members that reset each other, while the rest of the state stays in the
 * widgets.
 */
#include "ufrmimageeditortextinput.h"

#include "uimagetoollook.h"

#include <QComboBox>
#include <QFontComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTextCursor>
#include <QVBoxLayout>

namespace pelvaro {

namespace {

struct TNamedColor
{
    const char *name;
    QRgb rgb;
};

// The colours offered for text, black first.
constexpr TNamedColor kColors[] = {
    {"Schwarz", 0x000000}, {"Weiß", 0xffffff},    {"Rot", 0xff0000},     {"Grün", 0x008000},
    {"Blau", 0x0000ff},    {"Gelb", 0xffff00},    {"Orange", 0xffa500},  {"Violett", 0x800080},
    {"Grau", 0x808080},    {"Silber", 0xc0c0c0},  {"Dunkelrot", 0x800000}, {"Marineblau", 0x000080},
};

// Draws a 24 by 24 pixel icon filled with the colour. The grey outline keeps a swatch such as
// white visible on a light list.
QIcon Swatch(QColor c)
{
    QPixmap pm(24, 24);
    pm.fill(c);
    QPainter p(&pm);
    p.setPen(Qt::darkGray);
    // With a one-pixel pen the outline covers pixels 0 to 23, the outermost ones of the pixmap; a
    // size of 24 would push the right and bottom edges outside.
    p.drawRect(0, 0, 23, 23);
    return QIcon(pm);
}

} // namespace

TFrmImageEditorTextInput::TFrmImageEditorTextInput(QWidget *parent)
    : QDialog(parent, Qt::Tool | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("FrmImageEditorTextInput"));
    setWindowTitle(QStringLiteral("Texteingabe"));

    cbxFont = new QFontComboBox(this);
    cbxFont->setObjectName(QStringLiteral("cbxFont"));
    cbxFont->setFontFilters(QFontComboBox::ScalableFonts);
    cbxFont->setEditable(false);
    cbxColor = new QComboBox(this);
    cbxColor->setObjectName(QStringLiteral("cbxColor"));
    for (const TNamedColor &c : kColors)
        cbxColor->addItem(Swatch(QColor(c.rgb)), QString::fromUtf8(c.name), QColor(c.rgb));
    cbxFontSize = new QComboBox(this);
    cbxFontSize->setObjectName(QStringLiteral("cbxFontSize"));
    cbxFontSize->setEditable(true);
    // A typed size is used without joining the list, so the list keeps just the entries from
    // FontSizes.
    cbxFontSize->setInsertPolicy(QComboBox::NoInsert);
    // Typing is limited to one to three digits. An empty box can still occur while the user edits,
    // which GetFontSize covers.
    cbxFontSize->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{1,3}")), cbxFontSize));

    auto button = [this](const char *name, const QString &caption, const QString &hint) {
        auto *b = new QPushButton(caption, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setToolTip(hint);
        // Otherwise a push button in a dialog may react to Enter pressed in another control.
        b->setAutoDefault(false);
        return b;
    };
    btnAlignLeft = button("btnAlignLeft", QStringLiteral("Links"), QStringLiteral("Linksbündig"));
    btnAlignCenter = button("btnAlignCenter", QStringLiteral("Mitte"), QStringLiteral("Zentriert"));
    btnAlignRight = button("btnAlignRight", QStringLiteral("Rechts"), QStringLiteral("Rechtsbündig"));
    btnFontDirectionBottomUp = button("btnFontDirectionBottomUp", QStringLiteral("↑"), QStringLiteral("von unten nach oben"));
    btnFontDirectionUpBottom = button("btnFontDirectionUpBottom", QStringLiteral("↓"), QStringLiteral("von oben nach unten"));
    cxButton2 = button("cxButton2", QStringLiteral("Text übernehmen"), QStringLiteral("Text übernehmen"));
    btnCancel = button("btnCancel", QStringLiteral("Texteingabe abbrechen"), QStringLiteral("Texteingabe abbrechen"));
    edtTextInput = new QPlainTextEdit(this);
    edtTextInput->setObjectName(QStringLiteral("edtTextInput"));
    edtTextInput->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Tab leaves the text field instead of putting a tab character into the text.
    edtTextInput->setTabChangesFocus(true);

    ApplyImageToolLook(this,
                       {cbxFont, cbxColor, cbxFontSize, btnAlignLeft, btnAlignCenter, btnAlignRight,
                        btnFontDirectionBottomUp, btnFontDirectionUpBottom, cxButton2, btnCancel},
                       cxButton2, btnCancel);
    edtTextInput->setMinimumHeight(2 * ImageToolScreen().minTouch);

    auto *boxes = new QHBoxLayout;
    boxes->addWidget(cbxFont, 3);
    boxes->addWidget(cbxColor, 2);
    boxes->addWidget(cbxFontSize, 1);
    auto *layoutButtons = new QHBoxLayout;
    for (QPushButton *b : {btnAlignLeft, btnAlignCenter, btnAlignRight, btnFontDirectionBottomUp, btnFontDirectionUpBottom})
        layoutButtons->addWidget(b);
    auto *closing = new QHBoxLayout;
    closing->addStretch();
    closing->addWidget(cxButton2);
    closing->addWidget(btnCancel);
    QVBoxLayout *main = BuildToolWindowFrame(this);
    main->addLayout(boxes);
    main->addLayout(layoutButtons);
    main->addWidget(edtTextInput);
    main->addLayout(closing);

    // Runs before the connects below, so filling the boxes does not call OnChange for each entry
    // and selection.
    FormCreate();

    connect(cbxFont, &QFontComboBox::currentFontChanged, this, [this] { Changed(); });
    connect(cbxColor, &QComboBox::currentIndexChanged, this, [this] { Changed(); });
    connect(cbxFontSize, &QComboBox::currentTextChanged, this, [this] { Changed(); });
    connect(btnAlignLeft, &QPushButton::clicked, this, [this] { SetAlignment(AlignLeft); });
    connect(btnAlignCenter, &QPushButton::clicked, this, [this] { SetAlignment(AlignCenter); });
    connect(btnAlignRight, &QPushButton::clicked, this, [this] { SetAlignment(AlignRight); });
    connect(btnFontDirectionBottomUp, &QPushButton::clicked, this, [this] { SetDirection(BottomUp); });
    connect(btnFontDirectionUpBottom, &QPushButton::clicked, this, [this] { SetDirection(TopDown); });
    connect(cxButton2, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
    // The filter sees key events of the text field before the field does, and focus events of the
    // three boxes.
    for (QWidget *w : std::initializer_list<QWidget *>{cbxFont, cbxColor, cbxFontSize, edtTextInput})
        w->installEventFilter(this);
}

// Tests each number against the step of its range, which yields 30, 32, 34, 36, 40, 48, 56, 64,
// 80, 96, 120 and 144. For example, 38 already falls under step 8 and is left out, and 112 is no
// multiple of 24.
QList<int> TFrmImageEditorTextInput::FontSizes()
{
    QList<int> sizes;
    for (int s = 30; s <= 150; ++s) {
        const int step = s < 38 ? 2 : s <= 56 ? 8 : s <= 96 ? 16 : 24;
        if (s % step == 0)
            sizes << s;
    }
    return sizes;
}

void TFrmImageEditorTextInput::FormCreate()
{
    cbxFont->setCurrentFont(QFont(QStringLiteral("Arial")));
    cbxColor->setCurrentIndex(0);
    for (int s : FontSizes())
        cbxFontSize->addItem(QString::number(s));
    // Index 2 is the third entry of FontSizes, 34; a change to that list moves this default.
    cbxFontSize->setCurrentIndex(2);
}

void TFrmImageEditorTextInput::Changed()
{
    if (OnChange)
        OnChange();
}

// Reports a typed change on key release, because at key press the field has not yet taken the
// character. Focus reaching one of the boxes is reported too, but not focus reaching the text
// field.
bool TFrmImageEditorTextInput::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == edtTextInput) {
        if (event->type() == QEvent::KeyPress) {
            auto *key = static_cast<QKeyEvent *>(event);
            if (key->key() == Qt::Key_Escape) {
                // Goes through the button so that Escape ends the dialog the same way as a click;
                // returning true keeps the key from being handled a second time.
                btnCancel->click();
                return true;
            }
            // New text is always appended.
            edtTextInput->moveCursor(QTextCursor::End);
        } else if (event->type() == QEvent::KeyRelease) {
            Changed();
        }
    } else if (event->type() == QEvent::FocusIn) {
        Changed();
    }
    return QDialog::eventFilter(watched, event);
}

QString TFrmImageEditorTextInput::GetFontName() const
{
    return cbxFont->currentFont().family();
}

QFont::Style TFrmImageEditorTextInput::GetFontStyle() const
{
    return cbxFont->currentFont().style();
}

bool TFrmImageEditorTextInput::GetFontBold() const
{
    return cbxFont->currentFont().bold();
}

QColor TFrmImageEditorTextInput::GetColor() const
{
    const QVariant v = cbxColor->currentData();
    // Without a selected entry there is no data, and the text falls back to black.
    return v.isValid() ? v.value<QColor>() : QColor(Qt::black);
}

int TFrmImageEditorTextInput::GetFontSize() const
{
    const QString text = cbxFontSize->currentText().trimmed();
    return text.isEmpty() ? 30 : text.toInt();
}

// Splits at line breaks and drops the empty piece behind a final one: "A\nB\n" gives A and B. Only
// one piece is dropped, so "A\n\n" gives A and an empty line.
QStringList TFrmImageEditorTextInput::GetLines() const
{
    const QString text = edtTextInput->toPlainText();
    if (text.isEmpty())
        return {};
    QStringList lines = text.split(QLatin1Char('\n'));
    if (text.endsWith(QLatin1Char('\n')))
        lines.removeLast();
    return lines;
}

// Counts the line the cursor has just opened as well: "A\nB\n" gives 3 although GetLines returns
// two entries.
int TFrmImageEditorTextInput::GetLineCount() const
{
    const QString text = edtTextInput->toPlainText();
    if (text.isEmpty())
        return 1;
    return static_cast<int>(GetLines().size()) + (text.endsWith(QLatin1Char('\n')) ? 1 : 0);
}

bool TFrmImageEditorTextInput::IsTextFocused() const
{
    return edtTextInput->hasFocus();
}

void TFrmImageEditorTextInput::FocusText()
{
    edtTextInput->setFocus(Qt::OtherFocusReason);
}

// Scans all entries without relying on their order. With the list from FontSizes, 50 selects 48,
// while 20 finds nothing and changes nothing.
void TFrmImageEditorTextInput::SelectFontSize(int size)
{
    int best = -1;
    for (int i = 0; i < cbxFontSize->count(); ++i) {
        const int s = cbxFontSize->itemText(i).toInt();
        if (s <= size && (best < 0 || s > cbxFontSize->itemText(best).toInt()))
            best = i;
    }
    if (best >= 0)
        cbxFontSize->setCurrentIndex(best);
}

// Resets the direction first, since alignment and vertical text exclude each other. The focus
// returns to the text field so that typing can go on; that focus change is not reported by
// eventFilter, which leaves the single Changed call at the end.
void TFrmImageEditorTextInput::SetAlignment(TAlignment a)
{
    m_direction = Horizontal;
    m_alignment = a;
    FocusText();
    Changed();
}

// Counterpart of SetAlignment: both members are set before Changed runs, so the callback never
// reads a vertical direction together with a centred or right alignment.
void TFrmImageEditorTextInput::SetDirection(TDirection d)
{
    m_alignment = AlignLeft;
    m_direction = d;
    FocusText();
    Changed();
}

} // namespace pelvaro
