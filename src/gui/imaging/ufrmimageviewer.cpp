/*
 * Shows a picture file in a frameless window that fills its screen area, fitted and centred, with
 * tools on the left and a status line below. Load either takes a reduced copy for a quick first
 * display, with the full decode left for later, or reads the whole picture at once. LayoutImage
 * turns the display image into the scaled picture and its rectangle, and Paint composes these in a
 * back buffer. Image is the gate to the full pixels: it waits for or starts the decode while
 * m_awaitingFull is set. Replacing or converting the picture clears m_display, which makes
 * LayoutImage build it anew.
 */
#include "ufrmimageviewer.h"

#include "business/settings/uapplicationsettings.h"
#include "business/settings/uusersettings.h"
#include "gui/skin/uscrollboxcrack.h"
#include "gui/ukioskdialog.h"
#include "system/files/ufiletools.h"
#include "system/image/uimagepixels.h"
#include "system/image/uimagewhole.h"
#include "system/image/usrgbprofile.h"
#include "system/text/unumbers.h"
#include "system/ucursorsetter.h"
#include "system/ulogfile.h"
#include "system/utimerservice.h"

#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QtConcurrent/QtConcurrentRun>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace pelvaro {

namespace {
// A window-size change counts as ended after this quiet spell without resizes.
constexpr int kQuietSpellMs = 250;
// Minimum widths of the status panels in pixels, in panel order; a panel may grow with its text.
constexpr int kPanelWidths[4] = {125, 90, 70, 100};

// A static inside a function is built on first use, so setting a decoder does not depend on the
// initialisation order of other statics.
TFrmImageViewer::TFullDecoder &FullDecoder()
{
    static TFrmImageViewer::TFullDecoder decoder;
    return decoder;
}
} // namespace

// An empty decoder restores the library's own reader, see DecodeFull. A decode already started
// holds its own copy and is not affected.
void TFrmImageViewer::SetFullDecoder(TFullDecoder decoder)
{
    FullDecoder() = std::move(decoder);
}

// The names become values of the kioskRole property and are matched by the selectors in
// ImageWindowStyleSheet, so both sides must take them from here.
QString KioskRoleName(KioskLook::TColourRole role)
{
    using KioskLook::TColourRole;
    switch (role) {
    case TColourRole::Primary: return QStringLiteral("primary");
    case TColourRole::Danger: return QStringLiteral("danger");
    case TColourRole::Neutral: return QStringLiteral("neutral");
    default: return QStringLiteral("action");
    }
}

