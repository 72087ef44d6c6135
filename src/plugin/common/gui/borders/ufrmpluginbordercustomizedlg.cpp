/*
 * Builds the border dialog, composes its preview and turns the widget states into the values a
 * caller reads back. The caller fills the bitmap fields, calls Initialize, which fills the border
 * list, and then may preselect with SelectBorder before SetColor and SetParameterValue, which do
 * nothing without a selection. A change of border, colour, parameter or action runs through
 * UpdatePreview, which stores the composed image in m_preview; a zoom change only rescales that
 * image in ShowScaled. ColorChosen and ParameterChosen mark an explicit choice, so that picking
 * another border does not simply replace it with that border's default.
 */
#include "plugin/common/gui/borders/ufrmpluginbordercustomizedlg.h"

#include "gui/ufrmhelp.h"
#include "gui/uguivalidator.h"
#include "gui/umessagedlg.h"
#include "plugin/common/borders/uimageborderrenderer.h"
#include "plugin/common/borders/uimageborderrepository.h"
#include "plugin/common/engine/upluginapplicationsettings.h"
#include "plugin/common/gui/borders/ufrapluginbordercustomizeauswahllst.h"
#include "plugin/common/gui/layouteditor/ucomboboxcolorrepository.h"
#include "plugin/common/gui/layouteditor/uformshortcuthelper.h"
#include "plugin/common/model/upluginprojektpagelayoutarea.h"
#include "system/uexception.h"
#include "system/uexceptionhandler.h"

#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>

