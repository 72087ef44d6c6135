#include "ufrmimageviewer.h"

#include "business/settings/uapplicationsettings.h"
#include "business/settings/uusersettings.h"
#include "business/transfer/uauftragsenderimageoptimizerthread.h"
#include "gui/skin/uscrollboxcrack.h"
#include "system/files/ufiletools.h"
#include "system/text/unumbers.h"
#include "system/ucursorsetter.h"
#include "system/ulogfile.h"
#include "system/utimerservice.h"

#include <QEvent>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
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
constexpr int kTouchHeight = 64;
// A window-size change counts as ended after this quiet spell without resizes.
constexpr int kQuietSpellMs = 250;
constexpr int kPanelWidths[4] = {125, 90, 70, 100};
} // namespace

TImagePaintBox::TImagePaintBox(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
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

TFrmImageViewer::TFrmImageViewer(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmImageViewer"));
    setWindowTitle(QStringLiteral("Bildbetrachtung"));
    QFont f = font();
    f.setPixelSize(18);
    setFont(f);

    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextOnly);
    btnClose = AddToolButton(QStringLiteral("btnClose"), QStringLiteral("Schließen"), QString());
    connect(btnClose, &QToolButton::clicked, this, [this] { done(QDialog::Accepted); });

    scbMain = new TScrollboxCrack(this);
    scbMain->setObjectName(QStringLiteral("scbMain"));
    scbMain->SetIsBackgroundErasing(false);
    scbMain->setWidgetResizable(false);
    scbMain->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    PaintBox1 = new TImagePaintBox;
    PaintBox1->setObjectName(QStringLiteral("PaintBox1"));
    PaintBox1->OnPaint = [this](QPainter &p) {
        Paint(true);
        p.drawImage(0, 0, m_backBuffer);
    };
    scbMain->setWidget(PaintBox1);

    StatusBar = new QStatusBar(this);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    StatusBar->setSizeGripEnabled(false);
    for (int i = 0; i < 4; ++i) {
        Panels[i] = new QLabel(StatusBar);
        Panels[i]->setObjectName(QStringLiteral("Panel%1").arg(i + 1));
        Panels[i]->setMinimumWidth(kPanelWidths[i]);
        StatusBar->addWidget(Panels[i]);
    }

    auto *main = new QVBoxLayout(this);
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(0);
    main->addWidget(ToolBar1);
    main->addWidget(scbMain, 1);
    main->addWidget(StatusBar);

    // The scroll box starts at 792 x 541, whatever the bars take.
    resize(792, 541 + ToolBar1->sizeHint().height() + StatusBar->sizeHint().height());
    main->setGeometry(rect());
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    m_sizeTimer = Services::CreateTimer();
    m_sizeTimer->SetOnTimer([this] {
        m_sizeTimer->Stop();
        EndOfSizeChange();
    });
}

TFrmImageViewer::~TFrmImageViewer() = default;

QToolButton *TFrmImageViewer::AddToolButton(const QString &name, const QString &caption, const QString &hint)
{
    auto *b = new QToolButton(ToolBar1);
    b->setObjectName(name);
    b->setText(caption);
    b->setToolTip(hint);
    b->setMinimumHeight(kTouchHeight);
    b->setMinimumWidth(kTouchHeight);
    ToolBar1->addWidget(b);
    return b;
}

int TFrmImageViewer::Execute(const QString &fileName)
{
    Load(fileName);
    return exec();
}

void TFrmImageViewer::Load(const QString &fileName)
{
    SizePaintBox();
    m_fileName = fileName;
    SetImage(ImageLibrary::TDecodedImage::Read(fileName));
    ConvertToSrgb();
    LayoutImage();
}

void TFrmImageViewer::SetImage(ImageLibrary::TDecodedImage image)
{
    m_image = std::move(image);
    m_imageWidth = m_image.Width();
    m_imageHeight = m_image.Height();
    m_display = QImage();
}

void TFrmImageViewer::PictureChanged()
{
    m_imageWidth = m_image.Width();
    m_imageHeight = m_image.Height();
    m_display = QImage();
}

void TFrmImageViewer::ConvertToSrgb()
{
    if (!TApplicationSettings::HasInstance() || !TApplicationSettings::Instance().UserSettings().AdobeRgb.IsActive())
        return;
    if (TFileTools::FindTextInFile(m_fileName, QByteArrayLiteral("Adobe RGB (1998)"), true) < 0)
        return;
    LogDebug(QStringLiteral("Konvertieren des ICC Farbprofils in SRGB"));
    QString profile = TAuftragSenderImageOptimizerThread::ProfilePath();
    if (profile.isEmpty())
        profile = TApplicationSettings::GetApplicationDirectory() + QStringLiteral("/srgb.icm");
    QFile file(profile);
    if (!file.open(QIODevice::ReadOnly))
        throw EInOutError(Format("Cannot open file \"%s\". %s", profile, file.errorString()));
    m_image.ApplyProfile(file.readAll());
    m_display = QImage();
}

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

void TFrmImageViewer::LayoutImage()
{
    const int W = scbMain->width();
    const int H = scbMain->height();
    const int w = m_imageWidth;
    const int h = m_imageHeight;
    double dw = w;
    double dh = h;
    if (w > 0 && h > 0) {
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
    const int sw = std::max(1, static_cast<int>(Numbers::RoundHalfEven(dw * ZoomFactor())));
    const int sh = std::max(1, static_cast<int>(Numbers::RoundHalfEven(dh * ZoomFactor())));
    if (m_display.isNull() && !m_image.IsEmpty())
        m_display = m_image.ToScreenImage();
    m_scaled = m_display.isNull()
        ? QImage(sw, sh, QImage::Format_RGB888)
        : m_display.scaled(sw, sh, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_RGB888);
    m_backBuffer = QImage(PaintBox1->size(), QImage::Format_RGB888);
    const int left = PaintBox1->width() / 2 - sw / 2;
    const int top = PaintBox1->height() / 2 - sh / 2;
    m_imageRect = TImageRect{left, top, left + sw, top + sh};
    UpdateStatusBar();
}

void TFrmImageViewer::Relayout(bool imageChanged)
{
    if (imageChanged)
        m_display = QImage();
    LayoutImage();
    ImageChanged(imageChanged);
    Paint(true);
}

void TFrmImageViewer::Paint(bool full)
{
    if (m_backBuffer.size() != PaintBox1->size())
        m_backBuffer = QImage(PaintBox1->size(), QImage::Format_RGB888);
    {
        QPainter p(&m_backBuffer);
        if (full)
            p.fillRect(m_backBuffer.rect(), palette().button());
        // A black one-pixel frame just outside the picture.
        const TImageRect &r = m_imageRect;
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
    qint64 size = m_fileName.isEmpty() ? 0 : TFileTools::GetFileSize(m_fileName) / 1024;
    QString unit = QStringLiteral("KB");
    // Megabytes once the file reaches 1024 KB, so that a file of 1001 to 1023 KB
    // never shows as "0 MB".
    if (size >= 1024) {
        size /= 1024;
        unit = QStringLiteral("MB");
    }
    Panels[1]->setText(Format("Größe %d %s", size, unit));
    Panels[2]->setText(Format("Zoom %d ", m_zoom) + u'%');
}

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

void TFrmImageViewer::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    if (m_image.IsEmpty())
        return;
    if (m_relayoutPending) {
        m_relayoutPending = false;
        m_sizeTimer->Stop();
        EndOfSizeChange();
        return;
    }
    // A drag of the window's edge: refit once it has come to rest.
    m_sizeTimer->Start(kQuietSpellMs);
}

} // namespace pelvaro