QString ImageWindowStyleSheet(const KioskLook::TScreenLook &look)
{
    using KioskLook::TColourRole;
    using KioskLook::TTextRole;
    const auto c = [](TColourRole role) { return KioskLook::Colour(role).name(); };
    const int body = KioskLook::TextPx(look, TTextRole::Body);
    // Menu rows at least the touch size: the text's line and padding around it.
    QFont bodyFont = KioskLook::Font(look, TTextRole::Body);
    // Half of the missing height, rounded up so that a row never falls short: a touch size of 60
    // and a text height of 25 give 18, hence a row of 61, unless SpaceXs is larger.
    const int rowPadding = std::max(KioskLook::SpaceXs, (look.minTouch - QFontMetrics(bodyFont).height() + 1) / 2);
    // Every arg call fills the lowest numbers still open, so the arguments must stay in the order
    // of the numbers; a new place in the middle means renumbering the ones after it.
    QString css = QStringLiteral(
                      "QDialog { background: %1; }"
                      "QToolBar { background: %2; border: none; padding: %3px; spacing: 2px; }"
                      "QToolBar::separator { height: %4px; }"
                      "QToolButton { color: %5; background: %6; border: 3px solid %6; border-radius: %7px;"
                      " padding: 0px %8px; font-weight: bold; font-size: %9px; }"
                      "QToolButton:pressed, QToolButton:checked { border-color: %10; }"
                      "QToolButton:disabled { background: %2; border-color: %11; color: %12; }"
                      "QToolButton::menu-button { width: %13px; border-left: 2px solid %11; }"
                      "QStatusBar { background: %2; color: %12; }"
                      "QStatusBar QLabel { color: %12; font-size: %14px; padding: 4px %8px; }"
                      "QMenu { background: %2; color: %5; border: 2px solid %11; font-size: %15px; }"
                      "QMenu::item { padding: %16px %17px %16px %8px; }"
                      "QMenu::item:selected { background: %18; }"
                      "QMenu::indicator { width: %19px; height: %19px; }")
                      .arg(c(TColourRole::Background), c(TColourRole::Surface))
                      .arg(KioskLook::SpaceXs / 2)
                      .arg(look.gap)
                      .arg(c(TColourRole::Text), c(TColourRole::Action))
                      .arg(KioskLook::ButtonRadius)
                      .arg(KioskLook::SpaceXs)
                      .arg(KioskLook::TextPx(look, TTextRole::Button))
                      .arg(c(TColourRole::Focus), c(TColourRole::Line), c(TColourRole::TextMuted))
                      .arg(look.minTouch * 2 / 3)
                      .arg(KioskLook::TextPx(look, TTextRole::Small))
                      .arg(body)
                      .arg(rowPadding)
                      .arg(KioskLook::SpaceL)
                      .arg(c(TColourRole::Action))
                      .arg(body);
    // Action needs no rule here because the general button rule already uses its colour. The
    // pressed border is repeated for each role, since the role's own border colour comes later and
    // would otherwise hide the general one.
    for (TColourRole role : {TColourRole::Primary, TColourRole::Danger, TColourRole::Neutral})
        css += QStringLiteral("QToolButton[kioskRole=\"%1\"] { background: %2; border-color: %2; }"
                              "QToolButton[kioskRole=\"%1\"]:pressed { border-color: %3; }")
                   .arg(KioskRoleName(role), c(role), c(TColourRole::Focus));
    return css;
}

TImagePaintBox::TImagePaintBox(QWidget *parent) : QWidget(parent)
{
    // Qt does not clear the background before painting, so OnPaint has to cover the whole widget.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Moves are reported without a pressed button as well.
    setMouseTracking(true);
}

void TImagePaintBox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (OnPaint)
        OnPaint(p);
}

void TImagePaintBox::mousePressEvent(QMouseEvent *event)
{
    if (OnMouseDown)
        OnMouseDown(event);
}

void TImagePaintBox::mouseMoveEvent(QMouseEvent *event)
{
    if (OnMouseMove)
        OnMouseMove(event);
}

void TImagePaintBox::mouseReleaseEvent(QMouseEvent *event)
{
    if (OnMouseUp)
        OnMouseUp(event);
}

