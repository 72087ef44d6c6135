/*
 * Puts the look of one calendar area into touch controls and writes it back on request. Loading
 * keeps pointers into the area's model and fills the controls; changes stay in the controls until
 * the matching save, so the loaded objects have to live and stay in place until then, and a save
 * without a load changes nothing. The title and cell frames tell each font row the box and the
 * texts it has to serve, and the row has the renderer work out the largest size it may offer. The
 * preview stands apart: it draws the area it is handed, not what the controls hold.
 */
#include "ufrakalenderareacustomizeframes.h"

#include "gui/skin/ukiosklook.h"
#include "plugin/common/gui/layouteditor/ucomboboxcolorrepository.h"
#include "plugin/common/gui/layouteditor/ucomboboxfontrepository.h"
#include "plugin/kalender/model/ukalenderprojektdefinition.h"
#include "plugin/kalender/render/ukalenderlayouteditorkalenderrenderer.h"
#include "system/uexception.h"

#include <QCheckBox>
#include <QDate>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace pelvaro {

namespace ufrakalenderareacustomizeframes {

// The height of every touch control here, and also of each line in the border grid, so that a line
// left empty is as high as one with controls.
constexpr int kRowHeight = KioskLook::ButtonHeight;
constexpr int kRowGap = 5;

// A square button that stays down while its style is on. It takes no focus, so a tap on it does
// not end editing elsewhere by itself; the click handler decides where the focus goes.
QToolButton *StyleButton(const QString &caption, QWidget *parent, const QString &name)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setText(caption);
    button->setCheckable(true);
    button->setMinimumSize(kRowHeight, kRowHeight);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

void TouchHeight(QWidget *w)
{
    w->setMinimumHeight(kRowHeight);
}

} // namespace ufrakalenderareacustomizeframes

namespace fr = ufrakalenderareacustomizeframes;

// --- font row ---------------------------------------------------------------------------

TFraKalenderAreaCustomizeFont::TFraKalenderAreaCustomizeFont(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FraKalenderAreaCustomizeFont"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    lblCaption = new QLabel(this);
    // The same minimum width as the content label of the title frame, so the controls of both
    // lines start at one left edge.
    lblCaption->setMinimumWidth(120);
    cbxFont = new TFontComboBox(this);
    cbxFont->setObjectName(QStringLiteral("cbxFont"));
    cbxColor = new TColorComboBox(this);
    cbxColor->setObjectName(QStringLiteral("cbxColor"));
    edtSize = new QSpinBox(this);
    edtSize->setObjectName(QStringLiteral("edtSize"));
    edtSize->setRange(1, 999);
    btnBold = fr::StyleButton(QStringLiteral("F"), this, QStringLiteral("btnBold"));
    btnItalic = fr::StyleButton(QStringLiteral("k"), this, QStringLiteral("btnItalic"));
    btnUnderline = fr::StyleButton(QStringLiteral("U"), this, QStringLiteral("btnUnderline"));
    // Each button shows its letter in the style it switches.
    QFont bold = btnBold->font();
    bold.setBold(true);
    btnBold->setFont(bold);
    QFont italic = btnItalic->font();
    italic.setItalic(true);
    btnItalic->setFont(italic);
    QFont underline = btnUnderline->font();
    underline.setUnderline(true);
    btnUnderline->setFont(underline);
    for (QWidget *w : std::initializer_list<QWidget *>{cbxFont, cbxColor, edtSize})
        fr::TouchHeight(w);
    cbxFont->setMinimumWidth(220);
    cbxColor->setMinimumWidth(110);
    edtSize->setMinimumWidth(110);
    row->addWidget(lblCaption);
    row->addWidget(cbxFont, 1);
    row->addWidget(cbxColor);
    row->addWidget(edtSize);
    row->addWidget(btnBold);
    row->addWidget(btnItalic);
    row->addWidget(btnUnderline);
    // m_styles is the truth and the buttons only show it. The bit is toggled first, because both
    // the button update and the size limit read m_styles: bold on may lower the largest size
    // offered.
    const auto flip = [this](unsigned style) {
        m_styles ^= style;
        UpdateStyleButtons();
        LimitSize();
        cbxFont->setFocus();
    };
    // Another typeface needs other room for the same texts, so the limit is measured anew. Before
    // a font and a room are set this only opens the full range.
    connect(cbxFont, &TFontComboBox::FontChanged, this, [this] { LimitSize(); });
    connect(btnBold, &QToolButton::clicked, this, [flip] { flip(fsBold); });
    connect(btnItalic, &QToolButton::clicked, this, [flip] { flip(fsItalic); });
    connect(btnUnderline, &QToolButton::clicked, this, [flip] { flip(fsUnderline); });
    TComboboxColorRepository::Instance().RegisterComboBox(cbxColor, false, false);
    TComboboxFontRepository::Instance().RegisterComboBox(cbxFont);
}