namespace pelvaro {

namespace {

// Ordered from largest to smallest, which ZoomStep relies on for its direction. ShowScaled parses
// the number out of the text, so an entry must stay an integer followed by a percent sign.
const QStringList &BorderDlgZoomItems()
{
    static const QStringList items{QStringLiteral("300%"), QStringLiteral("250%"), QStringLiteral("200%"),
                                   QStringLiteral("150%"), QStringLiteral("125%"), QStringLiteral("100%"),
                                   QStringLiteral("75%"),  QStringLiteral("50%")};
    return items;
}

// Halves to even, as every rounding of the design step.
int BorderDlgRound(double value)
{
    // Follows the current floating-point rounding mode, by default to nearest even: 12.5 gives 12
    // and 13.5 gives 14.
    return static_cast<int>(std::nearbyint(value));
}

// The wait cursor while the preview is drawn.
class BorderDlgWaitCursor
{
public:
    // Qt keeps override cursors on a stack, so each set needs its restore; the destructor does
    // that on early returns and exceptions too.
    BorderDlgWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BorderDlgWaitCursor() { QApplication::restoreOverrideCursor(); }
};

} // namespace

TFrmPluginBorderCustomizeDlg::TFrmPluginBorderCustomizeDlg(QWidget *parent)
    : TKioskDialog(parent, QStringLiteral("Rahmen bearbeiten"))
{
    setObjectName(QStringLiteral("FrmPluginBorderCustomizeDlg"));
    const KioskLook::TScreenLook &look = Look();
    // Returns the widget with its own type, so creation, naming and assignment fit in one
    // expression.
    const auto named = [](auto *widget, const char *name) {
        widget->setObjectName(QString::fromLatin1(name));
        return widget;
    };

    auto *columns = new QHBoxLayout;
    columns->setSpacing(look.gap);

    FraBorderList = new TFraPluginBorderCustomizeAuswahlLst(this);
    FraBorderList->SetTileSize(std::max(look.minTouch, TFraPluginBorderCustomizeAuswahlLst::ThumbnailSize + 14));
    columns->addWidget(FraBorderList);

    sbPreview = named(new QScrollArea(this), "sbPreview");
    sbPreview->setAlignment(Qt::AlignCenter);
    // The label keeps the size ShowScaled gives it; a zoomed image larger than the viewport then
    // gets scroll bars instead of being squeezed.
    sbPreview->setWidgetResizable(false);
    sbPreview->setMinimumSize(240, 200);
    sbPreview->setFocusPolicy(Qt::ClickFocus);
    imgPreview = named(new QLabel, "imgPreview");
    imgPreview->setAlignment(Qt::AlignCenter);
    sbPreview->setWidget(imgPreview);
    // Both are watched because the label covers part or all of the viewport and receives the mouse
    // events there first.
    sbPreview->viewport()->installEventFilter(this);
    imgPreview->installEventFilter(this);
    columns->addWidget(sbPreview, 1);

    auto *settings = new QGridLayout;
    settings->setSpacing(look.gap);
    lblColor = named(new QLabel(QStringLiteral("Farbe"), this), "lblColor");
    cbxColor = named(new TColorComboBox(this), "cbxColor");
    // The repository now knows this combo box; the destructor has to unregister it.
    TComboboxColorRepository::Instance().RegisterComboBox(cbxColor, true, false);
    Label1 = named(new QLabel(QStringLiteral("Zoom"), this), "Label1");
    cbxZoom = named(new QComboBox(this), "cbxZoom");
    cbxZoom->addItems(BorderDlgZoomItems());
    cbxZoom->setCurrentText(QStringLiteral("100%"));
    lblBorderParameter = named(new QLabel(QStringLiteral("Parameter"), this), "lblBorderParameter");
    cbxParameter = named(new QComboBox(this), "cbxParameter");
    // Stays hidden until BorderChosen meets a border with a parameter. GetParameterValue reads
    // this hidden state as "no parameter".
    lblBorderParameter->hide();
    cbxParameter->hide();
    settings->addWidget(lblColor, 0, 0);
    settings->addWidget(cbxColor, 0, 1);
    settings->addWidget(Label1, 1, 0);
    settings->addWidget(cbxZoom, 1, 1);
    settings->addWidget(lblBorderParameter, 2, 0);
    settings->addWidget(cbxParameter, 2, 1);
    auto *right = new QVBoxLayout;
    right->addLayout(settings);
    gbMode = named(new QGroupBox(QStringLiteral("Aktion"), this), "gbMode");
    auto *mode = new QVBoxLayout(gbMode);
    mode->setSpacing(0); // the choices are a finger's height each: no gap needed between them
    // Radio buttons exclude each other among siblings, so the group box as parent keeps this pair
    // independent of the target buttons.
    rbActionInsert = named(new QRadioButton(QStringLiteral("Rahmen einfügen"), gbMode), "rbActionInsert");
    rbActionRemove = named(new QRadioButton(QStringLiteral("Rahmen entfernen"), gbMode), "rbActionRemove");
    mode->addWidget(rbActionInsert);
    mode->addWidget(rbActionRemove);
    // Set before the toggled signals are connected, so building the dialog does not trigger a
    // preview.
    rbActionInsert->setChecked(true);
    right->addWidget(gbMode);
    right->addStretch();
    columns->addLayout(right);
    Body()->addLayout(columns, 1);

    cxGroupBox1 = named(new QGroupBox(QStringLiteral("Ziel"), this), "cxGroupBox1");
    auto *target = new QGridLayout(cxGroupBox1);
    target->setVerticalSpacing(0);
    rbTargetSelectedArea = named(new QRadioButton(QStringLiteral("ausgewähltes Bild"), cxGroupBox1), "rbTargetSelectedArea");
    rbTargetCurrent = named(new QRadioButton(QStringLiteral("aktuelle Seite"), cxGroupBox1), "rbTargetCurrent");
    rbTargetRemaining = named(new QRadioButton(QStringLiteral("alle, ab aktueller Seite"), cxGroupBox1), "rbTargetRemaining");
    rbTargetAll = named(new QRadioButton(QStringLiteral("alle Seiten"), cxGroupBox1), "rbTargetAll");
    target->addWidget(rbTargetSelectedArea, 0, 0);
    target->addWidget(rbTargetCurrent, 0, 1);
    target->addWidget(rbTargetRemaining, 1, 0);
    target->addWidget(rbTargetAll, 1, 1);
    rbTargetSelectedArea->setChecked(true);
    Body()->addWidget(cxGroupBox1);

    btnOk = AddButton(QStringLiteral("OK"), KioskLook::TColourRole::Primary, QStringLiteral("btnOk"));
    btnCancel = AddButton(QStringLiteral("Abbrechen"), KioskLook::TColourRole::Danger, QStringLiteral("btnCancel"));
    btnHelp = AddButton(QStringLiteral("Hilfe"), KioskLook::TColourRole::Neutral, QStringLiteral("btnHelp"));
    EvenButtonWidths();

    // Finger sizes: everything pressed is at least the screen's touch height.
    const QString indicator = QStringLiteral("QRadioButton::indicator { width: %1px; height: %1px; }").arg(look.minTouch / 2);
    // Finds only widgets that already have a parent in this dialog, so it must run after all radio
    // buttons are created.
    for (QRadioButton *r : findChildren<QRadioButton *>()) {
        r->setMinimumHeight(look.minTouch);
        r->setStyleSheet(indicator);
    }
    for (QComboBox *c : findChildren<QComboBox *>()) {
        c->setMinimumHeight(look.minTouch);
        c->setMinimumWidth(look.minTouch * 2);
    }
    for (QWidget *w : {static_cast<QWidget *>(gbMode), static_cast<QWidget *>(cxGroupBox1)})
        w->setFont(LookFont(KioskLook::TTextRole::Body));

    connect(btnOk, &QPushButton::clicked, this, [this] { btnOkClick(); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnHelp, &QPushButton::clicked, this, [this] { btnHelpClick(); });
    // A switch toggles both buttons; reacting only to the one turned on redraws the preview once.
    for (QRadioButton *r : {rbActionInsert, rbActionRemove})
        connect(r, &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                UpdatePreview();
        });
    connect(FraBorderList, &TFraPluginBorderCustomizeAuswahlLst::PositionClick, this,
            [this] { FraBorderListlstBordersPositionClick(); });
    connect(cbxZoom, &QComboBox::currentIndexChanged, this, [this](int) { ShowScaled(); });
    m_shortcuts = std::make_unique<TFormShortcutHelper>(this);
}

// Must be defined where TFormShortcutHelper is a complete type, because the unique_ptr in the
// header deletes it here. Child widgets are destroyed after this body, so cbxColor is still valid.
TFrmPluginBorderCustomizeDlg::~TFrmPluginBorderCustomizeDlg()
{
    TComboboxColorRepository::Instance().UnregisterComboBox(cbxColor);
}

TImageBorderRepository &TFrmPluginBorderCustomizeDlg::Catalogue() const
{
    return Borders ? *Borders : TImageBorderRepository::Instance();
}

// Call once per dialog: a second call would connect the two handlers again and redraw twice for
// each change. The bitmap checks come first, so a failed call leaves nothing connected.
void TFrmPluginBorderCustomizeDlg::Initialize()
{
    if (BackgroundAreaBitmap.isNull())
        throw Exception(QStringLiteral("Property BackgroundAreaBitmap not supplied"));
    if (ImageAreaBitmap.isNull())
        throw Exception(QStringLiteral("Property ImageAreaBitmap not supplied"));
    FraBorderList->SetBorders(Catalogue(), SetId);
    // Programmatic colour changes also emit this signal, hence the blockers in BorderChosen and
    // SetColor.
    connect(cbxColor, &TColorComboBox::ColorChanged, this, [this](TColor) {
        ColorChosen = true;
        UpdatePreview();
    });
    // Qt emits activated only for a user's pick, not for setCurrentIndex, so refilling the list in
    // BorderChosen does not count as a choice.
    connect(cbxParameter, &QComboBox::activated, this, [this](int) {
        ParameterChosen = true;
        UpdatePreview();
    });
    UpdatePreview();
}

QString TFrmPluginBorderCustomizeDlg::GetBorderId() const
{
    const TImageBorder *border = FraBorderList->GetSelected();
    return border ? border->Id : QString();
}

TColor TFrmPluginBorderCustomizeDlg::GetColor() const
{
    return cbxColor->Selected();
}

// Returns the id stored as item data, not the visible title. isHidden tests the explicit hide, so
// the result is also right before the dialog is on screen, when isVisible would be false.
QString TFrmPluginBorderCustomizeDlg::GetParameterValue() const
{
    if (cbxParameter->isHidden() || cbxParameter->currentIndex() < 0)
        return QString();
    return cbxParameter->currentData().toString();
}

bool TFrmPluginBorderCustomizeDlg::IsRemove() const
{
    if (rbActionInsert->isChecked())
        return false;
    if (rbActionRemove->isChecked())
        return true;
    throw Exception(QStringLiteral("Unknown BorderAction."));
}

// The array order defines the result and must match the controller's btSelectedArea (0) to btAll
// (3).
int TFrmPluginBorderCustomizeDlg::GetTarget() const
{
    const QRadioButton *targets[] = {rbTargetSelectedArea, rbTargetCurrent, rbTargetRemaining, rbTargetAll};
    for (int i = 0; i < 4; ++i)
        if (targets[i]->isChecked())
            return i;
    throw Exception(QStringLiteral("Unknown Target"));
}

// Adapts the colour and parameter controls to the newly selected border, then redraws.
void TFrmPluginBorderCustomizeDlg::BorderChosen(const TImageBorder &border)
{
    // A border with clNone as default leaves the current colour as it is.
    if (!ColorChosen && border.DefaultColor != clNone) {
        // Without the blocker this change would set ColorChosen, and the defaults of later borders
        // would be ignored.
        const QSignalBlocker quiet(cbxColor);
        cbxColor->SetSelected(border.DefaultColor);
    }
    if (border.HasParameter()) {
        // Read before clear() empties the list. If the previous border had no parameter the box is
        // hidden, the value comes back empty and the new border's default applies.
        const QString chosen = ParameterChosen ? GetParameterValue() : QString();
        cbxParameter->clear();
        for (const TImageBorderParameterValue &value : border.Parameter.Values)
            cbxParameter->addItem(value.Title, value.Id);
        // Tries the earlier choice, then the border's default, then the first entry. With ids s,
        // m, l, default m and an earlier choice of xl, findData gives -1 and then 1, so m is
        // selected. An empty list leaves -1.
        int index = chosen.isEmpty() ? -1 : cbxParameter->findData(chosen);
        if (index < 0 && !border.Parameter.DefaultValue.isEmpty())
            index = cbxParameter->findData(border.Parameter.DefaultValue);
        if (index < 0 && cbxParameter->count() > 0)
            index = 0;
        cbxParameter->setCurrentIndex(index);
        lblBorderParameter->setText(border.Parameter.Name);
        lblBorderParameter->show();
        cbxParameter->show();
    } else {
        lblBorderParameter->hide();
        cbxParameter->hide();
    }
    lblColor->setVisible(border.ColorSupport);
    cbxColor->setVisible(border.ColorSupport);
    UpdatePreview();
}

void TFrmPluginBorderCustomizeDlg::FraBorderListlstBordersPositionClick()
{
    if (const TImageBorder *border = FraBorderList->GetSelected())
        BorderChosen(*border);
    else
        UpdatePreview();
}

// Leaves the selection unchanged when the id is unknown, the border is unavailable or this set's
// list has no tile for it.
void TFrmPluginBorderCustomizeDlg::SelectBorder(const QString &id)
{
    TImageBorderRepository &catalogue = Catalogue();
    const TImageBorder *border = catalogue.GetBorder(id, true);
    // The tile of the catalogue's spelling of the id.
    if (!border || !catalogue.IsBorderAvailable(id, QString()) || !FraBorderList->Contains(border->Id))
        return;
    FraBorderList->Select(border);
    if (const TImageBorder *selected = FraBorderList->GetSelected())
        BorderChosen(*selected);
}

// Counts as an explicit choice, so borders picked later keep this colour. The signal is blocked so
// that the preview is drawn once, at the end.
void TFrmPluginBorderCustomizeDlg::SetColor(TColor color)
{
    if (!FraBorderList->GetSelected())
        return;
    {
        const QSignalBlocker quiet(cbxColor);
        cbxColor->SetSelected(color);
    }
    ColorChosen = true;
    UpdatePreview();
}

// An unknown id selects the first entry without setting ParameterChosen, so the next border still
// starts with its own default.
void TFrmPluginBorderCustomizeDlg::SetParameterValue(const QString &id)
{
    if (!FraBorderList->GetSelected() || cbxParameter->isHidden() || cbxParameter->count() == 0 || id.isEmpty())
        return;
    const int index = cbxParameter->findData(id);
    if (index >= 0) {
        cbxParameter->setCurrentIndex(index);
        ParameterChosen = true;
    } else {
        cbxParameter->setCurrentIndex(0);
    }
    UpdatePreview();
}

// Layers the page, the masked image and the border overlay at 100% zoom. With removal chosen or
// nothing selected, areaBorder stays empty and the image is shown uncut and without overlay.
void TFrmPluginBorderCustomizeDlg::UpdatePreview()
{
    // Signals can arrive before the caller has supplied the bitmaps.
    if (BackgroundAreaBitmap.isNull())
        return;
    BorderDlgWaitCursor wait;
    TPluginProjektPageLayoutAreaBorder areaBorder;
    const TImageBorder *selected = FraBorderList->GetSelected();
    if (selected && rbActionInsert->isChecked()) {
        areaBorder.Id = selected->Id;
        areaBorder.Color = GetColor();
        areaBorder.Parameter = GetParameterValue();
    }
    TImageBorderRepository &catalogue = Catalogue();
    const TImageBorder *border = areaBorder.HasBorder() ? catalogue.GetBorder(areaBorder.Id, true) : nullptr;
    // True only with a non-null border; the code below dereferences border on the strength of
    // this.
    const bool available = border && catalogue.IsBorderAvailable(areaBorder.Id, QString());

    // Works on a copy, so BackgroundAreaBitmap stays unpainted for the next redraw.
    QImage preview = BackgroundAreaBitmap.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (!ImageRect.isEmpty()) {
        // Not premultiplied, so the loop below can replace the alpha byte without rescaling the
        // colours.
        QImage image = ImageAreaBitmap.convertToFormat(QImage::Format_ARGB32);
        QImage mask;
        if (available && border->DrawsImageMask()) {
            // Same size as the image, since the loop pairs both scan lines pixel by pixel.
            mask = QImage(image.size(), QImage::Format_ARGB32);
            TLayoutEditorBorderMaskRenderer().Execute(areaBorder, *border, mask);
        }
        for (int y = 0; y < image.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            const auto *maskLine = mask.isNull() ? nullptr : reinterpret_cast<const QRgb *>(mask.constScanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                int alpha = 0;
                // Outside ImageRect the pixel stays transparent and the page shows through;
                // inside, the mask's alpha applies, or full opacity without a mask.
                if (ImageRect.contains(x, y))
                    alpha = maskLine ? qAlpha(maskLine[x]) : 255;
                // Keeps the colour and swaps the alpha: 0xff336699 with alpha 128 becomes
                // 0x80336699.
                line[x] = (line[x] & 0x00ffffffu) | (static_cast<QRgb>(alpha) << 24);
            }
        }
        // This painter ends with the block, before the overlay's painter opens on the same image.
        QPainter p(&preview);
        p.drawImage(0, 0, image);
    }
    if (available) {
        TPluginProjektPageLayoutAreaBorder overlayBorder = areaBorder;
        // Changes only the copy, so the default parameter applies to the overlay and areaBorder
        // keeps what the user selected.
        if (overlayBorder.Parameter.isEmpty() && border->HasParameter())
            overlayBorder.Parameter = border->Parameter.DefaultValue;
        if (QFileInfo(border->GetPath()).isDir() && border->DrawsOverlay()) {
            // Built at print size, then scaled onto the preview.
            const int factor = std::max(1, ZoomDivisor);
            QImage overlay(preview.size(), QImage::Format_ARGB32);
            // A new QImage holds uninitialised pixels; they must be cleared before drawing.
            overlay.fill(Qt::transparent);
            // For a 400 x 300 preview and a ZoomDivisor of 4, the size passed is 1600 x 1200.
            TLayoutEditorBorderRenderer().Execute(overlayBorder, *border, overlay, preview.width() * factor,
                                                  preview.height() * factor);
            QPainter p(&preview);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            // The target rectangle makes the painter scale the overlay whenever its size differs
            // from the preview's.
            p.drawImage(preview.rect(), overlay);
        }
    }
    // Kept unscaled, so that each zoom starts from the full image and repeated zooming loses no
    // quality.
    m_preview = preview;
    ShowScaled();
}

// A zoom text that is not a positive number shows the image at 100%. A width of 333 at 75% is
// 249.75 and becomes 250; the minimum of 1 keeps tiny images from vanishing.
void TFrmPluginBorderCustomizeDlg::ShowScaled()
{
    if (m_preview.isNull())
        return;
    QString text = cbxZoom->currentText();
    text.remove(QLatin1Char('%'));
    bool ok = false;
    const int zoom = text.trimmed().toInt(&ok);
    QImage shown = m_preview;
    if (ok && zoom > 0)
        shown = m_preview.scaled(std::max(1, BorderDlgRound(m_preview.width() / 100.0 * zoom)),
                                 std::max(1, BorderDlgRound(m_preview.height() / 100.0 * zoom)), Qt::IgnoreAspectRatio,
                                 Qt::SmoothTransformation);
    imgPreview->setPixmap(QPixmap::fromImage(shown));
    // The scroll area does not resize its widget, so the label must take the new size here.
    imgPreview->resize(shown.size());
}

// From "100%" (index 5), +1 selects "75%" and -1 selects "125%"; steps past either end are
// ignored. The index change reaches ShowScaled through the signal.
void TFrmPluginBorderCustomizeDlg::ZoomStep(int delta)
{
    const int index = cbxZoom->currentIndex() + delta;
    if (index >= 0 && index < cbxZoom->count())
        cbxZoom->setCurrentIndex(index);
}

bool TFrmPluginBorderCustomizeDlg::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == sbPreview->viewport() || watched == imgPreview) {
        if (event->type() == QEvent::Wheel) {
            const auto *wheel = static_cast<QWheelEvent *>(event);
            const int dy = wheel->angleDelta().y();
            // Each wheel event moves one entry, whatever its angle. Turning up gives a positive dy
            // and so -1, the larger zoom.
            if (dy != 0)
                ZoomStep(dy < 0 ? 1 : -1);
            // Consumed even for a horizontal turn, so the scroll area does not scroll as well.
            return true;
        }
        if (event->type() == QEvent::MouseButtonPress)
            sbPreview->setFocus(); // so the wheel reaches it
    }
    return TKioskDialog::eventFilter(watched, event);
}