TFrmImageViewer::TFrmImageViewer(QWidget *parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("FrmImageViewer"));
    setWindowTitle(QStringLiteral("Bildbetrachtung"));
    // Must come before the style sheet, the font and the tool buttons, which all take their sizes
    // from it.
    m_look = &KioskLook::ForScreen(TKioskDialog::AreaFor(this).size());
    setStyleSheet(ImageWindowStyleSheet(*m_look));
    setFont(KioskLook::Font(*m_look, KioskLook::TTextRole::Body));

    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setOrientation(Qt::Vertical);
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    const int icon = m_look->minTouch / 2;
    ToolBar1->setIconSize(QSize(icon, icon));
    btnClose = AddToolButton(QStringLiteral("btnClose"), QStringLiteral("Schließen"), QString(), TImageToolIcon::Close,
                             KioskLook::TColourRole::Primary);
    connect(btnClose, &QToolButton::clicked, this, [this] { done(QDialog::Accepted); });

    scbMain = new TScrollboxCrack(this);
    scbMain->setObjectName(QStringLiteral("scbMain"));
    scbMain->SetIsBackgroundErasing(false);
    // The scroll area must not stretch the paint box; SizePaintBox alone sets its size.
    scbMain->setWidgetResizable(false);
    scbMain->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    scbMain->setFrameShape(QFrame::NoFrame);
    PaintBox1 = new TImagePaintBox;
    PaintBox1->setObjectName(QStringLiteral("PaintBox1"));
    PaintBox1->OnPaint = [this](QPainter &p) {
        Paint(true);
        p.drawImage(0, 0, m_backBuffer);
    };
    // The scroll area takes ownership of the paint box, which was created without a parent.
    scbMain->setWidget(PaintBox1);

    StatusBar = new QStatusBar(this);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    StatusBar->setSizeGripEnabled(false);
    // One line of small text: the height never changes with what it says, so
    // the picture is fitted once.
    StatusBar->setFixedHeight(QFontMetrics(KioskLook::Font(*m_look, KioskLook::TTextRole::Small)).height() +
                              2 * KioskLook::SpaceXs + 4);
    for (int i = 0; i < 4; ++i) {
        Panels[i] = new QLabel(StatusBar);
        Panels[i]->setObjectName(QStringLiteral("Panel%1").arg(i + 1));
        Panels[i]->setMinimumWidth(kPanelWidths[i]);
        StatusBar->addWidget(Panels[i]);
    }

    // The tools down the left edge, the picture beside them over its status line:
    // the picture keeps the screen's full height less one line.
    auto *main = new QHBoxLayout(this);
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(0);
    main->addWidget(ToolBar1);
    auto *picture = new QVBoxLayout;
    picture->setContentsMargins(0, 0, 0, 0);
    picture->setSpacing(0);
    picture->addWidget(scbMain, 1);
    picture->addWidget(StatusBar);
    main->addLayout(picture, 1);

    // Gives the scroll area its real size already here, because Load fits the picture to it before
    // the window is shown.
    FillScreen();

    m_sizeTimer = Services::CreateTimer();
    m_sizeTimer->SetOnTimer([this] {
        // Stopped first, so that one quiet spell leads to one refit.
        m_sizeTimer->Stop();
        EndOfSizeChange();
    });
}

TFrmImageViewer::~TFrmImageViewer() = default;

// Makes all tool buttons as wide as the widest, puts the window on its screen area and forces the
// layout at once. It may run repeatedly: it starts from the buttons present at the time and refits
// the picture only if the picture area really changed.
void TFrmImageViewer::FillScreen()
{
    // Sizes are those of the style sheet's look, before the picture is fitted.
    ensurePolished();
    int widest = 0;
    const QList<QToolButton *> buttons = ToolBar1->findChildren<QToolButton *>(QString(), Qt::FindDirectChildrenOnly);
    for (QToolButton *b : buttons)
        if (!b->objectName().startsWith(QLatin1String("qt_"))) {
            b->ensurePolished(); // buttons added after the bar was polished
            widest = std::max({widest, b->sizeHint().width(), b->minimumWidth()});
        }
    for (QToolButton *b : buttons)
        if (!b->objectName().startsWith(QLatin1String("qt_")))
            b->setMinimumWidth(widest);
    const QRect area = TKioskDialog::AreaFor(this);
    // Remembered before the geometry changes, for the comparison at the end.
    const QSize picture = scbMain->size();
    if (geometry() != area)
        setGeometry(area);
    // The bar's size is cached until the event loop turns: ask again now.
    ToolBar1->layout()->invalidate();
    ToolBar1->updateGeometry();
    layout()->invalidate();
    // Applied directly rather than left to a later layout event, so the size of scbMain read below
    // is the new one.
    layout()->setGeometry(rect());
    if (HasPicture() && scbMain->size() != picture)
        EndOfSizeChange();
}

void TFrmImageViewer::showEvent(QShowEvent *event)
{
    // Repeated here to take in buttons added after the constructor's call, which may have widened
    // the bar.
    FillScreen();
    QDialog::showEvent(event);
}

