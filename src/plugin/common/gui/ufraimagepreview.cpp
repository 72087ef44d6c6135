/*
 * Shows a picture tile with an optional caption and reports mouse actions on it through callbacks.
 * The constructor copies the picture and, through the handler, the object shown; size and colour
 * are then derived from the current state by UpdateLayout and UpdateColour, which the setters call
 * again. Mouse events on the picture pass through eventFilter to the callbacks, and a left press
 * travels on to the tile, which selects itself and calls OnClick.
 */
#include "ufraimagepreview.h"

#include <QFontMetrics>
#include <algorithm>

#include "plugin/common/model/upluginprojektpagelayout.h"
#include "plugin/common/model/upluginprojektusertemplate.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>

namespace pelvaro {

TFraImagePreview::TFraImagePreview(QWidget *owner, std::unique_ptr<TImagePreviewDataHandler> handler,
                                   const void *object, int margin, const QImage &bitmap)
    : QFrame(owner), m_handler(std::move(handler)), m_bitmap(bitmap.copy()), m_margin(margin)
{
    setAutoFillBackground(true);
    imgPreview = new QLabel(this);
    imgPreview->setObjectName(QStringLiteral("imgPreview"));
    imgPreview->setAlignment(Qt::AlignCenter);
    imgPreview->setPixmap(QPixmap::fromImage(m_bitmap));
    imgPreview->installEventFilter(this);
    // The caption label is made with the first caption: most tiles have none.
    if (m_handler) {
        // Without an object the data stays empty, and without a handler DataAs returns null. The
        // pointers are untyped, so object must be of the handler's type; Create ensures that.
        m_data = m_handler->CreateData();
        if (object)
            m_handler->AssignData(object, m_data.get());
    }
    UpdateLayout();
    UpdateColour();
}

TFraImagePreview::~TFraImagePreview()
{
    m_data.reset();
    m_handler.reset();
}

void TFraImagePreview::UpdateLayout()
{
    // The caption is read whole: the tile is as wide as its text and as high as its font.
    const bool captioned = !Caption().isEmpty();
    // A caption that is not empty implies that lblCaption exists, so it can be used here
    // unchecked.
    const QFontMetrics metrics = captioned ? lblCaption->fontMetrics() : fontMetrics();
    const int captionHeight = captioned ? std::max<int>(CaptionHeight, metrics.height() + 2) : 0;
    const int tileWidth =
        std::max(m_bitmap.width() + 2 * m_margin, captioned ? metrics.horizontalAdvance(Caption()) + 8 : 0);
    // A 100 x 80 picture with margin 4 and a caption 130 wide in a font 15 high gives a tile
    // max(108, 138) = 138 wide and 80 + 8 + 17 = 105 high, with the picture at x = 19 and the
    // caption at y = 88.
    imgPreview->setGeometry((tileWidth - m_bitmap.width()) / 2, m_margin, m_bitmap.width(), m_bitmap.height());
    resize(tileWidth, m_bitmap.height() + 2 * m_margin + captionHeight);
    if (lblCaption) {
        lblCaption->setGeometry(0, 2 * m_margin + m_bitmap.height(), width(), captionHeight);
        lblCaption->setVisible(captionHeight != 0);
    }
}

void TFraImagePreview::SetMargin(int margin)
{
    m_margin = margin;
    UpdateLayout();
}

void TFraImagePreview::SetCaption(const QString &text, int fontSize)
{
    if (!lblCaption && text.isEmpty()) {
        UpdateLayout();
        return;
    }
    if (!lblCaption) {
        lblCaption = new QLabel(this);
        lblCaption->setObjectName(QStringLiteral("lblCaption"));
        lblCaption->installEventFilter(this);
        lblCaption->setAlignment(Qt::AlignCenter);
        lblCaption->setAutoFillBackground(true);
        QPalette pal = lblCaption->palette();
        // Colours of its own, so the caption does not take on the tile's selection colour.
        pal.setColor(QPalette::Window, Qt::white);
        pal.setColor(QPalette::WindowText, Qt::black);
        lblCaption->setPalette(pal);
    }
    lblCaption->setText(text);
    QFont f = lblCaption->font();
    // Qt rejects a pixel size of 0 or less.
    f.setPixelSize(std::max(1, fontSize));
    lblCaption->setFont(f);
    // Needed even though a font change already triggers a layout through eventFilter: a new text
    // in the same font does not.
    UpdateLayout();
}

QString TFraImagePreview::Caption() const
{
    return lblCaption ? lblCaption->text() : QString();
}

void TFraImagePreview::SetBitmap(const QImage &bitmap)
{
    m_bitmap = bitmap.copy();
    // No layout follows, so a picture of another size affects the tile only at the next
    // UpdateLayout.
    imgPreview->setPixmap(QPixmap::fromImage(m_bitmap));
}

void TFraImagePreview::SetSelected(bool selected)
{
    m_selected = selected;
    UpdateColour();
}

void TFraImagePreview::SetMarked(bool marked)
{
    m_marked = marked;
    UpdateColour();
}

QColor TFraImagePreview::Colour() const
{
    // Selection wins over the mark.
    if (m_selected)
        return palette().color(QPalette::Active, QPalette::Highlight);
    if (m_marked)
        return QColor(0, 0, 255);
    return palette().color(QPalette::Active, QPalette::Button);
}

void TFraImagePreview::UpdateColour()
{
    QPalette pal = palette();
    const QColor colour = m_selected ? pal.color(QPalette::Active, QPalette::Highlight)
                                     : (m_marked ? QColor(0, 0, 255) : pal.color(QPalette::Active, QPalette::Button));
    // Only the Window role is changed; Highlight and Button, from which the colour is taken, stay
    // intact, so the tile can return to its plain colour.
    pal.setColor(QPalette::Window, colour);
    setPalette(pal);
}

void TFraImagePreview::Clicked()
{
    // Selected before the callback, so that OnClick already sees the new state.
    SetSelected(true);
    if (OnClick)
        OnClick(this);
}

void TFraImagePreview::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        Clicked();
    // The list view sees the press too (selection with the keys, dragging).
    event->ignore();
}

bool TFraImagePreview::eventFilter(QObject *watched, QEvent *event)
{
    // The caption's font may change after it was set (the page's fonts and
    // style come when it is shown): the tile takes the width of its text again.
    if (watched == lblCaption && event->type() == QEvent::FontChange)
        UpdateLayout();
    if (watched != imgPreview)
        return QFrame::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *e = static_cast<QMouseEvent *>(event);
        // A press at (5, 5) on a picture placed at (19, 4) is reported as (24, 9).
        if (OnMouseDown)
            OnMouseDown(this, e->button(), imgPreview->mapToParent(e->position().toPoint()));
        // The press goes on to the tile, which selects itself and reports the click.
        break;
    }
    case QEvent::MouseMove: {
        auto *e = static_cast<QMouseEvent *>(event);
        if (OnMouseMove)
            OnMouseMove(this, e->buttons(), e->position().toPoint());
        break;
    }
    case QEvent::MouseButtonRelease: {
        auto *e = static_cast<QMouseEvent *>(event);
        if (OnMouseUp)
            OnMouseUp(this, e->button(), e->position().toPoint());
        break;
    }
    case QEvent::MouseButtonDblClick:
        if (OnDblClick)
            OnDblClick(this);
        // Consumed here: passed on, it would reach the tile, where Qt treats a double click as
        // another press and OnClick would run again.
        return true;
    default:
        break;
    }
    return false;
}

} // namespace pelvaro