void TFrmPluginBorderCustomizeDlg::btnOkClick()
{
    try {
        // Removal needs no border, so a selection is required only for inserting. When validation
        // raises EAbort, accept() is not reached.
        TGuiValidator::Validate(FraBorderList->GetSelected() || rbActionRemove->isChecked(), FraBorderList->lstBorders,
                                TMsgDlgType::Warning, QStringLiteral("Bitte wählen Sie einen Rahmen aus."));
        accept();
    } catch (const EAbort &) {
        // stays open
    }
}

void TFrmPluginBorderCustomizeDlg::btnHelpClick()
{
    try {
        TFrmHelp help(this);
        help.ShowHelpFile(TPluginApplicationSettings::Instance().GetHelpFileName(THelpContextPlugin::hcBorderCustom));
    } catch (const std::exception &e) {
        HandleException(QString(), e);
    }
}

void TFrmPluginBorderCustomizeDlg::FormActivate()
{
    // Set before the message opens, so showing the dialog again meanwhile does not repeat it.
    m_activated = true;
    if (FraBorderList->Count() == 0)
        MessageDlg(QStringLiteral("Es sind keine Rahmen verfügbar."), TMsgDlgType::Information, mbOK);
}

void TFrmPluginBorderCustomizeDlg::FitToScreen()
{
    // Most of the screen: the preview gains from every pixel.
    const QRect area = AreaFor(this);
    const int margin = Look().pageMargin;
    const QSize room = area.size() - QSize(2 * margin, 2 * margin);
    // Brings the layout up to date, so that minimumSizeHint reflects the current contents.
    if (QLayout *outer = layout())
        outer->activate();
    // The screen limit is applied last and wins over the minimum size. An area of 1024 x 768 with
    // a margin of 20 gives 984 x 728, unless the contents need more.
    resize(room.expandedTo(minimumSizeHint()).boundedTo(area.size()));
}

void TFrmPluginBorderCustomizeDlg::showEvent(QShowEvent *event)
{
    // Fits the size at each show, while FormActivate runs only at the first.
    FitToScreen();
    TKioskDialog::showEvent(event);
    if (!m_activated)
        FormActivate();
}

} // namespace pelvaro