QToolButton *TFrmImageViewer::AddToolButton(const QString &name, const QString &caption, const QString &hint,
                                            TImageToolIcon icon, KioskLook::TColourRole role)
{
    auto *b = new QToolButton(ToolBar1);
    b->setObjectName(name);
    b->setText(caption);
    b->setToolTip(hint);
    b->setIcon(ImageToolIcon(icon, ToolBar1->iconSize().width() * 2));
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // The style sheet picks the role's colours by this property; it is set before the button is
    // first polished, so no restyling is needed.
    b->setProperty("kioskRole", KioskRoleName(role));
    // A tap leaves no focus frame behind; keys reach the window.
    b->setFocusPolicy(Qt::NoFocus);
    b->setMinimumHeight(m_look->minTouch);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    ToolBar1->addWidget(b);
    return b;
}

int TFrmImageViewer::Execute(const QString &fileName)
{
    // Loading comes first, so a picture that is refused raises its exception before the window
    // opens.
    Load(fileName);
    return exec();
}

// Tries the quick screen copy and falls back to reading the whole file when that returns false. A
// picture due for colour conversion skips the copy, as its unconverted colours would show first.
// Reading errors pass through RefusePicture, which does not return.
void TFrmImageViewer::Load(const QString &fileName)
{
    SizePaintBox();
    // Set before the try block because the conversion check, the screen copy and the refusal text
    // all read it.
    m_fileName = fileName;
    try {
        // A picture whose colours are converted is shown as converted from the start.
        if (!SrgbConversionDue() && LoadScreenCopy()) {
            LayoutImage();
            return;
        }
        SetImage(ImageLibrary::TDecodedImage::Read(fileName));
    } catch (const std::exception &e) {
        RefusePicture(e);
    }
    ConvertToSrgb();
    LayoutImage();
}

// Always ends in an exception. It must be called from within a catch handler: the bare throw
// passes on the exception being handled and would terminate the program without one.
void TFrmImageViewer::RefusePicture(const std::exception &e) const
{
    // a lack of memory is no fault of the picture
    if (ImageLibrary::IsOutOfPictureResources(e))
        throw;
    // what the print refuses, with the print's words; the reason to the log
    LogError(Format("Picture %s cannot be shown: %s", m_fileName, ExceptionMessage(e)));
    throw Exception(ImageLibrary::PictureRefusalText(m_fileName, e));
}