// The repositories are shared and outlive this row. The boxes are taken off here because they
// still exist at this point: QWidget's destructor deletes them only after this body has run.
TFraKalenderAreaCustomizeFont::~TFraKalenderAreaCustomizeFont()
{
    TComboboxColorRepository::Instance().UnregisterComboBox(cbxColor);
    TComboboxFontRepository::Instance().UnregisterComboBox(cbxFont);
}

// Keeps the pointer and copies the values into the controls; nothing goes back into the font
// before SaveFont. The font must not be null.
void TFraKalenderAreaCustomizeFont::LoadFont(const QString &caption, TKalenderProjektPageLayoutKalenderFont *font)
{
    m_font = font;
    lblCaption->setText(caption);
    cbxFont->SetFontName(font->Name);
    cbxColor->SetSelected(font->Color);
    // The model holds five units for each one shown, and the division drops the rest: 62 shows as
    // 12. The shown number is kept so that SaveFont can tell an untouched size from a changed one.
    m_shownSize = font->Size / 5;
    edtSize->setValue(m_shownSize);
    m_styles = font->Styles;
    UpdateStyleButtons();
    LimitSize();
}

// May come before or after LoadFont, since LimitSize measures only when it has both the room and
// the font.
void TFraKalenderAreaCustomizeFont::SetRoom(const TRoom &room)
{
    m_room = room;
    LimitSize();
}

// In the units of the size box, not of the model; 999 as long as there is nothing to measure
// against.
int TFraKalenderAreaCustomizeFont::LargestOffered() const
{
    return edtSize->maximum();
}

// Works on a copy of the font with the typeface and styles now chosen, so the model is untouched
// while the customer tries things out. Called after each change that can alter how much room the
// texts need.
void TFraKalenderAreaCustomizeFont::LimitSize()
{
    // An area of no size gives no room to measure against.
    if (!m_room || !m_font || m_room->Box.width() <= 0 || m_room->Box.height() <= 0) {
        edtSize->setMaximum(999);
        return;
    }
    // The font as the row shows it now.
    TKalenderProjektPageLayoutKalenderFont chosen = *m_font;
    // With no typeface chosen the measurement goes by the font's stored name, as SaveFont keeps it
    // too.
    if (!cbxFont->FontName().isEmpty())
        chosen.Name = cbxFont->FontName();
    chosen.Styles = m_styles;
    // The result is in model units and is divided by five, rounding down so the offered size never
    // exceeds it: 83 gives 16. Below 5 the limit is 1, the lowest value of the box. Lowering the
    // maximum pulls the box's value down with it; raising it later does not bring the old value
    // back.
    const int largest = TKalenderLayoutEditorKalenderRenderer::LargestFittingSize(
        chosen, m_room->Origin, m_room->Box, m_room->Texts, m_room->Scales, m_room->Across);
    // A size that would cut its text is not offered: the box stops at the
    // largest that stands whole (a larger one loaded comes down to it).
    edtSize->setMaximum(std::max(1, largest / 5));
}

