/*
 * Edits the rich text of one layout area at screen size, with keys for font, size, colour, style
 * and alignment, spelling tools and an on-screen keyboard. The constructor builds the controls;
 * the first showEvent calls activate, which sizes the editor, loads the area's RTF scaled by 1 /
 * m_scale and only then connects the editor's signals. From there formatting keys go through
 * mergeFormat, while showSelectionAttributes carries the caret's format back to the keys under
 * m_updating. m_typingFormat remembers a complete style, so typing never falls back to the
 * editor's bare default. onOk alone writes to the area, scaling by m_scale again.
 */
#include "ufrmlayouteditorfonttoolbox.h"

#include "gui/ufrmvirtualkeyboard.h"
#include "gui/ukeyboardfields.h"
#include "gui/umessagedlg.h"
#include "plugin/common/engine/upluginapplicationsettings.h"
#include "plugin/common/gui/layouteditor/ucomboboxcolorrepository.h"
#include "plugin/common/gui/layouteditor/ucomboboxfontrepository.h"
#include "plugin/common/gui/layouteditor/ufrmlayouteditorspelldialogs.h"
#include "plugin/common/gui/layouteditor/uplugintextarea.h"
#include "plugin/common/model/urtfcodec.h"
#include "plugin/common/text/uspellchecker.h"
#include "plugin/common/text/uspellhighlighter.h"
#include "system/ulogfile.h"
#include "plugin/common/gui/layouteditor/uformshortcuthelper.h"

#include <QAbstractTextDocumentLayout>
#include <QDir>
#include <QGuiApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolButton>
#include <QWheelEvent>

#include <cmath>
#include <limits>

namespace pelvaro {

namespace {

constexpr int kMinFontSize = 1;
constexpr int kMaxFontSize = 999;

// Process-wide, set through SetSpellingFolders and read in the toolbox constructor; a folder left
// empty is taken from the application settings there.
QString &workingFolder()
{
    static QString folder;
    return folder;
}

QString &programFolder()
{
    static QString folder;
    return folder;
}

QColor toQColor(TColor c) { return SkinValues::ToQColor(c); }

// Red sits in the lowest byte and blue in the third: 255, 128, 0 gives 255 + 128 * 256 = 33023.
TColor fromQColor(const QColor &c) { return static_cast<TColor>(c.red() | (c.green() << 8) | (c.blue() << 16)); }

// Three or four lines showing an alignment, as the picture of its button.
QIcon alignmentIcon(int kind)
{
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(QPen(Qt::black, 3));
    if (kind < 3) { // left, centre, right
        const int widths[] = {26, 16, 22, 12};
        for (int i = 0; i < 4; ++i) {
            // The bars keep 3 pixels from the edge they are aligned to: the one 12 wide starts at
            // 3, 10 or 17 for left, centre and right.
            const int w = widths[i];
            const int x = kind == 0 ? 3 : kind == 1 ? (32 - w) / 2 : 29 - w;
            p.drawLine(x, 5 + i * 7, x + w, 5 + i * 7);
        }
    } else { // top, middle, bottom: a frame with a text bar
        p.setPen(QPen(Qt::black, 2));
        p.drawRect(3, 3, 26, 26);
        p.setPen(QPen(Qt::black, 4));
        const int y = kind == 3 ? 9 : kind == 4 ? 16 : 23;
        p.drawLine(8, y, 24, y);
    }
    return QIcon(pm);
}

QPushButton *touchButton(QWidget *parent, const QString &text, const QString &name, bool checkable)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setCheckable(checkable);
    // Without focus of its own a tapped key leaves the caret and the selection in the editor,
    // which the formatting then applies to.
    b->setFocusPolicy(Qt::NoFocus);
    b->setMinimumSize(KioskLook::ButtonHeight, KioskLook::ButtonHeight);
    b->setIconSize(QSize(32, 32));
    // The toolbox's style sheet selects these keys by this property.
    b->setProperty("toolboxButton", true);
    return b;
}

} // namespace

// Used in pairs: activate passes 1 / m_scale on the way into the editor and onOk passes m_scale on
// the way back, so at a scale of 2 the factors are 0.5 and 2.
QString ScaleRtfFontSizes(const QString &rtfText, double factor)
{
    return RtfCodec::ScaleFontSizes(rtfText, factor);
}

// ------------------------------------------------------- user text attributes

TFrmLayoutEditorFontToolboxUserTextAttributes &TFrmLayoutEditorFontToolboxUserTextAttributes::Instance()
{
    static TFrmLayoutEditorFontToolboxUserTextAttributes instance;
    return instance;
}

void TFrmLayoutEditorFontToolboxUserTextAttributes::Reset()
{
    FontName.clear();
    Color = 0;
    Style = 0;
}

// -------------------------------------------------------------------- toolbox

void TFrmLayoutEditorFontToolbox::SetSpellingFolders(const QString &workingDirectory, const QString &programFolder_)
{
    // Affects toolboxes built afterwards, since the constructor reads the folders once.
    workingFolder() = workingDirectory;
    programFolder() = programFolder_;
}

void TFrmLayoutEditorFontToolbox::ResetUserTextAttributes()
{
    TFrmLayoutEditorFontToolboxUserTextAttributes::Instance().Reset();
}