bool TFrmImageViewer::LoadScreenCopy()
{
    // Weighed from its header; a picture the screen shows smaller than it is
    // comes first as a copy of the shown size, read through the image
    // library's one read of a customer's picture for a screen, the whole
    // picture decoded behind it.
    const QSize full = ImageLibrary::WeighDecode(m_fileName);
    const QSize shown = FittedSize(full.width(), full.height());
    // The copy is worth taking only if the picture is reduced in both directions; otherwise Load
    // reads it in full.
    if (shown.width() >= full.width() || shown.height() >= full.height())
        return false;
    QImage copy = ImageLibrary::ReadScreenPicture(m_fileName, shown);
    if (copy.isNull())
        return false;
    // The reader may deliver another size than requested. LayoutImage compares the copy with the
    // fitted size, so it is brought to exactly that size.
    if (copy.size() != shown)
        copy = copy.scaled(shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Clears the previous picture and its pending decode. It must precede the assignments below,
    // because it also resets the display, the sizes and m_awaitingFull.
    SetImage(ImageLibrary::TDecodedImage());
    m_display = copy.convertToFormat(QImage::Format_RGB32);
    m_displayIsScreenCopy = true;
    // The sizes are those of the full picture, not of the copy, so the status bar and the fitting
    // already work with the final numbers.
    m_imageWidth = full.width();
    m_imageHeight = full.height();
    m_awaitingFull = true;
    if (m_decodeAhead)
        m_pending = QtConcurrent::run([decoder = FullDecoder(), file = m_fileName] { return DecodeFull(decoder, file); });
    return true;
}

// Stores a failure in the result instead of letting it escape, because QtConcurrent does not carry
// ordinary exceptions over with their type. The shared pointer spares a copy of the picture when
// the future hands out its result.
std::shared_ptr<TFrmImageViewer::TDecodeResult> TFrmImageViewer::DecodeFull(const TFullDecoder &decoder,
                                                                             const QString &fileName)
{
    auto result = std::make_shared<TDecodeResult>();
    try {
        result->image = decoder ? decoder(fileName) : ImageLibrary::TDecodedImage::Read(fileName);
    } catch (...) {
        result->error = std::current_exception();
    }
    return result;
}

// Returns the picture in full, blocking until it is decoded. A caller may therefore wait here, may
// get an exception, and may find the picture's size changed afterwards.
ImageLibrary::TDecodedImage &TFrmImageViewer::Image()
{
    if (!m_awaitingFull)
        return m_image;
    auto hourglass = TCursorSetter::Create();
    std::shared_ptr<TDecodeResult> result;
    if (m_pending.isValid()) {
        result = m_pending.result();
        // Cleared before the error check, so that a retry after a failure decodes again instead of
        // meeting the same stored result.
        m_pending = {};
    } else {
        result = DecodeFull(FullDecoder(), m_fileName);
    }
    // A failed decode is raised; the next need reads the file again.
    if (result->error) {
        try {
            std::rethrow_exception(result->error);
        } catch (const std::exception &e) {
            // Does not return, so m_awaitingFull stays set after a failure.
            RefusePicture(e);
        }
    }
    m_image = std::move(result->image);
    m_awaitingFull = false;
    // Where the library reads another size than the copy's reader, its size holds.
    if (m_image.Width() != m_imageWidth || m_image.Height() != m_imageHeight)
        PictureChanged();
    return m_image;
}

void TFrmImageViewer::SetImage(ImageLibrary::TDecodedImage image)
{
    // Dropping the pending decode and the flag keeps a late result of the old file from replacing
    // the new picture in Image.
    m_pending = {};
    m_awaitingFull = false;
    m_image = std::move(image);
    PictureChanged();
}

// Takes over the new size and empties m_display, the sign for LayoutImage to derive a new one.
void TFrmImageViewer::PictureChanged()
{
    m_imageWidth = m_image.Width();
    m_imageHeight = m_image.Height();
    m_display = QImage();
    m_displayIsScreenCopy = false;
}

// The setting is checked first, so the file is searched only when conversion is switched on. A
// result of 0 or more means that the profile name was found.
bool TFrmImageViewer::SrgbConversionDue() const
{
    return TApplicationSettings::HasInstance() && TApplicationSettings::Instance().UserSettings().AdobeRgb.IsActive() &&
           TFileTools::FindTextInFile(m_fileName, QByteArrayLiteral("Adobe RGB (1998)"), true) >= 0;
}

void TFrmImageViewer::ConvertToSrgb()
{
    if (!SrgbConversionDue())
        return;
    LogDebug(QStringLiteral("Konvertieren des ICC Farbprofils in SRGB"));
    // Image delivers the full picture here, so the conversion never works on a screen copy.
    ImageLibrary::ConvertToSrgb(Image(), TApplicationSettings::GetApplicationDirectory());
    m_display = QImage();
    m_displayIsScreenCopy = false;
}

// Sizes the paint box to the scroll area less 4 pixels, times the zoom, and centres the view. A
// width of 1000 at factor 1.5 gives 1494. The resize precedes the scroll bars because their
// maximum depends on it.
void TFrmImageViewer::SizePaintBox()
{
    const int w = static_cast<int>(Numbers::RoundHalfEven((scbMain->width() - 4) * ZoomFactor()));
    const int h = static_cast<int>(Numbers::RoundHalfEven((scbMain->height() - 4) * ZoomFactor()));
    PaintBox1->resize(std::max(1, w), std::max(1, h));
    QScrollBar *hs = scbMain->horizontalScrollBar();
    QScrollBar *vs = scbMain->verticalScrollBar();
    hs->setValue(hs->maximum() / 2);
    vs->setValue(vs->maximum() / 2);
}

// Reduces a size to the scroll area, keeping the proportions, and then applies the zoom; a picture
// that fits keeps its own size. For 4000 x 3000 in an area of 1000 x 800 the width has the larger
// ratio, 4000/996 against 3000/796, so it becomes 971 and the height 728 at factor 1.
QSize TFrmImageViewer::FittedSize(int w, int h) const
{
    const int W = scbMain->width();
    const int H = scbMain->height();
    double dw = w;
    double dh = h;
    if (w > 0 && h > 0) {
        // The side with the larger ratio limits the fit; the other one then follows from the
        // proportions.
        if (static_cast<double>(h) / (H - 4) >= static_cast<double>(w) / (W - 4)) {
            if (H - 29 < h) {
                dh = H - 29;
                dw = std::trunc(w * (static_cast<double>(H - 29) / h));
            }
        } else if (W - 29 < w) {
            dw = W - 29;
            dh = std::trunc(h * (static_cast<double>(W - 29) / w));
        }
    }
    // A very thin picture still shows as one pixel, so conversions never divide by 0.
    return QSize(std::max(1, static_cast<int>(Numbers::RoundHalfEven(dw * ZoomFactor()))),
                 std::max(1, static_cast<int>(Numbers::RoundHalfEven(dh * ZoomFactor()))));
}

// Brings the display image, the scaled picture, the back buffer and the picture's rectangle into
// step with the current zoom and paint box size. SizePaintBox must have run before, since the
// rectangle is centred in the paint box.
void TFrmImageViewer::LayoutImage()
{
    QSize fitted = FittedSize(m_imageWidth, m_imageHeight);
    // Zoomed in past the copy on screen: a new one from the picture in full.
    if (m_displayIsScreenCopy && (fitted.width() > m_display.width() || fitted.height() > m_display.height()))
        m_display = QImage();
    if (m_display.isNull() && HasPicture()) {
        ImageLibrary::TDecodedImage &picture = Image();
        // The library may read another size than the copy's reader did.
        fitted = FittedSize(m_imageWidth, m_imageHeight);
        // Only what the screen shows is taken from the picture: at the size
        // shown wherever that is no larger than the picture.
        const bool reduced = fitted.width() <= m_imageWidth && fitted.height() <= m_imageHeight;
        // Beyond the picture's own size the display image is taken at full size and enlarged
        // below, so it serves further zooming without being rebuilt.
        m_display = reduced ? picture.ToScreenImage(fitted) : picture.ToScreenImage();
        m_displayIsScreenCopy = reduced;
    }
    const int sw = fitted.width();
    const int sh = fitted.height();
    m_scaled = m_display.isNull()
        ? QImage(sw, sh, QImage::Format_RGB888)
        : m_display.scaled(sw, sh, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_RGB888);
    m_backBuffer = QImage(PaintBox1->size(), QImage::Format_RGB888);
    const int left = PaintBox1->width() / 2 - sw / 2;
    const int top = PaintBox1->height() / 2 - sh / 2;
    // Right and Bottom lie one past the last pixel. A picture 971 wide in a box of 996 starts at
    // 498 - 485 = 13 and ends at 984.
    m_imageRect = TImageRect{left, top, left + sw, top + sh};
    UpdateStatusBar();
}

void TFrmImageViewer::Relayout(bool imageChanged)
{
    // Until the picture in full is taken nothing can have changed it.
    if (imageChanged && !m_awaitingFull) {
        m_display = QImage();
        m_displayIsScreenCopy = false;
    }
    LayoutImage();
    // Called between layout and painting, so it finds the new rectangle and its effect is already
    // part of the painting that follows.
    ImageChanged(imageChanged);
    Paint(true);
}

// Composes background, frame, picture and overlay in the back buffer and requests a repaint. With
// full unset the background is left alone and only the picture with its frame is renewed, which
// suffices while its rectangle stays the same.
void TFrmImageViewer::Paint(bool full)
{
    if (m_backBuffer.size() != PaintBox1->size())
        m_backBuffer = QImage(PaintBox1->size(), QImage::Format_RGB888);
    {
        // The inner block ends this painter before DrawOverlay receives the image, as an image can
        // have only one active painter at a time.
        QPainter p(&m_backBuffer);
        if (full)
            p.fillRect(m_backBuffer.rect(), KioskLook::Colour(KioskLook::TColourRole::Background));
        // A black one-pixel frame just outside the picture.
        const TImageRect &r = m_imageRect;
        // The horizontal lines are two pixels wider than the picture and so include the corners;
        // the vertical ones cover just its height.
        p.fillRect(r.Left - 1, r.Top - 1, r.Width() + 2, 1, Qt::black);
        p.fillRect(r.Left - 1, r.Bottom, r.Width() + 2, 1, Qt::black);
        p.fillRect(r.Left - 1, r.Top, 1, r.Height(), Qt::black);
        p.fillRect(r.Right, r.Top, 1, r.Height(), Qt::black);
        p.drawImage(r.Left, r.Top, m_scaled);
    }
    DrawOverlay(m_backBuffer);
    if (full)
        PaintBox1->update();
    else
        PaintBox1->update(QRect(QPoint(m_imageRect.Left - 1, m_imageRect.Top - 1),
                                QPoint(m_imageRect.Right, m_imageRect.Bottom)));
}

void TFrmImageViewer::UpdateStatusBar()
{
    Panels[0]->setText(Format("Auflösung %dx%d", m_imageWidth, m_imageHeight));
    // Whole numbers only, rounded down: 1536 KB shows as 1 MB. Without a file name the size is 0.
    qint64 size = m_fileName.isEmpty() ? 0 : TFileTools::GetFileSize(m_fileName) / 1024;
    QString unit = QStringLiteral("KB");
    // Megabytes once the file reaches 1024 KB, so that a file of 1001 to 1023 KB
    // never shows as "0 MB".
    if (size >= 1024) {
        size /= 1024;
        unit = QStringLiteral("MB");
    }
    Panels[1]->setText(Format("Größe %d %s", size, unit));
    // The percent sign is added afterwards, so it is not part of the format string.
    Panels[2]->setText(Format("Zoom %d ", m_zoom) + u'%');
}

// Returns to 100 percent and fits the picture anew. The order matters: the paint box size depends
// on the zoom, and the layout depends on the paint box size.
void TFrmImageViewer::EndOfSizeChange()
{
    auto hourglass = TCursorSetter::Create();
    m_zoom = 100;
    SizePaintBox();
    Relayout(true);
    UpdateStatusBar();
}

void TFrmImageViewer::changeEvent(QEvent *event)
{
    // Minimise, maximise and restore: the next resize refits at once.
    if (event->type() == QEvent::WindowStateChange)
        m_relayoutPending = true;
    QDialog::changeEvent(event);
}

// Refits at once after a change of window state and otherwise starts the timer. Resizes without a
// picture or before the window is visible are left out; FillScreen does the fitting when it is
// shown.
void TFrmImageViewer::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    if (!HasPicture() || !isVisible())
        return;
    if (m_relayoutPending) {
        m_relayoutPending = false;
        // A refit still waiting from an earlier resize would only repeat this one.
        m_sizeTimer->Stop();
        EndOfSizeChange();
        return;
    }
    // A drag of the window's edge: refit once it has come to rest.
    m_sizeTimer->Start(kQuietSpellMs);
}

} // namespace pelvaro