// Sets the buttons from m_styles. setChecked does not emit clicked, so this cannot start another
// toggle.
void TFraKalenderAreaCustomizeFont::UpdateStyleButtons()
{
    btnBold->setChecked(m_styles & fsBold);
    btnItalic->setChecked(m_styles & fsItalic);
    btnUnderline->setChecked(m_styles & fsUnderline);
    // The typeface box itself is drawn in the chosen styles and so serves as a small preview; its
    // family and size stay.
    QFont preview = cbxFont->font();
    preview.setBold(m_styles & fsBold);
    preview.setItalic(m_styles & fsItalic);
    preview.setUnderline(m_styles & fsUnderline);
    cbxFont->setFont(preview);
}

void TFraKalenderAreaCustomizeFont::SaveFont()
{
    if (!m_font)
        return;
    // An empty choice keeps the name the font had.
    if (!cbxFont->FontName().isEmpty())
        m_font->Name = cbxFont->FontName();
    // Written only when the number differs from the one loaded, or rounding would alter untouched
    // fonts: 62 shows as 12 and would come back as 60. A size that the limit brought down counts
    // as changed: 100 loads as 20, a limit of 18 makes it 90.
    if (edtSize->value() != m_shownSize)
        m_font->Size = edtSize->value() * 5;
    m_font->Color = cbxColor->Selected();
    m_font->Styles = m_styles;
}

// --- title ----------------------------------------------------------------------------------

TFraKalenderAreaCustomizeTitle::TFraKalenderAreaCustomizeTitle(QWidget *parent) : TFraKalenderAraCustomizeAbstract(parent)
{
    auto *column = new QVBoxLayout(this);
    auto *contentRow = new QHBoxLayout();
    auto *label = new QLabel(QStringLiteral("Inhalt:"), this);
    label->setMinimumWidth(120);
    cbxContent = new QComboBox(this);
    cbxContent->setObjectName(QStringLiteral("cbxContent"));
    fr::TouchHeight(cbxContent);
    contentRow->addWidget(label);
    contentRow->addWidget(cbxContent, 1);
    column->addLayout(contentRow);
    FraFont = new TFraKalenderAreaCustomizeFont(this);
    column->addWidget(FraFont);
    column->addStretch(1);
    // Month with year needs more width than the month alone, so each change of the content
    // measures the font again. This also runs while LoadArea refills the box.
    connect(cbxContent, &QComboBox::currentIndexChanged, this, [this] { LimitToArea(); });
}

void TFraKalenderAreaCustomizeTitle::LoadArea(TKalenderProjektPageLayoutKalenderArea *area)
{
    using TContent = TKalenderProjektPageLayoutKalenderTitle::TContent;
    // Checked before anything is stored, so a refused area leaves the frame as it was.
    if (!area || !area->Title.Present)
        throw Exception(QStringLiteral("Argument AArea is supposed to be a TitleArea"));
    TFraKalenderAraCustomizeAbstract::LoadArea(area);
    cbxContent->clear();
    // A year title stays a year title: it gets a single entry. The other titles can switch between
    // the month alone and the month with its year.
    if (area->Title.Content == TContent::tcYear) {
        cbxContent->addItem(QStringLiteral("Jahr"), static_cast<int>(TContent::tcYear));
    } else {
        cbxContent->addItem(QStringLiteral("Monat"), static_cast<int>(TContent::tcMonth));
        cbxContent->addItem(QStringLiteral("Monat Jahr"), static_cast<int>(TContent::tcMonthYear));
    }
    // A content that is not in the list gives the index -1; SaveArea then leaves the stored
    // content alone.
    cbxContent->setCurrentIndex(cbxContent->findData(static_cast<int>(area->Title.Content)));
    FraFont->LoadFont(QStringLiteral("Schriftart"), &area->Title.Font);
    LimitToArea();
    Loaded = true;
}