TFrmLayoutEditorFontToolbox::TFrmLayoutEditorFontToolbox(QWidget *owner)
    : TKioskDialog(owner, QStringLiteral("Text eingeben"))
{
    setObjectName(QStringLiteral("FrmLayoutEditorFontToolbox"));
    new TFormShortcutHelper(this); // Alt alone does nothing here

    auto *row1 = new QHBoxLayout;
    cbxFont = new TFontComboBox(this);
    cbxFont->setObjectName(QStringLiteral("cbxFont"));
    cbxFont->setMinimumHeight(KioskLook::ButtonHeight);
    cbxFont->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    cbxFont->setMinimumContentsLength(14);
    edtFontSize = new QSpinBox(this);
    edtFontSize->setObjectName(QStringLiteral("edtFontSize"));
    edtFontSize->setRange(kMinFontSize, kMaxFontSize);
    // Set before valueChanged is connected, so this start value formats nothing.
    edtFontSize->setValue(12);
    edtFontSize->setMinimumSize(110, KioskLook::ButtonHeight);
    // The size steps on two keys a finger hits beside the box.
    edtFontSize->setButtonSymbols(QAbstractSpinBox::NoButtons);
    edtFontSize->setAlignment(Qt::AlignCenter);
    btnFontSizeDown = touchButton(this, QStringLiteral("−"), QStringLiteral("btnFontSizeDown"), false);
    btnFontSizeUp = touchButton(this, QStringLiteral("+"), QStringLiteral("btnFontSizeUp"), false);
    cbxColor = new TColorComboBox(this);
    cbxColor->setObjectName(QStringLiteral("cbxColor"));
    cbxColor->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    cbxColor->setMinimumContentsLength(1);
    cbxColor->setMinimumSize(110, KioskLook::ButtonHeight);
    btnFontBold = touchButton(this, QStringLiteral("F"), QStringLiteral("btnFontBold"), true);
    btnFontItalic = touchButton(this, QStringLiteral("k"), QStringLiteral("btnFontItalic"), true);
    btnFontUnderlined = touchButton(this, QStringLiteral("U"), QStringLiteral("btnFontUnderlined"), true);
    {
        QFont f = btnFontBold->font();
        f.setBold(true);
        btnFontBold->setFont(f);
        f = btnFontItalic->font();
        f.setItalic(true);
        btnFontItalic->setFont(f);
        f = btnFontUnderlined->font();
        f.setUnderline(true);
        btnFontUnderlined->setFont(f);
    }
    row1->addWidget(cbxFont, 1);
    row1->addWidget(btnFontSizeDown);
    row1->addWidget(edtFontSize);
    row1->addWidget(btnFontSizeUp);
    row1->addWidget(cbxColor);
    row1->addWidget(btnFontBold);
    row1->addWidget(btnFontItalic);
    row1->addWidget(btnFontUnderlined);
    Body()->addLayout(row1);

    auto *row2 = new QHBoxLayout;
    btnAlignLeft = touchButton(this, QString(), QStringLiteral("btnAlignLeft"), true);
    btnAlignCenter = touchButton(this, QString(), QStringLiteral("btnAlignCenter"), true);
    btnAlignRight = touchButton(this, QString(), QStringLiteral("btnAlignRight"), true);
    btnAlignTop = touchButton(this, QString(), QStringLiteral("btnAlignTop"), true);
    btnAlignCenterVert = touchButton(this, QString(), QStringLiteral("btnAlignCenterVert"), true);
    btnAlignBottom = touchButton(this, QString(), QStringLiteral("btnAlignBottom"), true);
    btnAlignLeft->setIcon(alignmentIcon(0));
    btnAlignCenter->setIcon(alignmentIcon(1));
    btnAlignRight->setIcon(alignmentIcon(2));
    btnAlignTop->setIcon(alignmentIcon(3));
    btnAlignCenterVert->setIcon(alignmentIcon(4));
    btnAlignBottom->setIcon(alignmentIcon(5));
    for (QPushButton *b : {btnAlignLeft, btnAlignCenter, btnAlignRight})
        row2->addWidget(b);
    row2->addSpacing(KioskLook::SpaceS);
    for (QPushButton *b : {btnAlignTop, btnAlignCenterVert, btnAlignBottom})
        row2->addWidget(b);
    row2->addStretch(1);
    btnSpellCheck = new QToolButton(this);
    btnSpellCheck->setObjectName(QStringLiteral("btnSpellCheck"));
    btnSpellCheck->setText(QStringLiteral("ABC ✓"));
    btnSpellCheck->setFocusPolicy(Qt::NoFocus);
    btnSpellCheck->setMinimumSize(2 * KioskLook::ButtonHeight, KioskLook::ButtonHeight);
    // The key's face starts the spelling check through clicked; only its arrow part opens the
    // menu.
    btnSpellCheck->setPopupMode(QToolButton::MenuButtonPopup);
    mnuSpelling = new QMenu(btnSpellCheck);
    mnuSpelling->setObjectName(QStringLiteral("mnuSpelling"));
    mnuSpelling->setStyleSheet(QStringLiteral("QMenu::item { min-height: %1px; padding: 0 24px; }").arg(KioskLook::ButtonHeight));
    QAction *mnuSpellCheck = mnuSpelling->addAction(QStringLiteral("Rechtschreibprüfung"));
    QAction *mnuSpellThesaurus = mnuSpelling->addAction(QStringLiteral("Thesaurus"));
    QAction *mnuSpellConfig = mnuSpelling->addAction(QStringLiteral("Einstellungen"));
    mnuSpellCheck->setObjectName(QStringLiteral("mnuSpellCheck"));
    mnuSpellThesaurus->setObjectName(QStringLiteral("mnuSpellThesaurus"));
    mnuSpellConfig->setObjectName(QStringLiteral("mnuSpellConfig"));
    btnSpellCheck->setMenu(mnuSpelling);
    row2->addWidget(btnSpellCheck);
    Body()->addLayout(row2);
    m_keyRow = row2;

    sbText = new QScrollArea(this);
    sbText->setObjectName(QStringLiteral("sbText"));
    sbText->setAlignment(Qt::AlignCenter);
    // The scroll area leaves the editor at the fixed size sizeEditor gives it and scrolls it as a
    // whole. That is why the editor's own scroll bars are switched off below.
    sbText->setWidgetResizable(false);
    // Made without a parent; setWidget hands it to the scroll area, which then owns it.
    reText = new QTextEdit;
    reText->setObjectName(QStringLiteral("reText"));
    reText->setFrameShape(QFrame::NoFrame);
    reText->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    reText->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    reText->setAcceptRichText(false); // pasted text comes as plain text: nothing embedded
    reText->document()->setDocumentMargin(0);
    sbText->setWidget(reText);
    Body()->addWidget(sbText, 1, Qt::AlignHCenter);
    // Wheel events arrive at the viewport, not at the text edit itself, so eventFilter has to
    // watch the viewport.
    reText->viewport()->installEventFilter(this);

    // Style and alignment buttons: square touch keys, set ones shown pressed.
    setStyleSheet(styleSheet() +
                  QStringLiteral(" QPushButton[toolboxButton=\"true\"] { min-width: %1px; padding: 0 4px; }"
                                 " QPushButton[toolboxButton=\"true\"]:checked { background: %2; border-color: %3; }")
                      .arg(KioskLook::ButtonHeight)
                      .arg(KioskLook::Colour(KioskLook::TColourRole::SurfaceAlt).name(),
                           KioskLook::Colour(KioskLook::TColourRole::Focus).name()));
    btnOk = AddButton(QStringLiteral("&OK"), KioskLook::TColourRole::Primary, QStringLiteral("btnOk"));
    btnCancel = AddButton(QStringLiteral("&Abbrechen"), KioskLook::TColourRole::Danger, QStringLiteral("btnCancel"));
    EvenButtonWidths();
    // Has to follow EvenButtonWidths, so that this minimum width is the one that stays.
    for (QPushButton *b : {btnFontBold, btnFontItalic, btnFontUnderlined, btnAlignLeft, btnAlignCenter, btnAlignRight,
                           btnAlignTop, btnAlignCenterVert, btnAlignBottom, btnFontSizeDown, btnFontSizeUp})
        b->setMinimumWidth(KioskLook::ButtonHeight); // square keys, not as wide as OK
    // The boxes' lists with rows a finger hits; the spelling key in the
    // buttons' colours (the dialog's style sheet sizes and colours the rest).
    for (QComboBox *box : std::initializer_list<QComboBox *>{cbxFont, cbxColor})
        box->setItemDelegate(new QStyledItemDelegate(box));
    btnSpellCheck->setStyleSheet(
        QStringLiteral("QToolButton { color: %1; background: %2; border: 3px solid %2; border-radius: %3px;"
                       " font-weight: bold; padding: 0 %4px; }"
                       " QToolButton::menu-button { width: %5px; border-left: 2px solid %6; }")
            .arg(KioskLook::Colour(KioskLook::TColourRole::Text).name(),
                 KioskLook::Colour(KioskLook::TColourRole::Neutral).name())
            .arg(KioskLook::ButtonRadius)
            .arg(KioskLook::SpaceXs)
            .arg(KioskLook::ButtonHeight / 2)
            .arg(KioskLook::Colour(KioskLook::TColourRole::Line).name()));

    // The text and the size are typed on the on-screen keyboard; it stays up
    // while the dialog shows, below it, and never covers the text or OK.
    m_keyboard = new TKeyboardFields(this);
    m_keyboard->HideOnOtherFocus = false;
    m_keyboard->AddField(reText, sbText);
    m_keyboard->AddField(edtFontSize);
    m_keyboard->KeepFree(btnOk);
    m_keyboard->KeepFree(btnCancel);

    // Spelling: dictionaries in the working directory, the program folder and the system's.
    QString work = workingFolder();
    QString program = programFolder();
    // Only the folders not given by SetSpellingFolders are looked up. The working directory is the
    // parent of the save directory: "/data/app/save" gives "/data/app". If the settings throw, the
    // editor still opens, with a warning in the log and whatever folders are known.
    if (work.isEmpty() || program.isEmpty()) {
        try {
            auto &settings = TPluginApplicationSettings::Instance();
            if (work.isEmpty())
                work = QDir::cleanPath(settings.GetSaveDirectory() + QStringLiteral("/.."));
            if (program.isEmpty())
                program = TPluginApplicationSettings::GetPluginDirectory();
        } catch (const std::exception &e) {
            LogWarning(QStringLiteral("Text editor without the plug-in's folders: ") + QString::fromUtf8(e.what()));
        }
    }
    m_spell = std::make_unique<TSpellChecker>();
    m_spell->Open({work, program},
                  work.isEmpty() ? QString() : QDir(work).filePath(TSpellChecker::LearningDictionaryName()),
                  work.isEmpty() ? QString() : QDir(work).filePath(QStringLiteral("spell.cfg")));
    m_thesaurus = std::make_unique<TThesaurus>();
    // The program folder is tried first, then the folder of the running executable. If the
    // thesaurus does not open, its menu entry is disabled below.
    QString thesaurus = QDir(program).filePath(QStringLiteral("roget.adt"));
    if (!QFileInfo::exists(thesaurus))
        thesaurus = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("roget.adt"));
    m_thesaurus->Open(thesaurus);
    mnuSpellThesaurus->setEnabled(m_thesaurus->IsOpen());
    // Disables the menu entry only; the key itself stays enabled, so SpellCheck tests IsOpen
    // again.
    mnuSpellCheck->setEnabled(m_spell->IsOpen());

    TFrmLayoutEditorFontToolboxUserTextAttributes::Instance(); // remembered across toolboxes
    // The repositories are shared and keep hold of the boxes until the destructor unregisters
    // them. Registering comes before the connects below, so signals sent while a box is being
    // filled reach no handler here.
    TComboboxColorRepository::Instance().RegisterComboBox(cbxColor, true, false);
    TComboboxFontRepository::Instance().RegisterComboBox(cbxFont);

    // Ignored until activate has finished and while showSelectionAttributes sets the box.
    // m_applying stops the editor's change signals from writing to the box in the middle of the
    // merge.
    connect(cbxFont, &TFontComboBox::FontChanged, this, [this](const QString &font) {
        if (m_updating || !m_activated)
            return;
        reText->setFocus();
        m_applying = true;
        QTextCharFormat f;
        f.setFontFamilies({font});
        mergeFormat(f);
        m_applying = false;
    });
    // m_updating tells a choice by the user from the box merely following the caret; without it,
    // moving the caret would format text.
    connect(cbxColor, &TColorComboBox::ColorChanged, this, [this](TColor color) {
        if (m_updating)
            return;
        reText->setFocus();
        QTextCharFormat f;
        f.setForeground(toQColor(color));
        mergeFormat(f);
    });
    // Unlike the other handlers this one leaves the focus alone, since a jump to the text would
    // interrupt a size being typed in the box.
    connect(edtFontSize, &QSpinBox::valueChanged, this, [this](int size) {
        if (m_updating)
            return;
        QTextCharFormat f;
        f.setFontPointSize(size);
        mergeFormat(f);
    });
    // The step keys only change the box; its valueChanged does the formatting, and its range stops
    // the steps at kMinFontSize and kMaxFontSize.
    connect(btnFontSizeDown, &QPushButton::clicked, this, [this] { edtFontSize->stepDown(); });
    connect(btnFontSizeUp, &QPushButton::clicked, this, [this] { edtFontSize->stepUp(); });
    // clicked is not sent by setChecked, so the style keys need no m_updating test when
    // showStyleButtons sets them.
    connect(btnFontBold, &QPushButton::clicked, this, [this](bool on) {
        QTextCharFormat f;
        f.setFontWeight(on ? QFont::Bold : QFont::Normal);
        mergeFormat(f);
        reText->setFocus();
    });
    connect(btnFontItalic, &QPushButton::clicked, this, [this](bool on) {
        QTextCharFormat f;
        f.setFontItalic(on);
        mergeFormat(f);
        reText->setFocus();
    });
    connect(btnFontUnderlined, &QPushButton::clicked, this, [this](bool on) {
        QTextCharFormat f;
        f.setFontUnderline(on);
        mergeFormat(f);
        reText->setFocus();
    });
    // The codes here are 0 left, 1 right, 2 centre, and below 0 top, 1 bottom, 2 middle.
    // alignmentIcon counts in another order (1 is centre, 2 is right), so the two sets of numbers
    // must not be mixed.
    connect(btnAlignLeft, &QPushButton::clicked, this, [this] { setHorizontalAlignment(0); });
    connect(btnAlignRight, &QPushButton::clicked, this, [this] { setHorizontalAlignment(1); });
    connect(btnAlignCenter, &QPushButton::clicked, this, [this] { setHorizontalAlignment(2); });
    connect(btnAlignTop, &QPushButton::clicked, this, [this] { setVerticalAlignment(0); });
    connect(btnAlignBottom, &QPushButton::clicked, this, [this] { setVerticalAlignment(1); });
    connect(btnAlignCenterVert, &QPushButton::clicked, this, [this] { setVerticalAlignment(2); });
    connect(btnSpellCheck, &QToolButton::clicked, this, &TFrmLayoutEditorFontToolbox::SpellCheck);
    connect(mnuSpellCheck, &QAction::triggered, this, &TFrmLayoutEditorFontToolbox::SpellCheck);
    connect(mnuSpellThesaurus, &QAction::triggered, this, &TFrmLayoutEditorFontToolbox::Thesaurus);
    connect(mnuSpellConfig, &QAction::triggered, this, &TFrmLayoutEditorFontToolbox::SpellConfig);
    connect(btnOk, &QPushButton::clicked, this, &TFrmLayoutEditorFontToolbox::onOk);
    connect(btnCancel, &QPushButton::clicked, this, &TFrmLayoutEditorFontToolbox::onCancel);
}