void TFraKalenderAreaCustomizeTitle::LimitToArea()
{
    using TContent = TKalenderProjektPageLayoutKalenderTitle::TContent;
    // The content box can signal before the first area is loaded.
    if (!Area)
        return;
    // The choice in the box counts before the stored content, as it is not saved yet. While the
    // box is being emptied it has no current entry, and the stored content fills in.
    const TContent content = cbxContent->currentIndex() >= 0
                                 ? static_cast<TContent>(cbxContent->currentData().toInt())
                                 : Area->Title.Content;
    // An area without a valid month still needs a year for its sample texts.
    const int year = Area->JahrMonat.isValid() ? Area->JahrMonat.year() : QDate::currentDate().year();
    TFraKalenderAreaCustomizeFont::TRoom room;
    room.Origin = Area->Title.Origin;
    room.Box = QSize(Area->Width, Area->Height);
    // All twelve titles are measured, not just the month on show, so that a size chosen in May
    // also holds for a longer name such as September. The blanks keep a little space at both ends.
    for (int month = 1; month <= 12; ++month)
        room.Texts << u' ' + TKalenderLayoutEditorKalenderRenderer::TitleText(content, QDate(year, month, 1)) + u' ';
    room.Scales = Scales;
    room.Across = true;
    FraFont->SetRoom(room);
}

void TFraKalenderAreaCustomizeTitle::SaveArea()
{
    // Nothing was loaded, so there is no area to write to and the box holds no choice of the
    // customer.
    if (!Loaded)
        return;
    if (cbxContent->currentIndex() >= 0)
        Area->Title.Content = static_cast<TKalenderProjektPageLayoutKalenderTitle::TContent>(cbxContent->currentData().toInt());
    FraFont->SaveFont();
}

// --- cell text ---------------------------------------------------------------------------------

void TFraKalenderAreaCustomizeKalenderCellText::LoadCellText(TKalenderProjektPageLayoutKalenderCellText *text,
                                                            const TFraKalenderAreaCustomizeFont::TRoom &room)
{
    // The rows belong to the text loaded before. Deleting them also takes their boxes out of the
    // shared repositories and the rows out of the layout, which itself is kept.
    qDeleteAll(m_rows);
    m_rows.clear();
    // The rows one below the other, as wide as the frame (a row's controls
    // never lie over each other: the frame is as wide as its widest row asks).
    auto *column = qobject_cast<QVBoxLayout *>(layout());
    if (!column) {
        column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(fr::kRowGap);
        // This stretch stays the last item and holds the rows at the top; the rows are inserted
        // before it.
        column->addStretch(1);
    }
    const std::pair<const char *, TKalenderProjektPageLayoutKalenderFont *> fonts[] = {
        {"Standard", &text->Font}, {"Feiertag", &text->HolidayFont}, {"Inaktiv", &text->InactiveFont}};
    for (const auto &[caption, font] : fonts) {
        // A font that is not defined gets no row, so saving cannot define it by accident.
        if (!font->IsDefined())
            continue;
        auto *row = new TFraKalenderAreaCustomizeFont(this);
        row->LoadFont(QString::fromLatin1(caption), font);
        TFraKalenderAreaCustomizeFont::TRoom own = room;
        // The box, texts and scales are the same for all fonts of the item; only the origin comes
        // from the text itself.
        own.Origin = text->Origin;
        row->SetRoom(own);
        // The number of rows so far is the next place above the stretch: with only Standard and
        // Inaktiv defined they take places 0 and 1.
        column->insertWidget(static_cast<int>(m_rows.size()), row);
        m_rows << row;
    }
}

void TFraKalenderAreaCustomizeKalenderCellText::SaveCellText()
{
    for (TFraKalenderAreaCustomizeFont *row : m_rows)
        row->SaveFont();
}

// --- borders -------------------------------------------------------------------------------------

TFraKalenderAreaCustomizeBorderElement::TFraKalenderAreaCustomizeBorderElement(QWidget *parent) : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new QLabel(QStringLiteral("Typ"), this));
    cbxBorderTyp = new QComboBox(this);
    cbxBorderTyp->setObjectName(QStringLiteral("cbxBorderTyp"));
    cbxBorderTyp->addItem(QStringLiteral("Rechteck"));
    cbxBorderTyp->addItem(QStringLiteral("Linie"));
    // Only shows the kind of border. SaveBorder does not write the style back.
    cbxBorderTyp->setEnabled(false);
    row->addWidget(cbxBorderTyp);
    row->addWidget(new QLabel(QStringLiteral("Linie"), this));
    cbxLine = new TColorComboBox(this);
    cbxLine->setObjectName(QStringLiteral("cbxLine"));
    row->addWidget(cbxLine);
    lblBackground = new QLabel(QStringLiteral("Hintergrund"), this);
    row->addWidget(lblBackground);
    cbxBackground = new TColorComboBox(this);
    cbxBackground->setObjectName(QStringLiteral("cbxBackground"));
    row->addWidget(cbxBackground);
    chkTransparent = new QCheckBox(QStringLiteral("Transparent"), this);
    chkTransparent->setObjectName(QStringLiteral("chkTransparent"));
    row->addWidget(chkTransparent);
    row->addStretch(1);
    for (QWidget *w : std::initializer_list<QWidget *>{cbxBorderTyp, cbxLine, cbxBackground, chkTransparent})
        fr::TouchHeight(w);
    cbxLine->setMinimumWidth(110);
    cbxBackground->setMinimumWidth(110);
    // Surplus colours go from the end, so the first sixteen keep their places. The count allows
    // one entry more than the sixteen colours, and the loop ends as soon as either number is down
    // to its limit.
    for (TColorComboBox *box : {cbxLine, cbxBackground}) {
        TComboboxColorRepository::Instance().RegisterComboBox(box, true, false);
        // at most the standard colours
        while (box->count() > 16 + 1 && box->ColorCount() > 16)
            box->DeleteColorAt(box->ColorCount() - 1);
    }
}

// As in the font row: the shared repository must let go of the boxes before they are deleted.
TFraKalenderAreaCustomizeBorderElement::~TFraKalenderAreaCustomizeBorderElement()
{
    TComboboxColorRepository::Instance().UnregisterComboBox(cbxLine);
    TComboboxColorRepository::Instance().UnregisterComboBox(cbxBackground);
}

// Keeps the pointer for SaveBorder; the border must not be null.
void TFraKalenderAreaCustomizeBorderElement::LoadBorder(TKalenderProjektPageLayoutKalenderBorder *border)
{
    m_border = border;
    const bool rect = border->Style == TKalenderProjektPageLayoutKalenderBorder::TStyle::bsRect;
    cbxBorderTyp->setCurrentIndex(rect ? 0 : 1);
    cbxLine->SetSelected(border->Color);
    cbxBackground->SetSelected(border->BackColor);
    // Only an alpha of 0 counts as transparent. The state shown is kept so that a border in
    // between, say 128, is not altered by merely being loaded and saved.
    m_shownTransparent = border->BackAlpha == 0;
    chkTransparent->setChecked(m_shownTransparent);
    // A line has no inside to fill, so its background controls are hidden. They are still filled
    // above and SaveBorder still reads them.
    for (QWidget *w : std::initializer_list<QWidget *>{lblBackground, cbxBackground, chkTransparent})
        w->setVisible(rect);
}

void TFraKalenderAreaCustomizeBorderElement::SaveBorder()
{
    if (!m_border)
        return;
    m_border->Color = cbxLine->Selected();
    m_border->BackColor = cbxBackground->Selected();
    // Written only when the tick was changed: setting it gives 0, removing it gives 255. An alpha
    // of 128 with the box left unticked stays 128.
    if (chkTransparent->isChecked() != m_shownTransparent)
        m_border->BackAlpha = chkTransparent->isChecked() ? 0 : 255;
}

void TFraKalenderAreaCustomizeBorder::LoadBorders(TKalenderProjektPageLayoutKalenderCell *cell)
{
    qDeleteAll(Rows);
    Rows.clear();
    // A widget takes no second layout while it has one. A new grid also drops the line heights and
    // the stretch that the last cell left behind.
    delete layout();
    // Each border on the line of its index in the cell, as wide as the frame.
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(fr::kRowGap);
    int rows = 0;
    for (int i = 0; i < static_cast<int>(cell->Borders.size()); ++i) {
        TKalenderProjektPageLayoutKalenderBorder &border = cell->Borders[static_cast<std::size_t>(i)];
        if (!border.Visible)
            continue;
        auto *row = new TFraKalenderAreaCustomizeBorderElement(this);
        // The row keeps a pointer into the cell's list of borders, so that list must not be
        // rebuilt before SaveBorders.
        row->LoadBorder(&border);
        grid->addWidget(row, i, 0);
        Rows << row;
        rows = i + 1;
    }
    for (int i = 0; i < rows; ++i)
        grid->setRowMinimumHeight(i, fr::kRowHeight);
    grid->setRowStretch(rows, 1);
}