// The repositories outlive the dialog and would be left with pointers to dead boxes. At this point
// the boxes still exist, as Qt deletes child widgets only after this destructor's body.
TFrmLayoutEditorFontToolbox::~TFrmLayoutEditorFontToolbox()
{
    TComboboxColorRepository::Instance().UnregisterComboBox(cbxColor);
    TComboboxFontRepository::Instance().UnregisterComboBox(cbxFont);
}

namespace {

// Whether the text holds more characters than the editor takes: only that
// many and one are read.
bool LongerThanEditable(const QString &rtfText)
{
    // A throwaway document, without undo history because nothing in it is ever edited.
    QTextDocument beginning;
    beginning.setUndoRedoEnabled(false);
    const qsizetype most = TFrmLayoutEditorFontToolbox::kMaxEditedCharacters;
    const bool more = RtfCodec::ReadBeginning(rtfText, beginning, most + 1);
    // characterCount() includes the closing paragraph mark, so an empty document counts 1 and the
    // text itself is one less.
    return more || beginning.characterCount() - 1 > most;
}

} // namespace

// True only for text that was read and is within the limit. Text the codec rejects takes the same
// way out as text that is too long: a log entry, the message and false. onOk applies the same
// limit, so text it takes can pass here when it is opened again.
bool TFrmLayoutEditorFontToolbox::CheckTextLength(const QString &rtfText)
{
    try {
        if (!LongerThanEditable(rtfText))
            return true;
    } catch (const ERtfError &e) {
        LogError(QStringLiteral("Text of area could not be read: ") + QString::fromUtf8(e.what()));
    }
    LogWarning(QStringLiteral("Text of area too long for the text editor (more than %1 characters)")
                   .arg(kMaxEditedCharacters));
    MessageDlg(QStringLiteral("Der Text dieses Textbereichs ist zu lang, um ihn hier zu bearbeiten.\r\n"
                              "Der Text bleibt unverändert auf der Seite."),
               TMsgDlgType::Warning, mbOK);
    return false;
}

// The factor is a divisor in sizeEditor and activate, so 0 is replaced by 1. Set it before the
// first show, as activate reads it once.
void TFrmLayoutEditorFontToolbox::SetScaleFactor(double factor) { m_scale = factor == 0 ? 1.0 : factor; }

// The height kept free at the bottom: the keyboard's for this screen plus a small gap on both
// sides of it.
int TFrmLayoutEditorFontToolbox::KeyboardBand() const
{
    const QRect screen = TKioskDialog::AreaFor(this);
    return TFrmVirtualKeyboard::WindowSizeFor(screen.size()).height() + 2 * KioskLook::SpaceS;
}

void TFrmLayoutEditorFontToolbox::showEvent(QShowEvent *event)
{
    // Loading happens on the first show only; a later show keeps the edited text and does not
    // connect the editor's signals a second time. It runs before the base class so that the dialog
    // already has its final size.
    if (!m_activated)
        activate();
    TKioskDialog::showEvent(event);
    // Centred in what the keyboard leaves free at the bottom.
    const QRect area = TKioskDialog::AreaFor(this);
    // With an area 1080 high and a band of 400, 680 remain, and a dialog 500 high starts 90 below
    // the top. A dialog higher than the rest starts at the top instead of above it.
    const int free = area.height() - KeyboardBand();
    move(x(), area.top() + std::max(0, (free - frameGeometry().height()) / 2));
}

// Works by measuring: the box first gets the size the whole text area wants, the layout then tells
// how much does not fit, and the box gives up that much. An area 600 wide at a scale of 2 makes an
// editor 300 wide; without an area, 400 x 200 is used.
void TFrmLayoutEditorFontToolbox::sizeEditor()
{
    const TPluginProjektPageLayoutArea *model = m_area ? m_area->ModelArea : nullptr;
    const int w = std::max(1, static_cast<int>(std::floor((model ? model->Width : 400) / m_scale)));
    const int h = std::max(1, static_cast<int>(std::floor((model ? model->Height : 200) / m_scale)));
    reText->setFixedSize(w, h);
    // The dialog stays within the screen above the keyboard, the editor
    // scrolled within the box when it is larger.
    const QRect screen = TKioskDialog::AreaFor(this);
    const int frame = 2 * sbText->frameWidth();
    // The bar's width as the dialog's style draws it.
    sbText->verticalScrollBar()->ensurePolished();
    const int scrollBar = std::max(sbText->verticalScrollBar()->sizeHint().width(),
                                   sbText->verticalScrollBar()->minimumWidth());
    int boxW = w + frame;
    int boxH = h + frame;
    sbText->setFixedSize(boxW, boxH);
    // Size hints are stale after a change of fixed sizes until the layout is activated, so this is
    // repeated before each measurement.
    layout()->activate();
    const int room = screen.height() - KeyboardBand() - KioskLook::SpaceS;
    int excessH = layout()->totalSizeHint().height() - room;
    // A screen too low for the text under the keys (1024 x 768 with the
    // keyboard up): the alignment and spelling keys go beside the text, which
    // then has their row's height as well.
    if (excessH > 0 && placeKeysBesideText()) {
        layout()->activate();
        excessH = layout()->totalSizeHint().height() - room;
    }
    if (excessH > 0) {
        // A box of 500 with 120 too many becomes 380, but never lower than one key. It gets wider
        // by the scroll bar so that the bar stands beside the text, not over it.
        boxH = std::max(KioskLook::ButtonHeight, boxH - excessH);
        boxW += scrollBar;
    }
    sbText->setFixedSize(boxW, boxH);
    layout()->activate();
    // Narrower only when the text's own row is wider than the screen: the key
    // rows above may set the dialog's width, never the text's.
    const int chrome = layout()->totalMinimumSize().width() - Body()->minimumSize().width();
    // What has to fit across: the box alone or, after placeKeysBesideText, the box together with
    // the key block next to it.
    const int row = m_textRow ? m_textRow->minimumSize().width() : boxW;
    const int excessW = chrome + row - (screen.width() - 2 * KioskLook::SpaceS);
    if (excessW > 0)
        boxW = std::max(KioskLook::ButtonHeight, boxW - excessW);
    sbText->setFixedSize(boxW, boxH);
    layout()->activate();
    adjustSize();
}