void TFraKalenderAreaCustomizeBorder::SaveBorders()
{
    for (TFraKalenderAreaCustomizeBorderElement *row : Rows)
        row->SaveBorder();
}

// --- cell frame -------------------------------------------------------------------------------------

TFraKalenderAreaCustomizeKalender::TFraKalenderAreaCustomizeKalender(QWidget *parent)
    : TFraKalenderAraCustomizeAbstract(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    PageControl = new QTabWidget(this);
    PageControl->tabBar()->hide(); // the dialog's element box chooses the tab
    // The rows take the tab's width; the dialog's content scrolls by finger
    // where the screen is too low for them.
    const auto tab = [this](QWidget *content, const QString &caption) { PageControl->addTab(content, caption); };
    // Created without a parent: adding them as tabs hands them to the tab widget. The order in
    // which the tabs are added is the one LoadCell counts by.
    FraDay = new TFraKalenderAreaCustomizeKalenderCellText();
    FraWeekday = new TFraKalenderAreaCustomizeKalenderCellText();
    FraHolidayName = new TFraKalenderAreaCustomizeKalenderCellText();
    FraCalWeek = new TFraKalenderAreaCustomizeKalenderCellText();
    FraBorders = new TFraKalenderAreaCustomizeBorder();
    tab(FraDay, QStringLiteral("Kalendertag"));
    tab(FraWeekday, QStringLiteral("Wochentag"));
    tab(FraHolidayName, QStringLiteral("Feiertagname"));
    tab(FraCalWeek, QStringLiteral("Kalenderwoche"));
    tab(FraBorders, QStringLiteral("Rahmen"));
    column->addWidget(PageControl);
}

void TFraKalenderAreaCustomizeKalender::LoadCell(TKalenderProjektPageLayoutKalenderArea *area,
                                                TKalenderProjektPageLayoutKalenderCell *cell)
{
    // Scales is read below while the rooms are built, so it has to be set before the cell is
    // loaded.
    TFraKalenderAraCustomizeAbstract::LoadArea(area);
    // The order must match both the samples below and the tabs of the constructor, since one
    // counter serves all three: 0 is the day, 3 the calendar week.
    const std::pair<TFraKalenderAreaCustomizeKalenderCellText *, TKalenderProjektPageLayoutKalenderCellText *> texts[] = {
        {FraDay, &cell->Day}, {FraWeekday, &cell->Weekday}, {FraHolidayName, &cell->HolidayName},
        {FraCalWeek, &cell->CalWeek}};
    // What each item shows in a cell; its height limits the sizes offered.
    QStringList days, weekdays;
    // Every day number and every weekday is measured, because the one font serves all cells of the
    // month.
    for (int d = 1; d <= 31; ++d)
        days << QString::number(d);
    for (int w = 1; w <= 7; ++w)
        weekdays << KalenderTexts::ShortDayName(w);
    const QStringList samples[] = {days, weekdays, {QStringLiteral("Feiertag")}, {QStringLiteral("KW 53")}};
    int tab = 0;
    for (const auto &[frame, text] : texts) {
        TFraKalenderAreaCustomizeFont::TRoom room;
        room.Box = QSize(cell->Width, cell->Height);
        room.Texts = samples[tab];
        room.Scales = Scales;
        if (text->Present)
            frame->LoadCellText(text, room);
        // Tabs without anything to set are hidden rather than removed, which keeps the numbers of
        // the others fixed for the next load.
        PageControl->setTabVisible(tab++, frame->IsLoaded());
    }
    FraBorders->LoadBorders(cell);
    // After the four texts the counter stands at 4, the tab of the borders.
    PageControl->setTabVisible(tab, FraBorders->IsLoaded());
    Loaded = true;
}