// Moves the second key row to the left of the text and returns whether it did so. It works once:
// the old row is deleted, and later calls return false so that sizeEditor does not measure again
// for nothing.
bool TFrmLayoutEditorFontToolbox::placeKeysBesideText()
{
    if (m_keysBesideText || !m_keyRow)
        return false;
    m_keysBesideText = true;
    // Two rows left of the text: alignment across and spelling, then up and down.
    auto *keys = new QGridLayout;
    keys->setSpacing(KioskLook::SpaceS);
    int column = 0;
    for (QPushButton *b : {btnAlignLeft, btnAlignCenter, btnAlignRight}) {
        // A widget belongs in one layout at a time, so each key leaves the old row before it
        // enters the grid.
        m_keyRow->removeWidget(b);
        keys->addWidget(b, 0, column++);
    }
    column = 0;
    for (QPushButton *b : {btnAlignTop, btnAlignCenterVert, btnAlignBottom}) {
        m_keyRow->removeWidget(b);
        keys->addWidget(b, 1, column++);
    }
    m_keyRow->removeWidget(btnSpellCheck);
    // Column 3 is the first one free after the three alignment keys in columns 0 to 2.
    keys->addWidget(btnSpellCheck, 0, 3);
    // An empty third row takes up the spare height and keeps the keys at the top.
    keys->setRowStretch(2, 1);
    Body()->removeItem(m_keyRow);
    // removeItem only detaches the row, so it is freed here. Deleting a layout does not delete
    // widgets, and its keys have moved to the grid already.
    delete m_keyRow;
    m_keyRow = nullptr;
    Body()->removeWidget(sbText);
    m_textRow = new QHBoxLayout;
    m_textRow->addLayout(keys);
    m_textRow->addWidget(sbText, 1, Qt::AlignHCenter | Qt::AlignTop);
    // Index 1 is right below the font row, which is all that is left in the body after the two
    // removals.
    Body()->insertLayout(1, m_textRow, 1);
    return true;
}

// Loads the area into the editor, and the order matters: size first, then text, then defaults and
// the typing style, and the signal connections last, so that loading is not taken for the user's
// edits. m_activated is set at the very end, which keeps the font box's handler quiet until then.
void TFrmLayoutEditorFontToolbox::activate()
{
    m_activated = false;
    sizeEditor();
    TPluginProjektPageLayoutArea *model = m_area ? m_area->ModelArea : nullptr;
    QPalette pal = reText->palette();
    // The editor shows the area's own background colour, or white without an area.
    pal.setColor(QPalette::Base, model ? toQColor(model->Color) : QColor(Qt::white));
    pal.setColor(QPalette::Text, Qt::black);
    reText->setPalette(pal);

    // A read error is logged and the toolbox opens all the same, with whatever the document holds
    // by then.
    if (m_area && m_area->HasText()) {
        try {
            // The editor holds the text as it is drawn: a long run of
            // characters stacked on one another or showing nothing, and a
            // paragraph of very many formatting runs, keep what a drawing
            // keeps of them (laying out the whole would hold the dialog back
            // for seconds or minutes).
            RtfCodec::ReadBeginning(ScaleRtfFontSizes(m_area->RtfText, 1.0 / m_scale), *reText->document(),
                                    std::numeric_limits<qsizetype>::max(), true, RtfCodec::TReadPurpose::Draw);
        } catch (const std::exception &e) {
            LogError(QStringLiteral("Text of area could not be read: ") + QString::fromUtf8(e.what()));
        }
        // Set again in case reading changed it: a margin would make lines break earlier than the
        // area's width asks for.
        reText->document()->setDocumentMargin(0);
    }
    // Typed text continues the text before the caret, its colour too; an
    // empty text starts black unless the area's own attributes say otherwise.
    if (reText->document()->isEmpty()) {
        QTextCharFormat black;
        black.setForeground(QColor(Qt::black));
        reText->mergeCurrentCharFormat(black);
    }
    m_vertical = m_area ? static_cast<int>(m_area->VerticalAlignment) : 0;
    setVerticalAlignment(m_vertical);

    // An area without text gets its style in layers, each merged over the one before: its default
    // size and colour, then either its own attributes or, failing those, the ones remembered from
    // the last OK. The remembered ones carry no size, so 0 is passed and a DefaultTextSize of 14
    // stays.
    if (m_area && !m_area->HasText()) {
        const auto &attrs = m_area->TextAttributes;
        TColor color = attrs.Color;
        int size = m_area->DefaultTextSize;
        setHorizontalAlignment(m_area->DefaultAlignment);
        applyDefaults(QString(), color, size, 0, false);
        const auto &user = TFrmLayoutEditorFontToolboxUserTextAttributes::Instance();
        if (attrs.HasAttributes())
            applyDefaults(attrs.Font, attrs.Color, attrs.Size, attrs.Style, true);
        else if (user.IsSet())
            applyDefaults(user.FontName, user.Color, 0, user.Style, true);
    }
    // The text's own style (that of its last character when the caret
    // stands in no text), completed by the area's.
    m_typingFormat = std::make_unique<QTextCharFormat>(areaFormat());
    // The caret stands at the start after loading, so the style is taken from the end of the text.
    // completed builds on m_typingFormat, which therefore has to hold the area's format already.
    if (!reText->document()->isEmpty()) {
        QTextCursor end(reText->document());
        end.movePosition(QTextCursor::End);
        *m_typingFormat = completed(end.charFormat());
    }
    // Called by hand because the signals that normally trigger it are connected further down.
    keepTypingFormat();
    showSelectionAttributes();
    if (!m_highlighter)
        m_highlighter = new TSpellHighlighter(reText->document(), m_spell.get());
    reText->setFocus();
    // keepTypingFormat runs on every caret move; the keys follow only when no font change is being
    // applied.
    connect(reText, &QTextEdit::cursorPositionChanged, this, [this] {
        keepTypingFormat();
        if (!m_applying)
            showSelectionAttributes();
        scrollToCaret();
    });
    connect(reText, &QTextEdit::currentCharFormatChanged, this, [this] {
        keepTypingFormat();
        if (!m_applying)
            showSelectionAttributes();
    });
    // Catches the moment the last character is deleted, so that the style is put back before
    // anything new is typed.
    connect(reText->document(), &QTextDocument::contentsChanged, this, [this] { keepTypingFormat(); });
    scrollToCaret();
    m_activated = true;
}

// An empty font, a size of 0 or less and withStyle set to false each leave that part of the format
// as it is; the colour is set in every case.
void TFrmLayoutEditorFontToolbox::applyDefaults(const QString &font, TColor color, int size, unsigned style, bool withStyle)
{
    QTextCharFormat f;
    if (!font.isEmpty())
        f.setFontFamilies({font});
    f.setForeground(toQColor(color));
    if (size > 0)
        f.setFontPointSize(size);
    if (withStyle) {
        f.setFontWeight((style & fsBold) ? QFont::Bold : QFont::Normal);
        f.setFontItalic(style & fsItalic);
        f.setFontUnderline(style & fsUnderline);
        f.setFontStrikeOut(style & fsStrikeOut);
    }
    reText->mergeCurrentCharFormat(f);
    // An empty document takes the format for what is typed first.
    if (reText->document()->isEmpty()) {
        QTextCursor c(reText->document());
        // Sets the format of the empty paragraph itself too, not just that of the editor's caret.
        c.mergeBlockCharFormat(f);
        c.mergeCharFormat(f);
    }
}

// Builds a format with every property set, the base on which completed fills gaps. The area's own
// attributes win over the remembered ones. An attribute size of 0 falls back to DefaultTextSize,
// and if that is 0 as well the size is 12.
QTextCharFormat TFrmLayoutEditorFontToolbox::areaFormat() const
{
    QTextCharFormat f;
    QString family;
    TColor color = 0;
    int size = 0;
    unsigned style = 0;
    if (m_area) {
        const auto &attrs = m_area->TextAttributes;
        const auto &user = TFrmLayoutEditorFontToolboxUserTextAttributes::Instance();
        color = attrs.Color;
        size = m_area->DefaultTextSize;
        if (attrs.HasAttributes()) {
            family = attrs.Font;
            style = attrs.Style;
            if (attrs.Size > 0)
                size = attrs.Size;
        } else if (user.IsSet()) {
            family = user.FontName;
            color = user.Color;
            style = user.Style;
        }
    }
    // No family from either source: the document's default font steps in, so the family is not
    // left open.
    if (family.isEmpty())
        family = reText->document()->defaultFont().family();
    f.setFontFamilies({family});
    f.setFontPointSize(size > 0 ? size : 12);
    f.setForeground(toQColor(color));
    f.setFontWeight((style & fsBold) ? QFont::Bold : QFont::Normal);
    f.setFontItalic(style & fsItalic);
    f.setFontUnderline(style & fsUnderline);
    f.setFontStrikeOut(style & fsStrikeOut);
    return f;
}

// Lays the properties the given format really has over the typing style, or over the area's format
// before there is one. A format that has only bold set comes back bold with the remembered family,
// size and colour.
QTextCharFormat TFrmLayoutEditorFontToolbox::completed(const QTextCharFormat &format) const
{
    QTextCharFormat f = m_typingFormat ? *m_typingFormat : areaFormat();
    // Only what the format says of itself counts: a size of its own above
    // nothing, a family, a colour; the spelling marks are no style.
    if (!format.fontFamilies().toStringList().value(0).isEmpty())
        f.setFontFamilies(format.fontFamilies().toStringList());
    if (format.fontPointSize() > 0)
        f.setFontPointSize(format.fontPointSize());
    // A brush can be present and still paint nothing; such a one does not replace the known
    // colour.
    if (format.hasProperty(QTextFormat::ForegroundBrush) && format.foreground().style() != Qt::NoBrush)
        f.setForeground(format.foreground());
    if (format.hasProperty(QTextFormat::FontWeight))
        f.setFontWeight(format.fontWeight());
    if (format.hasProperty(QTextFormat::FontItalic))
        f.setFontItalic(format.fontItalic());
    if (format.hasProperty(QTextFormat::TextUnderlineStyle) || format.hasProperty(QTextFormat::FontUnderline))
        f.setFontUnderline(format.fontUnderline());
    if (format.hasProperty(QTextFormat::FontStrikeOut))
        f.setFontStrikeOut(format.fontStrikeOut());
    return f;
}

// Keeps the caret's format and m_typingFormat in step, in one of two directions: styled text
// updates the remembered style, and a caret without a full style receives it. Does nothing before
// activate has created the style.
void TFrmLayoutEditorFontToolbox::keepTypingFormat()
{
    if (!m_typingFormat || m_keepingFormat)
        return;
    // setCurrentCharFormat below sends the very signals that call this method; the flag ends that
    // recursion.
    m_keepingFormat = true;
    QTextDocument *doc = reText->document();
    const QTextCharFormat current = reText->currentCharFormat();
    const QTextCharFormat whole = completed(current);
    // Size, family and colour all have to be present before the caret's format counts as the
    // text's style; a bare format would otherwise wipe out the remembered one. After 14 point red
    // text is deleted the size is missing, so the other branch applies 14 point red again.
    if (!doc->isEmpty() && current.fontPointSize() > 0 && !current.fontFamilies().toStringList().isEmpty()
        && current.hasProperty(QTextFormat::ForegroundBrush)) {
        // the caret in styled text: that is the text's style now
        *m_typingFormat = whole;
    } else if (current != whole) {
        // Emptied (the editor would type on in its plain default, a point or
        // so high), or a caret after a paragraph mark without a style of its
        // own: what is typed takes the text's style, also after a tap that
        // moves the caret, since an empty paragraph's style is its own.
        if (doc->isEmpty()) {
            QTextCursor c(doc);
            // Gives the empty paragraph the style as well as the caret, so the style survives when
            // the caret's format is worked out anew.
            c.setBlockCharFormat(whole);
        }
        reText->setCurrentCharFormat(whole);
    }
    m_keepingFormat = false;
}