void TFraKalenderAreaCustomizeKalender::SaveArea()
{
    if (!Loaded)
        return;
    for (TFraKalenderAreaCustomizeKalenderCellText *frame : {FraDay, FraWeekday, FraHolidayName, FraCalWeek})
        frame->SaveCellText();
    FraBorders->SaveBorders();
}

// The choices for the dialog's element box, in tab order. Useful only after LoadCell, which
// decides what is visible; the widgets still belong to the tab widget.
QList<std::pair<QString, QWidget *>> TFraKalenderAreaCustomizeKalender::GetVisibleTabs() const
{
    QList<std::pair<QString, QWidget *>> tabs;
    for (int i = 0; i < PageControl->count(); ++i)
        if (PageControl->isTabVisible(i))
            tabs.append({PageControl->tabText(i), PageControl->widget(i)});
    return tabs;
}

// --- preview -------------------------------------------------------------------------------------------

TFraKalenderAreaCustomizePreview::TFraKalenderAreaCustomizePreview(QWidget *parent) : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    ScrollBox = new QScrollArea(this);
    ScrollBox->setObjectName(QStringLiteral("ScrollBox"));
    ScrollBox->setAlignment(Qt::AlignCenter);
    imgPreview = new QLabel();
    imgPreview->setObjectName(QStringLiteral("imgPreview"));
    imgPreview->setAlignment(Qt::AlignCenter);
    // The scroll area takes over the label but does not size it, so FitImage has to set the
    // label's size itself.
    ScrollBox->setWidget(imgPreview);
    column->addWidget(ScrollBox);
}

// Only makes the picture and leaves the one on show alone.
QImage TFraKalenderAreaCustomizePreview::RenderPreview(const TKalenderProjektPageLayoutKalenderArea &area,
                                                       const TKalenderProjektDefinition &definition) const
{
    // The divisor scales the area down: 1200 by 900 with a divisor of 4 gives 300 by 225. At least
    // one pixel each way, because an image without width or height is a null image that cannot be
    // drawn on.
    QImage bitmap(std::max(1, area.Width / m_divisor), std::max(1, area.Height / m_divisor), QImage::Format_RGB888);
    // A new image holds arbitrary pixels and this format has no transparency, so the area's colour
    // goes in before the renderer draws.
    bitmap.fill(SkinValues::ToQColor(area.Color));
    TKalenderLayoutEditorKalenderRenderer renderer;
    // Must be the divisor the bitmap was sized with, or drawing and picture would not match.
    renderer.RenderToBitmap(area, &definition, bitmap, m_divisor);
    return bitmap;
}

void TFraKalenderAreaCustomizePreview::ShowPreview(const TKalenderProjektPageLayoutKalenderArea &area,
                                                   const TKalenderProjektDefinition &definition)
{
    // The picture is kept because FitImage goes by its size.
    m_picture = RenderPreview(area, definition);
    imgPreview->setPixmap(QPixmap::fromImage(m_picture));
    FitImage();
}

void TFraKalenderAreaCustomizePreview::FitImage()
{
    const QSize box = ScrollBox->size() - QSize(30, 30);
    // The label takes the larger of picture and box in each direction: a picture of 500 by 600 in
    // a scroll box of 600 by 400 gives 570 by 600. Where the label is larger, its alignment
    // centres the picture. The 30 pixels taken off keep a label that merely fills the box from
    // calling up scroll bars.
    imgPreview->resize(m_picture.size().expandedTo(box));
    if (m_picture.width() > ScrollBox->viewport()->width()) {
        // Half the scroll range shows the middle: a picture 900 wide in a view of 600 can scroll
        // by 300 and is set to 150. The range follows from the label's size, so the resize has to
        // come first.
        QScrollBar *bar = ScrollBox->horizontalScrollBar();
        bar->setValue(static_cast<int>(std::lround(bar->maximum() / 2.0)));
    }
    // A box lower than the month (below the settings on a small screen)
    // shows its middle: the days whose look is set, not the weekday names
    // above them alone.
    if (m_picture.height() > ScrollBox->viewport()->height()) {
        QScrollBar *bar = ScrollBox->verticalScrollBar();
        bar->setValue(static_cast<int>(std::lround(bar->maximum() / 2.0)));
    }
}

} // namespace pelvaro