// The common way for font, size, colour and style. Merging changes only the properties in the
// given format, so making a red and a blue word bold leaves their colours alone. An empty document
// takes the style as its typing style, a bare caret uses it for what is typed next, and a
// selection is restyled.
void TFrmLayoutEditorFontToolbox::mergeFormat(const QTextCharFormat &format)
{
    QTextCursor c = reText->textCursor();
    if (reText->document()->isEmpty() && m_typingFormat) {
        // A style chosen before anything is typed is the style of what will be.
        m_typingFormat->merge(format);
        // Both calls below can trigger keepTypingFormat; with the flag up it cannot interfere
        // while only one of them has been made.
        m_keepingFormat = true;
        QTextCursor(reText->document()).setBlockCharFormat(*m_typingFormat);
        reText->setCurrentCharFormat(*m_typingFormat);
        m_keepingFormat = false;
        return;
    }
    if (!c.hasSelection()) {
        reText->mergeCurrentCharFormat(format);
        return;
    }
    c.mergeCharFormat(format);
    reText->mergeCurrentCharFormat(format);
}

// Carries the caret's format to the keys and boxes. m_updating has to be up throughout: text of
// 10.5 points shows as 11 in the size box, and without the flag the box's signal would turn the
// text itself into 11 points.
void TFrmLayoutEditorFontToolbox::showSelectionAttributes()
{
    m_updating = true;
    const QTextCharFormat f = completed(reText->currentCharFormat());
    const QStringList families = f.fontFamilies().toStringList();
    const QString family = families.isEmpty() ? reText->document()->defaultFont().family() : families.first();
    cbxFont->SetFontName(family);
    unsigned style = 0;
    if (f.fontWeight() >= QFont::Bold)
        style |= fsBold;
    if (f.fontItalic())
        style |= fsItalic;
    if (f.fontUnderline())
        style |= fsUnderline;
    showStyleButtons(style);
    // A format without a brush is shown as black.
    cbxColor->SetSelected(fromQColor(f.foreground().style() == Qt::NoBrush ? QColor(Qt::black) : f.foreground().color()));
    const double pt = f.fontPointSize() > 0 ? f.fontPointSize() : reText->document()->defaultFont().pointSizeF();
    edtFontSize->setValue(static_cast<int>(std::lround(pt)));
    const Qt::Alignment a = reText->alignment();
    // Left stands for everything that is neither right nor centred, so one of the three keys is
    // pressed in any case.
    btnAlignLeft->setChecked(!(a & (Qt::AlignRight | Qt::AlignHCenter)));
    btnAlignRight->setChecked(a & Qt::AlignRight);
    btnAlignCenter->setChecked(a & Qt::AlignHCenter);
    m_updating = false;
}

void TFrmLayoutEditorFontToolbox::showStyleButtons(unsigned style)
{
    btnFontBold->setChecked(style & fsBold);
    btnFontItalic->setChecked(style & fsItalic);
    btnFontUnderlined->setChecked(style & fsUnderline);
}

// The flags of the three style keys as they stand, which onOk stores for the area and for the next
// toolbox.
unsigned TFrmLayoutEditorFontToolbox::styleOfButtons() const
{
    return (btnFontBold->isChecked() ? fsBold : 0u) | (btnFontItalic->isChecked() ? fsItalic : 0u) |
           (btnFontUnderlined->isChecked() ? fsUnderline : 0u);
}

// Changes the paragraphs touched by the caret or selection, not the whole text. The keys are set
// by hand because they are not an exclusive group: a tap on the pressed key has already released
// it, and setChecked presses it again.
void TFrmLayoutEditorFontToolbox::setHorizontalAlignment(int alignment)
{
    reText->setAlignment(alignment == 1 ? Qt::AlignRight : alignment == 2 ? Qt::AlignHCenter : Qt::AlignLeft);
    btnAlignLeft->setChecked(alignment != 1 && alignment != 2);
    btnAlignRight->setChecked(alignment == 1);
    btnAlignCenter->setChecked(alignment == 2);
    reText->setFocus();
}

// Only remembers the choice and shows it on the keys; the editor's text does not move, and the
// area gets the value in onOk. Numbers other than 1 and 2 count as top.
void TFrmLayoutEditorFontToolbox::setVerticalAlignment(int alignment)
{
    m_vertical = (alignment == 1 || alignment == 2) ? alignment : 0;
    btnAlignTop->setChecked(m_vertical == 0);
    btnAlignBottom->setChecked(m_vertical == 1);
    btnAlignCenterVert->setChecked(m_vertical == 2);
    reText->setFocus();
}

// The editor is as high as its text area, so the caret's position in it can be compared with the
// outer scroll bar. With the bar at 100 and 300 visible, a caret at 420 lies below 395 and is
// brought to the top edge. Nothing happens while everything fits.
void TFrmLayoutEditorFontToolbox::scrollToCaret()
{
    QScrollBar *bar = sbText->verticalScrollBar();
    if (!bar || bar->maximum() <= 0)
        return;
    const int y = reText->cursorRect().top();
    if (y < bar->value() || y > bar->value() + sbText->viewport()->height() - 5)
        bar->setValue(y);
}

bool TFrmLayoutEditorFontToolbox::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == reText->viewport() && event->type() == QEvent::Wheel) {
        const auto *wheel = static_cast<QWheelEvent *>(event);
        QScrollBar *bar = sbText->verticalScrollBar();
        // Five pixels a wheel event, whatever its size, applied to the outer box. Returning true
        // keeps the event from the editor.
        bar->setValue(bar->value() + (wheel->angleDelta().y() > 0 ? -5 : 5));
        return true;
    }
    return TKioskDialog::eventFilter(watched, event);
}

// True means the caller has to stop: a spelling check is still running on the text, and the user
// has been told so.
bool TFrmLayoutEditorFontToolbox::spellDialogOpen()
{
    if (!m_spellDialogOpen)
        return false;
    MessageDlg(QStringLiteral("Schließen Sie die Rechtschreibprüfung bevor Sie fortfahren."), TMsgDlgType::Warning, mbOK);
    return true;
}

// All reasons to refuse are checked before the first write to the area, so a refused text leaves
// area and attributes untouched. Text that is partly outside the visible part only brings a
// warning and is taken.
void TFrmLayoutEditorFontToolbox::onOk()
{
    if (spellDialogOpen())
        return;
    QTextDocument *doc = reText->document();
    // Too long to be opened again (or read again at all): nothing changes,
    // the toolbox stays open with the text.
    const auto refuse = [](const QString &reason) {
        LogWarning(QStringLiteral("Text of area not taken: ") + reason);
        MessageDlg(QStringLiteral("Der Text ist zu lang.\r\nBitte kürzen Sie die Texteingabe."), TMsgDlgType::Warning,
                   mbOK);
    };
    if (doc->characterCount() - 1 > kMaxEditedCharacters) {
        refuse(QStringLiteral("%1 characters, more than the text editor takes").arg(doc->characterCount() - 1));
        return;
    }
    // Stays empty for an emptied text, which then clears the area's text below.
    QString rtf;
    if (m_area && !doc->toPlainText().isEmpty()) {
        try {
            rtf = RtfCodec::Write(*doc);
        } catch (const ERtfError &e) {
            refuse(QString::fromUtf8(e.what()));
            return;
        }
    }
    if (m_area)
        m_area->VerticalAlignment = static_cast<TVerticalAlignment>(m_vertical);
    // Lays the text out at the width it is shown with, so that the positions read next belong to
    // the lines the user sees.
    doc->setTextWidth(reText->viewport()->width());
    const QRectF first = doc->documentLayout()->blockBoundingRect(doc->firstBlock());
    const QRectF last = doc->documentLayout()->blockBoundingRect(doc->lastBlock());
    // The last ten pixels count as outside already: in an editor 200 high the warning comes once
    // the text ends below 190.
    if (last.bottom() > reText->viewport()->height() - 10 || first.top() < 0)
        MessageDlg(QStringLiteral("Ein Teil des eingegebenen Texts ist ausserhalb des sichtbaren Bereichs.\r\n"
                                  "Bitte kontrollieren Sie die Texteingabe."),
                   TMsgDlgType::Warning, mbOK);
    if (m_area)
        m_area->SetText(rtf.isEmpty() ? QString() : ScaleRtfFontSizes(rtf, m_scale));
    // Remembered even without an area, for the next empty area that has no attributes of its own.
    // The size goes to this area only.
    auto &user = TFrmLayoutEditorFontToolboxUserTextAttributes::Instance();
    user.FontName = cbxFont->FontName();
    user.Color = cbxColor->Selected();
    user.Style = styleOfButtons();
    if (m_area) {
        m_area->TextAttributes.Font = user.FontName;
        m_area->TextAttributes.Color = user.Color;
        m_area->TextAttributes.Size = edtFontSize->value();
        m_area->TextAttributes.Style = user.Style;
    }
    accept();
}

// The area needs no restoring, as nothing is written to it before onOk.
void TFrmLayoutEditorFontToolbox::onCancel()
{
    if (spellDialogOpen())
        return;
    reject();
}

// Steps through the misspelled words one at a time, each selected in the editor while its dialog
// is open. m_spellDialogOpen keeps a second check from starting and OK and Cancel from closing the
// toolbox meanwhile.
void TFrmLayoutEditorFontToolbox::SpellCheck()
{
    if (!m_spell->IsOpen() || m_spellDialogOpen)
        return;
    m_spellDialogOpen = true;
    QTextDocument *doc = reText->document();
    qsizetype from = 0;
    for (;;) {
        // Read anew in each round, since a replacement shifts all later positions. Positions in
        // the plain text serve as cursor positions, because a paragraph break is one character in
        // both.
        const QString text = doc->toPlainText();
        TSpellWord next{-1, 0};
        for (const TSpellWord &w : m_spell->Misspelled(text))
            if (w.Start >= from) {
                next = w;
                break;
            }
        // No word found at or after from: the check is done.
        if (next.Start < 0)
            break;
        const QString word = text.mid(next.Start, next.Length);
        QTextCursor c(doc);
        c.setPosition(static_cast<int>(next.Start));
        c.setPosition(static_cast<int>(next.Start + next.Length), QTextCursor::KeepAnchor);
        reText->setTextCursor(c);
        TFrmSpellSuggestionDlg dlg(this, word, m_spell->Suggest(word));
        dlg.exec();
        if (dlg.Action() == TFrmSpellSuggestionDlg::saClose)
            break;
        if (dlg.Action() == TFrmSpellSuggestionDlg::saReplace) {
            const QString replacement = dlg.Replacement();
            // The cursor still has the word selected, so inserting replaces it, in the word's own
            // format.
            c.insertText(replacement, c.charFormat());
            // Goes on behind the new text, so a replacement is not questioned itself: a word at 10
            // replaced by six letters continues at 16.
            from = next.Start + replacement.size();
        } else {
            if (dlg.Action() == TFrmSpellSuggestionDlg::saLearn)
                m_spell->Learn(word);
            else
                m_spell->Ignore(word);
            // Moving past the word keeps the same place from being offered twice.
            from = next.Start + next.Length;
        }
    }
    m_spellDialogOpen = false;
    // Draws the marks anew, since words learned or ignored in the loop may no longer count as
    // wrong.
    if (m_highlighter)
        m_highlighter->rehighlight();
    reText->setFocus();
}

void TFrmLayoutEditorFontToolbox::Thesaurus()
{
    if (!m_thesaurus->IsOpen())
        return;
    QTextCursor c = reText->textCursor();
    // Without a selection the word at the caret is looked up; the selection is made on a copy of
    // the cursor, so the editor shows no change unless a replacement is taken.
    if (!c.hasSelection())
        c.select(QTextCursor::WordUnderCursor);
    const QString word = c.selectedText().trimmed();
    if (word.isEmpty())
        return;
    TFrmThesaurusDlg dlg(this, word, m_thesaurus->Lookup(word));
    if (dlg.exec() == QDialog::Accepted && !dlg.Replacement().isEmpty()) {
        // Replaces what the copied cursor has selected and keeps its format; the editor then takes
        // over that cursor, which stands behind the new word.
        c.insertText(dlg.Replacement(), c.charFormat());
        reText->setTextCursor(c);
    }
    reText->setFocus();
}

void TFrmLayoutEditorFontToolbox::SpellConfig()
{
    TFrmSpellOptionsDlg dlg(this, m_spell->Options());
    if (dlg.exec() == QDialog::Accepted) {
        // New options can change which words count as wrong, so the marks are drawn again; a
        // cancelled dialog changes nothing.
        m_spell->SetOptions(dlg.Options());
        if (m_highlighter)
            m_highlighter->rehighlight();
    }
    reText->setFocus();
}

} // namespace pelvaro
